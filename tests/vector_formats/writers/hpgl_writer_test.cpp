// The HPGL writer: the header, what each entity type becomes, the arrowheads, a round trip through
// our own reader, and hp2xx reading our files as an independent plotter would.
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "raster_formats/state.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"
#include "tests/support/drawing_fixture.h"
#include "tests/support/test_support.h"
#include "vector_formats/dxf_output.h"
#include "vector_formats/hpgl_arrowheads.h"
#include "vector_formats/hpgl_reader.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_file_dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

// Checks HPGL output as exact text, then by reading it back with our own reader and with hp2xx.
// Append and AddText fill the global work file and text table, Save names the file and calls
// SaveVectorFile, and Body checks this header and returns what follows it. PS gives the page
// height before the width, and DT makes the character 3 the end of a label. The page is 800 high
// and y is flipped, so y 20 in a drawing is written as 780.
constexpr const char* kHeader = "DF;\r\nPS800,1000;\r\nDT\x03;\r\nSP1;\r\n";

class HpglWriterTest : public morvanta::test::DrawingFixture {
  protected:
    void SetUp() override {
        DrawingFixture::SetUp();
        // Puts the text store into the test's own folder; the failed-store test later deletes it
        // by this path.
        ApplicationDefaults.OcrTextFilePath = dir / "ocrtemp.txt";
        VectorDrawingState.VectorPenWidth = 0.0;
        PixelAccess.ActiveColorIndex = 0;
        Shell.VectorOpen = 1;
    }

    // Static, so that the lambdas in the entity table can call it without capturing the fixture. A
    // failed ASSERT in here leaves only this helper, not the test that called it.
    static void Append(int16_t type, double x1, double y1, double x2, double y2, int16_t part = 1,
                       int colour = 0) {
        // The colour is no argument of AppendVectorRecord; it goes in through this global, which
        // is therefore set on every call, also for the default 0.
        PixelAccess.ActiveColorIndex = colour;
        // Moves to the end first, so the new record follows those already stored.
        SeekVectorWorkFileEnd();
        ASSERT_EQ(AppendVectorRecord(type, x1, y1, x2, y2, part), 0);
    }
    static void AddText(const char* text, double height, double x, double y, double angle) {
        ASSERT_EQ(AddTextString(text, height, x, y, 0), 0);
        // The angle is written into the newest table entry afterwards, so this must directly
        // follow the AddTextString that made it.
        TextStrings.TextStringTable[size_t(TextStrings.TextStringLast)].Angle = angle;
    }
    int Save(const std::string& name = "out.hpgl") {
        VectorFile.VectorFileName = dir / name;
        VectorFile.VectorFileTitle = name;
        // A name ending in a dot, such as "e.", gives an empty tag. Without any dot, npos + 1
        // wraps to 0 and the whole name becomes the tag.
        VectorFile.VectorTypeTag = name.substr(name.find_last_of('.') + 1);
        VectorFile.VectorSaveType = kVectorSaveHpgl;
        return SaveVectorFile({}, {});
    }
    std::string Body(const std::string& name = "out.hpgl") {
        const std::string text = morvanta::test::ReadFileText(dir.Path() / name);
        EXPECT_EQ(text.substr(0, std::string(kHeader).size()), kHeader);
        // EXPECT_EQ does not stop the function, so a file shorter than the header gets here, and
        // substr would throw on a start past its end.
        return text.size() > std::string(kHeader).size() ? text.substr(std::string(kHeader).size()) : "";
    }
};

TEST_F(HpglWriterTest, AnEmptyDrawingIsTheHeaderOnly) {
    ASSERT_EQ(Save(), 0);
    EXPECT_EQ(morvanta::test::ReadFileText(dir.Path() / "out.hpgl"), kHeader);
}

TEST_F(HpglWriterTest, EveryHpglNameAndTheSaveTypeWriteHpgl) {
    Append(kVectorLine, 0, 0, 10, 0);
    for (const char* name : {"a.hpgl", "b.hpg", "c.HGL", "d.plt", "e."}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Save(name), 0);
    }
    // The names match those saved above except the last: "e." has no extension and is written as
    // e.hpg.
    for (const char* written : {"a.hpgl", "b.hpg", "c.HGL", "d.plt", "e.hpg"})
        EXPECT_EQ(Body(written), "PA0,800;PD0,800,10,800;PU;\r\n") << written;
}

