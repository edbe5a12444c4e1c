// The DXF reader's blocks: the BLOCKS section indexed by name; the program's own arrow, hatch and
// solid blocks, and every block that no INSERT places, read where they are defined; INSERT
// entities expanded with their placement, nested to a bounded depth and within a bounded amount
// of work (beyond it the drawing is refused), a block that inserts itself refused.
#include "vector_formats/dxf_reader.h"

#include "core/geometry/primitives.h"
#include "core/vector_store/state.h"
#include "platform/system/paths.h"
#include "vector_formats/state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace {

// Deeper nesting than any drawing needs is a loop in disguise or a hostile file.
constexpr size_t kMaxBlockDepth = 16;
// Columns times rows of one INSERT.
constexpr int64_t kMaxInsertCopies = 10'000;
// The writers draw black inside arrow and hatch blocks as this grey.
constexpr uint32_t kBlockBlackGrey = 0x808080;

bool Contains(std::string_view text, const char* what) {
    return text.find(what) != std::string_view::npos;
}

DxfReadBlockKind KindOf(const std::string& name, int16_t& arrowType) {
    arrowType = 0;
    if (Contains(name, "_CLOSEDBLANK") || Contains(name, "_OPEN30") || Contains(name, "_OPEN90"))
        return DxfReadBlockKind::kArrowhead;
    if (Contains(name, "*ARROW")) {
        // "*ARROW%d_%d" of the group id and the arrow type.
        const size_t bar = name.find('_');
        if (bar != std::string::npos && bar + 1 < name.size()) {
            const int type = name[bar + 1] - '0';
            if (type >= kVectorArrowLine1 && type <= kVectorArrowLine3) {
                arrowType = static_cast<int16_t>(type);
                return DxfReadBlockKind::kArrow;
            }
        }
        // Without its type the block is read as the lines it holds.
        return DxfReadBlockKind::kPlain;
    }
    if (Contains(name, "*HATCH")) return DxfReadBlockKind::kHatch;
    if (Contains(name, "*SOLID")) return DxfReadBlockKind::kSolid;
    return DxfReadBlockKind::kPlain;
}

// The program's own blocks hold their contents in drawing coordinates and are read once, where
// they are defined, whatever references the file has.
bool IsOwnKind(DxfReadBlockKind kind) {
    return kind == DxfReadBlockKind::kArrow || kind == DxfReadBlockKind::kHatch || kind == DxfReadBlockKind::kSolid;
}

bool EndsBlock(const DxfPairStream& in, size_t i) {
    const std::string_view name = in.Name(i);
    return name == "ENDBLK" || name == "BLOCK" || name == "ENDSEC" || name == "EOF";
}

// Lines of arrow and hatch blocks: black comes back from the grey the writers give it there.
void ReadBlockLineColour(DxfReadContext& c) {
    (void)ReadDxfEntityColour(c);
    if (c.colourIndex == 999 && c.colour24 == kBlockBlackGrey) c.colour24 = 0;
}

double EntityWidth(const DxfReadContext& c) {
    double width = 0;
    return PeekDxfValue(c, 39, width) == 0 ? width : 0.0;
}

// The shaft of an arrow block becomes the arrow; the first head stroke after it gives the size.
// The rest of the block is passed over.
void ReadArrowLine(DxfReadContext& c, size_t i, const DxfBlock& b) {
    const DxfPairStream& in = c.in;
    c.at = i + 1;
    c.end = DxfEntityEnd(in, c.at);
    ReadBlockLineColour(c);
    const double width = EntityWidth(c);
    PointD p, q;
    double z1 = 0, z2 = 0;
    if (ReadDxfPixelPoint(c, 10, 20, 30, p, z1) != 0 || ReadDxfPixelPoint(c, 11, 21, 31, q, z2) != 0) return;
    const size_t stroke = c.end;
    double size = 0;
    if (stroke < b.end) {
        c.at = stroke + 1;
        c.end = DxfEntityEnd(in, c.at);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (ReadDxfPoint(c, 10, x1, 20, y1, -1, nullptr) == 0 &&
            ReadDxfPoint(c, 11, x2, 21, y2, -1, nullptr) == 0) {
            // The stroke is as long as the head, in drawing units; the record keeps pixels.
            size = std::hypot(x2 - x1, y2 - y1) * c.place.lengthScale * std::min(c.scaleX, c.scaleY);
            if (!std::isfinite(size)) size = 0;
            c.blockArrowSize = size;
        }
    }
    c.z1 = z1, c.z2 = z2;
    AppendDxfRecord(c, b.arrowType, p, q, 1, width, size);
}

