// FillSelectionPolygon and ScanFillPolygon.
#include "raster_edit/selection_fill.h"

#include "raster_edit/image_buffers.h"

#include "core/raster/state.h"
#include "services/services.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

// Copies or clears the pixels inside or outside a drawn polygon, and can also build a byte mask of
// its inside. FillSelectionPolygon turns the outline into pairs of edge ends, records its extents
// in the shared SelectionFill, then either hands the enclosing box to a buffer callback or moves
// the points into the paste buffer's bottom-up coordinates and runs ScanFillPolygon. The scan
// takes each row's inside intervals from RowSpans and reads and writes pixels in the depth of
// WorkingRaster. SelectionInsideMask rests on the same RowSpans and the same rounding, so mask and
// fill agree on which pixels are inside.
SelectionFillState SelectionFill;

void ResetSelectionFillState() {
    SelectionFill = {};
}

namespace {

// Columns of the one-row mask the outside modes use, one byte per column; those modes touch no
// column from 32000 on.
constexpr int RowMaskWidth = 32000;

// A pixel's value as stored: an index for 1, 4 and 8 bits, the three bytes of a 24-bit pixel.
struct PixelFormat {
    int bitsPerPixel = 1;
    // The background value in stored form. MendSpanEnds treats every other value as ink.
    uint32_t paper = 1;
    bool table24 = false;
};

// The paper is the last colour in use: with 16 entries it is index 15, with no entries index 0. A
// 24-bit raster with a table takes that entry's colour, packed with blue in the low byte as Write
// stores it; otherwise it is white.
PixelFormat WorkingFormat() {
    const auto& info = WorkingRaster.BitMapInfo;
    PixelFormat f;
    f.bitsPerPixel = info.bmiHeader.biBitCount;
    const int used = int(info.bmiHeader.biClrImportant != 0 ? info.bmiHeader.biClrImportant : info.bmiColors.size());
    if (f.bitsPerPixel == 24) {
        f.table24 = WorkingRaster.ColorTable24 == 1;
        if (f.table24 && used > 0 && size_t(used) <= info.bmiColors.size()) {
            const auto& q = info.bmiColors[size_t(used - 1)];
            f.paper = uint32_t(q.rgbBlue) | uint32_t(q.rgbGreen) << 8 | uint32_t(q.rgbRed) << 16;
        } else {
            f.paper = 0xFFFFFF;
        }
    } else {
        f.paper = uint32_t(std::max(used - 1, 0));
    }
    return f;
}

// greatestColumn and greatestRow are the last valid indices, not counts, hence the <= tests. A
// buffer without bits contains no pixel.
bool Inside(const SelectionPixels& p, int x, int r) {
    return p.bits != nullptr && x >= 0 && r >= 0 && x <= p.greatestColumn && r <= p.greatestRow;
}

// No bounds check here or in Write: callers test with Inside or limit their loops first. The row
// offset is computed in 64 bits so that a large raster does not overflow int.
uint32_t Read(const PixelFormat& f, const SelectionPixels& p, int x, int r) {
    return ReadRowPixel(p.bits + int64_t(r) * p.stride, x, f.bitsPerPixel);
}

void Write(const PixelFormat& f, const SelectionPixels& p, int x, int r, uint32_t v) {
    uint8_t* row = p.bits + int64_t(r) * p.stride;
    switch (f.bitsPerPixel) {
    case 1: {
        // The leftmost pixel is the highest bit: x = 10 is byte 1, mask 0x80 >> 2 = 0x20. The
        // other seven pixels of the byte are kept.
        const uint8_t bit = uint8_t(0x80u >> (x & 7));
        row[x >> 3] = v ? uint8_t(row[x >> 3] | bit) : uint8_t(row[x >> 3] & ~bit);
        return;
    }
    case 4:
        // An even x is the high half of the byte, an odd x the low half; the neighbour's half is
        // masked back in.
        row[x >> 1] = (x & 1) ? uint8_t((row[x >> 1] & 0xF0) | (v & 0x0F)) : uint8_t((row[x >> 1] & 0x0F) | (v & 0x0F) << 4);
        return;
    case 8:
        row[x] = uint8_t(v);
        return;
    default: {
        uint8_t* q = row + int64_t(x) * 3;
        q[0] = uint8_t(v);
        q[1] = uint8_t(v >> 8);
        q[2] = uint8_t(v >> 16);
        return;
    }
    }
}

// A 24-bit colour of a raster with a table is written as the table's own entry for it (the last
// one that holds it), entry 0 when none does.
uint32_t TableValue(const PixelFormat& f, uint32_t v) {
    if (!f.table24) return v;
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    // A match returns v itself, so the call changes only colours the table lacks: those become
    // entry 0. An empty table leaves v as it is.
    for (size_t i = table.size(); i-- > 0;) {
        const uint32_t e = uint32_t(table[i].rgbBlue) | uint32_t(table[i].rgbGreen) << 8 | uint32_t(table[i].rgbRed) << 16;
        if (e == v) return e;
    }
    if (table.empty()) return v;
    return uint32_t(table[0].rgbBlue) | uint32_t(table[0].rgbGreen) << 8 | uint32_t(table[0].rgbRed) << 16;
}

struct Span {
    double a, b;
};

// The inside of row Y as closed spans: the even-odd pairs of the crossings of the edges that pass
// through the row (an edge counts where y1 <= Y < y2, so a vertex shared by an edge above and one
// below is one passage), joined with the horizontal edges on the row and the edge ends that touch
// it from above, which lie on the boundary.
std::vector<Span> RowSpans(const std::vector<PointD>& e, double Y) {
    // Needs every pair ordered with p.y <= q.y, which both callers arrange before the first row.
    // Example: the triangle (0,0) (4,4) (8,0) gives crossings 2 and 6 on row 2, so [2,6]; on row 4
    // both edges only touch, and the two points merge into [4,4].
    std::vector<double> crossings;
    std::vector<Span> spans;
    for (size_t i = 0; i + 1 < e.size(); i += 2) {
        const PointD p = e[i], q = e[i + 1];
        if (p.y == q.y) {
            if (p.y == Y) spans.push_back({std::min(p.x, q.x), std::max(p.x, q.x)});
            continue;
        }
        if (Y < p.y || Y > q.y) continue;
        // Horizontal edges were dealt with above and the ends are ordered, so the divisor is
        // greater than zero.
        const double x = p.x + (q.x - p.x) * (Y - p.y) / (q.y - p.y);
        if (Y < q.y)
            crossings.push_back(x);
        else
            spans.push_back({x, x});
    }
    std::sort(crossings.begin(), crossings.end());
    // A closed outline crosses a row an even number of times. An unpaired last crossing, as an
    // open outline can give, is dropped.
    for (size_t i = 0; i + 1 < crossings.size(); i += 2)
        spans.push_back({crossings[i], crossings[i + 1]});
    std::sort(spans.begin(), spans.end(), [](const Span& s, const Span& t) { return s.a < t.a; });
    std::vector<Span> merged;
    for (const Span& s : spans) {
        // Sorting by the left end lets one pass join overlapping or touching spans. The ends are
        // still fractions here, so two separate spans can round to the same pixel later.
        if (!merged.empty() && s.a <= merged.back().b)
            merged.back().b = std::max(merged.back().b, s.b);
        else
            merged.push_back(s);
    }
    return merged;
}

// Mends a span's first pixel and its last on the outside copy, from the rows next to it.
void MendSpanEnds(const PixelFormat& f, const SelectionPixels& src, const SelectionPixels& dst, const uint8_t* mask,
                  int r, int limit) {
    // Rows are filled upwards from 0, so the row before r is finished in dst while the row after
    // it is not, and that one is read from src instead. At the first and last row the only
    // neighbour serves for both. With a single row both fall off the buffer, and Inside rejects
    // them.
    const int next = r == dst.greatestRow ? r - 1 : r + 1;
    const int previous = r == 0 ? r + 1 : r - 1;
    auto paperAt = [&](const SelectionPixels& p, int x, int row) { return Inside(p, x, row) && Read(f, p, x, row) == f.paper; };
    auto inkAt = [&](const SelectionPixels& p, int x, int row, uint32_t* v) {
        if (!Inside(p, x, row)) return false;
        *v = Read(f, p, x, row);
        return *v != f.paper;
    };
    for (int X = 0; X < limit; ++X) {
        uint32_t v = 0;
        // Mark 2 is a span's first pixel. The walk goes right over paper: it takes the colour of
        // ink directly to the right and stops, or else takes ink from src in the next row,
        // straight on only if the previous row also has ink there, or diagonally to the right.
        if (mask[X] == 2 && paperAt(dst, X, r)) {
            for (int p = X; p <= dst.greatestColumn && paperAt(dst, p, r); ++p) {
                if (inkAt(dst, p + 1, r, &v)) {
                    Write(f, dst, p, r, v);
                    break;
                }
                if (inkAt(src, p, next, &v)) {
                    // A variable of its own, because inkAt stores what it reads and v still holds
                    // the colour to be written.
                    uint32_t above = 0;
                    if (inkAt(dst, p, previous, &above)) Write(f, dst, p, r, TableValue(f, v));
                } else if (inkAt(src, p + 1, next, &v)) {
                    Write(f, dst, p, r, TableValue(f, v));
                }
            }
        } else if (mask[X] == 3 && paperAt(dst, X, r)) {
            uint32_t w = 0;
            if (inkAt(dst, X - 1, r, &v))
                Write(f, dst, X, r, v);
            else if (inkAt(dst, X, previous, &w)) {
                if (inkAt(src, X, next, &v)) Write(f, dst, X, r, TableValue(f, v));
            } else if (inkAt(dst, X - 1, previous, &v)) {
                Write(f, dst, X, r, v);
            }
        }
    }
}

} // namespace

