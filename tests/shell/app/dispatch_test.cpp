// Command dispatch through the main window, the accelerator table and the shell's own commands.
#include "shell_fixture.h"

#include "platform/system/clock.h"
#include "shell/app/command_ids.h"
#include "shell/app/shell_commands.h"

#include <set>

using namespace platform::ui;

// Scans ids 0 to 1100 and compares the whole set, so a handler registered under one id too many
// fails the test just as a missing one does.
TEST_F(ShellTest, TheShellFamilyHandlesExactlyItsIds) {
    RegisterShellCommands();
    std::set<int> handled;
    for (int id = 0; id <= 1100; ++id)
        if (HasCommandHandler(id)) handled.insert(id);
    EXPECT_EQ(handled, (std::set<int>{ExitCommand, TwainOptimizeCommand, CommandLineCommand, IgnoredKeyCommand}));
}

TEST_F(ShellTest, IdsWithoutAHandlerGoToTheDefaultProcedureAndTheNoOpsAreAccepted) {
    WindowHandle window = StartMainWindow();
    int calls = 0;
    // The comma expression counts the call and then yields -4, which can't be confused with the 0
    // that result starts from.
    RegisterCommandHandler(12, [&](WindowHandle) { return ++calls, -4; });
    int result = 0;
    EXPECT_TRUE(DispatchCommand(window, 12, &result));
    ASSERT_EQ(result, -4);
    // 11 has no handler: nothing runs and the result is not touched.
    EXPECT_EQ(SendMessage(window, WM_COMMAND, MakeWParam(11, 0), 0), 0);
    // The result still holds -4 from command 12, so a dispatch that wrote even a 0 for an
    // unhandled id would show in the next check.
    EXPECT_FALSE(DispatchCommand(window, 11, &result));
    EXPECT_EQ(result, -4);
    EXPECT_EQ(calls, 1);
    for (int id : {TwainOptimizeCommand, IgnoredKeyCommand}) {
        // This result hides the outer one and starts at 5, so the 0 expected below must have been
        // written by the dispatch.
        int result = 5;
        EXPECT_TRUE(DispatchCommand(window, id, &result)) << id;
        EXPECT_EQ(result, 0);
    }
    // Ids outside the range never reach a handler.
    EXPECT_FALSE(DispatchCommand(window, EscapeKeyCommand));
    EXPECT_FALSE(DispatchCommand(window, 1089));
}

namespace {
// A window that records the commands an accelerator sends it.
struct Recorder {
    std::vector<unsigned> commands;
    WindowHandle window;
    Recorder() {
        // The window procedure captures this, so a Recorder must stay at its address while its
        // window can get messages. A copy would have its own list, while the commands still went
        // to the original.
        RegisterClass(WindowClass{"AccelRecorder",
                                  [this](WindowHandle, unsigned m, WPARAM w, LPARAM) -> LRESULT {
                                      if (m == WM_COMMAND) commands.push_back(LoWord(w));
                                      return 0;
                                  },
                                  {}});
        CreateWindowParams p;
        p.className = "AccelRecorder";
        window = CreateWindow(p);
    }
};
} // namespace

