// Turning and scaling the floating selection from its unchanged copy: quarter turns exact, a small
// angle within a pixel of the analytic place, no losses piled up by repeated turns, the scale
// sizes and refusals, the outline's turn and scale about its centre, the black-and-white exchange
// and the halftone of a deeper paste on a 1-bit raster.
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "platform/ui/message_box.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_edit/raster_transform.h"
#include "raster_edit/selection_transform.h"
#include "tests/raster_edit/colour_test_support.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace {

// Turns, scales and recolours a floating selection held in global buffers and checks the pixels,
// rectangles and outline that result. Lift fills a raster with seeded noise and takes the
// MoveBuffer and the PasteBuffer from one rectangle. A test then sets a rotation angle or passes
// scale factors, and compares the rebuilt PasteBuffer with the MoveBuffer it was made from.
// Settings, buffers and outline are shared global state, so tests that loop over image cases call
// ResetAll before each setup.
class SelectionTransformTest : public ColourTest {
  protected:
    // A patterned raster with the MoveBuffer (and the PasteBuffer) taken from the rectangle, the
    // outline its corners.
    static void Lift(int bits, int left, int top, int right, int bottom, unsigned seed = 5) {
        // Rectangles passed to Lift have to fit this 60 x 50 raster, with both edges inclusive.
        Make(60, 50, bits);
        Shell.RasterOpen = 1;
        // The fixed seed gives the same noise on every call with the same arguments, so two lifts
        // within one test can be compared byte for byte.
        std::mt19937 random(seed);
        for (int64_t i = 0; i < int64_t(WorkingRaster.RasterStride) * RasterHeight(); ++i)
            WorkingRaster.RasterBits[i] = uint8_t(random());
        // A failed ASSERT in a helper returns from the helper only; the calling test carries on.
        ASSERT_EQ(FillMoveBuffer({}, left, top, right, bottom, 1), 0);
        ASSERT_EQ(FillPasteBuffer({}, left, top, right, bottom, 1), 0);
        const double l = left, t = top, r = right, b = bottom;
        // Five points for four corners: the first is repeated to close the outline. Corners are
        // pixel coordinates, so columns 10 to 22 give an outline 12 wide around an image 13 wide.
        RasterSelection.DrawnPolygon = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
        RasterSelection.PasteRect[0] = left, RasterSelection.PasteRect[1] = top;
        RasterSelection.PasteRect[2] = right, RasterSelection.PasteRect[3] = bottom;
    }
    // Pixel (x, y) from the top of a buffer.
    static uint32_t At(const RasterBuffer& b, int x, int y) { return ReadRowPixel(b.RowFromTop(y), x, b.Bits()); }
    static void Ink(RasterBuffer& b, int x, int y, uint32_t v) { WriteRowPixel(b.RowFromTop(y), x, b.Bits(), v); }
    struct Box {
        // The limits start inside out, so the first point replaces all four.
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    };
    // Searches the whole log, text and caption alike, so a match may come from any earlier message
    // still in it.
    static bool Logged(const std::string& part) {
        for (const auto& box : platform::ui::MessageBoxLog())
            if (box.text.find(part) != std::string::npos || box.caption.find(part) != std::string::npos) return true;
        return false;
    }
    static Box Extents() {
        Box e;
        for (const PointD& p : RasterSelection.DrawnPolygon)
            e.minX = std::min(e.minX, p.x), e.maxX = std::max(e.maxX, p.x), e.minY = std::min(e.minY, p.y),
            e.maxY = std::max(e.maxY, p.y);
        return e;
    }
};

