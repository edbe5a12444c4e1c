// The shapes clicked point by point in vector edit mode (Polyline, Polygon, Bezier, PolyBezier) and
// the Bezier tools in raster edit mode, driven by real mouse messages on the main window: the sides
// shown while clicking are records that the drawing keeps none of afterwards, the finished shape
// is one undo step, Esc and Quit leave the work file byte for byte as it was, and a polygon drawn
// with Select by Polygon selects what lies inside it.
#include "shell_fixture.h"

#include "core/geometry/geometry_types.h"
#include "core/raster/view_rect.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/window.h"
#include "shell/app/command_ids.h"
#include "shell/app/pen_tools.h"
#include "shell/commands/pen_commands.h"
#include "tests/shell/app/mouse_messages.h"
#include "tests/shell/shell_test_window.h"
#include "view/display/view_mapping.h"
#include "vector_edit/state.h"
#include "view/painter/state.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using namespace platform::ui;
using platform::gdi::Point;
constexpr double kPi = 3.14159265358979;

class VectorShapeTools : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        ResetPenToolsState();
        window_ = StartMainWindow();
        morvanta::test::UseShellWorkFolder(work.Path());
    }
    void TearDown() override {
        CloseVectorWorkFile(true);
        Shell.VectorOpen = 0;
        ShellTest::TearDown();
    }
    void Command(int id) { morvanta::test::SendCommandMessage(window_, id); }
    void Pump() { morvanta::test::PumpPostedMessages(); }
    void Click(Point p) {
        morvanta::test::SendClick(window_, p);
        SendMessage(window_, WM_MOUSEMOVE, 0, MakeLParam(p.x + 3, p.y + 2));
    }
    void ClickPixel(int x, int y) { Click(ClientOf(x, y)); }
    // The drawing menu of the shape answered with the item.
    void Menu(unsigned item) {
        platform::headless::ScriptedUser user;
        user.ChooseInNextPopupMenu(item);
        const Point at = ClientOf(5, 5);
        SendMessage(window_, WM_RBUTTONUP, 0, MakeLParam(at.x, at.y));
        Pump();
    }
    // A white raster with an empty drawing over it, vector edit mode with the Draw pen and the tool.
    void OpenVector(int tool, int width = 160, int height = 120) {
        ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(width, height, 8, (work / "scan.bmp")), 0);
        std::memset(WorkingRaster.RasterBits, 0xFF, size_t(WorkingRaster.RasterStride) * size_t(height));
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Shell.VectorOpen = 1;
        Command(VectorEditModeCommand);
        Command(VectorPenDrawCommand);
        if (tool != 0) Command(tool);
        ViewModes.ShowRaster = ViewModes.ShowVectors = 1;
        ZoomToExtents();
        Command(RefreshViewCommand);
        ASSERT_EQ(ToolModes.VectorEditMode, 1);
    }
    static Point ClientOf(int x, int y) {
        const ViewPoint v = ImageToClient(x + 0.5, y + 0.5);
        const int32_t offset = ToolCursor.ToolPixelOffset;
        return {int32_t(std::lround(v.x)) + offset, int32_t(std::lround(v.y)) + offset};
    }
    // Where the tools take the click over a pixel to be, in the real form.
    static PointD RealOf(int x, int y) {
        const Point c = ClientOf(x, y);
        const int32_t offset = ToolCursor.ToolPixelOffset;
        const ViewPoint v = ClientToImage(c.x - offset, c.y - offset);
        return {v.x, v.y};
    }
    static std::vector<VectorRecord> Records() {
        std::vector<VectorRecord> out;
        for (int64_t i = 0; ReadVectorRecord(i) == 0; ++i)
            out.push_back(VectorStore.VectorRecordBuffer);
        RewindVectorWorkFile();
        return out;
    }
    static std::vector<unsigned char> FileBytes() {
        FlushVectorWorkFile();
        return morvanta::test::ReadFileBytes(VectorWorkFilePath());
    }
    static void AddLine(double x1, double y1, double x2, double y2) {
        VectorRecord r;
        r.mark = kMarkPlain, r.type = kVectorLine, r.part = 1;
        r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2;
        r.width = 1.0;
        ASSERT_EQ(WriteVectorRecord(VectorStore.VectorRecordCount, r), 0);
        ++VectorStore.VectorRecordCount;
        FlushVectorWorkFile();
    }
    static int LiveRecords() {
        int n = 0;
        for (const VectorRecord& r : Records())
            n += r.type > 0 ? 1 : 0;
        return n;
    }
    static PointD Evaluate(const PointD p[4], double t) {
        const double u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        return {a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x, a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
    }
    // The Bezier curves of the drawing, from their record pairs.
    static std::vector<std::array<PointD, 4>> Curves(int16_t type) {
        std::vector<std::array<PointD, 4>> curves;
        const std::vector<VectorRecord> r = Records();
        for (size_t i = 0; i + 1 < r.size(); ++i) {
            if (r[i].type != type || r[i].part != 1 || r[i + 1].type != type || r[i + 1].part != 2) continue;
            curves.push_back({PointD{r[i].x1, r[i].y1}, PointD{r[i].x2, r[i].y2}, PointD{r[i + 1].x1, r[i + 1].y1},
                              PointD{r[i + 1].x2, r[i + 1].y2}});
        }
        return curves;
    }
    static double DistanceToCurves(const std::vector<std::array<PointD, 4>>& curves, PointD q) {
        double best = 1e300;
        for (const auto& c : curves)
            for (int i = 0; i <= 400; ++i) {
                const PointD p = Evaluate(c.data(), i / 400.0);
                best = std::min(best, std::hypot(p.x - q.x, p.y - q.y));
            }
        return best;
    }
    WindowHandle window_;
};

