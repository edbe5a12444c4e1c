// The File > Raster commands: new, load, save, save as, save part, close, colour depth, auto-save
// interval, the format options, and the recent-file items.
#include "core/raster/new_raster_dialogs.h"
#include "core/raster/raster_save_types.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "core/undo/undo_files.h"
#include "pdf/pdf_export.h"
#include "platform/system/directory.h"
#include "platform/system/paths.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/colour_commands.h"
#include "raster_formats/jpeg_codec.h"
#include "raster_formats/png_codec.h"
#include "raster_formats/raster_files.h"
#include "raster_formats/state.h"
#include "resources/command_ids.h"
#include "services/services.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/menu_state.h"
#include "shell/app/timers.h"
#include "shell/commands/file_commands.h"
#include "shell/dialogs/file_dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using platform::ui::WindowHandle;
namespace ui = platform::ui;

// Runs the raster side of the File menu: each handler checks what is open, asks its questions,
// fills shared state and then calls the services that open, write or close the document. Those
// services receive little more than a window and a DC, so names, types and sizes travel through
// RasterDocumentNames, RasterFormats and WorkingRaster and must be set before the call. Handlers
// give 0 or -1 whatever the service returned, and those tied to a toolbar button release it on
// their way out. RegisterFileRasterCommands binds the handlers to their command ids.
FileCommandsState FileCommands;

// Assigning an empty initialiser brings back the defaults of the struct, not zeros:
// UseDefaultRasterDirectory, PdfIncludeVectors and HpglMirrorVertical return to 1.
void ResetFileCommandsState() {
    FileCommands = {};
}

namespace {

// Keeps the low byte of the button's state word and clears the high byte, so 0x0101 becomes
// 0x0001. An index outside the toolbar is ignored.
void ReleaseButton(int index) {
    if (index >= 0 && index < ToolbarButtonCount)
        Toolbar.ToolbarButtonState[size_t(index)] =
            uint16_t(Toolbar.ToolbarButtonState[size_t(index)] & 0xFF);
}

// Gives -1 so that a handler can show the message and fail in one return statement.
int RasterNotOpen() {
    ShowMessage("Raster File not currently opened", "Raster File Error");
    return -1;
}

// The vector question of New and Load. It is asked also during a command file (which takes Yes).
// Gives false when the drawing should have closed but its own save question was cancelled.
bool AskCloseVectors(WindowHandle window, const char* second) {
    // No drawing, or the answer No, also gives true: the caller goes on, with the drawing still
    // open in the second case. Only a Yes followed by a close that did not succeed stops it.
    if (Shell.VectorOpen != 1) return true;
    FormatMessage("%s\n%s", "Do you wish to close the current Vector file", second);
    const int answer =
        AskQuestion(Shell.MessageBuffer, "Vector File Warning", ui::MB_YESNO | ui::MB_ICONQUESTION);
    if (answer != ui::IDYES) return true;
    return CloseVectorDocument(window) == 0;
}

// What the writers take as the sizes to write: the whole image.
void HandWholeImageToWriters() {
    // These fields outlive a save, so they are set anew before each whole-image save. The
    // whole-image size must equal the header's biSizeImage here, because a difference is what
    // marks a part.
    RasterFormats.SavePartTop = 0;
    RasterFormats.SavePartLeftByte = 0;
    RasterFormats.SaveRowStride = WorkingRaster.RasterStride;
    RasterFormats.SaveWholeImageSize = WorkingRaster.BitMapInfo.bmiHeader.biSizeImage;
}

// Called only after an open has succeeded, so a failed or cancelled load leaves the pick alone.
void ClearColourPicks() {
    PixelAccess.ActiveColorIndex = -1;
}

// The timer start takes no interval, so the minutes are stored before it is called.
void SetAutoSave(WindowHandle window, int minutes, int commandId) {
    if (minutes == 0) {
        StopRasterAutoSaveTimer(window);
        ApplicationDefaults.RasterAutoSaveMinutes = 0;
    } else {
        ApplicationDefaults.RasterAutoSaveMinutes = minutes;
        StartRasterAutoSaveTimer(window);
    }
    // The four items act as a radio group, which relies on their ids being consecutive from Off to
    // 30 minutes.
    for (int id = RasterAutoSaveOffCommand; id <= RasterAutoSave30Command; ++id)
        SetMenuCheck(window, id, id == commandId);
}

// A flag of 1 becomes 0 and any other value becomes 1. With checkedWhenSet false the check mark is
// inverted, for a flag that records a thing being switched off.
int Toggle(WindowHandle window, int& flag, int commandId, bool checkedWhenSet = true) {
    flag = flag == 1 ? 0 : 1;
    SetMenuCheck(window, commandId, checkedWhenSet ? flag == 1 : flag == 0);
    return 0;
}

// The writers' option dialogs keep their values in the defaults themselves.
int OptionDialog(WindowHandle window, const char* name, ui::DialogProc proc) {
    // Anything but OK, including a dialog that could not be shown, counts as cancelled.
    return ui::DialogBox(name, window, std::move(proc)) == ui::IDOK ? 0 : -1;
}

// What a file looked like before a save: missing, or its time and size.
struct FileStamp {
    bool exists = false;
    std::filesystem::file_time_type time{};
    uintmax_t size = 0;
    // Two missing files compare equal because their time and size keep the defaults. A rewrite to
    // the same length still shows through the time.
    friend bool operator!=(const FileStamp& a, const FileStamp& b) {
        return a.exists != b.exists || a.time != b.time || a.size != b.size;
    }
};

// The error_code overloads keep a file system failure from throwing out of a save. A path that is
// not a regular file, such as a directory, counts as missing.
FileStamp StampOf(const std::string& path) {
    std::error_code error;
    FileStamp stamp;
    stamp.exists = std::filesystem::is_regular_file(path, error);
    if (!stamp.exists) return stamp;
    stamp.time = std::filesystem::last_write_time(path, error);
    stamp.size = std::filesystem::file_size(path, error);
    return stamp;
}

} // namespace

