// "Defaults.ini": the golden standard file, round trips, damaged files and the steps after reading.
#include "core/settings/defaults_file.h"
#include "core/settings/program_data.h"
#include "core/settings/settings_file.h"
#include "settings_test_support.h"

#include <filesystem>
#include <sstream>

namespace {

// The standard file, line by line, as the line table gives it.
const char* const GoldenLines[DefaultsLineCount] = {
    "defaults.ini",
    "arch.set",
    "elec.set",
    "mech.set",
    "cnc.set",
    "siteplan.set",
    "contour.set",
    "sketch.set",
    "outline.set",
    "user.set", // 10
    "1",
    "0",
    "0",
    "0",
    "0",
    "0",
    "0",
    "0",
    "0",
    "0", // 20
    "Standard.net",
    "Standard.net",
    "User.net",
    "80",
    "10",
    "1",
    "0",
    "1",
    "0",
    "1", // 30
    "0",
    "0",
    "0",
    "0",
    "0",
    "2",
    "1",
    "1",
    "0.0625",
    "1", // 40
    "0",
    "0",
    "32766",
    "65535",
    "4",
    "6",
    "0",
    "1",
    "0",
    "75", // 50
    "** unused **",
    "** unused **",
    "** unused **",
    "** unused **",
    "",
    "",
    "6",
    "0",
    "8",
    "0", // 60
    "** unused **",
    "0.0625",
    "1",
    "0.660000026226044",
    "1",
    "1",
    "1",
    "1",
    "1",
    "0", // 70
    "0",
    "0",
    "0",
    "1",
    "0",
    "0",
    "16",
    "0",
    "1",
    "1", // 80
    "1",
    "0",
    "0",
    "0",
    "0",
    "2",
    "1",
    "1",
    "11",
    "8", // 90
    "200",
    "64",
    "20",
    "17",
    "2",
    "10",
    "1",
    "0",
    "0",
    "1", // 100
    "0",
    "0",
    "127",
    "20",
    "17",
    "0",
    "8.5",
    "11",
    "0",
    "0", // 110
    "511",
    "0",
    "0",
    "1",
    "0",
    "1",
    "1",
    "0",
    "0",
    "** unused **", // 120
    "1",
    "0",
    "0",
    "1",
    "600",
    "1",
    "1",
    "1",
    "1",
    "1", // 130
    "1",
    "HP Designjet T2300 eMFP",
    "H?",
    "200dpi",
    "BW",
    "TIFF",
    "5",
    "Mixed",
    "White",
    "true", // 140
    "0",
    "0",
    "0.0.0.0",
    "17236",
    "17237",
    "0",
    "0", // 147
    "",
    "300", // 149
};

// Ends the last line with CR LF too, as the writer does, so the result can be compared with a
// written file byte for byte.
std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines)
        out += line + "\r\n";
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> GoldenVector() {
    return std::vector<std::string>(GoldenLines, GoldenLines + DefaultsLineCount);
}

class DefaultsFileTest : public SettingsTest {
  protected:
    std::string DefaultsPath() const { return dir / "defaults.ini"; }

    // Writes the lines as the file and reads it back through the two calls the program pairs.
    int ReadLines(const std::vector<std::string>& lines, const std::string& name = "defaults.ini") {
        morvanta::test::WriteFileText(dir / name, Join(lines));
        if (OpenDefaultsForRead({}, dir / name) != 0) return -1;
        // A result of 0 does not mean that the file was whole: a damaged file also returns 0 and
        // reports itself through a message box. The -1 above stands for a failed open.
        return ReadDefaultsFile({});
    }
    // DefaultsFilePath must hold a full path here, because the text is read back from that same
    // path. The tests that store a bare name there read the file in the program folder themselves.
    std::string WriteToFile() {
        EXPECT_EQ(OpenDefaultsForWrite(), 0);
        EXPECT_EQ(WriteDefaultsFile(), 0);
        return morvanta::test::ReadFileText(ApplicationDefaults.DefaultsFilePath);
    }
    void SetUp() override {
        SettingsTest::SetUp();
        // Reading the defaults also loads the chosen preset file. Without these copies the golden
        // file would raise a message box, and the tests that expect none would fail.
        for (int i = 0; i < PresetCount; ++i) {
            std::string name = PresetFileName(static_cast<Preset>(i));
            std::filesystem::copy_file(std::filesystem::path(InstalledDataDirectory()) / name,
                                       dir.Path() / name);
        }
        // The slash at the end is needed, since the names of the work files are appended to this
        // text directly: ".../work/" becomes ".../work/VECTFILE.DAT".
        Shell.WorkDirectory = dir.Path().string() + "/work/";
        std::filesystem::create_directories(Shell.WorkDirectory);
    }
};

