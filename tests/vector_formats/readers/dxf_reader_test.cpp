// The DXF reader: our two dialects read back, a drawing made by ezdxf, texts and styles, and
// truncated or hostile files refused with the drawing left as it was.
#include "tests/vector_formats/readers/dxf_reader_fixture.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "raster_formats/state.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"
#include "vector_formats/dxf_reader.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_file_dispatch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace dxf_reader_test;

// Each pass saves five records under one save type, empties the work file and reads the file back.
// The records are copied before the save, so the comparison is with what stood in the store. The
// second reset has to come between save and load: without it the old records would still be in the
// store and the count check would mean nothing.
TEST_F(DxfReaderTest, BothDialectsOfOurWritersReadBack) {
    for (const int saveType : {2, 1}) {
        SCOPED_TRACE(saveType);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        // Loading sets VectorOpen to 1, so the second pass would begin with the flag already up
        // and the check for 1 after the load could not fail.
        Shell.VectorOpen = 0;
        Append(kVectorLine, 10, 20, 110, 70);
        Append(kVectorCircle, 200, 200, 240, 240);
        Append(kVectorPolyline, 300, 300, 400, 300, 1);
        Append(kVectorPolyline, 400, 300, 400, 400, 2);
        Append(kVectorPoint, 500, 500, 500, 500);
        const std::vector<VectorRecord> written = Records();
        ASSERT_EQ(Save("round.dxf", saveType), 0);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        ASSERT_EQ(Load("round.dxf"), 0) << LogText();
        EXPECT_EQ(VectorFile.VectorSaveType, saveType);
        EXPECT_EQ(Shell.VectorOpen, 1);
        const std::vector<VectorRecord> read = Records();
        // The size has to match before the loop, because the loop indexes both vectors by the same
        // i.
        ASSERT_EQ(read.size(), written.size());
        for (size_t i = 0; i < read.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectNear(read[i], written[i].type, written[i].x1, written[i].y1, written[i].x2, written[i].y2,
                       written[i].part);
        }
    }
}

} // namespace

