// Times writing and reading back an A0 300 dpi 1-bit page (9933 x 14043) as a Group 4 PDF beside
// the same page as a Group 4 TIFF, and prints the ratios (PDF / TIFF) and the peak memory.
#include "core/raster/raster_save_types.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "pdf/pdf_export.h"
#include "platform/ui/message_box.h"
#include "raster_formats/raster_files.h"
#include "raster_formats/state.h"
#include "raster_formats/tiff_codec.h"
#include "services/services.h"
#include "vector_formats/state.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// 9933 is not a multiple of 8: a 1-bit row takes 1242 bytes, and the last byte holds 5 pixels and
// 3 unused bits.
constexpr int Width = 9933;
constexpr int Height = 14043;

// A drawing-like page: a frame, a grid of thin lines, and some diagonal strokes on white.
void Paint() {
    for (int y = 0; y < Height; ++y) {
        uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
        const bool gridRow = y % 300 < 3 || y < 30 || y >= Height - 30;
        for (int x = 0; x < Width; ++x) {
            // The stroke test uses x + 3 * y, so a stroke moves 3 pixels left for each row down.
            // The last test works on cells of 7 x 9 pixels. 997 is prime, so the product is a
            // multiple of it when either factor is: besides the edges already inked by the frame,
            // that gives a column at x 6979 to 6985 and a band at y 8973 to 8981.
            const bool ink = gridRow || x % 400 < 3 || x < 30 || x >= Width - 30 || (x + 3 * y) % 2200 < 4 ||
                             ((x / 7) * (y / 9)) % 997 == 0;
            // Ink is a cleared bit and the leftmost pixel is the high bit, so the page must be
            // white (all ones) beforehand. For x = 10 the mask is 0x20 in byte 1.
            if (ink) row[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
        }
    }
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Keeps the smallest time, which is the one least disturbed by other work on the machine. f
// returns its own seconds, so whatever it prepares before taking its start is not counted.
template <typename F> double Best(int runs, F f) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, f());
    return best;
}

// Linux gives ru_maxrss in kilobytes. It is a high-water mark that never falls, so a later stage
// shows up in it only if it needs more than every stage before it.
long PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main() {
    platform::ui::SetMessageBoxEcho(false);
    // The process id keeps two runs at the same time out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("morvanta-pdf-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    Shell.UndoDirectory = dir.string();
    if (CreateBlankRaster({}, Width, Height, 1, 0) != 0) {
        std::fprintf(stderr, "cannot make the raster\n");
        return 1;
    }
    Paint();
    Shell.RasterOpen = 1;
    WorkingRaster.RasterRowBytes = (Width + 7) / 8;
    WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = WorkingRaster.RasterDpi[2] = 300;
    const std::string tif = (dir / "a0.tif").string(), pdf = (dir / "a0.pdf").string();
    // Read after painting, so the raster itself is already in the baseline that the later peaks
    // are compared with.
    const long before = PeakMegabytes();

    const double tiffSave = Best(3, [&] {
        RasterFormats.RasterSaveName = tif;
        RasterDocumentNames.RasterSaveType = kRasterSaveTiffGroup4;
        const auto start = std::chrono::steady_clock::now();
        if (WriteTiffFile() != 0) std::fprintf(stderr, "TIFF save failed\n");
        return Seconds(start);
    });
    // The corners passed are the indexes of the first and last pixels, hence 9932 and 14042 and
    // not the width and height.
    const double pdfSave = Best(3, [&] {
        VectorFile.VectorFileName = pdf;
        const auto start = std::chrono::steady_clock::now();
        if (pdf::WritePdfFile({}, 0, 0, Width - 1, Height - 1, 1, 0) != 0)
            std::fprintf(stderr, "PDF save failed\n");
        return Seconds(start);
    });
    const long afterSaves = PeakMegabytes();
    // The loads read the files left by the save runs above, so the saves must come first.
    const double tiffLoad = Best(3, [&] {
        RasterDocumentNames.RasterFileName = tif;
        RasterDocumentNames.RasterTypeTag = "TIF";
        const auto start = std::chrono::steady_clock::now();
        if (LoadRasterFile({}) != 0) std::fprintf(stderr, "TIFF load failed\n");
        return Seconds(start);
    });
    const long afterTiffLoad = PeakMegabytes();
    const double pdfLoad = Best(3, [&] {
        const auto start = std::chrono::steady_clock::now();
        if (pdf::LoadPdfRasterFile({}, pdf, 0) != 0) std::fprintf(stderr, "PDF load failed\n");
        return Seconds(start);
    });
    const long afterPdfLoad = PeakMegabytes();

    // The file sizes are read here, before the folder is removed.
    std::printf("A0 300 dpi 1-bit page, %d x %d: TIFF %lld bytes, PDF %lld bytes\n", Width, Height,
                static_cast<long long>(std::filesystem::file_size(tif)),
                static_cast<long long>(std::filesystem::file_size(pdf)));
    std::printf("save: PDF %.3f s, TIFF %.3f s, ratio %.2f\n", pdfSave, tiffSave, pdfSave / tiffSave);
    std::printf("load: PDF %.3f s, TIFF %.3f s, ratio %.2f\n", pdfLoad, tiffLoad, pdfLoad / tiffLoad);
    std::printf("peak memory: raster made %ld MB, after saves %ld MB, after TIFF loads %ld MB, after PDF "
                "loads %ld MB\n",
                before, afterSaves, afterTiffLoad, afterPdfLoad);
    ReleaseRasterImageHandle();
    std::filesystem::remove_all(dir);
    return 0;
}