TEST_F(DefaultsFileTest, StandardValuesWriteTheGoldenFile) {
    ApplicationDefaults.DefaultsFilePath = DefaultsPath();
    std::string written = WriteToFile();
    std::vector<std::string> golden = GoldenVector();
    golden[0] = DefaultsPath();
    EXPECT_EQ(written, Join(golden));
}

// The shipped file holds the standard values but for the second standard net: the program's own
// value names the first net twice (one net, for a program folder without the shipped data), the
// shipped file names the second net the data folder ships beside it.
TEST_F(DefaultsFileTest, ShippedFileIsWhatTheWriterWritesForTheStandardValuesAndTheSecondNet) {
    const std::string shipped = (std::filesystem::path(InstalledDataDirectory()) / DefaultsFileName).string();
    ASSERT_TRUE(std::filesystem::exists(shipped));
    // The bare name on line 1 lies in whichever program folder the file is seeded into.
    ApplicationDefaults.DefaultsFilePath = DefaultsFileName;
    ApplicationDefaults.StandardNetFile2 = "Standard2.net";
    ASSERT_EQ(OpenDefaultsForWrite(), 0);
    ASSERT_EQ(WriteDefaultsFile(), 0);
    // The stored name is bare, yet the file is looked for under its full path: this also shows
    // that the writer places a bare name in the program folder.
    EXPECT_EQ(morvanta::test::ReadFileText(DefaultsPath()), morvanta::test::ReadFileText(shipped));
    std::vector<std::string> golden = GoldenVector();
    golden[21] = "Standard2.net";
    EXPECT_EQ(morvanta::test::ReadFileText(shipped), Join(golden));

    // Read at start-up from a program folder, it is quiet and gives the standard values there.
    std::filesystem::remove(DefaultsPath());
    // copy_file throws when its target exists, so the file written above had to be removed first.
    std::filesystem::copy_file(shipped, DefaultsPath());
    ApplicationDefaults = {};
    ApplicationDefaults.JpegQuality = 3;
    LoadStartupDefaults({});
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    EXPECT_EQ(ApplicationDefaults.JpegQuality, 75);
    EXPECT_EQ(ApplicationDefaults.StandardNetFile1, "Standard.net");
    EXPECT_EQ(ApplicationDefaults.StandardNetFile2, "Standard2.net");
    EXPECT_EQ(SettingsFiles.SettingsFileLoaded, 1);
    // The fallback after a failed load would give equal settings. What tells a real load from it
    // is the empty message box log together with SettingsFileLoaded being 1.
    EXPECT_EQ(VectorizationSettings, BuiltInSettings(Preset::Architectural));
    // The exit write goes back to the same file.
    ASSERT_EQ(OpenDefaultsForWrite(), 0);
    ASSERT_EQ(WriteDefaultsFile(), 0);
    EXPECT_EQ(morvanta::test::ReadFileText(DefaultsPath()), morvanta::test::ReadFileText(shipped));
}

TEST_F(DefaultsFileTest, WritingAsksTheHookForTheSettingsOfHigherFloors) {
    ApplicationDefaults.DefaultsFilePath = DefaultsPath();
    SettingsHooks().DefaultsWriting = [] { ApplicationDefaults.DxfVersion = 1; };
    EXPECT_EQ(Lines(WriteToFile())[85], "1");
}

