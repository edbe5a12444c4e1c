// Tool selection, the View menu's options and the completion of mouse gestures, driven through the
// main window's messages as a person's clicks and keys arrive.
#include "shell_fixture.h"

#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/dib.h"
#include "raster_edit/state.h"
#include "shell/app/command_ids.h"
#include "shell/app/menu_state.h"
#include "shell/app/tool_completion.h"
#include "shell/app/tool_modes.h"
#include "tests/shell/shell_test_window.h"
#include "view/display/state.h"
#include "view/display/view_mapping.h"
#include "view/painter/snap_highlight.h"
#include "view/painter/state.h"

#include <cmath>
#include <functional>

using namespace platform::ui;
using platform::gdi::Point;
using platform::gdi::Rect;

namespace {

// Works the shell through its main window: commands, clicks, drags and keys go in as messages, and
// the tests read back tool modes, menu marks, toolbar bits, the view rectangle and the painted
// surface. Set-up opens an 800 by 600 raster and an empty vector work file and shows the whole
// image, so each test starts from the view 0, 0, 799, 599 with no history. Messages sent to the
// window are handled before the call returns, so state can be checked on the next line. Expected
// zoom rectangles depend on the current view and must be worked out before the gesture.
class ToolCommands : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        window_ = StartMainWindow();
        morvanta::test::UseShellWorkFolder(work.Path());
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // document that did not open.
        ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(800, 600, 1, (work / "scan.bmp")), 0);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Shell.VectorOpen = 1;
        ViewModes.ShowRaster = 1;
        ClearViewHistory();
        ZoomToExtents();
        Command(RefreshViewCommand);
        // Cleared a second time because the zoom and the refresh may file views of their own; what
        // a test later finds in the history then comes from its own gestures.
        ClearViewHistory();
    }
    void TearDown() override {
        // The work file is closed before the base class takes the shell state down.
        CloseVectorWorkFile(true);
        ShellTest::TearDown();
    }
    void Command(int id) { SendMessage(window_, WM_COMMAND, MakeWParam(unsigned(id), 0), 0); }
    bool Checked(int id) const {
        return (GetMenuState(GetMenu(window_), unsigned(id), MF_BYCOMMAND) & MF_CHECKED) != 0;
    }
    bool Greyed(int id) const {
        return (GetMenuState(GetMenu(window_), unsigned(id), MF_BYCOMMAND) & MF_GRAYED) != 0;
    }
    static bool ButtonDown(int button) {
        return (Toolbar.ToolbarButtonState[size_t(button)] & ButtonChecked) != 0;
    }
    static bool ButtonOff(int button) {
        return (Toolbar.ToolbarButtonState[size_t(button)] & ButtonDisabled) != 0;
    }
    // Returns the pressed buttons in ascending order, so one comparison proves both that the
    // expected button is down and that no other in the range 34 to 58 is. The zoom window button,
    // 14, and the pan button, 16, lie outside it.
    std::vector<int> DownDrawingButtons() const {
        std::vector<int> down;
        for (int b = 34; b <= 58; ++b)
            if (ButtonDown(b)) down.push_back(b);
        return down;
    }
    // The view area's rows of the window surface (the toolbar and status bar follow the tool state).
    std::vector<uint8_t> Surface() const {
        const auto surface = GetWindowSurface(window_);
        const auto* info = platform::gdi::GetDibInfo(surface);
        const uint8_t* bits = platform::gdi::GetDibBits(surface);
        const size_t stride = platform::gdi::GetDibStride(surface);
        // A DIB's height is negative when its rows run from the top down, so the absolute value is
        // needed to count rows.
        const size_t height = size_t(std::abs(info->bmiHeader.biHeight));
        const size_t top = size_t(ViewMappingState.ToolbarHeight), bottom = height - size_t(StatusBarHeight);
        return std::vector<uint8_t>(bits + top * stride, bits + bottom * stride);
    }
    void Press(Point p) { SendMessage(window_, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(p.x, p.y)); }
    void Move(Point p, bool held) {
        SendMessage(window_, WM_MOUSEMOVE, held ? WPARAM(MK_LBUTTON) : WPARAM(0), MakeLParam(p.x, p.y));
    }
    void Release(Point p) { SendMessage(window_, WM_LBUTTONUP, 0, MakeLParam(p.x, p.y)); }
    // Goes through the midpoint with the button held before it reaches the end, so the window sees
    // real movement and not just a press and a release. The release comes at the same point as the
    // last move.
    void Drag(Point from, Point to) {
        Press(from);
        Move(Point{(from.x + to.x) / 2, (from.y + to.y) / 2}, true);
        Move(to, true);
        Release(to);
    }
    // The ViewRect a zoom window from a to b gives at the scale now on show.
    static Rect ZoomedTo(Point a, Point b) {
        const ViewPoint i = ClientToImage(a.x, a.y), j = ClientToImage(b.x, b.y);
        return Rect{int32_t(std::trunc(i.x)), int32_t(std::trunc(i.y)), int32_t(std::trunc(j.x)),
                    int32_t(std::trunc(j.y))};
    }
    // Goes through ProcessMessage instead of straight to the window, because that is where a key
    // can be turned into a command.
    void Key(unsigned message, WPARAM key) {
        Msg msg{window_, message, key, 0, 0, {}};
        ProcessMessage(msg);
    }
    WindowHandle window_;
};

