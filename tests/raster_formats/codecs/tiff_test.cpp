// TIFF round trips of every depth and save type, GeoTIFF keys, pages and the refusal of broken files.
#include "raster_test_support.h"

#include "platform/headless/scripted_user.h"
#include "raster_formats/tiff_codec.h"

#include <geotiffio.h>
#include <tiffio.h>
#include <xtiffio.h>

using morvanta::test::HaveTool;
using morvanta::test::RunTool;
using morvanta::test::TempDir;

namespace {

// Checks the TIFF reader and writer against libtiff, libgeotiff and their command line tools. Some
// tests save the pattern raster and inspect the file with libtiff; others build a file with
// libtiff and check what Load makes of it. The results are read from global records such as
// WorkingRaster, RasterFormats and ExportScaleSettings, so a value set before a load or save is
// part of the test. Where a dialog or question comes up, its answers are queued before the call
// that opens it. Checks with outside tools run only where the tool is installed.
struct SaveCase {
    int bits;
    int type;
    // The value expected in the file's Compression tag, for example 4 for CCITT Group 4.
    int compression;
    // Whether depth and colours must come back exactly. It is false for JPEG, and also for 32771,
    // whose rows cannot be read back here.
    bool lossless;
};

class TiffRoundTrip : public RasterFormatsTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(TiffRoundTrip, WritesReadsBackAndPassesTiffinfo) {
    const SaveCase c = GetParam();
    TempDir dir;
    const std::string path = dir / "out.tif";
    // The width of 37 leaves the last byte of a row partly used: 5 bytes for 37 bits, and 19 bytes
    // for 37 pixels of 4 bits.
    MakePatternRaster(37, 23, c.bits);
    // Taken now because the raster is released before the file is loaded again.
    const auto before = Colours();
    // Types beyond 6 are the TIFF writer's alone (a ".tif" name makes the dispatcher use 6).
    if (c.type <= 6) {
        ASSERT_EQ(Save(path, c.type), 0);
    } else {
        // The writer is called directly here, without the title and extension that Save would fill
        // in.
        RasterFormats.RasterSaveName = path;
        RasterDocumentNames.RasterSaveType = c.type;
        ASSERT_EQ(WriteTiffFile(), 0);
    }
    // Nothing has been loaded yet: the writer itself leaves the compression it used in this field.
    EXPECT_EQ(RasterFormats.LoadedCompression, c.compression);

    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint16_t compression = 0, photometric = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    EXPECT_EQ(compression, c.compression);
    // Group 3 and Group 4 pages are written with 0 as white, the other bilevel ones with 1 as
    // white. JPEG is left out of this check.
    if (c.bits == 1 && c.compression != 7) {
        EXPECT_EQ(photometric, (c.compression == 3 || c.compression == 4) ? 0 : 1);
    }
    TIFFClose(tif);

    // With the old raster gone, the checks below can only see what Load brings in.
    ReleaseRasterImageHandle();
    WorkingRaster = {};
    // libtiff's word-aligned Huffman decoder cannot read back rows of odd widths, so such a page
    // reads as damaged: with TIFF warnings on it is refused, with them off it loads with a warning.
    const bool odd = c.compression == 32771;
    if (odd) ApplicationDefaults.TiffWarningsOn = 0;
    ASSERT_EQ(Load(path, "tif"), 0);
    // This works both ways: the warning must appear for 32771 and must not appear for the other
    // compressions.
    EXPECT_EQ(Logged("could not be read"), odd);
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    EXPECT_EQ(h.biWidth, 37);
    EXPECT_EQ(h.biHeight, 23);
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 300);
    // The remaining cases are checked for size and resolution only, because their pixels may
    // differ.
    if (c.lossless) {
        EXPECT_EQ(h.biBitCount, c.bits);
        EXPECT_EQ(Colours(), before);
    }
    if (HaveTool("tiffinfo")) {
        std::string out;
        // libtiff's word-aligned Huffman decoder does not read back rows of odd widths, its own
        // files included, so only the directory of those is checked.
        const bool decodable = c.compression != 32771;
        EXPECT_EQ(RunTool(decodable ? std::vector<std::string>{"tiffinfo", "-D", path}
                                    : std::vector<std::string>{"tiffinfo", path},
                          &out),
                  0);
        EXPECT_NE(out.find("TIFF raster file written by Morvanta"), std::string::npos);
    }
}

