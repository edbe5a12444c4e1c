// The snap highlight: nodes before curves, file order before distance, the tool's categories, the
// smallest region under the cursor, marks kept while the cursor stays and erased exactly.
#include "painter_fixture.h"

#include "view/painter/snap_highlight.h"

#include <gtest/gtest.h>

namespace {

using namespace painter_test;

class SnapHighlightTest : public PainterTest {
  protected:
    void SetUp() override {
        PainterTest::SetUp();
        ApplicationDefaults.GrabSnapDistance = 2;
        SnapHighlightState.VectorEditMode = 1;
        SnapHighlightState.SnapTool = kSnapToolRecolour;
        PainterHooks.ShowTrackingTip = [this](const std::string& text, int, int, int show) {
            tip = show ? text : std::string();
        };
    }
    // A mouse move to image point (x, y) over a 4x view of a 50 x 50 image.
    int Move(Surface& s, double x, double y, int reset = 0) {
        MapImage(s, 0, 0, 50, 50);
        const double d = ApplicationDefaults.GrabSnapDistance;
        return reset ? HighlightSnapEntity({}, s.dc(), 0, 0, 49, 49, 1)
                     : HighlightSnapEntity({}, s.dc(), x - d, y - d, x + d, y + d, 0);
    }
    std::string tip;
};

TEST_F(SnapHighlightTest, AnEndWithinTheToleranceIsANodeBeforeTheLine) {
    Append(kVectorLine, 10, 10, 40, 10);
    Surface s(200, 200);
    EXPECT_EQ(Move(s, 11, 11), kSnapNode);
    EXPECT_EQ(tip, "Entity: NODE");
    EXPECT_EQ(SnapHighlightState.NodeShown, 1);
}

TEST_F(SnapHighlightTest, OfTwoCrossingLinesTheFirstStoredIsMarked) {
    const int64_t first = Append(kVectorLine, 10, 30, 40, 30);
    Append(kVectorLine, 25, 20, 25.5, 40);
    Surface s(200, 200);
    EXPECT_EQ(Move(s, 25.4, 30.5), kSnapCurve);
    EXPECT_EQ(SnapHighlightState.EntityPosition, first * int64_t(kVectorRecordSize));
    EXPECT_EQ(tip.substr(0, 12), "Entity: LINE");
}

TEST_F(SnapHighlightTest, EachToolOffersOnlyItsCategories) {
    Append(kVectorLine, 10, 10, 40, 10);
    Append(kVectorArc, 25, 30, 10, 0);
    Append(kVectorArc, 35, 30, 25, 20, 2);
    struct Case {
        int tool;
        double x, y;
        int expected;
    };
    for (const Case c :
         {Case{kSnapToolJoin, 10, 10, kSnapNode}, Case{kSnapToolJoin, 25, 10, kSnapNothing},
          Case{kSnapToolArcToLine, 25, 10, kSnapNothing}, Case{kSnapToolArcToLine, 32.07, 22.93, kSnapCurve},
          Case{kSnapToolLineConvert, 25, 10, kSnapCurve},
          Case{kSnapToolBezierToLine, 25, 10, kSnapNothing}}) {
        SnapHighlightState.SnapTool = c.tool;
        Surface s(200, 200);
        EXPECT_EQ(Move(s, c.x, c.y), c.expected) << c.tool << " at " << c.x << ", " << c.y;
        (void)Move(s, 0, 0, 1);
    }
}

TEST_F(SnapHighlightTest, InsideTwoNestedSolidsTheSmallerIsMarked) {
    auto square = [](double a, double b) {
        const int64_t first = Append(kVectorPolygonSolid, a, a, b, a);
        Append(kVectorPolygonSolid, b, a, b, b, 2);
        Append(kVectorPolygonSolid, b, b, a, b, 2);
        Append(kVectorPolygonSolid, a, b, a, a, 2);
        return first;
    };
    square(5, 45);
    const int64_t inner = square(20, 30);
    SnapHighlightState.SnapTool = kSnapToolNone;
    Surface s(200, 200);
    EXPECT_EQ(Move(s, 25, 25), kSnapRegion);
    EXPECT_EQ(SnapHighlightState.RegionPosition, inner * int64_t(kVectorRecordSize));
}

TEST_F(SnapHighlightTest, MarksStayWhileTheCursorStaysAndAreErasedExactly) {
    Append(kVectorLine, 10, 10, 40, 10);
    Append(kVectorCircle, 10, 20, 30, 40);
    Surface s(200, 200);
    const std::vector<uint8_t> clean = s.Pixels();
    EXPECT_EQ(Move(s, 10, 10), kSnapNode);
    const std::vector<uint8_t> marked = s.Pixels();
    EXPECT_NE(marked, clean);
    EXPECT_EQ(Move(s, 10.5, 10.5), kSnapNode); // kept: the screen is left alone
    EXPECT_EQ(s.Pixels(), marked);
    EXPECT_EQ(Move(s, 25, 10), kSnapCurve);  // the node is erased, the line marked
    EXPECT_EQ(Move(s, 20, 20.2), kSnapNode); // the circle's top point, a circle mark
    EXPECT_EQ(SnapHighlightState.NodeIsCircle, 1);
    EXPECT_EQ(Move(s, 0, 0, 1), kSnapErased);
    EXPECT_EQ(s.Pixels(), clean);
    EXPECT_EQ(tip, "");
    EXPECT_EQ(Move(s, 0, 0, 1), kSnapInactive); // nothing left to erase
}

TEST_F(SnapHighlightTest, NothingIsMarkedWhileTheViewShowsTheRasterOnly) {
    Append(kVectorLine, 10, 10, 40, 10);
    PainterHooks.ViewShowsRasterOnly = [] { return 1; };
    Surface s(200, 200);
    EXPECT_EQ(Move(s, 10, 10), kSnapInactive);
    PainterHooks.ViewShowsRasterOnly = {};
    DrawColourFilter.DrawColorIndex = 999;
    DrawColourFilter.DrawColorCustom = platform::gdi::Rgb(1, 2, 3);
    SnapHighlightState.SnapTool = kSnapToolJoin;
    EXPECT_EQ(Move(s, 10, 10), kSnapNothing); // a pick colour the line does not have
}

TEST_F(SnapHighlightTest, AStringIsMarkedByTheBoxItsPickerTurnsNotByTheBoxAroundIt) {
    // A string turned 45 degrees: its picker (the text drawing's, here a stand-in) accepts only the
    // diamond it covers, though the box around it spans 10 .. 30 both ways.
    TextStringRecord& t = TextStrings.TextStringTable[0];
    t.Length = 5, t.Mark = 1, t.Angle = 450;
    t.BoxLeft = 10, t.BoxTop = 10, t.BoxRight = 30, t.BoxBottom = 30, t.OriginY = 30;
    TextStrings.TextStringLast = 0;
    AreaMark.OcrDisplayMode = 1;
    SnapHighlightState.SnapTool = kSnapToolSelect;
    SetTextBoxPicker([](double, int, double x, double y, double corners[10]) {
        if (std::abs(x - 20) + std::abs(y - 20) > 10) return 0;
        const double diamond[10] = {20, 10, 30, 20, 20, 30, 10, 20, 20, 10};
        std::copy(diamond, diamond + 10, corners);
        return 1;
    });
    Surface s(200, 200);
    EXPECT_EQ(Move(s, 28, 28), kSnapNothing); // inside the box around it, outside the text
    EXPECT_EQ(SnapHighlightState.TextBoxShown, 0);
    EXPECT_EQ(Move(s, 21, 21), kSnapTextBox);
    const auto& c = SnapHighlightState.TextCorners;
    EXPECT_EQ(c[0].x, c[2].x); // the marked box is the diamond's
    EXPECT_EQ(c[1].y, c[3].y);
    EXPECT_LT(c[0].y, c[2].y);
    EXPECT_EQ(Move(s, 22, 22), kSnapTextBox); // kept while the cursor stays inside
    EXPECT_EQ(Move(s, 28, 28), kSnapNothing);
    SetTextBoxPicker({});
}

} // namespace
