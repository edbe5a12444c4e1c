// Window surfaces: a drawing context over a bitmap that its owner (the window layer) keeps.
#pragma once

#include "platform/gdi/gdi_types.h"

namespace platform::gdi {

// A context whose drawing lands in surfaceBitmap (a section made with CreateDibSection). The
// bitmap stays the caller's: DeleteDc on the surface context releases it but never deletes it,
// and DeleteObject refuses it while a context holds it. Several surface contexts may share one
// bitmap (as several device contexts of one window do); a memory context cannot select it
// meanwhile. Null when the handle is not a section.
DcHandle CreateSurfaceDc(BitmapHandle surfaceBitmap);

} // namespace platform::gdi

namespace platform::gdi {

// A top-down section as deep as the bitmap selected in dc, with its colour table (a new memory
// context holds a 1-bit one, so its compatible bitmaps are monochrome). Null on a bad size.
BitmapHandle CreateCompatibleBitmap(DcHandle dc, int32_t width, int32_t height);

} // namespace platform::gdi
