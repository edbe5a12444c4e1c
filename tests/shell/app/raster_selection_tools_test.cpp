// The raster selection by mouse: a polygon clicked vertex by vertex on the view becomes the
// selection that Cut and Copy take, and a floating image (a moved selection, a paste) follows a
// drag and is dropped where the drag ends, with UnDo taking it all back.
#include "mouse_messages.h"
#include "shell_fixture.h"

#include "core/raster/view_rect.h"
#include "platform/gdi/dib.h"
#include "platform/ui/window.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_edit/selection_fill.h"
#include "shell/app/command_ids.h"
#include "shell/app/tool_completion.h"
#include "shell/app/view_commands.h"
#include "tests/shell/shell_test_window.h"
#include "view/display/view_mapping.h"
#include "view/painter/state.h"

#include <cmath>
#include <vector>

namespace {

using namespace platform::ui;
using platform::gdi::Point;

class RasterSelectionTools : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        window_ = StartMainWindow();
        morvanta::test::UseShellWorkFolder(work.Path());
        ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(160, 120, 8, (work / "scan.bmp")), 0);
        // A grey ramp: one entry a colour, as a loaded raster's table is after normalising (a paste
        // merges spare white entries into the last one).
        auto& info = WorkingRaster.BitMapInfo;
        for (int i = 0; i < 256; ++i)
            info.bmiColors[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
        (void)platform::gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, 256, info.bmiColors.data());
        ViewModes.ShowRaster = 1;
        ZoomToExtents();
        Command(RefreshViewCommand);
        ToolModes.RasterEditMode = 1;
        RasterPaste.PasteCopyOver = 1;
        RasterPaste.PasteMergeWith = 0;
        RasterPaste.PasteOption = platform::gdi::SRCCOPY;
    }
    void Command(int id) { morvanta::test::SendCommandMessage(window_, id); }
    void Click(Point p) { morvanta::test::SendClick(window_, p); }
    void Drag(Point from, Point to) { morvanta::test::SendDrag(window_, from, to); }
    void Pump() { morvanta::test::PumpPostedMessages(); }
    void PolygonToolOn() {
        ToolModes.PolygonSelectOn = 1;
        Command(RasterSelectByPolygonCommand);
        ASSERT_EQ(ToolModes.PolygonTool, 1);
        ASSERT_EQ(ToolModes.PointerMode, 0);
    }
    // The client point over the centre of an image pixel (the view shows several client pixels a
    // pixel at this size, so the pixel comes back from it).
    static Point ClientOf(int x, int y) {
        const ViewPoint v = ImageToClient(x + 0.5, y + 0.5);
        const int32_t offset = ToolCursor.ToolPixelOffset;
        return {int32_t(std::lround(v.x)) + offset, int32_t(std::lround(v.y)) + offset};
    }
    static double Scale() { return ImageToClient(1, 0).x - ImageToClient(0, 0).x; }
    static uint32_t At(int x, int y) {
        return ReadRowPixel(WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride, x, 8);
    }
    static std::vector<uint32_t> Pixels() {
        std::vector<uint32_t> values;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                values.push_back(At(x, y));
        return values;
    }
    WindowHandle window_;
};

TEST_F(RasterSelectionTools, AClickedPolygonBecomesTheSelection) {
    ASSERT_GT(Scale(), 2.0);
    struct Case {
        std::vector<Point> clicks; // image pixels; the last one closes the polygon
        bool shown;
    };
    const Point a{30, 30}, b{90, 34}, c{52, 76}, d{40, 60};
    for (const Case& k : {Case{{a, b, c, a}, true},    // closed on the first vertex
                          Case{{a, b, c, d, d}, true}, // ended by a second click on the last one
                          Case{{a, {32, 30}, {31, 32}, a}, false}}) { // under 3 x 3 pixels
        RasterSelection = {};
        PolygonToolOn();
        (void)TakeBeepCount();
        for (const Point p : k.clicks)
            Click(ClientOf(p.x, p.y));
        Pump();
        std::vector<Point> expected(k.clicks.begin(), k.clicks.end() - 1);
        expected.push_back(expected.front());
        const auto& got = RasterSelection.DrawnPolygon;
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, expected[i].x) << i;
            EXPECT_EQ(got[i].y, expected[i].y) << i;
        }
        EXPECT_EQ(RasterSelection.SelectionPolygonShown, k.shown ? 1 : 0);
        EXPECT_EQ(RasterSelection.SelectionPolygonNew, 1);
        EXPECT_EQ(TakeBeepCount(), k.shown ? 0 : 1);
        // The posted sub-mode command keeps the tool on for the next polygon.
        EXPECT_EQ(ToolModes.PolygonTool, 1);
        EXPECT_EQ(ToolSelection.ShapeInProgress, 0);
    }
}

