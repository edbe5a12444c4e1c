// The raster selection's mouse work: polygon vertices clicked one by one, the outline of the held
// selection, and the floating image following a drag until the release places it.
#include "shell/app/raster_selection_tools.h"

#include "core/geometry/geometry_types.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_clipboard.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/state.h"
#include "view/display/view_mapping.h"
#include "view/display/view_repaint.h"
#include "view/painter/state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace ui = platform::ui;
namespace gdi = platform::gdi;
using gdi::DcHandle;
using gdi::Point;
using ui::WindowHandle;

namespace {

// The selection outline stands out on black ink and on white paper alike.
constexpr gdi::ColorRef kOutlineColour = 0x00FF00FF; // magenta
constexpr gdi::ColorRef kOutlineDotColour = 0x00FFFFFF; // white dots along it
// Counts the clicked sides, not the vertices: the list may grow to 1001 points before the polygon
// is ended. The side that closes it back to the first vertex comes on top.
constexpr int kShapeSegmentLimit = 1000;
constexpr int kCloseDistance = 3; // client pixels from a vertex that count as a click on it

// The image pixel under a client point. Flooring, not truncating, keeps a point just outside the
// left or top edge outside: -0.4 becomes -1, where a cast would give pixel 0. The result is not
// limited to the raster, so callers may get negative or too large coordinates.
Point PixelOf(Point p) {
    const int32_t offset = ToolCursor.ToolPixelOffset;
    const ViewPoint v = ClientToImage(p.x - offset, p.y - offset);
    return Point{int32_t(std::floor(v.x)), int32_t(std::floor(v.y))};
}

// The client point of a pixel's centre.
Point ClientOfPixel(double x, double y) {
    const ViewPoint v = ImageToClient(x + 0.5, y + 0.5);
    return Point{int32_t(RoundHalfAway(v.x)), int32_t(RoundHalfAway(v.y))};
}

// Each axis is tested by itself, so the zone is a square: an offset of (3, 3) counts as near, (4,
// 0) does not.
bool Near(Point a, Point b) {
    return std::abs(a.x - b.x) <= kCloseDistance && std::abs(a.y - b.y) <= kCloseDistance;
}

// A context on the view in client coordinates, clipped to the visible raster.
class ViewDrawing {
  public:
    // The state is saved before the clip and the mapping are set, so that the one RestoreDC in the
    // destructor undoes both. Without a context nothing is set up and get() stays null, which
    // callers test before they draw.
    explicit ViewDrawing(WindowHandle window) : dc_(window) {
        if (!dc_.get()) return;
        saved_ = gdi::SaveDC(dc_.get());
        ClipToRasterView(dc_.get());
        SetClientMapping(dc_.get());
    }
    // The body runs before dc_ is destroyed, so the context is still held when its state is put
    // back.
    ~ViewDrawing() {
        if (dc_.get()) (void)gdi::RestoreDC(dc_.get(), saved_);
    }
    // A copy would restore the same saved state a second time.
    ViewDrawing(const ViewDrawing&) = delete;
    ViewDrawing& operator=(const ViewDrawing&) = delete;
    [[nodiscard]] DcHandle get() const { return dc_.get(); }

  private:
    ui::WindowDc dc_;
    int saved_ = 0;
};

// Draws an open line through the pixel centres; a closed figure needs its first point repeated at
// the end. Fewer than two points draw nothing, which the first click of a polygon relies on.
void DrawPolyline(WindowHandle window, const std::vector<PointD>& points, int rop) {
    if (points.size() < 2) return;
    const ViewDrawing dc(window);
    if (!dc.get()) return;
    std::vector<Point> client;
    client.reserve(points.size());
    for (const PointD& p : points)
        client.push_back(ClientOfPixel(p.x, p.y));
    const gdi::PenHandle pen = gdi::CreatePen(gdi::PS_SOLID, 1, kOutlineColour);
    // The previous pen is kept because GDI needs the new one deselected before it can be deleted.
    const gdi::GdiObject old = gdi::SelectObject(dc.get(), gdi::GdiObject(pen));
    const int oldRop = gdi::SetROP2(dc.get(), rop);
    (void)gdi::Polyline(dc.get(), client.data(), int(client.size()));
    (void)gdi::SetROP2(dc.get(), oldRop);
    (void)gdi::SelectObject(dc.get(), old);
    (void)gdi::DeleteObject(gdi::GdiObject(pen));
}

// The corners are inclusive image pixels. They come in as 64-bit values so that callers can add
// their margins to 32-bit coordinates without overflow; a rectangle with right below left or
// bottom below top is skipped.
void RepaintImageArea(WindowHandle window, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    const ui::WindowDc dc(window);
    if (!dc.get() || right < left || bottom < top) return;
    // Brings the wide values back into 32 bits: -40 becomes -1, just outside the first pixel, and
    // the upper bound stays far enough below the integer limit for later additions.
    auto clampInt = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -1, INT32_MAX / 2)); };
    RepaintRasterRect(dc.get(), clampInt(left), clampInt(top), clampInt(right), clampInt(bottom));
}

