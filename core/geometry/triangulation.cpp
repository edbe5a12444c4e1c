// Seidel's randomized trapezoidation of a polygon with holes, merged into monotone polygons that a
// reflex-chain sweep cuts into triangles.
#include "core/geometry/triangulation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Coordinates closer than this are one point; equal y values are ordered by x instead, so no two
// vertices ever lie on one horizontal line as far as the trapezoidation is concerned.
constexpr double PointTolerance = 2.220446049250313e-16;
// Bounds of the unbounded top and bottom trapezoids; far beyond any accepted coordinate.
constexpr double FarAway = 1e300;
constexpr double LargestCoordinate = 1e140;

struct Point {
    double x = 0.0;
    double y = 0.0;
};

bool NearlyEqual(double a, double b) {
    return std::fabs(a - b) <= PointTolerance;
}

bool SamePoint(const Point& a, const Point& b) {
    return NearlyEqual(a.x, b.x) && NearlyEqual(a.y, b.y);
}

bool IsAbove(const Point& a, const Point& b) {
    if (a.y > b.y + PointTolerance) return true;
    if (a.y < b.y - PointTolerance) return false;
    return a.x > b.x;
}

bool IsAboveOrSame(const Point& a, const Point& b) {
    if (a.y > b.y + PointTolerance) return true;
    if (a.y < b.y - PointTolerance) return false;
    return a.x >= b.x;
}

bool IsBelow(const Point& a, const Point& b) {
    if (a.y < b.y - PointTolerance) return true;
    if (a.y > b.y + PointTolerance) return false;
    return a.x < b.x;
}

