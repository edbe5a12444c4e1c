// The row-wise Canny detector and adaptive threshold against plain pixel-by-pixel versions of the
// same arithmetic: every stage, threshold and output byte must be the same, on images smaller than
// the kernel, one row or one column high, with content reaching every border, in every depth.
#include "filters/adaptive_threshold.h"
#include "filters/edge_detection.h"
#include "filters/filter_raster.h"
#include "filters/state.h"
#include "tests/filters/filter_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// ---- The plain Canny: one whole image a stage, each pixel on its own. ----

struct PlainCanny {
    // Row-major, one entry a pixel. Smoothed greys are scaled by 90, so 255 becomes 22950, and the
    // largest magnitude is about 22950 x 1.414 = 32456, which still fits int16_t.
    std::vector<int16_t> smoothed, dx, dy, magnitude;
    // During the run 255 is rejected, 128 a candidate and 0 a marked edge; on return only 0 and
    // 255 remain.
    std::vector<uint8_t> edge;
    int high = 0, low = 0;
    // Set when following one seed ran out of steps, so that a test can prove its image reached the
    // limit.
    bool stepLimitReached = false;
};

// Smooths across, then down, takes differences, thins the magnitudes to ridges, derives both
// thresholds from the ridge pixels and follows edges from the strong ones. Each stage reads the
// finished image of the one before. The float and double types and the order of the sums are part
// of the reference, since results are compared for equality.
PlainCanny RunPlainCanny(const uint8_t* bits, int rows, int cols, float sigma, float lowFraction, float highFraction) {
    PlainCanny p;
    const size_t n = size_t(rows) * size_t(cols);
    const auto at = [cols](int r, int x) { return size_t(r) * size_t(cols) + size_t(x); };
    const std::vector<float> kernel = MakeGaussianKernel(sigma);
    const int centre = int(kernel.size()) / 2;
    std::vector<double> grey(static_cast<size_t>(cols));
    std::vector<float> horizontal(n);
    for (int r = 0; r < rows; ++r) {
        filters::GreyRow(bits, r, grey.data());
        for (int x = 0; x < cols; ++x) {
            float dot = 0.0f, sum = 0.0f;
            for (int k = -centre; k <= centre; ++k) {
                // Kernel taps outside the image are dropped, and the sum holds only the weights
                // used, so a flat grey of 200 stays 200 up to the border instead of darkening
                // there.
                if (x + k < 0 || x + k >= cols) continue;
                dot += float(grey[size_t(x + k)]) * kernel[size_t(centre + k)];
                sum += kernel[size_t(centre + k)];
            }
            horizontal[at(r, x)] = dot / sum;
        }
    }
    p.smoothed.resize(n);
    for (int x = 0; x < cols; ++x)
        for (int r = 0; r < rows; ++r) {
            float dot = 0.0f, sum = 0.0f;
            for (int k = -centre; k <= centre; ++k) {
                if (r + k < 0 || r + k >= rows) continue;
                dot += horizontal[at(r + k, x)] * kernel[size_t(centre + k)];
                sum += kernel[size_t(centre + k)];
            }
            // Scaling by 90 keeps fractions of a grey level in an integer: 100.5 becomes 9045.
            // Adding 0.5 before the cut rounds to nearest, which works because the values are not
            // negative.
            p.smoothed[at(r, x)] = int16_t(dot * 90.0f / sum + 0.5f);
        }
    p.dx.resize(n);
    p.dy.resize(n);
    p.magnitude.resize(n);
    const auto& s = p.smoothed;
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < cols; ++x) {
            // Inside the image the difference spans two pixels, x - 1 to x + 1, and is not halved.
            // In the first and last column it spans the border pixel and its one neighbour, and a
            // single column gives 0. Rows work the same way below.
            const int xl = cols == 1 ? x : x == 0 ? 0 : x == cols - 1 ? cols - 2 : x - 1;
            const int xr = cols == 1 ? x : x == 0 ? 1 : x == cols - 1 ? cols - 1 : x + 1;
            const int ru = rows == 1 ? r : r == 0 ? 0 : r == rows - 1 ? rows - 2 : r - 1;
            const int rd = rows == 1 ? r : r == 0 ? 1 : r == rows - 1 ? rows - 1 : r + 1;
            p.dx[at(r, x)] = int16_t(s[at(r, xr)] - s[at(r, xl)]);
            p.dy[at(r, x)] = int16_t(s[at(rd, x)] - s[at(ru, x)]);
            const double gx = p.dx[at(r, x)], gy = p.dy[at(r, x)];
            p.magnitude[at(r, x)] = int16_t(std::sqrt(gx * gx + gy * gy) + 0.5);
        }
    const auto& mag = p.magnitude;
    std::vector<uint8_t> nms(n, 0);
    // Row and column 0 and the last two rows and columns get no candidates, so an image with fewer
    // than 4 rows or columns has no edges at all.
    for (int r = 1; r <= rows - 3; ++r)
        for (int x = 1; x <= cols - 3; ++x) {
            const size_t pos = at(r, x);
            const int m = mag[pos];
            // A flat spot cannot be a ridge, and leaving here also avoids dividing by m = 0 below.
            if (m == 0) {
                nms[pos] = 255;
                continue;
            }
            const int gx = p.dx[pos], gy = p.dy[pos];
            const float xperp = -float(gx) / float(m), yperp = float(gy) / float(m);
            // The signs pick the neighbours: side A lies along the gradient, side B against it.
            // The sign of xperp and yperp is therefore dropped by fabs below.
            const int sx = gx >= 0 ? 1 : -1, sy = gy >= 0 ? 1 : -1;
            const bool xMajor = std::abs(gx) >= std::abs(gy);
            // The gradient mostly passes between two neighbours, so their magnitudes are
            // interpolated. With gx = 30, gy = 40, m = 50, major is 0.8 and minor 0.6; axisB = 40
            // and diagB = 45 give mag1 = -10 x 0.8 + 5 x 0.6 = -5, so the pixel beats that side.
            const float major = std::fabs(xMajor ? xperp : yperp), minor = std::fabs(xMajor ? yperp : xperp);
            const int axisB = xMajor ? mag[at(r, x - sx)] : mag[at(r - sy, x)];
            const int diagB = mag[at(r - sy, x - sx)];
            const int axisA = xMajor ? mag[at(r, x + sx)] : mag[at(r + sy, x)];
            const int diagA = mag[at(r + sy, x + sx)];
            const float mag1 = float(axisB - m) * major + float(diagB - axisB) * minor;
            const float mag2 = float(float(axisA - m) * major + float(diagA - axisA) * minor);
            // A tie rejects the pixel on side A but not on side B. Of two equal pixels along a
            // horizontal or vertical gradient only the one farther along it stays, which keeps the
            // edge one pixel wide.
            nms[pos] = (mag1 > 0.0f || mag2 >= 0.0f) ? 255 : 128;
        }
    p.edge.assign(n, 255);
    for (size_t i = 0; i < n; ++i)
        if (nms[i] == 128) p.edge[i] = 128;
    // The frame has to be 255: following adds neighbour offsets without a bounds check, and since
    // it enters only pixels at 128, it stays off the border and each neighbour it looks at is
    // inside the image.
    for (int x = 0; x < cols; ++x)
        p.edge[at(0, x)] = p.edge[at(rows - 1, x)] = 255;
    for (int r = 0; r < rows; ++r)
        p.edge[at(r, 0)] = p.edge[at(r, cols - 1)] = 255;
    // One bin for each non-negative int16_t value. Only candidates are counted, so flat areas do
    // not pull the threshold down.
    std::vector<int> histogram(32768, 0);
    for (size_t i = 0; i < n; ++i)
        if (p.edge[i] == 128) ++histogram[size_t(mag[i])];
    int total = 0, largest = 0;
    for (int b = 1; b < 32768; ++b) {
        total += histogram[size_t(b)];
        if (histogram[size_t(b)] != 0) largest = b;
    }
    // Walks up the bins until the wanted share of candidates is covered: 10 candidates at 0.77
    // need int(7.7 + 0.5) = 8. The walk ends at largest - 1 at the latest, so even a fraction of
    // 1.0 leaves the strongest pixels as seeds. Without candidates the threshold stays 1.
    int r = 1, running = histogram[1];
    while (r < largest - 1 && running < int(double(total) * double(highFraction) + 0.5))
        running += histogram[size_t(++r)];
    p.high = r;
    p.low = int(double(p.high) * double(lowFraction) + 0.5);
    // The recursion itself, with its step counter.
    const int offsets[8] = {1, 1 - cols, -cols, -1 - cols, -1, -1 + cols, cols, 1 + cols};
    // Shared by all calls made from one seed and set back to 0 by the seed's own call.
    int steps = 0;
    // A lambda cannot name itself, so it is handed to itself as the first argument.
    const auto follow = [&](const auto& self, int pos, bool first) -> void {
        if (first) {
            steps = 0;
        } else if (++steps > 8000) {
            // The limit counts calls, not depth. After 8000 of them a further call returns at
            // once, but its pixel was already marked by the caller, so callers still unwinding go
            // on marking their direct neighbours. Which pixels those are depends on the order of
            // offsets.
            p.stepLimitReached = true;
            return;
        }
        for (const int offset : offsets) {
            const int q = pos + offset;
            // Following needs a magnitude strictly above low, while a seed needs only to equal
            // high.
            if (p.edge[size_t(q)] == 128 && mag[size_t(q)] > p.low) {
                // Marked before the call, so that the pixel is no longer 128 and the recursion
                // cannot enter it again.
                p.edge[size_t(q)] = 0;
                self(self, q, false);
            }
        }
    };
    // Seeds are taken in raster order. One already reached from an earlier seed is 0 by now and
    // does not start a new count.
    for (size_t i = 0; i < n; ++i)
        if (p.edge[i] == 128 && mag[i] >= p.high) {
            p.edge[i] = 0;
            follow(follow, int(i), true);
        }
    // Candidates that no seed reached are dropped.
    for (uint8_t& e : p.edge)
        if (e != 0) e = 255;
    return p;
}

