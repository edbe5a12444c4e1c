// Raster Effects > Warp: the run is one UnDo step and a refused run leaves the raster and the undo
// ring as they were; the Edit Warp Control Points dialog adds, edits, switches off and removes rows
// and shows the errors of the last warp; a georeferenced load and export scale mark the tie point.
#include "document_fixture.h"

#include "core/raster/view_rect.h"
#include "core/undo/state.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_edit/warp_control_points.h"
#include "shell/app/command_ids.h"
#include "shell/app/state.h"
#include "view/display/view_mapping.h"
#include "view/painter/state.h"
#include "platform/gdi/drawing.h"
#include "services/services.h"
#include "shell/commands/raster_edit_commands.h"
#include "shell/commands/warp_commands.h"
#include "vector_formats/export_scale.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

namespace ui = platform::ui;
using platform::headless::ScriptedUser;

// Warps small rasters through the run command, the control point dialog and the mouse tool, and
// checks the pixels, the undo ring and the shared ControlPoints table. Control points, wherever
// they come from, land in that table, and the run fits its transform to them. OpenColumns makes
// the source column of a pixel readable from its value, and AddShiftedEdges supplies points for a
// plain horizontal shift. Dialog tests script a user first and then send the command that opens
// the dialog, while the tool tests set the mouse state by hand.
class WarpCommands : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterWarpCommands();
        RegisterRasterEditCommands();
    }
    int Send(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
    static std::vector<uint8_t> Pixels() {
        // The stride counts padding at the end of a row too, so comparing two snapshots covers the
        // whole buffer.
        const size_t bytes = size_t(WorkingRaster.RasterStride) * size_t(RasterHeight());
        return {WorkingRaster.RasterBits, WorkingRaster.RasterBits + bytes};
    }
    // Holds for 8-bit rasters, where one byte is one pixel. The row offset is computed in 64 bits.
    static uint8_t& At(int x, int y) { return WorkingRaster.RasterBits[int64_t(y) * WorkingRaster.RasterStride + x]; }
    // An 8-bit raster whose pixel x holds x.
    void OpenColumns() {
        // Values run from 0 to 29, so a 255 found after a warp can only be fill and not a source
        // pixel.
        OpenPatternRaster(30, 20, 8, "columns.tif");
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                At(x, y) = uint8_t(x);
    }
    // Adds the four corners and four edge middles clockwise from the top left. The source point
    // comes first and lies shift pixels to the right of its target, so a warped pixel x takes its
    // value from column x + shift.
    static void AddShiftedEdges(int shift) {
        const platform::gdi::Rect r = WholeRasterRect();
        // With inclusive edges of 29 and 19 the middles are (29 + 1) / 2 = 15 and (19 + 1) / 2 =
        // 10.
        const int mx = (r.right + 1) / 2, my = (r.bottom + 1) / 2;
        const int points[8][2] = {{0, 0}, {mx, 0}, {r.right, 0}, {r.right, my}, {r.right, r.bottom}, {mx, r.bottom},
                                  {0, r.bottom}, {0, my}};
        for (const auto& p : points)
            (void)AddControlPoint({}, p[0] + shift, p[1], p[0], p[1]);
    }
};

TEST_F(WarpCommands, ARunIsOneUndoStepAndARefusedRunChangesNothing) {
    // Sent before a raster is opened, to meet the first refusal.
    EXPECT_EQ(Send(WarpRunCommand), -1);
    EXPECT_EQ(ui::MessageBoxLog().back().text, "No Raster File Loaded");
    OpenColumns();
    const auto before = Pixels();
    AddShiftedEdges(5);
    EXPECT_EQ(Send(WarpRunCommand), 0);
    // With a shift of 5, pixel 0 reads column 5 and pixel 24 reads column 29, the last one. Pixel
    // 25 would need column 30, which does not exist.
    EXPECT_EQ(At(0, 3), 5);
    EXPECT_EQ(At(24, 3), 29);
    EXPECT_EQ(At(25, 3), 255) << "no source: white";
    EXPECT_EQ(Send(UndoRasterCommand), 0);
    EXPECT_EQ(Pixels(), before);

    // Four points cannot fix six coefficients: refused, the image and the undo ring untouched.
    ClearControlPoints();
    for (const int x : {0, 29})
        for (const int y : {0, 19})
            (void)AddControlPoint({}, x + 1, y, x, y);
    // Taken right before the refused run; an unchanged slot afterwards shows that no undo step was
    // stored.
    const int slot = UndoFiles.RasterUndoRing.Slot;
    ui::ClearMessageBoxLog();
    EXPECT_EQ(Send(WarpRunCommand), -1);
    EXPECT_EQ(ui::MessageBoxLog().back().text,
              "Cannot resolve Warp for selected Control Points.\nPlease make changes and try again.\n");
    // The snapshot from before the first warp still serves here, because the undo above restored
    // exactly that image.
    EXPECT_EQ(Pixels(), before);
    EXPECT_EQ(UndoFiles.RasterUndoRing.Slot, slot);
}

