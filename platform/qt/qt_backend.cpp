// The application, the display services, the top-level window widgets with their menu bars, and
// the input that becomes messages.
#include "platform/qt/qt_backend.h"

#include "platform/gdi/dib.h"
#include "platform/gdi/gdi.h"
#include "platform/qt/qt_internal.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/display_services.h"
#include "platform/ui/message_box.h"
#include "platform/ui/tooltips.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

namespace platform::qt {

using namespace platform::ui;

namespace detail {

namespace {

// While long work pumps the display, only paints and the Esc key get through (see BusyPump).
class BusyInputFilter : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

struct Backend {
    std::unique_ptr<QApplication> app;
    std::map<uint32_t, QPointer<TopWindow>> windows;
    std::unique_ptr<QTimer> wake;
    std::unique_ptr<BusyInputFilter> busyFilter;
    QElapsedTimer sinceEvents;                 // since the program last took Qt's events
    std::map<std::string, QCursor> ownCursors; // made at first use, gone with the application
    bool displayLost = false;
    bool waiting = false;
    bool pumping = false;
};

Backend* backend = nullptr;
// QApplication keeps a reference to argc and the argv array for its life.
int storedArgc = 1;
char storedName[] = "morvanta";
char* storedArgv[] = {storedName, nullptr};

bool IsDialogWindow(WindowHandle window) {
    return !GetDialogName(window).empty();
}

} // namespace

QString ToQt(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string FromQt(const QString& text) {
    QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

unsigned VirtualKeyFor(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return unsigned('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return unsigned('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + unsigned(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Plus:
        return VK_ADD;
    case Qt::Key_Minus:
        return VK_SUBTRACT;
    default:
        return 0;
    }
}

// A punctuation key Qt names only by its character: the key that types it on a US keyboard (the
// accelerators name such keys so; the character itself travels with the key-down).
unsigned PunctuationKeyFor(char c) {
    switch (c) {
    case ';': case ':': return VK_OEM_1;
    case '=': case '+': return VK_OEM_PLUS;
    case ',': case '<': return VK_OEM_COMMA;
    case '-': case '_': return VK_OEM_MINUS;
    case '.': case '>': return VK_OEM_PERIOD;
    case '/': case '?': return VK_OEM_2;
    case '`': case '~': return VK_OEM_3;
    case '[': case '{': return VK_OEM_4;
    case '\\': case '|': return VK_OEM_5;
    case ']': case '}': return VK_OEM_6;
    case '\'': case '"': return VK_OEM_7;
    default: break;
    }
    static const char kShiftedDigits[] = ")!@#$%^&*(";
    for (unsigned d = 0; d < 10; ++d)
        if (kShiftedDigits[d] == c) return '0' + d;
    return 0;
}

WPARAM MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    WPARAM flags = 0;
    if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
    return flags;
}

void SyncModifierKeys(Qt::KeyboardModifiers modifiers) {
    SetKeyState(VK_SHIFT, (modifiers & Qt::ShiftModifier) != 0);
    SetKeyState(VK_CONTROL, (modifiers & Qt::ControlModifier) != 0);
    SetKeyState(VK_MENU, (modifiers & Qt::AltModifier) != 0);
}

namespace {

// A 24-bit top-down surface (as the window system makes them) copied into an image.
QImage CopySurface(gdi::BitmapHandle surface) {
    const gdi::BitmapInfoBlock* info = gdi::GetDibInfo(surface);
    const uint8_t* bits = gdi::GetDibBits(surface);
    if (!info || !bits || info->bmiHeader.biBitCount != 24) return {};
    const int width = info->bmiHeader.biWidth;
    const int height = std::abs(info->bmiHeader.biHeight);
    const int stride = int(gdi::GetDibStride(surface));
    if (width <= 0 || height <= 0 || stride < width * 3) return {};
    // Copied row by row here: Qt's own conversion hands large images to its thread pool, which
    // the program's loop has no business waiting on.
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    const bool bottomUp = info->bmiHeader.biHeight > 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = bits + size_t(bottomUp ? height - 1 - y : y) * size_t(stride);
        auto* dst = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, src += 3)
            dst[x] = 0xFF000000u | (uint32_t(src[2]) << 16) | (uint32_t(src[1]) << 8) | uint32_t(src[0]);
    }
    return image;
}

void DrawChildren(QPainter& painter, WindowHandle window, QPoint origin) {
    for (WindowHandle child : GetChildren(window)) {
        if (!IsWindowVisible(child)) continue;
        // Scroll-bar windows of the model have no drawing of their own.
        if (GetClassName(child) == "SCROLLBAR") continue;
        Rect r;
        if (!GetWindowRect(child, &r)) continue;
        Point topLeft{0, 0};
        ClientToScreen(child, &topLeft);
        Point parentTopLeft{0, 0};
        ClientToScreen(window, &parentTopLeft);
        QPoint at = origin + QPoint(topLeft.x - parentTopLeft.x, topLeft.y - parentTopLeft.y);
        if (gdi::BitmapHandle surface = GetWindowSurface(child)) {
            QImage image = CopySurface(surface);
            if (!image.isNull()) painter.drawImage(at, image);
        }
        DrawChildren(painter, child, at);
    }
}

} // namespace

QImage OwnSurfaceImage(WindowHandle window) {
    gdi::BitmapHandle surface = GetWindowSurface(window);
    return surface ? CopySurface(surface) : QImage();
}

QImage SurfaceImage(WindowHandle window) {
    gdi::BitmapHandle surface = GetWindowSurface(window);
    if (!surface) return {};
    QImage image = CopySurface(surface);
    if (image.isNull() || GetChildren(window).empty()) return image;
    QPainter painter(&image);
    DrawChildren(painter, window, QPoint(0, 0));
    return image;
}

namespace {

// The program's own cursors, our own art: black strokes with a white edge, so they show on the
// scan's black and on the paper's white alike.
QPixmap CursorArt(const std::function<void(QPainter&)>& draw) {
    QPixmap art(32, 32);
    art.fill(Qt::transparent);
    QPainter painter(&art);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 4}, std::pair{QColor(Qt::black), 2}}) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        draw(painter);
    }
    return art;
}