namespace {

using namespace dxf_reader_test;

TEST_F(DxfReaderTest, ArcsCirclesSolidsAndColoursAtFactorOne) {
    // The y axis turns over on the way in: with this header the page is 100 high, so a drawing y
    // of 2 becomes 98 and a y of 0 becomes 100.
    const std::string entities =
        "  0\nARC\n  8\nLayer12\n 10\n0\n 20\n0\n 30\n0\n 40\n10\n 50\n0\n 51\n90\n"
        "  0\nARC\n  8\nLine\n 10\n0\n 20\n0\n 30\n0\n 40\n10\n 50\n90\n 51\n0\n"
        "  0\nCIRCLE\n  8\nCircle\n420\n16711680\n 10\n50\n 20\n50\n 30\n2.5\n 40\n8\n"
        "  0\nSOLID\n  8\n0\n 10\n0\n 20\n0\n 11\n10\n 21\n0\n 12\n0\n 22\n10\n 13\n0\n 23\n10\n"
        "  0\nLINE\n  8\n0\n 39\n2.5\n 10\n1\n 20\n2\n 11\n3\n 21\n4\n";
    ASSERT_EQ(LoadText("shapes.dxf", MinimalDxf(entities)), 0) << LogText();
    const std::vector<VectorRecord> r = Records();
    // Records for each entity in file order: two for an arc, another two for the second arc, one
    // for the circle, three edges for the solid and one for the line.
    ASSERT_EQ(r.size(), 2u + 2u + 1u + 3u + 1u);
    // An arc takes two records. Part 1 holds the centre in x1, y1 and the radius in x2; part 2
    // holds the two end points. Here the centre (0, 0) becomes (0, 100) with radius 10, and the
    // ends at 0 and 90 degrees are (10, 100) and (0, 90).
    ExpectNear(r[0], kVectorArc, 0, 100, 10, 0.0, 1);
    ExpectNear(r[1], kVectorArc, 10, 100, 0, 90, 2);
    // The number at the end of the layer name Layer12 becomes the colour index.
    EXPECT_EQ(r[0].colorIndex, 12);
    // From 90 round to 0: the three-quarter arc, same circle, the ends swapped.
    ExpectNear(r[2], kVectorArc, 0, 100, 10, 0.0, 1);
    ExpectNear(r[3], kVectorArc, 0, 90, 10, 100, 2);
    // A circle is kept as its bounding box: centre 50 and radius 8 give 42 to 58 on both axes, as
    // y 50 stays 50 on a page 100 high.
    ExpectNear(r[4], kVectorCircle, 42, 42, 58, 58, 1);
    // Group 420 holds one packed RGB number: 16711680 is 0xFF0000, so red is 255 and blue is 0.
    EXPECT_EQ(r[4].red, 255);
    EXPECT_EQ(r[4].blue, 0);
    EXPECT_DOUBLE_EQ(r[4].z1, 2.5);
    // A triangle (corners 3 and 4 equal) gives three edges, in the order 1, 2, 4, 3.
    ExpectNear(r[5], kVectorPolygonSolid, 0, 100, 10, 100, 1);
    ExpectNear(r[6], kVectorPolygonSolid, 10, 100, 0, 90, 2);
    ExpectNear(r[7], kVectorPolygonSolid, 0, 90, 0, 100, 2);
    ExpectNear(r[8], kVectorLine, 1, 98, 3, 96, 1);
    // Group 39, the thickness of the LINE, comes back as the width of the record.
    EXPECT_DOUBLE_EQ(r[8].width, 2.5);
    EXPECT_EQ(ExportScaleSettings.ScalAdjustX, 1.0);
}

TEST_F(DxfReaderTest, PolylinesWithBulgesAndTemplates) {
    // Flag 70 is 1, which closes the polyline, so three vertices give three edges. The last one
    // runs from (10, 90) back to the start at (0, 100).
    const std::string closed = "  0\nPOLYLINE\n  8\n0\n 66\n1\n 70\n1\n"
                               "  0\nVERTEX\n  8\n0\n 10\n0\n 20\n0\n"
                               "  0\nVERTEX\n  8\n0\n 10\n10\n 20\n0\n"
                               "  0\nVERTEX\n  8\n0\n 10\n10\n 20\n10\n  0\nSEQEND\n";
    // The same text is read under two extensions. The extension alone decides the record type:
    // .txf gives polygon templates, .dxf gives plain polylines, with equal coordinates and parts.
    for (const char* name : {"closed.dxf", "closed.txf"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        ASSERT_EQ(LoadText(name, MinimalDxf(closed)), 0) << LogText();
        const std::vector<VectorRecord> r = Records();
        ASSERT_EQ(r.size(), 3u);
        const int16_t type =
            std::string(name).find("txf") != std::string::npos ? kVectorPolygonTemplate : kVectorPolyline;
        // Part 1 opens a chain and part 2 continues it, the closing edge included.
        ExpectNear(r[0], type, 0, 100, 10, 100, 1);
        ExpectNear(r[1], type, 10, 100, 10, 90, 2);
        ExpectNear(r[2], type, 10, 90, 0, 100, 2);
    }
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    // Group 42 is the bulge, the tangent of a quarter of the arc's angle. A bulge of 1 over the
    // chord from (0, 0) to (20, 0) is a half circle of radius 10 about (10, 0). The second
    // polyline bends the other way with -0.5.
    const std::string bulged =
        "  0\nLWPOLYLINE\n  8\n0\n 90\n2\n 70\n0\n 10\n0\n 20\n0\n 42\n1\n 10\n20\n 20\n0\n"
        "  0\nLWPOLYLINE\n  8\n0\n 90\n2\n 70\n0\n 10\n0\n 20\n0\n 42\n-0.5\n 10\n20\n 20\n0\n";
    ASSERT_EQ(LoadText("bulge.dxf", MinimalDxf(bulged)), 0) << LogText();
    const std::vector<VectorRecord> r = Records();
    // Each polyline gives three records: a polyline record that opens the chain, then the pair
    // that makes up the arc.
    ASSERT_EQ(r.size(), 6u);
    // The chain opens with a record of no length at the first vertex, since the first segment is
    // already an arc.
    ExpectNear(r[0], kVectorPolyline, 0, 100, 0, 100, 1);
    // Inside a polyline the arc's first record carries the direction in y2: 1.0 for a positive
    // bulge and -1.0 for a negative one.
    ExpectNear(r[1], kVectorArc, 10, 100, 10, 1.0, 1);
    ExpectNear(r[2], kVectorArc, 0, 100, 20, 100, 3);
    EXPECT_EQ(r[4].type, kVectorArc);
    EXPECT_DOUBLE_EQ(r[4].y2, -1.0);
    // A negative bulge swaps the end points, so the record runs from 20 to 0, and part 4 instead
    // of part 3 marks the swap. Code that follows the chain needs that mark to find the end it
    // continues from.
    ExpectNear(r[5], kVectorArc, 20, 100, 0, 100, 4);
}

TEST_F(DxfReaderTest, UserLineTypesAndLeaderArrowSize) {
    // The number after USERDEF picks the slot of the dash table. Group 73 gives the count of group
    // 49 lengths: USERDEF0 has four of them, USERDEF1 a negative count, and USERDEF500 a slot
    // number beyond the table.
    const std::string tables =
        "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLTYPE\n 70\n5\n"
        "  0\nLTYPE\n  2\nUSERDEF0\n 70\n0\n  3\n\n 72\n65\n 73\n4\n 40\n20\n 49\n5\n 49\n-3\n 49\n7\n "
        "49\n-2\n"
        "  0\nLTYPE\n  2\nUSERDEF1\n 70\n0\n  3\n\n 72\n65\n 73\n-4\n 40\n20\n 49\n9\n"
        "  0\nLTYPE\n  2\nUSERDEF500\n 70\n0\n  3\n\n 72\n65\n 73\n2\n 40\n20\n 49\n9\n 49\n-9\n"
        "  0\nENDTAB\n  0\nENDSEC\n";
    const std::string entities = "  0\nLINE\n  8\n0\n  6\nUSERDEF0\n 10\n0\n 20\n0\n 11\n5\n 21\n5\n"
                                 "  0\nLINE\n  8\n0\n  6\nDASH\n 10\n0\n 20\n0\n 11\n5\n 21\n5\n"
                                 "  0\nLINE\n  8\n0\n  6\nUSERDEF500\n 10\n0\n 20\n0\n 11\n5\n 21\n5\n"
                                 "  0\nLEADER\n  8\n0\n 10\n0\n 20\n0\n 10\n5\n "
                                 "20\n5\n1001\nACAD\n1000\nDSTYLE\n1002\n{\n1070\n41\n1040\n50\n"
                                 "  0\nLEADER\n  8\n0\n 10\n0\n 20\n0\n 10\n5\n 20\n5\n";
    std::string text = MinimalDxf(entities);
    // The TABLES section has to stand before ENTITIES, so that the patterns are known when the
    // lines name them. If the marker were not found, insert would throw std::out_of_range on npos.
    text.insert(text.find("  0\nSECTION\n  2\nENTITIES"), tables);
    ASSERT_EQ(LoadText("types.dxf", text), 0) << LogText();
    // The count covers slots 0 and 1. USERDEF1 takes its slot although it ends up with no lengths,
    // while USERDEF500 leaves the count as it is.
    EXPECT_EQ(DashPatternTable.DashPatternCount, 2);
    EXPECT_EQ(DashPatternTable.Entries[0].count, 4);
    // DXF writes gaps as negative lengths; the table keeps their size without the sign, so -3 is
    // stored as 3.
    EXPECT_EQ(DashPatternTable.Entries[0].values[1], 3);
    EXPECT_EQ(DashPatternTable.Entries[1].count, 0); // the negative count defines nothing
    const std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].type, kVectorDashDotLine);
    EXPECT_EQ(r[0].dashCount, 4);
    EXPECT_EQ(r[1].type, kVectorDashLine);
    EXPECT_EQ(r[1].dashCount, 4);      // a pattern once set stays for the lines that follow
    EXPECT_EQ(r[2].type, kVectorLine); // out of the table: passed over
    // The first leader carries an ACAD DSTYLE override that sets dimension variable 41 to 50, and
    // its arrow size is 0.18. The second has no override and gets 24.
    EXPECT_DOUBLE_EQ(r[3].arrowSize, 0.18);
    EXPECT_DOUBLE_EQ(r[4].arrowSize, 24.0);
}