TEST_F(WarpCommands, TheDialogAddsEditsSwitchesOffAndRemovesRows) {
    OpenColumns();
    PixelAccess.ViewRect = {0, 0, 29, 19};
    // The script only queues its steps. They run in order when the command below opens the dialog,
    // so each step sees the result of the ones before it.
    ScriptedUser user;
    // Control ids are a base plus a row index counted from 0, so + 1 is row 2 and + 8 is the ninth
    // row; target x fields start 40 above the source x fields. The raw WM_COMMAND with 0x0100 in
    // its high word is the notification an edit field sends when it gets the focus. After the
    // Remove button it picks the row to delete.
    user.OnDialog("WARPEDIT")
        .Click(WarpAddEdgesId)
        .Inspect([](ui::WindowHandle dialog) {
            // Row 2 is the top edge's middle point at x = 15.
            EXPECT_EQ(ui::GetDlgItemText(dialog, WarpRowNumberId + 1), "2");
            EXPECT_EQ(ui::GetDlgItemText(dialog, WarpRowFieldId + 1), "15.00000");
            // The edges give eight points, so the ninth row is blank and its use box is disabled.
            EXPECT_EQ(ui::GetDlgItemText(dialog, WarpRowNumberId + 8), "");
            EXPECT_EQ(ui::IsDlgButtonChecked(dialog, WarpRowUseId + 0), 1u);
            EXPECT_FALSE(ui::IsWindowEnabled(ui::GetDlgItem(dialog, WarpRowUseId + 8)));
        })
        .Type(WarpRowFieldId + 40 + 0, "-2.5")   // target x of row 1
        .Type(WarpRowFieldId + 9, "7")           // an empty row takes nothing
        .Click(WarpRowUseId + 2)                 // row 3 off
        .Click(WarpRemoveId)
        .Inspect([](ui::WindowHandle dialog) { // a click into row 4 removes it
            (void)ui::SendMessage(dialog, ui::WM_COMMAND, ui::MakeWParam(WarpRowFieldId + 3, 0x0100), 0);
        })
        .Click(WarpAddKeyboardId)
        .Inspect([](ui::WindowHandle dialog) {
            // The 7 typed into the tenth row was not taken up.
            EXPECT_EQ(ui::GetDlgItemText(dialog, WarpRowFieldId + 9), "");
            // Removing one row left seven, and the keyboard point became row 8.
            EXPECT_EQ(ui::GetDlgItemText(dialog, WarpRowNumberId + 7), "8");
            EXPECT_EQ(ui::GetDlgItemText(dialog, WarpRowFieldId + 3), "29.00000") << "row 5 moved up";
        })
        .Press(ui::IDOK);
    EXPECT_EQ(Send(ViewEditControlPointsCommand), 0);
    // The streamed message is evaluated only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
    const auto& t = ControlPoints;
    // Eight edge points, one removed and one added by keyboard: 8 - 1 + 1 = 8.
    ASSERT_EQ(t.Count, 8);
    EXPECT_EQ(t.Rows[0].TargetX, -2.5);
    EXPECT_EQ(t.Rows[0].SourceX, 0);
    // The switch is stored as a floating-point 0.0 or 1.0, and a row switched off stays in the
    // table.
    EXPECT_EQ(t.Rows[2].Enabled, 0.0);
    // Source y tells the two points apart: the removed one was (29, 10), so x is 29 for both.
    EXPECT_EQ(t.Rows[3].SourceY, 19) << "the former fifth point, (29, 19)";
    // Rows are renumbered after a removal, so the number stays the index plus one.
    EXPECT_EQ(t.Rows[3].Number, 4);
    EXPECT_EQ(t.Rows[7].Number, 8);
    EXPECT_EQ(t.Rows[7].Enabled, 1.0);
}

