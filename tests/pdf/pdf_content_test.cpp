// Reading a page's content into the drawing: paths by their painting into lines, dashes, polygons,
// solids, rings, Béziers and circles; stroked rings through the segment chain; the colour and
// line-state operators; the state stack and its bound; forms with their matrices and a form inside
// itself; our own writer's pages read back; hostile content read without harm.
#include "pdf_test_support.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"
#include "pdf/pdf_content.h"
#include "pdf/pdf_export.h"
#include "platform/ui/message_box.h"
#include "tests/support/drawing_fixture.h"
#include "vector_formats/state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

using namespace pdf;
using morvanta::test::ReadFileText;

namespace {

// Fixture for the tests below: Read runs a content string through the interpreter, which appends
// records to the shared vector work file, and Lines turns those records into short strings for
// comparing against a table. Records pile up from one Read to the next, so a test that reads more
// than once calls ResetVectorWorkFile in between.
class PdfContentTest : public morvanta::test::DrawingFixture {
  protected:
    void SetUp() override {
        DrawingFixture::SetUp();
        platform::ui::SetMessageBoxEcho(false);
        ApplicationDefaults.OcrTextFilePath = dir / "ocrtemp.txt"; // pages with text file it here
    }
    // Reads content on a Letter page at one pixel per point (y = 792 - y).
    static int Read(const std::string& content, PdfContentOptions o = {}, PdfContentReport* report = nullptr) {
        // The document is empty and the resources are a default object, so names in the content
        // such as /F1 or /Name have nothing to resolve to. Tests that need fonts, forms or colour
        // spaces build a whole PDF and go through InterpretPdfPage instead.
        PdfDocument none;
        return InterpretPdfContent(none, content, PdfObject{}, o, report);
    }
    // "type part x1 y1 x2 y2" for each record, coordinates rounded to 0.01.
    static std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (const VectorRecord& r : Records()) {
            // Large enough for the worst case: %g prints at most 13 characters, as in
            // -1.23457e+308, so four of them, two ints and the spaces stay under 80.
            char line[160];
            // Adding 0.0 turns a negative zero into a plain one. Without it a coordinate of -0.001
            // would round to -0 and print as "-0", which matches no expected string.
            auto v = [](double x) { return std::round(x * 100) / 100 + 0.0; };
            std::snprintf(line, sizeof line, "%d %d %g %g %g %g", r.type, r.part, v(r.x1), v(r.y1), v(r.x2),
                          v(r.y2));
            out.push_back(line);
        }
        return out;
    }
};

using Strings = std::vector<std::string>;

