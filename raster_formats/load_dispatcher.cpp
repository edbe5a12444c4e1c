// The raster load dispatcher: the reader chosen by the file-type tag, the multi-page choice, the
// failure reports and the steps every load ends with; and the procedures of its dialogs.
#include "core/raster/raster_save_types.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "core/undo/undo_files.h"
#include "platform/system/byte_reader.h"
#include "platform/system/paths.h"
#include "platform/ui/message_box.h"
#include "raster_edit/palette_normalise.h"
#include "raster_edit/state.h"
#include "raster_edit/warp_control_points.h"
#include "raster_formats/bmp_codec.h"
#include "raster_formats/geotiff_scale.h"
#include "raster_formats/group4_files.h"
#include "raster_formats/raster_codecs.h"
#include "raster_formats/raster_files.h"
#include "raster_formats/raster_results.h"
#include "raster_formats/state.h"
#include "raster_formats/tiff_codec.h"
#include "resources/command_ids.h"
#include "services/services.h"

#include <tiff.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <strings.h>

using platform::gdi::DcHandle;
using namespace platform::ui;

// Runs a raster load from start to end and answers the dialogs that belong to it. LoadRasterFile
// takes a snapshot of the load settings, resets them, picks a reader by the file-type tag and then
// either finishes the load or restores the snapshot and reports the failure. Names, tag, page
// index and results pass through shared global state, so the order of reset, read and finish
// matters. TIFF files go through a page loop in which the page chooser hands its answer back in
// RasterFormats.TiffPageIndex; formats read from memory go through ReadByTag, partly to readers
// registered with SetRasterFormatReader.
ColourImageWarningResult ColourImageWarning;

