// Loose-end removal: spurs at junctions, the segments that only look like spurs, and the spurs
// of a tracked drawing.
#include "tests/vectorize/tracking/vectorize_test_support.h"

#include "vectorize/optimiser/loose_ends.h"
#include "vectorize/tracking/move_tables.h"

#include <cmath>

namespace {

using LooseEndsTest = VectorizeFixture;

// Fills the table with these segments, upper end first, measured and sorted as the optimiser
// leaves them for the pass.
void Fill(const std::vector<LineD>& segments) {
    SegmentTableState& t = SegmentTable;
    // Points are numbered from 1 and come in pairs: segment i of the list takes points 2i+1 and
    // 2i+2, the numbering Dropped turns back into list indices.
    int p = 1;
    for (LineD s : segments) {
        // On equal y the end with the smaller x counts as the upper one, so a horizontal segment
        // starts at its left end.
        if (s.y1 > s.y2 || (s.y1 == s.y2 && s.x1 > s.x2)) s = {s.x2, s.y2, s.x1, s.y1};
        const double length = std::hypot(s.x1 - s.x2, s.y1 - s.y2);
        // Degrees, taken from the second end towards the first: {10, 50, 50, 50} gives atan2(0,
        // -40), or 180, and {50, 50, 50, 55} gives atan2(-5, 0), or -90.
        const double angle = std::atan2(s.y1 - s.y2, s.x1 - s.x2) * 57.29577951;
        // Both ends carry the same length and angle, so either point of a pair describes the whole
        // segment.
        for (int q : {p, p + 1}) {
            t.x[q] = q == p ? s.x1 : s.x2;
            t.y[q] = q == p ? s.y1 : s.y2;
            t.pointNumber[q] = int16_t(q);
            t.kind[q] = 0;
            t.length[q] = length;
            t.angle[q] = angle;
            t.dashType[q] = t.arrowType[q] = t.swapped[q] = 0;
        }
        p += 2;
    }
    // This counts points, not segments: three segments leave p at 7 and the count at 6.
    t.SegmentPointCount = p - 1;
    // Sorting comes last because it reads the finished coordinates, with y as the leading key and
    // x after it.
    ASSERT_EQ(SortPointsByRasterOrder(t.SegmentPointCount, t.y, t.x), 0);
}

// Looks only at the first point of each pair and converts it to an index, so point 5 is reported
// as segment 2. The result is ascending, and the expected lists must be too.
std::vector<int> Dropped() {
    std::vector<int> out;
    for (int p = 1; p < SegmentTable.SegmentPointCount; p += 2)
        if (SegmentTable.kind[p] >= SegmentKindDropped) out.push_back((p - 1) / 2);
    return out;
}

TEST_F(LooseEndsTest, OnlySpursHangingFreeFromAJunctionAreDropped) {
    struct Case {
        const char* name;
        std::vector<LineD> segments;
        std::vector<int> dropped; // indices into segments
        // Rows leave these two out unless they test them; with 7, the 5-pixel spur goes and the
        // 8-pixel one stays.
        int looseEndsLength = 7;
        int active = 1;
    };
    const std::vector<Case> cases = {
        {"5-pixel spur at a T of two 40-pixel segments",
         {{10, 50, 50, 50}, {50, 50, 90, 50}, {50, 50, 50, 55}},
         {2}},
        {"the same spur joining two 6-pixel segments",
         {{44, 50, 50, 50}, {50, 50, 56, 50}, {50, 50, 50, 55}},
         {}},
        {"a spur pointing up", {{10, 50, 50, 50}, {50, 50, 90, 50}, {50, 44, 50, 50}}, {2}},
        {"a spur longer than the limit", {{10, 50, 50, 50}, {50, 50, 90, 50}, {50, 50, 50, 58}}, {}},
        {"both ends free", {{10, 50, 50, 50}, {50, 80, 50, 85}}, {}},
        {"both ends joined",
         {{10, 50, 50, 50}, {50, 50, 90, 50}, {10, 55, 50, 55}, {50, 55, 90, 55}, {50, 50, 50, 55}},
         {}},
        {"a simple bend", {{10, 50, 50, 50}, {50, 50, 50, 55}}, {}},
        {"continuing a line through the junction",
         {{50, 10, 50, 50}, {50, 50, 90, 50}, {50, 50, 50, 55}},
         {}},
        {"short free pieces in line at the junction go first",
         {{47, 50, 50, 50}, {50, 50, 53, 50}, {50, 10, 50, 50}, {50, 50, 50, 55}},
         {0, 1}},
        {"two short joined segments in line at the junction",
         {{47, 50, 50, 50},
          {50, 50, 53, 50},
          {47, 10, 47, 50},
          {53, 50, 53, 90},
          {10, 10, 50, 50},
          {50, 50, 50, 55}},
         {}},
        {"a spur beside a long diagonal",
         {{47, 50, 50, 50}, {47, 10, 47, 50}, {10, 10, 50, 50}, {50, 50, 50, 55}},
         {3}},
        {"Loose Ends Length 0", {{10, 50, 50, 50}, {50, 50, 90, 50}, {50, 50, 50, 55}}, {}, 0},
        {"removal not active", {{10, 50, 50, 50}, {50, 50, 90, 50}, {50, 50, 50, 55}}, {}, 7, 0},
        {"the first of two spurs at one junction",
         {{10, 50, 50, 50}, {50, 50, 90, 50}, {50, 50, 50, 55}, {50, 50, 53, 54}},
         {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both switches are written for every case, so a row that sets 0 does not affect the next.
        VectorizationSettings.LooseEndsLength = c.looseEndsLength;
        SegmentTable.LooseEndRemovalActive = c.active;
        // Refilling also sets kind back to 0, which clears the marks the previous case left.
        Fill(c.segments);
        RemoveLooseEnds();
        EXPECT_EQ(Dropped(), c.dropped);
    }
}

// Through the whole optimiser: a stub on a tracked line goes when it is no longer than the Loose
// Ends Length, and stays when it is longer.
TEST_F(LooseEndsTest, TrackedStubsShorterThanTheLimitGo) {
    struct Case {
        int stub;
        int connect;
        int records;
    };
    // A 12-pixel stub stays: connecting through nodes gives the long line and the stub, 2 records,
    // while without it the line is split at x = 60, making 3.
    const Case cases[] = {{5, 1, 1}, {5, 0, 1}, {7, 1, 1}, {12, 1, 2}, {12, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stub << " " << c.connect);
        ResetAll();
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        expected.clear();
        Make(120, 120);
        // Set after ResetAll and before Track, so tracking runs with this case's value.
        VectorizationSettings.ConnectThroNodes = c.connect;
        Line(10, 40, 110, 40);
        Line(60, 40, 60, 40 + c.stub);
        Track();
        EXPECT_EQ(VectorStore.VectorRecordCount, c.records);
        if (c.records > 1) {
            EXPECT_TRUE(MatchesExpected());
        } else {
            // The stub was drawn last, so its entry is the last one; removing it leaves just the
            // long line to match.
            expected.pop_back();
            EXPECT_TRUE(MatchesExpected());
        }
    }
}

} // namespace
