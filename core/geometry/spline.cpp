// Cox-de Boor evaluation of rational B-splines and their conversion into vector entities.
#include "core/geometry/spline.h"

#include "core/geometry/primitives.h"
#include "core/geometry/state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Evaluates a rational B-spline at evenly spaced parameters and turns the points into vector
// records or fitted curves. ConvertSplineToVectors first runs TessellateSpline, which refuses a
// record whose counts fail the check here, so later indexing by those counts stays inside the
// record's arrays. Basis supplies each control point's share at one parameter. The points then
// leave as a polyline or as runs of path steps for the Bezier fitter, whose output is switched
// through the global Geometry; a plain cubic Bezier is written straight from its control points.
bool IsSplineRecordUsable(const SplineRecord* spline) {
    return spline && spline->order >= 1 && spline->pointCount >= 1 &&
           spline->pointCount <= MaxSplineControlPoints &&
           spline->order + spline->pointCount <= MaxSplineKnots && spline->outputCount >= 2 &&
           spline->outputCount <= MaxSplineOutputPoints;
}

namespace {

// Fills basis[1..pointCount], so the caller provides pointCount + 1 elements. b starts with the
// order 1 values and is raised one order per pass, then weighted and divided by the weighted sum.
void Basis(const SplineRecord& spline, double t, double* basis) {
    const double* x = spline.knots;
    const int n = spline.pointCount;
    const int k = spline.order;
    const int m = k + n;
    std::vector<double> b(m + 2, 0.0);
    bool rising = true;
    int span = 0;
    for (int i = 1; i <= m - 1; ++i) {
        // The interval is half open, so with rising knots a parameter on a repeated knot still
        // falls into one span only.
        b[i] = (x[i] <= t && t < x[i + 1]) ? 1.0 : 0.0;
        if (b[i] != 0.0) span = i;
        if (x[i + 1] < x[i]) rising = false;
    }
    // With rising knots only the order values ending at the one live span can be non-zero, so
    // the recursion keeps to them: a high order from a file then costs order squared, not
    // order times all knots. Falling knots (a hostile file) take the full sweep.
    const bool windowed = rising && span > 0;
    for (int o = 2; o <= k; ++o) {
        // For knots 0 0 0 0 1 1 1 1 and t = 0.5 the live span is 4, so order 2 touches 3 to 4 and
        // order 4 touches 1 to 4.
        const int from = windowed ? std::max(1, span - o + 1) : 1;
        const int to = windowed ? std::min(m - o, span) : m - o;
        // i must rise: b is updated in place, and b[i + 1] still has to hold the value of the
        // order below.
        for (int i = from; i <= to; ++i) {
            const double spanLeft = x[i + o - 1] - x[i];
            const double spanRight = x[i + o] - x[i + 1];
            // A zero knot span contributes nothing.
            const double d = (b[i] != 0.0 && spanLeft != 0.0) ? (t - x[i]) * b[i] / spanLeft : 0.0;
            const double e =
                (b[i + 1] != 0.0 && spanRight != 0.0) ? (x[i + o] - t) * b[i + 1] / spanRight : 0.0;
            b[i] = d + e;
        }
    }
    // At the last knot no half-open span holds t and every value is 0; this makes the curve end on
    // the last control point.
    if (t == x[m]) b[n] = 1.0;
    double sum = 0.0;
    for (int i = 1; i <= n; ++i)
        sum += b[i] * spline.weights[i];
    for (int i = 1; i <= n; ++i)
        basis[i] = sum != 0.0 ? b[i] * spline.weights[i] / sum : 0.0;
}

} // namespace

int TessellateSpline(SplineRecord* spline) {
    if (!IsSplineRecordUsable(spline)) return -1;
    spline->knotCount = spline->order + spline->pointCount;
    std::fill(std::begin(spline->outputPoints), std::end(spline->outputPoints), SplinePoint{});
    const double lastKnot = spline->knots[spline->knotCount];
    // The usable check guarantees at least two output points, so the divisor is never 0. A last
    // knot of 1 with 5 points steps by 0.25.
    const double step = lastKnot / (spline->outputCount - 1);
    std::vector<double> basis(spline->pointCount + 1, 0.0);
    double t = 0.0;
    for (int j = 1; j <= spline->outputCount; ++j) {
        // Repeated adding can leave t slightly short of or past the last knot, and Basis
        // recognises the end only by exact equality.
        if (lastKnot - t < 5e-6) t = lastKnot;
        Basis(*spline, t, basis.data());
        SplinePoint& out = spline->outputPoints[j];
        for (int i = 1; i <= spline->pointCount; ++i) {
            out.x += basis[i] * spline->controlPoints[i].x;
            out.y += basis[i] * spline->controlPoints[i].y;
            out.z += basis[i] * spline->controlPoints[i].z;
        }
        t += step;
    }
    return 0;
}

