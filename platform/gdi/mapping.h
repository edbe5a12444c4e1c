// Mapping between logical and device coordinates: MM_TEXT and MM_ISOTROPIC with window and
// viewport origins and extents, and the device capabilities the mapping code reads.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>

namespace platform::gdi {

constexpr int MM_TEXT = 1;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

// Returns the previous mode, 0 on failure. MM_TEXT resets both extents to 1 x 1.
int SetMapMode(DcHandle dc, int mode);
int GetMapMode(DcHandle dc);

// Extents are ignored in MM_TEXT (the call still succeeds); a zero extent fails. In
// MM_ISOTROPIC every change of either extent shrinks the viewport extent on one axis so that one
// logical unit is as long on both axes; the signs the caller gave are kept. GetViewportExtEx
// reads back the adjusted extent.
bool SetWindowOrgEx(DcHandle dc, int32_t x, int32_t y, Point* previous);
bool SetWindowExtEx(DcHandle dc, int32_t cx, int32_t cy, Size* previous);
bool SetViewportOrgEx(DcHandle dc, int32_t x, int32_t y, Point* previous);
bool SetViewportExtEx(DcHandle dc, int32_t cx, int32_t cy, Size* previous);
bool GetWindowOrgEx(DcHandle dc, Point* org);
bool GetWindowExtEx(DcHandle dc, Size* ext);
bool GetViewportOrgEx(DcHandle dc, Point* org);
bool GetViewportExtEx(DcHandle dc, Size* ext);

// Device capabilities. The surfaces have square pixels at 96 per inch unless the context was
// given the geometry of another device (SetDeviceGeometry).
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int ASPECTX = 40;
constexpr int ASPECTY = 42;
constexpr int ASPECTXY = 44;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;
constexpr int RASTERCAPS = 38;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;
int GetDeviceCaps(DcHandle dc, int index);

// The resolution and paper of the device a context stands for (a printer's page context): dots
// per inch in x and y, the whole paper in dots and where the context's bitmap (the printable area)
// begins on it. False for an unknown context or a resolution below 1.
struct DeviceGeometry {
    int dpiX = 96;
    int dpiY = 96;
    int physicalWidth = 0;
    int physicalHeight = 0;
    int offsetX = 0;
    int offsetY = 0;
};
bool SetDeviceGeometry(DcHandle dc, const DeviceGeometry& geometry);

} // namespace platform::gdi
