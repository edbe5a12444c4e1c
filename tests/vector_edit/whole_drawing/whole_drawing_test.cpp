// The whole-drawing passes: rotation, scaling and moving against coordinates worked out by hand,
// the colours and widths read from the raster under each vector, and the type and Z passes.
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "core/vector_store/text_table_state.h"
#include "services/services.h"
#include "tests/vector_edit/vector_edit_fixture.h"
#include "vector_edit/arrow_lines.h"
#include "vector_edit/dash_lines.h"
#include "vector_edit/drawing_transforms.h"
#include "vector_edit/raster_attributes.h"
#include "vector_edit/state.h"
#include "vector_edit/type_passes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;

class WholeDrawingTest : public VectorEditTest {
  protected:
    void SetUp() override {
        VectorEditTest::SetUp();
        Shell.VectorOpen = 1;
    }
    static void Add(const VectorRecord& r) { AppendRecord(r); }
    static VectorRecord At(size_t i) { return Records().at(i); }
    // A text string at (left, originY) with the given angle and height; no ink box.
    static void AddText(double left, double originY, double angle, double height) {
        TextStringRecord& t = TextStrings.TextStringTable[size_t(++TextStrings.TextStringLast)];
        t.Mark = kMarkPlain;
        t.Length = 0; // measured strings need a store; the position rules do not
        t.BoxLeft = left, t.OriginY = originY, t.Angle = angle, t.Height = height;
    }
};

void ExpectNear(double a, double b, const char* what) {
    EXPECT_NEAR(a, b, 1e-9) << what;
}

// Image-mode +90 degrees on a canvas of 100 x 50 without a raster: the canvas becomes 50 x 100
// (a quarter turn's cosine is taken as 0, not 1.8e-16) and every kind of entity lands where the
// turn about the two centres puts it.
TEST_F(WholeDrawingTest, RotationInImageModeMovesEachEntityTypeAsWorkedOut) {
    WorkingRaster.BitMapInfo.bmiHeader.biWidth = 100;
    WorkingRaster.BitMapInfo.bmiHeader.biHeight = 50;
    Add(Make(kVectorLine, 100, 0, 10, 20));
    Add(Make(kVectorCircle, 10, 10, 30, 20)); // elliptic box: r is the larger half, 10
    VectorRecord arc = Make(kVectorArc, 50, 25, 10, 0.0);
    Add(arc);
    Add(Make(kVectorArc, 60, 25, 50, 15, 2));
    Add(Make(kVectorPoint, 7, 8, 7, 8));
    VectorRecord selected = Make(kVectorLine, 1, 1, 2, 2);
    selected.mark = kMarkSelected; // not the menu's mark: left alone
    Add(selected);
    TextStrings.TextStringLast = -1;
    VectorEdit.RotationAngle = 90.0;
    ASSERT_EQ(RotateVectors(1, 0, 0, 0, 0, kMarkPlain, 0, 0), 0);
    EXPECT_EQ(VectorEdit.RotationAngle, 90.0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 50);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biHeight, 100);
    const double c = 0.0, s = 1.0; // -270 degrees
    const auto T = [&](double x, double y) {
        return std::pair{(x - 50) * c - (y - 25) * s + 25.0, (x - 50) * s + (y - 25) * c + 50.0};
    };
    const std::vector<VectorRecord> r = Records();
    ExpectNear(r[0].x1, 50.0, "line x1"), ExpectNear(r[0].y1, 100.0, "line y1");
    ExpectNear(r[0].x2, T(10, 20).first, "line x2"), ExpectNear(r[0].y2, T(10, 20).second, "line y2");
    const auto centre = T(20, 15);
    ExpectNear(r[1].x1, centre.first - 10, "circle left"), ExpectNear(r[1].x2, centre.first + 10, "circle right");
    ExpectNear(r[1].y1, centre.second - 10, "circle top"), ExpectNear(r[1].y2, centre.second + 10, "circle bottom");
    ExpectNear(r[2].x1, T(50, 25).first, "arc cx"), ExpectNear(r[2].y1, T(50, 25).second, "arc cy");
    EXPECT_EQ(r[2].x2, 10.0);
    EXPECT_EQ(r[2].y2, 0.0);
    ExpectNear(r[3].x1, T(60, 25).first, "arc sx"), ExpectNear(r[3].y2, T(50, 15).second, "arc ey");
    ExpectNear(r[4].x1, T(7, 8).first, "point x"); EXPECT_EQ(r[4].x1, r[4].x2); EXPECT_EQ(r[4].y1, r[4].y2);
    EXPECT_EQ(r[5], selected);
}

