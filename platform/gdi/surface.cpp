// Window surface contexts.
#include "platform/gdi/surface.h"

#include "platform/gdi/dib.h"
#include "platform/gdi/object_table.h"

namespace platform::gdi {

DcHandle CreateSurfaceDc(BitmapHandle surfaceBitmap) {
    detail::BitmapData* bmp = detail::FindBitmap(surfaceBitmap);
    if (!bmp || !bmp->pixels) return {};
    DcHandle dc = CreateCompatibleDc({});
    detail::DcData* d = detail::ObjectTable::Instance().FindDc(dc);
    if (!d) return {};
    // Several contexts may draw on one window at once, so the surface is held without the
    // one-context rule that SelectObject applies to bitmaps.
    if (detail::ObjectData* def = detail::ObjectTable::Instance().Find(d->bitmap)) --def->selectedCount;
    d->bitmap = surfaceBitmap;
    ++bmp->selectedCount;
    return dc;
}

} // namespace platform::gdi

namespace platform::gdi {

BitmapHandle CreateCompatibleBitmap(DcHandle dc, int32_t width, int32_t height) {
    const BitmapInfoBlock* current = GetDibInfo(GetCurrentBitmap(dc));
    if (!current || width <= 0 || height <= 0) return {};
    BitmapInfoBlock info;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biBitCount = current->bmiHeader.biBitCount;
    info.bmiColors = current->bmiColors;
    return CreateDibSection(dc, info, nullptr);
}

} // namespace platform::gdi
