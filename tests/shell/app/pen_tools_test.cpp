// The raster Draw tools driven by real mouse messages on the main window: a drag draws its shape
// into the raster with the pen at the release pixels, Esc in the middle leaves the raster byte for
// byte as it was, UnDo takes a whole shape back, a polygon clicked vertex by vertex is finished from
// the drawing menu, and the Text tool's dialog puts its lines into the raster.
#include "shell_fixture.h"

#include "core/raster/view_rect.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_pen.h"
#include "raster_edit/raster_text.h"
#include "recognition/text_strings/text_strings.h"
#include "shell/app/command_ids.h"
#include "shell/app/pen_tools.h"
#include "shell/app/tool_completion.h"
#include "shell/app/view_commands.h"
#include "shell/commands/pen_commands.h"
#include "tests/shell/shell_test_window.h"
#include "view/display/view_mapping.h"
#include "view/painter/state.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace platform::ui;
using platform::gdi::Point;
using Pixel = std::pair<int, int>;

// Shared ground for the tests below. Input goes in as commands and mouse messages to window_;
// results are read straight from WorkingRaster or the vector store. Test positions are image
// pixels, turned into client points by ClientOf, so the view has to be zoomed before the first one
// is computed.
class PenToolsTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        ResetPenToolsState();
        window_ = StartMainWindow();
        morvanta::test::UseShellWorkFolder(work.Path());
    }
    // A white raster of the depth on the view, raster edit mode with the Draw pen and the tool.
    void Open(int bits, int tool, int width = 120, int height = 90) {
        ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(width, height, bits, (work / "scan.bmp")), 0);
        auto& info = WorkingRaster.BitMapInfo;
        // Index i becomes grey i, so a byte of 255 is white, which White() relies on. The table is
        // set twice because GDI matches a drawing colour against the table of the DIB selected in
        // the DC, not against the copy in BitMapInfo.
        if (bits == 8) {
            for (int i = 0; i < 256; ++i)
                info.bmiColors[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
            (void)platform::gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, 256, info.bmiColors.data());
        }
        // 0xFF is white at each depth as White() reads it: set bits at 1 bit, index 255 at 8 bits,
        // three full channels at 24. The stride, not the width, sizes the fill, so row padding is
        // set too and Bytes() compares known values.
        std::memset(WorkingRaster.RasterBits, 0xFF, size_t(WorkingRaster.RasterStride) * size_t(height));
        // The order matters: entering an edit mode drops the tool and the pen, so the mode comes
        // first, then the pen, then the tool.
        Command(RasterEditModeCommand);
        Command(RasterPenDrawCommand);
        Command(tool);
        ViewModes.ShowRaster = 1;
        ZoomToExtents();
        Command(RefreshViewCommand);
        // These stop a test from passing because no tool was on. A failed ASSERT returns only from
        // Open; the calling test goes on with the failure recorded.
        ASSERT_EQ(ToolModes.RasterEditMode, 1);
        ASSERT_EQ(ToolModes.DrawModeOn, 1);
        ASSERT_EQ(ToolModes.PointerMode, 0);
    }
    void Command(int id) { SendMessage(window_, WM_COMMAND, MakeWParam(unsigned(id), 0), 0); }
    void Press(Point p) { SendMessage(window_, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(p.x, p.y)); }
    // With held false the move carries no button, as a pointer gliding over the window between
    // clicks.
    void Move(Point p, bool held = true) {
        SendMessage(window_, WM_MOUSEMOVE, held ? WPARAM(MK_LBUTTON) : WPARAM(0), MakeLParam(p.x, p.y));
    }
    void Release(Point p) { SendMessage(window_, WM_LBUTTONUP, 0, MakeLParam(p.x, p.y)); }
    // The last move and the release share one point, so the shape shown at the end of the drag and
    // the shape drawn have the same end.
    void Drag(Point from, Point to) {
        Press(from);
        Move({(from.x + to.x) / 2, (from.y + to.y) / 2});
        Move(to);
        Release(to);
    }
    // The move after the release has no button down and lands 3 right and 2 below. It gives a
    // figure clicked point by point the pointer travel it would get from a hand, and must not add
    // a vertex.
    void Click(Point p) {
        Press(p);
        Release(p);
        Move({p.x + 3, p.y + 2}, false);
    }
    // Handles what the sent messages left posted, so that a late change to the raster shows up in
    // the comparison that follows. PM_REMOVE is what lets the loop end: a message left in the
    // queue would be found again each time.
    void Pump() {
        Msg msg;
        while (PeekMessage(&msg, {}, PM_REMOVE))
            ProcessMessage(msg);
    }
    // The client point over the centre of an image pixel.
    static Point ClientOf(int x, int y) {
        // Half a pixel leads to the centre, so rounding to a whole client point stays as far as
        // possible from the pixel's edges. The tool offset is added because the drawn position is
        // the pointer less that offset. The result holds for the current zoom only.
        const ViewPoint v = ImageToClient(x + 0.5, y + 0.5);
        const int32_t offset = ToolCursor.ToolPixelOffset;
        return {int32_t(std::lround(v.x)) + offset, int32_t(std::lround(v.y)) + offset};
    }
    static std::vector<uint8_t> Bytes() {
        // A copy of the whole buffer, row padding included, so it stays comparable after the
        // raster changes or is replaced.
        return {WorkingRaster.RasterBits,
                WorkingRaster.RasterBits + int64_t(WorkingRaster.RasterStride) * RasterHeight()};
    }
    // At 1 bit the leftmost pixel is the highest bit: x = 10 is byte 1, shifted right by 5. At 24
    // bits one channel below 255 is enough to count as ink, whatever the pen colour.
    static bool White(int x, int y) {
        const uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
        switch (WorkingRaster.BitMapInfo.bmiHeader.biBitCount) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 8:
            return row[x] == 255;
        default:
            return row[3 * x] == 255 && row[3 * x + 1] == 255 && row[3 * x + 2] == 255;
        }
    }
    // The scan stops at biWidth and so never takes padding for pixels. The set is ordered by x,
    // then y, which the set difference in the line test needs.
    static std::set<Pixel> Ink() {
        std::set<Pixel> ink;
        for (int y = 0; y < RasterHeight(); ++y)
            for (int x = 0; x < WorkingRaster.BitMapInfo.bmiHeader.biWidth; ++x)
                if (!White(x, y)) ink.insert({x, y});
        return ink;
    }
    WindowHandle window_;
};