// Makes one test of each entry. SaveCase{1, 18, 8, true} saves a 1-bit raster as type 18, expects
// Compression 8 and wants the same pixels back. The CCITT codings (2, 3, 4 and 32771) are for
// bilevel images and so appear with 1 bit only.
INSTANTIATE_TEST_SUITE_P(
    EveryDepthAndType, TiffRoundTrip,
    ::testing::Values(SaveCase{1, 3, 1, true}, SaveCase{1, 4, 32773, true}, SaveCase{1, 5, 3, true},
                      SaveCase{1, 6, 4, true}, SaveCase{1, 18, 8, true}, SaveCase{1, 20, 5, true},
                      SaveCase{1, 21, 2, true}, SaveCase{1, 22, 32771, false}, SaveCase{1, 19, 7, false},
                      SaveCase{4, 3, 1, true}, SaveCase{4, 4, 32773, true}, SaveCase{4, 20, 5, true},
                      SaveCase{8, 3, 1, true}, SaveCase{8, 18, 8, true}, SaveCase{8, 19, 7, false},
                      SaveCase{24, 3, 1, true}, SaveCase{24, 4, 32773, true}, SaveCase{24, 20, 5, true},
                      SaveCase{24, 18, 8, true}, SaveCase{24, 19, 7, false}));

TEST_F(RasterFormatsTest, TiffcmpFindsEqualPixelsAcrossCompressions) {
    if (!HaveTool("tiffcmp")) GTEST_SKIP() << "tiffcmp not installed";
    TempDir dir;
    MakePatternRaster(101, 40, 1);
    // One raster is saved twice with the same type; tiffcmp exits with 0 when it finds no
    // difference.
    ASSERT_EQ(Save(dir / "a.tif", 6), 0);
    ASSERT_EQ(Save(dir / "b.tif", 6), 0);
    EXPECT_EQ(RunTool({"tiffcmp", dir / "a.tif", dir / "b.tif"}), 0);
    ASSERT_EQ(Load(dir / "a.tif", "TIF"), 0);
    EXPECT_EQ(RasterDocumentNames.RasterSaveType, 6);
}

TEST_F(RasterFormatsTest, RowsPerStripFollowsRowLength) {
    TempDir dir;
    // A row is 3000 * 3 = 9000 bytes, so three rows (27000) fit into 32768 bytes and a fourth
    // (36000) would not. The count is read after Save, without a load.
    MakePatternRaster(3000, 8, 24);
    ASSERT_EQ(Save(dir / "wide.tif", 3), 0);
    EXPECT_EQ(RasterFormats.LoadedRowsPerStrip, 3);
    MakePatternRaster(20000, 2, 24); // rows longer than 32768 bytes still get one row a strip
    ASSERT_EQ(Save(dir / "wider.tif", 3), 0);
    EXPECT_EQ(RasterFormats.LoadedRowsPerStrip, 1);
}

