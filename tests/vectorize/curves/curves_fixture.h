// Drawn fixtures for the curve passes: rings, arcs, discs and blocks painted pixel by pixel into a
// 1-bit raster, a whole vectorization run over them, and the records read back.
#pragma once

#include "vectorize/driver/run_driver.h"
#include "vectorize/driver/state.h"

#include "core/settings/settings_file.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "services/services.h"

#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"
#include "tests/vectorize/vectorize_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace curves_test {

// A test calls Open, paints with Ring, Disc or Put, calls Run and then reads the result through
// Records, EntityCounts or Describe. Raster, settings and vector store are globals, which is why
// the painters and readers can be static and serve helpers outside the fixture. SetUp puts those
// globals into a known state for each test, so a test changes settings in its body, before Run.
inline constexpr double kPi = 3.14159265358979323846;

class CurvesRunTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        VectorizationSettings = BuiltInSettings(Preset::Mechanical);
        VectorizationType = {};
        VectorizationType.Architectural = 0;
        VectorizationType.Mechanical = 1;
        platform::ui::ClearMessageBoxLog();
        Shell.WorkDirectory = dir.Path().string() + "/";
        std::filesystem::create_directories(dir.Path() / "tmp");
        Shell.UndoDirectory = (dir.Path() / "tmp").string() + "/";
        ASSERT_EQ(ResetVectorWorkFile(), 0);
    }
    void TearDown() override {
        // The work file is closed here while its directory still exists: dir is a member and is
        // destroyed only after TearDown.
        CloseVectorWorkFile(true);
        vectorize_test::ResetRasterState();
        CleanStateTest::TearDown();
    }

  public:
    void Open(int width, int height) {
        vectorize_test::MakeRaster(width, height);
        Shell.RasterOpen = 1;
    }
    // Pixels outside the raster are dropped, so shapes may overhang its sides.
    static void Put(int x, int y) {
        if (x >= 0 && y >= 0 && x < vectorize_test::Width() && y < vectorize_test::Height())
            PutRasterPixel(x, y, 0, WorkingRaster.RasterBits);
    }
    // Ink within half the stroke of the circle, on the arc from `from` to `to` degrees (counter-
    // clockwise as seen, y downwards).
    static void Ring(double cx, double cy, double r, double stroke, double from = 0.0, double to = 360.0) {
        // Half the side of the box searched, generous enough that truncating the centre cuts off
        // no ink: radius 60 and stroke 3 reach to 61.5, the box to 65.
        const int reach = int(r + stroke) + 2;
        for (int y = int(cy) - reach; y <= int(cy) + reach; ++y)
            for (int x = int(cx) - reach; x <= int(cx) + reach; ++x) {
                const double dx = x - cx, dy = y - cy;
                if (std::fabs(std::hypot(dx, dy) - r) > stroke / 2.0) continue;
                // The sign of dy is turned because y runs downwards, so 90 degrees points up on
                // the sheet.
                double a = std::atan2(-dy, dx) * 180.0 / kPi;
                if (a < 0) a += 360.0;
                if (to - from < 360.0) {
                    // Measured from the start, so an arc may pass 360: from 300 to 420, a pixel at
                    // 30 degrees gives -270, then 90, which is within the sweep of 120.
                    double rel = a - from;
                    if (rel < 0) rel += 360.0;
                    if (rel > to - from) continue;
                }
                Put(x, y);
            }
    }
    static void Disc(double cx, double cy, double r) {
        for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y)
            for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x)
                if (std::hypot(x - cx, y - cy) <= r) Put(x, y);
    }

    int Run() { return RunRecognition({}, {}); }

    static std::vector<VectorRecord> Records() {
        std::vector<VectorRecord> out;
        for (int64_t i = 0; i < VectorStore.VectorRecordCount; ++i) {
            // Each read replaces the one shared buffer, so the record is copied out before the
            // next. A failed read ends the list early without an error, and callers that need a
            // full set must check its size.
            if (ReadVectorRecord(i) != 0) break;
            out.push_back(VectorStore.VectorRecordBuffer);
        }
        return out;
    }
    // Entities by type: a record with part marker 1 starts one.
    static std::map<int, int> EntityCounts() {
        std::map<int, int> counts;
        for (const VectorRecord& r : Records())
            if (r.part == 1 && r.type > 0) ++counts[r.type];
        return counts;
    }
    static std::string Describe() {
        std::string s;
        for (const VectorRecord& r : Records())
            s += std::to_string(r.type) + "/" + std::to_string(r.part) + " (" + std::to_string(r.x1) + "," +
                 std::to_string(r.y1) + ")-(" + std::to_string(r.x2) + "," + std::to_string(r.y2) + ")\n";
        return s;
    }

  protected:
    morvanta::test::TempDir dir;
};

} // namespace curves_test
