// The ".set" files of the vectorization presets, the built-in values of every preset and the
// operations that select a preset.
#pragma once

#include "core/settings/state.h"
#include "platform/ui/ui_types.h"
#include "resources/command_ids.h"

// Reads CurrentSettingsPath into VectorizationSettings; 0, or -1 when it cannot be opened.
// A damaged line stops the reading with a message; the values not yet read keep what they held.
// An older, shorter file gives the preset's built-in values for the lines it lacks, with a note.
[[nodiscard]] int ReadSettingsFile();
// Writes VectorizationSettings to CurrentSettingsPath through a temporary file; 0 or -1.
[[nodiscard]] int WriteSettingsFile();

// The built-in values of one column, without touching flags, menus or paths.
VectorizationSettingsRecord BuiltInSettings(Preset preset);
VectorizationSettingsRecord MeasuringSettings();
VectorizationSettingsRecord ScanLineSettings();
VectorizationSettingsRecord PictureSettings();

// The preset operations: flag, menu check, path and title, then the built-in values.
void SetArchPresetDefaults();
void SetPresetDefaults(Preset preset);
// Before the skew-measuring runs.
void ResetVectorizationSettings();

// The selectors: flag, menu check, path, name and title, then the preset's ".set" file.
[[nodiscard]] int SelectArchPreset(platform::ui::WindowHandle window);
[[nodiscard]] int SelectElecPreset(platform::ui::WindowHandle window);
[[nodiscard]] int SelectMechPreset(platform::ui::WindowHandle window);
[[nodiscard]] int SelectCncPreset(platform::ui::WindowHandle window);
[[nodiscard]] int SelectSitePlanPreset(platform::ui::WindowHandle window);
[[nodiscard]] int SelectContourPreset(platform::ui::WindowHandle window);
[[nodiscard]] int SelectSketchPreset(platform::ui::WindowHandle window);
[[nodiscard]] int SelectOutlinePreset(platform::ui::WindowHandle window);
[[nodiscard]] int SelectUserPreset(platform::ui::WindowHandle window);
[[nodiscard]] int SelectPreset(platform::ui::WindowHandle window, Preset preset);
[[nodiscard]] int SelectScanLinePreset(platform::ui::WindowHandle window);
[[nodiscard]] int SelectPicturePreset(platform::ui::WindowHandle window);

// The preset whose flag is 1 among the nine that own a file, tested in menu order; false for none.
bool SelectedFilePreset(Preset* preset);
// The bare file name each preset ships with ("arch.set" ...).
const char* PresetFileName(Preset preset);
