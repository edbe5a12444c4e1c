// The value items of the Vector Edit menu on the main window (pen widths, solid fill, grab and grid
// snap distances, Dynamic), UnPick, and Paste From > File: the merged drawing arrives selected and
// held by the cursor, the drawing's own selection is let go, and UnDo takes the merge back.
#include "shell_fixture.h"

#include "core/raster/view_rect.h"
#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_work_file.h"
#include "raster_edit/state.h"
#include "shell/app/command_ids.h"
#include "shell/app/menu_state.h"
#include "tests/shell/app/mouse_messages.h"
#include "vector_edit/state.h"

#include <cstring>
#include <vector>

namespace {

using namespace platform::ui;

// The id is looked up by command, so an item can be tested without knowing which submenu holds it;
// the masked bit converts to bool.
bool ItemChecked(unsigned id) {
    return GetMenuState(MainMenu(), id, MF_BYCOMMAND) & MF_CHECKED;
}

// Tests build a drawing with OpenDrawing, act on it through Command and read the outcome back with
// Records. The state they check lives in globals shared with the program, so a test must set the
// values it depends on before it sends a command.
class VectorEditMenu : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        window_ = StartMainWindow();
        morvanta::test::UseShellWorkFolder(work.Path());
    }
    // The vector work file is closed and the open flag cleared before the base fixture tears down.
    // OpenDrawing sets that flag by hand, so it would otherwise stay set in the global for the
    // next test.
    void TearDown() override {
        CloseVectorWorkFile(true);
        Shell.VectorOpen = 0;
        ShellTest::TearDown();
    }
    void Command(int id) { morvanta::test::SendCommandMessage(window_, id); }
    // A white raster with a drawing of count lines over it, in vector edit mode.
    void OpenDrawing(int count) {
        // A failed ASSERT leaves only this helper, not the calling test, and it needs the helper
        // to return void.
        ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(400, 300, 8, (work / "scan.bmp")), 0);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        for (int i = 0; i < count; ++i) {
            // Seeking before every append puts the record at the end wherever the previous call
            // left the file position.
            SeekVectorWorkFileEnd();
            // The coordinates vary with i so that the records differ: for a count of 3 the first
            // number runs 10, 11, 12 and the last 20, 21, 22. A record changed or swapped by a
            // command then shows up in a byte comparison.
            ASSERT_EQ(AppendVectorRecord(kVectorLine, 10.0 + i, 20.0, 110.0, 20.0 + i, 1), 0);
        }
        FlushVectorWorkFile();
        // The records went straight into the work file without an open command, so the flag is set
        // here, ahead of the command that enters edit mode. The final assert confirms that the
        // mode was taken.
        Shell.VectorOpen = 1;
        Command(VectorEditModeCommand);
        ZoomToExtents();
        ASSERT_EQ(ToolModes.VectorEditMode, 1);
    }
    // Flushes first so that pending writes are seen, then reads from index 0 until a read returns
    // non-zero. Each read fills the one shared buffer, so the record is copied out before the next
    // read. Nothing is filtered: records with a negative type are returned too, and indexes in the
    // result match those in the file.
    static std::vector<VectorRecord> Records() {
        FlushVectorWorkFile();
        std::vector<VectorRecord> out;
        for (int64_t i = 0; ReadVectorRecord(i) == 0; ++i)
            out.push_back(VectorStore.VectorRecordBuffer);
        RewindVectorWorkFile();
        return out;
    }
    // Compares the whole record, mark included, so a record that was merely selected or let go
    // counts as different.
    static bool SameBytes(const VectorRecord& a, const VectorRecord& b) {
        return std::memcmp(&a, &b, sizeof(VectorRecord)) == 0;
    }
    WindowHandle window_;
};

