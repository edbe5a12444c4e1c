// Opening and closing the raster and the drawing, their type tags, the colour-image warning and
// the switch between raster and vector editing.
#include "shell/app/documents.h"

#include "core/raster/view_rect.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/system/paths.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/state.h"
#include "raster_formats/raster_files.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/defaults_menus.h"
#include "shell/app/main_window.h"
#include "shell/app/menu_state.h"
#include "shell/app/timers.h"
#include "shell/dialogs/file_dialogs.h"
#include "vector_formats/vector_file_dispatch.h"
#include "vectorize/driver/state.h"

#include <cstdio>
#include <utility>

using platform::gdi::DcHandle;
using platform::ui::WindowHandle;
namespace ui = platform::ui;

DocumentsState Documents;

// Puts this record alone back to its initial values; Shell, ViewModes and the name records keep
// theirs.
void ResetDocumentsState() {
    Documents = {};
}

namespace {

struct TypePattern {
    const char* pattern;
    const char* tag;
};

// The tags in the order they are tested; the first match wins. A dotted pattern must begin the
// extension ("TIFF" is a TIF), an undotted one may stand anywhere in it.
constexpr TypePattern RasterPatterns[] = {
    {".BMP", "BMP"}, {".PCX", "PCX"}, {".TIF", "TIF"}, {".IMG", "IMG"},   {".CAL", "CAL"}, {".GP4", "GP4"},
    {".CG4", "CG4"}, {".MIL", "MIL"}, {".JPG", "JPG"}, {".JPEG", "JPEG"}, {".JPE", "JPE"}, {"J2K", "J2K"},
    {"JP2", "JP2"},  {"JPT", "JPT"},  {"J2C", "J2C"},  {"JBG", "JBG"},    {"JB2", "JB2"},  {".GIF", "GIF"},
    {".CIT", "CIT"}, {".PNG", "PNG"}, {".PDF", "PDF"},
};
// A dotted pattern matches any extension that begins with it, so the longer one has to stand
// first: with .HPG before .HPGL, a file "plan.hpgl" would get the tag HPG. The same holds for
// .SVGZ and .SVG.
constexpr TypePattern VectorPatterns[] = {
    {".DXF", "DXF"}, {".DWG", "DWG"}, {".HPGL", "HPGL"}, {".HPG", "HPG"}, {".HGL", "HGL"},
    {".PLT", "PLT"}, {".WMF", "WMF"}, {".EMF", "EMF"},   {".TXF", "TXF"}, {".SVGZ", "SVGZ"},
    {".SVG", "SVG"}, {".PDF", "PDF"}, {".AI", "AI"},
};

// Gives the tag of the first pattern that fits the upper-cased extension, or "XXX" when there is
// no extension or no match. "scan.tiff" becomes ".TIFF", which begins with ".TIF", so the tag is
// TIF.
template <size_t N> std::string TagFromName(const std::string& name, const TypePattern (&patterns)[N]) {
    // The name is limited as the old 260-byte buffer limited it; only the extension is looked at,
    // so a folder called "J2K" or "x.tif" says nothing about the file.
    const std::string limited = name.substr(0, 259);
    const std::string extension = platform::system::ToUpperAscii(platform::system::FileExtension(limited));
    if (extension.empty()) return "XXX";
    const std::string dotted = "." + extension;
    for (const TypePattern& p : patterns) {
        const std::string pattern = p.pattern;
        // The dotted form is compared at the start of the extension alone. An undotted pattern is
        // searched for anywhere in it, so an extension "XJP2" still counts as JP2.
        if (pattern[0] == '.' ? dotted.compare(0, pattern.size(), pattern) == 0
                              : extension.find(pattern) != std::string::npos)
            return p.tag;
    }
    return "XXX";
}

// Changes the stored state of one toolbar button and draws nothing. A checked value of 1 or 0 sets
// or clears the mark, and the default of -1 leaves the mark as it is. An index outside the toolbar
// is ignored.
void SetButton(int index, bool enabled, int checked = -1) {
    if (index < 0 || index >= ToolbarButtonCount) return;
    uint16_t& state = Toolbar.ToolbarButtonState[size_t(index)];
    if (enabled)
        state = uint16_t(state & ~ButtonDisabled);
    else
        state = uint16_t(state | ButtonDisabled);
    if (checked == 1) state = uint16_t(state | ButtonChecked);
    if (checked == 0) state = uint16_t(state & ~ButtonChecked);
}

// A command sent to the main window: its handler when one is registered, else the fallback.
int SendCommand(WindowHandle window, int id, int (*fallback)(WindowHandle) = nullptr) {
    // A command with neither a handler nor a fallback gives 0, the same as success. A caller that
    // must tell the two apart asks HasCommandHandler first, as the PDF hand-over does.
    int result = 0;
    if (DispatchCommand(window, id, &result)) return result;
    return fallback ? fallback(window) : 0;
}

// Drops the zoom history together with the view, since its entries are rectangles of the image
// that was shown before.
void EmptyViewRect() {
    PixelAccess.ViewRect = {};
    ZoomHistory = {};
}

void WholeImageViewRect() {
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    EmptyViewRect();
    // The right and bottom edges are inclusive: an image of 800 by 600 gives 0, 0, 799, 599. The
    // lower limit of 0 keeps an empty image from giving negative edges.
    PixelAccess.ViewRect = {0, 0, std::max(0, h.biWidth - 1), int(std::max<int64_t>(0, RasterHeight() - 1))};
    // The whole image becomes the first entry of the zoom history.
    ZoomHistory.Entries[0] = PixelAccess.ViewRect;
    ZoomHistory.Count = 1;
}

void ClearViewModes() {
    ViewModes.ShowRaster = 0;
    ViewModes.ShowVectors = 0;
    ViewModes.ShowBoth = 0;
}

// Sets one of the three flags at most: both documents together set ShowBoth and leave the two
// single flags at 0, and neither document leaves all three at 0.
void ShowView(bool raster, bool vectors) {
    ClearViewModes();
    if (raster && vectors)
        ViewModes.ShowBoth = 1;
    else if (raster)
        ViewModes.ShowRaster = 1;
    else if (vectors)
        ViewModes.ShowVectors = 1;
}

// An empty one-bit black-and-white header, as a closed raster leaves behind.
void EmptyMonoHeader() {
    auto& info = WorkingRaster.BitMapInfo;
    // Clearing the header also sets width and height to 0. OpenVectorDocument relies on this: a
    // width still at 0 after the read means that no canvas was fitted.
    info.bmiHeader = {};
    // 40 is the size in bytes of the standard bitmap info header.
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 1;
    if (info.ResizeColors(2)) info.bmiColors[1] = {255, 255, 255, 0};
    WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = WorkingRaster.RasterDpi[2] = 0;
}

// Both edit modes call this on entry, so a selection or query begun in one mode does not carry on
// in the other.
void SwitchOffSubModes() {
    ToolModes.SelectMode = 0;
    ToolModes.PolygonSelectOn = 0;
    ToolModes.RasterSelectOn = 0;
    ToolModes.VectorSelectOn = 0;
    ToolModes.SelectByCursorOn = 0;
    ToolModes.QueryMode = 0;
}

int RasterEditModeFallback(WindowHandle window) {
    return EnterRasterEditMode(window);
}
int VectorEditModeFallback(WindowHandle window) {
    return EnterVectorEditMode(window);
}

// Throws a temporary drawing away without a question. Both edit-mode functions call it first, so
// the VectorOpen flag they test afterwards stands for a drawing that is not temporary.
void CloseTemporaryVectorDocument() {
    if (Documents.TemporaryVectorDocument == 0) return;
    CloseVectorWorkFile(false);
    VectorStore.VectorRecordCount = 0;
    ViewModes.ShowVectors = 0;
    Shell.VectorOpen = 0;
    Documents.TemporaryVectorDocument = 0;
}

// File > Go to CAD offers to open the drawing in the chosen CAD program as its second item.
void SetCadRunWithItem(WindowHandle window, bool present) {
    // Without a chosen CAD program there is no "Run:" item for this one to stand under.
    if (ApplicationDefaults.GoToCadProgramPath.empty()) return;
    ui::MenuHandle menu = ui::GetMenu(window);
    if (!ui::IsMenu(menu)) return;
    ui::MenuHandle cad = ui::GetSubMenu(ui::GetSubMenu(menu, 0), 17);
    if (!ui::IsMenu(cad)) return;
    (void)ui::DeleteMenu(cad, RunCadWithDrawingCommand, ui::MF_BYCOMMAND);
    // The old item has been deleted by now, so opening another drawing replaces the title instead
    // of adding a second item. A close passes false and stops at the deletion.
    if (present)
        (void)ui::InsertMenu(cad, 1, ui::MF_BYPOSITION | ui::MF_STRING, RunCadWithDrawingCommand,
                             "Run with: " + VectorFile.VectorFileTitle);
}

// A name that is there but is no regular file is refused before anything changes: reading a pipe
// or a device could wait for ever or never end.
bool RefuseSpecialFile(const std::string& name, const char* notOpened, const char* caption) {
    // True means refused, with the message already shown; the caller then just has to undo what it
    // had started.
    if (!platform::system::IsNotRegularFile(name)) return false;
    FormatMessage("%s\n%s\n%s", name.c_str(), notOpened,
                  "It is not a regular file (a folder, pipe or device).");
    ShowMessage(Shell.MessageBuffer, caption);
    return true;
}

// The warning's advice, for the log of a run that nobody watches. It is advice: the run goes on
// and does not fail because of it.
void NoteColourImage() {
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    WriteRunNote("Warning: Color Image: " + RasterDocumentNames.RasterFileTitle + " (" +
                 std::to_string(bits) +
                 " bits per pixel) contains more than two colors, even if it looks black and white, so "
                 "vectorizing it may not produce the results you were expecting; reduce it to 1 bit first "
                 "(REDUCECOLORDEPTH1BIT)");
}

void EnableRasterMenus(WindowHandle window, bool enabled) {
    for (int id : {SaveRasterCommand, SaveRasterAsCommand, SaveRasterPartAsCommand, CloseRasterCommand,
                   ViewRasterFileCommand, OcrRunCommand, RasterFileExtra1Command, RasterFileExtra2Command})
        SetMenuEnabled(window, id, enabled);
    // A loaded scan is what the presets and the runs work on: without these a user could only
    // reach them through their keys.
    ui::MenuHandle bar = ui::IsWindow(window) ? ui::GetMenu(window) : ui::MenuHandle{};
    // A window without a menu bar, or no valid window at all, falls back to the program's main
    // menu.
    if (!bar) bar = MainMenu();
    // The three popups are enabled here and not greed again by a close, because the block runs for
    // an open alone.
    if (enabled && bar)
        for (unsigned position : {TypeMenuPosition, TrainMenuPosition, RunMenuPosition})
            (void)ui::EnableMenuItem(bar, position, ui::MF_BYPOSITION | ui::MF_ENABLED);
    // The rulers serve either document; only closing the last one greys them again.
    if (enabled) SetMenuEnabled(window, ViewRulerCommand, true);
}

// View > Zoom (a popup, addressed by its place) and View Ruler serve any open document; nothing
// else enables them once start-up greyed them.
void EnableViewZoomAndRuler(WindowHandle window) {
    if (!ui::IsWindow(window)) return;
    if (MenuHandle view = ui::GetSubMenu(ui::GetMenu(window), ViewMenuPosition))
        (void)ui::EnableMenuItem(view, 6, ui::MF_BYPOSITION | ui::MF_ENABLED);
    SetMenuEnabled(window, ViewRulerCommand, true);
}

} // namespace

