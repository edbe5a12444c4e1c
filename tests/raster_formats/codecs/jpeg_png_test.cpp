// JPEG and PNG files: round trips through our readers and ImageMagick, the quality setting, the
// colour models and densities of files other programs write, and the option dialogs.
#include "codec_fixtures.h"

#include "core/settings/state.h"
#include "platform/headless/scripted_user.h"
#include "platform/system/byte_reader.h"
#include "platform/ui/dialog.h"
#include "raster_formats/jpeg_codec.h"
#include "raster_formats/png_codec.h"

#include <cstdio>

#include <jpeglib.h>
#include <png.h>

using namespace codec_fixtures;
using morvanta::test::HaveTool;
using morvanta::test::ReadFileBytes;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileBytes;

namespace {

// A JPEG made by libjpeg directly: `components` samples of `value` per pixel in the colour space.
void WriteJpegFixture(const std::string& path, int width, int height, int components, J_COLOR_SPACE space,
                      uint8_t value, int densityUnit, int density, bool adobe = false) {
    // Both structures live on the stack for the whole call, since libjpeg keeps a pointer to `err`
    // inside `cinfo`. The error manager is set before jpeg_create_compress because creation itself
    // can report errors.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    FILE* f = std::fopen(path.c_str(), "wb");
    // A failed ASSERT returns from this helper only, not from the calling test, and it compiles
    // because the helper returns void.
    ASSERT_NE(f, nullptr);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    // The component count and input colour space come before jpeg_set_defaults, which derives the
    // file's own colour space from them.
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    // These fields are set after jpeg_set_defaults, which would reset them. Unit 0 means no real
    // density, 1 dots per inch and 2 dots per centimetre.
    cinfo.density_unit = UINT8(densityUnit);
    cinfo.X_density = cinfo.Y_density = UINT16(density);
    cinfo.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    // One row serves for every scan line. A flat image comes through lossy coding almost
    // unchanged, so tests can look at single pixels.
    std::vector<JSAMPLE> row(size_t(width) * size_t(components), value);
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.next_scanline < cinfo.image_height)
        jpeg_write_scanlines(&cinfo, rows, 1);
    // Finishing writes out the remaining data and the end marker, so it has to happen before the
    // file is closed.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

// A PNG written by libpng directly with rows given whole.
void WritePngFixture(const std::string& path, int width, int height, int depth, int type,
                     const std::vector<std::vector<uint8_t>>& rows) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // With null handlers libpng uses its default error and warning handling.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth, type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // 11811 pixels per metre is 300 dots per inch. Both this and the IHDR values are only stored
    // in `info` here, and png_write_info puts them in the file.
    png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // `rows` needs `height` entries, already packed as PNG stores them: samples below 8 bits share
    // bytes from the high bits down, and 16-bit samples have their high byte first.
    for (const auto& r : rows)
        png_write_row(png, r.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

TEST_F(RasterFormatsTest, JpegQualityTradesSizeForError) {
    TempDir dir;
    MakePatternRaster(96, 64, 24);
    const auto before = Colours();
    // The quality is a global setting that Save picks up, so it is changed between the two saves.
    // Both files are written before the first load replaces the raster, so they hold the same
    // picture.
    ApplicationDefaults.JpegQuality = 10;
    ASSERT_EQ(Save(dir / "low.jpg", 12), 0);
    ApplicationDefaults.JpegQuality = 95;
    ASSERT_EQ(Save(dir / "high.jpg", 12), 0);
    const size_t lowSize = ReadFileBytes(dir / "low.jpg").size();
    const size_t highSize = ReadFileBytes(dir / "high.jpg").size();
    EXPECT_LT(lowSize, highSize);
    ASSERT_EQ(Load(dir / "low.jpg", "JPG"), 0);
    const double lowError = MeanError(before, Colours());
    // The type is named JPG for one load and JPEG for the other, and both have to be accepted.
    ASSERT_EQ(Load(dir / "high.jpg", "JPEG"), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 24);
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 300);
    EXPECT_EQ(RasterDocumentNames.RasterSaveType, 12);
    const double highError = MeanError(before, Colours());
    EXPECT_GT(lowError, highError);
    if (HaveTool("identify")) {
        std::string out;
        EXPECT_EQ(RunTool({"identify", "-format", "%w %h %[colorspace] %x", dir / "high.jpg"}, &out), 0);
        // The eleven characters compared end with the space after sRGB, which leaves out the
        // density that identify prints last.
        EXPECT_EQ(out.substr(0, 11), "96 64 sRGB ");
    }
}

TEST_F(RasterFormatsTest, GreyTablesAreWrittenAsOneComponent) {
    TempDir dir;
    // The palette kind is a request read by CreateBlankRaster, so it is set before the call.
    NewRasterRequest.PaletteKind = PaletteKindGreyScale;
    ASSERT_EQ(CreateBlankRaster({}, 20, 10, 4, 0), 0);
    // Row 3 runs through all 16 indices and starts again: x = 17 has index 1.
    for (int x = 0; x < 20; ++x)
        SetIndex(x, 3, x % 16);
    ASSERT_EQ(Save(dir / "grey.jpg", 12), 0);
    ASSERT_EQ(Load(dir / "grey.jpg", "JPG"), 0);
    // A 4-bit grey raster comes back with 8 bits because a one-component JPEG holds 8-bit samples;
    // saved as colour it would load with 24.
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 8);
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    ASSERT_EQ(table.size(), 256u);
    // The loaded table is a plain ramp in which entry n is grey level n, so indices can be read as
    // brightness.
    EXPECT_EQ(table[100], (platform::gdi::RgbQuad{100, 100, 100, 0}));
}

