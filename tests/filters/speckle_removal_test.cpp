// Speckle and hole removal on small rasters of every depth: what is repainted, with what, and what
// is left alone.
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "filters/speckle_removal.h"
#include "filters/state.h"
#include "platform/gdi/dib.h"
#include "raster_edit/state.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "vectorize/driver/state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using platform::gdi::RgbQuad;

class SpeckleRemoval : public morvanta::test::CleanStateTest {
  protected:
    void TearDown() override {
        SetEscapeKeyPoller({}); // wiring a test replaced
        CleanStateTest::TearDown();
    }

    // A white raster; ViewRect covers it all.
    static void Make(int width, int height, int bits) {
        NewRasterRequest.PaletteKind = PaletteKindGreyScale;
        ASSERT_EQ(CreateBlankRaster(platform::gdi::DcHandle{}, width, height, uint16_t(bits), 0), 0);
        PixelAccess.ViewRect = {0, 0, width - 1, height - 1};
    }
    static void SetTable(const std::vector<RgbQuad>& table) {
        auto& info = WorkingRaster.BitMapInfo;
        info.bmiColors = table;
        info.bmiHeader.biClrUsed = info.bmiHeader.biClrImportant = uint32_t(table.size());
        (void)platform::gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, uint32_t(table.size()),
                                              table.data());
    }
    static void Fill(int left, int top, int right, int bottom, int index) {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                PutRasterPixel(x, y, index, WorkingRaster.RasterBits);
    }
    static int Index(int x, int y) { return GetRasterPixel(x, y, WorkingRaster.RasterBits); }
    static uint32_t Rgb24(int x, int y) {
        (void)GetRasterPixel(x, y, WorkingRaster.RasterBits);
        return PixelAccess.LastReadColor;
    }
    // The pixels of the box that hold the index.
    static int Count(int left, int top, int right, int bottom, int index) {
        int n = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                n += Index(x, y) == index ? 1 : 0;
        return n;
    }
    static int Run(int mode, int size) {
        Speckle.SpeckleMode = mode;
        Speckle.SpeckleHoleSize = size;
        return RemoveSpecklesOrHoles(platform::gdi::DcHandle{});
    }
    static RgbQuad Quad(uint8_t r, uint8_t g, uint8_t b) { return RgbQuad{b, g, r, 0}; }
};

constexpr int Ink = 0;
constexpr int Paper1 = 1;

TEST_F(SpeckleRemoval, SpecksUpToTheSizeGoAndLargerObjectsStayIn1Bit) {
    struct Case {
        int size;
        int expectedRemoved;
        bool dotGone, speck3x5Gone;
    };
    // A 1 x 1 dot, a 3 x 5 speck, a 10 x 10 square and a long thin line.
    for (const Case& c : {Case{0, 0, false, false}, Case{1, 1, true, false}, Case{4, 1, true, false},
                          Case{5, 2, true, true}, Case{9, 2, true, true}}) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        Make(80, 60, 1);
        Fill(10, 10, 10, 10, Ink);
        Fill(20, 10, 22, 14, Ink);
        Fill(40, 10, 49, 19, Ink);
        Fill(5, 40, 70, 40, Ink);
        EXPECT_EQ(Run(1, c.size), c.expectedRemoved);
        EXPECT_EQ(Index(10, 10), c.dotGone ? Paper1 : Ink);
        EXPECT_EQ(Count(20, 10, 22, 14, Ink), c.speck3x5Gone ? 0 : 15);
        EXPECT_EQ(Count(40, 10, 49, 19, Ink), 100);
        EXPECT_EQ(Count(5, 40, 70, 40, Ink), 66);
        ReleaseRasterImageHandle();
    }
}

TEST_F(SpeckleRemoval, PixelsTouchingAtACornerAreOneObject) {
    Make(40, 40, 1);
    // A diagonal chain of five pixels: 8-connected it is one 5 x 5 object, not five dots.
    for (int i = 0; i < 5; ++i)
        Fill(10 + i, 10 + i, 10 + i, 10 + i, Ink);
    // Two pixels side by side across a gap and a 4-connected pair.
    Fill(25, 10, 25, 10, Ink);
    Fill(26, 11, 26, 11, Ink);
    EXPECT_EQ(Run(1, 1), 0);
    EXPECT_EQ(Count(0, 0, 39, 39, Ink), 7);
    EXPECT_EQ(Run(1, 4), 1); // the 2 x 2 pair; the 5 x 5 chain is larger
    EXPECT_EQ(Count(0, 0, 39, 39, Ink), 5);
    EXPECT_EQ(Run(1, 5), 1);
    EXPECT_EQ(Count(0, 0, 39, 39, Ink), 0);
}

