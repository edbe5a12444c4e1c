// Standard thinning: the deletion table, known shapes, the row bands, colour layers, tall images,
// Esc, and the packed word pass against a plain pixel-by-pixel model of the same rules.
#include "vectorize/thinning/standard_thinning.h"
#include "vectorize/thinning/state.h"
#include "vectorize/thinning/thin_word_rule.h"
#include "vectorize/tracking/state.h"

#include "tests/vectorize/thinning/reference/model_thinning.h"
#include "tests/vectorize/vectorize_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace vectorize_test;

namespace {

class ThinningTest : public morvanta::test::CleanStateTest {
  protected:
    void TearDown() override {
        SetEscapeKeyPoller({}); // wiring a test replaced
        CleanStateTest::TearDown();
    }
};

ModelThinning ModelFromRaster() {
    ModelThinning m;
    m.width = Width();
    m.height = Height();
    const auto& v = PixelAccess.ViewRect;
    m.left = v.left, m.top = v.top, m.right = v.right, m.bottom = v.bottom;
    m.ink.resize(size_t(m.width) * size_t(m.height));
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            m.At(x, y) = Ink(x, y) ? 1 : 0;
    return m;
}

// The bytes the model's run makes of `drawn`: paper written, as the raster's own pixel calls write
// it, into every pixel the model took ink from (or, for the work copy, cleared in it).
std::vector<uint8_t> ModelPixels(const ModelThinning& before, const ModelThinning& after,
                                 std::vector<uint8_t> drawn, bool workCopy) {
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x) {
            const size_t at = size_t(y) * size_t(after.width) + size_t(x);
            if (workCopy ? after.workCleared[at] != 0 : before.ink[at] && !after.ink[at])
                (void)ClearRasterPixel(x, y, drawn.data());
        }
    return drawn;
}

void ExpectRasterEquals(ModelThinning& m) {
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            ASSERT_EQ(Ink(x, y) ? 1 : 0, m.At(x, y)) << "pixel " << x << "," << y;
}

// 8-connected components of the ink in a rectangle.
int CountComponents(int left, int top, int right, int bottom) {
    std::vector<uint8_t> seen(size_t(Width()) * size_t(Height()), 0);
    int components = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            if (!Ink(x, y) || seen[size_t(y) * Width() + x]) continue;
            ++components;
            std::vector<std::pair<int, int>> stack{{x, y}};
            seen[size_t(y) * Width() + x] = 1;
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = cx + dx, ny = cy + dy;
                        if (nx < left || nx > right || ny < top || ny > bottom) continue;
                        if (!Ink(nx, ny) || seen[size_t(ny) * Width() + nx]) continue;
                        seen[size_t(ny) * Width() + nx] = 1;
                        stack.push_back({nx, ny});
                    }
            }
        }
    return components;
}

} // namespace

TEST_F(ThinningTest, DeletionTableHoldsTheListedCodesOnlyAndNeverIsolatedPointsOrEnds) {
    const uint8_t* table = ThinDeleteTable();
    int count = 0;
    for (int code = 0; code < 512; ++code) {
        if (!table[code]) continue;
        ++count;
        EXPECT_TRUE(code & 16) << code;
    }
    EXPECT_EQ(count, 124);
    EXPECT_EQ(table[16], 0);       // isolated pixel
    EXPECT_EQ(table[16 | 32], 0);  // end of a horizontal line
    EXPECT_EQ(table[16 | 128], 0); // end of a vertical line
    EXPECT_EQ(table[19], 1);
    EXPECT_EQ(table[511], 1);
}

TEST_F(ThinningTest, KnownShapesThinToTheirMiddleLines) {
    MakeRaster(40, 30);
    FillInk(5, 5, 9, 9);     // 5 x 5 square
    FillInk(15, 10, 24, 12); // 3 x 10 bar
    PutRasterPixel(30, 20, 0, WorkingRaster.RasterBits);
    ThinRasterStandard({}, {}, 10, 1, 0);
    EXPECT_EQ(CountInk(4, 4, 10, 10), 3) << Picture(4, 4, 10, 10);
    for (int x = 6; x <= 8; ++x)
        EXPECT_TRUE(Ink(x, 7)) << Picture(4, 4, 10, 10);
    EXPECT_EQ(CountInk(14, 9, 25, 13), 10) << Picture(14, 9, 25, 13);
    for (int x = 15; x <= 24; ++x)
        EXPECT_TRUE(Ink(x, 11));
    EXPECT_TRUE(Ink(30, 20));
}

