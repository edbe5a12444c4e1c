// Simple run-end edges and the Canny detector over the working raster.
#include "filters/edge_detection.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "filters/filter_raster.h"
#include "filters/state.h"
#include "platform/system/huge_pages.h"
#include "raster_edit/state.h"
#include "services/services.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using platform::gdi::ColorRef;
using platform::gdi::Rect;

namespace {

// One run from `start` along a row (or a column) of the work copy: the pixels of the start's colour,
// ending at `limit` at the latest. Returns the run's last position.
template <typename At>
int RunEnd(int start, int limit, const uint8_t* copy, At at) {
    int end = start;
    while (end + 1 <= limit) {
        const auto [x, y] = at(end + 1);
        if (TestRasterPixel(x, y, copy) != 1) break;
        ++end;
    }
    return end;
}

// Sets ActiveColorIndex (and the 24-bit colours) to the pixel's colour for the run tests.
int TakeRunColour(int x, int y, const uint8_t* copy) {
    const int index = GetRasterPixel(x, y, copy);
    if (index == TrueColorIndex) PixelAccess.DrawColor24 = PixelAccess.ActiveColor24 = PixelAccess.LastReadColor;
    PixelAccess.ActiveColorIndex = index;
    return index;
}

bool IsDrawColourRun(int index, ColorRef colour) {
    if (Colour.DrawColorIndex == TrueColorIndex || index == TrueColorIndex)
        return index == TrueColorIndex && colour == Colour.CurrentColour;
    return index == Colour.DrawColorIndex;
}

template <typename At>
void MarkRuns(int first, int last, const uint8_t* copy, uint8_t* raster, At at) {
    const bool drawColour = Colour.DrawColorIndex != -1;
    for (int p = first; p <= last;) {
        const auto [x, y] = at(p);
        const int index = TakeRunColour(x, y, copy);
        const ColorRef colour = PixelAccess.LastReadColor;
        // The run never takes in the last position: a pixel there is a run of its own.
        const int end = p == last ? p : RunEnd(p, last - 1, copy, at);
        if (!drawColour) {
            const auto [ex, ey] = at(end);
            filters::PutBlack(ex, ey, raster);
        } else if (IsDrawColourRun(index, colour)) {
            filters::PutBlack(x, y, raster);
            const auto [ex, ey] = at(end);
            filters::PutBlack(ex, ey, raster);
        }
        p = end + 1;
    }
}

void ShowCannyError(const char* text) {
    (void)ShowMessage(text, "Canny Edge Detector Error");
}

template <typename T>
bool Allocate(std::vector<T>& v, size_t n, const char* message) {
    try {
        v.clear();
        platform::system::ReserveLarge(v, n);
        v.assign(n, T{});
        return true;
    } catch (const std::bad_alloc&) {
        v.clear();
        if (message != nullptr) ShowCannyError(message);
        return false;
    }
}

constexpr int FollowStepLimit = 8000;

// Marks the possible edges joined to the strong pixel at `start` whose magnitude exceeds `low`:
// depth first, neighbours right, up-right, up, up-left, left, down-left, down, down-right, as a
// recursion would; a branch started after the step limit marks its pixel but goes no further.
void FollowEdges(CannyImages& c, int start, int low) {
    const int cols = c.cols;
    const int offsets[8] = {1, 1 - cols, -cols, -1 - cols, -1, -1 + cols, cols, 1 + cols};
    struct Frame {
        int pos;
        int next;
    };
    std::vector<Frame> stack;
    stack.push_back({start, 0});
    int steps = 0;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == 8) {
            stack.pop_back();
            continue;
        }
        const int q = f.pos + offsets[f.next++];
        if (c.edge[size_t(q)] == 128 && c.magnitude[size_t(q)] > low) {
            c.edge[size_t(q)] = 0;
            if (++steps <= FollowStepLimit) stack.push_back({q, 0});
        }
    }
}

} // namespace

int DetectEdgesSimple() {
    uint8_t* raster = WorkingRaster.RasterBits;
    if (raster == nullptr) return 0;
    ShowStatusMessage("Allocating Image Memory ..");
    const uint8_t* copy = filters::RenewRasterWorkCopy();
    if (copy == nullptr) {
        (void)ShowMessage("Unable to allocate Image memory", "Allocate Error");
        return -1;
    }
    filters::FillWithWhiteBytes(raster);
    const Rect v = ClippedViewRect();
    ShowStatusMessage("Simple Edge Detection...");
    ShowProgressStep(0);
    ShowProgressStep(1);
    const int stepRows = (2 * (v.bottom - v.top) + 10) / 10;
    int done = 0;
    auto step = [&]() {
        if (stepRows > 0 && ++done % stepRows == 0) ShowProgressStep(1);
    };
    for (int y = v.top; y <= v.bottom - 1; ++y) {
        MarkRuns(v.left, v.right, copy, raster, [y](int p) { return std::pair<int, int>{p, y}; });
        step();
    }
    for (int x = v.left; x <= v.right - 1; ++x) {
        MarkRuns(v.top, v.bottom, copy, raster, [x](int p) { return std::pair<int, int>{x, p}; });
        step();
    }
    FilterBuffers.RasterWorkCopy.reset();
    FilterBuffers.RasterWorkCopyBytes = 0;
    PixelAccess.ActiveColorIndex = -1;
    Colour.DrawColorIndex = -1;
    ShowProgressStep(2);
    ShowProgressStep(0);
    return 0;
}

