// Rotations and mirrors of the working raster.
#include "raster_edit/raster_transform.h"

#include "core/geometry/geometry_types.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "core/undo/state.h"
#include "platform/gdi/dib.h"
#include "platform/system/memory.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/octree_quantiser.h"
#include "raster_edit/palette_normalise.h"
#include "raster_edit/state.h"
#include "services/services.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Rotates, scales, shears, mirrors, crops and borders the working raster in place of the old
// image. Except for the mirrors, which swap pixels where they lie, the operations share one
// course: Keep copies the raster, Rebuild makes a white one of the new size in WorkingRaster, and
// the pixels are then read from the copy. Keep must come first, as Rebuild replaces the bits and
// the header. Tests that can refuse a request run before Rebuild, and Rebuild itself uses the copy
// to put the old image back when the new bitmap cannot be made. CropRasterImage is the one that
// takes an undo step here.
RasterTransformState RasterTransform;

namespace {

constexpr const char* kMemoryCaption = "Unable to allocate Image memory";

bool HaveRaster() {
    return Shell.RasterOpen == 1 && WorkingRaster.RasterDC && WorkingRaster.RasterBits != nullptr;
}

// The raster as it was before a transform, so that a failed rebuild can put it back.
struct KeptRaster {
    // Header and colour table together; the loops take the old width and depth from here once
    // WorkingRaster describes the new image.
    platform::gdi::BitmapInfoBlock info;
    // The old row length, needed to step through pixels after WorkingRaster.RasterStride has
    // changed.
    int32_t stride = 0;
    int64_t height = 0;
    // An owned copy of the rows with their padding, so it stays valid when the bitmap behind
    // RasterBits is replaced.
    std::vector<uint8_t> pixels;
};

// Copies stride x height bytes, computed in size_t so that a large image does not overflow 32
// bits. False means the copy could not be allocated; the raster itself is untouched.
bool Keep(KeptRaster* kept) {
    kept->info = WorkingRaster.BitMapInfo;
    kept->stride = WorkingRaster.RasterStride;
    kept->height = RasterHeight();
    if (!platform::system::TryAllocate([&] {
            kept->pixels.assign(WorkingRaster.RasterBits,
                                WorkingRaster.RasterBits + size_t(kept->stride) * size_t(kept->height));
        })) {
        return false;
    }
    return true;
}

// Rebuilds the raster at width x height (same depth and table), white. On failure the kept raster
// is put back and the reason returned: -3, after the message naming what could not be made.
int Rebuild(const KeptRaster& kept, int64_t width, int64_t height, const char* what) {
    const int bits = kept.info.bmiHeader.biBitCount;
    // A width of 0 or less gets stride 0; the test below stops at the width before it would divide
    // by that stride.
    const uint64_t stride = width > 0 ? platform::gdi::DibStride(uint64_t(width), uint64_t(bits)) : 0;
    // Sizes in 64 bits: what a header cannot describe is refused before the raster is touched.
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX || stride > uint64_t(INT32_MAX) ||
        uint64_t(height) > platform::gdi::MaxDibImageBytes / stride) {
        ShowMessage(what, kMemoryCaption);
        return -3;
    }
    // The one-row decode buffer is allocated before the header changes, so a failure here leaves
    // the raster as it was.
    std::vector<uint8_t> decoded;
    if (!platform::system::TryAllocate([&] { decoded.assign(size_t(stride), 0); })) {
        ShowMessage("DecodedBuffer", kMemoryCaption);
        return -3;
    }
    // CreateRasterImageHandle is given no size, so the header has to describe the new image before
    // the call.
    auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    h.biWidth = int32_t(width);
    h.biHeight = int32_t(height);
    h.biSizeImage = uint32_t(stride * uint64_t(height));
    if (CreateRasterImageHandle(platform::gdi::DcHandle{}) != 0) {
        // The old header goes back first, so the second call makes a bitmap of the former size,
        // into which the kept bytes fit.
        WorkingRaster.BitMapInfo = kept.info;
        if (CreateRasterImageHandle(platform::gdi::DcHandle{}) == 0)
            std::memcpy(WorkingRaster.RasterBits, kept.pixels.data(), kept.pixels.size());
        WorkingRaster.RasterStride = kept.stride;
        ShowMessage2(what, kMemoryCaption, kMemoryCaption);
        return -3;
    }
    WorkingRaster.RasterStride = int32_t(stride);
    // The row length without padding: 5 pixels of 24 bits take 15 bytes here, while the stride is
    // 16.
    WorkingRaster.RasterRowBytes = int32_t((uint64_t(bits) * uint64_t(width) + 7) / 8);
    WorkingRaster.DecodedBuffer = std::move(decoded);
    // Sets all bits, giving 255 in each channel of a 24-bit pixel and 1 in a 1-bit one. Areas that
    // no source pixel reaches keep this value, and the loops below rely on it when they skip white
    // 1-bit pixels.
    std::memset(WorkingRaster.RasterBits, 0xFF, size_t(stride) * size_t(height));
    return 0;
}