std::string RasterTypeTagOf(const std::string& name) {
    return TagFromName(name, RasterPatterns);
}
std::string VectorTypeTagOf(const std::string& name) {
    return TagFromName(name, VectorPatterns);
}

// The tag is stored even when the name is not recognised, so after a result of -1 the record holds
// "XXX" and no longer the tag of the previous file.
int GetRasterTypeFromName(const std::string& name) {
    RasterDocumentNames.RasterTypeTag = RasterTypeTagOf(name);
    return RasterDocumentNames.RasterTypeTag == "XXX" ? -1 : 0;
}

int GetVectorTypeFromName(const std::string& name) {
    VectorFile.VectorTypeTag = VectorTypeTagOf(name);
    return VectorFile.VectorTypeTag == "XXX" ? -1 : 0;
}

// Callers write the wanted name into RasterDocumentNames before they ask for the open, so this
// copy is what still tells which raster is loaded. OpenRasterDocument needs it to ask about the
// right file.
void RememberOpenRasterNames() {
    Documents.OpenRasterName = RasterDocumentNames.RasterFileName;
    Documents.OpenRasterTitle = RasterDocumentNames.RasterFileTitle;
    Documents.OpenRasterTag = RasterDocumentNames.RasterTypeTag;
}

// The title is kept in two records; setting both here keeps them the same.
void SetVectorDocumentName(const std::string& path) {
    VectorFile.VectorFileName = path;
    VectorFile.VectorFileTitle = platform::system::FileNamePart(path);
    RasterDocumentNames.VectorFileTitle = VectorFile.VectorFileTitle;
}

