// The clipboard's bitmaps and the raster selection's cut, copy and placing.
#include "raster_edit/raster_clipboard.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dib.h"
#include "platform/system/memory.h"
#include "platform/ui/common_dialogs.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/selection_fill.h"
#include "raster_edit/selection_transform.h"
#include "services/services.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <climits>
#include <cstring>

// Moves pixels between the clipboard, the buffers in ImageBuffers and the working raster, and
// keeps a lifted or pasted image floating over the raster. Incoming pixels are converted into the
// PasteBuffer; StartRasterPaste or LiftRasterSelection then gives the buffer a place and an
// outline, and both end in PlaceFloatingImage, which files an undo step, draws, and takes its own
// previous placement back first. RasterSelection and RasterPaste carry the state between calls, so
// PasteRect, the outline, the mask and the undo count have to change together.
RasterSelectionState RasterSelection;

namespace {

using platform::gdi::RgbQuad;

// Closes the clipboard on every return.
class ClipboardScope {
  public:
    // The result of the open is kept because the destructor may close only a clipboard that this
    // object opened; callers test Open() before going on.
    explicit ClipboardScope(platform::ui::WindowHandle window) : open_(platform::ui::OpenClipboard(window)) {}
    ~ClipboardScope() {
        if (open_) (void)platform::ui::CloseClipboard();
    }
    // A copy would run the destructor a second time and close the clipboard under the object still
    // using it.
    ClipboardScope(const ClipboardScope&) = delete;
    ClipboardScope& operator=(const ClipboardScope&) = delete;
    [[nodiscard]] bool Open() const { return open_; }

  private:
    bool open_;
};

bool HaveRasterPixels() {
    return WorkingRaster.RasterDC && WorkingRaster.RasterBits != nullptr;
}

// All four edges are inclusive and are cut to the raster, so a box hanging over the border clears
// only its part on the image, and one wholly outside clears nothing.
void FillPaper(int left, int top, int right, int bottom) {
    const int64_t W = WorkingRaster.BitMapInfo.bmiHeader.biWidth, H = RasterHeight();
    for (int64_t y = std::max<int64_t>(top, 0); y <= std::min<int64_t>(bottom, H - 1); ++y)
        for (int64_t x = std::max<int64_t>(left, 0); x <= std::min<int64_t>(right, W - 1); ++x)
            (void)ClearRasterPixel(int(x), int(y), WorkingRaster.RasterBits);
}

} // namespace

int PixelsIntoPasteBuffer(platform::ui::WindowHandle window, const uint8_t* rows, int64_t stride, int32_t width,
                          int32_t height, int bits, const std::vector<RgbQuad>& table) {
    if (rows == nullptr || width <= 0 || height <= 0) return -2;
    // The box is inclusive, so width - 1 and height - 1 ask for exactly width by height pixels.
    // This comes first because the depth the buffer gets decides which path is taken below.
    if (FillPasteBuffer(window, 0, 0, width - 1, height - 1, 0) != 0) return -2;
    RasterBuffer& p = ImageBuffers.PasteBuffer;
    // Only a 1-bit buffer with deeper source pixels needs the halftone; the other combinations are
    // converted directly.
    if (p.Bits() != 1 || bits <= 1) {
        ConvertPixelsIntoBuffer(p, rows, stride, width, height, bits, table);
        return 0;
    }
    // Deeper pixels for a black-and-white raster: their colours first, then a halftone of them.
    RasterBuffer deep;
    // The header starts as a copy of the buffer's, then loses its colour counts, because 24-bit
    // pixels carry their colours themselves.
    deep.header = p.header;
    deep.header.bmiHeader.biBitCount = 24;
    deep.header.bmiHeader.biClrUsed = deep.header.bmiHeader.biClrImportant = 0;
    const uint64_t deepStride = platform::gdi::DibStride(uint64_t(width), 24);
    if (!platform::system::TryAllocate(
            [&] { deep.pixels.assign(size_t(deepStride * uint64_t(height)), 0xFF); })) {
        // Without memory for the colours the half-prepared PasteBuffer is given up too, so that
        // the failure does not leave a buffer without the source's pixels in it.
        ReleasePasteBuffer();
        return -2;
    }
    deep.stride = int32_t(deepStride);
    deep.header.bmiHeader.biSizeImage = uint32_t(deepStride * uint64_t(height));
    deep.left = p.left, deep.top = p.top, deep.right = p.right, deep.bottom = p.bottom;
    ConvertPixelsIntoBuffer(deep, rows, stride, width, height, bits, table);
    // p refers to ImageBuffers.PasteBuffer itself, so the 1-bit buffer must be moved out before
    // the 24-bit one takes its slot for the halftone. If the halftone fails, the 1-bit buffer
    // returns and the pixels are converted straight into it, and the result is still 0.
    RasterBuffer plain = std::move(p);
    ImageBuffers.PasteBuffer = std::move(deep);
    if (HalftonePasteBufferForRaster() != 0) {
        ImageBuffers.PasteBuffer = std::move(plain);
        ConvertPixelsIntoBuffer(ImageBuffers.PasteBuffer, rows, stride, width, height, bits, table);
    }
    return 0;
}

