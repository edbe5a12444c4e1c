// Pens, brushes, palettes, regions and the stock objects.
#include "platform/gdi/objects.h"

#include "platform/gdi/dib.h"
#include "platform/gdi/painter_internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace platform::gdi {

using namespace detail;

namespace {

// Builds the drawing objects and hands them out as handles into the shared ObjectTable. Creators
// check their arguments where needed, fill an ObjectData subclass and pass ownership to the table
// through AddObject; refused arguments give an empty handle. Stock objects take a separate path,
// built on demand and remembered by index, and InitDcDefaults puts four of them into a context.
// Region operations find their data through the table and rebuild the rectangle list band by band,
// which keeps it sorted and free of overlap.
template <typename Handle> Handle AddObject(std::unique_ptr<ObjectData> data) {
    Handle h;
    h.value = ObjectTable::Instance().Add(std::move(data));
    return h;
}

// Stock objects are made on first use and live for the whole run.
GdiObject MakeStock(int which) {
    std::unique_ptr<ObjectData> data;
    auto brush = [](uint32_t style, ColorRef c) {
        auto b = std::make_unique<BrushData>();
        b->style = style;
        b->color = c;
        return b;
    };
    auto pen = [](uint32_t style, ColorRef c) {
        auto p = std::make_unique<PenData>();
        p->style = style;
        p->color = c;
        return p;
    };
    switch (which) {
    case WHITE_BRUSH:
        data = brush(BS_SOLID, Rgb(255, 255, 255));
        break;
    case LTGRAY_BRUSH:
        data = brush(BS_SOLID, Rgb(192, 192, 192));
        break;
    case GRAY_BRUSH:
        data = brush(BS_SOLID, Rgb(128, 128, 128));
        break;
    case DKGRAY_BRUSH:
        data = brush(BS_SOLID, Rgb(64, 64, 64));
        break;
    case BLACK_BRUSH:
        data = brush(BS_SOLID, Rgb(0, 0, 0));
        break;
    case NULL_BRUSH:
        data = brush(BS_NULL, 0);
        break;
    case WHITE_PEN:
        data = pen(PS_SOLID, Rgb(255, 255, 255));
        break;
    case BLACK_PEN:
        data = pen(PS_SOLID, Rgb(0, 0, 0));
        break;
    case NULL_PEN:
        data = pen(PS_NULL, 0);
        break;
    case DEFAULT_PALETTE: {
        // The twenty static colours.
        static const uint8_t colors[20][3] = {
            {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
            {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
            {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
            {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
        auto p = std::make_unique<PaletteData>();
        for (auto& c : colors)
            p->entries.push_back({c[0], c[1], c[2], 0});
        data = std::move(p);
        break;
    }
    // The system font is a bare ObjectData tagged Font, with no font details of its own.
    case SYSTEM_FONT:
        data = std::make_unique<ObjectData>(ObjectKind::Font);
        break;
    default:
        return {};
    }
    // Flagged before the move below, which leaves data null.
    data->stock = true;
    ObjectTable& table = ObjectTable::Instance();
    ++table.stockCount;
    GdiObject h;
    h.value = table.Add(std::move(data));
    return h;
}

} // namespace

// Handles are cached by index, so repeated calls return the same object. A number in range that
// names no stock object, such as 9, gives an empty handle.
GdiObject GetStockObject(int which) {
    static std::array<GdiObject, 16> made{};
    if (which < 0 || which >= int(made.size())) return {};
    if (!made[size_t(which)]) made[size_t(which)] = MakeStock(which);
    return made[size_t(which)];
}

namespace detail {
void InitDcDefaults(DcData& dc) {
    ObjectTable& table = ObjectTable::Instance();
    for (auto [slot, which] : {std::pair{&dc.pen, BLACK_PEN}, std::pair{&dc.brush, WHITE_BRUSH},
                               std::pair{&dc.font, SYSTEM_FONT}, std::pair{&dc.palette, DEFAULT_PALETTE}}) {
        *slot = GetStockObject(which);
        // The handles go straight into the slots without SelectObject, so the selection is counted
        // here by hand.
        if (ObjectData* o = table.Find(*slot)) ++o->selectedCount;
    }
}
} // namespace detail

PenHandle CreatePen(uint32_t style, int32_t width, ColorRef color) {
    uint32_t kind = style & PS_STYLE_MASK;
    // PS_USERSTYLE and PS_ALTERNATE are refused here and need ExtCreatePen. Cap, join and type
    // bits in style are dropped, as just the kind is stored.
    if (kind > PS_INSIDEFRAME) return {};
    auto p = std::make_unique<PenData>();
    p->style = kind;
    p->width = std::max(width, 0);
    p->color = color;
    // Wide styled pens draw solid, as cosmetic styles only exist one pixel wide.
    if (p->width > 1 && kind != PS_NULL && kind != PS_INSIDEFRAME) p->style = PS_SOLID;
    return AddObject<PenHandle>(std::move(p));
}

PenHandle ExtCreatePen(uint32_t style, uint32_t width, const LogBrush& brush, uint32_t styleCount,
                       const uint32_t* styles) {
    uint32_t kind = style & PS_STYLE_MASK;
    bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    // A cosmetic pen must be exactly 1 wide. The upper bound for geometric pens also keeps the
    // later cast to int32_t in range.
    if (kind > PS_ALTERNATE || (!geometric && width != 1) || width > (1u << 24)) return {};
    if (kind == PS_USERSTYLE) {
        if (styleCount == 0 || styleCount > 16 || !styles) return {};
        // Summed in 64 bits so that large lengths cannot wrap to zero: two of 0x80000000 would
        // total 0 in 32 bits.
        uint64_t total = 0;
        for (uint32_t i = 0; i < styleCount; ++i)
            total += styles[i];
        if (total == 0) return {};
    } else if (styleCount != 0) {
        return {};
    }
    auto p = std::make_unique<PenData>();
    p->style = style;
    p->width = int32_t(width);
    p->color = brush.lbStyle == BS_NULL ? 0 : brush.lbColor;
    // A null brush makes a null pen but keeps the type, caps and joins: 0x00010201 becomes
    // 0x00010205.
    if (brush.lbStyle == BS_NULL) p->style = (style & ~PS_STYLE_MASK) | PS_NULL;
    if (kind == PS_USERSTYLE) p->userStyle.assign(styles, styles + styleCount);
    return AddObject<PenHandle>(std::move(p));
}

BrushHandle CreateSolidBrush(ColorRef color) {
    auto b = std::make_unique<BrushData>();
    b->color = color;
    return AddObject<BrushHandle>(std::move(b));
}

BrushHandle CreatePatternBrush(BitmapHandle pattern) {
    BitmapData* bmp = FindBitmap(pattern);
    if (!bmp || !bmp->pixels) return {};
    const BitmapInfoHeader& h = bmp->info.bmiHeader;
    int32_t height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    auto b = std::make_unique<BrushData>();
    b->style = BS_PATTERN;
    b->monoPattern = h.biBitCount == 1;
    // A temporary context holding just the bitmap lets Target read the pixels and turn them into
    // colours through the bitmap's own table.
    DcData fake;
    fake.bitmap = pattern;
    Target t(fake);
    // A pattern smaller than 8 x 8 repeats its pixels.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // For a bitmap 3 wide, x from 0 to 7 reads columns 0, 1, 2, 0, 1, 2, 0, 1. Both arrays
            // are filled, and monoPattern later tells BrushPixel which one to use.
            uint32_t raw = t.Read(x % h.biWidth, y % height);
            b->patternBits[size_t(y * 8 + x)] = uint8_t(raw & 1);
            b->patternColors[size_t(y * 8 + x)] = t.ToColor(raw);
        }
    return AddObject<BrushHandle>(std::move(b));
}

static PaletteData* FindPalette(GdiObject h) {
    return static_cast<PaletteData*>(ObjectTable::Instance().Find(h, ObjectKind::Palette));
}

PaletteHandle CreatePalette(const std::vector<PaletteEntry>& entries) {
    if (entries.empty() || entries.size() > 256) return {};
    auto p = std::make_unique<PaletteData>();
    p->entries = entries;
    return AddObject<PaletteHandle>(std::move(p));
}

// The kind check comes first so that a handle to another kind of object does not reach
// SelectObject. The last argument is ignored.
PaletteHandle SelectPalette(DcHandle dc, PaletteHandle palette, bool) {
    if (!FindPalette(palette)) return {};
    PaletteHandle h;
    h.value = SelectObject(dc, static_cast<GdiObject>(palette)).value;
    return h;
}

// An unknown context gives 0xFFFFFFFF and a context without a palette gives 0, so callers can tell
// them apart.
uint32_t RealizePalette(DcHandle dc) {
    DcData* d = FindDcData(dc);
    if (!d) return 0xFFFFFFFFu;
    auto* p = FindPalette(d->palette);
    return p ? uint32_t(p->entries.size()) : 0;
}

// ---- regions ----

namespace detail {

RegionData* FindRegion(GdiObject handle) {
    return static_cast<RegionData*>(ObjectTable::Instance().Find(handle, ObjectKind::Region));
}

// The list is ordered by top and left, so the right and bottom extremes need a full scan.
Rect BoundsOf(const RectList& rects) {
    if (rects.empty()) return {};
    Rect b = rects.front();
    for (const Rect& r : rects) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

namespace {
using Intervals = std::vector<std::pair<int32_t, int32_t>>;

// Expects y0 and y1 to be neighbouring cuts from CombineRects. A rectangle then spans the whole
// band or misses it, and partial overlap needs no handling.
Intervals BandIntervals(const RectList& rects, int32_t y0, int32_t y1) {
    Intervals out;
    for (const Rect& r : rects)
        if (r.top <= y0 && r.bottom >= y1) out.push_back({r.left, r.right});
    std::sort(out.begin(), out.end());
    return out;
}

// Cuts the row at the span edges of both inputs and tests each piece at its left end, since
// membership cannot change between cuts. For a = [0,10) and b = [5,15) the cuts are 0, 5, 10, 15:
// RGN_XOR keeps [0,5) and [10,15), while RGN_OR keeps all three pieces and joins them into [0,15).
Intervals CombineIntervals(const Intervals& a, const Intervals& b, int mode) {
    std::vector<int32_t> xs;
    for (auto& i : a) {
        xs.push_back(i.first);
        xs.push_back(i.second);
    }
    for (auto& i : b) {
        xs.push_back(i.first);
        xs.push_back(i.second);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    auto inside = [](const Intervals& v, int32_t x) {
        for (auto& i : v)
            if (x >= i.first && x < i.second) return true;
        return false;
    };
    Intervals out;
    for (size_t k = 0; k + 1 < xs.size(); ++k) {
        bool ia = inside(a, xs[k]), ib = inside(b, xs[k]);
        bool in = false;
        switch (mode) {
        case RGN_AND:
            in = ia && ib;
            break;
        case RGN_OR:
            in = ia || ib;
            break;
        case RGN_XOR:
            in = ia != ib;
            break;
        case RGN_DIFF:
            in = ia && !ib;
            break;
        default:
            in = ia;
            break;
        }
        if (!in) continue;
        // Touching pieces are joined so that the same pixels give the same list; CombineRects
        // depends on this when it compares bands.
        if (!out.empty() && out.back().second == xs[k])
            out.back().second = xs[k + 1];
        else
            out.push_back({xs[k], xs[k + 1]});
    }
    return out;
}
} // namespace

// Cuts both lists at their top and bottom edges and combines one band at a time. Taking the square
// [5,15) x [5,15) from [0,10) x [0,10) with RGN_DIFF gives [0,10) for rows 0 to 5, [0,5) for rows
// 5 to 10 and nothing below, so two rectangles. The output order, top then left, is what ClipSpan
// needs.
RectList CombineRects(const RectList& a, const RectList& b, int mode) {
    std::vector<int32_t> ys;
    for (const RectList* list : {&a, &b})
        for (const Rect& r : *list) {
            ys.push_back(r.top);
            ys.push_back(r.bottom);
        }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    RectList out;
    Intervals previous;
    size_t previousStart = 0;
    int32_t previousBottom = std::numeric_limits<int32_t>::min();
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        Intervals band =
            CombineIntervals(BandIntervals(a, ys[k], ys[k + 1]), BandIntervals(b, ys[k], ys[k + 1]), mode);
        // Bands with the same spans touching the previous one grow it instead of adding rectangles.
        if (!band.empty() && band == previous && previousBottom == ys[k]) {
            // The previous band's rectangles are the tail of out from previousStart on, so
            // stretching their bottoms extends the whole band.
            for (size_t i = previousStart; i < out.size(); ++i)
                out[i].bottom = ys[k + 1];
        } else {
            previousStart = out.size();
            for (auto& i : band)
                out.push_back({i.first, ys[k], i.second, ys[k + 1]});
        }
        previous = band;
        previousBottom = ys[k + 1];
    }
    return out;
}

} // namespace detail

// Counts rectangles, so it relies on the merging in CombineRects: a plain rectangle left in two
// bands would be reported as complex.
static int KindOf(const RectList& rects) {
    return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Reversed edges are swapped into order. Zero width or height still gives a valid handle, to a
// region with no rectangles.
RegionHandle CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    auto r = std::make_unique<RegionData>();
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (left < right && top < bottom) r->rects.push_back({left, top, right, bottom});
    return AddObject<RegionHandle>(std::move(r));
}

RegionHandle CreateRectRgnIndirect(const Rect& rect) {
    return CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
}

// The arguments are checked before dest is written, so an error leaves it unchanged. CombineRects
// returns a fresh list, which is why dest may also be a or b. With RGN_COPY, b is not looked up.
int CombineRgn(RegionHandle dest, RegionHandle a, RegionHandle b, int mode) {
    RegionData* d = FindRegion(dest);
    RegionData* ra = FindRegion(a);
    RegionData* rb = mode == RGN_COPY ? nullptr : FindRegion(b);
    if (!d || !ra || (mode != RGN_COPY && !rb) || mode < RGN_AND || mode > RGN_COPY) return REGION_ERROR;
    if (mode == RGN_COPY)
        d->rects = ra->rects;
    else
        d->rects = CombineRects(ra->rects, rb->rects, mode);
    return KindOf(d->rects);
}

} // namespace platform::gdi
