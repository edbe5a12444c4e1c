// The styles the maker of the shipped training data takes from its command line: a style it
// misread would silently train the shipped net on other sizes than asked for.
#include "tools/ocr_data/glyph_shapes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Sizes = std::vector<std::pair<int, int>>; // em, pen

Sizes Parsed(const std::string& text) {
    Sizes sizes;
    for (const ocr_data::RenderStyle& s : ocr_data::ParseRenderStyles(text)) {
        EXPECT_EQ(s.threshold, 128) << text;
        sizes.push_back({s.pixelHeight, s.thicken});
    }
    return sizes;
}

TEST(RenderStylesTest, SizesAndPensAreReadInTheirOrder) {
    EXPECT_EQ(Parsed("32"), (Sizes{{32, 0}}));
    EXPECT_EQ(Parsed("24,36,52"), (Sizes{{24, 0}, {36, 0}, {52, 0}}));
    EXPECT_EQ(Parsed("32,60t2"), (Sizes{{32, 0}, {60, 2}}));
    EXPECT_EQ(Parsed("4t0"), (Sizes{{4, 0}}));
}

TEST(RenderStylesTest, AnythingButSizesAndPensIsRefusedWhole) {
    for (const char* text : {"", "3x", "36,3x", "t2", "32t", "32t-1", "-32", "+32", " 32", "32,", ",32", "32,,36",
                             "2", "32.5", "32tt2", "1234567"})
        EXPECT_TRUE(ocr_data::ParseRenderStyles(text).empty()) << '"' << text << '"';
}

} // namespace
