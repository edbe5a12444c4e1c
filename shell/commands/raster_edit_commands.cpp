// Raster Edit commands: UnDo, the undo restriction and the paste options, with the window work
// around the image buffers (menus, toolbar button 33, repaint).
#include "shell/commands/raster_edit_commands.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/undo/state.h"
#include "core/undo/undo_files.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "platform/gdi/blit.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_edit/raster_transform.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/main_window.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "shell/bars/toolbar.h"
#include "shell/commands/raster_effects_commands.h"
#include "shell/commands/raster_selection_commands.h"
#include "shell/commands/raster_transform_commands.h"
#include "view/display/main_layout.h"
#include "view/display/scrolling.h"
#include "view/display/view_mapping.h"
#include "view/display/view_repaint.h"

#include <cstring>

using platform::ui::WindowHandle;
namespace ui = platform::ui;

namespace {

constexpr int UndoButton = 33;

void SetUndoButton(bool enabled) {
    SetToolbarButtonBits(UndoButton, UndoButton, enabled ? 0 : ButtonDisabled,
                         enabled ? ButtonDisabled : ButtonChecked);
    if (!enabled) UpdateUndoButtonTip(CurrentToolbarModes());
}

void Repaint(WindowHandle window, bool resized, int left, int top, int right, int bottom) {
    const ui::WindowDc windowDc(window);
    const platform::gdi::DcHandle dc = windowDc.get();
    if (!dc) return;
    ResetViewCache(dc);
    if (resized) {
        ZoomToExtents();
        UpdateViewRect(dc);
        RedrawView(dc, 1);
        (void)RepaintView(dc);
        SetScrollRangesFromImage();
    } else {
        RepaintRasterRect(dc, left, top, right, bottom);
    }
}

// 799: raster undo restricted to the most recent change, or not.
int ToggleUndoRestriction(WindowHandle) {
    UndoFiles.RasterUndoRestricted = UndoFiles.RasterUndoRestricted == 1 ? 0 : 1;
    if (UndoFiles.RasterUndoRestricted == 1) UndoFiles.RasterUndoRing.Slot = 0;
    if (!ImageBuffers.EditBuffer.Exists())
        ShowStatusMessage("");
    else
        ShowStatusMessage(UndoFiles.RasterUndoRestricted == 1 ? "Undo restricted to most recent change" : "");
    return 0;
}

int MergeWith(WindowHandle window) {
    RasterPaste.PasteMergeWith = 1;
    RasterPaste.PasteCopyOver = 0;
    SetMenuCheck(window, PasteMergeWithCommand, true);
    SetMenuCheck(window, PasteCopyOverCommand, false);
    RasterPaste.PasteRasterOp = platform::gdi::SRCAND;
    RasterPaste.PasteOption = platform::gdi::SRCAND;
    return 0;
}

int CopyOver(WindowHandle window) {
    RasterPaste.PasteMergeWith = 0;
    RasterPaste.PasteCopyOver = 1;
    SetMenuCheck(window, PasteCopyOverCommand, true);
    SetMenuCheck(window, PasteMergeWithCommand, false);
    RasterPaste.PasteRasterOp = platform::gdi::SRCAND;
    RasterPaste.PasteOption = platform::gdi::SRCCOPY;
    return 0;
}

int ToggleOutline(WindowHandle window) {
    RasterPaste.PasteOutlineMode = RasterPaste.PasteOutlineMode == 1 ? 0 : 1;
    SetMenuCheck(window, PasteUsingOutlineCommand, RasterPaste.PasteOutlineMode == 1);
    return 0;
}

int ToggleNegate(WindowHandle window) {
    RasterPaste.PasteNegate = RasterPaste.PasteNegate == 1 ? 0 : 1;
    SetMenuCheck(window, PasteNegateCommand, RasterPaste.PasteNegate == 1);
    for (uint8_t& b : ImageBuffers.PasteBuffer.pixels)
        b = uint8_t(255 - b);
    return 0;
}

void RepaintPasteRect(WindowHandle window) {
    const auto& r = RasterSelection.PasteRect;
    Repaint(window, false, r[0] - 1, r[1] - 1, r[2] + 1, r[3] + 1);
}

// 481: the floating image drawn into the raster where it stands; it keeps floating.
int PlacePaste(WindowHandle window) {
    if (!ImageBuffers.PasteBuffer.Exists() || RasterSelection.PastePlacing != 1) return 0;
    const int result = PlaceFloatingPaste(window);
    if (result == 0) {
        Startup.RasterSaved = 0;
        RepaintPasteRect(window);
    }
    return result;
}

// 485: the clipboard's bitmap floats at the middle of the view and is placed there; UnDo takes it
// back out.
int PasteFromClipboardHandler(WindowHandle window) {
    if (Shell.RasterOpen != 1 || WorkingRaster.RasterBits == nullptr) {
        ShowMessage("No Current Raster Image Exists", "Paste Error");
        return -1;
    }
    (void)DispatchCommand(window, RasterEditModeCommand);
    if (PasteFromClipboard(window) != 0) {
        ShowMessage("No ClipBoard Image available.", "ClipBoard Message");
        return -2;
    }
    // The clipboard's image has no outline of its own: it floats as a rectangle, like a paste.
    RasterSelection.SavedSelectionValid = 0;
    RasterSelection.CentrePasteOnPlace = 1;
    if (StartRasterPaste(window) != 0) return -1;
    Startup.RasterSaved = 0;
    RepaintPasteRect(window);
    SetUndoButton(true);
    return 0;
}

bool HaveRaster() {
    return Shell.RasterOpen == 1 && WorkingRaster.RasterBits != nullptr;
}

} // namespace

