// The square raster pen and the walkers that drive it along lines, arcs, rectangles and polygons.
#include "raster_edit/raster_pen.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

// Changes or samples the working raster pixel by pixel along a geometric path. Lines and arcs
// share one walk for several modes: 0 stamps the pen, 4 hands the pixels to a colour vote, and 5
// collects width measurements that WidthClassOf reduces to one class. The drawing functions check
// for a raster, file an undo step where one is wanted, resolve the ink once through PenInkIndex
// and then send their pixels through Stamp, which does the clipping. Ink, pen width and
// draw-or-erase come from shared state, so they must be set before a call.
RasterPenState RasterPen;
// The samplers are callables that may be unset: the walkers test the one they need and return 0
// without it.
RasterPenSamplersState RasterPenSamplers;

namespace {

constexpr double kPi = 3.1415926535897;
constexpr int64_t kLongestLine = int64_t(1) << 22;
using platform::gdi::Rect;

bool HaveRaster() {
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    return WorkingRaster.RasterBits != nullptr && h.biWidth > 0 && RasterHeight() > 0;
}

// The table entries an indexed raster (or a 24-bit raster with a table) actually has.
size_t TableSize() {
    return WorkingRaster.BitMapInfo.bmiColors.size();
}

bool IndexedRaster() {
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    // A 24-bit raster counts as indexed when it carries a colour table, so its ink is checked
    // against that table too.
    return bits != 24 || WorkingRaster.ColorTable24 == 1;
}

// Compares squared distances in red, green and blue, which needs no root to find the least. Of
// equally near entries the first wins, and an empty table gives 0.
int NearestTableEntry(platform::gdi::ColorRef c) {
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    const int r = platform::gdi::GetRValue(c), g = platform::gdi::GetGValue(c), b = platform::gdi::GetBValue(c);
    int best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    for (size_t i = 0; i < table.size(); ++i) {
        const long dr = table[i].rgbRed - r, dg = table[i].rgbGreen - g, db = table[i].rgbBlue - b;
        const long d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) bestDistance = d, best = int(i);
    }
    return best;
}

// One pixel of the footprint, already known to lie on the image.
void PenPixel(int x, int y, int ink) {
    // With another value than 1 the same footprint becomes an eraser: the pixel is cleared and the
    // ink is ignored.
    if (RasterPen.RasterPenDraw == 1) {
        PixelAccess.DrawColor24 = Colour.CurrentColour;
        (void)PutRasterPixel(x, y, ink, WorkingRaster.RasterBits);
    } else {
        (void)ClearRasterPixel(x, y, WorkingRaster.RasterBits);
    }
}

void Stamp(int x, int y, int width, int ink) {
    if (width <= 0) return;
    // An even width has no middle pixel, so the extra one goes right and down: width 4 covers x -
    // 1 to x + 2, width 5 covers x - 2 to x + 2, and width 1 just x.
    const int h = width / 2;
    const int l = (width % 2 == 0) ? h - 1 : h;
    const int64_t imageWidth = WorkingRaster.BitMapInfo.bmiHeader.biWidth;
    const int64_t imageHeight = RasterHeight();
    // The sums are made in 64 bits and cut to the image, so a stamp wholly outside ends with left
    // greater than right, or top greater than bottom, and draws nothing.
    const int64_t left = std::max<int64_t>(int64_t(x) - l, 0), right = std::min<int64_t>(int64_t(x) + h, imageWidth - 1);
    const int64_t top = std::max<int64_t>(int64_t(y) - l, 0), bottom = std::min<int64_t>(int64_t(y) + h, imageHeight - 1);
    for (int64_t row = top; row <= bottom; ++row)
        for (int64_t column = left; column <= right; ++column)
            PenPixel(int(column), int(row), ink);
}

