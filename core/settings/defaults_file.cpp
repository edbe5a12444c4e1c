// Reading, writing and applying "Defaults.ini".
#include "core/settings/defaults_file.h"

#include "core/settings/settings_file.h"
#include "core/settings/settings_hooks.h"
#include "core/settings/value_text.h"
#include "platform/system/atomic_file.h"
#include "platform/system/paths.h"
#include "services/services.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <system_error>
#include <variant>

using platform::ui::WindowHandle;

namespace {

// Selects how StoreLine parses a line and how FormatLine prints it. Text and Line are treated
// alike in both, and so are Int and IntText. Word differs from Text on reading, where just the
// first word is kept.
enum class Form { Text, Int, Real, IntText, Single, Line, Word };

// Where one line of the file goes.
struct DefaultsLine {
    // The form must match the pointer type held in target: int* for Int and IntText, double* for
    // Real, float* for Single, std::string* for the other three. On a mismatch std::get throws
    // std::bad_variant_access.
    Form form;
    std::variant<int*, double*, float*, std::string*> target;
};

const char* const ErrorCaption = "Morvanta - Defaults File Error";
// Written in place of certain empty paths. Its leading '*' is what StartsWithStar looks for when
// the file is read back, so the text must keep that first character.
const char* const Unused = "** unused **";
// Longer than any path the program writes; a longer line is damage, not a value to cut.
constexpr size_t LineLimit = 1023;

// The one open defaults file: a read or a write is in progress at most.
std::unique_ptr<platform::system::LineReader> ReadStream;
// The path as the caller gave it, kept from OpenDefaultsForRead until ReadDefaultsFile names it in
// a damage report.
std::string ReadPath;
std::unique_ptr<platform::system::AtomicFileWriter> WriteStream;

// The order of this table is the file format: the entry at index i is line i + 1, for reading and
// writing alike. The lines carry no names, so moving or inserting an entry gives existing files a
// different meaning. It would also break the line numbers used in NormalizeValues and
// WriteDefaultsFile. The pointers lead straight into the global records, so storing a line changes
// the live settings at once.
std::array<DefaultsLine, DefaultsLineCount> FileLines() {
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    VectorizationTypeFlags& t = VectorizationType;
    SmartLfSettingsRecord& s = d.SmartLfSettings;
    HpScanSettingsRecord& h = d.HpScanSettings;
    auto& r = d.RecentFileList;
    auto& p = d.PresetFilePaths;
    return {{
        {Form::Text, &d.DefaultsFilePath}, // 1
        {Form::Text, &p[0]},
        {Form::Text, &p[1]},
        {Form::Text, &p[2]},
        {Form::Text, &p[3]},
        {Form::Text, &p[4]},
        {Form::Text, &p[5]},
        {Form::Text, &p[6]},
        {Form::Text, &p[7]},
        {Form::Text, &p[8]}, // 10
        {Form::Int, &t.Architectural},
        {Form::Int, &t.Electrical},
        {Form::Int, &t.Mechanical},
        {Form::Int, &t.CncProfile},
        {Form::Int, &t.SitePlan},
        {Form::Int, &t.ContourMap},
        {Form::Int, &t.Sketch},
        {Form::Int, &t.Outline},
        {Form::Int, &t.User},
        {Form::Int, &t.ScanLine}, // 20
        {Form::Text, &d.StandardNetFile1},
        {Form::Text, &d.StandardNetFile2},
        {Form::Text, &d.UserNetFile},
        {Form::Int, &d.OcrMaxCharSize},
        {Form::Int, &d.OcrRecognitionLimit},
        {Form::Int, &d.OcrStandardSetOn},
        {Form::Int, &d.OcrUserSetOn},
        {Form::Int, &d.OcrContextRules},
        {Form::Int, &d.OcrRotation},
        {Form::Int, &d.OcrDisplayMode}, // 30
        {Form::Int, &d.VectResultsOff},
        {Form::Int, &d.CursorType},
        {Form::Int, &d.ShowTypeColours},
        {Form::Int, &d.ShowGrabLines},
        {Form::Int, &d.ShowGrabPolylines},
        {Form::Int, &d.GrabPointSize},
        {Form::Int, &d.ShowTextExtents},
        {Form::Int, &d.RasterPenWidth},
        {Form::Real, &d.GrabSnapDistance},
        {Form::Int, &d.AttachEndPoints}, // 40
        {Form::Int, &d.RasterAutoSaveMinutes},
        {Form::Int, &d.VectorAutoSaveMinutes},
        {Form::Int, &d.DrawingExtentLimit9x},
        {Form::Int, &d.DrawingExtentLimitNt},
        {Form::Int, &d.OcrSpaceLimit},
        {Form::Int, &d.OcrMinCharSize},
        {Form::Int, &d.OcrQuiet},
        {Form::Int, &d.TiffWarningsOn},
        {Form::Int, &d.GifInterlace},
        {Form::Int, &d.JpegQuality}, // 50
        {Form::Line, &r[0].FullPath},
        {Form::Line, &r[1].FullPath},
        {Form::Line, &r[2].FullPath},
        {Form::Line, &r[3].FullPath},
        {Form::Line, &d.BatchSourceDirectory},
        {Form::Line, &d.BatchDestinationDirectory},
        {Form::Int, &d.PngCompressionLevel},
        {Form::Int, &d.PngInterlace},
        {Form::Int, &d.PngFilterFlags},
        {Form::Int, &d.DxfColor0ToColor7}, // 60
        {Form::Text, &d.CustomerWorkDirectory},
        {Form::Real, &d.GridSnapSpacing},
        {Form::IntText, &d.OcrSplitTouching},
        {Form::Real, &d.OcrSplitRatio},
        {Form::Real, &d.ScalePixelX},
        {Form::Real, &d.ScalePixelY},
        {Form::IntText, &d.MeasureType},
        {Form::Real, &d.GeScalePixX},
        {Form::Real, &d.GeScalePixY},
        {Form::Real, &d.TiePointVectorX}, // 70
        {Form::Real, &d.TiePointVectorY},
        {Form::Real, &d.GeRasTiePtX},
        {Form::Real, &d.GeRasTiePtY},
        {Form::Int, &d.DxfBezierToSplines},
        {Form::Int, &d.DxfBezierToArcs},
        {Form::Int, &d.DxfBezierToPolylines},
        {Form::Int, &d.DxfBezierSegments},
        {Form::Int, &d.DxfTypeLayers},
        {Form::Int, &d.MeasureMeth},
        {Form::Real, &d.OgDrawScale}, // 80
        {Form::Real, &d.ToDrawScale},
        {Form::Int, &d.OgDrawUType},
        {Form::Int, &d.ToDrawUType},
        {Form::Int, &d.ScalUnitTyp},
        {Form::Int, &d.ExportUnits},
        {Form::Int, &d.DxfVersion},
        {Form::Int, &d.PolylineIncludeArcs},
        {Form::Int, &d.ColourWarningOff},
        {Form::Real, &s.CustomPaperWidth},
        {Form::Real, &s.CustomPaperLength}, // 90
        {Form::Int, &s.Resolution},
        {Form::Int, &s.Threshold},
        {Form::Int, &s.Window},
        {Form::Int, &s.Background},
        {Form::Int, &s.ScanType},
        {Form::Int, &s.Brightness},
        {Form::Single, &s.SingleValue},
        {Form::Int, &s.PaperSize},
        {Form::Int, &s.Orientation},
        {Form::Int, &s.PaperHandling}, // 100
        {Form::Int, &s.RotateImage},
        {Form::Int, &s.AutoDeskew},
        {Form::Int, &d.SimpleThresholdLevel},
        {Form::Int, &d.AdaptiveThresholdWindow},
        {Form::Int, &d.AdaptiveThresholdBackground},
        {Form::Int, &d.CustomSizeUnits},
        {Form::Real, &d.LastCustomPaperWidth},
        {Form::Real, &d.LastCustomPaperLength},
        {Form::Int, &d.DxfAttachRasterImage},
        {Form::Int, &d.DxfCadColorIndex}, // 110
        {Form::Int, &d.UndoLevels},
        {Form::Int, &s.Model},
        {Form::Int, &d.RasterStatsResample},
        {Form::Int, &d.RasterStatsInches},
        {Form::Int, &d.PrintScaleOption},
        {Form::Int, &d.SnapToEnds},
        {Form::Int, &d.SnapBetweenEnds},
        {Form::Int, &d.PolyModifyWarningOff},
        {Form::Int, &d.TwainOptimize},
        {Form::Text, &d.GoToCadProgramPath}, // 120
        {Form::Int, &d.DxfDefaultFont},
        {Form::Int, &d.PdfSaveTypeColours},
        {Form::Int, &d.PdfExportSource},
        {Form::Int, &d.PdfColorRasterAs},
        {Form::Int, &d.PdfRasterMaxDpi},
        {Form::Int, &d.PdfMakeArcs},
        {Form::Int, &d.PdfMakeCircles},
        {Form::Int, &d.DxfIncludeLineWidths},
        {Form::Int, &d.PdfMakeBeziers},
        {Form::Int, &d.DxfTrueColor}, // 130
        {Form::Int, &d.DxfJoinPolyPolygonRings},
        {Form::Text, &h.DeviceName},
        {Form::Word, &h.HostName},
        {Form::Word, &h.Resolution},
        {Form::Word, &h.ColourMode},
        {Form::Word, &h.FileFormat},
        {Form::Word, &h.BackgroundRemoval},
        {Form::Word, &h.ContentType},
        {Form::Word, &h.PaperType},
        {Form::Word, &h.Deskew}, // 140
        {Form::Int, &h.Rotate},
        {Form::Int, &s.Connection},
        {Form::Text, &s.IpAddress},
        {Form::Text, &s.CommandPort},
        {Form::Text, &s.DataPort},
        {Form::Int, &d.OcrSplitStringsOnSpace},
        {Form::Int, &t.PicturePhoto}, // 147
        {Form::Text, &d.DwgConverterPath},
        {Form::Int, &d.DwgConverterTimeLimit},
    }};
}

// Stores one line into its target; false when the text is not a value of the line's form.
bool StoreLine(const DefaultsLine& line, const std::string& text) {
    // A failed parse leaves the target untouched, which is what lets ReadDefaultsFile stop at a
    // bad line with the earlier value still in place. The string forms accept whatever they are
    // given, including an empty line, so damage is detected at numeric lines.
    switch (line.form) {
    case Form::Text:
    case Form::Line:
        *std::get<std::string*>(line.target) = text;
        return true;
    case Form::Word:
        *std::get<std::string*>(line.target) = settings_text::FirstWord(text);
        return true;
    case Form::Int:
    case Form::IntText: {
        auto value = settings_text::ParseInt(text);
        if (value) *std::get<int*>(line.target) = *value;
        return value.has_value();
    }
    case Form::Real: {
        auto value = settings_text::ParseReal(text);
        if (value) *std::get<double*>(line.target) = *value;
        return value.has_value();
    }
    case Form::Single: {
        auto value = settings_text::ParseReal(text);
        if (value) *std::get<float*>(line.target) = static_cast<float>(*value);
        return value.has_value();
    }
    }
    return false;
}

// The counterpart of StoreLine. The special cases of single lines are not handled here but in
// WriteDefaultsFile, which replaces the result by line number.
std::string FormatLine(const DefaultsLine& line) {
    switch (line.form) {
    case Form::Text:
    case Form::Line:
    case Form::Word:
        return *std::get<std::string*>(line.target);
    case Form::Int:
    case Form::IntText:
        return settings_text::Format("%d", *std::get<int*>(line.target));
    case Form::Real:
        // Fifteen significant digits keep decimal values readable: 0.1 is written as 0.1 and not
        // as 0.10000000000000001.
        return settings_text::Format("%.15g", *std::get<double*>(line.target));
    case Form::Single:
        // The float is widened first, so 0.1f appears as 0.100000001490116. The cast in StoreLine
        // brings that back to the same float.
        return settings_text::Format("%.15g", static_cast<double>(*std::get<float*>(line.target)));
    }
    return {};
}

bool StartsWithStar(const std::string& text) {
    return !text.empty() && text.front() == '*';
}

// Reading and writing both resolve their path here, so the same setting leads both to the same
// file.
std::string DefaultsPathOnDisk(const std::string& path) {
    return settings_text::FindFileNoCase(settings_text::ResolveInProgramDirectory(path));
}

// Values the program never keeps out of range, whatever the file held.
// Copies follow a line only when the file reached it.
void NormalizeValues(size_t linesRead) {
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    if (linesRead >= 24) {
        d.OcrWorkingMaxCharSize1 = d.OcrMaxCharSize;
        d.OcrWorkingMaxCharSize2 = d.OcrMaxCharSize;
    }
    if (linesRead >= 39) d.ChosenSnapDistance = d.GrabSnapDistance;
    if (linesRead >= 44) d.DrawingExtentLimit = d.DrawingExtentLimitNt;
    if (linesRead >= 78) d.DxfTypeLayersCopy = d.DxfTypeLayers;
    // Written as a negated comparison so that a NaN is replaced as well as zero and negative
    // values.
    if (!(d.OgDrawScale > 0)) d.OgDrawScale = 1.0;
    if (!(d.ToDrawScale > 0)) d.ToDrawScale = 1.0;
    // The range check comes before the copy below, so DxfVersionCopy cannot receive a value
    // outside 1 to 2.
    if (d.DxfVersion < 1 || d.DxfVersion > 2) d.DxfVersion = 2;
    if (linesRead >= 86) d.DxfVersionCopy = d.DxfVersion;
    if (d.PolylineIncludeArcs < -1 || d.PolylineIncludeArcs > 1) d.PolylineIncludeArcs = 1;
    // Zero is out of range as well and turns into 511, the largest count, not into "no undo".
    if (d.UndoLevels < 1 || d.UndoLevels > 511) d.UndoLevels = 511;
    if (d.SmartLfSettings.Model < 0 || d.SmartLfSettings.Model > 48) d.SmartLfSettings.Model = 48;
    d.PdfExportSource = 0;
    // A hand-edited file may hold anything: the PDF import settings come back within their ranges.
    d.PdfRasterMaxDpi = std::clamp(d.PdfRasterMaxDpi, 0, 2400);
    // Two values are possible afterwards: 19 stays, and anything else becomes 1.
    if (d.PdfColorRasterAs != 19) d.PdfColorRasterAs = 1;
    // Must follow the clamp. A setting of 300 gives about 4.17 and the upper limit 2400 gives
    // about 33.3, while 0 gives a scale of 0.
    d.PdfPointScale = d.PdfRasterMaxDpi / 72.0;
    for (int i = 0; i < RecentFileCount; ++i) {
        RecentFileEntry& entry = d.RecentFileList[static_cast<size_t>(i)];
        // Turns the placeholder for an empty slot back into an empty path. This has to happen
        // before ApplyAfterReading, which takes the display names and the raster directory from
        // these paths.
        if (StartsWithStar(entry.FullPath)) entry.FullPath.clear();
    }
    if (StartsWithStar(d.GoToCadProgramPath)) d.GoToCadProgramPath.clear();
    if (StartsWithStar(d.DwgConverterPath)) d.DwgConverterPath.clear();
    // A negative limit is replaced by the initial value of a freshly constructed record, so the
    // default is stated in one place. Zero is accepted as it stands.
    if (d.DwgConverterTimeLimit < 0) d.DwgConverterTimeLimit = ApplicationDefaultsRecord{}.DwgConverterTimeLimit;
}

// The flags decide in this order; the first that is 1 wins.
void SelectPresetFromFlags(WindowHandle window) {
    // The order matters when a file sets several flags. ScanLine is tested before User although
    // its line comes later in the file, so with both set the scan line preset is chosen. If no
    // flag is 1, no preset is selected.
    const VectorizationTypeFlags t = VectorizationType;
    int ignored = 0;
    if (t.Architectural == 1)
        ignored = SelectArchPreset(window);
    else if (t.Electrical == 1)
        ignored = SelectElecPreset(window);
    else if (t.Mechanical == 1)
        ignored = SelectMechPreset(window);
    else if (t.CncProfile == 1)
        ignored = SelectCncPreset(window);
    else if (t.SitePlan == 1)
        ignored = SelectSitePlanPreset(window);
    else if (t.ContourMap == 1)
        ignored = SelectContourPreset(window);
    else if (t.Sketch == 1)
        ignored = SelectSketchPreset(window);
    else if (t.Outline == 1)
        ignored = SelectOutlinePreset(window);
    else if (t.ScanLine == 1)
        ignored = SelectScanLinePreset(window);
    else if (t.User == 1)
        ignored = SelectUserPreset(window);
    else if (t.PicturePhoto == 1)
        ignored = SelectPicturePreset(window);
    (void)ignored; // a missing ".set" file has been reported by its reader
}

// NormalizeValues does not clear the placeholder in this setting as it does for the recent files,
// so both an empty text and a leading '*' have to be tested here.
bool CustomerDirectoryInUse() {
    const std::string& dir = ApplicationDefaults.CustomerWorkDirectory;
    return !dir.empty() && !StartsWithStar(dir);
}

// Turns the stored values into working state, and the order counts. StandardDefaultsLoaded must be
// set before DeriveWorkDirectory, which tests it. DeriveWorkDirectory in turn must precede
// PrepareUndoDirectory, which builds on Shell.WorkDirectory. The hook comes last, so it sees the
// finished state.
void ApplyAfterReading(WindowHandle window) {
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    SelectPresetFromFlags(window);
    if (CustomerDirectoryInUse()) d.StandardDefaultsLoaded = 1;
    for (RecentFileEntry& entry : d.RecentFileList)
        entry.DisplayName = platform::system::FileNamePart(entry.FullPath);
    const std::string& first = d.RecentFileList[0].FullPath;
    // Either kind of slash ends the directory part, and the slash is kept: "C:/plans/a.tif" gives
    // "C:/plans/". A bare file name or an empty first entry gives an empty directory.
    size_t slash = first.find_last_of("\\/");
    d.DefaultRasterDirectory = slash == std::string::npos ? std::string() : first.substr(0, slash + 1);
    DeriveWorkDirectory();
    d.TrainingSetFileName = "Untitled.shp";
    d.NetFileName = "Untitled.net";
    PrepareUndoDirectory();
    d.CadProgramName = platform::system::FileNamePart(d.GoToCadProgramPath);
    if (SettingsHooks().DefaultsApplied) SettingsHooks().DefaultsApplied(window);
}

// The line number is one-based and names the first line that was not stored. Lines before it are
// already in force when the message appears.
void ReportDamage(const std::string& path, const char* what, size_t line) {
    ShowMessage(settings_text::Format("%s\nDefaults file %s at line %zu\nThe values from that line on were "
                                      "not changed",
                                      path.c_str(), what, line),
                ErrorCaption);
}

// An empty directory stays empty, because adding a slash would turn it into the root directory.
std::string WithTrailingSeparator(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    return dir;
}

} // namespace

