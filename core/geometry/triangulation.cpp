// Ear-clipping triangulation of a polygon with holes; holes are joined to the boundary by
// bridges so that one weakly simple ring remains.
#include "core/geometry/triangulation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Node {
    int vertex = 0; // number into the caller's arrays, from 1
    double x = 0.0;
    double y = 0.0;
    int prev = -1;
    int next = -1;
};

class EarClipper {
  public:
    EarClipper(const double* x, const double* y) : x_(x), y_(y) {}

    // Links the contour's vertices [first, first + count) as a ring running with positive area
    // when positive is true, else negative; returns one node of the ring.
    int AddRing(int first, int count, bool positive) {
        double area = 0.0;
        for (int i = 0, j = count - 1; i < count; j = i++)
            area += x_[first + j] * y_[first + i] - x_[first + i] * y_[first + j];
        const bool reverse = (area > 0.0) != positive;
        int head = -1, last = -1;
        for (int k = 0; k < count; ++k) {
            const int v = reverse ? first + count - 1 - k : first + k;
            const int n = NewNode(v);
            if (head < 0) {
                head = n;
            } else {
                nodes_[last].next = n;
                nodes_[n].prev = last;
            }
            last = n;
        }
        nodes_[last].next = head;
        nodes_[head].prev = last;
        return head;
    }

    // Joins the hole ring to the outer ring by a bridge from its leftmost vertex.
    void AddHole(int outer, int hole) {
        const int left = Leftmost(hole);
        const int bridge = FindBridge(left, outer);
        if (bridge >= 0) Split(bridge, left);
    }

    double NodeX(int node) const { return nodes_[node].x; }

    int Leftmost(int ring) const {
        int best = ring;
        for (int p = nodes_[ring].next; p != ring; p = nodes_[p].next)
            if (nodes_[p].x < nodes_[best].x ||
                (nodes_[p].x == nodes_[best].x && nodes_[p].y < nodes_[best].y))
                best = p;
        return best;
    }

    // Cuts ears until the ring is used up; appends triangles of vertex numbers to out.
    void Clip(int ring, std::vector<int>& out) {
        int remaining = RingSize(ring);
        int ear = ring;
        for (int k = remaining; k > 0 && remaining > 3; --k)
            ear = nodes_[Tidy(ear, &remaining)].next;
        int sinceLastCut = 0;
        while (remaining > 3) {
            const int a = nodes_[ear].prev, c = nodes_[ear].next;
            if (IsEar(ear)) {
                Emit(a, ear, c, out);
                Unlink(ear);
                --remaining;
                // c may go with a; the node after what is kept of a is the one to go on from.
                const int kept = Tidy(a, &remaining);
                ear = Tidy(nodes_[kept].next, &remaining);
                sinceLastCut = 0;
                continue;
            }
            ear = c;
            if (++sinceLastCut < remaining) continue;
            // A whole round without an ear: drop a repeated or collinear vertex (it adds no area);
            // failing that the ring is not simple, and the convex vertex is cut regardless so the
            // work ends.
            const int dropped = FindDegenerate(ear);
            if (dropped >= 0) {
                ear = nodes_[dropped].next;
                Unlink(dropped);
                --remaining;
            } else {
                const int convex = FindConvex(ear);
                if (convex < 0) return;
                Emit(nodes_[convex].prev, convex, nodes_[convex].next, out);
                ear = nodes_[convex].next;
                Unlink(convex);
                --remaining;
            }
            sinceLastCut = 0;
        }
        const int a = nodes_[ear].prev, c = nodes_[ear].next;
        if (Area(a, ear, c) > 0.0) Emit(a, ear, c, out);
    }

  private:
    int NewNode(int vertex) {
        Node n;
        n.vertex = vertex;
        n.x = x_[vertex];
        n.y = y_[vertex];
        nodes_.push_back(n);
        return static_cast<int>(nodes_.size()) - 1;
    }

    int RingSize(int ring) const {
        int count = 1;
        for (int p = nodes_[ring].next; p != ring; p = nodes_[p].next)
            ++count;
        return count;
    }

    // Twice the signed area of p, q, r: positive for a left turn.
    double Area(int p, int q, int r) const {
        const Node &a = nodes_[p], &b = nodes_[q], &c = nodes_[r];
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    }

    static double Cross(double ax, double ay, double bx, double by, double cx, double cy) {
        return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    }

