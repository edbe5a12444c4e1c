// CloseOutlineContours: the tracker and the optimiser leave an outline as a run of open lines and
// Béziers; a shape can only be filled or cut once each of its contours is one closed path.
#include "vectorize/outline/closed_contours.h"

#include "core/geometry/geometry_types.h"
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "vectorize/outline/pixel_contours.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <vector>

namespace closed_contours {

// Ends further apart than this belong to different contours: the edge separation and the move
// onto the ink's edge can leave a contour's own ends up to about two and a half pixels apart.
constexpr double kBridge = 3.0;
// Ends closer than this are one point; a wider gap is bridged by a straight piece.
constexpr double kSnap = 0.5;
// A contour whose extent stays within this many pixels each way is a speck.
constexpr double kSpeckExtent = 7.0;
// A speck's ink is looked for this far around its contour.
constexpr int kSpeckMargin = 2;
constexpr double kCell = 4.0;

struct Piece {
    PointD p[4];
    size_t record = 0; // the record whose colour and pen the contour takes
    [[nodiscard]] PointD Start() const { return p[0]; }
    [[nodiscard]] PointD End() const { return p[3]; }
    void Reverse() {
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
    }
};

double Distance(PointD a, PointD b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

PointD PieceAt(const Piece& c, double t) {
    const double u = 1 - t;
    return {u * u * u * c.p[0].x + 3 * u * u * t * c.p[1].x + 3 * u * t * t * c.p[2].x + t * t * t * c.p[3].x,
            u * u * u * c.p[0].y + 3 * u * u * t * c.p[1].y + 3 * u * t * t * c.p[2].y + t * t * t * c.p[3].y};
}

Piece StraightPiece(PointD a, PointD b, size_t record) {
    Piece s;
    s.p[0] = a;
    s.p[1] = {a.x + (b.x - a.x) / 3.0, a.y + (b.y - a.y) / 3.0};
    s.p[2] = {a.x + (b.x - a.x) * 2.0 / 3.0, a.y + (b.y - a.y) * 2.0 / 3.0};
    s.p[3] = b;
    s.record = record;
    return s;
}

int64_t CellKey(PointD q) {
    const int64_t cx = int64_t(std::floor(q.x / kCell)), cy = int64_t(std::floor(q.y / kCell));
    return (cx << 32) ^ (cy & 0xffffffff);
}

// Every piece's two ends, found by where they lie.
class EndIndex {
  public:
    explicit EndIndex(const std::vector<Piece>& pieces) : pieces_(pieces) {
        for (size_t i = 0; i < pieces.size(); ++i) {
            cells_[CellKey(pieces[i].Start())].push_back(i * 2);
            cells_[CellKey(pieces[i].End())].push_back(i * 2 + 1);
        }
    }
    // The unused end nearest q within kBridge: piece * 2 + (1 for its end), or -1.
    [[nodiscard]] int64_t Nearest(PointD q, const std::vector<bool>& used, double* distance) const {
        int64_t best = -1;
        double bestDistance = kBridge;
        const int64_t cx = int64_t(std::floor(q.x / kCell)), cy = int64_t(std::floor(q.y / kCell));
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dx = -1; dx <= 1; ++dx) {
                const auto it = cells_.find(((cx + dx) << 32) ^ ((cy + dy) & 0xffffffff));
                if (it == cells_.end()) continue;
                for (const size_t e : it->second) {
                    if (used[e / 2]) continue;
                    const Piece& piece = pieces_[e / 2];
                    const double d = Distance(q, (e & 1) ? piece.End() : piece.Start());
                    if (d < bestDistance || (d == bestDistance && best >= 0 && int64_t(e) < best)) {
                        bestDistance = d;
                        best = int64_t(e);
                    }
                }
            }
        *distance = bestDistance;
        return best;
    }

  private:
    const std::vector<Piece>& pieces_;
    std::unordered_map<int64_t, std::vector<size_t>> cells_;
};

// Adds the nearest unused pieces within reach after the chain's end until it meets its start or
// finds none. True when it met its start.
bool Extend(std::vector<Piece>& chain, const std::vector<Piece>& pieces, const EndIndex& ends,
            std::vector<bool>& used, double reach) {
    for (;;) {
        const PointD end = chain.back().End();
        const double home = Distance(end, chain.front().Start());
        if (home < 1e-9) return true;
        double d = 0;
        const int64_t e = ends.Nearest(end, used, &d);
        // Going home beats a piece further away: a contour that closes is not run into the next.
        if (e < 0 || d > reach || home <= d) return home <= reach && (chain.size() > 1 || home < 1e-9);
        used[size_t(e) / 2] = true;
        Piece next = pieces[size_t(e) / 2];
        if (e & 1) next.Reverse();
        chain.push_back(next);
    }
}

// Chains of the pieces whose ends meet within reach, each as long as it goes both ways.
std::vector<std::vector<Piece>> Chains(const std::vector<Piece>& pieces, double reach, std::vector<bool>* closed) {
    const EndIndex ends(pieces);
    std::vector<bool> used(pieces.size(), false);
    std::vector<std::vector<Piece>> chains;
    closed->clear();
    for (size_t s = 0; s < pieces.size(); ++s) {
        if (used[s]) continue;
        used[s] = true;
        std::vector<Piece> chain{pieces[s]};
        bool done = Extend(chain, pieces, ends, used, reach);
        if (!done) {
            // An open run was entered in its middle: the part before its first piece is added too.
            std::reverse(chain.begin(), chain.end());
            for (Piece& piece : chain)
                piece.Reverse();
            done = Extend(chain, pieces, ends, used, reach);
        }
        chains.push_back(std::move(chain));
        closed->push_back(done);
    }
    return chains;
}

// The contours: the pieces that meet end to end first, so a contour whose ends the tracking left
// apart is bridged only to the free end of another open run (or to itself), never into the middle
// of a contour that already closes (the inner edge of a thin stroke lies within the bridge).
std::vector<std::vector<Piece>> Contours(const std::vector<Piece>& pieces) {
    std::vector<bool> closed;
    std::vector<std::vector<Piece>> runs = Chains(pieces, 1e-6, &closed);
    std::vector<std::vector<Piece>> contours;
    std::vector<std::vector<Piece>> open;
    for (size_t i = 0; i < runs.size(); ++i)
        (closed[i] ? contours : open).push_back(std::move(runs[i]));
    // Each open run as one piece from its start to its end, joined like pieces but further.
    std::vector<Piece> stands;
    for (size_t i = 0; i < open.size(); ++i) {
        Piece stand = StraightPiece(open[i].front().Start(), open[i].back().End(), i);
        stands.push_back(stand);
    }
    for (const std::vector<Piece>& joined : Chains(stands, kBridge, &closed)) {
        std::vector<Piece> contour;
        for (const Piece& stand : joined) {
            std::vector<Piece> run = open[stand.record];
            if (Distance(stand.Start(), run.front().Start()) > 1e-9 || Distance(stand.End(), run.back().End()) > 1e-9) {
                std::reverse(run.begin(), run.end());
                for (Piece& piece : run)
                    piece.Reverse();
            }
            // The gap from the contour so far is bridged where it is wide.
            if (!contour.empty() && Distance(contour.back().End(), run.front().Start()) >= kSnap)
                contour.push_back(StraightPiece(contour.back().End(), run.front().Start(), run.front().record));
            contour.insert(contour.end(), run.begin(), run.end());
        }
        contours.push_back(std::move(contour));
    }
    return contours;
}

class Ink {
  public:
    Ink() : view_(ClippedViewRect()) {}
    [[nodiscard]] const platform::gdi::Rect& View() const { return view_; }
    [[nodiscard]] bool At(int x, int y) const {
        if (x < view_.left || x > view_.right || y < view_.top || y > view_.bottom) return false;
        return TestRasterPixelInView(x, y, WorkingRaster.RasterBits) == 1;
    }