TEST_F(RasterSelectionTools, CutOfAClickedPolygonClearsItsInsideAndKeepsItInThePasteBuffer) {
    const std::vector<uint32_t> before = Pixels();
    PolygonToolOn();
    for (const Point p : {Point{30, 30}, Point{90, 34}, Point{52, 76}, Point{30, 30}})
        Click(ClientOf(p.x, p.y));
    Pump();
    ASSERT_EQ(RasterSelection.SelectionPolygonShown, 1);
    const std::vector<PointD> polygon = RasterSelection.DrawnPolygon;
    const SelectionBox box = SelectionPolygonBox(polygon);
    const int w = box.right - box.left + 1, h = box.bottom - box.top + 1;
    const std::vector<uint8_t> inside = SelectionInsideMask(polygon, box.left, box.top, w, h);
    ASSERT_EQ(inside.size(), size_t(w) * size_t(h));

    Command(CutCommand); // Ctrl+X
    const std::vector<uint32_t> after = Pixels();
    const RasterBuffer& paste = ImageBuffers.PasteBuffer;
    ASSERT_TRUE(paste.Exists());
    ASSERT_EQ(paste.Width(), w);
    ASSERT_EQ(paste.Height(), h);
    uint32_t paper = 0;
    bool paperSeen = false;
    int insideCount = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const bool in = x >= box.left && x <= box.right && y >= box.top && y <= box.bottom &&
                            inside[size_t(y - box.top) * size_t(w) + size_t(x - box.left)] == 1;
            const size_t i = size_t(y) * 160 + size_t(x);
            if (!in) {
                ASSERT_EQ(after[i], before[i]) << x << "," << y;
                continue;
            }
            ++insideCount;
            if (!paperSeen) paper = after[i], paperSeen = true;
            ASSERT_EQ(after[i], paper) << x << "," << y;
            ASSERT_EQ(ReadRowPixel(paste.RowFromTop(y - box.top), x - box.left, 8), before[i]) << x << "," << y;
        }
    EXPECT_GT(insideCount, w * h / 4);
    // One UnDo puts the cut back.
    Command(UndoRasterCommand);
    EXPECT_EQ(Pixels(), before);
}

TEST_F(RasterSelectionTools, AMovedSelectionIsDroppedWhereTheDragEndsAndUndoneInTwoSteps) {
    const std::vector<uint32_t> before = Pixels();
    ToolModes.VectorEraseTool = ToolModes.SelectByCursorOn = ToolModes.SelectMode = ToolModes.RasterSelectOn = 1;
    ToolModes.PointerMode = 0;
    Drag(ClientOf(20, 20), ClientOf(50, 45));
    Pump();
    ASSERT_EQ(RasterSelection.SelectionPolygonShown, 1);
    const std::vector<PointD> polygon = RasterSelection.DrawnPolygon;
    const SelectionBox box = SelectionPolygonBox(polygon);

    Command(MoveCommand); // Ctrl+M lifts the area; it floats where it was
    ASSERT_EQ(RasterPaste.PasteMoveActive, 1);
    ASSERT_EQ(RasterSelection.MoveMode, 1);
    EXPECT_EQ(Pixels(), before);

    const int dx = 40, dy = 10;
    const Point from = ClientOf(30, 30), to = ClientOf(30 + dx, 30 + dy);
    Drag(from, to);
    const std::vector<uint32_t> moved = Pixels();
    const int w = box.right - box.left + 1, h = box.bottom - box.top + 1;
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x)
            ASSERT_EQ(moved[size_t(y + dy) * 160 + size_t(x + dx)], before[size_t(y) * 160 + size_t(x)]) << x << "," << y;
    // The old place is paper, all of it one value.
    const uint32_t paper = moved[size_t(box.top) * 160 + size_t(box.left)];
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x)
            ASSERT_EQ(moved[size_t(y) * 160 + size_t(x)], paper);
    EXPECT_EQ(RasterSelection.PasteRect[0], box.left + dx);
    EXPECT_EQ(RasterSelection.PasteRect[1], box.top + dy);
    EXPECT_EQ(RasterSelection.PasteRect[2] - RasterSelection.PasteRect[0] + 1, w);
    EXPECT_EQ(RasterSelection.PasteRect[3] - RasterSelection.PasteRect[1] + 1, h);
    ASSERT_EQ(RasterSelection.DrawnPolygon.size(), polygon.size());
    for (size_t i = 0; i < polygon.size(); ++i) {
        EXPECT_EQ(RasterSelection.DrawnPolygon[i].x, polygon[i].x + dx);
        EXPECT_EQ(RasterSelection.DrawnPolygon[i].y, polygon[i].y + dy);
    }
    // A second drag moves it again; the image is in the raster once.
    Drag(ClientOf(45, 45), ClientOf(30, 47));
    const int dx2 = dx - 15, dy2 = dy + 2;
    EXPECT_EQ(RasterSelection.PasteRect[0], box.left + dx2);
    const std::vector<uint32_t> movedAgain = Pixels();
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x)
            ASSERT_EQ(movedAgain[size_t(y + dy2) * 160 + size_t(x + dx2)], before[size_t(y) * 160 + size_t(x)]);
    Command(MoveCommand); // Ctrl+M again: the image stays where it lies
    EXPECT_EQ(RasterPaste.PasteMoveActive, 0);
    EXPECT_EQ(RasterSelection.MoveMode, 0);
    // UnDo: the placement, then the lift.
    Command(UndoRasterCommand);
    EXPECT_NE(Pixels(), before);
    Command(UndoRasterCommand);
    EXPECT_EQ(Pixels(), before);
}

