// The hatch-line pass put as plainly as it goes, for the tests to hold the pass against: every
// position of the sorted order visited in both phases, the ends lying on an end found by walking
// the window of the order around it, a point's sorted position found by searching the order, the
// kinds given back one line at a time.
#pragma once

#include "core/geometry/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "vectorize/optimiser/hatch_lines.h"
#include "vectorize/optimiser/state.h"
#include "vectorize/optimiser/written_region.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace hatch_reference {

// IdentifyHatchLines(direction, tolerance) on a sorted order that holds every point once.
inline int IdentifyHatchLines(int direction, double tolerance) {
    constexpr double coincident = 0.1;
    constexpr int window = 100, listed = 5;
    // What the pass writes into a line's kind as it goes. Only candidate lines are picked up, and
    // whatever still carries 1 to 4 at the end goes back to candidate.
    constexpr int16_t candidate = 1, confirmed = 2, touching = 3, inFamily = 4;
    SegmentTableState& t = SegmentTable;
    // Whole pairs only: a point count of 7 gives 6.
    const int count = std::clamp(t.SegmentPointCount & ~1, 0, SegmentTableCapacity);
    const int* const order = PointSort.SortIndexArray;
    const auto partner = [](int p) { return p % 2 == 1 ? p + 1 : p - 1; };
    // Positions start at 1, so 0 can stand for a point the order does not hold.
    const auto positionOf = [&](int p) {
        for (int k = 1; k <= std::min(count, SortIndexCapacity); ++k)
            if (order[k] == p) return k;
        return 0;
    };
    // The odd point of a line at position k, else 0. Even points are turned away, so a line is
    // handled once, and y < count keeps y + 1 inside the table.
    const auto visit = [&](int k, int16_t kind) {
        const int y = order[k];
        if (y < 1 || y >= count || y % 2 == 0 || t.kind[y] != kind) return 0;
        return InHatchBand(direction, t.angle[y], tolerance) ? y : 0;
    };
    // each(w) for the other ends lying on `self` in the window of position k, while it says go on.
    const auto neighbours = [&](int self, int k, auto&& each) {
        for (int j = std::max(1, k - window); j <= std::min(count, k + window); ++j) {
            const int w = order[j];
            if (w < 1 || w > count || w == self) continue;
            if (std::fabs(t.x[self] - t.x[w]) < coincident && std::fabs(t.y[self] - t.y[w]) < coincident)
                if (!each(w)) return;
        }
    };
    // By touching point: the line end it was found on. The second phase follows it from one line
    // across to the next.
    std::vector<int> link(size_t(count) + 2, 0);
    SeekVectorWorkFileEnd();
    MoveTables.NodeMoveCount = 0;
    // From here on length holds a line's family number, 0 for none; the measured lengths are gone.
    for (int p = 1; p <= count; ++p)
        t.length[p] = 0.0;

    // Marks the touching point alone, not its partner, so a segment has both points marked only
    // when each end was found on some line's end. Stops at five marks.
    const auto markTouching = [&](int self, int k) {
        int marked = 0;
        neighbours(self, k, [&](int w) {
            if (t.kind[w] == candidate || t.kind[w] == confirmed) {
                t.kind[w] = touching;
                link[size_t(w)] = self;
                ++marked;
            }
            return marked < listed;
        });
        return marked;
    };
    for (int k = 1; k <= count; ++k) {
        const int y = visit(k, candidate);
        if (y == 0) continue;
        const int atFirst = markTouching(y, k);
        if (atFirst == 0) continue;
        const int k2 = positionOf(y + 1);
        if (k2 == 0) continue;
        // Two fresh marks are needed at each end. The second end is not even marked when the first
        // has fewer than two, while marks already made stay in either case.
        if (atFirst >= 2 && markTouching(y + 1, k2) >= 2) t.kind[y] = t.kind[y + 1] = confirmed;
    }

    // The line ends reached from self over a segment touching at both ends. With segment 9-10
    // lying on points 2 and 5, link[9] is 2 and link[10] is 5, so across from 2 finds 5.
    const auto across = [&](int self, int k) {
        std::vector<int> found;
        neighbours(self, k, [&](int w) {
            const int p = partner(w);
            if (t.kind[w] == touching && t.kind[p] == touching) {
                const int m = link[size_t(p)];
                if (m >= 1 && m <= count && int(found.size()) < listed) found.push_back(m);
            }
            return true;
        });
        return found;
    };
    for (int k = 1; k <= count; ++k) {
        const int y = visit(k, confirmed);
        if (y == 0) continue;
        const std::vector<int> a = across(y, k);
        const int k2 = positionOf(y + 1);
        const std::vector<int> b = k2 == 0 ? std::vector<int>{} : across(y + 1, k2);
        if (a.empty() && b.empty()) continue;
        t.kind[y] = t.kind[y + 1] = inFamily;
        std::vector<int> members = {y, y + 1};
        // Linked lines share the number but keep their kind; they count as family only once their
        // own visit makes them inFamily.
        for (int m : a)
            members.insert(members.end(), {m, partner(m)});
        for (int m : b)
            members.insert(members.end(), {m, partner(m)});
        double g = 0.0;
        // The first number met wins, y's own before the others: with y at 0 and linked lines at 3
        // and 5, all take 3. Lines outside members keep what they have.
        for (int p : members)
            if (g == 0.0 && t.length[p] != 0.0) g = t.length[p];
        if (g == 0.0) {
            // The number is later cast to int32_t, so none is given out beyond that range; the
            // line steps back to confirmed and stays out of the families.
            if (VectorStore.VectorGroupCounter >= double(std::numeric_limits<int32_t>::max())) {
                t.kind[y] = t.kind[y + 1] = confirmed;
                continue;
            }
            VectorStore.VectorGroupCounter += 1.0;
            g = VectorStore.VectorGroupCounter;
        }
        for (size_t i = 0; i < members.size(); i += 2)
            t.length[members[i]] = t.length[members[i + 1]] = g;
    }

    std::vector<std::pair<double, int>> family;
    for (int p = 1; p < count; p += 2)
        if (t.kind[p] == inFamily && t.length[p] > 0.0) family.emplace_back(t.length[p], p);
    // Sorting by number brings each family together as one run, its points ascending, which the
    // loop below relies on.
    std::sort(family.begin(), family.end());
    int result = 0;
    for (size_t i = 0; i < family.size() && result == 0;) {
        size_t end = i;
        while (end < family.size() && family[end].first == family[i].first)
            ++end;
        const std::vector<int> hatch = SectionHatchLines(family, i, end);
        if (!hatch.empty()) {
            VectorStore.VectorGroupId = int32_t(family[i].first);
            for (const int p : hatch) {
                // A line with an end outside the region is not appended but is still dropped
                // below. A failed append leaves before the drop, so that line returns to candidate
                // while those already written stay dropped.
                if (InWrittenRegion(t.x[p], t.y[p]) && InWrittenRegion(t.x[p + 1], t.y[p + 1]) &&
                    AppendVectorRecord(kVectorHatchLine, t.x[p] + 0.5, t.y[p] + 0.5, t.x[p + 1] + 0.5,
                                       t.y[p + 1] + 0.5, 1) != 0) {
                    result = -1;
                    break;
                }
                t.kind[p] = t.kind[p + 1] = SegmentKindDropped;
            }
        }
        i = end;
    }
    // Runs after a failure too. The odd point decides for both, which also clears a touching mark
    // left on the even one.
    for (int p = 1; p < count; p += 2)
        if (t.kind[p] >= candidate && t.kind[p] <= inFamily) t.kind[p] = t.kind[p + 1] = candidate;
    VectorStore.VectorGroupId = 0;
    return result;
}

} // namespace hatch_reference
