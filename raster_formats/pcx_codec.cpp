// PCX reader and writer: version 5 files with their 256-colour trailer, 16-colour header palettes,
// bit planes interleaved into packed pixels, and 24-bit images as three byte planes.
#include "raster_formats/pcx_codec.h"

#include "core/colour/aci_colour_table.h"
#include "core/raster/state.h"
#include "platform/gdi/dib.h"
#include "platform/system/atomic_file.h"
#include "raster_formats/bmp_codec.h"
#include "raster_formats/codec_support.h"
#include "raster_formats/decoded_raster.h"
#include "raster_formats/state.h"
#include "services/services.h"

#include <algorithm>
#include <cstring>

using platform::gdi::RgbQuad;
using platform::system::ByteReader;

// Turns run-coded PCX bytes into a raster and writes the working raster back in the same format.
// On load the header step fills a PcxLayout and the colour table and leaves the reader at the
// first coded row; rows are then decoded in file order, interleaved if there are several planes,
// cut to the tile chosen by the user and passed on by Adopt. On save the area from
// GetRasterSaveArea is coded row by row, its colours going into the header or a trailer as the
// version requires. Runs are not carried from one row call to the next.
int ReadPcxHeader(ByteReader& in, DecodedRaster& raster, PcxLayout* layout) {
    RasterFormats.RasterByteOrder = 1;
    if (!in.Seek(0)) return -1;
    const uint8_t manufacturer = in.U8();
    layout->Version = in.U8();
    in.U8(); // encoding: every writer codes its rows
    layout->BitsPerPlane = in.U8();
    const int xmin = ReadRasterWord(in);
    const int ymin = ReadRasterWord(in);
    const int xmax = ReadRasterWord(in);
    const int ymax = ReadRasterWord(in);
    const int hres = ReadRasterWord(in);
    const int vres = ReadRasterWord(in);
    uint8_t headerPalette[48];
    in.Read(headerPalette, sizeof(headerPalette));
    in.U8();
    layout->Planes = in.U8();
    layout->BytesPerLine = ReadRasterWord(in);
    if (!in.Ok() || manufacturer != 10) return -1;
    const int bits = layout->BitsPerPlane;
    const int planes = layout->Planes;
    const int depth = bits * planes;
    if ((bits != 1 && bits != 2 && bits != 4 && bits != 8) || planes < 1 || planes > 4) return -1;
    // Pairs such as 1x4, 2x2 and 8x3 pass; 8x2 and 8x4 are refused because they give depths of 16
    // and 32.
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24) return -1;
    if (xmax < xmin || ymax < ymin) return -1;
    // Both corners are inclusive, so xmin 0 and xmax 639 give 640 pixels.
    const int64_t width = int64_t(xmax) - xmin + 1;
    const int64_t height = int64_t(ymax) - ymin + 1;
    // The coded line must hold the pixels; the raster's own rows come from width and depth.
    if (int64_t(layout->BytesPerLine) * 8 < width * bits) return -1;
    // A run byte pair gives at most 63 bytes, so the rows must fit the data that follow.
    const uint64_t codedRow = uint64_t(layout->BytesPerLine) * uint64_t(planes);
    // Two coded bytes give at most 63, a ratio of 31.5 rounded up to 32. The size test keeps the
    // unsigned subtraction from wrapping on data shorter than the header.
    if (!FitsCompressionRatio(codedRow * uint64_t(height), in.Size() > 128 ? in.Size() - 128 : 0, 32))
        return -1;
    // Depth 4 gives 16 table entries and depth 24 gives none, which also decides the error code if
    // Describe refuses.
    const size_t colours = depth > 23 ? 0 : size_t(1) << depth;
    if (!raster.Describe(width, height, depth, colours)) return colours > 0 ? -2 : -1;
    auto& h = raster.Header();
    h.biXPelsPerMeter = hres;
    h.biYPelsPerMeter = vres;
    auto& table = raster.Info().bmiColors;
    if (depth == 8) {
        const size_t size = in.Size();
        // The trailer is the marker byte 12 and 256 red, green, blue triples, found by counting
        // 769 bytes back from the end. The minimum of 897 bytes keeps it from overlapping the
        // header.
        if (size >= 128 + 769 && in.Data()[size - 769] == 12) {
            const uint8_t* p = in.Data() + size - 768;
            for (size_t i = 0; i < 256; ++i)
                table[i] = RgbQuad{p[3 * i + 2], p[3 * i + 1], p[3 * i], 0};
        } else {
            // A missing trailer does not stop the load: the table is filled from AciColourTable
            // and the pixels are read as usual.
            ShowMessage("Could not locate the color palette?\nA default palette will be used.",
                        "PCX File Error");
            for (size_t i = 0; i < 256; ++i)
                table[i] = RgbQuad{uint8_t(AciColourTable[i][2]), uint8_t(AciColourTable[i][1]),
                                   uint8_t(AciColourTable[i][0]), 0};
        }
    } else if (depth == 1) {
        // One-bit images get fixed black and white here; the palette in the header is not
        // consulted.
        table[0] = RgbQuad{0, 0, 0, 0};
        table[1] = RgbQuad{255, 255, 255, 0};
    } else if (depth == 4) {
        for (size_t i = 0; i < 16; ++i)
            table[i] = RgbQuad{headerPalette[3 * i + 2], headerPalette[3 * i + 1], headerPalette[3 * i], 0};
    }
    // The fields read so far end before byte 128, so the reader must skip the rest of the header
    // or DecodePcxRow would take it for coded data.
    return in.Seek(128) ? 0 : -1;
}

