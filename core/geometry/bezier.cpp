// Cubic Bezier evaluation, chords, shape tests and the delivery of fitted curves.
#include "core/geometry/bezier.h"

#include "core/geometry/intersections.h"
#include "core/geometry/state.h"
#include "services/services.h"

#include <cmath>
#include <cstdint>

// Multiplies each point by its binomial coefficient, so that a curve evaluated at many t values
// needs this only once. Each coefficient comes from the one before: for count 4 they are 1, 3, 3 *
// 2 / 2 = 3 and 3 * 1 / 3 = 1. Multiplying before dividing keeps the integer division exact.
void WeightBezierControlPoints(int count, const PointD* points, PointD* weighted) {
    if (count < 1 || count > MaxBezierControlPoints) return;
    std::int64_t c = 1;
    for (int i = 0; i < count; ++i) {
        if (i == 1)
            c = count - 1;
        else if (i > 1)
            c = c * (count - i) / i;
        weighted[i] = {points[i].x * static_cast<double>(c), points[i].y * static_cast<double>(c)};
    }
}

// Expects points already multiplied by WeightBezierControlPoints; plain control points would give
// a wrong curve. The first loop applies the rising powers of t, the second the rising powers of 1
// - t. With four points and t = 0.5 the original points count 1/8, 3/8, 3/8 and 1/8. A refused
// count leaves out untouched.
void EvaluateWeightedBezier(int count, const PointD* weighted, PointD* out, double t) {
    if (count < 1 || count > MaxBezierControlPoints) return;
    const int n = count - 1;
    PointD terms[MaxBezierControlPoints];
    terms[0] = weighted[0];
    double power = 1.0;
    for (int i = 1; i <= n; ++i) {
        power *= t;
        terms[i] = {weighted[i].x * power, weighted[i].y * power};
    }
    // From the highest term down, so t = 1 gives the last point exactly and t = 0 the first.
    PointD sum = terms[n];
    double rest = 1.0;
    for (int i = n - 1; i >= 0; --i) {
        rest *= 1.0 - t;
        sum.x += terms[i].x * rest;
        sum.y += terms[i].y * rest;
    }
    *out = sum;
}

