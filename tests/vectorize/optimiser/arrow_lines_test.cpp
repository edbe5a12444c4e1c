// Arrow lines: drawn arrows through a whole run, the arrowhead probe on drawn heads, and the
// junction test on segments put straight into the table.
#include "tests/vectorize/optimiser/arrow_hatch_support.h"
#include "tests/vectorize/optimiser/reference/arrow_probe.h"

#include "core/geometry/state.h"
#include "vectorize/optimiser/arrow_lines.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace {

using namespace arrow_hatch_test;

constexpr double kRadiansPerDegree = 3.14159265358979 / 180.0;

using ArrowRunTest = RunFixture;

// One probe by the product and by the plain form; the ends found and the pixel tested last must
// agree. Gives the ends found.
int ProbeAsThePlainFormDoes(int x1, int y1, int x2, int y2, int sheet, int round) {
    int found[2] = {}, index[2] = {};
    platform::gdi::ColorRef colour[2] = {};
    for (int way : {0, 1}) {
        PixelAccess.LastTestedIndex = -7;
        PixelAccess.LastTestedColor = 7;
        found[way] =
            way == 0 ? ProbeArrowheads(x1, y1, x2, y2) : arrow_reference::ProbeArrowheads(x1, y1, x2, y2);
        index[way] = PixelAccess.LastTestedIndex;
        colour[way] = PixelAccess.LastTestedColor;
    }
    EXPECT_EQ(found[0], found[1]) << "sheet " << sheet << " round " << round;
    EXPECT_EQ(index[0], index[1]) << "sheet " << sheet << " round " << round;
    EXPECT_EQ(colour[0], colour[1]) << "sheet " << sheet << " round " << round;
    return found[0];
}

// Each drawn arrow is one record of exactly its ARROW type, lying on the stroke from tip to tip.
// The type names the head by the record's own end order (7 its first end, 8 its second).
TEST_F(ArrowRunTest, DrawnArrowsComeOutAsOneArrowRecordOfTheirType) {
    struct Case {
        const char* name;
        double x1, y1, x2, y2; // the drawn line; heads are added beyond its ends
        bool headAtStart, headAtEnd;
    };
    const Case cases[] = {
        {"head at the right end", 60, 100, 260, 100, false, true},
        {"heads at both ends", 60, 100, 260, 100, true, true},
        {"pointing left, on the seam", 60, 100, 260, 100, true, false},
        {"pointing left, just below the seam", 60, 108, 260, 92, true, false},
        {"pointing left, just above the seam", 60, 92, 260, 108, true, false},
        {"diagonal, head at the lower end", 100, 30, 300, 170, false, true},
        {"vertical, pointing up", 200, 30, 200, 180, true, false},
        {"no head", 60, 100, 260, 100, false, false},
    };
    constexpr double kHeadLength = 26, kHeadWidth = 12, kReach = 20;
    // The sharp tip of a head thins a little shorter than it was drawn.
    constexpr double kTipTolerance = 5.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseRasterImageHandle();
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Open(400, 210);
        const double n = std::hypot(c.x2 - c.x1, c.y2 - c.y1);
        const double ux = (c.x2 - c.x1) / n, uy = (c.y2 - c.y1) / n;
        vectorize_test::DrawLine(int(c.x1), int(c.y1), int(c.x2), int(c.y2), 3);
        double sx = c.x1, sy = c.y1, ex = c.x2, ey = c.y2; // the stroke's ends, tips included
        if (c.headAtStart) {
            sx -= kReach * ux, sy -= kReach * uy;
            Arrowhead(sx, sy, -ux, -uy, kHeadLength, kHeadWidth);
        }
        if (c.headAtEnd) {
            ex += kReach * ux, ey += kReach * uy;
            Arrowhead(ex, ey, ux, uy, kHeadLength, kHeadWidth);
        }
        ASSERT_EQ(Run(), RunCompleted);
        const auto records = Records();
        ASSERT_EQ(records.size(), 1u) << Describe();
        const VectorRecord& r = records[0];
        const bool startFirst =
            std::hypot(r.x1 - 0.5 - sx, r.y1 - 0.5 - sy) < std::hypot(r.x1 - 0.5 - ex, r.y1 - 0.5 - ey);
        const double fx = startFirst ? sx : ex, fy = startFirst ? sy : ey;
        const double lx = startFirst ? ex : sx, ly = startFirst ? ey : sy;
        EXPECT_LE(std::hypot(r.x1 - 0.5 - fx, r.y1 - 0.5 - fy), kTipTolerance) << Describe();
        EXPECT_LE(std::hypot(r.x2 - 0.5 - lx, r.y2 - 0.5 - ly), kTipTolerance) << Describe();
        const bool headFirst = startFirst ? c.headAtStart : c.headAtEnd;
        const bool headSecond = startFirst ? c.headAtEnd : c.headAtStart;
        const int16_t type = headFirst && headSecond ? kVectorArrowLine3
                             : headFirst             ? kVectorArrowLine1
                             : headSecond            ? kVectorArrowLine2
                                                     : kVectorLine;
        EXPECT_EQ(r.type, type) << Describe();
    }
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());
}

// A second line leaving the head's tip: running back along the arrow at 20 degrees the head is
// taken for the blob of a sharp junction; at 45 or 90 degrees the arrow stays an arrow.
TEST_F(ArrowRunTest, ALineLeavingTheHeadBackAlongTheArrowMakesItAJunction) {
    struct Case {
        double degrees;
        size_t arrows;
    };
    for (const Case& c : {Case{20, 0}, Case{45, 1}, Case{90, 1}}) {
        SCOPED_TRACE(c.degrees);
        ReleaseRasterImageHandle();
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Open(400, 250);
        vectorize_test::DrawLine(60, 200, 260, 200, 3);
        Arrowhead(280, 200, 1, 0, 26, 12);
        const double a = c.degrees * kRadiansPerDegree;
        vectorize_test::DrawLine(280, 200, 280 - int(180 * std::cos(a)), 200 - int(180 * std::sin(a)), 3);
        ASSERT_EQ(Run(), RunCompleted);
        std::vector<VectorRecord> arrows;
        for (const VectorRecord& r : Records())
            if (r.type >= kVectorArrowLine1 && r.type <= kVectorArrowLine3) arrows.push_back(r);
        ASSERT_EQ(arrows.size(), c.arrows) << Describe();
        for (const VectorRecord& r : arrows) {
            // Along the arrow, its head (the right end) named by the type.
            EXPECT_NEAR(r.y1, 200.5, 1.0);
            EXPECT_NEAR(r.y2, 200.5, 1.0);
            EXPECT_EQ(r.type, r.x1 > r.x2 ? kVectorArrowLine1 : kVectorArrowLine2) << Describe();
        }
    }
}

