// Join Vectors and the single-pick tools of ModifyVector: the erase pen, the pick modes and the
// change-vector conversions, each undone by one UnDo.
#include "vector_edit_fixture.h"

#include "core/settings/defaults_file.h"
#include "core/vector_store/text_table_state.h"
#include "platform/headless/scripted_user.h"
#include "tests/support/test_support.h"
#include "vector_edit/join_vectors.h"
#include "vector_edit/modify_vector.h"
#include "vector_edit/polyline_warning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

namespace {

// ---- Join ---------------------------------------------------------------------------------------

TEST_F(VectorEditTest, TwoLinesJoinIntoOneFromFarEndToFarEnd) {
    AppendRecord(Make(kVectorLine, 0, 0, 50, 50));
    // The start lies 0.03 away from the other line's end, so the join has to accept a small gap.
    // The joined line keeps neither 50 nor 50.03, because it is built from the two far ends.
    AppendRecord(Make(kVectorLine, 50.03, 50, 100, 10));
    // The return value tells three outcomes apart in these tests: 1 for a join made, 0 for no pair
    // to join and -1 for a join refused with a beep.
    EXPECT_EQ(JoinVectors({}, {}, 50, 50, 50, 50), 1);
    const std::vector<VectorRecord> r = Records();
    // A deleted record stays in its slot with its type negated, so the positions of the others
    // hold and undo can flip it back. The joined line takes the second record's slot instead of a
    // new one.
    EXPECT_EQ(r[0].type, -kVectorLine);
    EXPECT_EQ(r[1].type, kVectorLine);
    EXPECT_EQ(r[1].x1, 0.0);
    EXPECT_EQ(r[1].y1, 0.0);
    EXPECT_EQ(r[1].x2, 100.0);
    EXPECT_EQ(r[1].y2, 10.0);
    UndoPending();
    EXPECT_EQ(Records()[0], Make(kVectorLine, 0, 0, 50, 50));
    // The gap must come back as well: undo restores the stored 50.03, not the joint's 50.
    EXPECT_EQ(Records()[1], Make(kVectorLine, 50.03, 50, 100, 10));
}

// Type alone does not settle the result. Two kVectorArrowLine1 give kVectorArrowLine3 when their
// second points meet, but kVectorArrowLine1 when the second point of one meets the first point of
// the other.
TEST_F(VectorEditTest, JoinedTypeFollowsBothTypesAndTheJoinedEnds) {
    struct Case {
        int16_t a, b;
        bool sameEnds; // both joined at their ends, else end to start
        int16_t expected;
    };
    const Case cases[] = {
        {kVectorArrowLine1, kVectorArrowLine1, true, kVectorArrowLine3},
        {kVectorArrowLine1, kVectorArrowLine1, false, kVectorArrowLine1},
        {kVectorArrowLine1, kVectorArrowLine2, true, kVectorArrowLine2},
        {kVectorLine, kVectorDashLine, false, kVectorDashLine},
    };
    for (const Case& c : cases) {
        // Without a fresh file the records of earlier cases would stay in front, and Records()[1]
        // would not be this case's second line.
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        AppendRecord(Make(c.a, 0, 0, 50, 50));
        // Both forms touch the first line at (50, 50). Swapping the coordinates decides whether
        // that is the second line's end or its start, while its far end stays at (100, 0).
        AppendRecord(c.sameEnds ? Make(c.b, 100, 0, 50, 50) : Make(c.b, 50, 50, 100, 0));
        ASSERT_EQ(JoinVectors({}, {}, 50, 50, 0, 0), 1);
        EXPECT_EQ(Records()[1].type, c.expected) << c.a << " + " << c.b;
    }
}

TEST_F(VectorEditTest, ThreeLinesAtThePointJoinOnlyWhenExactlyTwoAreSelected) {
    AppendRecord(Make(kVectorLine, 0, 0, 50, 50));
    AppendRecord(Make(kVectorLine, 50, 50, 100, 0));
    AppendRecord(Make(kVectorLine, 50, 50, 50, 100));
    // Three ends meet here and nothing says which two are meant, so the answer is 0 and all three
    // lines stay live.
    EXPECT_EQ(JoinVectors({}, {}, 50, 50, 0, 0), 0);
    EXPECT_EQ(Live().size(), 3u);

    ASSERT_EQ(ResetVectorWorkFile(), 0);
    VectorRecord a = Make(kVectorLine, 0, 0, 50, 50), c = Make(kVectorLine, 50, 50, 50, 100);
    // The first and third lines are marked and the one between them is not, so a join that simply
    // took neighbouring records would fail below.
    a.mark = c.mark = kMarkSelected;
    AppendRecord(a);
    AppendRecord(Make(kVectorLine, 50, 50, 100, 0));
    AppendRecord(c);
    EXPECT_EQ(JoinVectors({}, {}, 50, 50, 0, 0), 1);
    const std::vector<VectorRecord> r = Records();
    EXPECT_EQ(r[0].type, -kVectorLine);
    EXPECT_EQ(r[1], Make(kVectorLine, 50, 50, 100, 0));
    // The later of the two joined slots holds the result, which runs from (0, 0) to (50, 100) and
    // stays selected. The unselected line between them is untouched, although it ends at the same
    // point.
    EXPECT_EQ(r[2].x1, 0.0);
    EXPECT_EQ(r[2].y2, 100.0);
    EXPECT_EQ(r[2].mark, kMarkSelected);
}

TEST_F(VectorEditTest, AJoinThatWouldLeaveARecordOfNoLengthIsRefused) {
    AppendRecord(Make(kVectorLine, 0, 0, 50, 50));
    // The far ends are (0, 0) and (0.01, 0.02), about 0.022 apart. The joined line would be that
    // short, so a length near zero is refused as well as one of exactly zero.
    AppendRecord(Make(kVectorLine, 50, 50, 0.01, 0.02)); // out and back
    const std::vector<unsigned char> before = FileBytes();
    EXPECT_EQ(JoinVectors({}, {}, 50, 50, 0, 0), -1);
    // Comparing the whole file also shows that no record was appended or re-marked on the way to
    // the refusal, which a look at the two lines' coordinates could miss.
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(platform::ui::TakeBeepCount(), 1);
}

// A half circle and a line whose far ends meet close into one circle.
TEST_F(VectorEditTest, ALineAndAnArcWhoseFarEndsMeetBecomeACircle) {
    // Upper half of the circle about (50, 50) of radius 20, from (30, 50) to (70, 50).
    AppendRecord(Make(kVectorArc, 50, 50, 20, 0, 1));
    // An arc takes two records. The first holds the centre in x1, y1 and the radius in x2; the
    // second holds the arc's start and end points, here (70, 50) and (30, 50).
    AppendRecord(Make(kVectorArc, 70, 50, 30, 50, 2));
    // The far end misses the arc's by 0.05, and the two still count as meeting. The checks below
    // allow the same 0.05 for the circle's centre and radius.
    AppendRecord(Make(kVectorLine, 30, 50, 70.05, 50));
    EXPECT_EQ(JoinVectors({}, {}, 30, 50, 0, 0), 1);
    const std::vector<VectorRecord> r = Records();
    // A circle is one record holding its bounding box: x from 30 to 70 means centre 50 and radius
    // 20. It overwrites the arc's first record, and the two records left over are deleted.
    EXPECT_EQ(r[0].type, kVectorCircle);
    EXPECT_NEAR((r[0].x1 + r[0].x2) / 2.0, 50.0, 0.05);
    EXPECT_NEAR((r[0].x2 - r[0].x1) / 2.0, 20.0, 0.05);
    EXPECT_EQ(r[1].type, -kVectorArc);
    EXPECT_EQ(r[2].type, -kVectorLine);
    UndoPending();
    EXPECT_EQ(Live().size(), 3u);
    // The slot that changed type from arc to circle has to return to its old content, not merely
    // be marked live again.
    EXPECT_EQ(Records()[0], Make(kVectorArc, 50, 50, 20, 0, 1));
}

// Two arcs of one circle that close it, split anywhere, give back that circle, not one built on
// the chord between the joined ends.
class JoinArcsTest : public VectorEditTest, public ::testing::WithParamInterface<double> {};

TEST_P(JoinArcsTest, TwoArcsThatCloseACircleGiveTheArcsOwnCircle) {
    const double kPi = std::acos(-1.0);
    const double split = GetParam();
    const double cx = 50, cy = 50, r = 20;
    // Turns an angle into a point on the circle. For example, 90 degrees gives (50, 70) and 0
    // degrees gives (70, 50).
    const auto at = [&](double degrees) {
        return std::pair<double, double>{cx + r * std::cos(degrees * kPi / 180.0),
                                         cy + r * std::sin(degrees * kPi / 180.0)};
    };
    const auto [sx, sy] = at(0.0);
    const auto [jx, jy] = at(split);
    AppendRecord(Make(kVectorArc, cx, cy, r, 0, 1));
    AppendRecord(Make(kVectorArc, sx, sy, jx, jy, 2));
    AppendRecord(Make(kVectorArc, cx, cy, r, 0, 1));
    // The second arc runs from the split point back to the first arc's start, so together they
    // cover the full circle whatever the split is.
    AppendRecord(Make(kVectorArc, jx, jy, sx, sy, 2));
    ASSERT_EQ(JoinVectors({}, {}, jx, jy, 0, 0), 1);
    const std::vector<VectorRecord> live = Live();
    // Four records go in and one live record must remain. This is an ASSERT because the lines
    // below index live[0].
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].type, kVectorCircle);
    EXPECT_NEAR((live[0].x1 + live[0].x2) / 2.0, cx, 1e-9);
    EXPECT_NEAR((live[0].y1 + live[0].y2) / 2.0, cy, 1e-9);
    // At a split of 90 degrees the chord between the joined ends is about 28.28 long, so a circle
    // with that chord as its diameter would have radius 14.14 instead of 20. At 180 degrees the
    // chord is itself a diameter and both ways agree, which is why one split would not be enough.
    EXPECT_NEAR((live[0].x2 - live[0].x1) / 2.0, r, 1e-9);
    EXPECT_NEAR((live[0].y2 - live[0].y1) / 2.0, r, 1e-9);
}

