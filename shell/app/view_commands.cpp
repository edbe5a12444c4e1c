// The zoom, scroll and view-option commands, and the joins between the main window and the view.
#include "shell/app/view_commands.h"

#include "core/colour/aci_colour_table.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_extents.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/drawing.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/colour_snapshot.h"
#include "raster_edit/state.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/main_window.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "shell/app/tool_completion.h"
#include "shell/bars/colour_bar.h"
#include "shell/bars/status_bar.h"
#include "shell/bars/toolbar.h"
#include "vector_edit/drawing_transforms.h"
#include "vector_formats/export_scale.h"
#include "view/display/grid_rulers.h"
#include "view/display/main_layout.h"
#include "view/display/scrolling.h"
#include "view/display/state.h"
#include "view/display/view_hooks.h"
#include "view/display/view_mapping.h"
#include "view/display/view_repaint.h"
#include "view/painter/state.h"
#include "view/painter/tool_cursor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui = platform::ui;
using platform::gdi::DcHandle;
using platform::gdi::Point;
using platform::gdi::Rect;
using ui::WindowHandle;

namespace {

// Largest canvas width or height in pixels that FitToVectorExtents writes into the raster header;
// bigger drawings are reported and cut to it.
constexpr int32_t CanvasLimit = 524288;

// Hands out the shared view rectangle by reference: assigning to View() moves the view, and a
// reference kept across UpdateViewRect sees the new values. Its edges are inclusive image pixels,
// so right minus left is one less than the number of columns.
Rect& View() {
    return PixelAccess.ViewRect;
}
int32_t ImageWidth() {
    return WorkingRaster.BitMapInfo.bmiHeader.biWidth;
}
int32_t ImageHeight() {
    return int32_t(RasterHeight());
}
// A raster or a drawing alone is enough. The zoom handlers test this before they use the view or
// the mapping.
bool AnyDocumentOpen() {
    return Shell.RasterOpen == 1 || Shell.VectorOpen == 1;
}
// An exact match on inclusive edges: a 1000 by 800 image counts as wholly shown at 0, 0, 999, 799.
// It stops zooming out.
bool WholeImageShown() {
    const Rect& r = View();
    return r.left == 0 && r.top == 0 && r.right == ImageWidth() - 1 && r.bottom == ImageHeight() - 1;
}
// The floor for zooming in: a square view with right at left + 8. It agrees with the least half
// size of 4 that ZoomAboutCursorStep hands on.
bool SmallestView() {
    const Rect& r = View();
    return r.right == r.left + 8 && r.bottom - r.top == r.right - r.left;
}

// SendMessage returns after the handler has run, so callers can rely on the view being changed
// already, as ZoomAboutCentre does when it puts the cursor back.
void Send(WindowHandle window, int id) {
    ui::SendMessage(window, ui::WM_COMMAND, ui::MakeWParam(unsigned(id), 0), 0);
}

// Handlers call this before their first early return, so the button comes up even when the command
// then finds nothing to do.
void ReleaseButton(WindowHandle window, int button) {
    SetToolbarButtonBits(button, button, 0, ButtonChecked, false);
    RedrawToolbarButtons(window, button, button);
}

// ViewArea.y is counted from below the toolbar, so the toolbar's height is added to reach client
// pixels. With a toolbar of 30, y of 5 and cy of 400, the area runs from 35 to 435. The right and
// bottom edges are exclusive.
Rect ViewAreaClientRect() {
    const ViewMappingStateRecord& m = ViewMappingState;
    const int32_t top = m.ToolbarHeight + m.ViewArea.y;
    return Rect{m.ViewArea.x, top, m.ViewArea.x + m.ViewArea.cx, top + m.ViewArea.cy};
}

// UpdateViewRect, RedrawView, the status fields and RepaintView on one context of the window.
void RepaintAfterViewChange(WindowHandle window) {
    const ui::WindowDc windowDc(window);
    const DcHandle dc = windowDc.get();
    // Runs even without a context, so the view rectangle is brought up to date although nothing
    // can be painted. The drawing below depends on the rectangle it leaves.
    UpdateViewRect(dc);
    if (!dc) return;
    RedrawView(dc, 1);
    ShowViewStatusFields(dc);
    (void)RepaintView(dc);
    Mouse.FocusRectShown = 0; // the repaint took any drag box off
    RefreshCursorPosition();
}

// The image point under the cursor, as the zoom about the cursor takes it.
bool CursorImagePoint(WindowHandle window, ViewPoint* image, Point* client) {
    Point p;
    if (!ui::GetCursorPos(&p) || !ui::ScreenToClient(window, &p)) return false;
    *client = p;
    // The tool's offset is taken off before the conversion, while client receives the raw cursor
    // position. A caller that works on with client has to subtract the offset itself, as
    // ZoomKeepingPointUnderCursor does. On failure neither output is written.
    const int32_t offset = ToolCursor.ToolPixelOffset;
    *image = ClientToImage(p.x - offset, p.y - offset);
    return true;
}

// Converts through the mapping in force at the call, so after a zoom it has to run last; called
// earlier it would place the cursor by the old view.
void MoveCursorToImagePoint(WindowHandle window, const ViewPoint& image) {
    const ViewPoint c = ImageToClient(image.x, image.y);
    Point p{int32_t(c.x), int32_t(c.y)};
    if (ui::ClientToScreen(window, &p)) ui::SetCursorPos(p.x, p.y);
}

// 253 and 284: the zoom about the cursor with the cursor put at the view's centre first.
int ZoomAboutCentre(WindowHandle window, bool in) {
    ReleaseButton(window, in ? 12 : 13);
    if (!AnyDocumentOpen()) return 0;
    // A zoom window still waiting goes through UpdateViewRect first, so that SmallestView and the
    // centre below are taken from the view that results.
    if (in && ViewMappingState.PendingZoomWindow == 1) RepaintAfterViewChange(window);
    if (in ? SmallestView() : WholeImageShown()) return 0;
    Point kept;
    // The screen position is kept because the cursor is about to be moved: the command sent below
    // zooms about whatever lies under it.
    const bool haveCursor = ui::GetCursorPos(&kept);
    const Rect& r = View();
    // The centre is the left edge plus half the span, in whole pixels: a view from 100 to 301
    // gives 100 + 201 / 2 = 200.
    MoveCursorToImagePoint(
        window, ViewPoint{double(r.left + (r.right - r.left) / 2), double(r.top + (r.bottom - r.top) / 2)});
    Send(window, in ? ZoomInCursorCommand : ZoomOutCursorCommand);
    Point keptClient = kept;
    // The cursor goes back only if it stood at or above the top of the view area, as it does after
    // a click on the toolbar. From inside the view it stays where the zoom left it.
    if (haveCursor && ui::ScreenToClient(window, &keptClient) && keptClient.y <= ViewAreaClientRect().top)
        ui::SetCursorPos(kept.x, kept.y);
    return 0;
}

// 656 and 655: the half sizes of the zoom about the cursor.
int ZoomAboutCursorStep(WindowHandle window, bool in) {
    if (!AnyDocumentOpen()) return 0;
    const Rect& r = View();
    if (in) {
        if (r.right == r.left + 8 && r.bottom == r.top + 8) return 0;
        // Halves the half size, so the view shrinks to about half its span: 800 pixels across
        // gives 400, then 200, and the new view reaches 200 to each side of the cursor.
        int hw = int(std::trunc(((r.right - r.left) / 2) * 0.5)),
            hh = int(std::trunc(((r.bottom - r.top) / 2) * 0.5));
        // Keeps the half size at 4 or more, which makes a view of 8, the size at which the test
        // above stops zooming in.
        if (hw < 5) hw = 4;
        if (hh < 5) hh = 4;
        Mouse.ZoomHalfSize = {hw, hh};
    } else {
        if (WholeImageShown()) return 0;
        // Doubles the half size: a view 400 across gives 200 * 2 = 400 to each side, so 800 in
        // all. Image edges are not considered here; ZoomAboutCursor cuts the result to them.
        int hw = ((r.right - r.left) / 2) * 2, hh = ((r.bottom - r.top) / 2) * 2;
        if (hw < 9) hw = 8;
        if (hh < 9) hh = 8;
        Mouse.ZoomHalfSize = {hw, hh};
    }
    // ZoomAboutCursor reads Mouse.ZoomHalfSize, so both halves have to be stored before this is
    // sent.
    Send(window, ZoomAboutCursorCommand);
    return 0;
}

// 285: the view about the image point under the cursor with the half sizes of ZoomHalfSize.
int ZoomAboutCursor(WindowHandle window) {
    if (!AnyDocumentOpen()) return 0;
    ViewPoint p;
    Point client;
    if (!CursorImagePoint(window, &p, &client)) return 0;
    const int32_t width = ImageWidth(), height = ImageHeight();
    const int hw = Mouse.ZoomHalfSize[0], hh = Mouse.ZoomHalfSize[1];
    // Each edge is cut to the image on its own, so near a border the view gets narrower instead of
    // moving inwards: a point at 50 with a half size of 200 gives 0 to 250.
    Rect n{int32_t(std::max(0.0, p.x - hw)), int32_t(std::max(0.0, p.y - hh)),
           int32_t(std::min(double(width - 1), p.x + hw)), int32_t(std::min(double(height - 1), p.y + hh))};
    // On an image of at least 65 pixels each way, a view that leaves out fewer than 32 pixels in
    // either direction becomes the whole image. With a width of 1000, a span of 968 is still
    // zoomed and 969 goes to the extents. Smaller images skip this test, since 32 pixels would be
    // too large a share of them.
    if (width < 65 || height < 65 || (n.right - n.left <= width - 32 && n.bottom - n.top <= height - 32)) {
        const Rect& r = View();
        // If both edges of one direction move by less than 3 pixels, the view counts as unchanged,
        // and neither the view nor the cursor is touched.
        if ((std::abs(n.left - r.left) < 3 && std::abs(n.right - r.right) < 3) ||
            (std::abs(n.top - r.top) < 3 && std::abs(n.bottom - r.bottom) < 3))
            return 0;
        View() = n;
        // Cleared so that UpdateViewRect works from the rectangle just assigned and not from an
        // older zoom window. The update must come before the fill, which converts the view area
        // through the new mapping. The inner block gives the context back before ZoomFill takes
        // its own.
        ViewMappingState.PendingZoomWindow = 0;
        {
            const ui::WindowDc windowDc(window);
            if (windowDc.get()) ClipToRasterView(windowDc.get());
            UpdateViewRect(windowDc.get());
        }
        Send(window, ZoomFillCommand);
    } else {
        Send(window, ZoomExtentsCommand);
    }
    // p was read before the zoom, so this takes the cursor to the place the same image point has
    // now.
    MoveCursorToImagePoint(window, p);
    return 0;
}

// 239: the view grows to everything the view area shows at the current scale.
int ZoomFill(WindowHandle window) {
    if (!AnyDocumentOpen()) return 0;
    // The whole view area is handed over as if it had been dragged as a zoom window. It is in
    // client pixels, and UpdateViewRect turns it into image pixels under the current mapping.
    ViewMappingState.ZoomWindowRect = ViewAreaClientRect();
    {
        const ui::WindowDc windowDc(window);
        if (const DcHandle dc = windowDc.get()) {
            SetClientMapping(dc);
            platform::gdi::DrawFocusRect(dc, ViewMappingState.ZoomWindowRect);
        }
    }
    // Has to be set before the refresh, whose UpdateViewRect takes up the pending window.
    ViewMappingState.PendingZoomWindow = 1;
    RefreshWholeView(window);
    return 0;
}

// 219: the whole image.
int ZoomExtentsHandler(WindowHandle window) {
    ReleaseButton(window, 15);
    if (!AnyDocumentOpen()) return 0;
    if (ToolModes.PanMode == 1) Send(window, PanCommand);
    // A waiting zoom window is dropped, or the UpdateViewRect in the repaint could apply it over
    // the extents just set.
    ViewMappingState.PendingZoomWindow = 0;
    ZoomToExtents();
    RepaintAfterViewChange(window);
    return 0;
}

// 223, 224, 227..232: the scroll keys. Only page steps are filed in the history.
int ScrollKey(WindowHandle window, bool vertical, int code) {
    const WindowHandle bar = vertical ? Scrolling.VerticalBar : Scrolling.HorizontalBar;
    // Without a scroll bar window the position is taken as 0 and the scroll call is still made.
    const int pos = ui::IsWindow(bar) ? ui::GetScrollPos(bar, ui::SB_CTL) : 0;
    if (vertical)
        (void)ScrollViewVertical(window, bar, pos, code);
    else
        (void)ScrollViewHorizontal(window, bar, pos, code);
    {
        const ui::WindowDc windowDc(window);
        RefreshCursorPosition();
    }
    // Codes 2 and 3 are the page steps and 0 and 1 the line steps. Leaving the line steps out
    // keeps a held arrow key from filling the history with tiny moves.
    if (code == 2 || code == 3) PushViewHistory();
    return 0;
}

// 602 and 598: a display option of the raster that needs the raster rendered again.
int ToggleRasterOption(WindowHandle window, int id, int& flag) {
    // Flips the caller's flag in place, and a value other than 0 or 1 also ends as 0. The flag
    // must be changed before the repaint, which draws by it.
    flag = flag ? 0 : 1;
    SetMenuCheck(window, unsigned(id), flag == 1);
    const ui::WindowDc windowDc(window);
    if (const DcHandle dc = windowDc.get()) {
        // The cached view was rendered with the old setting, so it is discarded first; a plain
        // repaint could show it again.
        ResetViewCache(dc);
        (void)RepaintView(dc);
    }
    return 0;
}

// 841: the rulers along the view.
int ToggleRulers(WindowHandle window) {
    // Only switching on needs a document. Rulers already shown can be switched off with nothing
    // open.
    if (ViewModes.RulerOn == 0 && !AnyDocumentOpen()) {
        ShowMessage("File has not been opened", "Error Message");
        return 0;
    }
    ViewModes.RulerOn = ViewModes.RulerOn ? 0 : 1;
    SetMenuCheck(window, ViewRulerCommand, ViewModes.RulerOn == 1);
    if (ViewModes.RulerOn == 0) {
        const ui::WindowDc windowDc(window);
        DrawRulerMarks(windowDc.get(), -1, -1);
    }
    LayoutMainWindow(window);
    return 0;
}

// 597: the canvas and the view fitted to the drawing's extents.
int FitToVectorExtents(WindowHandle window) {
    WaitCursorScope wait;
    ExtentsBox e;
    GetVectorExtents(&e, DcHandle{}, 0, 0, kMarkPlain, 1, 0);
    // An empty drawing leaves the canvas, the records and the view as they were.
    if (IsEmptyExtents(e.minX, e.minY, e.maxX, e.maxY)) return 0;
    // A raster's header describes its pixel block: the canvas is only the drawing's to resize when
    // no raster is open, and the drawing stays registered on an open raster.
    if (Shell.RasterOpen != 1) {
        // Leaves a margin of 2 pixels all round. For x from 10 to 110, maxX becomes 114 and the
        // move by -(10 - 2) puts the drawing at 2 to 102. The width is then 114 - 10 + 1 = 105, so
        // the last column is 104.
        e.maxX += 4;
        e.maxY += 4;
        // The texts move with the records: the extents counted them, and a drawing's labels left
        // where they were would be written back away from their lines.
        if (MoveVectors(0, 0, kMarkPlain, 1, -(e.minX - 2), -(e.minY - 2), 0) != 0) return 0;
        // Kept in 64 bits so that the comparison with CanvasLimit and the message use the full
        // size; it is narrowed to the header's 32 bits after the cut.
        int64_t width = int64_t(std::trunc(e.maxX - e.minX)) + 1;
        int64_t height = int64_t(std::trunc(e.maxY - e.minY)) + 1;
        if (width > CanvasLimit || height > CanvasLimit) {
            std::string text;
            char line[128];
            if (width > CanvasLimit) {
                std::snprintf(line, sizeof line, "Vector width scale %lld exceeds %d\n", (long long)width,
                              CanvasLimit);
                text += line;
            }
            if (height > CanvasLimit) {
                std::snprintf(line, sizeof line, "Vector height scale %lld exceeds %d\n", (long long)height,
                              CanvasLimit);
                text += line;
            }
            text += "Scale limits will be truncated. \nVectors outside the scale limits will not be visible";
            ShowMessage(text, "Warning:");
            // Cuts the canvas, not the drawing: a width of 600000 becomes 524288, and the records
            // beyond it stay in the store outside the canvas.
            width = std::min<int64_t>(width, CanvasLimit);
            height = std::min<int64_t>(height, CanvasLimit);
        }
        WorkingRaster.BitMapInfo.bmiHeader.biWidth = int32_t(width);
        WorkingRaster.BitMapInfo.bmiHeader.biHeight = int32_t(height);
    }
    // Must follow the header change, because the scroll ranges are derived from the image size. It
    // also runs with a raster open, where the canvas has kept its size and only the view is
    // fitted.
    SetScrollRangesFromImage();
    const ui::WindowDc windowDc(window);
    const DcHandle dc = windowDc.get();
    if (dc) ResetViewCache(dc);
    ZoomToExtents();
    UpdateViewRect(dc);
    if (dc) {
        RedrawView(dc, 1);
        (void)RepaintView(dc);
    }
    return 0;
}

// ---- View options ------------------------------------------------------------------------------

void Repaint(WindowHandle window) {
    const ui::WindowDc windowDc(window);
    if (const DcHandle dc = windowDc.get()) (void)RepaintView(dc);
}

// 198, 237, 568, 246, 707, 748: a display option of the vectors.
int ToggleVectorOption(WindowHandle window, int id, int& flag) {
    flag = flag ? 0 : 1;
    SetMenuCheck(window, unsigned(id), flag == 1);
    Repaint(window);
    return 0;
}

// 178: vectors in the colours of their entity types; the highlighted view gives way.
int ToggleTypeColours(WindowHandle window) {
    // The highlighted view is switched off together with its menu check, whichever way type
    // colours are about to go, so the two menu items do not stay checked together after this
    // command.
    if (VectorPaint.VectorsHighlightedOn == 1) {
        VectorPaint.VectorsHighlightedOn = 0;
        SetMenuCheck(window, ViewHighlightedCommand, false);
    }
    ApplicationDefaults.ShowTypeColours = ApplicationDefaults.ShowTypeColours ? 0 : 1;
    SetMenuCheck(window, ViewTypeColoursCommand, ApplicationDefaults.ShowTypeColours == 1);
    Repaint(window);
    return 0;
}

// 489, 249, 250: the tool cursor's mark.
int ChooseCursorType(WindowHandle window, int type) {
    // The mark on screen is removed while CursorType still names the kind that was drawn; after
    // the assignment the old kind would be lost.
    if (ToolCursor.CursorMarkDrawn == 1) HideCursorMark(window);
    ApplicationDefaults.CursorType = type;
    SetMenuCheck(window, GraphicCursorCommand, type == 0);
    SetMenuCheck(window, PointerCursorCommand, type == 1);
    SetMenuCheck(window, GuideLineCursorCommand, type == 2);
    return 0;
}

// 573: the vector ghosts; not while Move Grab Point Ortho relies on them being hidden.
int ToggleGhosts(WindowHandle window) {
    if (ToolModes.MoveGrabPointOrthoTool == 1) return 0;
    int& hide = ToolSelection.HideVectorGhosts;
    hide = hide ? 0 : 1;
    // The flag says hide while the menu item says show, so the check is the inverse of the flag.
    // Only hiding repaints, to clear ghosts already on screen; showing them changes nothing on
    // screen here.
    SetMenuCheck(window, ViewVectorGhostsCommand, hide == 0);
    if (hide == 1) Repaint(window);
    return 0;
}

// Above 8 bits per pixel a bitmap has no palette of its own, so a table can come only from
// ColorTable24 or the segmented palette. With neither, a free RGB colour can be drawn, which is
// what ChooseCustomColour asks.
bool TrueColourWithoutTable() {
    return WorkingRaster.BitMapInfo.bmiHeader.biBitCount >= 9 && WorkingRaster.ColorTable24 == 0 &&
           Colour.SegmentedPaletteValid == 0;
}

// 490: the colour bar under the toolbar.
int TogglePaletteBar(WindowHandle window) {
    int& shown = Colour.Swatch.ColourBarShown;
    // Refuses only to show the bar; hiding it is possible in every state. An open raster passes
    // whatever its depth, a drawing alone needs a header of 8 bits or fewer.
    if (shown == 0 && Shell.RasterOpen != 1 &&
        !(Shell.VectorOpen == 1 && WorkingRaster.BitMapInfo.bmiHeader.biBitCount < 9)) {
        ShowMessage("No Palette Exists", "No Palette Error");
        return 0;
    }
    // A true-colour raster without a table gets its 256 colours when raster editing can file the
    // undo step that reduction needs; until then the bar shows what the raster has.
    SetColourBarShown(window, shown == 0);
    // shown refers to the live field, so the check mark follows the state SetColourBarShown left
    // and not the one requested.
    SetMenuCheck(window, ViewPaletteCommand, shown == 1);
    return 0;
}

// 763: a colour of the user's own as the drawing colour.
int ChooseCustomColour(WindowHandle window) {
    const bool available = (Shell.VectorOpen == 1 && Shell.RasterOpen != 1) ||
                           (Shell.RasterOpen == 1 && TrueColourWithoutTable());
    if (!available) {
        ShowMessage("There is an existing Color Palette\nCustom colors are not available",
                    "Color Information");
        return 0;
    }
    ui::ColorRequest request;
    request.owner = window;
    request.color = 0;
    // The dialog's sixteen custom boxes are filled from the start of the ACI table at each call,
    // so boxes the user edits in the dialog are not carried over to the next one.
    for (size_t i = 0; i < 16; ++i)
        request.customColors[i] = platform::gdi::Rgb(
            uint8_t(AciColourTable[i][0]), uint8_t(AciColourTable[i][1]), uint8_t(AciColourTable[i][2]));
    // Cancelling leaves the drawing colour as it was, since nothing has been written yet.
    if (!ui::ChooseColor(request)) return 0;
    // Three records hold the drawing colour separately. Index 999 goes with an RGB value in place
    // of a table entry, and index and value have to change in all three together, or the tools
    // would draw in different colours.
    Colour.DrawColorIndex = 999;
    Colour.CurrentColour = request.color;
    DrawColourFilter.DrawColorIndex = 999;
    DrawColourFilter.DrawColorCustom = request.color;
    PixelAccess.ActiveColorIndex = 999;
    PixelAccess.ActiveColor24 = request.color;
    RedrawToolbarButtons(window, 31, 31);
    DrawColourSwatch(DcHandle{});
    return 0;
}

// 842, 843, 844, 871: the rulers' units; rulers on show are drawn again in them.
int ChooseRulerUnits(WindowHandle window, int units) {
    // Inches and centimetres are worked out from the raster's resolution, so they are refused when
    // it is 0 and the units in use stay. Pixels and export units do not need it.
    if ((units == 1 || units == 2) && WorkingRaster.RasterDpi[0] == 0) {
        ShowMessage("No DPI value exists - this option not available", "Error Message");
        return 0;
    }
    GridRuler.RulerType = units;
    SetMenuCheck(window, RulerPixelsCommand, units == 0);
    SetMenuCheck(window, RulerInchesCommand, units == 1);
    SetMenuCheck(window, RulerCentimetersCommand, units == 2);
    SetMenuCheck(window, RulerExportUnitsCommand, units == 3);
    // The scale is computed before the rulers are drawn again below, so that they use it.
    if (units == 3) (void)ComputeExportScale();
    if (ViewModes.RulerOn == 1) {
        // The ruler command is a toggle: with the flag put to 0 first, sending it switches the
        // rulers back on and goes through the layout, which draws them in the new units.
        ViewModes.RulerOn = 0;
        Send(window, ViewRulerCommand);
    }
    return 0;
}

// 286: the view centred on the image point under the tool cursor, at the same scale.
int CentreOnCursor(WindowHandle window) {
    if (!AnyDocumentOpen()) return 0;
    ViewPoint p;
    Point client;
    if (!CursorImagePoint(window, &p, &client)) return 0;
    // A copy, unlike elsewhere: the view itself must stay as it is until the new window has been
    // converted to client pixels through its mapping.
    Rect n = View();
    const int hw = (n.right - n.left) / 2, hh = (n.bottom - n.top) / 2;
    Mouse.ZoomHalfSize = {hw, hh};
    const int32_t width = ImageWidth(), height = ImageHeight();
    // A direction is left alone when the view already touches that edge of the image and the point
    // lies in the half next to it. With a view from 0 to 400, a point at 150 keeps it, since
    // centring would need a left edge of -50; a point at 300 moves it to 100 to 500.
    const bool keepX = (n.left == 0 && p.x < n.right / 2) || (n.right == width - 1 && p.x > n.left + hw);
    const bool keepY = (n.top == 0 && p.y < n.bottom / 2) || (n.bottom == height - 1 && p.y > n.top + hh);
    if (!keepX) {
        n.left = std::max(0, int32_t(p.x) - hw);
        n.right = std::min(width - 1, int32_t(p.x) + hw);
    }
    if (!keepY) {
        n.top = std::max(0, int32_t(p.y) - hh);
        n.bottom = std::min(height - 1, int32_t(p.y) + hh);
    }
    // Zoom windows are held in client pixels, so the image rectangle is converted back. It can
    // reach beyond the view area, since the new view may include parts not on screen now.
    const ViewPoint a = ImageToClient(n.left, n.top), b = ImageToClient(n.right, n.bottom);
    ViewMappingState.ZoomWindowRect = Rect{int32_t(a.x), int32_t(a.y), int32_t(b.x), int32_t(b.y)};
    {
        const ui::WindowDc windowDc(window);
        if (const DcHandle dc = windowDc.get()) {
            SetClientMapping(dc);
            platform::gdi::DrawFocusRect(dc, ViewMappingState.ZoomWindowRect);
        }
    }
    ViewMappingState.PendingZoomWindow = 1;
    RepaintAfterViewChange(window);
    return 0;
}

// 247: the OCR results shown as characters or as strings.
int ToggleOcrDisplay(WindowHandle window) {
    int& mode = ApplicationDefaults.OcrDisplayMode;
    // Mode 0 shows characters and 1 strings. The mode is copied to AreaMark and spelled out in two
    // opposite flags; all four fields have to change before the repaint.
    mode = mode == 1 ? 0 : 1;
    AreaMark.OcrDisplayMode = mode;
    ToolSelection.ShowOcrCharacters = mode == 0 ? 1 : 0;
    ToolSelection.ShowOcrStrings = mode == 0 ? 0 : 1;
    Repaint(window);
    return 0;
}

void RegisterViewOptionCommands() {
    RegisterCommandHandler(ViewGrabLinesCommand, [](WindowHandle w) {
        return ToggleVectorOption(w, ViewGrabLinesCommand, ApplicationDefaults.ShowGrabLines);
    });
    RegisterCommandHandler(ViewGrabPolylinesCommand, [](WindowHandle w) {
        return ToggleVectorOption(w, ViewGrabPolylinesCommand, ApplicationDefaults.ShowGrabPolylines);
    });
    RegisterCommandHandler(ViewBezierControlsCommand, [](WindowHandle w) {
        int flag = VectorViewOptions.ShowBezierControls;
        const int r = ToggleVectorOption(w, ViewBezierControlsCommand, flag);
        VectorViewOptions.ShowBezierControls = flag;
        return r;
    });
    RegisterCommandHandler(ViewTextExtentsCommand, [](WindowHandle w) {
        return ToggleVectorOption(w, ViewTextExtentsCommand, ApplicationDefaults.ShowTextExtents);
    });
    RegisterCommandHandler(ViewHighlightedCommand, [](WindowHandle w) {
        return ToggleVectorOption(w, ViewHighlightedCommand, VectorPaint.VectorsHighlightedOn);
    });
    RegisterCommandHandler(ViewLineWidthsCommand, [](WindowHandle w) {
        return ToggleVectorOption(w, ViewLineWidthsCommand, VectorPaint.ShowLineWidths);
    });
    RegisterCommandHandler(ViewTypeColoursCommand, ToggleTypeColours);
    RegisterCommandHandler(GraphicCursorCommand, [](WindowHandle w) { return ChooseCursorType(w, 0); });
    RegisterCommandHandler(PointerCursorCommand, [](WindowHandle w) { return ChooseCursorType(w, 1); });
    RegisterCommandHandler(GuideLineCursorCommand, [](WindowHandle w) { return ChooseCursorType(w, 2); });
    // Relies on the five size commands having consecutive ids. size is captured by value because
    // the handler outlives the loop.
    for (int size = 1; size <= 5; ++size)
        RegisterCommandHandler(GrabPointSize1Command + size - 1, [size](WindowHandle w) {
            SetGrabPointSize(ui::IsWindow(w) ? ui::GetMenu(w) : MainMenu(), size);
            return 0;
        });
    RegisterCommandHandler(ViewVectorGhostsCommand, ToggleGhosts);
    RegisterCommandHandler(ViewPaletteCommand, TogglePaletteBar);
    RegisterCommandHandler(ViewCustomColoursCommand, ChooseCustomColour);
    RegisterCommandHandler(RulerPixelsCommand, [](WindowHandle w) { return ChooseRulerUnits(w, 0); });
    RegisterCommandHandler(RulerInchesCommand, [](WindowHandle w) { return ChooseRulerUnits(w, 1); });
    RegisterCommandHandler(RulerCentimetersCommand, [](WindowHandle w) { return ChooseRulerUnits(w, 2); });
    RegisterCommandHandler(RulerExportUnitsCommand, [](WindowHandle w) { return ChooseRulerUnits(w, 3); });
    RegisterCommandHandler(CentreOnCursorCommand, CentreOnCursor);
    // Static, so that the handlers can still read it after this function has returned. The ids of
    // the four rotation commands must be consecutive and in this order.
    static constexpr int rotations[4] = {0, 90, 180, 270};
    for (int i = 0; i < 4; ++i)
        RegisterCommandHandler(OcrRotation0Command + i, [i](WindowHandle) {
            ApplicationDefaults.OcrRotation = rotations[i];
            return 0;
        });
    RegisterCommandHandler(ToggleOcrDisplayCommand, ToggleOcrDisplay);
}

// Accepts only points on the raster's device rectangle, whose right and bottom edges are
// exclusive. On false, x and y keep their old values, so callers must test the result.
bool ViewClientToImage(Point p, double* x, double* y) {
    if (!AnyDocumentOpen()) return false;
    const Rect& d = ViewMappingState.RasterDeviceRect;
    if (p.x < d.left || p.x >= d.right || p.y < d.top || p.y >= d.bottom) return false;
    const ViewPoint i = ClientToImage(p.x, p.y);
    *x = i.x;
    *y = i.y;
    return true;
}

bool MappingImageToDevice(double x, double y, Point* device) {
    // A client width of 0 means the window has no layout to convert through, so the call fails and
    // leaves device unchanged.
    if (!AnyDocumentOpen() || MainLayout.ClientSize.cx == 0) return false;
    const ViewPoint c = ImageToClient(x, y);
    *device = Point{int32_t(c.x), int32_t(c.y)};
    return true;
}

// Has no bounds test, unlike ViewClientToImage: a point off the raster gives image coordinates
// outside the image, which the caller must allow for.
bool MappingDeviceToImage(Point device, double* x, double* y) {
    if (!AnyDocumentOpen() || MainLayout.ClientSize.cx == 0) return false;
    const ViewPoint i = ClientToImage(device.x, device.y);
    *x = i.x;
    *y = i.y;
    return true;
}

} // namespace