TEST_F(WholeDrawingTest, RotatingATextTurnsItsAngleModuloAFullTurn) {
    struct Case {
        double rotation, angle, expected;
    };
    for (const Case& k : {Case{90, 0, 2700}, Case{-90, 0, 900}, Case{90, 900, 0}, Case{45, 100, 3250},
                          Case{-30, 3500, 3800 - 3600}}) {
        TextStrings.TextStringLast = -1;
        AddText(10, 20, k.angle, 12);
        TextStrings.TextStringTable[0].Length = 1;
        VectorEdit.RotationAngle = k.rotation;
        Shell.RasterOpen = 1; // the canvas stays
        ASSERT_EQ(RotateVectors(0, 10, 20, 0, 0, kMarkPlain, 0, 0), 0) << k.rotation;
        EXPECT_NEAR(TextStrings.TextStringTable[0].Angle, k.expected, 1e-9) << k.rotation << " " << k.angle;
        EXPECT_NEAR(TextStrings.TextStringTable[0].BoxLeft, 10, 1e-9);
        EXPECT_NEAR(TextStrings.TextStringTable[0].OriginY, 20, 1e-9);
    }
}

// About a centre, a turn and its reverse give the drawing back within rounding.
TEST_F(WholeDrawingTest, RotatingAndBackGivesTheRecordsWithinRounding) {
    Add(Make(kVectorLine, 100, 0, 10, 20));
    Add(Make(kVectorPolyline, 5, 5, 40, 9));
    Add(Make(kVectorPolyline, 40, 9, 70, 90, 2));
    Add(Make(kVectorBezier, 1, 2, 3, 4));
    Add(Make(kVectorBezier, 5, 6, 7, 8, 2));
    const std::vector<VectorRecord> before = Records();
    for (const double angle : {33.0, -33.0, 90.0, -90.0, 271.5, -271.5}) {
        VectorEdit.RotationAngle = angle;
        ASSERT_EQ(RotateVectors(0, 31.0, 17.0, 0, -1, kMarkPlain, 0, 0), 0);
    }
    const std::vector<VectorRecord> after = Records();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_NEAR(after[i].x1, before[i].x1, 1e-9) << i;
        EXPECT_NEAR(after[i].y1, before[i].y1, 1e-9) << i;
        EXPECT_NEAR(after[i].x2, before[i].x2, 1e-9) << i;
        EXPECT_NEAR(after[i].y2, before[i].y2, 1e-9) << i;
    }
    VectorEdit.RotationAngle = 0;
    EXPECT_EQ(RotateVectors(0, 0, 0, 0, -1, kMarkPlain, 0, 0), -1);
}

TEST_F(WholeDrawingTest, ScalingCirclesArcsAndPenWidths) {
    Add(Make(kVectorCircle, 10, 10, 30, 20)); // 20 x 10
    VectorRecord arc = Make(kVectorArc, 50, 50, 10, 0.0);
    Add(arc);
    Add(Make(kVectorArc, 60, 50, 50, 40, 2)); // a quarter from the right to the top
    VectorRecord wide = Make(kVectorLine, 0, 0, 4, 4);
    wide.width = 3.0;
    Add(wide);
    VectorEdit.SelectionScaleFactors[0] = 2.0, VectorEdit.SelectionScaleFactors[1] = 2.0;
    VectorEdit.UniformScaleFactor = 0;
    Shell.RasterOpen = 1;
    ASSERT_EQ(ScaleVectors(0, 0, 0, 0, -1, kMarkPlain, 0, 0), 0);
    std::vector<VectorRecord> r = Records();
    // r = 10 about the centre (20, 15): a square of 40 about (40, 30).
    EXPECT_EQ(r[0].x1, 20.0); EXPECT_EQ(r[0].y1, 10.0); EXPECT_EQ(r[0].x2, 60.0); EXPECT_EQ(r[0].y2, 50.0);
    EXPECT_NEAR(r[1].x1, 100, 1e-9); EXPECT_NEAR(r[1].y1, 100, 1e-9); EXPECT_NEAR(r[1].x2, 20, 1e-9);
    EXPECT_EQ(r[3].width, 6.0);
    EXPECT_EQ(VectorDrawingState.VectorPenWidth, 6.0);

    // By (2, 1): the arc keeps its direction and passes through the scaled start, middle and end.
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    Add(arc);
    Add(Make(kVectorArc, 60, 50, 50, 40, 2));
    VectorEdit.SelectionScaleFactors[0] = 2.0, VectorEdit.SelectionScaleFactors[1] = 1.0;
    ASSERT_EQ(ScaleVectors(0, 0, 0, 0, -1, kMarkPlain, 0, 0), 0);
    r = Records();
    const double cx = r[0].x1, cy = r[0].y1, rr = r[0].x2;
    EXPECT_EQ(r[0].y2, 0.0);
    const double mid = 45.0 * kPi / 180.0; // the old middle, (50 + 10 cos 315, 50 + 10 sin 315)
    const std::pair<double, double> points[] = {
        {120, 50}, {2 * (50 + 10 * std::cos(-mid)), 50 + 10 * std::sin(-mid)}, {100, 40}};
    for (const auto& [x, y] : points)
        EXPECT_NEAR(std::hypot(x - cx, y - cy), rr, 1e-6) << x << "," << y;
    EXPECT_NEAR(r[1].x1, 120, 1e-9); EXPECT_NEAR(r[1].y1, 50, 1e-9); // start first: same direction
    EXPECT_NEAR(r[1].x2, 100, 1e-9); EXPECT_NEAR(r[1].y2, 40, 1e-9);
    VectorEdit.UniformScaleFactor = 1.0;
}

