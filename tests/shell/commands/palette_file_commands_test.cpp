// Palette files: the line reader's rules, the save and load commands with their dialogs and
// refusals, and LOADPALETTE in a command file.
#include "document_fixture.h"

#include "filters/state.h"
#include "platform/gdi/dib.h"
#include "platform/ui/common_dialogs.h"
#include "raster_edit/palette_files.h"
#include "shell/app/command_ids.h"
#include "shell/automation/command_file.h"
#include "shell/commands/palette_commands.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::gdi::RgbQuad;
namespace ui = platform::ui;

using Entry = std::array<int, 3>;

// Copies the three components into ints, red first, so that one EXPECT_EQ compares and prints a
// whole colour. The index is not checked here; the cases stay within 0 to 255.
Entry At(const PaletteFileText& p, int i) {
    return {p.entries[i][0], p.entries[i][1], p.entries[i][2]};
}

std::string Lines(int count, int lastLineEnd = 1) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // Three ints of at most 11 characters, two separators of two and the closing NUL need 38
        // bytes, so no int can be cut short here.
        char line[40];
        std::snprintf(line, sizeof line, "%d, %d, %d", i, 2 * i % 256, 255 - i);
        text += line;
        if (i + 1 < count || lastLineEnd) text += "\n";
    }
    return text;
}

TEST(PaletteFileText, ReadsLinesTheWayOlderFilesExpect) {
    const Entry white{255, 255, 255}, black{0, 0, 0};
    struct Case {
        const char* name;
        std::string text;
        // Pairs of palette index and expected colour. A damaged case leaves the list empty, as its
        // entries mean nothing and the flag alone is checked.
        std::vector<std::pair<int, Entry>> expect;
        bool damaged;
    };
    // Entries without a line stay white, and so do components that a short line leaves out: "40, "
    // gives 40, 255, 255. The line count matters too: ten lines keep their last colour, but 16 or
    // 256 lines that end with a line end lose theirs to white. The NUL case passes its length, 15,
    // because a plain literal would stop at the NUL.
    const Case cases[] = {
        {"three lines, the rest white, entry 0 always black",
         "9, 9, 9\n10, 20, 30\n1,2,3\n", {{0, black}, {1, {10, 20, 30}}, {2, {1, 2, 3}}, {3, white}, {255, white}}, false},
        {"blanks around the numbers and a Windows line end", "0,0,0\r\n  7 ,  8 ,   9  \r\n",
         {{1, {7, 8, 9}}, {2, white}}, false},
        {"a line starting with a letter reads red as 0", "0,0,0\nabc, 10, 20\n", {{1, {0, 10, 20}}}, false},
        {"16 lines ending with a line end: the 16th is white", Lines(16), {{14, {14, 28, 241}}, {15, white}}, false},
        {"16 lines, the last without its line end, keep the 16th colour", Lines(16, 0),
         {{15, {15, 30, 240}}, {16, white}}, false},
        {"10 lines leave 10 and on white", Lines(10), {{9, {9, 18, 246}}, {10, white}, {15, white}}, false},
        {"256 lines: the last is white", Lines(256), {{254, {254, 252, 1}}, {255, white}}, false},
        {"lines past the 256th are ignored", Lines(300), {{200, {200, 144, 55}}, {254, {254, 252, 1}}, {255, white}}, false},
        {"a line cut short keeps its red", "0,0,0\n40, ", {{1, {40, 255, 255}}}, false},
        {"a component past 255 is a damaged file", "0,0,0\n300, 1, 2\n", {}, true},
        {"a negative component too", "0,0,0\n-4, 1, 2\n", {}, true},
        {"a NUL byte too", std::string("0,0,0\n4, 1\0, 2\n", 15), {}, true},
        {"an empty file is all white with black first", "", {{0, black}, {1, white}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PaletteFileText p = ParsePaletteText(c.text);
        EXPECT_EQ(p.damaged, c.damaged);
        for (const auto& [index, entry] : c.expect)
            EXPECT_EQ(At(p, index), entry) << index;
    }
    // A huge number never overflows: it is simply out of range.
    EXPECT_TRUE(ParsePaletteText("0,0,0\n99999999999999999999, 1, 2\n").damaged);
}

// Runs the palette commands with the file dialogs answered from choice, and records in asked which
// dialogs came up.
class PaletteFileCommands : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterPaletteCommands();
        // A dispatched UnpickCommand finds this handler, which does nothing and reports success.
        RegisterCommandHandler(UnpickCommand, [](ui::WindowHandle) { return 0; });
        ui::CommonDialogBackend backend;
        // Both lambdas hold a pointer to this fixture, so the backend must not outlive it.
        backend.open = [this](ui::FileDialogRequest& r) { return Answer(false, r); };
        backend.save = [this](ui::FileDialogRequest& r) { return Answer(true, r); };
        ui::SetCommonDialogBackend(backend);
    }
    void TearDown() override {
        // Drops the lambdas that point at this fixture before it is destroyed.
        ui::SetCommonDialogBackend({});
        DocumentFixture::TearDown();
    }

    // The dialog is recorded before the choice is looked at, so a cancelled one counts as asked
    // too. An empty choice acts as Cancel and leaves the request untouched.
    bool Answer(bool save, ui::FileDialogRequest& request) {
        asked.push_back((save ? "save: " : "open: ") + request.title);
        if (!choice) return false;
        request.fileName = *choice;
        return true;
    }

    int Send(int id) {
        // A command without a handler would also give 0 here, so the dispatch itself is checked
        // first.
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }

    // An 8-bit raster whose table has a distinct colour in every entry, white last; pixel x, y
    // shows entry (x + 3 y) % 256.
    void OpenColourfulRaster() {
        OpenPatternRaster(32, 8, 8, "colours.bmp");
        std::vector<RgbQuad> table(256);
        // RgbQuad lists blue first, so entry i is red i, green 3i modulo 256 and blue 255 - i;
        // entry 100 is 100, 44, 155. The red value alone keeps the entries distinct.
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = RgbQuad{uint8_t(255 - i), uint8_t(i * 3), uint8_t(i), 0};
        // The formula would give 255, 253, 0 here. White is set instead because the reader turns
        // the 256th of 256 ended lines white, and the round trip must keep this entry.
        table[255] = RgbQuad{255, 255, 255, 0};
        auto& info = WorkingRaster.BitMapInfo;
        info.bmiColors = table;
        info.bmiHeader.biClrUsed = info.bmiHeader.biClrImportant = 256;
        (void)platform::gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, 256, table.data());
        // The highest index reached is 31 + 3 * 7 = 52, and entry 0 shows at pixel (0, 0) alone.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 32; ++x)
                WorkingRaster.RasterBits[int64_t(y) * WorkingRaster.RasterStride + x] = uint8_t((x + 3 * y) % 256);
    }

    // The lookup uses at(), so an index beyond the colour table throws instead of reading stray
    // memory.
    RgbQuad Shown(int x, int y) const {
        return WorkingRaster.BitMapInfo.bmiColors.at(WorkingRaster.RasterBits[int64_t(y) * WorkingRaster.RasterStride + x]);
    }

    std::string ReadText(const std::string& path) const {
        const std::vector<unsigned char> bytes = morvanta::test::ReadFileBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }

    std::optional<std::string> choice;
    std::vector<std::string> asked;
};

