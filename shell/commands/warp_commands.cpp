// The warp commands and the Edit Warp Control Points dialog.
#include "shell/commands/warp_commands.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "filters/preview_pane.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/text/text.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_edit/warp.h"
#include "raster_edit/warp_control_points.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/raster_selection_tools.h"
#include "shell/app/state.h"
#include "shell/commands/raster_edit_commands.h"
#include "shell/dialogs/file_dialogs.h"
#include "raster_formats/state.h"
#include "view/display/view_mapping.h"
#include "view/painter/state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace ui = platform::ui;
namespace gdi = platform::gdi;
using ui::WindowHandle;

namespace {

// Control points live in the shared ControlPoints table: the dialog edits its rows, the mouse tool
// adds to it and the run command warps the raster with it. The dialog does not start the tool or
// the warp itself; it leaves a request in WarpPointFromDialog and closes, and its command handler
// dispatches the follow-up. A point picked for the dialog posts the dialog's command again once
// the mouse button is up. Feedback while dragging is drawn by inversion, so each drawing has to be
// repeated with the same points to remove it.
constexpr int WarpEditHelpContext = 3002;

// Both are tested because the callers go on to use the raster's pixels: the open flag alone does
// not show that there are bits.
bool HaveRaster() {
    return Shell.RasterOpen == 1 && WorkingRaster.RasterBits != nullptr;
}

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3; points left of or above the client
// area round the same way as those inside it.
int Round(double v) {
    return int(v > 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5));
}

// Two circles of radius 8 at source and target joined by a line, the number in red at the target.
void DrawControlPointOnView(int number) {
    // The number counts from 1 while Rows counts from 0, so number 1 is Rows[0]. Anything outside
    // 1 to Count is ignored, as is a call without a main window or raster.
    if (number < 1 || number > ControlPoints.Count || !ui::IsWindow(Shell.MainWindowHandle) || !HaveRaster()) return;
    const ControlPoint& p = ControlPoints.Rows[number - 1];
    if (p.Number == 0) return;
    const ViewPoint s = ImageToClient(p.SourceX, p.SourceY), t = ImageToClient(p.TargetX, p.TargetY);
    const int sx = Round(s.x), sy = Round(s.y), tx = Round(t.x), ty = Round(t.y);
    const ui::WindowDc windowDc(Shell.MainWindowHandle);
    const gdi::DcHandle dc = windowDc.get();
    if (!dc) return;
    // The null brush keeps the circles hollow, so the image under a control point stays visible.
    // It is a stock object and is not deleted below, unlike the two pens.
    const gdi::GdiObject oldBrush = gdi::SelectObject(dc, gdi::GetStockObject(gdi::NULL_BRUSH));
    const gdi::PenHandle green = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::Rgb(0, 255, 0));
    const gdi::PenHandle line = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::Rgb(0, 0, 255));
    // The pen found in the DC is kept so it can be selected back before the two new ones are
    // deleted; GDI does not free a pen that is still selected. Green draws the source circle, blue
    // the line and the target circle.
    gdi::GdiObject oldPen = gdi::SelectObject(dc, green);
    (void)gdi::Ellipse(dc, sx - 8, sy - 8, sx + 8, sy + 8);
    (void)gdi::SelectObject(dc, line);
    (void)gdi::MoveToEx(dc, sx, sy, nullptr);
    (void)gdi::LineTo(dc, tx, ty);
    (void)gdi::Ellipse(dc, tx - 8, ty - 8, tx + 8, ty + 8);
    (void)gdi::SelectObject(dc, oldPen);
    (void)gdi::SelectObject(dc, oldBrush);
    (void)gdi::DeleteObject(green);
    (void)gdi::DeleteObject(line);
    gdi::Rect client{};
    (void)ui::GetClientRect(Shell.MainWindowHandle, &client);
    // The label starts at the target and moves inwards near the right or bottom edge. In a client
    // area 800 wide, a target at x 798 is past 796, so the text starts at 786.
    int x = tx, y = ty;
    if (x > client.right - 4) x -= 12;
    if (y > client.bottom - 4) y -= 20;
    (void)gdi::SetBkMode(dc, gdi::TRANSPARENT);
    (void)gdi::SetTextColor(dc, gdi::Rgb(255, 0, 0));
    // A star after the number marks a point that is switched off, for example "5*". In the
    // dialog's error columns a star means the largest error instead.
    const std::string label = p.Enabled != 0 ? std::to_string(number) : std::to_string(number) + "*";
    (void)platform::text::TextOut(dc, x, y, label);
}

