// Window surface contexts.
#include "platform/gdi/surface.h"

#include "platform/gdi/dib.h"
#include "platform/gdi/object_table.h"

namespace platform::gdi {

DcHandle CreateSurfaceDc(BitmapHandle surfaceBitmap) {
    detail::BitmapData* bmp = detail::FindBitmap(surfaceBitmap);
    if (!bmp || bmp->selectedCount > 0)
        return {};
    DcHandle dc = CreateCompatibleDc({});
    if (!dc)
        return {};
    if (!SelectObject(dc, surfaceBitmap)) {
        DeleteDc(dc);
        return {};
    }
    return dc;
}

} // namespace platform::gdi