TEST_F(DxfReaderTest, TextsStylesAndMtextParagraphs) {
    // Two styles share the beginning of their names, and the longer one comes first. A text that
    // names ARIAL_Bold therefore meets ARIAL_Bold_Italic before its exact match.
    const std::string tables =
        "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nSTYLE\n"
        "  0\nSTYLE\n100\nAcDbSymbolTableRecord\n100\nAcDbTextStyleTableRecord\n  2\nARIAL_Bold_Italic\n "
        "70\n0\n"
        "1001\nACAD\n1000\nArial\n1071\n50331682\n"
        "  0\nSTYLE\n100\nAcDbSymbolTableRecord\n100\nAcDbTextStyleTableRecord\n  2\nARIAL_Bold\n 70\n0\n"
        "1001\nACAD\n1000\nArial\n1071\n33554466\n"
        "  0\nENDTAB\n  0\nENDSEC\n";
    const std::string entities =
        "  0\nTEXT\n  8\n0\n 10\n10\n 20\n20\n 30\n0\n 40\n8\n  1\nPlain text\n 50\n45.67\n"
        "  0\nTEXT\n  8\n0\n  7\nARIAL_Bold\n 10\n10\n 20\n20\n 30\n0\n 40\n8\n  1\nBold\n"
        "  0\nTEXT\n  8\n0\n 10\n10\n 20\n20\n 40\n0.3\n  1\nTiny\n"
        "  0\nMTEXT\n  8\n0\n 10\n10\n 20\n50\n 40\n10\n 71\n7\n  1\n{\\fArial|b1|i0|c0|p34;Hello\\PWorld}\n";
    std::string text = MinimalDxf(entities);
    text.insert(text.find("  0\nSECTION\n  2\nENTITIES"), tables);
    ASSERT_EQ(LoadText("texts.dxf", text), 0) << LogText();
    // TextStringLast is the index of the last string and not a count, so 4 means five strings:
    // three TEXTs and the two paragraphs of the MTEXT.
    ASSERT_EQ(TextStrings.TextStringLast, 4);
    const auto& t = TextStrings.TextStringTable;
    EXPECT_EQ(Text(0), "Plain text");
    // A text without one of our styles has its height multiplied by 1.25, so 8 becomes 10. The
    // second text names a style from the table and keeps its 8.
    EXPECT_DOUBLE_EQ(t[0].Height, 10.0);
    // Angles are held in whole tenths of a degree: 45.67 degrees is 456.7 tenths, and the fraction
    // is cut off, not rounded.
    EXPECT_DOUBLE_EQ(t[0].Angle, 456.0);
    EXPECT_EQ(Font(0).FaceName.substr(0, 5), "Arial");
    EXPECT_EQ(Text(1), "Bold");
    EXPECT_DOUBLE_EQ(t[1].Height, 8.0);
    // The first record whose name contains the style wins.
    EXPECT_EQ(Font(1).Weight, 700);
    // The italic flag shows which style was taken: it belongs to ARIAL_Bold_Italic, while
    // ARIAL_Bold would have given the same weight without it.
    EXPECT_EQ(Font(1).Italic, 255);
    // The height has a floor of 1: 0.3 times 1.25 would be 0.375.
    EXPECT_DOUBLE_EQ(t[2].Height, 1.0);
    EXPECT_EQ(Text(3), "Hello");
    EXPECT_EQ(Text(4), "World");
    // The font is given once, before the paragraph break, and it holds for both strings cut from
    // the group.
    EXPECT_EQ(Font(3).Weight, 700);
    EXPECT_EQ(Font(4).Weight, 700);
    EXPECT_DOUBLE_EQ(t[3].OriginY, 50.0);
    // The paragraphs stand one under the other, 1.25 times the height of 10 apart, so the second
    // lies at 50 + 12.5. Both begin at the same left edge.
    EXPECT_DOUBLE_EQ(t[4].OriginY, 62.5);
    EXPECT_DOUBLE_EQ(t[4].BoxLeft, t[3].BoxLeft);
}

// MTEXT formatting is not text: groups' braces, inline codes and toggles go, escapes give their
// characters, stacked fractions read "a/b"; a group that opens a paragraph with a font gives it.
TEST_F(DxfReaderTest, MtextFormattingLeavesOnlyTheCharacters) {
    // One MTEXT value as it stands in group 1, the characters that should be left of it, and the
    // weight of the whole string.
    struct Case {
        const char* value;
        const char* text;
        int weight;
    };
    // A string has one font. In the first case the bold group opens the paragraph and the string
    // gets 700, in the second the bold comes in the middle and the string stays at 400. In the
    // fourth, the digit 1 followed by the stacked 1/2 reads "11/2", and \~ becomes a blank.
    const Case cases[] = {
        {"{\\fArial|b1|i0|c0|p34;Bold} normal", "Bold normal", 700},
        {"Plain {\\fArial|b1;bold} end", "Plain bold end", 400},
        {"{\\H2.5x;\\C1;Red} \\Lunder\\l", "Red under", 400},
        {"1\\S1/2; in\\~x", "11/2 in x", 400},
        {"braces \\{kept\\} and \\\\ slash", "braces {kept} and \\ slash", 400},
        {"\\A1;\\pxi-3,l3;\\W0.8;\\T1.1;\\Q15;Set", "Set", 400},
    };
    std::string entities;
    for (const Case& c : cases)
        entities += std::string("  0\nMTEXT\n  8\n0\n 10\n10\n 20\n50\n 40\n10\n  1\n") + c.value + "\n";
    ASSERT_EQ(LoadText("mtext.dxf", MinimalDxf(entities)), 0) << LogText();
    // One string per case is what lets the loop use the case index as the string index, so a value
    // that split or vanished stops the test here.
    ASSERT_EQ(TextStrings.TextStringLast + 1, int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].value);
        EXPECT_EQ(Text(int(i)), cases[i].text);
        EXPECT_EQ(Font(int(i)).Weight, cases[i].weight);
    }
}

