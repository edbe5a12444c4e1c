// The rows' walk by look-ups: the row's end in the tree of blocks, candidates from the cells, the dots'
// paint.
#include "vectorize/optimiser/dash_finder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace dash_rows {

// The row's walk from `pos` on without going through its band, to the row's end: the position
// where the row would end on a first point beyond the gap below its end is found in the tree
// of those points' rows, and the dashes within the gap of the end in the cells they lie in;
// only those are asked, in any order (asking changes nothing), and the first of them in the
// walk's order that ends or takes the row acts. The dots passed on the way are painted with
// the row's angle by ranges of positions, the row's members left out. `start` is the position
// of the row's first point.
void DashFinder::LookUpWalk(int pos, Walk& w, int start) {
    std::vector<int>& ahead = ahead_; // the members' positions the walk has still to pass
    ahead.clear();
    if (start >= pos) ahead.push_back(start);
    while (pos <= n_) {
        const double below = w.endY + double(maxGap_);
        int stop = FirstBeyond(pos, below);
        while (stop <= n_ && visits_[size_t(stop)].row == rowId_)
            stop = FirstBeyond(stop + 1, below);
        // The first point from `pos` up to `stop` that ends or takes the row.
        int first = stop;
        Decision decision;
        const auto ask = [&](int c) {
            const Visit& visit = visits_[size_t(c)];
            if (visit.point() == 0 || visit.row == rowId_) return false;
            Decision d = DecideBySelects(c, w);
            if (d.outcome == Outcome::Passed) return false;
            first = c;
            decision = d;
            return true;
        };
        const Reach reach = ReachOf(w);
        int* const asked = candidates_.data();
        for (int cy = reach.top; cy <= reach.bottom; ++cy)
            for (int cx = reach.left; cx <= reach.right; ++cx) {
                const int gathered =
                    Gather(size_t(cy) * size_t(columns_) + size_t(cx), pos, first, reach, asked);
                for (int i = 0; i < gathered; ++i)
                    if (ask(asked[i])) break;
            }
        for (auto it = std::lower_bound(alwaysLook_.begin(), alwaysLook_.end(), pos);
             it != alwaysLook_.end() && *it < first; ++it)
            if (ask(*it)) break;
        const int end = first < stop ? first + 1 : stop;
        Paint(pos, end, w.lastAngle, ahead);
        if (first == stop) return;
        const int joined = decision.e;
        if (Take(decision, w) != Outcome::Joined) return;
        const int partner = positionOf_[size_t(Partner(joined))];
        if (partner >= end) ahead.push_back(partner);
        pos = end;
    }
}

// What the look-ups in the cells read of the row's end, once for each look-up.
DashFinder::Reach DashFinder::ReachOf(const Walk& w) const {
    Reach r;
    r.x = w.endX;
    r.y = w.endY;
    r.reach = reach_;
    r.lastTurn = std::fabs(w.lastAngle);
    // In whole columns, a dash lying below this (and within the rows the keys round
    // alike) has every later one of its column lying further below than the reach.
    r.beneath = columnsOnly_ ? r.y + r.reach + 2.0 : std::numeric_limits<double>::infinity();
    // What the walk's tests of distance and direction read of the row, for the gathering.
    r.maxGap = maxGap_;
    r.gapSquare = r.maxGap * r.maxGap;
    r.bounded = r.maxGap >= 0.0;
    r.lastX = T().x[w.last];
    r.lastY = T().y[w.last];
    r.bound = kOffTheLineBound * kOffTheLineBound;
    r.lineSin = w.lineSin;
    r.lineCos = w.lineCos;
    r.left = CellAlong(r.x - r.reach, cellsLeft_, perCell_, columns_);
    r.right = CellAlong(r.x + r.reach, cellsLeft_, perCell_, columns_);
    r.top = CellAlong(r.y - r.reach, cellsTop_, perCell_, rows_);
    r.bottom = CellAlong(r.y + r.reach, cellsTop_, perCell_, rows_);
    return r;
}

