/*
 * Walks the outline of one colour region crack by crack and records each unit step.
 * TraceRegionBoundary decides membership from bits, but tests corners on workCopy, so pixels
 * erased from bits do not change what meets at a corner. Preprocess mode gathers saddles during
 * the walk, then paints the open ones and plants nodes, in that order, so nodes are placed on the
 * joined pixels. Main mode looks those nodes up again through TraceTables and marks fixed ends in
 * the finished list.
 */
#include "vectorize/picture/region_trace.h"

#include <cstdlib>
#include <new>

namespace picture {

int RegionPixels::TableIndexAt(const uint8_t* p) const {
    const uint32_t colour = uint32_t(p[2]) | (uint32_t(p[1]) << 8) | (uint32_t(p[0]) << 16);
    if (colourIndex == nullptr) return 0;
    const auto it = colourIndex->find(colour);
    return it == colourIndex->end() ? 0 : it->second;
}

// At 1 bit an index other than 0 or 1 leaves the pixel alone; at 24 bits only colour is used and
// index is ignored.
void RegionPixels::Put(int x, int y, int index, uint32_t colour) {
    uint8_t* row = row0 + rowStep * y;
    switch (bitCount) {
    case 1: {
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        if (index == 1)
            row[x >> 3] |= bit;
        else if (index == 0)
            row[x >> 3] &= uint8_t(~bit);
        break;
    }
    case 4: {
        uint8_t& b = row[x >> 1];
        b = (x & 1) ? uint8_t((b & 0xF0) | (index & 0x0F)) : uint8_t((b & 0x0F) | ((index & 0x0F) << 4));
        break;
    }
    case 8:
        row[x] = uint8_t(index);
        break;
    case 24: {
        uint8_t* p = row + 3 * x;
        p[0] = uint8_t(colour >> 16);
        p[1] = uint8_t(colour >> 8);
        p[2] = uint8_t(colour);
        break;
    }
    default:
        break;
    }
}

// The values are read in order around the corner, so v[0]/v[2] and v[1]/v[3] are the diagonals:
// 5,7,5,7 is a saddle and 5,7,9,9 a junction. Outside the work area Value gives -1, which counts
// as a value, so two colours meeting at the area's edge also make a junction.
int CountCornerColours(const RegionPixels& pixels, int x, int y) {
    if (pixels.drawColourChosen) return 0;
    const int v[4] = {pixels.Value(x, y), pixels.Value(x - 1, y), pixels.Value(x - 1, y - 1), pixels.Value(x, y - 1)};
    int distinct = 0;
    for (int i = 0; i < 4; ++i) {
        bool seen = false;
        for (int j = 0; j < i; ++j) seen = seen || v[j] == v[i];
        if (!seen) ++distinct;
    }
    if (distinct > 2) return -1;
    if (distinct == 2 && v[0] == v[2] && v[1] == v[3]) return -2;
    return 0;
}

void TraceTables::AddNode(CornerPoint p) {
    if (int(nodes.size()) < kNodeCapacity)
        nodes.push_back(p);
    else
        nodes.back() = p;
    // Needed even when the last node was replaced: the size is then unchanged, and only the
    // version tells IsNode that its index is stale.
    ++version_;
}

void TraceTables::ClearNodes() {
    nodes.clear();
    ++version_;
}

// Rebuilds the index on the first lookup after a change. Editing nodes directly, without AddNode
// or ClearNodes, would leave old answers in place.
bool TraceTables::IsNode(CornerPoint p) {
    if (nodes.empty()) return false;
    if (indexedVersion_ != version_) {
        nodeIndex_.clear();
        for (const CornerPoint& q : nodes) ++nodeIndex_[(uint64_t(uint32_t(q.x)) << 32) | uint32_t(q.y)];
        indexedVersion_ = version_;
    }
    return nodeIndex_.count((uint64_t(uint32_t(p.x)) << 32) | uint32_t(p.y)) != 0;
}

bool BoundaryCrackList::Reserve(int lastIndex) {
    try {
        if (int(records.size()) < capacity) records.resize(size_t(capacity));
        // With the initial 16000 records, index 15994 is the first to trigger growth, to 24000.
        while (lastIndex >= capacity - 6) {
            if (capacity > ceiling - kGrowth) return false;
            capacity += kGrowth;
            records.resize(size_t(capacity));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

namespace {

struct LocalSaddle {
    // Where the trace came from; PaintSaddles derives the heading from it.
    CornerPoint previous;
    CornerPoint corner; // negated while disabled
};

void AddNode(TraceTables& tables, CornerPoint p) {
    tables.AddNode(p);
}

bool Contains(const std::vector<CornerPoint>& list, CornerPoint p) {
    for (const CornerPoint& q : list)
        if (q == p) return true;
    return false;
}

// A first visit opens a local entry. On a second visit in the same trace, the entry is disabled
// and the corner recorded in saddleCorners, unless an earlier trace had recorded it already; then
// the entry stays open and is painted. So a corner recorded for one region can still be joined for
// a later one.
void CheckSaddle(const RegionPixels& workCopy, int x, int y, CornerPoint previous, TraceTables& tables,
                 std::vector<LocalSaddle>& local) {
    if (CountCornerColours(workCopy, x, y) != -2) return;
    const CornerPoint here{x, y};
    bool found = false;
    for (LocalSaddle& e : local) {
        if (std::abs(e.corner.x) != x || std::abs(e.corner.y) != y) continue;
        if (!Contains(tables.saddleCorners, here)) {
            e.corner = {-x, -y};
            if (int(tables.saddleCorners.size()) < TraceTables::kSaddleCapacity) tables.saddleCorners.push_back(here);
            return;
        }
        e.corner = here;
        found = true;
    }
    if (!found && int(local.size()) < TraceTables::kLocalSaddleCapacity) local.push_back({previous, here});
}

// Joins each saddle still open after the trace by giving the region the pixel just ahead of the
// corner, so the next trace goes around both halves.
void PaintSaddles(RegionPixels& workCopy, int index, const std::vector<LocalSaddle>& local, TraceCounts& counts) {
    for (const LocalSaddle& e : local) {
        if (e.corner.x < 0 || e.corner.y < 0) continue;
        const int x = e.corner.x, y = e.corner.y;
        int px = x, py = y;
        if (e.previous.x == x && e.previous.y < y) {
            px = x - 1;
        } else if (e.previous.x == x) {
            py = y - 1;
        } else if (e.previous.x < x) {
            // coming right: the pixel below-right of the corner
        } else {
            px = x - 1;
            py = y - 1;
        }
        // The pixel chosen is the one ahead on the right, the same one the tracer calls (bx, by).
        if (px >= 0 && py >= 0 && px < workCopy.width && py < workCopy.height) workCopy.Put(px, py, index, 0);
        ++counts.painted;
    }
}

void PlantNodes(const RegionPixels& workCopy, BoundaryCrackList& list, TraceTables& tables) {
    const int count = list.count;
    const int spacing = TraceTables::kNodeSpacing;
    if (count < spacing) return;
    std::vector<BoundaryCrack>& r = list.records;
    std::vector<bool> junction(size_t(count), false);
    int firstJunction = -1, lastJunction = -1;
    for (int k = 0; k < count; ++k) {
        if (CountCornerColours(workCopy, r[k].x1, r[k].y1) != -1) continue;
        r[k].x1 = -r[k].x1 - 1;
        junction[size_t(k)] = true;
        if (firstJunction < 0) firstJunction = k;
        lastJunction = k;
    }
    int firstMark = firstJunction, lastMark = lastJunction;
    auto node = [&](int k) {
        AddNode(tables, {r[k].x1, r[k].y1});
        if (firstMark < 0) firstMark = k;
        if (k > lastMark) lastMark = k;
    };
    if (firstJunction < 0) {
        for (int k = spacing; k < count; k += spacing) node(k);
    } else {
        // The last crack closes a stretch even when it is no junction. Junctions at 100 and 4600
        // are 4500 apart, so nodes go in at 2100 and 4100.
        int runStart = 0;
        for (int k = 1; k < count; ++k) {
            if (!junction[size_t(k)] && k != count - 1) continue;
            if (k - runStart > spacing)
                for (int j = runStart; j < k; j += spacing) node(j);
            runStart = k;
        }
        firstMark = firstJunction; // the wrap-around stretch runs between junctions
    }
    // The list is a closed loop, so the gap across its start needs its own check. With 5000 cracks
    // and no junction, nodes lie at 2000 and 4000; the gap is 5000 - 4000 + 2000 = 3000, and its
    // middle is (4000 + 1500) % 5000 = 500.
    if (count - lastMark + firstMark > spacing) node((lastMark + (firstMark - lastMark + count) / 2) % count);
}

} // namespace

int TraceRegionBoundary(const RegionPixels& bits, RegionPixels& workCopy, int index, int x, int y, TraceMode mode,
                        BoundaryCrackList& list, TraceTables& tables, TraceCounts& counts) {
    if (!list.Reserve(0)) return -1;
    // A reference to the vector, not to its elements, so it stays valid when Reserve resizes.
    std::vector<BoundaryCrack>& r = list.records;
    r[0] = {x, y, x, y};
    int last = 0;
    // The walk starts with a detour up, right and down around the pixel above (x, y), and so
    // reaches (x + 1, y) after three moves. This relies on no pixel of this index remaining
    // earlier in raster order in bits.
    int dx = 0, dy = -1;
    int moves = 0;
    int cx = x, cy = y;
    counts.area = 0;
    std::vector<LocalSaddle> local;
    for (;;) {
        // On this exit list.count keeps its old value and nothing is painted, though saddleCorners
        // may have grown.
        if (!list.Reserve(last)) return -1;
        // Drops the detour: record 0 becomes the top edge of the first pixel, from (x, y) to (x +
        // 1, y).
        if (moves == 3) {
            r[0].x1 = cx;
            r[0].y1 = cy;
        } else if (moves > 3 && (cx != r[last].x1 || cy != r[last].y1)) {
            ++last;
            r[last] = {r[last - 1].x1, r[last - 1].y1, cx, cy};
        }
        const CornerPoint previous{cx, cy};
        cx += dx;
        cy += dy;
        counts.area += dy * cx;
        ++moves;
        if (mode == TraceMode::Preprocess && moves >= 3) CheckSaddle(workCopy, cx, cy, previous, tables, local);
        if (cx == x && cy == y) break;
        // a is the pixel ahead on the left, b ahead on the right. Heading right at corner (5, 5)
        // they are (5, 4) and (5, 5). One of dx and dy is zero, so the divisions are exact.
        const int ax = cx + (dx + dy - 1) / 2, ay = cy + (dy - dx - 1) / 2;
        const int bx = cx + (dx - dy - 1) / 2, by = cy + (dx + dy - 1) / 2;
        // Left is tried first, so at a saddle the walk crosses into the diagonal pixel and
        // diagonally touching parts share one outline.
        if (bits.Value(ax, ay) == index) {
            const int t = dx;
            dx = dy;
            dy = -t;
        } else if (bits.Value(bx, by) != index) {
            const int t = dx;
            dx = -dy;
            dy = t;
        }
    }
    ++last;
    r[last] = {r[last - 1].x1, r[last - 1].y1, x, y};
    // Takes off the pixel circled by the detour. For a single pixel at x = 4 the vertical moves
    // add -4 + 5 + 5 - 4 = 2, which leaves 1.
    counts.area -= 1;
    list.count = last + 1;

    if (mode == TraceMode::Preprocess) {
        PaintSaddles(workCopy, index, local, counts);
        PlantNodes(workCopy, list, tables);
    } else {
        // Marking waits until the walk is done because each record copies its start from the
        // previous end; starts therefore stay plain. A corner that is both node and junction gets
        // the node mark: (12, 7) becomes (-13, -8), while a mere junction becomes (-13, 7).
        for (int k = 0; k < list.count; ++k) {
            const CornerPoint end{r[k].x1, r[k].y1};
            if (tables.IsNode(end)) {
                r[k].x1 = -r[k].x1 - 1;
                r[k].y1 = -r[k].y1 - 1;
                ++counts.fixed;
            } else if (CountCornerColours(workCopy, end.x, end.y) == -1) {
                r[k].x1 = -r[k].x1 - 1;
                ++counts.fixed;
            }
        }
    }
    return list.count;
}

} // namespace picture
