// The closed line drawn around a text string, followed through the raster from below the string's
// middle: gaps bridged, short side branches backed out of, the closed track tested for enclosing
// the string.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>

enum class OutlineTraceOutcome { NoInkBelow, NotClosed, Closed };

struct OutlineTraceInput {
    platform::gdi::Rect zone; // inclusive; installed as ViewRect by the caller
    double cx = 0, cy = 0, W = 0, H = 0; // centre and size of the widened ink box
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the unwidened ink box
    int32_t length = 0;                      // the string's number of characters
    int32_t stepLimit = 0;
    int32_t gapJump = 0;
    const uint8_t* bits = nullptr; // the raster, tested with TestRasterPixelInView
};

// Traces into ShapeTags.OutlinePoints and OutlineCount; a closed track also gets the copy of point
// 0 at index OutlineCount. Every way of ending is bounded by the step limit and the point limit.
[[nodiscard]] OutlineTraceOutcome TraceOutlineAroundText(const OutlineTraceInput& in);

// Crossing-number parity of (x, y) against the polygon points[0] .. points[count] (xy pairs; the
// caller supplies points[count] equal to points[0]). 1 inside, 0 outside.
[[nodiscard]] int IsPointInPolygon(const double* points, int32_t count, double x, double y);