// ---- The plain adaptive threshold: a work copy, and each pixel's window sum from the ring. ----

std::vector<uint8_t> RunPlainAdaptive(int t, int w) {
    const int W = filters::ImageWidth(), H = filters::ImageHeight();
    const int64_t stride = WorkingRaster.RasterStride;
    // The greys must come from this copy, because the raster itself is whitened and then written
    // with the result. It also covers the row padding.
    const std::vector<uint8_t> copy(WorkingRaster.RasterBits, WorkingRaster.RasterBits + stride * H);
    std::vector<uint8_t> saved = copy;
    std::vector<double> real(static_cast<size_t>(W));
    const auto greyOf = [&](int y) {
        filters::GreyRow(copy.data(), y, real.data());
        std::vector<uint32_t> g(static_cast<size_t>(W));
        for (int x = 0; x < W; ++x)
            g[size_t(x)] = uint32_t(real[size_t(x)]);
        return g;
    };
    // The result starts all white and only black pixels are added, so a pixel skipped below stays
    // white.
    filters::FillWithWhiteBytes(WorkingRaster.RasterBits);
    // Holds the last w rows of a running total: S(x, slot) is the sum of the greys in columns 0 to
    // x over that row and all rows above it. Differences of such totals give a window's sum.
    std::vector<uint32_t> ring(size_t(W) * size_t(w), 0);
    const auto S = [&](int x, int slot) -> uint32_t& { return ring[size_t(slot) * size_t(W) + size_t(x)]; };
    // Builds a row's totals from the row above, so rows must be added from top to bottom; previous
    // is -1 for the first row.
    const auto addRow = [&](int y, int slot, int previous) {
        const std::vector<uint32_t> g = greyOf(y);
        uint32_t rowSum = 0;
        for (int x = 0; x < W; ++x) {
            rowSum += g[size_t(x)];
            S(x, slot) = (previous < 0 ? 0u : S(x, previous)) + rowSum;
        }
    };
    // With no more rows than the window is high, one total over all rows serves each output row
    // and the ring stays unused.
    const bool shortImage = H <= w;
    std::vector<uint32_t> whole(size_t(W), 0);
    if (shortImage) {
        for (int y = 0; y < H; ++y) {
            const std::vector<uint32_t> g = greyOf(y);
            uint32_t rowSum = 0;
            for (int x = 0; x < W; ++x)
                whole[size_t(x)] += (rowSum += g[size_t(x)]);
        }
    } else {
        // The ring is full before the first output row, so rows 0 to w - 1 share one window and
        // sliding starts at row w.
        for (int y = 0; y < w; ++y)
            addRow(y, y, y - 1);
    }
    int newest = w - 1;
    // In both cases one more than the number of rows in the sum: newest minus oldest covers w - 1
    // rows, a short image H rows.
    const uint32_t rowFactor = shortImage ? uint32_t(H + 1) : uint32_t(w);
    for (int j = 0; j < H; ++j) {
        if (!shortImage && j >= w) {
            addRow(j, (newest + 1) % w, newest);
            newest = (newest + 1) % w;
        }
        // The slot after the newest holds the oldest row, and is the one overwritten next.
        const int oldest = (newest + 1) % w;
        const std::vector<uint32_t> g = greyOf(j);
        for (int x = 0; x < W; ++x) {
            // x1 is at least 1 because column x1 - 1 is read as the left total. With w = 20 and x
            // = 0 the sum covers columns 1 to 10. An image one pixel wide has x2 = 0 below x1 = 1
            // and stays white.
            const int x1 = std::max(x - w / 2, 1), x2 = std::min(x + w / 2, W - 1);
            if (x2 < x1) continue;
            uint32_t sum = shortImage ? whole[size_t(x2)] - whole[size_t(x1 - 1)]
                                      : S(x2, newest) - S(x1 - 1, newest) - S(x2, oldest) + S(x1 - 1, oldest);
            // Compares grey with the reduced window mean without dividing by the area. With t =
            // 17, sum = 100000, a span of 20 and a row factor of 20, the right side is 83000: grey
            // 200 gives 80000 and turns black, 208 gives 83200 and stays white. At t = 100 only
            // grey 0 turns black.
            if (uint64_t(g[size_t(x)]) * uint32_t(x2 - x1) * rowFactor <= uint64_t(100 - t) * sum / 100)
                filters::PutBlack(x, j, WorkingRaster.RasterBits);
        }
    }
    std::vector<uint8_t> result(WorkingRaster.RasterBits, WorkingRaster.RasterBits + stride * H);
    std::copy(saved.begin(), saved.end(), WorkingRaster.RasterBits); // the raster as it was
    return result;
}

