// ZSoft PCX files: the 128-byte header, byte-run rows, bit and byte planes, the 256-colour trailer.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/system/byte_reader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class DecodedRaster;

struct PcxLayout {
    int Version = 0;
    int BitsPerPlane = 1;
    int Planes = 1;
    int BytesPerLine = 0; // per plane, as the file codes its rows
};

// Parses the header into the raster's header and colour table and leaves the reader at byte
// 128. 0, -1 not a PCX file this reader takes (or sizes it cannot describe), -2 no memory.
[[nodiscard]] int ReadPcxHeader(platform::system::ByteReader& in, DecodedRaster& raster, PcxLayout* layout);
// Decodes one coded row into buffer; a run that passes the end is cut there. The number of bytes
// produced (fewer than length when the data end first).
int DecodePcxRow(platform::system::ByteReader& in, uint8_t* buffer, size_t length);
// Codes a row into target (at most targetSize bytes); the number of bytes produced, 0 when the
// target is too small.
size_t EncodePcxRow(const uint8_t* source, size_t length, uint8_t* target, size_t targetSize);
// Packs the planes of one row (planes x bytesPerLine bytes) into width pixels of planes x bits.
void InterleavePcxPlanes(const uint8_t* planeRow, uint8_t* out, int width, const PcxLayout& layout);

// Reads the PCX file in `bytes` into the working raster. A RasterReadResult (raster_results.h).
[[nodiscard]] int ReadPcxFile(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes);
// Writes the working raster (or the Save Part As area) to RasterSaveName. 0, -1, -2, -3, -4.
[[nodiscard]] int WritePcxFile();
