// The arc runs of an open chain: fitted, refined on the stroke's ink and written as arcs.
#include "vectorize/optimiser/curve_snapper.h"

#include "vectorize/optimiser/arc_limits.h"
#include "vectorize/optimiser/circle_gaps.h"
#include "vectorize/optimiser/curve_circle_fit.h"
#include "vectorize/optimiser/curve_ink_probe.h"
#include "vectorize/optimiser/written_region.h"

#include "core/settings/state.h"
#include "core/vector_store/vector_record.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace curves {

// The circle of a run: fitted to all its chain points, since three of them would let one point
// moved by an earlier pass (a stretch snapped square) tilt the whole arc.
bool CurveSnapper::FitRunCircle(const std::vector<Link>& links, size_t first, size_t last, double o,
                                double* cx, double* cy, double* r) {
    std::vector<PointD> points;
    points.reserve(last - first + 2);
    for (size_t m = first; m <= last; ++m)
        points.push_back({links[m].p.x + o, links[m].p.y + o});
    points.push_back({links[last].q.x + o, links[last].q.y + o});
    return FitCircle(points, cx, cy, r);
}

// During a run the pixels before the raster passes are at hand: the circle is fitted again to
// the middle of the stroke along the arc, found across the stroke on each radius. Kept only
// when most radii find ink and the circle moves by less than the deviation allowed.
void CurveSnapper::RefineCircleOnInk(const std::vector<Link>& links, size_t first, size_t last, double* cx,
                                     double* cy, double* r) {
    for (int round = 0; round < 4; ++round) {
        const double x = *cx, y = *cy, radius = *r;
        if (!RefineCircleOnInkOnce(links, first, last, cx, cy, r)) return;
        if (std::hypot(*cx - x, *cy - y) + std::fabs(*r - radius) < 0.05) return;
    }
}

bool CurveSnapper::RefineCircleOnInkOnce(const std::vector<Link>& links, size_t first, size_t last,
                                         double* cx, double* cy, double* r) {
    const PointD from = links[first].p, middle = links[Middle(first, last)].p, to = links[last].q;
    if (!VectorizeBuffers.lpEditDib || *r <= 0.0) return false;
    const double reach = std::max(VectorizationSettings.LineWidth, 2) / 2.0 + 3.0;
    const double allowed = VectorizationSettings.DeviationFactor + 1.0;
    const auto angleOf = [&](PointD p) { return std::atan2(p.y - *cy, p.x - *cx); };
    double a0 = angleOf(from), am = angleOf(middle), a1 = angleOf(to);
    // The sweep from `from` through `middle` to `to`, either way round.
    const auto wrap = [](double a) {
        while (a < 0)
            a += 2.0 * kProgramPi;
        while (a >= 2.0 * kProgramPi)
            a -= 2.0 * kProgramPi;
        return a;
    };
    double sweep = wrap(a1 - a0);
    if (wrap(am - a0) > sweep) sweep -= 2.0 * kProgramPi;
    const int samples = std::clamp(int(std::fabs(sweep) * *r / 3.0), 3, 1000);
    const double widest = std::max(VectorizationSettings.LineWidth, 2) + 2.0;
    // Room kept from call to call (the calls do not nest): a few blocks from the heap per probe
    // of every circle and arc otherwise.
    thread_local std::vector<PointD> centres, kept;
    centres.clear();
    kept.clear();
    ProbeStroke(*cx, *cy, *r, a0, sweep, samples, reach, widest, &centres);
    const size_t enough = size_t((samples + 1) * 3 / 5);
    double fx = 0, fy = 0, fr = 0;
    if (centres.size() < std::max<size_t>(enough, 3) || !FitCircle(centres, &fx, &fy, &fr)) return false;
    // Once more without the stroke points the first fit leaves more than a pixel away (when it
    // leaves none, the fit of the same points is the one in hand).
    // The gaps are only compared with bounds, which hypot's distances decide only where the
    // roots of the summed squares come too near them (CircleGapHolds).
    for (const PointD& p : centres)
        if (CircleGapHolds({fx, fy}, p, fr, 1.0, false)) kept.push_back(p);
    if (kept.size() < std::max<size_t>(enough, 3)) return false;
    if (kept.size() != centres.size() && !FitCircle(kept, &fx, &fy, &fr)) return false;
    if (CircleGapSpreadBeyond(kept.data(), kept.size(), {fx, fy}, fr, 0.75)) return false;
    // A sanity bound: the chain that was traced along the stroke still lies near the circle.
    const PointD c{fx, fy};
    for (size_t m = first; m <= last; ++m)
        if (CircleGapHolds(c, links[m].p, fr, 2.0 * allowed, true)) return false;
    if (CircleGapHolds(c, links[last].q, fr, 2.0 * allowed, true)) return false;
    *cx = fx;
    *cy = fy;
    *r = fr;
    return true;
}