// Compares the drawn pixels with a line computed independently, so a shifted end, a gap or a wrong
// pen width each show as a difference.
TEST_F(PenToolsTest, ADraggedLineIsDrawnBetweenTheReleasePixelsWithThePenWidthAtEachDepth) {
    struct Case {
        int bits, width;
    };
    for (const Case c : {Case{1, 1}, Case{8, 1}, Case{24, 1}, Case{8, 3}}) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, width " << c.width);
        ResetPenToolsState();
        Open(c.bits, RasterDrawLineCommand);
        ApplicationDefaults.RasterPenWidth = c.width;
        Drag(ClientOf(10, 12), ClientOf(70, 40));
        Pump();
        const std::set<Pixel> ink = Ink();
        // The ideal line's pixels, one per column, each stamped with the square pen.
        std::set<Pixel> expected;
        // The square pen reaches l pixels left and up and h right and down. Width 1 gives 0 and 0,
        // width 3 gives 1 and 1; an even width leans right and down, as 2 gives l = 0 and h = 1.
        const int h = c.width / 2, l = c.width % 2 == 0 ? h - 1 : h;
        for (int x = 10; x <= 70; ++x) {
            // The drag is 60 across and 28 down, so each column has one row: x = 40 gives 12 + 14
            // = 26. Adding 0.5 before floor rounds to the nearest row.
            const int y = int(std::floor(12 + (x - 10) * 28.0 / 60.0 + 0.5));
            for (int dy = -l; dy <= h; ++dy)
                for (int dx = -l; dx <= h; ++dx)
                    expected.insert({x + dx, y + dy});
        }
        // Bresenham rounds the halves its own way: only the exact-half columns may differ.
        std::set<Pixel> differ;
        std::set_symmetric_difference(ink.begin(), ink.end(), expected.begin(), expected.end(),
                                      std::inserter(differ, differ.begin()));
        // For this drag the remainder of 28 * (x - 10) by 60 is a multiple of 4 and cannot be 30,
        // so no column is an exact half and the two sets have to be equal. Other end points could
        // make use of the allowance.
        for (const auto& [x, y] : differ)
            EXPECT_EQ(std::fmod((x - 10) * 28.0, 60.0), 30.0) << x << "," << y;
        EXPECT_TRUE(ink.count({10, 12}) && ink.count({70, 40}));
        if (c.width == 1) {
            // Columns 10 to 70, both ends included.
            EXPECT_EQ(ink.size(), 61u) << "one pixel a column";
        }
    }
}