// Polyline and Polygon: the type, the parts and the closing side of the finished entity, the
// sides' records gone; UnDo takes the whole entity back in one step.
TEST_F(VectorShapeTools, APolylineOrPolygonBecomesOneEntityOfItsTypeAndOneUndoStep) {
    struct Case {
        int tool;
        unsigned item;
        int solid, plain;
        int16_t type;
        size_t records; // 3 sides clicked; a closing side makes 4
    };
    const Case cases[] = {
        {VectorDrawPolylineCommand, kCompleteShapeItem, 1, 1, 4, 3},
        {VectorDrawPolylineCommand, kCloseShapeItem, 1, 1, 4, 4},
        {VectorDrawPolygonCommand, kCloseShapeItem, 0, 1, 24, 4},
        {VectorDrawPolygonCommand, kCloseShapeItem, 1, 1, 26, 4},
        {VectorDrawPolygonCommand, kCloseShapeItem, 1, 0, 25, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tool " << c.tool << " item " << c.item << " type " << c.type);
        ResetPenToolsState();
        OpenVector(c.tool);
        ToolModes.SolidFillOn = c.solid;
        ToolModes.PlainPolygons = c.plain;
        const int clicks[4][2] = {{20, 20}, {100, 20}, {100, 90}, {40, 100}};
        for (const auto& p : clicks)
            ClickPixel(p[0], p[1]);
        ASSERT_TRUE(PenShapeInProgress());
        // While clicking, the sides are template outlines in the drawing.
        std::vector<VectorRecord> sides = Records();
        ASSERT_EQ(sides.size(), 3u);
        for (const VectorRecord& r : sides)
            EXPECT_EQ(r.type, 25);
        Menu(c.item);
        EXPECT_FALSE(PenShapeInProgress());
        const std::vector<VectorRecord> r = Records();
        ASSERT_EQ(r.size(), c.records);
        for (size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(r[i].type, c.type) << i;
            EXPECT_EQ(r[i].part, i == 0 ? 1 : 2) << i;
            const PointD a = RealOf(clicks[i][0], clicks[i][1]);
            const PointD b = i + 1 < 4 ? RealOf(clicks[i + 1][0], clicks[i + 1][1]) : RealOf(20, 20);
            EXPECT_NEAR(r[i].x1, a.x, 1e-9) << i;
            EXPECT_NEAR(r[i].y1, a.y, 1e-9) << i;
            EXPECT_NEAR(r[i].x2, b.x, 1e-9) << i;
            EXPECT_NEAR(r[i].y2, b.y, 1e-9) << i;
        }
        Command(VectorUndoCommand);
        Pump();
        EXPECT_EQ(LiveRecords(), 0) << "one UnDo takes every record of the shape back";
        CloseVectorWorkFile(true);
        Shell.VectorOpen = 0;
    }
}

TEST_F(VectorShapeTools, APolygonClosedOnItsFirstPointGetsNoSecondClosingSide) {
    OpenVector(VectorDrawPolygonCommand);
    ToolModes.PlainPolygons = 1;
    ClickPixel(20, 20);
    ClickPixel(100, 20);
    ClickPixel(60, 90);
    ClickPixel(20, 20);
    Menu(kCloseShapeItem);
    const std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_NEAR(r[2].x2, r[0].x1, 1e-9);
    EXPECT_NEAR(r[2].y2, r[0].y1, 1e-9);
}

// Esc and Quit leave the work file as it was byte for byte; Undo Last Segment cuts the last side
// off the end of the file, and the shape goes on from the side before.
TEST_F(VectorShapeTools, EscQuitAndUndoLastSegmentLeaveNoTraceInTheWorkFile) {
    for (const bool esc : {true, false}) {
        SCOPED_TRACE(esc ? "Esc" : "Quit");
        ResetPenToolsState();
        OpenVector(VectorDrawPolylineCommand);
        AddLine(5, 5, 15, 5);
        const std::vector<unsigned char> before = FileBytes();
        ClickPixel(30, 30);
        ClickPixel(90, 30);
        ClickPixel(90, 80);
        ASSERT_EQ(Records().size(), 3u);
        Menu(kUndoLastSegmentItem);
        ASSERT_EQ(Records().size(), 2u) << "the last side is cut off";
        EXPECT_EQ(PenShapeSegmentCount(), 1);
        ClickPixel(50, 80);
        ASSERT_EQ(Records().size(), 3u);
        EXPECT_NEAR(Records()[2].x1, RealOf(90, 30).x, 1e-9) << "the side goes on from the last vertex kept";
        if (esc)
            Command(EscapeKeyCommand);
        else
            Menu(kQuitShapeItem);
        Pump();
        EXPECT_FALSE(PenShapeInProgress());
        EXPECT_EQ(ToolSelection.ShapeInProgress, 0);
        EXPECT_EQ(FileBytes(), before);
        CloseVectorWorkFile(true);
        Shell.VectorOpen = 0;
    }
}

// Choosing another tool while a shape is being clicked drops the shape: its sides leave the
// drawing and the grab points of polylines show again.
TEST_F(VectorShapeTools, AnotherToolDropsTheShapeBeingClicked) {
    OpenVector(VectorDrawPolygonCommand);
    AddLine(5, 5, 15, 5);
    const std::vector<unsigned char> before = FileBytes();
    ApplicationDefaults.ShowGrabPolylines = 1;
    ClickPixel(30, 30);
    ClickPixel(90, 30);
    ClickPixel(90, 80);
    ASSERT_EQ(Records().size(), 3u);
    EXPECT_EQ(ApplicationDefaults.ShowGrabPolylines, 0);
    Command(VectorDrawLineCommand);
    EXPECT_FALSE(PenShapeInProgress());
    EXPECT_EQ(ToolSelection.ShapeInProgress, 0);
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(ApplicationDefaults.ShowGrabPolylines, 1);
}

// A side whose click lands near an end of the drawing is snapped onto it, and the finished polyline
// keeps the snapped point.
TEST_F(VectorShapeTools, TheSidesSnapToTheDrawingsEndsLikeDrawnLines) {
    OpenVector(VectorDrawPolylineCommand);
    ApplicationDefaults.SnapToEnds = 1;
    const PointD end{100.25, 60.25};
    AddLine(140, 60.25, end.x, end.y);
    ApplicationDefaults.GrabSnapDistance = 3.0;
    ClickPixel(20, 20);
    ClickPixel(99, 59); // within reach of the line's end
    Menu(kCompleteShapeItem);
    const std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].type, 4);
    EXPECT_NEAR(r[1].x2, end.x, 1e-9);
    EXPECT_NEAR(r[1].y2, end.y, 1e-9);
}

