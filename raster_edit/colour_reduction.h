// Colour reduction of the working raster onto a built or given palette, and the change of its
// colour depth between 1, 4, 8 and 24 bits.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>

// Mode 1 builds the palette from the image with the octree quantiser, mode 0 takes the first
// colours entries of TargetPalette, any other mode keeps QuantisedPalette. apply 1 also makes the
// palette the raster's colour table (a 24-bit raster then carries a 256-entry table).
// 0, or -2 when the table cannot grow.
[[nodiscard]] int ReduceColours(platform::gdi::DcHandle hdc, int colours, int mode, int apply,
                                uint8_t* pixels);

// Converts the working raster to 1, 4, 8 or 24 bits, reducing its colours first when the depth
// shrinks. 0 (also when nothing was to do), -2 no memory, -3 the new bitmap could not be made (the
// raster is then left as it was). A depth change cannot be undone: the raster undo files and the
// colour-table snapshot are dropped.
[[nodiscard]] int ChangeColourDepth(platform::gdi::DcHandle hdc, int bits);
