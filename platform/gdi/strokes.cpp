// Stroking with cosmetic and geometric pens, and filling figures with the brush.
#include "platform/gdi/painter_internal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::gdi::detail {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Far = 1 << 26; // beyond any bitmap; keeps integer conversions defined

int32_t PixelOf(double v) {
    return static_cast<int32_t>(std::clamp(std::floor(v + 0.5), -Far, Far));
}

std::vector<uint32_t> CosmeticPattern(const PenData& pen) {
    switch (pen.Kind()) {
    case PS_DASH:
        return {18, 6};
    case PS_DOT:
        return {3, 3};
    case PS_DASHDOT:
        return {9, 6, 3, 6};
    case PS_DASHDOTDOT:
        return {9, 3, 3, 3, 3, 3};
    case PS_ALTERNATE:
        return {1, 1};
    case PS_USERSTYLE:
        return pen.userStyle;
    default:
        return {};
    }
}

// Walks a dash pattern one pixel (or one unit of length) at a time.
struct DashWalker {
    std::vector<uint32_t> pattern;
    size_t index = 0;
    double left = 0;
    explicit DashWalker(std::vector<uint32_t> p) : pattern(std::move(p)) {
        if (!pattern.empty()) left = pattern[0];
    }
    bool On() const { return pattern.empty() || index % 2 == 0; }
    void Step(double amount) {
        if (pattern.empty()) return;
        left -= amount;
        while (left <= 1e-9) {
            index = (index + 1) % pattern.size();
            left += pattern[index];
        }
    }
};

// Bresenham from a to b, leaving b out.
template <typename Plot> void LinePixels(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Plot plot) {
    int64_t dx = std::abs(int64_t(x1) - x0), dy = std::abs(int64_t(y1) - y0);
    int32_t sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
    int64_t x = x0, y = y0;
    if (dx >= dy) {
        int64_t err = 2 * dy - dx;
        for (int64_t i = 0; i < dx; ++i) {
            plot(int32_t(x), int32_t(y));
            if (err > 0) {
                y += sy;
                err -= 2 * dx;
            }
            err += 2 * dy;
            x += sx;
        }
    } else {
        int64_t err = 2 * dx - dy;
        for (int64_t i = 0; i < dy; ++i) {
            plot(int32_t(x), int32_t(y));
            if (err > 0) {
                x += sx;
                err -= 2 * dy;
            }
            err += 2 * dx;
            y += sy;
        }
    }
}

// Cuts a very long segment down to the part near the bitmap, so drawing stays proportional to the
// bitmap rather than to the coordinates; the dash pattern advances over the part cut off in front.
bool ClipLong(Point* a, Point* b, int32_t width, int32_t height, DashWalker* dash) {
    double x0 = a->x, y0 = a->y, dx = double(b->x) - a->x, dy = double(b->y) - a->y;
    double t0 = 0, t1 = 1;
    const double lo[2] = {-2.0, -2.0}, hi[2] = {width + 2.0, height + 2.0};
    const double p[2] = {x0, y0}, d[2] = {dx, dy};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0) {
            if (p[k] < lo[k] || p[k] > hi[k]) return false;
            continue;
        }
        double ta = (lo[k] - p[k]) / d[k], tb = (hi[k] - p[k]) / d[k];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (t0 >= t1) return false;
    double major = std::max(std::fabs(dx), std::fabs(dy));
    dash->Step(std::floor(t0 * major));
    *a = {PixelOf(x0 + dx * t0), PixelOf(y0 + dy * t0)};
    *b = {PixelOf(x0 + dx * t1), PixelOf(y0 + dy * t1)};
    return true;
}

