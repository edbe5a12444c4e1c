// The main window: class, creation, start-up, the window procedure and the shut-down.
#include "shell/app/main_window.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/dealer_file.h"
#include "core/settings/defaults_file.h"
#include "core/settings/state.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/system/paths.h"
#include "platform/ui/bitmap_resources.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/colour_snapshot.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_edit/raster_transform.h"
#include "raster_edit/state.h"
#include "recognition/ocr/state.h"
#include "recognition/training/state.h"
#include "services/services.h"
#include "shell/app/command_families.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/defaults_menus.h"
#include "shell/app/document_interfaces.h"
#include "shell/app/hook_wiring.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "shell/app/tool_commands.h"
#include "shell/app/tool_completion.h"
#include "shell/app/tool_modes.h"
#include "shell/app/vector_edit_completion.h"
#include "shell/app/view_commands.h"
#include "shell/bars/colour_bar.h"
#include "shell/bars/status_bar.h"
#include "shell/bars/toolbar.h"
#include "shell/commands/file_commands.h"
#include "vector_edit/state.h"
#include "vectorize/tracking/state.h"
#include "view/display/grid_rulers.h"
#include "view/display/state.h"
#include "view/display/view_hooks.h"
#include "view/display/view_repaint.h"
#include "view/painter/state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

using namespace platform::ui;
using platform::gdi::DcHandle;
using platform::gdi::Point;
using platform::gdi::Rect;

