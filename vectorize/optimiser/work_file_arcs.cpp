// Arcs and circles over the work file: the run's LINE records are read once, followed in file order
// into chains that keep to one circle, and every finding is written only after the whole range has
// been judged, so that a pass either writes all it found or leaves the records as they were.
#include "vectorize/optimiser/work_file_arcs.h"

#include "core/geometry/geometry_types.h"
#include "core/geometry/primitives.h"
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/system/huge_pages.h"
#include "services/services.h"
#include "vectorize/optimiser/arc_limits.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// Ends closer than this meet.
constexpr double kJoinDistance = 0.1;
// Records lying on a found circle within this distance are the same circle traced again.
constexpr double kCircleBand = 4.0;
constexpr double kCircleBoxMargin = 3.0;
// The fewest lines an arc or circle is made of: two lines fit any circle through their three ends.
constexpr int kFewestLines = 3;
constexpr double kSampleTolerance = 1.0;
// The most lines one chain takes (a traced path's own limit), so that judging a chain stays cheap.
constexpr size_t kLongestChain = 3999;
// Records read from the work file at once: 152 KB, which stays in the cache while it is taken.
constexpr int64_t kReadWindow = 1024;

// What a replacement must share with the lines it replaces.
struct Look {
    int16_t red = 0, green = 0, blue = 0, colorIndex = 0;
    double width = 0.0;
    bool operator==(const Look&) const = default;
};

// The ends of a free ARC, from its second record.
struct ArcEnds {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// One record of the range, as the pass needs it, in 64 bytes: a run's list of them is written
// whole. A free ARC finds its second record's ends by `ends`, nearly every record being a LINE.
struct Item {
    // Made where it lies in the list, each field written once: an item made aside and copied in
    // is written in eight-byte fields and read back sixteen bytes at a time, which waits on the
    // writes, and one made empty first is cleared and then written again.
    Item(int64_t at, const VectorRecord& r)
        : index(at), x1(r.x1), y1(r.y1), x2(r.x2),
          y2(r.y2), look{r.red, r.green, r.blue, r.colorIndex, r.width}, type(r.type) {}

    int64_t index = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Look look;
    uint32_t ends = 0; // a free ARC's ends in the range's list of them
    int16_t type = 0;
    bool used = false;
};
static_assert(sizeof(Item) == 64);

struct Finding {
    bool circle = false;
    double cx = 0, cy = 0, r = 0;
    PointD start{}, end{};
    Look look;
    std::vector<size_t> items;
};

bool Meets(PointD a, PointD b) {
    return std::fabs(a.x - b.x) < kJoinDistance && std::fabs(a.y - b.y) < kJoinDistance;
}

double DistanceTo(double cx, double cy, PointD p) {
    return std::hypot(p.x - cx, p.y - cy);
}

// The signed angle from a to b about the centre, in (-pi, pi], in the raster's own sense (y down).
double TurnAbout(double cx, double cy, PointD a, PointD b) {
    const double ax = a.x - cx, ay = a.y - cy, bx = b.x - cx, by = b.y - cy;
    return std::atan2(ax * by - ay * bx, ax * bx + ay * by);
}

struct Circle {
    double cx = 0, cy = 0, r = 0;
};

double DeviationTolerance() {
    return std::max(VectorizationSettings.DeviationFactor, 0.0) + 1.0;
}

// True when every vertex and every chord's midpoint lies within the tolerance of the circle and
// the chain goes round its centre one way, less than once; the signed sweep in *sweep.
bool ChainFits(const std::vector<PointD>& v, const Circle& c, double* sweep) {
    const double tolerance = DeviationTolerance();
    double total = 0.0;
    int sense = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (std::fabs(DistanceTo(c.cx, c.cy, v[i]) - c.r) > tolerance) return false;
        if (i == 0) continue;
        const PointD mid{(v[i - 1].x + v[i].x) / 2, (v[i - 1].y + v[i].y) / 2};
        if (std::fabs(DistanceTo(c.cx, c.cy, mid) - c.r) > tolerance) return false;
        const double step = TurnAbout(c.cx, c.cy, v[i - 1], v[i]);
        const int s = step > 0 ? 1 : (step < 0 ? -1 : 0);
        if (s == 0) return false;
        if (sense == 0) sense = s;
        if (s != sense) return false;
        total += step;
    }
    if (std::fabs(total) > kTwoPi + 0.01) return false;
    *sweep = total;
    return true;
}

// The trial circle of a chain: through its ends and its middle vertex, or for a chain that goes
// most of the way round (spread) through three vertices a third of the way apart.
bool TrialCircle(const std::vector<PointD>& v, bool spread, Circle* c) {
    const size_t n = v.size() - 1;
    size_t a = 0, b = n / 2, d = n;
    if (spread) b = n / 3, d = (2 * n) / 3;
    if (b == a || b == d || a == d) return false;
    int direction = 0;
    if (CircleFromThreePoints(v[a].x, v[a].y, v[b].x, v[b].y, v[d].x, v[d].y, &c->cx, &c->cy, &c->r,
                              &direction) != 0)
        return false;
    return std::isfinite(c->r) && c->r > 0;
}

