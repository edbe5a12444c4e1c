// Group 4 strips through the TIFF library's codec: a minimal TIFF in memory is opened with the
// client procedures, so only the library's public entries are used.
#include "raster_formats/ccitt_strip.h"

#include "platform/system/memory.h"
#include "raster_formats/tiff_messages.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Turns bare Group 4 data into pixel rows and back by letting the TIFF library work on a byte
// vector with a current position. Decoding wraps the data in a hand-built one-strip TIFF, opens it
// through the client callbacks and hands rows to the caller as they come out. Encoding has the
// library write a whole TIFF into the vector, then reopens it to find the strip and copy it out.
// The callbacks reach the caller's MemoryFile through the handle, so it must outlive the open
// TIFF.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
};

// Copies at most what is left after the position: with 10 bytes held and the position at 8, a
// request for 4 yields 2. At or past the end it returns 0, which also keeps the subtraction below
// from wrapping.
tmsize_t MemRead(thandle_t h, void* buffer, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (size < 0 || f->position >= f->bytes.size()) return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(size), f->bytes.size() - f->position);
    std::memcpy(buffer, f->bytes.data() + f->position, n);
    f->position += n;
    return tmsize_t(n);
}

// Grows the vector just when the write runs past its end, so earlier bytes can be overwritten in
// place, as happens when the header is patched after the data. If memory runs out, -1 is returned
// with the position unmoved.
tmsize_t MemWrite(thandle_t h, void* buffer, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (size < 0) return -1;
    if (!platform::system::TryAllocate([&] {
            if (f->position + uint64_t(size) > f->bytes.size()) f->bytes.resize(f->position + uint64_t(size));
        })) {
        return -1;
    }
    std::memcpy(f->bytes.data() + f->position, buffer, size_t(size));
    f->position += uint64_t(size);
    return size;
}

// A backward seek arrives as a huge unsigned offset and works by wraparound: position 10 plus an
// offset of -4 gives 6. The position may pass the end; a later write then fills the gap with
// zeros.
toff_t MemSeek(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    uint64_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->bytes.size() : 0;
    f->position = base + offset;
    return f->position;
}

// Nothing is released here because the caller owns the MemoryFile. EncodeGroup4Strip depends on
// the bytes surviving TIFFClose.
int MemClose(thandle_t) {
    return 0;
}
toff_t MemSize(thandle_t h) {
    return static_cast<MemoryFile*>(h)->bytes.size();
}
// Returning 0 tells the library that no mapping is available, so it reads through MemRead.
int MemMap(thandle_t, void**, toff_t*) {
    return 0;
}
void MemUnmap(thandle_t, void*, toff_t) {}