// Whole-image commands that change the size keep no undo step: they ask first (unless a command
// file runs) and then forget the steps of both kinds.
bool ConfirmRasterUndoLoss(WindowHandle window) {
    if (Shell.CommandFileRunning != 1) {
        FormatMessage("%s\n               %s", "Any current Raster UnDo's will be lost after this option.",
                      "Do you wish to proceed?.");
        if (AskQuestion(Shell.MessageBuffer, "UnDo Warning Message", ui::MB_YESNO | ui::MB_ICONQUESTION) !=
            ui::IDYES)
            return false;
    }
    (void)DeleteUndoFiles(window, kUndoRaster);
    (void)DeleteUndoFiles(window, kUndoVector);
    return true;
}

void RepaintResizedRaster(WindowHandle window) {
    Repaint(window, true, 0, 0, 0, 0);
}

int RotateRasterAndRepaint(WindowHandle window, double angle) {
    RasterTransform.RotationAngle = angle;
    const int result = RotateRasterImage();
    if (result < 0) {
        ShowMessage("", "Raster File Error");
        return result;
    }
    Startup.RasterSaved = 0;
    Repaint(window, true, 0, 0, 0, 0);
    return 0;
}

namespace {

// 800 / 801: a quarter turn anticlockwise or clockwise.
int RotateQuarter(WindowHandle window, double angle) {
    if (!HaveRaster()) {
        ShowMessage2(RasterDocumentNames.RasterFileName, "Raster File has not been opened", "Raster File Error");
        return -1;
    }
    if (!ConfirmRasterUndoLoss(window)) return 0;
    RasterSelection.SelectionPolygonShown = RasterSelection.SelectionPolygonNew = 0;
    return RotateRasterAndRepaint(window, angle);
}

// 472 / 473: undoable like any same-size change.
int Mirror(WindowHandle window, bool vertical) {
    if (!HaveRaster()) {
        ShowMessage("No Raster File Loaded", "Raster Error");
        return -1;
    }
    if (!SaveWholeRasterForUndo("Raster Mirror not possible.")) return -1;
    const int result = vertical ? MirrorRasterVertically() : MirrorRasterHorizontally();
    if (result != 0) return result;
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    Repaint(window, false, 0, 0, h.biWidth - 1, static_cast<int>(RasterHeight()) - 1);
    return 0;
}

} // namespace

int RotateRasterKeyword(WindowHandle window, double angle) {
    if (!HaveRaster() || angle == 0) return 0;
    WaitCursorScope wait;
    (void)DeleteUndoFiles(window, kUndoRaster);
    (void)DeleteUndoFiles(window, kUndoVector);
    return RotateRasterAndRepaint(window, angle);
}