int ScanFillPolygon(std::vector<PointD>& edges, int mode, const SelectionPixels& source,
                    const SelectionPixels& destination) {
    if (mode < ScanFillCopyInside || mode > ScanFillClearOutside) return -1;
    if (destination.bits == nullptr) return 0;
    const WaitCursorScope wait;
    // The format comes from WorkingRaster, not from the buffers, so source and destination must
    // both have its depth.
    const PixelFormat f = WorkingFormat();
    for (size_t i = 0; i + 1 < edges.size(); i += 2) {
        PointD& p = edges[i];
        PointD& q = edges[i + 1];
        // Reorders the caller's own vector: the lower end goes first, as RowSpans needs.
        if (q.y < p.y || (q.y == p.y && q.x < p.x)) std::swap(p, q);
    }
    double greatestY = -DBL_MAX;
    for (const PointD& p : edges)
        greatestY = std::max(greatestY, p.y);
    // Clamped while still a double, so that a far-off polygon cannot overflow the int. -1 means no
    // row is reached: the loop below is skipped, and for the outside modes the closing loop
    // handles the whole buffer.
    const int lastRow = int(std::clamp<double>(std::ceil(greatestY), -1.0, destination.greatestRow));
    const bool outside = mode == ScanFillCopyOutside || mode == ScanFillClearOutside;
    std::vector<uint8_t> mask(outside ? RowMaskWidth : 0);
    const int maskLimit = std::min(RowMaskWidth, destination.greatestColumn + 1);
    for (int r = 0; r <= lastRow; ++r) {
        const std::vector<Span> spans = RowSpans(edges, double(r));
        if (outside) std::fill(mask.begin(), mask.end(), uint8_t(0));
        for (const Span& s : spans) {
            const int first = int(RoundHalfAway(s.a)), last = int(RoundHalfAway(s.b));
            for (int X = std::max(first, 0); X <= std::min(last, destination.greatestColumn); ++X) {
                if (outside) {
                    // 2 marks the first pixel, 3 the last, 1 those between; a span of one pixel
                    // gets 2. An end cut off by the buffer leaves no end mark: the span -3..5
                    // gives 1 in columns 0 to 4 and 3 in column 5.
                    if (X < RowMaskWidth) mask[size_t(X)] = X == first ? 2 : X < last ? 1 : 3;
                } else if (mode == ScanFillCopyInside) {
                    // Pixels the source does not have leave the destination unchanged.
                    if (Inside(source, X, r)) Write(f, destination, X, r, TableValue(f, Read(f, source, X, r)));
                } else {
                    Write(f, destination, X, r, f.paper);
                }
            }
        }
        if (!outside) continue;
        for (int X = 0; X < maskLimit; ++X) {
            if (mask[size_t(X)] != 0) continue;
            if (mode == ScanFillClearOutside)
                Write(f, destination, X, r, f.paper);
            else if (Inside(source, X, r))
                Write(f, destination, X, r, TableValue(f, Read(f, source, X, r)));
        }
        // Runs after the row's outside pixels are copied, since mending looks for ink beside the
        // span in the destination.
        if (mode == ScanFillCopyOutside) MendSpanEnds(f, source, destination, mask.data(), r, maskLimit);
    }
    // The rows the polygon never reaches are outside in their whole width.
    if (outside)
        for (int r = std::max(lastRow + 1, 0); r <= destination.greatestRow; ++r)
            for (int X = 0; X < maskLimit; ++X) {
                if (mode == ScanFillClearOutside)
                    Write(f, destination, X, r, f.paper);
                else if (Inside(source, X, r))
                    Write(f, destination, X, r, TableValue(f, Read(f, source, X, r)));
            }
    return 0;
}