// A rotated image is a plain one: a 24-bit raster loses the table it carried.
void DropColorTable24() {
    if (WorkingRaster.ColorTable24 == 1) {
        WorkingRaster.ColorTable24 = 0;
        // Below 24 bits the pixels are indexes into the table, so there it must stay.
        if (WorkingRaster.BitMapInfo.bmiHeader.biBitCount >= 24) {
            WorkingRaster.BitMapInfo.bmiColors.clear();
            WorkingRaster.BitMapInfo.bmiHeader.biClrUsed = WorkingRaster.BitMapInfo.bmiHeader.biClrImportant = 0;
        }
    }
    Colour.TitleColourText.clear();
}

} // namespace

// The sides of the upright rectangle around the turned image, width x |cos| + height x |sin| and
// the reverse. At 45 degrees 100 x 50 gives 106.07 both ways, so 107 x 107.
RotatedSize RotatedImageSize(int64_t width, int64_t height, double degrees) {
    const double a = degrees * 0.01745329251994278;
    const double c = std::cos(a), s = std::sin(a);
    // The cosine and sine of a whole turn are not exact: a size within a millionth of a whole
    // number is that number (360 degrees keeps the size), any other is rounded up.
    auto side = [](double raw) {
        // At 90 degrees the same image yields a hair over 50 for the width, which rounding up
        // alone would make 51.
        const double near = std::round(raw);
        return int64_t(std::fabs(raw - near) < 1e-6 ? near : std::ceil(raw));
    };
    return {side(std::fabs(double(width) * c) + std::fabs(double(height) * s)),
            side(std::fabs(double(width) * s) + std::fabs(double(height) * c))};
}

// Moves whole pixels without resampling, so each source pixel lands on exactly one target pixel. A
// count outside 1 to 3 changes nothing and returns 0.
int RotateRasterQuarterTurns(int turns) {
    if (turns < 1 || turns > 3) return 0;
    if (!HaveRaster()) return -1;
    WaitCursorScope wait;
    KeptRaster kept;
    if (!Keep(&kept)) {
        ShowMessage("Could not create RotateBuffer memory", kMemoryCaption);
        return -1;
    }
    const int64_t W = kept.info.bmiHeader.biWidth, H = kept.height;
    // One and three turns exchange width and height; two keep them.
    const bool swap = turns != 2;
    ShowStatusMessage("Allocating Image Memory ..");
    if (Rebuild(kept, swap ? H : W, swap ? W : H, "RotatedImage") != 0) return -1;
    ShowStatusMessage("Rotating Image");
    // Done after the rebuild has succeeded, so a failed one leaves the colour table in place.
    DropColorTable24();
    const int bits = kept.info.bmiHeader.biBitCount;
    // Spaces the progress reports so that there are at most ten: 1000 rows give 101, reported at
    // rows 0, 101 and so on to 909.
    const int64_t every = std::max<int64_t>((H + 10) / 10, 1);
    for (int64_t y = 0; y < H; ++y) {
        const uint8_t* src = kept.pixels.data() + y * kept.stride;
        for (int64_t x = 0; x < W; ++x) {
            int64_t tx = 0, ty = 0;
            // For a 4 x 3 image one turn sends (0, 0) to (0, 3) and (3, 2) to (2, 0) in the 3 x 4
            // result; three turns undo one turn. The coordinates count rows as they lie in memory.
            if (turns == 1)
                tx = y, ty = W - 1 - x;
            else if (turns == 2)
                tx = W - 1 - x, ty = H - 1 - y;
            else
                tx = H - 1 - y, ty = x;
            WriteRowPixel(WorkingRaster.RasterBits + ty * WorkingRaster.RasterStride, int32_t(tx), bits,
                          ReadRowPixel(src, int32_t(x), bits));
        }
        if (y % every == 0) ShowProgressStep(1);
    }
    ShowProgressStep(0);
    ShowStatusMessage("Completed");
    return 0;
}

