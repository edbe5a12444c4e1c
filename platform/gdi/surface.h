// Window surfaces: a drawing context over a bitmap that its owner (the window layer) keeps.
#pragma once

#include "platform/gdi/gdi_types.h"

namespace platform::gdi {

// A context whose drawing lands in surfaceBitmap (a section made with CreateDibSection). The
// bitmap stays the caller's: DeleteDc on the surface context releases it but never deletes it,
// and it cannot be selected into a second context meanwhile. Null when the bitmap is not a
// section or is already selected elsewhere.
DcHandle CreateSurfaceDc(BitmapHandle surfaceBitmap);

} // namespace platform::gdi