  private:
    platform::gdi::Rect view_;
};

struct PixelBox {
    int left, top, right, bottom;
};

// The 8-connected ink around (x, y) within the window, as its box; false when it reaches the
// window's border (then it is more than a speck).
bool SpeckBox(const Ink& ink, int x, int y, const PixelBox& window, std::vector<uint8_t>& seen, PixelBox* box) {
    const int w = window.right - window.left + 1;
    auto index = [&](int px, int py) { return size_t(py - window.top) * size_t(w) + size_t(px - window.left); };
    std::vector<std::pair<int, int>> stack{{x, y}};
    seen[index(x, y)] = 1;
    *box = {x, y, x, y};
    bool inside = true;
    while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        box->left = std::min(box->left, px), box->right = std::max(box->right, px);
        box->top = std::min(box->top, py), box->bottom = std::max(box->bottom, py);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = px + dx, ny = py + dy;
                if (!ink.At(nx, ny)) continue;
                if (nx < window.left || nx > window.right || ny < window.top || ny > window.bottom) {
                    inside = false;
                    continue;
                }
                if (seen[index(nx, ny)]) continue;
                seen[index(nx, ny)] = 1;
                stack.emplace_back(nx, ny);
            }
    }
    return inside;
}

// The specks of ink under a small contour, as the square outlines of their pixels' boxes; empty
// when the ink there is not all specks (the contour then stays as traced).
std::vector<PixelBox> SpeckBoxes(const Ink& ink, const std::vector<Piece>& chain) {
    double left = chain[0].p[0].x, right = left, top = chain[0].p[0].y, bottom = top;
    for (const Piece& piece : chain)
        for (const PointD& q : piece.p) {
            left = std::min(left, q.x), right = std::max(right, q.x);
            top = std::min(top, q.y), bottom = std::max(bottom, q.y);
        }
    if (right - left > kSpeckExtent || bottom - top > kSpeckExtent) return {};
    const PixelBox window{int(std::floor(left)) - kSpeckMargin, int(std::floor(top)) - kSpeckMargin,
                          int(std::floor(right)) + kSpeckMargin, int(std::floor(bottom)) + kSpeckMargin};
    std::vector<uint8_t> seen(size_t(window.right - window.left + 1) * size_t(window.bottom - window.top + 1), 0);
    std::vector<PixelBox> boxes;
    const int w = window.right - window.left + 1;
    for (int y = window.top; y <= window.bottom; ++y)
        for (int x = window.left; x <= window.right; ++x) {
            if (seen[size_t(y - window.top) * size_t(w) + size_t(x - window.left)] || !ink.At(x, y)) continue;
            PixelBox box;
            if (!SpeckBox(ink, x, y, window, seen, &box)) return {};
            boxes.push_back(box);
        }
    return boxes;
}

