// Arrowheads of arrow lines and arc bulges for the DXF writers.
#include "vector_formats/dxf_arrowheads.h"

#include "core/geometry/primitives.h"
#include "raster_formats/state.h"
#include "vector_formats/dxf_common.h"
#include "vector_formats/dxf_output.h"
#include "vector_formats/state.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns the shaft of an arrow line into short strokes and writes them as LINE entities in two DXF
// dialects; it also computes the bulge of arc pieces. Both writers scale the head size with
// HeadLength, let ComputeArrowheadStrokes fill a local array, and write as many entities as it
// returns. ComputeArcBulge is independent of the arrow code.
constexpr double kDefaultArrowSize = 24.0;
constexpr double kBarbDegrees = 15.0;

// A size of zero or less falls back to the default. The larger of the two scale factors applies to
// the whole head, so a size of 10 with factors 2 and 3 gives 30.
double HeadLength(double arrowSize) {
    const double a = arrowSize > 0 ? arrowSize : kDefaultArrowSize;
    return a * std::max(ExportScaleSettings.ScalAdjustX, ExportScaleSettings.ScalAdjustY);
}

// Turns the vector from tip to base by 15 degrees to either side, so each barb is as long as that
// vector. Tip (0,0) and base (10,0) give barb ends near (9.66, 2.59) and (9.66, -2.59); the third
// stroke joins them.
void Head(const PointD& tip, const PointD& base, double* strokes) {
    const double dx = base.x - tip.x, dy = base.y - tip.y;
    const double c = std::cos(kBarbDegrees * M_PI / 180.0), s = std::sin(kBarbDegrees * M_PI / 180.0);
    const double ax = tip.x + dx * c - dy * s, ay = tip.y + dx * s + dy * c;
    const double bx = tip.x + dx * c + dy * s, by = tip.y - dx * s + dy * c;
    const double lines[3][4] = {{tip.x, tip.y, ax, ay}, {tip.x, tip.y, bx, by}, {ax, ay, bx, by}};
    // Fills twelve doubles, which are three consecutive rows of the caller's stroke array.
    std::copy(&lines[0][0], &lines[0][0] + 12, strokes);
}

std::string ArrowLayer(const VectorRecord& record, int layerMode) {
    return layerMode == 1 ? std::string("Arrow") : ColourLayerName(RecordAci(record));
}

} // namespace

int ComputeArrowheadStrokes(double x1, double y1, double x2, double y2, int type, double length,
                            double strokes[6][4]) {
    if (type < kVectorArrowLine1 || type > kVectorArrowLine3) return 0;
    const PointD p1{x1, y1}, p2{x2, y2};
    const double d = GetPointDistance(&p1, &p2);
    // Written as a negated test so that a NaN length is refused along with zero, before d is used
    // as a divisor.
    if (!(d > 0)) return 0;
    int n = 0;
    if (type == kVectorArrowLine1 || type == kVectorArrowLine3) {
        PointD q;
        InterpolatePoints(&p1, &p2, length / d, &q);
        // The head's base lies on the shaft, length away from the tip: a shaft of 100 with a
        // length of 24 uses fraction 0.24 here and 0.76 for the head at the second point.
        Head(p1, q, strokes[n]);
        n += 3;
    }
    if (type == kVectorArrowLine2 || type == kVectorArrowLine3) {
        PointD q;
        InterpolatePoints(&p1, &p2, (d - length) / d, &q);
        Head(p2, q, strokes[n]);
        n += 3;
    }
    return n;
}

