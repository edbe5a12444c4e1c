// The export option dialogs: EXPORT_DXF_DWG, EXPORT_CNC, EXPORT_PDF and EXPORT_SCALEVECTOR. Each
// control stores its value the moment it changes; OK and Cancel only close (Cancel sets
// Shell.DialogCancelled), except the scale dialog's OK, which takes its working values.
#pragma once

#include "platform/system/hook_table.h"
#include "platform/ui/dialog.h"

#include <cstdint>
#include <functional>

intptr_t DxfDwgExportDlgProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                             platform::ui::LPARAM lParam);
intptr_t CncExportDlgProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                          platform::ui::LPARAM lParam);
intptr_t PdfExportDlgProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                          platform::ui::LPARAM lParam);
intptr_t ExportScaleDlgProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                            platform::ui::LPARAM lParam);

// Opens a dialog modally over the main window; the dialog's result.
intptr_t ShowDxfDwgExportDialog();
intptr_t ShowCncExportDialog();
intptr_t ShowPdfExportDialog();
intptr_t ShowExportScaleDialog();

// Help buttons open a topic by context number; the shell installs the viewer.
void SetExportDialogHelpHandler(std::function<void(unsigned context)> handler);
// Which of the calls above are set, for the start-up check (an optional one has a default or
// serves a single run).
void ListExportDialogHooks(platform::system::HookEntries& entries);