// Every case sends one menu command and checks the stored value together with the marks of the
// item's whole group. Marks from the previous case are still in place, so after 772 the case 773
// also proves that 772 loses its mark.
TEST_F(VectorEditMenu, EachValueItemChecksItselfAloneAndStoresItsValue) {
    struct Case {
        int id;
        double value;
        double* stored;
        std::vector<int> group;
    };
    // 778 has no case of its own below; it is listed so that it is checked to stay unmarked. The
    // same goes for 703 among the grid items.
    const std::vector<int> pens = {777, 772, 773, 774, 775, 776, 778};
    const std::vector<int> grabs = {898, 581, 578, 577, 576, 403, 404, 406, 579, 510, 509};
    const std::vector<int> grids = {582, 583, 584, 585, 586, 587, 588, 589, 590, 591, 592, 703};
    double* pen = &VectorDrawingState.VectorPenWidth;
    double* grab = &ApplicationDefaults.GrabSnapDistance;
    double* grid = &ApplicationDefaults.GridSnapSpacing;
    MenuValues.DynamicSnap = 0; // the chosen distance is the one in use
    const Case cases[] = {
        {777, 0.0, pen, pens},      {772, 0.5, pen, pens},      {773, 1.0, pen, pens},
        {774, 1.5, pen, pens},      {775, 2.0, pen, pens},      {776, 2.5, pen, pens},
        {898, 0.015625, grab, grabs}, {581, 0.03125, grab, grabs}, {578, 0.0625, grab, grabs},
        {577, 0.125, grab, grabs},  {576, 0.25, grab, grabs},   {403, 0.5, grab, grabs},
        {404, 1.0, grab, grabs},    {406, 2.0, grab, grabs},    {579, 4.0, grab, grabs},
        {510, 8.0, grab, grabs},    {509, 16.0, grab, grabs},   {582, 0.0, grid, grids},
        {583, 0.0625, grid, grids}, {584, 0.125, grid, grids},  {585, 0.25, grid, grids},
        {586, 0.5, grid, grids},    {587, 1.0, grid, grids},    {588, 2.0, grid, grids},
        {589, 4.0, grid, grids},    {590, 8.0, grid, grids},    {591, 16.0, grid, grids},
        {592, 32.0, grid, grids},
    };
    // The stored value is first set to -7, which no case expects, so a command that stores nothing
    // cannot pass on a value left from before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        *c.stored = -7.0;
        Command(c.id);
        // Exact comparison works because the values are binary fractions or whole numbers;
        // 0.015625 is 1/64.
        EXPECT_EQ(*c.stored, c.value);
        for (int other : c.group)
            EXPECT_EQ(ItemChecked(unsigned(other)), other == c.id) << other;
        // A grab distance is also remembered as the chosen one, which is what turning Dynamic off
        // goes back to.
        if (c.stored == grab) {
            EXPECT_EQ(ApplicationDefaults.ChosenSnapDistance, c.value);
        }
        // Item 582 stores spacing 0 and turns grid snap off; the other grid cases turn it on.
        if (c.stored == grid) {
            EXPECT_EQ(VectorDrawingState.GridSnapOn, c.id == 582 ? 0 : 1);
        }
    }
    // The digit keys stand for the same items.
    const AcceleratorTable* keys = LoadAccelerators("169");
    ASSERT_NE(keys, nullptr);
    // Comparing flags for equality leaves out digits combined with Shift, Ctrl or Alt. The
    // expected list is ordered and complete, so an extra plain digit key fails too. Keys 1, 2, 4
    // and 8 pick half their number: 8 sends 579, which stores 4.0.
    std::vector<std::pair<uint16_t, uint16_t>> digits;
    for (const auto& key : *keys)
        if (key.flags == FVIRTKEY && key.key >= '0' && key.key <= '9') digits.emplace_back(key.key, key.command);
    EXPECT_EQ(digits, (std::vector<std::pair<uint16_t, uint16_t>>{
                          {'0', 898}, {'1', 403}, {'2', 404}, {'4', 406}, {'8', 579}}));
}

