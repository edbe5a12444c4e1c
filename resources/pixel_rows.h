// Small button pictures built in code: a 4-bit picture filled with one colour, pixels set one by
// one, or whole rows written as characters (one a pixel).
#pragma once

#include "platform/ui/bitmap_resources.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace resources {

// A 4-bit picture of the given size with the colour table, every pixel `fill`.
inline platform::ui::BitmapResource FourBitPicture(std::string_view name, int32_t width, int32_t height,
                                                   std::vector<platform::gdi::RgbQuad> colors, uint8_t fill) {
    platform::ui::BitmapResource b;
    b.name = name;
    b.width = width;
    b.height = height;
    b.bitCount = 4;
    b.colors = std::move(colors);
    const size_t stride = (size_t(width) * 4 + 31) / 32 * 4;
    b.pixels.assign(stride * size_t(height), uint8_t(fill << 4 | fill));
    return b;
}

// Sets one pixel of a 4-bit picture; a pixel outside it is left out.
inline void SetPicturePixel(platform::ui::BitmapResource& b, int32_t x, int32_t y, uint8_t index) {
    if (x < 0 || y < 0 || x >= b.width || y >= b.height) return;
    const size_t stride = (size_t(b.width) * 4 + 31) / 32 * 4;
    uint8_t& byte = b.pixels[size_t(y) * stride + size_t(x) / 2];
    byte = (x % 2 == 0) ? uint8_t((byte & 0x0F) | index << 4) : uint8_t((byte & 0xF0) | (index & 0x0F));
}

// A 4-bit picture drawn as rows of characters, top first: each character's place in `key` is its
// colour index (the first character of `key` is index 0). Rows may be of any length up to the
// width; a character not in `key` is index 0.
inline platform::ui::BitmapResource PictureOfRows(std::string_view name, std::vector<platform::gdi::RgbQuad> colors,
                                                  std::string_view key, std::initializer_list<std::string_view> rows) {
    int32_t width = 0;
    for (std::string_view row : rows)
        width = std::max(width, int32_t(row.size()));
    platform::ui::BitmapResource b = FourBitPicture(name, width, int32_t(rows.size()), std::move(colors), 0);
    int32_t y = 0;
    for (std::string_view row : rows) {
        for (size_t x = 0; x < row.size(); ++x)
            if (const size_t index = key.find(row[x]); index != std::string_view::npos)
                SetPicturePixel(b, int32_t(x), y, uint8_t(index));
        ++y;
    }
    return b;
}

} // namespace resources
