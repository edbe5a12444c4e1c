// BMP files: the header codec over the bounded byte reader, rows stored bottom first, and the
// writer through the atomic file writer.
#include "raster_formats/bmp_codec.h"

#include "core/raster/state.h"
#include "platform/gdi/dib.h"
#include "raster_formats/decoded_raster.h"
#include "raster_formats/raster_results.h"
#include "raster_formats/state.h"
#include "services/services.h"

#include <algorithm>
#include <cstring>
#include <new>

using platform::gdi::RgbQuad;
using platform::system::AtomicFileWriter;
using platform::system::ByteReader;

// Loads BMP files into a raster and saves the working raster as one. ReadBmpFile lets
// ReadBmpHeader check the header and fill the layout and colour table, expands run lengths where
// there are some, copies the chosen part row by row and hands the result to Adopt. WriteBmpFile
// checks the part to be saved, writes the header through WriteBmpHeader, then the rows bottom
// first, and commits at the end. The word and long functions follow the shared RasterByteOrder,
// where 1 means low byte first; both header functions set it before their first field, so code
// that calls these functions on its own must set it too.
uint16_t ReadRasterWord(ByteReader& in) {
    return RasterFormats.RasterByteOrder == 1 ? in.U16LE() : in.U16BE();
}
uint32_t ReadRasterLong(ByteReader& in) {
    return RasterFormats.RasterByteOrder == 1 ? in.U32LE() : in.U32BE();
}

// 0x1234 goes out as 34 12 in byte order 1 and as 12 34 otherwise.
void WriteRasterWord(AtomicFileWriter& out, uint16_t value) {
    const uint8_t lo = uint8_t(value), hi = uint8_t(value >> 8);
    const uint8_t bytes[2] = {RasterFormats.RasterByteOrder == 1 ? lo : hi,
                              RasterFormats.RasterByteOrder == 1 ? hi : lo};
    out.Write(bytes, 2);
}

// The order of the two words has to change together with the order of the bytes inside them:
// 0x12345678 becomes 78 56 34 12 or 12 34 56 78.
void WriteRasterLong(AtomicFileWriter& out, uint32_t value) {
    if (RasterFormats.RasterByteOrder == 1) {
        WriteRasterWord(out, uint16_t(value));
        WriteRasterWord(out, uint16_t(value >> 16));
    } else {
        WriteRasterWord(out, uint16_t(value >> 16));
        WriteRasterWord(out, uint16_t(value));
    }
}

