// The Palette menu handlers: automatic reduction, depth reduction and palette selection through
// their command ids, their refusals, and the command-file keywords that reach them.
#include "document_fixture.h"

#include "core/colour/aci_colour_table.h"
#include "platform/gdi/dib.h"
#include "shell/app/command_ids.h"
#include "shell/automation/command_file.h"
#include "shell/automation/state.h"
#include "shell/commands/file_commands.h"
#include "shell/commands/palette_commands.h"

#include <cstdint>
#include <set>
#include <vector>

namespace {

using platform::gdi::RgbQuad;

// Takes red first, while RgbQuad stores blue first, so tests can write colours in the usual order.
RgbQuad Quad(uint8_t r, uint8_t g, uint8_t b) {
    return RgbQuad{b, g, r, 0};
}

// Leaves out the reserved byte, which has no part in the colour shown.
bool Same(const RgbQuad& a, const RgbQuad& b) {
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

// The product is taken in 64 bits so that a large raster cannot overflow it. RasterBits is read on
// every call, so the result is right even after a command has replaced the bitmap.
uint8_t* Row(int y) {
    return WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
}

int Bits() {
    return WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
}

// For rasters with a table only; a depth other than 8 or 4 is read as 1 bit. Pixels are packed
// from the high end of each byte: at 4 bits x = 5 is the low half of byte 2, and at 1 bit x = 10
// is byte 1 shifted right by 5.
int Index(int x, int y) {
    const uint8_t* row = Row(y);
    if (Bits() == 8) return row[x];
    if (Bits() == 4) return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// The colour a pixel shows, at any depth.
RgbQuad ColourAt(int x, int y) {
    // 24-bit pixels lie in memory as blue, green, red, the same order as the fields of RgbQuad.
    if (Bits() == 24) {
        const uint8_t* p = Row(y) + x * 3;
        return RgbQuad{p[0], p[1], p[2], 0};
    }
    // at() throws on an index beyond the table, so a pixel without a colour fails the test instead
    // of giving a random one.
    return WorkingRaster.BitMapInfo.bmiColors.at(size_t(Index(x, y)));
}

// Packs a colour into one number that std::set can order: 200, 200, 200 gives 0xC8C8C8.
uint32_t Key(const RgbQuad& q) {
    return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
}

// Counts what can be seen, not table entries: two entries with the same colour count once, and
// unused entries do not count.
std::set<uint32_t> ColoursShown(int width, int height) {
    std::set<uint32_t> colours;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            colours.insert(Key(ColourAt(x, y)));
    return colours;
}

class PaletteCommands : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterPaletteCommands();
        // Stands in for the real unpick command and counts its calls, so a test can tell whether a
        // palette command dropped the picked colour.
        RegisterCommandHandler(UnpickCommand, [this](platform::ui::WindowHandle) {
            ++unpicks_;
            return 0;
        });
    }

    int Send(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }

    // An 8-bit drawing scan: white paper (index 0), black ink on the diagonal and the middle row,
    // grey smudges; the rest of the table white.
    void OpenInkRaster(int width, int height) {
        // The pattern raster supplies the bitmap and the file name; its table and every pixel are
        // then overwritten.
        OpenPatternRaster(width, height, 8, "ink.bmp");
        // Entries 4 to 255 stay white like entry 0, so the table has many duplicates that a
        // reduction has to merge.
        std::vector<RgbQuad> table(256, Quad(255, 255, 255));
        table[1] = Quad(0, 0, 0);
        table[2] = Quad(200, 200, 200);
        table[3] = Quad(90, 90, 90);
        auto& info = WorkingRaster.BitMapInfo;
        info.bmiColors = table;
        // The table exists twice, in WorkingRaster and in the bitmap behind RasterDC, and both
        // have to agree.
        info.bmiHeader.biClrUsed = info.bmiHeader.biClrImportant = 256;
        (void)platform::gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, 256, table.data());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                Row(y)[x] = IsInk(x, y) ? 1 : (x % 7 == 3 ? 2 : 0);
        // The one dark grey pixel, at the end of row 0, shows on which side a tone of 90 falls
        // when the depth drops to 1 bit.
        Row(0)[width - 1] = 3;
    }
    static bool IsInk(int x, int y) { return x == y || y == 4; }
    // Ink and the one dark grey pixel; the light grey smudges count as paper.
    bool IsDark(int x, int y) const {
        return IsInk(x, y) || (y == 0 && x == WorkingRaster.BitMapInfo.bmiHeader.biWidth - 1);
    }