TEST_F(RasterFormatsTest, JpegColourModelsDensitiesAndPrecision) {
    TempDir dir;
    // Adobe CMYK, every channel 255: inverted values, so white.
    WriteJpegFixture(dir / "cmyk.jpg", 16, 8, 4, JCS_CMYK, 255, 0, 0, true);
    ASSERT_EQ(Load(dir / "cmyk.jpg", "JPG"), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 24);
    EXPECT_EQ(PixelColour(5, 5), 0xFFFFFFu);
    // 118 dots per centimetre is 299 dots per inch.
    WriteJpegFixture(dir / "cm.jpg", 8, 8, 1, JCS_GRAYSCALE, 128, 2, 118);
    ASSERT_EQ(Load(dir / "cm.jpg", "JPG"), 0);
    // 118 * 2.54 is 299.72, so the reader cuts the fraction off instead of rounding to 300.
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 299);
    // A 12-bit frame header is refused with the precision message, leaving the raster as it was.
    auto bytes = ReadFileBytes(dir / "cm.jpg");
    bool patched = false;
    // FF C0 opens the baseline frame header. Two length bytes follow, so the precision is at i +
    // 4, and the loop bound keeps that index inside the file. The search stops at the first match.
    for (size_t i = 0; i + 4 < bytes.size() && !patched; ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 4] = 12;
            patched = true;
        }
    ASSERT_TRUE(patched);
    WriteFileBytes(dir / "deep.jpg", bytes);
    // The log is emptied first so that the message checked below comes from this load.
    platform::ui::ClearMessageBoxLog();
    EXPECT_EQ(Load(dir / "deep.jpg", "JPG"), -1);
    EXPECT_TRUE(Logged("File has 12 bits precision, we can only handle 8"));
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 8);
}

TEST_F(RasterFormatsTest, JpegHeaderOnlyAndPassThroughModesForThePdfReader) {
    TempDir dir;
    MakePatternRaster(24, 6, 24);
    ASSERT_EQ(Save(dir / "page.jpg", 12), 0);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::system::ReadWholeFile(dir / "page.jpg", bytes));
    RasterDocumentNames.RasterFileName = dir / "page.jpg";
    const int widthBefore = WorkingRaster.BitMapInfo.bmiHeader.biWidth;
    // In this mode the reader fills in the header fields: the size and the bits per pixel, 24 for
    // three components.
    PdfImageExchange.PdfImageReadActive = 1;
    ASSERT_EQ(ReadJpegFile({}, bytes), 0);
    EXPECT_EQ(PdfImageExchange.HeaderWidth, 24);
    EXPECT_EQ(PdfImageExchange.HeaderHeight, 6);
    EXPECT_EQ(PdfImageExchange.HeaderBits, 24);
    // The two modes are used one at a time, so the header flag is cleared before the same bytes
    // are decoded.
    PdfImageExchange.PdfImageReadActive = 0;
    PdfImageExchange.PdfPassThrough = 1;
    ASSERT_EQ(ReadJpegFile({}, bytes), 0);
    // The decoded rows are not padded: 24 * 6 * 3 = 432 bytes, three for each pixel.
    EXPECT_EQ(PdfImageExchange.PassThroughOutput.size(), 24u * 6u * 3u);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, widthBefore);
}