// Reads the fields in file order and tests the reader's state after each group, before the values
// are relied on. On success the reader has passed the colour table, raster is described but has no
// pixel memory yet, and layout tells ReadBmpFile how the rows are stored. A refusal has already
// shown its message when -1 comes back.
int ReadBmpHeader(ByteReader& in, DecodedRaster& raster, BmpLayout* layout) {
    RasterFormats.RasterByteOrder = 1;
    // Every refusal says why: a load that fails in silence leaves the user with nothing to mend.
    auto refuse = [](std::string why) {
        ShowMessage2(RasterDocumentNames.RasterFileName, why, "BMP File Error");
        return -1;
    };
    // 19778 is 0x4D42, the letters B (0x42) and M (0x4D) read low byte first.
    if (ReadRasterWord(in) != 19778) return refuse("The file is not a BMP file (no \"BM\" at its start)");
    ReadRasterLong(in); // file size: not trusted, the real length is known
    ReadRasterWord(in);
    ReadRasterWord(in);
    const uint32_t dataOffset = ReadRasterLong(in);
    const uint32_t infoSize = ReadRasterLong(in);
    if (!in.Ok()) return refuse("The BMP file ends inside its header");
    int64_t width = 0, height = 0;
    uint32_t planes = 1, bits = 0, compression = 0, clrUsed = 0, clrImportant = 0;
    int32_t xppm = 0, yppm = 0;
    int entryBytes = 4;
    // The short header has unsigned 16-bit sizes, so neither can be negative, and colour entries
    // of three bytes. It has no compression or resolution fields; those keep the zeros set above.
    if (infoSize == 12) {
        width = ReadRasterWord(in);
        height = ReadRasterWord(in);
        planes = ReadRasterWord(in);
        bits = ReadRasterWord(in);
        entryBytes = 3;
    } else if (infoSize == 40 || infoSize == 64 || infoSize == 108 || infoSize == 124) {
        width = int32_t(ReadRasterLong(in));
        // Read as signed because a negative height marks rows stored top first.
        height = int32_t(ReadRasterLong(in));
        planes = ReadRasterWord(in);
        bits = ReadRasterWord(in);
        compression = ReadRasterLong(in);
        ReadRasterLong(in); // image size: computed from the sizes instead
        xppm = int32_t(ReadRasterLong(in));
        yppm = int32_t(ReadRasterLong(in));
        clrUsed = ReadRasterLong(in);
        clrImportant = ReadRasterLong(in);
        // Run lengths for 8 and 4 bits, colour masks for 32 (ImageMagick's defaults); the masks
        // follow a 40-byte header and stand inside the longer ones.
        const bool runs = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
        // The file gives the masks in the order red, green, blue, and ReadBmpFile picks them by
        // that index.
        if (compression == 3 && bits == 32) {
            for (uint32_t& mask : layout->Masks)
                mask = ReadRasterLong(in);
            if (!in.Ok()) return refuse("The BMP file ends inside its header");
            // MaskedChannel shifts until it meets a set bit, so a mask of 0 must not get past this
            // point.
            for (const uint32_t mask : layout->Masks)
                if (mask == 0) return refuse("The BMP header gives an empty colour mask");
        } else if (compression != 0 && !runs) {
            return refuse(FormatMessage("BMP files of compression %u at %u bits per pixel are not read", compression,
                                        bits));
        }
        layout->Compression = compression;
        // Moves to the colour table whatever the header length: 14 + 40 = 54, or 66 when three
        // masks follow a 40-byte header. Masks inside a longer header are already counted in
        // infoSize.
        if (!in.Seek(14 + uint64_t(infoSize) + (compression == 3 && infoSize == 40 ? 12 : 0)))
            return refuse("The BMP file ends inside its header");
    } else {
        return refuse(FormatMessage("The BMP header has an unknown size (%u bytes)", infoSize));
    }
    if (!in.Ok()) return refuse("The BMP file ends inside its header");
    if (planes != 1) return refuse(FormatMessage("The BMP header gives %u planes; only 1 is read", planes));
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return refuse(FormatMessage("BMP files of %u bits per pixel are not read", bits));
    // Mirrored rows are not a form any writer produces.
    if (width < 0) return refuse("The BMP header gives a negative width");
    // The direction is kept in the layout and the height made positive. The value is 64-bit, so
    // negating even the lowest 32-bit height does not overflow.
    layout->StoredTopDown = height < 0 ? 1 : 0;
    if (height < 0) height = -height;
    layout->SourceBits = int(bits);
    // 32-bit files are held as 24-bit rasters. SourceBits keeps the file's own depth, because the
    // length of a stored row depends on it.
    const int rasterBits = bits == 32 ? 24 : int(bits);
    size_t tableCount = 0;
    if (bits < 24) {
        const uint32_t full = 1u << bits;
        // A count of 0 stands for the full table, 16 colours at 4 bits. A larger count than the
        // depth allows is refused, since the loop below writes that many entries.
        tableCount = clrUsed == 0 ? full : clrUsed;
        if (tableCount > full)
            return refuse(FormatMessage("The BMP header lists %zu colours for %u bits per pixel", tableCount, bits));
    }
    // Asks for the full table of the depth even when the file lists fewer colours: 8 bits with 20
    // listed still gets 256 entries, so a pixel index above 19 has an entry to refer to.
    if (!raster.Describe(width, height, rasterBits, bits < 24 ? size_t(1) << bits : 0))
        return refuse(FormatMessage("The BMP header declares an image of %lld x %lld pixels, more than a raster can be",
                                    static_cast<long long>(width), static_cast<long long>(height)));
    auto& h = raster.Header();
    h.biXPelsPerMeter = xppm;
    h.biYPelsPerMeter = yppm;
    if (bits < 24) {
        h.biClrUsed = uint32_t(tableCount);
        // A count of 0, or one above the table, is replaced by the table's size.
        h.biClrImportant =
            clrImportant == 0 || clrImportant > tableCount ? uint32_t(tableCount) : clrImportant;
    }
    for (size_t i = 0; i < tableCount; ++i) {
        RgbQuad q;
        q.rgbBlue = in.U8();
        q.rgbGreen = in.U8();
        q.rgbRed = in.U8();
        // The four-byte entry has a reserved byte, read to stay in step with the file and not
        // kept.
        if (entryBytes == 4) in.U8();
        raster.Info().bmiColors[i] = q;
    }
    if (!in.Ok()) return refuse("The BMP file ends inside its colour table");
    // Every stored row must lie in the file after the data offset.
    const uint64_t fileStride = platform::gdi::DibStride(uint64_t(width), bits);
    uint64_t pixelBytes = 0;
    const std::string size = FormatMessage("%lld x %lld pixels", static_cast<long long>(width),
                                           static_cast<long long>(height));
    if (!platform::system::CheckedSize(fileStride, uint64_t(height), UINT64_MAX / 2, &pixelBytes))
        return refuse("The BMP header declares an image of " + size + ", more than a raster can be");
    if (dataOffset < 14 + infoSize) return refuse("The BMP pixel data start inside the header");
    const bool runs = layout->Compression == 1 || layout->Compression == 2;
    // The offset must lie inside the file because the next test subtracts it from the file size.
    // ExpandBmpRuns yields rows bottom first, so run-length data stored top first are refused as
    // well.
    if (runs && (layout->StoredTopDown == 1 || dataOffset >= in.Size()))
        return refuse("The BMP run-length data are not where the header says");
    // Four bytes of runs cover at most 255 x 255 pixels (a move), so the data bound the image.
    if (runs && uint64_t(width) * uint64_t(height) / 16384 > in.Size() - dataOffset)
        return refuse("The BMP header declares an image of " + size + ", more than its run-length data can hold");
    // Added in 64 bits so the sum cannot wrap. An image of 100 x 100 at 24 bits with its pixels at
    // 54 needs 30054 bytes. The message limits the offset to the file size, so an offset past the
    // end reports 0 bytes held.
    if (!runs && uint64_t(dataOffset) + pixelBytes > in.Size())
        return refuse(FormatMessage("The BMP header declares an image of %s needing %llu bytes of pixels; the "
                                    "file holds %llu",
                                    size.c_str(), static_cast<unsigned long long>(pixelBytes),
                                    static_cast<unsigned long long>(in.Size() - std::min<uint64_t>(in.Size(), dataOffset))));
    layout->DataOffset = dataOffset;
    return 0;
}

