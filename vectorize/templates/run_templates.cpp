// Run-area templates read from the work file, and their scan-line polygon fill.
#include "vectorize/templates/run_templates.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_work_file.h"
#include "raster_edit/state.h"
#include "services/services.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using platform::gdi::ColorRef;

// Codes of a crossing: an ordinary one, on the row of the edge's upper or lower end, the left or
// right end of a horizontal edge.
enum CrossingCode : int {
    CrossOrdinary = 0,
    CrossUpperEnd = 1,
    CrossLowerEnd = 2,
    CrossLeftEnd = 3,
    CrossRightEnd = 4
};

struct Crossing {
    double x = 0.0;
    double row = 0.0;
    double otherX = 0.0;
    int code = 0;
};

int ColoursUsed() {
    const auto& info = WorkingRaster.BitMapInfo;
    int64_t used = info.bmiHeader.biClrUsed;
    if (used <= 0) used = int64_t(info.bmiColors.size());
    if (used <= 0 && info.bmiHeader.biBitCount <= 8) used = int64_t(1) << info.bmiHeader.biBitCount;
    return int(used);
}

bool InView(int x, int y) {
    const auto& v = PixelAccess.ViewRect;
    return x >= v.left && x <= v.right && y >= v.top && y <= v.bottom;
}

// The paper a template writes: the last colour-table entry, or white in a plain 24-bit raster
// (PutRasterPixel writes white for any index but 0 and 999 there).
int PaperIndex() {
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    if (h.biBitCount == 24 && !WorkingRaster.ColorTable24) return 1;
    return std::max(ColoursUsed() - 1, 0);
}

} // namespace

ColorRef CurrentDrawColourValue() {
    const int index = Colour.DrawColorIndex;
    if (index == TrueColorIndex) return Colour.CurrentColour;
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    if (index >= 0 && size_t(index) < table.size())
        return platform::gdi::Rgb(table[size_t(index)].rgbRed, table[size_t(index)].rgbGreen,
                                  table[size_t(index)].rgbBlue);
    return 0;
}

namespace {

// Puts back one pixel from the save copy in lpEditDib.
void RestorePixel(int x, int y) {
    const uint8_t* saved = VectorizeBuffers.lpEditDib;
    if (!saved) return;
    const int64_t savedStride =
        VectorizeBuffers.EditBufferStride ? VectorizeBuffers.EditBufferStride : WorkingRaster.RasterStride;
    const uint8_t* from = saved + int64_t(y) * savedStride;
    uint8_t* to = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
    switch (WorkingRaster.BitMapInfo.bmiHeader.biBitCount) {
    case 1: {
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        to[x >> 3] = uint8_t((to[x >> 3] & ~bit) | (from[x >> 3] & bit));
        break;
    }
    case 4: {
        const uint8_t mask = (x & 1) ? 0x0F : 0xF0;
        to[x >> 1] = uint8_t((to[x >> 1] & ~mask) | (from[x >> 1] & mask));
        break;
    }
    case 8:
        to[x] = from[x];
        break;
    case 24:
        if (WorkingRaster.ColorTable24) {
            // The saved colour is written as the table entry that holds it (entry 0 when none).
            const auto& table = WorkingRaster.BitMapInfo.bmiColors;
            const uint8_t* p = from + 3 * int64_t(x);
            int entry = 0;
            for (int i = int(table.size()) - 1; i >= 0; --i)
                if (table[size_t(i)].rgbBlue == p[0] && table[size_t(i)].rgbGreen == p[1] &&
                    table[size_t(i)].rgbRed == p[2]) {
                    entry = i;
                    break;
                }
            PutRasterPixel(x, y, entry, WorkingRaster.RasterBits);
        } else {
            std::copy(from + 3 * int64_t(x), from + 3 * int64_t(x) + 3, to + 3 * int64_t(x));
        }
        break;
    default:
        break;
    }
}

// image is the whole raster (WholeRasterRect): its right and bottom are the last column and row.
void FillSpan(const Crossing& first, const Crossing& second, int mode, const platform::gdi::Rect& image) {
    const int row = int(std::clamp(std::floor(first.row), 0.0, double(image.bottom)));
    const int paper = PaperIndex();
    // Columns past either side land on the border column; one step past it stands for them all.
    const double from = std::max(first.x, -1.0), to = std::min(second.x, double(image.right) + 1.0);
    for (double x = from; x <= to; x += 1.0) {
        const int column = int(std::clamp(std::trunc(x), 0.0, double(image.right)));
        if (mode == TemplateFillRestore) {
            // Only the run area was cleared, so restoring outside it would change nothing; the
            // pixels there are left as they are rather than overwritten with colour 0.
            const int viewOnly = PixelAccess.ProcessViewOnly;
            if ((viewOnly == 0 || viewOnly == 1) && InView(column, row)) RestorePixel(column, row);
        } else if (mode == TemplateFillDrawColour) {
            if (Colour.DrawColorIndex < 0) {
                PutRasterPixel(column, row, 0, WorkingRaster.RasterBits);
            } else {
                PixelAccess.DrawColor24 = CurrentDrawColourValue();
                PutRasterPixel(column, row, std::max(Colour.DrawColorIndex, 0), WorkingRaster.RasterBits);
            }
        } else {
            PutRasterPixel(column, row, paper, WorkingRaster.RasterBits);
        }
    }
}

} // namespace

