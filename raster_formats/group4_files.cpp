// CALS type 1 and CIT readers and writers. Both hold one bilevel image of Group 4 rows with a 0
// bit white; the working raster has 1 for white, so every row is inverted on the way.
#include "raster_formats/group4_files.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "platform/gdi/dib.h"
#include "platform/system/atomic_file.h"
#include "platform/system/byte_reader.h"
#include "raster_formats/ccitt_strip.h"
#include "raster_formats/codec_support.h"
#include "raster_formats/decoded_raster.h"
#include "raster_formats/state.h"
#include "services/services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Turns CALS and CIT files into a raster and writes the working raster back out as either format.
// Reading runs in two steps: a header parser checks the fixed fields and describes the raster,
// then DecodeInto takes the bytes after the header, decodes the chosen tile and hands the result
// over with Adopt. Writing builds a header in memory and passes it to WriteGroup4File, which codes
// the rows before it opens the output. The CIT data offset travels from parser to reader through
// the shared RasterFormats state, so CheckCitHeader must run first. Each format uses one fill
// order for both reading and writing.
constexpr size_t CalsRecord = 128;
constexpr size_t CalsHeaderBytes = 2048;

// Position of the first `c` in the record, or -1.
int FindInRecord(const uint8_t* record, char c, int from = 0) {
    // The search stops at the record's 128 bytes, so a missing separator is not matched in the
    // next record.
    for (int i = from; i < int(CalsRecord); ++i)
        if (record[i] == uint8_t(c)) return i;
    return -1;
}

// The number in up to `count` characters from `at` (leading blanks skipped); -1 for no digits.
int64_t ParseCount(const uint8_t* record, int at, int count) {
    int i = at;
    // The end is cut to the record, so a field that starts near its last byte cannot read into the
    // next one.
    const int end = std::min(at + count, int(CalsRecord));
    while (i < end && record[i] == ' ')
        ++i;
    int64_t value = 0;
    bool any = false;
    // Stops at the first character that is not a digit: "  300,7" gives 300. Callers ask for at
    // most 7 characters, so the value cannot overflow.
    for (; i < end && record[i] >= '0' && record[i] <= '9'; ++i) {
        value = value * 10 + (record[i] - '0');
        any = true;
    }
    return any ? value : -1;
}

// Sets up a 1-bit raster with two colours, where index 0 is black and index 1 white; the inversion
// of the rows relies on this order. The one resolution given serves both axes. False means
// Describe refused the size, and the parsers turn that into -2.
bool DescribeBilevel(DecodedRaster& raster, int64_t width, int64_t height, int32_t pelsPerMeter) {
    if (!raster.Describe(width, height, 1, 2)) return false;
    raster.Info().bmiColors[0] = platform::gdi::RgbQuad{0, 0, 0, 0};
    raster.Info().bmiColors[1] = platform::gdi::RgbQuad{255, 255, 255, 0};
    raster.Header().biXPelsPerMeter = pelsPerMeter;
    raster.Header().biYPelsPerMeter = pelsPerMeter;
    return true;
}

