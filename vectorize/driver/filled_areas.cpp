// Filled discs and rectangles found in the ink, written as solids at the ink's size.
//
// The thinning wears a filled shape down to a dot, a few stubs or a ring well inside its edge, so
// what the tracker and the curve passes make of it is neither filled nor of its size. A fill is
// told from strokes by its width: the places where a disc wider than a drafting pen fits in the
// ink (the core) are found a row of words at a time, and the ink those discs cover is the fill.
// Where strokes cross, such a disc may fit too, but the edge of what it covers runs along the
// strokes' ink instead of paper.
#include "vectorize/driver/filled_areas.h"

#include "vectorize/driver/raster_ink.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace fill_search {
namespace {

constexpr double kFillPi = 3.14159265358979323846;
// The core disc's rows: half widths at dy = -3 .. 3 of the pixels within kFillCoreRadius.
constexpr int kCoreReach = 3;
constexpr std::array<int, 2 * kCoreReach + 1> kCoreHalfWidth = {1, 2, 3, 3, 3, 2, 1};
// At least this share of a fill's edge borders paper; a crossing's spot borders its strokes, the
// wide end of an arrowhead its tip and barbs.
constexpr double kPaperEdgeShare = 0.88;
// A rectangle's box is this full of ink; a disc fills pi/4 of its box.
constexpr double kRectangleInk = 0.93;
constexpr double kOuterRectangleInk = 0.85;
// An entity wholly within this many pixels of a fill is what the thinning left of the fill.
constexpr double kInsideReach = 2.0;

struct Run {
    int y, x0, x1;
};

int Find(std::vector<int>& parent, int i) {
    while (parent[size_t(i)] != i) {
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        i = parent[size_t(i)];
    }
    return i;
}

// Row words with bit i of word w the pixel left + 64 w + i; out[i] = in[i + s].
void Shifted(const std::vector<uint64_t>& in, int s, std::vector<uint64_t>* out) {
    const size_t n = in.size();
    out->assign(n, 0);
    for (size_t w = 0; w < n; ++w) {
        uint64_t v = 0;
        if (s > 0) {
            v = in[w] >> s;
            if (w + 1 < n) v |= in[w + 1] << (64 - s);
        } else if (s < 0) {
            v = in[w] << -s;
            if (w > 0) v |= in[w - 1] >> (64 + s);
        } else {
            v = in[w];
        }
        (*out)[w] = v;
    }
}

// The core runs of the run area: pixels whose whole core disc is ink.
std::vector<Run> CoreRuns(const platform::gdi::Rect& area, const RasterInk& ink) {
    const int width = area.right - area.left + 1, height = area.bottom - area.top + 1;
    const size_t words = size_t(width + 63) / 64;
    constexpr int window = 2 * kCoreReach + 1;
    // eroded[h][y % window]: the row eroded across by h pixels each way.
    std::vector<std::vector<uint64_t>> eroded[kCoreReach + 1];
    for (auto& rows : eroded)
        rows.assign(window, std::vector<uint64_t>(words, 0));
    std::vector<uint64_t> row(words), shifted(words), core(words);
    std::vector<Run> runs;
    for (int y = 0; y < height + kCoreReach; ++y) {
        const int slot = y % window;
        if (y < height) {
            std::fill(row.begin(), row.end(), 0);
            const int ry = area.top + y;
            for (int x = 0; x < width; ++x) {
                const int rx = area.left + x;
                if (ink.OneBit() && (rx & 7) == 0 && rx + 7 <= area.right && ink.PaperByte(rx, ry)) {
                    x += 7;
                    continue;
                }
                if (ink(rx, ry)) row[size_t(x) >> 6] |= uint64_t(1) << (x & 63);
            }
            eroded[0][size_t(slot)] = row;
            for (int h = 1; h <= kCoreReach; ++h) {
                std::vector<uint64_t>& out = eroded[h][size_t(slot)];
                out = eroded[h - 1][size_t(slot)];
                Shifted(row, h, &shifted);
                for (size_t w = 0; w < words; ++w)
                    out[w] &= shifted[w];
                Shifted(row, -h, &shifted);
                for (size_t w = 0; w < words; ++w)
                    out[w] &= shifted[w];
            }
        } else {
            for (auto& rows : eroded)
                std::fill(rows[size_t(slot)].begin(), rows[size_t(slot)].end(), 0);
        }
        const int cy = y - kCoreReach; // the row whose core is complete now
        if (cy < kCoreReach || cy >= height - kCoreReach) continue;
        std::fill(core.begin(), core.end(), ~uint64_t(0));
        for (int dy = -kCoreReach; dy <= kCoreReach; ++dy) {
            const auto& e = eroded[kCoreHalfWidth[size_t(dy + kCoreReach)]][size_t((cy + dy) % window)];
            for (size_t w = 0; w < words; ++w)
                core[w] &= e[w];
        }
        for (size_t w = 0; w < words; ++w) {
            uint64_t v = core[w];
            while (v != 0) {
                const int b = __builtin_ctzll(v);
                const uint64_t from = v >> b;
                const int length = from == ~uint64_t(0) >> b ? 64 - b : __builtin_ctzll(~from);
                const int x0 = int(w) * 64 + b;
                if (!runs.empty() && runs.back().y == area.top + cy && runs.back().x1 + 1 == area.left + x0)
                    runs.back().x1 += length;
                else
                    runs.push_back({area.top + cy, area.left + x0, area.left + x0 + length - 1});
                v = b + length >= 64 ? 0 : v & ~((~uint64_t(0) >> (64 - b - length)));
            }
        }
    }
    return runs;
}

// A fill found: a disc or a rectangle (corners in order), in record coordinates.
struct Fill {
    bool disc = false;
    double cx = 0, cy = 0, r = 0;
    double corners[4][2] = {};
    double left = 0, top = 0, right = 0, bottom = 0; // the bounds, for quick rejection
    // Whether p lies within `reach` of the fill.
    bool Near(double x, double y, double reach) const {
        if (x < left - reach || x > right + reach || y < top - reach || y > bottom + reach) return false;
        if (disc) return std::hypot(x - cx, y - cy) <= r + reach;
        // Inside every side's line moved out by reach (the corners are square: near enough).
        for (int i = 0; i < 4; ++i) {
            const double* a = corners[i];
            const double* b = corners[(i + 1) % 4];
            const double ex = b[0] - a[0], ey = b[1] - a[1], len = std::hypot(ex, ey);
            if (len == 0) return false;
            // The corners run clockwise on the screen (y down): inside is to the right of each side.
            const double side = ((y - a[1]) * ex - (x - a[0]) * ey) / len;
            if (side < -reach) return false;
        }
        return true;
    }
};

// The fill one core component makes, when it is one.
bool FitFill(const std::vector<Run>& core, int left, int top, int right, int bottom,
             const platform::gdi::Rect& area, const RasterInk& ink, Fill* fill) {
    // The window: the core's box widened by the core disc and a pixel round for the edge test.
    const int margin = kCoreReach + 2;
    const int x0 = std::max(area.left, left - margin), y0 = std::max(area.top, top - margin);
    const int x1 = std::min(area.right, right + margin), y1 = std::min(area.bottom, bottom + margin);
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    std::vector<uint8_t> inked(size_t(w) * h, 0), covered(size_t(w) * h, 0);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            inked[size_t(y - y0) * w + (x - x0)] = ink(x, y) ? 1 : 0;
    for (const Run& run : core)
        for (int dy = -kCoreReach; dy <= kCoreReach; ++dy) {
            const int half = kCoreHalfWidth[size_t(dy + kCoreReach)];
            const int y = run.y + dy;
            if (y < y0 || y > y1) continue;
            for (int x = std::max(x0, run.x0 - half); x <= std::min(x1, run.x1 + half); ++x)
                covered[size_t(y - y0) * w + (x - x0)] = 1;
        }
    auto at = [&](const std::vector<uint8_t>& m, int x, int y) {
        return x >= x0 && x <= x1 && y >= y0 && y <= y1 && m[size_t(y - y0) * w + (x - x0)] != 0;
    };
    // The edge of what the discs cover, and how much of it borders paper.
    int64_t edge = 0, paperEdge = 0, n = 0;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (!at(covered, x, y)) continue;
            ++n;
            sx += x, sy += y, sxx += double(x) * x, syy += double(y) * y, sxy += double(x) * y;
            bool border = false, paper = false;
            // Paper within two pixels out: the discs leave the rim of a small fill uncovered.
            constexpr int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
            for (int k = 0; k < 4; ++k) {
                if (at(covered, x + dx[k], y + dy[k])) continue;
                border = true;
                for (int step = 1; step <= 2 && !paper; ++step) {
                    const int px = x + step * dx[k], py = y + step * dy[k];
                    paper = px < area.left || px > area.right || py < area.top || py > area.bottom || !ink(px, py);
                }
            }
            edge += border ? 1 : 0;
            paperEdge += paper ? 1 : 0;
        }
    if (n == 0 || edge == 0 || double(paperEdge) < kPaperEdgeShare * double(edge)) return false;
    const double mx = sx / double(n), my = sy / double(n);
    const double vxx = sxx / double(n) - mx * mx, vyy = syy / double(n) - my * my,
                 vxy = sxy / double(n) - mx * my;
    const double mean = (vxx + vyy) / 2, spread = std::sqrt((vxx - vyy) * (vxx - vyy) / 4 + vxy * vxy);
    const double major = mean + spread, minor = mean - spread;

