// Times the cleanup filters on a synthetic A0 300 dpi scan (9933 x 14043 pixels) beside OpenCV's
// nearest counterparts run in the same process on the same pixels, and measures how well our
// Canny edges agree with OpenCV's at the same smoothing and thresholds.
//
//     bench_filters [scale]   scale < 1 shrinks the sheet (0.25 for a quick look)
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "filters/adaptive_threshold.h"
#include "filters/edge_detection.h"
#include "filters/state.h"
#include "filters/thicken_pixels.h"
#include "services/services.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#if MORVANTA_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

int Width = 9933;
int Height = 14043;

// Wall time and the processor time of the process (every run here is on one thread). On a shared,
// loaded machine the wall time also counts the waits for a core; the processor time does not.
struct Timing {
    double wall = 0, cpu = 0;
};

double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

Timing Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessSeconds();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), ProcessSeconds() - cpuStart};
}

// A drawing scanned under uneven light: a grid of strokes 2 to 5 pixels wide, circles, text-like
// dots, paper shading from 245 to 150 and sensor noise of a few grey levels. The grey level of each pixel in `grey`.
std::vector<uint8_t> PaintGreyScan() {
    std::vector<uint8_t> grey(size_t(Width) * size_t(Height));
    uint32_t seed = 11;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const double u = double(x) / Width, v = double(y) / Height;
            const double paper = 245 - 95 * (0.6 * u + 0.4 * v * v);
            seed = seed * 1664525u + 1013904223u;
            const int noise = int((seed >> 24) % 5) - 2;
            const int wx = 2 + (x / 700) % 4, wy = 2 + (y / 900) % 4;
            const double cx = (x % 600) - 300.0, cy = (y % 600) - 300.0;
            const double r = std::sqrt(cx * cx + cy * cy);
            const bool ink = x % 350 < wx || y % 420 < wy || std::fabs(r - 180) < 1.6 ||
                             ((x / 7) % 9 == 0 && (y / 9) % 11 == 0 && y % 2000 < 300);
            const double level = ink ? paper * 0.35 : paper;
            grey[size_t(y) * size_t(Width) + size_t(x)] = uint8_t(std::clamp(int(level) + noise, 0, 255));
        }
    return grey;
}

void LoadGrey(const std::vector<uint8_t>& grey) {
    NewRasterRequest.PaletteKind = PaletteKindGreyScale;
    if (WorkingRaster.BitMapInfo.bmiHeader.biBitCount != 8 || WorkingRaster.BitMapInfo.bmiHeader.biWidth != Width) {
        if (CreateBlankRaster(platform::gdi::DcHandle{}, Width, Height, 8, 0) != 0) {
            std::fprintf(stderr, "no memory for the raster\n");
            std::exit(1);
        }
    }
    for (int y = 0; y < Height; ++y)
        std::memcpy(WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride, &grey[size_t(y) * size_t(Width)],
                    size_t(Width));
    PixelAccess.ViewRect = {0, 0, Width - 1, Height - 1};
}

// The 1-bit drawing: ink where the grey scan is darker than 110.
void LoadMono(const std::vector<uint8_t>& grey) {
    NewRasterRequest.PaletteKind = PaletteKindGreyScale;
    if (CreateBlankRaster(platform::gdi::DcHandle{}, Width, Height, 1, 0) != 0) {
        std::fprintf(stderr, "no memory for the raster\n");
        std::exit(1);
    }
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if (grey[size_t(y) * size_t(Width) + size_t(x)] < 110) PutRasterPixel(x, y, 0, WorkingRaster.RasterBits);
    PixelAccess.ViewRect = {0, 0, Width - 1, Height - 1};
}

// The run that took less processor time (an empty timing loses to any).
Timing Faster(Timing a, Timing b) {
    return a.wall == 0 || (b.wall > 0 && b.cpu < a.cpu) ? b : a;
}

void Row(const char* name, Timing ours, Timing theirs, const char* against) {
    if (theirs.wall > 0)
        std::printf("%-34s ours %7.3f s (cpu %7.3f)   %-38s %7.3f s (cpu %7.3f)   cpu ratio %5.2f\n", name, ours.wall,
                    ours.cpu, against, theirs.wall, theirs.cpu, theirs.cpu > 0 ? ours.cpu / theirs.cpu : 0.0);
    else
        std::printf("%-34s ours %7.3f s (cpu %7.3f)   %s\n", name, ours.wall, ours.cpu, against);
}

} // namespace

