// Filled polygons of the pre-R14 DXF as SOLID entities: gathering the rings of a POLYGON-SOLID and
// joining its holes into the outer ring, and triangulating one outline into SOLIDs.
#pragma once

#include "core/geometry/geometry_types.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class DxfOutput;
class RecordCursor;
struct ExportTransform;

// The polygon work arrays and the solid log of one pre-R14 write.
struct SolidPolygonState {
    std::vector<double> PolygonX, PolygonY;         // the outline handed to WriteDxfSolidPolygon
    std::vector<std::vector<PointD>> SeparateRings; // rings that do not all lie inside the largest
    std::FILE* SolidLog = nullptr;                  // "CDTinfo.log", open during a pre-R14 write
};
extern SolidPolygonState SolidPolygons;

inline constexpr int kSolidVertexLimit = 15999;
inline constexpr int kSolidRingLimit = 511;
inline constexpr int kTriangulationVertexLimit = 15998;

// Gathers the POLYGON-SOLID whose first record the cursor has just returned (first) and the
// records of type 26 with part 2 after it; the cursor is left on the record after the group.
// 0: the vertex or ring limit was reached, or the joined outline has fewer than 4 vertices;
// 1: one outline in PolygonX/PolygonY (holes joined into it); n >= 2: n separate rings.
int CombinePolyPolygon(RecordCursor& cursor, const struct VectorRecord& first);

// Triangulates the outline in PolygonX/PolygonY (count vertices) and writes one SOLID per triangle
// or pair of triangles with the layer text (it carries its line end). 0 written, -1 too few or too
// many vertices, 1 crossing edges that cannot be resolved (nothing written for either).
int WriteDxfSolidPolygon(DxfOutput& out, const ExportTransform& tf, int* count, const std::string& layerText);

// Appends a problem report to the solid log.
void LogSolidProblem(const char* text);