// Each drawing and the lines it must become after the header.
TEST_F(HpglWriterTest, EntityTable) {
    struct Case {
        const char* name;
        // A function and not ready data, because the drawing may be made only after the loop has
        // emptied the work file.
        std::function<void()> draw;
        std::string body;
    };
    // A circle is stored as its box: 10,10 to 20,20 becomes centre 15,785 and radius 5. Dashes are
    // 12 long and start every 24 units, so a 30-unit line has one from 0 to 12 and one from 24 cut
    // short at 30. The dash-dot line adds a dot from 17 to 19 in the gap. Lines without length
    // leave no output, while a point is a pen down and up in place.
    const Case cases[] = {
        {"LINE", [] { Append(kVectorLine, 10, 20, 30, 40); }, "PA10,780;PD10,780,30,760;PU;\r\n"},
        {"zero LINE", [] { Append(kVectorLine, 10, 20, 10, 20); }, ""},
        {"HATCH", [] { Append(kVectorHatchLine, 0, 0, 5, 0); }, "PA0,800;PD0,800,5,800;PU;\r\n"},
        {"POINT", [] { Append(kVectorPoint, 5, 5, 5, 5); }, "PA5,795;PD;PU;\r\n"},
        {"one pen change for two red lines",
         [] {
             // Colour 1 is written as pen 2 but colour 5 as pen 5, so the pen is not simply the
             // colour plus one. The second line has the colour of the first and must not repeat
             // SP2.
             Append(kVectorLine, 0, 0, 1, 0, 1, 1);
             Append(kVectorLine, 0, 0, 2, 0, 1, 1);
             Append(kVectorLine, 0, 0, 3, 0, 1, 5);
         },
         "SP2;\r\nPA0,800;PD0,800,1,800;PU;\r\nPA0,800;PD0,800,2,800;PU;\r\nSP5;\r\nPA0,800;PD0,800,3,800;PU;"
         "\r\n"},
        {"CIRCLE", [] { Append(kVectorCircle, 10, 10, 20, 20); }, "PA15,785;CI5,5;PU;\r\n"},
        {"POLYLINE",
         [] {
             // Part 1 starts a polyline and part 2 continues it, so both records share one
             // pen-down run and the common point 10,0 is written once.
             Append(kVectorPolyline, 0, 0, 10, 0, 1);
             Append(kVectorPolyline, 10, 0, 10, 10, 2);
         },
         "PA0,800;\r\nPD;PA10,800;PA10,790;PU;\r\n"},
        {"DASH 30 long", [] { Append(kVectorDashLine, 0, 0, 30, 0); },
         "PA0,800;PD0,800,12,800;PU;\r\nPA24,800;PD24,800,30,800;PU;\r\n"},
        {"DASH-DOT", [] { Append(kVectorDashDotLine, 0, 0, 30, 0); },
         "PA0,800;PD0,800,12,800;PU;\r\nPA17,800;PD17,800,19,800;PU;\r\nPA24,800;PD24,800,30,800;PU;\r\n"},
        {"DOT", [] { Append(kVectorDotLine, 0, 0, 30, 0); },
         "PA0,800;PD0,800,2,800;PU;\r\nPA24,800;PD24,800,30,800;PU;\r\n"},
        {"BEZIER without a conversion vanishes",
         [] {
             // Each case starts from the default settings, so all three conversions have to be
             // switched off here to leave the curve without a form.
             DxfExportSettings.BezierToSplines = DxfExportSettings.BezierToArcs = 0;
             DxfExportSettings.BezierToPolylines = 0;
             Append(kVectorBezier, 0, 0, 10, 10, 1);
             Append(kVectorBezier, 20, 10, 30, 0, 2);
         },
         ""},
        {"BEZIER as chords",
         [] {
             // Two segments put the middle point at t = 0.5: (0 + 3 * 0 + 3 * 20 + 20) / 8 = 10,
             // hence chords ending at 10 and 20.
             DxfExportSettings.BezierSegments = 2;
             Append(kVectorBezier, 0, 0, 0, 0, 1);
             Append(kVectorBezier, 20, 0, 20, 0, 2);
         },
         "PA0,800;\r\nPD;PA10,800;PA20,800;PU;\r\n"},
        {"texts",
         [] {
             // The label direction is not the text's own angle: 450 gives the upright DI0,1 and
             // 3000 the level DI1,0, with the same size and start point.
             AddText("AB", 35, 100, 100, 450);
             AddText("CD", 35, 100, 100, 3000);
         },
         "PA100,700;DI0,1;SI0.06,0.1;LBAB\x03\r\nPA100,700;DI1,0;SI0.06,0.1;LBCD\x03\r\n"},
        {"control characters stay inside a label",
         [] {
             // The literal is split because \x03b would be read as a single hex escape. Character
             // 3 ends a label, so left in the text it would cut the label after "a"; a question
             // mark is written in its place.
             AddText("a\x03"
                     "b",
                     35, 0, 0, 0);
         },
         "PA0,800;DI1,0;SI0.06,0.1;LBa?b\x03\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bodies are compared whole, so nothing of the case before may remain, neither records
        // nor text strings, nor settings such as the two Bezier segments.
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        DxfExportSettings = {};
        c.draw();
        ASSERT_EQ(Save(), 0);
        EXPECT_EQ(Body(), c.body);
    }
}

TEST_F(HpglWriterTest, ArcsAreWrittenWithTheirSweep) {
    // A quarter from 3 o'clock counter-clockwise as displayed to 12 o'clock.
    Append(kVectorArc, 100, 100, 50, 0, 1);
    // The first record holds the centre 100,100 and the radius 50, this one the start and end
    // points. The pen goes down at the start, 150,700, and AA then takes the centre, the sweep and
    // a chord angle of 5.
    Append(kVectorArc, 150, 100, 100, 50, 2);
    ASSERT_EQ(Save(), 0);
    // Kept in a named string because the match results point into it.
    const std::string body = Body();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        body, m, std::regex(R"(PA150,700;PD;AA([-0-9.e]+),([-0-9.e]+),([-0-9.e]+),5;PU;\r\n)")))
        << body;
    // The centre and sweep are compared as numbers with a tolerance, since computed values need
    // not print as round figures.
    EXPECT_NEAR(std::stod(m[1]), 100, 1e-6);
    EXPECT_NEAR(std::stod(m[2]), 700, 1e-6);
    EXPECT_NEAR(std::stod(m[3]), 90, 1e-6);
}

