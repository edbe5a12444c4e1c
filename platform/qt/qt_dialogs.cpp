// Dialogs from templates, message boxes, the common dialogs and context menus as Qt widgets.
#include "platform/qt/qt_backend.h"

#include "platform/gdi/dib.h"
#include "platform/qt/qt_internal.h"
#include "platform/ui/bitmap_resources.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/message_box.h"
#include "platform/ui/print_job.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QSpacerItem>
#include <QIcon>
#include <QIntValidator>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace platform::qt::detail {

using namespace platform::ui;

namespace {

// A label's text: '&' marks a mnemonic in the templates; a label shows it as a plain text.
QString LabelText(const std::string& text) {
    QString out;
    const QString in = ToQt(text);
    for (qsizetype i = 0; i < in.size(); ++i) {
        // A doubled '&' stands for one real '&', a single one is dropped: "Save && &Exit" becomes
        // "Save & Exit". A lone '&' at the end vanishes as well.
        if (in[i] == '&') {
            if (i + 1 < in.size() && in[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += in[i];
    }
    return out;
}

// Dialog base units of the font: a quarter of the average character width across, an eighth of
// the character height down.
struct BaseUnits {
    // Both fields hold the whole average width and height in pixels; the division by 4 and 8 is
    // left to ToPixels, which multiplies first and so loses less to rounding.
    int x = 6;
    int y = 13;
};

BaseUnits UnitsOf(const QFont& font) {
    QFontMetrics metrics(font);
    const QString sample = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    BaseUnits units;
    // The sample has 52 letters, so its width divided by 26 is twice the average, and adding one
    // before halving rounds to the nearest pixel: 338 / 26 = 13, and (13 + 1) / 2 = 7 for an
    // average of 6.5.
    units.x = std::max(1, (metrics.horizontalAdvance(sample) / 26 + 1) / 2);
    units.y = std::max(1, metrics.height());
    return units;
}

// Turns dialog units into pixels. With units of 6 and 13, a rectangle of 200 by 100 becomes 200 *
// 6 / 4 = 300 by 100 * 13 / 8 = 162 pixels; a size that comes out as zero is raised to one pixel.
QRect ToPixels(const Rect& r, const BaseUnits& u) {
    const int left = r.left * u.x / 4;
    const int top = r.top * u.y / 8;
    const int right = r.right * u.x / 4;
    const int bottom = r.bottom * u.y / 8;
    return QRect(left, top, std::max(1, right - left), std::max(1, bottom - top));
}

// The dialogs RunModal is showing at the moment, by window value. SyncPages and
// SyncModelessDialogs skip them, or they would get a second mirror. It is a set because one modal
// dialog can open another.
std::set<uint32_t>& ModalDialogs() {
    static std::set<uint32_t> modal;
    return modal;
}

// Without a window manager nobody gives the focus back when a dialog goes; the window it
// belongs to takes it, so the keyboard keeps working there.
void GiveFocusBack(WindowHandle owner) {
    QWidget* widget = WidgetOf(owner);
    if (!widget || !widget->isVisible()) return;
    widget->activateWindow();
    widget->raise();
}

// Gives the focus back on whichever path the function returns. Declare it before the Qt dialog:
// locals are destroyed in reverse order, so the dialog is gone by the time the owner is activated.
struct FocusBack {
    WindowHandle owner;
    ~FocusBack() { GiveFocusBack(owner); }
};

} // namespace

// Checks a template before a mirror is built from it. The answer is empty when it can be shown,
// otherwise a phrase that RefuseDialog puts into its message; pages and modeless dialogs with a
// problem are passed over without one.
std::string TemplateProblem(const DialogTemplate& source) {
    constexpr int limit = 4000; // dialog units: far beyond any screen
    const Rect& r = source.rect;
    if (r.Width() <= 0 || r.Height() <= 0) return "it has no size";
    if (r.Width() > limit || r.Height() > limit) return "it is larger than any screen";
    std::set<int> ids;
    for (const ControlTemplate& c : source.controls) {
        if (c.rect.right < c.rect.left || c.rect.bottom < c.rect.top) return "a control has a negative size";
        if (c.rect.left < -limit || c.rect.top < -limit || c.rect.right > limit || c.rect.bottom > limit)
            return "a control lies far outside it";
        // Ids matter because Sync and the click handlers address the model's controls by them.
        // Negative ids and 0xFFFF are left out of the check and may repeat.
        if (c.id >= 0 && c.id != 0xFFFF && !ids.insert(c.id).second && c.kind != ControlKind::Static &&
            c.kind != ControlKind::GroupBox)
            return "two controls share the id " + std::to_string(c.id);
        if (c.kind == ControlKind::Custom && c.className.empty()) return "a custom control has no class";
    }
    return {};
}

DialogAreaWidget::DialogAreaWidget(WindowHandle dialog, WindowHandle area, QWidget* parent)
    : QWidget(parent), dialog_(dialog), area_(area) {
    // Without tracking Qt reports moves only while a button is down, and the procedure would get
    // no WM_MOUSEMOVE from a pointer that merely hovers.
    setMouseTracking(true);
    // paintEvent covers the whole rectangle, so Qt need not erase it first, which avoids flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Brings the widget in line with the model: where the area lies in the dialog, what is drawn there
// and which cursor applies. DialogMirror::Sync calls it, so it also runs after each mouse message
// posted from here.
void DialogAreaWidget::Sync() {
    if (!IsWindow(dialog_) || !IsWindow(area_)) return;
    Rect r;
    if (GetWindowRect(area_, &r)) {
        Point a{r.left, r.top};
        (void)ScreenToClient(dialog_, &a);
        // Kept in the dialog's own client coordinates and unscaled, since both the copy from the
        // surface and ToModel work in them.
        model_ = QRect(a.x, a.y, std::max(1, r.Width()), std::max(1, r.Height()));
    }
    // What the procedure drew on the dialog itself; the static's own blank face is not shown.
    const QImage surface = OwnSurfaceImage(dialog_);
    QImage part = surface.isNull() ? QImage() : surface.copy(model_);
    // The images are compared by content, so an unchanged picture causes no repaint although Sync
    // runs many times a second during a modal dialog.
    if (part != image_) {
        image_ = std::move(part);
        update();
    }
    // The tool the program is in shows where the tool works: here, not over the buttons.
    const QCursor cursor = CursorFor(GetCursor());
    // All bitmap cursors share one shape value, so two of them are told apart by their pixmap's
    // cache key; setting the cursor is skipped when it is already the one shown.
    const QCursor shown = this->cursor();
    if (shown.shape() != cursor.shape() ||
        (cursor.shape() == Qt::BitmapCursor && shown.pixmap().cacheKey() != cursor.pixmap().cacheKey()))
        setCursor(cursor);
}

// Undoes the scaling of the mirror. If the area is 100 wide at x = 20 in the model and the widget
// is 150 wide, a local x of 75 becomes 20 + 75 * 100 / 150 = 70. Rounding down, not toward zero,
// keeps a drag past the left edge outside: -0.5 gives -1.
QPoint DialogAreaWidget::ToModel(QPointF local) const {
    const double sx = width() > 0 ? double(model_.width()) / width() : 1.0;
    const double sy = height() > 0 ? double(model_.height()) / height() : 1.0;
    return QPoint(model_.x() + int(std::floor(local.x() * sx)), model_.y() + int(std::floor(local.y() * sy)));
}

void DialogAreaWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Before the first Sync with a surface there is no picture, and the plain dialog background
    // stands in for it.
    if (image_.isNull())
        painter.fillRect(rect(), palette().window());
    else
        painter.drawImage(rect(), image_);
}

// Passes a mouse event to the dialog itself, not to the static that marks the area, with the
// position in the dialog's client coordinates. Nothing is sent while the backend is busy or after
// the dialog's window has gone.
void DialogAreaWidget::Post(unsigned message, QMouseEvent* event) {
    if (Busy() || !IsWindow(dialog_)) return;
    const QPoint p = ToModel(event->position());
    const QPoint global = event->globalPosition().toPoint();
    // The cursor position and modifier keys are brought up to date before the message is posted,
    // so a procedure that asks for them while handling it in DrainMessages gets the values of this
    // event.
    SetCursorPos(global.x(), global.y());
    SyncModifierKeys(event->modifiers());
    PostMessage(dialog_, message, MouseKeyFlags(event->buttons(), event->modifiers()), MakeLParam(p.x(), p.y()));
    DrainMessages();
    // The procedure may have drawn or changed other controls, so the whole mirror is refreshed,
    // not just this area.
    if (auto* mirror = dynamic_cast<DialogMirror*>(parentWidget())) mirror->Sync();
}

void DialogAreaWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) Post(WM_LBUTTONDOWN, event);
    if (event->button() == Qt::MiddleButton) Post(WM_MBUTTONDOWN, event);
    if (event->button() == Qt::RightButton) Post(WM_RBUTTONDOWN, event);
}

void DialogAreaWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) Post(WM_LBUTTONUP, event);
    if (event->button() == Qt::MiddleButton) Post(WM_MBUTTONUP, event);
    if (event->button() == Qt::RightButton) Post(WM_RBUTTONUP, event);
}