TEST_F(WholeDrawingTest, ScalingRefusalsLeaveTheDrawingAsItWas) {
    Add(Make(kVectorLine, 1, 2, 3, 4));
    const std::vector<unsigned char> bytes = FileBytes();
    ApplicationDefaults.DrawingExtentLimit = 5000;
    struct Case {
        double sx, sy;
        int mode, width, result;
    };
    for (const Case& k : {Case{1, 1, 0, 1000, -1}, Case{-2, 2, 0, 1000, -1}, Case{2, 0, 0, 1000, -1},
                          Case{2, 2, 1, 0, -1}, Case{6, 1.5, 1, 1000, -2}, Case{NAN, 2, 0, 1000, -1}}) {
        WorkingRaster.BitMapInfo.bmiHeader.biWidth = k.width;
        VectorEdit.SelectionScaleFactors[0] = k.sx, VectorEdit.SelectionScaleFactors[1] = k.sy;
        VectorEdit.UniformScaleFactor = 0;
        EXPECT_EQ(ScaleVectors(k.mode, 0, 0, 0, -1, kMarkPlain, 0, 0), k.result) << k.sx << " " << k.sy;
        EXPECT_EQ(FileBytes(), bytes);
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, k.width);
    }
    VectorEdit.UniformScaleFactor = 1.0;
}

TEST_F(WholeDrawingTest, ScalingAndBackAndMoving) {
    Add(Make(kVectorLine, 3, 7, 11, 13));
    Add(Make(kVectorPoint, 5, 9, 5, 9));
    Shell.RasterOpen = 1;
    VectorEdit.UniformScaleFactor = 0;
    VectorEdit.SelectionScaleFactors[0] = 3.0, VectorEdit.SelectionScaleFactors[1] = 7.0;
    ASSERT_EQ(ScaleVectors(0, 10, 10, 0, -1, kMarkPlain, 0, 0), 0);
    EXPECT_NEAR(At(0).x1, 10 + (3 - 10) * 3.0, 1e-9);
    EXPECT_NEAR(At(0).y2, 10 + (13 - 10) * 7.0, 1e-9);
    VectorEdit.SelectionScaleFactors[0] = 1 / 3.0, VectorEdit.SelectionScaleFactors[1] = 1 / 7.0;
    ASSERT_EQ(ScaleVectors(0, 10, 10, 0, -1, kMarkPlain, 0, 0), 0);
    EXPECT_NEAR(At(0).x1, 3, 1e-9); EXPECT_NEAR(At(0).y1, 7, 1e-9); EXPECT_NEAR(At(1).x2, 5, 1e-9);
    VectorEdit.UniformScaleFactor = 1.0;

    TextStrings.TextStringLast = -1;
    AddText(10, 20, 0, 12.7);
    TextStrings.TextStringTable[0].Length = 1;
    TextStrings.TextInkBoxTable[0] = {10, 8, 30, 20};
    ASSERT_EQ(MoveVectors(0, 0, kMarkPlain, 0, 0.5, 0.5, 0), 0);
    EXPECT_NEAR(At(0).x1, 3.5, 1e-9);
    EXPECT_EQ(TextStrings.TextStringTable[0].Height, 12.7);
    EXPECT_EQ(TextStrings.TextStringTable[0].BoxLeft, 10.5);
    const TextInkBox& ink = TextStrings.TextInkBoxTable[0];
    EXPECT_EQ(ink.left, 10); EXPECT_EQ(ink.top, 8); EXPECT_EQ(ink.right, 31); EXPECT_EQ(ink.bottom, 21);
}

TEST_F(WholeDrawingTest, AResultOutsideTheCoordinateRangeIsRefusedWhole) {
    Add(Make(kVectorLine, 1, 2, 3, 4));
    Add(Make(kVectorLine, 1e300, 2, 3, 4));
    const std::vector<unsigned char> bytes = FileBytes();
    Shell.RasterOpen = 1;
    VectorEdit.UniformScaleFactor = 1e10;
    EXPECT_EQ(ScaleVectors(0, 0, 0, 0, -1, kMarkPlain, 0, 0), -1);
    EXPECT_EQ(FileBytes(), bytes);
    VectorEdit.UniformScaleFactor = 1.0;
    Shell.VectorOpen = 0;
    EXPECT_EQ(MoveVectors(0, -1, kMarkPlain, 0, 1, 1, 0), -1);
    EXPECT_EQ(FileBytes(), bytes);
}

