// Registered bitmap resources and their sections.
#include "platform/ui/bitmap_resources.h"

#include "platform/gdi/dib.h"
#include "platform/system/paths.h"

#include <cctype>
#include <cstring>
#include <map>
#include <string>

namespace platform::ui {

namespace {
// Keeps a table of bitmap resources under upper-case names and builds a fresh DIB section from one
// each time it is asked for. LoadBitmap looks the name up and copies the pixels; LoadBitmapImage
// starts from that copy and recolours it, so the registered data stays unchanged. The table holds
// plain pointers, so a registered resource must outlive its use here. It is a static local, built
// on first use, so registration from another file's static initialiser works in either order.
std::map<std::string, const BitmapResource*>& Registry() {
    static std::map<std::string, const BitmapResource*> registry;
    return registry;
}
} // namespace

void RegisterBitmapResource(const BitmapResource* bitmap) {
    // A second resource whose name differs only in case replaces the first; null is ignored.
    if (bitmap) Registry()[system::ToUpperAscii(bitmap->name)] = bitmap;
}

const BitmapResource* FindBitmapResource(std::string_view name) {
    auto it = Registry().find(system::ToUpperAscii(name));
    return it == Registry().end() ? nullptr : it->second;
}

gdi::BitmapHandle LoadBitmap(std::string_view name) {
    const BitmapResource* source = FindBitmapResource(name);
    if (!source || source->width <= 0 || source->height <= 0) return {};
    // Computed in 64 bits so a large size cannot wrap and pass the check below. A 16 x 16 picture
    // at 4 bits has rows of 8 bytes and needs 128.
    uint64_t bytes = gdi::DibStride(uint64_t(source->width), source->bitCount) * uint64_t(source->height);
    if (source->pixels.size() < bytes) return {};
    gdi::BitmapInfoBlock info;
    info.bmiHeader.biWidth = source->width;
    // The negative height makes a top-down section, so its rows lie in the resource's order and
    // one memcpy fills it.
    info.bmiHeader.biHeight = -source->height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = source->bitCount;
    info.bmiHeader.biClrUsed = uint32_t(source->colors.size());
    info.bmiColors = source->colors;
    uint8_t* bits = nullptr;
    gdi::BitmapHandle bitmap = gdi::CreateDibSection(gdi::DcHandle{}, info, &bits);
    if (!bitmap || !bits) return {};
    std::memcpy(bits, source->pixels.data(), size_t(bytes));
    return bitmap;
}

namespace {

bool Same(const gdi::RgbQuad& a, const gdi::RgbQuad& b) {
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

// The 3-D greys to this platform's button colours, and the background to `background`.
gdi::RgbQuad Mapped(const gdi::RgbQuad& c, uint32_t options, bool isBackground, const gdi::RgbQuad& background) {
    // Tested before the greys: a corner colour of 192 grey becomes `background`, even when the 3-D
    // mapping would also match it.
    if ((options & LR_LOADTRANSPARENT) && isBackground) return background;
    if (options & LR_LOADMAP3DCOLORS) {
        if (Same(c, gdi::RgbQuad{128, 128, 128, 0})) return ButtonShadowQuad;
        if (Same(c, gdi::RgbQuad{192, 192, 192, 0})) return ButtonFaceQuad;
        if (Same(c, gdi::RgbQuad{223, 223, 223, 0})) return ButtonLightQuad;
    }
    return c;
}

} // namespace

gdi::BitmapHandle LoadBitmapImage(std::string_view name, uint32_t options) {
    gdi::BitmapHandle bitmap = LoadBitmap(name);
    if (!bitmap || options == 0) return bitmap;
    const BitmapResource* source = FindBitmapResource(name);
    const gdi::BitmapInfoBlock* info = gdi::GetDibInfo(bitmap);
    uint8_t* bits = gdi::GetDibBits(bitmap);
    if (!source || !info || !bits) return bitmap;
    const gdi::RgbQuad background =
        (options & LR_LOADMAP3DCOLORS) ? ButtonFaceQuad : gdi::RgbQuad{255, 255, 255, 0};
    const uint32_t stride = gdi::GetDibStride(bitmap);
    const int depth = source->bitCount;
    // The corner colour is saved first because the loop overwrites that pixel. Every pixel of the
    // same colour counts as background, wherever it lies.
    if (depth == 24) {
        // Rows top first, as the resource has them.
        const gdi::RgbQuad corner{bits[0], bits[1], bits[2], 0};
        for (int32_t y = 0; y < source->height; ++y) {
            uint8_t* p = bits + size_t(y) * stride;
            for (int32_t x = 0; x < source->width; ++x, p += 3) {
                const gdi::RgbQuad c{p[0], p[1], p[2], 0};
                const gdi::RgbQuad m = Mapped(c, options, Same(c, corner), background);
                p[0] = m.rgbBlue, p[1] = m.rgbGreen, p[2] = m.rgbRed;
            }
        }
        return bitmap;
    }
    std::vector<gdi::RgbQuad> table = info->bmiColors;
    if (table.empty()) return bitmap;
    // The leftmost pixel sits in the high bits: at 4 bits a first byte of 0xA3 gives index 10.
    // Only that entry becomes background; another entry with an equal colour does not.
    const unsigned cornerIndex = unsigned(bits[0] >> (8 - depth)) & ((1u << depth) - 1);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = Mapped(table[i], options, i == cornerIndex, background);
    const gdi::DcHandle dc = gdi::CreateCompatibleDc(gdi::DcHandle{});
    // The colour table is set through a context, so the bitmap is selected for the call and the
    // old one put back before the context goes.
    const gdi::BitmapHandle old = gdi::SelectObject(dc, bitmap);
    (void)gdi::SetDibColorTable(dc, 0, uint32_t(table.size()), table.data());
    (void)gdi::SelectObject(dc, old);
    (void)gdi::DeleteDc(dc);
    return bitmap;
}

} // namespace platform::ui
