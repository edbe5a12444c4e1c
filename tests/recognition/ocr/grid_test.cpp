// Sampling an object into the 12 x 16 grid in the reading frame of its text.
#include "recognition/ocr/recognition.h"

#include "tests/recognition/ocr/ocr_fixture.h"

#include <gtest/gtest.h>

namespace {

class GridTest : public morvanta::test::CleanStateTest {};

// Labels the object at (x, y) with its points and samples it at the angle.
CharacterGrid Sample(int x, int y, double angle) {
    TextStrings.RasterObjectLast = -1;
    Ocr.CollectObjectPoints = 1;
    EXPECT_EQ(LabelRasterObjects({}, x, y, x, y, 64000, 64000, 0, WorkingRaster.RasterBits), 1);
    Ocr.CollectObjectPoints = 0;
    Ocr.Characters[0].Angle = angle;
    CharacterGrid grid;
    SampleCharacterGrid({}, 0, Ocr.ObjectBox[0], grid);
    return grid;
}

std::string Rows(const CharacterGrid& g) {
    std::string s;
    for (int r = 0; r < kGridHeight; ++r) {
        for (int c = 0; c < kGridWidth; ++c) s += g[size_t(c * 16 + r)] ? '#' : '.';
        s += '\n';
    }
    return s;
}

TEST_F(GridTest, ANarrowObjectIsCentredAndStretchedToTheRows) {
    vectorize_test::MakeRaster(40, 40);
    vectorize_test::FillInk(10, 5, 12, 20); // 3 wide, 16 high
    const CharacterGrid g = Sample(10, 5, 0);
    for (int c = 0; c < kGridWidth; ++c)
        for (int r = 0; r < kGridHeight; ++r)
            EXPECT_EQ(g[size_t(c * 16 + r)], c >= 4 && c <= 6 ? 1 : 0) << c << "," << r << "\n" << Rows(g);
}

TEST_F(GridTest, A12By16ObjectMapsPixelToCell) {
    vectorize_test::MakeRaster(40, 40);
    // An L: the left column and the bottom row, 12 x 16.
    vectorize_test::FillInk(5, 5, 5, 20);
    vectorize_test::FillInk(5, 20, 16, 20);
    const CharacterGrid g = Sample(5, 5, 0);
    for (int c = 0; c < kGridWidth; ++c)
        for (int r = 0; r < kGridHeight; ++r)
            EXPECT_EQ(g[size_t(c * 16 + r)], c == 0 || r == 15 ? 1 : 0) << c << "," << r << "\n" << Rows(g);
}

// The same glyph turned by a quarter, half and three quarters gives the same grid in its frame.
TEST_F(GridTest, TurnedGlyphsGiveTheUprightGrid) {
    // An F-like glyph, 9 x 14, asymmetric both ways.
    const char* glyph[] = {"#########", "#........", "#........", "#........", "#######..", "#........", "#........",
                           "#........", "#........", "#........", "#........", "#........", "#........", "#........"};
    const int gw = 9, gh = 14;
    auto draw = [&](int angle) {
        vectorize_test::MakeRaster(60, 60);
        for (int v = 0; v < gh; ++v)
            for (int u = 0; u < gw; ++u) {
                if (glyph[v][u] != '#') continue;
                int x = 0, y = 0;
                switch (angle) {
                case 0: x = 10 + u, y = 10 + v; break;
                case 900: x = 10 + v, y = 10 + (gw - 1 - u); break;   // reads upwards
                case 1800: x = 10 + (gw - 1 - u), y = 10 + (gh - 1 - v); break;
                case 2700: x = 10 + (gh - 1 - v), y = 10 + u; break;  // reads downwards
                }
                PutRasterPixel(x, y, 0, WorkingRaster.RasterBits);
            }
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                if (vectorize_test::Ink(x, y)) return Sample(x, y, angle);
        return CharacterGrid{};
    };
    const CharacterGrid upright = draw(0);
    for (int angle : {900, 1800, 2700}) EXPECT_EQ(Rows(draw(angle)), Rows(upright)) << angle;
}

} // namespace
