// Raster Effects > Brightness... and Contrast...: tone dialogs with the live preview, each step
// computed again from the colours the dialog opened with.
#pragma once

// Registers BrightnessCommand and ContrastCommand.
void RegisterToneDialogCommands();

inline constexpr int ToneSliderId = 2208;

// The tone of one colour component at a slider position: brightness 0..510 (246..264 unchanged),
// contrast -100..100 (0 unchanged).
[[nodiscard]] int BrightnessOf(int component, int position);
[[nodiscard]] int ContrastOf(int component, int position);