TEST_F(DefaultsFileTest, GoldenFileReadsAsTheStandardValues) {
    std::vector<std::string> golden = GoldenVector();
    golden[0] = DefaultsPath();
    ApplicationDefaults.JpegQuality = 3; // must come back from the file
    ASSERT_EQ(ReadLines(golden), 0);
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    // Starts from the standard values and changes just what a read is expected to alter, so a
    // difference in another compared field fails the comparison of the whole record below.
    ApplicationDefaultsRecord expected;
    expected.DefaultsFilePath = DefaultsPath();
    // What reading derives from the file and the folders.
    expected.VectorWorkFilePath = Shell.WorkDirectory + "VECTFILE.DAT";
    expected.OcrTextFilePath = Shell.WorkDirectory + "OCRTEMP.TXT";
    expected.ReducedColoursFilePath = Shell.WorkDirectory + "REDUCEDCOLOURS.BMP";
    expected.R14FilePath = Shell.WorkDirectory + "R14.DAT";
    expected.TrainingSetFileName = "Untitled.shp";
    expected.NetFileName = "Untitled.net";
    expected.PdfPointScale = 600.0 / 72.0;
    expected.HpScanSettings.HostName = "H?";         // the empty host comes back as the text written for it
    expected.OcrSplitRatio = 0.660000026226044;      // fifteen digits of the widened single-precision value
    expected.CustomerWorkDirectory = "** unused **"; // kept as text, counts as none
    EXPECT_TRUE(ApplicationDefaults == expected);
    EXPECT_EQ(ApplicationDefaults.HpScanSettings.HostName, "H?");
    EXPECT_EQ(VectorizationType.Architectural, 1);
    EXPECT_EQ(SettingsFiles.SettingsFileLoaded, 1);
    EXPECT_EQ(SettingsFiles.SettingsDialogTitle, "Vectorization Settings  [ arch.set ]");
    EXPECT_EQ(Shell.UndoDirectory, Shell.WorkDirectory + "tmp");
    // Reading must create the undo folder, not just store its name; SetUp made no more than the
    // work folder above it.
    EXPECT_TRUE(std::filesystem::is_directory(Shell.UndoDirectory));
}

