// The path-end and node move tables, their sort and application, and the raster-order sort.
#include "vectorize/tracking/move_tables.h"

#include "vectorize/tracking/raster_sort_keys.h"

#include "core/geometry/packed_sort.h"
#include "core/geometry/point_sort.h"
#include "core/geometry/state.h"
#include "vectorize/optimiser/state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>


namespace {

const double kRowWeight = std::pow(10.0, 10);

// The low 16 bits of the rounded coordinate, taken in 64 bits so no coordinate of the image
// wraps; a value no integer can hold counts as 0.
double Low16(double value) {
    const double r = RoundHalfAway(value);
    if (!std::isfinite(r) || std::fabs(r) > 9.0e18) return 0.0;
    return static_cast<double>(static_cast<int64_t>(r) & 0xFFFF);
}

int AddMove(PathEndMove* table, int* count, double fromX, double fromY, double toX, double toY) {
    if (*count >= MoveTableCapacity) return -1;
    ++*count;
    table[*count] = {fromX, fromY, toX, toY};
    return 0;
}

// First move per truncated source pixel, over entries 1..count.
struct EndMoveIndex {
    std::unordered_map<uint64_t, int> first;
    int count = 0;
    bool valid = false;
};
EndMoveIndex EndMoves;

uint64_t PixelKey(int64_t x, int64_t y) {
    return (uint64_t(uint32_t(int32_t(x))) << 32) | uint32_t(int32_t(y));
}

bool TruncatedPixel(double v, int64_t* out) {
    const double t = std::trunc(v);
    if (!std::isfinite(t) || std::fabs(t) > 2.0e9) return false;
    *out = static_cast<int64_t>(t);
    return true;
}

void IndexEndMoves(int from, int to) {
    for (int i = from; i <= to; ++i) {
        int64_t x = 0, y = 0;
        const PathEndMove& m = MoveTables.PathEndMoveTable[i];
        if (TruncatedPixel(m.fromX, &x) && TruncatedPixel(m.fromY, &y))
            EndMoves.first.emplace(PixelKey(x, y), i);
    }
}

} // namespace

void InvalidatePathEndMoveIndex() {
    EndMoves.valid = false;
}

// The index follows the table as long as every append comes through AddPathEndMove; a count it
// did not see (a table emptied or refilled behind its back) makes it start again.
void SyncEndMoveIndex() {
    const int count = std::clamp(MoveTables.PathEndMoveCount, 0, MoveTableCapacity);
    if (EndMoves.valid && count == EndMoves.count) return;
    EndMoves.first.clear();
    IndexEndMoves(1, count);
    EndMoves.count = count;
    EndMoves.valid = true;
}

const PathEndMove* FindPathEndMove(int x, int y) {
    SyncEndMoveIndex();
    const auto it = EndMoves.first.find(PixelKey(x, y));
    return it == EndMoves.first.end() ? nullptr : &MoveTables.PathEndMoveTable[it->second];
}

int AddPathEndMove(double fromX, double fromY, double toX, double toY) {
    SyncEndMoveIndex();
    const int result =
        AddMove(MoveTables.PathEndMoveTable, &MoveTables.PathEndMoveCount, fromX, fromY, toX, toY);
    if (result == 0) {
        IndexEndMoves(MoveTables.PathEndMoveCount, MoveTables.PathEndMoveCount);
        EndMoves.count = MoveTables.PathEndMoveCount;
    }
    return result;
}

int AddNodeMove(double fromX, double fromY, double toX, double toY) {
    return AddMove(MoveTables.NodeMoveTable, &MoveTables.NodeMoveCount, fromX, fromY, toX, toY);
}

double RasterOrderKey(double u, double v) {
    return Low16(u) * kRowWeight + Low16(v);
}

void SortNodeMoves() {
    MoveTablesState& m = MoveTables;
    const int count = std::clamp(m.NodeMoveCount, 0, MoveTableCapacity);
    for (int k = 1; k <= count; ++k) {
        m.NodeMoveOrder[k] = k;
        PointSort.SortKeyArray[k] = RasterOrderKey(m.NodeMoveTable[k].fromY, m.NodeMoveTable[k].fromX);
    }
    ShellSortKeys(1, count, m.NodeMoveOrder);
}

