// The view mapping, its conversions, zoom window, zoom to extents and the zoom history.
#include "view/display/view_mapping.h"

#include "core/geometry/geometry_types.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/mapping.h"
#include "platform/gdi/objects.h"
#include "platform/ui/window_dc.h"
#include "services/services.h"
#include "view/display/main_layout.h"
#include "view/display/view_hooks.h"
#include "view/display/view_repaint.h"
#include "view/painter/state.h"
#include "view/painter/tool_cursor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace platform::gdi;

namespace {

// Relates image pixels to client pixels: it sets the mapping of device contexts, converts points
// both ways with its own arithmetic, and moves the view rectangle by zoom window, extents and
// history. A changed rectangle is complete only after UpdateViewRect, which orders and limits it
// and derives the ViewRectSize that the view mapping and the conversions use. The function here
// returns the shared rectangle itself, not a copy, so a write through it changes the view for
// every reader.
Rect& View() {
    return PixelAccess.ViewRect;
}

int32_t ImageWidth() {
    return WorkingRaster.BitMapInfo.bmiHeader.biWidth;
}
int32_t ImageHeight() {
    return int32_t(RasterHeight());
}

// W and H never reach the mapping as zero: a platform extent of 0 is refused and the conversions
// divide by them.
int32_t SafeExtent(int32_t v) {
    return v == 0 ? 1 : v;
}

// The order matters: the mode comes first because fixed modes ignore extents, and the window
// extent precedes the viewport extent because MM_ISOTROPIC shrinks the viewport to fit the window
// extent already set.
void SetIsotropic(DcHandle dc, Point windowOrg, Size windowExt, Point viewportOrg, Size viewportExt) {
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExtEx(dc, SafeExtent(windowExt.cx), SafeExtent(windowExt.cy), nullptr);
    SetViewportExtEx(dc, SafeExtent(viewportExt.cx), SafeExtent(viewportExt.cy), nullptr);
    SetWindowOrgEx(dc, windowOrg.x, windowOrg.y, nullptr);
    SetViewportOrgEx(dc, viewportOrg.x, viewportOrg.y, nullptr);
}

// A memory context that carries the ViewMapping, for conversions asked without a context. The
// isotropic adjustment depends only on the extents, never on the context's bitmap.
class MappingDc {
  public:
    MappingDc() : dc_(CreateCompatibleDc(DcHandle{})) {
        if (dc_) SetViewMapping(dc_);
    }
    ~MappingDc() {
        if (dc_) DeleteDc(dc_);
    }
    MappingDc(const MappingDc&) = delete;
    MappingDc& operator=(const MappingDc&) = delete;
    DcHandle get() const { return dc_; }

  private:
    DcHandle dc_;
};

int32_t TruncToInt(double v) {
    // The negated test also catches NaN, whose cast to an integer would be undefined; values out
    // of range stop at the integer limits.
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return int32_t(v);
}

} // namespace

// The view's first pixel lands on the view area's corner. With the rulers on and a toolbar height
// of 61, that is client point (20, 81).
void SetViewMapping(DcHandle dc) {
    const ViewMappingStateRecord& m = ViewMappingState;
    SetIsotropic(dc, Point{View().left, View().top}, m.ViewRectSize,
                 Point{m.ViewArea.x, m.ViewArea.y + m.ToolbarHeight}, Size{m.ViewArea.cx, m.ViewArea.cy});
}

// Equal extents make one unit one device pixel, counted from the context's own origin and not from
// the view area's corner.
void SetViewAreaMapping(DcHandle dc) {
    const ViewAreaRecord& a = ViewMappingState.ViewArea;
    SetIsotropic(dc, Point{0, 0}, Size{a.cx, a.cy}, Point{0, 0}, Size{a.cx, a.cy});
}

void SetClientMapping(DcHandle dc) {
    const Size& c = MainLayout.ClientSize;
    SetIsotropic(dc, Point{0, 0}, c, Point{0, 0}, c);
}

void SetShiftedAreaMapping(DcHandle dc) {
    const ViewMappingStateRecord& m = ViewMappingState;
    const int32_t offset = ToolCursor.ToolPixelOffset;
    SetIsotropic(dc, Point{0, 0}, Size{m.ViewArea.cx, m.ViewArea.cy}, Point{offset, offset},
                 Size{m.ViewArea.cx, m.ViewArea.cy});
}

