// Schneider-style least-squares fitting of cubic Beziers, and corner finding on path steps.
#include "core/geometry/bezier_fit.h"

#include "core/geometry/bezier.h"
#include "core/geometry/curve_joins.h"
#include "core/geometry/intersections.h"
#include "core/geometry/primitives.h"
#include "core/geometry/state.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Turns chains of points into cubic Bezier curves by least squares, splitting a range at its worst
// point until each piece fits or is a single step. FitBeziersToPathSteps marks corners in the step
// table, cuts the chain into runs and passes each through FitRun to a CurveFitter, which delivers
// curves in path order through StoreFittedBezier. Joint passes then rework the delivered curves
// inside Geometry.BezCurveFitted. When holding, FittedRuns pairs each curve with the points it
// replaced, which works only while curves are recorded in the order they are delivered. Tolerances
// are squared pixels throughout.
double Distance(PointD a, PointD b) {
    return GetPointDistance(&a, &b);
}

// Taking v by value gives the library call an address of its own, so the caller's vector is
// untouched; the result is copied out before v goes away.
PointD UnitVector(PointD v) {
    return *NormalizeVector(&v);
}

// The squared distance from q to the segment a-b.
double SquaredDistanceToSegment(PointD q, PointD a, PointD b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // A segment of length 0 takes t = 0 and so measures to a. Clamping keeps the foot on the
    // segment: for a = (0,0), b = (10,0), q = (13,4), t = 1.3 becomes 1 and the result is 9 + 16 =
    // 25.
    double t = len2 > 0.0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = q.x - a.x - t * dx, ey = q.y - a.y - t * dy;
    return ex * ex + ey * ey;
}

// EvaluateWeightedBezier for a cubic, with the same operations in the same order (so the same
// point to the last bit), without its general loops.
inline PointD EvaluateWeightedCubic(const PointD* w, double t) {
    const double t2 = t * t, t3 = t2 * t;
    const double s = 1.0 - t, s2 = s * s, s3 = s2 * s;
    // w already carries the factors 1, 3, 3, 1, so only the powers of t and s are applied here.
    // Regrouping or reordering the terms could change the last bit of the sum.
    PointD sum{w[3].x * t3, w[3].y * t3};
    sum.x += w[2].x * t2 * s;
    sum.y += w[2].y * t2 * s;
    sum.x += w[1].x * t * s2;
    sum.y += w[1].y * t * s2;
    sum.x += w[0].x * s3;
    sum.y += w[0].y * s3;
    return sum;
}

// The points of a curve for distance tests: about three a pixel of its control polygon.
std::vector<PointD> SampleCurve(const BezierD& curve) {
    double polygon = 0.0;
    for (int k = 1; k < 4; ++k)
        polygon += Distance(curve.p[k - 1], curve.p[k]);
    // A polygon 10 pixels long gives 30 intervals and 31 points. Even a curve shrunk to a point
    // gets 8 intervals, and from 200 pixels on the count stays at 600, so the spacing grows with
    // the curve.
    const int count = std::clamp(static_cast<int>(std::ceil(polygon * 3.0)), 8, 600);
    std::vector<PointD> out;
    out.reserve(count + 1);
    PointD weighted[4];
    WeightBezierControlPoints(4, curve.p, weighted);
    for (int k = 0; k <= count; ++k)
        out.push_back(EvaluateWeightedCubic(weighted, static_cast<double>(k) / count));
    return out;
}

