// Raster Edit commands: raster changes made through their commands are undone by UnDo (280) byte
// for byte, the undo restriction, Clear Buffers and the paste options.
#include "document_fixture.h"

#include "core/raster/pixel_access.h"
#include "core/raster/view_rect.h"
#include "core/undo/state.h"
#include "platform/gdi/dib.h"
#include "platform/ui/common_dialogs.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_edit/raster_pen.h"
#include "shell/app/command_ids.h"
#include "shell/app/main_window.h"
#include "shell/app/mode_view_commands.h"
#include "shell/commands/palette_commands.h"
#include "shell/commands/raster_edit_commands.h"

#include "core/raster/raster_save_types.h"
#include "raster_formats/state.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Drives raster edits by command id against small generated rasters and checks what they leave in
// the global raster, buffer, selection and undo state. A test opens a raster, takes a snapshot of
// its pixels, sends a command and compares again, often after UnDo. UnDo acts only while Raster
// Edit mode is on, so that mode has to be set, by an edit or by its own command, before a step can
// be taken back. The tile tests add files on disk and an open dialog that the fixture answers.
class RasterEditCommands : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterModeAndViewCommands();
        RegisterPaletteCommands();
        RegisterRasterEditCommands();
        RegisterCommandHandler(UnpickCommand, [](platform::ui::WindowHandle) { return 0; });
    }
    // A dispatch gives two answers: whether the id was taken, and the handler's own return value.
    // If the id was not taken the test is marked failed but runs on, with result at its starting 0
    // unless something was written to it.
    int Send(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
    // Every pixel's value, row by row (the padding at the row ends is no part of the image).
    static std::vector<uint32_t> Pixels() {
        const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
        std::vector<uint32_t> values;
        // The 64-bit row counter keeps the row offset in 64 bits. Pixel (x, y) ends up at index y
        // * biWidth + x, which the tests use to look up single pixels.
        for (int64_t y = 0; y < RasterHeight(); ++y)
            for (int x = 0; x < h.biWidth; ++x)
                values.push_back(ReadRowPixel(WorkingRaster.RasterBits + y * WorkingRaster.RasterStride, x,
                                              h.biBitCount));
        return values;
    }
};

TEST_F(RasterEditCommands, ColourChangesAreUndoneToTheSameBytesAndTable) {
    struct Case {
        int bits;
        int command;
    };
    for (const Case c : {Case{24, ReduceColoursAuto16Command}, Case{8, GrayScalePaletteCommand},
                         Case{8, ReduceColoursAuto4Command}, Case{4, AutoCadPaletteCommand}}) {
        SCOPED_TRACE(c.command);
        OpenPatternRaster(37, 15, c.bits, "scan.bmp");
        const std::vector<uint32_t> pixels = Pixels();
        const auto table = WorkingRaster.BitMapInfo.bmiColors;
        const auto used = WorkingRaster.BitMapInfo.bmiHeader.biClrUsed;
        ASSERT_EQ(Send(c.command), 0);
        // The command must have altered the pixels or the table. Without this check a command that
        // did nothing would pass the comparisons after UnDo.
        ASSERT_NE(Pixels() == pixels && WorkingRaster.BitMapInfo.bmiColors == table, true);
        EXPECT_EQ(Startup.RasterSaved, 0);
        ASSERT_EQ(ToolModes.RasterEditMode, 1);
        EXPECT_EQ(Send(UndoRasterCommand), 0);
        EXPECT_EQ(Pixels(), pixels);
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiColors, table);
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biClrUsed, used);
        EXPECT_EQ(WorkingRaster.ColorTable24, 0);
        EXPECT_FALSE(ImageBuffers.EditBuffer.Exists());
    }
}

// UnDo returns 0 here as it does when it restores something, so the return value cannot tell the
// two apart. The unchanged pixels and the surviving edit buffer show that the step was neither
// applied nor used up.
TEST_F(RasterEditCommands, UndoOutsideRasterEditModeChangesNothing) {
    OpenPatternRaster(20, 10, 8, "scan.bmp");
    ASSERT_EQ(Send(GrayScalePaletteCommand), 0);
    const std::vector<uint32_t> changed = Pixels();
    ToolModes.RasterEditMode = 0;
    EXPECT_EQ(Send(UndoRasterCommand), 0);
    EXPECT_EQ(Pixels(), changed);
    EXPECT_TRUE(ImageBuffers.EditBuffer.Exists());
}

