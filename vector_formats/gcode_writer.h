// The CNC program writer: the drawing as G-code blocks, every entity cut in one or more depth
// passes, with the depths, Bezier treatment and arc direction of the CNC export settings.
#pragma once

#include "platform/gdi/gdi_types.h"

// Writes the program to VectorStream.VectorFileStream (opened by the save dispatcher). 0, also
// when no work file is open (nothing is written then); -4 when the stream failed.
[[nodiscard]] int WriteGcodeFile(platform::gdi::DcHandle hdc);
