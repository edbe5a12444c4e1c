// The dash finder's state and the declarations of its stages, which the dash_*.cpp files beside it hold.
#pragma once

#include "vectorize/optimiser/dash_measures.h"
#include "vectorize/optimiser/dash_position_tests.h"
#include "vectorize/optimiser/point_grid.h"
#include "vectorize/optimiser/state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace dash_rows {

inline constexpr double kCoincident = 0.1;
inline constexpr int kRowStepLimit = 3996; // below the step table's own limit, so it never hands a path on

inline SegmentTableState& T() {
    return SegmentTable;
}

inline int Partner(int p) {
    return (p & 1) ? p + 1 : p - 1;
}

// What the walk down the sorted order reads of the point at one position, kept in the order of the
// walk: a row's walk passes every point of a band of rows across the sheet, and reading them from
// the table's separate arrays in point order is a cache miss per field.
// The point's kind and length are read only through the tests they give, so a visit holds the
// tests beside the point's number, and 24 bytes hold all the walk reads of it.
struct Visit {
    double x = 0.0, y = 0.0;
    uint32_t pointAndTests = 0; // the point (0: the position holds none) above four bits of tests
    int row = 0;                // the last row the point was taken into
    [[nodiscard]] int point() const { return int(pointAndTests >> 4); }
    // What the walk over passed points asks of the point, from its kind and length.
    [[nodiscard]] uint8_t tests() const { return uint8_t(pointAndTests & 15u); }
};
static_assert(sizeof(Visit) == 24);
static_assert(SegmentTableCapacity < (1 << 28));

struct Member {
    int point = 0; // the end the row reached first
    int partner = 0;
    int16_t kind = 0; // as it was before the row took it
};

class DashFinder {
  public:
    explicit DashFinder(int klass);
    void Run();

  private:
    // Every change of a point the walk reads goes through here, into the table and every position
    // holding the point.
    // What a change touches of the blocks' records: nothing (the row a visit was taken into),
    // the first points of the class (a kind), or everything (a place and length).
    enum class Touches { Nothing, Kind, Place };
    template <typename Change> void Update(int p, Change change, Touches touches) {
        if (p < 1 || p > n_) return;
        if (touches != Touches::Nothing) ++changes_;
        const auto changed = [&](int position) {
            Visit& v = visits_[size_t(position)];
            const uint8_t before = v.tests();
            change(v);
            constexpr uint32_t kStarts = kClassFirst | kDashLength;
            uint64_t& bits = startBits_[size_t(position) >> 6];
            const uint64_t bit = 1ull << (position & 63);
            bits = (v.pointAndTests & kStarts) == kStarts ? bits | bit : bits & ~bit;
            if (lookUp_) {
                if (touches != Touches::Nothing) Relook(position, before, touches == Touches::Place);
                return;
            }
            Block& block = blocks_[size_t(position) >> kBlockShift];
            // A kind changes no dash or dot; a first point that stops being one leaves its block's
            // lowest first point as it was, which only looks at the block more closely.
            if (touches == Touches::Kind && (v.tests() & kClassFirst) != 0 && v.y > block.lowestFirst)
                block.lowestFirst = v.y;
            if (touches == Touches::Place) Summarize(size_t(position) >> kBlockShift);
        };
        const int s = positionOf_[size_t(p)];
        if (s != 0) changed(s);
        for (const auto& [point, position] : repeated_)
            if (point == p) changed(position);
    }
    // The column of x among the 64 across the table, the edge ones for anything beyond them: a
    // larger x never lies in a column further left.
    [[nodiscard]] int ColumnOf(double x) const {
        if (!(columnWidth_ > 0.0)) return 0;
        const double c = (x - columnsLeft_) / columnWidth_;
        if (!(c >= 0.0)) return 0;
        return c >= 63.0 ? 63 : int(c);
    }
    void SetKind(int p, int16_t kind) {
        T().kind[p] = kind;
        Update(
            p, [this](Visit& v) { Retest(v); }, Touches::Kind);
    }
    void TakeIntoRow(int p) {
        Update(
            p, [this](Visit& v) { v.row = rowId_; }, Touches::Nothing);
    }

