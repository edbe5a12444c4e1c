// The vector halves of Ctrl+M and Ctrl+V. The held selection, its frame and the copy set are the
// vector editing's; these keys only hold and put down, and leave no frame lines behind (they are
// no part of the drawing and would otherwise be saved with it).
#include "shell/commands/vector_move_paste_keys.h"

#include "core/undo/pending_vector_edits.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_extents.h"
#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window_dc.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/main_window.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "shell/bars/toolbar.h"
#include "vector_edit/selection_edit.h"
#include "vector_edit/state.h"
#include "view/display/view_repaint.h"

using platform::ui::WindowHandle;
namespace ui = platform::ui;

namespace {

constexpr int PasteButton = 28;

void Send(WindowHandle window, int id) {
    (void)DispatchCommand(window, id, nullptr);
}

// Used on each path of the paste key that ends with nothing held: a refusal, an empty paste and
// the second press that puts the paste down. The bits are cleared first, so the redraw shows the
// button up.
void ReleasePasteButton(WindowHandle window) {
    SetToolbarButtonBits(PasteButton, PasteButton, 0, ButtonChecked | ButtonPressed, false);
    RedrawToolbarButtons(window, PasteButton, PasteButton);
}

// The work file is tested first, so the search for a selected entity runs only when there is a
// file to read.
bool AnythingSelected() {
    return VectorWorkFileOpen() && FindMarkedEntity(0, 0, kMarkSelected, 1) == 1;
}

// The held selection put down where it lies: the frame lines go, a paste files the step that
// takes its copies away again, and the selection becomes plain.
void PutDown(WindowHandle window) {
    VectorEditStateRecord& v = VectorEdit;
    const ui::WindowDc dc(window);
    // Measured before the frame lines are deleted, because the repaint at the end must also cover
    // the place they occupied.
    const ExtentsBox frame = vector_edit::SelectionFrameBox(dc.get());
    if (v.VectorFrameOn == 1) vector_edit::DeleteSelectionFrame();
    // Zero or more is the record where a paste began; -1 means there is none. VectorMoveKey sets
    // -1, so a plain move files no step here: its undo was recorded when the selection was picked
    // up.
    if (v.PastedFirstRecord >= 0) {
        (void)ChangeEntityMarksWithUndo(window, dc.get(), int(v.PastedFirstRecord), 0, kMarkSelected, 1, 0, -1);
        // Reset so that a later put-down does not file the same paste twice.
        v.PastedFirstRecord = -1;
        SetToolbarButtonBits(UndoButton, UndoButton, 0, ButtonDisabled, false);
        RedrawToolbarButtons(window, UndoButton, UndoButton);
    }
    // Taken while the entities still carry the selected mark; after the next call there would be
    // no selection left to measure.
    const ExtentsBox box = vector_edit::SelectedEntitiesBox(dc.get());
    (void)ChangeEntityMarks(dc.get(), 0, 0, kMarkSelected, 1, kMarkPlain, 0);
    RewindVectorWorkFile();
    // Without a device context only the repaint is skipped; the marks have already been changed.
    if (!dc.get()) return;
    ExtentsBox repaint = box;
    repaint.Widen(frame);
    if (IsEmptyExtents(repaint.minX, repaint.minY, repaint.maxX, repaint.maxY) != 1)
        RepaintViewRect(dc.get(), repaint.minX, repaint.minY, repaint.maxX, repaint.maxY, 0, 1);
}

// Must follow PutDown, which reads VectorFrameOn to decide whether there are frame lines to
// delete. Cleared first, the flag would leave those lines in the drawing.
void ClearHoldFlags() {
    VectorEditStateRecord& v = VectorEdit;
    v.VectorFloatByCommand = v.VectorMoveMode = v.VectorPasteActive = v.VectorFloatIsMove = 0;
    v.VectorFrameOn = v.VectorMoveByCursor = 0;
    ToolModes.VectorSelectOn = ToolModes.RasterSelectOn = 0;
}

} // namespace