TEST_F(WarpCommands, RunFromTheDialogShowsTheErrorsWithTheLargestMarked) {
    OpenColumns();
    // Eight points agree on a shift of 3. The ninth, from 14 to 12, asks for 2, so it should carry
    // the largest error.
    AddShiftedEdges(3);
    (void)AddControlPoint({}, 14, 10, 12, 10); // off the fitted shift by one pixel
    ScriptedUser user;
    user.OnDialog("WARPEDIT").Press(WarpRunId);
    EXPECT_EQ(Send(ViewEditControlPointsCommand), 0);
    // The odd point pulls the fit only slightly, and pixel 0 still reads column 3.
    EXPECT_EQ(At(0, 0), 3);
    std::vector<std::string> errors;
    // The dialog is opened a second time to read the errors, which belong to the warp that has
    // just run.
    ScriptedUser again;
    again.OnDialog("WARPEDIT")
        .Inspect([&](ui::WindowHandle dialog) {
            // The list is captured by reference and filled while the command below runs, so it
            // must not be read earlier.
            for (int r = 0; r < 9; ++r)
                errors.push_back(ui::GetDlgItemText(dialog, WarpRowErrorXId + r));
        })
        .Press(ui::IDCANCEL);
    EXPECT_EQ(Send(ViewEditControlPointsCommand), 0);
    ASSERT_EQ(errors.size(), 9u);
    // The star and space in front of the number mark the largest error; the other eight rows must
    // not have them.
    EXPECT_EQ(errors[8].substr(0, 2), "* ") << errors[8];
    for (int r = 0; r < 8; ++r)
        EXPECT_NE(errors[size_t(r)].substr(0, 1), "*") << r;
    // Cancel shows up in this flag, while the command itself still returned 0.
    EXPECT_EQ(Shell.DialogCancelled, 1);
}

TEST_F(WarpCommands, AGeoreferencedRasterMarksItsTiePointOnce) {
    // The export scale of a georeferenced raster.
    ExportScaleSettings.MeasureMeth = 3;
    ExportScaleSettings.GeRasTiePtX = 4;
    ExportScaleSettings.GeRasTiePtY = 6;
    EXPECT_EQ(ComputeExportScale(), 0);
    // The second call must find the point already in the table and add nothing.
    EXPECT_EQ(ComputeExportScale(), 0);
    ASSERT_EQ(ControlPoints.Count, 1);
    // Source and target are both placed on the tie point, so it stands for no displacement.
    EXPECT_EQ(ControlPoints.Rows[0].SourceX, 4);
    EXPECT_EQ(ControlPoints.Rows[0].TargetY, 6);

    // A GeoTIFF load.
    ClearControlPoints();
    const std::string path = work_ / "geo.tif";
    OpenPatternRaster(16, 8, 1, path);
    // The scale and tie point have to be set before the save, since the file takes them from these
    // settings.
    ExportScaleSettings.MeasureType = 10;
    ExportScaleSettings.GeScalePixX = ExportScaleSettings.GeScalePixY = 0.5;
    ExportScaleSettings.GeRasTiePtX = 2;
    ExportScaleSettings.GeRasTiePtY = 3;
    ASSERT_EQ(morvanta::test::SaveAndCloseRaster(path, "geo.tif"), 0) << ui::MessageBoxLog().back().text;
    // Cleared after the save, so a tie point seen after the load must have come out of the file.
    ExportScaleSettings = {};
    // Opening works from these shared names, so path, title and type are filled in before the
    // call.
    RasterDocumentNames.RasterFileName = path;
    RasterDocumentNames.RasterFileTitle = "geo.tif";
    (void)GetRasterTypeFromName(path);
    ASSERT_EQ(OpenRasterDocument(window_, {}), 0);
    EXPECT_EQ(RasterFormats.GeoTiffPresent, 1);
    ASSERT_EQ(ControlPoints.Count, 1);
    EXPECT_EQ(ControlPoints.Rows[0].SourceX, 2);
    EXPECT_EQ(ControlPoints.Rows[0].SourceY, 3);
    EXPECT_EQ(ControlPoints.Rows[0].TargetX, 2);
}

