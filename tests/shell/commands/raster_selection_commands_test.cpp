// Raster selection commands: the two sub-modes switch each other off, Ctrl+X and Ctrl+C cut and
// copy the shown selection (the cut undone to the same pixels), and a missing selection is said.
#include "document_fixture.h"

#include "core/raster/view_rect.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_box.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_clipboard.h"
#include "shell/app/command_ids.h"
#include "shell/app/main_window.h"
#include "shell/app/mode_view_commands.h"
#include "shell/app/tool_commands.h"
#include "shell/commands/raster_edit_commands.h"
#include "view/display/state.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Fixture for the selection commands. Tests set the global mode and selection records directly,
// send a command by id, then read the records, the pixels or the message box log.
class RasterSelectionCommands : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterModeAndViewCommands();
        RegisterRasterEditCommands();
        // An empty handler, so that dispatching UnpickCommand succeeds and changes nothing.
        RegisterCommandHandler(UnpickCommand, [](platform::ui::WindowHandle) { return 0; });
    }
    int Send(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
    static uint32_t Pixel(int x, int y) {
        // The row offset is worked out in 64 bits, and the pixel is read at the raster's own
        // depth, so one helper serves 1, 4, 8 and 24 bits.
        return ReadRowPixel(WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride, x,
                            WorkingRaster.BitMapInfo.bmiHeader.biBitCount);
    }
    // Values go row by row from y = 0, so pixel (x, y) sits at y * width + x. Padding at the row
    // ends is not compared.
    static std::vector<uint32_t> Pixels() {
        std::vector<uint32_t> values;
        for (int y = 0; y < int(RasterHeight()); ++y)
            for (int x = 0; x < WorkingRaster.BitMapInfo.bmiHeader.biWidth; ++x)
                values.push_back(Pixel(x, y));
        return values;
    }
    // The outline is closed, its first corner repeated as the fifth point. Corners are inclusive:
    // 5 to 20 selects 16 columns. The second flag marks the selection as just drawn, which the
    // menu test clears to turn Cut grey.
    static void Select(double l, double t, double r, double b) {
        RasterSelection.DrawnPolygon = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
        RasterSelection.SelectionPolygonShown = RasterSelection.SelectionPolygonNew = 1;
    }
};

TEST_F(RasterSelectionCommands, SubModesTurnEachOtherOffAndOffClearsTheSelection) {
    OpenPatternRaster(30, 20, 8, "scan.bmp");
    // The flag is set before the command is sent: the handler reads it as the wanted state and
    // brings the other modes into line.
    ToolModes.SelectByCursorOn = 1;
    EXPECT_EQ(Send(RasterSelectByCursorCommand), 0);
    EXPECT_EQ(ToolModes.VectorEraseTool, 1);
    EXPECT_EQ(ToolModes.RasterSelectOn, 1);
    EXPECT_EQ(ToolModes.RasterEditMode, 1);
    EXPECT_EQ(ToolModes.PointerMode, 0);
    // Gives the switch to the polygon tool a shown selection to clear.
    Select(2, 2, 10, 10);
    // Choosing by polygon ends the cursor window first.
    ToolModes.PolygonSelectOn = 1;
    EXPECT_EQ(Send(RasterSelectByPolygonCommand), 0);
    EXPECT_EQ(ToolModes.SelectByCursorOn, 0);
    EXPECT_EQ(ToolModes.VectorEraseTool, 0);
    EXPECT_EQ(ToolModes.PolygonTool, 1);
    EXPECT_EQ(ToolModes.DrawModeOn, 1);
    EXPECT_EQ(RasterSelection.SelectionPolygonShown, 0);
    // The same command with its flag at 0 ends the sub-mode and hands control back to the pointer.
    ToolModes.PolygonSelectOn = 0;
    EXPECT_EQ(Send(RasterSelectByPolygonCommand), 0);
    EXPECT_EQ(ToolModes.PolygonTool, 0);
    EXPECT_EQ(ToolModes.PointerMode, 1);
}

