// PICTUREPHOTO in a command file: the five values stored (the definition kept as given, its
// tolerance and the type limited), the drawing emptied and refilled with the regions, and the DXF
// saved after it read back by ezdxf.
#include "automation_fixture.h"

#include "platform/gdi/gdi.h"
#include "shell/app/command_families.h"
#include "vectorize/picture/picture_raster.h"

#include <cstdlib>
#include <filesystem>

namespace {

class PicturePhotoKeyword : public AutomationTest {
protected:
    void SetUp() override {
        AutomationTest::SetUp();
        RegisterAllCommandFamilies();
        picture::PictureSettings = {};
    }
    // White paper with a red bar and a blue square holding a green one, 8 bits.
    void OpenLogo() {
        OpenPatternRaster(W, H, 8, work_ / "logo.tif");
        auto& info = WorkingRaster.BitMapInfo;
        const platform::gdi::RgbQuad white{255, 255, 255, 0};
        info.bmiColors.assign(256, white);
        info.bmiColors[1] = {0, 0, 255, 0};
        info.bmiColors[2] = {0, 200, 0, 0};
        info.bmiColors[3] = {255, 0, 0, 0};
        info.bmiHeader.biClrUsed = info.bmiHeader.biClrImportant = 256;
        for (int y = 0; y < H; ++y) {
            uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
            for (int x = 0; x < W; ++x) {
                int v = 255;
                if (y >= 6 && y < 14 && x >= 5 && x < 55) v = 1;
                if (y >= 20 && y < 40 && x >= 18 && x < 42) v = (x >= 24 && x < 36 && y >= 26 && y < 34) ? 2 : 3;
                row[x] = uint8_t(v);
            }
        }
        PixelAccess.ViewRect = {0, 0, W - 1, H - 1};
    }
    static bool HaveEzdxf() { return morvanta::test::RunTool({"/usr/bin/python3", "-c", "import ezdxf"}) == 0; }
    static constexpr int W = 60, H = 44;
};

TEST_F(PicturePhotoKeyword, ValuesAreStoredAndLimitedWhereTheRunNeedsIt) {
    OpenLogo();
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(AppendVectorRecord(1, i, 0, i + 5, 5, 1), 0);
    Shell.VectorOpen = 1;
    EXPECT_EQ(Run("PICTUREPHOTO\n40 1 0 2 9\n"), CommandFileCompleted);
    const auto& s = picture::PictureSettings;
    EXPECT_EQ(s.PictureDefinitionIndex, 40);
    EXPECT_EQ(s.PictureTolerance, 3.0);
    EXPECT_EQ(s.PictureVectorsType, 5);
    EXPECT_EQ(s.PictureBias, 2);
    EXPECT_EQ(s.PictureIdentifyCircles, 1);
    // The drawing was emptied first: only polylines of the run are left.
    ASSERT_GT(VectorStore.VectorRecordCount, 0);
    for (int64_t i = 0; ReadVectorRecord(i) == 0; ++i)
        EXPECT_TRUE(VectorStore.VectorRecordBuffer.type == 4 || VectorStore.VectorRecordBuffer.type == 2);
    EXPECT_EQ(Run("PICTUREPHOTO\n3 0 0 1 -3\n"), CommandFileCompleted);
    EXPECT_EQ(s.PictureVectorsType, 0);
}

TEST_F(PicturePhotoKeyword, RegionsSavedAsDxfAreReadByEzdxf) {
    if (!HaveEzdxf()) GTEST_SKIP() << "python3 ezdxf is not installed";
    OpenLogo();
    EXPECT_EQ(Run("PICTUREPHOTO\n0 0 0 1 1\nSAVEVECTORDXF\n"), CommandFileCompleted);
    EXPECT_EQ(Shell.VectorOpen, 1);
    const std::string dxf = work_ / "logo.dxf";
    ASSERT_TRUE(std::filesystem::exists(dxf));
    std::string output;
    const char* script =
        "import sys, ezdxf\n"
        "doc = ezdxf.readfile(sys.argv[1])\n"
        "print(len(doc.modelspace()))\n";
    ASSERT_EQ(morvanta::test::RunTool({"/usr/bin/python3", "-c", script, dxf}, &output), 0) << output;
    EXPECT_GE(std::atoi(output.c_str()), 3) << output;
}

TEST_F(PicturePhotoKeyword, WithoutARasterNothingRuns) {
    EXPECT_EQ(Run("PICTUREPHOTO\n1 0 0 1 0\n"), CommandFileCompleted);
    EXPECT_EQ(Shell.VectorOpen, 0);
    EXPECT_EQ(picture::PictureSettings.PictureDefinitionIndex, 1);
}

} // namespace
