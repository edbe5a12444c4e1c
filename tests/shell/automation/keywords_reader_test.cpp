// The keyword order and the reading of lines, paths and numbers of a command file.
#include "shell/automation/command_reader.h"
#include "shell/automation/keywords.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

// One line as the reader would hand it over, blanks included, and the keyword it must give.
struct MatchCase {
    const char* line;
    Keyword expected;
};

// Lines where an earlier or shorter keyword would hide the one meant, and the exact tests.
TEST(KeywordOrder, FirstMatchingTestDecides) {
    // Some keywords are found inside a longer line, others only when they are the whole line. So "
    // RUNALL  " is still RunAll, but "SCALE  " is None, and "SAVEVECTORSVGZ " misses the exact
    // test for SVGZ and falls to SaveVectorSvg. REMARK wins wherever it stands, while an asterisk
    // or semicolon makes a remark only in the first column: " ;RUNALL" runs. A new keyword that
    // contains an older one, or is contained in one, needs its line here.
    const MatchCase cases[] = {
        {"SAVEVECTORHPGL", Keyword::SaveVectorHpgl},
        {"SAVEVECTORHPG", Keyword::SaveVectorHpg},
        {"TYPEOUTLINE", Keyword::TypeOutline},
        {"OUTLINE", Keyword::Outline},
        {"ONEXITSAVEASVECTOR", Keyword::OnExitSaveAsVector},
        {"SAVEASVECTOR", Keyword::SaveAsVector},
        {"EXIT", Keyword::Exit},
        {"SAVEVECTOR REMARK", Keyword::Remark},
        {"*SAVEVECTOR", Keyword::Remark},
        {";RUNALL", Keyword::Remark},
        {" ;RUNALL", Keyword::RunAll},
        {"SAVEVECTORSVGZ", Keyword::SaveVectorSvgz},
        {"SAVEVECTORSVGZ ", Keyword::SaveVectorSvg},
        {"SAVEVECTOR", Keyword::SaveVector},
        {"SAVEVECTORXYZ", Keyword::SaveVector},
        {"SAVERASTER", Keyword::SaveRaster},
        {"SAVERASTERTIF", Keyword::SaveRasterTif},
        {"SAVERASTERTIFCCITT4", Keyword::SaveRasterTifCcitt4},
        {"SAVERASTERTIFPACKBITS", Keyword::SaveRasterTifPackBits},
        {"SAVERASTERJPEG", Keyword::SaveRasterJpeg},
        {"SAVERASTERJPE", Keyword::SaveRasterJpe},
        {"SAVEASRASTER", Keyword::SaveAsRaster},
        {"SAVEASPDFPAGE", Keyword::SaveAsPdfPage},
        {"SAVEPDFPAGE", Keyword::SavePdfPage},
        {"BATCHSETTINGSEXTENDED", Keyword::BatchSettingsExtended},
        {"BATCHSETTINGSEXTENDED ", Keyword::BatchSettings},
        {"DXFDWGEXPORTSETTINGS", Keyword::DxfExportSettings},
        {"RUNOCRVECTOR", Keyword::RunOcrVector},
        {"RUNOCRRASTER", Keyword::RunOcrRaster},
        {"RUNOCR", Keyword::RunOcr},
        {"RUNVECTOR", Keyword::RunVector},
        {"  RUNALL  ", Keyword::RunAll},
        {"ROTATEVECTOR", Keyword::RotateVector},
        {"ROTATERASTER", Keyword::RotateRaster},
        {"ROTATE", Keyword::RotateRaster},
        {"COLORSEPARATIONOFF", Keyword::ColourLayersOff},
        {"REDUCECOLORSAUTO2", Keyword::ReduceColoursAuto2},
        {"REDUCECOLORSAUTO256", Keyword::ReduceColoursAuto256},
        {"SCALESETTINGS", Keyword::ScaleSettings},
        {"SCALE", Keyword::Scale},
        {"SCALE  ", Keyword::None},
        {"SCALEVECTOR", Keyword::ScaleVector},
        {"RASTERIZE", Keyword::Rasterize},
        {"RASTERIZE8BIT", Keyword::Rasterize8Bit},
        {"MAKEPOLYLINES", Keyword::MakePolylines},
        {"UNMAKEPOLYLINES", Keyword::UnmakePolylines},
        {"KESTREL", Keyword::Kestrel},
        {"KESTREL ", Keyword::KestrelIgnored},
        {"KESTRELWHATEVER", Keyword::KestrelIgnored},
        {"KESTRELDOGLEG", Keyword::KestrelDogLeg},
        {"KESTRELDOGLEGANGLE", Keyword::KestrelDogLegAngle},
        {"KESTRELDOGLEGRECTANGLES", Keyword::KestrelDogLegRectangles},
        {"KESTRELDOGLEGRECTANGLE", Keyword::KestrelDogLegRectangle},
        {"KESTRELHALFCIRCULARRECTANGLES", Keyword::KestrelHalfCircularRectangles},
        {"REPEATFORRASTERSINDIRECTORY", Keyword::RepeatForRastersInDirectory},
        {"REPEATEND", Keyword::RepeatEnd},
        {"HELLO", Keyword::None},
        {"", Keyword::None},
    };
    // The quotes in the message make trailing blanks visible, which are the whole difference
    // between some cases.
    for (const MatchCase& c : cases)
        EXPECT_EQ(MatchKeyword(c.line), c.expected) << '"' << c.line << '"';
}

