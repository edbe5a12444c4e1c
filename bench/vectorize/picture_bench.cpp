// Picture/Photo vectorization on an A4 300 dpi colour "photo" (smooth gradients, discs and bars):
// the time of the colour reduction to 64 colours against the time of the vectorization (the target
// is under three times the reduction), the peak memory, and the fidelity of the result: the
// polygons read back from the vector work file are filled again, region by region in record order,
// and compared pixel for pixel with the reduced raster (the target is 98 % or more).
//
//   bench_picture            A4 at 300 dpi
//   bench_picture --small    A6 at 150 dpi: a quick look
//   --type N                 output type 0-5 (default 1, POLYGON; fidelity is measured for 0 and 1)
//   --definition N           "Vectors Definition" position: the run simplifies as the dialog's does
//   --dump FILE              keeps a copy of the vector work file (to compare runs byte for byte)
#include "bench/vectorize/bench_sheet.h"
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"
#include "raster_edit/colour_reduction.h"
#include "services/services.h"
#include "vectorize/picture/picture_raster.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using platform::gdi::DcHandle;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Soft gradients with a few discs and bars, like a photo of a poster.
void PaintPhoto(int w, int h) {
    for (int y = 0; y < h; ++y) {
        uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            double r = 200 * u + 40 * std::sin(6 * v), g = 180 * v + 30 * std::cos(5 * u), b = 120 + 100 * u * v;
            for (int k = 0; k < 6; ++k) {
                const double cx = w * (0.2 + 0.12 * k), cy = h * (0.15 + 0.13 * k), rad = w * (0.05 + 0.01 * k);
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < rad * rad) r = 30 * k, g = 250 - 30 * k, b = 40;
            }
            if (y > h * 0.8 && y < h * 0.85) r = g = b = 20;
            row[3 * x] = uint8_t(std::clamp(b, 0.0, 255.0));
            row[3 * x + 1] = uint8_t(std::clamp(g, 0.0, 255.0));
            row[3 * x + 2] = uint8_t(std::clamp(r, 0.0, 255.0));
        }
    }
}

uint32_t PixelColour(int x, int y) {
    const uint8_t* p = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride + 3 * x;
    return platform::gdi::Rgb(p[2], p[1], p[0]);
}

// Fills each polygon (its part-1 record starts it) with its colour, even-odd, over the pixel centres.
std::vector<uint32_t> FillBack(int w, int h, uint32_t paper) {
    std::vector<uint32_t> image(size_t(w) * size_t(h), paper);
    std::vector<VectorRecord> ring;
    const auto fill = [&] {
        if (ring.empty()) return;
        const uint32_t colour = platform::gdi::Rgb(uint8_t(ring[0].red), uint8_t(ring[0].green), uint8_t(ring[0].blue));
        double top = 1e300, bottom = -1e300;
        for (const VectorRecord& r : ring) top = std::min({top, r.y1, r.y2}), bottom = std::max({bottom, r.y1, r.y2});
        std::vector<double> xs;
        for (int y = std::max(0, int(std::floor(top))); y < std::min(h, int(std::ceil(bottom)) + 1); ++y) {
            const double cy = y + 0.5;
            xs.clear();
            for (const VectorRecord& r : ring)
                if ((r.y1 <= cy) != (r.y2 <= cy)) xs.push_back(r.x1 + (cy - r.y1) * (r.x2 - r.x1) / (r.y2 - r.y1));
            std::sort(xs.begin(), xs.end());
            for (size_t k = 0; k + 1 < xs.size(); k += 2)
                for (int x = std::max(0, int(std::ceil(xs[k] - 0.5))); x < std::min(w, int(std::ceil(xs[k + 1] - 0.5))); ++x)
                    image[size_t(y) * size_t(w) + size_t(x)] = colour;
        }
        ring.clear();
    };
    for (int64_t i = 0; ReadVectorRecord(i) == 0; ++i) {
        const VectorRecord& r = VectorStore.VectorRecordBuffer;
        if (r.part == 1) fill();
        if (r.type == 24 || r.type == 26) ring.push_back(r);
    }
    fill();
    return image;
}

struct BenchOptions {
    bool small = false;
    int type = 1;
    int definition = -1; // -1: no simplification
    std::string dump;
};

bool Run(int w, int h, const BenchOptions& b) {
    if (CreateBlankRaster(DcHandle{}, w, h, 24, 0) != 0) return false;
    PaintPhoto(w, h);
    PixelAccess.ViewRect = {0, 0, w - 1, h - 1};
    if (ResetVectorWorkFile() != 0) return false;
    const double rasterMb = double(WorkingRaster.RasterStride) * h / (1024.0 * 1024.0);

    const auto t0 = Clock::now();
    if (ReduceColours(DcHandle{}, 64, 1, 1, WorkingRaster.RasterBits) != 0) return false;
    const auto t1 = Clock::now();
    picture::PictureSettings.PictureVectorsType = b.type; // POLYGON by default: the rings read back as they are
    picture::WorkingRasterRunOptions o;
    o.deviationFactor = 0.0;
    if (b.definition >= 0) {
        picture::PictureSettings.PictureDefinitionIndex = b.definition;
        picture::PictureSettings.PictureTolerance = picture::ToleranceOfPosition(b.definition);
        o.deviationFactor = double(b.definition);
    }
    const picture::WorkingRasterRun run = picture::VectorizeWorkingRaster(o);
    const auto t2 = Clock::now();
    if (run.run.result != 0) {
        std::printf("run failed: %s\n", run.run.message.c_str());
        return false;
    }
    const double reduce = Seconds(t0, t1), vectorize = Seconds(t1, t2);
    std::printf("picture %dx%d (%.1f MB): %d regions, %lld records\n", w, h, rasterMb, run.run.regions,
                static_cast<long long>(run.records));
    std::printf("  colour reduction to 64: %.3f s; vectorization %.3f s; ratio %.2f (target < 3)\n", reduce,
                vectorize, vectorize / std::max(reduce, 1e-9));
    std::printf("  peak memory %.1f MB\n", bench_sheet::PeakMegabytes());
    if (!b.dump.empty()) {
        std::error_code failed;
        std::filesystem::copy_file(VectorWorkFilePath(), b.dump, std::filesystem::copy_options::overwrite_existing, failed);
        if (failed) std::printf("  could not keep the work file as %s\n", b.dump.c_str());
    }
    if (b.type != 0 && b.type != 1) return true;

    const std::vector<uint32_t> back = FillBack(w, h, PixelAccess.PaperColor);
    int64_t same = 0, inner = 0;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            ++inner;
            same += back[size_t(y) * size_t(w) + size_t(x)] == PixelColour(x, y);
        }
    std::printf("  fidelity: %.2f %% of the interior pixels agree (target 98 %%)\n", 100.0 * double(same) / double(inner));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    BenchOptions b;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--small") == 0) b.small = true;
        else if (std::strcmp(argv[i], "--type") == 0 && more) b.type = std::clamp(std::atoi(argv[++i]), 0, 5);
        else if (std::strcmp(argv[i], "--definition") == 0 && more) b.definition = std::clamp(std::atoi(argv[++i]), 0, 25);
        else if (std::strcmp(argv[i], "--dump") == 0 && more) b.dump = argv[++i];
    }
    char dirTemplate[] = "/tmp/morvanta_picture_bench_XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir) return 1;
    Shell.WorkDirectory = std::string(dir) + "/";
    Shell.UndoDirectory = Shell.WorkDirectory;
    const bool ok = b.small ? Run(620, 874, b) : Run(2480, 3508, b);
    CloseVectorWorkFile(true);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return ok ? 0 : 1;
}
