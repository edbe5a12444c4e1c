// The vector painter: every entity type drawn into a small golden image, culling, the selection
// redraw that erases itself, pen widths and dash patterns by zoom, and the records never drawn.
#include "painter_fixture.h"
#include "tests/support/png_files.h"

#include "view/painter/device_mapping.h"
#include "view/painter/vector_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

using namespace painter_test;
using platform::gdi::Rgb;

constexpr platform::gdi::ColorRef kWhite = Rgb(255, 255, 255);

class VectorPainterTest : public PainterTest {
  protected:
    // One entity of each kind the painter draws, on a 120 x 90 image.
    void BuildScene() {
        Append(kVectorLine, 5, 5, 55, 5, 1, Rgb(255, 0, 0));
        Append(kVectorDashLine, 5, 12, 55, 12, 1, Rgb(0, 0, 0));
        Append(kVectorDashDotLine, 5, 19, 55, 19, 1, Rgb(0, 0, 160));
        VectorDrawingState.VectorArrowSize = 4;
        Append(kVectorArrowLine2, 5, 27, 55, 27, 1, Rgb(0, 128, 0));
        VectorDrawingState.VectorArrowSize = 0;
        // A quarter arc about (85, 25) of radius 15 from (100, 25) to (85, 10).
        Append(kVectorArc, 85, 25, 15, 0, 1, Rgb(255, 0, 255));
        Append(kVectorArc, 100, 25, 85, 10, 2, Rgb(255, 0, 255));
        Append(kVectorCircle, 65, 40, 85, 60, 1, Rgb(0, 0, 255));
        Append(kVectorCircleSolid, 92, 40, 112, 60, 1, Rgb(0, 200, 0));
        Append(kVectorBezier, 5, 70, 20, 40, 1, Rgb(0, 160, 255));
        Append(kVectorBezier, 40, 85, 55, 55, 2, Rgb(0, 160, 255));
        Append(kVectorPolyline, 60, 70, 75, 85, 1, Rgb(128, 64, 0));
        Append(kVectorPolyline, 75, 85, 90, 70, 2, Rgb(128, 64, 0));
        Append(kVectorPolyline, 90, 70, 105, 85, 2, Rgb(128, 64, 0));
        // A solid triangle.
        Append(kVectorPolygonSolid, 5, 35, 30, 35, 1, Rgb(200, 0, 0));
        Append(kVectorPolygonSolid, 30, 35, 17, 55, 2, Rgb(200, 0, 0));
        Append(kVectorPolygonSolid, 17, 55, 5, 35, 2, Rgb(200, 0, 0));
    }
};

// MORVANTA_UPDATE_GOLDEN=1 in the environment writes the image anew (look at it before keeping it).
TEST_F(VectorPainterTest, EveryEntityTypeMatchesTheGoldenImage) {
    BuildScene();
    Surface s(240, 180);
    MapImage(s, 0, 0, 120, 90);
    PaintVectors(s.dc(), 0, 0, 119, 89);

    const auto golden = morvanta::test::SourceDir() / "tests/view/painter/golden/entity_types.png";
    if (std::getenv("MORVANTA_UPDATE_GOLDEN")) {
        ASSERT_TRUE(morvanta::test::WriteRgbPng(golden, s.Rgb(), s.Width(), s.Height()));
    }
    int w = 0, h = 0;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(morvanta::test::ReadRgbPng(golden, &expected, &w, &h)) << golden;
    ASSERT_EQ(w, s.Width());
    ASSERT_EQ(h, s.Height());
    const std::vector<uint8_t> actual = s.Rgb();
    // The drawing is deterministic; the tolerance only lets a change of the platform's line and
    // curve rasterisers move an end pixel here and there (at most 0.1 % of the image), never a
    // whole entity, which covers several hundred pixels at this zoom.
    int differing = 0;
    for (size_t i = 0; i < actual.size(); i += 3)
        differing +=
            actual[i] != expected[i] || actual[i + 1] != expected[i + 1] || actual[i + 2] != expected[i + 2];
    EXPECT_LE(differing, 43) << "pixels differing from the golden image";
}

