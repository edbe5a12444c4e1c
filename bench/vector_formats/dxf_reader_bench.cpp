// Times opening a DXF of many POINT (or LINE) entities, written here in the plain R12 form, and
// prints the read rate in MB/s. Usage: bench_dxf_reader [count] [POINT|LINE]
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "services/services.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_file_dispatch.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::atol(argv[1]) : 1000000;
    const bool lines = argc > 2 && std::strcmp(argv[2], "LINE") == 0;
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("morvanta-dxf-read-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "bench.dxf";
    {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (out == nullptr) return 1;
        std::fputs("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  9\n$EXTMIN\n 10\n0\n 20\n0\n"
                   "  9\n$EXTMAX\n 10\n10000\n 20\n10000\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n",
                   out);
        for (long i = 0; i < count; ++i) {
            const long x = i % 10000, y = (i / 10000) % 10000;
            if (lines)
                std::fprintf(out, "  0\nLINE\n  8\n0\n 10\n%ld\n 20\n%ld\n 11\n%ld\n 21\n%ld\n", x, y, y, x);
            else
                std::fprintf(out, "  0\nPOINT\n  8\n0\n 10\n%ld\n 20\n%ld\n", x, y);
        }
        std::fputs("  0\nENDSEC\n  0\nEOF\n", out);
        std::fclose(out);
    }
    Shell.WorkDirectory = dir.string() + "/";
    Shell.UndoDirectory = Shell.WorkDirectory;
    Shell.CommandFileRunning = 1;
    ApplicationDefaults.OcrTextFilePath = (dir / "ocrtemp.txt").string();
    TextStrings.TextStringLast = -1;
    platform::ui::SetMessageBoxEcho(true);
    if (ResetVectorWorkFile() != 0) return 1;
    VectorFile.VectorFileName = file.string();
    VectorFile.VectorFileTitle = "bench.dxf";
    VectorFile.VectorTypeTag = "dxf";
    const auto start = std::chrono::steady_clock::now();
    const int result = OpenVectorFile({});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double megabytes = static_cast<double>(fs::file_size(file)) / 1e6;
    std::printf("DXF of %ld %s entities: %.1f MB read in %.3f s = %.1f MB/s, %lld records, result %d\n",
                count, lines ? "LINE" : "POINT", megabytes, seconds, megabytes / seconds,
                static_cast<long long>(VectorStore.VectorRecordCount), result);
    CloseVectorWorkFile(true);
    TextStrings.TextStoreFile.reset();
    fs::remove_all(dir);
    return result == 0 && VectorStore.VectorRecordCount == count ? 0 : 2;
}
