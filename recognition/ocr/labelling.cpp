// Scan-and-fill labelling with fixed tables, and the cutting of touching characters.
#include "recognition/ocr/labelling.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "raster_edit/state.h"
#include "recognition/ocr/state.h"
#include "recognition/ocr/text_acceptance.h"
#include "services/services.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <numeric>
#include <vector>

namespace {

constexpr int kStackCapacity = 3998;
constexpr int kStackMoveAt = 2980;
constexpr int kStackCutAt = 3980;

struct Fill {
    std::array<ObjectPoint, kStackCapacity> stack;
    int count = 0;
    std::array<ObjectPoint, kStackCapacity> work;
    ObjectBoxRecord box;
    bool overflowed = false;
    platform::gdi::Rect view;
    uint8_t* bits = nullptr;
    // The objects of this call get POINT records in the drawing (Ctrl+Shift+O, a drawing open);
    // one failed write ends the marking, not the labelling.
    bool markObjects = false;
    // Every pixel of the object filled last, while a recognition pass labels (keepPoints): an
    // object too large for a character may be a line with text on it.
    bool keepPoints = false;
    std::vector<ObjectPoint> points;
    // While a recognition pass labels the sheet, what it finds waits here before it takes places
    // in the table: a drawing holds many more objects than it holds letters, and only those that
    // may be text, or lie beside something that may, are worth a place.
    bool staging = false;
    std::vector<std::pair<ObjectBoxRecord, ObjectSeedRecord>> staged;
    // 1-bit rasters whose one bit value is ink for the pass and the other paper.
    bool oneBit = false, inkIsSet = false;
    // Clearing an ink pixel of such a raster flips its bit (paper is the other bit value).
    bool flipClears = false;
    int64_t stride = 0;
};

// Which bit value is ink in a 1-bit raster for the pass (the palette and the active colour
// decide); false when both or neither are.
bool OneBitInk(bool* inkIsSet) {
    if (WorkingRaster.BitMapInfo.bmiHeader.biBitCount != 1) return false;
    auto& s = PixelAccess;
    const int savedIndex = s.LastTestedIndex;
    const auto savedColor = s.LastTestedColor;
    const uint8_t clear = 0x00, set = 0x80;
    const bool clearInk = TestRasterPixel(0, 0, &clear) == 1, setInk = TestRasterPixel(0, 0, &set) == 1;
    s.LastTestedIndex = savedIndex, s.LastTestedColor = savedColor;
    *inkIsSet = setInk;
    return clearInk != setInk;
}

Fill& FillTables() {
    static Fill fill; // fixed tables: nothing is allocated per object
    return fill;
}

bool InView(const Fill& f, int x, int y) {
    return x >= f.view.left && x <= f.view.right && y >= f.view.top && y <= f.view.bottom;
}

void Visit(Fill& f, int x, int y) {
    if (!InView(f, x, y) || f.count >= kStackCapacity) return;
    // Gathering an object's points again ends with a full list: what the fill would take after
    // that is nowhere used (a piece of a line network reaches thousands of the line's pixels).
    if (Ocr.CollectObjectPoints == 1 && Ocr.ObjectPointCount >= kObjectPointCapacity) return;
    // A 1-bit raster's ink is its set bits: tested in place, as every neighbour of every ink pixel
    // is tested.
    if (f.oneBit) {
        if (((f.bits[int64_t(y) * f.stride + (x >> 3)] & (0x80 >> (x & 7))) != 0) != f.inkIsSet) return;
    } else if (TestRasterPixel(x, y, f.bits) != 1) {
        return;
    }
    f.stack[size_t(f.count++)] = {x, y};
    if (f.flipClears)
        f.bits[int64_t(y) * f.stride + (x >> 3)] ^= uint8_t(0x80 >> (x & 7));
    else
        ClearRasterPixel(x, y, f.bits);
    if (f.keepPoints) f.points.push_back({x, y});
    if (Ocr.CollectObjectPoints == 1 && Ocr.ObjectPointCount < kObjectPointCapacity)
        Ocr.ObjectPointList[size_t(Ocr.ObjectPointCount++)] = {x, y};
}

void Widen(Fill& f, const ObjectPoint& p) {
    f.box.left = std::min(f.box.left, p.x), f.box.right = std::max(f.box.right, p.x);
    f.box.top = std::min(f.box.top, p.y), f.box.bottom = std::max(f.box.bottom, p.y);
}

void TryNeighbours(Fill& f, const ObjectPoint& p) {
    static constexpr int dx[8] = {-1, 1, 1, -1, 0, 1, 0, -1};
    static constexpr int dy[8] = {-1, -1, 1, 1, -1, 0, 1, 0};
    for (int k = 0; k < 8; ++k) Visit(f, p.x + dx[k], p.y + dy[k]);
}

void FillObject(Fill& f, int x, int y) {
    f.count = 0;
    f.overflowed = false;
    f.box = {x, y, x, y};
    f.points.clear();
    Ocr.ObjectPointCount = 0;
    Visit(f, x, y);
    while (f.count > 0) {
        const ObjectPoint p = f.stack[size_t(--f.count)];
        Widen(f, p);
        TryNeighbours(f, p);
        if (f.count <= kStackMoveAt) continue;
        // A large frontier moves aside so the stack can go on; points cut back stay cleared and
        // whatever ink they led to is found by the scan as further objects.
        const int moved = f.count;
        std::copy_n(f.stack.begin(), moved, f.work.begin());
        f.count = 0;
        Ocr.ObjectPointCount = 0;
        for (int i = 0; i < moved; ++i) {
            Widen(f, f.work[size_t(i)]);
            TryNeighbours(f, f.work[size_t(i)]);
            if (f.count > kStackCutAt) {
                f.count = kStackMoveAt;
                f.overflowed = true;
            }
        }
    }
}

bool WorkInk(int x, int y) {
    if (Ocr.RasterWorkCopy == nullptr) return false;
    if (x < 0 || y < 0 || x >= WorkingRaster.BitMapInfo.bmiHeader.biWidth || y >= RasterHeight()) return false;
    return TestRasterPixel(x, y, Ocr.RasterWorkCopy) == 1;
}

void SetWork(int x, int y, bool ink) {
    if (Ocr.RasterWorkCopy == nullptr) return;
    if (x < 0 || y < 0 || x >= WorkingRaster.BitMapInfo.bmiHeader.biWidth || y >= RasterHeight()) return;
    if (ink)
        PutRasterPixel(x, y, OcrInkIndex(), Ocr.RasterWorkCopy);
    else
        ClearRasterPixel(x, y, Ocr.RasterWorkCopy);
}

bool TableFull() {
    return !FillTables().staging && TextStrings.RasterObjectLast >= kRasterObjectLastMax;
}

// The object's POINT record at the middle of its box. The pixels collected again for one object
// (recognition, training samples) were marked when they were first labelled.
void MarkObject(const ObjectBoxRecord& box) {
    Fill& f = FillTables();
    if (!f.markObjects || Ocr.CollectObjectPoints == 1) return;
    const double x = (double(box.left) + double(box.right)) / 2.0;
    const double y = (double(box.top) + double(box.bottom)) / 2.0;
    SeekVectorWorkFileEnd();
    if (AppendVectorRecord(kVectorPoint, x, y, x, y, 1) != 0) f.markObjects = false;
}

void StoreObject(const ObjectBoxRecord& box, const ObjectSeedRecord& seed) {
    Fill& f = FillTables();
    if (f.staging) {
        f.staged.push_back({box, seed});
        return;
    }
    const int32_t i = ++TextStrings.RasterObjectLast;
    Ocr.ObjectBox[size_t(i)] = box;
    Ocr.ObjectSeed[size_t(i)] = seed;
    Ocr.Characters[size_t(i)] = CharacterRecord{};
    MarkObject(box);
}

// How many objects the labelling has stored or staged so far.
int64_t StoredSoFar() {
    const Fill& f = FillTables();
    return f.staging ? int64_t(f.staged.size()) : int64_t(TextStrings.RasterObjectLast);
}

// An ink pixel of the piece in the work copy, passing over a stroke that enters from above.
bool PieceSeed(const ObjectBoxRecord& b, ObjectPoint* seed) {
    bool chain = false;
    ObjectPoint last{};
    bool any = false;
    ObjectPoint first{};
    for (int y = b.top; y <= b.bottom; ++y) {
        for (int x = b.left; x <= b.right; ++x) {
            if (!WorkInk(x, y)) continue;
            if (!any) any = true, first = {x, y};
            if (y == b.top) {
                if (WorkInk(x - 1, y - 1) || WorkInk(x, y - 1) || WorkInk(x + 1, y - 1)) {
                    chain = true, last = {x, y};
                    continue;
                }
                *seed = {x, y};
                return true;
            }
            if (chain && y == last.y + 1 && std::abs(x - last.x) <= 1) {
                last = {x, y};
                continue;
            }
            *seed = {x, y};
            return true;
        }
    }
    if (any) *seed = first;
    return any;
}

void StorePiece(int left, int right, const ObjectBoxRecord& object, const ObjectSeedRecord& objectSeed) {
    if (right < left || TableFull()) return;
    ObjectBoxRecord box{left, object.top, right, object.bottom};
    ObjectPoint p{};
    if (!PieceSeed(box, &p)) return;
    ObjectSeedRecord seed = objectSeed;
    seed.x = p.x, seed.y = p.y;
    StoreObject(box, seed);
}

int CountColumn(int c, int top, int bottom, int* row) {
    int n = 0;
    for (int y = top; y <= bottom; ++y)
        if (WorkInk(c, y)) ++n, *row = y;
    return n;
}

// Cuts a wide object into pieces at its thinnest columns. The number of pieces stored.
int SplitColumns(const ObjectBoxRecord& o, const ObjectSeedRecord& seed) {
    ShowStatusMessage("Splitting Chars");
    const double r = ApplicationDefaults.OcrSplitRatio;
    const int w = o.right - o.left + 1, h = o.bottom - o.top + 1;
    int total = 0, inner = 0;
    // A double line crosses every inner column twice; a thinned letter of diagonal strokes (the
    // w of a round face) may hold twice as many inner pixels as columns all told, but not in
    // every column.
    bool twoInEveryColumn = true;
    for (int x = o.left; x <= o.right; ++x) {
        int column = 0;
        for (int y = o.top; y <= o.bottom; ++y)
            if (WorkInk(x, y)) {
                ++total;
                if (x >= o.left + 3 && x <= o.right - 3 && y >= o.top + 3 && y <= o.bottom - 3) ++inner, ++column;
            }
        if (x >= o.left + 3 && x <= o.right - 3 && column != 2) twoInEveryColumn = false;
    }
    const int innerColumns = std::max(0, (o.right - 3) - (o.left + 3) + 1);
    const bool doubleLine = inner == 2 * innerColumns && twoInEveryColumn;
    if (total <= w + 2 || inner < 3 || doubleLine) return 0; // a line, not text
    const int64_t before = StoredSoFar();
    const int end = int(o.right - r * h / 2);
    int start = o.left;
    int c0 = int(o.left + r * h);
    static constexpr int offsets[8] = {0, -1, 1, -2, 2, -3, 3, -4};
    while (c0 <= end) {
        int pieceEnd = -1, next = -1;
        int lastCount = 0;
        for (int d : offsets) {
            const int c = c0 + d;
            if (c < o.left || c > o.right) break;
            int y1 = 0;
            lastCount = CountColumn(c, o.top, o.bottom, &y1);
            if (lastCount != 1) continue;
            if (WorkInk(c - 1, y1 - 1) && WorkInk(c + 1, y1 - 1) && WorkInk(c - 1, y1 + 1) && WorkInk(c + 1, y1 + 1)) {
                SetWork(c, y1, false), SetWork(c - 1, y1, true), SetWork(c + 1, y1, true);
                pieceEnd = c - 1, next = c + 2;
            } else if (y1 < o.top + 2 || y1 > o.bottom - 2) {
                SetWork(c, y1, false);
                pieceEnd = c - 1, next = c + 1;
            } else {
                if (!WorkInk(c - 1, y1) && WorkInk(c - 1, y1 - 1) && WorkInk(c - 1, y1 + 1)) SetWork(c - 1, y1, true);
                int x = c, erased = 0;
                while (x <= o.right && WorkInk(x, y1) && !WorkInk(x, y1 - 1) && !WorkInk(x, y1 + 1)) {
                    if (++erased > h) return 0; // a long hairline: not characters
                    SetWork(x, y1, false);
                    ++x;
                }
                if (!WorkInk(x, y1) && WorkInk(x, y1 - 1) && WorkInk(x, y1 + 1)) SetWork(x, y1, true);
                pieceEnd = c - 1, next = x;
            }
            break;
        }
        if (pieceEnd < 0) {
            // No bridge: a straight cut through the nominal column keeps the pieces inside the box.
            for (int y = o.top; y <= o.bottom; ++y) SetWork(c0, y, false);
            pieceEnd = c0 - 1, next = c0 + 1;
            (void)lastCount;
        }
        StorePiece(start, pieceEnd, o, seed);
        start = std::max(next, start + 1);
        c0 = int(start + r * h);
    }
    StorePiece(start, o.right, o, seed);
    return int(StoredSoFar() - before);
}

// The same cut with rows and columns exchanged, for text that reads upwards or downwards.
int SplitRows(const ObjectBoxRecord& o, const ObjectSeedRecord& seed) {
    // Transposed: a piece runs over rows; the cuts are straight rows at the thinnest place.
    ShowStatusMessage("Splitting Chars");
    const double r = ApplicationDefaults.OcrSplitRatio;
    const int w = o.right - o.left + 1, h = o.bottom - o.top + 1;
    int total = 0;
    for (int y = o.top; y <= o.bottom; ++y)
        for (int x = o.left; x <= o.right; ++x) total += WorkInk(x, y) ? 1 : 0;
    if (total <= h + 2) return 0;
    const int64_t before = StoredSoFar();
    const int end = int(o.bottom - r * w / 2);
    int start = o.top;
    int c0 = int(o.top + r * w);
    while (c0 <= end) {
        int best = c0, bestCount = w + 1;
        for (int d = -4; d <= 3; ++d) {
            const int c = c0 + d;
            if (c < o.top || c > o.bottom) continue;
            int n = 0;
            for (int x = o.left; x <= o.right; ++x) n += WorkInk(x, c) ? 1 : 0;
            if (n < bestCount) bestCount = n, best = c;
        }
        for (int x = o.left; x <= o.right; ++x) SetWork(x, best, false);
        if (best - 1 >= start && !TableFull()) {
            ObjectBoxRecord box{o.left, start, o.right, best - 1};
            ObjectPoint p{};
            if (PieceSeed(box, &p)) {
                ObjectSeedRecord s = seed;
                s.x = p.x, s.y = p.y;
                StoreObject(box, s);
            }
        }
        start = best + 1;
        c0 = int(start + r * w);
    }
    if (start <= o.bottom && !TableFull()) {
        ObjectBoxRecord box{o.left, start, o.right, o.bottom};
        ObjectPoint p{};
        if (PieceSeed(box, &p)) {
            ObjectSeedRecord s = seed;
            s.x = p.x, s.y = p.y;
            StoreObject(box, s);
        }
    }
    return int(StoredSoFar() - before);
}

// Marks the pixels of straight runs longer than `limit` along rows (or columns): no character
// holds a run longer than the largest character, so such a run is a line. A thinned line steps a
// row or two aside where a stroke joins it, so a run is taken over five rows (or columns)
// together, and it takes the pixels of its middle row. `points` must be sorted by row and column
// (or column and row); `line` runs parallel to it.
bool MarkLongRuns(const std::vector<ObjectPoint>& points, bool rows, int limit, std::vector<uint8_t>* line) {
    auto major = [rows](const ObjectPoint& p) { return rows ? p.y : p.x; };
    auto minor = [rows](const ObjectPoint& p) { return rows ? p.x : p.y; };
    // The runs of each row (or column), and where each row's points and runs begin.
    struct Row {
        int at;
        size_t firstPoint, firstRun;
    };
    std::vector<Row> lines;
    std::vector<std::pair<int, int>> runs;
    for (size_t k = 0; k < points.size(); ++k) {
        const bool newRow = k == 0 || major(points[k]) != major(points[k - 1]);
        if (newRow) lines.push_back({major(points[k]), k, runs.size()});
        if (newRow || minor(points[k]) != minor(points[k - 1]) + 1)
            runs.push_back({minor(points[k]), minor(points[k])});
        else
            runs.back().second = minor(points[k]);
    }
    lines.push_back({0, points.size(), runs.size()});
    bool any = false;
    std::vector<std::pair<int, int>> band, merged, longRuns;
    for (size_t g = 0; g + 1 < lines.size(); ++g) {
        // Five rows holding no more points than a long run has cannot hold one.
        const size_t from = lines[g < 2 ? 0 : g - 2].firstPoint;
        const size_t to = lines[std::min(g + 3, lines.size() - 1)].firstPoint;
        if (to - from <= size_t(limit)) continue;
        band.clear();
        for (size_t h = g < 2 ? 0 : g - 2; h <= g + 2 && h + 1 < lines.size(); ++h)
            if (std::abs(lines[h].at - lines[g].at) <= 2) {
                // Each row's runs are in order already: merged, not sorted, into buffers kept
                // from row to row.
                merged.clear();
                std::merge(band.begin(), band.end(), runs.begin() + std::ptrdiff_t(lines[h].firstRun),
                           runs.begin() + std::ptrdiff_t(lines[h + 1].firstRun), std::back_inserter(merged));
                band.swap(merged);
            }
        longRuns.clear();
        for (size_t a = 0; a < band.size();) {
            int hi = band[a].second;
            size_t b = a + 1;
            while (b < band.size() && band[b].first <= hi + 1) hi = std::max(hi, band[b].second), ++b;
            if (hi - band[a].first + 1 > limit) longRuns.push_back({band[a].first, hi});
            a = b;
        }
        if (longRuns.empty()) continue;
        // The row's points and the long runs both go left to right (or down).
        size_t run = 0;
        for (size_t k = lines[g].firstPoint; k < lines[g + 1].firstPoint && run < longRuns.size(); ++k) {
            const int v = minor(points[k]);
            while (run < longRuns.size() && longRuns[run].second < v) ++run;
            if (run < longRuns.size() && v >= longRuns[run].first) (*line)[k] = 1, any = true;
        }
    }
    return any;
}

size_t Root(std::vector<size_t>& parent, size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// An object too large for a character that holds straight lines: a label written on a line or
// touching it, a line through a box's text. The lines' pixels are left out and what remains is
// labelled again, so the text can be read where it can be told from the line; the raster keeps
// the line, as the labelling never changes what the tracing sees. -1 when the object holds no
// line, else the number of objects stored.
int SeparateFromLines(Fill& f, const ObjectSeedRecord& objectSeed, int maxWidth, int maxHeight) {
    const std::vector<ObjectPoint>& pts = f.points;
    if (pts.size() < 2) return -1;
    // Counting sorts over the box, stable: by row, then column, gives column order; that by row
    // gives row order. The points themselves are moved, with their line marks beside them: a
    // network of lines as large as the sheet holds millions of points.
    const ObjectBoxRecord box = f.box;
    auto order = [&](const std::vector<ObjectPoint>& in, const std::vector<uint8_t>* marks, bool byColumn,
                     std::vector<ObjectPoint>* out, std::vector<uint8_t>* outMarks) {
        const int lo = byColumn ? box.left : box.top, hi = byColumn ? box.right : box.bottom;
        std::vector<uint32_t> count(size_t(hi - lo + 2), 0);
        for (const ObjectPoint& p : in) ++count[size_t((byColumn ? p.x : p.y) - lo + 1)];
        for (size_t k = 1; k < count.size(); ++k) count[k] += count[k - 1];
        out->resize(in.size());
        for (size_t k = 0; k < in.size(); ++k) {
            const uint32_t to = count[size_t((byColumn ? in[k].x : in[k].y) - lo)]++;
            (*out)[to] = in[k];
            if (marks) (*outMarks)[to] = (*marks)[k];
        }
    };
    std::vector<ObjectPoint> byRow, sorted;
    order(pts, nullptr, false, &byRow, nullptr);
    order(byRow, nullptr, true, &sorted, nullptr);
    std::vector<uint8_t> columnLine(pts.size(), 0), sortedLine(pts.size(), 0);
    bool any = MarkLongRuns(sorted, false, maxHeight, &columnLine);
    order(sorted, &columnLine, false, &byRow, &sortedLine);
    sorted.swap(byRow);
    any = MarkLongRuns(sorted, true, maxWidth, &sortedLine) || any;
    if (!any) return -1;
    std::vector<ObjectPoint> rest;
    rest.reserve(pts.size());
    for (size_t k = 0; k < sorted.size(); ++k)
        if (!sortedLine[k]) rest.push_back(sorted[k]);
    // The rest is in row order: 8-connected pieces by union over the row above and the left. The
    // row above is walked beside the row, so each neighbour is found in a step or two: a line
    // network as large as the sheet holds millions of points.
    std::vector<size_t> parent(rest.size());
    std::iota(parent.begin(), parent.end(), size_t(0));
    size_t rowStart = 0, aboveStart = 0, aboveEnd = 0, above = 0;
    for (size_t i = 0; i < rest.size(); ++i) {
        const ObjectPoint p = rest[i];
        if (i == 0 || p.y != rest[i - 1].y) {
            const bool adjacent = i > 0 && rest[i - 1].y == p.y - 1;
            aboveStart = adjacent ? rowStart : i, aboveEnd = i;
            rowStart = i, above = aboveStart;
        }
        while (above < aboveEnd && rest[above].x < p.x - 1) ++above;
        int64_t up[3] = {-1, -1, -1}; // x - 1, x, x + 1 in the row above
        for (size_t k = above; k < aboveEnd && rest[k].x <= p.x + 1; ++k) up[rest[k].x - (p.x - 1)] = int64_t(k);
        const int64_t left = i > rowStart && rest[i - 1].x == p.x - 1 ? int64_t(i - 1) : -1;
        const int64_t n[4] = {left, up[0], up[1], up[2]};
        for (int64_t j : n)
            if (j >= 0) parent[Root(parent, size_t(j))] = Root(parent, i);
    }
    std::vector<ObjectBoxRecord> boxes(rest.size(), ObjectBoxRecord{1 << 30, 1 << 30, -1, -1});
    std::vector<int64_t> firstPoint(rest.size(), -1);
    for (size_t i = 0; i < rest.size(); ++i) {
        const size_t r = Root(parent, i);
        ObjectBoxRecord& b = boxes[r];
        b.left = std::min(b.left, rest[i].x), b.right = std::max(b.right, rest[i].x);
        b.top = std::min(b.top, rest[i].y), b.bottom = std::max(b.bottom, rest[i].y);
        if (firstPoint[r] < 0) firstPoint[r] = int64_t(i);
    }
    // A letter the line's removal cut in two (the G whose foot stood on it) is one again: its
    // pieces lie mostly inside each other's boxes, where letters side by side hardly meet.
    std::vector<size_t> roots;
    for (size_t r = 0; r < rest.size(); ++r)
        if (firstPoint[r] >= 0) roots.push_back(r);
    std::sort(roots.begin(), roots.end(), [&](size_t a, size_t b) { return boxes[a].left < boxes[b].left; });
    auto area = [](const ObjectBoxRecord& b) { return int64_t(b.right - b.left + 1) * (b.bottom - b.top + 1); };
    for (size_t i = 0; i < roots.size(); ++i) {
        ObjectBoxRecord& a = boxes[roots[i]];
        if (firstPoint[roots[i]] < 0) continue;
        for (size_t j = i + 1; j < roots.size() && boxes[roots[j]].left <= a.right; ++j) {
            ObjectBoxRecord& b = boxes[roots[j]];
            if (firstPoint[roots[j]] < 0) continue;
            const int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left) + 1;
            const int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top) + 1;
            if (w <= 0 || h <= 0 || 2 * w * h < std::min(area(a), area(b))) continue;
            a = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
            firstPoint[roots[j]] = -1;
        }
    }
    const int minSize = ApplicationDefaults.OcrMinCharSize;
    int stored = 0;
    for (size_t r = 0; r < rest.size(); ++r) {
        if (firstPoint[r] < 0 || TableFull()) continue;
        const ObjectBoxRecord& b = boxes[r];
        const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
        // Stubs of crossing lines and the corners a line leaves are no characters.
        if (w > maxWidth || h > maxHeight || std::max(w, h) <= minSize) continue;
        ObjectSeedRecord seed = objectSeed;
        seed.x = rest[size_t(firstPoint[r])].x, seed.y = rest[size_t(firstPoint[r])].y;
        StoreObject(b, seed);
        ++stored;
    }
    return stored;
}