TEST_F(DxfReaderTest, BrokenFilesAreRefusedAndTheDrawingStaysAsItWas) {
    // One record and a scale of 2.0 stand in for a drawing already at work. They are set up once
    // and not renewed between the cases, so damage done by one file also shows in those after it.
    Append(kVectorLine, 1, 2, 3, 4);
    ExportScaleSettings.ScalAdjustX = 2.0;
    const std::string good = MinimalDxf("  0\nLINE\n  8\n0\n 10\n1\n 20\n2\n 11\n3\n 21\n4\n");
    std::string longLine(20000, 'x');
    // Each entry is a file name and its whole contents. The length of 22 for the binary signature
    // keeps its closing NUL, which a plain C string would lose. The second argument of MinimalDxf
    // replaces a corner of the drawing's box: zero, far too large and negative sizes are all
    // refused.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"short.dxf", "  0\nSECTION\n"},
        {"number.dxf", "12345\nSECTION\n  2\nHEADER\n  0\nEOF\n"},
        {"binary.dxf", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + std::string(40, '\x01')},
        {"nosection.dxf", "  0\nSECTIONS\n  2\nHEADER\n  0\nENDSEC\n  0\nEOF\n"},
        {"empty.dxf", MinimalDxf("  0\nLINE\n  8\n0\n 10\n1\n 20\n2\n 11\n3\n 21\n4\n", "0\n 20\n0")},
        {"truncated.dxf", good.substr(0, good.size() - 30)},
        // A code line that is not a number: the pairs are out of step, and the file is not read.
        {"unpaired.dxf", MinimalDxf("  0\nLINE\n  8\n0\n 10\n  0\nLINE\n 20\n2\n")},
        {"valueless.dxf", good.substr(0, good.find("EOF"))},
        {"longline.dxf", "  0\nSECTION\n  2\n" + longLine + "\n  0\nEOF\n"},
        {"huge.dxf", MinimalDxf("", "1e14\n 20\n1e14")},
        {"negative.dxf", MinimalDxf("", "-50\n 20\n-50")},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        platform::ui::ClearMessageBoxLog();
        // The plain -1 goes with the "not compatible" message; kDxfReadReported is the other
        // failure value, for errors that have already had their own message.
        EXPECT_EQ(LoadText(name, text), -1);
        // This has to be an ASSERT, as back() on an empty log is undefined.
        ASSERT_FALSE(platform::ui::MessageBoxLog().empty());
        EXPECT_NE(platform::ui::MessageBoxLog().back().text.find("Vector File is not compatible"),
                  std::string::npos);
        EXPECT_EQ(Records().size(), 1u);
        EXPECT_EQ(TextStrings.TextStringLast, -1);
        EXPECT_EQ(Shell.VectorOpen, 0);
        EXPECT_EQ(ExportScaleSettings.ScalAdjustX, 2.0);
        // The page width is taken from the file during a good load, so a width still at 1000 shows
        // that the header of a refused file was not applied either.
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 1000);
    }
}

// A file that cannot be read gets one message that says so, not a second "not compatible" one.
TEST_F(DxfReaderTest, AFileThatCannotBeOpenedGetsOneMessage) {
    Append(kVectorLine, 1, 2, 3, 4);
    // A folder and a pipe exist under their names, so a test for existence would let both through;
    // the reader has to look at what kind of file it is given.
    std::filesystem::create_directory(dir.Path() / "folder.dxf");
    // Opening a pipe for reading normally blocks until somebody writes to it. Nobody does here, so
    // a reader that simply opened the path would hang the test.
    ASSERT_EQ(mkfifo((dir / "pipe.dxf").c_str(), 0600), 0);
    for (const char* name : {"missing.dxf", "folder.dxf", "pipe.dxf"}) {
        SCOPED_TRACE(name);
        platform::ui::ClearMessageBoxLog();
        (void)platform::ui::TakeWarningMessageCount();
        // This value tells the caller that the user has already been told. With -1 in its place a
        // caller could not tell this case from a file in the wrong format.
        EXPECT_EQ(Load(name), kDxfReadReported);
        ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u) << LogText();
        EXPECT_EQ(platform::ui::MessageBoxLog()[0].text, dir / name + "\nVector File has not been opened");
        // Taking the count also clears it, so it has to be emptied before the load and must stand
        // at exactly 1 for each name.
        EXPECT_EQ(platform::ui::TakeWarningMessageCount(), 1);
        EXPECT_EQ(Records().size(), 1u);
        EXPECT_EQ(Shell.VectorOpen, 0);
    }
}

// Random bytes in the places numbers and words stand must never crash or run away.
TEST_F(DxfReaderTest, HostileValuesReadWithoutHarm) {
    // The pairs themselves are in step; the values are what is wrong: numbers too large for a
    // double, nan and inf, a letter for a coordinate, a font code without its semicolon, and a
    // polyline whose x is blank.
    const std::string entities = "  0\nLINE\n  8\nLayer99999999999999999999\n 62\n-77777777777\n 10\n1e999\n "
                                 "20\nnan\n 11\n-1e308\n 21\nx\n"
                                 "  0\nARC\n  8\n0\n 10\n0\n 20\n0\n 40\n1e300\n 50\ninf\n 51\n-inf\n"
                                 "  0\nMTEXT\n  8\n0\n  1\n\\fArial|b\n"
                                 "  0\nMTEXT\n  8\n0\n  1\n\\f\\P\\P\\P{}\n"
                                 "  0\nLWPOLYLINE\n  8\n0\n 10\n\n";
    // The load succeeds, since odd values do not make the file unreadable. How many records come
    // out is left open.
    ASSERT_EQ(LoadText("hostile.dxf", MinimalDxf(entities)), 0) << LogText();
    // Whatever does reach the store must have finite coordinates, because nan or infinity would
    // spread through later scaling and bounds.
    for (const VectorRecord& r : Records()) {
        EXPECT_TRUE(std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2));
    }
}

} // namespace

