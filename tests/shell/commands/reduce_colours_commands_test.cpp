// Palette > View/Edit Palette (Reduce Colors): clicks, strips and the colour range select used
// entries only, Preview Change replaces the chosen colours by white, black or the picked entry, OK
// keeps the change as one UnDo step, Cancel leaves the raster, its table and the undo ring as they
// were, a sort keeps every pixel's colour, and a true-colour raster is reduced to 256 colours first.
#include "document_fixture.h"

#include "core/raster/pixel_access.h"
#include "core/raster/view_rect.h"
#include "core/undo/state.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/gdi.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/palette_edit.h"
#include "shell/app/command_ids.h"
#include "shell/commands/filter_dialog_commands.h"
#include "shell/commands/raster_edit_commands.h"
#include "shell/commands/reduce_colours_commands.h"

#include <set>
#include <vector>

namespace {

namespace ui = platform::ui;
namespace gdi = platform::gdi;
using gdi::RgbQuad;
using platform::headless::ScriptedUser;

// Runs the palette dialog from start to end with a scripted user and checks the pixels, the colour
// table and the undo steps it leaves. Each test opens a raster, queues the user's steps on a
// ScriptedUser and then calls Send, which is when the dialog opens and the steps are played.
// Anything that exists just while the dialog is open is therefore captured inside an Inspect step
// and checked after Send returns. Most checks rest on the six-colour raster, where a pixel's
// column tells which entry it began with. The raster, the table and the dialog's settings are
// global, so a test that needs a known start sets it before Send.
class ReduceColoursCommand : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterReduceColoursCommands();
        RegisterRasterEditCommands();
        // The command gets a handler that does nothing and reports success, so a dispatch of it
        // during these tests has no effect of its own.
        RegisterCommandHandler(UnpickCommand, [](ui::WindowHandle) { return 0; });
    }
    // The result starts at 0, which is also the success value, so a command without a handler
    // would look like a success if the dispatch itself were not checked here.
    int Send(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
    // Copies whole rows at the stride, padding included, so comparing two copies is a
    // byte-for-byte check of the buffer. It is a copy and stays valid when the raster is edited or
    // replaced.
    static std::vector<uint8_t> Pixels() {
        const size_t bytes = size_t(WorkingRaster.RasterStride) * size_t(RasterHeight());
        return {WorkingRaster.RasterBits, WorkingRaster.RasterBits + bytes};
    }
    // Treats one byte as one pixel, so it suits 8-bit rasters alone; the true-colour test works
    // out its own addresses. The row offset is computed in 64 bits.
    static uint8_t& At(int x, int y) { return WorkingRaster.RasterBits[int64_t(y) * WorkingRaster.RasterStride + x]; }
    // An 8-bit raster using entries 0 .. 5 of a 256-entry table: 0 black, e (40 e, 20, 30), white
    // after them; pixel x holds entry x mod 6.
    void OpenSixColours() {
        OpenPatternRaster(24, 6, 8, "six.bmp");
        std::vector<RgbQuad> table(256, RgbQuad{255, 255, 255, 0});
        table[0] = RgbQuad{0, 0, 0, 0};
        // RgbQuad lists blue first, so the third value is red: entry 5 is red 200, green 20, blue
        // 30.
        for (int e = 1; e < 6; ++e)
            table[size_t(e)] = RgbQuad{30, 20, uint8_t(40 * e), 0};
        auto& info = WorkingRaster.BitMapInfo;
        // The table goes into the header here and into the DC below, so that code reading either
        // one sees the same colours.
        info.bmiColors = table;
        info.bmiHeader.biClrUsed = info.bmiHeader.biClrImportant = 256;
        (void)gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, 256, table.data());
        // 24 columns hold each of the six entries four times a row, so column x can be checked
        // against entry x mod 6 in every row.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 24; ++x)
                At(x, y) = uint8_t(x % 6);
    }
    // The cell size and origin come from the dialog itself, so the clicks follow its scaling.
    // Columns 0 to 15 are cells; column 16 lands just right of the grid, on the row's strip.
    static gdi::Point CellCentre(ui::WindowHandle dialog, int row, int column) {
        const ReduceColoursGrid g = ReduceColoursGridOf(dialog);
        return gdi::Point{g.x0 + column * g.cw + g.cw / 2, g.y0 + row * g.ch + g.ch / 2};
    }
    static void ClickAt(ui::WindowHandle dialog, gdi::Point p) {
        (void)ui::SendMessage(dialog, ui::WM_LBUTTONDOWN, 0, ui::MakeLParam(p.x, p.y));
        (void)ui::SendMessage(dialog, ui::WM_LBUTTONUP, 0, ui::MakeLParam(p.x, p.y));
    }
    // The grid has 16 entries to a row: entry 40 is row 2, column 8.
    static void ClickCell(ui::WindowHandle dialog, int entry) { ClickAt(dialog, CellCentre(dialog, entry / 16, entry % 16)); }
    // Each pixel's entry mapped through what should have happened to it.
    template <typename F> static void ExpectEntries(F expected) {
        // The function is given the entry a pixel held when OpenSixColours filled it, not the one
        // it holds now, so a test states the whole mapping from the opening image.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 24; ++x)
                EXPECT_EQ(At(x, y), expected(x % 6)) << x << "," << y;
    }
};