// Every row gives content and the exact records it must leave. With y = 792 - y, the rectangle 10
// 10 100 50 has its lower edge at 782 and its upper edge at 732, and it becomes four edges: part 1
// opens the figure and part 2 carries it on.
TEST_F(PdfContentTest, PathsBecomeTheRecordsTheirPaintingAsksFor) {
    // Four Bézier quarters round (100, 100) with radius 50; the control points lie 27.6142 = 50 *
    // 0.5523 past the centre lines. The path ends on its starting point, so it is a full ring even
    // without h. As a circle it is stored by its box: x 50 to 150, y 792 - 150 = 642 to 792 - 50 =
    // 742.
    const std::string circle = "150 100 m 150 127.6142 127.6142 150 100 150 c 72.3858 150 50 127.6142 50 100 c "
                               "50 72.3858 72.3858 50 100 50 c 127.6142 50 150 72.3858 150 100 c ";
    // An empty content marks the one row whose path, the 24-gon, is generated in the loop below.
    struct Case {
        const char* name;
        std::string content;
        bool circles, whiteRectangles;
        Strings records;
    };
    // In the matrix row (1, 1) is first doubled to (2, 2), then moved to (12, 22), giving y = 792
    // - 22 = 770; in the opposite order x would be 22. A Bézier takes two records: part 1 holds
    // the start and the first control point, part 2 the second control point and the end. That is
    // why v shows its start twice (0 792 0 792) and y its end twice (50 792 50 792).
    const std::vector<Case> cases = {
        {"a filled rectangle in a colour", "0 0 1 rg 10 10 100 50 re f", false, false,
         {"26 1 10 782 110 782", "26 2 110 782 110 732", "26 2 110 732 10 732", "26 2 10 732 10 782"}},
        {"a filled rectangle in the paper colour", "1 1 1 rg 10 10 100 50 re f", false, false, {}},
        {"kept when white rectangles are loaded", "1 1 1 rg 10 10 100 50 re f", false, true,
         {"26 1 10 782 110 782", "26 2 110 782 110 732", "26 2 110 732 10 732", "26 2 10 732 10 782"}},
        {"a closed triangle stroked", "10 10 m 50 10 l 30 40 l h S", false, false,
         {"24 1 10 782 50 782", "24 2 50 782 30 752", "24 2 30 752 10 782"}},
        {"the same with curves on: too short for a circle", "10 10 m 50 10 l 30 40 l h S", true, false,
         {"24 1 10 782 50 782", "24 2 50 782 30 752", "24 2 30 752 10 782"}},
        {"an open path: one line a segment", "0 0 m 10 0 l 10 10 l S", false, false,
         {"1 1 0 792 10 792", "1 1 10 792 10 782"}},
        {"s on two open subpaths strokes both unclosed", "0 0 m 10 0 l 20 20 m 30 20 l s", false, false,
         {"1 1 0 792 10 792", "1 1 20 772 30 772"}},
        {"s on one closes it", "0 0 m 10 0 l 10 10 l s", false, false,
         {"24 1 0 792 10 792", "24 2 10 792 10 782", "24 2 10 782 0 792"}},
        {"a clipping rectangle leaves nothing", "10 10 50 50 re W n", false, false, {}},
        {"the later matrix applies first", "1 0 0 1 10 20 cm 2 0 0 2 0 0 cm 1 1 m 2 1 l S", false, false,
         {"1 1 12 770 14 770"}},
        {"an open curve is a Bezier", "0 0 m 10 10 20 10 30 0 c S", false, false,
         {"6 1 0 792 10 782", "6 2 20 782 30 792"}},
        {"v and y take the current point and the end", "0 0 m 20 10 30 0 v 40 10 50 0 y S", false, false,
         {"6 1 0 792 0 792", "6 2 20 782 30 792", "6 1 30 792 40 782", "6 2 50 792 50 792"}},
        {"four quarters stroked with circles on", circle + "S", true, false, {"2 1 50 642 150 742"}},
        {"filled: a solid circle", circle + "f", true, false, {"22 1 50 642 150 742"}},
        {"with circles off: a poly-Bezier", circle + "S", false, false,
         {"27 1 150 692 150 664.39", "27 2 127.61 642 100 642", "27 1 100 642 72.39 642",
          "27 2 50 664.39 50 692", "27 1 50 692 50 719.61", "27 2 72.39 742 100 742", "27 1 100 742 127.61 742",
          "27 2 150 719.61 150 692"}},
        {"a stroked 24-gon is a circle when circles are on", "", true, false, {"2 1 60 712 140 792"}},
        {"painting without a path does nothing", "S f B n", false, false, {}},
        {"a path never painted is not drawn", "0 0 m 10 10 l", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous row's records; otherwise Lines would return them together with this
        // row's.
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        std::string content = c.content;
        if (content.empty()) { // the 24-gon of radius 40 round (100, 40), a vertex at the top
            // Runs to 24 inclusive, so the last point repeats the first to all six printed
            // decimals and the ring is closed without h. Sine for x and cosine for y put the first
            // vertex at (100, 80), and the expected box is 60 to 140 across and 792 - 80 = 712 to
            // 792 down.
            for (int i = 0; i <= 24; ++i) {
                const double a = i * std::numbers::pi / 12;
                char point[80];
                std::snprintf(point, sizeof point, "%.6f %.6f %s ", 100 + 40 * std::sin(a), 40 + 40 * std::cos(a),
                              i == 0 ? "m" : "l");
                content += point;
            }
            content += "S";
        }
        PdfContentOptions o;
        o.makeCircles = c.circles;
        o.loadSolidWhiteRectangles = c.whiteRectangles;
        PdfContentReport report;
        ASSERT_EQ(Read(content, o, &report), 0) << morvanta::test::MessageBoxText();
        EXPECT_EQ(Lines(), c.records);
        // The report's own count has to agree with what reached the work file, also when that is
        // nothing.
        EXPECT_EQ(report.records, int64_t(c.records.size()));
    }
}

TEST_F(PdfContentTest, RingsDashesWidthsCapsAndColoursReachTheRecords) {
    // Two rings filled even-odd: one solid of both, one group, a ring flag on each ring's first edge.
    ASSERT_EQ(Read("1 0 0 rg 0 0 m 100 0 l 100 100 l 0 100 l h 25 25 m 75 25 l 75 75 l 25 75 l h f*"), 0);
    std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 8u);
    // Eight edges, four a ring. Only edge 0 has part 1, since both rings form one solid; the
    // second ring is recognisable solely by polyPieces being 1 on edge 4. The even-odd operator f*
    // shows up as windingFill 2 on all the edges.
    for (size_t i = 0; i < r.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].type, kVectorPolygonSolid);
        EXPECT_EQ(r[i].part, i == 0 ? 1 : 2);
        EXPECT_EQ(r[i].polyPieces, i == 0 || i == 4 ? 1 : 0);
        EXPECT_EQ(r[i].windingFill, 2);
        EXPECT_EQ(r[i].groupId, r[0].groupId);
        EXPECT_EQ(r[i].red, 255);
        EXPECT_EQ(r[i].green, 0);
    }
    // Taken with the comparison in the loop, this shows that the edges share a real group and not
    // just a zero left in each record.
    EXPECT_NE(r[0].groupId, 0);

    // What one stroked line must carry after the operators in content; cap and join are the
    // Windows pen style bits, not the PDF numbers.
    struct Dash {
        const char* content;
        int16_t type;
        std::vector<int32_t> pattern;
        double width;
        int32_t cap, join;
    };
    // PDF caps 0, 1, 2 become 0x200 (flat), 0 (round), 0x100 (square), and joins 0, 1, 2 become
    // 0x2000 (miter), 0 (round), 0x1000 (bevel). Patterns of several values are scaled by the
    // matrix: under a doubling, [6 3 1 3] gives 12 6 2 6 and a width of 0.5 gives 1. A single
    // value is repeated to make a pair, two values make a dash line, four or more a dash-dot line,
    // and a pattern of ten is cut to its first eight.
    const Dash dashes[] = {
        {"[] 0 d", kVectorLine, {}, 0, 0x200, 0x2000},
        {"[3] 0 d", kVectorDashLine, {3, 3}, 0, 0x200, 0x2000},
        {"2 0 0 2 0 0 cm [3] 0 d", kVectorDashLine, {3, 3}, 0, 0x200, 0x2000}, // one value: as written
        {"[6 2] 1 d 1 J 1 j 3 w", kVectorDashLine, {6, 2}, 3, 0, 0},
        {"2 0 0 2 0 0 cm [6 3 1 3] 0 d 2 J 2 j 0.5 w", kVectorDashDotLine, {12, 6, 2, 6}, 1, 0x100, 0x1000},
        {"[1 2 3 4 5 6 7 8 9 10] 0 d", kVectorDashDotLine, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0x200, 0x2000},
        {"[3] d", kVectorLine, {}, 0, 0x200, 0x2000}, // no phase: unchanged
        {"0 1 -1 0 0 0 cm 2 w", kVectorLine, {}, 2, 0x200, 0x2000}, // a turned page keeps a positive width
    };
    for (const Dash& d : dashes) {
        SCOPED_TRACE(d.content);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        // The line is added after the operators, so it is drawn under whatever matrix they set.
        // Only the pen is compared here, not the coordinates.
        ASSERT_EQ(Read(std::string(d.content) + " 0 0 m 10 0 l S"), 0);
        r = Records();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].type, d.type);
        EXPECT_EQ(r[0].dashCount, int32_t(d.pattern.size()));
        for (size_t i = 0; i < d.pattern.size(); ++i)
            EXPECT_EQ(r[0].dashValues[i], d.pattern[i]);
        EXPECT_NEAR(r[0].width, d.width, 1e-9);
        EXPECT_EQ(r[0].endCap, d.cap);
        EXPECT_EQ(r[0].join, d.join);
    }

    struct Colour {
        const char* content;
        int red, green, blue;
    };
    // Components are cut down, not rounded: 0.25 gray is 63.75 and must read as 63, 0.5 gray is
    // 127.5 and must read as 127. Half black in CMYK is expected as 128, which is 255 - 127.
    // Selecting a space with cs also resets the colour, which the row with /Pattern relies on.
    const Colour colours[] = {
        {"1 1 1 1 k", 255, 255, 255},
        {"0 0 0 1 k", 0, 0, 0},
        {"0 0 0 0.5 k", 128, 128, 128},
        {"0.5 g", 127, 127, 127},
        {"0 1 0 rg", 0, 255, 0},
        {"/DeviceGray cs 0.25 sc", 63, 63, 63},
        {"/DeviceRGB cs 0 0 1 scn", 0, 0, 255},
        {"/DeviceCMYK cs 0 0 0 1 scn", 0, 0, 0},
        {"0 0 1 rg /Pattern cs 0.5 scn", 0, 0, 0}, // a tint of the new space's black
        {"0.2 0.4 0.8 rg 7", 51, 102, 204},          // a stray number changes nothing
    };
    for (const Colour& c : colours) {
        SCOPED_TRACE(c.content);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        // The filled triangle leaves three records in the colour under test and the stroked line a
        // fourth in red, so r[0] speaks for the fill colour and r[3] for the stroke colour.
        ASSERT_EQ(Read(std::string(c.content) + " 0 0 m 10 0 l 5 10 l f 1 0 0 RG 0 0 m 9 9 l S"), 0);
        r = Records();
        ASSERT_EQ(r.size(), 4u);
        EXPECT_EQ(r[0].red, c.red);
        EXPECT_EQ(r[0].green, c.green);
        EXPECT_EQ(r[0].blue, c.blue);
        EXPECT_EQ(r[3].red, 255); // the stroke side is apart
        EXPECT_EQ(r[3].blue, 0);
    }
}

