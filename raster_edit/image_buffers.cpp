// The image buffers and the raster undo protocol.
#include "raster_edit/image_buffers.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "core/undo/raster_undo.h"
#include "core/undo/state.h"
#include "core/undo/undo_files.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dib.h"
#include "platform/system/memory.h"
#include "platform/ui/menu.h"
#include "raster_edit/colour_snapshot.h"
#include "raster_edit/palette_normalise.h"
#include "raster_edit/raster_image.h"
#include "raster_edit/state.h"
#include "resources/command_ids.h"
#include "services/services.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ImageBuffersState ImageBuffers;
RasterPasteState RasterPaste;
// The callbacks may be empty, so each is tested before it is called.
ImageBufferHooksState ImageBufferHooks;

namespace {

using platform::gdi::BitmapInfoBlock;
using platform::gdi::RgbQuad;

constexpr const char* kCopyError = "Copy Error";

// The EditBuffer as the undo files read it; only alive while one is being filed.
RasterUndoImage FiledImage;

enum class Which { Edit, Paste, Move };

struct BufferNames {
    const char* allocate;
    const char* create;
    const char* blit;
};

BufferNames NamesOf(Which which) {
    switch (which) {
    case Which::Edit:
        return {"Could not allocate lpEditDib memory", "Could not create EditBuffer memory",
                "Edit Copy StretchBlt Error"};
    case Which::Paste:
        return {"Could not allocate lpPasteDib memory", "Could not create PasteBuffer memory",
                "Paste Copy StretchBlt Error"};
    case Which::Move:
        break;
    }
    return {"Could not allocate lpMoveDib memory", "Could not create MoveBuffer memory",
            "Move Copy StretchBlt Error"};
}

RasterBuffer& BufferOf(Which which) {
    switch (which) {
    case Which::Edit:
        return ImageBuffers.EditBuffer;
    case Which::Paste:
        return ImageBuffers.PasteBuffer;
    case Which::Move:
        break;
    }
    return ImageBuffers.MoveBuffer;
}

// Only the EditBuffer can be silenced. SaveRasterEdit lets the first attempt speak and sets the
// flag for its second, so one shortage of memory does not bring the same message twice.
void BufferMessage(Which which, const char* text, const char* caption, unsigned type) {
    if (which == Which::Edit && ImageBuffers.BufferMessagesQuiet == 1) return;
    ShowMessage(text, caption, type);
}

void NotifyUndoTip() {
    if (ImageBufferHooks.UndoTipChanged) ImageBufferHooks.UndoTipChanged();
}

bool RasterPresent() {
    return WorkingRaster.RasterDC && WorkingRaster.RasterBits != nullptr;
}

int32_t RasterWidth() {
    return WorkingRaster.BitMapInfo.bmiHeader.biWidth;
}

int32_t ImageHeight() {
    return static_cast<int32_t>(RasterHeight());
}

// ---- bit runs ----------------------------------------------------------------------------------

// Copies (or ANDs) n bits from src at bit sbit into dst at bit dbit; bits run from the most
// significant bit of each byte, as 1- and 4-bit rows hold their pixels.
void BitRun(uint8_t* dst, uint64_t dbit, const uint8_t* src, uint64_t sbit, uint64_t n, bool andOp) {
    if (n == 0) return;
    // Both runs start on a byte boundary, so whole bytes can be handled at once. Pixels of 8 bits
    // and more always come this way.
    if ((dbit & 7) == 0 && (sbit & 7) == 0) {
        uint8_t* d = dst + (dbit >> 3);
        const uint8_t* s = src + (sbit >> 3);
        const uint64_t whole = n >> 3;
        if (andOp) {
            for (uint64_t k = 0; k < whole; ++k)
                d[k] &= s[k];
        } else {
            std::memcpy(d, s, whole);
        }
        const unsigned rest = unsigned(n & 7);
        if (rest) {
            // The remaining bits are the upper ones of the last byte: n = 12 gives one whole byte,
            // rest 4 and mask 0xF0. The lower bits belong to pixels after the run and must
            // survive, so the AND form sets them to 1 in its operand.
            const uint8_t mask = uint8_t(0xFF << (8 - rest));
            if (andOp)
                d[whole] &= uint8_t(s[whole] | ~mask);
            else
                d[whole] = uint8_t((d[whole] & ~mask) | (s[whole] & mask));
        }
        return;
    }
    // Each pass fills at most the rest of one destination byte, so k is 1 to 8 and after the first
    // pass the destination is aligned.
    while (n > 0) {
        const unsigned doff = unsigned(dbit & 7);
        const unsigned k = unsigned(std::min<uint64_t>(n, 8 - doff));
        const uint64_t sbyte = sbit >> 3;
        const unsigned soff = unsigned(sbit & 7);
        unsigned window = unsigned(src[sbyte]) << 8;
        // The second byte is read only when the piece crosses into it, so a run that ends with the
        // row does not read beyond the row.
        if (soff + k > 8) window |= src[sbyte + 1];
        // For sbit 6, dbit 4 and n 4: k is 4, the piece spans two source bytes (6 + 4 > 8), the
        // window moves right by 6, and shift 0 with mask 0x0F puts the result into the lower half
        // of the destination byte.
        const unsigned v = (window >> (16 - soff - k)) & ((1u << k) - 1);
        const unsigned shift = 8 - doff - k;
        const uint8_t mask = uint8_t(((1u << k) - 1) << shift);
        uint8_t& d = dst[dbit >> 3];
        // The AND operand has ones outside the mask, which leaves the neighbouring pixels as they
        // are.
        if (andOp)
            d = uint8_t(d & (uint8_t(v << shift) | uint8_t(~mask)));
        else
            d = uint8_t((d & ~mask) | uint8_t(v << shift));
        dbit += k;
        sbit += k;
        n -= k;
    }
}

RgbQuad ColourOf(uint32_t value, int bits, const std::vector<RgbQuad>& table) {
    // Blue is the lowest byte, matching the byte order of a 24-bit row: 0xFF0000 is pure red.
    if (bits >= 24) return RgbQuad{uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), 0};
    // An index beyond the table reads as black instead of running off its end.
    if (value < table.size()) return table[value];
    return RgbQuad{};
}