// The arrow step is switched off by its setting: the same arrow is a plain line.
TEST_F(ArrowRunTest, ArrowLineOffGivesAPlainLine) {
    Open(400, 210);
    VectorizationSettings.IdentifyArrowLine = 0;
    vectorize_test::DrawLine(60, 100, 260, 100, 3);
    Arrowhead(280, 100, 1, 0, 26, 12);
    ASSERT_EQ(Run(), RunCompleted);
    ASSERT_EQ(OfType(kVectorLine).size(), 1u) << Describe();
    EXPECT_EQ(Records().size(), 1u) << Describe();
}

class ArrowProbeTest : public RunFixture {
  protected:
    void SetUp() override {
        RunFixture::SetUp();
        Open(400, 200);
        // A 3-pixel line from x 60 to 260 at y 100, with heads reaching to x 40 and x 280.
        vectorize_test::DrawLine(60, 100, 260, 100, 3);
        Arrowhead(40, 100, -1, 0, 26, 12);
        Arrowhead(280, 100, 1, 0, 26, 12);
        // Another line without heads.
        vectorize_test::DrawLine(60, 160, 260, 160, 3);
    }
};

// The walk's direction code without the arctangent against with it: every walk of up to 70 pixels
// a side, either end first, and long walks a hair either side of each bound (the nearest whole
// pixels to the bound's line at lengths up to a thousand million), where only the angle itself
// can tell.
TEST(ArrowWalkDirectionTest, GivesTheCodeTheAngleGives) {
    const auto same = [](int x1, int y1, int x2, int y2) {
        const int byAngle = ArrowWalkDirectionByAngle(x1, y1, x2, y2);
        EXPECT_EQ(ArrowWalkDirection(x1, y1, x2, y2), byAngle) << x1 << " " << y1 << " " << x2 << " " << y2;
        return byAngle;
    };
    int codes[8] = {};
    for (int dx = -70; dx <= 70; ++dx)
        for (int dy = -70; dy <= 70; ++dy)
            ++codes[same(1000, 2000, 1000 + dx, 2000 + dy)];
    for (int code = 3; code <= 7; ++code)
        EXPECT_GT(codes[code], 0) << code;
    for (const double degrees : {22.5, 67.5, 122.5, 157.5}) {
        // From the upper end at -degrees to the lower one at the origin.
        const double a = -degrees * kRadiansPerDegree;
        for (const double length : {1e3, 1e5, 1e7, 3e8, 1e9}) {
            const double x = length * std::cos(a), y = length * std::sin(a);
            for (int ox = -1; ox <= 1; ++ox)
                for (int oy = -1; oy <= 1; ++oy) {
                    ASSERT_FALSE(HasFailure());
                    (void)same(int(std::lround(x)) + ox, int(std::lround(y)) + oy, 0, 0);
                }
        }
    }
}

TEST_F(ArrowProbeTest, ReportsTheEndsThatWidenLikeAnArrowhead) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        int maxHeadLength;
        int expected;
    };
    const Case cases[] = {
        {"both heads", 40, 100, 280, 100, 64, 3},
        {"head at the far end", 150, 100, 280, 100, 64, 2},
        {"head at the first end", 40, 100, 150, 100, 64, 1},
        {"given right to left: the first end is the right one", 280, 100, 150, 100, 64, 1},
        {"no heads", 60, 160, 260, 160, 64, 0},
        {"fewer than six steps", 275, 100, 280, 100, 64, 0},
        {"heads longer than the setting allows", 40, 100, 280, 100, 12, 0},
    };
    for (const Case& c : cases) {
        VectorizationSettings.MaxArrowheadLength = c.maxHeadLength;
        EXPECT_EQ(ProbeArrowheads(c.x1, c.y1, c.x2, c.y2) & 0xFFFF, c.expected) << c.name;
    }
}

// In a run the probe reads the pixels as they were before thinning and tracking erased them.
TEST_F(ArrowProbeTest, ReadsTheSavedPixelsOfTheRun) {
    const auto saved = vectorize_test::CopyPixels();
    vectorize_test::FillInk(0, 0, vectorize_test::Width() - 1, vectorize_test::Height() - 1, 1);
    EXPECT_EQ(ProbeArrowheads(40, 100, 280, 100), 0);
    VectorizeBuffers.lpEditDib = const_cast<uint8_t*>(saved.data());
    VectorizeBuffers.EditBufferStride = WorkingRaster.RasterStride;
    EXPECT_EQ(ProbeArrowheads(40, 100, 280, 100), 3);
    VectorizeBuffers.lpEditDib = nullptr;
}

// A broken sorted order is reported once for the whole step, and the arrowheads are still given.
TEST_F(ArrowProbeTest, ABrokenSortedOrderIsReportedOnceForTheStep) {
    for (int i = 0; i < 30; ++i)
        PutSegment(40, 100, 280, 100);
    SortTable();
    for (int k = 1; k <= SegmentTable.SegmentPointCount; ++k)
        PointSort.SortIndexArray[k] = 0;
    MarkArrowLines();
    ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(platform::ui::MessageBoxLog()[0].text, "IgnoreArrowLine");
    EXPECT_EQ(platform::ui::MessageBoxLog()[0].caption, "MotherStartIndex Not Found ?");
    for (int p = 1; p < SegmentTable.SegmentPointCount; p += 2)
        EXPECT_EQ(SegmentTable.arrowType[p], kVectorArrowLine3);
}

