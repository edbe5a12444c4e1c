// Tool sessions of vector editing driven through the main window's messages as a person's presses,
// moves and releases arrive: Move Grab Point, Join Vectors, the change tools, Select by cursor,
// Measure and vector UnDo.
#include "tests/shell/app/shell_fixture.h"

#include "core/undo/undo_files.h"
#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window_dc.h"
#include "raster_formats/state.h"
#include "shell/app/command_ids.h"
#include "shell/app/vector_edit_completion.h"
#include "tests/shell/shell_test_window.h"
#include "vector_edit/grab_feedback.h"
#include "vector_edit/state.h"
#include "view/display/view_mapping.h"
#include "view/painter/state.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace platform::ui;
using platform::gdi::Point;

namespace {

class VectorToolSession : public ShellTest {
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
    }
    void TearDown() override {
        CloseVectorWorkFile(true);
        ShellTest::TearDown();
    }
    void Command(int id) { SendMessage(window_, WM_COMMAND, MakeWParam(unsigned(id), 0), 0); }
    void Pump() {
        Msg msg;
        for (int i = 0; i < 100 && PeekMessage(&msg, {}, PM_REMOVE); ++i)
            (void)DispatchMessage(msg);
    }
    void Press(Point p) { SendMessage(window_, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(p.x, p.y)); }
    void Move(Point p) { SendMessage(window_, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(p.x, p.y)); }
    void Release(Point p) { SendMessage(window_, WM_LBUTTONUP, 0, MakeLParam(p.x, p.y)); }
    void Click(Point p) {
        Press(p);
        Release(p);
        Pump();
    }
    // The image point a release at the client point hands to the tools.
    static PointD ImageOf(Point p) {
        const int offset = ToolCursor.ToolPixelOffset;
        const ViewPoint v = ClientToImage(p.x - offset, p.y - offset);
        return {v.x, v.y};
    }
    static void Add(int16_t type, PointD a, PointD b, int16_t part = 1) {
        VectorRecord r;
        r.mark = kMarkPlain, r.type = type, r.part = part;
        r.x1 = a.x, r.y1 = a.y, r.x2 = b.x, r.y2 = b.y;
        r.width = 1.0;
        ASSERT_EQ(WriteVectorRecord(VectorStore.VectorRecordCount, r), 0);
        ++VectorStore.VectorRecordCount;
    }
    static std::vector<VectorRecord> Records() {
        std::vector<VectorRecord> out;
        for (int64_t i = 0; ReadVectorRecord(i) == 0; ++i)
            out.push_back(VectorStore.VectorRecordBuffer);
        return out;
    }
    static std::vector<VectorRecord> Live() {
        std::vector<VectorRecord> out;
        for (const VectorRecord& r : Records())
            if (r.type > 0) out.push_back(r);
        return out;
    }
    std::vector<unsigned char> FileBytes() const {
        FlushVectorWorkFile();
        return morvanta::test::ReadFileBytes(VectorWorkFilePath());
    }
    // What the user sees: the window's surface, and how many of its pixels have a colour.
    std::vector<uint8_t> SurfaceBytes() const {
        const auto surface = GetWindowSurface(window_);
        const platform::gdi::BitmapInfoBlock* info = platform::gdi::GetDibInfo(surface);
        const uint8_t* bits = platform::gdi::GetDibBits(surface);
        const size_t size =
            size_t(platform::gdi::GetDibStride(surface)) * size_t(std::abs(info->bmiHeader.biHeight));
        return {bits, bits + size};
    }
    struct Spread {
        int count = 0;
        int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    };
    Spread PixelsOf(platform::gdi::ColorRef colour) const {
        const auto surface = GetWindowSurface(window_);
        const platform::gdi::BitmapInfoBlock* info = platform::gdi::GetDibInfo(surface);
        const uint8_t* bits = platform::gdi::GetDibBits(surface);
        const uint32_t stride = platform::gdi::GetDibStride(surface);
        Spread s;
        for (int y = 0; y < std::abs(info->bmiHeader.biHeight); ++y)
            for (int x = 0; x < info->bmiHeader.biWidth; ++x) {
                const uint8_t* q = bits + size_t(y) * stride + size_t(x) * 3;
                if (platform::gdi::Rgb(q[2], q[1], q[0]) != colour) continue;
                ++s.count;
                s.minX = std::min(s.minX, x), s.maxX = std::max(s.maxX, x);
                s.minY = std::min(s.minY, y), s.maxY = std::max(s.maxY, y);
            }
        return s;
    }
    // One call of the feedback on the window's context, as Move Grab Point makes it.
    void Feedback(vector_edit::GrabCall call, const vector_edit::GrabShape& before,
                  const vector_edit::GrabShape& after) const {
        const WindowDc dc(window_);
        vector_edit::BeginGrabFeedback(dc.get(), call, {before.first.x1, before.first.y1});
        vector_edit::DrawGrabFeedback(before, after);
        vector_edit::EndGrabFeedback();
    }
    static VectorRecord Coloured(int16_t type, PointD a, PointD b, platform::gdi::ColorRef colour) {
        VectorRecord r;
        r.mark = kMarkPlain, r.type = type, r.part = 1;
        r.x1 = a.x, r.y1 = a.y, r.x2 = b.x, r.y2 = b.y;
        r.width = 1.0;
        r.red = int16_t(colour & 0xFF), r.green = int16_t((colour >> 8) & 0xFF),
        r.blue = int16_t((colour >> 16) & 0xFF);
        return r;
    }
    WindowHandle window_;
};