// The parameter pair is bits per pixel, then interlace off (0) or on (1).
class PngRoundTrip : public RasterFormatsTest, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(PngRoundTrip, EveryDepthWithAndWithoutInterlace) {
    const auto [bits, interlace] = GetParam();
    TempDir dir;
    // A width of 29 leaves rows that do not fill their storage: five bits in the last byte at 1
    // bit, half a byte at 4 bits, and 87 bytes padded to 88 at 24 bits.
    MakePatternRaster(29, 13, bits);
    const auto before = Colours();
    ApplicationDefaults.PngInterlace = interlace;
    // 248 is libpng's mask for all five of its filters together: 8 + 16 + 32 + 64 + 128.
    ApplicationDefaults.PngFilterFlags = 248;
    ApplicationDefaults.PngCompressionLevel = 9;
    // The PNG writer takes a size other than the full image size for a partial save and writes
    // nothing, so this has to match the raster just made.
    RasterFormats.SaveWholeImageSize = WorkingRaster.BitMapInfo.bmiHeader.biSizeImage;
    ASSERT_EQ(Save(dir / "pic.png", 16), 0);
    // The BMP is saved from the same raster as a reference for the pixel count below, so it has to
    // be written before the raster is released.
    ASSERT_EQ(Save(dir / "pic.bmp", 1), 0);
    ReleaseRasterImageHandle();
    // Wiping the raster keeps the comparison from passing on pixels left over from before the
    // load.
    WorkingRaster = {};
    ASSERT_EQ(Load(dir / "pic.png", "PNG"), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, bits);
    EXPECT_EQ(Colours(), before);
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 300);
    EXPECT_EQ(RasterDocumentNames.RasterSaveType, 16);
    const long differing = CountDifferentPixels(dir / "pic.png", dir / "pic.bmp");
    // A negative count is no result and is passed over; a real count must be zero.
    if (differing >= 0) {
        EXPECT_EQ(differing, 0);
    }
    if (HaveTool("identify")) {
        std::string out;
        EXPECT_EQ(RunTool({"identify", "-format", "%[interlace]", dir / "pic.png"}, &out), 0);
        EXPECT_EQ(out, interlace ? "PNG" : "None");
    }
}

// Four depths by two interlace settings make eight runs of the test.
INSTANTIATE_TEST_SUITE_P(Depths, PngRoundTrip,
                         ::testing::Combine(::testing::Values(1, 4, 8, 24), ::testing::Values(0, 1)));

TEST_F(RasterFormatsTest, PngColourTypesOfOtherWriters) {
    TempDir dir;
    // 2-bit grey widens to 4 bits with the first four entries the image's grey levels.
    WritePngFixture(dir / "two.png", 8, 2, 2, PNG_COLOR_TYPE_GRAY, {{0x1B, 0xE4}, {0xFF, 0x00}});
    ASSERT_EQ(Load(dir / "two.png", "PNG"), 0);
    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 4);
    // Two bits give four grey levels 85 apart: 0, 85, 170 and 255.
    const uint32_t levels[4] = {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
    // 0x1B is 00 01 10 11 in binary, giving indices 0, 1, 2, 3, and 0xE4 is the same in reverse.
    const int row0[8] = {0, 1, 2, 3, 3, 2, 1, 0};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(PixelColour(x, 0), levels[row0[x]]) << x;
    EXPECT_EQ(PixelColour(2, 1), 0xFFFFFFu);
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 300);
    // 16-bit RGBA loads as 24 bits without alpha.
    std::vector<uint8_t> rgba;
    // Each pixel is red, green, blue and alpha, high byte first. The expected 0xFF8010 is made of
    // the three high bytes. Alpha is 1 of 65535, almost fully transparent, so blending instead of
    // dropping it would change the colour.
    for (int x = 0; x < 3; ++x)
        for (uint16_t v : {uint16_t(0xFF00), uint16_t(0x8000), uint16_t(0x1000), uint16_t(0x0001)}) {
            rgba.push_back(uint8_t(v >> 8));
            rgba.push_back(uint8_t(v));
        }
    WritePngFixture(dir / "deep.png", 3, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, {rgba});
    ASSERT_EQ(Load(dir / "deep.png", "PNG"), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 24);
    EXPECT_EQ(PixelColour(1, 0), 0xFF8010u);
    // The same file behind a 128-byte header, and under a GIF name.
    auto bytes = ReadFileBytes(dir / "deep.png");
    // The filler moves the PNG signature to offset 128, so the reader has to look for it past the
    // start of the file.
    Bytes prefixed(128, 0x20);
    prefixed.insert(prefixed.end(), bytes.begin(), bytes.end());
    WriteFileBytes(dir / "prefixed.png", prefixed);
    ASSERT_EQ(Load(dir / "prefixed.png", "PNG"), 0);
    EXPECT_EQ(PixelColour(2, 0), 0xFF8010u);
    WriteFileBytes(dir / "named.gif", bytes);
    platform::ui::ClearMessageBoxLog();
    ASSERT_EQ(Load(dir / "named.gif", "GIF"), 0);
    EXPECT_TRUE(Logged("It may contain PNG encoding."));
    // The save type follows the data found, not the GIF name, so it is 16 as for an ordinary PNG.
    EXPECT_EQ(RasterDocumentNames.RasterSaveType, 16);
}

