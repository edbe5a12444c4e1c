// End-point snapping of new and moved ends, and the three pick tests.
#include "vector_edit_fixture.h"

#include "vector_edit/pick_tests.h"

#include <gtest/gtest.h>

namespace {

struct BoxCase {
    const char* name;
    double pickX, pickY, tolerance;
    int expected;
};

TEST_F(VectorEditTest, SegmentBoxIncludesItsBoundsInEitherCornerOrder) {
    const BoxCase cases[] = {
        {"inside", 5, 5, 0.0, 1},
        {"on the edge with no tolerance", 10, 5, 0.0, 1},
        {"just outside with no tolerance", 10.001, 5, 0.0, 0},
        {"on the widened edge", 10.5, 5, 0.5, 1},
        {"beyond the widened edge", 10.51, 5, 0.5, 0},
        {"below the box", 5, -0.3, 0.25, 0},
    };
    for (const BoxCase& c : cases) {
        Pick(c.pickX, c.pickY);
        EXPECT_EQ(IsPickInSegmentBox(c.tolerance, 0, 0, 10, 10), c.expected) << c.name;
        EXPECT_EQ(IsPickInSegmentBox(c.tolerance, 10, 10, 0, 0), c.expected) << c.name << " (reversed)";
    }
}

// A new line drawn by hand starts near another line's end: within the snap distance the start
// lands exactly on that end, beyond it the start stays.
TEST_F(VectorEditTest, NewLineStartSnapsOntoAnEndWithinTheSnapDistanceOnly) {
    struct Case {
        double offset;
        bool snapped;
    };
    const Case cases[] = {{0.05, true}, {0.0625, true}, {0.07, false}, {0.5, false}};
    for (const Case& c : cases) {
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        ApplicationDefaults.GrabSnapDistance = 0.0625;
        Append(kVectorLine, 0, 0, 100, 100);
        VectorToolContext.DrawMode = 1;
        Append(kVectorLine, 100 + c.offset, 100, 200, 40);
        VectorToolContext.DrawMode = 0;
        const VectorRecord drawn = Records().back();
        if (c.snapped) {
            EXPECT_EQ(drawn.x1, 100.0) << c.offset;
            EXPECT_EQ(drawn.y1, 100.0) << c.offset;
        } else {
            EXPECT_EQ(drawn.x1, 100 + c.offset) << c.offset;
        }
    }
}

class SnapCall : public VectorEditTest {
  protected:
    // The record under edit is the line at the end of the file, moving its start.
    int Snap(double* x, double* y, int end) {
        PendingUndoStore.SavedCount = 1;
        PendingUndoStore.SavedPositions[0] = (VectorStore.VectorRecordCount - 1) * 152;
        PendingUndoStore.SavedCopies[0] = Records().back();
        return SnapEndpointToNearest(x, y, end);
    }
};

TEST_F(SnapCall, ResultCodesAndWhatIsNeverATarget) {
    Append(kVectorLine, 10, 10, 50, 10);       // target: its start at (10, 10)
    Append(kVectorLine, 10.04, 10, 10.04, 90); // also near, stored later
    Append(kVectorLine, 10.03, 10.03, 30, 60); // the record under edit
    double x = 10.03, y = 10.03;
    EXPECT_EQ(Snap(&x, &y, 1), 4);
    EXPECT_EQ(x, 10.0); // the first stored target wins even where the other is nearer
    EXPECT_EQ(y, 10.0);

    // Grid snapping turns the snap off whatever the switches.
    VectorDrawingState.GridSnapOn = 1;
    x = 10.03, y = 10.03;
    EXPECT_EQ(Snap(&x, &y, 1), -1);
    EXPECT_EQ(x, 10.03);
    VectorDrawingState.GridSnapOn = 0;

    // Both switches off: nothing found (no corner either, one record under edit).
    ApplicationDefaults.SnapToEnds = 0;
    ApplicationDefaults.SnapBetweenEnds = 0;
    EXPECT_EQ(Snap(&x, &y, 0), 0);
    EXPECT_EQ(x, 10.03);
}

TEST_F(SnapCall, DeletedRecordsAndTheEditedRecordItselfAreNeverTargets) {
    VectorRecord deleted = Make(kVectorLine, 20, 20, 80, 20);
    deleted.type = -kVectorLine;
    AppendRecord(deleted);
    Append(kVectorLine, 20.02, 20.01, 70, 90);
    double x = 20.02, y = 20.01;
    EXPECT_EQ(Snap(&x, &y, 0), 0);
    EXPECT_EQ(x, 20.02);
    EXPECT_EQ(y, 20.01);
}

TEST_F(SnapCall, BetweenEndsSnapsOntoTheCrossingAlongTheEditedLine) {
    ApplicationDefaults.SnapToEnds = 0;
    Append(kVectorLine, 0, 50, 100, 50);   // horizontal target
    Append(kVectorLine, 40, 50.04, 40, 0); // vertical line whose start falls just short
    double x = 40, y = 50.04;
    EXPECT_EQ(Snap(&x, &y, 0), 3);
    EXPECT_DOUBLE_EQ(x, 40.0);
    EXPECT_DOUBLE_EQ(y, 50.0);
}

} // namespace