namespace {

constexpr std::int16_t kPolylineType = 4;
constexpr std::int16_t kBezierType = 6;

// With these knots and unit weights the basis is the Bernstein one, so the control points are
// already the Bezier's own. The comparison is exact; knots from 0 to 2 go to the fitter instead.
bool IsPlainCubicBezier(const SplineRecord& s) {
    if (s.order != 4 || s.pointCount != 4) return false;
    for (int i = 1; i <= 4; ++i)
        if (s.weights[i] != 1.0) return false;
    const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
    for (int i = 1; i <= 8; ++i)
        if (s.knots[i] != knots[i - 1]) return false;
    return true;
}

} // namespace

int ConvertSplineToVectors(SplineRecord* spline, int splitAtTurns, int mode, int vectorType,
                           const SplineOutput& output) {
    if (mode != 1 && mode != 2) return -1;
    if (TessellateSpline(spline) < 0) return -1;
    const SplinePoint* pts = spline->outputPoints;
    const int count = spline->outputCount;
    const VectorFileSink& sink = output.sink;

    if (mode == 1) {
        if (!sink.appendRecord || !sink.appendWithUndo) return -1;
        // Part 1 opens the entity and part 2 continues it; count points make count - 1 records.
        if (sink.appendWithUndo(kPolylineType, pts[1].x, pts[1].y, pts[2].x, pts[2].y, 1) < 0) return -1;
        for (int i = 2; i < count; ++i)
            if (sink.appendRecord(kPolylineType, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, 2) < 0)
                return -1;
        return 0;
    }

    if (IsPlainCubicBezier(*spline)) {
        if (!sink.appendRecord || !sink.appendWithUndo) return -1;
        const SplinePoint* cp = spline->controlPoints;
        if (sink.appendWithUndo(kBezierType, cp[1].x, cp[1].y, cp[2].x, cp[2].y, 1) < 0) return -1;
        return sink.appendRecord(kBezierType, cp[3].x, cp[3].y, cp[4].x, cp[4].y, 2) < 0 ? -1 : 0;
    }

    const PathStepTableRef& table = output.pathSteps;
    if (!table.records || !table.count) return -1;
    // A run longer than the fitter takes in one piece would lose its tail.
    const int runLimit = std::min({PathStepTableCapacity, table.capacity, MaxFitRunSteps});
    const FitContext context{table, &sink, output.joins};
    *table.count = 0;
    int firstSignX = 0, firstSignY = 0;
    for (int i = 1; i < count; ++i) {
        const int signX = GetRealSign(pts[i + 1].x - pts[i].x);
        const int signY = GetRealSign(pts[i + 1].y - pts[i].y);
        PathStepRecord& record = table.records[++*table.count];
        record.startX = pts[i].x;
        record.startY = pts[i].y;
        record.endX = pts[i + 1].x;
        record.endY = pts[i + 1].y;
        // Ending the run at the limit empties the table before the next step is stored.
        bool endRun = i == count - 1 || *table.count >= runLimit;
        if (*table.count == 1) {
            // Later steps are compared with the run's first step, not with the one before. The
            // step whose sign differs is still the last of its run: with y signs 1, 1, -1, -1 the
            // first run takes three steps and the fourth opens the next. A sign of 0 counts as
            // different too.
            firstSignX = signX;
            firstSignY = signY;
        } else if (splitAtTurns == 1 && (signX != firstSignX || signY != firstSignY)) {
            endRun = true;
        }
        if (endRun) {
            // Set before each fit, as the fitter takes its destination from this global; the value
            // stays in force after the return.
            Geometry.BezierOutputToFile = vectorType == kBezierType ? 1 : 0;
            // With the curves going to the file the table stays empty and the fitter says -1.
            (void)FitBeziersToPathSteps(0.015625, 0, 1, context);
            *table.count = 0;
        }
    }
    return 0;
}
