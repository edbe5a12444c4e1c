// The New Raster, New Vector and resolution dialogs: their procedures fill NewRasterRequest or
// set RasterDpi; callers open them with DialogBox("NEWRASTER" | "NEWVECTOR" | "DPI", owner, proc)
// and read Shell.DialogCancelled afterwards.
#pragma once

#include "platform/system/hook_table.h"
#include "platform/ui/dialog.h"

#include <cstdint>
#include <functional>

// The page dialogs' own flags.
struct NewPageState {
    int32_t NewPagePortrait = 0; // 1: the landscape-stored size is exchanged on OK
    int32_t NewPageCustom = 0;   // 1: width and height are pixels, neither scaled nor exchanged
    // 1 while File > Vector > Rasterize runs (set by it before NEWRASTER opens): the dialog starts
    // from the current raster. It is kept here, below the shell, because core reads it.
    int32_t Rasterizing = 0;
    int32_t DpiWorkingValue = 0; // the value the DPI dialog's edit holds
};
extern NewPageState NewPage;

// Page sizes at 300 DPI, landscape (width >= height), by radio-button id.
struct PageSizeEntry {
    int id;
    int32_t width;
    int32_t height;
};
// The resolution buttons in ascending order.
struct DpiEntry {
    int id;
    uint16_t dpi;
};
const PageSizeEntry* FindPageSize(int controlId);
const DpiEntry* FindDpiButton(int controlId);
// The first resolution of the buttons not below dpi (1200 above the last but one).
const DpiEntry& DpiButtonAtLeast(int32_t dpi);

intptr_t NewRasterDlgProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                          platform::ui::LPARAM lParam);
intptr_t NewVectorDlgProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                          platform::ui::LPARAM lParam);
intptr_t DpiDlgProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                    platform::ui::LPARAM lParam);

// Help buttons open a help topic by context number; the shell installs the viewer. Without one
// the request is ignored.
void SetDialogHelpHandler(std::function<void(unsigned context)> handler);
// Which of the calls above are set, for the start-up check (an optional one has a default or
// serves a single run).
void ListNewRasterDialogHooks(platform::system::HookEntries& entries);
