// What the vector tools share for reading the work file: records by byte position, the type
// families and the draw-colour filter.
#pragma once

#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"

#include <cmath>
#include <cstdint>

namespace vector_edit {

inline constexpr int64_t kRecordBytes = static_cast<int64_t>(kVectorRecordSize);

// The record at a byte position; false past the end or with no work file.
inline bool ReadRecordAt(int64_t position, VectorRecord* out) {
    if (position < 0 || position % kRecordBytes != 0) return false;
    if (ReadVectorRecord(position / kRecordBytes) != 0) return false;
    *out = VectorStore.VectorRecordBuffer;
    return true;
}

inline bool WriteRecordAt(int64_t position, const VectorRecord& r) {
    if (WriteVectorRecordAtPosition(position, r) != 0) return false;
    FlushVectorWorkFile();
    return true;
}

// The records a pass may read: the count, and never past the file's end.
inline int64_t RecordsToScan() {
    const int64_t onDisk = VectorWorkFileRecordsOnDisk();
    const int64_t count = VectorStore.VectorRecordCount;
    return count < onDisk ? count : onDisk;
}

inline bool IsStraightType(int type) {
    return type == kVectorLine || (type >= kVectorArrowLine1 && type <= kVectorDotLine);
}
inline bool IsPolylineType(int type) {
    return type == kVectorPolyline || (type >= kVectorPolygon && type <= kVectorPolygonSolid);
}
// Every record one segment: the straight types and the polyline types.
inline bool IsLineType(int type) {
    return IsStraightType(type) || IsPolylineType(type);
}
inline bool IsCircleType(int type) {
    return type == kVectorCircle || type == kVectorCircleSolid;
}
inline bool IsBezierType(int type) {
    return type == kVectorBezier || type == kVectorPolyBezier || type == kVectorPolyBezierSolid;
}
inline bool IsPolylineArc(const VectorRecord& r) {
    return r.type == kVectorArc && r.part == 1 && r.y2 != 0.0;
}

inline bool WithinSquare(double ax, double ay, double bx, double by, double tolerance) {
    return std::fabs(ax - bx) <= tolerance && std::fabs(ay - by) <= tolerance;
}
inline bool IsDegenerate(const VectorRecord& r, double tolerance) {
    return WithinSquare(r.x1, r.y1, r.x2, r.y2, tolerance);
}

// While a drawing colour is chosen only records of its colour count.
bool PassesColourFilter(const VectorRecord& r);

} // namespace vector_edit