// Kept out of the run's loop, which the compiler otherwise lays out worse.
void CurveSnapper::JudgeArcs(const std::vector<Link>& links) {
    const size_t n = links.size();
    const double allowed = VectorizationSettings.DeviationFactor + 1.0;
    size_t first = 0, last = 0;
    // The circle of the run from first to last as fits found it: the circle closing the run is
    // fitted to the same points.
    PointD runCentre{0.0, 0.0};
    double runRadius = 0.0;
    const auto fits = [&](size_t j) {
        double cx = 0, cy = 0, r = 0;
        if (!FitRunCircle(links, first, j, 0.0, &cx, &cy, &r)) return false;
        if (!IsArcRadiusAllowed(r)) return false;
        const PointD c{cx, cy};
        for (size_t m = first; m <= j; ++m) {
            const Link& l = links[m];
            const PointD mid{(l.p.x + l.q.x) / 2.0, (l.p.y + l.q.y) / 2.0};
            // The distance kept is the one the point's gap is taken of.
            const double distance = std::hypot(l.p.x - cx, l.p.y - cy);
            PathTracking.RegionStepTable[m + 1].spare1 = distance;
            if (std::fabs(distance - r) > allowed || CircleGapHolds(c, mid, r, allowed, true)) return false;
            if (m == j && CircleGapHolds(c, l.q, r, allowed, true)) return false;
        }
        runCentre = c;
        runRadius = r;
        return true;
    };
    for (size_t j = 1; j < n && !stopped_; ++j) {
        if (fits(j)) {
            last = j;
            if (j == n - 1) CloseArcRun(links, first, last, runCentre, runRadius);
        } else {
            CloseArcRun(links, first, last, runCentre, runRadius);
            first = last = j;
        }
    }
}

namespace {

// How far the run's points lie from the line through its two ends at most, px.
double MostOffChord(const std::vector<Link>& links, size_t first, size_t last) {
    const PointD a = links[first].p, b = links[last].q;
    const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
    if (length <= 0.0) return std::numeric_limits<double>::infinity();
    double most = 0.0;
    for (size_t i = first; i <= last; ++i)
        for (const PointD& p : {links[i].p, links[i].q})
            most = std::max(most, std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / length);
    return most;
}

} // namespace