// Returns the extent the isotropic mapping really uses, so dc must already carry the view mapping.
// The shorter side is kept and the other computed from the view's proportions: with square pixels,
// a 100 by 50 view and a context extent of 800 by 400, cy stays 400 and cx is 400 * 100 / 50 =
// 800.
Size EffectiveViewportExtent(DcHandle dc) {
    Size e{ViewMappingState.ViewArea.cx, ViewMappingState.ViewArea.cy};
    (void)GetViewportExtEx(dc, &e);
    double ax = GetDeviceCaps(dc, ASPECTX), ay = GetDeviceCaps(dc, ASPECTY);
    if (ax <= 0 || ay <= 0) ax = ay = 1;
    const double w = SafeExtent(ViewMappingState.ViewRectSize.cx);
    const double h = SafeExtent(ViewMappingState.ViewRectSize.cy);
    Size v;
    if (e.cy > e.cx) {
        v.cx = e.cx;
        v.cy = TruncToInt(RoundHalfAway(double(e.cx) * ax / ay * h / w));
    } else {
        v.cy = e.cy;
        v.cx = TruncToInt(RoundHalfAway(double(e.cy) * ay / ax * w / h));
    }
    // ClientToImagePoints divides by both sides, so neither may be 0.
    if (v.cx == 0) v.cx = 1;
    if (v.cy == 0) v.cy = 1;
    return v;
}

// Converts in place and rounds to whole client pixels. With 100 image columns over 800 pixels, a
// view starting at 0 and an area at x 20, image x 10 becomes 10 * 8 + 20 = 100.
void ImageToClientPoints(DcHandle dc, ViewPoint* points, int count) {
    if (count <= 0 || !points) return;
    const Size v = EffectiveViewportExtent(dc);
    const ViewMappingStateRecord& m = ViewMappingState;
    const double sx = double(v.cx) / SafeExtent(m.ViewRectSize.cx);
    const double sy = double(v.cy) / SafeExtent(m.ViewRectSize.cy);
    const double top = double(m.ViewArea.y) + m.ToolbarHeight;
    for (int i = 0; i < count; ++i) {
        points[i].x = RoundHalfAway((points[i].x - View().left) * sx + m.ViewArea.x);
        points[i].y = RoundHalfAway((points[i].y - View().top) * sy + top);
    }
}

// The inverse keeps the fraction: under the same mapping, client x 104 gives 84 * 100 / 800 =
// 10.5, the middle of pixel 10. Callers that need a pixel index must cut it themselves.
void ClientToImagePoints(DcHandle dc, ViewPoint* points, int count) {
    if (count <= 0 || !points) return;
    const Size v = EffectiveViewportExtent(dc);
    const ViewMappingStateRecord& m = ViewMappingState;
    const double w = SafeExtent(m.ViewRectSize.cx), h = SafeExtent(m.ViewRectSize.cy);
    const double top = double(m.ViewArea.y) + m.ToolbarHeight;
    for (int i = 0; i < count; ++i) {
        points[i].x = (points[i].x - m.ViewArea.x) * w / v.cx + View().left;
        points[i].y = (points[i].y - top) * h / v.cy + View().top;
    }
}

// Each call makes and deletes a memory context, so many points are better converted together
// through the array form.
ViewPoint ImageToClient(double x, double y) {
    MappingDc dc;
    ViewPoint p{x, y};
    ImageToClientPoints(dc.get(), &p, 1);
    return p;
}

ViewPoint ClientToImage(double x, double y) {
    MappingDc dc;
    ViewPoint p{x, y};
    ClientToImagePoints(dc.get(), &p, 1);
    return p;
}

void PushViewHistory() {
    ZoomHistoryState& h = ZoomHistory;
    if (h.Count < ZoomHistoryCapacity) ++h.Count;
    // Moves from the oldest entry down so that none is overwritten before it is copied; when the
    // history is full, the tenth entry drops out.
    for (int k = h.Count; k >= 2; --k)
        h.Entries[size_t(k - 1)] = h.Entries[size_t(k - 2)];
    h.Entries[0] = View();
    h.ReadIndex = 1;
}

// The old rectangles stay in the array, but a Count of 0 keeps ZoomPrevious from reading them.
void ClearViewHistory() {
    ZoomHistory.Count = 0;
    ZoomHistory.ReadIndex = 1;
}

// ViewRectSize and the byte columns still describe the old view until UpdateViewRect runs.
void ZoomToExtents() {
    View() = Rect{0, 0, ImageWidth() - 1, ImageHeight() - 1};
    PushViewHistory();
}

