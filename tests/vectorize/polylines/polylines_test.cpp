// Make Polylines and Un-Make Polylines on small drawings in a fresh work file.
#include "vectorize/polylines/polylines.h"

#include "shell/commands/polyline_commands.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "services/services.h"
#include "tests/support/test_support.h"
#include "vectorize/driver/state.h"
#include "vectorize/polylines/state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Draws a few line records into a fresh vector work file, joins them with MakePolylines and reads
// the file back to check the result. Add writes one record, Run sets the range to the whole file
// and makes the call, and Live and Polylines turn what is left into records or point lists.
// Everything passes through global state, above all the single VectorStore.VectorRecordBuffer, so
// SetUp must reset the globals and the work file before anything is added. The later tests call
// UnmakePolylines, the capacity limit and the menu handlers directly.
struct Segment {
    double x1, y1, x2, y2;
};

class PolylinesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VectorStore = {};
        VectorDrawingState = {};
        VectorToolContext = {};
        DrawColourFilter = {};
        PixelAccess = {};
        ApplicationDefaults = {};
        ApplicationDefaults.AttachEndPoints = 0;
        VectorizationSettings = {};
        RunDriver = {};
        PolylineOptions = {};
        TextStrings.TextStringLast = -1;
        WorkingRaster.BitMapInfo.bmiHeader.biWidth = 200;
        WorkingRaster.BitMapInfo.bmiHeader.biHeight = 100;
        Shell.WorkDirectory = dir.Path().string() + "/";
        Shell.UndoDirectory = Shell.WorkDirectory + "tmp";
        platform::ui::ClearMessageBoxLog();
        ASSERT_EQ(ResetVectorWorkFile(), 0);
    }
    void TearDown() override {
        CloseVectorWorkFile(true);
        WorkingRaster = {};
    }

    // The pen width must be set before the append, which takes it from the drawing state. Colour
    // and mark are patched afterwards by rewriting the last record from the copy left in
    // VectorRecordBuffer.
    static void Add(int16_t type, Segment s, double width = 1.0, int16_t red = 0, int16_t mark = kMarkPlain) {
        SeekVectorWorkFileEnd();
        VectorDrawingState.VectorPenWidth = width;
        ASSERT_EQ(AppendVectorRecord(type, s.x1, s.y1, s.x2, s.y2, 1), 0);
        VectorRecord r = VectorStore.VectorRecordBuffer;
        r.red = red, r.mark = mark;
        ASSERT_EQ(WriteVectorRecord(VectorStore.VectorRecordCount - 1, r), 0);
    }
    // Deleted records stay in the file with a type that is not positive, so they are skipped here.
    // Each read overwrites the shared buffer, which is why records are copied out.
    static std::vector<VectorRecord> Live() {
        std::vector<VectorRecord> out;
        for (int64_t i = 0; i < VectorStore.VectorRecordCount; ++i) {
            EXPECT_EQ(ReadVectorRecord(i), 0);
            if (VectorStore.VectorRecordBuffer.type > 0) out.push_back(VectorStore.VectorRecordBuffer);
        }
        return out;
    }
    // The range is set again on each call because an earlier run may have changed the record
    // count. A result of 1 means the work was finished, 0 that it stopped at its capacity.
    static int Run() {
        RunDriver.RunStartVectorCount = 0;
        RunDriver.RunEndVectorCount = VectorStore.VectorRecordCount;
        return MakePolylines({});
    }
    // The polylines among the live records, each as its list of points.
    static std::vector<std::vector<std::pair<double, double>>> Polylines() {
        std::vector<std::vector<std::pair<double, double>>> out;
        for (const VectorRecord& r : Live()) {
            if (r.type != kVectorPolyline) continue;
            // Part 1 opens a new polyline with its start point, and each segment then adds only
            // its end point, so n segments give n + 1 points.
            if (r.part == 1) out.push_back({{r.x1, r.y1}});
            EXPECT_FALSE(out.empty());
            // Without this exit a segment with no part 1 before it would call back() on an empty
            // vector.
            if (out.empty()) break;
            EXPECT_EQ(out.back().back(), std::make_pair(r.x1, r.y1)) << "segments must meet";
            out.back().push_back({r.x2, r.y2});
        }
        return out;
    }

    morvanta::test::TempDir dir;
};

using Points = std::vector<std::pair<double, double>>;

