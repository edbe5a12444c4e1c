// Times Run > All on synthetic 300 dpi line drawings (A1, and A0 of the same density for the
// growth check): each stage, the records made and the peak memory, against potrace (an outline
// tracer) on the same bitmap, with the ratio of the two times.
#include "bench/vectorize/bench_sheet.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/settings_file.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/dib.h"
#include "services/services.h"
#include "vectorize/driver/run_driver.h"
#include "vectorize/driver/state.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using namespace platform::gdi;
using namespace bench_sheet;

// Times in seconds. A negative potrace time means that none was taken.
struct Result {
    double seconds = 0.0;
    double potrace = -1.0;
};

// Draws one sheet, runs the recognition on it and then times potrace on the same bitmap. The
// raster, settings and vector store are global, so sheets must run one after another. Success
// depends on the recognition's code alone; a missing potrace only costs the ratio.
bool RunSheet(const Sheet& sheet, const std::string& dir, Result* result) {
    NewRasterRequest.PaletteKind = PaletteKindGreyScale;
    if (CreateBlankRaster(DcHandle{}, sheet.width, sheet.height, 1, 0) != 0) {
        std::fprintf(stderr, "cannot make the %d x %d raster\n", sheet.width, sheet.height);
        return false;
    }
    DrawSheet(sheet);
    Shell.RasterOpen = 1;
    if (ResetVectorWorkFile() != 0) return false;
    // Set anew for each sheet, so both sizes run with the same preset whatever the run before left
    // in the global settings.
    VectorizationSettings = BuiltInSettings(Preset::Architectural);
    RunDriver.VectorizeStepOn = 1;
    const double rasterMb = double(WorkingRaster.RasterStride) * sheet.height / (1024.0 * 1024.0);
    const double peakBefore = PeakMegabytes();

    const auto start = std::chrono::steady_clock::now();
    const int code = RunRecognition({}, {});
    // Taken before anything is printed or written, so the time covers the recognition alone.
    result->seconds = Seconds(start);
    const double peakAfter = PeakMegabytes();
    std::printf("%s %d x %d, raster %.1f MB\n", sheet.name, sheet.width, sheet.height, rasterMb);
    std::printf("  Run > All: %.3f s (result %d), %d records\n", result->seconds, code,
                VectorStore.VectorRecordCount);
    std::printf("    thinning %.3f s, tracking with optimiser batches %.3f s, final optimiser flush %.3f s\n",
                RunDriver.ThinningMilliseconds / 1000.0, RunDriver.TrackingMilliseconds / 1000.0,
                RunDriver.OptimiserMilliseconds / 1000.0);
    // The limit is printed for comparison and does not affect the result: a 10 MB raster would
    // allow 135 MB.
    std::printf("  peak memory %.1f MB (before the run %.1f MB); limit 3.5 x raster + 100 MB = %.1f MB\n",
                peakAfter, peakBefore, 3.5 * rasterMb + 100.0);

    const std::string pbm = dir + "/" + sheet.name + ".pbm";
    // The bitmap is written from the working raster, so this must come before the raster is
    // released below.
    if (WritePbm(pbm, sheet.width, sheet.height))
        result->potrace = TimePotrace(pbm, dir + "/" + sheet.name + ".svg");
    if (result->potrace > 0)
        std::printf("  potrace: %.3f s; ratio (Morvanta / potrace): %.3f\n", result->potrace,
                    result->seconds / result->potrace);
    else
        std::printf("  potrace not available: no ratio\n");
    CloseVectorWorkFile(true);
    ReleaseRasterImageHandle();
    return code == 0;
}

} // namespace

int main(int argc, char** argv) {
    // Recognised only as the first argument.
    const bool a1Only = argc > 1 && std::strcmp(argv[1], "--a1") == 0;
    char dirTemplate[] = "/tmp/morvanta_vectorize_bench_XXXXXX";
    // dir points into dirTemplate, which mkdtemp fills in place.
    const char* dir = mkdtemp(dirTemplate);
    if (!dir) return 1;
    Shell.WorkDirectory = std::string(dir) + "/";
    Shell.UndoDirectory = Shell.WorkDirectory;
    Result a1, a0;
    bool ok = RunSheet(A1, dir, &a1);
    if (ok && !a1Only) {
        ok = RunSheet(A0, dir, &a0);
        // A0 has twice the area of A1, so linear cost gives about 2: 4.0 s and 8.4 s would print
        // 2.10.
        std::printf("growth A0 / A1: %.2f (at most 2.2 for linear cost)\n", a0.seconds / a1.seconds);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return ok ? 0 : 1;
}
