// Ctrl+M and Ctrl+V in vector edit mode: the selected records are held and follow a dragged line,
// the copies of the vector clipboard are pasted at the middle of the view, the second press puts
// them down without frame lines, and one UnDo gives the records back byte for byte.
#include "document_fixture.h"

#include "core/raster/view_rect.h"
#include "core/vector_store/vector_passes.h"
#include "shell/app/command_ids.h"
#include "shell/app/menu_state.h"
#include "shell/app/mode_view_commands.h"
#include "shell/commands/raster_edit_commands.h"
#include "shell/commands/vector_edit_commands.h"
#include "vector_edit/state.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Works on a five-record drawing in vector edit mode, sends the move, copy, cut, paste and undo
// commands, and compares the records of the work file before and after. SetUp takes the snapshot
// before_ right after opening the drawing, and Records reads the current state through the shared
// record buffer. Move and Paste act as toggles: the first press holds the records inside a frame,
// DragBy shifts them through the shared VectorEdit fields, and the second press puts them down.
// One undo after that must bring the snapshot back.
class VectorMovePasteKeys : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterModeAndViewCommands();
        RegisterRasterEditCommands();
        RegisterVectorEditCommands();
        OpenDrawing("drawing.dxf", 5);
        // The bounds are inclusive, so this is a 400 by 300 view whose middle is (0 + 399) / 2 =
        // 199.5 and (0 + 299) / 2 = 149.5, the point the paste test expects.
        PixelAccess.ViewRect = {0, 0, 399, 299};
        ToolModes.VectorEditMode = 1;
        ToolModes.RasterEditMode = 0;
        before_ = Records();
    }
    int Send(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
    static std::vector<VectorRecord> Records() {
        std::vector<VectorRecord> records;
        // A nonzero return ends the scan. Each read overwrites the one shared buffer, so the
        // record is copied out before the next read.
        for (int64_t i = 0; ReadVectorRecord(i) == 0; ++i)
            records.push_back(VectorStore.VectorRecordBuffer);
        RewindVectorWorkFile();
        return records;
    }
    static bool SameBytes(const VectorRecord& a, const VectorRecord& b) {
        // Compares the raw bytes, padding included, so a field no test names still has to come
        // back exactly.
        return std::memcmp(&a, &b, sizeof(VectorRecord)) == 0;
    }
    // The ASSERT macros need a void function and leave only this one, so a failure here is
    // recorded but the calling test runs on.
    static void Select(std::initializer_list<int64_t> indexes) {
        for (const int64_t i : indexes) {
            ASSERT_EQ(ReadVectorRecord(i), 0);
            VectorRecord r = VectorStore.VectorRecordBuffer;
            r.mark = kMarkSelected;
            ASSERT_EQ(WriteVectorRecord(i, r), 0);
        }
        RewindVectorWorkFile();
    }
    static int LiveOfType(int16_t type) {
        int n = 0;
        // Deleted records carry a negative type, so an exact match on a live type leaves them out.
        for (const VectorRecord& r : Records())
            n += r.type == type;
        return n;
    }
    // A dragged line of the move tool, as its release hands it over.
    void DragBy(double dx, double dy) {
        VectorEditStateRecord& v = VectorEdit;
        v.PickFrom = {100, 100};
        v.PickTo = {100 + dx, 100 + dy};
        // The pending flag is raised just for this one command and lowered afterwards, so the next
        // command does not see an old drag. DragBy(7, -3) gives a line from (100, 100) to (107,
        // 97).
        v.SelectionDragPending = 1;
        EXPECT_EQ(Send(VectorMoveByCursorCommand), 0);
        v.SelectionDragPending = 0;
    }
    // The first five records, the drawing as it was opened, byte for byte.
    void ExpectOpenedRecordsBack() {
        const std::vector<VectorRecord> now = Records();
        // The file may be longer than at the start, because undo deletes added records by their
        // type and does not shorten the file. A shorter one would make the indexing below run past
        // the end.
        ASSERT_GE(now.size(), before_.size());
        for (size_t i = 0; i < before_.size(); ++i)
            EXPECT_TRUE(SameBytes(now[i], before_[i])) << i;
        for (size_t i = before_.size(); i < now.size(); ++i)
            EXPECT_LT(now[i].type, 0) << i; // whatever was added is deleted again
    }
    std::vector<VectorRecord> before_;
};