// A rectangle of 200 x 100 at (100, 100) with corners of radius 20, each corner six line segments.
std::string RoundedRectangle() {
    std::string s;
    char buf[64];
    const double r = 20, x0 = 100, y0 = 100, x1 = 300, y1 = 200;
    // Bottom right, top right, top left, bottom left, with y pointing up as in PDF:
    // counter-clockwise, so the end of one corner faces the start of the next.
    const double centres[4][2] = {{x1 - r, y0 + r}, {x1 - r, y1 - r}, {x0 + r, y1 - r}, {x0 + r, y0 + r}};
    for (int corner = 0; corner < 4; ++corner) {
        for (int k = 0; k <= 6; ++k) {
            // Each corner turns through 90 degrees in steps of 15. Corner 0 goes from -90 to 0,
            // from (280, 100) to (300, 120); corner 1 starts at (300, 180), and the l that leads
            // there draws the right side. The bottom side has no l of its own: corner 3 ends at
            // (120, 100) and the h goes back to (280, 100).
            const double a = (corner * 90 - 90 + k * 15) * std::numbers::pi / 180;
            std::snprintf(buf, sizeof buf, "%.4f %.4f %s ", centres[corner][0] + r * std::cos(a),
                          centres[corner][1] + r * std::sin(a), s.empty() ? "m" : "l");
            s += buf;
        }
    }
    return s + "h S";
}