int OpenRasterDocument(WindowHandle window, DcHandle dc) {
    // A reference to the global tag, not a copy: the upper-casing changes the record, and the
    // names put back further down are seen through it.
    std::string& tag = RasterDocumentNames.RasterTypeTag;
    tag = platform::system::ToUpperAscii(tag);
    // A rebuilt image (tile load) is not warned about; the user's choice comes back at the end.
    const bool rebuilt = tag.find("NEW") != std::string::npos;
    // The destructor puts the setting back on every way out of the function, the early returns
    // included. It acts for a rebuilt image alone, so that a "do not show again" chosen during a
    // normal open is kept.
    struct RestoreWarning {
        bool active;
        int value;
        ~RestoreWarning() {
            if (active) ApplicationDefaults.ColourWarningOff = value;
        }
    } restoreWarning{rebuilt, ApplicationDefaults.ColourWarningOff};
    if (rebuilt) ApplicationDefaults.ColourWarningOff = 1;

    // An image tagged NEW, TWAIN or SMARTLF is not read from a named file, so the check for a
    // regular file does not apply to it.
    const bool fromFile =
        !rebuilt && tag.find("TWAIN") == std::string::npos && tag.find("SMARTLF") == std::string::npos;
    if (fromFile && RefuseSpecialFile(RasterDocumentNames.RasterFileName, "Raster File has not been opened",
                                      "Raster File Error"))
        return DocumentFailed;

    // Unsaved edits are never dropped by an open: they go through the close and its question.
    if (Shell.RasterOpen == 1 && Startup.RasterSaved != 1) {
        // The close below clears the name and title in the record, so the wanted ones are set
        // aside and put back once it has succeeded.
        const std::string wantedName = RasterDocumentNames.RasterFileName;
        const std::string wantedTitle = RasterDocumentNames.RasterFileTitle;
        const std::string wantedTag = RasterDocumentNames.RasterTypeTag;
        // The open raster's own names go back into the record for the close, so the question names
        // the raster that would be lost and a save works with its name. After a cancel they stay
        // there, matching the raster that is still open.
        if (!Documents.OpenRasterName.empty()) {
            RasterDocumentNames.RasterFileName = Documents.OpenRasterName;
            RasterDocumentNames.RasterFileTitle = Documents.OpenRasterTitle;
            RasterDocumentNames.RasterTypeTag = Documents.OpenRasterTag;
        }
        const int closed = CloseRasterDocument(window);
        if (closed != DocumentOk) return closed == DocumentCancelled ? DocumentCancelled : DocumentFailed;
        RasterDocumentNames.RasterFileName = wantedName;
        RasterDocumentNames.RasterFileTitle = wantedTitle;
        RasterDocumentNames.RasterTypeTag = wantedTag;
    }
    // A raster still open at this point has no unsaved changes. The load replaces it without a
    // close, so the state tied to it is reset here.
    if (Shell.RasterOpen == 1) {
        ClearViewModes();
        Documents.PdfHandOver = 0;
        VectorFile.ArrowSize = 24.0;
        if (PixelAccess.ActiveColorIndex != -1) (void)SendCommand(window, UnpickCommand);
        if (PixelAccess.ProcessViewOnly != 0) (void)SendCommand(window, FloodCommand);
    }

    StartRasterAutoSaveTimer(window);
    (void)DeleteUndoFiles(window, kUndoRaster);

    int loaded = LoadRasterFile(dc);
    // The loader gives -9 to hand the file to the PDF load instead of reading it. The names are
    // stored before the command is sent, so that its handler can find them.
    if (loaded == -9) {
        Documents.PdfHandOverTitle = RasterDocumentNames.RasterFileTitle;
        Documents.PdfHandOverName = RasterDocumentNames.RasterFileName;
        Documents.PdfHandOverTag = tag;
        Documents.PdfHandOver = 1;
        // Asked separately because SendCommand gives 0 both for a successful load and for a
        // command nobody handles; without it a missing handler would pass for a loaded image.
        const bool handled = HasCommandHandler(PdfLoadCommand);
        const int pdfLoaded = SendCommand(window, PdfLoadCommand);
        // A PDF load that put the page's image in the working raster leaves the rest of the open
        // to this function, as any other raster load does.
        if (!handled || pdfLoaded != 0) return DocumentHandedToPdf;
        loaded = 0;
    }
    if (loaded != 0) {
        // The half-built raster goes without a question: nothing of it was the user's.
        Shell.RasterOpen = 1;
        // The two flags steer the close: open at 1 takes it past its "not currently opened"
        // refusal, and saved at 1 takes it past the question.
        Startup.RasterSaved = 1;
        (void)CloseRasterDocument(window);
        return DocumentFailed;
    }

    Shell.RasterOpen = 1;
    Startup.RasterSaved = 1;
    // Done after the load has succeeded, so the copy describes the raster that is now in memory.
    RememberOpenRasterNames();
    // The load put the file at the top of the recent files; the File menu follows.
    if (Shell.CommandFileRunning == 0) RebuildRecentFileItems(window);
    // Snapshots of the previous raster's colour table do not fit the new image.
    ColourTableSnapshot.Valid = 0;
    Documents.ColourSnapshotValid = 0;
    WholeImageViewRect();
    // Has to come before the edit-mode command: EnterRasterEditMode reads ShowBoth to decide
    // whether the drawing stays visible next to the raster.
    ShowView(true, Shell.VectorOpen == 1);
    EnableRasterMenus(window, true);
    for (int button : {2, 9, 11, 29})
        SetButton(button, true);
    // The edit-mode switch repaints nothing here; the open repaints once below.
    const int keptRepaint = Documents.RepaintOnOpen;
    Documents.RepaintOnOpen = 0;
    (void)SendCommand(window, RasterEditModeCommand, RasterEditModeFallback);
    Documents.RepaintOnOpen = keptRepaint;
    UpdateWindowTitle();
    if (Documents.RepaintOnOpen == 1 && ui::IsWindow(window))
        (void)ui::InvalidateRect(window, nullptr, false);

    int result = DocumentOk;
    // Nobody watching gets the warning as a line of the log, whatever the dialog's setting says.
    if (ApplicationDefaults.ColourWarningOff == 0 || (NobodyToAsk() && !rebuilt))
        result = WarnColourImage(window);
    // RasterOpen is tested again because the answer to the colour warning may have closed the
    // raster that was just loaded.
    if (Shell.RasterOpen == 1 && ui::IsClipboardFormatAvailable(ui::CF_BITMAP)) {
        SetMenuEnabled(window, RasterPasteCommand, true);
        SetMenuEnabled(window, VectorPasteCommand, true);
        SetButton(28, true);
    }
    Documents.RasterSelectionActive = 0;
    return result;
}

