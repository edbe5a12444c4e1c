// The whole-drawing passes over the work file and the text strings: marking, duplicating,
// finding, deleting by type, the extents frame and the entity statistics.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>

// A pass visits the records from firstVector and the text strings from firstText (-1: none) whose
// mark equals mark and whose type (length) has the sign (0 any, 1 live, -1 deleted). typeChange: 0
// keeps the type, -1 or above sets typeChange x |type|, -2 negates it, below -2 keeps it.
[[nodiscard]] int16_t ApplyTypeChange(int typeChange, int16_t type);
[[nodiscard]] int32_t ApplyLengthChange(int typeChange, int32_t length);

// Gives newMark and the type change to every selected entity of the current draw colour; the
// number changed.
int ChangeEntityMarks(platform::gdi::DcHandle dc, int firstVector, int firstText, int16_t mark, int sign,
                      int16_t newMark, int typeChange);
// Appends a changed copy of every selected record and text string; the number of copies.
int DuplicateMarkedEntities(platform::gdi::DcHandle dc, int firstVector, int firstText, int16_t mark,
                            int sign, int16_t newMark, int typeChange);
// 1 when a record or text string carries mark with a type (length) of the sign, else 0.
[[nodiscard]] int FindMarkedEntity(int firstVector, int firstText, int16_t mark, int sign);
// Deletes every live record of the type; the number deleted, -1 without a work file.
int DeleteVectorsOfType(int ignored, int16_t type);
// Four selected frame lines (type 44) around the selected live entities; 0.
int AppendExtentsFrame();

struct VectorStatisticsRecord {
    double Line = 0, Circle = 0, Arc = 0, Polyline = 0, Point = 0, Bezier = 0, ArrowLine = 0, DashLine = 0,
           DashDotLine = 0, DotLine = 0, HatchLine = 0, RasterObjects = 0, TextStrings = 0, TextAreaBoxes = 0,
           CircleSolid = 0, Polygon = 0, PolygonTemplate = 0, PolygonSolid = 0, PolyPolygonSolid = 0,
           PolyBezier = 0, PolyBezierSolid = 0, Total = 0, Groups = 0;
};
extern VectorStatisticsRecord VectorStatistics;

// Where the last duplicate pass put its first copies (-1 when none), for the paste commands.
struct DuplicateResultState {
    int32_t FirstCopiedVector = -1;
    int32_t FirstCopiedText = -1;
};
extern DuplicateResultState DuplicateResult;

// Fills VectorStatistics from record first on; the total.
int CountVectorEntities(platform::gdi::DcHandle dc, int first);