// Pan: a cross of four arrows, the hot spot at its middle.
QCursor MakePanCursor() {
    return QCursor(CursorArt([](QPainter& p) {
                       p.drawLine(16, 3, 16, 29);
                       p.drawLine(3, 16, 29, 16);
                       const QPoint heads[4][3] = {{{12, 7}, {16, 3}, {20, 7}},
                                                   {{12, 25}, {16, 29}, {20, 25}},
                                                   {{7, 12}, {3, 16}, {7, 20}},
                                                   {{25, 12}, {29, 16}, {25, 20}}};
                       for (const auto& head : heads)
                           p.drawPolyline(head, 3);
                   }),
                   16, 16);
}

// Pick colour: a dropper slanting up to the right, the hot spot at its tip (bottom left).
QCursor MakePickCursor() {
    return QCursor(CursorArt([](QPainter& p) {
                       p.drawLine(2, 29, 17, 14);         // the glass
                       p.drawLine(14, 11, 20, 17);        // its collar
                       p.drawEllipse(QRect(19, 4, 8, 8)); // the bulb
                   }),
                   2, 29);
}

// One picture per cursor for the application's life, so a cursor shown stays the same one.
QCursor OwnCursor(const std::string& name, QCursor (*make)()) {
    if (!backend) return make();
    auto it = backend->ownCursors.find(name);
    if (it == backend->ownCursors.end()) it = backend->ownCursors.emplace(name, make()).first;
    return it->second;
}

} // namespace

QCursor CursorFor(CursorHandle cursor) {
    const std::string name = CursorName(cursor);
    if (!cursor) return QCursor(Qt::BlankCursor);
    // The view draws the tool cursor itself while the pointer is hidden.
    if (name == "INVISIBLECURSOR") return QCursor(Qt::BlankCursor);
    if (name == "74_PAN_CURSOR") return OwnCursor(name, &MakePanCursor);
    if (name == "67_PICK_CURSOR") return OwnCursor(name, &MakePickCursor);
    if (name == "WAIT") return QCursor(Qt::WaitCursor);
    if (name == "APPSTARTING") return QCursor(Qt::BusyCursor);
    if (name == "CROSS") return QCursor(Qt::CrossCursor);
    if (name == "IBEAM") return QCursor(Qt::IBeamCursor);
    if (name == "SIZEALL") return QCursor(Qt::SizeAllCursor);
    if (name == "NO") return QCursor(Qt::ForbiddenCursor);
    if (name == "HAND") return QCursor(Qt::PointingHandCursor);
    if (name == "ARROW" || name.empty()) return QCursor(Qt::ArrowCursor);
    // The program's own tool cursors are aimed at one pixel: a cross shows that spot.
    return QCursor(Qt::CrossCursor);
}

