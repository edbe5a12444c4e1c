// Message boxes as Qt shows them: a short question under a long caption is wide enough for a
// window manager's title bar to show the whole caption.
#include "tests/platform/qt/qt_display_test.h"

#include "platform/ui/message_box.h"

#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>

namespace {

using namespace platform;

class QtMessageBoxTest : public morvanta::test::QtDisplayTest {};

TEST_F(QtMessageBoxTest, TheBoxIsWideEnoughForItsWholeCaption) {
    const struct {
        const char* caption;
        const char* text;
    } cases[] = {{"Save Vectors - Scale Prompt", "Do you wish to Set Scaling Options"},
                 {"Morvanta Raster File Warning - Colour Depth", "OK?"},
                 {"Short", "A longer message than its caption, which sets the width itself."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        int width = -1;
        QTimer::singleShot(200, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                width = box->width();
                box->done(QMessageBox::No);
            }
        });
        (void)ui::MessageBox({}, c.text, c.caption, ui::MB_YESNO | ui::MB_ICONQUESTION);
        const int captionWidth = QFontMetrics(QApplication::font()).horizontalAdvance(QString::fromUtf8(c.caption));
        EXPECT_GE(width, captionWidth + qt::detail::MessageBoxTitleAllowance);
    }
}

} // namespace