// Save writes one "r, g, b" line per used entry; LOADPALETTE reads it back and maps the raster to
// it: every pixel keeps its colour but for entry 0, which the reader makes black.
TEST_F(PaletteFileCommands, SavedPaletteReadsBackAndTheRasterIsMappedToIt) {
    OpenColourfulRaster();
    const std::string path = work_ / "colours.pal";
    choice = path;
    ASSERT_EQ(Send(SaveCurrentPaletteCommand), 0);
    ASSERT_EQ(asked, std::vector<std::string>{"save: Save As Palette File"});
    std::string expected;
    // The table's own order and a line end after the last entry too, compared byte for byte with
    // the file.
    for (const RgbQuad& q : WorkingRaster.BitMapInfo.bmiColors)
        expected += std::to_string(q.rgbRed) + ", " + std::to_string(q.rgbGreen) + ", " + std::to_string(q.rgbBlue) + "\n";
    EXPECT_EQ(ReadText(path), expected);

    // Colours are kept rather than indexes, since loading may renumber the pixels while their look
    // stays the same.
    std::vector<RgbQuad> before;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            before.push_back(Shown(x, y));
    const std::string script = work_ / "load.cmd";
    // The command file gives the path on the line after the command, which takes the place of the
    // open dialog.
    morvanta::test::WriteFileText(script, "LOADPALETTE\r\n" + path + "\r\n");
    EXPECT_EQ(RunCommandFile(script), CommandFileCompleted);
    EXPECT_EQ(asked.size(), 1u) << "no dialog while a command file runs";
    // Entries 0 and 255 are left out because the reader fixes them to black and white; they are
    // checked on their own below.
    for (int i = 1; i < 255; ++i) {
        const RgbQuad t{uint8_t(255 - i), uint8_t(i * 3), uint8_t(i), 0};
        ASSERT_EQ(Colour.UserPalette[i][0], t.rgbRed) << i;
        ASSERT_EQ(Colour.UserPalette[i][1], t.rgbGreen) << i;
        ASSERT_EQ(Colour.UserPalette[i][2], t.rgbBlue) << i;
    }
    EXPECT_EQ(Colour.UserPalette[0][0] + Colour.UserPalette[0][1] + Colour.UserPalette[0][2], 0);
    // The AND is 255 only if the low eight bits of all three components are set.
    EXPECT_EQ(Colour.UserPalette[255][0] & Colour.UserPalette[255][1] & Colour.UserPalette[255][2], 255);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) {
            const RgbQuad was = before[size_t(y * 32 + x)], now = Shown(x, y);
            if ((x + 3 * y) % 256 == 0) continue; // entry 0 was (0, 0, 255): it maps to its nearest
            EXPECT_TRUE(was.rgbRed == now.rgbRed && was.rgbGreen == now.rgbGreen && was.rgbBlue == now.rgbBlue)
                << x << "," << y;
        }
    EXPECT_TRUE(ui::MessageBoxLog().empty());
}