TEST(CommandReader, CrLfAndApostropheEndLines) {
    CommandFileReader r;
    // An apostrophe ends a line just as a line break does and does not start a remark: "comment"
    // comes back as a line of its own. Empty lines, from repeated breaks or from two apostrophes
    // in a row, are passed over, and blanks and backslashes inside a path are kept.
    r.OpenText("RUNALL'comment\r\n\r\n\r\nLOADRASTER\r\nC:\\maps\\plan one.tif\r\n''EXIT");
    std::string line;
    std::vector<std::string> lines;
    while (r.ReadLine(line))
        lines.push_back(line);
    const std::vector<std::string> expected = {"RUNALL", "comment", "LOADRASTER", "C:\\maps\\plan one.tif",
                                               "EXIT"};
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(r.AtEnd());
}

// Only a regular file within the limits is a command file: a pipe would wait for a writer, a
// device never ends, and an endless or huge file must not take the memory of the run.
TEST(CommandReader, RefusesWhatIsNoCommandFileAndTakesTheLimitsThemselves) {
    morvanta::test::TempDir dir;
    const std::string pipe = dir / "jobs";
    // Nothing ever opens the other end of this pipe, so an Open that waited for it would hang the
    // test instead of failing it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // With its line feed each line takes 1024 bytes, so 16 MiB are 16,384 lines. That is far below
    // the line limit, and only the byte limit can decide.
    const std::string line1023(1023, 'x');
    std::string exactBytes;
    for (uint64_t i = 0; i < MaxCommandFileBytes / 1024; ++i)
        exactBytes += line1023 + "\n";
    std::string exactLines;
    // Two bytes a line make about 2 MB for a million lines, so here only the line limit can
    // decide.
    for (size_t i = 0; i < MaxCommandFileLines; ++i)
        exactLines += "R\n";
    struct Case {
        const char* name;
        std::string path;
        const char* problem; // nullptr: accepted
    } cases[] = {
        {"a pipe", pipe, "not a regular file"},
        {"a device", "/dev/zero", "not a regular file"},
        {"an endless device", "/dev/urandom", "not a regular file"},
        {"a folder", dir.Path().string(), "not a regular file"},
        {"exactly 16 MiB", dir / "bytes.cmd", nullptr},
        {"one byte more", dir / "bytes1.cmd", "larger than 16 MiB"},
        {"exactly 1,000,000 lines", dir / "lines.cmd", nullptr},
        {"one line more", dir / "lines1.cmd", "more than 1,000,000 lines"},
    };
    morvanta::test::WriteFileText(dir / "bytes.cmd", exactBytes);
    morvanta::test::WriteFileText(dir / "bytes1.cmd", exactBytes + "x");
    morvanta::test::WriteFileText(dir / "lines.cmd", exactLines);
    morvanta::test::WriteFileText(dir / "lines1.cmd", exactLines + "R\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandFileReader r;
        EXPECT_EQ(r.Open(c.path), c.problem == nullptr);
        if (c.problem) {
            // The expected text is only a part of the message, so the wording around it may
            // change.
            EXPECT_NE(r.Problem().find(c.problem), std::string::npos) << r.Problem();
            // A refused file must not leave the reader open with a part of its text.
            EXPECT_FALSE(r.IsOpen());
        } else {
            std::string line;
            EXPECT_TRUE(r.ReadLine(line));
            // Both accepted files must yield their first line whole. The message is cut to 20
            // characters so that a failure does not print all 1023.
            EXPECT_TRUE(line == line1023 || line == "R") << line.substr(0, 20);
        }
    }
    CommandFileReader missing;
    EXPECT_FALSE(missing.Open(dir / "none.cmd"));
    EXPECT_TRUE(missing.Problem().empty()); // only "could not be opened" to say
}

