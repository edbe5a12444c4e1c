/*
 * Walks an indexed raster region by region, has each boundary traced into cracks and hands them to
 * a SectionWriter, which writes the records. VectorizeRegions saves the pixels, sets aside a
 * colour index for white or paper and starts the scan, which may first run PreprocessRegions to
 * renew the trace tables. Tracing and erasing alternate: a finished region is painted with the
 * paper index, so the raster itself shows what is still to be done. A second copy of the pixels is
 * not erased and refills the raster between the passes. The section table and writer live for the
 * whole run, so later regions can reuse earlier sections.
 */
#include "vectorize/picture/picture_run.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace picture {

namespace {

// The whole pixel block behind a RegionPixels, for copying.
struct Block {
    uint8_t* start = nullptr;
    size_t size = 0;
};

// With a negative row step the last row has the lowest address, so the block starts there: height
// 3 and step -8 give row0 - 16 and 24 bytes.
Block BlockOf(const RegionPixels& p) {
    const std::ptrdiff_t step = p.rowStep < 0 ? -p.rowStep : p.rowStep;
    uint8_t* start = p.rowStep < 0 ? p.row0 + p.rowStep * (p.height - 1) : p.row0;
    return {start, size_t(step) * size_t(p.height)};
}

// The result points into bytes, which must hold the whole block and must not be reallocated while
// the alias is in use. Keeping row0's offset from the block start makes a negative row step work
// in the copy too.
RegionPixels Alias(const RegionPixels& p, std::vector<uint8_t>& bytes) {
    const Block b = BlockOf(p);
    RegionPixels copy = p;
    copy.row0 = bytes.data() + (p.row0 - b.start);
    return copy;
}

// Compares colours, not indices, so several palette entries can count as paper; an index outside
// the palette does not.
bool Paper(const RegionPixels& raster, const PictureRunOptions& o, int x, int y) {
    const int v = raster.RawValue(x, y);
    return v >= 0 && size_t(v) < o.palette.size() && o.palette[size_t(v)] == o.paperColour;
}

uint32_t ColourOf(const PictureRunOptions& o, int index) {
    return index >= 0 && size_t(index) < o.palette.size() ? o.palette[size_t(index)] : 0;
}

// Clears the region traced from (x, y) to paper, with the connectivity the tracer follows (a
// diagonal contact joins), so the scan meets it only once. Span by span: each row run is cleared
// whole and seeds one point per run of the region on the rows above and below, from one pixel
// before it to one after (the diagonal neighbours).
void EraseRegion(RegionPixels& raster, const PictureRunOptions& o, int x, int y, int index) {
    // paperIndex must differ from index: otherwise cleared pixels would still match and could be
    // seeded again without end.
    const uint32_t paper = ColourOf(o, o.paperIndex);
    std::vector<CornerPoint> seeds{{x, y}};
    while (!seeds.empty()) {
        const CornerPoint p = seeds.back();
        seeds.pop_back();
        // Another span may have cleared this pixel after it was seeded, since one run can be
        // seeded from several neighbours.
        if (raster.Value(p.x, p.y) != index) continue;
        int left = p.x, right = p.x;
        while (raster.Value(left - 1, p.y) == index) --left;
        while (raster.Value(right + 1, p.y) == index) ++right;
        for (int k = left; k <= right; ++k) raster.Put(k, p.y, o.paperIndex, paper);
        // A span from 3 to 5 looks at columns 2 to 6 on both rows; the extra column on each side
        // catches the diagonal contacts.
        for (const int ny : {p.y - 1, p.y + 1})
            for (int k = left - 1; k <= right + 1; ++k) {
                if (raster.Value(k, ny) != index) continue;
                seeds.push_back({k, ny});
                while (k + 1 <= right + 1 && raster.Value(k + 1, ny) == index) ++k;
            }
    }
}

// A chosen drawing colour overrides the layer choice. Without either, every index is traced; with
// layers, an index beyond the list counts as not selected.
bool Traced(const PictureRunOptions& o, int index) {
    if (o.drawColourIndex == -1) {
        if (!o.colourSelect) return true;
        return index >= 0 && size_t(index) < o.colourLayers.size() && o.colourLayers[size_t(index)] < 0;
    }
    const uint32_t c = ColourOf(o, index);
    // White pixels have been moved to an index coloured near white, so a drawing colour equal to
    // paper has to accept that colour as well.
    return c == o.drawColour || (o.drawColour == o.paperColour && c == o.nearWhite);
}

} // namespace

