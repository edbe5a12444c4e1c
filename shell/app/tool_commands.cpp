// The tool selection commands. Each tool is one flag of ToolModes; choosing it clears the others
// through ClearDrawToolModes, so at most one is on, and the pointer mode says whether any is.
#include "shell/app/tool_commands.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "core/undo/state.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/state.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/state.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "shell/app/tool_completion.h"
#include "shell/app/tool_modes.h"
#include "shell/bars/toolbar.h"
#include "vectorize/tracking/state.h"
#include "view/painter/snap_highlight.h"
#include "view/painter/state.h"
#include "view/painter/tool_cursor.h"

#include <array>

namespace ui = platform::ui;
using ui::MenuHandle;
using ui::WindowHandle;

namespace {

// Turns menu and toolbar commands into tool modes and shows the result in the menu, the toolbar
// and the cursor. RegisterToolCommands binds the handlers to their ids; they share the ToolModes
// flags, and most of them toggle: read the old flag, clear the other tools, then set the new one.
// Handlers run one another by sending commands, so flags may have changed when Send returns. Pick
// Color, Flood and Pan share one pair of fields for the pen width and snap distance they put
// aside. SyncToolFeedback copies the resulting state to the cursor and snap records.
constexpr int WindowModeButton = 8;
constexpr int ZoomWindowButton = 14;
constexpr int PanButton = 16;
constexpr int DrawPenButton = 31;
constexpr int ErasePenButton = 32;
constexpr int FirstDrawButton = 34;
constexpr int LastDrawButton = 44;
// Text is the last drawing button, so a range that ends at LastDrawButton includes it, and
// RasterPen has to disable it separately.
constexpr int TextButton = 44;
constexpr int VectorPickButton = 54;
constexpr int QueryButton = 55;
constexpr int PickColourButton = 56;
constexpr int FloodButton = 57;
constexpr int LastToolButton = 58;

// SendMessage returns after the command has been handled, so callers can test the changed flags on
// the next line, as EndQueryAndSelect does.
void Send(WindowHandle window, int id) {
    ui::SendMessage(window, ui::WM_COMMAND, ui::MakeWParam(unsigned(id), 0), 0);
}
// Falls back on the main menu when the handle is not that of a live window, so the menu marks can
// still be kept up.
MenuHandle MenuFor(WindowHandle window) {
    return ui::IsWindow(window) ? ui::GetMenu(window) : MainMenu();
}
void SetButtons(int first, int last, uint16_t set, uint16_t clear) {
    SetToolbarButtonBits(first, last, set, clear, false);
}
// Used by commands that refuse to start or have just ended, so that the clicked button does not
// stay down.
void ReleaseButton(WindowHandle window, int button) {
    SetButtons(button, button, 0, ButtonChecked | ButtonPressed);
    RedrawToolbarButtons(window, button, button);
}
bool SelectionActive() {
    return ToolModes.VectorSelectOn == 1 || ToolModes.RasterSelectOn == 1;
}
bool AnyDocumentOpen() {
    return Shell.RasterOpen == 1 || Shell.VectorOpen == 1;
}

// One drawing button among 34..58 shows down. A modify tool chosen under the Erase pen takes the
// Draw pen: the pen buttons show it at once, without re-entering the edit mode (which would drop
// the tool being chosen).
void CheckToolButton(int button, int on) {
    SetButtons(FirstDrawButton, LastToolButton, 0, ButtonChecked);
    // Callers that want no tool button down pass button 0 with on 0: the whole range has been
    // cleared above, and the range test keeps button 0 itself out of it.
    if (on == 1 && button >= FirstDrawButton && button <= LastToolButton)
        SetButtons(button, button, ButtonChecked, 0);
    // The test does not look at on, so switching a modify tool off changes the pen too. Query,
    // button 55, leaves the pen as it is.
    if (button >= 45 && button != QueryButton && ToolModes.EraseModeOn == 1) {
        ToolModes.DrawModeOn = 1;
        ToolModes.EraseModeOn = 0;
        SetButtons(DrawPenButton, DrawPenButton, ButtonChecked, 0);
        SetButtons(ErasePenButton, ErasePenButton, 0, ButtonChecked);
    }
}

// ---- Drawing tools ----------------------------------------------------------------------------

struct DrawTool {
    // One row ties a tool's flag to its three commands: the raster and the vector one choose the
    // tool for that document, while the toolbar one is passed on to whichever edit mode is active.
    int ToolModeState::*flag;
    int rasterId;
    int vectorId;
    int toolbarId;
    int button;
};
// The registered handlers keep references to these rows, so the table must outlive them; at
// namespace scope it does. The button numbers have to stay within FirstDrawButton to
// LastDrawButton, the range the pens enable and disable.
constexpr std::array<DrawTool, 11> DrawTools{{
    {&ToolModeState::LineTool, RasterDrawLineCommand, VectorDrawLineCommand, ToolbarLineCommand, 34},
    {&ToolModeState::OrthoLineTool, RasterDrawOrthoLineCommand, VectorDrawOrthoLineCommand,
     ToolbarOrthoLineCommand, 35},
    {&ToolModeState::RectangleTool, RasterDrawRectangleCommand, VectorDrawRectangleCommand,
     ToolbarRectangleCommand, 36},
    {&ToolModeState::CircleTool, RasterDrawCircleCommand, VectorDrawCircleCommand, ToolbarCircleCommand, 37},
    {&ToolModeState::ArcTool, RasterDrawArcCommand, VectorDrawArcCommand, ToolbarArcCommand, 38},
    {&ToolModeState::BezierTool, RasterDrawBezierCommand, VectorDrawBezierCommand, ToolbarBezierCommand, 39},
    {&ToolModeState::PolylineTool, RasterDrawPolylineCommand, VectorDrawPolylineCommand,
     ToolbarPolylineCommand, 40},
    {&ToolModeState::PointTool, RasterDrawPointCommand, VectorDrawPointCommand, ToolbarPointCommand, 41},
    {&ToolModeState::PolygonTool, RasterDrawPolygonCommand, VectorDrawPolygonCommand, ToolbarPolygonCommand,
     42},
    {&ToolModeState::PolyBezierTool, RasterDrawPolyBezierCommand, VectorDrawPolyBezierCommand,
     ToolbarPolyBezierCommand, 43},
    {&ToolModeState::TextTool, RasterDrawTextCommand, VectorDrawTextCommand, ToolbarTextCommand, 44},
}};

int ChooseDrawTool(WindowHandle window, const DrawTool& tool, bool raster) {
    MenuHandle menu = MenuFor(window);
    (void)(raster ? EnterRasterEditMode(window) : EnterVectorEditMode(window));
    ToolModeState& t = ToolModes;
    // Read before ClearDrawToolModes, which takes the flag down; read later, the tool could not be
    // switched off by choosing it again. With the tool on, old is 1, so PointerMode becomes 1 (the
    // arrow) and on becomes 0. With it off, PointerMode becomes 0 and on becomes 1.
    const int old = t.*tool.flag;
    t.PointerMode = old;
    ClearDrawToolModes(menu);
    const int on = old ? 0 : 1;
    t.*tool.flag = on;
    SetMenuCheck(menu, unsigned(raster ? tool.rasterId : tool.vectorId), on == 1);
    CheckToolButton(tool.button, on);
    RedrawToolbarButtons(window, FirstDrawButton, LastToolButton);
    if (tool.flag == &ToolModeState::TextTool) {
        // Display mode 0 shows recognised characters, any other mode shows strings. For the raster
        // text tool this choice is replaced just below: strings are forced on, and the mode is set
        // to 1 both in the defaults and in AreaMark so that the two agree.
        ToolSelection.ShowOcrCharacters = ApplicationDefaults.OcrDisplayMode == 0 ? 1 : 0;
        ToolSelection.ShowOcrStrings = ApplicationDefaults.OcrDisplayMode == 0 ? 0 : 1;
        if (raster) {
            if (ApplicationDefaults.ShowTypeColours != 1) Send(window, ViewTypeColoursCommand);
            ApplicationDefaults.OcrDisplayMode = 1;
            AreaMark.OcrDisplayMode = 1;
            ToolSelection.ShowOcrStrings = 1;
            ToolSelection.ShowOcrCharacters = 0;
            if (on == 1) ShowStatusPrompt("Click on raster text entry point.");
        }
    }
    return 0;
}

// The toolbar's drawing buttons act only inside an edit mode, on its document.
int ToolbarDrawTool(WindowHandle window, const DrawTool& tool) {
    if (ToolModes.RasterEditMode == 1)
        Send(window, tool.rasterId);
    else if (ToolModes.VectorEditMode == 1)
        Send(window, tool.vectorId);
    return 0;
}

// ---- Pen types ---------------------------------------------------------------------------------

int PenButton(WindowHandle window, bool draw) {
    ClearSelectModes(MenuFor(window));
    const ToolModeState& t = ToolModes;
    // Taken after the selection modes were cleared, since t refers to the live flags. Clicking the
    // pen already in use sends the edit mode's own command instead of the pen's.
    const bool already = draw ? t.DrawModeOn == 1 : t.EraseModeOn == 1;
    if (t.RasterEditMode == 1)
        Send(window, already ? RasterEditModeCommand : (draw ? RasterPenDrawCommand : RasterPenEraseCommand));
    else if (t.VectorEditMode == 1)
        Send(window, already ? VectorEditModeCommand : (draw ? VectorPenDrawCommand : VectorPenEraseCommand));
    return 0;
}

bool RasterUndoHeld() {
    // Either source is enough: a held edit buffer, or at least one used slot in the undo ring.
    return ImageBuffers.EditBuffer.Exists() || UndoFiles.RasterUndoRing.Slot > 0;
}

// Choosing a pen ends the tool in use and opens the raster drawing items while closing the vector
// ones. No tool is chosen yet, so PointerMode goes to 1. Under the erase pen the shapes stay
// available, because they can be erased along their outline or area; text is closed in both the
// menu and the toolbar.
int RasterPen(WindowHandle window, bool draw) {
    MenuHandle menu = MenuFor(window);
    ToolModeState& t = ToolModes;
    t.PointerMode = 1;
    ClearDrawToolModes(menu);
    CheckToolButton(0, 0);
    DisableVectorDrawItems(menu);
    EnableRasterDrawItems(menu);
    EnableRasterEffectItems(menu);
    if (draw) {
        SetButtons(29, LastDrawButton, 0, ButtonDisabled);
    } else {
        // Text cannot be erased.
        SetButtons(29, 42, 0, ButtonDisabled);
        SetButtons(TextButton, TextButton, ButtonDisabled, 0);
        SetMenuCheck(menu, RasterDrawTextCommand, false);
        SetMenuEnabled(menu, RasterDrawTextCommand, false);
    }
    // Comes after the enabling steps above, so that they cannot make Undo available again while
    // there is nothing to take back.
    if (!RasterUndoHeld()) {
        SetMenuEnabled(menu, UndoRasterCommand, false);
        SetButtons(UndoButton, UndoButton, ButtonDisabled, 0);
        RedrawToolbarButtons(window, UndoButton, UndoButton);
    }
    // The pen flags must be set before the erase command is sent at the end: RasterEraseTool
    // returns at once unless EraseModeOn is 1.
    t.DrawModeOn = draw ? 1 : 0;
    t.EraseModeOn = draw ? 0 : 1;
    SetMenuCheck(menu, RasterPenDrawCommand, draw);
    SetMenuCheck(menu, RasterPenEraseCommand, !draw);
    SetButtons(DrawPenButton, DrawPenButton, draw ? ButtonChecked : 0, draw ? 0 : ButtonChecked);
    SetButtons(ErasePenButton, ErasePenButton, draw ? 0 : ButtonChecked, draw ? ButtonChecked : 0);
    RedrawToolbarButtons(window, 29, LastDrawButton);
    // Like the vector erase pen, the raster one starts as its window tool: a drag wipes the
    // rectangle until a Draw tool is chosen.
    if (!draw) Send(window, RasterEraseToolCommand);
    return 0;
}

// 265: the erase pen's window tool of raster edit mode on or off.
int RasterEraseTool(WindowHandle window) {
    ToolModeState& t = ToolModes;
    if (Shell.RasterOpen != 1 || t.EraseModeOn != 1) return 0;
    // VectorEraseTool serves raster mode here as well. Its old value is taken before the tools are
    // cleared, and the new one is written after the edit mode has been entered, so neither step
    // can disturb the toggle.
    const int was = t.VectorEraseTool;
    t.PointerMode = was;
    ClearDrawToolModes(MenuFor(window));
    (void)EnterRasterEditMode(window);
    t.VectorEraseTool = was == 1 ? 0 : 1;
    t.SelectByCursorOn = t.PolygonSelectOn = 0;
    if (t.VectorEraseTool == 0)
        ShowStatusMessage("");
    else
        ShowStatusPrompt("Window the area to erase");
    return 0;
}

int VectorPen(WindowHandle window, bool draw) {
    // Leaves raster editing before the menus are touched, so that what the mode change does to
    // them is overridden by the settings below.
    if (ToolModes.RasterEditMode == 1) Send(window, VectorEditModeCommand);
    MenuHandle menu = MenuFor(window);
    ToolModeState& t = ToolModes;
    t.PointerMode = 1;
    ClearDrawToolModes(menu);
    CheckToolButton(0, 0);
    DisableRasterDrawItems(menu);
    DisableRasterEffectItems(menu);
    if (draw) {
        EnableVectorDrawItems(menu);
        SetButtons(30, LastDrawButton, 0, ButtonDisabled);
    } else {
        // Vectors are erased by pick or window, so the drawing tools, buttons 34 to 44, are closed
        // under this pen, unlike under the raster one.
        DisableVectorDrawItems(menu);
        SetButtons(FirstDrawButton, LastDrawButton, ButtonDisabled, 0);
    }
    // As with the raster pen, this follows the enabling above, so Undo stays grey while the vector
    // undo count is 0.
    if (GetVectorUndoCount() == 0) {
        SetMenuEnabled(menu, VectorUndoCommand, false);
        SetButtons(UndoButton, UndoButton, ButtonDisabled, 0);
        RedrawToolbarButtons(window, UndoButton, UndoButton);
    }
    t.DrawModeOn = draw ? 1 : 0;
    t.EraseModeOn = draw ? 0 : 1;
    SetMenuCheck(menu, VectorPenDrawCommand, draw);
    SetMenuCheck(menu, VectorPenEraseCommand, !draw);
    SetButtons(DrawPenButton, DrawPenButton, draw ? ButtonChecked : 0, draw ? 0 : ButtonChecked);
    SetButtons(ErasePenButton, ErasePenButton, draw ? 0 : ButtonChecked, draw ? ButtonChecked : 0);
    if (draw) {
        SetMenuEnabled(menu, VectorEraseToolCommand, false);
        RedrawToolbarButtons(window, DrawPenButton, QueryButton);
    } else {
        t.VectorSelectOn = 0;
        RedrawToolbarButtons(window, DrawPenButton, QueryButton);
        SetMenuEnabled(menu, VectorEraseToolCommand, true);
        // The erase pen starts as the pick-or-window erase tool.
        Send(window, VectorEraseToolCommand);
    }
    return 0;
}

// ---- Vector modify tools -----------------------------------------------------------------------

struct ModifyTool {
    int id;
    int ToolModeState::*flag;
    int button;
    // Copied to ConvertToolOn when the tool is chosen; set for the tools that split a line or turn
    // one kind of entity into another, and clear for moving and joining.
    bool converting;
};
constexpr std::array<ModifyTool, 9> ModifyTools{{
    {MoveGrabPointCommand, &ToolModeState::MoveGrabPointTool, 45, false},
    {MoveGrabPointOrthoCommand, &ToolModeState::MoveGrabPointOrthoTool, 46, false},
    {SplitLineCommand, &ToolModeState::SplitLineTool, 47, true},
    {JoinVectorsCommand, &ToolModeState::JoinVectorsTool, 48, false},
    {ArcToLineCommand, &ToolModeState::ArcToLineTool, 49, true},
    {LineToArcCommand, &ToolModeState::LineToArcTool, 50, true},
    {BezierToLineCommand, &ToolModeState::BezierToLineTool, 51, true},
    {LineToBezierCommand, &ToolModeState::LineToBezierTool, 52, true},
    {LineToAlternativeLineCommand, &ToolModeState::LineToAltLineTool, 53, true},
}};

// Query Vector Type and Select end before another vector tool takes the mouse.
void EndQueryAndSelect(WindowHandle window) {
    // Both commands toggle, so they are sent only while their mode is on; sent otherwise, they
    // would start it.
    if (ToolModes.QueryMode == 1) Send(window, QueryVectorTypeCommand);
    if (ToolModes.SelectMode == 1) {
        Send(window, SelectButtonCommand);
        // Select's own command ends it where it is registered; the selection modes go either way.
        if (ToolModes.SelectMode == 1) ClearSelectModes(MenuFor(window));
    }
}

// What every vector modify and pick tool does before its flag toggles.
void EnterVectorToolMode(WindowHandle window, int old) {
    // The caller must read its flag into old before this call, because the tools are cleared here,
    // and set the new flag after it, because entering the edit mode can reset tools. An old value
    // of 1 means the tool is being put down, and PointerMode 1 then gives the arrow.
    MenuHandle menu = MenuFor(window);
    ToolModes.PointerMode = old;
    ClearDrawToolModes(menu);
    DisableRasterDrawItems(menu);
    DisableRasterEffectItems(menu);
    DisableVectorDrawItems(menu);
    SetButtons(FirstDrawButton, LastDrawButton, ButtonDisabled, 0);
    (void)EnterVectorEditMode(window);
}

int ChooseModifyTool(WindowHandle window, const ModifyTool& tool) {
    if (Shell.VectorOpen != 1) return 0;
    EndQueryAndSelect(window);
    // The orthogonal move is used with the ghosts hidden, so the view command is sent while they
    // are still shown.
    if (tool.flag == &ToolModeState::MoveGrabPointOrthoTool && ToolSelection.HideVectorGhosts == 0)
        Send(window, ViewVectorGhostsCommand);
    ToolModeState& t = ToolModes;
    const int old = t.*tool.flag;
    EnterVectorToolMode(window, old);
    t.DrawModeOn = 1;
    t.EraseModeOn = 0;
    const int on = old ? 0 : 1;
    t.*tool.flag = on;
    SetMenuCheck(MenuFor(window), unsigned(tool.id), on == 1);
    CheckToolButton(tool.button, on);
    // The pen flag is set to draw, but neither pen button shows down: the modify tool's own button
    // marks what is in use.
    SetButtons(DrawPenButton, ErasePenButton, 0, ButtonChecked);
    RedrawToolbarButtons(window, DrawPenButton, QueryButton);
    if (tool.converting) t.ConvertToolOn = on;
    return 0;
}

// ---- Pick tools ----------------------------------------------------------------------------------

// Re-enters vector editing to reset its tools without changing what the view shows.
void ResetVectorTools(WindowHandle window) {
    // EditModeSetsView is 0 just while the command runs. That works because Send does not return
    // before the edit mode has been entered; with a posted command the flag would be back at 1 too
    // early.
    ToolSelection.EditModeSetsView = 0;
    Send(window, VectorEditModeCommand);
    ToolSelection.EditModeSetsView = 1;
}

void ArmVectorPick(const char* prompt) {
    // Changing colour or width borrows the click-or-window gesture of the erase tool, so the erase
    // flags go on while EraseOnPick is cleared. VectorColourPickMode and VectorWidthPickMode tell
    // which change is meant.
    ToolModeState& t = ToolModes;
    t.PickBoxOn = 1;
    t.VectorEraseTool = 1;
    t.EraseModeOn = 1;
    t.EraseOnPick = 0;
    t.PolygonSelectOn = 0;
    ShowStatusPrompt(prompt);
}

bool HasPickColour() {
    // An index of -1 means no colour; one set in either record is enough.
    return Colour.DrawColorIndex != -1 || DrawColourFilter.DrawColorIndex != -1;
}

int VectorColourToPick(WindowHandle window) {
    ToolModeState& t = ToolModes;
    // Width picking sets VectorColourPickMode as well. If it were not ended first, old below would
    // read 1 and this command would switch colour picking off instead of on. Once it has ended,
    // both flags are 0 and the toggle gives 1.
    if (t.VectorWidthPickMode == 1) Send(window, VectorWidthToPenWidthCommand);
    EndQueryAndSelect(window);
    if (!HasPickColour()) {
        // Sets the button back to the mode that really holds, since the click changed nothing.
        CheckToolButton(VectorPickButton, t.VectorColourPickMode);
        ShowMessage("A Pick color has not been selected", "Pick Color Message");
        return 0;
    }
    if (Shell.VectorOpen != 1) return 0;
    const int old = t.VectorColourPickMode;
    EnterVectorToolMode(window, old);
    t.VectorColourPickMode = old ? 0 : 1;
    SetMenuCheck(MenuFor(window), VectorColourToPickColourCommand, t.VectorColourPickMode == 1);
    // Has to come before ArmVectorPick: button 54 lies in the range where CheckToolButton swaps
    // the erase pen for the draw pen, which would undo the EraseModeOn that ArmVectorPick sets.
    CheckToolButton(VectorPickButton, t.VectorColourPickMode);
    SetButtons(DrawPenButton, ErasePenButton, 0, ButtonChecked);
    RedrawToolbarButtons(window, DrawPenButton, QueryButton);
    if (t.VectorColourPickMode == 0) {
        ShowStatusMessage("");
        ResetVectorTools(window);
    } else {
        ArmVectorPick("Click or window vectors to change color");
    }
    return 0;
}

int VectorWidthToPen(WindowHandle window) {
    EndQueryAndSelect(window);
    if (Shell.VectorOpen != 1) return 0;
    ToolModeState& t = ToolModes;
    const int old = t.VectorWidthPickMode;
    EnterVectorToolMode(window, old);
    // Toggles like the colour command, but has no toolbar button of its own, so the menu mark
    // alone shows the state.
    t.VectorWidthPickMode = old ? 0 : 1;
    SetMenuCheck(MenuFor(window), VectorWidthToPenWidthCommand, t.VectorWidthPickMode == 1);
    if (t.VectorWidthPickMode == 0) {
        ShowStatusMessage("");
        t.VectorColourPickMode = 0;
        ResetVectorTools(window);
    } else {
        // Width picking runs with both flags on; VectorWidthPickMode is what tells it from a plain
        // colour pick. Ending it therefore clears both.
        t.VectorColourPickMode = 1;
        ArmVectorPick("Click or window vectors to change width");
        // Clearing the flag first gives the view command the same starting point whether or not
        // line widths were already shown.
        VectorPaint.ShowLineWidths = 0;
        Send(window, ViewLineWidthsCommand);
    }
    return 0;
}

int QueryVectorType(WindowHandle window) {
    MenuHandle menu = MenuFor(window);
    ToolModeState& t = ToolModes;
    // Any nonzero QueryMode counts as on. The flag is written before the tools are cleared and,
    // when Query starts, once more after the edit mode has been re-entered.
    const int on = t.QueryMode ? 0 : 1;
    t.QueryMode = on;
    t.RasterSelectOn = 0;
    ClearDrawToolModes(menu);
    SetMenuCheck(menu, QueryVectorTypeCommand, on == 1);
    ToolSelectionState& s = ToolSelection;
    if (on == 0) {
        ReleaseButton(window, QueryButton);
        t.PointerMode = 1;
        // Takes back what starting Query switched on: the highlighted entity, the pick box and
        // marking on a pick. The tracking tips follow on the next line.
        s.InspectEntitiesOn = t.EraseModeOn = t.PickBoxOn = s.SelectOnPick = t.VectorSelectOn = 0;
        Toolbars.TrackingTipsOn = 0;
        return 0;
    }
    if (t.PickMode == 1) Send(window, VectorUnpickCommand);
    if (Colour.DrawColorIndex != -1) Send(window, VectorUnpickCommand);
    ResetVectorTools(window);
    t.QueryMode = 1; // re-entering the edit mode cleared it, and its menu mark
    SetMenuCheck(menu, QueryVectorTypeCommand, true);
    SetButtons(QueryButton, QueryButton, ButtonChecked, 0);
    RedrawToolbarButtons(window, QueryButton, QueryButton);
    t.PointerMode = 0;
    // These go on after ResetVectorTools, so that re-entering the edit mode cannot take them off
    // again. Together they highlight the entity under the pointer, describe it, and mark it when
    // it is picked.
    s.InspectEntitiesOn = 1;
    t.EraseModeOn = 0;
    t.PickBoxOn = 1;
    s.SelectOnPick = 1;
    Toolbars.TrackingTipsOn = 1;
    return 0;
}

int PickColour(WindowHandle window) {
    MenuHandle menu = MenuFor(window);
    ToolModeState& t = ToolModes;
    if (VectorizeBuffers.ColourSelectOn == 1) Send(window, ToggleColourSelectCommand);
    // Pan keeps its pen width and snap distance in the same two fields as this tool. It must end
    // and put them back first, or its forced width of 1 would be saved as the user's.
    if (t.PanMode == 1) Send(window, PanCommand);
    if (t.ZoomWindowMode == 1) Send(window, ZoomWindowCommand);
    t.PickMode = t.PickMode ? 0 : 1;
    SetMenuCheck(menu, RasterPickCommand, t.PickMode == 1);
    SetMenuCheck(menu, VectorPickCommand, t.PickMode == 1);
    SetButtons(PickColourButton, PickColourButton, t.PickMode ? ButtonChecked : 0,
               t.PickMode ? 0 : ButtonChecked);
    RedrawToolbarButtons(window, PickColourButton, PickColourButton);
    if (t.PickMode == 0) {
        // Reads the saved values, so it relies on the branch below having run when picking
        // started.
        CheckRasterPenWidthItem(menu, t.SavedPenWidth);
        SetGrabSnapDistance(menu, t.SavedSnapFactor, 0);
        t.PointerMode = Mouse.SavedPointerMode;
        ShowStatusMessage("");
    } else {
        if (t.QueryMode == 1) {
            // Query's end must not unpick the colour about to be picked.
            t.PickMode = 0;
            Send(window, QueryVectorTypeCommand);
            t.PickMode = 1;
        }
        t.SavedPenWidth = ApplicationDefaults.RasterPenWidth;
        // Kept as twice the distance, the form in which it is later handed back to
        // SetGrabSnapDistance: a distance of 0.5 is saved as 1.0.
        t.SavedSnapFactor = 2 * ApplicationDefaults.GrabSnapDistance;
        CheckRasterPenWidthItem(menu, 1);
        SetGrabSnapDistance(menu, 0.0, 0);
        // Saved after Query has ended. Query leaves PointerMode at 1, so the arrow comes back when
        // picking stops, not the pointer of a tool that is gone.
        Mouse.SavedPointerMode = t.PointerMode;
        t.PointerMode = 0;
    }
    t.SwatchPickDisplayOn = 0;
    return 0;
}

// 348: the Flood tool. While it is on, pixel writes stay inside the view, and a click floods the
// region of the clicked colour with the drawing colour; the pen width and snap distance it sets
// aside for the click come back when it ends.
int Flood(WindowHandle window) {
    if (Shell.RasterOpen != 1) {
        ShowMessage("No Raster File Loaded", "Raster Error");
        return -1;
    }
    ToolModeState& t = ToolModes;
    // Pan and Pick Color both use SavedPenWidth and SavedSnapFactor. With a pen width of 5,
    // panning runs at width 1; if Flood started without ending Pan, it would save 1 over the 5.
    if (t.PanMode == 1) Send(window, PanCommand);
    if (t.ZoomWindowMode == 1) Send(window, ZoomWindowCommand);
    if (t.PickMode == 1) Send(window, PickColourCommand);
    // ProcessViewOnly doubles as the on flag of this tool, which has none in ToolModes. Any value
    // but 1 counts as off.
    const int wasOn = PixelAccess.ProcessViewOnly == 1 ? 1 : 0;
    // Without a colour there is nothing to flood with; the tool can always be put down.
    if (wasOn == 0 && Colour.DrawColorIndex == -1) {
        ReleaseButton(window, FloodButton);
        return 0;
    }
    MenuHandle menu = MenuFor(window);
    // Gives 1, the arrow, when the tool is being put down and 0 when it is taken up.
    t.PointerMode = wasOn;
    ClearDrawToolModes(menu);
    CheckToolButton(0, 0);
    const int on = wasOn == 1 ? 0 : 1;
    PixelAccess.ProcessViewOnly = on;
    SetMenuCheck(menu, FloodCommand, on == 1);
    SetButtons(FloodButton, FloodButton, on == 1 ? ButtonChecked : 0, on == 1 ? 0 : ButtonChecked | ButtonPressed);
    RedrawToolbarButtons(window, FirstDrawButton, LastToolButton);
    if (on == 0) {
        CheckRasterPenWidthItem(menu, t.SavedPenWidth);
        SetGrabSnapDistance(menu, t.SavedSnapFactor, 0);
        ShowStatusMessage("");
        t.PointerMode = 1;
        return 0;
    }
    // Read before the two calls below force width 1 and snap factor 1.0, otherwise the forced
    // values would be saved.
    t.SavedPenWidth = ApplicationDefaults.RasterPenWidth;
    t.SavedSnapFactor = 2 * ApplicationDefaults.GrabSnapDistance;
    CheckRasterPenWidthItem(menu, 1);
    SetGrabSnapDistance(menu, 1.0, 0);
    ShowStatusPrompt("Flooding active - Untick Flood Fill Color when done.");
    return 0;
}

// ---- Undo keys -----------------------------------------------------------------------------------

int UndoEdit(WindowHandle window) {
    if (ToolModes.RasterEditMode == 1) {
        Send(window, UndoRasterCommand);
    } else if (ToolModes.VectorEditMode == 1) {
        Send(window, VectorUndoCommand);
        // The undo may have changed the entity that the snap highlight refers to, so its state is
        // marked for a reset.
        SnapHighlightState.SnapStateResetPending = 1;
    }
    return 0;
}

// The key obeys the disabled bit of the Undo button, which the pens set when their undo store is
// empty. UndoEdit makes no such test itself.
int UndoKey(WindowHandle window) {
    // A paste being placed takes Ctrl+Z back first: the raster paste tools are not built yet.
    if (Toolbar.ToolbarButtonState[UndoButton] & ButtonDisabled) return 0;
    return UndoEdit(window);
}

// ---- Window Mode, Zoom Window, Pan ---------------------------------------------------------------

int WindowMode(WindowHandle window) {
    // Sends the command of the edit mode in use with EditModeSetsView at 0, so the documents on
    // view stay as they are. The button is released at the end because it stands for an action,
    // not for a state.
    ToolSelection.EditModeSetsView = 0;
    if (ToolModes.RasterEditMode == 1)
        Send(window, RasterEditModeCommand);
    else if (ToolModes.VectorEditMode == 1)
        Send(window, VectorEditModeCommand);
    ToolSelection.EditModeSetsView = 1;
    ReleaseButton(window, WindowModeButton);
    ToolModes.PointerMode = 1;
    return 0;
}

// Zoom Window and Pan take the mouse from the tool in use and give it back when they end; the
// toolbar keeps showing the interrupted tool meanwhile.
void InterruptActiveTool(WindowHandle window) {
    // With no tool active nothing is saved, and ToolModesSaved is left alone. Otherwise the order
    // matters: the state is saved before it is cancelled, and the toolbar words are then copied
    // back from the save. There is one save area, so Zoom Window and Pan end each other before
    // either of them gets here.
    if (IsToolModeActive() != 1) return;
    Mouse.ToolModesSaved = 1;
    SaveToolModes();
    CancelToolModes();
    Toolbar.ToolbarButtonState = ToolModeSaveArea.ToolbarButtonState;
    RedrawToolbarButtons(window, 0, ToolbarButtonCount - 1);
}

void TrackCursorAtPointer(WindowHandle window) {
    // The tool comes back through a command, not a pointer move, so the current position is
    // fetched and packed as a mouse message would carry it. If the position cannot be read, the
    // next move does the work.
    platform::gdi::Point p;
    if (!ui::GetCursorPos(&p) || !ui::ScreenToClient(window, &p)) return;
    const ui::WindowDc dc(window);
    if (dc.get()) TrackCursorInView(dc.get(), uint32_t(ui::MakeLParam(p.x, p.y)));
}

int ZoomWindow(WindowHandle window) {
    if (!AnyDocumentOpen()) {
        ReleaseButton(window, ZoomWindowButton);
        return 0;
    }
    if (SelectionActive()) {
        ShowMessage("This option not available whilst Selecting", "Morvanta Warning Message");
        ReleaseButton(window, ZoomWindowButton);
        return 0;
    }
    // Pan must give its interrupted tool back before a new save overwrites the copy.
    if (ToolModes.PanMode == 1) Send(window, PanCommand);
    MenuHandle menu = MenuFor(window);
    if (ToolModes.ZoomWindowMode == 0) {
        InterruptActiveTool(window);
        if (ViewMappingState.PendingZoomWindow == 1) {
            // "ReDraw": the pending rectangle is applied, and the tool it interrupted comes back at
            // once, since no Zoom Window follows that could give it back.
            Send(window, RefreshViewCommand);
            if (Mouse.ToolModesSaved == 1) {
                RestoreToolModes();
                Mouse.ToolModesSaved = 0;
            }
            SetMenuCheck(menu, ZoomWindowCommand, false);
            ReleaseButton(window, ZoomWindowButton);
            return 0;
        }
    }
    // The mode is still 0 on the way in here when the tool is starting, and any interrupted tool
    // has already been saved above.
    ToolModes.ZoomWindowMode = ToolModes.ZoomWindowMode ? 0 : 1;
    if (ToolModes.ZoomWindowMode == 1) {
        ShowStatusPrompt("Use cursor to draw a Window around required Zoom area");
        SetMenuCheck(menu, ZoomWindowCommand, true);
        SetButtons(ZoomWindowButton, ZoomWindowButton, ButtonChecked, ButtonDisabled);
    } else {
        // The band and the waiting first click belong to Zoom Window, so they are ended before the
        // interrupted tool takes the mouse again.
        EndZoomWindowGesture(window);
        if (Mouse.ToolModesSaved == 1) {
            RestoreToolModes();
            TrackCursorAtPointer(window);
        }
        SetMenuCheck(menu, ZoomWindowCommand, false);
        SetButtons(ZoomWindowButton, ZoomWindowButton, 0, ButtonChecked | ButtonPressed);
    }
    RedrawToolbarButtons(window, ZoomWindowButton, ZoomWindowButton);
    return 0;
}

bool WholeImageShown() {
    // The view rectangle includes its last column and row, hence the minus 1: a raster of 1000 by
    // 800 is wholly shown at 0, 0, 999, 799, and there is then nothing to pan to.
    const auto& r = PixelAccess.ViewRect;
    return r.left == 0 && r.top == 0 && r.right == WorkingRaster.BitMapInfo.bmiHeader.biWidth - 1 &&
           r.bottom == int32_t(RasterHeight()) - 1;
}

int Pan(WindowHandle window) {
    if (!AnyDocumentOpen()) return 0;
    ToolModeState& t = ToolModes;
    if (SelectionActive()) {
        ShowMessage("This option not available whilst Selecting", "Morvanta Warning Message");
        ReleaseButton(window, PanButton);
        return 0;
    }
    // What keeps Pan from starting never keeps it from ending.
    if (t.PanMode == 0 && (WholeImageShown() || t.SelectMode == 1 || t.QueryMode == 1 ||
                           ToolSelection.ShapeInProgress == 1 || t.VectorColourPickMode == 1)) {
        ReleaseButton(window, PanButton);
        return 0;
    }
    if (t.ZoomWindowMode == 1) Send(window, ZoomWindowCommand);
    // Runs after Zoom Window has been ended, so that the save area is free, and before the pen
    // width is put aside below.
    if (t.PanMode == 0) InterruptActiveTool(window);
    MenuHandle menu = MenuFor(window);
    t.PanMode = t.PanMode ? 0 : 1;
    if (t.PanMode == 1) {
        t.SavedPenWidth = ApplicationDefaults.RasterPenWidth;
        t.SavedSnapFactor = 2 * ApplicationDefaults.GrabSnapDistance;
        CheckRasterPenWidthItem(menu, 1);
        SetGrabSnapDistance(menu, 1.0, 0);
        // Taken after the tool was interrupted, so it holds the pointer mode that the cancelling
        // left. The tool's own one is in the save area.
        Mouse.SavedPointerMode = t.PointerMode;
        t.PointerMode = 0;
        SetMenuCheck(menu, PanCommand, true);
        SetButtons(PanButton, PanButton, ButtonChecked, 0);
        RedrawToolbarButtons(window, PanButton, PanButton);
        return 0;
    }
    // Must come before RestoreToolModes. The saved copy is a whole ToolModeState with its own
    // SavedPenWidth and SavedSnapFactor, taken before Pan filled them; restored first, it would
    // replace the values needed here.
    CheckRasterPenWidthItem(menu, t.SavedPenWidth);
    SetGrabSnapDistance(menu, t.SavedSnapFactor, 0);
    t.PointerMode = Mouse.SavedPointerMode;
    if (Mouse.ToolModesSaved == 1) {
        RestoreToolModes();
        TrackCursorAtPointer(window);
    }
    SetMenuCheck(menu, PanCommand, false);
    ReleaseButton(window, PanButton);
    // A drag may still be under way when the command arrives, so it is ended with the mode.
    Mouse.PanDragging = 0;
    return 0;
}

// ---- The view's tool feedback ------------------------------------------------------------------

bool AnyDrawingTool(const ToolModeState& t) {
    // Lists the same eleven flags as the DrawTools table. A tool added there has to be added here
    // too, or it gets no cursor footprint and no snapping.
    return t.LineTool || t.OrthoLineTool || t.RectangleTool || t.CircleTool || t.ArcTool || t.BezierTool ||
           t.PolyBezierTool || t.PolygonTool || t.PolylineTool || t.PointTool || t.TextTool;
}
bool AnyModifyTool(const ToolModeState& t) {
    // Matches the nine flags of the ModifyTools table and has to grow with it.
    return t.MoveGrabPointTool || t.MoveGrabPointOrthoTool || t.SplitLineTool || t.JoinVectorsTool ||
           t.ArcToLineTool || t.LineToArcTool || t.BezierToLineTool || t.LineToBezierTool ||
           t.LineToAltLineTool;
}

// The tool picture's cell in the toolbar glyph strip; the first matching row wins.
int ToolGlyphFor(const ToolModeState& t) {
    // The order decides. Modify tools also set DrawModeOn, so they are tested first: Split Line
    // gives 66, not 62. Colour picking also sets EraseModeOn, so VectorColourPickMode is tested
    // before it and gives 62, not 63. With nothing on, the result is 68.
    if (t.PanMode) return 71;
    if (t.PickMode) return 64;
    if (PixelAccess.ProcessViewOnly == 1) return 65;
    if (t.SelectMode) return 73;
    if (AnyModifyTool(t) || t.QueryMode) return 66;
    if (t.DrawModeOn || t.VectorColourPickMode) return 62;
    if (t.EraseModeOn) return 63;
    return 68;
}

int SnapToolFor(const ToolModeState& t) {
    if (t.VectorEditMode != 1) return kSnapToolNone; // the highlight is the drawing's
    // The particular tools come before the general ones. Colour and width picking have
    // VectorEraseTool on and so snap like a selection. Drawing tools need the draw pen as well;
    // text is accepted without it.
    if (t.MoveGrabPointTool || t.MoveGrabPointOrthoTool) return kSnapToolMoveGrab;
    if (t.SplitLineTool || t.LineToArcTool || t.LineToBezierTool || t.LineToAltLineTool)
        return kSnapToolLineConvert;
    if (t.JoinVectorsTool) return kSnapToolJoin;
    if (t.ArcToLineTool) return kSnapToolArcToLine;
    if (t.BezierToLineTool) return kSnapToolBezierToLine;
    if (t.SelectMode || t.QueryMode || t.VectorEraseTool) return kSnapToolSelect;
    if ((AnyDrawingTool(t) && t.DrawModeOn) || t.TextTool) return kSnapToolDraw;
    return kSnapToolNone;
}

} // namespace