void ReadHatchLine(DxfReadContext& c, size_t i) {
    c.at = i + 1;
    c.end = DxfEntityEnd(c.in, c.at);
    ReadBlockLineColour(c);
    const double width = EntityWidth(c);
    PointD p, q;
    double z1 = 0, z2 = 0;
    if (ReadDxfPixelPoint(c, 10, 20, 30, p, z1) != 0 || ReadDxfPixelPoint(c, 11, 21, 31, q, z2) != 0) return;
    c.z1 = z1, c.z2 = z2;
    AppendDxfRecord(c, kVectorHatchLine, p, q, 1, width);
}

// The two-vertex POLYLINE of a dimension arrowhead block (old dialect): an arrow from the point
// ArrowSize beyond the first vertex to the second. The vertices are looked for inside the block.
size_t ReadArrowheadPolyline(DxfReadContext& c, size_t i, const DxfBlock& b) {
    const DxfPairStream& in = c.in;
    PointD v[2] = {{-1, 0}, {-1, 0}};
    double z[2] = {0, 0};
    int found = 0;
    size_t k = DxfEntityEnd(in, i + 1);
    while (k < b.end && found < 2) {
        const std::string_view name = in.Name(k);
        const size_t next = DxfEntityEnd(in, k + 1);
        if (name == "SEQEND") {
            k = next;
            break;
        }
        if (name != "VERTEX") break;
        c.at = k + 1;
        c.end = next;
        if (ReadDxfPixelPoint(c, 10, 20, 30, v[found], z[found]) == 0) ++found;
        k = next;
    }
    if (found == 2 && v[0].x > 0 && v[1].x > 0) {
        double size = VectorFile.ArrowSize;
        if (size < 0 || size > 32.0) size = 0.18;
        const double d = GetPointDistance(&v[0], &v[1]);
        if (d > 0) {
            PointD q;
            InterpolatePoints(&v[1], &v[0], size / d + 1.0, &q);
            c.z1 = c.z2 = z[1];
            AppendDxfRecord(c, kVectorArrowLine1, q, v[1], 1, VectorDrawingState.VectorPenWidth, size);
        }
    }
    return k;
}

// A point as the key of its exact coordinates (-0 and +0 alike): the pieces of one polygon share
// their corners to the bit, as the writer gave them.
struct PointKey {
    uint64_t x, y;
    bool operator==(const PointKey&) const = default;
};
PointKey KeyOf(double x, double y) {
    return {std::bit_cast<uint64_t>(x == 0 ? 0.0 : x), std::bit_cast<uint64_t>(y == 0 ? 0.0 : y)};
}
struct EdgeKey {
    PointKey a, b;
    bool operator==(const EdgeKey&) const = default;
};
struct EdgeHash {
    size_t operator()(const EdgeKey& e) const {
        uint64_t h = 1469598103934665603ull;
        for (const uint64_t v : {e.a.x, e.a.y, e.b.x, e.b.y})
            h = (h ^ v) * 1099511628211ull ^ (h >> 29);
        return static_cast<size_t>(h);
    }
};
struct PointHash {
    size_t operator()(const PointKey& p) const { return EdgeHash{}({p, p}); }
};

// The writer parts the two copies of a vertex that joins a hole to its ring by a hair's breadth
// (pixels); corners closer than this are one.
constexpr double kCornerTolerance = 1e-3;

// The writer's slit: the second side of the bridge from a hole's vertex h to the vertex t it is
// joined to runs this far beside it, turned a quarter from the bridge.
constexpr double kSlitWidth = 0.0001;

