// The window model: send and post order, the loop with its filter and accelerators, timers under
// a test clock, destruction, scroll bars, cursors and dropped files.
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/system/clock.h"
#include "platform/ui/display_services.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace platform::ui;
namespace sys = platform::system;

namespace {

class WindowTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        sys::UseTestClock(1000);
    }
    void TearDown() override {
        CleanStateTest::TearDown();
        sys::UseRealClock();
    }

    // A window whose procedure appends "message:wParam" to log and runs an optional reaction.
    WindowHandle Make(const std::string& cls, std::function<void(WindowHandle, unsigned, WPARAM)> react = {},
                      WindowHandle parent = {}) {
        RegisterClass(WindowClass{cls,
                                  [this, react](WindowHandle w, unsigned m, WPARAM wp, LPARAM) -> LRESULT {
                                      if (m >= WM_USER || m == WM_TIMER || m == WM_COMMAND || m == WM_DESTROY)
                                          log.push_back(std::to_string(m) + ":" + std::to_string(wp));
                                      if (react) react(w, m, wp);
                                      return 0;
                                  },
                                  {}});
        CreateWindowParams params;
        params.className = cls;
        params.parent = parent;
        params.style = parent ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW;
        return CreateWindow(params);
    }

    static Msg Key(WindowHandle w, unsigned message, WPARAM key) {
        Msg msg;
        msg.hwnd = w;
        msg.message = message;
        msg.wParam = key;
        return msg;
    }

    static std::string M(unsigned message, WPARAM w = 0) {
        return std::to_string(message) + ":" + std::to_string(w);
    }

    void Pump() {
        Msg msg;
        while (PeekMessage(&msg, {}, PM_REMOVE) && msg.message != WM_PAINT)
            DispatchMessage(msg);
    }

    std::vector<std::string> log;
};

TEST_F(WindowTest, SendReentersAtOnceWhilePostWaitsForTheLoop) {
    WindowHandle w;
    w = Make("Main", [&](WindowHandle self, unsigned m, WPARAM wp) {
        if (m == WM_USER + 1) {
            PostMessage(self, WM_USER + 3, 0);
            SendMessage(self, WM_USER + 2, wp + 1); // re-enters this procedure before it returns
            log.push_back("end of first");
        }
    });
    ASSERT_TRUE(w);
    SendMessage(w, WM_USER + 1, 10);
    EXPECT_EQ(log, (std::vector<std::string>{M(WM_USER + 1, 10), M(WM_USER + 2, 11), "end of first"}));
    EXPECT_EQ(PendingMessageCount(), 1u);
    Pump();
    EXPECT_EQ(log.back(), M(WM_USER + 3));
}

