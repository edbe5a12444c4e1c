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