// ---------------------------------------------------------------------------------------------
// The surface widget.

SurfaceWidget::SurfaceWidget(WindowHandle window, QWidget* parent) : QWidget(parent), window_(window) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SurfaceWidget::SetImage(QImage image) {
    // A repaint only for a surface that changed: each repaint wakes the loop again.
    if (image.size() == image_.size() && image == image_) return;
    image_ = std::move(image);
    update();
}

void SurfaceWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!image_.isNull()) painter.drawImage(QPoint(0, 0), image_);
}

void SurfaceWidget::resizeEvent(QResizeEvent*) {
    // While work runs the window keeps its model size; the first sync after it catches up.
    if (Busy()) {
        resizeHeld_ = true;
        return;
    }
    ApplySize();
}

void SurfaceWidget::ApplyHeldResize() {
    if (!resizeHeld_ || Busy()) return;
    resizeHeld_ = false;
    ApplySize();
}

void SurfaceWidget::ApplySize() {
    if (!IsWindow(window_)) return;
    Rect r;
    GetWindowRect(window_, &r);
    if (r.Width() != width() || r.Height() != height())
        MoveWindow(window_, r.left, r.top, width(), height(), true);
}

void SurfaceWidget::PostMouse(unsigned message, QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // The cursor in the model's screen coordinates, so the program's ScreenToClient gives back
    // this very point whatever frame the window manager put around the window.
    const QPoint global = event->globalPosition().toPoint();
    SetCursorPos(global.x(), global.y());
    SyncModifierKeys(event->modifiers());
    PostMessage(window_, message, MouseKeyFlags(event->buttons(), event->modifiers()),
                MakeLParam(p.x(), p.y()));
}

void SurfaceWidget::mousePressEvent(QMouseEvent* event) {
    switch (event->button()) {
    case Qt::LeftButton:
        PostMouse(WM_LBUTTONDOWN, event);
        break;
    case Qt::RightButton:
        PostMouse(WM_RBUTTONDOWN, event);
        break;
    case Qt::MiddleButton:
        PostMouse(WM_MBUTTONDOWN, event);
        break;
    default:
        break;
    }
}

void SurfaceWidget::mouseReleaseEvent(QMouseEvent* event) {
    switch (event->button()) {
    case Qt::LeftButton:
        PostMouse(WM_LBUTTONUP, event);
        break;
    case Qt::RightButton:
        PostMouse(WM_RBUTTONUP, event);
        break;
    case Qt::MiddleButton:
        PostMouse(WM_MBUTTONUP, event);
        break;
    default:
        break;
    }
}

void SurfaceWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    switch (event->button()) {
    case Qt::LeftButton:
        PostMouse(WM_LBUTTONDBLCLK, event);
        break;
    case Qt::RightButton:
        PostMouse(WM_RBUTTONDBLCLK, event);
        break;
    case Qt::MiddleButton:
        PostMouse(WM_MBUTTONDBLCLK, event);
        break;
    default:
        break;
    }
}

void SurfaceWidget::mouseMoveEvent(QMouseEvent* event) {
    PostMouse(WM_MOUSEMOVE, event);
    // A tip on show follows the pointer from one tool to the next, and goes where there is none.
    if (QToolTip::isVisible()) {
        const QPoint p = event->position().toPoint();
        const QString text = TipText(Point{p.x(), p.y()});
        if (text.isEmpty())
            QToolTip::hideText();
        else if (text != QToolTip::text())
            QToolTip::showText(event->globalPosition().toPoint(), text, this);
    }
}

QString SurfaceWidget::TipText(Point client) const {
    std::string text = ToolTipTextAt(window_, client);
    // The tips' lines end in CR LF; Qt breaks lines at LF alone.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return ToQt(text);
}

bool SurfaceWidget::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = TipText(Point{help->pos().x(), help->pos().y()});
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
}

