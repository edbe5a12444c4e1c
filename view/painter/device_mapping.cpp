// The image-to-client conversion read back from a context's mapping.
#include "view/painter/device_mapping.h"

#include "platform/gdi/mapping.h"

namespace gdi = platform::gdi;

namespace view {

// Saves, replaces and restores the mapping of a device context, and converts device points back to
// image points. Of takes a snapshot, the painter then draws under SetDeviceMapping, and Apply puts
// the snapshot back. The snapshot holds the viewport extent twice: as the context reports it, for
// Apply, and as the effective vx and vy, for conversions.
DeviceMapping DeviceMapping::Of(gdi::DcHandle dc) {
    DeviceMapping m;
    m.mode = gdi::GetMapMode(dc);
    if (m.mode != gdi::MM_ISOTROPIC && m.mode != gdi::MM_ANISOTROPIC) {
        gdi::GetWindowOrgEx(dc, &m.windowOrg);
        gdi::GetViewportOrgEx(dc, &m.viewportOrg);
        // The extents keep their default of 1 here, so conversions only shift by the two origins.
        return m;
    }
    gdi::GetWindowOrgEx(dc, &m.windowOrg);
    gdi::GetWindowExtEx(dc, &m.windowExt);
    gdi::GetViewportOrgEx(dc, &m.viewportOrg);
    gdi::GetViewportExtEx(dc, &m.viewportExt);
    // The extents are divisors below and in the conversions, so zero is replaced by 1.
    if (m.windowExt.cx == 0) m.windowExt.cx = 1;
    if (m.windowExt.cy == 0) m.windowExt.cy = 1;
    const double ex = m.viewportExt.cx, ey = m.viewportExt.cy;
    double ax = gdi::GetDeviceCaps(dc, gdi::ASPECTX), ay = gdi::GetDeviceCaps(dc, gdi::ASPECTY);
    if (ax <= 0 || ay <= 0) ax = ay = 1;
    const double w = m.windowExt.cx, h = m.windowExt.cy;
    // The extent of the direction with the larger scale was cut down by the isotropic rule; the
    // other is recomputed from it so that both directions divide by what the device shows.
    if (ey > ex) {
        // With square pixels, a window of 100 x 50 and a viewport of 200 x 400 give vx = 200 and
        // vy = 200 * 50 / 100 = 100, a scale of 2 both ways.
        m.vx = static_cast<int>(ex);
        m.vy = static_cast<int>(RoundHalfAway(ex * ax / ay * h / w));
    } else {
        m.vy = static_cast<int>(ey);
        m.vx = static_cast<int>(RoundHalfAway(ey * ay / ax * w / h));
    }
    if (m.vx == 0) m.vx = 1;
    if (m.vy == 0) m.vy = 1;
    return m;
}

// With windowExt.cx 100, vx 200, viewport origin 10 and window origin 5, device x 30 gives 20 *
// 100 / 200 + 5 = 15.
PointD DeviceMapping::ToImage(double x, double y) const {
    return {(x - viewportOrg.x) * windowExt.cx / vx + windowOrg.x,
            (y - viewportOrg.y) * windowExt.cy / vy + windowOrg.y};
}

void DeviceMapping::Apply(gdi::DcHandle dc) const {
    gdi::SetMapMode(dc, mode);
    gdi::SetWindowOrgEx(dc, windowOrg.x, windowOrg.y, nullptr);
    gdi::SetViewportOrgEx(dc, viewportOrg.x, viewportOrg.y, nullptr);
    // The mode is set first because GDI ignores extents in the fixed modes. In isotropic mode the
    // window extent must precede the viewport extent, which GDI adjusts against it.
    if (mode == gdi::MM_ISOTROPIC || mode == gdi::MM_ANISOTROPIC) {
        gdi::SetWindowExtEx(dc, windowExt.cx, windowExt.cy, nullptr);
        gdi::SetViewportExtEx(dc, viewportExt.cx, viewportExt.cy, nullptr);
    }
}

void SetDeviceMapping(gdi::DcHandle dc) {
    gdi::SetMapMode(dc, gdi::MM_TEXT);
    gdi::SetWindowOrgEx(dc, 0, 0, nullptr);
    gdi::SetViewportOrgEx(dc, 0, 0, nullptr);
}

void SetImageMapping(gdi::DcHandle dc, int left, int top, int w, int h, int x, int y, int cx, int cy) {
    gdi::SetMapMode(dc, gdi::MM_ISOTROPIC);
    gdi::SetWindowOrgEx(dc, left, top, nullptr);
    gdi::SetWindowExtEx(dc, w, h, nullptr);
    gdi::SetViewportOrgEx(dc, x, y, nullptr);
    gdi::SetViewportExtEx(dc, cx, cy, nullptr);
}

} // namespace view