TEST_F(VectorPainterTest, EachTypeLeavesInkInItsOwnPlace) {
    BuildScene();
    Surface s(240, 180);
    MapImage(s, 0, 0, 120, 90);
    PaintVectors(s.dc(), 0, 0, 119, 89);
    // Points on each entity at zoom 2 (device = 2 x image).
    EXPECT_EQ(s.At(60, 10), Rgb(255, 0, 0));    // line
    EXPECT_EQ(s.At(10, 24), Rgb(0, 0, 0));      // first dash of the dash line
    EXPECT_EQ(s.At(10, 38), Rgb(0, 0, 160));    // dash-dot
    EXPECT_EQ(s.At(60, 54), Rgb(0, 128, 0));    // arrow shaft
    EXPECT_EQ(s.At(204, 100), Rgb(0, 200, 0));  // inside the solid circle
    EXPECT_EQ(s.At(35, 80), Rgb(200, 0, 0));    // inside the solid triangle
    EXPECT_EQ(s.At(150, 170), Rgb(128, 64, 0)); // the polyline's corner (75, 85)
    // The circle's outline at its left-most point and nothing inside it.
    EXPECT_EQ(s.At(150, 100), kWhite);
    int circleInk = 0;
    for (int y = 80; y <= 120; ++y)
        circleInk += s.At(130, y) == Rgb(0, 0, 255);
    EXPECT_GT(circleInk, 0);
    // The arc ends at its start and end points.
    EXPECT_EQ(s.At(200, 50), Rgb(255, 0, 255));
    EXPECT_EQ(s.At(170, 20), Rgb(255, 0, 255));
}

TEST_F(VectorPainterTest, TwoPointEntitiesOutsideTheRectangleAreCulled) {
    struct Case {
        double x2;
        bool drawn;
    };
    for (const Case c : {Case{10, false}, Case{30, true}}) {
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Append(kVectorLine, 0, 0, c.x2, 0);
        Surface s(100, 20);
        MapImage(s, 0, 0, 50, 10);
        PaintVectors(s.dc(), 20, 0, 40, 10);
        EXPECT_EQ(s.CountNot(kWhite) > 0, c.drawn) << c.x2;
    }
}

TEST_F(VectorPainterTest, AnArcReachingIntoTheRectangleIsDrawn) {
    // Centre above the rectangle; the lower half of the circle reaches into it.
    Append(kVectorArc, 50, -10, 30, 0, 1);
    Append(kVectorArc, 20, -10, 80, -10, 2);
    Surface s(100, 100);
    MapImage(s, 0, 0, 100, 100);
    PaintVectors(s.dc(), 0, 0, 99, 99);
    EXPECT_GT(s.CountNot(kWhite), 20);
}

TEST_F(VectorPainterTest, SelectionRedrawErasesItselfWhenDrawnTwice) {
    BuildScene();
    for (int64_t i = 0; i < VectorStore.VectorRecordCount; ++i)
        Change(i, [](VectorRecord& r) { r.mark = kMarkSelected; });
    Surface s(240, 180);
    s.Clear(200);
    const std::vector<uint8_t> before = s.Pixels();
    MapImage(s, 0, 0, 120, 90);
    VectorPaint.VectorFilter = -1;
    PaintVectors(s.dc(), 0, 0, 119, 89);
    EXPECT_NE(s.Pixels(), before);
    PaintVectors(s.dc(), 0, 0, 119, 89);
    EXPECT_EQ(s.Pixels(), before);
}

TEST_F(VectorPainterTest, UnselectedRecordsAreLeftOutOfTheSelectionRedraw) {
    Append(kVectorLine, 0, 5, 40, 5);
    Surface s(50, 10);
    MapImage(s, 0, 0, 50, 10);
    VectorPaint.VectorFilter = -1;
    PaintVectors(s.dc(), 0, 0, 49, 9);
    EXPECT_EQ(s.CountNot(kWhite), 0);
}

TEST_F(VectorPainterTest, RecordsNeverDrawn) {
    // A text-area box record (41), a deleted line and an unselected frame line.
    Append(41, 0, 5, 40, 5);
    const int64_t deleted = Append(kVectorLine, 0, 6, 40, 6);
    Change(deleted, [](VectorRecord& r) { r.type = -r.type; });
    Append(kVectorFrameLine, 0, 7, 40, 7);
    Surface s(50, 10);
    MapImage(s, 0, 0, 50, 10);
    PaintVectors(s.dc(), 0, 0, 49, 9);
    EXPECT_EQ(s.CountNot(kWhite), 0);
    // Selected, the frame shows.
    Change(2, [](VectorRecord& r) { r.mark = kMarkSelected; });
    PaintVectors(s.dc(), 0, 0, 49, 9);
    EXPECT_GT(s.CountNot(kWhite), 0);
}

// The ink rows a horizontal line covers at x.
int InkRows(const Surface& s, int x) {
    int rows = 0;
    for (int y = 0; y < s.Height(); ++y)
        rows += s.At(x, y) != kWhite;
    return rows;
}