// The circle that best fits n points (least squares on the circle's equation).
bool FitLeastSquares(const PointD* v, size_t n, Circle* c) {
    if (n < 3) return false;
    double mx = 0, my = 0;
    for (size_t i = 0; i < n; ++i)
        mx += v[i].x, my += v[i].y;
    mx /= double(n), my /= double(n);
    double suu = 0, svv = 0, suv = 0, suuu = 0, svvv = 0, suvv = 0, svuu = 0;
    for (size_t i = 0; i < n; ++i) {
        const double u = v[i].x - mx, w = v[i].y - my;
        suu += u * u, svv += w * w, suv += u * w;
        suuu += u * u * u, svvv += w * w * w, suvv += u * w * w, svuu += w * u * u;
    }
    const double det = suu * svv - suv * suv;
    if (std::fabs(det) < 1e-12) return false;
    const double bu = (suuu + suvv) / 2, bv = (svvv + svuu) / 2;
    const double uc = (bu * svv - bv * suv) / det, vc = (bv * suu - bu * suv) / det;
    c->cx = mx + uc, c->cy = my + vc;
    c->r = std::sqrt(uc * uc + vc * vc + (suu + svv) / double(n));
    return std::isfinite(c->r) && c->r > 0;
}

// The circle through an open chain's two ends that best fits its other vertices: its centre moves
// along the ends' perpendicular bisector, so the arc keeps the ends the neighbouring lines meet.
Circle FitOpenCircle(const std::vector<PointD>& v, Circle c) {
    const PointD a = v.front(), b = v.back();
    const PointD m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    double nx = -(b.y - a.y), ny = b.x - a.x;
    const double nl = std::hypot(nx, ny);
    if (nl == 0) return c;
    nx /= nl, ny /= nl;
    double t = (c.cx - m.x) * nx + (c.cy - m.y) * ny;
    for (int iteration = 0; iteration < 12; ++iteration) {
        const double cx = m.x + t * nx, cy = m.y + t * ny;
        const double ra = std::hypot(a.x - cx, a.y - cy);
        if (ra == 0) break;
        const double da = ((cx - a.x) * nx + (cy - a.y) * ny) / ra;
        double jj = 0, je = 0;
        for (size_t i = 1; i + 1 < v.size(); ++i) {
            const double ri = std::hypot(v[i].x - cx, v[i].y - cy);
            if (ri == 0) continue;
            const double e = ri - ra;
            const double j = ((cx - v[i].x) * nx + (cy - v[i].y) * ny) / ri - da;
            jj += j * j, je += j * e;
        }
        if (jj < 1e-18) break;
        const double step = je / jj;
        t -= step;
        if (std::fabs(step) < 1e-9) break;
    }
    const double cx = m.x + t * nx, cy = m.y + t * ny;
    const Circle fitted{cx, cy, std::hypot(a.x - cx, a.y - cy)};
    // A fit that leaves the chain is no better than the trial circle.
    double sweep = 0;
    return std::isfinite(fitted.r) && ChainFits(v, fitted, &sweep) ? fitted : c;
}

bool InkShare(const Circle& c, PointD from, PointD to) {
    const uint32_t traced = TraceArcPixels(c.cx, c.cy, c.r, from.x, from.y, to.x, to.y, 1, kSampleTolerance);
    const uint32_t onInk = traced >> 16, samples = traced & 0xFFFF;
    return samples > 0 && uint64_t(onInk) * 100 > uint64_t(samples) * kArcInkPercent;
}

class ArcFinder {
  public:
    explicit ArcFinder(std::vector<Item>& items) : items_(items) {}

    // Follows the items in order; false when the findings would pass the capacity.
    bool Run() {
        for (size_t i = 0; i < items_.size(); ++i) {
            if ((i + 1) % every_ == 0) ShowProgressStep(1);
            const Item& it = items_[i];
            if (it.type != kVectorLine) {
                if (!Close()) return false;
                continue;
            }
            if (Extend(i)) continue;
            // Lines that could not go on form an entity of their own, or give their last line to a
            // new start: a lone line before an arc must not keep the arc's first line from it.
            const bool retry = chain_.size() >= 2 && int(chain_.size()) < kFewestLines;
            const size_t last = chain_.empty() ? i : chain_.back();
            if (!Close()) return false;
            if (retry) {
                Start(last);
                if (Extend(i)) continue;
                chain_.clear();
            }
            Start(i);
        }
        return Close();
    }

    std::vector<Finding>& Findings() { return findings_; }
    void SetProgressEvery(size_t every) { every_ = every == 0 ? 1 : every; }

  private:
    void Start(size_t i) {
        const Item& it = items_[i];
        chain_ = {i};
        vertices_ = {{it.x1, it.y1}, {it.x2, it.y2}};
        fitted_ = false;
        closed_ = false;
        sweep_ = 0;
    }

