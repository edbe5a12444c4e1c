// Rotations and mirrors of the working raster: quarter turns exact at every depth, a small angle
// within a pixel of the analytic position, sizes, refusals that leave the raster whole.
#include "core/raster/view_rect.h"
#include "platform/ui/message_box.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_transform.h"
#include "tests/raster_edit/colour_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

// The transforms may replace the raster's size and memory, so the tests copy the old picture out
// first and read the new one through these accessors, which look at WorkingRaster afresh on each
// call.
class RasterTransformTest : public ColourTest {
  protected:
    // Fills the rows with noise, padding included, so that a misplaced pixel or a padding bit
    // drawn into the picture is likely to show. The seed is fixed, which makes a failure
    // repeatable.
    static void MakePatterned(int width, int height, int bits, unsigned seed = 3) {
        Make(width, height, bits);
        Shell.RasterOpen = 1;
        std::mt19937 random(seed);
        for (int64_t i = 0; i < int64_t(WorkingRaster.RasterStride) * height; ++i)
            WorkingRaster.RasterBits[i] = uint8_t(random());
    }
    static int W() { return WorkingRaster.BitMapInfo.bmiHeader.biWidth; }
    static int H() { return int(RasterHeight()); }
    // Gives the stored value: a palette index in 1, 4 and 8 bits, the whole colour in 24.
    static uint32_t At(int x, int y) { return ReadRowPixel(Row(y), x, WorkingRaster.BitMapInfo.bmiHeader.biBitCount); }
    // Copies pixel values, indexed [y][x], and leaves the row padding out. Grids can therefore be
    // compared across rasters whose padding differs.
    static std::vector<std::vector<uint32_t>> Grid() {
        std::vector<std::vector<uint32_t>> g(static_cast<size_t>(H()), std::vector<uint32_t>(static_cast<size_t>(W())));
        for (int y = 0; y < H(); ++y)
            for (int x = 0; x < W(); ++x)
                g[size_t(y)][size_t(x)] = At(x, y);
        return g;
    }
};

// Each result is reached by two angles, such as 90 and -270, which have to land on the same
// pixels.
TEST_F(RasterTransformTest, QuarterTurnsArePixelIdenticalToTheTurnedImage) {
    struct Case {
        double angle;
        int clockwiseQuarters; // 1 = 90 clockwise
    };
    for (const int bits : {1, 4, 8, 24})
        for (const Case c : {Case{90, 1}, Case{-270, 1}, Case{180, 2}, Case{-180, 2}, Case{270, 3}, Case{-90, 3}}) {
            SCOPED_TRACE(::testing::Message() << bits << " bits, " << c.angle);
            ResetAll();
            // A width of 13 ends its rows in the middle of a byte in 1 and 4 bits, which tests the
            // packing of pixels as well as the turn.
            MakePatterned(13, 7, bits, unsigned(bits));
            const auto before = Grid();
            const int w = 13, h = 7;
            RasterTransform.RotationAngle = c.angle;
            ASSERT_EQ(RotateRasterImage(), 0);
            ASSERT_EQ(W(), c.clockwiseQuarters == 2 ? w : h);
            ASSERT_EQ(H(), c.clockwiseQuarters == 2 ? h : w);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Where the source pixel must land. Turned once clockwise, the top left pixel
                    // (0,0) goes to (6,0), the top right of the 7 x 13 result; turned three times
                    // it goes to (0,12), the bottom left.
                    int tx = 0, ty = 0;
                    if (c.clockwiseQuarters == 1)
                        tx = h - 1 - y, ty = x;
                    else if (c.clockwiseQuarters == 2)
                        tx = w - 1 - x, ty = h - 1 - y;
                    else
                        tx = y, ty = w - 1 - x;
                    ASSERT_EQ(At(tx, ty), before[size_t(y)][size_t(x)]) << x << "," << y;
                }
        }
}