// Gives 0 when the open may go on and DocumentFailed when the user gave the image up, in which
// case the raster is already closed. A one-bit image needs no warning.
int WarnColourImage(WindowHandle window) {
    if (WorkingRaster.BitMapInfo.bmiHeader.biBitCount == 1) return 0;
    // Nobody can answer the warning: it is the "do nothing" choice, with the advice on the log.
    if (NobodyToAsk()) {
        NoteColourImage();
        return 0;
    }
    // Tested after the unattended case, so the note reaches the log even when the dialog is
    // switched off.
    if (ApplicationDefaults.ColourWarningOff == 1) return 0;
    (void)ui::DialogBox("WarningColorImage", window, WarningColorImageDlgProc);
    // Read before the choice is acted on, so the tick counts whichever answer came with it.
    if (ColourImageWarning.DoNotShowAgain == 1) ApplicationDefaults.ColourWarningOff = 1;
    switch (ColourImageWarning.Choice) {
    // The image is given up: with RasterSaved at 1 the close asks nothing.
    case 1:
        Shell.RasterOpen = 1;
        Startup.RasterSaved = 1;
        (void)CloseRasterDocument(window);
        return DocumentFailed;
    case 2:
        // Set before the command is sent, so it is already in place while the threshold handler
        // runs.
        Documents.ThresholdFromWarning = 1;
        (void)SendCommand(window, SimpleThresholdCommand);
        return 0;
    // The reduction goes first, so the smoothing works on its result. Neither outcome is checked,
    // and the open counts as done either way.
    case 3:
        (void)SendCommand(window, ReduceColourDepth1BitCommand);
        (void)SendCommand(window, SmoothCommand);
        return 0;
    default:
        return 0;
    }
}

