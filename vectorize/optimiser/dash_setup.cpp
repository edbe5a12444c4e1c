// The dash finder's set-up: its walk of the sorted order, the look-ups' lists and cells, and keeping them in
// step.
#include "vectorize/optimiser/dash_finder.h"

#include "core/geometry/state.h"
#include "core/settings/state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace dash_rows {

DashFinder::DashFinder(int klass)
    : klass_(static_cast<int16_t>(klass)),
      n_(std::clamp(SegmentTable.SegmentPointCount & ~1, 0, SegmentTableCapacity)),
      maxDash_(VectorizationSettings.MaxDashLength), maxGap_(VectorizationSettings.MaxGapLength) {
    // One walk of the order gives each position its visit, each point its first position and
    // the later positions of a point that comes again: the visits are laid down in the walk's
    // own order, none zeroed first.
    positionOf_.assign(size_t(n_) + 3, 0);
    repeated_.clear();
    blocks_.clear();
    bool allNear = true;
    // Each position's raster key as the sort makes it, and whether they ascend.
    keys_.resize(size_t(n_) + 2);
    keys_[0] = 0;
    keys_[size_t(n_) + 1] = std::numeric_limits<uint32_t>::max();
    bool ascending = true, every = true;
    WalkTheOrderOnce(&allNear, &ascending, &every);
    moved_.clear();
    movedPositions_.clear();
    hasMoved_.assign(size_t(n_) + 1, 0);
    ordered_ = every && ascending && repeated_.empty();
    // The freedom tests read the order while it holds every point once by ascending keys;
    // the grid is made only when one cannot.
    byKeys_ = ordered_;
    if (!byKeys_) grid_.emplace(n_);
    // A point held at two positions would need both kept in step in the look-ups below, and
    // a row's end far off or no number finds every dash within its gap; such tables go
    // through the band instead, over the blocks' record.
    lookUp_ = repeated_.empty() && allNear;
    if (lookUp_) {
        PrepareLookUps();
        return;
    }
    // The columns of the table's width, for the blocks' record of where their dashes lie (only
    // the walk through the band reads them). A position without a point counts at x = 0, as
    // its empty visit stands.
    double least = std::numeric_limits<double>::infinity(), most = -least;
    for (int s = 1; s <= n_; ++s)
        if (const double x = visits_[size_t(s)].x; std::fabs(x) < kFarCoordinate) {
            least = std::min(least, x);
            most = std::max(most, x);
        }
    if (least < most) {
        columnsLeft_ = least;
        columnWidth_ = (most - least) / 64.0;
    }
    blocks_.resize(size_t(n_ >> kBlockShift) + 1);
    for (size_t b = 0; b < blocks_.size(); ++b)
        Summarize(b);
}

// From the table, which every change writes before it reaches the visits.
void DashFinder::Retest(Visit& v) const {
    const int p = v.point();
    const double length = T().length[p];
    const unsigned tests = ((p & 1) != 0 && T().kind[p] == klass_ ? kClassFirst : 0) |
                           (length >= 1.0 && length <= maxDash_ ? kDashLength : 0) |
                           (length <= kDotLength ? kDot : 0) | (length <= kLooseDotLength ? kLooseDot : 0);
    v.pointAndTests = uint32_t(p) << 4 | tests;
}

// What the walk over passed points can find in one block of positions, from the visits as
// they are now (a visit's row does not count: a member of the row is only skipped).
void DashFinder::Summarize(size_t b) {
    Block block;
    const int from = std::max(1, int(b << kBlockShift)),
              to = std::min(n_, int(b << kBlockShift) + kBlock - 1);
    for (int s = from; s <= to; ++s) {
        const Visit& v = visits_[size_t(s)];
        const uint8_t tests = v.tests();
        if (tests == 0) continue;
        if ((tests & kClassFirst) != 0 && v.y > block.lowestFirst) block.lowestFirst = v.y;
        if ((tests & kDashLength) != 0) {
            if (!(std::fabs(v.x) < kFarCoordinate)) block.far = true;
            block.dashColumns |= 1ull << ColumnOf(v.x);
        }
        if ((tests & kDot) != 0) block.dots |= 1u << unsigned(s & (kBlock - 1));
    }
    blocks_[b] = block;
}