// Lays a grid of small ink blocks on plain paper, rotates, and compares the centre of each block's
// remaining ink with the position that trigonometry gives.
TEST_F(RasterTransformTest, ASmallAngleMovesEveryMarkWithinAPixelOfItsAnalyticPlace) {
    const int w = 301, h = 207;
    Make(w, h, 1);
    Shell.RasterOpen = 1;
    std::vector<std::pair<int, int>> marks;
    // The spacing of 29 by 23 keeps neighbouring blocks out of each other's search window, and the
    // margin of 10 keeps every block whole inside the image.
    for (int y = 10; y < h - 10; y += 23)
        for (int x = 10; x < w - 10; x += 29) {
            marks.push_back({x, y});
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    WriteRowPixel(Row(y + dy), x + dx, 1, 0);
        }
    const double angle = 3.5;
    RasterTransform.RotationAngle = angle;
    ASSERT_EQ(RotateRasterImage(), 0);
    const double a = angle * std::acos(-1.0) / 180, c = std::cos(a), s = std::sin(a);
    // The new size is the bounding box rounded up: 301 x 207 at 3.5 degrees measures about 313.08
    // x 224.99 and becomes 314 x 225.
    EXPECT_EQ(W(), int(std::ceil(w * c + h * s)));
    EXPECT_EQ(H(), int(std::ceil(w * s + h * c)));
    for (const auto& [x, y] : marks) {
        // Clockwise on screen about the centres.
        const double u = x - w / 2, v = y - h / 2;
        const double ex = W() / 2 + c * u - s * v, ey = H() / 2 + s * u + c * v;
        double sx = 0, sy = 0;
        int n = 0;
        // A 9 x 9 window around the expected place. The mean position of the ink found in it is
        // taken as the mark's new centre.
        for (int yy = int(ey) - 4; yy <= int(ey) + 4; ++yy)
            for (int xx = int(ex) - 4; xx <= int(ex) + 4; ++xx)
                if (At(xx, yy) == 0) sx += xx, sy += yy, ++n;
        // Nearest-pixel sampling may drop some of a block's nine pixels, but with fewer than five
        // left the mean would say little. It also keeps n from being zero in the division below.
        ASSERT_GE(n, 5) << x << "," << y;
        EXPECT_LE(std::hypot(sx / n - ex, sy / n - ey), 1.0) << x << "," << y;
    }
}

TEST_F(RasterTransformTest, SizesOfTheGeneralRotation) {
    struct Case {
        double angle;
        int64_t width, height;
    };
    // At -30 degrees 100 x 60 spans 86.6 + 30 = 116.6 by 50 + 51.96 = 101.96, rounded up to 117 x
    // 102. A full turn has to stay at 100 x 60: a tiny error in the sine could lift the rounded-up
    // width to 101.
    for (const Case c : {Case{360, 100, 60}, Case{45.5, 142, 142}, Case{-30, 117, 102}}) {
        SCOPED_TRACE(c.angle);
        ResetAll();
        Make(100, c.angle == 45.5 ? 100 : 60, 8);
        Shell.RasterOpen = 1;
        RasterTransform.RotationAngle = c.angle;
        ASSERT_EQ(RotateRasterImage(), 0);
        EXPECT_EQ(W(), c.width);
        EXPECT_EQ(H(), c.height);
        // The row length must follow the new width, padded to four bytes: 117 pixels take 120
        // bytes.
        EXPECT_EQ(WorkingRaster.RasterStride, int32_t(platform::gdi::DibStride(uint64_t(c.width), 8)));
        EXPECT_EQ(At(0, 0), 255u); // a corner no source pixel covers is white
    }
}

TEST_F(RasterTransformTest, ARotationTooLargeToDescribeIsRefusedAndTheRasterKept) {
    // At 45 degrees this strip needs a square of about 46342 pixels a side. Each side is less than
    // the old width, but in 24 bits the image takes some 6.4 thousand million bytes, more than a
    // 32-bit size can hold.
    MakePatterned(65535, 2, 24);
    const std::vector<uint8_t> before(WorkingRaster.RasterBits,
                                      WorkingRaster.RasterBits + int64_t(WorkingRaster.RasterStride) * 2);
    // The log is emptied so that its last entry can only come from the call being tested.
    platform::ui::ClearMessageBoxLog();
    RasterTransform.RotationAngle = 45;
    EXPECT_LT(RotateRasterImage(), 0);
    ASSERT_FALSE(platform::ui::MessageBoxLog().empty());
    EXPECT_EQ(platform::ui::MessageBoxLog().back().caption, "Unable to allocate Image memory");
    EXPECT_EQ(W(), 65535);
    EXPECT_EQ(H(), 2);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), WorkingRaster.RasterBits));
}

