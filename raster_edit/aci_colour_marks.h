// The ACI colours a drawing uses, marked for the DXF writers' layer and colour tables.
#pragma once

#include <cstdint>

// One flag per ACI index, set by the two markers below and read by the DXF writers right after.
struct AciColourMarksState {
    uint8_t AciColourUsed[256] = {};
};
extern AciColourMarksState AciColourMarks;

// Marks the nearest ACI colour of every vector record considered from firstRecord to the end of the
// work file; 1 when each carries its type's default colour index, else 0 (1 with no work file).
[[nodiscard]] int MarkVectorAciColours(int64_t firstRecord);
// The same for the live text strings, whose default colour index is 6.
[[nodiscard]] int MarkTextAciColours();
