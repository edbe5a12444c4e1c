// The common dialogs (open, save, print, font, colour, folder) as requests a backend answers, and
// the clipboard. Headless, a request is answered by the next scripted answer of its kind or
// cancelled (and logged to standard error as "Dialog Open: cancelled (no user)").
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/window.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace platform::ui {

struct FileFilter {
    std::string description; // "TIFF Files (*.tif)"
    std::string patterns;    // "*.tif;*.tiff"
};
// "Desc|*.a|Desc 2|*.b;*.c|" (the '|' form; a '\0'-separated string converted by the caller) to entries.
std::vector<FileFilter> ParseFileFilter(const std::string& filterText);

enum : unsigned {
    OFN_READONLY = 0x1,
    OFN_OVERWRITEPROMPT = 0x2,
    OFN_HIDEREADONLY = 0x4,
    OFN_NOCHANGEDIR = 0x8,
    OFN_ALLOWMULTISELECT = 0x200,
    OFN_PATHMUSTEXIST = 0x800,
    OFN_FILEMUSTEXIST = 0x1000,
    OFN_CREATEPROMPT = 0x2000,
    OFN_EXPLORER = 0x80000,
};

// Open and save. In: owner, title, filters, filterIndex (1-based, as Windows), initialDirectory,
// fileName (initial name), defaultExtension ("tif", added when the chosen name has none), flags.
// Out (on true): fileName (full path), fileNames (all chosen, multi-select), filterIndex.
struct FileDialogRequest {
    WindowHandle owner;
    std::string title;
    std::vector<FileFilter> filters;
    int filterIndex = 1;
    std::string initialDirectory;
    std::string fileName;
    std::string defaultExtension;
    unsigned flags = 0;
    std::vector<std::string> fileNames;
};
[[nodiscard]] bool GetOpenFileName(FileDialogRequest& request);
[[nodiscard]] bool GetSaveFileName(FileDialogRequest& request);

enum : unsigned {
    PD_ALLPAGES = 0x0,
    PD_SELECTION = 0x1,
    PD_PAGENUMS = 0x2,
    PD_NOSELECTION = 0x4,
    PD_NOPAGENUMS = 0x8,
    PD_RETURNDC = 0x100,
    PD_PRINTSETUP = 0x40
};
struct PrintRequest {
    WindowHandle owner;
    unsigned flags = 0;
    int fromPage = 1;
    int toPage = 1;
    int minPage = 1;
    int maxPage = 1;
    int copies = 1;
    std::string printerName; // out: the printer chosen
    bool landscape = false;
    int paperWidthMm = 210; // out: the paper of the chosen printer
    int paperHeightMm = 297;
    int dpi = 600;
    // Out: the backend's id of the chosen printer (0 none) and its printable area in dots at
    // `dpi`; with PD_RETURNDC, `dc` is that printer's page context (platform/ui/print_job.h),
    // which the caller frees with DeletePrinterDc.
    int printer = 0;
    int pageWidth = 0;
    int pageHeight = 0;
    int pageOffsetX = 0; // out: where the printable area begins on the paper, in dots
    int pageOffsetY = 0;
    gdi::DcHandle dc;
};
[[nodiscard]] bool PrintDlg(PrintRequest& request);

struct FontRequest {
    WindowHandle owner;
    std::string faceName = "Arial";
    int height = 12; // points
    int weight = 400;
    bool italic = false;
    bool underline = false;
    gdi::ColorRef color = 0;
};
[[nodiscard]] bool ChooseFont(FontRequest& request);

struct ColorRequest {
    WindowHandle owner;
    gdi::ColorRef color = 0;
    std::array<gdi::ColorRef, 16> customColors{};
};
[[nodiscard]] bool ChooseColor(ColorRequest& request);

struct FolderRequest {
    WindowHandle owner;
    std::string title;
    std::string folder; // in: start folder; out: the chosen one
};
[[nodiscard]] bool BrowseForFolder(FolderRequest& request);

// A backend answers requests; a function left empty falls back to the headless script/cancel policy.
struct CommonDialogBackend {
    std::function<bool(FileDialogRequest&)> open;
    std::function<bool(FileDialogRequest&)> save;
    std::function<bool(PrintRequest&)> print;
    std::function<bool(FontRequest&)> font;
    std::function<bool(ColorRequest&)> color;
    std::function<bool(FolderRequest&)> folder;
};
void SetCommonDialogBackend(CommonDialogBackend backend);
// Forgets the folder the open and save dialogs start in (tests).
void ResetCommonDialogs();

// Help pages: an HTML file of the program's help, with the section's anchor ("" for the top),
// shown through the display services (the program's own help window; without a display, the
// desktop's opener). False when the page cannot be shown.
bool ShowHelpPage(WindowHandle owner, const std::string& file, const std::string& anchor);

// Clipboard. Formats the program uses.
enum : unsigned { CF_TEXT = 1, CF_BITMAP = 2, CF_DIB = 8 };
bool OpenClipboard(WindowHandle owner);
bool CloseClipboard();
bool EmptyClipboard(); // only while open
// The clipboard takes a copy of the bitmap (the caller keeps its own); only while open.
bool SetClipboardBitmap(gdi::BitmapHandle bitmap);
bool IsClipboardFormatAvailable(unsigned format);
// A new bitmap (the caller owns it and deletes it with DeleteObject); null when there is none.
gdi::BitmapHandle GetClipboardBitmap();
bool GetClipboardText(std::string* text);
void ResetClipboard(); // tests

// An interactive backend shares the clipboard with the desktop. What the program puts there is
// handed on (publish* get the clipboard's own copy, which they must not keep); what another
// program put there since is fetched before the clipboard is read: fetch fills a new bitmap (the
// clipboard owns it then) or a text and returns true, or returns false when nothing changed.
struct ClipboardBackend {
    std::function<void(gdi::BitmapHandle)> publishBitmap;
    std::function<void(const std::string&)> publishText;
    std::function<void()> publishEmpty;
    std::function<bool(gdi::BitmapHandle* bitmap, std::string* text, bool* isText)> fetch;
};
void SetClipboardBackend(ClipboardBackend backend);

} // namespace platform::ui