// First half of a read: it parks the opened reader in ReadStream for ReadDefaultsFile to consume.
// The stream and the path are replaced after a successful open, so a failure leaves both as they
// were. Returns 0, or -1 after telling the user.
int OpenDefaultsForRead(WindowHandle, const std::string& path) {
    auto reader = std::make_unique<platform::system::LineReader>(LineLimit);
    if (!reader->Open(DefaultsPathOnDisk(path))) {
        ShowMessage("Defaults.ini file could not be opened", ErrorCaption);
        return -1;
    }
    ReadStream = std::move(reader);
    ReadPath = path;
    return 0;
}

// Second half of a read, after OpenDefaultsForRead. Without an open stream it does nothing. The
// result is 0 in every case, so a caller learns about damage from the message and not from the
// return value.
int ReadDefaultsFile(WindowHandle window) {
    if (!ReadStream) return 0;
    // Taking the reader out of the global empties ReadStream at once, so each read needs its own
    // open, even after damage.
    std::unique_ptr<platform::system::LineReader> reader = std::move(ReadStream);
    std::array<DefaultsLine, DefaultsLineCount> lines = FileLines();
    // Values go in place line by line, as far as the file is sound; the rest keep what they held.
    std::string text;
    // Counts the stored lines. When the loop stops early it is also the index of the first line
    // not stored, and adding 1 gives the line number for the report.
    size_t count = 0;
    const char* damage = nullptr;
    for (; count < lines.size(); ++count) {
        if (!reader->Next(text)) {
            // A file may stop after DefaultsLinesRequired lines without being damaged. The
            // remaining settings then keep the values they held, so lines added at the end do not
            // invalidate shorter files.
            if (count < static_cast<size_t>(DefaultsLinesRequired)) damage = "ends early";
            break;
        }
        // Checked before storing, because the string forms would accept a cut path as if it were
        // complete.
        if (reader->LastTruncated()) {
            damage = "has an overlong line";
            break;
        }
        if (!StoreLine(lines[count], text)) {
            damage = "is damaged";
            break;
        }
    }
    // The file is closed before the report, the presets and the hook run, so it is not held open
    // while a message waits for the user.
    reader->Close();
    // Runs for a damaged file too, since the lines before the damage are already in the records.
    // It must come before ApplyAfterReading, which relies on cleared placeholders and checked
    // values.
    NormalizeValues(count);
    if (damage) ReportDamage(ReadPath, damage, count + 1);
    ApplyAfterReading(window);
    return 0;
}

