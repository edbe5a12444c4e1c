// Classifying a traced outline against the circle and the nine ideal figures.
#include "recognition/shape_tags/shape_classify.h"

#include "core/geometry/primitives.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "recognition/shape_tags/state.h"
#include "recognition/text_strings/text_strings.h"
#include "vectorize/driver/state.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// The constants the figures were tuned with, to 14 digits.
constexpr double kPi = 3.1415926535897;
constexpr double kTwoPi = 6.2831853071794;
constexpr double kRadiansPerDegree = 0.01745329251994278;

enum Figure {
    kRect,
    kCircRect,
    kHalfCircRect,
    kDogLeg,
    kDogLegRect,
    kHalfDogLegRect,
    kSlantRect,
    kHalfSlantRect,
    kEllipse,
    kFigureCount
};

// One row gives a figure's two limits, both relative errors, and the shape code reported when it
// wins.
struct FigureTest {
    Figure figure;
    double areaLimit, perimeterLimit;
    int code;
};
// The order of the rows matters: ClassifyTracedOutline tries them from the top and returns at the
// first figure accepted.
constexpr FigureTest kTests[kFigureCount] = {
    {kRect, 0.12, 0.07, kShapeRectangle},
    {kCircRect, 0.03, 0.07, kShapeCircularRectangle},
    {kHalfCircRect, 0.03, 0.07, kShapeHalfCircularRectangle},
    {kDogLeg, 0.06, 0.03, kShapeDogLeg},
    {kDogLegRect, 0.06, 0.07, kShapeDogLegRectangle},
    {kHalfDogLegRect, 0.03, 0.07, kShapeHalfDogLegRectangle},
    {kSlantRect, 0.03, 0.07, kShapeSlantRectangle},
    {kHalfSlantRect, 0.03, 0.07, kShapeHalfSlantRectangle},
    {kEllipse, 0.03, 0.07, kShapeEllipse},
};

// The list must stay in the order of Figure, since f is used as its index. A setting counts as on
// only when it equals 1.
int Switch(Figure f) {
    const KestrelSettingsRecord& k = KestrelSettings;
    const int32_t switches[kFigureCount] = {k.Rectangles,       k.CircularRectangles, k.HalfCircularRectangles,
                                            k.DogLeg,           k.DogLegRectangles,   k.HalfDogLegRectangles,
                                            k.SlantRectangles,  k.HalfSlantRectangles, k.Ellipses};
    return switches[f] == 1 ? 1 : 0;
}

// |measured - model| / measured; a measure of 0 (a degenerate outline) or a model that is no
// number fits nothing.
double RelativeError(double measured, double model) {
    // Writing the test as a negated comparison also turns away a NaN measure. Otherwise the error
    // is a fraction: measured 1000 against model 950 gives 0.05.
    if (!(measured > 0.0) || !std::isfinite(model)) return DBL_MAX;
    return std::fabs(measured - model) / measured;
}

void AddLabel(int code, const OutlineClass& c) {
    if (KestrelSettings.DisplayShape == 1) (void)AddTextString(KestrelShapeLabel(code), 12.0, c.minX, c.maxY, 0);
}

} // namespace

// A code is used directly as index, so the labels must keep the order of KestrelShapeCode.
// kShapeNone is negative and gets the empty string.
const char* KestrelShapeLabel(int code) {
    static const char* const labels[] = {"Circle",
                                         "Rectangle",
                                         "Circular Rectangle",
                                         "Half Circular Rectangle",
                                         "Dog Leg",
                                         "Dog Leg Rectangle",
                                         "Half Dog Leg Rectangle",
                                         "Slant Rectangle",
                                         "Half Slant Rectangle",
                                         "Ellipse",
                                         "Unknown",
                                         "Empty Space"};
    return code >= 0 && code <= kShapeEmptySpace ? labels[code] : "";
}

