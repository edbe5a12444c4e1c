// Boxes of arcs, Bezier curves and marked entities.
#include "vector_store_test_support.h"

#include <cfloat>

namespace {

// Checks the boxes computed for arcs, Bezier curves and stored entities against extents worked out
// by hand. The arc and Bezier tests pass their geometry straight in, while the fixture tests
// append records or fill the text table and let GetVectorExtents gather those with the given mark.
// Curves are measured by points sampled along them, so some expected sides need a tolerance, while
// straight entities and text boxes must match exactly.
void ExpectBox(const ExtentsBox& box, double minX, double minY, double maxX, double maxY, double tolerance) {
    EXPECT_NEAR(box.minX, minX, tolerance);
    EXPECT_NEAR(box.minY, minY, tolerance);
    EXPECT_NEAR(box.maxX, maxX, tolerance);
    EXPECT_NEAR(box.maxY, maxY, tolerance);
}

TEST(ArcExtents, QuarterArcCoversOnlyItsQuarterAndTheRestCoversThreeQuarters) {
    ExtentsBox box;
    // The order of the ends chooses the arc: from (100, 110) to (110, 100) is the quarter between
    // them, and the swapped ends give the other three quarters.
    GetArcExtents(&box, {}, 100, 100, 10, 100, 110, 110, 100);
    ExpectBox(box, 100, 100, 110, 110, 1e-9);
    GetArcExtents(&box, {}, 100, 100, 10, 110, 100, 100, 110);
    ExpectBox(box, 90, 90, 110, 110, 0.1);
    // A half arc bulges to y = 110 though neither end does.
    GetArcExtents(&box, {}, 100, 100, 10, 90, 100, 110, 100);
    EXPECT_NEAR(box.maxY, 110, 0.1);
    EXPECT_NEAR(box.minY, 100, 1e-9);
}

TEST(ArcExtents, ZeroEndsAreTheWholeCircleAndZeroRadiusIsTheCentre) {
    ExtentsBox box;
    GetArcExtents(&box, {}, 50, 60, 10, 0, 0, 0, 0);
    ExpectBox(box, 40, 50, 60, 70, 0.25); // 31 samples miss angle 0 by r (1 - cos 11.25)
    // With radius 0 the end points are ignored and the box shrinks to the centre.
    GetArcExtents(&box, {}, 50, 60, 0, 1, 2, 3, 4);
    ExpectBox(box, 50, 60, 50, 60, 0);
}

// The test changes VectorViewOptions, so it needs the clean state that the plain arc tests do
// without.
class BezierExtents : public morvanta::test::CleanStateTest {};

TEST_F(BezierExtents, TheCurveTopNotTheControlHullUnlessControlsAreShown) {
    const PointD controls[4] = {{0, 0}, {10, 30}, {20, 30}, {30, 0}};
    ExtentsBox box;
    GetBezierExtents(&box, {}, controls, 32);
    // At t = 0.5 the height is (3 * 30 + 3 * 30) / 8 = 22.5, below the controls at 30.
    EXPECT_NEAR(box.maxY, 22.5, 1e-9);
    EXPECT_NEAR(box.maxX, 30, 1e-9);
    VectorViewOptions.ShowBezierControls = 1;
    GetBezierExtents(&box, {}, controls, 32);
    EXPECT_NEAR(box.maxY, 30, 1e-9);
}

// A new box starts with its minimum at DBL_MAX, so the first point added replaces it. All zeros
// also counts as empty, but a vertical line from 0 to 5 does not.
TEST(EmptyExtents, EmptyAndZeroBoxesAreEmpty) {
    const ExtentsBox empty;
    EXPECT_EQ(empty.minX, DBL_MAX);
    EXPECT_EQ(IsEmptyExtents(empty.minX, empty.minY, empty.maxX, empty.maxY), 1);
    EXPECT_EQ(IsEmptyExtents(0, 0, 0, 0), 1);
    EXPECT_EQ(IsEmptyExtents(0, 0, 0, 5), 0);
}

using VectorExtentsTest = VectorStoreFixture;

// The arc and the curve have mark -1. The line at 500 to 600 has mark 1 and would stretch the box
// if the mark were not checked.
TEST_F(VectorExtentsTest, MarkedEntitiesWithTrueCurves) {
    VectorDrawingState.NewVectorMark = -1;
    Append(kVectorArc, 100, 100, 10, 0, 1);
    Append(kVectorArc, 90, 100, 110, 100, 2);
    Append(kVectorBezier, 0, 0, 10, 30, 1);
    Append(kVectorBezier, 20, 30, 30, 0, 2);
    VectorDrawingState.NewVectorMark = 1;
    Append(kVectorLine, 500, 500, 600, 600);
    ExtentsBox box;
    GetVectorExtents(&box, {}, 0, -1, -1, 1, 0);
    EXPECT_NEAR(box.minX, 0, 1e-9);
    EXPECT_NEAR(box.maxX, 110, 1e-9);
    EXPECT_NEAR(box.maxY, 110, 0.1);
    // No entity has mark 5, so the box stays empty.
    GetVectorExtents(&box, {}, 0, 0, 5, 1, 0);
    EXPECT_EQ(IsEmptyExtents(box.minX, box.minY, box.maxX, box.maxY), 1);
}

TEST_F(VectorExtentsTest, FirstOnlyTakesTheWholePolygonAndNothingAfter) {
    Append(kVectorPolygon, 0, 0, 10, 0, 1);
    Append(kVectorPolygon, 10, 0, 10, 20, 2);
    Append(kVectorPolygon, 10, 20, 0, 20, 2);
    Append(kVectorPolygon, 0, 20, 0, 0, 2);
    Append(kVectorLine, 100, 100, 200, 200);
    ExtentsBox box;
    // The last argument 1 stops after the first matching entity, but only once all four of its
    // edges are in the box.
    GetVectorExtents(&box, {}, 0, -1, 1, 1, 1);
    ExpectBox(box, 0, 0, 10, 20, 0);
    GetVectorExtents(&box, {}, 0, -1, 1, 1, 0);
    ExpectBox(box, 0, 0, 200, 200, 0);
}

TEST_F(VectorExtentsTest, TextStringsCountWithTheirBoxes) {
    TextStringRecord t;
    t.Mark = 255;
    t.Length = 3;
    t.BoxLeft = 5, t.BoxTop = 6, t.BoxRight = 50, t.BoxBottom = 16;
    TextStrings.TextStringTable[0] = t;
    TextStrings.TextStringLast = 0;
    ExtentsBox box;
    // Start index -1 skips the vectors, and 0 starts at the first text.
    GetVectorExtents(&box, {}, -1, 0, 255, 1, 0);
    ExpectBox(box, 5, 6, 50, 16, 0);
    TextStrings.TextStringLast = -1;
}

} // namespace
