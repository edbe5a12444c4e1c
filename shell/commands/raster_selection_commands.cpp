// Raster selection: 724 / 725 apply the state of their sub-mode flag, 727 ends the selection, 737
// and 739 cut or copy the shown selection polygon, and 698 / 699 lead there in raster edit mode;
// 700 and 701 float the selection or the PasteBuffer (741 and 743 do the lifting and placing;
// in vector edit mode they hold the vector selection or the pasted copies instead),
// 726 selects the whole image, and the right button opens the selection's menus.
#include "shell/commands/raster_selection_commands.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_edit/raster_transform.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/main_window.h"
#include "shell/app/menu_state.h"
#include "shell/app/raster_selection_tools.h"
#include "shell/app/state.h"
#include "shell/bars/toolbar.h"
#include "shell/commands/raster_edit_commands.h"
#include "shell/commands/vector_move_paste_keys.h"
#include "view/display/state.h"
#include "view/display/view_repaint.h"

using platform::ui::WindowHandle;
namespace ui = platform::ui;

namespace {

int Send(WindowHandle window, int id) {
    int result = 0;
    (void)DispatchCommand(window, id, &result);
    return result;
}

bool HaveRaster() {
    return Shell.RasterOpen == 1 && WorkingRaster.RasterBits != nullptr;
}

void RepaintSelectionBox(WindowHandle window) {
    const SelectionBox box = SelectionPolygonBox(RasterSelection.DrawnPolygon);
    if (box.right < box.left) return;
    const ui::WindowDc dc(window);
    if (dc.get()) RepaintRasterRect(dc.get(), box.left - 1, box.top - 1, box.right + 1, box.bottom + 1);
}

// 724: selection by cursor window on or off, as SelectByCursorOn says.
int SelectByCursor(WindowHandle window) {
    if (!HaveRaster()) return 0;
    ToolModeState& t = ToolModes;
    if (t.PolygonSelectOn == 1) {
        // The other sub-mode ends without seeing this one's wish, which would end this one too.
        const int wanted = t.SelectByCursorOn;
        t.PolygonSelectOn = t.SelectByCursorOn = 0;
        (void)Send(window, RasterSelectByPolygonCommand);
        t.SelectByCursorOn = wanted;
    }
    if (t.SelectByCursorOn == 1) {
        t.PointerMode = 0;
        t.VectorEraseTool = t.SelectMode = t.RasterEditMode = t.RasterSelectOn = 1;
        t.EraseModeOn = t.EraseOnPick = t.PolygonSelectOn = t.PolygonTool = t.PlainPolygons = 0;
        ToolSelection.ShapeInProgress = 0;
    } else {
        t.PointerMode = 1;
        t.VectorEraseTool = t.SelectMode = t.RasterEditMode = t.RasterSelectOn = t.SelectByCursorOn = 0;
        RasterSelection.SelectionPolygonShown = RasterSelection.SelectionPolygonNew = 0;
        ShowStatusMessage("");
    }
    return 0;
}

// 725: selection by polygon on or off, as PolygonSelectOn says.
int SelectByPolygon(WindowHandle window) {
    if (!HaveRaster()) return 0;
    ToolModeState& t = ToolModes;
    if (t.SelectByCursorOn == 1) {
        const int wanted = t.PolygonSelectOn;
        t.SelectByCursorOn = t.PolygonSelectOn = 0;
        (void)Send(window, RasterSelectByCursorCommand);
        t.PolygonSelectOn = wanted;
    }
    if (t.PolygonSelectOn == 1) {
        t.PointerMode = 0;
        t.PickBoxOn = ToolSelection.SelectOnPick = 0;
        t.SelectMode = t.RasterEditMode = t.RasterSelectOn = t.DrawModeOn = t.PolygonTool = 1;
        t.EraseModeOn = t.PlainPolygons = 0;
        ToolSelection.ShapeInProgress = 0;
    } else {
        t.PointerMode = 1;
        t.PickBoxOn = ToolSelection.SelectOnPick = t.SelectMode = t.DrawModeOn = t.VectorEditMode = 0;
        t.VectorSelectOn = 0;
        t.PolygonSelectOn = t.PolygonTool = 0;
        RasterSelection.SelectionPolygonShown = RasterSelection.SelectionPolygonNew = 0;
    }
    return 0;
}

// 727: the selection polygon is let go and taken off the view.
int ClearSelection(WindowHandle window) {
    const bool shown = RasterSelection.SelectionPolygonShown == 1 || RasterSelection.OutlineDrawn == 1;
    RasterSelection.OutlineDrawn = 0;
    if (RasterSelection.SelectAllOn == 1) {
        RasterSelection.SelectAllOn = 0;
        SetMenuCheck(MainMenu(), RasterSelectAllCommand, false);
    }
    RasterSelection.SelectionPolygonShown = RasterSelection.SelectionPolygonNew = 0;
    (void)Send(window, RasterEditModeCommand);
    if (shown) RepaintSelectionBox(window);
    RasterSelection.DrawnPolygon.clear();
    return 0;
}

// 737 / 739: the shown selection into the buffers and onto the clipboard; a cut clears the area
// after its undo step.
int CutOrCopy(WindowHandle window, bool cut) {
    if (RasterSelection.SelectionPolygonShown != 1 || !HaveRaster()) return 0;
    const int result = CutOrCopyRasterSelection(window, cut);
    if (result != 0) return result;
    const auto& r = RasterSelection.PasteRect;
    const ui::WindowDc dc(window);
    if (dc.get()) RepaintRasterRect(dc.get(), r[0] - 1, r[1] - 1, r[2] + 1, r[3] + 1);
    if (cut) Startup.RasterSaved = 0;
    return 0;
}

// 698 / 699 in raster edit mode: a shown selection polygon or a drawn box is cut or copied.
int EditCutOrCopy(WindowHandle window, bool cut) {
    if (ToolModes.VectorEditMode == 1 && ToolModes.RasterEditMode != 1) return VectorCutOrCopyKey(window, cut);
    if (ToolModes.RasterEditMode != 1) return 0;
    if (ViewMappingState.PendingZoomWindow != 1 && RasterSelection.SelectionPolygonShown != 1) {
        ShowMessage2("No area selected.", "Use the Select Raster tool.", cut ? "Cut Message" : "Copy Message",
                     ui::MB_OK | ui::MB_ICONWARNING);
        return -1;
    }
    const int result = Send(window, cut ? RasterCutCommand : RasterCopyCommand);
    (void)Send(window, RasterEditModeCommand);
    return result;
}

constexpr int PasteButton = 28;

void ReleasePasteButton(WindowHandle window) {
    SetToolbarButtonBits(PasteButton, PasteButton, 0, ButtonChecked | ButtonPressed, false);
    RedrawToolbarButtons(window, PasteButton, PasteButton);
}

void EnableUndoButton() {
    SetToolbarButtonBits(UndoButton, UndoButton, 0, ButtonDisabled);
}

void RepaintPasteRect(WindowHandle window) {
    const auto& r = RasterSelection.PasteRect;
    const ui::WindowDc dc(window);
    if (dc.get() && r[2] >= r[0]) RepaintRasterRect(dc.get(), r[0] - 1, r[1] - 1, r[2] + 1, r[3] + 1);
}

// The floating image is on the raster: the view shows it with its outline, UnDo takes it back, and
// the mouse tool's release drops it elsewhere.
void ShowFloatingImage(WindowHandle window) {
    Startup.RasterSaved = 0;
    EnableUndoButton();
    ToolModes.PointerMode = 0;
    RepaintPasteRect(window);
    DrawSelectionOutline(window);
}

// 700 (722, 730): Move on or off. In raster edit mode the shown selection is lifted and floats
// where it was until a drag drops it elsewhere; the second press leaves it where it lies.
int Move(WindowHandle window) {
    if (ToolModes.VectorEditMode == 1 && ToolModes.RasterEditMode != 1)
        return VectorMoveKey(window);
    if (ToolModes.RasterEditMode != 1 || !HaveRaster()) return 0;
    RasterSelectionState& s = RasterSelection;
    if (s.MoveMode != 1 && ViewMappingState.PendingZoomWindow != 1 && s.SelectionPolygonShown != 1) {
        ShowMessage2("No area selected.", "Use the Select Raster tool.", "Move Message", ui::MB_OK | ui::MB_ICONWARNING);
        return -1;
    }
    if (s.MoveMode == 1) {
        ToolModes.RasterSelectOn = 0;
        EndFloatingImage();
        return 0;
    }
    ClearSelectionPopupItems(MainMenu());
    RedrawToolbarButtons(window, PasteButton, PasteButton);
    s.FloatByCommand = s.FloatIsMove = s.MoveMode = 1;
    ToolModes.RasterSelectOn = 1;
    RasterPaste.PasteMoveActive = 0;
    const int result = Send(window, RasterLiftSelectionCommand);
    if (result != 0) return result;
    ShowStatusPrompt("To Move - click and move mouse");
    return 0;
}

// 741: the shown selection is cut (an undo step) and floats where it was, drawn back there (a
// second step, so that one UnDo takes the placement and the next the cut).
int LiftSelection(WindowHandle window) {
    RasterSelectionState& s = RasterSelection;
    if (s.MoveMode != 1) {
        RasterPaste.PasteMoveActive = 0;
        return 0;
    }
    if (!HaveRaster()) return 0;
    EraseSelectionOutline(window);
    if (LiftRasterSelection(window) != 0) {
        // Nothing lifted: Move is off again and the selection stays as it was.
        EndFloatingImage();
        DrawSelectionOutline(window);
        return -1;
    }
    SetToolbarButtonBits(PasteButton, PasteButton, ButtonDisabled, 0);
    ShowFloatingImage(window);
    return 0;
}

// 743: the PasteBuffer floats, centred on the view, and is placed there; without a floating image
// the menus locked by the selection come back.
int FloatPaste(WindowHandle window) {
    if (ToolModes.RasterEditMode != 1 || !HaveRaster()) return 0;
    if (RasterPaste.PasteMoveActive != 1) {
        UnlockMenusAfterSelection(window, MainMenu());
        EnableUndoButton();
        return 0;
    }
    EraseSelectionOutline(window);
    if (StartRasterPaste(window) != 0) {
        ShowMessage2("Memory management problem.", "Paste not possible.", "Put Edit Buffer Warning");
        return -1;
    }
    RasterTransform.RotationAngle = RasterTransform.PreviousRotationAngle = 0.0;
    RasterTransform.SelectionScaleX = RasterTransform.SelectionScaleY = 1.0;
    RasterTransform.PreviousScaleX = RasterTransform.PreviousScaleY = 1.0;
    ShowFloatingImage(window);
    return 0;
}

// 701 (723, 731, toolbar 28): Paste on or off. In raster edit mode the first press floats the
// PasteBuffer over the view's middle; the second leaves it where it lies.
int Paste(WindowHandle window) {
    if (ToolModes.VectorEditMode == 1 && ToolModes.RasterEditMode != 1)
        return VectorPasteKey(window);
    if (ToolModes.RasterEditMode != 1) return 0;
    if (!HaveRaster()) {
        ShowMessage("No Current Raster Image Exists", "Paste Error");
        ReleasePasteButton(window);
        return -1;
    }
    if (RasterPaste.PasteMoveActive != 1 && !ImageBuffers.PasteBuffer.Exists()) {
        ShowMessage("No image in Paste buffer", "Paste Message");
        ReleasePasteButton(window);
        return -1;
    }
    RasterSelectionState& s = RasterSelection;
    if (RasterPaste.PasteMoveActive == 1) {
        ToolModes.RasterSelectOn = 0;
        EndFloatingImage();
        ReleasePasteButton(window);
        return 0;
    }
    ClearSelectionPopupItems(MainMenu());
    RedrawToolbarButtons(window, PasteButton, PasteButton);
    s.FloatByCommand = s.CentrePasteOnPlace = 1;
    ToolModes.RasterSelectOn = 1;
    RasterPaste.PasteMoveActive = 1;
    const int result = Send(window, RasterFloatPasteCommand);
    if (result != 0) {
        EndFloatingImage();
        ReleasePasteButton(window);
    }
    return result;
}

// 726: the whole image as the selection, or (checked) the selection let go.
int SelectAll(WindowHandle window) {
    if (!HaveRaster()) return 0;
    RasterSelectionState& s = RasterSelection;
    const ui::MenuHandle menu = MainMenu();
    if (s.SelectAllOn == 1) {
        s.SelectAllOn = 0;
        SetMenuCheck(menu, RasterSelectAllCommand, false);
        return Send(window, ClearRasterSelectionCommand);
    }
    s.SelectAllOn = 1;
    SetMenuCheck(menu, RasterSelectAllCommand, true);
    (void)Send(window, RasterEditModeCommand);
    (void)Send(window, ViewRasterFileCommand);
    (void)Send(window, ZoomExtentsCommand);
    const double r = double(WorkingRaster.BitMapInfo.bmiHeader.biWidth) - 1, b = double(RasterHeight()) - 1;
    s.DrawnPolygon = {{0, 0}, {r, 0}, {r, b}, {0, b}, {0, 0}};
    s.SelectionPolygonShown = s.SelectionPolygonNew = 1;
    DrawSelectionOutline(window);
    LockRasterEditMenu(menu);
    DisableRasterEffectItems(menu);
    return 0;
}

// The clear-selection menu of raster edit mode: its one item lets the selection go.
void ShowClearRasterSelectionMenu(WindowHandle window, platform::gdi::Point at) {
    const ui::MenuHandle menu = ui::CreatePopupMenu();
    (void)ui::AppendMenu(menu, ui::MF_STRING, 99999, "Clear Raster Selection");
    const int chosen = ui::TrackPopupMenu(menu, ui::TPM_RETURNCMD | ui::TPM_RIGHTBUTTON, at.x, at.y, window);
    (void)ui::DestroyMenu(menu);
    if (chosen == 99999) (void)Send(window, ClearRasterSelectionCommand);
}

// The items of the raster selection menu that are the menu's own (the rest are command ids).
constexpr unsigned kPasteCompletedItem = 993, kMoveCompletedItem = 994, kScaleCompletedItem = 995,
                   kRotateCompletedItem = 996, kSelectCompletedItem = 998, kSelectAllItem = 771, kClearItem = 772,
                   kUndoItem = 1000;

// The raster selection menu at the pointer: what it offers follows the state of the selection
// (a floating image, a transform by cursor, Move, or the plain selection tool).
void ShowRasterSelectionMenu(WindowHandle window, platform::gdi::Point at) {
    ToolModeState& t = ToolModes;
    RasterSelectionState& s = RasterSelection;
    RasterTransformState& x = RasterTransform;
    namespace u = ui;
    const u::MenuHandle menu = u::CreatePopupMenu();
    const auto add = [](u::MenuHandle m, unsigned id, const char* text, unsigned flags = 0) {
        (void)u::AppendMenu(m, u::MF_STRING | flags, id, text);
    };
    const auto separator = [](u::MenuHandle m) { (void)u::AppendMenu(m, u::MF_SEPARATOR, 0); };
    const auto transforms = [&](unsigned grey) {
        const u::MenuHandle rotate = u::CreatePopupMenu(), scale = u::CreatePopupMenu();
        add(rotate, RasterRotateByCursorCommand, "Cursor", grey);
        add(rotate, RotateSelectionByValueCommand, "Value", grey);
        add(scale, RasterScaleByCursorCommand, "Cursor", grey);
        add(scale, ScaleSelectionByValueCommand, "Value", grey);
        (void)u::AppendMenu(menu, u::MF_POPUP | grey, rotate.value, "Rotate using");
        (void)u::AppendMenu(menu, u::MF_POPUP | grey, scale.value, "Scale using");
    };
    if (RasterPaste.PasteMoveActive == 1 && x.RasterRotateByCursor != 1) {
        if (x.RasterScaleByCursor == 1) {
            add(menu, kScaleCompletedItem, "Scale Completed");
        } else {
            if (s.FloatIsMove == 1)
                add(menu, kMoveCompletedItem, "Move Completed");
            else
                add(menu, kPasteCompletedItem, "Paste Completed");
            separator(menu);
            transforms(0);
        }
    } else if (x.RasterRotateByCursor == 1) {
        add(menu, kRotateCompletedItem, "Rotate Completed");
    } else if (x.RasterScaleByCursor == 1) {
        add(menu, kScaleCompletedItem, "Scale Completed");
    } else if (s.MoveMode == 1) {
        add(menu, kPasteCompletedItem, "Move Completed");
        separator(menu);
        transforms(0);
    } else if (t.SelectByCursorOn == 1 || t.PolygonSelectOn == 1) {
        const unsigned grey = s.SelectionPolygonNew == 1 ? 0u : unsigned(u::MF_GRAYED);
        add(menu, kSelectCompletedItem, "Select Completed");
        separator(menu);
        add(menu, RasterSelectByCursorCommand, "Select by Cursor", t.SelectByCursorOn == 1 ? unsigned(u::MF_CHECKED) : 0u);
        add(menu, RasterSelectByPolygonCommand, "Select by Polygon", t.PolygonSelectOn == 1 ? unsigned(u::MF_CHECKED) : 0u);
        add(menu, kSelectAllItem, "Select All");
        add(menu, kClearItem, "Clear", grey);
        separator(menu);
        add(menu, RasterCutCommand, "Cut", grey);
        add(menu, RasterCopyCommand, "Copy", grey);
        add(menu, RasterLiftSelectionCommand, "Move", grey);
        add(menu, RasterFloatPasteCommand, "Paste", ImageBuffers.PasteBuffer.Exists() ? 0u : unsigned(u::MF_GRAYED));
        const u::MenuHandle options = u::CreatePopupMenu();
        const auto checked = [](int on) { return on == 1 ? unsigned(u::MF_CHECKED) : 0u; };
        add(options, PasteMergeWithCommand, "Merge With", grey | checked(RasterPaste.PasteMergeWith));
        add(options, PasteCopyOverCommand, "Copy Over", grey | checked(RasterPaste.PasteCopyOver));
        add(options, PasteUsingOutlineCommand, "Paste using Outline", grey | checked(RasterPaste.PasteOutlineMode));
        add(options, PasteNegateCommand, "Negate", grey | checked(RasterPaste.PasteNegate));
        (void)u::AppendMenu(menu, u::MF_POPUP | grey, options.value, "Paste Options");
        separator(menu);
        transforms(grey);
        separator(menu);
        const bool undoOff = (Toolbar.ToolbarButtonState[UndoButton] & ButtonDisabled) != 0;
        add(menu, kUndoItem, "Undo", undoOff ? unsigned(u::MF_GRAYED) : 0u);
        RasterPaste.PasteRasterOp = platform::gdi::SRCAND;
        RasterPaste.PasteOption = RasterPaste.PasteCopyOver == 1 ? platform::gdi::SRCCOPY : platform::gdi::SRCAND;
    }
    const unsigned chosen = unsigned(u::TrackPopupMenu(menu, u::TPM_RETURNCMD | u::TPM_RIGHTBUTTON, at.x, at.y, window));
    (void)u::DestroyMenu(menu);
    const bool byCommand = s.FloatByCommand == 1;
    const auto lift = [&] {
        s.FloatIsMove = s.MoveMode = 1;
        RasterPaste.PasteMoveActive = 0;
        (void)Send(window, RasterLiftSelectionCommand);
    };
    switch (chosen) {
    case 0:
        return; // dismissed
    case kSelectCompletedItem:
        (void)Send(window, ClearRasterSelectionCommand);
        return;
    case kSelectAllItem: {
        EraseSelectionOutline(window);
        const double r = double(WorkingRaster.BitMapInfo.bmiHeader.biWidth) - 1, b = double(RasterHeight()) - 1;
        s.DrawnPolygon = {{0, 0}, {r, 0}, {r, b}, {0, b}, {0, 0}};
        s.SelectionPolygonShown = s.SelectionPolygonNew = 1;
        DrawSelectionOutline(window);
        return;
    }
    case kClearItem:
        EraseSelectionOutline(window);
        s.SelectionPolygonShown = s.SelectionPolygonNew = 0;
        return;
    case RasterSelectByCursorCommand:
        if (t.PolygonSelectOn == 1) {
            t.PolygonSelectOn = 0;
            (void)Send(window, RasterSelectByPolygonCommand);
        }
        t.SelectByCursorOn = 1;
        (void)Send(window, RasterSelectByCursorCommand);
        break;
    case RasterSelectByPolygonCommand:
        if (t.SelectByCursorOn == 1) {
            t.SelectByCursorOn = 0;
            (void)Send(window, RasterSelectByCursorCommand);
        }
        t.PolygonSelectOn = 1;
        (void)Send(window, RasterSelectByPolygonCommand);
        break;
    case RasterFloatPasteCommand:
        s.CentrePasteOnPlace = 1;
        RasterPaste.PasteMoveActive = 1;
        if (Send(window, RasterFloatPasteCommand) != 0) EndFloatingImage();
        break;
    case RasterLiftSelectionCommand:
        lift();
        break;
    case RasterScaleByCursorCommand:
    case RasterRotateByCursorCommand:
    case RotateSelectionByValueCommand:
    case ScaleSelectionByValueCommand:
        if (s.PastePlacing != 1) lift();
        if (chosen == RasterScaleByCursorCommand) {
            x.RasterScaleByCursor = 0;
            x.SelectionScaleX = x.SelectionScaleY = x.PreviousScaleX = x.PreviousScaleY = 1.0;
        } else if (chosen == RasterRotateByCursorCommand) {
            x.RasterRotateByCursor = 0;
            x.RotationAngle = x.PreviousRotationAngle = 0.0;
        } else if (chosen == ScaleSelectionByValueCommand) {
            x.RasterScaleByCursor = 0;
        }
        (void)Send(window, int(chosen));
        break;
    case kScaleCompletedItem:
        x.RasterScaleByCursor = 1;
        s.PastePlacing = 0;
        (void)Send(window, RasterScaleByCursorCommand);
        break;
    case kRotateCompletedItem:
        x.RasterRotateByCursor = 1;
        s.PastePlacing = 0;
        (void)Send(window, RasterRotateByCursorCommand);
        break;
    case kPasteCompletedItem:
    case kMoveCompletedItem:
        EraseSelectionOutline(window);
        EnableUndoButton();
        EndFloatingImage();
        s.SelectionPolygonShown = 0;
        if (byCommand) (void)Send(window, RasterEditModeCommand);
        break;
    case kUndoItem:
        (void)Send(window, UndoEditCommand);
        break;
    default: // Cut, Copy, the paste options
        (void)Send(window, int(chosen));
        break;
    }
}

} // namespace

