// The segment table's memo of measured lengths and angles.
#include "vectorize/optimiser/segment_measures.h"

#include "vectorize/optimiser/state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

bool PassMeasuresForgotten = false;

// Its own namespace: the library is built as one unit, where other files have their T() too.
namespace segment_measures {

SegmentTableState& T() {
    return SegmentTable;
}

// The preparations measure every segment again before each pass although a pass moves only a
// few. Each segment keeps its last two measures (one for each plane, as the axes are exchanged
// between passes) with the exact ends they were taken from, compared bit for bit so that -0 and
// +0 stay apart, and a measure is reused while the ends are the same. The memos are kept per
// segment, not per point: only a segment's first point is ever measured, and a slot per point
// would spread the look-ups over twice the memory. A slot is checked against the ends it holds,
// so two points sharing one could only cost a measure, never change one.
//
// The passes that move ends (combining, snapping) measure the moved segments at once; what they
// take is remembered too, as the next preparation would take it again from the same ends. Both
// ways compute through Angle and Length below, so a remembered value is the one a measure makes.
Measured MeasuredLength[kMeasuredSlots];

} // namespace segment_measures

segment_measures::Measured segment_measures::MeasuredAngle[segment_measures::kMeasuredSlots];

namespace segment_measures {

const double* Recall(Measured& memo, const Ends& ends) {
    for (int way : {memo.latest, 1 - memo.latest})
        if (std::equal(std::begin(ends.bits), std::end(ends.bits), std::begin(memo.ends[way]))) {
            memo.latest = way;
            return &memo.value[way];
        }
    return nullptr;
}

// Takes the way not used last, so that the other plane's measure stays.
void Remember(Measured& memo, const Ends& ends, double value) {
    const int way = 1 - memo.latest;
    std::copy(std::begin(ends.bits), std::end(ends.bits), std::begin(memo.ends[way]));
    memo.value[way] = value;
    memo.latest = way;
}

template <typename Measure> double MeasureOnce(Measured& memo, int p, Measure measure) {
    const Ends ends = EndsOf(p);
    if (const double* known = Recall(memo, ends)) return *known;
    const double value = measure(p);
    Remember(memo, ends, value);
    return value;
}

} // namespace segment_measures

namespace sm = segment_measures;

void MeasureSegmentAngle(int p) {
    const double a = sm::MeasureOnce(sm::MeasuredAngle[sm::SegmentOf(p)], p, sm::Angle);
    SegmentTable.angle[p] = SegmentTable.angle[p + 1] = a;
}

void MeasureSegmentLength(int p) {
    const double l = sm::MeasureOnce(sm::MeasuredLength[sm::SegmentOf(p)], p, sm::Length);
    SegmentTable.length[p] = SegmentTable.length[p + 1] = l;
}

void ForgetSegmentMeasures() {
    std::fill(std::begin(sm::MeasuredAngle), std::end(sm::MeasuredAngle), sm::Measured{});
    std::fill(std::begin(sm::MeasuredLength), std::end(sm::MeasuredLength), sm::Measured{});
}
