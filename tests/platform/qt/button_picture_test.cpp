// Buttons with pictures in the window: a picture takes the place of the button's text (which stays
// its name) and keeps its pixels, and push-like radio buttons are push buttons that stay pressed
// while checked.
#include "tests/platform/qt/qt_display_test.h"

#include "platform/ui/bitmap_resources.h"
#include "platform/ui/dialog.h"

#include <QPushButton>
#include <QRadioButton>

namespace {

using namespace platform;
using namespace platform::ui;

constexpr int PlusId = 10, RadioAId = 11, RadioBId = 12, PlainId = 13;

// A 12 x 12 black square on the face grey, framed by the face.
BitmapResource SquarePicture() {
    BitmapResource b{"QT_TEST_SQUARE", 12, 12, 8, {{192, 192, 192, 0}, {0, 0, 0, 0}}, {}};
    b.pixels.assign(12 * 12, 0);
    for (int y = 2; y < 10; ++y)
        for (int x = 2; x < 10; ++x)
            b.pixels[size_t(y) * 12 + size_t(x)] = 1;
    return b;
}
const BitmapResource Square = SquarePicture();

class ButtonPictureTest : public morvanta::test::QtDisplayTest {
  protected:
    void SetUp() override {
        QtDisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        RegisterBitmapResource(&Square);
        top_ = MakeHostWindow("PictureHost", "Picture host");
        ASSERT_TRUE(top_);
        ShowWindow(top_, SW_SHOW);
        Sync();
    }
    WindowHandle top_;
};

TEST_F(ButtonPictureTest, APictureTakesTheTextsPlaceAndPushLikeRadiosStayPressedWhileChecked) {
    static const DialogTemplate pictures{
        "QT_BUTTON_PICTURE_TEST",
        "Pictures",
        DialogUnits(0, 0, 120, 80),
        {{PlusId, ControlKind::PushButton, "+", DialogUnits(4, 4, 14, 14)},
         {RadioAId, ControlKind::RadioButton, "A", DialogUnits(4, 24, 30, 14), uint32_t(WS_GROUP) | BS_PUSHLIKE_STYLE},
         {RadioBId, ControlKind::RadioButton, "B", DialogUnits(40, 24, 30, 14), BS_PUSHLIKE_STYLE},
         {PlainId, ControlKind::RadioButton, "Plain", DialogUnits(4, 44, 50, 10)}}};
    RegisterDialogTemplate(&pictures);
    const WindowHandle dialog = CreateDialogParam(
        "QT_BUTTON_PICTURE_TEST", top_,
        [](WindowHandle w, unsigned message, WPARAM, LPARAM) -> intptr_t {
            if (message != WM_INITDIALOG) return 0;
            for (int id : {PlusId, RadioAId, RadioBId})
                (void)SetButtonPicture(w, id, "QT_TEST_SQUARE", LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT);
            return 1;
        },
        0);
    ASSERT_TRUE(dialog);
    ShowWindow(dialog, SW_SHOW);
    Sync();
    auto named = [](const char* name) {
        return Find<QAbstractButton>([&](QAbstractButton* b) { return b->accessibleName() == name; });
    };
    QAbstractButton* plus = named("+");
    QAbstractButton* a = named("A");
    QAbstractButton* b = named("B");
    QAbstractButton* plain = named("Plain");
    ASSERT_TRUE(plus && a && b && plain);
    for (QAbstractButton* button : {plus, a, b}) {
        SCOPED_TRACE(button->accessibleName().toStdString());
        EXPECT_TRUE(button->text().isEmpty()) << "the picture alone";
        EXPECT_FALSE(button->icon().isNull());
        // At its own size or a whole multiple, never squeezed to the font's proportions.
        const QSize size = button->iconSize();
        EXPECT_EQ(size.width(), size.height());
        EXPECT_EQ(size.width() % 12, 0) << size.width();
        // The square shows dark in the middle of the button.
        const QImage shown = button->grab().toImage();
        EXPECT_LT(qGray(shown.pixel(shown.width() / 2, shown.height() / 2)), 60);
    }
    EXPECT_NE(dynamic_cast<QPushButton*>(a), nullptr) << "push-like";
    EXPECT_TRUE(a->isCheckable());
    EXPECT_NE(dynamic_cast<QRadioButton*>(plain), nullptr) << "a plain radio button stays one";
    EXPECT_EQ(plain->text(), "Plain");

    // Checked in the model, pressed on the screen; a click on the other moves the check.
    CheckRadioButton(dialog, RadioAId, RadioBId, RadioAId);
    Sync();
    EXPECT_TRUE(a->isChecked());
    EXPECT_FALSE(b->isChecked());
    b->click();
    Sync();
    EXPECT_EQ(IsDlgButtonChecked(dialog, RadioBId), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, RadioAId), BST_UNCHECKED);
    EXPECT_FALSE(a->isChecked());
    EXPECT_TRUE(b->isChecked());
    DestroyWindow(dialog);
}

} // namespace
