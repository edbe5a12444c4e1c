// The colour menu commands: when they act, and what Select Palette does at each depth.
#include "colour_test_support.h"

#include "core/colour/aci_colour_table.h"
#include "raster_edit/colour_commands.h"

namespace {
const platform::gdi::DcHandle NoDc{};
}

// The fixture leaves no raster open, so each command answers -1. That differs from 1, a request
// that changes nothing, and 0, work done.
TEST_F(ColourTest, CommandsNeedARaster) {
    EXPECT_EQ(ReduceColoursAutoCommand(NoDc, 16), -1);
    EXPECT_EQ(ChangeColourDepthCommand(NoDc, 8), -1);
    EXPECT_EQ(SelectPaletteCommand(NoDc, AutoCadPaletteCommand), -1);
}

TEST_F(ColourTest, ReduceAutoActsOnlyBelowTheColourCount) {
    Make(4, 4, 8, {Quad(0, 0, 0), Quad(200, 0, 0), Quad(0, 200, 0), Quad(255, 255, 255)});
    // Make builds the raster but does not set this flag, which the commands look at before acting.
    Shell.RasterOpen = 1;
    EXPECT_EQ(ReduceColoursAutoCommand(NoDc, 4), 1); // 4 is not below 4 colours
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biClrUsed, 4u);
    // Released while the working record still holds the handle; ResetAll then puts the records
    // back to their start.
    ReleaseRasterImageHandle();
    ResetAll();

    Make(8, 8, 24); // a plain 24-bit raster counts 16777216 colours: any n applies
    Shell.RasterOpen = 1;
    // Planted to show that a chosen drawing index does not outlive the old palette: a successful
    // reduction sets it to -1.
    Colour.DrawColorIndex = 3;
    EXPECT_EQ(ReduceColoursAutoCommand(NoDc, 256), 0);
    EXPECT_EQ(WorkingRaster.ColorTable24, 1);
    EXPECT_EQ(Colour.DrawColorIndex, -1);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biClrUsed, 256u);
}

TEST_F(ColourTest, ReduceDepthOnlyShrinks) {
    Make(4, 4, 4);
    Shell.RasterOpen = 1;
    // Kept to prove that the refused request from 4 to 8 bits leaves the same pixel buffer in
    // place.
    const uint8_t* before = WorkingRaster.RasterBits;
    EXPECT_EQ(ReduceColourDepthCommand(NoDc, 8), 1);
    EXPECT_EQ(WorkingRaster.RasterBits, before);
    EXPECT_EQ(ReduceColourDepthCommand(NoDc, 1), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 1);
    EXPECT_NE(Shell.MessageBuffer.find("(2) >> "), std::string::npos);
}

TEST_F(ColourTest, SelectPaletteOnFourBitsUsesFifteenColoursAndWhite) {
    Make(4, 1, 4, {Quad(0, 0, 0), Quad(250, 10, 10), Quad(10, 10, 250), Quad(250, 250, 250)});
    Shell.RasterOpen = 1;
    // The pixels use red, blue, white and black in that order. The first three are slightly off
    // the pure colours, so the checks below show mapping to the nearest entry: 250,10,10 must come
    // out as 255,0,0.
    PutIndex(0, 0, 1), PutIndex(1, 0, 2), PutIndex(2, 0, 3), PutIndex(3, 0, 0);
    ASSERT_EQ(SelectPaletteCommand(NoDc, AutoCadPaletteCommand), 0);
    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biClrUsed, 16u);
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(Same(Entry(i), Quad(uint8_t(AciColourTable[i][0]), uint8_t(AciColourTable[i][1]),
                                        uint8_t(AciColourTable[i][2]))));
    EXPECT_TRUE(Same(Entry(15), Quad(255, 255, 255)));
    // The colour behind the new index is compared, not the index itself, so the test does not
    // depend on which slot the mapping picks. Only the black pixel is tied to a slot, 0.
    EXPECT_TRUE(Same(Entry(Index(0, 0)), Quad(255, 0, 0)));
    EXPECT_TRUE(Same(Entry(Index(1, 0)), Quad(0, 0, 255)));
    EXPECT_TRUE(Same(Entry(Index(2, 0)), Quad(255, 255, 255)));
    EXPECT_EQ(Index(3, 0), 0);
    // A 1-bit raster is left alone.
    ReleaseRasterImageHandle();
    ResetAll();
    Make(8, 1, 1);
    Shell.RasterOpen = 1;
    EXPECT_EQ(SelectPaletteCommand(NoDc, GrayScalePaletteCommand), 1);
}
