// Bitmaps between the clipboard and the PasteBuffer, and the raster selection's cut, copy and the
// placing of the floating image.
#pragma once

#include "core/geometry/geometry_types.h"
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
};
extern RasterSelectionState RasterSelection;

// The screen's resolution the clipboard's physical size is measured with.
inline constexpr int kScreenPixelsPerInch = 96;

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

// Paste From ClipBoard (485) up to the floating state: the clipboard image into the PasteBuffer,
// its unchanged copy into the MoveBuffer, PasteRect centred on the view. 0, or -2 after "No
// ClipBoard Image available.".
int StartClipboardPaste(platform::ui::WindowHandle window);

// Puts the record above back to its start values.
void ResetRasterSelectionState();
