// The menu model: templates, states by id and by position, edits, and the user choosing items.
#include "platform/headless/scripted_user.h"
#include "platform/ui/menu.h"
#include "resources/dialog_template.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

using Kind = MenuItemTemplate::Kind;
// Builds menus from one shared template and checks the model through the platform's menu calls: as
// loaded, after edits, and as a user's choices drive it. The first test finds the template, the
// key table and the strings by name or number, which works because static objects register them;
// the other tests pass the template itself. The ids and the order of items here are what the
// tests' numbers refer to, so moving an item shifts their expected positions. The fixture's window
// records what the menu sends to its owner.
const MenuTemplate TestMenu{
    "TestMenu",
    {
        {Kind::Popup,
         "&File",
         0,
         0,
         {
             {Kind::Item, "&Open", 10, 0, {}},
             {Kind::Separator, "", 0, 0, {}},
             {Kind::Popup, "&Raster", 0, 0, {{Kind::Item, "&New", 20, MF_CHECKED, {}}}},
             {Kind::Item, "E&xit", 11, MF_GRAYED, {}},
         }},
        {Kind::Item, "&Help", 30, 0, {}},
    }};
// Statics of one file are initialised in the order they are written, so each table has to stand
// above the object that registers it.
const resources::MenuRegistration registerTestMenu{TestMenu};
// Ctrl+O carries the same command id as the Open item, 10, so key and menu lead to one command.
const AcceleratorTemplate TestKeys{"TestKeys", {{FVIRTKEY | FCONTROL, 'O', 10}}};
const resources::AcceleratorRegistration registerTestKeys{TestKeys};
const resources::StringTableRegistration registerStrings{{5001, "Raster file"}, {5002, "Vector file"}};

class MenuTest : public morvanta::test::CleanStateTest {
  protected:
    // The class must be registered before CreateWindow, which looks it up by name.
    void SetUp() override {
        CleanStateTest::SetUp();
        RegisterClass(WindowClass{"Main",
                                  [this](WindowHandle, unsigned m, WPARAM w, LPARAM) -> LRESULT {
                                      // The low word of wParam is the command id; the high word
                                      // tells menu from accelerator and is dropped.
                                      if (m == WM_COMMAND) commands.push_back(LoWord(w));
                                      if (m == WM_INITMENUPOPUP) ++popupsOpened;
                                      return 0;
                                  },
                                  {}});
        CreateWindowParams params;
        params.className = "Main";
        window = CreateWindow(params);
    }
    WindowHandle window;
    std::vector<unsigned> commands;
    int popupsOpened = 0;
};

