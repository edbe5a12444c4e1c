// The tile chooser of an image beyond the extent limit: what the TILE dialog takes, and a load
// that asks for a tile and keeps exactly its pixels.
#include "raster_test_support.h"

#include "platform/headless/scripted_user.h"
#include "platform/ui/dialog.h"
#include "raster_formats/decoded_raster.h"

using morvanta::test::TempDir;
using namespace platform::ui;

namespace {

TEST_F(RasterFormatsTest, TileDialogTakesTheTypedTileWithinTheCounts) {
    struct Case {
        const char* column;
        const char* row;
        int tileColumn, tileRow;
    };
    // Three columns and two rows: a number below 1 or above the count takes the count.
    const Case cases[] = {{"0", "1", 3, 1}, {"5", "2", 3, 2}, {"2", "3", 2, 2}, {"", "x", 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + "," + c.row);
        RasterFormats.TileColumn = 1;
        RasterFormats.TileRow = 1;
        RasterFormats.TileColumnCount = 3;
        RasterFormats.TileRowCount = 2;
        platform::headless::ScriptedUser user;
        user.OnDialog("TILE")
            .Inspect([](WindowHandle d) {
                EXPECT_EQ(GetDlgItemText(d, 1000), "1");
                EXPECT_EQ(GetDlgItemText(d, 1004), "1");
            })
            .Type(1000, c.column)
            .Type(1004, c.row)
            .Press(IDOK);
        EXPECT_EQ(DialogBox("TILE", {}, TileDlgProc), IDOK);
        EXPECT_TRUE(user.Problems().empty());
        EXPECT_EQ(RasterFormats.TileColumn, c.tileColumn);
        EXPECT_EQ(RasterFormats.TileRow, c.tileRow);
    }
    // Cancel keeps both.
    RasterFormats.TileColumn = 2;
    RasterFormats.TileRow = 2;
    platform::headless::ScriptedUser user;
    user.OnDialog("TILE").Type(1000, "1").Type(1004, "1").Press(IDCANCEL);
    EXPECT_EQ(DialogBox("TILE", {}, TileDlgProc), IDCANCEL);
    EXPECT_EQ(RasterFormats.TileColumn, 2);
    EXPECT_EQ(RasterFormats.TileRow, 2);
}

TEST_F(RasterFormatsTest, AnOversizedImageLoadsTheTileTheUserChooses) {
    TempDir dir;
    ApplicationDefaults.DrawingExtentLimit = 99; // tiles of 100 pixels
    MakePatternRaster(250, 240, 8);
    const auto whole = Colours();
    ASSERT_EQ(Save(dir / "big.bmp", 1), 0);
    platform::headless::ScriptedUser user;
    user.AnswerNextQuestion(IDYES);
    int waitDepthInDialog = -1;
    user.OnDialog("TILE")
        .Inspect([&](WindowHandle) { waitDepthInDialog = Status.WaitCursorDepth; })
        .Type(1000, "2")
        .Type(1004, "3")
        .Press(IDOK);
    ASSERT_EQ(Load(dir / "big.bmp", "BMP"), 0);
    EXPECT_TRUE(user.Problems().empty());
    // The user's cursor while the dialog asks, the wait cursor only around the load.
    EXPECT_EQ(waitDepthInDialog, 0);
    EXPECT_EQ(Status.WaitCursorDepth, 0);
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    ASSERT_EQ(h.biWidth, 100);
    ASSERT_EQ(h.biHeight, 40); // rows 200 to 239
    EXPECT_EQ(ExportScaleSettings.TileXOffset, 100);
    EXPECT_EQ(ExportScaleSettings.TileYOffset, 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(PixelColour(x, y), whole[size_t(200 + y) * 250 + size_t(100 + x)]) << x << "," << y;
    // Nobody to ask (the dialog is cancelled): the tile last chosen is loaded again.
    platform::headless::ScriptedUser nobody;
    nobody.AnswerNextQuestion(IDYES);
    ASSERT_EQ(Load(dir / "big.bmp", "BMP"), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 100);
    EXPECT_EQ(ExportScaleSettings.TileXOffset, 100);
}

} // namespace
