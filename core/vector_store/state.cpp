// The global records of the vector store and the drawing state of new records.
#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_passes.h"

#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/text_table_state.h"

void FileCloser::operator()(std::FILE* file) const {
    if (file) std::fclose(file);
}

VectorDrawingStateRecord VectorDrawingState;
VectorStoreState VectorStore;
VectorToolContextState VectorToolContext;
DrawColourFilterState DrawColourFilter;
VectorViewOptionsState VectorViewOptions;
TextStringsState TextStrings;
PendingUndoStoreState PendingUndoStore;

void ResetVectorStoreState() {
    VectorStatistics = {};
    DuplicateResult = {};
    TextStrings = {};
    PendingUndoStore = {};
    VectorDrawingState = {};
    VectorStore = {};
    VectorToolContext = {};
    DrawColourFilter = {};
    VectorViewOptions = {};
}