namespace {

// Expands RLE8 or RLE4 data into plain rows of `stride` bytes, bottom row first. Runs past a row's
// end or the last row are cut there; rows the data never reach stay index 0. False when the data
// end before their end-of-bitmap mark with nothing decoded.
bool ExpandBmpRuns(const uint8_t* data, size_t size, bool four, int64_t width, int64_t height, uint64_t stride,
                   std::vector<uint8_t>& rows) {
    // The zero fill gives index 0 to pixels that a move or an early row end skips. The allocation
    // may throw, and ReadBmpFile catches that.
    rows.assign(size_t(stride * uint64_t(height)), 0);
    int64_t x = 0, y = 0;
    // x goes on counting past the right edge, so the rest of a long run is dropped and does not
    // spill into the next row. At 4 bits an even x is the high half of its byte, and the other
    // half is kept.
    auto put = [&](uint8_t index) {
        if (x < width && y < height) {
            uint8_t& byte = rows[size_t(uint64_t(y) * stride + uint64_t(four ? x / 2 : x))];
            if (!four)
                byte = index;
            else
                byte = uint8_t(x % 2 == 0 ? (byte & 0x0F) | (index << 4) : (byte & 0xF0) | (index & 0x0F));
        }
        ++x;
    };
    size_t i = 0;
    while (i + 1 < size && y < height) {
        const uint8_t count = data[i], value = data[i + 1];
        i += 2;
        // An encoded run repeats one value. At 4 bits it alternates the two halves of the byte:
        // count 5 with 0x12 gives 1, 2, 1, 2, 1.
        if (count > 0) {
            for (int k = 0; k < count; ++k)
                put(four ? uint8_t(k % 2 == 0 ? value >> 4 : value & 0x0F) : value);
        } else if (value == 0) {
            // A zero count introduces an escape. Value 0 ends the row, value 1 ends the bitmap and
            // value 2 moves ahead; larger values announce that many literal pixels.
            x = 0, ++y;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (i + 1 >= size) break;
            // The move is relative, to the right and to later rows, which lie higher in the image
            // because row 0 is the bottom one.
            x += data[i], y += data[i + 1];
            i += 2;
        } else {
            // A literal run, padded to a whole word.
            const size_t bytes = four ? (size_t(value) + 1) / 2 : value;
            // A literal run that the data cut short is dropped whole, before a byte past the end
            // is read.
            if (i + bytes > size) break;
            for (int k = 0; k < value; ++k)
                put(four ? uint8_t(k % 2 == 0 ? data[i + size_t(k / 2)] >> 4 : data[i + size_t(k / 2)] & 0x0F)
                         : data[i + size_t(k)]);
            // Five literal pixels at 4 bits fill 3 bytes, and the next pair starts 4 bytes on.
            i += (bytes + 1) & ~size_t(1);
        }
    }
    return y > 0 || x > 0;
}

// One channel of a bit-field pixel scaled to 0..255.
uint8_t MaskedChannel(uint32_t pixel, uint32_t mask) {
    // Finds the lowest set bit of the mask; the loop ends because ReadBmpHeader refuses empty
    // masks.
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const uint32_t top = mask >> shift;
    // An 8-bit mask gives the value unchanged. With the 10-bit mask 0x3FF, 512 becomes 512 * 255 /
    // 1023 = 127. The product is 64-bit because a wide mask times 255 does not fit in 32 bits.
    return uint8_t(uint64_t((pixel & mask) >> shift) * 255 / top);
}

} // namespace