struct Contour {
    std::vector<Piece> pieces; // a circle's: four quarters, to tell what it holds
    int64_t circle = -1;       // the circle's record
};

// The circle of a record as four quarter Béziers, starting on the right: near enough to tell
// which contours it holds.
Contour CircleContour(const VectorRecord& r, size_t index) {
    const PointD c{(r.x1 + r.x2) / 2.0, (r.y1 + r.y2) / 2.0};
    const double radius = std::fabs(r.x2 - r.x1) / 2.0;
    const double k = radius * 0.5522847498307936; // the quarter's control distance
    Contour contour;
    contour.circle = int64_t(index);
    const PointD at[5] = {{c.x + radius, c.y}, {c.x, c.y + radius}, {c.x - radius, c.y}, {c.x, c.y - radius}, {c.x + radius, c.y}};
    const PointD along[5] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    for (int q = 0; q < 4; ++q) {
        Piece piece;
        piece.p[0] = at[q];
        piece.p[1] = {at[q].x + along[q].x * k, at[q].y + along[q].y * k};
        piece.p[2] = {at[q + 1].x - along[q + 1].x * k, at[q + 1].y - along[q + 1].y * k};
        piece.p[3] = at[q + 1];
        piece.record = index;
        contour.pieces.push_back(piece);
    }
    return contour;
}

// The control polygon's signed area and box: close enough to the curve's to tell which contour
// holds which.
struct Ring {
    std::vector<PointD> points;
    double area = 0, left = 0, top = 0, right = 0, bottom = 0;
};

