// Auto Deskew beside ImageMagick's "convert -deskew 40%": a synthetic drawing sheet (frame, title
// block, grid of lines, text-like marks), turned by a known skew, is measured and straightened by
// ours (the two measuring runs and the rotation) and by convert on the same picture. Prints both
// times (convert's includes reading and writing its file, ours does not) and both angle errors;
// convert's angle is read from its "deskew:angle" property.
#include "bench/raster_edit/magick_peer.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/raster/working_raster.h"
#include "core/settings/settings_file.h"
#include "core/settings/state.h"
#include "raster_edit/raster_transform.h"
#include "resources/dialog_template.h"
#include "services/services.h"
#include "shell/app/command_table.h"
#include "shell/app/state.h"
#include "shell/commands/raster_effects_commands.h"
#include "shell/commands/run_commands.h"

#include <array>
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

struct Sheet {
    const char* name;
    int width, height, bits, dpi;
};

void Ink(const Sheet& s, int x, int y) {
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
    uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
    if (s.bits == 1)
        row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
    else
        row[3 * int64_t(x)] = 40, row[3 * int64_t(x) + 1] = 30, row[3 * int64_t(x) + 2] = 20;
}

void Box(const Sheet& s, int left, int top, int right, int bottom) {
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            Ink(s, x, y);
}

// A drawing sheet: a frame, a title block, a sparse grid and rows of small marks.
void Paint(const Sheet& s) {
    const int m = s.dpi / 2, t = std::max(2, s.dpi / 75);
    Box(s, m, m, s.width - m, m + t);
    Box(s, m, s.height - m - t, s.width - m, s.height - m);
    Box(s, m, m, m + t, s.height - m);
    Box(s, s.width - m - t, m, s.width - m, s.height - m);
    Box(s, s.width * 2 / 3, s.height * 5 / 6, s.width - m, s.height * 5 / 6 + t);
    Box(s, s.width * 2 / 3, s.height * 5 / 6, s.width * 2 / 3 + t, s.height - m);
    for (int x = 2 * m; x < s.width - 2 * m; x += s.dpi * 2)
        Box(s, x, 2 * m, x + t / 2, s.height * 3 / 4);
    for (int y = 2 * m; y < s.height * 3 / 4; y += s.dpi * 2)
        Box(s, 2 * m, y, s.width * 3 / 4, y + t / 2);
    for (int y = 3 * m; y < s.height * 3 / 4; y += s.dpi / 3)
        for (int x = 3 * m; x < s.width / 2; x += s.dpi / 8)
            if ((x / 7 + y / 5) % 3 != 0) Box(s, x, y, x + s.dpi / 20, y + s.dpi / 12);
}

bool WriteNetpbm(const Sheet& s, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const int w = WorkingRaster.BitMapInfo.bmiHeader.biWidth, h = int(RasterHeight());
    std::fprintf(f, "%s\n%d %d\n%s", s.bits == 1 ? "P4" : "P6", w, h, s.bits == 1 ? "" : "255\n");
    const int64_t bytes = s.bits == 1 ? (w + 7) / 8 : int64_t(w) * 3;
    std::string line(size_t(bytes), '\0');
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
        for (int64_t i = 0; i < bytes; ++i)
            line[size_t(i)] = s.bits == 1 ? char(~row[i]) : char(row[i - i % 3 + 2 - i % 3]);
        std::fwrite(line.data(), 1, line.size(), f);
    }
    return std::fclose(f) == 0;
}

// convert's deskew: its time and the angle it found (NaN when it failed).
struct TheirResult {
    double seconds = -1;
    double angle = std::nan("");
};

