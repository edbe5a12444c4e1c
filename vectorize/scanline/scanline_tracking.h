// ScanLine tracking: each horizontal run of ink in ViewRect becomes one-pixel-high solid
// rectangles or lines along the row, appended to the vector work file; the raster is not changed.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/dialog.h"

#include <cstdint>

void TrackScanLines(platform::gdi::DcHandle hdc);

// The ScanLine Settings dialog: "Vector Lines per ScanLine" and "ScanLines as Solids ".
intptr_t ScanLineSettingsDialogProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                                    platform::ui::LPARAM lParam);
// Opens it over owner; the dialog's result.
intptr_t OpenScanLineSettings(platform::ui::WindowHandle owner);

inline constexpr int ScanLineCountEdit = 1000;
inline constexpr int ScanLineCountLabel = 110;
inline constexpr int ScanLineSolidsCheck = 2852;
inline constexpr int ScanLineHelpTopic = 5502;
