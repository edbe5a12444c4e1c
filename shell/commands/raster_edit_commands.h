// The Raster Edit menu's undo, buffer and paste-option commands, and the hooks through which the
// image buffers tell the window about the undo state.
#pragma once

#include "platform/ui/ui_types.h"

// Installs the hooks of the image buffers (UnDo button, unsaved mark, tooltip) and the raster
// undo hooks; the program calls it once, at start-up, with the raster edit commands.
void InstallRasterEditShellHooks();

// The whole-image undo copy that a raster command takes before it changes anything. On failure
// shows "Memory management problem." joined with the refusal (caption "Put Edit Buffer Warning")
// and returns false: the command stops. An undo file that could not be written has already been
// reported.
bool SaveWholeRasterForUndo(const char* refusal);
// The same for a rectangle of the image (inclusive pixels).
bool SaveRasterAreaForUndo(int left, int top, int right, int bottom, const char* refusal);

// Before a whole-image change of size: unless a command file runs, "Any current Raster UnDo's will
// be lost after this option." is asked (Yes and No); on Yes, and while a command file runs, the undo
// steps of both kinds are deleted. False when the user said No.
bool ConfirmRasterUndoLoss(platform::ui::WindowHandle window);
// The view reset to the raster's new extents and repainted, the scroll ranges updated.
void RepaintResizedRaster(platform::ui::WindowHandle window);

// The raster turned by the angle (degrees, clockwise) and the view reset to its new extents; after
// a failure, which the turn has reported, an empty "Raster File Error" box follows. 0 or the
// turn's negative result.
int RotateRasterAndRepaint(platform::ui::WindowHandle window, double angle);

// Raster UnDo (280): the EditBuffer back into the raster, the view repainted, the next step loaded.
int RasterUndoHandler(platform::ui::WindowHandle window);

// The command file's ROTATE / ROTATERASTER: the raster rotated by the angle (degrees, clockwise);
// 0, or the rotation's negative result after its message.
int RotateRasterKeyword(platform::ui::WindowHandle window, double angle);

// The command file's SCALENEAREST .. SCALEBSPLINE (methods 1 to 5) and SCALE (nearest): the raster
// resized by the two factors; 0, or the scaling's negative result after its message.
int ScaleRasterKeyword(platform::ui::WindowHandle window, double sx, double sy, int method);

// Paste From > File (486) up to the PasteBuffer: a raster file chosen in the open dialog is loaded
// whole, put into the PasteBuffer at the depth and colours of the image that was open, and that
// image is brought back as it was (its names, save choices and undo steps too). 0; -2 when the
// user cancels or the file cannot be loaded (the image and its undo steps as they were) or the
// image cannot be rebuilt (after its message).
int AddTileFromFile(platform::ui::WindowHandle window);

void RegisterRasterEditCommands();