// Paints repeatable images on the raster of the base fixture, so that the plain versions and the
// real filters start from the same pixels.
class FilterReferenceTest : public morvanta::test::FilterRasterTest {
  protected:
    // Noise, a block and lines that run into every border, in the raster's own depth.
    static void Paint(int width, int height, int bits, uint32_t seed) {
        Make(width, height, bits);
        uint8_t* raster = WorkingRaster.RasterBits;
        const int64_t stride = WorkingRaster.RasterStride;
        // Entries in the grey table. At 4 bits level 200 is stored as 200 x 15 / 255 = 11; at 8
        // bits it is stored unchanged.
        const int levels = bits == 1 ? 2 : bits == 4 ? 16 : 256;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // A fixed generator that wraps at 32 bits, so the same seed paints the same image
                // on each run.
                seed = seed * 1664525u + 1013904223u;
                const bool block = x >= width / 3 && x < (2 * width) / 3 + 1 && y >= height / 4;
                const bool line = x == width - 1 || y == 0 || x == y || (x + 2 * y) % 17 == 0;
                const int noise = int((seed >> 24) % 23);
                // The block wins over the lines. Noise of -11 to 11 gives levels 49 to 71 in the
                // block, 9 to 31 on lines and 189 to 211 on paper.
                const int level = std::clamp((block ? 60 : line ? 20 : 200) + noise - 11, 0, 255);
                if (bits == 24) {
                    uint8_t* p = raster + stride * y + 3 * x;
                    // Bytes lie in blue, green, red order. The three differ, so the weights of the
                    // grey conversion affect the result.
                    p[0] = uint8_t(level);
                    p[1] = uint8_t(std::clamp(level + int((seed >> 16) % 40) - 20, 0, 255));
                    p[2] = uint8_t(255 - level / 2);
                } else {
                    // Grey table entries: the level scaled to the table.
                    PutRasterPixel(x, y, level * (levels - 1) / 255, raster);
                }
            }
        // Filters that ignore the view work on the whole image even when it reaches past it.
        PixelAccess.ViewRect = {-5, -7, width + 9, height + 3};
    }
};