Ring RingOf(const Contour& contour) {
    Ring ring;
    // Points along the curve: a long piece's controls stand well off it.
    for (const Piece& piece : contour.pieces)
        for (int k = 0; k < 8; ++k)
            ring.points.push_back(PieceAt(piece, k / 8.0));
    ring.left = ring.right = ring.points[0].x;
    ring.top = ring.bottom = ring.points[0].y;
    for (size_t i = 0, j = ring.points.size() - 1; i < ring.points.size(); j = i++) {
        const PointD a = ring.points[j], b = ring.points[i];
        ring.area += (a.x * b.y - b.x * a.y) / 2;
        ring.left = std::min(ring.left, b.x), ring.right = std::max(ring.right, b.x);
        ring.top = std::min(ring.top, b.y), ring.bottom = std::max(ring.bottom, b.y);
    }
    ring.area = std::fabs(ring.area);
    return ring;
}

bool RingHolds(const Ring& ring, PointD q) {
    if (q.x < ring.left || q.x > ring.right || q.y < ring.top || q.y > ring.bottom) return false;
    bool inside = false;
    const std::vector<PointD>& r = ring.points;
    for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
        const PointD a = r[j], b = r[i];
        if ((a.y <= q.y && q.y < b.y) || (b.y <= q.y && q.y < a.y))
            if (a.x + (q.y - a.y) / (b.y - a.y) * (b.x - a.x) > q.x) inside = !inside;
    }
    return inside;
}

// Each contour followed by the contours inside it (its holes, their islands, ...), so a reader
// that fills even-odd finds a shape's holes right after it.
std::vector<size_t> NestedOrder(const std::vector<Contour>& shapes, std::vector<int64_t>& parent) {
    std::vector<Ring> rings;
    rings.reserve(shapes.size());
    for (const Contour& c : shapes)
        rings.push_back(RingOf(c));
    // A contour's parent is the smallest one that holds a point of it.
    parent.assign(shapes.size(), -1);
    for (size_t i = 0; i < shapes.size(); ++i) {
        const PointD q = shapes[i].pieces[0].p[0];
        for (size_t j = 0; j < shapes.size(); ++j) {
            if (j == i || rings[j].area <= rings[i].area) continue;
            if (parent[i] >= 0 && rings[j].area >= rings[size_t(parent[i])].area) continue;
            if (RingHolds(rings[j], q)) parent[i] = int64_t(j);
        }
    }
    std::vector<std::vector<size_t>> children(shapes.size());
    std::vector<size_t> order, stack;
    for (size_t i = shapes.size(); i-- > 0;)
        if (parent[i] >= 0) children[size_t(parent[i])].push_back(i);
    for (size_t root = shapes.size(); root-- > 0;)
        if (parent[root] < 0) stack.push_back(root);
    while (!stack.empty()) {
        const size_t k = stack.back();
        stack.pop_back();
        order.push_back(k);
        for (const size_t c : children[k])
            stack.push_back(c);
    }
    return order;
}

// How far a contour may stray from the middle line of the pixels' staircase, which itself lies
// within about a third of a pixel of the scanned edge.
constexpr double kStray = 1.0;
// How closely a contour fitted from the pixels follows that middle line.
constexpr double kFitTolerance = 0.6;
// A boundary that no contour follows and whose pixels lie within this box is a speck the
// tracing wore away: it stays out.
constexpr int kLostSpeck = 2;
constexpr int kGrid = 4; // the cell of the boundary index, in pixels

