// The global records of the undo files: the two rings of file numbers, the step counters and the
// flags of raster undo.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

inline constexpr int32_t kMaxUndoLevels = 511;

// A ring of undo file numbers; entries 1 to UndoLevels are used, slot 0 means no file.
struct UndoRing {
    std::vector<int16_t> Numbers = std::vector<int16_t>(kMaxUndoLevels + 1, 0);
    int32_t Slot = 0;
};

struct UndoFilesState {
    UndoRing RasterUndoRing;
    UndoRing VectorUndoRing;
    int32_t RasterUndoRestricted = 0;
    int32_t RasterUndoKind = 1;
    int32_t VectorUndoSteps = 0;
    int32_t UndoContinuation = 0;
    int32_t UndoOverflowCount = 0;
    int32_t PendingAppendPositionValid = 0; // the checkpoint's kept append position
    int64_t PendingAppendPosition = -1;
};
extern UndoFilesState UndoFiles;

// The shell installs this to refresh the UnDo toolbar button (enabled state and tooltip with
// GetVectorUndoCount) after an undo change; the raster-edit floor installs the release of its
// EditBuffer that DeleteUndoFiles (kind 1) asks for.
struct UndoHooksState {
    std::function<void(bool enabled)> UndoButtonChanged;
    std::function<void()> ReleaseEditBuffer;
};
#define MORVANTA_UNDO_HOOKS(REQUIRED, OPTIONAL)                                                              \
    REQUIRED(UndoButtonChanged)                                                                              \
    REQUIRED(ReleaseEditBuffer)
extern UndoHooksState UndoHooks;

// The vector area tool the shell has active; EditCurrentVectorRecord acts by it. All 0 means no
// area tool, and the record is then deleted.
struct VectorAreaToolsState {
    int32_t Erase = 0;
    int32_t PickColor = 0;
    int32_t ChangeWidth = 0;
    int32_t ChangeColor = 0;
    int32_t Select = 0; // the select tool with select mode on
};
extern VectorAreaToolsState VectorAreaTools;

// Puts every record of this folder back to its start values, closing the files they hold.
void ResetUndoState();