void StrokeCosmetic(DcData& dc, const PenData& pen, const std::vector<Figure>& figures, bool lastPixel) {
    DcState& s = StateOf(dc);
    Target target(dc);
    int32_t width = target.Width(), height = target.Height();
    Coverage on, off;
    DashWalker dash(CosmeticPattern(pen));
    auto plot = [&](int32_t x, int32_t y) {
        if (x >= 0 && y >= 0 && x < width && y < height) (dash.On() ? on : off).AddPixel(x, y);
    };
    for (const Figure& f : figures) {
        if (f.points.empty()) continue;
        std::vector<Point> pts;
        for (const PointD& p : f.points)
            pts.push_back({PixelOf(p.x), PixelOf(p.y)});
        if (f.closed) pts.push_back(pts.front());
        // A segment wholly off one side of the bitmap draws nothing, but its length still
        // advances the dash pattern.
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            Point a = pts[i], b = pts[i + 1];
            if ((a.x < 0 && b.x < 0) || (a.y < 0 && b.y < 0) || (a.x >= width && b.x >= width) ||
                (a.y >= height && b.y >= height)) {
                dash.Step(double(std::max(std::abs(int64_t(b.x) - a.x), std::abs(int64_t(b.y) - a.y))));
                continue;
            }
            if (std::max(std::abs(int64_t(b.x) - a.x), std::abs(int64_t(b.y) - a.y)) > (1 << 16) &&
                !ClipLong(&a, &b, width, height, &dash))
                continue;
            LinePixels(a.x, a.y, b.x, b.y, [&](int32_t x, int32_t y) {
                plot(x, y);
                dash.Step(1);
            });
        }
        if (pts.size() == 1 || (lastPixel && !f.closed)) plot(pts.back().x, pts.back().y);
    }
    on.Normalize();
    if (s.bkMode == OPAQUE && !off.Empty()) {
        off.Normalize();
        PaintCoverage(dc, off, Ink{s.bkColor, nullptr, s.rop2});
    }
    PaintCoverage(dc, on, Ink{pen.color, nullptr, s.rop2});
}

void AddPolygon(std::vector<std::vector<PointD>>* out, std::vector<PointD> poly) {
    double area = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const PointD& a = poly[i];
        const PointD& b = poly[(i + 1) % poly.size()];
        area += a.x * b.y - b.x * a.y;
    }
    // One orientation for every piece, so the winding rule gives their union.
    if (area < 0) std::reverse(poly.begin(), poly.end());
    if (area != 0) out->push_back(std::move(poly));
}

