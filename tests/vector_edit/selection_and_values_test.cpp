// The value and line-type dialogs of vector editing, the pen-type and clear-selection menus, the
// transforms of a held selection (by value and by cursor, with UnDo), the vector clipboard and the
// reference line's raster turn, driven through the main window as a person would.
#include "tests/shell/app/shell_fixture.h"

#include "core/settings/state.h"
#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/bitmap_resources.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_edit/raster_transform.h"
#include "shell/app/command_ids.h"
#include "shell/app/menu_state.h"
#include "shell/app/vector_edit_completion.h"
#include "tests/shell/shell_test_window.h"
#include "vector_edit/selection_edit.h"
#include "vector_edit/state.h"
#include "view/display/view_mapping.h"
#include "view/painter/state.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

using namespace platform::ui;
using platform::gdi::Point;

namespace {

class VectorSelectionSession : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        window_ = StartMainWindow();
        morvanta::test::UseShellWorkFolder(work.Path());
        ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(800, 600, 1, (work / "scan.bmp")), 0);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Shell.VectorOpen = 1;
        ViewModes.ShowRaster = 1;
        ClearViewHistory();
        ZoomToExtents();
        Command(RefreshViewCommand);
        Command(VectorEditModeCommand);
        platform::ui::SetPopupMenuChooser([this](MenuHandle menu, int, int) -> unsigned {
            shownMenus_.push_back(MenuTexts(menu));
            if (choices_.empty()) return 0u;
            const unsigned id = choices_.front();
            choices_.pop_front();
            return id;
        });
    }
    void TearDown() override {
        platform::ui::SetPopupMenuChooser({});
        CloseVectorWorkFile(true);
        ShellTest::TearDown();
    }
    void Command(int id) { SendMessage(window_, WM_COMMAND, MakeWParam(unsigned(id), 0), 0); }
    void Pump() {
        Msg msg;
        for (int i = 0; i < 100 && PeekMessage(&msg, {}, PM_REMOVE); ++i)
            (void)DispatchMessage(msg);
    }
    void Drag(Point from, Point to) {
        SendMessage(window_, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(from.x, from.y));
        SendMessage(window_, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam((from.x + to.x) / 2, (from.y + to.y) / 2));
        SendMessage(window_, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(to.x, to.y));
        SendMessage(window_, WM_LBUTTONUP, 0, MakeLParam(to.x, to.y));
        Pump();
    }
    // A right-button click whose menu answers with the given choice (0 dismisses it).
    void RightClick(unsigned choice, Point at = {400, 300}) {
        choices_ = {choice};
        SendMessage(window_, WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(at.x, at.y));
        SendMessage(window_, WM_RBUTTONUP, 0, MakeLParam(at.x, at.y));
        Pump();
    }
    static std::vector<std::string> MenuTexts(MenuHandle menu) {
        std::vector<std::string> texts;
        for (int i = 0; i < GetMenuItemCount(menu); ++i)
            texts.push_back(GetMenuString(menu, unsigned(i), MF_BYPOSITION));
        return texts;
    }
    static PointD ImageOf(Point p) {
        const int offset = ToolCursor.ToolPixelOffset;
        const ViewPoint v = ClientToImage(p.x - offset, p.y - offset);
        return {v.x, v.y};
    }
    static VectorRecord Line(double x1, double y1, double x2, double y2, int16_t mark = kMarkPlain) {
        VectorRecord r;
        r.mark = mark, r.type = kVectorLine, r.part = 1;
        r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2;
        r.width = 1.0;
        return r;
    }
    static void Add(const VectorRecord& r) {
        ASSERT_EQ(WriteVectorRecord(VectorStore.VectorRecordCount, r), 0);
        ++VectorStore.VectorRecordCount;
        FlushVectorWorkFile();
    }
    static std::vector<VectorRecord> Records() {
        std::vector<VectorRecord> out;
        for (int64_t i = 0; ReadVectorRecord(i) == 0; ++i)
            out.push_back(VectorStore.VectorRecordBuffer);
        RewindVectorWorkFile();
        return out;
    }
    static std::vector<unsigned char> FileBytes() {
        FlushVectorWorkFile();
        return morvanta::test::ReadFileBytes(VectorWorkFilePath());
    }
    // The first `records` records' bytes of the work file.
    static std::vector<unsigned char> Prefix(size_t records) {
        std::vector<unsigned char> bytes = FileBytes();
        bytes.resize(std::min(bytes.size(), records * kVectorRecordSize));
        return bytes;
    }
    static bool Checked(unsigned id) { return GetMenuState(MainMenu(), id, MF_BYCOMMAND) & MF_CHECKED; }

    // Three lines: the first two selected (their box runs from (100, 100) to (300, 140)), the third
    // plain. The bytes of the drawing before the selection was made are kept.
    void SelectedDrawing() {
        Add(Line(100, 100, 200, 100));
        Add(Line(300, 100, 300, 140));
        Add(Line(500, 400, 560, 430));
        plainBytes_ = Prefix(3);
        Command(VectorSelectCommand);
        Pump();
        ASSERT_EQ(ToolModes.VectorSelectOn, 1);
        // As two clicks of the tool would mark them.
        for (int64_t i = 0; i < 2; ++i) {
            ASSERT_EQ(ReadVectorRecord(i), 0);
            VectorRecord r = VectorStore.VectorRecordBuffer;
            r.mark = kMarkSelected;
            ASSERT_EQ(WriteVectorRecord(i, r), 0);
        }
        FlushVectorWorkFile();
        RewindVectorWorkFile();
    }
    static void ExpectLine(const VectorRecord& r, double x1, double y1, double x2, double y2, const char* what) {
        EXPECT_NEAR(r.x1, x1, 1e-9) << what;
        EXPECT_NEAR(r.y1, y1, 1e-9) << what;
        EXPECT_NEAR(r.x2, x2, 1e-9) << what;
        EXPECT_NEAR(r.y2, y2, 1e-9) << what;
    }

    WindowHandle window_;
    std::deque<unsigned> choices_;
    std::vector<std::vector<std::string>> shownMenus_;
    std::vector<unsigned char> plainBytes_;
};