TEST_F(PdfContentTest, StrokedRingsThatAreNoCirclesGoThroughTheSegmentChain) {
    // Five edges with no two in line, one more than the rectangle that the table expects to stay a
    // polygon.
    const std::string pentagon = "10 10 m 110 10 l 110 60 l 60 100 l 10 60 l h S";
    struct Case {
        const char* name;
        std::string content;
        bool curves;
        Strings records;
    };
    // The record type tells which way a ring went: 1 for lines out of the segment chain, 24 for a
    // polygon kept whole. The merge row also starts with five edges, and 10 to 60 to 110 along one
    // line becomes a single record, so four remain. The triangle, the rectangle and the dashed
    // ring keep type 24 although the curve settings are on.
    const std::vector<Case> cases = {
        {"a pentagon: its edges as lines", "0 0 1 RG 2 w " + pentagon, true,
         {"1 1 10 782 110 782", "1 1 110 782 110 732", "1 1 110 732 60 692", "1 1 60 692 10 732",
          "1 1 10 732 10 782"}},
        {"without curve settings a polygon", pentagon, false,
         {"24 1 10 782 110 782", "24 2 110 782 110 732", "24 2 110 732 60 692", "24 2 60 692 10 732",
          "24 2 10 732 10 782"}},
        {"edges on one line merge", "10 10 m 60 10 l 110 10 l 110 60 l 10 60 l h S", true,
         {"1 1 10 782 110 782", "1 1 110 782 110 732", "1 1 110 732 10 732", "1 1 10 732 10 782"}},
        {"a triangle is too short for the chain", "10 10 m 110 10 l 60 60 l h S", true,
         {"24 1 10 782 110 782", "24 2 110 782 60 732", "24 2 60 732 10 782"}},
        {"so is a rectangle", "10 10 100 50 re S", true,
         {"24 1 10 782 110 782", "24 2 110 782 110 732", "24 2 110 732 10 732", "24 2 10 732 10 782"}},
        {"a dashed ring stays a dashed polygon", "[4] 0 d " + pentagon, true,
         {"24 1 10 782 110 782", "24 2 110 782 110 732", "24 2 110 732 60 692", "24 2 60 692 10 732",
          "24 2 10 732 10 782"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        PdfContentOptions o;
        // One column switches both settings, so a row tests the chain either wholly on or wholly
        // off.
        o.makeArcs = o.makeCircles = c.curves;
        ASSERT_EQ(Read(c.content, o), 0);
        EXPECT_EQ(Lines(), c.records);
    }
    // The colour and the pen reach the chain's lines; a dashed ring keeps its dash.
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    PdfContentOptions o;
    o.makeArcs = true;
    // The same pentagon twice, first solid, then dashed, under one colour and one width: five
    // lines and five polygon edges, ten records in all.
    ASSERT_EQ(Read("0 0 1 RG 2 w " + pentagon + " [4] 0 d " + pentagon, o), 0);
    const std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 10u);
    // The chain is written when it ends (here at the end of the page), after the dashed polygon.
    for (const VectorRecord& v : r) {
        EXPECT_EQ(v.blue, 255);
        EXPECT_EQ(v.red, 0);
        EXPECT_NEAR(v.width, 2, 1e-9);
        EXPECT_EQ(v.dashCount, v.type == kVectorLine ? 0 : 2);
        if (v.type == kVectorPolygon) {
            EXPECT_EQ(v.dashValues[0], 4);
        }
    }
    EXPECT_EQ(std::count_if(r.begin(), r.end(), [](const VectorRecord& v) { return v.type == kVectorLine; }), 5);

    // A rounded rectangle: its sides as lines, its corners as quarter arcs of radius 20.
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    ASSERT_EQ(Read(RoundedRectangle(), o), 0);
    int lines = 0, arcs = 0;
    const std::vector<VectorRecord> rounded = Records();
    for (size_t i = 0; i < rounded.size(); ++i) {
        if (rounded[i].type == kVectorLine) ++lines;
        // An arc takes more than one record. Counting part 1 alone counts each arc once, and it is
        // that record whose x2 holds the radius.
        if (rounded[i].type == kVectorArc && rounded[i].part == 1) {
            ++arcs;
            EXPECT_NEAR(rounded[i].x2, 20, 0.05) << "radius";
        }
    }
    EXPECT_EQ(lines, 4) << testing::PrintToString(Lines());
    EXPECT_EQ(arcs, 4) << testing::PrintToString(Lines());
}

TEST_F(PdfContentTest, CairosRoundedRectangleReadsBackAsFourLinesAndFourQuarterArcs) {
    const std::string svg = dir / "r.svg", pdfPath = dir / "r.pdf";
    morvanta::test::WriteFileText(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='400pt' height='300pt' "
                                       "viewBox='0 0 400 300'><rect x='50' y='60' width='200' height='100' rx='20' "
                                       "stroke='black' fill='none' stroke-width='1'/></svg>");
    // Any result but 0 from the converter, whether it is absent or fails, skips the test, since
    // there is then no PDF to read.
    if (morvanta::test::RunTool({"rsvg-convert", "-f", "pdf", "-o", pdfPath, svg}) != 0)
        GTEST_SKIP() << "no rsvg-convert";
    PdfDocument doc;
    ASSERT_EQ(doc.Open(ReadFileText(pdfPath)), 0) << doc.Message();
    // At a scale of 1.0 a pixel is a point. The drawing is sized in points with a matching
    // viewBox, so the numbers in the SVG can be compared directly with the records.
    PdfContentOptions o = PdfPageContentOptions(doc.Pages()[0], 1.0);
    o.makeArcs = true;
    // With circles and Béziers off and arcs on, the corners are expected as arcs and the sides as
    // lines; any other record type ends in the failure branch below.
    o.makeCircles = o.makeBeziers = false;
    std::string message;
    ASSERT_EQ(InterpretPdfPage(doc, 0, o, nullptr, &message), 0) << message;
    const std::vector<VectorRecord> r = Records();
    const std::string all = testing::PrintToString(Lines());
    int lines = 0, arcs = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        if (r[i].type == kVectorLine) {
            ++lines;
            // The sides run between the corners' tangent points, 20 in from the box.
            const bool across = std::fabs(r[i].y1 - r[i].y2) < 0.5;
            EXPECT_NEAR(std::fabs(across ? r[i].x2 - r[i].x1 : r[i].y2 - r[i].y1), across ? 160 : 60, 0.5) << all;
        } else if (r[i].type == kVectorArc && r[i].part == 1) {
            ++arcs;
            EXPECT_NEAR(r[i].x2, 20, 0.5) << all;
            // An arc's first record has its centre in x1, y1. The box runs from 50 to 250 and from
            // 60 to 160, so its middle (150, 110) tells the corners apart, and the centres lie 20
            // inside: 70 or 230 across, 80 or 140 down.
            const bool left = r[i].x1 < 150, top = r[i].y1 < 110;
            EXPECT_NEAR(r[i].x1, left ? 70 : 230, 0.5) << all;
            EXPECT_NEAR(r[i].y1, top ? 80 : 140, 0.5) << all;
        } else if (r[i].type != kVectorArc) {
            ADD_FAILURE() << "type " << r[i].type << " " << all;
        }
    }
    EXPECT_EQ(lines, 4) << all;
    EXPECT_EQ(arcs, 4) << all;
}

