// Palette > Select Color Layers: clicks on cells and strips select used colours only, OK makes them
// the colour layers, Cancel leaves the layers as they were, a true-colour raster is reduced first
// and the reduction undone on Cancel.
#include "document_fixture.h"

#include "platform/gdi/dib.h"
#include "platform/gdi/gdi.h"
#include "shell/app/command_ids.h"
#include "shell/commands/colour_layers_commands.h"
#include "shell/commands/palette_commands.h"
#include "shell/commands/raster_edit_commands.h"
#include "vectorize/driver/state.h"
#include "vectorize/tracking/state.h"

#include <vector>

namespace {

namespace ui = platform::ui;
namespace gdi = platform::gdi;
using gdi::RgbQuad;
using platform::headless::ScriptedUser;

// Drives the dialog by real mouse messages at places computed from its own grid, and reads the
// selection back from the pixels it draws.
class ColourLayersCommand : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterColourLayersCommands();
        // The base SetUp leaves no handlers registered, so a stub that just returns 0 answers
        // UnpickCommand here.
        RegisterCommandHandler(UnpickCommand, [](ui::WindowHandle) { return 0; });
    }

    // A command without a handler fails the test at once, apart from the handler's own result,
    // which is returned for the caller to check.
    int Send(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }

    // An 8-bit raster using entries 0 .. 5 of a 256-entry table (entry e is (10 e, 20, 30)).
    void OpenSixColours() {
        // The 24 by 6 pixels are shared evenly by six entries, so each is used 144 / 6 = 24 times;
        // the layer counts checked later rest on this.
        OpenPatternRaster(24, 6, 8, "six.bmp");
        std::vector<RgbQuad> table(256, RgbQuad{255, 255, 255, 0});
        for (int e = 0; e < 6; ++e)
            table[size_t(e)] = RgbQuad{30, 20, uint8_t(10 * e), 0};
        auto& info = WorkingRaster.BitMapInfo;
        info.bmiColors = table;
        info.bmiHeader.biClrUsed = info.bmiHeader.biClrImportant = 256;
        (void)gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, 256, table.data());
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 24; ++x)
                WorkingRaster.RasterBits[int64_t(y) * WorkingRaster.RasterStride + x] = uint8_t(x % 6);
    }

    // Rows and columns 0 to 15 are the cells. Index 16 falls half a cell beyond the grid, which is
    // where the strips lie: column 16 is right of a row, row 16 below a column, and both together
    // the corner.
    static gdi::Point CellCentre(ui::WindowHandle dialog, int row, int column) {
        const ColourLayerGrid g = ColourLayerGridOf(dialog);
        return gdi::Point{g.x0 + column * g.cw + g.cw / 2, g.y0 + row * g.ch + g.ch / 2};
    }
    static void ClickAt(ui::WindowHandle dialog, gdi::Point p) {
        (void)ui::SendMessage(dialog, ui::WM_LBUTTONDOWN, 0, ui::MakeLParam(p.x, p.y));
        (void)ui::SendMessage(dialog, ui::WM_LBUTTONUP, 0, ui::MakeLParam(p.x, p.y));
    }
    // The frame pixel one unit inside a cell's top-left corner.
    static gdi::ColorRef FrameOf(ui::WindowHandle dialog, int entry) {
        const ColourLayerGrid g = ColourLayerGridOf(dialog);
        // The grid has 16 entries to a row, so entry 37 sits in column 5 of row 2. The offsets are
        // scaled by sx and sy to follow the dialog's size.
        const int x = g.x0 + (entry % 16) * g.cw + int(1 * g.sx), y = g.y0 + (entry / 16) * g.ch + int(10 * g.sy);
        const gdi::DcHandle dc = ui::GetDC(dialog);
        const gdi::ColorRef c = gdi::GetPixel(dc, x, y);
        (void)ui::ReleaseDC(dialog, dc);
        return c;
    }
    static bool Activated(ui::WindowHandle dialog) { return ui::IsDlgButtonChecked(dialog, ColourLayersActivatedId) == 1; }
};

