// The arrowhead probe and the arrow step in their plainest form: every step of the walk within
// reach of an end measured, every pixel across it tested in turn through TestRasterPixel, the
// direction taken from the arctangent. The product's probe must find the same ends and leave the
// same pixel tested last.
#pragma once

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_record.h"
#include "vectorize/optimiser/arrow_lines.h"
#include "vectorize/optimiser/state.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace arrow_reference {

using Widths = std::array<int, 256>;

// Whether the widths from one end (w[0] at the end) rise like a filled arrowhead from its tip to
// its base and fall back to the line's usual width m: the most common width of 1 to 10 among the
// `measured` first ones.
inline bool WidensLikeArrowhead(const Widths& w, int major, int maxHeadLength, int measured) {
    int counts[11] = {};
    for (int k = 0; k < measured; ++k)
        if (w[size_t(k)] >= 1 && w[size_t(k)] <= 10) ++counts[w[size_t(k)]];
    int m = 0;
    for (int v = 1; v <= 10; ++v)
        if (counts[v] > (m == 0 ? 0 : counts[m])) m = v;
    int j = -1; // where the rise starts
    // The rise starts within the first quarter of the largest head (the first ten widths at least);
    // the widest point, under 30 wide, lies as far on as the largest head is long (30 at least).
    const int riseLimit = std::max(9, maxHeadLength / 4), search = std::max(30, maxHeadLength);
    for (int k = 0; k <= riseLimit && j < 0; ++k)
        if (w[size_t(k)] < 10 && w[size_t(k + 1)] < 10 && w[size_t(k + 1)] > m &&
            w[size_t(k + 1)] >= w[size_t(k)])
            j = k;
    if (j < 0) return false;
    int widest = 0, base = -1;
    for (int k = j; k <= std::min(j + search, major); ++k)
        if (w[size_t(k)] < 30 && w[size_t(k)] > widest) {
            widest = w[size_t(k)];
            base = k;
        }
    if (base < 0) return false;
    const int length = base - j + 1, m2 = std::max(m, 2);
    if (length <= 5 || widest <= 5) return false;
    int rises = 0, record = 1;
    for (int k = j + 1; k <= base; ++k)
        if (w[size_t(k)] > w[size_t(k - 1)] && w[size_t(k)] > record) {
            record = w[size_t(k)];
            ++rises;
        }
    return rises >= std::max(4, length / 5) && widest > 3 * m2 && base <= 0.66 * major && length > 4 * m2 &&
           length <= maxHeadLength;
}

inline int ProbeArrowheads(int x1, int y1, int x2, int y2) {
    static constexpr int kStep[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    const uint8_t* bits = VectorizeBuffers.lpEditDib ? VectorizeBuffers.lpEditDib : WorkingRaster.RasterBits;
    if (bits == nullptr) return 0;
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int d = ArrowWalkDirectionByAngle(x1, y1, x2, y2);
    const int setting = VectorizationSettings.MaxArrowheadLength;
    const int t = std::clamp(setting, 0, 160);
    const int reach = t + t / 2;
    const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    const int sx = dx >= 0 ? 1 : -1, sy = dy >= 0 ? 1 : -1;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const int64_t major = std::max(std::llabs(dx), std::llabs(dy)),
                  minor = std::min(std::llabs(dx), std::llabs(dy));
    if (major < 6) return 0;
    const platform::gdi::Rect view = ClippedViewRect();
    // The ink through (x, y) across the walk: the pixel and up to 64 ink pixels on each side, inside
    // the view.
    const auto widthAcross = [&](int x, int y) {
        const int sideA = (d + 2) % 8, sideB = (sideA + 4) % 8;
        int width = 1;
        for (const int side : {sideA, sideB}) {
            int px = x, py = y;
            for (int s = 0; s < 64; ++s) {
                px += kStep[side][0];
                py += kStep[side][1];
                if (px < view.left || px > view.right || py < view.top || py > view.bottom) break;
                if (TestRasterPixel(px, py, bits) != 1) break;
                ++width;
            }
        }
        return width;
    };
    Widths nearFirst{}, nearFar{};
    for (int64_t i = 0; i <= major; ++i) {
        if (i > reach && major - i > reach) continue;
        const int64_t k = (2 * minor * i + major) / (2 * major); // the walk's steps along the minor axis
        const int width = widthAcross(int(x1 + (xMajor ? i : k) * sx), int(y1 + (xMajor ? k : i) * sy));
        if (i <= reach) nearFirst[size_t(i)] = width;
        if (major - i <= reach) nearFar[size_t(major - i)] = width;
    }
    const int m = int(std::min<int64_t>(major, 1 << 20));
    const int measured = int(std::min<int64_t>(major, reach)) + 1;
    return (WidensLikeArrowhead(nearFirst, m, setting, measured) ? 1 : 0) |
           (WidensLikeArrowhead(nearFar, m, setting, measured) ? 2 : 0);
}

// The arrow step: each live segment longer than 23 pixels probed between its ends rounded to whole
// pixels, its confirmed ends giving both points their arrow type.
inline void MarkArrowLines() {
    SegmentTableState& t = SegmentTable;
    const int n = std::clamp(t.SegmentPointCount & ~1, 0, SegmentTableCapacity);
    const auto whole = [](double v) { return int(std::clamp(std::round(v), -1.0e9, 1.0e9)); };
    for (int p = 1; p < n; p += 2) {
        if (t.kind[p] >= SegmentKindDropped) continue;
        if (std::hypot(t.x[p] - t.x[p + 1], t.y[p] - t.y[p + 1]) <= 23.0) continue;
        const int code =
            ProbeArrowheads(whole(t.x[p]), whole(t.y[p]), whole(t.x[p + 1]), whole(t.y[p + 1])) & 0xFFFF;
        if (code == 0) continue;
        const int kept = ConfirmArrowheads(p, code);
        if (kept >= 1 && kept <= 3)
            t.arrowType[p] = t.arrowType[p + 1] = uint8_t(kVectorArrowLine1 - 1 + kept);
    }
}

} // namespace arrow_reference