// Returns 0 when no drawing is open, -1 when nothing is selected, and otherwise the result of the
// cut or copy command itself.
int VectorCutOrCopyKey(WindowHandle window, bool cut) {
    if (Shell.VectorOpen != 1 || !VectorWorkFileOpen()) return 0;
    if (!AnythingSelected()) {
        ShowMessage2("No vectors selected", "Use the Select Vector(s) tool.", cut ? "Cut Message" : "Copy Message",
                     ui::MB_OK | ui::MB_ICONWARNING);
        return -1;
    }
    int result = 0;
    (void)DispatchCommand(window, cut ? VectorCutCommand : VectorCopyCommand, &result);
    // Sent whatever the cut or copy returned; its own result is dropped, so the caller still gets
    // the earlier one.
    Send(window, VectorEditModeCommand);
    return result;
}

// A toggle on VectorMoveMode: the first press picks the selection up and the second puts it down.
int VectorMoveKey(WindowHandle window) {
    VectorEditStateRecord& v = VectorEdit;
    if (Shell.VectorOpen != 1 || !VectorWorkFileOpen()) return 0;
    if (v.VectorMoveMode != 1 && !AnythingSelected()) {
        ShowMessage2("No vectors selected", "Use the Select Vector(s) tool.", "Move Message",
                     ui::MB_OK | ui::MB_ICONWARNING);
        return -1;
    }
    if (v.VectorMoveMode == 1) {
        PutDown(window);
        ClearHoldFlags();
        ShowStatusMessage("");
        return 0;
    }
    ClearSelectionPopupItems(MainMenu());
    RedrawToolbarButtons(window, PasteButton, PasteButton);
    {
        const ui::WindowDc dc(window);
        // With VectorFrameOn already 1 the existing frame is kept, and no second undo image is
        // recorded.
        if (v.VectorFrameOn == 0) {
            // The undo images before the frame, so that UnDo brings back the selection alone.
            vector_edit::DeleteSelectionFrame();
            vector_edit::RecordSelectionUndo(window, dc.get());
            vector_edit::AppendSelectionFrame();
        }
        vector_edit::DeleteCopySet(dc.get());
    }
    // The totals of an earlier move must not carry over into this one.
    v.MoveAccumulators[0] = v.MoveAccumulators[1] = v.MoveAccumulators[2] = v.MoveAccumulators[3] = 0.0;
    v.PastedFirstRecord = -1;
    // The flags are set before the command below is sent, so its handler already finds the move in
    // progress.
    v.VectorMoveMode = v.VectorFloatByCommand = v.VectorFloatIsMove = v.VectorFrameOn = v.VectorMoveByCursor = 1;
    ToolModes.VectorSelectOn = 1;
    Send(window, VectorMoveByCursorCommand);
    ShowStatusPrompt("To Move - click and move mouse");
    return 0;
}

int VectorPasteKey(WindowHandle window) {
    VectorEditStateRecord& v = VectorEdit;
    if (Shell.VectorOpen != 1 || !VectorWorkFileOpen()) {
        ShowMessage("Vector File not currently opened", "Vector File Error");
        ReleasePasteButton(window);
        return -1;
    }
    // The search for copied entities is skipped while a paste is held, so the second press can
    // always reach the put-down below.
    if (v.VectorPasteActive != 1 && FindMarkedEntity(0, 0, kMarkPasteA, -1) != 1) {
        ShowMessage("No vectors in Paste buffer.", "Paste Message");
        ReleasePasteButton(window);
        return -1;
    }
    if (v.VectorPasteActive == 1) {
        PutDown(window);
        ClearHoldFlags();
        ReleasePasteButton(window);
        return 0;
    }
    ClearSelectionPopupItems(MainMenu());
    RedrawToolbarButtons(window, PasteButton, PasteButton);
    v.VectorPasteActive = v.VectorFloatByCommand = v.VectorFrameOn = 1;
    v.VectorFloatIsMove = 0;
    ToolModes.VectorSelectOn = 1;
    Send(window, VectorFloatPasteCommand);
    // VectorFrameOn was set to 1 just before the command, so any other value here means the
    // command itself reset it.
    if (v.VectorFrameOn != 1) {
        // Nothing was pasted: the key is off again.
        ClearHoldFlags();
        ReleasePasteButton(window);
        return -1;
    }
    return 0;
}