// Selection is tracked through the frame colour, black meaning selected. The scripted steps run
// while Send has the dialog open, so they come before the checks that follow it.
TEST_F(ColourLayersCommand, ClicksSelectUsedColoursAndOkMakesThemTheLayers) {
    OpenSixColours();
    ScriptedUser user;
    user.OnDialog("SELECTCOLOURLAYERS")
        .Click(ColourLayersActivatedId)
        .Inspect([&](ui::WindowHandle dialog) {
            EXPECT_FALSE(Activated(dialog)) << "no colour chosen: separation stays off";
            ClickAt(dialog, CellCentre(dialog, 0, 2));
            EXPECT_EQ(FrameOf(dialog, 2), gdi::Rgb(0, 0, 0));
            EXPECT_TRUE(Activated(dialog));
            // The switch is already on while the dialog is still open, before OK is pressed.
            EXPECT_EQ(VectorizeBuffers.ColourSelectOn, 1);
            ClickAt(dialog, CellCentre(dialog, 0, 10)); // unused: nothing
            // The strip right of row 0 toggles the used entries of that row: 2 off, the others on.
            ClickAt(dialog, CellCentre(dialog, 0, 16));
            // Each used entry is flipped on its own, so the row goes from {2} to {0, 1, 3, 4, 5}.
            // The column strip then takes 5 out, leaving {0, 1, 3, 4}.
            EXPECT_NE(FrameOf(dialog, 2), gdi::Rgb(0, 0, 0));
            EXPECT_EQ(FrameOf(dialog, 4), gdi::Rgb(0, 0, 0));
            // The strip below column 5 toggles entry 5 back off.
            ClickAt(dialog, CellCentre(dialog, 16, 5));
            EXPECT_NE(FrameOf(dialog, 5), gdi::Rgb(0, 0, 0));
        })
        .Press(ui::IDOK);
    EXPECT_EQ(Send(SelectColourLayersCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    for (int e = 0; e < 256; ++e) {
        const bool on = e == 0 || e == 1 || e == 3 || e == 4;
        // The sign marks a layer: a negative value is a chosen colour, and its size remains the
        // number of pixels.
        EXPECT_EQ(RunDriver.ColourLayerTable[size_t(e)] < 0, on) << e;
    }
    EXPECT_EQ(RunDriver.ColourLayerTable[3], -24) << "the layer keeps its pixel count";
    EXPECT_EQ(VectorizeBuffers.ColourSelectOn, 1);

    // Opened again: the layers are shown selected; the corner strip toggles every used entry;
    // Cancel leaves the layers as they were.
    ScriptedUser again;
    again.OnDialog("SELECTCOLOURLAYERS")
        .Inspect([&](ui::WindowHandle dialog) {
            EXPECT_TRUE(Activated(dialog));
            EXPECT_EQ(FrameOf(dialog, 3), gdi::Rgb(0, 0, 0));
            // Flipping the used entries turns {0, 1, 3, 4} into {2, 5}, so Cancel has a real
            // change to discard.
            ClickAt(dialog, CellCentre(dialog, 16, 16));
            EXPECT_NE(FrameOf(dialog, 3), gdi::Rgb(0, 0, 0));
            EXPECT_EQ(FrameOf(dialog, 2), gdi::Rgb(0, 0, 0));
        })
        .Press(ui::IDCANCEL);
    EXPECT_EQ(Send(SelectColourLayersCommand), 0);
    EXPECT_TRUE(again.Problems().empty());
    EXPECT_EQ(RunDriver.ColourLayerTable[3], -24);
    EXPECT_EQ(RunDriver.ColourLayerTable[2], 24) << "an entry that is no layer keeps its count too";
    EXPECT_EQ(VectorizeBuffers.ColourSelectOn, 1);
}

TEST_F(ColourLayersCommand, ATrueColourRasterIsReducedFirstAndCancelUndoesIt) {
    // With no raster open the command returns -1 and explains itself in a message box, without
    // opening the dialog.
    EXPECT_EQ(Send(SelectColourLayersCommand), -1);
    ASSERT_EQ(ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(ui::MessageBoxLog()[0].text, "No Raster File Loaded");
    EXPECT_EQ(ui::MessageBoxLog()[0].caption, "Raster Error");

    OpenPatternRaster(20, 8, 24, "photo.bmp");
    // A full copy of the bits, stride padding included, is taken because the reduction replaces
    // the raster that WorkingRaster points to.
    const std::vector<uint8_t> before(WorkingRaster.RasterBits, WorkingRaster.RasterBits + WorkingRaster.RasterStride * 8);
    ScriptedUser user;
    int grid = 0;
    user.OnDialog("SELECTCOLOURLAYERS")
        .Inspect([&](ui::WindowHandle) { grid = int(WorkingRaster.BitMapInfo.bmiHeader.biClrImportant); })
        .Press(ui::IDCANCEL);
    EXPECT_EQ(Send(SelectColourLayersCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    // A colour count above zero while the dialog was open shows that it worked on the reduced
    // raster, so the equality below proves an undo and not that nothing happened.
    EXPECT_GT(grid, 0);
    EXPECT_EQ(std::vector<uint8_t>(WorkingRaster.RasterBits, WorkingRaster.RasterBits + WorkingRaster.RasterStride * 8),
              before);
    EXPECT_EQ(WorkingRaster.ColorTable24, 0);
}

} // namespace