// Traces every region that is not paper, whatever colour or layer is chosen, because the nodes
// depend on neighbours that the main pass may skip. Returns -1 as soon as one trace fails, leaving
// the tables partly filled.
int PreprocessRegions(RegionPixels& raster, RegionPixels& workCopy, const PictureRunOptions& options,
                      BoundaryCrackList& list, TraceTables& tables) {
    tables.ClearNodes();
    tables.saddleCorners.clear();
    const WorkArea& a = raster.area;
    int result = 0;
    for (int y = a.top + 1; y < a.bottom && result == 0; ++y)
        for (int x = a.left + 1; x < a.right; ++x) {
            if (Paper(raster, options, x, y)) continue;
            const int index = raster.RawValue(x, y);
            TraceCounts counts;
            if (TraceRegionBoundary(raster, workCopy, index, x, y, TraceMode::Preprocess, list, tables, counts) < 0) {
                result = -1;
                break;
            }
            EraseRegion(raster, options, x, y, index);
        }
    // The scan has erased the raster, so the main pass needs its pixels back. Both blocks must
    // have the same size and the same index coding.
    const Block from = BlockOf(workCopy), to = BlockOf(raster);
    std::memcpy(to.start, from.start, to.size);
    return result;
}


namespace {

// Each exit goes through finish, which restores the pixels and returns a copy of out; regions must
// therefore be counted in out before that call.
template <typename Finish>
PictureRunResult Scan(RegionPixels& raster, RegionPixels& workCopy, const PictureRunOptions& options,
                      TraceTables& tables, BoundaryCrackList& list, SectionWriter& writer, const Finish& finish,
                      PictureRunResult& out) {
    if (options.preprocess && PreprocessRegions(raster, workCopy, options, list, tables) < 0)
        return finish(-1, kBoundaryLimitText, kBoundaryLimitCaption);

    const WorkArea& a = raster.area;
    const int b = std::max(options.borderWidth, 0);
    const int inset = b == 0 ? 1 : b;
    // Corners of the frame inside the border. For an area of 0 to 99, border width 0 gives
    // coordinates 1 and 99, enclosing the scanned pixels 1 to 98; width 5 gives 5 and 95.
    const CornerPoint corners[4] = {{a.left + inset, a.top + inset},
                                    {a.right + 1 - inset, a.top + inset},
                                    {a.left + inset, a.bottom + 1 - inset},
                                    {a.right + 1 - inset, a.bottom + 1 - inset}};
    for (int y = a.top + 1; y < a.bottom; ++y)
        for (int x = a.left + 1; x < a.right; ++x) {
            if (Paper(raster, options, x, y)) continue;
            const int index = raster.RawValue(x, y);
            // An untraced region is not erased, so its run is stepped over here on each row it
            // occupies.
            if (!Traced(options, index)) {
                while (x + 1 < a.right && raster.RawValue(x + 1, y) == index) ++x;
                continue;
            }
            TraceCounts counts;
            const int n = TraceRegionBoundary(raster, workCopy, index, x, y, TraceMode::Main, list, tables, counts);
            if (n < 0) return finish(-1, kBoundaryLimitText, kBoundaryLimitCaption);
            // Erasing comes before the background test below, so a skipped background is not
            // traced again from its next pixel.
            EraseRegion(raster, options, x, y, index);
            std::vector<BoundaryCrack>& r = list.records;

            int hits = 0;
            for (int k = 0; k < n; ++k)
                for (const CornerPoint& c : corners)
                    if (r[k].EndX() == c.x && r[k].EndY() == c.y) {
                        ++hits;
                        // A fixed end is stored as a negative x1: 0 becomes -1 and 7 becomes -8.
                        // The same formula undoes itself, so a crack that is already fixed must
                        // not be marked twice.
                        if (!r[k].Fixed()) r[k].x1 = -r[k].x1 - 1;
                    }
            const uint32_t colour = ColourOf(options, index);
            if (hits == 4 && colour == options.nearWhite) continue; // the background
            // A crack end within one unit of a template vertex on both axes becomes fixed: vertex
            // (10, 20) fixes an end at (11, 19). Fixed ends are passed over because their x1 is no
            // longer a plain coordinate.
            for (const CornerPoint& v : options.templateVertices)
                for (int k = 0; k < n; ++k)
                    if (!r[k].Fixed() && std::abs(r[k].x1 - v.x) <= 1 && std::abs(r[k].y1 - v.y) <= 1)
                        r[k].x1 = -r[k].x1 - 1;

            RegionShape shape;
            shape.minX = shape.maxX = r[0].x0;
            shape.minY = shape.maxY = r[0].y0;
            for (int k = 1; k < n; ++k) {
                shape.minX = std::min(shape.minX, double(r[k].x0));
                shape.maxX = std::max(shape.maxX, double(r[k].x0));
                shape.minY = std::min(shape.minY, double(r[k].y0));
                shape.maxY = std::max(shape.maxY, double(r[k].y0));
            }
            shape.closed = r[n - 1].x1 == r[0].x0 && r[n - 1].y1 == r[0].y0;
            shape.rectangle = shape.closed;
            // One crack start inside the box is enough to rule out a rectangle: in a box from 0 to
            // 10, (10, 4) passes and (6, 4) does not.
            for (int k = 0; k < n && shape.rectangle; ++k)
                shape.rectangle = r[k].x0 == shape.minX || r[k].x0 == shape.maxX || r[k].y0 == shape.minY ||
                                  r[k].y0 == shape.maxY;
            // Near white only stands in for white during the trace; the records get the paper
            // colour instead.
            shape.colour = colour == options.nearWhite ? options.paperColour : colour;
            shape.area = counts.area;

            // Start and end the boundary at its first fixed point, so every section runs between
            // two fixed points that the neighbour meets as well.
            int firstFixed = -1;
            for (int k = 0; k < n && firstFixed < 0; ++k)
                if (r[k].Fixed()) firstFixed = k;
            // The first fixed crack becomes the last one: with 8 cracks and firstFixed 2, the
            // order is 3 to 7, then 0 to 2. The modulo leaves the order alone when the last crack
            // is already the fixed one. Only the first n records belong to this region.
            if (firstFixed >= 0) std::rotate(r.begin(), r.begin() + (firstFixed + 1) % n, r.begin() + n);
            shape.fixedPoints = firstFixed >= 0;

            writer.BeginRegion(shape);
            for (int k = 0; k < n; ++k)
                if (!writer.AddCrack(r[k], k == n - 1)) return finish(-1, writer.message(), writer.caption());
            ++out.regions;
        }
    return finish(0, "", "");
}

} // namespace

