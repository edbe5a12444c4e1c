// Following the ink around a text string, pixel by pixel.
#include "recognition/shape_tags/outline_trace.h"

#include "core/raster/pixel_access.h"
#include "recognition/shape_tags/state.h"

#include <algorithm>
#include <cmath>

namespace {

// The eight neighbours clockwise from the upper left, y growing downwards. Entry 8 is a zero step:
// after a gap jump at_ already stands on the new pixel, and Advance has only to store it.
constexpr int kDx[9] = {-1, 0, 1, 1, 1, 0, -1, -1, 0};
constexpr int kDy[9] = {-1, -1, -1, 0, 1, 1, 1, 0, 0};

struct Pixel {
    int x = 0, y = 0;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

// Holds the state of one trace: s_ is the start, at_ the current pixel, p1_ to p3_ the pixels
// before it, newest first. The points go straight into the shared ShapeTags.OutlinePoints, so a
// new trace overwrites the last one.
class Tracer {
  public:
    explicit Tracer(const OutlineTraceInput& in) : in_(in), xy_(ShapeTags.OutlinePoints.data()) {}

    OutlineTraceOutcome Run() {
        ShapeTags.OutlineCount = 0;
        const int x = int(std::trunc(in_.cx));
        bool found = false;
        for (int y = int(std::trunc(in_.cy)); y < in_.zone.bottom; ++y)
            if (Ink({x, y})) {
                s_ = {x, y};
                found = true;
                break;
            }
        if (!found) return OutlineTraceOutcome::NoInkBelow;
        // With the history set to the start, the first cycle excludes nothing but the start
        // itself.
        at_ = p1_ = p2_ = p3_ = s_;
        Store(s_);
        steps_ = 1;
        Follow();
        return Close();
    }

  private:
    bool InZone(Pixel p) const {
        const auto& z = in_.zone;
        return p.x >= z.left && p.x <= z.right && p.y >= z.top && p.y <= z.bottom;
    }
    bool Ink(Pixel p) const { return TestRasterPixelInView(p.x, p.y, in_.bits) == 1; }
    Pixel Point(int i) const {
        return {int(std::trunc(xy_[2 * size_t(i)])), int(std::trunc(xy_[2 * size_t(i) + 1]))};
    }
    void Store(Pixel p) {
        const size_t i = size_t(n_);
        xy_[2 * i] = p.x, xy_[2 * i + 1] = p.y;
        ++n_;
    }

    // The main loop: each cycle either advances (the step counter grows) or ends the trace, so
    // the step limit bounds it.
    void Follow() {
        for (;;) {
            int count = 0;
            int chosen = 0;
            Pixel candidates[8];
            int indexes[8];
            for (int k = 0; k < 8; ++k) {
                const Pixel c{at_.x + kDx[k], at_.y + kDy[k]};
                // Leaving out the last three pixels keeps the trace from turning straight back. It
                // also means that, without a jump, the start can be entered again only after four
                // further pixels.
                if (c == p1_ || c == p2_ || c == p3_ || !InZone(c)) continue;
                if (!Ink(c)) continue;
                candidates[count] = c;
                indexes[count] = k;
                ++count;
                chosen = k;
            }
            // The history shifts before the dead end is handled, so from here p1_ equals at_ and
            // p2_ is the pixel before it. GapJump takes its direction from that.
            p3_ = p2_, p2_ = p1_, p1_ = at_;
            if (count > 1) {
                chosen = Nearest(candidates, indexes, count);
                // The current pixel is the last one stored, so this is its index. Only the latest
                // junction is remembered.
                junction_ = n_ - 1;
            }
            bool go = count >= 1;
            if (!go) {
                if (in_.gapJump > 0) {
                    const int jump = GapJump();
                    if (jump == kEnd) return;
                    if (jump == kAdvance)
                        chosen = 8, go = true;
                }
                if (!go) {
                    if (!BackOut(&chosen)) return;
                }
            }
            if (!Advance(chosen)) return;
        }
    }

    // Picks the candidate nearest to an aim point. For longer strings this lies a quarter of the
    // width and height from the centre, on the current side in x but the opposite one in y: with
    // centre (100, 50), W 40 and H 20, a trace at (80, 45) aims at (90, 55). Up to three
    // characters, it aims at the x0 side and the far edge in y.
    int Nearest(const Pixel* candidates, const int* indexes, int count) const {
        double tx = 0, ty = 0;
        if (in_.length > 3) {
            tx = at_.x < in_.cx ? in_.cx - in_.W / 4 : in_.cx + in_.W / 4;
            ty = at_.y < in_.cy ? in_.cy + in_.H / 4 : in_.cy - in_.H / 4;
        } else {
            tx = in_.x0;
            ty = at_.y < in_.cy ? in_.y1 : in_.y0;
        }
        int best = indexes[0];
        double bestDistance = 0;
        for (int i = 0; i < count; ++i) {
            const double d = std::hypot(candidates[i].x - tx, candidates[i].y - ty);
            if (i == 0 || d <= bestDistance) best = indexes[i], bestDistance = d; // later wins ties
        }
        return best;
    }

    static constexpr int kEnd = 0, kAdvance = 1, kBackOut = 2;