TEST_F(VectorEditMenu, SolidFillTogglesAndTheItemOfTheEditModeShowsIt) {
    OpenDrawing(1);
    // Starts from a known value, since the command toggles and the result depends on what was
    // there.
    ToolModes.SolidFillOn = 1;
    Command(VectorSolidFillCommand);
    EXPECT_EQ(ToolModes.SolidFillOn, 0);
    EXPECT_FALSE(ItemChecked(VectorSolidFillCommand));
    Command(SolidFillKeyCommand); // Shift+S
    EXPECT_EQ(ToolModes.SolidFillOn, 1);
    EXPECT_TRUE(ItemChecked(VectorSolidFillCommand));
    // The mode is switched through its flags rather than by a command, so the vector item keeps
    // the mark from the step above. The raster item is marked by hand, so that finding it unmarked
    // afterwards proves the key command cleared it.
    ToolModes.VectorEditMode = 0, ToolModes.RasterEditMode = 1;
    SetMenuCheck(MainMenu(), RasterSolidFillCommand, true);
    Command(SolidFillKeyCommand);
    EXPECT_EQ(ToolModes.SolidFillOn, 0);
    EXPECT_FALSE(ItemChecked(RasterSolidFillCommand));
    EXPECT_TRUE(ItemChecked(VectorSolidFillCommand)); // the other mode's item is left as it was
}

TEST_F(VectorEditMenu, DynamicSwitchesBetweenTheChosenDistanceAndTheZoomsOwn) {
    const MenuHandle snapMenu = GetSubMenu(GetSubMenu(MainMenu(), VectorEditMenuPosition), GrabSnapMenuPosition);
    ASSERT_TRUE(snapMenu);
    // This choice is remembered as 1.0. The 9.0 written below is no menu value, so getting 1.0
    // back shows that the remembered choice was restored.
    Command(GrabSnap2Command);
    MenuValues.DynamicSnap = 1;
    ApplicationDefaults.GrabSnapDistance = 9.0; // as a far zoom left it
    Command(GrabSnapDynamicCommand);
    EXPECT_EQ(MenuValues.DynamicSnap, 0);
    EXPECT_EQ(ApplicationDefaults.GrabSnapDistance, 1.0);
    EXPECT_FALSE(ItemChecked(GrabSnapDynamicCommand));
    // Dynamic is expected as the last item of the submenu, with a bare label while it is off.
    const int last = GetMenuItemCount(snapMenu) - 1;
    EXPECT_EQ(GetMenuItemID(snapMenu, last), GrabSnapDynamicCommand);
    EXPECT_EQ(GetMenuString(snapMenu, unsigned(last), MF_BYPOSITION), "Dynamic");
    Command(GrabSnapDynamicCommand);
    EXPECT_EQ(MenuValues.DynamicSnap, 1);
    EXPECT_TRUE(ItemChecked(GrabSnapDynamicCommand));
    // The position is worked out again instead of reusing last, so the check holds even if the
    // item count has changed with the new label.
    EXPECT_EQ(GetMenuItemID(snapMenu, GetMenuItemCount(snapMenu) - 1), GrabSnapDynamicCommand);
    // rfind with position 0 is a starts-with test; the text after the prefix is not checked.
    EXPECT_EQ(GetMenuString(snapMenu, GrabSnapDynamicCommand, MF_BYCOMMAND).rfind("Dynamic(x", 0), 0u);
    EXPECT_TRUE(ItemChecked(GrabSnap2Command)); // the chosen item keeps its mark
}

TEST_F(VectorEditMenu, UnpickDropsThePickedColourAndEndsThePickTool) {
    OpenDrawing(1);
    Command(VectorPickCommand);
    // These asserts establish that the tool, its menu mark and its toolbar button are on, so
    // finding them off later is the work of UnPick.
    ASSERT_EQ(ToolModes.PickMode, 1);
    ASSERT_TRUE(ItemChecked(VectorPickCommand));
    ASSERT_NE(Toolbar.ToolbarButtonState[56] & ButtonChecked, 0);
    // The picked colour is kept in three places, and all must return to -1. Setting them to 5 and
    // filling the message gives the command something to clear in each.
    Colour.DrawColorIndex = DrawColourFilter.DrawColorIndex = PixelAccess.ActiveColorIndex = 5;
    Status.MessageText = "picked";
    Command(VectorUnpickCommand);
    EXPECT_EQ(ToolModes.PickMode, 0);
    EXPECT_FALSE(ItemChecked(VectorPickCommand));
    EXPECT_FALSE(ItemChecked(RasterPickCommand));
    EXPECT_EQ(Toolbar.ToolbarButtonState[56] & ButtonChecked, 0);
    EXPECT_EQ(Colour.DrawColorIndex, -1);
    EXPECT_EQ(DrawColourFilter.DrawColorIndex, -1);
    EXPECT_EQ(PixelAccess.ActiveColorIndex, -1);
    EXPECT_EQ(Status.MessageText, "");
}