// Turns the pixel columns of ViewRect into byte columns, both ends included. With 1 bit per pixel,
// columns 10 to 20 give bytes 1 to 2, a count of 2, which really covers pixels 8 to 23. An
// unusable raster or depth gives a count of 0, which the part save refuses.
ViewByteSpan ViewRectByteSpan() {
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    const int width = h.biWidth;
    const int bits = h.biBitCount;
    const auto& v = PixelAccess.ViewRect;
    if (width <= 0 || WorkingRaster.RasterStride <= 0) return {};
    // The rectangle's corners may come in either order. Clamping moves a column outside the raster
    // to the nearest edge column, so the span holds at least one pixel.
    const int64_t left = std::clamp<int64_t>(std::min(v.left, v.right), 0, width - 1);
    const int64_t right = std::clamp<int64_t>(std::max(v.left, v.right), 0, width - 1);
    int64_t first = 0;
    int64_t last = 0;
    switch (bits) {
    case 1:
        first = left / 8, last = right / 8;
        break;
    case 4:
        first = left / 2, last = right / 2;
        break;
    case 8:
        first = left, last = right;
        break;
    case 24:
        // The right column must contribute its third byte too: columns 2 to 5 give bytes 6 to 17,
        // a count of 12 for four pixels.
        first = left * 3, last = right * 3 + 2;
        break;
    default:
        return {};
    }
    last = std::min<int64_t>(last, WorkingRaster.RasterStride - 1);
    return {int(first), int(last - first + 1)};
}