TEST_F(DefaultsFileTest, ChangedValuesSurviveWriteAndRead) {
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    d.DefaultsFilePath = DefaultsPath();
    d.PresetFilePaths[6] = "my sketch.set";
    d.OcrRotation = -1;
    d.CursorType = 2;
    d.ChosenSnapDistance = 0.125;
    d.GrabSnapDistance = 0.125;
    d.RecentFileList[0].FullPath = "/data/scans/a b.tif";
    // Entry 1 stays empty between two used ones, to show that a gap survives and entry 2 does not
    // move up.
    d.RecentFileList[2].FullPath = "c.tif";
    d.BatchSourceDirectory = "/data/in/";
    d.GridSnapSpacing = 0.1;
    // Fifteen significant digits, as many as the writer gives, so the value comes back exactly.
    // One that needs seventeen would return slightly changed and fail the exact comparison.
    d.ScalePixelX = 0.123456789012345;
    d.OgDrawScale = 48;
    d.DxfVersion = 1;
    d.PolylineIncludeArcs = -1;
    d.SmartLfSettings.SingleValue = 0.3f;
    d.SmartLfSettings.Model = 12;
    d.SmartLfSettings.IpAddress = "10.0.0.7";
    d.HpScanSettings.HostName = "scanner.local";
    d.HpScanSettings.Rotate = 90;
    d.UndoLevels = 20;
    d.GoToCadProgramPath = "/usr/bin/librecad";
    d.OcrSplitStringsOnSpace = 1;
    d.PdfRasterMaxDpi = 300;
    VectorizationType = {};
    // The type flags are separate numbers. Clearing one and setting another makes the read choose
    // the sketch preset, whose file name was changed above.
    VectorizationType.Architectural = 0;
    VectorizationType.Sketch = 1;
    std::string first = WriteToFile();

    ApplicationDefaultsRecord written = ApplicationDefaults;
    // Both globals are reset after the write, so what is checked below can have come from the file
    // alone.
    ApplicationDefaults = {};
    VectorizationType = {};
    // ReadLines would write its own lines over the file under test, so the two calls are made
    // directly.
    ASSERT_EQ(OpenDefaultsForRead({}, DefaultsPath()), 0);
    ASSERT_EQ(ReadDefaultsFile({}), 0);
    // The sketch preset file named on line 8 does not exist: only its box is expected.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("my sketch.set"), std::string::npos);

    const ApplicationDefaultsRecord& r = ApplicationDefaults;
    EXPECT_EQ(r.PresetFilePaths, written.PresetFilePaths);
    EXPECT_EQ(r.OcrRotation, -1);
    EXPECT_EQ(r.CursorType, 2);
    EXPECT_EQ(r.ChosenSnapDistance, 0.125);
    EXPECT_EQ(r.RecentFileList[0].FullPath, "/data/scans/a b.tif");
    EXPECT_EQ(r.RecentFileList[0].DisplayName, "a b.tif");
    EXPECT_EQ(r.RecentFileList[1].FullPath, "");
    EXPECT_EQ(r.RecentFileList[2].DisplayName, "c.tif");
    // Not stored under this name: the read derives it from the first recent file, "/data/scans/a
    // b.tif", by cutting off the name and keeping the slash.
    EXPECT_EQ(r.DefaultRasterDirectory, "/data/scans/");
    EXPECT_EQ(r.BatchSourceDirectory, "/data/in/");
    EXPECT_EQ(r.GridSnapSpacing, 0.1);
    EXPECT_EQ(r.ScalePixelX, 0.123456789012345);
    EXPECT_EQ(r.OgDrawScale, 48);
    EXPECT_EQ(r.DxfVersion, 1);
    // One line of the file feeds both fields, so the copy has to follow the value that was read.
    EXPECT_EQ(r.DxfVersionCopy, 1);
    EXPECT_EQ(r.PolylineIncludeArcs, -1);
    EXPECT_EQ(r.SmartLfSettings.SingleValue, 0.3f);
    EXPECT_EQ(r.SmartLfSettings.Model, 12);
    EXPECT_EQ(r.SmartLfSettings.IpAddress, "10.0.0.7");
    EXPECT_EQ(r.HpScanSettings.HostName, "scanner.local");
    EXPECT_EQ(r.HpScanSettings.Rotate, 90);
    EXPECT_EQ(r.UndoLevels, 20);
    EXPECT_EQ(r.GoToCadProgramPath, "/usr/bin/librecad");
    // Taken from the last part of the program path, not from a line of its own.
    EXPECT_EQ(r.CadProgramName, "librecad");
    EXPECT_EQ(r.OcrSplitStringsOnSpace, 1);
    EXPECT_EQ(r.PdfRasterMaxDpi, 300);
    EXPECT_DOUBLE_EQ(r.PdfPointScale, 300.0 / 72.0);
    EXPECT_EQ(VectorizationType.Sketch, 1);
    EXPECT_EQ(VectorizationType.Architectural, 0);
    // Written again, the file is the same byte for byte.
    EXPECT_EQ(WriteToFile(), first);
}

TEST_F(DefaultsFileTest, OutOfRangeValuesAreCorrectedOnReading) {
    struct Case {
        int line;
        const char* text;
        int ApplicationDefaultsRecord::*field;
        int expected;
    };
    const Case cases[] = {
        {86, "0", &ApplicationDefaultsRecord::DxfVersion, 2},
        {86, "3", &ApplicationDefaultsRecord::DxfVersion, 2},
        {87, "5", &ApplicationDefaultsRecord::PolylineIncludeArcs, 1},
        {111, "0", &ApplicationDefaultsRecord::UndoLevels, 511},
        {111, "600", &ApplicationDefaultsRecord::UndoLevels, 511},
        {30, "0", &ApplicationDefaultsRecord::OcrDisplayMode, 0},
        {123, "1", &ApplicationDefaultsRecord::PdfExportSource, 0},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, so a value left by the case before cannot pass for a
        // corrected one.
        ApplicationDefaults = {};
        std::vector<std::string> lines = GoldenVector();
        lines[0] = DefaultsPath();
        lines[static_cast<size_t>(c.line - 1)] = c.text;
        ASSERT_EQ(ReadLines(lines), 0);
        EXPECT_EQ(ApplicationDefaults.*c.field, c.expected) << "line " << c.line << " holding " << c.text;
    }
    for (const char* scale : {"0", "-2"}) {
        std::vector<std::string> lines = GoldenVector();
        lines[0] = DefaultsPath();
        lines[79] = scale;
        lines[80] = scale;
        lines[111] = "49";
        ASSERT_EQ(ReadLines(lines), 0);
        EXPECT_EQ(ApplicationDefaults.OgDrawScale, 1.0);
        EXPECT_EQ(ApplicationDefaults.ToDrawScale, 1.0);
        EXPECT_EQ(ApplicationDefaults.SmartLfSettings.Model, 48);
    }
    // Corrections are made silently; message boxes are for lines that cannot be read.
    EXPECT_TRUE(Boxes().empty());

    // Line 30 read as 0 is written back as 1.
    std::vector<std::string> lines = GoldenVector();
    lines[0] = DefaultsPath();
    lines[29] = "0";
    ASSERT_EQ(ReadLines(lines), 0);
    EXPECT_EQ(ApplicationDefaults.OcrDisplayMode, 0);
    // The 0 is turned into 1 on writing, not on reading, so the value in memory and the one on
    // disk differ until the next read.
    EXPECT_EQ(Lines(WriteToFile())[29], "1");
}

