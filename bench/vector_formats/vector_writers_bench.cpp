// Times saving a drawing of one million LINE records as SVG, G-code, WMF and EMF and prints each
// output rate in MB/s against the 50 MB/s the writers are meant to reach.
#include "core/raster/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"
#include "services/services.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_file_dispatch.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// Fills the work file once with a repeatable random drawing and saves it four times, changing only
// the name, title and type tag in VectorFile between saves. The raster size and dpi, the records
// and their count sit in shared state and must be in place before the first save. A slow or failed
// format does not stop the loop: the others are still timed, and the exit code becomes 2.
int main(int argc, char** argv) {
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("morvanta-writers-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Shell.WorkDirectory = dir.string() + "/";
    Shell.UndoDirectory = Shell.WorkDirectory;
    Shell.CommandFileRunning = 1;
    // 20000 x 14000 pixels at 1000 dpi: 20 x 14 inches, inside a WMF's 16-bit range at 1/1440 inch.
    WorkingRaster.BitMapInfo.bmiHeader.biWidth = 20000;
    WorkingRaster.BitMapInfo.bmiHeader.biHeight = 14000;
    WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = 1000;
    if (ResetVectorWorkFile() != 0) return 1;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(records) * kVectorRecordSize);
    uint32_t seed = 17;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % 2000000 / 100.0;
    };
    for (int i = 0; i < records; ++i) {
        VectorRecord r;
        r.mark = kMarkPlain, r.type = kVectorLine, r.part = 1;
        // Coordinates stay below 18000 x 12000 pixels; at 1000 dpi the widest is 18 inches, or
        // 25920 units of 1/1440 inch, under the 16-bit limit of 32767.
        r.x1 = next() * 0.9, r.y1 = next() * 0.6, r.x2 = next() * 0.9, r.y2 = next() * 0.6;
        // Widths cycle through 0, 0.5 and so on up to 3.0, while every third record has red at
        // 255, so neighbouring records differ in width.
        r.width = (i % 7) * 0.5;
        r.red = static_cast<int16_t>(i % 3 == 0 ? 255 : 0);
        const VectorRecordBytes b = EncodeVectorRecord(r);
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    std::FILE* work = VectorStore.WorkFile.get();
    std::fwrite(bytes.data(), 1, bytes.size(), work);
    std::fflush(work);
    VectorStore.VectorRecordCount = records;

    int status = 0;
    for (const char* type : {"svg", "nc", "wmf", "emf"}) {
        const std::string name = std::string("bench.") + type;
        VectorFile.VectorFileName = (dir / name).string();
        VectorFile.VectorFileTitle = name;
        VectorFile.VectorTypeTag = type;
        const auto start = std::chrono::steady_clock::now();
        const int result = SaveVectorFile({}, {});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // file_size throws when the file is not there, so it is asked only after a successful
        // save; a failure counts as 0 MB.
        const double megabytes = result == 0 ? static_cast<double>(fs::file_size(dir / name)) / 1e6 : 0.0;
        std::printf("%s, %d LINE records: %.1f MB in %.3f s = %.1f MB/s (goal 50 MB/s), result %d\n", type, records,
                    megabytes, seconds, megabytes / seconds, result);
        if (result != 0 || megabytes / seconds < 50.0) status = 2;
        fs::remove(dir / name);
    }
    CloseVectorWorkFile(true);
    fs::remove_all(dir);
    return status;
}
