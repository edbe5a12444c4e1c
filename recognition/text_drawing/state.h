// The records of text drawing and outline conversion: which strings the painter draws, and the
// part marker that runs through one conversion to POLYGON-SOLID records.
#pragma once

#include <cstdint>

struct TextDrawingState {
    // -1 only strings with a negative mark (drawn with R2_NOT), 1 only marks of 0 or more, any
    // other value every string.
    int32_t RepaintMarkFilter = 0;
    // The first string the painter draws; a run that draws only its own strings sets it.
    int32_t FirstDrawnTextString = 0;
    // 1 while the Rasterize command draws the drawing into the PasteBuffer.
    int32_t RasterizingDrawing = 0;
    // The part marker of POLYGON-SOLID output, carried from record to record of a conversion.
    int16_t PolygonPartMarker = 0;
};
extern TextDrawingState TextDrawing;

// Puts every record of this folder back to its start values.
void ResetTextDrawingState();
