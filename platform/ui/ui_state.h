// One reset for the whole window system: windows, classes, messages, timers, menus, the clipboard
// and the message boxes' log and queued answers.
#pragma once

namespace platform::ui {

// Puts the window system back to its start (between test cases); registered templates, the
// message box backend and the echo setting stay as installed.
void ResetUiState();

} // namespace platform::ui
