// Mapping modes, origins and extents, LP/DP conversion and device capabilities.
#include "platform/gdi/mapping.h"

#include "platform/gdi/painter_internal.h"

#include <cmath>

namespace platform::gdi {

using namespace detail;

namespace {

// Resolution GetDeviceCaps falls back on until SetDeviceGeometry has stored one for the context.
constexpr int PixelsPerInch = 96;

// Null for an unknown handle, which the callers turn into their failure return.
DcState* StateFor(DcHandle dc) {
    DcData* d = FindDcData(dc);
    return d ? &StateOf(*d) : nullptr;
}

// Gives 0 for an unknown handle or when the context has no valid target; SetMapMode relies on that
// to detect unusable extents.
int32_t BitmapSide(DcHandle dc, bool width) {
    DcData* d = FindDcData(dc);
    if (!d) return 0;
    Target t(*d);
    return t.Valid() ? (width ? t.Width() : t.Height()) : 0;
}

int32_t Clamp32(double v) {
    // The negated test also catches NaN, which fails every comparison; casting NaN or an
    // out-of-range double to int32_t would be undefined.
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// One logical unit must be as long on both axes: the axis with more device pixels per unit is
// shrunk to the other's scale, keeping its sign.
void FixIsotropic(DcState& s) {
    // Divides by the window extents, so they must be non-zero. With window 100 x 100 and viewport
    // 200 x -100 the scales are 2 and 1, so viewport cx becomes 200 * 1 / 2 = 100 and cy stays
    // -100.
    double xdim = std::fabs(double(s.viewportExt.cx) / double(s.windowExt.cx));
    double ydim = std::fabs(double(s.viewportExt.cy) / double(s.windowExt.cy));
    if (xdim > ydim) {
        double v = std::round(double(s.viewportExt.cx) * ydim / xdim);
        // A side rounded down to nothing becomes 1 or -1, so the extent stays non-zero and keeps
        // its direction.
        s.viewportExt.cx = v == 0 ? (s.viewportExt.cx >= 0 ? 1 : -1) : Clamp32(v);
    } else if (ydim > xdim) {
        double v = std::round(double(s.viewportExt.cy) * xdim / ydim);
        s.viewportExt.cy = v == 0 ? (s.viewportExt.cy >= 0 ? 1 : -1) : Clamp32(v);
    }
}

} // namespace

// Returns the previous mode, or 0 for a bad handle or an unsupported mode. Origins are left alone,
// and switching between the two scalable modes keeps the current extents.
int SetMapMode(DcHandle dc, int mode) {
    DcState* s = StateFor(dc);
    if (!s || (mode != MM_TEXT && mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC)) return 0;
    int previous = s->mapMode;
    if (mode == previous) return previous;
    s->mapMode = mode;
    if (mode == MM_TEXT) {
        s->windowExt = {1, 1};
        s->viewportExt = {1, 1};
    } else if (previous == MM_TEXT) {
        // Starts from tenths of a millimetre, y up, as the device's metric mapping does.
        s->windowExt = {GetDeviceCaps(dc, HORZSIZE) * 10, GetDeviceCaps(dc, VERTSIZE) * 10};
        // For a 960 x 480 bitmap at 96 dpi the sizes are 254 x 127 mm, giving window 2540 x 1270
        // and viewport 960 x -480.
        s->viewportExt = {GetDeviceCaps(dc, HORZRES), -GetDeviceCaps(dc, VERTRES)};
        // Happens without a valid target, and also for tiny bitmaps: one pixel at 96 dpi is 0.26
        // mm, which rounds to 0. One-to-one extents keep later divisions defined.
        if (s->windowExt.cx == 0 || s->windowExt.cy == 0 || s->viewportExt.cx == 0 ||
            s->viewportExt.cy == 0) {
            s->windowExt = {1, 1};
            s->viewportExt = {1, 1};
        }
        // Whole-millimetre rounding or unequal resolutions can leave the two scales slightly
        // different.
        if (mode == MM_ISOTROPIC) FixIsotropic(*s);
    }
    return previous;
}

int GetMapMode(DcHandle dc) {
    DcState* s = StateFor(dc);
    return s ? s->mapMode : 0;
}

bool SetWindowOrgEx(DcHandle dc, int32_t x, int32_t y, Point* previous) {
    DcState* s = StateFor(dc);
    if (!s) return false;
    if (previous) *previous = s->windowOrg;
    s->windowOrg = {x, y};
    return true;
}

bool SetViewportOrgEx(DcHandle dc, int32_t x, int32_t y, Point* previous) {
    DcState* s = StateFor(dc);
    if (!s) return false;
    if (previous) *previous = s->viewportOrg;
    s->viewportOrg = {x, y};
    return true;
}

// In isotropic mode this also shrinks the stored viewport extent: viewport 200 x 200 with a new
// window of 100 x 50 becomes 200 x 100. Set the window extent before the viewport extent, since
// the shrunken side is not restored later.
bool SetWindowExtEx(DcHandle dc, int32_t cx, int32_t cy, Size* previous) {
    DcState* s = StateFor(dc);
    if (!s) return false;
    // Filled in even when the call then fails on a zero extent.
    if (previous) *previous = s->windowExt;
    if (cx == 0 || cy == 0) return false;
    if (s->mapMode == MM_TEXT) return true; // ignored: the fixed mapping has no extents to change
    s->windowExt = {cx, cy};
    if (s->mapMode == MM_ISOTROPIC) FixIsotropic(*s);
    return true;
}

bool SetViewportExtEx(DcHandle dc, int32_t cx, int32_t cy, Size* previous) {
    DcState* s = StateFor(dc);
    if (!s) return false;
    // In isotropic mode this is the adjusted extent, which may differ from the one last passed in.
    if (previous) *previous = s->viewportExt;
    if (cx == 0 || cy == 0) return false;
    if (s->mapMode == MM_TEXT) return true; // ignored: the fixed mapping has no extents to change
    s->viewportExt = {cx, cy};
    if (s->mapMode == MM_ISOTROPIC) FixIsotropic(*s);
    return true;
}

bool GetWindowOrgEx(DcHandle dc, Point* org) {
    DcState* s = StateFor(dc);
    // Unlike the optional previous pointer of the setters, the output pointer is required here.
    if (!s || !org) return false;
    *org = s->windowOrg;
    return true;
}
bool GetWindowExtEx(DcHandle dc, Size* ext) {
    DcState* s = StateFor(dc);
    if (!s || !ext) return false;
    *ext = s->windowExt;
    return true;
}
bool GetViewportOrgEx(DcHandle dc, Point* org) {
    DcState* s = StateFor(dc);
    if (!s || !org) return false;
    *org = s->viewportOrg;
    return true;
}
bool GetViewportExtEx(DcHandle dc, Size* ext) {
    DcState* s = StateFor(dc);
    if (!s || !ext) return false;
    *ext = s->viewportExt;
    return true;
}

bool SetDeviceGeometry(DcHandle dc, const DeviceGeometry& geometry) {
    DcData* d = FindDcData(dc);
    // A resolution above 0 is what marks the geometry as set in GetDeviceCaps, which also divides
    // by it. A rejected call stores nothing.
    if (!d || geometry.dpiX < 1 || geometry.dpiY < 1) return false;
    d->deviceDpiX = geometry.dpiX;
    d->deviceDpiY = geometry.dpiY;
    d->physicalWidth = geometry.physicalWidth;
    d->physicalHeight = geometry.physicalHeight;
    d->physicalOffsetX = geometry.offsetX;
    d->physicalOffsetY = geometry.offsetY;
    return true;
}

int GetDeviceCaps(DcHandle dc, int index) {
    if (!FindDcData(dc)) return 0;
    int32_t w = BitmapSide(dc, true), h = BitmapSide(dc, false);
    DcData* d = FindDcData(dc);
    Target t(*d);
    const int dpiX = d->deviceDpiX > 0 ? d->deviceDpiX : PixelsPerInch;
    const int dpiY = d->deviceDpiY > 0 ? d->deviceDpiY : PixelsPerInch;
    switch (index) {
    case HORZRES:
        return w;
    case VERTRES:
        return h;
    case HORZSIZE:
        // Pixels to whole millimetres: 960 pixels at 96 dpi give 960 * 25.4 / 96 = 254.
        return int(std::lround(w * 25.4 / dpiX));
    case VERTSIZE:
        return int(std::lround(h * 25.4 / dpiY));
    case BITSPIXEL:
        return t.Valid() ? t.Depth() : 0;
    case PLANES:
        return 1;
    case NUMCOLORS:
        // An 8-bit target reports 256; deeper targets, and a missing one, report -1, whereas
        // SIZEPALETTE reports 0 for them.
        return t.Valid() && t.Depth() <= 8 ? 1 << t.Depth() : -1;
    case ASPECTX:
    case ASPECTY:
        return 36;
    case ASPECTXY:
        // The diagonal of the 36 x 36 aspect above: the square root of 2592 is about 50.9.
        return 51;
    case LOGPIXELSX:
        return dpiX;
    case LOGPIXELSY:
        return dpiY;
    case PHYSICALWIDTH:
        // Without stored geometry the physical page is the bitmap itself, with zero offsets.
        return d->deviceDpiX > 0 ? d->physicalWidth : w;
    case PHYSICALHEIGHT:
        return d->deviceDpiY > 0 ? d->physicalHeight : h;
    case PHYSICALOFFSETX:
        return d->deviceDpiX > 0 ? d->physicalOffsetX : 0;
    case PHYSICALOFFSETY:
        return d->deviceDpiY > 0 ? d->physicalOffsetY : 0;
    case SIZEPALETTE:
        return t.Valid() && t.Depth() <= 8 ? 1 << t.Depth() : 0;
    case RASTERCAPS:
        return RC_STRETCHBLT | RC_STRETCHDIB;
    default:
        return 0;
    }
}

} // namespace platform::gdi
