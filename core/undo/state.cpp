// The global records of the undo files.
#include "core/undo/state.h"
#include "core/undo/raster_undo.h"

UndoFilesState UndoFiles;
UndoHooksState UndoHooks;
VectorAreaToolsState VectorAreaTools;

void ResetUndoState() {
    RasterUndoHooks = {};
    UndoFiles = {};
    UndoHooks = {};
    VectorAreaTools = {};
}