// Each value dialog's typed text reaches its global and the menu's check; Cancel keeps the value.
TEST_F(VectorSelectionSession, TheValueDialogsStoreWhatWasTypedAndCancelKeepsTheValue) {
    struct Case {
        int command;
        const char* dialog;
        const char* typed; // nullptr: Cancel
        double expected;
        unsigned checkedItem;
    };
    double& grid = ApplicationDefaults.GridSnapSpacing;
    double& pen = VectorDrawingState.VectorPenWidth;
    const Case cases[] = {
        {GridSnapUserCommand, "GRID_SNAP_SELECT", "2.5", 2.5, GridSnapUserCommand},
        {GridSnapUserCommand, "GRID_SNAP_SELECT", "4", 4.0, GridSnap4Command},
        {GridSnapUserCommand, "GRID_SNAP_SELECT", nullptr, 4.0, GridSnap4Command},
        {GridSnapUserCommand, "GRID_SNAP_SELECT", "-3", 0.0, GridSnap0Command}, // off
        {GridSnapUserCommand, "GRID_SNAP_SELECT", "abc", 0.0, GridSnap0Command},
        {VectorPenWidthUserCommand, "LINEWIDTH_USERSPECIFIED", "1.50", 1.5, VectorPenWidth15Command},
        {VectorPenWidthUserCommand, "LINEWIDTH_USERSPECIFIED", "3", 3.0, VectorPenWidthUserCommand},
        {VectorPenWidthUserCommand, "LINEWIDTH_USERSPECIFIED", nullptr, 3.0, VectorPenWidthUserCommand},
        {VectorPenWidthUserCommand, "LINEWIDTH_USERSPECIFIED", "-1", 0.0, VectorPenWidth00Command},
        // Only the first ten characters are read.
        {VectorPenWidthUserCommand, "LINEWIDTH_USERSPECIFIED", "123456789012", 1234567890.0, VectorPenWidthUserCommand},
    };
    for (const Case& c : cases) {
        platform::headless::DialogScript& script = user.OnDialog(c.dialog);
        if (c.typed)
            script.Type(1000, c.typed).Press(IDOK);
        else
            script.Press(IDCANCEL);
        Command(c.command);
        const double value = c.command == GridSnapUserCommand ? grid : pen;
        EXPECT_DOUBLE_EQ(value, c.expected) << c.dialog << " " << (c.typed ? c.typed : "Cancel");
        EXPECT_TRUE(Checked(c.checkedItem)) << c.dialog << " " << (c.typed ? c.typed : "Cancel");
        EXPECT_EQ(Shell.DialogCancelled, c.typed ? 0 : 1);
    }
    EXPECT_EQ(VectorDrawingState.GridSnapOn, 0);
    EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
}