// Whether an object may be a character of text: as high as the smallest text, in a reading
// direction the pass reads.
bool MayBeText(const ObjectBoxRecord& b, int rotation, int smallest) {
    const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
    if (rotation == 0 || rotation == 180) return h >= smallest;
    if (rotation == 90 || rotation == 270) return w >= smallest;
    return std::max(w, h) >= smallest;
}

// How far from a character its marks lie (the dot of an i, a hyphen, a comma, a neighbour just
// above that tells a lone letter from a turned label's): a letter's height along its text and
// half of it across. Turned text swaps the two; where the direction is not known, both reach as
// far along as along the text.
ObjectBoxRecord MarkReach(const ObjectBoxRecord& b, int rotation) {
    const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
    int along = h, across = h / 2 + 1, x = along, y = across;
    if (rotation == 90 || rotation == 270) along = w, across = w / 2 + 1, x = across, y = along;
    if (rotation == -1) x = y = std::max(w, h);
    return {b.left - x, b.top - y, b.right + x, b.bottom + y};
}

// Stores the staged objects that may be text and the marks within reach of one, or of a mark
// kept before them (the small letters of a word follow each other from its capital), in the order
// they were found; the specks, dashes and strokes that lie apart from anything of text height
// could never be read and take no place. The number stored; *limit when the table could not take
// them all.
int StoreTextCandidates(Fill& f, bool* limit) {
    f.staging = false;
    const int smallest = SmallestTextHeight(), rotation = ApplicationDefaults.OcrRotation;
    const size_t n = f.staged.size();
    std::vector<uint8_t> keep(n, 0);
    std::vector<uint32_t> reached;
    int cell = 8, maxX = 0, maxY = 0;
    for (size_t i = 0; i < n; ++i) {
        const ObjectBoxRecord& b = f.staged[i].first;
        maxX = std::max(maxX, b.right), maxY = std::max(maxY, b.bottom);
        cell = std::max({cell, b.right - b.left + 1, b.bottom - b.top + 1});
        if (MayBeText(b, rotation, smallest)) keep[i] = 1, reached.push_back(uint32_t(i));
    }
    // The objects by the cell of their top left corner, as offsets into one list (cell k's from
    // start[k] on); no object is larger than a cell, so a box meets only the cells of its own
    // corners and those one cell up and left of them.
    const int columns = maxX / cell + 1, rows = maxY / cell + 1;
    auto cellOf = [&](const ObjectBoxRecord& b) {
        return size_t(std::max(b.top, 0) / cell) * size_t(columns) + size_t(std::max(b.left, 0) / cell);
    };
    std::vector<uint32_t> start(size_t(columns) * size_t(rows) + 1, 0);
    for (const auto& [b, seed] : f.staged) ++start[cellOf(b) + 1];
    for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    std::vector<uint32_t> members(n);
    {
        std::vector<uint32_t> next(start.begin(), start.end() - 1);
        for (size_t i = 0; i < n; ++i) members[next[cellOf(f.staged[i].first)]++] = uint32_t(i);
    }
    auto near = [&](const ObjectBoxRecord& r, auto&& visit) {
        const int c0 = std::clamp(r.left / cell - 1, 0, columns - 1), c1 = std::clamp(r.right / cell, 0, columns - 1);
        const int r0 = std::clamp(r.top / cell - 1, 0, rows - 1), r1 = std::clamp(r.bottom / cell, 0, rows - 1);
        for (int y = r0; y <= r1; ++y)
            for (int x = c0; x <= c1; ++x) {
                const size_t k = size_t(y) * size_t(columns) + size_t(x);
                for (uint32_t m = start[k]; m < start[k + 1]; ++m) {
                    const uint32_t i = members[m];
                    const ObjectBoxRecord& b = f.staged[i].first;
                    if (b.left > r.right || b.right < r.left || b.top > r.bottom || b.bottom < r.top) continue;
                    visit(i, b);
                }
            }
    };
    const std::vector<uint32_t> candidates = reached;
    while (!reached.empty()) {
        const ObjectBoxRecord r = MarkReach(f.staged[reached.back()].first, rotation);
        reached.pop_back();
        near(r, [&](uint32_t i, const ObjectBoxRecord&) {
            if (!keep[i]) keep[i] = 1, reached.push_back(i);
        });
    }
    // Acceptance tells a letter of a label read across (a turned label's) by letters of its size
    // a letter's height above or below it, further than its marks reach: their boxes are kept
    // beside the table, where reading spends nothing on them.
    std::vector<uint8_t> beside(n, 0);
    for (const uint32_t c : candidates) {
        const ObjectBoxRecord& a = f.staged[c].first;
        for (const bool turned : {false, true}) {
            if (turned ? !(rotation == 90 || rotation == 270 || rotation == -1)
                       : !(rotation == 0 || rotation == 180 || rotation == -1))
                continue;
            const int h = turned ? a.right - a.left + 1 : a.bottom - a.top + 1;
            const ObjectBoxRecord r = turned ? ObjectBoxRecord{a.left - h, a.top, a.right + h, a.bottom}
                                             : ObjectBoxRecord{a.left, a.top - h, a.right, a.bottom + h};
            near(r, [&](uint32_t i, const ObjectBoxRecord& b) {
                const int bh = turned ? b.right - b.left + 1 : b.bottom - b.top + 1;
                if (!keep[i] && !beside[i] && 3 * bh >= h && bh <= 3 * h)
                    beside[i] = 1, Ocr.NeighbourBoxes.push_back(b);
            });
        }
    }
    int stored = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!keep[i]) continue;
        if (TableFull()) {
            *limit = true;
            break;
        }
        StoreObject(f.staged[i].first, f.staged[i].second);
        ++stored;
    }
    std::vector<std::pair<ObjectBoxRecord, ObjectSeedRecord>>().swap(f.staged);
    return stored;
}