PhysicalSize ClipboardPhysicalSize(uint32_t width, uint32_t height, uint32_t pixelsPerInch) {
    if (pixelsPerInch == 0) return {};
    // An inch is 254 tenths of a millimetre: 96 pixels at 96 per inch give 96 * 254 / 96 = 254.
    // The division drops the fraction, and the product wraps above 32 bits for widths beyond about
    // 16.9 million pixels.
    return {width * 254u / pixelsPerInch, height * 254u / pixelsPerInch};
}

int PasteFromClipboard(platform::ui::WindowHandle window) {
    WaitCursorScope wait;
    ClipboardScope clipboard(window);
    if (!clipboard.Open()) return -2;
    const platform::gdi::BitmapHandle bitmap = platform::ui::GetClipboardBitmap();
    if (!bitmap) return -2;
    const platform::gdi::BitmapInfoBlock* info = platform::gdi::GetDibInfo(bitmap);
    const uint8_t* bits = platform::gdi::GetDibBits(bitmap);
    int result = -2;
    if (info != nullptr && bits != nullptr && info->bmiHeader.biWidth > 0 && info->bmiHeader.biHeight != 0) {
        const int32_t w = info->bmiHeader.biWidth;
        // The sign of the height is dropped here; the pixel conversion takes a positive row count
        // and finds the rows through the stride.
        const int32_t h = std::abs(info->bmiHeader.biHeight);
        if (PixelsIntoPasteBuffer(window, bits, platform::gdi::GetDibStride(bitmap), w, h, info->bmiHeader.biBitCount,
                                  info->bmiColors) == 0)
            result = 0;
    }
    (void)platform::gdi::DeleteObject(bitmap);
    return result;
}

int CopyPasteBufferToClipboard(platform::ui::WindowHandle window) {
    WaitCursorScope wait;
    ClipboardScope clipboard(window);
    if (!clipboard.Open()) return -2;
    (void)platform::ui::EmptyClipboard();
    const RasterBuffer& p = ImageBuffers.PasteBuffer;
    if (!p.Exists()) return 0;
    // A bitmap as the screen has it: 24 bits, rows top-down, with the physical size recorded.
    platform::gdi::BitmapInfoBlock info;
    info.bmiHeader.biWidth = p.Width();
    info.bmiHeader.biHeight = p.Height();
    info.bmiHeader.biBitCount = 24;
    const PhysicalSize size = ClipboardPhysicalSize(uint32_t(p.Width()), uint32_t(p.Height()), kScreenPixelsPerInch);
    // Pixels per metre from the tenths of a millimetre the size keeps.
    info.bmiHeader.biXPelsPerMeter = size.width ? int32_t(uint64_t(p.Width()) * 10000u / size.width) : 0;
    // With 96 rows the size is 254, and 96 * 10000 / 254 gives 3779 pixels per metre. The product
    // is formed in 64 bits, and a size of 0 skips the division.
    info.bmiHeader.biYPelsPerMeter = size.height ? int32_t(uint64_t(p.Height()) * 10000u / size.height) : 0;
    uint8_t* bits = nullptr;
    const platform::gdi::BitmapHandle bitmap = platform::gdi::CreateDibSection({}, info, &bits);
    if (!bitmap || bits == nullptr) return 0;
    // The bitmap's own stride is used because rows may be padded beyond three bytes a pixel.
    const int64_t stride = platform::gdi::GetDibStride(bitmap);
    for (int32_t j = 0; j < p.Height(); ++j) {
        const uint8_t* src = p.RowFromTop(j);
        uint8_t* dst = bits + int64_t(j) * stride;
        for (int32_t i = 0; i < p.Width(); ++i) {
            // Each pixel is resolved through the buffer's depth and colour table, so an indexed
            // buffer reaches the clipboard as colours and not as table indices.
            const RgbQuad c = PixelColour(ReadRowPixel(src, i, p.Bits()), p.Bits(), p.header.bmiColors);
            dst[3 * int64_t(i)] = c.rgbBlue, dst[3 * int64_t(i) + 1] = c.rgbGreen, dst[3 * int64_t(i) + 2] = c.rgbRed;
        }
    }
    (void)platform::ui::SetClipboardBitmap(bitmap);
    (void)platform::gdi::DeleteObject(bitmap);
    return 0;
}

