// The frame of every whole-drawing pass: the records and text strings are read into memory, the
// pass changes its copies, and only when every result has been checked are the records that
// differ written back at their own positions. A pass refused half way leaves the drawing as it was.
#pragma once

#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_record.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vector_edit {

class WholeDrawingEdit {
public:
    // Reads every record the pass may visit (the record count, never past the file's end) and a
    // copy of the text strings. False without a work file or when it cannot be read.
    [[nodiscard]] bool Load();

    std::vector<VectorRecord> records;   // changed in place by the pass
    std::vector<TextStringRecord> texts; // indexes 0 .. TextStringLast
    std::vector<TextInkBox> inkBoxes;
    int32_t canvasWidth = 0, canvasHeight = 0; // the drawing area (height as a size); a pass may change it

    // Writes the records that differ from what was read, the text strings and the canvas. 0 when
    // done, -1 when a record write failed (what was written is put back as it was read) or the work
    // file was written by someone else since Load. The pass's records are used up: afterwards they
    // no longer hold its results.
    [[nodiscard]] int Commit();

private:
    std::vector<TextStringRecord> textsBefore_;
    std::vector<TextInkBox> inkBefore_;
    bool canvasTopDown_ = false;
    uint64_t fileStamp_ = 0; // the work file's change stamp when the records were read
};

// The progress bar of a pass steps at most ten times, however many batches it takes.
struct PassProgress {
    int given = 0;
    void Step();
};

// A pass over batches of records: each batch collects from where the last stopped (Collect gives
// the first record it could not take), runs, and the next starts there; what the batches of a pass share is passed on to each. The batches run.
template <class Batch, class... Shared>
int RunInBatches(std::vector<VectorRecord>& records, PassProgress& progress, Shared&... shared) {
    int batches = 0;
    size_t start = 0;
    while (start < records.size()) {
        Batch batch(records, progress, shared...);
        const size_t next = batch.Collect(start);
        if (batch.Empty()) break;
        batch.Run();
        ++batches;
        start = next;
    }
    return batches;
}

} // namespace vector_edit