constexpr platform::gdi::ColorRef kGhost = platform::gdi::Rgb(208, 208, 208);

// Client points well inside the view of the 800 x 600 raster.
const Point A{300, 250}, B{420, 330}, C{520, 260}, D{380, 400};

TEST_F(VectorToolSession, MoveGrabPointDragsTheSharedEndAndUndoRestoresTheFileByteForByte) {
    Add(kVectorLine, ImageOf(A), ImageOf(B));
    Add(kVectorLine, ImageOf(B), ImageOf(C));
    const std::vector<unsigned char> before = FileBytes();
    Command(MoveGrabPointCommand);
    ASSERT_EQ(ToolModes.MoveGrabPointTool, 1);
    Press(B);
    Move(Point{B.x + 10, B.y + 10});
    Move(D);
    Release(D);
    Pump();
    const std::vector<VectorRecord> r = Records();
    const PointD d = ImageOf(D);
    EXPECT_DOUBLE_EQ(r[0].x2, d.x);
    EXPECT_DOUBLE_EQ(r[0].y2, d.y);
    EXPECT_DOUBLE_EQ(r[1].x1, d.x);
    EXPECT_DOUBLE_EQ(r[1].y1, d.y);
    EXPECT_EQ(r[0].x1, ImageOf(A).x);
    // Ctrl+Z takes the drag back through the toolbar's UnDo state.
    EXPECT_EQ(Toolbar.ToolbarButtonState[33] & ButtonDisabled, 0);
    Command(UndoKeyCommand);
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(VectorToolSession, JoinVectorsClickJoinsTwoLinesAndUndoSplitsThemAgain) {
    Add(kVectorLine, ImageOf(A), ImageOf(B));
    Add(kVectorLine, ImageOf(B), ImageOf(C));
    Command(JoinVectorsCommand);
    Click(B);
    std::vector<VectorRecord> live = Live();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].x1, ImageOf(A).x);
    EXPECT_EQ(live[0].x2, ImageOf(C).x);
    Command(VectorUndoCommand);
    EXPECT_EQ(Live().size(), 2u);
}

