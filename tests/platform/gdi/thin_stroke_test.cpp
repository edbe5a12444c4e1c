// The one-pixel geometric pen: the row-by-row stroke against the outline scan it stands in for,
// on a table of figures and on many random segments, and the plain-copy painting of its pixels.
#include "gdi_fixture.h"
#include "platform/gdi/painter_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace gdi_test;
using platform::gdi::detail::Coverage;
using platform::gdi::detail::DcState;
using platform::gdi::detail::Figure;
using platform::gdi::detail::GeometricStrokeCoverage;
using platform::gdi::detail::PenData;
using platform::gdi::detail::PointD;
using platform::gdi::detail::ThinStrokeCoverage;

namespace {

using PixelSet = std::set<std::pair<int32_t, int32_t>>;

PixelSet Pixels(const Coverage& c) {
    PixelSet out;
    for (const Coverage::Span& s : c.Spans())
        for (int32_t x = s.x0; x < s.x1; ++x)
            out.insert({x, s.y});
    return out;
}

PenData Pen(uint32_t style, int32_t width = 1) {
    PenData pen;
    pen.style = PS_GEOMETRIC | style;
    pen.width = width;
    return pen;
}

Figure MakeFigure(std::vector<PointD> points, bool closed = false) {
    Figure f;
    f.points = std::move(points);
    f.closed = closed;
    return f;
}

std::string Describe(const std::vector<Figure>& figures) {
    std::string out;
    for (const Figure& f : figures) {
        out += f.closed ? "closed:" : "open:";
        for (const PointD& p : f.points)
            out += " (" + std::to_string(int64_t(p.x)) + "," + std::to_string(int64_t(p.y)) + ")";
        out += "; ";
    }
    return out;
}

// The pixels of both ways, or a failure naming the figures.
void ExpectSamePixels(const DcState& s, const PenData& pen, const std::vector<Figure>& figures,
                      std::pair<int32_t, int32_t> rows = {-1000000, 1000000}) {
    Coverage thin, general;
    ASSERT_TRUE(ThinStrokeCoverage(s, pen, figures, &thin, rows)) << Describe(figures);
    GeometricStrokeCoverage(s, pen, figures, &general, rows);
    thin.Normalize();
    general.Normalize();
    EXPECT_EQ(Pixels(thin), Pixels(general)) << std::hex << pen.style << std::dec << " " << Describe(figures);
}

constexpr uint32_t kCaps[] = {PS_ENDCAP_ROUND, PS_ENDCAP_SQUARE, PS_ENDCAP_FLAT};

TEST(ThinStroke, TableOfFiguresGivesThePixelsOfTheOutlineScan) {
    const std::vector<std::vector<Figure>> table = {
        {MakeFigure({{10, 10}, {30, 10}})},                       // horizontal
        {MakeFigure({{30, 10}, {10, 10}})},                       // the other way
        {MakeFigure({{10, 5}, {10, 40}})},                        // vertical
        {MakeFigure({{10, 10}, {30, 30}})},                       // 45 degrees
        {MakeFigure({{30, 10}, {10, 30}})},                       // 135 degrees
        {MakeFigure({{0, 0}, {20, 10}})},                         // slope one half
        {MakeFigure({{0, 0}, {10, 20}})},                         // slope two
        {MakeFigure({{3, 4}, {10, 7}})},                          // shallow, odd steps
        {MakeFigure({{5, 5}, {8, 9}})},                           // three-four-five
        {MakeFigure({{7, 7}, {8, 8}})},                           // one diagonal step
        {MakeFigure({{7, 7}, {8, 7}})},                           // one step
        {MakeFigure({{7, 7}})},                                   // a lone point
        {MakeFigure({{7, 7}, {7, 7}})},                           // a line of no length
        {MakeFigure({{7, 7}, {7, 7}, {12, 9}, {12, 9}})},         // repeated points
        {MakeFigure({{10, 10}, {40, 10}, {40, 30}, {15, 35}})},   // a polyline with round joins
        {MakeFigure({{10, 10}, {30, 20}, {10, 30}}, true)},       // a closed triangle
        {MakeFigure({{10, 10}, {30, 20}}, true)},                 // closed, two points
        {MakeFigure({{10, 10}, {30, 20}, {10, 10}}, true)},       // closed, first point repeated
        {MakeFigure({{-20, -15}, {25, 30}})},                     // from off the top left
        {MakeFigure({{100000, 5}, {100040, 17}})},                // far to the right
        {MakeFigure({{1000000, -3000000}, {1000013, -2999990}})}, // far up
        {MakeFigure({{0, 0}, {5, 1}}), MakeFigure({{3, 0}, {3, 9}})}, // two figures crossing
    };
    DcState s;
    for (uint32_t cap : kCaps)
        for (const auto& figures : table)
            ExpectSamePixels(s, Pen(cap | PS_JOIN_ROUND), figures);
    // Rows outside the limit are left out alike.
    for (uint32_t cap : kCaps)
        ExpectSamePixels(s, Pen(cap), {MakeFigure({{2, -6}, {9, 30}})}, {0, 20});
    // Without joins, any join style takes the quick way.
    ExpectSamePixels(s, Pen(PS_ENDCAP_FLAT | PS_JOIN_MITER), {MakeFigure({{2, 3}, {19, 11}})});
    // A pen of width 0 is one pixel wide too.
    ExpectSamePixels(s, Pen(PS_ENDCAP_ROUND, 0), {MakeFigure({{2, 3}, {19, 11}})});
}

TEST(ThinStroke, RandomSegmentsAndPolylinesGiveThePixelsOfTheOutlineScan) {
    std::mt19937 random(24);
    std::uniform_int_distribution<int> coordinate(-40, 240), step(-30, 30), count(2, 5);
    DcState s;
    for (int i = 0; i < 3000; ++i) {
        std::vector<PointD> points;
        const int n = i % 3 == 0 ? count(random) : 2;
        PointD p{double(coordinate(random)), double(coordinate(random))};
        points.push_back(p);
        for (int k = 1; k < n; ++k) {
            p = {p.x + step(random), p.y + step(random)};
            points.push_back(p);
        }
        const bool closed = i % 7 == 0;
        ExpectSamePixels(s, Pen(kCaps[i % 3] | PS_JOIN_ROUND), {MakeFigure(points, closed)}, {0, 200});
        if (HasFailure()) return;
    }
}

// Segments at slopes of small whole ratios (crossings and corners on exact values), segments longer
// than the short band of rows (the row-by-row walk), and segments far out where the coordinates'
// last bits are few: the pixels of the outline scan in every case.
TEST(ThinStroke, EvenSlopesLongSegmentsAndFarCoordinatesGiveThePixelsOfTheOutlineScan) {
    std::mt19937 random(2417);
    std::uniform_int_distribution<int> ratio(-6, 6), times(1, 40), longStep(-300, 300);
    std::uniform_int_distribution<int> near(-200, 200), far(-(1 << 24) + 400, (1 << 24) - 400);
    DcState s;
    for (int i = 0; i < 3000; ++i) {
        const bool farOut = i % 2 == 1;
        const PointD a{double(farOut ? far(random) : near(random)),
                       double(farOut ? far(random) : near(random))};
        PointD b;
        if (i % 4 < 2) { // a whole-number ratio, repeated
            const int k = times(random);
            b = {a.x + ratio(random) * k, a.y + ratio(random) * k};
        } else {
            b = {a.x + longStep(random), a.y + longStep(random)};
        }
        std::vector<Figure> figures = {MakeFigure({a, b})};
        if (i % 5 == 0) figures[0].points.push_back({b.x + ratio(random) * 7, b.y + longStep(random)});
        ExpectSamePixels(s, Pen(kCaps[i % 3] | PS_JOIN_ROUND), figures, {-(1 << 25), 1 << 25});
        if (HasFailure()) return;
    }
}

TEST(ThinStroke, OtherPensAndFiguresAreLeftToTheOutlineScan) {
    DcState plain;
    DcState doubled; // two device pixels a unit
    doubled.mapMode = MM_ANISOTROPIC;
    doubled.windowExt = {1, 1};
    doubled.viewportExt = {2, 2};
    PenData dashed = Pen(PS_DASH);
    PenData user = Pen(PS_USERSTYLE);
    user.userStyle = {2, 2};
    const Figure line = MakeFigure({{0, 0}, {10, 4}});
    const Figure bent = MakeFigure({{0, 0}, {10, 4}, {0, 9}});
    struct Case {
        const char* what;
        const DcState* state;
        PenData pen;
        Figure figure;
    } cases[] = {
        {"wider pen", &plain, Pen(PS_ENDCAP_ROUND, 3), line},
        {"one unit, two pixels", &doubled, Pen(PS_ENDCAP_ROUND, 1), line},
        {"dashes", &plain, dashed, line},
        {"user dashes", &plain, user, line},
        {"bevel join", &plain, Pen(PS_ENDCAP_ROUND | PS_JOIN_BEVEL), bent},
        {"mitre join", &plain, Pen(PS_ENDCAP_ROUND | PS_JOIN_MITER), bent},
        {"point between pixels", &plain, Pen(PS_ENDCAP_ROUND), MakeFigure({{0.5, 0}, {10, 4}})},
        {"beyond the exact range", &plain, Pen(PS_ENDCAP_ROUND), MakeFigure({{0, 0}, {double(1 << 25), 4}})},
    };
    for (const Case& c : cases) {
        Coverage out;
        EXPECT_FALSE(ThinStrokeCoverage(*c.state, c.pen, {c.figure}, &out, {0, 100})) << c.what;
        EXPECT_TRUE(out.Empty()) << c.what;
    }
}

// What LineTo and Polyline leave on a 24-bit bitmap with the copy mix: the outline scan's pixels
// within the clip, whether the clip is one rectangle or an L of two.
TEST(ThinStroke, CopyMixPaintsExactlyTheScannedPixelsInsideTheClip) {
    const Rect a{5, 4, 55, 20}, b{5, 20, 30, 36};
    const std::vector<std::vector<Point>> figures = {
        {{0, 0}, {60, 40}}, {{10, 30}, {50, 6}}, {{8, 8}, {52, 8}, {52, 30}, {20, 34}}, {{30, 2}, {31, 39}}};
    auto inside = [](const Rect& r, std::pair<int32_t, int32_t> p) {
        return p.first >= r.left && p.first < r.right && p.second >= r.top && p.second < r.bottom;
    };
    for (uint32_t cap : kCaps) {
        for (bool lShape : {false, true}) {
            Canvas canvas(60, 40, 24);
            canvas.Fill(Rgb(255, 255, 255));
            RegionHandle region = CreateRectRgn(a.left, a.top, a.right, lShape ? a.bottom : b.bottom);
            if (lShape) {
                RegionHandle lower = CreateRectRgn(b.left, b.top, b.right, b.bottom);
                CombineRgn(region, region, lower, RGN_OR);
                DeleteObject(lower);
            }
            SelectClipRgn(canvas.dc, region);
            LogBrush lb{BS_SOLID, Rgb(0, 0, 0), 0};
            Selected pen(canvas.dc, ExtCreatePen(PS_GEOMETRIC | cap | PS_JOIN_ROUND, 1, lb, 0, nullptr));
            PixelSet expected;
            for (const auto& f : figures) {
                if (f.size() == 2) {
                    MoveToEx(canvas.dc, f[0].x, f[0].y, nullptr);
                    LineTo(canvas.dc, f[1].x, f[1].y);
                } else {
                    Polyline(canvas.dc, f.data(), int(f.size()));
                }
                Figure figure;
                for (const Point& p : f)
                    figure.points.push_back({double(p.x), double(p.y)});
                Coverage general;
                GeometricStrokeCoverage(DcState{}, Pen(cap | PS_JOIN_ROUND), {figure}, &general, {0, 40});
                for (const auto& p : Pixels(general)) {
                    const bool shown = lShape ? inside(a, p) || inside(b, p)
                                              : inside(Rect{a.left, a.top, a.right, b.bottom}, p);
                    if (shown) expected.insert(p);
                }
            }
            PixelSet painted;
            for (int y = 0; y < canvas.height; ++y)
                for (int x = 0; x < canvas.width; ++x)
                    if (GetPixel(canvas.dc, x, y) == Rgb(0, 0, 0)) painted.insert({x, y});
            EXPECT_FALSE(painted.empty());
            EXPECT_EQ(painted, expected) << std::hex << cap << (lShape ? " in an L" : " in a rectangle");
            SelectClipRgn(canvas.dc, RegionHandle{});
            DeleteObject(region);
        }
    }
}

// The mixes other than copy still meet every pixel once, where a line's caps and joins overlap its
// strip: drawn twice with XOR, the bitmap is as it was.
TEST(ThinStroke, XorStrokeDrawnTwiceLeavesTheBitmapAsItWas) {
    Canvas canvas(40, 30, 24);
    canvas.Fill(Rgb(200, 100, 50));
    const std::vector<uint8_t> before = canvas.Snapshot();
    LogBrush lb{BS_SOLID, Rgb(255, 255, 255), 0};
    Selected pen(canvas.dc, ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_ROUND | PS_JOIN_ROUND, 1, lb, 0, nullptr));
    SetROP2(canvas.dc, R2_XORPEN);
    const Point v[] = {{3, 3}, {30, 12}, {12, 25}, {35, 27}};
    Polyline(canvas.dc, v, 4);
    EXPECT_NE(canvas.Snapshot(), before);
    Polyline(canvas.dc, v, 4);
    EXPECT_EQ(canvas.Snapshot(), before);
}

} // namespace