// The undo step before a change; a failed step stops the change, so UnDo never puts back a copy
// older than what the pen drew over.
bool UndoStep(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    auto clampInt = [](int64_t v) {
        return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2));
    };
    return SaveRasterEdit(clampInt(left), clampInt(top), clampInt(right), clampInt(bottom)) == 0;
}

// Image coordinates far beyond any raster are kept within a range whose walk still ends.
int64_t Bounded(double v) {
    if (!std::isfinite(v)) return 0;
    // The cast drops the fraction towards zero, so callers that need a particular rounding apply
    // it first. A value that is not finite has already become 0.
    return int64_t(std::clamp(v, -4.0e6, 4.0e6));
}

// The direction code of a neighbour step: 0 (-1, -1), 1 (0, -1), 2 (1, -1), 3 (1, 0), 4 (1, 1),
// 5 (0, 1), 6 (-1, 1), 7 (-1, 0); -1 for no step.
int StepDirection(int dx, int dy) {
    // Both steps must lie between -1 and 1, since they index the table directly; callers check
    // that first. A step of (1, 0) reads codes[2][1], which is 3.
    static constexpr int codes[3][3] = {{0, 7, 6}, {1, -1, 5}, {2, 3, 4}}; // [dx + 1][dy + 1]
    return codes[dx + 1][dy + 1];
}

} // namespace

int PenInkIndex() {
    const int index = Colour.DrawColorIndex;
    // A negative index falls back to entry 0 before the index is compared, as unsigned, with the
    // table size.
    if (index <= -1) return 0;
    if (!IndexedRaster()) return index == TrueColorIndex ? TrueColorIndex : index;
    // An index the table does not have is replaced by the entry nearest to the current colour, so
    // the value written to an indexed raster stays within its table.
    if (index == TrueColorIndex || size_t(index) >= TableSize()) return NearestTableEntry(Colour.CurrentColour);
    return index;
}

int LineWalkDirection(int x1, int y1, int x2, int y2) {
    // Ordering the ends from top to bottom leaves only the angles of one half turn. From (0, 0) to
    // (0, 10) the angle is -90 and the code 5; to (10, 10) it is -135 and the code 4. A level line
    // gives 0 or 180, and both mean 7.
    if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
    const double a = std::atan2(double(y1) - y2, double(x1) - x2) * 180.0 / kPi;
    if (a > -22.5) return 7;
    if (a > -67.5) return 6;
    if (a > -122.5) return 5;
    if (a > -157.5) return 4;
    return 3;
}

int WidthClassOf(const int32_t (&histogram)[256], int count) {
    // Bin 0 collects the points without a measured width and never wins. Of equally frequent
    // widths the smaller is kept, and with no width at all best stays 0, which leads to class 3.
    int best = 0;
    for (int w = 1; w <= 24; ++w)
        if (histogram[w] > 0 && (best == 0 || histogram[w] > histogram[best])) best = w;
    int widthClass = best <= 5 ? 3 : (best <= 8 ? 6 : (best <= 11 ? 9 : 12));
    // A walk too short to show its own width gets the usual line of the raster's resolution.
    if (widthClass > 0.5 * count) widthClass = 3 * std::max(1, WorkingRaster.RasterDpi[0] / 200);
    return widthClass;
}

