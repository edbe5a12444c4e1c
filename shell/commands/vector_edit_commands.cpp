// The Vector Edit menu's own handlers. The edits are vector editing's; these fix when they run and
// what is refreshed afterwards.
#include "shell/commands/vector_edit_commands.h"

#include "core/settings/state.h"
#include "core/undo/pending_vector_edits.h"
#include "core/undo/state.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_extents.h"
#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/main_window.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "shell/app/vector_edit_completion.h"
#include "shell/bars/status_bar.h"
#include "shell/bars/toolbar.h"
#include "vector_edit/state.h"
#include "view/display/view_repaint.h"
#include "view/painter/state.h"
#include "view/painter/tool_cursor.h"

namespace ui = platform::ui;
using ui::WindowHandle;

namespace {

constexpr int UndoButton = 33;
constexpr int SelectButton = 27;
constexpr int VectorPenButton = 29;

void Send(WindowHandle window, int id) {
    ui::SendMessage(window, ui::WM_COMMAND, ui::MakeWParam(unsigned(id), 0), 0);
}
void Post(WindowHandle window, int id) {
    ui::PostMessage(window, ui::WM_COMMAND, ui::MakeWParam(unsigned(id), 0), 0);
}
ui::MenuHandle MenuFor(WindowHandle window) {
    return ui::IsWindow(window) ? ui::GetMenu(window) : MainMenu();
}

void ApplyPendingEdits() {
    PendingUndoStore.PendingEditsValid = 1;
    (void)UndoPendingVectorEdits();
    (void)UndoPendingTextEdits();
}

void RepaintWholeView(WindowHandle window) {
    const ui::WindowDc windowDc(window);
    if (windowDc.get()) (void)RepaintView(windowDc.get());
}

// 164: the pending edits are taken back, then those of the steps an overflowing operation filed;
// the next older step is loaded so that the next UnDo can apply it.
int VectorUndo(WindowHandle window) {
    ToolModeState& t = ToolModes;
    if (t.VectorColourPickMode == 1) Send(window, VectorColourToPickColourCommand);
    const bool erasePick = t.EraseOnPick == 1;
    if (erasePick) Send(window, VectorEraseToolCommand);
    HideCursorMark(window);
    ApplyPendingEdits();
    for (int32_t i = 0; i < UndoFiles.UndoOverflowCount; ++i)
        if (RestoreVectorUndo(window) == 0) ApplyPendingEdits();
    const ui::MenuHandle menu = MenuFor(window);
    SetMenuEnabled(menu, VectorUndoCommand, false);
    SetToolbarButtonBits(UndoButton, UndoButton, ButtonDisabled, 0, false);
    RedrawToolbarButtons(window, UndoButton, UndoButton);
    RepaintWholeView(window);
    if (RestoreVectorUndo(window) == 0) {
        SetToolbarButtonBits(UndoButton, UndoButton, 0, ButtonDisabled, false);
        RedrawToolbarButtons(window, UndoButton, UndoButton);
    }
    UpdateUndoButtonTip(CurrentToolbarModes());
    ShowCursorMark(window);
    if (erasePick) Send(window, VectorEraseToolCommand);
    return 0;
}

// 674, 676, 199: the snap and attachment switches.
int ToggleSetting(WindowHandle window, int ApplicationDefaultsRecord::*flag, int id) {
    const bool cursorShown = ToolModes.PointerMode == 0 && ToolCursor.CursorMarkDrawn == 1;
    if (cursorShown) HideCursorMark(window);
    int& value = ApplicationDefaults.*flag;
    value = value == 1 ? 0 : 1;
    SetMenuCheck(MenuFor(window), unsigned(id), value == 1);
    if (id == SnapToEndPointCommand) {
        ShowSnapEndState();
    } else if (id == SnapBetweenEndPointsCommand) {
        const ui::WindowDc dc(window);
        ShowSnapBetweenState(dc.get());
    } else {
        ShowAttachState();
    }
    if (ToolModes.PointerMode == 0) ShowCursorMark(window);
    return 0;
}

// 675: a dragged arc end keeps the middle point found on the press, or not.
int ToggleKeepArcMiddle(WindowHandle) {
    VectorEdit.KeepArcMiddle = VectorEdit.KeepArcMiddle == 1 ? 0 : 1;
    return 0;
}

void ReenterEditMode(WindowHandle window) {
    ToolSelection.EditModeSetsView = 0;
    if (ToolModes.RasterEditMode == 1)
        Send(window, RasterEditModeCommand);
    else if (ToolModes.VectorEditMode == 1)
        Send(window, VectorEditModeCommand);
    ToolSelection.EditModeSetsView = 1;
}

// 849, 850, 671: Measure waits for its line; the release measures it.
int Measure(WindowHandle window) {
    ReenterEditMode(window);
    Mouse.SavedPointerMode = ToolModes.PointerMode;
    ToolModes.PointerMode = 0;
    VectorToolShell.MeasureMode = 1;
    VectorToolShell.ShowMeasureResult = 1;
    ShowStatusPrompt(FormatMessage("%s", "Select src(X,Y) > dest(X,Y)"));
    return 0;
}

// Every selected entity becomes plain; the box they covered is repainted.
void ClearVectorSelection(WindowHandle window) {
    if (!VectorWorkFileOpen()) return;
    ExtentsBox box;
    bool any = false;
    for (int64_t i = 0; ReadVectorRecord(i) == 0; ++i) {
        VectorRecord r = VectorStore.VectorRecordBuffer;
        if (r.mark != kMarkSelected) continue;
        any = true;
        box.Widen(std::min(r.x1, r.x2), std::min(r.y1, r.y2));
        box.Widen(std::max(r.x1, r.x2), std::max(r.y1, r.y2));
        r.mark = kMarkPlain;
        (void)WriteVectorRecord(i, r);
    }
    RewindVectorWorkFile();
    if (!any) return;
    const ui::WindowDc dc(window);
    if (dc.get()) RepaintViewRect(dc.get(), box.minX, box.minY, box.maxX, box.maxY, 0, 1);
}

// 240, 836: the Select tool of vector edit mode.
int SelectToggle(WindowHandle window) {
    ToolModeState& t = ToolModes;
    if (t.PanMode == 1) Send(window, PanCommand);
    if (t.QueryMode == 1) Send(window, QueryVectorTypeCommand);
    if (t.VectorColourPickMode == 1) Send(window, VectorColourToPickColourCommand);
    t.PointerMode = 0;
    if (t.VectorEditMode == 1) ClearVectorSelection(window);
    const ui::MenuHandle menu = MenuFor(window);
    const int on = t.SelectMode == 1 ? 0 : 1;
    ClearDrawToolModes(menu);
    t.SelectMode = on;
    t.PointerMode = on;
    if (on == 0) {
        SetToolbarButtonBits(SelectButton, SelectButton, 0, ButtonChecked | ButtonPressed, false);
        SetMenuCheck(menu, VectorSelectCommand, false);
        t.PolygonSelectOn = t.SelectByCursorOn = 0;
        t.VectorSelectOn = 0;
        t.VectorEraseTool = t.PickBoxOn = 0;
        ToolSelection.SelectOnPick = 0;
        SetToolbarButtonBits(VectorPenButton, VectorPenButton, 0, ButtonDisabled, false);
        SetToolbarButtonBits(59, 61, 0, ButtonDisabled, false);
        ToolSelection.TrackingTipsOn = 1;
        RedrawToolbarButtons(window, 0, ToolbarButtonCount - 1);
        if (t.RasterEditMode == 1) {
            t.RasterSelectOn = 0;
            Send(window, RasterEditModeCommand);
        } else if (t.VectorEditMode == 1) {
            Send(window, VectorEditModeCommand);
        }
        return 0;
    }
    SetToolbarButtonBits(SelectButton, SelectButton, ButtonChecked, 0, false);
    SetToolbarButtonBits(VectorPenButton, VectorPenButton, ButtonDisabled, 0, false);
    SetToolbarButtonBits(59, 61, ButtonDisabled, 0, false);
    ClearSelectionPopupItems(menu);
    SetMenuCheck(menu, VectorSelectCommand, true);
    RedrawToolbarButtons(window, 0, ToolbarButtonCount - 1);
    if (t.RasterEditMode == 1) {
        // The raster side of the selection: its sub-mode command arms the tool.
        t.RasterSelectOn = 1;
        t.VectorSelectOn = 0;
        t.SelectByCursorOn = 1;
        Post(window, RasterSelectByCursorCommand);
        return 0;
    }
    t.VectorSelectOn = 1;
    t.RasterSelectOn = 0;
    t.SelectByCursorOn = 1;
    ToolSelection.InspectEntitiesOn = 0;
    ToolSelection.TrackingTipsOn = 0;
    Post(window, VectorSelectByCursorCommand);
    return 0;
}

// 714: selection by cursor armed (a click picks, a window marks), or put down.
int VectorSelectByCursor(WindowHandle) {
    if (Shell.VectorOpen != 1) return 0;
    ToolModeState& t = ToolModes;
    if (t.SelectByCursorOn == 1) {
        t.PointerMode = 0;
        t.VectorEraseTool = t.PickBoxOn = t.SelectMode = t.VectorEditMode = t.VectorSelectOn = 1;
        ToolSelection.SelectOnPick = 1;
        t.EraseModeOn = t.EraseOnPick = t.PolygonSelectOn = t.PolygonTool = 0;
        ToolSelection.ShapeInProgress = 0;
        return 0;
    }
    t.VectorEraseTool = t.PickBoxOn = t.SelectMode = t.VectorEditMode = t.VectorSelectOn =
        t.SelectByCursorOn = 0;
    ToolSelection.SelectOnPick = 0;
    t.PointerMode = 1;
    return 0;
}

// 706: selection by polygon armed (the polygon tool draws the outline of the choice), or put down.
int VectorSelectByPolygon(WindowHandle) {
    if (Shell.VectorOpen != 1) return 0;
    ToolModeState& t = ToolModes;
    if (t.PolygonSelectOn == 1) {
        t.PointerMode = 0;
        t.PickBoxOn = t.SelectMode = t.VectorEditMode = t.VectorSelectOn = t.DrawModeOn = t.PolygonTool = 1;
        ToolSelection.SelectOnPick = 1;
        t.EraseModeOn = t.SelectByCursorOn = 0;
        t.PlainPolygons = 0; // the outline is drawn as a template
        ToolSelection.ShapeInProgress = 0;
        return 0;
    }
    t.PickBoxOn = t.SelectMode = t.DrawModeOn = t.VectorEditMode = t.VectorSelectOn = t.PolygonSelectOn =
        t.PolygonTool = 0;
    ToolSelection.SelectOnPick = 0;
    t.PointerMode = 1;
    return 0;
}

// The vector selection menu's own item ids: returned to the menu's function, never dispatched.
enum SelectionMenuItem : unsigned {
    kSelectAllItem = 771,
    kClearItem = 772,
    kSelectCompletedItem = 998,
    kUndoItem = 1000,
    kCutItem = 736,
    kCopyItem = 738,
    kMoveItem = 740,
    kPasteItem = 742,
    kRotateCursorItem = 713,
    kRotateValueItem = 881,
    kScaleCursorItem = 712,
    kScaleValueItem = 882,
    kAssignZItem = 873,
};

bool AnySelected() {
    return FindMarkedEntity(0, 0, kMarkSelected, 1) == 1;
}

// The right-button menu of the Select tool while it picks by cursor or by polygon; empty (nothing
// shown) otherwise. The choice is acted on here.
void ShowVectorSelectionMenu(WindowHandle window, platform::gdi::Point at) {
    ToolModeState& t = ToolModes;
    if (t.SelectByCursorOn != 1 && t.PolygonSelectOn != 1) return;
    namespace u = ui;
    const unsigned grey = AnySelected() ? 0u : unsigned(u::MF_GRAYED);
    const u::MenuHandle menu = u::CreatePopupMenu();
    const auto add = [&](unsigned id, const char* text, unsigned flags = 0) {
        (void)u::AppendMenu(menu, u::MF_STRING | flags, id, text);
    };
    const auto separator = [&](u::MenuHandle m) { (void)u::AppendMenu(m, u::MF_SEPARATOR, 0); };
    add(kSelectCompletedItem, "Select Completed");
    separator(menu);
    add(VectorSelectByCursorCommand, "Select by Cursor",
        t.SelectByCursorOn == 1 ? unsigned(u::MF_CHECKED) : 0u);
    add(VectorSelectByPolygonCommand, "Select by Polygon",
        t.PolygonSelectOn == 1 ? unsigned(u::MF_CHECKED) : 0u);
    add(kSelectAllItem, "Select All");
    add(kClearItem, "Clear", grey);
    separator(menu);
    add(kCutItem, "Cut", grey);
    add(kCopyItem, "Copy", grey);
    add(kMoveItem, "Move", grey);
    const bool copySet = FindMarkedEntity(0, 0, kMarkPasteA, -1) == 1;
    add(kPasteItem, "Paste", copySet ? 0u : unsigned(u::MF_GRAYED));
    separator(menu);
    const auto transforms = [&](u::MenuHandle m) {
        const u::MenuHandle rotate = u::CreatePopupMenu(), scale = u::CreatePopupMenu();
        (void)u::AppendMenu(rotate, u::MF_STRING | grey, kRotateCursorItem, "Cursor");
        (void)u::AppendMenu(rotate, u::MF_STRING | grey, kRotateValueItem, "Value");
        (void)u::AppendMenu(scale, u::MF_STRING | grey, kScaleCursorItem, "Cursor");
        (void)u::AppendMenu(scale, u::MF_STRING | grey, kScaleValueItem, "Value");
        (void)u::AppendMenu(m, u::MF_POPUP | grey, rotate.value, "Rotate using");
        (void)u::AppendMenu(m, u::MF_POPUP | grey, scale.value, "Scale using");
    };
    const u::MenuHandle modify = u::CreatePopupMenu();
    (void)u::AppendMenu(modify, u::MF_STRING | grey, kAssignZItem, "Assign Z Coords");
    separator(modify);
    (void)u::AppendMenu(modify, u::MF_STRING | grey, SwapSolidTypesCommand, "Toggle Solid/Non-Solid types");
    separator(modify);
    (void)u::AppendMenu(modify, u::MF_STRING | grey, MakePolylinesCommand, "Make Polylines");
    (void)u::AppendMenu(modify, u::MF_STRING | grey, UnMakePolylinesCommand, "Un-Make Polylines");
    separator(modify);
    transforms(modify);
    (void)u::AppendMenu(menu, u::MF_POPUP | grey, modify.value, "Modify");
    transforms(menu);
    separator(menu);
    const bool undoOff = (Toolbar.ToolbarButtonState[33] & ButtonDisabled) != 0;
    add(kUndoItem, "Undo", undoOff ? unsigned(u::MF_GRAYED) : 0u);
    const unsigned chosen =
        unsigned(u::TrackPopupMenu(menu, u::TPM_RETURNCMD | u::TPM_RIGHTBUTTON, at.x, at.y, window));
    (void)u::DestroyMenu(menu);
    switch (chosen) {
    case 0:
        return; // dismissed
    case VectorSelectByPolygonCommand:
        if (t.SelectByCursorOn == 1) {
            t.SelectByCursorOn = 0;
            Send(window, VectorSelectByCursorCommand);
        }
        t.PolygonSelectOn = 1;
        Send(window, VectorSelectByPolygonCommand);
        return;
    case VectorSelectByCursorCommand:
        if (t.PolygonSelectOn == 1) {
            t.PolygonSelectOn = 0;
            Send(window, VectorSelectByPolygonCommand);
        }
        t.SelectByCursorOn = 1;
        Send(window, VectorSelectByCursorCommand);
        return;
    case kSelectAllItem: {
        (void)DeleteVectorsOfType(4, kVectorFrameLine);
        const ui::WindowDc dc(window);
        (void)ChangeEntityMarks(dc.get(), 0, 0, kMarkPlain, 1, kMarkSelected, 0);
        RewindVectorWorkFile();
        (void)RepaintSelectedExtents(dc.get());
        return;
    }
    case kClearItem:
        (void)DeleteVectorsOfType(4, kVectorFrameLine);
        ClearVectorSelection(window);
        return;
    case kSelectCompletedItem:
        ClearVectorSelection(window);
        Send(window, VectorSelectCommand);
        return;
    case kUndoItem:
        Send(window, UndoEditCommand);
        return;
    case kCutItem:
    case kCopyItem:
    case kAssignZItem:
    case SwapSolidTypesCommand:
    case MakePolylinesCommand:
    case UnMakePolylinesCommand:
        Send(window, int(chosen));
        return;
    default:
        return; // the hold-and-transform items belong to the transform commands
    }
}

// 298 (Ctrl+L): the Line tool of vector edit mode is borrowed for a reference line.
int SkewLine(WindowHandle) {
    if (Shell.RasterOpen != 1 && Shell.VectorOpen != 1) return 0;
    ToolModeState& t = ToolModes;
    VectorToolShellStateRecord& m = VectorToolShell;
    m.SavedRasterEditMode = t.RasterEditMode;
    m.SavedVectorEditMode = t.VectorEditMode;
    m.SavedEraseModeOn = t.EraseModeOn;
    m.SavedLineTool = t.LineTool;
    Mouse.SavedPointerMode = t.PointerMode;
    t.RasterEditMode = 0;
    t.VectorEditMode = 1;
    t.DrawModeOn = 1;
    t.EraseModeOn = 0;
    t.LineTool = 1;
    t.PointerMode = 0;
    m.SkewLineMode = 1;
    ShowStatusPrompt("Draw reference line for rotation.");
    return 0;
}

// 274: the pick-or-window tool of the vector erase pen, on or off. While it is on a click deletes
// the vector under the pick box and a window the vectors inside it.
int VectorEraseTool(WindowHandle window) {
    ToolModeState& t = ToolModes;
    if (Shell.VectorOpen != 1 || t.EraseModeOn != 1) return 0;
    const int was = t.VectorEraseTool;
    t.PointerMode = was;
    ClearDrawToolModes(MenuFor(window));
    (void)EnterVectorEditMode(window);
    t.VectorEraseTool = was == 1 ? 0 : 1;
    t.PickBoxOn = t.EraseOnPick = t.VectorEraseTool;
    t.PolygonSelectOn = 0;
    if (t.VectorEraseTool == 0) ShowStatusMessage("");
    return 0;
}

} // namespace

