// The text strings inside a rectangle or the drawn polygon selected, recoloured or deleted by the
// vector editor's area action.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/window.h"

#include <array>

// How the area action treats the strings, read at the time of the call.
struct TextAreaModes {
    int PolygonSelect = 0;      // the area is AreaMark.DrawnPolygon, not the rectangle
    int VectorAreaEdit = 0;     // 1 selects, deletes or recolours; 0 erases
    int VectorEraseMode = 0;    // with VectorAreaEdit: the strings are deleted (with undo)
    int VectorRecolourMode = 0; // with VectorAreaEdit: the strings take the drawing colour (with undo)
};

// Marks, recolours or deletes the strings in the area by the modes; the box {min x, min y, max x,
// max y} of the normalised rectangle widened over every string left marked.
std::array<double, 4> SelectTextStringsInArea(platform::ui::WindowHandle window, platform::gdi::DcHandle dc,
                                              double x0, double y0, double x1, double y1,
                                              const TextAreaModes& modes);

// The area action's modes as the shell's area tools have them now.
[[nodiscard]] TextAreaModes CurrentTextAreaModes();
