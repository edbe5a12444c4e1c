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

constexpr double kDegreesPerRadian = 57.29577951;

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
struct Measured {
    uint64_t ends[2][4] = {}; // x1, y1, x2, y2 as bits; all +0 measures 0 either way
    double value[2] = {};
    int latest = 0;
};
constexpr int kMeasuredSlots = SegmentTableCapacity / 2 + 2;
Measured MeasuredAngle[kMeasuredSlots];
Measured MeasuredLength[kMeasuredSlots];

// Segment k owns points 2k - 1 and 2k.
int SegmentOf(int p) {
    return (p + 1) >> 1;
}

struct Ends {
    uint64_t bits[4];
};
Ends EndsOf(int p) {
    return {{std::bit_cast<uint64_t>(T().x[p]), std::bit_cast<uint64_t>(T().y[p]),
             std::bit_cast<uint64_t>(T().x[p + 1]), std::bit_cast<uint64_t>(T().y[p + 1])}};
}

double Angle(int p) {
    return std::atan2(T().y[p] - T().y[p + 1], T().x[p] - T().x[p + 1]) * kDegreesPerRadian;
}
double Length(int p) {
    return std::hypot(T().x[p] - T().x[p + 1], T().y[p] - T().y[p + 1]);
}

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

// A pass's measure replaces a memo only when the ends are new to it, so that a segment measured
// again unmoved keeps both planes' measures.
void Note(Measured& memo, const Ends& ends, double value) {
    if (Recall(memo, ends) == nullptr) Remember(memo, ends, value);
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

void RemeasureSegment(int p) {
    const double l = sm::Length(p), a = sm::Angle(p);
    SegmentTable.length[p] = SegmentTable.length[p + 1] = l;
    SegmentTable.angle[p] = SegmentTable.angle[p + 1] = a;
    // Only a segment's first point names its slot.
    if (PassMeasuresForgotten || (p & 1) == 0) return;
    const sm::Ends ends = sm::EndsOf(p);
    sm::Note(sm::MeasuredLength[sm::SegmentOf(p)], ends, l);
    sm::Note(sm::MeasuredAngle[sm::SegmentOf(p)], ends, a);
}

void ForgetSegmentMeasures() {
    std::fill(std::begin(sm::MeasuredAngle), std::end(sm::MeasuredAngle), sm::Measured{});
    std::fill(std::begin(sm::MeasuredLength), std::end(sm::MeasuredLength), sm::Measured{});
}