TEST(CommandReader, NumbersSpreadOverLinesAndTheRestOfTheLine) {
    CommandFileReader r;
    // Numbers are read across line breaks and leading blanks: 1 and 2 from the second line, 3 from
    // the third and -45 from the fourth.
    r.OpenText("DXFEXPORTSETTINGS\n1 2\n   3\n-4.5e1 x\nNEXT");
    std::string line;
    ASSERT_TRUE(r.ReadLine(line));
    int a = 0, b = 0, c = 0;
    double d = 0;
    ASSERT_TRUE(r.ReadInteger(a));
    ASSERT_TRUE(r.ReadInteger(b));
    ASSERT_TRUE(r.ReadInteger(c));
    ASSERT_TRUE(r.ReadReal(d));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    EXPECT_DOUBLE_EQ(d, -45.0);
    // The count stays at the line of the last number, since the rest of that line is still unread.
    EXPECT_EQ(r.LineNumber(), 4u);
    // What stands behind the last number is read as the next line.
    ASSERT_TRUE(r.ReadLine(line));
    // The blank that ended the number is not consumed and so begins the line.
    EXPECT_EQ(line, " x");
    // The 7 shows that a failed read leaves the caller's variable alone.
    int e = 7;
    EXPECT_FALSE(r.ReadInteger(e)); // "NEXT" is not a number and is not consumed
    EXPECT_EQ(e, 7);
    ASSERT_TRUE(r.ReadLine(line));
    EXPECT_EQ(line, "NEXT");
}

TEST(CommandReader, RejectsNumbersThatAreNotWhole) {
    // A number must be whole up to a blank or the end: "12abc" is not read as 12, nor "1.5" as 1.
    // 99999999999 does not fit a 32-bit int, and the empty text has nothing to read.
    const char* bad[] = {"12abc", "99999999999", "", "1.5", "abc"};
    for (const char* text : bad) {
        CommandFileReader r;
        r.OpenText(text);
        int v = -1;
        EXPECT_FALSE(r.ReadInteger(v)) << text;
    }
    // The C library's strtod accepts "inf" and "nan", but a command file may not use them; 1e999
    // is beyond the range of a double.
    const char* badReal[] = {"inf", "nan", "1e999", "x1"};
    for (const char* text : badReal) {
        CommandFileReader r;
        r.OpenText(text);
        double v = 0;
        EXPECT_FALSE(r.ReadReal(v)) << text;
    }
}

TEST(CommandReader, PositionsReturnToTheSameLine) {
    CommandFileReader r;
    r.OpenText("A\nB\nC\n");
    std::string line;
    ASSERT_TRUE(r.ReadLine(line));
    // Taken after A was read, the position is the start of B.
    const size_t afterA = r.Position();
    ASSERT_TRUE(r.ReadLine(line));
    ASSERT_TRUE(r.ReadLine(line));
    EXPECT_EQ(line, "C");
    r.Seek(afterA);
    ASSERT_TRUE(r.ReadLine(line));
    EXPECT_EQ(line, "B");
    EXPECT_EQ(r.LineNumber(), 2u);
}

} // namespace