// The step leaves segments of 23 pixels or less alone whatever the probe says, and a segment
// whose head is real gets its type on both points.
TEST_F(ArrowProbeTest, OnlySegmentsLongerThan23PixelsBecomeArrowLines) {
    // Small heads with their tips at x 140, on one-pixel lines.
    for (int y : {30, 50, 70}) {
        vectorize_test::DrawLine(90, y, 140, y, 1);
        Arrowhead(140, y, 1, 0, 13, 9);
    }
    const int longer = PutSegment(116, 30, 140, 30);  // 24 pixels
    const int shorter = PutSegment(117, 50, 140, 50); // 23 pixels
    const int justLonger = PutSegment(116.999, 70, 140, 70);
    ASSERT_EQ(ProbeArrowheads(116, 30, 140, 30), 2);
    ASSERT_EQ(ProbeArrowheads(117, 50, 140, 50), 2);
    ASSERT_EQ(ProbeArrowheads(117, 70, 140, 70), 2);
    SortTable();
    MarkArrowLines();
    EXPECT_EQ(SegmentTable.arrowType[longer], kVectorArrowLine2);
    EXPECT_EQ(SegmentTable.arrowType[longer + 1], kVectorArrowLine2);
    EXPECT_EQ(SegmentTable.arrowType[shorter], 0);
    EXPECT_EQ(SegmentTable.arrowType[shorter + 1], 0);
    EXPECT_EQ(SegmentTable.arrowType[justLonger], kVectorArrowLine2);
}

// The probe reading the bits itself against the probe testing each pixel in turn: random sheets
// of thick strokes, heads and specks, views that cut strokes and leave segment ends outside them,
// either bit value as ink; the same ends found, and the same pixel tested last.
TEST_F(ArrowProbeTest, ReadingTheBitsGivesWhatTestingEachPixelGives) {
    std::mt19937 random(41);
    const auto any = [&](int n) { return int(random() % unsigned(n)); };
    const int width = 400, height = 200;
    int withHeads = 0;
    for (int sheet = 0; sheet < 6; ++sheet) {
        Open(width, height);
        for (int i = 0; i < 14; ++i)
            vectorize_test::DrawLine(any(width), any(height), any(width), any(height), 1 + any(6));
        for (int i = 0; i < 8; ++i) {
            const double a = any(360) * kRadiansPerDegree;
            // Whole heads inside the sheet: the fixture's fill writes where it is told.
            Arrowhead(45 + any(width - 90), 45 + any(height - 90), std::cos(a), std::sin(a), 10 + any(30),
                      6 + any(12));
        }
        for (int i = 0; i < 300; ++i)
            PutRasterPixel(any(width), any(height), 0, WorkingRaster.RasterBits);
        for (int round = 0; round < 40; ++round) {
            const int left = any(3) == 0 ? 0 : any(width / 2), top = any(3) == 0 ? 0 : any(height / 2);
            PixelAccess.ViewRect = {left, top, left + 20 + any(width), top + 20 + any(height)};
            PixelAccess.ActiveColorIndex = round % 4 == 3 ? 0 : -1;
            VectorizationSettings.MaxArrowheadLength = 8 + any(70);
            int x1 = any(width + 40) - 20, y1 = any(height + 40) - 20;
            int x2 = any(width + 40) - 20, y2 = any(height + 40) - 20;
            if (round % 10 == 9) { // a long line through the sheet from far outside it
                x1 = -5000 + any(100);
                x2 = width + 5000 - any(100);
            }
            const int found = ProbeAsThePlainFormDoes(x1, y1, x2, y2, sheet, round);
            ASSERT_FALSE(HasFailure());
            withHeads += found != 0 ? 1 : 0;
        }
        ReleaseRasterImageHandle();
    }
    EXPECT_GT(withHeads, 0); // the sheets do give heads to compare
}

// Probes along rows and columns well inside the view: a row's widths measured a stretch of
// columns at a time, a column's sides read along the rows a word at a time. Strokes of every width
// with heads at either end, crossing each other and blots, with ink beside them reaching past the
// 64 steps a side takes, ends a little short of or beyond the stroke's, either bit value as ink;
// the same ends found and the same pixel tested last as the probe measuring step by step and the
// probe testing each pixel.
TEST_F(ArrowProbeTest, ProbesAlongRowsAndColumnsGiveWhatMeasuringEachStepGives) {
    std::mt19937 random(47);
    const auto any = [&](int n) { return int(random() % unsigned(n)); };
    const int width = 900, height = 500;
    int withHeads = 0;
    for (int sheet = 0; sheet < 3; ++sheet) {
        Open(width, height);
        // Whole heads inside the sheet: the fixture's fill writes where it is told.
        std::vector<std::array<int, 3>> rows; // x1, x2, y
        for (int i = 0; i < 12; ++i) {
            const int x1 = 80 + any(width - 460), x2 = x1 + 60 + any(250), y = 80 + any(height - 160);
            vectorize_test::DrawLine(x1, y, x2, y, 1 + any(6));
            if (any(2) == 0) Arrowhead(x2, y, 1.0, 0.0, 14 + any(26), 8 + any(12));
            if (any(2) == 0) Arrowhead(x1, y, -1.0, 0.0, 14 + any(26), 8 + any(12));
            rows.push_back({x1, x2, y});
        }
        std::vector<std::array<int, 3>> columns; // x, y1, y2
        for (int i = 0; i < 10; ++i) {           // upright strokes, some longer than a side's 64 steps
            const int x = 70 + any(width - 140), y = 70 + any(height - 330), y2 = y + 60 + any(150);
            vectorize_test::DrawLine(x, y, x, y2, 1 + any(6));
            if (any(2) == 0) Arrowhead(x, y2, 0.0, 1.0, 14 + any(26), 8 + any(12));
            if (any(2) == 0) Arrowhead(x, y, 0.0, -1.0, 14 + any(26), 8 + any(12));
            columns.push_back({x, y, y2});
        }
        for (int i = 0; i < 4; ++i) { // level strokes wider than a side's 64 steps next to columns
            const int x = 70 + any(width - 300), y = 70 + any(height - 140);
            vectorize_test::DrawLine(x, y, x + 70 + any(120), y, 1 + any(3));
        }
        for (int i = 0; i < 6; ++i) {
            const int x = 70 + any(width - 140), y = 70 + any(height - 140);
            vectorize_test::FillInk(x, y, x + 4 + any(30), y + 4 + any(30));
        }
        for (int round = 0; round < 48; ++round) {
            const auto& r = rows[size_t(any(int(rows.size())))];
            PixelAccess.ViewRect = {0, 0, width - 1, height - 1};
            PixelAccess.ActiveColorIndex = round % 4 == 3 ? 0 : -1;
            VectorizationSettings.MaxArrowheadLength = round % 3 == 0 ? 20 + any(20) : 40 + any(60);
            const int dx = any(9) - 4;
            const bool reversed = round % 2 == 1;
            int x1 = reversed ? r[1] - dx : r[0] + dx, x2 = reversed ? r[0] + dx : r[1] - dx;
            int y1 = r[2], y2 = r[2];
            if (round % 4 >= 2) { // along a column instead: its sides read along the rows
                const auto& c = columns[size_t(any(int(columns.size())))];
                x1 = x2 = c[0];
                y1 = reversed ? c[2] - dx : c[1] + dx;
                y2 = reversed ? c[1] + dx : c[2] - dx;
            }
            const int found = ProbeAsThePlainFormDoes(x1, y1, x2, y2, sheet, round);
            ASSERT_FALSE(HasFailure());
            withHeads += found != 0 ? 1 : 0;
        }
        ReleaseRasterImageHandle();
    }
    EXPECT_GT(withHeads, 3); // the rows do give heads to compare
}

