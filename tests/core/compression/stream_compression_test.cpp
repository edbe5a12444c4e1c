// Whole-stream deflate between files, read back by zlib itself.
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

// Lets unique_ptr close the file. The deleter is not run for a null pointer, so a failed fopen
// never reaches fclose.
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
        // Both handles live only in this block. Closing them flushes the buffered output, and
        // without that the read below could miss the end of the packed file.
        File in = OpenFile(dir / "plain", "rb");
        File out = OpenFile(dir / "packed", "wb");
        EXPECT_EQ(DeflateFile(in.get(), out.get(), 6), 0);
    }
    return morvanta::test::ReadFileBytes(dir / "packed");
}

// zlib's own decompressor reads what DeflateFile wrote: 0 for one complete stream.
int Inflate(const morvanta::test::TempDir&, const std::vector<unsigned char>& packed,
            std::vector<unsigned char>* plain) {
    plain->clear();
    // Zeroing the structure selects zlib's default allocators and gives inflateInit an empty input
    // to start from.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return -1;
    // The cast is needed because next_in is a non-const pointer by default; inflate only reads
    // through it.
    stream.next_in = const_cast<unsigned char*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    unsigned char out[16384];
    int status = Z_OK;
    // Any status but Z_OK ends the loop. Truncated input does not spin here, because inflate
    // reports Z_BUF_ERROR once it can make no progress.
    while (status == Z_OK) {
        stream.next_out = out;
        stream.avail_out = sizeof out;
        status = inflate(&stream, Z_NO_FLUSH);
        // Only the bytes produced in this round are appended: the buffer size less the room left
        // in it.
        plain->insert(plain->end(), out, out + (sizeof out - stream.avail_out));
    }
    inflateEnd(&stream);
    // Reaching the end marker is not enough; bytes left over after the stream also count as
    // failure.
    return status == Z_STREAM_END && stream.avail_in == 0 ? 0 : -1;
}

// Drawing-like data: numbers of a DXF-ish text with some noise, so it packs but not trivially.
std::vector<unsigned char> DrawingData(size_t size) {
    std::vector<unsigned char> data;
    data.reserve(size);
    // The fixed starting state makes the generated text identical on every run.
    uint32_t state = 12345;
    while (data.size() < size) {
        state = state * 1103515245u + 12345u;
        const std::string line = "LINE\n 10\n" + std::to_string((state >> 8) % 40000) + ".5\n 20\n" +
                                 std::to_string((state >> 4) % 30000) + "\n";
        data.insert(data.end(), line.begin(), line.end());
    }
    // The last line usually overshoots, so the data is cut to the exact size, perhaps in the
    // middle of a line.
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
    // In and out parameter: uncompress takes the buffer's capacity and stores the real length,
    // which is compared below.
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
        // Even empty input takes 8 bytes: a 2-byte header, 2 bytes for an empty final block and a
        // 4-byte checksum.
        EXPECT_GE(packed.size(), 8u); // header and checksum
        std::vector<unsigned char> plain;
        EXPECT_EQ(Inflate(dir, packed, &plain), 0);
        EXPECT_EQ(plain, data);
    }
}

} // namespace