// Where the first arc ends: a quarter, a third, a half, five sixths and an eighth of the circle.
INSTANTIATE_TEST_SUITE_P(SplitAnywhere, JoinArcsTest, ::testing::Values(90.0, 120.0, 180.0, 300.0, 45.0));

TEST_F(VectorEditTest, ALineAndAnArcWhoseEndsAreCollinearBeepAndStayAsTheyWere) {
    AppendRecord(Make(kVectorLine, 0, 0, 50, 0));
    // A flat arc record pair whose far end lies on the line's direction.
    AppendRecord(Make(kVectorArc, 75, 1000, 1000.3, 0, 1));
    // The ends fit the record above: from (75, 1000) to (50, 0) is the root of 25² + 1000², about
    // 1000.3. The arc rises only about 0.3 above its chord.
    AppendRecord(Make(kVectorArc, 50, 0, 100, 0, 2));
    const std::vector<unsigned char> before = FileBytes();
    // The joint (50, 0) and the far ends (0, 0) and (100, 0) lie on one line. No circle passes
    // through three such points, so there is no arc to put in place of the pair.
    EXPECT_EQ(JoinVectors({}, {}, 50, 0, 0, 0), -1);
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(platform::ui::TakeBeepCount(), 1);
}

// A straight Bezier continued by a line along it: one Bezier from the line's far end to the
// curve's far end. A sharp corner between them cannot be one curve: beep, nothing changes.
TEST_F(VectorEditTest, ALineAndABezierJoinIntoOneFittedCurveOrNotAtAll) {
    AppendRecord(Make(kVectorLine, 0, 0, 100, 0));
    // A Bezier also takes two records: the first holds the start point and first control point,
    // the second holds the second control point and the end point. That is why the checks read the
    // curve's ends from live[0].x1 and live[1].x2.
    AppendRecord(Make(kVectorBezier, 100, 0, 133.3, 0, 1));
    AppendRecord(Make(kVectorBezier, 166.6, 0, 200, 0, 2));
    EXPECT_EQ(JoinVectors({}, {}, 100, 0, 0, 0), 1);
    std::vector<VectorRecord> live = Live();
    // Three records become two, since the line is absorbed into the curve and does not remain
    // beside it.
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].type, kVectorBezier);
    EXPECT_NEAR(live[0].x1, 0.0, 1e-6);
    EXPECT_NEAR(live[1].x2, 200.0, 1e-6);
    EXPECT_NEAR(live[1].y2, 0.0, 1e-6);
    UndoPending();
    EXPECT_EQ(Live().size(), 3u);
    EXPECT_EQ(Records()[0], Make(kVectorLine, 0, 0, 100, 0));

    ASSERT_EQ(ResetVectorWorkFile(), 0);
    AppendRecord(Make(kVectorLine, 100, 300, 100, 0)); // straight down onto the joint
    AppendRecord(Make(kVectorBezier, 100, 0, 133.3, 0, 1));
    AppendRecord(Make(kVectorBezier, 166.6, 0, 200, 0, 2));
    const std::vector<unsigned char> before = FileBytes();
    (void)platform::ui::TakeBeepCount();
    // The beep count was taken just above, so the single beep checked below belongs to this
    // refusal. The line arrives along y and the curve leaves along x, a corner of 90 degrees.
    EXPECT_EQ(JoinVectors({}, {}, 100, 0, 0, 0), -1);
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(platform::ui::TakeBeepCount(), 1);
}

