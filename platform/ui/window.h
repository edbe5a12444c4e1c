// Windows with a procedure, the message queue and loop, accelerators, timers, cursors, scroll bars,
// painting requests and dropped files. Message numbers are the Windows ones, so message handling
// written against them maps directly.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::ui {

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using gdi::Point;
using gdi::Rect;

constexpr unsigned LoWord(uintptr_t v) {
    return unsigned(v & 0xFFFF);
}
constexpr unsigned HiWord(uintptr_t v) {
    return unsigned((v >> 16) & 0xFFFF);
}
constexpr WPARAM MakeWParam(unsigned low, unsigned high) {
    return WPARAM((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}
constexpr LPARAM MakeLParam(int low, int high) {
    return LPARAM(uint32_t((uint32_t(low) & 0xFFFF) | ((uint32_t(high) & 0xFFFF) << 16)));
}
// Signed coordinates packed in an lParam (mouse messages).
constexpr int GetXLParam(LPARAM l) {
    return int(int16_t(uint16_t(l & 0xFFFF)));
}
constexpr int GetYLParam(LPARAM l) {
    return int(int16_t(uint16_t((l >> 16) & 0xFFFF)));
}

enum : unsigned {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_ENABLE = 0x000A,
    WM_SETTEXT = 0x000C,
    WM_GETTEXT = 0x000D,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_ERASEBKGND = 0x0014,
    WM_SYSCOLORCHANGE = 0x0015,
    WM_SHOWWINDOW = 0x0018,
    WM_SETTINGCHANGE = 0x001A,
    WM_ACTIVATEAPP = 0x001C,
    WM_SETCURSOR = 0x0020,
    WM_MOUSEACTIVATE = 0x0021,
    WM_GETMINMAXINFO = 0x0024,
    WM_NOTIFY = 0x004E,
    WM_DISPLAYCHANGE = 0x007E,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_HSCROLL = 0x0114,
    WM_VSCROLL = 0x0115,
    WM_INITMENU = 0x0116,
    WM_INITMENUPOPUP = 0x0117,
    WM_MENUSELECT = 0x011F,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
    WM_MOUSEWHEEL = 0x020A,
    WM_CAPTURECHANGED = 0x0215,
    WM_DROPFILES = 0x0233,
    WM_PALETTECHANGED = 0x0311,
    WM_USER = 0x0400,
};

// Key and mouse-button state flags of mouse messages' wParam.
enum : unsigned { MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10 };

// Virtual keys used by the program.
enum : unsigned {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_F1 = 0x70,
    VK_F2,
    VK_F3,
    VK_F4,
    VK_F5,
    VK_F6,
    VK_F7,
    VK_F8,
    VK_F9,
    VK_F10,
    VK_F11,
    VK_F12,
    // The punctuation keys, named by what they carry on a US keyboard.
    VK_OEM_1 = 0xBA, // ; :
    VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF, // / ?
    VK_OEM_3 = 0xC0, // ` ~
    VK_OEM_4 = 0xDB, // [ {
    VK_OEM_5 = 0xDC, // \ |
    VK_OEM_6 = 0xDD, // ] }
    VK_OEM_7 = 0xDE, // ' "
};

// A key-down message's lParam may carry, in bits 16 to 23, the character the window system typed
// for the key (in place of the scan code, which this layer has no keyboard layout to read).
constexpr LPARAM KeyCharacterLParam(unsigned char c) {
    return LPARAM(c) << 16;
}

// Show states.
enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_RESTORE = 9
};

// WM_SIZE kinds.
enum : unsigned { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

// Window styles the program and the templates use.
enum : uint32_t {
    WS_OVERLAPPED = 0x00000000,
    WS_TABSTOP = 0x00010000,
    WS_GROUP = 0x00020000,
    WS_HSCROLL = 0x00100000,
    WS_VSCROLL = 0x00200000,
    WS_BORDER = 0x00800000,
    WS_CAPTION = 0x00C00000,
    WS_DISABLED = 0x08000000,
    WS_VISIBLE = 0x10000000,
    WS_CHILD = 0x40000000,
    WS_POPUP = 0x80000000,
    WS_OVERLAPPEDWINDOW = 0x00CF0000,
};

// A window procedure. Exceptions must not leave it; the dispatcher treats one as a fault and
// returns 0.
using WindowProc = std::function<LRESULT(WindowHandle, unsigned message, WPARAM, LPARAM)>;

struct WindowClass {
    std::string name; // compared case-insensitively
    WindowProc proc;
    CursorHandle cursor;
};
bool RegisterClass(const WindowClass& windowClass);
bool UnregisterClass(const std::string& name);

struct CreateWindowParams {
    std::string className;
    std::string title;
    uint32_t style = WS_OVERLAPPEDWINDOW;
    Rect rect{0, 0, 640, 480}; // window rectangle, in the parent's client coordinates for a child
    WindowHandle parent;
    int id = 0;             // control id of a child window
    LPARAM createParam = 0; // the WM_CREATE lParam
};
// Sends WM_CREATE (a result of -1 destroys the window and returns the null handle), then WM_SIZE.
WindowHandle CreateWindow(const CreateWindowParams& params);
// Sends WM_DESTROY to the window and then to its children, children first destroyed; pending
// messages and timers of the window are dropped.
bool DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);
WindowHandle GetParent(WindowHandle window);
std::vector<WindowHandle> GetChildren(WindowHandle window);
// The windows without a parent, oldest first (an interactive backend shows them).
std::vector<WindowHandle> GetTopLevelWindows();
std::string GetClassName(WindowHandle window);
int GetWindowId(WindowHandle window);
uint32_t GetWindowStyle(WindowHandle window);
// Replaces the procedure (subclassing) and returns the old one.
WindowProc SetWindowProc(WindowHandle window, WindowProc proc);

bool SetWindowText(WindowHandle window, const std::string& text);
std::string GetWindowText(WindowHandle window);
// Client rectangle: origin 0,0, the window size without frame (the headless model has no frame).
bool GetClientRect(WindowHandle window, Rect* rect);
bool GetWindowRect(WindowHandle window, Rect* rect);
// Moves or resizes; a size change sends WM_SIZE (SIZE_RESTORED, width, height).
bool MoveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint = true);
// Returns whether the window was visible before.
bool ShowWindow(WindowHandle window, int showState);
bool IsWindowVisible(WindowHandle window);
int GetShowState(WindowHandle window); // the last SW_ value given
// Returns whether the window was disabled before.
bool EnableWindow(WindowHandle window, bool enable);
bool IsWindowEnabled(WindowHandle window);
WindowHandle SetFocus(WindowHandle window); // returns the previous focus
WindowHandle GetFocus();
WindowHandle SetActiveWindow(WindowHandle window);
WindowHandle GetActiveWindow();

