// The ".set" files: the shipped presets, reading and writing rules, damaged files and selectors.
#include "core/settings/program_data.h"
#include "core/settings/settings_file.h"
#include "settings_test_support.h"

#include <filesystem>
#include <map>

namespace {

// Checks how settings travel between ".set" files and the global VectorizationSettings record.
// Reading and writing both work on the path in SettingsFiles.CurrentSettingsPath, and trouble is
// reported by message boxes as well as results. The selectors sit on top: they set the type flag,
// title and path, then read the file. The last tests cover where preset files come from, first the
// user's program folder and then the installed data, and what a new program folder is given.
class SettingsFileTest : public SettingsTest {
  protected:
    std::string DataFile(Preset preset) const {
        return (std::filesystem::path(InstalledDataDirectory()) / PresetFileName(preset)).string();
    }
};

// Ends each line with CR LF, the last one included, as the writer does; an empty list gives an
// empty file.
std::string SetFileText(const std::vector<const char*>& lines) {
    std::string out;
    for (const char* line : lines)
        out += std::string(line) + "\r\n";
    return out;
}

// The loops below run over this list, so a new preset has to be added here by hand or they pass it
// by.
const Preset AllPresets[] = {Preset::Architectural, Preset::Electrical, Preset::Mechanical,
                             Preset::CncProfile,    Preset::SitePlan,   Preset::ContourMap,
                             Preset::Sketch,        Preset::Outline,    Preset::User};

TEST_F(SettingsFileTest, ShippedPresetFilesHoldTheBuiltInValues) {
    for (Preset preset : AllPresets) {
        SCOPED_TRACE(PresetFileName(preset));
        // A field that the reader passed over would keep its Picture value and show up in the
        // comparison wherever the two differ.
        VectorizationSettings = PictureSettings(); // all zero where a preset is not
        SettingsFiles.CurrentSettingsPath = DataFile(preset);
        ASSERT_EQ(ReadSettingsFile(), 0);
        EXPECT_EQ(VectorizationSettings, BuiltInSettings(preset));
        // The writer gives the shipped file byte for byte.
        SettingsFiles.CurrentSettingsPath = dir / "out.set";
        // The path was moved to the temporary folder first, because the writer writes to
        // CurrentSettingsPath and would otherwise go over the installed file.
        ASSERT_EQ(WriteSettingsFile(), 0);
        EXPECT_EQ(morvanta::test::ReadFileText(dir / "out.set"),
                  morvanta::test::ReadFileText(DataFile(preset)));
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SettingsFileTest, BuiltInColumnsDifferWhereTheTableSays) {
    // Each of these checks one column of the table. For comparison, Architectural has 14 for
    // LineWidth and 1 for Orthogonal, where Outline has 1 and SitePlan 0.
    EXPECT_EQ(BuiltInSettings(Preset::Sketch).DeviationFactor, 1.2);
    EXPECT_EQ(BuiltInSettings(Preset::Outline).LineWidth, 1);
    EXPECT_EQ(BuiltInSettings(Preset::ContourMap).IdentifyBezier, 1);
    EXPECT_EQ(BuiltInSettings(Preset::SitePlan).Orthogonal, 0);
    EXPECT_EQ(MeasuringSettings().GapJumpDistance, 6);
    EXPECT_EQ(MeasuringSettings().IdentifyArc, 0);
    EXPECT_EQ(ScanLineSettings().LineWidth, 1);
    EXPECT_EQ(ScanLineSettings().MaxDashLength, 0);
    // A default-constructed record is therefore not blank: it already holds the Architectural
    // values.
    EXPECT_EQ(VectorizationSettingsRecord{}, BuiltInSettings(Preset::Architectural));
}

TEST_F(SettingsFileTest, AlignmentToTheGridIsNeverReadOn) {
    std::string text = morvanta::test::ReadFileText(DataFile(Preset::Architectural));
    text.replace(text.find("1\r\n0\r\n0\r\n1\r\n8\r\n"), 9, "1\r\n1\r\n0\r\n");
    morvanta::test::WriteFileText(dir / "grid.set", text);
    SettingsFiles.CurrentSettingsPath = dir / "grid.set";
    // Starts at 1 so that the 0 afterwards proves that the reader switches it off, and does not
    // merely ignore the line.
    VectorizationSettings.AlignToCurrentGrid = 1;
    ASSERT_EQ(ReadSettingsFile(), 0);
    EXPECT_EQ(VectorizationSettings.AlignToCurrentGrid, 0);
    EXPECT_EQ(VectorizationSettings.ConnectThroNodes, 1);
}

TEST_F(SettingsFileTest, RealsKeepSixSignificantDigits) {
    SettingsFiles.CurrentSettingsPath = dir / "r.set";
    VectorizationSettings.DeviationFactor = 2.3456789;
    VectorizationSettings.OrthogonalTolerance = 8.0;
    ASSERT_EQ(WriteSettingsFile(), 0);
    std::string text = morvanta::test::ReadFileText(dir / "r.set");
    // Thirteen characters are "14" with CR LF, four in all, and "2.34568" with CR LF, nine. A
    // whole number such as 8.0 is written as a bare 8, without a decimal point.
    EXPECT_EQ(text.substr(0, 13), "14\r\n2.34568\r\n");
    EXPECT_NE(text.find("\r\n8\r\n"), std::string::npos);
    ASSERT_EQ(ReadSettingsFile(), 0);
    // Digits past the sixth are lost for good, so a record with a longer value does not compare
    // equal after writing and reading.
    EXPECT_EQ(VectorizationSettings.DeviationFactor, 2.34568);
}

TEST_F(SettingsFileTest, DamagedFilesKeepTheValuesTheyDoNotReach) {
    struct Case {
        const char* name;
        std::vector<const char*> lines;
        const char* message; // nullptr: no box
        int lineWidth;
        int orthogonal;
        double orthogonalTolerance;
    };
    // Declared before the cases because the table keeps only the pointer from c_str(), which needs
    // this string alive.
    const std::string overlong(300, '9');
    const Case cases[] = {
        {"word not a number", {"3", "x2.2", "1", "1"}, "damaged at line 2", 3, 1, 8},
        {"empty int line", {"3", "2.2", "", "1"}, "damaged at line 3", 3, 1, 8},
        {"overlong", {"5", overlong.c_str(), "1"}, "damaged at line 2", 5, 1, 8},
        {"int with junk", {"3abc"}, "damaged at line 1", 14, 1, 8},
        {"empty file", {}, "ends early at line 1", 14, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed for each row, since the reader leaves unreached values alone: the 5 read in the
        // overlong row would otherwise still be there in the next, which expects 14.
        SetArchPresetDefaults();
        platform::ui::ClearMessageBoxLog();
        morvanta::test::WriteFileText(dir / "d.set", SetFileText(c.lines));
        SettingsFiles.CurrentSettingsPath = dir / "d.set";
        // A damaged file still returns 0 and counts as loaded; only the box tells of the damage. A
        // missing file, by contrast, returns -1.
        EXPECT_EQ(ReadSettingsFile(), 0);
        EXPECT_EQ(SettingsFiles.SettingsFileLoaded, 1);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(platform::ui::MessageBoxLog()[0].caption, "Settings File Error");
        EXPECT_NE(Boxes()[0].find(c.message), std::string::npos) << Boxes()[0];
        EXPECT_EQ(VectorizationSettings.LineWidth, c.lineWidth);
        EXPECT_EQ(VectorizationSettings.Orthogonal, c.orthogonal);
        EXPECT_EQ(VectorizationSettings.OrthogonalTolerance, c.orthogonalTolerance);
        // Lines the file did not reach keep the Architectural values.
        EXPECT_EQ(VectorizationSettings.MaxArrowheadLength, 64);
        EXPECT_EQ(VectorizationSettings.Hatch45, 1);
    }
}

// An older file of fewer lines is no error: the lines it lacks take the built-in values of the
// preset it belongs to, whatever was in force before, with one note that does not count as a warning.
TEST_F(SettingsFileTest, OlderShorterFilesGiveThePresetsValuesForTheMissingLines) {
    struct Case {
        const char* name;
        Preset preset;
        std::vector<const char*> lines;
        int lineWidth;
        int orthogonal;
        double orthogonalTolerance;
    };
    const Case cases[] = {
        {"ten lines", Preset::Architectural, {"3", "1.5", "1", "1", "1", "1", "0", "0", "1", "0"}, 3, 0, 8},
        {"eleven with a trailing word",
         Preset::Architectural,
         {"3", "2.5 extra", "1", "2", "3", "4", "0", "0", "0", "1", "4.5"},
         3,
         1,
         4.5},
        {"one line", Preset::Sketch, {"5"}, 5, 0, 8},
        {"thirty-six lines of contour", Preset::ContourMap, {}, 14, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const char*> lines = c.lines;
        std::string shipped;
        if (lines.empty()) {
            shipped = morvanta::test::ReadFileText(DataFile(c.preset));
            // Drops everything from the last "12" line on, which makes the current file look like
            // an older, shorter one.
            shipped.erase(shipped.rfind("12\r\n"));
        }
        // Values of another preset are in force before: none of them may survive.
        SetPresetDefaults(Preset::Outline);
        // Presets can share values, so these two are set to 1 by hand; a value left over from
        // before then cannot pass for the preset's 64.
        VectorizationSettings.MaxArrowheadLength = 1;
        VectorizationSettings.HatchAngleTolerance = 1;
        (void)platform::ui::TakeWarningMessageCount();
        platform::ui::ClearMessageBoxLog();
        morvanta::test::WriteFileText(dir / PresetFileName(c.preset),
                                      shipped.empty() ? SetFileText(lines) : shipped);
        ApplicationDefaults.PresetFilePaths[static_cast<size_t>(c.preset)] = dir / PresetFileName(c.preset);
        // Selecting, rather than only reading, makes c.preset the current one in place of Outline,
        // and its built-in values are what the missing lines are checked against.
        EXPECT_EQ(SelectPreset({}, c.preset), 0);
        EXPECT_EQ(SettingsFiles.SettingsFileLoaded, 1);
        ASSERT_EQ(Boxes().size(), 1u);
        // The mask 0xF0 picks the icon bits out of the box type, so the choice of buttons does not
        // matter here.
        EXPECT_EQ(platform::ui::MessageBoxLog()[0].type & 0xF0u, unsigned(platform::ui::MB_ICONINFORMATION));
        EXPECT_NE(Boxes()[0].find("An older settings file of"), std::string::npos) << Boxes()[0];
        // The count was taken once before the read to empty it, so 0 here speaks for this file
        // alone.
        EXPECT_EQ(platform::ui::TakeWarningMessageCount(), 0);
        EXPECT_EQ(VectorizationSettings.LineWidth, c.lineWidth);
        EXPECT_EQ(VectorizationSettings.Orthogonal, c.orthogonal);
        EXPECT_EQ(VectorizationSettings.OrthogonalTolerance, c.orthogonalTolerance);
        const VectorizationSettingsRecord builtIn = BuiltInSettings(c.preset);
        EXPECT_EQ(VectorizationSettings.MaxArrowheadLength, builtIn.MaxArrowheadLength);
        EXPECT_EQ(VectorizationSettings.Hatch45, builtIn.Hatch45);
        EXPECT_EQ(VectorizationSettings.HatchAngleTolerance, builtIn.HatchAngleTolerance);
        EXPECT_EQ(VectorizationSettings.AlignToCurrentGrid, 0);
    }
}

TEST_F(SettingsFileTest, MissingAndUnwritableFilesGiveTheirMessages) {
    SettingsFiles.CurrentSettingsPath = dir / "none.set";
    VectorizationSettings.LineWidth = 5;
    // Set to 1 first, so that the 0 below shows that a failed read clears the flag. The values in
    // force are left as they were.
    SettingsFiles.SettingsFileLoaded = 1;
    EXPECT_EQ(ReadSettingsFile(), -1);
    EXPECT_EQ(SettingsFiles.SettingsFileLoaded, 0);
    EXPECT_EQ(VectorizationSettings.LineWidth, 5);
    SettingsFiles.CurrentSettingsPath = dir / "no/dir/x.set";
    EXPECT_EQ(WriteSettingsFile(), -1);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0],
              "Settings File Error: " + (dir / "none.set") +
                  "\nSettings file not found in current directory\nUse the Vectorization Settings "
                  "Load option");
    EXPECT_EQ(Boxes()[1],
              "Settings File Error: " + (dir / "no/dir/x.set") + "\nSettings File has not been opened");
}

TEST_F(SettingsFileTest, SelectorsSetFlagTitleAndPathAndReadTheFile) {
    std::map<int, bool> checks;
    int clears = 0;
    // The map stands in for the type menu. Clearing has to come before the new check mark, or the
    // map would end up empty; comparing the whole map then proves that exactly one entry is
    // marked.
    SettingsHooks().ClearTypeMenuChecks = [&](platform::ui::WindowHandle) {
        ++clears;
        checks.clear();
    };
    // The hooks hold references to locals of this test; the fixture's TearDown removes them.
    SettingsHooks().CheckMenuItem = [&](platform::ui::WindowHandle, int id, bool on) { checks[id] = on; };

    // A bare preset name lies in the program folder.
    std::filesystem::copy_file(DataFile(Preset::Sketch), dir.Path() / "sketch.set");
    ASSERT_EQ(SelectSketchPreset({}), 0);
    EXPECT_EQ(VectorizationSettings.DeviationFactor, 1.2);
    EXPECT_EQ(VectorizationType.Sketch, 1);
    EXPECT_EQ(VectorizationType.Architectural, 0);
    EXPECT_EQ(checks, (std::map<int, bool>{{SketchTypeCommand, true}}));

    // The Architectural entry naming another file: that file is read and named in the title.
    std::filesystem::create_directories(dir.Path() / "elsewhere");
    std::filesystem::copy_file(DataFile(Preset::Outline), dir.Path() / "elsewhere" / "mine.set");
    // Entry 0 is the Architectural one. The file holds Outline values, so a LineWidth of 1 and not
    // 14 proves that the named file was read and not the built-in preset.
    ApplicationDefaults.PresetFilePaths[0] = dir / "elsewhere/mine.set";
    ASSERT_EQ(SelectArchPreset({}), 0);
    EXPECT_EQ(SettingsFiles.CurrentSettingsName, "mine.set");
    EXPECT_EQ(SettingsFiles.SettingsDialogTitle, "Vectorization Settings  [ mine.set ]");
    EXPECT_EQ(VectorizationSettings.LineWidth, 1);
    SetArchPresetDefaults();
    EXPECT_EQ(SettingsFiles.SettingsDialogTitle, "Vectorization Settings  [ arch.set ]");
    EXPECT_EQ(VectorizationSettings.LineWidth, 14);
    // SetArchPresetDefaults changes the values and the title but not the path, so a write at this
    // point would still go to mine.set. Code that wants another file has to set the path itself.
    EXPECT_EQ(SettingsFiles.CurrentSettingsPath, dir / "elsewhere/mine.set");

    // A missing file leaves the preset selected with the values in force.
    ApplicationDefaults.PresetFilePaths[1] = "nothing.set";
    // The flag and the title change even though the read fails, so a result of -1 does not mean
    // that the old preset is still selected. The 14 comes from the defaults set above.
    EXPECT_EQ(SelectElecPreset({}), -1);
    EXPECT_EQ(VectorizationType.Electrical, 1);
    EXPECT_EQ(VectorizationSettings.LineWidth, 14);
    EXPECT_EQ(SettingsFiles.SettingsDialogTitle, "Vectorization Settings  [ nothing.set ]");

    // Run only so that the next selector has a flag and a menu mark to take back.
    ASSERT_EQ(SelectScanLinePreset({}), 0);
    ASSERT_EQ(SelectPicturePreset({}), 0);
    EXPECT_EQ(checks, (std::map<int, bool>{{PicturePhotoTypeCommand, true}}));
    EXPECT_EQ(VectorizationType.ScanLine, 0);
    EXPECT_EQ(VectorizationType.PicturePhoto, 1);
    EXPECT_EQ(VectorizationSettings, PictureSettings());
    EXPECT_EQ(SettingsFiles.SettingsDialogTitle, "Vectorization Settings  [ Picture ]");

    ResetVectorizationSettings();
    EXPECT_EQ(VectorizationType.Measuring, 1);
    EXPECT_EQ(VectorizationType.PicturePhoto, 0);
    EXPECT_EQ(VectorizationSettings, MeasuringSettings());
    // The reset changes the type flags and the values but leaves the title, which still names
    // Picture.
    EXPECT_EQ(SettingsFiles.SettingsDialogTitle, "Vectorization Settings  [ Picture ]");
    // Five selectors ran before the reset, so at least one clearing came from another call; the
    // bound leaves room for more.
    EXPECT_GE(clears, 6);
}

// A preset the user never saved is read as shipped, so a later release's fix of it reaches the
// user; saving it makes the user's own copy, which is read from then on.
TEST_F(SettingsFileTest, APresetIsReadAsShippedUntilTheUserSavesIt) {
    const std::string programDir = dir / "prog";
    std::filesystem::create_directories(programDir);
    Shell.ProgramDirectory = programDir + "/";
    // The result 1 stands for the defaults file being put in place; the preset files are
    // deliberately not copied.
    EXPECT_EQ(SeedProgramDirectory(programDir, InstalledDataDirectory()), 1);
    for (Preset preset : AllPresets)
        EXPECT_FALSE(std::filesystem::exists(programDir + "/" + PresetFileName(preset))) << PresetFileName(preset);
    ApplicationDefaults.PresetFilePaths[static_cast<size_t>(Preset::Mechanical)] = "mech.set";
    VectorizationSettings = PictureSettings();
    ASSERT_EQ(SelectPreset({}, Preset::Mechanical), 0);
    // The program folder has no mech.set, so a bare name falls back on the installed file; reading
    // it makes no copy.
    EXPECT_EQ(VectorizationSettings, BuiltInSettings(Preset::Mechanical));
    EXPECT_FALSE(std::filesystem::exists(programDir + "/mech.set"));
    // The user changes a value and saves: the copy is the user's, in the program folder.
    VectorizationSettings.LineWidth = 9;
    // Although the values came from the installed file, the write goes to the program folder. From
    // then on that copy is found first, which is why the second selection gives 9.
    ASSERT_EQ(WriteSettingsFile(), 0);
    ASSERT_TRUE(std::filesystem::exists(programDir + "/mech.set"));
    VectorizationSettings = PictureSettings();
    ASSERT_EQ(SelectPreset({}, Preset::Mechanical), 0);
    EXPECT_EQ(VectorizationSettings.LineWidth, 9);
    EXPECT_EQ(morvanta::test::ReadFileText(DataFile(Preset::Mechanical)),
              morvanta::test::ReadFileText(std::filesystem::path(InstalledDataDirectory()) / "mech.set"));
    // A name with a folder is the user's choice of file: no shipped stand-in.
    EXPECT_EQ(ShippedFileFor(dir / "mech.set"), "");
    // Shipped names are matched without regard to case.
    EXPECT_EQ(ShippedFileFor("MECH.SET"), DataFile(Preset::Mechanical));
    // With no data folder to copy from, seeding reports -1.
    EXPECT_EQ(SeedProgramDirectory(dir / "prog2", dir / "no-data"), -1);
    Shell.ProgramDirectory = dir.Path().string() + "/";
}

TEST_F(SettingsFileTest, ANewProgramFolderGetsOnlyTheStandardDefaultsFile) {
    const std::string shipped = (std::filesystem::path(InstalledDataDirectory()) / DefaultsFileName).string();
    // Covers a folder that does not exist, whose parent is missing too, and one that exists but is
    // empty. Both are seeded once, and a second call finds the file and returns 0.
    for (bool exists : {false, true}) {
        SCOPED_TRACE(exists);
        const std::string programDir = dir / (exists ? "empty" : "new/program");
        if (exists) std::filesystem::create_directories(programDir);
        EXPECT_EQ(SeedProgramDirectory(programDir, InstalledDataDirectory()), 1);
        EXPECT_EQ(morvanta::test::ReadFileText(programDir + "/defaults.ini"),
                  morvanta::test::ReadFileText(shipped));
        EXPECT_EQ(SeedProgramDirectory(programDir, InstalledDataDirectory()), 0);
    }
    // The user's own file, in whatever case Windows left its name, is kept.
    const std::string carried = dir / "carried";
    std::filesystem::create_directories(carried);
    morvanta::test::WriteFileText(carried + "/Defaults.ini", "mine");
    EXPECT_EQ(SeedProgramDirectory(carried, InstalledDataDirectory()), 0);
    // Tells the two spellings apart only on a file system that distinguishes case; there a second
    // file beside the user's would show up here.
    EXPECT_FALSE(std::filesystem::exists(carried + "/defaults.ini"));
    EXPECT_EQ(morvanta::test::ReadFileText(carried + "/Defaults.ini"), "mine");
    // A folder set up before that lost its defaults file does not get the standard one.
    const std::string before = dir / "before";
    std::filesystem::create_directories(before);
    // A single user.set is enough to mark the folder as already in use, so seeding leaves it alone
    // and returns 0.
    morvanta::test::WriteFileText(before + "/user.set", "mine");
    EXPECT_EQ(SeedProgramDirectory(before, InstalledDataDirectory()), 0);
    EXPECT_FALSE(std::filesystem::exists(before + "/defaults.ini"));
}

// Where the data lies under the prefix is the build's choice (the install test checks it); here
// only that the program's own folder is where it is sought from.
TEST_F(SettingsFileTest, InstalledDataLiesInTheDataFolderOfThePrefix) {
    const std::string data = DataDirectoryBesideExecutable("/opt/mv/bin/morvanta");
    // A find from the back limited to position 0 is a test for a prefix.
    EXPECT_EQ(data.rfind("/opt/mv/", 0), 0u) << data;
    EXPECT_TRUE(data.ends_with("/morvanta")) << data;
    EXPECT_EQ(data.find(".."), std::string::npos) << data;
    // Folder steps such as "bin/.." are resolved, so both spellings give the same path.
    EXPECT_EQ(DataDirectoryBesideExecutable("/opt/mv/bin/../bin/morvanta"), data);
    EXPECT_EQ(DataDirectoryBesideExecutable(""), "");
}

} // namespace