TEST_F(RasterSelectionCommands, CutClearsTheAreaAndUndoPutsItBackCopyKeepsIt) {
    struct Case {
        int bits;
        int command;
    };
    for (const Case c : {Case{1, CutCommand}, Case{8, CutCommand}, Case{24, CutCommand}, Case{8, CopyCommand},
                         Case{4, SecondCopyKeyCommand}}) {
        // Packs depth and command into one number for the failure text: the 8-bit cases read as
        // 8000 plus the command id.
        SCOPED_TRACE(c.bits * 1000 + c.command);
        OpenPatternRaster(40, 25, c.bits, "scan.bmp");
        ASSERT_EQ(Send(RasterEditModeCommand), 0);
        const std::vector<uint32_t> before = Pixels();
        Select(5, 3, 20, 12);
        ASSERT_EQ(Send(c.command), 0);
        const RasterBuffer& p = ImageBuffers.PasteBuffer;
        ASSERT_TRUE(p.Exists());
        // Both edges count: 20 - 5 + 1 = 16 columns and 12 - 3 + 1 = 10 rows.
        ASSERT_EQ(p.Width(), 16);
        ASSERT_EQ(p.Height(), 10);
        // The comparison is gathered into one flag, so a bad copy reports once and not for each of
        // 160 pixels.
        bool copied = true;
        // Buffer pixel (i, j) came from raster pixel (5 + i, 3 + j). With rows of 40, the first is
        // before[125] and the last, (15, 9), is before[500].
        for (int j = 0; j < 10; ++j)
            for (int i = 0; i < 16; ++i)
                copied = copied && ReadRowPixel(p.RowFromTop(j), i, c.bits) == before[size_t((3 + j) * 40 + 5 + i)];
        EXPECT_TRUE(copied);
        // White has every bit of the pixel set: 1, 15, 255 or 0xFFFFFF.
        const uint32_t white = c.bits == 24 ? 0xFFFFFFu : (1u << c.bits) - 1;
        bool cleared = true;
        for (int y = 3; y <= 12; ++y)
            for (int x = 5; x <= 20; ++x)
                cleared = cleared && Pixel(x, y) == white;
        // Only a cut must have whitened the area. After its undo, the comparison below is the same
        // for cut and copy.
        if (c.command == CutCommand) {
            EXPECT_TRUE(cleared);
            EXPECT_EQ(Send(UndoRasterCommand), 0);
        }
        EXPECT_EQ(Pixels(), before);
    }
}

TEST_F(RasterSelectionCommands, NothingSelectedIsSaidAndChangesNothing) {
    OpenPatternRaster(20, 10, 8, "scan.bmp");
    ASSERT_EQ(Send(RasterEditModeCommand), 0);
    const std::vector<uint32_t> before = Pixels();
    for (const int id : {CutCommand, CopyCommand}) {
        // Both commands log the same text, so a box left from the first pass would satisfy the
        // second.
        platform::ui::ClearMessageBoxLog();
        EXPECT_EQ(Send(id), -1);
        EXPECT_TRUE(Logged("No area selected.\nUse the Select Raster tool."));
        EXPECT_TRUE(Logged(id == CutCommand ? "Cut Message" : "Copy Message"));
    }
    EXPECT_EQ(Pixels(), before);
    EXPECT_FALSE(ImageBuffers.PasteBuffer.Exists());
}

TEST_F(RasterSelectionCommands, ClearLetsTheSelectionGo) {
    OpenPatternRaster(20, 10, 8, "scan.bmp");
    Select(1, 1, 8, 8);
    EXPECT_EQ(Send(ClearRasterSelectionCommand), 0);
    EXPECT_EQ(RasterSelection.SelectionPolygonShown, 0);
    EXPECT_EQ(RasterSelection.SelectionPolygonNew, 0);
    EXPECT_TRUE(RasterSelection.DrawnPolygon.empty());
    EXPECT_EQ(ToolModes.RasterEditMode, 1);
    // A cut without a selection now does nothing.
    EXPECT_EQ(Send(RasterCutCommand), 0);
    // RasterCutCommand returns 0 with nothing selected, where CutCommand returns -1, so the
    // missing PasteBuffer is what shows that nothing was cut.
    EXPECT_FALSE(ImageBuffers.PasteBuffer.Exists());
}