    // A rectangle: the turn whose box is smallest, its sides where whole rows of pixels end.
    const auto rectangle = [&]() {
        std::vector<std::pair<int, int>> pixels;
        pixels.reserve(size_t(n));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (at(covered, x, y)) pixels.push_back({x, y});
        double bestArea = -1, bestAngle = 0;
        for (int step = 0; step < 180; ++step) {
            const double angle = step * kFillPi / 360.0; // half degrees over a quarter turn
            const double ux = std::cos(angle), uy = std::sin(angle);
            double lo[2] = {1e18, 1e18}, hi[2] = {-1e18, -1e18};
            for (const auto& [x, y] : pixels) {
                const double s = x * ux + y * uy, t = -x * uy + y * ux;
                lo[0] = std::min(lo[0], s), hi[0] = std::max(hi[0], s);
                lo[1] = std::min(lo[1], t), hi[1] = std::max(hi[1], t);
            }
            const double area2 = (hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1);
            if (bestArea < 0 || area2 < bestArea - 1e-9) bestArea = area2, bestAngle = angle;
        }
        const double ux = std::cos(bestAngle), uy = std::sin(bestAngle);
        // Where discs poke past a side into a stroke that meets it, few pixels project: a side lies
        // where the rows of pixels across reach half the usual count.
        double lo[2], hi[2], outerLo[2], outerHi[2];
        for (int axis = 0; axis < 2; ++axis) {
            std::vector<int> bins;
            double first = 1e18;
            for (const auto& [x, y] : pixels)
                first = std::min(first, axis == 0 ? x * ux + y * uy : -x * uy + y * ux);
            for (const auto& [x, y] : pixels) {
                const double s = axis == 0 ? x * ux + y * uy : -x * uy + y * ux;
                const size_t b = size_t(std::lround(s - first));
                if (b >= bins.size()) bins.resize(b + 1, 0);
                ++bins[b];
            }
            std::vector<int> sorted = bins;
            std::sort(sorted.begin(), sorted.end());
            const int usual = sorted[sorted.size() / 2];
            size_t b0 = 0, b1 = bins.size() - 1;
            // The pokes reach no further than the core disc's rim: a few rows at most.
            for (int k = 0; k < kCoreReach && b0 < b1 && 2 * bins[b0] < usual; ++k)
                ++b0;
            for (int k = 0; k < kCoreReach && b1 > b0 && 2 * bins[b1] < usual; ++k)
                --b1;
            lo[axis] = first + double(b0) - 0.5, hi[axis] = first + double(b1) + 0.5;
            outerLo[axis] = first - 0.5, outerHi[axis] = first + double(bins.size() - 1) + 0.5;
        }
        const double sideA = hi[0] - lo[0], sideB = hi[1] - lo[1];
        if (sideA > kLargestFillSide || sideB > kLargestFillSide) return false;
        // The box full of ink (the discs round its corners off; the ink does not).
        // The box without that trimming is nearly as full: trimming a disc's rim leaves a box
        // that is full too.
        // The boxes' areas as they are: a turned box reaches past the window at its corners.
        const double inBox = (hi[0] - lo[0]) * (hi[1] - lo[1]);
        const double inOuter = (outerHi[0] - outerLo[0]) * (outerHi[1] - outerLo[1]);
        int64_t inkInBox = 0, coveredOut = 0, inkInOuter = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double s = x * ux + y * uy, t = -x * uy + y * ux;
                const bool inside = s >= lo[0] && s <= hi[0] && t >= lo[1] && t <= hi[1];
                if (s >= outerLo[0] && s <= outerHi[0] && t >= outerLo[1] && t <= outerHi[1])
                    inkInOuter += at(inked, x, y) ? 1 : 0;
                if (inside) {
                    inkInBox += at(inked, x, y) ? 1 : 0;
                } else if (at(covered, x, y)) {
                    ++coveredOut;
                }
            }
        if (inBox <= 0 || double(inkInBox) < kRectangleInk * inBox ||
            double(inkInOuter) < kOuterRectangleInk * inOuter || double(coveredOut) > 0.05 * double(n))
            return false;
        // Corners in record coordinates (a pixel's centre at +0.5), clockwise on the screen.
        const double st[4][2] = {{lo[0], lo[1]}, {hi[0], lo[1]}, {hi[0], hi[1]}, {lo[0], hi[1]}};
        fill->disc = false;
        fill->left = fill->top = 1e18, fill->right = fill->bottom = -1e18;
        for (int i = 0; i < 4; ++i) {
            const double x = st[i][0] * ux - st[i][1] * uy + 0.5, y = st[i][0] * uy + st[i][1] * ux + 0.5;
            fill->corners[i][0] = x, fill->corners[i][1] = y;
            fill->left = std::min(fill->left, x), fill->right = std::max(fill->right, x);
            fill->top = std::min(fill->top, y), fill->bottom = std::max(fill->bottom, y);
        }
        return true;
    };
    if (rectangle()) return true;
    // Else round: as spread one way as the other, and the pixels those of the disc of its area.
    if (major > 0 && minor / major >= 0.85) {
        const double r = std::sqrt(double(n) / kFillPi);
        int64_t outside = 0, missing = 0, within = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double d = std::hypot(x - mx, y - my);
                const bool c = at(covered, x, y);
                if (c && d > r + 1.0) ++outside;
                if (d <= r - 1.0) {
                    ++within;
                    missing += c ? 0 : 1;
                }
            }
        if (double(outside) <= 0.03 * double(n) &&
            double(missing) <= 0.03 * double(std::max<int64_t>(within, 1))) {
            if (2 * r > kLargestFillSide) return false;
            fill->disc = true;
            fill->cx = mx + 0.5, fill->cy = my + 0.5, fill->r = r;
            fill->left = fill->cx - r, fill->right = fill->cx + r, fill->top = fill->cy - r,
            fill->bottom = fill->cy + r;
            return true;
        }
    }

    return false;
}

