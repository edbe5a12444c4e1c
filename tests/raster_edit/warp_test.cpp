// The warp by control points: identity points leave the image as it was, a shift and a second-order
// distortion take every control point's pixel onto its target, a zoomed view warps only what it
// shows, and control points that cannot determine a mapping are refused with the image untouched.
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "platform/ui/message_box.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/warp.h"
#include "raster_edit/warp_control_points.h"
#include "tests/raster_edit/colour_test_support.h"

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

class WarpTest : public ColourTest {
  protected:
    // A 24-bit raster whose pixel (x, y) holds blue x and green y: every pixel names its place.
    static void MakeCoordinates(int width, int height) {
        Make(width, height, 24);
        Shell.RasterOpen = 1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                Put24(x, y, 7, uint8_t(y), uint8_t(x));
    }
    static void MakeRandom(int width, int height, int bits) {
        Make(width, height, bits);
        Shell.RasterOpen = 1;
        std::mt19937 random{unsigned(bits)};
        for (int64_t i = 0; i < int64_t(WorkingRaster.RasterStride) * height; ++i)
            WorkingRaster.RasterBits[i] = uint8_t(random());
    }
    // Every pixel's value (the row padding is no part of the picture).
    static std::vector<uint32_t> Pixels() {
        std::vector<uint32_t> values;
        for (int y = 0; y < H(); ++y)
            for (int x = 0; x < W(); ++x)
                values.push_back(ReadRowPixel(Row(y), x, WorkingRaster.BitMapInfo.bmiHeader.biBitCount));
        return values;
    }
    static int W() { return WorkingRaster.BitMapInfo.bmiHeader.biWidth; }
    static int H() { return int(RasterHeight()); }
    // The whole image into the EditBuffer, as the Warp Run command does first.
    static void SaveWhole() { ASSERT_EQ(SaveRasterEdit(0, 0, W() - 1, H() - 1), 0); }
    static void Add(double sx, double sy, double tx, double ty) {
        ASSERT_EQ(AddControlPoint({}, sx, sy, tx, ty), 1);
    }
    static bool Refused() {
        return !platform::ui::MessageBoxLog().empty() &&
               platform::ui::MessageBoxLog().back().text.find("Cannot resolve Warp for selected Control Points.") == 0 &&
               platform::ui::MessageBoxLog().back().caption == "Warp Error";
    }
};

TEST_F(WarpTest, IdentityPointsLeaveEveryPixelAsItWas) {
    for (const int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        ResetAll();
        MakeRandom(37, 23, bits);
        PixelAccess.ViewRect = WholeRasterRect();
        const auto before = Pixels();
        EXPECT_EQ(AddEdgeControlPoints({}, PixelAccess.ViewRect), 8);
        SaveWhole();
        ASSERT_EQ(RunWarp(), 0);
        EXPECT_EQ(Pixels(), before);
        for (int i = 0; i < ControlPoints.Count; ++i) {
            EXPECT_LT(std::fabs(ControlPoints.ResidualX[i]), 1e-6) << i;
            EXPECT_LT(std::fabs(ControlPoints.ResidualY[i]), 1e-6) << i;
        }
    }
}

TEST_F(WarpTest, AShiftMovesThePictureAndWhitensWhatNoSourceCovers) {
    MakeCoordinates(40, 20);
    PixelAccess.ViewRect = WholeRasterRect();
    const int targets[8][2] = {{0, 0}, {20, 0}, {39, 0}, {39, 10}, {39, 19}, {20, 19}, {0, 19}, {0, 10}};
    for (const auto& t : targets)
        Add(t[0] + 10, t[1], t[0], t[1]);
    SaveWhole();
    ASSERT_EQ(RunWarp(), 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            const RgbQuad q = Get24(x, y);
            if (x + 10 <= 39) {
                EXPECT_EQ(q.rgbBlue, x + 10) << x << "," << y;
                EXPECT_EQ(q.rgbGreen, y) << x << "," << y;
            } else {
                EXPECT_TRUE(Same(q, Quad(255, 255, 255))) << x << "," << y;
            }
        }
}

