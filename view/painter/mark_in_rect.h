// The area engine of vector editing: every entity wholly inside a rectangle or the drawn polygon
// is edited by the armed area tool, shown at once as feedback, and the area repainted.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

// x1, y1, x2, y2: two opposite corners in image pixels, in any order; the area is closed and one
// pixel wider at its far edges. dc carries the view's image mapping and keeps it.
void MarkVectorsInRect(platform::ui::WindowHandle window, platform::gdi::DcHandle dc, double x1, double y1,
                       double x2, double y2);

// The even-odd test of a point against AreaMark.DrawnPolygon.
[[nodiscard]] bool IsPointInDrawnPolygon(double x, double y);
