// The value types of the drawing layer: bitmap headers and colour entries laid out as the
// device-independent bitmap format has them, colours, points, rectangles and typed handles.
#pragma once

#include "platform/system/memory.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::gdi {

// The 40-byte header of a device-independent bitmap. Field names follow the format.
struct BitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// A colour-table entry: blue, green, red, reserved.
struct RgbQuad {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
    friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};
static_assert(sizeof(RgbQuad) == 4);

// A header with its colour table. The table is sized by whoever fills the header (40 + 4 n bytes
// in file terms); ResizeColors reports an allocation failure instead of throwing.
struct BitmapInfoBlock {
    BitmapInfoHeader bmiHeader;
    std::vector<RgbQuad> bmiColors;

    [[nodiscard]] bool ResizeColors(size_t count) noexcept {
        return platform::system::TryAllocate([&] { bmiColors.assign(count, RgbQuad{}); });
    }
    size_t ByteSize() const { return 40 + 4 * bmiColors.size(); }
};

// Colours in memory: red in the low byte, then green, then blue.
using ColorRef = uint32_t;
constexpr ColorRef Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return ColorRef(r) | (ColorRef(g) << 8) | (ColorRef(b) << 16);
}
constexpr uint8_t GetRValue(ColorRef c) { return uint8_t(c & 0xFF); }
constexpr uint8_t GetGValue(ColorRef c) { return uint8_t((c >> 8) & 0xFF); }
constexpr uint8_t GetBValue(ColorRef c) { return uint8_t((c >> 16) & 0xFF); }
constexpr ColorRef ClrInvalid = 0xFFFFFFFF;

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};
struct Size {
    int32_t cx = 0;
    int32_t cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Handles are small typed values; 0 is the null handle. Every object handle converts to
// GdiObject so SelectObject and DeleteObject take any kind, as the drawing code expects.
struct GdiObject {
    uint32_t value = 0;
    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(const GdiObject&, const GdiObject&) = default;
};
struct BitmapHandle : GdiObject {};
struct PenHandle : GdiObject {};
struct BrushHandle : GdiObject {};
struct FontHandle : GdiObject {};
struct PaletteHandle : GdiObject {};
struct RegionHandle : GdiObject {};

struct DcHandle {
    uint32_t value = 0;
    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(const DcHandle&, const DcHandle&) = default;
};

} // namespace platform::gdi
