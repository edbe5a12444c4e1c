// Extents of arcs, Bezier curves, marked entities and text strings, with the empty box.
#include "core/vector_store/vector_extents.h"

#include "core/geometry/bezier.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"

#include <algorithm>
#include <cmath>

// Computes bounding boxes by widening a box point by point, starting from the empty one with
// minima of DBL_MAX and maxima of 0. Arcs and Bezier curves are sampled into boxes of their own,
// which are then merged. For marked entities the work file is read forward once, one record ahead,
// and arcs, curves and chains that span several records are gathered from their first record on;
// the text table is then walked with the same mark and sign test. Reads go through the shared
// VectorStore.VectorRecordBuffer, so a record needed after the next read has to be copied first.
void ExtentsBox::Widen(double x, double y) {
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
}

// other must already hold a point: the DBL_MAX minima of an empty box would pass through the point
// version and become the maxima too.
void ExtentsBox::Widen(const ExtentsBox& other) {
    Widen(other.minX, other.minY);
    Widen(other.maxX, other.maxY);
}

// Exact comparison works because an untouched box still holds its starting values. The single
// point (-5, -3) leaves the maxima at 0 but moves the minima off DBL_MAX, so that box is not
// empty.
int IsEmptyExtents(double minX, double minY, double maxX, double maxY) {
    const bool empty = minX == DBL_MAX && minY == DBL_MAX && maxX == 0.0 && maxY == 0.0;
    const bool zero = minX == 0.0 && minY == 0.0 && maxX == 0.0 && maxY == 0.0;
    return empty || zero ? 1 : 0;
}

void GetArcExtents(ExtentsBox* out, platform::gdi::DcHandle, double cx, double cy, double r, double sx,
                   double sy, double ex, double ey) {
    if (r == 0.0) {
        *out = {cx, cy, cx, cy};
        return;
    }
    double a = 360.0, b = 0.0;
    const bool wholeCircle = sx + sy + ex + ey == 0.0;
    if (!wholeCircle) {
        a = std::atan2(sy - cy, sx - cx) * RadiansToDegrees;
        b = std::atan2(ey - cy, ex - cx) * RadiansToDegrees;
        if (a < 0) a += 360.0;
        if (b < 0) b += 360.0;
        // The sweep runs upward from the end angle b to the start angle a. With a = 10 and b =
        // 350, b becomes -10, so the samples cover the 20 degrees across zero and not the other
        // 340.
        if (a < b) b -= 360.0;
    }
    // A whole circle has no end points; its all-zero ends would pull the box to the origin.
    ExtentsBox box;
    // Holding the maxima at 0 or more gives the same box as widening the empty one by both end
    // points.
    if (!wholeCircle)
        box = {std::min(sx, ex), std::min(sy, ey), std::max(0.0, std::max(sx, ex)),
               std::max(0.0, std::max(sy, ey))};
    // The step is kept in single precision, as the drawn arcs and stored extents were computed.
    for (float f = 0.03125f; f <= 0.96875f; f += 0.03125f) {
        // f moves in steps of 1/32, exact in binary, so the loop takes 31 inner points; an arc's
        // two ends are already in the box.
        const double angle = (b + static_cast<double>(f) * (a - b)) * DegreesToRadians;
        box.Widen(cx + r * std::cos(angle), cy + r * std::sin(angle));
    }
    *out = box;
}

void GetBezierExtents(ExtentsBox* out, platform::gdi::DcHandle, const PointD controls[4], int samples) {
    ExtentsBox box;
    // At least one interval keeps the division by samples from being by 0; 1 evaluates just the
    // two ends of the curve.
    if (samples < 1) samples = 1;
    PointD weighted[4];
    WeightBezierControlPoints(4, controls, weighted);
    for (int i = 0; i <= samples; ++i) {
        PointD p;
        EvaluateWeightedBezier(4, weighted, &p, static_cast<double>(i) / samples);
        box.Widen(p.x, p.y);
    }
    if (VectorViewOptions.ShowBezierControls == 1) {
        box.Widen(controls[1].x, controls[1].y);
        box.Widen(controls[2].x, controls[2].y);
    }
    *out = box;
}