TEST_F(RasterEditCommands, RestrictionTogglesAndForgetsTheFiledSteps) {
    OpenPatternRaster(20, 10, 8, "scan.bmp");
    ToolModes.RasterEditMode = 1;
    ASSERT_EQ(SaveRasterEdit(0, 0, 3, 3), 0);
    ASSERT_EQ(SaveRasterEdit(0, 0, 5, 5), 0);
    // The second save moves the first step into the ring and Slot to 1, while the newest stays in
    // the edit buffer. The later check for 0 means something only because Slot was above 0 here.
    ASSERT_EQ(UndoFiles.RasterUndoRing.Slot, 1);
    EXPECT_EQ(Send(ToggleRasterUndoRestrictionCommand), 0);
    EXPECT_EQ(UndoFiles.RasterUndoRestricted, 1);
    EXPECT_EQ(UndoFiles.RasterUndoRing.Slot, 0);
    EXPECT_EQ(Status.MessageText, "Undo restricted to most recent change");
    EXPECT_EQ(Send(ToggleRasterUndoRestrictionCommand), 0);
    EXPECT_EQ(UndoFiles.RasterUndoRestricted, 0);
    EXPECT_EQ(Status.MessageText, "");
}

TEST_F(RasterEditCommands, ClearBuffersKeepsThePasteBufferOnlyWhenTheLoaderAsks) {
    OpenPatternRaster(20, 10, 1, "scan.bmp");
    // The raster is opened once, but the three buffers are filled again in each pass because the
    // command empties them. With the flag at 0 the paste buffer goes too; with 1 it alone
    // survives.
    for (const int keep : {0, 1}) {
        ASSERT_EQ(SaveRasterEdit(0, 0, 3, 3), 0);
        ASSERT_EQ(FillPasteBuffer({}, 0, 0, 7, 7, 1), 0);
        ASSERT_EQ(FillMoveBuffer({}, 0, 0, 7, 7, 1), 0);
        RasterPaste.KeepPasteBuffer = keep;
        EXPECT_EQ(Send(ClearBuffersCommand), 0);
        EXPECT_FALSE(ImageBuffers.EditBuffer.Exists());
        EXPECT_FALSE(ImageBuffers.MoveBuffer.Exists());
        EXPECT_EQ(ImageBuffers.PasteBuffer.Exists(), keep == 1);
    }
}

TEST_F(RasterEditCommands, NegateInvertsTheFloatingImageAndTwiceGivesItBack) {
    OpenPatternRaster(20, 10, 8, "scan.bmp");
    ASSERT_EQ(FillPasteBuffer({}, 2, 2, 9, 6, 1), 0);
    const std::vector<uint8_t> held = ImageBuffers.PasteBuffer.pixels;
    EXPECT_EQ(Send(PasteNegateCommand), 0);
    EXPECT_EQ(RasterPaste.PasteNegate, 1);
    // Inversion is 255 minus the byte, so 10 becomes 245 and a second pass gives 10 again.
    for (size_t i = 0; i < held.size(); ++i)
        ASSERT_EQ(ImageBuffers.PasteBuffer.pixels[i], uint8_t(255 - held[i]));
    EXPECT_EQ(Send(PasteNegateKeyCommand), 0);
    EXPECT_EQ(ImageBuffers.PasteBuffer.pixels, held);
    // PasteOption and PasteRasterOp are separate fields: Copy Over puts SRCCOPY in the first while
    // the second must still read SRCAND. Merge With then puts SRCAND in PasteOption as well.
    EXPECT_EQ(Send(PasteCopyOverCommand), 0);
    EXPECT_EQ(RasterPaste.PasteOption, platform::gdi::SRCCOPY);
    EXPECT_EQ(RasterPaste.PasteRasterOp, platform::gdi::SRCAND);
    EXPECT_EQ(Send(PasteMergeWithCommand), 0);
    EXPECT_EQ(RasterPaste.PasteOption, platform::gdi::SRCAND);
    EXPECT_EQ(RasterPaste.PasteMergeWith, 1);
}

