// What follows the pointer over the view of a main window started as the program starts it: the
// tool picture, the rulers' marks and read-out, the snap highlight with its tip, and no mark left
// behind by a repaint.
#include "shell_fixture.h"

#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/dib.h"
#include "platform/ui/tooltips.h"
#include "shell/app/command_ids.h"
#include "shell/app/tool_modes.h"
#include "tests/shell/shell_test_window.h"
#include "view/display/state.h"
#include "view/display/view_mapping.h"
#include "view/painter/state.h"
#include "view/painter/tool_cursor.h"

#include <cmath>
#include <regex>

using namespace platform::ui;
using platform::gdi::Point;

namespace {

class PointerFeedback : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        window_ = StartMainWindow();
        morvanta::test::UseShellWorkFolder(work.Path());
        ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(800, 600, 1, (work / "scan.bmp")), 0);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Shell.VectorOpen = 1;
        ViewModes.ShowRaster = 1;
        ZoomToExtents();
        Command(RefreshViewCommand);
    }
    void TearDown() override {
        CloseVectorWorkFile(true);
        ShellTest::TearDown();
    }
    void Command(int id) { SendMessage(window_, WM_COMMAND, MakeWParam(unsigned(id), 0), 0); }
    void Move(Point p) { SendMessage(window_, WM_MOUSEMOVE, 0, MakeLParam(p.x, p.y)); }
    // The window's pixels below the toolbar and above the status bar, which follow the tool state.
    std::vector<uint8_t> View() const {
        const auto surface = GetWindowSurface(window_);
        const auto* info = platform::gdi::GetDibInfo(surface);
        const uint8_t* bits = platform::gdi::GetDibBits(surface);
        const size_t stride = platform::gdi::GetDibStride(surface);
        const size_t height = size_t(std::abs(info->bmiHeader.biHeight));
        const size_t top = size_t(ViewMappingState.ToolbarHeight), bottom = height - size_t(StatusBarHeight);
        return std::vector<uint8_t>(bits + top * stride, bits + bottom * stride);
    }
    WindowHandle window_;
};

TEST_F(PointerFeedback, EachCursorTypeDrawsItsMarkAndARepaintLeavesNoGhostBehind) {
    const struct {
        int cursorType;
        const char* name;
    } cases[] = {{0, "graphic (the tool's picture)"}, {1, "pointer"}, {2, "guide lines"}};
    // The tool's edit mode shows the view its own way: chosen once, the view stays so without it.
    Command(MoveGrabPointCommand);
    Command(WindowModeCommand);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Command(RefreshViewCommand);
        const std::vector<uint8_t> clean = View();
        ApplicationDefaults.CursorType = c.cursorType;
        Command(MoveGrabPointCommand);
        Move(Point{300, 200});
        ASSERT_EQ(ToolCursor.CursorMarkDrawn, 1);
        EXPECT_TRUE(View() != clean) << "the mark is not on the view";
        // The repaint covers the mark: it must come off first and go back on after, or the next
        // erase inverts the fresh paint and the old mark stays on as a ghost.
        Command(RefreshViewCommand);
        Move(Point{340, 260});
        Command(WindowModeCommand);
        EXPECT_EQ(ToolCursor.CursorMarkDrawn, 0);
        EXPECT_TRUE(View() == clean) << "a mark is left on the view";
    }
}

TEST_F(PointerFeedback, UndoAndTheSnapSwitchesPutBackOnlyAMarkThatWasOnTheView) {
    // The mark is off the view (the pointer went to the toolbar, a tool took it off): a command
    // that takes it off and puts it back around its work must not draw it anew at the last point.
    SeekVectorWorkFileEnd();
    ASSERT_EQ(AppendVectorRecord(kVectorLine, 100, 300, 700, 300, 1), 0);
    Command(VectorEditModeCommand);
    Command(MoveGrabPointCommand);
    Command(RefreshViewCommand);
    for (const int id : {int(VectorUndoCommand), int(SnapToEndPointCommand), int(SnapToEndPointCommand)}) {
        SCOPED_TRACE(id);
        Move(Point{300, 200});
        ASSERT_EQ(ToolCursor.CursorMarkDrawn, 1);
        HideCursorMark(window_);
        ASSERT_EQ(ToolCursor.CursorMarkDrawn, 0);
        const std::vector<uint8_t> clean = View();
        Command(id);
        EXPECT_EQ(ToolCursor.CursorMarkDrawn, 0);
        EXPECT_TRUE(View() == clean) << "a mark was drawn where the pointer no longer is";
    }
}