    // Inclusive of the edges, for either orientation of the triangle.
    static bool InTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px,
                           double py) {
        const double d1 = Cross(ax, ay, bx, by, px, py);
        const double d2 = Cross(bx, by, cx, cy, px, py);
        const double d3 = Cross(cx, cy, ax, ay, px, py);
        const bool negative = d1 < 0.0 || d2 < 0.0 || d3 < 0.0;
        const bool positive = d1 > 0.0 || d2 > 0.0 || d3 > 0.0;
        return !(negative && positive);
    }

    bool SamePlace(int p, int q) const { return nodes_[p].x == nodes_[q].x && nodes_[p].y == nodes_[q].y; }

    static bool StrictlyInTriangle(double ax, double ay, double bx, double by, double cx, double cy,
                                   double px, double py) {
        const double d1 = Cross(ax, ay, bx, by, px, py);
        const double d2 = Cross(bx, by, cx, cy, px, py);
        const double d3 = Cross(cx, cy, ax, ay, px, py);
        return (d1 > 0.0 && d2 > 0.0 && d3 > 0.0) || (d1 < 0.0 && d2 < 0.0 && d3 < 0.0);
    }

    // Whether segments p-q and r-s cross at a point inside both.
    static bool ProperlyCross(const Node& p, const Node& q, const Node& r, const Node& s) {
        const double d1 = Cross(p.x, p.y, q.x, q.y, r.x, r.y);
        const double d2 = Cross(p.x, p.y, q.x, q.y, s.x, s.y);
        const double d3 = Cross(r.x, r.y, s.x, s.y, p.x, p.y);
        const double d4 = Cross(r.x, r.y, s.x, s.y, q.x, q.y);
        return ((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) &&
               ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0));
    }

    // In a simple ring only a reflex vertex can block an ear. Rings that touch themselves (bridge
    // copies, pinched outlines) also need the other vertices and the edges across the new
    // diagonal checked, or a lobe hanging off a shared point would be covered twice.
    bool IsEar(int b) const {
        const int a = nodes_[b].prev, c = nodes_[b].next;
        if (Area(a, b, c) <= 0.0) return false;
        const Node &na = nodes_[a], &nb = nodes_[b], &nc = nodes_[c];
        for (int p = nodes_[c].next; p != a; p = nodes_[p].next) {
            const Node& np = nodes_[p];
            const Node& next = nodes_[np.next];
            if (np.next != a && ProperlyCross(na, nc, np, next)) return false;
            if (SamePlace(p, a) || SamePlace(p, b) || SamePlace(p, c)) continue;
            const bool reflex = Area(np.prev, p, np.next) <= 0.0;
            if (reflex ? InTriangle(na.x, na.y, nb.x, nb.y, nc.x, nc.y, np.x, np.y)
                       : StrictlyInTriangle(na.x, na.y, nb.x, nb.y, nc.x, nc.y, np.x, np.y))
                return false;
        }
        return true;
    }

    // A repeated point, or the tip of a spike that runs out and back along one line: neither
    // encloses area, and left in the ring they let an ear be cut across a lobe that is not there.
    bool IsSpikeOrRepeat(int p) const {
        const Node &n = nodes_[p], &prev = nodes_[n.prev], &next = nodes_[n.next];
        if (SamePlace(p, n.next)) return true;
        if (Area(n.prev, p, n.next) != 0.0) return false;
        return (prev.x - n.x) * (next.x - n.x) + (prev.y - n.y) * (next.y - n.y) > 0.0;
    }

    // Removes spikes and repeats at p and those its removal uncovers; returns a node still in the ring.
    int Tidy(int p, int* remaining) {
        while (*remaining > 3 && IsSpikeOrRepeat(p)) {
            const int prev = nodes_[p].prev;
            Unlink(p);
            --*remaining;
            p = prev;
            if (*remaining > 3 && IsSpikeOrRepeat(nodes_[p].next)) p = nodes_[p].next;
        }
        return p;
    }

    int FindDegenerate(int start) const {
        int p = start;
        do {
            if (SamePlace(p, nodes_[p].next) || Area(nodes_[p].prev, p, nodes_[p].next) == 0.0) return p;
            p = nodes_[p].next;
        } while (p != start);
        return -1;
    }

    int FindConvex(int start) const {
        int p = start;
        do {
            if (Area(nodes_[p].prev, p, nodes_[p].next) > 0.0) return p;
            p = nodes_[p].next;
        } while (p != start);
        return -1;
    }

    void Unlink(int p) {
        nodes_[nodes_[p].prev].next = nodes_[p].next;
        nodes_[nodes_[p].next].prev = nodes_[p].prev;
    }

    void Emit(int a, int b, int c, std::vector<int>& out) const {
        out.push_back(nodes_[a].vertex);
        out.push_back(nodes_[b].vertex);
        out.push_back(nodes_[c].vertex);
    }

    // Whether the diagonal from a towards b starts into the polygon's inside at a.
    bool LocallyInside(int a, int b) const {
        const int p = nodes_[a].prev, n = nodes_[a].next;
        if (Area(p, a, n) < 0.0) return Area(a, b, n) >= 0.0 || Area(a, p, b) >= 0.0;
        return Area(a, n, b) >= 0.0 && Area(a, b, p) >= 0.0;
    }

    // The outer vertex that the hole vertex h can see: the nearer end of the first boundary
    // edge met by the ray from h to the left, or a reflex vertex nearer to the ray.
    int FindBridge(int h, int outer) const {
        const double hx = nodes_[h].x, hy = nodes_[h].y;
        double qx = -std::numeric_limits<double>::infinity();
        int m = -1;
        int p = outer;
        do {
            const int n = nodes_[p].next;
            const double py = nodes_[p].y, ny = nodes_[n].y;
            if (py != ny && hy >= std::min(py, ny) && hy <= std::max(py, ny)) {
                const double x = nodes_[p].x + (hy - py) * (nodes_[n].x - nodes_[p].x) / (ny - py);
                if (x <= hx && x > qx) {
                    qx = x;
                    m = nodes_[p].x < nodes_[n].x ? p : n;
                    if (x == hx) return m;
                }
            }
            p = n;
        } while (p != outer);
        if (m < 0) return -1;

        // Any boundary vertex inside the triangle (h, crossing, m) would hide m; of those the one
        // seen at the smallest angle from the ray is visible.
        const double mx = nodes_[m].x, my = nodes_[m].y;
        const int stop = m;
        double bestTan = std::numeric_limits<double>::infinity();
        int best = m;
        p = m;
        do {
            const double px = nodes_[p].x, py = nodes_[p].y;
            if (hx >= px && px >= mx && hx != px && InTriangle(hx, hy, qx, hy, mx, my, px, py)) {
                const double tangent = std::fabs(hy - py) / (hx - px);
                if (LocallyInside(p, h) &&
                    (tangent < bestTan || (tangent == bestTan && px > nodes_[best].x))) {
                    best = p;
                    bestTan = tangent;
                }
            }
            p = nodes_[p].next;
        } while (p != stop);
        return best;
    }

    // Links a to b by two coincident edges, copying both ends, so the rings become one.
    void Split(int a, int b) {
        const int a2 = NewNode(nodes_[a].vertex);
        const int b2 = NewNode(nodes_[b].vertex);
        const int an = nodes_[a].next;
        const int bp = nodes_[b].prev;
        nodes_[a].next = b;
        nodes_[b].prev = a;
        nodes_[a2].next = an;
        nodes_[an].prev = a2;
        nodes_[b2].next = a2;
        nodes_[a2].prev = b2;
        nodes_[bp].next = b2;
        nodes_[b2].prev = bp;
    }

    const double* x_;
    const double* y_;
    std::vector<Node> nodes_;
};

} // namespace