// True when o is the slit copy of h for a bridge from h to t.
bool IsSlitCopy(const PointD& h, const PointD& t, const PointD& o) {
    double rx = t.x, ry = t.y;
    RotatePointAbout(h.x, h.y, &rx, &ry, -90.0);
    const double length = std::hypot(rx - h.x, ry - h.y);
    if (!(length > 0)) return false;
    const PointD expected{h.x + kSlitWidth * (rx - h.x) / length, h.y + kSlitWidth * (ry - h.y) / length};
    return std::fabs(expected.x - o.x) < 1e-6 && std::fabs(expected.y - o.y) < 1e-6;
}

// The two ends of a slit as found: each end's two copies, the second copies shifted from the first
// alike. Which copy of each the writer started from is told once the rings are known.
struct SlitEnds {
    PointD a, a2, b, b2;
};

// Corners that lie together become the one of them most pieces name (the top-left one on a tie);
// the slits found are kept for the rings to settle.
void MergeCorners(std::vector<DxfPendingRecord>& pieces, std::vector<SlitEnds>& slits) {
    struct Corner {
        double* x;
        double* y;
        PointD At() const { return {*x, *y}; }
    };
    std::vector<Corner> corners;
    corners.reserve(2 * pieces.size());
    for (DxfPendingRecord& p : pieces) {
        corners.push_back({&p.x1, &p.y1});
        corners.push_back({&p.x2, &p.y2});
    }
    // The distinct corners, how many pieces name each, and who lies near whom.
    std::unordered_map<PointKey, size_t, PointHash> index;
    std::vector<PointD> points;
    std::vector<size_t> uses;
    for (const Corner& corner : corners) {
        const PointD p = corner.At();
        const auto [at, added] = index.emplace(KeyOf(p.x, p.y), points.size());
        if (added) points.push_back(p), uses.push_back(0);
        ++uses[at->second];
    }
    auto cell = [](const PointD& p, int dx, int dy) {
        return KeyOf(std::floor(p.x / kCornerTolerance) + dx, std::floor(p.y / kCornerTolerance) + dy);
    };
    std::unordered_map<PointKey, std::vector<size_t>, PointHash> cells;
    for (size_t i = 0; i < points.size(); ++i)
        cells[cell(points[i], 0, 0)].push_back(i);
    std::vector<std::vector<size_t>> near(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                const auto found = cells.find(cell(points[i], dx, dy));
                if (found == cells.end()) continue;
                for (const size_t j : found->second)
                    if (j != i && std::fabs(points[j].x - points[i].x) <= kCornerTolerance &&
                        std::fabs(points[j].y - points[i].y) <= kCornerTolerance)
                        near[i].push_back(j);
            }
    // Corners in pairs with a slit's width between them: two pairs shifted alike are the two ends
    // of one slit, and the slit's own geometry tells which copy of each came first.
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t i = 0; i < points.size(); ++i)
        if (near[i].size() == 1 && near[near[i][0]].size() == 1 && i < near[i][0]) {
            const PointD& a = points[i];
            const PointD& b = points[near[i][0]];
            const double gap = std::hypot(b.x - a.x, b.y - a.y);
            if (gap > 0.5 * kSlitWidth && gap < 2 * kSlitWidth) pairs.emplace_back(i, near[i][0]);
        }
    for (size_t u = 0; u < pairs.size(); ++u)
        for (size_t v = u + 1; v < pairs.size(); ++v) {
            const auto [a, a2] = pairs[u];
            const auto [b, b2] = pairs[v];
            const PointD& pa = points[a];
            const PointD& qa = points[a2];
            const PointD& pb = points[b];
            const PointD& qb = points[b2];
            const double dx = qa.x - pa.x, dy = qa.y - pa.y;
            bool alike = std::fabs(qb.x - pb.x - dx) < 1e-7 && std::fabs(qb.y - pb.y - dy) < 1e-7;
            size_t b1 = b, b3 = b2;
            if (!alike && std::fabs(pb.x - qb.x - dx) < 1e-7 && std::fabs(pb.y - qb.y - dy) < 1e-7)
                alike = true, std::swap(b1, b3);
            if (!alike) continue;
            slits.push_back({points[a], points[a2], points[b1], points[b3]});
        }
    std::vector<size_t> chosen(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        size_t best = i;
        for (const size_t j : near[i]) {
            const bool higher = points[j].y != points[best].y ? points[j].y < points[best].y
                                                              : points[j].x < points[best].x;
            if (uses[j] > uses[best] || (uses[j] == uses[best] && higher)) best = j;
        }
        chosen[i] = best;
    }
    for (const Corner& corner : corners) {
        const PointD& p = points[chosen[index[KeyOf(*corner.x, *corner.y)]]];
        *corner.x = p.x, *corner.y = p.y;
    }
}

