// Common-dialog requests with the headless fallback, file filters, and the clipboard.
#include "platform/ui/common_dialogs.h"

#include "platform/gdi/dib.h"
#include "platform/system/paths.h"
#include "platform/system/process.h"
#include "platform/ui/display_services.h"
#include "platform/ui/print_job.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace platform::ui {

namespace {

// Passes dialog requests to installable backend functions and keeps a clipboard that can be shared
// with the desktop. A file dialog gets a starting folder, runs the backend, has its names
// completed, and then leaves its folder for the next one; a dialog without a backend reports
// cancel. The clipboard state holds its own copy or fetched content, which the reading functions
// refresh from the desktop first. Changing the clipboard needs OpenClipboard first, while reading
// does not.
CommonDialogBackend& Backend() {
    static CommonDialogBackend backend;
    return backend;
}

// No backend, no user: Cancel is the expected answer and no problem worth a word.
bool Cancelled(const char*) {
    return false;
}

// The folder of the last file chosen in an open or save dialog: a dialog that names no folder of
// its own starts there, as the system's dialogs do, rather than in the program's start folder.
std::string& LastFolder() {
    static std::string folder;
    return folder;
}

void StartInLastFolder(FileDialogRequest& request) {
    if (!request.initialDirectory.empty() || LastFolder().empty()) return;
    if (request.fileName.find('/') != std::string::npos) return; // the name carries its folder
    request.initialDirectory = LastFolder();
}

// A bare file name has no folder part and leaves the remembered folder as it was.
void NoteChosenFolder(const FileDialogRequest& request) {
    const std::string folder = system::DirectoryPart(request.fileName);
    if (!folder.empty()) LastFolder() = folder;
}

// A default extension is added when the chosen name has none, as the save dialog does.
void Complete(FileDialogRequest& request) {
    // The dot is added here, so the default extension comes without one: "plan" with "txt" becomes
    // "plan.txt", while "plan.bmp" stays.
    if (!request.defaultExtension.empty() && system::FileExtension(request.fileName).empty() &&
        !request.fileName.empty())
        request.fileName += "." + request.defaultExtension;
    // A backend may fill in only the single name or only the list; each supplies the other. This
    // follows the extension step so that the list receives the completed name.
    if (request.fileNames.empty() && !request.fileName.empty())
        request.fileNames.push_back(request.fileName);
    else if (!request.fileNames.empty() && request.fileName.empty())
        request.fileName = request.fileNames.front();
}

// The state owns `bitmap` and deletes it when it is replaced or emptied. `text` is optional so
// that an empty string on the clipboard differs from no text.
struct ClipboardState {
    bool open = false;
    gdi::BitmapHandle bitmap;
    std::optional<std::string> text;
    ClipboardBackend backend;
};

ClipboardState& Clip() {
    static ClipboardState state;
    return state;
}

gdi::BitmapHandle CopyBitmap(gdi::BitmapHandle source) {
    const gdi::BitmapInfoBlock* info = gdi::GetDibInfo(source);
    const uint8_t* bits = gdi::GetDibBits(source);
    if (!info || !bits) return {};
    uint8_t* copyBits = nullptr;
    gdi::BitmapHandle copy = gdi::CreateDibSection(gdi::DcHandle{}, *info, &copyBits);
    if (!copy || !copyBits) return {};
    // The height is negative for a top-down section, so -16 still means 16 rows; it is widened
    // first because the lowest 32-bit value has no positive counterpart.
    uint64_t rows = uint64_t(std::llabs(int64_t(info->bmiHeader.biHeight)));
    std::memcpy(copyBits, bits, size_t(uint64_t(gdi::GetDibStride(source)) * rows));
    return copy;
}

} // namespace

// Splits at '|' or NUL and pairs the parts: "Text|*.txt|All|*.*" gives two filters. A last part
// without a partner is dropped, and so is a pair with an empty description.
std::vector<FileFilter> ParseFileFilter(const std::string& filterText) {
    std::vector<FileFilter> filters;
    std::vector<std::string> parts;
    std::string current;
    for (char c : filterText) {
        if (c == '|' || c == '\0') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // Text that does not end in a separator still has its last part waiting here.
    if (!current.empty()) parts.push_back(current);
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].empty()) filters.push_back(FileFilter{parts[i], parts[i + 1]});
    return filters;
}

// Forgets only the remembered folder; the installed backend stays.
void ResetCommonDialogs() {
    LastFolder().clear();
}

void SetCommonDialogBackend(CommonDialogBackend backend) {
    Backend() = std::move(backend);
}

bool ShowHelpPage(WindowHandle owner, const std::string& file, const std::string& anchor) {
    return Display().ShowHelpPage(owner, file, anchor);
}

