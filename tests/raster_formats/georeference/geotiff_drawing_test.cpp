// A scan with a UTM tie point, loaded, given lines and saved as DXF: the drawing lies where the
// scan lies on the ground, read back by ezdxf.
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "raster_edit/state.h"
#include "raster_formats/raster_files.h"
#include "raster_formats/state.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_file_dispatch.h"

#include <gtest/gtest.h>

#include <geotiffio.h>
#include <tiffio.h>
#include <xtiffio.h>

#include <sstream>

using morvanta::test::RunTool;
using morvanta::test::TempDir;

namespace {

// Follows one georeferenced scan from GeoTIFF to DXF and checks that the lines land at the right
// ground coordinates. WriteUtmScan makes the scan, LoadRasterFile takes its scale and tie point
// into the global export settings, and SaveVectorFile applies them to lines appended in pixel
// coordinates. EzdxfLines then reads the DXF back with an independent library. The scan must be
// loaded before the drawing is saved, because the lines themselves carry no map position.
constexpr int Width = 700, Height = 400;
// At 0.5 m a pixel the scan covers 350 m by 200 m, from 500000 to 500350 east and from 3999800 to
// 4000000 north.
constexpr double PixelMetres = 0.5, Easting = 500000, Northing = 4000000;

// A bilevel 700 x 400 scan, pixel (0, 0) at the tie point, UTM zone 31 north.
void WriteUtmScan(const std::string& path) {
    TIFF* tif = XTIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, Width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, Height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // Group 4 coding needs the one bit per sample set above.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    double scale[3] = {PixelMetres, PixelMetres, 0};
    double tie[6] = {0, 0, 0, Easting, Northing, 0};
    TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
    TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
    GTIF* gtif = GTIFNew(tif);
    GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeProjected);
    GTIFKeySet(gtif, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
    GTIFKeySet(gtif, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, 32631);
    GTIFWriteKeys(gtif);
    GTIFFree(gtif);
    // 700 pixels take 88 bytes, the last 4 bits unused. Zero bits are white here because of
    // MINISWHITE, so the page is blank.
    std::vector<uint8_t> row((Width + 7) / 8, 0);
    for (int y = 0; y < Height; ++y)
        ASSERT_GE(TIFFWriteScanline(tif, row.data(), uint32_t(y), 0), 0);
    XTIFFClose(tif);
}

// x1 y1 x2 y2 of each LINE of a DXF, as ezdxf reads it; empty when ezdxf is not installed.
std::vector<std::vector<double>> EzdxfLines(const std::string& path, bool* ran) {
    *ran = RunTool({"/usr/bin/python3", "-c", "import ezdxf"}) == 0;
    std::vector<std::vector<double>> lines;
    if (!*ran) return lines;
    std::string out;
    // Six decimals match the tolerance of 1e-6 in the test.
    const std::string script = "import sys, ezdxf\n"
                               "doc = ezdxf.readfile(sys.argv[1])\n"
                               "for e in doc.modelspace().query('LINE'):\n"
                               "    print('%.6f %.6f %.6f %.6f' % (e.dxf.start.x, e.dxf.start.y, "
                               "e.dxf.end.x, e.dxf.end.y))\n";
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(RunTool({"/usr/bin/python3", "-c", script, path}, &out), 0) << out;
    std::istringstream in(out);
    std::vector<double> line(4);
    // Stops at the end of the output or at the first group that is not four numbers.
    while (in >> line[0] >> line[1] >> line[2] >> line[3])
        lines.push_back(line);
    return lines;
}

class GeoTiffDrawing : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        // Runs as a command file, with nobody there to answer questions.
        Shell.CommandFileRunning = 1;
        Shell.WorkDirectory = dir.Path().string() + "/";
        Shell.UndoDirectory = Shell.WorkDirectory;
        platform::ui::SetMessageBoxEcho(false);
        // Starts with an empty store, so the three lines of the test are the only ones in the
        // drawing.
        ASSERT_EQ(ResetVectorWorkFile(), 0);
    }
    void TearDown() override {
        // The work file is closed while the temporary directory still exists; that member is
        // destroyed after TearDown.
        CloseVectorWorkFile(true);
        CleanStateTest::TearDown();
    }
    TempDir dir;
};

TEST_F(GeoTiffDrawing, LinesOfAUtmScanLieWithinItsGroundBox) {
    const std::string scan = dir / "utm.tif";
    WriteUtmScan(scan);
    // Checks the input itself, so that a later mismatch is not blamed on a scan without its tie
    // point.
    if (morvanta::test::HaveTool("listgeo")) {
        std::string out;
        ASSERT_EQ(RunTool({"listgeo", "-no_norm", scan}, &out), 0);
        ASSERT_NE(out.find("500000"), std::string::npos) << out;
    }
    RasterDocumentNames.RasterFileName = scan;
    RasterDocumentNames.RasterFileTitle = "utm.tif";
    RasterDocumentNames.RasterTypeTag = "TIF";
    ASSERT_EQ(LoadRasterFile({}), 0);
    EXPECT_EQ(ExportScaleSettings.MeasureMeth, 3);
    EXPECT_EQ(ExportScaleSettings.MeasureType, 10);

    // Lines in pixel coordinates, as the vectorization leaves them: one across, two corner to corner.
    const double lines[][4] = {{60, 100, 670, 300}, {0, 0, Width, Height}, {0, Height, Width, 0}};
    // The two diagonals touch the corners of the scan, so even a small shift beyond the tolerance
    // leaves the ground box.
    for (const auto& l : lines) {
        // Moves to the end before each append, so that the records follow one another.
        SeekVectorWorkFileEnd();
        ASSERT_EQ(AppendVectorRecord(kVectorLine, l[0], l[1], l[2], l[3], 1), 0);
    }
    VectorFile.VectorFileName = dir / "utm.dxf";
    VectorFile.VectorFileTitle = "utm.dxf";
    VectorFile.VectorTypeTag = "dxf";
    VectorFile.VectorSaveType = 2;
    ASSERT_EQ(SaveVectorFile({}, {}), 0);

    bool ran = false;
    const auto read = EzdxfLines(dir / "utm.dxf", &ran);
    // The skip comes after the load and the save, which are therefore checked without ezdxf too.
    if (!ran) GTEST_SKIP() << "python3-ezdxf is not installed";
    ASSERT_EQ(read.size(), 3u);
    // Northing falls as pixel rows go down, so the bottom edge is the tie point less 400 * 0.5 =
    // 200 m.
    const double east = Easting + Width * PixelMetres, south = Northing - Height * PixelMetres;
    for (const auto& l : read) {
        for (double x : {l[0], l[2]}) {
            EXPECT_GE(x, Easting - 1e-6);
            EXPECT_LE(x, east + 1e-6);
        }
        for (double y : {l[1], l[3]}) {
            EXPECT_GE(y, south - 1e-6);
            EXPECT_LE(y, Northing + 1e-6);
        }
    }
    // Pixel column 60, row 100 is 30 m east and 50 m south of the tie point.
    EXPECT_NEAR(read[0][0], Easting + 30, 1e-6);
    EXPECT_NEAR(read[0][1], Northing - 50, 1e-6);
    // Pixel column 670 is 670 * 0.5 = 335 m east.
    EXPECT_NEAR(read[0][2], Easting + 335, 1e-6);
    // The second line starts at pixel (0, 0), which is the tie point itself.
    EXPECT_NEAR(read[1][0], Easting, 1e-6);
    EXPECT_NEAR(read[1][1], Northing, 1e-6);
}

} // namespace