TEST_F(PolylinesTest, IsolatedLineBecomesOneSegmentAndLeavesNoEndRecord) {
    Add(kVectorLine, {10, 10, 20, 30});
    EXPECT_EQ(Run(), 1);
    const auto live = Live();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].type, kVectorPolyline);
    EXPECT_EQ(live[0].part, 1);
    EXPECT_EQ(Polylines(), (std::vector<Points>{{{10, 10}, {20, 30}}}));
    EXPECT_EQ(RunDriver.RunEndVectorCount, 1);
    EXPECT_EQ(PixelAccess.ActiveColorIndex, 999);
}

// The first line added is the middle of the chain, so it has to grow at both ends, and the second
// line runs against it.
TEST_F(PolylinesTest, ChainInAnyOrderAndDirectionBecomesOnePolyline) {
    Add(kVectorLine, {30, 10, 20, 10});
    Add(kVectorLine, {10, 10, 20, 10});
    Add(kVectorLine, {30, 10, 30, 40});
    EXPECT_EQ(Run(), 1);
    const auto lines = Polylines();
    ASSERT_EQ(lines.size(), 1u);
    const Points forward{{10, 10}, {20, 10}, {30, 10}, {30, 40}};
    const Points backward(forward.rbegin(), forward.rend());
    // Which free end comes first is left open, so both directions are accepted.
    EXPECT_TRUE(lines[0] == forward || lines[0] == backward);
    EXPECT_EQ(Live().size(), 3u);
}

// Both lines start at (50, 5), so one has to be turned round before the polyline can run through
// that point.
TEST_F(PolylinesTest, VeeIsReversedAndContinuedThroughItsTop) {
    Add(kVectorLine, {50, 5, 40, 50});
    Add(kVectorLine, {50, 5, 60, 50});
    EXPECT_EQ(Run(), 1);
    const auto lines = Polylines();
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 3u);
    EXPECT_EQ(lines[0][1], std::make_pair(50.0, 5.0));
    EXPECT_EQ(Live().size(), 2u);
}

TEST_F(PolylinesTest, ClosedRingEndsAtItsFirstPoint) {
    Add(kVectorLine, {10, 10, 40, 10});
    Add(kVectorLine, {40, 10, 40, 40});
    Add(kVectorLine, {40, 40, 10, 10});
    EXPECT_EQ(Run(), 1);
    const auto lines = Polylines();
    ASSERT_EQ(lines.size(), 1u);
    // Three segments give four points, because the closing point repeats the first one.
    ASSERT_EQ(lines[0].size(), 4u);
    EXPECT_EQ(lines[0].front(), lines[0].back());
}

TEST_F(PolylinesTest, DifferentPenOrColourNeverJoins) {
    struct Case {
        double width;
        int16_t red;
    };
    for (const Case c : {Case{2.0, 0}, Case{1.0, 128}}) {
        // The fixture is set up again by hand so that the second case starts with an empty work
        // file. TearDown at the end of the loop clears the raster sizes too, which SetUp puts
        // back.
        SetUp();
        Add(kVectorLine, {10, 10, 20, 10});
        Add(kVectorLine, {20, 10, 30, 10}, c.width, c.red);
        // Meets the first line's start: the reversal must not continue with a pen of another look.
        Add(kVectorLine, {10, 10, 10, 30}, c.width, c.red);
        EXPECT_EQ(Run(), 1);
        const auto live = Live();
        int firsts = 0;
        for (const VectorRecord& r : live) {
            EXPECT_EQ(r.type, kVectorPolyline);
            if (r.part == 1) ++firsts;
        }
        // Each line stays a polyline of its own. The second and third look alike but share no
        // point, so they cannot join either.
        EXPECT_EQ(firsts, 3) << c.width << " " << c.red;
        for (const VectorRecord& r : live) {
            // Only the two lines with the other look have a coordinate of 30. All four values are
            // tested because a segment may have been reversed.
            const bool other = r.x1 == 30 || r.x2 == 30 || r.y1 == 30 || r.y2 == 30;
            EXPECT_EQ(r.width, other ? c.width : 1.0);
            EXPECT_EQ(r.red, other ? c.red : 0);
        }
        TearDown();
    }
}