// Rows past Count are written too, as empty text with a cleared and disabled check box; otherwise
// a removed row would leave its old values on show.
void ShowRow(WindowHandle dialog, int r) {
    const ControlPoint& p = ControlPoints.Rows[r];
    const bool used = r < ControlPoints.Count && p.Number != 0;
    (void)ui::SetDlgItemText(dialog, WarpRowNumberId + r, used ? std::to_string(int(p.Number)) : std::string());
    // The order source X, source Y, target X, target Y has to match the fields array in
    // WarpEditProc, as both turn the same control id into a coordinate.
    const double values[4] = {p.SourceX, p.SourceY, p.TargetX, p.TargetY};
    for (int f = 0; f < 4; ++f)
        (void)ui::SetDlgItemText(dialog, WarpRowFieldId + 20 * f + r,
                                 used ? std::string(FormatMessage("%.5f", values[f])) : std::string());
    (void)ui::CheckDlgButton(dialog, WarpRowUseId + r, used && p.Enabled != 0 ? 1u : 0u);
    (void)ui::EnableWindow(ui::GetDlgItem(dialog, WarpRowUseId + r), used);
}

// Each column is a block of consecutive ids, one per row, so the distance from the block's base is
// the row: WarpRowFieldId + 43 is row 3 of the third coordinate column. The coordinate blocks lie
// 20 apart, so the capacity must not exceed 20 or a control would match the wrong block. Gives -1
// for controls outside the rows.
int RowOfControl(int id) {
    for (const int base : {WarpRowNumberId, WarpRowFieldId, WarpRowFieldId + 20, WarpRowFieldId + 40,
                           WarpRowFieldId + 60, WarpRowUseId, WarpRowErrorXId, WarpRowErrorYId})
        if (id >= base && id < base + ControlPointCapacity) return id - base;
    return -1;
}

// State that lasts as long as one showing of the dialog. With removeMode set, the next command
// from a control in a used row deletes that row.
struct WarpDialog {
    bool removeMode = false;
    bool filling = false; // the dialog's own writes into the edits are not the user's
};

// Setting the text of an edit raises EN_CHANGE while the call is still running. Without the flag,
// the text rounded to five decimals would be read back into the table, turning a third into
// 0.33333.
void Refill(WarpDialog& d, WindowHandle dialog) {
    d.filling = true;
    FillControlPointRows(dialog);
    d.filling = false;
}