    // Adds line i at the chain's end (either way round); a chain of one line may turn round first.
    bool Extend(size_t i) {
        if (chain_.empty() || closed_ || chain_.size() >= kLongestChain) return false;
        const Item& it = items_[i];
        if (!(it.look == items_[chain_.front()].look)) return false;
        const PointD a{it.x1, it.y1}, b{it.x2, it.y2};
        // The trial chain in room kept from line to line.
        std::vector<PointD>& v = trial_;
        v.assign(vertices_.begin(), vertices_.end());
        if (Meets(a, v.back())) {
            v.push_back(b);
        } else if (Meets(b, v.back())) {
            v.push_back(a);
        } else if (chain_.size() == 1 && (Meets(a, v.front()) || Meets(b, v.front()))) {
            std::reverse(v.begin(), v.end());
            v.push_back(Meets(a, v.back()) ? b : a);
        } else {
            return false;
        }
        const bool closed = v.size() > size_t(kFewestLines) && Meets(v.back(), v.front());
        Circle c;
        double sweep = 0;
        // Three vertices give the trial circle; when the points' rounding throws it off, the circle
        // that fits all of them is tried before the chain is given up.
        const bool spread = closed || std::fabs(sweep_) > 4.0;
        const auto fits = [&](const Circle& k) { return IsArcRadiusAllowed(k.r) && ChainFits(v, k, &sweep); };
        bool found = TrialCircle(v, spread, &c) && fits(c);
        if (!found && v.size() > 3) {
            Circle least;
            const size_t count = closed ? v.size() - 1 : v.size();
            found = FitLeastSquares(v.data(), count, &least) && fits(least);
            if (found) c = least;
        }
        if (!found) return false;
        if (closed && std::fabs(sweep) < kTwoPi - 0.2) return false;
        vertices_.swap(v);
        chain_.push_back(i);
        circle_ = c;
        sweep_ = sweep;
        fitted_ = true;
        closed_ = closed;
        return true;
    }

    // Judges the pending chain and starts over; false when one more finding would not fit.
    bool Close() {
        const bool ok = Judge();
        chain_.clear();
        vertices_.clear();
        fitted_ = closed_ = false;
        sweep_ = 0;
        return ok;
    }

    bool Judge() {
        if (!fitted_ || int(chain_.size()) < kFewestLines) return true;
        Finding f;
        f.look = items_[chain_.front()].look;
        if (closed_) {
            if (VectorizationSettings.IdentifyCircle != 1) return true;
            Circle c;
            if (!FitLeastSquares(vertices_.data(), vertices_.size() - 1, &c))
                return true; // the last repeats the first
            if (!(c.r > double(VectorizationSettings.CircleMinRadius)) || !(c.r < LargestArcRadius()))
                return true;
            const auto& view = PixelAccess.ViewRect;
            if (c.cx - c.r < view.left || c.cy - c.r < view.top || c.cx + c.r > view.right ||
                c.cy + c.r > view.bottom)
                return true;
            const PointD round{c.cx + c.r, c.cy};
            if (!InkShare(c, round, round)) return true;
            f.circle = true;
            f.cx = c.cx, f.cy = c.cy, f.r = c.r;
        } else {
            if (VectorizationSettings.IdentifyArc != 1) return true;
            const Circle c = FitOpenCircle(vertices_, circle_);
            if (!IsArcRadiusWritable(c.r)) return true;
            // An ARC runs from its start against the raster's angle (counter-clockwise as shown).
            const bool forward = sweep_ < 0;
            f.start = forward ? vertices_.front() : vertices_.back();
            f.end = forward ? vertices_.back() : vertices_.front();
            if (!InkShare(c, f.start, f.end)) return true;
            f.cx = c.cx, f.cy = c.cy, f.r = c.r;
        }
        if (int(findings_.size()) >= kWorkFileArcCapacity) return false;
        f.items = chain_;
        for (size_t i : chain_)
            items_[i].used = true;
        findings_.push_back(std::move(f));
        return true;
    }

    std::vector<Item>& items_;
    std::vector<Finding> findings_;
    std::vector<size_t> chain_;
    std::vector<PointD> vertices_;
    std::vector<PointD> trial_;
    Circle circle_;
    double sweep_ = 0;
    bool fitted_ = false;
    bool closed_ = false;
    size_t every_ = 1;
};

// The other records of the range that lie on a found circle (the circle traced twice, or an arc of
// it found before) go with it. Only records wholly on the circle: a chord or a crossing line stays.
void TakeRecordsOnCircles(std::vector<Item>& items, const std::vector<ArcEnds>& arcEnds,
                          std::vector<Finding>& findings) {
    // Only a circle takes records: with none among the findings the records need no order.
    if (std::none_of(findings.begin(), findings.end(), [](const Finding& f) { return f.circle; })) return;
    std::vector<size_t> order;
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].used && (items[i].type == kVectorLine || items[i].type == kVectorArc))
            order.push_back(i);
    const auto leftOf = [&](size_t i) {
        const Item& it = items[i];
        if (it.type != kVectorArc) return std::min(it.x1, it.x2);
        return std::min(arcEnds[it.ends].x1, arcEnds[it.ends].x2);
    };
    // Each record's left side worked out once and sorted with it, not looked up through the record
    // number at every comparison: the sort makes the same comparisons, so it leaves the same order.
    struct Left {
        double left;
        size_t item;
    };
    std::vector<Left> byLeft;
    byLeft.reserve(order.size());
    for (size_t i : order)
        byLeft.push_back({leftOf(i), i});
    std::sort(byLeft.begin(), byLeft.end(), [](const Left& a, const Left& b) { return a.left < b.left; });
    std::vector<double> lefts(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        order[k] = byLeft[k].item;
        lefts[k] = byLeft[k].left;
    }

    for (Finding& f : findings) {
        if (!f.circle) continue;
        const double left = f.cx - f.r - kCircleBoxMargin, right = f.cx + f.r + kCircleBoxMargin;
        const double top = f.cy - f.r - kCircleBoxMargin, bottom = f.cy + f.r + kCircleBoxMargin;
        const auto inBox = [&](PointD p) {
            return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
        };
        const auto onCircle = [&](PointD p) {
            return inBox(p) && std::fabs(DistanceTo(f.cx, f.cy, p) - f.r) <= kCircleBand;
        };
        for (auto k = size_t(std::lower_bound(lefts.begin(), lefts.end(), left) - lefts.begin());
             k < order.size() && lefts[k] <= right; ++k) {
            Item& it = items[order[k]];
            if (it.used || !(it.look == f.look)) continue;
            bool on = false;
            if (it.type == kVectorLine) {
                const PointD a{it.x1, it.y1}, b{it.x2, it.y2};
                on = onCircle(a) && onCircle(b) && onCircle({(a.x + b.x) / 2, (a.y + b.y) / 2});
            } else {
                const ArcEnds& e = arcEnds[it.ends];
                on = std::hypot(it.x1 - f.cx, it.y1 - f.cy) <= kCircleBand &&
                     std::fabs(it.x2 - f.r) <= kCircleBand && onCircle({e.x1, e.y1}) &&
                     onCircle({e.x2, e.y2});
            }
            if (!on) continue;
            it.used = true;
            f.items.push_back(order[k]);
        }
    }
}

