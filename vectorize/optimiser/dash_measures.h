// The dash rows' measures of a candidate: its distance from the row's end and its direction along the row.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace dash_rows {

inline constexpr double kDegreesPerRadian = 57.29577951;

inline bool InLine(double delta) {
    return delta < 10.0 || delta > 170.0;
}

// `yes` ? a : b by masks, which no compiler turns back into a jump.
inline double SelectDouble(bool yes, double a, double b) {
    const uint64_t mask = uint64_t(0) - uint64_t(yes);
    return std::bit_cast<double>((std::bit_cast<uint64_t>(a) & mask) | (std::bit_cast<uint64_t>(b) & ~mask));
}

// atan(t) for t from 0 to 1 within 1.7e-6 (an odd polynomial; its error, sampled every 1e-8 with
// a slope below 3e-4, is at most 1.665e-6), for a direction's size in degrees within 1e-4.
inline double ApproximateAtan(double t) {
    const double t2 = t * t;
    return t * (0.99997726 +
                t2 * (-0.33262347 +
                      t2 * (0.19354346 + t2 * (-0.11643287 + t2 * (0.05265332 + t2 * -0.01172120)))));
}

// Farther from the bounds of InLine (10 and 170) than this, a difference of directions known within
// 1e-4 degrees and its own rounding is on the same side of each bound as the exact one.
inline constexpr double kInLineMargin = 1e-3;
// DashOffTheLine's bound on the sine of a direction's difference from the row's line.
inline const double kOffTheLineBound = std::sin(10.0 / kDegreesPerRadian) + 1e-6;
inline bool ClearOfInLineBounds(double delta) {
    return std::fabs(delta - 10.0) > kInLineMargin && std::fabs(delta - 170.0) > kInLineMargin;
}

} // namespace dash_rows

// The walk's two measures of a candidate dash, as the rows decide them. Whether a candidate
// (gapX, gapY) from the row's end lies further than maxGap from it.
inline bool DashBeyondGap(double gapX, double gapY, double maxGap) {
    // hypot is within an ulp of the exact distance, and the sum of squares within two of its
    // square: a sum clear of the gap's square by a part in 1e9 settles which side the distance
    // lies; hypot decides the rest (a sum that is no number, a gap below 0).
    if (maxGap >= 0.0) {
        const double squares = gapX * gapX + gapY * gapY, gap = maxGap * maxGap;
        if (squares > gap * (1.0 + 1e-9)) return true;
        if (squares < gap * (1.0 - 1e-9)) return false;
    }
    return std::hypot(gapX, gapY) > maxGap;
}

// The sine and cosine of the size of a row's last angle in radians (its size in degrees over
// 57.29577951), within 1e-9, for a size up to 180 degrees; 0 and 0 for a larger size or no number.
inline void DashLineOf(double angleLast, double* sine, double* cosine) {
    // Of the size t less a right angle, within a quarter turn either side: odd and even
    // polynomials (the sine's and cosine's series to the 13th and 14th powers, their remainders
    // below 7e-10), without the library's jumps on the quarter a size lies in.
    constexpr double kHalfPi = 1.5707963267948966;
    const double size = std::fabs(angleLast);
    const double t = size / dash_rows::kDegreesPerRadian - kHalfPi, t2 = t * t;
    double sinT = 1.0 / 6227020800.0, cosT = -1.0 / 87178291200.0;
    for (const double c : {-1.0 / 39916800, 1.0 / 362880, -1.0 / 5040, 1.0 / 120, -1.0 / 6, 1.0})
        sinT = sinT * t2 + c;
    for (const double c : {1.0 / 479001600, -1.0 / 3628800, 1.0 / 40320, -1.0 / 720, 1.0 / 24, -0.5, 1.0})
        cosT = cosT * t2 + c;
    sinT *= t;
    // Beyond half a turn (or no number) the line is none: nothing lies off it.
    const bool within = size <= 180.001;
    *sine = dash_rows::SelectDouble(within, cosT, 0.0);
    *cosine = dash_rows::SelectDouble(within, -sinT, 0.0);
}

// Whether the direction (dx, dy) lies off the line whose size has the sine and cosine given (by
// DashLineOf) by more than DashInLine's bound and a margin: DashInLine is false then, whatever
// the candidate's angle. The rows' look-ups ask it first.
inline bool DashOffTheLine(double dx, double dy, double sine, double cosine) {
    // The sine of the direction's size less the line's, times the direction's length, against
    // InLine's bound of 10 degrees (and 170, the same sine) with a margin far above the errors
    // of the sine and cosine given (1e-9) and of these products (a few parts in 1e16 of the
    // length): a sine beyond it leaves the difference and its exact measure within 10 and 170 by
    // 5e-5 degrees. A direction of no length, or not finite, is never off.
    const double across = sine * dx - cosine * std::fabs(dy);
    return across * across > dash_rows::kOffTheLineBound * dash_rows::kOffTheLineBound * (dx * dx + dy * dy);
}

// Whether the direction from a candidate's far end to the row's last dash, (dx, dy), runs along
// both the last dash's angle and the candidate's: its size in degrees within 10 of each angle's
// size, or more than 170 from it.
inline bool DashInLine(double dx, double dy, double angleLast, double angleE) {
    const double last = std::fabs(angleLast), e = std::fabs(angleE);
    // The direction's size, 0 to 180 degrees, from the approximation: when both differences lie
    // clear of InLine's bounds, the exact direction's differences lie on the same sides.
    const double ax = std::fabs(dx), ay = std::fabs(dy), most = std::max(ax, ay);
    if (most > 0.0 && most < std::numeric_limits<double>::infinity()) {
        constexpr double kHalfPi = 1.5707963267948966, kPi = 3.141592653589793;
        double size = dash_rows::ApproximateAtan(std::min(ax, ay) / most);
        // Which octant a candidate's direction lies in is as good as random.
        size = dash_rows::SelectDouble(ay > ax, kHalfPi - size, size);
        size = dash_rows::SelectDouble(dx < 0.0, kPi - size, size);
        size *= dash_rows::kDegreesPerRadian;
        const double fromLast = std::fabs(last - size), fromE = std::fabs(size - e);
        if (dash_rows::ClearOfInLineBounds(fromLast) && dash_rows::ClearOfInLineBounds(fromE))
            return ((fromLast < 10.0) | (fromLast > 170.0)) & ((fromE < 10.0) | (fromE > 170.0));
    }
    const double theta = std::atan2(dy, dx) * dash_rows::kDegreesPerRadian;
    return dash_rows::InLine(std::fabs(last - std::fabs(theta))) &&
           dash_rows::InLine(std::fabs(std::fabs(theta) - e));
}
