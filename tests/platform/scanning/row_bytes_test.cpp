/*
 * Checks the row size calculation from a table of widths and bit depths: bits round up to whole
 * bytes, so 9 pixels of 1 bit take 2, and input out of range gives -1.
 */
#include "platform/scanning/source_manager.h"

#include <gtest/gtest.h>

namespace platform::scanning {
namespace {

TEST(PackedRowBytes, CountsWholeBytesIn64Bits) {
    struct Case {
        std::int64_t width;
        int bits;
        std::int64_t bytes;
    };
    // The width limit of 2^40 holds at any depth: one pixel more is refused even at 1 bit, where
    // the byte count would be small.
    const Case cases[] = {
        {1, 1, 1},
        {8, 1, 1},
        {9, 1, 2},
        {3, 24, 9},
        {100000, 24, 300000},
        {std::int64_t{1} << 40, 64, std::int64_t{1} << 43},
        {0, 8, -1},
        {-5, 8, -1},
        {(std::int64_t{1} << 40) + 1, 1, -1},
        {10, 0, -1},
        {10, 65, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackedRowBytes(c.width, c.bits), c.bytes) << c.width << " x " << c.bits;
    }
}

} // namespace
} // namespace platform::scanning
