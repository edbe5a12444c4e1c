// The help window: a page of the help shown in the program's own window at its section, the same
// window reused for the next page, and a page that cannot be read reported, not shown blank.
#include "tests/platform/qt/qt_display_test.h"

#include "platform/ui/common_dialogs.h"
#include "tests/support/test_support.h"

#include <QTextBrowser>

namespace {

using namespace platform;

class QtHelpWindowTest : public morvanta::test::QtDisplayTest {
  protected:
    // The help window, or null before the first page.
    static QWidget* HelpWindow() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "MorvantaHelp") return top;
        return nullptr;
    }
};

TEST_F(QtHelpWindowTest, PagesShowInOneWindowOfTheProgramsOwnAndUnreadablePagesAreRefused) {
    morvanta::test::TempDir dir;
    const std::string first = dir / "first.html";
    const std::string second = dir / "second.html";
    morvanta::test::WriteFileText(first, "<html><body><h1>Loading a scan</h1><p id=\"tiff\">TIFF pages</p></body></html>");
    morvanta::test::WriteFileText(second, "<html><body><h1>Saving vectors</h1></body></html>");

    ASSERT_TRUE(ui::ShowHelpPage({}, first, "tiff"));
    Settle();
    QWidget* window = HelpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), "Morvanta Help");
    auto* browser = window->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->toPlainText().contains("Loading a scan"));
    EXPECT_EQ(browser->source().fragment().toStdString(), "tiff");

    ASSERT_TRUE(ui::ShowHelpPage({}, second, ""));
    Settle();
    EXPECT_EQ(HelpWindow(), window) << "a second window for the next page";
    EXPECT_TRUE(browser->toPlainText().contains("Saving vectors"));

    const struct {
        const char* name;
        std::string file;
    } refused[] = {{"a missing page", dir / "missing.html"},
                   {"a folder", dir.Path().string()},
                   {"an empty file", dir / "empty.html"}};
    morvanta::test::WriteFileText(dir / "empty.html", "");
    for (const auto& r : refused)
        EXPECT_FALSE(ui::ShowHelpPage({}, r.file, "")) << r.name;
}

} // namespace