// For x from 2.3 to 7.1 the box runs from 2 to 8, seven columns with both ends counted. An empty
// polygon returns the default box, whose right edge lies left of its left edge.
SelectionBox SelectionPolygonBox(const std::vector<PointD>& polygon) {
    SelectionBox box;
    if (polygon.empty()) return box;
    double l = DBL_MAX, t = DBL_MAX, r = -DBL_MAX, b = -DBL_MAX;
    for (const PointD& p : polygon) {
        l = std::min(l, p.x), t = std::min(t, p.y);
        r = std::max(r, p.x), b = std::max(b, p.y);
    }
    // Converting a double outside the range of int is undefined, so the value is limited before
    // the cast.
    auto toInt = [](double v) { return int(std::clamp(v, -2147483647.0, 2147483647.0)); };
    box.left = toInt(std::floor(l)), box.top = toInt(std::floor(t));
    box.right = toInt(std::ceil(r)), box.bottom = toInt(std::ceil(b));
    return box;
}

// Expects the closed form, four corners and the first one again. Coordinates are compared exactly,
// so an edge that is off by the smallest fraction makes the shape a general polygon, which is then
// handled through a mask.
bool IsSelectionRectangle(const std::vector<PointD>& polygon) {
    if (polygon.size() != 5) return false;
    for (size_t i = 0; i < 4; ++i) {
        const PointD& a = polygon[i];
        const PointD& b = polygon[i + 1];
        if (a.x != b.x && a.y != b.y) return false;
    }
    return polygon[0].x == polygon[4].x && polygon[0].y == polygon[4].y;
}

int CutOrCopyRasterSelection(platform::ui::WindowHandle window, bool cut) {
    RasterSelectionState& s = RasterSelection;
    // Four points are the least a closed outline can have: a triangle with its first corner
    // repeated.
    if (s.SelectionPolygonShown != 1 || s.DrawnPolygon.size() < 4 || !HaveRasterPixels()) return -1;
    // A freshly drawn outline is remembered once, so that StartRasterPaste can give the pasted
    // image the same shape later, even after DrawnPolygon has changed.
    if (s.SelectionPolygonNew == 1) {
        s.SavedSelectionPolygon = s.DrawnPolygon;
        s.SavedSelectionValid = 1;
        s.SelectionPolygonNew = 0;
    }
    const SelectionBox box = SelectionPolygonBox(s.DrawnPolygon);
    // The undo step comes before any buffer is touched: when it cannot be made nothing changes.
    if (cut && SaveRasterEdit(box.left, box.top, box.right, box.bottom) != 0) return -1;
    WaitCursorScope wait;
    // A copy changes nothing of the raster: the EditBuffer it borrows for the mask is the pending
    // undo step of the last edit and comes back afterwards, so UnDo still takes that edit back.
    struct KeptEditBuffer {
        bool keep;
        RasterBuffer buffer;
        // Being a destructor, this also puts the buffer back when one of the fills below fails and
        // the function returns early. For a cut keep is false, and the EditBuffer stays as the cut
        // left it.
        ~KeptEditBuffer() {
            if (keep) ImageBuffers.EditBuffer = std::move(buffer);
        }
    } kept{!cut, cut ? RasterBuffer{} : ImageBuffers.EditBuffer};
    if (FillMoveBuffer(window, box.left, box.top, box.right, box.bottom, 1) != 0 ||
        SaveEditBuffer(window, box.left, box.top, box.right, box.bottom) != 0 ||
        FillPasteBuffer(window, box.left, box.top, box.right, box.bottom, 1) != 0)
        return -1;
    // PasteRect records where the pixels came from; StartRasterPaste can use it as the target when
    // the size still fits.
    s.PasteRect[0] = box.left, s.PasteRect[1] = box.top, s.PasteRect[2] = box.right, s.PasteRect[3] = box.bottom;
    const bool rectangle = IsSelectionRectangle(s.DrawnPolygon);
    if (cut) {
        // A rectangle fills its whole box, so the box can be cleared directly. Another outline
        // shares its box with pixels that must survive, so the raster gets the PasteBuffer back as
        // FillSelectionPolygon prepared it, and a second call prepares the buffer for the
        // clipboard.
        if (rectangle) {
            FillPaper(box.left, box.top, box.right, box.bottom);
        } else {
            (void)FillSelectionPolygon(window, s.DrawnPolygon, 1);
            // The drawing borrows the shared paste settings: position at the box corner, plain
            // copy, no swap. They are restored afterwards so that the user's paste mode is not
            // changed by a cut.
            const RasterPasteState saved = RasterPaste;
            RasterPaste.PastePositionX = box.left, RasterPaste.PastePositionY = box.top;
            RasterPaste.PasteRasterOp = platform::gdi::SRCCOPY;
            RasterPaste.PasteSwapped = 0;
            (void)PastePasteBuffer(window);
            RasterPaste = saved;
            (void)FillSelectionPolygon(window, s.DrawnPolygon, 0);
        }
    } else if (!rectangle) {
        (void)FillSelectionPolygon(window, s.DrawnPolygon, 0);
    }
    (void)CopyPasteBufferToClipboard(window);
    return 0;
}

