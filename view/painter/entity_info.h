// The texts of the tracking tooltip: an entity's description, the "Snap to:" line, the node text
// and a text string's description.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <cstdint>
#include <string>

// The lines of an entity whose first record is at the byte position, joined with line breaks;
// empty for a record that is not an entity's first or a type without a description.
[[nodiscard]] std::string EntityInfoText(int64_t position);
// "Snap to: " and the entity's type name.
[[nodiscard]] std::string SnapInfoText(int64_t position);
// "Entity: NODE".
[[nodiscard]] std::string NodeInfoText();
// The description of text string index (its second line is empty).
[[nodiscard]] std::string TextStringInfoText(int index);

// Shows EntityInfoText in the tracking tooltip at (x, y): -1 while entity information is off, else 0
// (also when the record is not a first record, which shows nothing). The work file is put back at
// the position.
int FormatEntityInfo(platform::ui::WindowHandle window, platform::gdi::DcHandle dc, int64_t position, int x,
                     int y);
// Shows SnapInfoText: -1 while the pen type is not Draw (penTypeDraw 0), else 0.
int FormatSnapInfo(platform::ui::WindowHandle window, platform::gdi::DcHandle dc, int64_t position, int x,
                   int y, int penTypeDraw = 1);
