// The raster selection commands: the two selection sub-modes (by cursor window, by polygon), the
// clearing of the selection, and Cut and Copy of the selected area (also through Ctrl+X / Ctrl+C).
#pragma once

void RegisterRasterSelectionCommands();