int NewRasterCommandHandler(WindowHandle window) {
    const bool vectorsDone = AskCloseVectors(window, "before creating a new Raster file");
    if (!vectorsDone) {
        ReleaseButton(0);
        return -1;
    }
    // A command file has filled NewRasterRequest itself; nobody is there to answer the dialog.
    const bool requested =
        Shell.CommandFileRunning == 1 && NewRasterRequest.Width > 0 && NewRasterRequest.Height > 0;
    if (!requested) {
        // Set beforehand so that the dialog counts as cancelled unless it clears the flag itself.
        Shell.DialogCancelled = 1;
        const intptr_t shown = ui::DialogBox("NEWRASTER", window, NewRasterDlgProc);
        if (shown < 0 || Shell.DialogCancelled == 1) {
            ReleaseButton(0);
            return -1;
        }
    }
    // The old raster is closed only once the request for the new one is settled, so cancelling the
    // dialog leaves it open.
    if (Shell.RasterOpen == 1 && CloseRasterDocument(window) != 0) {
        ReleaseButton(0);
        return -1;
    }
    (void)DeleteUndoFiles(window, kUndoRaster);
    (void)DeleteUndoFiles(window, kUndoVector);
    // OpenRasterDocument is the same call that Load uses and gets no file or size as an argument;
    // the tag has to be in place before it runs.
    RasterDocumentNames.RasterTypeTag = "NEW";
    const ui::WindowDc dc(window);
    const int result = OpenRasterDocument(window, dc.get());
    ReleaseButton(0);
    return result == 0 ? 0 : -1;
}

int LoadRasterDocumentCommand(WindowHandle window) {
    if (!AskCloseVectors(window, "before loading a new Raster file ?")) {
        ReleaseButton(1);
        return -1;
    }
    // The raster on show is closed (with its question) before another is chosen.
    if (Shell.RasterOpen == 1 && CloseRasterDocument(window) != 0) {
        ReleaseButton(1);
        return -1;
    }
    // Applies only until a raster has been loaded; from then on the current directory is left as
    // it is. A directory that cannot be entered is no error, the file dialog simply follows
    // without it.
    if (FileCommands.UseDefaultRasterDirectory == 1 && !ApplicationDefaults.DefaultRasterDirectory.empty())
        (void)platform::system::SetCurrentDirectory(
            platform::system::NormalizePath(ApplicationDefaults.DefaultRasterDirectory));
    int result = BrowseOpenRasterFile(window);
    if (result == 0) {
        const ui::WindowDc dc(window);
        result = OpenRasterDocument(window, dc.get());
    }
    if (result == 0) {
        FileCommands.UseDefaultRasterDirectory = 0;
        ClearColourPicks();
    }
    // A load given up after the close leaves the window with no document.
    ShowNoDocumentIfNoneOpen(window);
    ReleaseButton(1);
    return result == 0 ? 0 : -1;
}

// Writes the open raster back under its own name. The writers take their name from RasterFormats,
// where an earlier Save Part As may have left another one, so name, title and extension are copied
// from the document each time.
int SaveRasterDocumentCommand(WindowHandle window) {
    if (Shell.RasterOpen != 1) {
        (void)RasterNotOpen();
        ReleaseButton(2);
        return -1;
    }
    (void)GetRasterTypeFromName(RasterDocumentNames.RasterFileName);
    RasterFormats.RasterSaveName = RasterDocumentNames.RasterFileName;
    RasterFormats.RasterSaveTitle = RasterDocumentNames.RasterFileTitle;
    RasterFormats.RasterSaveExtension = platform::system::ToLowerAscii(RasterDocumentNames.RasterTypeTag);
    HandWholeImageToWriters();
    const int result = SaveRasterFile(window);
    if (result == 0) {
        Startup.RasterSaved = 1;
        ShowStatusMessage("Raster file saved");
    }
    ReleaseButton(2);
    return result == 0 ? 0 : -1;
}