double SegmentDistance(PointD p, PointD a, PointD b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// Points along a contour, about two a pixel, in order round it.
std::vector<PointD> Samples(const Contour& contour) {
    std::vector<PointD> out;
    for (const Piece& piece : contour.pieces) {
        const double length = Distance(piece.p[0], piece.p[1]) + Distance(piece.p[1], piece.p[2]) + Distance(piece.p[2], piece.p[3]);
        const int n = std::clamp(int(std::ceil(length * 2)), 2, 4000);
        for (int k = 0; k < n; ++k)
            out.push_back(PieceAt(piece, double(k) / n));
    }
    return out;
}

// Points of closed polylines found by where they lie: the polyline and the point's place in it.
class PolylineIndex {
  public:
    PolylineIndex(const std::vector<std::vector<PointD>>& lines, const platform::gdi::Rect& box)
        : lines_(lines), left_(box.left - kGrid), top_(box.top - kGrid) {
        columns_ = (box.right - box.left + 3 * kGrid) / kGrid + 1;
        rows_ = (box.bottom - box.top + 3 * kGrid) / kGrid + 1;
        start_.assign(size_t(columns_) * size_t(rows_) + 1, 0);
        for (const auto& line : lines)
            for (const PointD& q : line)
                ++start_[Cell(q) + 1];
        for (size_t i = 1; i < start_.size(); ++i)
            start_[i] += start_[i - 1];
        entries_.resize(start_.back());
        std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
        for (uint32_t l = 0; l < lines.size(); ++l)
            for (uint32_t k = 0; k < lines[l].size(); ++k)
                entries_[fill[Cell(lines[l][k])]++] = {l, k};
    }
    // The polyline nearest q within about a cell (its distance measured to its sides), or -1;
    // `only` >= 0 looks at that polyline alone.
    int64_t Nearest(PointD q, double* distance, int64_t only = -1) const {
        const int cx = CellX(q.x), cy = CellY(q.y);
        int64_t best = -1;
        double bestDistance = 1e18;
        for (int y = std::max(cy - 1, 0); y <= std::min(cy + 1, rows_ - 1); ++y)
            for (int x = std::max(cx - 1, 0); x <= std::min(cx + 1, columns_ - 1); ++x) {
                const size_t cell = size_t(y) * size_t(columns_) + size_t(x);
                for (uint32_t e = start_[cell]; e < start_[cell + 1]; ++e) {
                    const auto [l, k] = entries_[e];
                    if (only >= 0 && l != only) continue;
                    const std::vector<PointD>& line = lines_[l];
                    const size_t n = line.size();
                    const double d = std::min(SegmentDistance(q, line[k], line[(k + 1) % n]),
                                              SegmentDistance(q, line[(k + n - 1) % n], line[k]));
                    if (d < bestDistance) bestDistance = d, best = l;
                }
            }
        *distance = bestDistance;
        return best;
    }

  private:
    int CellX(double x) const { return std::clamp(int(std::floor((x - left_) / kGrid)), 0, columns_ - 1); }
    int CellY(double y) const { return std::clamp(int(std::floor((y - top_) / kGrid)), 0, rows_ - 1); }
    size_t Cell(PointD q) const { return size_t(CellY(q.y)) * size_t(columns_) + size_t(CellX(q.x)); }

    const std::vector<std::vector<PointD>>& lines_;
    int left_, top_, columns_ = 0, rows_ = 0;
    std::vector<uint32_t> start_;
    std::vector<std::pair<uint32_t, uint32_t>> entries_;
};

// Each contour is checked against the ink boundary it follows, both ways: every point of it near
// the boundary and every point of the boundary near it. A contour that strays (a stroke's width
// lost, a hole drawn as a quadrilateral, a letter's bowl forced into a circle) or that shares its
// boundary with another gives way to the boundary's own curves, fitted from the pixels; so does
// a boundary no contour follows (a feature the tracing dropped), unless it is a speck.
std::vector<Contour> ContoursTrueToTheInk(const Ink& ink, std::vector<Contour> shapes) {
    const platform::gdi::Rect v = ink.View();
    std::vector<PixelBoundary> boundaries =
        TracePixelBoundaries([&](int x, int y) { return ink.At(x, y); }, v.left, v.top, v.right, v.bottom);
    if (boundaries.empty() || shapes.empty()) return shapes;
    std::vector<std::vector<PointD>> middles;
    middles.reserve(boundaries.size());
    for (const PixelBoundary& b : boundaries)
        middles.push_back(BoundaryMidpoints(b));
    const PolylineIndex index(middles, v);
    // A sharp tip lies beyond the middle line, which cuts each pixel corner: near a tip the
    // staircase itself is the measure.
    std::vector<std::vector<PointD>> stairs;
    stairs.reserve(boundaries.size());
    for (const PixelBoundary& b : boundaries)
        stairs.push_back(b.corners);
    const PolylineIndex stairIndex(stairs, v);

    constexpr int64_t kNone = -1;
    std::vector<int64_t> follows(shapes.size(), kNone); // the boundary each contour follows
    std::vector<bool> true_(shapes.size(), false);
    std::vector<int> followers(boundaries.size(), 0);
    for (size_t s = 0; s < shapes.size(); ++s) {
        const std::vector<PointD> samples = Samples(shapes[s]);
        std::unordered_map<int64_t, int> votes;
        for (const PointD& q : samples) {
            double d = 0;
            const int64_t b = index.Nearest(q, &d);
            if (b >= 0) ++votes[b];
        }
        int most = 0;
        for (const auto& [b, n] : votes)
            if (n > most || (n == most && b < follows[s])) most = n, follows[s] = b;
        if (follows[s] == kNone) continue;
        ++followers[size_t(follows[s])];
        if (most < int(samples.size())) continue; // some of it follows another boundary
        bool near = true;
        for (const PointD& q : samples) {
            double d = 0;
            double e = 0;
            near = near && index.Nearest(q, &d, follows[s]) >= 0 && stairIndex.Nearest(q, &e, follows[s]) >= 0 &&
                   std::min(d, e) <= kStray;
            if (!near) break;
        }
        if (!near) continue;
        // The boundary's side: each of its middle points near the contour.
        const std::vector<std::vector<PointD>> own{samples};
        const PolylineIndex along(own, v);
        for (const PointD& q : middles[size_t(follows[s])]) {
            double d = 0;
            near = near && along.Nearest(q, &d) >= 0 && d <= kStray;
            if (!near) break;
        }
        true_[s] = near;
    }
    // The pen of a contour that followed the boundary, else of any contour of this colour.
    std::vector<size_t> pen(boundaries.size(), shapes.front().pieces.front().record);
    for (size_t s = 0; s < shapes.size(); ++s)
        if (follows[s] != kNone) pen[size_t(follows[s])] = shapes[s].pieces.front().record;
    std::vector<Contour> out;
    std::vector<bool> kept(boundaries.size(), false);
    for (size_t s = 0; s < shapes.size(); ++s)
        if (true_[s] && followers[size_t(follows[s])] == 1) {
            kept[size_t(follows[s])] = true;
            out.push_back(std::move(shapes[s]));
        }
    for (size_t b = 0; b < boundaries.size(); ++b) {
        if (kept[b]) continue;
        const PixelBoundary& boundary = boundaries[b];
        if (followers[b] == 0 && boundary.right - boundary.left <= kLostSpeck && boundary.bottom - boundary.top <= kLostSpeck)
            continue;
        Contour fitted;
        for (const CubicPiece& c : FitPixelBoundary(boundary, kFitTolerance)) {
            Piece piece;
            std::copy(std::begin(c.p), std::end(c.p), piece.p);
            piece.record = pen[b];
            fitted.pieces.push_back(piece);
        }
        if (!fitted.pieces.empty()) out.push_back(std::move(fitted));
    }
    return out;
}

// A contour's pieces as the records of one closed POLYBEZIER, in the pen of its first piece.
void AppendContour(const Contour& contour, const std::vector<VectorRecord>& source, std::vector<VectorRecord>& out) {
    const VectorRecord& pen = source[contour.pieces.front().record];
    for (size_t k = 0; k < contour.pieces.size(); ++k) {
        const Piece& piece = contour.pieces[k];
        VectorRecord a = pen;
        a.type = kVectorPolyBezier;
        a.part = 1;
        a.polyPieces = k == 0 ? 1 : 0;
        a.x1 = piece.p[0].x, a.y1 = piece.p[0].y, a.x2 = piece.p[1].x, a.y2 = piece.p[1].y;
        VectorRecord b = a;
        b.part = 2;
        b.polyPieces = 0;
        b.x1 = piece.p[2].x, b.y1 = piece.p[2].y, b.x2 = piece.p[3].x, b.y2 = piece.p[3].y;
        out.push_back(a);
        out.push_back(b);
    }
}

} // namespace closed_contours