void RegisterVectorEditCommands() {
    InstallVectorEditServices();
    RegisterCommandHandler(VectorUndoCommand, VectorUndo);
    RegisterCommandHandler(SnapToEndPointCommand, [](WindowHandle w) {
        return ToggleSetting(w, &ApplicationDefaultsRecord::SnapToEnds, SnapToEndPointCommand);
    });
    RegisterCommandHandler(SnapBetweenEndPointsCommand, [](WindowHandle w) {
        return ToggleSetting(w, &ApplicationDefaultsRecord::SnapBetweenEnds, SnapBetweenEndPointsCommand);
    });
    RegisterCommandHandler(AttachEndPointsCommand, [](WindowHandle w) {
        return ToggleSetting(w, &ApplicationDefaultsRecord::AttachEndPoints, AttachEndPointsCommand);
    });
    RegisterCommandHandler(MoveGrabPointArcOptionCommand, ToggleKeepArcMiddle);
    for (int id : {RasterMeasureCommand, VectorMeasureCommand, MeasureKeyCommand})
        RegisterCommandHandler(id, Measure);
    for (int id : {SelectButtonCommand, VectorSelectCommand})
        RegisterCommandHandler(id, SelectToggle);
    RegisterCommandHandler(VectorSelectByCursorCommand, VectorSelectByCursor);
    RegisterCommandHandler(VectorSelectByPolygonCommand, VectorSelectByPolygon);
    // The vector selection menu is this family's; other menus go to whoever showed them before.
    auto previous = Interfaces().ShowRightButtonMenu;
    Interfaces().ShowRightButtonMenu = [previous](WindowHandle w, RightButtonMenu m, platform::gdi::Point p) {
        if (m == RightButtonMenu::VectorSelectionMenu)
            ShowVectorSelectionMenu(w, p);
        else if (previous)
            previous(w, m, p);
    };
    RegisterCommandHandler(SkewLineCommand, SkewLine);
    RegisterCommandHandler(VectorEraseToolCommand, VectorEraseTool);
}