int main(int argc, char** argv) {
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    if (scale > 0 && scale < 1) {
        Width = std::max(64, int(Width * scale));
        Height = std::max(64, int(Height * scale));
    }
    std::printf("sheet %d x %d pixels\n", Width, Height);
    SetEscapeKeyPoller([] { return 0; });
    const std::vector<uint8_t> grey = PaintGreyScan();

    // Canny at the dialog's first settings.
    const float sigma = 0.8f, low = 0.4f, high = 0.77f;
    LoadGrey(grey);
    Timing oursCanny;
    {
        CannyImages timed; // as the command runs it: no stage kept
        oursCanny = Seconds([&] { (void)DetectCannyEdges(WorkingRaster.RasterBits, Height, Width, sigma, low, high, timed); });
    }
    // Again with the smoothed image and the derivatives kept, which the OpenCV runs below take.
    CannyImages canny;
    canny.keepStages = true;
    (void)DetectCannyEdges(WorkingRaster.RasterBits, Height, Width, sigma, low, high, canny);
    // Adaptive threshold at the defaults; it takes a fraction of a second, so the best of three
    // runs (each on the untouched scan) stands for it, and so for OpenCV's below.
    Timing oursAdaptive;
    for (int run = 0; run < 3; ++run) {
        LoadGrey(grey);
        oursAdaptive = Faster(oursAdaptive, Seconds([] { (void)ThresholdAdaptive(17, 20); }));
    }
    // The neighbourhood passes on the 1-bit drawing.
    LoadMono(grey);
    Thicken.ThickenProximity = 1;
    const Timing oursThicken = Seconds([] { (void)ThickenPixels(platform::gdi::DcHandle{}); });
    LoadMono(grey);
    VectorizationSettings.LineWidth = 14;
    const Timing oursThin = Seconds([] { (void)ThinRasterParallel(platform::gdi::DcHandle{}); });
    LoadGrey(grey);
    const Timing oursSimple = Seconds([] { (void)DetectEdgesSimple(); });

#if MORVANTA_BENCH_OPENCV
    cv::setNumThreads(1); // our filters run on one thread
    const cv::Mat image(Height, Width, CV_8UC1, const_cast<uint8_t*>(grey.data()));
    // Canny: the same Gaussian, then OpenCV's hysteresis on Sobel gradients. Our magnitudes are
    // 90 x the grey difference over two pixels, a 3 x 3 Sobel's 8 x the slope: scale by 8 / 180.
    cv::Mat blurred, edges;
    const int window = int(1 + 2 * std::ceil(2.5 * double(sigma)));
    const Timing cvCanny = Seconds([&] {
        cv::GaussianBlur(image, blurred, cv::Size(window, window), sigma, sigma, cv::BORDER_REPLICATE);
        cv::Canny(blurred, edges, canny.lowValue * 8.0 / 180.0, canny.highThreshold * 8.0 / 180.0, 3, true);
    });
    // The same detector on OpenCV's side with our derivative operator: the blur scaled by 90 as our
    // smoothed image is, central differences (a Sobel of aperture 1) and OpenCV's suppression and
    // hysteresis at our very thresholds. The 3 x 3 Sobel above also smooths across the derivative,
    // which moves edges on thin strokes; this run is the like-for-like agreement figure.
    cv::Mat blurredFine, scaled, centralX, centralY, edgesCentral;
    const Timing cvCannyCentral = Seconds([&] {
        cv::Mat asFloat;
        image.convertTo(asFloat, CV_32F);
        cv::GaussianBlur(asFloat, blurredFine, cv::Size(window, window), sigma, sigma, cv::BORDER_REPLICATE);
        blurredFine.convertTo(scaled, CV_16S, 90.0);
        cv::Sobel(scaled, centralX, CV_16S, 1, 0, 1, 1, 0, cv::BORDER_REPLICATE);
        cv::Sobel(scaled, centralY, CV_16S, 0, 1, 1, 1, 0, cv::BORDER_REPLICATE);
        cv::Canny(centralX, centralY, edgesCentral, double(canny.lowValue), double(canny.highThreshold), true);
    });
    // OpenCV's suppression and hysteresis on our very derivative images. OpenCV takes an edge above
    // its high threshold and follows what lies above its low one, on the exact gradient length;
    // ours seeds at a rounded magnitude at or above the high threshold and follows a rounded
    // magnitude above the low one: on integer gradients the two meet at high - 0.5 and low + 0.5.
    const cv::Mat ourDx(Height, Width, CV_16S, canny.dx.data()), ourDy(Height, Width, CV_16S, canny.dy.data());
    cv::Mat edgesOurGradient, maximaOurGradient;
    const Timing cvCannyOurs = Seconds([&] {
        cv::Canny(ourDx, ourDy, edgesOurGradient, canny.lowValue + 0.5, canny.highThreshold - 0.5, true);
    });
    // Every local maximum of OpenCV's suppression (thresholds at zero), to tell a pixel that its
    // suppression rejects from one that its hysteresis leaves unjoined.
    cv::Canny(ourDx, ourDy, maximaOurGradient, 0.0, 0.0, true);
    cv::Mat thresholded;
    // The later runs write into the output the first one allocated.
    Timing cvAdaptive;
    for (int run = 0; run < 3; ++run)
        cvAdaptive = Faster(cvAdaptive, Seconds([&] {
            cv::adaptiveThreshold(image, thresholded, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 21, 10);
        }));
    cv::Mat mono = image < 110, dilated, eroded;
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    const Timing cvDilate = Seconds([&] { cv::dilate(mono, dilated, kernel); });
    const Timing cvErode = Seconds([&] { cv::erode(mono, eroded, kernel); });
    Row("Canny edges", oursCanny, cvCanny, "OpenCV GaussianBlur + Canny");
    Row("Canny edges (central differences)", oursCanny, cvCannyCentral, "OpenCV GaussianBlur + Sobel 1 + Canny");
    Row("Canny edges (our gradients)", oursCanny, cvCannyOurs, "OpenCV Canny on our dx, dy");
    Row("Adaptive threshold", oursAdaptive, cvAdaptive, "OpenCV adaptiveThreshold (mean)");
    Row("Thicken pixels (1-bit)", oursThicken, cvDilate, "OpenCV dilate 3x3 (8-bit mask)");
    Row("Parallel thinning (1-bit)", oursThin, cvErode, "OpenCV erode 3x3 (8-bit mask)");
    Row("Simple edges", oursSimple, Timing{}, "(no counterpart)");

    // Agreement: an edge pixel of either set agrees when the other has an edge within one pixel.
    auto near = [&](const auto& has, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int xx = x + dx, yy = y + dy;
                if (xx >= 0 && yy >= 0 && xx < Width && yy < Height && has(xx, yy)) return true;
            }
        return false;
    };
    const auto ours = [&](int x, int y) { return canny.edge[size_t(y) * size_t(Width) + size_t(x)] == 0; };
    auto agreement = [&](const char* title, const cv::Mat& other, double lowShown, double highShown) {
        const auto theirs = [&](int x, int y) { return other.at<uint8_t>(y, x) != 0; };
        int64_t oursCount = 0, oursAgree = 0, theirsCount = 0, theirsAgree = 0, exact = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const bool o = ours(x, y), t = theirs(x, y);
                if (o) {
                    ++oursCount;
                    oursAgree += near(theirs, x, y) ? 1 : 0;
                }
                if (t) {
                    ++theirsCount;
                    theirsAgree += near(ours, x, y) ? 1 : 0;
                }
                exact += o && t ? 1 : 0;
            }
        std::printf("%s\n", title);
        std::printf("  thresholds: ours high %d low %d (OpenCV %.1f / %.1f)\n", canny.highThreshold, canny.lowValue,
                    highShown, lowShown);
        std::printf("  edge pixels: ours %lld, OpenCV %lld, same pixel %lld\n", (long long)oursCount,
                    (long long)theirsCount, (long long)exact);
        std::printf("  agreement within one pixel: ours found by OpenCV %.2f%%, OpenCV's found by ours %.2f%%\n",
                    oursCount ? 100.0 * double(oursAgree) / double(oursCount) : 0.0,
                    theirsCount ? 100.0 * double(theirsAgree) / double(theirsCount) : 0.0);
    };
    agreement("Canny against OpenCV with its 3 x 3 Sobel:", edges, canny.lowValue * 8.0 / 180.0,
              canny.highThreshold * 8.0 / 180.0);
    agreement("Canny against OpenCV with central differences (like for like):", edgesCentral, canny.lowValue,
              canny.highThreshold);
    agreement("Canny against OpenCV's suppression and hysteresis on our own dx, dy:", edgesOurGradient,
              canny.lowValue + 0.5, canny.highThreshold - 0.5);
    // Where our edge pixels that OpenCV's run on our gradients does not find within one pixel come
    // from: no OpenCV local maximum near them (the suppression differs: ours interpolates along
    // the gradient, OpenCV's compares whole neighbours in four sectors), or a maximum that its
    // hysteresis did not join to a strong pixel.
    {
        const auto theirs = [&](int x, int y) { return edgesOurGradient.at<uint8_t>(y, x) != 0; };
        const auto maxima = [&](int x, int y) { return maximaOurGradient.at<uint8_t>(y, x) != 0; };
        int64_t missed = 0, noMaximum = 0, unjoined = 0, missedStrong = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                if (!ours(x, y) || near(theirs, x, y)) continue;
                ++missed;
                const size_t i = size_t(y) * size_t(Width) + size_t(x);
                if (canny.magnitude[i] >= canny.highThreshold) ++missedStrong;
                if (near(maxima, x, y))
                    ++unjoined;
                else
                    ++noMaximum;
            }
        std::printf("  ours not found: %lld (%lld of them strong); no OpenCV maximum within one pixel %lld, "
                    "a maximum its hysteresis left unjoined %lld\n",
                    (long long)missed, (long long)missedStrong, (long long)noMaximum, (long long)unjoined);
        std::printf("  ours found by OpenCV: %.3f%%\n",
                    100.0 * double(std::count(canny.edge.begin(), canny.edge.end(), uint8_t(0)) - missed) /
                        double(std::max<int64_t>(1, std::count(canny.edge.begin(), canny.edge.end(), uint8_t(0)))));
        // Our hysteresis (seeds at or above the high threshold, followed above the low value through
        // the eight neighbours, 8000 steps from a seed) run on OpenCV's local maxima: when it gives
        // OpenCV's edges, the two hystereses agree and the whole difference is the suppression.
        const size_t n = size_t(Width) * size_t(Height);
        std::vector<uint8_t> map(n, 255);
        for (int y = 1; y + 1 < Height; ++y)
            for (int x = 1; x + 1 < Width; ++x)
                if (maxima(x, y)) map[size_t(y) * size_t(Width) + size_t(x)] = 128;
        const int offsets[8] = {1, 1 - Width, -Width, -1 - Width, -1, -1 + Width, Width, 1 + Width};
        std::vector<std::pair<int, int>> stack;
        for (size_t i = 0; i < n; ++i) {
            if (map[i] != 128 || canny.magnitude[i] < canny.highThreshold) continue;
            map[i] = 0;
            stack.assign(1, {int(i), 0});
            int steps = 0;
            while (!stack.empty()) {
                auto& f = stack.back();
                if (f.second == 8) {
                    stack.pop_back();
                    continue;
                }
                const int q = f.first + offsets[f.second++];
                if (map[size_t(q)] == 128 && canny.magnitude[size_t(q)] > canny.lowValue) {
                    map[size_t(q)] = 0;
                    if (++steps <= 8000) stack.push_back({q, 0});
                }
            }
        }
        int64_t differ = 0, theirsTotal = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const bool a = map[size_t(y) * size_t(Width) + size_t(x)] == 0, b = theirs(x, y);
                differ += a != b ? 1 : 0;
                theirsTotal += b ? 1 : 0;
            }
        std::printf("  our hysteresis on OpenCV's maxima against OpenCV's edges: %lld of %lld pixels differ\n",
                    (long long)differ, (long long)theirsTotal);
    }
#else
    Row("Canny edges", oursCanny, Timing{}, "(built without OpenCV)");
    Row("Adaptive threshold", oursAdaptive, Timing{}, "(built without OpenCV)");
    Row("Thicken pixels (1-bit)", oursThicken, Timing{}, "(built without OpenCV)");
    Row("Parallel thinning (1-bit)", oursThin, Timing{}, "(built without OpenCV)");
    Row("Simple edges", oursSimple, Timing{}, "(no counterpart)");
#endif
    return 0;
}
