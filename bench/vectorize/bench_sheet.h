// What the vectorization benchmarks share: the synthetic A1/A0 line sheets drawn with the
// platform's pens, the bitmap written for potrace, potrace's time on it, and the peak memory.
#pragma once

#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench_sheet {

struct Sheet {
    const char* name;
    int width;
    int height;
};
inline constexpr Sheet A1{"A1", 7027, 9933};
inline constexpr Sheet A0{"A0", 9933, 14043};

struct Random {
    uint32_t state = 12345;
    uint32_t Next() { return state = state * 1664525u + 1013904223u; }
    int Below(int n) { return int((Next() >> 8) % uint32_t(n)); }
    double Unit() { return double(Next() >> 8) / double(1u << 24); }
};

inline void Stroke(int x1, int y1, int x2, int y2, int width) {
    using namespace platform::gdi;
    const PenHandle pen = CreatePen(0, width, Rgb(0, 0, 0));
    const GdiObject old = SelectObject(WorkingRaster.RasterDC, pen);
    MoveToEx(WorkingRaster.RasterDC, x1, y1, nullptr);
    LineTo(WorkingRaster.RasterDC, x2, y2);
    SelectObject(WorkingRaster.RasterDC, old);
    DeleteObject(pen);
}

// What DrawSheet drew, in raster pixels with a pixel's centre at +0.5: a line from (x1, y1) to
// (x2, y2), a circle, or the quarter arc of a circle from its right-hand point up to its top.
struct DrawnStroke {
    enum Shape { Line, Circle, QuarterArc } shape;
    double x1, y1, x2, y2; // line ends; circle and arc: centre (x1, y1), radius x2
    int width;
};

// Lines (mostly orthogonal, as drawings are), arcs and text-like clusters of short strokes, their
// number in proportion to the sheet's area so that every sheet has the same ink density. With
// `drawn`, what was drawn is appended to it.
inline void DrawSheet(const Sheet& sheet, std::vector<DrawnStroke>* drawn = nullptr) {
    using namespace platform::gdi;
    Random random;
    const double scale = double(sheet.width) * sheet.height / (double(A1.width) * A1.height);
    const int lines = int(3000 * scale), arcs = int(400 * scale), words = int(2500 * scale);
    for (int i = 0; i < lines; ++i) {
        const int x = random.Below(sheet.width - 40) + 20, y = random.Below(sheet.height - 40) + 20;
        const int length = 60 + random.Below(1400);
        const int kind = random.Below(10);
        int x2 = x, y2 = y;
        if (kind < 4)
            x2 = std::min(sheet.width - 20, x + length);
        else if (kind < 8)
            y2 = std::min(sheet.height - 20, y + length);
        else {
            x2 = std::min(sheet.width - 20, x + random.Below(length));
            y2 = std::min(sheet.height - 20, y + random.Below(length));
        }
        const int width = 1 + random.Below(5);
        Stroke(x, y, x2, y2, width);
        if (drawn) drawn->push_back({DrawnStroke::Line, x + 0.5, y + 0.5, x2 + 0.5, y2 + 0.5, width});
    }
    const GdiObject oldBrush = SelectObject(WorkingRaster.RasterDC, GetStockObject(NULL_BRUSH));
    for (int i = 0; i < arcs; ++i) {
        const int r = 20 + random.Below(300);
        const int cx = r + 30 + random.Below(sheet.width - 2 * r - 60),
                  cy = r + 30 + random.Below(sheet.height - 2 * r - 60);
        const int width = 1 + random.Below(4);
        const PenHandle pen = CreatePen(0, width, Rgb(0, 0, 0));
        const GdiObject old = SelectObject(WorkingRaster.RasterDC, pen);
        const bool circle = random.Below(2);
        if (circle)
            Ellipse(WorkingRaster.RasterDC, cx - r, cy - r, cx + r, cy + r);
        else
            Arc(WorkingRaster.RasterDC, cx - r, cy - r, cx + r, cy + r, cx + r, cy, cx, cy - r);
        if (drawn)
            drawn->push_back({circle ? DrawnStroke::Circle : DrawnStroke::QuarterArc, double(cx), double(cy),
                              double(r), 0.0, width});
        SelectObject(WorkingRaster.RasterDC, old);
        DeleteObject(pen);
    }
    SelectObject(WorkingRaster.RasterDC, oldBrush);
    for (int i = 0; i < words; ++i) {
        int x = random.Below(sheet.width - 200) + 20;
        const int y = random.Below(sheet.height - 60) + 20;
        const int letters = 3 + random.Below(8);
        for (int c = 0; c < letters; ++c, x += 16)
            for (int s = 0; s < 3; ++s) {
                const int ax = x + random.Below(10), ay = y + random.Below(20);
                const int bx = x + random.Below(10), by = y + random.Below(20);
                Stroke(ax, ay, bx, by, 2);
                if (drawn) drawn->push_back({DrawnStroke::Line, ax + 0.5, ay + 0.5, bx + 0.5, by + 0.5, 2});
            }
    }
}

// The working raster as a PBM file (potrace's input).
inline bool WritePbm(const std::string& path, int width, int height) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P4\n%d %d\n", width, height);
    const size_t rowBytes = size_t(width + 7) / 8;
    std::string row(rowBytes, '\0');
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
        for (size_t i = 0; i < rowBytes; ++i)
            row[i] = char(~src[i]); // the raster's 1 is white, the bitmap's 1 is black
        std::fwrite(row.data(), 1, rowBytes, f);
    }
    return std::fclose(f) == 0;
}

inline double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

inline double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The processor time this process has used, in seconds: less disturbed than the wall clock by
// other work on the machine.
inline double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// potrace's time on the bitmap, or a negative value when it cannot be run; `cpu` receives its
// processor time (user and system).
inline double TimePotrace(const std::string& input, const std::string& output, double* cpu = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execlp("potrace", "potrace", "-b", "svg", "-o", output.c_str(), input.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child <= 0 || wait4(child, &status, 0, &usage) != child) return -1.0;
    const double seconds = Seconds(start);
    if (cpu)
        *cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

} // namespace bench_sheet