TEST_F(WarpCommands, TheAddToolTakesOnePointFromPressToRelease) {
    EXPECT_EQ(Send(AddMouseControlPointCommand), -1);
    EXPECT_EQ(ui::MessageBoxLog().back().text, "No Raster File Loaded");
    // The refused command did not start the tool, so a finished line adds no point.
    EXPECT_FALSE(CompleteAddControlPointTool(window_, {10, 10}, {20, 30}));
    OpenColumns();
    const int pointerMode = ToolModes.PointerMode;
    EXPECT_EQ(Send(AddMouseControlPointCommand), 0);
    EXPECT_EQ(ToolModes.PointerMode, 0);
    EXPECT_TRUE(CompleteAddControlPointTool(window_, {10, 10}, {20, 30}));
    ASSERT_EQ(ControlPoints.Count, 1);
    // The expected values go through the view's own client-to-image mapping, so the test does not
    // depend on zoom or scroll.
    const ViewPoint from = ClientToImage(10, 10), to = ClientToImage(20, 30);
    EXPECT_DOUBLE_EQ(ControlPoints.Rows[0].SourceX, from.x);
    EXPECT_DOUBLE_EQ(ControlPoints.Rows[0].TargetY, to.y);
    // The tool switched the pointer mode to 0 and must give back the one it found.
    EXPECT_EQ(ToolModes.PointerMode, pointerMode);
    EXPECT_FALSE(CompleteAddControlPointTool(window_, {10, 10}, {20, 30})) << "one line per command";
}

// A second Add (Mouse) Control Point while the tool waits changes nothing: after the point the
// pointer mode the user had comes back.
TEST_F(WarpCommands, StartingTheAddToolAgainWhileItWaitsKeepsThePointerModeToGoBackTo) {
    OpenColumns();
    // A mode other than the tool's own 0. If the second command saved the current mode again, 0
    // would come back here.
    ToolModes.PointerMode = 1;
    EXPECT_EQ(Send(AddMouseControlPointCommand), 0);
    EXPECT_EQ(Send(AddMouseControlPointCommand), 0);
    EXPECT_EQ(ToolModes.PointerMode, 0);
    EXPECT_TRUE(CompleteAddControlPointTool(window_, {10, 10}, {20, 30}));
    EXPECT_EQ(ToolModes.PointerMode, 1);
    EXPECT_EQ(ControlPoints.Count, 1);
}

