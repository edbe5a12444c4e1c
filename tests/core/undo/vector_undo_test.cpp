// Vector undo: the pending store, its files, their ring, and applying steps backwards.
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/undo/pending_vector_edits.h"
#include "core/undo/state.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "services/services.h"
#include "tests/core/vector_store/vector_store_test_support.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The vector store's fixture (a work file in a folder of the test's own) in vector editing, with
// the undo folder made.
class VectorUndoTest : public VectorStoreFixture {
  protected:
    // The base SetUp must run first: it names Shell.UndoDirectory and opens an empty work file. It
    // does not make the undo folder, so that happens here, before a test files a step.
    void SetUp() override {
        VectorStoreFixture::SetUp();
        VectorToolContext.VectorEditMode = 1;
        std::filesystem::create_directories(Shell.UndoDirectory);
    }
    // One vector UnDo: restore the newest file, apply it and every continuation file.
    static void UndoOneStep() {
        // The restore loads a file into the pending store and changes no record; the two undo
        // calls below then apply what was loaded.
        ASSERT_EQ(RestoreVectorUndo({}), 0);
        for (;;) {
            // Applying clears this flag, so it is raised again for each file of the step.
            PendingUndoStore.PendingEditsValid = 1;
            (void)UndoPendingVectorEdits();
            (void)UndoPendingTextEdits();
            // A restore sets UndoContinuation to 1 when the file just read is the later part of a
            // step begun in an older file. The loop therefore works back through the chain and
            // stops at the file with 0, the one filed first.
            if (UndoFiles.UndoContinuation == 0) break;
            ASSERT_EQ(RestoreVectorUndo({}), 0);
        }
    }
    // Gives the type of each record in file order, ending at the first index that cannot be read.
    // A deleted record stays in its place with its type negated, so {1, -3, -3} is a live line
    // followed by a deleted two-record arc. The calls overwrite VectorRecordBuffer.
    static std::vector<int16_t> Types() {
        std::vector<int16_t> types;
        for (int64_t i = 0; ReadVectorRecord(i) == 0; ++i)
            types.push_back(VectorStore.VectorRecordBuffer.type);
        return types;
    }
};

// One entity may take several consecutive records, all of the same type; records is how many this
// test writes for it.
struct EntityShape {
    int16_t type;
    int records;
};
// The table gives 21 entities in 41 records: {4, 3}, for example, is one entity of type 4 written
// as three records.
const EntityShape kEveryEntity[] = {{1, 1},  {2, 1},  {3, 2},  {4, 3},  {5, 1},  {6, 2},  {7, 1},
                                    {8, 1},  {9, 1},  {10, 1}, {11, 1}, {12, 1}, {13, 1}, {22, 1},
                                    {24, 4}, {25, 4}, {26, 4}, {27, 4}, {28, 2}, {43, 4}, {44, 1}};