// Bezier and PolyBezier: the fitted curves start and end on the first and last clicks and pass
// near every click; a sharp point (key #) is the end of one curve and the start of the next; one
// UnDo takes every curve back.
TEST_F(VectorShapeTools, BezierShapesAreFittedThroughTheClicksAndUndoneInOneStep) {
    struct Case {
        int tool;
        unsigned item;
        int solid;
        int16_t type;
        bool sharp;
    };
    for (const Case c : {Case{VectorDrawBezierCommand, kCompleteShapeItem, 0, 6, false},
                         Case{VectorDrawBezierCommand, kCompleteShapeItem, 0, 6, true},
                         Case{VectorDrawPolyBezierCommand, kCloseShapeItem, 0, 27, true},
                         Case{VectorDrawPolyBezierCommand, kCloseShapeItem, 1, 28, false}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << (c.sharp ? " sharp" : ""));
        ResetPenToolsState();
        OpenVector(c.tool);
        ToolModes.SolidFillOn = c.solid;
        // Points on a half circle round (80, 80) of radius 50, then a corner and a straight run.
        std::vector<std::pair<int, int>> clicks;
        for (int a = 180; a <= 360; a += 30)
            clicks.push_back({int(std::lround(80 + 50 * std::cos(a * kPi / 180))),
                              int(std::lround(80 + 50 * std::sin(a * kPi / 180)))});
        clicks.push_back({130, 110});
        for (size_t i = 0; i < clicks.size(); ++i) {
            ClickPixel(clicks[i].first, clicks[i].second);
            if (c.sharp && i == 6) Command(ToggleSharpPointCommand); // (130, 80) is a corner
        }
        ASSERT_EQ(PenShapeSegmentCount(), int(clicks.size()) - 1);
        Menu(c.item);
        const auto curves = Curves(c.type);
        ASSERT_FALSE(curves.empty());
        for (const VectorRecord& r : Records())
            EXPECT_EQ(r.type, c.type) << "no side of the clicking is left";
        const PointD first = RealOf(clicks.front().first, clicks.front().second);
        EXPECT_NEAR(curves.front()[0].x, first.x, 1e-6);
        EXPECT_NEAR(curves.front()[0].y, first.y, 1e-6);
        const bool closed = c.item == kCloseShapeItem;
        const PointD last = closed ? first : RealOf(clicks.back().first, clicks.back().second);
        EXPECT_NEAR(curves.back()[3].x, last.x, 1e-6);
        EXPECT_NEAR(curves.back()[3].y, last.y, 1e-6);
        for (const auto& [x, y] : clicks)
            EXPECT_LT(DistanceToCurves(curves, RealOf(x, y)), 1.0) << x << "," << y;
        if (c.sharp) {
            const PointD corner = RealOf(130, 80);
            bool found = false;
            for (size_t i = 0; i + 1 < curves.size(); ++i)
                found |= std::hypot(curves[i][3].x - corner.x, curves[i][3].y - corner.y) < 1e-6 &&
                         std::hypot(curves[i + 1][0].x - corner.x, curves[i + 1][0].y - corner.y) < 1e-6;
            EXPECT_TRUE(found) << "the corner ends a curve and starts the next";
        }
        Command(VectorUndoCommand);
        Pump();
        EXPECT_EQ(LiveRecords(), 0);
        CloseVectorWorkFile(true);
        Shell.VectorOpen = 0;
    }
}

