// The font shapes of the shipped training data are only worth training on if they are the grids
// recognition itself samples from a scanned object: the two samplers must agree cell for cell.
#include "recognition/ocr/recognition.h"
#include "recognition/ocr/state.h"
#include "tools/ocr_data/glyph_shapes.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

class GridSamplingTest : public morvanta::test::CleanStateTest {};

// A reproducible ink pattern: a frame (so the box is the bitmap) filled by a small generator at
// the given density, in percent.
ocr_data::InkBitmap Pattern(int width, int height, int density, uint32_t seed) {
    ocr_data::InkBitmap ink;
    ink.width = width;
    ink.height = height;
    ink.pixels.assign(size_t(width) * size_t(height), 0);
    uint32_t state = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            const bool inked = int((state >> 16) % 100) < density;
            ink.pixels[size_t(y) * size_t(width) + size_t(x)] = (edge && (x + y) % 3 == 0) || inked ? 1 : 0;
        }
    // Corners inked so that the trimmed box is the whole bitmap.
    for (int x : {0, width - 1})
        for (int y : {0, height - 1})
            ink.pixels[size_t(y) * size_t(width) + size_t(x)] = 1;
    return ink;
}

// Recognition's grid of the same ink, placed as one object at (left, top) of a raster.
CharacterGrid RecognitionGrid(const ocr_data::InkBitmap& ink, int left, int top) {
    const int index = 3;
    Ocr.Characters[size_t(index)].Angle = 0;
    Ocr.ObjectPointCount = 0;
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x)
            if (ink.At(x, y)) Ocr.ObjectPointList[size_t(Ocr.ObjectPointCount++)] = ObjectPoint{left + x, top + y};
    const ObjectBoxRecord box{left, top, left + ink.width - 1, top + ink.height - 1};
    CharacterGrid grid{};
    EXPECT_EQ(SampleCharacterGrid(platform::gdi::DcHandle{}, index, box, grid), 0);
    return grid;
}

std::string Picture(const uint8_t* grid) {
    std::string text;
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 12; ++c)
            text += grid[c * 16 + r] ? '#' : '.';
        text += '\n';
    }
    return text;
}

TEST_F(GridSamplingTest, ToolsAndRecognitionSampleTheSameGrid) {
    struct Case {
        int width, height, density;
    };
    // Below, at and above the grid in each direction, across the centring thresholds (an object
    // under half the grid's width or height is centred, not stretched), and single pixels.
    const Case cases[] = {
        {1, 1, 100}, {3, 4, 50},  {5, 30, 40},  {6, 8, 50},  {7, 9, 30},   {12, 16, 45}, {13, 17, 35},
        {24, 32, 30}, {40, 50, 20}, {30, 6, 50}, {60, 7, 25}, {2, 40, 60},  {11, 1, 100}, {25, 33, 10},
    };
    uint32_t seed = 1;
    for (const Case& c : cases) {
        const ocr_data::InkBitmap ink = Pattern(c.width, c.height, c.density, seed++);
        uint8_t tools[192];
        ocr_data::SampleInkGrid(ink, tools);
        const CharacterGrid ours = RecognitionGrid(ink, 17, 5);
        EXPECT_EQ(Picture(tools), Picture(ours.data())) << c.width << " x " << c.height;
    }
}

TEST_F(GridSamplingTest, RenderedCharactersSampleAlikeToo) {
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(font)) GTEST_SKIP() << "no " << font;
    for (int height : {12, 20, 40, 64})
        for (uint8_t c : std::string("AgMW17l")) {
            ocr_data::RenderStyle style;
            style.pixelHeight = height;
            const ocr_data::InkBitmap ink = ocr_data::LargestInkObject(ocr_data::RenderCharacter(font, c, style), nullptr);
            ASSERT_GT(ink.width, 0) << c;
            uint8_t tools[192];
            ocr_data::SampleInkGrid(ink, tools);
            const CharacterGrid ours = RecognitionGrid(ink, 0, 9);
            EXPECT_EQ(Picture(tools), Picture(ours.data())) << c << " at " << height;
        }
}

} // namespace