TIFF* OpenMemory(MemoryFile& file, const char* mode, TiffMessageLog& log) {
    return TIFFClientOpenExt("CCITT data", mode, &file, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap,
                             MemUnmap, log.Options());
}

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// A little-endian classic TIFF: header, one directory of the tags the codec needs, the strip.
bool BuildStripTiff(MemoryFile& file, const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                    int fillOrder) {
    // Classic TIFF offsets have 32 bits, so the strip and the headers in front of it must stay
    // below that limit.
    if (size > 0xFFFFFFFFull - 256) return false;
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    // A TIFF directory must list its tags in ascending order, so a new entry has to go in at its
    // numeric place.
    const Entry entries[] = {
        {TIFFTAG_IMAGEWIDTH, TIFF_LONG, width},
        {TIFFTAG_IMAGELENGTH, TIFF_LONG, height},
        {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1},
        {TIFFTAG_COMPRESSION, TIFF_SHORT, COMPRESSION_CCITTFAX4},
        {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, PHOTOMETRIC_MINISWHITE},
        {TIFFTAG_FILLORDER, TIFF_SHORT, uint32_t(fillOrder)},
        {TIFFTAG_STRIPOFFSETS, TIFF_LONG, 0 /* set below */},
        {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1},
        {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, height},
        {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, uint32_t(size)},
    };
    const size_t count = sizeof(entries) / sizeof(entries[0]);
    // Eight header bytes, a two-byte entry count, 12 bytes per entry and a four-byte link to the
    // next directory. With the ten entries here the strip starts at 8 + 2 + 120 + 4 = 134.
    const size_t dataOffset = 8 + 2 + 12 * count + 4;
    try {
        file.bytes.assign(dataOffset + size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::vector<uint8_t>& b = file.bytes;
    b[0] = 'I';
    b[1] = 'I';
    Put16(b, 2, 42);
    Put32(b, 4, 8);
    Put16(b, 8, uint16_t(count));
    for (size_t i = 0; i < count; ++i) {
        const size_t at = 10 + 12 * i;
        Put16(b, at, entries[i].tag);
        Put16(b, at + 2, entries[i].type);
        Put32(b, at + 4, 1);
        const uint32_t value = entries[i].tag == TIFFTAG_STRIPOFFSETS ? uint32_t(dataOffset) : entries[i].value;
        // A single value that fits in four bytes is stored in the entry itself. A SHORT takes the
        // first two of them, and the other two stay zero from the assign.
        if (entries[i].type == TIFF_SHORT)
            Put16(b, at + 8, uint16_t(value));
        else
            Put32(b, at + 8, value);
    }
    // A zero link marks this as the last directory.
    Put32(b, 10 + 12 * count, 0);
    if (size) std::memcpy(b.data() + dataOffset, data, size);
    return true;
}

} // namespace

// Rows are read in ascending order because Group 4 codes a row against the one above it. A return
// of -1 leaves the report untouched; otherwise it is filled in even when decoding stopped early.
int DecodeGroup4Strip(const uint8_t* data, size_t size, uint32_t width, uint32_t height, int fillOrder,
                      const std::function<bool(uint32_t, const uint8_t*, bool)>& onRow,
                      Group4DecodeReport* report) {
    MemoryFile file;
    if (width == 0 || height == 0 || !BuildStripTiff(file, data, size, width, height, fillOrder)) return -1;
    TiffMessageLog log;
    TIFF* tif = OpenMemory(file, "rm", log);
    if (!tif) return -1;
    int result = 0;
    std::vector<uint8_t> row;
    try {
        row.assign(size_t(TIFFScanlineSize64(tif)) + 4, 0);
    } catch (const std::bad_alloc&) {
        TIFFClose(tif);
        return -1;
    }
    Group4DecodeReport found;
    log.SetStage(TiffStage::Decoding);
    for (uint32_t r = 0; r < height; ++r) {
        // The library can complain about a row and still return it, so the message count before
        // and after the call shows damage that the return value does not.
        const int before = log.In(TiffStage::Decoding).Count;
        const bool read = TIFFReadScanline(tif, row.data(), r, 0) >= 0;
        const bool damaged = !read || log.In(TiffStage::Decoding).Count > before;
        if (damaged) {
            // A row that fails outright is counted here too. A complaint at row 5 and a failure at
            // row 9 give DamagedRows 2, FirstDamagedRow 5 and FailedRow 9.
            if (found.DamagedRows++ == 0) found.FirstDamagedRow = r;
            if (found.Text.empty()) found.Text = log.In(TiffStage::Decoding).First;
        }
        if (!read) {
            found.FailedRow = r;
            result = -4;
            break;
        }
        if (!onRow(r, row.data(), damaged)) break;
    }
    TIFFClose(tif);
    if (report) *report = std::move(found);
    return result;
}

// *out is assigned just on success, so a caller's earlier contents survive a -3.
int EncodeGroup4Strip(uint32_t width, uint32_t height, int fillOrder,
                      const std::function<const uint8_t*(uint32_t)>& rowAt, std::vector<uint8_t>* out) {
    MemoryFile file;
    TiffMessageLog log;
    log.SetStage(TiffStage::Writing);
    TIFF* tif = OpenMemory(file, "wm", log);
    if (!tif) return -3;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, fillOrder == 2 ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One strip holds the whole image, which is why entry 0 of the offset and count arrays is
    // enough further down.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    const size_t rowBytes = (size_t(width) + 7) / 8;
    std::vector<uint8_t> row(rowBytes);
    int result = 0;
    for (uint32_t r = 0; r < height && result == 0; ++r) {
        // TIFFWriteScanline takes a non-const buffer, so the caller's row is copied first. A width
        // of 10 gives rows of 2 bytes.
        std::memcpy(row.data(), rowAt(r), rowBytes);
        if (TIFFWriteScanline(tif, row.data(), r, 0) < 0) result = -3;
    }
    if (result == 0 && !TIFFWriteDirectory(tif)) result = -3;
    // The handle is closed on failure as well, before the result is looked at.
    TIFFClose(tif);
    if (result != 0) return result;
    // The strip's place is read back from the directory the library wrote.
    file.position = 0;
    TiffMessageLog readerLog;
    TIFF* reader = OpenMemory(file, "rm", readerLog);
    if (!reader) return -3;
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    // The arrays belong to the reader, so the strip is copied out before TIFFClose. The range is
    // checked against the vector before iterators are formed from it.
    if (TIFFGetField(reader, TIFFTAG_STRIPOFFSETS, &offsets) &&
        TIFFGetField(reader, TIFFTAG_STRIPBYTECOUNTS, &counts) && offsets && counts &&
        offsets[0] + counts[0] <= file.bytes.size()) {
        out->assign(file.bytes.begin() + ptrdiff_t(offsets[0]),
                    file.bytes.begin() + ptrdiff_t(offsets[0] + counts[0]));
    } else {
        result = -3;
    }
    TIFFClose(reader);
    return result;
}