struct Size {
    int width, height;
};
// From 4 x 5 on there is room for edge candidates; the smaller ones test the borders of the
// smoothing and difference stages.
const Size Sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 3}, {4, 5}, {7, 7}, {13, 11}, {37, 29}, {71, 53}};

TEST_F(FilterReferenceTest, CannyStagesAndEdgesMatchThePlainDetectorEverywhere) {
    struct Settings {
        float sigma, low, high;
    };
    // A high fraction of 1.0 drives the threshold walk to its upper stop.
    const Settings settings[] = {{0.8f, 0.4f, 0.77f}, {0.4f, 0.1f, 0.6f}, {2.5f, 0.6f, 1.0f}, {1.3f, 0.25f, 0.9f}};
    int cases = 0, edges = 0;
    for (const int bits : {8, 24, 4, 1})
        for (const Size size : Sizes)
            for (const Settings& s : settings) {
                SCOPED_TRACE(std::to_string(bits) + " bits " + std::to_string(size.width) + " x " +
                             std::to_string(size.height) + " sigma " + std::to_string(s.sigma));
                // The case number goes into the seed, so each case has its own noise.
                Paint(size.width, size.height, bits, uint32_t(cases + 7));
                const PlainCanny plain =
                    RunPlainCanny(WorkingRaster.RasterBits, size.height, size.width, s.sigma, s.low, s.high);
                CannyImages kept;
                // Asks for the intermediate images too; the second run below leaves this off and
                // expects them empty.
                kept.keepStages = true;
                ASSERT_EQ(DetectCannyEdges(WorkingRaster.RasterBits, size.height, size.width, s.sigma, s.low, s.high,
                                           kept),
                          0);
                EXPECT_EQ(kept.smoothed, plain.smoothed);
                EXPECT_EQ(kept.dx, plain.dx);
                EXPECT_EQ(kept.dy, plain.dy);
                EXPECT_EQ(kept.magnitude, plain.magnitude);
                EXPECT_EQ(kept.edge, plain.edge);
                EXPECT_EQ(kept.highThreshold, plain.high);
                EXPECT_EQ(kept.lowValue, plain.low);
                // As the command runs it, with the stages held a few rows at a time.
                CannyImages rows;
                ASSERT_EQ(DetectCannyEdges(WorkingRaster.RasterBits, size.height, size.width, s.sigma, s.low, s.high,
                                           rows),
                          0);
                EXPECT_TRUE(rows.smoothed.empty() && rows.dx.empty() && rows.dy.empty());
                EXPECT_EQ(rows.magnitude, plain.magnitude);
                EXPECT_EQ(rows.edge, plain.edge);
                edges += int(std::count(plain.edge.begin(), plain.edge.end(), uint8_t(0)));
                ++cases;
            }
    EXPECT_GT(edges, 1000); // the fixtures do have edges to agree on
}