// Takes the table's entities through selection, deletion, filing and undo, then compares types,
// marks, one coordinate and the entity count with the state before.
TEST_F(VectorUndoTest, EveryEntityTypeSurvivesAppendMarkDeleteAndUndo) {
    std::vector<int64_t> firsts;
    for (const EntityShape& e : kEveryEntity) {
        firsts.push_back(VectorStore.VectorRecordCount);
        for (int k = 0; k < e.records; ++k) {
            SeekVectorWorkFileEnd();
            // Part 1 opens an entity and part 2 continues it. With 1 on each record, the pieces
            // would be separate entities and the count would change.
            ASSERT_EQ(AppendVectorRecord(e.type, 10.0 + k, 20.0, 30.0 + k, 40.0,
                                         static_cast<int16_t>(k == 0 ? 1 : 2)),
                      0);
        }
    }
    const std::vector<int16_t> live = Types();
    const int counted = CountVectorEntities({}, 0);
    EXPECT_GT(counted, 10);
    ASSERT_EQ(live.size(), static_cast<size_t>(VectorStore.VectorRecordCount));

    // Select everything, then delete the selection with an undo step, as the Delete command does.
    EXPECT_EQ(ChangeEntityMarks({}, 0, -1, 1, 1, -1, 0), VectorStore.VectorRecordCount);
    // The copies must be taken before the deleting pass, while the types are still positive.
    // Taking them leaves the selection alone: the next pass still finds every record with mark -1.
    ASSERT_EQ(ChangeEntityMarksWithUndo({}, {}, 0, -1, -1, 1, 1, 0), 0);
    EXPECT_EQ(PendingUndoStore.SavedCount, VectorStore.VectorRecordCount);
    EXPECT_EQ(ChangeEntityMarks({}, 0, -1, -1, 1, 1, -1), VectorStore.VectorRecordCount);
    for (int16_t t : Types())
        EXPECT_LT(t, 0);
    EXPECT_EQ(CountVectorEntities({}, 0), 0);

    // Filing moves the step to disk, so UndoOneStep has to bring it back through a file and not
    // from memory.
    ASSERT_EQ(StoreVectorUndo({}), 0);
    UndoOneStep();
    EXPECT_EQ(Types(), live);
    for (int64_t i = 0; i < VectorStore.VectorRecordCount; ++i) {
        const VectorRecord r = Record(i);
        // The records come back unselected, with mark 1, though they had mark -1 when the copies
        // were taken.
        EXPECT_EQ(r.mark, 1);
        EXPECT_EQ(r.y1, 20.0);
    }
    EXPECT_EQ(CountVectorEntities({}, 0), counted);
}

// The eraser visits all five records but keeps a single position for the polyline. Undo must find
// the remaining records from that position.
TEST_F(VectorUndoTest, ErasedPolylineComesBackWholeFromOnePosition) {
    for (int k = 0; k < 5; ++k) {
        SeekVectorWorkFileEnd();
        ASSERT_EQ(AppendVectorRecord(kVectorPolyline, k, 0, k + 1, 0, static_cast<int16_t>(k == 0 ? 1 : 2)),
                  0);
    }
    VectorAreaTools.Erase = 1;
    for (int64_t i = 0; i < 5; ++i) {
        ASSERT_EQ(ReadVectorRecord(i), 0);
        // Reading a record leaves the position behind it, while the edit works at the current
        // position. Seeking back to i * 152 puts it on the record in the buffer; record 2 starts
        // at byte 304.
        SeekVectorWorkFile(i * 152);
        EXPECT_EQ(EditCurrentVectorRecord(), 1);
    }
    // Five positions here would mean the polyline was kept once for each record visited.
    EXPECT_EQ(PendingUndoStore.DeletedCount, 1);
    PendingUndoStore.PendingEditsValid = 1;
    EXPECT_EQ(UndoPendingVectorEdits(), 0);
    EXPECT_EQ(Types(), std::vector<int16_t>(5, kVectorPolyline));
    // A pending step can be applied once; the cleared flag marks it as used.
    EXPECT_EQ(PendingUndoStore.PendingEditsValid, 0);
}

// Recolouring one edge changes the whole polygon but saves one copy. Undo has to spread that
// copy's colour over the other three edges.
TEST_F(VectorUndoTest, ChangedColourOfAPolygonIsGivenBackToEveryEdge) {
    // Index -1 stores new records as black (0, 0, 0), the colour expected back after the undo.
    PixelAccess.ActiveColorIndex = -1;
    for (int k = 0; k < 4; ++k) {
        SeekVectorWorkFileEnd();
        ASSERT_EQ(AppendVectorRecord(kVectorPolygon, k, 0, k + 1, 0, static_cast<int16_t>(k == 0 ? 1 : 2)),
                  0);
    }
    VectorAreaTools.ChangeColor = 1;
    // Index 999 means that the colour is taken from DrawColorCustom and not from the colour table.
    DrawColourFilter.DrawColorIndex = 999;
    DrawColourFilter.DrawColorCustom = platform::gdi::Rgb(200, 100, 50);
    for (int64_t i = 0; i < 4; ++i) {
        ASSERT_EQ(ReadVectorRecord(i), 0);
        SeekVectorWorkFile(i * 152);
        EXPECT_EQ(EditCurrentVectorRecord(), 0);
    }
    EXPECT_EQ(PendingUndoStore.SavedCount, 1);
    // The last edge is checked because it has no saved copy of its own.
    EXPECT_EQ(Record(3).red, 200);
    PendingUndoStore.PendingEditsValid = 1;
    (void)UndoPendingVectorEdits();
    for (int64_t i = 0; i < 4; ++i) {
        const VectorRecord r = Record(i);
        EXPECT_EQ(r.red, 0);
        EXPECT_EQ(r.reserved, 0);
    }
}