// Sends multiples of 90 degrees up to 270 either way to the exact quarter turns and resamples the
// nearest pixel for other angles. An angle of 0 returns at once, while 360 takes the resampling
// path.
int RotateRasterImage() {
    if (!HaveRaster()) {
        ShowMessage2(RasterDocumentNames.RasterFileName, "Raster File has not been opened", "Raster File Error");
        return -1;
    }
    const double angle = RasterTransform.RotationAngle;
    if (angle == 0) return 0;
    if (std::fabs(angle) <= 270 && angle == std::trunc(angle) && std::fmod(angle, 90.0) == 0) {
        // The turn count runs against the sign of the angle: 90 becomes 270 and three turns, -90
        // becomes one turn, and 180 is two either way. This matches the direction of the sampling
        // formula below.
        const double d = angle > 0 ? 360 - angle : -angle;
        return RotateRasterQuarterTurns(int(d / 90));
    }
    WaitCursorScope wait;
    ShowStatusMessage("Allocating Image Memory ..");
    KeptRaster kept;
    if (!Keep(&kept)) {
        ShowMessage("RotateImage", kMemoryCaption);
        return -2;
    }
    const int64_t W = kept.info.bmiHeader.biWidth, H = kept.height;
    const RotatedSize size = RotatedImageSize(W, H, angle);
    // Tested before the rebuild, so a refused size leaves the raster unchanged.
    if (RefuseOversizedRaster(double(size.width), double(size.height)) != 0) return -3;
    if (Rebuild(kept, size.width, size.height, "RotatedImage") != 0) return -3;
    DropColorTable24();
    ShowStatusMessage("Rotating Raster Image ..");
    const double a = angle * 0.01745329251994278;
    const double c = std::cos(a), s = std::sin(a);
    const int bits = kept.info.bmiHeader.biBitCount;
    const int64_t W2 = size.width, H2 = size.height;
    const int64_t every = std::max<int64_t>((H2 + 10) / 10, 1);
    for (int64_t y2 = 0; y2 < H2; ++y2) {
        uint8_t* row = WorkingRaster.RasterBits + y2 * WorkingRaster.RasterStride;
        // The loop goes over the target and looks up a source pixel for each, so no holes appear
        // between turned pixels. Offsets count from the centre of the new image.
        const double dy = double(y2 - H2 / 2);
        for (int64_t x2 = 0; x2 < W2; ++x2) {
            const double dx = double(x2 - W2 / 2);
            // Turns the offset back and adds the old centre: for 100 x 50 at 45 degrees the target
            // centre (53, 53) reads source (50, 25).
            const double fx = RoundHalfAway(double(W / 2) + c * dx + s * dy);
            const double fy = RoundHalfAway(double(H / 2) - s * dx + c * dy);
            // The corners of the new image lie outside the old one and stay white. The comparison
            // is made in doubles, before the conversion to integers.
            if (fx < 0 || fy < 0 || fx >= double(W) || fy >= double(H)) continue;
            const uint32_t v = ReadRowPixel(kept.pixels.data() + int64_t(fy) * kept.stride, int32_t(fx), bits);
            if (bits == 1 && v != 0) continue; // white is already there
            WriteRowPixel(row, int32_t(x2), bits, v);
        }
        if (y2 % every == 0) ShowProgressStep(1);
    }
    ShowProgressStep(0);
    (void)CreateRasterPalette(platform::gdi::DcHandle{});
    ShowStatusMessage("Completed");
    return 0;
}