// The set-up's one walk of the order: each visit laid down with its tests (by arithmetic: a
// kind, length and point's side are as good as random down the sorted order), key and place
// among the points, and at once its block's leaf of the tree of Beyond, its place among the
// dots and the listed dashes, and its bit among the rows' starts, while the point's kind and
// length are in hand. The lists serve only the look-ups, made when the table allows them.
void DashFinder::WalkTheOrderOnce(bool* allNear, bool* ascending, bool* every) {
    const int n = n_;
    // Room for every position and a block past the last, taken without filling what a
    // finder before left (each entry is written below).
    visits_.resize(size_t(n) + 1 + (1 << kBeyondShift));
    Visit* const visits = visits_.data();
    visits[0] = Visit{};
    for (size_t k = size_t(n) + 1; k < visits_.size(); ++k)
        visits[k] = Visit{};
    BeginLists();
    dotPositions_.resize(size_t(n));
    dashPositions_.resize(size_t(n));
    startBits_.resize(size_t(n) / 64 + 1);
    double* const leaf = beyond_.data() + beyondLeaves_;
    int* const dots = dotPositions_.data();
    int* const dashes = dashPositions_.data();
    int* const before = dotsBefore_.data();
    uint32_t* const keys = keys_.data();
    int* const positionOf = positionOf_.data();
    const int* const sorted = PointSort.SortIndexArray;
    PositionTests measure(klass_, maxDash_, kFarCoordinate);
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    constexpr uint32_t kStarts = kClassFirst | kDashLength;
    // What a position adds to the lists and the starts, by its tests and whether its kind is
    // not dropped (16): bit 0 a dot, 1 a listed dash (as Listed), 2 a row's start.
    uint8_t adds[32];
    for (unsigned i = 0; i < 32; ++i) {
        const unsigned tests = i & 15, live = i >> 4;
        const unsigned listed = (tests >> 1) & (tests | ((tests >> 3) & live)) & 1u;
        adds[i] = uint8_t(((tests >> 2) & 1u) | listed << 1 | unsigned((tests & kStarts) == kStarts) << 2);
    }
    size_t dotCount = 0, dashCount = 0;
    bool all = true;
    uint32_t lastKey = 0;
    unsigned up = 1;
    // By words of 64 positions, each of blocks of 1 << kBeyondShift.
    for (int word = 0; word <= n; word += 64) {
        uint64_t starts = 0;
        for (int block = word; block < word + 64 && block <= n; block += 1 << kBeyondShift) {
            double most = kNone;
            for (int s = std::max(block, 1), to = std::min(n, block + (1 << kBeyondShift) - 1); s <= to;
                 ++s) {
                const int p = sorted[s];
                unsigned add = 0;
                if (unsigned(p - 1) < unsigned(n)) [[likely]] {
                    const double x = T().x[p], y = T().y[p], length = T().length[p];
                    const int16_t kind = T().kind[p];
                    uint32_t key;
                    const unsigned tests = measure.Take(p, x, y, length, kind, &key);
                    visits[s] = {x, y, uint32_t(p) << 4 | tests, 0};
                    keys[s] = key;
                    up &= unsigned(key >= lastKey);
                    lastKey = key;
                    if (int& first = positionOf[p]; first == 0)
                        first = s;
                    else
                        repeated_.push_back({p, s});
                    most = std::max(most, Select((tests & kClassFirst) & unsigned(y == y), y, kNone));
                    add = adds[tests | unsigned(kind < SegmentKindDropped) << 4];
                } else {
                    all = false;
                    visits[s] = Visit{};
                }
                before[s] = int(dotCount);
                dots[dotCount] = s;
                dotCount += add & 1u;
                dashes[dashCount] = s;
                dashCount += (add >> 1) & 1u;
                starts |= uint64_t(add >> 2) << (s & 63);
            }
            leaf[block >> kBeyondShift] = most;
        }
        startBits_[size_t(word) >> 6] = starts;
    }
    dotPositions_.resize(dotCount);
    dashPositions_.resize(dashCount);
    *allNear = measure.AllNear();
    *ascending = up != 0;
    *every = all;
}

