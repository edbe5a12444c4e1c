// Repaints an A0 sheet at 300 dpi (a one-bit raster of 9933 x 14043 pixels) with 100000 lines into
// a 1920 x 1080 window and prints frames per second at fit-to-window and at 1:1, each with the
// raster rendered afresh every frame (ResetViewCache first) and with the back buffer's copy, and
// the process's peak memory. Beside each wall-clock figure, in brackets, the frames per second of the
// process's own processor time, which a shared machine's load does not lower. Usage:
// bench_view_repaint [vectors] [seconds per figure, or -frames] [figures]
// where figures (for profiling one of them) names those to measure, any of fit-fresh, fit-cached,
// one-fresh, one-cached (all when left out; the others print 0).
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "services/services.h"
#include "view/display/main_layout.h"
#include "view/display/state.h"
#include "view/display/view_hooks.h"
#include "view/display/view_mapping.h"
#include "view/display/view_repaint.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>

namespace ui = platform::ui;

namespace {

constexpr int SheetWidth = 9933;   // 841 mm at 300 dpi
constexpr int SheetHeight = 14043; // 1189 mm

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Fps {
    double wall = 0, cpu = 0;
    double best = 0; // the fastest frame's processor time, in milliseconds
};

// Frames per second of repainting the current view for about `seconds`, or for -seconds frames
// when it is negative (a fixed amount of work). On a busy machine the fastest frame's processor
// time is the steadiest figure for comparing two builds.
Fps MeasureFps(platform::gdi::DcHandle dc, bool fresh, double seconds) {
    const int fixedFrames = seconds < 0 ? int(-seconds) : 0;
    using Clock = std::chrono::steady_clock;
    (void)RepaintView(dc); // the first render fills the back buffer
    int frames = 0;
    const auto start = Clock::now();
    const double cpuStart = ThreadSeconds();
    double elapsed = 0, best = 1e9;
    do {
        const double frameStart = ThreadSeconds();
        if (fresh) ResetViewCache(dc);
        if (RepaintView(dc) != 0) return {};
        best = std::min(best, ThreadSeconds() - frameStart);
        ++frames;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (fixedFrames ? frames < fixedFrames : elapsed < seconds || frames < 3);
    const double cpu = ThreadSeconds() - cpuStart;
    return {frames / elapsed, cpu > 0 ? frames / cpu : 0, best * 1000};
}

} // namespace

int main(int argc, char** argv) {
    const long vectors = argc > 1 ? std::atol(argv[1]) : 100000;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 2.0;
    const std::string figures = argc > 3 ? argv[3] : "fit-fresh fit-cached one-fresh one-cached";
    auto measure = [&](platform::gdi::DcHandle dc, bool fresh, const char* name) {
        return figures.find(name) == std::string::npos ? Fps{} : MeasureFps(dc, fresh, seconds);
    };
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("morvanta-view-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Shell.WorkDirectory = dir.string() + "/";
    Shell.UndoDirectory = Shell.WorkDirectory;
    ApplicationDefaults.VectorWorkFilePath = (dir / "VECTFILE.DAT").string();
    ui::SetMessageBoxEcho(true);

    ui::RegisterClass(
        ui::WindowClass{"MorvantaViewBench",
                        [](ui::WindowHandle, unsigned, ui::WPARAM, ui::LPARAM) { return ui::LRESULT(0); },
                        {}});
    ui::CreateWindowParams params;
    params.className = "MorvantaViewBench";
    params.rect = {0, 0, 1920, 1080};
    const ui::WindowHandle window = ui::CreateWindow(params);
    Shell.MainWindowHandle = window;
    InstallViewPainterHooks();
    CreateViewBuffer();
    ComputeMainLayout(1920, 1080);

    NewRasterRequest.PaletteKind = PaletteKindDefault;
    if (CreateBlankRaster(platform::gdi::DcHandle{}, SheetWidth, SheetHeight, 1, 0) != 0) {
        std::fprintf(stderr, "cannot make the %d x %d raster\n", SheetWidth, SheetHeight);
        return 1;
    }
    // A drawing sheet's ink: a border, a grid of lines every 100 pixels, one row in 50 of text-like
    // specks.
    uint8_t* bits = WorkingRaster.RasterBits;
    std::mt19937 random(7);
    for (int y = 0; y < SheetHeight; ++y)
        for (int x = 0; x < SheetWidth; ++x)
            if (x % 100 < 3 || y % 100 < 3 || (y % 50 == 10 && random() % 4 == 0))
                PutRasterPixel(x, y, 0, bits);
    Shell.RasterOpen = 1;

    if (ResetVectorWorkFile() != 0) return 1;
    BeginVectorAppendRun();
    for (long i = 0; i < vectors; ++i) {
        const double x = double(random() % SheetWidth), y = double(random() % SheetHeight);
        const double dx = double(int(random() % 400) - 200), dy = double(int(random() % 400) - 200);
        if (AppendVectorRecord(kVectorLine, x, y, x + dx, y + dy, 1) != 0) return 1;
    }
    if (!FinishVectorAppendRun()) return 1;
    Shell.VectorOpen = 1;
    ViewModes.ShowRaster = ViewModes.ShowVectors = ViewModes.ShowBoth = 1;

    const ui::WindowDc windowDc(window);
    const platform::gdi::DcHandle dc = windowDc.get();
    ZoomToExtents();
    UpdateViewRect(dc);
    const Fps fitFresh = measure(dc, true, "fit-fresh");
    const Fps fitCached = measure(dc, false, "fit-cached");
    const ViewAreaRecord& area = ViewMappingState.ViewArea;
    PixelAccess.ViewRect = {4000, 6000, 4000 + area.cx - 1, 6000 + area.cy - 1};
    UpdateViewRect(dc);
    const Fps oneFresh = measure(dc, true, "one-fresh");
    const Fps oneCached = measure(dc, false, "one-cached");

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("view repaint, A0 300 dpi (%d x %d, 1 bit) and %ld lines into 1920 x 1080:\n", SheetWidth,
                SheetHeight, vectors);
    std::printf("  fit to window: %.1f fps (%.1f) rendering the raster, %.1f fps (%.1f) from the back buffer\n",
                fitFresh.wall, fitFresh.cpu, fitCached.wall, fitCached.cpu);
    std::printf("  1:1          : %.1f fps (%.1f) rendering the raster, %.1f fps (%.1f) from the back buffer\n",
                oneFresh.wall, oneFresh.cpu, oneCached.wall, oneCached.cpu);
    std::printf("  fastest frame: fit %.1f / %.1f ms, 1:1 %.1f / %.1f ms of processor time\n", fitFresh.best,
                fitCached.best, oneFresh.best, oneCached.best);
    std::printf("  peak memory  : %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    CloseVectorWorkFile(true);
    ReleaseRasterImageHandle();
    ui::DestroyWindow(window);
    fs::remove_all(dir);
    return 0;
}