// Whether q lies within the squared tolerance of one of the segments p[first] .. p[last] (the
// same answer as SquaredDistanceToSteps < tolerance). Points met along a curve move along its
// steps, so the search starts at the segment that held the last point (*hint) and spreads out
// both ways from it.
bool NearSteps(const PointD* p, int first, int last, PointD q, double tolerance, int* hint) {
    // A chain without segments is measured as a single point; it must leave here because the clamp
    // below needs at least one segment.
    if (first >= last) return SquaredDistanceToSteps(p, first, last, q) < tolerance;
    const int segments = last - first;
    const int h = std::clamp(*hint, 0, segments - 1);
    // With 10 segments and the hint at 4 the order is 4, 5, 3, 6, 2 and so on, until both sides
    // have run out. A miss therefore costs a full scan, while a hit near the hint ends early. The
    // hint changes only on a hit.
    for (int r = 0; h + r < segments || h - r >= 0; ++r) {
        const int a = h + r, b = h - r;
        if (a < segments && SquaredDistanceToSegment(q, p[first + a], p[first + a + 1]) < tolerance) {
            *hint = a;
            return true;
        }
        if (r > 0 && b >= 0 && SquaredDistanceToSegment(q, p[first + b], p[first + b + 1]) < tolerance) {
            *hint = b;
            return true;
        }
    }
    return false;
}

// Fits one point range by recursion and delivers the pieces from left to right. It borrows the
// points, the sink and the span list, so these must outlive it; FitRange needs first < last and
// expects unit tangents that point into the range from its two ends.
class CurveFitter {
  public:
    // `spans`, when given, receives the point range [first, last] of every curve delivered.
    CurveFitter(const PointD* points, double tolerance, const VectorFileSink* sink, bool hold,
                std::vector<std::pair<int, int>>* spans)
        : points_(points), tolerance_(tolerance), sink_(sink), hold_(hold), spans_(spans) {}

