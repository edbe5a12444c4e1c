// The value items of the Vector Edit menu (pen width, solid fill, grab and grid snap distances),
// UnPick, Paste From > File, which merges a drawing and hands it to the cursor as a selection, and
// the select-all toggle.
#include "shell/commands/vector_edit_commands.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/undo/pending_vector_edits.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_extents.h"
#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/colour_snapshot.h"
#include "raster_edit/state.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "vector_edit/selection_edit.h"
#include "vector_edit/state.h"
#include "view/display/view_repaint.h"

namespace ui = platform::ui;
using ui::WindowHandle;

// Named, so that its helpers keep to themselves when files are compiled together.
namespace vector_menu_values {

constexpr int PickColourButton = 56;
constexpr int DrawColourButton = 31;

ui::MenuHandle MenuFor(WindowHandle window) {
    return ui::IsWindow(window) ? ui::GetMenu(window) : MainMenu();
}

int Send(WindowHandle window, int id) {
    int result = 0;
    (void)DispatchCommand(window, id, &result);
    return result;
}

struct PenWidthItem {
    int id;
    double width;
};
constexpr PenWidthItem kPenWidthItems[] = {
    {VectorPenWidth00Command, 0.0}, {VectorPenWidth05Command, 0.5}, {VectorPenWidth10Command, 1.0},
    {VectorPenWidth15Command, 1.5}, {VectorPenWidth20Command, 2.0}, {VectorPenWidth25Command, 2.5},
};

struct SnapItem {
    int id;
    double value;
};
// The factor of each Grab Snap Distance item (half of it is the distance in image pixels).
constexpr SnapItem kGrabSnapItems[] = {
    {GrabSnapThirtySecondCommand, 0.03125}, {GrabSnapSixteenthCommand, 0.0625}, {GrabSnapEighthCommand, 0.125},
    {GrabSnapQuarterCommand, 0.25},         {GrabSnapHalfCommand, 0.5},         {GrabSnap1Command, 1},
    {GrabSnap2Command, 2},                  {GrabSnap4Command, 4},              {GrabSnap8Command, 8},
    {GrabSnap16Command, 16},                {GrabSnap32Command, 32},
};
constexpr SnapItem kGridSnapItems[] = {
    {GridSnap0Command, 0},        {GridSnapSixteenthCommand, 0.0625}, {GridSnapEighthCommand, 0.125},
    {GridSnapQuarterCommand, 0.25}, {GridSnapHalfCommand, 0.5},       {GridSnap1Command, 1},
    {GridSnap2Command, 2},        {GridSnap4Command, 4},              {GridSnap8Command, 8},
    {GridSnap16Command, 16},      {GridSnap32Command, 32},
};

// 780, 634 (and the raster item 781): closed shapes drawn filled or as outlines; the item of the
// edit mode in use shows it.
int ToggleSolidFill(WindowHandle window) {
    ToolModeState& t = ToolModes;
    t.SolidFillOn = t.SolidFillOn == 1 ? 0 : 1;
    SetMenuCheck(MenuFor(window), t.RasterEditMode == 1 ? RasterSolidFillCommand : VectorSolidFillCommand,
                 t.SolidFillOn == 1);
    return 0;
}

// 897: the grab snap distance follows the zoom (at least a few screen pixels), or stays as chosen.
int ToggleDynamicSnap(WindowHandle window) {
    MenuValues.DynamicSnap = MenuValues.DynamicSnap == 1 ? 0 : 1;
    SetMenuCheck(MenuFor(window), GrabSnapDynamicCommand, MenuValues.DynamicSnap == 1);
    const ui::WindowDc dc(window);
    UpdateDynamicSnapItem(dc.get());
    return 0;
}

// 709, 710, 344: no colour is picked any more, so every non-paper colour counts as ink again; a
// running Flood tool ends first and gives back the pen and snap it borrowed.
int Unpick(WindowHandle window) {
    ToolModeState& t = ToolModes;
    const ui::MenuHandle menu = MenuFor(window);
    if (PixelAccess.ProcessViewOnly == 1) {
        CheckRasterPenWidthItem(menu, t.SavedPenWidth);
        SetGrabSnapDistance(menu, t.SavedSnapFactor, 0);
        (void)Send(window, FloodCommand);
    }
    SetToolbarButtonBits(PickColourButton, PickColourButton, 0, ButtonChecked | ButtonPressed, false);
    RedrawToolbarButtons(window, PickColourButton, PickColourButton);
    SetMenuCheck(menu, RasterPickCommand, false);
    SetMenuCheck(menu, VectorPickCommand, false);
    t.PickMode = 0;
    Colour.DrawColorIndex = -1;
    DrawColourFilter.DrawColorIndex = -1;
    PixelAccess.ActiveColorIndex = -1;
    // The draw button's glyph follows the colour choice; the redraw loads the plain strip.
    RedrawToolbarButtons(window, DrawColourButton, DrawColourButton);
    DrawColourSwatch(platform::gdi::DcHandle{});
    ShowStatusMessage("");
    return 0;
}

// The entities before first that are selected become plain again.
void LetGoOfSelectionBefore(int64_t first) {
    for (int64_t i = 0; i < first && ReadVectorRecord(i) == 0; ++i) {
        VectorRecord r = VectorStore.VectorRecordBuffer;
        if (r.mark != kMarkSelected) continue;
        r.mark = kMarkPlain;
        (void)WriteVectorRecord(i, r);
    }
    FlushVectorWorkFile();
    RewindVectorWorkFile();
}

// 864: a drawing merged into this one arrives selected and follows the cursor until it is put
// down. The drawing's own selection is let go, so that only the merged entities move and only
// they are hidden again by UnDo; a cancelled or failed merge leaves it as it was.
int PasteVectorsFromFile(WindowHandle window) {
    if (Shell.VectorOpen != 1 || !VectorWorkFileOpen()) {
        (void)Send(window, MergeVectorCommand); // its own refusal names what is missing
        return -1;
    }
    const VectorEditStateRecord& v = VectorEdit;
    if (v.VectorFrameOn == 1 || v.VectorMoveMode == 1 || v.VectorPasteActive == 1)
        (void)Send(window, VectorEndSelectionCommand); // a held selection is put down first
    FlushVectorWorkFile();
    const int64_t firstMerged = VectorWorkFileRecordsOnDisk();
    const int firstText = TextStrings.TextStringLast + 1;
    VectorDrawingState.NewVectorMark = kMarkSelected;
    const int merged = Send(window, MergeVectorCommand);
    VectorDrawingState.NewVectorMark = kMarkPlain;
    FlushVectorWorkFile();
    RewindVectorWorkFile();
    if (merged != 0) return merged;
    if (FindMarkedEntity(int(firstMerged), -1, kMarkSelected, 1) != 1) return 0; // an empty drawing
    LetGoOfSelectionBefore(firstMerged);
    {
        const ui::WindowDc dc(window);
        (void)ChangeEntityMarksWithUndo(window, dc.get(), int(firstMerged), firstText, kMarkSelected, 1, 0, -1);
        RewindVectorWorkFile();
    }
    VectorEdit.VectorMoveMode = 0;
    return Send(window, ThirdMoveKeyCommand);
}

// 704: the whole drawing selected (the vectors shown alone, the menus locked as while selecting),
// or, the second time, the selection let go.
int VectorSelectAll(WindowHandle window) {
    VectorEditStateRecord& v = VectorEdit;
    if (v.VectorSelectAllOn == 1) {
        v.VectorSelectAllOn = 0;
        return Send(window, VectorEndSelectionCommand);
    }
    if (Shell.VectorOpen != 1 || !VectorWorkFileOpen()) return 0;
    v.VectorSelectAllOn = 1;
    (void)Send(window, VectorEditModeCommand);
    (void)Send(window, ViewVectorFileCommand);
    WaitCursorScope wait;
    const ui::WindowDc dc(window);
    (void)ChangeEntityMarks(dc.get(), 0, 0, kMarkSelected, 1, kMarkPlain, 0);
    RewindVectorWorkFile();
    vector_edit::DeleteSelectionFrame();
    (void)ChangeEntityMarks(dc.get(), 0, 0, kMarkPlain, 1, kMarkSelected, 0);
    RewindVectorWorkFile();
    if (dc.get()) {
        const ExtentsBox box = vector_edit::SelectedEntitiesBox(dc.get());
        if (IsEmptyExtents(box.minX, box.minY, box.maxX, box.maxY) != 1)
            RepaintViewRect(dc.get(), box.minX, box.minY, box.maxX, box.maxY, 0, 1);
        (void)RepaintSelectedExtents(dc.get());
    }
    const ui::MenuHandle menu = MenuFor(window);
    DisableVectorModifyItems(menu);
    LockVectorEditMenu(menu);
    return 0;
}

} // namespace vector_menu_values

