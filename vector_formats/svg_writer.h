// The SVG and SVGZ writer: the drawing and its text strings as one SVG 1.1 document in raster
// pixels, the raster optionally linked as a PNG beside it, compressed into one zlib stream for
// "svgz".
#pragma once

#include "platform/gdi/gdi_types.h"

#include <string>

// Writes to VectorStream.VectorFileStream (opened by the save dispatcher); the corners of the
// export rectangle in raster pixels, in any order. 0, also when no work file is open (nothing is
// written then); -1 after a reported failure, -4 when the stream failed.
[[nodiscard]] int WriteSvgFile(platform::gdi::DcHandle hdc, int x0, int y0, int x1, int y1);

// Six upper-case hexadecimal digits of a 0xRRGGBB value.
[[nodiscard]] std::string WriteSvgColor(unsigned rrggbb);
// The text bytes as SVG character data: the five markup characters as entities, the typographic
// quotes, bullet and dash of the Windows code page as plain characters, other bytes from 128 as
// numeric references and control characters as "?".
[[nodiscard]] std::string SvgEscapedText(const std::string& bytes);