    // 0, or -1 as soon as a curve cannot be delivered.
    int FitRange(int first, int last, PointD t1, PointD t2) {
        const PointD* p = points_;
        // A third of the chord is the handle length both for a single step, which has no inner
        // point to fit, and for a range whose equations give no usable answer.
        const double third = Distance(p[first], p[last]) / 3.0;
        if (last - first == 1) {
            BezierD curve{{p[first], AddPoints(p[first], ScalePoint(t1, third)),
                           AddPoints(p[last], ScalePoint(t2, third)), p[last]}};
            if (hold_) KeepSingleStep(&curve, first, last);
            return Deliver(curve, first, last);
        }

        // Chord-length parameters; a range of coincident points is spread evenly instead.
        std::vector<double> u(last - first + 1);
        u[0] = 0.0;
        for (int i = first + 1; i <= last; ++i)
            u[i - first] = u[i - first - 1] + Distance(p[i], p[i - 1]);
        const double total = u[last - first];
        // Distances of 3 and then 1 give the parameters 0, 0.75 and 1. Without the even spread, a
        // total of 0 would divide by zero.
        for (int i = first + 1; i <= last; ++i)
            u[i - first] =
                total > 0.0 ? u[i - first] / total : static_cast<double>(i - first) / (last - first);

        // Sums for the two unknown handle lengths, with both end points and both tangent
        // directions fixed. a1 and a2 are the tangents weighted by their Bernstein terms; r is
        // what remains of a point after the curve whose inner control points sit on its ends is
        // taken away. Minimizing the squared remainder gives a symmetric 2 by 2 system, hence the
        // single c01.
        double c00 = 0.0, c01 = 0.0, c11 = 0.0, x0 = 0.0, x1 = 0.0;
        for (int i = first; i <= last; ++i) {
            const double t = u[i - first];
            const double s = 1.0 - t;
            const double b0 = s * s * s, b1 = 3.0 * t * s * s, b2 = 3.0 * t * t * s, b3 = t * t * t;
            PointD a1 = t1, a2 = t2;
            ScaleVectorToLength(&a1, b1);
            ScaleVectorToLength(&a2, b2);
            c00 += GetDotProduct(&a1, &a1);
            c01 += GetDotProduct(&a1, &a2);
            c11 += GetDotProduct(&a2, &a2);
            const PointD base = AddPoints(ScalePoint(p[first], b0 + b1), ScalePoint(p[last], b2 + b3));
            const PointD r = SubtractPoints(p[i], base);
            x0 += GetDotProduct(&a1, &r);
            x1 += GetDotProduct(&a2, &r);
        }
        double det = c00 * c11 - c01 * c01;
        // The system is solved by Cramer's rule. A zero determinant is replaced by a tiny one; if
        // that is zero too, the division gives an infinity or NaN, which the next test catches.
        if (det == 0.0) det = c00 * c11 * 1e-19;
        double alphaLeft = (x0 * c11 - x1 * c01) / det;
        double alphaRight = (c00 * x1 - c01 * x0) / det;
        // Negated comparisons also reject NaN. A negative length would point a handle out of the
        // range, and one near zero would lose the end tangent, so one bad length replaces both.
        if (!(alphaLeft >= 1e-6) || !(alphaRight >= 1e-6) || !std::isfinite(alphaLeft) ||
            !std::isfinite(alphaRight)) {
            alphaLeft = third;
            alphaRight = third;
        }
        const BezierD curve{{p[first], AddPoints(p[first], ScalePoint(t1, alphaLeft)),
                             AddPoints(p[last], ScalePoint(t2, alphaRight)), p[last]}};

        double worst = -1.0;
        int split = first + 1;
        PointD weighted[4];
        WeightBezierControlPoints(4, curve.p, weighted);
        for (int i = first + 1; i < last; ++i) {
            PointD onCurve;
            EvaluateWeightedBezier(4, weighted, &onCurve, u[i - first]);
            const PointD diff = SubtractPoints(onCurve, p[i]);
            const double error = GetVectorLengthSquared(&diff);
            // Starting from -1 with >= lets even an error of 0 choose a split, and among equal
            // errors the last point wins. The split stays strictly between first and last, so both
            // halves are shorter and the recursion ends at single steps.
            if (error >= worst) {
                worst = error;
                split = i;
            }
        }
        // Near its points at their parameters is not enough when the curve may stray between them.
        if (worst < tolerance_ && (!hold_ || CurveKeepsToSteps(curve, p, first, last, tolerance_)))
            return Deliver(curve, first, last);

        // The tangent at the split runs from the point after it to the point before it, so it
        // points back into the left half. The right half gets its exact opposite, which makes the
        // two curves meet without a kink. Left goes first to keep the delivery in path order.
        const PointD centre = UnitVector(ScalePoint(SubtractPoints(p[split - 1], p[split + 1]), 0.5));
        if (FitRange(first, split, t1, centre) < 0) return -1;
        PointD reversed = centre;
        return FitRange(split, last, *NegateVector(&reversed), t2);
    }

  private:
    int Deliver(const BezierD& curve, int first, int last) {
        const int result = StoreFittedBezier(&curve, sink_);
        // Only a delivered curve is recorded; a span for a failed one would shift the pairing of
        // spans with curves.
        if (result >= 0 && spans_) spans_->emplace_back(first, last);
        return result;
    }

    // A single step cannot be split: its handles keep their directions (the tangents the
    // neighbouring curves meet it with) and are shortened until the curve keeps to the step.
    void KeepSingleStep(BezierD* curve, int first, int last) const {
        const PointD a = points_[first], b = points_[last];
        const PointD h1 = SubtractPoints(curve->p[1], a), h2 = SubtractPoints(curve->p[2], b);
        // Scales of 1, 1/2, 1/4 down to 1/512 are tried. The next, 1/1024, is below 1e-3 and puts
        // the handles on the end points, where the curve is the straight step itself, so the loop
        // always ends.
        for (double scale = 1.0;; scale *= 0.5) {
            curve->p[1] = AddPoints(a, ScalePoint(h1, scale));
            curve->p[2] = AddPoints(b, ScalePoint(h2, scale));
            if (scale < 1e-3) {
                curve->p[1] = a;
                curve->p[2] = b;
                return;
            }
            if (CurveKeepsToSteps(*curve, points_, first, last, tolerance_)) return;
        }
    }

