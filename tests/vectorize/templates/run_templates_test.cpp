// Run-area templates: inclusive and exclusive application from the work file, the polygon fill's
// vertex rules, and hostile coordinates.
#include "vectorize/templates/run_templates.h"

#include "core/settings/state.h"
#include "core/vector_store/vector_work_file.h"
#include "raster_edit/state.h"
#include "vectorize/tracking/state.h"

#include "tests/support/test_support.h"
#include "tests/vectorize/vectorize_fixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vectorize_test;

namespace {

// Fills a raster with ink, applies polygon templates from the work file and counts the ink that is
// left. A mode of 0 keeps only what lies inside the templates, and 1 clears the inside.
// ApplyTemplates relies on the work file, the raster and the edit buffer together, so
// InkEverywhere must run before it to set up the last two. Two tests pass edges straight to
// ApplyTemplatePolygon to check the fill itself.
class TemplatesTest : public morvanta::test::CleanStateTest {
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
    // A template polygon through the points (closed), as the mouse tool stores it.
    static void AddTemplate(const std::vector<PointD>& corners) {
        SeekVectorWorkFileEnd();
        for (size_t i = 0; i < corners.size(); ++i) {
            const PointD& a = corners[i];
            // The modulo closes the outline: with four corners, the last edge runs from corner 3
            // back to corner 0.
            const PointD& b = corners[(i + 1) % corners.size()];
            // Part 1 marks the first edge of a template, which is how two templates stored one
            // after the other are told apart.
            ASSERT_EQ(AppendVectorRecord(kVectorPolygonTemplate, a.x, a.y, b.x, b.y, i == 0 ? 1 : 2), 0);
        }
    }
    static void AddLine(double x1, double y1, double x2, double y2) {
        SeekVectorWorkFileEnd();
        ASSERT_EQ(AppendVectorRecord(kVectorLine, x1, y1, x2, y2, 1), 0);
    }
    // Black everywhere, the save copy taken as the run takes it.
    void InkEverywhere(int width, int height) {
        MakeRaster(width, height);
        FillInk(0, 0, width - 1, height - 1);
        saved = CopyPixels();
        // The global keeps a bare pointer into the saved member, so the vector must not be resized
        // while templates are applied.
        VectorizeBuffers.lpEditDib = saved.data();
        VectorizeBuffers.EditBufferStride = WorkingRaster.RasterStride;
    }
    morvanta::test::TempDir dir;
    std::vector<uint8_t> saved;
};

} // namespace

TEST_F(TemplatesTest, InclusiveKeepsOnlyTheInsideBoundaryIncluded) {
    InkEverywhere(60, 40);
    // An ordinary line ahead of the template checks that other record types are passed over.
    AddLine(1, 1, 50, 30);
    AddTemplate({{10, 5}, {30, 5}, {30, 20}, {10, 20}});
    EXPECT_EQ(ApplyTemplates({}, 0), 0);
    // Columns 10 to 30 and rows 5 to 20 count with both ends, so 21 * 16 = 336 pixels stay.
    EXPECT_EQ(CountInk(), 21 * 16) << Picture(0, 0, 59, 39);
    EXPECT_EQ(CountInk(10, 5, 30, 20), 21 * 16);
    // The work file must be left positioned at its start.
    EXPECT_EQ(TellVectorWorkFile(), 0);
}

TEST_F(TemplatesTest, ExclusiveClearsTheInsideOnly) {
    InkEverywhere(60, 40);
    AddTemplate({{10, 5}, {30, 5}, {30, 20}, {10, 20}});
    ApplyTemplates({}, 1);
    EXPECT_EQ(CountInk(10, 5, 30, 20), 0);
    EXPECT_EQ(CountInk(), 60 * 40 - 21 * 16);
}

TEST_F(TemplatesTest, HalfTheSheetExcluded) {
    InkEverywhere(80, 50);
    AddTemplate({{0, 0}, {39, 0}, {39, 49}, {0, 49}});
    ApplyTemplates({}, 1);
    EXPECT_EQ(CountInk(0, 0, 39, 49), 0);
    // Column 39 is on the boundary and is cleared with the inside, so column 40 is the first one
    // kept.
    EXPECT_EQ(CountInk(40, 0, 79, 49), 40 * 50);
}

TEST_F(TemplatesTest, OverlappingInclusiveTemplatesKeepTheUnion) {
    InkEverywhere(60, 40);
    AddTemplate({{5, 5}, {20, 5}, {20, 15}, {5, 15}});
    AddTemplate({{15, 10}, {35, 10}, {35, 25}, {15, 25}});
    ApplyTemplates({}, 0);
    // The overlap covers columns 15 to 20 and rows 10 to 15, 36 pixels counted twice: 176 + 336 -
    // 36 = 476. Clearing the outside of each template in turn would leave only those 36.
    EXPECT_EQ(CountInk(), 16 * 11 + 21 * 16 - 6 * 6);
}

TEST_F(TemplatesTest, TemplateOutsideTheRunAreaHasNoEffect) {
    InkEverywhere(60, 40);
    // The run area is the left half, columns 0 to 29, while the template starts at column 40.
    PixelAccess.ViewRect = {0, 0, 29, 39};
    AddTemplate({{40, 5}, {55, 5}, {55, 20}, {40, 20}});
    ApplyTemplates({}, 1);
    EXPECT_EQ(CountInk(), 60 * 40);
    // In inclusive mode no pixel of the run area is inside a template, so the whole area is
    // cleared. The ink beyond it must stay.
    ApplyTemplates({}, 0);
    EXPECT_EQ(CountInk(0, 0, 29, 39), 0);
    EXPECT_EQ(CountInk(30, 0, 59, 39), 30 * 40);
}