KestrelModelAngles ComputeKestrelModelAngles() {
    const KestrelSettingsRecord& k = KestrelSettings;
    // A right tip angle is taken a quarter degree sharper, so that its tangent stays clear of 1.
    const auto half = [](double angle) { return (angle * 0.5 - (angle == 90.0 ? 0.25 : 0.0)) * kRadiansPerDegree; };
    KestrelModelAngles a;
    a.delta = half(k.DogLegAngle);
    a.beta = half(k.DogLegRectangleAngle);
    // The slant is the part of the angle beyond 90 degrees: 120 gives 30 degrees, and 90 or less
    // gives 0, which turns the slant models into the plain rectangle.
    a.gamma = std::max(0.0, k.SlantAngle - 90.0) * kRadiansPerDegree;
    return a;
}

int IdentifyCircleFromPoints(int filled, int32_t count, const double* points, double tolerance) {
    if (count < 1 || points == nullptr) return 0;
    // A higher tolerance is stricter: 90 leaves m at 0.1, so deviations must stay under a tenth of
    // the radius.
    const double m = 1.0 - tolerance * 0.01;
    double minX = 2147483647.0, minY = 2147483647.0, maxX = 0.0, maxY = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        const double x = points[2 * size_t(i)], y = points[2 * size_t(i) + 1];
        minX = std::min(minX, x), minY = std::min(minY, y);
        maxX = std::max(maxX, x), maxY = std::max(maxY, y);
    }
    // A box of 100 by 104 gives rx 50, ry 52 and r 51, a difference of about 0.04 that passes at m
    // 0.1. A box of 90 by 110 gives 0.2 and fails before any point is measured.
    const double rx = (maxX - minX) / 2, ry = (maxY - minY) / 2, r = (rx + ry) / 2;
    if (!(r > 0.0)) return 0; // a single point or a line: no radius to compare with
    if (!(std::fabs(rx - ry) / r < m)) return 0;
    const double cx = minX + rx, cy = minY + ry;
    // The first point too far from the mean radius ends the test. With r 51 and m 0.1, distances
    // between 45.9 and 56.1 are accepted.
    for (int32_t i = 0; i < count; ++i) {
        const double d = std::hypot(points[2 * size_t(i)] - cx, points[2 * size_t(i) + 1] - cy);
        if (!(std::fabs(d - r) / r < m)) return 0;
    }
    SeekVectorWorkFileEnd();
    // The record takes the mean radius in both directions, so it is a true circle even when the
    // box is slightly oblong. A result of 1 means exactly one record was appended, which
    // ClassifyTracedOutline relies on when it takes the record back.
    if (AppendVectorRecord(filled == 1 ? kVectorCircleSolid : kVectorCircle, cx - r, cy - r, cx + r, cy + r, 1) != 0)
        return 0;
    FlushVectorWorkFile();
    return 1;
}

