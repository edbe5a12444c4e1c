// The raster selection commands: the two selection sub-modes (by cursor window, by polygon), the
// clearing of the selection, Cut and Copy of the selected area (also through Ctrl+X / Ctrl+C),
// Move and Paste of a floating image (Ctrl+M / Ctrl+V), Select All, and the raster selection's
// right-button menus.
#pragma once

void RegisterRasterSelectionCommands();
