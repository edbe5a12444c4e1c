// The one dispatch table of command ids. Each command family of the shell registers its handlers
// once at start-up; MainWindowProc routes WM_COMMAND through DispatchCommand.
#pragma once

#include "platform/ui/ui_types.h"

#include <functional>

// A handler runs a command to completion and gives 0 (it reports its own failures to the user).
// Its result for the caller is the command's success: 0 done, negative failed or refused; the
// unattended road counts negative results as failed commands.
using CommandHandler = std::function<int(platform::ui::WindowHandle window)>;

// Registers the handler of an id from ExitCommand to InitializeNeuralNetCommand; a second registration
// replaces the first.
void RegisterCommandHandler(int id, CommandHandler handler);
bool HasCommandHandler(int id);
// Forgets every handler (tests start from an empty table).
void ClearCommandHandlers();

// Runs the handler of id. False when the id has no handler (the caller gives the default
// procedure's result); *result gets the handler's result otherwise.
bool DispatchCommand(platform::ui::WindowHandle window, int id, int* result = nullptr);
