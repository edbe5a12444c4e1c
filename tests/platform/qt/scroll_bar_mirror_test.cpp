// The model's scroll-bar windows as native scroll bars: which scroll message each user action on a
// bar stands for, and on a virtual display of the test's own, a bar that sits where the model's
// window lies, shows its range, page and position, hides and greys with it, and turns a click in
// its page area and a drag of its thumb into the parent's scroll messages.
#include "tests/platform/qt/qt_display_test.h"

#include "platform/ui/dialog.h"

#include <QAbstractSlider>
#include <QMouseEvent>

namespace {

using namespace platform;
using namespace platform::ui;
using platform::qt::detail::ScrollBarMirror;
using platform::qt::detail::ScrollCodeForAction;

TEST(ScrollCodes, EachUserActionStandsForItsScrollCode) {
    struct Case {
        int action;
        bool thumbHeld;
        int code;
    };
    const Case cases[] = {
        {QAbstractSlider::SliderSingleStepSub, false, int(SB_LINEUP)},
        {QAbstractSlider::SliderSingleStepAdd, false, int(SB_LINEDOWN)},
        {QAbstractSlider::SliderPageStepSub, false, int(SB_PAGEUP)},
        {QAbstractSlider::SliderPageStepAdd, false, int(SB_PAGEDOWN)},
        {QAbstractSlider::SliderToMinimum, false, int(SB_TOP)},
        {QAbstractSlider::SliderToMaximum, false, int(SB_BOTTOM)},
        {QAbstractSlider::SliderMove, true, int(SB_THUMBTRACK)},
        // Qt's own wheel and key moves are not the bar's: the program scrolls only on the user's
        // clicks and drags.
        {QAbstractSlider::SliderMove, false, -1},
        {QAbstractSlider::SliderNoAction, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollCodeForAction(c.action, c.thumbHeld), c.code) << "action " << c.action;
}

struct ScrollMessage {
    unsigned message;
    unsigned code;
    int position;
    LPARAM bar;
};

class ScrollBarMirrorTest : public morvanta::test::QtDisplayTest {
  protected:
    void SetUp() override {
        QtDisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        auto nothing = [](WindowHandle, unsigned, WPARAM, LPARAM) -> LRESULT { return 0; };
        ASSERT_TRUE(RegisterClass(WindowClass{"SCROLLBAR", nothing, {}}));
        top_ = MakeHostWindow("ScrollHost", "Scroll host");
        ASSERT_TRUE(top_);
        CreateWindowParams bar;
        bar.className = "SCROLLBAR";
        bar.style = WS_CHILD | WS_VISIBLE;
        bar.parent = top_;
        bar.rect = Rect{10, 270, 390, 287};
        horizontal_ = CreateWindow(bar);
        bar.rect = Rect{383, 10, 400, 260};
        vertical_ = CreateWindow(bar);
        ASSERT_TRUE(horizontal_ && vertical_);
        SetBar(horizontal_, 999, 200, 300);
        SetBar(vertical_, 499, 100, 0);
        ShowWindow(top_, SW_SHOW);
        Sync();
    }
    static void SetBar(WindowHandle bar, int max, unsigned page, int pos) {
        ScrollInfo info;
        info.mask = SIF_ALL;
        info.min = 0;
        info.max = max;
        info.page = page;
        info.pos = pos;
        SetScrollInfo(bar, SB_CTL, info);
    }
    ScrollBarMirror* Mirror(WindowHandle bar) const {
        QWidget* top = qt::detail::WidgetOf(top_);
        if (!top) return nullptr;
        for (ScrollBarMirror* mirror : top->findChildren<ScrollBarMirror*>())
            if (mirror->Bar() == bar) return mirror;
        return nullptr;
    }
    static void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons held,
                      Qt::MouseButton button = Qt::LeftButton) {
        const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
        QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), changed, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    // The scroll messages waiting in the queue, taken out of it.
    static std::vector<ScrollMessage> TakeScrollMessages() {
        std::vector<ScrollMessage> taken;
        Msg msg;
        while (PeekMessage(&msg, {}, PM_REMOVE))
            if (msg.message == WM_HSCROLL || msg.message == WM_VSCROLL)
                taken.push_back({msg.message, LoWord(msg.wParam), int(HiWord(msg.wParam)), msg.lParam});
        return taken;
    }

    WindowHandle top_, horizontal_, vertical_;
};

TEST_F(ScrollBarMirrorTest, ABarLiesWhereTheModelsWindowIsAndShowsItsRangePageAndPosition) {
    ScrollBarMirror* h = Mirror(horizontal_);
    ScrollBarMirror* v = Mirror(vertical_);
    ASSERT_TRUE(h && v);
    EXPECT_TRUE(h->isVisible());
    EXPECT_EQ(h->geometry(), QRect(10, 270, 380, 17));
    EXPECT_EQ(v->geometry(), QRect(383, 10, 17, 250));
    EXPECT_EQ(h->orientation(), Qt::Horizontal);
    EXPECT_EQ(v->orientation(), Qt::Vertical);
    // The thumb stands for one page of the range: its last position leaves one page before the end.
    EXPECT_EQ(h->minimum(), 0);
    EXPECT_EQ(h->maximum(), 800);
    EXPECT_EQ(h->pageStep(), 200);
    EXPECT_EQ(h->value(), 300);
    EXPECT_EQ(v->maximum(), 400);
    EXPECT_EQ(v->value(), 0);

    // The program moves, greys and hides its bars; the native ones follow.
    SetBar(horizontal_, 999, 200, 650);
    EnableWindow(vertical_, false);
    Sync();
    EXPECT_EQ(h->value(), 650);
    EXPECT_FALSE(v->isEnabled());
    ShowScrollBar(horizontal_, SB_CTL, false);
    Sync();
    EXPECT_FALSE(IsWindowVisible(horizontal_));
    EXPECT_FALSE(h->isVisible());
    ShowScrollBar(horizontal_, SB_CTL, true);
    MoveWindow(horizontal_, 0, 250, 300, 17, true);
    Sync();
    EXPECT_TRUE(h->isVisible());
    EXPECT_EQ(h->geometry(), QRect(0, 250, 300, 17));

    // Without a page there is nothing to scroll: the thumb fills the groove.
    SetBar(vertical_, 499, 0, 0);
    Sync();
    EXPECT_EQ(v->minimum(), v->maximum());

    // A bar the program destroys goes from the screen.
    DestroyWindow(vertical_);
    Sync();
    EXPECT_EQ(Mirror(vertical_), nullptr);
}

TEST_F(ScrollBarMirrorTest, APageClickAndAThumbDragBecomeTheParentsScrollMessages) {
    ScrollBarMirror* h = Mirror(horizontal_);
    ScrollBarMirror* v = Mirror(vertical_);
    ASSERT_TRUE(h && v);
    (void)TakeScrollMessages();

    // A click in the page area after the thumb: one page down, then the end of the scroll.
    const QRect thumb = h->ThumbRect();
    ASSERT_TRUE(thumb.isValid());
    const QPoint page(thumb.right() + 20, h->height() / 2);
    Mouse(h, QEvent::MouseButtonPress, page, Qt::LeftButton);
    Mouse(h, QEvent::MouseButtonRelease, page, Qt::NoButton);
    std::vector<ScrollMessage> sent = TakeScrollMessages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].message, unsigned(WM_HSCROLL));
    EXPECT_EQ(sent[0].code, unsigned(SB_PAGEDOWN));
    EXPECT_EQ(sent[0].bar, LPARAM(horizontal_.value));
    EXPECT_EQ(sent[1].code, unsigned(SB_ENDSCROLL));
    // The program did not move the bar: it shows the program's position again.
    Sync();
    EXPECT_EQ(h->value(), 300);

    // A drag of the vertical thumb: positions while it moves, the last one where it is let go.
    const QPoint grip = v->ThumbRect().center();
    Mouse(v, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    Mouse(v, QEvent::MouseMove, grip + QPoint(0, 15), Qt::LeftButton);
    // While the thumb is held the bar stays under the pointer, whatever the program says.
    Sync();
    Mouse(v, QEvent::MouseMove, grip + QPoint(0, 30), Qt::LeftButton);
    const int dragged = v->sliderPosition();
    EXPECT_GT(dragged, 0);
    Mouse(v, QEvent::MouseButtonRelease, grip + QPoint(0, 30), Qt::NoButton);
    sent = TakeScrollMessages();
    ASSERT_GE(sent.size(), 4u);
    for (const ScrollMessage& m : sent) {
        EXPECT_EQ(m.message, unsigned(WM_VSCROLL));
        EXPECT_EQ(m.bar, LPARAM(vertical_.value));
    }
    EXPECT_EQ(sent[0].code, unsigned(SB_THUMBTRACK));
    EXPECT_GT(sent[0].position, 0);
    EXPECT_LT(sent[0].position, dragged);
    EXPECT_EQ(sent[sent.size() - 3].code, unsigned(SB_THUMBTRACK));
    EXPECT_EQ(sent[sent.size() - 3].position, dragged);
    EXPECT_EQ(sent[sent.size() - 2].code, unsigned(SB_THUMBPOSITION));
    EXPECT_EQ(sent[sent.size() - 2].position, dragged);
    EXPECT_EQ(sent.back().code, unsigned(SB_ENDSCROLL));
    ScrollInfo info;
    info.mask = SIF_TRACKPOS;
    ASSERT_TRUE(GetScrollInfo(vertical_, SB_CTL, &info));
    EXPECT_EQ(info.trackPos, dragged);

    // Other buttons and a greyed bar scroll nothing.
    Mouse(h, QEvent::MouseButtonPress, page, Qt::RightButton, Qt::RightButton);
    Mouse(h, QEvent::MouseButtonRelease, page, Qt::NoButton, Qt::RightButton);
    EnableWindow(horizontal_, false);
    Sync();
    Mouse(h, QEvent::MouseButtonPress, page, Qt::LeftButton);
    Mouse(h, QEvent::MouseButtonRelease, page, Qt::NoButton);
    EXPECT_TRUE(TakeScrollMessages().empty());
}