// The weight of a source pixel at distance t from the sampled point: method 3 is a cubic, 4 a
// triangle, 5 the cubic B-spline, and others give 0. The weights of the four neighbours on an axis
// add up to 1, so flat areas keep their value; halfway between two pixels method 3 gives -0.125,
// 0.625, 0.625 and -0.125.
float ScaleKernel(int method, float t) {
    switch (method) {
    case 3: {
        const float d = std::fabs(t);
        if (d < 1) return 1 - 2 * d * d + d * d * d;
        if (d < 2) return 4 - 8 * d + 5 * d * d - d * d * d;
        return 0;
    }
    case 4:
        if (t >= -1 && t < 0) return 1 + t;
        if (t >= 0 && t < 1) return 1 - t;
        return 0;
    case 5: {
        // The sum below has no term that starts at t = 2, so beyond that point it would not return
        // to 0 by itself. Below -2 all its terms are 0 already.
        if (t > 2) return 0;
        // The cube of the positive part: each term of the spline sets in at its own knot.
        auto p3 = [](float x) {
            const float v = std::max(x, 0.0f);
            return v * v * v;
        };
        return (p3(t + 2) - 4 * p3(t + 1) + 6 * p3(t) - 4 * p3(t - 1)) * 0.16666667f;
    }
    default:
        return 0;
    }
}

// The smooth methods average channel values, which has no meaning for table indexes, so methods 3
// to 5 are refused below 24 bits. Methods 1 and 2 copy existing pixel values and pass at any
// depth.
int RefuseSmoothScale(int bits, int method) {
    if (method < 3 || bits >= 24) return 0;
    FormatMessage("Bicubic, Bilinear and BSpline scale options\nare not available for this %dbit image.\n"
                  "Change the image color depth to 24bit\nif you wish to use any of these options.",
                  bits);
    ShowMessage(Shell.MessageBuffer, "Raster File Warning");
    return -3;
}

// Takes doubles so that a size beyond the integer range can be compared before it is converted. A
// side equal to the limit is accepted, and the width is tested first, so one message appears at
// most.
int RefuseOversizedRaster(double w2, double h2) {
    const double limit = ApplicationDefaults.DrawingExtentLimit;
    if (w2 > limit) {
        FormatMessage("%s\n%s = %lu\n%s %d\n", "New Raster Image width too large", "New Width",
                      static_cast<unsigned long>(std::min(w2, 4294967295.0)), "Limit is", int(limit));
        ShowMessage(Shell.MessageBuffer, "Raster Image Width Limit");
        return -3;
    }
    if (h2 > limit) {
        FormatMessage("%s\n%s = %lu\n%s %d\n", "New Raster Image height too large", "New Height",
                      static_cast<unsigned long>(std::min(h2, 4294967295.0)), "Limit is", int(limit));
        ShowMessage(Shell.MessageBuffer, "Raster Image Height Limit");
        return -3;
    }
    return 0;
}