// One stretch of a circle that a record or a finding covers, for joining the stretches of one
// drawn circle that crossing lines cut apart.
struct Piece {
    Circle c;
    double lo = 0, span = 0; // the angles lo .. lo + span in the raster's sense; 2 pi for a circle
    Look look;
    std::vector<size_t> items;    // the records it replaces
    std::vector<size_t> findings; // the findings it replaces
    bool whole = false;
    bool joined = false;
    bool line = false; // a LINE from a to b: it takes the circle of the piece it joins
    PointD a{}, b{};
};

double Turned(double a) {
    a = std::fmod(a, kTwoPi);
    return a < 0 ? a + kTwoPi : a;
}

PointD OnCircle(const Circle& c, double a) {
    return {c.cx + c.r * std::cos(a), c.cy + c.r * std::sin(a)};
}

// A piece of the ARC that runs from start against the raster's angle to end.
Piece ArcPiece(const Circle& c, PointD start, PointD end, const Look& look) {
    Piece p;
    p.c = c, p.look = look;
    p.lo = Turned(std::atan2(end.y - c.cy, end.x - c.cx));
    p.span = Turned(std::atan2(start.y - c.cy, start.x - c.cx) - p.lo);
    p.whole = p.span == 0.0;
    if (p.whole) p.span = kTwoPi;
    return p;
}

// Share of the stretch lo .. lo + span of the circle that lies on ink, from 0 to 1.
double InkOver(const Circle& c, double lo, double span) {
    if (span * c.r < 1.0) return 1.0;
    const PointD from = OnCircle(c, lo + span), to = OnCircle(c, lo);
    const uint32_t traced = TraceArcPixels(c.cx, c.cy, c.r, from.x, from.y, to.x, to.y, 1, kSampleTolerance);
    const uint32_t samples = traced & 0xFFFF;
    return samples > 0 ? double(traced >> 16) / double(samples) : 0.0;
}

// Pieces of one drawn circle meet across a gap no wider than a crossing stroke, or across a
// longer stretch of the circle that lies on ink all along (a stroke running beside it).
double JoinGap() {
    return std::max(6.0, 2.0 * double(VectorizationSettings.LineWidth));
}

bool Bridges(const Circle& c, double from, double gap) {
    if (gap * c.r <= JoinGap()) return InkOver(c, from, gap) >= 0.8;
    return gap <= 0.5 && InkOver(c, from, gap) >= 0.95;
}

// A circle the pass may write: circles on, its radius within the limits, inside the view.
bool CircleWritable(const Circle& c) {
    if (VectorizationSettings.IdentifyCircle != 1) return false;
    if (!(c.r > double(VectorizationSettings.CircleMinRadius)) || !(c.r < LargestArcRadius())) return false;
    const auto& view = PixelAccess.ViewRect;
    return c.cx - c.r >= view.left && c.cy - c.r >= view.top && c.cx + c.r <= view.right &&
           c.cy + c.r <= view.bottom;
}