// Select by Polygon: the polygon clicked with the Polygon tool selects the lines inside it, and
// the drawing keeps no record of the polygon; 706 keeps the tool ready for the next one.
TEST_F(VectorShapeTools, APolygonDrawnWithSelectByPolygonSelectsWhatLiesInsideIt) {
    OpenVector(0);
    AddLine(30, 30, 50, 40);   // inside
    AddLine(60, 50, 70, 35);   // inside
    AddLine(130, 10, 150, 20); // outside
    AddLine(40, 30, 140, 100); // crosses the outline
    const int64_t before = VectorWorkFileRecordsOnDisk();
    Command(SelectButtonCommand);
    Pump();
    ASSERT_EQ(ToolModes.VectorSelectOn, 1);
    ToolModes.SelectByCursorOn = 0;
    Command(VectorSelectByCursorCommand);
    ToolModes.PolygonSelectOn = 1;
    Command(VectorSelectByPolygonCommand);
    ASSERT_EQ(ToolModes.PolygonTool, 1);
    ASSERT_EQ(ToolModes.SelectMode, 1);
    ClickPixel(20, 20);
    ClickPixel(90, 20);
    ClickPixel(90, 70);
    ClickPixel(20, 70);
    ASSERT_TRUE(PenShapeInProgress());
    Menu(kCloseShapeItem);
    EXPECT_EQ(VectorWorkFileRecordsOnDisk(), before) << "the polygon's sides are gone";
    const std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].mark, kMarkSelected);
    EXPECT_EQ(r[1].mark, kMarkSelected);
    EXPECT_EQ(r[2].mark, kMarkPlain);
    EXPECT_EQ(r[3].mark, kMarkPlain);
    EXPECT_EQ(ToolModes.PolygonSelectOn, 1);
    EXPECT_EQ(ToolModes.PolygonTool, 1) << "the next polygon can be drawn";
}