// The stack holds 500 states, so of 502 saves the last two are refused and counted. Then 503
// restores follow: once the stack is empty, the surplus ones must leave the state as it is. The
// line at the end therefore has the blue and the width of 3 set before the first q.
TEST_F(PdfContentTest, TheStateStackIsBoundedAndRestoresWhatItSaved) {
    std::string content = "0 0 1 RG 3 w ";
    for (int i = 0; i < 502; ++i)
        content += "q ";
    content += "1 0 0 RG 9 w [4 4] 0 d ";
    for (int i = 0; i < 502; ++i)
        content += "Q ";
    content += "Q 0 0 m 10 0 l S";
    PdfContentReport report;
    ASSERT_EQ(Read(content, {}, &report), 0);
    EXPECT_EQ(report.stateOverflows, 2);
    const auto& log = platform::ui::MessageBoxLog();
    // Two overflows, yet one message: a page with thousands of them must not bring up a box for
    // each.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "Matrix stack overflow");
    EXPECT_EQ(log[0].caption, "PDF file error");
    const std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 1u);
    // A plain line and not a dashed one, so the dash set at the bottom of the nesting was undone
    // as well.
    EXPECT_EQ(r[0].type, kVectorLine);
    EXPECT_EQ(r[0].blue, 255);
    EXPECT_EQ(r[0].red, 0);
    EXPECT_DOUBLE_EQ(r[0].width, 3);
}