int SaveRasterAsDocumentCommand(WindowHandle window) {
    if (Shell.RasterOpen != 1) return RasterNotOpen();
    HandWholeImageToWriters();
    // Says what a PDF would hold, should that type be chosen: the raster without the drawing. The
    // PDF page command sets both flags for itself.
    FileCommands.PdfIncludeRaster = 1;
    FileCommands.PdfIncludeVectors = 0;
    // JPEG has no 1-bit form, so a type left over from an earlier colour save is replaced by Group
    // 4 TIFF. This comes before the command-file test, so it also covers runs that show no dialog.
    if (WorkingRaster.BitMapInfo.bmiHeader.biBitCount == 1 &&
        RasterDocumentNames.RasterSaveType == kRasterSaveJpg)
        RasterDocumentNames.RasterSaveType = kRasterSaveTiffGroup4;
    // A command file must have set the save name and type already, as no dialog fills them in.
    if (Shell.CommandFileRunning != 1 && BrowseSaveRasterFile(window) != 0) return -1;
    const int result = SaveRasterFile(window);
    if (result != 0) return -1;
    Shell.RasterOpen = 1;
    Startup.RasterSaved = 1;
    // The document takes the new name only after the write succeeded; a failed save leaves it
    // under the old one. The recent-file and title updates below depend on these names being set
    // first.
    RasterDocumentNames.RasterFileName = RasterFormats.RasterSaveName;
    RasterDocumentNames.RasterFileTitle = RasterFormats.RasterSaveTitle.empty()
                                              ? platform::system::FileNamePart(RasterFormats.RasterSaveName)
                                              : RasterFormats.RasterSaveTitle;
    RasterDocumentNames.RasterTypeTag = platform::system::ToUpperAscii(RasterFormats.RasterSaveExtension);
    RememberOpenRasterNames();
    UpdateWindowTitle();
    ShowStatusMessage("Raster file saved");
    return 0;
}

// Saves the part of the raster in view by making the working header describe that part for the
// length of the save. Columns are widened to whole bytes, so no bits need shifting.
int SaveRasterPartAsCommandHandler(WindowHandle window) {
    if (Shell.RasterOpen != 1) return RasterNotOpen();
    const ViewByteSpan span = ViewRectByteSpan();
    const auto& v = PixelAccess.ViewRect;
    const int sectionRows = int(RasterHeight());
    // The inner max keeps the upper bound from dropping below 0 for a raster without rows, as
    // std::clamp is undefined when its bounds cross. Such a raster is then refused below.
    const int top = std::clamp(std::min(v.top, v.bottom), 0, std::max(0, sectionRows - 1));
    const int bottom = std::clamp(std::max(v.top, v.bottom), 0, std::max(0, sectionRows - 1));
    if (span.Count <= 0 || sectionRows <= 0) return RasterNotOpen();

    // The writers read the working header; it describes the part only while the save runs and is
    // put back byte for byte on every path, with the current raster keeping its name.
    struct PartGuard {
        // The members copy the header and row size when the guard is constructed, so it has to be
        // declared before the first change to either.
        platform::gdi::BitmapInfoHeader header = WorkingRaster.BitMapInfo.bmiHeader;
        int rowBytes = WorkingRaster.RasterRowBytes;
        ~PartGuard() {
            WorkingRaster.BitMapInfo.bmiHeader = header;
            WorkingRaster.RasterRowBytes = rowBytes;
            RasterFormats.SavePartTop = 0;
            RasterFormats.SavePartLeftByte = 0;
            RasterFormats.SaveRowStride = WorkingRaster.RasterStride;
            RasterFormats.SaveWholeImageSize = header.biSizeImage;
        }
    } guard;

    // A reference into the live raster, not a copy; the untouched values are in guard.header from
    // here on.
    auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    const int b = span.Count;
    switch (h.biBitCount) {
    case 1:
        // The width follows from the bytes, not from ViewRect: pixels 10 to 20 take 2 bytes and
        // become a part 16 pixels wide.
        h.biWidth = b * 8;
        break;
    case 4:
        h.biWidth = b * 2;
        break;
    case 8:
        h.biWidth = b;
        break;
    default:
        // Only 24 bits arrives here, since ViewRectByteSpan gives an empty span for other depths.
        // Its count is a multiple of 3, so the division is exact.
        h.biWidth = b / 3;
        break;
    }
    const int height = bottom - top + 1;
    // The sign is kept because a negative height marks a bitmap stored top row first.
    h.biHeight = h.biHeight < 0 ? -height : height;
    h.biSizeImage = uint32_t(int64_t(height) * b);
    WorkingRaster.RasterRowBytes = b;
    // Rounds up to the 4-byte row alignment of Windows bitmaps: 10 bytes become 12, and 12 stay
    // 12.
    RasterFormats.SaveRowStride = (b + 3) & ~3;
    // The writers tell a part from the whole by this size differing from the header's.
    RasterFormats.SaveWholeImageSize = guard.header.biSizeImage;
    RasterFormats.SavePartTop = top;
    RasterFormats.SavePartLeftByte = span.First;

    // The dialog already sees the part's header. Cancelling it returns through the guard, which
    // restores the raster.
    if (BrowseSaveRasterFile(window) != 0) return -1;
    // Taken after the dialog, which settles the name, and before the writer runs, so a changed
    // stamp can only show this save.
    const FileStamp before = StampOf(RasterFormats.RasterSaveName);
    const int result = SaveRasterFile(window);
    // A writer that refuses a part may still report success; only a file written is "saved".
    if (result != 0 || !(StampOf(RasterFormats.RasterSaveName) != before)) return -1;
    // The document keeps its names and its saved state, since only a part of it was written.
    ShowStatusMessage("Raster file saved");
    return 0;
}

