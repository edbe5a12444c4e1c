// Tool-mode state and the zoom history push.
#include "shell/app/tool_modes.h"

#include "core/raster/state.h"
#include "raster_edit/state.h"
#include "resources/command_ids.h"
#include "services/services.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"

#include "platform/ui/window.h"

namespace {
// Sent, not posted: the command has been handled when the call returns, so the tests that follow
// in CancelToolModes read the flags as that command left them.
void SendToMain(int id) {
    platform::ui::SendMessage(Shell.MainWindowHandle, platform::ui::WM_COMMAND,
                              platform::ui::MakeWParam(static_cast<unsigned>(id), 0), 0);
}

bool AnyDrawingTool(const ToolModeState& t) {
    return t.LineTool || t.OrthoLineTool || t.RectangleTool || t.CircleTool || t.ArcTool || t.BezierTool ||
           t.PolyBezierTool || t.PolygonTool || t.PolylineTool || t.PointTool || t.TextTool;
}
// The tools whose cancel depends on the edit mode: CancelToolModes sends the mode's own command
// and then puts back the pen that was on.
bool AnyGroupA(const ToolModeState& t) {
    return AnyDrawingTool(t) || t.VectorEraseTool || t.EraseOnPick;
}
bool AnyModifyTool(const ToolModeState& t) {
    return t.MoveGrabPointTool || t.MoveGrabPointOrthoTool || t.SplitLineTool || t.JoinVectorsTool ||
           t.ArcToLineTool || t.LineToArcTool || t.BezierToLineTool || t.LineToBezierTool ||
           t.LineToAltLineTool;
}
// The modes that the vector edit command ends by itself; CancelToolModes sends it for them without
// looking at which edit mode is on.
bool AnyGroupB(const ToolModeState& t) {
    return AnyModifyTool(t) || t.QueryMode || t.PickBoxOn || t.VectorColourPickMode;
}
} // namespace

int IsToolModeActive() {
    const ToolModeState& t = ToolModes;
    bool active = AnyDrawingTool(t) || t.VectorEraseTool || t.EraseOnPick || AnyModifyTool(t) ||
                  t.PickBoxOn || t.VectorColourPickMode || t.PickMode || PixelAccess.ProcessViewOnly ||
                  t.TemplateDrawOn || t.ZoomWindowMode || t.PanMode;
    return active ? 1 : 0;
}

// Ends the active tools by sending the commands that own them, so their handlers do the clean-up.
// With nothing active no command goes out, but the last two assignments still run.
void CancelToolModes() {
    // A reference to the live state, not a copy: a mode that one command has already cleared is
    // not sent another by the tests further down.
    ToolModeState& t = ToolModes;
    // Read once: the sends below change them.
    const int drawAtEntry = t.DrawModeOn;
    const int eraseAtEntry = t.EraseModeOn;
    const int templateAtEntry = t.TemplateDrawOn;
    if (AnyGroupA(t)) {
        if (t.RasterEditMode == 1) {
            SendToMain(RasterEditModeCommand);
            if (drawAtEntry == 1)
                SendToMain(RasterPenDrawCommand);
            else if (eraseAtEntry == 1)
                SendToMain(RasterPenEraseCommand);
        } else if (t.VectorEditMode == 1) {
            SendToMain(VectorEditModeCommand);
            // If a template was being drawn at entry, no pen command follows; TemplateDrawOn has
            // its own test below.
            if (templateAtEntry != 1) {
                if (drawAtEntry == 1)
                    SendToMain(VectorPenDrawCommand);
                else if (eraseAtEntry == 1)
                    SendToMain(VectorPenEraseCommand);
            }
        }
    }
    if (AnyGroupB(t)) SendToMain(VectorEditModeCommand);
    if (t.PickMode == 1) {
        if (t.RasterEditMode == 1)
            SendToMain(RasterEditModeCommand);
        else if (t.VectorEditMode == 1)
            SendToMain(VectorEditModeCommand);
    }
    if (PixelAccess.ProcessViewOnly == 1) SendToMain(RasterEditModeCommand);
    if (t.TemplateDrawOn == 1) SendToMain(VectorEditModeCommand);
    if (t.ZoomWindowMode == 1) SendToMain(ZoomWindowCommand);
    if (t.PanMode == 1) SendToMain(PanCommand);
    // Set after the last command, so these two values stand whatever the handlers wrote.
    t.ToolDragActive = 0;
    t.PointerMode = 1;
}

// There is one save area, so a second save before the restore replaces the first.
void SaveToolModes() {
    ToolModeSaveAreaState& s = ToolModeSaveArea;
    s.Modes = ToolModes;
    s.ProcessViewOnly = PixelAccess.ProcessViewOnly;
    s.DrawColorIndex = Colour.DrawColorIndex;
    s.PendingZoomWindow = ViewMappingState.PendingZoomWindow;
    s.ToolbarButtonState = Toolbar.ToolbarButtonState;
    s.Saved = 1;
}

// Writes the state back directly and sends no commands. It copies whatever the area holds, so a
// SaveToolModes must have come first.
void RestoreToolModes() {
    const ToolModeSaveAreaState& s = ToolModeSaveArea;
    ToolModeState& t = ToolModes;
    // PickBoxOn, PlainRectangles and the selection state are not part of the copy.
    const int pickBox = t.PickBoxOn;
    const int plainRectangles = t.PlainRectangles;
    const int selectMode = t.SelectMode;
    const int polygonSelect = t.PolygonSelectOn;
    const int rasterSelect = t.RasterSelectOn;
    const int vectorSelect = t.VectorSelectOn;
    const int byCursor = t.SelectByCursorOn;
    const int savedDrawColour = t.SavedDrawColorIndex;
    const int widthPick = t.VectorWidthPickMode;
    const int colourSelect = t.VectorColourSelectMode;
    // This overwrites the whole struct, which is why the ten live values are read before it and
    // written back after it. A field added to ToolModeState comes back from the save unless it
    // joins that list.
    t = s.Modes;
    t.PickBoxOn = pickBox;
    t.PlainRectangles = plainRectangles;
    t.SelectMode = selectMode;
    t.PolygonSelectOn = polygonSelect;
    t.RasterSelectOn = rasterSelect;
    t.VectorSelectOn = vectorSelect;
    t.SelectByCursorOn = byCursor;
    t.SavedDrawColorIndex = savedDrawColour;
    t.VectorWidthPickMode = widthPick;
    t.VectorColourSelectMode = colourSelect;
    // These four live outside ToolModes, so the struct copy does not cover them.
    PixelAccess.ProcessViewOnly = s.ProcessViewOnly;
    Colour.DrawColorIndex = s.DrawColorIndex;
    ViewMappingState.PendingZoomWindow = s.PendingZoomWindow;
    Toolbar.ToolbarButtonState = s.ToolbarButtonState;
    // Redrawn last, once the saved button states are back in place.
    RedrawToolbarButtons(Shell.MainWindowHandle, 0, 61);
}