// Returns 1 for a message it has dealt with and 0 to leave it to the default handling. The order
// of the tests matters: a pending removal comes first, then the row controls, then the buttons.
intptr_t WarpEditProc(WarpDialog& d, WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    if (message == ui::WM_INITDIALOG) {
        Shell.DialogCancelled = 0;
        d.removeMode = false;
        ControlPoints.AddControlPointMode = 0;
        // A request left from an earlier showing must not be acted on when this one closes, since
        // the command handler reads this value after the dialog has gone.
        ControlPoints.WarpPointFromDialog = 0;
        Refill(d, dialog);
        return 1;
    }
    if (message != ui::WM_COMMAND) return 0;
    const int id = int(ui::LoWord(wParam));
    const unsigned code = ui::HiWord(wParam);
    auto& t = ControlPoints;
    const int row = RowOfControl(id);
    // The notification code is not looked at, so entering an edit field is enough to pick the row.
    // This stands before the edit and check box handling so that a click on a check box removes
    // the row instead of switching it.
    if (d.removeMode && row >= 0 && row < t.Count) {
        d.removeMode = false;
        (void)RemoveControlPointRow(row);
        Refill(d, dialog);
        return 1;
    }
    if (row >= 0 && id >= WarpRowFieldId && id < WarpRowUseId) {
        if (d.filling || code != ui::EN_CHANGE) return 1;
        if (row >= t.Count || t.Rows[row].Number == 0) {
            // An empty row takes no coordinates: Add (Keybd) makes a row first.
            d.filling = true;
            (void)ui::SetDlgItemText(dialog, id, "");
            d.filling = false;
            return 1;
        }
        std::string text = ui::GetDlgItemText(dialog, id);
        // The cut applies only to the text that is parsed; the edit itself keeps what was typed.
        if (text.size() > 30) text.resize(30);
        char* end = nullptr;
        // strtod takes the longest leading number, so "12abc" is read as 12. Each keystroke is
        // stored at once, without waiting for OK.
        const double v = std::strtod(text.c_str(), &end);
        // Text that is no number (yet) leaves the field as it was.
        if (end == text.c_str() || !std::isfinite(v) || std::fabs(v) > 1.0e9) return 1;
        ControlPoint& p = t.Rows[row];
        // The division by 20 picks the column: WarpRowFieldId + 45 gives 45 / 20 = 2, TargetX, and
        // its row is 5.
        double* fields[4] = {&p.SourceX, &p.SourceY, &p.TargetX, &p.TargetY};
        *fields[(id - WarpRowFieldId) / 20] = v;
        return 1;
    }
    if (row >= 0 && id >= WarpRowUseId && id < WarpRowUseId + ControlPointCapacity) {
        if (row < t.Count && t.Rows[row].Number != 0) t.Rows[row].Enabled = t.Rows[row].Enabled != 0 ? 0.0 : 1.0;
        (void)ui::CheckDlgButton(dialog, id, row < t.Count && t.Rows[row].Enabled != 0 ? 1u : 0u);
        return 1;
    }
    // Any command that gets this far calls off a pending removal; only the Remove button sets it
    // again.
    d.removeMode = false;
    switch (id) {
    case WarpRemoveId:
        d.removeMode = true;
        return 1;
    case WarpAddKeyboardId:
        // The table is full at this point, and a further row would be written past the capacity.
        if (t.Count >= ControlPointCapacity) {
            (void)ui::MessageBeep(0);
            return 1;
        }
        // The new row goes in behind the last one and is numbered from 1: with three rows in the
        // table, index 3 gets number 4. It starts switched on with zero coordinates, ready for
        // typing.
        t.Rows[t.Count] = ControlPoint{double(t.Count + 1), 0, 0, 0, 0, 1.0};
        ++t.Count;
        Refill(d, dialog);
        return 1;
    case WarpAddEdgesId: {
        // The DC and the rectangle belong to the main window's view, not to the dialog.
        const ui::WindowDc dc(Shell.MainWindowHandle);
        (void)AddEdgeControlPoints(dc.get(), PixelAccess.ViewRect);
        Refill(d, dialog);
        return 1;
    }
    case WarpNewId:
        ClearControlPoints();
        Refill(d, dialog);
        return 1;
    case WarpLoadId:
        // A result of 0 from the browse call means there is a path to read. The rows are refilled
        // either way.
        if (BrowseControlPointsFile(dialog, "Load Control Points File") == 0)
            (void)ReadControlPointsFile(FileDialogs.ControlPointsFile.Path);
        Refill(d, dialog);
        return 1;
    case WarpSaveId:
        if (BrowseControlPointsFile(dialog, "Save As Control Points File") == 0)
            (void)WriteControlPointsFile(FileDialogs.ControlPointsFile.Path);
        return 1;
    case WarpAddMouseId:
        // 1 asks the command handler to start the mouse tool. The dialog has to close first
        // because it is modal and the point is picked in the main window.
        ControlPoints.WarpPointFromDialog = 1;
        (void)ui::EndDialog(dialog, ui::IDOK);
        return 1;
    case WarpRunId:
        ControlPoints.AddControlPointMode = 0;
        // 2 asks the command handler to run the warp once the dialog is closed.
        ControlPoints.WarpPointFromDialog = 2;
        (void)ui::EndDialog(dialog, ui::IDOK);
        return 1;
    case ui::IDOK:
        (void)ui::EndDialog(dialog, ui::IDOK);
        return 1;
    case ui::IDCANCEL:
        // Cancel sets the flag but does not roll the table back: changes to the rows went straight
        // into ControlPoints.
        Shell.DialogCancelled = 1;
        (void)ui::EndDialog(dialog, ui::IDCANCEL);
        return 1;
    case DialogHelpButtonId:
        ShowDialogHelp(dialog, WarpEditHelpContext);
        return 1;
    default:
        return 0;
    }
}

