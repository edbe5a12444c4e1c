// An open chain through the curve fitter, written as Bezier curves and lines.
#include "vectorize/optimiser/curve_snapper.h"

#include "core/geometry/bezier.h"
#include "core/geometry/bezier_fit.h"
#include "core/geometry/state.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_record.h"
#include "vectorize/tracking/state.h"

#include <vector>

namespace curves {

// The fitter works from the path-step table, in which records 1 to PathStepCount hold the chain;
// links only names the segments to drop once the curves are written.
void CurveSnapper::JudgeBeziers(const std::vector<Link>& links) {
    const int n = PathTracking.PathStepCount;
    for (int i = 1; i <= n; ++i) {
        // The shift is made in place and not undone here, so whatever reads these records
        // afterwards gets the shifted coordinates.
        PathStepRecord& r = PathTracking.RegionStepTable[i];
        r.startX += offset_;
        r.startY += offset_;
        r.endX += offset_;
        r.endY += offset_;
    }
    const bool outlined = VectorizationType.ContourMap != 0 || VectorizationType.Outline != 0;
    Geometry.BezCurveFittedCount = 0;
    const int savedOutput = Geometry.BezierOutputToFile;
    Geometry.BezierOutputToFile = 0;
    Geometry.SmoothFittedJoins = 1;
    FitContext context;
    context.pathSteps = PathStepsRef();
    context.joins.BiasOrthogonal = VectorizationSettings.Orthogonal == 1 ? 1 : 0;
    context.joins.DeviationFactor = VectorizationSettings.DeviationFactor;
    // An outline's straight sides and corners are the ink's: its curves keep to the chain.
    context.holdTolerance = VectorizationType.Outline != 0;
    const int fitted = FitBeziersToPathSteps(0.04, 1, outlined ? 1 : 0, context);
    // Put back before the result is tested, so that a failed fit also leaves the caller's setting
    // as it was.
    Geometry.BezierOutputToFile = savedOutput;
    if (fitted != 0) return;
    std::vector<Record> records;
    for (int i = 0; i < Geometry.BezCurveFittedCount; ++i) {
        const BezierD& c = Geometry.BezCurveFitted[i];
        if (!outlined && IsBezierStraight(&c, 0.01) == 1) {
            records.push_back({kVectorLine, c.p[0].x, c.p[0].y, c.p[3].x, c.p[3].y, 1});
        } else {
            // A curve takes two records, its first two control points and then its last two, so
            // two curves and one line make five records.
            records.push_back({kVectorBezier, c.p[0].x, c.p[0].y, c.p[1].x, c.p[1].y, 1});
            records.push_back({kVectorBezier, c.p[2].x, c.p[2].y, c.p[3].x, c.p[3].y, 2});
        }
    }
    Geometry.BezCurveFittedCount = 0;
    // The segments are dropped only after the write succeeds; a failed one stops the run with the
    // chain's kinds unchanged.
    if (!WriteEntity(records)) return StopWith(nullptr);
    for (const Link& l : links)
        ChangeKind(l.pointAtP, SegmentKindDropped);
    touched_.clear();
}

} // namespace curves