// Beyond RepaintAfterViewChange it renews the scroll ranges before the view is updated and the
// scroll bars after it, when the rectangle they show is final. Without a context the bars are left
// alone.
void RefreshWholeView(WindowHandle window) {
    SetScrollRangesFromImage();
    const ui::WindowDc windowDc(window);
    const DcHandle dc = windowDc.get();
    UpdateViewRect(dc);
    if (!dc) return;
    RedrawView(dc, 1);
    ShowViewStatusFields(dc);
    (void)RepaintView(dc);
    Mouse.FocusRectShown = 0; // the repaint took any drag box off
    UpdateScrollBars(Scrolling.VerticalBar, Scrolling.HorizontalBar);
    RefreshCursorPosition();
}

// Zooms so that the image point under the pointer stays under it, where ZoomAboutCursor moves the
// pointer instead. It places the view by calculation, lets the fill adjust it, measures how far
// the point has slipped and shifts the view by that much. half is in image pixels, and 0 or less
// does nothing.
void ZoomKeepingPointUnderCursor(WindowHandle window, int half) {
    if (!AnyDocumentOpen() || half <= 0) return;
    ViewPoint p;
    Point client;
    if (!CursorImagePoint(window, &p, &client)) return;
    const Rect area = ViewAreaClientRect();
    // At least 1 each way, so that a collapsed view area cannot cause a division by zero in the
    // scale.
    const double areaW = std::max(1, area.right - area.left), areaH = std::max(1, area.bottom - area.top);
    const int32_t width = ImageWidth(), height = ImageHeight();
    // The square of the zoom about the cursor fitted into the view area, grown to the area's shape
    // as the fill grows it: image pixels per client pixel, and the view's size in the image.
    const double scale = 2.0 * half / std::min(areaW, areaH);
    // For an area of 800 by 600 and a half of 150 the scale is 300 / 600 = 0.5 image pixels per
    // client pixel, and the view covers 400 by 300.
    const double viewW = areaW * scale, viewH = areaH * scale;
    // Goes to the whole image when the square nearly covers it in both directions; ZoomAboutCursor
    // does so when one direction is enough.
    if (width >= 65 && height >= 65 && 2 * half > width - 32 && 2 * half > height - 32) {
        Send(window, ZoomExtentsCommand);
        return;
    }
    const int offset = ToolCursor.ToolPixelOffset;
    // Steps back from the point by its distance from the area's left edge. With p.x at 500, the
    // pointer 200 client pixels in and a scale of 0.5, left is 400, and 200 pixels in is again
    // 500.
    double left = p.x - (client.x - offset - area.left) * scale;
    double top = p.y - (client.y - offset - area.top) * scale;
    // At the image's edge the view moves inside rather than shrinking.
    left = std::clamp(left, 0.0, std::max(0.0, width - 1 - viewW));
    // The inner maximum keeps the upper bound from falling below 0 when the view is larger than
    // the image, as std::clamp needs ordered bounds; the view then starts at 0.
    top = std::clamp(top, 0.0, std::max(0.0, height - 1 - viewH));
    const Rect n{int32_t(std::lround(left)), int32_t(std::lround(top)), int32_t(std::lround(left + viewW)),
                 int32_t(std::lround(top + viewH))};
    const Rect& r = View();
    // All four edges have to be within 2 pixels of the old ones before the zoom is dropped, so a
    // pure shift in one direction still goes through.
    if (std::abs(n.left - r.left) < 3 && std::abs(n.right - r.right) < 3 && std::abs(n.top - r.top) < 3 &&
        std::abs(n.bottom - r.bottom) < 3)
        return;
    View() = n;
    {
        const ui::WindowDc windowDc(window);
        const DcHandle dc = windowDc.get();
        if (dc) ClipToRasterView(dc);
        ViewMappingState.PendingZoomWindow = 0;
        UpdateViewRect(dc); // the mapping of the new view, which the fill converts through
        // The fill grows the view to the area, as ZoomFill's does; then the view moves by what the
        // pointer's point still lies off, so the one repaint shows the final view.
        ViewMappingState.ZoomWindowRect = area;
        ViewMappingState.PendingZoomWindow = 1;
        UpdateViewRect(dc);
        // Asks which image point the fill has left under the pointer. If that is 496.6 where p.x
        // is 500, the view moves 3 pixels to the right.
        const ViewPoint now = ClientToImage(client.x - offset, client.y - offset);
        Rect& v = View();
        const int32_t w = v.right - v.left, h = v.bottom - v.top;
        const int32_t dx = int32_t(std::lround(p.x - now.x)), dy = int32_t(std::lround(p.y - now.y));
        // The shift is held inside the image, and right and bottom are rebuilt from the saved
        // size, so the scale the fill arrived at is not altered.
        v.left = std::clamp(v.left + dx, 0, std::max(0, width - 1 - w));
        v.top = std::clamp(v.top + dy, 0, std::max(0, height - 1 - h));
        v.right = v.left + w;
        v.bottom = v.top + h;
        UpdateViewRect(dc);
        ZoomHistory.Entries[0] = View(); // the fill filed the view before it moved
    }
    // Called after the block has given its context back, since the refresh takes its own; this is
    // the repaint the user sees.
    RefreshWholeView(window);
}