namespace {

// A rounded coordinate as a pixel; values past the int range (a hostile drawing) are held at
// its ends rather than converted out of range.
int ToPixel(double x) {
    const double r = RoundHalfAway(x);
    // NaN fails both range comparisons below, so without this test it would reach the cast, which
    // is undefined for it.
    if (std::isnan(r)) return 0;
    if (r >= 2147483647.0) return 2147483647;
    if (r <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(r);
}

// Moves the inner control points onto the end points when both lie within 0.001 of the line
// through the ends. The curve then runs straight from end to end without overshooting, though
// equal steps of t give unequal chords: t = 0.25 lies 0.156 of the way along.
void StraightenIfFlat(BezierD* curve) {
    PointD foot;
    if (ProjectPointOnLine(curve->p[1], curve->p[0], curve->p[3], &foot) < 0.001 &&
        ProjectPointOnLine(curve->p[2], curve->p[0], curve->p[3], &foot) < 0.001) {
        curve->p[1] = curve->p[0];
        curve->p[2] = curve->p[3];
    }
}

} // namespace

// Writes steps + 1 points, both ends included, so the caller's array must have that much room. A
// nearly flat curve is changed in the caller's own copy. With steps 0 only the start point is
// written.
void CollectBezierChordPoints(BezierD* curve, int steps, PointD* points) {
    if (steps < 0) return;
    StraightenIfFlat(curve);
    PointD weighted[4];
    WeightBezierControlPoints(4, curve->p, weighted);
    for (int i = 0; i <= steps; ++i)
        EvaluateWeightedBezier(4, weighted, &points[i], steps == 0 ? 0.0 : static_cast<double>(i) / steps);
}

// Walks the curve as steps straight chords. Mode 3 appends them to the path step table and returns
// 0; other modes pass them to traceLinePixels and return the summed pixels in the low 16 bits and
// the hits in the high 16.
int DrawBezierChords(BezierD* curve, int mode, double tolerance, int steps, const ChordTargets& targets) {
    if (steps < 0) return 0;
    if (mode == 3) StraightenIfFlat(curve);
    PointD weighted[4];
    WeightBezierControlPoints(4, curve->p, weighted);

    const PathStepTableRef& table = targets.pathSteps;
    const int tableRoom = table.capacity < PathStepTableCapacity ? table.capacity : PathStepTableCapacity;
    std::uint32_t pixelSum = 0;
    std::uint32_t hitSum = 0;
    PointD previous;
    EvaluateWeightedBezier(4, weighted, &previous, 0.0);
    for (int i = 1; i <= steps; ++i) {
        PointD point;
        EvaluateWeightedBezier(4, weighted, &point, static_cast<double>(i) / steps);
        if (mode == 3) {
            // The count is raised before the write, so it is also the index of the newest record:
            // from count 0 the first chord goes to records[1]. Chords that find no room are
            // dropped without a message.
            if (table.records && table.count && *table.count >= 0 && *table.count < tableRoom) {
                PathStepRecord& record = table.records[++*table.count];
                record.startX = previous.x;
                record.startY = previous.y;
                record.endX = point.x;
                record.endY = point.y;
            }
        } else if (targets.traceLinePixels) {
            const auto packed = static_cast<std::uint32_t>(
                targets.traceLinePixels(ToPixel(previous.x), ToPixel(previous.y), ToPixel(point.x),
                                        ToPixel(point.y), mode, tolerance));
            // The halves are summed apart so that a carry from the pixels cannot spill into the
            // hits. A packed 0x00020005 adds 5 pixels and 2 hits.
            pixelSum += packed & 0xFFFFu;
            hitSum += packed >> 16;
            // Mode 2 needs only one hit, so the remaining chords are not traced and the sums cover
            // only those done so far.
            if (mode == 2 && hitSum >= 1) break;
        }
        previous = point;
    }
    return static_cast<int>(((hitSum & 0xFFFFu) << 16) | (pixelSum & 0xFFFFu));
}

// Negating the comparison makes a NaN result count as not straight; a result equal to the
// tolerance fails too.
int IsBezierStraight(const BezierD* curve, double tolerance) {
    PointD foot;
    if (!(ProjectPointOnLine(curve->p[1], curve->p[0], curve->p[3], &foot) < tolerance)) return 0;
    return ProjectPointOnLine(curve->p[2], curve->p[0], curve->p[3], &foot) < tolerance ? 1 : 0;
}

// Every point is compared with the first, so two later points may differ by up to 0.02 in x. A NaN
// coordinate gives 0.
int IsBezierVertical(const BezierD* curve) {
    for (int i = 1; i < 4; ++i)
        if (!(std::fabs(curve->p[i].x - curve->p[0].x) <= 0.01)) return 0;
    return 1;
}

int IsBezierHorizontal(const BezierD* curve) {
    for (int i = 1; i < 4; ++i)
        if (!(std::fabs(curve->p[i].y - curve->p[0].y) <= 0.01)) return 0;
    return 1;
}

// A curve goes either to the sink, as two records holding two points each and numbered 1 and 2, or
// to the in-memory list, depending on Geometry.BezierOutputToFile.
int StoreFittedBezier(const BezierD* curve, const VectorFileSink* sink) {
    constexpr std::int16_t kBezierType = 6;
    if (Geometry.BezierOutputToFile == 1) {
        if (!sink || !sink->appendRecord) return -1;
        if (sink->seekToEnd) sink->seekToEnd();
        const BezierD& c = *curve;
        if (sink->appendRecord(kBezierType, c.p[0].x, c.p[0].y, c.p[1].x, c.p[1].y, 1) < 0) return -1;
        if (sink->appendRecord(kBezierType, c.p[2].x, c.p[2].y, c.p[3].x, c.p[3].y, 2) < 0) return -1;
        return 0;
    }
    if (Geometry.BezCurveFittedCount >= 0 && Geometry.BezCurveFittedCount < BezCurveFittedCapacity) {
        Geometry.BezCurveFitted[Geometry.BezCurveFittedCount++] = *curve;
        return 0;
    }
    ShowMessage("Too many curves for one fit (at most 1000).\nThe curves fitted so far are discarded.",
                "BEZIER INFO", platform::ui::MB_OK | platform::ui::MB_ICONWARNING);
    // Emptying the list drops the whole fit, so the -1 means that no earlier curve is left in it
    // either.
    Geometry.BezCurveFittedCount = 0;
    return -1;
}
