// The About screen over the view, the help pages behind every dialog's Help button, and the
// opening of documents and programs with the reasons when that fails.
#include "core/raster/new_raster_dialogs.h"
#include "core/settings/settings_dialog.h"
#include "core/settings/settings_hooks.h"
#include "platform/gdi/gdi.h"
#include "platform/headless/scripted_user.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/ui/bitmap_resources.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/display_services.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_box.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window_dc.h"
#include "shell/app/command_families.h"
#include "shell/app/main_window.h"
#include "shell/commands/about_help_commands.h"
#include "tests/shell/commands/document_fixture.h"
#include "vector_formats/export_dialogs.h"
#include "vectorize/driver/vect_results_dialog.h"
#include "vectorize/scanline/scanline_tracking.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sys/stat.h>

namespace {

using namespace platform;
using ::testing::HasSubstr;

// A display whose help window records the pages it is asked to show.
class HelpWindowDisplay final : public ui::HeadlessDisplay {
  public:
    // The request is recorded before the outcome is decided, so a page appears in shown even when
    // works is false and the caller is told that it failed.
    bool ShowHelpPage(ui::WindowHandle, const std::string& file, const std::string& anchor) override {
        shown.emplace_back(file, anchor);
        return works;
    }
    std::vector<std::pair<std::string, std::string>> shown;
    bool works = true;
};

// Pages and files handed to the system's document opener are collected in opened_ instead of
// reaching the desktop, and openerWorks_ decides whether the opener reports success.
class AboutHelpTest : public DocumentFixture {
  protected:
    void SetUp() override {
        // The base SetUp clears the command handlers, so the About and Help commands have to be
        // registered after it or their registration would be lost.
        DocumentFixture::SetUp();
        RegisterAboutHelpCommands();
        // The lambda holds this and reads openerWorks_ at each call, so a test can change the
        // answer midway. It must be taken out again before the fixture is destroyed, which
        // TearDown does.
        system::SetDocumentOpener([this](const std::string& target) {
            opened_.push_back(target);
            return openerWorks_;
        });
    }
    // Restores the global state even after a failed ASSERT has left a test early. A display
    // installed by a test lives on that test's stack, so the headless one must replace it before
    // anything else draws or asks.
    void TearDown() override {
        system::SetDocumentOpener({});
        ui::InstallHeadlessDisplay();
        // The logo handle is still set here only if the About test stopped before its own
        // clean-up; that test clears the handle after deleting, so the bitmap is not deleted
        // twice.
        if (Startup.LogoBitmap) gdi::DeleteObject(Startup.LogoBitmap);
        Startup.LogoBitmap = {};
        DocumentFixture::TearDown();
    }
    gdi::ColorRef WindowPixel(int x, int y) {
        const ui::WindowDc dc(window_);
        return gdi::GetPixel(dc.get(), x, y);
    }
    std::vector<std::string> opened_;
    bool openerWorks_ = true;
};

// Goes through showing and removing once for each value of StandardDefaultsLoaded. The second turn
// also proves that the screen can be shown again after it was removed.
TEST_F(AboutHelpTest, TheAboutCommandPaintsTheLogoWithItsVersionLineUntilTheNextClick) {
    struct Case {
        int standardDefaults;
        const char* version;
    };
    for (const Case c : {Case{0, "Version 9.0i"}, Case{1, "Version 9.0t"}}) {
        SCOPED_TRACE(c.version);
        ApplicationDefaults.StandardDefaultsLoaded = c.standardDefaults;
        EXPECT_EQ(AboutVersionLine(), c.version);
        Startup.LogoBitmap = ui::LoadBitmap("BITMAPLOGO_PRO");
        ASSERT_TRUE(Startup.LogoBitmap);
        // The resource's own pixels and size are the reference for both the position of the logo
        // and the colours read back from the window.
        const ui::BitmapResource* logo = ui::FindBitmapResource("BITMAPLOGO_PRO");
        ASSERT_NE(logo, nullptr);

        ASSERT_TRUE(DispatchCommand(window_, AboutCommand));
        EXPECT_EQ(AboutHelp.AboutShown, 1);
        EXPECT_EQ(Status.PromptText, "Click mouse button to remove About-Morvanta");
        // The logo lies centred in the client area, 25 pixels left of the middle, as it was drawn.
        gdi::Rect client;
        ui::GetClientRect(window_, &client);
        const gdi::Rect r = AboutHelp.AboutScreenRect;
        // The 25 is subtracted before halving, so it moves the left edge by about half of that: a
        // client 800 wide and a logo 400 wide give (800 - 400 - 25) / 2 = 187, where plain
        // centring gives 200.
        EXPECT_EQ(r.left, (client.right - logo->width - 25) / 2);
        EXPECT_EQ(r.top, (client.bottom - logo->height) / 2);
        for (const auto& [x, y] : {std::pair{10, 10}, std::pair{60, 100}, std::pair{200, 40}}) {
            // Pixels are three bytes each in the order blue, green, red, with rows from the top
            // and no padding between them. In a logo 400 wide, point (60, 100) starts at byte 100
            // * 400 * 3 + 60 * 3 = 120180.
            const uint8_t* p = &logo->pixels[size_t(y) * logo->width * 3 + size_t(x) * 3];
            EXPECT_EQ(WindowPixel(r.left + x, r.top + y), gdi::Rgb(p[2], p[1], p[0])) << x << "," << y;
        }
        // The version line is written in its light blue where the logo leaves room for it.
        int written = 0;
        // Counts exact matches of the text colour in a box of 85 by 17 pixels, 1445 in total.
        // Asking for more than 20 shows that something was written without tying the test to the
        // shapes of a font.
        for (int y = r.top + 103; y < r.top + 120; ++y)
            for (int x = r.left + 255; x < r.left + 340; ++x)
                written += WindowPixel(x, y) == gdi::Rgb(209, 210, 230);
        EXPECT_GT(written, 20);

        // A press removes it: with no document the view is grey again and the prompt is gone.
        Interfaces().RemoveAboutScreen(window_);
        EXPECT_EQ(AboutHelp.AboutShown, 0);
        // This same point was compared with the logo above, so finding the grey here shows that
        // the view was really repainted and not just marked as removed.
        EXPECT_EQ(WindowPixel(r.left + 60, r.top + 100), gdi::Rgb(128, 128, 128));
        EXPECT_EQ(Status.MessageText, "");
        gdi::DeleteObject(Startup.LogoBitmap);
        Startup.LogoBitmap = {};
    }
}

// The status text is set first as a witness: a removal that ran without checking AboutShown would
// clear it, as the real removal does in the test above.
TEST_F(AboutHelpTest, RemovingTheAboutScreenDoesNothingWhenItIsNotShown) {
    ShowStatusMessage("Completed");
    RemoveAboutScreen(window_);
    EXPECT_EQ(Status.MessageText, "Completed");
    EXPECT_EQ(AboutHelp.AboutShown, 0);
}

// The contexts the dialogs of the program pass to their Help buttons.
TEST_F(AboutHelpTest, EveryHelpContextOpensAnExistingPageAtAnExistingSection) {
    const std::string folder = HelpDirectory();
    // These three contexts come from the dialogs' own headers, the rest from the topic table. A
    // context listed twice does no harm, because each turn starts with an empty opened_.
    std::vector<int> contexts{SettingsHelpContext, VectResultsHelpTopic, ScanLineHelpTopic};
    for (const HelpTopic& topic : HelpTopics())
        contexts.push_back(topic.context);
    for (const int context : contexts) {
        SCOPED_TRACE(context);
        const std::string page = HelpPageFor(context);
        // A page may carry a section: "vectorize.html#settings" has its '#' at 14, so the file is
        // "vectorize.html" and the section "settings". Without a '#', hash is npos and substr(0,
        // npos) keeps the whole name.
        const size_t hash = page.find('#');
        const std::string file = folder + "/" + page.substr(0, hash);
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        if (hash != std::string::npos) {
            EXPECT_THAT(morvanta::test::ReadFileText(file), HasSubstr("id=\"" + page.substr(hash + 1) + "\""));
        }
        opened_.clear();
        EXPECT_TRUE(ShowHelpTopic(window_, context));
        ASSERT_EQ(opened_.size(), 1u);
        // Taking the substring from hash itself, not hash + 1, keeps the '#' that the address
        // needs before its section.
        EXPECT_EQ(opened_[0], "file://" + file + (hash == std::string::npos ? "" : page.substr(hash)));
    }
    // The pages' own links lead to pages that are there.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string text = morvanta::test::ReadFileText(entry.path());
        for (size_t at = text.find("href=\""); at != std::string::npos; at = text.find("href=\"", at + 1)) {
            // The text href=" is six characters long, so the target runs from at + 6 up to the
            // next quote.
            const std::string target = text.substr(at + 6, text.find('"', at + 6) - at - 6);
            // Only the part before '#' is looked up, so the section of a link is not checked. A
            // link to a section of its own page leaves an empty name, which resolves to the folder
            // and passes.
            EXPECT_TRUE(std::filesystem::exists(folder + "/" + target.substr(0, target.find('#'))))
                << entry.path() << " links " << target;
        }
    }
}