// The look-ups of the walk that does not go through the band: the first points of the class
// in a tree of their largest row by blocks of positions, the dashes by the cell they lie in,
// the dots' paint in a tree over the dots. A position whose point moves, or stops or starts
// being a dash or dot, is looked at always from then on (the cell it was listed under keeps
// it: a position looked at more than it needs costs time only, the walk's own tests decide).
// The tree of Beyond's most by blocks, all of them below everything, and room for the dots and
// dashes by position.
void DashFinder::BeginLists() {
    const int blocks = (n_ >> kBeyondShift) + 1;
    beyondLeaves_ = 1;
    while (beyondLeaves_ < blocks)
        beyondLeaves_ *= 2;
    beyond_.assign(size_t(2 * beyondLeaves_), -std::numeric_limits<double>::infinity());
    dotsBefore_.resize(size_t(n_) + 2);
    dotsBefore_[0] = 0;
}

// The set-up's walk of the order made the dots' and dashes' lists and the blocks' leaves
// already.
void DashFinder::PrepareLookUps() {
    double left = std::numeric_limits<double>::infinity(), right = -left, top = left, bottom = -left;
    for (const int position : dashPositions_) {
        const Visit& v = visits_[size_t(position)];
        left = std::min(left, v.x);
        right = std::max(right, v.x);
        top = std::min(top, v.y);
        bottom = std::max(bottom, v.y);
    }
    dotsBefore_[size_t(n_) + 1] = int(dotPositions_.size());
    // While the order ascends by keys, for each group of rows of keys (from the first
    // position's row), the first block of positions whose last lies in that group or later:
    // each block written at its last position's group from the last block back, and a group
    // without one given the next group's, by a mask (which blocks start a group is as good as
    // random). Groups of as many rows as keep them no more than the blocks.
    blockOfRows_.clear();
    if (ordered_ && n_ > 0) {
        const uint32_t* const keys = keys_.data();
        firstRow_ = keys[1] >> 16;
        const uint32_t rows = (keys[n_] >> 16) - firstRow_ + 1;
        const int lastBlock = n_ >> kBeyondShift;
        rowShift_ = 0;
        while ((rows >> rowShift_) > uint32_t(lastBlock) + 1)
            ++rowShift_;
        const size_t groups = size_t(((rows - 1) >> rowShift_) + 1);
        blockOfRows_.assign(groups + 1, 0);
        int* const first = blockOfRows_.data();
        for (int b = lastBlock; b >= 0; --b)
            first[((keys[std::min(n_, (b << kBeyondShift) + (1 << kBeyondShift) - 1)] >> 16) - firstRow_) >>
                  rowShift_] = b + 1;
        first[groups] = lastBlock + 2;
        for (size_t g = groups; g-- > 0;)
            first[g] |= first[g + 1] & -int(first[g] == 0);
    }
    for (int i = beyondLeaves_ - 1; i >= 1; --i)
        beyond_[size_t(i)] = std::max(beyond_[size_t(2 * i)], beyond_[size_t(2 * i + 1)]);
    dotLeaves_ = 1;
    while (dotLeaves_ < int(dotPositions_.size()) + 1)
        dotLeaves_ *= 2;
    laid_.assign(size_t(2 * dotLeaves_), 0);
    given_.assign(dotPositions_.size() + 1, 0);
    paints_.assign(1, 0.0);
    eager_.clear();
    alwaysLook_.clear();
    // Cells twice the reach of a look-up wide, so that one touches at most two a side; wider
    // where the dashes are spread so thin that the cells would outnumber them.
    const int dashes = int(dashPositions_.size());
    reach_ = std::max(double(maxGap_), kCoincident) + 1.0;
    cellsLeft_ = dashes > 0 ? left : 0.0;
    cellsTop_ = dashes > 0 ? top : 0.0;
    cellWidth_ = 2.0 * reach_;
    const double wide = dashes > 0 ? right - left : 0.0, high = dashes > 0 ? bottom - top : 0.0;
    const double most = 4.0 * dashes + 64.0;
    // While the order ascends by keys, a column's dashes ascend by rows as well: a look-up
    // ends in one at the first lying further below than it can take, and needs no rows of
    // cells (two cells for a look-up instead of four).
    columnsOnly_ = ordered_;
    const auto rowsOf = [&](double width) { return columnsOnly_ ? 1.0 : std::floor(high / width) + 1.0; };
    while ((std::floor(wide / cellWidth_) + 1.0) * rowsOf(cellWidth_) > most)
        cellWidth_ *= 2.0;
    perCell_ = 1.0 / cellWidth_;
    columns_ = int(std::floor(wide / cellWidth_)) + 1;
    rows_ = int(rowsOf(cellWidth_));
    cellStart_.assign(size_t(columns_) * size_t(rows_) + 1, 0);
    cursor_.assign(size_t(columns_) * size_t(rows_), 0);
    std::vector<int>& cellOf = cellFilled_;
    cellOf.resize(size_t(dashes));
    for (int i = 0; i < dashes; ++i) {
        const Visit& v = visits_[size_t(dashPositions_[size_t(i)])];
        cellOf[size_t(i)] = CellOf(v.x, v.y);
        ++cellStart_[size_t(cellOf[size_t(i)]) + 1];
    }
    for (size_t c = 1; c < cellStart_.size(); ++c)
        cellStart_[c] += cellStart_[c - 1];
    listed_.assign(size_t(n_) + 1, 0);
    cellDashes_.resize(size_t(dashes));
    cellPositions_.resize(size_t(dashes));
    candidates_.resize(size_t(dashes));
    for (int i = 0; i < dashes; ++i) {
        const int position = dashPositions_[size_t(i)];
        const Visit& v = visits_[size_t(position)];
        const bool dot = (v.tests() & kDot) != 0;
        const int at = cellStart_[size_t(cellOf[size_t(i)])]++;
        const double turn = std::fabs(T().angle[v.point()]);
        const int partner = Partner(v.point());
        cellDashes_[size_t(at)] = {v.x,      v.y, Select(dot, 0.0, turn), T().x[partner], T().y[partner],
                                   position, dot};
        cellPositions_[size_t(at)] = position;
        listed_[size_t(position)] = 1;
    }
    // The starts moved on to the ends while filling; each cell now starts where the one
    // before it ends.
    for (size_t c = cellStart_.size() - 1; c >= 1; --c)
        cellStart_[c] = cellStart_[c - 1];
    cellStart_[0] = 0;
}