    const PointD* points_;
    double tolerance_;
    const VectorFileSink* sink_;
    bool hold_;
    std::vector<std::pair<int, int>>* spans_;
};

// The joint passes over Geometry.BezCurveFitted[first, last) under their switches; `keep`, when
// given, is what a smoothed curve must still satisfy.
void RunJointPasses(int first, int last, const JoinOptions& joins, const CurveCheck* keep) {
    // Squaring goes first because it moves curve ends and lays handles anew, and smoothing has to
    // start from that result. Only smoothing consults the check.
    if (joins.BiasOrthogonal == 1) SquareBezierJoins(first, last);
    if (Geometry.SmoothFittedJoins == 1) SmoothBezierJoins(first, last, joins, keep);
}

bool SameTurn(double s, double s2) {
    return GetRealSign(s) == GetRealSign(s2);
}

// Marks the steps whose end is a corner. Steps count from 1 to n; the caller cuts a run after any
// nonzero mark, and the number only tells which rule set it. The angle lies between a step and its
// successor: 180 goes straight on, 0 turns back. Steps (0,0)-(10,0)-(10,10) give 90 degrees and a
// positive turn. No rule sets a mark back to 0.
void FindCorners(PathStepRecord* step, int n, bool closed) {
    for (int i = 1; i < n; ++i)
        step[i].mark = 0.0;
    double total = 0.0;
    for (int i = 1; i <= n; ++i) {
        PathStepRecord& s = step[i];
        s.length = std::hypot(s.endX - s.startX, s.endY - s.startY);
        total += s.length;
        if (i < n) {
            const PathStepRecord& next = step[i + 1];
            s.angle = GetAngleAtVertex(s.startX, s.startY, s.endX, s.endY, next.endX, next.endY);
            const double ux = s.startX - s.endX, uy = s.startY - s.endY;
            const double wx = s.startX - next.endX, wy = s.startY - next.endY;
            s.turnSign = GetRealSign(ux * wy - uy * wx);
        } else {
            s.angle = 0.0;
            s.turnSign = 0.0;
        }
    }
    // For j = n - 1 the rules below look at step[j + 2], which is this extra record; the caller
    // has checked that there is room for it.
    step[n + 1] = step[n];

    for (int j = 1; j < n; ++j) {
        const double a = step[j].angle, l = step[j].length, s = step[j].turnSign;
        const double a2 = step[j + 1].angle, l2 = step[j + 1].length, s2 = step[j + 1].turnSign;
        double& m = step[j].mark;
        double& m2 = step[j + 1].mark;
        // One step over 12 pixels is enough, or both must exceed 2.5 percent of the path: on a
        // path of 200 pixels, two steps of 6 pass because each is above 5.
        const bool longEnough = std::max(l, l2) > 12.0 || (l / total > 0.025 && l2 / total > 0.025);
        const bool same = SameTurn(s, s2);

        const bool rule1 = a < 150.0 && longEnough;
        if (rule1) {
            m = 1;
            // An almost complete reversal also cuts at the neighbouring joint, so that the
            // turn-back step is fitted apart; the first step has no joint before it and uses the
            // one after.
            if (a <= 15.0) {
                if (j > 1)
                    step[j - 1].mark = 101;
                else
                    m2 = 102;
            }
        }
        if (!rule1 && std::fabs(90.0 - a) < 25.0 && std::fabs(90.0 - a2) < 25.0 && longEnough) {
            m = 2;
            m2 = 3;
        }
        const double lo = std::min(a, a2), hi = std::max(a, a2);
        // Two turns the same way, one sharp and one moderate, count as one corner at the sharper
        // joint: 80 and 120 degrees mark the 80.
        if (same && hi > 90.0 && hi < 145.0 && lo < 90.0) {
            if (m == 0 && a == lo)
                m = 78;
            else if (m2 == 0 && a2 == lo)
                m2 = 79;
        }
        // Where the path turns one way and then the other, only a joint clearly sharper than the
        // next is marked, such as 130 degrees before 165.
        if (!same && std::fabs(a - a2) > 25.0 && m == 0 && a < a2) m = 89;
        if (same && std::fabs(a - a2) > 25.0) {
            if (m == 0 && a < 160.0) m = 90;
            if (m2 == 0 && a2 < 160.0 && (m == 0 || step[j + 2].mark == 0)) m2 = 91;
        }
        // A long step beside a short one, such as 10 against 3 pixels, cuts at the first joint
        // whatever its angle, but at the second only below 160 degrees.
        if (same && std::max(l, l2) / std::min(l, l2) > 3.0) {
            if (m == 0) m = 92;
            if (m2 == 0 && a2 < 160.0) m2 = 93;
        }
        if (!closed && j == n - 1 && m == 0 && l < 12.0 && a < 160.0) m = 94;
        // Steps about twelve times apart in length, such as 1 and 12 (0.083), cut at both joints
        // and overwrite earlier marks.
        if (a < 170.0 && (l / l2 < 0.085 || l2 / l < 0.085)) {
            m = 95;
            m2 = 95;
        }
    }
}

