// Registered bitmap resources and their sections.
#include "platform/ui/bitmap_resources.h"

#include "platform/gdi/dib.h"

#include <cctype>
#include <cstring>
#include <map>
#include <string>

namespace platform::ui {

namespace {
std::map<std::string, const BitmapResource*>& Registry() {
    static std::map<std::string, const BitmapResource*> registry;
    return registry;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}
} // namespace

void RegisterBitmapResource(const BitmapResource* bitmap) {
    if (bitmap) Registry()[Upper(bitmap->name)] = bitmap;
}

const BitmapResource* FindBitmapResource(std::string_view name) {
    auto it = Registry().find(Upper(name));
    return it == Registry().end() ? nullptr : it->second;
}

gdi::BitmapHandle LoadBitmap(std::string_view name) {
    const BitmapResource* source = FindBitmapResource(name);
    if (!source || source->width <= 0 || source->height <= 0) return {};
    uint64_t bytes = gdi::DibStride(uint64_t(source->width), source->bitCount) * uint64_t(source->height);
    if (source->pixels.size() < bytes) return {};
    gdi::BitmapInfoBlock info;
    info.bmiHeader.biWidth = source->width;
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

} // namespace platform::ui
