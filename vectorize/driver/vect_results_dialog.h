// The notice shown after a vectorization run: how to get help and the keys that switch the views.
#pragma once

#include "platform/ui/dialog.h"

inline constexpr int VectResultsHideCheck = 1074;
inline constexpr int VectResultsHelpTopic = 3007;

intptr_t VectResultsDialogProc(platform::ui::WindowHandle dialog, unsigned message,
                               platform::ui::WPARAM wParam, platform::ui::LPARAM lParam);
// Opens the notice modally over owner.
intptr_t ShowVectResults(platform::ui::WindowHandle owner);
