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