// Vertical mirroring swaps rows, y with 6 - y, and horizontal mirroring swaps columns, x with 10 -
// x. Doing either twice has to restore every pixel.
TEST_F(RasterTransformTest, MirrorsReverseRowsOrColumnsAndTwiceGiveTheImageBack) {
    for (const int bits : {1, 4, 24}) {
        SCOPED_TRACE(bits);
        ResetAll();
        // Eleven pixels leave five unused bits in the last byte of a 1-bit row. A column mirror
        // that reversed whole bytes would pull those bits into the picture.
        MakePatterned(11, 7, bits);
        const auto before = Grid();
        ASSERT_EQ(MirrorRasterVertically(), 0);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 11; ++x)
                ASSERT_EQ(At(x, y), before[size_t(6 - y)][size_t(x)]);
        ASSERT_EQ(MirrorRasterVertically(), 0);
        EXPECT_EQ(Grid(), before);
        ASSERT_EQ(MirrorRasterHorizontally(), 0);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 11; ++x)
                ASSERT_EQ(At(x, y), before[size_t(y)][size_t(10 - x)]);
        ASSERT_EQ(MirrorRasterHorizontally(), 0);
        EXPECT_EQ(Grid(), before);
    }
}

TEST_F(RasterTransformTest, ATwentyFourBitImageLosesItsColourTableThroughARotation) {
    MakePatterned(10, 6, 24);
    // Gives the 24-bit raster a colour table, which it can carry but does not need for its pixels.
    // The rotation must clear both the flag and the entries, so that neither is left describing
    // the other.
    WorkingRaster.ColorTable24 = 1;
    (void)WorkingRaster.BitMapInfo.ResizeColors(256);
    RasterTransform.RotationAngle = 90;
    ASSERT_EQ(RotateRasterImage(), 0);
    EXPECT_EQ(WorkingRaster.ColorTable24, 0);
    EXPECT_TRUE(WorkingRaster.BitMapInfo.bmiColors.empty());
}

// Each target pixel is traced back by dividing by the factor and dropping the fraction.
TEST_F(RasterTransformTest, NearestNeighbourScalingTakesTheTruncatedSourcePixel) {
    for (const int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        ResetAll();
        MakePatterned(7, 5, bits);
        const auto before = Grid();
        ASSERT_EQ(ScaleRasterImage(2.5, 1.5, 1), 0);
        ASSERT_EQ(W(), 18); // trunc(7 x 2.5 + 0.5)
        ASSERT_EQ(H(), 8);  // trunc(5 x 1.5 + 0.5)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 18; ++x) {
                // The last column, 17, reads source column 6 (17 / 2.5 = 6.8), and the last row,
                // 7, reads source row 4 (7 / 1.5 = 4.67).
                const int sx = int(x / 2.5), sy = int(y / 1.5);
                // White is the value with all bits set: 1, 15 or 255 for the palette depths.
                const uint32_t white = bits == 24 ? 0xFFFFFF : (1u << bits) - 1;
                const uint32_t expected = sx < 7 && sy < 5 ? before[size_t(sy)][size_t(sx)] : white;
                ASSERT_EQ(At(x, y), expected) << x << "," << y;
            }
    }
}