TEST_F(SelectionTransformTest, QuarterTurnsAreExactAndPositiveUserAnglesTurnClockwise) {
    struct Case {
        double userAngle;
        int clockwiseQuarters;
    };
    // With 13 pixels to a row, the 1-bit and 4-bit rows end in the middle of a byte, which
    // exercises the packing as well as the turn.
    for (const int bits : {1, 4, 8, 24})
        for (const Case c : {Case{90, 1}, Case{180, 2}, Case{-90, 3}, Case{270, 3}}) {
            SCOPED_TRACE(::testing::Message() << bits << " bits, " << c.userAngle);
            ResetAll();
            // Both sides are odd, so the centre is a whole pixel, and a quarter turn to 7 x 13 can
            // keep it exactly: columns 13 to 19, rows 5 to 17.
            Lift(bits, 10, 8, 22, 14); // 13 x 7
            const RasterBuffer& m = ImageBuffers.MoveBuffer;
            const int w = m.Width(), h = m.Height();
            // The buffers' rows run bottom-up: the commands keep the user's angle negated.
            RasterTransform.RotationAngle = -c.userAngle;
            ASSERT_EQ(RotatePasteBuffer(), 0);
            const RasterBuffer& p = ImageBuffers.PasteBuffer;
            ASSERT_EQ(p.Width(), c.clockwiseQuarters == 2 ? w : h);
            ASSERT_EQ(p.Height(), c.clockwiseQuarters == 2 ? h : w);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    int tx = 0, ty = 0;
                    // Where the top left pixel (0, 0) goes shows the three mappings: one quarter
                    // takes it to the top right (6, 0), two to the bottom right (12, 6), three to
                    // the bottom left (0, 12).
                    if (c.clockwiseQuarters == 1)
                        tx = h - 1 - y, ty = x;
                    else if (c.clockwiseQuarters == 2)
                        tx = w - 1 - x, ty = h - 1 - y;
                    else
                        tx = y, ty = w - 1 - x;
                    ASSERT_EQ(At(p, tx, ty), At(m, x, y)) << x << "," << y;
                }
            // The turned image keeps the selection's centre (16, 11).
            EXPECT_DOUBLE_EQ((p.left + p.right) / 2.0, 16.0);
            EXPECT_DOUBLE_EQ((p.top + p.bottom) / 2.0, 11.0);
        }
}

TEST_F(SelectionTransformTest, ASmallTurnPutsAMarkWithinAPixelOfItsAnalyticPlace) {
    Lift(1, 5, 5, 45, 35); // 41 x 31
    RasterBuffer& m = ImageBuffers.MoveBuffer;
    // Setting every bit makes each pixel index 1, so the only zeros are those of the mark drawn
    // next.
    std::fill(m.pixels.begin(), m.pixels.end(), 0xFF);
    const int mx = 34, my = 8; // a 3 x 3 mark, from the top
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            Ink(m, mx + dx, my + dy, 0);
    const double user = 3.5;
    RasterTransform.RotationAngle = -user;
    ASSERT_EQ(RotatePasteBuffer(), 0);
    const RasterBuffer& p = ImageBuffers.PasteBuffer;
    // Clockwise on screen (y down) about the centres of the two images.
    const double a = user * std::acos(-1.0) / 180, c = std::cos(a), s = std::sin(a);
    // Half a pixel is added to work from pixel centres and taken off again below. Here u = 34.5 -
    // 20.5 = 14 and v = 8.5 - 15.5 = -7; turned by 3.5 degrees, the mark should lie about 14.40
    // right of the centre and 6.13 above it.
    const double u = mx + 0.5 - m.Width() / 2.0, v = my + 0.5 - m.Height() / 2.0;
    const double ex = p.Width() / 2.0 + c * u - s * v - 0.5, ey = p.Height() / 2.0 + s * u + c * v - 0.5;
    double sx = 0, sy = 0;
    int n = 0, black = 0;
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x)
            if (At(p, x, y) == 0) {
                ++black;
                if (std::fabs(x - ex) < 4 && std::fabs(y - ey) < 4) sx += x, sy += y, ++n;
            }
    // Of the nine pixels drawn, resampling may lose two. Stopping here also keeps the division by
    // n below from meeting zero.
    ASSERT_GE(n, 7);
    EXPECT_EQ(black, n); // nothing black anywhere else
    EXPECT_LE(std::hypot(sx / n - ex, sy / n - ey), 1.0);
}

