// The completion of a left-button gesture. The press and move handlers of the main window record
// the points and draw the feedback; the release decides here, in a fixed order, whose gesture it
// was. Tools whose work belongs to other families reach a marked call site and leave their state
// ready for the next click.
#include "shell/app/tool_completion.h"

#include "core/geometry/geometry_types.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_record.h"
#include "platform/gdi/drawing.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/raster_transform.h"
#include "raster_edit/selection_transform.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/flood_tool.h"
#include "shell/app/main_window.h"
#include "shell/app/menu_state.h"
#include "shell/app/pen_tools.h"
#include "shell/app/raster_selection_tools.h"
#include "shell/app/state.h"
#include "shell/app/vector_edit_completion.h"
#include "shell/app/view_commands.h"
#include "shell/commands/ocr_commands.h"
#include "shell/commands/text_commands.h"
#include "shell/commands/warp_commands.h"
#include "view/display/view_mapping.h"
#include "view/painter/snap_highlight.h"
#include "view/painter/state.h"
#include "view/painter/tool_cursor.h"

#include <algorithm>
#include <cmath>

namespace ui = platform::ui;
using platform::gdi::DcHandle;
using platform::gdi::Point;
using platform::gdi::Rect;
using ui::WindowHandle;

namespace {

constexpr int ClickLimit = 3; // a box narrower and lower than this is a click
constexpr int ToolReleaseMargin = 8;

void Send(WindowHandle window, int id) {
    ui::SendMessage(window, ui::WM_COMMAND, ui::MakeWParam(unsigned(id), 0), 0);
}

Rect ViewAreaOf(WindowHandle window) {
    Rect area;
    if (Interfaces().GetViewAreaRect && Interfaces().GetViewAreaRect(&area)) return area;
    Rect client;
    ui::GetClientRect(window, &client);
    return Rect{client.left, client.top + ViewMappingState.ToolbarHeight, client.right,
                client.bottom - StatusBarHeight};
}

Rect Ordered(Point a, Point b) {
    return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

Rect ClippedToView(WindowHandle window, Rect r) {
    const Rect view = ViewAreaOf(window);
    r.left = std::max(r.left, view.left);
    r.top = std::max(r.top, view.top);
    r.right = std::min(r.right, view.right);
    r.bottom = std::min(r.bottom, view.bottom);
    return r;
}

void DrawFocusBox(WindowHandle window, const Rect& r) {
    if (r.left >= r.right || r.top >= r.bottom) return;
    const ui::WindowDc windowDc(window);
    if (windowDc.get()) platform::gdi::DrawFocusRect(windowDc.get(), r);
}

void EraseRubberBox(WindowHandle window) {
    if (Mouse.FocusRectShown == 0) return;
    DrawRubberBox(window);
    Mouse.FocusRectShown = 0;
}

void EraseClickBand(WindowHandle window) {
    ToolSelectionState& s = ToolSelection;
    if (s.ZoomClickBandShown == 0) return;
    DrawFocusBox(window, s.ZoomClickBand);
    s.ZoomClickBandShown = 0;
}

bool Inside(const Rect& r, Point p, int margin) {
    return p.x >= r.left - margin && p.x <= r.right + margin && p.y >= r.top - margin &&
           p.y <= r.bottom + margin;
}

// The box is done: Crop takes it, or Zoom Window zooms to it and switches itself off. Any other
// box stays on the view as the pending zoom window that Zoom In or "ReDraw" may apply.
void CompleteBox(WindowHandle window, const Rect& box) {
    ViewMappingStateRecord& m = ViewMappingState;
    m.ZoomWindowRect = box;
    m.PendingZoomWindow = 1;
    if (ToolModes.ZoomWindowMode == 1) {
        // Switching the tool off below ends a waiting Crop, so its wish is taken first.
        const bool crop = RasterTransform.CropModeActive == 1;
        EraseRubberBox(window);
        EraseClickBand(window);
        // Drawn once more: applying the pending rectangle draws it again, which takes it off.
        DrawFocusBox(window, box);
        Send(window, RefreshViewCommand);
        Send(window, ZoomWindowCommand);
        ShowStatusMessage("");
        m.PendingZoomWindow = 0;
        // Raster Effects > Crop: the window just zoomed to is the part of the raster kept.
        if (crop) {
            RasterTransform.CropModeActive = 2;
            Send(window, CropCommand);
        }
    }
}

// No tool: the plain pointer's box, or Zoom Window's.
void CompleteRubberBox(WindowHandle window, Point up) {
    ToolSelectionState& s = ToolSelection;
    const Rect box = Ordered(Mouse.RubberBandStart, up);
    const bool isBox = box.right - box.left >= ClickLimit || box.bottom - box.top >= ClickLimit;
    if (isBox) {
        s.ZoomClickPending = 0;
        EraseClickBand(window);
        CompleteBox(window, box);
        return;
    }
    ViewMappingState.PendingZoomWindow = 0;
    if (ToolModes.ZoomWindowMode != 1) return;
    // Zoom Window by two clicks: the first click keeps its corner, the second completes the box.
    if (s.ZoomClickPending == 0) {
        s.ZoomClickPending = 1;
        s.ZoomClickCorner = up;
        return;
    }
    s.ZoomClickPending = 0;
    const Rect second = Ordered(s.ZoomClickCorner, up);
    EraseClickBand(window);
    if (second.right - second.left >= ClickLimit || second.bottom - second.top >= ClickLimit)
        CompleteBox(window, second);
}

// What a tool's release does. The tools' own completions belong to their families; each call site
// below stays where the order of determination puts it.
void CompleteTool(WindowHandle window, Point up) {
    const ui::WindowDc windowDc(window);
    const DcHandle dc = windowDc.get();
    if (!dc) return;
    {
        XorDrawingScope scope(dc);
        ClipToRasterView(dc);
        const uint32_t packed = uint32_t(ui::MakeLParam(up.x, up.y));
        DrawToolCursor(dc, packed, kCursorErase);
        const std::array<Point, 2> pixels = ReleasePointsAsPixels(Mouse.RubberBandStart, up);
        (void)pixels;
        const ToolModeState& t = ToolModes;
        const Point down = Mouse.RubberBandStart;
        if (CompleteVectorClickTool(window, dc, down, up)) {
            // The Erase pen, the Select click, the pick tools and the change-vector tools.
        } else if (RasterTransform.RasterRotateByCursor != 1 && RasterTransform.RasterScaleByCursor != 1 &&
                   CompleteFloatingImageDrop(window, down, up)) {
            // A floating image (a paste, a tile, a moved selection) dropped where the drag left it.
        } else if (FloodToolOn()) {
            // Flood fill: the region of the clicked colour takes the drawing colour.
            CompleteFloodClick(window, down);
        } else if (CompleteCharacterSizePick(window, dc, down, up)) {
            // OCR > Char Size: the character clicked on the raster, or the vector one boxed.
        } else if (CompleteMeasureTool(window, dc, down, up)) {
            // Measure's line.
        } else if (CompleteAddControlPointTool(window, down, up)) {
            // Add (Mouse) Control Point: from the feature to where it should be.
        } else if (t.RasterEditMode == 1 && CompleteSelectionTransform(window)) {
            // Raster rotate and scale by cursor: the floating image rebuilt from its copy.
        } else if (CompleteReferenceLine(window, down, up)) {
            // The reference line for rotation: Rotate by Line turns the raster (or the floating
            // image) by it.
            RasterTransform.ReferenceLineDone = 1;
            Send(window, RotateByLineCommand);
        } else if (CompleteRasterPolygonClick(window, down, up)) {
            // The raster polygon selection: the next vertex, or the closing click.
        } else if (CompleteVectorDragTool(window, dc, down, up)) {
            // The selection and erase windows, Move Grab Point's release, Join Vectors.
        } else if (CompleteVectorTextTool(window, down, up)) {
            // The vector editor's Text tool: the character or string under the click edited, or a
            // new string typed there.
        } else if (CompletePenTool(window, down, up)) {
            // The Draw tools: in raster edit mode the shape drawn into the raster with the pen, the
            // next vertex of a clicked shape, the arc's chord, the erase window, the Text tool's
            // lines; in vector edit mode the one-drag shapes, the arc and the sides of clicked
            // shapes appended to the drawing.
        } else {
            // The object picks: text pick completion.
        }
        DrawToolCursor(dc, packed, kCursorDraw);
    }
    RefreshCursorPosition();
    Mouse.RubberBandStart = Mouse.RubberBandEnd = {};
    Mouse.PressPoint = Mouse.CurrentPoint = {};
    ToolModes.ShapePoints = {};
    ViewMappingState.ZoomWindowRect = {};
}

} // namespace

void DrawRubberBox(WindowHandle window) {
    DrawFocusBox(window, ClippedToView(window, Ordered(Mouse.RubberBandStart, Mouse.RubberBandEnd)));
}

void TrackZoomClickBand(WindowHandle window, Point pointer) {
    ToolSelectionState& s = ToolSelection;
    if (s.ZoomClickPending != 1 || ToolModes.ZoomWindowMode != 1 || Mouse.LeftButtonDown == 1) return;
    EraseClickBand(window);
    const Rect band = ClippedToView(window, Ordered(s.ZoomClickCorner, pointer));
    if (band.left >= band.right || band.top >= band.bottom) return;
    s.ZoomClickBand = band;
    DrawFocusBox(window, band);
    s.ZoomClickBandShown = 1;
}

// The view moves by the image distance from the last point to the pointer, within the image.
void PanBy(WindowHandle window, Point pointer) {
    const ViewPoint from = ClientToImage(Mouse.CurrentPoint.x, Mouse.CurrentPoint.y);
    const ViewPoint to = ClientToImage(pointer.x, pointer.y);
    const int32_t dx = int32_t(std::trunc(from.x - to.x)), dy = int32_t(std::trunc(from.y - to.y));
    if (dx == 0 && dy == 0) return;
    Rect& r = PixelAccess.ViewRect;
    const int32_t width = WorkingRaster.BitMapInfo.bmiHeader.biWidth, height = int32_t(RasterHeight());
    bool moved = false;
    if (dx != 0 && r.left + dx >= 0 && r.right + dx <= width - 1) {
        r.left += dx;
        r.right += dx;
        moved = true;
    }
    if (dy != 0 && r.top + dy >= 0 && r.bottom + dy <= height - 1) {
        r.top += dy;
        r.bottom += dy;
        moved = true;
    }
    // The remainder below a pixel is kept for the next move.
    if (dx != 0) Mouse.CurrentPoint.x = pointer.x;
    if (dy != 0) Mouse.CurrentPoint.y = pointer.y;
    if (moved) RefreshWholeView(window);
}

// The node, entity or text under the pointer is marked, its description in the tracking tip.
void HighlightUnderPointer(WindowHandle window, DcHandle dc, Point pointer) {
    if (ToolModes.VectorEditMode != 1) return;
    const int32_t offset = ToolCursor.ToolPixelOffset;
    const ViewPoint p = ClientToImage(pointer.x - offset, pointer.y - offset);
    const double d = ApplicationDefaults.GrabSnapDistance;
    (void)HighlightSnapEntity(window, dc, p.x - d, p.y - d, p.x + d, p.y + d, 0);
}

void TrackToolPointer(WindowHandle window, Point pointer) {
    if (ToolModes.PointerMode != 0 || (Shell.RasterOpen != 1 && Shell.VectorOpen != 1)) return;
    // The feedback figures are inverted and the tool picture is copied over what it covers: they
    // are drawn with the picture off, and it comes back at the pointer below. A figure drawn under
    // the picture would lose its pixels to what the picture puts back, and its erase would leave
    // them on the view.
    if (ToolCursor.CursorMarkDrawn == 1 && ToolCursor.CursorMarkHiddenByCapture == 0) HideCursorMark(window);
    if (ToolModes.PanMode == 1 && Mouse.PanDragging == 1 && Mouse.LeftButtonDown == 1) PanBy(window, pointer);
    TrackMoveGrabPoint(window, pointer);
    TrackPenToolPointer(window, pointer);
    TrackAddControlPointPointer(window, pointer);
    if (RasterTransform.RasterRotateByCursor != 1 && RasterTransform.RasterScaleByCursor != 1)
        TrackRasterSelectionPointer(window, pointer);
    if (Mouse.LeftButtonDown == 1 && ToolModes.ToolDragActive == 1 && ToolModes.RasterEditMode == 1) {
        // Raster rotate and scale by cursor follow the pointer round the floating image.
        const int32_t offset = ToolCursor.ToolPixelOffset;
        const ViewPoint a = ClientToImage(Mouse.RubberBandStart.x - offset, Mouse.RubberBandStart.y - offset);
        const ViewPoint b = ClientToImage(pointer.x - offset, pointer.y - offset);
        (void)TrackSelectionTransform(PointD{a.x, a.y}, PointD{b.x, b.y});
    }
    const ui::WindowDc windowDc(window);
    const DcHandle dc = windowDc.get();
    if (!dc) return;
    const uint32_t packed = uint32_t(ui::MakeLParam(pointer.x, pointer.y));
    if (Inside(ViewAreaOf(window), pointer, 0)) {
        TrackCursorInView(dc, packed);
        HighlightUnderPointer(window, dc, pointer);
    }
}

void EndZoomWindowGesture(WindowHandle window) {
    RasterTransform.CropModeActive = 0;
    EraseClickBand(window);
    ToolSelection.ZoomClickPending = 0;
    if (ToolModes.ToolDragActive == 1 && ToolModes.PointerMode == 1) {
        EraseRubberBox(window);
        ToolModes.ToolDragActive = 0;
    }
}

void CancelToolGesture(WindowHandle window) {
    // The tool picture is copied over what it covers and the bands are inverted: a band erased
    // under the picture would come back with the pixels the picture puts back.
    const bool markTaken = ToolCursor.CursorMarkDrawn == 1 && ToolCursor.CursorMarkHiddenByCapture == 0;
    if (markTaken) HideCursorMark(window);
    (void)CancelRasterSelectionGesture(window);
    (void)CancelPenGesture(window);
    EndZoomWindowGesture(window);
    if (ToolModes.PointerMode == 1) EraseRubberBox(window);
    if (markTaken) ShowCursorMark(window);
    ToolModes.ToolDragActive = 0;
    Mouse.PanDragging = 0;
    if (ToolModes.ZoomWindowMode == 1) Send(window, ZoomWindowCommand);
    if (ToolModes.PanMode == 1) Send(window, PanCommand);
}

std::array<Point, 2> ReleasePointsAsPixels(Point down, Point up) {
    const int32_t offset = ToolCursor.ToolPixelOffset;
    const ViewPoint a = ClientToImage(down.x - offset, down.y - offset);
    const ViewPoint b = ClientToImage(up.x - offset, up.y - offset);
    return {Point{int32_t(std::floor(a.x)), int32_t(std::floor(a.y))},
            Point{int32_t(std::floor(b.x)), int32_t(std::floor(b.y))}};
}

double GridRound(double c) {
    const double spacing = ApplicationDefaults.GridSnapSpacing;
    if (spacing == 0 || VectorDrawingState.GridSnapOn == 0) return c;
    return RoundHalfAway(c / spacing) * spacing;
}

int FinishMouseTool(WindowHandle window, ui::LPARAM packed) {
    // The toolbar completes its own presses; one left over only comes up.
    if (Mouse.ToolbarPressedButton >= 0 && Mouse.ToolbarPressedButton < ToolbarButtonCount) {
        const int button = Mouse.ToolbarPressedButton;
        Toolbar.ToolbarButtonState[size_t(button)] &= uint16_t(~ButtonPressed);
        RedrawToolbarButtons(window, button, button);
        Mouse.ToolbarPressedButton = -1;
        return 0;
    }
    ToolModeState& t = ToolModes;
    if (t.ToolDragActive != 1) return 0;
    if (t.PanMode == 1) {
        Mouse.PanDragging = 0;
        t.ToolDragActive = 0;
        return 0;
    }
    // Both halves unsigned: a release left of or above the client area lies far outside.
    const Point up{int32_t(uint32_t(packed) & 0xFFFF), int32_t((uint32_t(packed) >> 16) & 0xFFFF)};
    if (t.PointerMode == 0) {
        if (!Inside(ViewMappingState.RasterDeviceRect, up, ToolReleaseMargin)) return 0;
    } else if (!Inside(ViewAreaOf(window), up, 0)) {
        return 0;
    }
    if (Shell.RasterOpen == 1 || Shell.VectorOpen == 1) {
        if (t.PointerMode == 1)
            CompleteRubberBox(window, up);
        else
            CompleteTool(window, up);
    }
    t.ToolDragActive = 0;
    Mouse.ToolModesSaved = 0;
    return 0;
}

void InstallToolCompletion() {
    Interfaces().FinishMouseTool = [](WindowHandle window, ui::LPARAM packed) {
        (void)FinishMouseTool(window, packed);
    };
}