TEST_F(RasterFormatsTest, FourBitPaletteIsWrittenWithScaledColorMap) {
    TempDir dir;
    MakePatternRaster(9, 4, 4);
    ASSERT_EQ(Save(dir / "p.tif", 3), 0);
    TIFF* tif = TIFFOpen((dir / "p.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // TIFFGetField takes untyped arguments, so these must have the exact types libtiff stores:
    // 16-bit values, and pointers to 16-bit values for the colour map.
    uint16_t bps = 0, photometric = 0, *r = nullptr, *g = nullptr, *b = nullptr;
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b));
    EXPECT_EQ(bps, 4);
    EXPECT_EQ(photometric, 3);
    // TIFF colour maps have 16 bits a channel. The factor 257 spreads 0 to 255 over the full
    // range: 255 becomes 65535 and 128 becomes 32896. The map belongs to the open file, so it is
    // compared before TIFFClose.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(r[i], WorkingRaster.BitMapInfo.bmiColors[size_t(i)].rgbRed * 257);
    TIFFClose(tif);
}

TEST_F(RasterFormatsTest, WhiteIsZeroPageLoadsWithOneForWhite) {
    TempDir dir;
    const std::string path = dir / "wz.tif";
    // libtiff writes the file itself, so the reader is tested apart from the program's own writer.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    uint8_t row = 0xF0; // four black pixels, then four white
    TIFFWriteScanline(tif, &row, 0, 0);
    TIFFClose(tif);
    ASSERT_EQ(Load(path, "TIF"), 0);
    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 1);
    // The reader inverts the row, 0xF0 to 0x0F, so that a 1 bit means white in memory whatever the
    // file's photometric tag says here.
    EXPECT_EQ(WorkingRaster.RasterBits[0], 0x0F);
    // The loaded pixels, through the colour table: 1 bits are white.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(PixelColour(x, 0), x < 4 ? 0u : 0xFFFFFFu) << x;
    // The file has no resolution tags.
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 0);
}

TEST_F(RasterFormatsTest, SixteenBitSamplesKeepTheirHighByte) {
    TempDir dir;
    const std::string path = dir / "g16.tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 3);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // The low bytes tell cutting off from rounding: 0x12FF must give 0x12, where rounding would
    // give 0x13.
    uint16_t row[3] = {0x12FF, 0x8001, 0xFF00};
    TIFFWriteScanline(tif, row, 0, 0);
    TIFFClose(tif);
    ASSERT_EQ(Load(path, "TIF"), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 8);
    // The mask picks the blue channel, which is enough for a grey pixel.
    EXPECT_EQ(PixelColour(0, 0) & 0xFF, 0x12u);
    EXPECT_EQ(PixelColour(1, 0) & 0xFF, 0x80u);
    EXPECT_EQ(PixelColour(2, 0) & 0xFF, 0xFFu);
}

TEST_F(RasterFormatsTest, ResolutionUnitNoneOfOurOwnFilesReadsAsInch) {
    TempDir dir;
    MakePatternRaster(16, 4, 1);
    // The writer is made to start from unit 1, which is "none" in TIFF; 2 is inch.
    RasterFormats.LoadedResolutionUnit = 1;
    ASSERT_EQ(Save(dir / "u.tif", 6), 0);
    // Cleared so that the 2 expected below has to come from the load.
    RasterFormats.LoadedResolutionUnit = 0;
    ASSERT_EQ(Load(dir / "u.tif", "TIF"), 0);
    EXPECT_EQ(RasterFormats.LoadedResolutionUnit, 2);
}