TEST_F(WindowTest, PostedMessagesKeepTheirOrderPerWindowAndQuitComesLast) {
    WindowHandle a = Make("A");
    WindowHandle b = Make("B");
    for (unsigned i = 0; i < 3; ++i) {
        PostMessage(a, WM_USER, i);
        PostMessage(b, WM_USER + 1, i);
    }
    PostQuitMessage(7);
    Msg msg;
    // Peeking without removal leaves the message first in line.
    ASSERT_TRUE(PeekMessage(&msg, b, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 0u);
    std::vector<WPARAM> fromB;
    while (PeekMessage(&msg, b, PM_REMOVE))
        fromB.push_back(msg.wParam);
    EXPECT_EQ(fromB, (std::vector<WPARAM>{0, 1, 2}));
    std::vector<std::string> rest;
    while (GetMessage(&msg, {}) > 0)
        rest.push_back(M(msg.message, msg.wParam));
    EXPECT_EQ(rest, (std::vector<std::string>{M(WM_USER, 0), M(WM_USER, 1), M(WM_USER, 2)}));
    EXPECT_EQ(msg.message, unsigned(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PostMessage(WindowHandle{999999}, WM_USER));
}

TEST_F(WindowTest, TheFirstMatchingAcceleratorWinsAndModifiersMustMatch) {
    WindowHandle w = Make("Main");
    AcceleratorTable table = {
        {FVIRTKEY | FCONTROL, 'S', 100},
        {FVIRTKEY | FCONTROL, 'S', 200}, // shadowed
        {FVIRTKEY, 'S', 300},
        {0, 'q', 400}, // a character entry
    };
    Msg key = Key(w, WM_KEYDOWN, 'S');
    SetKeyState(VK_CONTROL, true);
    EXPECT_TRUE(TranslateAccelerator(w, table, key));
    SetKeyState(VK_CONTROL, false);
    EXPECT_TRUE(TranslateAccelerator(w, table, key));
    SetKeyState(VK_SHIFT, true);
    EXPECT_FALSE(TranslateAccelerator(w, table, key)); // Shift+S has no entry
    SetKeyState(VK_SHIFT, false);
    EXPECT_TRUE(TranslateAccelerator(w, table, Key(w, WM_CHAR, 'q')));
    EXPECT_EQ(log,
              (std::vector<std::string>{M(WM_COMMAND, MakeWParam(100, 1)), M(WM_COMMAND, MakeWParam(300, 1)),
                                        M(WM_COMMAND, MakeWParam(400, 1))}));
}

TEST_F(WindowTest, TheLoopRunsFiltersThenAcceleratorsThenDispatch) {
    WindowHandle main = Make("Main");
    WindowHandle child = Make("Child", {}, main);
    AcceleratorTable table = {{FVIRTKEY, VK_F5, 500}};
    SetLoopAccelerators(main, &table);
    int filtered = 0;
    int filter = AddMessageFilter([&](Msg& msg) {
        if (msg.message == WM_USER + 9) {
            ++filtered;
            return true; // consumed: never dispatched
        }
        return false;
    });
    PostMessage(child, WM_KEYDOWN, VK_F5); // a key in a child reaches the main window's table
    PostMessage(main, WM_USER + 9);
    PostMessage(main, WM_USER + 1);
    PostQuitMessage(3);
    EXPECT_EQ(RunMessageLoop(), 3);
    EXPECT_EQ(filtered, 1);
    EXPECT_EQ(log, (std::vector<std::string>{M(WM_COMMAND, MakeWParam(500, 1)), M(WM_USER + 1)}));
    RemoveMessageFilter(filter);
}

TEST_F(WindowTest, APunctuationKeyReachesTheCharacterAcceleratorsThroughTheCharacterItCarries) {
    // The window system types "?" with Shift and the / key; the program's table names "?" and
    // Shift+, by themselves. The key a character is typed with matches its key entries first.
    WindowHandle main = Make("Main", [this](WindowHandle, unsigned m, WPARAM wp) {
        if (m == WM_KEYDOWN || m == WM_CHAR) log.push_back(M(m, wp));
    });
    AcceleratorTable table = {{0, '?', 600}, {0, '#', 601}, {FVIRTKEY | FSHIFT, VK_OEM_COMMA, 602}};
    SetLoopAccelerators(main, &table);
    SetKeyState(VK_SHIFT, true);
    PostMessage(main, WM_KEYDOWN, VK_OEM_2, KeyCharacterLParam('?'));
    PostMessage(main, WM_KEYDOWN, '3', KeyCharacterLParam('#'));
    PostMessage(main, WM_KEYDOWN, VK_OEM_COMMA, KeyCharacterLParam('<'));
    PostMessage(main, WM_KEYDOWN, VK_OEM_PERIOD, KeyCharacterLParam('>')); // no entry: typed on
    PostQuitMessage(0);
    EXPECT_EQ(RunMessageLoop(), 0);
    SetKeyState(VK_SHIFT, false);
    PostMessage(main, WM_KEYDOWN, 'K'); // a letter without a carried character still types
    PostQuitMessage(0);
    EXPECT_EQ(RunMessageLoop(), 0);
    // A key that no key entry takes is dispatched and then types its character.
    EXPECT_EQ(log, (std::vector<std::string>{M(WM_KEYDOWN, VK_OEM_2), M(WM_COMMAND, MakeWParam(600, 1)),
                                            M(WM_KEYDOWN, '3'), M(WM_COMMAND, MakeWParam(601, 1)),
                                            M(WM_COMMAND, MakeWParam(602, 1)), M(WM_KEYDOWN, VK_OEM_PERIOD),
                                            M(WM_CHAR, '>'), M(WM_KEYDOWN, 'K'), M(WM_CHAR, 'k')}));
    SetLoopAccelerators(main, nullptr);
}

TEST_F(WindowTest, ModifiersLetGoBeforeTheLoopTakesTheInputStillCountForIt) {
    // A backend sets the key state the moment the user presses or lets go, while the program may
    // take the messages much later: Shift+A typed quickly is already let go of by then.
    std::vector<std::string> held;
    WindowHandle main = Make("Main", [&](WindowHandle, unsigned m, WPARAM wp) {
        if (m == WM_LBUTTONDOWN || m == WM_MOUSEMOVE)
            held.push_back(M(m, wp) + (GetKeyState(VK_SHIFT) < 0 ? " shift" : "") +
                           (GetKeyState(VK_CONTROL) < 0 ? " control" : "") + (GetKeyState(VK_MENU) < 0 ? " alt" : ""));
    });
    AcceleratorTable table = {{FVIRTKEY | FSHIFT, 'A', 700}, {FVIRTKEY, 'A', 701}, {FVIRTKEY | FCONTROL, 'Z', 702}};
    SetLoopAccelerators(main, &table);
    const auto press = [&](unsigned key, bool down) {
        if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) SetKeyState(key, down);
        PostMessage(main, down ? WM_KEYDOWN : WM_KEYUP, key);
    };
    press(VK_SHIFT, true), press('A', true), press('A', false), press(VK_SHIFT, false);
    press('A', true), press('A', false);
    // Alt went down here but its release went to a menu; the backend later learns it is up.
    SetKeyState(VK_MENU, true);
    PostMessage(main, WM_SYSKEYDOWN, VK_MENU);
    SetKeyState(VK_MENU, false);
    press(VK_CONTROL, true), press('Z', true), press(VK_CONTROL, false);
    // A click made with Shift held, the Shift let go of before the click is taken.
    SetKeyState(VK_SHIFT, true);
    PostMessage(main, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT);
    SetKeyState(VK_SHIFT, false);
    PostMessage(main, WM_MOUSEMOVE, 0);
    PostQuitMessage(0);
    EXPECT_EQ(RunMessageLoop(), 0);
    std::vector<std::string> commands;
    for (const std::string& entry : log)
        if (entry.rfind(std::to_string(WM_COMMAND) + ":", 0) == 0) commands.push_back(entry);
    EXPECT_EQ(commands, (std::vector<std::string>{M(WM_COMMAND, MakeWParam(700, 1)), M(WM_COMMAND, MakeWParam(701, 1)),
                                                 M(WM_COMMAND, MakeWParam(702, 1))}));
    EXPECT_EQ(held, (std::vector<std::string>{M(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT) + " shift", M(WM_MOUSEMOVE, 0)}));
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_MENU), 0);
    SetLoopAccelerators(main, nullptr);
}