class PasteFromFile : public VectorEditMenu {
  protected:
    // A small DXF file with two lines, (50,60) to (150,60) and (50,80) to (150,90), inside extents
    // of 300 by 150. The paste test counts on exactly two lines.
    std::string WriteOtherDrawing() {
        const std::string path = work / "other.dxf";
        morvanta::test::WriteFileText(
            path, "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  9\n$EXTMIN\n 10\n0\n 20\n0\n"
                  "  9\n$EXTMAX\n 10\n300\n 20\n150\n  0\nENDSEC\n"
                  "  0\nSECTION\n  2\nENTITIES\n"
                  "  0\nLINE\n  8\n0\n 10\n50\n 20\n60\n 11\n150\n 21\n60\n"
                  "  0\nLINE\n  8\n0\n 10\n50\n 20\n80\n 11\n150\n 21\n90\n"
                  "  0\nENDSEC\n  0\nEOF\n");
        return path;
    }
    // Stands in for mouse movement: the two points give the offset, and the pending flag is up
    // just for the duration of the move command. Only the difference matters, so DragBy(12, -5)
    // goes from (100,100) to (112,95).
    void DragBy(double dx, double dy) {
        VectorEditStateRecord& v = VectorEdit;
        v.PickFrom = {100, 100};
        v.PickTo = {100 + dx, 100 + dy};
        v.SelectionDragPending = 1;
        Command(VectorMoveByCursorCommand);
        v.SelectionDragPending = 0;
    }
};

TEST_F(PasteFromFile, TheMergedLinesFollowTheCursorAloneAndUndoTakesThemBack) {
    OpenDrawing(3);
    // One of the drawing's own lines is selected beforehand: it must neither move nor vanish.
    ASSERT_EQ(ReadVectorRecord(1), 0);
    // Copied because the shared buffer is overwritten by the next read, including those made by
    // Records.
    VectorRecord own = VectorStore.VectorRecordBuffer;
    own.mark = kMarkSelected;
    ASSERT_EQ(WriteVectorRecord(1, own), 0);
    std::vector<VectorRecord> before = Records();
    // This is the expected state after the paste, not the current one: the paste lets go of the
    // drawing's own selection, so the line selected above should come back plain.
    before[1].mark = kMarkPlain;
    platform::headless::ScriptedUser chooser;
    // The answer is queued before the command is sent, because the dialog opens and closes while
    // the command runs.
    chooser.ChooseFileInNextOpenDialog(WriteOtherDrawing());
    Command(VectorPasteFromFileCommand);
    EXPECT_TRUE(chooser.Problems().empty());
    for (const auto& box : MessageBoxLog())
        ADD_FAILURE() << box.caption << ": " << box.text;
    const VectorEditStateRecord& v = VectorEdit;
    EXPECT_EQ(v.VectorMoveMode, 1);
    EXPECT_EQ(v.VectorMoveByCursor, 1);
    // Snapshot taken while the lines hang on the cursor; the later offsets and the first UnDo are
    // measured against it.
    std::vector<VectorRecord> held = Records();
    ASSERT_GT(held.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(SameBytes(held[i], before[i])) << i;
    std::vector<size_t> merged;
    // Merged records follow the drawing's own. Just the lines are gathered, since other record
    // types may be present while the selection is held.
    for (size_t i = before.size(); i < held.size(); ++i)
        if (held[i].type == kVectorLine) {
            merged.push_back(i);
            EXPECT_EQ(held[i].mark, kMarkSelected) << i;
        }
    ASSERT_EQ(merged.size(), 2u);
    DragBy(12, -5);
    Command(MoveCommand); // put down where the cursor left them
    EXPECT_EQ(v.VectorMoveMode, 0);
    std::vector<VectorRecord> placed = Records();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(SameBytes(placed[i], before[i])) << i;
    // One coordinate per axis is compared with the held position, so the test does not depend on
    // where the merge placed the lines: x grows by 12 and y drops by 5.
    for (size_t i : merged) {
        EXPECT_DOUBLE_EQ(placed[i].x1, held[i].x1 + 12) << i;
        EXPECT_DOUBLE_EQ(placed[i].y2, held[i].y2 - 5) << i;
        EXPECT_EQ(placed[i].mark, kMarkPlain) << i;
    }
    // Frame lines must be gone once the selection is put down.
    for (const VectorRecord& r : placed)
        EXPECT_NE(r.type, kVectorFrameLine);
    // The first UnDo puts the lines back where the merge put them, the second takes them away.
    Command(VectorUndoCommand);
    std::vector<VectorRecord> now = Records();
    for (size_t i : merged) {
        EXPECT_DOUBLE_EQ(now[i].x1, held[i].x1) << i;
        // A positive type means that the line still exists; the first step undoes the move alone.
        EXPECT_GT(now[i].type, 0) << i;
    }
    Command(VectorUndoCommand);
    now = Records();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(SameBytes(now[i], before[i])) << i;
    // Undone records may remain in the file, where a negative type marks them as deleted, so the
    // type is tested rather than the record count.
    for (size_t i = before.size(); i < now.size(); ++i)
        EXPECT_LT(now[i].type, 0) << i;
}

TEST_F(PasteFromFile, ACancelledChoiceLeavesTheDrawingAndItsSelection) {
    OpenDrawing(2);
    ASSERT_EQ(ReadVectorRecord(0), 0);
    VectorRecord own = VectorStore.VectorRecordBuffer;
    own.mark = kMarkSelected;
    ASSERT_EQ(WriteVectorRecord(0, own), 0);
    // Taken after the selection mark was written, so the snapshot includes it.
    const std::vector<VectorRecord> before = Records();
    platform::headless::ScriptedUser chooser;
    chooser.CancelNextOpenDialog();
    Command(VectorPasteFromFileCommand);
    EXPECT_TRUE(chooser.Problems().empty());
    EXPECT_EQ(VectorEdit.VectorMoveMode, 0);
    EXPECT_EQ(VectorDrawingState.NewVectorMark, kMarkPlain);
    const std::vector<VectorRecord> now = Records();
    // An equal count shows that nothing was appended, and it keeps the index below within both
    // vectors.
    ASSERT_EQ(now.size(), before.size());
    for (size_t i = 1; i < now.size(); ++i)
        EXPECT_TRUE(SameBytes(now[i], before[i])) << i;
}

} // namespace