// Each shape goes through two rounds on the same raster: a drag broken off by Esc, then a full
// drag taken back by UnDo. Both must end at the bytes saved before the first press.
TEST_F(PenToolsTest, EscDuringADragLeavesTheRasterAndUndoRestoresEachShapeByteForByte) {
    struct Case {
        int tool;
        int solid;
    };
    for (const Case c : {Case{RasterDrawLineCommand, 1}, Case{RasterDrawOrthoLineCommand, 1},
                         Case{RasterDrawRectangleCommand, 0}, Case{RasterDrawRectangleCommand, 1},
                         Case{RasterDrawCircleCommand, 0}, Case{RasterDrawCircleCommand, 1},
                         Case{RasterDrawPointCommand, 1}}) {
        SCOPED_TRACE(c.tool);
        ResetPenToolsState();
        Open(8, c.tool);
        ToolModes.SolidFillOn = c.solid;
        ApplicationDefaults.RasterPenWidth = 2;
        const std::vector<uint8_t> before = Bytes();
        // Esc in the middle of the drag: the band goes and the release draws nothing.
        Press(ClientOf(20, 20));
        Move(ClientOf(40, 30));
        Move(ClientOf(60, 50));
        // The button is still down when Esc arrives, so the release follows as it would from a
        // hand. It must find no band left to turn into a shape.
        Command(EscapeKeyCommand);
        Release(ClientOf(60, 50));
        Pump();
        EXPECT_EQ(Bytes(), before) << "after Esc";
        EXPECT_EQ(PenTools.RubberKind, 0);
        // A finished drag changes the raster; UnDo puts back every byte.
        Drag(ClientOf(20, 20), ClientOf(60, 50));
        Pump();
        EXPECT_NE(Bytes(), before);
        // The drag spans columns 20 to 60 and rows 20 to 50: (20, 35) lies on the left side, (40,
        // 35) well inside, so the inside is white just when the fill is off.
        if (c.tool == RasterDrawRectangleCommand) {
            EXPECT_FALSE(White(20, 35));
            EXPECT_EQ(White(40, 35), c.solid == 0);
        }
        // The drag goes 40 across and 30 down, so the row of the press is kept. The pen of width 2
        // covers that row and the one below it.
        if (c.tool == RasterDrawOrthoLineCommand) {
            // The larger move wins: a horizontal line along row 20.
            for (const auto& [x, y] : Ink())
                EXPECT_TRUE(y == 20 || y == 21) << x << "," << y;
        }
        Command(UndoRasterCommand);
        Pump();
        EXPECT_EQ(Bytes(), before) << "after UnDo";
    }
}