void SurfaceWidget::wheelEvent(QWheelEvent* event) {
    // One message per notch (120), as the program zooms one step for each: a smooth-scrolling
    // device reports a notch in several small parts, each of which would otherwise be a step.
    wheelRest_ += event->angleDelta().y();
    const int notches = wheelRest_ / 120;
    if (notches == 0) return;
    wheelRest_ -= notches * 120;
    const int delta = notches > 0 ? 120 : -120;
    SyncModifierKeys(event->modifiers());
    // The wheel message carries screen coordinates, as the model's ScreenToClient expects them;
    // the cursor is put at the same point, which the zoom about the cursor reads.
    Point screen{event->position().toPoint().x(), event->position().toPoint().y()};
    ClientToScreen(window_, &screen);
    SetCursorPos(screen.x, screen.y);
    for (int i = 0; i < std::abs(notches); ++i)
        PostMessage(window_, WM_MOUSEWHEEL,
                    MakeWParam(unsigned(MouseKeyFlags(event->buttons(), event->modifiers())),
                               unsigned(uint16_t(int16_t(delta)))),
                    MakeLParam(screen.x, screen.y));
}

void SurfaceWidget::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const char16_t typed16 = text.size() == 1 ? text.front().unicode() : 0;
    const char typed = typed16 > 0x20 && typed16 < 0x7F ? char(typed16) : 0;
    unsigned key = VirtualKeyFor(event->key());
    if (!key && typed) key = PunctuationKeyFor(typed);
    if (!key) {
        QWidget::keyPressEvent(event);
        return;
    }
    SyncModifierKeys(event->modifiers());
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) SetKeyState(key, true);
    const bool alt = (event->modifiers() & Qt::AltModifier) != 0;
    if (alt && key == VK_F4) {
        // The system's close key: the window is asked to close, as its close button asks.
        PostMessage(window_, WM_CLOSE);
        return;
    }
    const LPARAM repeat = event->isAutoRepeat() ? LPARAM(1) << 30 : 0;
    PostMessage(window_, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, repeat | (typed ? KeyCharacterLParam(typed) : 0));
}

void SurfaceWidget::keyReleaseEvent(QKeyEvent* event) {
    const QString text = event->text();
    const char16_t typed16 = text.size() == 1 ? text.front().unicode() : 0;
    unsigned key = VirtualKeyFor(event->key());
    if (!key && typed16 > 0x20 && typed16 < 0x7F) key = PunctuationKeyFor(char(typed16));
    if (!key || event->isAutoRepeat()) return;
    const bool alt = (event->modifiers() & Qt::AltModifier) != 0;
    PostMessage(window_, alt ? WM_SYSKEYUP : WM_KEYUP, key, 0);
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) SetKeyState(key, false);
}

namespace {
std::vector<std::string> LocalFiles(const QMimeData* data) {
    std::vector<std::string> files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.push_back(FromQt(url.toLocalFile()));
    return files;
}
} // namespace

void SurfaceWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (AcceptsDroppedFiles(window_) && !LocalFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void SurfaceWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (AcceptsDroppedFiles(window_)) event->acceptProposedAction();
}

void SurfaceWidget::dropEvent(QDropEvent* event) {
    std::vector<std::string> files = LocalFiles(event->mimeData());
    if (files.empty() || !AcceptsDroppedFiles(window_)) return;
    const QPoint p = event->position().toPoint();
    // The window's own handling of a drop asks its close questions, as File > Load does.
    DropFiles(window_, files, Point{p.x(), p.y()});
    event->acceptProposedAction();
}

// ---------------------------------------------------------------------------------------------
// Top-level windows.

TopWindow::TopWindow(WindowHandle window) : window_(window) {
    surface_ = new SurfaceWidget(window, this);
    setCentralWidget(surface_);
    setAttribute(Qt::WA_DeleteOnClose, false);
    Rect r;
    GetWindowRect(window, &r);
    surface_->setMinimumSize(1, 1);
    resize(std::max(r.Width(), 200), std::max(r.Height(), 100) + menuBar()->sizeHint().height());
}

void TopWindow::closeEvent(QCloseEvent* event) {
    // The program decides: its close may ask questions or be refused.
    event->ignore();
    PostMessage(window_, WM_CLOSE);
}

void TopWindow::moveEvent(QMoveEvent*) {
    FollowPlace();
}

void TopWindow::FollowPlace() {
    if (!IsWindow(window_) || Busy()) return;
    const QPoint origin = surface_->mapToGlobal(QPoint(0, 0));
    Rect r;
    GetWindowRect(window_, &r);
    if (r.left != origin.x() || r.top != origin.y())
        MoveWindow(window_, origin.x(), origin.y(), r.Width(), r.Height(), false);
}

void TopWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && IsWindow(window_) && !Busy())
        SetActiveWindow(window_);
    QMainWindow::changeEvent(event);
}

namespace {
std::string MenuSignature(MenuHandle bar) {
    std::string signature = std::to_string(bar.value);
    const int count = GetMenuItemCount(bar);
    for (int i = 0; i < count; ++i) {
        signature += '|';
        signature += GetMenuString(bar, unsigned(i), MF_BYPOSITION);
        signature +=
            std::to_string(GetMenuState(bar, unsigned(i), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED));
        signature += ':' + std::to_string(GetSubMenu(bar, i).value);
    }
    return signature;
}
} // namespace

void TopWindow::FillMenu(QMenu* menu, MenuHandle model, int position, bool topLevel) {
    menu->clear();
    if (!IsMenu(model) || !IsWindow(window_)) return;
    if (topLevel) SendMessage(window_, WM_INITMENU, WPARAM(menuBar_.value), 0);
    // The program brings checks and grey states up to date before the popup shows.
    SendMessage(window_, WM_INITMENUPOPUP, WPARAM(model.value), MakeLParam(position, 0));
    WindowHandle window = window_;
    AddMenuItems(
        menu, model,
        [this](QMenu* child, MenuHandle sub, int i) {
            QObject::connect(child, &QMenu::aboutToShow, child,
                             [this, child, sub, i] { FillMenu(child, sub, i, false); });
        },
        [window](unsigned id) {
            if (IsWindow(window)) PostMessage(window, WM_COMMAND, MakeWParam(id, 0), 0);
        });
}

void TopWindow::RebuildMenuBar(MenuHandle bar) {
    menuBar()->clear();
    menuBar_ = bar;
    const int count = GetMenuItemCount(bar);
    for (int i = 0; i < count; ++i) {
        const unsigned state = GetMenuState(bar, unsigned(i), MF_BYPOSITION);
        const QString text = ToQt(GetMenuString(bar, unsigned(i), MF_BYPOSITION));
        const bool enabled = (state & (MF_GRAYED | MF_DISABLED)) == 0;
        if (state & MF_POPUP) {
            MenuHandle sub = GetSubMenu(bar, i);
            QMenu* menu = menuBar()->addMenu(text);
            menu->setEnabled(enabled);
            QObject::connect(menu, &QMenu::aboutToShow, menu,
                             [this, menu, sub, i] { FillMenu(menu, sub, i, true); });
            // Keyboard navigation into the popup needs its items before it first opens.
            menu->addAction(QString())->setEnabled(false);
        } else if (!(state & MF_SEPARATOR)) {
            const int id = GetMenuItemID(bar, i);
            QAction* action = menuBar()->addAction(text);
            action->setEnabled(enabled);
            WindowHandle window = window_;
            QObject::connect(action, &QAction::triggered, action, [window, id] {
                if (IsWindow(window)) PostMessage(window, WM_COMMAND, MakeWParam(unsigned(id), 0), 0);
            });
        }
    }
    menuBar()->setVisible(count > 0);
}

void TopWindow::Sync() {
    if (!IsWindow(window_)) return;
    const QString title = ToQt(GetWindowText(window_));
    if (windowTitle() != title) setWindowTitle(title);
    MenuHandle bar = GetMenu(window_);
    std::string signature = bar ? MenuSignature(bar) : std::string();
    if (signature != menuSignature_) {
        menuSignature_ = signature;
        if (bar)
            RebuildMenuBar(bar);
        else {
            menuBar()->clear();
            menuBar()->setVisible(false);
            menuBar_ = {};
        }
    }
    const bool enabled = IsWindowEnabled(window_);
    if (surface_->isEnabled() != enabled) {
        surface_->setEnabled(enabled);
        menuBar()->setEnabled(enabled);
    }
    const QCursor cursor = CursorFor(GetCursor());
    const QCursor shown = surface_->cursor();
    if (shown.shape() != cursor.shape() ||
        (cursor.shape() == Qt::BitmapCursor && shown.pixmap().cacheKey() != cursor.pixmap().cacheKey()))
        surface_->setCursor(cursor);
    const int showState = GetShowState(window_);
    if (showState != lastShowState_) {
        lastShowState_ = showState;
        switch (showState) {
        case SW_HIDE:
            hide();
            break;
        case SW_SHOWMAXIMIZED:
            // Without a window manager nobody maximises: the window takes the screen itself.
            if (QScreen* on = screen()) setGeometry(on->availableGeometry());
            showMaximized();
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
            showMinimized();
            break;
        default:
            showNormal();
            break;
        }
        if (showState != SW_HIDE) activateWindow();
    }
    surface_->ApplyHeldResize();
    // A window manager's frame, or the menu bar laid out, moves the surface without moving the
    // top-level window: the model's place follows, so its screen points are the pointer's.
    FollowPlace();
    surface_->SetImage(SurfaceImage(window_));
    SyncScrollBars();
}