namespace {

using namespace dxf_reader_test;

constexpr const char* kEzdxfScript = R"PY(
import sys
import ezdxf
doc = ezdxf.new("R2010")
msp = doc.modelspace()
msp.add_line((10, 20), (30, 40), dxfattribs={"layer": "Layer5"})
msp.add_circle((50, 50), 5)
msp.add_arc((100, 50), 10, 0, 90)
msp.add_lwpolyline([(0, 0), (20, 0), (20, 20)], close=True)
msp.add_text("Hello ezdxf", dxfattribs={"height": 4, "insert": (60, 70)})
doc.saveas(sys.argv[1])
)PY";

// The test runs just where a Python with ezdxf is found. The first candidate that can import the
// module is kept, and without one the test is skipped, not failed.
TEST_F(DxfReaderTest, ADrawingWrittenByEzdxf) {
    std::string python;
    for (const char* candidate : {"/usr/bin/python3", "python3"})
        if (python.empty() && morvanta::test::RunTool({candidate, "-c", "import ezdxf"}) == 0)
            python = candidate;
    if (python.empty()) GTEST_SKIP() << "no Python with ezdxf";
    morvanta::test::WriteFileText(dir.Path() / "make.py", kEzdxfScript);
    ASSERT_EQ(morvanta::test::RunTool({python, dir / "make.py", dir / "ezdxf.dxf"}), 0);
    ASSERT_EQ(Load("ezdxf.dxf"), 0) << LogText();
    // ezdxf writes this file as R2010, and the reader files it under save type 2, one of the two
    // our own writers use.
    EXPECT_EQ(VectorFile.VectorSaveType, 2);
    const std::vector<VectorRecord> r = Records();
    // One record for the line, one for the circle, two for the arc and three for the closed
    // polyline.
    ASSERT_EQ(r.size(), 1u + 1u + 2u + 3u);
    // ezdxf's empty extents and its A3 limits (420 x 297) make the page.
    ExpectNear(r[0], kVectorLine, 10, 277, 30, 257, 1);
    EXPECT_EQ(r[0].colorIndex, 5);
    ExpectNear(r[1], kVectorCircle, 45, 242, 55, 252, 1);
    // On a page 297 high the centre (100, 50) lies at y 247, and the end of the arc at 90 degrees
    // lies 10 higher on the page, at 237.
    ExpectNear(r[2], kVectorArc, 100, 247, 10, 0.0, 1);
    ExpectNear(r[3], kVectorArc, 110, 247, 100, 237, 2);
    ExpectNear(r[4], kVectorPolyline, 0, 297, 20, 297, 1);
    ExpectNear(r[5], kVectorPolyline, 20, 297, 20, 277, 2);
    ExpectNear(r[6], kVectorPolyline, 20, 277, 0, 297, 2);
    ASSERT_EQ(TextStrings.TextStringLast, 0);
    EXPECT_EQ(Text(0), "Hello ezdxf");
    EXPECT_DOUBLE_EQ(TextStrings.TextStringTable[0].Height, 5.0); // no style of ours: 4 x 1.25
    // The insertion point has y 70, and 297 - 70 is 227.
    EXPECT_DOUBLE_EQ(TextStrings.TextStringTable[0].OriginY, 227.0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 420);
}

} // namespace

namespace {

using namespace dxf_reader_test;

TEST_F(DxfReaderTest, TheScaleHeaderMapsDrawingUnitsBackToPixels) {
    // With a factor of 0.5 the file holds half the pixel values: x 10 is written as 5 and 110 as
    // 55.
    ExportScaleSettings.ScalAdjustX = ExportScaleSettings.ScalAdjustY = 0.5;
    Append(kVectorLine, 10, 20, 110, 70);
    ASSERT_EQ(Save("scaled.dxf", 2), 0);
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    // The factor in force differs from the one in the file, so a reader that used the wrong one
    // would miss the original coordinates.
    ExportScaleSettings.ScalAdjustX = ExportScaleSettings.ScalAdjustY = 3.0;
    ASSERT_EQ(Load("scaled.dxf"), 0) << LogText();
    // The factor from the file's header replaces the 3.0 and stays in force after the load.
    EXPECT_DOUBLE_EQ(ExportScaleSettings.ScalAdjustX, 0.5);
    std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 1u);
    ExpectNear(r[0], kVectorLine, 10, 20, 110, 70, 1);

    // Without the header the file's own units are pixels, and the factors in force come back.
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    Shell.VectorOpen = 0;
    ExportScaleSettings.ScalAdjustX = ExportScaleSettings.ScalAdjustY = 3.0;
    // The flag serves one load: the reader sets it back to 0, so the next file has its scale
    // header honoured again.
    VectorFile.IgnoreDxfScaleHeader = 1;
    ASSERT_EQ(Load("scaled.dxf"), 0) << LogText();
    EXPECT_EQ(VectorFile.IgnoreDxfScaleHeader, 0);
    EXPECT_DOUBLE_EQ(ExportScaleSettings.ScalAdjustX, 3.0);
    r = Records();
    ASSERT_EQ(r.size(), 1u);
    // The same file now gives its raw units, 5 and 55, with no division by 0.5.
    EXPECT_NEAR(r[0].x1, 5, 1e-6);
    EXPECT_NEAR(r[0].x2, 55, 1e-6);
}

} // namespace

namespace {

using namespace dxf_reader_test;

// Upright lines at x = 0, 1, 2 and so on, from y 1 to y 9. Each gives one vector record, which
// lets the limit tests below count records by counting lines.
std::string Lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "  0\nLINE\n  8\n0\n 10\n" + std::to_string(i) + "\n 20\n1\n 11\n" + std::to_string(i) +
                "\n 21\n9\n";
    return text;
}

// The hatch boundary is full of 10 and 20 groups; none of them may reach the entities after it.
constexpr const char* kHatchScript = R"PY(
import sys
import ezdxf
doc = ezdxf.new("R2010")
msp = doc.modelspace()
hatch = msp.add_hatch(color=2)
hatch.paths.add_polyline_path([(0, 0), (50, 0), (50, 50), (0, 50)], is_closed=True)
msp.add_line((10, 20), (30, 40))
msp.add_line((60, 70), (80, 90))
msp.add_circle((100, 100), 5)
msp.add_3dface([(150, 150), (160, 150), (160, 160), (150, 160)])
msp.add_spline([(0, 0), (10, 10), (20, 0), (30, 10)])
msp.add_hatch().paths.add_polyline_path([(200, 200), (210, 200), (210, 210)], is_closed=True)
doc.saveas(sys.argv[1])
)PY";