TEST_F(SelectionTransformTest, RepeatedTurnsStartFromTheUnchangedCopy) {
    Lift(8, 10, 10, 30, 24);
    RasterTransform.RotationAngle = -60;
    ASSERT_EQ(RotatePasteBuffer(), 0);
    // A full copy, because ResetAll and the second lift replace the global buffer.
    const RasterBuffer once = ImageBuffers.PasteBuffer;
    ResetAll();
    Lift(8, 10, 10, 30, 24);
    RasterTransform.RotationAngle = -30;
    ASSERT_EQ(RotatePasteBuffer(), 0);
    // The angle is the total from the lifted image, not a further step: -30 followed by -60 must
    // equal a single -60, not -90.
    RasterTransform.RotationAngle = -60;
    ASSERT_EQ(RotatePasteBuffer(), 0);
    EXPECT_EQ(ImageBuffers.PasteBuffer.pixels, once.pixels);
    EXPECT_EQ(ImageBuffers.PasteBuffer.left, once.left);
    EXPECT_EQ(ImageBuffers.PasteBuffer.top, once.top);
}

TEST_F(SelectionTransformTest, ScaledSizesKeepTheCentreAndAtLeastFourPixels) {
    struct Case {
        double sx, sy;
        int width, height;
    };
    // 10 x 0.2 would be 2 and 10 x 0.01 less than one, so both come out at the minimum of 4; each
    // axis is limited by itself.
    for (const Case c : {Case{0.2, 0.2, 4, 4}, Case{2, 2, 20, 20}, Case{1.5, 0.5, 15, 5}, Case{0.01, 3, 4, 30}}) {
        SCOPED_TRACE(::testing::Message() << c.sx << " x " << c.sy);
        ResetAll();
        Lift(8, 20, 20, 29, 29); // 10 x 10, centre 24.5
        ASSERT_EQ(ScalePasteBuffer(c.sx, c.sy), 0);
        const RasterBuffer& p = ImageBuffers.PasteBuffer;
        EXPECT_EQ(p.Width(), c.width);
        EXPECT_EQ(p.Height(), c.height);
        // An odd width cannot be centred on 24.5: 15 columns have a whole-number centre, 24 or 25,
        // hence the tolerance of half a pixel.
        EXPECT_NEAR((p.left + p.right) / 2.0, 24.5, 0.5);
        EXPECT_NEAR((p.top + p.bottom) / 2.0, 24.5, 0.5);
    }
    // Doubling gives every source pixel a 2 x 2 block.
    ResetAll();
    Lift(4, 3, 3, 9, 8);
    ASSERT_EQ(ScalePasteBuffer(2, 2), 0);
    const RasterBuffer& m = ImageBuffers.MoveBuffer;
    const RasterBuffer& p = ImageBuffers.PasteBuffer;
    // Integer division leads each block back to its source: columns 0 and 1 to 0, columns 12 and
    // 13 to 6.
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x)
            ASSERT_EQ(At(p, x, y), At(m, x / 2, y / 2)) << x << "," << y;
}