// Points along an entity's records, a pixel or so apart.
void EntityPoints(const VectorRecord* r, size_t count, std::vector<std::pair<double, double>>* out) {
    out->clear();
    auto line = [&](double xa, double ya, double xb, double yb) {
        const double length = std::hypot(xb - xa, yb - ya);
        const int steps = int(std::min(std::ceil(std::isfinite(length) ? length : 0.0), 4096.0)) + 1;
        for (int i = 0; i <= steps; ++i)
            out->push_back({xa + (xb - xa) * i / steps, ya + (yb - ya) * i / steps});
    };
    auto arc = [&](double cx, double cy, double radius, double from, double to) {
        const int steps = int(std::min(std::ceil(std::fabs(to - from) * std::fabs(radius)), 4096.0)) + 8;
        for (int i = 0; i <= steps; ++i) {
            const double t = from + (to - from) * i / steps;
            out->push_back({cx + radius * std::cos(t), cy + radius * std::sin(t)});
        }
    };
    const int type = r[0].type;
    if (type == kVectorCircle || type == kVectorCircleSolid) {
        arc((r[0].x1 + r[0].x2) / 2, (r[0].y1 + r[0].y2) / 2,
            std::max(std::fabs(r[0].x2 - r[0].x1), std::fabs(r[0].y2 - r[0].y1)) / 2, 0, 2 * kFillPi);
        return;
    }
    if (type == kVectorArc) {
        for (size_t i = 0; i + 1 < count; i += 2) {
            const double cx = r[i].x1, cy = r[i].y1;
            const double a0 = std::atan2(r[i + 1].y1 - cy, r[i + 1].x1 - cx);
            double a1 = std::atan2(r[i + 1].y2 - cy, r[i + 1].x2 - cx);
            if (a1 > a0) a1 -= 2 * kFillPi;
            arc(cx, cy, r[i].x2, a0, a1);
        }
        return;
    }
    if (type == kVectorBezier || type == kVectorPolyBezier || type == kVectorPolyBezierSolid) {
        // The control polygon stays near the curve.
        for (size_t i = 0; i + 1 < count; i += 2) {
            line(r[i].x1, r[i].y1, r[i].x2, r[i].y2);
            line(r[i].x2, r[i].y2, r[i + 1].x1, r[i + 1].y1);
            line(r[i + 1].x1, r[i + 1].y1, r[i + 1].x2, r[i + 1].y2);
        }
        return;
    }
    if (type == kVectorPoint) {
        out->push_back({r[0].x1, r[0].y1});
        return;
    }
    for (size_t i = 0; i < count; ++i)
        line(r[i].x1, r[i].y1, r[i].x2, r[i].y2);
}