// Qt delivers the second press of a double click here in place of mousePressEvent, so the
// procedure gets WM_LBUTTONDBLCLK where a further WM_LBUTTONDOWN would stand, as on Windows.
void DialogAreaWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) Post(WM_LBUTTONDBLCLK, event);
}

void DialogAreaWidget::mouseMoveEvent(QMouseEvent* event) {
    Post(WM_MOUSEMOVE, event);
}

void DialogAreaWidget::wheelEvent(QWheelEvent* event) {
    if (Busy() || !IsWindow(dialog_)) return;
    // Qt counts 120 for a usual wheel notch, the same step the wheel message uses, so the value
    // goes over unchanged. A purely sideways scroll has a y of zero and is left out.
    const int delta = event->angleDelta().y();
    if (delta == 0) return;
    // The wheel message carries the model's screen coordinates, as the window's does.
    const QPoint p = ToModel(event->position());
    Point screen{p.x(), p.y()};
    (void)ClientToScreen(dialog_, &screen);
    // The distance travels in the high word as a signed 16-bit number: one notch toward the user,
    // -120, is 0xFF88 there. The low word holds the buttons and modifier keys.
    PostMessage(dialog_, WM_MOUSEWHEEL,
                MakeWParam(unsigned(MouseKeyFlags(event->buttons(), event->modifiers())), unsigned(int16_t(delta))),
                MakeLParam(screen.x, screen.y));
    DrainMessages();
    if (auto* mirror = dynamic_cast<DialogMirror*>(parentWidget())) mirror->Sync();
}

// Ties one control of the template to its model window and to the Qt widget that shows it. The
// lists and the image are what was last put into the widget; Sync compares them with the model and
// rebuilds only on a difference.
struct DialogMirror::Control {
    int id = -1;
    ControlKind kind = ControlKind::Static;
    WindowHandle handle;
    // Belongs to the mirror through Qt's parent link; this is a plain pointer and must not be
    // deleted here.
    QWidget* widget = nullptr;
    std::vector<std::string> items; // what a list or combo shows
    std::vector<std::string> tabs;
    uint32_t image = 0; // the button's bitmap the icon was made from
};

namespace {

// A group box drawn as the templates are laid out for: the frame's top line runs through the
// middle of the caption's line, so the first row of controls, placed about one text line below the
// box's top, sits inside the frame. The style's box puts the whole caption above the line, which
// then runs through those controls.
class FrameBox : public QGroupBox {
  public:
    FrameBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        // With a text height of 16 the top line lies at y = 8, halfway through the caption. The 2
        // pixels taken off right and bottom make room for drawRect, which paints one pixel beyond
        // the size, and for the light copy shifted by one more.
        const QRect frame = rect().adjusted(0, metrics.height() / 2, -2, -2);
        const QPalette& colours = palette();
        painter.setPen(colours.color(QPalette::Mid));
        painter.drawRect(frame);
        painter.setPen(colours.color(QPalette::Light));
        painter.drawRect(frame.translated(1, 1));
        if (title().isEmpty()) return;
        const int inset = metrics.averageCharWidth();
        // The rectangle is one character wider than the text, and centring leaves half a character
        // free on either side. Filling it wipes the frame line behind the caption, so this has to
        // follow the two drawRect calls.
        const QRect caption(inset, 0, metrics.horizontalAdvance(title()) + inset, metrics.height());
        painter.fillRect(caption, colours.brush(QPalette::Window));
        painter.setPen(colours.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(caption, Qt::AlignCenter, title());
    }
};

// A button's bitmap as its icon: the button face colour is the picture's background, which shows
// this button's own face.
QIcon ButtonIcon(gdi::BitmapHandle bitmap, int times) {
    QImage image = ImageOfBitmap(bitmap);
    if (image.isNull()) return {};
    // ImageOfBitmap returns a format without transparency; the loop below needs an alpha channel
    // to write to.
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb face = qRgb(ButtonFaceQuad.rgbRed, ButtonFaceQuad.rgbGreen, ButtonFaceQuad.rgbBlue);
    // Every pixel that has exactly the face colour becomes transparent, also inside the picture;
    // alpha is masked out of the comparison. A shade even slightly different stays visible.
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] & 0xFFFFFFu) == (face & 0xFFFFFFu)) row[x] = qRgba(0, 0, 0, 0);
    }
    // The fast transformation repeats pixels without blending them, so one-pixel lines stay sharp.
    // Scaling comes after the face colour is removed.
    if (times > 1) image = image.scaled(image.size() * times, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

DialogMirror::DialogMirror(WindowHandle dialog, const DialogTemplate& source, QWidget* parent, bool embedded)
    : QDialog(parent), dialog_(dialog), embedded_(embedded) {
    // A QDialog is a window of its own by default; as a plain widget, a page sits inside its
    // parent and moves with it.
    if (embedded) setWindowFlags(Qt::Widget);
    setWindowTitle(ToQt(GetWindowText(dialog)));
    setObjectName(ToQt(std::string(source.name)));
    QFont font = QApplication::font();
    // The template's point size at the 96 dots per inch the layouts were made for.
    font.setPixelSize(std::max(8, (source.fontSize > 0 ? source.fontSize : 8) * 96 / 72));
    setFont(font);
    Build(source);
}

DialogMirror::~DialogMirror() = default;

// The model lays dialogs out with the base units of its fixed 8-point font; this dialog's font
// has its own, and every place the model gives is scaled by their ratio.
constexpr double ModelUnitX = 6.0;
constexpr double ModelUnitY = 13.0;

// Where a model window lies in this mirror, in widget pixels. Each edge is scaled and rounded by
// itself, so controls that touch in the model still touch here: at a scale of 7/6, edges 60 and
// 132 become 70 and 154. The rectangle is empty if either window has gone.
QRect DialogMirror::ModelGeometry(WindowHandle window, WindowHandle relativeTo) const {
    Rect r, origin;
    if (!GetWindowRect(window, &r) || !GetWindowRect(relativeTo, &origin)) return {};
    const int left = int(std::lround((r.left - origin.left) * scaleX_));
    const int top = int(std::lround((r.top - origin.top) * scaleY_));
    const int right = int(std::lround((r.right - origin.left) * scaleX_));
    const int bottom = int(std::lround((r.bottom - origin.top) * scaleY_));
    return QRect(left, top, std::max(1, right - left), std::max(1, bottom - top));
}

// A push button, check box or radio button; a click goes to the model, which keeps the checks and
// the radio groups.
QWidget* DialogMirror::ButtonWidget(const ControlTemplate& c) {
    const int id = c.id;
    QAbstractButton* button = nullptr;
    if (c.kind == ControlKind::PushButton || c.kind == ControlKind::DefPushButton) {
        auto* push = new QPushButton(ToQt(std::string(c.text)), this);
        // Qt would otherwise let the focused button become the default one, and Enter would press
        // it in place of the button the template names.
        push->setAutoDefault(false);
        push->setDefault(c.kind == ControlKind::DefPushButton);
        button = push;
    } else if (c.style & BS_PUSHLIKE_STYLE) {
        // Pressed while checked; the model keeps the check and the groups.
        auto* push = new QPushButton(ToQt(std::string(c.text)), this);
        push->setAutoDefault(false);
        // Qt flips the button by itself on a click; the Sync that follows in AfterUserAction sets
        // it to what the model decided, so the model has the last word.
        push->setCheckable(true);
        button = push;
    } else if (c.kind == ControlKind::CheckBox)
        button = new QCheckBox(ToQt(std::string(c.text)), this);
    else {
        auto* radio = new QRadioButton(ToQt(std::string(c.text)), this);
        radio->setAutoExclusive(false); // the model keeps the groups
        button = radio;
    }
    connect(button, &QAbstractButton::clicked, this, [this, id] {
        // Sync writes to the widgets with syncing_ set, and the signals this raises must not go
        // back to the model as user input. The other handlers in this class test it for the same
        // reason.
        if (syncing_) return;
        UserClick(dialog_, id);
        AfterUserAction();
    });
    return button;
}

QWidget* DialogMirror::EditWidget(const ControlTemplate& c) {
    const int id = c.id;
    if (c.style & ES_MULTILINE_STYLE) {
        auto* edit = new QPlainTextEdit(this);
        edit->setReadOnly(c.style & ES_READONLY_STYLE);
        // textChanged is also raised when Sync calls setPlainText, so without the guard the
        // model's own text would be sent back to it as typing.
        connect(edit, &QPlainTextEdit::textChanged, this, [this, id, edit] {
            if (syncing_) return;
            UserType(dialog_, id, FromQt(edit->toPlainText()));
            AfterUserAction();
        });
        return edit;
    }
    auto* edit = new QLineEdit(this);
    edit->setReadOnly(c.style & ES_READONLY_STYLE);
    if (c.style & ES_PASSWORD_STYLE) edit->setEchoMode(QLineEdit::Password);
    // The validator turns away letters and the minus sign, and its upper end is the largest 32-bit
    // signed number.
    if (c.style & ES_NUMBER_STYLE) edit->setValidator(new QIntValidator(0, 2147483647, edit));
    connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) {
        if (syncing_) return;
        UserType(dialog_, id, FromQt(text));
        AfterUserAction();
    });
    return edit;
}