namespace {

// The rounded source row of each node move in the sorted move order (entry 0 unused), for a
// search that skips the moves far above a point; empty when the order does not hold every move
// once in rising rows within the raster's range, where only the full walk is sure.
std::vector<double> MoveRowsInOrder(int moves) {
    const MoveTablesState& m = MoveTables;
    if (moves < 1) return {};
    std::vector<double> rows(size_t(moves) + 1, 0.0);
    for (int j = 1; j <= moves; ++j) {
        const int mi = m.NodeMoveOrder[j];
        if (mi < 1 || mi > moves) return {};
        const double y = m.NodeMoveTable[mi].fromY;
        if (!(y >= 0.0 && y <= 65535.0)) return {};
        rows[size_t(j)] = RoundHalfAway(y);
        if (j > 1 && rows[size_t(j)] < rows[size_t(j - 1)]) return {};
    }
    return rows;
}

// The pixels near a node move's source, for passing over the points no source lies within 0.1 of
// (neither moved nor changing where later searches start: only a match does). A source marks every
// pixel (a point's coordinates rounded) within 0.15 of it in x and in y, so a point that a source
// lies within 0.1 of finds its pixel marked; the pixels are told by the low 9 bits of each rounded
// coordinate, so a point of another pixel sharing them only costs a search. Only points of the
// rows and columns 0 .. 65534 are passed over this way; the others are always searched.
class SourcePixels {
  public:
    explicit SourcePixels(int moves) : bits_(kWords, 0) {
        const MoveTablesState& m = MoveTables;
        for (int i = 1; i <= moves; ++i) {
            const PathEndMove& move = m.NodeMoveTable[i];
            const double x0 = std::floor(move.fromX + 0.35), x1 = std::floor(move.fromX + 0.65);
            const double y0 = std::floor(move.fromY + 0.35), y1 = std::floor(move.fromY + 0.65);
            // No number, or no pixel of the range: no point passed over can lie near it.
            if (!(x1 >= 0.0 && x0 <= kLast && y1 >= 0.0 && y0 <= kLast)) continue;
            for (double x = std::max(x0, 0.0); x <= std::min(x1, kLast); x += 1.0)
                for (double y = std::max(y0, 0.0); y <= std::min(y1, kLast); y += 1.0)
                    Mark(int(x), int(y));
        }
    }
    // Whether the point (x, y) may lie within 0.1 of a source; true for every point outside the range.
    [[nodiscard]] bool MayHold(double x, double y) const {
        if (!(x >= 0.0 && x < kLast && y >= 0.0 && y < kLast)) return true;
        const int bit = Bit(int(x + 0.5), int(y + 0.5));
        return (bits_[size_t(bit >> 6)] >> (bit & 63) & 1) != 0;
    }
    // MayHold without a jump: a point outside the range reads the bit of (0, 0) and is then held
    // all the same.
    [[nodiscard]] bool MayHoldBySelect(double x, double y) const {
        const bool inside = (x >= 0.0) & (x < kLast) & (y >= 0.0) & (y < kLast);
        const int bit = Bit(int((inside ? x : 0.0) + 0.5), int((inside ? y : 0.0) + 0.5));
        return !inside | ((bits_[size_t(bit >> 6)] >> (bit & 63) & 1) != 0);
    }

  private:
    static constexpr int kSide = 512; // pixels a side of the map, a power of two
    static constexpr size_t kWords = size_t(kSide) * kSide / 64;
    static constexpr double kLast = 65534.0;
    static int Bit(int x, int y) { return (y & (kSide - 1)) * kSide + (x & (kSide - 1)); }
    void Mark(int x, int y) {
        const int bit = Bit(x, y);
        bits_[size_t(bit >> 6)] |= uint64_t(1) << (bit & 63);
    }
    std::vector<uint64_t> bits_;
};

} // namespace