void RepaintPolygonArea(WindowHandle window, const std::vector<PointD>& polygon) {
    const SelectionBox box = SelectionPolygonBox(polygon);
    RepaintImageArea(window, int64_t(box.left) - 2, int64_t(box.top) - 2, int64_t(box.right) + 2,
                     int64_t(box.bottom) + 2);
}

// Returns a copy, so FinishRasterPolygon can clear the click list and still work with the points.
std::vector<PointD> ClickedPoints() {
    return RasterSelection.PolygonClicks;
}

// The cast loses nothing for the clicks stored here, since they are whole pixel numbers from
// PixelOf.
Point PixelPoint(const PointD& p) {
    return Point{int32_t(p.x), int32_t(p.y)};
}

// R2_NOT inverts the pixels under the line, so drawing the same line again brings the view back.
// This holds only while RubberFrom and RubberTo are unchanged and nothing has repainted beneath
// the line in between.
void DrawRubber(WindowHandle window) {
    const RasterSelectionState& s = RasterSelection;
    const ViewDrawing dc(window);
    if (!dc.get()) return;
    const int oldRop = gdi::SetROP2(dc.get(), gdi::R2_NOT);
    (void)gdi::MoveToEx(dc.get(), s.RubberFrom[0], s.RubberFrom[1], nullptr);
    (void)gdi::LineTo(dc.get(), s.RubberTo[0], s.RubberTo[1]);
    (void)gdi::SetROP2(dc.get(), oldRop);
}

// Has to run before the end points change and before any repaint under the line; otherwise the
// second inversion would leave a line instead of removing one. RubberShown keeps it from running
// twice for one line.
void EraseRubber(WindowHandle window) {
    if (RasterSelection.RubberShown == 0) return;
    DrawRubber(window);
    RasterSelection.RubberShown = 0;
}

// The command is queued, not sent, so it runs after the current mouse handling has returned.
void Post(WindowHandle window, int id) {
    ui::PostMessage(window, ui::WM_COMMAND, ui::MakeWParam(unsigned(id), 0), 0);
}

// The preview exists on the view only, so repainting from the raster removes it. That repaint can
// also wipe parts of the selection outline, which is why a drawn outline is put back afterwards.
void RestorePreview(WindowHandle window) {
    RasterSelectionState& s = RasterSelection;
    if (s.PreviewShown == 0) return;
    s.PreviewShown = 0;
    RepaintImageArea(window, int64_t(s.PreviewRect[0]) - 1, int64_t(s.PreviewRect[1]) - 1,
                     int64_t(s.PreviewRect[2]) + 1, int64_t(s.PreviewRect[3]) + 1);
    if (s.OutlineDrawn == 1) DrawSelectionOutline(window);
}

// The floating image drawn on the view only, its corner at (left, top): the image itself, or with
// Paste using Outline its outline alone.
void DrawPreview(WindowHandle window, int left, int top) {
    RasterSelectionState& s = RasterSelection;
    const RasterBuffer& p = ImageBuffers.PasteBuffer;
    // The rectangle is inclusive: an image 10 pixels wide at left 5 covers 5 to 14. RestorePreview
    // repaints exactly this area, so it must describe the preview now on the view.
    s.PreviewRect[0] = left, s.PreviewRect[1] = top;
    s.PreviewRect[2] = left + p.Width() - 1, s.PreviewRect[3] = top + p.Height() - 1;
    s.PreviewShown = 1;
    if (RasterPaste.PasteOutlineMode == 1) {
        std::vector<PointD> outline = s.DrawnPolygon;
        // The outline belongs to the image at PasteRect, so it is moved by the distance from
        // there: with PasteRect[0] at 100 and left at 130, a vertex at x 105 is drawn at 135.
        for (PointD& q : outline)
            q.x += left - s.PasteRect[0], q.y += top - s.PasteRect[1];
        DrawPolyline(window, outline, gdi::R2_COPYPEN);
        return;
    }
    const ViewDrawing dc(window);
    if (!dc.get()) return;
    // The second point is the outer edge of the last pixel, not its centre, so the last row and
    // column are covered in full.
    const ViewPoint a = ImageToClient(left, top), b = ImageToClient(double(left) + p.Width(), double(top) + p.Height());
    const int32_t x = int32_t(RoundHalfAway(a.x)), y = int32_t(RoundHalfAway(a.y));
    // The size is the difference of the rounded edges, not a rounded size: edges at 10.4 and 20.6
    // give 10 and 21, so 11 wide, while rounding the width of 10.2 would fall one short. The
    // minimum of 1 keeps a strongly reduced image visible.
    const int32_t w = std::max(1, int32_t(RoundHalfAway(b.x)) - x), h = std::max(1, int32_t(RoundHalfAway(b.y)) - y);
    (void)gdi::StretchDIBits(dc.get(), x, y, w, h, 0, 0, p.Width(), p.Height(), p.pixels.data(), p.header,
                             gdi::DIB_RGB_COLORS, gdi::SRCCOPY);
}

} // namespace