TEST_F(SpeckleRemoval, AShortAppendageOfALargeObjectStays) {
    Make(80, 80, 1);
    Fill(10, 10, 49, 49, Ink); // wider than the size: its inner runs are set aside first
    Fill(50, 30, 51, 30, Ink); // a two-pixel spur on its right side
    Fill(30, 50, 30, 51, Ink); // and one below
    EXPECT_EQ(Run(1, 5), 0);
    EXPECT_EQ(Count(0, 0, 79, 79, Ink), 40 * 40 + 4);
}

TEST_F(SpeckleRemoval, AnObjectOfMoreThanTheSpillThresholdIsRepaintedWhole) {
    Make(120, 120, 1);
    Fill(20, 20, 79, 79, Ink); // 60 x 60 = 3600 pixels: more than the stack holds before a spill
    Fill(90, 90, 93, 93, Ink);
    EXPECT_EQ(Run(1, 59), 1); // the 4 x 4 speck only
    EXPECT_EQ(Count(20, 20, 79, 79, Ink), 3600);
    EXPECT_EQ(Run(1, 60), 1);
    EXPECT_EQ(Count(0, 0, 119, 119, Ink), 0);
}

TEST_F(SpeckleRemoval, HolesUpToTheSizeAreFilledIn1Bit) {
    Make(80, 60, 1);
    Fill(10, 10, 49, 49, Ink);
    Fill(15, 15, 16, 16, Paper1); // 2 x 2 hole
    Fill(30, 30, 35, 35, Paper1); // 6 x 6 hole
    EXPECT_EQ(Run(0, 3), 1);
    EXPECT_EQ(Count(15, 15, 16, 16, Ink), 4);
    EXPECT_EQ(Count(30, 30, 35, 35, Paper1), 36);
    EXPECT_EQ(Count(60, 10, 79, 59, Paper1), 20 * 50); // the paper around is one large object
    EXPECT_EQ(Run(0, 6), 1);
    EXPECT_EQ(Count(10, 10, 49, 49, Ink), 1600);
}

TEST_F(SpeckleRemoval, PaperReachingOutThroughACornerIsNoHole) {
    Make(60, 60, 1);
    // A diamond of single pixels: its inside touches the outside paper only at corners.
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            if (std::abs(dx) + std::abs(dy) == 3) Fill(30 + dx, 30 + dy, 30 + dx, 30 + dy, Ink);
    EXPECT_EQ(Run(0, 5), 0);
    EXPECT_EQ(Index(30, 30), Paper1);
    EXPECT_EQ(Count(27, 27, 33, 33, Ink), 12);
}

TEST_F(SpeckleRemoval, OnlyObjectsInsideTheViewAreLookedAt) {
    Make(60, 60, 1);
    Fill(10, 10, 10, 10, Ink);
    Fill(40, 40, 41, 41, Ink);
    PixelAccess.ViewRect = {30, 30, 59, 59};
    EXPECT_EQ(Run(1, 3), 1);
    EXPECT_EQ(Index(10, 10), Ink);
    EXPECT_EQ(Count(40, 40, 41, 41, Paper1), 4);
}

TEST_F(SpeckleRemoval, TheOuterTwoRowsAndColumnsAreLeftAlone) {
    Make(40, 40, 1);
    Fill(0, 0, 0, 0, Ink);
    Fill(1, 20, 1, 20, Ink);
    Fill(20, 38, 20, 38, Ink);
    Fill(2, 2, 2, 2, Ink);
    EXPECT_EQ(Run(1, 2), 1);
    EXPECT_EQ(Index(0, 0), Ink);
    EXPECT_EQ(Index(1, 20), Ink);
    EXPECT_EQ(Index(20, 38), Ink);
    EXPECT_EQ(Index(2, 2), Paper1);
}