// Placed here: a drop-down list is one line high, the template's height is that of the open list.
QWidget* DialogMirror::ComboWidget(const ControlTemplate& c, WindowHandle handle, const QRect& at) {
    const int id = c.id;
    auto* combo = new QComboBox(this);
    combo->setEditable(c.style & CBS_DROPDOWN_STYLE);
    // activated is raised for a choice by the user and not when Sync sets the index, and it also
    // comes when the item already shown is picked again.
    connect(combo, &QComboBox::activated, this, [this, id](int index) {
        if (syncing_) return;
        UserSelectItem(dialog_, id, index);
        AfterUserAction();
    });
    // Typed text goes straight into the control's window text, since no list item stands for it.
    // Unlike activated, this signal is also raised by changes from Sync.
    if (combo->isEditable())
        connect(combo, &QComboBox::editTextChanged, this, [this, handle](const QString& text) {
            if (syncing_) return;
            SetWindowText(handle, FromQt(text));
            AfterUserAction();
        });
    QRect line = at;
    // The template may give 100 pixels for the open list while the closed box needs 24: then it
    // gets 24. A template height below that is kept as it is.
    line.setHeight(std::min(at.height(), combo->sizeHint().height()));
    combo->setGeometry(line);
    return combo;
}

QWidget* DialogMirror::ListWidget(const ControlTemplate& c, WindowHandle handle) {
    const int id = c.id;
    auto* list = new QListWidget(this);
    if (c.style & LBS_MULTIPLESEL_STYLE) list->setSelectionMode(QAbstractItemView::MultiSelection);
    connect(list, &QListWidget::currentRowChanged, this, [this, id](int row) {
        // The row is -1 when the list is emptied or has no current item, which is not a choice to
        // report.
        if (syncing_ || row < 0) return;
        UserSelectItem(dialog_, id, row);
        AfterUserAction();
    });
    connect(list, &QListWidget::itemDoubleClicked, this, [this, id, handle] {
        if (syncing_) return;
        // The procedure gets the double click in the form a native list box reports it: id and
        // notification code packed into wParam, the list's own window in lParam.
        SendMessage(dialog_, WM_COMMAND, MakeWParam(unsigned(id), LBN_DBLCLK), LPARAM(handle.value));
        AfterUserAction();
    });
    return list;
}

// Two arrow buttons stacked in the control's place, each a step of the model's up-down.
QWidget* DialogMirror::UpDownWidget(int id) {
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The order of the steps is the order on the screen: the arrow for +1 is laid out first and so
    // stands on top.
    for (int step : {1, -1}) {
        auto* arrow = new QToolButton(box);
        arrow->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
        arrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Holding an arrow down repeats its click, and with it the step, as a native up-down does.
        arrow->setAutoRepeat(true);
        connect(arrow, &QToolButton::clicked, this, [this, id, step] {
            if (syncing_) return;
            UserStepUpDown(dialog_, id, step);
            AfterUserAction();
        });
        layout->addWidget(arrow);
    }
    return box;
}