int PlaceFloatingPaste(platform::ui::WindowHandle window) {
    RasterBuffer& p = ImageBuffers.PasteBuffer;
    if (!p.Exists() || RasterSelection.PastePlacing != 1) return 0;
    RasterSelection.PasteState = 4;
    int result = 0;
    if (WorkingRaster.BitMapInfo.bmiHeader.biBitCount == 1 && p.Bits() > 1) {
        // Grey and colour on a black-and-white raster keep their tone through a halftone of a
        // copy; the floating image itself stays in colour, so a later drop or transform starts
        // from the same colours again.
        if (RasterPaste.PasteSwapped == 1) {
            (void)SwapBlackWhite(p);
            // The swap is now in the pixels themselves, so the flag is cleared before the copy is
            // taken; left at 1 it would swap them again at the next drop.
            RasterPaste.PasteSwapped = 0;
        }
        RasterBuffer colour = p;
        if (HalftonePasteBufferForRaster() != 0) return -1;
        result = PastePasteBuffer(window);
        ImageBuffers.PasteBuffer = std::move(colour);
        // The shared colours are set again from the restored image, since the halftone worked on
        // the buffer in between.
        PaletteSources.PasteBufferColors = ImageBuffers.PasteBuffer.header.bmiColors;
    } else {
        result = PastePasteBuffer(window);
    }
    if (result == 0) {
        RasterPaste.PasteApplied = 1;
        RasterPaste.NegatePreviewOnce = 1;
    }
    return result;
}

namespace {

void SetPasteRect(int64_t left, int64_t top, int64_t width, int64_t height) {
    RasterSelectionState& s = RasterSelection;
    // Edges are held to half the 32-bit range, so the difference of two of them still fits in 32
    // bits.
    auto clampInt = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    s.PasteRect[0] = clampInt(left), s.PasteRect[1] = clampInt(top);
    s.PasteRect[2] = clampInt(left + width - 1), s.PasteRect[3] = clampInt(top + height - 1);
    RasterBuffer& p = ImageBuffers.PasteBuffer;
    // The buffer carries the same rectangle as the selection state; both are written here so that
    // they cannot drift apart.
    p.left = s.PasteRect[0], p.top = s.PasteRect[1], p.right = s.PasteRect[2], p.bottom = s.PasteRect[3];
}

// Copy Over of a polygon's image: only the pixels inside the polygon replace the raster's.
void DrawMaskedIntoRaster(const RasterBuffer& p, const std::vector<uint8_t>& mask, int64_t x0, int64_t y0) {
    const int bits = p.Bits();
    const int64_t W = WorkingRaster.BitMapInfo.bmiHeader.biWidth, H = RasterHeight();
    for (int32_t j = 0; j < p.Height(); ++j) {
        const int64_t y = y0 + j;
        if (y < 0 || y >= H) continue;
        const uint8_t* src = p.RowFromTop(j);
        // Source and raster must have the same depth, because pixel values are carried over raw,
        // without a colour lookup; PlaceFloatingImage checks this before calling.
        uint8_t* dst = WorkingRaster.RasterBits + y * WorkingRaster.RasterStride;
        for (int32_t i = 0; i < p.Width(); ++i) {
            const int64_t x = x0 + i;
            // The mask has one byte a pixel in rows of p.Width(), so its index is j * width + i
            // whatever the raster's position. The bounds test comes per pixel because the image
            // may hang over any edge.
            if (x < 0 || x >= W || mask[size_t(j) * size_t(p.Width()) + size_t(i)] == 0) continue;
            WriteRowPixel(dst, int32_t(x), bits, ReadRowPixel(src, i, bits));
        }
    }
}

} // namespace

