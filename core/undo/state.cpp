// The global records of the undo files.
#include "core/undo/state.h"

UndoFilesState UndoFiles;
UndoHooksState UndoHooks;
VectorAreaToolsState VectorAreaTools;