// The Qt widget that shows one control of the model, placed by the caller (a combo box places
// itself); null for a kind it has no widget for.
QWidget* DialogMirror::ControlWidget(const ControlTemplate& c, WindowHandle handle, const QRect& at,
                                     int baseUnitY) {
    const int id = c.id;
    switch (c.kind) {
    case ControlKind::Static: {
        // An area the procedure draws on is shown as a live piece of the dialog's surface instead
        // of a label. Sync has to tell the two apart again, as both have the kind Static.
        if (c.style & SS_DRAWN_AREA_STYLE) return new DialogAreaWidget(dialog_, handle, this);
        auto* label = new QLabel(LabelText(std::string(c.text)), this);
        // A label wraps when it is taller than one and a half text lines: with a unit of 13 the
        // limit is 19 pixels, so one of 26 wraps and one of 13 stays on a single line.
        label->setWordWrap(at.height() > baseUnitY * 3 / 2);
        label->setAlignment(((c.style & SS_RIGHT_STYLE) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
        return label;
    }
    case ControlKind::GroupBox:
        return new FrameBox(LabelText(std::string(c.text)), this);
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        return ButtonWidget(c);
    case ControlKind::Edit:
        return EditWidget(c);
    case ControlKind::ComboBox:
        return ComboWidget(c, handle, at);
    case ControlKind::ListBox:
        return ListWidget(c, handle);
    case ControlKind::Trackbar: {
        auto* slider = new QSlider((c.style & TBS_VERT_STYLE) ? Qt::Vertical : Qt::Horizontal, this);
        slider->setTickPosition(QSlider::TicksBelow);
        // valueChanged also follows setRange and setValue in Sync; the guard keeps those from
        // being reported as a drag.
        connect(slider, &QSlider::valueChanged, this, [this, id](int value) {
            if (syncing_) return;
            UserMoveTrackbar(dialog_, id, value);
            AfterUserAction();
        });
        return slider;
    }
    case ControlKind::UpDown:
        return UpDownWidget(c.id);
    case ControlKind::TabControl: {
        auto* tabs = new QTabBar(this);
        tabs->setExpanding(false);
        connect(tabs, &QTabBar::currentChanged, this, [this, id](int index) {
            // The index is -1 once the last tab is removed, which happens while Sync rebuilds the
            // tabs.
            if (syncing_ || index < 0) return;
            UserSelectTab(dialog_, id, index);
            AfterUserAction();
        });
        return tabs;
    }
    case ControlKind::ProgressBar:
        return new QProgressBar(this);
    case ControlKind::ScrollBar:
        // The same native bar as a window's: the user's clicks and drags become WM_HSCROLL /
        // WM_VSCROLL for the dialog procedure, and the bar shows what the procedure set.
        return new ScrollBarMirror(handle, this);
    case ControlKind::Picture:
    case ControlKind::Custom: {
        auto* surface = new SurfaceWidget(handle, this);
        // A click gives the surface the keyboard focus, but the Tab key does not stop at it.
        surface->setFocusPolicy(Qt::ClickFocus);
        return surface;
    }
    }
    return nullptr;
}

// Creates the widgets from the template, but takes their places from the model's windows, so a
// control the program has already moved or resized appears where the model has it.
void DialogMirror::Build(const DialogTemplate& source) {
    const BaseUnits units = UnitsOf(font());
    // The ratio of this font's units to the model's: units of 9 and 13 give 1.5 across and 1.0
    // down. ModelGeometry uses both factors, so they must be set before it is called below.
    scaleX_ = units.x / ModelUnitX;
    scaleY_ = units.y / ModelUnitY;
    const QRect size = ToPixels(Rect{0, 0, source.rect.Width(), source.rect.Height()}, units);
    setFixedSize(size.width(), size.height());
    std::vector<WindowHandle> children = GetChildren(dialog_);
    size_t childIndex = 0;
    for (const ControlTemplate& c : source.controls) {
        auto control = std::make_unique<Control>();
        control->id = c.id;
        control->kind = c.kind;
        // The model made the controls in template order; one that could not be made is skipped.
        if (childIndex < children.size() && GetWindowId(children[childIndex]) == c.id)
            control->handle = children[childIndex++];
        else
            control->handle = GetDlgItem(dialog_, c.id);
        if (!control->handle) continue;
        const WindowHandle handle = control->handle;
        const QRect at = ModelGeometry(handle, dialog_);
        QWidget* w = ControlWidget(c, handle, at, units.y);
        if (!w) continue;
        // ComboWidget has already cut its height to one line; setting the full rectangle here
        // would undo that.
        if (c.kind != ControlKind::ComboBox) w->setGeometry(at);
        // A tab bar or frame covers the controls placed within it, so it goes to the bottom of the
        // stack, or it would hide them and catch their clicks.
        if (c.kind == ControlKind::TabControl || c.kind == ControlKind::GroupBox) w->lower();
        w->setObjectName(QString::number(c.id));
        control->widget = w;
        // Controls without a window or a widget never get here, so Sync can use the widget pointer
        // without testing it.
        controls_.push_back(std::move(control));
    }
    // Most widgets are still empty here; the first Sync fills in lists, positions, checks and
    // pictures.
    Sync();
}

// Runs after each action passed to the model. The messages the action left are handled first and
// the screen is refreshed after that, so it shows the final state and not one in between.
void DialogMirror::AfterUserAction() {
    // The procedure may have closed the dialog during the action. Hiding the mirror takes it off
    // the screen at once and also ends the loop in RunModal, which tests its visibility.
    if (!IsWindow(dialog_) || IsDialogEnded(dialog_)) {
        hide();
        return;
    }
    DrainMessages();
    // The action may have drawn into the window behind the dialog (a chooser's preview of a page).
    SyncWindows();
    Sync();
}

// Replaces QDialog's own reject, which would close the widget by itself. Here the procedure is
// asked, and the mirror goes away only if the dialog has ended.
void DialogMirror::reject() {
    // Escape on a page is meant for the dialog it belongs to.
    if (embedded_) {
        if (auto* owner = qobject_cast<QDialog*>(parentWidget())) owner->reject();
        return;
    }
    if (!IsWindow(dialog_) || IsDialogEnded(dialog_)) return;
    // Escape and the close button act as Cancel would, through the dialog procedure.
    if (GetDlgItem(dialog_, IDCANCEL) && IsWindowEnabled(GetDlgItem(dialog_, IDCANCEL)))
        UserClick(dialog_, IDCANCEL);
    else
        SendMessage(dialog_, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), 0);
    AfterUserAction();
}

void DialogMirror::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (embedded_ && (enter || event->key() == Qt::Key_Escape)) {
        // A page has no buttons of its own: Enter and Escape go to the dialog it belongs to.
        event->ignore();
        return;
    }
    // Enter on the number pad carries the keypad modifier, so that one is allowed. With Ctrl, Alt
    // or Shift the key is left to QDialog.
    if (enter && !(event->modifiers() & ~Qt::KeypadModifier)) {
        // The button marked as default in the template wins while it is visible, and QDialog does
        // the pressing. A hidden one does not count.
        for (QPushButton* button : findChildren<QPushButton*>())
            if (button->isDefault() && button->isVisible()) {
                QDialog::keyPressEvent(event);
                return;
            }
        // Without a default button Enter means OK, as in any dialog of the system; an OK button a
        // dialog keeps hidden (a one-field editor that Enter closes) still takes it.
        if (WindowHandle ok = GetDlgItem(dialog_, IDOK); ok && IsWindowEnabled(ok)) {
            // When UserClick reports that it did nothing, the command an OK click produces is sent
            // directly.
            if (!UserClick(dialog_, IDOK)) SendMessage(dialog_, WM_COMMAND, MakeWParam(IDOK, BN_CLICKED), 0);
            AfterUserAction();
        }
        // Enter ends here even if there is no enabled OK button; it is not passed on to QDialog.
        return;
    }
    QDialog::keyPressEvent(event);
}

void DialogMirror::closeEvent(QCloseEvent* event) {
    // Qt must not close the window by itself. The request is refused and turned into a Cancel; if
    // the procedure ends the dialog, AfterUserAction hides the mirror.
    event->ignore();
    reject();
}

// A button shows its picture (BM_SETIMAGE), or else its text: a picture takes the text's place, as
// on a bitmap button, and the text stays the button's name. The pictures are drawn pixel by pixel
// (a dash pattern's one-pixel gaps, a magnifier's rim), so they are shown at their own size, or a
// whole multiple of it on a large dialog font, and never squeezed to the font's proportions, which
// would blur those pixels away.
void DialogMirror::SyncButtonFace(Control& c, QAbstractButton* button, const std::string& text) {
    const auto image = uint32_t(SendDlgItemMessage(dialog_, c.id, BM_GETIMAGE, IMAGE_BITMAP));
    // A change is recognised by the bitmap's handle, so the icon is converted once per picture and
    // not at each Sync.
    if (image != c.image) {
        c.image = image;
        // The smaller of the two scales decides and is rounded to a whole number of at least one:
        // 1.2 gives single size, 1.6 gives double.
        const int times = std::max(1, int(std::lround(std::min(scaleX_, scaleY_))));
        const QIcon icon = image ? ButtonIcon(gdi::BitmapHandle{{image}}, times) : QIcon();
        button->setIcon(icon);
        // Qt would otherwise shrink the picture to the style's usual icon size.
        if (!icon.isNull()) button->setIconSize(icon.availableSizes().value(0));
    }
    const QString name = ToQt(text);
    // The test is on the icon and not on the handle, so a button whose bitmap could not be read
    // still shows its text.
    const QString shown = button->icon().isNull() ? name : QString();
    if (button->text() != shown) button->setText(shown);
    if (button->accessibleName() != name) button->setAccessibleName(name);
}