TEST_F(FilterReferenceTest, CannyEdgeFollowingStopsWhereThePlainRecursionDoes) {
    // A dark serpentine line 4 pixels wide on light paper: its outline is one closed edge of some
    // 13000 pixels, its contrast varies along it so that few pixels seed, and the step limit cuts
    // the following, where the order of the neighbours decides which pixels are marked.
    const int side = 300;
    Make(side, side, 8);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Bands are 12 rows high from row 10 on: 4 dark rows for the run, then 8 light ones.
            // Rows above 10 give negative values here, which inside rules out.
            const int band = (y - 10) / 12, within = (y - 10) % 12;
            const bool inside = y >= 10 && band < 23 && x >= 10 && x < side - 10;
            const bool run = inside && within < 4;
            // Joins each run to the next, at the right end after even bands and at the left after
            // odd ones, which makes one continuous line. The last band, 22, has nothing to join.
            const bool link = inside && within >= 4 && (band % 2 == 0 ? x >= side - 14 : x < 14) && band < 22;
            const int level = run || link ? 20 + (x * 7 + y * 3) % 60 : 220 - (x + y) % 9;
            PutRasterPixel(x, y, level, WorkingRaster.RasterBits);
        }
    int cut = 0;
    for (const float high : {1.0f, 0.97f, 0.9f, 0.8f}) {
        SCOPED_TRACE(high);
        const PlainCanny plain = RunPlainCanny(WorkingRaster.RasterBits, side, side, 0.8f, 0.2f, high);
        // Counts the thresholds at which the reference ran into its limit, so the test cannot pass
        // on an image that never gets there.
        cut += plain.stepLimitReached ? 1 : 0;
        CannyImages c;
        ASSERT_EQ(DetectCannyEdges(WorkingRaster.RasterBits, side, side, 0.8f, 0.2f, high, c), 0);
        EXPECT_EQ(c.edge, plain.edge);
        EXPECT_EQ(c.highThreshold, plain.high);
    }
    EXPECT_GE(cut, 2); // the limit did cut edges here
}

