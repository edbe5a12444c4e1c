// Whole-stream deflate and inflate between files.
#include "core/compression/stream_compression.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenFile(const std::string& path, const char* mode) {
    return File(std::fopen(path.c_str(), mode));
}

// Deflates bytes through files and returns the compressed bytes.
std::vector<unsigned char> Deflate(const morvanta::test::TempDir& dir,
                                   const std::vector<unsigned char>& data) {
    morvanta::test::WriteFileBytes(dir / "plain", data);
    {
        File in = OpenFile(dir / "plain", "rb");
        File out = OpenFile(dir / "packed", "wb");
        EXPECT_EQ(DeflateFile(in.get(), out.get(), 6), 0);
    }
    return morvanta::test::ReadFileBytes(dir / "packed");
}

int Inflate(const morvanta::test::TempDir& dir, const std::vector<unsigned char>& packed,
            std::vector<unsigned char>* plain) {
    morvanta::test::WriteFileBytes(dir / "in", packed);
    int result = 0;
    {
        File in = OpenFile(dir / "in", "rb");
        File out = OpenFile(dir / "out", "wb");
        result = InflateFile(in.get(), out.get());
    }
    *plain = morvanta::test::ReadFileBytes(dir / "out");
    return result;
}

// Drawing-like data: numbers of a DXF-ish text with some noise, so it packs but not trivially.
std::vector<unsigned char> DrawingData(size_t size) {
    std::vector<unsigned char> data;
    data.reserve(size);
    uint32_t state = 12345;
    while (data.size() < size) {
        state = state * 1103515245u + 12345u;
        const std::string line = "LINE\n 10\n" + std::to_string((state >> 8) % 40000) + ".5\n 20\n" +
                                 std::to_string((state >> 4) % 30000) + "\n";
        data.insert(data.end(), line.begin(), line.end());
    }
    data.resize(size);
    return data;
}

TEST(StreamCompression, TenMegabytesOfDrawingDataRoundTrip) {
    morvanta::test::TempDir dir;
    const std::vector<unsigned char> data = DrawingData(10u << 20);
    const std::vector<unsigned char> packed = Deflate(dir, data);
    EXPECT_LT(packed.size(), data.size() / 2);
    // zlib's own one-shot inflate reads the stream, so it is the library's format exactly.
    std::vector<unsigned char> check(data.size());
    uLongf checkSize = check.size();
    ASSERT_EQ(uncompress(check.data(), &checkSize, packed.data(), packed.size()), Z_OK);
    EXPECT_EQ(checkSize, data.size());
    std::vector<unsigned char> plain;
    EXPECT_EQ(Inflate(dir, packed, &plain), 0);
    EXPECT_EQ(plain, data);
}

TEST(StreamCompression, SmallAndEmptyInputs) {
    morvanta::test::TempDir dir;
    for (const std::string text : {"", "abc"}) {
        const std::vector<unsigned char> data(text.begin(), text.end());
        const std::vector<unsigned char> packed = Deflate(dir, data);
        EXPECT_GE(packed.size(), 8u); // header and checksum
        std::vector<unsigned char> plain;
        EXPECT_EQ(Inflate(dir, packed, &plain), 0);
        EXPECT_EQ(plain, data);
    }
}

TEST(StreamCompression, CorruptAndTruncatedStreams) {
    morvanta::test::TempDir dir;
    std::vector<unsigned char> plain;
    const std::vector<unsigned char> garbage = {'n', 'o', 't', ' ', 'z', 'l', 'i', 'b', 1, 2, 3};
    EXPECT_EQ(Inflate(dir, garbage, &plain), -3);

    const std::vector<unsigned char> data = DrawingData(200000);
    std::vector<unsigned char> packed = Deflate(dir, data);
    std::vector<unsigned char> damaged = packed;
    damaged[damaged.size() / 2] ^= 0x55;
    damaged[damaged.size() / 2 + 1] ^= 0xAA;
    EXPECT_NE(Inflate(dir, damaged, &plain), 0);

    packed.resize(packed.size() / 2);
    EXPECT_EQ(Inflate(dir, packed, &plain), kInflateTruncated);
    ASSERT_GT(plain.size(), 0u);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), data.begin()));
}

} // namespace
