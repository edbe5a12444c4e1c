// Times each whole-drawing pass over a drawing of one million records (lines, circles, arc pairs
// and polylines), the dash and arrow identification among them, and prints the seconds per pass
// and the peak memory; the aim is under a second per pass. Usage: bench_whole_drawing [records].
#include "core/raster/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "services/services.h"
#include "vector_edit/arrow_lines.h"
#include "vector_edit/dash_lines.h"
#include "vector_edit/drawing_transforms.h"
#include "vector_edit/state.h"
#include "vector_edit/type_passes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

long PeakKilobytes() {
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void Time(const char* name, const std::function<int()>& pass) {
    const auto start = std::chrono::steady_clock::now();
    const int result = pass();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-28s result %3d  %7.3f s  peak %ld MB\n", name, result, seconds, PeakKilobytes() / 1024);
}

} // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::atol(argv[1]) : 1000000;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("morvanta-whole-drawing-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Shell.WorkDirectory = dir.string() + "/";
    Shell.UndoDirectory = Shell.WorkDirectory;
    Shell.CommandFileRunning = 1;
    Shell.VectorOpen = 1;
    Shell.RasterOpen = 1; // the canvas stays the raster's
    platform::ui::SetMessageBoxEcho(true);
    TextStrings.TextStringLast = -1;
    WorkingRaster.BitMapInfo.bmiHeader.biWidth = 20000;
    WorkingRaster.BitMapInfo.bmiHeader.biHeight = 14000;
    if (ResetVectorWorkFile() != 0) return 1;
    std::vector<VectorRecord> records;
    records.reserve(4096);
    uint32_t seed = 17;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % 1400000 / 100.0;
    };
    long written = 0;
    auto flush = [&] {
        if (records.empty()) return true;
        // Appended as whole bytes: the record writer only rewrites records already in the file.
        std::string bytes;
        for (const VectorRecord& r : records) {
            const VectorRecordBytes b = EncodeVectorRecord(r);
            bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
        }
        if (std::fwrite(bytes.data(), 1, bytes.size(), VectorStore.WorkFile.get()) != bytes.size()) return false;
        written += long(records.size());
        records.clear();
        return true;
    };
    for (long i = 0; i < count; ++i) {
        VectorRecord r;
        r.mark = kMarkPlain, r.part = 1, r.width = 1.0;
        const double x = next(), y = next();
        switch (i % 8) {
        case 0: r.type = kVectorCircle, r.x1 = x, r.y1 = y, r.x2 = x + 20, r.y2 = y + 20; break;
        case 1: r.type = kVectorArc, r.x1 = x, r.y1 = y, r.x2 = 10, r.y2 = 0; break;
        case 2: r.type = kVectorArc, r.part = 2, r.x1 = records.back().x1 + 10, r.y1 = records.back().y1,
                r.x2 = records.back().x1, r.y2 = records.back().y1 - 10; break;
        case 3: r.type = kVectorPolyline, r.x1 = x, r.y1 = y, r.x2 = x + 5, r.y2 = y + 7; break;
        case 4: r.type = kVectorPolyline, r.part = 2, r.x1 = records.back().x2, r.y1 = records.back().y2,
                r.x2 = x, r.y2 = y; break;
        default: r.type = kVectorLine, r.x1 = x, r.y1 = y, r.x2 = next(), r.y2 = next(); break;
        }
        // An arc's second record refers to its first, so a pair never straddles a flush.
        records.push_back(r);
        if (records.size() >= 4000 && i % 8 == 7 && !flush()) return 1;
    }
    if (!flush()) return 1;
    std::fflush(VectorStore.WorkFile.get());
    VectorStore.VectorRecordCount = int32_t(written);
    std::printf("%ld records\n", written);
    VectorEditStateRecord& v = VectorEdit;
    Time("RotateVectors 30 degrees", [&] {
        v.RotationAngle = 30.0;
        return RotateVectors(0, 10000, 7000, 0, 0, kMarkPlain, 0, 0);
    });
    Time("ScaleVectors (1.5, 0.75)", [&] {
        v.UniformScaleFactor = 0, v.SelectionScaleFactors[0] = 1.5, v.SelectionScaleFactors[1] = 0.75;
        const int result = ScaleVectors(0, 0, 0, 0, 0, kMarkPlain, 0, 0);
        v.UniformScaleFactor = 1.0;
        return result;
    });
    Time("MoveVectors (3, -4)", [] { return MoveVectors(0, 0, kMarkPlain, 0, 3, -4, 0); });
    Time("SwapVectorTypes", [] { return SwapVectorTypes(0); });
    Time("SetVectorZValue", [&] {
        v.ZValue = 2.5;
        return SetVectorZValue(0);
    });
    Time("DeleteDegeneratePolygons", [] { return DeleteDegeneratePolygons(); });
    // The identification passes walk every record for candidates (this drawing's lines are long,
    // so few are taken): the cost of the walk and the batches.
    Time("IdentifyDashLines", [] { return IdentifyDashLines({}); });
    Time("IdentifyArrowLines", [] { return IdentifyArrowLines({}); });
    CloseVectorWorkFile(true);
    std::error_code error;
    fs::remove_all(dir, error);
    return 0;
}