// ---- Erase, picks -------------------------------------------------------------------------------

TEST_F(VectorEditTest, TheErasePenDeletesTheLineUnderThePickAndUndoBringsItBack) {
    AppendRecord(Make(kVectorLine, 0, 0, 100, 0));
    Pick(60, 0.04);
    // A ModifyModes left at its defaults acts as the erase pen. The other tests reach their tools
    // by setting flags or the tool field on it.
    const ModifyResult result = ModifyVector({}, {}, ModifyModes{});
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(Records()[0].type, -kVectorLine);
    // The deleted record carries no selection mark, so undo brings back a plain line equal to the
    // one appended.
    EXPECT_EQ(Records()[0].mark, kMarkPlain);
    UndoPending();
    EXPECT_EQ(Records()[0], Make(kVectorLine, 0, 0, 100, 0));
}

TEST_F(VectorEditTest, APickNearNothingChangesAndSelectsNothing) {
    AppendRecord(Make(kVectorLine, 0, 0, 100, 0));
    ModifyModes select;
    // The flags build on one another: EntityPickMode with QueryTypeMode only names the entity, and
    // SelectByPick added to them also marks it selected.
    select.EntityPickMode = select.QueryTypeMode = select.SelectByPick = 1;
    Pick(50, 0.0);
    // Position 0 is a real find, the first record in the file. Nothing found therefore needs a
    // value of its own, the -1 expected further down.
    EXPECT_EQ(ModifyVector({}, {}, select).position, 0);
    EXPECT_EQ(Records()[0].mark, kMarkSelected);
    // A later pick in empty space finds nothing: no index is left over from the last pick.
    const std::vector<unsigned char> before = FileBytes();
    Pick(50, 40.0);
    const ModifyResult result = ModifyVector({}, {}, select);
    EXPECT_EQ(result.position, -1);
    EXPECT_TRUE(result.entityText.empty());
    EXPECT_FALSE(result.changed);
    EXPECT_EQ(FileBytes(), before);
    // The same empty spot is tried with the erase pen, where an index left from the earlier pick
    // would delete the line.
    Pick(50, 40.0);
    EXPECT_FALSE(ModifyVector({}, {}, ModifyModes{}).changed);
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(VectorEditTest, QueryNamesThePickedEntityAndLeavesTheUndoStateAlone) {
    AppendRecord(Make(kVectorBezier, 0, 0, 30, 40, 1));
    AppendRecord(Make(kVectorBezier, 70, 40, 100, 0, 2));
    AppendRecord(Make(kVectorLine, 0, 200, 100, 200));
    Pick(0, 200);
    (void)ModifyVector({}, {}, ModifyModes{}); // an erase: one pending step
    // The erase has to leave exactly one pending step, or the checks after the query would prove
    // nothing.
    ASSERT_EQ(PendingUndoStore.DeletedCount, 1);
    ModifyModes query;
    query.EntityPickMode = query.QueryTypeMode = 1;
    Pick(0, 0);
    EXPECT_EQ(ModifyVector({}, {}, query).entityText, "Entity: BEZIER");
    EXPECT_EQ(PendingUndoStore.DeletedCount, 1);
    // Positions are byte offsets and a record takes 152 bytes, so the erased line, the third
    // record, is filed at 2 * 152 = 304. The query must neither replace nor clear this entry.
    EXPECT_EQ(PendingUndoStore.DeletedPositions[0], 2 * 152);
}

TEST_F(VectorEditTest, OneEraseClickOnALineOverATextDeletesBothAndOneUndoBringsBothBack) {
    // The hand-made entry's box stands for its measured extent: a measurer that text recognition
    // installed would measure characters this entry has not got in the store.
    SetTextStringMeasurer({});
    AppendRecord(Make(kVectorLine, 0, 50, 200, 50));
    TextStringRecord t;
    // Length plays the part that type plays in a vector record: negated, it marks the string as
    // deleted, so 5 becomes -5 and undo turns it back.
    t.Length = 5;
    t.BoxLeft = 40, t.OriginY = 60, t.BoxTop = 40, t.BoxRight = 120, t.BoxBottom = 60;
    TextStrings.TextStringTable[0] = t;
    // This is the index of the last entry, not a count, so 0 means that the table holds one
    // string.
    TextStrings.TextStringLast = 0;
    ApplicationDefaults.OcrDisplayMode = 1;
    // The point lies on the line at y 50 and also inside the text box, which spans 40 to 120
    // across and 40 to 60 down.
    Pick(80, 50);
    EXPECT_TRUE(ModifyVector({}, {}, ModifyModes{}).changed);
    EXPECT_EQ(Records()[0].type, -kVectorLine);
    EXPECT_EQ(TextStrings.TextStringTable[0].Length, -5);
    UndoPending();
    EXPECT_EQ(Records()[0].type, kVectorLine);
    EXPECT_EQ(TextStrings.TextStringTable[0].Length, 5);
    EXPECT_EQ(TextStrings.TextStringTable[0].Mark, kMarkPlain);

    // In the character display mode the strings are not picked.
    ApplicationDefaults.OcrDisplayMode = 0;
    // This point is still inside the text box but 5 away from the line, so only the string could
    // be hit, and the display mode alone decides that it is not.
    Pick(80, 45);
    EXPECT_FALSE(ModifyVector({}, {}, ModifyModes{}).changed);
    EXPECT_EQ(TextStrings.TextStringTable[0].Length, 5);
}

TEST_F(VectorEditTest, AHatchLinePickedInPickEraseTakesItsWholeGroup) {
    for (int i = 0; i < 3; ++i) {
        VectorRecord r = Make(kVectorHatchLine, 0, 10.0 * i, 100, 10.0 * i);
        r.groupId = 5;
        // Only the first line of the group carries the start flag; the others belong to it by
        // their groupId.
        r.groupStart = i == 0 ? 1 : 0;
        AppendRecord(r);
    }
    VectorRecord other = Make(kVectorHatchLine, 0, 50, 100, 50);
    other.groupId = 6;
    AppendRecord(other);
    ModifyModes query;
    query.EntityPickMode = query.QueryTypeMode = 1;
    Pick(50, 10);
    EXPECT_EQ(ModifyVector({}, {}, query).entityText, "Entity: HATCH LINE");
    // A query on a hatch line reports its type and leaves the whole group live.
    EXPECT_EQ(Live().size(), 4u);

    ModifyModes erase;
    erase.EntityPickMode = erase.PickEraseMode = 1;
    // The middle line of the three is picked, so the erase has to reach members of the group
    // stored both before and after the picked record.
    Pick(50, 10);
    EXPECT_TRUE(ModifyVector({}, {}, erase).changed);
    const std::vector<VectorRecord> live = Live();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].groupId, 6);
    UndoPending();
    EXPECT_EQ(Live().size(), 4u);
}

