// The global records of the vector store and the drawing state of new records.
#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_passes.h"

#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/text_table_state.h"
#include "platform/system/start_values.h"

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

namespace {

// The record holds the open store file and so cannot be copied from a pristine one: its two tables
// are kept and overwritten in place (see ResetToStartValues), every other field starts anew.
void ResetTextStrings() {
    static const TextStringsState start{};
    std::vector<TextStringRecord> strings = std::move(TextStrings.TextStringTable);
    std::vector<TextInkBox> boxes = std::move(TextStrings.TextInkBoxTable);
    TextStrings = TextStringsState{};
    strings = start.TextStringTable;
    boxes = start.TextInkBoxTable;
    TextStrings.TextStringTable = std::move(strings);
    TextStrings.TextInkBoxTable = std::move(boxes);
}

} // namespace

void ResetVectorStoreState() {
    VectorStatistics = {};
    DuplicateResult = {};
    ResetTextStrings();
    platform::system::ResetToStartValues(PendingUndoStore);
    VectorDrawingState = {};
    VectorStore = {};
    VectorToolContext = {};
    DrawColourFilter = {};
    VectorViewOptions = {};
}