// Each hand-drawn line is a step of its own, and drawing the next one files the step before it.
// The lines are undone from the last to the first, each leaving its record in place with a
// negative type.
TEST_F(VectorUndoTest, ThreeHandDrawnStepsUndoNewestFirst) {
    VectorToolContext.DrawMode = 1;
    const double ends[3] = {10, 20, 30};
    for (double x : ends)
        ASSERT_EQ(AppendVectorWithUndo(kVectorLine, 0, 0, x, x, 1), 0);
    // The newest step is pending in memory; the two before it are filed.
    EXPECT_EQ(GetVectorUndoCount(), 3);
    EXPECT_EQ(Types(), (std::vector<int16_t>{1, 1, 1}));

    // This step was never filed, so it is applied straight from memory without a restore. The two
    // older ones need UndoOneStep, and a further restore then finds no file.
    PendingUndoStore.PendingEditsValid = 1;
    (void)UndoPendingVectorEdits();
    EXPECT_EQ(Types(), (std::vector<int16_t>{1, 1, -1}));
    UndoOneStep();
    EXPECT_EQ(Types(), (std::vector<int16_t>{1, -1, -1}));
    UndoOneStep();
    EXPECT_EQ(Types(), (std::vector<int16_t>{-1, -1, -1}));
    EXPECT_EQ(RestoreVectorUndo({}), -1);
    EXPECT_EQ(GetVectorUndoCount(), 0);
}

// An arc takes two records, but only the first is appended with an undo step. Undo must delete the
// second along with it and leave the line, which belongs to the step before.
TEST_F(VectorUndoTest, UndoingAHandDrawnArcDeletesBothItsRecords) {
    VectorToolContext.DrawMode = 1;
    ASSERT_EQ(AppendVectorWithUndo(kVectorLine, 0, 0, 5, 5, 1), 0);
    ASSERT_EQ(AppendVectorWithUndo(kVectorArc, 50, 50, 10, 0, 1), 0);
    SeekVectorWorkFileEnd();
    // The plain append adds no position to the pending step, which still holds just the arc's
    // first record.
    ASSERT_EQ(AppendVectorRecord(kVectorArc, 50, 60, 60, 50, 3), 0);
    PendingUndoStore.PendingEditsValid = 1;
    (void)UndoPendingVectorEdits();
    EXPECT_EQ(Types(), (std::vector<int16_t>{1, -3, -3}));
}

// Overfilling the store files the full part at once and keeps the last 10 positions pending.
// Storing those makes a second file, yet both belong to one step and count as one undo.
TEST_F(VectorUndoTest, AStepThatFillsTheStoreSpansChainedFilesAndCountsOnce) {
    for (int i = 0; i < kPendingUndoCapacity + 10; ++i)
        KeepPendingVectorPosition({}, int64_t(i) * 152);
    EXPECT_EQ(UndoFiles.UndoContinuation, 1);
    ASSERT_EQ(StoreVectorUndo({}), 0);
    EXPECT_EQ(GetVectorUndoCount(), 1);
    ASSERT_EQ(RestoreVectorUndo({}), 0);
    // Files come back newest first: the 10 leftover positions with the continuation flag set, then
    // the full store with the flag at 0, which ends the step.
    EXPECT_EQ(PendingUndoStore.DeletedCount, 10);
    EXPECT_EQ(UndoFiles.UndoContinuation, 1);
    ASSERT_EQ(RestoreVectorUndo({}), 0);
    EXPECT_EQ(PendingUndoStore.DeletedCount, kPendingUndoCapacity);
    EXPECT_EQ(UndoFiles.UndoContinuation, 0);
}