int TriangulatePolygon(int contours, const int* pointsPerContour, const double* x, const double* y,
                       int (*triangles)[3]) {
    if (contours < 1 || !pointsPerContour || !x || !y || !triangles) return 0;
    long total = 0;
    for (int c = 0; c < contours; ++c) {
        if (pointsPerContour[c] < 3) return 0;
        total += pointsPerContour[c];
        if (total > MaxTriangulationVertices) return 0;
    }
    for (long i = 1; i <= total; ++i)
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return 0;
    double outerArea = 0.0;
    for (int i = 0, j = pointsPerContour[0] - 1; i < pointsPerContour[0]; j = i++)
        outerArea += x[1 + j] * y[1 + i] - x[1 + i] * y[1 + j];
    if (outerArea == 0.0) return 0;

    // The work runs on a ring of positive area; triangles are handed back in the outer
    // boundary's own sense.
    EarClipper clipper(x, y);
    const int outer = clipper.AddRing(1, pointsPerContour[0], true);
    std::vector<std::pair<double, int>> holes;
    int first = 1 + pointsPerContour[0];
    for (int c = 1; c < contours; ++c) {
        const int ring = clipper.AddRing(first, pointsPerContour[c], false);
        holes.push_back({clipper.NodeX(clipper.Leftmost(ring)), ring});
        first += pointsPerContour[c];
    }
    // Holes are joined from left to right, so a bridge may end on an earlier hole's edges but
    // never passes over a hole still to come.
    std::stable_sort(holes.begin(), holes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& hole : holes)
        clipper.AddHole(outer, hole.second);

    std::vector<int> out;
    out.reserve(3 * static_cast<size_t>(TriangleCountFor(static_cast<int>(total), contours)));
    clipper.Clip(outer, out);
    const int count = static_cast<int>(out.size() / 3);
    const bool flip = outerArea < 0.0;
    for (int t = 0; t < count; ++t) {
        triangles[t][0] = out[3 * t];
        triangles[t][1] = out[3 * t + (flip ? 2 : 1)];
        triangles[t][2] = out[3 * t + (flip ? 1 : 2)];
    }
    return count;
}