// Method 1 repeats or drops pixels, method 2 doubles the image while smoothing its corners, and
// methods 3 to 5 blend 4 x 4 source pixels of a 24-bit image with ScaleKernel.
int ScaleRasterImage(double sx, double sy, int method) {
    if (!HaveRaster()) {
        ShowMessage2(RasterDocumentNames.RasterFileName, "Raster File has not been opened", "Raster File Error");
        return -1;
    }
    // Written as negations so that a factor that is not a number is refused as well.
    if (!(sx > 0) || !(sy > 0) || method < 1 || method > 5) return -3;
    if (RefuseSmoothScale(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, method) != 0) return -3;
    WaitCursorScope wait;
    ShowStatusMessage("Allocating Image Memory ..");
    KeptRaster kept;
    if (!Keep(&kept)) {
        ShowMessage2(RasterDocumentNames.RasterFileName, "Unable to allocate Image memory", "Raster File Error");
        return -2;
    }
    const int64_t W = kept.info.bmiHeader.biWidth, H = kept.height;
    // Rounds to the nearest pixel: 101 pixels at 0.5 give 50.5 + 0.5, so 51.
    const double w2 = std::trunc(double(W) * sx + 0.5), h2 = std::trunc(double(H) * sy + 0.5);
    if (RefuseOversizedRaster(w2, h2) != 0) return -3;
    const int64_t W2 = int64_t(w2), H2 = int64_t(h2);
    if (Rebuild(kept, W2, H2, "ScaledImage") != 0) return -3;
    ShowStatusMessage("Scaling Raster Image ..");
    const int bits = kept.info.bmiHeader.biBitCount;
    auto src = [&](int64_t x, int64_t y) {
        return ReadRowPixel(kept.pixels.data() + y * kept.stride, int32_t(x), bits);
    };
    auto put = [&](int64_t x, int64_t y, uint32_t v) {
        // Method 2 writes at doubled positions whatever the factors are, so a pixel outside the
        // target has to be dropped here.
        if (x < 0 || y < 0 || x >= W2 || y >= H2) return;
        WriteRowPixel(WorkingRaster.RasterBits + y * WorkingRaster.RasterStride, int32_t(x), bits, v);
    };
    if (method == 1) {
        for (int64_t y2 = 0; y2 < H2; ++y2) {
            // The source row a target row falls in: at a factor of 2, rows 0 and 1 both read row
            // 0.
            const double fy = std::trunc(double(y2) / sy);
            if (fy >= double(H)) continue;
            for (int64_t x2 = 0; x2 < W2; ++x2) {
                const double fx = std::trunc(double(x2) / sx);
                if (fx >= double(W)) continue;
                const uint32_t v = src(int64_t(fx), int64_t(fy));
                if (bits == 1 && v != 0) continue;
                put(x2, y2, v);
            }
        }
    } else if (method == 2) {
        // Neighbours beyond the image count as 0, so the edge pixels can be compared like the
        // others.
        auto at = [&](int64_t x, int64_t y) -> uint32_t { return x < 0 || y < 0 || x >= W || y >= H ? 0 : src(x, y); };
        for (int64_t y = 0; y < H; ++y)
            for (int64_t x = 0; x < W; ++x) {
                const uint32_t B = at(x, y - 1), D = at(x - 1, y), E = at(x, y), F = at(x + 1, y), Hh = at(x, y + 1);
                uint32_t e0 = E, e1 = E, e2 = E, e3 = E;
                // Each pixel becomes four, and a corner takes the value of its two adjoining
                // neighbours when they agree. With B and D black and E, F and Hh white, e0 turns
                // black and the other three stay white. Opposite neighbours that are equal leave
                // the pixel as a plain block.
                if (B != Hh && D != F) {
                    e0 = D == B ? D : E;
                    e1 = B == F ? F : E;
                    e2 = D == Hh ? D : E;
                    e3 = Hh == F ? F : E;
                }
                put(2 * x, 2 * y, e0), put(2 * x + 1, 2 * y, e1), put(2 * x, 2 * y + 1, e2), put(2 * x + 1, 2 * y + 1, e3);
            }
    } else if (bits == 24) {
        for (int64_t y2 = 0; y2 < H2; ++y2) {
            const float u = float(double(y2) / sy - 0.5);
            // Floor is needed because the position can be negative: u = -0.5 gives row -1 and
            // fraction 0.5, where truncation would give row 0 and a negative fraction.
            const float iyf = std::floor(u), fy = u - iyf;
            uint8_t* row = WorkingRaster.RasterBits + y2 * WorkingRaster.RasterStride;
            for (int64_t x2 = 0; x2 < W2; ++x2) {
                const float v = float(double(x2) / sx - 0.5);
                const float ixf = std::floor(v), fx = v - ixf;
                float sum[3] = {0, 0, 0};
                for (int m = -1; m <= 2; ++m) {
                    const float wy = ScaleKernel(method, float(m) - fy);
                    // Rows outside the image repeat the nearest edge row, so the weights still add
                    // up to 1 at the border; the columns below do the same.
                    const int64_t ry = std::clamp<int64_t>(int64_t(iyf) + m, 0, H - 1);
                    const uint8_t* srow = kept.pixels.data() + ry * kept.stride;
                    for (int n = -1; n <= 2; ++n) {
                        const float w = wy * ScaleKernel(method, float(n) - fx);
                        const int64_t rx = std::clamp<int64_t>(int64_t(ixf) + n, 0, W - 1);
                        for (int k = 0; k < 3; ++k)
                            sum[k] += w * float(srow[3 * rx + k]);
                    }
                }
                // The cubic's negative weights can push a sum below 0 or above 255, which a byte
                // cannot hold.
                for (int k = 0; k < 3; ++k)
                    row[3 * x2 + k] = uint8_t(std::clamp(sum[k], 0.0f, 255.0f));
            }
        }
    }
    // The corners are inclusive, hence the last column and row of the new image.
    PixelAccess.ViewRect = {0, 0, int32_t(W2 - 1), int32_t(H2 - 1)};
    ShowStatusMessage("Completed");
    return 0;
}

