// Pixel access, raster operations, coverage and polygon scan conversion shared by every drawing call.
#include "platform/gdi/dib.h"
#include "platform/gdi/painter_internal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::gdi::detail {

// Turns shapes into pixels on a context's bitmap. RasterizePolygons converts outlines into row
// spans in a Coverage, Normalize sorts and merges them, and PaintCoverage clips them and mixes the
// ink in. Target hides the pixel format: FromColor turns colours into raw values, the raster
// operations work on those bits, and Read and Write unpack and pack them. Settings such as the
// clip and brush origin come from the DcState that StateOf creates on first use. Modes that read
// the target need normalized spans, or overlaps would be mixed twice.
void Coverage::Normalize() {
    auto before = [](const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; };
    // A thin stroke brings a few spans, nearly in order: insertion is quicker there. Spans that
    // tie on row and left edge merge alike in either order.
    if (rows_.size() <= 32) {
        for (size_t i = 1; i < rows_.size(); ++i)
            for (size_t j = i; j > 0 && before(rows_[j], rows_[j - 1]); --j)
                std::swap(rows_[j], rows_[j - 1]);
    } else {
        std::sort(rows_.begin(), rows_.end(), before);
    }
    // Merged in place: the kept spans never run ahead of the one being read.
    size_t kept = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Span s = rows_[i];
        // Touching spans join as well as overlapping ones: [2,5) and [5,9) become [2,9). The max
        // matters when the later span lies inside the kept one.
        if (kept > 0 && rows_[kept - 1].y == s.y && s.x0 <= rows_[kept - 1].x1)
            rows_[kept - 1].x1 = std::max(rows_[kept - 1].x1, s.x1);
        else
            rows_[kept++] = s;
    }
    rows_.resize(kept);
}

// Walks the rows with a list of active edges, sampling each row at its centre. Spans are appended
// to out, which is neither cleared nor normalized here.
void RasterizePolygons(const std::vector<std::vector<PointD>>& polygons, int fillMode, Coverage* out,
                       std::pair<int32_t, int32_t> rowLimit) {
    struct Edge {
        double x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    double minY = std::numeric_limits<double>::max(), maxY = std::numeric_limits<double>::lowest();
    for (const auto& poly : polygons) {
        size_t n = poly.size();
        for (size_t i = 0; i < n; ++i) {
            PointD a = poly[i], b = poly[(i + 1) % n];
            // One non-finite coordinate abandons the whole call, before anything has been added to
            // out.
            if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
                return;
            // Horizontal edges add no crossing and would make the interpolation below divide by
            // zero.
            if (a.y == b.y) continue;
            // The direction is taken before the swap puts the upper end first, as the winding
            // count needs it.
            int dir = a.y < b.y ? 1 : -1;
            if (a.y > b.y) std::swap(a, b);
            edges.push_back({a.x, a.y, b.x, b.y, dir});
            minY = std::min(minY, a.y);
            maxY = std::max(maxY, b.y);
        }
    }
    if (edges.empty()) return;
    // Keep the scan within what a bitmap can hold; far-off geometry adds nothing.
    constexpr double Limit = 1 << 26;
    // Picks the rows whose centres lie in [minY, maxY). For minY 2.3 and maxY 4.5, the start is
    // ceil(1.8) = 2 and the end is ceil(4.0) = 4, so rows 2 and 3 are scanned.
    int32_t yStart = static_cast<int32_t>(std::max(-Limit, std::ceil(minY - 0.5)));
    int32_t yEnd = static_cast<int32_t>(std::min(Limit, std::ceil(maxY - 0.5)));
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    std::vector<std::pair<double, int>> crossings;
    // Holds pointers into edges, which must not grow or be reordered from here on.
    std::vector<const Edge*> active;
    size_t next = 0;
    yStart = std::max(yStart, rowLimit.first);
    yEnd = std::min(yEnd, rowLimit.second);
    for (int32_t y = yStart; y < yEnd; ++y) {
        double yc = y + 0.5;
        // An edge counts while y0 <= yc < y1, so where one edge hands over to the next exactly on
        // a row centre, one crossing is made, not two. Adding before removing also discards edges
        // that ended above the first row, as happens when rowLimit starts below the top of the
        // shape.
        while (next < edges.size() && edges[next].y0 <= yc)
            active.push_back(&edges[next++]);
        active.erase(
            std::remove_if(active.begin(), active.end(), [yc](const Edge* e) { return e->y1 <= yc; }),
            active.end());
        crossings.clear();
        for (const Edge* e : active)
            crossings.push_back({e->x0 + (yc - e->y0) * (e->x1 - e->x0) / (e->y1 - e->y0), e->dir});
        std::sort(crossings.begin(), crossings.end());
        int winding = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].second;
            // For nested squares drawn in the same direction with crossings at 0, 2, 8 and 10,
            // ALTERNATE fills [0,2) and [8,10), while WINDING counts 1, 2, 1 and fills all three
            // gaps.
            bool inside = fillMode == WINDING ? winding != 0 : (i % 2) == 0;
            if (!inside) continue;
            // The same centre rule as for rows: crossings at 1.2 and 4.5 give lo = 1 and hi = 4,
            // so shapes sharing an edge do not both claim a pixel.
            double lo = std::max(-Limit, std::ceil(crossings[i].first - 0.5));
            double hi = std::min(Limit, std::ceil(crossings[i + 1].first - 0.5));
            out->Add(y, static_cast<int32_t>(lo), static_cast<int32_t>(hi));
        }
    }
}

