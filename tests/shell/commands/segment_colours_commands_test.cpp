// Raster Effects > Segment...: a noisy four-colour scan segmented back to four clean regions, the
// colour table OK gives, Cancel leaving the raster byte for byte as it was, the depth changes and
// the refusal without a raster.
#include "document_fixture.h"

#include "core/raster/pixel_access.h"
#include "core/raster/view_rect.h"
#include "filters/preview_pane.h"
#include "filters/state.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/window.h"
#include "raster_edit/state.h"
#include "shell/app/command_ids.h"
#include "shell/commands/filter_dialog_commands.h"
#include "shell/commands/raster_edit_commands.h"
#include "shell/commands/segment_colours_commands.h"

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

using platform::headless::ScriptedUser;
namespace ui = platform::ui;

// Channels are plain ints, so noise can be added with its sign before Put clamps the sum and
// narrows it to a byte.
struct Rgb {
    int r, g, b;
};

// Where the user sees a palette entry's swatch: 16 to a row, 15 pixels apart, 8 pixels in from the
// corner of the swatch area, in the dialog's client pixels.
platform::gdi::Point SegmentSwatchOrigin(ui::WindowHandle dialog, int entry) {
    // The rectangle starts zeroed and the check below is an EXPECT, because an ASSERT cannot be
    // used in a function that returns a value. If the control is missing, the test is marked
    // failed and carries on with a zero rectangle.
    platform::gdi::Rect r{};
    EXPECT_TRUE(ui::GetWindowRect(ui::GetDlgItem(dialog, SegmentSwatchAreaId), &r));
    // GetWindowRect answers in screen pixels, while GetPixel on the dialog's DC and the mouse
    // messages use client pixels, so the corner has to be converted before offsets are added.
    platform::gdi::Point corner{r.left, r.top};
    (void)ui::ScreenToClient(dialog, &corner);
    // Entry 17, for example, is column 1 of row 1, so its swatch starts 8 + 15 = 23 pixels right
    // of and below the corner.
    return {corner.x + 8 + (entry % 16) * 15, corner.y + 8 + (entry / 16) * 15};
}