TEST_F(WarpTest, ASecondOrderDistortionTakesEachControlPointOntoItsTarget) {
    MakeCoordinates(120, 90);
    PixelAccess.ViewRect = WholeRasterRect();
    // Where the feature at target (x, y) lies in the scan.
    const auto sourceX = [](double x, double y) { return 3.25 + 0.97 * x + 0.02 * y + 0.0008 * x * y; };
    const auto sourceY = [](double x, double y) { return -1.5 + 0.01 * x + 1.02 * y + 0.0005 * x * x; };
    const int targets[][2] = {{10, 10}, {60, 8}, {110, 12}, {108, 45}, {105, 80}, {60, 82},
                              {12, 78}, {9, 44}, {40, 30}, {80, 60}, {35, 65}, {85, 25}};
    for (const auto& t : targets)
        Add(sourceX(t[0], t[1]), sourceY(t[0], t[1]), t[0], t[1]);
    SaveWhole();
    ASSERT_EQ(RunWarp(), 0);
    for (int i = 0; i < ControlPoints.Count; ++i) {
        const ControlPoint& p = ControlPoints.Rows[i];
        SCOPED_TRACE(i);
        EXPECT_LT(std::fabs(ControlPoints.ResidualX[i]), 0.5);
        EXPECT_LT(std::fabs(ControlPoints.ResidualY[i]), 0.5);
        // The pixel now at the target is the one that held the feature.
        const RgbQuad q = Get24(int(p.TargetX), int(p.TargetY));
        EXPECT_EQ(q.rgbBlue, int(std::trunc(p.SourceX)));
        EXPECT_EQ(q.rgbGreen, int(std::trunc(p.SourceY)));
    }
}

TEST_F(WarpTest, AZoomedViewWarpsOnlyWhatItShowsAndKeepsPixelsWithoutASource) {
    MakeCoordinates(40, 20);
    PixelAccess.ViewRect = {10, 5, 29, 14};
    const int targets[8][2] = {{10, 5}, {20, 5}, {29, 5}, {29, 10}, {29, 14}, {20, 14}, {10, 14}, {10, 10}};
    for (const auto& t : targets)
        Add(t[0] + 4, t[1], t[0], t[1]);
    SaveWhole();
    ASSERT_EQ(RunWarp(), 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            const RgbQuad q = Get24(x, y);
            const bool inView = x >= 10 && x <= 29 && y >= 5 && y <= 14;
            const int expected = inView && x + 4 <= 29 ? x + 4 : x;
            EXPECT_EQ(q.rgbBlue, expected) << x << "," << y;
            EXPECT_EQ(q.rgbGreen, y) << x << "," << y;
        }
}

