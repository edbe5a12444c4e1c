// Open curves of a page fitted with arcs when arcs are asked for: a quarter and a half circle
// become one arc each, on the circle they were drawn on; straight and tiny pieces become lines; an
// S-bend becomes arcs that meet; the arc writer's straight case.
#include "pdf_test_support.h"

#include "core/geometry/primitives.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "pdf/pdf_content.h"
#include "pdf/pdf_curves.h"
#include "platform/ui/message_box.h"
#include "tests/support/drawing_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pdf;

namespace {

// The tests feed small content strings to InterpretPdfContent and check the records it leaves in
// the vector work file, read back through Records(). That work file is shared within a test, so a
// test that reads more than one string calls ResetVectorWorkFile before each further read, or the
// counts would include the previous string's records.
class PdfCurvesTest : public morvanta::test::DrawingFixture {
  protected:
    void SetUp() override {
        // The base set-up runs first because dir, used for the path below, is inherited from it.
        DrawingFixture::SetUp();
        platform::ui::SetMessageBoxEcho(false);
        ApplicationDefaults.OcrTextFilePath = dir / "ocrtemp.txt";
    }
    // The document is never opened and the object is a default one, so a content string must stand
    // alone, with path, colour and stroke operators only. The result is the interpreter's status,
    // 0 on success.
    static int Read(const std::string& content, bool arcs) {
        PdfDocument none;
        PdfContentOptions o;
        o.makeArcs = arcs;
        return InterpretPdfContent(none, content, PdfObject{}, o);
    }
};

// A circle's Bézier quarters of radius r round (cx, cy) on the page, from angle a0 by quarter turns.
std::string Quarters(double cx, double cy, double r, int first, int count) {
    // The usual handle length for a quarter circle, 4/3 (sqrt 2 - 1) times the radius; for r = 50
    // it is 27.614.
    const double k = 0.5522847498 * r;
    std::string s;
    char buf[256];
    for (int q = first; q < first + count; ++q) {
        const double a = q * M_PI / 2, b = a + M_PI / 2;
        const PointD p0{cx + r * std::cos(a), cy + r * std::sin(a)}, p3{cx + r * std::cos(b), cy + r * std::sin(b)};
        // Each control point lies on the tangent at its end of the quarter: forward from p0,
        // backward from p3. This keeps joined quarters smooth.
        const PointD c1{p0.x - k * std::sin(a), p0.y + k * std::cos(a)};
        const PointD c2{p3.x + k * std::sin(b), p3.y - k * std::cos(b)};
        // Only the first quarter moves the pen. A second "m" would start a new subpath and split
        // the curve into separate pieces.
        if (q == first) {
            std::snprintf(buf, sizeof buf, "%.6f %.6f m ", p0.x, p0.y);
            s += buf;
        }
        std::snprintf(buf, sizeof buf, "%.6f %.6f %.6f %.6f %.6f %.6f c ", c1.x, c1.y, c2.x, c2.y, p3.x, p3.y);
        s += buf;
    }
    // The path is stroked without being closed, so it stays an open curve.
    return s + "S";
}

// An arc takes two records: part 1 holds the centre in x1, y1 and the radius in x2, part 2 holds
// the two ends. The centre (100, 100) on the page is (100, 692) in raster pixels.
TEST_F(PdfCurvesTest, ArcsOfBezierCirclesComeOutAsOneArcOnTheirCircle) {
    struct Case {
        const char* name;
        int first, count;
        PointD from, to; // raster pixels (y = 792 - y)
    };
    // Three quarters from first = 1 start at 90 degrees, page (100, 150), raster (100, 642), and
    // end at 360 degrees, page (150, 100), raster (150, 692).
    const Case cases[] = {
        {"a quarter", 0, 1, {150, 692}, {100, 642}},
        {"a half of two quarters", 0, 2, {150, 692}, {50, 692}},
        {"three quarters", 1, 3, {100, 642}, {150, 692}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        ASSERT_EQ(Read(Quarters(100, 100, 50, c.first, c.count), true), 0);
        const std::vector<VectorRecord> r = Records();
        // A dump of the records, shown only when the count is wrong.
        std::string all;
        for (const VectorRecord& v : r)
            all += std::to_string(v.type) + " " + std::to_string(v.x1) + " " + std::to_string(v.y1) + " " +
                   std::to_string(v.x2) + " " + std::to_string(v.y2) + "\n";
        // This has to stop the test on failure, since r[0] and r[1] are indexed below.
        ASSERT_EQ(r.size(), 2u) << all;
        EXPECT_EQ(r[0].type, kVectorArc);
        EXPECT_EQ(r[0].part, 1);
        EXPECT_EQ(r[1].part, 2);
        EXPECT_NEAR(r[0].x1, 100, 0.1);
        EXPECT_NEAR(r[0].y1, 692, 0.1);
        EXPECT_NEAR(r[0].x2, 50, 0.1);
        // The record's ends are the curve's, in the order the arc runs.
        const PointD a{r[1].x1, r[1].y1}, b{r[1].x2, r[1].y2};
        // The ends may be stored in either order, so the stored end that matches the curve's start
        // decides which is compared with which.
        const bool direct = std::hypot(a.x - c.from.x, a.y - c.from.y) < 0.1;
        const PointD s = direct ? a : b, e = direct ? b : a;
        EXPECT_NEAR(s.x, c.from.x, 0.1);
        EXPECT_NEAR(s.y, c.from.y, 0.1);
        EXPECT_NEAR(e.x, c.to.x, 0.1);
        EXPECT_NEAR(e.y, c.to.y, 0.1);
    }
    // Without arcs asked for, the curves stay Béziers.
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    ASSERT_EQ(Read(Quarters(100, 100, 50, 0, 2), false), 0);
    const std::vector<VectorRecord> r = Records();
    // Two Béziers at two records each; with arcs on, the same half circle gave two records in all.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].type, kVectorBezier);
}

TEST_F(PdfCurvesTest, ArcsRunThroughTheMiddleOfTheCurve) {
    // The half circle's record, read back as an arc, passes the curve's middle point (50, 150 on
    // the page), not the other half.
    ASSERT_EQ(Read(Quarters(100, 100, 50, 0, 2), true), 0);
    const std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 2u);
    double mx = 0, my = 0;
    // The ends of a half circle lie opposite each other, so centre and radius fit both halves
    // alike. The order of the ends tells them apart, which is why they are passed on as stored.
    ASSERT_EQ(GetArcPointAt(r[0].x1, r[0].y1, r[0].x2, r[1].x1, r[1].y1, r[1].x2, r[1].y2, &mx, &my, 0.5), 0);
    // Halfway from 0 to 180 degrees is the top of the circle, raster (100, 642); the other half
    // would give (100, 742).
    EXPECT_NEAR(mx, 100, 0.2);
    EXPECT_NEAR(my, 642, 0.2);
}

TEST_F(PdfCurvesTest, StraightTinyAndBentPiecesTakeLinesAndArcs) {
    struct Case {
        const char* name;
        std::string content;
        int lines, arcs; // entities; -1: arcs at least two, lines at most one
    };
    const Case cases[] = {
        {"a straight curve: a line a chord pair", "0 0 m 10 0 20 0 30 0 c S", 3, 0},
        {"a tiny curve", "0 0 m 0.01 0.01 0.02 0.01 0.03 0 c S", 3, 0},
        {"an S-bend: arcs (a line where it turns)", "0 0 m 0 50 100 50 100 100 c S", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        ASSERT_EQ(Read(c.content, true), 0);
        // Entities are counted, not records: an arc adds one at its part 1, and its part 2 only
        // has its type checked.
        int lines = 0, arcs = 0;
        const std::vector<VectorRecord> r = Records();
        for (const VectorRecord& v : r) {
            if (v.type == kVectorLine) ++lines;
            else if (v.type == kVectorArc && v.part == 1) ++arcs;
            else EXPECT_EQ(v.type, kVectorArc);
        }
        if (c.lines >= 0) EXPECT_EQ(lines, c.lines);
        else EXPECT_LE(lines, 1);
        if (c.arcs >= 0) EXPECT_EQ(arcs, c.arcs);
        else EXPECT_GE(arcs, 2);
    }
    // An almost straight run of a huge radius is a line, from the end to the start.
    std::vector<std::pair<int16_t, PointD>> out;
    // Each record adds two entries, one per end, so a size of 2 below means a single record.
    // Returning true lets the writer go on.
    const PdfRecordSink sink = [&](int16_t t, PointD a, PointD b, int16_t) {
        out.push_back({t, a});
        out.push_back({t, b});
        return true;
    };
    // Start, middle, end, centre and radius of the arc. With a chord of 100 and a radius of 400000
    // the bulge is only 50 * 50 / 800000, about 0.003.
    EXPECT_EQ(EmitFittedArc({0, 0}, {50, 0.001}, {100, 0}, {50, -400000}, 400000, sink), 1);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].first, kVectorLine);
    EXPECT_EQ(out[0].second.x, 100);
    // A refused record ends the fitting.
    std::vector<PdfChord> chords;
    // The control points of a quarter circle round (100, 100) with radius 50, the handles rounded
    // to 27.6.
    const PointD quarter[4] = {{150, 100}, {150, 127.6}, {127.6, 150}, {100, 150}};
    AddBezierChords(quarter, 6, chords);
    EXPECT_FALSE(FitArcsToChords(chords, 90, [](int16_t, PointD, PointD, int16_t) { return false; }));
    // Dropping one chord makes the count odd. The sink still refuses everything, so a true result
    // shows that it was never called.
    chords.pop_back();
    EXPECT_TRUE(FitArcsToChords(chords, 90, [](int16_t, PointD, PointD, int16_t) { return false; }))
        << "an odd number of chords makes nothing";
}

