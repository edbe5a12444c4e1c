// GEM IMG reader and writer. The file's set bit is black and the raster's is white, so every byte
// is inverted on the way in and out; pixel-size words carry dots per inch.
#include "raster_formats/gem_img_codec.h"

#include "core/raster/state.h"
#include "platform/system/atomic_file.h"
#include "raster_formats/bmp_codec.h"
#include "raster_formats/codec_support.h"
#include "raster_formats/decoded_raster.h"
#include "raster_formats/state.h"
#include "services/services.h"

#include <algorithm>
#include <cstring>

using platform::system::ByteReader;

// The words are read in file order and the reader is tested once after the last of them, so a
// short file is refused before Describe sees any size. Entry 0 is set to black and entry 1 to
// white; the file's opposite sense is handled by inverting the pixels in ReadImgFile, not by
// swapping the table.
int ReadImgHeader(ByteReader& in, DecodedRaster& raster, ImgRowDecoder* decoder) {
    RasterFormats.RasterByteOrder = 0;
    if (!in.Seek(0)) return -1;
    ReadRasterWord(in); // version
    const int headerWords = ReadRasterWord(in);
    ReadRasterWord(in); // planes: every file is read as one plane
    const int patternLength = ReadRasterWord(in);
    const int pixelWidth = ReadRasterWord(in);
    const int pixelHeight = ReadRasterWord(in);
    const int width = ReadRasterWord(in);
    const int height = ReadRasterWord(in);
    // A ninth word is read but not used. A header that claims one but ends before it fails the Ok
    // test below.
    if (headerWords > 8) ReadRasterWord(in);
    if (!in.Ok() || headerWords < 8 || width == 0 || height == 0) return -1;
    if (!raster.Describe(width, height, 1, 2)) return -1;
    raster.Info().bmiColors[0] = platform::gdi::RgbQuad{0, 0, 0, 0};
    raster.Info().bmiColors[1] = platform::gdi::RgbQuad{255, 255, 255, 0};
    raster.Header().biXPelsPerMeter = pixelWidth;
    raster.Header().biYPelsPerMeter = pixelHeight;
    decoder->PatternLength = patternLength;
    decoder->PendingRepeats = 0;
    // The header length counts 16-bit words, so 8 words put the scan lines at byte 16. Longer
    // headers are passed over whole, whatever their extra words hold.
    return in.Seek(2 * uint64_t(headerWords)) ? 0 : -1;
}

// Takes codes until the line is full. A code that would overrun is caught before its bytes are
// written: with length 10 and 8 bytes produced, a solid run of 5 returns 13 and leaves the buffer
// as it was. Callers must compare the result with length for equality, since both smaller and
// larger values mean a bad line.
int64_t DecodeImgRow(ByteReader& in, ImgRowDecoder& decoder, uint8_t* buffer, size_t length) {
    // The buffer is not touched here, so the caller has to pass the same one, unchanged since the
    // last row, or the repeated line is lost.
    if (decoder.PendingRepeats > 0) {
        --decoder.PendingRepeats;
        return int64_t(length);
    }
    size_t produced = 0;
    bool lineStart = true;
    while (produced < length) {
        const uint8_t code = in.U8();
        if (!in.Ok()) break;
        if (code == 0) {
            const uint8_t count = in.U8();
            if (!in.Ok()) break;
            if (count == 0) {
                // 0, 0, 255, n: the scan line that follows is delivered n more times.
                const uint8_t marker = in.U8();
                const uint8_t repeats = in.U8();
                if (!in.Ok() || marker != 255 || !lineStart) return -1;
                // The count takes effect from the next call; this call goes on to decode the line
                // itself. lineStart is still true after this code, but once a run, pattern or
                // literal has been read the marker is refused.
                decoder.PendingRepeats = repeats;
                continue;
            }
            // A pattern run: with PatternLength 2, the bytes 0, 3, 170, 85 give the pair 170, 85
            // three times, 6 bytes in all.
            const uint64_t total = uint64_t(count) * uint64_t(decoder.PatternLength);
            const uint8_t* pattern = in.Take(size_t(decoder.PatternLength));
            if (!pattern) break;
            if (produced + total > length) return int64_t(produced + total);
            for (unsigned i = 0; i < count; ++i) {
                std::memcpy(buffer + produced, pattern, size_t(decoder.PatternLength));
                produced += size_t(decoder.PatternLength);
            }
        } else if (code == 128) {
            const uint8_t count = in.U8();
            if (!in.Ok()) break;
            if (produced + count > length) return int64_t(produced + count);
            if (!in.Read(buffer + produced, count)) break;
            produced += count;
        } else {
            // 0 and 128 were taken above, so the count is 1 to 127. Code 5 gives five bytes of 0,
            // code 131 gives three bytes of 255.
            const size_t count = code & 127;
            if (produced + count > length) return int64_t(produced + count);
            std::memset(buffer + produced, (code & 128) ? 255 : 0, count);
            produced += count;
        }
        lineStart = false;
    }
    return int64_t(produced);
}