TEST_F(AboutHelpTest, HelpButtonsAndTheUserManualReachTheBrowser) {
    ASSERT_TRUE(DispatchCommand(window_, UserManualCommand));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_THAT(opened_[0], ::testing::EndsWith("/index.html"));
    // The dialog families whose Help buttons the shell serves.
    SettingsHooks().ShowHelp(window_, SettingsHelpContext);
    // The list is not cleared between the steps of this test, so the count grows by one with each
    // page opened.
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_THAT(opened_[1], ::testing::EndsWith("/vectorize.html#settings"));
    // An unknown context shows the contents page rather than nothing.
    EXPECT_TRUE(ShowHelpTopic(window_, 987654));
    EXPECT_THAT(opened_.back(), ::testing::EndsWith("/index.html"));
}

// A menu item's words as the user reads them: no '&' marks, no key after the tab, no "..." that
// says a dialog follows.
std::string MenuWords(std::string text) {
    // For example, "&Load...\tCtrl+L" is cut to "&Load...", then loses its mark and its dots to
    // become "Load". Text without a tab is kept whole, since find then returns npos.
    text = text.substr(0, text.find('\t'));
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    while (!text.empty() && (text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

TEST_F(AboutHelpTest, EveryMenuPathTheHelpNamesIsAPathOfTheMenus) {
    // The pages name commands as "<b>File &gt; Raster &gt; Load</b>": each such path must lead
    // through the window's menus, so a reader finds the command where the help says it is.
    const ui::MenuHandle bar = ui::LoadMenu(MainMenuName);
    ASSERT_TRUE(bar);
    // Counts the paths that were checked, so that the test cannot pass merely because the pages
    // were empty or their markup had changed.
    int paths = 0;
    for (const auto& entry : std::filesystem::directory_iterator(HelpDirectory())) {
        if (entry.path().extension() != ".html") continue;
        const std::string text = morvanta::test::ReadFileText(entry.path());
        for (size_t at = text.find("<b>"); at != std::string::npos; at = text.find("<b>", at + 1)) {
            const size_t end = text.find("</b>", at);
            const std::string bold = text.substr(at + 3, end - at - 3);
            // Bold text without a separator is ordinary emphasis and not a menu path.
            if (bold.find(" &gt; ") == std::string::npos) continue;
            ++paths;
            ui::MenuHandle menu = bar;
            std::string rest = bold, walked;
            bool found = true;
            // Each turn takes one step off rest and looks it up in the current menu. The walk ends
            // when the steps run out or at the first one not found, and walked then shows how far
            // it came.
            while (found && !rest.empty()) {
                const size_t sep = rest.find(" &gt; ");
                const std::string step = rest.substr(0, sep);
                // The separator " &gt; " is six characters long, so "File &gt; Raster &gt; Load"
                // leaves "Raster &gt; Load" after the first step.
                rest = sep == std::string::npos ? "" : rest.substr(sep + 6);
                found = false;
                for (int i = 0; i < ui::GetMenuItemCount(menu) && !found; ++i) {
                    if (MenuWords(ui::GetMenuString(menu, unsigned(i), ui::MF_BYPOSITION)) != step) continue;
                    found = true;
                    walked += (walked.empty() ? "" : " > ") + step;
                    // The submenu is entered only while steps remain, as the last one may be a
                    // plain command. Replacing menu inside the loop is harmless, because found
                    // ends the loop before i is used on the new menu.
                    if (!rest.empty()) menu = ui::GetSubMenu(menu, i);
                }
            }
            EXPECT_TRUE(found) << entry.path().filename() << ": \"" << bold << "\" is not a menu path (found \""
                               << walked << "\")";
        }
    }
    EXPECT_GT(paths, 0) << "no menu paths read from the help";
    // F1 is the OCR rotation key here, not Help: no text of the program may send the user to it.
    const ui::DialogTemplate* notice = ui::FindDialogTemplate("VECTRESULTS");
    ASSERT_NE(notice, nullptr);
    for (const auto& control : notice->controls)
        EXPECT_EQ(control.text.find("F1"), std::string_view::npos) << control.text;
    // This menu was loaded for the test and belongs to no window, so nothing else would free it.
    ui::DestroyMenu(bar);
}

// With a display that can show help, the page goes there as a separate file and section, and the
// document opener is left alone.
TEST_F(AboutHelpTest, HelpGoesToTheProgramsHelpWindowAndSaysSoWhenAPageCannotBeShown) {
    HelpWindowDisplay display;
    ui::InstallDisplayServices(display);
    auto& shown = display.shown;
    bool& viewerWorks = display.works;
    EXPECT_TRUE(ShowHelpTopic(window_, SettingsHelpContext));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0].first, ::testing::EndsWith("/vectorize.html"));
    EXPECT_EQ(shown[0].second, "settings");
    EXPECT_TRUE(opened_.empty()) << "the desktop's opener was asked as well";

    viewerWorks = false;
    ui::ClearMessageBoxLog();
    EXPECT_FALSE(ShowHelpTopic(window_, SettingsHelpContext));
    // The local display must be uninstalled before it goes out of scope; doing it ahead of the
    // ASSERT covers an early return as well.
    ui::InstallHeadlessDisplay();
    ASSERT_FALSE(ui::MessageBoxLog().empty()) << "a page not shown and nothing said";
    EXPECT_EQ(ui::MessageBoxLog().back().caption, "Morvanta Help");
    EXPECT_THAT(ui::MessageBoxLog().back().text, HasSubstr("could not be shown"));
}

TEST_F(AboutHelpTest, AFileIsHandedToTheOpenerWholeAndAProgramGetsItsParameterAsOneArgument) {
    // Spaces and both kinds of quotes in the name would expose a command line that is split or
    // quoted wrongly on the way.
    const std::string file = work_ / "a drawing 'with' \"quotes\".dxf";
    morvanta::test::WriteFileText(file, "0\nEOF\n");
    EXPECT_EQ(OpenDocumentWithShell(window_, "open", file, "", "", ui::SW_SHOWNORMAL), 1);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], file);

    // A program of our own records the arguments it was started with.
    const std::string record = work_ / "arguments.txt";
    const std::string program = work_ / "cad program";
    // The record appears whole (renamed into place), so the wait below never reads it half written.
    morvanta::test::WriteFileText(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record +
                                               ".part' && mv '" + record + ".part' '" + record + "'\n");
    ::chmod(program.c_str(), 0755);
    std::string found;
    ASSERT_EQ(FindDocumentProgram(program, "", &found), 1);
    EXPECT_EQ(found, program);
    EXPECT_EQ(OpenDocumentWithShell(window_, "open", program, "\"" + file + "\"", "", ui::SW_SHOWNORMAL), 1);
    // The call does not wait for the program to end, so the record is polled for at most 500 * 10
    // ms, about five seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
        platform::system::Sleep(10);
    // The script writes one line per argument, so a single line equal to the name proves that it
    // arrived undivided with its inner quotes intact.
    EXPECT_EQ(morvanta::test::ReadFileText(record), file + "\n");
}