// Resolutions per centimetre, as some scanners and GDAL write them, are the same resolution per
// inch: 59.05 per cm loads as 150 dpi, not 59, and the saved file says 150 per inch.
TEST_F(RasterFormatsTest, ResolutionPerCentimetreIsReadInDotsPerInch) {
    TempDir dir;
    struct Case {
        float perCentimetre;
        int dpi;
    };
    // The product with 2.54 must be rounded, not cut off: 59.05 gives 149.987 and has to load as
    // 150, and 23.622 gives 59.9999 and has to load as 60.
    for (const Case c : {Case{59.05f, 150}, Case{118.11f, 300}, Case{23.622f, 60}}) {
        SCOPED_TRACE(c.dpi);
        const std::string path = dir / ("cm" + std::to_string(c.dpi) + ".tif");
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, c.perCentimetre);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, c.perCentimetre);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        uint8_t row[2] = {0xF0, 0x0F};
        TIFFWriteScanline(tif, row, 0, 0);
        TIFFWriteScanline(tif, row, 1, 0);
        TIFFClose(tif);
        ASSERT_EQ(Load(path, "TIF"), 0);
        EXPECT_EQ(WorkingRaster.RasterDpi[0], c.dpi);
        const std::string saved = dir / ("saved" + std::to_string(c.dpi) + ".tif");
        // Saved from the raster just loaded, so the resolution has passed through the reader and
        // the writer.
        ASSERT_EQ(Save(saved, kRasterSaveTiffGroup4), 0);
        TIFF* back = TIFFOpen(saved.c_str(), "r");
        ASSERT_NE(back, nullptr);
        float x = 0;
        // The defaulted read below yields inch when the file has no unit tag.
        uint16_t unit = 0;
        ASSERT_EQ(TIFFGetField(back, TIFFTAG_XRESOLUTION, &x), 1);
        (void)TIFFGetFieldDefaulted(back, TIFFTAG_RESOLUTIONUNIT, &unit);
        TIFFClose(back);
        // Either unit is accepted as long as the two tags agree: the value is brought to dots per
        // inch first.
        EXPECT_NEAR(unit == RESUNIT_CENTIMETER ? x * 2.54 : x, c.dpi, 1.0) << "unit " << unit;
    }
}

TEST_F(RasterFormatsTest, GeoTiffKeysSurviveARoundTripAndListgeoReadsThem) {
    TempDir dir;
    const std::string source = dir / "geo.tif";
    {
        // XTIFFOpen makes the GeoTIFF tags known to libtiff, which the pixel scale and tie point
        // fields below need.
        TIFF* tif = XTIFFOpen(source.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        double scale[3] = {0.5, 0.25, 0};
        // Pixel (1, 2) lies at the map point (500000, 4000000): the first three numbers are the
        // raster position, the last three the map position.
        double tie[6] = {1, 2, 0, 500000, 4000000, 0};
        TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
        TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
        GTIF* gtif = GTIFNew(tif);
        GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeProjected);
        GTIFKeySet(gtif, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, 32631);
        GTIFKeySet(gtif, GTCitationGeoKey, TYPE_ASCII, 0, "UTM 31N");
        // Puts the keys into the TIFF's tags; it has to come before GTIFFree and before the file
        // is closed.
        GTIFWriteKeys(gtif);
        GTIFFree(gtif);
        uint8_t row[2] = {0xFF, 0x00};
        TIFFWriteScanline(tif, row, 0, 0);
        TIFFWriteScanline(tif, row, 1, 0);
        XTIFFClose(tif);
    }
    ASSERT_EQ(Load(source, "TIF"), 0);
    EXPECT_EQ(RasterFormats.GeoTiffPresent, 1);
    EXPECT_EQ(ExportScaleSettings.MeasureMeth, 3);
    EXPECT_EQ(ExportScaleSettings.MeasureType, 10);
    EXPECT_DOUBLE_EQ(ExportScaleSettings.GeScalePixX, 0.5);
    EXPECT_DOUBLE_EQ(ExportScaleSettings.GeoModelTieY, 4000000);
    EXPECT_TRUE(Logged("This file contains GeoTiff data."));

    const std::string copy = dir / "copy.tif";
    // Nothing is handed to Save but a path and a type, so the keys must come from the state the
    // load left behind.
    ASSERT_EQ(Save(copy, 6), 0);
    TIFF* tif = XTIFFOpen(copy.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    GTIF* gtif = GTIFNew(tif);
    ASSERT_NE(gtif, nullptr);
    geocode_t model = 0, pcs = 0;
    // GTIFKeyGet returns the number of values it read, so 1 means the key is present.
    EXPECT_EQ(GTIFKeyGet(gtif, GTModelTypeGeoKey, &model, 0, 1), 1);
    EXPECT_EQ(GTIFKeyGet(gtif, ProjectedCSTypeGeoKey, &pcs, 0, 1), 1);
    EXPECT_EQ(model, ModelTypeProjected);
    EXPECT_EQ(pcs, 32631);
    GTIFFree(gtif);
    XTIFFClose(tif);
    if (HaveTool("listgeo")) {
        std::string out;
        EXPECT_EQ(RunTool({"listgeo", "-no_norm", copy}, &out), 0);
        EXPECT_NE(out.find("ModelTypeProjected"), std::string::npos) << out;
        // The easting of the tie point, which the key checks above do not cover.
        EXPECT_NE(out.find("500000"), std::string::npos) << out;
    }
}

// A blank 1-bit GeoTIFF whose pixel (10, 20) is the map point (500000, 4000000), with pixels of 0.5
// by 0.25 map units.
bool WriteBlankGeoTiff(const std::string& path, uint32_t width, uint32_t height) {
    TIFF* tif = XTIFFOpen(path.c_str(), "w");
    // The caller gets false when the file cannot be opened or a row cannot be written.
    if (tif == nullptr) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    double scale[3] = {0.5, 0.25, 0};
    double tie[6] = {10, 20, 0, 500000, 4000000, 0};
    TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
    TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
    GTIF* gtif = GTIFNew(tif);
    GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeProjected);
    GTIFWriteKeys(gtif);
    GTIFFree(gtif);
    // A row of 250 pixels takes (250 + 7) / 8 = 32 bytes. All bits set is white, as 0 is black in
    // this file.
    std::vector<uint8_t> row((width + 7) / 8, 0xFF);
    bool ok = true;
    // Stops at the first row that fails, but the file is still closed below.
    for (uint32_t y = 0; y < height && ok; ++y)
        ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    XTIFFClose(tif);
    return ok;
}

