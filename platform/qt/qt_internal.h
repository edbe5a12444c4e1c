// What the parts of the Qt backend share: the application, the top-level window widgets and the
// dialog mirror.
#pragma once

#include "platform/ui/common_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"

#include <QDialog>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QMenu;

namespace platform::qt::detail {

using ui::WindowHandle;

QString ToQt(const std::string& text);
// A section of any depth the program keeps as an image; null for none or one too large.
QImage ImageOfBitmap(gdi::BitmapHandle bitmap);

// Adds the items of a menu model to a Qt menu: separators, grey and checked items. Each popup is
// handed to `popup` (to fill now or when it opens), each command item calls `choose` with its id.
void AddMenuItems(QMenu* menu, ui::MenuHandle model,
                  const std::function<void(QMenu* child, ui::MenuHandle sub, int position)>& popup,
                  const std::function<void(unsigned id)>& choose);
std::string FromQt(const QString& text);
// Our key code for a Qt key; 0 for none.
unsigned VirtualKeyFor(int qtKey);
// The modifier and button flags of a mouse message.
ui::WPARAM MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
// Brings the model's key state of Shift, Ctrl and Alt in line with Qt's.
void SyncModifierKeys(Qt::KeyboardModifiers modifiers);
// The image of a window's surface with its visible children drawn over it.
QImage SurfaceImage(WindowHandle window);
// The window's own surface without its children drawn over it.
QImage OwnSurfaceImage(WindowHandle window);
// The Qt cursor for the model's current cursor.
QCursor CursorFor(ui::CursorHandle cursor);

// The widget that shows a window's surface and turns Qt input into messages for it.
class SurfaceWidget : public QWidget {
  public:
    SurfaceWidget(WindowHandle window, QWidget* parent);
    WindowHandle Window() const { return window_; }
    void SetImage(QImage image);
    // Gives the model the size a resize made while work was running (it waited till now).
    void ApplyHeldResize();

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragMoveEvent(QDragMoveEvent*) override;
    void dropEvent(QDropEvent*) override;
    bool focusNextPrevChild(bool) override { return false; } // Tab is a key for the program
    bool event(QEvent*) override;                            // tool tips

  private:
    void PostMouse(unsigned message, QMouseEvent* event);
    QString TipText(ui::Point client) const;
    void ApplySize();
    WindowHandle window_;
    QImage image_;
    bool resizeHeld_ = false;
    int wheelRest_ = 0; // the part of a notch the wheel has turned so far
};

// The scroll code (SB_...) a user's action on a native scroll bar stands for, or -1 when it is
// not one of the window's scroll messages (a slider move without the thumb held comes from Qt's
// own wheel or keys, which the bar does not take).
int ScrollCodeForAction(int action, bool thumbHeld);

// A scroll-bar child window of the model shown as a native scroll bar over the surface: it follows
// the model's place, shown and enabled states, range, page and position, and the user's clicks
// and drags on it become WM_HSCROLL / WM_VSCROLL for the bar's parent, ended by SB_ENDSCROLL.
class ScrollBarMirror : public QScrollBar {
  public:
    ScrollBarMirror(WindowHandle bar, QWidget* parent);
    WindowHandle Bar() const { return bar_; }
    // `at`: the bar's place on the surface, in surface pixels.
    void Sync(const QRect& at);
    // The thumb's place in the bar's own pixels (tests aim at it).
    QRect ThumbRect() const;

  protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

  private:
    void Post(int code, int position);
    // No widget but another bar lies above this one on the surface.
    bool OnTop() const;
    WindowHandle bar_;
    bool vertical_ = false;
    bool syncing_ = false;
    bool pressed_ = false; // the left button went down on the bar
};

// A top-level window of the program: the menu bar mirrored from the model and the surface.
class TopWindow : public QMainWindow {
  public:
    explicit TopWindow(WindowHandle window);
    WindowHandle Window() const { return window_; }
    // Follows the model: title, size, enable state, menu bar, cursor, surface.
    void Sync();
    SurfaceWidget* Surface() const { return surface_; }