TEST_F(HpglWriterTest, ArrowheadStrokes) {
    struct Case {
        int type;
        double x1, y1, x2, y2;
        std::string text;
    };
    // Type 7 has its head at the first point and type 8 at the second. The numbers fit sides 24
    // long at 15 degrees to the shaft: 24 cos 15 is 23.18 and 24 sin 15 is 6.21, cut to 23 and 6.
    // At the far end 100 - 23.18 = 76.82 becomes 76. The function writes y as given, without the
    // flip.
    const Case cases[] = {
        {7, 0, 0, 100, 0, "PA0,0;PD0,0,23,6;PU;\r\nPA0,0;PD0,0,23,-6;PU;\r\nPA23,6;PD23,6,23,-6;PU;\r\n"},
        {8, 0, 0, 100, 0,
         "PA100,0;PD100,0,76,-6;PU;\r\nPA100,0;PD100,0,76,6;PU;\r\nPA76,-6;PD76,-6,76,6;PU;\r\n"},
        // Cut toward zero on the negative side too.
        {7, 0, 0, -100, 0,
         "PA0,0;PD0,0,-23,-6;PU;\r\nPA0,0;PD0,0,-23,6;PU;\r\nPA-23,-6;PD-23,-6,-23,6;PU;\r\n"},
        {1, 0, 0, 100, 0, ""},
        {9, 5, 5, 5, 5, ""}, // no direction, no head
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string path = dir / "heads.txt";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        {
            // The block ends the life of out before fclose closes the file beneath it.
            DxfOutput out(f);
            WriteHpglArrowheads(out, c.x1, c.y1, c.x2, c.y2, c.type);
        }
        std::fclose(f);
        EXPECT_EQ(morvanta::test::ReadFileText(path), c.text);
    }
}