// The circle test comes first, then the ideal figures compete. Point n must hold the closing copy
// of point 0, because the column scan and the perimeter both read it. The code stays kShapeNone
// when nothing fits.
OutlineClass ClassifyTracedOutline(const KestrelModelAngles& angles) {
    const KestrelSettingsRecord& k = KestrelSettings;
    const double* p = ShapeTags.OutlinePoints.data();
    const int32_t n = ShapeTags.OutlineCount;
    OutlineClass c;
    if (n < 1) return c;
    c.minX = c.minY = DBL_MAX;
    c.maxX = c.maxY = DBL_MIN;
    for (int32_t i = 0; i < n; ++i) {
        c.minX = std::min(c.minX, p[2 * size_t(i)]), c.maxX = std::max(c.maxX, p[2 * size_t(i)]);
        c.minY = std::min(c.minY, p[2 * size_t(i) + 1]), c.maxY = std::max(c.maxY, p[2 * size_t(i) + 1]);
    }
    const double W = c.maxX - c.minX, H = c.maxY - c.minY;
    // The models lie along the longer side l, whichever way the outline is turned, and r, half the
    // shorter side, is the radius or half height of their ends.
    const double s = std::min(W, H), l = std::max(W, H), r = s / 2;

    // A straight end is a stretch of successive points in one pixel column, longer than a third of
    // the height. With H 61 the limit is 20, so 22 points in a row with the same x are needed. Any
    // change of x starts the count again.
    bool straightEnd = false;
    const int64_t runLimit = int64_t(std::trunc(H * 0.3333333333333333));
    double reference = p[0];
    int64_t run = 0;
    for (int32_t i = 1; i <= n; ++i) {
        if (p[2 * size_t(i)] == reference) {
            if (++run > runLimit) {
                straightEnd = true;
                break;
            }
        } else {
            reference = p[2 * size_t(i)];
            run = 0;
        }
    }

    // This call appends a circle record as a side effect, even when Circles is off.
    if (IdentifyCircleFromPoints(0, n, p, 90.0) == 1) {
        if (k.Circles == 1) {
            c.code = kShapeCircle;
            AddLabel(kShapeCircle, c);
        }
        // Unless the circle is to be shown, the record just appended is cut off the end again.
        // With Circles off the outline then goes on to the other figures and may still be tagged,
        // for instance as an ellipse.
        if (!(k.Circles == 1 && k.DisplayShape == 1))
            (void)CutVectorWorkFile(std::max<int64_t>(0, int64_t(VectorStore.VectorRecordCount) - 1));
        if (c.code == kShapeCircle) return c;
    }

    const bool anyOn = k.Rectangles == 1 || k.Ellipses == 1 || k.CircularRectangles == 1 ||
                       k.HalfCircularRectangles == 1 || k.DogLeg == 1 || k.DogLegRectangles == 1 ||
                       k.HalfDogLegRectangles == 1 || k.SlantRectangles == 1 || k.HalfSlantRectangles == 1 ||
                       k.UnknownShape == 1;
    if (!anyOn) return c;

    double L = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const PointD a{p[2 * size_t(i)], p[2 * size_t(i) + 1]}, b{p[2 * size_t(i) + 2], p[2 * size_t(i) + 3]};
        L += GetPointDistance(&a, &b);
    }
    double gx = 0.0, gy = 0.0, area = 0.0;
    (void)GetPointListAreaCentroid(p, n - 1, &gx, &gy, &area);
    // The sign of the area is dropped before comparing. An area of 0 makes every area error
    // DBL_MAX, so no figure can be accepted.
    const double A = std::fabs(area);

    // Model areas go into am and model perimeters into lm, both indexed by Figure. For a box of
    // 100 by 40, the rectangle has 4000 and 280, the circular rectangle about 3657 and 246.
    double am[kFigureCount], lm[kFigureCount];
    am[kRect] = W * H, lm[kRect] = 2 * (W + H);
    am[kCircRect] = 2 * r * (l - 2 * r) + kPi * r * r, lm[kCircRect] = kTwoPi * r + 2 * (l - 2 * r);
    am[kHalfCircRect] = 2 * r * (l - r) + kPi * r * r / 2, lm[kHalfCircRect] = kPi * r + 2 * (l - r) + 2 * r;
    const double tanDelta = std::tan(angles.delta), sinDelta = std::sin(angles.delta);
    // The dog leg is a rhombus with short diagonal 2r and the set tip angle. Its length follows
    // from that angle, so l plays no part.
    am[kDogLeg] = tanDelta != 0.0 ? 2 * r * r / tanDelta : DBL_MAX;
    lm[kDogLeg] = sinDelta != 0.0 ? 4 * r / sinDelta : DBL_MAX;
    const double tanBeta = std::tan(angles.beta), sinBeta = std::sin(angles.beta);
    // t is the length of one pointed tip. A zero angle has no finite tip, and the huge or
    // non-finite models that result are turned down through RelativeError.
    const double t = tanBeta != 0.0 ? r / tanBeta : DBL_MAX;
    am[kDogLegRect] = 2 * r * (l - 2 * t) + 2 * r * t;
    lm[kDogLegRect] = sinBeta != 0.0 ? 4 * r / sinBeta + 2 * (l - 2 * t) : DBL_MAX;
    am[kHalfDogLegRect] = 2 * r * (l - t) + r * t;
    lm[kHalfDogLegRect] = sinBeta != 0.0 ? 2 * r / sinBeta + 2 * (l - t) + 2 * r : DBL_MAX;
    // T is how far a sloped end reaches along the long side. With s 40, l 100 and a slant of 30
    // degrees, T is about 23.1 and the slant rectangle's area about 3076.
    const double T = s * std::tan(angles.gamma), cosGamma = std::cos(angles.gamma);
    am[kSlantRect] = s * (l - 2 * T) + 2 * T * r;
    lm[kSlantRect] = cosGamma != 0.0 ? 2 * s / cosGamma + 2 * (l - 2 * T) + 2 * T : DBL_MAX;
    am[kHalfSlantRect] = s * (l - T) + T * r;
    lm[kHalfSlantRect] = cosGamma != 0.0 ? 2 * (l - T) + T + s / cosGamma + s : DBL_MAX;
    // The half axes run from the centroid to the right and bottom of the box. The perimeter is an
    // approximation that becomes exact when both are equal.
    const double ea = c.maxX - gx, eb = c.maxY - gy;
    am[kEllipse] = kPi * ea * eb, lm[kEllipse] = kPi * std::sqrt(2 * (ea * ea + eb * eb));

    double areaError[kFigureCount], perimeterError[kFigureCount], value[kFigureCount];
    for (int f = 0; f < kFigureCount; ++f) {
        areaError[f] = RelativeError(A, am[f]);
        perimeterError[f] = RelativeError(L, lm[f]);
    }
    // A switched-off dog leg rectangle leaves the contest. Other switched-off figures still
    // compete through value, so one of them can keep an enabled figure from being the best.
    if (k.DogLegRectangles != 1) areaError[kDogLegRect] = DBL_MAX;
    for (int f = 0; f < kFigureCount; ++f) {
        // Despite the name, the full rectangle belongs here too: these are the figures with a
        // straight end. A figure on the wrong side of straightEnd gets DBL_MAX and cannot win by
        // area.
        const bool halfFigure = f == kRect || f == kHalfCircRect || f == kHalfDogLegRect || f == kHalfSlantRect;
        value[f] = halfFigure == straightEnd ? areaError[f] : DBL_MAX;
    }

    for (const FigureTest& test : kTests) {
        if (Switch(test.figure) != 1) continue;
        double others = DBL_MAX;
        for (int f = 0; f < kFigureCount; ++f)
            if (f != test.figure) others = std::min(others, value[f]);
        const double v = value[test.figure];
        // The rectangle wins ties. With no slant the half slant rectangle has the same model area,
        // and a strict comparison would make the two block each other.
        const bool best = test.figure == kRect ? v <= others : v < others;
        if (!best || !(areaError[test.figure] < test.areaLimit) || !(perimeterError[test.figure] < test.perimeterLimit))
            continue;
        c.code = test.code;
        // When the box sides differ by less than 5 pixels, the figure is reported as a dog leg,
        // even if the DogLeg switch is off.
        if (test.figure == kDogLegRect && std::fabs(W - H) < 5.0) c.code = kShapeDogLeg;
        AddLabel(c.code, c);
        return c;
    }
    // With UnknownShape off the code remains kShapeNone, and ClassifyKestrelShapes then rejects
    // the string.
    if (k.UnknownShape == 1) {
        c.code = kShapeUnknown;
        AddLabel(kShapeUnknown, c);
    }
    return c;
}