// Slants the image by looking up, for each target pixel, the source pixel shifted by its row and
// its column. The factors are fractions of the width and height, and both shifts are computed from
// the target position.
int ShearRasterImage(double fx, double fy, int keepSize) {
    if (!HaveRaster()) {
        ShowMessage2(RasterDocumentNames.RasterFileName, "Raster File has not been opened", "Raster File Error");
        return -1;
    }
    if (!std::isfinite(fx) || !std::isfinite(fy)) return -1;
    WaitCursorScope wait;
    KeptRaster kept;
    if (!Keep(&kept)) {
        ShowMessage("Could not create ShearBuffer memory", kMemoryCaption);
        return -1;
    }
    const int64_t W = kept.info.bmiHeader.biWidth, H = kept.height;
    // The greatest shifts: a width of 100 with fx 0.2 gives hx = 20, so the grown image is 120
    // wide.
    const double hx = double(W) * std::fabs(fx), hy = std::fabs(fy) * double(H);
    int64_t W2 = W, H2 = H;
    double ox = 0, oy = 0;
    // Otherwise the size stays and the offsets are 0, so whatever slides past an edge is cut off.
    if (keepSize == 0) {
        // In doubles first: a shear whose result no header can describe is refused by the rebuild.
        const double w2 = std::trunc(double(W) + hx + 0.5), h2 = std::trunc(double(H) + hy + 0.5);
        if (!(w2 <= double(INT32_MAX)) || !(h2 <= double(INT32_MAX))) {
            ShowMessage2("ShearedImage", kMemoryCaption, kMemoryCaption);
            return -3;
        }
        W2 = int64_t(w2), H2 = int64_t(h2);
        // These offsets keep the slanted image inside the grown one: with a negative fx the row
        // shift runs from hx down towards 0, and subtracting hx puts row 0 at the left edge.
        ox = fx < 0 ? -hx : 0;
        oy = fy > 0 ? -hy : 0;
    }
    ShowStatusMessage("Allocating Image Memory ..");
    if (Rebuild(kept, W2, H2, "ShearedImage") != 0) return -3;
    ShowStatusMessage("Shearing Image");
    DropColorTable24();
    const int bits = kept.info.bmiHeader.biBitCount;
    const double rowSign = fx < 0 ? 1 : fx > 0 ? -1 : 0, columnSign = fy < 0 ? -1 : fy > 0 ? 1 : 0;
    const int64_t every = std::max<int64_t>((H2 + 10) / 10, 1);
    for (int64_t i = 0; i < H2; ++i) {
        uint8_t* row = WorkingRaster.RasterBits + i * WorkingRaster.RasterStride;
        // With fx 0.2 and width 100, row 0 reads source column j - 20, leaving 20 white pixels at
        // its start, and the shift shrinks towards 0 at the last row.
        const double r = rowSign * hx * double(H2 - i) / double(H2);
        for (int64_t j = 0; j < W2; ++j) {
            const double c = columnSign * hy * double(j) / double(W2);
            // The pixel whose area holds the point: a point a fraction left of the image is
            // outside it, not on its first column.
            const double x = std::floor(double(j) + r + ox), y = std::floor(double(i) + c + oy);
            if (x < 0 || y < 0 || x >= double(W) || y >= double(H)) continue;
            const uint32_t v = ReadRowPixel(kept.pixels.data() + int64_t(y) * kept.stride, int32_t(x), bits);
            if (bits == 1 && v != 0) continue;
            WriteRowPixel(row, int32_t(j), bits, v);
        }
        if (i % every == 0) ShowProgressStep(1);
    }
    ShowProgressStep(0);
    (void)CreateRasterPalette(platform::gdi::DcHandle{});
    ShowStatusMessage("Completed");
    return 0;
}