  protected:
    void closeEvent(QCloseEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void changeEvent(QEvent*) override;

  private:
    // The model's window origin follows the surface's place on the screen.
    void FollowPlace();
    void RebuildMenuBar(ui::MenuHandle bar);
    void FillMenu(QMenu* menu, ui::MenuHandle model, int position, bool topLevel);
    void SyncScrollBars();
    WindowHandle window_;
    SurfaceWidget* surface_;
    std::map<uint32_t, QPointer<ScrollBarMirror>> scrollBars_;
    ui::MenuHandle menuBar_;
    std::string menuSignature_;
    int lastShowState_ = -1;
};

// A dialog of the model shown as a Qt dialog laid out from its template; the dialog procedure is
// driven through the model's user calls, and the widgets follow the model after each one.
// A drawing area of a dialog (a static with SS_DRAWN_AREA_STYLE): shows the part of the dialog's
// surface its procedure painted there, scaled to the mirror's layout; the pointer over it takes the
// program's cursor (the pan hand, the pick dropper) and its mouse input goes to the dialog in the
// dialog's own coordinates.
class DialogAreaWidget : public QWidget {
  public:
    DialogAreaWidget(WindowHandle dialog, WindowHandle area, QWidget* parent);
    WindowHandle Area() const { return area_; }
    // The area's place on the dialog's surface, in the dialog's client pixels.
    QRect ModelRect() const { return model_; }
    void Sync();
    // A point of this widget in the dialog's client pixels.
    QPoint ToModel(QPointF local) const;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

  private:
    void Post(unsigned message, QMouseEvent* event);
    WindowHandle dialog_;
    WindowHandle area_;
    QRect model_;
    QImage image_;
};

class DialogMirror : public QDialog {
  public:
    // An embedded mirror is a page inside its owner's mirror (parent), at the model's place.
    DialogMirror(WindowHandle dialog, const ui::DialogTemplate& source, QWidget* parent,
                 bool embedded = false);
    ~DialogMirror() override;
    WindowHandle Dialog() const { return dialog_; }
    void Sync();

  protected:
    void reject() override;
    void accept() override {}
    void keyPressEvent(QKeyEvent*) override;
    void closeEvent(QCloseEvent*) override;

  private:
    struct Control;
    void Build(const ui::DialogTemplate& source);
    QWidget* ControlWidget(const ui::ControlTemplate& c, WindowHandle handle, const QRect& at, int baseUnitY);
    QWidget* ButtonWidget(const ui::ControlTemplate& c);
    QWidget* EditWidget(const ui::ControlTemplate& c);
    QWidget* ComboWidget(const ui::ControlTemplate& c, WindowHandle handle, const QRect& at);
    QWidget* ListWidget(const ui::ControlTemplate& c, WindowHandle handle);
    QWidget* UpDownWidget(int id);
    void AfterUserAction();
    void SyncPages();
    void SyncButtonFace(Control& control, QAbstractButton* button, const std::string& text);
    // A window's place in the model, relative to this dialog, in this dialog's pixels.
    QRect ModelGeometry(WindowHandle window, WindowHandle relativeTo) const;
    WindowHandle dialog_;
    bool embedded_ = false;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
    std::vector<std::unique_ptr<Control>> controls_;
    std::map<uint32_t, DialogMirror*> pages_;
    bool syncing_ = false;
};

// The file dialog's type list: each entry the type's whole name with the patterns Qt reads.
QStringList NameFilters(const std::vector<ui::FileFilter>& filters);

// Room a message box keeps beside its caption for a title bar's icon and buttons, in pixels.
constexpr int MessageBoxTitleAllowance = 110;

// A template that cannot be laid out (no size, a control far outside the dialog, an absurd
// size): the reason, or "" when it is sound.
std::string TemplateProblem(const ui::DialogTemplate& source);

// True while long work pumps the display: paints and the Esc key get through, other input is
// dropped and nothing calls into the window procedures.
bool Busy();
// The program's loops call this after they took Qt's events: work that runs long after it is
// what the busy pump serves.
void NoteEventsTaken();

// The top-level widget that owns dialogs of the window (or null).
QWidget* WidgetOf(WindowHandle window);
// Runs the model's message loop for one round: posted messages, paints and due timers, without
// waiting (modal Qt loops call it so the program's windows keep working).
void DrainMessages();
// Syncs every top-level widget with the model.
void SyncWindows();
// Brings the program's windows forward (another start handed over to this one).
void RaiseWindows();

// The help window at a page (its section when `anchor` is given); false when it cannot be read.
bool ShowHelpWindow(ui::WindowHandle owner, const std::string& file, const std::string& anchor);
// Goes with the application.
void CloseHelpWindow();

// Free-standing modeless dialogs follow the model (made, synced, removed).
void SyncModelessDialogs();
void InstallDialogBackends();
// Ends the print jobs still open and lets the chosen printers go (before the application does).
void UninstallPrintBackend();
void InstallClipboardBackend();

} // namespace platform::qt::detail