int PlaceFloatingImage(platform::ui::WindowHandle window, int left, int top) {
    RasterSelectionState& s = RasterSelection;
    RasterBuffer& p = ImageBuffers.PasteBuffer;
    if (!p.Exists() || !HaveRasterPixels()) return -1;
    const int64_t w = p.Width(), h = p.Height();
    // The earlier placement goes back out first; its undo step is the one this placement replaces.
    if (s.FloatPlaced == 1 && ImageBuffers.EditBuffer.Exists()) {
        (void)RestoreEditBuffer(window);
        // After a lift the count is 1 for the cut, and the first placement makes it 2. A drag
        // drops it to 1 here and the new placement below brings it to 2 again. FloatPlaced keeps
        // the cut's own step from being restored by mistake.
        ReleaseEditBuffer();
        s.FloatPlaced = 0;
        s.FloatUndoSteps = std::max(s.FloatUndoSteps - 1, 0);
    }
    const int64_t right = std::min<int64_t>(int64_t(left) + w - 1, INT32_MAX);
    const int64_t bottom = std::min<int64_t>(int64_t(top) + h - 1, INT32_MAX);
    if (SaveRasterEdit(left, top, int(right), int(bottom)) != 0) return -1;
    s.FloatPlaced = 1;
    ++s.FloatUndoSteps;
    // The shift is measured against the old PasteRect, so it has to be taken before SetPasteRect
    // overwrites it.
    const int dx = left - s.PasteRect[0], dy = top - s.PasteRect[1];
    if ((dx != 0 || dy != 0) && s.SelectionPolygonShown == 1)
        for (PointD& q : s.DrawnPolygon)
            q.x += dx, q.y += dy;
    SetPasteRect(left, top, w, h);
    RasterPaste.PastePositionX = left;
    RasterPaste.PastePositionY = top;
    s.PastePlacing = 1;
    const bool copyOver = RasterPaste.PasteCopyOver == 1;
    // The mask is used only while it has exactly one entry for each pixel of the image; an empty
    // one, as for a rectangle, or one left from another size falls through to the ordinary
    // drawing.
    if (copyOver && RasterPaste.PasteSwapped != 1 && s.FloatMask.size() == size_t(w * h) &&
        p.Bits() == WorkingRaster.BitMapInfo.bmiHeader.biBitCount) {
        DrawMaskedIntoRaster(p, s.FloatMask, left, top);
        s.PasteState = 4;
        RasterPaste.PasteApplied = 1;
        return 0;
    }
    const uint32_t op = RasterPaste.PasteRasterOp;
    // SRCCOPY replaces what lies below. SRCAND combines the bits, so source pixels with all bits
    // set leave the raster as it was. The user's operation is put back after the drawing.
    RasterPaste.PasteRasterOp = copyOver ? platform::gdi::SRCCOPY : platform::gdi::SRCAND;
    const int result = PlaceFloatingPaste(window);
    RasterPaste.PasteRasterOp = op;
    return result;
}

// Only the floating state is dropped. The drawn pixels, PasteRect and the outline stay, and so do
// the undo steps already filed; just their count for this image is forgotten.
void EndFloatingImage() {
    RasterSelectionState& s = RasterSelection;
    RasterPaste.PasteMoveActive = 0;
    s.FloatPlaced = s.FloatUndoSteps = s.DragActive = s.PastePlacing = 0;
    s.MoveMode = s.FloatIsMove = s.FloatByCommand = 0;
    s.PasteState = -1;
    s.FloatMask.clear();
}