// ---- Tool selection ------------------------------------------------------------------------------

struct ToolRow {
    const char* name;
    // Sent in order; drawing tools need their pen command first, while the modify and pick tools
    // are chosen by a single command.
    std::vector<int> commands;
    // A function and not a value, so the mode is read after the commands have run.
    std::function<int()> flag;
    int checkedItem;
    int button;
    int pointerMode;
    int glyph;
    int snapTool;
    // An empty prompt means the text is not checked for this tool, not that it must be empty.
    std::string prompt;
};

TEST_F(ToolCommands, EachToolCommandSetsItsModeCursorPromptAndChecks) {
    const ToolRow rows[] = {
        {"raster line",
         {RasterPenDrawCommand, RasterDrawLineCommand},
         [] { return ToolModes.LineTool; },
         RasterDrawLineCommand,
         34,
         0,
         62,
         kSnapToolNone,
         ""},
        {"raster text",
         {RasterPenDrawCommand, RasterDrawTextCommand},
         [] { return ToolModes.TextTool; },
         RasterDrawTextCommand,
         44,
         0,
         62,
         kSnapToolNone,
         "Click on raster text entry point."},
        {"vector circle",
         {VectorPenDrawCommand, VectorDrawCircleCommand},
         [] { return ToolModes.CircleTool; },
         VectorDrawCircleCommand,
         37,
         0,
         62,
         kSnapToolDraw,
         ""},
        {"toolbar polygon in vector mode",
         {VectorPenDrawCommand, ToolbarPolygonCommand},
         [] { return ToolModes.PolygonTool; },
         VectorDrawPolygonCommand,
         42,
         0,
         62,
         kSnapToolDraw,
         ""},
        {"move grab point",
         {MoveGrabPointCommand},
         [] { return ToolModes.MoveGrabPointTool; },
         MoveGrabPointCommand,
         45,
         0,
         66,
         kSnapToolMoveGrab,
         ""},
        {"split line",
         {SplitLineCommand},
         [] { return ToolModes.SplitLineTool * ToolModes.ConvertToolOn; },
         SplitLineCommand,
         47,
         0,
         66,
         kSnapToolLineConvert,
         ""},
        {"join vectors",
         {JoinVectorsCommand},
         [] { return ToolModes.JoinVectorsTool; },
         JoinVectorsCommand,
         48,
         0,
         66,
         kSnapToolJoin,
         ""},
        {"query vector type",
         {QueryVectorTypeCommand},
         [] { return ToolModes.QueryMode; },
         QueryVectorTypeCommand,
         55,
         0,
         66,
         kSnapToolSelect,
         ""},
        {"pick colour",
         {PickColourCommand},
         [] { return ToolModes.PickMode; },
         VectorPickCommand,
         56,
         0,
         64,
         kSnapToolNone,
         ""},
        {"vector colour to pick colour",
         {VectorColourToPickColourCommand},
         [] { return ToolModes.VectorColourPickMode; },
         VectorColourToPickColourCommand,
         54,
         0,
         62,
         kSnapToolSelect,
         "Click or window vectors to change color"},
        {"zoom window",
         {ZoomWindowCommand},
         [] { return ToolModes.ZoomWindowMode; },
         ZoomWindowCommand,
         14,
         1,
         68,
         kSnapToolNone,
         "Use cursor to draw a Window around required Zoom area"},
    };
    for (const ToolRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Drops the tool left by the row before. Zoom window and pick colour are toggles, so their
        // commands are sent only while the mode is on; sent otherwise they would switch it on.
        Command(WindowModeCommand);
        if (ToolModes.ZoomWindowMode) Command(ZoomWindowCommand);
        if (ToolModes.PickMode) Command(PickColourCommand);
        Colour.DrawColorIndex = 3; // a pick colour for the colour pick tool
        // Cleared so that a prompt left by an earlier row cannot satisfy this one.
        Status.PromptText.clear();
        for (int id : row.commands)
            Command(id);
        // The split line row multiplies two flags, so it gives 1 only when the tool and the
        // convert mode are both on.
        EXPECT_EQ(row.flag(), 1);
        EXPECT_TRUE(Checked(row.checkedItem));
        EXPECT_TRUE(ButtonDown(row.button));
        EXPECT_EQ(ToolModes.PointerMode, row.pointerMode);
        EXPECT_EQ(ToolCursor.ToolGlyph, row.glyph);
        EXPECT_EQ(SnapHighlightState.SnapTool, row.snapTool);
        if (!row.prompt.empty()) {
            EXPECT_EQ(Status.PromptText, row.prompt);
        }
        // The zoom window row uses button 14, outside the scanned range, so the check for a single
        // pressed button does not apply to it.
        if (row.button >= 34 && row.button <= 58) {
            EXPECT_EQ(DownDrawingButtons(), std::vector<int>{row.button});
        }
    }
}