// Splits the row into solid runs and literal stretches; pattern runs and line repeats are not
// produced. The row 0, 0, 0, 170, 255 becomes 3, then 128, 1, 170, then 129. Space is tested
// before each write, so target is not overrun.
size_t EncodeImgRow(const uint8_t* source, size_t length, uint8_t* target, size_t targetSize) {
    size_t out = 0;
    for (size_t i = 0; i < length;) {
        const uint8_t b = source[i];
        if (b == 0 || b == 255) {
            size_t run = 1;
            // The limit keeps the codes within 1 to 126 and 129 to 254, clear of 0 and 128, which
            // mean something else to the decoder. A run of 200 zero bytes is written as 126 and
            // 74.
            while (i + run < length && run < 126 && source[i + run] == b)
                ++run;
            if (out + 1 > targetSize) return 0;
            target[out++] = uint8_t(b == 0 ? run : 128 + run);
            i += run;
            continue;
        }
        size_t n = 0;
        // The count has to fit one byte. It is at least 1, because b itself is neither 0 nor 255,
        // so the outer loop moves forward.
        while (i + n < length && n < 254 && source[i + n] != 0 && source[i + n] != 255)
            ++n;
        if (out + 2 + n > targetSize) return 0;
        target[out++] = 128;
        target[out++] = uint8_t(n);
        std::memcpy(target + out, source + i, n);
        out += n;
        i += n;
    }
    return out;
}

int ReadImgFile(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes) {
    ByteReader in(bytes);
    DecodedRaster raster;
    ImgRowDecoder decoder;
    const int header = ReadImgHeader(in, raster, &decoder);
    if (header != 0) return header;
    // Taken from the full width now, because PromptTiledLoad cuts the header down to the tile. The
    // decoder needs whole file rows even when part of each is kept, and the line buffer below is
    // sized before the cut for the same reason.
    const size_t rowBytes = (size_t(raster.Header().biWidth) + 7) / 8;
    // Solid runs and line repeats pack well, but not beyond this many raster bytes per file byte.
    if (!FitsCompressionRatio(uint64_t(raster.Stride()) * uint64_t(raster.Header().biHeight), in.Remaining(),
                              uint64_t(1) << 15))
        return -1;
    std::vector<uint8_t> line;
    try {
        line.assign(size_t(raster.Stride()), 0);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (PromptTiledLoad(raster, &x0, &x1, &y0, &y1) != 0) return -5;
    ShowStatusMessage("Allocating Image Memory ..");
    if (raster.Allocate(dc) != 0) return -3;
    // An image whose rows were never delivered reads as paper.
    const int32_t stride = raster.Stride();
    const int keptRows = raster.Header().biHeight;
    // The fill is 0 and not 255 because InvertBytes later runs over all kept rows, decoded or not,
    // and turns it into white.
    for (int r = 0; r < keptRows; ++r)
        std::memset(raster.Row(r), 0, size_t(stride));
    const int progressEvery = std::max(1, (y1 + 10) / 10);
    ShowProgressStep(0);
    ShowStatusMessage("Reading Raster File ..");
    const size_t left = size_t(x0) / 8;
    // The stride may be wider than the data left in the line. With 13-byte rows, a 16-byte stride
    // and left 0, 13 bytes are copied and the padding keeps its fill.
    const size_t keep = std::min<size_t>(size_t(stride), rowBytes - left);
    int decodedRows = 0;
    for (int r = 0; r <= y1; ++r) {
        // Rows above the tile are decoded too, since the codes can only be followed in sequence. A
        // bad line ends the loop but not the load: the rows before it are still adopted and the
        // shortfall is reported.
        if (DecodeImgRow(in, decoder, line.data(), rowBytes) != int64_t(rowBytes)) break;
        if (r >= y0) std::memcpy(raster.Row(r - y0), line.data() + left, keep);
        decodedRows = r + 1;
        if (r % progressEvery == 0 || r == y1) ShowProgressStep(1);
    }
    InvertBytes(raster.Bits(), int64_t(stride) * keptRows);
    ShowProgressStep(0);
    const int adopted = raster.Adopt(dc, int32_t(rowBytes));
    if (adopted == 0 && decodedRows <= y1) ReportMissingRows(decodedRows, y1);
    return adopted;
}

int WriteImgFile() {
    RasterSaveArea area;
    if (!GetRasterSaveArea(&area) || area.Bits != 1) return -3;
    const RasterFormatsState& rf = RasterFormats;
    WorkingRaster.RasterRowBytes = int32_t(area.RowBytes);
    RasterFormats.RasterByteOrder = 0;
    std::vector<uint8_t> row, encoded;
    try {
        row.assign(area.RowBytes, 0);
        encoded.assign(area.RowBytes + 1024, 0);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    platform::system::AtomicFileWriter out;
    if (!out.Open(rf.RasterSaveName)) {
        ShowMessage2(rf.RasterSaveName, "Raster File has not been opened", "Raster File Error");
        return -1;
    }
    // In the order ReadImgHeader takes them: version, header length in words, planes, pattern
    // length, pixel width and height, width, height.
    const int words[8] = {
        1, 8, 1, 1, WorkingRaster.RasterDpi[0], WorkingRaster.RasterDpi[0], area.Width, area.Height};
    for (int w : words)
        WriteRasterWord(out, uint16_t(w));
    for (int r = 0; r < area.Height; ++r) {
        // The row is copied first because InvertBytes works in place and would otherwise change
        // the working raster.
        std::memcpy(row.data(), area.Row(r), area.RowBytes);
        InvertBytes(row.data(), int64_t(row.size()));
        const size_t n = EncodeImgRow(row.data(), row.size(), encoded.data(), encoded.size());
        if (n == 0) return -3;
        out.Write(encoded.data(), n);
    }
    return out.Commit() ? 0 : -4;
}