// Painting: an invalid region (kept as its bounding rectangle) makes GetMessage produce WM_PAINT
// when the queue is otherwise empty; UpdateWindow sends it at once.
bool InvalidateRect(WindowHandle window, const Rect* rect, bool erase);
bool GetUpdateRect(WindowHandle window, Rect* rect); // false when nothing is invalid
bool UpdateWindow(WindowHandle window);
struct PaintStruct {
    gdi::DcHandle dc;
    Rect paintRect;
    bool erase = false;
};
// The DC draws on the window's surface (a backend-owned bitmap of the client size).
gdi::DcHandle BeginPaint(WindowHandle window, PaintStruct* paint);
bool EndPaint(WindowHandle window, const PaintStruct* paint);
gdi::DcHandle GetDC(WindowHandle window);
int ReleaseDC(WindowHandle window, gdi::DcHandle dc);
// The bitmap behind a window's surface (tests read pixels of what the user would see).
gdi::BitmapHandle GetWindowSurface(WindowHandle window);

// Coordinates: child client areas are offsets within their parents, top-level windows are on the screen.
bool ClientToScreen(WindowHandle window, Point* point);
bool ScreenToClient(WindowHandle window, Point* point);
WindowHandle WindowFromPoint(Point screenPoint);

// Messages.
struct Msg {
    WindowHandle hwnd;
    unsigned message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    uint32_t time = 0; // GetTickCount when queued
    Point pt;          // cursor position when queued
    // Shift, Ctrl and Alt as they were when a key or mouse message was queued: taking the message
    // gives them back to GetKeyState, so a key the user has let go of by then still counts.
    uint8_t heldModifiers = 0;
};
// Calls the procedure at once (re-entering it when the window is already inside its procedure)
// and returns its result; 0 for a window that does not exist.
LRESULT SendMessage(WindowHandle window, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);
// Appends to the queue; messages come back out in the order posted. A null window posts a thread
// message (Msg.hwnd null). False when the window does not exist.
bool PostMessage(WindowHandle window, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);
// Queues WM_QUIT with the exit code; GetMessage then returns 0.
void PostQuitMessage(int exitCode);
enum : unsigned { PM_NOREMOVE = 0x0, PM_REMOVE = 0x1 };
// The next message for the window (null: any): posted messages first, then WM_PAINT of an invalid
// window, then WM_TIMER of a due timer. False when none is pending.
bool PeekMessage(Msg* msg, WindowHandle window, unsigned flags);
// Waits for a message (timers are waited for by sleeping on the program clock, which a test
// clock advances at once). Returns 0 for WM_QUIT and also when nothing can ever arrive (no
// posted message, no invalid window, no timer): a headless program has no other source of input.
int GetMessage(Msg* msg, WindowHandle window);
// When nothing is pending GetMessage asks the installed display services to wait for input
// (DisplayServices::WaitForInput); without a display it sleeps until the next timer or returns 0
// as described.
// Long work runs on the program's one thread and calls this at its progress points (status texts,
// progress steps, Esc polls): the display services let the display catch up.
void PumpWhileBusy();
// Key messages gain WM_CHAR for printable keys: the character the key-down carries, else the one
// of its letter, digit, space, Return, Esc, Backspace or Tab.
bool TranslateMessage(const Msg& msg);
LRESULT DispatchMessage(const Msg& msg);
// Number of posted messages waiting (tests).
size_t PendingMessageCount();