// The positions of cell c's dashes from `pos` on and before `first` that the walk could take, into
// `asked`; how many.
int DashFinder::Gather(size_t c, int pos, int first, const Reach& r, int* asked) {
    const double x = r.x, y = r.y, reach = r.reach, lastTurn = r.lastTurn, beneath = r.beneath;
    const auto above = [beneath](const CellDash* d) {
        return !(d->y > beneath && d->y >= 1.0 && d->y < 65000.0);
    };
    const int begin = cellStart_[c], count = cellStart_[c + 1] - begin;
    const CellDash* const end = cellDashes_.data() + begin + count;
    const int* const positions = cellPositions_.data() + begin;
    const CellDash* d = cellDashes_.data() + begin +
                        (columnsOnly_ ? FromCursor(c, positions, count, pos) : Before(positions, count, pos));
    // Each cell's dashes ascend: past the first found, none can come before it.
    // A dash that is not a dot keeps its angle through the pass, and one turning
    // away from the row is passed as the walk's own test would pass it. Which of
    // them lie out of reach or turn away is as good as random: the rest are
    // gathered by counting, then asked in turn.
    int gathered = 0;
    const CellDash* const dashes = cellDashes_.data();
    for (; d != end && d->position < first && above(d); ++d) {
        const double turn = std::fabs(lastTurn - d->turn);
        const bool near = (std::fabs(d->x - x) <= reach) & (std::fabs(d->y - y) <= reach);
        const bool along = d->dot | (turn < 15.0) | (turn > 165.0);
        asked[gathered] = int(d - dashes);
        gathered += int(near & along);
    }
    // The walk's own tests of a dash's distance and of its direction off the
    // row's line, on the places the cell keeps: a dash whose place or
    // partner's moved since is looked at always (Relook, SetPlace), so only
    // dashes the walk would pass are left out, most of those gathered (five in
    // six on the A1 sheet), and none of them ends the row (it lies before
    // `stop`). Their positions are kept in the gathered's room.
    const double maxGap = r.maxGap, gapSquare = r.gapSquare, lastX = r.lastX, lastY = r.lastY,
                 bound = r.bound;
    const bool bounded = r.bounded;
    int kept = 0;
    for (int i = 0; i < gathered; ++i) {
        const CellDash& c = dashes[asked[i]];
        const double gapX = std::fabs(c.x - x), gapY = std::fabs(c.y - y);
        const bool touching = (gapX <= kCoincident) & (gapY <= kCoincident);
        const bool beyond = bounded & (gapX * gapX + gapY * gapY > gapSquare * (1.0 + 1e-9));
        const bool far = (!touching) & ((std::max(gapX, gapY) > maxGap) | beyond);
        // DashOffTheLine of the direction from the partner to the row's last.
        const double dx = lastX - c.partnerX, dy = lastY - c.partnerY;
        const double across = r.lineSin * dx - r.lineCos * std::fabs(dy);
        const bool off = across * across > bound * (dx * dx + dy * dy);
        asked[kept] = c.position;
        kept += int(!far & !off);
    }
    return kept;
}

// Decide for the look-ups, changing nothing, so that the points near the row's end can be
// asked in any order and only the first to end or take the row acts (a dot's angle is given
// with the walk's paint: the row's last angle, which is the angle of the row's last member).
// By arithmetic: which of a candidate's tests refuse it is as good as random, and each was a
// jump mispredicted as often; all of them are worked out and one jump taken on their outcome.
DashFinder::Decision DashFinder::DecideBySelects(int pos, const Walk& w) {
    Decision d;
    const Visit& visit = visits_[size_t(pos)];
    const int e = visit.point();
    const uint8_t tests = visit.tests();
    const double maxGap = maxGap_;
    const bool classFirst = (tests & kClassFirst) != 0;
    if (classFirst & (visit.y > w.endY + maxGap)) {
        d.outcome = Outcome::Ended;
        return d;
    }
    const bool dot = (tests & kDot) != 0;
    const int last = w.last;
    const double angleLast = w.lastAngle;
    const double angleE = Select(dot, w.lastAngle, T().angle[e]);
    const double length = T().length[e];
    const double gapX = std::fabs(visit.x - w.endX), gapY = std::fabs(visit.y - w.endY);
    const bool touching = (gapX <= kCoincident) & (gapY <= kCoincident);
    const double turn = std::fabs(std::fabs(angleLast) - std::fabs(angleE));
    const bool shaped = classFirst & ((turn < 15.0) | (turn > 165.0));
    const bool fits = shaped | ((T().kind[e] < SegmentKindDropped) & (length <= kLooseDotLength));
    // DashBeyondGap's bounds on the sum of squares; what they leave it decides.
    const double squares = gapX * gapX + gapY * gapY, gap = maxGap * maxGap;
    const bool bounded = maxGap >= 0.0;
    const bool beyond = bounded & (squares > gap * (1.0 + 1e-9)),
               within = bounded & (squares < gap * (1.0 - 1e-9));
    const int f = Partner(e);
    const bool refused = ((tests & kDashLength) == 0) | (!fits) |
                         ((!touching) & ((std::max(gapX, gapY) > maxGap) | beyond)) |
                         (touching & (T().length[last] + length > maxDash_));
    if (refused) return d;
    if (!touching && !within && DashBeyondGap(gapX, gapY, maxGap)) return d;
    const double dx = T().x[last] - T().x[f], dy = T().y[last] - T().y[f];
    // Nine in ten dashes that get this far on the A1 sheet lie beside the row's line, not
    // along it, which the row's last angle alone tells.
    if (DashOffTheLine(dx, dy, w.lineSin, w.lineCos)) return d;
    if (!DashInLine(dx, dy, angleLast, angleE)) return d;
    return Joins(d, e, f, length, angleE);
}