// While the add tool's button is held the view shows the marker circle at the press and a line
// to the pointer, both inverted, with the prompt; each move takes the last figure off, and the
// release leaves the view as it was before the press. The marker inverts a selection outline on
// the view with it; drawn twice, marker and outline are as before.
TEST_F(WarpCommands, TheAddToolsFeedbackFollowsThePointerAndGoesWithTheRelease) {
    namespace gdi = platform::gdi;
    OpenPatternRaster(240, 160, 8, "plan.tif");
    const gdi::DcHandle dc = ui::GetDC(window_);
    {
        // The clip is needed only while the raster is laid out. Restoring the DC lifts it again,
        // and the device rectangle stays filled in.
        const int saved = gdi::SaveDC(dc);
        ClipToRasterView(dc); // lays the raster out on the view
        (void)gdi::RestoreDC(dc, saved);
    }
    const gdi::Rect device = ViewMappingState.RasterDeviceRect;
    // The figures must fit: the press is 20 pixels in, the line across ends at 20 + 40 = 60 and
    // the one downwards at 20 + 30 = 50.
    ASSERT_GT(device.right - device.left, 70);
    ASSERT_GT(device.bottom - device.top, 50);
    auto pixel = [&](gdi::Point p) { return gdi::GetPixel(dc, p.x, p.y) & 0xFFFFFFu; };
    // Pixels are stored row by row from the device rectangle's corner, the same order the index in
    // the two checks below is built on.
    auto snapshot = [&] {
        std::vector<gdi::ColorRef> v;
        for (int y = device.top; y < device.bottom; ++y)
            for (int x = device.left; x < device.right; ++x)
                v.push_back(pixel({x, y}));
        return v;
    };
    const gdi::Point down{device.left + 20, device.top + 20};
    const auto before = snapshot();
    auto inverted = [&](gdi::Point p) {
        const size_t i = size_t((p.y - device.top) * (device.right - device.left) + (p.x - device.left));
        // The mask keeps the 24 colour bits, so white, 0xFFFFFF, is expected to turn into 0.
        return pixel(p) == (~before[i] & 0xFFFFFFu);
    };
    auto unchanged = [&](gdi::Point p) {
        return pixel(p) == before[size_t((p.y - device.top) * (device.right - device.left) + (p.x - device.left))];
    };
    ControlPoints.DrawPoint = nullptr; // the added point itself is not part of the feedback
    EXPECT_EQ(Send(AddMouseControlPointCommand), 0);
    // These three fields stand for a press with the button held; no real mouse event is sent.
    Mouse.RubberBandStart = down;
    Mouse.LeftButtonDown = 1;
    ToolModes.ToolDragActive = 1;
    const gdi::Point across{down.x + 40, down.y}, downwards{down.x, down.y + 30};
    TrackAddControlPointPointer(window_, across);
    // The ring is probed above and to the left because the two lines run right and down and would
    // cross it on the other sides.
    EXPECT_TRUE(inverted({down.x, down.y - 8})) << "the ring of radius 8 above the press";
    EXPECT_TRUE(inverted({down.x - 8, down.y})) << "and left of it";
    // This point is about 4.2 pixels from the centre, inside the radius of 8 and off both lines.
    EXPECT_TRUE(unchanged({down.x - 3, down.y - 3})) << "the ring is hollow";
    // At 25 pixels the probe is outside the ring and still on the 40-pixel line.
    EXPECT_TRUE(inverted({down.x + 25, down.y})) << "the line to the pointer";
    // The prompt gives the press in image coordinates, with the cursor's pixel offset taken off
    // and the result rounded down.
    const ViewPoint a = ClientToImage(down.x - ToolCursor.ToolPixelOffset, down.y - ToolCursor.ToolPixelOffset);
    const std::string start = FormatMessage("src(%.2f, %.2f) > dest(", std::floor(a.x), std::floor(a.y));
    // Searching backwards from position 0 is a starts-with test, so the destination part of the
    // prompt is left open.
    EXPECT_EQ(Status.PromptText.rfind(start, 0), 0u) << Status.PromptText;
    TrackAddControlPointPointer(window_, downwards);
    EXPECT_TRUE(unchanged({down.x + 25, down.y})) << "the first line is gone";
    EXPECT_TRUE(inverted({down.x, down.y + 25})) << "the new one is there";
    EXPECT_TRUE(inverted({down.x, down.y - 8})) << "the marker stays";
    EXPECT_TRUE(CompleteAddControlPointTool(window_, down, downwards));
    Mouse.LeftButtonDown = 0;
    ToolModes.ToolDragActive = 0;
    EXPECT_EQ(ControlPoints.Count, 1);
    // The whole view is compared, so a single stray pixel of ring or line fails the test.
    EXPECT_TRUE(snapshot() == before) << "the release takes the feedback off";

    // A selection polygon on the view: the marker inverts its outline too, and twice restores it.
    RasterSelection.DrawnPolygon = {{5, 5}, {60, 5}, {60, 40}, {5, 40}, {5, 5}};
    // Draws the marker, counts the changed pixels and draws it again. Inverting twice gives the
    // old colour, so the view is clean for the next call.
    auto changedByMarker = [&] {
        const auto without = snapshot();
        DrawControlPointMarker(dc, down.x, down.y);
        const auto with = snapshot();
        size_t changed = 0;
        for (size_t i = 0; i < without.size(); ++i)
            changed += without[i] != with[i] ? 1 : 0;
        DrawControlPointMarker(dc, down.x, down.y);
        EXPECT_TRUE(snapshot() == without) << "drawn twice, the marker is gone";
        return changed;
    };
    // Measured first with the outline hidden, which gives the size of the ring alone.
    RasterSelection.SelectionPolygonShown = 0;
    const size_t ring = changedByMarker();
    RasterSelection.SelectionPolygonShown = 1;
    const size_t ringAndOutline = changedByMarker();
    // A circle of radius 8 is about 50 pixels around, so 30 is a loose lower bound.
    EXPECT_GT(ring, 30u);
    EXPECT_GT(ringAndOutline, ring + 20) << "the outline is inverted with the marker";
    (void)ui::ReleaseDC(window_, dc);
}
} // namespace