TEST_F(ThinningTest, ThickBarBecomesAConnectedOnePixelSkeleton) {
    MakeRaster(160, 80);
    DrawLine(20, 20, 140, 60, 9); // a slanted bar nine pixels wide
    FillInk(30, 50, 110, 58);     // and a horizontal one
    const int before = CountComponents(0, 0, 159, 79);
    ThinRasterStandard({}, {}, 5, 2, 0);
    EXPECT_EQ(CountComponents(0, 0, 159, 79), before);
    // One pixel wide: no 2 x 2 block of ink anywhere.
    for (int y = 0; y + 1 < 80; ++y)
        for (int x = 0; x + 1 < 160; ++x)
            ASSERT_FALSE(Ink(x, y) && Ink(x + 1, y) && Ink(x, y + 1) && Ink(x + 1, y + 1))
                << x << "," << y << "\n"
                << Picture(0, 0, 159, 79);
    // The horizontal bar's skeleton runs along its middle row, one pixel per column.
    for (int x = 40; x <= 90; ++x)
        EXPECT_EQ(CountInk(x, 50, x, 58), 1) << x << "\n" << Picture(25, 45, 115, 62);
}

TEST_F(ThinningTest, RegionEdgeRowsAreNeverThinned) {
    MakeRaster(30, 30);
    PixelAccess.ViewRect = {0, 10, 29, 20};
    FillInk(5, 10, 25, 20); // fills the region's rows from its first to its last
    const auto outside = CountInk(0, 0, 29, 9) + CountInk(0, 21, 29, 29);
    ThinRasterStandard({}, {}, 10, 1, 0);
    for (int y : {10, 11, 19, 20})
        for (int x = 5; x <= 25; ++x)
            EXPECT_TRUE(Ink(x, y)) << x << "," << y;
    EXPECT_EQ(CountInk(0, 0, 29, 9) + CountInk(0, 21, 29, 29), outside);
}

TEST_F(ThinningTest, APassWithoutDeletionsEndsTheRepetition) {
    MakeRaster(20, 20);
    DrawLine(2, 10, 17, 10, 1);
    const int before = CountInk();
    EXPECT_EQ(ThinRasterStandard({}, {}, 9, 1, 0), 0);
    EXPECT_EQ(Status.MessageText, "Image Pass  1 of  9 ..  ");
    EXPECT_EQ(CountInk(), before);
}

TEST_F(ThinningTest, OnlyTheActiveColourIsThinnedOnAColourRaster) {
    MakeRaster(40, 20, 8);
    FillInk(2, 2, 17, 10, 3);
    FillInk(22, 2, 37, 10, 5);
    PixelAccess.ActiveColorIndex = 3;
    ThinRasterStandard({}, {}, 10, 1, 0);
    PixelAccess.ActiveColorIndex = 5;
    EXPECT_EQ(CountInk(20, 0, 39, 19), 16 * 9);
    PixelAccess.ActiveColorIndex = 3;
    EXPECT_LT(CountInk(0, 0, 19, 19), 20);
}

TEST_F(ThinningTest, RowsPastSixtyFourThousandAreThinned) {
    MakeRaster(16, 65100);
    FillInk(2, 64500, 12, 64506);
    FillInk(2, 10, 12, 16);
    ThinRasterStandard({}, {}, 5, 1, 0);
    EXPECT_EQ(CountInk(0, 64490, 15, 64520), CountInk(0, 0, 15, 30));
    EXPECT_LT(CountInk(0, 64490, 15, 64520), 12);
}

TEST_F(ThinningTest, EscBeforeAPassStopsTheRepetitionAndIsReported) {
    MakeRaster(30, 30);
    FillInk(5, 5, 25, 25);
    SetEscapeKeyPoller([] { return true; });
    ThinRasterStandard({}, {}, 5, 2, 0);
    EXPECT_EQ(CountInk(), 21 * 21);
    EXPECT_EQ(Shell.CancelRequested, 1);
}

TEST_F(ThinningTest, StatusShowsThePassCounter) {
    MakeRaster(30, 30);
    FillInk(5, 5, 25, 8);
    ThinRasterStandard({}, {}, 3, 2, 0);
    EXPECT_EQ(Status.MessageText.rfind("Image Pass ", 0), 0u) << Status.MessageText;
    EXPECT_NE(Status.MessageText.find(" of  4 ..  "), std::string::npos) << Status.MessageText;
    EXPECT_EQ(Status.ProgressSteps, 0);
}

