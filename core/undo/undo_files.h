// Numbered undo files in the UndoDirectory: the rings of file numbers, the vector undo file that
// files and reloads the PendingUndoStore, and the clean-up of one kind.
#pragma once

#include "platform/ui/ui_types.h"

#include <cstdint>
#include <string>

enum UndoKind : int { kUndoRaster = 1, kUndoVector = 2 };

// The number of undo files kept per kind, 1 to 511, from the defaults.
[[nodiscard]] int32_t UndoLevels();
// "~undoraster12.tmp" or "~undovector12.tmp" in the UndoDirectory.
[[nodiscard]] std::string UndoFilePath(int kind, int number);

// Moves the ring to its next slot (deleting the oldest file when full); the number to write.
[[nodiscard]] int TakeNextUndoSlot(int kind);

// Files the PendingUndoStore as the next vector undo file and empties it; 0, or -1 when the store
// is empty or the file cannot be written.
[[nodiscard]] int StoreVectorUndo(platform::ui::WindowHandle window);
// Loads the newest vector undo file into the PendingUndoStore and deletes it; 0, or -1 when none is
// left or it cannot be read (a damaged file leaves the store as it was).
[[nodiscard]] int RestoreVectorUndo(platform::ui::WindowHandle window);
// Forgets the steps of one kind and deletes its files; 0, or -1 when the UndoDirectory is missing.
int DeleteUndoFiles(platform::ui::WindowHandle window, int kind);
[[nodiscard]] int GetVectorUndoCount();

// Enables the vector UnDo, greys the raster UnDo and refreshes the toolbar button.
void EnableVectorUndoCommands();

// Enables or greys a command of the main window's menu; nothing before the window exists.
void EnableCommand(unsigned id, bool enable);
// Tells the toolbar (through UndoHooks) that the UnDo button's state changed.
void NotifyUndoButton(bool enabled);