TEST_F(HpglWriterTest, ArrowLinesCarryTheirHeadsScaledLikeTheDrawing) {
    // The factors are set directly, without ComputeExportScale, so the test depends only on how
    // the writer uses them.
    ExportScaleSettings.ScalAdjustX = 0.5;
    ExportScaleSettings.ScalAdjustY = 2.0;
    Append(kVectorArrowLine3, 0, 400, 400, 400);
    ASSERT_EQ(Save(), 0);
    const std::string text = morvanta::test::ReadFileText(dir.Path() / "out.hpgl");
    // The page is scaled with the drawing: 800 * 2 = 1600 high and 1000 * 0.5 = 500 wide.
    const std::string header = "DF;\r\nPS1600,500;\r\nDT\x03;\r\nSP1;\r\n";
    ASSERT_EQ(text.substr(0, header.size()), header);
    const std::string body = text.substr(header.size());
    // The shaft, then six strokes; the heads are 24 x 2 = 48 units long.
    size_t lines = 0;
    // Counts the line ends; the step of 2 passes the CR LF just found, or the search would find it
    // again for ever.
    for (size_t at = 0; (at = body.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    EXPECT_EQ(lines, 7u);
    // y 400 flips to 400 and doubles to 800, while x 400 is halved to 200.
    EXPECT_EQ(body.substr(0, body.find("\r\n")), "PA0,800;PD0,800,200,800;PU;");
    // With 48 units the side reaches 48 cos 15 = 46.36 along the shaft and 48 sin 15 = 12.42
    // across it, cut to 46 and 12.
    EXPECT_NE(body.find("PA0,800;PD0,800,46,812;PU;"), std::string::npos) << body;
}

TEST_F(HpglWriterTest, RoundTripThroughOurReader) {
    Append(kVectorLine, 10, 20, 300, 400, 1, 1);
    Append(kVectorLine, 0, 0, 1000, 800, 1, 5);
    Append(kVectorCircle, 10, 10, 20, 20, 1, 3);
    Append(kVectorArc, 100, 100, 50, 0, 1);
    Append(kVectorArc, 150, 100, 100, 50, 2);
    Append(kVectorPolyline, 500, 500, 600, 500, 1);
    Append(kVectorPolyline, 600, 500, 600, 600, 2);
    AddText("HELLO", 35, 200, 300, 0);
    ASSERT_EQ(Save("trip.plt"), 0);

    ASSERT_EQ(ResetVectorWorkFile(), 0);
    Shell.VectorOpen = 0;
    // The raster size is cleared along with the records, so the 1000 by 800 checked below cannot
    // be left over from the drawing that was saved.
    WorkingRaster.BitMapInfo.bmiHeader = {};
    VectorFile.VectorFileName = dir / "trip.plt";
    VectorFile.VectorTypeTag = "plt";
    ASSERT_EQ(OpenVectorFile({}), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 1000);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biHeight, 800);
    const auto r = Records();
    std::string listed;
    for (const VectorRecord& v : r)
        listed += std::to_string(v.type) + " " + std::to_string(v.x1) + "," + std::to_string(v.y1) + " " +
                  std::to_string(v.x2) + "," + std::to_string(v.y2) + "\n";
    // Seven records went in and seven must return: two lines, the circle, two for the arc and two
    // for the polyline. The listing and the file text are there for the failure message.
    ASSERT_EQ(r.size(), 7u) << listed << morvanta::test::ReadFileText(dir.Path() / "trip.plt");
    auto expect = [](const VectorRecord& got, int16_t type, double x1, double y1, double x2, double y2,
                     int colour) {
        EXPECT_EQ(got.type, type);
        EXPECT_NEAR(got.x1, x1, 1e-6);
        EXPECT_NEAR(got.y1, y1, 1e-6);
        EXPECT_NEAR(got.x2, x2, 1e-6);
        EXPECT_NEAR(got.y2, y2, 1e-6);
        EXPECT_EQ(got.colorIndex, colour);
    };
    // The colours show that the reader undoes the writer's pen numbers: colour 1 was written as
    // pen 2 and must come back as 1.
    expect(r[0], kVectorLine, 10, 20, 300, 400, 1);
    expect(r[1], kVectorLine, 0, 0, 1000, 800, 5);
    expect(r[2], kVectorCircle, 10, 10, 20, 20, 3);
    expect(r[3], kVectorArc, 100, 100, 50, 0, 0);
    expect(r[4], kVectorArc, 150, 100, 100, 50, 0);
    EXPECT_EQ(r[4].part, 2);
    // A polyline comes back as its lines.
    expect(r[5], kVectorLine, 500, 500, 600, 500, 0);
    expect(r[6], kVectorLine, 600, 500, 600, 600, 0);
    ASSERT_EQ(TextStrings.TextStringLast, 0);
    std::string text;
    TextFontRecord font;
    ASSERT_TRUE(ReadTextString(0, &text, &font));
    EXPECT_EQ(text, "HELLO");
    const TextStringRecord& t = TextStrings.TextStringTable[0];
    EXPECT_EQ(t.Height, 35);
    // Text positions are held to one unit only, against 1e-6 for the entities above.
    EXPECT_NEAR(t.BoxLeft, 200, 1.0);
    EXPECT_NEAR(t.OriginY, 300, 1.0);
}

TEST_F(HpglWriterTest, AFailedTextStoreLeavesNoFile) {
    AddText("AB", 35, 100, 100, 0);
    Append(kVectorLine, 0, 0, 10, 10);
    // An earlier file under the same name, to show what a failed save does to it.
    morvanta::test::WriteFileText(dir.Path() / "out.hpgl", "old");
    // The store's characters are gone: the strings cannot be read back.
    TextStrings.TextStoreFile.reset();
    std::remove(ApplicationDefaults.OcrTextFilePath.c_str());
    EXPECT_NE(Save(), 0);
    // The old contents must be untouched: a save that fails may neither replace nor shorten the
    // file already there.
    EXPECT_EQ(morvanta::test::ReadFileText(dir.Path() / "out.hpgl"), "old");
}

// hp2xx, an independent HPGL reader, takes every command we write and plots ink on the page.
TEST_F(HpglWriterTest, Hp2xxReadsOurFiles) {
    if (!morvanta::test::HaveTool("hp2xx")) GTEST_SKIP() << "hp2xx is not installed";
    Append(kVectorLine, 10, 20, 990, 780, 1, 1);
    Append(kVectorCircle, 400, 300, 600, 500);
    Append(kVectorArc, 500, 400, 150, 0, 1);
    Append(kVectorArc, 650, 400, 500, 250, 2);
    Append(kVectorPolyline, 100, 700, 200, 700, 1);
    Append(kVectorPolyline, 200, 700, 200, 600, 2);
    Append(kVectorDashLine, 100, 100, 400, 100);
    Append(kVectorArrowLine2, 700, 100, 900, 100);
    Append(kVectorPoint, 50, 50, 50, 50);
    AddText("HPGL", 35, 300, 750, 0);
    ASSERT_EQ(Save(), 0);
    const std::string pbm = dir / "out.pbm", log = dir / "hp2xx.log";
    ASSERT_EQ(
        morvanta::test::RunTool({"hp2xx", "-m", "pbm", "-d", "75", "-l", log, "-f", pbm, dir / "out.hpgl"}),
        0);
    const std::string report = morvanta::test::ReadFileText(log);
    EXPECT_NE(report.find("HPGL command(s) ignored: 0"), std::string::npos) << report;
    EXPECT_NE(report.find("Unexpected event(s):  0"), std::string::npos) << report;
    // The drawing itself reaches only from x 10 to 990, so this range is that of the page.
    EXPECT_NE(report.find("Coordinate range: (0, 0) ... (1000, 800)"), std::string::npos) << report;
    // A binary PBM: header lines, then rows of bits, 1 for ink.
    const std::vector<unsigned char> bytes = morvanta::test::ReadFileBytes(pbm);
    ASSERT_GT(bytes.size(), 10u);
    ASSERT_EQ(bytes[0], 'P');
    ASSERT_EQ(bytes[1], '4');
    size_t at = 2, fields = 0;
    std::string number;
    int dims[2] = {0, 0};
    // Reads the width and height as runs of digits and skips comments up to the line end. A number
    // counts as finished at the first character after it, which is consumed too. One whitespace
    // character separates the height from the bits, so the loop leaves at on the first byte of the
    // picture.
    while (at < bytes.size() && fields < 2) {
        const char c = static_cast<char>(bytes[at++]);
        if (c == '#') {
            while (at < bytes.size() && bytes[at] != '\n')
                ++at;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            number += c;
        } else if (!number.empty()) {
            dims[fields++] = std::stoi(number);
            number.clear();
        }
    }
    ASSERT_GT(dims[0], 0);
    ASSERT_GT(dims[1], 0);
    size_t ink = 0;
    // Starts behind the header, so that its text bytes are not counted as ink.
    for (size_t i = at; i < bytes.size(); ++i)
        ink += static_cast<size_t>(__builtin_popcount(bytes[i]));
    // A low bound and not an exact count: it tells a plotted page from a blank one without
    // depending on how hp2xx draws its lines.
    EXPECT_GT(ink, 500u);
}

} // namespace