// Decodes the Group 4 data into the tile of the raster and adopts it.
int DecodeInto(platform::gdi::DcHandle dc, DecodedRaster& raster, const uint8_t* data, size_t size,
               int fillOrder) {
    const uint32_t width = uint32_t(raster.Header().biWidth);
    // For example, 100 bytes of data allow at most 808 rows by the test below, and no data at all
    // still allow 8.
    const uint32_t height = uint32_t(raster.Header().biHeight);
    // A coded row takes at least one bit, so more rows than bits cannot be in the file.
    if (uint64_t(height) > uint64_t(size) * 8 + 8) {
        const std::string why = FormatMessage("The header declares an image of %u x %u pixels; the file's %zu "
                                              "bytes of Group 4 data cannot hold that many rows",
                                              width, height, size);
        ShowMessage2(RasterDocumentNames.RasterFileName, why, "Raster File Error");
        return -1;
    }
    // The decoder keeps run tables as long as a whole row, whatever tile is kept: a width no scan
    // has would ask for gigabytes before the first row.
    constexpr uint32_t kWidestRow = uint32_t(1) << 20;
    if (width > kWidestRow) {
        const std::string why = FormatMessage("The header declares an image of %u x %u pixels; Group 4 rows "
                                              "over %u pixels are not read",
                                              width, height, kWidestRow);
        ShowMessage2(RasterDocumentNames.RasterFileName, why, "Raster File Error");
        return -1;
    }
    // The tile's corners are inclusive: rows y0 to y1 are kept, which makes y1 - y0 + 1 raster
    // rows.
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    // The tile has to be settled before Allocate and Stride, since the row and column arithmetic
    // below depends on it. A nonzero answer ends the load with -5, before any image memory is
    // taken.
    if (PromptTiledLoad(raster, &x0, &x1, &y0, &y1) != 0) return -5;
    ShowStatusMessage("Allocating Image Memory ..");
    if (raster.Allocate(dc) != 0) return -3;
    // Gives about ten progress steps, counted from row 0 because the rows above the tile are
    // decoded too. With y1 = 3507 a step falls on every 351st row and on the last one. The max
    // keeps the divisor of the modulo below from reaching zero.
    const int progressEvery = std::max(1, (y1 + 10) / 10);
    ShowProgressStep(0);
    ShowStatusMessage("Reading Raster File ..");
    const int32_t stride = raster.Stride();
    const size_t rowBytes = (size_t(width) + 7) / 8;
    // Columns are cut at whole bytes, so no bits are shifted: x0 = 16 starts the copy at byte 2 of
    // the decoded row.
    const size_t left = size_t(x0) / 8;
    // A raster row can be longer or shorter than what remains of the coded row; the smaller length
    // keeps the copy inside both.
    const size_t keep = std::min<size_t>(size_t(stride), rowBytes - left);
    // Rows the data never deliver read as paper.
    for (int r = 0; r <= y1 - y0; ++r)
        std::memset(raster.Row(r), 0xFF, size_t(stride));
    // With TIFF warnings on, damaged data refuse the file at the first damaged row; with them off
    // the rows that decode are kept. Either way the damage is reported once.
    const bool stopAtDamage = ApplicationDefaults.TiffWarningsOn == 1 && RasterFormats.TiffShowErrors == 1;
    Group4DecodeReport report;
    const int result = DecodeGroup4Strip(
        data, size, width, height, fillOrder,
        [&](uint32_t r, const uint8_t* bits, bool damaged) {
            if (damaged && stopAtDamage) return false;
            // Rows above the tile are decoded but not stored, because Group 4 codes each row
            // against the one before it.
            if (int(r) >= y0) {
                uint8_t* row = raster.Row(int(r) - y0);
                std::memcpy(row, bits + left, keep);
                // Inverts just the bytes copied; the rest of the row keeps the white set by the
                // fill above.
                InvertBytes(row, int64_t(keep));
            }
            if (int(r) % progressEvery == 0 || int(r) == y1) ShowProgressStep(1);
            // Nothing below y1 is needed, so the callback asks for no more rows once it has that
            // one.
            return int(r) < y1;
        },
        &report);
    ShowProgressStep(0);
    if (result == -1) {
        ShowMessage("Fax3PreDecode error", "?");
        return -1;
    }
    // Damage past the rows kept does not matter.
    const bool damaged = report.DamagedRows > 0 && report.FirstDamagedRow <= y1;
    if (damaged && stopAtDamage) {
        ReportDamagedRasterFile(FormatMessage("Row %d of the coded image could not be read (%s).",
                                              int(report.FirstDamagedRow + 1), report.Text.c_str()),
                                false);
        return -1;
    }
    const int adopted = raster.Adopt(dc, int32_t(rowBytes));
    // Kept but damaged images are reported only after a successful Adopt, so the user is not told
    // of a partial image that was never loaded. Row numbers count from 0 in the report and from 1
    // in the message.
    if (adopted == 0 && damaged)
        ReportDamagedRasterFile(FormatMessage("%d row(s) of the coded image could not be read, the first "
                                              "is row %d (%s).",
                                              int(report.DamagedRows), int(report.FirstDamagedRow + 1),
                                              report.Text.c_str()),
                                true);
    return adopted;
}