TEST_F(ToolCommands, ChoosingATwiceTurnsItOffAndAnotherToolReplacesIt) {
    Command(RasterPenDrawCommand);
    Command(RasterDrawLineCommand);
    // Choosing the circle must clear the line's flag, menu mark and button by itself, without a
    // command in between.
    Command(RasterDrawCircleCommand);
    EXPECT_EQ(ToolModes.LineTool, 0);
    EXPECT_EQ(ToolModes.CircleTool, 1);
    EXPECT_FALSE(Checked(RasterDrawLineCommand));
    EXPECT_EQ(DownDrawingButtons(), std::vector<int>{37});
    // The same command again acts as an off switch and returns to the plain pointer, leaving no
    // button pressed.
    Command(RasterDrawCircleCommand);
    EXPECT_EQ(ToolModes.CircleTool, 0);
    EXPECT_EQ(ToolModes.PointerMode, 1);
    EXPECT_FALSE(Checked(RasterDrawCircleCommand));
    EXPECT_TRUE(DownDrawingButtons().empty());
    EXPECT_EQ(IsToolModeActive(), 0);
}

TEST_F(ToolCommands, ErasePensGreyWhatTheyCannotDo) {
    Command(RasterEditModeCommand);
    Command(RasterPenEraseCommand);
    EXPECT_EQ(ToolModes.EraseModeOn, 1);
    EXPECT_TRUE(Checked(RasterPenEraseCommand));
    EXPECT_TRUE(Greyed(RasterDrawTextCommand));
    EXPECT_TRUE(ButtonOff(44));
    // The raster erase pen blocks only some tools: the text button goes grey while the line button
    // stays usable.
    EXPECT_FALSE(ButtonOff(34));
    EXPECT_TRUE(ButtonDown(32));
    // The pen's own button again drops the pen: the edit mode is entered afresh.
    Command(EraseModeButtonCommand);
    EXPECT_EQ(ToolModes.EraseModeOn, 0);
    EXPECT_EQ(ToolModes.RasterEditMode, 1);

    Command(VectorPenEraseCommand);
    EXPECT_EQ(ToolModes.VectorEditMode, 1);
    EXPECT_EQ(ToolModes.EraseModeOn, 1);
    // Under the vector erase pen the whole run of drawing buttons is disabled, not just the text
    // one as with the raster pen.
    for (int b = 34; b <= 44; ++b)
        EXPECT_TRUE(ButtonOff(b)) << b;
    EXPECT_TRUE(Greyed(VectorDrawLineCommand));
    EXPECT_TRUE(Checked(VectorPenEraseCommand));
}

TEST_F(ToolCommands, AModifyToolUnderTheErasePenTakesTheDrawPenAndStaysOn) {
    Command(VectorPenEraseCommand);
    // The join tool does not work under the erase pen, so choosing it swaps the pen to draw. The
    // swap must not cancel the tool that caused it.
    Command(JoinVectorsCommand);
    EXPECT_EQ(ToolModes.JoinVectorsTool, 1);
    EXPECT_EQ(ToolModes.DrawModeOn, 1);
    EXPECT_EQ(ToolModes.EraseModeOn, 0);
    EXPECT_FALSE(ButtonDown(32));
}

TEST_F(ToolCommands, ColourPickWithoutAColourOnlyWarns) {
    // The colour index is held in two places, and both are set to -1 so that neither can supply a
    // pick colour.
    Colour.DrawColorIndex = -1;
    DrawColourFilter.DrawColorIndex = -1;
    Command(VectorColourToPickColourCommand);
    ASSERT_FALSE(MessageBoxLog().empty());
    EXPECT_EQ(MessageBoxLog().back().text, "A Pick color has not been selected");
    EXPECT_EQ(MessageBoxLog().back().caption, "Pick Color Message");
    EXPECT_EQ(ToolModes.VectorColourPickMode, 0);
    EXPECT_EQ(ToolModes.PointerMode, 1);
}