// Method 2 turns each pixel into a 2 x 2 block whose quarters may take a neighbour's colour. The
// test recomputes that choice from the source for all 16 pixels.
TEST_F(RasterTransformTest, TileDoublingRoundsTheStairsOfADiagonal) {
    // A staircase of ink (0) on paper (255): the edge rule fills the inner corners of each step.
    Make(4, 4, 8);
    Shell.RasterOpen = 1;
    for (int i = 0; i < 4; ++i)
        for (int x = 0; x <= i; ++x)
            WriteRowPixel(Row(i), x, 8, 0);
    const auto before = Grid();
    ASSERT_EQ(ScaleRasterImage(2, 2, 2), 0);
    ASSERT_EQ(W(), 8);
    // Neighbours beyond the border read as 0, the ink value here, so the border pixels are held to
    // that rule too.
    auto at = [&](int x, int y) -> uint32_t { return x < 0 || y < 0 || x >= 4 || y >= 4 ? 0 : before[size_t(y)][size_t(x)]; };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // B is the pixel above, D the left one, E the pixel itself, F the right one and Hh the
            // one below.
            const uint32_t B = at(x, y - 1), D = at(x - 1, y), E = at(x, y), F = at(x + 1, y), Hh = at(x, y + 1);
            // A quarter changes only if the pixels above and below differ and so do those left and
            // right. It then takes the colour its two adjoining neighbours share; otherwise it
            // keeps E.
            const bool edge = B != Hh && D != F;
            EXPECT_EQ(At(2 * x, 2 * y), edge && D == B ? D : E);
            EXPECT_EQ(At(2 * x + 1, 2 * y), edge && B == F ? F : E);
            EXPECT_EQ(At(2 * x, 2 * y + 1), edge && D == Hh ? D : E);
            EXPECT_EQ(At(2 * x + 1, 2 * y + 1), edge && Hh == F ? F : E);
        }
    // An inner corner: the paper pixel right of the second step's ink takes ink in its lower-left quarter.
    EXPECT_EQ(At(4, 3), 0u);
    EXPECT_EQ(At(5, 2), 255u);
}

// The kernels written out from their definitions, in double precision.
double Kernel(int method, double t) {
    const double d = std::fabs(t);
    // Cubic convolution: 1 at distance 0, 0 at distances 1 and 2, and negative between those two,
    // which sharpens edges.
    if (method == 3) return d < 1 ? 1 - 2 * d * d + d * d * d : d < 2 ? 4 - 8 * d + 5 * d * d - d * d * d : 0;
    // A triangle, which blends the two nearest samples linearly along each axis.
    if (method == 4) return t > -1 && t < 1 ? 1 - d : 0;
    auto p = [](double x) { return x > 0 ? x * x * x : 0; };
    // The cubic B-spline, built from cubes that are cut off below zero: 2/3 at the centre and 1/6
    // at distance 1, so it smooths even where a target falls exactly on a source pixel. The sum
    // does not return to zero past 2 by itself, hence the explicit cut.
    return t > 2 ? 0 : (p(t + 2) - 4 * p(t + 1) + 6 * p(t) - 4 * p(t - 1)) / 6;
}

TEST_F(RasterTransformTest, KernelScalingOfA24BitImageMatchesTheKernelSums) {
    for (const int method : {3, 4, 5}) {
        SCOPED_TRACE(method);
        ResetAll();
        MakePatterned(9, 6, 24, unsigned(method));
        // Source bytes and source stride are both saved, because scaling gives the raster a new
        // buffer and a new row length.
        std::vector<uint8_t> source(WorkingRaster.RasterBits, WorkingRaster.RasterBits + WorkingRaster.RasterStride * 6);
        const int stride = WorkingRaster.RasterStride;
        const double sx = 1.7, sy = 2.3;
        ASSERT_EQ(ScaleRasterImage(sx, sy, method), 0);
        // Sizes round to nearest: 9 x 1.7 = 15.3 gives 15, and 6 x 2.3 = 13.8 gives 14.
        ASSERT_EQ(W(), 15);
        ASSERT_EQ(H(), 14);
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 15; ++x) {
                // The target pixel's place in the source, shifted by half a pixel. Column 3 gives
                // 3 / 1.7 - 0.5 = 1.26, that is whole part 1 and fraction 0.26.
                const double u = y / sy - 0.5, v = x / sx - 0.5;
                // The place can be negative, so floor is needed: at column 0 it is -0.5, which
                // must split into -1 and 0.5, whereas truncation would give 0 and a negative
                // fraction.
                const double iy = std::floor(u), fy = u - iy, ix = std::floor(v), fx = v - ix;
                for (int k = 0; k < 3; ++k) {
                    double sum = 0;
                    for (int m = -1; m <= 2; ++m)
                        for (int n = -1; n <= 2; ++n) {
                            // Samples outside the image repeat its border pixel. At column 0 the
                            // four source columns -2, -1, 0, 1 become 0, 0, 0, 1.
                            const int ry = std::clamp(int(iy) + m, 0, 5), rx = std::clamp(int(ix) + n, 0, 8);
                            sum += Kernel(method, m - fy) * Kernel(method, n - fx) * source[size_t(ry * stride + 3 * rx + k)];
                        }
                    // The negative parts of method 3 can carry a sum below 0 or above 255, so it
                    // is limited before it is compared with a byte.
                    const double expected = std::clamp(sum, 0.0, 255.0);
                    ASSERT_NEAR(Row(y)[3 * x + k], expected, 1.0) << x << "," << y << " channel " << k;
                }
            }
    }
}