// Asks about unsaved changes first and changes nothing until that is settled. Then it ends the
// modes, moves the view to the drawing if there is one, and clears names, undo files and image
// memory.
int CloseRasterDocument(WindowHandle window) {
    if (Shell.RasterOpen != 1) {
        if (Shell.CommandFileRunning == 0)
            ShowMessage("Raster File not currently opened", "Raster File Error");
        return DocumentFailed;
    }
    // With nobody to ask, the close goes ahead without a question or a save, so an unattended run
    // has to save its raster beforehand.
    if (!NobodyToAsk() && Startup.RasterSaved != 1) {
        FormatMessage("%s.\n\n%s %s?", "Raster image changes will be lost", "Save changes to",
                      RasterDocumentNames.RasterFileTitle.c_str());
        const int answer = ShowMessage(Shell.MessageBuffer, "Raster File Warning",
                                       ui::MB_YESNOCANCEL | ui::MB_ICONEXCLAMATION);
        if (answer == ui::IDCANCEL) return DocumentCancelled;
        // A save that fails keeps the raster open: its changes are not dropped behind the user's back.
        if (answer == ui::IDYES && (SendCommand(window, SaveRasterCommand) != 0 || Startup.RasterSaved != 1))
            return DocumentCancelled;
    }

    // Stopped after the question, so a cancelled close leaves automatic saving running.
    StopRasterAutoSaveTimer(window);
    if (PixelAccess.ActiveColorIndex != -1 || Colour.DrawColorIndex != -1)
        (void)SendCommand(window, UnpickCommand);
    // Pan and zoom window also serve the drawing, so they are ended here when no drawing is left
    // to use them.
    if (Shell.VectorOpen != 1) {
        if (ToolModes.PanMode == 1) (void)SendCommand(window, PanCommand);
        if (ToolModes.ZoomWindowMode == 1) (void)SendCommand(window, ZoomWindowCommand);
    }
    ClearViewModes();
    // Cleared before the vector edit-mode command below: EnterVectorEditMode tests this flag and
    // would otherwise be able to show both documents again.
    Shell.RasterOpen = 0;
    ColourTableSnapshot.Valid = 0;
    Documents.ColourSnapshotValid = 0;
    ToolModes.RasterEditMode = 0;

    if (Shell.VectorOpen == 1) {
        SetButton(29, false, 0);
        SetMenuEnabled(window, ViewRasterFileCommand, false);
        SetMenuEnabled(window, ViewBothFilesCommand, false);
        SetButton(9, false);
        SetButton(11, false);
        ShowView(false, true);
        (void)SendCommand(window, VectorEditModeCommand, VectorEditModeFallback);
    } else {
        EmptyViewRect();
        SetButton(29, true, 0);
        ToolModes.PointerMode = 1;
    }
    for (int button : {59, 60, 61})
        SetButton(button, false);
    RasterDocumentNames.RasterFileName.clear();
    RasterDocumentNames.RasterFileTitle.clear();
    Startup.RasterSaved = 1;
    (void)DeleteUndoFiles(window, kUndoRaster);
    WorkingRaster.DecodedBuffer.clear();
    // clear() alone keeps the vector's capacity; this asks for the memory of a large image to be
    // given back.
    WorkingRaster.DecodedBuffer.shrink_to_fit();

    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    // With a drawing still open, a header of 1 or 8 bits stays, its size included, while one of 24
    // bits is replaced. With no drawing open the header is reset at any depth.
    if (Shell.VectorOpen != 1 || (bits != 1 && bits != 8)) {
        auto& info = WorkingRaster.BitMapInfo;
        if (WorkingRaster.ColorTable24 == 1) {
            std::vector<platform::gdi::RgbQuad> kept = info.bmiColors;
            // An 8-bit pixel can address 256 colours, so the table is cut or filled up to that
            // length to fit the depth set below.
            kept.resize(256);
            info.bmiColors = std::move(kept);
            info.bmiHeader.biBitCount = 8;
        } else {
            EmptyMonoHeader();
        }
        info.bmiHeader.biXPelsPerMeter = 0;
        info.bmiHeader.biYPelsPerMeter = 0;
        WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = WorkingRaster.RasterDpi[2] = 0;
    }
    ReleaseRasterImageHandle();
    // Cleared together with the release of the image, so that nothing goes on reading pixels
    // through the old pointer.
    WorkingRaster.RasterBits = nullptr;
    EnableRasterMenus(window, false);
    UpdateWindowTitle();
    if (Documents.RepaintOnOpen == 1 && ui::IsWindow(window))
        (void)ui::InvalidateRect(window, nullptr, false);
    return DocumentOk;
}