TEST_F(AboutHelpTest, FailuresToOpenNameTheirReason) {
    const std::string existing = work_ / "letter.txt";
    morvanta::test::WriteFileText(existing, "x");
    struct Case {
        std::string file;
        std::string directory;
        bool openerWorks;
        const char* reason;
    };
    // The second case names a missing folder, and its reason speaks of the path and not of the
    // file. The third file exists, so only the opener's refusal can make it fail.
    const std::vector<Case> cases{
        {(work_ / "missing.dxf"), "", true, "The specified file was not found."},
        {"x.dxf", (work_ / "no such folder"), true, "The specified path was not found."},
        {existing, "", false, "There is no association for the specified file type."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ui::ClearMessageBoxLog();
        openerWorks_ = c.openerWorks;
        EXPECT_EQ(OpenDocumentWithShell(window_, "open", c.file, "", c.directory, ui::SW_SHOWNORMAL), 0);
        ASSERT_EQ(ui::MessageBoxLog().size(), 1u);
        EXPECT_EQ(ui::MessageBoxLog()[0].text, c.reason);
        EXPECT_EQ(ui::MessageBoxLog()[0].caption, "Morvanta Problem Browsing File");
    }
    // A code without a text of its own gets the general wording.
    EXPECT_EQ(ShellOpenProblemText(99), "Unspecified problem.");
}

TEST_F(AboutHelpTest, AFileNoProgramOpensNamesItsExtensionAndAMailMessageGetsTheWarningDialog) {
    const std::string drawing = work_ / "plan.sheet.xyz";
    morvanta::test::WriteFileText(drawing, "x");
    std::string program;
    EXPECT_EQ(FindDocumentProgram(drawing, "", &program), 0);
    ASSERT_EQ(ui::MessageBoxLog().size(), 1u);
    // The extension is counted from the first dot of the name and shown without it:
    // "plan.sheet.xyz" gives "sheet.xyz", not "xyz".
    EXPECT_EQ(ui::MessageBoxLog()[0].text, "There is no association for the specified file type - sheet.xyz");

    const std::string mail = work_ / "note.EML";
    morvanta::test::WriteFileText(mail, "x");
    platform::headless::ScriptedUser user;
    std::string shown;
    user.OnDialog("WarningFindExecutable")
        .Inspect([&](ui::WindowHandle dialog) { shown = ui::GetDlgItemText(dialog, 1009); })
        .Press(1);
    // The upper-case ".EML" is still recognised as mail, and the dialog shows the extension as it
    // was written.
    EXPECT_EQ(FindDocumentProgram(mail, "", &program), 0);
    EXPECT_EQ(shown, "There is no association for the specified file type - EML");
    EXPECT_THAT(user.Problems(), ::testing::IsEmpty());
    // The one entry is left from the drawing above: the mail case used the dialog in place of a
    // message box.
    EXPECT_EQ(ui::MessageBoxLog().size(), 1u);
}

} // namespace