TEST_F(MenuTest, ATemplateBuildsTheModelWithItsStates) {
    MenuHandle bar = LoadMenu("TESTMENU");
    ASSERT_TRUE(bar);
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    MenuHandle file = GetSubMenu(bar, 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(GetMenuString(bar, 0, MF_BYPOSITION), "&File");
    EXPECT_EQ(GetMenuItemID(file, 0), 10);
    EXPECT_EQ(GetMenuItemID(file, 1), 0);                                              // separator
    EXPECT_EQ(GetMenuItemID(file, 2), -1);                                             // popup
    EXPECT_EQ(GetMenuState(bar, 20, MF_BYCOMMAND) & MF_CHECKED, unsigned(MF_CHECKED)); // found through popups
    EXPECT_EQ(GetMenuState(bar, 11, MF_BYCOMMAND) & MF_GRAYED, unsigned(MF_GRAYED));
    // Compared whole rather than masked, since an error value could have the tested flag's bit
    // set.
    EXPECT_EQ(GetMenuState(bar, 999, MF_BYCOMMAND), MenuStateError);
    EXPECT_FALSE(LoadMenu("Unknown"));
    // ASSERT stops the test here on a null table, before the next line dereferences it.
    ASSERT_NE(LoadAccelerators("testkeys"), nullptr);
    EXPECT_EQ(LoadAccelerators("testkeys")->front().command, 10);
    std::string text;
    EXPECT_TRUE(LoadString(5002, &text));
    EXPECT_EQ(text, "Vector file");
    EXPECT_FALSE(LoadString(1, &text));
}

TEST_F(MenuTest, CheckEnableInsertRemoveByIdAndPosition) {
    MenuHandle bar = LoadMenu(TestMenu);
    MenuHandle file = GetSubMenu(bar, 0);
    // The call returns the state from before the change, so unchecking the checked item 20 yields
    // MF_CHECKED.
    EXPECT_EQ(CheckMenuItem(bar, 20, MF_BYCOMMAND | MF_UNCHECKED), unsigned(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(file, 0, MF_BYPOSITION | MF_CHECKED), unsigned(MF_UNCHECKED));
    EXPECT_EQ(GetMenuState(bar, 10, MF_BYCOMMAND) & MF_CHECKED, unsigned(MF_CHECKED));
    EXPECT_EQ(EnableMenuItem(bar, 11, MF_BYCOMMAND | MF_ENABLED), unsigned(MF_GRAYED));
    EXPECT_EQ(CheckMenuItem(bar, 999, MF_BYCOMMAND), MenuStateError);

    // The id is looked up from the bar, but the new item lands in the File popup, where 11 lives:
    // Close takes position 3 and Exit moves to 4.
    ASSERT_TRUE(InsertMenu(bar, 11, MF_BYCOMMAND | MF_STRING, 12, "&Close")); // before Exit
    EXPECT_EQ(GetMenuItemID(file, 3), 12);
    EXPECT_EQ(GetMenuItemID(file, 4), 11);
    // Position -1 means the end. File began with four items, Close made five and this separator
    // makes six.
    ASSERT_TRUE(InsertMenu(file, unsigned(-1), MF_BYPOSITION | MF_SEPARATOR, 0));
    EXPECT_EQ(GetMenuItemCount(file), 6);
    ASSERT_TRUE(AppendMenu(file, MF_STRING, 13, "Recent"));
    EXPECT_TRUE(RemoveMenu(bar, 12, MF_BYCOMMAND));
    EXPECT_FALSE(RemoveMenu(bar, 12, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuString(bar, 13, MF_BYCOMMAND), "Recent");
    // The inserts all went in at position 3 or later, so Raster is still at 2. Its handle has to
    // be taken before the deletion to be tested afterwards.
    MenuHandle raster = GetSubMenu(file, 2);
    EXPECT_TRUE(DeleteMenu(file, 2, MF_BYPOSITION)); // deletes the popup with it
    EXPECT_FALSE(IsMenu(raster));
    EXPECT_FALSE(AppendMenu(file, MF_POPUP, file.value, "itself")); // no cycles
}

TEST_F(MenuTest, TheUserChoosesEnabledItemsOnly) {
    MenuHandle bar = LoadMenu(TestMenu);
    ASSERT_TRUE(SetMenu(window, bar));
    EXPECT_EQ(GetMenu(window), bar);
    EXPECT_TRUE(UserChooseMenuItem(window, 20));
    EXPECT_EQ(popupsOpened, 2);                   // File, then Raster
    // A refused choice sends no WM_COMMAND, which is why the recorded commands below hold only 20.
    EXPECT_FALSE(UserChooseMenuItem(window, 11)); // grey
    EXPECT_FALSE(UserChooseMenuItem(window, 999));
    EXPECT_EQ(commands, (std::vector<unsigned>{20}));

    platform::headless::ScriptedUser user;
    user.ChooseInNextPopupMenu(10);
    MenuHandle file = GetSubMenu(bar, 0);
    // TPM_RETURNCMD makes the chosen id the return value; the one scripted choice is used up by
    // this call.
    EXPECT_EQ(TrackPopupMenu(file, TPM_RETURNCMD, 0, 0, window), 10);
    EXPECT_EQ(TrackPopupMenu(file, TPM_RETURNCMD, 0, 0, window), 0); // no choice scripted: dismissed
    EXPECT_TRUE(user.Problems().empty());
    DestroyWindow(window);
    EXPECT_FALSE(GetMenu(window));
}

} // namespace
