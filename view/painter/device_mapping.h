// The image-to-client conversion of whatever mapping a device context carries, and the 1:1
// mapping in which every painter of the view draws its device points.
#pragma once

#include "core/geometry/geometry_types.h"
#include "platform/gdi/gdi_types.h"

#include <cmath>

namespace view {

// A context's mapping as the painters use it: window origin and extent, viewport origin, and the
// viewport extent after the isotropic adjustment with the device's aspect (the effective extent).
struct DeviceMapping {
    int mode = 1;
    platform::gdi::Point windowOrg;
    platform::gdi::Size windowExt{1, 1};
    platform::gdi::Point viewportOrg;
    platform::gdi::Size viewportExt{1, 1}; // as the context holds it
    int vx = 1;                            // effective extents
    int vy = 1;

    // Reads the mapping of dc (MM_TEXT reads as the identity).
    static DeviceMapping Of(platform::gdi::DcHandle dc);

    // Client coordinates of an image point, rounded half away from zero.
    PointD ToClient(double x, double y) const { return ToClientScaled(x, y, ClientScaleX(), ClientScaleY()); }
    // The same with ClientScaleX() and ClientScaleY() worked out once by a caller that converts
    // many points through one mapping (the same values, so the same pixels).
    PointD ToClientScaled(double x, double y, double scaleX, double scaleY) const {
        return {RoundClient((x - windowOrg.x) * scaleX + viewportOrg.x),
                RoundClient((y - windowOrg.y) * scaleY + viewportOrg.y)};
    }
    double ClientScaleX() const { return double(vx) / windowExt.cx; }
    double ClientScaleY() const { return double(vy) / windowExt.cy; }
    // RoundHalfAway's value to the bit (halves away from zero, -0.3 to -0, infinities and NaNs as
    // they are), of operations written in line and without a branch a random coordinate would
    // mispredict: the painter converts two points of every record.
    static double RoundClient(double v) {
        const double t = std::trunc(v); // v - t is exact
        const double away = std::fabs(v - t) >= 0.5 ? 1.0 : 0.0;
        return t + std::copysign(away, v); // t + (-0) keeps a -0 of t
    }
    // The inverse, without rounding.
    PointD ToImage(double x, double y) const;
    // Device pixels per image pixel across and down.
    double ScaleX() const { return windowExt.cx ? double(vx) / windowExt.cx : 1.0; }
    double ScaleY() const { return windowExt.cy ? double(vy) / windowExt.cy : 1.0; }

    // Puts this mapping back on dc.
    void Apply(platform::gdi::DcHandle dc) const;
};

// A 1:1 mapping of device pixels (logical unit = device pixel, origin at the client's top left).
void SetDeviceMapping(platform::gdi::DcHandle dc);

// Puts a mapping of image pixels onto dc: the image rectangle (left, top) .. (left + w, top + h)
// onto the device rectangle (x, y) .. (x + cx, y + cy), isotropically.
void SetImageMapping(platform::gdi::DcHandle dc, int left, int top, int w, int h, int x, int y, int cx,
                     int cy);

// Truncation of a converted coordinate to a device integer.
inline int DeviceInt(double v) {
    return static_cast<int>(v);
}

} // namespace view