TEST_F(RasterSelectionCommands, MoveAndPasteWithNothingToFloatAreRefused) {
    struct Case {
        bool raster;
        int command;
        const char* text;
        const char* caption;
    };
    for (const Case c : {Case{true, MoveCommand, "No area selected.\nUse the Select Raster tool.", "Move Message"},
                         Case{true, PasteCommand, "No image in Paste buffer", "Paste Message"},
                         Case{true, RasterPasteCommand, "No image in Paste buffer", "Paste Message"},
                         Case{false, PasteCommand, "No Current Raster Image Exists", "Paste Error"}}) {
        SCOPED_TRACE(c.command);
        if (c.raster) OpenPatternRaster(20, 10, 8, "scan.bmp");
        // The earlier cases left a raster open, so the flag is lowered by hand to reach the
        // refusal for a missing raster.
        if (!c.raster) Shell.RasterOpen = 0;
        ToolModes.RasterEditMode = 1;
        // Paste buffer and selection are global and outlive a case; both are emptied so that no
        // command finds anything to float.
        ReleasePasteBuffer();
        RasterSelection = {};
        platform::ui::ClearMessageBoxLog();
        EXPECT_EQ(Send(c.command), -1);
        EXPECT_TRUE(Logged(c.text));
        EXPECT_TRUE(Logged(c.caption));
        EXPECT_EQ(RasterPaste.PasteMoveActive, 0);
        EXPECT_EQ(RasterSelection.MoveMode, 0);
        // A refused command must not leave this button looking pressed or checked.
        EXPECT_EQ(Toolbar.ToolbarButtonState[28] & (ButtonChecked | ButtonPressed), 0);
    }
}

// Ctrl+Z while a paste is being placed switches the paste tool off before it undoes anything;
// with no paste floating it is the raster UnDo.
TEST_F(RasterSelectionCommands, CtrlZWhilePastingSwitchesThePasteToolOff) {
    RegisterToolCommands();
    // The key as the main window carries it out: the commands it sends are dispatched in turn.
    const auto key = [&] {
        // Only messages caused by this key press may be counted, so earlier ones are dropped.
        messages_.clear();
        EXPECT_EQ(Send(UndoKeyCommand), 0);
        std::vector<int> sent;
        // The low 16 bits of wParam carry the command id. Ids are collected before any is
        // dispatched, so a handler that adds to messages_ cannot disturb the loop over it.
        for (const auto& m : messages_)
            if (m.message == platform::ui::WM_COMMAND) sent.push_back(int(m.wParam & 0xFFFF));
        for (const int id : sent)
            (void)Send(id);
        return sent;
    };
    OpenPatternRaster(40, 20, 8, "scan.bmp");
    ToolModes.RasterEditMode = 1;
    Select(2, 2, 12, 10);
    // The cut fills the PasteBuffer that PasteCommand needs below.
    ASSERT_EQ(Send(RasterCutCommand), 0);
    ASSERT_TRUE(ImageBuffers.PasteBuffer.Exists());
    const std::vector<uint32_t> cut = Pixels();
    ASSERT_EQ(Send(PasteCommand), 0);
    ASSERT_EQ(RasterPaste.PasteMoveActive, 1);
    // PasteCommand works as a switch: sent while an image floats, it ends the placing.
    // UndoRasterCommand must not be among the ids sent, or the cut would be undone too.
    EXPECT_EQ(key(), std::vector<int>{PasteCommand});
    EXPECT_EQ(RasterPaste.PasteMoveActive, 0);
    EXPECT_EQ(Toolbar.ToolbarButtonState[28] & (ButtonChecked | ButtonPressed), 0);
    EXPECT_EQ(ToolModes.RasterSelectOn, 0);
    // With no paste floating the key is the raster UnDo again.
    EXPECT_EQ(key(), std::vector<int>{UndoRasterCommand});
    (void)cut;
}

TEST_F(RasterSelectionCommands, SelectAllTakesTheWholeImageAndASecondTimeLetsItGo) {
    OpenPatternRaster(30, 20, 8, "scan.bmp");
    EXPECT_EQ(Send(RasterSelectAllCommand), 0);
    ASSERT_EQ(RasterSelection.DrawnPolygon.size(), 5u);
    // Point 2 is the right bottom corner. Corners are inclusive, so a 30 x 20 image ends at (29,
    // 19).
    EXPECT_EQ(RasterSelection.DrawnPolygon[2].x, 29);
    EXPECT_EQ(RasterSelection.DrawnPolygon[2].y, 19);
    EXPECT_EQ(RasterSelection.SelectionPolygonShown, 1);
    EXPECT_EQ(RasterSelection.SelectionPolygonNew, 1);
    // The whole image is what Copy takes.
    EXPECT_EQ(Send(RasterCopyCommand), 0);
    EXPECT_EQ(ImageBuffers.PasteBuffer.Width(), 30);
    EXPECT_EQ(ImageBuffers.PasteBuffer.Height(), 20);
    // Raised by hand, so the second Select All meets a shown selection whatever Copy did to the
    // flag.
    RasterSelection.SelectionPolygonShown = 1;
    EXPECT_EQ(Send(RasterSelectAllCommand), 0);
    EXPECT_EQ(RasterSelection.SelectionPolygonShown, 0);
}

