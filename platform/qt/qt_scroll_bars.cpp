// The model's scroll-bar child windows as native scroll bars over a window's surface.
//
// The program owns the scrolling: a click or drag only tells the bar's parent what the user did,
// as the window system's scroll messages do, and the bar then shows whatever range, page and
// position the program set in answer. Between the two, Qt's own guess of the new position shows
// for at most one round of the loop.
#include "platform/qt/qt_internal.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

namespace platform::qt::detail {

using namespace platform::ui;

int ScrollCodeForAction(int action, bool thumbHeld) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return int(SB_LINEUP);
    case QAbstractSlider::SliderSingleStepAdd:
        return int(SB_LINEDOWN);
    case QAbstractSlider::SliderPageStepSub:
        return int(SB_PAGEUP);
    case QAbstractSlider::SliderPageStepAdd:
        return int(SB_PAGEDOWN);
    case QAbstractSlider::SliderToMinimum:
        return int(SB_TOP);
    case QAbstractSlider::SliderToMaximum:
        return int(SB_BOTTOM);
    case QAbstractSlider::SliderMove:
        return thumbHeld ? int(SB_THUMBTRACK) : -1;
    default:
        return -1;
    }
}

ScrollBarMirror::ScrollBarMirror(WindowHandle bar, QWidget* parent)
    : QScrollBar(Qt::Horizontal, parent), bar_(bar) {
    // The keys belong to the view, and the view's tool cursor is not the bar's.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setAutoFillBackground(true);
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (syncing_) return;
        const int code = ScrollCodeForAction(action, isSliderDown());
        if (code >= 0) Post(code, sliderPosition());
    });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        if (!syncing_) Post(int(SB_THUMBPOSITION), sliderPosition());
    });
    hide();
}

void ScrollBarMirror::Sync(const QRect& at) {
    syncing_ = true;
    const bool shown = IsWindowVisible(bar_) && at.width() > 0 && at.height() > 0;
    if (!shown) {
        if (!isHidden()) hide();
        syncing_ = false;
        return;
    }
    // The model's bars carry no orientation style: a bar taller than wide is the vertical one.
    vertical_ = at.height() > at.width();
    const Qt::Orientation orientation = vertical_ ? Qt::Vertical : Qt::Horizontal;
    if (this->orientation() != orientation) setOrientation(orientation);
    if (geometry() != at) setGeometry(at);
    const bool enabled = IsWindowEnabled(bar_);
    if (isEnabled() != enabled) setEnabled(enabled);
    // While the thumb is held the program follows the drag; setting the slider would move it
    // from under the pointer.
    if (!isSliderDown()) {
        ScrollInfo info;
        info.mask = SIF_ALL;
        GetScrollInfo(bar_, SB_CTL, &info);
        const int page = int(std::min<unsigned>(info.page, unsigned(INT32_MAX)));
        int low = info.min, high = std::max(info.min, info.max - std::max(page - 1, 0));
        int step = std::max(1, page);
        if (page == 0) {
            // A bar without a page has a thumb of its own size over the whole range (a dialog's
            // bars are set so); greyed, or with an empty range, there is nothing to scroll and the
            // thumb fills the groove (the view's bars when the whole image shows).
            if (!enabled || info.max <= info.min)
                high = low, step = 1;
            else
                step = std::max(1, (info.max - info.min) / 10);
        }
        if (minimum() != low || maximum() != high) setRange(low, high);
        if (pageStep() != step) setPageStep(step);
        if (singleStep() != std::max(1, page / 32)) setSingleStep(std::max(1, page / 32));
        const int position = std::clamp(info.pos, low, high);
        if (value() != position) setValue(position);
    }
    // Raised only when something else lies above it: each raise restacks the two bars and
    // repaints them, and a repaint wakes the loop for another sync, so an idle window would spin.
    if (isHidden()) show();
    if (!OnTop()) raise();
    syncing_ = false;
}

bool ScrollBarMirror::OnTop() const {
    const QObjectList& siblings = parentWidget()->children();
    for (qsizetype i = siblings.indexOf(const_cast<ScrollBarMirror*>(this)) + 1; i < siblings.size(); ++i) {
        const auto* widget = qobject_cast<const QWidget*>(siblings[i]);
        if (widget && !widget->isHidden() && !dynamic_cast<const ScrollBarMirror*>(widget)) return false;
    }
    return true;
}

QRect ScrollBarMirror::ThumbRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void ScrollBarMirror::Post(int code, int position) {
    const WindowHandle parent = GetParent(bar_);
    if (!IsWindow(bar_) || !IsWindow(parent)) return;
    // The message's word holds 16 bits of the position; the whole of it is the bar's track
    // position, where a handler of large images reads it.
    if (code == int(SB_THUMBTRACK) || code == int(SB_THUMBPOSITION))
        SetScrollTrackPos(bar_, SB_CTL, position);
    PostMessage(parent, vertical_ ? WM_VSCROLL : WM_HSCROLL, MakeWParam(unsigned(code), unsigned(position)),
                LPARAM(bar_.value));
}

void ScrollBarMirror::mousePressEvent(QMouseEvent* event) {
    // Only the left button scrolls; Qt's middle-button jump would move the thumb on its own.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    pressed_ = true;
    QScrollBar::mousePressEvent(event);
}

void ScrollBarMirror::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QScrollBar::mouseReleaseEvent(event);
    if (pressed_) Post(int(SB_ENDSCROLL), 0);
    pressed_ = false;
}

void ScrollBarMirror::wheelEvent(QWheelEvent* event) {
    // The wheel belongs to the view under the bar's parent (it zooms there).
    event->ignore();
}

void ScrollBarMirror::contextMenuEvent(QContextMenuEvent* event) {
    // Qt's own menu would scroll behind the program's back.
    event->accept();
}

namespace {

bool IsScrollBarClass(const std::string& name) {
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return upper == "SCROLLBAR";
}

// The scroll-bar windows under `window` (dialogs are shown on their own), with their places on
// the top-level surface.
void CollectScrollBars(WindowHandle window, QPoint origin, std::vector<std::pair<WindowHandle, QRect>>* out) {
    Point parentTopLeft{0, 0};
    ClientToScreen(window, &parentTopLeft);
    for (WindowHandle child : GetChildren(window)) {
        if (!GetDialogName(child).empty()) continue;
        Point topLeft{0, 0};
        ClientToScreen(child, &topLeft);
        const QPoint at = origin + QPoint(topLeft.x - parentTopLeft.x, topLeft.y - parentTopLeft.y);
        if (IsScrollBarClass(GetClassName(child))) {
            Rect client;
            if (GetClientRect(child, &client))
                out->emplace_back(child, QRect(at, QSize(client.Width(), client.Height())));
            continue;
        }
        CollectScrollBars(child, at, out);
    }
}

} // namespace

void TopWindow::SyncScrollBars() {
    std::vector<std::pair<WindowHandle, QRect>> bars;
    CollectScrollBars(window_, QPoint(0, 0), &bars);
    std::set<uint32_t> present;
    for (const auto& [bar, at] : bars) {
        present.insert(bar.value);
        QPointer<ScrollBarMirror>& mirror = scrollBars_[bar.value];
        if (!mirror) mirror = new ScrollBarMirror(bar, surface_);
        mirror->Sync(at);
    }
    for (auto it = scrollBars_.begin(); it != scrollBars_.end();) {
        if (present.count(it->first)) {
            ++it;
            continue;
        }
        // Nothing of the bar's own is on the stack here: its handlers only post messages.
        delete it->second.data();
        it = scrollBars_.erase(it);
    }
}

} // namespace platform::qt::detail
