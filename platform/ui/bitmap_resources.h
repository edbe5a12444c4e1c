// Bitmaps kept as program resources (toolbar strips, cursors' images, the about picture): pixel
// data registered by name, made into a DIB section on demand.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <string_view>
#include <vector>

namespace platform::ui {

struct BitmapResource {
    std::string_view name; // looked up case-insensitively
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 1; // 1, 4, 8 or 24
    std::vector<gdi::RgbQuad> colors;
    // Rows top first, each padded to 4 bytes as a section has them (height x stride bytes).
    std::vector<uint8_t> pixels;
};

void RegisterBitmapResource(const BitmapResource* bitmap);
const BitmapResource* FindBitmapResource(std::string_view name);
// A new section with the resource's pixels (the caller deletes it); null when the name is
// unknown or the data does not fill the rows its size needs.
gdi::BitmapHandle LoadBitmap(std::string_view name);

} // namespace platform::ui