// A scroll-bar control of a dialog (the filter previews' bars): the same native bar inside the
// dialog, showing the range and position the procedure set, and a click or drag on it reaching the
// dialog procedure as its scroll messages, which it answers by moving the bar.
TEST_F(ScrollBarMirrorTest, ADialogsScrollBarTellsTheDialogProcedureWhatTheUserDid) {
    constexpr int BarId = 301;
    static const DialogTemplate withBar{
        "QT_SCROLL_DIALOG_TEST",
        "Preview",
        DialogUnits(0, 0, 160, 80),
        {{BarId, ControlKind::ScrollBar, "", DialogUnits(5, 50, 150, 10)},
         {IDOK, ControlKind::DefPushButton, "OK", DialogUnits(55, 64, 50, 14)}}};
    RegisterDialogTemplate(&withBar);
    std::vector<std::pair<unsigned, unsigned>> received; // message, scroll code
    const WindowHandle dialog = CreateDialogParam(
        "QT_SCROLL_DIALOG_TEST", top_,
        [&](WindowHandle d, unsigned message, WPARAM wParam, LPARAM lParam) -> intptr_t {
            const WindowHandle bar = GetDlgItem(d, BarId);
            if (message == WM_INITDIALOG) {
                // As the previews set their bars: a range and a position, no page.
                (void)SetScrollRange(bar, SB_CTL, 0, 999, false);
                (void)SetScrollPos(bar, SB_CTL, 100, true);
                return 1;
            }
            if (message != WM_HSCROLL || lParam != LPARAM(bar.value)) return 0;
            received.emplace_back(message, LoWord(wParam));
            if (LoWord(wParam) == SB_PAGEDOWN)
                (void)SetScrollPos(bar, SB_CTL, GetScrollPos(bar, SB_CTL) + 250, true);
            if (LoWord(wParam) == SB_THUMBPOSITION)
                (void)SetScrollPos(bar, SB_CTL, int(HiWord(wParam)), true);
            return 1;
        },
        0);
    ASSERT_TRUE(dialog);
    ShowWindow(dialog, SW_SHOW);
    Sync();
    ScrollBarMirror* bar = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        for (ScrollBarMirror* mirror : widget->findChildren<ScrollBarMirror*>())
            if (mirror->Bar() == GetDlgItem(dialog, BarId)) bar = mirror;
    if (!bar) // a dialog owned by the window sits under its widget
        for (ScrollBarMirror* mirror : qt::detail::WidgetOf(top_)->findChildren<ScrollBarMirror*>())
            if (mirror->Bar() == GetDlgItem(dialog, BarId)) bar = mirror;
    ASSERT_NE(bar, nullptr) << "the dialog's bar is not a native scroll bar";
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->orientation(), Qt::Horizontal);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 999);
    EXPECT_EQ(bar->value(), 100);

    // The messages go to the dialog; dispatched, they reach its procedure, which moves the bar.
    const auto deliver = [&] {
        Msg msg;
        while (PeekMessage(&msg, {}, PM_REMOVE)) {
            if (msg.message == WM_HSCROLL) {
                EXPECT_EQ(msg.hwnd, dialog);
            }
            DispatchMessage(msg);
        }
        Sync();
    };
    const QRect thumb = bar->ThumbRect();
    ASSERT_TRUE(thumb.isValid());
    ASSERT_LT(thumb.width(), bar->width() / 2) << "the thumb fills the groove: nothing to scroll";
    const QPoint page(thumb.right() + 10, bar->height() / 2);
    Mouse(bar, QEvent::MouseButtonPress, page, Qt::LeftButton);
    Mouse(bar, QEvent::MouseButtonRelease, page, Qt::NoButton);
    deliver();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].second, unsigned(SB_PAGEDOWN));
    EXPECT_EQ(received[1].second, unsigned(SB_ENDSCROLL));
    EXPECT_EQ(bar->value(), 350);

    received.clear();
    const QPoint grip = bar->ThumbRect().center();
    Mouse(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    Mouse(bar, QEvent::MouseMove, grip + QPoint(40, 0), Qt::LeftButton);
    const int dragged = bar->sliderPosition();
    Mouse(bar, QEvent::MouseButtonRelease, grip + QPoint(40, 0), Qt::NoButton);
    deliver();
    ASSERT_GE(received.size(), 3u);
    EXPECT_EQ(received.front().second, unsigned(SB_THUMBTRACK));
    EXPECT_EQ(received[received.size() - 2].second, unsigned(SB_THUMBPOSITION));
    EXPECT_EQ(received.back().second, unsigned(SB_ENDSCROLL));
    EXPECT_GT(dragged, 350);
    EXPECT_EQ(bar->value(), dragged);
    DestroyWindow(dialog);
    Sync();
}

} // namespace
