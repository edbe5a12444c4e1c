// A group box's frame as the templates are laid out for: its top line runs through the caption,
// above the first row of controls, which the templates place about one text line below the box's
// top (a label 8 dialog units down, an edit 10 down).
#include "tests/platform/qt/qt_display_test.h"

#include "platform/ui/dialog.h"

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

namespace {

using namespace platform;
using namespace platform::ui;

class QtGroupBoxTest : public morvanta::test::QtDisplayTest {};

TEST_F(QtGroupBoxTest, TheFrameLineRunsAboveTheFirstRowOfControls) {
    constexpr int LabelId = 1001, EditId = 1002;
    static const DialogTemplate grouped{
        "QT_GROUP_BOX_TEST",
        "Grouped",
        DialogUnits(0, 0, 200, 60),
        {{-1, ControlKind::GroupBox, "Distance", DialogUnits(6, 6, 188, 36)},
         {LabelId, ControlKind::Static, "Image Pixels Distance", DialogUnits(12, 14, 80, 8)},
         {EditId, ControlKind::Edit, "", DialogUnits(100, 16, 56, 12)},
         {IDOK, ControlKind::DefPushButton, "OK", DialogUnits(144, 44, 50, 14)}}};
    RegisterDialogTemplate(&grouped);
    const WindowHandle dialog = CreateDialogParam(
        "QT_GROUP_BOX_TEST", {}, [](WindowHandle, unsigned, WPARAM, LPARAM) -> intptr_t { return 0; }, 0);
    ASSERT_TRUE(dialog);
    ShowWindow(dialog, SW_SHOW);
    Sync();
    auto* mirror = Find<qt::detail::DialogMirror>([&](qt::detail::DialogMirror* m) { return m->Dialog() == dialog; });
    ASSERT_NE(mirror, nullptr);
    auto* box = mirror->findChild<QGroupBox*>();
    auto* label = mirror->findChild<QLabel*>(QString::number(LabelId));
    auto* edit = mirror->findChild<QLineEdit*>(QString::number(EditId));
    ASSERT_TRUE(box && label && edit);
    const QImage shot = mirror->grab().toImage();
    // Down a column right of the caption and of the controls: the first pixel unlike the
    // dialog's face is the frame's top line.
    const int x = box->geometry().right() - 6;
    const QRgb face = shot.pixel(x, box->geometry().top());
    int line = -1;
    for (int y = box->geometry().top(); y <= box->geometry().bottom() && line < 0; ++y)
        if (shot.pixel(x, y) != face) line = y;
    ASSERT_GE(line, 0) << "no frame line found";
    EXPECT_LT(line, label->geometry().top()) << "the frame line runs through the label";
    EXPECT_LT(line, edit->geometry().top()) << "the frame line runs through the field";
    // The caption stands across the line: some of its ink above the line, some below.
    int above = 0, below = 0;
    const QRgb captionFace = shot.pixel(box->geometry().left() + 2, box->geometry().top());
    for (int y = box->geometry().top(); y < label->geometry().top(); ++y)
        for (int cx = box->geometry().left() + 4; cx < box->geometry().left() + 60; ++cx)
            if (qGray(shot.pixel(cx, y)) < qGray(captionFace) - 80) (y < line ? above : below) += 1;
    EXPECT_GT(above, 0) << "the caption lies wholly below the line";
    EXPECT_GT(below, 0) << "the caption lies wholly above the line";
    DestroyWindow(dialog);
}

} // namespace
