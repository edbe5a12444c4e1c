// Move Grab Point through its three calls: the search on the press, the drags, the release.
#include "vector_edit_fixture.h"

#include "core/vector_store/text_table_state.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/gdi.h"
#include "vector_edit/grab_feedback.h"
#include "vector_edit/move_grab_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace {

class MoveGrabPointTest : public VectorEditTest {
  protected:
    // A press at from, drags through the points, the release at the last one.
    void Drag(PointD from, std::vector<PointD> path) {
        VectorEdit.GrabSearchPending = 1;
        PointD last = from;
        bool first = true;
        for (const PointD& p : path) {
            (void)MoveGrabPoint({}, {}, first ? from.x : VectorEdit.GrabLastTo.x,
                                first ? from.y : VectorEdit.GrabLastTo.y, p.x, p.y);
            first = false;
            last = p;
        }
        VectorEdit.GrabReleaseCall = 1;
        (void)MoveGrabPoint({}, {}, VectorEdit.GrabLastFrom.x, VectorEdit.GrabLastFrom.y,
                            VectorEdit.GrabLastTo.x, VectorEdit.GrabLastTo.y);
        (void)last;
    }
};

// While it lives, the work file's descriptor reads the file but refuses every write, as a disk
// that has failed does.
class WritesRefused {
  public:
    WritesRefused() : fd_(fileno(VectorStore.WorkFile.get())), saved_(dup(fd_)) {
        FlushVectorWorkFile();
        const int readOnly = open(VectorWorkFilePath().c_str(), O_RDONLY);
        EXPECT_GE(readOnly, 0);
        EXPECT_GE(dup2(readOnly, fd_), 0);
        close(readOnly);
    }
    ~WritesRefused() {
        dup2(saved_, fd_);
        close(saved_);
    }
    WritesRefused(const WritesRefused&) = delete;
    WritesRefused& operator=(const WritesRefused&) = delete;

  private:
    int fd_, saved_;
};

// An edit whose writes fail says so and ends: it reports the failure, a later drag or release of
// the press moves nothing, and the drawing is left as it was, at once when the file takes the
// records back, else by Undo.
TEST_F(MoveGrabPointTest, AMoveThatCannotBeWrittenEndsAndLeavesTheDrawingAsItWas) {
    for (const bool afterADrag : {false, true}) {
        SCOPED_TRACE(afterADrag ? "refused from a drag on" : "refused from the press on");
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        AppendRecord(Make(kVectorLine, 0, 0, 50, 50));
        AppendRecord(Make(kVectorLine, 50, 50, 100, 0));
        AppendRecord(Make(kVectorCircle, 40, 40, 60, 60)); // its centre is the point too
        const std::vector<unsigned char> before = FileBytes();
        platform::ui::ClearMessageBoxLog();
        VectorEdit.GrabSearchPending = 1;
        if (afterADrag) {
            ASSERT_EQ(MoveGrabPoint({}, {}, 50, 50, 50, 50), 0);
            ASSERT_EQ(MoveGrabPoint({}, {}, 50, 50, 55, 52), 0);
            ASSERT_NE(FileBytes(), before);
        }
        {
            const WritesRefused refused;
            EXPECT_EQ(MoveGrabPoint({}, {}, afterADrag ? 55 : 50, afterADrag ? 52 : 50, 70, 60), -1);
        }
        ASSERT_FALSE(platform::ui::MessageBoxLog().empty());
        EXPECT_NE(platform::ui::MessageBoxLog().back().text.find("The move could not be written"),
                  std::string::npos);
        // The press goes on as if the edit had been refused: nothing more moves.
        const std::vector<unsigned char> ended = FileBytes();
        EXPECT_EQ(MoveGrabPoint({}, {}, 70, 60, 90, 90), -1);
        VectorEdit.GrabReleaseCall = 1;
        EXPECT_EQ(MoveGrabPoint({}, {}, 90, 90, 90, 90), -1);
        EXPECT_EQ(FileBytes(), ended);
        // Refused from the press on, nothing was written; after a drag, the file could not take the
        // old records back either, and Undo does.
        if (afterADrag) UndoPending();
        EXPECT_EQ(FileBytes(), before);
    }
}