// An 8-bit raster with a palette of black, red, green, ... and white last.
class RasterUnderVectorsTest : public WholeDrawingTest {
  protected:
    void MakeRaster(int bits, int width = 120, int height = 80) {
        NewRasterRequest.PaletteKind = PaletteKindGreyScale;
        ASSERT_EQ(CreateBlankRaster(platform::gdi::DcHandle{}, width, height, uint16_t(bits), 0), 0);
        Shell.RasterOpen = 1;
        auto& table = WorkingRaster.BitMapInfo.bmiColors;
        if (bits == 8) {
            for (auto& c : table)
                c = {255, 255, 255, 0};
            table[0] = {0, 0, 0, 0};
            table[1] = {0, 0, 255, 0}; // red (blue, green, red order)
            table[2] = {0, 255, 0, 0};
            Fill(0, 0, width - 1, height - 1, int(table.size()) - 1);
        }
    }
    static void Fill(int x1, int y1, int x2, int y2, int index) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                (void)PutRasterPixel(x, y, index, WorkingRaster.RasterBits);
    }
};

TEST_F(RasterUnderVectorsTest, EachVectorTakesTheColourUnderIt) {
    MakeRaster(8);
    Fill(10, 10, 100, 14, 1);  // a red band
    Fill(10, 40, 100, 44, 2);  // a green band
    for (int x = 60; x < 120; ++x) // red and green by turns along one row: equal weighted votes
        Fill(x, 60, x, 60, x % 2 == 0 ? 1 : 2);
    Add(Make(kVectorLine, 20, 12, 90, 12));
    Add(Make(kVectorPolyline, 20, 42, 90, 42));
    VectorRecord paper = Make(kVectorLine, 20, 25, 90, 25);
    paper.red = 7, paper.green = 8, paper.blue = 9, paper.colorIndex = 33;
    Add(paper);
    Add(Make(kVectorCircle, 0, 0, 120, 79)); // mostly paper: white never wins, so some ink does
    TextStrings.TextStringLast = -1;
    AddText(20, 44, 0, 6);
    TextStrings.TextStringTable[0].Length = 2;
    TextStrings.TextInkBoxTable[0] = {15, 40, 60, 44};
    ASSERT_EQ(ChangeVectorColorsToRaster(0, 0, 119, 79), 0);
    const std::vector<VectorRecord> r = Records();
    EXPECT_EQ(r[0].colorIndex, 1); EXPECT_EQ(r[0].red, 255); EXPECT_EQ(r[0].green, 0);
    EXPECT_EQ(r[1].colorIndex, 2); EXPECT_EQ(r[1].green, 255);
    EXPECT_EQ(r[2], paper);
    EXPECT_EQ(TextStrings.TextStringTable[0].ColourIndex, 2);
    EXPECT_EQ(TextStrings.TextStringTable[0].Green, 255);

    // Along the row of alternating pixels red and green tie (3 per centre, 2 per neighbour pair):
    // the lower index wins, whichever colour the line starts on.
    for (const int start : {70, 71}) {
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Add(Make(kVectorLine, start, 60, start + 39, 60));
        ASSERT_EQ(ChangeVectorColorsToRaster(0, 0, 119, 79), 0);
        EXPECT_EQ(At(0).colorIndex, 1) << start;
    }
}

TEST_F(RasterUnderVectorsTest, ARasterWithoutAColourTableChangesNothing) {
    MakeRaster(24);
    Add(Make(kVectorLine, 20, 12, 90, 12));
    const std::vector<unsigned char> bytes = FileBytes();
    WorkingRaster.ColorTable24 = 0;
    EXPECT_EQ(ChangeVectorColorsToRaster(0, 0, 119, 79), 0);
    EXPECT_EQ(FileBytes(), bytes);
}

TEST_F(RasterUnderVectorsTest, WidthsBecomeClassesOfTheDrawnLine) {
    struct Case {
        int thickness, length, dpi;
        double expected;
    };
    for (const Case& k : {Case{4, 100, 300, 3}, Case{7, 100, 300, 6}, Case{10, 100, 300, 9}, Case{20, 100, 300, 12},
                          Case{7, 4, 300, 3}, Case{7, 4, 600, 9}, Case{0, 60, 300, 3}}) {
        MakeRaster(1, 160, 60);
        WorkingRaster.RasterDpi[0] = k.dpi;
        if (k.thickness > 0) Fill(20, 30 - k.thickness / 2, 20 + k.length, 30 - k.thickness / 2 + k.thickness - 1, 0);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Add(Make(kVectorLine, 20, 30, 20 + k.length, 30));
        ASSERT_EQ(AssignVectorWidthsFromRaster(0, 0, 159, 59), 0);
        EXPECT_EQ(At(0).width, k.expected) << k.thickness << " " << k.length << " " << k.dpi;
        EXPECT_EQ(PixelAccess.ActiveColorIndex, -1);
    }
}