// Looks at the window's own pixels, since a rubber band never reaches the raster. Nothing is
// pumped between the moves, so the band has to be drawn while the sent messages are handled.
TEST_F(PenToolsTest, TheRubberBandFollowsThePointerOnTheViewAndEscTakesItOff) {
    for (const int tool : {RasterDrawLineCommand, RasterDrawRectangleCommand, RasterDrawCircleCommand}) {
        SCOPED_TRACE(tool);
        ResetPenToolsState();
        Open(8, tool, 480, 360); // about a client pixel an image pixel: few pixels to read
        // What the window shows over the part of the view the band crosses.
        auto view = [this] {
            // The area from (15, 15) to (65, 55) leaves five image pixels round the drag on each
            // side, so a piece of the band left behind at its edge is seen too.
            std::vector<platform::gdi::ColorRef> pixels;
            const WindowDc dc(window_);
            const Point a = ClientOf(15, 15), b = ClientOf(65, 55);
            for (int y = a.y; y <= b.y; ++y)
                for (int x = a.x; x <= b.x; ++x)
                    pixels.push_back(platform::gdi::GetPixel(dc.get(), x, y));
            return pixels;
        };
        // The tool cursor follows the pointer too: it stands where the drag will end.
        Move(ClientOf(60, 50), false);
        // Taken with the pointer already at the end of the drag. The last view is read with the
        // pointer at the same place, so the tool cursor looks alike in both and only the band
        // could differ.
        const auto before = view();
        Press(ClientOf(20, 20));
        Move(ClientOf(40, 30));
        const auto first = view();
        Move(ClientOf(60, 50));
        const auto second = view();
        EXPECT_NE(first, before) << "the band is shown";
        EXPECT_NE(second, first) << "and follows the pointer";
        Command(EscapeKeyCommand);
        Release(ClientOf(60, 50));
        EXPECT_EQ(view(), before) << "Esc takes it off";
    }
}