int TraceLinePixels(int x1, int y1, int x2, int y2, int mode, int saveUndo) {
    if (mode != 0 && mode != 4 && mode != 5 && mode != 6) return 0;
    if (!HaveRaster()) return -2;
    // The walk runs downwards whichever end was given first, so sy is never negative while there
    // are rows to cross.
    if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
    if (mode == 6) {
        // Only the low 16 bits of the probe's answer are passed on.
        const auto& probe = RasterPenSamplers.ProbeArrowheads;
        return probe ? probe(x1, y1, x2, y2) & 0xFFFF : 0;
    }
    const auto& vote = RasterPenSamplers.VotePixelColor;
    const auto& measure = RasterPenSamplers.MeasureLineWidthAt;
    if ((mode == 4 && !vote) || (mode == 5 && !measure)) return 0;
    const int direction = LineWalkDirection(x1, y1, x2, y2);
    const int width = ApplicationDefaults.RasterPenWidth;
    const int ink = PenInkIndex();
    const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    const bool xMajor = adx >= ady;
    const int64_t major = std::max(adx, ady), minor = std::min(adx, ady);
    // No drawing of any size comes near this many steps; a walk of it is refused rather than run.
    if (major > kLongestLine) return 0;
    // Only drawing changes the raster, so sampling modes file no step. The refusal of overlong
    // lines comes before this, so it leaves no step behind for a line that was not drawn.
    if (mode == 0 && saveUndo == 1 && !UndoStep(std::min(x1, x2), y1, std::max(x1, x2), y2)) return -1;
    int32_t histogram[256] = {};
    int count = 0;
    // Pixels off the image are skipped by the stamp and by the samplers; far off it the walk does
    // not act at all.
    int64_t x = x1, y = y1;
    // An integer error term decides when the shorter axis advances. For dx = 5 and dy = 2 it
    // starts at -1 and the walk visits (0, 0), (1, 0), (2, 1), (3, 1), (4, 2), (5, 2): major + 1
    // points with both ends included.
    int64_t err = 2 * minor - major;
    const int64_t imageWidth = WorkingRaster.BitMapInfo.bmiHeader.biWidth, imageHeight = RasterHeight();
    const int64_t reachX = imageWidth + width + 1;
    const int64_t reachY = imageHeight + width + 1;
    for (int64_t i = 0; i <= major; ++i) {
        if (mode == 0) {
            if (x >= -width - 1 && x <= reachX && y >= -width - 1 && y <= reachY) Stamp(int(x), int(y), width, ink);
        } else {
            const bool onImage = x >= 0 && x < imageWidth && y >= 0 && y < imageHeight;
            if (mode == 4) {
                if (onImage) (void)vote(int(x), int(y), WorkingRaster.RasterBits);
            } else {
                // Points off the image count as well and go into bin 0, so count is the length of
                // the walk and not the number of measured widths.
                ++count;
                const int w = onImage ? measure(int(x), int(y), WorkingRaster.RasterBits, direction, 1) : 0;
                if (w >= 0 && w < 256) ++histogram[w];
            }
        }
        if (err < 0) {
            if (xMajor)
                x += sx;
            else
                y += sy;
            err += 2 * minor;
        } else {
            x += sx, y += sy;
            err += 2 * (minor - major);
        }
    }
    return mode == 5 ? WidthClassOf(histogram, count) : 0;
}