TEST_F(ToolCommands, PickColourPutsThePenWidthAndPointerBackWhenItEnds) {
    // A width other than 1 is needed to see the change: 4 becomes 1 during the pick and must be 4
    // again afterwards.
    ApplicationDefaults.RasterPenWidth = 4;
    Command(PickColourCommand);
    EXPECT_EQ(ApplicationDefaults.RasterPenWidth, 1);
    EXPECT_TRUE(Checked(RasterPickCommand));
    EXPECT_TRUE(Checked(VectorPickCommand));
    // The mode was started with one command and is ended with another. Both menus' pick items
    // stand for the same mode, so either has to clear both marks.
    Command(RasterPickCommand);
    EXPECT_EQ(ToolModes.PickMode, 0);
    EXPECT_EQ(ApplicationDefaults.RasterPenWidth, 4);
    EXPECT_EQ(ToolModes.PointerMode, 1);
    EXPECT_FALSE(Checked(VectorPickCommand));
}

TEST_F(ToolCommands, KeysChooseToolsThroughTheAcceleratorTable) {
    Key(WM_CHAR, '/');
    EXPECT_EQ(ToolModes.ZoomWindowMode, 1);
    Key(WM_CHAR, '/');
    EXPECT_EQ(ToolModes.ZoomWindowMode, 0);
    Key(WM_CHAR, '\\');
    EXPECT_EQ(ToolModes.MoveGrabPointTool, 1);
    // Shift is held only around this one key and let go at once; left down, it would change how
    // the next keys are read.
    SetKeyState(VK_SHIFT, true);
    Key(WM_KEYDOWN, 'W');
    SetKeyState(VK_SHIFT, false);
    EXPECT_EQ(ToolModes.MoveGrabPointTool, 0);
    EXPECT_EQ(ToolModes.PointerMode, 1);
    SetKeyState(VK_SHIFT, true);
    Key(WM_KEYDOWN, VK_DELETE);
    SetKeyState(VK_SHIFT, false);
    EXPECT_EQ(ToolModes.VectorEditMode, 1);
    EXPECT_EQ(ToolModes.EraseModeOn, 1);
    // Ctrl+Z undoes nothing while the UnDo Edit button is disabled.
    int undos = 0;
    // Replaces the undo handler with a counter, so the test sees whether the key reached the
    // command without needing anything to undo.
    RegisterCommandHandler(VectorUndoCommand, [&](WindowHandle) { return ++undos, 0; });
    Toolbar.ToolbarButtonState[33] |= ButtonDisabled;
    SetKeyState(VK_CONTROL, true);
    Key(WM_KEYDOWN, 'Z');
    EXPECT_EQ(undos, 0);
    // The complement is worked out as an int, so it is narrowed back to the width of the button
    // state. Only the disabled bit is cleared.
    Toolbar.ToolbarButtonState[33] &= uint16_t(~ButtonDisabled);
    Key(WM_KEYDOWN, 'Z');
    SetKeyState(VK_CONTROL, false);
    EXPECT_EQ(undos, 1);
}

TEST_F(ToolCommands, ReDrawAppliesThePlainPointersBoxAndKeepsTheToolInUse) {
    const Point a{220, 160}, b{420, 310};
    // Taken before the drag, while the whole image is still on show and the mapping matches the
    // one the box is drawn under.
    const Rect expected = ZoomedTo(a, b);
    Drag(a, b); // no tool: the box waits as the pending zoom window
    EXPECT_EQ(ViewMappingState.PendingZoomWindow, 1);
    // The rectangle's edges are inclusive, so 799 and 599 stand for the full 800 by 600 image; the
    // drag alone must not zoom.
    EXPECT_EQ(PixelAccess.ViewRect, (Rect{0, 0, 799, 599}));
    Command(MoveGrabPointCommand);
    Command(ZoomWindowCommand); // "ReDraw"
    EXPECT_EQ(PixelAccess.ViewRect, expected);
    EXPECT_EQ(ToolModes.ZoomWindowMode, 0);
    // With a box pending, the command applies it and does not start the zoom window mode. The grab
    // point tool stays chosen, and no saved copy of the tool modes may be left behind.
    EXPECT_EQ(ToolModes.MoveGrabPointTool, 1);
    EXPECT_EQ(ToolModes.PointerMode, 0);
    EXPECT_EQ(Mouse.ToolModesSaved, 0);
}

