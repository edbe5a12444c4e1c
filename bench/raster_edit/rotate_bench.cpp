// Times the rotation (3.5 degrees and a quarter turn) and the scaling (to half size by nearest
// neighbour, and up by 1.5 bilinear for 24 bits) of a synthetic A0 300 dpi 1-bit scan and an A3
// 300 dpi 24-bit scan against ImageMagick's "convert -rotate" and "-resize" on the same pictures (its
// time includes reading and writing the file, which ours does not), and prints the ratios. convert
// runs under a resource policy of the bench folder that lets it hold the A0 sheet.
#include "bench/raster_edit/magick_peer.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "raster_edit/raster_transform.h"
#include "services/services.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench_raster_edit::Seconds;
using bench_raster_edit::WriteMagickPolicy;

// bits is 1 or 24; the code below treats anything other than 1 as three bytes a pixel.
struct Sheet {
    const char* name;
    int width, height, bits;
};

// Ink lines on a grid and a few diagonals, as a drawing scan has them.
void Paint(const Sheet& s) {
    for (int y = 0; y < s.height; ++y) {
        uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
        for (int x = 0; x < s.width; ++x) {
            // Both diagonals run at 45 degrees, one from the top left corner and one from the top
            // right, and are 5 pixels wide along a row.
            const bool ink = x % 500 < 4 || y % 400 < 4 || std::abs(x - y) < 3 || std::abs(x + y - s.width) < 3;
            if (s.bits == 1) {
                if (ink) row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
            } else if (ink) {
                // Blue and green are fixed while red runs from 0 to 199 across the sheet, so the
                // 24-bit ink is not a single colour.
                row[3 * int64_t(x)] = 30, row[3 * int64_t(x) + 1] = 20, row[3 * int64_t(x) + 2] = uint8_t(x % 200);
            }
        }
    }
}

bool WriteNetpbm(const Sheet& s, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "%s\n%d %d\n%s", s.bits == 1 ? "P4" : "P6", s.width, s.height, s.bits == 1 ? "" : "255\n");
    // Bytes of pixel data in a row without the stride's padding: (9933 + 7) / 8 = 1242 for the A0
    // sheet and 4960 * 3 = 14880 for the A3 one.
    const int64_t bytes = s.bits == 1 ? (s.width + 7) / 8 : int64_t(s.width) * 3;
    std::string line(size_t(bytes), '\0');
    for (int y = 0; y < s.height; ++y) {
        const uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
        // The index in the 24-bit case mirrors each group of three bytes to turn blue-green-red
        // into red-green-blue: i = 3, 4, 5 read bytes 5, 4, 3.
        for (int64_t i = 0; i < bytes; ++i) {
            if (s.bits == 1)
                line[size_t(i)] = char(~row[i]); // PBM: 1 is black
            else
                line[size_t(i)] = char(row[i - i % 3 + 2 - i % 3]);
        }
        std::fwrite(line.data(), 1, line.size(), f);
    }
    return std::fclose(f) == 0;
}

// Gives the seconds convert took, or -1 when the fork failed, the tool is missing, or it ended by
// a signal or with an error. The caller tests for a value above zero before it divides.
double RunConvert(const std::string& input, const std::string& output, const char* option, const char* value) {
    const auto start = std::chrono::steady_clock::now();
    // Our own time has been printed without a line end by now; the flush shows it while convert is
    // still running.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const char* tool = access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "convert";
        execlp(tool, "convert", input.c_str(), "-background", "white", option, value, output.c_str(),
               static_cast<char*>(nullptr));
        // Reached only if convert could not be started; the status 127 turns into -1 in the
        // parent.
        _exit(127);
    }
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    const double t = Seconds(start);
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

} // namespace

int main() {
    char dirTemplate[] = "/tmp/morvanta_bench_XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    // The policy path is set in this process's environment, which the convert children inherit, so
    // it has to be in place before the first of them starts.
    if (dir) WriteMagickPolicy(dir);
    Shell.RasterOpen = 1;
    for (const Sheet& s : {Sheet{"A0 1-bit", 9933, 14043, 1}, Sheet{"A3 24-bit", 4960, 3508, 24}}) {
        // method chooses the operation: 0 rotates by angle, anything else scales by scale with
        // that method number. The option and value strings ask convert for the matching work, so
        // change both sides together.
        struct Step {
            const char* what;
            const char* option;
            const char* value;
            double angle, scale;
            int method;
        };
        for (const Step& step : {Step{"rotate 3.5", "-rotate", "3.5", 3.5, 0, 0}, Step{"rotate 90", "-rotate", "90", 90, 0, 0},
                                 Step{"scale 0.5 nearest", "-sample", "50%", 0, 0.5, 1},
                                 Step{"scale 1.5 bilinear", "-resize", "150%", 0, 1.5, 4}}) {
            // Method 4 is left out for the 1-bit sheet, so the A0 sheet gives three result lines
            // and the A3 sheet four.
            if (step.method == 4 && s.bits != 24) continue;
            NewRasterRequest.PaletteKind = PaletteKindGreyScale;
            // Every step starts from a new raster, because the step before has turned or resized
            // the old one.
            if (CreateBlankRaster(platform::gdi::DcHandle{}, s.width, s.height, uint16_t(s.bits), 0) != 0) {
                std::fprintf(stderr, "cannot make the %s raster\n", s.name);
                return 1;
            }
            Paint(s);
            const std::string input = dir ? std::string(dir) + (s.bits == 1 ? "/sheet.pbm" : "/sheet.ppm") : "";
            // Written before our own operation changes the raster, so that both sides start from
            // the same picture.
            const bool haveFile = dir && WriteNetpbm(s, input);
            // RotateRasterImage takes no arguments and finds its angle here, so this must be set
            // before the call.
            RasterTransform.RotationAngle = step.angle;
            const auto start = std::chrono::steady_clock::now();
            const int result = step.method ? ScaleRasterImage(step.scale, step.scale, step.method) : RotateRasterImage();
            if (result != 0) {
                std::fprintf(stderr, "%s failed\n", step.what);
                return 1;
            }
            const double ours = Seconds(start);
            std::printf("%s %s: Morvanta %.3f s", s.name, step.what, ours);
            // Without the input file convert is not run, and -1 leads to the line that gives no
            // ratio.
            const double theirs = haveFile ? RunConvert(input, std::string(dir) + (s.bits == 1 ? "/out.pbm" : "/out.ppm"),
                                                        step.option, step.value)
                                           : -1;
            if (theirs > 0)
                std::printf(", ImageMagick convert %s %s %.3f s, ratio %.3f\n", step.option, step.value, theirs,
                            ours / theirs);
            else
                std::printf(", ImageMagick failed (its resource policy) or is missing\n");
            // Frees the result of this step before the next one makes its own sheet, so two A0
            // rasters are not held at once.
            ReleaseRasterImageHandle();
        }
    }
    std::printf("deskew: see bench_raster_deskew\n");
    if (dir) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    return 0;
}