// The first position from `from` on whose first point of the class lies below `below`
// (n_ + 1 when none does).
int DashFinder::FirstBeyond(int from, double below) const {
    if (from > n_) return n_ + 1;
    // A point whose row of keys lies above that of `below` lies above it, the keys rounding
    // the rows as they come: the search starts at the first block reaching the group of rows
    // of `below`, or at the first moved point before it, whose key no longer tells its row.
    if (!blockOfRows_.empty()) {
        const uint32_t row = RasterPlace(below);
        if (row > firstRow_) {
            const size_t g = std::min(size_t((row - firstRow_) >> rowShift_), blockOfRows_.size() - 1);
            int start = (blockOfRows_[g] - 1) << kBeyondShift;
            if (start > from) {
                const auto moved = std::lower_bound(movedPositions_.begin(), movedPositions_.end(), from);
                if (moved != movedPositions_.end()) start = std::min(start, *moved);
                from = std::max(from, start);
                if (from > n_) return n_ + 1;
            }
        }
    }
    const auto found = [&](int first) {
        // The whole block's tests at once, those before `first` and past the table left out
        // (the visits run a block past the table).
        const int block = first & ~((1 << kBeyondShift) - 1);
        const Visit* const v = visits_.data() + block;
        // Beyond(v) > below: a first point whose row, a number, lies below.
        unsigned beyond = 0;
        for (int i = 0; i < (1 << kBeyondShift); ++i)
            beyond |= (v[i].pointAndTests & kClassFirst & unsigned(v[i].y > below)) << i;
        beyond &= ~0u << (first - block);
        beyond &= n_ - block >= (1 << kBeyondShift) - 1 ? ~0u : (2u << (n_ - block)) - 1;
        return beyond != 0 ? block + std::countr_zero(beyond) : 0;
    };
    const double* const tree = beyond_.data();
    // A block whose leaf lies above `below` holds no point ending the walk (the leaf is the
    // block's most, its points as they are now): its tests need not be read.
    if (tree[beyondLeaves_ + (from >> kBeyondShift)] > below)
        if (const int k = found(from); k != 0) return k;
    // The blocks after the one `from` lies in: the first few in turn (a row's end usually lies
    // a few blocks on, and a run of leaves read in order costs less than a climb and descent
    // of the tree whose every step may go either way), the rest through the tree.
    const double* const leaf = tree + beyondLeaves_;
    const int last = n_ >> kBeyondShift;
    int b = (from >> kBeyondShift) + 1;
    for (const int near = std::min(last, b + kBlocksInTurn - 1); b <= near; ++b)
        if (leaf[b] > below) {
            const int k = found(b << kBeyondShift);
            return k != 0 ? k : n_ + 1;
        }
    if (b > last) return n_ + 1;
    size_t i = size_t(beyondLeaves_ + b - 1);
    for (;;) {
        while ((i & 1) != 0)
            i >>= 1;
        if (i == 0) return n_ + 1;
        ++i;
        if (tree[i] > below) break;
    }
    while (i < size_t(beyondLeaves_)) {
        i *= 2;
        if (!(tree[i] > below)) ++i;
    }
    const int k = found(int(i - size_t(beyondLeaves_)) << kBeyondShift);
    return k != 0 ? k : n_ + 1;
}

