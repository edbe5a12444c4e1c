// GIF files: our LZW writer read back by our reader and by ImageMagick, interlaced and plain,
// two-colour images keeping their colours, GIF89a extensions and refusals at the start.
#include "codec_fixtures.h"

#include "core/settings/state.h"
#include "platform/system/byte_reader.h"
#include "raster_formats/gif_codec.h"

#include <cstring>

using namespace codec_fixtures;
using morvanta::test::HaveTool;
using morvanta::test::ReadFileBytes;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileBytes;
using morvanta::test::WriteFileText;

namespace {

class GifRoundTrip : public RasterFormatsTest, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(GifRoundTrip, WrittenImagesReadBackIdentical) {
    const auto [bits, interlace] = GetParam();
    TempDir dir;
    MakePatternRaster(41, 19, bits);
    const auto before = Colours();
    ApplicationDefaults.GifInterlace = interlace;
    ASSERT_EQ(Save(dir / "pic.gif", 15), 0);
    ASSERT_EQ(Save(dir / "pic.bmp", 1), 0);
    const auto bytes = ReadFileBytes(dir / "pic.gif");
    ASSERT_GT(bytes.size(), 13u + 768u + 10u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
    EXPECT_EQ(bytes[10], 0xF7);                         // global table of 256 entries
    EXPECT_EQ(bytes[13 + 768 + 9], interlace ? 64 : 0); // image flags
    EXPECT_EQ(bytes.back(), ';');
    ReleaseRasterImageHandle();
    WorkingRaster = {};
    ASSERT_EQ(Load(dir / "pic.gif", "GIF"), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 8);
    EXPECT_EQ(Colours(), before);
    EXPECT_EQ(RasterDocumentNames.RasterSaveType, 15);
    const long differing = CountDifferentPixels(dir / "pic.gif", dir / "pic.bmp");
    if (differing >= 0) {
        EXPECT_EQ(differing, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, GifRoundTrip,
                         ::testing::Combine(::testing::Values(1, 4, 8), ::testing::Values(0, 1)));

TEST_F(RasterFormatsTest, GifTableResetsAndPartSavesRoundTrip) {
    TempDir dir;
    // Noise fills the 4096-code table several times, so clear codes and 12-bit codes occur.
    MakePatternRaster(160, 300, 8);
    uint32_t seed = 12345;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 160; ++x) {
            seed = seed * 1103515245u + 12345u;
            SetIndex(x, y, int(seed >> 24));
        }
    const auto before = Colours();
    ASSERT_EQ(Save(dir / "noise.gif", 15), 0);
    ASSERT_EQ(Save(dir / "noise.bmp", 1), 0);
    // Save Part As of rows 100 to 199.
    WorkingRaster.BitMapInfo.bmiHeader.biHeight = 100;
    RasterFormats.SavePartTop = 100;
    ASSERT_EQ(Save(dir / "part.gif", 15), 0);
    RasterFormats.SavePartTop = 0;
    WorkingRaster.BitMapInfo.bmiHeader.biHeight = 300;
    ASSERT_EQ(Load(dir / "noise.gif", "GIF"), 0);
    EXPECT_EQ(Colours(), before);
    const long differing = CountDifferentPixels(dir / "noise.gif", dir / "noise.bmp");
    if (differing >= 0) {
        EXPECT_EQ(differing, 0);
    }
    ASSERT_EQ(Load(dir / "part.gif", "GIF"), 0);
    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biHeight, 100);
    const auto part = Colours();
    EXPECT_TRUE(std::equal(part.begin(), part.end(), before.begin() + 100 * 160));
}

TEST_F(RasterFormatsTest, TwoColourGifsKeepTheirColours) {
    TempDir dir;
    // A coloured two-entry table survives our writer and reader.
    MakePatternRaster(30, 5, 1);
    WorkingRaster.BitMapInfo.bmiColors[0] = platform::gdi::RgbQuad{40, 40, 220, 0}; // red
    WorkingRaster.BitMapInfo.bmiColors[1] = platform::gdi::RgbQuad{40, 200, 40, 0}; // green
    const auto before = Colours();
    ASSERT_EQ(Save(dir / "two.gif", 15), 0);
    // Read by the codec itself: the load's house palette order would put black first.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::system::ReadWholeFile(dir / "two.gif", bytes));
    ASSERT_EQ(ReadGifFile({}, bytes), 0);
    EXPECT_EQ(Colours(), before);
    // A black-first two-colour map from another writer loads black ink on white paper.
    if (!HaveTool("convert") || !HaveTool("identify")) return; // a lone "convert" may be a stand-in
    WriteFileText(dir / "ink.pbm", "P1\n8 2\n1 0 0 0 0 0 0 1\n0 1 1 1 1 1 1 0\n");
    ASSERT_EQ(RunTool({"convert", dir / "ink.pbm", "-type", "palette", dir / "ink.gif"}), 0);
    ASSERT_EQ(Load(dir / "ink.gif", "GIF"), 0);
    EXPECT_EQ(PixelColour(0, 0), 0x000000u);
    EXPECT_EQ(PixelColour(1, 0), 0xFFFFFFu);
    EXPECT_EQ(PixelColour(1, 1), 0x000000u);
}

// Our GIF87a file turned into a GIF89a one with a comment and a graphic control extension in
// front of the image and a second image behind it.
Bytes WithExtensions(const Bytes& gif) {
    const size_t image = 13 + 768;
    Bytes out(gif.begin(), gif.begin() + long(image));
    out[4] = '9';
    const Bytes ext = {'!', 0xFE, 5, 'h', 'e', 'l', 'l', 'o', 0, '!', 0xF9, 4, 0, 0, 0, 0, 0};
    out.insert(out.end(), ext.begin(), ext.end());
    out.insert(out.end(), gif.begin() + long(image), gif.end() - 1);
    const Bytes second = {',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'};
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

TEST_F(RasterFormatsTest, Gif89aExtensionsAreSkippedAndTheFirstImageRead) {
    TempDir dir;
    MakePatternRaster(17, 6, 8);
    const auto before = Colours();
    ASSERT_EQ(Save(dir / "a.gif", 15), 0);
    WriteFileBytes(dir / "b.gif", WithExtensions(ReadFileBytes(dir / "a.gif")));
    ASSERT_EQ(Load(dir / "b.gif", "GIF"), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 17);
    EXPECT_EQ(Colours(), before);
}

TEST_F(RasterFormatsTest, GifRefusalsAtTheStartLeaveTheRaster) {
    TempDir dir;
    MakePatternRaster(17, 6, 8);
    ASSERT_EQ(Save(dir / "a.gif", 15), 0);
    const auto good = ReadFileBytes(dir / "a.gif");
    const auto kept = Colours();
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    Bytes bogus = good;
    bogus[13 + 768 + 10] = 12; // code size byte
    Bytes noImage(good.begin(), good.begin() + 13 + 768);
    noImage.push_back(';');
    Bytes shortScreen(good.begin(), good.begin() + 9);
    const Case cases[] = {
        {"bogus", bogus, "Bogus codesize."},
        {"noimage", noImage, "Too few images in GIF file."},
        {"short", shortScreen, "Premature EOF in GIF file."},
        {"other", Bytes{'B', 'M', 0, 0, 0, 0, 0}, "Not a GIF encoded file."},
    };
    for (const auto& c : cases) {
        platform::ui::ClearMessageBoxLog();
        WriteFileBytes(dir / c.name, c.bytes);
        EXPECT_EQ(Load(dir / c.name, "GIF"), -1) << c.name;
        EXPECT_TRUE(Logged(c.message)) << c.name;
        EXPECT_EQ(Colours(), kept) << c.name;
    }
}

TEST_F(RasterFormatsTest, AGifThatFailsWhileDecodingGetsItsOwnMessageOnly) {
    TempDir dir;
    MakePatternRaster(17, 6, 8);
    ASSERT_EQ(Save(dir / "a.gif", 15), 0);
    Bytes huge = ReadFileBytes(dir / "a.gif");
    // The image descriptor follows the screen and its 256-entry map: claim 65535 x 65535 pixels
    // for a few hundred bytes of data.
    const size_t descriptor = 13 + 768;
    ASSERT_EQ(huge[descriptor], ',');
    for (size_t at : {descriptor + 5, descriptor + 7}) {
        huge[at] = 0xFF;
        huge[at + 1] = 0xFF;
    }
    WriteFileBytes(dir / "huge.gif", huge);
    const auto kept = Colours();
    platform::ui::ClearMessageBoxLog();
    EXPECT_EQ(Load(dir / "huge.gif", "GIF"), -1);
    EXPECT_TRUE(Logged("Premature EOF in GIF file"));
    EXPECT_FALSE(Logged("Invalid Raster File Type"));
    EXPECT_EQ(Colours(), kept);
}

} // namespace
