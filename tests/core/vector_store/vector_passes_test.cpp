// Marking, duplicating, finding, deleting, framing and counting over the whole drawing.
#include "vector_store_test_support.h"

#include "core/vector_store/vector_passes.h"

namespace {

using VectorPassesTest = VectorStoreFixture;

// Writes a text entry straight into the table with a fixed box. TextStringLast is only ever
// raised, so filling a low index keeps the higher entries in use.
void AddSelectedText(int index, int16_t mark) {
    TextStringRecord t;
    t.Mark = mark;
    t.Length = 4;
    t.BoxLeft = 10, t.BoxTop = 20, t.BoxRight = 110, t.BoxBottom = 70;
    TextStrings.TextStringTable[static_cast<size_t>(index)] = t;
    TextStrings.TextStringLast = std::max(TextStrings.TextStringLast, index);
}

// A pass changes an entity only when both its mark and its colour match.
TEST_F(VectorPassesTest, ChangeEntityMarksClearsASelectionUnderTheColourFilter) {
    VectorDrawingState.NewVectorMark = -1;
    Append(kVectorLine, 0, 0, 1, 1);
    Append(kVectorCircle, 0, 0, 2, 2);
    Append(kVectorPoint, 3, 3, 3, 3);
    AddSelectedText(0, -1);
    DrawColourFilter.DrawColorIndex = 999;
    DrawColourFilter.DrawColorCustom = platform::gdi::Rgb(1, 2, 3);
    // No entity has the colour (1, 2, 3), so nothing changes and the selection is still whole for
    // the next call.
    EXPECT_EQ(ChangeEntityMarks({}, 0, 0, -1, 1, 1, 1), 0);
    DrawColourFilter = {};
    // With the filter cleared, the three vectors and the text are all changed, which gives 4.
    EXPECT_EQ(ChangeEntityMarks({}, 0, 0, -1, 1, 1, 1), 4);
    EXPECT_EQ(FindMarkedEntity(0, 0, -1, 1), 0);
    AddSelectedText(0, -1);
    // The vectors keep their new mark, so the result 1 comes from the text marked again just
    // above.
    EXPECT_EQ(FindMarkedEntity(0, 0, -1, 1), 1);
}

// Deletion negates the type and leaves the record in the file, so the counts have to pass over
// negative types.
TEST_F(VectorPassesTest, DeletingBySelectionDropsEntitiesFromTheStatistics) {
    Append(kVectorLine, 0, 0, 1, 1);
    VectorDrawingState.NewVectorMark = -1;
    Append(kVectorLine, 0, 0, 2, 2);
    EXPECT_EQ(CountVectorEntities({}, 0), 2);
    EXPECT_EQ(ChangeEntityMarks({}, 0, -1, -1, 1, 1, -1), 1);
    EXPECT_EQ(Record(1).type, -kVectorLine);
    EXPECT_EQ(CountVectorEntities({}, 0), 1);
    // Only the first line is still live; the one already deleted is not counted again.
    EXPECT_EQ(DeleteVectorsOfType(0, kVectorLine), 1);
    EXPECT_EQ(CountVectorEntities({}, 0), 0);
}

// Copies take new group numbers in copy mode -3 and keep the numbers of their sources in mode 0.
TEST_F(VectorPassesTest, DuplicatesGetNewGroupsOnlyInDuplicateMode) {
    VectorDrawingState.NewVectorMark = -1;
    Append(kVectorArrowLine1, 0, 0, 1, 1);
    Append(kVectorArrowLine2, 0, 0, 2, 2);
    // Each arrow line opens a group of its own, so the next free numbers are 3 and 4.
    ASSERT_EQ(VectorStore.VectorGroupCounter, 2.0);
    VectorToolContext.SelectionCopyMode = -3;
    EXPECT_EQ(DuplicateMarkedEntities({}, 0, -1, -1, 1, -6, -1), 2);
    EXPECT_EQ(VectorStore.VectorRecordCount, 4);
    EXPECT_EQ(Record(2).groupId, 3);
    EXPECT_EQ(Record(3).groupId, 4);
    // The last argument -1 stores the copies with negated types, as deleted records.
    EXPECT_EQ(Record(2).type, -kVectorArrowLine1);
    EXPECT_EQ(Record(2).mark, -6);
    EXPECT_EQ(DuplicateResult.FirstCopiedVector, 2);

    VectorToolContext.SelectionCopyMode = 0;
    // The first copies have mark -6, so only the two sources still match -1 and the result is 2
    // again, not 4.
    EXPECT_EQ(DuplicateMarkedEntities({}, 0, -1, -1, 1, -7, 1), 2);
    EXPECT_EQ(Record(4).groupId, 1);
    EXPECT_EQ(Record(5).groupId, 2);
}

// Two selected texts compete for the one free slot, index kTextStringLastMax. One copy is made,
// the other is dropped, and a further call copies nothing.
TEST_F(VectorPassesTest, DuplicatingIntoAFullTextTableDropsTheRest) {
    TextStrings.TextStringLast = kTextStringLastMax - 1;
    AddSelectedText(kTextStringLastMax - 1, -1);
    AddSelectedText(0, -1);
    EXPECT_EQ(DuplicateMarkedEntities({}, -1, 0, -1, 1, -6, 1), 1);
    EXPECT_EQ(TextStrings.TextStringLast, kTextStringLastMax);
    EXPECT_EQ(TextStrings.TextStringTable[kTextStringLastMax].Mark, -6);
    EXPECT_EQ(DuplicateMarkedEntities({}, -1, 0, -1, 1, -6, 1), 0);
    TextStrings.TextStringLast = -1;
}

// The frame goes around the box of the selected line, (10, 20) to (110, 70), as one entity of four
// records.
TEST_F(VectorPassesTest, ExtentsFrameIsFourSelectedFrameLines) {
    VectorDrawingState.NewVectorMark = -1;
    Append(kVectorLine, 10, 20, 110, 70);
    VectorDrawingState.NewVectorMark = 1;
    EXPECT_EQ(AppendExtentsFrame(), 0);
    ASSERT_EQ(VectorStore.VectorRecordCount, 5);
    // The sides run round the box, each starting where the one before ended, and the last returns
    // to (10, 20).
    const double expected[4][4] = {
        {10, 20, 110, 20}, {110, 20, 110, 70}, {110, 70, 10, 70}, {10, 70, 10, 20}};
    for (int i = 0; i < 4; ++i) {
        const VectorRecord r = Record(1 + i);
        EXPECT_EQ(r.type, kVectorFrameLine);
        // The frame is selected although NewVectorMark was 1 when it was drawn; that setting must
        // be back at 1 afterwards.
        EXPECT_EQ(r.mark, -1);
        EXPECT_EQ(r.part, i == 0 ? 1 : 2);
        EXPECT_EQ(r.x1, expected[i][0]);
        EXPECT_EQ(r.y1, expected[i][1]);
        EXPECT_EQ(r.x2, expected[i][2]);
        EXPECT_EQ(r.y2, expected[i][3]);
    }
    EXPECT_EQ(VectorDrawingState.NewVectorMark, 1);
}

// Nine records and one text make six entities: the arc takes two records, the polyline three and
// the first solid two.
TEST_F(VectorPassesTest, StatisticsCountEntitiesNotRecords) {
    Append(kVectorArc, 10, 10, 5, 0, 1);
    Append(kVectorArc, 15, 10, 10, 15, 2);
    for (int i = 0; i < 3; ++i)
        Append(kVectorPolyline, i, 0, i + 1, 0, static_cast<int16_t>(i == 0 ? 1 : 2));
    Append(kVectorPolygonSolid, 0, 0, 1, 0, 1);
    Append(kVectorPolygonSolid, 1, 0, 0, 0, 2);
    // With a piece count set, the same solid type is counted as a poly-polygon and not as a
    // polygon.
    VectorDrawingState.VectorPolyPieces = 2;
    VectorDrawingState.VectorFileLoading = 1; // keeps the solid out of a new group
    Append(kVectorPolygonSolid, 0, 0, 1, 0, 1);
    VectorDrawingState.VectorPolyPieces = 0;
    VectorDrawingState.VectorFileLoading = 0;
    Append(kVectorArrowLine1, 0, 0, 5, 5);
    AddSelectedText(0, 1);
    TextStrings.TextStringLast = 0;
    EXPECT_EQ(CountVectorEntities({}, 0), 6);
    EXPECT_EQ(VectorStatistics.Arc, 1);
    EXPECT_EQ(VectorStatistics.Polyline, 1);
    EXPECT_EQ(VectorStatistics.PolygonSolid, 1);
    EXPECT_EQ(VectorStatistics.PolyPolygonSolid, 1);
    EXPECT_EQ(VectorStatistics.ArrowLine, 1);
    EXPECT_EQ(VectorStatistics.TextStrings, 1);
    EXPECT_EQ(VectorStatistics.Groups, 3); // ungrouped, the solids' group, the arrow's
    TextStrings.TextStringLast = -1;
}

} // namespace
