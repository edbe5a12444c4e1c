// Times opening a DXF of many POINT (or LINE) entities, written here in the plain R12 form, or of
// LINE entities in the R14 form with handles and subclass markers, and prints the read rate in
// MB/s and the peak memory. Usage: bench_dxf_reader [count] [POINT|LINE|R14]; with R14 and a count
// of 0 the file is made 100 MB. The target: at least 50 MB/s for the 100 MB R14 file.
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
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv) {
    long count = argc > 1 ? std::atol(argv[1]) : 1000000;
    const bool r14 = argc > 2 && std::strcmp(argv[2], "R14") == 0;
    const bool lines = r14 || (argc > 2 && std::strcmp(argv[2], "LINE") == 0);
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("morvanta-dxf-read-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "bench.dxf";
    {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (out == nullptr) return 1;
        std::fprintf(out,
                     "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\n%s\n  9\n$EXTMIN\n 10\n0\n 20\n0\n"
                     "  9\n$EXTMAX\n 10\n10000\n 20\n10000\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n",
                     r14 ? "AC1015" : "AC1009");
        const long target = 100L * 1000 * 1000;
        const bool bySize = r14 && count == 0;
        for (long i = 0; bySize ? std::ftell(out) < target : i < count; ++i) {
            const long x = i % 10000, y = (i / 10000) % 10000;
            if (bySize) count = i + 1;
            if (r14)
                std::fprintf(out,
                             "  0\nLINE\n  5\n%lX\n330\n1F\n100\nAcDbEntity\n  8\nLayer7\n 62\n7\n100\nAcDbLine\n"
                             " 10\n%ld.25\n 20\n%ld.5\n 30\n0.0\n 11\n%ld.75\n 21\n%ld.125\n 31\n0.0\n 39\n1.0\n",
                             i + 0x100, x, y, y, x);
            else if (lines)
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
    // Processor time as well: on a machine busy with other work the clock on the wall says more
    // about the others than about the reader.
    auto processorSeconds = [] {
        struct rusage u {};
        getrusage(RUSAGE_SELF, &u);
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    const double processorStart = processorSeconds();
    const auto start = std::chrono::steady_clock::now();
    const int result = OpenVectorFile({});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double processor = processorSeconds() - processorStart;
    const double megabytes = static_cast<double>(fs::file_size(file)) / 1e6;
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("DXF of %ld %s entities: %.1f MB read in %.3f s = %.1f MB/s (processor %.3f s = %.1f MB/s), "
                "%lld records, result %d, peak memory %.1f MB\n",
                count, r14 ? "R14 LINE" : lines ? "LINE" : "POINT", megabytes, seconds, megabytes / seconds,
                processor, processor > 0 ? megabytes / processor : 0.0,
                static_cast<long long>(VectorStore.VectorRecordCount), result,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    CloseVectorWorkFile(true);
    TextStrings.TextStoreFile.reset();
    fs::remove_all(dir);
    return result == 0 && VectorStore.VectorRecordCount == count ? 0 : 2;
}
