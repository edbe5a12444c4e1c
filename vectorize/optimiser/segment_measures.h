// The length and angle of a segment of the segment table, measured from its ends and remembered
// with the exact ends they were taken from, so that a preparation measuring every segment again
// takes the atan2 and hypot only of the segments whose ends changed.
#pragma once

#include "vectorize/optimiser/state.h"

#include <bit>
#include <cmath>
#include <cstdint>

// Angle of segment p (its first point) written on both points: atan2(y1 - y2, x1 - x2) in
// degrees; reused while the ends are bit for bit those it was last taken from.
void MeasureSegmentAngle(int p);

// Length of segment p written on both points; reused likewise.
void MeasureSegmentLength(int p);

// Length and angle of segment p taken afresh from its ends as they are now and written on both
// points, as a pass does after moving an end; the angle is remembered for the next measures of the
// segment when remembered is set (a pass leaves it unset where the segment mostly moves again).
inline void RemeasureSegment(int p, bool remembered);

// Forgets every remembered measure (the start of a run).
void ForgetSegmentMeasures();

// Set, RemeasureSegment writes its values without ever remembering them, so that only the two measures
// above fill the memos; for comparing the two.
extern bool PassMeasuresForgotten;

// The memo's parts that a pass's measure reaches, kept here so that the passes' measures stay
// inline as they were before they were remembered.
namespace segment_measures {

// A segment's last two measures (one for each plane) with the ends they were taken from as bits.
struct Measured {
    uint64_t ends[2][4] = {}; // x1, y1, x2, y2 as bits; all +0 measures 0 either way
    double value[2] = {};
    int latest = 0;
};
inline constexpr int kMeasuredSlots = SegmentTableCapacity / 2 + 2;
extern Measured MeasuredAngle[kMeasuredSlots];

// Segment k owns points 2k - 1 and 2k.
inline int SegmentOf(int p) {
    return (p + 1) >> 1;
}

struct Ends {
    uint64_t bits[4];
};
inline Ends EndsOf(int p) {
    const SegmentTableState& t = SegmentTable;
    return {{std::bit_cast<uint64_t>(t.x[p]), std::bit_cast<uint64_t>(t.y[p]),
             std::bit_cast<uint64_t>(t.x[p + 1]), std::bit_cast<uint64_t>(t.y[p + 1])}};
}

// The one formula of each measure, for the preparations and the passes alike.
inline double Angle(int p) {
    const SegmentTableState& t = SegmentTable;
    return std::atan2(t.y[p] - t.y[p + 1], t.x[p] - t.x[p + 1]) * 57.29577951;
}
inline double Length(int p) {
    const SegmentTableState& t = SegmentTable;
    return std::hypot(t.x[p] - t.x[p + 1], t.y[p] - t.y[p + 1]);
}

// A pass's measure goes into the way not used last unless the latest holds the same ends, so that
// a segment measured again unmoved keeps both planes' measures. Passes measure most segments they
// move afresh, and a full look-up would cost as much as the measures it saves.
inline void Note(Measured& memo, const Ends& ends, double value) {
    const uint64_t* held = memo.ends[memo.latest];
    if (((held[0] ^ ends.bits[0]) | (held[1] ^ ends.bits[1]) | (held[2] ^ ends.bits[2]) |
         (held[3] ^ ends.bits[3])) == 0)
        return;
    const int way = 1 - memo.latest;
    for (int i = 0; i < 4; ++i)
        memo.ends[way][i] = ends.bits[i];
    memo.value[way] = value;
    memo.latest = way;
}

} // namespace segment_measures

inline void RemeasureSegment(int p, bool remembered) {
    namespace sm = segment_measures;
    const double l = sm::Length(p), a = sm::Angle(p);
    SegmentTable.length[p] = SegmentTable.length[p + 1] = l;
    SegmentTable.angle[p] = SegmentTable.angle[p + 1] = a;
    // Only a segment's first point names its slot. The lengths are left out: a hypot costs about
    // what remembering it does.
    if (!remembered || PassMeasuresForgotten || (p & 1) == 0) return;
    sm::Note(sm::MeasuredAngle[sm::SegmentOf(p)], sm::EndsOf(p), a);
}