// Two independent steps: with repaint 1 the raster under the polygon is shown again, then the
// outline is drawn unless rop is R2_NOP. R2_NOP with 1 therefore erases, and R2_COPYPEN with 0
// only draws. The repaint does not ask for SelectionPolygonShown, so an outline can still be
// removed after that flag is cleared.
void DrawDrawnPolygon(DcHandle dc, int rop, int repaint) {
    const RasterSelectionState& s = RasterSelection;
    if (!dc) return;
    if (repaint == 1 && s.DrawnPolygon.size() >= 2) {
        const SelectionBox box = SelectionPolygonBox(s.DrawnPolygon);
        auto clampInt = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -1, INT32_MAX / 2)); };
        if (box.right >= box.left && box.bottom >= box.top)
            RepaintRasterRect(dc, clampInt(int64_t(box.left) - 4), clampInt(int64_t(box.top) - 4),
                              clampInt(int64_t(box.right) + 4), clampInt(int64_t(box.bottom) + 4));
    }
    if (s.SelectionPolygonShown != 1 || s.DrawnPolygon.size() < 2 || rop == gdi::R2_NOP) return;
    std::vector<Point> client;
    client.reserve(s.DrawnPolygon.size());
    for (const PointD& p : s.DrawnPolygon)
        client.push_back(ClientOfPixel(p.x, p.y));
    // The context belongs to the caller, so its clip and mapping are put back at the end.
    const int saved = gdi::SaveDC(dc);
    ClipToRasterView(dc);
    SetClientMapping(dc);
    const int oldRop = gdi::SetROP2(dc, rop);
    // The dotted pen leaves its gaps alone: with an inverting operation the second pass would
    // otherwise undo the first.
    const int oldBkMode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
    // The order matters when copying: the solid line goes down first and the dots are laid over
    // it.
    for (const uint32_t style : {uint32_t(gdi::PS_SOLID), uint32_t(gdi::PS_DOT)}) {
        const gdi::PenHandle pen = gdi::CreatePen(style, 1, style == gdi::PS_SOLID ? kOutlineColour : kOutlineDotColour);
        const gdi::GdiObject old = gdi::SelectObject(dc, gdi::GdiObject(pen));
        (void)gdi::Polyline(dc, client.data(), int(client.size()));
        (void)gdi::SelectObject(dc, old);
        (void)gdi::DeleteObject(gdi::GdiObject(pen));
    }
    (void)gdi::SetBkMode(dc, oldBkMode);
    (void)gdi::SetROP2(dc, oldRop);
    (void)gdi::RestoreDC(dc, saved);
}

void DrawSelectionOutline(WindowHandle window) {
    RasterSelectionState& s = RasterSelection;
    if (s.SelectionPolygonShown != 1 || s.DrawnPolygon.size() < 2) return;
    const ui::WindowDc dc(window);
    DrawDrawnPolygon(dc.get(), gdi::R2_COPYPEN, 0);
    s.OutlineDrawn = 1;
}

// The area to repaint is taken from DrawnPolygon, so this must be called while that still holds
// the polygon seen on the view.
void EraseSelectionOutline(WindowHandle window) {
    RasterSelectionState& s = RasterSelection;
    if (s.OutlineDrawn == 0) return;
    s.OutlineDrawn = 0;
    const ui::WindowDc dc(window);
    DrawDrawnPolygon(dc.get(), gdi::R2_NOP, 1);
}

// An active paste move switches the polygon tool off, so that a drag then reaches the floating
// image.
bool RasterPolygonToolOn() {
    const ToolModeState& t = ToolModes;
    return Shell.RasterOpen == 1 && t.RasterEditMode == 1 && t.SelectMode == 1 && t.RasterSelectOn == 1 &&
           t.PolygonSelectOn == 1 && t.PolygonTool == 1 && RasterPaste.PasteMoveActive != 1;
}

