// About, help and the opening of documents and programs.
#include "shell/commands/about_help_commands.h"

#include "platform/ui/common_dialogs.h"

#include "core/raster/new_raster_dialogs.h"
#include "core/raster/state.h"
#include "core/settings/program_data.h"
#include "core/settings/settings_hooks.h"
#include "core/settings/state.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/mapping.h"
#include "platform/gdi/objects.h"
#include "platform/system/paths.h"
#include "platform/system/process.h"
#include "platform/text/text.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "resources/version_text.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/main_window.h"
#include "shell/app/state.h"
#include "shell/bars/status_bar.h"
#include "vector_formats/export_dialogs.h"
#include "view/display/main_layout.h"
#include "view/display/state.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

using platform::gdi::DcHandle;
using platform::gdi::Rect;
using platform::ui::WindowHandle;
namespace gdi = platform::gdi;
namespace ui = platform::ui;

// Paints the About picture directly onto the main window, shows help pages by context number, and
// opens documents or programs, turning failures into message boxes. AboutShown ties the About
// parts together: the command sets it after painting, the PaintOverView hook paints again while it
// is 1, and RemoveAboutScreen does nothing unless it is 1. Help requests from menus and dialogs
// all end in ShowHelpTopic, which turns a context into a file and an anchor through the HelpTopics
// table. The opening functions reduce each outcome to a number, and the two problem-text functions
// word it. RegisterAboutHelpCommands must run before the commands, hooks and Help buttons reach
// this code.
AboutHelpState AboutHelp;

void ResetAboutHelpState() {
    AboutHelp = {};
}