// The types are sorted before they are printed, so the comparison does not depend on the order in
// which the entities were written.
constexpr const char* kCountScript = R"PY(
import sys
import ezdxf
doc = ezdxf.readfile(sys.argv[1])
print(" ".join(sorted(e.dxftype() for e in doc.modelspace())))
)PY";

// The drawing puts plain entities between and after the complex ones, so a hatch or spline read
// too far or not far enough shifts or spoils the records behind it. The first seven records have
// fixed places: four edges of the square hatch, two lines and the circle.
TEST_F(DxfReaderTest, SolidHatchesAndSplinesAreReadAndTheEntitiesAfterThemToo) {
    const std::string python = PythonWithEzdxf();
    if (python.empty()) GTEST_SKIP() << "no Python with ezdxf";
    morvanta::test::WriteFileText(dir.Path() / "make.py", kHatchScript);
    ASSERT_EQ(morvanta::test::RunTool({python, dir / "make.py", dir / "hatch.dxf"}), 0);
    (void)platform::ui::TakeWarningMessageCount();
    ASSERT_EQ(Load("hatch.dxf"), 0) << LogText();
    const std::vector<VectorRecord> r = Records();
    // The spline is the run of polyline records after the circle.
    size_t splineEnd = 7;
    // The run ends at the first polygon record, which belongs to the triangular hatch written
    // after the spline.
    while (splineEnd < r.size() && r[splineEnd].type == kVectorPolyline)
        ++splineEnd;
    // Four fit points have three spans, so more than three records means that the curve is divided
    // more finely than straight lines from point to point.
    ASSERT_GT(splineEnd - 7, 3u);
    ASSERT_EQ(r.size(), splineEnd + 3u);
    // ezdxf's A3 limits make the page 297 high. The square hatch is one filled polygon.
    ExpectNear(r[0], kVectorPolygonSolid, 0, 297, 50, 297, 1);
    ExpectNear(r[1], kVectorPolygonSolid, 50, 297, 50, 247, 2);
    ExpectNear(r[3], kVectorPolygonSolid, 0, 247, 0, 297, 2);
    ExpectNear(r[4], kVectorLine, 10, 277, 30, 257, 1);
    ExpectNear(r[5], kVectorLine, 60, 227, 80, 207, 1);
    ExpectNear(r[6], kVectorCircle, 95, 192, 105, 202, 1);
    // A spline given by its fit points only: the curve through them, from the first to the last,
    // passing each inner one.
    EXPECT_NEAR(r[7].x1, 0, 1e-6);
    EXPECT_NEAR(r[7].y1, 297, 1e-6);
    EXPECT_NEAR(r[splineEnd - 1].x2, 30, 1e-6);
    EXPECT_NEAR(r[splineEnd - 1].y2, 287, 1e-6);
    // The two inner fit points (10, 10) and (20, 0) in page coordinates. The reader is free to
    // choose its division of the curve, so the nearest start of a piece is looked for, not a given
    // index.
    for (const PointD fit : {PointD{10, 287}, PointD{20, 297}}) {
        double nearest = 1e9;
        for (size_t k = 7; k < splineEnd; ++k)
            nearest = std::min(nearest, std::hypot(r[k].x1 - fit.x, r[k].y1 - fit.y));
        EXPECT_LT(nearest, 0.05) << fit.x;
    }
    ExpectNear(r[splineEnd], kVectorPolygonSolid, 200, 97, 210, 97, 1);
    ExpectNear(r[splineEnd + 2], kVectorPolygonSolid, 210, 87, 200, 97, 2);
    // One note naming what was passed over, which does not count as a failure.
    ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u) << LogText();
    const platform::ui::MessageBoxRecord& note = platform::ui::MessageBoxLog()[0];
    EXPECT_EQ(note.text, dir / "hatch.dxf" + "\nEntities not read: 1 3DFACE");
    // The mask 0xF0 picks the icon bits out of the message box type, leaving the buttons and other
    // flags aside.
    EXPECT_EQ(note.type & 0xF0u, static_cast<unsigned>(platform::ui::MB_ICONINFORMATION));
    // An information note leaves the warning count at 0, so a skipped entity does not turn the
    // load into a failed one.
    EXPECT_EQ(platform::ui::TakeWarningMessageCount(), 0);

    // Saved back, the drawing holds what was read.
    ASSERT_EQ(Save("back.dxf", 2), 0) << LogText();
    morvanta::test::WriteFileText(dir.Path() / "count.py", kCountScript);
    std::string types;
    ASSERT_EQ(morvanta::test::RunTool({python, dir / "count.py", dir / "back.dxf"}, &types), 0);
    // The spline comes back as one LWPOLYLINE because it was stored as a chain of polyline
    // records, and the 3DFACE is missing because it was not read.
    EXPECT_EQ(types, "CIRCLE HATCH HATCH LINE LINE LWPOLYLINE\n");
}

// Our R14 writer's style table has values with blanks around them and empty values; a bold text
// comes back with its style's font and height.
TEST_F(DxfReaderTest, TextsOfOurR14WriterComeBackWithTheirFonts) {
    // The recognised-text font is changed for this one string and put back before the save, so the
    // bold weight found after the load has to have come through the file.
    const TextFontRecord keptFont = TextStrings.RecognisedTextFont;
    TextStrings.RecognisedTextFont.FaceName = "Arial";
    TextStrings.RecognisedTextFont.Weight = 700;
    ASSERT_EQ(AddTextString("Bold plan", 12, 5, 50, 0), 0);
    TextStrings.RecognisedTextFont = keptFont;
    Append(kVectorLine, 0, 0, 10, 10);
    DxfExportSettings.DefaultFont = 0;
    ASSERT_EQ(Save("texts.dxf", 2), 0) << LogText();
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    ASSERT_EQ(Load("texts.dxf"), 0) << LogText();
    ASSERT_EQ(Records().size(), 1u);
    ASSERT_EQ(TextStrings.TextStringLast, 0);
    EXPECT_EQ(Text(0), "Bold plan");
    EXPECT_EQ(Font(0).FaceName.substr(0, 5), "Arial");
    EXPECT_EQ(Font(0).Weight, 700);
    // The height returns as 12, without the factor of 1.25 that texts without one of our styles
    // get.
    EXPECT_DOUBLE_EQ(TextStrings.TextStringTable[0].Height, 12.0);
}