TEST_F(WindowTest, TimersFireUnderTheTestClockInDueOrder) {
    WindowHandle w = Make("Main");
    SetTimer(w, 7, 100);
    SetTimer(w, 8, 250);
    Msg msg;
    EXPECT_FALSE(PeekMessage(&msg, {}, PM_REMOVE));
    sys::AdvanceTestClock(100);
    ASSERT_TRUE(PeekMessage(&msg, {}, PM_REMOVE));
    EXPECT_EQ(msg.message, unsigned(WM_TIMER));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessage(&msg, {}, PM_REMOVE)); // not due again until 100 ms later
    sys::AdvanceTestClock(400);                     // both late: one message each, no pile-up
    std::vector<WPARAM> fired;
    while (PeekMessage(&msg, {}, PM_REMOVE))
        fired.push_back(msg.wParam);
    EXPECT_EQ(fired, (std::vector<WPARAM>{7, 8}));
    EXPECT_TRUE(KillTimer(w, 8));
    EXPECT_FALSE(KillTimer(w, 8));

    // GetMessage waits for the next timer by advancing the test clock, so a loop driven by a
    // timer runs without real time passing.
    int ticks = 0;
    uint32_t start = sys::GetTickCount();
    SetTimer(w, 9, 1000, [&](WindowHandle, unsigned, uintptr_t id, uint32_t) {
        EXPECT_EQ(id, 9u);
        if (++ticks == 3) PostQuitMessage(0);
    });
    KillTimer(w, 7);
    EXPECT_EQ(RunMessageLoop(), 0);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(sys::GetTickCount() - start, 3000u);
}

