// Export scale: unit conversion, the three methods with export units and tie points, and the
// scale rules applied to a 1000-pixel line at 300 dpi in both DXF dialects.
#include "dxf_test_support.h"

#include "vector_formats/dxf_output.h"
#include "vector_formats/export_scale.h"

#include <cstdio>

namespace {

// Checks the factors and offsets that ComputeExportScale derives from ExportScaleSettings, first
// as plain numbers and then in saved DXF files read back with ezdxf. Inputs and results share that
// one global struct, and ExportTransform::Current() applies them to coordinates. After each change
// of the inputs the tests call ComputeExportScale again before they look at a result.
class ExportScaleTest : public DxfWriterFixture {};

TEST_F(ExportScaleTest, UnitsConvertToInches) {
    // A zero distance gives 1.0 and not 0, and 7 of unit 12 below gives 1.0 as well.
    EXPECT_EQ(ConvertUnitsToInches(0, 7), 1.0);
    EXPECT_EQ(ConvertUnitsToInches(5, 1), 1.0);
    EXPECT_EQ(ConvertUnitsToInches(3, 3), 36.0);
    EXPECT_EQ(ConvertUnitsToInches(1, 5), 63360.0);
    EXPECT_EQ(ConvertUnitsToInches(10, 6), 10 * 0.39370078740157477 * 0.1);
    EXPECT_EQ(ConvertUnitsToInches(7, 12), 1.0);
    EXPECT_NEAR(ConvertUnitsToInches(1016, 11), 1.0, 1e-12);
}

TEST_F(ExportScaleTest, MethodsUnitsAndTiePoints) {
    ExportScaleSettingsState& s = ExportScaleSettings;
    ASSERT_EQ(ComputeExportScale(), 0);
    EXPECT_EQ(s.ScalAdjustX, 1.0);
    // Y is flipped on a drawing 800 high: 800 - 20 = 780.
    EXPECT_EQ(ExportTransform::Current().Y(20), 780.0);
    s.OgDrawUType = 1; // inches
    s.ToDrawUType = 2; // feet
    ASSERT_EQ(ComputeExportScale(), 0);
    EXPECT_EQ(s.ScalAdjustX, 12.0);
    s.ExportUnits = 5; // millimetres
    ASSERT_EQ(ComputeExportScale(), 0);
    EXPECT_DOUBLE_EQ(s.ScalAdjustY, 12.0 / (300 * 0.39370078740157477 * 0.1));
    s = {};
    s.MeasureMeth = 2, s.ScalRasDist = 200, s.ScalVecDist = 50, s.ExportUnits = 9;
    ASSERT_EQ(ComputeExportScale(), 0);
    // Vector distance over raster distance: 50 / 200 = 0.25.
    EXPECT_EQ(s.ScalAdjustX, 0.25);
    s = {};
    s.GeRasTiePtX = 10, s.GeoModelTieX = 1000, s.ScalePixelX = 2;
    ASSERT_EQ(ComputeExportScale(), 0);
    // The offset is counted in pixels: 1000 / 2 - 10 = 490. Going back, (10 + 490) * 2 = 1000, and
    // the header text checked below holds 490 * 2 = 980.
    EXPECT_EQ(s.TileXOffset, 490.0);
    EXPECT_EQ(ExportTransform::Current().X(10), 1000.0);
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        // The block ends the life of out before the file is rewound and read.
        DxfOutput out(f);
        WriteDxfScaleHeader(out);
    }
    std::rewind(f);
    std::string text(8192, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    EXPECT_NE(text.find(" 999\r\nMORVANTA TileXOffset : 980\r\n"), std::string::npos);
}

// A 1000-pixel line at 300 dpi is 1000 / 300 inches or 84.666... mm long in either dialect.
TEST_F(ExportScaleTest, ThousandPixelLineInMillimetresAndInches) {
    Append(1, 0, 100, 1000, 100);
    struct Case {
        int exportUnits;
        double length;
    } cases[] = {{5, 1000.0 / 300 * 25.4}, {1, 1000.0 / 300}};
    for (const Case& c : cases) {
        for (int saveType : {1, 2}) {
            // Clears the factors of the previous case, so each one starts from the defaults.
            ExportScaleSettings = {};
            ExportScaleSettings.ExportUnits = c.exportUnits;
            ASSERT_EQ(ComputeExportScale(), 0);
            const std::string name =
                "scale" + std::to_string(c.exportUnits) + "_" + std::to_string(saveType) + ".dxf";
            ASSERT_EQ(Save(name, saveType), 0);
            // Save has already checked the file for errors; this second reading is for the
            // coordinates.
            const EzdxfReport report = ReadWithEzdxf(dir / name, dir.Path().string());
            if (!report.ran) GTEST_SKIP() << "ezdxf is not installed";
            EXPECT_EQ(report.errors, 0) << report.raw;
            ASSERT_EQ(report.lines.size(), 1u) << report.raw;
            const std::vector<double>& l = report.lines[0];
            EXPECT_NEAR(l[2] - l[0], c.length, 1e-6) << name;
            // The line lies at y 100, which flips to 700, and is scaled by the same length per
            // pixel: about 59.27 mm or 2.333 inches.
            EXPECT_NEAR(l[1], 700 * c.length / 1000, 1e-6) << name;
        }
    }
}

} // namespace
