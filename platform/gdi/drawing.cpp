// Drawing calls: modes, clipping, pixels, lines, curves, shapes, paths and saved states.
#include "platform/gdi/drawing.h"

#include "platform/gdi/dib.h"
#include "platform/gdi/painter_internal.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::gdi {

using namespace detail;

namespace {

// Carries out the drawing calls of a device context. A call finds its context through Get, turns
// logical coordinates into device pixels, and then changes the DcState or builds figures or
// coverage for the painter. Between BeginPath and EndPath, lines, curves and shapes that go
// through Emit or LineTo are recorded in the state's path instead, and FillPath or
// StrokeAndFillPath later draws and uses up that path. The newFigure flag tells LineTo whether to
// extend the last recorded figure or start another. SaveDC and RestoreDC keep copies of the whole
// state on a stack inside it.
constexpr double Pi = 3.14159265358979323846;

// Borrowed pointers for the length of one call. state is set whenever data is, so testing the Ctx
// covers both.
struct Ctx {
    DcData* data = nullptr;
    DcState* state = nullptr;
    explicit operator bool() const { return data != nullptr; }
};

Ctx Get(DcHandle dc) {
    Ctx c;
    c.data = FindDcData(dc);
    if (c.data) c.state = &StateOf(*c.data);
    return c;
}

// Rounds halves upwards on both sides of zero, so 2.5 gives 3 and -2.5 gives -2, and a shape keeps
// its size when it moves across the origin. The result holds whole numbers but stays in double, so
// huge values can be range-checked before a cast.
PointD Dev(const Ctx& c, double x, double y) {
    PointD d = ToDevice(*c.state, x, y);
    return {std::floor(d.x + 0.5), std::floor(d.y + 0.5)};
}

// Sorts the edges after the mapping, so swapped corners or a mirrored axis still give left <=
// right and top <= bottom. With an identity mapping, (10, 10, 2, 2) becomes (2, 2, 10, 10).
Rect DevRect(const Ctx& c, int32_t l, int32_t t, int32_t r, int32_t b) {
    PointD a = Dev(c, l, t), z = Dev(c, r, b);
    auto clamp = [](double v) { return int32_t(std::clamp(v, -double(1 << 28), double(1 << 28))); };
    // Within 2^28 sums and differences of edges stay inside 32 bits.
    Rect out{clamp(std::min(a.x, z.x)), clamp(std::min(a.y, z.y)), clamp(std::max(a.x, z.x)),
             clamp(std::max(a.y, z.y))};
    return out;
}

// Either records the figures into the open path or draws them.
void Emit(const Ctx& c, std::vector<Figure> figures, bool fill, bool stroke, bool lastPixel, int fillMode) {
    if (c.state->inPath) {
        for (Figure& f : figures)
            c.state->path.push_back(std::move(f));
        // A LineTo after a recorded shape must not add its point to that shape.
        c.state->newFigure = true;
        return;
    }
    // The fill goes first so that the outline lies on top of it.
    if (fill) FillFigures(*c.data, figures, fillMode);
    if (stroke) StrokeFigures(*c.data, figures, lastPixel);
}

// Uses about two points per unit of rx + ry, between 16 and 2048: radii of 50 and 30 give 160. The
// first point is not repeated at the end, so callers mark the figure closed.
std::vector<PointD> EllipsePoints(double cx, double cy, double rx, double ry) {
    int n = std::clamp(int((rx + ry) * 2), 16, 2048);
    std::vector<PointD> pts;
    for (int i = 0; i < n; ++i) {
        double a = 2 * Pi * i / n;
        pts.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return pts;
}

// The length of the control polygon is never less than that of the curve, so it gives a cheap step
// count: one step per two pixels, between 4 and 512. A polygon 100 long gives 50 steps. p0 is left
// out, which lets joined curves share their end point without doubling it.
void FlattenBezier(PointD p0, PointD p1, PointD p2, PointD p3, std::vector<PointD>* out) {
    double len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                 std::hypot(p3.x - p2.x, p3.y - p2.y);
    int n = std::clamp(int(len / 2), 4, 512);
    for (int i = 1; i <= n; ++i) {
        double t = double(i) / n, u = 1 - t;
        out->push_back({u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                        u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
    }
}

BrushData* FindBrush(GdiObject h) {
    return static_cast<BrushData*>(ObjectTable::Instance().Find(h, ObjectKind::Brush));
}

// Takes a rectangle whose right and bottom edges are exclusive and cuts it to the bitmap before
// adding rows. From -5 to 1000 on a bitmap of 100 rows, the loop visits rows 0 to 99 and no more.
void FillDeviceRect(const Ctx& c, const Rect& r, const BrushData* brush, int rop2) {
    Coverage cov;
    Target t(*c.data);
    int32_t top = std::max(r.top, 0), bottom = std::min(r.bottom, t.Height());
    for (int32_t y = top; y < bottom; ++y)
        cov.Add(y, std::max(r.left, 0), std::min(r.right, t.Width()));
    PaintCoverage(*c.data, cov, Ink{0, brush, rop2});
}

// Built once and shared by later calls. InvertRect paints it with R2_NOT, which inverts the target
// whatever the ink colour is, so the white itself does not show.
BrushData& InvertBrush() {
    static BrushData white = [] {
        BrushData b;
        b.style = BS_SOLID;
        b.color = Rgb(255, 255, 255);
        return b;
    }();
    return white;
}

// Without a clip the whole bitmap is drawable, and that is one rectangle, hence SIMPLEREGION. A
// clip with no rectangles is different: it lets nothing through and reports NULLREGION.
int ClipKind(const DcState& s) {
    if (!s.hasClip) return SIMPLEREGION;
    return s.clip.empty() ? NULLREGION : s.clip.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Expresses "no clip" as the bitmap's full rectangle, so callers can intersect or measure it like
// a real clip.
RectList CurrentClip(const Ctx& c) {
    if (c.state->hasClip) return c.state->clip;
    Target t(*c.data);
    return {Rect{0, 0, t.Width(), t.Height()}};
}

} // namespace

int SetROP2(DcHandle dc, int mode) {
    Ctx c = Get(dc);
    // A mode outside the range leaves the current one in place and returns 0, the same answer as
    // for a bad context.
    if (!c || mode < R2_BLACK || mode > R2_WHITE) return 0;
    return std::exchange(c.state->rop2, mode);
}
int GetROP2(DcHandle dc) {
    Ctx c = Get(dc);
    return c ? c.state->rop2 : 0;
}
int SetBkMode(DcHandle dc, int mode) {
    Ctx c = Get(dc);
    if (!c || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return std::exchange(c.state->bkMode, mode);
}
int GetBkMode(DcHandle dc) {
    Ctx c = Get(dc);
    return c ? c.state->bkMode : 0;
}
ColorRef SetBkColor(DcHandle dc, ColorRef color) {
    Ctx c = Get(dc);
    // Zero is a valid colour, black, so the colour calls report failure with ClrInvalid and not
    // with the 0 that the mode calls use.
    return c ? std::exchange(c.state->bkColor, color) : ClrInvalid;
}
ColorRef GetBkColor(DcHandle dc) {
    Ctx c = Get(dc);
    return c ? c.state->bkColor : ClrInvalid;
}
ColorRef SetTextColor(DcHandle dc, ColorRef color) {
    Ctx c = Get(dc);
    return c ? std::exchange(c.state->textColor, color) : ClrInvalid;
}
ColorRef GetTextColor(DcHandle dc) {
    Ctx c = Get(dc);
    return c ? c.state->textColor : ClrInvalid;
}
int SetPolyFillMode(DcHandle dc, int mode) {
    Ctx c = Get(dc);
    if (!c || (mode != ALTERNATE && mode != WINDING)) return 0;
    return std::exchange(c.state->polyFillMode, mode);
}

bool SetMiterLimit(DcHandle dc, float limit, float* previous) {
    Ctx c = Get(dc);
    // Written as a negated comparison so that NaN is refused along with limits below 1.
    if (!c || !(limit >= 1.0f)) return false;
    if (previous) *previous = float(c.state->miterLimit);
    c.state->miterLimit = limit;
    return true;
}

PenHandle GetCurrentPen(DcHandle dc) {
    Ctx c = Get(dc);
    PenHandle h;
    if (c) h.value = c.data->pen.value;
    return h;
}
BrushHandle GetCurrentBrush(DcHandle dc) {
    Ctx c = Get(dc);
    BrushHandle h;
    if (c) h.value = c.data->brush.value;
    return h;
}

int SelectClipRgn(DcHandle dc, RegionHandle region) {
    Ctx c = Get(dc);
    if (!c) return REGION_ERROR;
    // A null region removes the clip, while a handle that finds no region fails below and leaves
    // the clip as it was.
    if (!region) {
        c.state->hasClip = false;
        c.state->clip.clear();
        return SIMPLEREGION;
    }
    RegionData* r = FindRegion(region);
    if (!r) return REGION_ERROR;
    c.state->hasClip = true;
    // The rectangles are copied, so the region can be changed or deleted afterwards without moving
    // the clip. They are taken as device coordinates, with no mapping applied.
    c.state->clip = r->rects;
    return ClipKind(*c.state);
}

int IntersectClipRect(DcHandle dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Ctx c = Get(dc);
    if (!c) return REGION_ERROR;
    Rect r = DevRect(c, left, top, right, bottom);
    // CurrentClip has to run before hasClip is set. In the other order a context without a clip
    // would offer its empty list in place of the full bitmap, and the intersection would be empty.
    c.state->clip = CombineRects(CurrentClip(c), {r}, RGN_AND);
    c.state->hasClip = true;
    return ClipKind(*c.state);
}

int GetClipBox(DcHandle dc, Rect* box) {
    Ctx c = Get(dc);
    if (!c || !box) return REGION_ERROR;
    Rect b = BoundsOf(CurrentClip(c));
    // Both corners are mapped back and sorted again below, because a mirrored axis swaps them.
    PointD a = ToLogical(*c.state, b.left, b.top), z = ToLogical(*c.state, b.right, b.bottom);
    *box = {int32_t(std::lround(std::min(a.x, z.x))), int32_t(std::lround(std::min(a.y, z.y))),
            int32_t(std::lround(std::max(a.x, z.x))), int32_t(std::lround(std::max(a.y, z.y)))};
    return ClipKind(*c.state);
}

ColorRef GetPixel(DcHandle dc, int32_t x, int32_t y) {
    Ctx c = Get(dc);
    if (!c) return ClrInvalid;
    Target t(*c.data);
    PointD d = Dev(c, x, y);
    // The test is made on the doubles, before the casts below, so a position far outside 32 bits
    // is turned away here.
    if (!t.Valid() || d.x < 0 || d.y < 0 || d.x >= t.Width() || d.y >= t.Height()) return ClrInvalid;
    std::vector<std::pair<int32_t, int32_t>> pieces;
    // A span one pixel wide asks the clip about this single pixel; no pieces means it is clipped
    // out.
    ClipSpan(*c.state, int32_t(d.y), int32_t(d.x), int32_t(d.x) + 1, &pieces);
    if (pieces.empty()) return ClrInvalid;
    return t.ToColor(t.Read(int32_t(d.x), int32_t(d.y)));
}

ColorRef SetPixel(DcHandle dc, int32_t x, int32_t y, ColorRef color) {
    Ctx c = Get(dc);
    if (!c) return ClrInvalid;
    Target t(*c.data);
    PointD d = Dev(c, x, y);
    if (!t.Valid() || d.x < 0 || d.y < 0 || d.x >= t.Width() || d.y >= t.Height()) return ClrInvalid;
    std::vector<std::pair<int32_t, int32_t>> pieces;
    ClipSpan(*c.state, int32_t(d.y), int32_t(d.x), int32_t(d.x) + 1, &pieces);
    if (pieces.empty()) return ClrInvalid;
    // The return value is read back from the raw pixel, so the caller gets the colour as the
    // target's format holds it, which can differ from the one asked for. The ROP2 mode plays no
    // part.
    uint32_t raw = t.FromColor(color);
    t.Write(int32_t(d.x), int32_t(d.y), raw);
    return t.ToColor(raw);
}

bool MoveToEx(DcHandle dc, int32_t x, int32_t y, Point* previous) {
    Ctx c = Get(dc);
    if (!c) return false;
    if (previous) *previous = c.state->currentPos;
    // The position is kept in logical units, so a mapping changed before the next LineTo also
    // moves that line's start.
    c.state->currentPos = {x, y};
    c.state->newFigure = true;
    return true;
}

bool LineTo(DcHandle dc, int32_t x, int32_t y) {
    Ctx c = Get(dc);
    if (!c) return false;
    PointD a = Dev(c, c.state->currentPos.x, c.state->currentPos.y), b = Dev(c, x, y);
    c.state->currentPos = {x, y};
    if (c.state->inPath) {
        auto& path = c.state->path;
        // MoveToEx, CloseFigure and recorded shapes all lead to a new figure, which begins with
        // the current position. One MoveToEx and two LineTo calls therefore record a single figure
        // of three points.
        if (c.state->newFigure || path.empty() || path.back().closed) {
            path.push_back({{a}, false});
            c.state->newFigure = false;
        }
        path.back().points.push_back(b);
        return true;
    }
    // One figure kept for every line, so that drawing many lines does not allocate for each.
    thread_local std::vector<Figure> line(1);
    line.resize(1);
    // assign reuses the storage the point list already has.
    line[0].points.assign({a, b});
    line[0].closed = false;
    // The end pixel is left out, as LineTo defines it, so that connected lines do not paint their
    // joint twice; under an inverting ROP2 that would show.
    StrokeFigures(*c.data, line, false);
    return true;
}

bool Polyline(DcHandle dc, const Point* points, int count) {
    Ctx c = Get(dc);
    // Two points are the least that make a line. The current position is neither used nor moved.
    if (!c || !points || count < 2) return false;
    Figure f;
    for (int i = 0; i < count; ++i)
        f.points.push_back(Dev(c, points[i].x, points[i].y));
    Emit(c, {std::move(f)}, false, true, false, 0);
    return true;
}

bool PolyBezier(DcHandle dc, const Point* points, int count) {
    Ctx c = Get(dc);
    // One start point plus three for each curve: 4, 7, 10 and so on. With 7 points the loop runs
    // for i = 1 and i = 4, and points[3] ends the first curve and starts the second.
    if (!c || !points || count < 4 || (count - 1) % 3 != 0) return false;
    Figure f;
    f.points.push_back(Dev(c, points[0].x, points[0].y));
    for (int i = 1; i + 2 < count; i += 3) {
        // Control points stay unrounded here; rounding them first would bend the curve. The
        // flattened points are rounded afterwards.
        PointD p0 = ToDevice(*c.state, points[i - 1].x, points[i - 1].y);
        PointD p1 = ToDevice(*c.state, points[i].x, points[i].y);
        PointD p2 = ToDevice(*c.state, points[i + 1].x, points[i + 1].y);
        PointD p3 = ToDevice(*c.state, points[i + 2].x, points[i + 2].y);
        FlattenBezier(p0, p1, p2, p3, &f.points);
    }
    for (PointD& p : f.points)
        p = {std::floor(p.x + 0.5), std::floor(p.y + 0.5)};
    // Flattened points that round to the same pixel would only repeat it.
    f.points.erase(std::unique(f.points.begin(), f.points.end(),
                               [](const PointD& a, const PointD& b) { return a.x == b.x && a.y == b.y; }),
                   f.points.end());
    // A curve that shrinks to one pixel keeps two equal points, so the figure still has a start
    // and an end.
    if (f.points.size() == 1) f.points.push_back(f.points.front());
    Emit(c, {std::move(f)}, false, true, false, 0);
    return true;
}

bool PolyPolygon(DcHandle dc, const Point* points, const int* counts, int polygonCount) {
    Ctx c = Get(dc);
    if (!c || !points || !counts || polygonCount < 1) return false;
    std::vector<Figure> figures;
    // Runs on through all polygons: counts of 3 and 4 use points 0 to 2 and then 3 to 6.
    size_t at = 0;
    for (int k = 0; k < polygonCount; ++k) {
        // A bad count fails the whole call before anything is drawn or recorded, since Emit comes
        // after the loop.
        if (counts[k] < 2) return false;
        Figure f;
        f.closed = true;
        for (int i = 0; i < counts[k]; ++i, ++at)
            f.points.push_back(Dev(c, points[at].x, points[at].y));
        figures.push_back(std::move(f));
    }
    // All polygons go in one call so that the fill mode sees them together; with ALTERNATE, one
    // polygon inside another leaves a hole.
    Emit(c, std::move(figures), true, true, false, c.state->polyFillMode);
    return true;
}

bool Polygon(DcHandle dc, const Point* points, int count) {
    int counts[1] = {count};
    return PolyPolygon(dc, points, counts, 1);
}

bool Rectangle(DcHandle dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Ctx c = Get(dc);
    if (!c) return false;
    Rect r = DevRect(c, left, top, right, bottom);
    // The right and bottom edges are exclusive, so the recorded outline runs through right - 1 and
    // bottom - 1. All flags are false because Emit merely records here.
    if (c.state->inPath) {
        Emit(c,
             {Figure{{{double(r.left), double(r.top)},
                      {double(r.right - 1), double(r.top)},
                      {double(r.right - 1), double(r.bottom - 1)},
                      {double(r.left), double(r.bottom - 1)}},
                     true}},
             false, false, false, 0);
        return true;
    }
    auto* pen = static_cast<PenData*>(ObjectTable::Instance().Find(c.data->pen, ObjectKind::Pen));
    bool noPen = !pen || pen->Kind() == PS_NULL;
    // Without a pen the fill below stops one pixel short of the right and bottom edges, so a
    // rectangle thinner than 2 has nothing to paint.
    if (r.right - r.left < 2 || r.bottom - r.top < 2) {
        if (noPen) return true;
    }
    BrushData* brush = FindBrush(c.data->brush);
    if (brush) {
        // For (0, 0, 10, 10) the outline runs along pixels 0 and 9. With a pen the fill covers 1
        // to 8 and leaves the outline alone; without one it covers 0 to 8.
        Rect inner = noPen ? Rect{r.left, r.top, r.right - 1, r.bottom - 1}
                           : Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        FillDeviceRect(c, inner, brush, c.state->rop2);
    }
    if (!noPen)
        StrokeFigures(*c.data,
                      {Figure{{{double(r.left), double(r.top)},
                               {double(r.right - 1), double(r.top)},
                               {double(r.right - 1), double(r.bottom - 1)},
                               {double(r.left), double(r.bottom - 1)}},
                              true}},
                      false);
    return true;
}

bool Ellipse(DcHandle dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Ctx c = Get(dc);
    if (!c) return false;
    Rect r = DevRect(c, left, top, right, bottom);
    // An empty rectangle draws nothing but still counts as success.
    if (r.right - r.left < 1 || r.bottom - r.top < 1) return true;
    // The outline runs through pixel indices; the fill samples pixel centres, half a pixel over.
    double cx = (r.left + r.right - 1) / 2.0, cy = (r.top + r.bottom - 1) / 2.0;
    // A box from 0 to 10 gives centre 4.5 and radius 4.5, so the outline touches pixels 0 and 9
    // and stays inside the exclusive edge.
    double rx = (r.right - r.left - 1) / 2.0, ry = (r.bottom - r.top - 1) / 2.0;
    Figure outline{EllipsePoints(cx, cy, rx, ry), true};
    if (c.state->inPath) {
        Emit(c, {outline}, false, false, false, 0);
        return true;
    }
    Figure area{EllipsePoints(cx + 0.5, cy + 0.5, rx, ry), true};
    // The area is a single figure that does not cross itself, so either fill mode would give the
    // same pixels and the context's own mode is not consulted.
    FillFigures(*c.data, {area}, ALTERNATE);
    StrokeFigures(*c.data, {outline}, false);
    return true;
}

bool Arc(DcHandle dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
         int32_t yStart, int32_t xEnd, int32_t yEnd) {
    Ctx c = Get(dc);
    if (!c) return false;
    Rect r = DevRect(c, left, top, right, bottom);
    if (r.right - r.left < 1 || r.bottom - r.top < 1) return true;
    double cx = (r.left + r.right - 1) / 2.0, cy = (r.top + r.bottom - 1) / 2.0;
    double rx = (r.right - r.left - 1) / 2.0, ry = (r.bottom - r.top - 1) / 2.0;
    // These points merely set directions from the centre and need not lie on the ellipse. They
    // stay unrounded to keep the angles exact.
    PointD s = ToDevice(*c.state, xStart, yStart), e = ToDevice(*c.state, xEnd, yEnd);
    // Angles with y up, so increasing angle runs counter-clockwise on the screen.
    double a0 = std::atan2(-(s.y - cy) * (rx > 0 ? rx : 1), (s.x - cx) * (ry > 0 ? ry : 1));
    // Scaling each offset by the other radius gives the angle the ellipse formula below uses,
    // which differs from the plain angle when the radii differ. A zero radius is replaced by 1 so
    // the direction is not lost.
    double a1 = std::atan2(-(e.y - cy) * (rx > 0 ? rx : 1), (e.x - cx) * (ry > 0 ? ry : 1));
    // Keeps the sweep positive: a start at 90 degrees and an end at 0 become 90 to 360, a sweep of
    // 270. Equal directions give the full ellipse.
    if (a1 <= a0) a1 += 2 * Pi;
    // Steps grow with the sweep: two radii of 50 and half a turn give 314.
    int n = std::clamp(int((rx + ry) * (a1 - a0)), 4, 2048);
    Figure f;
    for (int i = 0; i <= n; ++i) {
        double a = a0 + (a1 - a0) * i / n;
        f.points.push_back(
            {std::floor(cx + rx * std::cos(a) + 0.5), std::floor(cy - ry * std::sin(a) + 0.5)});
    }
    Emit(c, {std::move(f)}, false, true, false, 0);
    return true;
}

bool FillRect(DcHandle dc, const Rect& rect, BrushHandle brush) {
    Ctx c = Get(dc);
    BrushData* b = FindBrush(brush);
    if (!c || !b) return false;
    // R2_COPYPEN is passed outright, so the context's ROP2 does not affect this call. The brush
    // need not be selected.
    FillDeviceRect(c, DevRect(c, rect.left, rect.top, rect.right, rect.bottom), b, R2_COPYPEN);
    return true;
}

bool FrameRect(DcHandle dc, const Rect& rect, BrushHandle brush) {
    Ctx c = Get(dc);
    BrushData* b = FindBrush(brush);
    if (!c || !b) return false;
    Rect r = DevRect(c, rect.left, rect.top, rect.right, rect.bottom);
    if (r.right <= r.left || r.bottom <= r.top) return true;
    Target t(*c.data);
    Coverage cov;
    for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, t.Height()); ++y) {
        // The first and last rows are full spans; rows between them get just their two end pixels,
        // which makes the frame one device pixel thick under any mapping.
        if (y == r.top || y == r.bottom - 1) {
            cov.Add(y, r.left, r.right);
        } else {
            cov.AddPixel(r.left, y);
            cov.AddPixel(r.right - 1, y);
        }
    }
    // In a frame one pixel wide both end pixels are the same, so the coverage can hold repeats
    // before this step.
    cov.Normalize();
    PaintCoverage(*c.data, cov, Ink{0, b, R2_COPYPEN});
    return true;
}

bool DrawFocusRect(DcHandle dc, const Rect& rect) {
    Ctx c = Get(dc);
    if (!c) return false;
    Rect r = DevRect(c, rect.left, rect.top, rect.right, rect.bottom);
    if (r.right <= r.left || r.bottom <= r.top) return true;
    Target t(*c.data);
    Coverage cov;
    auto dot = [&](int32_t x, int32_t y) {
        // The parity comes from device coordinates and not from the rectangle's corner: (3, 5) is
        // painted and (3, 6) is not, wherever the rectangle starts. Repeating the call therefore
        // hits the same dots.
        if (((x + y) & 1) == 0) cov.AddPixel(x, y);
    };
    for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, t.Height()); ++y) {
        if (y == r.top || y == r.bottom - 1) {
            for (int32_t x = std::max(r.left, 0); x < std::min(r.right, t.Width()); ++x)
                dot(x, y);
        } else {
            dot(r.left, y);
            // A rectangle one pixel wide has a single column, which is added once.
            if (r.right - 1 != r.left) dot(r.right - 1, y);
        }
    }
    cov.Normalize();
    // Inverting twice restores the pixels, so a second call with the same rectangle removes the
    // focus mark.
    PaintCoverage(*c.data, cov, Ink{0, nullptr, R2_NOT});
    return true;
}

bool InvertRect(DcHandle dc, const Rect& rect) {
    Ctx c = Get(dc);
    if (!c) return false;
    // As with the focus mark, a second call with the same rectangle undoes the first.
    FillDeviceRect(c, DevRect(c, rect.left, rect.top, rect.right, rect.bottom), &InvertBrush(), R2_NOT);
    return true;
}

bool BeginPath(DcHandle dc) {
    Ctx c = Get(dc);
    if (!c) return false;
    c.state->inPath = true;
    c.state->pathReady = false;
    // Starting a path discards figures from an earlier one, whether or not it was drawn.
    c.state->path.clear();
    c.state->newFigure = true;
    return true;
}

bool EndPath(DcHandle dc) {
    Ctx c = Get(dc);
    if (!c || !c.state->inPath) return false;
    c.state->inPath = false;
    // Only a finished path can be drawn; DrawPath tests this flag.
    c.state->pathReady = true;
    return true;
}

bool CloseFigure(DcHandle dc) {
    Ctx c = Get(dc);
    if (!c || !c.state->inPath || c.state->path.empty()) return false;
    c.state->path.back().closed = true;
    // The current position is not moved back to the figure's start, so a following LineTo opens
    // its new figure where the last point was set.
    c.state->newFigure = true;
    return true;
}

static bool DrawPath(DcHandle dc, bool fill, bool stroke) {
    Ctx c = Get(dc);
    if (!c || !c.state->pathReady) return false;
    // Drawing uses up the path: the figures are moved out and pathReady is cleared, so a second
    // FillPath without a new path returns false. The clear that follows is needed because a
    // moved-from vector has no guaranteed content.
    std::vector<Figure> figures = std::move(c.state->path);
    c.state->path.clear();
    c.state->pathReady = false;
    if (fill) {
        FillFigures(*c.data, figures, c.state->polyFillMode);
        for (Figure& f : figures)
            f.closed = true; // filling closes every figure, and so does its outline
    }
    if (stroke) StrokeFigures(*c.data, figures, true);
    return true;
}

bool FillPath(DcHandle dc) {
    return DrawPath(dc, true, false);
}
bool StrokeAndFillPath(DcHandle dc) {
    return DrawPath(dc, true, true);
}

int SaveDC(DcHandle dc) {
    Ctx c = Get(dc);
    if (!c) return 0;
    SavedState saved;
    saved.state = *c.state;
    // The copy drops the older entries, which stay in the live stack. Otherwise every save would
    // hold copies of all earlier saves, and the stack would double in size with each call.
    saved.state.saved.clear();
    // Handles are noted without raising selectedCount, so a saved object can still be deleted once
    // nothing has it selected. The selected bitmap is not part of a saved state.
    saved.pen = c.data->pen;
    saved.brush = c.data->brush;
    saved.font = c.data->font;
    saved.palette = c.data->palette;
    c.state->saved.push_back(std::move(saved));
    // The returned depth is the level that RestoreDC accepts; the first save gives 1.
    return int(c.state->saved.size());
}

bool RestoreDC(DcHandle dc, int level) {
    Ctx c = Get(dc);
    if (!c) return false;
    int depth = int(c.state->saved.size());
    // Negative levels count back from the newest save: at depth 3, -1 means 3 and -3 means 1. Zero
    // falls to the range check below.
    int target = level < 0 ? depth + level + 1 : level;
    if (target < 1 || target > depth) return false;
    // The entry lives inside the state about to be overwritten, so it is moved out first, along
    // with the older entries that survive. Restoring level 2 of 3 leaves one entry.
    SavedState saved = std::move(c.state->saved[size_t(target - 1)]);
    std::vector<SavedState> rest(std::make_move_iterator(c.state->saved.begin()),
                                 std::make_move_iterator(c.state->saved.begin() + (target - 1)));
    *c.state = std::move(saved.state);
    // This has to follow the assignment of the state, which brings in the empty stack that SaveDC
    // stored.
    c.state->saved = std::move(rest);
    // Objects deleted meanwhile cannot come back; the current ones stay then.
    for (GdiObject h : {saved.pen, saved.brush, saved.font, saved.palette})
        if (ObjectTable::Instance().Find(h)) (void)SelectObject(dc, h);
    return true;
}

} // namespace platform::gdi
