// Hook tables and setter hooks as lists the program can walk: which calls an upper floor must
// fill in, which it may, and whether each is filled in now.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform::system {

// One call an upper floor fills in. A required entry left empty is a feature the program has but
// never reaches; an optional one is a seam with a sound default (or one only some runs need).
struct HookEntry {
    std::string table;
    std::string name;
    bool required = true;
    bool set = false;
};
using HookEntries = std::vector<HookEntry>;

inline void AddHookEntry(HookEntries& entries, const char* table, const char* name, bool required, bool set) {
    entries.push_back(HookEntry{table, name, required, set});
}

// "Table.Entry" for every required entry that is empty.
std::vector<std::string> EmptyRequiredHooks(const HookEntries& entries);

} // namespace platform::system

// A table's list is an X-macro beside its struct:
//   #define MORVANTA_VIEW_HOOKS(REQUIRED, OPTIONAL) REQUIRED(DrawToolbar) OPTIONAL(...)
// MORVANTA_LIST_HOOK_TABLE(entries, "ViewHooks", ViewHooks(), MORVANTA_VIEW_HOOKS) adds one entry
// per name, set when the member holds a call.
#define MORVANTA_HOOK_ENTRY_REQUIRED_(name)                                                                  \
    ::platform::system::AddHookEntry(hookEntries_, hookTable_, #name, true,                                  \
                                     static_cast<bool>(hookRecord_.name));
#define MORVANTA_HOOK_ENTRY_OPTIONAL_(name)                                                                  \
    ::platform::system::AddHookEntry(hookEntries_, hookTable_, #name, false,                                 \
                                     static_cast<bool>(hookRecord_.name));
#define MORVANTA_LIST_HOOK_TABLE(entries, tableName, record, LIST)                                           \
    do {                                                                                                     \
        ::platform::system::HookEntries& hookEntries_ = (entries);                                           \
        const auto& hookRecord_ = (record);                                                                  \
        const char* hookTable_ = (tableName);                                                                \
        LIST(MORVANTA_HOOK_ENTRY_REQUIRED_, MORVANTA_HOOK_ENTRY_OPTIONAL_)                                   \
    } while (false)

// A table of calls only: every member must be named by its list, so a call added to the struct and
// not to the list fails to build instead of escaping the start-up check. All std::function types
// have one size; tables of plain function pointers compare with a pointer's size.
#define MORVANTA_HOOK_COUNT_(name) +1
#define MORVANTA_HOOK_TABLE_COMPLETE(Record, LIST, Member)                                                   \
    static_assert(sizeof(Record) == (0 LIST(MORVANTA_HOOK_COUNT_, MORVANTA_HOOK_COUNT_)) * sizeof(Member),   \
                  #Record " has a member its hook list does not name")
