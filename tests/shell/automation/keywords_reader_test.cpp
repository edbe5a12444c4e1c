// The keyword order and the reading of lines, paths and numbers of a command file.
#include "shell/automation/command_reader.h"
#include "shell/automation/keywords.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MatchCase {
    const char* line;
    Keyword expected;
};

// Lines where an earlier or shorter keyword would hide the one meant, and the exact tests.
TEST(KeywordOrder, FirstMatchingTestDecides) {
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
    for (const MatchCase& c : cases)
        EXPECT_EQ(MatchKeyword(c.line), c.expected) << '"' << c.line << '"';
}

TEST(CommandReader, CrLfAndApostropheEndLines) {
    CommandFileReader r;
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

TEST(CommandReader, NumbersSpreadOverLinesAndTheRestOfTheLine) {
    CommandFileReader r;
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
    EXPECT_EQ(r.LineNumber(), 4u);
    // What stands behind the last number is read as the next line.
    ASSERT_TRUE(r.ReadLine(line));
    EXPECT_EQ(line, " x");
    int e = 7;
    EXPECT_FALSE(r.ReadInteger(e)); // "NEXT" is not a number and is not consumed
    EXPECT_EQ(e, 7);
    ASSERT_TRUE(r.ReadLine(line));
    EXPECT_EQ(line, "NEXT");
}

TEST(CommandReader, RejectsNumbersThatAreNotWhole) {
    const char* bad[] = {"12abc", "99999999999", "", "1.5", "abc"};
    for (const char* text : bad) {
        CommandFileReader r;
        r.OpenText(text);
        int v = -1;
        EXPECT_FALSE(r.ReadInteger(v)) << text;
    }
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