TEST_F(VectorPainterTest, PenWidthFollowsTheZoomOnlyWithLineWidthsShown) {
    const int64_t line = Append(kVectorLine, 2, 10, 40, 10);
    Change(line, [](VectorRecord& r) { r.width = 3; });
    for (const int shown : {0, 1}) {
        VectorPaint.ShowLineWidths = shown;
        Surface s(100, 40);
        MapImage(s, 0, 0, 50, 20); // zoom 2
        PaintVectors(s.dc(), 0, 0, 49, 19);
        EXPECT_EQ(InkRows(s, 40), shown ? 6 : 1) << shown;
    }
}

TEST_F(VectorPainterTest, DashLineWithoutItsOwnPatternDashesSixteenOnFourOffScaled) {
    Append(kVectorDashLine, 0, 5, 100, 5);
    Surface s(200, 20);
    MapImage(s, 0, 0, 100, 10); // zoom 2: 32 on, 8 off
    PaintVectors(s.dc(), 0, 0, 99, 9);
    // Dash starts every 40 device pixels; the round caps of the pen may add half a pixel at each
    // end of a dash, so a dash is 32 pixels long give or take one.
    std::vector<int> starts, lengths;
    for (int x = 0; x < 200; ++x) {
        const bool ink = s.At(x, 10) != kWhite;
        if (ink && (x == 0 || s.At(x - 1, 10) == kWhite)) starts.push_back(x), lengths.push_back(0);
        if (ink) ++lengths.back();
    }
    ASSERT_GE(starts.size(), 4u);
    for (size_t i = 1; i + 1 < starts.size(); ++i) {
        EXPECT_EQ(starts[i] - starts[i - 1], 40) << i;
        EXPECT_NEAR(lengths[i], 32, 1) << i;
    }
}

TEST_F(VectorPainterTest, SelectedLineKeepsTheSelectionPenUnderTypeColours) {
    const int64_t line = Append(kVectorLine, 0, 5, 40, 5, 1, Rgb(0, 0, 0));
    Change(line, [](VectorRecord& r) { r.mark = kMarkSelected; });
    ApplicationDefaults.ShowTypeColours = 1;
    Surface s(50, 10);
    MapImage(s, 0, 0, 50, 10);
    PaintVectors(s.dc(), 0, 0, 49, 9);
    EXPECT_EQ(s.At(0, 5), Rgb(160, 160, 160));
    EXPECT_EQ(s.CountNot(Rgb(0, 0, 0)), s.Width() * s.Height()); // no black: not the own pen
    int red = 0;
    for (int x = 0; x < 50; ++x)
        red += s.At(x, 5) == Rgb(255, 0, 0);
    EXPECT_EQ(red, 0);
}

TEST_F(VectorPainterTest, TypeColoursReplaceTheRecordsColours) {
    Append(kVectorLine, 0, 2, 40, 2, 1, Rgb(0, 0, 0));
    Append(kVectorCircle, 5, 4, 15, 14, 1, Rgb(0, 0, 0));
    ApplicationDefaults.ShowTypeColours = 1;
    Surface s(50, 20);
    MapImage(s, 0, 0, 50, 20);
    PaintVectors(s.dc(), 0, 0, 49, 19);
    EXPECT_EQ(s.At(20, 2), Rgb(255, 0, 0));
    EXPECT_EQ(s.CountNot(Rgb(0, 0, 0)), s.Width() * s.Height()); // nothing in the records' black
}

TEST_F(VectorPainterTest, SolidOfThreeRingsIsFilledByItsRule) {
    // Three nested squares; with the winding rule (all drawn the same way round) the whole outer
    // square fills, with the alternate rule the middle ring stays empty.
    auto square = [](double a, double b, bool first) {
        VectorDrawingState.VectorPolyPieces = 1;
        Append(kVectorPolygonSolid, a, a, b, a, first ? 1 : 2, Rgb(0, 0, 255));
        VectorDrawingState.VectorPolyPieces = 0;
        Append(kVectorPolygonSolid, b, a, b, b, 2, Rgb(0, 0, 255));
        Append(kVectorPolygonSolid, b, b, a, b, 2, Rgb(0, 0, 255));
        Append(kVectorPolygonSolid, a, b, a, a, 2, Rgb(0, 0, 255));
    };
    for (const int winding : {1, 0}) {
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        VectorDrawingState.VectorFillWinding = int16_t(winding);
        square(2, 38, true);
        square(8, 32, false);
        square(14, 26, false);
        Surface s(40, 40);
        MapImage(s, 0, 0, 40, 40);
        PaintVectors(s.dc(), 0, 0, 39, 39);
        EXPECT_EQ(s.At(5, 20) == Rgb(0, 0, 255), true) << winding;          // outer ring
        EXPECT_EQ(s.At(11, 20) == Rgb(0, 0, 255), winding == 1) << winding; // middle ring
        EXPECT_EQ(s.At(20, 20) == Rgb(0, 0, 255), true) << winding;         // centre
    }
}