void AddDisc(std::vector<std::vector<PointD>>* out, PointD c, double r) {
    int n = std::clamp(int(r * 4), 8, 64);
    std::vector<PointD> poly;
    for (int i = 0; i < n; ++i) {
        double a = 2 * Pi * i / n;
        poly.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    AddPolygon(out, std::move(poly));
}

// std::hypot of a segment's run and rise. The short whole-pixel steps of a repaint at a far zoom
// come from a table of its own values (the same bits: C's hypot(x, y), hypot(y, x) and
// hypot(x, -y) are equivalent), which spares a library call for every line.
double SegmentLength(double dx, double dy) {
    constexpr int Side = 64;
    struct Table {
        double length[Side][Side];
        Table() {
            for (int i = 0; i < Side; ++i)
                for (int j = 0; j < Side; ++j)
                    length[i][j] = std::hypot(double(i), double(j));
        }
    };
    static const Table table;
    const double ax = std::fabs(dx), ay = std::fabs(dy);
    if (ax < Side && ay < Side) {
        const int ix = static_cast<int>(ax), iy = static_cast<int>(ay);
        if (ix == ax && iy == ay) return table.length[ix][iy];
    }
    return std::hypot(dx, dy);
}

// The strip of one segment of a run, widened by half the pen (h) on each side and, for square caps,
// lengthened at the run's open ends. False for a segment of no length. The general outline and the
// one-pixel scan both build their strips here, which is what keeps their pixels the same.
bool SegmentQuad(PointD a, PointD b, double h, uint32_t cap, bool first, bool last, PointD quad[4]) {
    const double dx = b.x - a.x, dy = b.y - a.y, len = SegmentLength(dx, dy);
    if (len == 0) return false;
    const double ux = dx / len, uy = dy / len, nx = -uy * h, ny = ux * h;
    if (cap == PS_ENDCAP_SQUARE) {
        if (first) a = {a.x - ux * h, a.y - uy * h};
        if (last) b = {b.x + ux * h, b.y + uy * h};
    }
    quad[0] = {a.x + nx, a.y + ny};
    quad[1] = {b.x + nx, b.y + ny};
    quad[2] = {b.x - nx, b.y - ny};
    quad[3] = {a.x - nx, a.y - ny};
    return true;
}

// One run of connected segments with caps at open ends and joins between segments.
void AddStrokeRun(std::vector<std::vector<PointD>>* out, const std::vector<PointD>& pts, bool closed,
                  double w, uint32_t style, double miterLimit) {
    double h = w / 2;
    uint32_t cap = style & PS_ENDCAP_MASK, join = style & PS_JOIN_MASK;
    size_t n = pts.size();
    if (n == 0) return;
    if (n == 1) {
        if (cap == PS_ENDCAP_ROUND)
            AddDisc(out, pts[0], h);
        else if (cap == PS_ENDCAP_SQUARE)
            AddPolygon(out, {{pts[0].x - h, pts[0].y - h},
                             {pts[0].x + h, pts[0].y - h},
                             {pts[0].x + h, pts[0].y + h},
                             {pts[0].x - h, pts[0].y + h}});
        return;
    }
    size_t segments = closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
        const bool first = !closed && i == 0, last = !closed && i == segments - 1;
        PointD quad[4];
        if (!SegmentQuad(pts[i], pts[(i + 1) % n], h, cap, first, last, quad)) continue;
        AddPolygon(out, {quad[0], quad[1], quad[2], quad[3]});
        if (cap == PS_ENDCAP_ROUND) {
            if (first) AddDisc(out, pts[0], h);
            if (last) AddDisc(out, pts[n - 1], h);
        }
    }
    // Joins at interior vertices (all vertices of a closed run).
    for (size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i) {
        PointD p = pts[i], a = pts[(i + n - 1) % n], b = pts[(i + 1) % n];
        double d1x = p.x - a.x, d1y = p.y - a.y, d2x = b.x - p.x, d2y = b.y - p.y;
        double l1 = std::hypot(d1x, d1y), l2 = std::hypot(d2x, d2y);
        if (l1 == 0 || l2 == 0) continue;
        d1x /= l1, d1y /= l1, d2x /= l2, d2y /= l2;
        if (join == PS_JOIN_ROUND) {
            AddDisc(out, p, h);
            continue;
        }
        double cross = d1x * d2y - d1y * d2x;
        if (std::fabs(cross) < 1e-12) continue;
        // The outer side is opposite to the turn.
        double side = cross > 0 ? -1 : 1;
        PointD o1{p.x - d1y * h * side, p.y + d1x * h * side};
        PointD o2{p.x - d2y * h * side, p.y + d2x * h * side};
        AddPolygon(out, {p, o1, o2});
        if (join == PS_JOIN_MITER) {
            double cosTheta = std::clamp(d1x * d2x + d1y * d2y, -1.0, 1.0);
            double half = std::acos(-cosTheta) / 2; // half the inner angle
            double miterRatio = 1 / std::max(std::sin(half), 1e-12);
            if (miterRatio <= miterLimit) {
                double bx = o1.x - p.x + o2.x - p.x, by = o1.y - p.y + o2.y - p.y, bl = std::hypot(bx, by);
                if (bl > 0) {
                    PointD m{p.x + bx / bl * h * miterRatio, p.y + by / bl * h * miterRatio};
                    AddPolygon(out, {p, o1, m, o2});
                }
            }
        }
    }
}

// The outline points of a figure: pixel centres, repeats dropped, a closed figure without its
// repeated first point.
void OutlinePoints(const Figure& f, std::vector<PointD>* pts) {
    pts->clear();
    for (const PointD& p : f.points)
        if (pts->empty() || p.x + 0.5 != pts->back().x || p.y + 0.5 != pts->back().y)
            pts->push_back({p.x + 0.5, p.y + 0.5});
    if (pts->size() > 1 && f.closed && pts->front().x == pts->back().x && pts->front().y == pts->back().y)
        pts->pop_back();
}

