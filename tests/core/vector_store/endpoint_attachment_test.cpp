// End-point attachment of hand-drawn entities through the installed end-point snap.
#include "vector_store_test_support.h"

#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/store_hooks.h"

#include <vector>

namespace {

// Installs a snapper and a repainter of its own in the store's hooks, then appends entities and
// checks what the store asked of them. An append of a line, or of an arc's second record, offers
// both ends to the snapper; a moved end is written back to the record and the changed area is
// repainted. The three vectors log the calls in order, so a test can also prove that no call was
// made.
class EndpointAttachmentTest : public VectorStoreFixture {
  protected:
    void SetUp() override {
        VectorStoreFixture::SetUp();
        VectorToolContext.VectorEditMode = 1;
        VectorToolContext.DrawMode = 1;
        ApplicationDefaults.SnapToEnds = 1;
        ApplicationDefaults.GrabSnapDistance = 1.0;
        // Snaps any point within 3 pixels of (100, 100) onto it, and records what it was asked.
        SetEndpointSnapper([this](double* x, double* y, int mode, int) {
            modes.push_back(mode);
            // Logs the position of the one saved record; -2, which no record can have, stands for
            // any other number of saved records.
            underEdit.push_back(PendingUndoStore.SavedCount == 1 ? PendingUndoStore.SavedPositions[0] : -2);
            if (std::abs(*x - 100) <= 3 && std::abs(*y - 100) <= 3) {
                *x = 100, *y = 100;
                // A value other than 0 tells the store that the point was moved.
                return 4;
            }
            return 0;
        });
        SetViewRepainter([this](const ExtentsBox& box) { repainted.push_back(box); });
    }
    void TearDown() override {
        // Both hooks hold lambdas that capture this fixture, so they must be removed before it is
        // destroyed.
        SetEndpointSnapper(nullptr);
        SetViewRepainter(nullptr);
        VectorStoreFixture::TearDown();
    }
    std::vector<int> modes;
    std::vector<int64_t> underEdit;
    std::vector<ExtentsBox> repainted;
};

TEST_F(EndpointAttachmentTest, ALineDrawnNearAnEndPointIsAttachedAndRepainted) {
    Append(kVectorLine, 0, 0, 10, 10);
    // The end (98, 101) lies 2 and 1 pixels from (100, 100) and is moved; the start (50, 50) is
    // out of reach.
    Append(kVectorLine, 50, 50, 98, 101);
    const VectorRecord r = Record(1);
    EXPECT_EQ(r.x1, 50);
    EXPECT_EQ(r.x2, 100);
    EXPECT_EQ(r.y2, 100);
    // Each line asks about its first end with mode 1 and its second with mode 2, including the
    // first line, where nothing snaps.
    EXPECT_EQ(modes, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(underEdit.back(), 152); // the new entity is the record under edit
    // The record is held as saved only while the snapper runs, and no undo entry is left over.
    EXPECT_EQ(PendingUndoStore.SavedCount, 0);
    ASSERT_EQ(repainted.size(), 1u);
    EXPECT_EQ(repainted[0].maxX, 100);
    // The rewrite goes back into the file, so the position must return to the end, 2 * 152, for
    // the next append.
    EXPECT_EQ(TellVectorWorkFile(), 304);
    EXPECT_EQ(VectorStore.VectorRecordCount, 2);
}

// The same end snaps for a hand-drawn line, so the empty log comes from the loading flag and from
// the polyline type.
TEST_F(EndpointAttachmentTest, LoadingFilesAndPolylinesAreNotAttached) {
    VectorDrawingState.VectorFileLoading = 1;
    Append(kVectorLine, 50, 50, 98, 101);
    VectorDrawingState.VectorFileLoading = 0;
    Append(kVectorPolyline, 50, 50, 98, 101);
    EXPECT_TRUE(modes.empty());
    EXPECT_EQ(Record(0).x2, 98);
    EXPECT_TRUE(repainted.empty());
}

TEST_F(EndpointAttachmentTest, AnArcIsAttachedOnceBothRecordsAreWritten) {
    // This record holds only the centre and the radius, so there are no ends to attach yet.
    Append(kVectorArc, 90, 100, 10, 0, 1);
    EXPECT_TRUE(modes.empty());
    Append(kVectorArc, 90, 110, 99.9, 98.6, 3);
    EXPECT_EQ(modes.size(), 2u);
    const VectorRecord second = Record(1);
    const VectorRecord first = Record(0);
    // One end moved onto (100, 100); the circle was rebuilt through both ends.
    const bool startMoved = second.x1 == 100 && second.y1 == 100;
    const bool endMoved = second.x2 == 100 && second.y2 == 100;
    EXPECT_TRUE(startMoved || endMoved);
    // Both ends must lie at the stored radius, first.x2, from the new centre.
    EXPECT_NEAR(std::hypot(second.x1 - first.x1, second.y1 - first.y1), first.x2, 1e-6);
    EXPECT_NEAR(std::hypot(second.x2 - first.x1, second.y2 - first.y1), first.x2, 1e-6);
}

} // namespace