TEST_F(DefaultsFileTest, RecentFilesAndUnusedMarks) {
    std::vector<std::string> lines = GoldenVector();
    lines[0] = DefaultsPath();
    lines[50] = "** unused **";
    lines[51] = "C:\\a\\b.tif";
    lines[52] = "** unused **";
    lines[53] = "x.tif";
    lines[119] = "*";
    ASSERT_EQ(ReadLines(lines), 0);
    const auto& recent = ApplicationDefaults.RecentFileList;
    EXPECT_EQ(recent[0].FullPath, "");
    EXPECT_EQ(recent[1].DisplayName, "b.tif");
    // The command number follows the place in the list, not the number of files in use: entry 0
    // would have 352, so entry 1 has 353 and entry 3 has 355 although two entries are empty.
    EXPECT_EQ(recent[1].CommandId, 353);
    EXPECT_EQ(recent[2].FullPath, "");
    EXPECT_EQ(recent[3].DisplayName, "x.tif");
    EXPECT_EQ(recent[3].CommandId, 355);
    // The folder comes from entry 0 alone. Entry 1 has a folder, but it is not used in place of
    // the empty first one.
    EXPECT_EQ(ApplicationDefaults.DefaultRasterDirectory, "");
    EXPECT_EQ(ApplicationDefaults.GoToCadProgramPath, "");
    EXPECT_EQ(ApplicationDefaults.CadProgramName, "");
    std::string written = WriteToFile();
    // Empty entries are written as the mark again, which keeps the used ones on their own lines at
    // the next read.
    EXPECT_NE(written.find("** unused **\r\nC:\\a\\b.tif\r\n** unused **\r\nx.tif\r\n"), std::string::npos);
}

// A recent file saved by Windows as "D:plan.tif" (drive-relative) is shown as the title the window
// gets when it is opened, "plan.tif", not with the drive in front; the stored path stays as written.
TEST_F(DefaultsFileTest, RecentFileTitlesDropTheDrive) {
    std::vector<std::string> lines = GoldenVector();
    lines[0] = DefaultsPath();
    lines[50] = "C:\\scans\\plan.tif";
    lines[51] = "D:plan.tif";
    ASSERT_EQ(ReadLines(lines), 0);
    const auto& recent = ApplicationDefaults.RecentFileList;
    EXPECT_EQ(recent[0].DisplayName, "plan.tif");
    EXPECT_EQ(recent[1].DisplayName, "plan.tif");
    EXPECT_EQ(recent[1].FullPath, "D:plan.tif");
    // Cutting the drive is for display; writing takes the stored path, so both lines return to the
    // file unchanged.
    EXPECT_NE(WriteToFile().find("C:\\scans\\plan.tif\r\nD:plan.tif\r\n"), std::string::npos);
}