TEST_F(MoveGrabPointTest, TwoLinesMeetingAtThePointFollowAndOneUndoRestoresTheFileByteForByte) {
    AppendRecord(Make(kVectorLine, 0, 0, 50, 50));
    AppendRecord(Make(kVectorLine, 50, 50, 100, 0));
    AppendRecord(Make(kVectorLine, 200, 200, 300, 300)); // elsewhere: untouched
    const std::vector<unsigned char> before = FileBytes();

    Drag({50, 50}, {{55, 52}, {60, 57}, {70, 60}});
    const std::vector<VectorRecord> moved = Records();
    EXPECT_EQ(moved[0].x2, 70.0);
    EXPECT_EQ(moved[0].y2, 60.0);
    EXPECT_EQ(moved[1].x1, 70.0);
    EXPECT_EQ(moved[1].y1, 60.0);
    EXPECT_EQ(moved[0].x1, 0.0);
    EXPECT_EQ(moved[2], Make(kVectorLine, 200, 200, 300, 300));
    EXPECT_EQ(PendingUndoStore.SavedCount, 2);

    UndoPending();
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(MoveGrabPointTest, WithoutAttachmentOnlyTheFirstLineMoves) {
    ApplicationDefaults.AttachEndPoints = 0;
    AppendRecord(Make(kVectorLine, 0, 0, 50, 50));
    AppendRecord(Make(kVectorLine, 50, 50, 100, 0));
    Drag({50, 50}, {{40, 80}});
    const std::vector<VectorRecord> r = Records();
    EXPECT_EQ(r[0].x2, 40.0);
    EXPECT_EQ(r[0].y2, 80.0);
    EXPECT_EQ(r[1].x1, 50.0);
    EXPECT_EQ(r[1].y1, 50.0);
}

TEST_F(MoveGrabPointTest, ALineDraggedOntoItsOtherEndIsDeletedOnRelease) {
    AppendRecord(Make(kVectorLine, 10, 10, 60, 10));
    Drag({60, 10}, {{30, 10}, {10.02, 10.01}});
    const VectorRecord r = Records()[0];
    EXPECT_EQ(r.type, -kVectorLine);
    EXPECT_EQ(VectorEdit.IntersectionSnapOn, 1); // put back after the end-only snap
    UndoPending();
    EXPECT_EQ(Records()[0], Make(kVectorLine, 10, 10, 60, 10));
}

TEST_F(MoveGrabPointTest, CircleRimChangesTheRadiusAndTheCentreMovesTheCircle) {
    AppendRecord(Make(kVectorCircle, 40, 40, 60, 60)); // centre (50, 50), radius 10, top (50, 40)
    Drag({50, 40}, {{50, 30}});
    VectorRecord r = Records()[0];
    EXPECT_DOUBLE_EQ(r.x1, 30.0);
    EXPECT_DOUBLE_EQ(r.y2, 70.0); // radius 20 about the same centre
    Drag({50, 50}, {{100, 120}});
    r = Records()[0];
    EXPECT_DOUBLE_EQ(r.x1, 80.0);
    EXPECT_DOUBLE_EQ(r.y1, 100.0);
    EXPECT_DOUBLE_EQ(r.x2 - r.x1, 40.0);
}

TEST_F(MoveGrabPointTest, AReleaseWithoutASearchInThePressMovesNothing) {
    AppendRecord(Make(kVectorLine, 0, 0, 50, 50));
    Drag({50, 50}, {{60, 60}});
    const std::vector<unsigned char> after = FileBytes();
    // A second press released without any move: the earlier step's list must not move again.
    VectorEdit.GrabReleaseCall = 1;
    EXPECT_EQ(MoveGrabPoint({}, {}, 60, 60, 90, 10), -1);
    EXPECT_EQ(FileBytes(), after);
}

TEST_F(MoveGrabPointTest, OrthoAlignsTheMovedEndWithTheOtherEnd) {
    VectorEdit.GrabOrtho = 1;
    AppendRecord(Make(kVectorLine, 0, 20, 50, 50));
    Drag({50, 50}, {{80, 20.05}});
    const VectorRecord r = Records()[0];
    EXPECT_EQ(r.x2, 80.0);
    EXPECT_EQ(r.y2, 20.0);
}

TEST_F(MoveGrabPointTest, OrthoLandsEveryEndGrabbedAtThePointOnTheOneAlignedPoint) {
    VectorEdit.GrabOrtho = 1;
    AppendRecord(Make(kVectorLine, 50, 50, 100, 90)); // moved before the alignment is found
    AppendRecord(Make(kVectorLine, 0, 20, 50, 50));   // its other end gives the alignment
    Drag({50, 50}, {{80, 20.05}});
    const std::vector<VectorRecord> r = Records();
    EXPECT_EQ(r[0].x1, 80.0);
    EXPECT_EQ(r[0].y1, 20.0);
    EXPECT_EQ(r[1].x2, 80.0);
    EXPECT_EQ(r[1].y2, 20.0);
}

TEST_F(MoveGrabPointTest, AnEditIsRefusedWhenThePreviousStepCannotBeFiled) {
    AppendRecord(Make(kVectorLine, 0, 0, 50, 50));
    Drag({50, 50}, {{60, 60}});
    const std::vector<unsigned char> after = FileBytes();
    Shell.UndoDirectory = Shell.WorkDirectory + "no-such-folder/deeper";
    VectorEdit.GrabSearchPending = 1;
    EXPECT_EQ(MoveGrabPoint({}, {}, 60, 60, 0, 90), -1);
    EXPECT_EQ(FileBytes(), after);
    EXPECT_EQ(PendingUndoStore.SavedCount, 1); // the earlier step is still there to undo
    UndoPending();
    EXPECT_EQ(Records()[0], Make(kVectorLine, 0, 0, 50, 50));
}

TEST_F(MoveGrabPointTest, AClosedPolylinesFirstVertexMovesBothItsSegmentsOnly) {
    AppendRecord(Make(kVectorPolyline, 0, 0, 100, 0, 1));
    AppendRecord(Make(kVectorPolyline, 100, 0, 100, 100, 2));
    AppendRecord(Make(kVectorPolyline, 100, 100, 0, 0, 2)); // closes on the first vertex
    AppendRecord(Make(kVectorPolyline, 0, 0, -50, 30, 1));  // another run starting there
    Drag({0, 0}, {{-10, -20}});
    const std::vector<VectorRecord> r = Records();
    EXPECT_EQ(r[0].x1, -10.0);
    EXPECT_EQ(r[0].y1, -20.0);
    EXPECT_EQ(r[2].x2, -10.0);
    EXPECT_EQ(r[2].y2, -20.0);
    EXPECT_EQ(r[1], Make(kVectorPolyline, 100, 0, 100, 100, 2));
    EXPECT_EQ(r[3], Make(kVectorPolyline, 0, 0, -50, 30, 1));
}

TEST_F(MoveGrabPointTest, ASelectedLineTakesPrecedenceOverAPlainOneAtThePoint) {
    AppendRecord(Make(kVectorLine, 0, 0, 50, 50));
    VectorRecord selected = Make(kVectorLine, 50, 50, 100, 0);
    selected.mark = kMarkSelected;
    AppendRecord(selected);
    Drag({50, 50}, {{60, 80}});
    const std::vector<VectorRecord> r = Records();
    EXPECT_EQ(r[0], Make(kVectorLine, 0, 0, 50, 50));
    EXPECT_EQ(r[1].x1, 60.0);
    EXPECT_EQ(r[1].y1, 80.0);
}

// The arc through (30, 50), (50, 30), (70, 50): centre (50, 50), radius 20.
class ArcGrabTest : public MoveGrabPointTest {
  protected:
    void SetUp() override {
        MoveGrabPointTest::SetUp();
        AppendRecord(Make(kVectorArc, 50, 50, 20, 0, 1));
        AppendRecord(Make(kVectorArc, 70, 50, 30, 50, 2));
    }
    static double DistanceToCentre(const VectorRecord& first, PointD p) {
        return std::hypot(p.x - first.x1, p.y - first.y1);
    }
};

TEST_F(ArcGrabTest, TheMiddlePointDraggedPassesTheArcThroughTheCursorAtEveryCall) {
    // The middle of the arc from (70, 50) to (30, 50) lies at (50, 30).
    VectorEdit.GrabSearchPending = 1;
    PointD from{50, 30};
    for (const PointD& p : {PointD{50, 25}, PointD{52, 20}, PointD{47, 22}}) {
        ASSERT_EQ(MoveGrabPoint({}, {}, from.x, from.y, p.x, p.y), 0);
        from = VectorEdit.GrabLastTo;
        const std::vector<VectorRecord> r = Records();
        EXPECT_NEAR(DistanceToCentre(r[0], p), r[0].x2, 1e-9) << p.x << "," << p.y;
        EXPECT_NEAR(DistanceToCentre(r[0], {30, 50}), r[0].x2, 1e-9);
        EXPECT_NEAR(DistanceToCentre(r[0], {70, 50}), r[0].x2, 1e-9);
    }
    EXPECT_EQ(VectorEdit.GrabInnerPointDragged, 1);
}

TEST_F(ArcGrabTest, AnEndDraggedKeepsTheArcThroughTheMiddleFoundOnThePress) {
    Drag({70, 50}, {{75, 60}, {80, 70}});
    const std::vector<VectorRecord> r = Records();
    const double radius = r[0].x2;
    // The moved end, the fixed end and the first middle point all lie on the new circle.
    const bool movedEndOnArc = std::fabs(DistanceToCentre(r[0], {80, 70}) - radius) < 1e-9;
    EXPECT_TRUE(movedEndOnArc);
    EXPECT_NEAR(DistanceToCentre(r[0], {30, 50}), radius, 1e-9);
    const bool endsKept = (r[1].x1 == 80 && r[1].y1 == 70) || (r[1].x2 == 80 && r[1].y2 == 70);
    EXPECT_TRUE(endsKept);
    UndoPending();
    EXPECT_EQ(Records()[0], Make(kVectorArc, 50, 50, 20, 0, 1));
    EXPECT_EQ(Records()[1], Make(kVectorArc, 70, 50, 30, 50, 2));
}

// Dragging P1 of a polybezier's second piece turns P2 of the first piece about the shared point:
// the three stay on one line and P2 keeps its distance from the join, at every drag call.
TEST_F(MoveGrabPointTest, AControlPointDraggedKeepsThePolybezierJoinSmooth) {
    VectorViewOptions.ShowBezierControls = 1;
    VectorRecord a = Make(kVectorPolyBezier, 0, 0, 30, 0, 1);
    a.polyPieces = 1;
    AppendRecord(a);
    AppendRecord(Make(kVectorPolyBezier, 70, 0, 100, 0, 2));
    AppendRecord(Make(kVectorPolyBezier, 100, 0, 130, 0, 1));
    AppendRecord(Make(kVectorPolyBezier, 170, 0, 200, 0, 2));
    Drag({130, 0}, {{130, 20}, {130, 30}});
    const std::vector<VectorRecord> r = Records();
    EXPECT_EQ(r[2].x2, 130.0);
    EXPECT_EQ(r[2].y2, 30.0);
    const PointD turned{r[1].x1, r[1].y1};
    EXPECT_NEAR(std::hypot(turned.x - 100, turned.y), 30.0, 1e-9);
    EXPECT_NEAR(turned.x, 100 - 30 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(turned.y, -30 / std::sqrt(2.0), 1e-9);
    EXPECT_EQ(r[1].x2, 100.0); // the join itself stays
    EXPECT_EQ(r[0], a);
    UndoPending();
    EXPECT_EQ(Records()[1], Make(kVectorPolyBezier, 70, 0, 100, 0, 2));
}

// No vector entity at the point: the text string whose origin is there moves, and on release its
// origin snaps onto a line end through a temporary line left deleted in the work file.
TEST_F(MoveGrabPointTest, ATextOriginMovesAndSnapsOntoALineEnd) {
    // The hand-made entry's box stands for its measured extent (see the text pick's test).
    SetTextStringMeasurer({});
    AppendRecord(Make(kVectorLine, 200, 100, 300, 100));
    TextStringRecord t;
    t.Length = 4;
    t.BoxLeft = 10, t.OriginY = 40, t.BoxTop = 30, t.BoxRight = 50, t.BoxBottom = 40;
    TextStrings.TextStringTable[0] = t;
    TextStrings.TextStringLast = 0;
    Drag({10, 40}, {{100, 70}, {200.04, 100.03}});
    const TextStringRecord& moved = TextStrings.TextStringTable[0];
    EXPECT_EQ(moved.BoxLeft, 200.0);
    EXPECT_EQ(moved.OriginY, 100.0);
    EXPECT_EQ(moved.BoxRight, 240.0);
    EXPECT_EQ(moved.BoxTop, 90.0);
    EXPECT_EQ(moved.Mark, kMarkPlain);
    const std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], Make(kVectorLine, 200, 100, 300, 100));
    EXPECT_EQ(r[1].type, -1);
    UndoPending();
    EXPECT_EQ(TextStrings.TextStringTable[0], t);
}

