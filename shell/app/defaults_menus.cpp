// Menu work after a read of the defaults file.
#include "shell/app/defaults_menus.h"

#include "core/settings/settings_hooks.h"
#include "core/settings/state.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "services/services.h"
#include "vector_formats/export_settings_store.h"

#include <cstdio>

using namespace platform::ui;

namespace {

constexpr int FileMenuItemCount = 19;

void Mark(MenuHandle menu, unsigned id, bool on) {
    CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

std::string NameAfterLastSeparator(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void ApplyChecks(MenuHandle menu) {
    const ApplicationDefaultsRecord& d = ApplicationDefaults;
    Mark(menu, 489, d.CursorType == 0);
    Mark(menu, 249, d.CursorType == 1);
    Mark(menu, 250, d.CursorType != 0 && d.CursorType != 1);
    Mark(menu, 178, d.ShowTypeColours != 0);
    Mark(menu, 148, d.TiffWarningsOn != 0);
    Mark(menu, 764, d.ColourWarningOff == 0);
    Mark(menu, 357, d.GifInterlace != 0);
    Mark(menu, 541, d.PngInterlace != 0);
    Mark(menu, 198, d.ShowGrabLines != 0);
    Mark(menu, 237, d.ShowGrabPolylines != 0);
    SetGrabPointSize(menu, d.GrabPointSize);
    Mark(menu, 246, d.ShowTextExtents != 0);
    CheckRasterPenWidthItem(menu, d.RasterPenWidth);
    SetGrabSnapDistance(menu, 2 * d.GrabSnapDistance, 1);
    Mark(menu, 199, d.AttachEndPoints != 0);
    Mark(menu, 674, d.SnapToEnds != 0);
    Mark(menu, 676, d.SnapBetweenEnds != 0);
    const int rasterMinutes[] = {0, 10, 20, 30};
    for (int i = 0; i < 4; ++i) {
        Mark(menu, 294u + static_cast<unsigned>(i), d.RasterAutoSaveMinutes == rasterMinutes[i]);
        Mark(menu, 290u + static_cast<unsigned>(i), d.VectorAutoSaveMinutes == rasterMinutes[i]);
    }
    Mark(menu, 500, d.DxfColor0ToColor7 != 0);
    Mark(menu, 646, d.PolylineIncludeArcs != 0);
    Mark(menu, 678, d.TwainOptimize != 0);
    Mark(menu, 796, d.OcrSplitStringsOnSpace != 0);
}

void InsertCustomerItems(MenuHandle menu) {
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    const std::string& dir = d.CustomerWorkDirectory;
    MenuHandle file = GetSubMenu(menu, FileMenuPosition);
    if (dir.empty() || dir[0] == '*' || !file || GetMenuItemCount(file) != FileMenuItemCount) return;
    MenuHandle customer = LoadMenu("MVTMENU_DELLMOR");
    MenuHandle dellmor = GetSubMenu(customer, 0);
    if (!dellmor) return;
    // The Defaults popup moves into the File menu; the rest of the loaded menu is dropped.
    MenuHandle defaults = GetSubMenu(dellmor, 0);
    std::string text = GetMenuString(dellmor, 0, MF_BYPOSITION);
    RemoveMenu(dellmor, 0, MF_BYPOSITION);
    InsertMenu(file, 10, MF_BYCOMMAND | MF_POPUP, defaults.value, text);
    InsertMenu(file, 10, MF_BYCOMMAND | MF_SEPARATOR, 0);
    DestroyMenu(customer);
    d.StandardDefaultsLoaded = 1;
}

void RebuildRecentFiles(MenuHandle menu) {
    MenuHandle file = GetSubMenu(menu, FileMenuPosition);
    if (!file) return;
    for (RecentFileEntry& entry : ApplicationDefaults.RecentFileList)
        if (!entry.FullPath.empty()) DeleteMenu(file, static_cast<unsigned>(entry.CommandId), MF_BYCOMMAND);
    int position = 1;
    for (RecentFileEntry& entry : ApplicationDefaults.RecentFileList) {
        if (!entry.FullPath.empty() && entry.FullPath[0] == '*') entry.FullPath.clear();
        if (!entry.FullPath.empty()) {
            entry.DisplayName = NameAfterLastSeparator(entry.FullPath);
            char text[300];
            std::snprintf(text, sizeof text, "&%d %s", position, entry.DisplayName.c_str());
            AppendMenu(file, MF_STRING, static_cast<uintptr_t>(entry.CommandId), text);
        }
        ++position;
    }
}

void InsertCadItem(MenuHandle menu) {
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    const std::string& path = d.GoToCadProgramPath;
    if (path.empty() || path[0] == '*') return;
    d.CadProgramName = NameAfterLastSeparator(path);
    MenuHandle file = GetSubMenu(menu, FileMenuPosition);
    MenuHandle cad = GetSubMenu(file, 17);
    if (!cad) return;
    // A second read rebuilds the item rather than adding another.
    DeleteMenu(cad, 746, MF_BYCOMMAND);
    if (GetMenuItemCount(cad) > 1 && GetMenuItemID(cad, 0) == 0) DeleteMenu(cad, 0, MF_BYPOSITION);
    InsertMenu(cad, 745, MF_BYCOMMAND | MF_STRING, 746, "Run: " + d.CadProgramName);
    InsertMenu(cad, 745, MF_BYCOMMAND | MF_SEPARATOR, 0);
}

} // namespace

void ApplyDefaultsToMenus(WindowHandle window) {
    MenuHandle menu = GetMenu(window);
    if (!menu) return;
    ApplyChecks(menu);
    InsertCustomerItems(menu);
    RebuildRecentFiles(menu);
    SetGridSnapDistance(menu, ApplicationDefaults.GridSnapSpacing, 1);
    const int option = ApplicationDefaults.PrintScaleOption;
    const unsigned printCommand = option == 1 ? 465 : option == 2 ? 474 : 463;
    SendMessage(window, WM_COMMAND, MakeWParam(printCommand, 0), 0);
    InsertCadItem(menu);
    DrawMenuBar(window);
}

void RebuildRecentFileItems(WindowHandle window) {
    if (!IsWindow(window)) return;
    MenuHandle menu = GetMenu(window);
    if (!menu) return;
    RebuildRecentFiles(menu);
    DrawMenuBar(window);
}

void InstallSettingsHooks() {
    SettingsShellHooks& hooks = SettingsHooks();
    hooks.ClearTypeMenuChecks = [](WindowHandle window) {
        if (MenuHandle menu = GetMenu(window)) {
            // The preset flags are the selector's to set; only the marks go here.
            for (unsigned id : {125u, 134u, 127u, 252u, 128u, 610u, 129u, 179u, 131u, 135u, 679u})
                CheckMenuItem(menu, id, MF_BYCOMMAND | MF_UNCHECKED);
        }
    };
    hooks.CheckMenuItem = [](WindowHandle window, int itemId, bool checked) {
        if (MenuHandle menu = GetMenu(window)) Mark(menu, static_cast<unsigned>(itemId), checked);
    };
    // The export options live in the records of the vector writers; the file keeps them.
    hooks.DefaultsApplied = [](WindowHandle window) {
        TakeExportSettingsFromDefaults();
        ApplyDefaultsToMenus(window);
    };
    hooks.DefaultsWriting = [] { PutExportSettingsIntoDefaults(); };
}
