// Selection polygon fill between the EditBuffer and the PasteBuffer: inside and outside, copy and
// clear, horizontal edges, vertices on a row, and polygons beyond the edge limit.
#include "raster_edit/selection_fill.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "platform/ui/message_box.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int W = 40, H = 30;
constexpr uint8_t Content = 7;
constexpr uint8_t Paper = 255; // the last entry of an 8-bit grey table

class SelectionFillTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        NewRasterRequest.PaletteKind = PaletteKindGreyScale;
        ASSERT_EQ(CreateBlankRaster(platform::gdi::DcHandle{}, 100, 100, 8, 0), 0);
        editPixels.assign(W * H, Content);
        pastePixels.assign(W * H, 0);
        edit = {{editPixels.data(), W, W - 1, H - 1}, Left, Top, Left + W - 1, Top + H - 1};
        paste = edit;
        paste.pixels.bits = pastePixels.data();
        access.editBuffer = &edit;
        access.pasteBuffer = &paste;
    }
    void TearDown() override {
        ReleaseRasterImageHandle();
        CleanStateTest::TearDown();
    }
    // The PasteBuffer's value at an image pixel (its rows are stored bottom-up).
    uint8_t At(int x, int y) const { return pastePixels[size_t((H - 1 - (y - Top)) * W + (x - Left))]; }
    // A closed polygon in image coordinates.
    static std::vector<PointD> Closed(std::vector<PointD> points) {
        points.push_back(points.front());
        return points;
    }
    static constexpr int Left = 10, Top = 20;
    std::vector<uint8_t> editPixels, pastePixels;
    SelectionBuffer edit, paste;
    SelectionBufferAccess access;
};

// Even-odd inside test of a pixel centre against a polygon, for points well away from its edges.
bool InsideTriangle(double x, double y) {
    // (12, 22), (45, 26), (20, 47)
    auto side = [](double ax, double ay, double bx, double by, double px, double py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    const double a = side(12, 22, 45, 26, x, y), b = side(45, 26, 20, 47, x, y), c = side(20, 47, 12, 22, x, y);
    return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
}

double EdgeDistance(double x, double y) {
    auto seg = [](double ax, double ay, double bx, double by, double px, double py) {
        const double dx = bx - ax, dy = by - ay;
        double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
        t = std::fmin(1, std::fmax(0, t));
        return std::hypot(px - ax - t * dx, py - ay - t * dy);
    };
    return std::fmin(seg(12, 22, 45, 26, x, y), std::fmin(seg(45, 26, 20, 47, x, y), seg(20, 47, 12, 22, x, y)));
}

} // namespace

TEST_F(SelectionFillTest, CopyAndCutOfATriangle) {
    const auto triangle = Closed({{12, 22}, {45, 26}, {20, 47}});
    for (const int mode : {0, 1}) {
        pastePixels.assign(W * H, 0);
        ASSERT_EQ(FillSelectionPolygon({}, triangle, mode, access), 0);
        for (int y = Top; y < Top + H; ++y)
            for (int x = Left; x < Left + W; ++x) {
                if (EdgeDistance(x, y) <= 1.0) continue;
                const uint8_t inside = mode == 0 ? Content : Paper, outside = mode == 0 ? 0xFF : Content;
                EXPECT_EQ(At(x, y), InsideTriangle(x, y) ? inside : outside) << "mode " << mode << " at " << x << "," << y;
            }
    }
    EXPECT_DOUBLE_EQ(SelectionFill.DrawnPolygonExtents[0], 12);
    EXPECT_DOUBLE_EQ(SelectionFill.DrawnPolygonExtents[3], 47);
}

TEST_F(SelectionFillTest, AHorizontalTopEdgeIsFilledAlongItsWholeLength) {
    ASSERT_EQ(FillSelectionPolygon({}, Closed({{14, 25}, {40, 25}, {27, 45}}), 0, access), 0);
    for (int x = 14; x <= 40; ++x)
        EXPECT_EQ(At(x, 25), Content) << x;
    EXPECT_EQ(At(13, 25), 0xFF);
    EXPECT_EQ(At(41, 25), 0xFF);
}

TEST_F(SelectionFillTest, AVertexOnARowCountsOncePerPassage) {
    // An arrow head: (30, 35) has one edge above it and one below, as has (20, 35); a double count
    // at either would invert the row between them.
    ASSERT_EQ(FillSelectionPolygon({}, Closed({{12, 22}, {30, 35}, {12, 48}, {20, 35}}), 0, access), 0);
    for (int x = 20; x <= 30; ++x)
        EXPECT_EQ(At(x, 35), Content) << x;
    for (int x = Left; x < 20; ++x)
        EXPECT_EQ(At(x, 35), 0xFF) << x;
    // Every row is one span: no row's fill is inverted between its ends.
    for (int y = Top; y < Top + H; ++y) {
        int changes = 0;
        for (int x = Left + 1; x < Left + W; ++x)
            changes += (At(x, y) == Content) != (At(x - 1, y) == Content) ? 1 : 0;
        EXPECT_LE(changes, 4) << y;
    }
}