// Without a usable bitmap the range is empty, so nothing is rasterized.
std::pair<int32_t, int32_t> TargetRows(DcData& dc) {
    Target t(dc);
    return {0, t.Valid() ? t.Height() : 0};
}

DcData* FindDcData(DcHandle dc) {
    return ObjectTable::Instance().FindDc(dc);
}

// The cast relies on extra holding nothing but a DcState. The reference is good as long as
// dc.extra keeps that object.
DcState& StateOf(DcData& dc) {
    if (!dc.extra) dc.extra = std::make_shared<DcState>();
    return *static_cast<DcState*>(dc.extra.get());
}

// MM_TEXT ignores the extents; the other modes need a nonzero window extent.
double ScaleX(const DcState& s) {
    return s.mapMode == MM_TEXT ? 1.0 : double(s.viewportExt.cx) / double(s.windowExt.cx);
}
double ScaleY(const DcState& s) {
    return s.mapMode == MM_TEXT ? 1.0 : double(s.viewportExt.cy) / double(s.windowExt.cy);
}

// With window origin 10, scale 2 and viewport origin 5, logical 60 becomes (60 - 10) * 2 + 5 =
// 105.
PointD ToDevice(const DcState& s, double x, double y) {
    return {(x - s.windowOrg.x) * ScaleX(s) + s.viewportOrg.x,
            (y - s.windowOrg.y) * ScaleY(s) + s.viewportOrg.y};
}

// Undoes ToDevice by dividing by the scale, so the viewport extents must be nonzero too.
PointD ToLogical(const DcState& s, double x, double y) {
    return {(x - s.viewportOrg.x) / ScaleX(s) + s.windowOrg.x,
            (y - s.viewportOrg.y) / ScaleY(s) + s.windowOrg.y};
}

// Without pixels the constructor stops early and Valid() stays false; check that before reading or
// writing. The pointers are borrowed, so the bitmap and palette must outlive the Target.
Target::Target(DcData& dc) {
    BitmapData* bmp = FindBitmap(dc.bitmap);
    if (!bmp || !bmp->pixels) return;
    const BitmapInfoHeader& h = bmp->info.bmiHeader;
    bits_ = bmp->pixels.get();
    width_ = h.biWidth;
    height_ = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    stride_ = bmp->stride;
    depth_ = h.biBitCount;
    table_ = &bmp->info.bmiColors;
    palette_ = static_cast<const PaletteData*>(ObjectTable::Instance().Find(dc.palette, ObjectKind::Palette));
}

uint32_t Target::Read(int32_t x, int32_t y) const {
    return ReadRowPixel(bits_ + size_t(y) * stride_, x, depth_);
}

// Coordinates are not checked, so callers must clip to the bitmap first.
void Target::Write(int32_t x, int32_t y, uint32_t raw) {
    uint8_t* row = bits_ + size_t(y) * stride_;
    switch (depth_) {
    case 1: {
        // The leftmost pixel is the high bit: x = 10 is byte 1, bit 0x20.
        uint8_t bit = uint8_t(0x80u >> (x & 7));
        row[x >> 3] = (raw & 1) ? uint8_t(row[x >> 3] | bit) : uint8_t(row[x >> 3] & ~bit);
        break;
    }
    case 4:
        if (x & 1)
            row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (raw & 0x0F));
        else
            row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | ((raw & 0x0F) << 4));
        break;
    case 8:
        row[x] = uint8_t(raw);
        break;
    case 24: {
        uint8_t* p = row + size_t(x) * 3;
        p[0] = uint8_t(raw);
        p[1] = uint8_t(raw >> 8);
        p[2] = uint8_t(raw >> 16);
        break;
    }
    default: {
        uint8_t* p = row + size_t(x) * 4;
        p[0] = uint8_t(raw);
        p[1] = uint8_t(raw >> 8);
        p[2] = uint8_t(raw >> 16);
        p[3] = 0;
        break;
    }
    }
}

