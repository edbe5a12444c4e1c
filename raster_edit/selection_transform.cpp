// Turning and scaling the floating selection from its unchanged copy.
#include "raster_edit/selection_transform.h"

#include "core/geometry/primitives.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "platform/gdi/dib.h"
#include "platform/system/memory.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_edit/raster_transform.h"
#include "raster_edit/selection_fill.h"
#include "services/services.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace {

constexpr const char* kRotateMemoryText = "Rotate Image";

struct Extents {
    double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
    [[nodiscard]] bool Valid() const { return minX <= maxX && minY <= maxY; }
    [[nodiscard]] PointD Centre() const { return {minX + (maxX - minX) / 2, minY + (maxY - minY) / 2}; }
};

Extents ExtentsOf(const std::vector<PointD>& points) {
    Extents e;
    for (const PointD& p : points) {
        e.minX = std::min(e.minX, p.x), e.maxX = std::max(e.maxX, p.x);
        e.minY = std::min(e.minY, p.y), e.maxY = std::max(e.maxY, p.y);
    }
    return e;
}

// Where the floating image is centred: the outline's centre, or without an outline the middle of
// the rectangle the floating image has now.
PointD SelectionCentre() {
    const Extents e = ExtentsOf(RasterSelection.DrawnPolygon);
    if (e.Valid()) return e.Centre();
    const auto& r = RasterSelection.PasteRect;
    return {r[0] + (r[2] - r[0]) * 0.5, r[1] + (r[3] - r[1]) * 0.5};
}

// A white buffer like the source (depth, table) at width x height; false when its size cannot be
// described or the memory is not there (the message shown).
bool MakeBufferLike(const RasterBuffer& source, int64_t width, int64_t height, RasterBuffer* made) {
    const int bits = source.Bits();
    const uint64_t stride = width > 0 ? platform::gdi::DibStride(uint64_t(width), uint64_t(bits)) : 0;
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX || stride > uint64_t(INT32_MAX) ||
        uint64_t(height) > platform::gdi::MaxDibImageBytes / stride) {
        ShowMessage2(kRotateMemoryText, "Unable to allocate Image memory", "Memory Allocation Error");
        return false;
    }
    if (!platform::system::TryAllocate(
            [&] { made->pixels.assign(size_t(stride * uint64_t(height)), 0xFF); })) {
        made->pixels.clear();
        ShowMessage2(kRotateMemoryText, "Unable to allocate Image memory", "Memory Allocation Error");
        return false;
    }
    made->header = source.header;
    made->header.bmiHeader.biWidth = int32_t(width);
    made->header.bmiHeader.biHeight = int32_t(height);
    made->header.bmiHeader.biSizeImage = uint32_t(stride * uint64_t(height));
    made->stride = int32_t(stride);
    return true;
}

void SetRect(RasterBuffer& buffer, const PlacedRect& r) {
    buffer.left = int32_t(r.left), buffer.top = int32_t(r.top);
    buffer.right = int32_t(r.right), buffer.bottom = int32_t(r.bottom);
}

// The rectangle must stay in the ints the raster code works with.
bool Describable(const PlacedRect& r) {
    return r.left >= INT32_MIN && r.top >= INT32_MIN && r.right <= INT32_MAX && r.bottom <= INT32_MAX;
}

void TakeAsPasteBuffer(RasterBuffer&& made) {
    ImageBuffers.PasteBuffer = std::move(made);
    PaletteSources.PasteBufferColors = ImageBuffers.PasteBuffer.header.bmiColors;
}

bool HaveFloatingImage() {
    return ImageBuffers.PasteBuffer.Exists() && ImageBuffers.MoveBuffer.Exists() && Shell.RasterOpen == 1 &&
           WorkingRaster.RasterBits != nullptr;
}