    // The content does not matter. The file is a marker whose absence shows that a command has
    // thrown the undo steps away.
    void PutUndoFile() { morvanta::test::WriteFileText(UndoFilePath(kUndoRaster, 1), "step"); }
    bool UndoFileKept() const { return std::filesystem::exists(UndoFilePath(kUndoRaster, 1)); }

    int unpicks_ = 0;
};

TEST_F(PaletteCommands, ReduceColoursAutoReducesA24BitRasterOnceAndLeavesFewerColoursAlone) {
    // 33 pixels of 3 bytes make 99, so each row carries a padding byte, and a reduction that
    // ignored the stride would go out of step.
    const int w = 33, h = 12;
    OpenPatternRaster(w, h, 24, "photo.bmp");
    // With 16 colours or fewer to begin with, the limit checked below would hold without any
    // reduction.
    ASSERT_GT(ColoursShown(w, h).size(), 16u);
    // Both are set to something other than -1 so that their reset can be seen. A picked colour is
    // also what makes the command send Unpick, counted below.
    PixelAccess.ActiveColorIndex = 7;
    Colour.DrawColorIndex = 3;

    EXPECT_EQ(Send(ReduceColoursAuto16Command), 0);
    // Only the colours are reduced. The raster stays at 24 bits and gets a table beside its
    // pixels, which ColorTable24 marks and the title shows as a second bracket, (256).
    EXPECT_EQ(Bits(), 24);
    EXPECT_EQ(WorkingRaster.ColorTable24, 1);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biClrUsed, 256u);
    const std::set<uint32_t> reduced = ColoursShown(w, h);
    EXPECT_LE(reduced.size(), 16u);
    // Every pixel shows a colour of the table it now carries.
    std::set<uint32_t> table;
    for (const RgbQuad& q : WorkingRaster.BitMapInfo.bmiColors)
        table.insert(Key(q));
    for (uint32_t colour : reduced)
        EXPECT_TRUE(table.count(colour)) << std::hex << colour;
    EXPECT_EQ(Startup.RasterSaved, 0);
    EXPECT_EQ(ToolModes.RasterEditMode, 1);
    EXPECT_EQ(Colour.DrawColorIndex, -1);
    EXPECT_EQ(PixelAccess.ActiveColorIndex, -1);
    EXPECT_EQ(unpicks_, 1);
    ASSERT_FALSE(titles_.empty());
    EXPECT_NE(titles_.back().find("photo.bmp (16.7M)(256) >> "), std::string::npos) << titles_.back();

    // The reduced raster carries a full table of 256 entries: 256 colours change nothing, and that
    // is no failure; 16 runs again and keeps at most 16.
    const std::vector<uint8_t> before(Row(0), Row(0) + int64_t(WorkingRaster.RasterStride) * h);
    // The first reduction left this at 0. Setting it to 1 makes visible whether the next command
    // counts as a change.
    Startup.RasterSaved = 1;
    EXPECT_EQ(Send(ReduceColoursAuto256Command), 0);
    EXPECT_EQ(Startup.RasterSaved, 1);
    // The comparison covers whole rows including padding, so not one byte may have been rewritten.
    EXPECT_EQ(std::vector<uint8_t>(Row(0), Row(0) + int64_t(WorkingRaster.RasterStride) * h), before);
    EXPECT_EQ(Send(ReduceColoursAuto16Command), 0);
    EXPECT_LE(ColoursShown(w, h).size(), 16u);
    // Further down it reduces again: two colours.
    EXPECT_EQ(Send(ReduceColoursAuto2Command), 0);
    EXPECT_LE(ColoursShown(w, h).size(), 2u);
    // None of the four commands showed a message, not even the one that had nothing to do.
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());
}