TEST_F(FilterReferenceTest, CannyWritesTheSameRasterBytesInEveryDepth) {
    for (const int bits : {8, 24, 4, 1}) {
        SCOPED_TRACE(bits);
        Paint(37, 29, bits, 99);
        // Must run before the raster is overwritten below to build the expected bytes.
        const PlainCanny plain = RunPlainCanny(WorkingRaster.RasterBits, 29, 37, 0.8f, 0.4f, 0.77f);
        std::vector<uint8_t> expected = Pixels();
        std::fill(expected.begin(), expected.end(), uint8_t(255));
        // Keeps the painted image, which has to be back in the raster before the real command
        // runs.
        const std::vector<uint8_t> before = Pixels();
        std::copy(expected.begin(), expected.end(), WorkingRaster.RasterBits);
        // The expected image is drawn in the raster itself, so that PutBlack sets black in the
        // form each depth uses.
        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < 37; ++x)
                if (plain.edge[size_t(y) * 37 + size_t(x)] == 0) filters::PutBlack(x, y, WorkingRaster.RasterBits);
        expected = Pixels();
        std::copy(before.begin(), before.end(), WorkingRaster.RasterBits);
        ASSERT_EQ(RunCannyEdgeDetection(0.8f, 0.4f, 0.77f), 0);
        EXPECT_EQ(Pixels(), expected); // row padding included
    }
}

TEST_F(FilterReferenceTest, AdaptiveThresholdMatchesThePlainPassByteForByte) {
    struct Settings {
        int t, w;
    };
    // Windows from 30 on make grey x (x2 - x1) x rows x 100 pass 2^16.
    const Settings settings[] = {{17, 20}, {1, 4}, {50, 5}, {30, 21}, {25, 30}, {40, 64}, {17, 200}, {100, 7}};
    // Heights fall on both sides of the window: with w = 20, a height of 20 takes the short image
    // path and 21 the ring.
    const Size sizes[] = {{1, 1}, {1, 30}, {30, 1}, {3, 3}, {5, 4}, {4, 5}, {6, 20}, {25, 21}, {57, 43}, {203, 61}};
    int ink = 0;
    for (const int bits : {8, 24, 4, 1})
        for (const Size size : sizes)
            for (const Settings& s : settings) {
                SCOPED_TRACE(std::to_string(bits) + " bits " + std::to_string(size.width) + " x " +
                             std::to_string(size.height) + " t " + std::to_string(s.t) + " w " + std::to_string(s.w));
                Paint(size.width, size.height, bits, uint32_t(size.width * 31 + s.w));
                // Puts the painted raster back before returning, so the real filter below starts
                // from the same bytes.
                const std::vector<uint8_t> expected = RunPlainAdaptive(s.t, s.w);
                ASSERT_EQ(ThresholdAdaptive(s.t, s.w), 0);
                const std::vector<uint8_t> got = Pixels();
                ASSERT_EQ(got, expected);
                // Counted at 8 bits only, where one byte is one pixel; it shows that the compared
                // results are not simply blank.
                if (bits == 8) ink += int(std::count(got.begin(), got.end(), uint8_t(0)));
            }
    EXPECT_GT(ink, 1000);
    // No work copy is left behind.
    EXPECT_EQ(FilterBuffers.RasterWorkCopy, nullptr);
}

} // namespace