TEST_F(RasterSelectionCommands, TheSelectionMenuOffersWhatTheSelectionAllows) {
    OpenPatternRaster(40, 30, 8, "scan.bmp");
    ToolModes.SelectByCursorOn = 1;
    ASSERT_EQ(Send(RasterSelectByCursorCommand), 0);
    struct Seen {
        unsigned cut = 0, paste = 0;
        int items = 0;
    };
    // Opens the right button menu with a chooser in place of the user. The chooser notes the item
    // count and the state of Cut and Paste while the menu exists, then returns the command to
    // pick; 0 picks nothing.
    const auto show = [&](unsigned choice) {
        Seen seen;
        platform::ui::SetPopupMenuChooser([&](platform::ui::MenuHandle menu, int, int) {
            seen.items = platform::ui::GetMenuItemCount(menu);
            seen.cut = platform::ui::GetMenuState(menu, RasterCutCommand, 0);
            seen.paste = platform::ui::GetMenuState(menu, RasterFloatPasteCommand, 0);
            return choice;
        });
        EXPECT_TRUE(Interfaces().ShowRightButtonMenu);
        // EXPECT_TRUE does not stop the test, so this check keeps an unset hook from being called.
        if (Interfaces().ShowRightButtonMenu)
            Interfaces().ShowRightButtonMenu(window_, RightButtonMenu::RasterSelectionMenu, {10, 10});
        // The chooser holds a reference to the local seen and must be gone before this function
        // returns.
        platform::ui::SetPopupMenuChooser({});
        return seen;
    };
    // A selection not just drawn: Cut is grey, and so is Paste without a PasteBuffer.
    Select(2, 2, 12, 10);
    RasterSelection.SelectionPolygonNew = 0;
    Seen seen = show(0);
    // The full menu; once an image floats, a short one of four items takes its place.
    EXPECT_GT(seen.items, 10);
    EXPECT_NE(seen.cut & platform::ui::MF_GRAYED, 0u);
    EXPECT_NE(seen.paste & platform::ui::MF_GRAYED, 0u);
    // Just drawn: Cut is there and cuts.
    RasterSelection.SelectionPolygonNew = 1;
    // Taken before the cut, to be compared after both undo steps at the end.
    const std::vector<uint32_t> before = Pixels();
    seen = show(RasterCutCommand);
    EXPECT_EQ(seen.cut & platform::ui::MF_GRAYED, 0u);
    EXPECT_NE(Pixels(), before);
    ASSERT_TRUE(ImageBuffers.PasteBuffer.Exists());
    // Paste from the menu floats the cut image in the view's middle; the menu then offers the end.
    seen = show(RasterFloatPasteCommand);
    EXPECT_EQ(seen.paste & platform::ui::MF_GRAYED, 0u);
    ASSERT_EQ(RasterPaste.PasteMoveActive, 1);
    const auto& r = RasterSelection.PasteRect;
    const int w = ImageBuffers.PasteBuffer.Width();
    // Columns 2 to 12 make w = 11. Half of w - 1 is 5, 19.5 - 5 = 14.5, and floor gives a left
    // edge of 14.
    EXPECT_EQ(r[0], int(std::floor(19.5 - (w - 1) / 2))); // centred on the 40-pixel-wide view
    // Choosing this item ends the placing, which leaves the pasted pixels in the raster as an undo
    // step of their own.
    seen = show(993);           // "Paste Completed"
    EXPECT_EQ(seen.items, 4);   // the item, a separator and the two transform submenus
    EXPECT_EQ(RasterPaste.PasteMoveActive, 0);
    EXPECT_EQ(RasterSelection.SelectionPolygonShown, 0);
    EXPECT_EQ(RasterSelection.PasteState, -1);
    // Two UnDo steps: the paste, then the cut.
    EXPECT_EQ(Send(UndoRasterCommand), 0);
    EXPECT_EQ(Send(UndoRasterCommand), 0);
    EXPECT_EQ(Pixels(), before);
}

} // namespace