TEST_F(VectorToolSession, LineToArcThenJoinWithALineClosesACircle) {
    const PointD a = ImageOf(A), c = ImageOf(C);
    Add(kVectorLine, a, {c.x, a.y});
    Command(LineToArcCommand);
    ASSERT_EQ(ToolModes.ConvertToolOn, 1);
    const PointD middle{(a.x + c.x) / 2.0, a.y};
    // Clicked on the line's middle: the client point whose image point lies there.
    const ViewPoint m = ImageToClient(middle.x, middle.y);
    const Point onLine{int32_t(std::lround(m.x)) + ToolCursor.ToolPixelOffset,
                       int32_t(std::lround(m.y)) + ToolCursor.ToolPixelOffset};
    const PointD pick = ImageOf(onLine);
    ASSERT_NEAR(pick.y, a.y, ApplicationDefaults.GrabSnapDistance) << "the click must land on the line";
    Click(onLine);
    std::vector<VectorRecord> live = Live();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].type, kVectorArc);

    // A straight line back between the arc's ends, joined at one end, closes the circle.
    Command(LineToArcCommand); // the tool off again
    Add(kVectorLine, a, {c.x, a.y});
    Command(JoinVectorsCommand);
    const ViewPoint e = ImageToClient(a.x, a.y);
    const Point atEnd{int32_t(std::lround(e.x)) + ToolCursor.ToolPixelOffset,
                      int32_t(std::lround(e.y)) + ToolCursor.ToolPixelOffset};
    ApplicationDefaults.GrabSnapDistance = 1.0; // the end is found from a whole client pixel
    Click(atEnd);
    live = Live();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].type, kVectorCircle);
    EXPECT_NEAR(live[0].x2 - live[0].x1, c.x - a.x, 1e-6); // the line was the diameter
}

TEST_F(VectorToolSession, SelectByWindowMarksWhatLiesInsideAndAClickPicksOne) {
    const PointD a = ImageOf(A), b = ImageOf(B), c = ImageOf(C);
    Add(kVectorLine, a, {a.x + 20, a.y + 10});         // wholly inside the window
    Add(kVectorLine, {a.x + 5, a.y + 5}, c);           // crosses its edge
    Add(kVectorLine, {c.x, c.y}, {c.x + 30, c.y + 2}); // outside
    Command(VectorSelectCommand);
    Pump();
    ASSERT_EQ(ToolModes.VectorSelectOn, 1);
    ASSERT_EQ(ToolModes.SelectByCursorOn, 1);
    Press(Point{A.x - 5, A.y - 5});
    Move(Point{B.x, B.y});
    Release(Point{B.x, B.y});
    Pump();
    std::vector<VectorRecord> r = Records();
    EXPECT_EQ(r[0].mark, kMarkSelected);
    EXPECT_EQ(r[1].mark, kMarkPlain);
    EXPECT_EQ(r[2].mark, kMarkPlain);
    (void)b;
    // A click on the outside line selects it too.
    const ViewPoint on = ImageToClient(c.x + 15, c.y + 1);
    ApplicationDefaults.GrabSnapDistance = 1.0;
    Click(Point{int32_t(std::lround(on.x)) + ToolCursor.ToolPixelOffset,
                int32_t(std::lround(on.y)) + ToolCursor.ToolPixelOffset});
    r = Records();
    EXPECT_EQ(r[2].mark, kMarkSelected);
    EXPECT_EQ(r[1].mark, kMarkPlain);
    EXPECT_EQ(ToolModes.SelectByCursorOn, 1); // still armed for the next pick
}

TEST_F(VectorToolSession, MeasureShowsTheDistanceBetweenTheTwoPointsAgainstThePythagoreanValue) {
    WorkingRaster.RasterDpi[0] = 300;
    ExportScaleSettings.ExportUnits = 2;
    ApplicationDefaults.SnapToEnds = 0;
    ApplicationDefaults.SnapBetweenEnds = 0;
    Command(VectorMeasureCommand);
    ASSERT_EQ(VectorToolShell.MeasureMode, 1);
    Press(A);
    Move(D);
    Release(D);
    Pump();
    const PointD a = ImageOf(A), d = ImageOf(D);
    const double expected = std::hypot(d.x - a.x, d.y - a.y);
    EXPECT_NEAR(VectorToolShell.MeasuredDistance, expected, 1e-9);
    EXPECT_EQ(VectorToolShell.MeasureMode, 0);
    ASSERT_FALSE(MessageBoxLog().empty());
    const auto& box = MessageBoxLog().back();
    EXPECT_EQ(box.caption, "Distance Measurement");
    char line[64];
    std::snprintf(line, sizeof line, "Distance (Pixels)\t%.2f\n", expected);
    EXPECT_NE(box.text.find(line), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("Dots Per Inch\t300\n"), std::string::npos);
    std::snprintf(line, sizeof line, "Distance (cm)\t%.2f\n", expected / 300 * 2.54);
    EXPECT_NE(box.text.find(line), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("Export Units\tInches"), std::string::npos);
    for (const VectorRecord& r : Records())
        EXPECT_LT(r.type, 0); // the probe line leaves no live record
}