// ---- Zoom Window, Pan and the mouse ------------------------------------------------------------

TEST_F(ToolCommands, ZoomWindowByADragZoomsToTheBoxFilesTheViewAndEnds) {
    Command(ZoomWindowCommand);
    const Point a{200, 150}, b{400, 300};
    const Rect expected = ZoomedTo(a, b);
    Drag(a, b);
    EXPECT_EQ(PixelAccess.ViewRect, expected);
    ASSERT_GE(ZoomHistory.Count, 1);
    // The new view is filed at the front of the history, so the entry equals the view now on show
    // and not the one before the zoom.
    EXPECT_EQ(ZoomHistory.Entries[0], expected);
    EXPECT_EQ(ToolModes.ZoomWindowMode, 0);
    EXPECT_FALSE(Checked(ZoomWindowCommand));
    EXPECT_FALSE(ButtonDown(14));
    EXPECT_EQ(ViewMappingState.PendingZoomWindow, 0);
    EXPECT_EQ(ToolModes.ToolDragActive, 0);
    EXPECT_EQ(Status.MessageText, "");
}

TEST_F(ToolCommands, ZoomWindowByTwoClicksZoomsToTheBoxBetweenThem) {
    Command(ZoomWindowCommand);
    // The second click lies up and to the left of the first, so the corners must be sorted by the
    // code; ZoomedTo therefore gets them in swapped order.
    const Point a{420, 320}, b{150, 120};
    const Rect expected = ZoomedTo(b, a);
    Press(a);
    Release(a);
    EXPECT_EQ(PixelAccess.ViewRect, (Rect{0, 0, 799, 599})); // one click zooms nothing
    EXPECT_EQ(ToolModes.ZoomWindowMode, 1);
    // No button is held here. Between the two clicks the band must follow plain pointer movement.
    Move(Point{300, 200}, false); // the band follows the pointer
    EXPECT_EQ(ToolSelection.ZoomClickBandShown, 1);
    Press(b);
    Release(b);
    EXPECT_EQ(PixelAccess.ViewRect, expected);
    EXPECT_EQ(ZoomHistory.Entries[0], expected);
    EXPECT_EQ(ToolModes.ZoomWindowMode, 0);
    EXPECT_EQ(ToolSelection.ZoomClickBandShown, 0);
}

TEST_F(ToolCommands, ABoxOfTwoPixelsIsAClickAndThreeByNoneZooms) {
    Command(ZoomWindowCommand);
    // Two pixels each way still counts as one click, so the view stays and the mode waits for its
    // second corner.
    Drag(Point{300, 200}, Point{302, 202});
    EXPECT_EQ(PixelAccess.ViewRect, (Rect{0, 0, 799, 599}));
    EXPECT_EQ(ToolModes.ZoomWindowMode, 1);
    // The first command ends the mode along with its waiting corner and the second starts it
    // afresh, so the next drag is not taken as a second click.
    Command(ZoomWindowCommand);
    Command(ZoomWindowCommand);
    // Three pixels wide and none high: one side beyond the limit is enough to make it a box.
    Drag(Point{300, 200}, Point{303, 200});
    EXPECT_NE(PixelAccess.ViewRect, (Rect{0, 0, 799, 599}));
    EXPECT_EQ(ToolModes.ZoomWindowMode, 0);
}