// A byte below 192 stands for itself; from 192 up its low six bits count repeats of the next byte.
// C5 07 therefore gives five bytes of 07.
int DecodePcxRow(ByteReader& in, uint8_t* buffer, size_t length) {
    size_t produced = 0;
    while (produced < length) {
        const uint8_t code = in.U8();
        if (!in.Ok()) break;
        if (code >= 192) {
            const uint8_t value = in.U8();
            if (!in.Ok()) break;
            // With 8 of 10 bytes produced, a run of 5 is cut to 2 and the other 3 are dropped. A
            // count of zero consumes its value byte and produces nothing.
            const size_t run = std::min<size_t>(code & 63, length - produced);
            std::memset(buffer + produced, value, run);
            produced += run;
        } else {
            buffer[produced++] = code;
        }
    }
    return int(produced);
}

// Each step takes the longest run of equal bytes, up to 63, because 192 + 63 fills the code byte.
// On a return of 0 the target may already hold part of the row.
size_t EncodePcxRow(const uint8_t* source, size_t length, uint8_t* target, size_t targetSize) {
    size_t out = 0;
    for (size_t i = 0; i < length;) {
        size_t run = 1;
        while (i + run < length && run < 63 && source[i + run] == source[i])
            ++run;
        // Single bytes below 64 go out bare and others as a pair: 07 stays 07, but C8 becomes C1
        // C8. Left bare, C8 would be read as a run of 8.
        if (run == 1 && source[i] < 64) {
            if (out + 1 > targetSize) return 0;
            target[out++] = source[i];
        } else {
            if (out + 2 > targetSize) return 0;
            target[out++] = uint8_t(192 + run);
            target[out++] = source[i];
        }
        i += run;
    }
    return out;
}