TEST_F(ReduceColoursCommand, SelectedColoursBecomeBlackOnOkAndOneUndoGivesTheImageBack) {
    OpenSixColours();
    const auto before = Pixels();
    ScriptedUser user;
    std::string usedAfterPreview;
    user.OnDialog("VIEWPALETTE")
        .Inspect([&](ui::WindowHandle dialog) {
            EXPECT_EQ(ui::GetDlgItemText(dialog, ReduceDepthTextId), "8 Bit [256]");
            EXPECT_EQ(ui::GetDlgItemText(dialog, ReduceUsedTextId), "6");
            ClickCell(dialog, 2);
            ClickCell(dialog, 3);
            ClickCell(dialog, 40); // unused: cannot be selected
        })
        .Click(ReduceToBlackId)
        .Click(ReducePreviewChangeId)
        .Inspect([&](ui::WindowHandle dialog) {
            // Read while the dialog is open. Entries 2 and 3 have become 0 by now, which leaves 0,
            // 1, 4 and 5 in use, hence the "4" expected below.
            usedAfterPreview = ui::GetDlgItemText(dialog, ReduceUsedTextId);
            ClickCell(dialog, 5); // a selection made after the preview is applied by OK
        })
        .Press(ui::IDOK);
    EXPECT_EQ(Send(ViewEditPaletteCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_EQ(usedAfterPreview, "4");
    // Black is entry 0 of this table, so a colour changed to black shows up as pixel value 0.
    ExpectEntries([](int e) { return e == 2 || e == 3 || e == 5 ? 0 : e; });
    // The last change first, then the preview, back to the image the dialog opened with.
    EXPECT_EQ(Send(UndoRasterCommand), 0);
    // The preview and the change made by OK are separate steps here: the first UnDo brings back
    // entry 5 alone, and the second brings back 2 and 3.
    ExpectEntries([](int e) { return e == 2 || e == 3 ? 0 : e; });
    EXPECT_EQ(Send(UndoRasterCommand), 0);
    EXPECT_EQ(Pixels(), before);
}

TEST_F(ReduceColoursCommand, CancelAfterPreviewsLeavesRasterTableAndUndoRingAsTheyWere) {
    OpenSixColours();
    const auto before = Pixels();
    // Taken by value, because the previews and the sort work on the live table that this copy is
    // compared with at the end.
    const auto table = WorkingRaster.BitMapInfo.bmiColors;
    // The ring's slot and the presence of a step in the edit buffer are noted before the dialog
    // opens. Two previews and a sort follow, and Cancel has to bring both back to these values.
    const int slot = UndoFiles.RasterUndoRing.Slot;
    const bool hadStep = ImageBuffers.EditBuffer.Exists();
    ScriptedUser user;
    // Proves that the previews really changed the raster; without it the test would also pass if
    // they did nothing. White is written as entry 255, although entries 6 to 254 are white too,
    // and columns 1 and 4 of row 0 began with entries 1 and 4.
    bool previewed = false;
    user.OnDialog("VIEWPALETTE")
        .Inspect([&](ui::WindowHandle dialog) { ClickCell(dialog, 1); })
        .Click(ReduceToWhiteId)
        .Click(ReducePreviewChangeId)
        .Inspect([&](ui::WindowHandle dialog) { ClickCell(dialog, 4); })
        .Click(ReducePreviewChangeId)
        .Inspect([&](ui::WindowHandle) { previewed = At(1, 0) == 255 && At(4, 0) == 255; })
        .Click(ReduceSortLuminanceId)
        .Press(ui::IDCANCEL);
    EXPECT_EQ(Send(ViewEditPaletteCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_TRUE(previewed);
    EXPECT_EQ(Pixels(), before);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiColors, table);
    EXPECT_EQ(UndoFiles.RasterUndoRing.Slot, slot);
    EXPECT_EQ(ImageBuffers.EditBuffer.Exists(), hadStep);
    EXPECT_EQ(Shell.DialogCancelled, 1);
    EXPECT_EQ(ReduceColoursSettings.SortModes[0], 1) << "the sort mode of the opening comes back";
}

TEST_F(ReduceColoursCommand, ChoicesOfTheDialogReachTheChange) {
    // A case is a set of user steps and the mapping they should cause, from a pixel's first entry
    // to its last. The entries 0 and 255 in the mappings are this table's black and white.
    struct Case {
        const char* what;
        std::function<void(ScriptedUser&)> script;
        std::function<int(int)> expected;
    };
    const Case cases[] = {
        {"UnSelected with nothing selected: every pixel white",
         [](ScriptedUser& u) { u.OnDialog("VIEWPALETTE").Click(ReduceFromUnselectedId).Click(ReduceToWhiteId).Press(ui::IDOK); },
         [](int) { return 255; }},
        {"UnSelected keeps the selected colours",
         [](ScriptedUser& u) {
             // The selection is turned round: entry 3 is the one selected and the one spared,
             // while the other five go to black.
             u.OnDialog("VIEWPALETTE")
                 .Inspect([](ui::WindowHandle d) { ClickCell(d, 3); })
                 .Click(ReduceFromUnselectedId)
                 .Click(ReduceToBlackId)
                 .Press(ui::IDOK);
         },
         [](int e) { return e == 3 ? 3 : 0; }},
        {"a range of 50 percent around entry 4: red 20..60",
         [](ScriptedUser& u) {
             u.OnDialog("VIEWPALETTE")
                 .Type(ReduceRangePercentId, "50")
                 .Click(ReduceRangeButtonId)
                 .Inspect([](ui::WindowHandle d) { ClickCell(d, 4); })
                 .Click(ReduceToWhiteId)
                 .Press(ui::IDOK);
         },
         [](int e) { return e == 0 || e == 1 ? e : 255; }},
        {"the strip right of row 0 selects its used entries, a click takes entry 0 back out",
         [](ScriptedUser& u) {
             u.OnDialog("VIEWPALETTE")
                 .Inspect([](ui::WindowHandle d) {
                     // The strip selects entries 0 to 5, the used ones of row 0. Clicking a
                     // selected cell takes it out again, so 1 to 5 turn white and 0 stays.
                     ClickAt(d, CellCentre(d, 0, 16));
                     ClickCell(d, 0);
                 })
                 .Click(ReduceToWhiteId)
                 .Press(ui::IDOK);
         },
         [](int e) { return e == 0 ? 0 : 255; }},
        {"no Change To choice: nothing happens",
         [](ScriptedUser& u) {
             // The case before this one chose White, so this also checks that the choice is not
             // carried over to the next opening.
             u.OnDialog("VIEWPALETTE").Inspect([](ui::WindowHandle d) { ClickCell(d, 2); }).Press(ui::IDOK);
         },
         [](int e) { return e; }},
        {"the picked entry selected alone: nothing happens",
         [](ScriptedUser& u) {
             u.OnDialog("VIEWPALETTE")
                 .Click(ReducePickButtonId)
                 .Inspect([](ui::WindowHandle d) {
                     // Pick mode lasts for one click, which is why the same cell is clicked twice
                     // with different results. Entry 5 is then both the source and the target, so
                     // the pixels stay as they are.
                     ClickCell(d, 5); // picks 5
                     ClickCell(d, 5); // selects it
                 })
                 .Press(ui::IDOK);
         },
         [](int e) { return e; }},
        {"a pick is the target",
         [](ScriptedUser& u) {
             u.OnDialog("VIEWPALETTE")
                 .Click(ReducePickButtonId)
                 .Inspect([](ui::WindowHandle d) {
                     ClickCell(d, 5);
                     EXPECT_EQ(ui::GetDlgItemText(d, ReducePickedTextId), "200, 20, 30");
                     // The pick checks the Pick choice by itself; the script does not click that
                     // button before OK.
                     EXPECT_EQ(ui::IsDlgButtonChecked(d, ReduceToPickId), 1u);
                     ClickCell(d, 1);
                     ClickCell(d, 2);
                 })
                 .Press(ui::IDOK);
         },
         [](int e) { return e == 1 || e == 2 ? 5 : e; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes the pixels, so the raster is built afresh for the next one.
        OpenSixColours();
        ScriptedUser user;
        c.script(user);
        EXPECT_EQ(Send(ViewEditPaletteCommand), 0);
        EXPECT_TRUE(user.Problems().empty());
        ExpectEntries(c.expected);
    }
    EXPECT_EQ(Colour.DrawColorIndex, 5) << "the pick is the drawing colour";
}

TEST_F(ReduceColoursCommand, ALuminanceSortKeepsEveryPixelsColourAndOrdersTheTable) {
    OpenSixColours();
    // Looks the colour up through the pixel's entry, so the value stays the same when a sort moves
    // the entry and renumbers the pixel together.
    auto colourAt = [](int x) {
        const RgbQuad& q = WorkingRaster.BitMapInfo.bmiColors[At(x, 0)];
        return std::array<int, 3>{q.rgbRed, q.rgbGreen, q.rgbBlue};
    };
    std::vector<std::array<int, 3>> before;
    for (int x = 0; x < 24; ++x)
        before.push_back(colourAt(x));
    // Entries 1..5 darkest last: the sort must reverse them.
    auto& table = WorkingRaster.BitMapInfo.bmiColors;
    // Blue is listed first, so this is pure red falling from 210 at entry 1 to 50 at entry 5, the
    // reverse of the order the sort should give.
    for (int e = 1; e < 6; ++e)
        table[size_t(e)] = RgbQuad{0, 0, uint8_t(250 - 40 * e), 0};
    (void)gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, 256, table.data());
    // The new table gave the same pixels other colours, so the reference colours have to be taken
    // again.
    before.clear();
    for (int x = 0; x < 24; ++x)
        before.push_back(colourAt(x));
    ScriptedUser user;
    user.OnDialog("VIEWPALETTE").Click(ReduceSortLuminanceId).Press(ui::IDOK);
    EXPECT_EQ(Send(ViewEditPaletteCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    for (int x = 0; x < 24; ++x)
        EXPECT_EQ(colourAt(x), before[size_t(x)]) << x;
    // The reference still names the live table, so this reads the sorted order: reds 50, 90, 130,
    // 170, 210 at entries 1 to 5. The loop stops at 4 because it compares each entry with the
    // next.
    for (int e = 1; e < 5; ++e)
        EXPECT_LT(table[size_t(e)].rgbRed, table[size_t(e + 1)].rgbRed) << e;
    EXPECT_EQ(At(5, 0), 1) << "the darkest colour moved to entry 1";
    // Palette order brings the table of the opening back.
    ScriptedUser again;
    // This is a second opening, after the sort was kept with OK, so the earlier order has to
    // outlast the dialog that changed it.
    again.OnDialog("VIEWPALETTE").Click(ReduceSortPaletteId).Press(ui::IDOK);
    EXPECT_EQ(Send(ViewEditPaletteCommand), 0);
    EXPECT_EQ(At(5, 0), 5);
    for (int x = 0; x < 24; ++x)
        EXPECT_EQ(colourAt(x), before[size_t(x)]) << x;
}

TEST_F(ReduceColoursCommand, ATrueColourRasterGetsAtMost256ColoursAndCancelGivesItBack) {
    // No raster is open yet: the command fails with a message before any dialog is shown, so no
    // user is scripted for it.
    EXPECT_EQ(Send(ViewEditPaletteCommand), -1);
    EXPECT_EQ(ui::MessageBoxLog().back().text, "No Raster File Loaded");
    OpenPatternRaster(40, 30, 24, "photo.bmp");
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // Pixels are stored as blue, green, red. Blue runs to 39 * 6 = 234 and green to 29 * 8
            // = 232 without wrapping, so the 40 by 30 pixels have 1200 different colours, well
            // over the 256 allowed.
            uint8_t* p = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride + 3 * x;
            p[0] = uint8_t(x * 6), p[1] = uint8_t(y * 8), p[2] = uint8_t((x * y) % 256);
        }
    const auto before = Pixels();
    ScriptedUser user;
    size_t colours = 0;
    int grid = 0;
    user.OnDialog("VIEWPALETTE")
        .Inspect([&](ui::WindowHandle dialog) {
            // Counted while the dialog is open, because Cancel brings the 1200 colours back. The
            // pixels are read as 24-bit ones: the reduction lowers the number of colours and keeps
            // the depth.
            std::set<uint32_t> seen;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x)
                    seen.insert(ReadRowPixel(WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride, x, 24));
            colours = seen.size();
            grid = std::stoi(ui::GetDlgItemText(dialog, ReduceColoursTextId));
        })
        .Press(ui::IDCANCEL);
    EXPECT_EQ(Send(ViewEditPaletteCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_LE(colours, 256u);
    // A lower bound as well, so that a reduction to a handful of colours does not pass.
    EXPECT_GT(colours, 16u);
    EXPECT_EQ(grid, 256);
    EXPECT_EQ(Pixels(), before);
    EXPECT_EQ(WorkingRaster.ColorTable24, 0);
}

TEST_F(ReduceColoursCommand, TheHistogramScaleWrapsAtItsEnds) {
    OpenSixColours();
    struct Case {
        int start;
        unsigned code;
        int after;
    };
    // A step is 20 and the scale runs from 20 to 1000: a step up from 1000 gives 20, a step down
    // from 20 gives 1000, and 100 goes up to 120.
    for (const Case c : {Case{1000, ui::SB_LINEUP, 20}, Case{20, ui::SB_LINEDOWN, 1000}, Case{100, ui::SB_LINEUP, 120},
                         Case{100, 5 /* a thumb track: ignored */, 100}}) {
        ReduceColoursSettings.HistogramScale = c.start;
        ScriptedUser user;
        user.OnDialog("VIEWPALETTE")
            .Inspect([&](ui::WindowHandle dialog) {
                (void)ui::SendMessage(dialog, ui::WM_VSCROLL, c.code, ui::LPARAM(ui::GetDlgItem(dialog, ReduceScaleBarId).value));
            })
            .Press(ui::IDCANCEL);
        EXPECT_EQ(Send(ViewEditPaletteCommand), 0);
        // Read after Cancel, so the scale is a setting that Cancel does not put back.
        EXPECT_EQ(ReduceColoursSettings.HistogramScale, c.after) << c.start << " " << c.code;
    }
}

// The three swatches beside White, Black and Pick and the scale's level bar are painted on the
// dialog inside the areas the window shows, and the pick button carries its picture.
TEST_F(ReduceColoursCommand, TheSwatchesAndTheScaleBarArePaintedWhereTheWindowShowsThem) {
    OpenSixColours();
    Colour.DrawColorIndex = 3; // the picked entry at opening: red 120, green 20, blue 30
    ReduceColoursSettings.HistogramScale = 100;
    struct Seen {
        gdi::ColorRef centre[3]{}, outline[3]{};
        bool swatchesShown = true;
        int barHeight = -1;
        bool barShown = true;
        gdi::ColorRef areaFace = 0;
    };
    Seen atOpening, afterScale, afterPick;
    uint32_t pickPicture = 0;
    gdi::ColorRef pictureCorner = 0, pictureTip = 0;
    // Samples what is painted on the dialog's DC. Positions are in the dialog's design units,
    // multiplied by the grid's scale and moved by its origin, so they follow the size the dialog
    // really has.
    auto look = [](ui::WindowHandle dialog, Seen& seen) {
        const ReduceColoursGrid g = ReduceColoursGridOf(dialog);
        const gdi::DcHandle dc = ui::GetDC(dialog);
        // A control's rectangle comes in screen coordinates, so its corner is moved into the
        // dialog's client area before the test. The right and bottom edges lie outside, which is
        // why callers pass right - 1 and bottom - 1.
        auto inside = [&](int id, int x, int y) {
            gdi::Rect r{};
            if (!ui::GetWindowRect(ui::GetDlgItem(dialog, id), &r)) return false;
            gdi::Point a{r.left, r.top};
            (void)ui::ScreenToClient(dialog, &a);
            return x >= a.x && y >= a.y && x < a.x + r.Width() && y < a.y + r.Height();
        };
        for (int i = 0; i < 3; ++i) {
            // A swatch is 16 units square and the next one starts 22 units lower: the tops are at
            // 175, 197 and 219.
            const int left = g.ox + int(408 * g.sx), right = g.ox + int(424 * g.sx);
            const int top = g.oy + int((175 + 22 * i) * g.sy), bottom = g.oy + int((191 + 22 * i) * g.sy);
            seen.centre[i] = gdi::GetPixel(dc, (left + right) / 2, (top + bottom) / 2);
            seen.outline[i] = gdi::GetPixel(dc, left, (top + bottom) / 2);
            seen.swatchesShown = seen.swatchesShown && inside(ReduceSwatchAreaId, left, top) && inside(ReduceSwatchAreaId, right - 1, bottom - 1);
        }
        {
            gdi::Rect r{};
            (void)ui::GetWindowRect(ui::GetDlgItem(dialog, ReduceSwatchAreaId), &r);
            gdi::Point a{r.left, r.top};
            (void)ui::ScreenToClient(dialog, &a);
            seen.areaFace = gdi::GetPixel(dc, a.x + 2, a.y + r.Height() - 2); // below the swatches
        }
        // The bar's inner column, counted from its bottom edge up: the level's colour.
        const int x = g.x0 + int(3 * g.sx) + 2;
        // The bar stands below the 16 grid rows and is 20 units high, from 44 to 64.
        const int top = g.y0 + 16 * g.ch + int(44 * g.sy), bottom = g.y0 + 16 * g.ch + int(64 * g.sy);
        const gdi::ColorRef paper = PixelAccess.PaperColor;
        // Counts upwards from just above the bottom frame until the paper colour shows. The bound
        // at the top ends the count when the bar is full and no paper is left.
        seen.barHeight = 0;
        for (int y = bottom - 2; y > top && gdi::GetPixel(dc, x, y) != paper; --y)
            ++seen.barHeight;
        seen.barShown = inside(ReduceLevelAreaId, g.x0 + int(3 * g.sx), top) && inside(ReduceLevelAreaId, g.x0 + int(8 * g.sx) - 1, bottom - 1);
        (void)ui::ReleaseDC(dialog, dc);
    };
    ScriptedUser user;
    user.OnDialog("VIEWPALETTE")
        .Inspect([&](ui::WindowHandle dialog) {
            look(dialog, atOpening);
            pickPicture = uint32_t(ui::SendDlgItemMessage(dialog, ReducePickButtonId, ui::BM_GETIMAGE, ui::IMAGE_BITMAP));
            const gdi::BitmapHandle picture{{pickPicture}};
            // A bitmap's pixels are read through a DC, so the picture is selected into a memory DC
            // for the two samples. The old bitmap goes back in before that DC is deleted.
            const gdi::DcHandle memory = gdi::CreateCompatibleDc(gdi::DcHandle{});
            const gdi::BitmapHandle old = gdi::SelectObject(memory, picture);
            pictureCorner = gdi::GetPixel(memory, 0, 0);
            pictureTip = gdi::GetPixel(memory, 0, 12);
            (void)gdi::SelectObject(memory, old);
            (void)gdi::DeleteDc(memory);
            // 45 steps of 20 add 900 and end exactly at the top; one more would wrap the scale to
            // 20.
            for (int i = 0; i < 45; ++i) // 100 -> 1000
                (void)ui::SendMessage(dialog, ui::WM_VSCROLL, ui::SB_LINEUP,
                                      ui::LPARAM(ui::GetDlgItem(dialog, ReduceScaleBarId).value));
            look(dialog, afterScale);
            // Pick mode, then a cell: the Pick swatch takes entry 5's colour.
            (void)ui::SendMessage(dialog, ui::WM_COMMAND, ui::WPARAM(ReducePickButtonId), 0);
            ClickCell(dialog, 5);
            look(dialog, afterPick);
        })
        .Press(ui::IDCANCEL);
    EXPECT_EQ(Send(ViewEditPaletteCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    const gdi::ColorRef black = gdi::Rgb(0, 0, 0), white = gdi::Rgb(255, 255, 255);
    EXPECT_EQ(atOpening.centre[0], white);
    EXPECT_EQ(atOpening.centre[1], black);
    EXPECT_EQ(atOpening.centre[2], gdi::Rgb(120, 20, 30));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(atOpening.outline[i], black);
    }
    EXPECT_TRUE(atOpening.swatchesShown) << "the swatches lie inside a drawn area";
    EXPECT_EQ(atOpening.areaFace, gdi::Rgb(192, 192, 192)) << "on the face, as the grid";
    EXPECT_TRUE(atOpening.barShown) << "the level bar lies inside a drawn area";
    // Scale 100 fills 2 units, 1000 twenty (the whole bar but its frame); both scaled like the grid.
    EXPECT_GE(atOpening.barHeight, 1);
    EXPECT_LE(atOpening.barHeight, 2);
    // The full bar is 20 units before scaling, so the bound in pixels is set lower to allow for a
    // smaller dialog.
    EXPECT_GE(afterScale.barHeight, 13);
    EXPECT_EQ(ReduceColoursSettings.HistogramScale, 1000);
    EXPECT_EQ(afterPick.centre[2], gdi::Rgb(200, 20, 30));
    // Picking a colour repaints the third swatch and must leave the White one alone.
    EXPECT_EQ(afterPick.centre[0], white);
    EXPECT_NE(pickPicture, 0u) << "the pick button has its picture";
    EXPECT_EQ(pictureCorner, gdi::Rgb(192, 192, 192)) << "the picture's background is the button face";
    EXPECT_EQ(pictureTip, gdi::Rgb(0, 0, 255)) << "the drop at the tip";
}

TEST_F(ReduceColoursCommand, TheForceToWhiteKeywordSetsTheRangeTheDialogShows) {
    OpenSixColours();
    // The keyword is run before the dialog exists, so the 15 has to reach it through the stored
    // setting.
    EXPECT_EQ(ForceToWhiteKeyword(window_, 15), 0);
    std::string shown;
    ScriptedUser user;
    user.OnDialog("VIEWPALETTE")
        .Inspect([&](ui::WindowHandle dialog) { shown = ui::GetDlgItemText(dialog, ReduceRangePercentId); })
        .Press(ui::IDCANCEL);
    EXPECT_EQ(Send(ViewEditPaletteCommand), 0);
    EXPECT_EQ(shown, "15");
}

} // namespace