void SyncToolFeedback(WindowHandle window) {
    const ToolModeState& t = ToolModes;
    // The new state is built in a copy, because the mark on the screen must still be taken off
    // with the old values.
    ToolCursorState next = ToolCursor;
    next.Window = window;
    next.PanActive = t.PanMode;
    next.RasterEditMode = t.RasterEditMode;
    next.VectorEditMode = t.VectorEditMode;
    next.PickColourActive = t.PickMode;
    next.DrawToolActive = t.DrawModeOn == 1 && AnyDrawingTool(t) ? 1 : 0;
    const bool snapping = ApplicationDefaults.SnapToEnds == 1 || ApplicationDefaults.SnapBetweenEnds == 1;
    const bool rectangleFootprint =
        t.EraseModeOn == 1 || t.SelectMode == 1 || AnyModifyTool(t) || t.VectorEraseTool == 1;
    // Query always shows the ellipse; a drawing tool shows it only while one of the two snap
    // settings is on.
    const bool ellipseFootprint = t.QueryMode == 1 || (next.DrawToolActive == 1 && snapping);
    next.FootprintRectangle = rectangleFootprint && t.PanMode == 0 ? 1 : 0;
    next.FootprintEllipse = ellipseFootprint && t.PanMode == 0 ? 1 : 0;
    // The footprint has a size in vector editing alone, since it shows the reach of the snap
    // distance there. In other modes the half size is 0.0.
    next.FootprintHalf = t.VectorEditMode == 1 && (rectangleFootprint || ellipseFootprint || t.TextTool == 1)
                             ? ApplicationDefaults.GrabSnapDistance
                             : 0.0;
    next.ToolGlyph = ToolGlyphFor(t);
    ToolCursorState& c = ToolCursor;
    const bool changed =
        next.PanActive != c.PanActive || next.RasterEditMode != c.RasterEditMode ||
        next.VectorEditMode != c.VectorEditMode || next.PickColourActive != c.PickColourActive ||
        next.DrawToolActive != c.DrawToolActive || next.FootprintRectangle != c.FootprintRectangle ||
        next.FootprintEllipse != c.FootprintEllipse || next.FootprintHalf != c.FootprintHalf ||
        next.ToolGlyph != c.ToolGlyph;
    // A mark drawn for the old tool comes off as it was drawn; with no tool left it stays off (the
    // plain arrow shows), else the next pointer move draws it for the new tool.
    if (c.CursorMarkDrawn == 1 && (changed || t.PointerMode == 1)) HideCursorMark(window);
    // Copied field by field, not as a whole: next was taken before HideCursorMark ran and would
    // bring back old values of whatever that call changed.
    c.Window = next.Window;
    c.PanActive = next.PanActive;
    c.RasterEditMode = next.RasterEditMode;
    c.VectorEditMode = next.VectorEditMode;
    c.PickColourActive = next.PickColourActive;
    c.DrawToolActive = next.DrawToolActive;
    c.FootprintRectangle = next.FootprintRectangle;
    c.FootprintEllipse = next.FootprintEllipse;
    c.FootprintHalf = next.FootprintHalf;
    c.ToolGlyph = next.ToolGlyph;
    SnapHighlightStateRecord& h = SnapHighlightState;
    h.SnapTool = SnapToolFor(t);
    h.VectorEditMode = t.VectorEditMode;
    h.TextToolActive = t.TextTool;
    // Anything but the erase pen counts as drawing, so with no pen chosen the value is 1.
    h.PenTypeDraw = t.EraseModeOn == 1 ? 0 : 1;
}

