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

// Run at the end of start-up. An empty required call stops a Debug build with the list; a Release
// build says so on one line of standard error and goes on.
void CheckProgramWiring();