void ApplyTemplatePolygon(platform::gdi::DcHandle /*hdc*/, PointD* points, int count, int mode) {
    WaitCursorScope wait;
    const platform::gdi::Rect image = WholeRasterRect();
    if (!points || count < 2 || !WorkingRaster.RasterBits || image.right < 0 || image.bottom < 0) return;
    count &= ~1;
    double minX = std::numeric_limits<double>::max(), minY = std::numeric_limits<double>::max();
    double maxX = 0.0, maxY = 0.0;
    for (int i = 0; i < count; ++i) {
        points[i].x = std::floor(points[i].x) + 0.5;
        points[i].y = std::floor(points[i].y) + 0.5;
        minX = std::min(minX, points[i].x), maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y), maxY = std::max(maxY, points[i].y);
    }
    for (int i = 0; i < count; i += 2) {
        PointD& a = points[i];
        PointD& b = points[i + 1];
        if (a.y > b.y || (a.y == b.y && a.x > b.x)) std::swap(a, b);
    }
    // A polygon far off the raster would only ever write its border pixels; the rows it can reach
    // are bounded by the image so a hostile record cannot make the scan run for ever.
    const double firstRow = std::max(minY, -1.0);
    const double lastRow = std::min(maxY, double(image.bottom) + 2.0);
    std::vector<Crossing> crossings;
    crossings.reserve(64);
    auto byRowThenX = [](const Crossing& l, const Crossing& r) {
        return l.row != r.row ? l.row < r.row : l.x < r.x;
    };
    for (double y = firstRow; y <= lastRow; y += 0.5) {
        crossings.clear();
        auto add = [&](const Crossing& c) {
            if (int(crossings.size()) < ScanCrossingCapacity) crossings.push_back(c);
        };
        for (int i = 0; i < count; i += 2) {
            const PointD& a = points[i];
            const PointD& b = points[i + 1];
            if (a.x == b.x && a.y == b.y) continue;
            if (!(a.y <= y && y <= b.y)) continue;
            if (a.y == b.y) {
                add({std::floor(a.x), y, std::floor(b.x), CrossLeftEnd});
                add({std::floor(b.x), y, std::floor(a.x), CrossRightEnd});
                continue;
            }
            const double x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
            int code = CrossOrdinary;
            if (std::floor(y) == std::floor(a.y))
                code = CrossUpperEnd;
            else if (std::floor(y) == std::floor(b.y))
                code = CrossLowerEnd;
            add({std::floor(x), y, std::floor(x), code});
        }
        if (minX < 0.0 || minY < 0.0)
            for (Crossing& c : crossings) {
                if (RoundHalfAway(c.row) < 0.0) c.row = 0.0;
                if (RoundHalfAway(c.x) < 0.0) c.x = 0.0;
            }
        std::stable_sort(crossings.begin(), crossings.end(), byRowThenX);
        // Crossings that fall inside a horizontal edge, or that repeat a vertex where one edge ends
        // and the next begins, are pushed off this row so the span runs through.
        for (size_t i = 0; i < crossings.size(); ++i) {
            if (crossings[i].code != CrossLeftEnd) continue;
            const double lo = std::min(crossings[i].x, crossings[i].otherX);
            const double hi = std::max(crossings[i].x, crossings[i].otherX);
            for (size_t j = i + 1; j < crossings.size(); ++j)
                if (crossings[j].code <= CrossLowerEnd && crossings[j].x > lo && crossings[j].x < hi)
                    crossings[j].row += 1.0;
        }
        for (size_t i = 1; i < crossings.size(); ++i)
            if (crossings[i].code != crossings[i - 1].code && crossings[i].x == crossings[i - 1].x)
                crossings[i].row += 1.0;
        std::stable_sort(crossings.begin(), crossings.end(), byRowThenX);
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            if (crossings[i].row > y || crossings[i + 1].row > y) break;
            FillSpan(crossings[i], crossings[i + 1], mode, image);
        }
    }
}