// The reference line for rotation: the turn that makes the drawn line level or upright, the
// smaller of the two, against the angle of the line itself.
TEST_F(VectorToolSession, TheReferenceLineGivesTheSmallerTurnThatLevelsIt) {
    struct Case {
        Point delta; // from the press to the release, client pixels (y downwards)
        double expected;
    };
    const double tenthSlope = std::atan(10.0 / 100.0) * 180.0 / 3.14159265358979;
    const Case cases[] = {
        {{100, 10}, -tenthSlope}, // a little downhill: turned back to level
        {{100, -10}, tenthSlope}, // a little uphill
        {{50, -87}, -(90.0 - std::atan(87.0 / 50.0) * 180.0 / 3.14159265358979)}, // near 60 degrees: upright
        {{100, 0}, 0.0}, // level already: no turn computed
    };
    for (const Case& c : cases) {
        Command(SkewLineCommand);
        ASSERT_EQ(VectorToolShell.SkewLineMode, 1);
        const Point to{A.x + c.delta.x, A.y + c.delta.y};
        Press(A);
        Move(to);
        Release(to);
        Pump();
        EXPECT_NEAR(VectorToolShell.RotationAngle, c.expected, 1e-9) << c.delta.x << "," << c.delta.y;
        EXPECT_EQ(VectorToolShell.SkewLineMode, 0);
        EXPECT_EQ(ToolModes.LineTool, 0); // the borrowed tool is given back
    }
    EXPECT_NEAR(ReferenceLineRotation({0, 0}, {100, 10}), -5.710593, 1e-6);
    EXPECT_NEAR(ReferenceLineRotation({0, 0}, {50, -86}), -30.17, 0.01);
}

TEST_F(VectorToolSession, TheErasePenDeletesTheClickedLineAndEachUndoTakesOneStepBack) {
    const PointD a = ImageOf(A), c = ImageOf(C);
    Add(kVectorLine, a, {c.x, a.y});
    Add(kVectorLine, {a.x, a.y + 40}, {c.x, a.y + 40});
    Command(VectorPenEraseCommand);
    ASSERT_EQ(ToolModes.EraseModeOn, 1);
    ApplicationDefaults.GrabSnapDistance = 1.0;
    auto clickOn = [&](PointD p) {
        const ViewPoint v = ImageToClient(p.x, p.y);
        Click(Point{int32_t(std::lround(v.x)) + ToolCursor.ToolPixelOffset,
                    int32_t(std::lround(v.y)) + ToolCursor.ToolPixelOffset});
    };
    clickOn({(a.x + c.x) / 2, a.y});
    clickOn({(a.x + c.x) / 2, a.y + 40});
    EXPECT_TRUE(Live().empty());
    Command(UndoKeyCommand);
    ASSERT_EQ(Live().size(), 1u);
    EXPECT_EQ(Live()[0].y1, a.y + 40); // the last erase came back first
    Command(UndoKeyCommand);
    EXPECT_EQ(Live().size(), 2u);
    // Nothing is left to undo: the button stays disabled and Ctrl+Z does nothing.
    EXPECT_NE(Toolbar.ToolbarButtonState[33] & ButtonDisabled, 0);
    Command(UndoKeyCommand);
    EXPECT_EQ(Live().size(), 2u);
}

