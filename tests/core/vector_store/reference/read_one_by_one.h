// The plain form of reading a run of records: one ReadVectorRecord after another. The product's
// read at once must give the same records, the same last record in the buffer and the same position.
#pragma once

#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"

#include <cstdint>

inline int64_t ReferenceReadVectorRecords(int64_t first, VectorRecord* records, int64_t count) {
    if (!VectorStore.WorkFile || first < 0 || count <= 0 || records == nullptr) return 0;
    int64_t read = 0;
    while (read < count && ReadVectorRecord(first + read) == 0)
        records[read++] = VectorStore.VectorRecordBuffer;
    return read;
}