// Writes header, Group 4 rows and (for formats that repeat it) nothing else through one
// temporary file, so a failed coding leaves the old file as it was.
int WriteGroup4File(const std::vector<uint8_t>& header, int fillOrder) {
    const WorkingRasterState& wr = WorkingRaster;
    const auto& h = wr.BitMapInfo.bmiHeader;
    const RasterFormatsState& rf = RasterFormats;
    const int height = h.biHeight;
    const size_t rowBytes = (size_t(h.biWidth) + 7) / 8;
    const auto* section = platform::gdi::GetDibInfo(wr.RasterImageHandle);
    // A top-down DIB has a negative height, hence the absolute value. Without section information
    // the image height stands in, and then only a SavePartTop of 0 passes the check below.
    const int64_t sectionRows = section ? std::abs(int64_t(section->bmiHeader.biHeight)) : height;
    // The part to save must lie wholly inside the bitmap, both in rows and in bytes per row,
    // because the row callback computes its source pointer without further checks.
    if (!wr.RasterBits || h.biBitCount != 1 || height <= 0 || rf.SavePartTop < 0 || rf.SavePartLeftByte < 0 ||
        int64_t(rf.SavePartTop) + height > sectionRows ||
        uint64_t(rf.SavePartLeftByte) + rowBytes > uint64_t(wr.RasterStride)) {
        ShowMessage("TIFFWriteScanline error", "?");
        return -1;
    }
    std::vector<uint8_t> row(rowBytes), data;
    // Whole bytes are coded, so the width is rounded up: 2479 pixels take 310 bytes and are coded
    // as 2480. The header builders are given the same rounded width, and the two must agree for
    // the file to decode.
    const uint32_t codedWidth = uint32_t((h.biWidth + 7) / 8 * 8);
    const int coded = EncodeGroup4Strip(
        codedWidth, uint32_t(height), fillOrder,
        [&](uint32_t r) {
            const uint8_t* src =
                wr.RasterBits + int64_t(rf.SavePartTop + int(r)) * wr.RasterStride + rf.SavePartLeftByte;
            // The row is inverted in a copy, which leaves the working raster unchanged. Every call
            // reuses the same buffer, so a returned pointer holds its row only until the next
            // call.
            std::memcpy(row.data(), src, rowBytes);
            InvertBytes(row.data(), int64_t(rowBytes));
            return static_cast<const uint8_t*>(row.data());
        },
        &data);
    if (coded != 0) {
        ShowMessage("TIFFWriteScanline error", "?");
        return -1;
    }
    platform::system::AtomicFileWriter out;
    if (!out.Open(rf.RasterSaveName)) {
        ShowMessage2(rf.RasterSaveName, "Raster File has not been opened", "Raster File Error");
        return -1;
    }
    out.Write(header.data(), header.size());
    out.Write(data.data(), data.size());
    if (!out.Commit()) {
        ShowMessage2(rf.RasterSaveName, "Raster File has not been opened", "Raster File Error");
        return -1;
    }
    return 0;
}

// Stores the low byte first, matching the U16LE reads in CheckCitHeader. There is no bounds check:
// the caller must have sized the vector beyond at + 1.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

} // namespace

// Fields are found by record number and separator, not by keyword: record 6 holds the type, 8 the
// size and 9 the density. In "rpelcnt: 002480,003508" the colon is at 7, so the width is read from
// 9; the comma is at 15, so the height is read from 16.
int ParseCalsHeader(const std::vector<uint8_t>& bytes, DecodedRaster& raster) {
    if (bytes.size() < CalsHeaderBytes) return -1;
    const uint8_t* rtype = bytes.data() + 6 * CalsRecord;
    if (!std::memchr(rtype, '1', CalsRecord - 1)) {
        ShowMessage2("Morvanta currently handles CALS Type 1.", "This file is CALS Type 2.",
                     "CAL File error");
        return -1;
    }
    const uint8_t* pelcnt = bytes.data() + 8 * CalsRecord;
    const int colon = FindInRecord(pelcnt, ':');
    // The upper limit leaves room for the positions read after the separator to stay inside the
    // 128-byte record.
    if (colon < 1 || colon > 123) return -1;
    const int64_t width = ParseCount(pelcnt, colon + 2, 6);
    const int comma = FindInRecord(pelcnt, ',', colon + 2);
    if (comma < 1 || comma > 123) return -1;
    const int64_t height = ParseCount(pelcnt, comma + 1, 7);
    const uint8_t* density = bytes.data() + 9 * CalsRecord;
    const int colon9 = FindInRecord(density, ':');
    if (colon9 < 1 || colon9 > 123) return -1;
    // A density without digits comes back as -1 and is raised to 0, so a missing resolution does
    // not refuse the file.
    const int64_t dpi = std::max<int64_t>(0, ParseCount(density, colon9 + 2, 4));
    if (width <= 0 || height <= 0) return -1;
    // Converts dots per inch to pixels per metre and drops the fraction: 300 gives 11810.
    if (!DescribeBilevel(raster, width, height, int32_t(double(dpi) * double(39.37f)))) return -2;
    return 0;
}