TEST_F(SpeckleRemoval, EscBeforeTheRunChangesNothing) {
    Make(40, 40, 1);
    Fill(10, 10, 10, 10, Ink);
    SetEscapeKeyPoller([] { return true; });
    EXPECT_EQ(Run(1, 3), 0);
    EXPECT_EQ(Index(10, 10), Ink);
    EXPECT_EQ(PixelAccess.ActiveColorIndex, -1);
}

TEST_F(SpeckleRemoval, IndexedSpecksAndHolesTakeTheSurroundingIndex) {
    for (const int bits : {4, 8}) {
        SCOPED_TRACE("bits " + std::to_string(bits));
        Make(60, 60, bits);
        const int paper = bits == 4 ? 15 : 255;
        Fill(10, 10, 39, 39, 3);
        Fill(20, 20, 21, 21, 5);     // a speck of 5 in a field of 3
        Fill(30, 30, 30, 30, paper); // a pin-hole of paper in it
        Fill(50, 50, 50, 50, 7);     // a lone speck on the paper

        // Picked colour 5: the speck takes the colour around it.
        Colour.DrawColorIndex = 5;
        EXPECT_EQ(Run(1, 3), 1);
        EXPECT_EQ(Count(20, 20, 21, 21, 3), 4);
        EXPECT_EQ(Colour.DrawColorIndex, 5);
        EXPECT_EQ(PixelAccess.ActiveColorIndex, -1);

        // Holes: the paper pin-hole takes the field's index; the paper around is large.
        Colour.DrawColorIndex = -1;
        EXPECT_EQ(Run(0, 3), 1);
        EXPECT_EQ(Index(30, 30), 3);
        EXPECT_EQ(Index(50, 50), 7);

        // All colours: the lone speck becomes paper.
        EXPECT_EQ(Run(1, 3), 1);
        EXPECT_EQ(Index(50, 50), paper);
        EXPECT_EQ(Count(10, 10, 39, 39, 3), 900);
        ReleaseRasterImageHandle();
    }
}

TEST_F(SpeckleRemoval, PlainTrueColourHolesTakeTheFirstSurroundingColour) {
    Make(60, 60, 24);
    PixelAccess.DrawColor24 = platform::gdi::Rgb(200, 0, 0);
    Fill(10, 10, 39, 39, TrueColorIndex);
    Fill(20, 20, 21, 22, 1); // white hole
    PixelAccess.DrawColor24 = platform::gdi::Rgb(0, 0, 200);
    Fill(50, 50, 51, 51, TrueColorIndex); // blue speck on the paper
    EXPECT_EQ(Run(0, 3), 1);
    EXPECT_EQ(Rgb24(20, 20), platform::gdi::Rgb(200, 0, 0));
    EXPECT_EQ(Rgb24(21, 22), platform::gdi::Rgb(200, 0, 0));
    EXPECT_EQ(Run(1, 3), 1);
    EXPECT_EQ(Rgb24(50, 50), platform::gdi::Rgb(255, 255, 255));
    EXPECT_EQ(Rgb24(15, 15), platform::gdi::Rgb(200, 0, 0));
}

TEST_F(SpeckleRemoval, PerColourRunSkipsWhiteLayersAndCountsTheOthers) {
    Make(60, 60, 8);
    std::vector<RgbQuad> table(256, Quad(255, 255, 255));
    table[0] = Quad(0, 0, 0);
    table[1] = Quad(255, 0, 0);
    table[2] = Quad(255, 255, 255); // a white layer that is selected
    SetTable(table);
    Fill(10, 10, 10, 10, 0);
    Fill(20, 20, 21, 21, 1);
    Fill(30, 30, 31, 31, 2);
    RunDriver.ColourLayerTable[0] = -1;
    RunDriver.ColourLayerTable[1] = -1;
    RunDriver.ColourLayerTable[2] = -1;
    ApplicationDefaults.ShowTypeColours = 1;
    Speckle.SpecklePerColour = 1;
    EXPECT_EQ(Run(1, 3), 2);
    EXPECT_EQ(Index(10, 10), 255);
    EXPECT_EQ(Count(20, 20, 21, 21, 255), 4);
    EXPECT_EQ(Count(30, 30, 31, 31, 2), 4); // white is never a speck colour
    EXPECT_EQ(Status.CounterText, "Color 2 of 2");
    EXPECT_EQ(RunDriver.ColourLayerTable[2], -1);
    EXPECT_EQ(Colour.DrawColorIndex, -1);
}

} // namespace
