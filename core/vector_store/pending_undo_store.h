// The newest vector undo step held in memory. Its record lives with the store because appending a
// hand-drawn entity lists that entity here for the end-point snap; core/undo files and applies it.
#pragma once

#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_record.h"

#include <cstdint>
#include <vector>

inline constexpr int32_t kPendingUndoCapacity = 4095;
inline constexpr int32_t kPendingTextCapacity = 4096;

struct PendingUndoStoreState {
    int32_t PendingEditsValid = 0;
    // Records whose entity is toggled back (deleted ones undeleted, appended ones deleted).
    int32_t DeletedCount = 0;
    std::vector<int64_t> DeletedPositions = std::vector<int64_t>(kPendingUndoCapacity, -1);
    // Copies to write back; position -1 appends the copy.
    int32_t SavedCount = 0;
    std::vector<int64_t> SavedPositions = std::vector<int64_t>(kPendingUndoCapacity, -1);
    std::vector<VectorRecord> SavedCopies = std::vector<VectorRecord>(kPendingUndoCapacity);
    // Text strings whose deletion is toggled back.
    int32_t TextIndexCount = 0;
    std::vector<int32_t> TextIndexes = std::vector<int32_t>(kPendingTextCapacity, -1);
    // Text strings to write back.
    int32_t TextEntryCount = 0;
    std::vector<int32_t> TextEntryIndexes = std::vector<int32_t>(kPendingTextCapacity, -1);
    std::vector<TextStringRecord> TextEntries = std::vector<TextStringRecord>(kPendingTextCapacity);
    // Kept by EditCurrentVectorRecord for the mouse tools.
    VectorRecord LastEditedRecord;
    VectorRecord LastVisitedRecord;
};
extern PendingUndoStoreState PendingUndoStore;