TEST_F(VectorEditTest, AClickInsideASolidPolygonDeletesTheSmallerOfTwoNestedSolids) {
    // Stores a closed outline as four segments. Part 1 opens the run, part 2 continues it, and the
    // last segment ends on the first one's start.
    auto square = [](double lo, double hi) {
        AppendRecord(Make(kVectorPolygonSolid, lo, lo, hi, lo, 1));
        AppendRecord(Make(kVectorPolygonSolid, hi, lo, hi, hi, 2));
        AppendRecord(Make(kVectorPolygonSolid, hi, hi, lo, hi, 2));
        AppendRecord(Make(kVectorPolygonSolid, lo, hi, lo, lo, 2));
    };
    square(0, 100);
    square(40, 60);
    // The centre is inside both outlines and on no edge, so the hit comes from the enclosed area.
    // Records 0 to 3 are the outer square and must stay; 4 to 7 are the inner one.
    Pick(50, 50);
    EXPECT_TRUE(ModifyVector({}, {}, ModifyModes{}).changed);
    const std::vector<VectorRecord> r = Records();
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(r[size_t(i)].type, 0) << i;
    for (int i = 4; i < 8; ++i)
        EXPECT_LT(r[size_t(i)].type, 0) << i;
}

// ---- Change tools -------------------------------------------------------------------------------