// A tile of a GeoTIFF beyond the extent limit: every pixel of the tile exports where the same
// pixel of the whole image lies on the map.
TEST_F(RasterFormatsTest, AGeoTiffTileExportsWhereItsPixelsLieInTheWholeImage) {
    TempDir dir;
    const std::string geo = dir / "sheet.tif";
    // At 100 pixels a tile, 250 x 240 makes three columns and three rows, and the last row of
    // tiles is only 40 pixels high.
    ASSERT_TRUE(WriteBlankGeoTiff(geo, 250, 240));
    ApplicationDefaults.DrawingExtentLimit = 99; // tiles of 100 pixels
    platform::headless::ScriptedUser user;
    user.AnswerNextQuestion(platform::ui::IDYES);
    user.OnDialog("TILE").Type(1000, "2").Type(1004, "3").Press(platform::ui::IDOK); // columns 100.., rows 200..239
    ASSERT_EQ(Load(geo, "TIF"), 0);
    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 100);
    // The height may be negative, as it is for a top-down bitmap.
    const int tileHeight = std::abs(WorkingRaster.BitMapInfo.bmiHeader.biHeight);
    ASSERT_EQ(tileHeight, 40);
    const ExportScaleSettingsState& s = ExportScaleSettings;
    // The first pixel, one inside and the last one, so that a wrong offset and a wrong scale both
    // show.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{5, 7}, std::pair{99, 39}}) {
        // Adds the tile's start (100, 200) and takes off the tie pixel (10, 20). Pixel (5, 7) lies
        // at 500000 + 95 * 0.5 = 500047.5 and 4000000 - 187 * 0.25 = 3999953.25.
        const double mapX = 500000 + (x + 100 - 10) * 0.5;
        const double mapY = 4000000 - (y + 200 - 20) * 0.25;
        EXPECT_DOUBLE_EQ((x + s.TileXOffset) * s.ScalAdjustX, mapX) << x << "," << y;
        // Export coordinates count rows upwards from the bottom of the tile, hence tileHeight - y.
        // For this tile the offsets have to be 1000090 and 15999780 pixels.
        EXPECT_DOUBLE_EQ((tileHeight - y + s.TileYOffset) * s.ScalAdjustY, mapY) << x << "," << y;
    }
}

