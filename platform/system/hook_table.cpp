// The empty required entries of the program's hook lists.
#include "platform/system/hook_table.h"

namespace platform::system {

std::vector<std::string> EmptyRequiredHooks(const HookEntries& entries) {
    std::vector<std::string> empty;
    for (const HookEntry& e : entries)
        if (e.required && !e.set) empty.push_back(e.table + "." + e.name);
    return empty;
}

} // namespace platform::system
