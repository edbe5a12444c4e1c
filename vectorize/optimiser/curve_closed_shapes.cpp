// The closed chains: measured, grown to the ink and written as solid blocks, circles or dots.
#include "vectorize/optimiser/curve_snapper.h"

#include "vectorize/optimiser/curve_circle_fit.h"
#include "vectorize/optimiser/curve_ink_probe.h"

#include "core/geometry/intersections.h"
#include "core/geometry/primitives.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_record.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace curves {

// The measures of a closed polygon (each vertex the near end of one chain record).
CurveSnapper::Shape CurveSnapper::MeasureClosed(const std::vector<PointD>& poly) {
    Shape m;
    const size_t n = poly.size();
    for (size_t i = 0; i < n && m.simple; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (poly[i].x == poly[j].x && poly[i].y == poly[j].y) {
                m.simple = false;
                break;
            }
    if (m.simple) {
        double bestArea = -1.0;
        for (size_t r = 0; r < n; ++r) {
            const PointD a = poly[r], b = poly[(r + 1) % n], c = poly[(r + 2) % n];
            const double corner = 180.0 - GetAngleAtVertex(a.x, a.y, b.x, b.y, c.x, c.y);
            if (corner > 89.9 && corner < 90.1) ++m.rightAngles;
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            m.perimeter += len;
            if (len == 0.0) continue;
            const PointD u{(b.x - a.x) / len, (b.y - a.y) / len};
            double lo = 0.0, hi = len, farthest = -1.0;
            PointD height{0.0, 0.0};
            for (size_t j = 0; j < n; ++j) {
                if (j == r) continue;
                PointD foot;
                const double d = ProjectPointOnLine(poly[j], a, b, &foot);
                const double t = (foot.x - a.x) * u.x + (foot.y - a.y) * u.y;
                lo = std::min(lo, t);
                hi = std::max(hi, t);
                if (d >= farthest) {
                    farthest = d;
                    height = SubtractPoints(poly[j], foot);
                }
            }
            const double rw = hi - lo, rh = std::hypot(height.x, height.y);
            if (bestArea < 0.0 || rw * rh < bestArea) {
                bestArea = rw * rh;
                m.w = rw;
                m.h = rh;
                m.e1 = {a.x + u.x * lo, a.y + u.y * lo};
                m.e2 = {a.x + u.x * hi, a.y + u.y * hi};
                m.v = height;
                m.squareness = std::max(rw, rh) > 0.0 ? std::min(rw, rh) / std::max(rw, rh) : 0.0;
            }
        }
    }
    MeasureRound(poly, &m);
    return m;
}

// The measures of a closed polygon that take one pass over it: its area, centre, mean radius
// and the outliers from that circle (the rest of MeasureClosed takes a pass per side).
void CurveSnapper::MeasureRound(const std::vector<PointD>& poly, Shape* shape) {
    Shape& m = *shape;
    const size_t n = poly.size();
    double sum = 0.0, sx = 0.0, sy = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const PointD a = poly[i], b = poly[(i + 1) % n];
        const double c = a.x * b.y - a.y * b.x;
        sum += c;
        sx += (a.x + b.x) * c;
        sy += (a.y + b.y) * c;
    }
    m.hasArea = sum != 0.0;
    if (m.hasArea) m.centre = {sx / (3.0 * sum), sy / (3.0 * sum)};
    m.area = std::fabs(sum / 2.0);
    for (const PointD& p : poly)
        m.radius += std::hypot(p.x - m.centre.x, p.y - m.centre.y);
    m.radius /= double(n);
    const double tolerance =
        std::max(kLeastOutlierTolerance, std::floor(VectorizationSettings.DeviationFactor + 0.99));
    for (size_t i = 0; i < n; ++i) {
        const PointD p = poly[i], q = poly[(i + 1) % n];
        if (Gap(m.centre, p, m.radius) > tolerance) ++m.vertexOutliers;
        if (Gap(m.centre, {(p.x + q.x) / 2.0, (p.y + q.y) / 2.0}, m.radius) > tolerance) ++m.midpointOutliers;
    }
}