    // Bit r % 64 for each row r from `from` to `to` (one or two rows).
    static uint64_t RowBits(uint32_t from, uint32_t to) {
        return (1ull << (from & 63)) | (1ull << (to & 63));
    }

    // What a row's walk keeps of the row in hand.
    struct Walk {
        int end = 0, last = 0;
        double endX = 0.0, endY = 0.0, lastAngle = 0.0;
        int isolated = 0;
        bool secondIsolated = false;
        int dots = 0;
        int q = 0; // the start's far end while its freedom is not yet asked (0 once counted)
        // The sine and cosine of the size of lastAngle in radians, for DashOffTheLine.
        double lineSin = 0.0, lineCos = 1.0;
        void SetLastAngle(double angle) {
            lastAngle = angle;
            DashLineOf(angle, &lineSin, &lineCos);
        }
    };
    enum class Outcome { Passed, Joined, Ended };
    // What the walk decides at a point, before anything changes.
    struct Decision {
        Outcome outcome = Outcome::Passed;
        bool counted = false; // the dash's freedom counts for the row
        bool freeE = false, freeF = false;
        int e = 0, f = 0;
        double length = 0.0, angle = 0.0;
    };

    // The set-up and the records it keeps in step with every change (dash_setup.cpp).
    void Retest(Visit& v) const;
    void Summarize(size_t b);
    [[gnu::noinline]] void WalkTheOrderOnce(bool* allNear, bool* ascending, bool* every);
    void BeginLists();
    void PrepareLookUps();
    void SetPlace(int p, double x, double y, double length);
    void Relook(int position, uint8_t before, bool moved);
    // Whether an end is free of other ends (dash_freedom.cpp).
    bool Free(int p);
    [[nodiscard]] int FreeByKeys(int p) const;
    [[nodiscard]] int FirstKeyFrom(uint32_t key) const;
    // The rows' walk, and its decisions through the band (dash_walk.cpp).
    void Row(int a);
    void CountStart(Walk& w);
    void AppendStep(int from, int to);
    Decision Decide(int pos, const Walk& w);
    Decision Joins(Decision d, int e, int f, double length, double angleE);
    Outcome Take(const Decision& d, Walk& w);
    int PassOver(int position, double endX, double endY, double lastAngle) const;
    // The walk by look-ups: row ends, candidate dashes and the dots' paint (dash_look_ups.cpp).
    void LookUpWalk(int pos, Walk& w, int start);
    // What the cells' look-ups read of the row's end: its place and reach, the cells that reach
    // touches, and what the walk's tests of distance and direction read of the row.
    struct Reach {
        double x = 0.0, y = 0.0, reach = 0.0, lastTurn = 0.0, beneath = 0.0;
        double maxGap = 0.0, gapSquare = 0.0, lastX = 0.0, lastY = 0.0, bound = 0.0, lineSin = 0.0,
               lineCos = 0.0;
        bool bounded = false;
        int left = 0, right = 0, top = 0, bottom = 0;
    };
    [[gnu::always_inline]] inline Reach ReachOf(const Walk& w) const;
    [[gnu::always_inline]] inline int Gather(size_t c, int pos, int first, const Reach& r, int* asked);
    Decision DecideBySelects(int pos, const Walk& w);
    [[nodiscard]] int FirstBeyond(int from, double below) const;
    [[nodiscard]] int FromCursor(size_t c, const int* positions, int count, int pos);
    [[nodiscard]] static int Before(const int* positions, int count, int pos);
    void Paint(int from, int to, double angle, const std::vector<int>& skip);
    void Lay(int from, int to, uint32_t paint);
    double PaintedAngle(int position);
    void GivePaint(int d);
    void GiveThePaintedAngles();
    // A row's end: refused, or reduced to the pieces that replace it (dash_row_pieces.cpp).
    void Close(const std::vector<Member>& row, int isolated, bool secondIsolated, int dots, double startX,
               double startY, int end);

    // What the walk through the band does at a position holding a point not of the row: the row
    // ends there, or takes the point, or passes it (a dot takes the row's last angle).
    Outcome Look(int pos, Walk& w) { return Take(Decide(pos, w), w); }

