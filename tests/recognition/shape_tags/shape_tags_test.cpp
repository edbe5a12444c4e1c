// The shape tags: figures drawn around a string traced, classified and written into its colour.
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "recognition/ocr/state.h"
#include "recognition/shape_tags/outline_trace.h"
#include "recognition/shape_tags/shape_classify.h"
#include "recognition/shape_tags/shape_tags.h"
#include "recognition/shape_tags/state.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"
#include "tests/vectorize/vectorize_fixture.h"
#include "vectorize/driver/state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Px {
    int x, y;
};

// A closed curve drawn as a clean 8-connected chain of pixels: no pixel touches the one two
// places back, so the trace meets no staircase corners.
void DrawClosedCurve(const std::function<void(double t, double* x, double* y)>& curve) {
    std::vector<Px> chain;
    for (int k = 0; k <= 40000; ++k) {
        double x = 0, y = 0;
        curve(k / 40000.0, &x, &y);
        const Px p{int(std::lround(x)), int(std::lround(y))};
        if (!chain.empty() && chain.back().x == p.x && chain.back().y == p.y) continue;
        if (chain.size() >= 2 && std::abs(chain[chain.size() - 2].x - p.x) <= 1 &&
            std::abs(chain[chain.size() - 2].y - p.y) <= 1)
            chain.back() = p;
        else
            chain.push_back(p);
    }
    for (const Px& p : chain)
        PutRasterPixel(p.x, p.y, 0, WorkingRaster.RasterBits);
}

// The closed polygon through the corners, walked at an even speed.
void DrawPolygon(const std::vector<std::pair<double, double>>& corners) {
    std::vector<double> lengths;
    double total = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
        const auto& a = corners[i];
        const auto& b = corners[(i + 1) % corners.size()];
        lengths.push_back(std::hypot(b.first - a.first, b.second - a.second));
        total += lengths.back();
    }
    DrawClosedCurve([&](double t, double* x, double* y) {
        double d = t * total;
        for (size_t i = 0; i < corners.size(); ++i) {
            if (d <= lengths[i] || i + 1 == corners.size()) {
                const double u = lengths[i] > 0 ? std::min(1.0, d / lengths[i]) : 0;
                const auto& a = corners[i];
                const auto& b = corners[(i + 1) % corners.size()];
                *x = a.first + (b.first - a.first) * u;
                *y = a.second + (b.second - a.second) * u;
                return;
            }
            d -= lengths[i];
        }
    });
}

// The band figures: a box 80..220 x 70..130 (long 140, short 60) whose short ends are drawn by
// the end function (left end side -1, from the bottom round to the top; right end from the top
// round to the bottom).
constexpr double kBandLeft = 80, kBandRight = 220, kBandTop = 70, kBandBottom = 130, kBandMiddle = 100;
constexpr double kBandHalf = 30;
constexpr double kPiHere = 3.14159265358979;

void DrawBand(const std::function<void(std::vector<std::pair<double, double>>&, int side)>& end) {
    std::vector<std::pair<double, double>> p;
    end(p, -1);
    end(p, 1);
    DrawPolygon(p);
}

void ArcEnd(std::vector<std::pair<double, double>>& p, int side) {
    const double cx = side < 0 ? kBandLeft + kBandHalf : kBandRight - kBandHalf;
    for (int k = 0; k <= 90; ++k) {
        const double a = kPiHere * k / 90;
        if (side < 0)
            p.emplace_back(cx - kBandHalf * std::sin(a), kBandMiddle + kBandHalf * std::cos(a));
        else
            p.emplace_back(cx + kBandHalf * std::sin(a), kBandMiddle - kBandHalf * std::cos(a));
    }
}

void SquareEnd(std::vector<std::pair<double, double>>& p, int side) {
    if (side < 0)
        p.insert(p.end(), {{kBandLeft, kBandBottom}, {kBandLeft, kBandTop}});
    else
        p.insert(p.end(), {{kBandRight, kBandTop}, {kBandRight, kBandBottom}});
}

// Ends pointed at the dog-leg rectangles' tip angle of 120 degrees.
void PointedEnd(std::vector<std::pair<double, double>>& p, int side) {
    const double t = kBandHalf / std::tan(60 * kPiHere / 180);
    if (side < 0)
        p.insert(p.end(), {{kBandLeft + t, kBandBottom}, {kBandLeft, kBandMiddle}, {kBandLeft + t, kBandTop}});
    else
        p.insert(p.end(), {{kBandRight - t, kBandTop}, {kBandRight, kBandMiddle}, {kBandRight - t, kBandBottom}});
}