ModifyModes Tool(ChangeTool tool) {
    // Sets the change tool alone and leaves every other mode at its default.
    ModifyModes m;
    m.tool = tool;
    return m;
}

TEST_F(VectorEditTest, SplitLineMakesTwoLinesMeetingAtThePickAndOneUndoRestoresTheLine) {
    VectorRecord red = Make(kVectorLine, 0, 0, 100, 0);
    // A colour set on purpose shows whether the new pieces copy the old line's attributes or start
    // from fresh ones.
    red.red = 200, red.colorIndex = 1;
    AppendRecord(red);
    Pick(40, 0.03);
    EXPECT_TRUE(ModifyVector({}, {}, Tool(ChangeTool::SplitLine)).changed);
    const std::vector<VectorRecord> live = Live();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].x1, 0.0);
    EXPECT_EQ(live[0].x2, 40.0);
    // The lines meet at the pick itself, not at its foot on the old line, so the joint keeps the
    // 0.03 by which the pick was off.
    EXPECT_EQ(live[0].y2, 0.03);
    EXPECT_EQ(live[1].x1, 40.0);
    EXPECT_EQ(live[1].x2, 100.0);
    for (const VectorRecord& r : live)
        EXPECT_EQ(r.red, 200); // the old line's colour
    UndoPending();
    ASSERT_EQ(Live().size(), 1u);
    EXPECT_EQ(Live()[0], red);
}