TEST_F(RasterSelectionTools, EscStopsADragAndDropsAPolygonBeingClicked) {
    PolygonToolOn();
    Click(ClientOf(30, 30));
    Click(ClientOf(90, 34));
    ASSERT_EQ(ToolSelection.ShapeInProgress, 1);
    Command(EscapeKeyCommand);
    EXPECT_EQ(ToolSelection.ShapeInProgress, 0);
    EXPECT_EQ(RasterSelection.SelectionPolygonShown, 0);
    // The next click starts a new polygon.
    Click(ClientOf(40, 40));
    EXPECT_EQ(RasterSelection.PolygonClicks.size(), 1u);
}

TEST_F(RasterSelectionTools, CtrlVFloatsThePasteBufferInTheViewsMiddleAndTheSecondEndsIt) {
    const std::vector<uint32_t> before = Pixels();
    Command(PasteCommand);
    EXPECT_TRUE(morvanta::test::MessageBoxLogged("No image in Paste buffer"));
    EXPECT_EQ(RasterPaste.PasteMoveActive, 0);
    ASSERT_EQ(FillPasteBuffer({}, 0, 0, 9, 5, 1), 0); // the raster's corner, 10 x 6
    RasterSelection.SavedSelectionValid = 0;
    Command(PasteCommand);
    ASSERT_EQ(RasterPaste.PasteMoveActive, 1);
    const auto& r = RasterSelection.PasteRect;
    const auto& v = PixelAccess.ViewRect;
    const double cx = v.left + (v.right - v.left) * 0.5, cy = v.top + (v.bottom - v.top) * 0.5;
    EXPECT_EQ(r[0], int(std::floor(cx - 4)));
    EXPECT_EQ(r[1], int(std::floor(cy - 2)));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(At(r[0] + x, r[1] + y), before[size_t(y) * 160 + size_t(x)]);
    Command(PasteCommand);
    EXPECT_EQ(RasterPaste.PasteMoveActive, 0);
    EXPECT_EQ(At(r[0], r[1]), before[0]);
    Command(UndoRasterCommand);
    EXPECT_EQ(Pixels(), before);
}

// A paste floated by Ctrl+V without the Select tool is ended from the right-button menu: Paste
// Completed keeps the image where it lies and ends the key's hold.
TEST_F(RasterSelectionTools, PasteCompletedFromTheMenuEndsTheHoldOfCtrlV) {
    const std::vector<uint32_t> before = Pixels();
    ASSERT_EQ(FillPasteBuffer({}, 0, 0, 9, 5, 1), 0);
    RasterSelection.SavedSelectionValid = 0;
    Command(PasteCommand);
    ASSERT_EQ(RasterPaste.PasteMoveActive, 1);
    ASSERT_EQ(ToolModes.SelectMode, 0);
    const auto r = RasterSelection.PasteRect;
    {
        platform::headless::ScriptedUser user;
        user.ChooseInNextPopupMenu(993); // Paste Completed
        const Point at = ClientOf(150, 110);
        SendMessage(window_, WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(at.x, at.y));
        SendMessage(window_, WM_RBUTTONUP, 0, MakeLParam(at.x, at.y));
        Pump();
    }
    EXPECT_EQ(RasterPaste.PasteMoveActive, 0);
    EXPECT_EQ(RasterSelection.FloatByCommand, 0);
    EXPECT_EQ(ToolModes.RasterSelectOn, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(At(r[0] + x, r[1] + y), before[size_t(y) * 160 + size_t(x)]) << "the paste stays";
    Command(UndoRasterCommand);
    EXPECT_EQ(Pixels(), before);
}

} // namespace