// An empty store gives -1 and writes no file, so an action that changed nothing uses up no undo
// level.
TEST_F(VectorUndoTest, EmptyStoreFilesNothingAndTheRingDropsTheOldestFile) {
    EXPECT_EQ(StoreVectorUndo({}), -1);
    EXPECT_TRUE(std::filesystem::is_empty(Shell.UndoDirectory));
    // With three levels, the fourth step pushes out the first. Positions 0, 152, 304 and 456 go to
    // files 1 to 4, and file 1 is removed.
    ApplicationDefaults.UndoLevels = 3;
    for (int i = 0; i < 4; ++i) {
        KeepPendingVectorPosition({}, 152 * i);
        ASSERT_EQ(StoreVectorUndo({}), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(UndoFilePath(kUndoVector, 1)));
    for (int n : {2, 3, 4})
        EXPECT_TRUE(std::filesystem::exists(UndoFilePath(kUndoVector, n)));
    // The restores give 456, 304 and 152. Each one also deletes the file it has read, which is why
    // the folder ends up empty.
    for (int64_t expected : {3 * 152, 2 * 152, 1 * 152}) {
        ASSERT_EQ(RestoreVectorUndo({}), 0);
        EXPECT_EQ(PendingUndoStore.DeletedPositions[0], expected);
    }
    EXPECT_TRUE(std::filesystem::is_empty(Shell.UndoDirectory));
}

// Text has two forms of undo: a full copy of the entry in TextEntries, and a bare index in
// TextIndexes that only reverses a deletion. The test applies the first through a file and the
// second from memory.
TEST_F(VectorUndoTest, FiledTextEditsComeBackWithTheirAngleAndLength) {
    TextStringRecord t;
    t.Length = 5;
    t.Angle = 450;
    t.Height = 12;
    t.Mark = 255;
    TextStrings.TextStringTable[0] = t;
    // TextStringLast is the index of the last entry: 0 is a table of one, and the -1 set at the
    // end is an empty table.
    TextStrings.TextStringLast = 0;
    // The -1 leaves the vectors out and the 0 starts the pass at text entry 0.
    ASSERT_EQ(ChangeEntityMarksWithUndo({}, {}, -1, 0, 255, 1, 1, -1), 0);
    EXPECT_EQ(ChangeEntityMarks({}, -1, 0, 255, 1, 1, -1), 1);
    // The angle is spoiled after the copy was taken, so the 450 expected below can come only from
    // the filed entry.
    TextStrings.TextStringTable[0].Angle = 0;
    ASSERT_EQ(StoreVectorUndo({}), 0);
    UndoOneStep();
    // The copy carries the deleted state the pass gave it, so the undo of a deletion is the toggle.
    EXPECT_EQ(TextStrings.TextStringTable[0].Angle, 450);
    EXPECT_EQ(TextStrings.TextStringTable[0].Length, -5);
    // An index alone turns the sign of Length back, from -5 to 5, and sets the mark to 1.
    PendingUndoStore.TextIndexes[0] = 0;
    PendingUndoStore.TextIndexCount = 1;
    PendingUndoStore.PendingEditsValid = 1;
    (void)UndoPendingTextEdits();
    EXPECT_EQ(TextStrings.TextStringTable[0].Length, 5);
    EXPECT_EQ(TextStrings.TextStringTable[0].Mark, 1);
    TextStrings.TextStringLast = -1;
}

TEST_F(VectorUndoTest, DamagedUndoFileIsRefusedAndLeavesTheStore) {
    KeepPendingVectorPosition({}, 152);
    ASSERT_EQ(StoreVectorUndo({}), 0);
    const std::string path = UndoFilePath(kUndoVector, 1);
    auto bytes = morvanta::test::ReadFileBytes(path);
    bytes[8] = 0xFF; // the position count becomes huge
    bytes[9] = 0xFF;
    morvanta::test::WriteFileBytes(path, bytes);
    PendingUndoStore.SavedCount = 0;
    // The pending position differs from the filed one (304 against 152), so the checks below show
    // that the refused restore neither replaced it nor added to it.
    KeepPendingVectorPosition({}, 304);
    EXPECT_EQ(RestoreVectorUndo({}), -1);
    EXPECT_EQ(PendingUndoStore.DeletedCount, 1);
    EXPECT_EQ(PendingUndoStore.DeletedPositions[0], 304);
    // This has to be an ASSERT: back() on an empty log is undefined, so the test must stop here.
    ASSERT_FALSE(platform::ui::MessageBoxLog().empty());
    EXPECT_EQ(platform::ui::MessageBoxLog().back().caption, "Morvanta UnDo File Error");
}

// The file holds one position, one record copy and one text entry, so the cuts fall in different
// kinds of content. A restore must take either the whole file or nothing.
TEST_F(VectorUndoTest, EveryTruncationOfAnUndoFileIsRefused) {
    KeepPendingVectorPosition({}, 152);
    VectorRecord copy;
    copy.type = kVectorLine;
    KeepPendingVectorCopy({}, 0, copy);
    TextStringRecord t;
    t.Length = 3;
    TextStrings.TextStringTable[0] = t;
    TextStrings.TextStringLast = 0;
    PendingUndoStore.TextEntryIndexes[0] = 0;
    PendingUndoStore.TextEntries[0] = t;
    PendingUndoStore.TextEntryCount = 1;
    ASSERT_EQ(StoreVectorUndo({}), 0);
    const std::string path = UndoFilePath(kUndoVector, 1);
    const auto whole = morvanta::test::ReadFileBytes(path);
    // Lengths 0, 7, 14 and so on are tried, each shorter than the whole file.
    for (size_t size = 0; size < whole.size(); size += 7) {
        morvanta::test::WriteFileBytes(path, std::vector<unsigned char>(whole.begin(), whole.begin() + size));
        // Each try starts from the same ring slot, so that it aims at file 1 whatever the try
        // before did to the ring.
        UndoFiles.VectorUndoRing.Slot = 1;
        // With the counts at zero, anything taken from a cut file shows up in the sum below.
        PendingUndoStore.DeletedCount = PendingUndoStore.SavedCount = PendingUndoStore.TextEntryCount = 0;
        EXPECT_EQ(RestoreVectorUndo({}), -1) << size;
        EXPECT_EQ(
            PendingUndoStore.DeletedCount + PendingUndoStore.SavedCount + PendingUndoStore.TextEntryCount, 0);
    }
    // The same file at full length is accepted, which shows that the refusals came from the
    // missing bytes.
    morvanta::test::WriteFileBytes(path, whole);
    UndoFiles.VectorUndoRing.Slot = 1;
    ASSERT_EQ(RestoreVectorUndo({}), 0);
    EXPECT_EQ(PendingUndoStore.SavedCopies[0].type, kVectorLine);
    EXPECT_EQ(PendingUndoStore.TextEntries[0].Length, 3);
    TextStrings.TextStringLast = -1;
}

// Both kinds of undo file share one folder, so deleting the vector files must pass over the raster
// one and still set the vector undo count to 0.
TEST_F(VectorUndoTest, DeleteUndoFilesRemovesOnlyItsKind) {
    const std::string raster = Shell.UndoDirectory + "/~undoraster1.tmp";
    morvanta::test::WriteFileText(raster, "x");
    KeepPendingVectorPosition({}, 0);
    ASSERT_EQ(StoreVectorUndo({}), 0);
    EXPECT_EQ(DeleteUndoFiles({}, kUndoVector), 0);
    EXPECT_TRUE(std::filesystem::exists(raster));
    EXPECT_FALSE(std::filesystem::exists(UndoFilePath(kUndoVector, 1)));
    EXPECT_EQ(GetVectorUndoCount(), 0);
    // A folder that does not exist is reported with a message and -1, unlike a folder that merely
    // holds no such file.
    Shell.UndoDirectory = Shell.WorkDirectory + "nowhere";
    EXPECT_EQ(DeleteUndoFiles({}, kUndoRaster), -1);
    EXPECT_EQ(platform::ui::MessageBoxLog().back().caption, "UnDo Directory Not Found");
}

} // namespace