TEST_F(WindowTest, GetMessageReturnsWhenNothingCanArrive) {
    Make("Main");
    Msg msg;
    EXPECT_EQ(GetMessage(&msg, {}), 0);
}

TEST_F(WindowTest, DestroyReachesChildrenAndDropsTheirMessagesAndTimers) {
    WindowHandle main = Make("Main");
    WindowHandle child = Make("Child", {}, main);
    PostMessage(child, WM_USER);
    SetTimer(child, 1, 10);
    EXPECT_EQ(GetChildren(main).size(), 1u);
    EXPECT_TRUE(DestroyWindow(main));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(PendingMessageCount(), 0u);
    EXPECT_EQ(ActiveTimerCount(), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{M(WM_DESTROY), M(WM_DESTROY)}));
    EXPECT_EQ(SendMessage(main, WM_USER), 0);
}

TEST_F(WindowTest, CreationCanBeRefusedAndAThrowingProcedureIsContained) {
    RegisterClass(WindowClass{
        "Refuse",
        [](WindowHandle, unsigned m, WPARAM, LPARAM) -> LRESULT { return m == WM_CREATE ? -1 : 0; },
        {}});
    CreateWindowParams params;
    params.className = "refuse"; // class names compare without case
    EXPECT_FALSE(CreateWindow(params));
    RegisterClass(WindowClass{"Throw",
                              [](WindowHandle, unsigned m, WPARAM, LPARAM) -> LRESULT {
                                  if (m == WM_USER) throw std::runtime_error("boom");
                                  return 5;
                              },
                              {}});
    params.className = "Throw";
    WindowHandle w = CreateWindow(params);
    ASSERT_TRUE(w);
    (void)TakeCaughtExceptionCount();
    EXPECT_EQ(SendMessage(w, WM_USER), 0);
    EXPECT_EQ(SendMessage(w, WM_USER + 1), 5);
    // Contained, but counted: a run that had one did not do all it was asked.
    EXPECT_EQ(TakeCaughtExceptionCount(), 1);
    EXPECT_EQ(TakeCaughtExceptionCount(), 0);
    params.className = "NoSuchClass";
    EXPECT_FALSE(CreateWindow(params));
}

TEST_F(WindowTest, ScrollPositionStaysWithinRangeLessPage) {
    WindowHandle w = Make("Main");
    ScrollInfo info;
    info.mask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.min = 0;
    info.max = 99;
    info.page = 10;
    info.pos = 500;
    EXPECT_EQ(SetScrollInfo(w, SB_VERT, info), 90);
    EXPECT_EQ(SetScrollPos(w, SB_VERT, -5), 90);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);
    SetScrollTrackPos(w, SB_VERT, 42);
    ScrollInfo read;
    read.mask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &read));
    EXPECT_EQ(read.max, 99);
    EXPECT_EQ(read.page, 10u);
    EXPECT_EQ(read.trackPos, 42);
    EXPECT_EQ(GetScrollPos(w, SB_HORZ), 0); // the bars are independent
}