TEST_F(PdfContentTest, FormsAreDrawnUnderTheirMatrixEachTimeAndNeverInsideThemselves) {
    // Objects are numbered by their place in the list, starting at 1, and the references depend on
    // it: 4 is the page's content, 5 /Line, 6 /Self, 7 /Picture. Inserting an object in the middle
    // means renumbering them.
    const std::string file = pdf_test::AssemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R"
        " /Resources << /XObject << /Line 5 0 R /Self 6 0 R /Picture 7 0 R >> >> >>",
        pdf_test::Stream("", "0 1 0 RG q 1 0 0 1 100 0 cm /Line Do Q /Line Do /Line Do /Self Do /Picture Do "
                             "/Missing Do 0 0 m 1 1 l S"),
        pdf_test::Stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Matrix [1 0 0 1 0 10]",
                         "1 0 0 RG 0 0 m 10 0 l S"),
        pdf_test::Stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50]"
                         " /Resources << /XObject << /Self 6 0 R >> >>",
                         "0 0 m 5 5 l S /Self Do"),
        pdf_test::Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8"
                         " /ColorSpace /DeviceGray",
                         "\x80"),
    });
    PdfDocument doc;
    ASSERT_EQ(doc.Open(file), 0) << doc.Message();
    ASSERT_EQ(doc.Pages().size(), 1u);
    PdfContentReport report;
    std::string message;
    ASSERT_EQ(InterpretPdfPage(doc, 0, PdfPageContentOptions(doc.Pages()[0], 2.0), &report, &message), 0)
        << message;
    // Two pixels a point on a page 100 high, so y = 200 - 2y. The first /Line is moved up 10 by
    // its own matrix and right 100 by the cm: (0, 0) becomes (100, 10), then (200, 180). The next
    // two, after Q, lack the 100. /Self draws its line once, and the last line shows that the page
    // goes on after the refused, skipped and missing objects.
    EXPECT_EQ(Lines(), (Strings{"1 1 200 180 220 180", "1 1 0 180 20 180", "1 1 0 180 20 180", "1 1 0 200 10 190",
                                "1 1 0 200 2 198"}));
    const std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].red, 255);
    EXPECT_EQ(r[4].red, 0) << "the form's colour ends with the form";
    EXPECT_EQ(r[4].green, 255);
    // /Line three times and /Self once; the refusal is the /Self called from within itself.
    EXPECT_EQ(report.formsDrawn, 4);
    EXPECT_EQ(report.formsRefused, 1);
    EXPECT_EQ(report.imagesSkipped, 1);
    // The document has one page, so index 1 is out of range and must give -2. The options still
    // come from page 0, there being no other to take them from.
    EXPECT_EQ(InterpretPdfPage(doc, 1, PdfPageContentOptions(doc.Pages()[0], 2.0), &report, &message), -2);
}