TEST_F(WholeDrawingTest, SwappingAMultiContourSolidTwiceGivesItBack) {
    // Seven records: one glyph of two contours (record 4 starts the second).
    for (int i = 0; i < 7; ++i) {
        VectorRecord r = Make(kVectorPolygonSolid, i, 0, i + 1, 1, i == 0 ? 1 : 2);
        r.polyPieces = (i == 0 || i == 4) ? 1 : 0;
        r.groupId = 9, r.groupStart = i == 0 ? 1 : 0;
        Add(r);
    }
    Add(Make(kVectorCircle, 0, 0, 5, 5));
    Add(Make(kVectorLine, 0, 0, 5, 5));
    ASSERT_EQ(SwapVectorTypes(0), 0);
    std::vector<VectorRecord> r = Records();
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(r[size_t(i)].type, kVectorPolygon);
        EXPECT_EQ(r[size_t(i)].part, (i == 0 || i == 4) ? 1 : 2) << i;
        EXPECT_EQ(r[size_t(i)].arrowSize, i == 0 ? 1.0 : 2.0) << i;
        EXPECT_EQ(r[size_t(i)].groupId, 0);
    }
    EXPECT_EQ(r[7].type, kVectorCircleSolid);
    EXPECT_EQ(r[8].type, kVectorLine);
    ASSERT_EQ(SwapVectorTypes(0), 0);
    r = Records();
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(r[size_t(i)].type, kVectorPolygonSolid);
        EXPECT_EQ(r[size_t(i)].part, i == 0 ? 1 : 2) << i;
    }
    EXPECT_EQ(r[7].type, kVectorCircle);
}

// A polygon that was never solid carries its arrow size where a swapped-back solid keeps its part
// markers: the arrow size must not become a part marker.
TEST_F(WholeDrawingTest, SwappingAPlainPolygonKeepsItsPartMarkers) {
    for (const double arrowSize : {24.0, 0.0, 3.5}) {
        SCOPED_TRACE(arrowSize);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        for (int i = 0; i < 4; ++i) {
            VectorRecord r = Make(kVectorPolygon, i, 0, i + 1, 1, i == 0 ? 1 : 2);
            r.polyPieces = i == 0 ? 1 : 0;
            r.arrowSize = arrowSize;
            Add(r);
        }
        ASSERT_EQ(SwapVectorTypes(0), 0);
        const std::vector<VectorRecord> r = Records();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(r[size_t(i)].type, kVectorPolygonSolid) << i;
            EXPECT_EQ(r[size_t(i)].part, i == 0 ? 1 : 2) << i;
        }
    }
}

// A selection of text strings alone puts both passes in selection mode: no record changes, and the
// selection ends.
TEST_F(WholeDrawingTest, WithOnlyTextsSelectedTheTypeAndZPassesChangeNoRecord) {
    Add(Make(kVectorCircle, 0, 0, 5, 5));
    Add(Make(kVectorPolygon, 0, 0, 5, 0));
    const std::vector<unsigned char> before = FileBytes();
    for (int pass = 0; pass < 2; ++pass) {
        TextStrings.TextStringLast = 0;
        TextStrings.TextStringTable[0].Mark = kMarkSelected;
        TextStrings.TextStringTable[0].Length = 3;
        VectorEdit.ZValue = 4.0;
        ASSERT_EQ(pass == 0 ? SwapVectorTypes(0) : SetVectorZValue(0), 0);
        EXPECT_EQ(FileBytes(), before) << pass;
        EXPECT_EQ(TextStrings.TextStringTable[0].Mark, kMarkPlain) << pass;
    }
}

TEST_F(WholeDrawingTest, ZValuesFollowTheSelectionAndDegeneratePolygonsGo) {
    VectorRecord a = Make(kVectorLine, 0, 0, 1, 1);
    VectorRecord b = a;
    b.mark = kMarkSelected;
    Add(a), Add(b);
    VectorEdit.ZValue = -2.5;
    ASSERT_EQ(SetVectorZValue(0), 0);
    EXPECT_EQ(At(0).z1, 0.0);
    EXPECT_EQ(At(1).z1, -2.5); EXPECT_EQ(At(1).z2, -2.5); EXPECT_EQ(At(1).mark, kMarkPlain);
    ASSERT_EQ(SetVectorZValue(0), 0); // no selection now: every record
    EXPECT_EQ(At(0).z2, -2.5);

    ASSERT_EQ(ResetVectorWorkFile(), 0);
    Add(Make(kVectorPolygon, 0, 0, 5, 0));       // there and back: two edges
    Add(Make(kVectorPolygon, 5, 0, 0, 0, 2));
    Add(Make(kVectorPolygon, 0, 0, 5, 0));       // a triangle stays
    Add(Make(kVectorPolygon, 5, 0, 0, 5, 2));
    Add(Make(kVectorPolygon, 0, 5, 0, 0, 2));
    Add(Make(kVectorPolygon, 0, 0, 5, 0));       // four records, two of no length; last in the file
    Add(Make(kVectorPolygon, 5, 0, 5, 0, 2));
    Add(Make(kVectorPolygon, 5, 0, 5 + 1e-8, 1e-8, 2));
    Add(Make(kVectorPolygon, 5, 0, 0, 0, 2));
    ASSERT_EQ(DeleteDegeneratePolygons(), 0);
    const std::vector<VectorRecord> r = Records();
    const int expected[] = {-24, -24, 24, 24, 24, -24, -24, -24, -24};
    for (size_t i = 0; i < r.size(); ++i)
        EXPECT_EQ(r[i].type, expected[i]) << i;
}