// Ends slanted 20 degrees from square.
void SlantEnd(std::vector<std::pair<double, double>>& p, int side) {
    const double t = 2 * kBandHalf * std::tan(20 * kPiHere / 180);
    if (side < 0)
        p.insert(p.end(), {{kBandLeft, kBandBottom}, {kBandLeft + t, kBandTop}});
    else
        p.insert(p.end(), {{kBandRight, kBandTop}, {kBandRight - t, kBandBottom}});
}

class ShapeTagsTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.WorkDirectory = dir.Path().string() + "/";
        ApplicationDefaults.OcrTextFilePath = Shell.WorkDirectory + "OCRTEMP.TXT";
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        vectorize_test::MakeRaster(300, 200);
        KestrelSettingsRecord& k = KestrelSettings;
        k.Enabled = 1;
        k.Circles = k.Rectangles = k.Ellipses = k.CircularRectangles = k.HalfCircularRectangles = 1;
        k.DogLeg = k.DogLegRectangles = k.HalfDogLegRectangles = k.SlantRectangles = k.HalfSlantRectangles = 1;
    }
    // One recognised string "ABCD" of the run, its ink box 110..190 x 88..112 (masked already).
    static void AddRunString(int length = 4, TextInkBox box = {110, 88, 190, 112}) {
        const int i = ++TextStrings.TextStringLast;
        TextStringRecord& t = TextStrings.TextStringTable[size_t(i)];
        t = {};
        t.Length = length;
        t.Red = t.Green = t.Blue = 77;
        TextStrings.TextInkBoxTable[size_t(i)] = box;
    }
    static const TextStringRecord& Entry(int i) { return TextStrings.TextStringTable[size_t(i)]; }

    morvanta::test::TempDir dir;
};

TEST_F(ShapeTagsTest, EachFigureIsRecognisedAroundItsString) {
    struct Case {
        const char* name;
        std::function<void()> draw;
        int code;
    };
    const std::vector<Case> cases = {
        {"circle", [] { DrawClosedCurve([](double t, double* x, double* y) {
             *x = 150 + 55 * std::cos(6.28318530718 * t), *y = 100 + 55 * std::sin(6.28318530718 * t);
         }); }, kShapeCircle},
        {"rectangle", [] { DrawPolygon({{90, 75}, {210, 75}, {210, 125}, {90, 125}}); }, kShapeRectangle},
        {"ellipse", [] { DrawClosedCurve([](double t, double* x, double* y) {
             *x = 150 + 70 * std::cos(6.28318530718 * t), *y = 100 + 35 * std::sin(6.28318530718 * t);
         }); }, kShapeEllipse},
        {"circular rectangle", [] { DrawBand([](auto& p, int side) { ArcEnd(p, side); }); }, kShapeCircularRectangle},
        {"half circular rectangle",
         [] { DrawBand([](auto& p, int side) { side < 0 ? SquareEnd(p, side) : ArcEnd(p, side); }); },
         kShapeHalfCircularRectangle},
        {"dog leg", [] { DrawPolygon({{95, 100}, {150, 45}, {205, 100}, {150, 155}}); }, kShapeDogLeg},
        {"dog leg rectangle", [] { DrawBand([](auto& p, int side) { PointedEnd(p, side); }); },
         kShapeDogLegRectangle},
        {"half dog leg rectangle",
         [] { DrawBand([](auto& p, int side) { side < 0 ? SquareEnd(p, side) : PointedEnd(p, side); }); },
         kShapeHalfDogLegRectangle},
        {"slant rectangle", [] { DrawBand([](auto& p, int side) { SlantEnd(p, side); }); }, kShapeSlantRectangle},
        {"half slant rectangle",
         [] { DrawBand([](auto& p, int side) { side < 0 ? SquareEnd(p, side) : SlantEnd(p, side); }); },
         kShapeHalfSlantRectangle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vectorize_test::MakeRaster(300, 200);
        TextStrings.TextStringLast = -1;
        c.draw();
        AddRunString();
        const int32_t records = VectorStore.VectorRecordCount;
        EXPECT_EQ(ClassifyKestrelShapes(), 0);
        EXPECT_EQ(Entry(0).Red, c.code) << vectorize_test::Picture(70, 40, 230, 160);
        EXPECT_EQ(Entry(0).Green, c.code);
        EXPECT_EQ(Entry(0).Length, 4);
        // No labels or polygons without DisplayShape; the circle's record is taken back.
        EXPECT_EQ(TextStrings.TextStringLast, 0);
        EXPECT_EQ(VectorStore.VectorRecordCount, records);
        // The ink boxes are as they were before the pass.
        EXPECT_EQ(TextStrings.TextInkBoxTable[0].left, 110);
        EXPECT_EQ(TextStrings.TextInkBoxTable[0].bottom, 112);
    }
}

} // namespace

