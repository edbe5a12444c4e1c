// Menus as a model: popups, items with ids and texts, separators, check and grey states, by id or
// by position. Backends show the model; the shell changes it. Menu templates are data.
#pragma once

#include "platform/ui/window.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

enum : unsigned {
    MF_STRING = 0x0000,
    MF_ENABLED = 0x0000,
    MF_UNCHECKED = 0x0000,
    MF_BYCOMMAND = 0x0000,
    MF_GRAYED = 0x0001,
    MF_DISABLED = 0x0002,
    MF_CHECKED = 0x0008,
    MF_POPUP = 0x0010,
    MF_MENUBARBREAK = 0x0020,
    MF_MENUBREAK = 0x0040,
    MF_BYPOSITION = 0x0400,
    MF_SEPARATOR = 0x0800,
    MF_DEFAULT = 0x1000,
};
constexpr unsigned MenuStateError = 0xFFFFFFFF; // GetMenuState/CheckMenuItem/EnableMenuItem on a missing item

MenuHandle CreateMenu();      // a menu bar
MenuHandle CreatePopupMenu(); // a drop-down
// Destroys the menu and its popups (a popup still attached elsewhere is kept until its last owner goes).
bool DestroyMenu(MenuHandle menu);
bool IsMenu(MenuHandle menu);

// Items. For MF_POPUP, idOrPopup is the popup's handle value; text "&File" keeps its '&'.
bool AppendMenu(MenuHandle menu, unsigned flags, uintptr_t idOrPopup, const std::string& text = {});
// Inserts before the item found by id (MF_BYCOMMAND, searched through popups) or position; position
// -1 (or past the end) appends.
bool InsertMenu(MenuHandle menu, unsigned position, unsigned flags, uintptr_t idOrPopup,
                const std::string& text = {});
bool ModifyMenu(MenuHandle menu, unsigned position, unsigned flags, uintptr_t idOrPopup,
                const std::string& text = {});
// RemoveMenu keeps a removed popup alive; DeleteMenu destroys it.
bool RemoveMenu(MenuHandle menu, unsigned position, unsigned flags);
bool DeleteMenu(MenuHandle menu, unsigned position, unsigned flags);
// Return the previous state (MF_CHECKED / MF_GRAYED|MF_DISABLED bits) or MenuStateError.
unsigned CheckMenuItem(MenuHandle menu, unsigned idOrPosition, unsigned flags);
unsigned EnableMenuItem(MenuHandle menu, unsigned idOrPosition, unsigned flags);
// State bits of the item (MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_POPUP, MF_SEPARATOR ...).
unsigned GetMenuState(MenuHandle menu, unsigned idOrPosition, unsigned flags);
int GetMenuItemCount(MenuHandle menu); // -1 for a bad handle
// The id of the item at a position; -1 for a popup or separator (0 for a separator, as Windows).
int GetMenuItemID(MenuHandle menu, int position);
MenuHandle GetSubMenu(MenuHandle menu, int position);
std::string GetMenuString(MenuHandle menu, unsigned idOrPosition, unsigned flags);

// A window's menu bar.
bool SetMenu(WindowHandle window, MenuHandle menu);
MenuHandle GetMenu(WindowHandle window);
bool DrawMenuBar(WindowHandle window); // counted; backends redraw

// The user choosing an item: sends WM_INITMENU / WM_INITMENUPOPUP as Windows does, then, for an
// enabled item, WM_COMMAND (id, 0). False for a missing, grey or popup item.
bool UserChooseMenuItem(WindowHandle window, unsigned id);

// Context menus: the backend (or the headless script) picks an item or none. Returns the id
// chosen with TPM_RETURNCMD, else posts WM_COMMAND for it and returns nonzero when one was chosen.
enum : unsigned { TPM_LEFTALIGN = 0x0, TPM_RIGHTBUTTON = 0x2, TPM_NONOTIFY = 0x80, TPM_RETURNCMD = 0x100 };
int TrackPopupMenu(MenuHandle menu, unsigned flags, int x, int y, WindowHandle owner);
// The backend's chooser: returns the id, or 0 for none. Default: none.
using PopupMenuChooser = std::function<unsigned(MenuHandle menu, int x, int y)>;
void SetPopupMenuChooser(PopupMenuChooser chooser);

// Menu templates (data in resources/). Items nest: a popup has children; a separator has kind Separator.
struct MenuItemTemplate {
    enum class Kind { Item, Popup, Separator } kind = Kind::Item;
    std::string_view text;
    unsigned id = 0;
    unsigned flags = 0; // MF_GRAYED, MF_CHECKED at start
    std::vector<MenuItemTemplate> children;
};
struct MenuTemplate {
    std::string_view name; // looked up case-insensitively
    std::vector<MenuItemTemplate> items;
};
void RegisterMenuTemplate(const MenuTemplate* menuTemplate);
const MenuTemplate* FindMenuTemplate(std::string_view name);
// A new menu bar from the template; null when the name is unknown.
MenuHandle LoadMenu(std::string_view name);
MenuHandle LoadMenu(const MenuTemplate& menuTemplate);

// Accelerator tables as named data.
struct AcceleratorTemplate {
    std::string_view name;
    AcceleratorTable entries;
};
void RegisterAcceleratorTemplate(const AcceleratorTemplate* table);
const AcceleratorTable* LoadAccelerators(std::string_view name); // null when unknown

// String tables: id to text.
void RegisterString(unsigned id, std::string_view text);
// The text of the id, or "" (and false) when there is none.
bool LoadString(unsigned id, std::string* text);

// Clears every menu (tests between cases); templates stay registered.
void ResetMenus();

} // namespace platform::ui