// Thinning eats the corners of a filled block first, so its outline comes back with one-pixel
// diagonal cuts between long sides; the corner they cut is put back where the sides meet.
std::vector<PointD> CurveSnapper::SquareCutCorners(std::vector<PointD> poly) {
    bool changed = true;
    while (changed && poly.size() > 4) {
        changed = false;
        const size_t n = poly.size();
        for (size_t i = 0; i < n; ++i) {
            const PointD a = poly[(i + n - 1) % n], b = poly[i], c = poly[(i + 1) % n], d = poly[(i + 2) % n];
            const double cut = std::hypot(c.x - b.x, c.y - b.y);
            const double before = std::hypot(b.x - a.x, b.y - a.y), after = std::hypot(d.x - c.x, d.y - c.y);
            if (cut > 1.5 || before < 2.0 * cut || after < 2.0 * cut) continue;
            const double between = GetAngleAtVertex(a.x - b.x, a.y - b.y, 0.0, 0.0, d.x - c.x, d.y - c.y);
            if (std::fabs(between - 90.0) >= 0.1) continue;
            double x = 0, y = 0;
            if (IntersectLineWithSegmentXY(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, &x, &y, -1.0) !=
                kIntersectionInfiniteLines)
                continue;
            poly[i] = {x, y};
            poly.erase(poly.begin() + long((i + 1) % n));
            changed = true;
            break;
        }
    }
    return poly;
}

double CurveSnapper::InkShare(PointD a, PointD b) {
    const int steps = std::max(1, int(std::ceil(std::hypot(b.x - a.x, b.y - a.y))));
    int ink = 0;
    for (int i = 0; i <= steps; ++i)
        ink += InkBefore(a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps) ? 1 : 0;
    return double(ink) / (steps + 1);
}

int CurveSnapper::GrowthLimit() {
    return std::max(VectorizationSettings.LineWidth, 1) + 2;
}

// Thinning shrinks a solid by its passes before it is traced: the rectangle is widened side by
// side while the pixels before the run are ink all along the next row out. False when a side
// does not end at paper, which a filled dot or a solid corner of thick lines shows.
bool CurveSnapper::GrowRectangleToInk(PointD* e1, PointD* e2, PointD* v) {
    const double w = std::hypot(e2->x - e1->x, e2->y - e1->y), h = std::hypot(v->x, v->y);
    if (w == 0.0 || h == 0.0) return false;
    const PointD u{(e2->x - e1->x) / w, (e2->y - e1->y) / w}, n{v->x / h, v->y / h};
    double lo[2] = {0.0, 0.0}, hi[2] = {w, h};
    const auto corner = [&](double s, double t) {
        return PointD{e1->x + u.x * s + n.x * t, e1->y + u.y * s + n.y * t};
    };
    const auto side = [&](int axis, double at, double* share) {
        const PointD a = axis == 0 ? corner(at, lo[1]) : corner(lo[0], at);
        const PointD b = axis == 0 ? corner(at, hi[1]) : corner(hi[0], at);
        *share = InkShare(a, b);
    };
    for (int axis = 0; axis < 2; ++axis) {
        for (int dir = 0; dir < 2; ++dir) {
            double* edge = dir == 0 ? &lo[axis] : &hi[axis];
            const double step = dir == 0 ? -1.0 : 1.0;
            double share = 0.0;
            int grown = 0;
            for (; grown < GrowthLimit(); ++grown) {
                side(axis, *edge + step, &share);
                if (share < 1.0) break;
                *edge += step;
            }
            if (grown == GrowthLimit()) side(axis, *edge + step, &share);
            if (share > 0.5) return false;
        }
    }
    const PointD first = corner(lo[0], lo[1]), second = corner(hi[0], lo[1]);
    *e1 = first;
    *e2 = second;
    *v = {n.x * (hi[1] - lo[1]), n.y * (hi[1] - lo[1])};
    return true;
}

// The same for a filled dot: the radius grows in quarter pixels while most of the ring a
// quarter pixel further is ink (rounding the ring to pixels puts some samples across a true
// edge either way, so the half-way share marks where the ink ends).
double CurveSnapper::GrowDiscToInk(PointD c, double r) {
    const double start = r;
    while (r < start + GrowthLimit()) {
        const double next = r + 0.25;
        const int samples = std::max(8, int(std::ceil(2.0 * kProgramPi * next)));
        int ink = 0;
        for (int i = 0; i < samples; ++i) {
            const double a = 2.0 * kProgramPi * i / samples;
            ink += InkBefore(c.x + next * std::cos(a), c.y + next * std::sin(a)) ? 1 : 0;
        }
        if (2 * ink < samples) break;
        r = next;
    }
    return r;
}

