#include "vector_edit/whole_drawing_edit.h"

#include "core/raster/state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/system/huge_pages.h"
#include "services/services.h"
#include "vector_edit/record_access.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <type_traits>

namespace vector_edit {

namespace {

bool SameInk(const TextInkBox& a, const TextInkBox& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A short gap of unchanged records is written over with its own bytes rather than sought past,
// and no single write holds more than a window, so that a pass over a large drawing writes in
// order. The file is read and compared a window at a time: besides the decoded records a pass
// keeps only two windows of bytes, which stay in the cache.
constexpr int64_t kGapWrittenOver = 64;
constexpr int64_t kWindow = 4096;
constexpr size_t kBytesPerRecord = kVectorRecordSize;

// The work file read from its start a window at a time, through a stream of its own.
class WindowReader {
public:
    WindowReader() : file_(std::fopen(VectorWorkFilePath().c_str(), "rb")), bytes_(size_t(kWindow) * kBytesPerRecord) {}
    ~WindowReader() {
        if (file_) std::fclose(file_);
    }
    WindowReader(const WindowReader&) = delete;
    WindowReader& operator=(const WindowReader&) = delete;

    // The next count records' bytes (count at most a window), or nullptr when they cannot be read.
    const uint8_t* Next(int64_t count) {
        if (!file_) return nullptr;
        const size_t size = size_t(count) * kBytesPerRecord;
        return std::fread(bytes_.data(), 1, size, file_) == size ? bytes_.data() : nullptr;
    }
    // Reads the next count records straight into out, which holds them as stored.
    bool NextInto(void* out, int64_t count) {
        const size_t size = size_t(count) * kBytesPerRecord;
        return file_ && std::fread(out, 1, size, file_) == size;
    }

private:
    std::FILE* file_;
    std::vector<uint8_t> bytes_;
};

// Compares one window of records with the bytes the file holds and lists those that differ.
void ChangedInWindow(const VectorRecord* records, const uint8_t* old, int64_t first, int64_t count,
                     uint8_t* encoded, std::vector<int64_t>& changed) {
    for (int64_t k = 0; k < count; ++k) {
        const VectorRecordBytes now = EncodeVectorRecord(records[k]);
        std::memcpy(encoded + size_t(k) * kBytesPerRecord, now.data(), kBytesPerRecord);
        if (std::memcmp(now.data(), old + size_t(k) * kBytesPerRecord, kBytesPerRecord) != 0) changed.push_back(first + k);
    }
}

// Where the bytes of the records written so far are kept, to put them back when a later write
// fails: in the records' own storage (they are not needed once written) when a record's object is
// its stored size, else beside them.
constexpr bool kOldBytesInPlace =
    sizeof(VectorRecord) == kVectorRecordSize && std::is_trivially_copyable_v<VectorRecord>;

struct WrittenRun {
    int64_t first, count;
    size_t kept; // where its old bytes sit in `kept` when they are not kept in place
};

} // namespace

bool WholeDrawingEdit::Load() {
    if (!VectorWorkFileOpen()) return false;
    FlushVectorWorkFile();
    fileStamp_ = VectorWorkFileChangeStamp();
    const int64_t count = RecordsToScan();
    records.clear();
    if (count > 0) {
        WindowReader reader;
        bool read = true;
        if (kVectorRecordIsStoredImage) {
            // The stored bytes are the records themselves.
            platform::system::ReserveLarge(records, size_t(count));
            records.resize(size_t(count));
            for (int64_t first = 0; first < count && read; first += kWindow)
                read = reader.NextInto(static_cast<void*>(&records[size_t(first)]), std::min(kWindow, count - first));
        } else {
            platform::system::ReserveLarge(records, size_t(count));
            for (int64_t first = 0; first < count && read; first += kWindow) {
                const int64_t n = std::min(kWindow, count - first);
                const uint8_t* bytes = reader.Next(n);
                read = bytes != nullptr;
                for (int64_t k = 0; read && k < n; ++k)
                    records.push_back(DecodeVectorRecord(bytes + size_t(k) * kBytesPerRecord));
            }
        }
        if (!read) {
            records.clear();
            return false;
        }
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

int WholeDrawingEdit::Commit() {
    const int64_t count = int64_t(records.size());
    if (count > 0) {
        // The comparison is with the file as it stands, which must be the file the records came from.
        if (VectorWorkFileChangeStamp() != fileStamp_) return -1;
        FlushVectorWorkFile();
        WindowReader reader;
        std::vector<uint8_t> encoded(size_t(kWindow) * kBytesPerRecord);
        std::vector<int64_t> changed;
        std::vector<WrittenRun> written;
        std::vector<uint8_t> kept;
        const auto oldBytesOf = [&](const WrittenRun& run) {
            return kOldBytesInPlace ? reinterpret_cast<const uint8_t*>(&records[size_t(run.first)]) : &kept[run.kept];
        };
        // Whatever was written goes back as it was read.
        const auto putBack = [&] {
            for (const WrittenRun& run : written)
                (void)WriteVectorRecordBytes(run.first, oldBytesOf(run), run.count, oldBytesOf(run));
            FlushVectorWorkFile();
            return -1;
        };
        for (int64_t first = 0; first < count; first += kWindow) {
            const int64_t n = std::min(kWindow, count - first);
            const uint8_t* old = reader.Next(n);
            if (!old) return putBack();
            changed.clear();
            ChangedInWindow(&records[size_t(first)], old, first, n, encoded.data(), changed);
            for (size_t i = 0; i < changed.size();) {
                size_t j = i + 1;
                while (j < changed.size() && changed[j] - changed[j - 1] <= kGapWrittenOver)
                    ++j;
                const int64_t from = changed[i], runCount = changed[j - 1] - from + 1;
                const size_t offset = size_t(from - first) * kBytesPerRecord, size = size_t(runCount) * kBytesPerRecord;
                if (WriteVectorRecordBytes(from, encoded.data() + offset, runCount, old + offset) != 0)
                    return putBack();
                WrittenRun run{from, runCount, kept.size()};
                if constexpr (kOldBytesInPlace)
                    std::memcpy(static_cast<void*>(&records[size_t(from)]), old + offset, size);
                else
                    kept.insert(kept.end(), old + offset, old + offset + size);
                written.push_back(run);
                i = j;
            }
        }
        FlushVectorWorkFile();
    }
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