// Swaps rows from both ends through a buffer of one row, padding included. With 5 rows the pairs
// are 0 and 4, then 1 and 3, and row 2 stays. The size does not change, so no copy of the image is
// needed.
int MirrorRasterVertically() {
    if (!HaveRaster()) return -1;
    WaitCursorScope wait;
    ShowStatusMessage("Mirroring Image Vertically");
    const int64_t H = RasterHeight(), stride = WorkingRaster.RasterStride;
    std::vector<uint8_t> row;
    if (!platform::system::TryAllocate([&] { row.resize(static_cast<size_t>(stride)); })) {
        ShowMessage("Could not create MirrorBuffer memory", kMemoryCaption);
        return -3;
    }
    for (int64_t r = 0; r < H / 2; ++r) {
        uint8_t* a = WorkingRaster.RasterBits + r * stride;
        uint8_t* b = WorkingRaster.RasterBits + (H - 1 - r) * stride;
        std::memcpy(row.data(), a, size_t(stride));
        std::memcpy(a, b, size_t(stride));
        std::memcpy(b, row.data(), size_t(stride));
    }
    ShowStatusMessage("");
    return 0;
}

int MirrorRasterHorizontally() {
    if (!HaveRaster()) return -1;
    WaitCursorScope wait;
    ShowStatusMessage("Mirroring Image Horizontally");
    const int64_t H = RasterHeight();
    const int32_t W = WorkingRaster.BitMapInfo.bmiHeader.biWidth;
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    for (int64_t y = 0; y < H; ++y) {
        uint8_t* row = WorkingRaster.RasterBits + y * WorkingRaster.RasterStride;
        for (int32_t j = 0; j < W / 2; ++j) {
            // Both pixels are read before either is written, as the first write would destroy the
            // left one. Going pixel by pixel also suits depths at which several pixels share a
            // byte.
            const uint32_t left = ReadRowPixel(row, j, bits), right = ReadRowPixel(row, W - 1 - j, bits);
            WriteRowPixel(row, j, bits, right);
            WriteRowPixel(row, W - 1 - j, bits, left);
        }
    }
    ShowStatusMessage("");
    return 0;
}

void ResetRasterTransformState() {
    RasterTransform = RasterTransformState{};
}