void CurveSnapper::JudgeClosed(const std::vector<Link>& links, int first) {
    const size_t n = links.size();
    if (n < 3 || !Near(links[n - 1].q, links[0].p)) {
        NoShape(links);
        for (const Link& l : links)
            if (T().kind[l.pointAtP] < kWrittenJunction) ChangeKind(l.pointAtP, 1);
        KeepChain(first, links);
        return;
    }
    std::vector<PointD> poly;
    for (const Link& l : links)
        poly.push_back(l.p);
    // A chain that ends where it began may still visit a spot twice on the way (a figure eight).
    const auto visitsTwice = [&]() {
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                if (links[i].q.x == links[j].q.x && links[i].q.y == links[j].q.y) return true;
        return false;
    };
    const bool plainType = VectorizationType.Outline == 0 && VectorizationType.Sketch == 0;
    const double o = offset_;

    if (mode_ == SnapRectangles) {
        const bool twice = visitsTwice();
        const Shape m = MeasureClosed(SquareCutCorners(poly));
        const bool rectangle = m.simple && !twice && m.hasArea && std::floor(m.w) <= kLargestSolidSide &&
                               std::floor(m.h) <= kLargestSolidSide &&
                               std::fabs(m.perimeter - 2.0 * (m.w + m.h)) <= 0.1 && m.rightAngles == 4;
        PointD e1 = m.e1, e2 = m.e2, v = m.v;
        if (rectangle && output_ == 1 && plainType &&
            IsSquareAllInk(int(m.centre.x + 0.5), int(m.centre.y + 0.5),
                           int(std::min(m.w, m.h) * 0.5 + 0.5)) == 1 &&
            GrowRectangleToInk(&e1, &e2, &v)) {
            const PointD e3 = AddPoints(e2, v), e4 = AddPoints(e1, v);
            const std::vector<Record> records{
                {kVectorPolygonSolid, e1.x + o, e1.y + o, e2.x + o, e2.y + o, 1},
                {kVectorPolygonSolid, e2.x + o, e2.y + o, e3.x + o, e3.y + o, 2},
                {kVectorPolygonSolid, e3.x + o, e3.y + o, e4.x + o, e4.y + o, 2},
                {kVectorPolygonSolid, e4.x + o, e4.y + o, e1.x + o, e1.y + o, 2},
            };
            if (!WriteEntity(records)) return StopWith(nullptr);
            TakeShape(links, false, m.centre, m.radius);
            return;
        }
        return KeepUnshaped(links);
    }

    const int limit = std::max(3, int(n + 1) / 3);
    const auto round = [&](const Shape& s) {
        return s.hasArea && s.midpointOutliers < limit && s.vertexOutliers < limit &&
               s.radius >= VectorizationSettings.CircleMinRadius &&
               s.area > kFillRatio * kProgramPi * s.radius * s.radius;
    };
    // Most closed chains are no circle by the measures of one pass (a rectangle's area is too
    // small for its radius): the passes per side and the searches for a repeated vertex and for
    // a spot visited twice are left to the chains that pass those.
    Shape r;
    MeasureRound(poly, &r);
    if (!round(r) || output_ != 1) return KeepUnshaped(links);
    const Shape m = MeasureClosed(poly);
    const bool circle = m.simple && !visitsTwice() && m.squareness > kSquarenessLimit && round(m);
    if (!circle || output_ != 1) return KeepUnshaped(links);
    if (!RoomForMoves(links, 0, n - 1)) return StopWith(kFullMovesText);
    // The area's centre and the mean radius are the circle's only when the chain runs all round
    // it; a chain that closes across a line cutting the circle (its chord, a side off the circle)
    // leaves out a cap and puts the centre off by pixels. The circle is then fitted again to the
    // vertices on it.
    PointD centre = m.centre;
    double radius = m.radius;
    if (m.midpointOutliers > 0) {
        const double tolerance =
            std::max(kLeastOutlierTolerance, std::floor(VectorizationSettings.DeviationFactor + 0.99));
        std::vector<PointD> on;
        for (const PointD& p : poly)
            if (Gap(m.centre, p, m.radius) <= tolerance) on.push_back(p);
        double fx = 0, fy = 0, fr = 0;
        if (on.size() >= 3 && FitCircle(on, &fx, &fy, &fr) &&
            std::hypot(fx - centre.x, fy - centre.y) + std::fabs(fr - radius) <=
                VectorizationSettings.DeviationFactor + 1.0)
            centre = {fx, fy}, radius = fr;
    }
    const double x1 = centre.x - radius + o, y1 = centre.y - radius + o;
    const double x2 = centre.x + radius + o, y2 = centre.y + radius + o;
    const double cx = centre.x + o, cy = centre.y + o;
    std::vector<Record> records;
    if (mode_ == SnapCircles) {
        const bool solid =
            plainType && x2 - x1 < kLargestSolidSide &&
            IsSquareAllInk(int(centre.x), int(centre.y), int(std::sqrt(radius * radius / 2.0))) == 1;
        if (solid) {
            const double r = GrowDiscToInk(centre, radius);
            records.push_back({kVectorCircleSolid, cx - r, cy - r, cx + r, cy + r, 1});
        } else {
            records.push_back({kVectorCircle, x1, y1, x2, y2, 1});
        }
    } else if (mode_ == SnapCirclesAsArcs) {
        records = {{kVectorArc, cx, cy, radius, 0.0, 1},
                   {kVectorArc, cx, y1, cx, y2, 2},
                   {kVectorArc, cx, cy, radius, 0.0, 1},
                   {kVectorArc, cx, y2, cx, y1, 2}};
    } else {
        const double k = kQuarterCircleHandle * radius;
        const PointD quarters[4][4] = {
            {{cx, y1}, {cx + k, y1}, {x2, cy - k}, {x2, cy}},
            {{x2, cy}, {x2, cy + k}, {cx + k, y2}, {cx, y2}},
            {{cx, y2}, {cx - k, y2}, {x1, cy + k}, {x1, cy}},
            {{x1, cy}, {x1, cy - k}, {cx - k, y1}, {cx, y1}},
        };
        for (const auto& c : quarters) {
            records.push_back({kVectorBezier, c[0].x, c[0].y, c[1].x, c[1].y, 1});
            records.push_back({kVectorBezier, c[2].x, c[2].y, c[3].x, c[3].y, 2});
        }
    }
    if (!WriteEntity(records)) return StopWith(nullptr);
    TakeShape(links, true, centre, radius);
}