// DialogBox returns only when the dialog has closed, so the callback can safely hold d by
// reference, and the request is read afterwards.
int ViewEditControlPointsHandler(WindowHandle window) {
    WarpDialog d;
    (void)ui::DialogBox("WARPEDIT", window, [&d](WindowHandle dialog, unsigned message, ui::WPARAM w, ui::LPARAM l) {
        return WarpEditProc(d, dialog, message, w, l);
    });
    const int request = ControlPoints.WarpPointFromDialog;
    if (request == 1) {
        (void)DispatchCommand(window, AddMouseControlPointCommand);
        ControlPoints.WarpPointFromDialog = 1; // the dialog opens again after the point
    } else if (request == 2) {
        // Cleared before the run, so that a point added later with the mouse does not act on an
        // old request.
        ControlPoints.WarpPointFromDialog = 0;
        (void)DispatchCommand(window, WarpRunCommand);
    }
    return 0;
}

int AddMouseControlPointHandler(WindowHandle) {
    if (!HaveRaster()) {
        (void)ShowMessage("No Raster File Loaded", "Raster Error");
        return -1;
    }
    // A second start while the tool waits would take the tool's own pointer mode as the one to go
    // back to, and the plain pointer would never return.
    if (ControlPoints.AddControlPointMode == 1) return 0;
    // CompleteAddControlPointTool puts this mode back after the point has been taken.
    Mouse.SavedPointerMode = ToolModes.PointerMode;
    ToolModes.PointerMode = 0;
    ControlPoints.AddControlPointMode = 1;
    ShowStatusPrompt(ExportScaleSettings.MeasureType == 10 ? "Select src(X,Y) > *Geo dest(X,Y) ctrl points."
                                                           : "Select src(X,Y) > dest(X,Y) ctrl points.");
    return 0;
}

int ViewControlPointsHandler(WindowHandle) {
    // Control point numbers start at 1, as DrawControlPointOnView expects.
    for (int n = 1; n <= ControlPoints.Count; ++n)
        DrawControlPointOnView(n);
    return 0;
}

// Files an undo step for the whole raster, then warps it. If no step can be filed, nothing is
// warped, so a warp made here can be undone.
int WarpRunHandler(WindowHandle window) {
    if (!HaveRaster()) {
        (void)ShowMessage("No Raster File Loaded", "Raster Error");
        return -1;
    }
    (void)EnterRasterEditMode(window);
    const WaitCursorScope wait;
    const int savedState = Startup.RasterSaved;
    if (!SaveWholeRasterForUndo("Warp not possible.")) return -1;
    if (RunWarp() != 0) {
        // The raster is as it was: the step filed for it goes again.
        (void)DispatchCommand(window, UndoRasterCommand);
        // Set after the undo command, so that the unsaved state from before the attempt is what
        // remains whatever that command does to it.
        Startup.RasterSaved = savedState;
        return -1;
    }
    Startup.RasterSaved = 0;
    if (ui::IsWindow(window)) (void)ui::InvalidateRect(window, nullptr, false);
    return 0;
}

} // namespace

