// BEZIER records in DXF output: as polylines, as one exact spline, or as arcs that follow the
// curve and merge across consecutive curves; and the ARC entity of both dialects.
#pragma once

#include "core/geometry/geometry_types.h"
#include "core/vector_store/vector_record.h"
#include "vector_formats/export_scale.h"

class DxfOutput;

enum : int { kDxfDialectPreR14 = 6, kDxfDialectR14 = 14 };

// One ARC through the first, second and fourth point (work-file coordinates). aci and rgb colour
// it, width is the pen width of the BEZIER being converted. 0.
int WriteDxfCircleOrArc(DxfOutput& out, const ExportTransform& tf, const PointD points[4], int layerMode,
                        int aci, int32_t rgb, int dialect, double largestWidth, double width);

// The arc of one writer call still waiting for the next curve, in work-file coordinates.
struct PendingBezierArc {
    bool active = false;
    PointD start, second, third, end, middle;
    int aci = 0;
    int32_t rgb = 0;
    double width = 0.0;
};

// The context of one writer call for its BEZIER records.
struct BezierWriteContext {
    DxfOutput* out = nullptr;
    ExportTransform tf;
    int dialect = kDxfDialectR14;
    int layerMode = 0; // 1 type layers
    double largestWidth = 0.0;
    PendingBezierArc pending;
};

// Writes the BEZIER whose records are first and second by the settings; nextIsBezier tells the arc
// conversion whether the chain may go on into the next record.
void WriteDxfBezier(BezierWriteContext& ctx, const VectorRecord& first, const VectorRecord& second,
                    bool nextIsBezier);
// Writes a pending arc, if any.
void FlushPendingBezierArc(BezierWriteContext& ctx);

// The control points of a BEZIER pair.
void BezierControlPoints(const VectorRecord& first, const VectorRecord& second, PointD points[4]);
// The n + 1 points of n chords of the curve, at t = i / n.
void BezierChordPoints(const PointD controls[4], int n, PointD* points);