TEST_F(VectorMovePasteKeys, MoveHoldsTheSelectionMovesItByTheDragAndUndoGivesItBack) {
    // Records 0, 2 and 4 stay unselected and show that the drag moves nothing else.
    Select({1, 3});
    ASSERT_EQ(Send(MoveCommand), 0);
    const VectorEditStateRecord& v = VectorEdit;
    EXPECT_EQ(v.VectorMoveMode, 1);
    EXPECT_EQ(v.VectorFrameOn, 1);
    EXPECT_EQ(v.VectorMoveByCursor, 1);
    EXPECT_EQ(ToolModes.VectorSelectOn, 1);
    EXPECT_EQ(LiveOfType(kVectorFrameLine), 4);
    DragBy(7, -3);
    // The drags add up: 7 + 2 = 9 in x and -3 + 1 = -2 in y, the offsets checked below.
    DragBy(2, 1);
    std::vector<VectorRecord> moved = Records();
    for (int i = 0; i < 5; ++i) {
        const bool selected = i == 1 || i == 3;
        EXPECT_DOUBLE_EQ(moved[size_t(i)].x1, before_[size_t(i)].x1 + (selected ? 9 : 0)) << i;
        EXPECT_DOUBLE_EQ(moved[size_t(i)].y1, before_[size_t(i)].y1 + (selected ? -2 : 0)) << i;
        EXPECT_DOUBLE_EQ(moved[size_t(i)].y2, before_[size_t(i)].y2 + (selected ? -2 : 0)) << i;
    }
    // The second press puts the selection down: plain, and no frame line stays in the drawing.
    ASSERT_EQ(Send(MoveCommand), 0);
    EXPECT_EQ(v.VectorMoveMode, 0);
    EXPECT_EQ(v.VectorFrameOn, 0);
    EXPECT_EQ(v.VectorMoveByCursor, 0);
    EXPECT_EQ(LiveOfType(kVectorFrameLine), 0);
    EXPECT_EQ(FindMarkedEntity(0, -1, kMarkSelected, 1), 0);
    moved = Records();
    // Putting the selection down keeps the moved position.
    EXPECT_DOUBLE_EQ(moved[1].x1, before_[1].x1 + 9);
    // One undo has to cover both drags, the marks and the frame lines together.
    ASSERT_EQ(Send(VectorUndoCommand), 0);
    ExpectOpenedRecordsBack();
}

