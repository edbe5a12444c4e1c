// Raster undo files written from and read back into the EditBuffer's image.
#include "core/undo/raster_undo.h"

#include "core/raster/state.h"
#include "core/undo/state.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/little_endian.h"
#include "platform/system/atomic_file.h"
#include "platform/system/byte_reader.h"
#include "services/services.h"

#include <cstdio>

// Turns a RasterUndoImage into a BMP file with a trailer and back, and moves such files through
// the raster ring in UndoFiles. StoreRasterUndo asks the CurrentEditBuffer hook for the image,
// takes a ring slot and writes the encoded file; RestoreRasterUndo steps the ring back, decodes
// the file and hands the result to RebuildEditBuffer. Encoder and decoder must keep the same field
// order, because the trailer carries no tags. RasterUndoKind travels in the file, so a restore
// brings back the value that was current at the store.
RasterUndoHooksState RasterUndoHooks;

namespace {

constexpr const char* kUndoFileCaption = "Morvanta UnDo File Error";
constexpr uint64_t kMaxRasterUndoFileBytes = uint64_t(1) << 34; // a 65535 x 65535 x 3 rectangle fits

// Length of the colour table: 1 bit gives 2 entries, 8 bits give 256, and 24 bits or more give
// none. Zero or less also gives none, which keeps the shift in range.
size_t ColourEntries(int bitCount) {
    return bitCount < 24 && bitCount > 0 ? size_t(1) << bitCount : 0;
}

void ShowUndoFileMessage(const std::string& path) {
    ShowMessage(FormatMessage("%s file has not been opened", path.c_str()), kUndoFileCaption);
}

} // namespace

std::vector<uint8_t> EncodeRasterUndoFile(const RasterUndoImage& image) {
    const platform::gdi::BitmapInfoHeader& h = image.header.bmiHeader;
    const size_t n = ColourEntries(h.biBitCount);
    // 54 is the 14-byte file header plus the 40-byte info header, and each colour entry adds 4. An
    // 8-bit image has 256 entries, so its pixels start at 4 * 256 + 54 = 1078.
    const auto pixelOffset = static_cast<int32_t>(4 * n + 54);
    LittleEndianBuffer out;
    out.Bytes(reinterpret_cast<const uint8_t*>("BM"), 2);
    out.I32(static_cast<int32_t>(h.biSizeImage + static_cast<uint32_t>(pixelOffset)));
    out.I16(0);
    out.I16(0);
    out.I32(pixelOffset);
    out.I32(static_cast<int32_t>(h.biSize));
    out.I32(h.biWidth);
    out.I32(h.biHeight);
    out.I16(static_cast<int16_t>(h.biPlanes));
    out.I16(static_cast<int16_t>(h.biBitCount));
    out.I32(static_cast<int32_t>(h.biCompression));
    out.I32(static_cast<int32_t>(h.biSizeImage));
    out.I32(h.biXPelsPerMeter);
    out.I32(h.biYPelsPerMeter);
    out.I32(static_cast<int32_t>(h.biClrUsed));
    out.I32(static_cast<int32_t>(h.biClrImportant));
    for (size_t i = 0; i < n; ++i) {
        const platform::gdi::RgbQuad q =
            i < image.header.bmiColors.size() ? image.header.bmiColors[i] : platform::gdi::RgbQuad{};
        const uint8_t quad[4] = {q.rgbBlue, q.rgbGreen, q.rgbRed, q.rgbReserved};
        out.Bytes(quad, 4);
    }
    std::vector<uint8_t> pixels = image.pixels;
    // The decoder takes exactly biSizeImage bytes before it reads the trailer, so the copy is
    // padded or cut to that length.
    pixels.resize(h.biSizeImage, 0);
    out.Bytes(pixels.data(), pixels.size());
    out.I32(image.left);
    out.I32(image.right);
    out.I32(image.top);
    out.I32(image.bottom);
    out.I32(image.kind);
    out.I32(image.snapshotValid);
    if (image.snapshotValid == 1) {
        out.I16(static_cast<int16_t>(image.snapshot.size()));
        out.I16(image.snapshotColorTable24);
        for (const auto& c : image.snapshot) {
            out.I16(c[0]);
            out.I16(c[1]);
            out.I16(c[2]);
        }
    }
    return out.Data();
}