void WriteDxfArrowheads(DxfOutput& out, const VectorRecord& record, double x1, double y1, double x2,
                        double y2, int type, int layerMode, double arrowSize) {
    double strokes[6][4];
    const int n = ComputeArrowheadStrokes(x1, y1, x2, y2, type, HeadLength(arrowSize), strokes);
    const std::string layer = ArrowLayer(record, layerMode);
    // With no heads n is 0 and the array stays unfilled, so the loop must not go past n.
    for (int i = 0; i < n; ++i) {
        out.Pair(" 0", "LINE");
        out.Pair(" 8", layer);
        out.RealPair(" 10", strokes[i][0]);
        out.RealPair(" 20", strokes[i][1]);
        out.RealPair(" 11", strokes[i][2]);
        out.RealPair(" 21", strokes[i][3]);
        out.RealPair(" 39", ExportWidthOf(record));
    }
}

void WriteDxfR14Arrowheads(DxfOutput& out, const VectorRecord& record, double x1, double y1, double x2,
                           double y2, int type, int layerMode, double largestWidth, double arrowSize) {
    double strokes[6][4];
    const int n = ComputeArrowheadStrokes(x1, y1, x2, y2, type, HeadLength(arrowSize), strokes);
    const std::string layer = ArrowLayer(record, layerMode);
    const double width = ExportWidthOf(record);
    const int32_t rgb = RecordRgb(record);
    // The two barbs of a head at the first point are drawn grey when black, like the block's lines.
    const bool headAtFirst = type == kVectorArrowLine1 || type == kVectorArrowLine3;
    for (int i = 0; i < n; ++i) {
        out.Pair(" 0", "LINE");
        out.Pair(" 5", NextDxfHandle());
        out.Pair("100", "AcDbEntity");
        out.Pair(" 8", layer);
        if (DxfExportSettings.VectorTrueColor == 1) {
            out.IntPair(" 62", RecordAci(record));
            int32_t v = rgb;
            // Strokes 0 and 1 are the barbs of the first head when there is one. Its closing
            // stroke and a second head's strokes take the general substitute for black instead.
            if (v == 0) v = headAtFirst && i < 2 ? 8421504 : SubstituteBlack(0);
            if (!IsAciSeven(record)) out.IntPair(" 420", v);
        }
        out.Pair("100", "AcDbLine");
        out.RealPair(" 10", strokes[i][0]);
        out.RealPair(" 20", strokes[i][1]);
        out.Pair(" 30", " 0.0");
        out.RealPair(" 11", strokes[i][2]);
        out.RealPair(" 21", strokes[i][3]);
        out.Pair(" 31", " 0.0");
        out.RealPair(" 39", width);
        if (width > 0) out.IntPair(" 370", GetDxfLineweight(largestWidth, width));
    }
}

// The bulge is the arc's height over half its chord, which equals the tangent of a quarter of the
// swept angle. On a unit circle about the origin, (0,1) to (1,0) with d = 1 gives 0.293 / 0.707 =
// 0.414.
double ComputeArcBulge(double cx, double cy, double r, double d, double x1, double y1, double x2, double y2) {
    // An arc piece without end points; a sum of zero alone would also catch real end points on
    // both sides of the origin.
    if (x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0) return 2.0;
    double a = std::atan2(y1 - cy, x1 - cx) * 57.29577951308402;
    double b = std::atan2(y2 - cy, x2 - cx) * 57.29577951308402;
    if (a < 0) a += 360;
    if (b < 0) b += 360;
    // Makes the sweep run from the first point towards smaller angles: 0 to 90 degrees becomes 0
    // to -270, whose middle is -135. Swapping the end points therefore selects the other part of
    // the circle.
    if (b > a) b -= 360;
    const double m = (b + (a - b) * 0.5) * 0.01745329251994278;
    const PointD mid{cx + r * std::cos(m), cy + r * std::sin(m)};
    const PointD p1{x1, y1}, p2{x2, y2};
    PointD chordMid;
    InterpolatePoints(&p1, &p2, 0.5, &chordMid);
    const double half = GetPointDistance(&p1, &chordMid);
    if (!(half > 0)) return 2.0 * d; // a full circle from one point back to itself
    return d * GetPointDistance(&mid, &chordMid) / half;
}