bool GetOpenFileName(FileDialogRequest& request) {
    // Names left from an earlier use of the request would otherwise survive Complete and be taken
    // for this choice.
    request.fileNames.clear();
    if (!Backend().open) return Cancelled("Open");
    StartInLastFolder(request);
    if (!Backend().open(request)) return false;
    Complete(request);
    // Checked after Complete, so the name is tested with its default extension, and before the
    // folder is noted, so a missing file does not move the next dialog's start.
    if ((request.flags & OFN_FILEMUSTEXIST) && !system::FileExists(request.fileName)) return false;
    NoteChosenFolder(request);
    return !request.fileName.empty();
}

bool GetSaveFileName(FileDialogRequest& request) {
    request.fileNames.clear();
    if (!Backend().save) return Cancelled("Save As");
    StartInLastFolder(request);
    if (!Backend().save(request)) return false;
    Complete(request);
    NoteChosenFolder(request);
    return !request.fileName.empty();
}

bool PrintDlg(PrintRequest& request) {
    // Cleared first so that a cancelled dialog cannot hand back a context from an earlier call.
    request.dc = {};
    if (!Backend().print) return Cancelled("Print");
    if (!Backend().print(request)) return false;
    // Without PD_RETURNDC, success leaves `dc` null; with it, the result depends on the printer
    // context being made.
    if (!(request.flags & PD_RETURNDC)) return true;
    request.dc = CreatePrinterDc(request);
    return bool(request.dc);
}

bool ChooseFont(FontRequest& request) {
    return Backend().font ? Backend().font(request) : Cancelled("Font");
}

bool ChooseColor(ColorRequest& request) {
    return Backend().color ? Backend().color(request) : Cancelled("Color");
}

bool BrowseForFolder(FolderRequest& request) {
    return Backend().folder ? Backend().folder(request) : Cancelled("Browse For Folder");
}

namespace {
// What another program put on the desktop's clipboard replaces what this one had there.
void FetchFromDesktop() {
    ClipboardState& c = Clip();
    if (!c.backend.fetch) return;
    gdi::BitmapHandle bitmap;
    std::string text;
    bool isText = false;
    // When the fetch reports nothing, the content held here stays valid.
    if (!c.backend.fetch(&bitmap, &text, &isText)) return;
    if (c.bitmap) gdi::DeleteObject(c.bitmap);
    // The fetched bitmap becomes the state's own. Desktop content is either text or a bitmap, so
    // the other kind is dropped.
    c.bitmap = isText ? gdi::BitmapHandle{} : bitmap;
    if (isText)
        c.text = text;
    else
        c.text.reset();
}
} // namespace

void SetClipboardBackend(ClipboardBackend backend) {
    Clip().backend = std::move(backend);
}

bool OpenClipboard(WindowHandle) {
    // One flag serves the whole program and does not nest: a second open fails until
    // CloseClipboard.
    if (Clip().open) return false;
    Clip().open = true;
    return true;
}

bool CloseClipboard() {
    bool was = Clip().open;
    Clip().open = false;
    return was;
}

bool EmptyClipboard() {
    ClipboardState& c = Clip();
    if (!c.open) return false;
    if (c.bitmap) gdi::DeleteObject(c.bitmap);
    c.bitmap = {};
    c.text.reset();
    if (c.backend.publishEmpty) c.backend.publishEmpty();
    return true;
}

bool SetClipboardBitmap(gdi::BitmapHandle bitmap) {
    ClipboardState& c = Clip();
    if (!c.open) return false;
    // Copied before the old bitmap is deleted, so a failed copy leaves the clipboard unchanged and
    // the caller keeps its own handle. Text already held stays until EmptyClipboard.
    gdi::BitmapHandle copy = CopyBitmap(bitmap);
    if (!copy) return false;
    if (c.bitmap) gdi::DeleteObject(c.bitmap);
    c.bitmap = copy;
    if (c.backend.publishBitmap) c.backend.publishBitmap(copy);
    return true;
}

bool IsClipboardFormatAvailable(unsigned format) {
    FetchFromDesktop();
    const ClipboardState& c = Clip();
    if (format == CF_BITMAP || format == CF_DIB) return bool(c.bitmap);
    if (format == CF_TEXT) return c.text.has_value();
    return false;
}

gdi::BitmapHandle GetClipboardBitmap() {
    FetchFromDesktop();
    // The caller gets a separate copy to delete, which stays usable after the clipboard changes.
    return Clip().bitmap ? CopyBitmap(Clip().bitmap) : gdi::BitmapHandle{};
}

bool GetClipboardText(std::string* text) {
    FetchFromDesktop();
    if (!Clip().text || !text) return false;
    *text = *Clip().text;
    return true;
}

void ResetClipboard() {
    ClipboardState& c = Clip();
    if (c.bitmap) gdi::DeleteObject(c.bitmap);
    // Assigning a fresh state would also clear the backend, so it is moved out and back. The open
    // flag is reset too, and nothing is published to the desktop.
    ClipboardBackend backend = std::move(c.backend); // the backend stays installed
    c = ClipboardState{};
    c.backend = std::move(backend);
}

} // namespace platform::ui