void DashFinder::SetPlace(int p, double x, double y, double length) {
    if (grid_) {
        grid_->Move(p, x, y);
    } else {
        T().x[p] = x;
        T().y[p] = y;
    }
    if (p >= 1 && p <= n_ && hasMoved_[size_t(p)] == 0) {
        hasMoved_[size_t(p)] = 1;
        moved_.push_back(p);
        if (const int s = positionOf_[size_t(p)]; s != 0) Insert(movedPositions_, s);
    }
    movedRows_ |= RowBits(RasterKey(x, y) >> 16, RasterKey(x, y) >> 16);
    // The cells keep each dash's partner's place, which the gathering reads: the dash at the
    // other end is looked at always from then on.
    if (lookUp_)
        if (const int partner = positionOf_[size_t(Partner(p))];
            partner != 0 && listed_[size_t(partner)] != 0)
            Insert(alwaysLook_, partner);
    T().length[p] = length;
    Update(
        p,
        [&](Visit& v) {
            v.x = T().x[p];
            v.y = T().y[p];
            Retest(v);
        },
        Touches::Place);
}

void DashFinder::Relook(int position, uint8_t before, bool moved) {
    const Visit& v = visits_[size_t(position)];
    // A point left out of the cells that can now fit a row (a dropped dot given a kind again)
    // is looked at always from then on.
    if (!listed_[size_t(position)] && Listed(v)) {
        listed_[size_t(position)] = 1;
        Insert(alwaysLook_, position);
    }
    const int b = position >> kBeyondShift;
    double most = -std::numeric_limits<double>::infinity();
    for (int k = std::max(1, b << kBeyondShift),
             to = std::min(n_, (b << kBeyondShift) + (1 << kBeyondShift) - 1);
         k <= to; ++k)
        most = std::max(most, Beyond(visits_[size_t(k)]));
    size_t i = size_t(beyondLeaves_ + b);
    beyond_[i] = most;
    for (i /= 2; i >= 1; i /= 2)
        beyond_[i] = std::max(beyond_[2 * i], beyond_[2 * i + 1]);
    const uint8_t shape = kDashLength | kDot;
    if (((before ^ v.tests()) & shape) == 0 && !(moved && (v.tests() & shape) != 0)) return;
    Insert(alwaysLook_, position);
    // A dot no more keeps the paint laid on it so far; from then on the point is painted as
    // the walks pass it, whatever it is.
    if (((before ^ v.tests()) & kDot) != 0 && !Holds(eager_, position)) {
        if (const int d = DotIndex(position); d >= 0) {
            GivePaint(d);
            given_[size_t(d)] = std::numeric_limits<uint32_t>::max();
        }
        Insert(eager_, position);
    }
}

} // namespace dash_rows
