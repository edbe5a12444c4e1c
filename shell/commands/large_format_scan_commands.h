// File > Acquire > Load from Colortrac SmartLF (649) and Load from HP Designjet T2300 eMFP (794):
// the scan dialogs of scanning/, and what the shell does with their image afterwards (adopting it,
// thresholding a monochrome SmartLF scan, deskew and rotation).
#pragma once

#include "platform/ui/ui_types.h"

int SmartLfScanHandler(platform::ui::WindowHandle window);
int HpScanHandler(platform::ui::WindowHandle window);

// Registers the two commands (RegisterScanCommands calls it).
void RegisterLargeFormatScanCommands();
