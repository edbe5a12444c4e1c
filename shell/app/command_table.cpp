// The command dispatch table.
#include "shell/app/command_table.h"

#include "shell/app/command_ids.h"

#include <array>

namespace {
// Maps command ids to handlers through a fixed array of 1079 slots, with id 10 at index 0 and id
// 1088 at index 1078. Registration and lookup test the range before they index. Dispatch tests for
// a handler, copies it and calls it with the window.
struct CommandTable {
    std::array<CommandHandler, LastCommandId - FirstCommandId + 1> handlers;
};
CommandTable& Table() {
    // Built on first use, so a registration can come before any other set-up of this table.
    static CommandTable table;
    return table;
}
bool InRange(int id) { return id >= FirstCommandId && id <= LastCommandId; }
} // namespace

void RegisterCommandHandler(int id, CommandHandler handler) {
    // An id out of range is ignored; the caller gets no error.
    if (InRange(id))
        Table().handlers[static_cast<size_t>(id - FirstCommandId)] = std::move(handler);
}

bool HasCommandHandler(int id) { return InRange(id) && Table().handlers[static_cast<size_t>(id - FirstCommandId)]; }

void ClearCommandHandlers() {
    for (CommandHandler& h : Table().handlers)
        h = nullptr;
}

bool DispatchCommand(platform::ui::WindowHandle window, int id, int* result) {
    if (!HasCommandHandler(id))
        return false;
    // Copy: a handler may replace its own registration while it runs.
    CommandHandler handler = Table().handlers[static_cast<size_t>(id - FirstCommandId)];
    int r = handler(window);
    if (result)
        *result = r;
    return true;
}
