// Marking the ACI colours of vector records and text strings, and the default-colour verdict.
#include "colour_test_support.h"

#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "raster_edit/aci_colour_marks.h"
#include "tests/support/test_support.h"

namespace {

// Fields not set here keep the defaults of VectorRecord. The colour triple and the index are given
// separately, so a test can pair an index with a colour that does not belong to it.
VectorRecord Record(int16_t type, int16_t part, int16_t r, int16_t g, int16_t b, int16_t index) {
    VectorRecord rec;
    rec.type = type;
    rec.part = part;
    rec.red = r, rec.green = g, rec.blue = b;
    rec.colorIndex = index;
    return rec;
}

// Gives each test its own vector work file in a temporary folder. TearDown closes the file first;
// the folder object outlives TearDown, since members are destroyed after it.
class AciMarksTest : public ColourTest {
  protected:
    void SetUp() override {
        ColourTest::SetUp();
        // Set before the reset, so that the work file is created in the temporary folder.
        Shell.WorkDirectory = dir.Path().string();
        ASSERT_EQ(ResetVectorWorkFile(), 0);
    }
    void TearDown() override {
        CloseVectorWorkFile(true);
        VectorStore.VectorRecordCount = 0;
        ClearTextStringTable();
        ColourTest::TearDown();
    }
    // Record i goes to slot i, so a second call overwrites from slot 0. Slots beyond a shorter
    // list are not rewritten; only the count gives the new length.
    void Write(const std::vector<VectorRecord>& records) {
        for (size_t i = 0; i < records.size(); ++i)
            ASSERT_EQ(WriteVectorRecord(int64_t(i), records[i]), 0);
        VectorStore.VectorRecordCount = static_cast<int32_t>(records.size());
    }
    morvanta::test::TempDir dir;
};

} // namespace

TEST_F(AciMarksTest, DefaultColoursAndConsideredRecords) {
    Write({Record(kVectorLine, 1, 255, 0, 0, 1), Record(kVectorCircle, 1, 0, 0, 255, 5),
           Record(kVectorArc, 1, 255, 0, 255, 6),
           Record(kVectorArc, 2, 0, 255, 0, 77),        // second arc record: skipped
           Record(-1, 1, 255, 255, 0, 0),               // deleted: skipped
           Record(kVectorPolyline, 99, 0, 255, 255, 0), // part 99: skipped
           Record(kVectorHatchLine, 1, 204, 0, 0, 12)});
    // The verdict is 1 because each considered record holds its index's default colour, such as
    // 255,0,0 for 1. The skipped records are green, yellow and cyan, the defaults of 3, 2 and 4,
    // which must stay unmarked.
    EXPECT_EQ(MarkVectorAciColours(0), 1);
    for (int i : {1, 5, 6, 12})
        EXPECT_EQ(AciColourMarks.AciColourUsed[i], 1) << i;
    for (int i : {2, 3, 4})
        EXPECT_EQ(AciColourMarks.AciColourUsed[i], 0) << i;

    Write({Record(kVectorLine, 1, 10, 10, 10, 7), Record(kVectorPolygonSolid, 1, 0, 0, 0, 0)});
    EXPECT_EQ(MarkVectorAciColours(0), 0);
    EXPECT_EQ(AciColourMarks.AciColourUsed[1], 0); // cleared first
    EXPECT_EQ(AciColourMarks.AciColourUsed[0], 1);
    EXPECT_EQ(MarkVectorAciColours(1), 0); // POLYGON-SOLID always mismatches
}

TEST_F(AciMarksTest, NoWorkFileAndTextStrings) {
    CloseVectorWorkFile(true);
    // A mark planted by hand: it survives only if the call returns before clearing the marks.
    AciColourMarks.AciColourUsed[9] = 1;
    EXPECT_EQ(MarkVectorAciColours(0), 1);
    EXPECT_EQ(AciColourMarks.AciColourUsed[9], 1); // left as it was

    EXPECT_EQ(MarkTextAciColours(), 1); // no strings
    TextStrings.TextStringTable[0].Length = 3;
    TextStrings.TextStringTable[0].Red = 255, TextStrings.TextStringTable[0].Blue = 255;
    TextStrings.TextStringTable[0].ColourIndex = 6;
    // Its index 1 stands for red but its colour is left unset, so the verdict stays 1 only because
    // a negative length skips the slot. Length 2 below brings it back and turns the verdict to 0.
    TextStrings.TextStringTable[1].Length = -2; // deleted
    TextStrings.TextStringTable[1].ColourIndex = 1;
    // This is the index of the last slot, not a count: 1 covers slots 0 and 1.
    TextStrings.TextStringLast = 1;
    EXPECT_EQ(MarkTextAciColours(), 1);
    EXPECT_EQ(AciColourMarks.AciColourUsed[6], 1);
    EXPECT_EQ(AciColourMarks.AciColourUsed[9], 0);
    TextStrings.TextStringTable[1].Length = 2;
    EXPECT_EQ(MarkTextAciColours(), 0);
}