int OpenVectorDocument(WindowHandle window) {
    // The timer starts before it is known whether anything will open, so the early returns below
    // have to stop it again.
    StartVectorAutoSaveTimer(window);
    // Without a raster the header describes no image; emptying it keeps the size of an earlier
    // document from passing for the new drawing's canvas.
    if (Shell.RasterOpen != 1) EmptyMonoHeader();

    // The browse dialog comes up when neither a command file nor the caller has supplied a name. A
    // caller that sets the name itself sets FileNameGiven to 1 around the call.
    if (Shell.CommandFileRunning == 0 && Documents.FileNameGiven == 0) {
        if (BrowseVectorFile(window) != 0) {
            // Nothing was opened: the timer started for it stops again.
            StopVectorAutoSaveTimer(window);
            return DocumentOk;
        }
    }
    if (RefuseSpecialFile(VectorFile.VectorFileName, "Vector File has not been opened",
                          "Vector File Error")) {
        StopVectorAutoSaveTimer(window);
        return DocumentFailed;
    }
    int result = DocumentOk;
    // The work file is emptied before the read, because the read appends its records to it.
    if (ResetVectorWorkFile() != 0) {
        Shell.VectorOpen = 1;
        (void)CloseVectorDocument(window);
        result = DocumentFailed;
    } else {
        {
            // The inner block gives the device context back as soon as the read is over, before
            // any close, dialog or repaint below.
            const ui::WindowDc dc(window);
            result = OpenVectorFile(dc.get());
        }
        // These two results count neither as an opened drawing nor as a failed read: they go back
        // to the caller without the clean-up of the branch below.
        if (result == -8 || result == -9) {
            Documents.FileNameGiven = 0;
            Documents.PdfHandOver = 0;
            if (result == -9) UpdateWindowTitle();
        } else if (result != 0) {
            // What a failed read appended is not the user's drawing: it goes without a question.
            (void)ResetVectorWorkFile();
            // Without the flag the close would refuse at its first test and leave the names, the
            // timer and the work file as they are.
            Shell.VectorOpen = 1;
            (void)CloseVectorDocument(window);
        } else {
            RasterDocumentNames.VectorFileTitle = VectorFile.VectorFileTitle;
            Shell.VectorOpen = 1;
            if (Interfaces().VectorDocumentOpened) Interfaces().VectorDocumentOpened();
            if (Shell.CommandFileRunning == 0) RebuildRecentFileItems(window);
            SetMenuEnabled(window, OcrRunVectorCommand, true);
            for (int id : {MergeVectorCommand, SaveVectorCommand, SaveVectorAsCommand, CloseVectorCommand})
                SetMenuEnabled(window, id, true);
            // Set before the edit-mode command, which reads ShowBoth to decide whether the raster
            // stays visible.
            ShowView(Shell.RasterOpen == 1, true);
            SetButton(10, true);
            SetButton(11, Shell.RasterOpen == 1);
            const int keptRepaint = Documents.RepaintOnOpen;
            (void)SendCommand(window, VectorEditModeCommand, VectorEditModeFallback);
            // The handler may change the flag, so the caller's wish is put back before it is
            // tested below.
            Documents.RepaintOnOpen = keptRepaint;
            UpdateWindowTitle();
            if (Documents.RepaintOnOpen == 1 && ui::IsWindow(window)) {
                // Without a raster the view shows the canvas the read fitted to the drawing (the view
                // of whatever was open before would show an empty corner of it); only a drawing with
                // nothing to fit has no view.
                if (Shell.RasterOpen != 1) {
                    if (WorkingRaster.BitMapInfo.bmiHeader.biWidth <= 0) EmptyViewRect();
                    else WholeImageViewRect();
                }
                (void)ui::InvalidateRect(window, nullptr, false);
            }
        }
    }
    (void)DeleteUndoFiles(window, kUndoVector);
    // The drawing as read is what its file holds: nothing to lose yet.
    if (result == DocumentOk && Shell.VectorOpen == 1) MarkVectorDocumentSaved();
    if (Shell.VectorOpen == 1) SetCadRunWithItem(window, true);
    // Read after the undo files are deleted, so the count belongs to the drawing just opened. A
    // value of -1 means that no CAD program is chosen.
    Documents.UnchangedVectorUndoCount =
        ApplicationDefaults.GoToCadProgramPath.empty() ? -1 : GetVectorUndoCount();
    Documents.RasterSelectionActive = 0;
    return result;
}