// The first pass finds the largest error in each direction, the second writes the rows; a star can
// only be placed once all rows have been compared. It also clears the residuals of rows that are
// unused or switched off, so old errors do not linger in the table.
void FillControlPointRows(WindowHandle dialog) {
    auto& t = ControlPoints;
    int worstX = -1, worstY = -1;
    double largestX = 0, largestY = 0;
    for (int r = 0; r < ControlPointCapacity; ++r) {
        if (r >= t.Count || t.Rows[r].Enabled != 1.0) {
            t.ResidualX[r] = t.ResidualY[r] = 0;
            continue;
        }
        // The comparison is by size without sign and strict: with 1.20, -3.40 and 3.40 the second
        // row gets the star, as the first of two equals. If all are zero, the index stays -1 and
        // no row is starred.
        if (std::fabs(t.ResidualX[r]) > largestX) largestX = std::fabs(t.ResidualX[r]), worstX = r;
        if (std::fabs(t.ResidualY[r]) > largestY) largestY = std::fabs(t.ResidualY[r]), worstY = r;
    }
    for (int r = 0; r < ControlPointCapacity; ++r) {
        ShowRow(dialog, r);
        const bool shown = r < t.Count && t.Rows[r].Number != 0 && t.Rows[r].Enabled == 1.0;
        const auto error = [&](double v, bool worst) {
            if (!shown) return std::string();
            return std::string(FormatMessage(worst ? "* %6.2f" : "%6.2f", v));
        };
        (void)ui::SetDlgItemText(dialog, WarpRowErrorXId + r, error(t.ResidualX[r], r == worstX));
        (void)ui::SetDlgItemText(dialog, WarpRowErrorYId + r, error(t.ResidualY[r], r == worstY));
    }
}

// Draws by inverting, so a second call with the same point takes the circle away again.
void DrawControlPointMarker(gdi::DcHandle dc, int x, int y) {
    if (!dc) return;
    // RestoreDC below takes back the clipping and the mapping set here, leaving the caller's DC as
    // it came.
    const int saved = gdi::SaveDC(dc);
    ClipToRasterView(dc);
    SetClientMapping(dc); // clipped to the raster, drawn in client pixels
    const int oldRop = gdi::SetROP2(dc, gdi::R2_NOT);
    const gdi::GdiObject oldBrush = gdi::SelectObject(dc, gdi::GetStockObject(gdi::NULL_BRUSH));
    (void)gdi::Ellipse(dc, x - 8, y - 8, x + 8, y + 8);
    (void)gdi::SelectObject(dc, oldBrush);
    (void)gdi::SetROP2(dc, oldRop);
    (void)gdi::RestoreDC(dc, saved);
    if (RasterSelection.SelectionPolygonShown == 1) DrawDrawnPolygon(dc, gdi::R2_NOT, 0);
}

namespace {

// The feedback drawn once more goes (inversion).
void DrawAddFeedback(gdi::DcHandle dc) {
    const auto& t = ControlPoints;
    DrawControlPointMarker(dc, t.FeedbackFrom.x, t.FeedbackFrom.y);
    // The marker has already restored the DC, so clipping and mapping are set up again for the
    // line.
    const int saved = gdi::SaveDC(dc);
    ClipToRasterView(dc);
    SetClientMapping(dc); // clipped to the raster, drawn in client pixels
    const int oldRop = gdi::SetROP2(dc, gdi::R2_NOT);
    (void)gdi::MoveToEx(dc, t.FeedbackFrom.x, t.FeedbackFrom.y, nullptr);
    (void)gdi::LineTo(dc, t.FeedbackTo.x, t.FeedbackTo.y);
    (void)gdi::SetROP2(dc, oldRop);
    (void)gdi::RestoreDC(dc, saved);
}

// Relies on FeedbackFrom and FeedbackTo still holding the points last drawn. When nothing is shown
// it must not draw, because the inversion would then put feedback on the screen.
void EraseAddFeedback(WindowHandle window) {
    auto& t = ControlPoints;
    if (t.FeedbackShown == 0) return;
    t.FeedbackShown = 0;
    const ui::WindowDc dc(window);
    if (dc.get()) DrawAddFeedback(dc.get());
}

// The image point of a client point as the tool takes it: whole pixels in raster edit mode.
ViewPoint ToolImagePoint(gdi::Point p) {
    const int offset = ToolCursor.ToolPixelOffset;
    const ViewPoint v = ClientToImage(p.x - offset, p.y - offset);
    // floor picks the pixel that contains the point, also for negative values: 12.7 becomes 12 and
    // -0.3 becomes -1.
    if (ToolModes.RasterEditMode == 1) return {std::floor(v.x), std::floor(v.y)};
    return v;
}

// The prompt's numbers: image pixels, or map units for the georeferenced export scale.
ViewPoint PromptPoint(ViewPoint v) {
    if (ExportScaleSettings.MeasureType != 10) return v;
    const auto& e = ExportScaleSettings;
    // Image y runs downwards and map y upwards, hence the subtraction from the raster height. With
    // height 100, y 30, tie point 500 and scale 2, the result is (100 - 30 + 500) * 2 = 1140.
    return {(v.x + e.GeRasTiePtX) * e.GeScalePixX, (double(RasterHeight()) - v.y + e.GeRasTiePtY) * e.GeScalePixY};
}

} // namespace