TEST_F(ThinningTest, InteriorRemovalWithFlagSplitsBoundaryAndInterior) {
    MakeRaster(40, 40);
    FillInk(10, 10, 29, 29);
    const auto before = CopyPixels();
    std::vector<uint8_t> workCopy = before;
    VectorizeBuffers.RasterWorkCopy = workCopy.data();
    ThinRasterStandard({}, {}, 1, 4, 1); // interior removal only
    // The raster keeps the boundary ring; the work copy keeps the interior.
    EXPECT_EQ(CountInk(10, 10, 29, 29), 20 * 4 - 4);
    EXPECT_TRUE(Ink(10, 15));
    EXPECT_FALSE(Ink(15, 15));
    EXPECT_TRUE(TestRasterPixel(15, 15, workCopy.data()));
    EXPECT_FALSE(TestRasterPixel(10, 15, workCopy.data()));
    EXPECT_FALSE(TestRasterPixel(15, 10, workCopy.data()));
}

// The packed pass must decide exactly as the plain rules on blobs that straddle word boundaries,
// with region edges at odd columns, for the one-bit and the eight-bit layouts.
TEST_F(ThinningTest, WordPassMatchesThePixelRules) {
    struct Case {
        int bits, width, height, left, top, right, bottom, passes, mode;
    };
    const Case cases[] = {
        {1, 200, 70, 3, 1, 190, 68, 6, 2}, {1, 131, 50, 0, 0, 130, 49, 3, 1},
        {8, 150, 60, 5, 2, 141, 57, 4, 2}, {1, 64, 40, 0, 0, 63, 39, 8, 1},
        {4, 90, 45, 1, 0, 88, 44, 4, 2},
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        ResetRasterState();
        MakeRaster(c.width, c.height, c.bits);
        for (int i = 0; i < 25; ++i) {
            const int x = int(random() % unsigned(c.width)), y = int(random() % unsigned(c.height));
            const int w = 1 + int(random() % 12), h = 1 + int(random() % 9);
            FillInk(x, y, std::min(c.width - 1, x + w), std::min(c.height - 1, y + h));
        }
        for (int i = 0; i < 6; ++i)
            DrawLine(int(random() % unsigned(c.width)), int(random() % unsigned(c.height)),
                     int(random() % unsigned(c.width)), int(random() % unsigned(c.height)),
                     1 + int(random() % 7));
        PixelAccess.ViewRect = {c.left, c.top, c.right, c.bottom};
        ModelThinning model = ModelFromRaster();
        const int expected = model.Run(c.passes, c.mode);
        const int got = ThinRasterStandard({}, {}, c.passes, c.mode, 0);
        SCOPED_TRACE(c.width);
        EXPECT_EQ(got, expected);
        ExpectRasterEquals(model);
    }
}

TEST_F(ThinningTest, EscDuringAPassStopsItBetweenRows) {
    MakeRaster(64, 400);
    FillInk(5, 5, 58, 394);
    int polls = 0;
    SetEscapeKeyPoller([&] { return ++polls > 2; }); // the pass start and one progress step go by
    ThinRasterStandard({}, {}, 9, 2, 0);
    EXPECT_EQ(Shell.CancelRequested, 1);
    EXPECT_EQ(Status.MessageText, "Image Pass  1 of 10 ..  ");
    // Rows below the point where Esc came were not reached.
    EXPECT_EQ(CountInk(5, 300, 58, 390), 54 * 91);
}