// Types whose entity runs over several records, the first of part 1 and the rest of part 2.
bool SeveralRecords(int type) {
    switch (type) {
    case kVectorArc:
    case kVectorPolyline:
    case kVectorBezier:
    case kVectorPolygon:
    case kVectorPolygonTemplate:
    case kVectorPolygonSolid:
    case kVectorPolyBezier:
    case kVectorPolyBezierSolid:
    case kVectorTextAreaBox:
        return true;
    default:
        return false;
    }
}

} // namespace
} // namespace fill_search

int WriteFilledAreas(int64_t firstRecord, int64_t endRecord) {
    using namespace fill_search;
    const RasterInk ink;
    if (!ink.Open()) return 0;
    const platform::gdi::Rect area = ClippedViewRect();
    if (area.right - area.left < 2 * kCoreReach || area.bottom - area.top < 2 * kCoreReach) return 0;
    const std::vector<Run> runs = CoreRuns(area, ink);
    if (runs.empty()) return 0;

    // The core's pieces: runs that touch, in this row or the row above, are one.
    std::vector<int> parent(runs.size());
    std::iota(parent.begin(), parent.end(), 0);
    size_t above = 0, rowStart = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i > 0 && runs[i].y != runs[i - 1].y) {
            above = runs[i - 1].y + 1 == runs[i].y ? rowStart : i;
            rowStart = i;
        }
        for (size_t j = above; j < rowStart; ++j) {
            if (runs[j].x1 + 1 < runs[i].x0) continue;
            if (runs[j].x0 - 1 > runs[i].x1) break;
            const int a = Find(parent, int(i)), b = Find(parent, int(j));
            if (a != b) parent[size_t(std::max(a, b))] = std::min(a, b);
        }
    }
    struct Piece {
        int left = 0, top = 0, right = 0, bottom = 0;
        std::vector<Run> runs;
    };
    std::vector<int> pieceOf(runs.size(), -1);
    std::vector<Piece> pieces;
    for (size_t i = 0; i < runs.size(); ++i) {
        const int root = Find(parent, int(i));
        int& p = pieceOf[size_t(root)];
        if (p < 0) {
            p = int(pieces.size());
            pieces.push_back({runs[i].x0, runs[i].y, runs[i].x1, runs[i].y, {}});
        }
        Piece& piece = pieces[size_t(p)];
        piece.left = std::min(piece.left, runs[i].x0), piece.right = std::max(piece.right, runs[i].x1);
        piece.top = std::min(piece.top, runs[i].y), piece.bottom = std::max(piece.bottom, runs[i].y);
        // A piece too large to be a fill is not gathered further.
        if (piece.right - piece.left <= kLargestFillSide && piece.bottom - piece.top <= kLargestFillSide)
            piece.runs.push_back(runs[i]);
    }
    std::vector<Fill> fills;
    for (const Piece& piece : pieces) {
        if (piece.right - piece.left > kLargestFillSide || piece.bottom - piece.top > kLargestFillSide)
            continue;
        Fill fill;
        if (FitFill(piece.runs, piece.left, piece.top, piece.right, piece.bottom, area, ink, &fill))
            fills.push_back(fill);
    }
    if (fills.empty()) return 0;

    // What the run made of the fills: entities that lie wholly on one are deleted.
    std::vector<VectorRecord> records(size_t(std::max<int64_t>(0, endRecord - firstRecord)));
    const int64_t got =
        records.empty() ? 0 : ReadVectorRecords(firstRecord, records.data(), int64_t(records.size()));
    records.resize(size_t(std::max<int64_t>(got, 0)));
    std::vector<std::pair<double, double>> points;
    bool ok = true;
    for (size_t i = 0; i < records.size() && ok;) {
        size_t end = i + 1;
        const int type = records[i].type;
        if (SeveralRecords(std::abs(type)))
            while (end < records.size() && records[end].type == type && records[end].part == 2)
                ++end;
        if (type > 0 && type != kVectorTextAreaBox) {
            EntityPoints(&records[i], end - i, &points);
            for (const Fill& fill : fills) {
                bool inside = !points.empty();
                for (const auto& [x, y] : points)
                    if (!(inside = fill.Near(x, y, kInsideReach))) break;
                if (!inside) continue;
                for (size_t k = i; k < end && ok; ++k) {
                    VectorRecord r = records[k];
                    r.type = int16_t(-r.type);
                    ok = WriteVectorRecord(firstRecord + int64_t(k), r) == 0;
                }
                break;
            }
        }
        i = end;
    }
    if (!ok) return -1;

    SeekVectorWorkFileEnd();
    BeginVectorAppendRun();
    for (const Fill& f : fills) {
        if (!ok) break;
        if (f.disc) {
            ok = AppendVectorRecord(kVectorCircleSolid, f.cx - f.r, f.cy - f.r, f.cx + f.r, f.cy + f.r, 1) ==
                 0;
            continue;
        }
        for (int k = 0; k < 4 && ok; ++k)
            ok = AppendVectorRecord(kVectorPolygonSolid, f.corners[k][0], f.corners[k][1],
                                    f.corners[(k + 1) % 4][0], f.corners[(k + 1) % 4][1],
                                    int16_t(k == 0 ? 1 : 2)) == 0;
    }
    return FinishVectorAppendRun() && ok ? int(fills.size()) : -1;
}