// Copies the model's state into the widgets, never the other way. Values are mostly compared
// before they are written, which saves repaints and leaves the user's cursor and open lists alone.
// It runs after each user action and on each turn of the modal loop, so it has to stay cheap.
void DialogMirror::Sync() {
    if (!IsWindow(dialog_)) return;
    syncing_ = true;
    const QString title = ToQt(GetWindowText(dialog_));
    if (windowTitle() != title) setWindowTitle(title);
    for (auto& c : controls_) {
        // The program may destroy a control while the dialog stays open; its widget is then left
        // as it was.
        if (!IsWindow(c->handle)) continue;
        QWidget* w = c->widget;
        const bool visible = IsWindowVisible(c->handle);
        // isVisibleTo tells whether the widget would show if the dialog did. isVisible would be
        // false for all of them until the dialog itself is on the screen.
        if (w->isVisibleTo(this) != visible) w->setVisible(visible);
        const bool enabled = IsWindowEnabled(c->handle);
        if (w->isEnabled() != enabled) w->setEnabled(enabled);
        const std::string text = GetWindowText(c->handle);
        switch (c->kind) {
        case ControlKind::Static:
            // This test has to come first: the cast to QLabel below is unchecked and would be
            // wrong for a drawn area.
            if (auto* area = dynamic_cast<DialogAreaWidget*>(w)) {
                area->Sync();
                break;
            }
            if (auto* label = static_cast<QLabel*>(w); label->text() != LabelText(text))
                label->setText(LabelText(text));
            break;
        case ControlKind::GroupBox:
            if (auto* box = static_cast<QGroupBox*>(w); box->title() != LabelText(text))
                box->setTitle(LabelText(text));
            break;
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
            SyncButtonFace(*c, static_cast<QAbstractButton*>(w), text);
            break;
        case ControlKind::CheckBox:
        case ControlKind::RadioButton: {
            auto* button = static_cast<QAbstractButton*>(w);
            SyncButtonFace(*c, button, text);
            const unsigned check = IsDlgButtonChecked(dialog_, c->id);
            // Only a real check box can show the third state. Radio buttons and push-like buttons
            // take the other branch, where an indeterminate check counts as not pressed.
            if (auto* box = qobject_cast<QCheckBox*>(button)) {
                Qt::CheckState state = check == BST_CHECKED         ? Qt::Checked
                                       : check == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                                    : Qt::Unchecked;
                if (box->checkState() != state) box->setCheckState(state);
            } else if (button->isChecked() != (check == BST_CHECKED)) {
                button->setChecked(check == BST_CHECKED);
            }
            break;
        }
        case ControlKind::Edit:
            if (auto* line = qobject_cast<QLineEdit*>(w)) {
                if (line->text() != ToQt(text)) {
                    // setText moves the cursor to the end, so its place is kept and put back,
                    // limited to the new length: position 8 in a text now 5 long becomes 5.
                    const int cursor = line->cursorPosition();
                    line->setText(ToQt(text));
                    line->setCursorPosition(std::min<int>(cursor, int(line->text().size())));
                }
            } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w);
                       edit && edit->toPlainText() != ToQt(text)) {
                edit->setPlainText(ToQt(text));
            }
            break;
        case ControlKind::ComboBox:
        case ControlKind::ListBox: {
            const int count = GetItemCount(dialog_, c->id);
            std::vector<std::string> items;
            for (int i = 0; i < count; ++i)
                items.push_back(GetItemString(dialog_, c->id, i));
            const int current = GetCurSel(dialog_, c->id);
            if (auto* combo = qobject_cast<QComboBox*>(w)) {
                // The strings are compared with those last shown, because refilling drops the
                // selection and would disturb an open list. The index is set after this for the
                // same reason.
                if (items != c->items) {
                    combo->clear();
                    for (const std::string& item : items)
                        combo->addItem(ToQt(item));
                    c->items = items;
                }
                if (combo->currentIndex() != current) combo->setCurrentIndex(current);
                // With no item selected, an editable box shows the control's own text; with one
                // selected, the item supplies it.
                if (combo->isEditable() && combo->currentText() != ToQt(text) && current < 0)
                    combo->setEditText(ToQt(text));
            } else if (auto* list = qobject_cast<QListWidget*>(w)) {
                if (items != c->items) {
                    list->clear();
                    for (const std::string& item : items)
                        list->addItem(ToQt(item));
                    c->items = items;
                }
                // Here each row has its own selected flag in the model, and one current row would
                // not describe them. The list was brought up to date just above, so it has an item
                // for each of the count rows.
                if (list->selectionMode() == QAbstractItemView::MultiSelection) {
                    for (int i = 0; i < count; ++i)
                        list->item(i)->setSelected(IsItemSelected(dialog_, c->id, i));
                } else if (list->currentRow() != current) {
                    list->setCurrentRow(current);
                }
            }
            break;
        }
        case ControlKind::ScrollBar:
            // The bar gets its place on each pass as well, so it follows when the program moves
            // it.
            static_cast<ScrollBarMirror*>(w)->Sync(ModelGeometry(c->handle, dialog_));
            break;
        case ControlKind::Trackbar:
        case ControlKind::ProgressBar: {
            int min = 0, max = 100;
            GetControlRange(dialog_, c->id, &min, &max);
            const int pos = GetControlPos(dialog_, c->id);
            if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
                // The range goes first, because Qt limits a value to the range in force: setting
                // 150 while the maximum is still 100 would leave 100.
                if (slider->minimum() != min || slider->maximum() != max) slider->setRange(min, max);
                if (slider->value() != pos) slider->setValue(pos);
            } else if (auto* bar = qobject_cast<QProgressBar*>(w)) {
                if (bar->minimum() != min || bar->maximum() != max) bar->setRange(min, std::max(min, max));
                if (bar->value() != pos) bar->setValue(pos);
            }
            break;
        }
        case ControlKind::TabControl: {
            auto* tabs = static_cast<QTabBar*>(w);
            const int count = GetTabCount(dialog_, c->id);
            std::vector<std::string> texts;
            for (int i = 0; i < count; ++i)
                texts.push_back(GetTabText(dialog_, c->id, i));
            if (texts != c->tabs) {
                // Removing and adding tabs changes the current one on the way; syncing_ keeps
                // these changes from the model, and the right tab is chosen after the rebuild.
                while (tabs->count() > 0)
                    tabs->removeTab(0);
                for (const std::string& t : texts)
                    tabs->addTab(LabelText(t));
                c->tabs = texts;
            }
            const int current = GetCurTab(dialog_, c->id);
            if (tabs->currentIndex() != current && current >= 0) tabs->setCurrentIndex(current);
            break;
        }
        // The arrows hold no state of their own; the number they step is shown by another control.
        case ControlKind::UpDown:
            break;
        case ControlKind::Picture:
        case ControlKind::Custom:
            static_cast<SurfaceWidget*>(w)->SetImage(SurfaceImage(c->handle));
            break;
        }
    }
    // Cleared before the pages are handled: each embedded mirror has its own flag, and this
    // dialog's widgets are finished.
    syncing_ = false;
    SyncPages();
}

// Keeps one embedded mirror for each page, meaning an open dialog that this one owns and that is
// not modal. Mirrors of closed pages go first, then new pages are added and all are placed, shown
// or hidden, and synced.
void DialogMirror::SyncPages() {
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (!IsWindow(WindowHandle{it->first})) {
            it->second->hide();
            // Deletion is put off to the event loop, because this may be running inside a handler
            // of the very mirror that goes.
            it->second->deleteLater();
            it = pages_.erase(it);
        } else {
            ++it;
        }
    }
    for (WindowHandle page : OpenDialogs()) {
        if (GetDialogOwner(page) != dialog_ || ModalDialogs().count(page.value)) continue;
        auto it = pages_.find(page.value);
        if (it == pages_.end()) {
            const DialogTemplate* source = FindDialogTemplate(GetDialogName(page));
            // A page whose layout is missing or damaged is left out and looked at again at the
            // next Sync.
            if (!source || !TemplateProblem(*source).empty()) continue;
            auto* mirror = new DialogMirror(page, *source, this, true);
            it = pages_.emplace(page.value, mirror).first;
        }
        DialogMirror* mirror = it->second;
        const QRect at = ModelGeometry(page, dialog_);
        if (mirror->geometry() != at) mirror->setGeometry(at);
        const bool visible = IsWindowVisible(page);
        if (mirror->isVisibleTo(this) != visible) mirror->setVisible(visible);
        // The page's Sync handles its own pages in turn, so nested pages are covered too.
        mirror->Sync();
    }
}

namespace {

// A mirror goes with the widget that owns it (a window closed, the backend taken down): the
// guarded pointer then reads null and the entry is dropped.
std::map<uint32_t, QPointer<DialogMirror>>& FreeDialogs() {
    static std::map<uint32_t, QPointer<DialogMirror>> mirrors;
    return mirrors;
}

} // namespace

