// Menu work after a read of the defaults file.
#include "shell/app/defaults_menus.h"

#include "core/settings/settings_hooks.h"
#include "core/settings/state.h"
#include "platform/system/paths.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"
#include "resources/command_ids.h"
#include "services/services.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "vector_formats/export_settings_store.h"

#include <cstdio>

using namespace platform::ui;

namespace {

// Carries the settings held in ApplicationDefaults over to the menu bar and connects the settings
// code to the shell through hooks. When the DefaultsApplied hook runs, the export options are
// taken over first and ApplyDefaultsToMenus then works through check marks, customer items, recent
// files, grid snap, print scaling and the CAD item. Some of these steps also write back to
// ApplicationDefaults, for instance the display names of the recent files. InsertCadProgramItem
// and RebuildRecentFileItems redo one part later without the rest.
constexpr int FileMenuItemCount = 19;

void ApplyChecks(MenuHandle menu) {
    const ApplicationDefaultsRecord& d = ApplicationDefaults;
    SetMenuCheck(menu, GraphicCursorCommand, d.CursorType == 0);
    SetMenuCheck(menu, PointerCursorCommand, d.CursorType == 1);
    // Any value other than 0 or 1 counts as the guide-line cursor, so exactly one of the three
    // cursor items is marked.
    SetMenuCheck(menu, GuideLineCursorCommand, d.CursorType != 0 && d.CursorType != 1);
    SetMenuCheck(menu, ViewTypeColoursCommand, d.ShowTypeColours != 0);
    SetMenuCheck(menu, TiffDisplayWarningsCommand, d.TiffWarningsOn != 0);
    // The setting is stored the other way round from the menu item: the mark stands when the
    // warning is not switched off.
    SetMenuCheck(menu, ColourDisplayWarningCommand, d.ColourWarningOff == 0);
    SetMenuCheck(menu, GifUseInterlaceCommand, d.GifInterlace != 0);
    SetMenuCheck(menu, PngUseInterlaceCommand, d.PngInterlace != 0);
    SetMenuCheck(menu, ViewGrabLinesCommand, d.ShowGrabLines != 0);
    SetMenuCheck(menu, ViewGrabPolylinesCommand, d.ShowGrabPolylines != 0);
    SetGrabPointSize(menu, d.GrabPointSize);
    SetMenuCheck(menu, ViewTextExtentsCommand, d.ShowTextExtents != 0);
    CheckRasterPenWidthItem(menu, d.RasterPenWidth);
    // The menu is given twice the stored distance: a stored 5 is passed as 10.
    SetGrabSnapDistance(menu, 2 * d.GrabSnapDistance, 1);
    SetMenuCheck(menu, AttachEndPointsCommand, d.AttachEndPoints != 0);
    SetMenuCheck(menu, SnapToEndPointCommand, d.SnapToEnds != 0);
    SetMenuCheck(menu, SnapBetweenEndPointsCommand, d.SnapBetweenEnds != 0);
    // One table serves both groups, ids 294 to 297 for the raster and 290 to 293 for the vectors.
    // A setting of 20 marks item 296 or 292; a value that is not in the table, such as 15, leaves
    // its whole group unmarked.
    const int rasterMinutes[] = {0, 10, 20, 30};
    for (int i = 0; i < 4; ++i) {
        SetMenuCheck(menu, 294u + static_cast<unsigned>(i), d.RasterAutoSaveMinutes == rasterMinutes[i]);
        SetMenuCheck(menu, 290u + static_cast<unsigned>(i), d.VectorAutoSaveMinutes == rasterMinutes[i]);
    }
    SetMenuCheck(menu, DxfColour0ToColour7Command, d.DxfColor0ToColor7 != 0);
    SetMenuCheck(menu, PolylineIncludeArcsCommand, d.PolylineIncludeArcs != 0);
    SetMenuCheck(menu, OptimizeTwainCommand, d.TwainOptimize != 0);
    SetMenuCheck(menu, SplitStringsOnSpaceCommand, d.OcrSplitStringsOnSpace != 0);
}

void InsertCustomerItems(MenuHandle menu) {
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    const std::string& dir = d.CustomerWorkDirectory;
    MenuHandle file = GetSubMenu(menu, FileMenuPosition);
    // The item count is the guard against a second insertion: the popup and its separator raise it
    // from 19 to 21, so a later read of the defaults leaves the menu alone. A change to the File
    // menu's resource needs FileMenuItemCount changed with it.
    if (dir.empty() || dir[0] == '*' || !file || GetMenuItemCount(file) != FileMenuItemCount) return;
    MenuHandle customer = LoadMenu("MVTMENU_DELLMOR");
    MenuHandle dellmor = GetSubMenu(customer, 0);
    if (!dellmor) return;
    // The Defaults popup moves into the File menu; the rest of the loaded menu is dropped.
    MenuHandle defaults = GetSubMenu(dellmor, 0);
    // The caption has to be read before the item is removed, since it goes with the item.
    std::string text = GetMenuString(dellmor, 0, MF_BYPOSITION);
    // RemoveMenu detaches the popup but leaves it alive, where DeleteMenu would destroy it. That
    // keeps the handle usable for the insertion below and out of reach of DestroyMenu on the
    // loaded menu.
    RemoveMenu(dellmor, 0, MF_BYPOSITION);
    InsertMenu(file, 10, MF_BYCOMMAND | MF_POPUP, defaults.value, text);
    // Both insertions go in front of the item with command id 10, so the separator lands between
    // the popup and that item.
    InsertMenu(file, 10, MF_BYCOMMAND | MF_SEPARATOR, 0);
    DestroyMenu(customer);
    d.StandardDefaultsLoaded = 1;
}

void RebuildRecentFiles(MenuHandle menu) {
    MenuHandle file = GetSubMenu(menu, FileMenuPosition);
    if (!file) return;
    // This pass still sees entries whose path begins with '*', so their old items are deleted
    // before the second loop clears those paths.
    for (RecentFileEntry& entry : ApplicationDefaults.RecentFileList)
        if (!entry.FullPath.empty()) DeleteMenu(file, static_cast<unsigned>(entry.CommandId), MF_BYCOMMAND);
    int position = 1;
    for (RecentFileEntry& entry : ApplicationDefaults.RecentFileList) {
        if (!entry.FullPath.empty() && entry.FullPath[0] == '*') entry.FullPath.clear();
        if (!entry.FullPath.empty()) {
            entry.DisplayName = platform::system::FileNamePart(entry.FullPath);
            char text[300];
            // The ampersand makes the digit the item's access key. A text longer than 299
            // characters is cut to fit the buffer.
            std::snprintf(text, sizeof text, "&%d %s", position, entry.DisplayName.c_str());
            AppendMenu(file, MF_STRING, static_cast<uintptr_t>(entry.CommandId), text);
        }
        // Empty entries are counted too, so an item keeps the number of its place in the list:
        // with the second entry empty, the numbers run 1, 3, 4.
        ++position;
    }
}

void InsertCadItem(MenuHandle menu) {
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    const std::string& path = d.GoToCadProgramPath;
    if (path.empty() || path[0] == '*') return;
    d.CadProgramName = platform::system::FileNamePart(path);
    MenuHandle file = GetSubMenu(menu, FileMenuPosition);
    MenuHandle cad = GetSubMenu(file, 17);
    if (!cad) return;
    // A second read rebuilds the item rather than adding another.
    DeleteMenu(cad, RunCadProgramCommand, MF_BYCOMMAND);
    // With the old "Run:" item gone, its separator is left at the top, and a separator reports id
    // 0. Without this deletion each choice of a program would add one more separator.
    if (GetMenuItemCount(cad) > 1 && GetMenuItemID(cad, 0) == 0) DeleteMenu(cad, 0, MF_BYPOSITION);
    InsertMenu(cad, BrowseCadCommand, MF_BYCOMMAND | MF_STRING, RunCadProgramCommand,
               "Run: " + d.CadProgramName);
    InsertMenu(cad, BrowseCadCommand, MF_BYCOMMAND | MF_SEPARATOR, 0);
}

} // namespace