// The raster Bezier tools: the curve is drawn with the pen near every click, a filled closed
// PolyBezier inks its inside, and UnDo gives back the raster byte for byte.
TEST_F(VectorShapeTools, RasterBezierShapesAreDrawnWithThePenAndUndoneByteForByte) {
    for (const int tool : {RasterDrawBezierCommand, RasterDrawPolyBezierCommand}) {
        SCOPED_TRACE(tool);
        ResetPenToolsState();
        ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(160, 120, 8, (work / "scan.bmp")), 0);
        const int64_t size = int64_t(WorkingRaster.RasterStride) * RasterHeight();
        std::memset(WorkingRaster.RasterBits, 0xFF, size_t(size));
        Command(RasterEditModeCommand);
        Command(RasterPenDrawCommand);
        Command(tool);
        ViewModes.ShowRaster = 1;
        ZoomToExtents();
        Command(RefreshViewCommand);
        ToolModes.SolidFillOn = 1;
        const std::vector<uint8_t> before(WorkingRaster.RasterBits, WorkingRaster.RasterBits + size);
        const std::pair<int, int> clicks[] = {{30, 80}, {55, 40}, {80, 30}, {105, 40}, {130, 80}};
        for (const auto& [x, y] : clicks)
            ClickPixel(x, y);
        std::vector<uint8_t> now(WorkingRaster.RasterBits, WorkingRaster.RasterBits + size);
        EXPECT_EQ(now, before) << "nothing is drawn while clicking";
        Menu(tool == RasterDrawBezierCommand ? kCompleteShapeItem : kCloseShapeItem);
        auto ink = [](int x, int y) { return WorkingRaster.RasterBits[int64_t(y) * WorkingRaster.RasterStride + x] != 0xFF; };
        auto inkNear = [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (ink(x + dx, y + dy)) return true;
            return false;
        };
        for (const auto& [x, y] : clicks)
            EXPECT_TRUE(inkNear(x, y)) << x << "," << y;
        const bool filled = tool == RasterDrawPolyBezierCommand;
        EXPECT_EQ(ink(80, 60), filled) << "inside the closed shape";
        Command(UndoRasterCommand);
        now.assign(WorkingRaster.RasterBits, WorkingRaster.RasterBits + size);
        EXPECT_EQ(now, before);
    }
}

// The raster erase pen starts as its window tool: a drag wipes the rectangle between the rounded
// corners, a click or Esc wipes nothing, and UnDo gives the raster back byte for byte.
TEST_F(VectorShapeTools, TheRasterErasePensWindowWipesTheDraggedRectangle) {
    ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(120, 90, 1, (work / "scan.bmp")), 0);
    const int64_t size = int64_t(WorkingRaster.RasterStride) * RasterHeight();
    std::memset(WorkingRaster.RasterBits, 0x00, size_t(size)); // all ink
    Command(RasterEditModeCommand);
    Command(RasterPenEraseCommand);
    ViewModes.ShowRaster = 1;
    ZoomToExtents();
    Command(RefreshViewCommand);
    ASSERT_TRUE(RasterEraseWindowOn());
    auto bytes = [&] { return std::vector<uint8_t>(WorkingRaster.RasterBits, WorkingRaster.RasterBits + size); };
    auto white = [](int x, int y) {
        return (WorkingRaster.RasterBits[int64_t(y) * WorkingRaster.RasterStride + (x >> 3)] >> (7 - (x & 7))) & 1;
    };
    const std::vector<uint8_t> before = bytes();
    ClickPixel(30, 30);
    EXPECT_EQ(bytes(), before) << "a click is no window";
    // Esc in the middle of the drag takes the rubber band off and wipes nothing.
    SendMessage(window_, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(ClientOf(10, 10).x, ClientOf(10, 10).y));
    SendMessage(window_, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(ClientOf(50, 40).x, ClientOf(50, 40).y));
    Command(EscapeKeyCommand);
    Pump();
    SendMessage(window_, WM_LBUTTONUP, 0, MakeLParam(ClientOf(50, 40).x, ClientOf(50, 40).y));
    EXPECT_EQ(bytes(), before);
    ASSERT_TRUE(RasterEraseWindowOn());
    morvanta::test::SendDrag(window_, ClientOf(20, 15), ClientOf(70, 55));
    Pump();
    const PointD a = RealOf(20, 15), b = RealOf(70, 55);
    const int x1 = int(std::lround(a.x)), y1 = int(std::lround(a.y)), x2 = int(std::lround(b.x)),
              y2 = int(std::lround(b.y));
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const bool inside = x >= x1 && x <= x2 && y >= y1 && y <= y2;
            const bool outside = x < x1 - 1 || x > x2 + 1 || y < y1 - 1 || y > y2 + 1;
            if (inside) EXPECT_TRUE(white(x, y)) << x << "," << y;
            if (outside) EXPECT_FALSE(white(x, y)) << x << "," << y;
        }
    Command(UndoRasterCommand);
    EXPECT_EQ(bytes(), before);
    // A Draw tool chosen under the erase pen ends the window tool.
    Command(RasterDrawLineCommand);
    EXPECT_FALSE(RasterEraseWindowOn());
    EXPECT_EQ(ToolModes.EraseModeOn, 1);
}