TEST_F(RasterEditCommands, PasteFromTheClipboardPlacesTheImageAndUndoTakesItOut) {
    OpenPatternRaster(40, 30, 8, "scan.bmp");
    // A grey ramp: every colour has one entry, as a loaded raster's table has after normalising.
    auto& info = WorkingRaster.BitMapInfo;
    for (int i = 0; i < 256; ++i)
        info.bmiColors[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    (void)platform::gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, 256, info.bmiColors.data());
    const std::vector<uint32_t> before = Pixels();
    platform::ui::ResetClipboard();
    EXPECT_EQ(Send(PasteFromClipboardCommand), -2);
    EXPECT_TRUE(Logged("No ClipBoard Image available."));
    // The raster's own corner goes to the clipboard and comes back at the middle of the view.
    ASSERT_EQ(FillPasteBuffer({}, 0, 0, 5, 3, 1), 0);
    ASSERT_EQ(CopyPasteBufferToClipboard({}), 0);
    // Copying over makes the pasted pixels replace what lies beneath, so they can be compared one
    // to one with their source. A merge would mix the two.
    RasterPaste.PasteCopyOver = 1;
    EXPECT_EQ(Send(PasteFromClipboardCommand), 0);
    const auto& r = RasterSelection.PasteRect;
    // The 6 x 4 image is centred in the 40 x 30 view: (40 - 6) / 2 = 17 and (30 - 4) / 2 = 13. The
    // loop below indexes from this corner, so a wrong one stops the test.
    ASSERT_EQ(r[0], 17);
    ASSERT_EQ(r[1], 13);
    // The buffer's corners are inclusive, so 0..5 by 0..3 is 6 wide and 4 high. Its first pixel is
    // now at index 13 * 40 + 17 = 537 and must equal index 0 of the snapshot.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(Pixels()[size_t((r[1] + y) * 40 + r[0] + x)], before[size_t(y * 40 + x)]) << x << "," << y;
    EXPECT_EQ(Startup.RasterSaved, 0);
    EXPECT_EQ(Send(UndoRasterCommand), 0);
    EXPECT_EQ(Pixels(), before);
}

TEST_F(RasterEditCommands, MirrorsAreUndoneAndQuarterTurnsAskBeforeTheyDropTheUndoSteps) {
    OpenPatternRaster(21, 9, 4, "scan.bmp");
    ASSERT_EQ(Send(RasterEditModeCommand), 0);
    const std::vector<uint32_t> before = Pixels();
    for (const int id : {MirrorVerticallyCommand, MirrorHorizontallyCommand}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Send(id), 0);
        EXPECT_NE(Pixels(), before);
        EXPECT_EQ(Send(UndoRasterCommand), 0);
        EXPECT_EQ(Pixels(), before);
    }
    ASSERT_EQ(Send(MirrorVerticallyCommand), 0);
    // The answer is queued before the command is sent, because the command asks while it runs.
    // After No the turn still returns 0; the width of 21 and the kept undo step are what show that
    // nothing was done.
    platform::ui::QueueMessageBoxAnswer(platform::ui::IDNO);
    EXPECT_EQ(Send(RasterRotateClockwiseCommand), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 21);
    EXPECT_TRUE(ImageBuffers.EditBuffer.Exists());
    platform::ui::QueueMessageBoxAnswer(platform::ui::IDYES);
    EXPECT_EQ(Send(RasterRotateClockwiseCommand), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 9);
    EXPECT_EQ(RasterHeight(), 21);
    EXPECT_FALSE(ImageBuffers.EditBuffer.Exists());
    EXPECT_TRUE(Logged("Any current Raster UnDo's will be lost after this option."));
}

// Paste From > File: the tile file is chosen in the open dialog.
class RasterTileCommands : public RasterEditCommands {
  protected:
    void SetUp() override {
        RasterEditCommands::SetUp();
        platform::ui::CommonDialogBackend backend;
        // The lambda reads choice when the dialog opens, so a test can name another file without
        // setting a new backend. An empty choice returns false, which means cancel. The count goes
        // up before that test, so cancelled dialogs are counted too.
        backend.open = [this](platform::ui::FileDialogRequest& r) {
            ++asked;
            if (choice.empty()) return false;
            r.fileName = choice;
            return true;
        };
        platform::ui::SetCommonDialogBackend(backend);
    }
    // The backend is removed first: its lambda points at this fixture and must not be called once
    // the fixture is gone.
    void TearDown() override {
        platform::ui::SetCommonDialogBackend({});
        RasterEditCommands::TearDown();
    }
    // The colour of every pixel of the open raster, top row first.
    static std::vector<platform::gdi::RgbQuad> Colours() {
        // Raw values from rasters of different depth cannot be compared, since one index may stand
        // for different colours in two tables. Looking each value up as a colour makes tile and
        // raster comparable.
        const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
        std::vector<platform::gdi::RgbQuad> colours;
        for (int64_t y = 0; y < RasterHeight(); ++y)
            for (int x = 0; x < h.biWidth; ++x)
                colours.push_back(PixelColour(
                    ReadRowPixel(WorkingRaster.RasterBits + y * WorkingRaster.RasterStride, x, h.biBitCount),
                    h.biBitCount, WorkingRaster.BitMapInfo.bmiColors));
        return colours;
    }
    // What a tile load would overwrite if it treated the tile as a newly opened raster. The
    // defaulted comparison covers every member, so one EXPECT_EQ checks them together.
    struct Names {
        std::string file, title, tag;
        int saveType, width, height, bits, dpi;
        bool operator==(const Names&) const = default;
    };
    static Names CurrentNames() {
        const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
        return {RasterDocumentNames.RasterFileName, RasterDocumentNames.RasterFileTitle,
                RasterDocumentNames.RasterTypeTag,  RasterDocumentNames.RasterSaveType,
                h.biWidth,                          int(RasterHeight()),
                h.biBitCount,                       WorkingRaster.RasterDpi[0]};
    }
    // A TIFF file of the pattern raster (Group 4 for 1 bit, uncompressed for more).
    std::string WriteTiff(const std::string& name, int width, int height, int bits) {
        const std::string path = work_ / name;
        // The pattern becomes the working raster and is then closed, so this has to run before the
        // raster under test is opened.
        OpenPatternRaster(width, height, bits, path);
        RasterDocumentNames.RasterSaveType = bits == 1 ? kRasterSaveTiffGroup4 : kRasterSaveTiffNone;
        EXPECT_EQ(morvanta::test::SaveAndCloseRaster(path, name), 0);
        return path;
    }
    std::string choice;
    int asked = 0;
};