TEST_F(VectorToolSession, TheSnapSwitchesToggleAndShowTheirChecks) {
    const int ends = ApplicationDefaults.SnapToEnds, between = ApplicationDefaults.SnapBetweenEnds;
    Command(SnapToEndPointCommand);
    Command(SnapBetweenEndPointsCommand);
    EXPECT_EQ(ApplicationDefaults.SnapToEnds, 1 - ends);
    EXPECT_EQ(ApplicationDefaults.SnapBetweenEnds, 1 - between);
    EXPECT_EQ((GetMenuState(GetMenu(window_), SnapToEndPointCommand, MF_BYCOMMAND) & MF_CHECKED) != 0,
              ApplicationDefaults.SnapToEnds == 1);
}

} // namespace

// The drag shows the line as it was in light grey and the moved line inverted; each rubber band
// is taken off by drawing it again, so a drag out and back leaves the surface byte for byte.
TEST_F(VectorToolSession, MoveGrabPointShowsTheGhostAndARubberBandThatLeavesNoTrace) {
    Add(kVectorLine, ImageOf(A), ImageOf(B));
    Command(MoveGrabPointCommand);
    ASSERT_EQ(PixelsOf(kGhost).count, 0);
    Press(B);
    const Point near{B.x + 10, B.y + 10};
    Move(near);
    const std::vector<uint8_t> atNear = SurfaceBytes();
    EXPECT_GT(PixelsOf(kGhost).count, 20);
    Move(D);
    EXPECT_NE(SurfaceBytes(), atNear);
    Move(near);
    EXPECT_EQ(SurfaceBytes(), atNear);
    Move(D);
    Release(D);
    // Ghosts hidden (the start-up setting): the release's repaint leaves only the moved line.
    EXPECT_EQ(PixelsOf(kGhost).count, 0);
    Pump();
    EXPECT_DOUBLE_EQ(Records()[0].x2, ImageOf(D).x);
}

TEST_F(VectorToolSession, WithVectorGhostsShownTheGreyLineAndTheGrabMarkerStayAfterTheRelease) {
    Add(kVectorLine, ImageOf(A), ImageOf(B));
    ApplicationDefaults.ShowGrabLines = 1;
    Command(ViewVectorGhostsCommand);
    ASSERT_EQ(ToolSelection.HideVectorGhosts, 0);
    Command(MoveGrabPointCommand);
    Press(B);
    Move(Point{B.x + 10, B.y + 10});
    Move(D);
    Release(D);
    // Until the next repaint of the view.
    EXPECT_GT(PixelsOf(kGhost).count, 20);
    // The grab marker is noted where the point was picked.
    EXPECT_EQ(VectorEdit.GrabMarkerX, int32_t(std::lround(ImageToClient(ImageOf(B).x, ImageOf(B).y).x)));
}

