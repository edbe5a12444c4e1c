// The program's help window: the HTML help pages read by Qt's text browser, in one window of its
// own that each Help button and F1 bring forward at their page.
#include "platform/qt/qt_internal.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace platform::qt::detail {

namespace {

QPointer<QWidget> helpWindow;
QPointer<QTextBrowser> helpBrowser;

void MakeHelpWindow() {
    // No parent: the help stays open beside the program's dialogs, which come and go.
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName("MorvantaHelp");
    window->setWindowTitle("Morvanta Help");
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* browser = new QTextBrowser(window);
    // Links to other sites go to the desktop's browser; the help's own pages stay here.
    browser->setOpenExternalLinks(true);
    layout->addWidget(browser);
    window->resize(820, 640);
    helpWindow = window;
    helpBrowser = browser;
}

} // namespace

bool ShowHelpWindow(ui::WindowHandle /*owner*/, const std::string& file, const std::string& anchor) {
    const QFileInfo info(ToQt(file));
    if (!info.isFile() || !info.isReadable()) return false;
    if (!helpWindow || !helpBrowser) MakeHelpWindow();
    QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    if (!anchor.empty()) url.setFragment(ToQt(anchor));
    helpBrowser->setSource(url, QTextDocument::HtmlResource);
    // The browser shows an empty page for one it could not read: that is no help shown.
    if (helpBrowser->document()->isEmpty()) return false;
    if (!anchor.empty()) helpBrowser->scrollToAnchor(ToQt(anchor));
    if (helpWindow->isMinimized()) helpWindow->showNormal();
    helpWindow->show();
    helpWindow->raise();
    helpWindow->activateWindow();
    return true;
}

void CloseHelpWindow() {
    delete helpWindow.data();
}

} // namespace platform::qt::detail