void InstallViewDisplay() {
    ShellInterfaces& s = Interfaces();
    s.LayoutMainWindow = [](WindowHandle window) { LayoutMainWindow(window); };
    s.PaintMainWindow = [](WindowHandle window, DcHandle dc) { PaintMainWindow(window, dc); };
    s.ScrollView = [](WindowHandle window, int bar, int position, int code) {
        if (bar == ui::SB_VERT)
            (void)ScrollViewVertical(window, Scrolling.VerticalBar, position, code);
        else
            (void)ScrollViewHorizontal(window, Scrolling.HorizontalBar, position, code);
    };
    s.ZoomPrevious = [](WindowHandle window) { (void)ZoomPrevious(window); };
    s.RefreshView = [](WindowHandle window) {
        {
            // The cache is dropped before the refresh, so the raster is rendered anew even if the
            // view has not moved.
            const ui::WindowDc windowDc(window);
            if (windowDc.get()) ResetViewCache(windowDc.get());
        }
        RefreshWholeView(window);
    };
    s.GetViewAreaRect = [](Rect* area) {
        // Before the first layout there is no area to report: the result is false and the caller's
        // rectangle is untouched.
        if (MainLayout.ClientSize.cx == 0) return false;
        *area = ViewAreaClientRect();
        return true;
    };
    s.ClientToImage = ViewClientToImage;
    ViewMapping().ImageToDevice = MappingImageToDevice;
    ViewMapping().DeviceToImage = MappingDeviceToImage;

    ViewHooksRecord& h = ViewHooks();
    h.ShowViewStatusFields = [](DcHandle dc) {
        ShowViewExtents();
        ShowAttachState();
        ShowSnapEndState();
        ShowSnapBetweenState(dc);
    };
    h.DrawColourAndStatusBars = [](DcHandle dc) { DrawStatusBar(dc); };
    h.DrawToolbar = [](DcHandle) { RedrawToolbarButtons(Shell.MainWindowHandle, 0, ToolbarButtonCount - 1); };
    h.ShowColourSelectState = [](DcHandle) { ShowColourSelectState(); };
    h.UpdateDynamicSnapItem = [](DcHandle dc) { UpdateDynamicSnapItem(dc); };

    // Comes before ShowTrackingTip is assigned below, so that what it installs cannot replace that
    // hook.
    InstallViewPainterHooks();
    // The snap highlight's entity texts and "Snap to:" go in the tracking tip beside the pointer.
    PainterHooks.ShowTrackingTip = [](const std::string& text, int x, int y, int show) {
        (void)ShowTrackingTip(Shell.MainWindowHandle, text, x, y, show);
    };
    InstallToolCompletion();
    CreateViewBuffer();
}