// Runs of short segments along y = 50, each {x1, x2}; what the drawing holds afterwards.
TEST_F(WholeDrawingTest, DashRunsBecomeOneRecordAndShortRunsStay) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> pieces;
        int discernDots;
        std::vector<int> types; // of every record afterwards, deleted ones negative
        int batches;
    };
    const std::vector<Case> cases = {
        {"three dashes", {{0, 10}, {15, 25}, {30, 40}}, 0, {1, 1, 1}, 1},
        {"four dashes", {{0, 10}, {15, 25}, {30, 40}, {45, 55}}, 0, {-1, -1, -1, 10}, 1},
        {"long short by turns", {{0, 12}, {16, 18}, {22, 34}, {38, 40}}, 0, {-1, -1, -1, 11}, 1},
        {"two dots", {{0, 0.1}, {3, 3.1}}, 1, {-1, 13}, 1},
        {"touching and too long together", {{0, 15}, {15, 30}}, 0, {1, 1}, 1},
    };
    for (const Case& k : cases) {
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        for (const auto& [a, b] : k.pieces)
            Add(Make(kVectorLine, a, 50, b, 50));
        Add(Make(kVectorLine, 0, 200, 400, 200)); // too long to be a candidate
        VectorEdit.DiscernDotLines = k.discernDots;
        EXPECT_EQ(IdentifyDashLines({}), k.batches) << k.name;
        const std::vector<VectorRecord> r = Records();
        ASSERT_EQ(r.size(), k.types.size() + 1) << k.name;
        for (size_t i = 0; i < k.types.size(); ++i)
            EXPECT_EQ(r[i].type, k.types[i]) << k.name << " " << i;
        EXPECT_EQ(r.back().type, kVectorLine);
        const VectorRecord& last = r[k.types.size() - 1];
        if (last.type >= kVectorDashLine) {
            EXPECT_EQ(last.x1, k.pieces.front().first) << k.name;
            EXPECT_EQ(last.x2, k.pieces.back().second) << k.name;
            EXPECT_EQ(last.y1, 50.0); EXPECT_EQ(last.y2, 50.0);
        }
    }
    VectorEdit.DiscernDotLines = 0;
    Shell.VectorOpen = 0;
    EXPECT_EQ(IdentifyDashLines({}), 0);
}