bool DecodeRasterUndoFile(const std::vector<uint8_t>& bytes, int bitCount, RasterUndoImage* image) {
    platform::system::ByteReader in(bytes);
    RasterUndoImage r;
    if (in.U8() != 'B' || in.U8() != 'M' || !in.Seek(14)) return false;
    platform::gdi::BitmapInfoHeader& h = r.header.bmiHeader;
    h.biSize = in.U32LE();
    h.biWidth = in.I32LE();
    h.biHeight = in.I32LE();
    h.biPlanes = in.U16LE();
    h.biBitCount = in.U16LE();
    h.biCompression = in.U32LE();
    h.biSizeImage = in.U32LE();
    h.biXPelsPerMeter = in.I32LE();
    h.biYPelsPerMeter = in.I32LE();
    h.biClrUsed = in.U32LE();
    h.biClrImportant = in.U32LE();
    // The table length comes from the caller's bitCount and not from the biBitCount just read, so
    // the two must agree for the pixels to be found.
    const size_t n = ColourEntries(bitCount);
    if (!in.Ok() || in.Remaining() < 4 * n || !r.header.ResizeColors(n)) return false;
    for (size_t i = 0; i < n; ++i) {
        platform::gdi::RgbQuad& q = r.header.bmiColors[i];
        q.rgbBlue = in.U8(), q.rgbGreen = in.U8(), q.rgbRed = in.U8(), q.rgbReserved = in.U8();
    }
    const uint8_t* pixels = in.Take(h.biSizeImage);
    if (pixels == nullptr) return false;
    r.pixels.assign(pixels, pixels + h.biSizeImage);
    r.left = in.I32LE();
    r.right = in.I32LE();
    r.top = in.I32LE();
    r.bottom = in.I32LE();
    r.kind = in.I32LE();
    r.snapshotValid = in.I32LE();
    if (r.snapshotValid == 1) {
        const int16_t count = in.I16LE();
        r.snapshotColorTable24 = in.I16LE();
        // Each colour is three 16-bit values, 6 bytes, so a count of 256 needs 1536 bytes left.
        // Checking first avoids a resize for data that is not there.
        if (count < 0 || in.Remaining() < static_cast<size_t>(count) * 6) return false;
        r.snapshot.resize(static_cast<size_t>(count));
        // Braces evaluate the three reads from left to right, which the red, green, blue order in
        // the file depends on.
        for (auto& c : r.snapshot)
            c = {in.I16LE(), in.I16LE(), in.I16LE()};
    }
    // The result is handed over only after the last read has succeeded, so a false return leaves
    // the caller's image untouched.
    if (!in.Ok()) return false;
    *image = std::move(r);
    return true;
}

int StoreRasterUndo(platform::ui::WindowHandle) {
    if (UndoFiles.RasterUndoRestricted == 1) {
        ShowStatusMessage("Undo restricted to most recent change");
        return 0;
    }
    if (!WorkingRaster.RasterDC) return -2;
    const RasterUndoImage* image =
        RasterUndoHooks.CurrentEditBuffer ? RasterUndoHooks.CurrentEditBuffer() : nullptr;
    if (image == nullptr) return -1;
    WaitCursorScope wait;
    ShowStatusMessage("Storing undo buffer ..");
    // The slot is taken only after the checks above, because taking it moves the ring on and may
    // delete the oldest file.
    const std::string path = UndoFilePath(kUndoRaster, TakeNextUndoSlot(kUndoRaster));
    RasterUndoImage filed = *image;
    const int32_t kind = UndoFiles.RasterUndoKind;
    filed.kind = kind;
    const std::vector<uint8_t> bytes = EncodeRasterUndoFile(filed);
    UndoFiles.RasterUndoKind = 1;
    ShowProgressStep(2);
    const bool written = platform::system::WriteFileAtomically(path, bytes.data(), bytes.size());
    ShowProgressStep(0);
    ShowStatusMessage("");
    if (!written) {
        // The slot goes back to the newest file that exists, and the step stays in the EditBuffer,
        // so a later restore never looks for a file that was not written.
        UndoFiles.RasterUndoRing.Slot -= 1;
        // Put back so that a later attempt files the same kind; it was reset to 1 before the
        // write.
        UndoFiles.RasterUndoKind = kind;
        ShowUndoFileMessage(path);
        return -1;
    }
    return 0;
}

int RestoreRasterUndo(platform::ui::WindowHandle) {
    if (!WorkingRaster.RasterDC) return -2;
    UndoRing& ring = UndoFiles.RasterUndoRing;
    if (ring.Slot <= 0) return -1;
    if (UndoHooks.ReleaseEditBuffer) UndoHooks.ReleaseEditBuffer();
    const std::string path = UndoFilePath(kUndoRaster, ring.Numbers[static_cast<size_t>(ring.Slot)]);
    // The slot steps back before the read, and the file is deleted whatever the read gives, so a
    // damaged file is used up and the next call goes to the older one.
    ring.Slot -= 1;
    std::vector<uint8_t> bytes;
    RasterUndoImage image;
    const bool read = platform::system::ReadWholeFile(path, bytes, kMaxRasterUndoFileBytes) &&
                      DecodeRasterUndoFile(bytes, WorkingRaster.BitMapInfo.bmiHeader.biBitCount, &image);
    std::remove(path.c_str());
    if (!read) {
        ShowUndoFileMessage(path);
        return -1;
    }
    UndoFiles.RasterUndoKind = image.kind;
    if (!RasterUndoHooks.RebuildEditBuffer || RasterUndoHooks.RebuildEditBuffer(image) != 0) return -3;
    if (UndoHooks.UndoButtonChanged) UndoHooks.UndoButtonChanged(true);
    return 0;
}