int CloseVectorDocument(WindowHandle window) {
    if (Shell.VectorOpen != 1) {
        if (Shell.CommandFileRunning == 0)
            ShowMessage("Vector File not currently opened", "Vector File Error");
        return DocumentFailed;
    }
    // The question depends on whether the work file holds any entities, not on the change marks,
    // so a drawing that was just saved is asked about too. An empty drawing closes without a
    // question.
    if (!NobodyToAsk() && VectorWorkFileOpen() && CountVectorEntities(DcHandle{}, 0) > 0) {
        FormatMessage("%s.\n\n%s %s?", "Vectors not previously saved will be lost", "Save vectors to",
                      VectorFile.VectorFileTitle.c_str());
        const int answer = ShowMessage(Shell.MessageBuffer, "Vector File Warning",
                                       ui::MB_YESNOCANCEL | ui::MB_ICONEXCLAMATION);
        if (answer == ui::IDCANCEL) return DocumentCancelled;
        // A failed save keeps the drawing open rather than deleting the only copy.
        if (answer == ui::IDYES && SendCommand(window, SaveVectorCommand) != 0) return DocumentCancelled;
    }

    // As with the raster, the timer stops after the question, so a cancelled close keeps it
    // running.
    StopVectorAutoSaveTimer(window);
    if (Shell.RasterOpen != 1) {
        if (ToolModes.PanMode == 1) (void)SendCommand(window, PanCommand);
        if (ToolModes.ZoomWindowMode == 1) (void)SendCommand(window, ZoomWindowCommand);
    }
    ClearViewModes();
    // Cleared before the raster edit-mode command below, so that EnterRasterEditMode shows the
    // raster alone.
    Shell.VectorOpen = 0;
    ToolModes.VectorEditMode = 0;
    // The mode is held in ToolModes and in VectorToolContext, and the two have to change together.
    VectorToolContext.VectorEditMode = 0;
    Documents.TemporaryVectorDocument = 0;

    if (Shell.RasterOpen == 1) {
        SetMenuEnabled(window, ViewVectorFileCommand, false);
        SetMenuEnabled(window, ViewBothFilesCommand, false);
        SetButton(10, false);
        SetButton(11, false);
        ShowView(true, false);
        (void)SendCommand(window, RasterEditModeCommand, RasterEditModeFallback);
    } else {
        EmptyViewRect();
        SetButton(30, true, 0);
        ToolModes.PointerMode = 1;
    }
    for (int id : {MergeVectorCommand, SaveVectorCommand, SaveVectorAsCommand, CloseVectorCommand})
        SetMenuEnabled(window, id, false);

    // The flag is true here, where the closing of a temporary drawing passes false.
    CloseVectorWorkFile(true);
    VectorFile.VectorFileName.clear();
    VectorFile.VectorFileTitle.clear();
    RasterDocumentNames.VectorFileTitle.clear();
    VectorStore.VectorRecordCount = 0;
    VectorStore.VectorGroupCounter = 0.0;
    (void)DeleteUndoFiles(window, kUndoVector);
    ClearTextStringTable();
    RemoveTextStore(); // the drawing's texts end with it
    UpdateWindowTitle();
    if (Documents.RepaintOnOpen == 1 && ui::IsWindow(window))
        (void)ui::InvalidateRect(window, nullptr, false);
    SetCadRunWithItem(window, false);
    Documents.UnchangedVectorUndoCount = -1;
    // A negative count stands for "no saved state"; VectorDocumentHasUnsavedChanges takes it as
    // unsaved once a drawing with entities is open.
    Documents.SavedVectorRecords = -1;
    return DocumentOk;
}

// Records the state that counts as saved: the record count, the undo count and a cleared modified
// flag. It runs after a successful open as well as after a save, and in an open it has to follow
// the deletion of the undo files, which the undo count depends on.
void MarkVectorDocumentSaved() {
    Documents.SavedVectorRecords = VectorStore.VectorRecordCount;
    Documents.SavedVectorUndoCount = GetVectorUndoCount();
    RunDriver.DrawingModified = 0;
}