// One run of four dashes along each direction, each dash drawn either way and leaning by a rise
// too small to see: every one becomes a single DASH from end to end.
TEST_F(WholeDrawingTest, DashRunsAreFoundInEveryOrientation) {
    struct Case {
        const char* name;
        double ux, uy;   // along the run
        bool reversed;   // each dash drawn from its far end back
        double lean;     // across the run, per unit along it
    };
    const Case cases[] = {
        {"left to right", 1, 0, false, 0},          {"right to left", 1, 0, true, 0},
        {"left to right rising", 1, 0, false, 1e-5}, {"right to left rising", 1, 0, true, -1e-5},
        {"left to right falling", 1, 0, false, -1e-5}, {"right to left falling", 1, 0, true, 1e-5},
        {"downwards", 0, 1, false, 1e-5},            {"upwards", 0, 1, true, 1e-5},
        {"upwards leaning back", 0, 1, true, -1e-5}, {"diagonal back", 0.6, 0.8, true, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        const auto at = [&](double t) {
            return std::pair<double, double>{100 + t * k.ux - t * k.lean * k.uy, 100 + t * k.uy + t * k.lean * k.ux};
        };
        for (const double a : {0.0, 15.0, 30.0, 45.0}) {
            auto [x1, y1] = at(a);
            auto [x2, y2] = at(a + 10);
            if (k.reversed) std::swap(x1, x2), std::swap(y1, y2);
            Add(Make(kVectorLine, x1, y1, x2, y2));
        }
        EXPECT_EQ(IdentifyDashLines({}), 1);
        std::vector<VectorRecord> live;
        for (const VectorRecord& r : Records())
            if (r.type > 0) live.push_back(r);
        ASSERT_EQ(live.size(), 1u);
        EXPECT_EQ(live[0].type, kVectorDashLine);
        EXPECT_NEAR(std::hypot(live[0].x2 - live[0].x1, live[0].y2 - live[0].y1), 55.0, 1e-3);
    }
}

// A short segment meeting a longer line's end at 45 degrees leaves the run; at 90 degrees it
// stays a candidate.
TEST_F(WholeDrawingTest, DashCandidatesMeetingOtherLines) {
    for (const bool square : {false, true}) {
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        for (const double a : {0.0, 15.0, 30.0, 45.0})
            Add(Make(kVectorLine, a, 50, a + 10, 50));
        if (square)
            Add(Make(kVectorLine, 55, 50, 55, 150));
        else
            Add(Make(kVectorLine, 55, 50, 155, 150));
        EXPECT_EQ(IdentifyDashLines({}), 1);
        const std::vector<VectorRecord> r = Records();
        EXPECT_EQ(r[3].type, square ? kVectorDashLine : kVectorLine) << square;
        EXPECT_EQ(r[0].type, square ? -kVectorLine : kVectorLine) << square;
    }
}

TEST_F(WholeDrawingTest, ArrowheadStrokesMakeArrowLines) {
    // An open head at the first end: two strokes of 10 meeting at (0, 0).
    Add(Make(kVectorLine, 0, 0, 100, 0));
    Add(Make(kVectorLine, 0, 0, 8, 6));
    Add(Make(kVectorLine, 0, 0, 8, -6));
    EXPECT_EQ(IdentifyArrowLines({}), 1);
    std::vector<VectorRecord> r = Records();
    EXPECT_EQ(r[0].type, kVectorArrowLine1);
    EXPECT_EQ(r[0].arrowSize, 10.0);
    EXPECT_EQ(r[0].x1, 0.0); EXPECT_EQ(r[0].x2, 100.0);
    EXPECT_EQ(r[0].groupStart, 1);
    EXPECT_EQ(r[1].type, -kVectorLine);
    EXPECT_EQ(r[2].type, -kVectorLine);
    EXPECT_EQ(VectorDrawingState.VectorArrowSize, 10.0);

    // Closed by a third stroke, the line ending in its middle: the line reaches the tip.
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    Add(Make(kVectorLine, 8, 0, 100, 0));
    Add(Make(kVectorLine, 0, 0, 8, 6));
    Add(Make(kVectorLine, 0, 0, 8, -6));
    Add(Make(kVectorLine, 8, 6, 8, -6));
    EXPECT_EQ(IdentifyArrowLines({}), 1);
    r = Records();
    EXPECT_EQ(r[0].type, kVectorArrowLine1);
    EXPECT_EQ(r[0].x1, 0.0); EXPECT_EQ(r[0].y1, 0.0);
    EXPECT_EQ(r[0].arrowSize, 12.0);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(r[i].type, -kVectorLine) << i;

    // Strokes at 120 degrees are no head and come back.
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    Add(Make(kVectorLine, 0, 0, 100, 0));
    Add(Make(kVectorLine, 0, 0, 5, 8.660254));
    Add(Make(kVectorLine, 0, 0, 5, -8.660254));
    EXPECT_EQ(IdentifyArrowLines({}), 1);
    for (const VectorRecord& k : Records())
        EXPECT_EQ(k.type, kVectorLine);
}

// An arrow that gains a head at its other end becomes the double-headed type, whichever way
// its record runs; one that gains none keeps its head.
TEST_F(WholeDrawingTest, AnArrowGainingAHeadAtItsOtherEndHasBoth) {
    struct Case {
        const char* name;
        int16_t type;
        double x1, x2;  // the shaft along y = 0
        bool strokes;   // an open head drawn at x = 0
        int16_t expected;
    };
    const Case cases[] = {
        {"head at the second end", kVectorArrowLine2, 0, 100, true, kVectorArrowLine3},
        {"head at the first end, record reversed", kVectorArrowLine1, 100, 0, true, kVectorArrowLine3},
        {"head already at that end", kVectorArrowLine1, 0, 100, true, kVectorArrowLine1},
        {"both heads already", kVectorArrowLine3, 0, 100, true, kVectorArrowLine3},
        {"no new head", kVectorArrowLine2, 0, 100, false, kVectorArrowLine2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        VectorRecord arrow = Make(k.type, k.x1, 0, k.x2, 0);
        arrow.arrowSize = 10;
        Add(arrow);
        if (k.strokes) {
            Add(Make(kVectorLine, 0, 0, 8, 6));
            Add(Make(kVectorLine, 0, 0, 8, -6));
        }
        EXPECT_EQ(IdentifyArrowLines({}), k.strokes ? 1 : 0); // batches run
        const VectorRecord r = At(0);
        EXPECT_EQ(r.type, k.expected);
        EXPECT_NEAR(std::fabs(r.x2 - r.x1), 100.0, 1e-9);
        // Head at the first end: the record starts at the shaft's end at x = 0.
        if (r.type == kVectorArrowLine1) EXPECT_EQ(r.x1, 0.0);
    }
}

TEST_F(WholeDrawingTest, AnArrowTakesTheOneLineThatContinuesItsTail) {
    Add(Make(kVectorArrowLine1, 0, 0, 50, 0));
    Add(Make(kVectorLine, 50, 0, 80, 0));
    Add(Make(kVectorLine, 80, 0, 120, 0));
    (void)IdentifyArrowLines({});
    const std::vector<VectorRecord> r = Records();
    EXPECT_EQ(r[0].type, kVectorArrowLine1);
    EXPECT_EQ(r[0].x2, 80.0);
    EXPECT_EQ(r[1].type, -kVectorLine);
    EXPECT_EQ(r[2].type, kVectorLine);
    Shell.VectorOpen = 0;
    EXPECT_EQ(IdentifyArrowLines({}), 0);
}

// A drawing of several read windows (4096 records each): only the records a pass changes are
// written, a degenerate polygon that straddles two windows goes whole, and every other byte of the
// file stays as it was.
TEST_F(WholeDrawingTest, OnlyTheChangedRecordsAreWrittenAcrossReadWindows) {
    constexpr size_t kCount = 9000;
    std::vector<size_t> degenerate;
    for (size_t i = 0; i < kCount; ++i) {
        const bool flat = i == 10 || (i >= 4094 && i <= 4097) || i == 8998 || i == 8999;
        const bool continues = i == 4095 || i == 4096 || i == 4097 || i == 8999;
        Add(Make(flat ? kVectorPolygon : kVectorLine, double(i), 5, flat ? double(i) : i + 3.0, 5,
                 int16_t(continues ? 2 : 1)));
        if (flat) degenerate.push_back(i);
    }
    std::vector<unsigned char> expected = FileBytes();
    ASSERT_EQ(expected.size(), kCount * 152);
    for (const size_t i : degenerate) {
        VectorRecord r = At(i);
        r.type = int16_t(-r.type);
        const VectorRecordBytes b = EncodeVectorRecord(r);
        std::copy(b.begin(), b.end(), expected.begin() + long(i * 152));
    }
    EXPECT_EQ(DeleteDegeneratePolygons(), 0);
    EXPECT_EQ(FileBytes(), expected);
    // Nothing left to change: the file is not touched at all.
    const uint64_t stamp = VectorWorkFileChangeStamp();
    EXPECT_EQ(DeleteDegeneratePolygons(), 0);
    EXPECT_EQ(VectorWorkFileChangeStamp(), stamp);
}

// Runs of dashes, a dash-dot run and two crossing runs far out (where the chain search walks the
// sorted ends instead of looking in cells) give the records they give near the origin, moved.
TEST_F(WholeDrawingTest, FarOutDashRunsGiveTheRecordsOfRunsNearTheOrigin) {
    const auto drawing = [&](double dx) {
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        for (int k = 0; k < 6; ++k) // gaps of 23, the gap limit
            Add(Make(kVectorLine, dx + k * 30, 40, dx + k * 30 + 7, 40));
        for (int k = 0; k < 4; ++k)
            Add(Make(kVectorLine, dx + k * 16, 100, dx + k * 16 + (k % 2 ? 2 : 12), 100));
        for (int k = 0; k < 5; ++k) {
            Add(Make(kVectorLine, dx + 200 + k * 8, 300, dx + 205 + k * 8, 300));
            Add(Make(kVectorLine, dx + 220, 280 + k * 8, dx + 220, 285 + k * 8));
        }
        for (int k = 0; k < 5; ++k) // one stroke too far apart to join the rest
            Add(Make(kVectorLine, dx + 500 + k * (k == 4 ? 40 : 9), 500, dx + 505 + k * (k == 4 ? 40 : 9), 500));
        EXPECT_EQ(IdentifyDashLines({}), 1);
    };
    drawing(0);
    const std::vector<VectorRecord> near = Records();
    constexpr double kFar = 2199023255552.0; // 2^41: every coordinate here stays exact
    drawing(kFar);
    const std::vector<VectorRecord> far = Records();
    ASSERT_EQ(near.size(), far.size());
    int dashes = 0;
    for (size_t i = 0; i < near.size(); ++i) {
        EXPECT_EQ(far[i].type, near[i].type) << i;
        EXPECT_EQ(far[i].x1 - kFar, near[i].x1) << i;
        EXPECT_EQ(far[i].x2 - kFar, near[i].x2) << i;
        EXPECT_EQ(far[i].y1, near[i].y1) << i;
        EXPECT_EQ(far[i].y2, near[i].y2) << i;
        dashes += near[i].type >= kVectorDashLine ? 1 : 0;
    }
    EXPECT_GE(dashes, 3);
    EXPECT_EQ(near[5].type, kVectorDashLine); // the run whose gaps are the limit
    EXPECT_EQ(near[5].x1, 0.0);
    EXPECT_EQ(near[9].type, kVectorDashDotLine);
}

// Two arrows whose tails touch the two ends of one line: the first arrow in the file takes it.
TEST_F(WholeDrawingTest, ALineTouchingTwoArrowTailsGoesToTheFirstArrow) {
    Add(Make(kVectorArrowLine2, 200, 0, 120, 0)); // head at its second end, tail (200, 0)
    Add(Make(kVectorArrowLine1, 0, 0, 80, 0));    // head at its first end, tail (80, 0)
    Add(Make(kVectorLine, 80, 0, 200, 0));
    (void)IdentifyArrowLines({});
    const std::vector<VectorRecord> r = Records();
    EXPECT_EQ(r[1].type, kVectorArrowLine1);
    EXPECT_EQ(r[1].x2, 200.0); // the type 7 arrows are tried first
    EXPECT_EQ(r[0].x1, 200.0);
    EXPECT_EQ(r[2].type, -kVectorLine);
}

} // namespace
