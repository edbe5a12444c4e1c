// Fixtures for the vectorization core tests: a clean state, a 1-bit raster drawn with the
// platform's pens, a tracking run with its final flush, and a matcher for the LINE records.
#pragma once

#include "core/geometry/geometry_types.h"
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/ui/message_box.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"
#include "vectorize/optimiser/segment_optimiser.h"
#include "vectorize/tracking/path_tracking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

struct LineD {
    double x1, y1, x2, y2;
};

inline double DistanceToSegment(double px, double py, const LineD& s) {
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - s.x1) * dx + (py - s.y1) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (s.x1 + t * dx), py - (s.y1 + t * dy));
}

class VectorizeFixture : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        UseTestFolders();
        ASSERT_EQ(ResetVectorWorkFile(), 0);
    }
    void TearDown() override {
        if (pen) platform::gdi::DeleteObject(pen);
        CloseVectorWorkFile(true);
        ReleaseRasterImageHandle();
        SetEscapeKeyPoller({});
        CleanStateTest::TearDown();
    }
    // The records a test empties between two runs of its own; the test's folders stay.
    void ResetAll() {
        ResetAllRecords();
        UseTestFolders();
    }
    void UseTestFolders() {
        Shell.WorkDirectory = dir.Path().string() + "/";
        Shell.UndoDirectory = Shell.WorkDirectory + "tmp";
    }

    // A white 1-bit raster of that size; the view is the whole image.
    void Make(int width, int height) {
        NewRasterRequest.PaletteKind = PaletteKindAutoCad;
        ASSERT_EQ(CreateBlankRaster(platform::gdi::DcHandle{}, width, height, 1, 0), 0);
        PixelAccess.ViewRect = {0, 0, width - 1, height - 1};
        PixelAccess.ActiveColorIndex = -1;
        if (pen) platform::gdi::DeleteObject(pen);
        pen = platform::gdi::CreatePen(platform::gdi::PS_SOLID, 1, platform::gdi::Rgb(0, 0, 0));
        platform::gdi::SelectObject(WorkingRaster.RasterDC, pen);
    }
    // A one-pixel line with both end pixels.
    void Line(int x1, int y1, int x2, int y2) {
        platform::gdi::MoveToEx(WorkingRaster.RasterDC, x1, y1, nullptr);
        platform::gdi::LineTo(WorkingRaster.RasterDC, x2, y2);
        PutRasterPixel(x2, y2, 0, WorkingRaster.RasterBits);
        PutRasterPixel(x1, y1, 0, WorkingRaster.RasterBits);
        expected.push_back({double(x1), double(y1), double(x2), double(y2)});
    }
    void Pixel(int x, int y) { PutRasterPixel(x, y, 0, WorkingRaster.RasterBits); }

    // Tracks the raster as a run does: a work copy of the skeleton, TrackPaths, the final flush.
    void Track() {
        const size_t bytes = size_t(WorkingRaster.RasterStride) *
                             size_t(std::abs(WorkingRaster.BitMapInfo.bmiHeader.biHeight));
        workCopy.assign(WorkingRaster.RasterBits, WorkingRaster.RasterBits + bytes);
        VectorizeBuffers.RasterWorkCopy = workCopy.data();
        TrackPaths();
        if (Shell.CancelRequested == 0 && SegmentTable.SegmentPointCount != 0) {
            SegmentTable.SegmentFlushRequested = 1;
            OptimizeVectors(0, 0, 0, 0);
        }
        VectorizeBuffers.RasterWorkCopy = nullptr;
    }

    static std::vector<VectorRecord> Records() {
        std::vector<VectorRecord> out;
        for (int64_t i = 0; i < VectorStore.VectorRecordCount; ++i) {
            EXPECT_EQ(ReadVectorRecord(i), 0);
            out.push_back(VectorStore.VectorRecordBuffer);
        }
        return out;
    }
    // Records in raster pixel coordinates (the write-out puts ends at pixel centres).
    static std::vector<LineD> RecordLines() {
        std::vector<LineD> out;
        for (const VectorRecord& r : Records())
            out.push_back({r.x1 - 0.5, r.y1 - 0.5, r.x2 - 0.5, r.y2 - 0.5});
        return out;
    }

    // Every record lies along one expected line, and every pixel of every expected line is
    // within a pixel of some record. Lines are looked up through a coarse grid of cells.
    ::testing::AssertionResult MatchesExpected(double tolerance = 1.0) const {
        const std::vector<LineD> got = RecordLines();
        const CellIndex gotCells(got), expectedCells(expected);
        for (const LineD& g : got) {
            bool along = false;
            for (size_t i : expectedCells.Near(g.x1, g.y1)) {
                const LineD& e = expected[i];
                if (DistanceToSegment(g.x1, g.y1, e) <= tolerance &&
                    DistanceToSegment(g.x2, g.y2, e) <= tolerance)
                    along = true;
            }
            if (!along)
                return ::testing::AssertionFailure()
                       << "stray record " << g.x1 << "," << g.y1 << " - " << g.x2 << "," << g.y2;
        }
        for (const LineD& e : expected) {
            const double len = std::hypot(e.x2 - e.x1, e.y2 - e.y1);
            const int samples = std::max(1, int(len));
            for (int i = 0; i <= samples; ++i) {
                const double t = double(i) / samples;
                const double px = e.x1 + t * (e.x2 - e.x1), py = e.y1 + t * (e.y2 - e.y1);
                double best = 1e9;
                for (size_t k : gotCells.Near(px, py))
                    best = std::min(best, DistanceToSegment(px, py, got[k]));
                if (best > tolerance)
                    return ::testing::AssertionFailure()
                           << "uncovered point " << px << "," << py << " of line " << e.x1 << "," << e.y1
                           << " - " << e.x2 << "," << e.y2 << " (" << got.size() << " records)";
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Lines by the 8-pixel cells their bounding boxes (grown by two pixels) touch.
    class CellIndex {
      public:
        explicit CellIndex(const std::vector<LineD>& lines) {
            for (size_t i = 0; i < lines.size(); ++i) {
                const LineD& l = lines[i];
                for (int cy = Cell(std::min(l.y1, l.y2) - 2); cy <= Cell(std::max(l.y1, l.y2) + 2); ++cy)
                    for (int cx = Cell(std::min(l.x1, l.x2) - 2); cx <= Cell(std::max(l.x1, l.x2) + 2); ++cx)
                        cells_[Key(cx, cy)].push_back(i);
            }
        }
        std::vector<size_t> Near(double x, double y) const {
            const auto it = cells_.find(Key(Cell(x), Cell(y)));
            return it == cells_.end() ? std::vector<size_t>{} : it->second;
        }

      private:
        static int Cell(double v) { return int(std::floor(v / 8.0)); }
        static long long Key(int cx, int cy) {
            return (static_cast<long long>(cx) << 32) ^ (cy & 0xFFFFFFFFll);
        }
        std::unordered_map<long long, std::vector<size_t>> cells_;
    };

    // Ink pixels left in the working raster.
    static int InkLeft() {
        int n = 0;
        const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
        for (int y = 0; y < std::abs(h.biHeight); ++y)
            for (int x = 0; x < h.biWidth; ++x)
                n += TestRasterPixel(x, y, WorkingRaster.RasterBits);
        return n;
    }

    morvanta::test::TempDir dir;
    platform::gdi::PenHandle pen;
    std::vector<LineD> expected;
    std::vector<uint8_t> workCopy;
};