// Each case sets the modifier keys, hands TranslateAccelerator a message built by hand and reads
// what reached the recorder. Ctrl+C stands in the table as 699, 729 and 721, and only 699 may
// arrive.
TEST_F(ShellTest, AcceleratorsFirstEntryOfADuplicateKeyWins) {
    const AcceleratorTable* table = LoadAccelerators("169");
    ASSERT_NE(table, nullptr);
    Recorder r;
    // One bit per modifier, so they combine by OR: C | A | S is 7, and 'R' must then find Shift,
    // Control and Alt all held.
    constexpr unsigned S = 1, C = 2, A = 4;
    struct Case {
        unsigned message;
        unsigned key;
        unsigned modifiers;
        unsigned command; // 0: not an accelerator
    } cases[] = {
        {WM_KEYDOWN, 'C', C, 699},         {WM_KEYDOWN, 'M', C, 700},     {WM_KEYDOWN, 'N', S, 886},
        {WM_KEYDOWN, 'O', S, 884},         {WM_KEYDOWN, 'C', 0, 178},     {WM_KEYDOWN, 'C', S, 527},
        {WM_KEYDOWN, 'R', C | A | S, 795}, {WM_KEYDOWN, VK_ESCAPE, 0, 8}, {WM_KEYDOWN, VK_F8, C, 451},
        {WM_KEYDOWN, VK_DELETE, S, 279},   {WM_KEYDOWN, VK_NEXT, 0, 223}, {WM_KEYDOWN, VK_ADD, 0, 253},
        {WM_KEYDOWN, 0xBC, S, 660},        {WM_CHAR, '#', 0, 765},        {WM_CHAR, '?', 0, 247},
        {WM_CHAR, '\\', 0, 197},           {WM_CHAR, 'k', 0, 661},        {WM_KEYDOWN, 'Q', 0, 0},
        {WM_KEYDOWN, 'W', A | S, 869},     {WM_KEYDOWN, 'K', C | S, 677},
    };
    for (const Case& c : cases) {
        // The message carries only the key, so the modifiers go in through the key state. All
        // three are set on each pass, which also releases those the case before held down.
        SetKeyState(VK_SHIFT, c.modifiers & S);
        SetKeyState(VK_CONTROL, c.modifiers & C);
        SetKeyState(VK_MENU, c.modifiers & A);
        r.commands.clear();
        Msg msg;
        msg.hwnd = r.window;
        msg.message = c.message;
        msg.wParam = c.key;
        const bool taken = TranslateAccelerator(r.window, *table, msg);
        EXPECT_EQ(taken, c.command != 0) << c.key;
        if (c.command) {
            // Comparing the whole list also proves that a key sends one command and not one for
            // each matching entry. The messages aren't pumped, so the command must arrive before
            // TranslateAccelerator returns.
            EXPECT_EQ(r.commands, (std::vector<unsigned>{c.command})) << c.key << " mods " << c.modifiers;
        }
    }
    SetKeyState(VK_SHIFT, false);
    SetKeyState(VK_CONTROL, false);
    SetKeyState(VK_MENU, false);
    // Every entry stands in the table, the duplicates in their order.
    std::vector<unsigned> ctrlC;
    for (const Accelerator& a : *table)
        if (a.key == 'C' && a.flags == (FVIRTKEY | FCONTROL)) ctrlC.push_back(a.command);
    EXPECT_EQ(ctrlC, (std::vector<unsigned>{699, 729, 721}));
    EXPECT_EQ(table->size(), 125u);
}

// The test posts a plain key and no WM_COMMAND, so the handler can run only if ProcessMessage
// translates the key itself.
TEST_F(ShellTest, TheMessageLoopAppliesTheAcceleratorsBeforeDispatch) {
    WindowHandle window = StartMainWindow();
    int seen = 0;
    RegisterCommandHandler(ViewTypeColoursCommand, [&](WindowHandle) { return ++seen, 0; });
    PostMessage(window, WM_KEYDOWN, 'C', 0);
    Msg msg;
    ASSERT_TRUE(PeekMessage(&msg, {}, PM_REMOVE));
    ProcessMessage(msg);
    EXPECT_EQ(seen, 1);
}

TEST_F(ShellTest, EscapePollTakesOneKeyMessageAndOnlyAPressCancels) {
    WindowHandle window = StartMainWindow();
    // Starting the window may leave messages in the queue, and the counts below must cover only
    // those posted here.
    while (PendingMessageCount() > 0) {
        Msg m;
        PeekMessage(&m, {}, PM_REMOVE);
    }
    PostMessage(window, WM_TIMER + 0x100, 1, 2); // not a key: kept in its place
    PostMessage(window, WM_KEYDOWN, 'A', 0);
    PostMessage(window, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(PollEscapeKey(), 0); // the 'A' is swallowed, the operation goes on
    // Three were posted and one was taken: the first message and the Esc are left.
    EXPECT_EQ(PendingMessageCount(), 2u);
    EXPECT_EQ(PollEscapeKey(), 1);
    EXPECT_EQ(Shell.CancelRequested, 1);
    EXPECT_EQ(PollEscapeKey(), 0); // nothing pending: the earlier Esc is forgotten
    EXPECT_EQ(Shell.CancelRequested, 0);
    PostMessage(window, WM_KEYUP, VK_ESCAPE, 0);
    EXPECT_EQ(PollEscapeKey(), 0); // a release does not cancel
    ASSERT_EQ(PendingMessageCount(), 1u);
    Msg kept;
    ASSERT_TRUE(PeekMessage(&kept, {}, PM_REMOVE));
    EXPECT_EQ(kept.message, WM_TIMER + 0x100);
    EXPECT_EQ(kept.lParam, 2);
}