// The raster pen's width goes through the same dialog in whole pixels; the vector pen keeps its own.
TEST_F(VectorSelectionSession, TheRasterPenWidthIsRoundedAndTheVectorPenKeepsItsWidth) {
    struct Case {
        const char* typed;
        int expected;
        unsigned checkedItem;
    };
    const Case cases[] = {
        {"2.5", 3, RasterPenWidth3Command},
        {"7.2", 7, RasterPenWidthUserCommand},
        {"0", 1, RasterPenWidth1Command},
        {"-4", 1, RasterPenWidth1Command},
    };
    VectorDrawingState.VectorPenWidth = 1.25;
    for (const Case& c : cases) {
        user.OnDialog("LINEWIDTH_USERSPECIFIED")
            .Inspect([](WindowHandle dialog) {
                // The dialog opens on the raster pen's width.
                EXPECT_EQ(GetDlgItemText(dialog, 1000), FormatMessage("%.3f", double(ApplicationDefaults.RasterPenWidth)));
            })
            .Type(1000, c.typed)
            .Press(IDOK);
        Command(RasterPenWidthUserCommand);
        EXPECT_EQ(ApplicationDefaults.RasterPenWidth, c.expected) << c.typed;
        EXPECT_TRUE(Checked(c.checkedItem)) << c.typed;
        EXPECT_EQ(VectorDrawingState.VectorPenWidth, 1.25) << c.typed;
    }
    EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
}

// The right button with the Line tool opens LINETYPES; a type button sets the type of new lines,
// Esc keeps it, and a type outside the seven shows no button checked.
TEST_F(VectorSelectionSession, TheLineTypesDialogSetsTheTypeOfNewLines) {
    Command(VectorPenDrawCommand);
    Command(VectorDrawLineCommand);
    ASSERT_EQ(ToolModes.LineTool, 1);
    const int buttons[] = {2580, 2581, 2582, 2583, 2575, 2358, 2359};
    const auto checkedButtons = [&](WindowHandle dialog) {
        std::vector<int> on;
        for (int id : buttons)
            if (IsDlgButtonChecked(dialog, id)) on.push_back(id);
        return on;
    };
    VectorEdit.CurrentLineType = kVectorLine;
    user.OnDialog("LINETYPES")
        .Inspect([&](WindowHandle d) { EXPECT_EQ(checkedButtons(d), std::vector<int>{2580}); })
        .Press(2575);
    RightClick(0);
    EXPECT_EQ(VectorEdit.CurrentLineType, kVectorDashLine);
    // Esc reaches the dialog as its (hidden) Cancel button's command.
    user.OnDialog("LINETYPES").Inspect([](WindowHandle d) { SendMessage(d, WM_COMMAND, MakeWParam(IDCANCEL, 0), 0); });
    RightClick(0);
    EXPECT_EQ(VectorEdit.CurrentLineType, kVectorDashLine);
    EXPECT_EQ(Shell.DialogCancelled, 1);
    VectorEdit.CurrentLineType = kVectorPolyline; // not one of the seven
    user.OnDialog("LINETYPES")
        .Inspect([&](WindowHandle d) { EXPECT_TRUE(checkedButtons(d).empty()); })
        .Press(2359);
    RightClick(0);
    EXPECT_EQ(VectorEdit.CurrentLineType, kVectorDotLine);
    EXPECT_TRUE(shownMenus_.empty()); // the dialog, not a menu
    EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
}