namespace {

// The view area in client pixels, as the main layout places it.
Rect ViewAreaRect(WindowHandle window) {
    // The result is in client pixels, so it is only valid on a DC with MM_TEXT mapping and zero
    // origins; the painting functions here set those first.
    Rect client;
    ui::GetClientRect(window, &client);
    const ViewMappingStateRecord& m = ViewMappingState;
    Rect area{m.ViewArea.x, m.ToolbarHeight + m.ViewArea.y, client.right - MainLayout.ScrollBarWidth,
              client.bottom - MainLayout.ColourBarHeight - StatusBarHeight - MainLayout.ScrollBarHeight};
    // In a window smaller than its bars the subtraction would put right before left or bottom
    // above top. Such an area becomes empty instead of inverted.
    if (area.right < area.left) area.right = area.left;
    if (area.bottom < area.top) area.bottom = area.top;
    return area;
}

int AboutCommandHandler(WindowHandle window) {
    // The capture comes before the logo is painted, so whatever it takes from the window cannot
    // contain the logo.
    CaptureViewToBuffer(window);
    ShowAboutScreen(window);
    // Set even when ShowAboutScreen returned early for want of a logo, so that RemoveAboutScreen
    // still clears the prompt written below.
    AboutHelp.AboutShown = 1;
    ShowStatusPrompt("Click mouse button to remove About-Morvanta");
    return 0;
}

int UserManualCommandHandler(WindowHandle window) {
    // Context 0 is the start page. ShowHelpTopic has already told the user about a failure, so -1
    // only reports it to the command's caller.
    return ShowHelpTopic(window, 0) ? 0 : -1;
}

// Quotes that would group a command line's words mean nothing to a program started by argv.
std::string WithoutQuotes(std::string text) {
    // Strips one pair, and only when both ends are quotes: "a b" in quotes becomes a b, while a
    // single quote character on its own is too short and stays.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
}

// The part of a file name after its first "." (empty without one).
std::string ExtensionAfterFirstDot(const std::string& file) {
    // The folder part is dropped first so that a dot in a folder name does not count.
    // "scan.tar.gz" gives "tar.gz", not "gz".
    const std::string name = std::filesystem::path(file).filename().string();
    const size_t dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string Resolved(const std::string& file, const std::string& directory) {
    // A path from the root is left alone, and so is an empty name, which would otherwise turn into
    // the directory itself.
    if (file.empty() || file.front() == '/' || directory.empty()) return file;
    return platform::system::JoinPath(directory, file);
}

intptr_t WarningFindExecutableDlgProc(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    if (message == ui::WM_INITDIALOG) {
        // The text comes from Shell.MessageBuffer, so the caller has to fill it before it opens
        // the dialog.
        ui::SetDlgItemText(dialog, 1009, Shell.MessageBuffer);
        return 1;
    }
    if (message != ui::WM_COMMAND) return 0;
    switch (ui::LoWord(wParam)) {
    // Buttons 1 and 2 close the dialog alike, both with the answer 1; FindDocumentProgram ignores
    // that answer.
    case 1:
    case 2:
        ui::EndDialog(dialog, 1);
        return 1;
    // Help leaves the dialog open, and the help window gets the dialog, not the main window, as
    // its window.
    case 3:
        (void)ShowHelpTopic(dialog, 3560);
        return 1;
    default:
        return 0;
    }
}

} // namespace

std::string AboutVersionLine() {
    return resources::AboutVersionLine(ApplicationDefaults.StandardDefaultsLoaded == 1);
}

void ShowAboutScreen(WindowHandle window) {
    const gdi::BitmapHandle logo = Startup.LogoBitmap;
    const gdi::BitmapInfoBlock* info = logo ? gdi::GetDibInfo(logo) : nullptr;
    // Without a loaded logo nothing is painted and AboutScreenRect keeps its old value.
    if (!info) return;
    const ui::WindowDc windowDc(window);
    const DcHandle dc = windowDc.get();
    if (!dc) return;
    // A DIB stored top-down has a negative height, hence the absolute value.
    const int width = info->bmiHeader.biWidth, height = std::abs(info->bmiHeader.biHeight);
    Rect client;
    ui::GetClientRect(window, &client);
    // The extra 25 moves the picture about 12 pixels left of centre: in a client 1000 wide a logo
    // of 475 starts at (1000 - 475 - 25) / 2 = 250 instead of 262.
    const int x = (client.right - width - 25) / 2, y = (client.bottom - height) / 2;
    // This is the whole logo, including parts that the clipping below may cut off.
    AboutHelp.AboutScreenRect = Rect{x, y, x + width, y + height};
    // The saved state brings back mapping, origins, clipping, font and colours in one step at the
    // end, so every change below must stay between SaveDC and RestoreDC.
    const int saved = gdi::SaveDC(dc);
    gdi::SetMapMode(dc, gdi::MM_TEXT);
    gdi::SetWindowOrgEx(dc, 0, 0, nullptr);
    gdi::SetViewportOrgEx(dc, 0, 0, nullptr);
    // The old clip region goes first because IntersectClipRect can only shrink what is there. The
    // new clip keeps a logo larger than the view off the bars and scroll bars.
    gdi::SelectClipRgn(dc, {});
    const Rect area = ViewAreaRect(window);
    gdi::IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    const DcHandle memory = gdi::CreateCompatibleDc(dc);
    if (memory) {
        const gdi::BitmapHandle old = gdi::SelectObject(memory, logo);
        gdi::BitBlt(dc, x, y, width, height, memory, 0, 0, gdi::SRCCOPY);
        // The logo is taken out of the memory DC before that DC is deleted; the bitmap still
        // belongs to Startup and is needed for the next painting.
        gdi::SelectObject(memory, old);
        gdi::DeleteDc(memory);
    }
    if (StatusBar.CoordinatesFont) gdi::SelectObject(dc, StatusBar.CoordinatesFont);
    gdi::SetTextColor(dc, gdi::Rgb(209, 210, 230));
    gdi::SetBkColor(dc, PixelAccess.PaperColor);
    // Transparent mode lets the picture show between the letters. The text position is counted
    // from the logo's corner, so it moves along with the logo.
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    platform::text::TextOut(dc, x + 255, y + 103, AboutVersionLine());
    gdi::RestoreDC(dc, saved);
}

void RemoveAboutScreen(WindowHandle window) {
    // Makes repeated calls harmless: without the flag neither the view nor the status message is
    // touched.
    if (AboutHelp.AboutShown != 1) return;
    // With a document open the area is only invalidated, without erasing, and the document's next
    // paint covers the logo. Without one there is no picture to come back, so the area is painted
    // grey at once.
    if (Shell.RasterOpen == 1 || Shell.VectorOpen == 1) {
        const Rect area = ViewAreaRect(window);
        ui::InvalidateRect(window, &area, false);
    } else if (const ui::WindowDc windowDc(window); windowDc.get()) {
        const DcHandle dc = windowDc.get();
        const int saved = gdi::SaveDC(dc);
        gdi::SetMapMode(dc, gdi::MM_TEXT);
        gdi::SetWindowOrgEx(dc, 0, 0, nullptr);
        gdi::SetViewportOrgEx(dc, 0, 0, nullptr);
        gdi::SelectClipRgn(dc, {});
        const Rect area = ViewAreaRect(window);
        if (ViewRepaint.GreyPen) gdi::SelectObject(dc, ViewRepaint.GreyPen);
        // Rectangle fills with the selected brush and outlines with the selected pen. The brush is
        // a stock object and must not be deleted.
        gdi::SelectObject(dc, gdi::GetStockObject(gdi::GRAY_BRUSH));
        gdi::Rectangle(dc, area.left, area.top, area.right, area.bottom);
        gdi::RestoreDC(dc, saved);
    }
    ShowStatusMessage("");
    // Were the flag left at 1, the PaintOverView hook would bring the logo back at the next paint
    // of an empty view.
    AboutHelp.AboutShown = 0;
}

const std::vector<HelpTopic>& HelpTopics() {
    // Built once, at the first call. The entry for context 0 must stay first, because HelpPageFor
    // falls back on the front of the table; the order of the others matters only if a context is
    // entered twice, when the first one wins.
    static const std::vector<HelpTopic> topics{
        {0, "index.html"},
        // Files: formats, new documents, PDF import, statistics
        {1, "files.html#opening"},
        {14, "files.html#quality"},
        {502, "files.html#colour"},
        {2517, "files.html#colour"},
        {2518, "files.html#colour"},
        {5521, "files.html#colour"},
        {7, "files.html#new"},
        {6014, "files.html#new"},
        {61, "files.html#statistics"},
        {3520, "files.html#pdf"},
        {2600, "files.html#pdf"},
        {3560, "index.html#programs"},
        // Vectorization
        {5503, "vectorize.html#settings"},
        {3007, "vectorize.html#results"},
        {5502, "vectorize.html#scanline"},
        {6009, "vectorize.html#picture"},
        // Export
        {118, "export.html#scale"},
        {3503, "export.html#options"},
        {6015, "export.html#options"},
        {3530, "export.html#pdf"},
        // Cleanup filters
        {54, "filters.html#speckles"},
        {55, "filters.html#speckles"},
        {58, "filters.html#thicken"},
        {2009, "filters.html#thicken"},
        {56, "filters.html#thin"},
        {252, "filters.html#thin"},
        {17, "filters.html#thin"},
        {6008, "filters.html#segment"},
        {6010, "filters.html#edges"},
        {2068, "filters.html#threshold"},
        // Raster editing and colour
        {15, "raster_edit.html#rotate"},
        {6011, "raster_edit.html#rotate"},
        {6012, "raster_edit.html#scale"},
        {3550, "raster_edit.html#border"},
        {3002, "raster_edit.html#warp"},
        {211, "raster_edit.html#colours"},
        {6016, "raster_edit.html#colours"},
        {51, "raster_edit.html#brightness"},
        {52, "raster_edit.html#brightness"},
        {2065, "raster_edit.html#brightness"},
        {3009, "raster_edit.html#text"},
        // Vector editing
        {6013, "vector_edit.html#transform"},
        // Text recognition
        {184, "text.html#training"},
        {180, "text.html#training"},
        {3008, "text.html#training"},
        {209, "text.html#training"},
        {96, "text.html#settings"},
        {47, "text.html#dictionary"},
        {2503, "text.html#areas"},
        {2501, "text.html#editing"},
        // Scanning, batch runs
        {2519, "scanning.html#scanners"},
        {2520, "scanning.html#scanners"},
        {255, "batch.html#folders"},
    };
    return topics;
}

std::string HelpPageFor(int context) {
    // A plain search from the front: 6016 gives "raster_edit.html#colours", while a context
    // missing from the table gives "index.html".
    for (const HelpTopic& topic : HelpTopics())
        if (topic.context == context) return topic.page;
    return HelpTopics().front().page;
}

std::string HelpDirectory() {
    return platform::system::JoinPath(InstalledDataDirectory(), "help");
}

bool ShowHelpTopic(WindowHandle window, int context) {
    const std::string page = HelpPageFor(context);
    // The anchor has to be cut off before the file is looked for. "files.html#pdf" has its "#" at
    // 10, giving the file "files.html" and the anchor "pdf". Without "#" find returns npos, and
    // substr(0, npos) is the whole name.
    const size_t hash = page.find('#');
    const std::string file = platform::system::JoinPath(HelpDirectory(), page.substr(0, hash));
    if (!platform::system::FileExists(file)) {
        ShowMessage2(file, "The help page was not found.", "Morvanta Help");
        return false;
    }
    if (ui::ShowHelpPage(window, file, hash == std::string::npos ? std::string() : page.substr(hash + 1)))
        return true;
    ShowMessage2(file, "The help page could not be shown.", "Morvanta Help");
    return false;
}

std::string ShellOpenProblemText(int result) {
    // The codes follow the ShellExecute convention, where values up to 32 are failures.
    // OpenDocumentWithShell itself produces 2, 3, 11 and 31; other values fall to their own text
    // or the default.
    switch (result) {
    case 0: return "The system is out of memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied access to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .exe file is invalid.";
    case 26: return "A sharing violation occurred.";
    case 27: return "The file name association is incomplete or invalid.";
    case 28: return "The DDE transaction could not be completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30: return "The DDE transaction could not be completed because other DDE transactions were being processed.";
    case 31: return "There is no association for the specified file type.";
    case 32: return "The specified dynamic-link library was not found.";
    default: return "Unspecified problem.";
    }
}

std::string FindProgramProblemText(int result, const std::string& file) {
    switch (result) {
    case 0: return "The system is out of memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 11: return "The .exe file is invalid.";
    // Names the extension as the user typed it, counted from the first dot of the file name.
    case 31: return "There is no association for the specified file type - " + ExtensionAfterFirstDot(file);
    default: return "Unspecified problem.";
    }
}

int OpenDocumentWithShell(WindowHandle window, const std::string& verb, const std::string& file,
                          const std::string& parameters, const std::string& directory, int showCommand) {
    (void)verb; // "open" is the one verb the program uses
    (void)showCommand;
    // Starts as success, since anything above 32 counts as opened; each failing branch below
    // overwrites it with its reason.
    int result = 33;
    // An address with "://" is not a path, so it skips the directory, existence and program tests
    // and goes straight to OpenDocument.
    const bool url = file.find("://") != std::string::npos;
    const std::string path = url ? file : Resolved(file, directory);
    // The directory is tested before the file. A missing directory would make the file missing
    // too, and the user would read reason 2 instead of the more exact 3.
    if (!url && !directory.empty() && !platform::system::DirectoryExists(directory))
        result = 3;
    else if (!url && !std::filesystem::exists(path))
        result = 2;
    else if (!url && platform::system::IsExecutableFile(path)) {
        // The parameters are passed as one argument, spaces included, and are not split into
        // words. Empty parameters, or a bare pair of quotes, add no argument.
        std::vector<std::string> argv{path};
        if (!WithoutQuotes(parameters).empty()) argv.push_back(WithoutQuotes(parameters));
        if (!platform::system::StartProgram(argv, false).started) result = 11;
    } else if (!platform::system::OpenDocument(path))
        result = 31;
    if (result > 32) return 1;
    ui::MessageBox(window, ShellOpenProblemText(result), "Morvanta Problem Browsing File",
                   ui::MB_OK | ui::MB_ICONWARNING);
    return 0;
}

int FindDocumentProgram(const std::string& file, const std::string& directory, std::string* program) {
    // Starts at 31, the reason for a file that exists but is no program: that case matches no
    // branch below and falls through to the message.
    int result = 31;
    const std::string path = Resolved(file, directory);
    if (!directory.empty() && !platform::system::DirectoryExists(directory))
        result = 3;
    else if (!std::filesystem::exists(path))
        result = 2;
    else if (platform::system::IsExecutableFile(path)) {
        // The caller may pass null when only the answer matters. On failure *program is left
        // untouched.
        if (program) *program = path;
        return 1;
    }
    const std::string text = FindProgramProblemText(result, file);
    std::string extension = ExtensionAfterFirstDot(file);
    // Lower case makes the test for "eml" below ignore case, so "MAIL.EML" matches. The lambda
    // takes unsigned char because tolower is undefined for negative values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (result == 31 && extension.find("eml") != std::string::npos) {
        // The buffer is filled before the dialog opens, because the dialog procedure copies it
        // while handling WM_INITDIALOG. This dialog is used instead of the plain box since it has
        // a Help button.
        Shell.MessageBuffer = text;
        (void)ui::DialogBox("WarningFindExecutable", Shell.MainWindowHandle, &WarningFindExecutableDlgProc);
    } else {
        ui::MessageBox(Shell.MainWindowHandle, text, "Morvanta Problem Browsing File",
                       ui::MB_OK | ui::MB_ICONWARNING);
    }
    return 0;
}

void RegisterAboutHelpCommands() {
    RegisterCommandHandler(AboutCommand, &AboutCommandHandler);
    RegisterCommandHandler(UserManualCommand, &UserManualCommandHandler);
    Interfaces().RemoveAboutScreen = [](WindowHandle window) { RemoveAboutScreen(window); };
    // Over the empty view the screen stays until the next press, also when the window is painted
    // again meanwhile (a window just shown gets its first paint after the command); a document's
    // repaint covers it as the view's picture.
    Interfaces().PaintOverView = [](WindowHandle window) {
        if (AboutHelp.AboutShown == 1 && Shell.RasterOpen != 1 && Shell.VectorOpen != 1) ShowAboutScreen(window);
    };
    // The settings hook passes its own dialog on to the help window. The two handlers after it
    // receive only a context, so they use the main window.
    SettingsHooks().ShowHelp = [](WindowHandle dialog, int context) { (void)ShowHelpTopic(dialog, context); };
    SetDialogHelpHandler([](unsigned context) { (void)ShowHelpTopic(Shell.MainWindowHandle, int(context)); });
    SetExportDialogHelpHandler(
        [](unsigned context) { (void)ShowHelpTopic(Shell.MainWindowHandle, int(context)); });
}