// The chain became an entity: its own segments go, junction segments are marked as used. A
// circle's chain may close across a line that cuts it (a chord from crossing to crossing): such a
// segment lies off the circle written and on ink all along (a chord standing for a stretch of the
// circle leaves the ink in its middle), so it stays, as a line of its own.
constexpr double kChordInkShare = 0.95;

void CurveSnapper::TakeShape(const std::vector<Link>& links, bool attach, PointD centre, double radius) {
    const double tolerance =
        std::max(kLeastOutlierTolerance, std::floor(VectorizationSettings.DeviationFactor + 0.99));
    for (const Link& l : links) {
        const int16_t kind = T().kind[l.pointAtP];
        const bool offTheCircle =
            attach && Gap(centre, {(l.p.x + l.q.x) / 2.0, (l.p.y + l.q.y) / 2.0}, radius) > tolerance &&
            InkShare(l.p, l.q) >= kChordInkShare;
        if (offTheCircle && kind < kWrittenJunction)
            ChangeKind(l.pointAtP, kind == 0 ? int16_t(1) : kind);
        else if (kind >= kJunction && kind < kWrittenJunction)
            ChangeKind(l.pointAtP, int16_t(kind + kJunction));
        else if (kind == 0 && output_ == 1)
            ChangeKind(l.pointAtP, SegmentKindDropped);
        if (attach) AttachBranch(l, centre.x, centre.y, radius);
    }
    touched_.clear();
}

// A chain that made no shape would be traced the same from each of its segments: they start
// no chain of their own later in the call, which keeps a long open chain from being walked
// once per segment.
void CurveSnapper::NoShape(const std::vector<Link>& links) {
    if (sawJunction_) return; // from a junction another start may take another way
    for (const Link& l : links)
        judged_[size_t(FirstOf(l.pointAtP))] = 1;
}

void CurveSnapper::KeepUnshaped(const std::vector<Link>& links) {
    NoShape(links);
    bool connected = false;
    for (const Link& l : links)
        if (l.keep != -1 || T().kind[l.pointAtP] >= kJunction) connected = true;
    if (connected)
        for (const Link& l : links)
            if (T().kind[l.pointAtP] < kWrittenJunction) ChangeKind(l.pointAtP, 1);
}

double CurveSnapper::Gap(PointD c, PointD p, double r) {
    return std::fabs(std::hypot(p.x - c.x, p.y - c.y) - r);
}

} // namespace curves