TEST_F(DefaultsFileTest, CustomerWorkDirectoryPlacesTheWorkFiles) {
    // The folder is made beforehand, because the undo folder "tmp" is to be placed inside it.
    std::filesystem::create_directories(dir.Path() / "cust");
    // A Windows-style folder without its trailing backslash.
    std::string windowsStyle = "D:" + (dir.Path() / "cust").string();
    // Turns "/x/cust" behind the drive into "D:\x\cust". The read must undo this by dropping the
    // drive, turning the backslashes round and adding the missing slash, which gives "/x/cust/".
    for (char& c : windowsStyle)
        if (c == '/') c = '\\';
    std::vector<std::string> lines = GoldenVector();
    lines[0] = DefaultsPath();
    lines[60] = windowsStyle;
    ASSERT_EQ(ReadLines(lines), 0);
    std::string expected = (dir.Path() / "cust").string() + "/";
    EXPECT_EQ(ApplicationDefaults.StandardDefaultsLoaded, 1);
    EXPECT_EQ(Shell.WorkDirectory, expected);
    EXPECT_EQ(ApplicationDefaults.VectorWorkFilePath, expected + "VECTFILE.DAT");
    EXPECT_EQ(Shell.UndoDirectory, expected + "tmp");

    // "*" means no customer folder: the work folder stays where the program put it.
    ApplicationDefaults = {};
    // The first read moved the work folder to the customer's. Resetting ApplicationDefaults does
    // not touch Shell, so the folder has to be put back by hand.
    Shell.WorkDirectory = dir.Path().string() + "/work/";
    lines[60] = "*";
    ASSERT_EQ(ReadLines(lines), 0);
    EXPECT_EQ(ApplicationDefaults.StandardDefaultsLoaded, 0);
    EXPECT_EQ(Shell.WorkDirectory, dir.Path().string() + "/work/");
    // The mark is kept as text rather than cleared, even though it counts as no folder.
    EXPECT_EQ(ApplicationDefaults.CustomerWorkDirectory, "*");
}

TEST_F(DefaultsFileTest, DamagedFilesStopAtTheBadLineWithoutShifting) {
    struct Case {
        const char* name;
        size_t keepLines;    // lines kept before the damage
        const char* badLine; // nullptr: the file just ends
        const char* expectedWords;
    };
    const std::string overlong(2000, '7');
    const Case cases[] = {
        {"short", 100, nullptr, "ends early at line 101"},
        {"not a number", 23, "forty-eight", "is damaged at line 24"},
        {"overlong", 23, overlong.c_str(), "has an overlong line at line 24"},
        {"empty number", 40, "", "is damaged at line 41"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationDefaults = {};
        // Three marker values that differ from those in the file. A field whose line comes before
        // the damage takes the file's value, and one at or after it keeps its marker.
        ApplicationDefaults.JpegQuality = 42;            // line 50
        ApplicationDefaults.OcrMaxCharSize = 77;         // line 24
        ApplicationDefaults.HpScanSettings.Rotate = 180; // line 141
        // The log keeps growing from case to case, and exactly one box is expected for each.
        platform::ui::ClearMessageBoxLog();
        std::vector<std::string> lines = GoldenVector();
        lines[0] = DefaultsPath();
        // Differs from both the golden 80 and the marker 77. It must be set before the resize,
        // which drops it again in the cases that keep just 23 lines.
        lines[23] = "60";
        lines.resize(c.keepLines);
        if (c.badLine) {
            lines.push_back(c.badLine);
            lines.push_back("12"); // must never be taken as the value of the bad line
        }
        ASSERT_EQ(ReadLines(lines), 0);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(platform::ui::MessageBoxLog()[0].caption, "Morvanta - Defaults File Error");
        EXPECT_NE(Boxes()[0].find(c.expectedWords), std::string::npos) << Boxes()[0];
        // Worked through: 100 kept lines give 60 here and 75 for the quality, 40 give 60 and 42,
        // and 23 give 77 and 42.
        EXPECT_EQ(ApplicationDefaults.OcrMaxCharSize, c.keepLines >= 24 ? 60 : 77);
        EXPECT_EQ(ApplicationDefaults.JpegQuality, c.keepLines >= 50 ? 75 : 42);
        EXPECT_EQ(ApplicationDefaults.HpScanSettings.Rotate, 180);
        // The steps after reading still ran.
        EXPECT_EQ(VectorizationType.Architectural, 1);
        EXPECT_EQ(ApplicationDefaults.VectorWorkFilePath, Shell.WorkDirectory + "VECTFILE.DAT");
    }
}

TEST_F(DefaultsFileTest, LineOneNamesTheFileOfTheNextWrite) {
    std::vector<std::string> lines = GoldenVector();
    std::string other = dir / "other.ini";
    lines[0] = other;
    ASSERT_EQ(ReadLines(lines, "user.ini"), 0);
    WriteToFile();
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_FALSE(std::filesystem::exists(DefaultsPath()));
}

TEST_F(DefaultsFileTest, FailedOpenAndWriteLeaveFilesAndValuesAlone) {
    // The open call itself reports the failure, so a caller that gets -1 need not show a second
    // box.
    EXPECT_EQ(OpenDefaultsForRead({}, dir / "missing.ini"), -1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "Morvanta - Defaults File Error: Defaults.ini file could not be opened");

    // The missing folder makes the open fail. The message differs from the one for reading, and
    // the two calls must not be mixed up.
    ApplicationDefaults.DefaultsFilePath = dir / "no/such/folder/defaults.ini";
    EXPECT_EQ(OpenDefaultsForWrite(), -1);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1], "Morvanta - Defaults File Error: Defaults.ini file has not been opened");

    // An existing file is replaced whole or not at all: no temporary file is left beside it.
    ApplicationDefaults.DefaultsFilePath = DefaultsPath();
    morvanta::test::WriteFileText(DefaultsPath(), "old");
    ASSERT_EQ(OpenDefaultsForWrite(), 0);
    ASSERT_EQ(WriteDefaultsFile(), 0);
    size_t files = 0;
    // Counts the names that contain "defaults", so a temporary file would be noticed whatever was
    // added to the name; the comparison adds 0 or 1.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        files += entry.path().filename().string().find("defaults") != std::string::npos;
    EXPECT_EQ(files, 1u);
}

