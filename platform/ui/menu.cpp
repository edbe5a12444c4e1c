// The menu model, menu and accelerator templates, and string tables.
#include "platform/ui/menu.h"

#include "platform/ui/window_internal.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace platform::ui {

namespace {

// Menus live in one shared state, keyed by handle value, and a popup item holds only the handle of
// its submenu, so trees are formed by handles rather than by nesting. Calls that address an item
// first resolve it through Locate, by position in one menu or by id through its popups, and then
// read or edit the item in place. Templates are registered first and turned into live menus by
// LoadMenu, which uses the same create and append calls as other callers. Choosing an item walks
// the tree and reports to the window through messages.
struct MenuItem {
    unsigned flags = 0; // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP
    unsigned id = 0;
    std::string text;
    MenuHandle popup;
};

struct MenuData {
    bool bar = false;
    std::vector<MenuItem> items;
};

struct MenuState {
    // Keyed by handle value. Map nodes do not move, so a MenuData pointer stays valid while other
    // menus are created or destroyed, until its own entry is erased.
    std::map<uint32_t, MenuData> menus;
    // The next handle value: the first menu gets 1, the second 2. ResetMenus leaves it alone, so a
    // handle from before a reset does not name a menu made soon after it.
    uint32_t nextMenu = 1;
    std::map<uint32_t, MenuHandle> windowMenus;
    // Keys are upper-cased names. The pointers are borrowed, so a registered template must outlive
    // its entry here.
    std::map<std::string, const MenuTemplate*> menuTemplates;
    std::map<std::string, const AcceleratorTemplate*> acceleratorTemplates;
    std::map<unsigned, std::string> strings;
    PopupMenuChooser chooser;
    int menuBarDraws = 0;
    bool observing = false;
};

MenuState& M() {
    static MenuState state;
    return state;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

MenuData* FindMenu(MenuHandle menu) {
    auto it = M().menus.find(menu.value);
    return it == M().menus.end() ? nullptr : &it->second;
}

// The result of a lookup: the menu that directly holds the item, which may be a nested popup, and
// the index in it. A null menu means not found, and index then means nothing.
struct ItemRef {
    MenuData* menu = nullptr;
    size_t index = 0;
    // Points into the items vector, so it must not be used after an insert or erase on that menu.
    MenuItem* item() const { return menu ? &menu->items[index] : nullptr; }
};

// Search depth is bounded so a popup inserted into itself cannot loop for ever.
ItemRef FindById(MenuHandle menu, unsigned id, int depth = 0) {
    MenuData* data = FindMenu(menu);
    if (!data || depth > 16) return {};
    // Depth first in item order, so the first match wins when an id occurs twice. A popup is
    // searched at its place in the list, before the items that follow it.
    for (size_t i = 0; i < data->items.size(); ++i) {
        MenuItem& item = data->items[i];
        // Popups and separators do not match by id, so they can be reached only by position.
        if (!(item.flags & (MF_POPUP | MF_SEPARATOR)) && item.id == id) return ItemRef{data, i};
        if (item.flags & MF_POPUP) {
            ItemRef inner = FindById(item.popup, id, depth + 1);
            if (inner.menu) return inner;
        }
    }
    return {};
}

// MF_BYPOSITION looks at this menu alone; without it the value is an id, searched for through the
// popups too.
ItemRef Locate(MenuHandle menu, unsigned idOrPosition, unsigned flags) {
    if (flags & MF_BYPOSITION) {
        MenuData* data = FindMenu(menu);
        // The position is unsigned, so -1 arrives as 0xFFFFFFFF and fails here like any other
        // position past the end. InsertMenu relies on this to append.
        if (!data || idOrPosition >= data->items.size()) return {};
        return ItemRef{data, idOrPosition};
    }
    return FindById(menu, idOrPosition);
}

unsigned StateBits(const MenuItem& item) {
    return item.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR | MF_MENUBREAK |
                         MF_MENUBARBREAK | MF_DEFAULT);
}

MenuItem MakeItem(unsigned flags, uintptr_t idOrPopup, const std::string& text) {
    MenuItem item;
    // MF_BYPOSITION says how the caller addressed the item and is not part of its state, so it is
    // not stored.
    item.flags = flags & ~MF_BYPOSITION;
    item.text = (flags & MF_SEPARATOR) ? std::string() : text;
    if (flags & MF_POPUP)
        item.popup = MenuHandle{uint32_t(idOrPopup)};
    else
        item.id = unsigned(idOrPopup);
    return item;
}

// Scans every item of every menu, since no reference count is kept. Callers must first erase the
// item or menu that is giving up the popup, or its own reference would still count.
bool IsReferenced(MenuHandle popup) {
    for (auto& [value, data] : M().menus)
        for (const MenuItem& item : data.items)
            if ((item.flags & MF_POPUP) && item.popup == popup) return true;
    return false;
}

// Registers the destroy observer once. ResetMenus does not clear the flag, so a reset does not
// lead to a second registration.
void EnsureObserver() {
    if (M().observing) return;
    M().observing = true;
    // Drops only the link from the window to its bar; the menu itself stays until DestroyMenu or
    // ResetMenus.
    detail::AddDestroyObserver([](WindowHandle window) { M().windowMenus.erase(window.value); });
}

MenuHandle BuildFrom(const std::vector<MenuItemTemplate>& items, bool bar) {
    MenuHandle menu = bar ? CreateMenu() : CreatePopupMenu();
    for (const MenuItemTemplate& item : items) {
        switch (item.kind) {
        case MenuItemTemplate::Kind::Separator:
            AppendMenu(menu, MF_SEPARATOR, 0);
            break;
        case MenuItemTemplate::Kind::Popup: {
            // The children are built first because AppendMenu refuses a popup handle that names no
            // existing menu.
            MenuHandle popup = BuildFrom(item.children, false);
            AppendMenu(menu, MF_POPUP | item.flags, popup.value, std::string(item.text));
            break;
        }
        case MenuItemTemplate::Kind::Item:
            AppendMenu(menu, MF_STRING | item.flags, item.id, std::string(item.text));
            break;
        }
    }
    return menu;
}

// Leaves in path the menus from the root down to the one holding the id, for example {bar, File
// popup} for an item in File. A branch without the id removes its own entry again, so on failure
// path is as it was.
bool PathTo(MenuHandle menu, unsigned id, std::vector<MenuHandle>& path, int depth = 0) {
    MenuData* data = FindMenu(menu);
    if (!data || depth > 16) return false;
    path.push_back(menu);
    for (MenuItem& item : data->items) {
        if (!(item.flags & (MF_POPUP | MF_SEPARATOR)) && item.id == id) return true;
        if ((item.flags & MF_POPUP) && PathTo(item.popup, id, path, depth + 1)) return true;
    }
    path.pop_back();
    return false;
}

} // namespace

