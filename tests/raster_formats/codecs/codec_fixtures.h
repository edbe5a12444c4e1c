// Helpers of the PCX, GEM IMG, JPEG, GIF, PNG, JPEG 2000 and JBIG tests: big-endian and
// little-endian byte builders, PNG chunks with their CRC, JBIG2 segments (no JBIG2 encoder is
// packaged), netpbm files for the outside encoders, and the colour error between two loads.
#pragma once

#include "raster_test_support.h"

#include "raster_formats/ccitt_strip.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace codec_fixtures {

using Bytes = std::vector<unsigned char>;

inline void PutBe32(Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void PutBe16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
inline void PutLe16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline uint32_t Crc32(const unsigned char* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Appends one PNG chunk with its length and CRC.
inline void PutPngChunk(Bytes& b, const char* type, const Bytes& data) {
    PutBe32(b, uint32_t(data.size()));
    const size_t at = b.size();
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    PutBe32(b, Crc32(b.data() + at, b.size() - at));
}

inline Bytes PngSignature() {
    return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
}

inline Bytes PngHeader(uint32_t width, uint32_t height, uint8_t depth, uint8_t type) {
    Bytes ihdr;
    PutBe32(ihdr, width);
    PutBe32(ihdr, height);
    ihdr.push_back(depth);
    ihdr.push_back(type);
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(0);
    return ihdr;
}

// A binary PGM (maxval 255 or 65535) or PPM of the pixels given as 0xRRGGBB.
inline void WriteNetpbm(const std::string& path, int width, int height, const std::vector<uint32_t>& rgb,
                        bool colour, int maxval = 255) {
    std::string head = std::string(colour ? "P6" : "P5") + "\n" + std::to_string(width) + " " +
                       std::to_string(height) + "\n" + std::to_string(maxval) + "\n";
    Bytes b(head.begin(), head.end());
    for (uint32_t p : rgb) {
        const int channels[3] = {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
        for (int c = 0; c < (colour ? 3 : 1); ++c) {
            const int v = maxval == 255 ? channels[c] : channels[c] * maxval / 255;
            if (maxval > 255) b.push_back(uint8_t(v >> 8));
            b.push_back(uint8_t(v));
        }
    }
    morvanta::test::WriteFileBytes(path, b);
}

// One JBIG2 segment header (short form: one-byte page association) and its data.
inline void PutSegment(Bytes& b, uint32_t number, uint8_t type, uint8_t page, const Bytes& data) {
    PutBe32(b, number);
    b.push_back(type);
    b.push_back(0); // no referred-to segments
    b.push_back(page);
    PutBe32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
}

inline Bytes PageInformation(uint32_t width, uint32_t height, uint32_t pelsPerMetre = 0) {
    Bytes d;
    PutBe32(d, width);
    PutBe32(d, height);
    PutBe32(d, pelsPerMetre);
    PutBe32(d, pelsPerMetre);
    d.push_back(0);
    PutBe16(d, 0);
    return d;
}

// An immediate lossless generic region covering the page, coded with MMR (Group 4).
inline Bytes MmrRegion(uint32_t width, uint32_t height, const std::vector<Bytes>& rows) {
    Bytes d;
    PutBe32(d, width);
    PutBe32(d, height);
    PutBe32(d, 0);
    PutBe32(d, 0);
    d.push_back(0); // OR
    d.push_back(1); // MMR
    std::vector<uint8_t> coded;
    EXPECT_EQ(EncodeGroup4Strip(
                  width, height, 1, [&](uint32_t r) { return rows[r].data(); }, &coded),
              0);
    d.insert(d.end(), coded.begin(), coded.end());
    return d;
}

// Mean absolute difference per channel between two colour lists of the same size.
inline double MeanError(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int s = 0; s < 24; s += 8)
            sum += std::abs(int(a[i] >> s & 255) - int(b[i] >> s & 255));
    return a.empty() ? 0 : sum / (3.0 * double(a.size()));
}

// ImageMagick's count of differing pixels between two files, -1 when it cannot tell.
inline long CountDifferentPixels(const std::string& a, const std::string& b) {
    if (!morvanta::test::HaveTool("compare")) return -1;
    std::string out;
    // compare prints the metric on standard error; route it through a shell-free helper file.
    const std::string report = a + ".metric.txt";
    const int status = morvanta::test::RunTool(
        {"sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>\"$2\"", a, b, report});
    if (status < 0 || status > 1) return -1;
    return std::strtol(morvanta::test::ReadFileText(report).c_str(), nullptr, 10);
}

} // namespace codec_fixtures
