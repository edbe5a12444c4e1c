// Times each whole-drawing pass over a drawing of one million records (lines, circles, arc pairs
// and polylines), the dash and arrow identification among them, and prints the seconds per pass
// and the peak memory; the aim is under a second per pass.
//
//     bench_whole_drawing [records] [--drawing random|dashed] [--identify-only] [--dump FOLDER]
//
// The dashed drawing mixes runs of dashes, dash-dots, arrowheads (open and closed) and short strokes
// meeting lines among the lines, circles and arcs, so that the identification passes find work.
// --dump copies the work file and the drawing state after every pass into FOLDER, to compare the
// records of two builds byte for byte. --identify-only runs the dash and arrow passes alone, on the
// drawing as made (the transforms before them turn the arrowheads out of true).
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
#include <cmath>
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

std::string dumpFolder;
int passNumber = 0;

void Dump(const char* name) {
    if (dumpFolder.empty()) return;
    namespace fs = std::filesystem;
    std::string stem = std::to_string(++passNumber) + "-";
    for (const char* c = name; *c && *c != ' '; ++c)
        stem += *c;
    FlushVectorWorkFile();
    std::error_code error;
    fs::copy_file(VectorWorkFilePath(), fs::path(dumpFolder) / (stem + ".dat"), fs::copy_options::overwrite_existing,
                  error);
    if (std::FILE* f = std::fopen((fs::path(dumpFolder) / (stem + ".txt")).c_str(), "w")) {
        std::fprintf(f, "records %d\ngroup counter %.17g\npen width %.17g\narrow size %.17g\ncanvas %d x %d\n",
                     int(VectorStore.VectorRecordCount), VectorStore.VectorGroupCounter,
                     VectorDrawingState.VectorPenWidth, VectorDrawingState.VectorArrowSize,
                     int(WorkingRaster.BitMapInfo.bmiHeader.biWidth), int(WorkingRaster.BitMapInfo.bmiHeader.biHeight));
        std::fclose(f);
    }
}

void Time(const char* name, const std::function<int()>& pass) {
    const auto start = std::chrono::steady_clock::now();
    const int result = pass();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-28s result %3d  %7.3f s  peak %ld MB\n", name, result, seconds, PeakKilobytes() / 1024);
    std::fflush(stdout);
    Dump(name);
}

// A run of `count` strokes along a direction: dashes of `length` (every other one `other` when it
// is not 0) with gaps of `gap` between them.
void Run(std::vector<VectorRecord>& out, double x, double y, double angle, int count, double length, double other,
         double gap) {
    const double c = std::cos(angle), s = std::sin(angle);
    double at = 0;
    for (int k = 0; k < count; ++k) {
        const double l = other != 0 && k % 2 == 1 ? other : length;
        VectorRecord r;
        r.mark = kMarkPlain, r.part = 1, r.width = 1.0 + 0.25 * (k % 3), r.type = k % 5 == 4 ? kVectorPolyline : kVectorLine;
        r.x1 = x + c * at, r.y1 = y + s * at, r.x2 = x + c * (at + l), r.y2 = y + s * (at + l);
        if (k % 2 == 1) std::swap(r.x1, r.x2), std::swap(r.y1, r.y2);
        out.push_back(r);
        at += l + gap;
    }
}

} // namespace

