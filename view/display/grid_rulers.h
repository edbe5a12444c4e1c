// The grid over the view, the rulers along its top and left edges with the marks that follow the
// cursor, and the cursor read-out in the status bar.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <string>

// Grid lines at multiples of the grid snap distance over the image rectangle; none while the
// view would need more than 100 lines both ways.
void DrawGrid(platform::gdi::DcHandle dc, int32_t left, int32_t top, int32_t right, int32_t bottom);

// The ruler corner and both rulers for the image rectangle (the callers pass ViewRect).
void DrawRulers(platform::gdi::DcHandle dc, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Moves the cursor marks of the rulers to the client point; x = -1 forgets them.
void DrawRulerMarks(platform::gdi::DcHandle dc, int32_t x, int32_t y);

// The image position under the client point in the status message field, in the ruler's units.
void ShowCursorCoordinates(platform::gdi::DcHandle dc, int32_t x, int32_t y);

// An image coordinate of the X (axis 0) or Y (axis 1) axis in the units of RulerType.
[[nodiscard]] double RulerValue(double v, int axis);
// The read-out "%.2f, %.2f" of an image point in the ruler's units.
[[nodiscard]] std::string FormatCursorCoordinates(double x, double y);
// A ruler label of image column or row v: "%d" in pixels, else "%.2f" of the converted value.
[[nodiscard]] std::string RulerLabel(int32_t v, int axis);
// The corner text of the ruler type: " Px", " In", "Cm" or "Ex".
[[nodiscard]] std::string RulerCornerText();
// The tick step e of a rectangle: the larger span / 100, at least 1.
[[nodiscard]] int32_t RulerTickStep(int32_t left, int32_t top, int32_t right, int32_t bottom);
// The tick length of column or row v with step e: 10, 7, 4 or 0 (no tick).
[[nodiscard]] int RulerTickLength(int32_t v, int32_t e);
