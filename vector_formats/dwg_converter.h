// The DWG conversion client: DWG files are never parsed here. The converter is a program the user
// names in the settings (ApplicationDefaults.DwgConverterPath); one conversion runs it by argv,
// never through a shell, as
//   <converter> --mode <1 DWG to DXF | 2 DXF to DWG> --version <code> --source <path> --target <path>
// and succeeds when the program exits with 0 and the target exists afterwards.
#pragma once

#include "platform/ui/ui_types.h"

#include <string>

// Why a conversion did not happen, for the callers' messages.
enum class DwgConversion { kDone, kNoConverter, kConverterMissing, kNotStarted, kFailed, kTimedOut, kStopped };

// Runs the configured converter; nothing is written but what the converter itself writes. It is
// stopped past the settings' time limit (DwgConverterTimeLimit) or when Esc is pressed.
[[nodiscard]] DwgConversion RunDwgConverter(int mode, int versionCode, const std::string& source,
                                            const std::string& target);

// The DwgConverter of the file dispatch (vector_file_dispatch.h): 0 on success, else nonzero.
int ConvertDwgWithProgram(platform::ui::WindowHandle owner, int mode, int versionCode,
                          const std::string& source, const std::string& target);

// The line that says which converter is missing: none set, or the one set not found.
[[nodiscard]] std::string DwgConverterProblem();
