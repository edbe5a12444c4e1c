// Keys as the window system gives them: a punctuation key reaches the program with the character
// it typed (the program's table names "?", "#", "," and "." by their characters), and Enter
// closes a dialog whose OK button is kept hidden.
#include "tests/platform/qt/qt_display_test.h"

#include "platform/ui/dialog.h"

#include <QKeyEvent>

#include <vector>

namespace {

using namespace platform;
using namespace platform::ui;

// Feeds Qt key events straight into the backend's widgets and reads what comes out on the model's
// side, either in the message queue or in a dialog procedure. The fixture shows a host window on
// the virtual display; one test sends keys to its surface, the other makes it the owner of a
// dialog. sendEvent delivers before it returns, so the queue can be read right after the events.
class QtKeyboardTest : public morvanta::test::QtDisplayTest {
  protected:
    void SetUp() override {
        QtDisplayTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked before any window is made.
        if (IsSkipped() || HasFatalFailure()) return;
        top_ = MakeHostWindow("KeyHost", "Key host");
        ASSERT_TRUE(top_);
        ShowWindow(top_, SW_SHOW);
        Sync();
    }
    WindowHandle top_;
};

TEST_F(QtKeyboardTest, APunctuationKeyReachesTheProgramWithTheCharacterItTyped) {
    auto* surface = Find<qt::detail::SurfaceWidget>([&](qt::detail::SurfaceWidget* w) { return w->Window() == top_; });
    ASSERT_NE(surface, nullptr);
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        unsigned key;
    };
    // Several characters share one key code: "?" and "/" both expect VK_OEM_2, "," and "<" both
    // VK_OEM_COMMA, and "#" expects '3'. Only the typed text tells them apart.
    const Case cases[] = {
        {Qt::Key_Question, Qt::ShiftModifier, "?", VK_OEM_2},   {Qt::Key_NumberSign, Qt::ShiftModifier, "#", '3'},
        {Qt::Key_Comma, Qt::NoModifier, ",", VK_OEM_COMMA},     {Qt::Key_Less, Qt::ShiftModifier, "<", VK_OEM_COMMA},
        {Qt::Key_Period, Qt::NoModifier, ".", VK_OEM_PERIOD},   {Qt::Key_Slash, Qt::NoModifier, "/", VK_OEM_2},
        {Qt::Key_Backslash, Qt::NoModifier, "\\", VK_OEM_5},    {Qt::Key_K, Qt::NoModifier, "k", 'K'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QKeyEvent press(QEvent::KeyPress, c.qtKey, c.modifiers, QString::fromLatin1(c.text));
        QCoreApplication::sendEvent(surface, &press);
        QKeyEvent release(QEvent::KeyRelease, c.qtKey, c.modifiers, QString::fromLatin1(c.text));
        QCoreApplication::sendEvent(surface, &release);
        Msg msg;
        std::vector<Msg> posted;
        // Empties the queue, so the key-up does not reach the next case and the next message read
        // is the translated character.
        while (PeekMessage(&msg, {}, PM_REMOVE))
            if (msg.message == WM_KEYDOWN) posted.push_back(msg);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].wParam, c.key);
        ASSERT_TRUE(TranslateMessage(posted[0]));
        ASSERT_TRUE(PeekMessage(&msg, {}, PM_REMOVE));
        EXPECT_EQ(msg.message, unsigned(WM_CHAR));
        EXPECT_EQ(msg.wParam, WPARAM(static_cast<unsigned char>(c.text[0])));
    }
}

TEST_F(QtKeyboardTest, EnterClosesADialogWhoseOkButtonIsHidden) {
    constexpr int EditId = 1000;
    // Registered by pointer, hence static: it must not end with the test body.
    static const DialogTemplate oneField{"QT_HIDDEN_OK_TEST",
                                         "One field",
                                         DialogUnits(0, 0, 80, 24),
                                         {{EditId, ControlKind::Edit, "", DialogUnits(4, 4, 60, 12)},
                                          {IDOK, ControlKind::DefPushButton, "OK", DialogUnits(66, 4, 10, 12)}}};
    RegisterDialogTemplate(&oneField);
    std::vector<int> commands;
    const WindowHandle dialog = CreateDialogParam(
        "QT_HIDDEN_OK_TEST", top_,
        [&](WindowHandle w, unsigned message, WPARAM wParam, LPARAM) -> intptr_t {
            // Hidden before the dialog is first shown, yet still present as its default button.
            if (message == WM_INITDIALOG) ShowWindow(GetDlgItem(w, IDOK), SW_HIDE);
            if (message == WM_COMMAND && HiWord(wParam) == BN_CLICKED) commands.push_back(LoWord(wParam));
            return 0;
        },
        0);
    ASSERT_TRUE(dialog);
    ShowWindow(dialog, SW_SHOW);
    Sync();
    ASSERT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDOK)));
    auto* mirror = Find<qt::detail::DialogMirror>([&](qt::detail::DialogMirror* m) { return m->Dialog() == dialog; });
    ASSERT_NE(mirror, nullptr);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(mirror, &enter);
    Sync();
    // Exactly one click is expected, so an Enter handled twice fails too. The procedure only
    // records it, which leaves the dialog for DestroyWindow.
    EXPECT_EQ(commands, (std::vector<int>{IDOK}));
    DestroyWindow(dialog);
}

} // namespace
