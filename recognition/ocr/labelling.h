// Labelling the connected ink objects of a rectangle of the raster into the RasterObjectTable.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "recognition/ocr/state.h"

#include <cstdint>

// Finds the 8-connected ink objects of x0..x1, y0..y1 (inclusive) in `bits` (laid out as the
// working raster), clearing each from `bits`, and stores those that fit maxWidth x maxHeight.
// With split 1, objects that look like touching characters are cut apart in Ocr.RasterWorkCopy, and
// a rectangle's scan stores only the objects that may be text and the marks within their reach.
// The number stored; the scan ends at the table's limit with "OCR Message" (0 and no message
// while OcrQuiet is set).
int LabelRasterObjects(platform::gdi::DcHandle dc, int x0, int y0, int x1, int y1, int maxWidth, int maxHeight,
                       int split, uint8_t* bits);

// The colour index the labelling and recognition write ink with.
[[nodiscard]] int OcrInkIndex();

// Keeps the table entry at `index` while a single-point labelling borrows it, and puts it back.
class ObjectSlot {
  public:
    explicit ObjectSlot(int index);
    ~ObjectSlot();
    ObjectSlot(const ObjectSlot&) = delete;
    ObjectSlot& operator=(const ObjectSlot&) = delete;

  private:
    int index_;
    ObjectBoxRecord box_;
    ObjectSeedRecord seed_;
    CharacterRecord character_;
};