TEST_F(SelectionFillTest, OutsideModes) {
    const auto triangle = Closed({{12, 22}, {45, 26}, {20, 40}});
    pastePixels.assign(W * H, 3);
    ASSERT_EQ(FillSelectionPolygon({}, triangle, 3, access), 0);
    for (int x = Left; x < Left + W; ++x)
        EXPECT_EQ(At(x, 45), Paper) << "a row the polygon never reaches is outside in its full width";
    EXPECT_EQ(At(20, 26), 3) << "the inside is left alone";

    // Mode 2 copies the outside back from the EditBuffer.
    ASSERT_EQ(FillSelectionPolygon({}, triangle, 2, access), 0);
    EXPECT_EQ(At(11, 45), Content);
    EXPECT_EQ(At(20, 26), 3);

    // After a move the rectangles differ: nothing changes.
    paste.left += 5;
    paste.right += 5;
    const auto before = pastePixels;
    pastePixels.assign(W * H, 3);
    const auto filled = pastePixels;
    ASSERT_EQ(FillSelectionPolygon({}, triangle, 2, access), 0);
    EXPECT_EQ(pastePixels, filled);
    (void)before;
}

TEST_F(SelectionFillTest, RefusalsChangeNothing) {
    const auto before = pastePixels;
    EXPECT_EQ(FillSelectionPolygon({}, {}, 0, access), -1);
    SelectionBufferAccess none;
    EXPECT_EQ(FillSelectionPolygon({}, Closed({{12, 22}, {45, 26}, {20, 40}}), 0, none), -1);
    EXPECT_EQ(pastePixels, before);

    // One edge past the limit: refused with its message before anything is touched.
    std::vector<PointD> many;
    for (int i = 0; i <= SelectionPolygonEdgeLimit; ++i) {
        const double a = 2 * M_PI * i / (SelectionPolygonEdgeLimit + 1);
        many.push_back({30 + 10 * std::cos(a), 35 + 10 * std::sin(a)});
    }
    many.push_back(many.front());
    ASSERT_EQ(many.size() - 1, size_t(SelectionPolygonEdgeLimit + 1));
    SelectionFill.DrawnPolygonExtents[0] = 123;
    for (const int mode : {-1, 0, 3}) {
        const size_t boxes = platform::ui::MessageBoxLog().size();
        EXPECT_EQ(FillSelectionPolygon({}, many, mode, access), -1);
        ASSERT_EQ(platform::ui::MessageBoxLog().size(), boxes + 1);
        EXPECT_NE(platform::ui::MessageBoxLog().back().text.find("more than 1001 edges"), std::string::npos);
    }
    EXPECT_EQ(pastePixels, before);
    EXPECT_EQ(SelectionFill.DrawnPolygonExtents[0], 123);

    // At the limit it is taken.
    many.erase(many.end() - 2);
    EXPECT_EQ(FillSelectionPolygon({}, many, 0, access), 0);
    EXPECT_EQ(At(30, 35), Content);
}

TEST_F(SelectionFillTest, ABufferSmallerThanTheOtherIsNeverOverrun) {
    // A source smaller than the destination: the pixels it lacks are not read.
    std::vector<uint8_t> small(10 * 10, Content);
    edit.pixels = {small.data(), 10, 9, 9};
    edit.right = edit.left + 9;
    edit.bottom = edit.top + 9;
    ASSERT_EQ(FillSelectionPolygon({}, Closed({{5, 15}, {60, 15}, {60, 60}, {5, 60}}), 0, access), 0);
    EXPECT_EQ(At(Left + 5, Top + H - 1 - 5), Content) << "inside the source";
    EXPECT_EQ(At(Left + 30, Top + 5), 0xFF) << "beyond the source the blank ground stays";
    ASSERT_EQ(FillSelectionPolygon({}, Closed({{5, 15}, {60, 15}, {60, 60}, {5, 60}}), 1, access), 0);
}

TEST_F(SelectionFillTest, BoxModesHandTheBoxToTheEditor) {
    std::vector<std::string> calls;
    auto record = [&](const char* name) {
        return [&calls, name](platform::ui::WindowHandle, int l, int t, int r, int b) {
            calls.push_back(std::string(name) + " " + std::to_string(l) + "," + std::to_string(t) + "," +
                            std::to_string(r) + "," + std::to_string(b));
        };
    };
    access.fillMoveBuffer = record("move");
    access.saveEditBuffer = record("edit");
    access.fillPasteBuffer = record("paste");
    const auto quad = Closed({{12.5, 22.2}, {45.7, 26}, {20, 47.1}});
    for (const int mode : {-3, -2, -1})
        EXPECT_EQ(FillSelectionPolygon({}, quad, mode, access), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"move 12,22,46,48", "edit 12,22,46,48", "paste 12,22,46,48"}));
}
