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

// LoadBitmapImage's options. The 3-D greys of a button picture (128, 192 and 223 grey) become the
// button colours; a transparent picture takes the colour of its top-left pixel as its background,
// which becomes the window colour (white), or the button face with the 3-D mapping too.
enum : uint32_t { LR_LOADTRANSPARENT = 0x20, LR_LOADMAP3DCOLORS = 0x1000 };
// The button colours of this platform: the classic face, shadow and light greys. A window showing
// a button picture shows the face colour as the button's own face.
inline constexpr gdi::RgbQuad ButtonFaceQuad{192, 192, 192, 0};
inline constexpr gdi::RgbQuad ButtonShadowQuad{128, 128, 128, 0};
inline constexpr gdi::RgbQuad ButtonLightQuad{223, 223, 223, 0};
// LoadBitmap with the options above (8-bit or smaller pictures change their colour table, 24-bit
// ones their pixels); null as LoadBitmap.
gdi::BitmapHandle LoadBitmapImage(std::string_view name, uint32_t options);

} // namespace platform::ui
