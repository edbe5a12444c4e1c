// Rectangles, circles and arcs dragged in vector edit mode reach the drawing's line ends within the
// grab snap distance, as drawn lines do: a rectangle's corners, a circle's diameter end and an
// arc's ends land on the ends exactly, nothing moves beyond the distance, and one UnDo takes the
// snapped shape back.
#include "shell_fixture.h"

#include "core/geometry/geometry_types.h"
#include "core/raster/view_rect.h"
#include "core/vector_store/vector_work_file.h"
#include "shell/app/command_ids.h"
#include "shell/app/pen_tools.h"
#include "tests/shell/app/mouse_messages.h"
#include "view/display/view_mapping.h"
#include "view/painter/state.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace platform::ui;
using platform::gdi::Point;

constexpr PointD kEndA{40.25, 30.25};
constexpr PointD kEndB{100.25, 80.25};

class DrawnShapeAttachment : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        ResetPenToolsState();
        window_ = StartMainWindow();
        morvanta::test::UseShellWorkFolder(work.Path());
    }
    void TearDown() override {
        CloseVectorWorkFile(true);
        Shell.VectorOpen = 0;
        ShellTest::TearDown();
    }
    void Command(int id) { morvanta::test::SendCommandMessage(window_, id); }
    // Two lines whose free ends are kEndA and kEndB, vector edit mode with the Draw pen and the tool.
    void Open(int tool) {
        ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(160, 120, 8, (work / "scan.bmp")), 0);
        std::memset(WorkingRaster.RasterBits, 0xFF, size_t(WorkingRaster.RasterStride) * 120);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        AddLine(10, 10, kEndA.x, kEndA.y);
        AddLine(150, 110, kEndB.x, kEndB.y);
        Shell.VectorOpen = 1;
        Command(VectorEditModeCommand);
        Command(VectorPenDrawCommand);
        Command(tool);
        ViewModes.ShowRaster = ViewModes.ShowVectors = 1;
        ZoomToExtents();
        Command(RefreshViewCommand);
        ASSERT_EQ(ToolModes.VectorEditMode, 1);
        ApplicationDefaults.SnapToEnds = 1;
        ApplicationDefaults.SnapBetweenEnds = 0;
        MenuValues.DynamicSnap = 0;
        ApplicationDefaults.GrabSnapDistance = ApplicationDefaults.ChosenSnapDistance = 3.0;
        before_ = Records();
    }
    static void AddLine(double x1, double y1, double x2, double y2) {
        VectorRecord r;
        r.mark = kMarkPlain, r.type = kVectorLine, r.part = 1;
        r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2;
        r.width = 1.0;
        ASSERT_EQ(WriteVectorRecord(VectorStore.VectorRecordCount, r), 0);
        ++VectorStore.VectorRecordCount;
        FlushVectorWorkFile();
    }
    static Point ClientOf(int x, int y) {
        const ViewPoint v = ImageToClient(x + 0.5, y + 0.5);
        const int32_t offset = ToolCursor.ToolPixelOffset;
        return {int32_t(std::lround(v.x)) + offset, int32_t(std::lround(v.y)) + offset};
    }
    static PointD RealOf(int x, int y) {
        const Point c = ClientOf(x, y);
        const int32_t offset = ToolCursor.ToolPixelOffset;
        const ViewPoint v = ClientToImage(c.x - offset, c.y - offset);
        return {v.x, v.y};
    }
    void Drag(int x1, int y1, int x2, int y2) {
        morvanta::test::SendDrag(window_, ClientOf(x1, y1), ClientOf(x2, y2));
        morvanta::test::PumpPostedMessages();
    }
    static std::vector<VectorRecord> Records() {
        FlushVectorWorkFile();
        std::vector<VectorRecord> out;
        for (int64_t i = 0; ReadVectorRecord(i) == 0; ++i)
            out.push_back(VectorStore.VectorRecordBuffer);
        RewindVectorWorkFile();
        return out;
    }
    // The records the shape appended after the two lines.
    std::vector<VectorRecord> Shape() const {
        const std::vector<VectorRecord> all = Records();
        return {all.begin() + std::ptrdiff_t(before_.size()), all.end()};
    }
    void ExpectUndoGivesTheLinesAlone() {
        Command(VectorUndoCommand);
        const std::vector<VectorRecord> now = Records();
        ASSERT_GE(now.size(), before_.size());
        for (size_t i = 0; i < before_.size(); ++i)
            EXPECT_EQ(std::memcmp(&now[i], &before_[i], sizeof(VectorRecord)), 0) << i;
        for (size_t i = before_.size(); i < now.size(); ++i)
            EXPECT_LT(now[i].type, 0) << i;
    }
    static void ExpectAt(double x, double y, PointD p) {
        EXPECT_NEAR(x, p.x, 1e-9);
        EXPECT_NEAR(y, p.y, 1e-9);
    }
    WindowHandle window_;
    std::vector<VectorRecord> before_;
};