class SegmentColoursCommand : public DocumentFixture {
  protected:
    // The base fixture is set up first. Both groups of commands are then registered, because Send
    // expects DispatchCommand to know every id it is given.
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterFilterDialogCommands();
        RegisterRasterEditCommands();
    }
    // The address of a pixel at three bytes each, so it holds only while the raster is 24 bits
    // deep. The mono test indexes its bytes directly instead. Rows are stepped by the stride and
    // not by 3 * W, and the product is taken in 64 bits. Nothing checks the range of x and y.
    static uint8_t* At(int x, int y) {
        return WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride + 3 * x;
    }
    // Bytes are stored blue, green, red. Clamping comes before the cast, since a bare cast would
    // wrap 260 round to 4.
    static void Put(int x, int y, Rgb c) {
        uint8_t* p = At(x, y);
        p[0] = uint8_t(std::clamp(c.b, 0, 255));
        p[1] = uint8_t(std::clamp(c.g, 0, 255));
        p[2] = uint8_t(std::clamp(c.r, 0, 255));
    }
    // Packs a pixel as 0xRRGGBB, whatever the byte order in memory, so keys compare directly with
    // constants such as 0xFFFFFF. It reads the live raster, so a call made while the dialog is
    // open sees what the dialog has put there so far.
    static uint32_t Key(int x, int y) {
        const uint8_t* p = At(x, y);
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    // Copies the whole buffer, row padding included. The result is a snapshot that later changes
    // to the raster do not touch.
    static std::vector<uint8_t> Pixels() {
        const size_t bytes = size_t(WorkingRaster.RasterStride) * size_t(RasterHeight());
        return {WorkingRaster.RasterBits, WorkingRaster.RasterBits + bytes};
    }
    // Returns the command's own result, which the tests expect to be 0 for OK and Cancel alike and
    // -1 for a refusal. An id that nobody handles shows up as a failed EXPECT naming the id, not
    // through the return value.
    int Send(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
    // Four quadrants of colour with scanner noise and a few specks of the other colours.
    void OpenNoisyQuadrants() {
        // The pattern itself does not matter, because the loops below overwrite every pixel; only
        // the size and the depth of 24 bits are used.
        OpenPatternRaster(W, H, 24, "quadrants.tif");
        // The seed is fixed, so repeated calls within a run give the same scan. The standard
        // leaves the distribution's algorithm to the library, so tests should rely on tolerances
        // and not on exact noise values.
        std::mt19937 random(2026);
        std::uniform_int_distribution<int> noise(-14, 14);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // The lower half adds 2 and the right half adds 1: pixel (50, 40) gives 2 + 1 = 3,
                // the last colour of the table.
                const Rgb c = Quadrant[(y >= H / 2 ? 2 : 0) + (x >= W / 2 ? 1 : 0)];
                // Initialisers in braces are evaluated left to right, so the three draws reach
                // red, green and blue in a fixed order.
                Put(x, y, {c.r + noise(random), c.g + noise(random), c.b + noise(random)});
            }
        // Speck n lies in quadrant n % 4 and takes colour (n + 1) % 4, so it never has its
        // surroundings' colour. The largest is 2 x 3 = 6 pixels, below the size of 10 that the
        // tests set to clear specks away.
        for (int n = 0; n < 16; ++n) {
            // The offset runs from 6 to 33 within a half 40 pixels wide, and a speck is at most 2
            // wide, so it ends by column 34 and cannot touch the next quadrant. The same holds for
            // y, which ends by row 25 of 30.
            const int x = 6 + int(random() % (W / 2 - 12)) + (n % 2) * (W / 2);
            const int y = 6 + int(random() % (H / 2 - 12)) + (n / 2 % 2) * (H / 2);
            const Rgb c = Quadrant[(n + 1) % 4];
            for (int j = 0; j < 1 + n % 3; ++j)
                for (int i = 0; i < 1 + n % 2; ++i)
                    Put(x + i, y + j, c);
        }
        // Brings the whole raster into view; the rectangle names the last column and row, 79 and
        // 59.
        PixelAccess.ViewRect = {0, 0, W - 1, H - 1};
    }
    // The 8-connected regions inside the image less its outermost pixels, by area.
    static std::vector<std::pair<int, uint32_t>> Regions() {
        // A flood fill with its own stack, over pixels of exactly equal colour. Two neighbours
        // that differ by one step in one channel are separate regions, which is why a noisy scan
        // gives so many.
        std::vector<int> seen(size_t(W) * H, 0);
        std::vector<std::pair<int, uint32_t>> out;
        for (int y = 1; y < H - 1; ++y)
            for (int x = 1; x < W - 1; ++x) {
                if (seen[size_t(y) * W + x]) continue;
                const uint32_t k = Key(x, y);
                int area = 0;
                std::vector<std::pair<int, int>> stack{{x, y}};
                // A pixel is marked when it is pushed, not when it is popped; otherwise several
                // neighbours could push it and its area would be counted more than once.
                seen[size_t(y) * W + x] = 1;
                while (!stack.empty()) {
                    const auto [px, py] = stack.back();
                    stack.pop_back();
                    ++area;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = px + dx, ny = py + dy;
                            if (nx < 1 || ny < 1 || nx > W - 2 || ny > H - 2) continue;
                            if (seen[size_t(ny) * W + nx] || Key(nx, ny) != k) continue;
                            seen[size_t(ny) * W + nx] = 1;
                            stack.push_back({nx, ny});
                        }
                }
                out.push_back({area, k});
            }
        // Sorting through reverse iterators puts the largest region first, with equal areas
        // ordered by falling key.
        std::sort(out.rbegin(), out.rend());
        return out;
    }
    // Both sizes are even, so the quadrants are equal at 40 x 30 pixels.
    static constexpr int W = 80, H = 60;
    // Ordered top left, top right, bottom left, bottom right, as the index in OpenNoisyQuadrants
    // and the centres in the first test expect. With noise of up to 14 the channels stay between
    // 26 and 244, so clamping never distorts the noise.
    static constexpr Rgb Quadrant[4] = {{200, 40, 40}, {40, 170, 60}, {40, 60, 200}, {230, 210, 50}};
};