bool VectorDocumentHasUnsavedChanges() {
    // No drawing, no open work file or no entities means there is nothing to lose, whatever the
    // marks say.
    if (Shell.VectorOpen != 1 || !VectorWorkFileOpen() || CountVectorEntities(DcHandle{}, 0) <= 0)
        return false;
    // Any one sign is enough. After a save at 120 records, an added line gives 121 and shows in
    // the first count; an edit that leaves 120 records can still show in the undo count or the
    // modified flag.
    return Documents.SavedVectorRecords < 0 || RunDriver.DrawingModified == 1 ||
           Documents.SavedVectorRecords != VectorStore.VectorRecordCount ||
           Documents.SavedVectorUndoCount != GetVectorUndoCount();
}

// Gives 1 and changes nothing when no raster is open, otherwise 0. It serves as the fallback when
// no handler is registered for the raster edit-mode command.
int EnterRasterEditMode(WindowHandle window) {
    if (Shell.RasterOpen != 1) return 1;
    CloseTemporaryVectorDocument();
    // Read before ClearViewModes wipes ShowBoth. WantShowBoth lets a caller ask for both documents
    // even when one alone is showing.
    const bool both = ViewModes.ShowBoth == 1 || Documents.WantShowBoth == 1;
    ClearViewModes();
    ToolModes.RasterEditMode = 1;
    ToolModes.VectorEditMode = 0;
    VectorToolContext.VectorEditMode = 0;
    SwitchOffSubModes();
    SetMenuEnabled(window, ViewRasterFileCommand, true);
    SetMenuEnabled(window, PanCommand, true);
    EnableViewZoomAndRuler(window);
    SetButton(9, true);
    // The wish for both is granted if a drawing is open at this point; a temporary one was closed
    // above and does not count, so the view falls back to the raster.
    if (both && Shell.VectorOpen == 1) {
        ViewModes.ShowBoth = 1;
        SetMenuCheck(window, ViewBothFilesCommand, true);
        SetButton(11, true, 1);
    } else {
        ViewModes.ShowRaster = 1;
        SetMenuCheck(window, ViewRasterFileCommand, true);
        SetButton(9, true, 1);
    }
    for (int button : {2, 6, 12, 13, 14, 15, 16, 27, 56, 57, 58, 59, 60, 61})
        SetButton(button, true);
    // Changes to the menu bar become visible when it is redrawn, so this comes after the last of
    // them.
    if (ui::IsWindow(window)) (void)ui::DrawMenuBar(window);
    return 0;
}

int EnterVectorEditMode(WindowHandle window) {
    CloseTemporaryVectorDocument();
    // With a raster alone, the mode needs something to draw into, so an empty drawing is created.
    // If the work file cannot be reset, the function leaves before any flag says that a drawing is
    // open.
    if (Shell.RasterOpen == 1 && Shell.VectorOpen != 1) {
        if (ResetVectorWorkFile() != 0) return 1;
        Shell.VectorOpen = 1;
        VectorFile.VectorSaveType = kVectorSaveDxfR14;
        SetVectorDocumentName("Untitled.dxf");
        VectorFile.VectorTypeTag = "DXF";
        // The new drawing has no saved state, so it counts as unsaved as soon as it holds an
        // entity.
        Documents.SavedVectorRecords = -1;
        UpdateWindowTitle();
        StartVectorAutoSaveTimer(window);
    } else if (Shell.RasterOpen != 1 && Shell.VectorOpen != 1) {
        // With neither document open there is nothing to edit, and the view and tool modes stay as
        // they were.
        return 1;
    }
    const bool both = ViewModes.ShowBoth == 1 || Documents.WantShowBoth == 1;
    ClearViewModes();
    ToolModes.VectorEditMode = 1;
    ToolModes.RasterEditMode = 0;
    VectorToolContext.VectorEditMode = 1;
    SwitchOffSubModes();
    // Needed here as well as in OpenVectorDocument, because the untitled drawing created above
    // does not pass through that function.
    for (int id : {MergeVectorCommand, SaveVectorCommand, SaveVectorAsCommand, CloseVectorCommand,
                   ViewVectorFileCommand, ViewRulerCommand})
        SetMenuEnabled(window, id, true);
    SetMenuEnabled(window, PanCommand, true);
    EnableViewZoomAndRuler(window);
    SetButton(10, true);
    if (both && Shell.RasterOpen == 1) {
        ViewModes.ShowBoth = 1;
        SetMenuCheck(window, ViewBothFilesCommand, true);
        SetButton(11, true, 1);
    } else {
        ViewModes.ShowVectors = 1;
        SetMenuCheck(window, ViewVectorFileCommand, true);
        SetButton(10, true, 1);
    }
    for (int button : {5, 7, 12, 13, 14, 15, 16, 27, 55, 58})
        SetButton(button, true);
    // Greys Undo when there is no step to take back. With steps present, the menu item and the
    // button are left as they are, not enabled here.
    if (GetVectorUndoCount() == 0) {
        SetMenuEnabled(window, VectorUndoCommand, false);
        SetButton(33, false);
    }
    if (ui::IsWindow(window)) (void)ui::DrawMenuBar(window);
    return 0;
}