QWidget* WidgetOf(WindowHandle window) {
    if (!backend) return nullptr;
    for (WindowHandle w = window; w; w = GetParent(w)) {
        auto it = backend->windows.find(w.value);
        if (it != backend->windows.end() && it->second) return it->second;
    }
    for (auto& [value, widget] : backend->windows)
        if (widget && widget->isVisible()) return widget;
    return nullptr;
}

void SyncWindows() {
    if (!backend) return;
    std::vector<WindowHandle> tops = GetTopLevelWindows();
    for (auto it = backend->windows.begin(); it != backend->windows.end();) {
        if (!it->second || !IsWindow(WindowHandle{it->first})) {
            if (it->second) it->second->deleteLater();
            it = backend->windows.erase(it);
        } else {
            ++it;
        }
    }
    for (WindowHandle top : tops) {
        if (IsDialogWindow(top)) continue;
        auto it = backend->windows.find(top.value);
        if (it == backend->windows.end()) {
            if (!IsWindowVisible(top)) continue;
            it = backend->windows.emplace(top.value, new TopWindow(top)).first;
        }
        if (it->second) it->second->Sync();
    }
    SyncModelessDialogs();
}

void RaiseWindows() {
    if (!backend) return;
    for (auto& [value, widget] : backend->windows) {
        if (!widget) continue;
        if (widget->isMinimized()) widget->showNormal();
        widget->raise();
        widget->activateWindow();
    }
}

void DrainMessages() {
    // A bounded round, so a flood of posted messages cannot starve the display.
    for (int i = 0; i < 256; ++i) {
        Msg msg;
        if (!PeekMessage(&msg, {}, PM_NOREMOVE)) break;
        if (msg.message == WM_QUIT) break;
        if (!PeekMessage(&msg, {}, PM_REMOVE)) break;
        ProcessMessage(msg);
    }
}

namespace {

bool Wait(uint32_t timeoutMs) {
    if (!backend) return false;
    SyncWindows();
    if (backend->displayLost) return false;
    // Events already waiting are taken first; then the wait lasts until input or the next timer.
    QCoreApplication::sendPostedEvents();
    if (timeoutMs != UINT32_MAX)
        backend->wake->start(int(std::min<uint32_t>(timeoutMs, 24u * 3600u * 1000u)));
    backend->waiting = true;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    backend->waiting = false;
    backend->wake->stop();
    NoteEventsTaken();
    return !backend->displayLost;
}

// The window a key taken while busy is posted to: the active top-level window, else the first.
WindowHandle BusyKeyWindow() {
    WindowHandle first;
    for (auto& [value, widget] : backend->windows) {
        if (!widget || !IsWindow(WindowHandle{value})) continue;
        if (widget->isActiveWindow()) return WindowHandle{value};
        if (!first) first = WindowHandle{value};
    }
    return first;
}

// Long work calls this from its progress points. The display shows the surfaces as the program has
// drawn them so far (expose and paint), and an Esc key press is posted for the work's own poll;
// any other input is dropped while the work runs, as it is meant for a picture still changing.
// Only work that has kept the program from its events for 100 ms is long: a status text written
// while the program answers the user (a toolbar hover) pumps nothing, so no input is lost; and a
// pump every 100 ms at most keeps the work's own speed.
void BusyPump() {
    if (!backend || backend->pumping || backend->displayLost) return;
    if (backend->sinceEvents.isValid() && backend->sinceEvents.elapsed() < 100) return;
    backend->pumping = true;
    SyncWindows();
    // Socket notifiers wait: a handed-over file is opened by the program's loop, not in the middle
    // of the work.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::ExcludeSocketNotifiers);
    backend->pumping = false;
    NoteEventsTaken();
}

// A tracking tip is Qt's tool tip, placed at the tip's corner over the window's surface.
void FollowTrackingTip(WindowHandle window, const TrackingToolTip& tip) {
    if (!backend) return;
    auto it = backend->windows.find(window.value);
    if (it == backend->windows.end() || !it->second) return;
    SurfaceWidget* surface = it->second->Surface();
    if (tip.shown)
        QToolTip::showText(surface->mapToGlobal(QPoint(tip.client.x, tip.client.y)), ToQt(tip.text), surface);
    else
        QToolTip::hideText();
}

class QtDisplay final : public DisplayServices {
  public:
    bool WaitForInput(uint32_t timeoutMs) override { return Wait(timeoutMs); }
    void PumpWhileBusy() override { BusyPump(); }
    void TrackingTipChanged(WindowHandle window, const TrackingToolTip& tip) override {
        FollowTrackingTip(window, tip);
    }
    bool ShowHelpPage(WindowHandle owner, const std::string& file, const std::string& anchor) override {
        return ShowHelpWindow(owner, file, anchor);
    }
};

QtDisplay qtDisplay;

} // namespace

