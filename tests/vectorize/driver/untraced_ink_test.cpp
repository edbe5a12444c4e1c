// Small shapes the thinning wears away come out of a run as the entity they are, at the ink's size.
#include "vectorize/driver/run_driver.h"
#include "vectorize/driver/state.h"

#include "core/settings/settings_file.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_work_file.h"

#include "tests/support/test_support.h"
#include "tests/vectorize/vectorize_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace untraced_ink_test {

// Inks one shape at a time into a small raster, runs the recognition over it and compares the
// first live record read back with the expected type and corners. The fixture points the global
// Shell at a temporary directory. Settings, raster and vector store are globals too, so each case
// resets the raster and the work file before it sets up its own.
class UntracedInkTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.WorkDirectory = dir.Path().string() + "/";
        std::filesystem::create_directories(dir.Path() / "tmp");
        Shell.UndoDirectory = (dir.Path() / "tmp").string() + "/";
    }
    void TearDown() override {
        // dir is destroyed only after TearDown returns, so the work file is closed while its
        // directory still exists.
        CloseVectorWorkFile(true);
        CleanStateTest::TearDown();
    }
    morvanta::test::TempDir dir;
};

// Each read lands in the one shared VectorRecordBuffer, so the record is copied out before the
// next read. Failed reads and types of zero or below are skipped, so the first element need not be
// record 0.
std::vector<VectorRecord> Records() {
    std::vector<VectorRecord> out;
    for (int64_t i = 0; i < VectorStore.VectorRecordCount; ++i)
        if (ReadVectorRecord(i) == 0 && VectorStore.VectorRecordBuffer.type > 0) out.push_back(VectorStore.VectorRecordBuffer);
    return out;
}

std::string Describe(const std::vector<VectorRecord>& records) {
    std::string s;
    for (const VectorRecord& r : records)
        s += std::to_string(r.type) + " (" + std::to_string(r.x1) + "," + std::to_string(r.y1) + ")-(" +
             std::to_string(r.x2) + "," + std::to_string(r.y2) + ")\n";
    return s;
}

// Shapes that came out of a generated sheet with no entity at all: the thinning leaves nothing the
// tracker follows.
TEST_F(UntracedInkTest, WornAwayShapesComeOutAsTheirEntity) {
    struct Case {
        const char* name;
        Preset preset;
        std::function<bool(double, double)> inks; // pixel centre inside the shape
        int16_t type;                              // the entity
        double x1, y1, x2, y2;                     // its first record
    };
    // A disc's record holds its bounding box: 60.6 - 11.3 = 49.3 and 60.6 + 11.3 = 71.9 across.
    // The box's first record is its top edge, from (40,30) to (58,30).
    const Case cases[] = {
        {"a filled disc of radius 11.3", Preset::ContourMap,
         [](double x, double y) { return std::hypot(x - 60.6, y - 50.4) <= 11.3; }, kVectorCircleSolid, 49.3,
         39.1, 71.9, 61.7},
        {"a filled box 18 x 17", Preset::User,
         [](double x, double y) { return x >= 40 && x <= 58 && y >= 30 && y <= 47; }, kVectorPolygonSolid, 40,
         30, 58, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vectorize_test::ResetRasterState();
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        VectorizationSettings = BuiltInSettings(c.preset);
        VectorizationType = {};
        VectorizationType.Architectural = 0;
        VectorizationType.User = c.preset == Preset::User ? 1 : 0;
        VectorizationType.ContourMap = c.preset == Preset::ContourMap ? 1 : 0;
        vectorize_test::MakeRaster(120, 100, 1);
        Shell.RasterOpen = 1;
        // Pixels are tested at their centres, so x from 40 to 58 inks columns 40 to 57, which is
        // 18.
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x)
                if (c.inks(x + 0.5, y + 0.5)) PutRasterPixel(x, y, 0, WorkingRaster.RasterBits);
        ASSERT_EQ(RunRecognition({}, {}), RunCompleted);
        const std::vector<VectorRecord> records = Records();
        // Must stop the test here, as records[0] is read below.
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0].type, c.type) << Describe(records);
        EXPECT_NEAR(records[0].x1, c.x1, 1.0) << Describe(records);
        EXPECT_NEAR(records[0].y1, c.y1, 1.0) << Describe(records);
        EXPECT_NEAR(records[0].x2, c.x2, 1.0) << Describe(records);
        EXPECT_NEAR(records[0].y2, c.y2, 1.0) << Describe(records);
    }
}

} // namespace untraced_ink_test