TEST_F(RasterFormatsTest, GeoTiffLoadPlacesTheExportAtTheTiePointAndKeepsTheUsersScales) {
    TempDir dir;
    const std::string geo = dir / "utm.tif";
    ASSERT_TRUE(WriteBlankGeoTiff(geo, 70, 40));
    // The plain file is made before the GeoTIFF is loaded, so it carries no map data.
    MakePatternRaster(16, 4, 1);
    ASSERT_EQ(Save(dir / "plain.tif", 6), 0);
    // The user's own part of the export scale, as the dialog or Defaults.ini left it.
    ExportScaleSettingsState& s = ExportScaleSettings;
    // Distinct values, so that a load which resets or mixes up these fields is noticed.
    s.ScalePixelX = 2, s.OgDrawScale = 50, s.ToDrawUType = 2, s.ScalVecDist = 7, s.ExportUnits = 5;
    ASSERT_EQ(Load(geo, "TIF"), 0);
    EXPECT_EQ(s.MeasureMeth, 3);
    EXPECT_EQ(s.MeasureType, 10);
    // The scale is the pixel size of the file. The offsets are then in pixels: 500000 / 0.5 - 10 =
    // 999990 across and 4000000 / 0.25 - 20 = 15999980 up.
    EXPECT_DOUBLE_EQ(s.ScalAdjustX, 0.5);
    EXPECT_DOUBLE_EQ(s.ScalAdjustY, 0.25);
    // The tie pixel (10, 20) of the 40-row raster exports at the tie point.
    EXPECT_DOUBLE_EQ((10 + s.TileXOffset) * s.ScalAdjustX, 500000);
    EXPECT_DOUBLE_EQ((40 - 20 + s.TileYOffset) * s.ScalAdjustY, 4000000);
    // A plain scan after it: the raster's part of the record is back at its defaults, the
    // user's part stays.
    ASSERT_EQ(Load(dir / "plain.tif", "TIF"), 0);
    EXPECT_EQ(RasterFormats.GeoTiffPresent, 0);
    EXPECT_EQ(s.MeasureMeth, 1);
    EXPECT_EQ(s.TileXOffset, 0);
    EXPECT_EQ(s.TileYOffset, 0);
    EXPECT_EQ(s.ScalAdjustX, 1.0);
    EXPECT_EQ(s.GeScalePixX, 1.0);
    EXPECT_EQ(s.GeRasTiePtX, 0);
    EXPECT_TRUE(s.GeoKeys.empty());
    EXPECT_EQ(s.ScalePixelX, 2);
    EXPECT_EQ(s.OgDrawScale, 50);
    EXPECT_EQ(s.ToDrawUType, 2);
    EXPECT_EQ(s.ScalVecDist, 7);
    EXPECT_EQ(s.ExportUnits, 5);
}