MenuHandle CreateMenu() {
    MenuHandle menu{M().nextMenu++};
    M().menus[menu.value].bar = true;
    return menu;
}

MenuHandle CreatePopupMenu() {
    MenuHandle menu{M().nextMenu++};
    M().menus[menu.value].bar = false;
    return menu;
}

// Copies out the popup handles, erases the menu, then destroys the popups that no remaining menu
// refers to. A popup shared by bars A and B survives destroying A and goes with B. As the menu is
// erased before the recursion, a popup listed twice or one leading back here is simply not found
// the second time.
bool DestroyMenu(MenuHandle menu) {
    MenuData* data = FindMenu(menu);
    if (!data) return false;
    std::vector<MenuHandle> popups;
    for (const MenuItem& item : data->items)
        if (item.flags & MF_POPUP) popups.push_back(item.popup);
    M().menus.erase(menu.value);
    // Windows showing this menu lose it, so GetMenu does not return a dead handle.
    for (auto it = M().windowMenus.begin(); it != M().windowMenus.end();)
        it = it->second == menu ? M().windowMenus.erase(it) : std::next(it);
    for (MenuHandle popup : popups)
        if (!IsReferenced(popup)) DestroyMenu(popup);
    return true;
}

bool IsMenu(MenuHandle menu) {
    return FindMenu(menu) != nullptr;
}

bool AppendMenu(MenuHandle menu, unsigned flags, uintptr_t idOrPopup, const std::string& text) {
    MenuData* data = FindMenu(menu);
    // A popup must already exist and may not be the menu it is added to. Longer loops are not
    // rejected here; the depth limit in the searches covers them.
    if (!data ||
        ((flags & MF_POPUP) && (!IsMenu(MenuHandle{uint32_t(idOrPopup)}) || idOrPopup == menu.value)))
        return false;
    data->items.push_back(MakeItem(flags, idOrPopup, text));
    return true;
}