namespace {

// The map is a function-local static, so it is built on first use and a codec can register from
// another unit's start-up code without depending on initialisation order.
std::map<std::string, RasterReaderFunction>& ExtraReaders() {
    static std::map<std::string, RasterReaderFunction> readers;
    return readers;
}

// SendMessage returns only after the window has handled the command, so callers can rely on its
// effects in their next line. Without a main window the command is dropped silently, which is why
// SaveUnderLoadedName has a second path.
void SendToMainWindow(unsigned command) {
    if (IsWindow(Shell.MainWindowHandle))
        SendMessage(Shell.MainWindowHandle, WM_COMMAND, MakeWParam(command, 0), 0);
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// What a load resets before it reads, kept so a refused file leaves everything as it was.
struct LoadStateSnapshot {
    // A setting that a load resets and a refused load must give back needs three entries here: the
    // member, its initialiser and its line in Restore.
    int LoadedCompression, LoadedPhotometric, GeoTiffPresent, ColorTable24, DrawColorIndex;
    int Dpi[3];
    ExportScaleSettingsState Scale;
    std::string TitleColourText;

    // Copies the values at construction, so the object must exist before ResetRasterLoadFields
    // runs; built later it would only hold the reset values.
    LoadStateSnapshot()
        : LoadedCompression(RasterFormats.LoadedCompression),
          LoadedPhotometric(RasterFormats.LoadedPhotometric), GeoTiffPresent(RasterFormats.GeoTiffPresent),
          ColorTable24(WorkingRaster.ColorTable24),
          DrawColorIndex(Colour.DrawColorIndex), Dpi{WorkingRaster.RasterDpi[0], WorkingRaster.RasterDpi[1],
                                                     WorkingRaster.RasterDpi[2]},
          Scale(ExportScaleSettings), TitleColourText(Colour.TitleColourText) {}
    // Const and repeatable: the snapshot itself is not used up. The scale settings go back as one
    // whole struct, including the GeoTIFF fields that the reset cleared.
    void Restore() const {
        RasterFormats.LoadedCompression = LoadedCompression;
        RasterFormats.LoadedPhotometric = LoadedPhotometric;
        RasterFormats.GeoTiffPresent = GeoTiffPresent;
        WorkingRaster.ColorTable24 = ColorTable24;
        Colour.DrawColorIndex = DrawColorIndex;
        std::copy(Dpi, Dpi + 3, WorkingRaster.RasterDpi);
        ExportScaleSettings = Scale;
        Colour.TitleColourText = TitleColourText;
    }
};


// Whether the file can be opened for reading (a pipe or device cannot); when not, the one
// message for it (no FILEERROR).
bool RasterFileOpens() {
    // The file is opened only as a test and closed again at once. The TIFF path needs this because
    // ReadTiffFile is handed no bytes, while ReadByTag finds an unreadable file when it loads the
    // contents.
    const std::string& name = RasterDocumentNames.RasterFileName;
    if (FILE* f = platform::system::OpenRegularFileForReading(name)) {
        std::fclose(f);
        return true;
    }
    ShowMessage2(name, "Raster File has not been opened", "Raster File Error");
    return false;
}

// Turns a reader's result into at most one message, then sets the progress display back to step 0,
// also for the silent results.
void ReportFailure(int result) {
    const std::string& name = RasterDocumentNames.RasterFileName;
    switch (result) {
    case kRasterReadRefused:
    case kRasterReadUnreadable:
        (void)DialogBox("FILEERROR", Shell.MainWindowHandle, FileErrorDlgProc);
        break;
    case kRasterReadNoDecodeMemory:
        ShowMessage2(name, "Unable to allocate Decode memory", "Raster File Error");
        break;
    case kRasterReadNoImageMemory:
        ShowMessage2(name, "Unable to allocate Image memory", "Raster File Error");
        break;
    // These results are not errors to the user: the load was ended by an answer in a dialog,
    // stopped, or is a PDF. They stay non-zero, so LoadRasterFile still skips FinishLoad and its
    // caller can tell them apart.
    case kRasterReadHandled:
    case kRasterReadStopped:
    case kRasterReadIsPdf:
        break;
    default:
        ShowMessage2(name, "Unrecognised error in Raster file", "Raster File Error");
        break;
    }
    ShowProgressStep(0);
}

// "plan.tif" becomes "plan[image2 of 3].tif".
void NamePage(std::string& text, int page, int count) {
    // Exactly four characters are cut, so the name must end in a dot and three letters. A text
    // shorter than that is emptied, which keeps the unsigned subtraction from wrapping round.
    text.resize(text.size() >= 4 ? text.size() - 4 : 0);
    text += FormatMessage("[image%d of %d].tif", page, count);
}

void ShowLoadedPage() {
    Shell.RasterOpen = 1;
    RasterFormats.RasterViewShown = 1;
    UpdateWindowTitle();
}

// What the save command does with a loaded raster: save it under its own name and type.
int SaveUnderLoadedName() {
    // With a main window the save command does the work and 0 is returned whatever the save did;
    // the result of SaveRasterFile comes back only on the path without a window.
    if (IsWindow(Shell.MainWindowHandle)) {
        SendToMainWindow(SaveRasterCommand);
        return 0;
    }
    // Without a window nothing else fills the save fields, so name, title, extension, tag, row
    // stride and image size are set here from the loaded raster before SaveRasterFile is called.
    RasterFormats.RasterSaveName = RasterDocumentNames.RasterFileName;
    RasterFormats.RasterSaveTitle = RasterDocumentNames.RasterFileTitle;
    RasterFormats.RasterSaveExtension =
        platform::system::ToLowerAscii(platform::system::FileExtension(RasterFormats.RasterSaveName));
    RasterDocumentNames.RasterTypeTag = platform::system::ToUpperAscii(RasterFormats.RasterSaveExtension);
    RasterFormats.SaveRowStride = WorkingRaster.RasterStride;
    RasterFormats.SaveWholeImageSize = WorkingRaster.BitMapInfo.bmiHeader.biSizeImage;
    return SaveRasterFile(Shell.MainWindowHandle);
}

// Zero-based page now on screen. It is kept apart from TiffPageIndex because the page dialog
// overwrites that with its answer, and the accepted page must still be named afterwards.
int ShownPage = 0;

// The page handling around the TIFF reader.
int LoadTiffPages(DcHandle dc) {
    // Reads once, and asks the user only if that read succeeded, was made with index -1 and found
    // more than one page. Unattended and command-file runs start at page 0 and never reach the
    // question.
    RasterFormatsState& rf = RasterFormats;
    rf.TiffPageCount = 0;
    rf.TiffPageIndex = (rf.UnattendedRun == 1 || Shell.CommandFileRunning == 1) ? 0 : -1;
    const bool asked = rf.TiffPageIndex == -1;
    int result = ReadTiffFile(dc);
    if (result != 0 || !asked || rf.TiffPageCount <= 1) return result;

    const int count = rf.TiffPageCount;
    // The text is formatted into the shared Shell.MessageBuffer and copied from there, so a later
    // FormatMessage cannot change the question.
    FormatMessage("%s %d %s\n\n%s\n%s\n\n%s %d\n%s\n%s\n\n%s", "TIF file contains", count, "images.",
                  "Do you wish to extract an individual image ?", "If yes then select the YES button.",
                  "If you do not wish to select an individual image but to extract all", count,
                  "images by saving each to the source directory then select NO.",
                  "(These images can then be individually loaded into Morvanta.)",
                  "If neither option required then select CANCEL.");
    const std::string question = Shell.MessageBuffer;
    const int answer = MessageBox(Shell.MainWindowHandle, question, "TIF File Multiple Images Message",
                                  MB_YESNOCANCEL | MB_ICONWARNING);
    // Handled is non-zero, so LoadRasterFile does not finish the load, and ReportFailure stays
    // silent about it.
    if (answer == IDCANCEL) return kRasterReadHandled;
    if (answer == IDYES) {
        rf.TiffExtractAll = 0;
        rf.TiffPageIndex = 0;
        // Each pass loads and shows one page, then lets the dialog set TiffPageIndex: a valid
        // index means read that page next, the page count or more means keep the page on show, a
        // negative value means close the raster.
        for (;;) {
            result = ReadTiffFile(dc);
            if (result != 0) return result;
            ShowLoadedPage();
            ShownPage = rf.TiffPageIndex;
            const intptr_t closed =
                DialogBox("TIF_PAGE_SELECT", Shell.MainWindowHandle, TifPageSelectDlgProc);
            // Without a page chooser to show, the page on show is the one loaded.
            if (closed == -1) rf.TiffPageIndex = rf.TiffPageCount;
            if (rf.TiffPageIndex >= rf.TiffPageCount) {
                // With three pages and the second on show, accepting sets TiffPageIndex to 3 while
                // ShownPage is still 1, so "plan.tif" becomes "plan[image2 of 3].tif".
                NamePage(RasterDocumentNames.RasterFileName, ShownPage + 1, count);
                NamePage(RasterDocumentNames.RasterFileTitle, ShownPage + 1, count);
                UpdateWindowTitle();
                return 0;
            }
            if (rf.TiffPageIndex < 0) {
                SendToMainWindow(CloseRasterCommand);
                return kRasterReadHandled;
            }
        }
    }
    rf.TiffExtractAll = 1;
    const std::string keptName = RasterDocumentNames.RasterFileName;
    const std::string keptTitle = RasterDocumentNames.RasterFileTitle;
    // The loop runs to the count kept from the first read. The source names are put back at the
    // start of each pass because NamePage changed them for the page saved before, and the next
    // page must come from the source file.
    for (rf.TiffPageIndex = 0; rf.TiffPageIndex < count; ++rf.TiffPageIndex) {
        RasterDocumentNames.RasterFileName = keptName;
        RasterDocumentNames.RasterFileTitle = keptTitle;
        // A page that fails to read ends the extraction; the pages saved before it stay, and the
        // result is still Handled.
        if (ReadTiffFile(dc) != 0) break;
        ShowLoadedPage();
        NamePage(RasterDocumentNames.RasterFileName, rf.TiffPageIndex + 1, count);
        NamePage(RasterDocumentNames.RasterFileTitle, rf.TiffPageIndex + 1, count);
        UpdateWindowTitle();
        (void)SaveUnderLoadedName();
    }
    // Leaves the source file's own names behind instead of those of the last extracted page.
    RasterDocumentNames.RasterFileName = keptName;
    RasterDocumentNames.RasterFileTitle = keptTitle;
    return kRasterReadHandled;
}

// The one recent-file list is the Defaults.ini one that the File menu shows and the vector opener
// keeps too. The ids stay with the positions; only the names move.
void AddRecentRasterFile() {
    // Moves the path to the top without making a second entry. With A, B, C, D in the list,
    // opening C gives C, A, B, D; opening a new E gives E, A, B, C and D drops out.
    auto& list = ApplicationDefaults.RecentFileList;
    const std::string& path = RasterDocumentNames.RasterFileName;
    // The list size stands for "not found", and the loop stops at the first match. Paths are
    // compared without regard to case.
    size_t found = list.size();
    for (size_t i = 0; i < list.size() && found == list.size(); ++i)
        if (!list[i].FullPath.empty() && strcasecmp(list[i].FullPath.c_str(), path.c_str()) == 0) found = i;
    // Zero means the file is already at the top. An empty list ends here too, since its size is
    // also 0, so the accesses to list[0] below need at least one entry and have it.
    if (found == 0) return;
    const size_t last = found == list.size() ? list.size() - 1 : found;
    // Runs from the end towards the front so that an entry is copied down before it is
    // overwritten.
    for (size_t i = last; i > 0; --i) {
        list[i].DisplayName = list[i - 1].DisplayName;
        list[i].FullPath = list[i - 1].FullPath;
    }
    list[0].DisplayName = RasterDocumentNames.RasterFileTitle.substr(0, 255);
    list[0].FullPath = path.substr(0, 259);
}

// The formats read from the whole file. *notOpened when the file could not be read at all.
int ReadByTag(DcHandle dc, const std::string& tag, bool* notOpened) {
    // The tag is searched for parts, not compared whole, so "JPEG" matches through "JPE". The
    // first match in the chain wins; a new tag that contains an older one must be placed before
    // it. The tag must already be in upper case.
    std::vector<uint8_t> bytes;
    if (!platform::system::ReadWholeFile(RasterDocumentNames.RasterFileName, bytes)) {
        ShowMessage2(RasterDocumentNames.RasterFileName, "Raster File has not been opened",
                     "Raster File Error");
        *notOpened = true;
        return kRasterReadRefused;
    }
    // Looks up a registered reader by its exact key. A save type is proposed only after a
    // successful read, and -1 leaves RasterSaveType untouched, as for the J2K, JBG and JB2
    // readers.
    auto extra = [&](const char* name, int saveType) -> int {
        auto it = ExtraReaders().find(name);
        if (it == ExtraReaders().end()) return kRasterNoSuchFormat;
        const int result = it->second(dc, bytes);
        if (result == kRasterReadOk && saveType >= 0) RasterDocumentNames.RasterSaveType = saveType;
        return result;
    };
    int result = kRasterNoSuchFormat;
    if (Contains(tag, "PCX")) {
        result = extra("PCX", kRasterSavePcx);
    } else if (Contains(tag, "IMG")) {
        result = extra("IMG", kRasterSaveTiffPackBits); // proposed as TIFF PackBits, not IMG
    } else if (Contains(tag, "BMP")) {
        result = ReadBmpFile(dc, bytes);
        if (result == 0) RasterDocumentNames.RasterSaveType = kRasterSaveBmp;
    } else if (Contains(tag, "CAL") || Contains(tag, "GP4") || Contains(tag, "CG4") || Contains(tag, "MIL")) {
        result = ReadCalsFile(dc, bytes);
        if (result == 0) RasterDocumentNames.RasterSaveType = kRasterSaveCals;
    } else if (Contains(tag, "JPG") || Contains(tag, "JPE")) {
        result = extra("JPG", kRasterSaveJpg);
    } else if (Contains(tag, "J2K") || Contains(tag, "JP2") || Contains(tag, "JPT") || Contains(tag, "J2C")) {
        result = extra("J2K", -1);
    } else if (Contains(tag, "JBG")) {
        result = extra("JBG", -1);
    } else if (Contains(tag, "JB2")) {
        result = extra("JB2", -1);
    } else if (Contains(tag, "GIF")) {
        result = extra("GIF", kRasterSaveGif);
        // A file tagged GIF can turn out to hold PNG data. The bytes are still in memory, so they
        // go straight to the PNG reader, which then also sets the PNG save type.
        if (result == kGifReadIsPng) result = extra("PNG", kRasterSavePng);
    } else if (Contains(tag, "CIT")) {
        result = ReadCitFile(dc, bytes);
        if (result == 0) RasterDocumentNames.RasterSaveType = kRasterSaveCit;
    } else if (Contains(tag, "PNG")) {
        result = extra("PNG", kRasterSavePng);
    }
    // An unknown tag and a known tag without a registered reader end in the same result and the
    // same message.
    if (result == kRasterNoSuchFormat) {
        ShowMessage("Invalid Raster File Type", "Raster File Error");
        return kRasterReadRefused;
    }
    return result;
}

// The steps every successful load ends with.
void FinishLoad(DcHandle dc, bool fileLoad) {
    // A colour table snapshot from before this load no longer counts once the raster has been
    // replaced.
    ColourTableSnapshot.Valid = 0;
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    // Colours follow from the bit depth: 1 bit gives 2, 4 bits give 16, 8 bits give 256; deeper
    // images also get 256.
    RasterFormats.RasterColourCount = bits <= 8 ? 1 << bits : 256;
    if (bits < 24) NormaliseLoadedPalette(dc);
    ApplyLoadedResolution();
    if (RasterFormats.GeoTiffPresent == 1) {
        // The vector export takes its scale and place from the pixel scale and tie point of the file.
        ExportScaleSettings.MeasureMeth = 3;
        ExportScaleSettings.MeasureType = 10;
        ApplyGeoTiffScale();
        // The tie point is marked as a control point that stays where it is.
        (void)AddControlPoint(dc, ExportScaleSettings.GeRasTiePtX, ExportScaleSettings.GeRasTiePtY,
                              ExportScaleSettings.GeRasTiePtX, ExportScaleSettings.GeRasTiePtY);
    }
    // Blank, scanned and transferred rasters have no source file to reopen, so they are kept out
    // of the recent list, as are loads made by a command file.
    if (fileLoad && Shell.CommandFileRunning == 0) AddRecentRasterFile();
}

} // namespace

// Gives the readers a known start, so a value the new file does not supply cannot carry over from
// the previous one. It must run before the reader, which fills these fields in.
void ResetRasterLoadFields() {
    RasterFormats.LoadedCompression = COMPRESSION_OJPEG; // the code a fresh load starts from
    RasterFormats.LoadedPhotometric = -1;
    RasterFormats.GeoTiffPresent = 0;
    WorkingRaster.ColorTable24 = 0;
    Colour.TitleColourText.clear();
    // The fields a raster sets; the user's drawing scales, distances, scale factors, export unit
    // and vector tie point stay as the dialog or Defaults.ini left them.
    ExportScaleSettingsState& s = ExportScaleSettings;
    s.MeasureMeth = 1;
    s.TileXOffset = s.TileYOffset = 0;
    RasterFormats.TileLeft = RasterFormats.TileTop = 0;
    s.GeScalePixX = s.GeScalePixY = 1.0;
    s.GeRasTiePtX = s.GeRasTiePtY = 0;
    s.ScalUnitTyp = 0;
    s.ScalDistFac = 1.0;
    s.ScalAdjustX = s.ScalAdjustY = 1.0;
    // What the last GeoTIFF held belongs to that file.
    s.GeoModelType = 0;
    s.GeoKeys.clear();
    std::fill(WorkingRaster.RasterDpi, WorkingRaster.RasterDpi + 3, 0);
    Colour.DrawColorIndex = -1;
}

// The codecs are asked to register before the entry is set, so the reader given here is the last
// one written for its tag. Readers are looked up under exact upper-case keys such as "PCX", "JPG"
// or "TWAIN".
void SetRasterFormatReader(const std::string& tag, RasterReaderFunction reader) {
    EnsureRasterCodecsRegistered();
    ExtraReaders()[tag] = std::move(reader);
}

// Derives one dpi value for all three RasterDpi entries from the header. The horizontal value is
// used, the vertical one only if the horizontal is 0; a zero or negative value gives dpi 0,
// meaning no known resolution.
void ApplyLoadedResolution() {
    auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    const int32_t value = h.biXPelsPerMeter != 0 ? h.biXPelsPerMeter : h.biYPelsPerMeter;
    int dpi = 0;
    if (value <= 0) {
        dpi = 0;
    } else if (value > 2400) {
        // Above 2400 the value is taken as pixels per metre and rounded: 11811 * 0.0254 + 0.5 is
        // about 300.5, which truncates to 300. The header is left as it is.
        dpi = int(double(value) * double(0.0254f) + 0.5);
    } else {
        // Up to 2400 the value is taken as dpi already, so 300 stays 300. The header is then
        // rewritten in pixels per metre, so that later users of it find the unit they expect, with
        // the vertical value made equal to the horizontal.
        dpi = value;
        h.biXPelsPerMeter = DpiToPelsPerMeter(dpi);
        h.biYPelsPerMeter = h.biXPelsPerMeter;
    }
    std::fill(WorkingRaster.RasterDpi, WorkingRaster.RasterDpi + 3, dpi);
}

// Returns 0 after a finished load, otherwise the reader's non-zero result. Apart from the unopened
// file, which has had its message, failures go through ReportFailure before the return.
int LoadRasterFile(DcHandle dc) {
    EnsureRasterCodecsRegistered();
    // Buffers and undo files belong to the raster being replaced. While a tile load is active they
    // are left alone.
    if (RasterFormats.TileLoadActive == 0) {
        SendToMainWindow(ClearBuffersCommand);
        (void)DeleteUndoFiles(Shell.MainWindowHandle, 1);
    }
    WaitCursorScope wait;
    // Must stand before the reset on the next line, or a refused file could not get the earlier
    // settings back.
    const LoadStateSnapshot before;
    ResetRasterLoadFields();
    // The command is sent while the flag is still set, so its handler sees the faded view as on;
    // the flag is cleared only afterwards.
    if (RasterFormats.ViewRasterFaded) {
        SendToMainWindow(ViewRasterFadedCommand);
        RasterFormats.ViewRasterFaded = 0;
    }
    // A reference to the global tag, not a copy: upper-casing it changes what later code sees, and
    // so does the SMARTLF branch when it assigns RasterTypeTag.
    std::string& tag = RasterDocumentNames.RasterTypeTag;
    tag = platform::system::ToUpperAscii(tag);
    int result = 0;
    bool fileLoad = false;
    bool notOpened = false;
    if (Contains(tag, "NEW")) {
        result = CreateBlankRaster(dc, NewRasterRequest.Width, NewRasterRequest.Height,
                                   NewRasterRequest.BitsPerPixel, 1);
    } else if (Contains(tag, "TWAIN")) {
        // The scanning commands register the reader of a transferred image; without them there is none.
        const auto twain = ExtraReaders().find("TWAIN");
        result = twain == ExtraReaders().end() ? kRasterReadStopped : twain->second(dc, {});
    } else if (Contains(tag, "SMARTLF")) {
        // Nothing is read here: the raster is already in memory and its bit depth decides name,
        // tag and save type. A 1-bit image becomes an untitled Group 4 TIFF, others an untitled
        // BMP. The result stays 0, so FinishLoad still runs.
        const bool mono = WorkingRaster.BitMapInfo.bmiHeader.biBitCount == 1;
        RasterDocumentNames.RasterFileName = mono ? "Untitled.tif" : "Untitled.bmp";
        RasterDocumentNames.RasterFileTitle = RasterDocumentNames.RasterFileName;
        RasterDocumentNames.RasterTypeTag = mono ? "TIF" : "BMP";
        RasterDocumentNames.RasterSaveType = mono ? kRasterSaveTiffGroup4 : kRasterSaveBmp;
        if (mono) RasterFormats.LoadedCompression = COMPRESSION_CCITTFAX4;
        UpdateWindowTitle();
    } else if (Contains(tag, "TIF")) {
        fileLoad = true;
        notOpened = !RasterFileOpens();
        result = notOpened ? kRasterReadRefused : LoadTiffPages(dc);
    } else if (Contains(tag, "PDF")) {
        // No PDF is read here; the result tells the caller to take the PDF path.
        result = kRasterReadIsPdf;
    } else {
        fileLoad = true;
        result = ReadByTag(dc, tag, &notOpened);
    }
    if (notOpened) {
        // The message has said it all.
        before.Restore();
        ShowProgressStep(0);
        return kRasterReadRefused;
    }
    if (result != 0) {
        // A refused file leaves the raster and its settings as they were; a multi-page load
        // that has shown pages has replaced the raster, and its caller closes it.
        if (result != kRasterReadHandled || RasterFormats.TiffExtractAll == 0) before.Restore();
        ReportFailure(result);
        return result;
    }
    FinishLoad(dc, fileLoad);
    return 0;
}

// The answer goes back in TiffPageIndex, not in the dialog result; LoadTiffPages reads it after
// the dialog closes and opens the dialog again for the next page.
intptr_t TifPageSelectDlgProc(WindowHandle dialog, unsigned message, WPARAM wParam, LPARAM) {
    RasterFormatsState& rf = RasterFormats;
    // The number in the edit field, counted from 1. It is static because the procedure is entered
    // anew for each message and the value must last from EN_CHANGE to the button press.
    static int typed = 1;
    switch (message) {
    case WM_INITDIALOG:
        typed = rf.TiffPageIndex + 1;
        SetDlgItemInt(dialog, 1000, unsigned(typed), false);
        SetDlgItemText(dialog, 1011,
                       FormatMessage("of %d %s", rf.TiffPageCount, "possible images available."));
        EnableDlgItem(dialog, 2769, rf.TiffPageIndex > 0);
        EnableDlgItem(dialog, 2770, rf.TiffPageIndex < rf.TiffPageCount - 1);
        // Turning a page needs the raster editor's rotation, which this build does not have.
        EnableDlgItem(dialog, 2806, false);
        EnableDlgItem(dialog, 2807, false);
        return 1;
    case WM_COMMAND: {
        const int id = int(wParam & 0xFFFF);
        const unsigned code = unsigned((wParam >> 16) & 0xFFFF);
        if (id == 1000 && code == EN_CHANGE) {
            bool ok = false;
            const unsigned value = GetDlgItemInt(dialog, 1000, &ok, false);
            // Text that is not a number leaves the last good value. The cap keeps the unsigned
            // value within the range of int.
            if (ok) typed = int(std::min<unsigned>(value, 1u << 30));
            return 1;
        }
        if (id == 2769 || id == 2770 || id == 1005) {
            // A number that differs from the page on show takes precedence over the step of the
            // previous and next buttons. With three pages, 7 is clamped to 3 and gives index 2,
            // and 0 is clamped to 1 and gives index 0.
            if (typed != rf.TiffPageIndex + 1) {
                rf.TiffPageIndex = std::clamp(typed, 1, std::max(1, rf.TiffPageCount)) - 1;
            } else if (id == 2769) {
                rf.TiffPageIndex = std::max(0, rf.TiffPageIndex - 1);
            } else if (id == 2770) {
                rf.TiffPageIndex = std::min(rf.TiffPageCount - 1, rf.TiffPageIndex + 1);
            }
            // Accepting overrides the index chosen above: the page count means "keep the page on
            // show", so a number typed but not yet visited is ignored.
            if (id == 1005) rf.TiffPageIndex = rf.TiffPageCount;
            EndDialog(dialog, 1);
            return 1;
        }
        if (id == 2771 || id == IDCANCEL) {
            // A negative index makes LoadTiffPages close the raster and end the load.
            rf.TiffPageIndex = -1;
            EndDialog(dialog, 1);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Only shows its message; both buttons close it, and ReportFailure ignores which one was used.
intptr_t FileErrorDlgProc(WindowHandle dialog, unsigned message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return 1;
    if (message == WM_COMMAND) {
        const int id = int(wParam & 0xFFFF);
        if (id == IDOK || id == IDCANCEL) {
            EndDialog(dialog, id);
            return 1;
        }
    }
    return 0;
}

intptr_t WarningColorImageDlgProc(WindowHandle dialog, unsigned message, WPARAM wParam, LPARAM) {
    // The order sets the result: Choice is the position in this array plus one, so 2650 gives 2
    // and 2343 gives 4. Reordering the ids changes what callers receive.
    static const int radios[4] = {2342, 2650, 2651, 2343};
    switch (message) {
    case WM_INITDIALOG:
        // Result and buttons are cleared together so they start in step; Choice 0 means nothing
        // chosen yet.
        ColourImageWarning = {};
        CheckDlgButton(dialog, 2001, BST_UNCHECKED);
        for (int id : radios)
            CheckDlgButton(dialog, id, BST_UNCHECKED);
        return 1;
    case WM_COMMAND: {
        const int id = int(wParam & 0xFFFF);
        for (int i = 0; i < 4; ++i)
            if (id == radios[i]) {
                ColourImageWarning.Choice = i + 1;
                return 1;
            }
        if (id == 2001) {
            // The flag flips on each click of the box and does not read its state, so it depends
            // on both having started cleared.
            ColourImageWarning.DoNotShowAgain = ColourImageWarning.DoNotShowAgain ? 0 : 1;
            return 1;
        }
        if (id == IDOK) {
            // OK without a choice is taken but leaves the dialog open, so a result of IDOK comes
            // with a Choice from 1 to 4.
            if (ColourImageWarning.Choice != 0) EndDialog(dialog, IDOK);
            return 1;
        }
        if (id == IDCANCEL) {
            // Choice keeps whatever was clicked before, so a caller must look at the dialog result
            // before using it.
            EndDialog(dialog, IDCANCEL);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}