TEST_F(RasterFormatsTest, MultiPageFileAsksInteractivelyAndLoadsPageOneFromCommandFiles) {
    TempDir dir;
    const std::string path = dir / "plan.tif";
    {
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        for (int page = 0; page < 3; ++page) {
            // Widths of 8, 16 and 24 pixels tell later which page was loaded.
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8 * (page + 1));
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            uint8_t row[3] = {0xAA, 0x55, 0xAA};
            TIFFWriteScanline(tif, row, 0, 0);
            TIFFWriteScanline(tif, row, 1, 0);
            // Ends the current page; the tags set after it belong to the next one.
            TIFFWriteDirectory(tif);
        }
        TIFFClose(tif);
    }
    // While a command file runs, the load takes page one without a question, so the message log
    // stays empty.
    Shell.CommandFileRunning = 1;
    ASSERT_EQ(Load(path, "TIF"), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 8);
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());

    Shell.CommandFileRunning = 0;
    platform::ui::QueueMessageBoxAnswer(platform::ui::IDCANCEL);
    EXPECT_EQ(Load(path, "TIF"), -5);
    EXPECT_TRUE(Logged("TIF file contains 3 images."));

    // Yes, and the page chooser (played by the headless user) cancels: no raster is kept.
    platform::ui::QueueMessageBoxAnswer(platform::ui::IDYES);
    EXPECT_EQ(Load(path, "TIF"), -5);

    // "No" writes the pages out as separate files and still returns -5, since no raster is loaded.
    platform::ui::QueueMessageBoxAnswer(platform::ui::IDNO);
    EXPECT_EQ(Load(path, "TIF"), -5);
    for (int page = 1; page <= 3; ++page) {
        const std::string name = dir / ("plan[image" + std::to_string(page) + " of 3].tif");
        ASSERT_TRUE(std::filesystem::exists(name)) << name;
    }
    // The third file must hold the third page, 24 pixels wide.
    ASSERT_EQ(Load(dir / "plan[image3 of 3].tif", "TIF"), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 24);
}

TEST_F(RasterFormatsTest, PageChooserStepsThroughPagesAndLoadsTheOneShown) {
    TempDir dir;
    const std::string path = dir / "plan.tif";
    {
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        for (int page = 0; page < 3; ++page) {
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8 * (page + 1));
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            uint8_t row[3] = {0xAA, 0x55, 0xAA};
            TIFFWriteScanline(tif, row, 0, 0);
            TIFFWriteDirectory(tif);
        }
        TIFFClose(tif);
    }
    platform::headless::ScriptedUser user;
    user.AnswerNextQuestion(platform::ui::IDYES);
    // The three steps for this dialog are used in order. Page 1 is shown first, so 2769 is
    // disabled; after 3 is typed, 2769 goes back to page 2, and 1005 loads it.
    user.OnDialog("TIF_PAGE_SELECT")
        .Inspect([](platform::ui::WindowHandle d) {
            EXPECT_EQ(platform::ui::GetDlgItemText(d, 1011), "of 3 possible images available.");
            EXPECT_FALSE(platform::ui::IsWindowEnabled(platform::ui::GetDlgItem(d, 2769)));
        })
        .Type(1000, "3")
        .Press(2770);
    user.OnDialog("TIF_PAGE_SELECT").Press(2769);
    user.OnDialog("TIF_PAGE_SELECT").Press(1005);
    ASSERT_EQ(Load(path, "TIF"), 0);
    EXPECT_TRUE(user.Problems().empty());
    // 16 pixels is the width of page 2.
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 16);
    // The document takes the name of the single page, with the page number put in front of the
    // extension.
    EXPECT_EQ(RasterDocumentNames.RasterFileName, dir / "plan[image2 of 3].tif");
    EXPECT_EQ(RasterDocumentNames.RasterFileTitle, "plan[image2 of 3].tif");
}

TEST_F(RasterFormatsTest, ColourImageWarningNeedsAChoiceBeforeOk) {
    platform::headless::ScriptedUser user;
    // The first OK must leave the dialog open, because no choice has been made; only the last one,
    // after the two clicks, ends it.
    user.OnDialog("WARNINGCOLORIMAGE")
        .Click(platform::ui::IDOK)
        .Click(2651)
        .Click(2001)
        .Press(platform::ui::IDOK);
    EXPECT_EQ(platform::ui::DialogBox("WARNINGCOLORIMAGE", {}, WarningColorImageDlgProc), platform::ui::IDOK);
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_EQ(ColourImageWarning.Choice, 3);
    EXPECT_EQ(ColourImageWarning.DoNotShowAgain, 1);
}

} // namespace
