// The smoothing stage of colour segmentation: the blur kernels, the blur's in-image window, edges
// kept by the adaptive pass, the untouched border and the depths refused.
#include "filter_fixture.h"

#include "filters/segmentation_smoothing.h"
#include "filters/state.h"

#include <cstdlib>
#include <random>

namespace {

using morvanta::test::FilterRasterTest;

// Checks the smoothing stage in parts and as a whole: the kernel builder, the blur and the
// adaptive pass on separate buffers, then SmoothForSegmentation, which works on the raster in
// place. The tests share the global WorkingRaster, so each draws its picture with the fixture's
// helpers before filtering and takes a copy of the pixels whenever the old values are needed
// later. Expected values are exact where integer arithmetic settles them, and bounds where the
// input is random.
class SegmentationSmoothing : public FilterRasterTest {
  protected:
    // Works only at 8 bits a pixel or more: at 1 or 4 bits the division gives 0 bytes a pixel, and
    // every x would read the same byte.
    static uint8_t Byte(int x, int y, int channel = 0) {
        const int u = WorkingRaster.BitMapInfo.bmiHeader.biBitCount / 8;
        return WorkingRaster.RasterBits[int64_t(y) * WorkingRaster.RasterStride + int64_t(x) * u + channel];
    }
};

// Each weight is the Gaussian divided by a common scale and truncated. For sigma 0.5 the corner is
// exp(-4) and the centre 1, so with corner 3 the centre is 3 * 54.6 = 163.8, stored as 163.
TEST_F(SegmentationSmoothing, TheDialogsRowsGiveTheWholeNumberKernelsThatTruncateLeast) {
    struct Case {
        double sigma;
        int size;
        std::vector<double> kernel;
    };
    const std::vector<Case> cases{
        {0.5, 3, {3, 22, 3, 22, 163, 22, 3, 22, 3}},
        // Corner 1 truncates least here (squared losses 0.73 against 1.32 for corner 3).
        {0.8, 3, {1, 2, 1, 2, 4, 2, 1, 2, 1}},
        {1.5, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {1.5, 5, {3, 5, 7, 5, 3, 5, 11, 14, 11, 5, 7, 14, 17, 14, 7, 5, 11, 14, 11, 5, 3, 5, 7, 5, 3}},
        {2.0, 5, {1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 2, 2, 2, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sigma " << c.sigma << " size " << c.size);
        // No expected weight is negative, so an entry the builder leaves unwritten shows up as -1.
        std::vector<double> table(size_t(c.size) * c.size, -1.0);
        ASSERT_EQ(MakeBlurKernel(c.size, c.sigma, table.data()), 0);
        EXPECT_EQ(table, c.kernel);
    }
    // A wide kernel with a small sigma: the corner underflows, the weights stay finite.
    std::vector<double> wide(25 * 25);
    // The corner's exponent is -(144 + 144) / 0.18 = -1600, which is 0 in a double; scaling by the
    // corner would divide by zero.
    ASSERT_EQ(MakeBlurKernel(25, 0.3, wide.data()), 0);
    for (const double w : wide)
        EXPECT_TRUE(w >= 0.0 && w <= 2147483647.0);
    EXPECT_GT(wide[12 * 25 + 12], 0.0);
}

TEST_F(SegmentationSmoothing, BadKernelSizesAndDepthsChangeNothing) {
    // Too small, even, just past the accepted 25, and negative.
    for (const int size : {0, 1, 2, 4, 27, -3}) {
        SCOPED_TRACE(size);
        double table[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
        // The table holds nine weights, so only sizes 1 and 2 receive it; the others pass null and
        // must be refused before anything is written.
        EXPECT_EQ(MakeBlurKernel(size, 1.0, size > 0 && size < 4 ? table : nullptr), -1);
        if (size == 2) {
            EXPECT_EQ(table[0], 7.0);
        }
        Make(12, 10, 8);
        Fill(5, 5, 6, 6, 0);
        const auto before = Pixels();
        std::vector<uint8_t> out(before.size(), 9);
        EXPECT_EQ(ApplyBlurFilter({}, WorkingRaster.RasterBits, out.data(), 1.0, size), -1);
        EXPECT_EQ(out, std::vector<uint8_t>(before.size(), 9));
    }
    for (const int bits : {1, 4}) {
        SCOPED_TRACE(bits);
        Make(16, 12, bits);
        Fill(4, 4, 9, 7, 0);
        const auto before = Pixels();
        EXPECT_EQ(SmoothForSegmentation({}, 1.5, 3, 3.0), -1);
        EXPECT_EQ(Pixels(), before);
    }
}

TEST_F(SegmentationSmoothing, TheBlurUsesOnlyTheKernelsPartInsideTheImage) {
    // With all-ones weights each pixel becomes the integer mean of its in-image 3 x 3 window.
    Make(6, 5, 8);
    // The largest value is 5 * 40 + 4 * 7 = 228, so the modulo never wraps and the ramp stays
    // smooth.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            PutRasterPixel(x, y, (x * 40 + y * 7) % 256, WorkingRaster.RasterBits);
    std::vector<uint8_t> out(Pixels().size(), 0);
    ASSERT_EQ(ApplyBlurFilter({}, WorkingRaster.RasterBits, out.data(), 1.5, 3), 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            // At the corner (0, 0) only four pixels count: (0 + 40 + 7 + 47) / 4 gives 23, where
            // dividing by the full nine would give 10.
            int sum = 0, n = 0;
            for (int j = std::max(y - 1, 0); j <= std::min(y + 1, 4); ++j)
                for (int i = std::max(x - 1, 0); i <= std::min(x + 1, 5); ++i) {
                    sum += Byte(i, j);
                    ++n;
                }
            EXPECT_EQ(out[size_t(y) * WorkingRaster.RasterStride + x], sum / n) << x << "," << y;
        }
}

TEST_F(SegmentationSmoothing, AFlatImageStaysAsItIsAtEveryRow) {
    // Sigma, kernel size and the adaptive pass's parameter; the size is cast back to int because
    // the array holds doubles.
    const double rows[5][3] = {{0.5, 3, 1.5}, {0.8, 3, 2.5}, {1.5, 3, 3.0}, {1.5, 5, 4.0}, {2.0, 5, 7.0}};
    for (const auto& row : rows) {
        Make(20, 15, 24);
        Fill24(0, 0, 19, 14, 120, 60, 200);
        const auto before = Pixels();
        EXPECT_EQ(SmoothForSegmentation({}, row[0], int(row[1]), row[2]), 0);
        EXPECT_EQ(Pixels(), before);
        EXPECT_NE(FilterBuffers.RasterWorkCopy, nullptr); // kept for the stages after
    }
}

TEST_F(SegmentationSmoothing, TheAdaptivePassKeepsASharpEdgeThatTheBlurSoftens) {
    Make(30, 20, 24);
    Fill24(0, 0, 14, 19, 200, 40, 40);
    Fill24(15, 0, 29, 19, 40, 40, 200);
    const auto before = Pixels();
    std::vector<uint8_t> adapted = before;
    ASSERT_EQ(ApplyAdaptiveSmoothFilter({}, before.data(), adapted.data(), 3.0), 0);
    EXPECT_EQ(adapted, before);
    std::vector<uint8_t> blurred = before;
    ASSERT_EQ(ApplyBlurFilter({}, before.data(), blurred.data(), 1.5, 3), 0);
    const int64_t stride = WorkingRaster.RasterStride;
    // Offset 2 is red, as DIB pixels are stored blue, green, red. Column 14 is the last before the
    // edge, so its window takes six pixels from its own side and three from the other, and the
    // mean must fall strictly between 40 and 200.
    const uint8_t red14 = blurred[size_t(10 * stride + 14 * 3 + 2)];
    EXPECT_GT(red14, 40);
    EXPECT_LT(red14, 200);
}

TEST_F(SegmentationSmoothing, NoiseIsFlattenedAndTheOuterTwoPixelsKeepTheirValues) {
    Make(40, 30, 24);
    // The seed fixes the engine's sequence, but the distribution's mapping may differ between
    // standard libraries, so the checks must not depend on exact noise values.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const int v = 128 + noise(random);
            Fill24(x, y, x, y, uint8_t(v), uint8_t(v), uint8_t(v));
        }
    const auto before = Pixels();
    ASSERT_EQ(SmoothForSegmentation({}, 1.5, 3, 3.0), 0);
    // Sums the distance from the mean grey 128 over the interior only, since the unchanged border
    // would add its full noise to both sides. One channel is enough because the input is grey.
    auto spread = [](const std::vector<uint8_t>& px, int64_t stride) {
        long long sum = 0;
        for (int y = 2; y <= 27; ++y)
            for (int x = 2; x <= 37; ++x)
                sum += std::abs(int(px[size_t(y * stride + 3 * x)]) - 128);
        return sum;
    };
    const int64_t stride = WorkingRaster.RasterStride;
    EXPECT_LT(spread(Pixels(), stride) * 3, spread(before, stride));
    const auto after = Pixels();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            if (x < 2 || y < 2 || x > 37 || y > 27)
                for (int c = 0; c < 3; ++c) {
                    const size_t at = size_t(y * stride + 3 * x + c);
                    ASSERT_EQ(after[at], before[at]) << x << "," << y;
                }
}

} // namespace