int ApplyTemplates(platform::gdi::DcHandle hdc, int exclusive) {
    if (!VectorWorkFileOpen()) return 0;
    CountVectorEntities(hdc, 0);
    if (VectorStatistics.PolygonTemplate <= 0) return 0;
    ShowStatusMessage("Applying Templates");
    ShowProgressStep(0);
    ShowProgressStep(1);
    const int64_t total = VectorStore.VectorRecordCount;
    const int64_t tenth = (total + 10) / 10;

    const platform::gdi::Rect run = ClippedViewRect();
    if (exclusive == 0) {
        const int paper = PaperIndex();
        for (int y = run.top; y <= run.bottom; ++y)
            for (int x = run.left; x <= run.right; ++x)
                PutRasterPixel(x, y, paper, WorkingRaster.RasterBits);
        ShowProgressStep(1);
    }

    std::vector<PointD> edges;
    edges.reserve(TemplatePointCapacity);
    auto applyTemplate = [&] {
        if (edges.empty()) return;
        double lx = edges[0].x, ly = edges[0].y, hx = lx, hy = ly;
        for (size_t i = 0; i < edges.size(); i += 2) {
            lx = std::min(lx, edges[i].x), hx = std::max(hx, edges[i].x);
            ly = std::min(ly, edges[i].y), hy = std::max(hy, edges[i].y);
        }
        const double boxLeft = std::floor(lx), boxTop = std::floor(ly);
        const double boxRight = std::ceil(hx), boxBottom = std::ceil(hy);
        const bool meets = boxLeft <= run.right && boxRight >= run.left && boxTop <= run.bottom &&
                           boxBottom >= run.top && run.left <= run.right && run.top <= run.bottom;
        if (meets) ApplyTemplatePolygon(hdc, edges.data(), int(edges.size()), exclusive);
    };

    int64_t index = 0;
    int64_t sinceStep = 0;
    auto read = [&](int64_t i) {
        if (++sinceStep >= tenth) {
            sinceStep = 0;
            ShowProgressStep(1);
        }
        return ReadVectorRecord(i) == 0;
    };
    while (index < total && read(index)) {
        const VectorRecord first = VectorStore.VectorRecordBuffer;
        ++index;
        if (first.type != kVectorPolygonTemplate || first.part != 1) continue;
        edges.clear();
        edges.push_back({first.x1, first.y1});
        edges.push_back({first.x2, first.y2});
        while (index < total && read(index)) {
            const VectorRecord& r = VectorStore.VectorRecordBuffer;
            if (r.type == -kVectorPolygonTemplate) {
                ++index;
                continue;
            }
            if (r.type != kVectorPolygonTemplate || r.part != 2) break; // read again by the outer walk
            if (int(edges.size()) < TemplatePointCapacity) {
                edges.push_back({r.x1, r.y1});
                edges.push_back({r.x2, r.y2});
            }
            ++index;
        }
        applyTemplate();
    }
    RewindVectorWorkFile();
    ShowProgressStep(2);
    ShowProgressStep(0);
    return 0;
}