TEST_F(PdfContentTest, OurOwnWritersPagesReadBackAsTheSameGeometry) {
    // 300 by 200 pixels at 300 dpi is a page of 72 by 48 points. Reading it back at 300 / 72
    // pixels a point returns to the same pixel grid, which makes the coordinates comparable.
    WorkingRaster.BitMapInfo.bmiHeader.biWidth = 300;
    WorkingRaster.BitMapInfo.bmiHeader.biHeight = 200;
    WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = 300;
    Shell.RasterOpen = 1;
    auto add = [](int16_t type, double x1, double y1, double x2, double y2, int16_t part, int16_t red = 0) {
        VectorRecord v;
        v.mark = kMarkPlain;
        v.type = type;
        v.part = part;
        v.x1 = x1, v.y1 = y1, v.x2 = x2, v.y2 = y2;
        v.red = red, v.green = v.blue = 0;
        v.width = 2;
        v.endCap = 0x200;
        v.join = 0x2000;
        AppendRecord(v);
    };
    add(kVectorLine, 10, 20, 150, 20, 1, 255);
    // One curve over two records: (20, 100) and (60, 60) in part 1, then (100, 60) and (140, 100)
    // in part 2.
    add(kVectorBezier, 20, 100, 60, 60, 1);
    add(kVectorBezier, 100, 60, 140, 100, 2);
    add(kVectorPolygonSolid, 200, 50, 280, 50, 1);
    add(kVectorPolygonSolid, 280, 50, 240, 150, 2);
    add(kVectorPolygonSolid, 240, 150, 200, 50, 2);
    Shell.VectorOpen = 1;
    VectorFile.VectorFileName = dir / "drawing.pdf";
    // The corners are inclusive, so 299 and 199 cover the full raster.
    ASSERT_EQ(WritePdfFile({}, 0, 0, 299, 199, 0, 1), 0) << morvanta::test::MessageBoxText();
    // Copied before the reset below empties the work file that the page is then read into.
    const std::vector<VectorRecord> written = Records();

    PdfDocument doc;
    ASSERT_EQ(doc.Open(ReadFileText(VectorFile.VectorFileName)), 0) << doc.Message();
    ASSERT_EQ(doc.Pages().size(), 1u);
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    PdfContentOptions o = PdfPageContentOptions(doc.Pages()[0], 300 / 72.0);
    // Recognition is off, so that nothing is turned into another shape. The curve must come back
    // as a Bézier all the same, because its type is compared with the one written.
    o.makeCircles = o.makeArcs = o.makeBeziers = false;
    std::string message;
    ASSERT_EQ(InterpretPdfPage(doc, 0, o, nullptr, &message), 0) << message;
    const std::vector<VectorRecord> read = Records();
    ASSERT_EQ(read.size(), written.size()) << ::testing::PrintToString(Lines());
    // Half a point, about 2.08 pixels, is the leeway for coordinates on their way through the
    // file. Records are matched by index, so their order has to survive too.
    const double halfPoint = 0.5 * 300 / 72;
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].type, written[i].type);
        EXPECT_EQ(read[i].part, written[i].part);
        EXPECT_NEAR(read[i].x1, written[i].x1, halfPoint);
        EXPECT_NEAR(read[i].y1, written[i].y1, halfPoint);
        EXPECT_NEAR(read[i].x2, written[i].x2, halfPoint);
        EXPECT_NEAR(read[i].y2, written[i].y2, halfPoint);
        EXPECT_EQ(read[i].red, written[i].red);
    }
}

TEST_F(PdfContentTest, HostileContentIsReadWithoutHarmAndPutsTheStateBack) {
    // A parser that recursed once for each bracket without a limit could run out of stack at this
    // depth.
    std::string deep(100000, '[');
    std::string operands;
    for (int i = 0; i < 5000; ++i)
        operands += "1 ";
    std::string noise(200000, 'x');
    // The fixed seed yields the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string bytes(100000, '\0');
    for (char& b : bytes)
        b = char(random());
    // The cases cover unbalanced brackets, operators without operands, far too many operands,
    // numbers at or beyond the range of a double, inline images with short data or no end, and
    // restores with nothing saved. The literal before "EIx" is split because E is a hex digit and
    // would otherwise be read as part of \x02.
    const Strings cases = {
        "",
        ")))>>]]}{<<((",
        "m l c v y re h S s f B b n W q Q cm w d J j g G rg RG k K sc scn cs CS Do BI ID EI",
        "1e308 1e308 m -1e308 -1e308 l 10 0 0 10 0 0 cm S",
        "1e400 0 m 0 0 l S",
        deep,
        deep + " 0 0 m 1 1 l S",
        operands + "m 0 0 m 5 5 l S",
        "BI /W 4 /H 1 /BPC 8 /CS /G ID \x01\x02" "EIx\x03 EI 0 0 m 3 3 l S",
        "BI /W 4 /H 1 ID",
        noise,
        bytes,
        "0 0 m " + std::string(3000, 'l') + " S",
        "/Name Do /Other 5 Do 5 Do Do",
        "[1 2 /x] 0 d [-5 -5] 0 d 0 0 m 1 0 l S",
        "Q Q Q q q 0 0 m 1 1 l S",
        "BT 1e308 0 0 1e308 0 0 Tm /F1 1e308 Tf (x) Tj 1e308 1e308 Td (y) Tj ET",
        "BT Tj TJ ' \" Tf Tm Td TD T* TL Tc Tw Tz ET ET ET",
        "BT /F1 12 Tf [(a) 1e308 (b) -1e308 (c) /x [(d)]] TJ 1 2 (e) \" ET",
        "BT /F1 12 Tf (" + std::string(20000, 'w') + ") Tj ET",
    };
    // Values set by the test itself, so that a reader which alters the shared pen or colour and
    // does not put them back is noticed.
    VectorDrawingState.VectorPenWidth = 7;
    PixelAccess.ActiveColorIndex = 3;
    const VectorDrawingStateRecord keptState = VectorDrawingState;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        PdfContentReport report;
        // Content that makes no sense is not an error: the result must be 0 in all these cases,
        // whatever was drawn.
        ASSERT_EQ(Read(cases[i], {}, &report), 0);
        for (const VectorRecord& r : Records()) {
            // 1e308 under a tenfold matrix overflows to infinity; no such value may reach a
            // record.
            EXPECT_TRUE(std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2));
            EXPECT_GE(r.width, 0);
        }
        EXPECT_EQ(VectorDrawingState.VectorFileLoading, keptState.VectorFileLoading);
        EXPECT_EQ(VectorDrawingState.VectorPenEndCap, keptState.VectorPenEndCap);
        EXPECT_EQ(VectorDrawingState.VectorDashPattern.count, keptState.VectorDashPattern.count);
        EXPECT_EQ(VectorDrawingState.VectorPenWidth, 7);
        EXPECT_EQ(PixelAccess.ActiveColorIndex, 3);
    }
    // No work file: refused, nothing changed.
    CloseVectorWorkFile(true);
    // With the work file closed there is nowhere to put records, so the read is refused with -1
    // before it touches the active colour.
    EXPECT_EQ(Read("0 0 m 1 1 l S"), -1);
    EXPECT_EQ(PixelAccess.ActiveColorIndex, 3);
    ASSERT_EQ(ResetVectorWorkFile(), 0);
}

