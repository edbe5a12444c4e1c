// Directory repetition and batch by directory: the repeat blocks of a command file, the batch
// run over a folder and its "Batch by Directory Options" dialog.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/window.h"

#include <cstdint>
#include <string>

class ScriptContext;

// Opens the next raster (vector) file of BatchSourceDirectory; 1 opened, 0 none left. first
// starts a new listing. A file that fails to load is skipped (the loader has said why).
int OpenNextRasterInDirectory(platform::ui::WindowHandle window, platform::gdi::DcHandle dc, int first);
int OpenNextVectorInDirectory(platform::ui::WindowHandle window, platform::gdi::DcHandle dc, int first);

// The batch over BatchSourceDirectory into BatchDestinationDirectory: load, clean, Run > All,
// save as DXF. Counts the files that failed into *failures when given.
void RunBatchByDirectory(platform::ui::WindowHandle window, platform::gdi::DcHandle dc,
                         int* failures = nullptr);
// The raster choices of BatchOptions on the current raster, over the whole image, in their fixed
// order. 0 when every chosen step ran; -1 when a chosen step is not part of this build (the raster
// is then left as it was) or its filter failed, after a line naming the step and the raster.
int ApplyBatchRasterCleanup(platform::ui::WindowHandle window, platform::gdi::DcHandle dc);

intptr_t BatchDirectoriesDlgProc(platform::ui::WindowHandle dialog, unsigned message,
                                 platform::ui::WPARAM wParam, platform::ui::LPARAM lParam);
// Shows BATCHDIRECTORIES; true on OK.
bool ShowBatchDirectoriesDialog(platform::ui::WindowHandle owner);

// The repeat keywords; each reads its arguments from the context's reader.
void StartRepeatBlock(ScriptContext& context, bool rasters);
void EndRepeatBlock(ScriptContext& context);
// The folder form the repeat and batch use: normalised, with one trailing separator.
std::string WithTrailingSeparator(const std::string& folder);
