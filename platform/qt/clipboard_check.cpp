// The header check of clipboard bitmaps.
#include "platform/qt/clipboard_check.h"

namespace platform::qt {

namespace {
// Checks that the sizes and offsets a bitmap header declares fit the bytes at hand, without
// looking at the pixels. An empty result means accepted, any other text is the reason for refusal.
// The order matters: the header's length is proven before its fields are read, and width and
// height are bounded before the row arithmetic uses them. Fields are put together byte by byte as
// little-endian, so the data needs no alignment.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
} // namespace

std::string CheckClipboardPictureSize(long long width, long long height) {
    if (width <= 0 || height <= 0) return "the picture has no size";
    // Each side is bounded first, so the product can't overflow.
    if (width > 0xFFFF || height > 0xFFFF || uint64_t(width) * uint64_t(height) > MaxClipboardPixels)
        return "the picture is too large";
    return {};
}

std::string CheckClipboardBitmap(const uint8_t* data, size_t size, bool fileHeader) {
    if (!data) return "there is no picture";
    size_t at = 0;
    uint64_t bitsOffset = 0;
    if (fileHeader) {
        if (size < 14 || data[0] != 'B' || data[1] != 'M') return "the file header is missing";
        bitsOffset = U32(data + 10);
        at = 14;
    }
    if (size < at + 40) return "the header is cut short";
    const uint32_t headerSize = U32(data + at);
    if (headerSize < 40 || headerSize > size - at) return "the header size does not fit the data";
    const int32_t width = int32_t(U32(data + at + 4));
    const int32_t rawHeight = int32_t(U32(data + at + 8));
    const uint16_t planes = U16(data + at + 12);
    const uint16_t bitCount = U16(data + at + 14);
    const uint32_t compression = U32(data + at + 16);
    const uint32_t colorsUsed = U32(data + at + 32);
    if (planes != 1) return "the header names more than one plane";
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return "the header names an unknown depth";
    if (rawHeight == INT32_MIN) return "the picture is too large";
    // A negative height marks rows stored top down; -200 counts as 200 rows.
    const long long height = rawHeight < 0 ? -(long long)rawHeight : rawHeight;
    if (std::string problem = CheckClipboardPictureSize(width, height); !problem.empty()) return problem;
    // Only plain rows (and the 16/32-bit masks) are taken; compressed rows are not the desktop's form.
    const bool masks = compression == 3 && (bitCount == 16 || bitCount == 32);
    if (compression != 0 && !masks) return "the picture is compressed";
    uint64_t colors = 0;
    if (bitCount <= 8) {
        const uint64_t most = uint64_t(1) << bitCount;
        // Zero stands for the full table, 256 entries at 8 bits.
        colors = colorsUsed == 0 ? most : colorsUsed;
        if (colors > most) return "the colour table is larger than the depth allows";
    }
    // A 40-byte header has its three 4-byte masks behind it; longer headers hold them inside. An
    // 8-bit file with a full table gives 14 + 40 + 1024 = 1078.
    const uint64_t tableEnd = uint64_t(at) + headerSize + (masks && headerSize == 40 ? 12 : 0) + colors * 4;
    if (tableEnd > size) return "the colour table lies beyond the data";
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, so 16 bytes.
    const uint64_t stride = ((uint64_t(width) * bitCount + 31) / 32) * 4;
    const uint64_t bitsStart = fileHeader ? bitsOffset : tableEnd;
    if (fileHeader && bitsStart < tableEnd) return "the bits overlap the header";
    // The first test keeps the subtraction in the second from wrapping.
    if (bitsStart > size || stride * uint64_t(height) > size - bitsStart)
        return "the bits lie beyond the data";
    return {};
}

} // namespace platform::qt