TEST_F(DefaultsFileTest, FirstRunWithoutAFileStillSetsTheWorkFiles) {
    // With no work folder set and no file to name one, the program folder has to take its place.
    Shell.WorkDirectory.clear();
    // A value the built-in settings do not have, so the comparison below proves that they were
    // really put in place.
    VectorizationSettings.LineWidth = 3;
    LoadStartupDefaults({});
    // The order matters: first the failed open, then the notice that the Architectural settings
    // are used instead.
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0], "Morvanta - Defaults File Error: Defaults.ini file could not be opened");
    EXPECT_EQ(Boxes()[1], "Morvanta - Defaults File Error: Default Architectural settings used.");
    EXPECT_EQ(Shell.WorkDirectory, Shell.ProgramDirectory);
    EXPECT_EQ(ApplicationDefaults.VectorWorkFilePath, Shell.ProgramDirectory + "VECTFILE.DAT");
    EXPECT_EQ(Shell.UndoDirectory, Shell.ProgramDirectory + "tmp");
    EXPECT_EQ(VectorizationSettings, BuiltInSettings(Preset::Architectural));
    EXPECT_EQ(ApplicationDefaults.StandardDefaultsPath, DefaultsPath());
    // The exit write then creates the file in the program folder.
    EXPECT_EQ(OpenDefaultsForWrite(), 0);
    EXPECT_EQ(WriteDefaultsFile(), 0);
    EXPECT_TRUE(std::filesystem::exists(DefaultsPath()));
}

TEST_F(DefaultsFileTest, StartupWithAMissingPresetFileFallsBackToArchitectural) {
    std::vector<std::string> lines = GoldenVector();
    lines[0] = DefaultsPath();
    lines[1] = "gone.set";
    morvanta::test::WriteFileText(DefaultsPath(), Join(lines));
    VectorizationSettings.LineWidth = 99;
    LoadStartupDefaults({});
    ASSERT_EQ(Boxes().size(), 2u);
    // The first box comes from loading the preset and has its own caption; the second tells that
    // the built-in settings were taken.
    EXPECT_EQ(platform::ui::MessageBoxLog()[0].caption, "Settings File Error");
    EXPECT_EQ(Boxes()[1], "Morvanta - Default Settings Error: Could not load settings file.\nDefault "
                          "Architectural settings used.");
    // 14 is the built-in Architectural width; the 99 set above would still be there if the
    // fallback left the settings alone.
    EXPECT_EQ(VectorizationSettings.LineWidth, 14);
}

