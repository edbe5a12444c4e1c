// The colour bar: which colours it shows, the swatch a click picks (white stands for the table's
// last entry, shared borders go to the lower index), segment colours, and the Pick Color press on
// the bar through the main window's messages.
#include "tests/shell/app/shell_fixture.h"

#include "core/raster/state.h"
#include "core/vector_store/state.h"
#include "platform/gdi/dib.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/state.h"
#include "shell/bars/colour_bar.h"
#include "view/display/state.h"

using namespace platform::ui;
using platform::gdi::Rgb;
using platform::gdi::RgbQuad;

namespace {

class ColourBarTest : public ShellTest {
  protected:
    // The window comes first, since the bar is shown on it. RasterOpen is set by hand and no
    // raster is loaded, so the colours a test sees come from what it then gives to UseTable or
    // SegmentColors.
    WindowHandle Start() {
        WindowHandle window = StartMainWindow();
        SetColourBarShown(window, true);
        Shell.RasterOpen = 1;
        return window;
    }
    // A raster of `bits` per pixel whose table is `colours` (all of them important).
    void UseTable(int bits, std::vector<RgbQuad> colours) {
        auto& h = WorkingRaster.BitMapInfo.bmiHeader;
        h.biBitCount = uint16_t(bits);
        // Both counts are read from the vector here, before the next line moves it away. A test
        // that needs a count at odds with the table has to change the header after this call.
        h.biClrUsed = h.biClrImportant = uint32_t(colours.size());
        WorkingRaster.BitMapInfo.bmiColors = std::move(colours);
    }
    // The centre of swatch i.
    static platform::gdi::Point Centre(int i) {
        const platform::gdi::Rect r = ColourBarSwatchRect(i);
        // Swatches repeat every 9 pixels and share their borders, so 4 pixels in from the left and
        // top lands clear of both neighbours.
        return {r.left + 4, r.top + 4};
    }
};

// RgbQuad lists blue, green, red and a reserved byte, while Rgb takes red first. White and black
// read the same either way, the other colours below do not.
constexpr RgbQuad White{255, 255, 255, 0};
constexpr RgbQuad Black{0, 0, 0, 0};

// Entry i holds blue i, green 255 - i and red i / 2, so an expected colour can be worked out from
// its index: entry 70 is blue 70, green 185, red 35, which is Rgb(35, 185, 70).
std::vector<RgbQuad> EightBitTable() {
    std::vector<RgbQuad> table(256);
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = RgbQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    // White sits away from the end and the last entry is black, so a click on swatch 5 shows
    // whether index and colour both come from entry 255. No other entry is white.
    table[5] = White;
    table[255] = Black;
    return table;
}

TEST_F(ColourBarTest, TheBandSitsAboveTheStatusBarWhileShown) {
    WindowHandle window = Start();
    Rect client;
    GetClientRect(window, &client);
    const Rect bar = ColourBarRect();
    EXPECT_EQ(bar.left, 0);
    EXPECT_EQ(bar.right, client.right);
    EXPECT_EQ(bar.bottom, client.bottom - 26);
    // The band is 40 pixels high and ends 26 pixels above the bottom of the client area.
    EXPECT_EQ(bar.top, client.bottom - 26 - 40);
    // Swatch 64 starts the second row.
    EXPECT_EQ(ColourBarSwatchRect(64).left, bar.left + 10);
    EXPECT_EQ(ColourBarSwatchRect(64).top, bar.top + 11);
    SetColourBarShown(window, false);
    // Hiding the bar has to give back its height in the layout as well as clear the flag.
    EXPECT_EQ(MainLayout.ColourBarHeight, 0);
    EXPECT_EQ(Colour.Swatch.ColourBarShown, 0);
}

TEST_F(ColourBarTest, ASwatchClickMakesItsColourTheDrawingColour) {
    Start();
    struct Case {
        const char* what;
        int bits;
        std::vector<RgbQuad> table;
        int x, y; // offsets from swatch 0's left/top edge
        int hit, index;
        platform::gdi::ColorRef colour;
    } cases[] = {
        {"1-bit, the white (last) entry", 1, {Black, White}, 13, 4, 1, 1, Rgb(255, 255, 255)},
        {"1-bit, the black entry", 1, {Black, White}, 4, 4, 1, 0, Rgb(0, 0, 0)},
        {"8-bit, white entry 5 gives the last entry", 8, EightBitTable(), 5 * 9 + 4, 4, 1, 255, Rgb(0, 0, 0)},
        {"8-bit, entry 70 in the second row", 8, EightBitTable(), 6 * 9 + 4, 9 + 4, 1, 70, Rgb(35, 185, 70)},
        {"shared border of swatches 0 and 1", 8, EightBitTable(), 9, 4, 1, 0, Rgb(0, 255, 0)},
        {"left of the first swatch", 8, EightBitTable(), -1, 4, 0, -1, 0},
        {"below the last row of a short table", 1, {Black, White}, 4, 12, 0, -1, 0},
    };
    // The offsets count from swatch 0 in steps of 9. Entry 70 is 64 + 6, so it lies in the second
    // row at x = 6 * 9 + 4 and y = 9 + 4.
    for (const Case& c : cases) {
        UseTable(c.bits, c.table);
        // Both indices start at -1 for each case, so a miss shows that neither was written and a
        // hit cannot pass on the index left by the case before.
        Colour.DrawColorIndex = DrawColourFilter.DrawColorIndex = -1;
        Colour.CurrentColour = 0;
        const Rect first = ColourBarSwatchRect(0);
        EXPECT_EQ(HitTestColourBar(0, first.left + c.x, first.top + c.y), c.hit) << c.what;
        EXPECT_EQ(Colour.DrawColorIndex, c.index) << c.what;
        EXPECT_EQ(DrawColourFilter.DrawColorIndex, c.index) << c.what;
        // On a miss the case's colour is only a filler, and DrawColorCustom still holds the colour
        // of the last hit, so the colours are compared for hits alone.
        if (c.hit) {
            EXPECT_EQ(Colour.CurrentColour, c.colour) << c.what;
            EXPECT_EQ(DrawColourFilter.DrawColorCustom, c.colour) << c.what;
        }
    }
}

TEST_F(ColourBarTest, SegmentColoursGiveTheCustomIndex) {
    Start();
    // A 24-bit raster with an empty table offers no colours of its own, so the swatches hit below
    // can only come from the segment colours.
    UseTable(24, {});
    SegmentColors.SegmentColorsActive = 1;
    SegmentColors.SegmentColorCount = 3;
    SegmentColors.SegmentColorTable[2] = RgbQuad{10, 20, 30, 0};
    ASSERT_EQ(HitTestColourBar(0, Centre(2).x, Centre(2).y), 1);
    // A segment colour has no place in the raster's table. The index becomes 999 and the colour
    // itself travels in DrawColorCustom.
    EXPECT_EQ(Colour.DrawColorIndex, 999);
    EXPECT_EQ(DrawColourFilter.DrawColorCustom, Rgb(30, 20, 10));
    // Past the segment count nothing is picked.
    Colour.DrawColorIndex = -1;
    // With a count of 3 the valid swatches are 0 to 2, which makes swatch 3 the first one beyond
    // the end.
    EXPECT_EQ(HitTestColourBar(0, Centre(3).x, Centre(3).y), 0);
    EXPECT_EQ(Colour.DrawColorIndex, -1);
}

TEST_F(ColourBarTest, APlainTrueColourRasterShowsNoBarAndPicksNothing) {
    WindowHandle window = Start();
    UseTable(24, {});
    std::vector<RgbQuad> shown;
    EXPECT_EQ(ColourBarColours(&shown), ColourBarSource::None);
    EXPECT_EQ(HitTestColourBar(0, Centre(0).x, Centre(0).y), 0);
    EXPECT_EQ(Colour.DrawColorIndex, -1);
    // Nothing of the band is drawn: its area keeps what the surface had.
    const WindowDc windowDc(window);
    const Rect bar = ColourBarRect();
    const auto surface = GetWindowSurface(window);
    uint8_t* bits = platform::gdi::GetDibBits(surface);
    const uint32_t stride = platform::gdi::GetDibStride(surface);
    // Offset 14, 6 from the band's corner is a point inside swatch 0. The surface has 3 bytes per
    // pixel, and rows are a stride apart, which may be more than the width times 3.
    uint8_t* p = bits + size_t(bar.top + 6) * stride + size_t(bar.left + 14) * 3;
    // The marker 1, 2, 3 matches neither the bar's grey nor a swatch colour used here, so any
    // drawing over this pixel would show.
    p[0] = 1, p[1] = 2, p[2] = 3;
    DrawColourBar(windowDc.get());
    EXPECT_EQ(p[0] + p[1] * 256 + p[2] * 65536, 1 + 2 * 256 + 3 * 65536);
    // With a table the swatch shows its colour.
    UseTable(1, {RgbQuad{40, 50, 60, 0}, White});
    DrawColourBar(windowDc.get());
    // The surface stores blue first, as RgbQuad does, so the three bytes come out in the order
    // they have in the table.
    EXPECT_EQ(p[0], 40);
    EXPECT_EQ(p[1], 50);
    EXPECT_EQ(p[2], 60);
}

TEST_F(ColourBarTest, AHiddenBandOrAnEmptyTableOffersNoColours) {
    WindowHandle window = Start();
    // A header that counts more colours than its table holds shows only those it has.
    UseTable(8, {Black, White});
    // This has to follow UseTable, which has just set the count to 2.
    WorkingRaster.BitMapInfo.bmiHeader.biClrImportant = 200;
    std::vector<RgbQuad> shown;
    EXPECT_EQ(ColourBarColours(&shown), ColourBarSource::RasterTable);
    EXPECT_EQ(shown.size(), 2u);
    // Swatch 5 is within the 200 colours the header claims but past the two the table holds, so
    // the table's size decides.
    EXPECT_EQ(HitTestColourBar(0, Centre(5).x, Centre(5).y), 0);
    UseTable(8, {});
    EXPECT_EQ(ColourBarColours(&shown), ColourBarSource::None);
    UseTable(1, {Black, White});
    // The table is valid again here, so the miss that follows is due to the hidden band alone.
    SetColourBarShown(window, false);
    EXPECT_EQ(HitTestColourBar(0, Centre(0).x, Centre(0).y), 0);
    EXPECT_EQ(Colour.DrawColorIndex, -1);
}

TEST_F(ColourBarTest, PickColorOnTheBarTakesTheSwatchAndEnds) {
    WindowHandle window = Start();
    UseTable(8, EightBitTable());
    (void)TakeBeepCount();
    // This is the state of a pick under way: the pointer mode in use before it, 1, is kept in
    // SavedPointerMode, and button 56 is down. The end of the pick has to put back the one and
    // release the other.
    ToolModes.PickMode = 1;
    ToolModes.PointerMode = 0;
    Mouse.SavedPointerMode = 1;
    Toolbar.ToolbarButtonState[56] = ButtonChecked;
    // Between the swatch rows' end and the band's edge: a beep, and the pick goes on.
    const Rect bar = ColourBarRect();
    // A row of 64 swatches, 9 pixels apart and starting at 10, ends near x = 586, so 700 is inside
    // the band but to the right of every swatch.
    SendMessage(window, WM_LBUTTONDOWN, 0, MakeLParam(bar.left + 700, bar.top + 20));
    EXPECT_EQ(TakeBeepCount(), 1);
    EXPECT_EQ(ToolModes.PickMode, 1);
    SendMessage(window, WM_LBUTTONUP, 0, MakeLParam(bar.left + 700, bar.top + 20));
    const platform::gdi::Point p = Centre(70);
    SendMessage(window, WM_LBUTTONDOWN, 0, MakeLParam(p.x, p.y));
    // Reading the count also resets it, so this zero covers only the second press.
    EXPECT_EQ(TakeBeepCount(), 0);
    // The press alone completes the pick, as no release is sent after it. The index and the colour
    // must also reach PixelAccess.
    EXPECT_EQ(Colour.DrawColorIndex, 70);
    EXPECT_EQ(PixelAccess.ActiveColorIndex, 70);
    EXPECT_EQ(PixelAccess.ActiveColor24, Rgb(35, 185, 70));
    EXPECT_EQ(ToolModes.PickMode, 0);
    EXPECT_EQ(ToolModes.PointerMode, 1);
    EXPECT_EQ(Toolbar.ToolbarButtonState[56] & ButtonChecked, 0);
}

} // namespace