TEST_F(ToolCommands, EscapeOrAnotherToolEndsZoomWindowAndLeavesTheSurfaceAsItWas) {
    struct Case {
        const char* name;
        bool secondClickPending; // the band of a first click rather than a held drag
        std::function<void()> end;
    };
    const Case cases[] = {
        {"Esc during a drag", false, [this] { Key(WM_KEYDOWN, VK_ESCAPE); }},
        {"Esc after a first click", true, [this] { Key(WM_KEYDOWN, VK_ESCAPE); }},
        {"another tool after a first click", true,
         [this] { Command(RasterPenDrawCommand), Command(RasterDrawLineCommand); }},
        {"Zoom Window again during a drag", false, [this] { Command(ZoomWindowCommand); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Command(WindowModeCommand);
        Command(ZoomWindowCommand);
        ASSERT_EQ(ToolModes.ZoomWindowMode, 1);
        // Taken after the mode is on and before any gesture, so a difference later on comes only
        // from the feedback drawn during it.
        const std::vector<uint8_t> before = Surface();
        if (c.secondClickPending) {
            Press(Point{200, 150});
            Release(Point{200, 150});
            Move(Point{380, 290}, false);
            ASSERT_EQ(ToolSelection.ZoomClickBandShown, 1);
        } else {
            Press(Point{200, 150});
            Move(Point{380, 290}, true);
            ASSERT_EQ(Mouse.FocusRectShown, 1);
        }
        EXPECT_NE(Surface(), before); // the XOR feedback is on the view
        c.end();
        EXPECT_EQ(ToolModes.ZoomWindowMode, 0);
        EXPECT_EQ(ToolModes.ToolDragActive, 0);
        // XOR feedback vanishes only when it is drawn a second time over the same pixels. One
        // redraw too many or too few would leave a trace and break this equality.
        EXPECT_TRUE(Surface() == before);
        // The button may still come up after the mode has ended. That late release must not be
        // taken as the end of a box.
        Release(Point{380, 290});
        EXPECT_EQ(PixelAccess.ViewRect, (Rect{0, 0, 799, 599}));
    }
}

TEST_F(ToolCommands, ZoomWindowInterruptingAToolGivesItBackWhenItEnds) {
    Command(MoveGrabPointCommand);
    ASSERT_EQ(ToolModes.MoveGrabPointTool, 1);
    Command(ZoomWindowCommand);
    EXPECT_EQ(ToolModes.MoveGrabPointTool, 0);
    EXPECT_TRUE(ButtonDown(45)); // the toolbar keeps showing the interrupted tool
    Drag(Point{200, 150}, Point{400, 300});
    EXPECT_EQ(ToolModes.ZoomWindowMode, 0);
    // The interrupted tool returns without a new command, with its pointer mode and button, and
    // the saved copy is marked as used.
    EXPECT_EQ(ToolModes.MoveGrabPointTool, 1);
    EXPECT_EQ(ToolModes.PointerMode, 0);
    EXPECT_TRUE(ButtonDown(45));
    EXPECT_EQ(Mouse.ToolModesSaved, 0);
}

TEST_F(ToolCommands, TheToolCursorComesOffTheViewWhenNoToolIsLeft) {
    const std::vector<uint8_t> before = Surface();
    ApplicationDefaults.CursorType = 1; // the pointer mark: three XOR lines
    Command(MoveGrabPointCommand);
    Move(Point{300, 200}, false);
    ASSERT_EQ(ToolCursor.CursorMarkDrawn, 1);
    EXPECT_NE(Surface(), before);
    // Ending the tool has to take the mark off at the place where it was last drawn, or its lines
    // would stay on the view.
    Command(WindowModeCommand);
    EXPECT_EQ(ToolCursor.CursorMarkDrawn, 0);
    EXPECT_TRUE(Surface() == before);
}

TEST_F(ToolCommands, AReleaseOfAToolOutsideTheRasterStaysPending) {
    Command(RasterPenDrawCommand);
    Command(RasterDrawLineCommand);
    const Rect raster = ViewMappingState.RasterDeviceRect;
    Press(Point{raster.left + 10, raster.top + 10});
    ASSERT_EQ(ToolModes.ToolDragActive, 1);
    // Nine pixels beyond the raster's right edge the release is not accepted and the drag stays
    // open; at eight pixels it completes. This pair fixes the margin exactly.
    Release(Point{raster.right + 9, raster.top + 10});
    EXPECT_EQ(ToolModes.ToolDragActive, 1);
    Release(Point{raster.right + 8, raster.top + 10});
    EXPECT_EQ(ToolModes.ToolDragActive, 0);
    EXPECT_EQ(ToolModes.LineTool, 1); // the tool stays chosen
}

TEST_F(ToolCommands, PanOnTheWholeImageOnlyReleasesItsButtonAndADragMovesAZoomedView) {
    // With the whole image on show there is nothing to move, so the mode must not start and the
    // button must not stay pressed.
    Command(PanCommand);
    EXPECT_EQ(ToolModes.PanMode, 0);
    EXPECT_FALSE(ButtonDown(16));
    PixelAccess.ViewRect = {200, 150, 399, 299};
    Command(RefreshViewCommand);
    Command(PanCommand);
    ASSERT_EQ(ToolModes.PanMode, 1);
    EXPECT_EQ(ToolModes.PointerMode, 0);
    EXPECT_EQ(ToolCursor.ToolGlyph, 71);
    Press(Point{400, 300});
    // The drag goes left by 100 and up by 50, so the image follows the pointer and the view's
    // origin moves right and down.
    Move(Point{300, 250}, true);
    Release(Point{300, 250});
    EXPECT_GT(PixelAccess.ViewRect.left, 200);
    EXPECT_GT(PixelAccess.ViewRect.top, 150);
    // The view was 200 to 399, a difference of 199, and panning must keep that size.
    EXPECT_EQ(PixelAccess.ViewRect.right - PixelAccess.ViewRect.left, 199);
    Command(PanCommand);
    EXPECT_EQ(ToolModes.PanMode, 0);
    EXPECT_EQ(ToolModes.PointerMode, 1);
}

TEST_F(ToolCommands, AWheelNotchTowardTheUserZoomsOutAboutThePointer) {
    PixelAccess.ViewRect = {300, 200, 499, 349};
    Command(RefreshViewCommand);
    ClearViewHistory();
    Point screen{400, 300};
    // Wheel messages carry screen coordinates, unlike the button messages, so the client point is
    // converted first. The cursor is put at the same place.
    ClientToScreen(window_, &screen);
    SetCursorPos(screen.x, screen.y);
    // Read before the wheel turns, since the same client point maps to another image point once
    // the view has changed.
    const ViewPoint under = ClientToImage(400, 300);
    SendMessage(window_, WM_MOUSEWHEEL, MakeWParam(0, uint16_t(int16_t(-120))),
                MakeLParam(screen.x, screen.y));
    const Rect& r = PixelAccess.ViewRect;
    EXPECT_GT(r.right - r.left, 199);
    // The image point that was under the pointer must still lie within the wider view.
    EXPECT_LE(r.left, int32_t(under.x));
    EXPECT_GE(r.right, int32_t(under.x));
    EXPECT_GE(ZoomHistory.Count, 1);
    EXPECT_EQ(ZoomHistory.Entries[0], r);
}

// ---- View options ----------------------------------------------------------------------------------

TEST_F(ToolCommands, ViewOptionTogglesFollowTheirMenuChecks) {
    struct Toggle {
        int id;
        std::function<int()> flag;
    };
    const Toggle toggles[] = {
        {ViewGrabLinesCommand, [] { return ApplicationDefaults.ShowGrabLines; }},
        {ViewGrabPolylinesCommand, [] { return ApplicationDefaults.ShowGrabPolylines; }},
        {ViewBezierControlsCommand, [] { return int(VectorViewOptions.ShowBezierControls); }},
        {ViewTextExtentsCommand, [] { return ApplicationDefaults.ShowTextExtents; }},
        {ViewHighlightedCommand, [] { return VectorPaint.VectorsHighlightedOn; }},
        {ViewLineWidthsCommand, [] { return VectorPaint.ShowLineWidths; }},
        {ViewTypeColoursCommand, [] { return ApplicationDefaults.ShowTypeColours; }},
        {ViewGridCommand, [] { return ViewModes.GridOn; }},
        {ViewRasterFadedCommand, [] { return ViewModes.RasterFaded; }},
    };
    for (const Toggle& t : toggles) {
        SCOPED_TRACE(t.id);
        // The starting value may be 0 or 1, so the test expects the opposite after one command and
        // the original after two, with the menu mark agreeing each time.
        const int before = t.flag();
        Command(t.id);
        EXPECT_EQ(t.flag(), before ? 0 : 1);
        EXPECT_EQ(Checked(t.id), t.flag() == 1);
        Command(t.id);
        EXPECT_EQ(t.flag(), before);
        EXPECT_EQ(Checked(t.id), before == 1);
    }
    // Type colours end the highlighted view.
    Command(ViewHighlightedCommand);
    Command(ViewTypeColoursCommand);
    EXPECT_EQ(VectorPaint.VectorsHighlightedOn, 0);
    EXPECT_FALSE(Checked(ViewHighlightedCommand));
    // Ghosts are shown while the item is checked.
    Command(ViewVectorGhostsCommand);
    // The flag says hide while the item says show, so a checked item goes with a flag of 0.
    EXPECT_EQ(ToolSelection.HideVectorGhosts, 0);
    EXPECT_TRUE(Checked(ViewVectorGhostsCommand));
    Command(MoveGrabPointOrthoCommand); // hides them first
    EXPECT_EQ(ToolSelection.HideVectorGhosts, 1);
    Command(ViewVectorGhostsCommand); // not while the ortho tool relies on them hidden
    EXPECT_EQ(ToolSelection.HideVectorGhosts, 1);
}

TEST_F(ToolCommands, RadioChoicesAndRefusals) {
    Command(GuideLineCursorCommand);
    EXPECT_EQ(ApplicationDefaults.CursorType, 2);
    EXPECT_TRUE(Checked(GuideLineCursorCommand));
    EXPECT_FALSE(Checked(GraphicCursorCommand));
    Command(GrabPointSize4Command);
    EXPECT_EQ(ApplicationDefaults.GrabPointSize, 4);
    EXPECT_TRUE(Checked(GrabPointSize4Command));
    EXPECT_FALSE(Checked(GrabPointSize2Command));
    Command(OcrRotation180Command);
    EXPECT_EQ(ApplicationDefaults.OcrRotation, 180);

    // Without a resolution the inch ruler cannot be worked out, so the choice is refused with a
    // message and the ruler type stays 0.
    WorkingRaster.RasterDpi[0] = 0;
    Command(RulerInchesCommand);
    EXPECT_EQ(GridRuler.RulerType, 0);
    EXPECT_EQ(MessageBoxLog().back().text, "No DPI value exists - this option not available");
    WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = 300;
    Command(RulerCentimetersCommand);
    EXPECT_EQ(GridRuler.RulerType, 2);
    EXPECT_TRUE(Checked(RulerCentimetersCommand));
    EXPECT_FALSE(Checked(RulerPixelsCommand));

    Command(ToggleOcrDisplayCommand);
    // The display starts from whatever OcrDisplayMode holds, so the expected value is derived from
    // it and not fixed.
    EXPECT_EQ(ToolSelection.ShowOcrCharacters, ApplicationDefaults.OcrDisplayMode == 0 ? 1 : 0);

    // Selecting blocks the modal view tools.
    ToolModes.VectorSelectOn = 1;
    Command(ZoomWindowCommand);
    EXPECT_EQ(ToolModes.ZoomWindowMode, 0);
    EXPECT_EQ(MessageBoxLog().back().text, "This option not available whilst Selecting");
}

TEST_F(ToolCommands, ThePaletteBarNeedsAPalette) {
    CloseVectorWorkFile(true);
    Shell.RasterOpen = Shell.VectorOpen = 0;
    Command(ViewPaletteCommand);
    EXPECT_EQ(Colour.Swatch.ColourBarShown, 0);
    EXPECT_EQ(MessageBoxLog().back().caption, "No Palette Error");
    // The flag alone is enough for the bar to open here; no document has to be loaded again.
    Shell.RasterOpen = 1;
    Command(ViewPaletteCommand);
    EXPECT_EQ(Colour.Swatch.ColourBarShown, 1);
    EXPECT_EQ(MainLayout.ColourBarHeight, 40);
    EXPECT_TRUE(Checked(ViewPaletteCommand));
    Command(ViewPaletteCommand);
    // The bar's height goes back to 0 when it is hidden, so the layout gets its 40 rows back.
    EXPECT_EQ(MainLayout.ColourBarHeight, 0);
}

TEST_F(ToolCommands, CentreOnTheCursorKeepsTheScale) {
    PixelAccess.ViewRect = {100, 100, 299, 249};
    Command(RefreshViewCommand);
    // Found under the view in force before the command, which is the mapping the cursor position
    // will be read with.
    const ViewPoint target = ImageToClient(350, 280);
    Point screen{int32_t(target.x), int32_t(target.y)};
    ClientToScreen(window_, &screen);
    SetCursorPos(screen.x, screen.y);
    Command(CentreOnCursorCommand);
    const Rect& r = PixelAccess.ViewRect;
    // The start view is centred near 199.5, 174.5, so reaching 350, 280 takes a real move. The
    // tolerances allow for rounding to whole pixels, while the width must stay close to 199.
    EXPECT_NEAR((r.left + r.right) / 2.0, 350, 3);
    EXPECT_NEAR((r.top + r.bottom) / 2.0, 280, 3);
    EXPECT_NEAR(r.right - r.left, 199, 2);
}

// Needs no window or document, because the tests set the rounding's inputs directly in global
// state.
class GridRounding : public morvanta::test::CleanStateTest {};

TEST_F(GridRounding, HalvesGoAwayFromZeroOnlyWhileSnapping) {
    ApplicationDefaults.GridSnapSpacing = 0.5;
    VectorDrawingState.GridSnapOn = 0;
    EXPECT_DOUBLE_EQ(GridRound(1.3), 1.3);
    VectorDrawingState.GridSnapOn = 1;
    // With a spacing of 0.5, 1.25 is 2.5 steps and goes to 3, giving 1.5, and -1.25 mirrors it to
    // -1.5. 1.2 is 2.4 steps and falls to 2, giving 1.0, while -0.2 is -0.4 steps and ends at 0.
    const double cases[][2] = {{1.3, 1.5}, {1.2, 1.0}, {1.25, 1.5}, {-1.25, -1.5}, {-0.2, 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(GridRound(c[0]), c[1]) << c[0];
    // A spacing of 0 offers no grid to round to, so the value must come back unchanged even with
    // snapping on.
    ApplicationDefaults.GridSnapSpacing = 0;
    EXPECT_DOUBLE_EQ(GridRound(1.3), 1.3);
}

} // namespace
