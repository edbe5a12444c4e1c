// Simplified sections: the tolerance of the definition position, circles recognised by type,
// rectangles kept as their box, and the geometry switches the fitter borrows given back.
#include "tests/vectorize/picture/picture_image.h"

#include "core/geometry/state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

using namespace picture;
using namespace picture_test;

namespace {

// A disc of colour 1 and a rectangle of colour 2 on white paper.
IndexImage DiscAndBox() {
    IndexImage image(120, 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            const double dx = x + 0.5 - 35, dy = y + 0.5 - 40;
            if (dx * dx + dy * dy <= 20.0 * 20.0) image.Set(x, y, 1);
        }
    image.Fill(70, 20, 104, 59, 2);
    return image;
}

PictureRunOptions Simplified(PictureOutput output, int bias) {
    PictureRunOptions o;
    o.palette = Palette();
    o.sections.output = output;
    o.sections.deviationFactor = 6.0;
    o.sections.definitionIndex = 6;
    o.sections.pictureTolerance = 1.1;
    o.sections.bias = bias;
    o.sections.identifyCircles = true;
    return o;
}

std::map<uint32_t, std::vector<PictureRecord>> ByColour(const std::vector<PictureRecord>& records) {
    std::map<uint32_t, std::vector<PictureRecord>> out;
    for (const PictureRecord& r : records) out[r.colour].push_back(r);
    return out;
}

TEST(PictureOutput, DiscBecomesTheCircleOfItsTypeAndTheBoxKeepsItsCorners) {
    const uint32_t disc = Palette()[1], box = Palette()[2];
    struct Case {
        PictureOutput output;
        int bias;
        size_t discRecords; // 100-sided polygon, one CIRCLE, four quarters of two records
        int16_t discType;
    };
    const Case cases[] = {{PictureOutput::PolygonSolid, 1, 100, 26},
                          {PictureOutput::Polygon, 2, 100, 24},
                          {PictureOutput::Bezier, 1, 1, 2},
                          {PictureOutput::Polyline, 2, 1, 2},
                          {PictureOutput::PolyBezier, 1, 8, 27},
                          {PictureOutput::PolyBezierSolid, 2, 8, 28}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.output));
        IndexImage image = DiscAndBox();
        const std::vector<uint8_t> before = image.bytes;
        RegionPixels raster = image.Pixels();
        TraceTables tables;
        MemorySink sink;
        const PictureRunResult result = VectorizeRegions(raster, Simplified(c.output, c.bias), sink, tables);
        ASSERT_EQ(result.result, 0) << result.message;
        EXPECT_EQ(image.bytes, before);
        auto shapes = ByColour(sink.records);
        ASSERT_EQ(shapes.size(), 2u);
        const auto& d = shapes[disc];
        ASSERT_EQ(d.size(), c.discRecords);
        for (const PictureRecord& r : d) EXPECT_EQ(r.type, c.discType);
        if (c.discType == 2) {
            // The bounding square of the circle: its side is the disc's diameter within a pixel.
            EXPECT_NEAR(d[0].x2 - d[0].x1, 40.0, 1.0);
            EXPECT_NEAR(d[0].y2 - d[0].y1, 40.0, 1.0);
            EXPECT_NEAR((d[0].x1 + d[0].x2) / 2, 35.0, 0.6);
        }
        if (c.discRecords == 100) {
            EXPECT_NEAR(ShoelaceArea(d), std::numbers::pi * 400.0, 0.03 * std::numbers::pi * 400.0);
        }
        // The box: with Bias Angular the four edges of its crack box, exactly.
        const auto& b = shapes[box];
        if (c.output == PictureOutput::PolygonSolid) {
            ASSERT_EQ(b.size(), 4u);
            EXPECT_EQ(b[0].x1, 70.0);
            EXPECT_EQ(b[0].y1, 20.0);
            EXPECT_EQ(b[1].x1, 105.0);
            EXPECT_EQ(b[2].y1, 60.0);
            EXPECT_NEAR(std::fabs(ShoelaceArea(b)), 35.0 * 40.0, 1e-9);
        }
    }
}

TEST(PictureOutput, TheFitterSwitchesAreGivenBackAfterTheRun) {
    Geometry.BezierOutputToFile = 1;
    Geometry.SmoothFittedJoins = 0;
    IndexImage image(90, 70);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x) {
            // A wavy blob the curve fitter has to work on.
            const double dx = x - 45.0, dy = y - 35.0;
            const double r = 22.0 + 6.0 * std::sin(5.0 * std::atan2(dy, dx));
            if (dx * dx + dy * dy <= r * r) image.Set(x, y, 3);
        }
    RegionPixels raster = image.Pixels();
    TraceTables tables;
    MemorySink sink;
    const PictureRunResult result =
        VectorizeRegions(raster, Simplified(PictureOutput::PolyBezier, 2), sink, tables);
    ASSERT_EQ(result.result, 0) << result.message;
    ASSERT_GE(sink.records.size(), 4u);
    EXPECT_EQ(sink.records.size() % 2, 0u);
    EXPECT_EQ(Geometry.BezierOutputToFile, 1);
    EXPECT_EQ(Geometry.SmoothFittedJoins, 0);
    // The curves join end to start and close on the region's first point.
    for (size_t k = 1; k + 1 < sink.records.size(); k += 2) {
        EXPECT_EQ(sink.records[k].x2, sink.records[(k + 1) % sink.records.size()].x1) << k;
        EXPECT_EQ(sink.records[k].y2, sink.records[(k + 1) % sink.records.size()].y1) << k;
    }
    EXPECT_EQ(sink.records.back().x2, sink.records.front().x1);
    EXPECT_EQ(sink.records.back().y2, sink.records.front().y1);
    Geometry.SmoothFittedJoins = 1;
}

} // namespace