int ScaleRasterKeyword(WindowHandle window, double sx, double sy, int method) {
    if (!HaveRaster()) return 0;
    RasterTransform.RasterScaleX = sx;
    RasterTransform.RasterScaleY = sy;
    WaitCursorScope wait;
    (void)DeleteUndoFiles(window, kUndoRaster);
    (void)DeleteUndoFiles(window, kUndoVector);
    const int result = ScaleRasterImage(sx, sy, method);
    if (result < 0) return result;
    Startup.RasterSaved = 0;
    Repaint(window, true, 0, 0, 0, 0);
    return 0;
}

void InstallRasterEditShellHooks() {
    InstallImageBufferHooks();
    UndoHooks.UndoButtonChanged = [](bool enabled) {
        SetUndoButton(enabled);
        RedrawToolbarButtons(Shell.MainWindowHandle, UndoButton, UndoButton);
    };
    ImageBufferHooks.RasterChanged = [] { Startup.RasterSaved = 0; };
    ImageBufferHooks.UndoTipChanged = [] { UpdateUndoButtonTip(CurrentToolbarModes()); };
}

bool SaveWholeRasterForUndo(const char* refusal) {
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    return SaveRasterAreaForUndo(0, 0, h.biWidth - 1, static_cast<int>(RasterHeight()) - 1, refusal);
}

bool SaveRasterAreaForUndo(int left, int top, int right, int bottom, const char* refusal) {
    InstallRasterEditShellHooks();
    const int result = SaveRasterEdit(left, top, right, bottom);
    if (result == 0) return true;
    if (result != kUndoFileNotWritten) ShowMessage2("Memory management problem.", refusal, "Put Edit Buffer Warning");
    return false;
}

int RasterUndoHandler(WindowHandle window) {
    if (ToolModes.RasterEditMode != 1) return 0;
    InstallRasterEditShellHooks();
    WaitCursorScope wait;
    const bool resized = UndoFiles.RasterUndoKind == 3 && ImageBuffers.EditBuffer.Exists();
    const RasterBuffer& e = ImageBuffers.EditBuffer;
    const int left = e.left, top = e.top, right = e.right, bottom = e.bottom;
    const bool had = e.Exists();
    const int result = RasterUndoCommandStep(window);
    if (result == 0 && had) {
        Startup.RasterSaved = 0;
        Repaint(window, resized, left, top, right, bottom);
    }
    if (ImageBuffers.EditBuffer.Exists() && UndoFiles.RasterUndoKind == 2) {
        // The second half of a two-step change goes with the first.
        UndoFiles.RasterUndoKind = 1;
        if (ui::IsWindow(window)) (void)ui::PostMessage(window, ui::WM_COMMAND, ui::MakeWParam(UndoRasterCommand, 0), 0);
    }
    if (WorkingRaster.BitMapInfo.bmiHeader.biBitCount == 24 && WorkingRaster.ColorTable24 != 1) UpdateWindowTitle();
    return result;
}

void RegisterRasterEditCommands() {
    InstallRasterEditShellHooks();
    RegisterCommandHandler(UndoRasterCommand, RasterUndoHandler);
    RegisterCommandHandler(ToggleRasterUndoRestrictionCommand, ToggleUndoRestriction);
    RegisterCommandHandler(PasteMergeWithCommand, MergeWith);
    RegisterCommandHandler(PasteCopyOverCommand, CopyOver);
    RegisterCommandHandler(PasteOutlineKeyCommand, ToggleOutline);
    RegisterCommandHandler(PasteUsingOutlineCommand, ToggleOutline);
    RegisterCommandHandler(PasteNegateKeyCommand, ToggleNegate);
    RegisterCommandHandler(PasteNegateCommand, ToggleNegate);
    RegisterCommandHandler(PlacePasteCommand, PlacePaste);
    RegisterCommandHandler(PasteFromClipboardCommand, PasteFromClipboardHandler);
    RegisterCommandHandler(RasterRotateAntiClockwiseCommand, [](WindowHandle w) { return RotateQuarter(w, -90); });
    RegisterCommandHandler(RasterRotateClockwiseCommand, [](WindowHandle w) { return RotateQuarter(w, 90); });
    RegisterCommandHandler(MirrorVerticallyCommand, [](WindowHandle w) { return Mirror(w, true); });
    RegisterCommandHandler(MirrorHorizontallyCommand, [](WindowHandle w) { return Mirror(w, false); });
    RegisterRasterEffectsCommands();
    RegisterRasterSelectionCommands();
    RegisterRasterTransformCommands();
}
