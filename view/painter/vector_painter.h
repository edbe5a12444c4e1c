// The vector painter: every entity of the vector work file that meets an image rectangle, drawn
// into a device context through the image mapping the context carries.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>

// Paints the entities meeting the image rectangle (corners in any order) into dc, whose mapping
// takes image pixels to its device pixels (the view's mapping, a printer page's or a buffer's).
// The context gets its mapping, modes and objects back; the work file is left at its end.
void PaintVectors(platform::gdi::DcHandle dc, double left, double top, double right, double bottom);

// FindMarkedEntity(0, 0, mark, sign), answered from the records the last repaint decoded while they
// still stand for the work file (the file position and VectorRecordBuffer end the same).
[[nodiscard]] int FindMarkedEntityInView(int16_t mark, int sign);

// A pen made from the record in VectorRecordBuffer for the context's mapping: style 0 solid,
// 1 dash, 2 dot, 3 dash-dot. The caller owns it.
[[nodiscard]] platform::gdi::PenHandle CreateVectorPen(platform::gdi::DcHandle dc, int style);