// Remembers the last conversion, since runs of pixels often share a colour and the table search is
// slow. The remembered value holds for as long as the colour table and palette stay unchanged.
uint32_t Target::FromColor(ColorRef color) const {
    if (color == lastColor_) return lastRaw_;
    ColorRef rgb = color & 0xFFFFFF;
    uint32_t raw = 0;
    if ((color >> 24) == 1) {
        // A palette index names an entry of the selected palette; on indexed targets it is the index.
        uint32_t index = color & 0xFFFF;
        if (depth_ <= 8) {
            lastColor_ = color;
            lastRaw_ = index & Mask();
            return lastRaw_;
        }
        // A missing palette or an index past its end draws black.
        rgb = 0;
        if (palette_ && index < palette_->entries.size()) {
            const PaletteEntry& e = palette_->entries[index];
            rgb = Rgb(e.peRed, e.peGreen, e.peBlue);
        }
    }
    if (depth_ >= 24) {
        raw = GetBValue(rgb) | (uint32_t(GetGValue(rgb)) << 8) | (uint32_t(GetRValue(rgb)) << 16);
    } else {
        // Finds the nearest table entry by squared distance. The strict comparison keeps the first
        // of equally near entries, and an empty table leaves raw at 0.
        size_t count = std::min<size_t>(table_->size(), size_t(1) << depth_);
        int64_t best = std::numeric_limits<int64_t>::max();
        for (size_t i = 0; i < count; ++i) {
            const RgbQuad& q = (*table_)[i];
            int64_t dr = int64_t(q.rgbRed) - GetRValue(rgb), dg = int64_t(q.rgbGreen) - GetGValue(rgb),
                    db = int64_t(q.rgbBlue) - GetBValue(rgb);
            int64_t d = dr * dr + dg * dg + db * db;
            if (d < best) {
                best = d;
                raw = uint32_t(i);
                if (d == 0) break;
            }
        }
    }
    lastColor_ = color;
    lastRaw_ = raw;
    return raw;
}

ColorRef Target::ToColor(uint32_t raw) const {
    if (depth_ >= 24) return Rgb(uint8_t(raw >> 16), uint8_t(raw >> 8), uint8_t(raw));
    if (raw < table_->size()) {
        const RgbQuad& q = (*table_)[raw];
        return Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    return 0;
}

uint32_t ApplyRop2(int mode, uint32_t pen, uint32_t dest, uint32_t mask) {
    // The mode less one is a truth table over (pen, target) bit pairs.
    uint32_t t = uint32_t(mode - 1) & 0xF;
    uint32_t r = 0;
    if (t & 1) r |= ~pen & ~dest;
    if (t & 2) r |= ~pen & dest;
    if (t & 4) r |= pen & ~dest;
    if (t & 8) r |= pen & dest;
    return r & mask;
}

// Bits 16 to 23 of rop are a truth table indexed by pattern * 4 + source * 2 + target. For 0x5A,
// bits 1, 3, 4 and 6 are set, which reduces to pattern xor target. The cases in the switch are
// shortcuts that give the same result as the loop.
uint32_t ApplyRop3(uint32_t rop, uint32_t p, uint32_t s, uint32_t d, uint32_t mask) {
    uint32_t t = (rop >> 16) & 0xFF;
    switch (t) {
    case 0xCC:
        return s & mask;
    case 0x00:
        return 0;
    case 0xFF:
        return mask;
    case 0xF0:
        return p & mask;
    case 0x55:
        return ~d & mask;
    case 0x88:
        return s & d & mask;
    case 0xEE:
        return (s | d) & mask;
    case 0x66:
        return (s ^ d) & mask;
    case 0x33:
        return ~s & mask;
    default:
        break;
    }
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(t & (1u << i))) continue;
        uint32_t term = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        r |= term;
    }
    return r & mask;
}

