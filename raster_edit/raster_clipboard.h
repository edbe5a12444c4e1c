// Bitmaps between the clipboard and the PasteBuffer, and the raster selection's cut, copy and the
// placing of the floating image.
#pragma once

#include "core/geometry/geometry_types.h"
#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <cstdint>
#include <vector>

// The raster selection and the floating image being placed.
struct RasterSelectionState {
    std::vector<PointD> DrawnPolygon; // image coordinates, closed (last point = first)
    int32_t SelectionPolygonShown = 0;
    int32_t SelectionPolygonNew = 0;
    std::vector<PointD> SavedSelectionPolygon;
    int32_t SavedSelectionValid = 0;
    int32_t PasteRect[4] = {0, 0, -1, -1}; // left, top, right, bottom
    int32_t PastePlacing = 0;
    int32_t PasteState = -1; // -1 idle, 4 placed
    // Move (Ctrl+M) and Paste (Ctrl+V) of the raster selection.
    int32_t MoveMode = 0;
    int32_t FloatIsMove = 0;    // the floating image was lifted by Move, not pasted
    int32_t FloatByCommand = 0; // the floating image was started by the Move or Paste command
    int32_t CentrePasteOnPlace = 1;
    int32_t SelectAllOn = 0; // Select All's item is checked: the whole image is the selection
    // Raster undo steps the floating image has filed (the lift's cut, its placement): Esc takes
    // exactly these back.
    int32_t FloatUndoSteps = 0;
    int32_t FloatPlaced = 0; // the floating image is drawn into the raster at PasteRect
    // The drag of the floating image: the grab offset from PasteRect's corner and the rectangle the
    // preview drew last (image pixels), so that the next move restores the view behind it.
    int32_t DragActive = 0;
    int32_t GrabOffsetX = 0, GrabOffsetY = 0;
    int32_t PasteTargetRect[4] = {0, 0, -1, -1};
    int32_t PreviewShown = 0;
    int32_t PreviewRect[4] = {0, 0, -1, -1};
    // The polygon being clicked (image pixels) and the rubber line on the view (client points).
    std::vector<PointD> PolygonClicks;
    int32_t RubberShown = 0;
    int32_t RubberFrom[2] = {0, 0}, RubberTo[2] = {0, 0};
    int32_t OutlineDrawn = 0; // the selection outline is on the view
    // Which pixels of the floating image are its own (top-down, 1 a pixel), empty for a rectangle.
    std::vector<uint8_t> FloatMask;
};
extern RasterSelectionState RasterSelection;

// The screen's resolution the clipboard's physical size is measured with.
inline constexpr int kScreenPixelsPerInch = 96;

// A top-down pixel block of any depth (w x h, table for the indexed ones) as the PasteBuffer at the
// raster's depth and colours; deeper pixels for a 1-bit raster are halftoned by their brightness
// instead of snapping to the nearer of black and white. 0, or -2 when the buffer cannot be made.
[[nodiscard]] int PixelsIntoPasteBuffer(platform::ui::WindowHandle window, const uint8_t* rows, int64_t stride,
                                        int32_t width, int32_t height, int bits,
                                        const std::vector<platform::gdi::RgbQuad>& table);
// A clipboard bitmap into the PasteBuffer at the raster's depth and colours: 0, or -2 when the
// clipboard cannot be opened, holds no bitmap, or the PasteBuffer cannot be made.
[[nodiscard]] int PasteFromClipboard(platform::ui::WindowHandle window);
// The PasteBuffer onto the clipboard as a bitmap: 0, or -2 when the clipboard cannot be opened (an
// empty PasteBuffer leaves the clipboard empty).
[[nodiscard]] int CopyPasteBufferToClipboard(platform::ui::WindowHandle window);
// The physical size of a bitmap of w x h pixels in tenths of a millimetre (unsigned arithmetic).
struct PhysicalSize {
    uint32_t width = 0, height = 0;
};
[[nodiscard]] PhysicalSize ClipboardPhysicalSize(uint32_t width, uint32_t height, uint32_t pixelsPerInch);

// The selection polygon's box: floor of the least, ceiling of the greatest coordinates.
struct SelectionBox {
    int left = 0, top = 0, right = -1, bottom = -1;
};
[[nodiscard]] SelectionBox SelectionPolygonBox(const std::vector<PointD>& polygon);
// True when the polygon is an axis-parallel rectangle (four edges).
[[nodiscard]] bool IsSelectionRectangle(const std::vector<PointD>& polygon);

// Cut (737) and Copy (739) of the shown selection polygon: the MoveBuffer, EditBuffer and
// PasteBuffer filled from its box; a cut files an undo step first and clears the area to paper,
// a copy of a non-rectangular area masks the outside white; both end on the clipboard. 0, or -1
// with no polygon or when a buffer or the undo step could not be made (the raster unchanged).
int CutOrCopyRasterSelection(platform::ui::WindowHandle window, bool cut);

// Places the floating image (481): the PasteBuffer drawn into the raster at PastePosition.
int PlaceFloatingPaste(platform::ui::WindowHandle window);

// The floating image: the PasteBuffer over the raster at PasteRect. A placement draws it into the
// raster at (left, top) with its own undo step; placing the same floating image again first takes
// the earlier placement back, so the image is in the raster once and one UnDo removes it. With
// Copy Over a polygon's image replaces only the pixels inside the polygon. The selection polygon
// moves with the image. 0, or -1 when the undo step cannot be made (the raster as it was).
int PlaceFloatingImage(platform::ui::WindowHandle window, int left, int top);
// The floating image stays where it was placed; the floating ends.
void EndFloatingImage();
// Move's lift (741): the shown selection is cut (its own undo step) and floats at its place,
// drawn back there. 0, or -1 with nothing selected or when the cut cannot be made.
int LiftRasterSelection(platform::ui::WindowHandle window);
// Paste (743): the PasteBuffer floats, centred on the view when CentrePasteOnPlace is 1 (else at
// PasteRect), and is placed there. 0, or -1 without a PasteBuffer or when it cannot be placed.
int StartRasterPaste(platform::ui::WindowHandle window);

// Puts the record above back to its start values.
void ResetRasterSelectionState();