    // What ends a walk at the position: a first point of the class lying below the row it may
    // reach (never a position whose row is no number).
    static double Beyond(const Visit& v) {
        return (v.tests() & kClassFirst) != 0 && v.y == v.y ? v.y : -std::numeric_limits<double>::infinity();
    }
    static double Select(bool yes, double a, double b) { return SelectDouble(yes, a, b); }
    // The column or row of the cells a coordinate lies in, the edge ones for any beyond them.
    // A larger coordinate never lies in an earlier cell, which is all the look-ups need of them.
    [[nodiscard]] static int CellAlong(double v, double from, double perWidth, int cells) {
        const double c = (v - from) * perWidth;
        return !(c >= 0.0) ? 0 : c >= double(cells - 1) ? cells - 1 : int(c);
    }
    [[nodiscard]] int CellOf(double x, double y) const {
        return CellAlong(y, cellsTop_, perCell_, rows_) * columns_ +
               CellAlong(x, cellsLeft_, perCell_, columns_);
    }
    static void Insert(std::vector<int>& sorted, int position) {
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), position);
        if (at == sorted.end() || *at != position) sorted.insert(at, position);
    }
    static bool Holds(const std::vector<int>& sorted, int position) {
        return std::binary_search(sorted.begin(), sorted.end(), position);
    }
    // The index of the position among the dots listed first, or -1.
    [[nodiscard]] int DotIndex(int position) const {
        const int d = dotsBefore_[size_t(position)];
        return size_t(d) < dotPositions_.size() && dotPositions_[size_t(d)] == position ? d : -1;
    }

    // The positions in blocks of kBlock, block b holding positions b * kBlock onwards.
    static constexpr int kBlockShift = 3, kBlock = 1 << kBlockShift;
    // Coordinates beyond this are left to the walk itself.
    static constexpr double kFarCoordinate = 1e9;
    struct Block {
        uint64_t dashColumns = 0;                                      // bit c: a dash lies in column c
        double lowestFirst = -std::numeric_limits<double>::infinity(); // the largest y of a first point
        bool far = false;                                              // a dash's x is far off or no number
        uint32_t dots = 0; // bit i: the position b * kBlock + i is a dot
    };
    // A dash the walk may take: a first point of the class, or a loose dot of a dash's length
    // whose kind is not dropped. No other fits a row, so none joins one and changes its kind or
    // length: the walk passes it whenever it asks. Most of the dots the look-ups would ask are
    // dropped ones the passes before left in the table; one given a kind again, as a refused
    // row's partner end may be, is looked at always from then on (Relook).
    [[nodiscard]] static bool Listed(const Visit& v) {
        const uint8_t tests = v.tests();
        return (tests & kDashLength) != 0 &&
               ((tests & kClassFirst) != 0 || ((tests & kLooseDot) != 0 && Live(v.point())));
    }
    [[nodiscard]] static bool Live(int p) { return T().kind[p] < SegmentKindDropped; }
    struct CellDash {
        double x, y;
        double turn;               // the size of a longer dash's angle
        double partnerX, partnerY; // the place of the dash's other end
        int position;
        bool dot;
    };
    // The finders' tables, kept from one finder to the next (the optimiser makes two a batch):
    // taken afresh they were pages of the heap to be had and touched anew each time. Each finder
    // fills or clears every one it reads.
    struct Rooms {
        std::vector<int> positionOf;
        std::vector<Member> row;
        std::vector<Visit> visits;
        std::vector<std::pair<int, int>> repeated;
        std::vector<Block> blocks;
        std::vector<int> near;
        std::vector<double> beyond;
        std::vector<int> cellStart, cellPositions, cellFilled, dotPositions, dotsBefore, dashPositions, eager,
            ahead, alwaysLook, candidates, cursor;
        std::vector<CellDash> cellDashes;
        std::vector<uint32_t> laid, given, keys;
        std::vector<int> moved, blockOfRows, movedPositions;
        std::vector<uint8_t> hasMoved, listed;
        std::vector<uint64_t> startBits;
        std::vector<double> paints;
    };
    static Rooms& TheRooms() {
        thread_local Rooms rooms;
        return rooms;
    }

    int16_t klass_;
    int n_;
    int maxDash_;
    int maxGap_;
    Rooms& rooms_ = TheRooms();
    std::vector<int>& positionOf_ = rooms_.positionOf;
    std::vector<Member>& row_ = rooms_.row;      // the row in hand
    std::vector<Visit>& visits_ = rooms_.visits; // by sorted position
    std::vector<std::pair<int, int>>& repeated_ =
        rooms_.repeated; // (point, position) of a point's later positions
    int rowId_ = 0;
    uint64_t changes_ = 0; // the changes of a kind or a place so far
    std::vector<Block>& blocks_ = rooms_.blocks;
    double columnsLeft_ = 0.0, columnWidth_ = 0.0; // 0 wide: no columns, no block passed whole
    std::optional<PointGrid> grid_;                // made when a freedom test needs it
    std::vector<uint32_t>& keys_ = rooms_.keys;    // by position: rows above columns, as the sort rounds them
    std::vector<int>& moved_ = rooms_.moved;       // the points moved since the keys were taken
    std::vector<uint8_t>& hasMoved_ = rooms_.hasMoved; // by point: 1 when in moved_
    uint64_t movedRows_ = 0;                           // bit r % 64 for each row a moved point was moved to
    bool ordered_ = false;                             // the order holds every point once, by ascending keys
    bool byKeys_ = false;                              // the freedom tests read the keys
    bool columnsOnly_ = false; // the cells are whole columns, their dashes by ascending rows
    static constexpr size_t kMovedLimit = 32;
    std::vector<int>& near_ = rooms_.near; // room for the points a freedom test finds
    bool lookUp_ = false;                  // the walks look their points up instead of going through the band
    static constexpr int kBeyondShift = 3, kBlocksInTurn = 32;
    int beyondLeaves_ = 1, dotLeaves_ = 1;
    std::vector<double>& beyond_ =
        rooms_.beyond; // the tree of Beyond's most by blocks, block b at beyondLeaves_ + b
    double reach_ = 1.0, cellsLeft_ = 0.0, cellsTop_ = 0.0, cellWidth_ = 2.0, perCell_ = 0.5;
    int columns_ = 1, rows_ = 1;
    std::vector<int>& cellStart_ = rooms_.cellStart; // cell c's dashes at cellStart_[c] .. cellStart_[c + 1]
    std::vector<CellDash>& cellDashes_ = rooms_.cellDashes;  // by cell, ascending positions within one
    std::vector<int>& cellPositions_ = rooms_.cellPositions; // their positions, side by side
    std::vector<int>& cellFilled_ = rooms_.cellFilled;
    std::vector<int>& dotPositions_ = rooms_.dotPositions; // the dots when the finder began, ascending
    std::vector<int>& dotsBefore_ = rooms_.dotsBefore; // by position: how many of those dots lie before it
    std::vector<int>& dashPositions_ = rooms_.dashPositions;
    std::vector<int>& eager_ = rooms_.eager;      // ascending: points painted as the walks pass them
    std::vector<uint32_t>& laid_ = rooms_.laid;   // the latest paint laid on each range of the tree of dots
    std::vector<uint32_t>& given_ = rooms_.given; // by dot: the latest paint its point was given
    std::vector<double>& paints_ = rooms_.paints; // the angles painted, 0 none
    std::vector<int>& ahead_ = rooms_.ahead;
    std::vector<int>& alwaysLook_ = rooms_.alwaysLook; // ascending: moved or changed shape
    std::vector<int>& candidates_ = rooms_.candidates; // room for a cell's dashes the walk asks
    std::vector<int>& cursor_ = rooms_.cursor;         // by cell: where its last look-up left off
    std::vector<uint8_t>& listed_ = rooms_.listed;     // by position: 1 in a cell or always looked at
    // By group of 1 << rowShift_ rows of keys from firstRow_: 1 + the first block whose last
    // position lies in the group or later.
    std::vector<int>& blockOfRows_ = rooms_.blockOfRows;
    uint32_t firstRow_ = 0;
    int rowShift_ = 0;
    std::vector<int>& movedPositions_ = rooms_.movedPositions; // ascending: the positions of moved_
    // Bit s % 64 of word s / 64: the position s starts a row.
    std::vector<uint64_t>& startBits_ = rooms_.startBits;
};

} // namespace dash_rows