TEST_F(VectorEditTest, SplitLineAtAnEndIsRefused) {
    AppendRecord(Make(kVectorLine, 0, 0, 100, 0));
    // Splitting 0.02 from the start would leave a piece of almost no length. The tool reports this
    // as refused, and the file stays as it was.
    Pick(0.02, 0.0);
    const std::vector<unsigned char> before = FileBytes();
    const ModifyResult result = ModifyVector({}, {}, Tool(ChangeTool::SplitLine));
    EXPECT_TRUE(result.refused);
    EXPECT_EQ(FileBytes(), before);
}

// The arc's circle passes through both ends and the bulged middle (50, 1).
TEST_F(VectorEditTest, LineToArcBulgesTowardsThePick) {
    AppendRecord(Make(kVectorLine, 0, 0, 100, 0));
    // The offset of 0.04 chooses the side and not the depth of the arc, whose middle still goes to
    // (50, 1).
    Pick(50, 0.04); // below the line (larger y)
    EXPECT_TRUE(ModifyVector({}, {}, Tool(ChangeTool::LineToArc)).changed);
    const std::vector<VectorRecord> live = Live();
    ASSERT_EQ(live.size(), 2u);
    const VectorRecord& first = live[0];
    const VectorRecord& second = live[1];
    EXPECT_EQ(first.type, kVectorArc);
    EXPECT_EQ(first.part, 1);
    EXPECT_EQ(second.part, 3);
    const double radius = first.x2;
    EXPECT_NEAR(std::hypot(50 - first.x1, 1 - first.y1), radius, 1e-6);
    EXPECT_NEAR(std::hypot(0 - first.x1, 0 - first.y1), radius, 1e-6);
    EXPECT_NEAR(std::hypot(100 - first.x1, 0 - first.y1), radius, 1e-6);
    // Half the chord is 50 and the bulge is 1, so the radius is (2500 + 1) / 2 = 1250.5, which
    // puts the centre at about (50, -1249.5).
    EXPECT_NEAR(radius, (50.0 * 50.0 + 1.0) / 2.0, 1e-6); // the sagitta formula for a bulge of 1
    UndoPending();
    EXPECT_EQ(Live().size(), 1u);
}