// The points of steps [from, to] of the table: each step's start, then the last step's end.
std::vector<PointD> StepPoints(const PathStepRecord* step, int from, int to) {
    // n steps give n + 1 points, so the longest run of 1996 steps yields 1997, within the 2000
    // that FitRun accepts.
    std::vector<PointD> points;
    points.reserve(to - from + 2);
    for (int i = from; i <= to; ++i)
        points.push_back({step[i].startX, step[i].startY});
    points.push_back({step[to].endX, step[to].endY});
    return points;
}

// What a holding fit remembers of its runs: their points, and for each curve it delivered the
// run and the point range the curve replaces.
struct FittedRuns {
    std::vector<std::vector<PointD>> points;
    struct Span {
        int run, first, last;
    };
    std::vector<Span> spans; // by curve, from the fit's first curve on
};

int FitRun(std::vector<PointD> points, double tolerance, const VectorFileSink* sink, bool hold,
           FittedRuns* runs) {
    const int count = static_cast<int>(points.size());
    if (count < 2 || count > MaxFitPoints) return -1;
    std::vector<std::pair<int, int>> spans;
    const PointD start = UnitVector(SubtractPoints(points[1], points[0]));
    const PointD end = UnitVector(SubtractPoints(points[count - 2], points[count - 1]));
    CurveFitter fitter(points.data(), tolerance, sink, hold, hold ? &spans : nullptr);
    const int result = fitter.FitRange(0, count - 1, start, end);
    if (hold) {
        // The index is taken before the points are added, so it names the entry they are about to
        // get. They are moved only now because the fitter has been reading them through a bare
        // pointer.
        const int run = static_cast<int>(runs->points.size());
        for (const auto& [first, last] : spans)
            runs->spans.push_back({run, first, last});
        runs->points.push_back(std::move(points));
    }
    return result;
}

} // namespace

double SquaredDistanceToSteps(const PointD* p, int first, int last, PointD q) {
    if (first >= last) {
        PointD d = SubtractPoints(q, p[first]);
        return GetVectorLengthSquared(&d);
    }
    double best = 1e300;
    for (int i = first; i < last; ++i)
        best = std::min(best, SquaredDistanceToSegment(q, p[i], p[i + 1]));
    return best;
}

bool CurveKeepsToSteps(const BezierD& curve, const PointD* p, int first, int last, double tolerance) {
    const std::vector<PointD> samples = SampleCurve(curve);
    int hint = 0;
    for (const PointD& q : samples)
        if (!NearSteps(p, first, last, q, tolerance, &hint)) return false;
    // The second search runs over segments between samples, where the old hint means nothing. Both
    // directions are needed: a curve that cuts off a spike stays near the steps, yet the tip of
    // the spike is far from the curve.
    hint = 0;
    for (int i = first + 1; i < last; ++i)
        if (!NearSteps(samples.data(), 0, static_cast<int>(samples.size()) - 1, p[i], tolerance, &hint))
            return false;
    return true;
}