TEST_F(RasterTransformTest, ScalingBeyondTheExtentLimitIsRefusedAndTheRasterKept) {
    MakePatterned(1000, 10, 1);
    const auto before = Grid();
    platform::ui::ClearMessageBoxLog();
    // 1000 x 66 = 66000 columns exceed the limit of 65535, which the second half of the test shows
    // is itself still allowed.
    EXPECT_EQ(ScaleRasterImage(66, 1, 1), -3);
    ASSERT_FALSE(platform::ui::MessageBoxLog().empty());
    EXPECT_EQ(platform::ui::MessageBoxLog().back().caption, "Raster Image Width Limit");
    EXPECT_EQ(Grid(), before);
    // A size equal to the limit is taken.
    ResetAll();
    MakePatterned(65535, 1, 1);
    EXPECT_EQ(ScaleRasterImage(1, 2, 1), 0);
    EXPECT_EQ(H(), 2);
}

// The kernel methods work on 24-bit pixels; a 1-, 4- or 8-bit raster asked for them is refused with
// the menu's message and kept, never replaced by a blank page of the new size.
TEST_F(RasterTransformTest, KernelScalingOfAPaletteRasterIsRefusedAndTheRasterKept) {
    for (const int bits : {1, 4, 8})
        for (const int method : {3, 4, 5}) {
            SCOPED_TRACE(::testing::Message() << bits << " bits, method " << method);
            ResetAll();
            MakePatterned(24, 17, bits, unsigned(bits + method));
            const auto before = Grid();
            platform::ui::ClearMessageBoxLog();
            // The new size, 48 columns by about half the rows, would fit easily, so the depth
            // alone causes the refusal. The caption tells it apart from the extent limit, which
            // answers -3 as well.
            EXPECT_EQ(ScaleRasterImage(2, 0.5, method), -3);
            ASSERT_FALSE(platform::ui::MessageBoxLog().empty());
            EXPECT_EQ(platform::ui::MessageBoxLog().back().caption, "Raster File Warning");
            EXPECT_EQ(Grid(), before);
        }
}

// A turn whose bounding box passes the extent limit is refused with the limit's message before any
// memory is taken; a turn that fits is made.
TEST_F(RasterTransformTest, ARotationPastTheExtentLimitIsRefusedAndTheRasterKept) {
    // Lowering the limit lets an 800 x 800 raster pass it by turning, without a huge image.
    ApplicationDefaults.DrawingExtentLimit = 1000;
    MakePatterned(800, 800, 1);
    const auto before = Grid();
    platform::ui::ClearMessageBoxLog();
    RasterTransform.RotationAngle = 45; // 1131 x 1131
    EXPECT_EQ(RotateRasterImage(), -3);
    ASSERT_FALSE(platform::ui::MessageBoxLog().empty());
    EXPECT_EQ(platform::ui::MessageBoxLog().back().caption, "Raster Image Width Limit");
    EXPECT_EQ(Grid(), before);
    // The refused raster must still be usable: the same image now turns by a smaller angle and
    // grows, but stays within 1000.
    RasterTransform.RotationAngle = 10; // 927 x 927
    EXPECT_EQ(RotateRasterImage(), 0);
    EXPECT_GT(W(), 800);
    EXPECT_LE(W(), 1000);
}