// The same drags as on a raster, but the result is records in the vector work file while the
// raster keeps its bytes. Positions are checked in image coordinates.
TEST_F(PenToolsTest, InVectorEditModeADragAppendsItsShapeToTheDrawing) {
    struct Case {
        int tool;
        int solid;
        std::vector<std::pair<int16_t, int16_t>> records; // type and part of each record
    };
    // A rectangle is four side records, the first of part 1 and the rest of part 2; its type is 26
    // with the fill on and 24 with it off. The other shapes take one record each.
    const std::vector<Case> cases = {
        {VectorDrawLineCommand, 1, {{1, 1}}},
        {VectorDrawRectangleCommand, 1, {{26, 1}, {26, 2}, {26, 2}, {26, 2}}},
        {VectorDrawRectangleCommand, 0, {{24, 1}, {24, 2}, {24, 2}, {24, 2}}},
        {VectorDrawCircleCommand, 0, {{2, 1}}},
        {VectorDrawPointCommand, 1, {{5, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        ResetPenToolsState();
        ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(120, 90, 8, (work / "scan.bmp")), 0);
        // Empties the work file so the record count below is that of this drag alone. VectorOpen
        // is set by hand, as no load or run has opened a drawing.
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Shell.VectorOpen = 1;
        Command(VectorEditModeCommand);
        Command(VectorPenDrawCommand);
        Command(c.tool);
        ViewModes.ShowRaster = ViewModes.ShowVectors = 1;
        ZoomToExtents();
        Command(RefreshViewCommand);
        ASSERT_EQ(ToolModes.VectorEditMode, 1);
        ASSERT_EQ(ToolModes.PointerMode, 0);
        ToolModes.SolidFillOn = c.solid;
        const std::vector<uint8_t> raster = Bytes();
        const Point from = ClientOf(20, 30), to = ClientOf(70, 60);
        Drag(from, to);
        Pump();
        EXPECT_EQ(Bytes(), raster) << "the raster is not drawn on";
        ASSERT_EQ(VectorStore.VectorRecordCount, int64_t(c.records.size()));
        const int32_t offset = ToolCursor.ToolPixelOffset;
        // The expected ends are mapped back from the client points really sent, not taken as 20.5
        // and 30.5. Rounding to whole client points is thereby in both values, which allows a
        // tolerance of 1e-9.
        const ViewPoint a = ClientToImage(from.x - offset, from.y - offset);
        const ViewPoint b = ClientToImage(to.x - offset, to.y - offset);
        for (size_t i = 0; i < c.records.size(); ++i) {
            ASSERT_EQ(ReadVectorRecord(int64_t(i)), 0);
            const VectorRecord& r = VectorStore.VectorRecordBuffer;
            EXPECT_EQ(r.type, c.records[i].first) << i;
            EXPECT_EQ(r.part, c.records[i].second) << i;
        }
        ASSERT_EQ(ReadVectorRecord(0), 0);
        const VectorRecord& r = VectorStore.VectorRecordBuffer;
        // A circle's record starts at a corner of its bounding square, not at the press point.
        if (c.tool != VectorDrawCircleCommand) {
            EXPECT_NEAR(r.x1, a.x, 1e-9);
            EXPECT_NEAR(r.y1, a.y, 1e-9);
        }
        if (c.tool == VectorDrawLineCommand) {
            EXPECT_NEAR(r.x2, b.x, 1e-9);
            EXPECT_NEAR(r.y2, b.y, 1e-9);
        }
        if (c.tool == VectorDrawRectangleCommand) {
            // (x1, y1)-(x2, y1), (x2, y1)-(x2, y2), (x2, y2)-(x1, y2), (x1, y2)-(x1, y1).
            EXPECT_NEAR(r.x2, b.x, 1e-9);
            EXPECT_NEAR(r.y2, a.y, 1e-9);
            // r refers to the one shared record buffer, so this read puts record 3 under it.
            // Checks on record 0 have to come before.
            ASSERT_EQ(ReadVectorRecord(3), 0);
            EXPECT_NEAR(VectorStore.VectorRecordBuffer.x2, a.x, 1e-9);
            EXPECT_NEAR(VectorStore.VectorRecordBuffer.y2, a.y, 1e-9);
        }
        if (c.tool == VectorDrawCircleCommand) {
            // The bounding square of the circle whose diameter is the drag.
            const double d = std::hypot(b.x - a.x, b.y - a.y);
            // The drag is about 50 by 30 pixels, so d is about 58.3 and the square runs from near
            // 16.3 to near 74.7 in x, with its middle near 45.5.
            EXPECT_NEAR(r.x2 - r.x1, d, 1.0);
            EXPECT_NEAR(r.y2 - r.y1, d, 1.0);
            EXPECT_NEAR((r.x1 + r.x2) / 2, (a.x + b.x) / 2, 1.0);
        }
        // The loop's next round opens its raster with no drawing left over from this one.
        CloseVectorWorkFile(true);
        Shell.VectorOpen = 0;
    }
}

TEST_F(PenToolsTest, InVectorEditModeTheArcOfTwoDragsIsAppendedAsItsCentreRadiusAndEnds) {
    struct Case {
        Point third; // the second drag's end, in image pixels
        bool appended;
    };
    // The first two third points lie 30 above and 30 below the middle of the chord and give the
    // same circle. The last one is on the chord's own row, where no circle passes through all
    // three points.
    for (const Case c : {Case{{50, 20}, true}, Case{{50, 80}, true}, Case{{90, 50}, false}}) {
        SCOPED_TRACE(testing::Message() << c.third.x << "," << c.third.y);
        ResetPenToolsState();
        ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(100, 100, 8, (work / "scan.bmp")), 0);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Shell.VectorOpen = 1;
        Command(VectorEditModeCommand);
        Command(VectorPenDrawCommand);
        Command(VectorDrawArcCommand);
        ViewModes.ShowRaster = ViewModes.ShowVectors = 1;
        ZoomToExtents();
        Command(RefreshViewCommand);
        Drag(ClientOf(20, 50), ClientOf(80, 50));
        EXPECT_EQ(VectorStore.VectorRecordCount, 0) << "the chord alone appends nothing";
        Drag(ClientOf(50, 50), ClientOf(c.third.x, c.third.y));
        Pump();
        // The arc is over after the second drag even when nothing was appended, so the next drag
        // starts a new chord.
        EXPECT_EQ(PenTools.ArcSecondClick, 0);
        if (!c.appended) {
            EXPECT_EQ(VectorStore.VectorRecordCount, 0) << "three points in a line";
        } else {
            ASSERT_EQ(VectorStore.VectorRecordCount, 2);
            ASSERT_EQ(ReadVectorRecord(0), 0);
            // Copied, not referenced: the next read overwrites the shared buffer. This record
            // holds the centre in x1 and y1 and the radius in x2; the second holds the two ends of
            // the arc.
            const VectorRecord centre = VectorStore.VectorRecordBuffer;
            ASSERT_EQ(ReadVectorRecord(1), 0);
            const VectorRecord ends = VectorStore.VectorRecordBuffer;
            EXPECT_EQ(centre.type, 3);
            EXPECT_EQ(centre.part, 1);
            EXPECT_EQ(ends.type, 3);
            EXPECT_TRUE(ends.part == 3 || ends.part == 4);
            // Pixel centres: the circle through (20.5, 50.5), (80.5, 50.5) and the third point.
            EXPECT_NEAR(centre.x1, 50.5, 0.6);
            // Both ends lie on the circle of the centre record.
            EXPECT_NEAR(centre.x2, std::hypot(centre.x1 - ends.x1, centre.y1 - ends.y1), 1e-6);
            // The records must agree with each other to 1e-6. Against the image pixels the
            // tolerances are wider, as the pointer stands on whole client points.
            EXPECT_NEAR(centre.x2, std::hypot(centre.x1 - ends.x2, centre.y1 - ends.y2), 1e-6);
            EXPECT_NEAR(std::hypot(c.third.x + 0.5 - centre.x1, c.third.y + 0.5 - centre.y1), centre.x2, 1.0);
            // The left end comes first whether the arc bulges up or down.
            EXPECT_NEAR(ends.x1, 20.5, 0.6);
            EXPECT_NEAR(ends.x2, 80.5, 0.6);
        }
        CloseVectorWorkFile(true);
        Shell.VectorOpen = 0;
    }
}

TEST_F(PenToolsTest, AnArcOfTwoDragsPassesThroughItsChordEndsAndItsThirdPointWithinAPixel) {
    Open(24, RasterDrawArcCommand, 100, 100);
    const std::vector<uint8_t> before = Bytes();
    Drag(ClientOf(20, 50), ClientOf(80, 50)); // the chord
    Pump();
    EXPECT_EQ(Bytes(), before) << "the chord alone draws nothing";
    // Between the two drags this flag is what tells the second one from a new chord.
    EXPECT_EQ(PenTools.ArcSecondClick, 1);
    Drag(ClientOf(50, 50), ClientOf(50, 20)); // the third point, above the chord
    Pump();
    EXPECT_EQ(PenTools.ArcSecondClick, 0);
    const std::set<Pixel> ink = Ink();
    ASSERT_FALSE(ink.empty());
    // The circle through (20, 50), (80, 50) and (50, 20) has its centre at (50, 50) and radius 30.
    for (const auto& [x, y] : ink) {
        EXPECT_LE(std::fabs(std::hypot(x - 50.0, y - 50.0) - 30.0), 1.0) << x << "," << y;
        // One row of slack below the chord's row 50, for rounding at the ends.
        EXPECT_LE(y, 51) << "only the upper half: " << x << "," << y;
    }
    EXPECT_TRUE(ink.count({20, 50}) && ink.count({80, 50}) && ink.count({50, 20}));
    Command(UndoRasterCommand);
    EXPECT_EQ(Bytes(), before);
}

// Follows a triangle from its clicks to each way the menu can end it: closed, left open or
// dropped.
TEST_F(PenToolsTest, APolygonClickedVertexByVertexIsDrawnWhenTheDrawingMenuClosesIt) {
    struct Case {
        int tool;
        unsigned item;
        int solid;
        bool inkExpected, inside, closingSide;
    };
    // Two rules show in the expected values: only a polygon is filled, a polyline stays hollow
    // even with the fill on, and Close adds the side back to the first vertex while Complete does
    // not.
    for (const Case c : {Case{RasterDrawPolygonCommand, kCloseShapeItem, 0, true, false, true},
                         Case{RasterDrawPolygonCommand, kCloseShapeItem, 1, true, true, true},
                         Case{RasterDrawPolylineCommand, kCompleteShapeItem, 1, true, false, false},
                         Case{RasterDrawPolylineCommand, kCloseShapeItem, 1, true, false, true},
                         Case{RasterDrawPolygonCommand, kQuitShapeItem, 1, false, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.tool << " item " << c.item << " solid " << c.solid);
        ResetPenToolsState();
        Open(8, c.tool);
        ToolModes.SolidFillOn = c.solid;
        const std::vector<uint8_t> before = Bytes();
        Click(ClientOf(10, 10));
        Click(ClientOf(60, 10));
        Click(ClientOf(60, 60));
        Click(ClientOf(60, 60)); // the same point again adds no side
        ASSERT_EQ(PenTools.ShapeVertices.size(), 3u);
        EXPECT_EQ(Bytes(), before) << "nothing is drawn into the raster while clicking";
        ASSERT_TRUE(Interfaces().FigureInProgress && Interfaces().FigureInProgress());
        platform::headless::ScriptedUser menuUser;
        // The choice is queued before the right button is released, because the menu opens while
        // that message is being handled and needs its answer then.
        menuUser.ChooseInNextPopupMenu(c.item);
        SendMessage(window_, WM_RBUTTONUP, 0, MakeLParam(ClientOf(30, 30).x, ClientOf(30, 30).y));
        Pump();
        EXPECT_FALSE(PenShapeInProgress());
        EXPECT_EQ(Bytes() != before, c.inkExpected);
        // After Quit there is no ink to look at and no step of this shape to undo.
        if (!c.inkExpected) continue;
        EXPECT_FALSE(White(35, 10)) << "first side";
        EXPECT_FALSE(White(60, 35)) << "second side";
        // The vertices (10, 10), (60, 10) and (60, 60) put (35, 35) in the middle of the closing
        // side, while (50, 20) lies off all three sides.
        EXPECT_EQ(!White(35, 35), c.closingSide) << "closing side";
        EXPECT_EQ(!White(50, 20), c.inside) << "inside";
        Command(UndoRasterCommand);
        EXPECT_EQ(Bytes(), before);
    }
}

TEST_F(PenToolsTest, EscDropsAPolygonBeingClickedAndTheRasterStaysAsItWas) {
    Open(1, RasterDrawPolygonCommand);
    const std::vector<uint8_t> before = Bytes();
    Click(ClientOf(10, 10));
    Click(ClientOf(50, 10));
    Click(ClientOf(50, 50));
    ASSERT_TRUE(PenShapeInProgress());
    Command(EscapeKeyCommand);
    Pump();
    EXPECT_FALSE(PenShapeInProgress());
    // Esc has to clear this flag as well as the pen's own state; a figure left marked here would
    // outlive its vertices.
    EXPECT_EQ(ToolSelection.ShapeInProgress, 0);
    EXPECT_EQ(Bytes(), before);
}

TEST_F(PenToolsTest, TheTextToolDrawsTheTypedLinesIntoTheRasterAndCancelDrawsNothing) {
    Open(8, RasterDrawTextCommand, 200, 120);
    ASSERT_EQ(ToolModes.TextTool, 1);
    const std::vector<uint8_t> before = Bytes();
    {
        platform::headless::ScriptedUser user;
        // Text is typed before Cancel, so the test shows that it is thrown away and not merely
        // that an empty box draws nothing.
        user.OnDialog("RASTERSTRINGIN").Type(1000, "Cancelled").Press(IDCANCEL);
        Click(ClientOf(20, 60));
        Pump();
    }
    EXPECT_EQ(Bytes(), before);
    {
        platform::headless::ScriptedUser user;
        // Button 3 takes the line and brings the dialog up again, hence a second scripted answer
        // for the same dialog. Both must be in place before the click that opens the first.
        user.OnDialog("RASTERSTRINGIN").Type(1000, "Pen").Press(3); // New Line
        user.OnDialog("RASTERSTRINGIN").Type(1000, "Text").Press(IDOK);
        Click(ClientOf(20, 50));
        Pump();
        EXPECT_TRUE(user.Problems().empty());
    }
    const std::set<Pixel> ink = Ink();
    ASSERT_FALSE(ink.empty());
    // The first line stands on row 50 from column 20; the second one 27 + 4 rows below it.
    bool first = false, second = false;
    for (const auto& [x, y] : ink) {
        EXPECT_GE(x, 19);
        // The lowest row allowed is 50 + 31 + 1 = 82, one row of slack under the second line's
        // base; column 19 gives the same slack on the left. Rows 51 to 54 count for neither line.
        EXPECT_LE(y, 50 + 31 + 1);
        if (y <= 50) first = true;
        if (y > 50 + 4) second = true;
    }
    EXPECT_TRUE(first && second);
    // Both lines are one undo step.
    Command(UndoRasterCommand);
    EXPECT_EQ(Bytes(), before);
}

} // namespace

namespace {

// In vector edit mode the same tool opens another dialog, and its text becomes an entry in the
// string table in place of pixels.
TEST_F(PenToolsTest, InVectorEditModeTheTextToolTypesAStringAtTheClick) {
    ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(200, 120, 8, (work / "scan.bmp")), 0);
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    Shell.VectorOpen = 1;
    ApplicationDefaults.OcrDisplayMode = 1;
    Command(VectorEditModeCommand);
    Command(VectorPenDrawCommand);
    Command(VectorDrawTextCommand);
    ViewModes.ShowRaster = ViewModes.ShowVectors = 1;
    ZoomToExtents();
    Command(RefreshViewCommand);
    ASSERT_EQ(ToolModes.TextTool, 1);
    ASSERT_EQ(ToolModes.VectorEditMode, 1);
    const std::vector<uint8_t> raster = Bytes();
    {
        platform::headless::ScriptedUser user;
        user.OnDialog("OCRStringIn").Type(1000, "Cancelled").Press(IDCANCEL);
        Click(ClientOf(20, 60));
        Pump();
        EXPECT_TRUE(user.Problems().empty());
    }
    // TextStringLast is the index of the last string, so -1 is an empty table and 0 after the
    // second click means exactly one string.
    EXPECT_EQ(TextStrings.TextStringLast, -1);
    {
        platform::headless::ScriptedUser user;
        user.OnDialog("OCRStringIn").Type(1000, "Typed").Press(IDOK);
        Click(ClientOf(20, 60));
        Pump();
        EXPECT_TRUE(user.Problems().empty());
    }
    ASSERT_EQ(TextStrings.TextStringLast, 0);
    std::string text;
    TextFontRecord font;
    ASSERT_TRUE(ReadTextString(0, &text, &font));
    EXPECT_EQ(text, "Typed");
    // The click aims at the pixel centre (20.5, 60.5); 1.5 leaves room for that half pixel and for
    // rounding to client points.
    EXPECT_NEAR(TextStrings.TextStringTable[0].BoxLeft, 20, 1.5);
    EXPECT_NEAR(TextStrings.TextStringTable[0].OriginY, 60, 1.5);
    EXPECT_EQ(Bytes(), raster) << "the string is no raster text";
}

} // namespace