int main(int argc, char** argv) {
    long count = 1000000;
    bool dashed = false, identifyOnly = false;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--dump" && a + 1 < argc) {
            dumpFolder = argv[++a];
        } else if (arg == "--identify-only") {
            identifyOnly = true;
        } else if (arg == "--drawing" && a + 1 < argc) {
            dashed = std::string(argv[++a]) == "dashed";
        } else if (std::atol(argv[a]) > 0) {
            count = std::atol(argv[a]);
        } else {
            std::fprintf(stderr, "usage: bench_whole_drawing [records] [--drawing random|dashed] [--identify-only] [--dump FOLDER]\n");
            return 2;
        }
    }
    if (!dumpFolder.empty()) std::filesystem::create_directories(dumpFolder);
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
    auto line = [](double x1, double y1, double x2, double y2, int16_t type = kVectorLine) {
        VectorRecord r;
        r.mark = kMarkPlain, r.part = 1, r.width = 1.0, r.type = type;
        r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2;
        return r;
    };
    long i = 0;
    while (i < count) {
        // A dashed drawing: every 64 records one structure of several records, then the mix.
        if (dashed && i % 64 == 0) {
            const size_t before = records.size();
            const double x = next(), y = next();
            const double angle = double(seed % 360) * 3.14159265358979 / 180.0;
            switch ((i / 64) % 9) {
            case 0: Run(records, x, y, angle, 4 + int(seed % 5), 6.0, 0, 4.0); break;               // dashes
            case 1: Run(records, x, y, angle, 6 + int(seed % 3), 12.0, 2.0, 3.0); break;            // dash-dots
            case 2: Run(records, x, y, 0, 5, 8.0, 0, 5.0); break;                                     // level
            case 3: Run(records, x, y, -0.5 * 3.14159265358979 / 180.0, 5, 8.0, 0, 5.0); break;       // nearly level
            case 4: // an open arrowhead at the first end of a line
                records.push_back(line(x, y, x + 100, y));
                records.push_back(line(x, y, x + 8, y + 6));
                records.push_back(line(x, y, x + 8, y - 6));
                break;
            case 5: // a closed arrowhead at the second end, the line ending on the closing stroke
                records.push_back(line(x, y, x, y + 92));
                records.push_back(line(x, y + 100, x + 6, y + 92));
                records.push_back(line(x, y + 100, x - 6, y + 92));
                records.push_back(line(x + 6, y + 92, x - 6, y + 92));
                records.push_back(line(x, y - 30, x, y)); // continues the arrow from its tail
                break;
            case 6: // short strokes meeting a line end at right angles and at 45 degrees
                records.push_back(line(x, y, x + 50, y));
                records.push_back(line(x + 50, y, x + 50, y + 10));
                records.push_back(line(x, y, x - 7, y - 7));
                break;
            case 7: Run(records, x, y, angle, 3, 6.0, 0, 4.0); break; // too short to be dashed
            default: // two dashed runs crossing
                Run(records, x, y, 0, 6, 5.0, 0, 3.0);
                Run(records, x + 20, y - 20, 3.14159265358979 / 2, 6, 5.0, 0, 3.0);
                break;
            }
            i += long(records.size() - before);
            if (records.size() >= 4000 && !flush()) return 1;
            continue;
        }
        VectorRecord r;
        r.mark = kMarkPlain, r.part = 1, r.width = 1.0;
        const double x = next(), y = next();
        // A continuation follows its first record; after a structure of the dashed drawing the
        // mix may start in the middle of its cycle, where a plain line takes its place.
        const VectorRecord* previous = records.empty() ? nullptr : &records.back();
        int kind = int(i % 8);
        if ((kind == 2 && !(previous && previous->type == kVectorArc && previous->part == 1)) ||
            (kind == 4 && !(previous && previous->type == kVectorPolyline && previous->part == 1)))
            kind = 7;
        switch (kind) {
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
        ++i;
    }
    if (!flush()) return 1;
    std::fflush(VectorStore.WorkFile.get());
    VectorStore.VectorRecordCount = int32_t(written);
    std::printf("%ld records (%s drawing)\n", written, dashed ? "dashed" : "random");
    Dump("drawing");
    VectorEditStateRecord& v = VectorEdit;
    if (!identifyOnly) {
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
    }
    // The identification passes walk every record for candidates (in the random drawing few are
    // taken, in the dashed one runs and arrowheads abound): the cost of the walk and the batches.
    Time("IdentifyDashLines", [] { return IdentifyDashLines({}); });
    Time("IdentifyArrowLines", [] { return IdentifyArrowLines({}); });
    CloseVectorWorkFile(true);
    std::error_code error;
    fs::remove_all(dir, error);
    return 0;
}