// The pre-filter hook sees every message taken by the loop before accelerators and dispatch;
// returning true consumes it (the scanner's event filter uses this).
using MessageFilter = std::function<bool(Msg&)>;
// Returns an id for removal; filters run in the order installed.
int AddMessageFilter(MessageFilter filter);
void RemoveMessageFilter(int filterId);
// One round of the loop for a taken message: filters, then the modeless dialogs
// (IsDialogMessage), then the accelerator table of the loop's window, then Translate/Dispatch.
void ProcessMessage(Msg& msg);
// The message loop: runs until WM_QUIT (returns its exit code) or until nothing can arrive (returns 0).
int RunMessageLoop();
// Exceptions that a window or dialog procedure, a timer callback or a message filter threw and
// the window system caught (the message was then taken as handled with 0), since the last call.
int TakeCaughtExceptionCount();

// Accelerators: the first entry of the table that matches the key wins.
enum : uint8_t { FVIRTKEY = 0x01, FNOINVERT = 0x02, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10 };
struct Accelerator {
    uint8_t flags = FVIRTKEY;
    uint16_t key = 0; // virtual key, or a character without FVIRTKEY
    uint16_t command = 0;
};
using AcceleratorTable = std::vector<Accelerator>;
// For a WM_KEYDOWN/WM_SYSKEYDOWN (FVIRTKEY entries, modifiers from GetKeyState) or WM_CHAR
// (character entries) matching an entry: sends WM_COMMAND (command, 1) to the window, returns true.
bool TranslateAccelerator(WindowHandle window, const AcceleratorTable& table, const Msg& msg);
// The table RunMessageLoop applies to the messages of the window (and its children).
void SetLoopAccelerators(WindowHandle window, const AcceleratorTable* table);

// Key state: the loop keeps it from key messages; tests and backends may set it. Taking a key
// or mouse message from the queue puts Shift, Ctrl and Alt back as they were when it was queued.
// High bit (0x8000 as a negative short) set while down.
short GetKeyState(unsigned virtualKey);
void SetKeyState(unsigned virtualKey, bool down);

