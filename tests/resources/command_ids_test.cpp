// The command id space: one name per value, and every id the menus and the accelerator table carry
// has its name.
#include "platform/ui/menu.h"
#include "platform/ui/window.h"
#include "resources/command_ids.h"
#include "resources/dialog_template.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace platform::ui;

namespace {

// Checks the command id table twice: a static_assert compares each pair of entries while
// compiling, and the tests walk the table again so that a clash is reported with both names and
// the value. IsAlias is the filter they share: a name listed in CommandIdAliases may repeat a
// value, but no name may occur twice. The last test gathers the ids of two menus and the
// accelerator table into one set and looks each up among the names that are not aliases.
constexpr bool IsAlias(std::string_view name) {
    for (std::string_view alias : CommandIdAliases)
        if (alias == name) return true;
    return false;
}

// Checked while compiling: a second name for a value that is not a listed alias fails the build.
constexpr bool ValuesAndNamesAreUnique() {
    for (size_t i = 0; i < std::size(CommandIdTable); ++i)
        for (size_t j = i + 1; j < std::size(CommandIdTable); ++j) {
            if (CommandIdTable[i].name == CommandIdTable[j].name) return false;
            // One alias in the pair is enough to excuse a shared value; the name comparison above
            // has no such exemption.
            if (CommandIdTable[i].value == CommandIdTable[j].value && !IsAlias(CommandIdTable[i].name) &&
                !IsAlias(CommandIdTable[j].name))
                return false;
        }
    return true;
}
static_assert(ValuesAndNamesAreUnique());

std::map<int, std::string> NamesByValue() {
    std::map<int, std::string> names;
    // An id whose only name is an alias is left out here, so the menu test reports it as unnamed.
    for (const CommandIdEntry& e : CommandIdTable)
        if (!IsAlias(e.name)) names[e.value] = std::string(e.name);
    return names;
}

void CollectIds(const std::vector<MenuItemTemplate>& items, std::set<unsigned>& ids) {
    for (const MenuItemTemplate& item : items) {
        // Only entries of kind Item give an id, but the children of every entry are visited, so
        // nested menus are reached.
        if (item.kind == MenuItemTemplate::Kind::Item) ids.insert(item.id);
        CollectIds(item.children, ids);
    }
}

TEST(CommandIds, NoTwoNamesShareAValueUnlessListedAsAlias) {
    std::map<int, std::string> seen;
    for (const CommandIdEntry& e : CommandIdTable) {
        if (IsAlias(e.name)) continue;
        // emplace leaves an existing entry alone, so on a clash the iterator points at the earlier
        // name.
        const auto [it, fresh] = seen.emplace(e.value, std::string(e.name));
        EXPECT_TRUE(fresh) << e.name << " and " << it->second << " share " << e.value;
    }
}

TEST(CommandIds, NamesEndInCommandAndValuesFitAMenuId) {
    for (const CommandIdEntry& e : CommandIdTable) {
        EXPECT_TRUE(e.name.ends_with("Command")) << e.name;
        EXPECT_GT(e.value, 0) << e.name;
        EXPECT_LE(e.value, 0xFFFF) << e.name; // an accelerator carries the id in 16 bits
    }
}

TEST(CommandIds, EveryMenuAndAcceleratorIdHasAName) {
    std::set<unsigned> ids;
    for (const char* name : {"MVTMenu_GDX", "MVTMENU_DELLMOR"}) {
        const MenuTemplate* menu = FindMenuTemplate(name);
        ASSERT_NE(menu, nullptr) << name;
        CollectIds(menu->items, ids);
    }
    const AcceleratorTable* keys = LoadAccelerators("169");
    ASSERT_NE(keys, nullptr);
    ASSERT_FALSE(keys->empty());
    for (const Accelerator& a : *keys)
        ids.insert(a.command);
    const std::map<int, std::string> names = NamesByValue();
    for (unsigned id : ids)
        EXPECT_TRUE(names.count(int(id))) << "id " << id << " has no name";
}

} // namespace
