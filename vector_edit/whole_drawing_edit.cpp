#include "vector_edit/whole_drawing_edit.h"

#include "core/raster/state.h"
#include "core/vector_store/vector_work_file.h"
#include "services/services.h"
#include "vector_edit/record_access.h"

#include <cstdio>
#include <cstring>

namespace vector_edit {

namespace {

bool SameInk(const TextInkBox& a, const TextInkBox& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A short gap of unchanged records is written over with its own bytes rather than sought past,
// and no single write holds more than a chunk, so that a pass over a large drawing writes in
// order and keeps only a chunk's bytes besides its records.
constexpr int64_t kGapWrittenOver = 64;
constexpr int64_t kWriteChunk = 4096;

// Writes the records whose index is listed (ascending), in runs.
bool WriteRuns(const std::vector<int64_t>& indexes, const std::vector<VectorRecord>& source) {
    size_t i = 0;
    while (i < indexes.size()) {
        const int64_t first = indexes[i];
        size_t j = i + 1;
        while (j < indexes.size() && indexes[j] - indexes[j - 1] <= kGapWrittenOver &&
               indexes[j] - first < kWriteChunk)
            ++j;
        const int64_t count = indexes[j - 1] - first + 1;
        if (WriteVectorRecords(first, &source[size_t(first)], count) != 0) return false;
        i = j;
    }
    return true;
}

} // namespace

bool WholeDrawingEdit::Load() {
    if (!VectorWorkFileOpen()) return false;
    FlushVectorWorkFile();
    const int64_t count = RecordsToScan();
    records.clear();
    before_.clear();
    if (count > 0) {
        std::FILE* f = std::fopen(VectorWorkFilePath().c_str(), "rb");
        if (!f) return false;
        before_.resize(size_t(count) * kVectorRecordSize);
        const size_t got = std::fread(before_.data(), 1, before_.size(), f);
        std::fclose(f);
        if (got != before_.size()) return false;
        records.resize(size_t(count));
        for (int64_t i = 0; i < count; ++i)
            records[size_t(i)] = DecodeVectorRecord(before_.data() + size_t(i) * kVectorRecordSize);
    }
    const int32_t last = TextStrings.TextStringLast;
    const size_t n = last >= 0 ? std::min(size_t(last) + 1, TextStrings.TextStringTable.size()) : 0;
    texts.assign(TextStrings.TextStringTable.begin(), TextStrings.TextStringTable.begin() + long(n));
    inkBoxes.assign(TextStrings.TextInkBoxTable.begin(), TextStrings.TextInkBoxTable.begin() + long(n));
    textsBefore_ = texts;
    inkBefore_ = inkBoxes;
    canvasWidth = WorkingRaster.BitMapInfo.bmiHeader.biWidth;
    const int32_t h = WorkingRaster.BitMapInfo.bmiHeader.biHeight;
    canvasTopDown_ = h < 0;
    canvasHeight = h < 0 ? -h : h;
    return true;
}

std::vector<int64_t> WholeDrawingEdit::ChangedRecords() const {
    std::vector<int64_t> changed;
    for (size_t i = 0; i < records.size(); ++i) {
        const VectorRecordBytes now = EncodeVectorRecord(records[i]);
        if (std::memcmp(now.data(), before_.data() + i * kVectorRecordSize, kVectorRecordSize) != 0)
            changed.push_back(int64_t(i));
    }
    return changed;
}

int WholeDrawingEdit::Commit() {
    const std::vector<int64_t> changed = ChangedRecords();
    if (!WriteRuns(changed, records)) {
        // Whatever was written goes back from the copies as read.
        // The runs cover unchanged records between the changed ones too: all are put back.
        std::vector<VectorRecord> old(records.size());
        if (!changed.empty())
            for (int64_t i = changed.front(); i <= changed.back(); ++i)
                old[size_t(i)] = DecodeVectorRecord(before_.data() + size_t(i) * kVectorRecordSize);
        (void)WriteRuns(changed, old);
        FlushVectorWorkFile();
        return -1;
    }
    FlushVectorWorkFile();
    for (size_t i = 0; i < texts.size(); ++i)
        if (!(texts[i] == textsBefore_[i]) || !SameInk(inkBoxes[i], inkBefore_[i])) {
            TextStrings.TextStringTable[i] = texts[i];
            TextStrings.TextInkBoxTable[i] = inkBoxes[i];
        }
    WorkingRaster.BitMapInfo.bmiHeader.biWidth = canvasWidth;
    // A top-down header keeps its sign.
    WorkingRaster.BitMapInfo.bmiHeader.biHeight = canvasTopDown_ ? -canvasHeight : canvasHeight;
    return 0;
}

void PassProgress::Step() {
    if (given < 10) ShowProgressStep(1), ++given;
}

} // namespace vector_edit
