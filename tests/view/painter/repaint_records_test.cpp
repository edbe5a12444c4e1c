// The records a repaint keeps decoded: later repaints paint from them exactly as from the file,
// every way the file can change is seen, the file position and record buffer end as a read of the
// file leaves them, and the view's search for a selected entity answers as the pass over the file.
#include "painter_fixture.h"

#include "core/vector_store/vector_passes.h"
#include "view/painter/vector_painter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

namespace {

using namespace painter_test;
using platform::gdi::Rgb;

// Paints a fixed scene through PaintVectors with RepaintRecords either emptied or already filled,
// and compares what the two ways leave behind: pixels, file position and record buffer. The tests
// work on the global vector store, so those that loop over cases reset the work file and rebuild
// the scene each time. An emptied RepaintRecords gives the reference result, read from the file.
class RepaintRecordsTest : public PainterTest {
  protected:
    // The tests address these eleven records by index, so their order matters: 0 to 2 are the
    // lines, 3 and 4 one arc, 5 the circle, 6 and 7 one polyline, 8 to 10 the solid triangle. Part
    // 1 starts an entity and part 2 continues it.
    void BuildScene() {
        Append(kVectorLine, 5, 5, 55, 5, 1, Rgb(255, 0, 0));
        Append(kVectorLine, 5, 8, 50, 30, 1, Rgb(0, 0, 0));
        Append(kVectorDashLine, 5, 12, 55, 12, 1, Rgb(0, 0, 0));
        Append(kVectorArc, 85, 25, 15, 0, 1, Rgb(255, 0, 255));
        Append(kVectorArc, 100, 25, 85, 10, 2, Rgb(255, 0, 255));
        Append(kVectorCircle, 65, 40, 85, 60, 1, Rgb(0, 0, 255));
        Append(kVectorPolyline, 60, 70, 75, 85, 1, Rgb(128, 64, 0));
        Append(kVectorPolyline, 75, 85, 90, 70, 2, Rgb(128, 64, 0));
        Append(kVectorPolygonSolid, 5, 35, 30, 35, 1, Rgb(200, 0, 0));
        Append(kVectorPolygonSolid, 30, 35, 17, 55, 2, Rgb(200, 0, 0));
        Append(kVectorPolygonSolid, 17, 55, 5, 35, 2, Rgb(200, 0, 0));
    }
    // Each call starts on a fresh white surface at zoom 2, so the bytes of two calls can be
    // compared directly.
    static std::vector<uint8_t> Paint() {
        Surface s(240, 180);
        MapImage(s, 0, 0, 120, 90);
        PaintVectors(s.dc(), 0, 0, 119, 89);
        return s.Pixels();
    }
    // A repaint from the file itself: the kept records are dropped first.
    static std::vector<uint8_t> PaintFromTheFile() {
        RepaintRecords = {};
        return Paint();
    }
};

// Each case fills the kept records, changes the file and repaints. The picture must differ from
// the one before and equal one painted from the file.
TEST_F(RepaintRecordsTest, EveryChangeOfTheFileIsSeenByTheNextRepaint) {
    // Every change has to be visible in the scene, or a repaint from stale records would look
    // right.
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"a record rewritten", [] { Change(1, [](VectorRecord& r) { r.x2 = 110; }); }},
        {"a record deleted", [] { Change(0, [](VectorRecord& r) { r.type = int16_t(-r.type); }); }},
        {"a record appended", [] { Append(kVectorLine, 0, 80, 119, 60, 1, Rgb(0, 128, 0)); }},
        {"the file cut back outside the store",
         [] {
             // Buffered writes go out first, so that none of them lands in the file after the cut.
             FlushVectorWorkFile();
             ASSERT_EQ(ftruncate(fileno(VectorStore.WorkFile.get()), off_t(3 * kVectorRecordSize)), 0);
             // The cut bypasses the store, so its count is set by hand; records 0 to 2 remain of
             // the eleven.
             VectorStore.VectorRecordCount = 3;
         }},
        {"a new drawing of as many records",
         [] {
             // Taken before the reset empties the store. With the count equal again, the number of
             // records cannot give the change away.
             const int32_t count = VectorStore.VectorRecordCount;
             ASSERT_EQ(ResetVectorWorkFile(), 0);
             for (int32_t i = 0; i < count; ++i)
                 Append(kVectorLine, 2 * i, 0, 2 * i, 89, 1, Rgb(0, 0, 255));
         }},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        BuildScene();
        const std::vector<uint8_t> before = Paint();
        EXPECT_TRUE(Paint() == before) << c.what; // from the kept records
        // Shows that records really were kept; otherwise the comparison would only set one file
        // read against another.
        ASSERT_FALSE(RepaintRecords.Records.empty());
        c.change();
        const std::vector<uint8_t> after = Paint();
        EXPECT_TRUE(after != before) << c.what;
        EXPECT_TRUE(after == PaintFromTheFile()) << c.what;
        // PaintFromTheFile has just refilled the kept records. A deleted record still counts, so
        // the cases expect 11, 11, 12, 3 and 11.
        ASSERT_EQ(int64_t(RepaintRecords.Records.size()), VectorWorkFileRecordsOnDisk()) << c.what;
        for (size_t i = 0; i < RepaintRecords.Records.size(); ++i)
            EXPECT_EQ(RepaintRecords.Records[i], Record(int64_t(i))) << c.what << " record " << i;
    }
}