void UpdateViewRect(DcHandle dc) {
    ViewMappingStateRecord& m = ViewMappingState;
    Rect& r = View();
    const bool pending = m.PendingZoomWindow == 1;
    if (pending && dc) {
        SetClientMapping(dc);
        const Rect& z = m.ZoomWindowRect;
        // DrawFocusRect inverts pixels, so drawing the same frame again erases it. The corners are
        // sorted because a drag may run up or to the left.
        DrawFocusRect(dc, Rect{std::min(z.left, z.right), std::min(z.top, z.bottom),
                               std::max(z.left, z.right), std::max(z.top, z.bottom)});
        SetViewMapping(dc);
        const Size v = EffectiveViewportExtent(dc);
        const double w = SafeExtent(m.ViewRectSize.cx), h = SafeExtent(m.ViewRectSize.cy);
        const double top = double(m.ViewArea.y) + m.ToolbarHeight;
        // These are copies because r is overwritten edge by edge below, and the right edge must
        // not convert from the new left one.
        const double left = r.left, topRow = r.top; // both corners convert from the old view
        auto toX = [&](double xd) { return TruncToInt(left + w * (xd - m.ViewArea.x) / v.cx); };
        auto toY = [&](double yd) { return TruncToInt(h * (yd - top) / v.cy + topRow); };
        r.left = toX(z.left);
        r.top = toY(z.top);
        r.right = toX(z.right);
        r.bottom = toY(z.bottom);
    }
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    if (r.left == r.right) ++r.right;
    if (r.top == r.bottom) ++r.bottom;
    const int32_t width = ImageWidth(), height = ImageHeight();
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, width - 1);
    r.bottom = std::min(r.bottom, height - 1);
    // Keeps at least 9 pixels across where the image has them. In an image 100 wide, a view from
    // 95 to 97 has no room to grow right, so it becomes 91 to 99.
    if (r.right - r.left < 8 && width - 1 >= 8) {
        if (width - 1 - r.left >= 8) {
            r.right = r.left + 8;
        } else {
            r.right = width - 1;
            r.left = width - 9;
        }
    }
    if (r.bottom - r.top < 8 && height - 1 >= 8) {
        if (height - 1 - r.top >= 8) {
            r.bottom = r.top + 8;
        } else {
            r.bottom = height - 1;
            r.top = height - 9;
        }
    }
    // The push comes after the limits, so the history holds the rectangle as shown.
    if (pending) {
        PushViewHistory();
        m.PendingZoomWindow = 0;
    }
    // Both edges are inclusive, hence the added 1.
    m.ViewRectSize = Size{r.right - r.left + 1, r.bottom - r.top + 1};
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    ViewByteColumnsRecord& c = m.ViewByteColumns;
    switch (bits) {
    case 24:
        c = {3 * r.left, 3 * r.right};
        break;
    case 8:
        c = {r.left, r.right};
        break;
    case 4:
        // Two pixels share a byte; the last column is rounded up and may lie one past the row
        // until it is limited below.
        c = {r.left / 2, (r.right + 1) / 2};
        break;
    case 1:
        c = {r.left / 8, (r.right + 7) / 8};
        break;
    default:
        return;
    }
    // Counts the row's bytes without padding. For 1 bit and width 21 that is 3, so a last column
    // of (20 + 7) / 8 = 3 is brought back to 2.
    const int64_t rowBytes = (int64_t(bits) * width + 7) / 8;
    c.last = int32_t(std::min<int64_t>(c.last, rowBytes - 1));
}

void ClipToRasterView(DcHandle dc) {
    ViewMappingStateRecord& m = ViewMappingState;
    const Rect& r = View();
    // The far corner is that of the next pixel, because ViewRect includes its last row and column
    // while a region leaves out its right and bottom edges.
    ViewPoint corners[2] = {{double(r.left), double(r.top)}, {double(r.right) + 1, double(r.bottom) + 1}};
    SetViewMapping(dc);
    ImageToClientPoints(dc, corners, 2);
    m.RasterDeviceRect = Rect{TruncToInt(corners[0].x), TruncToInt(corners[0].y), TruncToInt(corners[1].x),
                              TruncToInt(corners[1].y)};
    // SelectClipRgn works on a copy, so the old region can go even if a context was clipped with
    // it. The new one is kept for painters that must restore the clip.
    if (m.RasterClipRegion) DeleteObject(m.RasterClipRegion);
    m.RasterClipRegion = CreateRectRgnIndirect(m.RasterDeviceRect);
    SelectClipRgn(dc, m.RasterClipRegion);
    m.ClippedViewRect = r;
}

int ZoomPrevious(platform::ui::WindowHandle window) {
    if (Shell.RasterOpen != 1 && Shell.VectorOpen != 1) return 0;
    ZoomHistoryState& h = ZoomHistory;
    if (h.Count == 0) return 0;
    // Steps towards older views and wraps: with 3 entries the index runs 1, 2, 3, 1. Nothing is
    // pushed here, so walking back leaves the history as it is.
    h.ReadIndex = h.ReadIndex < h.Count ? h.ReadIndex + 1 : 1;
    const Rect& entry = h.Entries[size_t(std::clamp(h.ReadIndex, 1, ZoomHistoryCapacity) - 1)];
    if (entry == View()) return 0;
    View() = entry;
    // A zoom window still pending would make UpdateViewRect replace the entry just restored.
    ViewMappingState.PendingZoomWindow = 0;
    const platform::ui::WindowDc windowDc(window);
    const DcHandle dc = windowDc.get();
    UpdateViewRect(dc);
    // Without a context the view has already moved, but nothing is painted.
    if (!dc) return 0;
    RedrawView(dc, 1);
    ShowViewStatusFields(dc);
    (void)RepaintView(dc);
    RefreshCursorPosition();
    return 0;
}