void ApplyNodeMoves(int mode) {
    MoveTablesState& m = MoveTables;
    SegmentTableState& t = SegmentTable;
    const int points = std::clamp(t.SegmentPointCount, 0, SegmentTableCapacity);
    const int moves = std::clamp(m.NodeMoveCount, 0, MoveTableCapacity);
    if (moves == 0) { // most passes record none: no point can move
        m.NodeMoveCount = 0;
        return;
    }
    const std::vector<double> rows = mode == 1 ? MoveRowsInOrder(moves) : std::vector<double>{};
    const SourcePixels sources(moves);
    // Which points may be searched, told in the table's order: the walk's order reads the points
    // scattered over the table, and nearly all of them are passed over. Only a point told may move,
    // so one the order holds again is tested again where it went, as in the walk.
    thread_local std::vector<uint8_t> searched;
    searched.resize(size_t(points) + 1);
    for (int p = 1; p <= points; ++p)
        searched[size_t(p)] =
            uint8_t((t.kind[p] != SegmentKindDropped) & sources.MayHoldBySelect(t.x[p], t.y[p]));
    int lower = 1;
    int last = 1; // where the search of the point before started
    for (int k = 1; k <= points; ++k) {
        const int p = PointSort.SortIndexArray[k];
        if (p < 1 || p > points) continue;
        if (searched[size_t(p)] == 0) continue;
        // A dropped point, or one that no move starts within 0.1 of, is neither moved nor changes
        // where the later searches start (only a match does).
        if (t.kind[p] == SegmentKindDropped || !sources.MayHold(t.x[p], t.y[p])) continue;
        int from = lower;
        if (!rows.empty()) {
            // Moves whose rounded row is less than y - 0.7 start more than 0.2 above the point (y
            // grows downwards): none of them can move it or end the search, so it starts after them.
            // The points come in rows too, so the start is mostly that of the point before, which
            // two comparisons confirm (the first move from `lower` on whose row is not below).
            const double y = t.y[p], below = y - 0.7;
            const int end = int(rows.size());
            if (last >= lower && last < end && !(rows[size_t(last)] < below) &&
                (last == lower || rows[size_t(last - 1)] < below))
                from = last;
            else
                from = int(std::lower_bound(rows.begin() + lower, rows.end(), below) - rows.begin());
            last = from;
        }
        for (int j = from; j <= moves; ++j) {
            const int mi = m.NodeMoveOrder[j];
            if (mi < 1 || mi > moves) continue;
            const PathEndMove& move = m.NodeMoveTable[mi];
            if (mode == 1 && t.y[p] + 1.0 < move.fromY) break;
            if (t.kind[p] != SegmentKindDropped && std::fabs(t.x[p] - move.fromX) < 0.1 &&
                std::fabs(t.y[p] - move.fromY) < 0.1) {
                t.x[p] = move.toX;
                t.y[p] = move.toY;
                lower = std::max(1, j - 50);
                break;
            }
        }
    }
    m.NodeMoveCount = 0;
}