int OpenDefaultsForWrite() {
    auto writer = std::make_unique<platform::system::AtomicFileWriter>();
    std::string path = DefaultsPathOnDisk(ApplicationDefaults.DefaultsFilePath);
    if (path.empty() || !writer->Open(path)) {
        ShowMessage("Defaults.ini file has not been opened", ErrorCaption);
        return -1;
    }
    WriteStream = std::move(writer);
    return 0;
}

// Second half of a save. It returns -1 without a message when no writer is open. The writer is
// moved out of the global first, so after success or failure another save needs a new
// OpenDefaultsForWrite.
int WriteDefaultsFile() {
    if (!WriteStream) return -1;
    std::unique_ptr<platform::system::AtomicFileWriter> writer = std::move(WriteStream);
    // The hook must run before the values are formatted, so that what it changes in the records
    // still reaches the file.
    if (SettingsHooks().DefaultsWriting) SettingsHooks().DefaultsWriting();
    const ApplicationDefaultsRecord& d = ApplicationDefaults;
    std::array<DefaultsLine, DefaultsLineCount> lines = FileLines();
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        // One-based, to agree with the numbers in the FileLines table.
        int number = static_cast<int>(i) + 1;
        std::string value = FormatLine(lines[i]);
        if (number == 30)
            value.assign(1, '1'); // not = "1": GCC 12 warns falsely (-Wrestrict) on that
        else if (number == 39)
            value = settings_text::Format("%.15g", d.ChosenSnapDistance);
        else if ((number >= 51 && number <= 54) || number == 61)
            value = value.empty() ? Unused : value;
        else if (number == 120)
            value = value.empty() || StartsWithStar(value) ? Unused : value;
        else if (number == 133)
            value = value.empty() ? "H?" : value;
        out += value;
        out += "\r\n";
    }
    // The whole text is built in memory and handed over in one write. Both the write and the
    // commit must succeed before the save counts; if either fails, the writer is abandoned and the
    // user is told.
    if (!writer->Write(out) || !writer->Commit()) {
        writer->Abandon();
        ShowMessage(settings_text::Format("%s\n%s", d.DefaultsFilePath.c_str(),
                                          "Defaults.ini file has not been saved"),
                    ErrorCaption);
        return -1;
    }
    return 0;
}

