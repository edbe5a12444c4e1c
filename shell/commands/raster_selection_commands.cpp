// Raster selection: 724 / 725 apply the state of their sub-mode flag, 727 ends the selection, 737
// and 739 cut or copy the shown selection polygon, and 698 / 699 lead there in raster edit mode.
#include "shell/commands/raster_selection_commands.h"

#include "core/raster/state.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/raster_clipboard.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/state.h"
#include "shell/commands/raster_edit_commands.h"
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
    const bool shown = RasterSelection.SelectionPolygonShown == 1;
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
    if (cut) InstallRasterEditShellHooks();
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
}
