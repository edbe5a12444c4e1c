// Times saving a drawing of one million LINE records as HPGL, prints the output rate in MB/s
// against the 50 MB/s the writer is meant to reach, then times reading the file back (both passes
// of the reader) in MB/s of input.
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"
#include "services/services.h"
#include "vector_formats/hpgl_reader.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_file_dispatch.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Builds a repeatable random drawing straight in the vector work file, then drives the
// dispatcher's save and open calls on it and times both. Input travels through shared state: Shell
// gets the directories, WorkingRaster the sheet size, VectorStore the records and VectorFile the
// name and type tag, so these are filled before the calls. The work file is reset between the
// passes. The exit code is 1 for a failed reset, 2 for a failed pass or a write rate under 50,
// otherwise 0.
int main(int argc, char** argv) {
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("morvanta-hpgl-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Shell.WorkDirectory = dir.string() + "/";
    Shell.UndoDirectory = Shell.WorkDirectory;
    Shell.CommandFileRunning = 1;
    ApplicationDefaults.OcrTextFilePath = (dir / "ocrtemp.txt").string();
    WorkingRaster.BitMapInfo.bmiHeader.biWidth = 20000;
    WorkingRaster.BitMapInfo.bmiHeader.biHeight = 14000;
    if (ResetVectorWorkFile() != 0) return 1;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(records) * kVectorRecordSize);
    uint32_t seed = 17;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // Drops the low 8 bits and yields 0 to 19999.99 in steps of 0.01; the seed is fixed, so a
        // given record count gives the same drawing on each run.
        return (seed >> 8) % 2000000 / 100.0;
    };
    for (int i = 0; i < records; ++i) {
        VectorRecord r;
        r.mark = kMarkPlain, r.type = kVectorLine, r.part = 1;
        // The factors keep x below 18000 and y below 12000, inside the 20000 x 14000 raster set
        // above.
        r.x1 = next() * 0.9, r.y1 = next() * 0.6, r.x2 = next() * 0.9, r.y2 = next() * 0.6;
        r.colorIndex = static_cast<int16_t>(i % 3 == 0 ? 1 : 0);
        const VectorRecordBytes b = EncodeVectorRecord(r);
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    // The records go to the file in one block, so the count has to be set by hand below; the flush
    // first moves them out of stdio's buffer.
    std::FILE* work = VectorStore.WorkFile.get();
    std::fwrite(bytes.data(), 1, bytes.size(), work);
    std::fflush(work);
    VectorStore.VectorRecordCount = records;

    VectorFile.VectorFileName = (dir / "bench.hpgl").string();
    VectorFile.VectorFileTitle = "bench.hpgl";
    VectorFile.VectorTypeTag = "hpgl";
    VectorFile.VectorSaveType = kVectorSaveHpgl;
    auto start = std::chrono::steady_clock::now();
    const int result = SaveVectorFile({}, {});
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double megabytes = static_cast<double>(fs::file_size(dir / "bench.hpgl")) / 1e6;
    const double writeRate = megabytes / seconds;
    std::printf("HPGL, %d LINE records: %.1f MB in %.3f s = %.1f MB/s (goal 50 MB/s), result %d\n", records,
                megabytes, seconds, writeRate, result);

    if (ResetVectorWorkFile() != 0) return 1;
    Shell.VectorOpen = 0;
    // Clears the 20000 x 14000 size that was set for saving, so the read starts without it.
    WorkingRaster.BitMapInfo.bmiHeader = {};
    VectorFile.VectorFileName = (dir / "bench.hpgl").string();
    VectorFile.VectorTypeTag = "hpgl";
    start = std::chrono::steady_clock::now();
    const int readResult = OpenVectorFile({});
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("HPGL read back: %.1f MB in %.3f s = %.1f MB/s, %lld records, result %d\n", megabytes,
                seconds, megabytes / seconds, static_cast<long long>(VectorStore.VectorRecordCount),
                readResult);
    CloseVectorWorkFile(true);
    fs::remove_all(dir);
    return result == 0 && readResult == 0 && writeRate >= 50.0 ? 0 : 2;
}
