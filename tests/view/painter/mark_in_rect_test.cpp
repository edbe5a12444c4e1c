// Marking vectors in a rectangle or polygon: exactly the entities wholly inside are taken, for
// each entity type; chains and poly-Beziers as a whole; groups as a whole; the colour filter; the
// polygon's notch; deletion and the repaint of the area.
#include "painter_fixture.h"

#include "core/undo/state.h"
#include "view/painter/mark_in_rect.h"

#include <gtest/gtest.h>

namespace {

using namespace painter_test;
using platform::gdi::Rgb;

// Entities are appended to the work file, an area is marked over them, and the records are read
// back to see whether their mark or type changed. The fixture turns the select tool on and the
// repaint off, and tests that need deletion or repainting change that themselves. Mark is the
// single way into the code under test. Since it toggles, a test that runs several placements
// empties the work file between them.
class MarkInRectTest : public PainterTest {
  protected:
    void SetUp() override {
        PainterTest::SetUp();
        VectorAreaTools.Select = 1;
        AreaMark.RepaintAfterMark = 0;
    }
    // Marks over the rectangle on a surface carrying an image mapping.
    void Mark(double x1, double y1, double x2, double y2) {
        Surface s(200, 200);
        // A 200 by 200 image on a surface of the same size gives zoom 1, so image and device
        // coordinates are the same numbers.
        MapImage(s, 0, 0, 200, 200);
        MarkVectorsInRect({}, s.dc(), x1, y1, x2, y2);
    }
    // Reads the record again from the store, since marking changes it there and not in a copy held
    // by the test.
    static bool Selected(int64_t index) { return Record(index).mark == kMarkSelected; }
};

TEST_F(MarkInRectTest, ExactlyTheEntitiesInsideAreSelected) {
    // Offsets: 0 lies inside the rectangle 20..80 x 20..80, 40 crosses its right edge, 100 is outside.
    struct TypeCase {
        const char* name;
        std::function<std::vector<int64_t>(double dx)> make;
    };
    auto two = [](int16_t type) {
        // The type is captured by value because this lambda outlives the call to two that made it.
        return [type](double dx) { return std::vector<int64_t>{Append(type, 30 + dx, 30, 60 + dx, 50)}; };
    };
    const std::vector<TypeCase> types = {
        {"line", two(kVectorLine)},
        {"dash line", two(kVectorDashLine)},
        {"dash-dot line", two(kVectorDashDotLine)},
        {"dot line", two(kVectorDotLine)},
        {"arrow line", two(kVectorArrowLine1)},
        {"point",
         [](double dx) { return std::vector<int64_t>{Append(kVectorPoint, 50 + dx, 50, 50 + dx, 50)}; }},
        {"circle", two(kVectorCircle)},
        {"circle solid", two(kVectorCircleSolid)},
        {"arc",
         [](double dx) {
             // Centre (45, 40) and radius 15, with the ends (60, 40) and (45, 25) in the second
             // record.
             return std::vector<int64_t>{Append(kVectorArc, 45 + dx, 40, 15, 0),
                                         Append(kVectorArc, 60 + dx, 40, 45 + dx, 25, 2)};
         }},
        {"bezier",
         [](double dx) {
             // The two records hold start, first control point, second control point and end. At
             // offset 0 all four lie inside the rectangle.
             return std::vector<int64_t>{Append(kVectorBezier, 30 + dx, 50, 40 + dx, 30, 1),
                                         Append(kVectorBezier, 50 + dx, 70, 60 + dx, 50, 2)};
         }},
        {"polyline",
         [](double dx) {
             return std::vector<int64_t>{Append(kVectorPolyline, 30 + dx, 30, 45 + dx, 50),
                                         Append(kVectorPolyline, 45 + dx, 50, 60 + dx, 30, 2)};
         }},
        {"polygon solid",
         [](double dx) {
             // The third piece returns to (30, 30), which closes the outline.
             return std::vector<int64_t>{Append(kVectorPolygonSolid, 30 + dx, 30, 60 + dx, 30),
                                         Append(kVectorPolygonSolid, 60 + dx, 30, 45 + dx, 50, 2),
                                         Append(kVectorPolygonSolid, 45 + dx, 50, 30 + dx, 30, 2)};
         }},
        {"polybezier",
         [](double dx) {
             // The flag is on only while the first record is appended and is cleared before the
             // rest. The entity is two curves, a with b and c with d, that meet at (45, 50).
             // Although c starts a curve of its own, all four records have to share one result.
             VectorDrawingState.VectorPolyPieces = 1;
             const int64_t a = Append(kVectorPolyBezier, 30 + dx, 50, 35 + dx, 30, 1);
             VectorDrawingState.VectorPolyPieces = 0;
             const int64_t b = Append(kVectorPolyBezier, 40 + dx, 30, 45 + dx, 50, 2);
             const int64_t c = Append(kVectorPolyBezier, 45 + dx, 50, 50 + dx, 70, 1);
             const int64_t d = Append(kVectorPolyBezier, 55 + dx, 70, 60 + dx, 50, 2);
             return std::vector<int64_t>{a, b, c, d};
         }},
    };
    struct Placement {
        const char* name;
        double dx;
        bool inside;
    };
    for (const TypeCase& t : types)
        for (const Placement p : {Placement{"inside", 0, true}, Placement{"crossing", 40, false},
                                  Placement{"outside", 100, false}}) {
            // Emptying the file keeps records of the previous placement out of this one.
            ASSERT_EQ(ResetVectorWorkFile(), 0);
            const std::vector<int64_t> records = t.make(p.dx);
            Mark(20, 20, 80, 80);
            for (int64_t i : records)
                EXPECT_EQ(Selected(i), p.inside) << t.name << " " << p.name << " record " << i;
        }
}

TEST_F(MarkInRectTest, FarEdgesAreOnePixelWiderAndCornersMayComeInAnyOrder) {
    // The right and bottom edges at 80 take coordinates up to 81, so this line just fits. The near
    // edges get no such margin: 19.99 is already outside 20.
    const int64_t onEdge = Append(kVectorLine, 20, 20, 81, 81);
    const int64_t justOut = Append(kVectorLine, 19.99, 30, 40, 30);
    // The corners are given far one first; they have to be put in order before the extra pixel is
    // added, or it would go to the wrong edges.
    Mark(80, 80, 20, 20);
    EXPECT_TRUE(Selected(onEdge));
    EXPECT_FALSE(Selected(justOut));
}

TEST_F(MarkInRectTest, ASecondSelectionTogglesBack) {
    const int64_t line = Append(kVectorLine, 30, 30, 40, 40);
    Mark(20, 20, 80, 80);
    EXPECT_TRUE(Selected(line));
    Mark(20, 20, 80, 80);
    // Marking an entity that is already selected sets it back to plain, so the same area applied
    // twice cancels out.
    EXPECT_EQ(Record(line).mark, kMarkPlain);
}

TEST_F(MarkInRectTest, APolylineWithOnePieceOutsideKeepsEveryMark) {
    const int64_t a = Append(kVectorPolyline, 30, 30, 40, 40);
    const int64_t b = Append(kVectorPolyline, 40, 40, 50, 30, 2);
    // Only this piece leaves the rectangle, ending at x = 95. The first two would pass by
    // themselves, so the decision has to wait until the whole chain has been read.
    const int64_t c = Append(kVectorPolyline, 50, 30, 95, 30, 2);
    Mark(20, 20, 80, 80);
    for (int64_t i : {a, b, c})
        EXPECT_EQ(Record(i).mark, kMarkPlain) << i;
}

TEST_F(MarkInRectTest, AGroupIsSelectedOnlyWhenWhollyInside) {
    for (const double lastX : {70.0, 95.0}) {
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        std::vector<int64_t> lines;
        for (int k = 0; k < 5; ++k) {
            // The first four lines start at 30, 38, 46 and 54. The last spans 70 to 75, which is
            // inside, or 95 to 100, which is outside and must keep the other four from being
            // selected.
            const double x = k == 4 ? lastX : 30 + 8 * k;
            lines.push_back(Append(kVectorHatchLine, x, 30, x + 5, 40));
            Change(lines.back(), [](VectorRecord& r) {
                r.groupId = 3;
                r.groupStart = 0;
            });
        }
        VectorStore.VectorGroupCounter = 5;
        Mark(20, 20, 80, 80);
        for (int64_t i : lines)
            EXPECT_EQ(Selected(i), lastX == 70.0) << lastX << " line " << i;
    }
}

TEST_F(MarkInRectTest, WithAPickColourOnlyThatColourIsTaken) {
    const int64_t red = Append(kVectorLine, 30, 30, 40, 40, 1, Rgb(255, 0, 0));
    const int64_t blue = Append(kVectorLine, 30, 50, 40, 60, 1, Rgb(0, 0, 255));
    // With index 999 the custom colour is the one compared, so only the red line is taken.
    DrawColourFilter.DrawColorIndex = 999;
    DrawColourFilter.DrawColorCustom = Rgb(255, 0, 0);
    Mark(20, 20, 80, 80);
    EXPECT_TRUE(Selected(red));
    EXPECT_FALSE(Selected(blue));
    // Index -1 lifts the filter, so the second marking takes both lines: red toggles back to plain
    // and blue becomes selected.
    DrawColourFilter.DrawColorIndex = -1;
    Mark(20, 20, 80, 80);
    EXPECT_FALSE(Selected(red));
    EXPECT_TRUE(Selected(blue));
}

TEST_F(MarkInRectTest, TemplatesFramesAndDeletedRecordsAreNeverChanged) {
    const int64_t templ = Append(kVectorPolygonTemplate, 30, 30, 40, 30);
    const int64_t frame = Append(kVectorFrameLine, 30, 40, 40, 40);
    const int64_t deleted = Append(kVectorLine, 30, 50, 40, 50);
    // A deleted record keeps its place in the file and is recognised by its negative type.
    Change(deleted, [](VectorRecord& r) { r.type = -r.type; });
    // Whole records are kept, so a change to any compared field would show, not just one to the
    // mark.
    const VectorRecord before[3] = {Record(templ), Record(frame), Record(deleted)};
    Mark(20, 20, 80, 80);
    EXPECT_EQ(Record(templ), before[0]);
    EXPECT_EQ(Record(frame), before[1]);
    EXPECT_EQ(Record(deleted), before[2]);
}

TEST_F(MarkInRectTest, PolygonModeLeavesOutTheNotch) {
    // A U shape: the notch between its arms lies inside the bounding box but outside the polygon.
    AreaMark.DrawnPolygon = {{10, 10}, {90, 10}, {90, 90}, {60, 90}, {60, 30},
                             {40, 30}, {40, 90}, {10, 90}, {10, 10}};
    // Nine points give eight edges, because the last point repeats the first to close the outline.
    AreaMark.DrawnPolygonEdges = 8;
    AreaMark.SelectByPolygon = 1;
    const int64_t inArm = Append(kVectorLine, 15, 20, 30, 80);
    const int64_t inNotch = Append(kVectorLine, 45, 50, 55, 80);
    // The rectangle is the polygon's bounding box and holds both lines; only the polygon test can
    // leave out the one between x = 40 and 60 below y = 30.
    Mark(10, 10, 90, 90);
    EXPECT_TRUE(Selected(inArm));
    EXPECT_FALSE(Selected(inNotch));
}

TEST_F(MarkInRectTest, WithoutAnAreaToolTheEntitiesInsideAreDeleted) {
    // Clears the select tool that SetUp turned on; with no area tool active, marking deletes by
    // negating the type.
    VectorAreaTools = {};
    const int64_t inside = Append(kVectorLine, 30, 30, 40, 40);
    const int64_t outside = Append(kVectorLine, 130, 30, 140, 40);
    Mark(20, 20, 80, 80);
    EXPECT_EQ(Record(inside).type, -kVectorLine);
    EXPECT_EQ(Record(outside).type, kVectorLine);
}

TEST_F(MarkInRectTest, TheAreaIsRepaintedClippedToTheView) {
    Append(kVectorLine, 30, 30, 40, 40);
    PixelAccess.ViewRect = {0, 0, 60, 60};
    // The image is larger than the area on both sides, so the view at 60 is the limit that takes
    // effect.
    WorkingRaster.BitMapInfo.bmiHeader.biWidth = 200;
    WorkingRaster.BitMapInfo.bmiHeader.biHeight = 200;
    AreaMark.RepaintAfterMark = 1;
    double box[4] = {};
    int calls = 0;
    PainterHooks.RepaintViewRect = [&](platform::gdi::DcHandle, double x1, double y1, double x2, double y2,
                                       int, int fill) {
        box[0] = x1, box[1] = y1, box[2] = x2, box[3] = y2;
        ++calls;
        EXPECT_EQ(fill, 1);
    };
    Mark(20, 20, 80, 80);
    // The fill check sits inside the hook and would pass unseen if the hook never ran, so the
    // calls are counted too.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(box[0], 20);
    EXPECT_EQ(box[1], 20);
    // The far edge 80 is cut to the view's 60 and gets the extra pixel, giving 61; the near edge
    // 20 lies within the view and stays.
    EXPECT_EQ(box[2], 61);
    EXPECT_EQ(box[3], 61);
}

} // namespace
