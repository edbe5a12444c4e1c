// Arrowheads of the HPGL writer: the geometry the DXF dialects share, written as pen strokes.
#include "vector_formats/hpgl_arrowheads.h"

#include "raster_formats/state.h"
#include "vector_formats/dxf_arrowheads.h"
#include "vector_formats/dxf_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Cut toward zero, held to what "%d" prints.
long long Truncated(double v) {
    if (!(v == v)) return 0;
    return static_cast<long long>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

} // namespace

void WriteHpglArrowheads(DxfOutput& out, double x1, double y1, double x2, double y2, int type) {
    // The record's own arrow size is not used: the head is 24 pixels long, scaled like the drawing.
    const double length = 24.0 * std::max(ExportScaleSettings.ScalAdjustX, ExportScaleSettings.ScalAdjustY);
    double strokes[6][4];
    const int n = ComputeArrowheadStrokes(x1, y1, x2, y2, type, length, strokes);
    for (int i = 0; i < n; ++i) {
        const long long a = Truncated(strokes[i][0]), b = Truncated(strokes[i][1]);
        const long long c = Truncated(strokes[i][2]), d = Truncated(strokes[i][3]);
        char line[160];
        std::snprintf(line, sizeof line, "PA%lld,%lld;PD%lld,%lld,%lld,%lld;PU;", a, b, a, b, c, d);
        out.Line(line);
    }
}
