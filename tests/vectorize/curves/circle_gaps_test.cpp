// The gap tests of the arc pass against hypot's gaps, on points within a few units in the last
// place of the bound, where the root of the summed squares and hypot part.
#include "vectorize/optimiser/circle_gaps.h"

#include "tests/vectorize/curves/reference/curves_reference.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Points whose hypot gap from (c, r) lies on limit and a few units in the last place either side,
// round the circle, for centres and radii small and large.
struct NearBound {
    PointD c;
    double r, limit;
};

std::vector<PointD> PointsAbout(const NearBound& b, int turns) {
    std::vector<PointD> points;
    for (int i = 0; i < turns; ++i) {
        const double a = 0.001 + 6.283185307179586 * i / turns;
        for (const double sideOf : {1.0, -1.0}) {
            double distance = b.r + sideOf * b.limit;
            if (!(distance > 0.0)) continue;
            for (int k = 0; k < 4; ++k)
                distance = std::nextafter(distance, 0.0);
            for (int k = 0; k < 9; ++k, distance = std::nextafter(distance, 1e300))
                points.push_back({b.c.x + distance * std::cos(a), b.c.y + distance * std::sin(a)});
        }
    }
    return points;
}

const NearBound kBounds[] = {
    {{0.0, 0.0}, 10.0, 1.0},        {{123.25, 77.5}, 40.0, 1.0}, {{1500.0, 2100.0}, 333.3, 3.0},
    {{-20.0, 5000.0}, 4000.0, 2.0}, {{1e6, 1e6}, 12.5, 0.75},    {{3.0, 4.0}, 0.5, 1.0},
};

TEST(CircleGaps, HoldsAsHypotsGapDoesAtTheBound) {
    int parted = 0; // points whose rough and hypot gaps lie either side of the bound
    for (const NearBound& b : kBounds) {
        for (const PointD& p : PointsAbout(b, 400)) {
            const double gap = CircleGap(b.c, p, b.r);
            const double dx = p.x - b.c.x, dy = p.y - b.c.y;
            const double rough = std::fabs(std::sqrt(dx * dx + dy * dy) - b.r);
            parted += (rough <= b.limit) != (gap <= b.limit) ? 1 : 0;
            EXPECT_EQ(CircleGapHolds(b.c, p, b.r, b.limit, false), gap <= b.limit) << p.x << " " << p.y;
            EXPECT_EQ(CircleGapHolds(b.c, p, b.r, b.limit, true), gap > b.limit) << p.x << " " << p.y;
        }
    }
    EXPECT_GT(parted, 0); // the points did reach where the two part
}

TEST(CircleGaps, PointsOffTheNumbersHoldAsHypotsGapDoes) {
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    const PointD c{10.0, 10.0};
    // Not a number, infinite, and far enough out that the squares overflow or vanish.
    for (const PointD p : {PointD{nan, 3.0}, PointD{inf, 0.0}, PointD{1e200, 1e200}, PointD{-3e160, 2.0},
                           PointD{10.0 + 1e-170, 10.0}}) {
        for (const double r : {5.0, 1e200, 4e160}) {
            const double gap = CircleGap(c, p, r);
            EXPECT_EQ(CircleGapHolds(c, p, r, 1.0, false), gap <= 1.0) << p.x << " " << r;
            EXPECT_EQ(CircleGapHolds(c, p, r, 1.0, true), gap > 1.0) << p.x << " " << r;
        }
    }
}

TEST(CircleGaps, SpreadIsBeyondAsHypotsGapsAre) {
    int parted = 0;
    for (const NearBound& b : kBounds) {
        // Every point on the bound or a few units off: the root mean square lies at the limit.
        const std::vector<PointD> all = PointsAbout(b, 60);
        for (size_t from = 0; from + 9 <= all.size(); from += 3) {
            for (const size_t count : {size_t(1), size_t(4), size_t(9)}) {
                const PointD* points = all.data() + from;
                const bool full = curves_reference::GapSpreadBeyond(points, count, b.c, b.r, b.limit);
                double squares = 0.0;
                for (size_t i = 0; i < count; ++i) {
                    const double dx = points[i].x - b.c.x, dy = points[i].y - b.c.y;
                    const double gap = std::fabs(std::sqrt(dx * dx + dy * dy) - b.r);
                    squares += gap * gap;
                }
                parted += (std::sqrt(squares / double(count)) > b.limit) != full ? 1 : 0;
                EXPECT_EQ(CircleGapSpreadBeyond(points, count, b.c, b.r, b.limit), full) << from;
            }
        }
    }
    EXPECT_GT(parted, 0);
}

// The distances taken four at a time against the library's calls one by one, on points at every
// size the fits meet and beyond (where the library scales), both ways of the root's correction,
// offsets far apart in size, whole offsets, and a point on the centre among them.
TEST(CircleGaps, DistancesAreTheLibrarysHypots) {
    uint64_t seed = 12345;
    const auto random = [&] {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return double(seed >> 11) * 0x1p-53 - 0.5;
    };
    int rough = 0; // distances where the plain root of the summed squares is another number
    for (int round = 0; round < 400; ++round) {
        const double scale = std::ldexp(1.0, round % 80 == 79 ? 600 : round % 40 - 16);
        const PointD c{random() * scale, random() * scale};
        std::vector<PointD> points;
        for (int i = 0; i < 67; ++i) {
            PointD p{c.x + random() * scale, c.y + random() * scale};
            if (i % 11 == 3) p.y = c.y;                                         // on the centre's row
            if (i % 13 == 5) p.x = c.x + (p.y - c.y) * 1e-17;                   // the smaller offset slight
            if (i % 7 == 2) p = {std::round(p.x), std::round(p.y)};             // whole
            if (i % 17 == 9) p.y = c.y + (p.x - c.x) * (1.0 + random() * 1e-3); // near the diagonal
            if (i % 19 == 4) p.x = c.x + 1e-300; // below where the library scales
            points.push_back(p);
        }
        if (round % 10 == 6) points[size_t(round % 67)] = c;
        std::vector<double> distance(points.size(), -1.0);
        const bool taken = CircleDistances(points.data(), points.size(), c.x, c.y, distance.data());
        bool onCentre = false;
        for (size_t i = 0; i < points.size() && !onCentre; ++i) {
            const double dx = points[i].x - c.x, dy = points[i].y - c.y, d = std::hypot(dx, dy);
            onCentre = d == 0.0;
            if (onCentre) break;
            EXPECT_EQ(std::bit_cast<uint64_t>(distance[i]), std::bit_cast<uint64_t>(d))
                << points[i].x << " " << points[i].y;
            rough += std::sqrt(dx * dx + dy * dy) != d ? 1 : 0;
        }
        EXPECT_EQ(taken, !onCentre);
    }
    EXPECT_GT(rough, 1000); // the points did reach where the root needs the correction
#if defined(MORVANTA_CIRCLE_HYPOT_FOUR) && defined(__GNUC__)
    // Where the four lanes can run, the check at first use found them the library's.
    EXPECT_EQ(CircleDistancesFourAtHand(), bool(__builtin_cpu_supports("avx2")));
#endif
}

} // namespace
