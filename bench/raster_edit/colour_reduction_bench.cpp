// Times the reduction of a synthetic 24-bit A3 300 dpi scan to 256 colours against ImageMagick's
// "convert -colors 256" on the same picture, and prints the ratio (ours / theirs).
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "raster_edit/colour_reduction.h"
#include "raster_edit/state.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int Width = 4960;
constexpr int Height = 3508;

// A scanned-looking page: soft colour washes, ink lines and sensor noise.
void Paint() {
    // A fixed seed gives the same noise, and so the same picture, in every run.
    uint32_t seed = 7;
    for (int y = 0; y < Height; ++y) {
        uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
        for (int x = 0; x < Width; ++x) {
            const double u = double(x) / Width, v = double(y) / Height;
            // The unsigned product wraps modulo 2^32, which is well defined. The noise is taken
            // from the top byte because the low bits of such a generator repeat quickly. From seed
            // 7 the next value is 1025555898, its top byte is 61, 61 % 11 = 6, and the noise is 1.
            seed = seed * 1664525u + 1013904223u;
            const int noise = int((seed >> 24) % 11) - 5;
            // The washes stay between 10 and 240, so with noise of -5 to 5 the values lie between
            // 5 and 245. The clamp starts to matter if these constants are changed.
            int r = int(150 + 90 * std::sin(7.0 * u + 2.0 * v));
            int g = int(120 + 110 * std::cos(5.0 * v - 3.0 * u));
            int b = int(110 + 100 * std::sin(11.0 * u * v + 1.0));
            if (x % 400 < 3 || y % 300 < 3) r = g = b = 20;
            uint8_t* p = row + int64_t(x) * 3;
            // The raster stores blue, green, red. All three get the same noise, so the ink lines
            // stay neutral grey, from 15 to 25.
            p[0] = uint8_t(std::clamp(b + noise, 0, 255));
            p[1] = uint8_t(std::clamp(g + noise, 0, 255));
            p[2] = uint8_t(std::clamp(r + noise, 0, 255));
        }
    }
}

bool WritePpm(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", Width, Height);
    // One packed row of 14880 bytes. The file takes no padding, so rows are copied by width and
    // not by the raster's stride.
    std::string line(size_t(Width) * 3, '\0');
    for (int y = 0; y < Height; ++y) {
        const uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
        for (int x = 0; x < Width; ++x) {
            // PPM wants red first, so the first and third bytes change places.
            line[3 * x] = char(row[3 * x + 2]);
            line[3 * x + 1] = char(row[3 * x + 1]);
            line[3 * x + 2] = char(row[3 * x]);
        }
        std::fwrite(line.data(), 1, line.size(), f);
    }
    // fclose writes out what is still buffered, so a full disk may show up only here.
    return std::fclose(f) == 0;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main() {
    NewRasterRequest.PaletteKind = PaletteKindGreyScale;
    if (CreateBlankRaster(platform::gdi::DcHandle{}, Width, Height, 24, 0) != 0) {
        std::fprintf(stderr, "cannot make the %d x %d raster\n", Width, Height);
        return 1;
    }
    Paint();
    // mkdtemp writes the final name over the X's, so this must be a writable array. dir points
    // into it, or is null on failure, and then only our own time is printed.
    char dirTemplate[] = "/tmp/morvanta_bench_XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    const std::string input = dir ? std::string(dir) + "/page.ppm" : std::string();
    // Saved before the reduction, so that convert gets the 24-bit page and not our result.
    const bool haveFile = dir && WritePpm(input);

    const auto start = std::chrono::steady_clock::now();
    if (ReduceColours(platform::gdi::DcHandle{}, 256, 1, 1, WorkingRaster.RasterBits) != 0) {
        std::fprintf(stderr, "reduction failed\n");
        return 1;
    }
    const double ours = Seconds(start);
    std::printf("Morvanta ReduceColours 256: %.3f s\n", ours);

    if (haveFile) {
        const std::string output = std::string(dir) + "/page256.ppm";
        const pid_t child = fork();
        const auto startTheirs = std::chrono::steady_clock::now();
        if (child == 0) {
            // The distribution's binary itself, so no wrapper in front of it is timed too.
            const char* tool = access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "convert";
            // The first argument is the file to run, the second the name the program sees as its
            // own. The cast is needed because a bare null in a variable argument list need not
            // have the size of a pointer.
            execlp(tool, "convert", input.c_str(), "-colors", "256", output.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        // After a failed fork child is -1, which waitpid would take as "any child", hence the
        // test.
        if (child > 0) waitpid(child, &status, 0);
        // This span covers starting convert and reading and writing its files; ours covers the
        // reduction in memory alone.
        const double theirs = Seconds(startTheirs);
        if (child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            std::printf("ImageMagick convert -colors 256: %.3f s\n", theirs);
            std::printf("ratio (Morvanta / ImageMagick): %.3f\n", ours / theirs);
        } else {
            std::printf("ImageMagick convert not available: no ratio\n");
        }
        // With an error code remove_all reports a failure there and does not throw, so a leftover
        // folder cannot end the run early.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    ReleaseRasterImageHandle();
    return 0;
}