void RegisterViewCommands() {
    RegisterCommandHandler(ZoomInCentreCommand, [](WindowHandle w) { return ZoomAboutCentre(w, true); });
    RegisterCommandHandler(ZoomOutCentreCommand, [](WindowHandle w) { return ZoomAboutCentre(w, false); });
    RegisterCommandHandler(ZoomInCursorCommand, [](WindowHandle w) { return ZoomAboutCursorStep(w, true); });
    RegisterCommandHandler(ZoomOutCursorCommand,
                           [](WindowHandle w) { return ZoomAboutCursorStep(w, false); });
    RegisterCommandHandler(ZoomAboutCursorCommand, ZoomAboutCursor);
    RegisterCommandHandler(ZoomFillCommand, ZoomFill);
    RegisterCommandHandler(ZoomExtentsCommand, ZoomExtentsHandler);
    RegisterCommandHandler(ZoomPreviousCommand, [](WindowHandle w) { return ZoomPrevious(w); });
    RegisterCommandHandler(ZoomVectorExtentsCommand, FitToVectorExtents);
    // The last argument is the scroll code: 0 and 1 step a line back and forward, 2 and 3 a page.
    // Back means up or left.
    RegisterCommandHandler(PageDownCommand, [](WindowHandle w) { return ScrollKey(w, true, 3); });
    RegisterCommandHandler(PageUpCommand, [](WindowHandle w) { return ScrollKey(w, true, 2); });
    RegisterCommandHandler(LineDownCommand, [](WindowHandle w) { return ScrollKey(w, true, 1); });
    RegisterCommandHandler(LineUpCommand, [](WindowHandle w) { return ScrollKey(w, true, 0); });
    RegisterCommandHandler(PageLeftCommand, [](WindowHandle w) { return ScrollKey(w, false, 2); });
    RegisterCommandHandler(PageRightCommand, [](WindowHandle w) { return ScrollKey(w, false, 3); });
    RegisterCommandHandler(LineLeftCommand, [](WindowHandle w) { return ScrollKey(w, false, 0); });
    RegisterCommandHandler(LineRightCommand, [](WindowHandle w) { return ScrollKey(w, false, 1); });
    RegisterCommandHandler(ViewGridCommand, [](WindowHandle w) {
        // The flag is passed by reference to the live field, so the toggle changes the setting the
        // view draws by.
        return ToggleRasterOption(w, ViewGridCommand, ViewModes.GridOn);
    });
    RegisterCommandHandler(ViewRasterFadedCommand, [](WindowHandle w) {
        return ToggleRasterOption(w, ViewRasterFadedCommand, ViewModes.RasterFaded);
    });
    RegisterCommandHandler(ViewRulerCommand, ToggleRulers);
    RegisterViewOptionCommands();
}
