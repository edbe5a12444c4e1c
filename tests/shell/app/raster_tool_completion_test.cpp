// The releases that finish raster tools: the zoom window that Crop waits for comes back to Crop
// with the window zoomed to (and a zoom window switched off ends the wait), and the raster
// selection window becomes the selection polygon.
#include "mouse_messages.h"
#include "shell_fixture.h"

#include "core/vector_store/vector_work_file.h"
#include "platform/ui/window.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_edit/raster_transform.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/view_commands.h"
#include "tests/shell/shell_test_window.h"
#include "view/display/state.h"
#include "view/display/view_mapping.h"

#include <cmath>
#include <vector>

namespace {

using namespace platform::ui;
using platform::gdi::Point;
using platform::gdi::Rect;

// Drags the mouse across a real main window and checks what the release hands on. SetUp opens an
// 800 x 600 raster of one bit a pixel and puts recorders in place of the crop and select-by-cursor
// commands, so a test sees the command arrive without its work being done. Each test sets the mode
// flags itself, drags, and then reads the recorders and the shared raster records.
class RasterToolCompletion : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        window_ = StartMainWindow();
        morvanta::test::UseShellWorkFolder(work.Path());
        ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(800, 600, 1, (work / "scan.bmp")), 0);
        ViewModes.ShowRaster = 1;
        ZoomToExtents();
        Command(RefreshViewCommand);
        // Mode and view are copied during the call, because the next line clears the mode; a test
        // that read it after the drag would find 0.
        RegisterCommandHandler(CropCommand, [this](WindowHandle) {
            crops_.push_back({RasterTransform.CropModeActive, PixelAccess.ViewRect});
            RasterTransform.CropModeActive = 0;
            return 0;
        });
        RegisterCommandHandler(RasterSelectByCursorCommand, [this](WindowHandle) {
            ++selectCommands_;
            return 0;
        });
    }
    void Command(int id) { morvanta::test::SendCommandMessage(window_, id); }
    void Drag(Point from, Point to) { morvanta::test::SendDrag(window_, from, to); }
    void Pump() { morvanta::test::PumpPostedMessages(); }
    struct CropCall {
        int mode;
        Rect view;
    };
    WindowHandle window_;
    std::vector<CropCall> crops_;
    int selectCommands_ = 0;
};

TEST_F(RasterToolCompletion, TheZoomWindowCropWaitsForComesBackToCrop) {
    RasterTransform.CropModeActive = 1; // as Crop's first call leaves it
    Command(ZoomWindowCommand);
    // Taken before the drag: the release zooms the view, and the same client points then map to
    // other image points.
    const ViewPoint a = ClientToImage(200, 150), b = ClientToImage(400, 300);
    Drag({200, 150}, {400, 300});
    ASSERT_EQ(crops_.size(), 1u);
    EXPECT_EQ(crops_[0].mode, 2);
    // The corners are cut toward zero, not rounded: an image x of 12.7 gives 12.
    EXPECT_EQ(crops_[0].view, (Rect{int32_t(std::trunc(a.x)), int32_t(std::trunc(a.y)), int32_t(std::trunc(b.x)),
                                    int32_t(std::trunc(b.y))}));
    EXPECT_EQ(ToolModes.ZoomWindowMode, 0);
}

TEST_F(RasterToolCompletion, AZoomWindowSwitchedOffEndsTheCropAndALaterZoomOnlyZooms) {
    RasterTransform.CropModeActive = 1;
    Command(ZoomWindowCommand);
    Command(ZoomWindowCommand); // switched off without a window
    EXPECT_EQ(RasterTransform.CropModeActive, 0);
    // The mode is 0 by now, so this zoom has no crop to return to and the recorder must stay
    // empty.
    Command(ZoomWindowCommand);
    Drag({200, 150}, {400, 300});
    EXPECT_TRUE(crops_.empty());
}

TEST_F(RasterToolCompletion, TheRasterSelectionWindowBecomesTheSelectionPolygon) {
    struct Case {
        Point from, to;
        bool shown;
    };
    // At this scale a client pixel is more than an image pixel: a 1-pixel drag is under 3 pixels.
    for (const Case c : {Case{{100, 120}, {300, 260}, true}, Case{{300, 260}, {100, 120}, true},
                         Case{{100, 120}, {101, 300}, false}}) {
        ToolModes.RasterEditMode = ToolModes.VectorEraseTool = ToolModes.SelectByCursorOn = 1;
        ToolModes.PointerMode = 0;
        // The turns share one global record; a polygon left from the turn before could pass for
        // this one's.
        RasterSelection = {};
        selectCommands_ = 0;
        (void)TakeBeepCount();
        Drag(c.from, c.to);
        // Delivers what the release posted, so that the command count below is complete.
        Pump();
        const ViewPoint a = ClientToImage(c.from.x, c.from.y), b = ClientToImage(c.to.x, c.to.y);
        const auto& p = RasterSelection.DrawnPolygon;
        ASSERT_EQ(p.size(), 5u);
        // Point 0 is where the drag began and point 2 where it ended, also for the drag from lower
        // right to upper left: the corners are not sorted.
        EXPECT_EQ(p[0].x, a.x);
        EXPECT_EQ(p[0].y, a.y);
        EXPECT_EQ(p[2].x, b.x);
        EXPECT_EQ(p[2].y, b.y);
        EXPECT_TRUE(IsSelectionRectangle(p));
        // A window that is too narrow still leaves its five points, but it is not shown and beeps
        // once.
        EXPECT_EQ(RasterSelection.SelectionPolygonShown, c.shown ? 1 : 0);
        EXPECT_EQ(RasterSelection.SelectionPolygonNew, 1);
        EXPECT_EQ(TakeBeepCount(), c.shown ? 0 : 1);
        EXPECT_EQ(selectCommands_, 1);
    }
}

} // namespace