TEST_F(WindowTest, DroppedFilesArriveOnlyWhereAccepted) {
    WindowHandle w = Make("Main");
    std::vector<std::string> dropped;
    EXPECT_FALSE(DropFiles(w, {"/tmp/a.tif"}));
    DragAcceptFiles(w, true);
    ASSERT_TRUE(DropFiles(w, {"/tmp/a b.tif", "/tmp/c.dxf"}, Point{5, 6}));
    Msg msg;
    ASSERT_TRUE(PeekMessage(&msg, w, PM_REMOVE));
    ASSERT_EQ(msg.message, unsigned(WM_DROPFILES));
    DropHandle drop = msg.wParam;
    ASSERT_EQ(DragQueryFileCount(drop), 2u);
    EXPECT_EQ(DragQueryFile(drop, 0), "/tmp/a b.tif");
    EXPECT_EQ(DragQueryFile(drop, 5), "");
    Point p;
    EXPECT_TRUE(DragQueryPoint(drop, &p));
    EXPECT_EQ(p, (Point{5, 6}));
    DragFinish(drop);
    EXPECT_EQ(DragQueryFileCount(drop), 0u);
}

TEST_F(WindowTest, CursorsCaptureAndPainting) {
    WindowHandle w = Make("Main");
    CursorHandle wait = LoadCursor(IDC_WAIT);
    CursorHandle old = SetCursor(wait);
    EXPECT_EQ(CursorName(old), "ARROW");
    EXPECT_EQ(CursorName(GetCursor()), "WAIT");
    CursorHandle zoom = LoadCursor("ZoomCursor");
    EXPECT_EQ(zoom, LoadCursor("ZOOMCURSOR"));
    EXPECT_EQ(CursorName(zoom), "ZOOMCURSOR");
    EXPECT_EQ(ShowCursor(false), -1);
    EXPECT_EQ(ShowCursor(true), 0);
    SetCapture(w);
    EXPECT_EQ(GetCapture(), w);
    ReleaseCapture();
    EXPECT_FALSE(GetCapture());

    MoveWindow(w, 0, 0, 40, 30);
    ASSERT_TRUE(InvalidateRect(w, nullptr, true));
    Rect update;
    ASSERT_TRUE(GetUpdateRect(w, &update));
    EXPECT_EQ(update, (Rect{0, 0, 40, 30}));
    Msg msg;
    ASSERT_TRUE(PeekMessage(&msg, {}, PM_REMOVE));
    EXPECT_EQ(msg.message, unsigned(WM_PAINT));
    DispatchMessage(msg); // the procedure did not paint; WM_PAINT must not repeat
    EXPECT_FALSE(PeekMessage(&msg, {}, PM_REMOVE));
    EXPECT_TRUE(GetWindowSurface(w));

    // Painting draws on the window's surface through a DC that EndPaint gives back.
    size_t dcs = platform::gdi::LiveDcCount();
    InvalidateRect(w, nullptr, false);
    PaintStruct paint;
    platform::gdi::DcHandle dc = BeginPaint(w, &paint);
    ASSERT_TRUE(dc);
    EXPECT_EQ(platform::gdi::GetCurrentBitmap(dc), GetWindowSurface(w));
    EXPECT_EQ(paint.paintRect, (Rect{0, 0, 40, 30}));
    EXPECT_FALSE(GetUpdateRect(w, nullptr));
    EXPECT_EQ(platform::gdi::GetDibBits(GetWindowSurface(w))[0], 0xFF); // a fresh client area is white
    EndPaint(w, &paint);
    EXPECT_EQ(platform::gdi::LiveDcCount(), dcs);
}

} // namespace

namespace {

// A display whose user does one thing and then goes away.
class OneInputDisplay final : public HeadlessDisplay {
  public:
    explicit OneInputDisplay(WindowHandle window) : window_(window) {}
    bool WaitForInput(uint32_t timeout) override {
        timeouts.push_back(timeout);
        if (timeouts.size() == 1) PostMessage(window_, WM_USER + 5);
        return timeouts.size() == 1;
    }
    std::vector<uint32_t> timeouts;

