// Turning and scaling the floating selection. Every step starts again from the unchanged copy in
// the MoveBuffer, so repeated turns or scalings do not pile up resampling losses; the selection
// outline (RasterSelection.DrawnPolygon) turns and scales with it about its centre.
//
// The buffers store their rows bottom-up, and the turn works on the rows in that order: a positive
// RotationAngle turns a buffer anticlockwise on screen, so the commands keep the user's angle
// negated and a positive user angle turns the selection clockwise, like the whole raster's turn.
#pragma once

#include "core/geometry/geometry_types.h"
#include "platform/ui/ui_types.h"
#include "raster_edit/image_buffers.h"

// The rectangle (inclusive pixels) a buffer of width x height takes when its centre is put on the
// point: the middle pixel's centre on it.
struct PlacedRect {
    int64_t left = 0, top = 0, right = -1, bottom = -1;
};
[[nodiscard]] PlacedRect CentredRect(double cx, double cy, int64_t width, int64_t height);

// The PasteBuffer becomes the MoveBuffer turned by RasterTransform.RotationAngle (nearest pixel,
// new corners white), its rectangle centred on the outline's centre. 0; -1 without a MoveBuffer or
// when the new buffer cannot be made (after a message; the PasteBuffer as it was).
int RotatePasteBuffer();
// The PasteBuffer becomes the MoveBuffer scaled to ceil(W sx) x ceil(H sy), each at least 4
// pixels (nearest pixel), centred on the outline's centre. 0; -1 without a MoveBuffer, with a
// factor that is not positive, or when the buffer cannot be made; -3 when a side would exceed the
// drawing extent limit (after the limit message; the PasteBuffer as it was).
int ScalePasteBuffer(double sx, double sy);

// The outline turned about the centre of its extents by RotationAngle less the angle it was last
// turned by, which then becomes RotationAngle.
int RotateDrawnPolygon();
// The outline scaled by the current factors over the last ones, keeping its centre; the current
// factors then become the last ones.
int ScaleDrawnPolygon();

// Black and white exchanged: in an indexed buffer's table (every pure black entry white and every
// pure white one black), in a 24-bit buffer's pixels; RasterPaste.PasteSwapped toggles. -1 when
// an indexed table lacks either pure colour (nothing changes).
int SwapBlackWhite(RasterBuffer& buffer);

// The floating image rebuilt turned (or scaled by the current factors) from the MoveBuffer: the
// raster under its former place back from the EditBuffer, the new image placed at the outline's
// centre, the raster under it kept in the EditBuffer for the next step. 0; -1 when there is no
// floating image or the new one cannot be made (the raster, the buffers and the rectangle as they
// were); -3 a size over the limit.
int RotateRasterSelection(platform::ui::WindowHandle window);
int ScaleRasterSelection(platform::ui::WindowHandle window);

// A PasteBuffer deeper than a 1-bit raster turned into the raster's black and white by an ordered
// 8 x 8 halftone of its brightness, so that grey and colour keep their tone instead of snapping to
// the nearer of the two. Other depths are left to the nearest-colour matching of the paste. 0; -1
// when the buffer cannot be made (the PasteBuffer as it was).
int HalftonePasteBufferForRaster();

// The pointer's part while a by-cursor transform is held (image coordinates of the press and of
// the pointer): the turn follows the pointer's direction round the floating image's centre from
// the press, the scale its distance against the press's, both cut toward zero to a tenth; the
// outline follows when the value changed. The status line shows "Degrees = %g" or
// "ScaleFactor = %g". False when no by-cursor transform is on.
bool TrackSelectionTransform(PointD press, PointD pointer);
// The release: the floating image rebuilt with the value the drag reached. False when no by-cursor
// transform is on.
bool CompleteSelectionTransform(platform::ui::WindowHandle window);
