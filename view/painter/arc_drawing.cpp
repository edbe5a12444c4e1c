// Arcs as fitted cubic curves or segments, and arrowhead barbs on the screen.
#include "view/painter/arc_drawing.h"

#include "core/geometry/bezier_fit.h"
#include "core/geometry/primitives.h"
#include "core/geometry/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "platform/gdi/gdi.h"
#include "view/painter/device_mapping.h"
#include "view/painter/state.h"

#include <cmath>
#include <vector>

namespace gdi = platform::gdi;

namespace view {

// The centre is in the units of the mapping dc carries, and GrabPointSize is the radius, so the
// mark spans twice that size.
void DrawGrabCircle(gdi::DcHandle dc, int x, int y) {
    const int s = ApplicationDefaults.GrabPointSize;
    gdi::PenHandle grey = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::Rgb(128, 128, 128));
    gdi::GdiObject oldPen = gdi::SelectObject(dc, grey);
    gdi::GdiObject oldBrush = gdi::SelectObject(dc, gdi::GetStockObject(gdi::HOLLOW_BRUSH));
    const int oldMode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
    gdi::Ellipse(dc, x - s, y - s, x + s, y + s);
    gdi::SetBkMode(dc, oldMode);
    gdi::SelectObject(dc, oldBrush);
    gdi::SelectObject(dc, oldPen);
    // The pen can be deleted only now that the old one is back in dc.
    gdi::DeleteObject(grey);
}

void DrawGrabSquare(gdi::DcHandle dc, int x, int y, gdi::BrushHandle brush) {
    const int s = ApplicationDefaults.GrabPointSize;
    gdi::PenHandle grey = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::Rgb(128, 128, 128));
    gdi::GdiObject oldPen = gdi::SelectObject(dc, grey);
    // With a brush the square is filled; a null brush leaves it hollow, so whatever lies beneath
    // shows through.
    gdi::GdiObject oldBrush =
        gdi::SelectObject(dc, brush ? gdi::GdiObject(brush) : gdi::GetStockObject(gdi::HOLLOW_BRUSH));
    const int oldMode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
    gdi::Rectangle(dc, x - s, y - s, x + s, y + s);
    gdi::SetBkMode(dc, oldMode);
    gdi::SelectObject(dc, oldBrush);
    gdi::SelectObject(dc, oldPen);
    gdi::DeleteObject(grey);
}

} // namespace view

// The last argument is ignored. The mapping is taken from dc as it stands on entry, before any
// drawing changes it.
int DrawArcAsBezier(gdi::DcHandle dc, double cx, double cy, double r, double startX, double startY,
                    double endX, double endY, int) {
    return view::DrawArcAsBezierWith(dc, view::DeviceMapping::Of(dc), cx, cy, r, startX, startY, endX, endY);
}

int DrawArrowHead(gdi::DcHandle dc, int x1, int y1, int x2, int y2, int type, double size) {
    return view::DrawArrowHeadWith(dc, view::DeviceMapping::Of(dc), x1, y1, x2, y2, type, size);
}

namespace view {

// Samples the arc at 17 points, has the fitter turn the 16 steps between them into cubic curves
// and draws those in client pixels. It returns 0 in all cases, also when sampling or fitting fails
// and nothing is drawn.
int DrawArcAsBezierWith(gdi::DcHandle dc, const DeviceMapping& mapping, double cx, double cy, double r,
                        double startX, double startY, double endX, double endY) {
    // The fitter reads a chain of steps numbered from 1 and may look one past the last.
    constexpr int kSteps = 16;
    std::vector<PathStepRecord> steps(kSteps + 3);
    PointD samples[kSteps + 1];
    for (int k = 0; k <= kSteps; ++k) {
        if (GetArcPointAt(cx, cy, r, startX, startY, endX, endY, &samples[k].x, &samples[k].y,
                          double(k) / kSteps) != 0)
            return 0;
    }
    // The ends are the given points themselves, not their recomputation (the whole circle has none).
    if (startX + startY + endX + endY != 0.0) {
        samples[0] = {endX, endY};
        samples[kSteps] = {startX, startY};
    }
    for (int k = 1; k <= kSteps; ++k) {
        PathStepRecord& s = steps[size_t(k)];
        // Each step starts exactly where the one before it ended, so the fitter gets an unbroken
        // chain.
        s.startX = samples[k - 1].x;
        s.startY = samples[k - 1].y;
        s.endX = samples[k].x;
        s.endY = samples[k].y;
    }
    int count = kSteps;
    FitContext context;
    context.pathSteps = PathStepTableRef{steps.data(), &count, kSteps + 1};
    // The fitter delivers its curves through the shared Geometry record, so the count is cleared
    // before the fit and again on every way out after it. The output flag is 0 during the fit and
    // is then set to 1, whatever it was before.
    Geometry.BezCurveFittedCount = 0;
    Geometry.BezierOutputToFile = 0;
    const int fitted = FitBeziersToPathSteps(0.0, 0, 1, context);
    Geometry.BezierOutputToFile = 1;
    if (fitted != 0 || Geometry.BezCurveFittedCount == 0) {
        Geometry.BezCurveFittedCount = 0;
        return 0;
    }
    std::vector<gdi::Point> points;
    points.reserve(size_t(Geometry.BezCurveFittedCount) * 4);
    for (int c = 0; c < Geometry.BezCurveFittedCount; ++c) {
        points.clear();
        for (const PointD& p : Geometry.BezCurveFitted[c].p) {
            const PointD d = mapping.ToClient(p.x, p.y);
            points.push_back({view::DeviceInt(d.x), view::DeviceInt(d.y)});
        }
        // The points are already client pixels, so dc must be in the device mapping before the
        // first curve is drawn.
        if (c == 0) view::SetDeviceMapping(dc);
        gdi::PolyBezier(dc, points.data(), 4);
    }
    Geometry.BezCurveFittedCount = 0;
    view::SetDeviceMapping(dc);
    if (ApplicationDefaults.ShowGrabLines == 1) {
        // Sample 8 of 16 lies at parameter 0.5, the middle of the arc.
        const PointD mid = mapping.ToClient(samples[kSteps / 2].x, samples[kSteps / 2].y);
        view::DrawGrabCircle(dc, view::DeviceInt(mid.x), view::DeviceInt(mid.y));
    }
    return 0;
}

} // namespace view