TEST_F(PdfContentTest, IndexedAndSeparationSpacesGiveTheirColours) {
    struct Case {
        const char* name;
        std::string space, colour;
        int red, green, blue;
    };
    // An index picks one entry of the table: 1 over RGB is bytes 3 to 5, 00FF00, and 9 is held to
    // the last entry, 2. A tint runs from C0 to C1: at 0.5, white to red gives (1, 0.5, 0.5),
    // expected as 255, 127, 127. With C0 left out it starts from zero, and full cyan takes away
    // all the red. Object 99 does not exist in the file built below, so that lookup has nothing to
    // read.
    const std::vector<Case> cases = {
        {"indexed over RGB, entry 1", "[/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>]", "1 scn", 0, 255, 0},
        {"indexed: the first entry on selection", "[/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>]", "", 255, 0, 0},
        {"indexed: an index past the end takes the last", "[/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>]",
         "9 scn", 0, 0, 255},
        {"indexed over gray", "[/Indexed /DeviceGray 1 <00 80>]", "1 sc", 128, 128, 128},
        {"separation over RGB at full tint", "[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] "
         "/C0 [1 1 1] /C1 [1 0 0] /N 1 >>]", "1 scn", 255, 0, 0},
        {"separation at half tint", "[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] "
         "/C0 [1 1 1] /C1 [1 0 0] /N 1 >>]", "0.5 scn", 255, 127, 127},
        {"separation over CMYK, full cyan", "[/Separation /PANTONE#20300 /DeviceCMYK << /FunctionType 2 "
         "/Domain [0 1] /C1 [1 0 0 0] /N 1 >>]", "1 scn", 0, 255, 255},
        {"a sampled tint transform: black", "[/Separation /Spot /DeviceRGB 9 0 R]", "1 scn", 0, 0, 0},
        {"a lookup that cannot be read: black", "[/Indexed /DeviceRGB 255 99 0 R]", "3 scn", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        // The four empty strings fill places 5 to 8, so that the sampled function becomes object
        // 9, as the table refers to it. Its data is given with a length of 6, because a plain
        // literal would end at the first zero byte and lose the black sample.
        const std::string file = pdf_test::AssemblePdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R"
            " /Resources << /ColorSpace << /CS1 " + c.space + " >> >> >>",
            pdf_test::Stream("", "/CS1 cs " + c.colour + " 0 0 m 10 0 l 5 10 l f"),
            "", "", "", "",
            pdf_test::Stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8",
                             std::string("\xFF\xFF\xFF\x00\x00\x00", 6)),
        });
        PdfDocument doc;
        ASSERT_EQ(doc.Open(file), 0) << doc.Message();
        std::string message;
        PdfContentOptions o = PdfPageContentOptions(doc.Pages()[0], 1.0);
        ASSERT_EQ(InterpretPdfPage(doc, 0, o, nullptr, &message), 0) << message;
        const std::vector<VectorRecord> r = Records();
        // Three edges of the filled triangle. This has to hold before r[0] is read for the colour.
        ASSERT_EQ(r.size(), 3u);
        EXPECT_EQ(r[0].red, c.red);
        EXPECT_EQ(r[0].green, c.green);
        EXPECT_EQ(r[0].blue, c.blue);
    }
}

} // namespace
