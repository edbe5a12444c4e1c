// Vector Edit > Modify: the whole-drawing transforms and attribute passes, and the command-file
// forms of rotating and scaling.
#include "shell/commands/whole_drawing_commands.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window_dc.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/state.h"
#include "shell/commands/about_help_commands.h"
#include "vector_edit/arrow_lines.h"
#include "vector_edit/dash_lines.h"
#include "vector_edit/drawing_transforms.h"
#include "vector_edit/raster_attributes.h"
#include "vector_edit/state.h"
#include "vector_edit/type_passes.h"
#include "vector_formats/state.h"
#include "view/display/main_layout.h"
#include "view/display/view_mapping.h"
#include "view/display/view_repaint.h"
#include "view/painter/state.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace ui = platform::ui;
using ui::WindowHandle;

namespace {

// Changes the open drawing as a whole: it turns and scales it, takes widths and colours from the
// raster, swaps solid types, sets Z values and recognises dash and arrow lines. Values travel
// through shared state: the dialog procedures write VectorEdit and Shell.DialogCancelled, and a
// handler reads them once DialogBox has returned; while a command file runs, the dialog is skipped
// and the stored values are used as they stand. Rotating and scaling delete the vector undo files
// before any record changes, and the menu forms ask for consent first. The keyword forms share
// RotateDrawing and ScaleDrawing with the menu but ask nothing.
constexpr int kScaleXEdit = 2215, kScaleYEdit = 2216;
constexpr int kValueEdit = 1000;
constexpr int kScaleHelpTopic = 6013;

// An edit's text as a decimal number from its first `chars` characters; 0.0 when it holds none,
// and never a value that is not finite.
double EditValue(WindowHandle dialog, int id, size_t chars) {
    // The cut comes before the conversion: with chars 6, "0.12345" is read as 0.1234. atof stops
    // at the first character that does not fit, so "12abc" gives 12, and a typed "inf" or "nan" is
    // turned into 0.0 by the finite test.
    const std::string text = ui::GetDlgItemText(dialog, id).substr(0, chars);
    const double v = std::atof(text.c_str());
    return std::isfinite(v) ? v : 0.0;
}

// Runs another command through the command table, as if it had been chosen. The result is dropped,
// so a failure there does not stop the caller.
void Send(WindowHandle window, int id) {
    (void)DispatchCommand(window, id, nullptr);
}

// The whole view again after the drawing moved or the canvas changed.
void RebuildView(WindowHandle window) {
    const ui::WindowDc dc(window);
    ResetViewCache(dc.get());
    // The zoom and the view rectangle are brought up to date before the two drawing calls, so that
    // these work with the mapping of the changed canvas.
    ZoomToExtents();
    UpdateViewRect(dc.get());
    RedrawView(dc.get(), 1);
    (void)RepaintView(dc.get());
}

void RepaintWholeView(WindowHandle window) {
    const ui::WindowDc dc(window);
    // Without a device context the repaint is skipped; the change already made to the drawing
    // stands.
    if (dc.get()) (void)RepaintView(dc.get());
}

// Only Yes counts as consent. The callers ask before they delete an undo file or touch a record,
// so a No leaves the drawing and its undo steps as they were.
bool UndoLossAccepted() {
    const std::string text = FormatMessage("%s\n               %s", "Any current Vector UnDo's will be lost after this option.",
                                           "Do you wish to proceed?.");
    return AskQuestion(text, "UnDo Warning Message", ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
}

void DropSelection(WindowHandle window) {
    // With nothing selected the marks need no pass over the drawing, and no device context is
    // fetched. Otherwise selected entities become plain, and NewVectorMark follows so that it does
    // not stay on the old mark.
    if (FindMarkedEntity(0, 0, kMarkSelected, 1) != 1) return;
    const ui::WindowDc dc(window);
    (void)ChangeEntityMarks(dc.get(), 0, 0, kMarkSelected, 1, kMarkPlain, 1);
    VectorDrawingState.NewVectorMark = kMarkPlain;
}

// The drawing turned about the canvas centre by VectorEdit.RotationAngle; over a raster the canvas
// stays the raster's.
int RotateDrawing() {
    // The angle is not among the arguments, so a caller has to store it in
    // VectorEdit.RotationAngle before this call.
    return RotateVectors(1, 0.0, 0.0, 0, 0, kMarkPlain, 0, 0);
}

// The scale of the menu item and the keyword: separate factors for the call, about (0, 0) over a
// raster (its size stays), else onto a scaled canvas.
int ScaleDrawing(double sx, double sy) {
    VectorEditStateRecord& v = VectorEdit;
    v.SelectionScaleFactors[0] = sx;
    v.SelectionScaleFactors[1] = sy;
    // Zero selects the two separate factors set above for this one call. The uniform factor is put
    // back to 1.0 whether the scaling succeeded or failed, so that the zero does not reach a later
    // scaling.
    v.UniformScaleFactor = 0.0;
    const int mode = Shell.RasterOpen == 1 ? 0 : 1;
    const int result = ScaleVectors(mode, 0.0, 0.0, 0, 0, kMarkPlain, 0, 1);
    v.UniformScaleFactor = 1.0;
    return result;
}

// True for factors that can be applied and would alter something: (1, 2) passes, (1, 1) changes
// nothing, and (0, 2) or (-1, 1) is refused, so mirroring is not possible this way.
bool FactorsChange(double sx, double sy) {
    return std::isfinite(sx) && std::isfinite(sy) && sx > 0 && sy > 0 && !(sx == 1.0 && sy == 1.0);
}

// The angle is read from the field on OK alone, so Cancel leaves the earlier one in place. A
// return of 1 marks a message as handled; 0 leaves it to the default dialog handling.
intptr_t RotateDialog(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    switch (message) {
    case ui::WM_INITDIALOG:
        ui::SetDlgItemText(dialog, kValueEdit, FormatMessage("%.2f", VectorEdit.RotationAngle));
        Shell.DialogCancelled = 0;
        return 1;
    case ui::WM_COMMAND:
        switch (ui::LoWord(wParam)) {
        case ui::IDOK:
            VectorEdit.RotationAngle = EditValue(dialog, kValueEdit, 10);
            ui::EndDialog(dialog, ui::IDOK);
            return 1;
        case ui::IDCANCEL:
            Shell.DialogCancelled = 1;
            ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// 816, 817, 818: the drawing turned about the canvas centre; the undo files go first.
int Rotate(WindowHandle window, int id) {
    if (Shell.VectorOpen != 1) {
        (void)ShowMessage2(VectorFile.VectorFileName, "Vector File has not been opened", "Vector File Error");
        return -1;
    }
    // Positive angles turn clockwise: the two fixed items use -90 and 90, and the item by degrees
    // replaces this starting value with the stored angle.
    double angle = id == VectorRotateAntiClockwiseCommand ? -90.0 : 90.0;
    if (id == VectorRotateByDegreesCommand) {
        // The angle is asked first, so that Cancel costs no undo step.
        if (Shell.CommandFileRunning != 1) {
            // Cleared beforehand, so that a cancel left over from another dialog cannot stop this
            // command.
            Shell.DialogCancelled = 0;
            if (ui::DialogBox("ROTATE", window, RotateDialog) != ui::IDOK || Shell.DialogCancelled == 1)
                return 0;
        }
        angle = VectorEdit.RotationAngle;
    }
    // Comes before the question and the deletion, so a turn by nothing costs no undo steps. A
    // field holding no number reads as 0.0 and ends here too.
    if (angle == 0.0 || !std::isfinite(angle)) return 0;
    if (!UndoLossAccepted()) return 0;
    (void)DeleteUndoFiles(window, kUndoRaster);
    (void)DeleteUndoFiles(window, kUndoVector);
    // Each edit mode that is on is sent its own command before the records turn; a mode that is
    // off is sent nothing.
    if (ToolModes.RasterEditMode == 1) Send(window, RasterEditModeCommand);
    if (ToolModes.VectorEditMode == 1) Send(window, VectorEditModeCommand);
    DropSelection(window);
    // RotateDrawing takes the angle from here. The fixed items overwrite the stored value as well,
    // so 90 or -90 replaces what was last typed.
    VectorEdit.RotationAngle = angle;
    const int result = RotateDrawing();
    RebuildView(window);
    return result < 0 ? result : 0;
}

// 186: Scale... with the factors of the dialog.
int Scale(WindowHandle window) {
    if (Shell.VectorOpen != 1) {
        (void)ShowMessage2(VectorFile.VectorFileName, "Vector File has not been opened", "Vector File Error");
        return -1;
    }
    VectorEditStateRecord& v = VectorEdit;
    if (Shell.CommandFileRunning != 1) {
        Shell.DialogCancelled = 0;
        if (ui::DialogBox("SCALEVECTOR", window, ScaleVectorDialogProc) != ui::IDOK) return 0;
    }
    // Tested after the dialog, since the factors may also come from a command file. Leaving here
    // keeps the undo files.
    if (!FactorsChange(v.VectorScaleX, v.VectorScaleY)) return 0;
    if (!UndoLossAccepted()) return 0;
    (void)DeleteUndoFiles(window, kUndoVector);
    DropSelection(window);
    const int result = ScaleDrawing(v.VectorScaleX, v.VectorScaleY);
    return result < 0 ? result : 0;
}

// Both conditions are needed: the open flag and the pixels in memory. The user is told the reason
// here, so callers just return -1.
bool NeedRasterImage() {
    if (Shell.RasterOpen == 1 && WorkingRaster.RasterBits != nullptr) return true;
    (void)ShowMessage("No Current Raster Image Exists", "Raster File Error");
    return false;
}

// 869: the widths of the drawn lines under the vectors become their pen widths.
int WidthsFromRaster(WindowHandle window) {
    if (!NeedRasterImage()) return -1;
    // A missing raster is an error, but a missing drawing or work file only means there is nothing
    // to change, which counts as done.
    if (Shell.VectorOpen != 1 || !VectorWorkFileOpen()) return 0;
    const platform::gdi::Rect whole = WholeRasterRect();
    const int result = AssignVectorWidthsFromRaster(whole.left, whole.top, whole.right, whole.bottom);
    // Sent only while widths are not shown, so a view that already shows them is left as it is.
    if (VectorPaint.ShowLineWidths != 1) Send(window, ViewLineWidthsCommand);
    RepaintWholeView(window);
    return result < 0 ? result : 0;
}

// 553 and CHANGEVECTORCOLORSTORASTERCOLORS: the dominant raster colour under each vector and text.
int ColoursFromRaster(WindowHandle window) {
    if (!NeedRasterImage()) return -1;
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    // Images of up to 8 bits pass without this test. A deeper one, such as 24 bits, needs
    // ColorTable24 at 1, or the command stops before the undo files are deleted.
    if (bits > 8 && WorkingRaster.ColorTable24 != 1) {
        (void)ShowMessage("No Palette Exists", "No Palette Error");
        return -1;
    }
    if (Shell.VectorOpen != 1 || !VectorWorkFileOpen()) return 0;
    (void)DeleteUndoFiles(window, kUndoVector);
    const platform::gdi::Rect whole = WholeRasterRect();
    const int result = ChangeVectorColorsToRaster(whole.left, whole.top, whole.right, whole.bottom);
    Send(window, ViewVectorFileCommand);
    return result < 0 ? result : 0;
}

// 795: solid and outline twins swapped.
int SwapTypes(WindowHandle window) {
    const int result = SwapVectorTypes(0);
    RepaintWholeView(window);
    // A negative result counts as a failure only with a drawing open; without one the command ends
    // quietly with 0.
    return result < 0 && Shell.VectorOpen == 1 ? result : 0;
}

// 873: one Z value for the selection (or the drawing).
int AssignZ(WindowHandle window) {
    // Has to be cleared here as well as in the dialog: in a command-file run no dialog opens, and
    // an old cancel would end the command at the test below.
    Shell.DialogCancelled = 0;
    if (Shell.CommandFileRunning != 1 && ui::DialogBox("GETZVALUE", window, ZValueDialogProc) != ui::IDOK) return 0;
    if (Shell.DialogCancelled == 1) return 0;
    const int result = SetVectorZValue(0);
    RepaintWholeView(window);
    return result < 0 && Shell.VectorOpen == 1 ? result : 0;
}

// 603 (Alt+X): dashed runs of short records become dash lines; no undo step, no repaint.
int DashLines(WindowHandle window) {
    // The context is held for the length of the pass and let go on return. The result of the pass
    // is dropped, so the command reports 0 in either case.
    const ui::WindowDc dc(window);
    (void)IdentifyDashLines(dc.get());
    return 0;
}

// 889 (Alt+Y): arrowheads drawn as strokes become arrow lines; no undo step, no repaint.
int ArrowLines(WindowHandle window) {
    const ui::WindowDc dc(window);
    (void)IdentifyArrowLines(dc.get());
    return 0;
}

} // namespace

// The factors go into VectorEdit while the user types, so OK only has to close the dialog. Cancel
// cannot bring back the values shown at the start and sets both factors to 1.0, which means no
// scaling.
intptr_t ScaleVectorDialogProc(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    VectorEditStateRecord& v = VectorEdit;
    switch (message) {
    case ui::WM_INITDIALOG:
        ui::SetDlgItemText(dialog, kScaleXEdit, FormatMessage("%.3f", v.VectorScaleX));
        ui::SetDlgItemText(dialog, kScaleYEdit, FormatMessage("%.3f", v.VectorScaleY));
        return 1;
    case ui::WM_COMMAND:
        switch (ui::LoWord(wParam)) {
        case kScaleXEdit:
        case kScaleYEdit: {
            const int id = ui::LoWord(wParam);
            // Any notification from either field reads that field again. An empty, zero or
            // negative entry becomes 1.0, so "-2" leaves that direction at its size.
            const double value = EditValue(dialog, id, 6);
            (id == kScaleXEdit ? v.VectorScaleX : v.VectorScaleY) = value > 0 ? value : 1.0;
            return 1;
        }
        case ui::IDOK:
            ui::EndDialog(dialog, ui::IDOK);
            return 1;
        case ui::IDCANCEL:
            v.VectorScaleX = v.VectorScaleY = 1.0;
            Shell.DialogCancelled = 1;
            ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        case 3:
            (void)ShowHelpTopic(dialog, kScaleHelpTopic);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// Typing changes only the pending value, so Cancel has nothing to restore. That value is static
// because every message is a separate call, and opening the dialog loads it afresh from
// VectorEdit.ZValue.
intptr_t ZValueDialogProc(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    // The value typed so far; stored only on OK.
    static double pending = 0.0;
    switch (message) {
    case ui::WM_INITDIALOG:
        pending = VectorEdit.ZValue;
        ui::SetDlgItemText(dialog, kValueEdit, FormatMessage("%.3f", pending));
        Shell.DialogCancelled = 0;
        return 1;
    case ui::WM_COMMAND:
        switch (ui::LoWord(wParam)) {
        case kValueEdit:
            pending = EditValue(dialog, kValueEdit, 10);
            return 1;
        case ui::IDOK:
            VectorEdit.ZValue = pending;
            ui::EndDialog(dialog, ui::IDOK);
            return 1;
        case ui::IDCANCEL:
            Shell.DialogCancelled = 1;
            ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// An angle that is not finite is refused before it is stored; any other is kept even when no
// drawing is open. The selection, the edit modes and the raster undo files are left alone, unlike
// in the menu form.
int RotateVectorKeyword(WindowHandle window, double angle) {
    if (!std::isfinite(angle)) return -1;
    VectorEdit.RotationAngle = angle;
    if (Shell.VectorOpen != 1 || angle == 0.0) return 0;
    (void)DeleteUndoFiles(window, kUndoVector);
    const int result = RotateDrawing();
    return result < 0 ? result : 0;
}

int ScaleVectorKeyword(WindowHandle window, double sx, double sy) {
    if (!std::isfinite(sx) || !std::isfinite(sy)) return -1;
    // Stored before the test below, so (2, 0) is kept although it scales nothing and gives 0. Only
    // factors that are not finite are refused with -1 and leave the old ones in place.
    VectorEdit.VectorScaleX = sx;
    VectorEdit.VectorScaleY = sy;
    if (Shell.VectorOpen != 1 || !FactorsChange(sx, sy)) return 0;
    (void)DeleteUndoFiles(window, kUndoVector);
    const int result = ScaleDrawing(sx, sy);
    return result < 0 ? result : 0;
}

// Handlers receive only the window, so the three rotation items bind their id in a small lambda
// and share Rotate. The other items have a handler of their own.
void RegisterWholeDrawingCommands() {
    RegisterCommandHandler(VectorRotateAntiClockwiseCommand,
                           [](WindowHandle w) { return Rotate(w, VectorRotateAntiClockwiseCommand); });
    RegisterCommandHandler(VectorRotateClockwiseCommand,
                           [](WindowHandle w) { return Rotate(w, VectorRotateClockwiseCommand); });
    RegisterCommandHandler(VectorRotateByDegreesCommand,
                           [](WindowHandle w) { return Rotate(w, VectorRotateByDegreesCommand); });
    RegisterCommandHandler(VectorScaleCommand, Scale);
    RegisterCommandHandler(VectorWidthsToRasterWidthsCommand, WidthsFromRaster);
    RegisterCommandHandler(VectorColoursToRasterColoursCommand, ColoursFromRaster);
    RegisterCommandHandler(SwapSolidTypesCommand, SwapTypes);
    RegisterCommandHandler(kAssignZValueCommand, AssignZ);
    RegisterCommandHandler(IdentifyDashLinesCommand, DashLines);
    RegisterCommandHandler(IdentifyArrowLinesCommand, ArrowLines);
}
