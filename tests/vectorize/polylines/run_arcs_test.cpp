// A whole run over a drawn circle, an arc and lines: the circle and the arc come out as one CIRCLE
// and one ARC, joined into polylines with their lines when Polyline is on, and one UnDo
// Vectorization takes back everything the run wrote, arcs included.
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/settings/settings_file.h"
#include "core/settings/state.h"
#include "core/undo/state.h"
#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "resources/command_ids.h"
#include "services/services.h"
#include "shell/app/command_table.h"
#include "shell/commands/polyline_commands.h"
#include "shell/commands/run_commands.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"
#include "tests/vectorize/vectorize_fixture.h"
#include "vectorize/driver/state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

class RunArcsTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.WorkDirectory = dir.Path().string() + "/";
        Shell.UndoDirectory = Shell.WorkDirectory + "tmp/";
        std::filesystem::create_directories(Shell.UndoDirectory);
        ApplicationDefaults.VectorWorkFilePath = Shell.WorkDirectory + "VECTFILE.DAT";
        ApplicationDefaults.VectResultsOff = 1;
        platform::ui::SetMessageBoxEcho(false);
        VectorizationType = {};
        VectorizationType.Architectural = 0;
        VectorizationType.Mechanical = 1;
        VectorizationSettings = BuiltInSettings(Preset::Mechanical);
        RegisterRunCommands();
        RegisterPolylineCommands();
    }
    void TearDown() override {
        CloseVectorWorkFile(true);
        CleanStateTest::TearDown();
    }

    // Ink four pixels wide along the arc from a0 through sweep degrees (raster angles, y down).
    static void InkArc(double cx, double cy, double r, double a0, double sweep) {
        const int steps = int(std::ceil(std::fabs(sweep) * kPi / 180 * r * 4)) + 1;
        for (int i = 0; i <= steps; ++i) {
            const double a = (a0 + sweep * i / steps) * kPi / 180;
            for (double d = -1.5; d <= 1.5; d += 0.5)
                PutRasterPixel(int(std::floor(cx + (r + d) * std::cos(a))),
                               int(std::floor(cy + (r + d) * std::sin(a))), 0, WorkingRaster.RasterBits);
        }
    }

    // A sheet with a circle, a half arc ending in two lines, and a drawing of two records open.
    void OpenSheet() {
        vectorize_test::MakeRaster(420, 260);
        InkArc(100, 130, 60, 0, 360);
        InkArc(290, 130, 70, 180, 180);
        vectorize_test::DrawLine(220, 130, 220, 230, 4);
        vectorize_test::DrawLine(360, 130, 360, 230, 4);
        Shell.RasterOpen = 1;
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        SeekVectorWorkFileEnd();
        ASSERT_EQ(AppendVectorRecord(kVectorLine, 1, 1, 5, 5, 1), 0);
        ASSERT_EQ(AppendVectorRecord(kVectorLine, 2, 2, 6, 6, 1), 0);
        Shell.VectorOpen = 1;
    }

    static int Run(int id) {
        int result = 1;
        EXPECT_TRUE(DispatchCommand({}, id, &result));
        return result;
    }
    static std::vector<VectorRecord> All() {
        std::vector<VectorRecord> out;
        for (int64_t i = 0; i < VectorStore.VectorRecordCount; ++i) {
            EXPECT_EQ(ReadVectorRecord(i), 0);
            out.push_back(VectorStore.VectorRecordBuffer);
        }
        return out;
    }
    static int CountLive(int16_t type, int16_t part = 0) {
        int n = 0;
        for (const VectorRecord& r : All())
            n += r.type == type && (part == 0 || r.part == part);
        return n;
    }

    morvanta::test::TempDir dir;
};

TEST_F(RunArcsTest, TheCircleAndTheArcComeOutWholeAndOneUndoTakesTheRunBack) {
    OpenSheet();
    const auto before = All();
    ASSERT_EQ(Run(RunVectorizationCommand), 0);

    int circles = 0;
    for (const VectorRecord& r : All()) {
        if (r.type != kVectorCircle) continue;
        ++circles;
        EXPECT_NEAR((r.x1 + r.x2) / 2, 100.5, 1.5);
        EXPECT_NEAR((r.y1 + r.y2) / 2, 130.5, 1.5);
        EXPECT_NEAR((r.x2 - r.x1) / 2, 60, 1.5);
    }
    EXPECT_EQ(circles, 1);
    EXPECT_EQ(CountLive(kVectorArc, 1), 1);
    // No undo step of its own was taken for any entity of the run.
    EXPECT_EQ(UndoFiles.VectorUndoSteps, 0);
    EXPECT_EQ(PendingUndoStore.PendingEditsValid, 0);

    EXPECT_EQ(Run(UndoVectorizationCommand), 0);
    EXPECT_EQ(All(), before);
    EXPECT_EQ(std::filesystem::file_size(VectorWorkFilePath()), 2u * 152u);
}

TEST_F(RunArcsTest, WithPolylineOnTheArcAndItsLinesBecomeOnePolyline) {
    VectorizationSettings.IdentifyPolyline = 1;
    ASSERT_NE(ApplicationDefaults.PolylineIncludeArcs, 0);
    OpenSheet();
    ASSERT_EQ(Run(RunVectorizationCommand), 0);
    // The half arc and the two lines from its ends: one polyline with the arc inside it.
    int arcPieces = 0, freeArcs = 0;
    for (const VectorRecord& r : All()) {
        if (r.type != kVectorArc || r.part != 1) continue;
        if (r.y2 != 0.0)
            ++arcPieces;
        else
            ++freeArcs;
    }
    EXPECT_EQ(arcPieces, 1);
    EXPECT_EQ(freeArcs, 0);
    EXPECT_EQ(CountLive(kVectorCircle), 1);
    EXPECT_EQ(CountLive(kVectorLine, 1), 2) << "only the two records from before the run";
}

} // namespace