// Chooses Shell.WorkDirectory and rebuilds the work file paths from it. The customer directory is
// used when StandardDefaultsLoaded is 1 and the setting holds a real path. Otherwise a work
// directory already set is kept, and the program directory fills in when there is none. Call it
// again after changing any of these, because the paths below are stored and not computed on use.
void DeriveWorkDirectory() {
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    if (d.StandardDefaultsLoaded == 1 && CustomerDirectoryInUse()) {
        // Normalized first, because WithTrailingSeparator looks for a forward slash alone.
        const std::string customer =
            WithTrailingSeparator(platform::system::NormalizePath(d.CustomerWorkDirectory));
        // Without a hook the customer folder is used directly. With one, the hook decides and may
        // return a different folder; an empty result means refusal, with the reason in problem.
        if (!SettingsHooks().PlaceWorkFolder) {
            Shell.WorkDirectory = customer;
        } else {
            std::string problem;
            const std::string placed = SettingsHooks().PlaceWorkFolder(customer, &problem);
            // The run keeps the folder it has rather than share the customer folder unguarded.
            if (placed.empty())
                ShowMessage(settings_text::Format("%s\nThe work files stay in %s", problem.c_str(),
                                                  Shell.WorkDirectory.c_str()),
                            ErrorCaption);
            else
                Shell.WorkDirectory = placed;
        }
    } else if (Shell.WorkDirectory.empty())
        Shell.WorkDirectory = WithTrailingSeparator(Shell.ProgramDirectory);
    // Plain concatenation, so the work directory must end with a separator. Both branches that use
    // WithTrailingSeparator see to that, and a PlaceWorkFolder hook has to return its folder in
    // the same form.
    d.VectorWorkFilePath = Shell.WorkDirectory + "VECTFILE.DAT";
    d.OcrTextFilePath = Shell.WorkDirectory + "OCRTEMP.TXT";
    d.ReducedColoursFilePath = Shell.WorkDirectory + "REDUCEDCOLOURS.BMP";
    d.R14FilePath = Shell.WorkDirectory + "R14.DAT";
}

