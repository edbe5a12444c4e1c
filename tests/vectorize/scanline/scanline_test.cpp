// ScanLine tracking straight from the raster, and its settings dialog.
#include "vectorize/scanline/scanline_tracking.h"
#include "vectorize/scanline/state.h"

#include "core/vector_store/vector_work_file.h"
#include "platform/headless/scripted_user.h"
#include "platform/ui/dialog.h"
#include "tests/support/test_support.h"
#include "tests/vectorize/vectorize_fixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vectorize_test;

namespace {

// Tracks ink rows of a small raster into vector records, either as outlined solids or as lines,
// and checks the records in the order they were written. The fixture gives each test an empty work
// file in its own directory, and Records copies every record out of the shared read buffer.
// ScanLineOptions chooses the form and the line spacing, so tests set it before calling
// TrackScanLines. The last test drives the settings dialog with a scripted user and checks what
// reaches those same options.
class ScanLineTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.WorkDirectory = dir.Path().string() + "/";
        ASSERT_EQ(ResetVectorWorkFile(), 0);
    }
    void TearDown() override {
        CloseVectorWorkFile(true);
        CleanStateTest::TearDown();
    }
    static std::vector<VectorRecord> Records() {
        std::vector<VectorRecord> records;
        for (int i = 0; i < VectorStore.VectorRecordCount; ++i) {
            EXPECT_EQ(ReadVectorRecord(i), 0);
            records.push_back(VectorStore.VectorRecordBuffer);
        }
        return records;
    }
    morvanta::test::TempDir dir;
};

} // namespace

TEST_F(ScanLineTest, ADotIsAUnitSquareOrAHalfRowLine) {
    MakeRaster(20, 20);
    PutRasterPixel(7, 4, 0, WorkingRaster.RasterBits);
    const auto before = CopyPixels();
    TrackScanLines({});
    auto r = Records();
    // As a solid, the pixel at (7, 4) becomes four edges. The first starts at its corner (7, 4)
    // and the second ends at the opposite corner (8, 5).
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].x1, 7);
    EXPECT_EQ(r[0].y1, 4);
    EXPECT_EQ(r[1].x2, 8);
    EXPECT_EQ(r[1].y2, 5);
    EXPECT_EQ(CopyPixels(), before);
    EXPECT_EQ(Status.MessageText, "Tracking Scanlines in BitMap ..");

    // Emptying the file makes the count of 1 below belong to the second pass alone.
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    ScanLineOptions.ScanLinesAsSolids = 0;
    TrackScanLines({});
    r = Records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, kVectorLine);
    EXPECT_DOUBLE_EQ(r[0].x1, 7);
    EXPECT_DOUBLE_EQ(r[0].x2, 8);
    // A line runs along the middle of its row: 4 + 0.5.
    EXPECT_DOUBLE_EQ(r[0].y1, 4.5);
    EXPECT_DOUBLE_EQ(r[0].width, 1.01);
}

TEST_F(ScanLineTest, LinesPerScanLineGiveTheirOffsets) {
    struct Case {
        int n;
        std::vector<double> offsets; // from the row centre, in the order written
    };
    // Lines step outwards from the row centre by 1/n, the negative side first. For n = 4 that is
    // 0, -0.25, 0.25 and 0.5; -0.5 is left out because it would fall on the 0.5 line of the row
    // above.
    for (const Case& c : {Case{1, {0}}, Case{2, {0, 0.5}}, Case{3, {0, -1.0 / 3, 1.0 / 3}},
                          Case{4, {0, -0.25, 0.25, 0.5}}}) {
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        ResetRasterState();
        MakeRaster(20, 20);
        FillInk(3, 6, 9, 6);
        ScanLineOptions.ScanLinesAsSolids = 0;
        // The spacing is a float, so 1/3 is not exact and the offsets are compared with a
        // tolerance.
        ScanLineOptions.ScanLineSpacing = 1.0f / float(c.n);
        TrackScanLines({});
        const auto r = Records();
        ASSERT_EQ(r.size(), c.offsets.size()) << c.n;
        for (size_t i = 0; i < r.size(); ++i)
            EXPECT_NEAR(r[i].y1 - 6.5, c.offsets[i], 1e-6) << c.n << " line " << i;
    }
}

TEST_F(ScanLineTest, AnEmptyRegionWritesNothing) {
    MakeRaster(20, 20);
    TrackScanLines({});
    EXPECT_EQ(VectorStore.VectorRecordCount, 0);
    EXPECT_EQ(Status.ProgressSteps, 0);
}

TEST_F(ScanLineTest, TheDialogKeepsTheCountBetweenOneAndTen) {
    struct Case {
        const char* typed;
        int press;
        float spacing;
    };
    // A typed 0 is raised to 1 and 25 is lowered to 10, giving spacings of 1 and 1/10. Button 2 is
    // Cancel, so the 4 typed there leaves the spacing at 1.
    for (const Case& c : {Case{"0", 1, 1.0f}, Case{"25", 1, 0.1f}, Case{"4", 1, 0.25f}, Case{"4", 2, 1.0f}}) {
        // Each case needs the defaults back, since the dialog is expected to open with the box
        // checked and a count of 1.
        ScanLineOptions = {};
        platform::headless::ScriptedUser user;
        user.OnDialog("SCANLINE_SETTINGS")
            .Inspect([](platform::ui::WindowHandle d) {
                EXPECT_EQ(platform::ui::IsDlgButtonChecked(d, ScanLineSolidsCheck), 1u);
                EXPECT_EQ(platform::ui::GetDlgItemText(d, ScanLineCountEdit), "1");
            })
            .Click(ScanLineSolidsCheck)
            .Type(ScanLineCountEdit, c.typed)
            .Press(c.press);
        (void)OpenScanLineSettings({});
        EXPECT_TRUE(user.Problems().empty()) << c.typed;
        EXPECT_FLOAT_EQ(ScanLineOptions.ScanLineSpacing, c.spacing) << c.typed << " " << c.press;
        EXPECT_EQ(ScanLineOptions.ScanLinesAsSolids, 0) << "the check box counts at once, Cancel or not";
    }
}