// ceil(v) as an integer for |v| below 2^31, in a few instructions: the truncation, one up when it
// fell below v. The one-pixel scan's coordinates stay far inside that range.
int32_t CeilToInt(double v) {
    const int32_t i = static_cast<int32_t>(v);
    return i + (static_cast<double>(i) < v ? 1 : 0);
}

// The pixel centres inside one small polygon, row by row, with the crossing rule and arithmetic of
// RasterizePolygons (so the union of such pieces is what the general scan makes of them together).
void ScanSmallPolygon(const PointD* v, int n, Coverage* out, std::pair<int32_t, int32_t> rowLimit) {
    // An edge meets row y when y0 <= y + 0.5 < y1, that is (the coordinates being small, the
    // half is taken off exactly) for the rows from ceil(y0 - 0.5) up to ceil(y1 - 0.5).
    struct Edge {
        double x0, y0, x1, y1;
        int dir;
        int32_t first, end;
    };
    Edge edges[8];
    int count = 0;
    int32_t yStart = INT32_MAX, yEnd = INT32_MIN;
    for (int i = 0; i < n; ++i) {
        PointD a = v[i], b = v[(i + 1) % n];
        if (a.y == b.y) continue;
        int dir = a.y < b.y ? 1 : -1;
        if (a.y > b.y) std::swap(a, b);
        const int32_t first = CeilToInt(a.y - 0.5), end = CeilToInt(b.y - 0.5);
        edges[count++] = {a.x, a.y, b.x, b.y, dir, first, end};
        yStart = std::min(yStart, first);
        yEnd = std::max(yEnd, end);
    }
    if (count == 0) return;
    yStart = std::max(yStart, rowLimit.first);
    yEnd = std::min(yEnd, rowLimit.second);
    if (yEnd <= yStart) return;
    // Left uninitialised: a value-initialised table would be cleared on every call, which costs
    // more than the scan of a short segment.
    struct Crossing {
        double x;
        int dir;
        bool operator<(const Crossing& o) const { return x < o.x || (!(o.x < x) && dir < o.dir); }
    };
    Crossing crossings[8];
    constexpr int32_t Band = 64;
    if (yEnd - yStart <= Band && count <= 4) {
        // Each edge over its own rows, then each row's crossings in order: the same crossings as
        // the row-by-row walk below, without asking every edge on every row.
        Crossing rowCrossings[Band][4];
        int rowCount[Band];
        std::fill(rowCount, rowCount + (yEnd - yStart), 0);
        for (int i = 0; i < count; ++i) {
            const Edge& e = edges[i];
            for (int32_t y = std::max(e.first, yStart), last = std::min(e.end, yEnd); y < last; ++y) {
                double yc = y + 0.5;
                rowCrossings[y - yStart][rowCount[y - yStart]++] = {
                    e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir};
            }
        }
        for (int32_t y = yStart; y < yEnd; ++y) {
            Crossing* c = rowCrossings[y - yStart];
            const int m = rowCount[y - yStart];
            if (m == 2) {
                // Two crossings: whichever comes first starts a winding of one, so the row is
                // covered between their columns, as the sorted pair would give it.
                const int32_t a = CeilToInt(c[0].x - 0.5), b = CeilToInt(c[1].x - 0.5);
                out->Add(y, std::min(a, b), std::max(a, b));
                continue;
            }
            for (int i = 1; i < m; ++i)
                for (int j = i; j > 0 && c[j] < c[j - 1]; --j)
                    std::swap(c[j], c[j - 1]);
            int winding = 0;
            for (int i = 0; i + 1 < m; ++i) {
                winding += c[i].dir;
                if (winding == 0) continue;
                out->Add(y, CeilToInt(c[i].x - 0.5), CeilToInt(c[i + 1].x - 0.5));
            }
        }
        return;
    }
    for (int32_t y = yStart; y < yEnd; ++y) {
        double yc = y + 0.5;
        int m = 0;
        for (int i = 0; i < count; ++i) {
            const Edge& e = edges[i];
            if (e.first <= y && y < e.end)
                crossings[m++] = {e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir};
        }
        if (m == 2) { // as above
            const int32_t a = CeilToInt(crossings[0].x - 0.5), b = CeilToInt(crossings[1].x - 0.5);
            out->Add(y, std::min(a, b), std::max(a, b));
            continue;
        }
        for (int i = 1; i < m; ++i) // a handful: insertion keeps the order std::sort would give
            for (int j = i; j > 0 && crossings[j] < crossings[j - 1]; --j)
                std::swap(crossings[j], crossings[j - 1]);
        int winding = 0;
        for (int i = 0; i + 1 < m; ++i) {
            winding += crossings[i].dir;
            if (winding == 0) continue;
            out->Add(y, CeilToInt(crossings[i].x - 0.5), CeilToInt(crossings[i + 1].x - 0.5));
        }
    }
}

