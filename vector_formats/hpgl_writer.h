// The HPGL writer: the drawing as an HPGL plot file, every entity of the work file in record order
// and then every text string as a label.
#pragma once

#include "platform/gdi/gdi_types.h"

// Writes to VectorStream.VectorFileStream (opened by the save dispatcher), lines ending in CR LF,
// coordinates in export units with y upward. 0, also without a work file (nothing is written
// then); -1 when the text store cannot be read (after its message) or a write failed.
[[nodiscard]] int WriteHpglFile(platform::gdi::DcHandle hdc);