namespace {

template <int subPass> uint64_t WordDeletionsOf(int code) {
    // Every neighbour's word all ink or all paper, so each of the 64 lanes sees the same code.
    auto lane = [code](int bit) { return (code >> bit) & 1 ? ~uint64_t(0) : uint64_t(0); };
    uint64_t gone;
    ThinWordDeletions<subPass>(gone, lane(4), lane(7), lane(6), lane(3), lane(0), lane(1), lane(2), lane(5),
                               lane(8));
    return gone;
}

uint64_t WordDeletions(int subPass, int code) {
    switch (subPass) {
    case 0:
        return WordDeletionsOf<0>(code);
    case 1:
        return WordDeletionsOf<1>(code);
    case 2:
        return WordDeletionsOf<2>(code);
    default:
        return WordDeletionsOf<3>(code);
    }
}

// The fixtures of the word pass against the pixel-by-pixel one.
enum class Drawing { Strokes, Solids, SinglePixels, EdgeInk, Noise };

void Draw(Drawing drawing, int width, int height, uint32_t seed) {
    std::mt19937 random(seed);
    switch (drawing) {
    case Drawing::Strokes:
        // Strokes 1 to 8 pixels wide, across the word boundaries, in the three directions.
        for (int w = 1; w <= 8; ++w) {
            const int y = 4 + (w - 1) * (height - 8) / 8;
            DrawLine(2, y, width - 3, y, w);
            const int x = 3 + (w - 1) * (width - 6) / 8;
            DrawLine(x, 2, x, height - 3, w);
            DrawLine(w * 3, 2, width - 3 - w * 2, height - 3, w);
        }
        break;
    case Drawing::Solids:
        FillInk(1, 1, std::min(width - 2, 70), std::min(height - 2, 20));
        FillInk(width / 3, height / 2, width - 1, height - 1);
        FillInk(0, height / 3, width / 2, height / 3 + 4);
        break;
    case Drawing::SinglePixels:
        // Lone pixels and line ends, which stay, in the raster's edge columns too.
        for (int y = 0; y < height; y += 4)
            for (int x = int(random() % 3); x < width; x += 5)
                PutRasterPixel(x, y, 0, WorkingRaster.RasterBits);
        for (int y = 1; y < height; y += 4) {
            PutRasterPixel(0, y, 0, WorkingRaster.RasterBits);
            PutRasterPixel(width - 1, y, 0, WorkingRaster.RasterBits);
        }
        break;
    case Drawing::EdgeInk:
        // Ink in the raster's first and last columns and rows and beside each word boundary.
        FillInk(0, 0, width - 1, 2);
        FillInk(0, height - 3, width - 1, height - 1);
        FillInk(0, 0, 2, height - 1);
        FillInk(width - 3, 0, width - 1, height - 1);
        for (int x = 62; x + 3 < width; x += 64)
            FillInk(x, 5, x + 3, height - 6);
        break;
    case Drawing::Noise:
        // Half the pixels ink: every neighbourhood code turns up.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (random() & 1) PutRasterPixel(x, y, 0, WorkingRaster.RasterBits);
        break;
    }
}

} // namespace

TEST_F(ThinningTest, WordRuleDeletesExactlyTheTablesCodesInEverySubPass) {
    const uint8_t* table = ThinDeleteTable();
    for (int subPass = 0; subPass < 4; ++subPass)
        for (int code = 0; code < 512; ++code) {
            const bool expected = (code & ThinSubPassMasks[subPass]) == 0 && table[code] == 1;
            EXPECT_EQ(WordDeletions(subPass, code), expected ? ~uint64_t(0) : 0) << subPass << " " << code;
        }
}