TEST_F(PaletteCommands, ReduceColoursAutoOnAnIndexedRasterMergesWhiteToTheLastEntry) {
    const int w = 20, h = 9;
    OpenInkRaster(w, h);
    EXPECT_EQ(Send(ReduceColoursAuto8Command), 0); // 8 colours
    EXPECT_EQ(Bits(), 8);
    // Eight are allowed, but the picture shows four colours: white, black and two greys. A
    // reduction must not invent more.
    EXPECT_LE(ColoursShown(w, h).size(), 4u);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (IsInk(x, y)) {
                EXPECT_TRUE(Same(ColourAt(x, y), Quad(0, 0, 0))) << x << "," << y;
            }
    // White pixels all lie on the last entry of the table.
    const int used = int(WorkingRaster.BitMapInfo.bmiHeader.biClrUsed);
    // White started at index 0 and must end at the last used entry. With a single entry these
    // would be the same place, so the test needs at least two.
    ASSERT_GT(used, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (Same(ColourAt(x, y), Quad(255, 255, 255))) {
                EXPECT_EQ(Index(x, y), used - 1) << x << "," << y;
            }
    // Pixel 1,0 is neither ink nor smudge. It shows that white has survived, so the loop above did
    // check some pixels.
    EXPECT_TRUE(Same(ColourAt(1, 0), Quad(255, 255, 255)));
    // No colour was picked, so there was nothing to unpick.
    EXPECT_EQ(unpicks_, 0);
}

TEST_F(PaletteCommands, ReduceDepthTo1BitKeepsBlackInkBlackAndDropsTheUndoSteps) {
    const int w = 21, h = 9;
    OpenInkRaster(w, h);
    PutUndoFile();
    EXPECT_EQ(Send(ReduceColourDepth1BitCommand), 0);
    ASSERT_EQ(Bits(), 1);
    // Black and white are split by brightness: grey 90 becomes black like the ink, and grey 200
    // becomes white like the paper.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_TRUE(Same(ColourAt(x, y), IsDark(x, y) ? Quad(0, 0, 0) : Quad(255, 255, 255)))
                << x << "," << y;
    EXPECT_FALSE(UndoFileKept());
    // The stored colour table belonged to the 8-bit raster and is dropped along with the undo
    // steps.
    EXPECT_EQ(ColourTableSnapshot.Valid, 0);
    EXPECT_EQ(Startup.RasterSaved, 0);
    ASSERT_FALSE(titles_.empty());
    EXPECT_NE(titles_.back().find("ink.bmp (2) >> "), std::string::npos) << titles_.back();
}

TEST_F(PaletteCommands, ReduceDepthChangesOnlyADeeperRaster) {
    // Each depth reduction at its target depth or above it: nothing happens, undo steps and title
    // included, and the command does not fail.
    const struct {
        int bits;
        int id;
    } cases[] = {{1, 336}, {1, 338}, {4, 336}, {4, 337}, {8, 336}};
    for (const auto& c : cases) {
        OpenPatternRaster(16, 4, c.bits, "plan.bmp");
        PutUndoFile();
        // Emptied after the raster is opened, so that a title found later can only come from the
        // command.
        titles_.clear();
        EXPECT_EQ(Send(c.id), 0) << c.bits << " bits, " << c.id;
        EXPECT_EQ(Bits(), c.bits);
        EXPECT_TRUE(UndoFileKept());
        EXPECT_TRUE(titles_.empty());
        EXPECT_EQ(Startup.RasterSaved, 1);
        // The handle is released before the record is wiped, since the record is what holds it.
        // Each round then opens its raster from a clean state.
        ReleaseRasterImageHandle();
        WorkingRaster = {};
    }
    // 24 bits to 8 and then to 4: each step shrinks it.
    OpenPatternRaster(16, 4, 24, "photo.bmp");
    EXPECT_EQ(Send(ReduceColourDepth8BitCommand), 0);
    EXPECT_EQ(Bits(), 8);
    // At 8 bits the table is the raster's own, so the mark for a table beside 24-bit pixels has to
    // be off.
    EXPECT_EQ(WorkingRaster.ColorTable24, 0);
    EXPECT_EQ(Send(ReduceColourDepth4BitCommand), 0);
    EXPECT_EQ(Bits(), 4);
    EXPECT_LE(ColoursShown(16, 4).size(), 16u);
    EXPECT_NE(titles_.back().find("photo.bmp (16) >> "), std::string::npos) << titles_.back();
}

TEST_F(PaletteCommands, SelectPaletteMapsOntoTheChosenTableAtEachDepth) {
    // Grey scale on 4 bits: the 16 levels 0, 17 .. 255.
    OpenPatternRaster(16, 4, 4, "plan.bmp");
    EXPECT_EQ(Send(GrayScalePaletteCommand), 0);
    // The loop reads 16 entries. Grey levels are 255 / 15 = 17 apart, so entry 15 reaches full
    // white.
    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biClrUsed, 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(Same(WorkingRaster.BitMapInfo.bmiColors[size_t(i)],
                         Quad(uint8_t(17 * i), uint8_t(17 * i), uint8_t(17 * i))))
            << i;
    EXPECT_EQ(Startup.RasterSaved, 0);
    EXPECT_EQ(ToolModes.RasterEditMode, 1);
    EXPECT_NE(titles_.back().find("plan.bmp (16) >> "), std::string::npos) << titles_.back();
    ReleaseRasterImageHandle();
    WorkingRaster = {};

    // AutoCAD on 8 bits: every pixel takes an AutoCAD colour.
    OpenInkRaster(12, 6);
    // A picked colour may no longer exist in the new table, so the command has to unpick it, which
    // the count below confirms.
    PixelAccess.ActiveColorIndex = 2;
    EXPECT_EQ(Send(AutoCadPaletteCommand), 0);
    std::set<uint32_t> aci;
    for (const auto& c : AciColourTable)
        aci.insert((uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | uint32_t(c[2]));
    for (uint32_t colour : ColoursShown(12, 6))
        EXPECT_TRUE(aci.count(colour)) << std::hex << colour;
    // Pixel 0,0 is ink on the diagonal. Black is in the chosen table, so it must come through
    // unchanged.
    EXPECT_TRUE(Same(ColourAt(0, 0), Quad(0, 0, 0)));
    EXPECT_EQ(unpicks_, 1);
    ReleaseRasterImageHandle();
    WorkingRaster = {};

    // A 1-bit raster is left as it is.
    OpenPatternRaster(16, 4, 1, "mono.bmp");
    // A copy, not a reference, because the command works on the same record.
    const std::vector<RgbQuad> monoTable = WorkingRaster.BitMapInfo.bmiColors;
    EXPECT_EQ(Send(GrayScalePaletteCommand), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiColors.size(), monoTable.size());
    EXPECT_EQ(Startup.RasterSaved, 1);
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());
}

TEST_F(PaletteCommands, SelectPaletteWithOnlyADrawingSetsTheDrawingColours) {
    OpenDrawing("plan.dxf", 2);
    bool paletteHidden = false;
    // Takes the place of the real handler. With the colour bar shown, the palette command is
    // expected to send this one first.
    RegisterCommandHandler(ViewPaletteCommand, [&](platform::ui::WindowHandle) {
        paletteHidden = true;
        return 0;
    });
    Colour.Swatch.ColourBarShown = 1;
    EXPECT_EQ(Send(AutoCadPaletteCommand), 0);
    EXPECT_TRUE(paletteHidden);
    // A reference, so the check after the second command sees the table that command wrote.
    const auto& info = WorkingRaster.BitMapInfo;
    ASSERT_EQ(info.bmiColors.size(), 256u);
    EXPECT_EQ(info.bmiHeader.biClrUsed, 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_TRUE(
            Same(info.bmiColors[size_t(i)], Quad(uint8_t(AciColourTable[i][0]), uint8_t(AciColourTable[i][1]),
                                                 uint8_t(AciColourTable[i][2]))))
            << i;
    EXPECT_EQ(Send(GrayScalePaletteCommand), 0);
    // With 256 entries the grey levels are 1 apart, so entry 100 is grey 100.
    EXPECT_TRUE(Same(info.bmiColors[100], Quad(100, 100, 100)));
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());
}

TEST_F(PaletteCommands, EveryItemRefusesWithoutADocument) {
    const int ids[] = {322, 323, 324, 325, 326, 327, 328, 329, 336, 337, 338, 333, 335};
    for (int id : ids)
        EXPECT_EQ(Send(id), -1) << id;
    const auto& log = platform::ui::MessageBoxLog();
    // One box for each id: a command that refused twice or in silence would change the count.
    ASSERT_EQ(log.size(), std::size(ids));
    for (const auto& box : log) {
        EXPECT_EQ(box.text, "No Raster File Loaded");
        EXPECT_EQ(box.caption, "Raster Error");
    }
    EXPECT_EQ(unpicks_, 0);
}

TEST_F(PaletteCommands, CommandFileReducesColoursAndDepthAndSavesTheResult) {
    // The script also loads and saves, and those keywords need the file commands registered.
    RegisterFileRasterCommands();
    const std::string photo = WriteRasterFile("photo.bmp", 30, 10, 24);
    const std::string out = work_ / "reduced.bmp";
    const std::string script = work_ / "reduce.cmd";
    // A keyword that takes a file has its path on the next line. This script ends its lines with
    // CR LF and the second one with LF alone, and both must run.
    morvanta::test::WriteFileText(script, "LOADRASTER\r\n" + photo + "\r\nREDUCECOLORSAUTO16\r\n" +
                                              "REDUCECOLORDEPTH4BIT\r\nSAVEASRASTER\r\n" + out + "\r\n");
    EXPECT_EQ(RunCommandFile(script), CommandFileCompleted);
    EXPECT_EQ(Bits(), 4);
    EXPECT_LE(ColoursShown(30, 10).size(), 16u);
    EXPECT_EQ(Startup.RasterSaved, 1); // the save came after the changes

    // The file on disk: a 4-bit BMP (bit count at byte 28) with no more than 16 colours.
    const std::vector<unsigned char> bytes = morvanta::test::ReadFileBytes(out);
    // Guards the reads of bytes 28 and 29 below. The bit count is stored there with the low byte
    // first.
    ASSERT_GT(bytes.size(), 30u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[28] | (bytes[29] << 8), 4);
    // An outside program confirms the colour count and size where it is installed; elsewhere this
    // part is skipped.
    if (morvanta::test::HaveTool("identify")) {
        std::string colours;
        ASSERT_EQ(morvanta::test::RunTool({"identify", "-format", "%k %w %h", out}, &colours), 0);
        int count = 0, width = 0, height = 0;
        ASSERT_EQ(std::sscanf(colours.c_str(), "%d %d %d", &count, &width, &height), 3) << colours;
        EXPECT_LE(count, 16);
        EXPECT_EQ(width, 30);
        EXPECT_EQ(height, 10);
    }

    // The 1-bit keyword on the result, saved over it.
    morvanta::test::WriteFileText(script, "REDUCECOLORDEPTH1BIT\nSAVERASTER\n");
    // The second script has no load line: it works on the raster the first one left open, and
    // SAVERASTER writes to the file that raster was last saved as.
    EXPECT_EQ(RunCommandFile(script), CommandFileCompleted);
    EXPECT_EQ(Bits(), 1);
    const std::vector<unsigned char> mono = morvanta::test::ReadFileBytes(out);
    ASSERT_GT(mono.size(), 30u);
    EXPECT_EQ(mono[28] | (mono[29] << 8), 1);
}

} // namespace