TEST_F(SegmentColoursCommand, ANoisyFourColourScanComesBackAsFourCleanRegions) {
    OpenNoisyQuadrants();
    // Shows that the input really is broken up. Without this, four regions at the end could simply
    // mean that the noise was never there.
    ASSERT_GT(Regions().size(), 100u);
    // The script is written before the command is sent, because the dialog is opened, worked and
    // closed inside Send.
    ScriptedUser user;
    user.OnDialog("SEGMENTCOLOURS")
        .MoveTrackbar(SegmentColoursSliderId, 6)
        .MoveTrackbar(SegmentSizeSliderId, 10)
        .Press(ui::IDOK);
    EXPECT_EQ(Send(SegmentCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    const auto regions = Regions();
    ASSERT_EQ(regions.size(), 4u);
    // 78 * 58 / 4 = 1131, exactly the 39 x 29 pixels each quadrant has inside the border. The
    // tolerance is 1131 / 20 = 56 pixels, which leaves room for slightly ragged edges.
    const int quarter = (W - 2) * (H - 2) / 4;
    for (const auto& [area, key] : regions)
        EXPECT_NEAR(area, quarter, quarter / 20) << std::hex << key;
    // Each region is its quadrant's colour, near what the scanner saw.
    const int centres[4][2] = {
        {W / 4, H / 4}, {3 * W / 4, H / 4}, {W / 4, 3 * H / 4}, {3 * W / 4, 3 * H / 4}};
    for (int q = 0; q < 4; ++q) {
        const uint32_t k = Key(centres[q][0], centres[q][1]);
        // The segment colour is worked out from noisy pixels, so it is compared with a tolerance
        // and not for equality.
        EXPECT_NEAR(int(k >> 16), Quadrant[q].r, 12) << q;
        EXPECT_NEAR(int((k >> 8) & 255), Quadrant[q].g, 12) << q;
        EXPECT_NEAR(int(k & 255), Quadrant[q].b, 12) << q;
    }
    // OK gives the raster a colour table of the segment colours.
    EXPECT_EQ(WorkingRaster.ColorTable24, 1);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biClrUsed, uint32_t(Segmentation.ReducedColourCount));
    // Slider position 6 gives at most 6 colours here, but position 35 gives more than 64 in the
    // swatch test, so the position must not be read as the count.
    EXPECT_LE(Segmentation.ReducedColourCount, 6);
    EXPECT_EQ(Colour.TitleColourText, "(256)");
    EXPECT_EQ(Segmentation.MinimumFeatureSize, 10);
    // UnDo gives the scan back.
    (void)EnterRasterEditMode(window_);
    // The clean result had exactly four regions, so more than 100 again can only come from the
    // restored noise.
    EXPECT_EQ(Send(UndoRasterCommand), 0);
    EXPECT_GT(Regions().size(), 100u);
}

TEST_F(SegmentColoursCommand, AColourPickedInThePreviewIsReducedByTheButtons) {
    struct Case {
        int button;
        bool redStays;       // a red entry is still in the palette
        uint32_t redBecomes; // 0: any colour other than red
    };
    // The third value is the exact colour the red quadrant must have after OK, so 0 stands for
    // black. The 1 is not a colour but a marker that sends the last case into the branch where red
    // is kept.
    for (const Case& c : {Case{SegmentWhiteButtonId, false, 0xFFFFFFu}, Case{SegmentBlackButtonId, false, 0u},
                          Case{SegmentAllToSelectedButtonId, true, 1u}}) {
        SCOPED_TRACE(c.button);
        // Each pass starts from a fresh scan, because OK in the pass before left a segmented
        // raster.
        OpenNoisyQuadrants();
        ScriptedUser user;
        uint32_t red = 0;
        int before = 0;
        user.OnDialog("SEGMENTCOLOURS")
            .MoveTrackbar(SegmentColoursSliderId, 6)
            .MoveTrackbar(SegmentSizeSliderId, 10)
            .Click(PreviewPickButtonId)
            .Inspect([&](ui::WindowHandle dialog) {
                // Red is read after the sliders have moved, since the segment's colour is only
                // near (200, 40, 40) and the comparisons below are exact.
                red = Key(W / 4, H / 4);
                before = Segmentation.ReducedColourCount;
                // The pick is handed over as the pane's state followed by its command message. The
                // state must be set first, because SendMessage returns only after the dialog has
                // handled the message.
                PreviewPane.PickedColourIndex = 999;
                PreviewPane.PickedColour24 =
                    platform::gdi::Rgb(uint8_t(red >> 16), uint8_t(red >> 8), uint8_t(red));
                (void)ui::SendMessage(dialog, ui::WM_COMMAND, ui::WPARAM(PreviewPickedCommand), 0);
            })
            .Click(c.button)
            .Press(ui::IDOK);
        EXPECT_EQ(Send(SegmentCommand), 0);
        EXPECT_TRUE(user.Problems().empty());
        const uint32_t now = Key(W / 4, H / 4);
        if (c.redBecomes == 1u) {
            // Only black, red and white are kept: red stays, green goes to its nearest kept colour.
            EXPECT_EQ(now, red);
            const uint32_t green = Key(3 * W / 4, H / 4);
            EXPECT_TRUE(green == 0u || green == red || green == 0xFFFFFFu) << std::hex << green;
            EXPECT_LE(Segmentation.ReducedColourCount, 3);
        } else {
            EXPECT_EQ(now, c.redBecomes);
            // One colour fewer means that red's entry went and that no new entry was added for
            // white or black.
            EXPECT_EQ(Segmentation.ReducedColourCount, before - 1);
        }
        bool redInTable = false;
        // Looks only at the entries in use. The table's colours are packed in the same order as
        // Key so that they can be compared with red.
        for (int e = 0; e < Segmentation.ReducedColourCount; ++e) {
            const auto& q = WorkingRaster.BitMapInfo.bmiColors[size_t(e)];
            redInTable =
                redInTable || (uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue) == red;
        }
        EXPECT_EQ(redInTable, c.redStays);
    }
}

TEST_F(SegmentColoursCommand, CancelLeavesTheRasterByteForByteAfterEveryStage) {
    OpenNoisyQuadrants();
    // Both the pixels and the header are copies, so the preview cannot change what the result is
    // compared with.
    const auto before = Pixels();
    const auto header = WorkingRaster.BitMapInfo.bmiHeader;
    ScriptedUser user;
    bool changed = false;
    user.OnDialog("SEGMENTCOLOURS")
        .MoveTrackbar(SegmentFeatureSliderId, 5)
        .MoveTrackbar(SegmentSizeSliderId, 4)
        .Click(SegmentContoursButtonId)
        .Inspect([&](ui::WindowHandle) { changed = Pixels() != before; })
        .Press(ui::IDCANCEL);
    EXPECT_EQ(Send(SegmentCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    // The preview must have altered the raster itself; if it had not, the equality below would
    // hold without Cancel restoring anything.
    EXPECT_TRUE(changed);
    EXPECT_EQ(Pixels(), before);
    EXPECT_EQ(WorkingRaster.ColorTable24, 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biClrUsed, header.biClrUsed);
    // The command returns 0 for Cancel as it does for OK, so this flag is what tells the two
    // apart.
    EXPECT_EQ(Shell.DialogCancelled, 1);
    EXPECT_EQ(FilterBuffers.RasterWorkCopy, nullptr);
}

TEST_F(SegmentColoursCommand, AMonoScanIsSegmentedAsEightBitGreyAndStaysSoAfterCancel) {
    OpenPatternRaster(40, 30, 1, "mono.tif");
    ScriptedUser user;
    user.OnDialog("SEGMENTCOLOURS").Press(ui::IDCANCEL);
    EXPECT_EQ(Send(SegmentCommand), 0);
    // Cancel does not bring back the depth: the raster was opened with 1 bit and is left with 8.
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 8);
    // OK on a mono scan keeps 8 bits with the segment colours as its table.
    OpenPatternRaster(40, 30, 1, "mono.tif");
    ScriptedUser again;
    again.OnDialog("SEGMENTCOLOURS").MoveTrackbar(SegmentColoursSliderId, 4).Press(ui::IDOK);
    EXPECT_EQ(Send(SegmentCommand), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 8);
    EXPECT_LE(WorkingRaster.BitMapInfo.bmiHeader.biClrUsed, 4u);
    // Each pixel is now one byte holding an index into the colour table, so it must lie below the
    // number of colours used. ASSERT stops at the first bad pixel instead of reporting up to 1200
    // of them.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_LT(int(WorkingRaster.RasterBits[int64_t(y) * WorkingRaster.RasterStride + x]),
                      int(WorkingRaster.BitMapInfo.bmiHeader.biClrUsed));
}

// The grid under the sliders: each reduced colour's swatch at its place, the face colour after the
// last one; a click on a swatch selects it (a frame round it), a second click deselects it, and the
// buttons reduce the colours selected there. With more than 64 colours the grid stays empty.
TEST_F(SegmentColoursCommand, TheSwatchGridShowsTheColoursAndAClickOnASwatchSelectsIt) {
    namespace gdi = platform::gdi;
    constexpr gdi::ColorRef Face = gdi::Rgb(192, 192, 192);
    OpenNoisyQuadrants();
    ScriptedUser user;
    uint32_t red = 0;
    int before = 0;
    // Reads one pixel of the dialog in client coordinates, as SegmentSwatchOrigin returns them,
    // and releases the DC before returning.
    auto pixel = [](ui::WindowHandle dialog, gdi::Point p) {
        const gdi::DcHandle dc = ui::GetDC(dialog);
        const gdi::ColorRef c = gdi::GetPixel(dc, p.x, p.y);
        (void)ui::ReleaseDC(dialog, dc);
        return c;
    };
    // A click is the press and the release sent straight to the dialog, both at the same point.
    auto click = [](ui::WindowHandle dialog, gdi::Point p) {
        (void)ui::SendMessage(dialog, ui::WM_LBUTTONDOWN, 0, ui::MakeLParam(p.x, p.y));
        (void)ui::SendMessage(dialog, ui::WM_LBUTTONUP, 0, ui::MakeLParam(p.x, p.y));
    };
    user.OnDialog("SEGMENTCOLOURS")
        .MoveTrackbar(SegmentColoursSliderId, 6)
        .MoveTrackbar(SegmentSizeSliderId, 10)
        .Inspect([&](ui::WindowHandle dialog) {
            red = Key(W / 4, H / 4);
            before = Segmentation.ReducedColourCount;
            // An ASSERT inside a lambda leaves only that lambda; the remaining steps of the script
            // still run.
            ASSERT_GE(before, 5);
            ASSERT_LE(before, 6);
            int redEntry = -1;
            for (int e = 0; e < before; ++e) {
                const auto& q = Colour.QuantisedPalette[e];
                const gdi::Point o = SegmentSwatchOrigin(dialog, e);
                // Six pixels in from the origin is well inside the swatch, clear of its edge and
                // of any frame.
                EXPECT_EQ(pixel(dialog, {o.x + 6, o.y + 6}), gdi::Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue)) << e;
                if ((uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue) == red) redEntry = e;
            }
            // The first place after the last colour: with 6 colours this is entry 6, still in the
            // top row.
            const gdi::Point after = SegmentSwatchOrigin(dialog, before);
            EXPECT_EQ(pixel(dialog, {after.x + 6, after.y + 6}), Face);
            ASSERT_GE(redEntry, 0);
            const gdi::Point o = SegmentSwatchOrigin(dialog, redEntry);
            // One pixel left of the swatch is where the selection frame is drawn, so this point
            // tells selected from not selected.
            EXPECT_EQ(pixel(dialog, {o.x - 1, o.y + 6}), Face);
            click(dialog, {o.x + 6, o.y + 6});
            EXPECT_EQ(pixel(dialog, {o.x - 1, o.y + 6}), gdi::Rgb(0, 0, 0)) << "selected: framed";
            // The clicks at offsets 11 and 0 also probe the swatch's far and near corners. The one
            // at 13 falls in the gap before the next swatch, 15 pixels on. Red ends up selected,
            // which the white button in the next step depends on.
            click(dialog, {o.x + 11, o.y + 11});
            EXPECT_EQ(pixel(dialog, {o.x - 1, o.y + 6}), Face) << "deselected";
            click(dialog, {o.x, o.y});
            // Between two swatches nothing is hit.
            click(dialog, {o.x + 13, o.y + 6});
            EXPECT_EQ(pixel(dialog, {o.x - 1, o.y + 6}), gdi::Rgb(0, 0, 0));
        })
        .Click(SegmentWhiteButtonId)
        .Inspect([&](ui::WindowHandle dialog) {
            // The grid is drawn again with one colour fewer.
            const gdi::Point gone = SegmentSwatchOrigin(dialog, before - 1);
            EXPECT_EQ(pixel(dialog, {gone.x + 6, gone.y + 6}), Face);
        })
        .Press(ui::IDOK);
    EXPECT_EQ(Send(SegmentCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_EQ(Key(W / 4, H / 4), 0xFFFFFFu);
    EXPECT_EQ(Segmentation.ReducedColourCount, before - 1);

    // Many colours: no swatches, and a click where the first one would be selects nothing.
    OpenNoisyQuadrants();
    ScriptedUser many;
    int count = 0;
    many.OnDialog("SEGMENTCOLOURS")
        .MoveTrackbar(SegmentSizeSliderId, 0)
        .MoveTrackbar(SegmentColoursSliderId, 35)
        .Inspect([&](ui::WindowHandle dialog) {
            count = Segmentation.ReducedColourCount;
            // Makes sure the scan really passes the limit of 64, or the empty grid would prove
            // nothing.
            ASSERT_GT(count, 64);
            const gdi::Point o = SegmentSwatchOrigin(dialog, 0);
            EXPECT_EQ(pixel(dialog, {o.x + 6, o.y + 6}), Face);
            // If this click selected a colour, the black button would reduce it and the count
            // checked afterwards would fall.
            click(dialog, {o.x + 6, o.y + 6});
        })
        .Click(SegmentBlackButtonId)
        .Inspect([&](ui::WindowHandle) { EXPECT_EQ(Segmentation.ReducedColourCount, count); })
        .Press(ui::IDCANCEL);
    EXPECT_EQ(Send(SegmentCommand), 0);
    EXPECT_TRUE(many.Problems().empty());
}

TEST_F(SegmentColoursCommand, WithoutARasterNothingOpens) {
    ScriptedUser user;
    EXPECT_EQ(Send(SegmentCommand), -1);
    // An ASSERT, because calling back() on an empty log would be undefined.
    ASSERT_FALSE(ui::MessageBoxLog().empty());
    EXPECT_EQ(ui::MessageBoxLog().back().text, "No Raster File Loaded");
    EXPECT_EQ(ui::MessageBoxLog().back().caption, "Raster Error");
    EXPECT_TRUE(user.OpenedDialogs().empty());
}

} // namespace
