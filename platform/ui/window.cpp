// The window model: windows and classes, the message queue and loop, accelerators, timers,
// cursors, scroll bars, painting requests and dropped files.
#include "platform/ui/window.h"

#include "platform/gdi/dib.h"
#include "platform/gdi/surface.h"
#include "platform/system/clock.h"
#include "platform/system/paths.h"
#include "platform/ui/display_services.h"
#include "platform/ui/window_internal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>

namespace platform::ui {

namespace {

// All that is kept for one window. The visible and enabled fields hold the live state; the
// matching bits in style are only what the window was created with, and GetWindowStyle replaces
// them.
struct WindowData {
    std::string className;
    WindowProc proc;
    std::string title;
    uint32_t style = 0;
    // Relative to the parent's top-left corner, or to the screen for a window without a parent.
    Rect rect;
    WindowHandle parent;
    std::vector<WindowHandle> children;
    int id = 0;
    bool visible = false;
    int showState = SW_HIDE;
    bool enabled = true;
    // Set for the rest of the window's life once DestroyWindow begins, so that a nested call for
    // the same window returns at once.
    bool destroying = false;
    LPARAM userData = 0;
    // While this is set PeekMessage reports WM_PAINT for the window; invalid means something only
    // then.
    bool hasInvalid = false;
    bool eraseInvalid = false;
    Rect invalid;
    // Indexed by SB_HORZ, SB_VERT and SB_CTL; scrollShown covers only the first two, since a
    // scroll-bar control is shown through its own window.
    ScrollInfo scroll[3];
    bool scrollShown[2] = {false, false};
    bool acceptsFiles = false;
    // Made on first use by GetWindowSurface and owned by the window, which deletes it on a change
    // of size or on destruction.
    gdi::BitmapHandle surface;
    CursorHandle classCursor;
};

// A timer is known by its window and id together. The due time is in the milliseconds of
// GetTickCount64, so it does not wrap with the 32-bit tick count.
struct Timer {
    WindowHandle window;
    uintptr_t id = 0;
    uint32_t elapse = 0;
    uint64_t due = 0;
    TimerProc callback;
};

struct Drop {
    std::vector<std::string> files;
    Point point;
};

// The state shared by the calls below. Paint requests, timers and the quit request are kept
// outside the queue, and PeekMessage turns them into messages when they are asked for.
struct UiState {
    std::map<std::string, WindowClass> classes; // key: upper-case name
    std::map<uint32_t, std::unique_ptr<WindowData>> windows;
    uint32_t nextWindow = 1;
    std::deque<Msg> queue;
    bool quitPending = false;
    int quitCode = 0;
    std::vector<std::pair<int, MessageFilter>> filters;
    int nextFilter = 1;
    // The tables belong to the caller and must outlive their entry here, which goes with
    // SetLoopAccelerators(window, nullptr) or with the window.
    std::map<uint32_t, const AcceleratorTable*> loopAccelerators;
    std::map<unsigned, bool> keys;
    std::vector<Timer> timers;
    uintptr_t nextThreadTimer = 0x7FFF0000;
    CursorHandle cursor{IDC_ARROW};
    int cursorCounter = 0;
    // A name's index plus 0x10000 is its cursor handle, so entries must not be removed or
    // reordered.
    std::vector<std::string> resourceCursors;
    Point cursorPos;
    WindowHandle capture;
    WindowHandle focus;
    WindowHandle active;
    std::map<uintptr_t, Drop> drops;
    uintptr_t nextDrop = 1;
    int beeps = 0;
    std::vector<std::function<void(WindowHandle)>> destroyObservers;
};

UiState& S() {
    static UiState state;
    return state;
}

// The pointer is good only until the window is destroyed. Any SendMessage may do that, so callers
// look the window up again afterwards instead of keeping the pointer.
WindowData* Find(WindowHandle window) {
    auto& windows = S().windows;
    auto it = windows.find(window.value);
    return it == windows.end() ? nullptr : it->second.get();
}

// Adds up the offsets along the parent chain: a child at (10, 20) in a top-level window at (100,
// 50) has its origin at (110, 70). The null parent finds no record and ends the walk.
Point ScreenOrigin(WindowHandle window) {
    Point origin;
    for (WindowData* data = Find(window); data; data = Find(data->parent)) {
        origin.x += data->rect.left;
        origin.y += data->rect.top;
    }
    return origin;
}

void ReleaseSurface(WindowData& data) {
    if (data.surface) {
        gdi::DeleteObject(data.surface);
        data.surface = {};
    }
}

} // namespace

namespace detail {

void AddDestroyObserver(std::function<void(WindowHandle)> observer) {
    S().destroyObservers.push_back(std::move(observer));
}

// Climbs from window towards the top. A null ancestor gives false, as the loop stops at a null
// handle before comparing it, and so does a chain that meets a destroyed window.
bool IsDescendantOrSelf(WindowHandle ancestor, WindowHandle window) {
    for (WindowData* data = nullptr; window; window = data->parent) {
        if (window == ancestor) return true;
        data = Find(window);
        if (!data) return false;
    }
    return false;
}

// Keeps an exception from leaving a window procedure: it is counted, written to stderr and turned
// into the result 0. A WM_CREATE handler that throws therefore does not stop CreateWindow, which
// looks for -1.
LRESULT CallProcSafely(const WindowProc& proc, WindowHandle window, unsigned message, WPARAM wParam,
                       LPARAM lParam) {
    if (!proc) return 0;
    try {
        return proc(window, message, wParam, lParam);
    } catch (const std::exception& e) {
        CountCaughtException();
        std::fprintf(stderr, "window procedure failed on message 0x%04X: %s\n", message, e.what());
    } catch (...) {
        CountCaughtException();
        std::fprintf(stderr, "window procedure failed on message 0x%04X\n", message);
    }
    return 0;
}

namespace {
// Kept outside UiState, so ResetWindowSystem leaves the count alone; TakeCaughtExceptionCount
// reads and clears it.
int caughtExceptions = 0;
}

void CountCaughtException() {
    ++caughtExceptions;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter: toupper is undefined for a negative char, which a byte above 0x7F can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace detail

// Names are compared in upper case, so "Edit" and "EDIT" are one class and the second registration
// fails. An empty name is refused.
bool RegisterClass(const WindowClass& windowClass) {
    std::string key = system::ToUpperAscii(windowClass.name);
    if (key.empty() || S().classes.count(key)) return false;
    S().classes[key] = windowClass;
    return true;
}

// Windows already made from the class live on, since each took its own copy of the name, procedure
// and cursor.
bool UnregisterClass(const std::string& name) {
    return S().classes.erase(system::ToUpperAscii(name)) > 0;
}

// Gives a null handle for an unknown class, a dead parent, a refused WM_CREATE, or a window that
// was destroyed while its first messages ran.
WindowHandle CreateWindow(const CreateWindowParams& params) {
    UiState& s = S();
    auto cls = s.classes.find(system::ToUpperAscii(params.className));
    if (cls == s.classes.end()) return {};
    if (params.parent && !Find(params.parent)) return {};
    auto data = std::make_unique<WindowData>();
    data->className = cls->second.name;
    data->proc = cls->second.proc;
    data->classCursor = cls->second.cursor;
    data->title = params.title;
    data->style = params.style;
    data->rect = params.rect;
    data->parent = params.parent;
    data->id = params.id;
    data->visible = (params.style & WS_VISIBLE) != 0;
    data->showState = data->visible ? SW_SHOW : SW_HIDE;
    data->enabled = (params.style & WS_DISABLED) == 0;
    WindowHandle handle{s.nextWindow++};
    s.windows[handle.value] = std::move(data);
    // The window is in the map and in its parent's list before WM_CREATE goes out, so the handler
    // can already use the handle, make children and ask for its parent.
    if (params.parent) Find(params.parent)->children.push_back(handle);
    // A result of -1 refuses the window; the destruction that follows still sends WM_DESTROY.
    if (SendMessage(handle, WM_CREATE, 0, params.createParam) == -1) {
        DestroyWindow(handle);
        return {};
    }
    // Looked up again, because the WM_CREATE handler may have destroyed the window.
    if (WindowData* created = Find(handle))
        SendMessage(handle, WM_SIZE, SIZE_RESTORED,
                    MakeLParam(created->rect.Width(), created->rect.Height()));
    return Find(handle) ? handle : WindowHandle{};
}

// Sends WM_DESTROY to the window before its children go, then destroys them, tells the observers
// and only then drops the record. A handler can thus still reach the children, and an observer can
// still query the window.
bool DestroyWindow(WindowHandle window) {
    UiState& s = S();
    WindowData* data = Find(window);
    if (!data || data->destroying) return false;
    data->destroying = true;
    SendMessage(window, WM_DESTROY);
    // The handler may have run anything, a reset included, so the old pointer is not trusted.
    data = Find(window);
    if (!data) return true;
    // A copy, since each child removes itself from the parent's list as it goes.
    std::vector<WindowHandle> children = data->children;
    for (WindowHandle child : children)
        DestroyWindow(child);
    for (auto& observer : s.destroyObservers)
        observer(window);
    data = Find(window);
    if (!data) return true;
    if (WindowData* parent = Find(data->parent)) std::erase(parent->children, window);
    // Nothing queued or timed may outlive the window, or the loop would go on delivering messages
    // for a dead handle.
    std::erase_if(s.queue, [&](const Msg& m) { return m.hwnd == window; });
    std::erase_if(s.timers, [&](const Timer& t) { return t.window == window; });
    s.loopAccelerators.erase(window.value);
    // Capture, focus and activation are simply cleared; no WM_KILLFOCUS or similar goes to a
    // window on its way out.
    if (s.capture == window) s.capture = {};
    if (s.focus == window) s.focus = {};
    if (s.active == window) s.active = {};
    ReleaseSurface(*data);
    s.windows.erase(window.value);
    return true;
}

bool IsWindow(WindowHandle window) {
    return Find(window) != nullptr;
}

WindowHandle GetParent(WindowHandle window) {
    WindowData* data = Find(window);
    return data ? data->parent : WindowHandle{};
}

std::vector<WindowHandle> GetChildren(WindowHandle window) {
    WindowData* data = Find(window);
    return data ? data->children : std::vector<WindowHandle>{};
}

std::vector<WindowHandle> GetTopLevelWindows() {
    std::vector<WindowHandle> out;
    // The map is ordered by handle and handles only count up, so the list runs from the oldest
    // window to the newest. Windows being destroyed are left out.
    for (const auto& [value, data] : S().windows)
        if (!data->parent && !data->destroying) out.push_back(WindowHandle{value});
    return out;
}

std::string GetClassName(WindowHandle window) {
    WindowData* data = Find(window);
    return data ? data->className : std::string();
}

int GetWindowId(WindowHandle window) {
    WindowData* data = Find(window);
    return data ? data->id : 0;
}

uint32_t GetWindowStyle(WindowHandle window) {
    WindowData* data = Find(window);
    if (!data) return 0;
    uint32_t style = data->style & ~(WS_VISIBLE | WS_DISABLED);
    if (data->visible) style |= WS_VISIBLE;
    if (!data->enabled) style |= WS_DISABLED;
    return style;
}

WindowProc SetWindowProc(WindowHandle window, WindowProc proc) {
    WindowData* data = Find(window);
    if (!data) return {};
    // The swap leaves the former procedure in proc, so the caller can keep it and pass on the
    // messages it does not handle.
    std::swap(data->proc, proc);
    return proc;
}

bool SetWindowText(WindowHandle window, const std::string& text) {
    WindowData* data = Find(window);
    if (!data) return false;
    data->title = text;
    detail::OnWindowTextChanged(window);
    return true;
}

std::string GetWindowText(WindowHandle window) {
    WindowData* data = Find(window);
    return data ? data->title : std::string();
}

bool GetClientRect(WindowHandle window, Rect* rect) {
    WindowData* data = Find(window);
    if (!data || !rect) return false;
    *rect = Rect{0, 0, data->rect.Width(), data->rect.Height()};
    return true;
}

bool GetWindowRect(WindowHandle window, Rect* rect) {
    WindowData* data = Find(window);
    if (!data || !rect) return false;
    // The origin is the parent's, because rect already holds the window's own offset; starting
    // from the window itself would add it twice.
    Point origin = ScreenOrigin(data->parent);
    *rect = Rect{origin.x + data->rect.left, origin.y + data->rect.top, origin.x + data->rect.right,
                 origin.y + data->rect.bottom};
    return true;
}

// A negative size becomes 0 before the comparison, so asking for width -5 on a window of width 0
// counts as no change and sends nothing.
bool MoveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint) {
    WindowData* data = Find(window);
    if (!data) return false;
    width = std::max(width, 0);
    height = std::max(height, 0);
    bool resized = width != data->rect.Width() || height != data->rect.Height();
    bool moved = x != data->rect.left || y != data->rect.top;
    // Stored before the messages go out, so their handlers read the new place and size.
    data->rect = Rect{x, y, x + width, y + height};
    if (moved) SendMessage(window, WM_MOVE, 0, MakeLParam(x, y));
    if (resized) SendMessage(window, WM_SIZE, SIZE_RESTORED, MakeLParam(width, height));
    if (repaint && (resized || moved)) InvalidateRect(window, nullptr, true);
    return true;
}

// Returns whether the window was visible before, not whether the call succeeded. WM_SHOWWINDOW
// goes out only when visibility changes.
bool ShowWindow(WindowHandle window, int showState) {
    WindowData* data = Find(window);
    if (!data) return false;
    bool was = data->visible;
    bool now = showState != SW_HIDE;
    data->showState = showState;
    data->visible = now;
    if (was != now) SendMessage(window, WM_SHOWWINDOW, now ? 1 : 0, 0);
    // The handler may have destroyed the window. Maximizing and minimizing send WM_SIZE with the
    // size as it stands, as this call does not alter the rectangle.
    if (WindowData* after = Find(window);
        after && (showState == SW_SHOWMAXIMIZED || showState == SW_SHOWMINIMIZED))
        SendMessage(window, WM_SIZE, showState == SW_SHOWMAXIMIZED ? SIZE_MAXIMIZED : SIZE_MINIMIZED,
                    MakeLParam(after->rect.Width(), after->rect.Height()));
    return was;
}

// A window counts as visible only if each of its ancestors is too.
bool IsWindowVisible(WindowHandle window) {
    for (WindowData* data = Find(window); data; data = Find(data->parent))
        if (!data->visible) return false;
    // A dead handle never enters the loop above, so it has to be told apart here.
    return Find(window) != nullptr;
}

int GetShowState(WindowHandle window) {
    WindowData* data = Find(window);
    return data ? data->showState : SW_HIDE;
}

bool EnableWindow(WindowHandle window, bool enable) {
    WindowData* data = Find(window);
    if (!data) return false;
    bool wasDisabled = !data->enabled;
    data->enabled = enable;
    // These two are equal just when the state changes: a disabled window (true) being enabled
    // (true), or an enabled one (false) being disabled (false).
    if (wasDisabled == enable) SendMessage(window, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled;
}

bool IsWindowEnabled(WindowHandle window) {
    WindowData* data = Find(window);
    return data && data->enabled;
}

WindowHandle SetFocus(WindowHandle window) {
    UiState& s = S();
    WindowHandle previous = s.focus;
    if (window && !Find(window)) return {};
    if (previous == window) return previous;
    // Set before either message, so a handler that calls GetFocus sees the new owner. A null
    // window takes the focus away and sends only WM_KILLFOCUS.
    s.focus = window;
    if (previous) SendMessage(previous, WM_KILLFOCUS, window.value, 0);
    if (window) SendMessage(window, WM_SETFOCUS, previous.value, 0);
    return previous;
}

WindowHandle GetFocus() {
    return S().focus;
}

WindowHandle SetActiveWindow(WindowHandle window) {
    UiState& s = S();
    WindowHandle previous = s.active;
    if (window && !Find(window)) return {};
    s.active = window;
    // Activating the window that is already active sends nothing; otherwise the old one hears of
    // it first, and each message names the other window in lParam.
    if (previous && previous != window) SendMessage(previous, WM_ACTIVATE, 0, LPARAM(window.value));
    if (window && previous != window) SendMessage(window, WM_ACTIVATE, 1, LPARAM(previous.value));
    return previous;
}

WindowHandle GetActiveWindow() {
    return S().active;
}

// Only records the request; the painting comes later, through PeekMessage or UpdateWindow. A null
// rect means the whole client area.
bool InvalidateRect(WindowHandle window, const Rect* rect, bool erase) {
    WindowData* data = Find(window);
    if (!data) return false;
    Rect area = rect ? *rect : Rect{0, 0, data->rect.Width(), data->rect.Height()};
    if (data->hasInvalid) {
        // One bounding rectangle is kept, not a list: (0,0,10,10) and (50,50,60,60) become
        // (0,0,60,60), so the painter may be asked for more than was invalidated.
        data->invalid =
            Rect{std::min(data->invalid.left, area.left), std::min(data->invalid.top, area.top),
                 std::max(data->invalid.right, area.right), std::max(data->invalid.bottom, area.bottom)};
    } else {
        data->invalid = area;
        data->hasInvalid = true;
    }
    // Once a request asks for erasing, later ones cannot withdraw it; BeginPaint hands the flag
    // over and clears it.
    data->eraseInvalid = data->eraseInvalid || erase;
    return true;
}

bool GetUpdateRect(WindowHandle window, Rect* rect) {
    WindowData* data = Find(window);
    if (!data || !data->hasInvalid) return false;
    if (rect) *rect = data->invalid;
    return true;
}

// Paints at once, ahead of whatever is queued, and does nothing if no area is pending.
bool UpdateWindow(WindowHandle window) {
    WindowData* data = Find(window);
    if (!data) return false;
    if (data->hasInvalid) SendMessage(window, WM_PAINT);
    // A procedure that does not paint must not leave WM_PAINT repeating for ever.
    if (WindowData* after = Find(window)) after->hasInvalid = false;
    return true;
}

// The bitmap that holds the window's pixels between paints. A change of size replaces it with a
// white one, so what was drawn before is lost and must be painted again.
gdi::BitmapHandle GetWindowSurface(WindowHandle window) {
    WindowData* data = Find(window);
    if (!data) return {};
    // An empty window still gets a surface of one pixel, so its width and height are at least 1.
    int width = std::max(1, data->rect.Width());
    int height = std::max(1, data->rect.Height());
    if (data->surface) {
        const gdi::BitmapInfoBlock* info = gdi::GetDibInfo(data->surface);
        // The section is made top-down with a negative height, hence the absolute value in the
        // comparison.
        if (info && info->bmiHeader.biWidth == width && std::abs(info->bmiHeader.biHeight) == height)
            return data->surface;
        ReleaseSurface(*data);
    }
    gdi::BitmapInfoBlock info;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    uint8_t* bits = nullptr;
    data->surface = gdi::CreateDibSection(gdi::DcHandle{}, info, &bits);
    if (bits) // a window starts white, as a fresh client area is
        std::fill_n(bits, size_t(gdi::GetDibStride(data->surface)) * size_t(height), uint8_t(0xFF));
    return data->surface;
}

gdi::DcHandle GetDC(WindowHandle window) {
    gdi::BitmapHandle surface = GetWindowSurface(window);
    if (!surface) return {};
    // A surface context, not a bitmap selected into a memory context: a window hands out several
    // contexts at once (a field redrawn while a paint or a scroll holds one), and a bitmap can be
    // selected into only one memory context, so every later one would draw nowhere.
    return gdi::CreateSurfaceDc(surface);
}

// Deletes the context only. The drawing stays in the window's surface, where the next GetDC finds
// it.
int ReleaseDC(WindowHandle, gdi::DcHandle dc) {
    if (!dc) return 0;
    gdi::DeleteDc(dc);
    return 1;
}

// Takes over the pending area and clears the request. Called with nothing pending, it gives the
// whole client area. The context in paint must go back through EndPaint, which deletes it.
gdi::DcHandle BeginPaint(WindowHandle window, PaintStruct* paint) {
    WindowData* data = Find(window);
    if (!data || !paint) return {};
    paint->paintRect = data->hasInvalid ? data->invalid : Rect{0, 0, data->rect.Width(), data->rect.Height()};
    paint->erase = data->eraseInvalid;
    data->hasInvalid = false;
    data->eraseInvalid = false;
    paint->dc = GetDC(window);
    return paint->dc;
}

bool EndPaint(WindowHandle window, const PaintStruct* paint) {
    if (!paint) return false;
    ReleaseDC(window, paint->dc);
    return true;
}

bool ClientToScreen(WindowHandle window, Point* point) {
    if (!Find(window) || !point) return false;
    Point origin = ScreenOrigin(window);
    point->x += origin.x;
    point->y += origin.y;
    return true;
}

bool ScreenToClient(WindowHandle window, Point* point) {
    if (!Find(window) || !point) return false;
    Point origin = ScreenOrigin(window);
    point->x -= origin.x;
    point->y -= origin.y;
    return true;
}

WindowHandle WindowFromPoint(Point screenPoint) {
    // The deepest visible window containing the point, most recently made first.
    std::function<WindowHandle(const std::vector<WindowHandle>&)> search =
        [&](const std::vector<WindowHandle>& list) {
            // Walked backwards because lists run from oldest to newest. A hidden window is skipped
            // with all its children.
            for (auto it = list.rbegin(); it != list.rend(); ++it) {
                WindowData* data = Find(*it);
                if (!data || !data->visible) continue;
                Rect r;
                GetWindowRect(*it, &r);
                // The right and bottom edges lie outside: a window from x = 10 to 20 is hit at 10
                // to 19.
                if (screenPoint.x >= r.left && screenPoint.x < r.right && screenPoint.y >= r.top &&
                    screenPoint.y < r.bottom) {
                    // Children are searched only when the parent contains the point, so a part
                    // that sticks out beyond the parent cannot be hit.
                    WindowHandle inner = search(data->children);
                    return inner ? inner : *it;
                }
            }
            return WindowHandle{};
        };
    std::vector<WindowHandle> tops;
    for (auto& [value, data] : S().windows)
        if (!data->parent) tops.push_back(WindowHandle{value});
    return search(tops);
}

// Calls the procedure directly and returns its result; the queue, the filters and the accelerators
// play no part. A dead window gives 0.
LRESULT SendMessage(WindowHandle window, unsigned message, WPARAM wParam, LPARAM lParam) {
    WindowData* data = Find(window);
    if (!data) return 0;
    WindowProc proc = data->proc; // a copy: the procedure may replace itself or destroy the window
    return detail::CallProcSafely(proc, window, message, wParam, lParam);
}

namespace {

// Messages of the user's input: the modifier keys held when they were queued go with them.
bool IsInputMessage(unsigned message) {
    return (message >= WM_KEYDOWN && message <= WM_SYSKEYUP) ||
           (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL);
}

// The bits in Msg::heldModifiers: Shift and Alt held together give 1 | 4 = 5. HeldModifiers packs
// them and RestoreHeldModifiers unpacks them, so both must use this table.
constexpr std::pair<unsigned, uint8_t> ModifierBits[] = {{VK_SHIFT, 1}, {VK_CONTROL, 2}, {VK_MENU, 4}};

uint8_t HeldModifiers() {
    uint8_t held = 0;
    for (const auto& [key, bit] : ModifierBits)
        if (GetKeyState(key) < 0) held |= bit;
    return held;
}

// A backend sees a key go up as soon as the user lets go, which may be before the program takes
// the messages queued while it was down: those still see it held.
void RestoreHeldModifiers(const Msg& msg) {
    if (!IsInputMessage(msg.message)) return;
    for (const auto& [key, bit] : ModifierBits)
        S().keys[key] = (msg.heldModifiers & bit) != 0;
}

} // namespace

// A null window is allowed and queues a message for no window in particular; a dead one is
// refused. Time and cursor position are those of the posting, not of the later delivery.
bool PostMessage(WindowHandle window, unsigned message, WPARAM wParam, LPARAM lParam) {
    if (window && !Find(window)) return false;
    Msg msg;
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = system::GetTickCount();
    msg.pt = S().cursorPos;
    if (IsInputMessage(message)) msg.heldModifiers = HeldModifiers();
    S().queue.push_back(msg);
    return true;
}

// Raises a flag instead of queueing WM_QUIT, so messages already queued are delivered before the
// loop ends.
void PostQuitMessage(int exitCode) {
    S().quitPending = true;
    S().quitCode = exitCode;
}

namespace {

// A null filter lets everything through; any other admits that window and its descendants.
bool Matches(WindowHandle filter, WindowHandle window) {
    return !filter || detail::IsDescendantOrSelf(filter, window);
}

// Picks the timer that has been due longest. Timer messages are made here on demand and do not
// enter the queue, so a slow program finds no pile of them.
bool TakeTimer(Msg* msg, WindowHandle filter, bool remove) {
    UiState& s = S();
    uint64_t now = system::GetTickCount64();
    Timer* best = nullptr;
    for (Timer& timer : s.timers)
        if (timer.due <= now && Matches(filter, timer.window) && (!best || timer.due < best->due))
            best = &timer;
    if (!best) return false;
    msg->hwnd = best->window;
    msg->message = WM_TIMER;
    msg->wParam = best->id;
    // Marks a timer with a callback, which DispatchMessage then runs instead of the window
    // procedure.
    msg->lParam = best->callback ? 1 : 0;
    msg->time = uint32_t(now);
    msg->pt = s.cursorPos;
    // Counted from now, not from the missed time: a 100 ms timer due at 1000 but taken at 1350 is
    // next due at 1450. The minimum of 1 ms keeps a zero interval from being due again at once.
    if (remove) best->due = now + std::max<uint32_t>(best->elapse, 1);
    return true;
}

} // namespace

// Looks in a fixed order: queued messages, then the quit request, then paint requests, then
// timers. Painting thus waits until queued input is done, and timers wait for both.
bool PeekMessage(Msg* msg, WindowHandle window, unsigned flags) {
    UiState& s = S();
    if (!msg) return false;
    bool remove = (flags & PM_REMOVE) != 0;
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if (window && !Matches(window, it->hwnd)) continue;
        *msg = *it;
        // Only taking a message changes the key state; a mere look must leave it as it was.
        if (remove) {
            s.queue.erase(it);
            RestoreHeldModifiers(*msg);
        }
        return true;
    }
    // Not reported to a caller who asks for one window's messages; the flag stays up for the next
    // call without a filter.
    if (s.quitPending && !window) {
        *msg = Msg{};
        msg->message = WM_QUIT;
        msg->wParam = WPARAM(s.quitCode);
        if (remove) s.quitPending = false;
        return true;
    }
    for (auto& [value, data] : s.windows) {
        WindowHandle handle{value};
        // The request is not cleared here, even with PM_REMOVE. BeginPaint, DispatchMessage or
        // UpdateWindow does that, and until then WM_PAINT is reported again.
        if (data->hasInvalid && Matches(window, handle)) {
            *msg = Msg{};
            msg->hwnd = handle;
            msg->message = WM_PAINT;
            msg->time = system::GetTickCount();
            return true;
        }
    }
    return TakeTimer(msg, window, remove);
}

// Waits until a message is there and returns 0 for WM_QUIT, else 1. Each round looks for a
// message, works out when the next matching timer falls due and lets the display services wait
// that long for input.
int GetMessage(Msg* msg, WindowHandle window) {
    UiState& s = S();
    for (;;) {
        if (PeekMessage(msg, window, PM_REMOVE)) return msg->message == WM_QUIT ? 0 : 1;
        uint64_t next = UINT64_MAX;
        for (const Timer& timer : s.timers)
            if (Matches(window, timer.window)) next = std::min(next, timer.due);
        uint64_t now = system::GetTickCount64();
        // UINT32_MAX stands for no timer at all, so a real wait is capped one below it. A timer
        // due at 5000 with the clock at 4800 gives 200; one already overdue gives 0.
        const uint32_t timeout =
            next == UINT64_MAX ? UINT32_MAX
                               : uint32_t(std::min<uint64_t>(next > now ? next - now : 0, UINT32_MAX - 1));
        if (Display().WaitForInput(timeout)) continue;
        // With neither input nor a timer to wait for, the loop is ended with exit code 0;
        // otherwise a run without a user would hang here.
        if (next == UINT64_MAX) {
            *msg = Msg{};
            msg->message = WM_QUIT;
            return 0;
        }
        // The wait may have come back early, so the rest of the time is slept away before the
        // timer is looked for again.
        if (next > now) system::Sleep(uint32_t(std::min<uint64_t>(next - now, 0xFFFFFFFFu)));
    }
}

void PumpWhileBusy() {
    Display().PumpWhileBusy();
}

// Makes a WM_CHAR from a key press when the key stands for a character, and returns whether it
// did.
bool TranslateMessage(const Msg& msg) {
    if (msg.message != WM_KEYDOWN) return false;
    unsigned key = unsigned(msg.wParam);
    bool shift = GetKeyState(VK_SHIFT) < 0;
    char c = 0;
    // Bits 16 to 23 of lParam may carry the character itself: 0x00410000 gives 0x41, 'A'. A
    // printable one wins over the mapping from the key below, which knows only letters, digits,
    // space and four control keys.
    const unsigned carried = unsigned(msg.lParam >> 16) & 0xFFu;
    if (carried >= 0x20 && carried < 0x7F)
        c = char(carried);
    else if (key >= 'A' && key <= 'Z')
        c = shift ? char(key) : char(key - 'A' + 'a');
    else if ((key >= '0' && key <= '9') || key == VK_SPACE)
        c = char(key);
    else if (key == VK_RETURN || key == VK_ESCAPE || key == VK_BACK || key == VK_TAB)
        c = char(key);
    // Nothing is made while Control is held, so Ctrl+S does not also type an s.
    if (!c || GetKeyState(VK_CONTROL) < 0) return false;
    Msg chr = msg;
    chr.message = WM_CHAR;
    chr.wParam = WPARAM(static_cast<unsigned char>(c));
    // Put at the front, so the character comes before any key pressed later. As a copy of the key
    // message it keeps the same time, position and held modifiers.
    S().queue.push_front(chr);
    return true;
}

LRESULT DispatchMessage(const Msg& msg) {
    UiState& s = S();
    if (msg.message == WM_TIMER && msg.lParam == 1) {
        // Looked up again by window and id, since the timer may have been killed after its message
        // was taken; the message is then dropped.
        for (const Timer& timer : s.timers)
            if (timer.window == msg.hwnd && timer.id == msg.wParam) {
                // A copy, because the callback may kill or reset its own timer. The return after
                // it is needed too: the list may have changed under the loop.
                TimerProc callback = timer.callback;
                try {
                    callback(msg.hwnd, WM_TIMER, msg.wParam, msg.time);
                } catch (...) {
                    detail::CountCaughtException();
                    std::fprintf(stderr, "timer callback failed\n");
                }
                return 0;
            }
        return 0;
    }
    if (msg.message == WM_PAINT) {
        LRESULT result = SendMessage(msg.hwnd, WM_PAINT);
        // A handler that never calls BeginPaint would otherwise be sent WM_PAINT again and again.
        if (WindowData* data = Find(msg.hwnd)) data->hasInvalid = false;
        return result;
    }
    return SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

// Counts only what is in the queue; a pending quit, paint requests and due timers are not
// included.
size_t PendingMessageCount() {
    return S().queue.size();
}

int AddMessageFilter(MessageFilter filter) {
    int id = S().nextFilter++;
    S().filters.emplace_back(id, std::move(filter));
    return id;
}

void RemoveMessageFilter(int filterId) {
    std::erase_if(S().filters, [&](const auto& entry) { return entry.first == filterId; });
}

// Takes one message through its stages: key state, filters in the order they were added, modeless
// dialogs, accelerators, then translation and dispatch. The first stage that claims the message
// ends the run, so a key used as an accelerator makes no WM_CHAR.
void ProcessMessage(Msg& msg) {
    UiState& s = S();
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
        s.keys[unsigned(msg.wParam)] = true;
    else if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP)
        s.keys[unsigned(msg.wParam)] = false;
    auto filters = s.filters; // a filter may remove itself
    for (auto& [id, filter] : filters) {
        bool consumed = false;
        try {
            // A filter that throws counts as not having consumed the message, and the next one is
            // tried.
            consumed = filter(msg);
        } catch (...) {
            detail::CountCaughtException();
            std::fprintf(stderr, "message filter failed\n");
        }
        if (consumed) return;
    }
    if (detail::OfferToModelessDialogs(msg)) return;
    // The command may change this map, for example by destroying its window, so the loop must be
    // left as soon as an accelerator has fired.
    for (auto& [value, table] : s.loopAccelerators) {
        WindowHandle owner{value};
        if (table && detail::IsDescendantOrSelf(owner, msg.hwnd) && TranslateAccelerator(owner, *table, msg))
            return;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
}

int TakeCaughtExceptionCount() {
    const int count = detail::caughtExceptions;
    detail::caughtExceptions = 0;
    return count;
}

int RunMessageLoop() {
    Msg msg;
    int got;
    while ((got = GetMessage(&msg, {})) > 0)
        ProcessMessage(msg);
    // The exit code given to PostQuitMessage, or 0 when GetMessage ended the loop by itself.
    return msg.message == WM_QUIT ? int(msg.wParam) : 0;
}

// Sends WM_COMMAND for the first entry that fits. Entries with FVIRTKEY are compared with key
// presses, the others with WM_CHAR.
bool TranslateAccelerator(WindowHandle window, const AcceleratorTable& table, const Msg& msg) {
    bool keyDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    bool character = msg.message == WM_CHAR;
    if ((!keyDown && !character) || !Find(window)) return false;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool control = GetKeyState(VK_CONTROL) < 0;
    // WM_SYSKEYDOWN counts as Alt held, even if the key table does not say so.
    bool alt = GetKeyState(VK_MENU) < 0 || msg.message == WM_SYSKEYDOWN;
    for (const Accelerator& entry : table) {
        bool virt = (entry.flags & FVIRTKEY) != 0;
        if (virt != keyDown || entry.key != msg.wParam) continue;
        // Modifiers must match exactly: an entry for Ctrl+S does not fire on Ctrl+Shift+S.
        // Character entries skip this test, as the character already reflects Shift.
        if (virt && (((entry.flags & FSHIFT) != 0) != shift || ((entry.flags & FCONTROL) != 0) != control ||
                     ((entry.flags & FALT) != 0) != alt))
            continue;
        // The 1 in the high word tells the handler that the command came from an accelerator.
        SendMessage(window, WM_COMMAND, MakeWParam(entry.command, 1), 0);
        return true;
    }
    return false;
}

void SetLoopAccelerators(WindowHandle window, const AcceleratorTable* table) {
    if (table)
        S().loopAccelerators[window.value] = table;
    else
        S().loopAccelerators.erase(window.value);
}

short GetKeyState(unsigned virtualKey) {
    auto it = S().keys.find(virtualKey);
    // Only the top bit is set, which makes the short negative; hence the tests for < 0 elsewhere.
    return (it != S().keys.end() && it->second) ? short(0x8000) : short(0);
}

void SetKeyState(unsigned virtualKey, bool down) {
    S().keys[virtualKey] = down;
}

// Starts a timer, or restarts the one with the same window and id, giving it a new interval, due
// time and callback. Returns 0 only for a dead window.
uintptr_t SetTimer(WindowHandle window, uintptr_t id, uint32_t elapseMs, TimerProc callback) {
    UiState& s = S();
    if (window && !Find(window)) return 0;
    // A timer without a window needs an id of its own, which the caller must keep for KillTimer.
    // One given with an id keeps it.
    if (!window && id == 0) id = s.nextThreadTimer++;
    uint64_t due = system::GetTickCount64() + std::max<uint32_t>(elapseMs, 1);
    for (Timer& timer : s.timers)
        if (timer.window == window && timer.id == id) {
            timer.elapse = elapseMs;
            timer.due = due;
            timer.callback = std::move(callback);
            return window ? (id ? id : 1) : id;
        }
    s.timers.push_back(Timer{window, id, elapseMs, due, std::move(callback)});
    // A window's timer with id 0 is reported as 1, because 0 would mean failure. It is still
    // stored under 0, and that is the id KillTimer and WM_TIMER use.
    return window ? (id ? id : 1) : id;
}

bool KillTimer(WindowHandle window, uintptr_t id) {
    size_t before = S().timers.size();
    std::erase_if(S().timers, [&](const Timer& t) { return t.window == window && t.id == id; });
    // A WM_TIMER already taken but not yet dispatched is harmless; none waits in the queue.
    return S().timers.size() != before;
}

size_t ActiveTimerCount() {
    return S().timers.size();
}

CursorHandle LoadCursor(uint32_t systemCursorId) {
    return CursorHandle{systemCursorId};
}

// The same name in any case gives the same handle. The third new name gets 0x10002, which
// CursorName turns back into index 2. An empty name gives the arrow.
CursorHandle LoadCursor(const std::string& resourceName) {
    auto& names = S().resourceCursors;
    for (size_t i = 0; i < names.size(); ++i)
        if (detail::SameName(names[i], resourceName)) return CursorHandle{uint32_t(0x10000 + i)};
    if (resourceName.empty()) return CursorHandle{IDC_ARROW};
    names.push_back(system::ToUpperAscii(resourceName));
    return CursorHandle{uint32_t(0x10000 + names.size() - 1)};
}

CursorHandle SetCursor(CursorHandle cursor) {
    CursorHandle previous = S().cursor;
    S().cursor = cursor;
    return previous;
}

CursorHandle GetCursor() {
    return S().cursor;
}

int ShowCursor(bool show) {
    return show ? ++S().cursorCounter : --S().cursorCounter;
}

std::string CursorName(CursorHandle cursor) {
    switch (cursor.value) {
    case 0:
        return "";
    case IDC_ARROW:
        return "ARROW";
    case IDC_IBEAM:
        return "IBEAM";
    case IDC_WAIT:
        return "WAIT";
    case IDC_CROSS:
        return "CROSS";
    case IDC_SIZEALL:
        return "SIZEALL";
    case IDC_NO:
        return "NO";
    case IDC_HAND:
        return "HAND";
    case IDC_APPSTARTING:
        return "APPSTARTING";
    default:
        break;
    }
    auto& names = S().resourceCursors;
    if (cursor.value >= 0x10000 && cursor.value - 0x10000 < names.size())
        return names[cursor.value - 0x10000];
    return "";
}

bool GetCursorPos(Point* point) {
    if (!point) return false;
    *point = S().cursorPos;
    return true;
}

bool SetCursorPos(int x, int y) {
    S().cursorPos = Point{x, y};
    return true;
}

WindowHandle SetCapture(WindowHandle window) {
    WindowHandle previous = S().capture;
    // A null or dead handle leaves the capture where it is; ReleaseCapture is the way to end it.
    if (Find(window)) S().capture = window;
    return previous;
}

bool ReleaseCapture() {
    WindowHandle previous = S().capture;
    // Cleared before the message, so the handler already finds no capture.
    S().capture = {};
    if (previous) SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
    return true;
}

WindowHandle GetCapture() {
    return S().capture;
}

namespace {
// Null for a dead window or a bar outside the three, so SB_BOTH is not accepted here.
ScrollInfo* Bar(WindowHandle window, int bar) {
    WindowData* data = Find(window);
    if (!data || bar < SB_HORZ || bar > SB_CTL) return nullptr;
    return &data->scroll[bar];
}

void ClampScroll(ScrollInfo& info) {
    // The last position still shows a full page: with range 0 to 99 and page 10 it is 90. Without
    // a page it is max itself, and it does not fall below min.
    int maxPos = info.max - std::max(int(info.page) - 1, 0);
    maxPos = std::max(maxPos, info.min);
    info.pos = std::clamp(info.pos, info.min, maxPos);
}
} // namespace

// Applies the fields named in the mask and returns the position after clamping. The range comes
// first, as the page is limited by it, and the position last, as it is limited by both.
int SetScrollInfo(WindowHandle window, int bar, const ScrollInfo& info, bool) {
    ScrollInfo* current = Bar(window, bar);
    if (!current) return 0;
    if (info.mask & SIF_RANGE) {
        current->min = info.min;
        current->max = std::max(info.max, info.min);
    }
    if (info.mask & SIF_PAGE)
        current->page = std::min<unsigned>(info.page, unsigned(current->max - current->min + 1));
    if (info.mask & SIF_POS) current->pos = info.pos;
    // Done whatever the mask says, since a smaller range or larger page can push the old position
    // out of bounds.
    ClampScroll(*current);
    // A new range also decides whether the bar shows: with 0 to 99 a page of 99 shows it, while a
    // page of 100 hides it because everything fits.
    if (bar != SB_CTL && (info.mask & SIF_RANGE))
        Find(window)->scrollShown[bar] =
            current->max > current->min && current->page <= unsigned(current->max - current->min);
    return current->pos;
}

bool GetScrollInfo(WindowHandle window, int bar, ScrollInfo* info) {
    ScrollInfo* current = Bar(window, bar);
    if (!current || !info) return false;
    // The caller's mask chooses what is filled in; the other fields keep their values.
    unsigned mask = info->mask;
    if (mask & SIF_RANGE) {
        info->min = current->min;
        info->max = current->max;
    }
    if (mask & SIF_PAGE) info->page = current->page;
    if (mask & SIF_POS) info->pos = current->pos;
    if (mask & SIF_TRACKPOS) info->trackPos = current->trackPos;
    return true;
}

// Returns the position before the change, unlike SetScrollInfo, which returns the new one.
int SetScrollPos(WindowHandle window, int bar, int pos, bool) {
    ScrollInfo* current = Bar(window, bar);
    if (!current) return 0;
    int old = current->pos;
    current->pos = pos;
    ClampScroll(*current);
    return old;
}

int GetScrollPos(WindowHandle window, int bar) {
    ScrollInfo* current = Bar(window, bar);
    return current ? current->pos : 0;
}

bool SetScrollRange(WindowHandle window, int bar, int min, int max, bool redraw) {
    ScrollInfo info;
    info.mask = SIF_RANGE;
    info.min = min;
    info.max = max;
    // Checked here because SetScrollInfo returns 0 for a missing bar, which could also be a valid
    // position.
    if (!Bar(window, bar)) return false;
    SetScrollInfo(window, bar, info, redraw);
    return true;
}

bool ShowScrollBar(WindowHandle window, int bar, bool show) {
    WindowData* data = Find(window);
    if (!data) return false;
    // A scroll-bar control is a window of its own: showing it shows that window.
    if (bar == SB_CTL) {
        if (data->visible != show) ShowWindow(window, show ? SW_SHOW : SW_HIDE);
        return true;
    }
    if (bar == SB_HORZ || bar == SB_BOTH) data->scrollShown[0] = show;
    if (bar == SB_VERT || bar == SB_BOTH) data->scrollShown[1] = show;
    return true;
}

void SetScrollTrackPos(WindowHandle window, int bar, int trackPos) {
    if (ScrollInfo* current = Bar(window, bar)) current->trackPos = trackPos;
}

void DragAcceptFiles(WindowHandle window, bool accept) {
    if (WindowData* data = Find(window)) data->acceptsFiles = accept;
}

bool AcceptsDroppedFiles(WindowHandle window) {
    WindowData* data = Find(window);
    return data && data->acceptsFiles;
}

unsigned DragQueryFileCount(DropHandle drop) {
    auto it = S().drops.find(drop);
    return it == S().drops.end() ? 0 : unsigned(it->second.files.size());
}

std::string DragQueryFile(DropHandle drop, unsigned index) {
    auto it = S().drops.find(drop);
    if (it == S().drops.end() || index >= it->second.files.size()) return {};
    return it->second.files[index];
}

bool DragQueryPoint(DropHandle drop, Point* clientPoint) {
    auto it = S().drops.find(drop);
    if (it == S().drops.end() || !clientPoint) return false;
    *clientPoint = it->second.point;
    return true;
}

// Frees the file list; later queries on this handle find no files. The program that handled
// WM_DROPFILES must call it, or the list stays until the window system is reset.
void DragFinish(DropHandle drop) {
    S().drops.erase(drop);
}

// Keeps the paths under a new handle and posts it in wParam, so the files are read only when the
// program takes the message.
bool DropFiles(WindowHandle window, const std::vector<std::string>& paths, Point clientPoint) {
    if (!AcceptsDroppedFiles(window) || paths.empty()) return false;
    DropHandle drop = S().nextDrop++;
    S().drops[drop] = Drop{paths, clientPoint};
    return PostMessage(window, WM_DROPFILES, drop, 0);
}

bool MessageBeep(unsigned) {
    ++S().beeps;
    return true;
}

int TakeBeepCount() {
    int count = S().beeps;
    S().beeps = 0;
    return count;
}

// Destroys the windows in the usual way first, so WM_DESTROY handlers and observers run while the
// state is still whole, and only then replaces the state.
void ResetWindowSystem() {
    UiState& s = S();
    std::vector<WindowHandle> tops;
    for (auto& [value, data] : s.windows)
        if (!data->parent) tops.push_back(WindowHandle{value});
    for (WindowHandle window : tops)
        DestroyWindow(window);
    // Carried over the reset: the observers go on being told, and resource cursor handles a caller
    // still holds keep their names.
    auto observers = std::move(s.destroyObservers);
    auto resourceCursors = std::move(s.resourceCursors);
    uint32_t nextWindow = s.nextWindow; // handles are never reused, so a stale one finds nothing
    s = UiState{};
    s.destroyObservers = std::move(observers);
    s.resourceCursors = std::move(resourceCursors);
    s.nextWindow = nextWindow;
}

} // namespace platform::ui
