// Raster Effects > Rotate > by Degrees and by Line, Skew..., Scale..., and the floating
// selection's turn and scale.
#include "shell/commands/raster_transform_commands.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/undo/raster_undo.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_edit/raster_transform.h"
#include "raster_edit/selection_transform.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/state.h"
#include "shell/app/vector_edit_completion.h"
#include "shell/commands/about_help_commands.h"
#include "shell/commands/raster_edit_commands.h"
#include "view/display/view_mapping.h"
#include "view/display/view_repaint.h"
#include "view/painter/tool_cursor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

using platform::ui::WindowHandle;
namespace ui = platform::ui;

namespace {

constexpr int HelpButton = 3;
constexpr int RotateDegreesEdit = 1000;
constexpr int SkewXEdit = 2891, SkewYEdit = 2892;
constexpr int ScaleXEdit = 1053, ScaleYEdit = 1054, ScaleMethodCombo = 2862;
constexpr const char* ScaleMethods[] = {"Nearest neighbour", "Tile 2x2", "Bicubic", "Bilinear", "BSpline"};

int Send(WindowHandle window, int id) {
    int result = 0;
    (void)DispatchCommand(window, id, &result);
    return result;
}

bool HaveRaster() {
    return Shell.RasterOpen == 1 && WorkingRaster.RasterBits != nullptr;
}

bool NeedRaster() {
    if (HaveRaster()) return true;
    ShowMessage2(RasterDocumentNames.RasterFileName, "Raster File has not been opened", "Raster File Error");
    return false;
}

// An edit's text read as a real from at most its first six characters; false when they hold no
// number.
bool ReadReal(WindowHandle dialog, int id, double* value) {
    const std::string text = ui::GetDlgItemText(dialog, id).substr(0, 6);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

void ShowReal(WindowHandle dialog, int id, const char* format, double value) {
    ui::SetDlgItemText(dialog, id, FormatMessage(format, value));
}

intptr_t RotateDialog(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    switch (message) {
    case ui::WM_INITDIALOG:
        ShowReal(dialog, RotateDegreesEdit, "%.2f", RasterTransform.RotationAngle);
        Shell.DialogCancelled = 0;
        return 1;
    case ui::WM_COMMAND:
        switch (ui::LoWord(wParam)) {
        case ui::IDOK: {
            double angle = 0;
            RasterTransform.RotationAngle = ReadReal(dialog, RotateDegreesEdit, &angle) ? angle : 0.0;
            ui::EndDialog(dialog, ui::IDOK);
            return 1;
        }
        case ui::IDCANCEL:
            RasterTransform.RotationAngle = 0;
            Shell.DialogCancelled = 1;
            ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        case HelpButton:
            (void)ShowHelpTopic(dialog, 15);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

double WithinSkewRange(double v) {
    return std::clamp(v, -45.0, 45.0);
}

intptr_t SkewDialog(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    RasterTransformState& t = RasterTransform;
    switch (message) {
    case ui::WM_INITDIALOG:
        ShowReal(dialog, SkewXEdit, "%.1f", t.RasterSkewX);
        ShowReal(dialog, SkewYEdit, "%.1f", t.RasterSkewY);
        Shell.DialogCancelled = 0;
        return 1;
    case ui::WM_COMMAND:
        switch (ui::LoWord(wParam)) {
        case ui::IDOK: {
            double x = 0, y = 0;
            t.RasterSkewX = ReadReal(dialog, SkewXEdit, &x) ? WithinSkewRange(x) : 0.0;
            t.RasterSkewY = ReadReal(dialog, SkewYEdit, &y) ? WithinSkewRange(y) : 0.0;
            ui::EndDialog(dialog, ui::IDOK);
            return 1;
        }
        case ui::IDCANCEL:
            t.RasterSkewX = t.RasterSkewY = 0;
            Shell.DialogCancelled = 1;
            ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        case HelpButton:
            (void)ShowHelpTopic(dialog, 6011);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

double PositiveOrOne(WindowHandle dialog, int id) {
    double v = 0;
    return ReadReal(dialog, id, &v) && v > 0 ? v : 1.0;
}

intptr_t ScaleDialog(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    RasterTransformState& t = RasterTransform;
    switch (message) {
    case ui::WM_INITDIALOG:
        ShowReal(dialog, ScaleXEdit, "%.3f", t.RasterScaleX);
        ShowReal(dialog, ScaleYEdit, "%.3f", t.RasterScaleY);
        (void)ui::ResetItems(dialog, ScaleMethodCombo);
        for (const char* name : ScaleMethods)
            (void)ui::AddItemString(dialog, ScaleMethodCombo, name);
        t.RasterScaleMethod = std::clamp(t.RasterScaleMethod, 1, 5);
        (void)ui::SetCurSel(dialog, ScaleMethodCombo, t.RasterScaleMethod - 1);
        Shell.DialogCancelled = 0;
        return 1;
    case ui::WM_COMMAND:
        switch (ui::LoWord(wParam)) {
        case ScaleMethodCombo:
            if (ui::HiWord(wParam) == ui::CBN_SELCHANGE) {
                const int chosen = ui::GetCurSel(dialog, ScaleMethodCombo);
                if (chosen >= 0 && chosen < 5) t.RasterScaleMethod = chosen + 1;
                if (t.RasterScaleMethod == 2) {
                    ShowReal(dialog, ScaleXEdit, "%.3f", 2.0);
                    ShowReal(dialog, ScaleYEdit, "%.3f", 2.0);
                }
            }
            return 1;
        case ui::IDOK:
            t.RasterScaleX = PositiveOrOne(dialog, ScaleXEdit);
            t.RasterScaleY = PositiveOrOne(dialog, ScaleYEdit);
            if (t.RasterScaleMethod == 2) t.RasterScaleX = t.RasterScaleY = 2.0;
            ui::EndDialog(dialog, ui::IDOK);
            return 1;
        case ui::IDCANCEL:
            t.RasterScaleMethod = 1;
            t.RasterScaleX = t.RasterScaleY = 1.0;
            Shell.DialogCancelled = 1;
            ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        case HelpButton:
            (void)ShowHelpTopic(dialog, 6012);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// A modal dialog that ran and was confirmed.
bool Confirmed(WindowHandle window, const char* name, ui::DialogProc proc) {
    Shell.DialogCancelled = 0;
    return ui::DialogBox(name, window, std::move(proc)) == ui::IDOK && Shell.DialogCancelled != 1;
}

void ClearAreaSelection() {
    RasterSelection.SelectionPolygonShown = RasterSelection.SelectionPolygonNew = 0;
}

// 176: the raster turned by a typed angle. The dialog comes first, so that Cancel loses nothing.
int RotateByDegrees(WindowHandle window) {
    if (!NeedRaster()) return -1;
    if (!Confirmed(window, "ROTATE", RotateDialog) || RasterTransform.RotationAngle == 0) return 0;
    const double angle = RasterTransform.RotationAngle;
    if (!ConfirmRasterUndoLoss(window)) return 0;
    ClearAreaSelection();
    return RotateRasterAndRepaint(window, angle);
}

bool FloatingImageHeld() {
    return RasterPaste.PasteMoveActive == 1 && ImageBuffers.PasteBuffer.Exists();
}

void RepaintRect(WindowHandle window, int left, int top, int right, int bottom) {
    const ui::WindowDc windowDc(window);
    if (!windowDc.get()) return;
    ResetViewCache(windowDc.get());
    RepaintRasterRect(windowDc.get(), left, top, right, bottom);
}

void RepaintBoth(WindowHandle window, const int32_t (&before)[4]) {
    const auto& r = RasterSelection.PasteRect;
    RepaintRect(window, std::min(before[0], r[0]) - 1, std::min(before[1], r[1]) - 1, std::max(before[2], r[2]) + 1,
                std::max(before[3], r[3]) + 1);
}

// The selection outline of the floating image's rectangle, when none is held.
void OutlineFromPasteRect() {
    const auto& r = RasterSelection.PasteRect;
    RasterSelection.DrawnPolygon = {{double(r[0]), double(r[1])},
                                    {double(r[2]), double(r[1])},
                                    {double(r[2]), double(r[3])},
                                    {double(r[0]), double(r[3])},
                                    {double(r[0]), double(r[1])}};
    RasterSelection.SelectionPolygonShown = 1;
}

// The MoveBuffer becomes the floating image as it stands: the next transform starts from it.
void RebaseMoveBuffer() {
    RasterBuffer& m = ImageBuffers.MoveBuffer;
    m = ImageBuffers.PasteBuffer;
    const auto& r = RasterSelection.PasteRect;
    m.left = r[0], m.top = r[1], m.right = r[2], m.bottom = r[3];
}

// A floating image of another depth than the raster, or larger than it, is drawn in and lifted
// again at the raster's depth; a deeper image on a 1-bit raster is halftoned on the way.
bool MatchPasteBufferToRaster(WindowHandle window, bool limitToImage) {
    const RasterBuffer& p = ImageBuffers.PasteBuffer;
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    if (p.Bits() == h.biBitCount && p.Width() <= h.biWidth && p.Height() <= int64_t(RasterHeight())) return true;
    auto& r = RasterSelection.PasteRect;
    if (RasterPaste.PasteMergeWith == 1) {
        if (HalftonePasteBufferForRaster() != 0) return false;
        RasterPaste.PastePositionX = r[0];
        RasterPaste.PastePositionY = r[1];
        const uint32_t op = RasterPaste.PasteRasterOp;
        RasterPaste.PasteRasterOp = platform::gdi::SRCCOPY;
        const int drawn = PastePasteBuffer(window);
        RasterPaste.PasteRasterOp = op;
        if (drawn != 0) return false;
    }
    if (limitToImage) {
        r[0] = std::max(r[0], 0), r[1] = std::max(r[1], 0);
        r[2] = std::min(r[2], h.biWidth - 1), r[3] = std::min(r[3], int32_t(RasterHeight()) - 1);
    }
    return FillPasteBuffer(window, r[0], r[1], r[2], r[3], 1) == 0;
}

// What 733 and 734 do before arming: with no outline held, the floating image's rectangle becomes
// the outline and the image is brought to the raster's depth; the MoveBuffer takes the image as it
// stands. With an outline held the MoveBuffer is kept: it is the unchanged copy every step starts
// from.
bool PrepareFloatingImage(WindowHandle window, bool limitToImage) {
    if (RasterSelection.SelectionPolygonShown == 1 && ImageBuffers.MoveBuffer.Exists()) return true;
    OutlineFromPasteRect();
    if (!MatchPasteBufferToRaster(window, limitToImage)) return false;
    const auto& r = RasterSelection.PasteRect;
    if (FillMoveBuffer(window, r[0], r[1], r[2], r[3], 0) != 0) return false;
    ImageBuffers.MoveBuffer.pixels = ImageBuffers.PasteBuffer.pixels;
    return true;
}

// A turn or scale the floating image carries becomes part of its unchanged copy, so that the
// other transform starts from the image as it is seen.
void KeepTurn() {
    RasterTransformState& t = RasterTransform;
    if (t.RotationAngle == 0 && t.PreviousRotationAngle == 0) return;
    RebaseMoveBuffer();
    t.RotationAngle = t.PreviousRotationAngle = 0;
}
void KeepScale() {
    RasterTransformState& t = RasterTransform;
    if (t.SelectionScaleX == 1.0 && t.SelectionScaleY == 1.0 && t.PreviousScaleX == 1.0 && t.PreviousScaleY == 1.0)
        return;
    RebaseMoveBuffer();
    t.SelectionScaleX = t.SelectionScaleY = t.PreviousScaleX = t.PreviousScaleY = 1.0;
}

// 733 / 734: a by-cursor transform of the floating image armed, or ended.
int ByCursor(WindowHandle window, bool rotate) {
    RasterTransformState& t = RasterTransform;
    int32_t& flag = rotate ? t.RasterRotateByCursor : t.RasterScaleByCursor;
    int32_t& other = rotate ? t.RasterScaleByCursor : t.RasterRotateByCursor;
    if (other == 1) (void)Send(window, rotate ? RasterScaleByCursorCommand : RasterRotateByCursorCommand);
    if (flag == 1) {
        RebaseMoveBuffer();
        flag = 0;
        t.DragBaseValid = 0;
        if (rotate)
            t.RotationAngle = t.PreviousRotationAngle = 0;
        else
            t.SelectionScaleX = t.SelectionScaleY = t.PreviousScaleX = t.PreviousScaleY = 1.0;
        ToolModes.PointerMode = Mouse.SavedPointerMode;
        ShowStatusMessage("");
        return 0;
    }
    if (!ImageBuffers.PasteBuffer.Exists() || !HaveRaster()) return 0;
    if (rotate && RasterSelection.PastePlacing != 1) return 0;
    if (rotate)
        KeepScale();
    else
        KeepTurn();
    if (!PrepareFloatingImage(window, !rotate)) return -1;
    Mouse.SavedPointerMode = ToolModes.PointerMode;
    ToolModes.PointerMode = 0;
    flag = 1;
    ShowStatusPrompt(rotate ? "Select rotation point" : "Select scale point");
    return 0;
}

// The floating image turned to the angle (degrees, clockwise, counted from the image as it was
// lifted or pasted) from its unchanged copy; the outline turns by the difference. The step is the
// floating image's own placement: UnDo takes it away as it takes away the placement.
int TurnFloatingImage(WindowHandle window, double angle) {
    RasterTransformState& t = RasterTransform;
    if (t.RasterScaleByCursor == 1) (void)Send(window, RasterScaleByCursorCommand);
    KeepScale();
    if (!PrepareFloatingImage(window, false)) return -1;
    const double before = t.RotationAngle;
    int32_t rect[4];
    std::copy(std::begin(RasterSelection.PasteRect), std::end(RasterSelection.PasteRect), rect);
    // The buffers store rows bottom-up: the turn there runs the other way.
    t.RotationAngle = -angle;
    (void)RotateDrawnPolygon();
    const int result = RotateRasterSelection(window);
    if (result != 0) {
        // The outline goes back with the image.
        t.RotationAngle = before;
        (void)RotateDrawnPolygon();
    }
    RepaintBoth(window, rect);
    return result;
}

// The floating image scaled to the factors (counted from the image as it was lifted or pasted).
int ScaleFloatingImage(WindowHandle window, double sx, double sy) {
    RasterTransformState& t = RasterTransform;
    if (t.RasterRotateByCursor == 1) (void)Send(window, RasterRotateByCursorCommand);
    KeepTurn();
    if (!PrepareFloatingImage(window, true)) return -1;
    const double beforeX = t.SelectionScaleX, beforeY = t.SelectionScaleY;
    int32_t rect[4];
    std::copy(std::begin(RasterSelection.PasteRect), std::end(RasterSelection.PasteRect), rect);
    t.SelectionScaleX = sx, t.SelectionScaleY = sy;
    (void)ScaleDrawnPolygon();
    const int result = ScaleRasterSelection(window);
    if (result != 0) {
        t.SelectionScaleX = beforeX, t.SelectionScaleY = beforeY;
        (void)ScaleDrawnPolygon();
    }
    RepaintBoth(window, rect);
    return result;
}

// After a typed turn or scale the pointer goes to the middle of the outline's box and a click
// there is posted, so the floating image is grabbed at its new centre for the next drag.
void PointAtOutlineCentre(WindowHandle window) {
    const std::vector<PointD>& polygon = RasterSelection.DrawnPolygon;
    if (polygon.empty()) return;
    double l = polygon[0].x, t = polygon[0].y, r = l, b = t;
    for (const PointD& q : polygon) {
        l = std::min(l, q.x), t = std::min(t, q.y);
        r = std::max(r, q.x), b = std::max(b, q.y);
    }
    const ViewPoint c = ImageToClient(l + (r - l) * 0.5, t + (b - t) * 0.5);
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || std::fabs(c.x) > 1e9 || std::fabs(c.y) > 1e9) return;
    platform::gdi::Point p{int32_t(c.x), int32_t(c.y)};
    if (!ui::ClientToScreen(window, &p) || !ui::SetCursorPos(p.x, p.y)) return;
    SimulateMouseClick(1);
}

// 792: the floating image turned by a typed angle. The dialog shows the turn the image has; Cancel
// or 0 leaves it as it is.
int RotateSelectionByValue(WindowHandle window) {
    if (!FloatingImageHeld()) return 0;
    RasterTransformState& t = RasterTransform;
    const double stored = t.RotationAngle;
    t.RotationAngle = stored == 0 ? 0.0 : -stored;
    const bool confirmed = Confirmed(window, "ROTATE", RotateDialog);
    const double angle = t.RotationAngle;
    t.RotationAngle = stored;
    if (!confirmed || angle == 0) return 0;
    const int result = TurnFloatingImage(window, angle);
    if (result == 0) PointAtOutlineCentre(window);
    return result;
}

// The factors of the vector scale dialog, used here for the floating image.
struct ScaleFactors {
    double x = 1.0, y = 1.0;
};
ScaleFactors DialogFactors;

constexpr int VectorScaleXEdit = 2215, VectorScaleYEdit = 2216;

intptr_t ScaleVectorDialog(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    switch (message) {
    case ui::WM_INITDIALOG:
        ShowReal(dialog, VectorScaleXEdit, "%.3f", DialogFactors.x);
        ShowReal(dialog, VectorScaleYEdit, "%.3f", DialogFactors.y);
        Shell.DialogCancelled = 0;
        return 1;
    case ui::WM_COMMAND:
        switch (ui::LoWord(wParam)) {
        case ui::IDOK:
            DialogFactors.x = PositiveOrOne(dialog, VectorScaleXEdit);
            DialogFactors.y = PositiveOrOne(dialog, VectorScaleYEdit);
            ui::EndDialog(dialog, ui::IDOK);
            return 1;
        case ui::IDCANCEL:
            DialogFactors = {};
            Shell.DialogCancelled = 1;
            ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        case HelpButton:
            (void)ShowHelpTopic(dialog, 6013);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// 840: the floating image scaled by typed factors. Cancel or both factors 1.0 leave it as it is.
int ScaleSelectionByValue(WindowHandle window) {
    if (!FloatingImageHeld()) return 0;
    RasterTransformState& t = RasterTransform;
    DialogFactors = {t.SelectionScaleX, t.SelectionScaleY};
    if (!Confirmed(window, "SCALEVECTOR", ScaleVectorDialog)) return 0;
    if (DialogFactors.x == 1.0 && DialogFactors.y == 1.0) return 0;
    const int result = ScaleFloatingImage(window, DialogFactors.x, DialogFactors.y);
    if (result == 0) PointAtOutlineCentre(window);
    return result;
}

// 672: the Line tool is borrowed for a reference line (Ctrl+L's tool); when that line is done,
// the turn that levels it is taken out of the raster, or out of the floating image drawn over.
int RotateByLine(WindowHandle window) {
    RasterTransformState& t = RasterTransform;
    if (t.ReferenceLineDone != 1) {
        if (!NeedRaster()) return -1;
        return Send(window, SkewLineCommand);
    }
    t.ReferenceLineDone = 0;
    double angle = VectorToolShell.RotationAngle;
    if (!HaveRaster()) return 0;
    if (angle == 0) {
        // A level or upright line gives no turn: it is asked for.
        t.RotationAngle = 0;
        if (!Confirmed(window, "ROTATE", RotateDialog) || t.RotationAngle == 0) return 0;
        angle = t.RotationAngle;
    }
    // On the floating image the line's turn adds to the turn the image already has.
    if (FloatingImageHeld()) return TurnFloatingImage(window, -t.RotationAngle + angle);
    if (!ConfirmRasterUndoLoss(window)) return 0;
    ClearAreaSelection();
    return RotateRasterAndRepaint(window, angle);
}

// 882: the raster sheared by the two angles, each of 45 degrees shearing by the full width or
// height. One angle alone shears on its axis.
int Skew(WindowHandle window) {
    if (!NeedRaster()) return -1;
    RasterTransformState& t = RasterTransform;
    if (Shell.CommandFileRunning != 1 && !Confirmed(window, "RASTERSKEW", SkewDialog)) return 0;
    if (t.RasterSkewX == 0 && t.RasterSkewY == 0) return 0;
    if (!ConfirmRasterUndoLoss(window)) return 0;
    ClearAreaSelection();
    const int result = ShearRasterImage(t.RasterSkewX / 45, -t.RasterSkewY / 45, 0);
    if (result < 0) {
        ShowMessage("", "Raster File Error");
        return result;
    }
    Startup.RasterSaved = 0;
    RepaintResizedRaster(window);
    return 0;
}

// 187: the raster resized by the SCALERASTER values. The dialog comes before the undo question, so
// that Cancel loses nothing.
int Scale(WindowHandle window) {
    if (!NeedRaster()) return -1;
    RasterTransformState& t = RasterTransform;
    if (Shell.CommandFileRunning != 1 && !Confirmed(window, "SCALERASTER", ScaleDialog)) return 0;
    if (!(t.RasterScaleX > 0) || !(t.RasterScaleY > 0)) return 0;
    if (t.RasterScaleX == 1.0 && t.RasterScaleY == 1.0 && t.RasterScaleMethod <= 2) return 0;
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    if (RefuseSmoothScale(bits, t.RasterScaleMethod) != 0) return 0;
    if (!ConfirmRasterUndoLoss(window)) return 0;
    ClearAreaSelection();
    const int result = ScaleRasterImage(t.RasterScaleX, t.RasterScaleY, t.RasterScaleMethod);
    if (result < 0) return result;
    Startup.RasterSaved = 0;
    RepaintResizedRaster(window);
    return 0;
}

} // namespace

intptr_t RotateDlgProc(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM lParam) {
    return RotateDialog(dialog, message, wParam, lParam);
}

void RegisterRasterTransformCommands() {
    RegisterCommandHandler(RasterRotateByDegreesCommand, RotateByDegrees);
    RegisterCommandHandler(RotateByLineCommand, RotateByLine);
    RegisterCommandHandler(SkewCommand, Skew);
    RegisterCommandHandler(RasterScaleCommand, Scale);
    RegisterCommandHandler(RasterRotateByCursorCommand, [](WindowHandle w) { return ByCursor(w, true); });
    RegisterCommandHandler(RasterScaleByCursorCommand, [](WindowHandle w) { return ByCursor(w, false); });
    RegisterCommandHandler(RotateSelectionByValueCommand, RotateSelectionByValue);
    RegisterCommandHandler(ScaleSelectionByValueCommand, ScaleSelectionByValue);
}
