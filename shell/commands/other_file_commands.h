// The File commands besides the raster, vector, PDF and print ones: Go to CAD, the customer's user
// defaults files, and the two Statistics dialogs.
#pragma once

// Registers 745, 746, 747, 559, 560, 561, 516 and 517.
void RegisterOtherFileCommands();