// Fits the whole chain as one run, without corner search, joint passes or the check between
// points. The end tangents come from the first and last steps alone.
int FitBezierCurve(const PointD* points, int count, double tolerance, const VectorFileSink* sink) {
    if (!points || count < 2 || count > MaxFitPoints) return -1;
    const PointD start = UnitVector(SubtractPoints(points[1], points[0]));
    const PointD end = UnitVector(SubtractPoints(points[count - 2], points[count - 1]));
    CurveFitter fitter(points, tolerance, sink, false, nullptr);
    return fitter.FitRange(0, count - 1, start, end);
}

int FitBeziersToPathSteps(double tolerance, int splitAtCorners, int joinsAtEnd, const FitContext& context) {
    const PathStepTableRef& table = context.pathSteps;
    if (!table.records || !table.count) return -1;
    const int n = *table.count;
    if (n < 0 || n > table.capacity) return -1;
    const int entryCount = Geometry.BezCurveFittedCount;
    PathStepRecord* step = table.records;
    // The joint passes and the file output only make sense of curves kept in the table.
    const bool hold = context.holdTolerance && Geometry.BezierOutputToFile != 1;
    FittedRuns runs;
    const CurveCheck keep = [&](int curve, const BezierD& shape) {
        const size_t k = static_cast<size_t>(curve - entryCount);
        // Spans are counted from the first curve of this call, so with 5 curves on entry, curve 7
        // is span 2. Curves without a span have nothing to be measured against and pass.
        if (curve < entryCount || k >= runs.spans.size()) return true;
        const FittedRuns::Span& s = runs.spans[k];
        return CurveKeepsToSteps(shape, runs.points[size_t(s.run)].data(), s.first, s.last, tolerance);
    };
    const CurveCheck* keepIt = hold ? &keep : nullptr;

    if (n >= 1) {
        const bool closed = step[1].startX == step[n].endX && step[1].startY == step[n].endY;
        // Without corner splitting one run covers the chain up to step 1996, and the joint passes
        // are always due at the end, whatever the caller asked for.
        if (splitAtCorners != 1) {
            if (FitRun(StepPoints(step, 1, std::min(n, MaxFitRunSteps)), tolerance, context.sink, hold, &runs) < 0)
                return -1;
            joinsAtEnd = 1;
        } else {
            // The corner rules look one record past the last step.
            if (n + 1 > table.capacity) return -1;
            FindCorners(step, n, closed);
            int runStart = 1;
            while (runStart <= n) {
                int runEnd = runStart;
                // A run includes the step that carries the mark, since the corner lies at that
                // step's end. With n = 10 and a mark on step 4 the runs are 1-4 and 5-10, which
                // share the corner point.
                while (runEnd < n && step[runEnd].mark == 0 && runEnd - runStart + 1 < MaxFitRunSteps)
                    ++runEnd;
                const int before = Geometry.BezCurveFittedCount;
                if (FitRun(StepPoints(step, runStart, runEnd), tolerance, context.sink, hold, &runs) < 0) return -1;
                const int after = Geometry.BezCurveFittedCount;
                // Working inside one run leaves the corners between runs alone. The counts before
                // and after the run bound its curves.
                if (joinsAtEnd == 0 && after - before >= 3) RunJointPasses(before, after, context.joins, keepIt);
                runStart = runEnd + 1;
            }
        }
    }
    if (Geometry.BezCurveFittedCount == 0) return -1;
    // This range spans all runs of the call, corners included, but starts at entryCount so that
    // curves from earlier calls stay untouched. If nothing was added the range is empty and both
    // passes return at once.
    if (joinsAtEnd == 1) RunJointPasses(entryCount, Geometry.BezCurveFittedCount, context.joins, keepIt);
    return 0;
}
