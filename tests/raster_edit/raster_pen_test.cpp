// The square raster pen and its walkers: the footprint of each width, lines on the analytic pixels,
// arcs within a pixel of their circle, rectangles and polygons, ink and paper at every depth, the
// undo step that puts the pixels back byte for byte, and coordinates far off the image.
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_pen.h"
#include "tests/raster_edit/colour_test_support.h"

#include <array>
#include <climits>
#include <cmath>
#include <set>
#include <functional>
#include <utility>
#include <vector>

namespace {

using Pixel = std::pair<int, int>;

// Tests draw into the global raster and compare the set of inked coordinates with an expected one.
// Draw flag and width are globals too, so a test that calls ResetAll and then draws raises the
// flag again.
class RasterPenTest : public ColourTest {
  protected:
    void SetUp() override {
        ColourTest::SetUp();
        RasterPen.RasterPenDraw = 1;
        ApplicationDefaults.RasterPenWidth = 1;
    }
    // The pixels that are not white in the current raster.
    static std::set<Pixel> Ink() {
        std::set<Pixel> ink;
        const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
        const int64_t h = RasterHeight();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < WorkingRaster.BitMapInfo.bmiHeader.biWidth; ++x) {
                // In an indexed raster white means the last table entry, judged by index and not
                // by colour: 255 in a table of 256, 1 in a table of two.
                const bool white = bits == 24 ? Same(Get24(x, y), Quad(255, 255, 255))
                                              : Index(x, y) == int(WorkingRaster.BitMapInfo.bmiColors.size()) - 1;
                if (!white) ink.insert({x, y});
            }
        return ink;
    }
    static std::vector<uint8_t> Pixels() {
        return {WorkingRaster.RasterBits,
                WorkingRaster.RasterBits + int64_t(WorkingRaster.RasterStride) * RasterHeight()};
    }
};

TEST_F(RasterPenTest, TheFootprintOfEachWidthIsItsSquareAndAWidthOfZeroStampsNothing) {
    struct Case {
        int width;
        int left, top, right, bottom; // expected square, inclusive
    };
    // The square starts (width - 1) / 2 pixels before the point, rounded down, so an even width
    // has its extra pixel to the right and below: width 4 at 5 covers 4 to 7. For width 0 the
    // right edge is less than the left, which leaves the expected set empty.
    for (const Case c : {Case{1, 5, 5, 5, 5}, Case{2, 5, 5, 6, 6}, Case{3, 4, 4, 6, 6}, Case{4, 4, 4, 7, 7},
                         Case{5, 3, 3, 7, 7}, Case{0, 0, 0, -1, -1}}) {
        SCOPED_TRACE(c.width);
        ResetAll();
        RasterPen.RasterPenDraw = 1;
        Make(12, 12, 8);
        ApplicationDefaults.RasterPenWidth = c.width;
        // A line of one pixel is the footprint alone.
        ASSERT_EQ(TraceLinePixels(5, 5, 5, 5, 0, 0), 0);
        std::set<Pixel> expected;
        for (int y = c.top; y <= c.bottom; ++y)
            for (int x = c.left; x <= c.right; ++x)
                expected.insert({x, y});
        EXPECT_EQ(Ink(), expected);
    }
}

TEST_F(RasterPenTest, ALineInksExactlyTheNearestPixelOfEachStepAlongItsMajorAxis) {
    struct Case {
        int x1, y1, x2, y2;
    };
    for (const Case c : {Case{2, 3, 37, 14}, Case{37, 14, 2, 3}, Case{5, 30, 12, 1}, Case{20, 2, 20, 25},
                         Case{1, 7, 30, 7}, Case{3, 3, 28, 28}, Case{9, 9, 9, 9}}) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        ResetAll();
        RasterPen.RasterPenDraw = 1;
        Make(40, 32, 8);
        ASSERT_EQ(TraceLinePixels(c.x1, c.y1, c.x2, c.y2, 0, 0), 0);
        const std::set<Pixel> ink = Ink();
        const int dx = c.x2 - c.x1, dy = c.y2 - c.y1;
        const int steps = std::max(std::abs(dx), std::abs(dy));
        // One pixel for each step of the longer axis, both ends included: (2, 3) to (37, 14) has
        // 35 steps and 36 pixels. A larger count would mean doubled pixels at the corners of the
        // staircase.
        EXPECT_EQ(int(ink.size()), steps + 1);
        EXPECT_TRUE(ink.count({c.x1, c.y1}) && ink.count({c.x2, c.y2}));
        // Every pixel of the line lies within half a pixel of the ideal line across its major axis.
        for (const auto& [x, y] : ink) {
            // The single-point case has no direction, and the division by dx below would be 0 / 0.
            if (steps == 0) break;
            if (std::abs(dx) >= std::abs(dy)) {
                // For the first case at x = 20 the ideal is 3 + 18 * 11 / 35 = 8.66, so only y = 9
                // is near enough. The tiny allowance lets an exact half pass in either direction.
                const double ideal = c.y1 + double(x - c.x1) * dy / dx;
                EXPECT_LE(std::fabs(y - ideal), 0.5 + 1e-9) << x << "," << y;
            } else {
                const double ideal = c.x1 + double(y - c.y1) * dx / dy;
                EXPECT_LE(std::fabs(x - ideal), 0.5 + 1e-9) << x << "," << y;
            }
        }
    }
}

