// Raster Effects > Thin, OutLine, Thicken > Lines and Smooth from the menu: the Raster Thinning
// dialog's count, Cancel, the refusals.
#include "document_fixture.h"

#include "core/raster/pixel_access.h"
#include "shell/app/command_ids.h"
#include "shell/commands/raster_pass_commands.h"
#include "vectorize/driver/state.h"

#include <string>

namespace {

using platform::headless::ScriptedUser;

// Fixture for the five raster passes. The commands are registered after the base SetUp, and each
// test sends them by id through DispatchCommand.
class RasterPassCommands : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterRasterPassCommands();
    }
    int Send(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
    // A white 1-bit scan with a filled 30 x 30 square.
    void OpenScan() {
        OpenPatternRaster(60, 60, 1, work_ / "scan.tif");
        // A stored 0 is ink and 1 is white. Columns and rows 15 to 44 are inclusive, so the square
        // holds 30 x 30 = 900 ink pixels, the number the tests compare with.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                (void)PutRasterPixel(x, y, x >= 15 && x <= 44 && y >= 15 && y <= 44 ? 0 : 1, WorkingRaster.RasterBits);
        PixelAccess.ViewRect = {0, 0, 59, 59};
    }
    // TestRasterPixel answers 1 for ink, the reverse of the stored bit, so an untouched scan gives
    // 900.
    static int InkCount() {
        int n = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                n += TestRasterPixel(x, y, WorkingRaster.RasterBits) == 1 ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(RasterPassCommands, TheDialogsCountDrivesEachPass) {
    struct Case {
        int id;
        int count;
        const char* caption;
        bool centreKept;
    };
    // The centre (30, 30) lies at least 14 pixels inside the square, out of reach of three
    // thinning passes, while outlining empties it.
    for (const Case& c : {Case{ThinStandardCommand, 3, "Raster Thinning - Standard", true},
                          Case{ThinOrthoCommand, 3, "Raster Thinning - Ortho", true},
                          Case{OutlineCommand, 2, "Raster OutLining", false}}) {
        // Reopened for each case, because the pass before has already removed ink.
        OpenScan();
        ScriptedUser user;
        user.OnDialog("RASTERTHIN")
            .Inspect([&](platform::ui::WindowHandle d) { EXPECT_EQ(platform::ui::GetWindowText(d), c.caption); })
            .MoveTrackbar(ThinCountSlider, c.count)
            .Press(1);
        EXPECT_EQ(Send(c.id), 0) << c.caption;
        EXPECT_TRUE(user.Problems().empty()) << c.caption;
        EXPECT_LT(InkCount(), 900) << c.caption;
        EXPECT_EQ(TestRasterPixel(30, 30, WorkingRaster.RasterBits) == 1, c.centreKept) << c.caption;
        // OutLine keeps its count in a setting of its own, apart from the one both thinning
        // commands share.
        EXPECT_EQ(c.id == OutlineCommand ? RasterPassSettings.OutlineThickness : RasterPassSettings.ThinCount, c.count);
    }
}

TEST_F(RasterPassCommands, CancelLeavesTheRaster) {
    OpenScan();
    ScriptedUser user;
    // The slider is moved before Cancel, so a count that was applied anyway would show as lost
    // ink.
    user.OnDialog("RASTERTHIN").MoveTrackbar(ThinCountSlider, 5).Press(2);
    EXPECT_EQ(Send(ThinStandardCommand), 0);
    EXPECT_EQ(InkCount(), 900);
    // Send returns 0 here as after a completed pass; this flag is what tells the two apart.
    EXPECT_EQ(Shell.DialogCancelled, 1);
}

TEST_F(RasterPassCommands, ThickenAndSmoothRunAtOnce) {
    OpenScan();
    (void)PutRasterPixel(30, 14, 0, WorkingRaster.RasterBits); // a bump on the top edge
    EXPECT_EQ(Send(SmoothCommand), 0);
    EXPECT_NE(TestRasterPixel(30, 14, WorkingRaster.RasterBits), 1);
    EXPECT_EQ(Send(ThickenLinesCommand), 0);
    // Exactly 900 also proves that Smooth took the bump and nothing else.
    EXPECT_EQ(InkCount(), 900) << "a thick square has nothing thin to widen";
}

TEST_F(RasterPassCommands, RefusalsChangeNothing) {
    for (const int id : {ThinStandardCommand, ThinOrthoCommand, OutlineCommand, ThickenLinesCommand, SmoothCommand}) {
        EXPECT_LT(Send(id), 0) << id;
        EXPECT_EQ(platform::ui::MessageBoxLog().back().text, "No Raster File Loaded");
    }
    OpenScan();
    // The raster must be open by now, or the refusal above would answer first.
    Colour.DrawColorIndex = 1; // white in a one-bit raster
    EXPECT_LT(Send(SmoothCommand), 0);
    EXPECT_EQ(platform::ui::MessageBoxLog().back().text, "Morvanta does not Smooth White color");
    EXPECT_EQ(platform::ui::MessageBoxLog().back().caption, "Color Selection");
    EXPECT_EQ(InkCount(), 900);
}