// The word pass against the pixel-by-pixel model on the same raster: the thinned pixels byte for
// byte, the result, the changed rows and, for the interior removal, the work copy.
TEST_F(ThinningTest, WordPassLeavesTheRasterOfThePixelRules) {
    struct Case {
        Drawing drawing;
        int bits, width, height;
        int left, top, right, bottom; // right -1: the raster's last column; bottom -1 its last row
        int passes, mode;
    };
    const Case cases[] = {
        {Drawing::Strokes, 1, 200, 120, 0, 0, -1, -1, 5, 2},
        {Drawing::Strokes, 1, 131, 97, 3, 1, 126, -1, 4, 1},
        {Drawing::Strokes, 8, 150, 90, 5, 2, 141, 87, 5, 2},
        {Drawing::Strokes, 1, 130, 90, 0, 0, -1, -1, 1, 3},
        {Drawing::Solids, 1, 65, 60, 0, 0, -1, -1, 20, 1},
        {Drawing::Solids, 1, 129, 40, 1, 0, 127, -1, 6, 2},
        {Drawing::Solids, 4, 71, 50, 0, 3, -1, 46, 6, 2},
        {Drawing::SinglePixels, 1, 100, 50, 0, 0, -1, -1, 3, 1},
        {Drawing::EdgeInk, 1, 63, 30, 0, 0, -1, -1, 6, 1},
        {Drawing::EdgeInk, 1, 64, 30, 0, 0, -1, -1, 6, 2},
        {Drawing::EdgeInk, 1, 193, 40, 0, 0, -1, -1, 6, 2},
        {Drawing::EdgeInk, 24, 77, 30, 0, 0, -1, -1, 4, 1},
        {Drawing::Noise, 1, 7, 40, 0, 0, -1, -1, 5, 1},
        {Drawing::Noise, 1, 150, 80, 0, 0, -1, -1, 1, 1},
        {Drawing::Noise, 1, 150, 80, 2, 1, 140, 77, 6, 2},
        {Drawing::Noise, 8, 99, 60, 0, 0, -1, -1, 4, 2},
        // Rows of more than eight words, which the later passes take eight at a time.
        {Drawing::Strokes, 1, 700, 70, 0, 0, -1, -1, 6, 2},
        {Drawing::Noise, 1, 530, 40, 0, 0, -1, -1, 6, 1},
    };
    uint32_t seed = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drawing " << int(c.drawing) << ", " << c.bits << " bits, " << c.width
                                        << " x " << c.height << ", mode " << c.mode);
        ResetRasterState();
        MakeRaster(c.width, c.height, c.bits);
        Draw(c.drawing, c.width, c.height, ++seed);
        PixelAccess.ViewRect = {c.left, c.top, c.right < 0 ? c.width - 1 : c.right,
                                c.bottom < 0 ? c.height - 1 : c.bottom};
        const std::vector<uint8_t> drawn = CopyPixels();
        const ModelThinning before = ModelFromRaster();
        ModelThinning model = before;
        const int expected = model.Run(c.passes, c.mode, 1);
        std::vector<uint8_t> workCopy = drawn;
        VectorizeBuffers.RasterWorkCopy = workCopy.data();
        const int result = ThinRasterStandard({}, {}, c.passes, c.mode, 1);
        VectorizeBuffers.RasterWorkCopy = nullptr;
        // Every fixture but the lone pixels gives the pass something to delete.
        EXPECT_EQ(CopyPixels() == drawn, c.drawing == Drawing::SinglePixels);
        EXPECT_EQ(result, expected);
        EXPECT_TRUE(CopyPixels() == ModelPixels(before, model, drawn, false));
        EXPECT_TRUE(workCopy == ModelPixels(before, model, drawn, true));
        const std::vector<uint8_t> flags(model.flags.begin(),
                                         model.flags.begin() + PixelAccess.ViewRect.bottom + 1);
        EXPECT_EQ(Thinning.RowChangedFlags, flags);
    }
}

// A word is decided again only when ink left it or a word beside it in the four sub-passes before;
// these small drawings across the first word boundary (column 64) thin differently when a pass
// skips a word after a change in the word beside it, in the row below, or in the same sub-pass of
// the pass before.
TEST_F(ThinningTest, WordPassDecidesAgainWhereTheNeighbourhoodChanged) {
    const char* const drawings[][11] = {
        {"................", "................", "......##.#......", "......#.........", ".......##.......",
         "......###.......", ".....#.##.......", ".....##.#.......", "........#.......", "................",
         "................"},
        {"................", "................", "................", "................", ".......####.....",
         ".......#.##.....", "........###.....", ".......#.##.....", "........#.......", "................",
         "................"},
        {"................", "................", ".....#..........", "....###.........", "......#.........",
         "......##........", "....#.#.........", "....####........", "....#.#.#.......", "................",
         "................"},
    };
    for (const auto& rows : drawings) {
        ResetRasterState();
        MakeRaster(72, 11);
        for (int y = 0; y < 11; ++y)
            for (int i = 0; rows[y][i]; ++i)
                if (rows[y][i] == '#') PutRasterPixel(56 + i, y, 0, WorkingRaster.RasterBits);
        const std::vector<uint8_t> drawn = CopyPixels();
        const ModelThinning before = ModelFromRaster();
        ModelThinning model = before;
        const int expected = model.Run(8, 1);
        EXPECT_EQ(ThinRasterStandard({}, {}, 8, 1, 0), expected);
        std::string modelPicture;
        for (int y = 0; y <= 10; ++y) {
            for (int x = 56; x <= 71; ++x)
                modelPicture += model.At(x, y) ? '#' : '.';
            modelPicture += '\n';
        }
        EXPECT_TRUE(CopyPixels() == ModelPixels(before, model, drawn, false))
            << Picture(56, 0, 71, 10) << "\nthe pixel rules leave\n"
            << modelPicture;
    }
}