// Needs Shell.WorkDirectory in its final form, so it is called after DeriveWorkDirectory.
void PrepareUndoDirectory() {
    Shell.UndoDirectory = Shell.WorkDirectory + "tmp";
    std::error_code ec;
    // The error_code overload does not throw, and a directory that already exists is no error. One
    // level is created, not its parents, so a missing work directory gives
    // no_such_file_or_directory and undo falls back to the work directory path itself.
    std::filesystem::create_directory(Shell.UndoDirectory, ec);
    if (ec == std::errc::no_such_file_or_directory) Shell.UndoDirectory = Shell.WorkDirectory;
}

// The fallback when the defaults file cannot be opened. It resets the paths and applies the
// architectural preset; other settings in the record are not reset here.
void UseStandardDefaults(WindowHandle window) {
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    ShowMessage("Default Architectural settings used.", ErrorCaption);
    // A freshly constructed record supplies the built-in paths. Copying chosen fields, not the
    // whole record, preserves the rest of ApplicationDefaults.
    const ApplicationDefaultsRecord standard;
    d.DefaultsFilePath = platform::system::JoinPath(Shell.ProgramDirectory, "defaults.ini");
    d.PresetFilePaths = standard.PresetFilePaths;
    d.StandardNetFile1 = standard.StandardNetFile1;
    d.StandardNetFile2 = standard.StandardNetFile2;
    d.UserNetFile = standard.UserNetFile;
    d.BatchSourceDirectory = platform::system::JoinPath(Shell.ProgramDirectory, "BatchIn/");
    d.BatchDestinationDirectory = platform::system::JoinPath(Shell.ProgramDirectory, "BatchOut/");
    (void)window;
    SetArchPresetDefaults();
    // Work files must exist even on a first run: derive them as a file read would.
    DeriveWorkDirectory();
    // Replaces the OCRTEMP.TXT path that DeriveWorkDirectory has just set, so it must stay after
    // that call. With no work directory the bare name is used.
    d.OcrTextFilePath = "ocrtemp.txt";
    if (!Shell.WorkDirectory.empty()) d.OcrTextFilePath = Shell.WorkDirectory + "ocrtemp.txt";
    PrepareUndoDirectory();
}

