// The DXF reader's raster image link: scale and box from the IMAGE, the raster handed to the
// loader only when it exists and is a raster, and a warning when it does not open.
#include "tests/vector_formats/readers/dxf_reader_fixture.h"

#include "vector_formats/export_scale.h"

namespace {

using namespace dxf_reader_test;

// Each test loads a DXF text built by LinkedDxf with a recording loader installed in place of a
// real one. The loader appends to calls, so an empty list proves that no raster was handed on. The
// tests then compare the bitmap header, the message box log and the stored records. These are
// shared globals, so the loops reset them before each load.
struct LoaderCall {
    std::string path, title;
    double factorX;
};

class DxfImageLinkTest : public DxfReaderTest {
  protected:
    void SetUp() override {
        DxfReaderTest::SetUp();
        // The lambda captures this, so it may stay installed only while the fixture lives;
        // TearDown takes it out before the base class cleans up.
        SetDxfRasterLinkLoader(
            [this](const std::string& path, const std::string& title, platform::gdi::DcHandle) {
                calls.push_back({path, title, ExportScaleSettings.ScalAdjustX});
                // The first test expects 0.5 after the load, so the 77 left here must not survive
                // the loader's return.
                ExportScaleSettings.ScalAdjustX = 77; // a load that changes the factors changes nothing
                return 0;
            });
        // With the size zeroed, a width found after a load can only come from that load.
        WorkingRaster.BitMapInfo.bmiHeader = {};
        Shell.VectorOpen = 0;
    }
    void TearDown() override {
        SetDxfRasterLinkLoader(nullptr);
        DxfReaderTest::TearDown();
    }
    // An R14 file with an IMAGE of 2000 x 1500 pixels of 0.5 drawing units, its IMAGEDEF naming
    // the path, and one LINE.
    static std::string LinkedDxf(const std::string& path, const std::string& version = "AC1015") {
        // A DXF is pairs of lines, a group code and then its value. The IMAGE's 340 value 2B
        // matches the IMAGEDEF's handle under code 5, which is how the path under code 1 is found.
        // The extents say 50 while the image is 2000 pixels wide, so the resulting width shows
        // which of the two was used.
        return "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\n" + version +
               "\n  9\n$EXTMAX\n 10\n50\n 20\n50\n  0\nENDSEC\n"
               "  0\nSECTION\n  2\nENTITIES\n"
               "  0\nIMAGE\n  5\n2A\n100\nAcDbEntity\n  8\nRaster\n100\nAcDbRasterImage\n 90\n0\n 10\n0.0\n "
               "20\n0.0\n"
               " 11\n0.5\n 21\n0.0\n 12\n0.0\n 22\n0.5\n 13\n2000\n 23\n1500\n340\n2B\n"
               "  0\nLINE\n  8\n0\n 10\n10\n 20\n10\n 11\n20\n 21\n10\n  0\nENDSEC\n"
               "  0\nSECTION\n  2\nOBJECTS\n  0\nIMAGEDEF\n  5\n2B\n100\nAcDbRasterImageDef\n 90\n0\n  1\n" +
               path + "\n 10\n2000\n 20\n1500\n  0\nENDSEC\n  0\nEOF\n";
    }
    std::vector<LoaderCall> calls;
};

TEST_F(DxfImageLinkTest, AnExistingRasterIsLoadedAndGivesScaleAndBox) {
    const std::string tiff = (dir.Path() / "scans" / "plan.tif").string();
    std::filesystem::create_directories(dir.Path() / "scans");
    // The explicit length of 8 keeps the zero bytes, at which a plain C string would end. II*\0 is
    // the signature of a little-endian TIFF.
    morvanta::test::WriteFileText(tiff, std::string("II*\0\x08\0\0\0", 8) + std::string(64, '\0'));
    // Starting from 3.0, a factor of 0.5 at the end must have been set by the load.
    ExportScaleSettings.ScalAdjustX = ExportScaleSettings.ScalAdjustY = 3.0;
    ASSERT_EQ(LoadText("linked.dxf", LinkedDxf(tiff)), 0) << LogText();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, tiff);
    EXPECT_EQ(calls[0].title, "plan.tif");
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 2000);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biHeight, 1500);
    const std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 1u);
    // At 0.5 units a pixel, x 10 and 20 become 20 and 40. The y axis is flipped within the 1500
    // pixel height: 1500 - 10 / 0.5 = 1480.
    ExpectNear(r[0], kVectorLine, 20, 1480, 40, 1480, 1);
    EXPECT_DOUBLE_EQ(ExportScaleSettings.ScalAdjustX, 0.5);
    EXPECT_DOUBLE_EQ(ExportScaleSettings.ScalAdjustY, 0.5);
}

TEST_F(DxfImageLinkTest, ARasterThatIsMissingOrNoRasterIsNotHandedOn) {
    morvanta::test::WriteFileText(dir.Path() / "notes.tif", "these are not the pixels you are looking for");
    std::filesystem::create_directory(dir.Path() / "folder.tif");
    // Three ways to fail: no such file, a file whose content is plain text, and a directory with a
    // raster's extension.
    for (const std::string name : {"missing.tif", "notes.tif", "folder.tif"}) {
        SCOPED_TRACE(name);
        // Every pass expects exactly one record and one message, so the leavings of the pass
        // before must go first.
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Shell.VectorOpen = 0;
        platform::ui::ClearMessageBoxLog();
        const std::string path = (dir.Path() / name).string();
        ASSERT_EQ(LoadText("linked.dxf", LinkedDxf(path)), 0) << LogText();
        EXPECT_TRUE(calls.empty());
        ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u) << LogText();
        EXPECT_EQ(platform::ui::MessageBoxLog()[0].caption, "Raster from DXF");
        EXPECT_EQ(platform::ui::MessageBoxLog()[0].text,
                  "Could not Load Raster File associated in DXF file.\nRasterFile = " + path + "\n");
        // The drawing still gets the image's box.
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 2000);
        EXPECT_EQ(Records().size(), 1u);
    }
}

TEST_F(DxfImageLinkTest, NoLinkWhereItDoesNotApply) {
    // This raster exists with a TIFF signature, so in the first two cases a missing file cannot be
    // the reason that the loader is not called.
    morvanta::test::WriteFileText(dir.Path() / "plan.tif", std::string("II*\0\x08\0\0\0", 8));
    const std::string tiff = (dir.Path() / "plan.tif").string();
    struct Case {
        const char* what;
        std::string text;
        bool ignoreHeader;
        int width;
    };
    const std::vector<Case> cases = {
        {"an old dialect file", LinkedDxf(tiff, "AC1009"), false, 50},
        {"the header ignored", LinkedDxf(tiff), true, 50},
        {"a file of another type", LinkedDxf((dir.Path() / "plan.doc").string()), false, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Shell.VectorOpen = 0;
        WorkingRaster.BitMapInfo.bmiHeader = {};
        platform::ui::ClearMessageBoxLog();
        // Set on every pass, so the second case's 1 does not carry over into the third.
        VectorFile.IgnoreDxfScaleHeader = c.ignoreHeader ? 1 : 0;
        ASSERT_EQ(LoadText("linked.dxf", c.text), 0) << LogText();
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(platform::ui::MessageBoxLog().empty()) << LogText();
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, c.width);
    }
}

} // namespace