TEST_F(PolylinesTest, OnlyTheChosenKindAndNoZeroLengthRecordIsCollected) {
    Add(kVectorLine, {10, 10, 10, 10});
    Add(kVectorDashLine, {10, 10, 20, 10});
    Add(kVectorLine, {20, 10, 30, 10});
    EXPECT_EQ(Run(), 1);
    // The zero-length line and the dash line keep their places as live records. The last line
    // touches the dash line at (20, 10) and still becomes a polyline alone.
    const auto live = Live();
    ASSERT_EQ(live.size(), 3u);
    EXPECT_EQ(live[0].type, kVectorLine);
    EXPECT_EQ(live[1].type, kVectorDashLine);
    EXPECT_EQ(live[2].type, kVectorPolyline);

    // With the kinds swapped, the second run covers the whole file again, including the polyline
    // just made, and must now take the dash line.
    PolylineOptions.PolylineIncludeLines = 0;
    PolylineOptions.PolylineIncludeDashLines = 1;
    EXPECT_EQ(Run(), 1);
    int dash = 0;
    for (const VectorRecord& r : Live())
        dash += r.type == kVectorDashLine;
    EXPECT_EQ(dash, 0);
}

TEST_F(PolylinesTest, SelectionLimitsTheJoinAndIsKept) {
    // One selected record is enough to restrict the run to selected records, so the plain
    // neighbour stays a line although it meets this one at (20, 10).
    Add(kVectorLine, {10, 10, 20, 10}, 1.0, 0, kMarkSelected);
    Add(kVectorLine, {20, 10, 30, 10}, 1.0, 0, kMarkPlain);
    EXPECT_EQ(Run(), 1);
    int lines = 0, polylines = 0;
    for (const VectorRecord& r : Live()) {
        lines += r.type == kVectorLine && r.y1 == 10;
        polylines += r.type == kVectorPolyline;
        // The mark is used up by the run: the polyline made from the selected line is plain as
        // well.
        EXPECT_EQ(r.mark, kMarkPlain);
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(polylines, 1);
}

TEST_F(PolylinesTest, UnmakeRestoresLines) {
    Add(kVectorLine, {10, 10, 20, 10});
    Add(kVectorLine, {20, 10, 20, 40});
    EXPECT_EQ(Run(), 1);
    UnmakePolylines({});
    const auto live = Live();
    ASSERT_EQ(live.size(), 2u);
    for (const VectorRecord& r : live) {
        EXPECT_EQ(r.type, kVectorLine);
        // The second segment did not have part 1 while it belonged to the polyline. As a separate
        // line it must have it again.
        EXPECT_EQ(r.part, 1);
    }
}

TEST_F(PolylinesTest, CapacityStopsTheCallAndTheNextGoesOn) {
    const int count = 18001;
    for (int i = 0; i < count; ++i) {
        const double x = 2.0 * (i % 90), y = 2.0 * (i / 90);
        Add(kVectorLine, {x, y, x + 1.0, y});
    }
    // The range is set once here instead of through Run, so that the second call goes on with the
    // range the first one left behind.
    RunDriver.RunStartVectorCount = 0;
    RunDriver.RunEndVectorCount = VectorStore.VectorRecordCount;
    EXPECT_EQ(MakePolylines({}), 0);
    int lines = 0;
    for (const VectorRecord& r : Live())
        lines += r.type == kVectorLine && r.x1 < 200;
    // One call takes 17999 lines, so 18001 - 17999 = 2 remain for the next. The largest x1 drawn
    // is 178, so the filter on 200 drops none of them.
    EXPECT_EQ(lines, count - 17999);
    EXPECT_EQ(MakePolylines({}), 1);
    lines = 0;
    for (const VectorRecord& r : Live())
        lines += r.type == kVectorLine && r.x1 < 200;
    EXPECT_EQ(lines, 0);
}

TEST_F(PolylinesTest, MenuCommandsJoinTheWholeDrawingAndSplitItAgain) {
    RegisterPolylineCommands();
    ASSERT_TRUE(RunPassHooks.MakePolylines);
    // The handlers below have to work without the hooks that registration has just installed.
    RunPassHooks = {};
    Add(kVectorLine, {10, 10, 20, 10});
    Add(kVectorLine, {20, 10, 20, 40});
    RunDriver.RunStartVectorCount = RunDriver.RunEndVectorCount = 2; // a finished run added nothing
    // Start and end are both 2, an empty range, yet the command must join both lines. The handler
    // returns 0 on success, unlike MakePolylines, which returns 1.
    EXPECT_EQ(MakePolylinesHandler({}), 0);
    EXPECT_EQ(Polylines().size(), 1u);
    EXPECT_EQ(UnmakePolylinesHandler({}), 0);
    int lines = 0;
    for (const VectorRecord& r : Live())
        lines += r.type == kVectorLine && r.x1 < 200;
    EXPECT_EQ(lines, 2);
}

} // namespace