static bool SameColour(platform::gdi::RgbQuad a, platform::gdi::RgbQuad b) {
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

TEST_F(RasterTileCommands, ATileFileFloatsAtTheViewsMiddleAtTheRastersDepthAndUndoTakesItOut) {
    struct Case {
        int rasterBits, tileBits;
        bool exact; // the tile's colours are all in the raster's table
    };
    // A 24-bit raster can hold the tile's colours exactly, and so can a 1-bit one for a 1-bit
    // tile. A 24-bit tile going into 8 or 1 bit has to be fitted to the raster's table, so there
    // the colours inside the tile are not compared.
    for (const Case c : {Case{24, 24, true}, Case{1, 1, true}, Case{8, 24, false}, Case{24, 1, true}, Case{1, 24, false}}) {
        SCOPED_TRACE(testing::Message() << c.rasterBits << " <- " << c.tileBits);
        choice = WriteTiff("tile.tif", 12, 8, c.tileBits);
        OpenPatternRaster(12, 8, c.tileBits, "pattern.tif");
        const std::vector<platform::gdi::RgbQuad> tile = Colours();
        OpenPatternRaster(40, 30, c.rasterBits, work_ / "scan.tif");
        WorkingRaster.RasterDpi[0] = 200;
        ASSERT_EQ(Send(RasterEditModeCommand), 0);
        const std::vector<uint32_t> before = Pixels();
        const Names names = CurrentNames();
        RasterPaste.PasteCopyOver = 1, RasterPaste.PasteMergeWith = 0;
        ASSERT_EQ(Send(PasteFromFileCommand), 0);
        EXPECT_EQ(CurrentNames(), names);
        EXPECT_EQ(RasterFormats.TileLoadActive, 0);
        const RasterBuffer& p = ImageBuffers.PasteBuffer;
        ASSERT_EQ(p.Width(), 12);
        ASSERT_EQ(p.Height(), 8);
        EXPECT_EQ(p.Bits(), c.rasterBits);
        EXPECT_EQ(RasterPaste.PasteMoveActive, 1);
        // Centred on the view of 40 x 30: the corner at (14, 11).
        const auto& r = RasterSelection.PasteRect;
        ASSERT_EQ(r[0], 14);
        ASSERT_EQ(r[1], 11);
        const std::vector<platform::gdi::RgbQuad> now = Colours();
        const std::vector<uint32_t> after = Pixels();
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const size_t at = size_t(y * 40 + x);
                const bool inside = x >= 14 && x < 26 && y >= 11 && y < 19;
                if (!inside) {
                    ASSERT_EQ(after[at], before[at]) << x << "," << y;
                } else if (c.exact) {
                    // The raster position is shifted back into the tile: (14, 11) gives index 0
                    // and (25, 18) gives 7 * 12 + 11 = 95, the last of its 96 pixels.
                    ASSERT_TRUE(SameColour(now[at], tile[size_t((y - 11) * 12 + x - 14)])) << x << "," << y;
                }
            }
        EXPECT_EQ(Startup.RasterSaved, 0);
        // One UnDo takes the tile out; the step the tile's load borrowed is back, no other.
        EXPECT_EQ(Send(UndoRasterCommand), 0);
        EXPECT_EQ(Pixels(), before);
        EXPECT_FALSE(ImageBuffers.EditBuffer.Exists());
        ASSERT_EQ(Send(PasteCommand), 0); // Ctrl+V ends the placement
    }
}