// A move or paste held by Ctrl+M or Ctrl+V ends with the menu's Move Completed or Paste Completed:
// the key's hold is off again, the moved lines are plain where the drag left them, and the pasted
// copies stay in the drawing.
TEST_F(VectorShapeTools, MoveAndPasteCompletedEndTheHoldOfTheirKey) {
    OpenVector(0);
    AddLine(30, 30, 60, 30);
    AddLine(100, 80, 120, 90);
    auto selectFirst = [] {
        ASSERT_EQ(ReadVectorRecord(0), 0);
        VectorRecord r = VectorStore.VectorRecordBuffer;
        r.mark = kMarkSelected;
        ASSERT_EQ(WriteVectorRecord(0, r), 0);
        FlushVectorWorkFile();
        RewindVectorWorkFile();
    };
    auto rightClick = [&](unsigned item) {
        platform::headless::ScriptedUser user;
        user.ChooseInNextPopupMenu(item);
        const Point at = ClientOf(140, 100);
        SendMessage(window_, WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(at.x, at.y));
        SendMessage(window_, WM_RBUTTONUP, 0, MakeLParam(at.x, at.y));
        Pump();
    };
    Command(SelectButtonCommand);
    Pump();
    ASSERT_EQ(ToolModes.SelectMode, 1);
    selectFirst();
    Command(MoveCommand);
    ASSERT_EQ(VectorEdit.VectorMoveMode, 1);
    morvanta::test::SendDrag(window_, ClientOf(40, 30), ClientOf(50, 40));
    Pump();
    rightClick(994); // Move Completed
    EXPECT_EQ(VectorEdit.VectorMoveMode, 0);
    EXPECT_EQ(VectorEdit.VectorFloatByCommand, 0);
    EXPECT_EQ(VectorEdit.VectorFrameOn, 0);
    std::vector<VectorRecord> r = Records();
    ASSERT_GE(r.size(), 2u);
    const PointD from = RealOf(40, 30), to = RealOf(50, 40);
    EXPECT_NEAR(r[0].x1, 30 + to.x - from.x, 1e-9) << "moved by the drag";
    EXPECT_NEAR(r[0].y1, 30 + to.y - from.y, 1e-9);
    EXPECT_EQ(r[0].mark, kMarkPlain);
    for (const VectorRecord& v : r)
        if (v.type > 0) EXPECT_NE(v.type, 44) << "no frame line is left";

    // The moved line is now the copy set: Ctrl+V pastes it, Paste Completed keeps the copy.
    const int live = LiveRecords();
    Command(PasteCommand);
    ASSERT_EQ(VectorEdit.VectorPasteActive, 1);
    rightClick(993); // Paste Completed
    EXPECT_EQ(VectorEdit.VectorPasteActive, 0);
    EXPECT_EQ(VectorEdit.VectorFloatByCommand, 0);
    int lines = 0;
    for (const VectorRecord& v : Records())
        lines += v.type == kVectorLine ? 1 : 0;
    EXPECT_EQ(lines, 3) << "the two lines and the pasted copy";
    EXPECT_GE(LiveRecords(), live);
}

} // namespace