// Timers: WM_TIMER (wParam the id) is produced by GetMessage/PeekMessage when the timer is due;
// one WM_TIMER per due timer per check (late timers do not pile up). Setting an existing id
// restarts it. A callback, when given, is called instead of the procedure.
using TimerProc = std::function<void(WindowHandle, unsigned message, uintptr_t id, uint32_t time)>;
uintptr_t SetTimer(WindowHandle window, uintptr_t id, uint32_t elapseMs, TimerProc callback = {});
bool KillTimer(WindowHandle window, uintptr_t id);
size_t ActiveTimerCount();

// Cursors.
enum : uint32_t {
    IDC_ARROW = 32512,
    IDC_IBEAM = 32513,
    IDC_WAIT = 32514,
    IDC_CROSS = 32515,
    IDC_SIZEALL = 32646,
    IDC_NO = 32648,
    IDC_HAND = 32649,
    IDC_APPSTARTING = 32650
};
CursorHandle LoadCursor(uint32_t systemCursorId);
// A cursor of the program's resources, by name (case-insensitive). Unknown names give the arrow.
CursorHandle LoadCursor(const std::string& resourceName);
CursorHandle SetCursor(CursorHandle cursor); // returns the previous one; null hides it
CursorHandle GetCursor();
// Display counter as the system keeps it: shown while >= 0. Returns the new counter.
int ShowCursor(bool show);
std::string CursorName(CursorHandle cursor); // "ARROW", "WAIT", a resource name, or ""
bool GetCursorPos(Point* point);
bool SetCursorPos(int x, int y);
WindowHandle SetCapture(WindowHandle window); // returns the previous capture
bool ReleaseCapture();                        // sends WM_CAPTURECHANGED to the old one
WindowHandle GetCapture();

// Scroll bars of a window (SB_HORZ, SB_VERT) or a scroll-bar control (SB_CTL).
enum : int { SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3 };
enum : unsigned {
    SB_LINEUP = 0,
    SB_LINELEFT = 0,
    SB_LINEDOWN = 1,
    SB_LINERIGHT = 1,
    SB_PAGEUP = 2,
    SB_PAGELEFT = 2,
    SB_PAGEDOWN = 3,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_LEFT = 6,
    SB_BOTTOM = 7,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8
};
enum : unsigned {
    SIF_RANGE = 0x1,
    SIF_PAGE = 0x2,
    SIF_POS = 0x4,
    SIF_DISABLENOSCROLL = 0x8,
    SIF_TRACKPOS = 0x10,
    SIF_ALL = 0x17
};
struct ScrollInfo {
    unsigned mask = SIF_ALL;
    int min = 0;
    int max = 0;
    unsigned page = 0;
    int pos = 0;
    int trackPos = 0;
};
// Position is kept within [min, max - max(page - 1, 0)]. Returns the new position.
int SetScrollInfo(WindowHandle window, int bar, const ScrollInfo& info, bool redraw = true);
bool GetScrollInfo(WindowHandle window, int bar, ScrollInfo* info);
int SetScrollPos(WindowHandle window, int bar, int pos, bool redraw = true); // returns the old position
int GetScrollPos(WindowHandle window, int bar);
bool SetScrollRange(WindowHandle window, int bar, int min, int max, bool redraw = true);
bool ShowScrollBar(WindowHandle window, int bar, bool show);
// Backends (and tests) set the track position while the thumb is dragged.
void SetScrollTrackPos(WindowHandle window, int bar, int trackPos);

// Dropped files: a window that accepts files gets WM_DROPFILES with wParam a drop handle.
using DropHandle = uintptr_t;
void DragAcceptFiles(WindowHandle window, bool accept);
bool AcceptsDroppedFiles(WindowHandle window);
// DragQueryFile(drop, 0xFFFFFFFF) in the usual form is DragQueryFileCount.
unsigned DragQueryFileCount(DropHandle drop);
std::string DragQueryFile(DropHandle drop, unsigned index);
bool DragQueryPoint(DropHandle drop, Point* clientPoint);
void DragFinish(DropHandle drop);
// The backend's (or a test's) side: posts WM_DROPFILES to a window that accepts files.
bool DropFiles(WindowHandle window, const std::vector<std::string>& paths, Point clientPoint = {});

// Beeps are recorded (the count is for tests).
bool MessageBeep(unsigned type);
int TakeBeepCount();

// Clears every window, class, message, timer, capture and key state (tests between cases).
void ResetWindowSystem();

} // namespace platform::ui