// The piece a and b make together when they lie on one circle and meet; false when they do not.
bool JoinPieces(const Piece& first, const Piece& second, Piece* joined) {
    if (!(first.look == second.look) || (first.line && second.line)) return false;
    const double tolerance = DeviationTolerance();
    // A line on the other piece's circle (the end of an arc past a crossing, traced too short to
    // be an arc of its own) covers the stretch between its ends' angles.
    Piece lineOn;
    if (first.line || second.line) {
        const Piece& arc = first.line ? second : first;
        const Piece& line = first.line ? first : second;
        // A longer line near the circle is a stroke of its own that runs beside or touches it.
        if (arc.whole || std::hypot(line.b.x - line.a.x, line.b.y - line.a.y) > 0.35 * arc.c.r) return false;
        const PointD mid{(line.a.x + line.b.x) / 2, (line.a.y + line.b.y) / 2};
        double off = 0;
        for (const PointD& q : {line.a, line.b, mid})
            off = std::max(off, std::fabs(DistanceTo(arc.c.cx, arc.c.cy, q) - arc.c.r));
        // A stroke that runs beside the circle, its ink merged with the circle's, is traced near it
        // too: the arc's own line goes on from one of its ends, where the tracing left off, or lies
        // on the circle within a pixel.
        const PointD from = OnCircle(arc.c, arc.lo), to = OnCircle(arc.c, arc.lo + arc.span);
        const auto gap = [&](PointD p) { return std::min(std::hypot(p.x - from.x, p.y - from.y), std::hypot(p.x - to.x, p.y - to.y)); };
        const double nearest = std::min(gap(line.a), gap(line.b));
        if (off > tolerance || (nearest > 2.0 && (off > 1.0 || nearest > JoinGap()))) return false;
        const double t1 = std::atan2(line.a.y - arc.c.cy, line.a.x - arc.c.cx);
        const double t2 = std::atan2(line.b.y - arc.c.cy, line.b.x - arc.c.cx);
        const double d = Turned(t2 - t1);
        lineOn = line;
        lineOn.c = arc.c, lineOn.line = false;
        lineOn.lo = d <= kPi ? Turned(t1) : Turned(t2), lineOn.span = d <= kPi ? d : kTwoPi - d;
        if (lineOn.span * arc.c.r < 0.5) return false;
    }
    const Piece& a = first.line ? lineOn : first;
    const Piece& b = second.line ? lineOn : second;
    // A short arc's own circle is poorly held by its few pixels: what decides is whether its
    // points lie on the circle of both, which the longer piece holds most of.
    const double near = 2.0 * tolerance + 0.15 * std::min(std::max(a.c.r, b.c.r), 300.0);
    if (std::fabs(a.c.r - b.c.r) > near || std::hypot(a.c.cx - b.c.cx, a.c.cy - b.c.cy) > near) return false;
    // The circle both lie on: a whole circle keeps its own, judged whole; else the best fit.
    Circle c = a.whole ? a.c : b.c;
    std::vector<PointD> samples;
    for (const Piece* p : {&a, &b}) {
        const int n = std::clamp(int(p->span * p->c.r / 4.0), 4, 400);
        for (int k = 0; k <= n; ++k)
            samples.push_back(OnCircle(p->c, p->lo + p->span * k / n));
    }
    if (!a.whole && !b.whole && !FitLeastSquares(samples.data(), samples.size(), &c)) return false;
    for (const PointD& q : samples)
        if (std::fabs(DistanceTo(c.cx, c.cy, q) - c.r) > tolerance) return false;
    // The two gaps between them round the circle, from a's end to b's start and back.
    const double gapLimit = std::max(JoinGap() / c.r, 0.5);
    Piece out;
    if (a.whole || b.whole) {
        out.lo = 0, out.span = kTwoPi, out.whole = true;
    } else {
        const double d = Turned(b.lo - a.lo), e = Turned(a.lo - b.lo);
        double lo = a.lo, span = 0, other = 0;
        if (d <= a.span) {
            span = std::max(a.span, d + b.span), other = kTwoPi - span;
        } else if (e <= b.span) {
            lo = b.lo, span = std::max(b.span, e + a.span), other = kTwoPi - span;
        } else {
            const double g1 = d - a.span, g2 = e - b.span;
            if (g1 <= g2) {
                other = g2, span = a.span + g1 + b.span;
                if (!Bridges(c, a.lo + a.span, g1)) return false;
            } else {
                lo = b.lo, other = g1, span = b.span + g2 + a.span;
                if (!Bridges(c, b.lo + b.span, g2)) return false;
            }
        }
        if (other <= gapLimit && (other <= 0 || Bridges(c, lo + span, other))) {
            out.lo = 0, out.span = kTwoPi, out.whole = true;
        } else {
            out.lo = Turned(lo), out.span = span;
        }
    }
    if (out.whole) {
        if (!a.whole && !b.whole && !CircleWritable(c)) return false;
    } else if (!IsArcRadiusWritable(c.r)) {
        return false;
    }
    if (InkOver(c, out.lo, out.span) * 100.0 <= kArcInkPercent) return false;
    out.c = c, out.look = a.look, out.joined = true;
    out.items = a.items, out.findings = a.findings;
    out.items.insert(out.items.end(), b.items.begin(), b.items.end());
    out.findings.insert(out.findings.end(), b.findings.begin(), b.findings.end());
    *joined = std::move(out);
    return true;
}