// Long probes: the ends' first widths measured first and the rest only where a head may lie, and
// probes lying well inside the view, whose sides take all their steps. Long strokes with heads at
// one, both or neither end, through junctions and blots, in every direction, views that hold the
// whole probe or cut it, either bit value as ink; the same ends found and the same pixel tested
// last as the probe testing each pixel in turn.
TEST_F(ArrowProbeTest, LongProbesGiveWhatTestingEachPixelGives) {
    std::mt19937 random(43);
    const auto any = [&](int n) { return int(random() % unsigned(n)); };
    const int width = 900, height = 700;
    int withHeads = 0, probes = 0;
    for (int sheet = 0; sheet < 3; ++sheet) {
        Open(width, height);
        struct Stroke {
            int x1, y1, x2, y2;
        };
        std::vector<Stroke> strokes;
        for (int i = 0; i < 16; ++i) {
            const double a = any(360) * kRadiansPerDegree, length = 120 + any(500);
            const int x1 = 90 + any(width - 180), y1 = 90 + any(height - 180);
            const int x2 = std::clamp(int(x1 + length * std::cos(a)), 70, width - 70);
            const int y2 = std::clamp(int(y1 + length * std::sin(a)), 70, height - 70);
            vectorize_test::DrawLine(x1, y1, x2, y2, 1 + any(6));
            const double n = std::max(1.0, std::hypot(x2 - x1, y2 - y1));
            if (any(2) == 0) Arrowhead(x2, y2, (x2 - x1) / n, (y2 - y1) / n, 14 + any(26), 8 + any(12));
            if (any(3) == 0) Arrowhead(x1, y1, (x1 - x2) / n, (y1 - y2) / n, 14 + any(26), 8 + any(12));
            strokes.push_back({x1, y1, x2, y2});
        }
        for (int i = 0; i < 6; ++i) {
            const int x = 60 + any(width - 120), y = 60 + any(height - 120);
            vectorize_test::FillInk(x, y, x + 4 + any(20), y + 4 + any(20));
        }
        for (int round = 0; round < 60; ++round) {
            const Stroke& s = strokes[size_t(any(int(strokes.size())))];
            const bool whole = round % 3 != 2;
            const int left = whole ? 0 : any(width / 2), top = whole ? 0 : any(height / 2);
            PixelAccess.ViewRect =
                whole ? platform::gdi::Rect{0, 0, width - 1, height - 1}
                      : platform::gdi::Rect{left, top, left + 100 + any(width), top + 100 + any(height)};
            PixelAccess.ActiveColorIndex = round % 5 == 4 ? 0 : -1;
            VectorizationSettings.MaxArrowheadLength = round % 4 == 0 ? 20 + any(20) : 40 + any(60);
            // The stroke's ends, or a little short of or beyond them.
            const int dx = any(7) - 3, dy = any(7) - 3;
            const int found =
                ProbeAsThePlainFormDoes(s.x1 + dx, s.y1 + dy, s.x2 - dx, s.y2 - dy, sheet, round);
            ASSERT_FALSE(HasFailure());
            withHeads += found != 0 ? 1 : 0;
            ++probes;
        }
        ReleaseRasterImageHandle();
    }
    EXPECT_GT(withHeads, 0);
    EXPECT_LT(withHeads, probes); // and ends without heads
}

// Draws the widths across the walk from (x1, y1) to (x2, y2) (upper end first) pixel by pixel as
// the probe measures them, from the first end inwards or from the far end; the steps past the list
// are 1 wide. The ink across the walk lies on both sides alike, or all on one (side -1 or 1): up
// and down beside a walk along a row, along the row beside one down a column, on the other
// diagonal beside a diagonal.
void DrawWidthsAlong(int x1, int y1, int x2, int y2, const std::vector<int>& widths, bool atFar,
                     int side = 0) {
    const int dx = x2 - x1, dy = y2 - y1;
    const int major = std::max(std::abs(dx), std::abs(dy)), minor = std::min(std::abs(dx), std::abs(dy));
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int sx = dx >= 0 ? 1 : -1, sy = dy >= 0 ? 1 : -1;
    const int ax = minor == major ? -sx : (xMajor ? 0 : 1), ay = minor == major ? sy : (xMajor ? 1 : 0);
    for (int i = 0; i <= major; ++i) {
        const int k = (2 * minor * i + major) / (2 * major); // the walk's steps along the minor axis
        const int x = x1 + (xMajor ? i : k) * sx, y = y1 + (xMajor ? k : i) * sy;
        const size_t fromEnd = size_t(atFar ? major - i : i);
        const int width = fromEnd < widths.size() ? widths[fromEnd] : 1;
        const int a = side < 0 ? 0 : side > 0 ? width - 1 : (width - 1) / 2;
        for (int s = -(width - 1 - a); s <= a; ++s)
            PutRasterPixel(x + s * ax, y + s * ay, 0, WorkingRaster.RasterBits);
    }
}