bool InsertMenu(MenuHandle menu, unsigned position, unsigned flags, uintptr_t idOrPopup,
                const std::string& text) {
    if ((flags & MF_POPUP) && (!IsMenu(MenuHandle{uint32_t(idOrPopup)}) || idOrPopup == menu.value))
        return false;
    // With an id, the item found may sit in a nested popup, and the new one then goes into that
    // popup, not into the menu passed in.
    ItemRef at = Locate(menu, position, flags);
    if (!at.menu) {
        // Past the end (or -1): append to the menu itself.
        MenuData* data = FindMenu(menu);
        // Only a position falls back to appending; an unknown id fails.
        if (!data || !(flags & MF_BYPOSITION)) return false;
        data->items.push_back(MakeItem(flags, idOrPopup, text));
        return true;
    }
    at.menu->items.insert(at.menu->items.begin() + ptrdiff_t(at.index), MakeItem(flags, idOrPopup, text));
    return true;
}

bool ModifyMenu(MenuHandle menu, unsigned position, unsigned flags, uintptr_t idOrPopup,
                const std::string& text) {
    // The whole item is replaced, so state bits such as MF_CHECKED are lost unless passed again in
    // flags.
    ItemRef at = Locate(menu, position, flags);
    if (!at.menu || ((flags & MF_POPUP) && !IsMenu(MenuHandle{uint32_t(idOrPopup)}))) return false;
    *at.item() = MakeItem(flags, idOrPopup, text);
    return true;
}

bool RemoveMenu(MenuHandle menu, unsigned position, unsigned flags) {
    ItemRef at = Locate(menu, position, flags);
    if (!at.menu) return false;
    at.menu->items.erase(at.menu->items.begin() + ptrdiff_t(at.index));
    return true;
}

bool DeleteMenu(MenuHandle menu, unsigned position, unsigned flags) {
    ItemRef at = Locate(menu, position, flags);
    if (!at.menu) return false;
    // Copied because the erase destroys the original, and the erase must come first so that
    // IsReferenced does not count this item.
    MenuItem item = *at.item();
    at.menu->items.erase(at.menu->items.begin() + ptrdiff_t(at.index));
    if ((item.flags & MF_POPUP) && !IsReferenced(item.popup)) DestroyMenu(item.popup);
    return true;
}