// Reads with the curve settings as given.
int ReadWith(const std::string& content, bool circles, bool arcs) {
    PdfDocument none;
    PdfContentOptions o;
    o.makeCircles = circles;
    o.makeArcs = arcs;
    return InterpretPdfContent(none, content, PdfObject{}, o);
}

// Draws n straight segments through n + 1 points on a circle, with angles in degrees; from greater
// than to runs clockwise on the page. n must be above zero because it divides. Chords(100, 100,
// 40, 0, 180, 24) steps by 7.5 degrees from (140, 100) to (60, 100).
std::string Chords(double cx, double cy, double r, double from, double to, int n) {
    std::string s;
    char buf[96];
    for (int i = 0; i <= n; ++i) {
        const double a = (from + (to - from) * i / n) * M_PI / 180;
        std::snprintf(buf, sizeof buf, "%.4f %.4f %s ", cx + r * std::cos(a), cy + r * std::sin(a), i ? "l" : "m");
        s += buf;
    }
    return s + "S";
}

// Segments that follow each other in one colour form a chain, which is then reduced to arcs or
// fewer lines. The collinear case has only circles on and the half circle only arcs, so either
// switch alone is enough; with both off each segment keeps its own line.
TEST_F(PdfCurvesTest, ChainsOfLineSegmentsBecomeArcsAndFewerLines) {
    struct Case {
        const char* name;
        std::string content;
        bool circles, arcs;
        std::vector<std::string> records; // "type part x1 y1 x2 y2", rounded to 0.1
    };
    // The third of a circle starts at 90 degrees, page (200, 380), raster y 412, and ends at -30
    // degrees, page (269.28, 260), raster (269.3, 532).
    const std::vector<Case> cases = {
        {"a chord polyline of a half circle is an arc", Chords(100, 100, 40, 0, 180, 24), false, true,
         {"3 1 100 692 40 0", "3 2 140 692 60 692"}},
        {"a third of a circle the other way round", Chords(200, 300, 80, 90, -30, 20), false, true,
         {"3 1 200 492 80 0", "3 2 200 412 269.3 532"}},
        {"square corners stay lines", "0 0 m 100 0 l 100 100 l 0 100 l S", false, true,
         {"1 1 0 792 100 792", "1 1 100 792 100 692", "1 1 100 692 0 692"}},
        {"collinear segments are one line", "0 0 m 10 0 l 20 0 l 30 0 l S", true, false, {"1 1 0 792 30 792"}},
        {"one segment", "5 5 m 9 9 l S", true, true, {"1 1 5 787 9 783"}},
        {"a segment and its way back: one line", "0 0 m 10 0 l 0 0 l S", true, true, {"1 1 0 792 10 792"}},
        {"another colour is another chain", "0 0 m 10 0 l S 1 0 0 RG 10 0 m 20 0 l S", true, true,
         {"1 1 0 792 10 792", "1 1 10 792 20 792"}},
        {"without curve settings every segment is a line", "0 0 m 10 0 l 20 0 l S", false, false,
         {"1 1 0 792 10 792", "1 1 10 792 20 792"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        ASSERT_EQ(ReadWith(c.content, c.circles, c.arcs), 0);
        std::vector<std::string> got;
        for (const VectorRecord& v : Records()) {
            char line[160];
            // Rounds to a tenth, so 269.282 becomes 269.3. Adding 0.0 turns a negative zero into a
            // plain one, which %g would otherwise print as "-0".
            auto r = [](double x) { return std::round(x * 10) / 10 + 0.0; };
            std::snprintf(line, sizeof line, "%d %d %g %g %g %g", v.type, v.part, r(v.x1), r(v.y1), r(v.x2), r(v.y2));
            got.push_back(line);
        }
        // Only an expected arc that was also read as an arc gets the tolerant comparison. Anything
        // else falls through to the exact one, whose failure prints both lists.
        if (c.records.size() == 2 && c.records[0][0] == '3' && got.size() == 2 && got[1][0] == '3') {
            // An arc's ends may come in either order; its centre and radius are within a tenth.
            const std::vector<VectorRecord> r = Records();
            double x1, y1, x2, y2, cx, cy, rr, ax1, ay1, ax2, ay2;
            std::sscanf(c.records[0].c_str(), "3 1 %lf %lf %lf", &cx, &cy, &rr);
            std::sscanf(c.records[1].c_str(), "3 2 %lf %lf %lf %lf", &x1, &y1, &x2, &y2);
            EXPECT_NEAR(r[0].x1, cx, 0.1);
            EXPECT_NEAR(r[0].y1, cy, 0.1);
            EXPECT_NEAR(r[0].x2, rr, 0.1);
            ax1 = r[1].x1, ay1 = r[1].y1, ax2 = r[1].x2, ay2 = r[1].y2;
            // True when the first stored end is the expected start; otherwise the ends are
            // compared crosswise.
            const bool direct = std::hypot(ax1 - x1, ay1 - y1) < 0.2;
            EXPECT_NEAR(direct ? ax1 : ax2, x1, 0.2);
            EXPECT_NEAR(direct ? ay1 : ay2, y1, 0.2);
            EXPECT_NEAR(direct ? ax2 : ax1, x2, 0.2);
            EXPECT_NEAR(direct ? ay2 : ay1, y2, 0.2);
            continue;
        }
        EXPECT_EQ(got, c.records);
    }
    // The chain's records keep the colour they were drawn in.
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    // The two lines meet at (10, 0) and are collinear, so only the change of stroke colour keeps
    // them apart.
    ASSERT_EQ(ReadWith("0 0 1 RG 0 0 m 10 0 l S 1 0 0 RG 10 0 m 20 0 l S", true, true), 0);
    const std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].blue, 255);
    EXPECT_EQ(r[1].red, 255);
    EXPECT_EQ(r[1].blue, 0);
}

} // namespace