TEST_F(SelectionTransformTest, AScaleOverTheLimitOrNotPositiveIsRefusedAndTheFloatingImageKept) {
    Lift(8, 10, 10, 19, 19);
    const RasterBuffer before = ImageBuffers.PasteBuffer;
    ApplicationDefaults.DrawingExtentLimit = 50;
    // 10 x 6 = 60 is over the limit of 50, and so is 10 x 5.1 = 51 below.
    EXPECT_EQ(ScalePasteBuffer(6, 1), -3);
    EXPECT_TRUE(Logged("New Raster Image width too large"));
    EXPECT_EQ(ScalePasteBuffer(1, 5.1), -3);
    EXPECT_TRUE(Logged("New Raster Image height too large"));
    EXPECT_EQ(ScalePasteBuffer(5, 5), 0); // 50 is the limit itself
    // The scale to 50 x 50 succeeded and replaced the image, so the original is put back for the
    // comparisons that follow.
    ImageBuffers.PasteBuffer = before;
    EXPECT_EQ(ScalePasteBuffer(0, 1), -1);
    // NaN compares false with everything, so a plain test for a factor <= 0 would let it through.
    EXPECT_EQ(ScalePasteBuffer(std::nan(""), 1), -1);
    EXPECT_EQ(ImageBuffers.PasteBuffer.pixels, before.pixels);
    EXPECT_EQ(ImageBuffers.PasteBuffer.Width(), before.Width());
}

TEST_F(SelectionTransformTest, TheOutlineTurnsAndScalesAboutItsCentreByTheDifference) {
    // The centre is (5, 2). A quarter turn swaps the half sizes 5 and 2, giving x from 3 to 7 and
    // y from -3 to 7, whichever way it turns.
    RasterSelection.DrawnPolygon = {{0, 0}, {10, 0}, {10, 4}, {0, 4}, {0, 0}};
    RasterTransform.RotationAngle = 90;
    ASSERT_EQ(RotateDrawnPolygon(), 0);
    Box e = Extents();
    EXPECT_NEAR(e.minX, 3, 1e-9);
    EXPECT_NEAR(e.maxX, 7, 1e-9);
    EXPECT_NEAR(e.minY, -3, 1e-9);
    EXPECT_NEAR(e.maxY, 7, 1e-9);
    // Turning again to the same angle turns nothing; back to 0 gives the first outline.
    ASSERT_EQ(RotateDrawnPolygon(), 0);
    EXPECT_NEAR(Extents().minX, 3, 1e-9);
    RasterTransform.RotationAngle = 0;
    ASSERT_EQ(RotateDrawnPolygon(), 0);
    e = Extents();
    EXPECT_NEAR(e.minX, 0, 1e-9);
    EXPECT_NEAR(e.maxX, 10, 1e-9);
    EXPECT_NEAR(e.minY, 0, 1e-9);

    // About (5, 2) the half sizes become 5 x 2 = 10 and 2 x 3 = 6, so x runs from -5 to 15 and y
    // from -4 to 8.
    RasterTransform.SelectionScaleX = 2, RasterTransform.SelectionScaleY = 3;
    ASSERT_EQ(ScaleDrawnPolygon(), 0);
    e = Extents();
    EXPECT_NEAR(e.minX, -5, 1e-9);
    EXPECT_NEAR(e.maxX, 15, 1e-9);
    EXPECT_NEAR(e.minY, -4, 1e-9);
    EXPECT_NEAR(e.maxY, 8, 1e-9);
    // Current over previous: from 2 to 1 halves it again.
    RasterTransform.SelectionScaleX = 1, RasterTransform.SelectionScaleY = 1;
    ASSERT_EQ(ScaleDrawnPolygon(), 0);
    e = Extents();
    EXPECT_NEAR(e.minX, 0, 1e-9);
    EXPECT_NEAR(e.maxY, 4, 1e-9);
}

