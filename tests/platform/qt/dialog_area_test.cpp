// A dialog's drawing area (the filter previews' pane): on a virtual display of the test's own, the
// window shows what the dialog drew there, the pointer over it takes the program's pan and pick
// cursors while those tools are on (the buttons beside it keep the arrow), and a click in it
// reaches the dialog at the dialog's own coordinates.
#include "tests/platform/qt/qt_display_test.h"

#include "platform/gdi/gdi.h"
#include "platform/ui/dialog.h"

#include <QMouseEvent>
#include <QPushButton>

namespace {

using namespace platform;
using namespace platform::ui;
using qt::detail::CursorFor;
using qt::detail::DialogAreaWidget;

constexpr int AreaId = 10, PanId = 11, PickId = 12, ArrowId = 13;

class DialogAreaTest : public morvanta::test::QtDisplayTest {
  protected:
    void SetUp() override {
        QtDisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        top_ = MakeHostWindow("AreaHost", "Area host");
        ASSERT_TRUE(top_);
        ShowWindow(top_, SW_SHOW);
        Sync();
    }
    void TearDown() override {
        (void)SetCursor(LoadCursor(IDC_ARROW));
        QtDisplayTest::TearDown();
    }
    WindowHandle top_;
};

TEST_F(DialogAreaTest, TheAreaShowsTheDialogsDrawingTakesTheToolsCursorAndPassesClicksOn) {
    static const DialogTemplate withArea{
        "QT_DRAWN_AREA_TEST",
        "Preview",
        DialogUnits(0, 0, 200, 120),
        {{AreaId, ControlKind::Static, "", DialogUnits(10, 10, 120, 90), SS_DRAWN_AREA_STYLE},
         {PanId, ControlKind::PushButton, "P", DialogUnits(140, 10, 40, 14)},
         {PickId, ControlKind::PushButton, "K", DialogUnits(140, 30, 40, 14)},
         {ArrowId, ControlKind::PushButton, "A", DialogUnits(140, 50, 40, 14)},
         {IDOK, ControlKind::DefPushButton, "OK", DialogUnits(140, 96, 40, 14)}}};
    RegisterDialogTemplate(&withArea);
    std::vector<Point> presses;
    const WindowHandle dialog = CreateDialogParam(
        "QT_DRAWN_AREA_TEST", top_,
        [&](WindowHandle, unsigned message, WPARAM wParam, LPARAM lParam) -> intptr_t {
            if (message == WM_LBUTTONDOWN) presses.push_back({GetXLParam(lParam), GetYLParam(lParam)});
            if (message != WM_COMMAND) return 0;
            // As the preview's pan and pick buttons do.
            if (LoWord(wParam) == PanId) (void)SetCursor(LoadCursor(std::string("74_PAN_CURSOR")));
            if (LoWord(wParam) == PickId) (void)SetCursor(LoadCursor(std::string("67_PICK_CURSOR")));
            if (LoWord(wParam) == ArrowId) (void)SetCursor(LoadCursor(IDC_ARROW));
            return 1;
        },
        0);
    ASSERT_TRUE(dialog);
    ShowWindow(dialog, SW_SHOW);
    Sync();
    const WindowHandle areaWindow = GetDlgItem(dialog, AreaId);
    DialogAreaWidget* area = Find<DialogAreaWidget>([&](DialogAreaWidget* w) { return w->Area() == areaWindow; });
    ASSERT_NE(area, nullptr) << "the drawing area is not shown";
    ASSERT_TRUE(area->isVisible());
    const QRect model = area->ModelRect();
    ASSERT_GT(model.width(), 20);

    // The dialog draws its picture on itself: red, with a blue square in the area's top left.
    {
        const gdi::DcHandle dc = GetDC(dialog);
        const gdi::BrushHandle red = gdi::CreateSolidBrush(gdi::Rgb(255, 0, 0));
        const gdi::BrushHandle blue = gdi::CreateSolidBrush(gdi::Rgb(0, 0, 255));
        gdi::FillRect(dc, gdi::Rect{model.left(), model.top(), model.left() + model.width(), model.top() + model.height()},
                      red);
        gdi::FillRect(dc, gdi::Rect{model.left(), model.top(), model.left() + 10, model.top() + 10}, blue);
        gdi::DeleteObject(red);
        gdi::DeleteObject(blue);
        ReleaseDC(dialog, dc);
    }
    Sync();
    const QImage shown = area->grab().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(1, 1), QColor(0, 0, 255));

    // Each tool's cursor over the area; the buttons keep the arrow.
    QPushButton* pan = Find<QPushButton>([](QPushButton* b) { return b->text() == "P"; });
    ASSERT_NE(pan, nullptr);
    struct Case {
        int button;
        const char* cursor;
    };
    for (const Case c : {Case{PanId, "74_PAN_CURSOR"}, Case{PickId, "67_PICK_CURSOR"}}) {
        SCOPED_TRACE(c.cursor);
        SendMessage(dialog, WM_COMMAND, MakeWParam(unsigned(c.button), 0), 0);
        Sync();
        const QCursor expected = CursorFor(LoadCursor(std::string(c.cursor)));
        ASSERT_EQ(area->cursor().shape(), Qt::BitmapCursor);
        EXPECT_EQ(area->cursor().pixmap().cacheKey(), expected.pixmap().cacheKey());
        EXPECT_EQ(pan->cursor().shape(), Qt::ArrowCursor);
    }
    SendMessage(dialog, WM_COMMAND, MakeWParam(unsigned(ArrowId), 0), 0);
    Sync();
    EXPECT_EQ(area->cursor().shape(), Qt::ArrowCursor);

    // A click at the area's middle is the dialog's press at the middle of the area's rectangle.
    const QPoint middle(area->width() / 2, area->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(middle), QPointF(area->mapToGlobal(middle)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &press);
    Sync();
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_NEAR(presses[0].x, model.left() + model.width() / 2, 1);
    EXPECT_NEAR(presses[0].y, model.top() + model.height() / 2, 1);
    DestroyWindow(dialog);
}

} // namespace
