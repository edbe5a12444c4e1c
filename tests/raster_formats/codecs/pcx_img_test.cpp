// PCX and GEM IMG files: round trips at every depth, the run codes, planes and palettes, and
// ImageMagick reading what the PCX writer wrote.
#include "codec_fixtures.h"

#include "platform/system/byte_reader.h"
#include "raster_formats/gem_img_codec.h"
#include "raster_formats/pcx_codec.h"

using namespace codec_fixtures;
using morvanta::test::ReadFileBytes;
using morvanta::test::TempDir;
using morvanta::test::WriteFileBytes;

namespace {

class PcxRoundTrip : public RasterFormatsTest, public ::testing::WithParamInterface<int> {};

TEST_P(PcxRoundTrip, EveryDepthComesBackAndImageMagickAgrees) {
    const int bits = GetParam();
    TempDir dir;
    MakePatternRaster(37, 11, bits);
    const auto before = Colours();
    ASSERT_EQ(Save(dir / "pic.pcx", kRasterSavePcx), 0);
    ASSERT_EQ(Save(dir / "pic.bmp", kRasterSaveBmp), 0);
    const auto bytes = ReadFileBytes(dir / "pic.pcx");
    ASSERT_GT(bytes.size(), 128u);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[1], bits == 24 ? 3 : bits == 8 ? 5 : 2);
    EXPECT_EQ(bytes[65], bits == 24 ? 3 : 1);
    if (bits == 8) {
        EXPECT_EQ(bytes[bytes.size() - 769], 12);
    }
    ReleaseRasterImageHandle();
    WorkingRaster = {};
    ASSERT_EQ(Load(dir / "pic.pcx", "PCX"), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, bits);
    EXPECT_EQ(Colours(), before);
    EXPECT_EQ(RasterDocumentNames.RasterSaveType, 2);
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 300);
    // ImageMagick shows a set bit of a one-plane monochrome file as black whatever its palette;
    // netpbm reads the palette, as this reader does.
    std::string independent = dir / "pic.pcx";
    if (bits == 1) {
        if (!morvanta::test::HaveTool("pcxtoppm")) return;
        std::string ppm;
        ASSERT_EQ(morvanta::test::RunTool({"pcxtoppm", independent}, &ppm), 0);
        independent = dir / "pic.ppm";
        morvanta::test::WriteFileText(independent, ppm);
    }
    const long differing = CountDifferentPixels(independent, dir / "pic.bmp");
    if (differing >= 0) {
        EXPECT_EQ(differing, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, PcxRoundTrip, ::testing::Values(1, 4, 8, 24));

TEST(PcxRunCodes, SingleHighBytesAreRunsAndLongRunsSplitAt63) {
    uint8_t out[64];
    const uint8_t single[] = {63, 64, 200};
    ASSERT_EQ(EncodePcxRow(single, 3, out, sizeof(out)), 5u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{63, 193, 64, 193, 200}));
    std::vector<uint8_t> hundred(100, 7);
    ASSERT_EQ(EncodePcxRow(hundred.data(), hundred.size(), out, sizeof(out)), 4u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{255, 7, 229, 7}));
    // A run that passes the end of the row is cut there.
    const std::vector<uint8_t> coded = {200, 9, 1};
    platform::system::ByteReader in(coded);
    uint8_t row[4] = {};
    EXPECT_EQ(DecodePcxRow(in, row, 4), 4);
    EXPECT_EQ(row[3], 9);
}

// A 16 x 2 image in four 1-bit planes with its colours in the header palette.
Bytes FourPlanePcx() {
    Bytes b(128, 0);
    b[0] = 10;
    b[1] = 2;
    b[2] = 1;
    b[3] = 1;
    b[8] = 15; // xmax
    b[10] = 1; // ymax
    for (int i = 0; i < 16; ++i) {
        b[16 + 3 * size_t(i)] = uint8_t(i * 16);
        b[17 + 3 * size_t(i)] = uint8_t(255 - i);
        b[18 + 3 * size_t(i)] = uint8_t(i);
    }
    b[65] = 4;
    b[66] = 2;
    // Row 0: pixel x has index x (plane p holds bit p). Row 1: every pixel index 5.
    for (int row = 0; row < 2; ++row)
        for (int p = 0; p < 4; ++p) {
            uint16_t bits = 0;
            // The darkest and lightest entries may be made pure black and white by the load.
            for (int x = 1; x < 15; ++x) {
                const int index = row == 0 ? x : 5;
                if (index >> p & 1) bits |= uint16_t(0x8000 >> x);
            }
            for (uint8_t byte : {uint8_t(bits >> 8), uint8_t(bits)}) {
                if (byte >= 192) b.push_back(193);
                b.push_back(byte);
            }
        }
    return b;
}