TEST_F(DrawnShapeAttachment, ARectanglesCornersLandOnTheEndsAndItStaysAxisParallel) {
    for (const int solid : {0, 1})
        for (const int between : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "solid " << solid << " between " << between);
    CloseVectorWorkFile(true);
    Open(VectorDrawRectangleCommand);
    ToolModes.SolidFillOn = solid;
    ApplicationDefaults.SnapBetweenEnds = between;
    Drag(39, 29, 99, 79); // both corners within reach of an end
    const std::vector<VectorRecord> r = Shape();
    ASSERT_EQ(r.size(), 4u);
    const PointD corners[5] = {kEndA, {kEndB.x, kEndA.y}, kEndB, {kEndA.x, kEndB.y}, kEndA};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].type, solid == 1 ? kVectorPolygonSolid : kVectorPolygon);
        EXPECT_EQ(r[i].part, i == 0 ? 1 : 2);
        ExpectAt(r[i].x1, r[i].y1, corners[i]);
        ExpectAt(r[i].x2, r[i].y2, corners[i + 1]);
    }
    ExpectUndoGivesTheLinesAlone();
        }
}

TEST_F(DrawnShapeAttachment, BeyondTheGrabDistanceNothingMoves) {
    Open(VectorDrawRectangleCommand);
    Drag(45, 36, 70, 60); // 6 and more pixels from either end
    const std::vector<VectorRecord> r = Shape();
    ASSERT_EQ(r.size(), 4u);
    ExpectAt(r[0].x1, r[0].y1, RealOf(45, 36));
    ExpectAt(r[1].x2, r[1].y2, RealOf(70, 60));
}

TEST_F(DrawnShapeAttachment, ACircleDraggedFromNearAnEndPassesThroughIt) {
    Open(VectorDrawCircleCommand);
    ToolModes.SolidFillOn = 0;
    Drag(39, 29, 79, 29); // the diameter's far end is near nothing
    const std::vector<VectorRecord> r = Shape();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, kVectorCircle);
    const double radius = (r[0].x2 - r[0].x1) / 2;
    EXPECT_NEAR(r[0].y2 - r[0].y1, 2 * radius, 1e-9) << "still a square";
    const PointD centre{r[0].x1 + radius, r[0].y1 + radius};
    EXPECT_NEAR(std::hypot(centre.x - kEndA.x, centre.y - kEndA.y), radius, 1e-9);
    // The centre is where the drag put it: half way along the dragged diameter, within a pixel.
    const PointD a = RealOf(39, 29), b = RealOf(79, 29);
    EXPECT_NEAR(centre.x, (a.x + b.x) / 2, 1.0);
    EXPECT_NEAR(centre.y, (a.y + b.y) / 2, 1.0);
    ExpectUndoGivesTheLinesAlone();
}

TEST_F(DrawnShapeAttachment, AnArcsEndsLandOnTheEndsAndItsCircleFollows) {
    Open(VectorDrawArcCommand);
    Drag(39, 29, 99, 79); // the chord, each end within reach of an end
    Drag(60, 60, 95, 35); // the third point, off the chord
    const std::vector<VectorRecord> r = Shape();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].type, kVectorArc);
    const VectorRecord& ends = r[1];
    const bool inOrder = std::fabs(ends.x1 - kEndA.x) < 1e-9;
    ExpectAt(ends.x1, ends.y1, inOrder ? kEndA : kEndB);
    ExpectAt(ends.x2, ends.y2, inOrder ? kEndB : kEndA);
    const double cx = r[0].x1, cy = r[0].y1, radius = r[0].x2;
    EXPECT_NEAR(std::hypot(ends.x1 - cx, ends.y1 - cy), radius, 1e-6);
    EXPECT_NEAR(std::hypot(ends.x2 - cx, ends.y2 - cy), radius, 1e-6);
    // The arc still bends through the third point's side: within a pixel of it.
    const PointD third = RealOf(95, 35);
    EXPECT_NEAR(std::hypot(third.x - cx, third.y - cy), radius, 1.5);
    ExpectUndoGivesTheLinesAlone();
}

} // namespace