// Plants single pixels of distinct values, shears, then finds each by its value and compares its
// place with the shift worked out from the factors.
TEST_F(RasterTransformTest, ShearMovesEveryMarkByItsRowOrColumnShift) {
    struct Case {
        double fx, fy;
        int width, height; // of the sheared image
    };
    const int w = 60, h = 40;
    // The image grows by the factor times its own extent along the sheared axis: a factor of -0.5
    // on x adds 30 to 60 columns, and -1 on y adds 40 to 40 rows.
    for (const Case c : {Case{1, 0, 120, 40}, Case{-0.5, 0, 90, 40}, Case{0, 0.5, 60, 60}, Case{0, -1, 60, 80}}) {
        SCOPED_TRACE(::testing::Message() << c.fx << ", " << c.fy);
        ResetAll();
        Make(w, h, 8);
        Shell.RasterOpen = 1;
        std::memset(WorkingRaster.RasterBits, 0xFF, size_t(WorkingRaster.RasterStride) * h);
        struct Mark {
            int x, y;
            uint8_t value;
        };
        std::vector<Mark> marks;
        // The 30 marks take the values 1 to 30, so none repeats and none equals the paper's 255.
        uint8_t value = 1;
        for (int y = 2; y < h; y += 9)
            for (int x = 3; x < w; x += 11, ++value) {
                marks.push_back({x, y, value});
                Row(y)[x] = value;
            }
        // The last argument 0 lets the image grow to hold the sheared picture; 1, used further
        // down, keeps the old frame.
        ASSERT_EQ(ShearRasterImage(c.fx, c.fy, 0), 0);
        ASSERT_EQ(W(), c.width);
        ASSERT_EQ(H(), c.height);
        const double hx = w * std::fabs(c.fx), hy = h * std::fabs(c.fy);
        for (const Mark& m : marks) {
            // A positive x factor moves the top rows right of the bottom ones, a negative one
            // left; a positive y factor moves the left columns down, a negative one the right ones.
            double ex = m.x, ey = m.y;
            // With factor 1 the full shift is 60. The mark at (3,2) moves by 60 x 38 / 40 = 57 to
            // column 60, while one at (3,38) moves by only 3.
            if (c.fx > 0) ex += hx * (h - m.y) / h;
            if (c.fx < 0) ex += hx * m.y / h;
            // With factor 0.5 the full shift is 20 rows. A mark in column 3 drops by 19, one in
            // column 58 by less than one.
            if (c.fy > 0) ey += hy - hy * m.x / w;
            if (c.fy < 0) ey += hy * m.x / w;
            int found = 0, fx = 0, fy = 0;
            for (int y = 0; y < H(); ++y)
                for (int x = 0; x < W(); ++x)
                    if (At(x, y) == m.value) ++found, fx = x, fy = y;
            // Each mark must turn up exactly once: a shear slides rows or columns and may neither
            // lose a pixel nor double it.
            ASSERT_EQ(found, 1) << m.x << "," << m.y;
            EXPECT_LE(std::fabs(fx - ex), 1.0) << m.x << "," << m.y;
            EXPECT_LE(std::fabs(fy - ey), 1.0) << m.x << "," << m.y;
        }
    }
    // Keeping the size shears inside the old frame.
    ResetAll();
    MakePatterned(30, 20, 1);
    ASSERT_EQ(ShearRasterImage(0.25, 0, 1), 0);
    EXPECT_EQ(W(), 30);
    EXPECT_EQ(H(), 20);
}

TEST_F(RasterTransformTest, AShearTooLargeToDescribeIsRefusedAndTheRasterKept) {
    MakePatterned(50, 30, 4);
    const auto before = Grid();
    // The width would be about 50 thousand million columns, far beyond a 32-bit integer, so the
    // size has to be judged before it is converted to one.
    EXPECT_EQ(ShearRasterImage(1e9, 0, 0), -3);
    EXPECT_EQ(Grid(), before);
    ResetAll();
    // Having no raster at all answers -1, which callers can tell from the -3 of a refused size.
    EXPECT_EQ(ShearRasterImage(1, 0, 0), -1); // no raster
}

} // namespace