unsigned CheckMenuItem(MenuHandle menu, unsigned idOrPosition, unsigned flags) {
    ItemRef at = Locate(menu, idOrPosition, flags);
    if (!at.menu) return MenuStateError;
    MenuItem* item = at.item();
    unsigned previous = item->flags & MF_CHECKED;
    // Only the MF_CHECKED bit is taken from flags, so MF_BYPOSITION and other bits passed along
    // leave the item's remaining state untouched.
    item->flags = (item->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return previous;
}

unsigned EnableMenuItem(MenuHandle menu, unsigned idOrPosition, unsigned flags) {
    ItemRef at = Locate(menu, idOrPosition, flags);
    if (!at.menu) return MenuStateError;
    MenuItem* item = at.item();
    unsigned previous = item->flags & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced together. MF_ENABLED is 0, so passing it clears them: an item with
    // flags 0x9 (checked, grey) becomes 0x8, and 0x1 is returned.
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
}

unsigned GetMenuState(MenuHandle menu, unsigned idOrPosition, unsigned flags) {
    ItemRef at = Locate(menu, idOrPosition, flags);
    return at.menu ? StateBits(*at.item()) : MenuStateError;
}

int GetMenuItemCount(MenuHandle menu) {
    MenuData* data = FindMenu(menu);
    return data ? int(data->items.size()) : -1;
}

int GetMenuItemID(MenuHandle menu, int position) {
    MenuData* data = FindMenu(menu);
    if (!data || position < 0 || size_t(position) >= data->items.size()) return -1;
    const MenuItem& item = data->items[size_t(position)];
    if (item.flags & MF_POPUP) return -1;
    if (item.flags & MF_SEPARATOR) return 0;
    return int(item.id);
}

MenuHandle GetSubMenu(MenuHandle menu, int position) {
    MenuData* data = FindMenu(menu);
    if (!data || position < 0 || size_t(position) >= data->items.size()) return {};
    const MenuItem& item = data->items[size_t(position)];
    return (item.flags & MF_POPUP) ? item.popup : MenuHandle{};
}

std::string GetMenuString(MenuHandle menu, unsigned idOrPosition, unsigned flags) {
    ItemRef at = Locate(menu, idOrPosition, flags);
    return at.menu ? at.item()->text : std::string();
}

bool SetMenu(WindowHandle window, MenuHandle menu) {
    // A null menu is accepted and takes the bar off the window; a non-null handle must name a live
    // menu. The bar replaced is not destroyed.
    if (!IsWindow(window) || (menu && !IsMenu(menu))) return false;
    EnsureObserver();
    if (menu)
        M().windowMenus[window.value] = menu;
    else
        M().windowMenus.erase(window.value);
    return true;
}

MenuHandle GetMenu(WindowHandle window) {
    auto it = M().windowMenus.find(window.value);
    return it == M().windowMenus.end() ? MenuHandle{} : it->second;
}

bool DrawMenuBar(WindowHandle window) {
    if (!IsWindow(window)) return false;
    ++M().menuBarDraws;
    return true;
}

bool UserChooseMenuItem(WindowHandle window, unsigned id) {
    MenuHandle bar = GetMenu(window);
    std::vector<MenuHandle> path;
    if (!bar || !PathTo(bar, id, path)) return false;
    SendMessage(window, WM_INITMENU, bar.value, 0);
    // path[0] is the bar, already announced by WM_INITMENU, so the popups start at 1 and are
    // announced from the outermost inwards.
    for (size_t i = 1; i < path.size(); ++i)
        SendMessage(window, WM_INITMENUPOPUP, path[i].value, 0);
    // The procedure may have changed the item while the menus opened.
    ItemRef item = FindById(bar, id);
    // A false result here comes after the opening messages were sent, unlike the early return
    // above, which sends none.
    if (!item.menu || (item.item()->flags & (MF_GRAYED | MF_DISABLED))) return false;
    SendMessage(window, WM_COMMAND, MakeWParam(id, 0), 0);
    return true;
}

int TrackPopupMenu(MenuHandle menu, unsigned flags, int x, int y, WindowHandle owner) {
    if (!IsMenu(menu)) return 0;
    if (!(flags & TPM_NONOTIFY)) SendMessage(owner, WM_INITMENUPOPUP, menu.value, 0);
    // Works on a copy, so the function being run stays alive even if it installs another chooser.
    PopupMenuChooser chooser = M().chooser;
    unsigned id = chooser ? chooser(menu, x, y) : 0;
    // The id is looked up only after the owner and the chooser have run, so changes they made to
    // the menu count. Id 0 means nothing was chosen.
    ItemRef item = id ? FindById(menu, id) : ItemRef{};
    if (!item.menu || (item.item()->flags & (MF_GRAYED | MF_DISABLED))) return 0;
    if (flags & TPM_RETURNCMD) return int(id);
    // Posted, not sent, so the command is handled after this call returns; UserChooseMenuItem
    // sends it and waits.
    PostMessage(owner, WM_COMMAND, MakeWParam(id, 0), 0);
    return 1;
}

void SetPopupMenuChooser(PopupMenuChooser chooser) {
    M().chooser = std::move(chooser);
}

void RegisterMenuTemplate(const MenuTemplate* menuTemplate) {
    // Registering a name again, in any letter case, replaces the earlier template.
    if (menuTemplate) M().menuTemplates[Upper(menuTemplate->name)] = menuTemplate;
}

const MenuTemplate* FindMenuTemplate(std::string_view name) {
    auto it = M().menuTemplates.find(Upper(name));
    return it == M().menuTemplates.end() ? nullptr : it->second;
}

MenuHandle LoadMenu(std::string_view name) {
    const MenuTemplate* source = FindMenuTemplate(name);
    return source ? LoadMenu(*source) : MenuHandle{};
}

MenuHandle LoadMenu(const MenuTemplate& menuTemplate) {
    // Each call builds a fresh set of menus, so changing one loaded menu does not affect the
    // template or other loads.
    return BuildFrom(menuTemplate.items, true);
}

void RegisterAcceleratorTemplate(const AcceleratorTemplate* table) {
    if (table) M().acceleratorTemplates[Upper(table->name)] = table;
}

const AcceleratorTable* LoadAccelerators(std::string_view name) {
    auto it = M().acceleratorTemplates.find(Upper(name));
    // Points into the registered template, not to a copy, so the caller does not own the table.
    return it == M().acceleratorTemplates.end() ? nullptr : &it->second->entries;
}

void RegisterString(unsigned id, std::string_view text) {
    M().strings[id] = std::string(text);
}

bool LoadString(unsigned id, std::string* text) {
    auto it = M().strings.find(id);
    // An unknown id also overwrites the target, with an empty string. A null text is allowed and
    // just tests whether the id exists.
    if (text) *text = it == M().strings.end() ? std::string() : it->second;
    return it != M().strings.end();
}

// Clears live menus, window links, the chooser and the draw count, but keeps templates,
// accelerators, strings, the handle counter and the observer flag.
void ResetMenus() {
    MenuState& m = M();
    m.menus.clear();
    m.windowMenus.clear();
    m.chooser = {};
    m.menuBarDraws = 0;
}

} // namespace platform::ui