// Acts only while the tool is waiting, the left button is down and a drag is active.
void TrackAddControlPointPointer(WindowHandle window, gdi::Point pointer) {
    auto& t = ControlPoints;
    if (t.AddControlPointMode != 1 || Mouse.LeftButtonDown != 1 || ToolModes.ToolDragActive != 1) return;
    const ui::WindowDc dc(window);
    if (!dc.get()) return;
    // The old feedback has to go before the two points are overwritten; afterwards it could no
    // longer be inverted away.
    if (t.FeedbackShown == 1) DrawAddFeedback(dc.get());
    t.FeedbackFrom = Mouse.RubberBandStart;
    t.FeedbackTo = pointer;
    DrawAddFeedback(dc.get());
    t.FeedbackShown = 1;
    const ViewPoint from = PromptPoint(ToolImagePoint(t.FeedbackFrom)), to = PromptPoint(ToolImagePoint(pointer));
    ShowStatusPrompt(std::string(FormatMessage(ExportScaleSettings.MeasureType == 10
                                                   ? "src(%.2f, %.2f) > *Geo dest(%.2f, %.2f) ctrl points"
                                                   : "src(%.2f, %.2f) > dest(%.2f, %.2f) ctrl points",
                                               from.x, from.y, to.x, to.y)));
}

// Button down gives the source point and button up the target. Returns false when the tool is not
// active, which tells the caller that this click was not taken.
bool CompleteAddControlPointTool(WindowHandle window, gdi::Point down, gdi::Point up) {
    auto& t = ControlPoints;
    if (t.AddControlPointMode != 1) return false;
    EraseAddFeedback(window);
    t.AddControlPointMode = 0;
    // The stored points are image coordinates even for the georeferenced scale; the map units of
    // PromptPoint appear only in the prompt.
    const ViewPoint from = ToolImagePoint(down), to = ToolImagePoint(up);
    {
        // The block gives the window DC back before the dialog is asked to open again.
        const ui::WindowDc dc(window);
        (void)AddControlPoint(dc.get(), from.x, from.y, to.x, to.y);
    }
    ToolModes.PointerMode = Mouse.SavedPointerMode;
    ShowStatusMessage("");
    ShowStatusPrompt("");
    // A point asked for by the dialog opens the dialog again.
    if (t.WarpPointFromDialog == 1 && ui::IsWindow(window))
        (void)ui::PostMessage(window, ui::WM_COMMAND, ui::WPARAM(ViewEditControlPointsCommand), 0);
    // The posted command is handled only after this function has returned, so clearing the request
    // here does not stop the dialog from opening.
    t.WarpPointFromDialog = 0;
    return true;
}

void RegisterWarpCommands() {
    // Hands the drawing routine to the ControlPoints state as a function taking a number from 1,
    // so code holding that state can draw a point without calling into this layer by name.
    ControlPoints.DrawPoint = DrawControlPointOnView;
    RegisterCommandHandler(ViewEditControlPointsCommand, ViewEditControlPointsHandler);
    RegisterCommandHandler(AddMouseControlPointCommand, AddMouseControlPointHandler);
    RegisterCommandHandler(ViewControlPointsCommand, ViewControlPointsHandler);
    RegisterCommandHandler(WarpRunCommand, WarpRunHandler);
}