TEST_F(WarpTest, PointsThatCannotDetermineTheMappingAreRefusedAndTheImageStays) {
    struct Case {
        const char* what;
        std::vector<std::array<double, 2>> targets;
    };
    const Case cases[] = {
        {"four points", {{0, 0}, {30, 0}, {30, 20}, {0, 20}}},
        {"five small points", {{1, 1}, {5, 2}, {8, 8}, {2, 9}, {4, 5}}},
        {"six on one line", {{0, 0}, {5, 5}, {10, 10}, {15, 15}, {20, 20}, {25, 25}}},
        // The corners and the top and bottom midpoints lie on the pair of lines y = 0 and y = 20.
        {"six on one conic", {{0, 0}, {15, 0}, {30, 0}, {0, 20}, {15, 20}, {30, 20}}},
        {"far away on one line", {{1000, 1000}, {2000, 2000}, {3000, 3000}, {4000, 4000}, {5000, 5000}, {6000, 6000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetAll();
        MakeRandom(31, 21, 8);
        PixelAccess.ViewRect = WholeRasterRect();
        for (const auto& t : c.targets)
            Add(t[0] + 1, t[1] + 2, t[0], t[1]);
        const auto before = Pixels();
        SaveWhole();
        EXPECT_EQ(RunWarp(), -1);
        EXPECT_TRUE(Refused());
        EXPECT_EQ(Pixels(), before);
    }
}

TEST_F(WarpTest, DisabledPointsTakeNoPartAndTheNearZeroRuleDropsOnlyTinyCoefficients) {
    MakeCoordinates(40, 20);
    PixelAccess.ViewRect = WholeRasterRect();
    EXPECT_EQ(AddEdgeControlPoints({}, PixelAccess.ViewRect), 8);
    Add(5, 5, 30, 15); // a wild point, switched off
    ControlPoints.Rows[8].Enabled = 0;
    const auto before = Pixels();
    SaveWhole();
    ASSERT_EQ(RunWarp(), 0);
    EXPECT_EQ(Pixels(), before);
    EXPECT_EQ(ControlPoints.ResidualX[8], 0);
    struct Value {
        double x;
        int near;
    };
    for (const Value v : {Value{0.000005, 1}, Value{0.00001, 1}, Value{-0.00001, 1}, Value{0.0000101, 0}, Value{-0.5, 0}})
        EXPECT_EQ(IsNearZero(v.x), v.near) << v.x;
}

// Small second-order terms over a large sheet: each is near zero by itself, but moves the far
// corner by hundreds of pixels, so the fit must keep it. A term that moves nothing by a tenth of
// a pixel is still dropped.
TEST_F(WarpTest, SmallSecondOrderTermsThatMoveFarPixelsAreKept) {
    struct Case {
        const char* name;
        double xx, xy, yy; // of the source x, per square pixel
        double extent;     // the points span 0 .. extent on both axes
    };
    const Case cases[] = {
        {"x squared", 5e-6, 0, 0, 10000},
        {"x times y", 0, -4e-6, 0, 10000},
        {"y squared", 0, 0, 8e-6, 8000},
        {"too small to move a pixel", 1e-10, 0, 0, 1000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ControlPoints = {};
        const auto sourceX = [&](double x, double y) { return 2 + x + k.xx * x * x + k.xy * x * y + k.yy * y * y; };
        const auto sourceY = [&](double x, double y) { return y - 3 + 0.001 * x; };
        for (const double fx : {0.0, 0.25, 0.5, 0.75, 1.0})
            for (const double fy : {0.0, 0.5, 1.0}) {
                const double x = fx * k.extent, y = (fy * 0.9 + 0.05 * fx) * k.extent;
                Add(sourceX(x, y), sourceY(x, y), x, y);
            }
        const auto fit = FitWarp();
        ASSERT_TRUE(fit.has_value());
        for (const double fx : {0.0, 0.3, 1.0})
            for (const double fy : {0.0, 0.6, 1.0}) {
                const double x = fx * k.extent, y = fy * k.extent;
                EXPECT_NEAR(EvaluateWarp(fit->X, x, y), sourceX(x, y), 0.1) << x << " " << y;
                EXPECT_NEAR(EvaluateWarp(fit->Y, x, y), sourceY(x, y), 0.1) << x << " " << y;
            }
        if (k.xx == 1e-10) EXPECT_EQ(fit->X[3], 0.0);
    }
}

TEST_F(WarpTest, TheMatrixOperationsInvertMultiplyAndRefuseWrongShapes) {
    WarpMatrix m{2, 2, {4, 7, 2, 6}};
    const auto inverse = InvertMatrix(m);
    ASSERT_TRUE(inverse.has_value());
    const auto product = MultiplyMatrices(m, *inverse);
    ASSERT_TRUE(product.has_value());
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(product->At(r, c), r == c ? 1.0 : 0.0, 1e-12);
    const WarpMatrix wide{1, 3, {1, 2, 3}};
    EXPECT_FALSE(MultiplyMatrices(wide, wide).has_value());
    EXPECT_EQ(platform::ui::MessageBoxLog().back().text, "Problem with differing dimensions of Factor Matrices\n");
    EXPECT_FALSE(InvertMatrix(wide).has_value());
    EXPECT_EQ(platform::ui::MessageBoxLog().back().text, "Matrix for Inversion is not square.\n");
    const auto t = TransposeMatrix(wide);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->Rows, 3);
    EXPECT_EQ(t->At(2, 0), 3);
}

TEST_F(WarpTest, WithoutAWholeImageCopyTheWarpIsRefused) {
    MakeRandom(20, 10, 8);
    PixelAccess.ViewRect = WholeRasterRect();
    EXPECT_EQ(AddEdgeControlPoints({}, PixelAccess.ViewRect), 8);
    ASSERT_EQ(SaveRasterEdit(0, 0, 4, 4), 0); // only a corner
    const auto before = Pixels();
    EXPECT_EQ(RunWarp(), -1);
    EXPECT_EQ(platform::ui::MessageBoxLog().back().caption, "Warp Error");
    EXPECT_EQ(Pixels(), before);
}

} // namespace