// A circle that lines crossing it cut into arcs, or an arc written beside the circle it belongs to,
// is one entity: the free arcs and circles of the range and the pass's own findings that lie on
// one circle and meet end to end, or overlap, become one ARC, or one CIRCLE when they go round.
void JoinPiecesOfOneCircle(std::vector<Item>& items, const std::vector<ArcEnds>& arcEnds,
                           std::vector<Finding>& findings) {
    std::vector<Piece> pieces, lines;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        if (it.used) continue;
        Piece p;
        if (it.type == kVectorArc) {
            const ArcEnds& e = arcEnds[it.ends];
            if (!(it.x2 > 0)) continue;
            p = ArcPiece({it.x1, it.y1, it.x2}, {e.x1, e.y1}, {e.x2, e.y2}, it.look);
        } else if (it.type == kVectorLine) {
            p.line = true, p.look = it.look, p.a = {it.x1, it.y1}, p.b = {it.x2, it.y2};
            p.c = {(it.x1 + it.x2) / 2, (it.y1 + it.y2) / 2, 0};
        } else if (it.type == kVectorCircle) {
            const double r = std::max(std::fabs(it.x2 - it.x1), std::fabs(it.y2 - it.y1)) / 2;
            if (!(r > 0)) continue;
            p.c = {(it.x1 + it.x2) / 2, (it.y1 + it.y2) / 2, r};
            p.look = it.look, p.lo = 0, p.span = kTwoPi, p.whole = true;
        } else {
            continue;
        }
        p.items = {i};
        (p.line ? lines : pieces).push_back(std::move(p));
    }
    for (size_t k = 0; k < findings.size(); ++k) {
        const Finding& f = findings[k];
        Piece p;
        if (f.circle) {
            p.c = {f.cx, f.cy, f.r};
            p.look = f.look, p.lo = 0, p.span = kTwoPi, p.whole = true;
        } else {
            p = ArcPiece({f.cx, f.cy, f.r}, f.start, f.end, f.look);
        }
        p.findings = {k};
        pieces.push_back(std::move(p));
    }
    if (pieces.empty()) return;
    // Pieces are compared only with those whose centres lie near theirs.
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.c.cx < b.c.cx; });
    const double reach = 2.0 * DeviationTolerance() + 0.15 * 300.0;
    std::vector<double> xs(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i)
        xs[i] = pieces[i].c.cx;
    std::vector<bool> alive(pieces.size(), true);
    for (size_t i = 0; i < pieces.size(); ++i) {
        for (bool again = true; again && alive[i];) {
            again = false;
            // A joined piece's centre moves by less than the reach: the window is widened by as much.
            const double x = pieces[i].c.cx;
            const auto from = size_t(std::lower_bound(xs.begin(), xs.end(), x - 2 * reach) - xs.begin());
            for (size_t j = from; j < pieces.size() && xs[j] <= x + 2 * reach; ++j) {
                if (j == i || !alive[j] || std::fabs(pieces[j].c.cx - x) > reach) continue;
                // Two whole circles are two drawn circles, however near.
                if (pieces[i].whole && pieces[j].whole) continue;
                Piece joined;
                if (!JoinPieces(pieces[i], pieces[j], &joined)) continue;
                pieces[i] = std::move(joined);
                alive[j] = false;
                again = true;
            }
        }
    }
    // Lines at an arc's ends that lie on its circle, found by their ends in cells of the join gap.
    const double cell = JoinGap() + DeviationTolerance();
    const auto key = [cell](PointD q) {
        return uint64_t(uint32_t(int32_t(std::floor(q.x / cell)))) << 32 | uint32_t(int32_t(std::floor(q.y / cell)));
    };
    std::vector<std::pair<uint64_t, size_t>> ends;
    for (size_t k = 0; k < lines.size(); ++k)
        ends.push_back({key(lines[k].a), k}), ends.push_back({key(lines[k].b), k});
    std::sort(ends.begin(), ends.end());
    std::vector<bool> lineTaken(lines.size(), false);
    for (size_t i = 0; i < pieces.size() && !lines.empty(); ++i) {
        for (bool again = true; again && alive[i] && !pieces[i].whole;) {
            again = false;
            Piece& p = pieces[i];
            for (const PointD end : {OnCircle(p.c, p.lo), OnCircle(p.c, p.lo + p.span)}) {
                const int64_t ex = int64_t(std::floor(end.x / cell)), ey = int64_t(std::floor(end.y / cell));
                for (int64_t y = ey - 1; y <= ey + 1 && !again; ++y)
                    for (int64_t x = ex - 1; x <= ex + 1 && !again; ++x) {
                        const uint64_t k = uint64_t(uint32_t(int32_t(x))) << 32 | uint32_t(int32_t(y));
                        for (auto at = std::lower_bound(ends.begin(), ends.end(), std::make_pair(k, size_t(0)));
                             at != ends.end() && at->first == k && !again; ++at) {
                            if (lineTaken[at->second]) continue;
                            Piece joined;
                            if (!JoinPieces(p, lines[at->second], &joined)) continue;
                            p = std::move(joined);
                            lineTaken[at->second] = true;
                            again = true;
                        }
                    }
                if (again) break;
            }
        }
    }
    // An arc that goes nearly round, the rest of its circle on ink, is the whole circle.
    for (size_t i = 0; i < pieces.size(); ++i) {
        Piece& p = pieces[i];
        const double rest = kTwoPi - p.span;
        if (!alive[i] || p.whole || rest > 0.5 || !Bridges(p.c, p.lo + p.span, rest) || !CircleWritable(p.c))
            continue;
        p.lo = 0, p.span = kTwoPi, p.whole = true, p.joined = true;
    }
    std::vector<bool> replaced(findings.size(), false);
    std::vector<Finding> made;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (!alive[i] || !p.joined) continue;
        Finding f;
        f.circle = p.whole;
        f.cx = p.c.cx, f.cy = p.c.cy, f.r = p.c.r;
        f.look = p.look;
        if (!p.whole) f.start = OnCircle(p.c, p.lo + p.span), f.end = OnCircle(p.c, p.lo);
        f.items = p.items;
        for (size_t k : p.findings) {
            replaced[k] = true;
            f.items.insert(f.items.end(), findings[k].items.begin(), findings[k].items.end());
        }
        made.push_back(std::move(f));
    }
    if (made.empty()) return;
    std::vector<Finding> kept;
    for (size_t k = 0; k < findings.size(); ++k)
        if (!replaced[k]) kept.push_back(findings[k]);
    // Past the capacity the pieces stay as they were.
    if (kept.size() + made.size() > size_t(kWorkFileArcCapacity)) return;
    for (const Finding& f : made)
        for (size_t item : f.items)
            items[item].used = true;
    for (Finding& f : made)
        kept.push_back(std::move(f));
    findings.swap(kept);
}