// Returns 0 on success, -1 when the run stops on an unsuitable pixel depth, a boundary limit or
// the writer, and -2 when every index is in use. Records already appended to the sink stay there
// after a failure.
PictureRunResult VectorizeRegions(RegionPixels& raster, const PictureRunOptions& options, PictureSink& sink,
                                  TraceTables& tables) {
    PictureRunResult out;
    const Block block = BlockOf(raster);
    // Taken before any recoding or erasing, so finish can put the caller's pixels back on each way
    // out.
    const std::vector<uint8_t> pristine(block.start, block.start + block.size);
    std::vector<uint8_t> workBytes = pristine;
    RegionPixels workCopy = Alias(raster, workBytes);
    workCopy.drawColourChosen = options.drawColourIndex != -1;
    BoundaryCrackList list;
    list.ceiling = options.crackCeiling;
    SharedSectionTable table;
    table.capacity = options.sectionCapacity;
    table.ceiling = options.sectionCeiling;
    SectionWriter writer(options.sections, table, sink);

    const auto finish = [&](int result, const std::string& message, const std::string& caption) {
        std::memcpy(block.start, pristine.data(), block.size);
        out.result = result;
        out.message = message;
        out.caption = caption;
        return out;
    };

    // Colour census: the tracer needs a table of indices with one free index to give white.
    if (raster.bitCount < 4 || raster.bitCount == 24)
        return finish(-1, kSegmentText, kSegmentCaption);
    const int n = raster.bitCount == 4 ? 16 : 256;
    // Counts the whole raster, not just the work area, because the recoding of white below also
    // covers the whole raster.
    std::vector<int64_t> used(size_t(n), 0);
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x) ++used[size_t(raster.RawValue(x, y))];
    const int inUse = int(std::count_if(used.begin(), used.end(), [](int64_t c) { return c > 0; }));
    if (inUse == n)
        return finish(-2,
                      std::string(kTooManyText) + "(" + std::to_string(n) + ") " + kBitCountText + "\n\n" + kSegmentText + ".",
                      kSegmentCaption);
    // White regions are traced like any colour: their pixels take the free index, coloured near
    // white, and white itself is left as the paper that erased regions become.
    PictureRunOptions run = options;
    // The check above guarantees that free is found, so it can serve as an index below.
    int white = -1, free = -1;
    for (int i = 0; i < n; ++i) {
        if (white < 0 && used[size_t(i)] > 0 && ColourOf(options, i) == 0x00FFFFFF) white = i;
        if (free < 0 && used[size_t(i)] == 0) free = i;
    }
    if (white >= 0) {
        if (run.palette.size() <= size_t(free)) run.palette.resize(size_t(free) + 1, 0);
        run.palette[size_t(free)] = run.nearWhite;
        run.paperIndex = white;
        // White's layer choice goes with its pixels.
        if (run.colourSelect && size_t(white) < run.colourLayers.size()) {
            // Entries added to reach the free index are 0, which means not selected; only negative
            // entries select a layer.
            if (run.colourLayers.size() <= size_t(free)) run.colourLayers.resize(size_t(free) + 1, 0);
            run.colourLayers[size_t(free)] = run.colourLayers[size_t(white)];
        }
        for (int y = 0; y < raster.height; ++y)
            for (int x = 0; x < raster.width; ++x)
                if (raster.RawValue(x, y) == white) raster.Put(x, y, free, 0);
        // The work copy must carry the recoded white too, or PreprocessRegions would bring the old
        // index back. Copying in place keeps workCopy's pointer valid.
        std::memcpy(workBytes.data(), block.start, block.size);
    } else if (run.paperIndex < 0 || size_t(run.paperIndex) >= run.palette.size() ||
               run.palette[size_t(run.paperIndex)] != run.paperColour) {
        // No entry reads as paper: erased regions take the free index, coloured as paper, so the
        // scan never meets them again.
        if (run.palette.size() <= size_t(free)) run.palette.resize(size_t(free) + 1, 0);
        run.palette[size_t(free)] = run.paperColour;
        run.paperIndex = free;
    }
    return Scan(raster, workCopy, run, tables, list, writer, finish, out);
}

} // namespace picture
