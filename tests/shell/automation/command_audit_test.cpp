// Every menu item and accelerator of the main window reaches a handler once all command families
// are registered, except the few named below with the reason they have none yet.
#include "platform/ui/menu.h"
#include "resources/dialog_template.h"
#include "shell/app/command_families.h"
#include "shell/app/command_table.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

class CommandAudit : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        ClearCommandHandlers();
        RegisterAllCommandFamilies();
    }
    void TearDown() override {
        ClearCommandHandlers();
        CleanStateTest::TearDown();
    }
};

void Walk(const std::vector<platform::ui::MenuItemTemplate>& items, const std::string& path,
          std::vector<std::pair<unsigned, std::string>>& out) {
    for (const auto& item : items) {
        const std::string name = path + " > " + std::string(item.text);
        if (item.kind == platform::ui::MenuItemTemplate::Kind::Popup)
            Walk(item.children, name, out);
        else if (item.kind == platform::ui::MenuItemTemplate::Kind::Item)
            out.emplace_back(item.id, name);
    }
}

// The ids that may still be without a handler, and why. An id leaves this list by getting one.
const std::map<unsigned, const char*>& StillUnhandled() {
    static const std::map<unsigned, const char*> ids = [] {
        std::map<unsigned, const char*> m;
        auto add = [&m](std::initializer_list<unsigned> list, const char* why) {
            for (unsigned id : list)
                m[id] = why;
        };
        add({562, 563}, "the customer menu's spare items, never put into the File menu");
        add({715, 315, 630, 806, 785, 8}, "keys of the table whose ids have no command: no effect by design");
        return m;
    }();
    return ids;
}

} // namespace

TEST_F(CommandAudit, EveryMenuItemAndKeyReachesAHandlerOrIsNamedWithItsReason) {
    std::vector<std::pair<unsigned, std::string>> items;
    for (const char* menu : {"MVTMenu_GDX", "MVTMENU_DELLMOR"}) {
        const platform::ui::MenuTemplate* found = platform::ui::FindMenuTemplate(menu);
        ASSERT_NE(found, nullptr) << menu;
        Walk(found->items, menu, items);
    }
    const platform::ui::AcceleratorTable* keys = platform::ui::LoadAccelerators("169");
    ASSERT_NE(keys, nullptr);
    for (const auto& key : *keys)
        items.emplace_back(key.command, "key " + std::to_string(key.key) + " flags " + std::to_string(key.flags));
    // Commands that no menu or key carries but that other commands and the Parts' tools send.
    for (unsigned id : {274u, 792u, 840u, 873u, 352u, 353u, 354u, 355u, 746u, 747u, 680u})
        items.emplace_back(id, "sent by another command");
    ASSERT_GT(items.size(), 400u);
    for (const auto& [id, where] : items) {
        if (!HasCommandHandler(static_cast<int>(id))) {
            EXPECT_TRUE(StillUnhandled().count(id)) << id << " (" << where << ") has no handler";
        }
    }
}

// The list above only shrinks honestly if an id that gained a handler leaves it too.
TEST_F(CommandAudit, NoIdNamedAsUnhandledHasAHandler) {
    for (const auto& [id, why] : StillUnhandled())
        EXPECT_FALSE(HasCommandHandler(static_cast<int>(id))) << id << " has a handler but is still named: " << why;
}