bool Busy() {
    return backend && backend->pumping;
}

void NoteEventsTaken() {
    if (backend) backend->sinceEvents.start();
}

bool BusyInputFilter::eventFilter(QObject* watched, QEvent* event) {
    if (!Busy()) return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat())
            if (WindowHandle window = BusyKeyWindow()) PostMessage(window, WM_KEYDOWN, VK_ESCAPE, 0);
        return true;
    }
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::ToolTip:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    case QEvent::Close:
        // A dialog's close would run its procedure; the main window's close only posts WM_CLOSE,
        // which waits in the queue for the work to end.
        return dynamic_cast<TopWindow*>(watched) == nullptr && qobject_cast<QWidget*>(watched) != nullptr;
    default:
        return false;
    }
}

} // namespace detail

bool InstallQtBackend(int argc, char** argv) {
    using namespace detail;
    if (backend) return true;
    // Qt reads its own options from argv; the program's line was parsed already, so Qt only sees
    // the program's name.
    (void)argc;
    (void)argv;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) return false;
    if (!std::getenv("QT_QPA_PLATFORM") && display && *display) setenv("QT_QPA_PLATFORM", "xcb", 0);
    auto state = std::make_unique<Backend>();
    state->app = std::make_unique<QApplication>(storedArgc, storedArgv);
    if (!state->app || QGuiApplication::screens().isEmpty()) return false;
    QApplication::setApplicationName("Morvanta");
    QApplication::setQuitOnLastWindowClosed(false);
    // Liberation Sans is metric-compatible with the faces the dialog templates were laid out for.
    QFont font("Liberation Sans");
    font.setPixelSize(12);
    QApplication::setFont(font);
    state->wake = std::make_unique<QTimer>();
    state->wake->setSingleShot(true);
    QObject::connect(state->app.get(), &QGuiApplication::lastWindowClosed, [] {});
    QObject::connect(state->app.get(), &QCoreApplication::aboutToQuit, [] {
        if (detail::backend) detail::backend->displayLost = true;
    });
    state->busyFilter = std::make_unique<BusyInputFilter>();
    state->app->installEventFilter(state->busyFilter.get());
    backend = state.release();
    InstallDisplayServices(qtDisplay);
    InstallDialogBackends();
    InstallClipboardBackend();
    return true;
}

void UninstallQtBackend() {
    using namespace detail;
    if (!backend) return;
    InstallHeadlessDisplay();
    SetMessageBoxBackend(nullptr);
    SetCommonDialogBackend(CommonDialogBackend{});
    UninstallPrintBackend();
    SetModalDialogRunner(nullptr);
    SetDialogRefusalReporter(nullptr);
    SetPopupMenuChooser(nullptr);
    SetClipboardBackend(ClipboardBackend{});
    CloseHelpWindow();
    for (auto& [value, widget] : backend->windows)
        delete widget.data();
    backend->windows.clear();
    backend->wake.reset();
    backend->ownCursors.clear();
    if (backend->app) backend->app->removeEventFilter(backend->busyFilter.get());
    backend->busyFilter.reset();
    backend->app.reset();
    delete backend;
    backend = nullptr;
}

bool QtBackendInstalled() {
    return detail::backend != nullptr;
}

} // namespace platform::qt
