// File > Vector > Rasterize (494) and the RASTERIZE keywords' request and naming: refused without a
// drawing, painted into the open raster, or into a new blank raster of the drawing's size.
#include "document_fixture.h"

#include "core/raster/pixel_access.h"
#include "core/raster/view_rect.h"
#include "platform/gdi/dib.h"
#include "shell/app/command_ids.h"
#include "shell/app/mode_view_commands.h"
#include "shell/app/tool_modes.h"
#include "shell/commands/raster_edit_commands.h"

namespace {

// Sends RasterizeVectorsCommand through the command table and judges the painting by counting ink
// pixels in the working raster. SetUp registers three handler families after the base fixture's
// own set-up, since DispatchCommand needs a handler to run. The tests hand over their input in
// shared global state such as WorkingRaster, PixelAccess, NewRasterRequest and Shell, so it has to
// be in place before the dispatch, which carries just a window and a command number.
class RasterizeCommand : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterFileCommands();
        RegisterModeAndViewCommands();
        RegisterRasterEditCommands();
    }
    // Walks the header's width by the raster's height, so padding bytes at the row ends are not
    // counted, and adds one for each pixel where TestRasterPixel gives 1.
    static int InkPixels() {
        int n = 0;
        const int height = int(RasterHeight());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < WorkingRaster.BitMapInfo.bmiHeader.biWidth; ++x)
                n += TestRasterPixel(x, y, WorkingRaster.RasterBits) == 1;
        return n;
    }
};

TEST_F(RasterizeCommand, WithoutADrawingItIsRefused) {
    int result = 0;
    ASSERT_TRUE(DispatchCommand(window_, RasterizeVectorsCommand, &result));
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(Logged("Vector File not currently opened"));
}

TEST_F(RasterizeCommand, TheDrawingIsPaintedIntoTheOpenRaster) {
    OpenPatternRaster(160, 120, 8, work_ / "plan.tif");
    // A white raster, so only the drawing's lines are ink afterwards.
    std::fill(WorkingRaster.RasterBits, WorkingRaster.RasterBits + size_t(WorkingRaster.RasterStride) * 120,
              0xFF);
    // The pixels hold index 255, so that entry must be white, while entry 0 stays black for the
    // lines. The header's table and the DC's table are separate copies and both have to be set.
    for (auto& c : WorkingRaster.BitMapInfo.bmiColors)
        c = {255, 255, 255, 0};
    WorkingRaster.BitMapInfo.bmiColors[0] = {0, 0, 0, 0};
    (void)platform::gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, 256,
                                          WorkingRaster.BitMapInfo.bmiColors.data());
    const int before = InkPixels();
    OpenDrawing("plan.dxf", 1);
    PixelAccess.ViewRect = {0, 0, 159, 119};
    PixelAccess.ActiveColorIndex = -1;
    // Starts at the failure value, so the 0 expected below must come from the handler.
    int result = -1;
    ASSERT_TRUE(DispatchCommand(window_, RasterizeVectorsCommand, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(before, 0);
    EXPECT_GE(InkPixels(), 100); // the line from (10, 20) to (110, 20)
    EXPECT_EQ(Status.ProgressSteps, 0);
    // The painting is a raster edit: UnDo gives the white raster back byte for byte.
    ASSERT_EQ(ToolModes.RasterEditMode, 1);
    result = -1;
    ASSERT_TRUE(DispatchCommand(window_, UndoRasterCommand, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(InkPixels(), 0);
}

TEST_F(RasterizeCommand, WithoutARasterTheKeywordsRequestADrawingSizedBlankRaster) {
    OpenDrawing("plan.dxf", 1);
    RasterDocumentNames.VectorFileTitle = "plan.dxf";
    Shell.CommandFileRunning = 1;
    PrepareRasterizeRequest(4);
    // The line's far end is (110, 20); counting from pixel 0, that takes 110 + 1 columns and 20 +
    // 1 rows.
    EXPECT_EQ(NewRasterRequest.Width, 111);
    EXPECT_EQ(NewRasterRequest.Height, 21);
    EXPECT_EQ(NewRasterRequest.BitsPerPixel, 4);
    EXPECT_EQ(NewRasterRequest.Dpi, 100);
    int result = -1;
    ASSERT_TRUE(DispatchCommand(window_, RasterizeVectorsCommand, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Shell.RasterOpen, 1);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 4);
    PixelAccess.ActiveColorIndex = -1;
    EXPECT_GE(InkPixels(), 100);
}

TEST_F(RasterizeCommand, TheRasterIsNamedAfterTheDrawing) {
    struct Case {
        const char* title;
        bool repeat;
        const char* name;
    };
    ApplicationDefaults.BatchDestinationDirectory = "/out/";
    // The text after the last dot is what gets replaced, so "plan.v2.dxf" keeps its ".v2". With
    // repeat set, the batch directory is put in front as it stands, its closing slash included.
    for (const Case c : {Case{"plan.dxf", false, "plan.bmp"}, Case{"plan.v2.dxf", false, "plan.v2.bmp"},
                         Case{"plan", false, ".bmp"}, Case{"plan.dxf", true, "/out/plan.bmp"}}) {
        RasterDocumentNames.VectorFileTitle = c.title;
        NameRasterizedRaster(c.repeat);
        EXPECT_EQ(RasterDocumentNames.RasterFileName, c.name) << c.title;
    }
}

} // namespace