// A head as long as the setting of 27 allows, from a rise at its second width: the end's own width
// of 3 keeps the rise from starting at the end, which would make the head a width too long. A long
// probe judges its ends from their first widths before measuring on; the far end's own width is
// among them, not taken for 0 (which let the rise start at the end and threw the head away).
TEST_F(ArrowProbeTest, AnEndWiderThanItsHeadsTipKeepsTheHead) {
    std::vector<int> afterWiderEnd = {3, 2, 2};
    afterWiderEnd.resize(22, 1);
    for (int v = 3; v <= 8; ++v)
        afterWiderEnd.push_back(v);
    struct Case {
        const char* name;
        int x1, y1, x2, y2; // the walk, upper end first
        bool atFar;
    };
    const Case cases[] = {
        {"row, at the far end", 100, 150, 200, 150, true},
        {"column, at the far end", 200, 70, 200, 170, true},
        {"row, at the first end", 100, 150, 200, 150, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseRasterImageHandle();
        Open(400, 300);
        DrawWidthsAlong(c.x1, c.y1, c.x2, c.y2, afterWiderEnd, c.atFar);
        VectorizationSettings.MaxArrowheadLength = 27;
        EXPECT_EQ(ProbeArrowheads(c.x1, c.y1, c.x2, c.y2), c.atFar ? 2 : 1);
        EXPECT_EQ(arrow_reference::ProbeArrowheads(c.x1, c.y1, c.x2, c.y2), c.atFar ? 2 : 1);
    }
}

// Heads drawn pixel by pixel as the probe measures them, the line elsewhere one pixel wide. Their
// bases are 7 wide, the least a head on a line of usual width 1 can be, at the first and the last
// width a base may lie at (the 8th and the 39th from the end), at two thirds of a short walk, in
// walks whose two ends' steps overlap or just meet, and within the reach of the smallest setting
// that holds the head, and a few pixels inside the sheet's edge; along rows both ways, columns,
// diagonals and slopes, the ink across on both sides or on one, at either end. Each probe finds
// its head passing narrow ends over as when it measures every end, as when it looks at each end's
// steps apart, and as when it measures the ends of probes near the edge.
TEST_F(ArrowProbeTest, HeadsAsNarrowAsAllowedAreFoundWhereverTheirBaseMayLie) {
    // The widths from the end inwards.
    std::vector<int> baseAt8 = {1, 2, 3, 4, 5, 5, 6, 6, 7};
    std::vector<int> baseAt39(10, 1);
    for (int k = 10; k <= 39; ++k)
        baseAt39.push_back(k == 39 ? 7 : 2 + (k - 10) / 6); // rises to 6 by 6s, then 7 at the 39th
    std::vector<int> baseAt27 = {1, 2};
    baseAt27.resize(23, 1);
    for (int v = 3; v <= 7; ++v)
        baseAt27.push_back(v); // 7 at the 27th, the last step within two thirds of a 41-step walk
    struct Case {
        const char* name;
        int x1, y1, x2, y2; // the walk, upper end first
        const std::vector<int>* widths;
        bool atFar;
        int maxHeadLength;
        int side = 0;
    };
    const Case cases[] = {
        {"row to the right, base at the 8th", 100, 150, 180, 150, &baseAt8, false, 64},
        {"row to the left, base at the 8th", 260, 150, 180, 150, &baseAt8, false, 64},
        {"row, base at the 39th", 100, 150, 190, 150, &baseAt39, false, 64},
        {"row, base at the 39th of the far end", 100, 150, 190, 150, &baseAt39, true, 64},
        {"short row, base at two thirds", 100, 150, 141, 150, &baseAt27, false, 64},
        {"short row, base at two thirds of the far end", 100, 150, 141, 150, &baseAt27, true, 64},
        {"row, all above, base at the 8th", 100, 150, 180, 150, &baseAt8, false, 64, -1},
        {"row, all below, base at the 39th", 100, 150, 190, 150, &baseAt39, false, 64, 1},
        {"column, base at the 8th", 200, 80, 200, 170, &baseAt8, false, 64},
        {"column, base at the 39th of the far end", 200, 80, 200, 170, &baseAt39, true, 64},
        {"short column, base at two thirds", 200, 80, 200, 121, &baseAt27, false, 64},
        {"short column, base at two thirds of the far end", 200, 80, 200, 121, &baseAt27, true, 64},
        {"short row to the left, base at two thirds of the far end", 241, 150, 200, 150, &baseAt27, true, 64},
        {"short diagonal, base at two thirds", 100, 70, 141, 111, &baseAt27, false, 64},
        {"short steep slope, base at two thirds of the far end", 180, 70, 190, 111, &baseAt27, true, 64},
        {"short shallow slope, base at two thirds", 100, 120, 141, 126, &baseAt27, false, 64},
        {"row of 79, base at the 39th of the far end", 100, 150, 179, 150, &baseAt39, true, 64},
        {"column of 79, base at the 39th", 200, 80, 200, 159, &baseAt39, false, 64},
        {"column, all to the left, base at the 8th", 200, 80, 200, 170, &baseAt8, false, 64, -1},
        {"column, all to the right, base at the 39th", 200, 80, 200, 170, &baseAt39, false, 64, 1},
        {"diagonal, all to one side, base at the 8th", 100, 70, 190, 160, &baseAt8, false, 64, -1},
        {"diagonal, all to the other side, base at the 8th", 100, 70, 190, 160, &baseAt8, false, 64, 1},
        {"diagonal down to the right, base at the 39th", 100, 70, 190, 160, &baseAt39, false, 64},
        {"diagonal down to the left, base at the 8th of the far end", 260, 70, 170, 160, &baseAt8, true, 64},
        {"shallow slope, base at the 39th", 100, 120, 190, 140, &baseAt39, false, 64},
        {"shallow slope, base at the 8th of the far end", 100, 120, 190, 140, &baseAt8, true, 64},
        {"steep slope, base at the 39th of the far end", 180, 70, 200, 160, &baseAt39, true, 64},
        {"steep slope, base at the 8th", 180, 70, 200, 160, &baseAt8, false, 64},
        {"steep slope, all to the left, base at the 8th", 180, 70, 200, 160, &baseAt8, false, 64, -1},
        {"shallow slope, all above, base at the 8th", 100, 120, 190, 140, &baseAt8, false, 64, -1},
        {"the smallest setting that holds the head", 100, 150, 180, 150, &baseAt8, false, 9},
        {"row near the top edge, base at the 8th", 100, 10, 180, 10, &baseAt8, false, 64},
        {"column near the left edge, base at the 39th of the far end", 9, 80, 9, 170, &baseAt39, true, 64},
        {"row near the top edge, all below, base at the 8th", 100, 10, 180, 10, &baseAt8, false, 64, 1},
        {"column near the left edge, all to the left, base at the 39th", 9, 80, 9, 170, &baseAt39, false, 64,
         -1},
        {"diagonal near the bottom edge, base at the 8th of the far end", 100, 200, 190, 290, &baseAt8, true,
         64},
        {"short row near the right edge, base at two thirds", 350, 150, 391, 150, &baseAt27, false, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseRasterImageHandle();
        Open(400, 300);
        DrawWidthsAlong(c.x1, c.y1, c.x2, c.y2, *c.widths, c.atFar, c.side);
        VectorizationSettings.MaxArrowheadLength = c.maxHeadLength;
        const int expected = c.atFar ? 2 : 1;
        EXPECT_EQ(ProbeAsThePlainFormDoes(c.x1, c.y1, c.x2, c.y2, 0, 0), expected);
    }
}

// Passing narrow ends over against measuring them: random sheets of thin and thick strokes in
// every direction, with heads as narrow and short as may be found and wider ones, blots and
// specks; probes of every length from their ends or a little off them, settings whose reach is
// shorter than the widths a base may lie at, either bit value as ink. The same ends found and the
// same pixel tested last as measuring every end and as testing each pixel, as a long probe
// measuring the first widths of an end passed over, and as a short one looking at each end's
// steps apart.
TEST_F(ArrowProbeTest, PassingNarrowEndsOverGivesWhatMeasuringThemGives) {
    std::mt19937 random(53);
    const auto any = [&](int n) { return int(random() % unsigned(n)); };
    const int width = 700, height = 500;
    int withHeads = 0, probes = 0;
    for (int sheet = 0; sheet < 4; ++sheet) {
        Open(width, height);
        struct Stroke {
            int x1, y1, x2, y2;
        };
        std::vector<Stroke> strokes;
        for (int i = 0; i < 24; ++i) {
            // Rows, columns and diagonals half the time, any direction otherwise.
            const double a = (any(2) == 0 ? 45 * any(8) : any(360)) * kRadiansPerDegree;
            const double length = 20 + any(160);
            const int x1 = 90 + any(width - 180), y1 = 90 + any(height - 180);
            const int x2 = std::clamp(int(std::lround(x1 + length * std::cos(a))), 70, width - 70);
            const int y2 = std::clamp(int(std::lround(y1 + length * std::sin(a))), 70, height - 70);
            vectorize_test::DrawLine(x1, y1, x2, y2, 1 + any(any(2) == 0 ? 2 : 6));
            const double n = std::max(1.0, std::hypot(x2 - x1, y2 - y1));
            const auto head = [&](int x, int y, double ux, double uy) {
                Arrowhead(x, y, ux, uy, 9 + any(30), 6 + any(any(2) == 0 ? 4 : 14));
            };
            if (any(2) == 0) head(x2, y2, (x2 - x1) / n, (y2 - y1) / n);
            if (any(3) == 0) head(x1, y1, (x1 - x2) / n, (y1 - y2) / n);
            strokes.push_back({x1, y1, x2, y2});
        }
        for (int i = 0; i < 5; ++i) {
            const int x = 70 + any(width - 140), y = 70 + any(height - 140);
            vectorize_test::FillInk(x, y, x + 3 + any(12), y + 3 + any(12));
        }
        for (int i = 0; i < 300; ++i)
            PutRasterPixel(any(width), any(height), 0, WorkingRaster.RasterBits);
        for (int round = 0; round < 80; ++round) {
            const Stroke& s = strokes[size_t(any(int(strokes.size())))];
            PixelAccess.ViewRect = {0, 0, width - 1, height - 1};
            PixelAccess.ActiveColorIndex = round % 5 == 4 ? 0 : -1;
            VectorizationSettings.MaxArrowheadLength = round % 4 == 0 ? 6 + any(24) : 30 + any(70);
            const int dx = any(9) - 4, dy = any(9) - 4;
            const bool reversed = round % 2 == 1;
            const int x1 = reversed ? s.x2 - dx : s.x1 + dx, y1 = reversed ? s.y2 - dy : s.y1 + dy;
            const int x2 = reversed ? s.x1 + dx : s.x2 - dx, y2 = reversed ? s.y1 + dy : s.y2 - dy;
            const int found = ProbeAsThePlainFormDoes(x1, y1, x2, y2, sheet, round);
            ASSERT_FALSE(HasFailure());
            withHeads += found != 0 ? 1 : 0;
            ++probes;
        }
        ReleaseRasterImageHandle();
    }
    EXPECT_GT(withHeads, 10);
    EXPECT_LT(withHeads, probes);
}

// A long probe passes over an end with no ink wide enough for a head's base, yet that end's first
// widths count towards the other end's usual width: 100 steps, 4 wide for the first 46 and 2 wide
// on to a head of base 12 at the far end. Counted with them the usual width is 4 by one width (any
// one left out would make it 2), and a head must be wider than three times that: none. With the
// first 46 steps 2 wide as well the head is found.
// Along a row and down a column, the head at either end; the same as measuring both ends' first
// widths and as testing each pixel.
TEST_F(ArrowProbeTest, AnEndPassedOverCountsTowardsTheOtherEndsUsualWidth) {
    const int head[15] = {2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 12, 12}; // from its tip
    struct Case {
        int x1, y1, x2, y2;
        bool headFirst;
    };
    for (const Case c : {Case{100, 200, 200, 200, false}, Case{100, 200, 200, 200, true},
                         Case{200, 100, 200, 200, false}, Case{200, 100, 200, 200, true}}) {
        for (const int firstWidth : {4, 2}) {
            SCOPED_TRACE(testing::Message()
                         << c.x1 << " " << c.y1 << " " << c.headFirst << " " << firstWidth);
            std::vector<int> widths(101, 2); // from the end without the head
            for (int i = 0; i <= 45; ++i)
                widths[size_t(i)] = firstWidth;
            for (int k = 0; k < 15; ++k)
                widths[size_t(100 - k)] = head[k];
            ReleaseRasterImageHandle();
            Open(400, 400);
            DrawWidthsAlong(c.x1, c.y1, c.x2, c.y2, widths, c.headFirst);
            PixelAccess.ViewRect = {0, 0, 399, 399};
            VectorizationSettings.MaxArrowheadLength = 64;
            const int found = ProbeAsThePlainFormDoes(c.x1, c.y1, c.x2, c.y2, 0, 0);
            EXPECT_EQ(found, firstWidth == 4 ? 0 : c.headFirst ? 1 : 2);
        }
    }
}

// The arrow step passes its narrow ends over without measuring even their last step, but leaves
// the pixel tested last where probing each segment on its own leaves it: random sheets of strokes
// with and without heads, segments along them, near the sheet's edge, into blots, shorter than
// the step takes and ending the table in every way, either bit value as ink. The same arrow types
// and the same pixel tested last as the step measuring every end, as testing each pixel, and as
// measuring the ends of probes near the sheet's edge.
TEST_F(ArrowProbeTest, TheArrowStepLeavesWhatProbingEachSegmentLeaves) {
    std::mt19937 random(59);
    const auto any = [&](int n) { return int(random() % unsigned(n)); };
    const int width = 600, height = 400;
    for (int sheet = 0; sheet < 12; ++sheet) {
        ReleaseRasterImageHandle();
        Open(width, height);
        SegmentTable.SegmentPointCount = 0;
        const int segments = 1 + any(12);
        for (int i = 0; i < segments; ++i) {
            if (any(4) == 0) {
                // A line along a row running a few pixels into a blot: its last width reaches the
                // blot's edge neither way, so the pixel tested last is ink.
                const int x = 80 + any(220), y = 100 + any(200), x2 = x + 30 + any(70);
                vectorize_test::DrawLine(x, y, x2, y, 1 + any(3));
                vectorize_test::FillInk(x2 - 4, y - 70, x2 + 70, y + 70);
                PutSegment(x, y, x2, y);
                continue;
            }
            const double a = (any(2) == 0 ? 90 * any(4) : any(360)) * kRadiansPerDegree;
            const double length = 15 + any(150);
            // Mostly well inside the sheet, now and then near its edge or at it.
            const int margin = any(4) == 0 ? (any(2) == 0 ? 5 : 20) : 90;
            const int x1 = margin + any(width - 2 * margin), y1 = margin + any(height - 2 * margin);
            const int x2 = std::clamp(int(std::lround(x1 + length * std::cos(a))), 2, width - 3);
            const int y2 = std::clamp(int(std::lround(y1 + length * std::sin(a))), 2, height - 3);
            vectorize_test::DrawLine(x1, y1, x2, y2, 1 + any(4));
            const double n = std::max(1.0, std::hypot(x2 - x1, y2 - y1));
            if (any(2) == 0 && margin > 5)
                Arrowhead(x2, y2, (x2 - x1) / n, (y2 - y1) / n, 14 + any(20), 8 + any(10));
            PutSegment(x1, y1, x2, y2);
        }
        SortTable();
        PixelAccess.ActiveColorIndex = sheet % 3 == 2 ? 0 : -1;
        int index[2] = {}, types[2][32] = {};
        platform::gdi::ColorRef colour[2] = {};
        for (int way : {0, 1}) {
            for (int p = 1; p <= SegmentTable.SegmentPointCount; ++p)
                SegmentTable.arrowType[p] = 0;
            PixelAccess.LastTestedIndex = -7;
            PixelAccess.LastTestedColor = 7;
            if (way == 0)
                MarkArrowLines();
            else
                arrow_reference::MarkArrowLines();
            index[way] = PixelAccess.LastTestedIndex;
            colour[way] = PixelAccess.LastTestedColor;
            for (int p = 1; p <= SegmentTable.SegmentPointCount; ++p)
                types[way][p] = SegmentTable.arrowType[p];
        }
        ASSERT_EQ(index[0], index[1]) << "sheet " << sheet;
        ASSERT_EQ(colour[0], colour[1]) << "sheet " << sheet;
        for (int p = 1; p <= SegmentTable.SegmentPointCount; ++p)
            ASSERT_EQ(types[0][p], types[1][p]) << "sheet " << sheet << " point " << p;
    }
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());
}

// A narrow segment a few pixels above the sheet's bottom edge, ending on ink that runs down to
// the edge: its probe is passed over, yet the step tests the pixel its last width tests last, the
// edge's ink, as when it measures the segment's widths, when it tests each pixel and as the
// segment's probe on its own. After a segment ending on paper, and alone, either bit value as ink.
TEST_F(ArrowProbeTest, TheArrowStepTestsTheLastPixelOfANarrowSegmentNearTheEdge) {
    for (const bool after : {false, true}) {
        for (const int active : {-1, 0}) {
            SCOPED_TRACE(testing::Message() << after << " " << active);
            ReleaseRasterImageHandle();
            Open(400, 300);
            SegmentTable.SegmentPointCount = 0;
            if (after) {
                vectorize_test::DrawLine(100, 150, 200, 150, 3);
                PutSegment(100, 150, 200, 150);
            }
            vectorize_test::DrawLine(100, 292, 200, 292, 3);
            vectorize_test::FillInk(196, 292, 204, 299);
            PutSegment(100, 292, 200, 292);
            SortTable();
            PixelAccess.ActiveColorIndex = active;
            int index[2] = {}, colour[2] = {};
            for (int way : {0, 1}) {
                PixelAccess.LastTestedIndex = -7;
                PixelAccess.LastTestedColor = 7;
                if (way == 0)
                    MarkArrowLines();
                else
                    arrow_reference::MarkArrowLines();
                index[way] = PixelAccess.LastTestedIndex;
                colour[way] = int(PixelAccess.LastTestedColor);
                EXPECT_EQ(SegmentTable.arrowType[1], 0);
            }
            // And as the probe of the segment on its own leaves it.
            EXPECT_EQ(ProbeAsThePlainFormDoes(100, 292, 200, 292, after, active), 0);
            EXPECT_EQ(PixelAccess.LastTestedIndex, index[1]);
            EXPECT_NE(index[1], -7);
            EXPECT_EQ(index[0], index[1]);
            EXPECT_EQ(colour[0], colour[1]);
        }
    }
}

using ArrowJunctionTest = RunFixture;

// The other end of a segment leaving (x, y) at `degrees` from the direction (dx, dy).
struct Ray {
    double x, y;
};
Ray Away(double x, double y, double dx, double dy, double degrees, double length) {
    const double n = std::hypot(dx, dy), a = degrees * kRadiansPerDegree;
    const double ux = dx / n, uy = dy / n;
    return {x + length * (ux * std::cos(a) - uy * std::sin(a)),
            y + length * (ux * std::sin(a) + uy * std::cos(a))};
}

TEST_F(ArrowJunctionTest, AnEndIsTakenAwayWhenAnotherSegmentRunsBackAlongTheCandidate) {
    // The candidate runs from P (100, 100) to Q (160, 100); "back along" P is towards Q, and
    // back along Q towards P.
    struct Other {
        bool atQ;
        double degrees; // from the direction back along the candidate
        double offset;  // of the other segment's end from the candidate's end, in x
        int16_t kind;
    };
    struct Case {
        const char* name;
        int code;
        std::vector<Other> others;
        int kept;
    };
    const Case cases[] = {
        {"nothing else at the head", 1, {}, 1},
        {"a line leaving the head at 20 degrees", 1, {{false, 20, 0, 1}}, 0},
        {"a line leaving the head at 45 degrees", 1, {{false, 45, 0, 1}}, 1},
        {"just inside 30 degrees", 1, {{false, 29, 0, 1}}, 0},
        {"just outside 30 degrees", 1, {{false, 31, 0, 1}}, 1},
        {"a line going on beyond the head", 1, {{false, 180, 0, 1}}, 1},
        {"an end 0.9 pixels off", 1, {{false, 10, 0.9, 1}}, 0},
        {"an end a whole pixel off", 1, {{false, 10, 1.0, 1}}, 1},
        {"a dropped segment", 1, {{false, 10, 0, 5}}, 1},
        {"a segment that is no candidate", 1, {{false, 10, 0, 0}}, 1},
        {"the far end", 2, {{true, 15, 0, 1}}, 0},
        {"a junction at the far end only does not take the first", 1, {{true, 15, 0, 1}}, 1},
        {"both heads, a junction at the first end", 3, {{false, 15, 0, 1}}, 2},
        {"both heads, a junction at the far end", 3, {{true, 15, 0, 1}}, 1},
        {"both heads, junctions at both ends", 3, {{false, 15, 0, 1}, {true, 15, 0, 1}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegmentTable.SegmentPointCount = 0;
        const int candidate = PutSegment(100, 100, 160, 100);
        for (const Other& o : c.others) {
            const double ex = (o.atQ ? 160 : 100) + o.offset, ey = 100;
            const Ray far = o.atQ ? Away(ex, ey, -1, 0, o.degrees, 40) : Away(ex, ey, 1, 0, o.degrees, 40);
            PutSegment(ex, ey, far.x, far.y, o.kind);
        }
        SortTable();
        EXPECT_EQ(ConfirmArrowheads(candidate, c.code), c.kept);
        EXPECT_EQ(IgnoreArrowLine(candidate, c.code), c.kept == 0 ? 1 : 0);
    }
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());
}

// Directions either side of the 180/-180 seam are compared round the full circle: -179 against
// 179 is two degrees apart, not 358.
TEST_F(ArrowJunctionTest, DirectionsAcrossTheSeamAreComparedRoundTheCircle) {
    struct Case {
        const char* name;
        double x1, y1, x2, y2; // the candidate, put upper end first
        int code;
        double arriving; // direction in which the other segment arrives at the head end
        int kept;
    };
    // Heads at (100, 100): the candidates point out through it at about -179 and +179 degrees.
    const Case cases[] = {
        {"-179 against 179", 100, 100, 160, 101, 1, 179.0, 0},
        {"179 against -179", 160, 99, 100, 100, 2, -179.0, 0},
        {"-179 against -150", 100, 100, 160, 101, 1, -150.0, 0},
        {"-179 against 150: 31 degrees round the seam", 100, 100, 160, 101, 1, 150.0, 1},
        {"179 against -150: 31 degrees round the seam", 160, 99, 100, 100, 2, -150.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegmentTable.SegmentPointCount = 0;
        const int candidate = PutSegment(c.x1, c.y1, c.x2, c.y2);
        const double a = c.arriving * kRadiansPerDegree;
        PutSegment(100, 100, 100 - 40 * std::cos(a), 100 - 40 * std::sin(a));
        SortTable();
        EXPECT_EQ(ConfirmArrowheads(candidate, c.code), c.kept);
    }
}

// A dropped segment or one that is no candidate is left alone; code 0 asks nothing.
TEST_F(ArrowJunctionTest, OnlyCandidatesCanBecomeArrowLines) {
    for (int16_t kind : {int16_t(0), int16_t(5), int16_t(12)}) {
        SegmentTable.SegmentPointCount = 0;
        const int p = PutSegment(100, 100, 160, 100, kind);
        SortTable();
        EXPECT_EQ(IgnoreArrowLine(p, 1), 1) << kind;
    }
    SegmentTable.SegmentPointCount = 0;
    const int p = PutSegment(100, 100, 160, 100);
    SortTable();
    EXPECT_EQ(IgnoreArrowLine(p, 0), 0);
}

} // namespace