// A point's search starts from `lower` or, past it, from the first move whose rounded row is not
// below y - 0.7; moves before that one start more than 0.2 above the point and neither move it
// nor end its search. So wherever `lower` lies no further than that first move, the point's
// outcome is that of a search from the first move, whatever the order of the points. `lower`
// comes from the last match (50 moves before it), made for a point in the same row or one above,
// since the sorted order takes rows in turn: while the latest match of any point in rows up to a
// point's own lies at most 50 moves past the point's first move, every search starts there in
// the sorted order, and the outcomes can be found in table order without the sort.
namespace {

// ApplyNodeMovesWithoutSorting for the points searched: every point 1..points when `near` is null
// (passed over as in the sorted walk where no source can lie near), else the points `near` lists.
bool ApplyNodeMovesInTableOrder(int count, const std::vector<int>* near) {
    MoveTablesState& m = MoveTables;
    SegmentTableState& t = SegmentTable;
    const int points = std::clamp(t.SegmentPointCount, 0, SegmentTableCapacity);
    const int moves = std::clamp(m.NodeMoveCount, 0, MoveTableCapacity);
    if (count != points || count + 2 > SortIndexCapacity) return false;
    if (moves == 0) {
        m.NodeMoveCount = 0;
        return true;
    }
    const std::vector<double> rows = MoveRowsInOrder(moves);
    if (rows.empty()) return false;
    // The first move whose rounded row is r or more, by r: the rows are whole, so the first one not
    // below y - 0.7 is the first one of at least its ceiling. Up to the first move's row that is the
    // first move, so the table starts there (on the A1 sheet the rows above it are a quarter of
    // those from row 0).
    thread_local std::vector<int> firstOfRow;
    const int moveRows = int(rows[size_t(moves)]) + 1;
    const int rowBase = int(rows[1]);
    firstOfRow.assign(size_t(moveRows - rowBase) + 1, moves + 1);
    for (int j = moves; j >= 1; --j)
        firstOfRow[size_t(int(rows[size_t(j)]) - rowBase)] = j;
    for (int r = moveRows - 1 - rowBase; r >= 0; --r)
        firstOfRow[size_t(r)] = std::min(firstOfRow[size_t(r)], firstOfRow[size_t(r) + 1]);
    struct Outcome {
        int p, first, match; // the point, its first move, the move it takes (0: none)
        uint32_t row;
    };
    thread_local std::vector<Outcome> outcomes;
    outcomes.clear();
    uint32_t firstRow = UINT32_MAX, lastRow = 0;
    const auto search = [&](int p) {
        const double below = std::ceil(t.y[p] - 0.7);
        const int first = below <= rowBase  ? 1
                          : below >= moveRows ? moves + 1
                                              : firstOfRow[size_t(int(below) - rowBase)];
        int match = 0;
        for (int j = first; j <= moves; ++j) {
            const int mi = m.NodeMoveOrder[j];
            if (mi < 1 || mi > moves) continue;
            const PathEndMove& move = m.NodeMoveTable[mi];
            if (t.y[p] + 1.0 < move.fromY) break;
            if (t.kind[p] != SegmentKindDropped && std::fabs(t.x[p] - move.fromX) < 0.1 &&
                std::fabs(t.y[p] - move.fromY) < 0.1) {
                match = j;
                break;
            }
        }
        const uint32_t row = RasterLow16Bits(t.y[p]);
        outcomes.push_back({p, first, match, row});
        firstRow = std::min(firstRow, row);
        lastRow = std::max(lastRow, row);
    };
    if (!near) {
        const SourcePixels sources(moves);
        for (int p = 1; p <= points; ++p) {
            // The sort takes rows in rising order only where the rounded rows lie within 0 .. 65535.
            if (!(t.y[p] > -0.5 && t.y[p] < 65535.5)) return false;
            // Passed over as in the sorted walk: dropped, or no move starts within 0.1 of it.
            if (t.kind[p] == SegmentKindDropped || !sources.MayHold(t.x[p], t.y[p])) continue;
            search(p);
        }
    } else {
        // Only the rows of the points searched need lie within the sort's range: the others take
        // no move and change no later search wherever the sort puts them.
        for (int p : *near) {
            if (p < 1 || p > points || t.kind[p] == SegmentKindDropped) continue;
            if (!(t.y[p] > -0.5 && t.y[p] < 65535.5)) return false;
            search(p);
        }
    }
    // By row from the first point's (no match lies above it), the latest match up to that row.
    thread_local std::vector<int> latest;
    const uint32_t latestBase = outcomes.empty() ? 0 : firstRow;
    latest.assign(size_t(lastRow - latestBase) + 1, 0);
    for (const Outcome& o : outcomes)
        latest[o.row - latestBase] = std::max(latest[o.row - latestBase], o.match);
    for (size_t r = 1; r < latest.size(); ++r)
        latest[r] = std::max(latest[r], latest[r - 1]);
    for (const Outcome& o : outcomes)
        if (latest[o.row - latestBase] - 50 > o.first) return false;
    for (const Outcome& o : outcomes) {
        if (o.match == 0) continue;
        const PathEndMove& move = m.NodeMoveTable[m.NodeMoveOrder[o.match]];
        t.x[o.p] = move.toX;
        t.y[o.p] = move.toY;
    }
    m.NodeMoveCount = 0;
    return true;
}

} // namespace

