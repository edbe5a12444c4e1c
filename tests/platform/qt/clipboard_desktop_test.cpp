// The Qt backend on a virtual display of the test's own: the clipboard shared with the desktop (a
// bitmap the program copies is there for other programs, one another program put there arrives as
// a 24-bit bitmap of the same pixels), and dialogs whose templates are missing or damaged refused
// with a message.
#include "tests/platform/qt/qt_display_test.h"

#include "platform/gdi/dib.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"
#include "tests/support/virtual_display.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

using namespace platform;

class DesktopClipboard : public morvanta::test::QtDisplayTest {
  protected:
    // The desktop's clipboard answers in its own time: a longer pump than the windows need.
    static void Settle() {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            usleep(10000);
        }
    }
};

TEST_F(DesktopClipboard, ACopiedOneBitBitmapReachesTheDesktopAndAPictureFromThereComesBack) {
    // A 1-bit bitmap, 10 x 3: black pixels on the diagonal over white (index 1).
    gdi::BitmapInfoBlock info;
    info.bmiHeader.biWidth = 10;
    info.bmiHeader.biHeight = -3;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 1;
    ASSERT_TRUE(info.ResizeColors(2));
    info.bmiColors[0] = gdi::RgbQuad{0, 0, 0, 0};
    info.bmiColors[1] = gdi::RgbQuad{255, 255, 255, 0};
    uint8_t* bits = nullptr;
    gdi::BitmapHandle bitmap = gdi::CreateDibSection(gdi::DcHandle{}, info, &bits);
    ASSERT_TRUE(bitmap && bits);
    const size_t stride = gdi::GetDibStride(bitmap);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            if (x != y) bits[size_t(y) * stride + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    ASSERT_TRUE(ui::OpenClipboard({}));
    ASSERT_TRUE(ui::EmptyClipboard());
    ASSERT_TRUE(ui::SetClipboardBitmap(bitmap));
    ASSERT_TRUE(ui::CloseClipboard());
    gdi::DeleteObject(bitmap);
    Settle();
    QImage onDesktop = QGuiApplication::clipboard()->image();
    ASSERT_EQ(onDesktop.size(), QSize(10, 3));
    EXPECT_EQ(QColor(onDesktop.pixel(1, 1)), QColor(Qt::black));
    EXPECT_EQ(QColor(onDesktop.pixel(2, 1)), QColor(Qt::white));
    // Our own copy is not fetched back as a change from elsewhere.
    EXPECT_TRUE(ui::IsClipboardFormatAvailable(ui::CF_BITMAP));

    // Another program's picture: red at (4, 2) on blue, 7 x 5.
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    picture.setPixel(4, 2, qRgb(255, 0, 0));
    QGuiApplication::clipboard()->setImage(picture);
    Settle();
    ASSERT_TRUE(ui::IsClipboardFormatAvailable(ui::CF_BITMAP));
    gdi::BitmapHandle pasted = ui::GetClipboardBitmap();
    ASSERT_TRUE(pasted);
    const gdi::BitmapInfoBlock* got = gdi::GetDibInfo(pasted);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->bmiHeader.biWidth, 7);
    EXPECT_EQ(std::abs(got->bmiHeader.biHeight), 5);
    EXPECT_EQ(got->bmiHeader.biBitCount, 24);
    const uint8_t* p = gdi::GetDibBits(pasted);
    const size_t gotStride = gdi::GetDibStride(pasted);
    const uint8_t* red = p + 2 * gotStride + 4 * 3;
    EXPECT_EQ(red[0], 0); // blue, green, red in memory
    EXPECT_EQ(red[2], 255);
    const uint8_t* blue = p + 0 * gotStride + 0 * 3;
    EXPECT_EQ(blue[0], 255);
    EXPECT_EQ(blue[2], 0);
    gdi::DeleteObject(pasted);

    // Text from elsewhere replaces the picture.
    QGuiApplication::clipboard()->setText("plan 7");
    Settle();
    std::string text;
    EXPECT_TRUE(ui::GetClipboardText(&text));
    EXPECT_EQ(text, "plan 7");
    EXPECT_FALSE(ui::IsClipboardFormatAvailable(ui::CF_BITMAP));
}

// The user closes whatever modal window comes up (the refusal's message box) as Escape would.
void CloseNextModalWindow() {
    QTimer::singleShot(150, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
}

TEST_F(DesktopClipboard, DialogsWithAMissingOrDamagedTemplateAreRefusedWithAMessage) {
    ui::ClearMessageBoxLog();
    CloseNextModalWindow();
    EXPECT_EQ(ui::DialogBoxParam(
                  "NO_SUCH_DIALOG_TEMPLATE", {},
                  [](ui::WindowHandle, unsigned, ui::WPARAM, ui::LPARAM) -> intptr_t { return 0; }, 0),
              -1);
    ASSERT_EQ(ui::MessageBoxLog().size(), 1u);
    EXPECT_NE(ui::MessageBoxLog()[0].text.find("NO_SUCH_DIALOG_TEMPLATE"), std::string::npos);

    // A template whose controls share an id: the procedure gets its start, then Cancel.
    static const ui::DialogTemplate damaged{
        "QT_DAMAGED_TEST",
        "Damaged",
        ui::DialogUnits(0, 0, 100, 50),
        {{ui::IDOK, ui::ControlKind::DefPushButton, "OK", ui::DialogUnits(5, 30, 40, 14)},
         {ui::IDOK, ui::ControlKind::PushButton, "Again", ui::DialogUnits(50, 30, 40, 14)}}};
    ui::RegisterDialogTemplate(&damaged);
    ui::ClearMessageBoxLog();
    CloseNextModalWindow();
    bool started = false;
    const intptr_t result = ui::DialogBoxParam(
        "QT_DAMAGED_TEST", {},
        [&](ui::WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) -> intptr_t {
            if (message == ui::WM_INITDIALOG) started = true;
            if (message == ui::WM_COMMAND && ui::LoWord(wParam) == ui::IDCANCEL)
                ui::EndDialog(dialog, ui::IDCANCEL);
            return message == ui::WM_INITDIALOG || message == ui::WM_COMMAND;
        },
        0);
    EXPECT_TRUE(started);
    EXPECT_EQ(result, ui::IDCANCEL);
    ASSERT_EQ(ui::MessageBoxLog().size(), 1u);
    EXPECT_NE(ui::MessageBoxLog()[0].text.find("damaged"), std::string::npos) << ui::MessageBoxLog()[0].text;
}

} // namespace