// The click list is tested as well as the flag because TrackRasterSelectionPointer takes its last
// element.
bool RasterPolygonInProgress() {
    return RasterPolygonToolOn() && ToolSelection.ShapeInProgress == 1 && !RasterSelection.PolygonClicks.empty();
}

// Returns true whenever the tool is on, even if the click adds no vertex, so the release counts as
// used.
bool CompleteRasterPolygonClick(WindowHandle window, Point down, Point up) {
    if (!RasterPolygonToolOn()) return false;
    RasterSelectionState& s = RasterSelection;
    std::vector<PointD>& clicks = s.PolygonClicks;
    EraseRubber(window);
    const Point at = PixelOf(up);
    if (ToolSelection.ShapeInProgress != 1 || clicks.empty()) {
        // A new polygon: the selection held so far goes.
        EraseSelectionOutline(window);
        s.SelectionPolygonShown = s.SelectionPolygonNew = 0;
        clicks.clear();
        const Point from = PixelOf(down);
        clicks.push_back({double(from.x), double(from.y)});
        // A press and release in different pixels give the first side at once; within one pixel
        // only the starting vertex is stored.
        if (from.x != at.x || from.y != at.y) clicks.push_back({double(at.x), double(at.y)});
        ToolSelection.ShapeInProgress = 1;
        DrawPolyline(window, ClickedPoints(), gdi::R2_COPYPEN);
        return true;
    }
    const Point first = PixelPoint(clicks.front()), last = PixelPoint(clicks.back());
    // Either test is enough. Enlarged, a click 8 client pixels from the centre can still lie in
    // the same image pixel; reduced, the 3 client pixels may span several image pixels.
    const bool onFirst = (at.x == first.x && at.y == first.y) || Near(up, ClientOfPixel(first.x, first.y));
    const bool onLast = (at.x == last.x && at.y == last.y) || Near(up, ClientOfPixel(last.x, last.y));
    if (onFirst || onLast) {
        // A click on the first vertex closes the polygon; a second click on the last one (a double
        // click) ends it as well. Too few vertices: the click is only a zero-length segment.
        if (clicks.size() >= 3) FinishRasterPolygon(window, false);
        return true;
    }
    clicks.push_back({double(at.x), double(at.y)});
    DrawPolyline(window, {{double(last.x), double(last.y)}, {double(at.x), double(at.y)}}, gdi::R2_COPYPEN);
    // Tested after the new vertex is stored, so the 1000th side is kept and then ends the polygon.
    if (int(clicks.size()) - 1 >= kShapeSegmentLimit) {
        (void)ui::MessageBeep(ui::MB_ICONWARNING);
        FinishRasterPolygon(window, false);
    }
    return true;
}

void FinishRasterPolygon(WindowHandle window, bool quit) {
    RasterSelectionState& s = RasterSelection;
    EraseRubber(window);
    std::vector<PointD> polygon = ClickedPoints();
    s.PolygonClicks.clear();
    ToolSelection.ShapeInProgress = 0;
    // The sides were drawn with a copying pen and cannot be inverted away, so the area is
    // repainted. A single vertex has left nothing on the view.
    if (polygon.size() >= 2) RepaintPolygonArea(window, polygon);
    if (quit) return;
    ShowStatusMessage("");
    if (polygon.size() < 3) {
        (void)ui::MessageBeep(ui::MB_ICONWARNING);
        return;
    }
    // The first vertex is repeated to close the outline, so a triangle is held as four points.
    polygon.push_back(polygon.front());
    s.DrawnPolygon = std::move(polygon);
    s.SelectionPolygonShown = s.SelectionPolygonNew = 1;
    const SelectionBox box = SelectionPolygonBox(s.DrawnPolygon);
    // The differences are between inclusive pixels: columns 10 to 12 give 2 and are refused, 10 to
    // 13 give 3 and pass.
    if (box.right - box.left < 3 || box.bottom - box.top < 3) {
        s.SelectionPolygonShown = 0;
        (void)ui::MessageBeep(ui::MB_ICONWARNING);
    } else {
        DrawSelectionOutline(window);
    }
    ToolModes.PolygonSelectOn = 1;
    // Posted for a refused small polygon too, with SelectionPolygonShown then 0.
    Post(window, RasterSelectByPolygonCommand);
}

