// Blur and adaptive smoothing of the working raster before its colours are reduced.
#include "filters/segmentation_smoothing.h"

#include "core/raster/state.h"
#include "filters/filter_raster.h"
#include "filters/state.h"
#include "services/services.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Smooths an 8- or 24-bit raster in two passes. SmoothForSegmentation drives them: ApplyBlurFilter
// reads the working raster and fills the work copy, using the whole-number weights from
// MakeBlurKernel, then ApplyAdaptiveSmoothFilter reads that copy and writes back into the raster.
// Each pass needs separate source and destination blocks, because rows already written would
// otherwise feed the rows after them. BytesPerPixel gates both passes: its 0 for other depths
// makes them return -1.
int BytesPerPixel() {
    const int bits = filters::ImageBits();
    return bits == 24 ? 3 : bits == 8 ? 1 : 0;
}

// Progress in ten steps over the rows of a pass.
struct RowProgress {
    // Dividing by ten and rounding up past it keeps a pass at ten steps or fewer: 100 rows give
    // 11, so rows 0, 11 .. 99 report.
    int stepRows;
    explicit RowProgress(int height) : stepRows(std::max((height + 10) / 10, 1)) {}
    void Row(int y) const {
        if (y % stepRows == 0) ShowProgressStep(1);
    }
};

} // namespace

int MakeBlurKernel(int size, double sigma, double* table) {
    if (size % 2 == 0 || size < 3 || size > 25 || table == nullptr) return -1;
    // The floor keeps sigma * sigma above zero. A sigma of 0 then yields a kernel whose centre is
    // its only non-zero weight, which copies the image, instead of a division by zero.
    sigma = std::max(sigma, 1e-8);
    const int h = size / 2;
    std::vector<double> w(size_t(size) * size);
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j)
            w[size_t(i) * size + j] =
                std::exp(-double((i - h) * (i - h) + (j - h) * (j - h)) / (2 * sigma * sigma)) /
                (6.2831853071794 * sigma * sigma);
    const double c = w[size_t(h) * size + h];
    const double d = w[0];
    constexpr double Largest = 2147483647.0;
    double bestScale = 0.0, bestError = std::numeric_limits<double>::infinity();
    // Scale k / d brings the corner weight to about k, and the k with the least squared truncation
    // loss wins. For size 3 and sigma 1 the scaled weights at k = 2 are about 2, 3.30 and 5.44
    // with a loss near 0.54, against 2.20 for k = 1 and 0.59 for k = 5.
    for (int k = 1; k <= 5; ++k) {
        // A corner weight that underflows (a wide kernel with a small sigma) caps the scale.
        const double scale = (d <= 0.0 || c * k / d > Largest) ? Largest / c : k / d;
        double error = 0.0;
        for (const double v : w) {
            const double s = scale * v;
            error += (s - std::trunc(s)) * (s - std::trunc(s));
        }
        // The strict comparison keeps the smaller k on a tie, as when several k hit the same cap.
        if (error < bestError) {
            bestError = error;
            bestScale = scale;
        }
    }
    for (size_t n = 0; n < w.size(); ++n)
        table[n] = std::trunc(bestScale * w[n]);
    return 0;
}

int ApplyBlurFilter(platform::gdi::DcHandle /*dc*/, const uint8_t* source, uint8_t* destination, double sigma,
                    int size) {
    const int u = BytesPerPixel();
    if (u == 0 || source == nullptr || destination == nullptr) return -1;
    ShowStatusMessage("Segmenting - Making Blur Filter");
    double table[25 * 25];
    if (MakeBlurKernel(size, sigma, table) != 0) return -1;
    ShowStatusMessage("Segmenting - Applying Blur Filter");
    const int width = filters::ImageWidth(), height = filters::ImageHeight();
    const int64_t stride = WorkingRaster.RasterStride;
    const int h = size / 2;
    // The sums need 64 bits: 625 weights of at most 2147483647, each times a byte, can reach about
    // 3.4e14.
    std::vector<int64_t> weight(size_t(size) * size);
    for (size_t n = 0; n < weight.size(); ++n)
        weight[n] = int64_t(table[n]);
    const RowProgress progress(height);
    const int rowBytes = width * u;
    std::vector<int64_t> sums(static_cast<size_t>(rowBytes));
    std::vector<int64_t> totals(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        progress.Row(y);
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(totals.begin(), totals.end(), 0);
        // Limits the kernel rows to those over the image. With size 5 and y = 0, j runs from 2 to
        // 4 and reads image rows 0 to 2; the columns are limited the same way by i0 and i1.
        const int j0 = std::max(0, h - y), j1 = std::min(size - 1, h + (height - 1 - y));
        for (int j = j0; j <= j1; ++j) {
            const uint8_t* row = source + stride * (y + j - h);
            const int64_t* wr = weight.data() + size_t(j) * size;
            for (int x = 0; x < width; ++x) {
                const int i0 = std::max(0, h - x), i1 = std::min(size - 1, h + (width - 1 - x));
                int64_t* s = sums.data() + size_t(x) * u;
                int64_t total = 0;
                const uint8_t* p = row + int64_t(x + i0 - h) * u;
                for (int i = i0; i <= i1; ++i, p += u) {
                    const int64_t k = wr[i];
                    total += k;
                    for (int c = 0; c < u; ++c)
                        s[c] += k * p[c];
                }
                totals[size_t(x)] += total;
            }
        }
        uint8_t* out = destination + stride * y;
        for (int x = 0; x < width; ++x) {
            const int64_t total = totals[size_t(x)];
            // Avoids dividing by zero; such a pixel keeps what the destination already held.
            if (total == 0) continue;
            for (int c = 0; c < u; ++c)
                out[x * u + c] = uint8_t(std::clamp<int64_t>(sums[size_t(x) * u + c] / total, 0, 255));
        }
    }
    return 0;
}