// The value a colour takes in a row of the target depth and table.
uint32_t ValueFor(const RgbQuad& c, int bits, const std::vector<RgbQuad>& table) {
    if (bits >= 24) return uint32_t(c.rgbBlue) | uint32_t(c.rgbGreen) << 8 | uint32_t(c.rgbRed) << 16;
    // The search is held to what the depth can store: with a 256-entry table and 4 bits only the
    // first 16 entries are candidates, so the index found fits the pixel.
    const int count = std::min<int>(static_cast<int>(table.size()), 1 << bits);
    if (count <= 0) return 0;
    return FindNearestPaletteEntry(c.rgbRed, c.rgbGreen, c.rgbBlue, table.data(), count);
}

// Draws buffer rows into the raster with the buffer's top-left pixel at image (x0, y0), clipped.
int DrawBufferIntoRaster(const RasterBuffer& buffer, int64_t x0, int64_t y0, bool andOp) {
    const int rbits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    const int bbits = buffer.Bits();
    const int64_t w = buffer.Width(), h = buffer.Height();
    const int64_t W = RasterWidth(), H = ImageHeight();
    // The part of the buffer that falls on the raster, as half-open ranges. With a 10-pixel buffer
    // and a raster 100 wide, x0 = -3 gives columns 3 to 9, and x0 = 95 gives 0 to 4.
    const int64_t i0 = std::max<int64_t>(0, -x0), i1 = std::min<int64_t>(w, W - x0);
    const int64_t j0 = std::max<int64_t>(0, -y0), j1 = std::min<int64_t>(h, H - y0);
    if (i0 >= i1 || j0 >= j1) return 0;
    const auto& rtable = WorkingRaster.BitMapInfo.bmiColors;
    const auto& btable = buffer.header.bmiColors;
    for (int64_t j = j0; j < j1; ++j) {
        uint8_t* row = WorkingRaster.RasterBits + (y0 + j) * int64_t(WorkingRaster.RasterStride);
        const uint8_t* src = buffer.RowFromTop(static_cast<int32_t>(j));
        // At equal depth the bits go across unchanged and the tables are not compared: an index
        // keeps its number and takes its colour from the raster's table. Undo relies on this to
        // get the same pixel values back.
        if (bbits == rbits) {
            BitRun(row, uint64_t(x0 + i0) * uint64_t(rbits), src, uint64_t(i0) * uint64_t(bbits),
                   uint64_t(i1 - i0) * uint64_t(rbits), andOp);
            continue;
        }
        for (int64_t i = i0; i < i1; ++i) {
            // At different depths a pixel goes through its colour: the buffer's table gives the
            // colour, and the raster's table gives the nearest entry.
            const RgbQuad c = ColourOf(ReadRowPixel(src, static_cast<int32_t>(i), bbits), bbits, btable);
            uint32_t v = ValueFor(c, rbits, rtable);
            const auto x = static_cast<int32_t>(x0 + i);
            // In an indexed raster the AND combines index numbers, not colours. At 8 bits a source
            // index of 255 leaves a raster index of 7 at 7, while a source of 0 makes it 0.
            if (andOp) v &= ReadRowPixel(row, x, rbits);
            WriteRowPixel(row, x, rbits, v);
        }
    }
    return 0;
}

// ---- building buffers -------------------------------------------------------------------------