// True when p lies inside the ring (even-odd rule).
bool InsideRing(const std::vector<PointD>& ring, const PointD& p) {
    bool inside = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const PointD& a = ring[i];
        const PointD& b = ring[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

// The SOLIDs the old dialect fills a polygon with, joined back into the polygon: an edge that two
// pieces share runs inside it, the others are its rings. The largest ring comes first, then the
// others from the top; each starts at its top-left corner and keeps the pieces' direction. False
// (the pieces stay as they are) when the block holds anything else or the edges close no rings.
bool JoinSolidPieces(DxfReadContext& c, size_t first) {
    std::vector<DxfPendingRecord>& r = c.records;
    if (r.size() < first + 3) return false;
    for (size_t k = first; k < r.size(); ++k)
        if (r[k].type != kVectorPolygonSolid || !std::isfinite(r[k].x1) || !std::isfinite(r[k].y1) ||
            !std::isfinite(r[k].x2) || !std::isfinite(r[k].y2))
            return false;
    std::vector<DxfPendingRecord> pieces(r.begin() + static_cast<std::ptrdiff_t>(first), r.end());
    std::vector<SlitEnds> slits;
    MergeCorners(pieces, slits);
    // Every piece turned the same way, so that an edge two pieces share runs both ways.
    for (size_t k = 0; k < pieces.size();) {
        size_t end = k + 1;
        while (end < pieces.size() && pieces[end].part != 1)
            ++end;
        double area = 0;
        for (size_t q = k; q < end; ++q)
            area += pieces[q].x1 * pieces[q].y2 - pieces[q].x2 * pieces[q].y1;
        if (area < 0)
            for (size_t q = k; q < end; ++q)
                std::swap(pieces[q].x1, pieces[q].x2), std::swap(pieces[q].y1, pieces[q].y2);
        k = end;
    }
    auto from = [&](size_t k) { return KeyOf(pieces[k].x1, pieces[k].y1); };
    auto to = [&](size_t k) { return KeyOf(pieces[k].x2, pieces[k].y2); };
    std::unordered_map<EdgeKey, size_t, EdgeHash> edges;
    edges.reserve(2 * pieces.size());
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (from(k) == to(k)) continue;
        // One edge given twice the same way: overlapping pieces, not a polygon cut up.
        if (!edges.emplace(EdgeKey{from(k), to(k)}, k).second) return false;
    }
    auto outline = [&](size_t k) { return from(k) != to(k) && edges.count(EdgeKey{to(k), from(k)}) == 0; };
    std::unordered_map<PointKey, std::vector<size_t>, PointHash> leaving;
    for (size_t k = 0; k < pieces.size(); ++k)
        if (outline(k)) leaving[from(k)].push_back(k);
    struct Ring {
        std::vector<PointD> points;
        double area = 0;
    };
    std::vector<Ring> rings;
    std::vector<bool> used(pieces.size(), false);
    size_t outlineEdges = 0;
    // Rings in the order of the pieces, so the result does not hang on the tables' order.
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (used[k] || !outline(k)) continue;
        Ring ring;
        const PointKey start = from(k);
        for (size_t e = k;;) {
            used[e] = true;
            ++outlineEdges;
            ring.points.push_back({pieces[e].x1, pieces[e].y1});
            if (to(e) == start) break;
            const auto next = leaving.find(to(e));
            if (next == leaving.end()) return false;
            const auto open = std::find_if(next->second.begin(), next->second.end(),
                                           [&](size_t candidate) { return !used[candidate]; });
            if (open == next->second.end()) return false;
            e = *open;
        }
        if (ring.points.size() < 3) return false;
        const size_t n = ring.points.size();
        for (size_t q = 0; q < n; ++q) {
            const PointD& p0 = ring.points[q];
            const PointD& p1 = ring.points[(q + 1) % n];
            ring.area += p0.x * p1.y - p1.x * p0.y;
        }
        rings.push_back(std::move(ring));
    }
    if (rings.empty()) return false;
    size_t outer = 0;
    for (size_t q = 1; q < rings.size(); ++q)
        if (std::fabs(rings[q].area) > std::fabs(rings[outer].area)) outer = q;
    std::swap(rings[0], rings[outer]);
    // A slit runs from a hole's corner h to a corner t of the outline, its second side beside it:
    // of the two copies of each end, the ones the slit started from are the corners drawn.
    if (!slits.empty()) {
        std::unordered_map<PointKey, bool, PointHash> onOutline;
        for (const PointD& p : rings[0].points)
            onOutline[KeyOf(p.x, p.y)] = true;
        auto on = [&](const PointD& u, const PointD& v) {
            return onOutline.count(KeyOf(u.x, u.y)) != 0 || onOutline.count(KeyOf(v.x, v.y)) != 0;
        };
        std::unordered_map<PointKey, PointD, PointHash> drawn;
        for (SlitEnds e : slits) {
            if (on(e.a, e.a2) == on(e.b, e.b2)) continue; // between two holes: left as merged
            if (on(e.a, e.a2)) std::swap(e.a, e.b), std::swap(e.a2, e.b2);
            // Now a is the hole's end, b the outline's.
            PointD h, t;
            if (IsSlitCopy(e.a, e.b, e.a2))
                h = e.a, t = e.b;
            else if (IsSlitCopy(e.a2, e.b2, e.a))
                h = e.a2, t = e.b2;
            else
                continue;
            for (const PointD& p : {e.a, e.a2})
                drawn[KeyOf(p.x, p.y)] = h;
            for (const PointD& p : {e.b, e.b2})
                drawn[KeyOf(p.x, p.y)] = t;
        }
        for (Ring& ring : rings)
            for (PointD& p : ring.points)
                if (const auto found = drawn.find(KeyOf(p.x, p.y)); found != drawn.end()) p = found->second;
    }
    for (Ring& ring : rings) {
        const auto topLeft =
            std::min_element(ring.points.begin(), ring.points.end(), [](const PointD& u, const PointD& v) {
                return u.y != v.y ? u.y < v.y : u.x < v.x;
            });
        std::rotate(ring.points.begin(), topLeft, ring.points.end());
    }
    // The writer turns rings as it needs: the outline runs as the program draws one (positive
    // area, clockwise on the screen), a hole inside it the other way, a ring beside it the same way.
    auto turn = [](Ring& ring) {
        std::reverse(ring.points.begin() + 1, ring.points.end());
        ring.area = -ring.area;
    };
    if (rings[0].area < 0) turn(rings[0]);
    for (size_t q = 1; q < rings.size(); ++q) {
        const bool inside = InsideRing(rings[0].points, rings[q].points.front());
        if ((rings[q].area > 0) == inside) turn(rings[q]);
    }
    std::sort(rings.begin() + 1, rings.end(), [](const Ring& u, const Ring& v) {
        const PointD& a = u.points.front();
        const PointD& b = v.points.front();
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    const DxfPendingRecord head = r[first];
    r.resize(first);
    for (const Ring& ring : rings) {
        const size_t n = ring.points.size();
        for (size_t q = 0; q < n; ++q) {
            DxfPendingRecord e = head;
            e.x1 = ring.points[q].x, e.y1 = ring.points[q].y;
            e.x2 = ring.points[(q + 1) % n].x, e.y2 = ring.points[(q + 1) % n].y;
            e.part = r.size() == first ? 1 : 2;
            e.pieces = q == 0 && rings.size() > 1 ? 1 : 0;
            r.push_back(e);
        }
    }
    return true;
}

void ReadBlock(DxfReadContext& c, size_t index, const DxfPlacement& place);

} // namespace

void IndexDxfBlocks(DxfReadContext& c) {
    const DxfPairStream& in = c.in;
    DxfBlockTable& table = c.blockTable;
    table = {};
    size_t i = 0;
    while (i + 1 < in.Size() && !(in.Is(i, 0, "SECTION") && in.Is(i + 1, 2, "BLOCKS")))
        ++i;
    if (i + 1 >= in.Size()) return;
    i = DxfEntityEnd(in, i + 2);
    while (i < in.Size() && !in.Is(i, 0, "ENDSEC") && !in.Is(i, 0, "EOF")) {
        if (!in.Is(i, 0, "BLOCK")) {
            i = DxfEntityEnd(in, i + 1);
            continue;
        }
        DxfBlock b;
        const size_t headEnd = DxfEntityEnd(in, i + 1);
        bool named = false, haveX = false, haveY = false;
        for (size_t k = i + 1; k < headEnd; ++k) {
            const int code = in.Code(k);
            if (code == 2 && !named) {
                b.name = platform::system::ToUpperAscii(std::string(in.Name(k).substr(0, 255)));
                named = true;
            } else if (code == 10 && !haveX) {
                b.baseX = DxfNumber(in.Value(k)), haveX = true;
            } else if (code == 20 && !haveY) {
                b.baseY = DxfNumber(in.Value(k)), haveY = true;
            }
        }
        b.first = headEnd;
        size_t k = headEnd;
        while (k < in.Size() && !EndsBlock(in, k))
            k = DxfEntityEnd(in, k + 1);
        b.end = k;
        b.kind = KindOf(b.name, b.arrowType);
        if (named && !b.name.empty()) {
            // A name defined twice: references find the first.
            table.byName.emplace(b.name, table.blocks.size());
            table.blocks.push_back(std::move(b));
        }
        i = k < in.Size() && in.Is(k, 0, "ENDBLK") ? DxfEntityEnd(in, k + 1) : k;
    }
}

void ReadDxfBlocksPass(DxfReadContext& c) {
    const std::vector<DxfBlock>& blocks = c.blockTable.blocks;
    for (size_t k = 0; k < blocks.size() && !c.Full(); ++k)
        // Our own arrow, hatch and solid blocks are the drawing where they are defined; any other
        // block is drawn only where an INSERT places it (a template's arrowheads, a library's
        // spare symbols are definitions, not lines at the origin).
        if (IsOwnKind(blocks[k].kind)) ReadBlock(c, k, DxfPlacement{});
    c.place = {};
    c.blockGroup = 0;
}

bool ExpandDxfInsert(DxfReadContext& c, size_t i) {
    const DxfPairStream& in = c.in;
    const size_t end = DxfEntityEnd(in, i + 1);
    std::string name;
    bool named = false;
    double x = 0, y = 0, sx = 1, sy = 1, rotation = 0, columnStep = 0, rowStep = 0;
    int64_t columns = 1, rows = 1;
    for (size_t k = i + 1; k < end; ++k) {
        const std::string_view v = in.Value(k);
        switch (in.Code(k)) {
        case 2:
            if (!named) name = platform::system::ToUpperAscii(std::string(in.Name(k).substr(0, 255)));
            named = true;
            break;
        case 10:
            x = DxfNumber(v);
            break;
        case 20:
            y = DxfNumber(v);
            break;
        case 41:
            sx = DxfNumber(v);
            break;
        case 42:
            sy = DxfNumber(v);
            break;
        case 50:
            rotation = DxfNumber(v);
            break;
        case 70:
            columns = DxfInteger(v);
            break;
        case 71:
            rows = DxfInteger(v);
            break;
        case 44:
            columnStep = DxfNumber(v);
            break;
        case 45:
            rowStep = DxfNumber(v);
            break;
        default:
            break;
        }
    }
    const auto found = c.blockTable.byName.find(name);
    if (!named || found == c.blockTable.byName.end()) return false;
    const size_t index = found->second;
    const DxfBlock& b = c.blockTable.blocks[index];
    if (IsOwnKind(b.kind)) return true; // read where it is defined
    const bool looping = std::find(c.openBlocks.begin(), c.openBlocks.end(), index) != c.openBlocks.end();
    columns = std::max<int64_t>(columns, 1);
    rows = std::max<int64_t>(rows, 1);
    if (looping || c.openBlocks.size() >= kMaxBlockDepth || columns * rows > kMaxInsertCopies) {
        ++c.insertsRefused;
        return true;
    }
    // A scale the file does not give (or gives as 0) would fold the block into a point.
    if (sx == 0) sx = 1;
    if (sy == 0) sy = 1;
    const double rad = std::fmod(rotation, 360.0) * M_PI / 180.0;
    const double cs = std::cos(rad), sn = std::sin(rad);
    const double bx = b.baseX, by = b.baseY;
    for (int64_t row = 0; row < rows; ++row) {
        for (int64_t column = 0; column < columns; ++column) {
            if (c.Full()) return true;
            if (++c.blockWork > c.blockWorkLimit) return true;
            DxfPlacement p;
            p.identity = false;
            p.a = cs * sx, p.b = -sn * sy;
            p.c = sn * sx, p.d = cs * sy;
            const double dx = static_cast<double>(column) * columnStep,
                         dy = static_cast<double>(row) * rowStep;
            const double ox = x + cs * dx - sn * dy, oy = y + sn * dx + cs * dy;
            p.e = ox - (p.a * bx + p.b * by);
            p.f = oy - (p.c * bx + p.d * by);
            p.lengthScale = std::sqrt(std::fabs(sx * sy));
            p.rotation = rotation;
            p.mirrored = sx * sy < 0;
            ReadBlock(c, index, p.Within(c.place));
        }
    }
    return true;
}

namespace {

void ReadBlock(DxfReadContext& c, size_t index, const DxfPlacement& place) {
    const DxfPlacement keptPlace = c.place;
    const int32_t keptGroup = c.blockGroup;
    c.place = place;
    c.openBlocks.push_back(index);
    const DxfBlock& b = c.blockTable.blocks[index];
    if (b.kind == DxfReadBlockKind::kHatch || b.kind == DxfReadBlockKind::kSolid) c.blockGroup = ++c.blockGroups;
    const DxfPairStream& in = c.in;
    size_t i = b.first;
    const size_t firstRecord = c.records.size();
    while (i < b.end && !c.Full()) {
        if (c.blockWork > c.blockWorkLimit) break;
        ++c.blockWork;
        const std::string_view name = in.Name(i);
        size_t next = DxfEntityEnd(in, i + 1);
        bool kept = false;
        switch (b.kind) {
        case DxfReadBlockKind::kArrow:
            if (name == "LINE") {
                ReadArrowLine(c, i, b);
                next = b.end;
            } else if (name == "SOLID" || name == "TEXT" || name == "MTEXT") {
                next = ReadDxfEntity(c, i, kept);
            }
            break;
        case DxfReadBlockKind::kHatch:
            if (name == "LINE") {
                ReadHatchLine(c, i);
            } else {
                // Only the hatch lines belong to the hatch's group.
                const int32_t group = c.blockGroup;
                c.blockGroup = 0;
                next = ReadDxfEntity(c, i, kept);
                c.blockGroup = group;
            }
            break;
        case DxfReadBlockKind::kArrowhead:
            if (name == "POLYLINE") {
                if (c.saveType == 1) next = ReadArrowheadPolyline(c, i, b);
            } else if (name == "SOLID" || name == "TEXT" || name == "MTEXT" || name == "INSERT") {
                next = ReadDxfEntity(c, i, kept);
            }
            break;
        case DxfReadBlockKind::kSolid:
        case DxfReadBlockKind::kPlain:
            next = ReadDxfEntity(c, i, kept);
            break;
        }
        i = std::max(next, i + 1);
    }
    if (b.kind == DxfReadBlockKind::kSolid && !c.Full()) (void)JoinSolidPieces(c, firstRecord);
    c.openBlocks.pop_back();
    c.place = keptPlace;
    c.blockGroup = keptGroup;
}

} // namespace
