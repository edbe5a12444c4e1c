// Menu and toolbar state helpers.
#include "shell/app/menu_state.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/state.h"
#include "resources/command_ids.h"
#include "services/services.h"
#include "shell/app/main_window.h"
#include "shell/app/pen_tools.h"
#include "shell/app/state.h"
#include "shell/bars/toolbar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

using namespace platform::ui;

// Keeps menu checks and greying, toolbar button states and the settings behind them in step as
// tools, documents and locks change. Menu items are reached by command id or by position; button
// changes go into the words of Toolbar.ToolbarButtonState, from which the buttons are painted
// straight to the window. Some modes are ended by sending WM_COMMAND to the main window, so its
// handlers run in the middle of these functions. Several functions write the same buttons and
// headings, so the result depends on which ran last.
void SetMenuCheck(MenuHandle menu, unsigned id, bool checked) {
    (void)CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

void SetMenuCheck(WindowHandle window, unsigned id, bool checked) {
    if (IsWindow(window)) SetMenuCheck(GetMenu(window), id, checked);
}

void SetMenuEnabled(MenuHandle menu, unsigned id, bool enabled) {
    (void)EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void SetMenuEnabled(WindowHandle window, unsigned id, bool enabled) {
    if (IsWindow(window)) SetMenuEnabled(GetMenu(window), id, enabled);
}

namespace {

void GreyItem(MenuHandle menu, unsigned id) {
    SetMenuEnabled(menu, id, false);
}
void EnableItem(MenuHandle menu, unsigned id) {
    SetMenuEnabled(menu, id, true);
}
// Headings of the menu bar open popups and are addressed by position, counted from 0. The bar on
// screen follows after DrawMenuBar, which this helper leaves to its callers.
void GreyBar(MenuHandle menu, unsigned position) {
    EnableMenuItem(menu, position, MF_BYPOSITION | MF_GRAYED);
}
void EnableBar(MenuHandle menu, unsigned position) {
    EnableMenuItem(menu, position, MF_BYPOSITION | MF_ENABLED);
}

void UncheckAll(MenuHandle menu, std::initializer_list<unsigned> ids) {
    for (unsigned id : ids)
        SetMenuCheck(menu, id, false);
}
void GreyAll(MenuHandle menu, std::initializer_list<unsigned> ids) {
    for (unsigned id : ids)
        GreyItem(menu, id);
}
void EnableAll(MenuHandle menu, std::initializer_list<unsigned> ids) {
    for (unsigned id : ids)
        EnableItem(menu, id);
}

// Positions 4 to 32 of a bar popup; positions past its end do not exist and are skipped.
void SetPositions(MenuHandle menu, unsigned barPosition, unsigned first, unsigned last, unsigned flag) {
    MenuHandle popup = GetSubMenu(menu, static_cast<int>(barPosition));
    if (!popup) return;
    int count = GetMenuItemCount(popup);
    // For a popup of 12 items the range 4 to 32 changes positions 4 to 11. A count of -1, returned
    // on failure, ends the loop before its first step.
    for (unsigned p = first; p <= last && static_cast<int>(p) < count; ++p)
        EnableMenuItem(popup, p, MF_BYPOSITION | flag);
}

// SendMessage returns after the handler has run, so a flag changed by the command has its new
// value on the caller's next line. Code that must have the last word on a flag sets it after this
// call.
void SendToMain(int id) {
    SendMessage(Shell.MainWindowHandle, WM_COMMAND, MakeWParam(static_cast<unsigned>(id), 0), 0);
}

constexpr std::initializer_list<unsigned> RasterDrawItems = {
    RasterDrawLineCommand,       RasterDrawOrthoLineCommand, RasterDrawRectangleCommand,
    RasterDrawCircleCommand,     RasterDrawArcCommand,       RasterDrawBezierCommand,
    RasterDrawPolyBezierCommand, RasterDrawPolylineCommand,  RasterDrawPointCommand,
    RasterDrawPolygonCommand,    RasterDrawTextCommand};
constexpr std::initializer_list<unsigned> VectorDrawItems = {
    VectorDrawLineCommand,  VectorDrawOrthoLineCommand, VectorDrawRectangleCommand,  VectorDrawCircleCommand,
    VectorDrawArcCommand,   VectorDrawBezierCommand,    VectorDrawPolylineCommand,   VectorDrawPointCommand,
    VectorEraseToolCommand, VectorDrawPolygonCommand,   VectorDrawPolyBezierCommand, VectorDrawTextCommand};
constexpr std::initializer_list<unsigned> RasterEffectItems = {
    NegateCommand,          RotateByLineCommand,      AutoDeskewCommand,
    SimpleThresholdCommand, RasterEffectSpareCommand, RemoveSpecklesCommand,
    RemoveHolesCommand,     ThickenLinesCommand,      ThickenPixelsCommand,
    SmoothCommand};
constexpr std::initializer_list<unsigned> VectorModifyItems = {MoveGrabPointCommand,
                                                               MoveGrabPointOrthoCommand,
                                                               SplitLineCommand,
                                                               JoinVectorsCommand,
                                                               ArcToLineCommand,
                                                               LineToArcCommand,
                                                               BezierToLineCommand,
                                                               LineToBezierCommand,
                                                               LineToAlternativeLineCommand,
                                                               QueryVectorTypeCommand,
                                                               VectorColourToPickColourCommand,
                                                               VectorWidthToPenWidthCommand,
                                                               MakePolylinesCommand,
                                                               UnMakePolylinesCommand,
                                                               VectorColoursToRasterColoursCommand,
                                                               VectorWidthsToRasterWidthsCommand};

void DrawButtons(int first, int last) {
    RedrawToolbarButtons(Shell.MainWindowHandle, first, last);
}

} // namespace

MenuHandle MainMenu() {
    return GetMenu(Shell.MainWindowHandle);
}

// Bits are set before others are cleared, so a bit named in both ends up cleared. The range is cut
// to the toolbar, and one that is empty after the cut changes and draws nothing.
void SetToolbarButtonBits(int first, int last, uint16_t set, uint16_t clear, bool draw) {
    first = std::max(first, 0);
    last = std::min(last, ToolbarButtonCount - 1);
    for (int b = first; b <= last; ++b) {
        uint16_t& word = Toolbar.ToolbarButtonState[static_cast<size_t>(b)];
        word = static_cast<uint16_t>((word | set) & ~clear);
    }
    if (draw && first <= last) DrawButtons(first, last);
}

void RedrawToolbarButtons(WindowHandle window, int first, int last) {
    // The buttons are drawn at once from their state words, the one under the pointer raised; a
    // repaint of the window would also clear the status text a hover has just written.
    first = std::max(first, 0);
    last = std::min(last, ToolbarButtonCount - 1);
    if (!IsWindow(window) || first > last) return;
    // The strip follows the current tool modes, so it is loaded before painting; a caller that
    // changes a mode must do so before it asks for the redraw.
    LoadToolbarBitmaps(CurrentToolbarModes());
    const WindowDc windowDc(window);
    if (!windowDc.get()) return;
    for (int b = first; b <= last; ++b)
        PaintToolbarButton(windowDc.get(), b, Toolbar.ToolbarButtonState[static_cast<size_t>(b)],
                           Mouse.ToolbarHoverRaised && Mouse.ToolbarHoverButton == b);
}

// Modes with a command of their own are ended by sending that command while their flag is still
// set; plain tool flags are written directly. The reference t is to the shared state, so each test
// sees what an earlier handler changed.
void ClearDrawToolModes(MenuHandle menu) {
    ToolModeState& t = ToolModes;
    AbandonPenShape();
    if (t.PanMode) SendToMain(PanCommand);
    if (t.ZoomWindowMode) SendToMain(ZoomWindowCommand);
    // PointerMode is written after the command has run, so the 1 stands whatever the handler left
    // there.
    if (t.PickMode) {
        SendToMain(PickColourCommand);
        t.PointerMode = 1;
    }
    if (t.TemplateDrawOn) SendToMain(TemplateDrawCommand);
    t.LineTool = t.OrthoLineTool = t.RectangleTool = t.CircleTool = t.ArcTool = 0;
    t.BezierTool = t.PolyBezierTool = t.PolygonTool = t.PolylineTool = t.PointTool = 0;
    t.VectorEraseTool = 0;
    PixelAccess.ProcessViewOnly = 0;
    t.PickBoxOn = t.EraseOnPick = t.PolygonSelectOn = 0;
    t.PlainPolygons = t.PlainRectangles = t.SolidFillOn = 1;
    // The saved index goes back to both holders of the draw colour, so that Colour and
    // DrawColourFilter agree again.
    if (t.SwatchPickDisplayOn) {
        t.SwatchPickDisplayOn = 0;
        Colour.DrawColorIndex = t.SavedDrawColorIndex;
        DrawColourFilter.DrawColorIndex = t.SavedDrawColorIndex;
    }
    t.TextTool = 0;
    t.MoveGrabPointTool = t.MoveGrabPointOrthoTool = t.SplitLineTool = t.JoinVectorsTool = 0;
    t.ArcToLineTool = t.LineToArcTool = t.BezierToLineTool = t.LineToBezierTool = t.LineToAltLineTool = 0;
    if (t.VectorColourPickMode) {
        t.VectorColourPickMode = t.VectorWidthPickMode = t.VectorColourSelectMode = 0;
        ShowStatusMessage("");
    }
    t.ConvertToolOn = 0;
    // The marks go last, so a check that one of the handlers above puts on a listed item does not
    // survive. Pan, zoom window and colour pick are not listed; their items are left to their own
    // commands.
    UncheckAll(menu, {RasterDrawLineCommand,
                      RasterDrawOrthoLineCommand,
                      RasterDrawRectangleCommand,
                      RasterDrawCircleCommand,
                      RasterDrawArcCommand,
                      RasterDrawBezierCommand,
                      RasterDrawPolyBezierCommand,
                      RasterDrawPolylineCommand,
                      RasterDrawPointCommand,
                      RasterEraseToolCommand,
                      RasterDrawPolygonCommand,
                      RasterDrawTextCommand,
                      FloodCommand,
                      TemplateDrawCommand,
                      VectorDrawLineCommand,
                      VectorDrawOrthoLineCommand,
                      VectorDrawRectangleCommand,
                      VectorDrawCircleCommand,
                      VectorDrawArcCommand,
                      VectorDrawBezierCommand,
                      VectorDrawPolylineCommand,
                      VectorDrawPointCommand,
                      VectorEraseToolCommand,
                      VectorDrawPolygonCommand,
                      VectorDrawPolyBezierCommand,
                      VectorDrawTextCommand,
                      MoveGrabPointCommand,
                      MoveGrabPointOrthoCommand,
                      SplitLineCommand,
                      JoinVectorsCommand,
                      ArcToLineCommand,
                      LineToArcCommand,
                      BezierToLineCommand,
                      LineToBezierCommand,
                      LineToAlternativeLineCommand,
                      QueryVectorTypeCommand,
                      VectorColourToPickColourCommand,
                      VectorWidthToPenWidthCommand,
                      VectorColoursToRasterColoursCommand,
                      VectorWidthsToRasterWidthsCommand});
}

void ShowNoDocumentIfNoneOpen(WindowHandle window) {
    if (Shell.RasterOpen == 1 || Shell.VectorOpen == 1 || !IsWindow(window)) return;
    DisableDocumentMenus(GetMenu(window));
    (void)InvalidateRect(window, nullptr, true);
}

// ClearDrawToolModes zeroes PolygonSelectOn, so if it runs before this function the polygon branch
// below is not taken.
void ClearSelectModes(MenuHandle menu) {
    ToolModeState& t = ToolModes;
    if (!t.SelectMode && !t.QueryMode) return;
    // At most one command is sent: polygon selection is tested before selection by cursor, and
    // raster before vector. SelectMode and QueryMode are still unchanged when the handler runs.
    if (t.PolygonSelectOn) {
        if (t.RasterSelectOn)
            SendToMain(RasterSelectByPolygonCommand);
        else if (t.VectorSelectOn)
            SendToMain(VectorSelectByPolygonCommand);
    } else if (t.SelectByCursorOn) {
        if (t.RasterSelectOn)
            SendToMain(RasterSelectByCursorCommand);
        else if (t.VectorSelectOn)
            SendToMain(VectorSelectByCursorCommand);
    }
    // Drawing is put off until SelectMode and QueryMode are 0, because the redraw loads the strip
    // for the modes current at that moment.
    SetToolbarButtonBits(27, 27, 0, ButtonChecked, false);
    t.SelectMode = 0;
    t.QueryMode = 0;
    DrawButtons(27, 27);
    UncheckAll(menu, {QueryVectorTypeCommand, VectorSelectCommand, RasterSelectCommand});
}

// Headings 0, 1 and 8 keep the state they had, as do the entries of the View popup that are not
// listed.
void DisableDocumentMenus(MenuHandle menu) {
    for (unsigned p : {2u, 3u, 4u, 5u, 6u, 7u, 9u})
        GreyBar(menu, p);
    if (MenuHandle view = GetSubMenu(menu, ViewMenuPosition))
        for (unsigned p : {2u, 3u, 4u, 6u, 7u, 20u, 21u, 24u})
            EnableMenuItem(view, p, MF_BYPOSITION | MF_GRAYED);
    DrawMenuBar(Shell.MainWindowHandle);
    // Buttons 0, 1, 3, 4 and 8 keep their state. The bits are changed without drawing and the row
    // is then painted once, not once for each button.
    for (int b = 0; b < ToolbarButtonCount; ++b)
        if (b != 0 && b != 1 && b != 3 && b != 4 && b != 8)
            SetToolbarButtonBits(b, b, ButtonDisabled, 0, false);
    DrawButtons(0, ToolbarButtonCount - 1);
}

// Buttons 34 to 44 serve raster and vector drawing alike, and the vector functions write the same
// range. On a switch between the two kinds the disabling call has to come before the enabling one,
// or the buttons end up greyed.
void DisableRasterDrawItems(MenuHandle menu) {
    UncheckAll(menu, {RasterPenDrawCommand, RasterPenEraseCommand});
    UncheckAll(menu, RasterDrawItems);
    GreyAll(menu, RasterDrawItems);
    GreyBar(menu, RasterEditMenuPosition);
    SetToolbarButtonBits(34, 44, ButtonDisabled, 0);
}

// Enables more than DisableRasterDrawItems greys: flood, the effect items, the Train heading and
// buttons 27 and 57 as well. The effects heading is not among them; EnableRasterEffectItems takes
// care of that.
void EnableRasterDrawItems(MenuHandle menu) {
    EnableAll(menu, RasterDrawItems);
    EnableItem(menu, FloodCommand);
    EnableAll(menu, RasterEffectItems);
    EnableBar(menu, RasterEditMenuPosition);
    EnableBar(menu, TrainMenuPosition);
    SetToolbarButtonBits(34, 44, 0, ButtonDisabled);
    SetToolbarButtonBits(57, 57, 0, ButtonDisabled);
    SetToolbarButtonBits(27, 27, 0, ButtonDisabled);
}

// Greys the items, their heading and buttons 17 to 26 together. A later EnableRasterDrawItems
// enables the items again but leaves this heading and these buttons greyed.
void DisableRasterEffectItems(MenuHandle menu) {
    UncheckAll(menu, RasterEffectItems);
    GreyAll(menu, RasterEffectItems);
    GreyBar(menu, RasterEffectsMenuPosition);
    SetToolbarButtonBits(17, 26, ButtonDisabled, 0);
}

void EnableRasterEffectItems(MenuHandle menu) {
    EnableAll(menu, RasterEffectItems);
    EnableBar(menu, RasterEffectsMenuPosition);
    SetToolbarButtonBits(17, 26, 0, ButtonDisabled);
}

void DisableVectorDrawItems(MenuHandle menu) {
    UncheckAll(menu, {VectorPenDrawCommand, VectorPenEraseCommand});
    UncheckAll(menu, VectorDrawItems);
    GreyAll(menu, VectorDrawItems);
    GreyBar(menu, VectorEditMenuPosition);
    SetToolbarButtonBits(34, 44, ButtonDisabled, 0);
}

void EnableVectorDrawItems(MenuHandle menu) {
    // The sweep by position also reaches entries that are not in VectorDrawItems, so one that must
    // stay grey has to be greyed again afterwards. Positions 0 to 3 keep their state.
    SetPositions(menu, VectorEditMenuPosition, 4, 32, MF_ENABLED);
    EnableAll(menu, VectorDrawItems);
    EnableBar(menu, VectorEditMenuPosition);
    EnableBar(menu, TrainMenuPosition);
    SetToolbarButtonBits(34, 44, 0, ButtonDisabled);
}

// Button 57 lies inside 45 to 58 and is also released by EnableRasterDrawItems, so the later of
// the two calls decides its state. The menu heading is not changed here; DisableVectorDrawItems
// greys it.
void DisableVectorModifyItems(MenuHandle menu) {
    UncheckAll(menu, VectorModifyItems);
    GreyAll(menu, VectorModifyItems);
    SetToolbarButtonBits(45, 58, ButtonDisabled, 0);
}

void EnableVectorModifyItems(MenuHandle menu) {
    SetPositions(menu, VectorEditMenuPosition, 4, 32, MF_ENABLED);
    EnableAll(menu, VectorModifyItems);
    EnableItem(menu, VectorMeasureCommand);
    SetToolbarButtonBits(45, 58, 0, ButtonDisabled);
}

namespace {
// The common part of both locks. Positions 0 to 3 of the edit popup are left as they are. Button
// checks are dropped without being remembered, so unlocking does not bring them back.
void LockEditMenu(MenuHandle menu, unsigned barPosition) {
    SetPositions(menu, barPosition, 4, 32, MF_GRAYED);
    for (unsigned p = 5; p <= 10; ++p)
        GreyBar(menu, p);
    GreyItem(menu, TemplateDrawCommand);
    DrawMenuBar(Shell.MainWindowHandle);
    // Button 33 lies between the two ranges and keeps its state; the single redraw of 31 to 58
    // paints it again unchanged.
    SetToolbarButtonBits(31, 32, ButtonDisabled, ButtonChecked, false);
    SetToolbarButtonBits(34, 58, ButtonDisabled, ButtonChecked, false);
    DrawButtons(31, 58);
}
} // namespace

void LockRasterEditMenu(MenuHandle menu) {
    LockEditMenu(menu, RasterEditMenuPosition);
}
void LockVectorEditMenu(MenuHandle menu) {
    LockEditMenu(menu, VectorEditMenuPosition);
}

// Undoes the menu side of the lock, but of the buttons just 31 and 32. Buttons 34 to 58 stay
// disabled until functions such as EnableRasterDrawItems or EnableVectorModifyItems release them.
void UnlockRasterEditMenu(MenuHandle menu) {
    SetPositions(menu, RasterEditMenuPosition, 4, 32, MF_ENABLED);
    for (unsigned p = 5; p <= 10; ++p)
        EnableBar(menu, p);
    EnableItem(menu, TemplateDrawCommand);
    DrawMenuBar(Shell.MainWindowHandle);
    SetToolbarButtonBits(31, 32, 0, ButtonDisabled);
}

void UnlockVectorEditMenu(MenuHandle menu) {
    SetPositions(menu, VectorEditMenuPosition, 4, 32, MF_ENABLED);
    for (unsigned p : {5u, 7u, 8u, 10u})
        EnableBar(menu, p);
    // These two headings depend on the raster: with RasterOpen at 1 they are enabled, otherwise
    // greyed, so a drawing open alone does not offer them.
    for (unsigned p : {TypeMenuPosition, RunMenuPosition}) {
        if (Shell.RasterOpen == 1)
            EnableBar(menu, p);
        else
            GreyBar(menu, p);
    }
    EnableItem(menu, TemplateDrawCommand);
    DrawMenuBar(Shell.MainWindowHandle);
    SetToolbarButtonBits(31, 32, 0, ButtonDisabled);
}

// A greyed item can still carry a check mark, so both are cleared. Button 28 is also written by
// UpdatePasteItems, and whichever runs last decides whether it is usable.
void ClearSelectionPopupItems(MenuHandle menu) {
    for (unsigned id : {731u, 723u}) {
        SetMenuCheck(menu, id, false);
        GreyItem(menu, id);
    }
    SetToolbarButtonBits(28, 28, ButtonDisabled, 0);
}

void UpdatePasteItems(MenuHandle menu, bool pasteAvailable) {
    if (pasteAvailable) {
        EnableAll(menu, {RasterPasteCommand, VectorPasteCommand});
        SetToolbarButtonBits(28, 28, 0, ButtonDisabled);
    } else {
        GreyAll(menu, {RasterPasteCommand, VectorPasteCommand});
        SetToolbarButtonBits(28, 28, ButtonDisabled, 0);
    }
}

// Reopens the headings, the File popup and a fixed set of buttons without looking at which
// documents are open, so greying that depends on a document has to be applied afterwards.
void UnlockMenusAfterSelection(WindowHandle window, MenuHandle menu) {
    for (unsigned p = 2; p <= 10; ++p)
        EnableBar(menu, p);
    EnableAll(menu, {WindowModeCommand, ZoomWindowCommand});
    SetPositions(menu, FileMenuPosition, 0, 32, MF_ENABLED);
    // The tile entry sits one popup deeper, out of reach of the sweep over File, so it is enabled
    // separately.
    if (MenuHandle file = GetSubMenu(menu, FileMenuPosition))
        if (MenuHandle tile = GetSubMenu(file, FileTileMenuPosition))
            EnableMenuItem(tile, 0, MF_BYPOSITION | MF_ENABLED);
    DrawMenuBar(window);
    // Clears the disabled bit alone, so checks survive, and paints to the window passed in, where
    // SetToolbarButtonBits uses Shell.MainWindowHandle. The index is not clamped before the write,
    // so the ranges given must lie within the toolbar.
    auto release = [&](int first, int last) {
        for (int b = first; b <= last; ++b)
            Toolbar.ToolbarButtonState[static_cast<size_t>(b)] &= static_cast<uint16_t>(~ButtonDisabled);
        RedrawToolbarButtons(window, first, last);
    };
    release(0, 8);
    release(14, 14);
    release(16, 26);
    release(29, 33);
    // The drawing buttons are released only while button 31 or 32 is checked. LockEditMenu clears
    // both checks, so after a lock this test fails until one of them is set again.
    if ((Toolbar.ToolbarButtonState[31] & ButtonChecked) || (Toolbar.ToolbarButtonState[32] & ButtonChecked))
        release(34, 44);
    release(56, 61);
}

// There is room for one saved set, so each call needs its RestoreViewModes before the next. With
// ShowBoth at 1, a first call saves 1; a second would save the 0 written here, and the restore
// would leave all three modes off.
void SaveViewModes(MenuHandle menu) {
    ViewModesState& v = ViewModes;
    v.SavedShowRaster = v.ShowRaster;
    v.SavedShowVectors = v.ShowVectors;
    v.SavedShowBoth = v.ShowBoth;
    v.ShowRaster = v.ShowVectors = v.ShowBoth = 0;
    UncheckAll(menu, {ViewRasterFileCommand, ViewVectorFileCommand, ViewBothFilesCommand});
    SetToolbarButtonBits(9, 11, 0, ButtonChecked, false);
}

void RestoreViewModes(MenuHandle menu) {
    ViewModesState& v = ViewModes;
    v.ShowRaster = v.SavedShowRaster;
    v.ShowVectors = v.SavedShowVectors;
    v.ShowBoth = v.SavedShowBoth;
    // Flags, ids and buttons run in the same order: index 2 pairs ShowBoth with
    // ViewBothFilesCommand and button 11. The buttons are not redrawn here, so the caller has to
    // see to that.
    const int flags[3] = {v.ShowRaster, v.ShowVectors, v.ShowBoth};
    const unsigned ids[3] = {ViewRasterFileCommand, ViewVectorFileCommand, ViewBothFilesCommand};
    for (int i = 0; i < 3; ++i) {
        SetMenuCheck(menu, ids[i], flags[i] != 0);
        if (flags[i])
            SetToolbarButtonBits(9 + i, 9 + i, ButtonChecked, 0, false);
        else
            SetToolbarButtonBits(9 + i, 9 + i, 0, ButtonChecked, false);
    }
}

void CheckRasterPenWidthItem(MenuHandle menu, int width) {
    UncheckAll(menu, {RasterPenWidth1Command, RasterPenWidth2Command, RasterPenWidth3Command,
                      RasterPenWidth4Command, RasterPenWidth5Command, RasterPenWidthUserCommand});
    // Widths 1 to 5 map onto consecutive ids from 767, so width 3 marks 769. From 6 up the user
    // item is marked and the width kept; 0 or less becomes 1.
    unsigned item = RasterPenWidth1Command;
    if (width >= 1 && width <= 5)
        item = 767u + static_cast<unsigned>(width - 1);
    else if (width >= 6)
        item = RasterPenWidthUserCommand;
    else
        width = 1;
    SetMenuCheck(menu, item, true);
    ApplicationDefaults.RasterPenWidth = width;
}

void CheckVectorPenWidthItem(MenuHandle menu, double width) {
    UncheckAll(menu, {VectorPenWidth00Command, VectorPenWidth05Command, VectorPenWidth10Command,
                      VectorPenWidth15Command, VectorPenWidth20Command, VectorPenWidth25Command,
                      VectorPenWidthUserCommand});
    // The comparison is exact, which works because multiples of 0.5 have exact binary forms. A
    // width of 1.5 marks its own item, 1.2 falls to the user item, and a negative width is stored
    // as 0.
    static constexpr double widths[] = {0.0, 0.5, 1.0, 1.5, 2.0, 2.5};
    static constexpr unsigned items[] = {VectorPenWidth00Command, VectorPenWidth05Command,
                                         VectorPenWidth10Command, VectorPenWidth15Command,
                                         VectorPenWidth20Command, VectorPenWidth25Command};
    unsigned item = VectorPenWidthUserCommand;
    if (width < 0.0) {
        item = VectorPenWidth00Command;
        width = 0.0;
    } else {
        for (size_t i = 0; i < 6; ++i)
            if (width == widths[i]) item = items[i];
    }
    SetMenuCheck(menu, item, true);
    VectorDrawingState.VectorPenWidth = width;
}

void SetGrabPointSize(MenuHandle menu, int size) {
    UncheckAll(menu, {GrabPointSize1Command, GrabPointSize2Command, GrabPointSize3Command,
                      GrabPointSize4Command, GrabPointSize5Command});
    // Ids 241 to 245 follow sizes 1 to 5, so size 3 marks 243. Other sizes mark 242, while the
    // size itself is stored as given.
    SetMenuCheck(menu, size >= 1 && size <= 5 ? 240u + static_cast<unsigned>(size) : 242u, true);
    // The old size is compared before it is overwritten, and the new one is stored before the
    // refresh, which is handled before SendToMain returns. Without grab lines or polylines on show
    // no refresh is sent.
    bool changed = ApplicationDefaults.GrabPointSize != size;
    ApplicationDefaults.GrabPointSize = size;
    if (changed && (ApplicationDefaults.ShowGrabLines == 1 || ApplicationDefaults.ShowGrabPolylines == 1))
        SendToMain(RefreshViewCommand);
}

void SelectHpglResolution(MenuHandle menu, int choice) {
    UncheckAll(menu, {HpglResolution1016Command, HpglResolution600Command, HpglResolution300Command,
                      HpglResolution200Command, HpglResolution100Command});
    // The scales relate each resolution to HPGL's 1016 units per inch: choice 3 marks id 530 and
    // gives 300/1016, about 0.295. Choices outside 2 to 5 select 1016 and scale 1.0.
    static constexpr double scales[] = {600.0 / 1016.0, 300.0 / 1016.0, 200.0 / 1016.0, 100.0 / 1016.0};
    if (choice >= 2 && choice <= 5) {
        SetMenuCheck(menu, 527u + static_cast<unsigned>(choice), true);
        MenuValues.HpglImportScale = scales[choice - 2];
    } else {
        SetMenuCheck(menu, HpglResolution1016Command, true);
        MenuValues.HpglImportScale = 1.0;
    }
}

void SetGrabSnapDistance(MenuHandle menu, double factor, int refresh) {
    static constexpr double factors[] = {0.03125, 0.0625, 0.125, 0.25, 0.5, 1, 2, 4, 8, 16, 32};
    static constexpr unsigned items[] = {GrabSnapThirtySecondCommand,
                                         GrabSnapSixteenthCommand,
                                         GrabSnapEighthCommand,
                                         GrabSnapQuarterCommand,
                                         GrabSnapHalfCommand,
                                         GrabSnap1Command,
                                         GrabSnap2Command,
                                         GrabSnap4Command,
                                         GrabSnap8Command,
                                         GrabSnap16Command,
                                         GrabSnap32Command};
    for (unsigned id : items)
        SetMenuCheck(menu, id, false);
    // A factor that is not in the table falls back to 1. The listed factors are powers of two,
    // which a double holds exactly, so they can be compared with ==.
    unsigned item = GrabSnap1Command;
    double used = 1.0;
    for (size_t i = 0; i < 11; ++i)
        if (factor == factors[i]) {
            item = items[i];
            used = factor;
        }
    SetMenuCheck(menu, item, true);
    // The distance is half the factor, so factor 4 stores 2.0. Both fields get it, which replaces
    // a dynamic distance until UpdateDynamicSnapItem next works one out.
    ApplicationDefaults.GrabSnapDistance = ApplicationDefaults.ChosenSnapDistance = used * 0.5;
    if (refresh == 1) SendToMain(RefreshViewCommand);
}

void SetGridSnapDistance(MenuHandle menu, double spacing, int refresh) {
    static constexpr double spacings[] = {0.0625, 0.125, 0.25, 0.5, 1, 2, 4, 8, 16, 32};
    // The ids from GridSnap0Command to GridSnap32Command must be consecutive for this loop to
    // clear them; the user item is cleared apart.
    for (unsigned id = GridSnap0Command; id <= GridSnap32Command; ++id)
        SetMenuCheck(menu, id, false);
    SetMenuCheck(menu, GridSnapUserCommand, false);
    ApplicationDefaults.GridSnapSpacing = spacing;
    // Zero marks its own item and turns snapping off. A negative spacing also turns it off but
    // leaves every item unmarked.
    if (spacing == 0.0) {
        SetMenuCheck(menu, GridSnap0Command, true);
        VectorDrawingState.GridSnapOn = 0;
    } else if (spacing < 0.0) {
        VectorDrawingState.GridSnapOn = 0;
    } else {
        unsigned item = GridSnapUserCommand;
        // Spacing 0.25 is at index 2 and marks id 585; one that is not in the table, such as 3,
        // keeps the user item.
        for (size_t i = 0; i < 10; ++i)
            if (spacing == spacings[i]) item = 583u + static_cast<unsigned>(i);
        SetMenuCheck(menu, item, true);
        VectorDrawingState.GridSnapOn = 1;
    }
    if (refresh == 1) SendToMain(RefreshViewCommand);
}

// One shared set of hooks, built on first use and returned by reference so that it can be filled
// in from outside. While a mapping is missing, UpdateDynamicSnapItem keeps the chosen distance.
ViewMappingHooks& ViewMapping() {
    static ViewMappingHooks hooks;
    return hooks;
}

// Fits the snap distance to the current zoom and rewrites the menu entry to show it.
// ChosenSnapDistance is read but not changed, so the user's choice returns when the view is zoomed
// in or the dynamic mode is turned off.
void UpdateDynamicSnapItem(platform::gdi::DcHandle) {
    MenuHandle menu = MainMenu();
    MenuHandle vectorEdit = GetSubMenu(menu, VectorEditMenuPosition);
    MenuHandle snapMenu = GetSubMenu(vectorEdit, static_cast<int>(GrabSnapMenuPosition));
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    // The entry is removed and inserted afresh, which changes text and check together. Position -1
    // appends, so it ends up last in the popup.
    auto rebuild = [&](const std::string& text, bool checked) {
        if (!snapMenu) return;
        RemoveMenu(snapMenu, GrabSnapDynamicCommand, MF_BYCOMMAND);
        InsertMenu(snapMenu, static_cast<unsigned>(-1),
                   MF_BYPOSITION | MF_STRING | (checked ? unsigned(MF_CHECKED) : 0u), GrabSnapDynamicCommand,
                   text);
    };
    // The chosen distance has to be put back here, as an earlier call in dynamic mode may have
    // left another one in GrabSnapDistance.
    if (MenuValues.DynamicSnap == 0) {
        rebuild("Dynamic", false);
        d.GrabSnapDistance = d.ChosenSnapDistance;
        return;
    }
    const platform::gdi::Rect& view = PixelAccess.ViewRect;
    ViewMappingHooks& map = ViewMapping();
    int p = std::max(d.GrabPointSize, 2);
    platform::gdi::Point a, b;
    // The order of these tests matters: each hook is checked before it is called, and a and b are
    // used only when both corners could be mapped.
    if (!map.ImageToDevice || !map.DeviceToImage || !map.ImageToDevice(view.left, view.top, &a) ||
        !map.ImageToDevice(view.left + d.ChosenSnapDistance, view.top + d.ChosenSnapDistance, &b)) {
        // No view to measure on: the chosen distance holds.
        d.GrabSnapDistance = d.ChosenSnapDistance;
    } else if (std::abs(b.x - a.x) >= 2 * p) {
        // The chosen distance is already wide enough on screen. With p at 3, a distance of 0.5 at
        // 16 device pixels to an image pixel spans 8, above the 6 needed.
        d.GrabSnapDistance = d.ChosenSnapDistance;
    } else {
        // Measures the reverse, how much of the image p device pixels cover. At two image pixels
        // to a device pixel and p at 3, dist is 6, so with 0.5 chosen n becomes 6.
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        map.DeviceToImage(a, &x0, &y0);
        map.DeviceToImage(platform::gdi::Point{a.x + p, a.y + p}, &x1, &y1);
        double dist = std::abs(x1 - x0);
        // Rounds to the nearest whole number. Values under 0.5 give 0, for which 0.015625 is
        // stored, so that the snap distance stays above zero.
        int n = static_cast<int>(std::max(dist, d.ChosenSnapDistance) + 0.5);
        d.GrabSnapDistance = n == 0 ? 0.015625 : n;
    }
    // Doubling turns the distance back into the factor used by the menu, so 6 reads x12. The text
    // is taken from Shell.MessageBuffer on the next line, so nothing may write that buffer in
    // between.
    FormatMessage("Dynamic(x%g)", 2 * std::max(d.GrabSnapDistance, d.ChosenSnapDistance));
    rebuild(Shell.MessageBuffer, true);
}