// Closes the run from first to last, of more than two records, whose last fit (by JudgeArcs)
// found the circle (centre, radius).
void CurveSnapper::CloseArcRun(const std::vector<Link>& links, size_t first, size_t last, PointD centre,
                               double radius) {
    if (stopped_ || last - first + 1 <= 2) return;
    const double o = offset_;
    const Link& a = links[first];
    const Link& b = links[last];
    // A run that keeps within a pixel of its chord is a straight line however well a wide
    // circle fits it: as an arc it would bow off the ink by up to the deviation allowed.
    if (MostOffChord(links, first, last) < kLeastArcBow) return;
    double cx = centre.x, cy = centre.y, r = radius;
    RefineCircleOnInk(links, first, last, &cx, &cy, &r);
    // The run's segments are dropped for the arc: each must lie along it, its middle too (a
    // straight stroke whose ink merges with the curve's passes the ink tests of its ends).
    for (size_t i = first; i <= last; ++i) {
        const PointD mid{(links[i].p.x + links[i].q.x) / 2.0, (links[i].p.y + links[i].q.y) / 2.0};
        if (std::fabs(std::hypot(mid.x - cx, mid.y - cy) - r) > VectorizationSettings.DeviationFactor + 1.0)
            return;
    }
    cx += o;
    cy += o;
    if (!IsArcRadiusWritable(r)) return;
    const PointD middle = links[Middle(first, last)].p;
    if (!RoomForMoves(links, first, last)) return StopWith(kFullMovesText);
    // The ends go onto the circle along their radii, so that the arc's ends and its circle agree.
    const auto onCircle = [&](PointD p) {
        const double d = std::hypot(p.x + o - cx, p.y + o - cy);
        return d > 0.0 ? PointD{cx + (p.x + o - cx) * r / d, cy + (p.y + o - cy) * r / d}
                       : PointD{p.x + o, p.y + o};
    };
    const PointD from = onCircle(a.p), to = onCircle(b.q);
    // Like the segments it replaces, an arc is written only inside the optimiser's region.
    if (!InWrittenRegion(from.x - o, from.y - o) || !InWrittenRegion(to.x - o, to.y - o)) return;
    // The writers run an arc from its first end the way the angle (y downwards) falls to its
    // second end; the ends are ordered so that this way passes the middle of the chain, on the
    // circle that is written (a fitted circle may lie on the other side of a flat chain than
    // any three of its points say).
    const auto angle = [&](PointD p) { return std::atan2(p.y - cy, p.x - cx); };
    const auto fall = [](double from, double to) {
        double d = from - to;
        while (d < 0.0)
            d += 2.0 * kProgramPi;
        while (d >= 2.0 * kProgramPi)
            d -= 2.0 * kProgramPi;
        return d;
    };
    const PointD mid{middle.x + o, middle.y + o};
    const bool forward = fall(angle(from), angle(mid)) <= fall(angle(from), angle(to));
    const PointD s = forward ? from : to, e = forward ? to : from;
    // A run that comes back to where it began (a circle entered and left at one junction) is
    // the whole circle: an arc whose ends meet would be read as no arc at all. Where circles are
    // not to be made (switched off, or below their smallest radius) it is the two halves.
    const bool whole = std::hypot(to.x - from.x, to.y - from.y) <= 1.0;
    const bool circle =
        VectorizationSettings.IdentifyCircle == 1 && r > double(VectorizationSettings.CircleMinRadius);
    const PointD opposite{2.0 * cx - s.x, 2.0 * cy - s.y};
    const std::vector<Record> records =
        !whole ? std::vector<Record>{{kVectorArc, cx, cy, r, 0.0, 1}, {kVectorArc, s.x, s.y, e.x, e.y, 2}}
        : circle
            ? std::vector<Record>{{kVectorCircle, cx - r, cy - r, cx + r, cy + r, 1}}
            : std::vector<Record>{{kVectorArc, cx, cy, r, 0.0, 1},
                                  {kVectorArc, s.x, s.y, opposite.x, opposite.y, 2},
                                  {kVectorArc, cx, cy, r, 0.0, 1},
                                  {kVectorArc, opposite.x, opposite.y, s.x, s.y, 2}};
    if (!WriteEntity(records)) return StopWith(nullptr);
    for (size_t i = first; i <= last; ++i) {
        AttachBranch(links[i], cx - o, cy - o, r);
        ChangeKind(links[i].pointAtP, SegmentKindDropped);
    }
}

} // namespace curves