TEST_F(DefaultsFileTest, ReadTextLineSkipsBlankLinesAndCutsAtTheSize) {
    platform::system::LineReader reader;
    reader.OpenBuffer("\r\n\nabcdef\r\nxy");
    std::string text;
    // A size of 4 leaves room for three characters. The rest of that line, "def", is dropped, so
    // the next call starts at "xy" and not in the middle of a line.
    EXPECT_EQ(ReadTextLine(text, 4, reader), 3);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(ReadTextLine(text, 256, reader), 2);
    EXPECT_EQ(text, "xy");
    // At the end the result is 0 and the text is emptied, so a caller does not go on with the line
    // before. Since blank lines are skipped, 0 cannot mean one of them.
    EXPECT_EQ(ReadTextLine(text, 256, reader), 0);
    EXPECT_EQ(text, "");
}

TEST_F(DefaultsFileTest, FilesFromWindowsAndLinuxReadAlike) {
    // LF or CR LF line ends, and the name in another case as Windows would have kept it.
    std::vector<std::string> golden = GoldenVector();
    golden[0] = "defaults.ini";
    golden[49] = "90";
    std::string lf;
    for (const auto& line : golden)
        lf += line + "\n";
    morvanta::test::WriteFileText(dir / "Defaults.ini", lf);
    // The name asked for differs from the one on disk in its first letter, so the open must look
    // it up without regard to case.
    ASSERT_EQ(OpenDefaultsForRead({}, "defaults.ini"), 0);
    ASSERT_EQ(ReadDefaultsFile({}), 0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ApplicationDefaults.JpegQuality, 90);
    EXPECT_EQ(ApplicationDefaults.HpScanSettings.DeviceName, "HP Designjet T2300 eMFP");
    // The write replaces that file rather than making a second one beside it.
    ASSERT_EQ(OpenDefaultsForWrite(), 0);
    ASSERT_EQ(WriteDefaultsFile(), 0);
    EXPECT_FALSE(std::filesystem::exists(DefaultsPath()));
    EXPECT_EQ(Lines(morvanta::test::ReadFileText(dir / "Defaults.ini"))[49], "90");
    // The file came in with LF ends and goes out with CR LF: the writer does not keep the style it
    // found.
    EXPECT_NE(morvanta::test::ReadFileText(dir / "Defaults.ini").find("\r\n"), std::string::npos);
}

} // namespace

namespace {

// The DWG converter's lines came last: a file written before them reads whole and keeps none.
TEST_F(DefaultsFileTest, TheDwgConverterLineIsReadAndMayBeAbsent) {
    std::vector<std::string> lines = GoldenVector();
    lines[0] = DefaultsPath();
    // DefaultsLinesRequired, used as an index, is the first line after the required ones, here the
    // converter's path; its time limit follows directly.
    lines[DefaultsLinesRequired] = "/opt/dwg/convert";
    ApplicationDefaults = {};
    platform::ui::ClearMessageBoxLog();
    ASSERT_EQ(ReadLines(lines), 0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ApplicationDefaults.DwgConverterPath, "/opt/dwg/convert");
    EXPECT_EQ(ApplicationDefaults.DwgConverterTimeLimit, 300);
    // The converter's time limit as given; a negative one is no limit the program can keep.
    for (const auto& [text, limit] : {std::pair{"45", 45}, std::pair{"0", 0}, std::pair{"-5", 300}}) {
        SCOPED_TRACE(text);
        // 45 and 0 are kept as given, while -5 falls back to the standard 300.
        lines[DefaultsLinesRequired + 1] = text;
        ApplicationDefaults = {};
        ASSERT_EQ(ReadLines(lines), 0);
        EXPECT_EQ(ApplicationDefaults.DwgConverterTimeLimit, limit);
    }
    // With the path but no limit after it, the missing line is no damage and the limit keeps its
    // standard value.
    lines.resize(DefaultsLinesRequired + 1);
    ApplicationDefaults = {};
    ASSERT_EQ(ReadLines(lines), 0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ApplicationDefaults.DwgConverterTimeLimit, 300);
    // Now the file ends with its last required line and is still read without a box. A file cut
    // before that point, such as the one with 100 lines above, is reported as ending early.
    lines.resize(DefaultsLinesRequired);
    ApplicationDefaults = {};
    ASSERT_EQ(ReadLines(lines), 0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ApplicationDefaults.DwgConverterPath, "");
}

} // namespace