TEST_F(SelectionTransformTest, BlackAndWhiteExchange) {
    struct Case {
        int bits;
        std::vector<RgbQuad> table;
        int result;
        std::vector<RgbQuad> after;
    };
    const RgbQuad k = Quad(0, 0, 0), w = Quad(255, 255, 255), g = Quad(90, 90, 90);
    // The second table holds white twice and both entries must change. The last two lack black or
    // white, so they are refused and left as they were.
    for (const Case& c : {Case{1, {k, w}, 0, {w, k}}, Case{8, {w, g, k, w}, 0, {k, g, w, k}},
                          Case{4, {g, w, g}, -1, {g, w, g}}, Case{8, {k, g}, -1, {k, g}}}) {
        SCOPED_TRACE(c.bits * 100 + int(c.table.size()));
        RasterBuffer b;
        b.header.bmiHeader.biBitCount = uint16_t(c.bits);
        b.header.bmiHeader.biWidth = 2, b.header.bmiHeader.biHeight = 1;
        b.header.bmiColors = c.table;
        b.pixels.assign(4, 0x5A);
        b.stride = 4;
        RasterPaste.PasteSwapped = 0;
        EXPECT_EQ(SwapBlackWhite(b), c.result);
        // The flag flips only when the exchange succeeds; a refusal leaves it at 0.
        EXPECT_EQ(RasterPaste.PasteSwapped, c.result == 0 ? 1 : 0);
        ASSERT_EQ(b.header.bmiColors.size(), c.after.size());
        for (size_t i = 0; i < c.after.size(); ++i)
            EXPECT_TRUE(Same(b.header.bmiColors[i], c.after[i])) << i;
        EXPECT_EQ(b.pixels, std::vector<uint8_t>(4, 0x5A)); // indexes stay
        if (c.result == 0) {
            EXPECT_EQ(SwapBlackWhite(b), 0); // twice is the start again
            EXPECT_EQ(RasterPaste.PasteSwapped, 0);
            for (size_t i = 0; i < c.table.size(); ++i)
                EXPECT_TRUE(Same(b.header.bmiColors[i], c.table[i])) << i;
        }
    }
    // 24 bits: the pixels themselves.
    RasterBuffer b;
    b.header.bmiHeader.biBitCount = 24;
    b.header.bmiHeader.biWidth = 3, b.header.bmiHeader.biHeight = 1;
    // Three pixels take 9 bytes and the row is padded to 12. The last three zeros are padding, not
    // a black pixel, and must stay; 1, 2, 3 is neither black nor white and stays too.
    b.pixels = {0, 0, 0, 255, 255, 255, 1, 2, 3, 0, 0, 0};
    b.stride = 12;
    EXPECT_EQ(SwapBlackWhite(b), 0);
    EXPECT_EQ(b.pixels, (std::vector<uint8_t>{255, 255, 255, 0, 0, 0, 1, 2, 3, 0, 0, 0}));
}

TEST_F(SelectionTransformTest, ADeeperPasteOnAOneBitRasterIsHalftonedByItsBrightness) {
    struct Case {
        uint8_t grey;
        double low, high; // share of black pixels
    };
    // The expected black share is about 1 - grey / 255: 0.50 for 128 and 0.75 for 64, each with a
    // margin of 0.05. Pure black and pure white allow no stray pixel.
    for (const Case c : {Case{0, 1, 1}, Case{255, 0, 0}, Case{128, 0.45, 0.55}, Case{64, 0.70, 0.80}}) {
        SCOPED_TRACE(int(c.grey));
        ResetAll();
        Make(40, 40, 1);
        Shell.RasterOpen = 1;
        RasterBuffer& p = ImageBuffers.PasteBuffer;
        p.header.bmiHeader.biBitCount = 24;
        p.header.bmiHeader.biWidth = 16, p.header.bmiHeader.biHeight = 16;
        // 16 pixels of 3 bytes make 48, already a multiple of four, so the rows have no padding.
        p.stride = 48;
        p.pixels.assign(48 * 16, c.grey);
        p.left = 3, p.top = 5, p.right = 18, p.bottom = 20;
        ASSERT_EQ(HalftonePasteBufferForRaster(), 0);
        ASSERT_EQ(p.Bits(), 1);
        EXPECT_EQ(p.Width(), 16);
        EXPECT_EQ(p.left, 3);
        int black = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                black += At(p, x, y) == 0;
        // 256 is the pixel count, 16 x 16.
        EXPECT_GE(black / 256.0, c.low);
        EXPECT_LE(black / 256.0, c.high);
    }
}

} // namespace