// Startup entry point: it reads the defaults file beside the program or, if that cannot be opened,
// falls back to UseStandardDefaults. In both cases the work and undo directories have been derived
// on return.
void LoadStartupDefaults(WindowHandle window) {
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    d.DefaultsFilePath = platform::system::JoinPath(Shell.ProgramDirectory, "defaults.ini");
    // Cleared before the read so that a nonzero value afterwards can only come from that read,
    // during which the presets are selected.
    SettingsFiles.SettingsFileLoaded = 0;
    if (OpenDefaultsForRead(window, d.DefaultsFilePath) == 0) {
        ReadDefaultsFile(window);
        // With ScanLine or PicturePhoto set to 1, a missing settings file is accepted. In the
        // other cases the architectural defaults are put in, so the program does not start without
        // preset values.
        if (VectorizationType.ScanLine != 1 && VectorizationType.PicturePhoto != 1 &&
            SettingsFiles.SettingsFileLoaded == 0) {
            ShowMessage(settings_text::Format("%s.\n%s.", "Could not load settings file",
                                              "Default Architectural settings used"),
                        "Morvanta - Default Settings Error");
            SetArchPresetDefaults();
        }
    } else {
        UseStandardDefaults(window);
    }
    d.StandardDefaultsPath = d.DefaultsFilePath;
}

// Returns the next non-empty line, cut to size - 1 characters, and its length. With size 4,
// "abcdef" becomes "abc" and the result is 3. Since empty lines are skipped, 0 means the input
// ended or size left no room, except that a size of 1 cuts any line to nothing. Callers for whom
// an empty line has a meaning must use the reader directly.
int ReadTextLine(std::string& text, size_t size, platform::system::LineReader& reader) {
    text.clear();
    // Without this check size - 1 would wrap around to the largest size_t and no line would be
    // cut.
    if (size == 0) return 0;
    std::string line;
    while (reader.Next(line)) {
        if (line.empty()) continue;
        if (line.size() > size - 1) line.resize(size - 1);
        text = line;
        return static_cast<int>(text.size());
    }
    return 0;
}