int DrawArcSegmented(gdi::DcHandle dc, int left, int top, int right, int bottom, int x3, int y3, int x4,
                     int y4) {
    (void)bottom;
    // The radius comes from the width alone and the centre lies one radius below the top, so the
    // box is taken to be square. A width of 1 gives 0.5 and is still drawn; an empty or reversed
    // box returns -1.
    const double r = (right - left) * 0.5;
    if (r < 0.5) return -1;
    const double cx = left + r, cy = top + r;
    double a1 = 360.0, a2 = 0.0;
    const bool whole = x3 + y3 + x4 + y4 == 0;
    if (!whole) {
        a1 = std::atan2(y3 - cy, x3 - cx) * 57.29577951308402;
        a2 = std::atan2(y4 - cy, x4 - cx) * 57.29577951308402;
        if (a1 < 0) a1 += 360.0;
        if (a2 < 0) a2 += 360.0;
        // Keeps the sweep from a2 up to a1 from being negative, also across 0 degrees: with a1 =
        // 30 and a2 = 350, a2 becomes -10 and the arc covers 40 degrees.
        if (a2 > a1) a2 -= 360.0;
    }
    if (2 * r <= 5000) {
        gdi::Arc(dc, left, top, right, bottom, x3, y3, x4, y4);
        return 0;
    }
    // A platform arc this large loses precision; segments keep the curve where it should be.
    gdi::Point first{x4, y4}, last{x3, y3};
    // A whole circle has no end points, so it starts and closes at its rightmost point, which is
    // angle 0 as well as 360.
    if (whole) first = last = {int(RoundHalfAway(cx + r)), int(RoundHalfAway(cy))};
    gdi::MoveToEx(dc, first.x, first.y, nullptr);
    gdi::Point previous = first;
    // Fifteen inner points make 16 chords, 22.5 degrees each for a whole circle. The last chord
    // goes to the given end point itself, so the arc meets its neighbours without a rounding gap.
    for (int k = 1; k <= 15; ++k) {
        const double a = (a2 + (a1 - a2) * (k / 16.0)) * 0.01745329251994278;
        const gdi::Point p{int(RoundHalfAway(cx + r * std::cos(a))),
                           int(RoundHalfAway(cy + r * std::sin(a)))};
        // On a short arc, neighbouring points can round to the same position and are skipped.
        if (p == previous) continue;
        gdi::LineTo(dc, p.x, p.y);
        previous = p;
    }
    gdi::LineTo(dc, last.x, last.y);
    return 0;
}

namespace view {

int DrawArrowHeadWith(gdi::DcHandle dc, const DeviceMapping& mapping, int x1, int y1, int x2, int y2,
                      int type, double size) {
    // The head size is converted as the difference of two mapped points, which drops the mapping's
    // offset and leaves the horizontal scale. The end points are already in client pixels and are
    // not converted.
    const double d = mapping.ToClient(size, size).x - mapping.ToClient(0, 0).x;
    view::SetDeviceMapping(dc);
    PointD p1{double(x1), double(y1)}, p2{double(x2), double(y2)};
    double length = GetPointDistance(&p1, &p2);
    // Coinciding end points would otherwise divide by zero below.
    if (length < 1) length = 1;
    // Takes the point at fraction t of the line and turns it 15 degrees either way about the tip.
    // The two sides and the line joining their ends form a closed triangle.
    auto barbs = [&](PointD tip, double t) {
        PointD q;
        InterpolatePoints(&p1, &p2, t, &q);
        double ax = q.x, ay = q.y, bx = q.x, by = q.y;
        RotatePointAbout(tip.x, tip.y, &ax, &ay, -15.0);
        RotatePointAbout(tip.x, tip.y, &bx, &by, 15.0);
        const int tx = int(tip.x), ty = int(tip.y);
        gdi::MoveToEx(dc, tx, ty, nullptr);
        gdi::LineTo(dc, int(ax), int(ay));
        gdi::MoveToEx(dc, tx, ty, nullptr);
        gdi::LineTo(dc, int(bx), int(by));
        gdi::MoveToEx(dc, int(ax), int(ay), nullptr);
        gdi::LineTo(dc, int(bx), int(by));
    };
    if (type == 7 || type == 9) barbs(p1, d / length);
    if (type == 8 || type == 9) barbs(p2, (length - d) / length);
    return type;
}

} // namespace view