namespace {

// Copies a width x height block of a kept image at (sx, sy) into the raster at (dx, dy); both
// blocks lie wholly inside their images. Whole bytes are copied row by row when both ends start
// on a byte, single pixels otherwise.
void CopyBlock(const KeptRaster& kept, int64_t sx, int64_t sy, int64_t width, int64_t height, int64_t dx,
               int64_t dy) {
    const int bits = kept.info.bmiHeader.biBitCount;
    // The width has to fill whole bytes too: 13 one-bit pixels would copy as a single byte and
    // lose 5. Depths of 8 and 24 bits pass for any position.
    const bool bytes = (sx * bits) % 8 == 0 && (dx * bits) % 8 == 0 && (width * bits) % 8 == 0;
    for (int64_t j = 0; j < height; ++j) {
        const uint8_t* from = kept.pixels.data() + (sy + j) * kept.stride;
        uint8_t* to = WorkingRaster.RasterBits + (dy + j) * WorkingRaster.RasterStride;
        if (bytes) {
            std::memcpy(to + dx * bits / 8, from + sx * bits / 8, size_t(width * bits / 8));
            continue;
        }
        for (int64_t i = 0; i < width; ++i)
            WriteRowPixel(to, int32_t(dx + i), bits, ReadRowPixel(from, int32_t(sx + i), bits));
    }
}

} // namespace

int CropRasterImage(int left, int top, int right, int bottom) {
    if (!HaveRaster()) return -1;
    // The rectangle is inclusive and may reach beyond the image; a selection with nothing left
    // after clipping is refused below.
    const platform::gdi::Rect r = ClipToImage({left, top, right, bottom}, WorkingRaster.BitMapInfo.bmiHeader.biWidth, RasterHeight());
    if (r.right < r.left || r.bottom < r.top) return -1;
    WaitCursorScope wait;
    // The undo copy is taken of the plain image, so that UnDo gives back what the crop started from.
    if (WorkingRaster.BitMapInfo.bmiHeader.biBitCount >= 24) DropColorTable24();
    const int64_t H = RasterHeight();
    // The undo step covers the whole image, since the crop discards everything outside the
    // selection.
    const int saved = SaveRasterEdit(0, 0, WorkingRaster.BitMapInfo.bmiHeader.biWidth - 1, int(H) - 1);
    if (saved != 0) return saved == kUndoFileNotWritten ? -4 : -2;
    // Copied after the table was dropped, so a failed rebuild restores the plain image that the
    // undo step holds.
    KeptRaster kept;
    if (!Keep(&kept)) {
        ShowMessage("CropImage", kMemoryCaption);
        return -2;
    }
    // Both edges belong to the selection: 10 to 19 is 10 pixels wide.
    const int64_t w = int64_t(r.right) - r.left + 1, h = int64_t(r.bottom) - r.top + 1;
    if (Rebuild(kept, w, h, "CroppedImage") != 0) return -3;
    CopyBlock(kept, r.left, r.top, w, h, 0, 0);
    (void)CreateRasterPalette(platform::gdi::DcHandle{});
    // The EditBuffer holds the whole former image: UnDo rebuilds the raster at that size.
    UndoFiles.RasterUndoKind = 3;
    return 0;
}

// Surrounds the image with white by centring it in a larger raster; a border of 0 or less changes
// nothing and returns 0.
int AddRasterBorder(int border) {
    if (!HaveRaster()) return -1;
    if (border <= 0) return 0;
    WaitCursorScope wait;
    KeptRaster kept;
    if (!Keep(&kept)) {
        ShowMessage("BorderImage", kMemoryCaption);
        return -2;
    }
    const int64_t W = kept.info.bmiHeader.biWidth, H = kept.height;
    // The doubled border is computed in 64 bits so it cannot overflow, and Rebuild refuses a size
    // no header can hold. A 100 x 50 image with a border of 8 becomes 116 x 66.
    if (Rebuild(kept, W + 2 * int64_t(border), H + 2 * int64_t(border), "BorderImage") != 0) return -3;
    // The border itself is never drawn: it is the white fill of Rebuild left showing around the
    // copied block.
    CopyBlock(kept, 0, 0, W, H, border, border);
    (void)CreateRasterPalette(platform::gdi::DcHandle{});
    return 0;
}