void RegisterToolCommands() {
    // The lambdas capture tool by reference. That reference is bound to a row of the static table,
    // not to a loop copy, so it stays valid after this function returns. Looping by value would
    // leave the handlers with a dangling reference.
    for (const DrawTool& tool : DrawTools) {
        RegisterCommandHandler(tool.rasterId,
                               [&tool](WindowHandle w) { return ChooseDrawTool(w, tool, true); });
        RegisterCommandHandler(tool.vectorId,
                               [&tool](WindowHandle w) { return ChooseDrawTool(w, tool, false); });
        RegisterCommandHandler(tool.toolbarId, [&tool](WindowHandle w) { return ToolbarDrawTool(w, tool); });
    }
    for (const ModifyTool& tool : ModifyTools)
        RegisterCommandHandler(tool.id, [&tool](WindowHandle w) { return ChooseModifyTool(w, tool); });
    RegisterCommandHandler(DrawModeButtonCommand, [](WindowHandle w) { return PenButton(w, true); });
    RegisterCommandHandler(EraseModeButtonCommand, [](WindowHandle w) { return PenButton(w, false); });
    RegisterCommandHandler(RasterPenDrawCommand, [](WindowHandle w) { return RasterPen(w, true); });
    RegisterCommandHandler(RasterPenEraseCommand, [](WindowHandle w) { return RasterPen(w, false); });
    RegisterCommandHandler(RasterEraseToolCommand, RasterEraseTool);
    RegisterCommandHandler(VectorPenDrawCommand, [](WindowHandle w) { return VectorPen(w, true); });
    RegisterCommandHandler(VectorPenEraseCommand, [](WindowHandle w) { return VectorPen(w, false); });
    RegisterCommandHandler(VectorColourToPickColourCommand, VectorColourToPick);
    RegisterCommandHandler(VectorWidthToPenWidthCommand, VectorWidthToPen);
    RegisterCommandHandler(QueryVectorTypeCommand, QueryVectorType);
    // Three ids lead to one toggle, so the mode can be started from one menu and ended from the
    // other or from the toolbar; PickColour marks both menu items for that reason.
    for (int id : {PickColourCommand, RasterPickCommand, VectorPickCommand})
        RegisterCommandHandler(id, PickColour);
    RegisterCommandHandler(FloodCommand, Flood);
    RegisterCommandHandler(UndoEditCommand, UndoEdit);
    RegisterCommandHandler(UndoKeyCommand, UndoKey);
    RegisterCommandHandler(WindowModeCommand, WindowMode);
    RegisterCommandHandler(ZoomWindowCommand, ZoomWindow);
    RegisterCommandHandler(PanCommand, Pan);
}