void ShowLimitMessage() {
    FormatMessage("%s.\n%s\n%s.", "The number of Raster objects exceeds 32000", "If the drawing contains a large number of",
                  "Speckles then they should be removed");
    ShowMessage(Shell.MessageBuffer, "OCR Message");
}

} // namespace

int OcrInkIndex() {
    if (Colour.DrawColorIndex >= 0) return Colour.DrawColorIndex;
    return 0;
}

int LabelRasterObjects(platform::gdi::DcHandle, int x0, int y0, int x1, int y1, int maxWidth, int maxHeight,
                       int split, uint8_t* bits) {
    Ocr.LabellingActive = 1;
    Fill& f = FillTables();
    f.markObjects = Ocr.MarkLabelledObjects == 1 && VectorWorkFileOpen();
    f.keepPoints = split == 1;
    f.staged.clear();
    f.oneBit = OneBitInk(&f.inkIsSet);
    if (f.oneBit) {
        uint8_t probe = f.inkIsSet ? 0x80 : 0x00;
        ClearRasterPixel(0, 0, &probe);
        f.flipClears = ((probe & 0x80) != 0) != f.inkIsSet;
    } else {
        f.flipClears = false;
    }
    f.stride = WorkingRaster.RasterStride;
    f.bits = bits;
    f.view = ClippedViewRect();
    x0 = std::max(x0, f.view.left), y0 = std::max(y0, f.view.top);
    x1 = std::min(x1, f.view.right), y1 = std::min(y1, f.view.bottom);
    const bool single = x0 == x1 && y0 == y1;
    f.staging = split == 1 && !single;
    if (f.staging) Ocr.NeighbourBoxes.clear();
    const int step = std::max(1, (y1 - y0 + 10) / 10);
    if (!single) {
        ShowStatusMessage("Identifying Objects ..");
        ShowProgressStep(0);
        ShowProgressStep(1);
    }
    const auto& d = ApplicationDefaults;
    const int rotation = d.OcrRotation;
    int stored = 0;
    bool limit = false;
    // Whole bytes of a 1-bit raster's paper are passed over, so the scan costs what the ink
    // costs rather than what the sheet's area does.
    const uint8_t paperByte = f.inkIsSet ? 0x00 : 0xFF;
    for (int y = y0; y <= y1 && !limit; ++y) {
        if (!single && ((y - y0) % step == 0 || y == y1)) ShowProgressStep(1);
        const uint8_t* row = bits + int64_t(y) * WorkingRaster.RasterStride;
        for (int x = x0; x <= x1; ++x) {
            if (f.oneBit && (x & 7) == 0 && row[x >> 3] == paperByte) {
                x += 7;
                continue;
            }
            if (TestRasterPixel(x, y, bits) != 1) continue;
            ObjectSeedRecord seed;
            seed.x = x, seed.y = y;
            seed.ColourIndex = int16_t(GetRasterPixel(x, y, bits));
            seed.Colour = PixelAccess.LastReadColor;
            FillObject(f, x, y);
            const ObjectBoxRecord b = f.box;
            const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
            const bool tooWide = w > maxWidth, tooHigh = h > maxHeight;
            const bool fits = !tooWide && !tooHigh;
            const bool small = w <= d.OcrMinCharSize || h <= d.OcrMinCharSize;
            if (split == 1 && !fits && !small) {
                // Too large for a character in either direction: never one object, but it may
                // be text written on a line (a bare line, too thin for text, is passed over).
                const int separated = SeparateFromLines(f, seed, maxWidth, maxHeight);
                if (separated >= 0) {
                    stored += separated;
                    if (TableFull()) limit = true;
                    continue;
                }
            }
            const double r = d.OcrSplitRatio;
            const bool splitting = split == 1 && d.OcrSplitTouching == 1 && !small && !f.overflowed;
            const bool across = rotation == 0 || rotation == 180;
            const bool down = rotation == 90 || rotation == 270;
            if (splitting && across && !tooHigh && w >= 2 * r * h) {
                stored += SplitColumns(b, seed);
                continue;
            }
            if (splitting && down && !tooWide && h >= 2 * r * w) {
                stored += SplitRows(b, seed);
                continue;
            }
            if (f.overflowed || !fits) continue;
            if (TableFull()) {
                limit = true;
                break;
            }
            StoreObject(b, seed);
            ++stored;
        }
    }
    if (f.staging) stored = StoreTextCandidates(f, &limit);
    if (limit && d.OcrQuiet == 0) ShowLimitMessage();
    if (!single) {
        ShowProgressStep(2);
        ShowProgressStep(0);
    }
    Ocr.LabellingActive = 0;
    if (limit && d.OcrQuiet != 0) return 0;
    return stored;
}

ObjectSlot::ObjectSlot(int index) : index_(index) {
    if (index_ < 0 || index_ > kRasterObjectLastMax) return;
    box_ = Ocr.ObjectBox[size_t(index_)], seed_ = Ocr.ObjectSeed[size_t(index_)];
    character_ = Ocr.Characters[size_t(index_)];
}

ObjectSlot::~ObjectSlot() {
    if (index_ < 0 || index_ > kRasterObjectLastMax) return;
    Ocr.ObjectBox[size_t(index_)] = box_, Ocr.ObjectSeed[size_t(index_)] = seed_;
    Ocr.Characters[size_t(index_)] = character_;
}