TEST_F(PointerFeedback, TheRulersMarksAndTheReadOutFollowThePointer) {
    Command(ViewRulerCommand);
    ASSERT_EQ(ViewModes.RulerOn, 1);
    Command(RefreshViewCommand);
    const std::regex readOut(R"(-?\d+\.\d\d, -?\d+\.\d\d)");
    for (const Point p : {Point{300, 200}, Point{420, 330}}) {
        SCOPED_TRACE(p.x);
        const auto before = View();
        Move(p);
        EXPECT_EQ(GridRuler.RulerMarksShown, 1);
        EXPECT_EQ(GridRuler.LastRulerMark, p);
        EXPECT_TRUE(std::regex_match(Status.MessageText, readOut)) << Status.MessageText;
        EXPECT_TRUE(View() != before) << "the marks did not move on the rulers";
    }
    // In pixels the read-out is the image point under the pointer.
    const ViewPoint at = ClientToImage(420 - ToolCursor.ToolPixelOffset, 330 - ToolCursor.ToolPixelOffset);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.2f, %.2f", at.x, at.y);
    EXPECT_EQ(Status.MessageText, expected);
}

TEST_F(PointerFeedback, QueryingALineHighlightsItAndDescribesItInTheTrackingTip) {
    SeekVectorWorkFileEnd();
    ASSERT_EQ(AppendVectorRecord(kVectorLine, 100, 300, 700, 300, 1), 0);
    ViewModes.ShowRaster = 0;
    ViewModes.ShowBoth = 1;
    Command(VectorEditModeCommand);
    Command(QueryVectorTypeCommand);
    ASSERT_EQ(ToolModes.QueryMode, 1);
    Command(RefreshViewCommand);
    const ViewPoint client = ImageToClient(400, 300);
    const Point onLine{int32_t(std::lround(client.x)) + ToolCursor.ToolPixelOffset,
                       int32_t(std::lround(client.y)) + ToolCursor.ToolPixelOffset};
    Move(Point{onLine.x + 30, onLine.y + 80}); // off the line: nothing to tell
    EXPECT_FALSE(TrackingToolTipOf(window_).shown);
    Move(onLine);
    EXPECT_EQ(SnapHighlightState.EntityShown, 1);
    const TrackingToolTip tip = TrackingToolTipOf(window_);
    EXPECT_TRUE(tip.shown);
    EXPECT_EQ(tip.text.rfind("Entity: ", 0), 0u) << tip.text;
    // With the tracking tips switched off the tip goes and stays away.
    Command(ToggleTrackingTipsCommand);
    EXPECT_FALSE(TrackingToolTipOf(window_).shown);
    Move(Point{onLine.x + 30, onLine.y + 80});
    Move(onLine);
    EXPECT_FALSE(TrackingToolTipOf(window_).shown);
}

class RulerMenu : public ShellTest {};

TEST_F(RulerMenu, AnOpenedScanOffersTheRulersInTheViewMenu) {
    const WindowHandle window = StartMainWindow();
    morvanta::test::UseShellWorkFolder(work.Path());
    const auto greyed = [&] {
        return (GetMenuState(GetMenu(window), ViewRulerCommand, MF_BYCOMMAND) & MF_GRAYED) != 0;
    };
    EXPECT_TRUE(greyed()); // nothing open: nothing to measure
    const std::string scan = (morvanta::test::SourceDir() / "samples/drawing.tif").string();
    ASSERT_EQ(Interfaces().OpenRasterDocument(window, scan), 0);
    // Greyed, the item and its Shift+R would never reach the rulers.
    EXPECT_FALSE(greyed());
}

} // namespace
