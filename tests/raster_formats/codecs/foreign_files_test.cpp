// Files other programs write (ImageMagick): interlaced GIF and PNG, 16-bit PNG, PCX and JPEG load
// with the colours of the picture they were made from.
#include "codec_fixtures.h"

using namespace codec_fixtures;
using morvanta::test::HaveTool;
using morvanta::test::RunTool;
using morvanta::test::TempDir;

namespace {

// A 20 x 14 picture of 12 colours, so palette formats keep every colour exactly.
std::vector<uint32_t> Picture() {
    static const uint32_t colours[12] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080,
                                         0x123456, 0xABCDEF, 0x804000, 0x00C0C0, 0xC000C0, 0x606000};
    std::vector<uint32_t> p;
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 20; ++x)
            p.push_back(colours[(x / 3 + y * 5) % 12]);
    return p;
}

TEST_F(RasterFormatsTest, ImageMagickFilesLoadWithTheirColours) {
    // identify too: a "convert" alone may be a stand-in that only shows pictures.
    if (!HaveTool("convert") || !HaveTool("identify")) GTEST_SKIP() << "ImageMagick is not installed";
    TempDir dir;
    const auto picture = Picture();
    WriteNetpbm(dir / "pic.ppm", 20, 14, picture, true);
    struct Case {
        const char* file;
        const char* tag;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"plain.gif", "GIF", {}},
        {"laced.gif", "GIF", {"-interlace", "GIF"}},
        {"laced.png", "PNG", {"-interlace", "PNG"}},
        {"deep.png", "PNG", {"-depth", "16", "-define", "png:color-type=6"}},
        {"pal.pcx", "PCX", {"-type", "palette"}},
        {"rgb.pcx", "PCX", {"-type", "truecolor"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {"convert", dir / "pic.ppm"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(dir / c.file);
        ASSERT_EQ(RunTool(argv), 0) << c.file;
        ASSERT_EQ(Load(dir / c.file, c.tag), 0) << c.file;
        EXPECT_EQ(Colours(), picture) << c.file;
    }
    ASSERT_EQ(RunTool({"convert", dir / "pic.ppm", "-quality", "97", dir / "pic.jpg"}), 0);
    ASSERT_EQ(Load(dir / "pic.jpg", "JPG"), 0);
    EXPECT_LT(MeanError(Colours(), picture), 12.0);
}

} // namespace