// Three LINEs without z groups, the first ending at x = 30: the value 30 is an x, not a code.
TEST_F(DxfReaderTest, ValuesAreNeverTakenForGroupCodes) {
    // The coordinates contain 10, 20 and 30, which are also group codes. Taking the 30 in the
    // first line for a code would turn the 21 after it into a z. The texts do the same with 0, EOF
    // and ENTITIES, and one layer is called LINE.
    const std::string entities = "  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 11\n30\n 21\n40\n"
                                 "  0\nLINE\n  8\n0\n 10\n10\n 20\n30\n 11\n20\n 21\n10\n"
                                 "  0\nLINE\n  8\n0\n 10\n0\n 20\n20\n 11\n30\n 21\n0\n"
                                 "  0\nTEXT\n  8\n0\n 10\n5\n 20\n5\n 40\n8\n  1\n0\n"
                                 "  0\nTEXT\n  8\nLINE\n 10\n5\n 20\n5\n 40\n8\n  1\nEOF\n"
                                 "  0\nTEXT\n  8\n0\n 10\n5\n 20\n5\n 40\n8\n  1\nENTITIES\n";
    std::string text = MinimalDxf(entities);
    // A header value that reads like a section name is a value too: the box after it still counts.
    text.insert(text.find("  9\n$EXTMIN"), "  9\n$MENU\n  1\nENTITIES\n  9\n$DWGCODEPAGE\n  3\n10\n");
    ASSERT_EQ(LoadText("pairs.dxf", text), 0) << LogText();
    const std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 3u);
    ExpectNear(r[0], kVectorLine, 0, 100, 30, 60, 1);
    ExpectNear(r[1], kVectorLine, 10, 70, 20, 90, 1);
    ExpectNear(r[2], kVectorLine, 0, 80, 30, 100, 1);
    for (const VectorRecord& record : r) {
        // No z group is present, so any z other than 0 would be a value read as a code.
        EXPECT_EQ(record.z1, 0.0);
        EXPECT_EQ(record.z2, 0.0);
    }
    ASSERT_EQ(TextStrings.TextStringLast, 2);
    // The text "0" is the same as the code that starts an entity, and "EOF" the same as the end of
    // the file; both must come through as ordinary characters.
    EXPECT_EQ(Text(0), "0");
    EXPECT_EQ(Text(1), "EOF");
    EXPECT_EQ(Text(2), "ENTITIES");

    // The first code may follow a UTF-8 byte order mark.
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    // The three bytes of the mark stand directly before the first code, which would not read as a
    // number if they were left in place.
    ASSERT_EQ(LoadText("bom.dxf", "\xEF\xBB\xBF" + MinimalDxf(Lines(2))), 0) << LogText();
    EXPECT_EQ(Records().size(), 2u);
}

TEST_F(DxfReaderTest, EachEntityEndsWhereTheNextOneBegins) {
    // A null note means that no message may appear at all; otherwise the one message must contain
    // the note.
    struct Case {
        const char* what;
        std::string entities;
        std::vector<int16_t> types;
        const char* note;
    };
    // Most cases leave out something and follow it with a sound entity that could fill the gap.
    // The CIRCLE has no radius, but the POINT after it has a group 40 of 7; reading on would give
    // a circle of radius 7 and lose the point. Incomplete entities are dropped without a note,
    // while a missing layer does not cost the LINE its record.
    const std::vector<Case> cases = {
        {"a LINE without its end",
         "  0\nLINE\n  8\n0\n 10\n1\n 20\n2\n  0\nCIRCLE\n  8\n0\n 10\n50\n 20\n50\n 40\n5\n",
         {kVectorCircle},
         nullptr},
        {"a CIRCLE without its radius",
         "  0\nCIRCLE\n  8\n0\n 10\n5\n 20\n5\n  0\nPOINT\n  8\n0\n 10\n40\n 20\n40\n 40\n7\n",
         {kVectorPoint},
         nullptr},
        {"a LEADER of one vertex",
         "  0\nLEADER\n  8\n0\n 10\n1\n 20\n1\n" + Lines(1),
         {kVectorLine},
         nullptr},
        {"an entity without a layer",
         "  0\nLINE\n 10\n1\n 20\n2\n 11\n3\n 21\n4\n" + Lines(1),
         {kVectorLine, kVectorLine},
         nullptr},
        {"a POLYLINE without its SEQEND",
         "  0\nPOLYLINE\n  8\n0\n 66\n1\n  0\nVERTEX\n  8\n0\n 10\n0\n 20\n0\n  0\nVERTEX\n  8\n0\n 10\n9\n "
         "20\n0\n" +
             Lines(1),
         {kVectorPolyline, kVectorLine},
         nullptr},
        {"an INSERT with its attributes",
         "  0\nINSERT\n  8\n0\n 66\n1\n  2\nBLK\n 10\n1\n 20\n1\n  0\nATTRIB\n  8\n0\n 10\n3\n 20\n3\n  "
         "1\nA\n"
         "  0\nSEQEND\n  8\n0\n" +
             Lines(1),
         // The attribute's value is a text; the block it belongs to is not in the file.
         {kVectorLine},
         "Entities not read: 1 INSERT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        platform::ui::ClearMessageBoxLog();
        ASSERT_EQ(LoadText("entity.dxf", MinimalDxf(c.entities)), 0) << LogText();
        std::vector<int16_t> types;
        for (const VectorRecord& r : Records())
            types.push_back(r.type);
        // Comparing the whole list of types catches a record too many as well as one too few or
        // out of order.
        EXPECT_EQ(types, c.types);
        if (c.note == nullptr) {
            EXPECT_TRUE(platform::ui::MessageBoxLog().empty()) << LogText();
        } else {
            ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u);
            EXPECT_NE(platform::ui::MessageBoxLog()[0].text.find(c.note), std::string::npos) << LogText();
        }
    }
}

