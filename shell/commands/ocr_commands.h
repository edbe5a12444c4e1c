// The OCR menu's handlers that order the recognition steps.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/window.h"

void RegisterOcrCommands();
// OCR Run > Vector (F5) and UnDo OCR > Vector (Ctrl+F5); RegisterOcrCommands registers them too.
void RegisterVectorOcrCommands();

// A left-button release while OCR > Char Size waits: a raster click measures the character under
// it, a rectangle in vector edit mode measures the vector character inside it. False when neither
// pick is on.
bool CompleteCharacterSizePick(platform::ui::WindowHandle window, platform::gdi::DcHandle dc,
                               platform::gdi::Point down, platform::gdi::Point up);