bool BrushPixel(const BrushData& brush, const DcState& s, int32_t x, int32_t y, ColorRef* color) {
    switch (brush.style) {
    case BS_SOLID:
        *color = brush.color;
        return true;
    case BS_NULL:
        return false;
    case BS_PATTERN: {
        // Masking with 7 also wraps pixels left of or above the brush origin: an offset of -1
        // becomes 7, where % would give -1.
        int i = ((y - s.brushOrg.y) & 7) * 8 + ((x - s.brushOrg.x) & 7);
        if (brush.monoPattern)
            *color = brush.patternBits[size_t(i)] ? s.bkColor : s.textColor;
        else
            *color = brush.patternColors[size_t(i)];
        return true;
    }
    default:
        return false;
    }
}

void ClipSpan(const DcState& s, int32_t y, int32_t x0, int32_t x1,
              std::vector<std::pair<int32_t, int32_t>>* out) {
    out->clear();
    if (!s.hasClip) {
        if (x1 > x0) out->push_back({x0, x1});
        return;
    }
    // Stopping at the first rectangle below the row is correct only while the clip list stays
    // sorted by top.
    for (const Rect& r : s.clip) {
        if (r.top > y) break;
        if (y >= r.bottom) continue;
        int32_t a = std::max(x0, r.left), b = std::min(x1, r.right);
        if (b > a) out->push_back({a, b});
    }
}

void PaintCoverage(DcData& dc, const Coverage& coverage, const Ink& ink) {
    PaintCoverage(dc, Target(dc), coverage, ink);
}

void PaintCoverage(DcData& dc, Target t, const Coverage& coverage, const Ink& ink) {
    if (!t.Valid() || ink.rop2 == R2_NOP) return;
    DcState& s = StateOf(dc);
    uint32_t mask = t.Mask();
    // With a brush the raw value is found per pixel later, so this one is a placeholder.
    uint32_t solid = ink.brush ? 0 : t.FromColor(ink.color);
    // A single clip rectangle reduces to one box, so ClipSpan is not needed. Overlapping spans do
    // no harm here, as they write the same bytes again.
    if (!ink.brush && ink.rop2 == R2_COPYPEN && t.Depth() == 24 && (!s.hasClip || s.clip.size() <= 1)) {
        // Plain ink over a 24-bit target within one clip rectangle, the common case of every
        // repaint: bytes written straight, as the mix would leave them.
        Rect box{0, 0, t.Width(), t.Height()};
        if (s.hasClip) {
            // A clip that is set but has no rectangles means nothing may be painted, unlike having
            // no clip at all.
            const Rect c = s.clip.empty() ? Rect{} : s.clip[0];
            box = {std::max(box.left, c.left), std::max(box.top, c.top), std::min(box.right, c.right),
                   std::min(box.bottom, c.bottom)};
        }
        const uint8_t c0 = uint8_t(solid), c1 = uint8_t(solid >> 8), c2 = uint8_t(solid >> 16);
        for (const Coverage::Span& span : coverage.Spans()) {
            if (span.y < box.top || span.y >= box.bottom) continue;
            const int32_t a = std::max(span.x0, box.left), b = std::min(span.x1, box.right);
            if (b <= a) continue;
            for (uint8_t *p = t.Row(span.y) + size_t(a) * 3, *end = p + size_t(b - a) * 3; p != end; p += 3) {
                p[0] = c0;
                p[1] = c1;
                p[2] = c2;
            }
        }
        return;
    }
    std::vector<std::pair<int32_t, int32_t>> pieces;
    for (const Coverage::Span& span : coverage.Spans()) {
        if (span.y < 0 || span.y >= t.Height()) continue;
        ClipSpan(s, span.y, std::max(span.x0, 0), std::min(span.x1, t.Width()), &pieces);
        for (auto [a, b] : pieces) {
            for (int32_t x = a; x < b; ++x) {
                uint32_t pen = solid;
                if (ink.brush) {
                    ColorRef c;
                    // Where the brush paints nothing, the target pixel is left as it is, whatever
                    // the mode.
                    if (!BrushPixel(*ink.brush, s, x, span.y, &c)) continue;
                    pen = t.FromColor(c);
                }
                // The target is read back for the mix, so a pixel covered by two spans under an
                // exclusive-or mode would return to its old value.
                uint32_t d = t.Read(x, span.y);
                t.Write(x, span.y, ApplyRop2(ink.rop2, pen, d, mask));
            }
        }
    }
}

} // namespace platform::gdi::detail