// Expects planeRow to hold the planes one after another, BytesPerLine apart, as DecodePcxRow
// leaves them.
void InterleavePcxPlanes(const uint8_t* planeRow, uint8_t* out, int width, const PcxLayout& layout) {
    const int bits = layout.BitsPerPlane;
    const int planes = layout.Planes;
    const size_t line = size_t(layout.BytesPerLine);
    if (bits == 8) {
        // Planes red, green, blue become the blue, green, red bytes of the raster.
        for (int x = 0; x < width; ++x)
            for (int p = 0; p < planes; ++p)
                out[size_t(x) * size_t(planes) + size_t(p)] =
                    planeRow[size_t(planes - 1 - p) * line + size_t(x)];
        return;
    }
    const int depth = bits * planes;
    const int mask = (1 << bits) - 1;
    // The packed bytes are built with OR below, so bits left from the previous row would show
    // through.
    std::memset(out, 0, (size_t(width) * size_t(depth) + 7) / 8);
    for (int x = 0; x < width; ++x) {
        int value = 0;
        // Starting at the highest plane leaves plane 0 in the lowest bits: samples 1, 0, 1, 1 from
        // plane 3 down to plane 0 make 11.
        for (int p = planes - 1; p >= 0; --p) {
            const uint8_t* plane = planeRow + size_t(p) * line;
            const int bit = x * bits;
            // The leftmost pixel sits in the high bits. With 2 bits per plane, pixel 5 starts at
            // bit 10, so byte 1 is shifted right by 4.
            const int sample = (plane[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
            value = (value << bits) | sample;
        }
        // At depth 4, pixel 2 starts at bit 8 and fills the high half of byte 1; pixel 3 starts at
        // bit 12 and fills the low half.
        const int at = x * depth;
        if (depth == 8)
            out[x] = uint8_t(value);
        else if (depth == 4)
            out[at >> 3] |= uint8_t(value << (4 - (at & 7)));
        else
            out[at >> 3] |= uint8_t(value << (7 - (at & 7)));
    }
}

int ReadPcxFile(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes) {
    ByteReader in(bytes);
    DecodedRaster raster;
    PcxLayout layout;
    const int header = ReadPcxHeader(in, raster, &layout);
    if (header != 0) return header;
    // Taken before PromptTiledLoad is handed the raster, because interleaving needs the full row
    // width of the file.
    const int width = raster.Header().biWidth;
    const int depth = raster.Header().biBitCount;
    // One row's planes are decoded in a single call, so the buffer holds all of them.
    const size_t codedBytes = size_t(layout.BytesPerLine) * size_t(layout.Planes);
    std::vector<uint8_t> coded, packed;
    try {
        coded.assign(codedBytes, 0);
        packed.assign(size_t(raster.Stride()), 0);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (PromptTiledLoad(raster, &x0, &x1, &y0, &y1) != 0) return -5;
    ShowStatusMessage("Allocating Image Memory ..");
    if (raster.Allocate(dc) != 0) return -3;
    const int progressEvery = std::max(1, (y1 + 10) / 10);
    ShowProgressStep(0);
    ShowStatusMessage("Reading Raster File ..");
    const size_t left = size_t(int64_t(x0) * depth / 8);
    const size_t keep = std::min<size_t>(size_t(raster.Stride()), packed.size() - left);
    int decodedRows = 0;
    // Coded rows vary in length and nothing here indexes them, so rows above y0 must be decoded
    // too, just to reach the next one. They are not stored.
    for (int r = 0; r <= y1; ++r) {
        // A row cut short by the end of the data is dropped whole, and decodedRows keeps the count
        // of complete ones.
        if (DecodePcxRow(in, coded.data(), codedBytes) < int(codedBytes)) break;
        decodedRows = r + 1;
        const uint8_t* row = coded.data();
        if (layout.Planes > 1) {
            InterleavePcxPlanes(coded.data(), packed.data(), width, layout);
            row = packed.data();
        }
        if (r >= y0) {
            // A single-plane row is copied straight from the coded line, whose length need not
            // match the raster's stride, so the copy is bounded by both.
            const size_t available = layout.Planes > 1 ? packed.size() : codedBytes;
            if (left < available)
                std::memcpy(raster.Row(r - y0), row + left, std::min(keep, available - left));
        }
        if (r % progressEvery == 0 || r == y1) ShowProgressStep(1);
    }
    ShowProgressStep(0);
    // The second argument is the row length without padding: 10 pixels give 2 bytes at depth 1 and
    // 30 at depth 24.
    const int adopted = raster.Adopt(dc, int32_t((int64_t(raster.Header().biWidth) * depth + 7) / 8));
    // Rows 0 to y1 were wanted, so a count of y1 or less means the data ran out. What was decoded
    // is still adopted, then the gap is reported.
    if (adopted == 0 && decodedRows <= y1) ReportMissingRows(decodedRows, y1);
    return adopted;
}

int WritePcxFile() {
    RasterSaveArea area;
    if (!GetRasterSaveArea(&area)) return -3;
    const RasterFormatsState& rf = RasterFormats;
    RasterFormats.RasterByteOrder = 1;
    const int colours = area.Bits <= 8 ? SaveColourCount() : 16777216;
    // An 8-bit file keeps its colours in the trailer whatever number of them is used: readers
    // look for them there, not in the 16-entry header palette.
    const int version = area.Bits == 8 ? 5 : colours <= 16 ? 2 : colours <= 256 ? 5 : 3;
    const bool rgb = area.Bits == 24;
    const int planes = rgb ? 3 : 1;
    const size_t line = rgb ? size_t(area.Width) : area.RowBytes;
    // The header stores this length in 16 bits.
    if (line > 65535) return -3;
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;

    uint8_t header[128] = {};
    header[0] = 10;
    header[1] = uint8_t(version);
    header[2] = 1;
    header[3] = uint8_t(rgb ? 8 : area.Bits);
    // Stores the low byte first, so 639 becomes 7F 02.
    auto put16 = [&](size_t at, int v) {
        header[at] = uint8_t(v);
        header[at + 1] = uint8_t(v >> 8);
    };
    // The minimum corner stays zero from the initialiser, so the maximum is one less than the
    // size.
    put16(8, area.Width - 1);
    put16(10, area.Height - 1);
    put16(12, WorkingRaster.RasterDpi[0]);
    put16(14, WorkingRaster.RasterDpi[0]);
    if (version == 2)
        for (int i = 0; i < colours && i < 16; ++i) {
            header[16 + 3 * i] = table[size_t(i)].rgbRed;
            header[17 + 3 * i] = table[size_t(i)].rgbGreen;
            header[18 + 3 * i] = table[size_t(i)].rgbBlue;
        }
    header[65] = uint8_t(planes);
    put16(66, int(line));
    put16(68, 1);

    std::vector<uint8_t> encoded, plane;
    try {
        encoded.assign(area.RowBytes + 2048, 0);
        plane.assign(line, 0);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    platform::system::AtomicFileWriter out;
    if (!out.Open(rf.RasterSaveName)) {
        ShowMessage2(rf.RasterSaveName, "Raster File has not been opened", "Raster File Error");
        return -1;
    }
    out.Write(header, sizeof(header));
    // A false return makes the caller leave before Commit is reached.
    auto encode = [&](const uint8_t* source, size_t length) {
        const size_t n = EncodePcxRow(source, length, encoded.data(), encoded.size());
        if (n == 0) {
            FormatMessage("BytesEncoded = %d\nEncodedBufferSize = %d\n", int(n), int(encoded.size()));
            ShowMessage(Shell.MessageBuffer, "PCX Encode problem");
            return false;
        }
        out.Write(encoded.data(), n);
        return true;
    };
    for (int r = 0; r < area.Height; ++r) {
        const uint8_t* src = area.Row(r);
        if (rgb) {
            // Rows hold blue, green, red, so plane 0 takes offset 2, which is red. Planes are
            // coded separately and no run crosses from one to the next, yet a reader can decode
            // the three as one sequence.
            for (int p = 0; p < 3; ++p) {
                for (int x = 0; x < area.Width; ++x)
                    plane[size_t(x)] = src[3 * size_t(x) + size_t(2 - p)];
                if (!encode(plane.data(), line)) return -3;
            }
        } else if (!encode(src, area.RowBytes)) {
            return -3;
        }
    }
    if (version == 5) {
        // The block is 769 bytes however few colours are used, because ReadPcxHeader looks for the
        // marker at that distance from the end. Unused entries stay black.
        uint8_t trailer[769] = {12};
        for (int i = 0; i < colours; ++i) {
            trailer[1 + 3 * i] = table[size_t(i)].rgbRed;
            trailer[2 + 3 * i] = table[size_t(i)].rgbGreen;
            trailer[3 + 3 * i] = table[size_t(i)].rgbBlue;
        }
        out.Write(trailer, sizeof(trailer));
    }
    return out.Commit() ? 0 : -4;
}