// Works from the file's bytes in memory. The part to load is chosen before Allocate makes room,
// and the rows are stored relative to that part. Besides the codes for a refusal and for lack of
// decoding memory, it returns -5 when the tiled-load prompt does not return 0 and -3 when the
// raster cannot be allocated; otherwise the result is Adopt's.
int ReadBmpFile(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes) {
    ByteReader in(bytes);
    DecodedRaster raster;
    BmpLayout layout;
    const int header = ReadBmpHeader(in, raster, &layout);
    if (header < 0)
        return header == kRasterReadNoDecodeMemory ? kRasterReadNoDecodeMemory : kRasterReadRefused;
    auto& table = raster.Info().bmiColors;
    // A table of white then black is turned into black then white. The pixel bits must be inverted
    // with it, or the picture would come out as its negative.
    if (raster.Header().biBitCount == 1 && table[0] == RgbQuad{255, 255, 255, 0} &&
        table[1] == RgbQuad{0, 0, 0, 0}) {
        std::swap(table[0], table[1]);
        layout.InvertPixels = 1;
    }
    // Taken before PromptTiledLoad gets the raster, because row length and row positions in the
    // file depend on the whole image and not on the chosen part.
    const int64_t width = raster.Header().biWidth;
    const int64_t height = raster.Header().biHeight;
    const uint64_t fileStride = platform::gdi::DibStride(uint64_t(width), uint64_t(layout.SourceBits));
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (PromptTiledLoad(raster, &x0, &x1, &y0, &y1) != 0) return -5;
    ShowStatusMessage("Allocating Image Memory ..");
    if (raster.Allocate(dc) != 0) return -3;
    const int progressEvery = std::max(1, (y1 - y0 + 10) / 10);
    ShowProgressStep(0);
    ShowStatusMessage("Reading Raster File ..");
    std::vector<uint8_t> expanded;
    const uint8_t* pixels = bytes.data() + layout.DataOffset;
    if (layout.Compression == 1 || layout.Compression == 2) {
        // The expanded size follows the header's dimensions and can be large, so running out of
        // memory gets its own return code.
        try {
            if (!ExpandBmpRuns(pixels, bytes.size() - layout.DataOffset, layout.Compression == 2, width, height,
                               fileStride, expanded)) {
                ShowMessage2(RasterDocumentNames.RasterFileName, "The BMP run-length data hold no pixels",
                             "BMP File Error");
                return kRasterReadRefused;
            }
        } catch (const std::bad_alloc&) {
            return kRasterReadNoDecodeMemory;
        }
        // The expanded rows have the file's stride and run bottom first, so the loop below treats
        // them like plain ones. The pointer goes into expanded, which has to live until that loop
        // is done.
        pixels = expanded.data();
    }
    const bool masked = layout.Compression == 3;
    const int32_t stride = raster.Stride();
    const int bits = raster.Header().biBitCount;
    for (int r = y0; r <= y1; ++r) {
        // Image row r sits at file row height - r - 1 unless the file is stored top first.
        const uint64_t fileRow = layout.StoredTopDown ? uint64_t(r) : uint64_t(height - r - 1);
        // In a file of 100 rows stored bottom first, image row 0 is read at 99 * fileStride.
        const uint8_t* src = pixels + fileRow * fileStride;
        uint8_t* dst = raster.Row(r - y0);
        if (masked) {
            for (int64_t x = 0; x <= x1 - x0; ++x) {
                const uint8_t* at = src + 4 * (x + x0);
                // Put together byte by byte, so the masks fit whatever the byte order of the
                // machine.
                const uint32_t pixel = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 |
                                       uint32_t(at[3]) << 24;
                // The raster's pixels are blue, green, red, the reverse of the order of the masks.
                dst[3 * x] = MaskedChannel(pixel, layout.Masks[2]);
                dst[3 * x + 1] = MaskedChannel(pixel, layout.Masks[1]);
                dst[3 * x + 2] = MaskedChannel(pixel, layout.Masks[0]);
            }
        } else if (layout.SourceBits == 32) {
            // Copies blue, green and red and leaves out the fourth byte.
            for (int64_t x = 0; x <= x1 - x0; ++x)
                std::memcpy(dst + 3 * x, src + 4 * (x + x0), 3);
        } else {
            // Whole bytes are copied without shifting, so below 8 bits x0 has to be the first
            // pixel of a byte: x0 = 16 at 1 bit is byte 2.
            const uint64_t left = uint64_t(x0) * uint64_t(bits) / 8;
            // Near the right edge less of the stored row may be left than the raster's stride, so
            // the shorter length keeps the copy inside both rows.
            std::memcpy(dst, src + left, std::min<uint64_t>(uint64_t(stride), fileStride - left));
        }
        if (layout.InvertPixels) InvertBytes(dst, stride);
        if ((r - y0) % progressEvery == 0 || r == y1) ShowProgressStep(1);
    }
    ShowProgressStep(0);
    const int32_t rowBytes = stride;
    return raster.Adopt(dc, rowBytes);
}