std::vector<float> MakeGaussianKernel(float sigma) {
    const int window = int(1 + 2 * std::ceil(2.5 * double(sigma)));
    const int centre = window / 2;
    std::vector<float> kernel(size_t(std::max(window, 1)));
    const float s2 = sigma * sigma;
    float sum = 0.0f;
    for (int i = 0; i < window; ++i) {
        const double x = double(i - centre);
        const float k = float(std::pow(2.71828, -0.5 * x * x / double(s2)) / (double(sigma) * std::sqrt(6.2831853)));
        kernel[size_t(i)] = k;
        sum += k;
    }
    if (sum > 0.0f)
        for (float& k : kernel)
            k /= sum;
    return kernel;
}

int DetectCannyEdges(const uint8_t* bits, int rows, int cols, float sigma, float low, float high, CannyImages& c) {
    c = CannyImages{};
    c.rows = rows;
    c.cols = cols;
    if (rows <= 0 || cols <= 0) return -1;
    const size_t n = size_t(rows) * size_t(cols);
    ShowProgressStep(0);
    const std::vector<float> kernel = MakeGaussianKernel(sigma);
    const int window = int(kernel.size()), centre = window / 2;

    // Grey levels, smoothed along the rows, renormalised where the kernel leaves the image.
    std::vector<float> horizontal;
    if (!Allocate(horizontal, n, "Error allocating the buffer image.\n")) return -1;
    {
        std::vector<double> grey(static_cast<size_t>(cols));
        for (int r = 0; r < rows; ++r) {
            filters::GreyRow(bits, r, grey.data());
            float* out = horizontal.data() + size_t(r) * size_t(cols);
            for (int x = 0; x < cols; ++x) {
                // Inside the image the whole kernel is used; at the ends only its part on the image.
                float dot = 0.0f, sum = 0.0f;
                if (x >= centre && x + centre < cols) {
                    const double* g = grey.data() + (x - centre);
                    for (int k = 0; k < window; ++k) {
                        dot += float(g[k]) * kernel[size_t(k)];
                        sum += kernel[size_t(k)];
                    }
                } else {
                    for (int k = -centre; k <= centre; ++k) {
                        const int xx = x + k;
                        if (xx < 0 || xx >= cols) continue;
                        dot += float(grey[size_t(xx)]) * kernel[size_t(centre + k)];
                        sum += kernel[size_t(centre + k)];
                    }
                }
                out[x] = dot / sum;
            }
        }
    }
    ShowProgressStep(1);
    if (!Allocate(c.smoothed, n, "Error allocating the smoothed image.\n")) return -1;
    {
        // Row by row over the columns, each column summed in kernel order as a column walk would.
        std::vector<float> dot(static_cast<size_t>(cols));
        for (int r = 0; r < rows; ++r) {
            std::fill(dot.begin(), dot.end(), 0.0f);
            float sum = 0.0f;
            for (int k = -centre; k <= centre; ++k) {
                const int rr = r + k;
                if (rr < 0 || rr >= rows) continue;
                const float weight = kernel[size_t(centre + k)];
                const float* in = horizontal.data() + size_t(rr) * size_t(cols);
                for (int x = 0; x < cols; ++x)
                    dot[size_t(x)] += in[x] * weight;
                sum += weight;
            }
            int16_t* out = c.smoothed.data() + size_t(r) * size_t(cols);
            for (int x = 0; x < cols; ++x)
                out[x] = int16_t(dot[size_t(x)] * 90.0f / sum + 0.5f);
        }
    }
    horizontal.clear();
    horizontal.shrink_to_fit();
    ShowProgressStep(1);

    if (!Allocate(c.dx, n, "Error allocating the delta_x image.\n")) return -1;
    if (!Allocate(c.dy, n, nullptr)) {
        ShowCannyError("Error allocating the delta_y image.\n");
        return -1;
    }
    const auto at = [cols](int r, int x) { return size_t(r) * size_t(cols) + size_t(x); };
    const auto& s = c.smoothed;
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < cols; ++x) {
            const int xl = cols == 1 ? x : x == 0 ? 0 : x == cols - 1 ? cols - 2 : x - 1;
            const int xr = cols == 1 ? x : x == 0 ? 1 : x == cols - 1 ? cols - 1 : x + 1;
            const int ru = rows == 1 ? r : r == 0 ? 0 : r == rows - 1 ? rows - 2 : r - 1;
            const int rd = rows == 1 ? r : r == 0 ? 1 : r == rows - 1 ? rows - 1 : r + 1;
            c.dx[at(r, x)] = int16_t(s[at(r, xr)] - s[at(r, xl)]);
            c.dy[at(r, x)] = int16_t(s[at(rd, x)] - s[at(ru, x)]);
        }
    ShowProgressStep(1);
    if (!Allocate(c.magnitude, n, "Error allocating the magnitude image.\n")) return -1;
    for (size_t i = 0; i < n; ++i) {
        const double gx = c.dx[i], gy = c.dy[i];
        c.magnitude[i] = int16_t(std::sqrt(gx * gx + gy * gy) + 0.5);
    }
    ShowProgressStep(1);

    // Non-maximum suppression along the gradient, interpolating between the axis neighbour of the
    // larger component and the diagonal on the side of the smaller.
    if (!Allocate(c.nms, n, "Error allocating the nms image.\n")) return -1;
    const auto& mag = c.magnitude;
    for (int r = 1; r <= rows - 3; ++r)
        for (int x = 1; x <= cols - 3; ++x) {
            const size_t pos = at(r, x);
            const int m = mag[pos];
            if (m == 0) {
                c.nms[pos] = 255;
                continue;
            }
            const int gx = c.dx[pos], gy = c.dy[pos];
            const float xperp = -float(gx) / float(m), yperp = float(gy) / float(m);
            const int sx = gx >= 0 ? 1 : -1, sy = gy >= 0 ? 1 : -1;
            const bool xMajor = std::abs(gx) >= std::abs(gy);
            const float major = std::fabs(xMajor ? xperp : yperp), minor = std::fabs(xMajor ? yperp : xperp);
            // Behind the pixel: against the gradient; ahead: along it.
            const int axisB = xMajor ? mag[at(r, x - sx)] : mag[at(r - sy, x)];
            const int diagB = mag[at(r - sy, x - sx)];
            const int axisA = xMajor ? mag[at(r, x + sx)] : mag[at(r + sy, x)];
            const int diagA = mag[at(r + sy, x + sx)];
            const float mag1 = float(axisB - m) * major + float(diagB - axisB) * minor;
            const float mag2 = float(float(axisA - m) * major + float(diagA - axisA) * minor);
            c.nms[pos] = (mag1 > 0.0f || mag2 >= 0.0f) ? 255 : 128;
        }
    ShowProgressStep(1);

    if (!Allocate(c.edge, n, "Error allocating the edge image.\n")) return -1;
    for (size_t i = 0; i < n; ++i)
        c.edge[i] = c.nms[i] == 128 ? 128 : 255;
    for (int x = 0; x < cols; ++x)
        c.edge[at(0, x)] = c.edge[at(rows - 1, x)] = 255;
    for (int r = 0; r < rows; ++r)
        c.edge[at(r, 0)] = c.edge[at(r, cols - 1)] = 255;
    std::vector<int> histogram(32768, 0);
    for (size_t i = 0; i < n; ++i)
        if (c.edge[i] == 128) ++histogram[size_t(std::clamp<int>(mag[i], 0, 32767))];
    int total = 0, largest = 0;
    for (int b = 1; b < 32768; ++b) {
        total += histogram[size_t(b)];
        if (histogram[size_t(b)] != 0) largest = b;
    }
    int r = 1, running = histogram[1];
    const int highCount = int(double(total) * double(high) + 0.5);
    while (r < largest - 1 && running < highCount)
        running += histogram[size_t(++r)];
    const int highThreshold = r;
    const int lowValue = int(double(highThreshold) * double(low) + 0.5);
    c.highThreshold = highThreshold;
    c.lowValue = lowValue;
    for (size_t i = 0; i < n; ++i)
        if (c.edge[i] == 128 && mag[i] >= highThreshold) {
            c.edge[i] = 0;
            FollowEdges(c, int(i), lowValue);
        }
    for (uint8_t& e : c.edge)
        if (e != 0) e = 255;
    ShowProgressStep(1);
    return 0;
}

int RunCannyEdgeDetection(float sigma, float low, float high) {
    uint8_t* raster = WorkingRaster.RasterBits;
    const int rows = filters::ImageHeight(), cols = filters::ImageWidth();
    if (raster == nullptr || rows <= 0 || cols <= 0) return -1;
    ShowStatusMessage("Canny Edge Detection...");
    CannyImages c;
    if (DetectCannyEdges(raster, rows, cols, sigma, low, high, c) != 0) {
        ShowProgressStep(0);
        return -1;
    }
    // No edge is byte 255 in every depth (white, or the highest index), an edge black.
    filters::FillWithWhiteBytes(raster);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            if (c.edge[size_t(y) * size_t(cols) + size_t(x)] == 0) filters::PutBlack(x, y, raster);
    ShowProgressStep(2);
    ShowProgressStep(0);
    return 0;
}
