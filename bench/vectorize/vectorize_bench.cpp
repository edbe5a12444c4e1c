// Times Run > All on synthetic 300 dpi line drawings (A1, and A0 of the same density for the
// growth check): each stage, the records made and the peak memory, against potrace (an outline
// tracer) on the same bitmap, with the ratio of the two times.
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/settings_file.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "services/services.h"
#include "vectorize/driver/run_driver.h"
#include "vectorize/driver/state.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace platform::gdi;

struct Sheet {
    const char* name;
    int width;
    int height;
};
constexpr Sheet A1{"A1", 7027, 9933};
constexpr Sheet A0{"A0", 9933, 14043};

struct Random {
    uint32_t state = 12345;
    uint32_t Next() { return state = state * 1664525u + 1013904223u; }
    int Below(int n) { return int((Next() >> 8) % uint32_t(n)); }
};

void Stroke(int x1, int y1, int x2, int y2, int width) {
    const PenHandle pen = CreatePen(0, width, Rgb(0, 0, 0));
    const GdiObject old = SelectObject(WorkingRaster.RasterDC, pen);
    MoveToEx(WorkingRaster.RasterDC, x1, y1, nullptr);
    LineTo(WorkingRaster.RasterDC, x2, y2);
    SelectObject(WorkingRaster.RasterDC, old);
    DeleteObject(pen);
}

// Lines (mostly orthogonal, as drawings are), arcs and text-like clusters of short strokes, their
// number in proportion to the sheet's area so that every sheet has the same ink density.
void DrawSheet(const Sheet& sheet) {
    Random random;
    const double scale = double(sheet.width) * sheet.height / (double(A1.width) * A1.height);
    const int lines = int(3000 * scale), arcs = int(400 * scale), words = int(2500 * scale);
    for (int i = 0; i < lines; ++i) {
        const int x = random.Below(sheet.width - 40) + 20, y = random.Below(sheet.height - 40) + 20;
        const int length = 60 + random.Below(1400);
        const int kind = random.Below(10);
        int x2 = x, y2 = y;
        if (kind < 4)
            x2 = std::min(sheet.width - 20, x + length);
        else if (kind < 8)
            y2 = std::min(sheet.height - 20, y + length);
        else {
            x2 = std::min(sheet.width - 20, x + random.Below(length));
            y2 = std::min(sheet.height - 20, y + random.Below(length));
        }
        Stroke(x, y, x2, y2, 1 + random.Below(5));
    }
    const GdiObject oldBrush = SelectObject(WorkingRaster.RasterDC, GetStockObject(NULL_BRUSH));
    for (int i = 0; i < arcs; ++i) {
        const int r = 20 + random.Below(300);
        const int cx = r + 30 + random.Below(sheet.width - 2 * r - 60),
                  cy = r + 30 + random.Below(sheet.height - 2 * r - 60);
        const PenHandle pen = CreatePen(0, 1 + random.Below(4), Rgb(0, 0, 0));
        const GdiObject old = SelectObject(WorkingRaster.RasterDC, pen);
        if (random.Below(2))
            Ellipse(WorkingRaster.RasterDC, cx - r, cy - r, cx + r, cy + r);
        else
            Arc(WorkingRaster.RasterDC, cx - r, cy - r, cx + r, cy + r, cx + r, cy, cx, cy - r);
        SelectObject(WorkingRaster.RasterDC, old);
        DeleteObject(pen);
    }
    SelectObject(WorkingRaster.RasterDC, oldBrush);
    for (int i = 0; i < words; ++i) {
        int x = random.Below(sheet.width - 200) + 20;
        const int y = random.Below(sheet.height - 60) + 20;
        const int letters = 3 + random.Below(8);
        for (int c = 0; c < letters; ++c, x += 16)
            for (int s = 0; s < 3; ++s)
                Stroke(x + random.Below(10), y + random.Below(20), x + random.Below(10), y + random.Below(20),
                       2);
    }
}

bool WritePbm(const std::string& path, const Sheet& sheet) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P4\n%d %d\n", sheet.width, sheet.height);
    const size_t rowBytes = size_t(sheet.width + 7) / 8;
    std::string row(rowBytes, '\0');
    for (int y = 0; y < sheet.height; ++y) {
        const uint8_t* src = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
        for (size_t i = 0; i < rowBytes; ++i)
            row[i] = char(~src[i]); // the raster's 1 is white, the bitmap's 1 is black
        std::fwrite(row.data(), 1, rowBytes, f);
    }
    return std::fclose(f) == 0;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// potrace's time on the bitmap, or a negative value when it cannot be run.
double TimePotrace(const std::string& input, const std::string& output) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execlp("potrace", "potrace", "-b", "svg", "-o", output.c_str(), input.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child <= 0 || waitpid(child, &status, 0) != child) return -1.0;
    const double seconds = Seconds(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

struct Result {
    double seconds = 0.0;
    double potrace = -1.0;
};

bool RunSheet(const Sheet& sheet, const std::string& dir, Result* result) {
    NewRasterRequest.PaletteKind = PaletteKindGreyScale;
    if (CreateBlankRaster(DcHandle{}, sheet.width, sheet.height, 1, 0) != 0) {
        std::fprintf(stderr, "cannot make the %d x %d raster\n", sheet.width, sheet.height);
        return false;
    }
    DrawSheet(sheet);
    Shell.RasterOpen = 1;
    if (ResetVectorWorkFile() != 0) return false;
    VectorizationSettings = BuiltInSettings(Preset::Architectural);
    RunDriver.VectorizeStepOn = 1;
    const double rasterMb = double(WorkingRaster.RasterStride) * sheet.height / (1024.0 * 1024.0);
    const double peakBefore = PeakMegabytes();

    const auto start = std::chrono::steady_clock::now();
    const int code = RunRecognition({}, {});
    result->seconds = Seconds(start);
    const double peakAfter = PeakMegabytes();
    std::printf("%s %d x %d, raster %.1f MB\n", sheet.name, sheet.width, sheet.height, rasterMb);
    std::printf("  Run > All: %.3f s (result %d), %d records\n", result->seconds, code,
                VectorStore.VectorRecordCount);
    std::printf("    thinning %.3f s, tracking with optimiser batches %.3f s, final optimiser flush %.3f s\n",
                RunDriver.ThinningMilliseconds / 1000.0, RunDriver.TrackingMilliseconds / 1000.0,
                RunDriver.OptimiserMilliseconds / 1000.0);
    std::printf("  peak memory %.1f MB (before the run %.1f MB); limit 3.5 x raster + 100 MB = %.1f MB\n",
                peakAfter, peakBefore, 3.5 * rasterMb + 100.0);

    const std::string pbm = dir + "/" + sheet.name + ".pbm";
    if (WritePbm(pbm, sheet)) result->potrace = TimePotrace(pbm, dir + "/" + sheet.name + ".svg");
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
    const bool a1Only = argc > 1 && std::strcmp(argv[1], "--a1") == 0;
    char dirTemplate[] = "/tmp/morvanta_vectorize_bench_XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir) return 1;
    Shell.WorkDirectory = std::string(dir) + "/";
    Shell.UndoDirectory = Shell.WorkDirectory;
    Result a1, a0;
    bool ok = RunSheet(A1, dir, &a1);
    if (ok && !a1Only) {
        ok = RunSheet(A0, dir, &a0);
        std::printf("growth A0 / A1: %.2f (at most 2.2 for linear cost)\n", a0.seconds / a1.seconds);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return ok ? 0 : 1;
}