TEST_F(RepaintRecordsTest, PositionAndRecordBufferEndAsAReadOfTheFileLeavesThem) {
    BuildScene();
    const int64_t count = VectorStore.VectorRecordCount;
    for (int pass = 0; pass < 2; ++pass) { // the first reads the file, the second the kept records
        // Blanked so that a record left by building the scene cannot pass for one the repaint
        // left.
        VectorStore.VectorRecordBuffer = {};
        (void)Paint();
        EXPECT_EQ(TellVectorWorkFile(), count * int64_t(kVectorRecordSize)) << pass;
        // Copied first, because Record below reads into this same buffer and the check would
        // compare it with itself.
        const VectorRecord buffer = VectorStore.VectorRecordBuffer;
        EXPECT_EQ(buffer, Record(count - 1)) << pass;
    }
}

// FindMarkedEntity supplies the expected answer, position and buffer for FindMarkedEntityInView,
// over five scenes, five queries and both states of the kept records: 50 comparisons.
TEST_F(RepaintRecordsTest, SearchForAMarkedEntityAnswersAsThePassOverTheFile) {
    struct Query {
        int16_t mark;
        int sign;
    };
    const Query queries[] = {{kMarkSelected, 1}, {kMarkSelected, -1}, {kMarkSelected, 0}, {kMarkPlain, 1},
                             {kMarkPasteA, 1}};
    struct Scene {
        const char* what;
        std::function<void()> mark;
    } scenes[] = {
        {"nothing selected", [] {}},
        {"a live line selected", [] { Change(2, [](VectorRecord& r) { r.mark = kMarkSelected; }); }},
        {"a deleted line selected",
         [] {
             Change(1, [](VectorRecord& r) {
                 r.mark = kMarkSelected;
                 r.type = int16_t(-r.type);
             });
         }},
        {"a paste mark", [] { Change(5, [](VectorRecord& r) { r.mark = kMarkPasteA; }); }},
        {"a selected text string only",
         [] {
             // The string lives in the text table, so no record of the work file carries the mark
             // in this scene.
             TextStrings.TextStringTable[0].Mark = kMarkSelected;
             TextStrings.TextStringTable[0].Length = 3;
             TextStrings.TextStringLast = 0;
         }},
    };
    for (const Scene& scene : scenes) {
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        BuildScene();
        scene.mark();
        for (const Query q : queries) {
            for (bool kept : {false, true}) {
                if (kept)
                    (void)Paint();
                else
                    RepaintRecords = {};
                // Both searches start at position 0 with a blank buffer, so whatever they leave
                // there is their own doing.
                SeekVectorWorkFile(0);
                VectorStore.VectorRecordBuffer = {};
                const int expected = FindMarkedEntity(0, 0, q.mark, q.sign);
                const int64_t expectedPosition = TellVectorWorkFile();
                const VectorRecord expectedBuffer = VectorStore.VectorRecordBuffer;
                SeekVectorWorkFile(0);
                VectorStore.VectorRecordBuffer = {};
                EXPECT_EQ(FindMarkedEntityInView(q.mark, q.sign), expected)
                    << scene.what << " mark " << q.mark << " sign " << q.sign << (kept ? " kept" : "");
                EXPECT_EQ(TellVectorWorkFile(), expectedPosition) << scene.what;
                const VectorRecord buffer = VectorStore.VectorRecordBuffer;
                EXPECT_EQ(buffer, expectedBuffer) << scene.what;
            }
        }
        // Resetting the work file is not relied on to clear the text table; -1 leaves no last
        // string for a following scene to find.
        TextStrings.TextStringLast = -1;
    }
}

} // namespace