// Writes an uncompressed file with a 40-byte info header, followed by the colour table. It also
// changes the working raster: above 8 bits its two colour counts are set to 0.
int WriteBmpHeader(AtomicFileWriter& out) {
    RasterFormats.RasterByteOrder = 1;
    auto& info = WorkingRaster.BitMapInfo;
    auto& h = info.bmiHeader;
    uint32_t tableCount = 0;
    if (h.biBitCount <= 8) {
        // A count of 0, or one larger than the table in memory, means the whole table, so the loop
        // at the end stays inside it.
        tableCount = h.biClrUsed == 0 || h.biClrUsed > info.bmiColors.size() ? uint32_t(info.bmiColors.size())
                                                                             : h.biClrUsed;
    } else {
        h.biClrUsed = 0;
        h.biClrImportant = 0;
    }
    const uint32_t tableBytes = 4 * tableCount;
    const uint64_t fileStride = platform::gdi::DibStride(uint64_t(h.biWidth), h.biBitCount);
    const uint64_t imageSize = fileStride * uint64_t(std::abs(int64_t(h.biHeight)));
    // The size fields of the file have 32 bits. The test comes before the first write, so a raster
    // that is too large leaves no partial header.
    if (54 + tableBytes + imageSize > 0xFFFFFFFFull) return -3;
    WriteRasterWord(out, 19778);
    WriteRasterLong(out, uint32_t(54 + tableBytes + imageSize));
    WriteRasterWord(out, 0);
    WriteRasterWord(out, 0);
    // The pixels start right behind the table: 54 + 8 = 62 for two colours.
    WriteRasterLong(out, 54 + tableBytes);
    WriteRasterLong(out, 40);
    WriteRasterLong(out, uint32_t(h.biWidth));
    WriteRasterLong(out, uint32_t(h.biHeight));
    WriteRasterWord(out, 1);
    WriteRasterWord(out, h.biBitCount);
    WriteRasterLong(out, 0);
    WriteRasterLong(out, uint32_t(imageSize));
    WriteRasterLong(out, uint32_t(h.biXPelsPerMeter));
    WriteRasterLong(out, uint32_t(h.biYPelsPerMeter));
    WriteRasterLong(out, h.biBitCount <= 8 ? tableCount : 0);
    WriteRasterLong(out, h.biBitCount <= 8
                             ? std::min(h.biClrImportant == 0 ? tableCount : h.biClrImportant, tableCount)
                             : 0);
    for (uint32_t i = 0; i < tableCount; ++i) {
        const RgbQuad q = info.bmiColors[i];
        const uint8_t entry[4] = {q.rgbBlue, q.rgbGreen, q.rgbRed, 0};
        out.Write(entry, 4);
    }
    return 0;
}

