// Menu and toolbar state helpers: groups of menu items unchecked, greyed or enabled together, the
// value menus that check the item matching a value and store it, and the view-mode save.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/menu.h"

// Bar positions of the main menu.
enum MenuBarPosition : unsigned {
    FileMenuPosition = 0,
    ViewMenuPosition = 1,
    RasterEffectsMenuPosition = 2,
    RasterEditMenuPosition = 3,
    VectorEditMenuPosition = 4,
    PaletteMenuPosition = 5,
    TypeMenuPosition = 6,
    OcrMenuPosition = 7,
    TrainMenuPosition = 8,
    RunMenuPosition = 9,
    BatchMenuPosition = 10,
    HelpMenuPosition = 11,
};
constexpr unsigned GrabSnapMenuPosition = 17; // inside Vector Edit
constexpr unsigned FileTileMenuPosition = 3;

// Toolbar buttons: the state words live in Toolbar (state.h); these write a word's bits and draw.
void SetToolbarButtonBits(int first, int last, uint16_t set, uint16_t clear, bool draw = true);
// Draws buttons first..last again (the toolbar paints from the state words).
void RedrawToolbarButtons(platform::ui::WindowHandle window, int first, int last);

// Checks or unchecks the item with that command id (searched through the popups). A missing menu
// or item is left alone; the window form does nothing once the window is gone.
void SetMenuCheck(platform::ui::MenuHandle menu, unsigned id, bool checked);
void SetMenuCheck(platform::ui::WindowHandle window, unsigned id, bool checked);
// Enables or greys the item with that command id, with the same rules for a missing menu, item or
// window.
void SetMenuEnabled(platform::ui::MenuHandle menu, unsigned id, bool enabled);
void SetMenuEnabled(platform::ui::WindowHandle window, unsigned id, bool enabled);

void ClearDrawToolModes(platform::ui::MenuHandle menu);
// With no document open: the document menus, the view switches, Zoom, Pan, the palette items and
// View Ruler grey, and the toolbar buttons that need a document disabled.
void DisableDocumentMenus(platform::ui::MenuHandle menu);
// When neither a raster nor a drawing is open, the window is as at start-up: its document menus
// grey and nothing of the closed documents left painted. A command that closed the last document
// calls it however it ends (a load cancelled after the close, a close all).
void ShowNoDocumentIfNoneOpen(platform::ui::WindowHandle window);
void ClearSelectModes(platform::ui::MenuHandle menu);
void DisableRasterDrawItems(platform::ui::MenuHandle menu);
void EnableRasterDrawItems(platform::ui::MenuHandle menu);
void DisableRasterEffectItems(platform::ui::MenuHandle menu);
void EnableRasterEffectItems(platform::ui::MenuHandle menu);
void DisableVectorDrawItems(platform::ui::MenuHandle menu);
void EnableVectorDrawItems(platform::ui::MenuHandle menu);
void DisableVectorModifyItems(platform::ui::MenuHandle menu);
void EnableVectorModifyItems(platform::ui::MenuHandle menu);
void LockRasterEditMenu(platform::ui::MenuHandle menu);
void UnlockRasterEditMenu(platform::ui::MenuHandle menu);
void LockVectorEditMenu(platform::ui::MenuHandle menu);
void UnlockVectorEditMenu(platform::ui::MenuHandle menu);
void ClearSelectionPopupItems(platform::ui::MenuHandle menu);
// pasteAvailable: the vector clipboard's copy set exists (vector edit mode) or a PasteBuffer does
// (raster edit mode); the owners of those stores tell.
void UpdatePasteItems(platform::ui::MenuHandle menu, bool pasteAvailable);
void UnlockMenusAfterSelection(platform::ui::WindowHandle window, platform::ui::MenuHandle menu);
void SaveViewModes(platform::ui::MenuHandle menu);
void RestoreViewModes(platform::ui::MenuHandle menu);

void CheckRasterPenWidthItem(platform::ui::MenuHandle menu, int width);
void CheckVectorPenWidthItem(platform::ui::MenuHandle menu, double width);
void SetGrabPointSize(platform::ui::MenuHandle menu, int size);
void SelectHpglResolution(platform::ui::MenuHandle menu, int choice);
void SetGrabSnapDistance(platform::ui::MenuHandle menu, double factor, int refresh);
void SetGridSnapDistance(platform::ui::MenuHandle menu, double spacing, int refresh);

// The view mapping UpdateDynamicSnapItem measures with: image point to device pixel and back. The
// view installs it; without one the chosen distance is taken as it is.
struct ViewMappingHooks {
    bool (*ImageToDevice)(double x, double y, platform::gdi::Point* device) = nullptr;
    bool (*DeviceToImage)(platform::gdi::Point device, double* x, double* y) = nullptr;
};
#define MORVANTA_VIEW_MAPPING_HOOKS(REQUIRED, OPTIONAL)                                                      \
    REQUIRED(ImageToDevice)                                                                                  \
    REQUIRED(DeviceToImage)
ViewMappingHooks& ViewMapping();
void UpdateDynamicSnapItem(platform::gdi::DcHandle dc);

// The main window's menu bar (null before the window exists).
platform::ui::MenuHandle MainMenu();
