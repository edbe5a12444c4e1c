// "Defaults.ini": the 148 positional lines of application settings, read at start-up and written
// at exit, and the steps that apply a file just read (preset, work files, undo folder, menus).
#pragma once

#include "core/settings/state.h"
#include "platform/system/line_reader.h"
#include "platform/ui/ui_types.h"

#include <string>

constexpr int DefaultsLineCount = 149;
// Files written before the last lines (the DWG converter and its time limit) existed end after
// this one and are whole.
constexpr int DefaultsLinesRequired = 147;

// Opens `path` for ReadDefaultsFile; -1 (after the message) when it cannot be opened.
[[nodiscard]] int OpenDefaultsForRead(platform::ui::WindowHandle window, const std::string& path);
// Reads the lines from the opened file and applies them; 0. A damaged line stops the reading with a
// message; the values from there on keep what they held and the steps after reading still run.
int ReadDefaultsFile(platform::ui::WindowHandle window);
// Opens DefaultsFilePath for WriteDefaultsFile; -1 (after the message) on failure.
[[nodiscard]] int OpenDefaultsForWrite();
// Writes the 148 lines; the old file is replaced only when the whole new one is on disk.
// -1 (after a message) when it could not be completed.
[[nodiscard]] int WriteDefaultsFile();

// The start-up part of the defaults: DefaultsFilePath in the program directory, the file read or,
// when missing, the standard values with the work directory still derived, then the selected
// preset checked; StandardDefaultsPath is the copy taken at the end.
void LoadStartupDefaults(platform::ui::WindowHandle window);
// The standard values used when no defaults file could be read at start-up.
void UseStandardDefaults(platform::ui::WindowHandle window);

// WorkDirectory and the work-file names, then the undo folder below it.
void DeriveWorkDirectory();
void PrepareUndoDirectory();

// The text reader shared by the line-oriented readers: skips line ends, then reads at most
// size - 1 characters of one line; the number stored, 0 at the end of the input.
int ReadTextLine(std::string& text, size_t size, platform::system::LineReader& reader);