// While the view shows type colours the released shape has its type's colour, whatever its own.
TEST_F(VectorToolSession, TheReleasedShapeTakesItsTypeColourWhileTypeColoursAreShown) {
    using platform::gdi::Rgb;
    const PointD c = ImageOf(B);
    struct Case {
        const char* what;
        int typeColours;
        double runFlag; // the arc's first record y2: 0 free, else in a polyline run
        platform::gdi::ColorRef expected;
    };
    const Case cases[] = {
        {"free arc", 1, 0.0, Rgb(255, 0, 255)},
        {"polyline arc", 1, 1.0, Rgb(82, 166, 82)},
        {"own colour", 0, 0.0, Rgb(10, 120, 200)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Command(RefreshViewCommand);
        ApplicationDefaults.ShowTypeColours = k.typeColours;
        VectorRecord first = Coloured(kVectorArc, c, {40.0, k.runFlag}, Rgb(10, 120, 200));
        VectorRecord second = Coloured(kVectorArc, {c.x + 40.0, c.y}, {c.x, c.y + 40.0}, Rgb(10, 120, 200));
        second.part = 2;
        VectorRecord moved = second;
        moved.x1 = c.x - 40.0, moved.y1 = c.y;
        const int before = PixelsOf(k.expected).count;
        Feedback(vector_edit::GrabCall::Release, {first, second}, {first, moved});
        EXPECT_GT(PixelsOf(k.expected).count, before + 20);
    }
}

TEST_F(VectorToolSession, AReleasedSolidCircleIsFilledRedAndAPointIsACrossOfThreePixels) {
    using platform::gdi::Rgb;
    const PointD c = ImageOf(B);
    const platform::gdi::ColorRef own = Rgb(10, 120, 200);
    const VectorRecord circle = Coloured(kVectorCircleSolid, {c.x - 30, c.y - 30}, {c.x + 30, c.y + 30}, own);
    VectorRecord moved = circle;
    moved.x1 += 5, moved.x2 += 5;
    const int redBefore = PixelsOf(Rgb(255, 0, 0)).count;
    Feedback(vector_edit::GrabCall::Release, {circle, {}}, {moved, {}});
    EXPECT_GT(PixelsOf(Rgb(255, 0, 0)).count, redBefore + 200);

    Command(RefreshViewCommand);
    ASSERT_LT(ToolCursor.ToolPixelOffset, 8);
    const platform::gdi::ColorRef pointColour = Rgb(20, 140, 60);
    const VectorRecord point = Coloured(kVectorPoint, c, c, pointColour);
    VectorRecord put = point;
    put.x1 = put.x2 = c.x + 50;
    Feedback(vector_edit::GrabCall::Release, {point, {}}, {put, {}});
    const Spread cross = PixelsOf(pointColour);
    EXPECT_EQ(cross.maxX - cross.minX, 6);
    EXPECT_EQ(cross.maxY - cross.minY, 6);
}

// Records that draw alike share the tool's pen; a dashed one after a solid one needs its own.
TEST_F(VectorToolSession, RecordsThatDrawAlikeShareOnePenAndADashLineGetsItsOwn) {
    const platform::gdi::ColorRef own = platform::gdi::Rgb(10, 120, 200);
    const VectorRecord line = Coloured(kVectorLine, ImageOf(A), ImageOf(B), own);
    VectorRecord other = line;
    other.x1 += 3;
    VectorRecord dash = line;
    dash.type = kVectorDashLine;
    const WindowDc dc(window_);
    const int32_t made = VectorEdit.GrabPensMade;
    vector_edit::BeginGrabFeedback(dc.get(), vector_edit::GrabCall::Drag, {});
    vector_edit::DrawGrabFeedback({line, {}}, {line, {}});
    EXPECT_EQ(VectorEdit.GrabPensMade, made + 1);
    vector_edit::DrawGrabFeedback({other, {}}, {other, {}});
    EXPECT_EQ(VectorEdit.GrabPensMade, made + 1);
    vector_edit::DrawGrabFeedback({dash, {}}, {dash, {}});
    EXPECT_EQ(VectorEdit.GrabPensMade, made + 2);
    EXPECT_EQ(VectorEdit.GrabPenCache.dashCode, 1);
    vector_edit::EndGrabFeedback();
    // A new call starts from the reset cache.
    vector_edit::BeginGrabFeedback(dc.get(), vector_edit::GrabCall::Drag, {});
    EXPECT_EQ(VectorEdit.GrabPenCache.mark, -999);
    EXPECT_EQ(VectorEdit.GrabPenCache.red, -1);
    vector_edit::EndGrabFeedback();
    EXPECT_EQ(vector_edit::GrabDashCode(kVectorDashDotLine), 3);
    EXPECT_EQ(vector_edit::GrabDashCode(kVectorDotLine), 2);
}

// The outline of a polygon selection is taken from the shape's segment records, closed once,
// deleted from the drawing, and what lies inside it is selected.
TEST_F(VectorToolSession, APolygonSelectionSelectsWhatLiesInsideAndLeavesNoOutlineInTheDrawing) {
    const PointD p0{100, 100}, p1{300, 100}, p2{300, 300}, p3{100, 300};
    struct Case {
        const char* what;
        std::vector<PointD> clicks; // the shape's points in order
    };
    const Case cases[] = {
        {"left open", {p0, p1, p2, p3}},
        {"last click on the first point", {p0, p1, p2, p3, p0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        VectorStore.VectorRecordCount = 0;
        Add(kVectorLine, {150, 150}, {250, 250}); // inside
        Add(kVectorLine, {350, 150}, {450, 250}); // outside
        Command(VectorSelectCommand);
        ASSERT_EQ(ToolModes.VectorSelectOn, 1);
        ToolModes.PolygonSelectOn = 1;
        Command(VectorSelectByPolygonCommand);
        EXPECT_EQ(ToolModes.PolygonTool, 1);
        EXPECT_EQ(ToolModes.SelectByCursorOn, 0);
        const int64_t first = VectorStore.VectorRecordCount;
        for (size_t i = 1; i < k.clicks.size(); ++i)
            Add(kVectorPolygon, k.clicks[i - 1], k.clicks[i], i == 1 ? 1 : 2);
        {
            const WindowDc dc(window_);
            ASSERT_TRUE(CompletePolygonSelection(window_, dc.get(), first, p0.x, p0.y));
        }
        Pump();
        const std::vector<VectorRecord> r = Records();
        EXPECT_EQ(r[0].mark, kMarkSelected);
        EXPECT_EQ(r[1].mark, kMarkPlain);
        for (size_t i = size_t(first); i < r.size(); ++i)
            EXPECT_LT(r[i].type, 0) << i;
        ASSERT_EQ(AreaMark.DrawnPolygon.size(), 5u);
        EXPECT_EQ(AreaMark.DrawnPolygon.back().x, p0.x);
        EXPECT_EQ(AreaMark.DrawnPolygonEdges, 4);
        EXPECT_EQ(ToolModes.PolygonSelectOn, 1);
        EXPECT_EQ(ToolModes.PolygonTool, 1); // 706 posted: the tool stays armed for the next one
        Command(VectorSelectCommand);        // Select off
    }
}

// The Select tool's right-button menu: its greyed items follow the selection and the copy set, and
// its choices select all, switch to selection by polygon and clear.
TEST_F(VectorToolSession, TheSelectionMenuSelectsAllSwitchesToAPolygonAndClears) {
    Add(kVectorLine, ImageOf(A), ImageOf(B));
    Add(kVectorLine, ImageOf(C), ImageOf(D));
    Command(VectorSelectCommand);
    Pump();
    ASSERT_EQ(ToolModes.SelectByCursorOn, 1);
    std::vector<unsigned> next;
    std::vector<platform::ui::MenuHandle> shown;
    unsigned pasteState = 0, clearState = 0;
    struct ChooserReset {
        ~ChooserReset() { platform::ui::SetPopupMenuChooser({}); }
    } reset;
    platform::ui::SetPopupMenuChooser([&](platform::ui::MenuHandle menu, int, int) -> unsigned {
        shown.push_back(menu);
        pasteState = GetMenuState(menu, 742, MF_BYCOMMAND);
        clearState = GetMenuState(menu, 772, MF_BYCOMMAND);
        EXPECT_EQ(GetMenuString(menu, 0, MF_BYPOSITION), "Select Completed");
        const unsigned id = next.empty() ? 0u : next.front();
        if (!next.empty()) next.erase(next.begin());
        return id;
    });
    const auto rightClick = [&](unsigned choice) {
        next = {choice};
        SendMessage(window_, WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(B.x, B.y));
        SendMessage(window_, WM_RBUTTONUP, 0, MakeLParam(B.x, B.y));
        Pump();
    };
    rightClick(771); // Select All
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(pasteState & MF_GRAYED, 0u); // no copy set
    EXPECT_NE(clearState & MF_GRAYED, 0u); // nothing was selected yet
    for (const VectorRecord& r : Live())
        EXPECT_EQ(r.mark, kMarkSelected);
    rightClick(706); // Select by Polygon
    EXPECT_EQ(clearState & MF_GRAYED, 0u);
    EXPECT_EQ(ToolModes.PolygonSelectOn, 1);
    EXPECT_EQ(ToolModes.SelectByCursorOn, 0);
    EXPECT_EQ(ToolModes.PolygonTool, 1);
    rightClick(772); // Clear
    for (const VectorRecord& r : Live())
        EXPECT_EQ(r.mark, kMarkPlain);
    rightClick(0); // dismissed: nothing changes
    EXPECT_EQ(ToolModes.PolygonSelectOn, 1);
}