// Reads the range; free ARCs (both records) and LINEs carry what the pass needs, anything else
// only breaks a chain.
std::vector<Item> ReadRange(int64_t first, int64_t end, std::vector<ArcEnds>* arcEnds) {
    std::vector<Item> items;
    // A run's whole range is read: growing the list as it goes would copy it over and over. Its
    // room is touched first here, 64 bytes a record: huge pages spare most first touches.
    platform::system::ReserveLarge(items, size_t(std::max<int64_t>(end - first, 0)));
    // The records come a window at a time, each window in one read of the file, instead of one
    // small read a record; a record the window cannot give is read no further, as a failed read.
    std::vector<VectorRecord> window(size_t(std::clamp<int64_t>(end - first, 0, kReadWindow)));
    int64_t windowFirst = first, windowCount = 0;
    const auto record = [&](int64_t i) -> const VectorRecord* {
        if (i < windowFirst || i >= windowFirst + windowCount) {
            windowFirst = i;
            windowCount =
                ReadVectorRecords(i, window.data(), std::min<int64_t>(end - i, int64_t(window.size())));
        }
        return windowCount > 0 ? &window[size_t(i - windowFirst)] : nullptr;
    };
    for (int64_t i = first; i < end; ++i) {
        const VectorRecord* read = record(i);
        if (!read) break;
        // What the pass takes of the record, taken before the arc's second record is read, which
        // may move the window: only the fields, not a copy of the whole record.
        const VectorRecord& r = *read;
        Item& it = items.emplace_back(i, r);
        const bool arcFirst = r.type == kVectorArc && r.part == 1 && r.y2 == 0.0;
        const VectorRecord* second = nullptr;
        if (arcFirst && i + 1 < end && (second = record(i + 1)) && second->type == kVectorArc &&
            second->part != 1) {
            const VectorRecord& s = *second;
            it.ends = uint32_t(arcEnds->size());
            arcEnds->push_back({s.x1, s.y1, s.x2, s.y2});
            ++i;
        } else if (it.type == kVectorArc) {
            it.type = -kVectorArc; // not a free arc: it breaks chains and is never taken
        }
    }
    return items;
}

// Appends one record in the look of the lines it replaces.
int AppendLike(const Look& look, int16_t type, double x1, double y1, double x2, double y2, int16_t part) {
    const double savedWidth = VectorDrawingState.VectorPenWidth;
    VectorDrawingState.VectorPenWidth = look.width;
    const int result = AppendVectorRecord(type, x1, y1, x2, y2, part);
    VectorDrawingState.VectorPenWidth = savedWidth;
    if (result != 0) return -1;
    VectorRecord r = VectorStore.VectorRecordBuffer;
    if (r.red == look.red && r.green == look.green && r.blue == look.blue && r.colorIndex == look.colorIndex)
        return 0;
    r.red = look.red, r.green = look.green, r.blue = look.blue, r.colorIndex = look.colorIndex;
    return WriteVectorRecord(VectorStore.VectorRecordCount - 1, r);
}

// Turns the sign of a record's type; false when it could not be read or written.
bool FlipType(int64_t index) {
    if (ReadVectorRecord(index) != 0) return false;
    VectorRecord r = VectorStore.VectorRecordBuffer;
    r.type = int16_t(-r.type);
    return WriteVectorRecord(index, r) == 0;
}