  private:
    WindowHandle window_;
};

TEST(DisplayServices, GetMessageAsksTheDisplayForInputBeforeGivingUp) {
    ResetWindowSystem();
    RegisterClass(
        WindowClass{"Main", [](WindowHandle, unsigned, WPARAM, LPARAM) -> LRESULT { return 0; }, {}});
    CreateWindowParams params;
    params.className = "Main";
    WindowHandle w = CreateWindow(params);
    OneInputDisplay display(w);
    InstallDisplayServices(display);
    Msg msg;
    ASSERT_EQ(GetMessage(&msg, {}), 1);
    EXPECT_EQ(msg.message, unsigned(WM_USER + 5));
    EXPECT_EQ(GetMessage(&msg, {}), 0); // the display gave up and nothing else can arrive
    EXPECT_EQ(display.timeouts, (std::vector<uint32_t>{UINT32_MAX, UINT32_MAX}));
    InstallHeadlessDisplay();
    EXPECT_EQ(GetMessage(&msg, {}), 0) << "without a display, a loop with nothing to wait for ends";
    EXPECT_FALSE(DisplayServicesInstalled());
    ResetWindowSystem();
}

// The scoped context draws on the window's surface and is gone when the scope ends, however it
// ends; a window that no longer exists gives no context and nothing to release.
TEST_F(WindowTest, ScopedContextIsReleasedOnEveryPath) {
    const WindowHandle w = Make("dc");
    ASSERT_TRUE(IsWindow(w));
    const size_t before = platform::gdi::LiveDcCount();
    {
        const WindowDc dc(w);
        ASSERT_TRUE(dc.get());
        EXPECT_EQ(platform::gdi::GetCurrentBitmap(dc.get()), GetWindowSurface(w));
        EXPECT_EQ(platform::gdi::LiveDcCount(), before + 1);
    }
    EXPECT_EQ(platform::gdi::LiveDcCount(), before);
    EXPECT_THROW(
        {
            const WindowDc dc(w);
            throw std::runtime_error("command failed");
        },
        std::runtime_error);
    EXPECT_EQ(platform::gdi::LiveDcCount(), before);
    DestroyWindow(w);
    {
        const WindowDc gone(w);
        EXPECT_FALSE(gone.get());
        EXPECT_EQ(platform::gdi::LiveDcCount(), before);
    }
    EXPECT_EQ(platform::gdi::LiveDcCount(), before);
}

// A window hands out several contexts at once (a field written while a paint or a scroll holds one):
// each draws on the same surface, and the surface can be replaced once they are all released.
TEST_F(WindowTest, TwoContextsOfOneWindowDrawOnItsOneSurface) {
    const WindowHandle w = Make("two");
    MoveWindow(w, 0, 0, 40, 30, false);
    const size_t before = platform::gdi::LiveDcCount();
    {
        const WindowDc outer(w);
        const WindowDc inner(w);
        ASSERT_TRUE(outer.get());
        ASSERT_TRUE(inner.get());
        EXPECT_EQ(platform::gdi::GetCurrentBitmap(inner.get()), GetWindowSurface(w));
        platform::gdi::SetPixel(inner.get(), 3, 4, platform::gdi::Rgb(200, 10, 20));
        platform::gdi::SetPixel(outer.get(), 5, 6, platform::gdi::Rgb(10, 200, 20));
        EXPECT_EQ(platform::gdi::GetPixel(outer.get(), 3, 4), platform::gdi::Rgb(200, 10, 20));
        EXPECT_EQ(platform::gdi::GetPixel(inner.get(), 5, 6), platform::gdi::Rgb(10, 200, 20));
    }
    EXPECT_EQ(platform::gdi::LiveDcCount(), before);
    MoveWindow(w, 0, 0, 50, 30, false);
    const WindowDc resized(w);
    ASSERT_TRUE(resized.get());
    EXPECT_EQ(platform::gdi::GetDibInfo(GetWindowSurface(w))->bmiHeader.biWidth, 50);
}

} // namespace