// Integer device points this far from the origin keep every sum below exact in doubles and every
// scan row and column inside 32 bits.
constexpr double ThinLimit = 1 << 24;

} // namespace

bool ThinStrokeCoverage(const DcState& s, const PenData& pen, const std::vector<Figure>& figures, Coverage* out,
                        std::pair<int32_t, int32_t> rowLimit) {
    // A solid pen one device pixel wide: its round ends and joins, and a square end at a lone
    // point, are discs or squares of half a pixel about a pixel centre, which hold that one pixel
    // and no other; only the strip along each segment needs a scan, and a four-sided one at that.
    if (pen.Kind() != PS_SOLID && pen.Kind() != PS_INSIDEFRAME) return false;
    if (std::max(1.0, pen.width * std::fabs(ScaleX(s))) != 1.0) return false;
    const uint32_t cap = pen.style & PS_ENDCAP_MASK, join = pen.style & PS_JOIN_MASK;
    if (cap != PS_ENDCAP_ROUND && cap != PS_ENDCAP_SQUARE && cap != PS_ENDCAP_FLAT) return false;
    for (const Figure& f : figures) {
        for (const PointD& p : f.points)
            if (!(std::fabs(p.x) < ThinLimit && std::fabs(p.y) < ThinLimit) || p.x != std::floor(p.x) ||
                p.y != std::floor(p.y))
                return false;
        // Bevels and mitres are thin triangles pointing at a pixel centre: left to the general scan.
        if (join != PS_JOIN_ROUND && (f.closed ? f.points.size() > 1 : f.points.size() > 2)) return false;
    }
    constexpr double h = 0.5;
    thread_local std::vector<PointD> pts;
    auto pixel = [&](PointD c) {
        const int32_t y = static_cast<int32_t>(c.y - 0.5);
        if (y >= rowLimit.first && y < rowLimit.second) out->AddPixel(static_cast<int32_t>(c.x - 0.5), y);
    };
    for (const Figure& f : figures) {
        OutlinePoints(f, &pts);
        const size_t n = pts.size();
        if (n == 0) continue;
        if (n == 1) {
            if (cap != PS_ENDCAP_FLAT) pixel(pts[0]);
            continue;
        }
        const bool closed = f.closed;
        const size_t segments = closed ? n : n - 1;
        for (size_t i = 0; i < segments; ++i) {
            const bool first = !closed && i == 0, last = !closed && i == segments - 1;
            PointD quad[4];
            if (!SegmentQuad(pts[i], pts[(i + 1) % n], h, cap, first, last, quad)) continue;
            ScanSmallPolygon(quad, 4, out, rowLimit);
            if (cap == PS_ENDCAP_ROUND) {
                if (first) pixel(pts[0]);
                if (last) pixel(pts[n - 1]);
            }
        }
        for (size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i)
            pixel(pts[i]); // round joins
    }
    return true;
}