// Before(positions, count, pos) for the whole column c, from where the column's last look-up
// left off: the walks move down the order, mostly by a few of a column's dashes if any, where
// a halving over the column was a chain of loads each waiting on the last.
int DashFinder::FromCursor(size_t c, const int* positions, int count, int pos) {
    int i = cursor_[c];
    while (i > 0 && positions[i - 1] >= pos)
        --i;
    while (i + 8 <= count && positions[i + 7] < pos)
        i += 8;
    while (i < count && positions[i] < pos)
        ++i;
    cursor_[c] = i;
    return i;
}

// How many of the ascending positions lie before `pos`, by halving the span with selects: a
// handful of steps, each without a jump (where a cell's dozen or so positions are as likely
// to end the search at one place as another).
int DashFinder::Before(const int* positions, int count, int pos) {
    if (count == 0) return 0;
    const int* base = positions;
    for (int n = count; n > 1;) {
        const int half = n / 2;
        base = base[half] < pos ? base + half : base;
        n -= half;
    }
    return int(base - positions) + (*base < pos ? 1 : 0);
}

// The dots at the positions from `from` up to `to` (not included) that the walk passes take
// the row's angle, as the walk through the band gives it, the positions in `skip` (the row's
// members) left as they are. The paint is laid on the fewest ranges of the tree of the dots
// that cover them; a dot's angle is the latest paint over it, given when it is read or stops
// being a dot, and at the end.
void DashFinder::Paint(int from, int to, double angle, const std::vector<int>& skip) {
    if (from >= to) return;
    paints_.push_back(angle);
    const uint32_t paint = uint32_t(paints_.size() - 1);
    const int* const dotsBefore = dotsBefore_.data();
    const auto index = [dotsBefore](int position) { return dotsBefore[position]; };
    int l = from;
    // The members' positions are few and out of order.
    for (;;) {
        int next = to;
        for (const int s : skip)
            if (s >= l && s < next) next = s;
        if (l < next) Lay(index(l), index(next), paint);
        if (next >= to) break;
        l = next + 1;
    }
    double* const angles = T().angle;
    for (auto it = std::lower_bound(eager_.begin(), eager_.end(), from); it != eager_.end() && *it < to;
         ++it) {
        const Visit& v = visits_[size_t(*it)];
        if ((v.tests() & kDot) != 0 && std::find(skip.begin(), skip.end(), *it) == skip.end())
            angles[v.point()] = angle;
    }
}

void DashFinder::Lay(int from, int to, uint32_t paint) {
    uint32_t* const laid = laid_.data();
    // Whether a range's edge is a right or left child is as good as random: the paint is laid
    // on it or its own kept, by a mask (the right edge stays within the tree: it lies below
    // the dots' count past the leaves).
    for (size_t l = size_t(from + dotLeaves_), r = size_t(to + dotLeaves_); l < r; l >>= 1, r >>= 1) {
        const uint32_t left = uint32_t(l & 1), right = uint32_t(r & 1);
        laid[l] ^= (laid[l] ^ paint) & (0u - left);
        l += left;
        r -= right;
        laid[r] ^= (laid[r] ^ paint) & (0u - right);
    }
}

// The angle of the point at the position as the walks through the band would have left it.
double DashFinder::PaintedAngle(int position) {
    if (const int d = DotIndex(position); d >= 0) GivePaint(d);
    return T().angle[visits_[size_t(position)].point()];
}

// The latest paint over the dot since its point was last given one, given.
void DashFinder::GivePaint(int d) {
    uint32_t latest = 0;
    for (size_t i = size_t(d + dotLeaves_); i >= 1; i >>= 1)
        latest = std::max(latest, laid_[i]);
    if (latest > given_[size_t(d)]) {
        T().angle[visits_[size_t(dotPositions_[size_t(d)])].point()] = paints_[latest];
        given_[size_t(d)] = latest;
    }
}

void DashFinder::GiveThePaintedAngles() {
    // Each range's paint handed down to the dots under it, the latest kept.
    uint32_t* const laid = laid_.data();
    for (size_t i = 2; i < size_t(dotLeaves_) + dotPositions_.size(); ++i)
        laid[i] = std::max(laid[i], laid[i >> 1]);
    for (size_t d = 0; d < dotPositions_.size(); ++d) {
        const uint32_t paint = laid[d + size_t(dotLeaves_)];
        if (paint > given_[d]) T().angle[visits_[size_t(dotPositions_[d])].point()] = paints_[paint];
    }
}

} // namespace dash_rows
