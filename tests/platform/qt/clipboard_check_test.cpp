// A bitmap from the desktop's clipboard is used only when its header matches its bytes.
#include "platform/qt/clipboard_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using platform::qt::CheckClipboardBitmap;
using platform::qt::CheckClipboardPictureSize;

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// A packed DIB: 40-byte header, colour table, rows padded to 4 bytes.
std::vector<uint8_t> PackedDib(int width, int height, uint16_t depth, uint32_t colorsUsed = 0) {
    const size_t colors = depth <= 8 ? (colorsUsed ? colorsUsed : (1u << depth)) : 0;
    const size_t stride = ((size_t(width) * depth + 31) / 32) * 4;
    std::vector<uint8_t> b(40 + colors * 4 + stride * size_t(height < 0 ? -height : height));
    Put32(b, 0, 40);
    Put32(b, 4, uint32_t(width));
    Put32(b, 8, uint32_t(height));
    Put16(b, 12, 1);
    Put16(b, 14, depth);
    Put32(b, 32, colorsUsed);
    return b;
}

TEST(ClipboardBitmapCheck, SoundBitmapsOfEveryDepthPass) {
    for (uint16_t depth : {1, 4, 8, 24, 32}) {
        std::vector<uint8_t> dib = PackedDib(13, 7, depth);
        EXPECT_EQ(CheckClipboardBitmap(dib.data(), dib.size(), false), "") << depth;
        std::vector<uint8_t> topDown = PackedDib(13, -7, depth);
        EXPECT_EQ(CheckClipboardBitmap(topDown.data(), topDown.size(), false), "") << depth;
    }
    // The same picture as a BMP file: file header, then the offset of the bits.
    std::vector<uint8_t> dib = PackedDib(5, 3, 8);
    std::vector<uint8_t> file(14);
    file[0] = 'B';
    file[1] = 'M';
    file.insert(file.end(), dib.begin(), dib.end());
    Put32(file, 2, uint32_t(file.size()));
    Put32(file, 10, 14 + 40 + 256 * 4);
    EXPECT_EQ(CheckClipboardBitmap(file.data(), file.size(), true), "");
}

TEST(ClipboardBitmapCheck, HeadersThatDoNotMatchTheirBytesAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto dib = [] { return PackedDib(16, 16, 8); };
    {
        auto b = dib();
        b.resize(30);
        cases.push_back({"cut short", b});
    }
    {
        auto b = dib();
        b.resize(b.size() - 1); // one byte of the last row missing
        cases.push_back({"bits beyond the data", b});
    }
    {
        auto b = dib();
        Put32(b, 8, 0x7FFFFFFF); // a height the bytes cannot hold
        cases.push_back({"huge height", b});
    }
    {
        auto b = dib();
        Put32(b, 4, uint32_t(-16)); // negative width
        cases.push_back({"negative width", b});
    }
    {
        auto b = dib();
        Put32(b, 0, 0xFFFFFFF0); // header size beyond the data
        cases.push_back({"header size", b});
    }
    {
        auto b = dib();
        Put16(b, 14, 7);
        cases.push_back({"unknown depth", b});
    }
    {
        auto b = dib();
        Put32(b, 32, 100000); // more colours than 8 bits allow
        cases.push_back({"colour table", b});
    }
    {
        auto b = dib();
        Put32(b, 16, 1); // run-length rows
        cases.push_back({"compressed", b});
    }
    {
        auto b = dib();
        Put16(b, 12, 3);
        cases.push_back({"planes", b});
    }
    {
        auto b = dib();
        Put32(b, 8, 0x80000000u); // the height that has no positive form
        cases.push_back({"most negative height", b});
    }
    for (const Case& c : cases)
        EXPECT_NE(CheckClipboardBitmap(c.bytes.data(), c.bytes.size(), false), "") << c.what;
    // A file whose bit offset points past its end, and one without its mark.
    std::vector<uint8_t> file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    auto body = dib();
    file.insert(file.end(), body.begin(), body.end());
    Put32(file, 10, uint32_t(file.size() + 10));
    EXPECT_NE(CheckClipboardBitmap(file.data(), file.size(), true), "");
    file[0] = 'X';
    EXPECT_NE(CheckClipboardBitmap(file.data(), file.size(), true), "");
    EXPECT_NE(CheckClipboardBitmap(nullptr, 0, false), "");
}

TEST(ClipboardBitmapCheck, PictureSizesAreBoundedBeforeMemoryIsTaken) {
    EXPECT_EQ(CheckClipboardPictureSize(1, 1), "");
    EXPECT_EQ(CheckClipboardPictureSize(16384, 16384), "");
    EXPECT_NE(CheckClipboardPictureSize(0, 5), "");
    EXPECT_NE(CheckClipboardPictureSize(5, -1), "");
    EXPECT_NE(CheckClipboardPictureSize(70000, 2), "");
    EXPECT_NE(CheckClipboardPictureSize(65535, 65535), "");
}

} // namespace