TEST_F(VectorEditTest, LineToBezierAndBackToALine) {
    AppendRecord(Make(kVectorLine, 0, 0, 300, 0));
    Pick(150, 0);
    EXPECT_TRUE(ModifyVector({}, {}, Tool(ChangeTool::LineToBezier)).changed);
    std::vector<VectorRecord> live = Live();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].type, kVectorBezier);
    // The control points sit at 0.333 and 0.666 of the line, not at exact thirds: 300 * 0.333 =
    // 99.9 and 300 * 0.666 = 199.8.
    EXPECT_DOUBLE_EQ(live[0].x2, 99.9);
    EXPECT_DOUBLE_EQ(live[1].x1, 199.8);
    EXPECT_EQ(live[1].x2, 300.0);

    Pick(150, 0);
    EXPECT_TRUE(ModifyVector({}, {}, Tool(ChangeTool::BezierToLine)).changed);
    live = Live();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].type, kVectorLine);
    // Going back to a line keeps just the curve's two end points, which are the original line's.
    EXPECT_EQ(live[0].x1, 0.0);
    EXPECT_EQ(live[0].x2, 300.0);

    ASSERT_EQ(ResetVectorWorkFile(), 0);
    AppendRecord(Make(kVectorLine, 0, 0, 2.0, 0)); // too short
    Pick(1, 0);
    EXPECT_FALSE(ModifyVector({}, {}, Tool(ChangeTool::LineToBezier)).changed);
    EXPECT_EQ(Live().size(), 1u);
}

TEST_F(VectorEditTest, ArcToLineRunsFromTheArcStartToItsEnd) {
    AppendRecord(Make(kVectorArc, 50, 50, 20, 0, 1));
    AppendRecord(Make(kVectorArc, 70, 50, 30, 50, 2));
    Pick(50, 30); // the top of the arc
    EXPECT_TRUE(ModifyVector({}, {}, Tool(ChangeTool::ArcToLine)).changed);
    const std::vector<VectorRecord> live = Live();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].type, kVectorLine);
    // The start comes from the arc's second record, so the line runs from x 70 to x 30 and not
    // from left to right.
    EXPECT_EQ(live[0].x1, 70.0);
    EXPECT_EQ(live[0].x2, 30.0);
}

TEST_F(VectorEditTest, LineToAlternativeLineTakesTheChosenType) {
    struct Case {
        int16_t chosen;
        double pickX;
        int16_t expected;
    };
    const Case cases[] = {
        {kVectorArrowLine1, 90, kVectorArrowLine2}, // nearer the second point
        {kVectorArrowLine1, 10, kVectorArrowLine1},
        {kVectorDashLine, 50, kVectorDashLine},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        AppendRecord(Make(kVectorLine, 0, 0, 100, 0));
        // The tool takes the wanted type from this shared setting. For an arrow the pick matters
        // too: kVectorArrowLine1 becomes kVectorArrowLine2 at x 90, while at x 10 it stays as
        // chosen.
        VectorEdit.CurrentLineType = c.chosen;
        Pick(c.pickX, 0);
        EXPECT_TRUE(ModifyVector({}, {}, Tool(ChangeTool::LineToAltLine)).changed);
        EXPECT_EQ(Records()[0].type, c.expected);
        EXPECT_EQ(Records().size(), 1u); // rewritten in place
    }
}