void RegisterVectorEditMenuValueCommands() {
    using namespace vector_menu_values;
    for (const PenWidthItem& item : kPenWidthItems) {
        const double width = item.width;
        RegisterCommandHandler(item.id, [width](WindowHandle w) {
            CheckVectorPenWidthItem(MenuFor(w), width);
            return 0;
        });
    }
    for (int id : {VectorSolidFillCommand, SolidFillKeyCommand})
        RegisterCommandHandler(id, ToggleSolidFill);
    for (const SnapItem& item : kGrabSnapItems) {
        const double factor = item.value;
        RegisterCommandHandler(item.id, [factor](WindowHandle w) {
            SetGrabSnapDistance(MenuFor(w), factor, 1);
            return 0;
        });
    }
    RegisterCommandHandler(GrabSnapDynamicCommand, ToggleDynamicSnap);
    for (const SnapItem& item : kGridSnapItems) {
        const double spacing = item.value;
        RegisterCommandHandler(item.id, [spacing](WindowHandle w) {
            SetGridSnapDistance(MenuFor(w), spacing, 1);
            return 0;
        });
    }
    RegisterCommandHandler(VectorUnpickCommand, Unpick);
    RegisterCommandHandler(VectorPasteFromFileCommand, PasteVectorsFromFile);
    RegisterCommandHandler(VectorSelectAllCommand, VectorSelectAll);
}
