// Times the load and the save of an A0 400 dpi 1-bit Group 4 TIFF (13244 x 18724) against tiffcp
// decoding and coding the same file, and prints the ratios (ours / tiffcp).
#include "core/raster/raster_save_types.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "platform/ui/message_box.h"
#include "raster_formats/raster_files.h"
#include "raster_formats/state.h"
#include "raster_formats/tiff_codec.h"
#include "services/services.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Paints one synthetic page into the shared WorkingRaster and saves it once as a0.tif, the input
// both sides then decode. The load runs come before the save runs, so the saves write the raster
// that the last load left. The tiffcp runs are chained too: decoding produces raw.tif, which the
// coding run reads. Each figure is the fastest of three runs.
constexpr int Width = 13244;
constexpr int Height = 18724;

// A drawing-like page: a frame, a grid of thin lines, and some diagonal strokes on white.
void Paint() {
    for (int y = 0; y < Height; ++y) {
        uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
        const bool gridRow = y % 400 < 4 || y < 40 || y >= Height - 40;
        for (int x = 0; x < Width; ++x) {
            // Diagonals move three pixels left per row. As 997 is prime, the last term holds only
            // where x / 7 or y / 9 is a multiple of it: besides the page edges, a column band at x
            // 6979 to 6985 and row bands at y 8973 and y 17946, each nine rows high.
            const bool ink = gridRow || x % 530 < 3 || x < 40 || x >= Width - 40 || (x + 3 * y) % 2900 < 5 ||
                             ((x / 7) * (y / 9)) % 997 == 0;
            // Ink is a cleared bit, leftmost pixel in the high bit: x = 10 clears 0x20 in byte 1.
            if (ink) row[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
        }
    }
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Wall time of a child process, so it includes starting the program and its file reading and
// writing; -1 if it fails.
double TimeCommand(const std::vector<std::string>& argv) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails; the nonzero status makes the parent return -1.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return Seconds(start);
}

// Keeps the minimum, so a single failed command's -1 wins over the good times and marks the whole
// measurement as failed.
template <typename F> double Best(int runs, F f) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, f());
    return best;
}

} // namespace

int main() {
    platform::ui::SetMessageBoxEcho(false);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("morvanta-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    Shell.UndoDirectory = dir.string();
    const std::string source = (dir / "a0.tif").string();
    if (CreateBlankRaster({}, Width, Height, 1, 0) != 0) {
        std::fprintf(stderr, "cannot make the raster\n");
        return 1;
    }
    Paint();
    // Rounds up to whole bytes: (13244 + 7) / 8 = 1656, the last byte half used.
    WorkingRaster.RasterRowBytes = (Width + 7) / 8;
    WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = WorkingRaster.RasterDpi[2] = 400;
    RasterFormats.RasterSaveName = source;
    RasterDocumentNames.RasterSaveType = kRasterSaveTiffGroup4;
    if (WriteTiffFile() != 0) return 1;

    const double load = Best(3, [&] {
        // The names are set again for each run, before the clock starts.
        RasterDocumentNames.RasterFileName = source;
        RasterDocumentNames.RasterTypeTag = "TIF";
        const auto start = std::chrono::steady_clock::now();
        if (LoadRasterFile({}) != 0) std::fprintf(stderr, "load failed\n");
        return Seconds(start);
    });
    const double save = Best(3, [&] {
        RasterFormats.RasterSaveName = (dir / "ours.tif").string();
        RasterDocumentNames.RasterSaveType = kRasterSaveTiffGroup4;
        const auto start = std::chrono::steady_clock::now();
        if (WriteTiffFile() != 0) std::fprintf(stderr, "save failed\n");
        return Seconds(start);
    });
    const std::string raw = (dir / "raw.tif").string();
    const double tiffcpDecode = Best(3, [&] { return TimeCommand({"tiffcp", "-c", "none", source, raw}); });
    const double tiffcpCode = Best(3, [&] {
        return TimeCommand({"tiffcp", "-c", "g4", raw, (dir / "g4.tif").string()});
    });

    std::printf("A0 400 dpi 1-bit G4 TIFF, %d x %d, %lld bytes\n", Width, Height,
                static_cast<long long>(std::filesystem::file_size(source)));
    // A ratio below 1 means ours is faster; 0.00 stands for a failed tiffcp run.
    std::printf("load: ours %.3f s, tiffcp -c none %.3f s, ratio %.2f\n", load, tiffcpDecode,
                tiffcpDecode > 0 ? load / tiffcpDecode : 0.0);
    std::printf("save: ours %.3f s, tiffcp -c g4 %.3f s, ratio %.2f\n", save, tiffcpCode,
                tiffcpCode > 0 ? save / tiffcpCode : 0.0);
    ReleaseRasterImageHandle();
    std::filesystem::remove_all(dir);
    return 0;
}