int ApplyAdaptiveSmoothFilter(platform::gdi::DcHandle /*dc*/, const uint8_t* source, uint8_t* destination,
                              double strength) {
    const int u = BytesPerPixel();
    if (u == 0 || source == nullptr || destination == nullptr) return -1;
    ShowStatusMessage("Segmenting - Applying Adaptive Smooth Filter");
    const int width = filters::ImageWidth(), height = filters::ImageHeight();
    // Too small to have a pixel outside the two-pixel margin, so this counts as success and writes
    // nothing.
    if (width < 5 || height < 5) return 0;
    const int64_t stride = WorkingRaster.RasterStride;
    const int rowBytes = width * u;
    // Halved differences of bytes lie in -127..127, so the weight depends only on gx² + gy² <= 32258.
    constexpr int Largest = 2 * 127 * 127;
    // With strength 2 the divisor is -32: halved differences of 4 and 4 give q = 32 and a weight
    // of e^-1, about 0.37, while a lone difference of 50 gives almost nothing.
    const float divisor = float(strength * strength * -8.0);
    std::vector<float> weightOf(Largest + 1);
    for (int q = 0; q <= Largest; ++q)
        weightOf[size_t(q)] = std::exp(float(q) / divisor);
    // Holds the weights of just three rows; row y + 1 takes the slot of row y - 2, which is no
    // longer needed.
    std::vector<float> ring(size_t(rowBytes) * 3);
    auto weightRow = [&](int y) { return ring.data() + size_t(y % 3) * rowBytes; };
    // The weights of row y for the bytes of pixels 1 .. width - 2.
    auto computeWeights = [&](int y) {
        float* w = weightRow(y);
        const uint8_t* up = source + stride * (y - 1);
        const uint8_t* row = source + stride * y;
        const uint8_t* down = source + stride * (y + 1);
        for (int b = u; b < rowBytes - u; ++b) {
            const int gx = (int(row[b + u]) - int(row[b - u])) / 2;
            const int gy = (int(down[b]) - int(up[b])) / 2;
            w[b] = weightOf[size_t(gx * gx + gy * gy)];
        }
    };
    const RowProgress progress(height);
    // Rows 1 and 2 must be ready before the loop, which adds only row y + 1 on each turn.
    computeWeights(1);
    computeWeights(2);
    for (int y = 2; y <= height - 3; ++y) {
        progress.Row(y);
        computeWeights(y + 1);
        const float* wr[3] = {weightRow(y - 1), weightRow(y), weightRow(y + 1)};
        const uint8_t* sr[3] = {source + stride * (y - 1), source + stride * y, source + stride * (y + 1)};
        uint8_t* out = destination + stride * y;
        // Starting two pixels in keeps w[-u] and w[u] within the bytes that computeWeights fills.
        for (int b = 2 * u; b < rowBytes - 2 * u; ++b) {
            float weights = 0.0f;
            float sum = 0.0f;
            for (int r = 0; r < 3; ++r) {
                const float* w = wr[r] + b;
                const uint8_t* s = sr[r] + b;
                weights += w[-u] + w[0] + w[u];
                sum += w[-u] * float(s[-u]) + w[0] * float(s[0]) + w[u] * float(s[u]);
            }
            // A small strength can make all nine weights underflow to zero; the pixel then keeps
            // its source value.
            if (weights == 0.0f) {
                out[b] = sr[1][b];
                continue;
            }
            out[b] = uint8_t(std::min(sum / weights, 255.0f));
        }
    }
    return 0;
}

int SmoothForSegmentation(platform::gdi::DcHandle dc, double sigma, int size, double strength) {
    if (WorkingRaster.RasterBits == nullptr || BytesPerPixel() == 0) return -1;
    uint8_t* copy = filters::RenewRasterWorkCopy();
    if (copy == nullptr) {
        (void)ShowMessage2(RasterDocumentNames.RasterFileName, "Unable to allocate Image memory",
                           "Raster File Error");
        return -1;
    }
    ShowProgressStep(0);
    if (ApplyBlurFilter(dc, WorkingRaster.RasterBits, copy, sigma, size) != 0) return -1;
    ShowProgressStep(0);
    // The raster is first written here, so a failed blur leaves it unchanged. Its two outermost
    // rows and columns keep their original, unblurred values.
    const int result = ApplyAdaptiveSmoothFilter(dc, copy, WorkingRaster.RasterBits, strength);
    ShowProgressStep(2);
    ShowProgressStep(0);
    return result;
}
