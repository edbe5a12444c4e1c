// Every hook table and setter hook of the program as one list, and the check at the end of start-up
// that the program has filled in each call it must: an empty one is a feature nothing reaches.
#pragma once

#include "platform/system/hook_table.h"

#include <string>
#include <vector>

// Each entry with whether it is set now.
platform::system::HookEntries ProgramHookEntries();

// "Table.Entry" for each required call still empty (none once start-up has run).
std::vector<std::string> UnwiredProgramHooks();

#ifdef NDEBUG
inline constexpr bool UnwiredHooksAreFatal = false;
#else
inline constexpr bool UnwiredHooksAreFatal = true;
#endif

// Run at the end of start-up. An empty required call is named, all of them on one line of standard
// error; a Debug build then stops, a Release build goes on (a user's run is worth more than the
// feature it cannot reach).
void CheckProgramWiring(bool fatal = UnwiredHooksAreFatal);
