// Rasterize: a buffer of the raster's depth and colours under ViewRect, the drawing painted into it
// one image pixel per device pixel, and the buffer put back into the raster.
#include "view/painter/rasterize.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "platform/gdi/gdi.h"
#include "services/services.h"
#include "view/painter/device_mapping.h"
#include "view/painter/state.h"
#include "view/painter/vector_painter.h"

#include <algorithm>
#include <cstring>

namespace gdi = platform::gdi;

namespace {

// The painter's options for the length of a rasterization, and back afterwards.
class RasterizeOptionsScope {
  public:
    // The initialiser list copies the old values before the body overwrites them, so a new option
    // must be saved there as well as set below and put back in the destructor.
    explicit RasterizeOptionsScope(bool oneBit)
        : saved_(VectorPaint), grabLines_(ApplicationDefaults.ShowGrabLines),
          grabPolylines_(ApplicationDefaults.ShowGrabPolylines),
          textExtents_(ApplicationDefaults.ShowTextExtents),
          typeColours_(ApplicationDefaults.ShowTypeColours),
          bezierControls_(VectorViewOptions.ShowBezierControls) {
        ApplicationDefaults.ShowGrabLines = 0;
        ApplicationDefaults.ShowGrabPolylines = 0;
        ApplicationDefaults.ShowTextExtents = 0;
        VectorViewOptions.ShowBezierControls = 0;
        VectorPaint.VectorFilter = 0;
        VectorPaint.RasterizingVectors = 1;
        VectorPaint.PasteBufferOneBit = oneBit ? 1 : 0;
        // The image is the target, not the screen: it is painted whether or not the window shows.
        VectorPaint.ScriptOcrVectorRun = 1;
        if (oneBit) ApplicationDefaults.ShowTypeColours = 0;
    }
    ~RasterizeOptionsScope() {
        // PaintingVectors is carried over the whole-struct restore. Whatever value it has when the
        // scope ends stays, and is not rolled back to the one saved at the start.
        const int painting = VectorPaint.PaintingVectors;
        VectorPaint = saved_;
        VectorPaint.PaintingVectors = painting;
        ApplicationDefaults.ShowGrabLines = grabLines_;
        ApplicationDefaults.ShowGrabPolylines = grabPolylines_;
        ApplicationDefaults.ShowTextExtents = textExtents_;
        ApplicationDefaults.ShowTypeColours = typeColours_;
        VectorViewOptions.ShowBezierControls = bezierControls_;
    }
    // A copy would write the saved options back a second time when it is destroyed, so copying is
    // ruled out.
    RasterizeOptionsScope(const RasterizeOptionsScope&) = delete;
    RasterizeOptionsScope& operator=(const RasterizeOptionsScope&) = delete;

  private:
    VectorPaintState saved_;
    int grabLines_, grabPolylines_, textExtents_, typeColours_, bezierControls_;
};

} // namespace