// Saves the part of the raster that starts at SavePartTop and SavePartLeftByte; the working header
// gives its width and height. It returns 0, -1 when the file cannot be opened, -3 when the raster
// or the part does not fit, and -4 when the commit fails.
int WriteBmpFile() {
    const WorkingRasterState& wr = WorkingRaster;
    const auto& h = wr.BitMapInfo.bmiHeader;
    const RasterFormatsState& rf = RasterFormats;
    if (!wr.RasterBits || h.biWidth <= 0 || h.biHeight <= 0) return -3;
    const int height = h.biHeight;
    const uint64_t fileStride = platform::gdi::DibStride(uint64_t(h.biWidth), h.biBitCount);
    const auto* section = platform::gdi::GetDibInfo(wr.RasterImageHandle);
    // The section can have more rows than the part being saved. Without its description the height
    // itself is the limit, so a SavePartTop other than 0 is refused.
    const int64_t sectionRows = section ? std::abs(int64_t(section->bmiHeader.biHeight)) : height;
    const uint64_t rowBytes = std::min<uint64_t>(uint64_t(std::max(0, wr.RasterRowBytes)), fileStride);
    // Tested before the file is opened, because the copy below reads from these offsets with no
    // further check.
    if (rf.SavePartTop < 0 || rf.SavePartLeftByte < 0 || int64_t(rf.SavePartTop) + height > sectionRows ||
        uint64_t(rf.SavePartLeftByte) + rowBytes > uint64_t(wr.RasterStride))
        return -3;
    AtomicFileWriter out;
    if (!out.Open(rf.RasterSaveName)) {
        ShowMessage2(rf.RasterSaveName, "Raster File has not been opened", "Raster File Error");
        return -1;
    }
    const int header = WriteBmpHeader(out);
    if (header != 0) return header;
    // Where the raster's row is shorter than the file's, the bytes left over go out as 255.
    std::vector<uint8_t> row(size_t(fileStride), 255);
    for (int i = 1; i <= height; ++i) {
        // BMP rows go bottom first: with SavePartTop 20 and height 100, the first row written is
        // 119 and the last is 20.
        const uint8_t* src =
            wr.RasterBits + int64_t(rf.SavePartTop + height - i) * wr.RasterStride + rf.SavePartLeftByte;
        std::memcpy(row.data(), src, size_t(rowBytes));
        out.Write(row.data(), row.size());
    }
    return out.Commit() ? 0 : -4;
}