TEST_F(RasterPenTest, InkAndPaperAreWrittenAsEachDepthStoresThem) {
    struct Case {
        int bits;
        int drawIndex;
        platform::gdi::ColorRef custom;
        int expectIndex;   // indexed rasters
        RgbQuad expect24; // 24-bit rasters
    };
    // An index within the table is stored as it is, -1 falls back to black, and 999, beyond the
    // table, selects CurrentColour. At 8 bits that colour becomes its nearest entry; at 24 bits it
    // is stored unchanged.
    const std::vector<Case> cases = {
        {1, -1, 0, 0, {}},
        {8, -1, 0, 0, {}},
        {8, 77, 0, 77, {}},
        {8, 999, platform::gdi::Rgb(200, 200, 200), 200, {}}, // the custom colour's nearest grey
        {24, -1, 0, 0, Quad(0, 0, 0)},
        {24, 999, platform::gdi::Rgb(10, 120, 230), 0, Quad(10, 120, 230)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, colour " << c.drawIndex);
        ResetAll();
        Make(20, 10, c.bits);
        Colour.DrawColorIndex = c.drawIndex;
        Colour.CurrentColour = c.custom;
        ApplicationDefaults.RasterPenWidth = 3;
        RasterPen.RasterPenDraw = 1;
        // Width 3 reaches one pixel past the line on each side, so x runs from 1 to 18 and y from
        // 4 to 6.
        ASSERT_EQ(TraceLinePixels(2, 5, 17, 5, 0, 1), 0);
        for (int x = 1; x <= 18; ++x)
            for (int y = 4; y <= 6; ++y) {
                if (c.bits == 24)
                    EXPECT_TRUE(Same(Get24(x, y), c.expect24)) << x << "," << y;
                else
                    EXPECT_EQ(Index(x, y), c.expectIndex) << x << "," << y;
            }
        // The loop proves the expected pixels are inked; the count proves that no others are.
        EXPECT_EQ(int(Ink().size()), 18 * 3);
        // The erase pen puts the paper back: index 1 at 1 bit, the last entry at 8, 255s at 24.
        RasterPen.RasterPenDraw = 0;
        ASSERT_EQ(TraceLinePixels(2, 5, 17, 5, 0, 1), 0);
        EXPECT_TRUE(Ink().empty());
        if (c.bits == 1) {
            EXPECT_EQ(Index(5, 5), 1);
        }
        if (c.bits == 24) {
            EXPECT_TRUE(Same(Get24(5, 5), Quad(255, 255, 255)));
        }
    }
}

TEST_F(RasterPenTest, AnArcStaysWithinAPixelOfItsCircleAndRunsFromItsEndToItsStart) {
    struct Case {
        double cx, cy, r;
        double sx, sy, ex, ey;
        bool full;
    };
    const double r = 20.0;
    // From (50, 30) (angle 0) up to (30, 50) (angle 90): the quarter below and right of the centre.
    for (const Case c : {Case{30, 30, r, 30, 50, 50, 30, false}, Case{30, 30, r, 0, 0, 0, 0, true},
                         Case{30, 30, 7.5, 0, 0, 0, 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.r << (c.full ? " full" : " quarter"));
        ResetAll();
        RasterPen.RasterPenDraw = 1;
        Make(64, 64, 24);
        // The walk goes from the end point at angle 0 to the start point at 90 degrees, with y
        // growing downwards. Zeros for both points ask for the full circle.
        ASSERT_EQ(TraceArcPixels(c.cx, c.cy, c.r, c.sx, c.sy, c.ex, c.ey, 0), 0);
        const std::set<Pixel> ink = Ink();
        ASSERT_FALSE(ink.empty());
        for (const auto& [x, y] : ink) {
            EXPECT_LE(std::fabs(std::hypot(x - c.cx, y - c.cy) - c.r), 1.0) << x << "," << y;
            if (!c.full) {
                EXPECT_TRUE(x >= 29 && y >= 29) << x << "," << y;
            }
        }
        if (c.full) {
            // With r = 7.5 the first point is at x = 37.5, between two pixels, so this check
            // applies only to the radius of 20.
            EXPECT_TRUE(ink.count({int(c.cx + c.r), int(c.cy)}) || c.r != r); // its first point
            // Every eighth of the circle has ink: the walk does not stop short.
            std::set<int> octants;
            // The angle is shifted to 0 .. 2 pi and divided into eighths. A pixel straight left of
            // the centre has atan2 = pi and gives 8, which the remainder folds back to 0.
            for (const auto& [x, y] : ink)
                octants.insert(int(std::floor((std::atan2(y - c.cy, x - c.cx) + M_PI) / (M_PI / 4))) % 8);
            EXPECT_EQ(octants.size(), 8u);
        } else {
            EXPECT_TRUE(ink.count({50, 30}) && ink.count({30, 50}));
        }
    }
    // A radius of 0 draws nothing and files no undo step.
    ResetAll();
    Make(16, 16, 8);
    EXPECT_EQ(TraceArcPixels(8, 8, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_TRUE(Ink().empty());
    // EditBuffer holds the undo step, so its absence shows that none was filed.
    EXPECT_FALSE(ImageBuffers.EditBuffer.Exists());
}

TEST_F(RasterPenTest, RectanglesAndPolygonsCoverTheirOutlineOrTheirInside) {
    Make(30, 30, 8);
    ASSERT_EQ(DrawRasterRectangle(20, 18, 4, 6), 0); // corners in either order
    std::set<Pixel> outline;
    for (int x = 4; x <= 20; ++x)
        outline.insert({x, 6}), outline.insert({x, 18});
    for (int y = 6; y <= 18; ++y)
        outline.insert({4, y}), outline.insert({20, y});
    EXPECT_EQ(Ink(), outline);

    ResetAll();
    RasterPen.RasterPenDraw = 1;
    Make(30, 30, 8);
    ASSERT_EQ(FillRasterRectangle(4, 6, 20, 18, 1, 1), 0);
    EXPECT_EQ(Ink().size(), size_t(17 * 13));
    // A wider pen spreads the fill by its reach.
    ResetAll();
    RasterPen.RasterPenDraw = 1;
    Make(30, 30, 8);
    ASSERT_EQ(FillRasterRectangle(4, 6, 20, 18, 3, 1), 0);
    // The plain fill has 20 - 4 + 1 = 17 columns and 18 - 6 + 1 = 13 rows; width 3 adds one pixel
    // on each side, making 19 by 15.
    EXPECT_EQ(Ink().size(), size_t(19 * 15));

    // A triangle: pixel centres inside by the even-odd rule.
    ResetAll();
    RasterPen.RasterPenDraw = 1;
    Make(30, 30, 8);
    // The first point is not repeated at the end here, so the fill has to close the outline
    // itself. The slanted edge is the line x + y = 28.
    const std::vector<PointD> triangle = {{2, 2}, {26, 2}, {2, 26}};
    ASSERT_EQ(FillRasterPolygon(triangle, 1), 0);
    for (const auto& [x, y] : Ink())
        EXPECT_LE(x + y, 28) << x << "," << y;
    EXPECT_TRUE(Ink().count({3, 3}) && Ink().count({10, 10}) && !Ink().count({20, 20}));
    // A filled circle is its 100-sided polygon.
    EXPECT_EQ(CirclePolygon(10, 10, 5).size(), 100u);
}

TEST_F(RasterPenTest, UndoPutsBackEveryPixelTheShapeChangedAtEveryDepth) {
    // At 1 and 4 bits several pixels share a byte, so the undo must also give back the neighbours
    // of a changed pixel.
    for (int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        ResetAll();
        RasterPen.RasterPenDraw = 1;
        Make(50, 40, bits);
        // A pattern to draw over.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; x += 3)
                bits == 24 ? Put24(x, y, 1, 2, 3) : PutIndex(x, y, 0);
        const std::vector<uint8_t> before = Pixels();
        ApplicationDefaults.RasterPenWidth = 4;
        ASSERT_EQ(TraceLinePixels(45, 35, 3, 2, 0, 1), 0);
        // Without a visible change the comparison after the undo would prove nothing.
        ASSERT_NE(Pixels(), before);
        ASSERT_EQ(UndoRasterEdit({}), 0);
        EXPECT_EQ(Pixels(), before) << "line";
        ASSERT_EQ(TraceArcPixels(25, 20, 15, 0, 0, 0, 0, 0), 0);
        ASSERT_EQ(UndoRasterEdit({}), 0);
        EXPECT_EQ(Pixels(), before) << "circle";
        // Width 4 reaches one pixel before and two after its point, so the right edge touches
        // column 50 and the bottom edge row 40, both just off the 50 by 40 image. The undo step
        // has to cope with that clipping.
        ASSERT_EQ(DrawRasterRectangle(1, 1, 48, 38), 0);
        ASSERT_EQ(UndoRasterEdit({}), 0);
        EXPECT_EQ(Pixels(), before) << "rectangle";
    }
}

TEST_F(RasterPenTest, ShapesReachingFarOffTheImageDrawOnlyTheirPartOnIt) {
    Make(20, 20, 8);
    ApplicationDefaults.RasterPenWidth = 5;
    EXPECT_EQ(TraceLinePixels(-30, 10, 50, 10, 0, 1), 0);
    // Only columns 0 to 19 of the line are on the image, times the 5 rows of the pen.
    EXPECT_EQ(Ink().size(), size_t(20 * 5));
    // The difference of these ends does not fit in an int, so it must not be computed in that
    // type.
    EXPECT_EQ(TraceLinePixels(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 1), 0); // refused, nothing written
    EXPECT_EQ(DrawRasterRectangle(-100000, -100000, 100000, 100000), 0);
    EXPECT_EQ(FillRasterRectangle(-1000000, 15, 1000000, 15, 1, 1), 0);
    EXPECT_EQ(TraceArcPixels(10, 10, 1e9, 0, 0, 0, 0, 0), 0);
    // At the height of the image this triangle reaches about 5,000,000 pixels to either side, so
    // it covers all 400 pixels.
    EXPECT_EQ(FillRasterPolygon({{-1e7, -1e7}, {1e7, -1e7}, {0, 1e7}}, 1), 0);
    EXPECT_EQ(Ink().size(), size_t(20 * 20));
}

} // namespace

namespace {

// Sampling walks: the samplers record what they are asked, and are taken away again afterwards.
class RasterPenSampling : public RasterPenTest {
  protected:
    // Votes and measures share this record. A vote has no direction and is stored with -2, which
    // lies outside the directions 0 to 7.
    struct Visit {
        int x, y, direction;
        bool operator==(const Visit&) const = default;
    };
    // The samplers are global and the lambdas capture this fixture, so the former ones are kept
    // here and put back in TearDown. The loops below call ResetAll and go on sampling, which
    // relies on it leaving the samplers installed.
    void SetUp() override {
        RasterPenTest::SetUp();
        kept_ = RasterPenSamplers;
        RasterPenSamplers.VotePixelColor = [this](int x, int y, const uint8_t*) {
            votes_.push_back({x, y, -2});
            return 1;
        };
        RasterPenSamplers.MeasureLineWidthAt = [this](int x, int y, const uint8_t*, int direction, int mode) {
            EXPECT_EQ(mode, 1);
            measures_.push_back({x, y, direction});
            // The visit is recorded first, so the argument is the zero-based number of this
            // measure; Clear starts it again at 0.
            return width_(int(measures_.size()) - 1);
        };
        RasterPenSamplers.ProbeArrowheads = [this](int x1, int y1, int x2, int y2) {
            // A bit above the low 16 is set on purpose, so that a caller which returns the whole
            // value is noticed.
            probes_.push_back({x1, y1, x2, y2});
            return 0x10002;
        };
    }
    void TearDown() override {
        // Put back before the base is torn down and the fixture destroyed; otherwise the global
        // would keep lambdas with a dangling pointer.
        RasterPenSamplers = kept_;
        RasterPenTest::TearDown();
    }
    void Clear() { votes_.clear(), measures_.clear(), probes_.clear(); }
    RasterPenSamplersState kept_;
    std::vector<Visit> votes_, measures_;
    std::vector<std::array<int, 4>> probes_;
    std::function<int(int)> width_ = [](int) { return 1; };
};

TEST_F(RasterPenSampling, LineModesVisitThePixelsThePenDrawsWithTheDirectionOfTheLinesAngle) {
    struct Case {
        int x1, y1, x2, y2, direction;
    };
    for (const Case c : {Case{10, 20, 0, 0, 5}, Case{0, 0, 9, 19, 5}, Case{2, 2, 12, 12, 4}, Case{3, 5, 30, 5, 7}, Case{30, 5, 3, 5, 7},
                         Case{6, 2, 6, 25, 5}, Case{20, 1, 2, 19, 6}, Case{1, 1, 30, 9, 3}, Case{7, 7, 7, 7, 7}}) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        ResetAll();
        RasterPen.RasterPenDraw = 1;
        Make(40, 32, 8);
        ASSERT_EQ(LineWalkDirection(c.x1, c.y1, c.x2, c.y2), c.direction);
        ASSERT_EQ(TraceLinePixels(c.x1, c.y1, c.x2, c.y2, 0, 0), 0);
        const std::set<Pixel> drawn = Ink();
        Clear();
        EXPECT_EQ(TraceLinePixels(c.x1, c.y1, c.x2, c.y2, 4), 0);
        // This is the usual line at the raster's resolution, by integer division: 300 / 200 = 1
        // gives 3, and 600 / 200 = 3 gives 9.
        EXPECT_EQ(TraceLinePixels(c.x1, c.y1, c.x2, c.y2, 5), 3 * std::max(1, WorkingRaster.RasterDpi[0] / 200));
        // Equal counts, together with the equal sets below, mean that no pixel is visited twice.
        ASSERT_EQ(votes_.size(), drawn.size());
        ASSERT_EQ(measures_.size(), drawn.size());
        std::set<Pixel> visited;
        for (size_t i = 0; i < votes_.size(); ++i) {
            visited.insert({votes_[i].x, votes_[i].y});
            EXPECT_EQ(measures_[i], (Visit{votes_[i].x, votes_[i].y, c.direction})) << i;
        }
        EXPECT_EQ(visited, drawn);
        // From the upper end.
        EXPECT_EQ(votes_.front().y, std::min(c.y1, c.y2));
        EXPECT_EQ(votes_.back().y, std::max(c.y1, c.y2));
        EXPECT_FALSE(ImageBuffers.EditBuffer.Exists()) << "sampling takes no undo step";
    }
}

TEST_F(RasterPenSampling, TheWidthClassIsTheMostFrequentWidthsClassOrTheUsualLineForShortWalks) {
    struct Case {
        int length; // pixels walked
        std::function<int(int)> widths;
        int dpi;
        int expected;
    };
    const auto constant = [](int w) { return std::function<int(int)>([w](int) { return w; }); };
    // Twenty measures of 10 give class 9, but 17 at 300 dpi are too few and give the usual 3; at
    // 600 dpi the usual line is 9. In the tie 7 and 4 occur ten times each, and 4 wins with class
    // 3. A resolution of 0 still gives 3.
    for (const Case& c : {Case{20, constant(4), 300, 3}, Case{20, constant(7), 300, 6},
                          Case{20, constant(10), 300, 9}, Case{30, constant(20), 300, 12},
                          Case{20, constant(30), 300, 3}, // no width of 1 .. 24
                          Case{20, [](int i) { return i % 2 == 0 ? 7 : 4; }, 300, 3}, // a tie: the smaller
                          Case{18, constant(10), 600, 9},                              // 9 is not above 9
                          Case{17, constant(10), 600, 9}, Case{17, constant(10), 300, 3},
                          Case{1, constant(2), 600, 9}, Case{1, constant(2), 300, 3}, Case{1, constant(2), 0, 3}}) {
        SCOPED_TRACE(testing::Message() << c.length << " pixels at " << c.dpi << " dpi");
        ResetAll();
        Make(40, 32, 8);
        WorkingRaster.RasterDpi[0] = c.dpi;
        width_ = c.widths;
        Clear();
        EXPECT_EQ(TraceLinePixels(2, 3, 2 + c.length - 1, 3, 5), c.expected);
        // Short walks are measured in full as well; the choice of the usual line comes from their
        // length.
        EXPECT_EQ(int(measures_.size()), c.length);
    }
}

TEST_F(RasterPenSampling, TheArrowheadModeHandsTheOrderedEndsToTheProbeAndKeepsItsLowBits) {
    Make(40, 32, 1);
    EXPECT_EQ(TraceLinePixels(30, 25, 4, 2, 6), 2);
    ASSERT_EQ(probes_.size(), 1u);
    // The upper end comes first although the call began at the lower one.
    EXPECT_EQ(probes_[0], (std::array<int, 4>{4, 2, 30, 25}));
    // Without the drawing's samplers the modes sample nothing.
    RasterPenSamplers = {};
    EXPECT_EQ(TraceLinePixels(30, 25, 4, 2, 6), 0);
    EXPECT_EQ(TraceLinePixels(30, 25, 4, 2, 5), 0);
    EXPECT_EQ(TraceArcPixels(20, 16, 5, 0, 0, 0, 0, 4), 0);
    EXPECT_EQ(TraceLinePixels(30, 25, 4, 2, 7), 0) << "no such mode";
    EXPECT_TRUE(votes_.empty() && measures_.empty());
}

TEST_F(RasterPenSampling, ArcModesVisitThePointsThePenDrawsAndMeasureAcrossEachStep) {
    struct Case {
        double cx, cy, r, sx, sy, ex, ey;
    };
    // The last arc's ends are 6 from the centre while its radius is 6.5, yet the walk must still
    // begin exactly at the given end point.
    for (const Case c : {Case{20, 16, 9, 0, 0, 0, 0}, Case{20, 16, 10, 30, 16, 20, 6}, Case{15, 12, 6.5, 9, 12, 21, 12}}) {
        SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy << " r " << c.r);
        ResetAll();
        RasterPen.RasterPenDraw = 1;
        Make(40, 32, 8);
        ASSERT_EQ(TraceArcPixels(c.cx, c.cy, c.r, c.sx, c.sy, c.ex, c.ey, 0), 0);
        const std::set<Pixel> drawn = Ink();
        // The drawing above filed an undo step; clearing it lets the check at the end of the loop
        // see the sampling alone.
        ImageBuffers = {};
        Clear();
        EXPECT_EQ(TraceArcPixels(c.cx, c.cy, c.r, c.sx, c.sy, c.ex, c.ey, 4), 0);
        std::set<Pixel> visited;
        for (const Visit& v : votes_)
            visited.insert({v.x, v.y});
        // Only the sets are compared, not the counts, since an arc may visit a point more than
        // once.
        EXPECT_EQ(visited, drawn);
        if (c.sx == 0) {
            EXPECT_EQ(votes_.front(), (Visit{int(c.cx + c.r), int(c.cy), -2})) << "a full circle starts at angle 0";
        } else {
            EXPECT_EQ(votes_.front(), (Visit{int(c.ex), int(c.ey), -2})) << "an arc starts at its end point";
        }
        (void)TraceArcPixels(c.cx, c.cy, c.r, c.sx, c.sy, c.ex, c.ey, 5);
        // Each measure lies one neighbour step from the point before it, across that step.
        size_t m = 0;
        for (size_t i = 1; i < votes_.size(); ++i) {
            const int dx = votes_[i].x - votes_[i - 1].x, dy = votes_[i].y - votes_[i - 1].y;
            // The first point has no predecessor, and a repeat or a jump has no neighbour
            // direction, so no measure is expected for them and m stays where it is.
            if (std::abs(dx) > 1 || std::abs(dy) > 1 || (dx == 0 && dy == 0)) continue;
            ASSERT_LT(m, measures_.size());
            EXPECT_EQ(measures_[m].x, votes_[i].x);
            EXPECT_EQ(measures_[m].y, votes_[i].y);
            const int d = measures_[m].direction;
            // Clockwise from the upper left, with y growing downwards: a step of (1, 1) is
            // direction 4.
            static constexpr int step[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
            ASSERT_TRUE(d >= 0 && d < 8);
            EXPECT_EQ(step[d][0], dx);
            EXPECT_EQ(step[d][1], dy);
            ++m;
        }
        // Any measure beyond those matched in the loop would show up here.
        EXPECT_EQ(m, measures_.size());
        EXPECT_FALSE(ImageBuffers.EditBuffer.Exists());
    }
    Clear();
    EXPECT_EQ(TraceArcPixels(20, 16, 0, 0, 0, 0, 0, 5), 0);
    EXPECT_TRUE(measures_.empty()) << "a radius of 0 walks nothing";
}

} // namespace