// Writes every finding, then deletes what they replace. A failed write takes back what the pass had
// written, so the drawing is as it was (the appended records deleted).
bool WriteFindings(const std::vector<Item>& items, const std::vector<Finding>& findings) {
    SeekVectorWorkFileEnd();
    const int64_t appendStart = VectorStore.VectorRecordCount;
    const auto takeBackAppends = [&] {
        for (int64_t k = appendStart; k < VectorStore.VectorRecordCount; ++k)
            (void)FlipType(k);
        SeekVectorWorkFileEnd();
    };
    for (const Finding& f : findings) {
        int result = 0;
        if (f.circle) {
            result = AppendLike(f.look, kVectorCircle, f.cx - f.r, f.cy - f.r, f.cx + f.r, f.cy + f.r, 1);
        } else {
            result = AppendLike(f.look, kVectorArc, f.cx, f.cy, f.r, 0.0, 1);
            if (result == 0)
                result = AppendLike(f.look, kVectorArc, f.start.x, f.start.y, f.end.x, f.end.y, 2);
        }
        if (result != 0) {
            takeBackAppends();
            return false;
        }
    }
    // The records replaced, in the order they are deleted.
    std::vector<int64_t> replaced;
    for (const Finding& f : findings)
        for (size_t i : f.items) {
            const Item& it = items[i];
            const int64_t records = it.type == kVectorArc ? 2 : 1;
            for (int64_t k = 0; k < records; ++k)
                replaced.push_back(it.index + k);
        }
    std::vector<int64_t> flipped;
    const auto fail = [&] {
        for (int64_t back : flipped)
            (void)FlipType(back);
        takeBackAppends();
        return false;
    };
    // A finding's records mostly follow one another in the file: each stretch of them is read in
    // turn and written back with one write, not one write and flush a record. A stretch that
    // cannot be written is left as it was.
    std::vector<VectorRecord> stretch;
    for (size_t first = 0; first < replaced.size();) {
        size_t end = first + 1;
        while (end < replaced.size() && replaced[end] == replaced[end - 1] + 1)
            ++end;
        // One read of the file for the stretch instead of one a record.
        stretch.assign(end - first, VectorRecord{});
        if (ReadVectorRecords(replaced[first], stretch.data(), int64_t(stretch.size())) !=
            int64_t(stretch.size()))
            return fail();
        for (VectorRecord& r : stretch)
            r.type = int16_t(-r.type);
        if (WriteVectorRecords(replaced[first], stretch.data(), int64_t(stretch.size())) != 0) return fail();
        flipped.insert(flipped.end(), replaced.begin() + std::ptrdiff_t(first),
                       replaced.begin() + std::ptrdiff_t(end));
        first = end;
    }
    SeekVectorWorkFileEnd();
    return true;
}

} // namespace

uint32_t TraceArcPixels(double cx, double cy, double r, double x1, double y1, double x2, double y2, int mode,
                        double tolerance) {
    const uint8_t* bits = WorkingRaster.RasterBits;
    if (mode != 1 || !(r > 0) || !std::isfinite(r) || bits == nullptr) return 0;
    const int64_t width = WorkingRaster.BitMapInfo.bmiHeader.biWidth;
    const int64_t height = RasterHeight();
    const double a1 = std::atan2(y1 - cy, x1 - cx);
    const double a2 = std::atan2(y2 - cy, x2 - cx);
    const bool whole = std::fabs(x1 - x2) < 1e-9 && std::fabs(y1 - y2) < 1e-9;
    double span = whole ? kTwoPi : std::fmod(a1 - a2, kTwoPi);
    if (span <= 0) span += kTwoPi;
    const double length = span * r;
    const int64_t samples = std::clamp<int64_t>(int64_t(std::ceil(length)) + (whole ? 0 : 1), 2, 0xFFFF);
    const double t = std::max(tolerance, 0.0);
    int64_t onInk = 0;
    for (int64_t i = 0; i < samples; ++i) {
        const double f = whole ? double(i) / double(samples) : double(i) / double(samples - 1);
        const double a = a1 - span * f;
        const double px = cx + r * std::cos(a), py = cy + r * std::sin(a);
        const int64_t left = int64_t(std::floor(px - t)), right = int64_t(std::floor(px + t));
        const int64_t top = int64_t(std::floor(py - t)), bottom = int64_t(std::floor(py + t));
        bool ink = false;
        for (int64_t y = std::max<int64_t>(top, 0); y <= std::min(bottom, height - 1) && !ink; ++y)
            for (int64_t x = std::max<int64_t>(left, 0); x <= std::min(right, width - 1) && !ink; ++x)
                ink = TestRasterPixel(int(x), int(y), bits) == 1;
        onInk += ink ? 1 : 0;
    }
    return uint32_t(onInk) << 16 | uint32_t(samples);
}

int IdentifyArcsAndCircles(platform::gdi::DcHandle /*hdc*/, int64_t firstRecord, int64_t endRecord) {
    if (VectorizationType.ScanLine == 1 || VectorStore.VectorRecordCount <= 1) return 0;
    if (VectorizationSettings.IdentifyArc != 1 && VectorizationSettings.IdentifyCircle != 1) return 0;
    firstRecord = std::max<int64_t>(firstRecord, 0);
    endRecord = std::min<int64_t>(endRecord, VectorStore.VectorRecordCount);
    if (endRecord - firstRecord < kFewestLines) return 0;

    ShowStatusMessage("Identifying Arcs and Circles ..");
    ShowProgressStep(0);
    ShowProgressStep(1);
    std::vector<ArcEnds> arcEnds;
    std::vector<Item> items = ReadRange(firstRecord, endRecord, &arcEnds);
    ArcFinder finder(items);
    finder.SetProgressEvery((items.size() + 10) / 10);
    const bool fits = finder.Run();
    std::vector<Finding>& findings = finder.Findings();
    int result = 0;
    if (!fits) {
        FormatMessage("%s.\n%s %d %s.", "Identifying Arcs and Circles stopped", "A run may give at most",
                      kWorkFileArcCapacity, "arcs and circles; the lines are left as they were");
        ShowMessage(Shell.MessageBuffer, "Arc and Circle Identification");
        result = kWorkFileArcsFull;
    } else {
        JoinPiecesOfOneCircle(items, arcEnds, findings);
        TakeRecordsOnCircles(items, arcEnds, findings);
        result = WriteFindings(items, findings) ? int(findings.size()) : kWorkFileArcsWriteFailed;
    }
    ShowProgressStep(2);
    ShowProgressStep(0);
    return result;
}