std::vector<uint8_t> SelectionInsideMask(const std::vector<PointD>& polygon, int left, int top, int width,
                                         int height) {
    std::vector<uint8_t> mask;
    // An empty result means there is no usable polygon or box, or too many edges; callers must
    // test for it before indexing.
    if (polygon.size() < 2 || width <= 0 || height <= 0 || polygon.size() - 1 > size_t(SelectionPolygonEdgeLimit))
        return mask;
    mask.assign(size_t(width) * size_t(height), 0);
    // The fill's own coordinates: rows bottom-up from the box's last row, as the buffers store them.
    std::vector<PointD> edges;
    edges.reserve(2 * (polygon.size() - 1));
    for (size_t i = 0; i + 1 < polygon.size(); ++i) {
        PointD p{polygon[i].x - left, (height - 1) - (polygon[i].y - top)};
        PointD q{polygon[i + 1].x - left, (height - 1) - (polygon[i + 1].y - top)};
        if (q.y < p.y || (q.y == p.y && q.x < p.x)) std::swap(p, q);
        edges.push_back(p);
        edges.push_back(q);
    }
    for (int r = 0; r < height; ++r)
        for (const Span& s : RowSpans(edges, double(r))) {
            const int first = int(RoundHalfAway(s.a)), last = int(RoundHalfAway(s.b));
            for (int X = std::max(first, 0); X <= std::min(last, width - 1); ++X)
                mask[size_t(height - 1 - r) * size_t(width) + size_t(X)] = 1;
        }
    return mask;
}