// A traced drawing shows as filled shapes: a closed POLYBEZIER is filled in its colour, the closed
// curves and circles after it that lie inside it stay open as its holes, a round outside (a
// washer) is filled round its hole, and an open POLYBEZIER stays a line.
TEST_F(VectorPainterTest, ClosedCurvesAreFilledRoundTheirHoles) {
    const platform::gdi::ColorRef ink = Rgb(0, 0, 200);
    // A square of straight pieces (controls on the sides), from (a, a) to (b, b).
    auto square = [&](double a, double b) {
        const PointD c[5] = {{a, a}, {b, a}, {b, b}, {a, b}, {a, a}};
        for (int k = 0; k < 4; ++k) {
            const PointD p = c[k], q = c[k + 1];
            VectorDrawingState.VectorPolyPieces = k == 0 ? 1 : 0;
            Append(kVectorPolyBezier, p.x, p.y, p.x + (q.x - p.x) / 3, p.y + (q.y - p.y) / 3, 1, ink);
            VectorDrawingState.VectorPolyPieces = 0;
            Append(kVectorPolyBezier, p.x + (q.x - p.x) * 2 / 3, p.y + (q.y - p.y) * 2 / 3, q.x, q.y, 2, ink);
        }
    };
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    square(2, 58);                                   // the plate
    square(8, 20);                                   // a square hole
    VectorDrawingState.VectorPolyPieces = 0;
    Append(kVectorCircle, 34, 34, 50, 50, 1, ink);   // a bolt hole
    VectorDrawingState.VectorPolyPieces = 1;
    Append(kVectorCircle, 62, 2, 98, 38, 1, ink);    // a washer
    VectorDrawingState.VectorPolyPieces = 0;
    Append(kVectorCircle, 72, 12, 88, 28, 1, ink);   // its hole
    VectorDrawingState.VectorPolyPieces = 1;         // an open curve
    Append(kVectorPolyBezier, 62, 50, 70, 42, 1, ink);
    VectorDrawingState.VectorPolyPieces = 0;
    Append(kVectorPolyBezier, 90, 58, 98, 50, 2, ink);
    Surface s(100, 60);
    MapImage(s, 0, 0, 100, 60);
    PaintVectors(s.dc(), 0, 0, 99, 59);
    const struct {
        const char* what;
        int x, y;
        bool filled;
    } probes[] = {{"plate", 30, 10, true}, {"plate below the holes", 30, 54, true}, {"square hole", 14, 14, false},
                  {"bolt hole", 42, 42, false}, {"washer", 66, 20, true}, {"washer's hole", 80, 20, false},
                  {"inside the open curve's bend", 80, 52, false}};
    for (const auto& p : probes)
        EXPECT_EQ(s.At(p.x, p.y) == ink, p.filled) << p.what;
}

// Every record's points become client pixels by the one rounding rule of the program, to the bit:
// halves away from zero, the largest double below a half to zero, a small negative to -0, and
// values beyond 2^52 as they are.
TEST(DeviceMappingTest, ClientPointsAreRoundedHalfAwayToTheBit) {
    view::DeviceMapping m; // the identity
    const double halves[] = {0.5, -0.5, 1.5, -1.5, 2.5, -1919.5, 2251799813685248.5, -2251799813685248.5};
    const double others[] = {
        0.49999999999999994, -0.49999999999999994, -0.3,  0.0,   7.25, 4503599627370495.5,
        4503599627370497.0,  -4503599627370497.0,  1e300, -1e300};
    std::vector<double> values(std::begin(halves), std::end(halves));
    values.insert(values.end(), std::begin(others), std::end(others));
    for (double v : values) {
        const PointD p = m.ToClient(v, -v);
        // The identity's sum with its zero origin turns a -0 into +0 before the rounding.
        const double want = RoundHalfAway(v + 0.0), wantY = RoundHalfAway(-v + 0.0);
        EXPECT_EQ(p.x, want) << v;
        EXPECT_EQ(std::signbit(p.x), std::signbit(want)) << v;
        EXPECT_EQ(p.y, wantY) << v;
        EXPECT_EQ(std::signbit(p.y), std::signbit(wantY)) << v;
    }
}

} // namespace