namespace {

void StrokeGeometric(DcData& dc, const PenData& pen, const std::vector<Figure>& figures) {
    DcState& s = StateOf(dc);
    // Kept between strokes so that a repaint of many short lines does not allocate for each one.
    thread_local Coverage cov;
    cov.Clear();
    const Target target(dc);
    const std::pair<int32_t, int32_t> rows{0, target.Valid() ? target.Height() : 0};
    if (!ThinStrokeCoverage(s, pen, figures, &cov, rows)) GeometricStrokeCoverage(s, pen, figures, &cov, rows);
    // A pixel painted twice over with the plain copy mix comes out as once; any other mix needs
    // every pixel once.
    if (s.rop2 != R2_COPYPEN) cov.Normalize();
    PaintCoverage(dc, target, cov, Ink{pen.color, nullptr, s.rop2});
}

} // namespace

void GeometricStrokeCoverage(const DcState& s, const PenData& pen, const std::vector<Figure>& figures,
                             Coverage* out, std::pair<int32_t, int32_t> rowLimit) {
    double scale = std::fabs(ScaleX(s));
    double w = std::max(1.0, pen.width * scale);
    std::vector<std::vector<PointD>> polys;
    std::vector<PointD> pts;
    for (const Figure& f : figures) {
        OutlinePoints(f, &pts);
        std::vector<uint32_t> pattern;
        if (pen.Kind() == PS_USERSTYLE)
            pattern = pen.userStyle;
        else if (pen.Kind() != PS_SOLID && pen.Kind() != PS_INSIDEFRAME)
            for (uint32_t v : CosmeticPattern(pen))
                pattern.push_back(v); // in pen widths below
        if (pattern.empty()) {
            AddStrokeRun(&polys, pts, f.closed, w, pen.style, s.miterLimit);
            continue;
        }
        // Dashes: split the outline into runs, each with its own caps.
        double unit = pen.Kind() == PS_USERSTYLE ? scale : w / 3;
        std::vector<PointD> walk = pts;
        if (f.closed && !pts.empty()) walk.push_back(pts.front());
        size_t index = 0;
        double left = pattern[0] * unit;
        std::vector<PointD> run;
        bool on = true;
        if (!walk.empty()) run.push_back(walk[0]);
        for (size_t i = 0; i + 1 < walk.size(); ++i) {
            PointD a = walk[i], b = walk[i + 1];
            double len = std::hypot(b.x - a.x, b.y - a.y), pos = 0;
            while (len - pos > left) {
                pos += left;
                PointD m{a.x + (b.x - a.x) * pos / len, a.y + (b.y - a.y) * pos / len};
                if (on) {
                    run.push_back(m);
                    AddStrokeRun(&polys, run, false, w, pen.style, s.miterLimit);
                }
                run.assign(1, m);
                on = !on;
                index = (index + 1) % pattern.size();
                left = std::max(pattern[index] * unit, 1e-3);
            }
            left -= len - pos;
            if (on) run.push_back(b);
        }
        if (on && run.size() > 1) AddStrokeRun(&polys, run, false, w, pen.style, s.miterLimit);
    }
    RasterizePolygons(polys, WINDING, out, rowLimit);
}

void StrokeFigures(DcData& dc, const std::vector<Figure>& figures, bool lastPixel) {
    auto* pen = static_cast<PenData*>(ObjectTable::Instance().Find(dc.pen, ObjectKind::Pen));
    if (!pen || pen->Kind() == PS_NULL) return;
    if (pen->Geometric())
        StrokeGeometric(dc, *pen, figures);
    else
        StrokeCosmetic(dc, *pen, figures, lastPixel);
}

void FillFigures(DcData& dc, const std::vector<Figure>& figures, int fillMode) {
    auto* brush = static_cast<BrushData*>(ObjectTable::Instance().Find(dc.brush, ObjectKind::Brush));
    if (!brush || brush->style == BS_NULL) return;
    std::vector<std::vector<PointD>> polys;
    for (const Figure& f : figures)
        if (f.points.size() >= 3) polys.push_back(f.points);
    Coverage cov;
    RasterizePolygons(polys, fillMode, &cov, TargetRows(dc));
    cov.Normalize();
    PaintCoverage(dc, cov, Ink{0, brush, StateOf(dc).rop2});
}

} // namespace platform::gdi::detail