    // From a dead end: the first ink pixel straight on, then sideways of the way ahead.
    int GapJump() {
        const Pixel f{at_.x - p2_.x, at_.y - p2_.y};
        if (!InZone({at_.x + f.x, at_.y + f.y})) return kEnd;
        Pixel s{1, 0};
        if (f.x == 0)
            s = {1, 0};
        else if (f.y == 0)
            s = {0, 1};
        else
            s = f.x + f.y == 0 ? Pixel{1, 1} : Pixel{-1, 1};
        // A diagonal ray passes between pixels that touch only at their corners, so each of its
        // points is tested with its four side neighbours as well.
        const bool diagonal = f.x != 0 && f.y != 0;
        const int g = in_.gapJump;
        Pixel found;
        bool hit = false;
        auto test = [&](Pixel p) {
            if (Ink(p)) return found = p, hit = true;
            if (!diagonal) return false;
            for (Pixel e : {Pixel{p.x, p.y - 1}, Pixel{p.x + 1, p.y}, Pixel{p.x, p.y + 1}, Pixel{p.x - 1, p.y}})
                if (Ink(e)) return found = e, hit = true;
            return false;
        };
        // Reaches over up to g blank pixels: with g 2, a trace that came from (9, 5) to (10, 5)
        // tests (11, 5), (12, 5) and (13, 5).
        for (int t = 1; t <= g + 1 && !hit; ++t)
            test({at_.x + t * f.x, at_.y + t * f.y});
        // The first base is the dead end itself, since p2_ plus one step is at_; the later ones
        // lie further ahead. From each base one side is searched fully before the other.
        for (int b = 1; b <= g + 1 && !hit; ++b) {
            const Pixel base{p2_.x + b * f.x, p2_.y + b * f.y};
            for (int t = 1; t <= g + 1 && !hit; ++t)
                test({base.x + t * s.x, base.y + t * s.y});
            for (int t = 1; t <= g + 1 && !hit; ++t)
                test({base.x - t * s.x, base.y - t * s.y});
        }
        if (!hit) return kBackOut;
        at_ = found;
        p1_ = p2_ = found;
        // Landing on a stored pixel would run over the same ink again, so it counts as a failed
        // jump. Index 0 is left out, because landing on the start closes the outline.
        for (int i = 1; i < n_; ++i)
            if (Point(i) == found) return kBackOut;
        return kAdvance;
    }

    // Back to the last junction, when the branch since it is short and one other way leads on.
    bool BackOut(int* chosen) {
        // At most eight pixels may follow the junction: with the junction at index 40, 49 stored
        // points still allow going back and 50 do not.
        if (junction_ < 0 || n_ - junction_ >= 10) return false;
        const Pixel j = Point(junction_);
        at_ = j;
        const Pixel branch = Point(junction_ + 1);
        const bool hasWayIn = junction_ > 0;
        const Pixel wayIn = hasWayIn ? Point(junction_ - 1) : Pixel{};
        int count = 0;
        for (int k = 0; k < 8; ++k) {
            const Pixel c{j.x + kDx[k], j.y + kDy[k]};
            if (c == branch || (hasWayIn && c == wayIn)) continue;
            if (TestRasterPixelInView(c.x, c.y, in_.bits) == 1) ++count, *chosen = k;
        }
        // With no other way there is nothing to follow, and with several the choice would be open
        // again, so both end the trace.
        if (count != 1) return false;
        p3_ = p2_;
        p2_ = p1_ = j;
        // Cuts the dead branch off the outline but keeps the junction pixel. The step counter is
        // not set back, so repeated returns still run into the step limit.
        n_ = junction_ + 1;
        return true;
    }

    bool Advance(int chosen) {
        at_.x += kDx[chosen], at_.y += kDy[chosen];
        ++steps_;
        if (n_ >= kOutlinePointLimit) return false;
        Store(at_);
        // Tested after storing, so a closed outline holds the start twice, as its first and last
        // point.
        if (at_ == s_) return false;
        return steps_ < std::max(in_.stepLimit, 1);
    }

    OutlineTraceOutcome Close() {
        ShapeTags.OutlineCount = n_;
        if (!(at_ == s_)) return OutlineTraceOutcome::NotClosed;
        // IsPointInPolygon reads one point beyond the count, so the first is repeated there
        // without being counted.
        xy_[2 * size_t(n_)] = xy_[0];
        xy_[2 * size_t(n_) + 1] = xy_[1];
        const double corners[4][2] = {{double(in_.x0), double(in_.y0)},
                                      {double(in_.x1), double(in_.y0)},
                                      {double(in_.x0), double(in_.y1)},
                                      {double(in_.x1), double(in_.y1)}};
        // Returning to the start is not enough: a loop that leaves a corner of the text box
        // outside, such as one around a single letter, does not enclose the text.
        for (const auto& c : corners)
            if (IsPointInPolygon(xy_, n_, c[0], c[1]) != 1) return OutlineTraceOutcome::NotClosed;
        return OutlineTraceOutcome::Closed;
    }

    const OutlineTraceInput& in_;
    double* xy_;
    int n_ = 0;
    int steps_ = 0;
    int junction_ = -1;
    Pixel s_, at_, p1_, p2_, p3_;
};

} // namespace

OutlineTraceOutcome TraceOutlineAroundText(const OutlineTraceInput& in) {
    return Tracer(in).Run();
}

// Counts the edges crossed by a ray to the right of the point; an odd number means inside. The
// array must hold count + 1 points, the last repeating the first.
int IsPointInPolygon(const double* points, int32_t count, double x, double y) {
    int crossings = 0;
    for (int32_t i = 0; i < count; ++i) {
        const double xa = points[2 * size_t(i)], ya = points[2 * size_t(i) + 1];
        const double xb = points[2 * size_t(i) + 2], yb = points[2 * size_t(i) + 3];
        // Taking the lower y in and the upper y out counts a vertex shared by two edges of a
        // rising or falling side once. Level edges never pass, so the division below is never by
        // zero.
        if ((ya <= y && y < yb) || (yb <= y && y < ya)) {
            const double crossX = xa + (xb - xa) * (y - ya) / (yb - ya);
            if (crossX > x) ++crossings;
        }
    }
    return crossings % 2;
}