TheirResult RunConvertDeskew(const std::string& input, const std::string& output, const std::string& report) {
    TheirResult r;
    const auto start = std::chrono::steady_clock::now();
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        if (!std::freopen(report.c_str(), "w", stdout)) _exit(126);
        const char* tool = access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "convert";
        execlp(tool, "convert", input.c_str(), "-background", "white", "-deskew", "40%", "-format",
               "%[deskew:angle]", "-write", "info:", output.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    const double t = Seconds(start);
    if (child <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
    r.seconds = t;
    if (FILE* f = std::fopen(report.c_str(), "r")) {
        double a = 0;
        if (std::fscanf(f, "%lf", &a) == 1) r.angle = a;
        std::fclose(f);
    }
    return r;
}

} // namespace

int main(int argc, char** argv) {
    // convert needs minutes for each A0 deskew (about 7 here): by default it runs on the A0 sheet for
    // the 1.7 degree case only; "--peer-all" runs it on every case.
    const bool peerAll = argc > 1 && std::string(argv[1]) == "--peer-all";
    char dirTemplate[] = "/tmp/morvanta_bench_XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir) return 1;
    WriteMagickPolicy(dir);
    Shell.WorkDirectory = std::string(dir) + "/";
    Shell.UndoDirectory = Shell.WorkDirectory;
    ApplicationDefaults.VectorWorkFilePath = Shell.WorkDirectory + "VECTFILE.DAT";
    VectorizationSettings = BuiltInSettings(Preset::Architectural);
    Shell.RasterOpen = 1;
    Shell.CommandFileRunning = 1;
    RegisterRunCommands();
    std::printf("skew  sheet       Morvanta: time, found, error  | convert -deskew 40%%: time, found, error\n");
    for (const Sheet& s : {Sheet{"A0 1-bit", 9933, 14043, 1, 300}, Sheet{"A3 24-bit", 4960, 3508, 24, 300}}) {
        for (const double skew : {0.3, 1.0, 1.7, 3.0, -2.2}) {
            NewRasterRequest.PaletteKind = PaletteKindGreyScale;
            if (CreateBlankRaster(platform::gdi::DcHandle{}, s.width, s.height, uint16_t(s.bits), 0) != 0) {
                std::fprintf(stderr, "cannot make the %s raster\n", s.name);
                return 1;
            }
            WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = s.dpi;
            Paint(s);
            // The scanner's skew: the sheet turned anticlockwise.
            RasterTransform.RotationAngle = -skew;
            if (RotateRasterImage() != 0) return 1;
            const std::string input = std::string(dir) + (s.bits == 1 ? "/sheet.pbm" : "/sheet.ppm");
            const bool haveFile = WriteNetpbm(s, input);

            std::printf("%5.1f %-10s ", skew, s.name);
            // The command refuses colour sheets; the measurement and the turn behind it are timed on
            // both sheets alike.
            PixelAccess.ViewRect = WholeRasterRect();
            const auto start = std::chrono::steady_clock::now();
            RasterTransform.SkewAngle = 0;
            (void)MeasureSkewAngle({});
            const double found = RasterTransform.SkewAngle;
            if (std::isfinite(found) && std::fabs(found) >= 0.01) {
                RasterTransform.RotationAngle = found;
                (void)RotateRasterImage();
            }
            std::printf("%7.3f s %7.3f %7.3f", Seconds(start), found, found - skew);
            // convert's "deskew:angle" is the clockwise turn it straightened the picture by.
            const bool peer = peerAll || s.bits != 1 || skew == 1.7;
            const TheirResult theirs =
                haveFile && peer ? RunConvertDeskew(input, std::string(dir) + (s.bits == 1 ? "/out.pbm" : "/out.ppm"),
                                              std::string(dir) + "/angle.txt")
                         : TheirResult{};
            if (theirs.seconds > 0)
                std::printf("  | %7.3f s %7.3f %7.3f\n", theirs.seconds, theirs.angle, theirs.angle - skew);
            else if (!peer)
                std::printf("  | (convert on A0 only with --peer-all)\n");
            else
                std::printf("  | convert failed (its resource policy) or is missing\n");
            ReleaseRasterImageHandle();
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
