// Reading and writing ".set" files, the built-in preset values and the preset selectors.
#include "core/settings/settings_file.h"

#include "core/settings/settings_hooks.h"
#include "core/settings/value_text.h"
#include "platform/system/atomic_file.h"
#include "platform/system/line_reader.h"
#include "platform/system/paths.h"
#include "services/services.h"

#include <array>
#include <string>

using platform::ui::WindowHandle;
using Record = VectorizationSettingsRecord;

namespace {

// One line of a ".set" file: an int member or a real member.
struct SettingsLine {
    // Exactly one of the two pointers is set. Code that walks the lines tests intField first and
    // treats a null there as a real member, so an entry with neither would be followed through a
    // null pointer.
    int Record::*intField;
    double Record::*realField;
};

constexpr SettingsLine I(int Record::*field) {
    return {field, nullptr};
}
constexpr SettingsLine R(double Record::*field) {
    return {nullptr, field};
}

// The order here is the file format: entry i is line i + 1 of a ".set" file and also row i of
// BuiltIn. Moving or inserting an entry shifts the meaning of existing files and must be matched
// in BuiltIn. New lines belong at the end, where ReadSettingsFile can fill them in for shorter
// files.
constexpr std::array<SettingsLine, VectorizationSettingsCount> FileLines = {
    I(&Record::LineWidth),
    R(&Record::DeviationFactor),
    I(&Record::CornerSnap),
    I(&Record::PassThroSnap),
    I(&Record::GapJumpDistance),
    I(&Record::LooseEndsLength),
    I(&Record::ConnectThroNodes),
    I(&Record::AlignToCurrentGrid),
    I(&Record::OcrOn),
    I(&Record::Orthogonal),
    R(&Record::OrthogonalTolerance),
    I(&Record::Angle30),
    I(&Record::Angle45),
    I(&Record::Angle60),
    I(&Record::Angle120),
    I(&Record::Angle135),
    I(&Record::Angle150),
    R(&Record::AngleTolerance),
    I(&Record::IdentifyArc),
    I(&Record::IdentifyBezier),
    I(&Record::IdentifyCircle),
    I(&Record::IdentifyArrowLine),
    I(&Record::IdentifyDashLine),
    I(&Record::IdentifyPolyline),
    I(&Record::Hatch90),
    I(&Record::Hatch30),
    I(&Record::Hatch45),
    I(&Record::Hatch60),
    I(&Record::NodeAdjustDeviation),
    I(&Record::AngleOptimizationDeviation),
    R(&Record::CornerAngleTolerance),
    I(&Record::ArcMinRadius),
    I(&Record::CircleMinRadius),
    I(&Record::MaxArrowheadLength),
    I(&Record::MaxDashLength),
    I(&Record::MaxGapLength),
    R(&Record::HatchAngleTolerance),
};

// The built-in columns: the nine file presets in Preset order, then measuring, ScanLine, picture.
constexpr int ColumnCount = 12;
// These three columns follow the nine file presets, so another file preset would push them up,
// together with ColumnCount.
constexpr int MeasuringColumn = 9;
constexpr int ScanLineColumn = 10;
constexpr int PictureColumn = 11;
constexpr double BuiltIn[VectorizationSettingsCount][ColumnCount] = {
    {14, 14, 14, 14, 14, 14, 14, 1, 14, 14, 1, 1},  {2.2, 2.2, 2.2, 2.2, 2.2, 2.2, 1.2, 2.2, 2.2, 2.2, 0, 0},
    {8, 8, 8, 8, 8, 0, 0, 0, 8, 0, 0, 0},           {3, 3, 3, 3, 3, 3, 0, 0, 3, 0, 0, 0},
    {4, 4, 4, 4, 4, 4, 0, 0, 4, 6, 0, 0},           {7, 7, 7, 7, 7, 7, 0, 0, 7, 0, 0, 0},
    {1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0},           {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},           {1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0},
    {8, 8, 8, 8, 8, 8, 8, 0, 8, 8, 0, 0},           {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},           {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},           {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},           {8, 8, 8, 8, 8, 8, 8, 0, 8, 8, 0, 0},
    {1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0},           {0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0},
    {1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 0},           {1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0},
    {1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0},           {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},           {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0},           {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},           {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 0, 0},           {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 0, 0},
    {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 0, 0},           {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 0, 0},
    {45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 0, 0}, {45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 0, 0},
    {12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 0, 0},
};

// Indexed by the numeric value of Preset, like PresetItems and
// ApplicationDefaults.PresetFilePaths; all three must keep the same order.
constexpr std::array<const char*, PresetCount> FileNames = {"arch.set",   "elec.set",     "mech.set",
                                                            "cnc.set",    "siteplan.set", "contour.set",
                                                            "sketch.set", "outline.set",  "user.set"};

constexpr std::array<int, PresetCount> PresetItems = {
    ArchitecturalTypeCommand, ElectricalTypeCommand, MechanicalTypeCommand,
    CncProfileTypeCommand,    SitePlanTypeCommand,   ContourMapTypeCommand,
    SketchTypeCommand,        OutlineTypeCommand,    UserTypeCommand};

const char* const DialogCaption = "Vectorization Settings";
const char* const ErrorCaption = "Settings File Error";
const char* const NoteCaption = "Settings File";

// Builds a whole record from one column of BuiltIn. Row 1 is DeviationFactor, for example, so
// column 0 gives 2.2 and column 6 gives 1.2.
Record Column(int column) {
    Record record;
    for (int line = 0; line < VectorizationSettingsCount; ++line) {
        const SettingsLine& field = FileLines[static_cast<size_t>(line)];
        // The table is stored as double for both kinds; the cast below would cut a fraction, so
        // rows of int members must hold whole numbers.
        double value = BuiltIn[line][column];
        if (field.intField)
            record.*field.intField = static_cast<int>(value);
        else
            record.*field.realField = value;
    }
    return record;
}

// Returns a reference, so the same lookup serves for setting a flag and for testing it. A value
// outside the enum ends at the User flag.
int& Flag(Preset preset) {
    switch (preset) {
    case Preset::Architectural:
        return VectorizationType.Architectural;
    case Preset::Electrical:
        return VectorizationType.Electrical;
    case Preset::Mechanical:
        return VectorizationType.Mechanical;
    case Preset::CncProfile:
        return VectorizationType.CncProfile;
    case Preset::SitePlan:
        return VectorizationType.SitePlan;
    case Preset::ContourMap:
        return VectorizationType.ContourMap;
    case Preset::Sketch:
        return VectorizationType.Sketch;
    case Preset::Outline:
        return VectorizationType.Outline;
    case Preset::User:
        break;
    }
    return VectorizationType.User;
}

// Clearing the menu checks goes with clearing every flag: one preset is selected at a time.
void ClearTypeSelection(WindowHandle window) {
    // Replacing the whole struct also clears the measuring, ScanLine and picture flags, which Flag
    // does not reach.
    VectorizationType = VectorizationTypeFlags{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (SettingsHooks().ClearTypeMenuChecks) SettingsHooks().ClearTypeMenuChecks(window);
}

void CheckItem(WindowHandle window, int item) {
    if (SettingsHooks().CheckMenuItem) SettingsHooks().CheckMenuItem(window, item, true);
}

// Reading and writing resolve the path the same way, so a preset stored as "ARCH.SET" is matched
// in both cases when the path says "arch.set".
std::string ResolvedSettingsPath() {
    return settings_text::FindFileNoCase(
        settings_text::ResolveInProgramDirectory(SettingsFiles.CurrentSettingsPath));
}

// The line number is counted from 1, as an editor shows it.
void ReportDamagedLine(const char* what, size_t line) {
    ShowMessage(settings_text::Format(
                    "%s\nSettings file %s at line %zu\nThe values from that line on were not changed",
                    SettingsFiles.CurrentSettingsPath.c_str(), what, line),
                ErrorCaption);
}

} // namespace

// Returns -1 only when the file cannot be opened, and the record is then untouched. A damaged,
// empty or shorter file still gives 0, after a message, with as many values taken as could be
// read.
int ReadSettingsFile() {
    // Longer than any number needs, so an overlong line is seen as damage rather than cut quietly.
    platform::system::LineReader reader(256);
    if (!reader.Open(ResolvedSettingsPath())) {
        ShowMessage(settings_text::Format("%s\n%s\n%s", SettingsFiles.CurrentSettingsPath.c_str(),
                                          "Settings file not found in current directory",
                                          "Use the Vectorization Settings Load option"),
                    ErrorCaption);
        SettingsFiles.SettingsFileLoaded = 0;
        return -1;
    }
    // Values are taken into a copy and the copy is kept up to the first damaged line.
    Record values = VectorizationSettings;
    std::string line;
    // Counts the lines taken so far, so after the loop it is also the index of the first member
    // the file did not supply.
    size_t read = 0;
    bool damaged = false;
    bool ended = false;
    for (; read < FileLines.size(); ++read) {
        if (!reader.Next(line)) {
            ended = true; // a short file keeps the values it does not reach
            break;
        }
        const SettingsLine& field = FileLines[read];
        // Tested before parsing, because the front part of a cut line could still look like a
        // valid number.
        if (reader.LastTruncated()) {
            damaged = true;
            break;
        }
        // The loop stops at the first bad value instead of skipping it: lines have no names, so
        // what follows a damaged line cannot be trusted to be in its place.
        if (field.intField) {
            auto value = settings_text::ParseInt(line);
            if (!value) {
                damaged = true;
                break;
            }
            values.*field.intField = *value;
        } else {
            // Only the first word of a real's line is parsed, so text after the number does no
            // harm.
            auto value = settings_text::ParseReal(settings_text::FirstWord(line));
            if (!value) {
                damaged = true;
                break;
            }
            values.*field.realField = *value;
        }
    }
    reader.Close();
    // An older, shorter file: the values it does not hold take the built-in values of the preset it
    // belongs to, so the result never depends on the preset selected before. An empty file is damage.
    const bool older = ended && read > 0;
    if (older) {
        // Stays in effect when no file preset is selected, because SelectedFilePreset leaves its
        // argument alone in that case.
        Preset preset = Preset::Architectural;
        (void)SelectedFilePreset(&preset);
        const Record builtIn = BuiltInSettings(preset);
        // A file of 30 lines leaves read at 30, so indexes 30 to 36, CornerAngleTolerance to
        // HatchAngleTolerance, take the built-in values.
        for (size_t i = read; i < FileLines.size(); ++i) {
            const SettingsLine& field = FileLines[i];
            if (field.intField)
                values.*field.intField = builtIn.*field.intField;
            else
                values.*field.realField = builtIn.*field.realField;
        }
    }
    // A file never switches alignment to the grid on.
    if (read >= 8) values.AlignToCurrentGrid = 0;
    // The live record changes in this one assignment, after the grid flag has been cleared. That
    // flag is the eighth line, so the test for 8 lines means the file has supplied it.
    VectorizationSettings = values;
    // Set after damage too: it means the file could be opened, not that each line was good.
    SettingsFiles.SettingsFileLoaded = 1;
    if (older)
        ShowMessage(settings_text::Format("%s\nAn older settings file of %zu lines: the %zu values after "
                                          "line %zu are the preset's built-in values",
                                          SettingsFiles.CurrentSettingsPath.c_str(), read,
                                          FileLines.size() - read, read),
                    NoteCaption, platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
    else if (damaged || ended)
        ReportDamagedLine(damaged ? "is damaged" : "ends early", read + 1);
    return 0;
}

// Walks the same table as ReadSettingsFile, so what is written reads back in the same order. The
// text is complete in memory before the file is opened.
int WriteSettingsFile() {
    std::string text;
    // "%g" drops trailing zeros and keeps six significant digits: 45.0 is written as 45 and 2.2 as
    // 2.2.
    for (const SettingsLine& field : FileLines) {
        if (field.intField)
            text += settings_text::Format("%d\r\n", VectorizationSettings.*field.intField);
        else
            text += settings_text::Format("%g\r\n", VectorizationSettings.*field.realField);
    }
    std::string path = ResolvedSettingsPath();
    platform::system::AtomicFileWriter writer;
    bool ok = !path.empty() && writer.Open(path);
    // Each step runs only if the one before it succeeded, so Commit is not reached after a failed
    // Write.
    ok = ok && writer.Write(text) && writer.Commit();
    if (!ok) {
        // Also reached when the path was empty or Open failed; the message then covers all of
        // these cases with one text.
        writer.Abandon();
        ShowMessage(settings_text::Format("%s\n%s", SettingsFiles.CurrentSettingsPath.c_str(),
                                          "Settings File has not been opened"),
                    ErrorCaption);
        SettingsFiles.SettingsFileLoaded = 0;
        return -1;
    }
    SettingsFiles.SettingsFileLoaded = 1;
    return 0;
}

// The cast relies on the Preset values being the first nine column numbers of BuiltIn.
VectorizationSettingsRecord BuiltInSettings(Preset preset) {
    return Column(static_cast<int>(preset));
}
VectorizationSettingsRecord MeasuringSettings() {
    return Column(MeasuringColumn);
}
VectorizationSettingsRecord ScanLineSettings() {
    return Column(ScanLineColumn);
}
VectorizationSettingsRecord PictureSettings() {
    return Column(PictureColumn);
}

// The index is not checked; the preset must be one of the nine file presets.
const char* PresetFileName(Preset preset) {
    return FileNames[static_cast<size_t>(preset)];
}

// Selects a preset with its built-in values and reads no file, where SelectPreset takes the values
// from the file. The path still moves to the preset's file, so a later WriteSettingsFile stores
// these values there.
void SetPresetDefaults(Preset preset) {
    WindowHandle window = Shell.MainWindowHandle;
    // Must come before the flag and menu item are set, as it clears both for all presets.
    ClearTypeSelection(window);
    Flag(preset) = 1;
    CheckItem(window, PresetItems[static_cast<size_t>(preset)]);
    SettingsFiles.CurrentSettingsPath = ApplicationDefaults.PresetFilePaths[static_cast<size_t>(preset)];
    SettingsFiles.SettingsDialogTitle =
        settings_text::Format("%s  [ %s ]", DialogCaption, PresetFileName(preset));
    VectorizationSettings = BuiltInSettings(preset);
}

void SetArchPresetDefaults() {
    SetPresetDefaults(Preset::Architectural);
}

// Selects the measuring values, which have no file and get no menu check here. SelectedFilePreset
// finds nothing afterwards, so the dialog's Default button has no effect.
void ResetVectorizationSettings() {
    ClearTypeSelection(Shell.MainWindowHandle);
    VectorizationType.Measuring = 1;
    VectorizationSettings = MeasuringSettings();
}

// The flag and the path must be set before ReadSettingsFile runs: it opens CurrentSettingsPath and
// asks SelectedFilePreset whose built-in values complete a shorter file.
int SelectPreset(WindowHandle window, Preset preset) {
    ClearTypeSelection(window);
    Flag(preset) = 1;
    CheckItem(window, PresetItems[static_cast<size_t>(preset)]);
    SettingsFiles.CurrentSettingsPath = ApplicationDefaults.PresetFilePaths[static_cast<size_t>(preset)];
    // The title shows the name taken from the configured path, so a preset pointed at another file
    // appears under that file's name.
    SettingsFiles.CurrentSettingsName = platform::system::FileNamePart(SettingsFiles.CurrentSettingsPath);
    SettingsFiles.SettingsDialogTitle =
        settings_text::Format("%s  [ %s ]", DialogCaption, SettingsFiles.CurrentSettingsName.c_str());
    // When the file cannot be opened this is -1: the new preset is already selected, but the
    // values are still the earlier ones.
    return ReadSettingsFile();
}

// The selectors from here to SelectUserPreset each fix one preset and pass on the result of
// ReadSettingsFile, 0 or -1.
int SelectArchPreset(WindowHandle window) {
    return SelectPreset(window, Preset::Architectural);
}
int SelectElecPreset(WindowHandle window) {
    return SelectPreset(window, Preset::Electrical);
}
int SelectMechPreset(WindowHandle window) {
    return SelectPreset(window, Preset::Mechanical);
}
int SelectCncPreset(WindowHandle window) {
    return SelectPreset(window, Preset::CncProfile);
}
int SelectSitePlanPreset(WindowHandle window) {
    return SelectPreset(window, Preset::SitePlan);
}
int SelectContourPreset(WindowHandle window) {
    return SelectPreset(window, Preset::ContourMap);
}
int SelectSketchPreset(WindowHandle window) {
    return SelectPreset(window, Preset::Sketch);
}
int SelectOutlinePreset(WindowHandle window) {
    return SelectPreset(window, Preset::Outline);
}
int SelectUserPreset(WindowHandle window) {
    return SelectPreset(window, Preset::User);
}

// ScanLine has no ".set" file: the values come from BuiltIn, nothing is read, and the result is 0
// in all cases.
int SelectScanLinePreset(WindowHandle window) {
    ClearTypeSelection(window);
    VectorizationType.ScanLine = 1;
    CheckItem(window, ScanLineTypeCommand);
    VectorizationSettings = ScanLineSettings();
    SettingsFiles.SettingsDialogTitle = settings_text::Format("%s  [ ScanLine ]", DialogCaption);
    return 0;
}

// Works like SelectScanLinePreset, with the picture column and its own flag and menu item.
int SelectPicturePreset(WindowHandle window) {
    ClearTypeSelection(window);
    VectorizationType.PicturePhoto = 1;
    CheckItem(window, PicturePhotoTypeCommand);
    VectorizationSettings = PictureSettings();
    SettingsFiles.SettingsDialogTitle = settings_text::Format("%s  [ Picture ]", DialogCaption);
    return 0;
}

// Returns the first file preset whose flag is 1, in Preset order. With measuring, ScanLine or
// picture selected it returns false and leaves the argument as it was, which ReadSettingsFile uses
// for its fallback. A null pointer is allowed when only the answer matters.
bool SelectedFilePreset(Preset* preset) {
    for (int i = 0; i < PresetCount; ++i) {
        if (Flag(static_cast<Preset>(i)) == 1) {
            if (preset) *preset = static_cast<Preset>(i);
            return true;
        }
    }
    return false;
}

// Created on the first call and shared from then on. A hook may be unset, so callers test it
// before calling.
SettingsShellHooks& SettingsHooks() {
    static SettingsShellHooks hooks;
    return hooks;
}