int FillSelectionPolygon(platform::ui::WindowHandle window, const std::vector<PointD>& polygon, int mode,
                         const SelectionBufferAccess& buffers) {
    // The last point is not joined to the first, so the outline must repeat its starting point: a
    // triangle has four points and three edges.
    if (polygon.size() < 2) return -1;
    const size_t edgeCount = polygon.size() - 1;
    if (edgeCount > size_t(SelectionPolygonEdgeLimit)) {
        FormatMessage("%s %d %s\n%s", "The selection polygon has more than", SelectionPolygonEdgeLimit, "edges.",
                      "Draw it with fewer points.");
        (void)ShowMessage(Shell.MessageBuffer, "Selection Polygon");
        return -1;
    }
    std::vector<PointD> edges;
    edges.reserve(2 * edgeCount);
    for (size_t i = 0; i < edgeCount; ++i) {
        edges.push_back(polygon[i]);
        edges.push_back(polygon[i + 1]);
    }
    // Left, top, right and bottom in image coordinates. They are stored before the mode is looked
    // at, so every accepted polygon updates them.
    double* ext = SelectionFill.DrawnPolygonExtents;
    ext[0] = ext[1] = DBL_MAX;
    ext[2] = ext[3] = -DBL_MAX; // the lowest double: a polygon may lie left of or above the image
    for (const PointD& p : edges) {
        ext[0] = std::min(ext[0], p.x);
        ext[1] = std::min(ext[1], p.y);
        ext[2] = std::max(ext[2], p.x);
        ext[3] = std::max(ext[3], p.y);
    }
    // Modes -1 to -3 fill nothing: they pass the polygon's box to one buffer callback. It is
    // rounded outwards, so 2.3 to 7.1 becomes 2 to 8, and an unset callback is skipped.
    if (mode < 0 && mode >= -3) {
        const int l = int(std::floor(ext[0])), t = int(std::floor(ext[1]));
        const int r = int(std::ceil(ext[2])), b = int(std::ceil(ext[3]));
        const auto& call = mode == -3 ? buffers.fillMoveBuffer : mode == -2 ? buffers.saveEditBuffer : buffers.fillPasteBuffer;
        if (call) call(window, l, t, r, b);
        return 0;
    }
    SelectionBuffer* edit = buffers.editBuffer;
    SelectionBuffer* paste = buffers.pasteBuffer;
    if (edit == nullptr || paste == nullptr || edit->pixels.bits == nullptr || paste->pixels.bits == nullptr) return -1;
    if (mode < 0 || mode > 3) return 0;
    const int height = paste->pixels.greatestRow + 1;
    // Image row top is the buffer's last stored row (rows run bottom-up), row top + height - 1 its first.
    for (PointD& p : edges) {
        p.x -= paste->left;
        // With height 10 and top 20, image row 20 becomes buffer row 9 and row 29 becomes 0.
        p.y = (height - 1) - (p.y - paste->top);
    }
    const size_t pasteBytes = size_t(paste->pixels.stride) * size_t(height);
    switch (mode) {
    case 0:
        std::memset(paste->pixels.bits, 0xFF, pasteBytes);
        break;
    case 1: {
        const size_t editBytes = size_t(edit->pixels.stride) * size_t(edit->pixels.greatestRow + 1);
        // Limited to the smaller buffer. The bytes are copied without regard to position, so
        // pixels line up only when both buffers have the same stride and origin.
        std::memcpy(paste->pixels.bits, edit->pixels.bits, std::min(pasteBytes, editBytes));
        break;
    }
    case 2:
        // The scan uses the same column and row for source and destination, so both must cover the
        // same rectangle; otherwise the paste buffer is left as it was.
        if (paste->left != edit->left || paste->right != edit->right || paste->top != edit->top ||
            paste->bottom != edit->bottom)
            return 0;
        break;
    default:
        break;
    }
    (void)ScanFillPolygon(edges, mode, edit->pixels, paste->pixels);
    return 0;
}