TEST_F(TemplatesTest, NoTemplateLeavesTheRasterUntouched) {
    InkEverywhere(30, 30);
    AddLine(1, 1, 20, 20);
    // With no template at all, inclusive mode must not treat the whole sheet as outside.
    ApplyTemplates({}, 0);
    EXPECT_EQ(CountInk(), 900);
    // The same holds when no work file is open.
    CloseVectorWorkFile(true);
    ApplyTemplates({}, 0);
    EXPECT_EQ(CountInk(), 900);
}

TEST_F(TemplatesTest, DeletedEdgesAreSkippedWithinATemplate) {
    InkEverywhere(60, 40);
    AddTemplate({{10, 5}, {30, 5}, {30, 20}, {10, 20}});
    // Record 1 (an edge) is deleted and a live copy of it follows the others: the deleted record
    // inside the entity must not end it.
    ASSERT_EQ(ReadVectorRecord(1), 0);
    VectorRecord edge = VectorStore.VectorRecordBuffer;
    VectorRecord deleted = edge;
    // A negated type is how a record is marked as deleted while keeping its place in the file.
    deleted.type = -kVectorPolygonTemplate;
    ASSERT_EQ(WriteVectorRecord(1, deleted), 0);
    ASSERT_EQ(WriteVectorRecord(VectorStore.VectorRecordCount, edge), 0);
    // Writing one past the last record does not raise the count, so it is done here. Otherwise the
    // copied edge would not be read and the outline would lack its right side.
    ++VectorStore.VectorRecordCount;
    ApplyTemplates({}, 1);
    EXPECT_EQ(CountInk(10, 5, 30, 20), 0);
}

// A horizontal edge meeting an edge end on the same row, and a vertex where one edge ends and
// the next begins: each row of the polygon is one unbroken span.
TEST_F(TemplatesTest, VertexRowsFillAsOneSpan) {
    MakeRaster(60, 40);
    // The outline is an arrow shape with its tip at (40, 20) and a notch reaching in to (20, 20).
    std::vector<PointD> outline = {{10, 10}, {30, 10}, {40, 20}, {30, 30}, {10, 30}, {20, 20}};
    // The fill takes two points per edge, not a list of corners, so six corners become twelve
    // points.
    std::vector<PointD> edges;
    for (size_t i = 0; i < outline.size(); ++i) {
        edges.push_back(outline[i]);
        edges.push_back(outline[(i + 1) % outline.size()]);
    }
    ApplyTemplatePolygon({}, edges.data(), int(edges.size()), TemplateFillDrawColour);
    for (int y = 10; y <= 30; ++y) {
        int first = -1, last = -1, count = 0;
        for (int x = 0; x < 60; ++x)
            if (Ink(x, y)) {
                if (first < 0) first = x;
                last = x;
                ++count;
            }
        ASSERT_GT(count, 0) << y << "\n" << Picture(0, 5, 59, 35);
        // A gap at a vertex row would make the count smaller than the distance from first to last
        // pixel.
        EXPECT_EQ(count, last - first + 1) << "row " << y << "\n" << Picture(0, 5, 59, 35);
    }
    EXPECT_TRUE(Ink(20, 20));
    EXPECT_TRUE(Ink(40, 20));
    // This point lies in the notch. Filling it would mean the two left edges were not followed on
    // the row where they meet.
    EXPECT_FALSE(Ink(15, 20));
}

TEST_F(TemplatesTest, PaperModeOnAColourRasterWritesTheLastEntry) {
    MakeRaster(30, 30, 8);
    FillInk(0, 0, 29, 29, 4);
    std::vector<PointD> edges = {{5, 5}, {20, 5}, {20, 5}, {20, 20}, {20, 20}, {5, 20}, {5, 20}, {5, 5}};
    ApplyTemplatePolygon({}, edges.data(), int(edges.size()), TemplateFillErase);
    // Erasing on a colour raster writes the highest palette index in use, while pixels outside the
    // polygon keep entry 4.
    const int last = int(WorkingRaster.BitMapInfo.bmiHeader.biClrUsed) - 1;
    EXPECT_EQ(GetRasterPixel(10, 10, WorkingRaster.RasterBits), last);
    EXPECT_EQ(GetRasterPixel(25, 25, WorkingRaster.RasterBits), 4);
}

TEST_F(TemplatesTest, HugeAndNegativeCoordinatesStayInsideTheRaster) {
    InkEverywhere(40, 30);
    // These values are far beyond a 32-bit integer, so they have to be limited to the raster
    // before they can serve as pixel positions.
    AddTemplate({{-1e12, -1e12}, {1e12, -1e12}, {1e12, 15}, {-1e12, 15}});
    ApplyTemplates({}, 1);
    EXPECT_EQ(CountInk(0, 0, 39, 14), 0);
    // Rows 16 to 29 are 14 full rows of 40. Row 15 carries the lower edge and is left out of both
    // checks.
    EXPECT_EQ(CountInk(0, 16, 39, 29), 40 * 14);
}