TEST_F(RasterFormatsTest, PngSavePartAsLeavesTheOldFileAlone) {
    TempDir dir;
    MakePatternRaster(10, 10, 8);
    WriteFileBytes(dir / "keep.png", Bytes{'o', 'l', 'd'});
    // Any difference from the full image size marks a partial save; the 40 extra bytes are enough.
    RasterFormats.SaveWholeImageSize = WorkingRaster.BitMapInfo.bmiHeader.biSizeImage + 40;
    // The refusal still returns 0, so the logged message and the untouched three bytes are what
    // show that nothing was saved.
    EXPECT_EQ(Save(dir / "keep.png", 16), 0);
    EXPECT_TRUE(Logged("Save Part As is not supported for PNG file type."));
    EXPECT_EQ(ReadFileBytes(dir / "keep.png"), (Bytes{'o', 'l', 'd'}));
}

TEST_F(RasterFormatsTest, OptionDialogsStoreTheirSettings) {
    using namespace platform::ui;
    // Steps are queued with OnDialog before each DialogBox call, which plays them and returns once
    // a button closes the dialog.
    platform::headless::ScriptedUser user;
    // Quality: OK clamps to 100, Cancel stores 75 whatever was typed.
    user.OnDialog("JPEGQUALITY").Type(1000, "150").Press(IDOK);
    (void)DialogBox("JPEGQUALITY", {}, JpegQualityDlgProc);
    EXPECT_EQ(ApplicationDefaults.JpegQuality, 100);
    user.OnDialog("JPEGQUALITY").Type(1000, "20").Press(IDCANCEL);
    (void)DialogBox("JPEGQUALITY", {}, JpegQualityDlgProc);
    EXPECT_EQ(ApplicationDefaults.JpegQuality, 75);
    user.OnDialog("PNGCOMPRESSION").Type(1000, "3").Press(IDOK);
    (void)DialogBox("PNGCOMPRESSION", {}, PngCompressionDlgProc);
    EXPECT_EQ(ApplicationDefaults.PngCompressionLevel, 3);
    // Sub, Up, Average and Paeth checked store 248; checking one of them unchecks None and All.
    ApplicationDefaults.PngFilterFlags = 8;
    // The dialog opens from the stored flags, so with 8 box 2559 starts checked. The steps run in
    // order, and the second look comes after all four filter boxes were clicked.
    user.OnDialog("PNGFILTERS")
        .Inspect([](WindowHandle d) { EXPECT_EQ(IsDlgButtonChecked(d, 2559), unsigned(BST_CHECKED)); })
        .Click(2560)
        .Click(2561)
        .Click(2562)
        .Click(2563)
        .Inspect([](WindowHandle d) { EXPECT_EQ(IsDlgButtonChecked(d, 2559), unsigned(BST_UNCHECKED)); })
        .Press(IDOK);
    (void)DialogBox("PNGFILTERS", {}, PngFiltersDlgProc);
    // In libpng's values the four filters add up to 16 + 32 + 64 + 128 = 240, so the stored 248
    // also contains the 8 although its box was unchecked by then.
    EXPECT_EQ(ApplicationDefaults.PngFilterFlags, 248);
    // This round starts from the 248 stored just before, which is why box 2358 opens checked; a
    // click on one filter clears it.
    user.OnDialog("PNGFILTERS")
        .Inspect([](WindowHandle d) { EXPECT_EQ(IsDlgButtonChecked(d, 2358), unsigned(BST_CHECKED)); })
        .Click(2560)
        .Inspect([](WindowHandle d) { EXPECT_EQ(IsDlgButtonChecked(d, 2358), unsigned(BST_UNCHECKED)); })
        .Press(IDCANCEL);
    (void)DialogBox("PNGFILTERS", {}, PngFiltersDlgProc);
    // Cancel does not keep the earlier 248: it stores 8, just as cancelling the quality dialog
    // stores 75.
    EXPECT_EQ(ApplicationDefaults.PngFilterFlags, 8);
    EXPECT_TRUE(user.Problems().empty());
}

} // namespace