namespace {

// These two heights serve ViewArea when no view-area hook answers. In a client area 600 pixels
// high the view then runs from 61 to 574.
constexpr int ToolbarHeight = 61;
constexpr int StatusBarHeight = 26;
// A press this far outside the view still counts and is moved to the nearest edge. With the view's
// left edge at 100, a press at x 92 is taken as 100 and one at 91 is ignored.
constexpr int ViewPressMargin = 8;

// The transferred images waiting for PM_XFERDONE, by handle.
struct TwainBlocks {
    // Holds each block from SendTwainTransfer until OnTransferDone moves it into
    // Mouse.TwainTransfer, or until the sender erases it.
    std::map<uintptr_t, std::vector<uint8_t>> blocks;
    // Handles start at 1 because OnTransferDone takes a wParam of 0 to mean no transfer.
    uintptr_t next = 1;
};
TwainBlocks& Blocks() {
    static TwainBlocks blocks;
    return blocks;
}

// The message is sent, not posted, so the handler has run when this returns. Callers rely on that:
// OnMiddleButton tests PanMode straight after sending PanCommand.
void SendCommand(WindowHandle window, int id) {
    SendMessage(window, WM_COMMAND, MakeWParam(unsigned(id), 0), 0);
}

// Runs a command and tells whether it ran and succeeded (a missing handler did nothing).
bool RunCommandSucceeded(WindowHandle window, int id) {
    // Only a negative result counts as failure. A command without a handler is told apart by
    // DispatchCommand returning false, so closing the program never takes a save that did not run
    // for a good one.
    int result = 0;
    if (!DispatchCommand(window, id, &result)) return false;
    return result >= 0;
}

void RemoveAboutScreen(WindowHandle window) {
    if (Interfaces().RemoveAboutScreen) Interfaces().RemoveAboutScreen(window);
}

// The layout hook may be empty or answer false; the fixed bands are then cut off the client
// rectangle. Presses, the hover cursor and the wheel all take the view from here, so they agree on
// where it ends.
Rect ViewArea(WindowHandle window) {
    Rect area;
    if (Interfaces().GetViewAreaRect && Interfaces().GetViewAreaRect(&area)) return area;
    Rect client;
    GetClientRect(window, &client);
    return Rect{client.left, client.top + ToolbarHeight, client.right, client.bottom - StatusBarHeight};
}

// The right and bottom edges lie outside, as usual for Windows rectangles, so a point on the
// border of two adjoining rectangles belongs to one of them only.
bool InsideRect(const Rect& r, Point p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Stands in while no PaintMainWindow hook is installed: a grey ground and the status bar, with no
// document drawn.
void DefaultPaint(WindowHandle window, DcHandle dc) {
    Rect client;
    GetClientRect(window, &client);
    platform::gdi::FillRect(
        dc, client,
        platform::gdi::BrushHandle{platform::gdi::GetStockObject(platform::gdi::GRAY_BRUSH).value});
    DrawStatusBar(dc);
}

void Layout(WindowHandle window) {
    if (Interfaces().LayoutMainWindow)
        Interfaces().LayoutMainWindow(window);
    else
        InvalidateRect(window, nullptr, true);
}

// The drag rectangle of a press with no tool, drawn by inversion so a second draw removes it.
void DrawDragRectangle(WindowHandle window) {
    DrawRubberBox(window);
}

// Ends Pick Color as its own command would: the button comes up, both Pick items lose their mark,
// the forced pen width and snap factor go back, and the pointer mode it replaced returns.
void EndColourPick(WindowHandle window) {
    SetToolbarButtonBits(56, 56, 0, ButtonChecked);
    MenuHandle menu = GetMenu(window);
    SetMenuCheck(menu, RasterPickCommand, false);
    SetMenuCheck(menu, VectorPickCommand, false);
    CheckRasterPenWidthItem(menu, ToolModes.SavedPenWidth);
    SetGrabSnapDistance(menu, ToolModes.SavedSnapFactor, 0);
    RedrawToolbarButtons(window, 31, 31);
    ToolModes.PointerMode = Mouse.SavedPointerMode;
    ToolModes.PickMode = 0;
    ShowStatusMessage("");
}

// The colour comes from the colour bar when OnLeftButtonDown has set ColourBarPick, and otherwise
// from the raster pixel under the pointer. On success both ways leave it in Colour.DrawColorIndex
// and Colour.CurrentColour, and the common steps at the end make it the active colour and leave
// Pick Color.
void PickColourAt(WindowHandle window, Point p) {
    Mouse.RubberBandStart = Mouse.RubberBandEnd = p;
    if (Mouse.ColourBarPick) {
        // A swatch of the colour bar gives the colour; between swatches nothing is picked.
        if (!HitTestColourBar(0, p.x, p.y)) {
            // A miss on the bar leaves PickMode set, so the user can click again.
            MessageBeep(0);
            return;
        }
    } else {
        double x = 0, y = 0;
        const bool mapped = Interfaces().ClientToImage && Interfaces().ClientToImage(p, &x, &y);
        if (Shell.RasterOpen != 1 || !WorkingRaster.RasterBits || !mapped) {
            MessageBeep(0);
            SetToolbarButtonBits(56, 56, 0, ButtonChecked);
            ToolModes.PickMode = 0;
            ShowStatusMessage("");
            return;
        }
        // The casts drop the fraction, so image position 12.9 reads pixel 12. The read also sets
        // LastReadColor, from which the 24-bit colour is taken below; it therefore has to come
        // first.
        const int index =
            GetRasterPixelInView(static_cast<int>(x), static_cast<int>(y), WorkingRaster.RasterBits);
        // The drawing colour is kept in two records that must change together: the Flood tool
        // takes its index from Colour and its 24-bit value from DrawColourFilter.
        Colour.DrawColorIndex = index;
        DrawColourFilter.DrawColorIndex = index;
        Colour.CurrentColour = PixelAccess.LastReadColor;
        DrawColourFilter.DrawColorCustom = PixelAccess.LastReadColor;
    }
    if (ApplicationDefaults.ShowTypeColours == 1) SendCommand(window, ViewTypeColoursCommand);
    PixelAccess.ActiveColorIndex = Colour.DrawColorIndex;
    PixelAccess.ActiveColor24 = Colour.CurrentColour;
    DrawColourSwatch(DcHandle{});
    EndColourPick(window);
}

// A press is offered in turn to the toolbar, to a gesture already running, to Pick Color and last
// to the view. The first that takes it ends the handling. Only a press that gets to the end starts
// a gesture, by setting ToolDragActive; OnMouseMove then follows it and OnLeftButtonUp finishes
// it.
LRESULT OnLeftButtonDown(WindowHandle window, LPARAM lParam) {
    Mouse.LeftButtonDown = 1;
    RemoveAboutScreen(window);
    Point p{GetXLParam(lParam), GetYLParam(lParam)};
    const int button = Interfaces().HitTestToolbar ? Interfaces().HitTestToolbar(p) : -1;
    Mouse.ToolbarPressedButton = button;
    if (button >= 0 && button < ToolbarButtonCount) {
        uint16_t& state = Toolbar.ToolbarButtonState[static_cast<size_t>(button)];
        // A disabled button swallows the press but is not remembered as held, so the release finds
        // no button and sends no command.
        if (state & ButtonDisabled) {
            Mouse.ToolbarPressedButton = -1;
        } else {
            state |= ButtonPressed;
            RedrawToolbarButtons(window, button, button);
        }
        return 0;
    }
    // A further press during a running gesture must not overwrite its press point or its rubber
    // band.
    if (ToolModes.ToolDragActive) return 0;
    const Rect view = ViewArea(window);
    // Decided ahead of the margin test because a press on the colour bar is exempt from it, and
    // from the clamping that would move the point into the view and away from its swatch.
    Mouse.ColourBarPick =
        ToolModes.PickMode && Colour.Swatch.ColourBarShown == 1 && InsideRect(ColourBarRect(), p) ? 1 : 0;
    if (!Mouse.ColourBarPick) {
        if (p.x < view.left - ViewPressMargin || p.x >= view.right + ViewPressMargin ||
            p.y < view.top - ViewPressMargin || p.y >= view.bottom + ViewPressMargin)
            return 0;
        // std::clamp needs an upper bound that is not below the lower one. For an empty view with
        // left and right both 100 the bound would be 99; the inner max raises it to 100.
        p.x = std::clamp(p.x, view.left, std::max(view.left, view.right - 1));
        p.y = std::clamp(p.y, view.top, std::max(view.top, view.bottom - 1));
    }
    if (ToolModes.PickMode) {
        PickColourAt(window, p);
        return 0;
    }
    // A rectangle left from the last gesture is removed here, while the end points are still the
    // ones it was drawn with.
    if (Mouse.FocusRectShown) {
        DrawDragRectangle(window);
        Mouse.FocusRectShown = 0;
    }
    Mouse.RubberBandStart = Mouse.RubberBandEnd = p;
    // This line must stay ahead of the next, which overwrites PressPoint.
    Mouse.PreviousPress = Mouse.PressPoint;
    Mouse.PressPoint = Mouse.CurrentPoint = ToolPoint{double(p.x), double(p.y)};
    Mouse.FirstMoveOfGesture = 1;
    if (ToolModes.PanMode) Mouse.PanDragging = 1;
    ToolModes.ToolDragActive = 1;
    return 0;
}

// The toolbar is asked first, so that a release which ends a button press does not also finish a
// mouse tool. With a FinishMouseTool hook installed the end of the gesture is left wholly to it,
// the ToolDragActive and PanDragging flags included.
LRESULT OnLeftButtonUp(WindowHandle window, LPARAM lParam) {
    Mouse.LeftButtonDown = 0;
    if (FinishToolbarPress(window, Point{GetXLParam(lParam), GetYLParam(lParam)})) return 0;
    if (Interfaces().FinishMouseTool) {
        Interfaces().FinishMouseTool(window, lParam);
        return 0;
    }
    // Without the tool completion the gesture simply ends: the feedback goes and a held button
    // comes up without sending its command.
    if (Mouse.FocusRectShown) {
        DrawDragRectangle(window);
        Mouse.FocusRectShown = 0;
    }
    if (Mouse.ToolbarPressedButton >= 0) {
        Toolbar.ToolbarButtonState[static_cast<size_t>(Mouse.ToolbarPressedButton)] &=
            uint16_t(~ButtonPressed);
        RedrawToolbarButtons(window, Mouse.ToolbarPressedButton, Mouse.ToolbarPressedButton);
        Mouse.ToolbarPressedButton = -1;
    }
    ToolModes.ToolDragActive = 0;
    Mouse.PanDragging = 0;
    return 0;
}

// Gathers flags that many modules hold into one plain record. ActiveToolPrompt decides from that
// record alone, so the order of prompts can be checked without any global state.
ToolPromptState CurrentPromptState() {
    const ToolModeState& t = ToolModes;
    ToolPromptState s;
    const bool raster = t.RasterEditMode == 1;
    const bool vector = t.VectorEditMode == 1;
    if (t.SelectMode) {
        s.rasterSelectRectangle = raster && !t.PolygonSelectOn;
        s.vectorSelectRectangle = vector && !t.PolygonSelectOn;
        s.rasterSelectPolygon = raster && t.PolygonSelectOn;
        s.vectorSelectPolygon = vector && t.PolygonSelectOn;
    }
    s.zoomWindow = t.ZoomWindowMode;
    s.flood = PixelAccess.ProcessViewOnly == 1;
    s.pickColour = t.PickMode;
    s.onlyVectorsOpen = Shell.VectorOpen == 1 && Shell.RasterOpen != 1;
    s.vectorWidthPick = t.VectorWidthPickMode;
    // This is the narrower case of the next flag, and the two are set together. ActiveToolPrompt
    // has the selecting text ahead of the changing one, so that the narrower one is shown.
    s.vectorColourSelect = t.VectorColourSelectMode && t.VectorColourPickMode;
    s.vectorColourPick = t.VectorColourPickMode;
    s.vectorErase = t.VectorEraseTool;
    // A held move or paste of either document counts, since the prompt for placing it is the same.
    s.selectionPositioning = RasterSelection.MoveMode == 1 || RasterPaste.PasteMoveActive == 1 ||
                             VectorEdit.VectorMoveMode == 1 || VectorEdit.VectorPasteActive == 1;
    s.rotateOrScaleByCursor = RasterTransform.RasterRotateByCursor == 1 ||
                              RasterTransform.RasterScaleByCursor == 1 ||
                              VectorEdit.VectorRotateByCursor == 1 || VectorEdit.VectorScaleByCursor == 1;
    s.trainingSetPick = Training.TrainingPickMode == 1;
    s.charSizeRaster = Ocr.CharSizeRasterMode == 1;
    s.charSizeVector = Ocr.CharSizeVectorMode == 1;
    s.tiePointPick = FileCommands.TiePointPickMode == 1;
    s.rotationReference = VectorToolShell.SkewLineMode == 1;
    s.rasterReferencePoint = RasterSelection.PasteState == 3 || RasterSelection.PasteState == 4;
    s.placingVectorText = vector && t.TextTool == 1;
    return s;
}

// The toolbar hover: a new button under the pointer shows raised with its text; leaving the
// toolbar puts the active tool's prompt back.
void TrackToolbarHover(WindowHandle window, Point p) {
    // Without a hit-test hook the answer is -1, the same as for a pointer off the toolbar.
    const int over = Interfaces().HitTestToolbar ? Interfaces().HitTestToolbar(p) : -1;
    // Moves within one button, and moves that stay off the toolbar, end here. Without this each
    // move would write the status text again and wipe whatever message stood there.
    if (over == Mouse.ToolbarHoverButton) return;
    const int previous = Mouse.ToolbarHoverButton;
    // Both hover fields change before any redraw, because the toolbar painter reads them to choose
    // the raised button. Were the old button redrawn first, it could be painted raised again.
    Mouse.ToolbarHoverButton = over;
    Mouse.ToolbarHoverRaised = over >= 0;
    if (previous >= 0) RedrawToolbarButtons(window, previous, previous);
    if (over >= 0) {
        RedrawToolbarButtons(window, over, over);
        const std::string text =
            Interfaces().ToolbarButtonText ? Interfaces().ToolbarButtonText(over) : std::string();
        ShowStatusMessage(text.substr(0, 48));
        StatusBar.StatusShowsButtonText = 1;
        return;
    }
    ShowStatusMessage("");
    const std::string prompt = ActiveToolPrompt(CurrentPromptState());
    if (!prompt.empty()) ShowStatusPrompt(prompt);
}

// While the rulers show, their marks and the status bar's read-out follow the pointer; over the
// vertical ruler's band the rulers are painted again first.
void TrackRulers(WindowHandle window, Point p) {
    if (ViewModes.RulerOn != 1) return;
    const WindowDc windowDc(window);
    const DcHandle dc = windowDc.get();
    if (!dc) return;
    const Rect& v = PixelAccess.ViewRect;
    if (p.x < MainLayout.VerticalRulerRect.right) DrawRulers(dc, v.left, v.top, v.right, v.bottom);
    DrawRulerMarks(dc, p.x, p.y);
    ShowCursorCoordinates(dc, p.x, p.y);
}

// While a toolbar button is held, a move concerns that button alone. Otherwise the rulers, the
// hover, the cursor and the drag feedback follow the pointer in turn.
LRESULT OnMouseMove(WindowHandle window, WPARAM, LPARAM lParam) {
    Point p{GetXLParam(lParam), GetYLParam(lParam)};
    if (Mouse.ToolbarPressedButton >= 0) {
        const int over = Interfaces().HitTestToolbar ? Interfaces().HitTestToolbar(p) : -1;
        // Sliding off a held button lets it go for good: coming back does not press it again, and
        // the release sends no toolbar command.
        if (over != Mouse.ToolbarPressedButton) {
            Toolbar.ToolbarButtonState[static_cast<size_t>(Mouse.ToolbarPressedButton)] &=
                uint16_t(~ButtonPressed);
            RedrawToolbarButtons(window, Mouse.ToolbarPressedButton, Mouse.ToolbarPressedButton);
            Mouse.ToolbarPressedButton = -1;
        }
        return 0;
    }
    TrackRulers(window, p);
    TrackToolbarHover(window, p);
    if (ToolModes.PointerMode == 1 || !InsideRect(ViewArea(window), p)) SetCursor(LoadCursor(IDC_ARROW));
    if (ToolModes.ToolDragActive && ToolModes.PointerMode == 1 && !ToolModes.PanMode) {
        // The order is remove, move the end point, draw. Inversion takes a rectangle away only
        // when it is drawn again with exactly the same points, so changing RubberBandEnd first
        // would leave a trace on the view.
        if (Mouse.FocusRectShown) DrawDragRectangle(window);
        Mouse.RubberBandEnd = p;
        Mouse.CurrentPoint = ToolPoint{double(p.x), double(p.y)};
        DrawDragRectangle(window);
        Mouse.FocusRectShown = 1;
    }
    TrackZoomClickBand(window, p);
    TrackToolPointer(window, p);
    // Cleared last, so that the two tracking calls above can still see that this is the first move
    // after the press.
    Mouse.FirstMoveOfGesture = 0;
    return 0;
}

// LineTool and OrthoLineTool are left out on purpose: OnRightButtonUp hands them over separately,
// because ChooseRightButtonMenu can answer them with the line types dialog.
bool AnyOtherDrawingTool() {
    const ToolModeState& t = ToolModes;
    return t.RectangleTool || t.CircleTool || t.ArcTool || t.BezierTool || t.PolyBezierTool ||
           t.PolylineTool || t.PolygonTool || t.PointTool || t.VectorWidthPickMode;
}

// An empty hook counts as a no, so callers need no test of their own.
bool Ask(const std::function<bool()>& f) {
    return f && f();
}

// Only collects the state and shows the outcome; which menu it is depends wholly on
// ChooseRightButtonMenu.
LRESULT OnRightButtonUp(WindowHandle window, LPARAM lParam) {
    RightButtonState s;
    const ToolModeState& t = ToolModes;
    s.lineToAltLineTool = t.LineToAltLineTool;
    s.vectorEditMode = t.VectorEditMode;
    s.rasterEditMode = t.RasterEditMode;
    s.drawModeOn = t.DrawModeOn;
    s.editOperationPending = Ask(Interfaces().EditOperationPending);
    s.lineTool = t.LineTool;
    s.orthoLineTool = t.OrthoLineTool;
    s.otherDrawingTool = AnyOtherDrawingTool();
    s.figureInProgress = Ask(Interfaces().FigureInProgress);
    s.templateDrawOn = t.TemplateDrawOn;
    // A move or paste held by Ctrl+M or Ctrl+V is ended from the selection menu, with or without
    // the Select tool.
    const bool rasterHeld = RasterSelection.MoveMode == 1 || RasterPaste.PasteMoveActive == 1;
    const bool vectorHeld = VectorEdit.VectorMoveMode == 1 || VectorEdit.VectorPasteActive == 1;
    s.rasterSelectTool = t.RasterSelectOn && (t.SelectMode || rasterHeld);
    s.vectorSelectTool = t.VectorSelectOn && (t.SelectMode || vectorHeld);
    s.rasterAreaSelected = Ask(Interfaces().RasterAreaSelected);
    s.markedVectorExists = Ask(Interfaces().MarkedVectorExists);
    RightButtonMenu menu = ChooseRightButtonMenu(s);
    if (menu != RightButtonMenu::None && Interfaces().ShowRightButtonMenu)
        Interfaces().ShowRightButtonMenu(window, menu, Point{GetXLParam(lParam), GetYLParam(lParam)});
    return 0;
}

// The middle button borrows the Pan tool. The press sends PanCommand unless Pan is already on and
// then goes on as a left press; the release sends PanCommand again to end it. MiddleButtonPan
// records that a pan was begun this way, so a release without one sends nothing.
LRESULT OnMiddleButton(WindowHandle window, unsigned message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MBUTTONDOWN) {
        Mouse.LeftButtonDown = 1;
        if (!ToolModes.PanMode) SendCommand(window, PanCommand);
        // Tested again because the command may not have switched Pan on; the press then does
        // nothing more.
        if (ToolModes.PanMode) {
            Mouse.MiddleButtonPan = 1;
            // Zeroed first because OnLeftButtonDown copies PressPoint into PreviousPress, which
            // would otherwise receive a point from before the pan.
            Mouse.PressPoint = Mouse.CurrentPoint = {};
            Mouse.RubberBandStart = Mouse.RubberBandEnd = {};
            return OnLeftButtonDown(window, lParam);
        }
        return 0;
    }
    (void)wParam;
    Mouse.LeftButtonDown = 0;
    if (Mouse.MiddleButtonPan) {
        SendCommand(window, PanCommand);
        Mouse.MiddleButtonPan = 0;
        Mouse.PanDragging = 0;
        // While ToolModesSaved is set, ToolDragActive is left as PanCommand left it.
        if (!Mouse.ToolModesSaved) ToolModes.ToolDragActive = 0;
    }
    return 0;
}

// Space pans for as long as it is held: key down sends PanCommand and key up sends it again. A
// held key repeats WM_KEYDOWN, and the PanMode test stops those repeats from switching Pan off and
// on.
LRESULT OnKey(WindowHandle window, unsigned message, WPARAM wParam) {
    if (wParam != VK_SPACE) return 0;
    const ToolModeState& t = ToolModes;
    if (message == WM_KEYDOWN) {
        // GetKeyState is negative while a key is down, so the last test leaves out Alt+Space,
        // which Windows uses for the system menu. The other tests keep Space from breaking into a
        // press, a query, a polygon selection, a figure or a colour pick.
        if (!t.PanMode && !Mouse.LeftButtonDown && !t.QueryMode && !t.PolygonSelectOn &&
            !Ask(Interfaces().FigureInProgress) && !t.VectorColourPickMode && GetKeyState(VK_MENU) >= 0)
            SendCommand(window, PanCommand);
    } else if (message == WM_KEYUP && t.PanMode) {
        SendCommand(window, PanCommand);
        // Cleared here too, so that Pan is off once the key is up, whatever the command did.
        ToolModes.PanMode = 0;
    }
    return 0;
}

LRESULT OnMouseWheel(WindowHandle window, WPARAM wParam, LPARAM lParam) {
    if (Shell.RasterOpen != 1 && Shell.VectorOpen != 1) return 0;
    if (ToolModes.PanMode) return 0;
    Point p{GetXLParam(lParam), GetYLParam(lParam)};
    // Wheel messages carry screen coordinates, unlike the other mouse messages handled here, so
    // the point is converted before it is compared with the view.
    ScreenToClient(window, &p);
    if (!InsideRect(ViewArea(window), p)) return 0;
    const auto& header = WorkingRaster.BitMapInfo.bmiHeader;
    // The high word is a signed 16-bit amount. Read without a sign, a turn of -120 would arrive as
    // 65416 and zoom the wrong way.
    const int delta = int(int16_t(uint16_t(HiWord(wParam))));
    if (delta == 0) return 0;
    RemoveAboutScreen(window);
    const int half =
        WheelZoomHalfSize(PixelAccess.ViewRect, header.biWidth, int(RasterHeight()), delta);
    if (half == 0) return 0;
    Mouse.ZoomHalfSize = {half, half};
    ZoomKeepingPointUnderCursor(window, half);
    return 0;
}

// Closes the open document before another replaces it. False when it stays open: the user
// cancelled its save question, its save failed, or there is no document code to close it.
bool ReplaceDocument(WindowHandle window, const std::function<int(WindowHandle)>& close) {
    return close && close(window) == 0;
}

LRESULT OnDropFiles(WindowHandle window, WPARAM wParam) {
    const DropHandle drop = wParam;
    const unsigned count = DragQueryFileCount(drop);
    if (count == 0) {
        DragFinish(drop);
        return 0;
    }
    // After the message the first of the files is still opened.
    if (count > 1) MessageBox(window, "Only one file at a time, please.", "", MB_OK);
    // The name has to be read before DragFinish, which frees the memory of the drop.
    const std::string name = DragQueryFile(drop, 0);
    DragFinish(drop);
    ShellInterfaces& in = Interfaces();
    RasterDocumentNamesState& names = RasterDocumentNames;
    const std::string title = platform::system::FileNamePart(name);
    if (in.IsRasterFileName && in.IsRasterFileName(name)) {
        // The raster in hand is closed first, after its save question: a cancelled or failed
        // save keeps it, and the dropped file is not opened.
        if (Shell.RasterOpen == 1 && !ReplaceDocument(window, in.CloseRasterDocument)) return 0;
        // Written only after the close has succeeded; a refused close returns above with the names
        // of the open raster still in place.
        names.RasterFileName = name;
        names.RasterFileTitle = title;
        if (Shell.VectorOpen == 1) {
            // The drawing may stay open next to the new raster. The raster is loaded whatever the
            // answer is, and also when closing the drawing did not go through.
            int answer = ShowMessage2("Do you wish to close the current Vector file",
                                      "before loading a new Raster file ?", "Vector File Warning",
                                      MB_YESNO | MB_ICONQUESTION);
            if (answer == IDYES && in.CloseVectorDocument) (void)in.CloseVectorDocument(window);
        }
        if (in.OpenRasterDocument && in.OpenRasterDocument(window, name) == 0) {
            PixelAccess.ActiveColorIndex = -1;
            ShowColourSelectState();
        }
        SetToolbarButtonBits(1, 1, 0, ButtonChecked);
        return 0;
    }
    if (!(in.IsVectorFileName && in.IsVectorFileName(name))) {
        MessageBox(window, "Cannot handle this file type", "", MB_OK);
        return 0;
    }
    // Only an open drawing has to give way here; this path does not close a raster.
    if (Shell.VectorOpen == 1 && !ReplaceDocument(window, in.CloseVectorDocument)) return 0;
    if (in.OpenVectorDocument) in.OpenVectorDocument(window, name);
    return 0;
}

// wParam names the window that changed the system palette. A change made by this window is
// ignored, since realizing the palette again in answer to it could go on without end.
LRESULT OnPaletteChanged(WindowHandle window, WPARAM wParam) {
    if (WindowHandle{uint32_t(wParam)} == window || !Colour.RasterLogicalPaletteValid ||
        Colour.RasterLogicalPalette.empty())
        return 0;
    std::vector<platform::gdi::PaletteEntry> entries;
    for (const auto& q : Colour.RasterLogicalPalette)
        entries.push_back(platform::gdi::PaletteEntry{q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
    uint32_t changed = 0;
    {
        const WindowDc windowDc(window);
        const DcHandle dc = windowDc.get();
        platform::gdi::PaletteHandle palette = platform::gdi::CreatePalette(entries);
        platform::gdi::PaletteHandle old = platform::gdi::SelectPalette(dc, palette, false);
        changed = platform::gdi::RealizePalette(dc);
        // The old palette is selected back first, because a GDI object should not be deleted while
        // a device context still uses it.
        platform::gdi::SelectPalette(dc, old, false);
        platform::gdi::DeleteObject(palette);
    }
    // RealizePalette returns how many entries were mapped anew; at 0 the picture on screen still
    // matches and needs no repaint.
    if (changed > 0) InvalidateRect(window, nullptr, false);
    return 0;
}

// The erase does nothing when the entry has already been taken out, as it has been once
// OnTransferDone owns the block.
void ReleaseTwainTransfer() {
    Blocks().blocks.erase(Mouse.TwainTransfer.Handle);
    Mouse.TwainTransfer = {};
}

// The message carries a handle, and the data waits in Blocks under it. The handler takes the block
// over, checks its header and its depth, and then either pastes the image in tile mode or opens it
// as a raster named "Twain Image". A block that fails a check is released before returning.
LRESULT OnTransferDone(WindowHandle window, WPARAM wParam) {
    if (wParam == 0) return 0;
    auto it = Blocks().blocks.find(wParam);
    if (it == Blocks().blocks.end()) {
        ShowMessage("Could Not Lock Twain Bitmap Memory", "Twain Error");
        return 0;
    }
    TwainTransferState& t = Mouse.TwainTransfer;
    t.Handle = wParam;
    t.Block = std::move(it->second);
    // The block is the transfer's own now: an entry left here would stay for the whole run.
    Blocks().blocks.erase(it);
    int bits = 0;
    if (!CheckPackedBitmap(t.Block, &t.HeaderSize, &t.BitsOffset, &bits)) {
        // A header that claims more than its block holds would send every reader past the end.
        ShowMessage2("Twain Image is damaged:", "its bitmap header does not match the transferred data.",
                     "Twain Error");
        ReleaseTwainTransfer();
        return 0;
    }
    // CheckPackedBitmap accepts 32 bits as well formed, so the limit on depth is a test of its own
    // with its own message.
    if (bits > 24) {
        FormatMessage("%s\n%s\n%s", "Twain Image Color Depth > 24 bits",
                      "Try using Tile From Twain Source to", "a 24 bit or less Target Sheet");
        ShowMessage(Shell.MessageBuffer, "Twain Error");
        ReleaseTwainTransfer();
        return 0;
    }
    ShellInterfaces& in = Interfaces();
    if (in.TwainTileMode && in.TwainTileMode()) {
        // The paste is sent only when the image was loaded through its file; after a failed load
        // there is nothing new to paste.
        if (in.LoadTwainImageViaFile && in.LoadTwainImageViaFile(window) == 0)
            SendCommand(window, RasterPasteCommand);
        return 0;
    }
    // There is no file extension to take a type from, so the tag is set directly.
    RasterDocumentNames.RasterTypeTag = "TWAIN";
    RasterDocumentNames.RasterFileName = "Twain Image";
    if (in.OpenRasterDocument) in.OpenRasterDocument(window, RasterDocumentNames.RasterFileName);
    // Posted, not sent, so the suspended command file goes on only after this handler has
    // returned.
    if (ScriptFlags.CommandFileSuspended)
        PostMessage(window, WM_COMMAND, MakeWParam(CommandLineCommand, 0), 0);
    return 0;
}

// Esc polling: the first pending key message of the main window is taken off the queue; the
// other messages stay, in their order.
bool PollMainWindowEscape() {
    WindowHandle window = Shell.MainWindowHandle;
    if (!IsWindow(window)) return false;
    SetFocus(window);
    std::vector<Msg> kept;
    bool found = false;
    bool escape = false;
    // The count is taken once, before the loop, so the poll ends even if new messages keep coming
    // in.
    for (size_t n = PendingMessageCount(); n > 0; --n) {
        Msg msg;
        if (!PeekMessage(&msg, {}, PM_REMOVE)) break;
        const bool key = msg.message >= WM_KEYDOWN && msg.message <= 0x0108;
        // Keys sent to a direct child of the main window count as well, since a child may hold the
        // focus.
        const bool ours = msg.hwnd == window || GetParent(msg.hwnd) == window;
        if (!found && key && ours) {
            found = true;
            // The first key message is used up whatever it is. The release of Esc, or another key,
            // is taken off the queue and answers false; a later key stays queued for the next
            // poll.
            escape = msg.wParam == VK_ESCAPE &&
                     (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN || msg.message == WM_CHAR);
            continue;
        }
        kept.push_back(msg);
    }
    for (const Msg& msg : kept)
        PostMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    return escape;
}

void DeleteWorkFiles() {
    const ApplicationDefaultsRecord& d = ApplicationDefaults;
    RemoveTextStore();
    if (!d.ReducedColoursFilePath.empty()) platform::system::RemoveFile(d.ReducedColoursFilePath);
    // The store gives up its work file before the file is removed, since some systems refuse to
    // remove a file that is still open.
    VectorStore.WorkFile.reset();
    if (!d.VectorWorkFilePath.empty()) platform::system::RemoveFile(d.VectorWorkFilePath);
}

void WriteDefaultsAtExit() {
    // The exit always writes to the standard file, even if DefaultsFilePath was pointed at another
    // one during the run.
    ApplicationDefaults.DefaultsFilePath = ApplicationDefaults.StandardDefaultsPath;
    // A write that fails has shown why and kept the old file; the run ends all the same, and a
    // message at exit does not change its status.
    if (OpenDefaultsForWrite() == 0) (void)WriteDefaultsFile();
}

} // namespace

// The one instance is built at its first use, so a module can install a hook whatever the order in
// which static objects are initialised.
ShellInterfaces& Interfaces() {
    static ShellInterfaces interfaces;
    return interfaces;
}

// Returns a copy of the modes as they stand now. Later changes do not reach it, so the painters
// take a new one for each drawing.
ToolbarModes CurrentToolbarModes() {
    ToolbarModes m;
    m.RasterEditMode = ToolModes.RasterEditMode;
    m.VectorEditMode = ToolModes.VectorEditMode;
    m.DrawModeOn = ToolModes.DrawModeOn;
    m.EraseModeOn = ToolModes.EraseModeOn;
    m.RasterOpen = Shell.RasterOpen;
    m.DrawColorIndex = Colour.DrawColorIndex;
    return m;
}

// Returns true when the release belonged to a held toolbar button, whether or not its command ran;
// OnLeftButtonUp then does nothing more.
bool FinishToolbarPress(WindowHandle window, Point p) {
    const int button = Mouse.ToolbarPressedButton;
    if (button < 0 || button >= ToolbarButtonCount) return false;
    uint16_t& state = Toolbar.ToolbarButtonState[static_cast<size_t>(button)];
    // Cleared before the command is sent: a command may open a dialog with a message loop of its
    // own, and a move or release handled there must not find the button still held.
    Mouse.ToolbarPressedButton = -1;
    const bool over = Interfaces().HitTestToolbar && Interfaces().HitTestToolbar(p) == button;
    if (!over) {
        state &= uint16_t(~ButtonPressed);
        RedrawToolbarButtons(window, button, button);
        return true;
    }
    // The release over the pressed button completes it: the button flips and its command runs as
    // the menu item's would.
    state &= uint16_t(~ToolbarIndeterminateBit);
    // The flip makes a button latch: one click checks it, the next one unchecks it. It comes
    // before the command, so the handler finds the new state.
    state ^= ButtonChecked;
    state &= uint16_t(~ButtonPressed);
    RedrawToolbarButtons(window, button, button);
    Toolbars.LastPressedButton = button;
    // The table is indexed by the button number, so its order has to match ToolbarButtonState.
    SendCommand(window, ToolbarButtonTable()[static_cast<size_t>(button)].command);
    // A button whose command runs once comes up again, also where the command does not release
    // it (or is not there to): otherwise it would stay drawn down after one click.
    uint16_t& after = Toolbar.ToolbarButtonState[static_cast<size_t>(button)];
    if (ToolbarButtonIsOneShot(button) && (after & ButtonChecked)) {
        after &= uint16_t(~ButtonChecked);
        RedrawToolbarButtons(window, button, button);
    }
    return true;
}

// Connects the toolbar and the colour bar to the window code through hooks. While HitTestToolbar
// is empty, the mouse handlers treat each point as lying off the toolbar.
void InstallToolbarAndColourBar(WindowHandle window) {
    Toolbars.ModesSource = CurrentToolbarModes;
    LoadToolbarBitmaps(CurrentToolbarModes());
    CreateToolbarTooltips(window, CurrentToolbarModes());
    InitColourAdjustment();
    Interfaces().HitTestToolbar = HitTestToolbar;
    Interfaces().ToolbarButtonText = [](int button) {
        // The help texts depend on the modes, so they are brought up to date before one is looked
        // up.
        UpdateToolbarTooltips(CurrentToolbarModes());
        return ToolbarHelpText(button);
    };
    // The strip and the words follow the modes and the drawing colour whenever the band is drawn.
    ViewHooks().DrawToolbar = [](DcHandle dc) {
        LoadToolbarBitmaps(CurrentToolbarModes());
        UpdateToolbarTooltips(CurrentToolbarModes());
        PaintToolbar(dc, Toolbar.ToolbarButtonState, Mouse.ToolbarHoverRaised ? Mouse.ToolbarHoverButton : -1);
    };
    ViewHooks().DrawColourAndStatusBars = [](DcHandle dc) {
        DrawColourBar(dc);
        DrawStatusBar(dc);
    };
}

// Placing a selection comes before everything else. After that the first row of the table whose
// condition holds gives the text, and a select prompt is used only when no row does. With flooding
// and Pick Color both on, for example, the flooding text is shown. An empty result means there is
// no prompt.
std::string ActiveToolPrompt(const ToolPromptState& s) {
    if (s.selectionPositioning) return "To re-position selection - click and move mouse";
    std::string prompt;
    // Rotating or scaling by cursor holds back the select prompts only; the rows below still
    // apply.
    if (!s.rotateOrScaleByCursor) {
        if (s.rasterSelectRectangle)
            prompt = "Cursor draw Rectangle to select image area";
        else if (s.vectorSelectRectangle)
            prompt = "Cursor draw Rectangle or Click to select/unselect vectors";
        else if (s.rasterSelectPolygon)
            prompt = "Cursor draw Polygon to select image area";
        else if (s.vectorSelectPolygon)
            prompt = "Cursor draw Polygon to select/unselect vectors";
    }
    // The order of the rows is their priority, so a narrower condition has to stand above the
    // wider one that includes it.
    const std::pair<int, const char*> rows[] = {
        {s.zoomWindow, "Use cursor to draw a Window around required Zoom area"},
        {s.flood, "Flooding active - Untick Flood Fill Color when done."},
        {s.trainingSetPick, "Picking active - Untick Pick>Training Set when done."},
        {s.charSizeRaster, "Position cursor on char and click left mouse button."},
        {s.charSizeVector, "Draw enclosing rectangle around vector text char"},
        {s.pickColour && s.onlyVectorsOpen, "Position cursor on palette color and click left mouse button"},
        {s.pickColour && !s.onlyVectorsOpen,
         "Position cursor on palette or raster color and click left mouse button"},
        {s.tiePointPick, "Click on Raster Tie Point pixel."},
        {s.vectorWidthPick, "Click or window vectors to change width"},
        {s.vectorColourSelect, "Click vectors to select color"},
        {s.vectorColourPick, "Click or window vectors to change color"},
        {s.vectorErase, "Click or window vectors to erase"},
        {s.rotationReference && s.rasterReferencePoint, "Click on Raster Reference Point pixel"},
        {s.rotationReference && !s.rasterReferencePoint, "Draw reference line for rotation."},
        {s.placingVectorText, "Click on vector text."},
    };
    for (const auto& [on, text] : rows)
        if (on) return text;
    return prompt;
}

// The first match wins, so the order of the tests is the priority. In raster edit mode with a line
// tool on and an area selected the answer is PenTypeMenu and not ClearSelectionMenu. In vector
// edit mode with drawing on and no edit pending, the same line tool gives LineTypesDialog.
RightButtonMenu ChooseRightButtonMenu(const RightButtonState& s) {
    if (s.lineToAltLineTool ||
        (s.vectorEditMode && s.drawModeOn && !s.editOperationPending && (s.lineTool || s.orthoLineTool)))
        return RightButtonMenu::LineTypesDialog;
    if (s.figureInProgress || s.templateDrawOn) return RightButtonMenu::DrawingMenu;
    if (s.rasterEditMode && s.rasterSelectTool) return RightButtonMenu::RasterSelectionMenu;
    if (s.vectorEditMode && s.vectorSelectTool) return RightButtonMenu::VectorSelectionMenu;
    if (s.lineTool || s.orthoLineTool || s.otherDrawingTool) return RightButtonMenu::PenTypeMenu;
    if ((s.rasterEditMode && s.rasterAreaSelected) || (s.vectorEditMode && s.markedVectorExists))
        return RightButtonMenu::ClearSelectionMenu;
    return RightButtonMenu::None;
}

// Returns half the side of the next view in image pixels, or 0 when there is nothing to zoom. The
// shorter side decides: a view 400 by 300 has the half size 150, so a turn forward gives 75 and a
// turn back gives 300.
int WheelZoomHalfSize(const Rect& view, int imageWidth, int imageHeight, int delta) {
    if (delta == 0) return 0;
    const int width = view.right - view.left;
    const int height = view.bottom - view.top;
    const int n = std::min(width, height);
    // Halves are rounded away from zero: 150.5 becomes 151 and -2.5 becomes -3.
    auto roundHalfAway = [](double v) {
        return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
    };
    if (delta < 0) {
        // The view's right and bottom are compared with the last pixel: an image 1000 wide is
        // wholly in view when left is 0 or less and right is 999 or more. Zooming out further
        // would show nothing new.
        const bool wholeImage =
            view.left <= 0 && view.top <= 0 && view.right >= imageWidth - 1 && view.bottom >= imageHeight - 1;
        if (wholeImage) return 0;
        return std::max(2 * roundHalfAway(n / 2.0), 8);
    }
    // Zooming in stops once either side is below 10 pixels.
    if (width < 10 || height < 10) return 0;
    // At the smallest side, 10, the half size 5 gives 2.5, which rounds to 3 and is raised to 4.
    return std::max(roundHalfAway(roundHalfAway(n / 2.0) / 2.0), 4);
}

// Checks a bitmap packed into one block: header, colour entries, then rows. The three results are
// written only on success, so after a false return the caller must not use them.
bool CheckPackedBitmap(const std::vector<uint8_t>& block, size_t* headerSize, size_t* bitsOffset,
                       int* bitsPerPixel) {
    // The fields read below all lie within the first 40 bytes, so this test has to come before the
    // first read.
    if (block.size() < 40) return false;
    // Values are put together byte by byte, low byte first, so neither the alignment of the block
    // nor the byte order of the machine matters.
    auto u32 = [&](size_t at) {
        return uint32_t(block[at]) | uint32_t(block[at + 1]) << 8 | uint32_t(block[at + 2]) << 16 |
               uint32_t(block[at + 3]) << 24;
    };
    auto u16 = [&](size_t at) { return uint16_t(block[at] | block[at + 1] << 8); };
    const uint64_t size = u32(0);
    const int64_t width = int32_t(u32(4));
    // A negative height marks a bitmap stored from the top row down, so only 0 is refused. In 64
    // bits the sign can be turned even for the smallest 32-bit value.
    const int64_t height = int32_t(u32(8));
    const unsigned bits = u16(14);
    const uint32_t compression = u32(16);
    const uint64_t clrUsed = u32(32);
    if (size < 40 || size > block.size() || width <= 0 || height == 0) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    uint64_t colours = clrUsed;
    // A count of 0 means the full palette at these depths: 8 bits give 256 entries, which take
    // 1024 bytes.
    if (colours == 0 && bits <= 8) colours = uint64_t(1) << bits;
    if (bits <= 8 && colours > (uint64_t(1) << bits)) return false;
    // The masks are counted as three entries of 4 bytes each. With no other colours the pixels
    // then start at 40 + 12 = 52.
    if (compression == 3 && size == 40 && (bits == 16 || bits == 32))
        colours += 3; // the three colour masks follow the header
    const uint64_t offset = size + 4 * colours;
    // Rows are padded to whole 4-byte units: 10 pixels of 24 bits are 240 bits, rounded up to 256,
    // which makes 32 bytes.
    const uint64_t stride = ((uint64_t(width) * bits + 31) / 32) * 4;
    const uint64_t rows = height < 0 ? uint64_t(-height) : uint64_t(height);
    // The offset is tested first, so the subtraction cannot wrap below zero. The product fits into
    // 64 bits, as the stride stays below 2^33 and the rows do not exceed 2^31. Only uncompressed
    // data is measured, because the row size says nothing about the length of compressed data.
    if (offset > block.size() || (compression == 0 && stride * rows > block.size() - offset)) return false;
    *headerSize = static_cast<size_t>(size);
    *bitsOffset = static_cast<size_t>(offset);
    *bitsPerPixel = static_cast<int>(bits);
    return true;
}

// Parks the block under a new handle and sends only the handle. SendMessage returns once the
// window has handled it, so the returned handle identifies a finished transfer and no longer leads
// to any data.
uintptr_t SendTwainTransfer(WindowHandle window, std::vector<uint8_t> packedBitmap) {
    TwainBlocks& b = Blocks();
    const uintptr_t handle = b.next++;
    b.blocks[handle] = std::move(packedBitmap);
    SendMessage(window, PM_XFERDONE, handle, 0);
    // A window that did not take the block in leaves it here; it would otherwise stay for the run.
    b.blocks.erase(handle);
    return handle;
}

int DetectWindowsVersion() {
    Startup.WindowsVersionFlags = {};
    return 2;
}

// False means that no new window is wanted or that the class could not be registered;
// RunApplication then ends with status 0.
bool RegisterMainClass() {
    DetectWindowsVersion();
    // If a main window is already alive in an interactive start, it is restored and brought to the
    // front instead. A command line given with that start is dropped, with a message.
    if (Startup.Interactive && IsWindow(Shell.MainWindowHandle) &&
        platform::system::EqualsNoCase(GetClassName(Shell.MainWindowHandle), MainWindowClassName)) {
        WindowHandle running = Shell.MainWindowHandle;
        if (GetShowState(running) == SW_SHOWMINIMIZED || GetShowState(running) == SW_MINIMIZE)
            ShowWindow(running, SW_RESTORE);
        SetActiveWindow(running);
        if (!Startup.CommandLineText.empty()) {
            Startup.CommandLineText.clear();
            MessageBox(running, "Only a single Instance of Morvanta is allowed.", "Morvanta Active Message",
                       MB_OK | MB_ICONWARNING);
        }
        return false;
    }
    Startup.HelpFilePath = platform::system::JoinPath(Shell.ProgramDirectory, "Morvantav9.chm");
    // A class left from an earlier start in the same process would make the new registration fail.
    UnregisterClass(MainWindowClassName);
    return RegisterClass(WindowClass{MainWindowClassName, MainWindowProc, {}});
}

namespace {
// A command file runs out of sight; a scan or a drawing named on the command line is what the
// person who started the program wants to see, so its window opens as a start without one does.
bool CommandLineNamesDocument() {
    std::string line = Startup.CommandLineText;
    // The file-name tests need the bare name: "plan.dxf" in quotes is tested as plan.dxf. A single
    // quote character is too short to be a pair and is left alone.
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
    const ShellInterfaces& in = Interfaces();
    return (in.IsRasterFileName && in.IsRasterFileName(line)) || (in.IsVectorFileName && in.IsVectorFileName(line));
}
} // namespace

// Returns 1, or 0 when the window could not be made. The window exists before InitApplication runs
// and is shown only after it, so the defaults are already read when it first appears.
int CreateMainWindow(int showCommand) {
    (void)showCommand;
    CreateWindowParams params;
    params.className = MainWindowClassName;
    params.title = Shell.WindowTitleStem;
    params.style = WS_OVERLAPPEDWINDOW;
    params.rect = Rect{0, 0, MainWindowDefaultWidth, MainWindowDefaultHeight};
    WindowHandle window = CreateWindow(params);
    // Stored before InitApplication, because the title hook and the Esc poller it installs go by
    // this handle.
    Shell.MainWindowHandle = window;
    if (!window) return 0;
    SetMenu(window, LoadMenu(MainMenuName));
    ReadDealerInfo();
    // There is no DWG conversion component on this system; DWG reading and writing report it.
    Startup.DwgConverterAvailable = 0;
    Shell.WindowTitleStem = "Morvantav9";
    SetWindowText(window, Shell.WindowTitleStem);
    for (int i = 0; i < 2; ++i) {
        CreateWindowParams bar;
        bar.className = "SCROLLBAR";
        bar.style = WS_CHILD | WS_VISIBLE;
        bar.rect = Rect{20, 40, 21, 41};
        bar.parent = window;
        // Creation fails where no SCROLLBAR class exists. A class with an empty procedure is then
        // registered and the bar is made again; the second pass finds the class in place.
        if (!CreateWindow(bar)) {
            RegisterClass(WindowClass{
                "SCROLLBAR", [](WindowHandle, unsigned, WPARAM, LPARAM) -> LRESULT { return 0; }, {}});
            CreateWindow(bar);
        }
    }
    InitApplication(window);
    // The scanner's settings file lives with the other settings files here.
    Startup.TwainIniPath = platform::system::JoinPath(Shell.ProgramDirectory, "MVT_Twain.ini");
    // A start with a command line goes without the defaults question and the about screen, which
    // would wait for a person.
    const bool noCommandLine = Startup.CommandLineText.empty();
    ShowWindow(window, noCommandLine || CommandLineNamesDocument() ? SW_SHOWMAXIMIZED : SW_SHOWMINIMIZED);
    if (ApplicationDefaults.StandardDefaultsLoaded == 1 && noCommandLine) {
        int answer = ShowMessage(
            "Morvanta Standard Defaults have been loaded.\nDo you wish to load your own Defaults?",
            "User Defaults", MB_YESNO | MB_ICONQUESTION);
        if (answer == IDYES) SendCommand(window, LoadUserDefaultsCommand);
    }
    Startup.LogoBitmap = LoadBitmap("BITMAPLOGO_PRO");
    if (Startup.LogoBitmap && noCommandLine) SendCommand(window, AboutCommand);
    return 1;
}

// Installs the hooks and handlers and sets the start values, then reads the defaults.
// CheckProgramWiring runs once CreateMainWindow has returned, so a required hook has to be filled
// by then.
int InitApplication(WindowHandle window) {
    ApplicationDefaults.DrawingExtentLimit = ApplicationDefaults.DrawingExtentLimitNt;
    Startup.CursorBeforeStart = SetCursor(LoadCursor(IDC_ARROW));
    CreateStatusFonts();
    InstallStatusBar();
    InstallViewDisplay();
    InstallToolbarAndColourBar(window);
    // The tool mark over the view is drawn on this window, and taken off it around repaints.
    ToolCursor.Window = window;
    // The status bar calls these whenever it needs a value, so it sees the flags as they are at
    // that time and not as they were at start-up.
    StatusBarSources().ColourSelectOn = [] { return VectorizeBuffers.ColourSelectOn; };
    StatusBarSources().ScriptWindowShown = [] { return ScriptFlags.ScriptWindowShown; };
    StatusBarSources().SelectMode = [] { return ToolModes.SelectMode; };
    WorkingRaster.BitMapInfo = {};
    // Until a raster is opened the header describes a two-colour image without any size.
    WorkingRaster.BitMapInfo.bmiHeader.biBitCount = 1;
    WorkingRaster.BitMapInfo.bmiHeader.biClrUsed = 2;
    WorkingRaster.BitMapInfo.bmiHeader.biClrImportant = 2;
    SetLoopAccelerators(window, LoadAccelerators(MainAcceleratorName));
    // Even an empty entry carries its menu command: entry 0 gets RecentFile1Command, entry 1 the
    // id after it. The ids must therefore follow each other without a gap.
    for (int i = 0; i < RecentFileCount; ++i)
        ApplicationDefaults.RecentFileList[static_cast<size_t>(i)] =
            RecentFileEntry{RecentFile1Command + i, {}, {}};
    SettingsFiles.SettingsFileLoaded = 0;
    ApplicationDefaults.SmartLfSettings = {};
    ApplicationDefaults.HpScanSettings = {};
    SetEscapeKeyPoller(PollMainWindowEscape);
    InstallSettingsHooks();
    InstallShellInterfaces();
    SetWindowTitleHook([](const std::string& title) {
        if (IsWindow(Shell.MainWindowHandle)) SetWindowText(Shell.MainWindowHandle, title);
    });
    // The handlers exist before the defaults are read: reading sends commands of its own.
    RegisterAllCommandFamilies();
    LoadStartupDefaults(window);
    // Taken after the load, when DefaultsFilePath names the file used at start-up;
    // WriteDefaultsAtExit goes back to this path.
    ApplicationDefaults.StandardDefaultsPath = ApplicationDefaults.DefaultsFilePath;
    return 0;
}

// False means the close was refused and the program goes on. All refusals come before
// DragAcceptFiles below; from there on things are taken apart, so a new question that can be
// cancelled belongs above it.
bool CloseMainWindow(WindowHandle window) {
    RasterDocumentNamesState& names = RasterDocumentNames;
    // After a script was stopped by Esc, the training check and both save questions are skipped.
    if (!ScriptFlags.ScriptStoppedByEsc) {
        if (Startup.TrainingActive) {
            FormatMessage("%s\n%s\n%s", "Neural Network Training is still active.",
                          "Press the ESC key to quit training", "before Exiting Morvanta.");
            ShowMessage(Shell.MessageBuffer, "Neural Network Warning");
            return false;
        }
        // With nobody to answer, the questions answer No: the input files stay as they are and
        // nothing is written that the run did not name; the log says what was dropped.
        const bool nobody = NobodyToAsk();
        if (nobody && Startup.RasterSaved == 0) {
            WriteRunNote("raster changes to " + names.RasterFileTitle +
                         " were not saved (unattended run: a SAVERASTER keyword keeps them)");
        } else if (Startup.RasterSaved == 0) {
            FormatMessage("%s.\n\n%s %s?", "Raster image changes will be lost", "Save changes to",
                          names.RasterFileTitle.c_str());
            int answer =
                ShowMessage(Shell.MessageBuffer, "Raster File Warning", MB_YESNOCANCEL | MB_ICONWARNING);
            if (answer == IDCANCEL) return false;
            // A save that failed or was cancelled keeps the program and its work files.
            if (answer == IDYES &&
                (!RunCommandSucceeded(window, SaveRasterCommand) || Startup.RasterSaved == 0))
                return false;
        }
        if (ScriptFlags.OnExitSaveVector) {
            // A failed save refuses the close and marks the run as failed, from which
            // RunApplication takes its exit status 1.
            if (!RunCommandSucceeded(window, SaveVectorCommand)) {
                Startup.RunFailed = 1;
                return false;
            }
            WriteDefaultsAtExit();
        } else if (nobody && Ask(Interfaces().VectorDocumentHasUnsavedChanges)) {
            // After a failed save the failure's line has said it already.
            if (ScriptFlags.VectorSaveFailed != 1)
                WriteRunNote("vectors of " + names.VectorFileTitle +
                             " were not saved (unattended run: SAVEVECTOR, SAVEASVECTOR or ONEXITSAVEASVECTOR "
                             "keeps them)");
        } else if (!nobody && Shell.VectorOpen == 1) {
            FormatMessage("%s.\n\n%s %s?", "Vectors not previously saved will be lost", "Save vectors to",
                          names.VectorFileTitle.c_str());
            int answer =
                ShowMessage(Shell.MessageBuffer, "Vector File Warning", MB_YESNOCANCEL | MB_ICONWARNING);
            if (answer == IDCANCEL) return false;
            if (answer == IDYES && !RunCommandSucceeded(window, SaveVectorCommand)) return false;
        }
    }
    DragAcceptFiles(window, false);
    Startup.AcceptingDrops = 0;
    // With neither OCR set on, the standard one is switched on before the defaults are written
    // below.
    if (ApplicationDefaults.OcrStandardSetOn != 1 && ApplicationDefaults.OcrUserSetOn != 1)
        ApplicationDefaults.OcrStandardSetOn = 1;
    // A run from a command file writes no defaults here. Otherwise a user's own defaults are
    // written back without a question, while a session on the standard ones asks first, and asks
    // nothing when nobody is there to answer.
    if (!ScriptFlags.CommandLineFileRun) {
        if (ApplicationDefaults.StandardDefaultsLoaded != 1) {
            WriteDefaultsAtExit();
        } else if (!NobodyToAsk()) {
            int answer = ShowMessage2("Do you wish to save your current Defaults", "before Exiting Morvanta.",
                                      "User Defaults", MB_YESNO | MB_ICONQUESTION);
            if (answer == IDYES) SendCommand(window, SaveUserDefaultsCommand);
        }
    }
    // Removing the work files has to wait until here, since the saves above may still need them
    // and a refused close must keep them.
    DeleteWorkFiles();
    if (Interfaces().StopTimers) Interfaces().StopTimers(window);
    DeleteStatusFonts();
    SetCursor(LoadCursor(IDC_ARROW));
    DeleteUndoFiles(window, 1);
    DeleteUndoFiles(window, 2);
    if (Interfaces().ConfirmTwainShutdown) Interfaces().ConfirmTwainShutdown(window);
    // The observer and the poller are taken off while the window still exists, so neither is
    // called for a window that is gone.
    SetStatusObserver({});
    SetEscapeKeyPoller({});
    DestroyWindow(window);
    return true;
}

// Hands each message to its handler. There is no default procedure behind it, so a message not
// listed simply gives 0. Hooks are tested before they are called, and a message whose hook is
// empty has no effect.
LRESULT MainWindowProc(WindowHandle window, unsigned message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        DragAcceptFiles(window, true);
        Startup.AcceptingDrops = 1;
        return 0;
    case WM_DESTROY:
        // Ends RunMessageLoop, so destroying the window by any path also ends the program's loop.
        PostQuitMessage(0);
        return 0;
    case WM_MOVE:
    case WM_ACTIVATE:
    case WM_SYSCOLORCHANGE:
    case WM_ACTIVATEAPP:
    case WM_MOUSEACTIVATE:
    case WM_GETMINMAXINFO:
    case WM_DISPLAYCHANGE:
    case WM_RBUTTONDOWN:
    case WM_CAPTURECHANGED:
        return 0;
    case WM_SIZE:
        // A minimized window has no client area worth laying out, so the earlier layout is kept
        // for when it is restored.
        if (wParam != SIZE_MINIMIZED) Layout(window);
        return 0;
    case WM_PAINT: {
        PaintStruct paint;
        DcHandle dc = BeginPaint(window, &paint);
        // Commands that change pixels in place (Negate, a filter, a raster of the same size
        // loaded) invalidate the whole window; partial repaints (feedback, a moved dialog) keep
        // the cached rendering, which is what it is for.
        Rect client;
        if (GetClientRect(window, &client) && paint.paintRect.left <= client.left &&
            paint.paintRect.top <= client.top && paint.paintRect.right >= client.right &&
            paint.paintRect.bottom >= client.bottom)
            ForgetDrawnView();
        {
            // The inner block ends this object before EndPaint gives the device context back.
            const StatusFieldsOnPaintContext fieldsOnPaint(dc);
            if (Interfaces().PaintMainWindow)
                Interfaces().PaintMainWindow(window, dc);
            else
                DefaultPaint(window, dc);
        }
        EndPaint(window, &paint);
        // Called after the paint is complete, so what it draws lies on top of the view.
        if (Interfaces().PaintOverView) Interfaces().PaintOverView(window);
        return 0;
    }
    case WM_CLOSE:
        // The result is not needed here: after a refused close the window still exists, and that
        // is what RunApplication tests.
        CloseMainWindow(window);
        return 0;
    case WM_SETTINGCHANGE:
        if (wParam == 47 && GetShowState(window) == SW_SHOWMAXIMIZED) {
            SetActiveWindow(window);
            Layout(window);
        }
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
        return OnKey(window, message, wParam);
    case WM_COMMAND: {
        const int id = static_cast<int>(LoWord(wParam));
        // Esc ends the mouse gesture in progress; running work sees it only through its own poll.
        if (id == EscapeKeyCommand) CancelToolGesture(window);
        // An id without a handler has no effect: the default procedure's result is 0 as well.
        DispatchCommand(window, id);
        // Runs after each command, with or without a handler, because a command can change the
        // tool whose feedback is on show.
        SyncToolFeedback(window);
        return 0;
    }
    case WM_TIMER:
        if (Interfaces().HandleTimerTick) Interfaces().HandleTimerTick(window, wParam);
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL: {
        RemoveAboutScreen(window);
        const int code = int(LoWord(wParam));
        // A position is never negative: the message's word holds 16 bits without a sign, and a
        // dragged thumb's whole position (a scan wider or taller than 65535 pixels) is the bar's
        // track position, used when its low bits are the message's.
        int position = int(HiWord(wParam));
        if ((code == SB_THUMBTRACK || code == SB_THUMBPOSITION) && lParam != 0) {
            ScrollInfo info;
            info.mask = SIF_TRACKPOS;
            // A thumb at 70000 arrives as 4464, which is 70000 - 65536. The bar's track position
            // has the same low 16 bits and replaces it; one with other low bits does not belong to
            // this message and is not used.
            if (GetScrollInfo(WindowHandle{uint32_t(lParam)}, SB_CTL, &info) && info.trackPos >= 0 &&
                (info.trackPos & 0xFFFF) == position)
                position = info.trackPos;
        }
        if (Interfaces().ScrollView)
            Interfaces().ScrollView(window, message == WM_HSCROLL ? SB_HORZ : SB_VERT, position, code);
        return 0;
    }
    case WM_MENUSELECT:
        RemoveAboutScreen(window);
        return 0;
    case WM_MOUSEMOVE:
        return OnMouseMove(window, wParam, lParam);
    case WM_LBUTTONDOWN:
        return OnLeftButtonDown(window, lParam);
    case WM_LBUTTONUP:
        return OnLeftButtonUp(window, lParam);
    case WM_LBUTTONDBLCLK:
        // In Windows the second press of a double click comes as this message in place of
        // WM_LBUTTONDOWN, so it starts no gesture and the button does not count as held.
        Mouse.LeftButtonDown = 0;
        return 0;
    case WM_RBUTTONUP:
        return OnRightButtonUp(window, lParam);
    case WM_RBUTTONDBLCLK:
        if (Interfaces().ZoomPrevious) Interfaces().ZoomPrevious(window);
        return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        return OnMiddleButton(window, message, wParam, lParam);
    case WM_MOUSEWHEEL:
        return OnMouseWheel(window, wParam, lParam);
    case WM_DROPFILES:
        return OnDropFiles(window, wParam);
    case WM_PALETTECHANGED:
        return OnPaletteChanged(window, wParam);
    case PM_XFERDONE:
        return OnTransferDone(window, wParam);
    default:
        return 0;
    }
}

// Returns 2 for a command line that is too long, 0 when no window was made, 1 when the run failed,
// and otherwise the code of the message loop. Exceptions counted before the start are taken off
// first, so they do not count against this run.
int RunApplication(const StartupOptions& options) {
    Startup.Interactive = options.interactive ? 1 : 0;
    Startup.Unattended = options.interactive ? 0 : 1;
    (void)TakeCaughtExceptionCount();
    Startup.CommandLineText = options.commandLine;
    // The limit in the message is typed out and has to be changed together with
    // CommandLineCapacity.
    if (Startup.CommandLineText.size() >= CommandLineCapacity) {
        // The name would not fit where the run keeps it; it is refused whole rather than cut.
        FormatMessage("%s\n%s", "The command line is too long to be used",
                      "(at most 287 characters can be given).");
        ShowMessage(Shell.MessageBuffer, "Morvanta Command Line Error");
        return 2;
    }
    if (!RegisterMainClass()) return 0;
    if (!CreateMainWindow(SW_SHOWNORMAL)) return 0;
    CheckProgramWiring();
    WindowHandle window = Shell.MainWindowHandle;
    // Posted, so the command line is handled inside the message loop, after start-up has finished.
    if (!Startup.CommandLineText.empty())
        PostMessage(window, WM_COMMAND, MakeWParam(CommandLineCommand, 0), 0);
    int code = RunMessageLoop();
    // Nothing more can arrive for an unattended run: it closes in order as the user would.
    if (IsWindow(window)) {
        // The close goes through CloseMainWindow, which decides what an unattended run saves or
        // drops.
        SendMessage(window, WM_CLOSE);
        if (IsWindow(window)) {
            // A refused close with nobody to answer: the process ends all the same, as a failure.
            Startup.RunFailed = 1;
            DestroyWindow(window);
        }
        // The first loop has already ended, so a second one takes up the quit message posted by
        // WM_DESTROY and supplies the final code.
        code = RunMessageLoop();
    }
    // A handler that threw was stopped where it stood: the run did not do all it was asked.
    if (TakeCaughtExceptionCount() > 0) Startup.RunFailed = 1;
    if (Startup.RunFailed) return 1;
    return code;
}