namespace {

// Entries of the menu bar open submenus and are addressed by MF_BYPOSITION; ordinary items use the
// default lookup by command id.
bool ItemGrey(platform::ui::MenuHandle menu, unsigned idOrPosition, unsigned flags = platform::ui::MF_BYCOMMAND) {
    return platform::ui::GetMenuState(menu, idOrPosition, flags) & platform::ui::MF_GRAYED;
}

// While the Select tool is on in vector edit mode only its own menu edits the drawing: the vectors
// are shown alone, the Vector Edit menu and the menus right of it are grey, the modify tools and
// the drawing buttons are off; turning Select off gives all of it back.
TEST_F(VectorEditMenu, SelectLocksTheVectorEditMenuAndTheToolsUntilItIsTurnedOff) {
    OpenDrawing(2);
    const MenuHandle bar = MainMenu();
    const MenuHandle vectorEdit = GetSubMenu(bar, VectorEditMenuPosition);
    ASSERT_TRUE(vectorEdit);
    // Both views are switched on first, so a hidden raster afterwards is the effect of Select.
    ViewModes.ShowRaster = ViewModes.ShowVectors = 1;
    ASSERT_FALSE(ItemGrey(bar, VectorEditMenuPosition, MF_BYPOSITION));
    ASSERT_FALSE(ItemGrey(bar, MoveGrabPointCommand));
    Command(VectorSelectCommand);
    // Posted messages wait until they are pumped, so whatever the command posted has to run before
    // the state is checked.
    morvanta::test::PumpPostedMessages();
    ASSERT_EQ(ToolModes.SelectMode, 1);
    EXPECT_EQ(ToolModes.VectorSelectOn, 1);
    EXPECT_EQ(ViewModes.ShowVectors, 1);
    EXPECT_EQ(ViewModes.ShowRaster, 0);
    EXPECT_TRUE(ItemGrey(bar, VectorEditMenuPosition, MF_BYPOSITION));
    for (unsigned p = PaletteMenuPosition; p <= BatchMenuPosition; ++p)
        EXPECT_TRUE(ItemGrey(bar, p, MF_BYPOSITION)) << "bar " << p;
    // The check starts at the fifth entry and passes over separators, whose id is 0.
    for (unsigned p = 4; p < unsigned(GetMenuItemCount(vectorEdit)); ++p)
        if (GetMenuItemID(vectorEdit, int(p)) != 0) EXPECT_TRUE(ItemGrey(vectorEdit, p, MF_BYPOSITION)) << p;
    for (unsigned id : {unsigned(MoveGrabPointCommand), unsigned(JoinVectorsCommand), 624u})
        EXPECT_TRUE(ItemGrey(bar, id)) << id;
    for (int b : {31, 32, 34, 44, 45, 58})
        EXPECT_NE(Toolbar.ToolbarButtonState[size_t(b)] & ButtonDisabled, 0) << b;
    EXPECT_EQ(Toolbar.ToolbarButtonState[27] & ButtonDisabled, 0) << "Select itself stays in reach";

    // Select is turned off with the toolbar button's command, not the menu command that turned it
    // on, so both routes are shown to act on the same mode.
    Command(SelectButtonCommand); // off again
    morvanta::test::PumpPostedMessages();
    EXPECT_EQ(ToolModes.SelectMode, 0);
    EXPECT_FALSE(ItemGrey(bar, VectorEditMenuPosition, MF_BYPOSITION));
    for (unsigned p : {unsigned(PaletteMenuPosition), unsigned(OcrMenuPosition), unsigned(TrainMenuPosition),
                       unsigned(BatchMenuPosition)})
        EXPECT_FALSE(ItemGrey(bar, p, MF_BYPOSITION)) << "bar " << p;
    // Same walk as above, but Paste is passed over as well because it may stay grey for a reason
    // unrelated to Select.
    for (unsigned p = 4; p < unsigned(GetMenuItemCount(vectorEdit)); ++p)
        if (const int id = GetMenuItemID(vectorEdit, int(p)); id != 0 && id != VectorPasteCommand)
            EXPECT_FALSE(ItemGrey(vectorEdit, p, MF_BYPOSITION)) << p; // Paste waits for a copy set
    for (unsigned id : {unsigned(MoveGrabPointCommand), unsigned(JoinVectorsCommand), 624u, 850u})
        EXPECT_FALSE(ItemGrey(bar, id)) << id;
    for (int b : {31, 32})
        EXPECT_EQ(Toolbar.ToolbarButtonState[size_t(b)] & ButtonDisabled, 0) << b;
}

} // namespace