void ApplyDefaultsToMenus(WindowHandle window) {
    MenuHandle menu = GetMenu(window);
    if (!menu) return;
    ApplyChecks(menu);
    // Comes before the recent files, because items appended to the File menu would change the
    // count that InsertCustomerItems tests.
    InsertCustomerItems(menu);
    RebuildRecentFiles(menu);
    SetGridSnapDistance(menu, ApplicationDefaults.GridSnapSpacing, 1);
    const int option = ApplicationDefaults.PrintScaleOption;
    // Options 1 and 2 have their own commands; any other value falls back to best fit.
    const unsigned printCommand = option == 1   ? PrintScaleToDpiCommand
                                  : option == 2 ? PrintScaleToInchesCommand
                                                : PrintBestFitCommand;
    // Sent as a command, not just marked in the menu, so that the scaling command itself is
    // carried out. SendMessage comes back after the window has processed it.
    SendMessage(window, WM_COMMAND, MakeWParam(printCommand, 0), 0);
    InsertCadItem(menu);
    DrawMenuBar(window);
}

void InsertCadProgramItem(WindowHandle window) {
    if (!IsWindow(window)) return;
    MenuHandle menu = GetMenu(window);
    if (!menu) return;
    // The "Run with:" item stands under "Run:"; it goes first so the separator is found again.
    MenuHandle cad = GetSubMenu(GetSubMenu(menu, FileMenuPosition), 17);
    std::string runWith;
    if (cad) {
        // The text is kept because the item is deleted and made again. Left in place, it would be
        // the first item once "Run:" is deleted, and InsertCadItem would not find the separator at
        // position 0.
        runWith = GetMenuString(cad, RunCadWithDrawingCommand, MF_BYCOMMAND);
        DeleteMenu(cad, RunCadWithDrawingCommand, MF_BYCOMMAND);
    }
    InsertCadItem(menu);
    // Position 1 puts the item between "Run:" and the separator, which gives the order Run, Run
    // with, separator, Browse.
    if (cad && !runWith.empty()) InsertMenu(cad, 1, MF_BYPOSITION | MF_STRING, RunCadWithDrawingCommand, runWith);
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
    // A reference to the shared hooks, so the assignments below take effect for the settings code
    // at once. The lambdas capture nothing and work on the window they are handed.
    SettingsShellHooks& hooks = SettingsHooks();
    hooks.ClearTypeMenuChecks = [](WindowHandle window) {
        if (MenuHandle menu = GetMenu(window)) {
            // The preset flags are the selector's to set; only the marks go here.
            for (unsigned id : {125u, 134u, 127u, 252u, 128u, 610u, 129u, 179u, 131u, 135u, 679u})
                SetMenuCheck(menu, id, false);
        }
    };
    hooks.CheckMenuItem = [](WindowHandle window, int itemId, bool checked) {
        if (MenuHandle menu = GetMenu(window)) SetMenuCheck(menu, static_cast<unsigned>(itemId), checked);
    };
    // The export options live in the records of the vector writers; the file keeps them.
    hooks.DefaultsApplied = [](WindowHandle window) {
        // The vector writers get their options before the menus are brought up to date;
        // DefaultsWriting below makes the opposite trip, from the writers' records into the
        // defaults.
        TakeExportSettingsFromDefaults();
        ApplyDefaultsToMenus(window);
    };
    hooks.DefaultsWriting = [] { PutExportSettingsIntoDefaults(); };
}