int RasterizeDrawingIntoRaster() {
    const WorkingRasterState& raster = WorkingRaster;
    if (!raster.RasterBits || raster.RasterStride <= 0) return -1;
    const gdi::Rect view = ClippedViewRect();
    if (view.right < view.left || view.bottom < view.top) return -1;
    // Both edges of the rectangle belong to it, hence the + 1: left 10 and right 19 give a width
    // of 10, and left equal to right is a valid single column.
    const int width = view.right - view.left + 1, height = view.bottom - view.top + 1;
    const int bits = raster.BitMapInfo.bmiHeader.biBitCount;

    // The block is copied whole so that everything but the size stays as the raster has it.
    gdi::BitmapInfoBlock info = raster.BitMapInfo;
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so buffer row 0 is image row view.top and
    // copyRows can count both upwards together.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biSizeImage = 0;
    uint8_t* bufferBits = nullptr;
    gdi::DcHandle dc = gdi::CreateCompatibleDc(gdi::DcHandle{});
    gdi::BitmapHandle buffer = dc ? gdi::CreateDibSection(dc, info, &bufferBits) : gdi::BitmapHandle{};
    if (!buffer || !bufferBits) {
        if (dc) gdi::DeleteDc(dc);
        ShowMessage("Unable to allocate Image memory", "Allocate Error");
        return -2;
    }
    // The DC's own bitmap is kept because a bitmap cannot be deleted while it is selected; it goes
    // back in before the buffer is freed.
    const gdi::BitmapHandle previous = gdi::SelectObject(dc, buffer);
    const uint32_t stride = gdi::GetDibStride(buffer);
    // The rows under ViewRect, bit-exact: a whole-byte copy when the columns start on a byte, else
    // pixel by pixel through the depth's packing.
    const int64_t rasterStride = raster.RasterStride;
    auto pixelBits = [&](const uint8_t* row, int x) { return gdi::ReadRowPixel(row, x, bits); };
    auto setBits = [&](uint8_t* row, int x, uint32_t v) {
        switch (bits) {
        case 1:
            // The leftmost pixel is the highest bit. For x = 10 the byte is 1 and the mask 0x80 >>
            // 2 = 0x20; that bit is cleared and v shifted left by 5 into its place, leaving the
            // seven neighbours alone.
            row[x >> 3] = uint8_t((row[x >> 3] & ~(0x80 >> (x & 7))) | (v << (7 - (x & 7))));
            break;
        case 4:
            // Even columns use the high half of the byte and odd ones the low half: x = 5 lies in
            // the low half of byte 2, and the pixel sharing the byte is kept.
            row[x >> 1] =
                (x & 1) ? uint8_t((row[x >> 1] & 0xF0) | v) : uint8_t((row[x >> 1] & 0x0F) | (v << 4));
            break;
        case 8:
            row[x] = uint8_t(v);
            break;
        default:
            break;
        }
    };
    // One routine serves both directions, so the pixels written back are exactly those that were
    // fetched, and the raster outside the rectangle is not touched.
    auto copyRows = [&](bool intoBuffer) {
        for (int y = 0; y < height; ++y) {
            uint8_t* image = raster.RasterBits + rasterStride * (view.top + y);
            uint8_t* buf = bufferBits + int64_t(stride) * y;
            if (bits >= 24) {
                const int bpp = bits / 8;
                // With 24 bits and view.left = 10 the row starts 30 bytes in; the buffer's own row
                // starts at 0.
                uint8_t* img = image + int64_t(view.left) * bpp;
                if (intoBuffer)
                    std::memcpy(buf, img, size_t(width) * bpp);
                else
                    std::memcpy(img, buf, size_t(width) * bpp);
                continue;
            }
            for (int x = 0; x < width; ++x) {
                if (intoBuffer)
                    setBits(buf, x, pixelBits(image, view.left + x));
                else
                    setBits(image, view.left + x, pixelBits(buf, x));
            }
        }
    };
    // The present picture goes into the buffer first. Without it the copy back would replace the
    // image around the strokes with an empty buffer.
    copyRows(true);
    ShowProgressStep(1);
    {
        // The options hold for this block only and are back in place before the pixels are
        // returned to the raster.
        RasterizeOptionsScope options(bits == 1);
        gdi::RegionHandle clip = gdi::CreateRectRgn(0, 0, width, height);
        gdi::SelectClipRgn(dc, clip);
        // Selecting a clip region makes the DC keep its own copy, so the handle can be freed at
        // once.
        gdi::DeleteObject(clip);
        // Image pixel (view.left, view.top) falls on device pixel (0, 0), and equal extents on
        // both sides keep the scale at one to one.
        view::SetImageMapping(dc, view.left, view.top, width, height, 0, 0, width, height);
        PaintVectors(dc, view.left, view.top, view.right, view.bottom);
        // The texts go into the raster too, after the vectors, as the view shows them.
        if (PainterHooks.DrawTexts) {
            // The mapping is set again so that the texts do not depend on what the vector pass
            // leaves in the DC.
            view::SetImageMapping(dc, view.left, view.top, width, height, 0, 0, width, height);
            PainterHooks.DrawTexts(dc, view.left, view.top, view.right, view.bottom);
        }
        ShowProgressStep(1);
    }
    copyRows(false);
    gdi::SelectObject(dc, previous);
    gdi::DeleteObject(buffer);
    gdi::DeleteDc(dc);
    ShowProgressStep(1);
    return 0;
}
