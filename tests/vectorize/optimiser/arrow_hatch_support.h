// Shared by the arrow and hatch tests: a whole run over a drawn raster, the records it wrote, and
// segments put straight into the segment table for the passes' own tests.
#pragma once

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"
#include "tests/vectorize/vectorize_fixture.h"
#include "vectorize/driver/run_driver.h"
#include "vectorize/optimiser/state.h"
#include "vectorize/tracking/move_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace arrow_hatch_test {

class RunFixture : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.WorkDirectory = dir.Path().string() + "/";
        std::filesystem::create_directories(dir.Path() / "tmp");
        Shell.UndoDirectory = (dir.Path() / "tmp").string() + "/";
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        platform::ui::ClearMessageBoxLog();
    }
    void TearDown() override {
        CloseVectorWorkFile(true);
        ReleaseRasterImageHandle();
        CleanStateTest::TearDown();
    }

    // A white 1-bit raster that the run may work on.
    void Open(int width, int height) {
        vectorize_test::MakeRaster(width, height, 1);
        Shell.RasterOpen = 1;
        PixelAccess.ActiveColorIndex = -1;
    }

    // Fills the triangle with ink (pixel centres inside or on its edges).
    static void FillTriangle(double ax, double ay, double bx, double by, double cx, double cy) {
        auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
            return (qx - px) * (ry - py) - (qy - py) * (rx - px);
        };
        const int left = int(std::floor(std::min({ax, bx, cx}))),
                  right = int(std::ceil(std::max({ax, bx, cx})));
        const int top = int(std::floor(std::min({ay, by, cy}))),
                  bottom = int(std::ceil(std::max({ay, by, cy})));
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                const double d1 = side(ax, ay, bx, by, x, y), d2 = side(bx, by, cx, cy, x, y),
                             d3 = side(cx, cy, ax, ay, x, y);
                const bool negative = d1 < 0 || d2 < 0 || d3<0, positive = d1> 0 || d2 > 0 || d3 > 0;
                if (!(negative && positive)) PutRasterPixel(x, y, 0, WorkingRaster.RasterBits);
            }
    }

    // A filled arrowhead with its tip at (tx, ty), pointing along (ux, uy) (made unit), of the given
    // length and base width.
    static void Arrowhead(double tx, double ty, double ux, double uy, double length, double width) {
        const double n = std::hypot(ux, uy);
        ux /= n, uy /= n;
        const double bx = tx - ux * length, by = ty - uy * length;
        FillTriangle(tx, ty, bx - uy * width / 2, by + ux * width / 2, bx + uy * width / 2,
                     by - ux * width / 2);
    }

    static int Run() { return RunRecognition({}, {}); }

    static std::vector<VectorRecord> Records() {
        std::vector<VectorRecord> out;
        for (int64_t i = 0; i < VectorStore.VectorRecordCount; ++i) {
            if (ReadVectorRecord(i) != 0) break;
            out.push_back(VectorStore.VectorRecordBuffer);
        }
        return out;
    }
    static std::vector<VectorRecord> OfType(int type) {
        std::vector<VectorRecord> out;
        for (const VectorRecord& r : Records())
            if (r.type == type) out.push_back(r);
        return out;
    }
    static std::string Describe() {
        std::ostringstream s;
        for (const VectorRecord& r : Records())
            s << "type " << r.type << " group " << r.groupId << " (" << r.x1 << "," << r.y1 << ")-(" << r.x2
              << "," << r.y2 << ")\n";
        return s.str();
    }

    morvanta::test::TempDir dir;
};

// Segments put straight into the table, Ordered (upper end first, the left one on a tie), with
// their angles and lengths, all of one kind.
inline int PutSegment(double x1, double y1, double x2, double y2, int16_t kind = 1) {
    SegmentTableState& t = SegmentTable;
    if (y1 > y2 || (y1 == y2 && x1 > x2)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int p = t.SegmentPointCount + 1;
    t.x[p] = x1, t.y[p] = y1, t.x[p + 1] = x2, t.y[p + 1] = y2;
    const double angle = std::atan2(y1 - y2, x1 - x2) * 57.29577951;
    const double length = std::hypot(x1 - x2, y1 - y2);
    for (int q : {p, p + 1}) {
        t.pointNumber[q] = int16_t(q);
        t.kind[q] = kind;
        t.angle[q] = angle;
        t.length[q] = length;
        t.swapped[q] = 0;
        t.dashType[q] = 0;
        t.arrowType[q] = 0;
    }
    t.SegmentPointCount += 2;
    return p;
}

inline void SortTable() {
    ASSERT_EQ(SortPointsByRasterOrder(SegmentTable.SegmentPointCount, SegmentTable.y, SegmentTable.x), 0);
}

} // namespace arrow_hatch_test