// The new floating image in place of the old: the old placement taken back out of the raster,
// the new one drawn where its rectangle says (the placement's undo step replacing the old one's,
// so one UnDo still takes the floating image away). When the new one cannot be placed, the old
// one goes back where it was.
int ReplaceFloatingImage(platform::ui::WindowHandle window, RasterBuffer&& made) {
    RasterSelectionState& s = RasterSelection;
    int32_t oldRect[4];
    std::copy(std::begin(s.PasteRect), std::end(s.PasteRect), oldRect);
    std::vector<uint8_t> oldMask = s.FloatMask;
    const int left = made.left, top = made.top, width = made.Width(), height = made.Height();
    RasterBuffer old = std::exchange(ImageBuffers.PasteBuffer, std::move(made));
    PaletteSources.PasteBufferColors = ImageBuffers.PasteBuffer.header.bmiColors;
    // The outline is already where the new image goes: the placement must not shift it again.
    s.PasteRect[0] = left, s.PasteRect[1] = top, s.PasteRect[2] = left + width - 1, s.PasteRect[3] = top + height - 1;
    // The new corners outside the turned outline are not the selection's: Copy Over keeps the
    // raster there.
    if (s.SelectionPolygonShown == 1 && s.DrawnPolygon.size() >= 4 && !IsSelectionRectangle(s.DrawnPolygon))
        s.FloatMask = SelectionInsideMask(s.DrawnPolygon, left, top, width, height);
    else
        s.FloatMask.clear();
    if (PlaceFloatingImage(window, left, top) == 0) return 0;
    ImageBuffers.PasteBuffer = std::move(old);
    PaletteSources.PasteBufferColors = ImageBuffers.PasteBuffer.header.bmiColors;
    s.FloatMask = std::move(oldMask);
    std::copy(std::begin(oldRect), std::end(oldRect), s.PasteRect);
    (void)PlaceFloatingImage(window, oldRect[0], oldRect[1]);
    return -1;
}

double TenthTowardZero(double v) {
    return std::trunc(v * 10.0) / 10.0;
}

} // namespace

PlacedRect CentredRect(double cx, double cy, int64_t width, int64_t height) {
    PlacedRect r;
    r.left = int64_t(std::floor(cx - double(width - 1) / 2 + 0.5));
    r.top = int64_t(std::floor(cy - double(height - 1) / 2 + 0.5));
    r.right = r.left + width - 1;
    r.bottom = r.top + height - 1;
    return r;
}

int RotatePasteBuffer() {
    const RasterBuffer& src = ImageBuffers.MoveBuffer;
    if (!src.Exists()) return -1;
    WaitCursorScope wait;
    ShowStatusMessage("Allocating Image Memory ..");
    const int64_t W = src.Width(), H = src.Height();
    const double angle = RasterTransform.RotationAngle;
    // The turned image's own extents, so that no corner of it is cut off.
    const RotatedSize size = RotatedImageSize(W, H, angle);
    const PointD centre = SelectionCentre();
    const PlacedRect rect = CentredRect(centre.x, centre.y, size.width, size.height);
    RasterBuffer made;
    if (!Describable(rect) || !MakeBufferLike(src, size.width, size.height, &made)) {
        if (!Describable(rect)) ShowMessage2(kRotateMemoryText, "Unable to allocate Image memory", "Memory Allocation Error");
        return -1;
    }
    ShowStatusMessage("Rotating Raster Image ..");
    const double a = angle * 0.01745329251994278, c = std::cos(a), s = std::sin(a);
    const int bits = src.Bits();
    const int64_t W2 = size.width, H2 = size.height;
    // Rows in stored order; each new pixel's centre mapped back onto the source, whose pixel
    // holding that point is taken: quarter turns come out exact.
    for (int64_t i = 0; i < H2; ++i) {
        uint8_t* row = made.pixels.data() + i * made.stride;
        const double dy = double(i) + 0.5 - double(H2) / 2;
        for (int64_t j = 0; j < W2; ++j) {
            const double dx = double(j) + 0.5 - double(W2) / 2;
            const double fx = std::floor(c * dx + s * dy + double(W) / 2);
            const double fy = std::floor(-s * dx + c * dy + double(H) / 2);
            if (fx < 0 || fy < 0 || fx >= double(W) || fy >= double(H)) continue;
            WriteRowPixel(row, int32_t(j), bits,
                          ReadRowPixel(src.pixels.data() + int64_t(fy) * src.stride, int32_t(fx), bits));
        }
    }
    SetRect(made, rect);
    TakeAsPasteBuffer(std::move(made));
    ShowStatusMessage("Completed");
    return 0;
}