bool CompleteFloatingImageDrop(WindowHandle window, Point down, Point up) {
    RasterSelectionState& s = RasterSelection;
    if (RasterPaste.PasteMoveActive != 1 || Shell.RasterOpen != 1 || ToolModes.RasterEditMode != 1) return false;
    RestorePreview(window);
    if (s.DragActive == 0) {
        // A drag without moves in between: the press is the grab point.
        const Point press = PixelOf(down);
        s.GrabOffsetX = press.x - s.PasteRect[0];
        s.GrabOffsetY = press.y - s.PasteRect[1];
    }
    s.DragActive = 0;
    // A release on the very point of the press is a plain click: the drag state is cleared but
    // nothing is placed.
    if ((up.x == down.x && up.y == down.y) || !ImageBuffers.PasteBuffer.Exists()) return true;
    const Point at = PixelOf(up);
    // The grab offset keeps the same image pixel under the pointer: with the image at 100 and the
    // press at 110 the offset is 10, and a release at 150 puts the left edge at 140.
    const int left = at.x - s.GrabOffsetX, top = at.y - s.GrabOffsetY;
    // An image not yet placed goes on even when its position is unchanged.
    if (left == s.PasteRect[0] && top == s.PasteRect[1] && s.FloatPlaced == 1) return true;
    // Kept because the old area must still be repainted after PasteRect has taken the new
    // position.
    const int old[4] = {s.PasteRect[0], s.PasteRect[1], s.PasteRect[2], s.PasteRect[3]};
    EraseSelectionOutline(window);
    if (PlaceFloatingImage(window, left, top) != 0) {
        ShowMessage2("Memory management problem.", "Paste not possible.", "Put Edit Buffer Warning");
    } else {
        Startup.RasterSaved = 0;
    }
    RepaintImageArea(window, int64_t(old[0]) - 1, int64_t(old[1]) - 1, int64_t(old[2]) + 1, int64_t(old[3]) + 1);
    RepaintImageArea(window, int64_t(s.PasteRect[0]) - 1, int64_t(s.PasteRect[1]) - 1, int64_t(s.PasteRect[2]) + 1,
                     int64_t(s.PasteRect[3]) + 1);
    DrawSelectionOutline(window);
    return true;
}

void TrackRasterSelectionPointer(WindowHandle window, Point pointer) {
    RasterSelectionState& s = RasterSelection;
    if (RasterPolygonInProgress()) {
        EraseRubber(window);
        const Point last = PixelPoint(s.PolygonClicks.back());
        const Point from = ClientOfPixel(last.x, last.y);
        s.RubberFrom[0] = from.x, s.RubberFrom[1] = from.y;
        s.RubberTo[0] = pointer.x, s.RubberTo[1] = pointer.y;
        DrawRubber(window);
        s.RubberShown = 1;
        return;
    }
    if (RasterPaste.PasteMoveActive != 1 || Mouse.LeftButtonDown != 1 || ToolModes.ToolDragActive != 1 ||
        !ImageBuffers.PasteBuffer.Exists() || ToolModes.RasterEditMode != 1)
        return;
    // The offset is taken from the press, not from this first move, so the image does not jump by
    // the distance already travelled.
    if (s.DragActive == 0) {
        const Point press = PixelOf(Mouse.RubberBandStart);
        s.GrabOffsetX = press.x - s.PasteRect[0];
        s.GrabOffsetY = press.y - s.PasteRect[1];
        s.DragActive = 1;
    }
    const Point at = PixelOf(pointer);
    const int left = at.x - s.GrabOffsetX, top = at.y - s.GrabOffsetY;
    s.PasteTargetRect[0] = left, s.PasteTargetRect[1] = top;
    s.PasteTargetRect[2] = left + ImageBuffers.PasteBuffer.Width() - 1;
    s.PasteTargetRect[3] = top + ImageBuffers.PasteBuffer.Height() - 1;
    // Several moves can fall within one image pixel; leaving the preview alone then avoids
    // flicker.
    if (s.PreviewShown == 1 && s.PreviewRect[0] == left && s.PreviewRect[1] == top) return;
    // The old preview must go first, since DrawPreview overwrites the rectangle needed to remove
    // it.
    RestorePreview(window);
    DrawPreview(window, left, top);
}

bool CancelRasterSelectionGesture(WindowHandle window) {
    if (RasterPolygonInProgress()) {
        FinishRasterPolygon(window, true);
        return true;
    }
    RasterSelectionState& s = RasterSelection;
    if (RasterPaste.PasteMoveActive != 1 || s.DragActive != 1) return false;
    // The drag stops; the floating image stays where it was last placed.
    RestorePreview(window);
    s.DragActive = 0;
    return true;
}