// The limit outlives a test, so the destructor resets it with 0, also when an ASSERT leaves the
// block early. The earlier limit is not remembered: in nested scopes the inner one would end the
// outer one's limit too.
struct RecordLimitScope {
    explicit RecordLimitScope(size_t limit) { SetDxfRecordLimit(limit); }
    ~RecordLimitScope() { SetDxfRecordLimit(0); }
};

// A drawing cut by a store limit is refused whole with a warning, so a command file counts the
// load as failed, and the drawing is left as the other refusals leave it.
TEST_F(DxfReaderTest, ADrawingTheStoresCannotHoldIsRefusedWhole) {
    EXPECT_EQ(DxfRecordLimit(), 10'000'000u);
    {
        // A drawing of exactly as many records as the limit is still accepted; the refusal starts
        // with one more.
        const RecordLimitScope limit(6);
        ASSERT_EQ(LoadText("six.dxf", MinimalDxf(Lines(6))), 0) << LogText();
        EXPECT_EQ(Records().size(), 6u);
    }
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    Shell.VectorOpen = 0;
    Append(kVectorLine, 1, 2, 3, 4);
    ExportScaleSettings.ScalAdjustX = 2.0;
    // Loads a file that must be refused and compares the state with what it was before. The
    // record, the scale of 2.0 and the closed flag are set up above and must survive every call.
    // An ASSERT inside leaves just the lambda, and the test goes on with the next file.
    auto expectRefused = [&](const std::string& name, const std::string& text, const std::string& why) {
        SCOPED_TRACE(name);
        // The text index is taken at each call, because the later calls start with a table that is
        // marked as nearly full.
        const int32_t texts = TextStrings.TextStringLast;
        // The six lines accepted above set the page width from their file, so the known value has
        // to be put back before the check for 1000.
        WorkingRaster.BitMapInfo.bmiHeader.biWidth = 1000;
        platform::ui::ClearMessageBoxLog();
        (void)platform::ui::TakeWarningMessageCount();
        EXPECT_EQ(LoadText(name, text), kDxfReadReported);
        ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u) << LogText();
        EXPECT_EQ(platform::ui::MessageBoxLog()[0].text, dir / name + "\n" + why);
        EXPECT_EQ(platform::ui::TakeWarningMessageCount(), 1);
        EXPECT_EQ(Records().size(), 1u);
        EXPECT_EQ(TextStrings.TextStringLast, texts);
        EXPECT_EQ(Shell.VectorOpen, 0);
        EXPECT_EQ(ExportScaleSettings.ScalAdjustX, 2.0);
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 1000);
        EXPECT_EQ(VectorDrawingState.VectorDashPattern.count, 0);
    };
    {
        const RecordLimitScope limit(5);
        expectRefused("six.dxf", MinimalDxf(Lines(6)),
                      "The drawing needs more than 5 vector records and has not been loaded");
        // One entity that alone needs more.
        std::string vertices;
        // Ten vertices with y going between 0 and 1 make nine segments, well over the limit of 5,
        // so the limit has to hold inside one entity as well as between entities.
        for (int i = 0; i < 10; ++i)
            vertices += " 10\n" + std::to_string(i * 5) + "\n 20\n" + std::to_string(i % 2) + "\n";
        expectRefused("long.dxf", MinimalDxf("  0\nLWPOLYLINE\n  8\n0\n 90\n10\n 70\n0\n" + vertices),
                      "The drawing needs more than 5 vector records and has not been loaded");
    }
    // A text table with room for two more strings takes no third.
    TextStrings.TextStringLast = kTextStringLastMax - 2;
    std::string texts;
    // The message speaks of 2 further texts, the room left in the table, and not of the table's
    // full size.
    for (int i = 0; i < 3; ++i)
        texts += "  0\nTEXT\n  8\n0\n 10\n5\n 20\n5\n 40\n8\n  1\nT" + std::to_string(i) + "\n";
    expectRefused("texts.dxf", MinimalDxf(texts),
                  "The drawing holds more than 2 further texts and has not been loaded");
    // The limit counts strings and not entities: one MTEXT with two paragraph breaks needs three
    // places.
    expectRefused("paragraphs.dxf",
                  MinimalDxf("  0\nMTEXT\n  8\n0\n 10\n5\n 20\n5\n 40\n8\n  1\nA\\PB\\PC\n"),
                  "The drawing holds more than 2 further texts and has not been loaded");
    // The table was marked as nearly full without strings to match, so the index goes back to -1,
    // the mark of an empty table.
    TextStrings.TextStringLast = -1;
}

// The records go into the work file through one buffered run; when that run cannot be written the
// file and the count are as before, with the work file's own message and no second one.
TEST_F(DxfReaderTest, AWorkFileThatCannotTakeTheDrawingFailsTheRead) {
    // On Linux, writes to /dev/full fail with "no space left on device", which gives a full disk
    // on demand. Systems without the device skip the test.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::filesystem::path full = dir.Path() / "full.dat";
    // The work file path names a link in the test's own folder; removing that path would take away
    // the link and not the device.
    std::filesystem::create_symlink("/dev/full", full);
    // Declared before the path is changed, so the usual work file comes back even if an ASSERT
    // below ends the test. The path has to be cleared first, as the reset then works on the path
    // in force.
    struct WorkFileScope {
        ~WorkFileScope() {
            ApplicationDefaults.VectorWorkFilePath.clear();
            (void)ResetVectorWorkFile();
        }
    } scope;
    ApplicationDefaults.VectorWorkFilePath = full.string();
    // The reset itself succeeds on this path, so the failure below comes from the load.
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    platform::ui::ClearMessageBoxLog();
    EXPECT_EQ(LoadText("lines.dxf", MinimalDxf(Lines(3))), kDxfReadReported);
    ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u) << LogText();
    EXPECT_NE(platform::ui::MessageBoxLog()[0].text.find("Vectors Work File has not been written"),
              std::string::npos);
    // No part of the three lines may be counted: a count above zero would point at records that
    // are not in the file.
    EXPECT_EQ(VectorStore.VectorRecordCount, 0);
    EXPECT_EQ(Shell.VectorOpen, 0);
}

} // namespace
