// Line ends: the vectors of a one-pixel line reach its end pixels, whatever its direction, its
// length or where the raster scan first meets it, and the free ends of lines that meet at a corner,
// a T or a crossing stay where their ink ends while the junction is refined.
#include "tests/vectorize/tracking/vectorize_test_support.h"

#include <cmath>
#include <tuple>
#include <utility>

namespace {

// The distances from two points to the nearest record ends, in raster pixels.
std::pair<double, double> NearestEnds(const std::vector<LineD>& lines, const LineD& drawn) {
    double a = 1e9, b = 1e9;
    for (const LineD& l : lines)
        for (auto [x, y] : {std::pair{l.x1, l.y1}, std::pair{l.x2, l.y2}}) {
            a = std::min(a, std::hypot(x - drawn.x1, y - drawn.y1));
            b = std::min(b, std::hypot(x - drawn.x2, y - drawn.y2));
        }
    return {a, b};
}

// Directions round the full circle in steps of 15 degrees, and lengths from a short stroke to a
// long line.
class LineEndsTest : public VectorizeFixture, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(LineEndsTest, OnePixelLineEndsAtItsEndPixels) {
    const auto [degrees, length] = GetParam();
    VectorizationSettings.Orthogonal = 0; // no snapping, so that no end moves sideways
    Make(200, 200);
    const double a = degrees * 3.14159265358979323846 / 180;
    const int x1 = 100, y1 = 100;
    Line(x1, y1, x1 + int(std::lround(length * std::cos(a))), y1 + int(std::lround(length * std::sin(a))));
    Track();
    const auto lines = RecordLines();
    ASSERT_FALSE(lines.empty());
    const auto [start, end] = NearestEnds(lines, expected.front());
    EXPECT_LE(start, 1.0);
    EXPECT_LE(end, 1.0);
    EXPECT_TRUE(MatchesExpected());
}

INSTANTIATE_TEST_SUITE_P(Directions, LineEndsTest,
                         ::testing::Combine(::testing::Range(0, 360, 15), ::testing::Values(9, 40)));

using JunctionEndsTest = VectorizeFixture;

TEST_F(JunctionEndsTest, FreeEndsOfBranchesKeepTheirPixels) {
    struct Case {
        const char* name;
        std::vector<LineD> lines;
    };
    const Case cases[] = {
        {"T", {{20, 40, 140, 40}, {80, 40, 80, 150}}},
        {"corner", {{30, 30, 150, 30}, {30, 30, 30, 140}}},
        {"crossing", {{20, 90, 160, 90}, {90, 20, 90, 160}}},
        {"slanted T", {{20, 40, 150, 60}, {85, 50, 60, 160}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a raster and a work file of its own.
        CloseVectorWorkFile(true);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        ResetPathTracking();
        ResetSegmentOptimiser();
        expected.clear();
        VectorizationSettings.Orthogonal = 0;
        Make(180, 180);
        for (const LineD& l : c.lines)
            Line(int(l.x1), int(l.y1), int(l.x2), int(l.y2));
        Track();
        const auto lines = RecordLines();
        ASSERT_FALSE(lines.empty());
        // An end that lies on the other line is a junction, not a free end.
        auto onOther = [&](const LineD& self, double x, double y) {
            for (const LineD& o : c.lines)
                if (&o != &self && DistanceToSegment(x, y, o) < 2) return true;
            return false;
        };
        for (const LineD& l : c.lines) {
            const auto [start, end] = NearestEnds(lines, l);
            if (!onOther(l, l.x1, l.y1)) {
                EXPECT_LE(start, 1.0) << l.x1 << "," << l.y1;
            }
            if (!onOther(l, l.x2, l.y2)) {
                EXPECT_LE(end, 1.0) << l.x2 << "," << l.y2;
            }
        }
        EXPECT_TRUE(MatchesExpected());
        ReleaseRasterImageHandle();
    }
}

} // namespace