// Each type button of LINETYPES shows the picture of its own line type, and only while it is
// open: the pictures go with the dialog.
TEST_F(VectorSelectionSession, EachLineTypeButtonShowsThePictureOfItsType) {
    Command(VectorPenDrawCommand);
    Command(VectorDrawLineCommand);
    const std::pair<int, const char*> buttons[] = {{2580, "TYPE_LINE"},  {2581, "TYPE_ARROW1"},
                                                   {2582, "TYPE_ARROW2"}, {2583, "TYPE_ARROW3"},
                                                   {2575, "TYPE_DASH"},   {2358, "TYPE_DASHDOT"},
                                                   {2359, "TYPE_DOT"}};
    // A picture's colour table and rows.
    const auto contents = [](platform::gdi::BitmapHandle bitmap) {
        const platform::gdi::BitmapInfoBlock* info = platform::gdi::GetDibInfo(bitmap);
        const uint8_t* bits = platform::gdi::GetDibBits(bitmap);
        std::vector<uint8_t> out;
        if (!info || !bits) return out;
        for (const platform::gdi::RgbQuad& q : info->bmiColors)
            out.insert(out.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
        const size_t size = size_t(platform::gdi::GetDibStride(bitmap)) * size_t(std::abs(info->bmiHeader.biHeight));
        out.insert(out.end(), bits, bits + size);
        return out;
    };
    const size_t objectsBefore = platform::gdi::LiveObjectCount();
    user.OnDialog("LINETYPES").Inspect([&](WindowHandle d) {
        for (const auto& [id, name] : buttons) {
            SCOPED_TRACE(name);
            const auto shown = uint32_t(SendDlgItemMessage(d, id, BM_GETIMAGE, IMAGE_BITMAP));
            ASSERT_NE(shown, 0u) << "the button shows a picture";
            const platform::gdi::BitmapHandle own = LoadBitmap(name);
            ASSERT_TRUE(own);
            EXPECT_EQ(contents(platform::gdi::BitmapHandle{{shown}}), contents(own));
            platform::gdi::DeleteObject(own);
        }
        SendMessage(d, WM_COMMAND, MakeWParam(IDCANCEL, 0), 0);
    });
    RightClick(0);
    EXPECT_EQ(platform::gdi::LiveObjectCount(), objectsBefore) << "the pictures went with the dialog";
    EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
}

// The pen-type menu of a shape tool swaps solid and outline, and Quit ends the tool.
TEST_F(VectorSelectionSession, ThePenTypeMenuOfAShapeToolSwapsSolidFillAndQuits) {
    Command(VectorPenDrawCommand);
    Command(VectorDrawRectangleCommand);
    ASSERT_EQ(ToolModes.RectangleTool, 1);
    ToolModes.SolidFillOn = 1;
    RightClick(66666);
    ASSERT_EQ(shownMenus_.size(), 1u);
    EXPECT_EQ(shownMenus_[0], (std::vector<std::string>{"Change to Non-solid type", "", "Quit"}));
    EXPECT_EQ(ToolModes.SolidFillOn, 0);
    RightClick(0);
    ASSERT_EQ(shownMenus_.size(), 2u);
    EXPECT_EQ(shownMenus_[1], (std::vector<std::string>{"Change to Solid type", "Change Pen Size", "", "Quit"}));
    RightClick(99999);
    EXPECT_EQ(ToolModes.RectangleTool, 0);
}

// With entities selected and no tool, the right button offers to clear the selection.
TEST_F(VectorSelectionSession, TheClearSelectionMenuMakesTheSelectionPlain) {
    Add(Line(100, 100, 200, 100, kMarkSelected));
    Add(Line(300, 100, 300, 140));
    RightClick(99999);
    ASSERT_EQ(shownMenus_.size(), 1u);
    EXPECT_EQ(shownMenus_[0], std::vector<std::string>{"Clear Vector Selection"});
    for (const VectorRecord& r : Records())
        EXPECT_EQ(r.mark, kMarkPlain);
}

// Rotate and scale by value turn and scale the selected lines about the selection's centre (200,
// 120); the plain line stays; UnDo after the placement gives the drawing's bytes back; Cancel
// changes nothing at all.
TEST_F(VectorSelectionSession, RotateAndScaleByValueMoveOnlyTheSelectionAndUndoRestoresTheBytes) {
    SelectedDrawing();
    const std::vector<unsigned char> selectedBytes = FileBytes();
    user.OnDialog("ROTATE").Type(1000, "90").Press(IDCANCEL);
    RightClick(881);
    EXPECT_EQ(FileBytes(), selectedBytes);
    user.OnDialog("SCALEVECTOR").Type(2215, "3").Press(IDCANCEL);
    RightClick(882);
    EXPECT_EQ(FileBytes(), selectedBytes);

    // A quarter turn clockwise on the screen: (x, y) -> (cx - (y - cy), cy + (x - cx)).
    user.OnDialog("ROTATE").Type(1000, "90").Press(IDOK);
    RightClick(881);
    std::vector<VectorRecord> r = Records();
    ExpectLine(r[0], 220, 20, 220, 120, "first selected line, turned");
    ExpectLine(r[1], 220, 220, 180, 220, "second selected line, turned");
    ExpectLine(r[2], 500, 400, 560, 430, "plain line");
    EXPECT_EQ(VectorEdit.VectorFrameOn, 1);
    EXPECT_EQ(VectorEdit.VectorMoveByCursor, 1); // the held selection follows the cursor next

    // Then scaled by (2, 0.5) about the turned selection's centre (200, 120).
    user.OnDialog("SCALEVECTOR").Type(2215, "2").Type(2216, "0.5").Press(IDOK);
    RightClick(882);
    ASSERT_FALSE(shownMenus_.empty());
    EXPECT_EQ(shownMenus_.back().front(), "Paste Completed"); // held by the value transform, not moved
    r = Records();
    ExpectLine(r[0], 240, 70, 240, 120, "first selected line, scaled");
    ExpectLine(r[1], 240, 170, 160, 170, "second selected line, scaled");
    ExpectLine(r[2], 500, 400, 560, 430, "plain line");
    int frames = 0;
    for (const VectorRecord& rec : r)
        if (rec.type == kVectorFrameLine) ++frames;
    EXPECT_EQ(frames, 4);

    RightClick(993); // Paste Completed: the selection stays where the transforms put it
    EXPECT_EQ(VectorEdit.VectorFrameOn, 0);
    ExpectLine(Records()[0], 240, 70, 240, 120, "first selected line, placed");
    for (const VectorRecord& rec : Records()) {
        EXPECT_NE(rec.type, kVectorFrameLine); // the frame lines are gone
        EXPECT_NE(rec.mark, kMarkSelected);
    }
    Command(VectorUndoCommand);
    EXPECT_EQ(Prefix(3), plainBytes_);
    for (const VectorRecord& rec : Records())
        if (rec.type > 0) {
            EXPECT_EQ(rec.type, kVectorLine); // no frame line came back
        }
    EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
}

// Move, Rotate using Cursor and Scale using Cursor: each dragged line moves, turns or scales the
// held selection by its own measure; the plain line stays and UnDo gives the bytes back.
TEST_F(VectorSelectionSession, TheSelectionFollowsDraggedLinesAndUndoRestoresTheBytes) {
    SelectedDrawing();
    RightClick(740); // Move
    ASSERT_EQ(VectorEdit.VectorMoveByCursor, 1);
    const Point from{350, 300}, to{390, 270};
    Drag(from, to);
    const PointD a = ImageOf(from), b = ImageOf(to);
    const double dx = b.x - a.x, dy = b.y - a.y;
    ASSERT_NE(dx, 0.0);
    std::vector<VectorRecord> r = Records();
    ExpectLine(r[0], 100 + dx, 100 + dy, 200 + dx, 100 + dy, "first line, moved");
    ExpectLine(r[1], 300 + dx, 100 + dy, 300 + dx, 140 + dy, "second line, moved");
    ExpectLine(r[2], 500, 400, 560, 430, "plain line");

    // A quarter of a turn about the selection's centre: from right of it to below it.
    RightClick(713);
    ASSERT_EQ(VectorEdit.VectorRotateByCursor, 1);
    const PointD c = VectorEdit.RotationCentre;
    EXPECT_NEAR(c.x, 200 + dx, 1e-9);
    EXPECT_NEAR(c.y, 120 + dy, 1e-9);
    const double turn = vector_edit::DraggedTurn(c, ImageOf({500, 300}), ImageOf({400, 450}));
    Drag({500, 300}, {400, 450});
    const double t = turn * 3.1415926535897 / 180.0;
    const auto turned = [&](double x, double y) {
        return PointD{c.x + (x - c.x) * std::cos(t) - (y - c.y) * std::sin(t),
                      c.y + (x - c.x) * std::sin(t) + (y - c.y) * std::cos(t)};
    };
    r = Records();
    const PointD p0 = turned(100 + dx, 100 + dy), p1 = turned(200 + dx, 100 + dy);
    ExpectLine(r[0], p0.x, p0.y, p1.x, p1.y, "first line, turned by cursor");
    ExpectLine(r[2], 500, 400, 560, 430, "plain line");
    RightClick(996); // Rotate Completed
    EXPECT_EQ(VectorEdit.VectorRotateByCursor, 0);

    RightClick(712); // Scale using Cursor
    ASSERT_EQ(VectorEdit.VectorScaleByCursor, 1);
    const PointD sc = VectorEdit.RotationCentre;
    const double f = vector_edit::DraggedScale(sc, ImageOf({450, 300}), ImageOf({500, 300}));
    Drag({450, 300}, {500, 300});
    r = Records();
    EXPECT_NEAR(r[0].x1, sc.x + (p0.x - sc.x) * f, 1e-6);
    EXPECT_NEAR(r[0].y1, sc.y + (p0.y - sc.y) * f, 1e-6);
    ExpectLine(r[2], 500, 400, 560, 430, "plain line");
    RightClick(995); // Scale Completed
    RightClick(994); // Move Completed
    EXPECT_EQ(VectorEdit.VectorFrameOn, 0);
    // The moved selection is the clipboard's copy set now.
    EXPECT_EQ(FindMarkedEntity(0, 0, kMarkPasteA, -1), 1);
    Command(VectorUndoCommand);
    EXPECT_EQ(Prefix(3), plainBytes_);
}

// Cut removes the selection and keeps a hidden copy set; Paste brings visible copies centred in
// the view, held for moving; Paste Completed and UnDo hide the copies again.
TEST_F(VectorSelectionSession, CutAndPasteGoThroughTheHiddenCopySet) {
    SelectedDrawing();
    RightClick(736); // Cut
    std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].mark, kMarkPasteB);
    EXPECT_LT(r[0].type, 0);
    EXPECT_EQ(r[3].mark, kMarkPasteA);
    EXPECT_EQ(r[3].type, -kVectorLine);
    EXPECT_EQ(VectorEdit.VectorClipboardGroupMode, -2);
    RightClick(0);
    ASSERT_FALSE(shownMenus_.empty());
    RightClick(742); // Paste
    r = Records();
    // Two visible copies and four frame lines after the copy set.
    ASSERT_EQ(r.size(), 11u);
    const platform::gdi::Rect& view = PixelAccess.ViewRect;
    const double vx = view.left + (view.right - view.left) * 0.5, vy = view.top + (view.bottom - view.top) * 0.5;
    EXPECT_EQ(r[5].type, kVectorLine);
    EXPECT_EQ(r[5].mark, kMarkSelected);
    EXPECT_NEAR((std::min(r[5].x1, r[6].x1) + std::max(r[5].x2, r[6].x2)) / 2, vx, 1e-9);
    EXPECT_NEAR((r[5].y1 + r[6].y2) / 2, vy, 1e-9);
    EXPECT_EQ(VectorEdit.VectorMoveByCursor, 1);
    RightClick(993); // Paste Completed
    ASSERT_FALSE(shownMenus_.empty());
    r = Records();
    EXPECT_EQ(r[5].mark, kMarkPlain);
    EXPECT_EQ(r[5].type, kVectorLine);
    Command(VectorUndoCommand);
    r = Records();
    EXPECT_LT(r[5].type, 0); // the pasted copies are hidden again
    EXPECT_LT(r[6].type, 0);
}