int CheckCitHeader(const std::vector<uint8_t>& bytes, DecodedRaster& raster) {
    platform::system::ByteReader in(bytes);
    const uint16_t magic = in.U16LE();
    const uint16_t words = in.U16LE();
    const uint16_t type = in.U16LE();
    // The second word counts the 16-bit words that follow the first two, so the header's length is
    // 2 * words + 4 bytes: 510 gives 1024. The test below wants a multiple of 256.
    const uint32_t offset = 2u * words + 4u;
    if (!in.Ok() || magic != 2312 || type != 24 || offset % 256 != 0 || bytes.size() < 512) {
        ShowMessage("This file is not a valid CIT file type", "CIT File Error");
        return -1;
    }
    in.Seek(184);
    const uint32_t width = in.U32LE();
    const uint32_t height = in.U32LE();
    const int16_t resolution = in.I16LE();
    // The second block is looked at only if the file is long enough to have one. A nonzero value
    // there brings a notice, not a refusal.
    if (bytes.size() >= 1024) {
        in.Seek(512 + 16);
        if (in.U32LE() != 0)
            ShowMessage("CIT file contains multiple images - first image will be loaded",
                        "CIT File Information");
    }
    RasterFormats.CitDataOffset = int(offset);
    // A positive value is a spacing and is divided into 25400, so 127 gives 200; a negative one
    // holds the dots per inch directly, so -300 gives 300. Zero takes the second branch and stays
    // 0, which avoids a division by zero.
    const int dpi = resolution > 0 ? 25400 / resolution : -int(resolution);
    // An offset equal to the file size passes and leaves no data; a larger one would make the size
    // subtraction in ReadCitFile wrap around.
    if (!in.Ok() || width == 0 || height == 0 || offset > bytes.size()) {
        ShowMessage("This file is not a valid CIT file type", "CIT File Error");
        return -1;
    }
    if (!DescribeBilevel(raster, width, height, dpi)) return -2;
    return 0;
}

int ReadCalsFile(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes) {
    DecodedRaster raster;
    const int header = ParseCalsHeader(bytes, raster);
    if (header != 0) return header;
    // The subtraction cannot wrap, since ParseCalsHeader has already refused files shorter than
    // the header.
    return DecodeInto(dc, raster, bytes.data() + CalsHeaderBytes, bytes.size() - CalsHeaderBytes, 1);
}

int ReadCitFile(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes) {
    DecodedRaster raster;
    const int header = CheckCitHeader(bytes, raster);
    if (header != 0) return header;
    const size_t offset = size_t(RasterFormats.CitDataOffset);
    return DecodeInto(dc, raster, bytes.data() + offset, bytes.size() - offset, 2);
}

// Record order matters here, as ParseCalsHeader finds the type, size and density by their index in
// this list.
std::string BuildCalsHeader(int codedWidth, int height, int dpi) {
    char pelcnt[64], density[64];
    std::snprintf(pelcnt, sizeof(pelcnt), "rpelcnt: %06d,%06d", codedWidth, height);
    // The density is capped at 9999 because the parser reads four digits; an unknown one is
    // written as zeros.
    if (dpi > 0)
        std::snprintf(density, sizeof(density), "rdensty: %04d", std::min(dpi, 9999));
    else
        std::snprintf(density, sizeof(density), "rdensty: 0000");
    const std::string records[] = {"srcdocid: NONE",
                                   "dstdocid: NONE",
                                   "txtfilid: NONE",
                                   "figid: NONE",
                                   "srcgph: NONE",
                                   "doccls: UNCLASS",
                                   "rtype: 1",
                                   "rorient: 000,270",
                                   pelcnt,
                                   density,
                                   std::string("notes: ") + CalsDescriptionText};
    // Records are padded with blanks and have no line ends or terminators. Each replacement covers
    // as many characters as it inserts, so the header keeps its exact 2048 bytes.
    std::string header(CalsHeaderBytes, ' ');
    for (size_t i = 0; i < std::size(records); ++i)
        header.replace(i * CalsRecord, records[i].size(), records[i]);
    return header;
}

std::vector<uint8_t> BuildCitHeader(int codedWidth, int height, int dpi) {
    // Starting from zeros matters: the field at byte 528 stays 0, so CheckCitHeader does not
    // report further images.
    std::vector<uint8_t> b(1024, 0);
    Put16(b, 0, 2312);
    // 510 words make the data start at 2 * 510 + 4 = 1024, exactly the size of this header;
    // changing one means changing the other.
    Put16(b, 2, 510);
    Put16(b, 4, 24);
    Put16(b, 6, 0);
    Put32(b, 184, uint32_t(codedWidth));
    Put32(b, 188, uint32_t(height));
    // The resolution is stored negated, the form CheckCitHeader reads back as plain dots per inch.
    // The clamp keeps it within 16 signed bits.
    Put16(b, 192, uint16_t(int16_t(-std::clamp(dpi, 0, 32767))));
    b[194] = 4;
    std::memcpy(b.data() + 412, CitDescriptionText, std::strlen(CitDescriptionText) + 1);
    return b;
}

int WriteCalsFile() {
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    // The header gets the width rounded up to whole bytes, as WriteGroup4File codes it, and takes
    // its density from the first RasterDpi entry.
    const std::string text = BuildCalsHeader((h.biWidth + 7) / 8 * 8, h.biHeight, WorkingRaster.RasterDpi[0]);
    return WriteGroup4File(std::vector<uint8_t>(text.begin(), text.end()), 1);
}

int WriteCitFile() {
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    return WriteGroup4File(BuildCitHeader((h.biWidth + 7) / 8 * 8, h.biHeight, WorkingRaster.RasterDpi[0]),
                           2);
}