int TraceArcPixels(double cx, double cy, double r, double sx, double sy, double ex, double ey, int mode) {
    if (r == 0 || (mode != 0 && mode != 4 && mode != 5)) return 0;
    if (!HaveRaster()) return -2;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r)) return 0;
    const auto& vote = RasterPenSamplers.VotePixelColor;
    const auto& measure = RasterPenSamplers.MeasureLineWidthAt;
    if ((mode == 4 && !vote) || (mode == 5 && !measure)) return 0;
    // The step covers the box of the whole circle even when only a part of it is drawn.
    if (mode == 0 && !UndoStep(Bounded(cx - r), Bounded(cy - r), Bounded(cx + r), Bounded(cy + r))) return -1;
    const int width = ApplicationDefaults.RasterPenWidth;
    const int ink = PenInkIndex();
    const bool full = sx + sy + ex + ey == 0;
    double as = 360.0, ae = 0.0;
    if (!full) {
        as = std::atan2(sy - cy, sx - cx) * 180.0 / kPi;
        ae = std::atan2(ey - cy, ex - cx) * 180.0 / kPi;
        if (as < 0) as += 360.0;
        if (ae < 0) ae += 360.0;
        // The walk goes upwards from the end angle to the start angle, so the end must be the
        // smaller. With the start at 10 and the end at 350 degrees, the end becomes -10 and the
        // sweep is 20 degrees, not 340 the other way round.
        if (as < ae) ae -= 360.0;
    }
    const double radius = std::fabs(r);
    // One pixel of arc length a step; a circle far larger than any raster is walked no finer than
    // a bounded number of steps.
    const double step = std::max(360.0 / (2.0 * kPi * radius), 360.0 / 4.0e6);
    const int64_t imageWidth = WorkingRaster.BitMapInfo.bmiHeader.biWidth, imageHeight = RasterHeight();
    int32_t histogram[256] = {};
    int count = 0;
    bool first = true;
    int64_t previousX = 0, previousY = 0;
    // The limit lies one step beyond the start angle, so rounding in the repeated addition does
    // not leave the last point out.
    for (double theta = ae; theta <= as + step; theta += step) {
        double px, py;
        if (first && !full) {
            // The first point is the given end itself, not its projection on the circle, so the
            // arc joins whatever else ends there.
            px = ex, py = ey;
        } else {
            const double a = theta * kPi / 180.0;
            px = cx + r * std::cos(a), py = cy + r * std::sin(a);
        }
        const int64_t x = Bounded(RoundHalfAway(px)), y = Bounded(RoundHalfAway(py));
        const bool onImage = x >= 0 && x < imageWidth && y >= 0 && y < imageHeight;
        if (mode == 0) {
            Stamp(int(x), int(y), width, ink);
        } else if (mode == 4) {
            if (onImage) (void)vote(int(x), int(y), WorkingRaster.RasterBits);
        } else {
            // The first point is its own previous one: no step, no direction.
            const int64_t dx = first ? 0 : x - previousX, dy = first ? 0 : y - previousY;
            if (std::llabs(dx) <= 1 || std::llabs(dy) <= 1) {
                // A longer step would index outside StepDirection's table, so it gets -1 instead.
                // That point, like one that rounds to the same pixel as the point before, is not
                // measured and lands in bin 0.
                const int direction = std::llabs(dx) <= 1 && std::llabs(dy) <= 1 ? StepDirection(int(dx), int(dy)) : -1;
                ++count;
                const int w = onImage && direction >= 0
                                  ? measure(int(x), int(y), WorkingRaster.RasterBits, direction, 1)
                                  : 0;
                if (w >= 0 && w < 256) ++histogram[w];
            }
        }
        previousX = x, previousY = y;
        first = false;
    }
    return mode == 5 ? WidthClassOf(histogram, count) : 0;
}

int DrawRasterRectangle(int x1, int y1, int x2, int y2) {
    if (!HaveRaster()) return -2;
    const int left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (!UndoStep(left, top, right, bottom)) return -1;
    const Rect image = WholeRasterRect();
    const int width = ApplicationDefaults.RasterPenWidth;
    const int ink = PenInkIndex();
    // Only the part of a side that can reach the image is walked.
    const int reach = width + 1;
    // Clipping happens after the undo step and allows for the pen's reach, so a side just outside
    // the image still shows the part of its width that touches it.
    const int64_t fromY = std::max<int64_t>(top, int64_t(image.top) - reach);
    const int64_t toY = std::min<int64_t>(bottom, int64_t(image.bottom) + reach);
    // Both pairs of sides include the corners, which are therefore stamped twice with the same
    // ink.
    for (int64_t y = fromY; y <= toY; ++y) {
        Stamp(left, int(y), width, ink);
        Stamp(right, int(y), width, ink);
    }
    const int64_t fromX = std::max<int64_t>(left, int64_t(image.left) - reach);
    const int64_t toX = std::min<int64_t>(right, int64_t(image.right) + reach);
    for (int64_t x = fromX; x <= toX; ++x) {
        Stamp(int(x), top, width, ink);
        Stamp(int(x), bottom, width, ink);
    }
    return 0;
}

