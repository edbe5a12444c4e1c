// The SmartLF scan dialog and its custom-size dialog, and what the scanner dialogs need of the
// shell (their Help buttons).
#pragma once

#include "platform/system/hook_table.h"
#include "platform/ui/window.h"

#include <functional>

// The model names by model code (0-48) and the paper sizes by index (0-17).
extern const char* const SmartLfModelTable[49];
struct SmartLfPaper {
    const char* name;
    float width;  // inches
    float length;
};
extern const SmartLfPaper SmartLfPaperTable[18];

// Writes the built-in values of the SmartLF settings (the custom size and its unit stay).
void InitSmartLfSettings();

intptr_t SmartLfScanDlgProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                            platform::ui::LPARAM lParam);
intptr_t SmartLfCustomSizeDlgProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                                  platform::ui::LPARAM lParam);

// Help buttons open their topic through the shell, which installs the viewer; without one nothing opens.
void SetScannerHelpHandler(std::function<void(platform::ui::WindowHandle, int topic)> handler);
// Which of the calls above are set, for the start-up check (an optional one has a default or
// serves a single run).
void ListScannerDialogHooks(platform::system::HookEntries& entries);
void ShowScannerHelp(platform::ui::WindowHandle dialog, int topic);