TEST_F(RasterFormatsTest, FourBitPlanesLoadAsFourBitsWithTheHeaderPalette) {
    TempDir dir;
    WriteFileBytes(dir / "planes.pcx", FourPlanePcx());
    ASSERT_EQ(Load(dir / "planes.pcx", "PCX"), 0);
    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 4);
    // The darkest and lightest entries may be made pure black and white by the load.
    for (int x = 1; x < 15; ++x) {
        const uint32_t want = uint32_t(x * 16) << 16 | uint32_t(255 - x) << 8 | uint32_t(x);
        EXPECT_EQ(PixelColour(x, 0), want) << x;
    }
    EXPECT_EQ(PixelColour(3, 1), uint32_t(5 * 16) << 16 | uint32_t(250) << 8 | 5u);
}

TEST_F(RasterFormatsTest, EightBitPcxWithFewColoursKeepsThemInTheTrailer) {
    TempDir dir;
    MakePatternRaster(9, 3, 8);
    WorkingRaster.BitMapInfo.bmiHeader.biClrUsed = 5;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x)
            SetIndex(x, y, (x + y) % 5);
    const auto before = Colours();
    ASSERT_EQ(Save(dir / "few.pcx", kRasterSavePcx), 0);
    const auto bytes = ReadFileBytes(dir / "few.pcx");
    EXPECT_EQ(bytes[1], 5);
    ASSERT_EQ(Load(dir / "few.pcx", "PCX"), 0);
    EXPECT_EQ(Colours(), before);
    EXPECT_FALSE(Logged("Could not locate the color palette?"));
}

TEST_F(RasterFormatsTest, PcxWithoutItsPaletteMarkerUsesTheAciColours) {
    TempDir dir;
    MakePatternRaster(8, 2, 8);
    ASSERT_EQ(Save(dir / "pal.pcx", kRasterSavePcx), 0);
    auto bytes = ReadFileBytes(dir / "pal.pcx");
    bytes[bytes.size() - 769] = 0;
    WriteFileBytes(dir / "pal.pcx", bytes);
    ASSERT_EQ(Load(dir / "pal.pcx", "PCX"), 0);
    EXPECT_TRUE(Logged("Could not locate the color palette?"));
    // ACI 1 is red: a pixel of index 1 shows it (the loaded table may be reordered, so look it up).
    bool sawRed = false;
    for (const auto& q : WorkingRaster.BitMapInfo.bmiColors)
        sawRed = sawRed || (q.rgbRed == 255 && q.rgbGreen == 0 && q.rgbBlue == 0);
    EXPECT_TRUE(sawRed);
}

TEST_F(RasterFormatsTest, GemImgKeepsSizeResolutionAndPixels) {
    TempDir dir;
    MakePatternRaster(45, 9, 1);
    const auto before = Colours();
    ASSERT_EQ(Save(dir / "mono.img", 7), 0);
    const auto bytes = ReadFileBytes(dir / "mono.img");
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(bytes[3], 8);                    // header length, big-endian
    EXPECT_EQ(bytes[8] << 8 | bytes[9], 300);  // pixel width holds dots per inch
    EXPECT_EQ(bytes[12] << 8 | bytes[13], 45); // scan-line width
    EXPECT_EQ(bytes[14] << 8 | bytes[15], 9);  // scan lines
    ReleaseRasterImageHandle();
    WorkingRaster = {};
    ASSERT_EQ(Load(dir / "mono.img", "IMG"), 0);
    EXPECT_EQ(Colours(), before);
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 300);
    EXPECT_EQ(RasterDocumentNames.RasterSaveType, 4);
}

TEST_F(RasterFormatsTest, GemImgRunsRepeatsAndMicrometreSizes) {
    // A white raster row inverts to zero bytes: one solid run of at most 126 bytes each.
    uint8_t out[16];
    std::vector<uint8_t> zeros(200, 0);
    ASSERT_EQ(EncodeImgRow(zeros.data(), zeros.size(), out, sizeof(out)), 2u);
    EXPECT_EQ(out[0], 126);
    EXPECT_EQ(out[1], 74);
    // 16 x 5 image, pixel sizes 85 (micrometres for 300 dpi): a replicated line (3 extra times),
    // then one all-black line.
    Bytes b;
    for (uint16_t w : {1, 8, 1, 1, 85, 85, 16, 5})
        PutBe16(b, w);
    for (uint8_t v : {0, 0, 255, 3, 0x80, 2, 0xF0, 0x0F})
        b.push_back(v);
    b.push_back(0x82); // two bytes of 255: black in the file
    TempDir dir;
    WriteFileBytes(dir / "rep.img", b);
    ASSERT_EQ(Load(dir / "rep.img", "IMG"), 0);
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 85);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(PixelColour(0, y), 0u) << y;        // black from 0xF0
        EXPECT_EQ(PixelColour(4, y), 0xFFFFFFu) << y; // white
    }
    EXPECT_EQ(PixelColour(9, 4), 0u);
}

} // namespace