int CloseRasterDocumentCommand(WindowHandle window) {
    return CloseRasterDocument(window) == 0 ? 0 : -1;
}

// Decides from the title's extension whether the entry is a raster or a drawing, closes what is
// open and opens it without a file dialog. An empty slot, or an extension of neither kind, fails
// before anything is closed.
int OpenRecentFileCommand(WindowHandle window, int commandId) {
    const RecentFileEntry* entry = nullptr;
    for (const RecentFileEntry& e : ApplicationDefaults.RecentFileList)
        if (e.CommandId == commandId) entry = &e;
    if (entry == nullptr || entry->FullPath.empty()) return -1;
    // A copy, so that closing and opening documents may change the recent-file list without
    // altering the entry in use.
    const RecentFileEntry chosen = *entry;
    const std::string title =
        chosen.DisplayName.empty() ? platform::system::FileNamePart(chosen.FullPath) : chosen.DisplayName;
    if (!RasterTypeTagOf(title).starts_with("XXX")) {
        // Both documents close through their questions: nothing unsaved is dropped.
        if (Shell.VectorOpen == 1 && CloseVectorDocument(window) != 0) return -1;
        // If this close is cancelled, the drawing closed just before stays closed.
        if (Shell.RasterOpen == 1 && CloseRasterDocument(window) != 0) return -1;
        (void)GetRasterTypeFromName(title);
        RasterDocumentNames.RasterFileTitle = title;
        RasterDocumentNames.RasterFileName = platform::system::NormalizePath(chosen.FullPath);
        const ui::WindowDc dc(window);
        const int result = OpenRasterDocument(window, dc.get());
        if (result == 0) ClearColourPicks();
        ReleaseButton(1);
        return result == 0 ? 0 : -1;
    }
    if (VectorTypeTagOf(title) != "XXX") {
        if (Shell.RasterOpen == 1 && CloseRasterDocument(window) != 0) return -1;
        if (Shell.VectorOpen == 1 && CloseVectorDocument(window) != 0) return -1;
        (void)GetVectorTypeFromName(title);
        // Name, title and tag must be set before the open. The title is held both in VectorFile
        // and in RasterDocumentNames, and the two have to agree.
        SetVectorDocumentName(platform::system::NormalizePath(chosen.FullPath));
        VectorFile.VectorFileTitle = title;
        RasterDocumentNames.VectorFileTitle = title;
        VectorFile.VectorTypeTag = platform::system::FileExtension(title);
        // Tells the open that the file is already chosen. It is cleared straight afterwards, or
        // the next load from the menu would inherit it.
        Documents.FileNameGiven = 1;
        const int result = OpenVectorDocument(window);
        Documents.FileNameGiven = 0;
        // A zero result alone is not enough; the drawing must also be marked as open.
        return result == 0 && Shell.VectorOpen == 1 ? 0 : -1;
    }
    return -1;
}