namespace {

// The view points into the buffer's own storage, so it must not outlive a reallocation. A buffer
// that does not exist gives a default view.
SelectionBuffer ViewOf(RasterBuffer& b) {
    SelectionBuffer view;
    if (!b.Exists()) return view;
    view.pixels.bits = b.pixels.data();
    view.pixels.stride = b.stride;
    view.pixels.greatestColumn = b.Width() - 1;
    view.pixels.greatestRow = b.Height() - 1;
    view.left = b.left, view.top = b.top, view.right = b.right, view.bottom = b.bottom;
    return view;
}

} // namespace

// Supplies the program's own buffers. Both views are taken before any callback runs, which holds
// because the callback modes return without reading them.
int FillSelectionPolygon(platform::ui::WindowHandle window, const std::vector<PointD>& polygon, int mode) {
    SelectionBuffer edit = ViewOf(ImageBuffers.EditBuffer);
    SelectionBuffer paste = ViewOf(ImageBuffers.PasteBuffer);
    SelectionBufferAccess access;
    access.editBuffer = &edit;
    access.pasteBuffer = &paste;
    access.fillMoveBuffer = [](platform::ui::WindowHandle w, int l, int t, int r, int b) {
        (void)FillMoveBuffer(w, l, t, r, b, 1);
    };
    access.saveEditBuffer = [](platform::ui::WindowHandle w, int l, int t, int r, int b) {
        (void)SaveEditBuffer(w, l, t, r, b);
    };
    access.fillPasteBuffer = [](platform::ui::WindowHandle w, int l, int t, int r, int b) {
        (void)FillPasteBuffer(w, l, t, r, b, 1);
    };
    return FillSelectionPolygon(window, polygon, mode, access);
}