TEST_F(VectorEditTest, AChangeToolPassesOverAPolylineWithItsWarning) {
    AppendRecord(Make(kVectorPolyline, 0, 0, 100, 0, 1));
    AppendRecord(Make(kVectorPolyline, 100, 0, 100, 100, 2));
    const std::vector<unsigned char> before = FileBytes();
    // The pick lies right on the first segment, so the unchanged file comes from the entity's type
    // and not from a miss.
    Pick(50, 0);
    EXPECT_FALSE(ModifyVector({}, {}, Tool(ChangeTool::SplitLine)).changed);
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(VectorEditTest, TheErasePenTakesAWholePolylinePickedOnItsMiddleSegment) {
    AppendRecord(Make(kVectorPolyline, 0, 0, 100, 0, 1));
    AppendRecord(Make(kVectorPolyline, 100, 0, 100, 100, 2));
    AppendRecord(Make(kVectorPolyline, 100, 100, 200, 100, 2));
    AppendRecord(Make(kVectorLine, 300, 0, 400, 0)); // the next entity stays
    // The picked segment is the second of three, so the pen has to find the run's part 1 record
    // before it and carry on to the last one after it.
    Pick(100, 50);
    EXPECT_TRUE(ModifyVector({}, {}, ModifyModes{}).changed);
    const std::vector<VectorRecord> r = Records();
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(r[size_t(i)].type, 0) << i;
    EXPECT_EQ(r[3].type, kVectorLine);
    UndoPending();
    EXPECT_EQ(Live().size(), 4u);
}

// Each edit files the previous step first; when that cannot be written the edit does not begin and
// the previous step can still be undone.
TEST_F(VectorEditTest, NoEditBeginsWhileThePreviousStepCannotBeWritten) {
    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"erase",
         [] {
             Pick(50, 200);
             (void)ModifyVector({}, {}, ModifyModes{});
         }},
        {"split",
         [] {
             Pick(50, 200);
             (void)ModifyVector({}, {}, Tool(ChangeTool::SplitLine));
         }},
        {"line to arc",
         [] {
             Pick(50, 200);
             (void)ModifyVector({}, {}, Tool(ChangeTool::LineToArc));
         }},
        {"join", [] { (void)JoinVectors({}, {}, 100, 200, 0, 0); }},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        // The previous round left this pointing at a folder that does not exist, so it is put back
        // before the step that must succeed.
        Shell.UndoDirectory = Shell.WorkDirectory;
        AppendRecord(Make(kVectorLine, 0, 0, 100, 0));
        AppendRecord(Make(kVectorLine, 0, 200, 100, 200));
        // Meets the second line at (100, 200), which gives the join case a pair that could really
        // be joined.
        AppendRecord(Make(kVectorLine, 100, 200, 150, 300));
        Pick(50, 0);
        ASSERT_TRUE(ModifyVector({}, {}, ModifyModes{}).changed); // the step left pending
        const std::vector<unsigned char> before = FileBytes();
        // From here on the pending step cannot be filed. The work file itself stays writable, so
        // an unchanged file shows that the edit held back.
        Shell.UndoDirectory = Shell.WorkDirectory + "missing/folder";
        c.edit();
        EXPECT_EQ(FileBytes(), before) << c.name;
        // The earlier erase is still the one pending step, neither dropped nor added to, and the
        // undo below brings its line back even with the bad folder set.
        EXPECT_EQ(PendingUndoStore.DeletedCount, 1) << c.name;
        UndoPending();
        EXPECT_EQ(Records()[0], Make(kVectorLine, 0, 0, 100, 0)) << c.name;
    }
}

} // namespace

// A ticked "Do not show" box is the settings' flag: it goes out as its line of Defaults.ini and,
// read back in a later run, keeps the warning away.
TEST_F(VectorEditTest, TheTickedPolylineWarningIsKeptInDefaultsIniAndSilencesTheNextRun) {
    ASSERT_EQ(ApplicationDefaults.PolyModifyWarningOff, 0);
    {
        platform::headless::ScriptedUser user;
        // The scripted answer ticks the box and then closes the dialog; the flag checked after
        // this block is what the tick leaves behind.
        user.OnDialog("WARNINGPOLYMODIFY").Click(2001).Press(1);
        int shown = 0;
        // The caller owns the shown flag, which limits the warning to one per pick, while the
        // setting outlasts the pick.
        ShowPolylineWarningOnce({}, &shown);
        ShowPolylineWarningOnce({}, &shown); // once per pick
        EXPECT_EQ(user.OpenedDialogs().size(), 1u);
        EXPECT_TRUE(user.Problems().empty());
    }
    EXPECT_EQ(ApplicationDefaults.PolyModifyWarningOff, 1);
    ApplicationDefaults.DefaultsFilePath = (dir / "Defaults.ini");
    ASSERT_EQ(OpenDefaultsForWrite(), 0);
    ASSERT_EQ(WriteDefaultsFile(), 0);
    const std::string text = morvanta::test::ReadFileText(dir / "Defaults.ini");
    std::vector<std::string> lines;
    // Splits the text at line feeds and drops a trailing carriage return, so both line endings
    // give the same lines. A last line without a line feed is still taken.
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 118u);
    EXPECT_EQ(lines[117], "1");

    // Clearing the flag in memory means that the 1 expected after the read can only have come from
    // the file.
    ApplicationDefaults.PolyModifyWarningOff = 0;
    ASSERT_EQ(OpenDefaultsForRead({}, (dir / "Defaults.ini")), 0);
    (void)ReadDefaultsFile({});
    EXPECT_EQ(ApplicationDefaults.PolyModifyWarningOff, 1);
    platform::headless::ScriptedUser user;
    // The per-pick flag starts again at 0, so nothing but the setting read back can keep the
    // dialog closed.
    int shown = 0;
    ShowPolylineWarningOnce({}, &shown);
    EXPECT_TRUE(user.OpenedDialogs().empty());
}