int ScalePasteBuffer(double sx, double sy) {
    const RasterBuffer& src = ImageBuffers.MoveBuffer;
    if (!src.Exists() || !(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) return -1;
    const int64_t W = src.Width(), H = src.Height();
    const double w2 = std::max(std::ceil(double(W) * sx), 4.0), h2 = std::max(std::ceil(double(H) * sy), 4.0);
    if (RefuseOversizedRaster(w2, h2) != 0) return -3;
    WaitCursorScope wait;
    const PointD centre = SelectionCentre();
    const PlacedRect rect = CentredRect(centre.x, centre.y, int64_t(w2), int64_t(h2));
    RasterBuffer made;
    if (!Describable(rect) || !MakeBufferLike(src, int64_t(w2), int64_t(h2), &made)) return -1;
    ShowStatusMessage("Scaling Raster Image ..");
    const int bits = src.Bits();
    const int64_t W2 = int64_t(w2), H2 = int64_t(h2);
    // Each new pixel takes the source pixel under its centre: every source pixel gets its share.
    for (int64_t i = 0; i < H2; ++i) {
        const double fy = std::floor((double(i) + 0.5) / sy);
        if (fy >= double(H)) continue;
        const uint8_t* from = src.pixels.data() + int64_t(fy) * src.stride;
        uint8_t* row = made.pixels.data() + i * made.stride;
        for (int64_t j = 0; j < W2; ++j) {
            const double fx = std::floor((double(j) + 0.5) / sx);
            if (fx >= double(W)) continue;
            WriteRowPixel(row, int32_t(j), bits, ReadRowPixel(from, int32_t(fx), bits));
        }
    }
    SetRect(made, rect);
    TakeAsPasteBuffer(std::move(made));
    ShowStatusMessage("Completed");
    return 0;
}

int RotateDrawnPolygon() {
    RasterTransformState& t = RasterTransform;
    const double turn = t.RotationAngle - t.PreviousRotationAngle;
    t.PreviousRotationAngle = t.RotationAngle;
    const Extents e = ExtentsOf(RasterSelection.DrawnPolygon);
    if (!e.Valid() || turn == 0) return 0;
    const PointD c = e.Centre();
    // The sine and cosine of whole quarter turns are not exact: a point within a millionth of a
    // whole or half pixel is put on it, so that a rectangle turned by 90 degrees stays one.
    auto snap = [](double v) {
        const double half = std::round(v * 2) / 2;
        return std::fabs(v - half) < 1e-6 ? half : v;
    };
    for (PointD& p : RasterSelection.DrawnPolygon) {
        RotatePointAbout(c.x, c.y, &p.x, &p.y, turn);
        p.x = snap(p.x), p.y = snap(p.y);
    }
    return 0;
}

int ScaleDrawnPolygon() {
    RasterTransformState& t = RasterTransform;
    const double fx = t.SelectionScaleX / t.PreviousScaleX, fy = t.SelectionScaleY / t.PreviousScaleY;
    t.PreviousScaleX = t.SelectionScaleX;
    t.PreviousScaleY = t.SelectionScaleY;
    const Extents e0 = ExtentsOf(RasterSelection.DrawnPolygon);
    if (!e0.Valid() || !std::isfinite(fx) || !std::isfinite(fy)) return 0;
    for (PointD& p : RasterSelection.DrawnPolygon)
        p.x *= fx, p.y *= fy;
    const PointD c0 = e0.Centre(), c1 = ExtentsOf(RasterSelection.DrawnPolygon).Centre();
    for (PointD& p : RasterSelection.DrawnPolygon)
        p.x += c0.x - c1.x, p.y += c0.y - c1.y;
    return 0;
}

int SwapBlackWhite(RasterBuffer& buffer) {
    if (!buffer.Exists()) return -1;
    if (buffer.Bits() < 24) {
        auto& table = buffer.header.bmiColors;
        auto is = [](const platform::gdi::RgbQuad& q, uint8_t v) {
            return q.rgbRed == v && q.rgbGreen == v && q.rgbBlue == v;
        };
        const bool black = std::any_of(table.begin(), table.end(), [&](const auto& q) { return is(q, 0); });
        const bool white = std::any_of(table.begin(), table.end(), [&](const auto& q) { return is(q, 255); });
        if (!black || !white) return -1;
        for (auto& q : table) {
            const uint8_t to = is(q, 0) ? 255 : is(q, 255) ? 0 : q.rgbRed;
            if (is(q, 0) || is(q, 255)) q.rgbRed = q.rgbGreen = q.rgbBlue = to;
        }
    } else {
        const int32_t W = buffer.Width();
        for (int32_t y = 0; y < buffer.Height(); ++y) {
            uint8_t* row = buffer.pixels.data() + int64_t(y) * buffer.stride;
            for (int32_t x = 0; x < W; ++x) {
                uint8_t* p = row + 3 * int64_t(x);
                const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
                const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
                if (black || white) p[0] = p[1] = p[2] = black ? 255 : 0;
            }
        }
    }
    RasterPaste.PasteSwapped = RasterPaste.PasteSwapped == 1 ? 0 : 1;
    return 0;
}

int RotateRasterSelection(platform::ui::WindowHandle window) {
    if (!HaveFloatingImage()) return -1;
    // Built aside first: a turn that cannot be made leaves the floating image as it was.
    RasterBuffer old = ImageBuffers.PasteBuffer;
    if (RotatePasteBuffer() != 0) return -1;
    RasterBuffer made = std::move(ImageBuffers.PasteBuffer);
    ImageBuffers.PasteBuffer = std::move(old);
    return ReplaceFloatingImage(window, std::move(made));
}

int ScaleRasterSelection(platform::ui::WindowHandle window) {
    if (!HaveFloatingImage()) return -1;
    RasterBuffer old = ImageBuffers.PasteBuffer;
    const int scaled = ScalePasteBuffer(RasterTransform.SelectionScaleX, RasterTransform.SelectionScaleY);
    if (scaled != 0) return scaled;
    RasterBuffer made = std::move(ImageBuffers.PasteBuffer);
    ImageBuffers.PasteBuffer = std::move(old);
    return ReplaceFloatingImage(window, std::move(made));
}

int HalftonePasteBufferForRaster() {
    const RasterBuffer& p = ImageBuffers.PasteBuffer;
    if (!p.Exists() || WorkingRaster.BitMapInfo.bmiHeader.biBitCount != 1 || p.Bits() <= 1) return 0;
    // The classic 8 x 8 ordered-dither thresholds.
    static constexpr uint8_t Bayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
    RasterBuffer made;
    made.header = p.header;
    made.header.bmiHeader.biBitCount = 1;
    made.header.bmiColors = WorkingRaster.BitMapInfo.bmiColors;
    made.header.bmiHeader.biClrUsed = made.header.bmiHeader.biClrImportant = 0;
    const uint64_t stride = platform::gdi::DibStride(uint64_t(p.Width()), 1);
    if (!platform::system::TryAllocate(
            [&] { made.pixels.assign(size_t(stride * uint64_t(p.Height())), 0xFF); })) {
        ShowMessage2(kRotateMemoryText, "Unable to allocate Image memory", "Memory Allocation Error");
        return -1;
    }
    made.stride = int32_t(stride);
    made.header.bmiHeader.biSizeImage = uint32_t(stride * uint64_t(p.Height()));
    made.left = p.left, made.top = p.top, made.right = p.right, made.bottom = p.bottom;
    const int32_t W = p.Width(), H = p.Height();
    for (int32_t j = 0; j < H; ++j) {
        const uint8_t* from = p.RowFromTop(j);
        uint8_t* to = made.RowFromTop(j);
        for (int32_t i = 0; i < W; ++i) {
            const platform::gdi::RgbQuad q = PixelColour(ReadRowPixel(from, i, p.Bits()), p.Bits(), p.header.bmiColors);
            // Brightness 0..255 against the threshold of the pixel's place in the image (the
            // pattern stays put when the buffer moves by whole cells).
            const int brightness = (299 * q.rgbRed + 587 * q.rgbGreen + 114 * q.rgbBlue) / 1000;
            const int64_t ix = int64_t(p.left) + i, iy = int64_t(p.top) + j;
            const int threshold = Bayer[size_t(iy & 7)][size_t(ix & 7)] * 4 + 2;
            if (brightness < threshold) WriteRowPixel(to, i, 1, 0);
        }
    }
    TakeAsPasteBuffer(std::move(made));
    return 0;
}

bool TrackSelectionTransform(PointD press, PointD pointer) {
    RasterTransformState& t = RasterTransform;
    if (t.RasterRotateByCursor != 1 && t.RasterScaleByCursor != 1) return false;
    const auto& r = RasterSelection.PasteRect;
    const PointD c{r[0] + (r[2] - r[0]) * 0.5, r[1] + (r[3] - r[1]) * 0.5};
    if (t.DragBaseValid == 0) {
        t.DragBaseValid = 1;
        t.DragBaseAngle = t.RotationAngle;
        t.DragBaseScaleX = t.SelectionScaleX, t.DragBaseScaleY = t.SelectionScaleY;
    }
    if (t.RasterRotateByCursor == 1) {
        const double from = std::atan2(press.y - c.y, press.x - c.x), to = std::atan2(pointer.y - c.y, pointer.x - c.x);
        double turn = (to - from) * 57.29577951308402;
        if (turn > 180) turn -= 360;
        if (turn < -180) turn += 360;
        // Screen y runs down: a pointer going clockwise round the centre turns the image clockwise,
        // which the stored-row turn takes negated.
        const double angle = t.DragBaseAngle - TenthTowardZero(turn);
        ShowStatusMessage(FormatMessage("Degrees = %g", -angle));
        if (angle != t.RotationAngle) {
            t.RotationAngle = angle;
            (void)RotateDrawnPolygon();
        }
        return true;
    }
    const double reference = std::hypot(press.x - c.x, press.y - c.y);
    if (!(reference > 0)) return true;
    const double factor = std::max(TenthTowardZero(std::hypot(pointer.x - c.x, pointer.y - c.y) / reference), 0.1);
    const double sx = t.DragBaseScaleX * factor, sy = t.DragBaseScaleY * factor;
    ShowStatusMessage(FormatMessage("ScaleFactor = %g", sx));
    if (sx != t.SelectionScaleX || sy != t.SelectionScaleY) {
        t.SelectionScaleX = sx, t.SelectionScaleY = sy;
        (void)ScaleDrawnPolygon();
    }
    return true;
}

bool CompleteSelectionTransform(platform::ui::WindowHandle window) {
    RasterTransformState& t = RasterTransform;
    if (t.RasterRotateByCursor != 1 && t.RasterScaleByCursor != 1) return false;
    t.DragBaseValid = 0;
    ShowStatusMessage("");
    if (t.RasterRotateByCursor == 1)
        (void)RotateRasterSelection(window);
    else
        (void)ScaleRasterSelection(window);
    return true;
}