// The refusals: nothing to save, a cancelled dialog, a missing or damaged file; each leaves the
// user palette, the raster and any existing file as they were.
TEST_F(PaletteFileCommands, RefusalsLeaveThePaletteTheRasterAndTheFilesAlone) {
    OpenPatternRaster(16, 4, 24, "photo.bmp");
    const std::string kept = work_ / "kept.pal";
    morvanta::test::WriteFileText(kept, "1, 2, 3\n");
    choice = kept;
    // A 24-bit raster without segmentation has no palette. The refusal comes before the dialog, so
    // asked stays empty although a choice is ready.
    EXPECT_EQ(Send(SaveCurrentPaletteCommand), -1);
    ASSERT_EQ(ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(ui::MessageBoxLog()[0].text, "No Palette exists");
    EXPECT_EQ(ui::MessageBoxLog()[0].caption, "Palette File Error");
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(ReadText(kept), "1, 2, 3\n");

    OpenColourfulRaster();
    // A marker value that a load, even one given up halfway, would overwrite.
    Colour.UserPalette[7][0] = 77;
    // Whole rows are copied, padding included, so a stray write between the pixels shows as well.
    const std::vector<uint8_t> pixels(WorkingRaster.RasterBits, WorkingRaster.RasterBits + WorkingRaster.RasterStride * 8);
    ui::ClearMessageBoxLog();
    choice.reset();
    EXPECT_EQ(Send(LoadPaletteCommand), -1);
    EXPECT_EQ(Send(SaveCurrentPaletteCommand), -1);
    EXPECT_EQ(asked, (std::vector<std::string>{"open: Load Palette File", "save: Save As Palette File"}));
    EXPECT_TRUE(ui::MessageBoxLog().empty()) << "a cancelled dialog is no error";

    const std::string missing = work_ / "missing.pal";
    const std::string damaged = work_ / "damaged.pal";
    // The first line is good and the second is not, so entries read before the fault must not
    // reach the user palette.
    morvanta::test::WriteFileText(damaged, "0, 0, 0\n12, 999, 4\n");
    struct Case {
        std::string path, text;
    } cases[] = {{missing, missing + "\nUser Palette file not found in current directory"},
                 {damaged, damaged + "\nis not a valid palette file"}};
    for (const Case& c : cases) {
        ui::ClearMessageBoxLog();
        choice = c.path;
        EXPECT_EQ(Send(LoadPaletteCommand), -1);
        ASSERT_EQ(ui::MessageBoxLog().size(), 1u);
        EXPECT_EQ(ui::MessageBoxLog()[0].text, c.text);
        EXPECT_EQ(ui::MessageBoxLog()[0].caption, "User Palette File Error");
        EXPECT_EQ(Colour.UserPalette[7][0], 77);
        EXPECT_EQ(std::vector<uint8_t>(WorkingRaster.RasterBits, WorkingRaster.RasterBits + WorkingRaster.RasterStride * 8),
                  pixels);
    }

    // A folder that cannot take the file: the message names it, nothing is left behind.
    ui::ClearMessageBoxLog();
    // The folder does not exist, and the save must not create it on the way to failing.
    const std::string nowhere = work_ / "no such folder/x.pal";
    choice = nowhere;
    EXPECT_EQ(Send(SaveCurrentPaletteCommand), -1);
    ASSERT_EQ(ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(ui::MessageBoxLog()[0].text, nowhere + " has not been opened");
    EXPECT_FALSE(std::filesystem::exists(work_ / "no such folder"));
}

// A segmented 24-bit raster saves its segmentation colours, as many as the segmentation made.
TEST_F(PaletteFileCommands, ASegmented24BitRasterSavesItsSegmentColours) {
    OpenPatternRaster(16, 4, 24, "photo.bmp");
    // This flag is what sets the raster apart from the refused 24-bit one above: its colours now
    // come from QuantisedPalette.
    Colour.SegmentedPaletteValid = 1;
    Segmentation.ReducedColourCount = 3;
    Colour.QuantisedPalette[0] = RgbQuad{0, 0, 0, 0};
    Colour.QuantisedPalette[1] = RgbQuad{30, 20, 10, 0};
    Colour.QuantisedPalette[2] = RgbQuad{255, 255, 255, 0};
    // A fourth colour beyond the count of 3, which must not appear in the file.
    Colour.QuantisedPalette[3] = RgbQuad{1, 1, 1, 0};
    const std::string path = work_ / "segments.pal";
    choice = path;
    EXPECT_EQ(Send(SaveCurrentPaletteCommand), 0);
    EXPECT_EQ(ReadText(path), "0, 0, 0\n10, 20, 30\n255, 255, 255\n");
}

} // namespace