// Twice the signed area of a, b, c: positive when they turn left.
double Cross(const Point& a, const Point& b, const Point& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

enum NodeType { SegmentNode = 1, PointNode = 2, LeafNode = 3 };
enum TrapezoidState { Valid = 1, MergedAway = 2 };
enum Side { LeftSide = 1, RightSide = 2 };
enum Direction { FromAbove = 1, FromBelow = 2 };

struct Segment {
    Point start;
    Point end;
    int inserted = 0;
    int startRoot = 0;
    int endRoot = 0;
    int next = 0;
    int prev = 0;
};

// Neighbour numbers below 1 mean none.
struct Trapezoid {
    int leftSegment = -1;
    int rightSegment = -1;
    Point hi;
    Point lo;
    int up0 = 0;
    int up1 = 0;
    int down0 = 0;
    int down1 = 0;
    int sink = 0;
    int savedUp = 0;
    int savedSide = 0;
    int state = Valid;
};

struct QueryNode {
    int type = 0;
    int segment = 0;
    Point yValue;
    int trapezoid = 0;
    int parent = 0;
    int left = 0;
    int right = 0;
};

struct ChainElement {
    int vertex = 0;
    int next = 0;
    int prev = 0;
    int marked = 0;
};

struct VertexChain {
    Point point;
    int nextVertex[4] = {0, 0, 0, 0};
    int position[4] = {0, 0, 0, 0};
    int nextFree = 0;
};

// A small generator of our own, so the insertion order depends on the seed alone and not on the
// C library or the clock.
class SeededRandom {
  public:
    explicit SeededRandom(std::uint32_t seed) : state_(seed) {}
    std::uint32_t Next() {
        state_ += 0x9E3779B9u;
        std::uint32_t z = state_;
        z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
        z = (z ^ (z >> 13)) * 0xC2B2AE35u;
        return z ^ (z >> 16);
    }

  private:
    std::uint32_t state_;
};

// One triangulation's tables. Every table access goes through an accessor that answers a number
// outside the handed-out range with a blank scratch record and marks the run failed, so a damaged
// link can never reach memory outside a table; a failed run returns no triangles.
class Triangulator {
  public:
    Triangulator(const TriangulationOptions& options, const std::vector<Point>& points,
                 const std::vector<int>& contourSizes)
        : options_(options), points_(points), contourSizes_(contourSizes) {}

    // Triangles in vertex numbers of points (from 1), counter-clockwise; -1 when the run failed.
    int Run(std::vector<int>& out, int room);

  private:
    Segment& Seg(int i) {
        if (i >= 1 && i < static_cast<int>(seg_.size())) return seg_[static_cast<size_t>(i)];
        return Fault(scratchSegment_);
    }
    Trapezoid& Tr(int i) {
        if (i >= 1 && i < static_cast<int>(tr_.size())) return tr_[static_cast<size_t>(i)];
        return Fault(scratchTrapezoid_);
    }
    QueryNode& Qs(int i) {
        if (i >= 1 && i < static_cast<int>(qs_.size())) return qs_[static_cast<size_t>(i)];
        return Fault(scratchNode_);
    }
    ChainElement& Chain(int i) {
        if (i >= 1 && i < static_cast<int>(chain_.size())) return chain_[static_cast<size_t>(i)];
        return Fault(scratchChain_);
    }
    VertexChain& Vert(int i) {
        if (i >= 1 && i < static_cast<int>(vert_.size())) return vert_[static_cast<size_t>(i)];
        return Fault(scratchVertex_);
    }
    template <typename T> T& Fault(T& scratch) {
        failed_ = true;
        scratch = {};
        return scratch;
    }

    int newnode();
    int newtrap();
    int NewChainElement();
    int NewMonotone();
    bool is_left_of(int segment, const Point& v);
    bool inserted(int segment, bool startPoint);
    int locate_endpoint(const Point& v, const Point& other, int root);
    int init_query_structure(int segment);
    void merge_trapezoids(int segment, int first, int last, int side);
    void ConnectAbove(int t, int tn, const Point& lowerEnd);
    int SplitAtPoint(const Point& v, const Point& other, int root, int segment);
    void add_segment(int segment);
    void find_new_roots(int segment);
    void construct_trapezoids();
    bool inside_polygon(int t);
    void traverse_polygon(int monotone, int trapezoid, int from, int direction);
    int make_new_monotone_poly(int monotone, int v0, int v1);
    bool get_vertex_positions(int v0, int v1, int* ip, int* iq);
    int monotonate_trapezoids();
    void triangulate_monotone_polygons(int polygons, std::vector<int>& out, int room);
    void triangulate_single_polygon(int top, bool leftIsSingle, std::vector<int>& out, int room);
    void Emit(int a, int b, int c, std::vector<int>& out, int room);
    bool Covers(const std::vector<int>& out) const;

    const TriangulationOptions& options_;
    const std::vector<Point>& points_;
    const std::vector<int>& contourSizes_;
    int segments_ = 0;
    std::vector<Segment> seg_;
    std::vector<Trapezoid> tr_;
    std::vector<QueryNode> qs_;
    std::vector<ChainElement> chain_;
    std::vector<VertexChain> vert_;
    std::vector<int> mon_;     // first chain element of each monotone polygon, from 0
    std::vector<int> visited_; // per trapezoid, during the monotone partition
    std::vector<int> order_;   // the insertion order, from 1
    int chosen_ = 0;
    bool failed_ = false;
    Segment scratchSegment_;
    Trapezoid scratchTrapezoid_;
    QueryNode scratchNode_;
    ChainElement scratchChain_;
    VertexChain scratchVertex_;
};

int Triangulator::newnode() {
    if (static_cast<int>(qs_.size()) - 1 >= options_.queryNodeCapacity) {
        std::fputs("newnode: Query-table overflow\n", stderr);
        failed_ = true;
        return -1;
    }
    qs_.emplace_back();
    return static_cast<int>(qs_.size()) - 1;
}

int Triangulator::newtrap() {
    if (static_cast<int>(tr_.size()) - 1 >= options_.trapezoidCapacity) {
        std::fputs("newtrap: Trapezoid-table overflow\n", stderr);
        failed_ = true;
        return -1;
    }
    tr_.emplace_back();
    const int t = static_cast<int>(tr_.size()) - 1;
    visited_.push_back(0);
    return t;
}

int Triangulator::NewChainElement() {
    if (static_cast<int>(chain_.size()) - 1 >= options_.chainCapacity) {
        failed_ = true;
        return -1;
    }
    chain_.emplace_back();
    return static_cast<int>(chain_.size()) - 1;
}

int Triangulator::NewMonotone() {
    if (static_cast<int>(mon_.size()) >= options_.monotoneCapacity) {
        failed_ = true;
        return -1;
    }
    mon_.push_back(0);
    return static_cast<int>(mon_.size()) - 1;
}

// Whether v lies strictly to the left of the segment seen from its lower end; a point level with
// an end counts by its x, which keeps the test consistent with the y-then-x ordering.
bool Triangulator::is_left_of(int segment, const Point& v) {
    const Segment s = Seg(segment);
    double area;
    if (NearlyEqual(s.end.y, v.y)) {
        area = v.x < s.end.x ? 1.0 : -1.0;
    } else if (NearlyEqual(s.start.y, v.y)) {
        area = v.x < s.start.x ? 1.0 : -1.0;
    } else if (IsAbove(s.end, s.start)) {
        area = Cross(s.start, s.end, v);
    } else {
        area = Cross(s.end, s.start, v);
    }
    return area > 0.0;
}

// Whether the end point was put in by the neighbouring segment that shares it.
bool Triangulator::inserted(int segment, bool startPoint) {
    const int neighbour = startPoint ? Seg(segment).prev : Seg(segment).next;
    return Seg(neighbour).inserted != 0;
}

int Triangulator::locate_endpoint(const Point& v, const Point& other, int root) {
    int r = root;
    // A walk longer than the table has nodes can only be a damaged structure.
    for (size_t steps = 0; steps < qs_.size(); ++steps) {
        const QueryNode node = Qs(r);
        if (failed_) break;
        switch (node.type) {
        case LeafNode:
            return node.trapezoid;
        case PointNode:
            if (IsAbove(v, node.yValue)) {
                r = node.right;
            } else if (SamePoint(v, node.yValue)) {
                // The point is in already: the other end says which side the segment leaves by.
                r = IsAbove(other, node.yValue) ? node.right : node.left;
            } else {
                r = node.left;
            }
            break;
        case SegmentNode: {
            const Segment& s = Seg(node.segment);
            const Point start = s.start, end = s.end;
            if (SamePoint(v, start) || SamePoint(v, end)) {
                if (NearlyEqual(v.y, other.y))
                    r = other.x < v.x ? node.left : node.right;
                else
                    r = is_left_of(node.segment, other) ? node.left : node.right;
            } else {
                r = is_left_of(node.segment, v) ? node.left : node.right;
            }
            break;
        }
        default:
            std::fputs("locate_endpoint: error\n", stderr);
            failed_ = true;
            return 0;
        }
    }
    std::fputs("locate_endpoint: error\n", stderr);
    failed_ = true;
    return 0;
}

// The structure for one segment: two point nodes at its ends and a segment node between them,
// over four trapezoids (above, left, right, below).
int Triangulator::init_query_structure(int segment) {
    const Segment s = Seg(segment);
    const Point top = IsAbove(s.start, s.end) ? s.start : s.end;
    const Point bottom = IsAbove(s.start, s.end) ? s.end : s.start;
    const int i1 = newnode(), i2 = newnode(), i3 = newnode(), i4 = newnode();
    const int i5 = newnode(), i6 = newnode(), i7 = newnode();
    const int t1 = newtrap(), t2 = newtrap(), t3 = newtrap(), t4 = newtrap();
    if (failed_) return 0;

    Qs(i1).type = PointNode;
    Qs(i1).yValue = top;
    Qs(i1).right = i2;
    Qs(i1).left = i3;
    Qs(i2).type = LeafNode;
    Qs(i2).parent = i1;
    Qs(i3).type = PointNode;
    Qs(i3).yValue = bottom;
    Qs(i3).parent = i1;
    Qs(i3).left = i4;
    Qs(i3).right = i5;
    Qs(i4).type = LeafNode;
    Qs(i4).parent = i3;
    Qs(i5).type = SegmentNode;
    Qs(i5).segment = segment;
    Qs(i5).parent = i3;
    Qs(i5).left = i6;
    Qs(i5).right = i7;
    Qs(i6).type = LeafNode;
    Qs(i6).parent = i5;
    Qs(i7).type = LeafNode;
    Qs(i7).parent = i5;

    // t1 middle left, t2 middle right, t3 below everything, t4 above everything.
    Tr(t1).hi = Tr(t2).hi = Tr(t4).lo = top;
    Tr(t1).lo = Tr(t2).lo = Tr(t3).hi = bottom;
    Tr(t4).hi = {FarAway, FarAway};
    Tr(t3).lo = {-FarAway, -FarAway};
    Tr(t1).rightSegment = Tr(t2).leftSegment = segment;
    Tr(t1).up0 = Tr(t2).up0 = t4;
    Tr(t1).down0 = Tr(t2).down0 = t3;
    Tr(t4).down0 = Tr(t3).up0 = t1;
    Tr(t4).down1 = Tr(t3).up1 = t2;
    Tr(t1).sink = i6;
    Tr(t2).sink = i7;
    Tr(t3).sink = i4;
    Tr(t4).sink = i2;
    Qs(i2).trapezoid = t4;
    Qs(i4).trapezoid = t3;
    Qs(i6).trapezoid = t1;
    Qs(i7).trapezoid = t2;
    Seg(segment).inserted = 1;
    return i1;
}

// Joins the trapezoids on one side of a freshly threaded segment that have the same segments on
// both sides; the lower of each pair is retired and its leaf redirected to the upper one's.
void Triangulator::merge_trapezoids(int segment, int first, int last, int side) {
    int t = first;
    for (size_t guard = 0; guard < tr_.size() && !failed_; ++guard) {
        if (t <= 0 || !IsAboveOrSame(Tr(t).lo, Tr(last).lo)) return;
        int next = 0;
        bool shares = false;
        const int d0 = Tr(t).down0, d1 = Tr(t).down1;
        auto onSide = [&](int d) {
            return side == LeftSide ? Tr(d).rightSegment == segment : Tr(d).leftSegment == segment;
        };
        if (d0 > 0 && onSide(d0)) {
            next = d0;
            shares = true;
        } else {
            next = d1;
            shares = d1 > 0 && onSide(d1);
        }
        if (shares && Tr(t).leftSegment == Tr(next).leftSegment &&
            Tr(t).rightSegment == Tr(next).rightSegment) {
            const int parent = Qs(Tr(next).sink).parent;
            if (Qs(parent).left == Tr(next).sink)
                Qs(parent).left = Tr(t).sink;
            else
                Qs(parent).right = Tr(t).sink;
            const int nd0 = Tr(next).down0, nd1 = Tr(next).down1;
            Tr(t).down0 = nd0;
            if (nd0 > 0) {
                if (Tr(nd0).up0 == next)
                    Tr(nd0).up0 = t;
                else if (Tr(nd0).up1 == next)
                    Tr(nd0).up1 = t;
            }
            Tr(t).down1 = nd1;
            if (nd1 > 0) {
                if (Tr(nd1).up0 == next)
                    Tr(nd1).up0 = t;
                else if (Tr(nd1).up1 == next)
                    Tr(nd1).up1 = t;
            }
            Tr(t).lo = Tr(next).lo;
            Tr(next).state = MergedAway;
        } else {
            t = next;
        }
    }
}

// Sets the upper links of t (left of the segment) and tn (right of it) after t was split, and
// the lower links of the trapezoids above them.
void Triangulator::ConnectAbove(int t, int tn, const Point& lowerEnd) {
    if (Tr(t).up0 > 0 && Tr(t).up1 > 0) {
        // The segment continues a chain from above.
        if (Tr(t).savedUp > 0) {
            // Three upper neighbours: the saved one goes to the side the segment came through.
            if (Tr(t).savedSide == LeftSide) {
                Tr(tn).up0 = Tr(t).up1;
                Tr(t).up1 = -1;
                Tr(tn).up1 = Tr(t).savedUp;
                Tr(Tr(t).up0).down0 = t;
                Tr(Tr(tn).up0).down0 = tn;
                Tr(Tr(tn).up1).down0 = tn;
            } else {
                Tr(tn).up1 = -1;
                Tr(tn).up0 = Tr(t).up1;
                Tr(t).up1 = Tr(t).up0;
                Tr(t).up0 = Tr(t).savedUp;
                Tr(Tr(t).up0).down0 = t;
                Tr(Tr(t).up1).down0 = t;
                Tr(Tr(tn).up0).down0 = tn;
            }
            Tr(t).savedUp = Tr(tn).savedUp = 0;
        } else {
            Tr(tn).up0 = Tr(t).up1;
            Tr(t).up1 = Tr(tn).up1 = -1;
            Tr(Tr(tn).up0).down0 = tn;
        }
        return;
    }
    // A fresh segment, or one starting at an upward cusp.
    const int above = Tr(t).up0;
    const int td0 = Tr(above).down0, td1 = Tr(above).down1;
    if (td0 > 0 && td1 > 0) {
        if (Tr(td0).rightSegment > 0 && !is_left_of(Tr(td0).rightSegment, lowerEnd)) {
            Tr(t).up0 = Tr(t).up1 = Tr(tn).up1 = -1;
            Tr(Tr(tn).up0).down1 = tn;
        } else {
            Tr(tn).up0 = Tr(tn).up1 = Tr(t).up1 = -1;
            Tr(Tr(t).up0).down0 = t;
        }
    } else {
        Tr(above).down0 = t;
        Tr(above).down1 = tn;
    }
}

// Puts the end point v of a segment into the structure: the trapezoid holding it is cut in two at
// v's height and its leaf becomes a point node over the two halves. Returns the upper half.
int Triangulator::SplitAtPoint(const Point& v, const Point& other, int root, int segment) {
    const int tu = locate_endpoint(v, other, root);
    const int tl = newtrap();
    if (failed_) return 0;
    Tr(tl) = Tr(tu);
    Tr(tl).state = Valid;
    Tr(tu).lo = Tr(tl).hi = v;
    Tr(tu).down0 = tl;
    Tr(tu).down1 = 0;
    Tr(tl).up0 = tu;
    Tr(tl).up1 = 0;
    for (const int d : {Tr(tl).down0, Tr(tl).down1}) {
        if (d <= 0) continue;
        if (Tr(d).up0 == tu) Tr(d).up0 = tl;
        if (Tr(d).up1 == tu) Tr(d).up1 = tl;
    }
    const int i1 = newnode(), i2 = newnode();
    if (failed_) return 0;
    const int sink = Tr(tu).sink;
    Qs(sink).type = PointNode;
    Qs(sink).yValue = v;
    Qs(sink).segment = segment;
    Qs(sink).left = i2;
    Qs(sink).right = i1;
    Qs(i1).type = LeafNode;
    Qs(i1).trapezoid = tu;
    Qs(i1).parent = sink;
    Qs(i2).type = LeafNode;
    Qs(i2).trapezoid = tl;
    Qs(i2).parent = sink;
    Tr(tu).sink = i1;
    Tr(tl).sink = i2;
    return tu;
}

void Triangulator::add_segment(int segment) {
    Segment s = Seg(segment);
    // Work with the upper end as start.
    const bool swapped = IsAbove(s.end, s.start);
    if (swapped) {
        std::swap(s.start, s.end);
        std::swap(s.startRoot, s.endRoot);
    }
    bool bottomShared = false;
    int tfirst, tlast;
    if (!inserted(segment, !swapped)) {
        const int tu = SplitAtPoint(s.start, s.end, s.startRoot, segment);
        tfirst = Tr(tu).down0;
    } else {
        tfirst = locate_endpoint(s.start, s.end, s.startRoot);
    }
    if (failed_) return;
    if (!inserted(segment, swapped)) {
        tlast = SplitAtPoint(s.end, s.start, s.endRoot, segment);
    } else {
        tlast = locate_endpoint(s.end, s.start, s.endRoot);
        bottomShared = true;
    }
    if (failed_) return;

    // Split every trapezoid the segment crosses, from the top down, into t (left) and tn (right).
    int t = tfirst;
    int tfirstr = 0, tlastr = 0;
    for (size_t guard = 0; guard <= tr_.size(); ++guard) {
        if (failed_ || t <= 0 || !IsAboveOrSame(Tr(t).lo, Tr(tlast).lo)) break;
        const int sink = Tr(t).sink;
        const int i1 = newnode(), i2 = newnode();
        const int tn = newtrap();
        if (failed_) return;
        Qs(sink).type = SegmentNode;
        Qs(sink).segment = segment;
        Qs(sink).left = i1;
        Qs(sink).right = i2;
        Qs(i1).type = LeafNode;
        Qs(i1).trapezoid = t;
        Qs(i1).parent = sink;
        Qs(i2).type = LeafNode;
        Qs(i2).trapezoid = tn;
        Qs(i2).parent = sink;
        if (t == tfirst) tfirstr = tn;
        if (SamePoint(Tr(t).lo, Tr(tlast).lo)) tlastr = tn;
        Tr(tn) = Tr(t);
        Tr(tn).state = Valid;
        Tr(t).sink = i1;
        Tr(tn).sink = i2;
        const int tSaved = t, tnSaved = tn;
        const int d0 = Tr(t).down0, d1 = Tr(t).down1;
        const bool atBottom = SamePoint(Tr(t).lo, Tr(tlast).lo) && bottomShared;

        if (d0 <= 0 && d1 <= 0) {
            std::fputs("add_segment: error\n", stderr);
            break;
        }
        if ((d0 > 0) != (d1 > 0)) {
            // Only one trapezoid below.
            const bool viaFirst = d0 > 0;
            const int below = viaFirst ? d0 : d1;
            ConnectAbove(t, tn, s.end);
            if (atBottom) {
                // The bottom closes a triangle at the shared lower end: which side keeps the
                // trapezoid below depends on where the following segment runs.
                const int following = swapped ? Seg(segment).prev : Seg(segment).next;
                if (following > 0 && is_left_of(following, s.start)) {
                    Tr(below).up0 = t;
                    Tr(tn).down0 = Tr(tn).down1 = -1;
                } else {
                    Tr(below).up1 = tn;
                    Tr(t).down0 = Tr(t).down1 = -1;
                }
            } else {
                if (Tr(below).up0 > 0 && Tr(below).up1 > 0) {
                    if (Tr(below).up0 == t) {
                        Tr(below).savedUp = Tr(below).up1;
                        Tr(below).savedSide = LeftSide;
                    } else {
                        Tr(below).savedUp = Tr(below).up0;
                        Tr(below).savedSide = RightSide;
                    }
                }
                Tr(below).up0 = t;
                Tr(below).up1 = tn;
            }
            t = viaFirst ? Tr(t).down0 : Tr(t).down1;
        } else {
            // Two trapezoids below: the segment goes on through the one it crosses.
            bool throughFirst;
            const Point lo = Tr(t).lo;
            if (NearlyEqual(lo.y, s.start.y)) {
                throughFirst = lo.x > s.start.x;
            } else {
                Point crossing;
                crossing.y = lo.y;
                crossing.x = s.start.x + (lo.y - s.start.y) / (s.end.y - s.start.y) * (s.end.x - s.start.x);
                throughFirst = IsBelow(crossing, lo);
            }
            ConnectAbove(t, tn, s.end);
            int next;
            if (atBottom) {
                Tr(d0).up0 = t;
                Tr(d0).up1 = -1;
                Tr(d1).up0 = tn;
                Tr(d1).up1 = -1;
                Tr(tn).down0 = d1;
                Tr(t).down1 = Tr(tn).down1 = -1;
                next = -1;
            } else if (throughFirst) {
                Tr(d0).up0 = t;
                Tr(d0).up1 = tn;
                Tr(d1).up0 = tn;
                Tr(d1).up1 = -1;
                Tr(t).down1 = -1;
                next = d0;
            } else {
                Tr(d0).up0 = t;
                Tr(d0).up1 = -1;
                Tr(d1).up0 = t;
                Tr(d1).up1 = tn;
                Tr(tn).down0 = d1;
                Tr(tn).down1 = -1;
                next = d1;
            }
            t = next;
        }
        Tr(tSaved).rightSegment = Tr(tnSaved).leftSegment = segment;
    }
    if (failed_) return;
    merge_trapezoids(segment, tfirst, tlast, LeftSide);
    merge_trapezoids(segment, tfirstr, tlastr, RightSide);
    Seg(segment).inserted = 1;
}

// Moves the roots of a segment still to come down to the leaves that hold its ends now.
void Triangulator::find_new_roots(int segment) {
    if (Seg(segment).inserted) return;
    const Point start = Seg(segment).start, end = Seg(segment).end;
    const int t0 = locate_endpoint(start, end, Seg(segment).startRoot);
    const int r0 = Tr(t0).sink;
    const int t1 = locate_endpoint(end, start, Seg(segment).endRoot);
    const int r1 = Tr(t1).sink;
    Seg(segment).startRoot = r0;
    Seg(segment).endRoot = r1;
}

int LogStar(int n) {
    int i = 0;
    for (double v = n; v >= 1.0; ++i)
        v = std::log2(v);
    return i - 1;
}

int PhaseEnd(int n, int h) {
    double v = n;
    for (int i = 0; i < h; ++i)
        v = std::log2(v);
    return static_cast<int>(std::ceil(n / v));
}

void Triangulator::construct_trapezoids() {
    const int n = segments_;
    const int root = init_query_structure(order_[static_cast<size_t>(++chosen_)]);
    if (failed_) return;
    for (int i = 1; i <= n; ++i)
        Seg(i).startRoot = Seg(i).endRoot = root;
    const int phases = LogStar(n);
    for (int h = 1; h <= phases; ++h) {
        const int last = std::min(PhaseEnd(n, h), n);
        for (int i = PhaseEnd(n, h - 1) + 1; i <= last && chosen_ < n && !failed_; ++i)
            add_segment(order_[static_cast<size_t>(++chosen_)]);
        for (int i = 1; i <= n && !failed_; ++i)
            find_new_roots(i);
        if (failed_) return;
    }
    while (chosen_ < n && !failed_)
        add_segment(order_[static_cast<size_t>(++chosen_)]);
}

// A triangular trapezoid between two segments whose right side runs upwards lies inside a
// boundary that runs counter-clockwise.
bool Triangulator::inside_polygon(int t) {
    const Trapezoid trap = Tr(t);
    if (trap.state != Valid) return false;
    if (trap.leftSegment <= 0 || trap.rightSegment <= 0) return false;
    if ((trap.up0 <= 0 && trap.up1 <= 0) || (trap.down0 <= 0 && trap.down1 <= 0))
        return IsAbove(Seg(trap.rightSegment).end, Seg(trap.rightSegment).start);
    return false;
}

// The cosine-like measure by which the chains at a vertex are ordered: larger means a smaller
// counter-clockwise turn from the chain towards the target.
double ChainAngle(const Point& at, const Point& next, const Point& target) {
    const double ax = next.x - at.x, ay = next.y - at.y;
    const double bx = target.x - at.x, by = target.y - at.y;
    const double lengths = std::sqrt(ax * ax + ay * ay) * std::sqrt(bx * bx + by * by);
    const double cosine = (ax * bx + ay * by) / lengths;
    return ax * by - bx * ay >= 0.0 ? cosine : -cosine - 2.0;
}

// Finds, at v0 and at v1, the chain the diagonal v0-v1 cuts: the first chain met turning from the
// diagonal.
bool Triangulator::get_vertex_positions(int v0, int v1, int* ip, int* iq) {
    const Point p0 = Vert(v0).point, p1 = Vert(v1).point;
    if (SamePoint(p0, p1)) return false;
    for (int pass = 0; pass < 2; ++pass) {
        const int v = pass == 0 ? v0 : v1;
        const Point at = pass == 0 ? p0 : p1, target = pass == 0 ? p1 : p0;
        double best = -4.0;
        int found = -1;
        for (int i = 0; i < 4; ++i) {
            const int next = Vert(v).nextVertex[i];
            if (next <= 0) continue;
            const Point np = Vert(next).point;
            if (SamePoint(np, at)) continue;
            const double angle = ChainAngle(at, np, target);
            if (angle > best) {
                best = angle;
                found = i;
            }
        }
        if (found < 0) return false;
        *(pass == 0 ? ip : iq) = found;
    }
    return true;
}

// Cuts the chain through v0 and v1 along the diagonal v0-v1 into two; the current polygon keeps
// one part and a new monotone polygon starts with the other. Returns the new polygon.
int Triangulator::make_new_monotone_poly(int monotone, int v0, int v1) {
    int ip = 0, iq = 0;
    if (!get_vertex_positions(v0, v1, &ip, &iq) || Vert(v0).nextFree >= 4 || Vert(v1).nextFree >= 4) {
        failed_ = true;
        return -1;
    }
    const int mnew = NewMonotone();
    const int i = NewChainElement(), j = NewChainElement();
    if (failed_) return -1;
    const int p = Vert(v0).position[ip];
    const int q = Vert(v1).position[iq];
    Chain(i).vertex = v0;
    Chain(j).vertex = v1;
    Chain(i).next = Chain(p).next;
    Chain(Chain(p).next).prev = i;
    Chain(i).prev = j;
    Chain(j).next = i;
    Chain(j).prev = Chain(q).prev;
    Chain(Chain(q).prev).next = j;
    Chain(p).next = q;
    Chain(q).prev = p;

    const int nf0 = Vert(v0).nextFree, nf1 = Vert(v1).nextFree;
    Vert(v0).nextVertex[ip] = v1;
    Vert(v0).position[nf0] = i;
    Vert(v0).nextVertex[nf0] = Chain(Chain(i).next).vertex;
    Vert(v1).position[nf1] = j;
    Vert(v1).nextVertex[nf1] = v0;
    ++Vert(v0).nextFree;
    ++Vert(v1).nextFree;
    mon_[static_cast<size_t>(monotone)] = p;
    mon_[static_cast<size_t>(mnew)] = i;
    return mnew;
}

// Depth-first walk over the trapezoids inside the polygon. Where a trapezoid has polygon vertices
// at its top and bottom that no segment joins, the diagonal between them splits the current
// monotone polygon; the walk goes on with each side's polygon. An explicit stack keeps the visit
// order of the recursive walk without its depth.
void Triangulator::traverse_polygon(int monotone, int trapezoid, int from, int direction) {
    struct Visit {
        int monotone, trapezoid, from, direction;
    };
    std::vector<Visit> stack{{monotone, trapezoid, from, direction}};
    std::vector<Visit> calls;
    while (!stack.empty() && !failed_) {
        const Visit visit = stack.back();
        stack.pop_back();
        const int tn = visit.trapezoid;
        if (tn <= 0 || tn >= static_cast<int>(visited_.size()) || visited_[static_cast<size_t>(tn)]) continue;
        visited_[static_cast<size_t>(tn)] = 1;
        const Trapezoid t = Tr(tn);
        const int mcur = visit.monotone;
        const int fromT = visit.from, dir = visit.direction;
        calls.clear();
        auto go = [&](int m, int trap, int d) { calls.push_back({m, trap, tn, d}); };
        auto split = [&](int a, int b) { return make_new_monotone_poly(mcur, a, b); };
        const int lseg = t.leftSegment, rseg = t.rightSegment;

        if (t.up0 <= 0 && t.up1 <= 0) {
            if (t.down0 > 0 && t.down1 > 0) { // downward opening triangle
                const int v0 = Tr(t.down1).leftSegment, v1 = lseg;
                if (fromT == t.down1) {
                    const int mnew = split(v1, v0);
                    go(mcur, t.down1, FromAbove);
                    go(mnew, t.down0, FromAbove);
                } else {
                    const int mnew = split(v0, v1);
                    go(mcur, t.down0, FromAbove);
                    go(mnew, t.down1, FromAbove);
                }
            } else {
                go(mcur, t.up0, FromBelow);
                go(mcur, t.up1, FromBelow);
                go(mcur, t.down0, FromAbove);
                go(mcur, t.down1, FromAbove);
            }
        } else if (t.down0 <= 0 && t.down1 <= 0) {
            if (t.up0 > 0 && t.up1 > 0) { // upward opening triangle
                const int v0 = rseg, v1 = Tr(t.up0).rightSegment;
                if (fromT == t.up1) {
                    const int mnew = split(v1, v0);
                    go(mcur, t.up1, FromBelow);
                    go(mnew, t.up0, FromBelow);
                } else {
                    const int mnew = split(v0, v1);
                    go(mcur, t.up0, FromBelow);
                    go(mnew, t.up1, FromBelow);
                }
            } else {
                go(mcur, t.up0, FromBelow);
                go(mcur, t.up1, FromBelow);
                go(mcur, t.down0, FromAbove);
                go(mcur, t.down1, FromAbove);
            }
        } else if (t.up0 > 0 && t.up1 > 0) {
            if (t.down0 > 0 && t.down1 > 0) { // downward and upward cusps
                const int v0 = Tr(t.down1).leftSegment, v1 = Tr(t.up0).rightSegment;
                if ((dir == FromBelow && t.down1 == fromT) || (dir == FromAbove && t.up1 == fromT)) {
                    const int mnew = split(v1, v0);
                    go(mcur, t.up1, FromBelow);
                    go(mcur, t.down1, FromAbove);
                    go(mnew, t.up0, FromBelow);
                    go(mnew, t.down0, FromAbove);
                } else {
                    const int mnew = split(v0, v1);
                    go(mcur, t.up0, FromBelow);
                    go(mcur, t.down0, FromAbove);
                    go(mnew, t.up1, FromBelow);
                    go(mnew, t.down1, FromAbove);
                }
            } else if (SamePoint(t.lo, Seg(lseg).end)) { // downward cusp, vertex on the left
                const int v0 = Tr(t.up0).rightSegment, v1 = Seg(lseg).next;
                if (dir == FromAbove && t.up0 == fromT) {
                    const int mnew = split(v1, v0);
                    go(mcur, t.up0, FromBelow);
                    go(mnew, t.down0, FromAbove);
                    go(mnew, t.up1, FromBelow);
                    go(mnew, t.down1, FromAbove);
                } else {
                    const int mnew = split(v0, v1);
                    go(mcur, t.up1, FromBelow);
                    go(mcur, t.down0, FromAbove);
                    go(mcur, t.down1, FromAbove);
                    go(mnew, t.up0, FromBelow);
                }
            } else { // downward cusp, vertex on the right
                const int v0 = rseg, v1 = Tr(t.up0).rightSegment;
                if (dir == FromAbove && t.up1 == fromT) {
                    const int mnew = split(v1, v0);
                    go(mcur, t.up1, FromBelow);
                    go(mnew, t.down1, FromAbove);
                    go(mnew, t.down0, FromAbove);
                    go(mnew, t.up0, FromBelow);
                } else {
                    const int mnew = split(v0, v1);
                    go(mcur, t.up0, FromBelow);
                    go(mcur, t.down0, FromAbove);
                    go(mcur, t.down1, FromAbove);
                    go(mnew, t.up1, FromBelow);
                }
            }
        } else if (t.down0 > 0 && t.down1 > 0) { // upward cusp only
            if (SamePoint(t.hi, Seg(lseg).start)) {
                const int v0 = Tr(t.down1).leftSegment, v1 = lseg;
                if (!(dir == FromBelow && t.down0 == fromT)) {
                    const int mnew = split(v1, v0);
                    go(mcur, t.up1, FromBelow);
                    go(mcur, t.down1, FromAbove);
                    go(mcur, t.up0, FromBelow);
                    go(mnew, t.down0, FromAbove);
                } else {
                    const int mnew = split(v0, v1);
                    go(mcur, t.down0, FromAbove);
                    go(mnew, t.up0, FromBelow);
                    go(mnew, t.up1, FromBelow);
                    go(mnew, t.down1, FromAbove);
                }
            } else {
                const int v0 = Tr(t.down1).leftSegment, v1 = Seg(rseg).next;
                if (dir == FromBelow && t.down1 == fromT) {
                    const int mnew = split(v1, v0);
                    go(mcur, t.down1, FromAbove);
                    go(mnew, t.up1, FromBelow);
                    go(mnew, t.up0, FromBelow);
                    go(mnew, t.down0, FromAbove);
                } else {
                    const int mnew = split(v0, v1);
                    go(mcur, t.up0, FromBelow);
                    go(mcur, t.up1, FromBelow);
                    go(mcur, t.down0, FromAbove);
                    go(mnew, t.down1, FromAbove);
                }
            }
        } else { // no cusp
            const bool leftDown = SamePoint(t.hi, Seg(lseg).start) && SamePoint(t.lo, Seg(rseg).start);
            const bool rightUp = SamePoint(t.hi, Seg(rseg).end) && SamePoint(t.lo, Seg(lseg).end);
            if (leftDown || rightUp) {
                const int v0 = leftDown ? rseg : Seg(rseg).next;
                const int v1 = leftDown ? lseg : Seg(lseg).next;
                if (dir == FromAbove) {
                    const int mnew = split(v1, v0);
                    go(mcur, t.up0, FromBelow);
                    go(mcur, t.up1, FromBelow);
                    go(mnew, t.down1, FromAbove);
                    go(mnew, t.down0, FromAbove);
                } else {
                    const int mnew = split(v0, v1);
                    go(mcur, t.down1, FromAbove);
                    go(mcur, t.down0, FromAbove);
                    go(mnew, t.up0, FromBelow);
                    go(mnew, t.up1, FromBelow);
                }
            } else {
                go(mcur, t.up0, FromBelow);
                go(mcur, t.down0, FromAbove);
                go(mcur, t.up1, FromBelow);
                go(mcur, t.down1, FromAbove);
            }
        }
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            stack.push_back(*it);
    }
}

// Returns the number of monotone polygons, or 0 when none could be made.
int Triangulator::monotonate_trapezoids() {
    int start = 0;
    for (int i = 1; i < static_cast<int>(tr_.size()); ++i)
        if (inside_polygon(i)) {
            start = i;
            break;
        }
    if (start == 0) {
        failed_ = true;
        return 0;
    }
    const int n = segments_;
    if (n > options_.chainCapacity) {
        failed_ = true;
        return 0;
    }
    chain_.assign(static_cast<size_t>(n) + 1, ChainElement{});
    vert_.assign(static_cast<size_t>(n) + 1, VertexChain{});
    for (int i = 1; i <= n; ++i) {
        Chain(i).prev = Seg(i).prev;
        Chain(i).next = Seg(i).next;
        Chain(i).vertex = i;
        Vert(i).point = Seg(i).start;
        Vert(i).nextVertex[0] = Seg(i).next;
        Vert(i).position[0] = i;
        Vert(i).nextFree = 1;
    }
    mon_.assign(1, 1);
    if (Tr(start).up0 > 0)
        traverse_polygon(0, start, Tr(start).up0, FromAbove);
    else if (Tr(start).down0 > 0)
        traverse_polygon(0, start, Tr(start).down0, FromBelow);
    return failed_ ? 0 : static_cast<int>(mon_.size());
}

void Triangulator::Emit(int a, int b, int c, std::vector<int>& out, int room) {
    if (static_cast<int>(out.size()) / 3 >= room) {
        failed_ = true;
        return;
    }
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
}

void Triangulator::triangulate_monotone_polygons(int polygons, std::vector<int>& out, int room) {
    for (int i = 0; i < polygons && !failed_; ++i) {
        const int first = mon_[static_cast<size_t>(i)];
        const int vfirst = Chain(first).vertex;
        Point ymax = Vert(vfirst).point, ymin = ymax;
        int posmax = first;
        Chain(first).marked = 1;
        int p = Chain(first).next;
        int count = 1;
        bool processed = false;
        for (int v = Chain(p).vertex; v != vfirst && !failed_; v = Chain(p).vertex) {
            if (Chain(p).marked) {
                processed = true;
                break;
            }
            Chain(p).marked = 1;
            if (IsAbove(Vert(v).point, ymax)) {
                ymax = Vert(v).point;
                posmax = p;
            }
            if (IsBelow(Vert(v).point, ymin)) ymin = Vert(v).point;
            p = Chain(p).next;
            ++count;
        }
        if (processed || failed_) continue;
        if (count < 3) {
            failed_ = true;
        } else if (count == 3) {
            Emit(Chain(p).vertex, Chain(Chain(p).next).vertex, Chain(Chain(p).prev).vertex, out, room);
        } else {
            const int afterTop = Chain(Chain(posmax).next).vertex;
            triangulate_single_polygon(posmax, SamePoint(Vert(afterTop).point, ymin), out, room);
        }
    }
}

// Sweeps a monotone polygon from its top vertex down the side with more than one edge, keeping
// the reflex vertices on a stack and cutting off each convex corner.
void Triangulator::triangulate_single_polygon(int top, bool leftIsSingle, std::vector<int>& out, int room) {
    std::vector<int> reflex;
    int vpos, endVertex;
    if (!leftIsSingle) {
        reflex.push_back(Chain(top).vertex);
        const int second = Chain(top).next;
        reflex.push_back(Chain(second).vertex);
        vpos = Chain(second).next;
        endVertex = Chain(Chain(top).prev).vertex;
    } else {
        const int second = Chain(top).next;
        reflex.push_back(Chain(second).vertex);
        const int third = Chain(second).next;
        reflex.push_back(Chain(third).vertex);
        vpos = Chain(third).next;
        endVertex = Chain(top).vertex;
    }
    int v = Chain(vpos).vertex;
    // Each step either cuts a triangle or moves on by one vertex; a polygon that is not monotone
    // after all would make the sweep run round, so the steps are bounded.
    const size_t limit = 4 * chain_.size() + 16;
    for (size_t steps = 0; (v != endVertex || reflex.size() > 2) && !failed_; ++steps) {
        if (steps > limit) {
            failed_ = true;
            return;
        }
        if (reflex.size() > 1) {
            const int r1 = reflex[reflex.size() - 2], r2 = reflex.back();
            if (Cross(Vert(v).point, Vert(r1).point, Vert(r2).point) > 0.0) {
                Emit(r1, r2, v, out, room);
                reflex.pop_back();
                continue;
            }
        }
        reflex.push_back(v);
        vpos = Chain(vpos).next;
        v = Chain(vpos).vertex;
    }
    if (failed_ || reflex.size() < 2) return;
    Emit(Chain(vpos).vertex, reflex[0], reflex[1], out, room);
}

// Whether the triangles tile the polygon: as many as a triangulation has, none turned over, and
// together as large as the polygon. Input that only looks simple (an outline crossing itself at a
// shared vertex, a hole touching the boundary) can mislead the trapezoidation, and a fill that
// covers the wrong area is worse than none.
bool Triangulator::Covers(const std::vector<int>& out) const {
    const int n = static_cast<int>(points_.size()) - 1;
    const int expected = n + 2 * (static_cast<int>(contourSizes_.size()) - 1) - 2;
    if (static_cast<int>(out.size()) != 3 * expected) return false;
    double polygon = 0.0, scale = 0.0;
    int first = 1;
    for (const int count : contourSizes_) {
        for (int k = 0; k < count; ++k) {
            const Point& a = points_[static_cast<size_t>(first + (k + count - 1) % count)];
            const Point& b = points_[static_cast<size_t>(first + k)];
            polygon += a.x * b.y - b.x * a.y;
            scale += std::fabs(a.x * b.y) + std::fabs(b.x * a.y);
        }
        first += count;
    }
    double covered = 0.0;
    for (size_t k = 0; k < out.size(); k += 3) {
        const double area =
            Cross(points_[static_cast<size_t>(out[k])], points_[static_cast<size_t>(out[k + 1])],
                  points_[static_cast<size_t>(out[k + 2])]);
        if (area < 0.0) return false;
        covered += area;
    }
    return std::fabs(covered - polygon) <= 1e-9 * scale;
}

int Triangulator::Run(std::vector<int>& out, int room) {
    const int n = static_cast<int>(points_.size()) - 1;
    if (n < 3 || n > options_.segmentCapacity) return -1;
    segments_ = n;
    seg_.assign(static_cast<size_t>(n) + 1, Segment{});
    int first = 1;
    for (const int count : contourSizes_) {
        for (int k = 0; k < count; ++k) {
            const int i = first + k;
            const int next = first + (k + 1) % count;
            const int prev = first + (k + count - 1) % count;
            Seg(i).start = points_[static_cast<size_t>(i)];
            Seg(i).end = points_[static_cast<size_t>(next)];
            Seg(i).next = next;
            Seg(i).prev = prev;
        }
        first += count;
    }

    // The insertion order: each step draws one of the segments not yet chosen.
    std::vector<int> left(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        left[static_cast<size_t>(i)] = i + 1;
    order_.assign(1, 0);
    SeededRandom random(options_.seed);
    for (int remaining = n; remaining > 0; --remaining) {
        const size_t pick = random.Next() % static_cast<std::uint32_t>(remaining);
        order_.push_back(left[pick]);
        left[pick] = left[static_cast<size_t>(remaining) - 1];
    }
    chosen_ = 0;
    const size_t expectTraps =
        std::min<size_t>(static_cast<size_t>(options_.trapezoidCapacity), 8 * static_cast<size_t>(n) + 8);
    tr_.reserve(expectTraps + 1);
    visited_.reserve(expectTraps + 1);
    qs_.reserve(
        std::min<size_t>(static_cast<size_t>(options_.queryNodeCapacity), 16 * static_cast<size_t>(n) + 16) +
        1);
    tr_.assign(1, Trapezoid{});
    qs_.assign(1, QueryNode{});
    visited_.assign(1, 0);

    construct_trapezoids();
    if (failed_) return -1;
    const int polygons = monotonate_trapezoids();
    if (failed_ || polygons <= 0) return -1;
    triangulate_monotone_polygons(polygons, out, room);
    if (failed_) return -1;
    return Covers(out) ? static_cast<int>(out.size() / 3) : -1;
}

struct Ring {
    std::vector<Point> points;
    std::vector<int> numbers; // the caller's vertex numbers
    double twiceArea = 0.0;
};

double TwiceArea(const std::vector<Point>& ring) {
    double area = 0.0;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        area += ring[j].x * ring[i].y - ring[i].x * ring[j].y;
    return area;
}

// Drops repeated points and the tips of spikes that go out and come back to the same point: both
// enclose nothing, and the trapezoidation needs every segment to have two distinct ends.
void RemoveEmptyVertices(Ring& ring) {
    bool changed = true;
    while (changed && ring.points.size() >= 3) {
        changed = false;
        for (size_t i = 0; i < ring.points.size() && ring.points.size() >= 3; ++i) {
            const size_t size = ring.points.size();
            const size_t next = (i + 1) % size, prev = (i + size - 1) % size;
            size_t drop = size;
            if (SamePoint(ring.points[i], ring.points[next]))
                drop = next;
            else if (SamePoint(ring.points[prev], ring.points[next]))
                drop = i;
            if (drop == size) continue;
            ring.points.erase(ring.points.begin() + static_cast<std::ptrdiff_t>(drop));
            ring.numbers.erase(ring.numbers.begin() + static_cast<std::ptrdiff_t>(drop));
            changed = true;
        }
    }
    if (ring.points.size() < 3) {
        ring.points.clear();
        ring.numbers.clear();
    }
}

// Two places of one ring at the same point, or false when every point is visited once.
bool FindPinch(const Ring& ring, size_t* first, size_t* second) {
    std::vector<size_t> order(ring.points.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Point &p = ring.points[a], &q = ring.points[b];
        return p.x != q.x ? p.x < q.x : (p.y != q.y ? p.y < q.y : a < b);
    });
    for (size_t k = 1; k < order.size(); ++k)
        if (SamePoint(ring.points[order[k - 1]], ring.points[order[k]])) {
            *first = std::min(order[k - 1], order[k]);
            *second = std::max(order[k - 1], order[k]);
            return true;
        }
    return false;
}

// A ring that touches itself at a vertex becomes the loops either side of the touching point.
// The trapezoidation cannot join a vertex to its own copy, but each loop alone is simple.
void SplitAtPinches(Ring ring, std::vector<Ring>& out) {
    std::vector<Ring> work{std::move(ring)};
    while (!work.empty()) {
        Ring r = std::move(work.back());
        work.pop_back();
        RemoveEmptyVertices(r);
        if (r.points.empty()) continue;
        size_t a = 0, b = 0;
        if (!FindPinch(r, &a, &b)) {
            r.twiceArea = TwiceArea(r.points);
            if (r.twiceArea != 0.0) out.push_back(std::move(r));
            continue;
        }
        Ring inner, outer;
        for (size_t k = 0; k < r.points.size(); ++k) {
            Ring& to = k >= a && k < b ? inner : outer;
            to.points.push_back(r.points[k]);
            to.numbers.push_back(r.numbers[k]);
        }
        work.push_back(std::move(inner));
        work.push_back(std::move(outer));
    }
}

// Even-odd test; points on the ring's outline count as outside.
bool InsideRing(const Ring& ring, const Point& p) {
    bool inside = false;
    const size_t n = ring.points.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point &a = ring.points[i], &b = ring.points[j];
        if (SamePoint(a, p)) return false;
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// One boundary with the holes inside it, ready for the trapezoidation.
struct Piece {
    int outer = 0;
    std::vector<int> holes;
};

} // namespace

int TriangulatePolygon(int contours, const int* pointsPerContour, const double* x, const double* y,
                       int (*triangles)[3]) {
    return TriangulatePolygon(contours, pointsPerContour, x, y, triangles, TriangulationOptions{});
}

int TriangulatePolygon(int contours, const int* pointsPerContour, const double* x, const double* y,
                       int (*triangles)[3], const TriangulationOptions& options) {
    if (contours < 1 || !pointsPerContour || !x || !y || !triangles) return 0;
    long total = 0;
    for (int c = 0; c < contours; ++c) {
        if (pointsPerContour[c] < 3) return 0;
        total += pointsPerContour[c];
        if (total > MaxTriangulationVertices || total > options.segmentCapacity) return 0;
    }
    for (long i = 1; i <= total; ++i)
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || std::fabs(x[i]) > LargestCoordinate ||
            std::fabs(y[i]) > LargestCoordinate)
            return 0;

    // The trapezoidation wants each boundary counter-clockwise and each hole clockwise. Contours
    // are turned to that sense (holes may come either way), split where they touch themselves, and
    // the triangles handed back in the outer boundary's own sense.
    std::vector<Ring> rings;
    bool flip = false;
    int first = 1;
    for (int c = 0; c < contours; ++c) {
        Ring ring;
        for (int k = 0; k < pointsPerContour[c]; ++k) {
            ring.points.push_back({x[first + k], y[first + k]});
            ring.numbers.push_back(first + k);
        }
        first += pointsPerContour[c];
        RemoveEmptyVertices(ring);
        const double area = ring.points.empty() ? 0.0 : TwiceArea(ring.points);
        if (area == 0.0) {
            if (c == 0) return 0;
            continue; // a hole without area takes nothing away
        }
        if (c == 0) flip = area < 0.0;
        if ((area > 0.0) != (c == 0)) {
            std::reverse(ring.points.begin(), ring.points.end());
            std::reverse(ring.numbers.begin(), ring.numbers.end());
        }
        SplitAtPinches(std::move(ring), rings);
    }

    // Every counter-clockwise loop is a boundary; every clockwise one a hole of the smallest
    // boundary around it.
    std::vector<Piece> pieces;
    for (size_t r = 0; r < rings.size(); ++r)
        if (rings[r].twiceArea > 0.0) {
            pieces.push_back({static_cast<int>(r), {}});
        }
    if (pieces.empty()) return 0;
    for (size_t h = 0; h < rings.size(); ++h) {
        if (rings[h].twiceArea > 0.0) continue;
        int best = -1;
        for (size_t p = 0; p < pieces.size(); ++p) {
            const Ring& outer = rings[static_cast<size_t>(pieces[p].outer)];
            if (best >= 0 &&
                outer.twiceArea >=
                    rings[static_cast<size_t>(pieces[static_cast<size_t>(best)].outer)].twiceArea)
                continue;
            bool inside = false;
            for (const Point& q : rings[h].points)
                if (InsideRing(outer, q)) {
                    inside = true;
                    break;
                }
            if (inside) best = static_cast<int>(p);
        }
        if (best >= 0) {
            pieces[static_cast<size_t>(best)].holes.push_back(static_cast<int>(h));
        } else {
            // A loop turned the other way outside every boundary: the outline crosses itself at
            // a shared vertex (a figure of eight). It is filled as a boundary of its own.
            Ring& ring = rings[h];
            std::reverse(ring.points.begin(), ring.points.end());
            std::reverse(ring.numbers.begin(), ring.numbers.end());
            ring.twiceArea = -ring.twiceArea;
            pieces.push_back({static_cast<int>(h), {}});
        }
    }

    const int room = TriangleCountFor(static_cast<int>(total), contours);
    std::vector<int> all; // the triangles of every piece, written out once all have succeeded
    all.reserve(3 * static_cast<size_t>(room));
    for (const Piece& piece : pieces) {
        std::vector<Point> points{Point{}};
        std::vector<int> numbers{0};
        std::vector<int> sizes;
        for (const int r : {piece.outer}) {
            const Ring& ring = rings[static_cast<size_t>(r)];
            points.insert(points.end(), ring.points.begin(), ring.points.end());
            numbers.insert(numbers.end(), ring.numbers.begin(), ring.numbers.end());
            sizes.push_back(static_cast<int>(ring.points.size()));
        }
        for (const int r : piece.holes) {
            const Ring& ring = rings[static_cast<size_t>(r)];
            points.insert(points.end(), ring.points.begin(), ring.points.end());
            numbers.insert(numbers.end(), ring.numbers.begin(), ring.numbers.end());
            sizes.push_back(static_cast<int>(ring.points.size()));
        }
        std::vector<int> out;
        Triangulator triangulator(options, points, sizes);
        const int made = triangulator.Run(out, room - static_cast<int>(all.size() / 3));
        if (made < 0) return 0;
        for (const int v : out)
            all.push_back(numbers[static_cast<size_t>(v)]);
    }
    const int count = static_cast<int>(all.size() / 3);
    for (int t = 0; t < count; ++t) {
        const size_t k = 3 * static_cast<size_t>(t);
        triangles[t][0] = all[k];
        triangles[t][1] = all[k + (flip ? 2 : 1)];
        triangles[t][2] = all[k + (flip ? 1 : 2)];
    }
    return count;
}