TEST_F(RasterTileCommands, ABadOrTruncatedTileOrACancelLeavesTheImageNamesAndUndoAsTheyWere) {
    const std::string good = WriteTiff("good.tif", 30, 20, 24);
    std::vector<char> bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 200u);
    // The stream is a temporary that closes at the end of its statement, so the content is written
    // out before the path is returned.
    const auto write = [&](const char* name, const std::string& content) {
        const std::string path = work_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    };
    const std::string truncated = write("cut.tif", std::string(bytes.data(), bytes.size() / 3));
    // The BMP signature is there but no sensible header follows, so the loader has to look past
    // the first two bytes to refuse it.
    const std::string garbage = write("noise.bmp", std::string("BM") + std::string(61, '\x7f'));
    const std::string empty = write("empty.png", "");
    // The last entry names no file, which the dialog backend turns into a cancel. A bad file and a
    // cancel must leave the same state.
    for (const std::string& file : {truncated, garbage, empty, std::string()}) {
        SCOPED_TRACE(file);
        OpenPatternRaster(40, 30, 8, work_ / "scan.tif");
        ASSERT_EQ(Send(RasterEditModeCommand), 0);
        const std::vector<uint32_t> original = Pixels();
        // An edit with its undo step before the tile: that step must survive the refusal.
        ASSERT_EQ(Send(MirrorVerticallyCommand), 0);
        const std::vector<uint32_t> mirrored = Pixels();
        ASSERT_NE(mirrored, original);
        const auto table = WorkingRaster.BitMapInfo.bmiColors;
        const Names names = CurrentNames();
        // The tile's load borrows from the undo state, so a refused load has to put the ring back
        // at this position.
        const int slot = UndoFiles.RasterUndoRing.Slot;
        ASSERT_FALSE(ImageBuffers.PasteBuffer.Exists());
        choice = file;
        asked = 0;
        EXPECT_EQ(Send(PasteFromFileCommand), -2);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(Pixels(), mirrored);
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiColors, table);
        EXPECT_EQ(CurrentNames(), names);
        EXPECT_EQ(Shell.RasterOpen, 1);
        EXPECT_EQ(RasterFormats.TileLoadActive, 0);
        EXPECT_EQ(RasterPaste.PasteMoveActive, 0);
        EXPECT_FALSE(ImageBuffers.PasteBuffer.Exists());
        EXPECT_EQ(UndoFiles.RasterUndoRing.Slot, slot);
        EXPECT_EQ(Send(UndoRasterCommand), 0);
        EXPECT_EQ(Pixels(), original);
    }
}

} // namespace

namespace {

// The walkers measure with the drawing's own width sampler once the raster edit commands are in.
TEST_F(RasterEditCommands, TheLineWalkMeasuresTheWidthClassOfABandAcrossIt) {
    struct Case {
        int rows, expected;
    };
    // The result is a width class and not a row count: 3 rows give 3, but 7 give 6, 10 give 9 and
    // 16 give 12.
    for (const Case c : {Case{3, 3}, Case{7, 6}, Case{10, 9}, Case{16, 12}}) {
        SCOPED_TRACE(c.rows);
        OpenPatternRaster(80, 40, 1, "scan.bmp");
        // Setting every bit, row padding included, wipes the pattern to white. The band is then
        // drawn with value 0 as its ink.
        std::memset(WorkingRaster.RasterBits, 0xFF, size_t(WorkingRaster.RasterStride) * 40);
        for (int y = 10; y < 10 + c.rows; ++y)
            for (int x = 0; x < 80; ++x)
                (void)PutRasterPixel(x, y, 0, WorkingRaster.RasterBits);
        PixelAccess.ViewRect = {0, 0, 79, 39};
        PixelAccess.ActiveColorIndex = -1;
        // A row inside the band in each case: 3 rows starting at 10 give row 11, 16 rows give row
        // 18.
        const int middle = 10 + c.rows / 2;
        EXPECT_EQ(TraceLinePixels(5, middle, 70, middle, 5), c.expected);
        // Slanting across the band the measure is still taken straight across it.
        EXPECT_EQ(TraceLinePixels(5, middle - 1, 70, middle + 1, 5), c.expected);
    }
}

} // namespace