// Makes the buffer for the rectangle into *out: header and table from the raster, white pixels.
int BuildBuffer(Which which, int left, int top, int right, int bottom, RasterBuffer* out) {
    const BufferNames names = NamesOf(which);
    const BitmapInfoBlock& raster = WorkingRaster.BitMapInfo;
    const int bits = raster.bmiHeader.biBitCount;
    const int64_t width = int64_t(right) - left + 1;
    const int64_t height = int64_t(bottom) - top + 1;
    const bool depthOk = bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
    // Stays 0 for an unsupported depth or width; the test below then stops before it reaches the
    // division by stride.
    const uint64_t stride = depthOk && width > 0 ? platform::gdi::DibStride(uint64_t(width), uint64_t(bits)) : 0;
    // Sizes in 64 bits: a rectangle whose pixels a header cannot describe is refused before any
    // allocation.
    if (!depthOk || width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX ||
        stride > uint64_t(INT32_MAX) || uint64_t(height) > platform::gdi::MaxDibImageBytes / stride) {
        BufferMessage(which, names.create, kCopyError, platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
        return kBufferNoMemory;
    }
    size_t entries = 0;
    uint32_t colourCount = 0;
    // entries is the size of the table really stored, colourCount the number written to the
    // header. They differ for a plain 24-bit raster, which counts 16777216 colours and stores
    // none.
    if (bits < 24) {
        entries = size_t(1) << bits;
        colourCount = uint32_t(entries);
    } else if (WorkingRaster.ColorTable24 == 1) {
        // Of the three buffers only the PasteBuffer takes the 256-entry table of a 24-bit raster
        // with it; FillBuffer hands that table on to PaletteSources. For an edit the table is kept
        // in ColourTableSnapshot instead.
        if (which == Which::Paste) entries = 256, colourCount = 256;
    } else {
        colourCount = 16777216;
    }
    // Built in a local buffer and moved out at the very end, so a failure leaves *out untouched.
    RasterBuffer b;
    b.header.bmiHeader = raster.bmiHeader;
    if (!b.header.ResizeColors(entries)) {
        BufferMessage(which, names.allocate, kCopyError, platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
        return kBufferNoMemory;
    }
    // The raster's table may be shorter than 2^bits entries; copying stops at the shorter of the
    // two.
    for (size_t i = 0; i < entries && i < raster.bmiColors.size(); ++i)
        b.header.bmiColors[i] = raster.bmiColors[i];
    auto& h = b.header.bmiHeader;
    // The header came from the raster, so each field that depends on the rectangle is set anew: 40
    // is the size of a BITMAPINFOHEADER, a positive height means rows stored bottom-up, and
    // compression 0 means plain pixels.
    h.biSize = 40;
    h.biWidth = static_cast<int32_t>(width);
    h.biHeight = static_cast<int32_t>(height);
    h.biCompression = 0;
    h.biSizeImage = static_cast<uint32_t>(stride * uint64_t(height));
    h.biClrUsed = colourCount;
    h.biClrImportant = colourCount;
    // All bits set is white at 24 bits and the last entry in an indexed buffer. It stays visible
    // where the rectangle reaches outside the raster or nothing is copied.
    if (!platform::system::TryAllocate([&] { b.pixels.assign(size_t(stride * uint64_t(height)), 0xFF); })) {
        BufferMessage(which, names.create, kCopyError, platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
        return kBufferNoMemory;
    }
    b.stride = static_cast<int32_t>(stride);
    b.left = left, b.top = top, b.right = right, b.bottom = bottom;
    *out = std::move(b);
    return 0;
}

// Copies the raster's pixels under the buffer's rectangle into it (parts outside stay as they are).
void CopyRasterIntoBuffer(RasterBuffer& b) {
    const int bits = b.Bits();
    const int64_t W = RasterWidth(), H = ImageHeight();
    // The rectangle cut to the image, with inclusive edges. An empty overlap leaves the buffer
    // white.
    const int64_t x0 = std::max<int64_t>(b.left, 0), x1 = std::min<int64_t>(b.right, W - 1);
    const int64_t y0 = std::max<int64_t>(b.top, 0), y1 = std::min<int64_t>(b.bottom, H - 1);
    if (x0 > x1 || y0 > y1) return;
    for (int64_t y = y0; y <= y1; ++y) {
        const uint8_t* row = WorkingRaster.RasterBits + y * int64_t(WorkingRaster.RasterStride);
        // The destination offset is counted from the buffer's own left edge: with left = -2 at 4
        // bits, image column 0 goes to bit 8.
        BitRun(b.RowFromTop(static_cast<int32_t>(y - b.top)), uint64_t(x0 - b.left) * uint64_t(bits), row,
               uint64_t(x0) * uint64_t(bits), uint64_t(x1 - x0 + 1) * uint64_t(bits), false);
    }
}

int FillBuffer(Which which, int left, int top, int right, int bottom, int copy) {
    // A PasteBuffer that is not filled from the raster needs only its header, so it can be made
    // without a bitmap. The other buffers require the raster in any case.
    if ((which != Which::Paste || copy == 1) && !RasterPresent()) return kBufferNoRaster;
    // The old EditBuffer goes before the new one is built, so both need not fit in memory
    // together; after a failure there is no EditBuffer. The other two buffers keep their old
    // content when building fails.
    if (which == Which::Edit) ReleaseEditBuffer();
    RasterBuffer made;
    const int built = BuildBuffer(which, left, top, right, bottom, &made);
    if (built != 0) return built;
    if (copy == 1) CopyRasterIntoBuffer(made);
    BufferOf(which) = std::move(made);
    if (which == Which::Paste) PaletteSources.PasteBufferColors = ImageBuffers.PasteBuffer.header.bmiColors;
    return 0;
}

// Makes a full copy, pixels included, and adds the colour-table snapshot, so a filed step can
// bring back its own table along with its pixels. RebuildEditBufferFrom is the way back.
RasterUndoImage EditBufferAsUndoImage() {
    const RasterBuffer& e = ImageBuffers.EditBuffer;
    RasterUndoImage image;
    image.header = e.header;
    image.pixels = e.pixels;
    image.left = e.left, image.right = e.right, image.top = e.top, image.bottom = e.bottom;
    image.kind = UndoFiles.RasterUndoKind;
    image.snapshotValid = ColourTableSnapshot.Valid == 1 ? 1 : 0;
    if (image.snapshotValid == 1) {
        const int count = std::clamp<int>(ColourTableSnapshot.Count, 0, 256);
        image.snapshotColorTable24 = ColourTableSnapshot.TableFlag;
        image.snapshot.resize(size_t(count));
        for (int i = 0; i < count; ++i)
            image.snapshot[size_t(i)] = {ColourTableSnapshot.Entries[i][0], ColourTableSnapshot.Entries[i][1],
                                         ColourTableSnapshot.Entries[i][2]};
    }
    return image;
}

// All checks on the image come before the present EditBuffer is released, so a damaged file leaves
// that buffer and the snapshot as they were. Running out of memory later leaves no EditBuffer.
int RebuildEditBufferFrom(const RasterUndoImage& image) {
    const auto& h = image.header.bmiHeader;
    const bool depthOk = h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8 || h.biBitCount == 24 ||
                         h.biBitCount == 32;
    const uint64_t stride =
        depthOk && h.biWidth > 0 ? platform::gdi::DibStride(uint64_t(h.biWidth), h.biBitCount) : 0;
    // A file whose rows do not match its header is damaged: no EditBuffer is made from it.
    if (!depthOk || h.biWidth <= 0 || h.biHeight <= 0 || stride > uint64_t(INT32_MAX) ||
        stride * uint64_t(h.biHeight) != image.pixels.size() ||
        int64_t(image.right) - image.left + 1 != h.biWidth || int64_t(image.bottom) - image.top + 1 != h.biHeight) {
        ShowMessage("Could not create EditBuffer memory", kCopyError);
        return -3;
    }
    RasterBuffer& e = ImageBuffers.EditBuffer;
    ReleaseEditBuffer();
    if (!platform::system::TryAllocate([&] {
            e.header = image.header;
            e.pixels = image.pixels;
        })) {
        // The header may have been copied before the pixels failed, so the whole buffer is emptied
        // and no half-made one remains.
        e = RasterBuffer{};
        ShowMessage("Could not create EditBuffer memory", kCopyError);
        return -3;
    }
    e.stride = static_cast<int32_t>(stride);
    e.left = image.left, e.right = image.right, e.top = image.top, e.bottom = image.bottom;
    // Cleared first, so that a step filed without a snapshot does not inherit the one from another
    // step.
    ColourTableSnapshot.Valid = 0;
    if (image.snapshotValid == 1) {
        const size_t count = std::min<size_t>(image.snapshot.size(), 256);
        ColourTableSnapshot.Count = static_cast<int16_t>(count);
        ColourTableSnapshot.TableFlag = image.snapshotColorTable24;
        for (size_t i = 0; i < count; ++i)
            for (int k = 0; k < 3; ++k)
                ColourTableSnapshot.Entries[i][k] = image.snapshot[i][size_t(k)];
        ColourTableSnapshot.Valid = 1;
    }
    return 0;
}

// Swaps black and white of a buffer (self-inverse): 1-bit pixels are inverted, indexed pixels
// exchange the first and the last entry, 24-bit pixels exchange pure black and pure white.
void SwapBufferBlackWhite(RasterBuffer& b) {
    const int bits = b.Bits();
    // Whole bytes are inverted, including the padding at the row ends, which holds no pixels.
    if (bits == 1) {
        for (uint8_t& v : b.pixels)
            v = uint8_t(~v);
        return;
    }
    // The value exchanged with 0: 15 at 4 bits, 255 at 8 bits, pure white above that. In an
    // indexed buffer the indices are exchanged whatever colours the table gives them.
    const uint32_t last = bits < 24 ? (1u << bits) - 1 : 0xFFFFFF;
    for (int32_t j = 0; j < b.Height(); ++j) {
        uint8_t* row = b.RowFromTop(j);
        for (int32_t i = 0; i < b.Width(); ++i) {
            // The value is read once and only one branch writes, so a pixel just changed is not
            // changed back.
            const uint32_t v = ReadRowPixel(row, i, bits);
            if (v == 0)
                WriteRowPixel(row, i, bits, last);
            else if (v == last)
                WriteRowPixel(row, i, bits, 0);
        }
    }
}

} // namespace

// ---- pixels ------------------------------------------------------------------------------------

void WriteRowPixel(uint8_t* row, int32_t x, int bits, uint32_t value) {
    switch (bits) {
    case 1: {
        // The leftmost pixel is the highest bit: x = 10 is byte 1, bit 0x20.
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        if (value & 1)
            row[x >> 3] |= bit;
        else
            row[x >> 3] &= uint8_t(~bit);
        break;
    }
    case 4: {
        uint8_t& b = row[x >> 1];
        // An even x is the upper half of the byte, an odd x the lower; the other half belongs to
        // the neighbouring pixel and is kept.
        b = (x & 1) ? uint8_t((b & 0xF0) | (value & 0x0F)) : uint8_t((b & 0x0F) | ((value & 0x0F) << 4));
        break;
    }
    case 8:
        row[x] = uint8_t(value);
        break;
    case 24: {
        uint8_t* p = row + int64_t(x) * 3;
        // Blue comes first, as in ColourOf and ValueFor.
        p[0] = uint8_t(value), p[1] = uint8_t(value >> 8), p[2] = uint8_t(value >> 16);
        break;
    }
    case 32: {
        uint8_t* p = row + int64_t(x) * 4;
        // The fourth byte of the pixel is left as it is.
        p[0] = uint8_t(value), p[1] = uint8_t(value >> 8), p[2] = uint8_t(value >> 16);
        break;
    }
    default:
        break;
    }
}

platform::gdi::RgbQuad PixelColour(uint32_t value, int bits, const std::vector<platform::gdi::RgbQuad>& table) {
    return ColourOf(value, bits, table);
}

// Row 0 of rows is the top row of the image. If the sizes differ, only the common upper-left part
// is converted and the rest of the buffer keeps its pixels.
void ConvertPixelsIntoBuffer(RasterBuffer& buffer, const uint8_t* rows, int64_t stride, int32_t width,
                             int32_t height, int bits, const std::vector<platform::gdi::RgbQuad>& table) {
    if (!buffer.Exists() || rows == nullptr) return;
    const int target = buffer.Bits();
    const int32_t w = std::min(width, buffer.Width()), h = std::min(height, buffer.Height());
    // Indexed rows can be copied as bits only when both tables are equal, because the same index
    // must mean the same colour on both sides.
    const bool sameTable = bits == target && (bits >= 24 || table == buffer.header.bmiColors);
    for (int32_t j = 0; j < h; ++j) {
        const uint8_t* src = rows + int64_t(j) * stride;
        uint8_t* dst = buffer.RowFromTop(j);
        // 32-bit rows go pixel by pixel even at equal depth, so the buffer's fourth bytes are not
        // overwritten.
        if (sameTable && bits != 32) {
            BitRun(dst, 0, src, 0, uint64_t(w) * uint64_t(bits), false);
            continue;
        }
        for (int32_t i = 0; i < w; ++i)
            WriteRowPixel(dst, i, target,
                          ValueFor(ColourOf(ReadRowPixel(src, i, bits), bits, table), target, buffer.header.bmiColors));
    }
}

// ---- the buffer operations ---------------------------------------------------------------------

int SaveEditBuffer(platform::ui::WindowHandle, int left, int top, int right, int bottom) {
    return FillBuffer(Which::Edit, left, top, right, bottom, 1);
}

int FillPasteBuffer(platform::ui::WindowHandle, int left, int top, int right, int bottom, int copy) {
    return FillBuffer(Which::Paste, left, top, right, bottom, copy);
}

int FillMoveBuffer(platform::ui::WindowHandle, int left, int top, int right, int bottom, int copy) {
    return FillBuffer(Which::Move, left, top, right, bottom, copy);
}

namespace {

// The white entries other than the last one become the last one, in the pasted area only: the
// pixels outside it are not the paste's to change (their undo step does not cover them).
void MergeWhiteEntriesInArea(int64_t x0, int64_t y0, int64_t width, int64_t height) {
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    if (bits > 8) return;
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    const int count = std::min(RasterColourCount(), static_cast<int>(table.size()));
    if (count < 2) return;
    bool white[256] = {};
    bool any = false;
    // The last entry is left out because it is the target. With 16 entries and white at 0 and 15,
    // pixels of value 0 become 15.
    for (int i = 0; i < count - 1; ++i) {
        white[i] = table[size_t(i)].rgbRed == 255 && table[size_t(i)].rgbGreen == 255 && table[size_t(i)].rgbBlue == 255;
        any = any || white[i];
    }
    // Without a second white entry no pixel can change, so the area is not walked at all.
    if (!any) return;
    const int64_t left = std::max<int64_t>(x0, 0), top = std::max<int64_t>(y0, 0);
    // The right and bottom edges become inclusive here. An area wholly outside the image gives
    // empty loops.
    const int64_t right = std::min<int64_t>(x0 + width, RasterWidth()) - 1;
    const int64_t bottom = std::min<int64_t>(y0 + height, ImageHeight()) - 1;
    for (int64_t y = top; y <= bottom; ++y) {
        uint8_t* row = WorkingRaster.RasterBits + y * WorkingRaster.RasterStride;
        for (int64_t x = left; x <= right; ++x) {
            const uint32_t v = ReadRowPixel(row, int32_t(x), bits);
            if (v < 256 && white[v]) WriteRowPixel(row, int32_t(x), bits, uint32_t(count - 1));
        }
    }
}

} // namespace

int PastePasteBuffer(platform::ui::WindowHandle) {
    RasterBuffer& p = ImageBuffers.PasteBuffer;
    if (!p.Exists() || !RasterPresent()) return kBufferNoRaster;
    // The flag says the buffer is held with black and white exchanged. The swap is its own
    // inverse, so one more brings the colours back, and clearing the flag keeps the next paste
    // from swapping again.
    if (RasterPaste.PasteSwapped == 1) {
        SwapBufferBlackWhite(p);
        RasterPaste.PasteSwapped = 0;
    }
    // trunc cuts towards zero, so -2.7 becomes -2 where rounding down would give -3.
    const auto x0 = static_cast<int64_t>(std::trunc(RasterPaste.PastePositionX));
    const auto y0 = static_cast<int64_t>(std::trunc(RasterPaste.PastePositionY));
    // Only SRCAND combines with the raster; any other operation value is a plain copy.
    const bool andOp = RasterPaste.PasteRasterOp == platform::gdi::SRCAND;
    (void)DrawBufferIntoRaster(p, x0, y0, andOp);
    // Must follow the drawing, since it works on the pixels just pasted. It takes the unclipped
    // rectangle and does its own clipping.
    MergeWhiteEntriesInArea(x0, y0, p.Width(), p.Height());
    return 0;
}

int RestoreEditBuffer(platform::ui::WindowHandle) {
    const RasterBuffer& e = ImageBuffers.EditBuffer;
    if (!e.Exists() || !RasterPresent()) return kBufferNoRaster;
    // At another depth the pixels would have to go through the nearest colour and would not come
    // back exactly, so the undo is refused.
    if (e.Bits() != WorkingRaster.BitMapInfo.bmiHeader.biBitCount) {
        ShowMessage("Raster Copy StretchBlt Error", "Copy From Error", platform::ui::MB_OK);
        return kBufferCopyFailed;
    }
    // No white-entry merge here: an undo gives back the very pixels the change started from.
    (void)DrawBufferIntoRaster(e, e.left, e.top, false);
    return 0;
}

// To be called before the raster is changed, since it copies the pixels as they are now. The
// rectangle must cover the whole change: RestoreEditBuffer brings back nothing outside it.
int SaveRasterEdit(int left, int top, int right, int bottom) {
    WaitCursorScope wait;
    const platform::ui::WindowHandle window = Shell.MainWindowHandle;
    // The previous step is filed first; when its file cannot be written the edit stops here, with
    // the EditBuffer, the raster and the ring as they were, so no step is lost unseen.
    const bool files = UndoFiles.RasterUndoRestricted != 1 && ImageBuffers.EditBuffer.Exists() &&
                       WorkingRaster.RasterDC;
    // Files the present EditBuffer, which the CurrentEditBuffer hook hands over as FiledImage.
    // That second copy of the pixels is dropped right after the call.
    const int stored = StoreRasterUndo(window);
    FiledImage = RasterUndoImage{};
    // A result other than 0 counts as a failure only if there was a step to file; with undo
    // restricted or no EditBuffer it is ignored.
    if (files && stored != 0) {
        ImageBuffers.EditBufferFailed = 1;
        return kUndoFileNotWritten;
    }
    // Only after filing, because the filed image carries the kind and the snapshot of the previous
    // step.
    UndoFiles.RasterUndoKind = 1;
    ColourTableSnapshot.Valid = 0;

    // The pen reaches half its width past the given points: width 5 gives 2, so columns 10 to 20
    // are saved as 8 to 22.
    const int half = ApplicationDefaults.RasterPenWidth / 2;
    const int64_t maxX = int64_t(RasterWidth()) - 1, maxY = int64_t(ImageHeight()) - 1;
    // The inner max keeps the result at 0 when the image is empty and hi is -1.
    auto clampTo = [](int64_t v, int64_t hi) {
        v = std::max<int64_t>(v, 0);
        return static_cast<int>(std::min<int64_t>(v, std::max<int64_t>(hi, 0)));
    };
    const int l = clampTo(int64_t(left) - half, maxX);
    const int t = clampTo(int64_t(top) - half, maxY);
    const int r = clampTo(int64_t(right) + half, maxX);
    const int b = clampTo(int64_t(bottom) + half, maxY);

    ImageBuffers.BufferMessagesQuiet = 0;
    int result = SaveEditBuffer(window, l, t, r, b);
    // The other buffers and the raster undo files are given up to free memory, then the save is
    // tried once more without messages. After a successful retry this step can be undone, but the
    // earlier ones are gone.
    if (result == kBufferNoRaster || result == kBufferNoMemory) {
        ImageBuffers.BufferMessagesQuiet = 1;
        ClearImageBuffers(window);
        result = SaveEditBuffer(window, l, t, r, b);
        if (result != 0) {
            ImageBuffers.EditBufferFailed = 1;
            return result;
        }
    } else if (result != 0) {
        ImageBuffers.EditBufferFailed = 1;
        return result;
    }
    ImageBuffers.BufferMessagesQuiet = 0;
    ImageBuffers.EditBufferFailed = 0;
    // The table belongs to the same step as the pixels, so it is taken before the caller can
    // change either.
    SaveColourTable();
    // While a selection or a moving paste is in progress, the undo commands keep their present
    // state.
    if (RasterPaste.SelectionInProgress == 0 && RasterPaste.PasteMoveActive == 0) {
        EnableCommand(UndoRasterCommand, true);
        EnableCommand(VectorUndoCommand, false);
        NotifyUndoButton(true);
    }
    NotifyUndoTip();
    if (ImageBufferHooks.RasterChanged) ImageBufferHooks.RasterChanged();
    return 0;
}

int UndoRasterEdit(platform::ui::WindowHandle window) {
    // An empty buffer is reported, yet the command is still switched off and the result is 0.
    if (!ImageBuffers.EditBuffer.Exists()) {
        ShowMessage("Undo Buffer is Empty", "Undo Error");
    } else {
        const int restored = RestoreEditBuffer(window);
        // Returns before the command is disabled, so undo stays available after a failed copy.
        if (restored < 0) return restored;
    }
    RasterPaste.PasteApplied = 0;
    EnableCommand(UndoRasterCommand, false);
    NotifyUndoButton(false);
    return 0;
}

// Undoes one step and then fetches the one before it. Kind 3 rebuilds the bitmap at its former
// size; other kinds put back the colour table and then the pixels in place.
int RasterUndoCommandStep(platform::ui::WindowHandle window) {
    RasterBuffer& e = ImageBuffers.EditBuffer;
    int result = 0;
    if (UndoFiles.RasterUndoKind == 3 && e.Exists()) {
        // The former image had another size: the raster is rebuilt from the buffer's header. The
        // current header is kept so that a failed rebuild can put the image back as it was.
        const BitmapInfoBlock current = WorkingRaster.BitMapInfo;
        const int32_t currentStride = WorkingRaster.RasterStride;
        std::vector<uint8_t> currentPixels;
        // The pixels are copied before the bitmap is replaced, because a failed rebuild has
        // nothing else to restore them from.
        if (!platform::system::TryAllocate([&] {
                currentPixels.assign(WorkingRaster.RasterBits,
                                     WorkingRaster.RasterBits +
                                         size_t(currentStride) * size_t(ImageHeight()));
            })) {
            ShowMessage2("Memory management problem.", "Undo not possible.", "Get Edit Buffer Warning");
            return -3;
        }
        WorkingRaster.BitMapInfo = e.header;
        if (CreateRasterImageHandle(platform::gdi::DcHandle{}) != 0) {
            WorkingRaster.BitMapInfo = current;
            if (CreateRasterImageHandle(platform::gdi::DcHandle{}) == 0)
                std::memcpy(WorkingRaster.RasterBits, currentPixels.data(), currentPixels.size());
            WorkingRaster.RasterStride = currentStride;
            ShowMessage2("Memory management problem.", "Undo not possible.", "Get Edit Buffer Warning");
            return -3;
        }
        WorkingRaster.RasterStride = e.stride;
        std::memset(WorkingRaster.RasterBits, 0xFF, size_t(e.stride) * size_t(ImageHeight()));
        if (!platform::system::TryAllocate(
                [&] { WorkingRaster.DecodedBuffer.assign(size_t(e.stride), 0); })) {
        }
        // The buffer was made for the whole former image.
        e.left = 0, e.top = 0;
        e.right = e.Width() - 1, e.bottom = e.Height() - 1;
        result = UndoRasterEdit(window);
        // Back to the kind that SaveRasterEdit gives an ordinary step, so the next undo does not
        // rebuild the bitmap by mistake.
        UndoFiles.RasterUndoKind = 1;
    } else {
        auto& info = WorkingRaster.BitMapInfo;
        const int bits = info.bmiHeader.biBitCount;
        // The table comes back before the pixels, which are copied as bare indices and have
        // meaning only with the table they were saved under.
        if (ColourTableSnapshot.Valid == 1) {
            (void)RestoreColourTable(WorkingRaster.RasterDC);
            // An indexed raster's table has its 2^bits entries again, whatever the change grew it to.
            if (bits < 24 && info.bmiColors.size() > (size_t(1) << bits)) info.bmiColors.resize(size_t(1) << bits);
        } else {
            WorkingRaster.ColorTable24 = 0;
            // The full count of the depth: 2 at 1 bit, 16 at 4, 256 at 8.
            const uint32_t count = bits < 24 ? (1u << bits) : 16777216u;
            info.bmiHeader.biClrUsed = info.bmiHeader.biClrImportant = count;
            // A plain 24-bit raster carries no table.
            if (bits >= 24) info.bmiColors.clear();
            Colour.TitleColourText.clear();
        }
        result = UndoRasterEdit(window);
        if (result != 0)
            ShowMessage2("Memory management problem.", "Undo not possible.", "Get Edit Buffer Warning");
    }
    // The step just used must go before RestoreRasterUndo looks for an earlier one, which
    // RebuildEditBufferFrom puts into the same buffer. The early returns above skip this and keep
    // the step.
    ReleaseEditBuffer();
    if (RestoreRasterUndo(window) == 0) {
        // UndoRasterEdit has just switched the button off; with another step at hand it is
        // switched on again.
        if (RasterPaste.SelectionInProgress == 0 && RasterPaste.PasteMoveActive == 0) NotifyUndoButton(true);
    } else {
        NotifyUndoTip();
    }
    return result;
}

void ReleaseEditBuffer() {
    ImageBuffers.EditBuffer = RasterBuffer{};
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<uint8_t>().swap(ImageBuffers.EditBufferHeapBlock);
}

void ReleasePasteBuffer() {
    ImageBuffers.PasteBuffer = RasterBuffer{};
}

void ReleaseMoveBuffer() {
    ImageBuffers.MoveBuffer = RasterBuffer{};
}

void ClearImageBuffers(platform::ui::WindowHandle window) {
    ReleaseEditBuffer();
    ReleaseMoveBuffer();
    // A PasteBuffer marked to be kept survives, and its commands stay as they are. Otherwise both
    // paste commands are disabled, since there is nothing left to paste.
    if (RasterPaste.KeepPasteBuffer != 1) {
        ReleasePasteBuffer();
        EnableCommand(RasterPasteCommand, false);
        EnableCommand(VectorPasteCommand, false);
    }
    (void)DeleteUndoFiles(window, kUndoRaster);
}

// Connects the undo module to the buffers here: it can ask for the present step, hand back a step
// read from a file, and drop the EditBuffer.
void InstallImageBufferHooks() {
    // The pointer refers to the single FiledImage, so its content lasts only until the next call
    // or until SaveRasterEdit empties it. A null pointer means there is no step to file.
    RasterUndoHooks.CurrentEditBuffer = []() -> const RasterUndoImage* {
        if (!ImageBuffers.EditBuffer.Exists()) return nullptr;
        FiledImage = EditBufferAsUndoImage();
        return &FiledImage;
    };
    RasterUndoHooks.RebuildEditBuffer = RebuildEditBufferFrom;
    UndoHooks.ReleaseEditBuffer = ReleaseEditBuffer;
}

// Also drops the callbacks in ImageBufferHooks, but not those set by InstallImageBufferHooks,
// which live in RasterUndoHooks and UndoHooks.
void ResetImageBuffersState() {
    ImageBuffers = ImageBuffersState{};
    RasterPaste = RasterPasteState{};
    ImageBufferHooks = ImageBufferHooksState{};
    FiledImage = RasterUndoImage{};
}