namespace {

// Select All brings the same lock as Select: the raster is hidden and the editing items turn grey.
// Sending the command again must undo both the marks and the greying.
TEST_F(VectorEditMenu, SelectAllSelectsTheWholeDrawingAndTheSecondTimeLetsItGo) {
    OpenDrawing(3);
    ViewModes.ShowRaster = ViewModes.ShowVectors = 1;
    const MenuHandle bar = MainMenu();
    Command(VectorSelectAllCommand);
    std::vector<VectorRecord> r = Records();
    // The size is asserted before the loop because a loop over an empty drawing would pass without
    // checking anything.
    ASSERT_EQ(r.size(), 3u) << "no frame lines are left in the drawing";
    for (const VectorRecord& record : r)
        EXPECT_EQ(record.mark, kMarkSelected);
    EXPECT_EQ(ViewModes.ShowRaster, 0);
    EXPECT_TRUE(GetMenuState(bar, MoveGrabPointCommand, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(bar, PaletteMenuPosition, MF_BYPOSITION) & MF_GRAYED);
    Command(VectorSelectAllCommand);
    r = Records();
    for (const VectorRecord& record : r)
        EXPECT_EQ(record.mark, kMarkPlain);
    EXPECT_FALSE(GetMenuState(bar, MoveGrabPointCommand, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(bar, PaletteMenuPosition, MF_BYPOSITION) & MF_GRAYED);
    // The flag must be down again, in step with the plain marks, as the command acts as a toggle.
    EXPECT_EQ(VectorEdit.VectorSelectAllOn, 0);
}

} // namespace