void RegisterFileRasterCommands() {
    // A raster saved as PDF goes through the PDF writer.
    pdf::InstallPdfWriters();
    RegisterCommandHandler(NewRasterCommand, NewRasterCommandHandler);
    RegisterCommandHandler(LoadRasterCommand, LoadRasterDocumentCommand);
    RegisterCommandHandler(SaveRasterCommand, SaveRasterDocumentCommand);
    RegisterCommandHandler(SaveRasterAsCommand, SaveRasterAsDocumentCommand);
    RegisterCommandHandler(SaveRasterPartAsCommand, SaveRasterPartAsCommandHandler);
    RegisterCommandHandler(CloseRasterCommand, CloseRasterDocumentCommand);
    for (const auto& [id, bits] :
         {std::pair{ColourDepth24BitCommand, 24}, std::pair{ColourDepth8BitCommand, 8},
          std::pair{ColourDepth4BitCommand, 4}, std::pair{ColourDepth1BitCommand, 1}}) {
        // The depth is captured by value because the handler runs long after this loop has ended.
        // The title is refreshed only when the depth really changed hands without an error.
        RegisterCommandHandler(id, [bits = bits](WindowHandle window) {
            const ui::WindowDc dc(window);
            const int result = ChangeColourDepthCommand(dc.get(), bits);
            if (result == 0) UpdateWindowTitle();
            return result == 0 ? 0 : -1;
        });
    }
    for (const auto& [id, minutes] :
         {std::pair{RasterAutoSaveOffCommand, 0}, std::pair{RasterAutoSave10Command, 10},
          std::pair{RasterAutoSave20Command, 20}, std::pair{RasterAutoSave30Command, 30}}) {
        RegisterCommandHandler(id, [id = id, minutes = minutes](WindowHandle window) {
            SetAutoSave(window, minutes, id);
            return 0;
        });
    }
    RegisterCommandHandler(TiffDisplayWarningsCommand, [](WindowHandle w) {
        return Toggle(w, ApplicationDefaults.TiffWarningsOn, TiffDisplayWarningsCommand);
    });
    RegisterCommandHandler(GifUseInterlaceCommand, [](WindowHandle w) {
        return Toggle(w, ApplicationDefaults.GifInterlace, GifUseInterlaceCommand);
    });
    RegisterCommandHandler(PngUseInterlaceCommand, [](WindowHandle w) {
        return Toggle(w, ApplicationDefaults.PngInterlace, PngUseInterlaceCommand);
    });
    RegisterCommandHandler(ColourDisplayWarningCommand, [](WindowHandle w) {
        // The flag means that the warning is off, so the item is checked while the flag is 0.
        return Toggle(w, ApplicationDefaults.ColourWarningOff, ColourDisplayWarningCommand, false);
    });
    RegisterCommandHandler(JpegPhotoQualityCommand,
                           [](WindowHandle w) { return OptionDialog(w, "JPEGQuality", JpegQualityDlgProc); });
    RegisterCommandHandler(PngCompressionCommand, [](WindowHandle w) {
        return OptionDialog(w, "PNGCompression", PngCompressionDlgProc);
    });
    RegisterCommandHandler(PngFiltersCommand,
                           [](WindowHandle w) { return OptionDialog(w, "PNGFilters", PngFiltersDlgProc); });
    // Relies on the recent-file ids being consecutive. Each handler keeps its own id and looks the
    // entry up when it runs, so a changed list needs no new registration.
    for (int id = RecentFile1Command; id <= RecentFile4Command; ++id)
        RegisterCommandHandler(id, [id](WindowHandle window) { return OpenRecentFileCommand(window, id); });
}