int CloseOutlineContours(int64_t first, int64_t end) {
    using namespace closed_contours;
    if (WorkingRaster.RasterBits == nullptr) return 0;
    first = std::max<int64_t>(first, 0);
    // Only the file's last records can be rewritten in a new length.
    if (end != VectorStore.VectorRecordCount || first >= end) return 0;
    std::vector<VectorRecord> records;
    std::vector<Piece> pieces;
    std::vector<VectorRecord> kept;
    std::vector<Contour> shapes;
    try {
        records.resize(size_t(end - first));
        if (ReadVectorRecords(first, records.data(), end - first) != end - first) return -1;
        for (size_t i = 0; i < records.size(); ++i) {
            const VectorRecord& r = records[i];
            if (r.type == kVectorBezier && r.part == 1 && i + 1 < records.size() &&
                records[i + 1].type == kVectorBezier && records[i + 1].part == 2) {
                const VectorRecord& s = records[i + 1];
                Piece piece;
                piece.p[0] = {r.x1, r.y1}, piece.p[1] = {r.x2, r.y2};
                piece.p[2] = {s.x1, s.y1}, piece.p[3] = {s.x2, s.y2};
                piece.record = i;
                pieces.push_back(piece);
                ++i;
            } else if (r.type == kVectorLine) {
                pieces.push_back(StraightPiece({r.x1, r.y1}, {r.x2, r.y2}, i));
            } else if (r.type == kVectorCircle) {
                shapes.push_back(CircleContour(r, i));
            } else if (r.type > 0) {
                kept.push_back(r);
            }
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (pieces.empty() && shapes.empty()) return 0;

    const Ink ink;
    std::vector<VectorRecord> written = kept;
    std::vector<PixelBox> specksWritten; // a speck met by two contours is written once
    for (std::vector<Piece>& chain : Contours(pieces)) {
        const std::vector<PixelBox> specks = SpeckBoxes(ink, chain);
        if (!specks.empty()) {
            for (const PixelBox& b : specks) {
                if (std::any_of(specksWritten.begin(), specksWritten.end(), [&](const PixelBox& o) {
                        return o.left == b.left && o.top == b.top && o.right == b.right && o.bottom == b.bottom;
                    }))
                    continue;
                specksWritten.push_back(b);
                const size_t pen = chain.front().record;
                const PointD c[4] = {{double(b.left), double(b.top)},
                                     {double(b.right) + 1, double(b.top)},
                                     {double(b.right) + 1, double(b.bottom) + 1},
                                     {double(b.left), double(b.bottom) + 1}};
                Contour square;
                for (int k = 0; k < 4; ++k)
                    square.pieces.push_back(StraightPiece(c[k], c[(k + 1) % 4], pen));
                shapes.push_back(std::move(square));
            }
            continue;
        }
        // The ends meet exactly: a small gap moves the last piece's end, a wider one is bridged.
        Contour contour{std::move(chain)};
        Piece& last = contour.pieces.back();
        const PointD home = contour.pieces.front().Start();
        const double gap = Distance(last.End(), home);
        if (gap >= kSnap) {
            contour.pieces.push_back(StraightPiece(last.End(), home, last.record));
        } else if (gap > 0) {
            last.p[2].x += home.x - last.p[3].x, last.p[2].y += home.y - last.p[3].y;
            last.p[3] = home;
        }
        for (size_t k = 1; k < contour.pieces.size(); ++k)
            contour.pieces[k].p[0] = contour.pieces[k - 1].p[3];
        shapes.push_back(std::move(contour));
    }
    // Circles stay circles (exact centres for the readers that cut them); one that is a shape's
    // own outside is marked so, for the writers that fill shapes, since its holes follow it.
    shapes = ContoursTrueToTheInk(ink, std::move(shapes));
    std::vector<int64_t> parent;
    for (const size_t k : NestedOrder(shapes, parent)) {
        if (shapes[k].circle >= 0) {
            VectorRecord circle = records[size_t(shapes[k].circle)];
            circle.polyPieces = parent[k] < 0 ? 1 : 0;
            written.push_back(circle);
        } else {
            AppendContour(shapes[k], records, written);
        }
    }
    const int contours = int(shapes.size());
    if (CutVectorWorkFile(first) != 0) return -1;
    auto writeAll = [&](const std::vector<VectorRecord>& list) {
        for (size_t i = 0; i < list.size(); ++i)
            if (WriteVectorRecordAtPosition((first + int64_t(i)) * int64_t(kVectorRecordSize), list[i]) != 0)
                return false;
        VectorStore.VectorRecordCount = int32_t(first + int64_t(list.size()));
        return true;
    };
    if (!writeAll(written)) {
        (void)CutVectorWorkFile(first);
        (void)writeAll(records);
        SeekVectorWorkFileEnd();
        return -1;
    }
    SeekVectorWorkFileEnd();
    return contours;
}
