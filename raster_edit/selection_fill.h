// Selection polygon fill: the shape of a drawn polygon put into the rectangular image buffers of
// the raster editor, by a scan-line fill from one buffer into another.
#pragma once

#include "core/geometry/geometry_types.h"
#include "platform/ui/ui_types.h"

#include <cstdint>
#include <functional>
#include <vector>

// The most edges a selection polygon may have.
inline constexpr int SelectionPolygonEdgeLimit = 1001;

// A pixel block laid out as the working raster (bits per pixel, colour table), rows bottom-up:
// row 0 is the block's bottom row. greatestColumn and greatestRow are width - 1 and height - 1.
struct SelectionPixels {
    uint8_t* bits = nullptr;
    int stride = 0;
    int greatestColumn = -1;
    int greatestRow = -1;
};

// What ScanFillPolygon does inside or outside the polygon.
enum ScanFillMode : int {
    ScanFillCopyInside = 0,   // destination := source inside
    ScanFillClearInside = 1,  // destination := paper inside
    ScanFillCopyOutside = 2,  // destination := source outside, span ends mended
    ScanFillClearOutside = 3, // destination := paper outside
};

// Fills row by row from row 0 up to the polygon's greatest y. edges holds two points per edge (in
// the destination's coordinates) and is reordered in place. Each passage of the boundary through a
// row counts once, also at a vertex on the row; horizontal edges and vertices on a row are filled
// themselves. Every pixel read lies inside the source and every pixel written inside the
// destination. 0, or -1 (nothing changed) for a mode that is not one of the four.
int ScanFillPolygon(std::vector<PointD>& edges, int mode, const SelectionPixels& source,
                    const SelectionPixels& destination);

// A rectangle buffer of the raster editor: its pixels and where it lies in the image.
struct SelectionBuffer {
    SelectionPixels pixels;
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive image pixels
};

// What FillSelectionPolygon works with: the editor's EditBuffer and PasteBuffer (null when there is
// none) and the editor's calls that make the buffers from a box of the image.
struct SelectionBufferAccess {
    SelectionBuffer* editBuffer = nullptr;
    SelectionBuffer* pasteBuffer = nullptr;
    std::function<void(platform::ui::WindowHandle, int left, int top, int right, int bottom)> fillMoveBuffer;
    std::function<void(platform::ui::WindowHandle, int left, int top, int right, int bottom)> saveEditBuffer;
    std::function<void(platform::ui::WindowHandle, int left, int top, int right, int bottom)> fillPasteBuffer;
};

// Least x, least y, greatest x and greatest y of the last polygon FillSelectionPolygon took.
struct SelectionFillState {
    double DrawnPolygonExtents[4] = {0, 0, 0, 0};
};
extern SelectionFillState SelectionFill;

// polygon: the drawn points, point i and i + 1 forming edge i (its last index the edge count).
// Modes -3, -2, -1 make the MoveBuffer, EditBuffer or PasteBuffer from the polygon's box; 0 puts
// the inside on a blank PasteBuffer, 1 clears the inside of a copy of the EditBuffer, 2 copies the
// outside back from the EditBuffer when both buffers cover the same rectangle, 3 clears the
// outside. -1 without a polygon, with a polygon of more than SelectionPolygonEdgeLimit edges
// (refused with a message, nothing changed), or when a mode of 0 or more lacks a buffer; else 0.
int FillSelectionPolygon(platform::ui::WindowHandle window, const std::vector<PointD>& polygon, int mode,
                         const SelectionBufferAccess& buffers);
// The same on the raster editor's own EditBuffer, PasteBuffer and MoveBuffer (modes -3 and -1 copy
// the raster's pixels into the new buffer).
int FillSelectionPolygon(platform::ui::WindowHandle window, const std::vector<PointD>& polygon, int mode);

// Which pixels of the box (left, top, width x height image pixels) the polygon takes: one byte per
// pixel, rows top-down, 1 inside. The same pixels a fill of the box with the polygon writes; empty
// for a polygon of more than SelectionPolygonEdgeLimit edges or a box of no pixels.
[[nodiscard]] std::vector<uint8_t> SelectionInsideMask(const std::vector<PointD>& polygon, int left, int top,
                                                       int width, int height);

// Puts the record above back to its start values.
void ResetSelectionFillState();