void RegisterRasterSelectionCommands() {
    RegisterCommandHandler(RasterSelectByCursorCommand, SelectByCursor);
    RegisterCommandHandler(RasterSelectByPolygonCommand, SelectByPolygon);
    RegisterCommandHandler(ClearRasterSelectionCommand, ClearSelection);
    RegisterCommandHandler(RasterCutCommand, [](WindowHandle w) { return CutOrCopy(w, true); });
    RegisterCommandHandler(RasterCopyCommand, [](WindowHandle w) { return CutOrCopy(w, false); });
    RegisterCommandHandler(CutCommand, [](WindowHandle w) { return EditCutOrCopy(w, true); });
    RegisterCommandHandler(CopyCommand, [](WindowHandle w) { return EditCutOrCopy(w, false); });
    RegisterCommandHandler(ThirdCopyKeyCommand, [](WindowHandle w) { return EditCutOrCopy(w, false); });
    RegisterCommandHandler(SecondCopyKeyCommand, [](WindowHandle w) { return EditCutOrCopy(w, false); });
    for (int id : {MoveCommand, SecondMoveKeyCommand, ThirdMoveKeyCommand})
        RegisterCommandHandler(id, Move);
    for (int id : {PasteCommand, VectorPasteCommand, RasterPasteCommand})
        RegisterCommandHandler(id, Paste);
    RegisterCommandHandler(RasterLiftSelectionCommand, LiftSelection);
    RegisterCommandHandler(RasterFloatPasteCommand, FloatPaste);
    RegisterCommandHandler(RasterSelectAllCommand, SelectAll);
    // The raster selection menu is this family's; other menus go to whoever showed them before.
    auto previous = Interfaces().ShowRightButtonMenu;
    Interfaces().ShowRightButtonMenu = [previous](WindowHandle w, RightButtonMenu m, platform::gdi::Point p) {
        if (m == RightButtonMenu::RasterSelectionMenu)
            ShowRasterSelectionMenu(w, p);
        else if (m == RightButtonMenu::ClearSelectionMenu && ToolModes.RasterEditMode == 1)
            ShowClearRasterSelectionMenu(w, p);
        else if (previous)
            previous(w, m, p);
    };
    Interfaces().RasterAreaSelected = [] { return RasterSelection.SelectionPolygonShown == 1; };
    // The held selection's outline is drawn over the view, so a repaint of the view draws it again.
    auto previousPaint = Interfaces().PaintOverView;
    Interfaces().PaintOverView = [previousPaint](WindowHandle w) {
        if (previousPaint) previousPaint(w);
        if (RasterSelection.OutlineDrawn == 1 && HaveRaster()) DrawSelectionOutline(w);
    };
}
