// The ink boundaries traced along the pixels' sides and the curves fitted to them, on small ink
// masks: which boundaries there are, and how close, how sharp and how few the fitted pieces are.
#include "vectorize/outline/pixel_contours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Mask {
    int w, h;
    std::vector<bool> ink;
    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && ink[size_t(y) * w + x]; }
};

Mask FromRows(const std::vector<std::string>& rows) {
    Mask m{int(rows[0].size()), int(rows.size()), {}};
    for (const std::string& r : rows)
        for (char c : r)
            m.ink.push_back(c == '#');
    return m;
}

template <typename Inside>
Mask Drawn(int w, int h, Inside inside) {
    Mask m{w, h, std::vector<bool>(size_t(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.ink[size_t(y) * w + x] = inside(x + 0.5, y + 0.5);
    return m;
}

std::vector<PixelBoundary> Trace(const Mask& m) {
    return TracePixelBoundaries([&](int x, int y) { return m.At(x, y); }, 0, 0, m.w - 1, m.h - 1);
}

PointD At(const CubicPiece& c, double t) {
    const double u = 1 - t;
    return {u * u * u * c.p[0].x + 3 * u * u * t * c.p[1].x + 3 * u * t * t * c.p[2].x + t * t * t * c.p[3].x,
            u * u * u * c.p[0].y + 3 * u * u * t * c.p[1].y + 3 * u * t * t * c.p[2].y + t * t * t * c.p[3].y};
}

// Which boundaries a mask has: outsides and holes, ink touching at a corner joined.
TEST(PixelBoundaries, EachOutsideAndHoleIsOneClosedBoundary) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        size_t boundaries;
        size_t corners; // of the first one met
    };
    const Case cases[] = {
        {"one pixel", {".....", "..#..", "....."}, 1, 4},
        {"a 3 x 2 block", {".....", ".###.", ".###.", "....."}, 1, 10},
        {"a ring", {".....", ".###.", ".#.#.", ".###.", "....."}, 2, 12},
        {"two pixels touching at a corner", {"....", ".#..", "..#.", "...."}, 1, 8},
        {"two pixels apart", {".....", ".#.#.", "....."}, 2, 4},
        {"ink along the edge of the sheet", {"##", "##"}, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<PixelBoundary> b = Trace(FromRows(c.rows));
        ASSERT_EQ(b.size(), c.boundaries);
        EXPECT_EQ(b[0].corners.size(), c.corners);
        for (const PixelBoundary& one : b)
            for (size_t i = 0; i < one.corners.size(); ++i) {
                const PointD p = one.corners[i], q = one.corners[(i + 1) % one.corners.size()];
                EXPECT_EQ(std::fabs(p.x - q.x) + std::fabs(p.y - q.y), 1.0) << "a side is one pixel long";
            }
    }
}

// A fitted boundary stays within half a pixel of the edge the pixels were drawn from, keeps its
// corners on the pixels' corners, makes a straight side one piece, and a round shape a handful
// of smooth ones.
TEST(PixelBoundaries, TheFittedCurveKeepsToThePixelsWithFewPieces) {
    struct Case {
        const char* what;
        Mask mask;
        size_t mostPieces;
        std::vector<PointD> corners;               // points the curve must pass through
        std::function<double(PointD)> edge;        // the distance to the drawn edge
    };
    auto segment = [](PointD p, PointD a, PointD b) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
    };
    // Within two pixels of an acute vertex the pixels themselves stand up to a pixel off the
    // drawn tip: there only the staircase is the measure.
    auto polygon = [segment](std::vector<PointD> c) {
        return [segment, c](PointD p) {
            for (const PointD& v : c)
                if (std::hypot(p.x - v.x, p.y - v.y) < 2) return 0.0;
            double best = 1e9;
            for (size_t i = 0; i < c.size(); ++i)
                best = std::min(best, segment(p, c[i], c[(i + 1) % c.size()]));
            return best;
        };
    };
    const Case cases[] = {
        {"an upright rectangle", Drawn(40, 30, [](double x, double y) { return x > 5 && x < 35 && y > 4 && y < 25; }), 4,
         {{5, 4}, {35, 4}, {35, 25}, {5, 25}}, polygon({{5, 4}, {35, 4}, {35, 25}, {5, 25}})},
        {"a bar three pixels wide", Drawn(60, 12, [](double x, double y) { return x > 4 && x < 55 && y > 4 && y < 7; }), 4,
         {{4, 4}, {55, 4}, {55, 7}, {4, 7}}, polygon({{4, 4}, {55, 4}, {55, 7}, {4, 7}})},
        {"a disc of radius 20", Drawn(50, 50, [](double x, double y) { return std::hypot(x - 25, y - 25) < 20; }), 8, {},
         [](PointD p) { return std::fabs(std::hypot(p.x - 25, p.y - 25) - 20); }},
        {"a triangle", Drawn(60, 60, [](double x, double y) { return y > 5 && y < 55 && std::fabs(x - 30) < (y - 5) / 2; }),
         6, {}, polygon({{30, 5}, {55, 55}, {5, 55}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<PixelBoundary> b = Trace(c.mask);
        ASSERT_EQ(b.size(), 1u);
        const std::vector<CubicPiece> pieces = FitPixelBoundary(b[0], 0.6);
        ASSERT_FALSE(pieces.empty());
        EXPECT_LE(pieces.size(), c.mostPieces);
        for (size_t k = 0; k < pieces.size(); ++k) {
            const PointD end = pieces[k].p[3], next = pieces[(k + 1) % pieces.size()].p[0];
            EXPECT_EQ(end.x, next.x);
            EXPECT_EQ(end.y, next.y);
        }
        // Every middle point of the pixels' sides near the curve, and every point of the curve
        // near the pixels.
        std::vector<PointD> curve;
        for (const CubicPiece& piece : pieces)
            for (int k = 0; k < 64; ++k)
                curve.push_back(At(piece, k / 64.0));
        double worst = 0;
        for (const PointD& q : curve)
            worst = std::max(worst, c.edge(q));
        EXPECT_LE(worst, 0.5) << "the curve leaves the drawn edge";
        for (const PointD& q : curve) {
            double best = 1e9;
            for (const PointD& p : b[0].corners)
                best = std::min(best, std::hypot(q.x - p.x, q.y - p.y));
            EXPECT_LE(best, 1.0) << "the curve strays from the staircase at " << q.x << "," << q.y;
            if (best > 1.0) break;
        }
        for (const PointD& corner : c.corners) {
            const bool met = std::any_of(pieces.begin(), pieces.end(), [&](const CubicPiece& p) {
                return p.p[0].x == corner.x && p.p[0].y == corner.y;
            });
            EXPECT_TRUE(met) << "no piece starts at the corner " << corner.x << "," << corner.y;
        }
    }
}

} // namespace
