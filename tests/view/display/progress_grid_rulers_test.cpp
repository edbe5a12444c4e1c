// The ten-step progress bar, the grid, the rulers with their cursor marks and the cursor read-out.
#include "tests/view/display/view_fixture.h"

#include "raster_formats/state.h"
#include "view/display/grid_rulers.h"
#include "view/display/progress_bar.h"

#include <gtest/gtest.h>

namespace morvanta::test {
namespace {

using platform::gdi::Rect;

// Drives the progress bar, the grid and the rulers directly and checks what they leave behind, as
// pixels read back from the window surface or as values and texts in the global records. A test
// sets the records that the drawing code reads, makes a window and opens a raster where it needs
// them, and then calls the function under test without sending a paint message. Drawing tests
// compare single pixels with fixed colours or whole copies of the surface with each other. The
// number and text tests need no window.
class ProgressBarTest : public ViewTest {
  protected:
    // The right end of the blue part along the bar's middle row (the bar's left edge when none).
    int BlueEnd() const {
        const Rect& r = ProgressBar.ProgressRect;
        const int y = (r.top + r.bottom) / 2;
        int x = r.left;
        // The limit of 80 lies past the full width of 70, so a bar that wrongly took an eleventh
        // step would read as 77 and not be cut off at a passing value.
        while (x < r.left + 80 && SurfacePixel(x, y) == 0x0000FF)
            ++x;
        return x - r.left;
    }
    uint32_t At(int dx) const {
        const Rect& r = ProgressBar.ProgressRect;
        return SurfacePixel(r.left + dx, (r.top + r.bottom) / 2);
    }
};

TEST_F(ProgressBarTest, StepsGrowSevenPixelsAndStayFull) {
    MakeWindow(1200, 700);
    ShowProgressStep(0);
    // The handle is empty, yet the pixels are read from the window surface straight afterwards, so
    // the paint has to reach that surface without a context from the caller.
    PaintProgressBar({});
    EXPECT_EQ(At(0), 0xC0C0C0u);
    EXPECT_EQ(At(69), 0xC0C0C0u);
    // One call more than the bar has steps: call 3 ends at 21, call 10 at 70, and call 11 must
    // stay at 70.
    for (int call = 1; call <= 11; ++call) {
        ShowProgressStep(1);
        PaintProgressBar({});
        EXPECT_EQ(BlueEnd(), 7 * std::min(call, 10)) << call;
    }
    EXPECT_EQ(ProgressBar.ProgressStepCount, 10);
    EXPECT_EQ(ProgressBar.ProgressRect.right - ProgressBar.ProgressRect.left, 70);
    EXPECT_EQ(ProgressBar.ProgressRect.top, 700 - 21);
    EXPECT_EQ(ProgressBar.ProgressRect.bottom, 700 - 5);
}

TEST_F(ProgressBarTest, FillResetAndOtherModes) {
    MakeWindow(1200, 700);
    // Mode 2 fills the bar in one call, whatever the count was before.
    ShowProgressStep(2); // without a reset first
    PaintProgressBar({});
    EXPECT_EQ(BlueEnd(), 70);
    ShowProgressStep(1);
    PaintProgressBar({});
    EXPECT_EQ(BlueEnd(), 70);
    ShowProgressStep(0);
    PaintProgressBar({});
    EXPECT_EQ(BlueEnd(), 0);
    EXPECT_EQ(At(35), 0xC0C0C0u);
    ShowProgressStep(5); // acts as a step
    PaintProgressBar({});
    EXPECT_EQ(BlueEnd(), 7);
    // One step covers columns 0 to 6, so column 7 is the first that must still be grey.
    EXPECT_EQ(At(7), 0xC0C0C0u);
}

class GridRulersTest : public ViewTest {};

TEST_F(GridRulersTest, TickStepsAndLengths) {
    // The two answers, 9 for the wide view and 1 for the small one, are the tick steps used as e
    // in the table below.
    EXPECT_EQ(RulerTickStep(0, 0, 999, 599), 9);
    EXPECT_EQ(RulerTickStep(0, 0, 150, 199), 1);
    // A multiple of ten steps gets the longest tick, the half-way value a middle one, other
    // multiples a short one, and a value off the step none. With step 9, 90 gives 10, 45 gives 7,
    // 9 gives 4 and 10 gives 0.
    struct Case {
        int v, e, length;
    };
    for (Case c :
         {Case{0, 9, 10}, {90, 9, 10}, {45, 9, 7}, {9, 9, 4}, {10, 9, 0}, {10, 1, 10}, {5, 1, 7}, {3, 1, 4}})
        EXPECT_EQ(RulerTickLength(c.v, c.e), c.length) << c.v << "/" << c.e;
}

TEST_F(GridRulersTest, LabelsAndReadOutByRulerType) {
    WorkingRaster.RasterDpi[0] = 200;
    struct Case {
        int type, measure;
        std::string label300, corner, readout;
    };
    // With measure 10, ruler type 3 works from the tie point: 1000 + (300 - 100) * 0.5 = 1100.
    // With measure 1 only the scale counts: 300 * 0.5 = 150. The y value is 50.5 * 2 = 101 in
    // both.
    ExportScaleSettings.GeRasTiePtX = 100;
    ExportScaleSettings.ScalAdjustX = 0.5;
    ExportScaleSettings.GeoModelTieX = 1000;
    ExportScaleSettings.ScalAdjustY = 2;
    // At 200 dots per inch, column 300 is 300 / 200 = 1.50 inches or 1.50 * 2.54 = 3.81
    // centimetres, and row 50.5 is 0.2525 inches, shown as 0.25.
    const Case cases[] = {
        {0, 1, "300", " Px", "300.00, 50.50"},    {1, 1, "1.50", " In", "1.50, 0.25"},
        {2, 1, "3.81", "Cm", "3.81, 0.64"},       {3, 10, "1100.00", "Ex", "1100.00, 101.00"},
        {3, 1, "150.00", "Ex", "150.00, 101.00"},
    };
    for (const Case& c : cases) {
        GridRuler.RulerType = c.type;
        ExportScaleSettings.MeasureType = c.measure;
        EXPECT_EQ(RulerLabel(300, 0), c.label300) << c.type;
        EXPECT_EQ(RulerCornerText(), c.corner) << c.type;
        EXPECT_EQ(FormatCursorCoordinates(300, 50.5), c.readout) << c.type;
    }
}

TEST_F(GridRulersTest, CursorReadOutCountsTheRasterEdgesAsInside) {
    MakeWindow(800, 600);
    OpenRaster(500, 400);
    platform::ui::WindowDc dc(window_);
    ClipToRasterView(dc.get());
    const Rect d = ViewMappingState.RasterDeviceRect;
    ShowCursorCoordinates(dc.get(), d.left, d.top);
    EXPECT_EQ(Status.MessageText, "0.00, 0.00");
    // A marker text: if it is still there after the next call, a point outside the raster has
    // written nothing.
    ShowStatusMessage("kept");
    ShowCursorCoordinates(dc.get(), d.left - 1, d.top);
    EXPECT_EQ(Status.MessageText, "kept");
    // The right and bottom edges count as inside here, unlike the usual half-open reading of a
    // rectangle.
    ShowCursorCoordinates(dc.get(), d.right, d.bottom);
    EXPECT_NE(Status.MessageText, "kept");
}

TEST_F(GridRulersTest, GridLinesAtMultiplesOfTheSpacing) {
    MakeWindow(800, 600);
    OpenRaster(200, 200);
    PixelAccess.ViewRect = {0, 0, 79, 79};
    UpdateViewRect({});
    ApplicationDefaults.GridSnapSpacing = 8;
    VectorDrawingState.GridSnapOn = 1;
    platform::ui::WindowDc dc(window_);
    ClipToRasterView(dc.get());
    DrawGrid(dc.get(), 0, 0, 79, 79);
    // Row 20.5 lies between the horizontal lines at 16 and 24, so only a vertical line can colour
    // these two pixels. Column 16 is a multiple of 8 and column 20 is half way to the next.
    const ViewPoint at16 = ImageToClient(16, 20.5);
    const ViewPoint at20 = ImageToClient(20, 20.5);
    EXPECT_EQ(SurfacePixel(int(at16.x), int(at16.y)), 0xD0D0D0u);
    EXPECT_NE(SurfacePixel(int(at20.x), int(at20.y)), 0xD0D0D0u);
    // A view of more than 100 spacings both ways draws none.
    ReleaseRasterImageHandle();
    OpenRaster(2000, 2000);
    ApplicationDefaults.GridSnapSpacing = 0.0625; // drawn at 1 pixel
    PixelAccess.ViewRect = {0, 0, 1999, 1999};
    UpdateViewRect({});
    int w = 0, h = 0;
    // The surface may still hold the first grid, so the test compares it before and after the call
    // and does not look for grid colours.
    const auto before = SurfaceRgb(&w, &h);
    DrawGrid(dc.get(), 0, 0, 1999, 1999);
    EXPECT_EQ(SurfaceRgb(&w, &h), before);
}

TEST_F(GridRulersTest, RulerMarksMoveWithoutTraces) {
    MakeWindow(800, 600);
    OpenRaster(500, 400);
    ViewModes.RulerOn = 1;
    // The rulers take room from the view area, so the layout and then the mapping are worked out
    // again before anything is drawn.
    ComputeMainLayout(800, 600);
    UpdateViewRect({});
    platform::ui::WindowDc dc(window_);
    DrawRulers(dc.get(), 0, 0, 499, 399);
    int w = 0, h = 0;
    const auto painted = SurfaceRgb(&w, &h);
    EXPECT_EQ(GridRuler.RulerMarksShown, 0);
    DrawRulerMarks(dc.get(), 200, 300);
    const auto marked = SurfaceRgb(&w, &h);
    EXPECT_NE(marked, painted); // the first marks show at once
    DrawRulerMarks(dc.get(), 200, 300);
    EXPECT_EQ(SurfaceRgb(&w, &h), marked); // the same point draws nothing
    // The marks go away and come back to the first point. Any trace left at 250, 320 would make
    // the surface differ from the copy taken earlier.
    DrawRulerMarks(dc.get(), 250, 320);
    DrawRulerMarks(dc.get(), 200, 300);
    EXPECT_EQ(SurfaceRgb(&w, &h), marked); // moved and back: the old marks are gone
    DrawRulerMarks(dc.get(), -1, -1);
    EXPECT_EQ(GridRuler.LastRulerMark, (platform::gdi::Point{-1, -1}));
    EXPECT_EQ(SurfaceRgb(&w, &h), marked); // forgetting draws nothing
}

TEST_F(GridRulersTest, InchesWithoutResolutionFallBackToPixels) {
    MakeWindow(800, 600);
    OpenRaster(500, 400);
    WorkingRaster.RasterDpi[0] = 0;
    GridRuler.RulerType = 2;
    ViewModes.RulerOn = 1;
    ComputeMainLayout(800, 600);
    platform::ui::WindowDc dc(window_);
    DrawRulers(dc.get(), 0, 0, 499, 399);
    // Type 2 needs the resolution, which is 0 here, so DrawRulers changes the record itself to
    // type 0, the pixel ruler.
    EXPECT_EQ(GridRuler.RulerType, 0);
}

} // namespace
} // namespace morvanta::test