bool ApplyNodeMovesWithoutSorting(int count) {
    return ApplyNodeMovesInTableOrder(count, nullptr);
}

// A point that lies within 0.1 of no source matches no move wherever its search starts, and
// changes nothing where later searches start, in either walk, wherever the sort puts it: only the
// points near a source need searching, their rows lying within the sort's range, and only their
// searches need starting where the sorted walk's would.
bool ApplyNodeMovesWithoutSorting(int count, const std::vector<int>& near) {
    return ApplyNodeMovesInTableOrder(count, &near);
}

namespace {

// The optimiser sorts the segment table again before each pass, at times after passes that moved
// nothing, and it works on two planes (the axes exchanged), so a pass often sorts the keys of the
// pass before the last again. The sort's outcome depends on its keys alone (it starts from the
// identity order), so the keys of the last few sorts and what they gave are kept and given again
// for the same keys.
struct KeptRasterSort {
    int count = -1;
    std::vector<uint64_t> keys, sorted;
    uint64_t used = 0; // when it was last given; the least recent one makes room
};
struct LastRasterSorts {
    KeptRasterSort kept[4];
    uint64_t clock = 0;
    std::vector<uint64_t> word; // the keys of the call in hand; its room is kept between calls
};
LastRasterSorts& LastSorts() {
    static LastRasterSorts last;
    return last;
}

} // namespace

int SortPointsByRasterOrder(int count, const double* u, const double* v) {
    if (count < 0 || count > SortKeyCapacity || count + 2 > SortIndexCapacity) return -1;
    LastRasterSorts& last = LastSorts();
    std::vector<uint64_t>& word = last.word;
    word.resize(size_t(count) + 1);
    word[0] = 0;
    // Worked out afresh each call: keeping the last calls' coordinates and words to take them up
    // again read and wrote three more arrays of the table's size, which cost more in cache
    // misses than the rounding it saved.
    int first = 1;
#ifdef MORVANTA_RASTER_SORT_AVX2
    if (PackedSortHasAvx2()) first = PackRasterKeysFourAtATime(word.data(), u, v, count);
#endif
    for (int k = first; k <= count; ++k)
        word[size_t(k)] = RasterSortPackedKey(u[k], v[k], k);
    KeptRasterSort* found = nullptr;
    for (KeptRasterSort& kept : last.kept)
        if (kept.count == count && std::equal(word.begin(), word.end(), kept.keys.begin())) {
            found = &kept;
            break;
        }
    if (!found) {
        found = &last.kept[0];
        for (KeptRasterSort& kept : last.kept)
            if (kept.used < found->used) found = &kept;
        // The new keys become the kept ones by exchange, and are sorted in a copy after the zeros
        // that end the sort's walks.
        found->count = -1;
        found->keys.swap(word);
        const size_t zeros = PackedSortZerosBelow(count);
        if (found->sorted.size() != zeros + size_t(count) + 1)
            found->sorted.assign(zeros + size_t(count) + 1, 0);
        std::copy(found->keys.begin(), found->keys.end(), found->sorted.begin() + long(zeros));
        ShellSortPacked(found->sorted.data() + zeros, count, 32);
        found->count = count;
    }
    found->used = ++last.clock;
    // The key array ends sorted, as the key sort leaves it.
    const uint64_t* const sorted = found->sorted.data() + (found->sorted.size() - size_t(count) - 1);
    int k = 1;
#ifdef MORVANTA_RASTER_SORT_AVX2
    if (PackedSortHasAvx2())
        k = UnpackRasterKeysFourAtATime(sorted, count, PointSort.SortKeyArray, PointSort.SortIndexArray);
#endif
    for (; k <= count; ++k) {
        const uint64_t w = sorted[k];
        PointSort.SortKeyArray[k] = double(w >> 48) * kRowWeight + double((w >> 32) & 0xFFFF);
        PointSort.SortIndexArray[k] = int(uint32_t(w));
    }
    PointSort.SortIndexArray[count + 1] = count + 1;
    PointSort.SortIndexArray[count + 2] = count + 2;
    return 0;
}