// What the view shows of a grabbed string: the press draws it selected where it lies, every drag
// and the release invert its outline where it was (taking the last one off) and where it goes.
TEST_F(MoveGrabPointTest, AGrabbedStringIsShownSelectedAndItsOutlineFollowsInverted) {
    SetTextStringMeasurer({});
    ApplicationDefaults.OcrDisplayMode = 1;
    TextStringRecord t;
    t.Length = 4;
    t.BoxLeft = 10, t.OriginY = 40, t.BoxTop = 30, t.BoxRight = 50, t.BoxBottom = 40;
    TextStrings.TextStringTable[0] = t;
    TextStrings.TextStringLast = 0;
    struct Seen {
        char what;
        int32_t index;
        double x, y;
        int16_t mark;
        int rop;
    };
    std::vector<Seen> seen;
    auto record = [&seen](char what) {
        return [&seen, what](platform::gdi::DcHandle dc, int32_t index) {
            const TextStringRecord& s = TextStrings.TextStringTable[size_t(index)];
            seen.push_back({what, index, s.BoxLeft, s.OriginY, s.Mark, platform::gdi::GetROP2(dc)});
        };
    };
    vector_edit::GrabTextHooks() = {record('S'), record('O')};
    const platform::gdi::DcHandle dc = platform::gdi::CreateCompatibleDc({});
    ASSERT_TRUE(dc);
    VectorEdit.GrabSearchPending = 1;
    (void)MoveGrabPoint({}, dc, 10, 40, 30, 50);
    (void)MoveGrabPoint({}, dc, 10, 40, 60, 70);
    VectorEdit.GrabReleaseCall = 1;
    (void)MoveGrabPoint({}, dc, VectorEdit.GrabLastFrom.x, VectorEdit.GrabLastFrom.y, 80, 90);
    vector_edit::GrabTextHooks() = {};
    (void)platform::gdi::DeleteDc(dc);
    // The search only shows the string; the drag and the release invert before and after moving it.
    const std::vector<std::pair<char, std::pair<double, double>>> expected = {
        {'S', {10, 40}}, {'O', {10, 40}}, {'O', {60, 70}}, {'O', {60, 70}}, {'O', {80, 90}}};
    std::vector<std::pair<char, std::pair<double, double>>> got;
    for (const Seen& s : seen) {
        got.push_back({s.what, {s.x, s.y}});
        EXPECT_EQ(s.index, 0);
        if (s.what == 'O') {
            EXPECT_EQ(s.rop, platform::gdi::R2_NOT);
        }
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().mark, kTextMarkSelected);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(TextStrings.TextStringTable[0].BoxLeft, 80.0);
}

} // namespace