TEST_F(VectorMovePasteKeys, PastePlacesTheCopiesAtTheViewsMiddleAndUndoTakesThemAway) {
    Select({0, 2});
    ASSERT_EQ(Send(CopyCommand), 0); // Ctrl+C: the selection becomes the copy set
    EXPECT_EQ(FindMarkedEntity(0, -1, kMarkSelected, 1), 0);
    ASSERT_EQ(FindMarkedEntity(0, -1, kMarkPasteA, -1), 1);
    // Counted after the copy and before the paste, so whatever the paste appends starts at this
    // index.
    const size_t count = Records().size();
    ASSERT_EQ(Send(PasteCommand), 0);
    const VectorEditStateRecord& v = VectorEdit;
    EXPECT_EQ(v.VectorPasteActive, 1);
    EXPECT_EQ(v.VectorFrameOn, 1);
    EXPECT_EQ(v.VectorMoveByCursor, 1);
    // Two visible, selected copies whose box is centred on the view's middle (199.5, 149.5).
    std::vector<VectorRecord> now = Records();
    std::vector<VectorRecord> copies;
    // The paste appends frame lines as well; type and mark together pick out the copies.
    for (size_t i = count; i < now.size(); ++i)
        if (now[i].type == 1 && now[i].mark == kMarkSelected) copies.push_back(now[i]);
    ASSERT_EQ(copies.size(), 2u);
    // Takes x1, y1 as the low corner and x2, y2 as the high one, which is right only while the
    // drawing's records run from low to high.
    const double minX = std::min(copies[0].x1, copies[1].x1), maxX = std::max(copies[0].x2, copies[1].x2);
    const double minY = std::min(copies[0].y1, copies[1].y1), maxY = std::max(copies[0].y2, copies[1].y2);
    EXPECT_NEAR((minX + maxX) / 2, 199.5, 1e-9);
    EXPECT_NEAR((minY + maxY) / 2, 149.5, 1e-9);
    // Both copies are shifted by the same amount, so the distance between them matches the
    // originals.
    EXPECT_DOUBLE_EQ(copies[1].x1 - copies[0].x1, before_[2].x1 - before_[0].x1);
    DragBy(-4, 6);
    ASSERT_EQ(Send(PasteCommand), 0); // put down
    EXPECT_EQ(v.VectorPasteActive, 0);
    EXPECT_EQ(LiveOfType(kVectorFrameLine), 0);
    now = Records();
    int placed = 0;
    for (size_t i = count; i < now.size(); ++i)
        if (now[i].type == 1) {
            // Counted whatever the mark is, so a copy left selected fails the mark check and does
            // not drop out of the count.
            ++placed;
            EXPECT_EQ(now[i].mark, kMarkPlain);
        }
    EXPECT_EQ(placed, 2);
    // The originals were only copied; UnDo takes the copies away and leaves the rest as it was.
    ASSERT_EQ(Send(VectorUndoCommand), 0);
    ExpectOpenedRecordsBack();
}

TEST_F(VectorMovePasteKeys, RefusalsNameWhatIsMissingAndChangeNothing) {
    struct Case {
        int command;
        bool drawing;
        const char* text;
        const char* caption;
    };
    // The first four cases keep the drawing open so that the check for a selection or paste buffer
    // is reached; the last one closes it to meet the earlier refusal.
    for (const Case c : {Case{MoveCommand, true, "No vectors selected", "Move Message"},
                         Case{CutCommand, true, "No vectors selected", "Cut Message"},
                         Case{CopyCommand, true, "No vectors selected", "Copy Message"},
                         Case{PasteCommand, true, "No vectors in Paste buffer.", "Paste Message"},
                         Case{PasteCommand, false, "Vector File not currently opened", "Vector File Error"}}) {
        SCOPED_TRACE(c.text);
        platform::ui::ClearMessageBoxLog();
        Shell.VectorOpen = c.drawing ? 1 : 0;
        // Toolbar button 28 is set as if it had been pressed, so the paste cases can show that a
        // refusal releases it.
        SetToolbarButtonBits(28, 28, ButtonChecked, 0, false);
        EXPECT_EQ(Send(c.command), -1);
        const auto& log = platform::ui::MessageBoxLog();
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log.back().text.find(c.text), std::string::npos);
        EXPECT_EQ(log.back().caption, c.caption);
        EXPECT_EQ(VectorEdit.VectorMoveMode, 0);
        EXPECT_EQ(VectorEdit.VectorPasteActive, 0);
        if (c.command == PasteCommand) {
            EXPECT_EQ(Toolbar.ToolbarButtonState[28] & ButtonChecked, 0);
        }
        // Marks the drawing as open again after the case that closed it, before the records are
        // read and the next case starts.
        Shell.VectorOpen = 1;
        const std::vector<VectorRecord> now = Records();
        ASSERT_EQ(now.size(), before_.size());
        for (size_t i = 0; i < now.size(); ++i)
            EXPECT_TRUE(SameBytes(now[i], before_[i])) << i;
    }
}

} // namespace