// The pen is stamped at every pixel of the area, so a width above 1 also grows the fill: width 3
// adds one pixel on each side, width 1 fills exactly the rectangle, and 0 or less draws nothing.
int FillRasterRectangle(int x1, int y1, int x2, int y2, int penWidth, int saveUndo) {
    if (!HaveRaster()) return -2;
    const int left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (saveUndo == 1 && !UndoStep(left, top, right, bottom)) return -1;
    const Rect image = WholeRasterRect();
    const int ink = PenInkIndex();
    const int reach = std::max(penWidth, 0) + 1;
    const int64_t fromY = std::max<int64_t>(top, int64_t(image.top) - reach);
    const int64_t toY = std::min<int64_t>(bottom, int64_t(image.bottom) + reach);
    const int64_t fromX = std::max<int64_t>(left, int64_t(image.left) - reach);
    const int64_t toX = std::min<int64_t>(right, int64_t(image.right) + reach);
    for (int64_t y = fromY; y <= toY; ++y)
        for (int64_t x = fromX; x <= toX; ++x)
            Stamp(int(x), int(y), penWidth, ink);
    return 0;
}

int FillRasterPolygon(const std::vector<PointD>& vertices, int saveUndo) {
    if (!HaveRaster()) return -2;
    if (vertices.size() < 3) return 0;
    double minX = vertices[0].x, maxX = minX, minY = vertices[0].y, maxY = minY;
    for (const PointD& p : vertices) {
        // One coordinate that is not finite rejects the polygon before the undo step is filed and
        // before anything is drawn.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return 0;
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    if (saveUndo == 1 &&
        !UndoStep(Bounded(std::floor(minX)) - 1, Bounded(std::floor(minY)) - 1, Bounded(std::ceil(maxX)) + 1,
                  Bounded(std::ceil(maxY)) + 1))
        return -1;
    const Rect image = WholeRasterRect();
    const int ink = PenInkIndex();
    const int64_t firstRow = std::max<int64_t>(Bounded(std::floor(minY)), image.top);
    const int64_t lastRow = std::min<int64_t>(Bounded(std::ceil(maxY)), image.bottom);
    std::vector<double> crossings;
    for (int64_t row = firstRow; row <= lastRow; ++row) {
        // The row's pixel centres are inside where an odd number of edges lies to their left.
        const double y = double(row);
        crossings.clear();
        for (size_t i = 0; i < vertices.size(); ++i) {
            const PointD& a = vertices[i];
            // The last vertex is joined to the first, so the list may be open. If it is closed
            // already, the extra edge has no height and gives no crossing.
            const PointD& b = vertices[(i + 1) % vertices.size()];
            // An edge includes its upper end but not its lower one, so a vertex shared by two
            // edges is not counted twice on the way through, and level edges drop out, which also
            // keeps the divisor from being 0. A square from (0, 0) to (4, 4) fills rows 0 to 3.
            if ((a.y <= y && b.y > y) || (b.y <= y && a.y > y))
                crossings.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Only pixel centres between the two crossings are taken: 2.3 and 6.7 give columns 3
            // to 6.
            const int64_t from = std::max<int64_t>(Bounded(std::ceil(crossings[i])), image.left);
            const int64_t to = std::min<int64_t>(Bounded(std::floor(crossings[i + 1])), image.right);
            for (int64_t x = from; x <= to; ++x)
                Stamp(int(x), int(row), 1, ink);
        }
    }
    return 0;
}

// Returns 100 points 3.6 degrees apart without repeating the first; FillRasterPolygon closes such
// a list itself. The chords run slightly inside the circle, by about half a pixel at a radius of
// 1000.
std::vector<PointD> CirclePolygon(double cx, double cy, double r) {
    std::vector<PointD> points;
    points.reserve(100);
    double angle = 0.0;
    for (int i = 0; i < 100; ++i) {
        const double a = angle * kPi / 180.0;
        points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        angle += 3.6;
    }
    return points;
}