int LiftRasterSelection(platform::ui::WindowHandle window) {
    RasterSelectionState& s = RasterSelection;
    if (s.SelectionPolygonShown != 1 || s.DrawnPolygon.size() < 4) return -1;
    const bool rectangle = IsSelectionRectangle(s.DrawnPolygon);
    if (CutOrCopyRasterSelection(window, true) != 0) return -1;
    const RasterBuffer& p = ImageBuffers.PasteBuffer;
    s.FloatUndoSteps = 1;
    s.FloatPlaced = 0;
    // The mask is built in the cut's coordinates, before any move, and stays valid during a drag
    // because it is relative to the image's corner.
    s.FloatMask = rectangle ? std::vector<uint8_t>{}
                            : SelectionInsideMask(s.DrawnPolygon, s.PasteRect[0], s.PasteRect[1], p.Width(), p.Height());
    SetPasteRect(s.PasteRect[0], s.PasteRect[1], p.Width(), p.Height());
    RasterPaste.PasteMoveActive = 1;
    // The lifted area is drawn back where it was until a drag takes it elsewhere.
    (void)PlaceFloatingImage(window, s.PasteRect[0], s.PasteRect[1]);
    return 0;
}

int StartRasterPaste(platform::ui::WindowHandle window) {
    RasterSelectionState& s = RasterSelection;
    const RasterBuffer& p = ImageBuffers.PasteBuffer;
    if (!p.Exists() || !HaveRasterPixels()) return -1;
    const int w = p.Width(), h = p.Height();
    int left = s.PasteRect[0], top = s.PasteRect[1];
    const bool sized = s.PasteRect[2] - s.PasteRect[0] + 1 == w && s.PasteRect[3] - s.PasteRect[1] + 1 == h;
    // For a view from 0 to 799 the centre is 399.5; an image 100 wide starts at floor(399.5 - 49)
    // = 350 and ends at 449. A PasteRect of another size than the image is not used as a target
    // either.
    if (s.CentrePasteOnPlace == 1 || !sized) {
        const auto& v = PixelAccess.ViewRect;
        const double cx = v.left + (v.right - v.left) * 0.5, cy = v.top + (v.bottom - v.top) * 0.5;
        left = int(std::floor(cx - (w - 1) / 2)), top = int(std::floor(cy - (h - 1) / 2));
    }
    // A 0 holds for one paste only; the next is centred again unless the flag is cleared anew.
    s.CentrePasteOnPlace = 1;
    // The image keeps the outline it was cut or copied with when it still has that size.
    const SelectionBox saved = SelectionPolygonBox(s.SavedSelectionPolygon);
    const bool polygon = s.SavedSelectionValid == 1 && !IsSelectionRectangle(s.SavedSelectionPolygon) &&
                         saved.right - saved.left + 1 == w && saved.bottom - saved.top + 1 == h;
    if (polygon) {
        s.DrawnPolygon = s.SavedSelectionPolygon;
        for (PointD& q : s.DrawnPolygon)
            q.x += left - saved.left, q.y += top - saved.top;
        s.FloatMask = SelectionInsideMask(s.DrawnPolygon, left, top, w, h);
    } else {
        const double l = left, t = top, r = left + w - 1, b = top + h - 1;
        // The corners are the centres of the outermost pixels, not their far edges: an image 10
        // wide at 5 runs to 14, and SelectionPolygonBox gives the same ten columns back.
        s.DrawnPolygon = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
        s.FloatMask.clear();
    }
    s.SelectionPolygonShown = 1;
    s.SelectionPolygonNew = 0;
    // The outline already lies at the target. With PasteRect set to it now, PlaceFloatingImage
    // finds a shift of 0 and does not move the outline twice.
    SetPasteRect(left, top, w, h);
    // The turn and the scaling of the floating image start again from its unchanged copy.
    RasterBuffer& m = ImageBuffers.MoveBuffer;
    // A MoveBuffer of the same size and depth is kept as it is; otherwise one is made and the
    // image's pixels replace those it was filled with.
    if (!m.Exists() || m.Width() != w || m.Height() != h || m.Bits() != p.Bits()) {
        if (FillMoveBuffer(window, left, top, left + w - 1, top + h - 1, 0) != 0) return -1;
        m.pixels = p.pixels;
    }
    m.left = left, m.top = top, m.right = left + w - 1, m.bottom = top + h - 1;
    s.FloatUndoSteps = 0;
    s.FloatPlaced = 0;
    RasterPaste.PasteMoveActive = 1;
    // When the placement fails, the floating state and the outline made above are withdrawn, so no
    // selection is shown for an image that is not there.
    if (PlaceFloatingImage(window, left, top) != 0) {
        EndFloatingImage();
        s.SelectionPolygonShown = 0;
        return -1;
    }
    return 0;
}

void ResetRasterSelectionState() {
    RasterSelection = RasterSelectionState{};
}