namespace {

int SignOf(int v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}
// A value of 0 has sign 0, so it passes only when sign is 0.
bool SignPasses(int sign, int value) {
    return sign == 0 || SignOf(value) == sign;
}
bool IsChainType(int type) {
    return type == kVectorPolyline || type == kVectorPolygon || type == kVectorPolygonTemplate ||
           type == kVectorPolygonSolid;
}
// A non-zero y2 in an arc's first record marks it as a piece of a chain.
bool IsChainArc(const VectorRecord& r) {
    return std::abs(r.type) == kVectorArc && r.part == 1 && r.y2 != 0.0;
}

void WidenByRecord(ExtentsBox& box, const VectorRecord& r) {
    box.Widen(r.x1, r.y1);
    box.Widen(r.x2, r.y2);
}

// Reads an arc's second record and widens by the arc; false at the end of the file.
bool WidenByArc(ExtentsBox& box, const VectorRecord& first) {
    // first must be a copy, not the shared buffer, since this read overwrites it. The first record
    // gives centre and radius (x1, y1, x2), the second the two end points.
    if (ReadNextVectorRecord() != 0) return false;
    const VectorRecord& second = VectorStore.VectorRecordBuffer;
    ExtentsBox arc;
    GetArcExtents(&arc, {}, first.x1, first.y1, first.x2, second.x1, second.y1, second.x2, second.y2);
    box.Widen(arc);
    return true;
}

void WidenByVectors(ExtentsBox& box, int firstVector, int16_t mark, int sign, int firstOnly) {
    SeekVectorWorkFile(static_cast<int64_t>(firstVector) * static_cast<int64_t>(kVectorRecordSize));
    bool haveNext = ReadNextVectorRecord() == 0;
    while (haveNext) {
        // At the top of each turn the buffer holds a record not yet examined, so every branch must
        // end by reading one ahead.
        const VectorRecord r = VectorStore.VectorRecordBuffer;
        const int type = std::abs(r.type);
        if (!SignPasses(sign, r.type) || r.mark != mark) {
            haveNext = ReadNextVectorRecord() == 0;
            continue;
        }
        if (type == kVectorArc && r.part == 1) {
            WidenByArc(box, r);
            haveNext = ReadNextVectorRecord() == 0;
        } else if (type == kVectorBezier && r.part == 1) {
            if (ReadNextVectorRecord() == 0) {
                const VectorRecord& s = VectorStore.VectorRecordBuffer;
                const PointD controls[4] = {{r.x1, r.y1}, {r.x2, r.y2}, {s.x1, s.y1}, {s.x2, s.y2}};
                ExtentsBox curve;
                GetBezierExtents(&curve, {}, controls, 32);
                box.Widen(curve);
            }
            haveNext = ReadNextVectorRecord() == 0;
        } else if (r.part == 1 && (IsChainType(type) || (type == kVectorFrameLine && firstOnly == 1))) {
            // Frame lines count as a chain only for firstOnly, where the four edges form one
            // entity; otherwise each edge is taken alone. The head's mark and sign decide for the
            // whole chain, as the pieces are not tested again.
            WidenByRecord(box, r);
            // The chain runs on through its continuation records and arc pieces; the record that
            // ends it is examined on its own.
            haveNext = ReadNextVectorRecord() == 0;
            while (haveNext) {
                const VectorRecord n = VectorStore.VectorRecordBuffer;
                const int nType = std::abs(n.type);
                if (n.part == 2 && (IsChainType(nType) || nType == kVectorFrameLine)) {
                    WidenByRecord(box, n);
                } else if (IsChainArc(n)) {
                    // Its points are a centre and a radius, not drawing points; the arc box covers it.
                    if (!WidenByArc(box, n)) {
                        haveNext = false;
                        break;
                    }
                } else {
                    break;
                }
                haveNext = ReadNextVectorRecord() == 0;
            }
        } else {
            WidenByRecord(box, r);
            haveNext = ReadNextVectorRecord() == 0;
        }
        if (firstOnly == 1) return;
    }
}

} // namespace

void GetVectorExtents(ExtentsBox* out, platform::gdi::DcHandle dc, int firstVector, int firstText,
                      int16_t mark, int sign, int firstOnly) {
    ExtentsBox box;
    if (firstVector >= 0 && VectorWorkFileOpen()) WidenByVectors(box, firstVector, mark, sign, firstOnly);
    if (firstText >= 0) {
        for (int i = firstText; i <= TextStrings.TextStringLast; ++i) {
            const TextStringRecord& t = TextStrings.TextStringTable[static_cast<size_t>(i)];
            if (!SignPasses(sign, t.Length) || t.Mark != mark) continue;
            double covered[4] = {0, 0, 0, 0};
            MeasureTextStringCovered(covered, dc, i);
            // An unmeasured string leaves covered at zero; widening by it would drag the minima to
            // the origin.
            if (IsEmptyExtents(covered[0], covered[1], covered[2], covered[3]) == 0) {
                box.Widen(covered[0], covered[1]);
                box.Widen(covered[2], covered[3]);
            }
            if (firstOnly == 1) break;
        }
    }
    *out = box;
}