// The counterpart of SyncPages for dialogs that stand alone: drops mirrors whose dialog or widget
// has gone, creates those that are missing, and refreshes the visible ones.
void SyncModelessDialogs() {
    auto& mirrors = FreeDialogs();
    for (auto it = mirrors.begin(); it != mirrors.end();) {
        // If the widget went with its owner but the dialog is still open, the loop below makes a
        // new mirror for it.
        if (!it->second) {
            it = mirrors.erase(it);
        } else if (!IsWindow(WindowHandle{it->first})) {
            it->second->hide();
            it->second->deleteLater();
            it = mirrors.erase(it);
        } else {
            ++it;
        }
    }
    for (WindowHandle dialog : OpenDialogs()) {
        if (ModalDialogs().count(dialog.value)) continue;
        // A page of another dialog shows inside it.
        if (!GetDialogName(GetDialogOwner(dialog)).empty()) continue;
        auto it = mirrors.find(dialog.value);
        if (it == mirrors.end()) {
            const DialogTemplate* source = FindDialogTemplate(GetDialogName(dialog));
            if (!source || !TemplateProblem(*source).empty()) continue;
            it = mirrors
                     .emplace(dialog.value,
                              new DialogMirror(dialog, *source, WidgetOf(GetDialogOwner(dialog))))
                     .first;
        }
        DialogMirror* mirror = it->second;
        const bool visible = IsWindowVisible(dialog);
        if (mirror->isVisible() != visible) mirror->setVisible(visible);
        if (visible) mirror->Sync();
    }
}

namespace {

// Ends a modal dialog that cannot be shown, so that its caller gets an answer instead of waiting
// for a dialog nobody can see. The reason goes to the error output and into a message box.
void RefuseDialog(WindowHandle dialog, const std::string& name, const std::string& problem) {
    std::fprintf(stderr, "Dialog %s: %s\n", name.c_str(), problem.c_str());
    MessageBox(GetParent(dialog), "The dialog \"" + name + "\" cannot be shown: " + problem + ".", "Morvanta",
               MB_OK | MB_ICONERROR);
    // The procedure gets a Cancel first and can do its usual clean-up. EndDialog follows only if
    // it did not end the dialog itself.
    SendMessage(dialog, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), 0);
    if (!IsDialogEnded(dialog)) EndDialog(dialog, IDCANCEL);
}

// Shows a modal dialog and returns once it has ended. The result is not passed back from here; the
// model holds it.
void RunModal(WindowHandle dialog, const std::string& name) {
    const DialogTemplate* source = FindDialogTemplate(name);
    if (!source) {
        RefuseDialog(dialog, name, "its layout is missing");
        return;
    }
    if (std::string problem = TemplateProblem(*source); !problem.empty()) {
        RefuseDialog(dialog, name, "its layout is damaged (" + problem + ")");
        return;
    }
    // Entered before anything is synced, so that no modeless or page mirror is made for this
    // dialog in the meantime.
    ModalDialogs().insert(dialog.value);
    SyncWindows();
    FocusBack focusBack{GetParent(dialog)};
    DialogMirror mirror(dialog, *source, WidgetOf(GetParent(dialog)));
    mirror.setWindowModality(Qt::ApplicationModal);
    mirror.show();
    mirror.raise();
    mirror.activateWindow();
    QTimer tick;
    // WaitForMoreEvents sleeps until Qt has something to deliver. The timer wakes it every 50 ms,
    // so messages and an end brought about by the program are noticed without any user input.
    tick.start(50);
    // The dialog's own loop: Qt input, and the program's messages (paints, timers) meanwhile.
    while (IsWindow(dialog) && !IsDialogEnded(dialog) && mirror.isVisible()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        NoteEventsTaken();
        // A paint of the window behind the dialog (a page shown for the user to choose) reaches
        // the screen now, not when the dialog ends: a status text written halfway through the
        // paint may have shown the half-drawn surface.
        Msg waiting;
        // Looks without removing, to learn whether DrainMessages will have work to do. The windows
        // are refreshed only then, not on each tick of the timer.
        const bool messages = PeekMessage(&waiting, {}, PM_NOREMOVE);
        DrainMessages();
        if (messages && IsWindow(dialog) && !IsDialogEnded(dialog)) SyncWindows();
        if (IsWindow(dialog) && !IsDialogEnded(dialog)) mirror.Sync();
    }
    mirror.hide();
    // Dropped after the mirror is hidden; a value left behind would keep a later dialog with the
    // same one from getting a mirror as a modeless dialog or page.
    ModalDialogs().erase(dialog.value);
}

// One button of the box and the answer it stands for. The order in the list counts, because the
// default button is chosen by its position.
struct ButtonSpec {
    QMessageBox::StandardButton qt;
    int id;
};

int ShowMessageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned type) {
    SyncWindows();
    FocusBack focusBack{owner};
    QMessageBox box(WidgetOf(owner));
    box.setWindowTitle(ToQt(caption.empty() ? std::string("Error") : caption));
    box.setText(ToQt(text));
    // The type packs three choices into one number: the buttons in the lowest four bits, the icon
    // in the next four, and the default button in the four after that.
    switch (type & 0xF0) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    std::vector<ButtonSpec> buttons;
    switch (type & 0xF) {
    case MB_OKCANCEL:
        buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {
            {QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    case MB_RETRYCANCEL:
        buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default:
        buttons = {{QMessageBox::Ok, IDOK}};
        break;
    }
    QMessageBox::StandardButtons set;
    for (const ButtonSpec& b : buttons)
        set |= b.qt;
    box.setStandardButtons(set);
    // A type with 0x100 set gives index 1, which for Yes and No is No. An index beyond the last
    // button is cut to the last one.
    const size_t defaultIndex = std::min<size_t>((type >> 8) & 0xF, buttons.size() - 1);
    box.setDefaultButton(buttons[defaultIndex].qt);
    // Escape answers as the box's Cancel or No would; a box with neither keeps its one choice.
    for (const ButtonSpec& b : buttons)
        if (b.id == IDCANCEL || (b.id == IDNO && buttons.size() == 2)) box.setEscapeButton(b.qt);
    if (buttons.size() == 1) box.setEscapeButton(buttons[0].qt);
    // A short question under a long caption: the box is made wide enough for a window manager's
    // title bar to show the whole caption beside its buttons (QMessageBox sizes to its text; each
    // setter lays the box out anew, so this comes last).
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int captionWidth = QFontMetrics(QApplication::font()).horizontalAdvance(box.windowTitle());
        // A spacer without height in a new last row across all columns: it adds no visible line
        // but sets the least width of the box.
        grid->addItem(new QSpacerItem(captionWidth + MessageBoxTitleAllowance, 0, QSizePolicy::Minimum,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
    for (const ButtonSpec& b : buttons)
        if (box.clickedButton() == box.button(b.qt)) return b.id;
    // Reached when none of the listed buttons was clicked; the answer is then the default for this
    // type of box.
    return DefaultMessageBoxAnswer(type);
}

} // namespace

// Makes one Qt filter for each entry and keeps the order, because RunFileDialog uses the position
// to translate the filter index both ways.
QStringList NameFilters(const std::vector<FileFilter>& filters) {
    QStringList out;
    for (const FileFilter& f : filters) {
        QString patterns = ToQt(f.patterns);
        // The patterns come separated by semicolons, and Qt wants spaces: "*.hpg;*.hgl" becomes
        // "*.hpg *.hgl".
        patterns.replace(';', ' ');
        QString description = ToQt(f.description).trimmed();
        // Qt reads the patterns from the last parentheses and splits them at spaces. A description
        // that ends by naming its patterns ("HPGL (*.hpg,*.hgl)") has them replaced by the list Qt
        // understands; any other words in parentheses ("*.tif (Gp4fax)", "DXF (pre R14)") are the
        // type's name and stay whole, or two types would show, and be picked, as one.
        if (description.endsWith(')')) {
            const qsizetype open = description.lastIndexOf('(');
            // The star right after the last opening parenthesis decides. "HPGL (*.hpg,*.hgl)" is
            // cut to "HPGL" and gets its patterns back below, while "DXF (pre R14)" stays whole
            // and has them added behind it.
            if (open >= 0 && description.mid(open + 1).trimmed().startsWith('*'))
                description = description.left(open).trimmed();
        }
        // Without a description of its own the entry shows just the patterns, not the same text
        // twice.
        if (description.isEmpty() || description == patterns)
            out << patterns;
        else
            out << QString("%1 (%2)").arg(description, patterns);
    }
    return out;
}

namespace {

// Serves both Open and Save. The request carries the settings in and the answer out, and it is
// left unchanged when the user cancels.
bool RunFileDialog(FileDialogRequest& request, bool save) {
    SyncWindows();
    FocusBack focusBack{request.owner};
    QFileDialog dialog(WidgetOf(request.owner),
                       ToQt(request.title.empty() ? std::string(save ? "Save As" : "Open") : request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save) {
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt asks before overwriting unless told otherwise, so the question is switched off when
        // the caller did not request it.
        if (!(request.flags & OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    } else {
        dialog.setFileMode((request.flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                                                                  : QFileDialog::ExistingFile);
    }
    const QStringList filters = NameFilters(request.filters);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // The request counts filters from 1 and Qt's list from 0. Values outside are pulled in:
        // with three filters, 0 selects the first and 9 the third.
        const int index = std::clamp(request.filterIndex, 1, int(filters.size())) - 1;
        dialog.selectNameFilter(filters[index]);
    }
    if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(ToQt(request.defaultExtension));
    // The folder is set before the file, so that a bare file name is looked for in that folder.
    if (!request.initialDirectory.empty()) dialog.setDirectory(ToQt(request.initialDirectory));
    if (!request.fileName.empty()) dialog.selectFile(ToQt(request.fileName));
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    request.fileName = FromQt(chosen.front());
    // fileName is the first file chosen and fileNames holds them all, including the first, also
    // when just one was picked.
    request.fileNames.clear();
    for (const QString& f : chosen)
        request.fileNames.push_back(FromQt(f));
    if (!filters.isEmpty()) {
        const qsizetype index = filters.indexOf(dialog.selectedNameFilter());
        // Back to counting from 1. If the selected filter is not found in the list, the index the
        // caller gave stays.
        if (index >= 0) request.filterIndex = int(index) + 1;
    }
    return true;
}

// Red sits in the lowest byte and blue in the third, the reverse of Qt's order: red 255 with green
// 128 and no blue gives 0x0080FF. FromColorRef undoes this.
gdi::ColorRef ToColorRef(const QColor& c) {
    return gdi::ColorRef(uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16));
}

QColor FromColorRef(gdi::ColorRef c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

bool RunFontDialog(FontRequest& request) {
    SyncWindows();
    FocusBack focusBack{request.owner};
    QFont initial(ToQt(request.faceName));
    initial.setPointSize(std::max(1, request.height));
    // The weight is reduced to two steps on the way in and out: from 700 up it is bold, anything
    // less normal, and the answer is either 700 or 400.
    initial.setWeight(request.weight >= 700 ? QFont::Bold : QFont::Normal);
    initial.setItalic(request.italic);
    initial.setUnderline(request.underline);
    bool ok = false;
    QFont chosen =
        QFontDialog::getFont(&ok, initial, WidgetOf(request.owner), "Font", QFontDialog::DontUseNativeDialog);
    if (!ok) return false;
    request.faceName = FromQt(chosen.family());
    // pointSize is -1 for a font sized in pixels; the height from the request is kept then.
    request.height = chosen.pointSize() > 0 ? chosen.pointSize() : request.height;
    request.weight = chosen.bold() ? 700 : 400;
    request.italic = chosen.italic();
    request.underline = chosen.underline();
    return true;
}

bool RunColorDialog(ColorRequest& request) {
    SyncWindows();
    FocusBack focusBack{request.owner};
    // Qt keeps one set of custom colours for the whole program, so the caller's are loaded before
    // the dialog opens and read back after it. The loop stops at the shorter of the two lists.
    for (int i = 0; i < int(request.customColors.size()) && i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, FromColorRef(request.customColors[size_t(i)]));
    QColor chosen = QColorDialog::getColor(FromColorRef(request.color), WidgetOf(request.owner), "Color",
                                           QColorDialog::DontUseNativeDialog);
    // An invalid colour means the user cancelled; neither the colour nor the custom colours in the
    // request are changed then.
    if (!chosen.isValid()) return false;
    request.color = ToColorRef(chosen);
    for (int i = 0; i < int(request.customColors.size()) && i < QColorDialog::customCount(); ++i)
        request.customColors[size_t(i)] = ToColorRef(QColorDialog::customColor(i));
    return true;
}

bool RunFolderDialog(FolderRequest& request) {
    SyncWindows();
    FocusBack focusBack{request.owner};
    QString folder = QFileDialog::getExistingDirectory(
        WidgetOf(request.owner),
        ToQt(request.title.empty() ? std::string("Browse For Folder") : request.title), ToQt(request.folder),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // Qt answers a cancelled dialog with an empty name, and the folder in the request stays as it
    // was.
    if (folder.isEmpty()) return false;
    request.folder = FromQt(folder);
    return true;
}

// Printers the print dialog chose, by the id the request carries; each keeps its painter while a
// job runs on it.
struct ChosenPrinter {
    std::unique_ptr<QPrinter> printer;
    // Must stay declared after the printer: members are destroyed in reverse order, and a painter
    // has to go before the device it paints on. A painter that is set also marks a job as running.
    std::unique_ptr<QPainter> painter;
    // Pages drawn so far in the current job; printPage needs it to know whether a new sheet has to
    // be started.
    int pages = 0;
};
std::map<int, ChosenPrinter>& Printers() {
    static std::map<int, ChosenPrinter> printers;
    return printers;
}
// Counts up from 1 with each accepted print dialog, so a later choice does not replace an earlier
// printer.
int nextPrinter = 1;
// The page bitmaps are made at no more than this resolution: the printer scales them to its own,
// and a page at a printer's 1200 dpi would take half a gigabyte.
constexpr int PageDpiLimit = 300;

// Lets the user choose a printer and fills the request with the paper and page size the program
// has to draw for. The QPrinter is kept under the returned id until the backend is taken down; on
// Cancel it is dropped and the request is unchanged.
bool RunPrintDialog(PrintRequest& request) {
    SyncWindows();
    FocusBack focusBack{request.owner};
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPageOrientation(request.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer->setCopyCount(std::max(1, request.copies));
    QPrintDialog dialog(printer.get(), WidgetOf(request.owner));
    dialog.setWindowTitle("Print");
    dialog.setOption(QAbstractPrintDialog::PrintSelection, !(request.flags & PD_NOSELECTION));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, !(request.flags & PD_NOPAGENUMS));
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    // Both limits are at least 1 and the upper is not below the lower: a request with 0 and 0
    // gives a range of 1 to 1.
    dialog.setMinMax(std::max(1, request.minPage), std::max(std::max(1, request.minPage), request.maxPage));
    if (request.flags & PD_SELECTION)
        dialog.setPrintRange(QAbstractPrintDialog::Selection);
    else if (request.flags & PD_PAGENUMS) {
        dialog.setPrintRange(QAbstractPrintDialog::PageRange);
        dialog.setFromTo(request.fromPage, request.toPage);
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    // Both flags are cleared before the user's choice is entered, so a range asked for at first
    // does not survive when all pages were chosen.
    request.flags &= ~unsigned(PD_SELECTION | PD_PAGENUMS);
    if (dialog.printRange() == QAbstractPrintDialog::Selection) request.flags |= PD_SELECTION;
    if (dialog.printRange() == QAbstractPrintDialog::PageRange) {
        request.flags |= PD_PAGENUMS;
        request.fromPage = printer->fromPage();
        request.toPage = printer->toPage();
    }
    request.copies = printer->copyCount();
    // Printing to a PDF file has no printer to name, so the file name takes that place.
    request.printerName = FromQt(printer->outputFormat() == QPrinter::PdfFormat ? printer->outputFileName()
                                                                                : printer->printerName());
    const QPageLayout layout = printer->pageLayout();
    request.landscape = layout.orientation() == QPageLayout::Landscape;
    const QRectF paper = layout.fullRect(QPageLayout::Millimeter);
    request.paperWidthMm = int(std::lround(paper.width()));
    request.paperHeightMm = int(std::lround(paper.height()));
    const int resolution = std::max(1, printer->resolution());
    // The page is measured at the printer's resolution and then brought down to the limit. At 1200
    // dpi a printable width of 9600 pixels is reported as 9600 * 300 / 1200 = 2400 at 300 dpi. A
    // printer of 300 dpi or less keeps its own figures.
    request.dpi = std::min(resolution, PageDpiLimit);
    const QRect printable = layout.paintRectPixels(resolution);
    request.pageWidth = int(std::lround(double(printable.width()) * request.dpi / resolution));
    request.pageHeight = int(std::lround(double(printable.height()) * request.dpi / resolution));
    request.pageOffsetX = int(std::lround(double(printable.x()) * request.dpi / resolution));
    request.pageOffsetY = int(std::lround(double(printable.y()) * request.dpi / resolution));
    request.printer = nextPrinter++;
    Printers()[request.printer].printer = std::move(printer);
    return true;
}

QImage PageImage(gdi::BitmapHandle page) {
    const gdi::BitmapInfoBlock* info = gdi::GetDibInfo(page);
    const uint8_t* bits = gdi::GetDibBits(page);
    // Page bitmaps have to be 24-bit; another depth gives a null image, and printPage then reports
    // failure.
    if (!info || !bits || info->bmiHeader.biBitCount != 24) return {};
    const int width = info->bmiHeader.biWidth, height = std::abs(info->bmiHeader.biHeight);
    const size_t stride = gdi::GetDibStride(page);
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    for (int y = 0; y < height; ++y) {
        // The rows are taken in the order they are stored, so the page has to be a top-down
        // bitmap.
        const uint8_t* src = bits + size_t(y) * stride;
        auto* dst = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, src += 3)
            dst[x] = 0xFF000000u | (uint32_t(src[2]) << 16) | (uint32_t(src[1]) << 8) | uint32_t(src[0]);
    }
    return image;
}

// The functions that carry out a print job for an id from RunPrintDialog. The order is startDoc,
// printPage for each page, then endDoc or abortDoc; a call out of this order finds no painter and
// does nothing. The printer stays in the map afterwards, so the same id can start another job.
PrinterBackend QtPrinterBackend() {
    PrinterBackend backend;
    backend.startDoc = [](int id, const std::string& name) {
        auto it = Printers().find(id);
        // An unknown id is refused, and so is a second start while a job is still running on that
        // printer.
        if (it == Printers().end() || it->second.painter) return false;
        it->second.printer->setDocName(ToQt(name));
        auto painter = std::make_unique<QPainter>();
        if (!painter->begin(it->second.printer.get())) return false;
        // The painter is stored only after begin succeeded, so a failed start does not look like a
        // running job.
        it->second.painter = std::move(painter);
        it->second.pages = 0;
        return true;
    };
    backend.printPage = [](int id, gdi::BitmapHandle page) {
        auto it = Printers().find(id);
        if (it == Printers().end() || !it->second.painter) return false;
        QPrinter& printer = *it->second.printer;
        // Beginning the painter already opens the first sheet, so newPage comes before the second
        // and later pages only; calling it for the first would leave an empty sheet in front.
        if (it->second.pages > 0 && !printer.newPage()) return false;
        const QImage image = PageImage(page);
        if (image.isNull()) return false;
        // The page bitmap covers the printable area, at its own resolution.
        const QRect printable = printer.pageLayout().paintRectPixels(std::max(1, printer.resolution()));
        // The painter's origin is the corner of the printable area, and drawImage stretches the
        // page to fill it: a bitmap 2400 pixels wide covers 9600 at 1200 dpi.
        it->second.painter->drawImage(QRect(QPoint(0, 0), printable.size()), image);
        ++it->second.pages;
        return true;
    };
    backend.endDoc = [](int id) {
        auto it = Printers().find(id);
        if (it == Printers().end() || !it->second.painter) return false;
        // The result is taken before the painter is dropped, because ending the painter completes
        // the document and is where a late failure shows. The painter goes in either case, so the
        // id is free for another job.
        const bool ended = it->second.painter->end();
        it->second.painter.reset();
        return ended;
    };
    backend.abortDoc = [](int id) {
        auto it = Printers().find(id);
        if (it == Printers().end() || !it->second.painter) return;
        // The abort comes before the painter ends; ending it first would complete the document
        // normally.
        it->second.printer->abort();
        it->second.painter->end();
        it->second.painter.reset();
    };
    return backend;
}

unsigned ChoosePopupItem(MenuHandle model, int x, int y);

// Fills a menu and, by calling itself for each submenu, everything below it. All levels write the
// picked id to the same place, which therefore has to outlive the menu.
void FillPopup(QMenu* menu, MenuHandle model, unsigned* chosen) {
    AddMenuItems(
        menu, model, [chosen](QMenu* child, MenuHandle sub, int) { FillPopup(child, sub, chosen); },
        [chosen](unsigned id) { *chosen = id; });
}

unsigned ChoosePopupItem(MenuHandle model, int x, int y) {
    SyncWindows();
    QMenu menu;
    // Remains 0 when the menu is closed without a choice, and that is what the caller gets.
    unsigned chosen = 0;
    FillPopup(&menu, model, &chosen);
    // Blocks until the menu closes; x and y are taken as screen coordinates.
    menu.exec(QPoint(x, y));
    return chosen;
}

} // namespace

void UninstallPrintBackend() {
    // The program is cut off from printing first, then running jobs are aborted and the printers
    // deleted. Doing it here matters because the map is a static that would otherwise keep Qt
    // objects until the process ends.
    SetPrinterBackend({});
    for (auto& [id, chosen] : Printers())
        if (chosen.painter) {
            chosen.printer->abort();
            chosen.painter->end();
        }
    Printers().clear();
}

// Connects the program's hooks for dialogs, message boxes, printing and popup menus to the
// functions above. From then on such a call blocks in a Qt loop until the user has answered.
void InstallDialogBackends() {
    SetModalDialogRunner(&RunModal);
    SetDialogRefusalReporter([](const std::string& name, const std::string& problem) {
        MessageBox({}, "The dialog \"" + name + "\" cannot be shown: " + problem + ".", "Morvanta",
                   MB_OK | MB_ICONERROR);
    });
    SetMessageBoxBackend(&ShowMessageBox);
    CommonDialogBackend dialogs;
    dialogs.open = [](FileDialogRequest& r) { return RunFileDialog(r, false); };
    dialogs.save = [](FileDialogRequest& r) { return RunFileDialog(r, true); };
    dialogs.font = &RunFontDialog;
    dialogs.color = &RunColorDialog;
    dialogs.folder = &RunFolderDialog;
    dialogs.print = &RunPrintDialog;
    SetCommonDialogBackend(std::move(dialogs));
    SetPrinterBackend(QtPrinterBackend());
    SetPopupMenuChooser(&ChoosePopupItem);
}

// Turns one level of a menu model into Qt actions. What to do with a submenu or a chosen item is
// left to the two callbacks, so FillPopup can fill its submenus at once and other callers can
// handle them differently.
void AddMenuItems(QMenu* menu, MenuHandle model,
                  const std::function<void(QMenu* child, MenuHandle sub, int position)>& popup,
                  const std::function<void(unsigned id)>& choose) {
    const int count = GetMenuItemCount(model);
    for (int i = 0; i < count; ++i) {
        // Items are addressed by position throughout, because separators and submenus have no id
        // that could be relied on.
        const unsigned state = GetMenuState(model, unsigned(i), MF_BYPOSITION);
        if (state == MenuStateError) continue;
        // Separators are dealt with before the text and id are asked for, which they do not need.
        if (state & MF_SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        const QString text = ToQt(GetMenuString(model, unsigned(i), MF_BYPOSITION));
        const bool enabled = (state & (MF_GRAYED | MF_DISABLED)) == 0;
        if (state & MF_POPUP) {
            // The text goes over with its '&', which marks the mnemonic in Qt menus as it does in
            // the model.
            QMenu* child = menu->addMenu(text);
            child->setEnabled(enabled);
            popup(child, GetSubMenu(model, i), i);
            continue;
        }
        const unsigned id = unsigned(GetMenuItemID(model, i));
        QAction* action = menu->addAction(text);
        action->setEnabled(enabled);
        // Only an item that is checked now is made checkable; the others stay plain entries
        // without a box.
        if (state & MF_CHECKED) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        // The callback is copied into the handler, since the parameter is a reference and may be
        // gone when the user picks the item. With the action as context, the connection ends when
        // the action is deleted.
        QObject::connect(action, &QAction::triggered, action, [choose, id] { choose(id); });
    }
}

} // namespace platform::qt::detail
