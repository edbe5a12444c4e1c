// Helpers shared by the geometry tests: a clean geometry state per test and a step table.
#pragma once

#include "core/geometry/geometry.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <vector>

class GeometryTest : public morvanta::test::CleanStateTest {};

// A step table of the tracker's shape: records 1..capacity plus the unused record 0 and one guard.
struct StepTable {
    std::vector<PathStepRecord> records = std::vector<PathStepRecord>(PathStepTableCapacity + 2);
    int count = 0;
    PathStepTableRef Ref() { return {records.data(), &count, PathStepTableCapacity}; }
    void Add(double x1, double y1, double x2, double y2) {
        PathStepRecord& r = records[++count];
        r.startX = x1;
        r.startY = y1;
        r.endX = x2;
        r.endY = y2;
    }
};

inline PointD EvaluateAt(const BezierD& c, double t) {
    PointD w[4];
    WeightBezierControlPoints(4, c.p, w);
    PointD out;
    EvaluateWeightedBezier(4, w, &out, t);
    return out;
}