// Assign Z Coords from the selection menu: the typed value reaches the selected records alone
// (a negative one as typed) and the selection ends; Cancel leaves the file byte for byte.
TEST_F(VectorSelectionSession, AssignZCoordsWritesTheTypedValueIntoTheSelectionOnly) {
    SelectedDrawing();
    const std::vector<unsigned char> before = FileBytes();
    user.OnDialog("GETZVALUE").Type(1000, "7").Press(IDCANCEL);
    RightClick(873);
    EXPECT_EQ(FileBytes(), before);
    user.OnDialog("GETZVALUE").Type(1000, "-2.5").Press(IDOK);
    RightClick(873);
    const std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(r[i].z1, -2.5) << i;
        EXPECT_EQ(r[i].z2, -2.5) << i;
        EXPECT_EQ(r[i].mark, kMarkPlain) << i;
    }
    EXPECT_EQ(r[2].z1, 0.0);
    EXPECT_EQ(r[2].z2, 0.0);
    EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
}

// The Edit keys in vector edit mode: Copy with nothing selected is refused and leaves no copy set;
// Ctrl+M holds the selection, a drag moves it, the second Ctrl+M places it, and UnDo puts it back.
TEST_F(VectorSelectionSession, TheEditKeysCopyAndMoveTheVectorSelection) {
    const auto shown = [] {
        std::string text;
        for (const auto& m : platform::ui::MessageBoxLog())
            text += m.caption + ": " + m.text + "\n";
        return text;
    };
    Command(CopyCommand);
    EXPECT_NE(shown().find("Copy Message: No vectors selected"), std::string::npos) << shown();
    EXPECT_EQ(VectorEdit.VectorClipboardGroupMode, 0);
    EXPECT_EQ(FindMarkedEntity(0, 0, kMarkPasteA, -1), 0);
    Command(PasteCommand);
    EXPECT_NE(shown().find("Paste Message: No vectors in Paste buffer."), std::string::npos) << shown();

    SelectedDrawing();
    Command(VectorSelectCommand); // the Select tool off: the keys work on a selection made before
    for (int64_t i = 0; i < 2; ++i) {
        ASSERT_EQ(ReadVectorRecord(i), 0);
        VectorRecord r = VectorStore.VectorRecordBuffer;
        r.mark = kMarkSelected;
        ASSERT_EQ(WriteVectorRecord(i, r), 0);
    }
    FlushVectorWorkFile();
    Command(MoveCommand);
    ASSERT_EQ(VectorEdit.VectorMoveMode, 1);
    ASSERT_EQ(VectorEdit.VectorMoveByCursor, 1);
    const Point from{350, 300}, to{320, 340};
    Drag(from, to);
    const double dx = ImageOf(to).x - ImageOf(from).x, dy = ImageOf(to).y - ImageOf(from).y;
    std::vector<VectorRecord> r = Records();
    ExpectLine(r[0], 100 + dx, 100 + dy, 200 + dx, 100 + dy, "first line, moved");
    ExpectLine(r[2], 500, 400, 560, 430, "plain line");
    Command(MoveCommand); // placed
    EXPECT_EQ(VectorEdit.VectorMoveMode, 0);
    EXPECT_EQ(VectorEdit.VectorFrameOn, 0);
    for (const VectorRecord& rec : Records()) {
        EXPECT_NE(rec.mark, kMarkSelected);
        if (rec.type > 0) {
            EXPECT_EQ(rec.type, kVectorLine);
        }
    }
    Command(VectorUndoCommand);
    EXPECT_EQ(Prefix(3), plainBytes_);
}

// Ctrl+L: the reference line turns the raster by the smaller turn that levels it; without a
// raster nothing starts.
TEST_F(VectorSelectionSession, TheReferenceLineTurnsTheRaster) {
    user.AnswerNextQuestion(IDYES);
    Command(SkewLineCommand);
    ASSERT_EQ(VectorToolShell.SkewLineMode, 1);
    const int32_t width = WorkingRaster.BitMapInfo.bmiHeader.biWidth;
    Drag({300, 250}, {400, 260});
    EXPECT_NEAR(RasterTransform.RotationAngle, -std::atan(0.1) * 180.0 / 3.1415926535897, 1e-9);
    EXPECT_GT(WorkingRaster.BitMapInfo.bmiHeader.biWidth, width); // the turned raster needs more room
    EXPECT_EQ(VectorToolShell.SkewLineMode, 0);
    Shell.RasterOpen = 0;
    Command(SkewLineCommand);
    EXPECT_EQ(VectorToolShell.SkewLineMode, 0);
}

} // namespace
