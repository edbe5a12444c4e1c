// The Vector Edit menu's own handlers. The edits are vector editing's; these fix when they run and
// what is refreshed afterwards.
#include "shell/commands/vector_edit_commands.h"

#include "core/geometry/geometry_types.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/undo/pending_vector_edits.h"
#include "core/undo/state.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_extents.h"
#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/main_window.h"
#include "shell/app/menu_state.h"
#include "shell/app/raster_selection_tools.h"
#include "shell/app/state.h"
#include "shell/app/vector_edit_completion.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_edit/raster_transform.h"
#include "recognition/training/state.h"
#include "shell/bars/status_bar.h"
#include "shell/commands/raster_transform_commands.h"
#include "shell/commands/whole_drawing_commands.h"
#include "shell/bars/toolbar.h"
#include "vector_edit/selection_edit.h"
#include "vector_edit/state.h"
#include "vector_edit/value_dialogs.h"
#include "view/display/view_repaint.h"
#include "view/painter/state.h"
#include "view/painter/tool_cursor.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace ui = platform::ui;
using ui::WindowHandle;

namespace {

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
    // Only a mark on the view goes and comes back: one drawn anew with the pointer off the view
    // (Ctrl+Z pressed over the toolbar) would stay behind as a ghost at the last point.
    const bool markShown = ToolCursor.CursorMarkDrawn == 1 && ToolCursor.CursorMarkHiddenByCapture == 0;
    if (markShown) HideCursorMark(window);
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
    if (markShown) ShowCursorMark(window);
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
    if (cursorShown) ShowCursorMark(window);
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

bool AnySelected();
void ReleaseHeldSelection(WindowHandle window);

// The raster side of Select: while it selects, the raster is shown alone, its drawing and effect
// tools are grey and only the selection's own menu edits it; a held selection outline goes when
// it ends.
constexpr int VectorEditModeButton = 30;

void StartRasterSelect(WindowHandle window, ui::MenuHandle menu) {
    Send(window, ViewRasterFileCommand);
    SetToolbarButtonBits(VectorEditModeButton, VectorEditModeButton, ButtonDisabled, 0);
    DisableRasterDrawItems(menu);
    DisableRasterEffectItems(menu);
    LockRasterEditMenu(menu);
    RasterSelection.FloatIsMove = RasterSelection.MoveMode = RasterPaste.PasteMoveActive = 0;
    RasterSelection.SelectionPolygonShown = RasterSelection.SelectionPolygonNew = 0;
}

void EndRasterSelect(WindowHandle window, ui::MenuHandle menu) {
    RasterSelectionState& r = RasterSelection;
    if (r.SelectionPolygonShown == 1 || r.SelectionPolygonNew == 1) EraseSelectionOutline(window);
    r.SelectionPolygonShown = r.SelectionPolygonNew = 0;
    r.FloatIsMove = r.MoveMode = RasterPaste.PasteMoveActive = 0;
    RasterTransform.RasterRotateByCursor = RasterTransform.RasterScaleByCursor = 0;
    UnlockRasterEditMenu(menu);
    EnableRasterEffectItems(menu);
    SetToolbarButtonBits(VectorEditModeButton, VectorEditModeButton, 0, ButtonDisabled);
}

// 240, 836, 839: the Select tool, of whichever edit mode is in use.
int SelectToggle(WindowHandle window) {
    ToolModeState& t = ToolModes;
    if (t.PanMode == 1) Send(window, PanCommand);
    if (Training.TrainingPickMode == 1) Send(window, PickTrainingSetCommand);
    if (t.QueryMode == 1) Send(window, QueryVectorTypeCommand);
    if (t.VectorColourPickMode == 1) Send(window, VectorColourToPickColourCommand);
    t.PointerMode = 0;
    if (t.VectorEditMode == 1 && AnySelected()) {
        // A selection moved by cursor stays on the clipboard as it now lies.
        if (VectorEdit.VectorMoveByCursor == 1) Send(window, VectorCopyCommand);
        ReleaseHeldSelection(window);
    }
    const ui::MenuHandle menu = MenuFor(window);
    const int on = t.SelectMode == 1 ? 0 : 1;
    ClearDrawToolModes(menu);
    t.SelectMode = on;
    t.PointerMode = on;
    if (on == 0) {
        SetToolbarButtonBits(SelectButton, SelectButton, 0, ButtonChecked | ButtonPressed, false);
        SetMenuCheck(menu, VectorSelectCommand, false);
        SetMenuCheck(menu, RasterSelectCommand, false);
        t.PolygonSelectOn = t.SelectByCursorOn = 0;
        t.VectorSelectOn = 0;
        t.VectorEraseTool = t.PickBoxOn = 0;
        ToolSelection.SelectOnPick = 0;
        SetToolbarButtonBits(VectorPenButton, VectorPenButton, 0, ButtonDisabled, false);
        SetToolbarButtonBits(59, 61, 0, ButtonDisabled, false);
        Toolbars.TrackingTipsOn = 1;
        RedrawToolbarButtons(window, 0, ToolbarButtonCount - 1);
        if (t.RasterEditMode == 1) {
            EndRasterSelect(window, menu);
            t.RasterSelectOn = 0;
            Send(window, RasterEditModeCommand);
        } else if (t.VectorEditMode == 1) {
            VectorEditStateRecord& v = VectorEdit;
            v.VectorFrameOn = v.VectorMoveByCursor = v.VectorRotateByCursor = v.VectorScaleByCursor = 0;
            // The menus locked while selecting come back before the edit mode is entered again.
            UnlockVectorEditMenu(menu);
            Send(window, VectorEditModeCommand);
        }
        return 0;
    }
    SetToolbarButtonBits(SelectButton, SelectButton, ButtonChecked, 0, false);
    SetToolbarButtonBits(VectorPenButton, VectorPenButton, ButtonDisabled, 0, false);
    SetToolbarButtonBits(59, 61, ButtonDisabled, 0, false);
    ClearSelectionPopupItems(menu);
    SetMenuCheck(menu, VectorSelectCommand, true);
    SetMenuCheck(menu, RasterSelectCommand, true);
    RedrawToolbarButtons(window, 0, ToolbarButtonCount - 1);
    if (t.RasterEditMode == 1) {
        // The raster side of the selection: its sub-mode command arms the tool.
        StartRasterSelect(window, menu);
        t.RasterSelectOn = 1;
        t.VectorSelectOn = 0;
        t.SelectByCursorOn = 1;
        Post(window, RasterSelectByCursorCommand);
        return 0;
    }
    // While selecting, the vectors are shown alone and only the Select tool's own menu edits them:
    // the modify tools, the Vector Edit menu from Paste From down and the menus right of it are grey.
    if (t.VectorEditMode == 1) Send(window, ViewVectorFileCommand);
    DisableVectorModifyItems(menu);
    if (menu) (void)ui::EnableMenuItem(menu, VectorEditMenuPosition, ui::MF_BYPOSITION | ui::MF_GRAYED);
    LockVectorEditMenu(menu);
    t.VectorSelectOn = 1;
    t.RasterSelectOn = 0;
    VectorEdit.VectorFrameOn = VectorEdit.VectorMoveByCursor = VectorEdit.VectorRotateByCursor =
        VectorEdit.VectorScaleByCursor = 0;
    t.SelectByCursorOn = 1;
    ToolSelection.InspectEntitiesOn = 0;
    Toolbars.TrackingTipsOn = 0;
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
    kPasteCompletedItem = 993,
    kMoveCompletedItem = 994,
    kScaleCompletedItem = 995,
    kRotateCompletedItem = 996,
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

constexpr int PasteButton = 28;

void SetUndoButton(WindowHandle window, bool enabled) {
    if (enabled)
        SetToolbarButtonBits(UndoButton, UndoButton, 0, ButtonDisabled, false);
    else
        SetToolbarButtonBits(UndoButton, UndoButton, ButtonDisabled, 0, false);
    RedrawToolbarButtons(window, UndoButton, UndoButton);
}

void RepaintBox(WindowHandle window, const ExtentsBox& box) {
    if (IsEmptyExtents(box.minX, box.minY, box.maxX, box.maxY) == 1) return;
    const ui::WindowDc dc(window);
    if (dc.get()) RepaintViewRect(dc.get(), box.minX, box.minY, box.maxX, box.maxY, 0, 1);
}

ExtentsBox FrameBox(WindowHandle window) {
    const ui::WindowDc dc(window);
    return vector_edit::SelectionFrameBox(dc.get());
}

// The square about the box's centre whose half side is half the box's diagonal: whatever a turn
// about that centre moves stays inside it.
ExtentsBox TurnedBox(const ExtentsBox& box) {
    if (IsEmptyExtents(box.minX, box.minY, box.maxX, box.maxY) == 1) return box;
    const PointD c = vector_edit::BoxCentre(box);
    const double half = 0.5 * std::hypot(box.maxX - box.minX, box.maxY - box.minY);
    ExtentsBox out;
    out.Widen(c.x - half, c.y - half);
    out.Widen(c.x + half, c.y + half);
    return out;
}

// The held selection let go: its transform flags off, the frame lines gone, every selected entity
// plain and repainted.
void ReleaseHeldSelection(WindowHandle window) {
    VectorEditStateRecord& v = VectorEdit;
    v.VectorFrameOn = v.VectorMoveByCursor = v.VectorRotateByCursor = v.VectorScaleByCursor = 0;
    vector_edit::DeleteSelectionFrame();
    ClearVectorSelection(window);
}

// The selection held for a transform: its undo images are taken (before the frame lines exist, so
// that UnDo knows nothing of them) and the frame is drawn round it; UnDo waits for the end.
void HoldSelection(WindowHandle window) {
    VectorEditStateRecord& v = VectorEdit;
    if (v.VectorFrameOn == 1) return;
    vector_edit::DeleteSelectionFrame();
    {
        const ui::WindowDc dc(window);
        vector_edit::RecordSelectionUndo(window, dc.get());
    }
    vector_edit::AppendSelectionFrame();
    SetUndoButton(window, false);
}

// After a turn or a scale by value or by cursor: the copy set and the frame again, round the
// selection as it now lies.
void RemakeCopySetAndFrame(WindowHandle window) {
    vector_edit::DeleteSelectionFrame();
    {
        const ui::WindowDc dc(window);
        VectorToolContext.SelectionCopyMode = 0;
        (void)vector_edit::MakeCopySet(dc.get());
    }
    vector_edit::AppendSelectionFrame();
    VectorEdit.VectorFrameOn = 1;
}

// 881 / 882: the selection turned or scaled about its centre by the values of a dialog, and held.
// The dialog comes first: Cancel, or values that change nothing, leave the drawing as it was.
void TransformSelectionByValue(WindowHandle window, bool turn) {
    VectorEditStateRecord& v = VectorEdit;
    double angle = 0.0, sx = 1.0, sy = 1.0;
    Shell.DialogCancelled = 0;
    if (turn) {
        // The dialog shows and stores the raster's turn; the floating image keeps its own.
        const double kept = RasterTransform.RotationAngle, keptPrevious = RasterTransform.PreviousRotationAngle;
        RasterTransform.RotationAngle = 0.0;
        const intptr_t answer = ui::DialogBox("ROTATE", window, RotateDlgProc);
        angle = RasterTransform.RotationAngle;
        RasterTransform.RotationAngle = kept, RasterTransform.PreviousRotationAngle = keptPrevious;
        if (answer != ui::IDOK || Shell.DialogCancelled == 1 || angle == 0.0 || !std::isfinite(angle)) return;
    } else {
        v.VectorScaleX = v.VectorScaleY = 1.0;
        if (ui::DialogBox("SCALEVECTOR", window, ScaleVectorDialogProc) != ui::IDOK || Shell.DialogCancelled == 1)
            return;
        sx = v.VectorScaleX, sy = v.VectorScaleY;
        if (sx == 1.0 && sy == 1.0) return;
    }
    HoldSelection(window);
    v.VectorFrameOn = 1;
    const ExtentsBox before = FrameBox(window);
    v.RotationCentre = vector_edit::BoxCentre(before);
    const int result = turn ? vector_edit::RotateSelection(v.RotationCentre, angle)
                            : vector_edit::ScaleSelection(v.RotationCentre, sx, sy);
    if (result != 0) ui::MessageBeep(ui::MB_ICONEXCLAMATION);
    RemakeCopySetAndFrame(window);
    ExtentsBox repaint = turn ? TurnedBox(before) : before;
    repaint.Widen(FrameBox(window));
    RepaintBox(window, repaint);
}

// 993 / 994: the held selection is placed for good. A paste's copies get undo images that hide them
// again; a moved selection keeps the images taken when it was picked up, which put it back.
void CompletePlacement(WindowHandle window, bool move) {
    VectorEditStateRecord& v = VectorEdit;
    vector_edit::DeleteSelectionFrame();
    if (!move && v.PastedFirstRecord >= 0) {
        const ui::WindowDc dc(window);
        (void)ChangeEntityMarksWithUndo(window, dc.get(), int(v.PastedFirstRecord), 0, kMarkSelected, 1, 0, -1);
        RewindVectorWorkFile();
    }
    v.PastedFirstRecord = -1;
    SetUndoButton(window, true);
    if (move) Send(window, VectorCopyCommand);
    ReleaseHeldSelection(window);
}

void AddTransformSubmenus(ui::MenuHandle menu, unsigned grey) {
    const ui::MenuHandle rotate = ui::CreatePopupMenu(), scale = ui::CreatePopupMenu();
    (void)ui::AppendMenu(rotate, ui::MF_STRING | grey, kRotateCursorItem, "Cursor");
    (void)ui::AppendMenu(rotate, ui::MF_STRING | grey, kRotateValueItem, "Value");
    (void)ui::AppendMenu(scale, ui::MF_STRING | grey, kScaleCursorItem, "Cursor");
    (void)ui::AppendMenu(scale, ui::MF_STRING | grey, kScaleValueItem, "Value");
    (void)ui::AppendMenu(menu, ui::MF_POPUP | grey, rotate.value, "Rotate using");
    (void)ui::AppendMenu(menu, ui::MF_POPUP | grey, scale.value, "Scale using");
}

// The menu of the Select tool, by the state of the selection: placing a held selection, ending a
// turn or a scale by cursor, or picking (by cursor or by polygon). Nothing is shown otherwise.
ui::MenuHandle BuildVectorSelectionMenu() {
    const ToolModeState& t = ToolModes;
    const VectorEditStateRecord& v = VectorEdit;
    const ui::MenuHandle menu = ui::CreatePopupMenu();
    const auto add = [&](unsigned id, const char* text, unsigned flags = 0) {
        (void)ui::AppendMenu(menu, ui::MF_STRING | flags, id, text);
    };
    const auto separator = [](ui::MenuHandle m) { (void)ui::AppendMenu(m, ui::MF_SEPARATOR, 0); };
    const bool turningOrScaling = v.VectorRotateByCursor == 1 || v.VectorScaleByCursor == 1;
    if ((v.VectorFrameOn == 1 && !turningOrScaling) || v.VectorMoveByCursor == 1) {
        if (v.VectorFrameOn == 1 && !turningOrScaling && v.VectorFloatIsMove != 1)
            add(kPasteCompletedItem, "Paste Completed");
        else
            add(kMoveCompletedItem, "Move Completed");
        separator(menu);
        AddTransformSubmenus(menu, 0);
        return menu;
    }
    if (v.VectorRotateByCursor == 1) {
        add(kRotateCompletedItem, "Rotate Completed");
        return menu;
    }
    if (v.VectorScaleByCursor == 1) {
        add(kScaleCompletedItem, "Scale Completed");
        return menu;
    }
    if (t.SelectByCursorOn != 1 && t.PolygonSelectOn != 1) return menu;
    const unsigned grey = AnySelected() ? 0u : unsigned(ui::MF_GRAYED);
    add(kSelectCompletedItem, "Select Completed");
    separator(menu);
    add(VectorSelectByCursorCommand, "Select by Cursor", t.SelectByCursorOn == 1 ? unsigned(ui::MF_CHECKED) : 0u);
    add(VectorSelectByPolygonCommand, "Select by Polygon", t.PolygonSelectOn == 1 ? unsigned(ui::MF_CHECKED) : 0u);
    add(kSelectAllItem, "Select All");
    add(kClearItem, "Clear", grey);
    separator(menu);
    add(kCutItem, "Cut", grey);
    add(kCopyItem, "Copy", grey);
    add(kMoveItem, "Move", grey);
    const bool copySet = FindMarkedEntity(0, 0, kMarkPasteA, -1) == 1;
    add(kPasteItem, "Paste", copySet ? 0u : unsigned(ui::MF_GRAYED));
    separator(menu);
    const ui::MenuHandle modify = ui::CreatePopupMenu();
    (void)ui::AppendMenu(modify, ui::MF_STRING | grey, kAssignZItem, "Assign Z Coords");
    separator(modify);
    (void)ui::AppendMenu(modify, ui::MF_STRING | grey, SwapSolidTypesCommand, "Toggle Solid/Non-Solid types");
    separator(modify);
    (void)ui::AppendMenu(modify, ui::MF_STRING | grey, MakePolylinesCommand, "Make Polylines");
    (void)ui::AppendMenu(modify, ui::MF_STRING | grey, UnMakePolylinesCommand, "Un-Make Polylines");
    separator(modify);
    AddTransformSubmenus(modify, grey);
    (void)ui::AppendMenu(menu, ui::MF_POPUP | grey, modify.value, "Modify");
    AddTransformSubmenus(menu, grey);
    separator(menu);
    const bool undoOff = (Toolbar.ToolbarButtonState[UndoButton] & ButtonDisabled) != 0;
    add(kUndoItem, "Undo", undoOff ? unsigned(ui::MF_GRAYED) : 0u);
    return menu;
}

// What a choice of the vector selection menu does.
void ActOnVectorSelectionChoice(WindowHandle window, unsigned chosen) {
    ToolModeState& t = ToolModes;
    VectorEditStateRecord& v = VectorEdit;
    switch (chosen) {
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
        vector_edit::DeleteSelectionFrame();
        const ui::WindowDc dc(window);
        (void)ChangeEntityMarks(dc.get(), 0, 0, kMarkPlain, 1, kMarkSelected, 0);
        RewindVectorWorkFile();
        (void)RepaintSelectedExtents(dc.get());
        return;
    }
    case kClearItem:
        vector_edit::DeleteSelectionFrame();
        ClearVectorSelection(window);
        return;
    case kSelectCompletedItem: {
        const int32_t colour = DrawColourFilter.DrawColorIndex;
        DrawColourFilter.DrawColorIndex = -1;
        ClearVectorSelection(window);
        DrawColourFilter.DrawColorIndex = colour;
        Send(window, VectorSelectCommand);
        return;
    }
    case kUndoItem:
        Send(window, UndoEditCommand);
        return;
    case kScaleCursorItem:
    case kRotateCursorItem:
        HoldSelection(window);
        v.VectorFrameOn = 1;
        if (chosen == kScaleCursorItem) {
            v.VectorScaleByCursor = 1;
            v.VectorRotateByCursor = 0;
        } else {
            v.VectorRotateByCursor = 1;
            v.VectorScaleByCursor = 0;
        }
        v.VectorMoveByCursor = 0;
        Send(window, int(chosen));
        break;
    case kMoveItem: {
        const ui::WindowDc dc(window);
        vector_edit::DeleteCopySet(dc.get());
        if (v.VectorFrameOn == 0) {
            vector_edit::DeleteSelectionFrame();
            vector_edit::RecordSelectionUndo(window, dc.get());
            vector_edit::AppendSelectionFrame();
        }
        SetUndoButton(window, false);
        v.VectorMoveByCursor = 1;
        v.MoveAccumulators[0] = v.MoveAccumulators[1] = v.MoveAccumulators[2] = v.MoveAccumulators[3] = 0.0;
        v.VectorFloatIsMove = 1;
        v.VectorFrameOn = 1;
        Send(window, VectorMoveByCursorCommand);
        break;
    }
    case kPasteItem:
        v.VectorFrameOn = 1;
        v.VectorFloatIsMove = 0;
        Send(window, VectorFloatPasteCommand);
        break;
    case kRotateValueItem:
    case kScaleValueItem:
        TransformSelectionByValue(window, chosen == kRotateValueItem);
        break;
    case kPasteCompletedItem:
    case kMoveCompletedItem:
        CompletePlacement(window, chosen == kMoveCompletedItem);
        v.VectorFloatIsMove = 0;
        if (v.VectorFloatByCommand == 1) {
            // The placement also ends the Move or Paste that started it.
            if (v.VectorMoveMode == 1) Send(window, MoveCommand);
            if (v.VectorPasteActive == 1) Send(window, PasteCommand);
            Send(window, VectorEditModeCommand);
        }
        return;
    case kScaleCompletedItem:
        v.VectorScaleByCursor = 0;
        if (v.VectorFrameOn == 0) RemakeCopySetAndFrame(window);
        break;
    case kRotateCompletedItem: {
        v.VectorRotateByCursor = 0;
        const ExtentsBox before = FrameBox(window);
        RemakeCopySetAndFrame(window);
        RepaintBox(window, TurnedBox(before));
        break;
    }
    case kCutItem:
    case kCopyItem:
    case kAssignZItem:
    case SwapSolidTypesCommand:
    case MakePolylinesCommand:
    case UnMakePolylinesCommand:
        Send(window, int(chosen));
        return;
    default:
        return;
    }
    // A held selection that is neither turned nor scaled follows the cursor.
    if (v.VectorFrameOn == 1 && v.VectorRotateByCursor == 0 && v.VectorScaleByCursor == 0)
        v.VectorMoveByCursor = 1;
}

// The right-button menu of the Select tool; the choice is acted on here.
void ShowVectorSelectionMenu(WindowHandle window, platform::gdi::Point at) {
    const ui::MenuHandle menu = BuildVectorSelectionMenu();
    if (ui::GetMenuItemCount(menu) <= 0) {
        (void)ui::DestroyMenu(menu);
        return;
    }
    const unsigned chosen =
        unsigned(ui::TrackPopupMenu(menu, ui::TPM_RETURNCMD | ui::TPM_RIGHTBUTTON, at.x, at.y, window));
    (void)ui::DestroyMenu(menu);
    if (chosen != 0) ActOnVectorSelectionChoice(window, chosen);
}

// 740: the held selection follows the cursor. After a drag the selection moves by the line's length
// and direction; at the start the tool is only made ready.
int VectorMoveByCursorStep(WindowHandle window) {
    VectorEditStateRecord& v = VectorEdit;
    if (v.VectorMoveByCursor != 1) {
        Send(window, VectorEndSelectionCommand);
        return 0;
    }
    const ExtentsBox before = FrameBox(window);
    int result = 0;
    if (v.SelectionDragPending == 1) {
        const double dx = v.PickTo.x - v.PickFrom.x, dy = v.PickTo.y - v.PickFrom.y;
        result = vector_edit::MoveSelection(dx, dy);
        if (result == 0) {
            v.MoveAccumulators[0] = dx, v.MoveAccumulators[1] = dy;
            v.MoveAccumulators[2] += dx, v.MoveAccumulators[3] += dy;
        } else {
            ui::MessageBeep(ui::MB_ICONEXCLAMATION);
        }
    } else {
        Mouse.SavedPointerMode = ToolModes.PointerMode;
        ToolModes.PointerMode = 0;
        v.MoveAccumulators[0] = v.MoveAccumulators[1] = v.MoveAccumulators[2] = v.MoveAccumulators[3] = 0.0;
    }
    const ExtentsBox after = FrameBox(window);
    ExtentsBox repaint = before;
    repaint.Widen(after);
    RepaintBox(window, repaint);
    v.RotationCentre = vector_edit::BoxCentre(after);
    return result;
}

// 713 / 712: the held selection turned or scaled by the dragged line about its centre; at the start
// the centre is taken and the tool made ready.
int VectorTransformByCursorStep(WindowHandle window, bool turn) {
    VectorEditStateRecord& v = VectorEdit;
    if ((turn ? v.VectorRotateByCursor : v.VectorScaleByCursor) != 1) {
        Send(window, VectorEndSelectionCommand);
        return 0;
    }
    const ExtentsBox before = FrameBox(window);
    if (v.SelectionDragPending != 1) {
        v.RotationCentre = vector_edit::BoxCentre(before);
        Mouse.SavedPointerMode = ToolModes.PointerMode;
        ToolModes.PointerMode = 0;
        RepaintBox(window, before);
        return 0;
    }
    int result = 0;
    if (turn) {
        result = vector_edit::RotateSelection(v.RotationCentre, vector_edit::DraggedTurn(v.RotationCentre, v.PickFrom, v.PickTo));
    } else {
        const double f = vector_edit::DraggedScale(v.RotationCentre, v.PickFrom, v.PickTo);
        result = vector_edit::ScaleSelection(v.RotationCentre, f, f);
    }
    if (result != 0) ui::MessageBeep(ui::MB_ICONEXCLAMATION);
    ExtentsBox repaint = turn ? TurnedBox(before) : before;
    repaint.Widen(FrameBox(window));
    RepaintBox(window, repaint);
    return result;
}

// 693: the selection operation ends; what was selected is plain again.
int EndVectorSelection(WindowHandle window) {
    Send(window, VectorEditModeCommand);
    WaitCursorScope wait;
    const ExtentsBox frame = FrameBox(window);
    ReleaseHeldSelection(window);
    RepaintBox(window, frame);
    {
        const ui::WindowDc dc(window);
        if (dc.get()) (void)RepaintSelectedExtents(dc.get());
    }
    if (ToolModes.SelectMode != 1) {
        EnableVectorModifyItems(MenuFor(window));
        UnlockVectorEditMenu(MenuFor(window));
    }
    return 0;
}

void EnablePasteUnlessSelecting(WindowHandle window) {
    if (ToolModes.SelectMode == 1) return;
    SetToolbarButtonBits(PasteButton, PasteButton, 0, ButtonDisabled, false);
    RedrawToolbarButtons(window, PasteButton, PasteButton);
    SetMenuEnabled(MenuFor(window), VectorPasteCommand, true);
}

// 736 / 738: the selection into a new hidden copy set; a cut also removes it (mark -7, deleted,
// with the undo images that bring it back).
int VectorCutOrCopy(WindowHandle window, bool cut) {
    VectorEditStateRecord& v = VectorEdit;
    if (!VectorWorkFileOpen()) return 0;
    vector_edit::DeleteSelectionFrame();
    const ui::WindowDc dc(window);
    vector_edit::DeleteCopySet(dc.get());
    const ExtentsBox box = vector_edit::SelectedEntitiesBox(dc.get());
    if (cut && IsEmptyExtents(box.minX, box.minY, box.maxX, box.maxY) != 1)
        vector_edit::RecordSelectionUndo(window, dc.get());
    v.VectorClipboardGroupMode = cut ? -2 : -3;
    VectorToolContext.SelectionCopyMode = v.VectorClipboardGroupMode;
    const int copies = vector_edit::MakeCopySet(dc.get());
    VectorToolContext.SelectionCopyMode = 0;
    if (copies <= 0) {
        if (!cut) v.VectorClipboardGroupMode = 0;
        ShowMessage2("No vectors selected", "Use the Select Vector(s) tool.", cut ? "Cut Message" : "Copy Message",
                     ui::MB_OK | ui::MB_ICONWARNING);
        return -1;
    }
    if (cut)
        (void)ChangeEntityMarks(dc.get(), 0, 0, kMarkSelected, 1, kMarkPasteB, -1);
    else
        (void)ChangeEntityMarks(dc.get(), 0, 0, kMarkSelected, 1, kMarkPlain, 0);
    RewindVectorWorkFile();
    if (dc.get()) RepaintViewRect(dc.get(), box.minX, box.minY, box.maxX, box.maxY, 0, 1);
    EnablePasteUnlessSelecting(window);
    return 0;
}

// 742: visible, selected copies of the copy set, centred in the view and held for moving.
int VectorFloatPaste(WindowHandle window) {
    VectorEditStateRecord& v = VectorEdit;
    if (Shell.VectorOpen != 1 || !VectorWorkFileOpen()) return 0;
    if (ToolModes.MoveGrabPointTool == 1) Send(window, MoveGrabPointCommand);
    if (v.VectorFrameOn != 1) {
        Send(window, VectorEndSelectionCommand);
        return 0;
    }
    vector_edit::DeleteSelectionFrame();
    ClearVectorSelection(window);
    int copies = 0;
    {
        const ui::WindowDc dc(window);
        VectorToolContext.SelectionCopyMode = 0;
        copies = DuplicateMarkedEntities(dc.get(), 0, 0, kMarkPasteA, -1, kMarkSelected, 1);
        FlushVectorWorkFile();
        RewindVectorWorkFile();
    }
    if (copies <= 0) {
        v.VectorFrameOn = 0;
        ShowMessage("No vectors in Paste buffer.", "Paste Message");
        SetToolbarButtonBits(PasteButton, PasteButton, 0, ButtonChecked | ButtonPressed, false);
        RedrawToolbarButtons(window, PasteButton, PasteButton);
        return -1;
    }
    v.PastedFirstRecord = DuplicateResult.FirstCopiedVector;
    vector_edit::AppendSelectionFrame();
    v.VectorMoveByCursor = 1;
    const ExtentsBox box = FrameBox(window);
    const PointD c = vector_edit::BoxCentre(box);
    const platform::gdi::Rect& view = PixelAccess.ViewRect;
    const double vx = view.left + (view.right - view.left) * 0.5, vy = view.top + (view.bottom - view.top) * 0.5;
    (void)vector_edit::MoveSelection(vx - c.x, vy - c.y);
    Send(window, VectorMoveByCursorCommand);
    return 0;
}

// 703: a grid snap distance the menu does not list. The value is applied again after Cancel too,
// which brings the menu's checks into line with it.
int GridSnapUserSpecified(WindowHandle window) {
    (void)RunGridSnapDialog(window);
    SetGridSnapDistance(MenuFor(window), ApplicationDefaults.GridSnapSpacing, 1);
    return 0;
}

// 778: a vector pen width the menu does not list.
int VectorPenWidthUserSpecified(WindowHandle window) {
    (void)RunPenWidthDialog(window);
    CheckVectorPenWidthItem(MenuFor(window), VectorDrawingState.VectorPenWidth);
    return 0;
}

// 863: the same dialog for the raster pen, whose width is whole pixels; the vector pen keeps its
// own width.
int RasterPenWidthUserSpecified(WindowHandle window) {
    double& width = VectorDrawingState.VectorPenWidth;
    const double kept = width;
    width = double(ApplicationDefaults.RasterPenWidth);
    (void)RunPenWidthDialog(window);
    const double rounded = RoundHalfAway(width);
    const int pixels = rounded >= double(INT_MAX) ? INT_MAX : rounded <= 0.0 ? 0 : int(rounded);
    CheckRasterPenWidthItem(MenuFor(window), pixels);
    width = kept;
    return 0;
}

int OpenLineTypes(WindowHandle window) {
    (void)RunLineTypesDialog(window);
    return 0;
}

bool AnyShapeTool(const ToolModeState& t) {
    return t.RectangleTool == 1 || t.CircleTool == 1 || t.PolyBezierTool == 1 || t.PolygonTool == 1;
}

enum PenTypeMenuItem : unsigned {
    kSolidItem = 66666,
    kLineTypeItem = 77777,
    kPenSizeItem = 88888,
    kQuitItem = 99999,
};

// The right-button menu of a drawing tool: solid or outline shapes, the pen size, the line type of
// new lines, and Quit, which ends the tool.
void ShowPenTypeMenu(WindowHandle window, platform::gdi::Point at) {
    const ToolModeState& t = ToolModes;
    const ui::MenuHandle menu = ui::CreatePopupMenu();
    bool added = false;
    if (AnyShapeTool(t)) {
        if (t.SolidFillOn == 1) {
            (void)ui::AppendMenu(menu, ui::MF_STRING, kSolidItem, "Change to Non-solid type");
        } else {
            (void)ui::AppendMenu(menu, ui::MF_STRING, kSolidItem, "Change to Solid type");
            (void)ui::AppendMenu(menu, ui::MF_STRING, kPenSizeItem, "Change Pen Size");
        }
        added = true;
    } else if (t.DrawModeOn == 1 || t.VectorWidthPickMode == 1) {
        (void)ui::AppendMenu(menu, ui::MF_STRING, kPenSizeItem, "Change Pen Size");
        added = true;
    }
    const bool pasteIdle = RasterSelection.PasteState == -1;
    const bool lineTypes = (t.VectorEditMode == 1 && t.DrawModeOn == 1 && pasteIdle &&
                            (t.LineTool == 1 || t.OrthoLineTool == 1)) ||
                           t.LineToAltLineTool == 1;
    if (lineTypes) {
        (void)ui::AppendMenu(menu, ui::MF_STRING, kLineTypeItem, "Change Line Type");
        (void)ui::AppendMenu(menu, ui::MF_SEPARATOR, 0);
    } else if (added) {
        (void)ui::AppendMenu(menu, ui::MF_SEPARATOR, 0);
    }
    (void)ui::AppendMenu(menu, ui::MF_STRING, kQuitItem, "Quit");
    const unsigned chosen =
        unsigned(ui::TrackPopupMenu(menu, ui::TPM_RETURNCMD | ui::TPM_RIGHTBUTTON, at.x, at.y, window));
    (void)ui::DestroyMenu(menu);
    const bool raster = ToolModes.RasterEditMode == 1;
    switch (chosen) {
    case kSolidItem: {
        ToolModes.SolidFillOn = ToolModes.SolidFillOn == 1 ? 0 : 1;
        SetMenuCheck(MenuFor(window), raster ? RasterSolidFillCommand : VectorSolidFillCommand,
                     ToolModes.SolidFillOn == 1);
        return;
    }
    case kLineTypeItem:
        (void)RunLineTypesDialog(window);
        return;
    case kPenSizeItem:
        if (raster) {
            Send(window, RasterPenWidthUserCommand);
        } else {
            Send(window, VectorPenWidthUserCommand);
            if (VectorPaint.ShowLineWidths != 1) Send(window, ViewLineWidthsCommand);
        }
        return;
    case kQuitItem:
        if (raster)
            Post(window, ToolModes.DrawModeOn == 1 ? RasterPenDrawCommand : RasterEditModeCommand);
        else
            Post(window, ToolModes.DrawModeOn == 1 ? VectorPenDrawCommand : VectorEditModeCommand);
        return;
    default:
        return;
    }
}

// The clear-selection menu of vector edit mode: its one item lets the selection go.
void ShowClearVectorSelectionMenu(WindowHandle window, platform::gdi::Point at) {
    const ui::MenuHandle menu = ui::CreatePopupMenu();
    (void)ui::AppendMenu(menu, ui::MF_STRING, kQuitItem, "Clear Vector Selection");
    const unsigned chosen =
        unsigned(ui::TrackPopupMenu(menu, ui::TPM_RETURNCMD | ui::TPM_RIGHTBUTTON, at.x, at.y, window));
    (void)ui::DestroyMenu(menu);
    if (chosen != kQuitItem) return;
    ReleaseHeldSelection(window);
    Send(window, VectorEditModeCommand);
}

// 298 (Ctrl+L): the Line tool of vector edit mode is borrowed for a reference line.
int SkewLine(WindowHandle) {
    // The line levels the raster: without one there is nothing to turn.
    if (Shell.RasterOpen != 1) return 0;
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
    for (int id : {SelectButtonCommand, VectorSelectCommand, RasterSelectCommand})
        RegisterCommandHandler(id, SelectToggle);
    RegisterCommandHandler(VectorSelectByCursorCommand, VectorSelectByCursor);
    RegisterCommandHandler(VectorSelectByPolygonCommand, VectorSelectByPolygon);
    RegisterCommandHandler(VectorEndSelectionCommand, EndVectorSelection);
    RegisterCommandHandler(VectorMoveByCursorCommand, VectorMoveByCursorStep);
    RegisterCommandHandler(VectorRotateByCursorCommand, [](WindowHandle w) { return VectorTransformByCursorStep(w, true); });
    RegisterCommandHandler(VectorScaleByCursorCommand, [](WindowHandle w) { return VectorTransformByCursorStep(w, false); });
    RegisterCommandHandler(VectorCutCommand, [](WindowHandle w) { return VectorCutOrCopy(w, true); });
    RegisterCommandHandler(VectorCopyCommand, [](WindowHandle w) { return VectorCutOrCopy(w, false); });
    RegisterCommandHandler(VectorFloatPasteCommand, VectorFloatPaste);
    RegisterCommandHandler(GridSnapUserCommand, GridSnapUserSpecified);
    RegisterCommandHandler(VectorPenWidthUserCommand, VectorPenWidthUserSpecified);
    RegisterCommandHandler(RasterPenWidthUserCommand, RasterPenWidthUserSpecified);
    // The vector selection, pen-type and line-type menus are this family's, and the clear-selection
    // menu of vector edit mode; other menus go to whoever showed them before.
    auto previous = Interfaces().ShowRightButtonMenu;
    Interfaces().ShowRightButtonMenu = [previous](WindowHandle w, RightButtonMenu m, platform::gdi::Point p) {
        if (m == RightButtonMenu::VectorSelectionMenu)
            ShowVectorSelectionMenu(w, p);
        else if (m == RightButtonMenu::PenTypeMenu)
            ShowPenTypeMenu(w, p);
        else if (m == RightButtonMenu::LineTypesDialog)
            (void)OpenLineTypes(w);
        else if (m == RightButtonMenu::ClearSelectionMenu && ToolModes.VectorEditMode == 1)
            ShowClearVectorSelectionMenu(w, p);
        else if (previous)
            previous(w, m, p);
    };
    if (!Interfaces().MarkedVectorExists)
        Interfaces().MarkedVectorExists = [] { return Shell.VectorOpen == 1 && VectorWorkFileOpen() && AnySelected(); };
    if (!Interfaces().EditOperationPending)
        Interfaces().EditOperationPending = [] { return RasterSelection.PasteState != -1; };
    RegisterCommandHandler(SkewLineCommand, SkewLine);
    RegisterCommandHandler(VectorEraseToolCommand, VectorEraseTool);
    RegisterVectorEditMenuValueCommands();
}