namespace {

TEST_F(ShapeTagsTest, ShownShapesAddLabelsAndPolygonsAndKeepTheCircle) {
    KestrelSettings.DisplayShape = 1;
    DrawClosedCurve([](double t, double* x, double* y) {
        *x = 150 + 55 * std::cos(6.28318530718 * t), *y = 100 + 55 * std::sin(6.28318530718 * t);
    });
    AddRunString();
    EXPECT_EQ(ClassifyKestrelShapes(), 0);
    EXPECT_EQ(Entry(0).Red, kShapeCircle);
    ASSERT_EQ(TextStrings.TextStringLast, 1); // the label, never visited itself
    std::string label;
    TextFontRecord font;
    ASSERT_TRUE(ReadTextString(1, &label, &font));
    EXPECT_EQ(label, "Circle");
    EXPECT_EQ(Entry(1).Red, 0);
    EXPECT_EQ(Entry(1).Height, 12.0);
    // The CIRCLE kept, then the box polygon of four edges and no outline polygon.
    ASSERT_EQ(VectorStore.VectorRecordCount, 5);
    ASSERT_EQ(ReadVectorRecord(0), 0);
    EXPECT_EQ(VectorStore.VectorRecordBuffer.type, kVectorCircle);
    EXPECT_NEAR(VectorStore.VectorRecordBuffer.x2 - VectorStore.VectorRecordBuffer.x1, 110, 2);
    for (int i = 1; i <= 4; ++i) {
        ASSERT_EQ(ReadVectorRecord(i), 0);
        EXPECT_EQ(VectorStore.VectorRecordBuffer.type, kVectorPolygon);
        EXPECT_EQ(VectorStore.VectorRecordBuffer.part, i == 1 ? 1 : 2);
    }

    // A rectangle shows its box and its outline reduced to corners through pixel centres.
    vectorize_test::MakeRaster(300, 200);
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    TextStrings.TextStringLast = -1;
    DrawPolygon({{90, 75}, {210, 75}, {210, 125}, {90, 125}});
    AddRunString();
    EXPECT_EQ(ClassifyKestrelShapes(), 0);
    EXPECT_EQ(Entry(0).Red, kShapeRectangle);
    ASSERT_GE(VectorStore.VectorRecordCount, 8);
    double minX = 1e9, maxX = -1e9;
    for (int i = 4; i < VectorStore.VectorRecordCount; ++i) {
        ASSERT_EQ(ReadVectorRecord(i), 0);
        minX = std::min({minX, VectorStore.VectorRecordBuffer.x1, VectorStore.VectorRecordBuffer.x2});
        maxX = std::max({maxX, VectorStore.VectorRecordBuffer.x1, VectorStore.VectorRecordBuffer.x2});
    }
    EXPECT_EQ(minX, 90.5);
    EXPECT_EQ(maxX, 210.5);
}

TEST_F(ShapeTagsTest, LongStringsOpenFiguresAndSwitchedOffKindsAreRejected) {
    DrawPolygon({{90, 75}, {210, 75}, {210, 125}, {90, 125}});
    AddRunString(13); // longer than MaxChars 12
    TextStrings.RasterObjectLast = 0; // one recognised character inside its box
    Ocr.ObjectBox[0] = {120, 90, 130, 110};
    Ocr.Characters[0].Class = kClassUpper;
    EXPECT_EQ(ClassifyKestrelShapes(), 0);
    EXPECT_EQ(Entry(0).Length, -13);
    EXPECT_EQ(TextStrings.RasterObjectLast, -1);

    // The rectangle with Rectangles off (and nothing unknown accepted): no class, deleted.
    TextStrings.TextStringLast = -1;
    KestrelSettings.Rectangles = 0;
    AddRunString();
    EXPECT_EQ(ClassifyKestrelShapes(), 0);
    EXPECT_EQ(Entry(0).Length, -4);
    // Unknown shapes accepted: the same figure is Unknown.
    TextStrings.TextStringLast = -1;
    KestrelSettings.UnknownShape = 1;
    AddRunString();
    EXPECT_EQ(ClassifyKestrelShapes(), 0);
    EXPECT_EQ(Entry(0).Red, kShapeUnknown);

    // A frame open at the bottom right: not closed, whatever is switched on.
    vectorize_test::MakeRaster(300, 200);
    DrawPolygon({{90, 75}, {210, 75}, {210, 125}, {90, 125}});
    for (int x = 170; x <= 190; ++x) ClearRasterPixel(x, 125, WorkingRaster.RasterBits);
    TextStrings.TextStringLast = -1;
    AddRunString();
    EXPECT_EQ(ClassifyKestrelShapes(), 0);
    EXPECT_EQ(Entry(0).Length, -4);
}

TEST_F(ShapeTagsTest, GapsOfTheLineAreBridgedUpToTheGapJump) {
    DrawPolygon({{90, 75}, {210, 75}, {210, 125}, {90, 125}});
    ClearRasterPixel(200, 125, WorkingRaster.RasterBits);
    ClearRasterPixel(201, 125, WorkingRaster.RasterBits);
    AddRunString();
    EXPECT_EQ(ClassifyKestrelShapes(), 0);
    EXPECT_EQ(Entry(0).Red, kShapeRectangle);
    TextStrings.TextStringLast = -1;
    KestrelSettings.GapJump = 0;
    AddRunString();
    EXPECT_EQ(ClassifyKestrelShapes(), 0);
    EXPECT_EQ(Entry(0).Length, -4);
}

TEST_F(ShapeTagsTest, StringsInEmptySpaceAreTaggedUnlessAnotherStringIsNear) {
    KestrelSettings.EmptySpace = 1;
    KestrelSettings.DisplayShape = 1;
    AddRunString(); // nothing drawn: no ink below, and the space zone is empty
    EXPECT_EQ(ClassifyKestrelShapes(), 0);
    EXPECT_EQ(Entry(0).Red, kShapeEmptySpace);
    ASSERT_EQ(TextStrings.TextStringLast, 1);
    EXPECT_EQ(Entry(1).BoxLeft, 94); // the space zone's left: 150 - (0.65 x 24 + 40)
    EXPECT_EQ(VectorStore.VectorRecordCount, 4);

    // A second string of the run with a corner inside the first one's space zone.
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    TextStrings.TextStringLast = -1;
    KestrelSettings.DisplayShape = 0;
    AddRunString();
    AddRunString(3, {185, 95, 260, 115});
    EXPECT_EQ(ClassifyKestrelShapes(), 0);
    EXPECT_EQ(Entry(0).Length, -4);
    EXPECT_EQ(Entry(1).Length, -3); // its zone reaches back over the first string
    EXPECT_EQ(VectorStore.VectorRecordCount, 0);
}

TEST_F(ShapeTagsTest, ClassificationOfDegenerateOutlinesDividesByNothing) {
    // A track of one point: no radius, no area; nothing fits and nothing is appended.
    ShapeTags.OutlinePoints[0] = ShapeTags.OutlinePoints[2] = 100;
    ShapeTags.OutlinePoints[1] = ShapeTags.OutlinePoints[3] = 50;
    ShapeTags.OutlineCount = 1;
    EXPECT_EQ(ClassifyTracedOutline(ComputeKestrelModelAngles()).code, kShapeNone);
    KestrelSettings.DogLegAngle = 0.0; // a tip angle of 0: the dog leg has no tangent
    EXPECT_EQ(ClassifyTracedOutline(ComputeKestrelModelAngles()).code, kShapeNone);
    EXPECT_EQ(VectorStore.VectorRecordCount, 0);
    // The right tip angle is taken a quarter degree sharper.
    KestrelSettings.DogLegAngle = 90.0;
    EXPECT_NEAR(ComputeKestrelModelAngles().delta, 44.75 * 0.01745329251994278, 1e-15);
    KestrelSettings.DogLegAngle = 90.5;
    EXPECT_NEAR(ComputeKestrelModelAngles().delta, 45.25 * 0.01745329251994278, 1e-15);
    KestrelSettings.SlantAngle = 80.0;
    EXPECT_EQ(ComputeKestrelModelAngles().gamma, 0.0);
}

TEST_F(ShapeTagsTest, PointInPolygonCountsVerticesByTheHalfOpenRule) {
    const double square[] = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0};
    EXPECT_EQ(IsPointInPolygon(square, 4, 5, 5), 1);
    EXPECT_EQ(IsPointInPolygon(square, 4, 10, 5), 0); // a crossing at the point's x does not count
    EXPECT_EQ(IsPointInPolygon(square, 4, -1, 5), 0); // two crossings to its right
    const double diamond[] = {5, 0, 10, 5, 5, 10, 0, 5, 5, 0};
    EXPECT_EQ(IsPointInPolygon(diamond, 4, 5, 5), 1);
    EXPECT_EQ(IsPointInPolygon(diamond, 4, 2, 0), 0); // level with the top vertex, outside
}

} // namespace
