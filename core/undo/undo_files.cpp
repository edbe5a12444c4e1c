// The vector undo files and the rings of undo file numbers.
#include "core/undo/undo_files.h"

#include "core/settings/state.h"
#include "core/undo/state.h"
#include "core/vector_store/little_endian.h"
#include "core/vector_store/pending_undo_store.h"
#include "platform/system/atomic_file.h"
#include "platform/system/byte_reader.h"
#include "platform/system/directory.h"
#include "platform/ui/menu.h"
#include "resources/command_ids.h"
#include "services/services.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// Files the vector undo step held in PendingUndoStore, reads the newest one back, and manages the
// file numbers for raster undo as well. A store takes the next slot of the ring, writes that file
// and empties the memory; a restore steps the slot back, decodes and deletes the file and puts its
// content into PendingUndoStore. A step may span several files: UndoContinuation is written into
// the file, and only a file stored with 0 counts in VectorUndoSteps. GetVectorUndoCount adds the
// step in memory to that counter for the undo button.
constexpr const char* kUndoFileCaption = "Morvanta UnDo File Error";
// No vector undo file can be larger than a full store.
constexpr uint64_t kMaxVectorUndoFileBytes = 16u << 20;

UndoRing& RingOf(int kind) {
    return kind == kUndoRaster ? UndoFiles.RasterUndoRing : UndoFiles.VectorUndoRing;
}

void ShowUndoFileMessage(const std::string& path) {
    ShowMessage(FormatMessage("%s file has not been opened", path.c_str()), kUndoFileCaption);
}

// Writes 86 bytes: 14 for index, mark, offset and length, 64 for eight doubles and 8 for four
// colour values. DecodeTextEntry must read the fields in this same order.
void EncodeTextEntry(LittleEndianBuffer& out, int32_t index, const TextStringRecord& t) {
    out.I32(index);
    out.I16(t.Mark);
    out.I32(t.StoreOffset);
    out.I32(t.Length);
    out.F64(t.Angle);
    out.F64(t.Height);
    out.F64(t.BoxLeft); // the origin's x
    out.F64(t.OriginY);
    out.F64(t.BoxLeft);
    out.F64(t.BoxTop);
    out.F64(t.BoxRight);
    out.F64(t.BoxBottom);
    out.I16(t.Red);
    out.I16(t.Green);
    out.I16(t.Blue);
    out.I16(t.ColourIndex);
}

// The entry keeps the table entry's z, which the file does not carry.
TextStringRecord DecodeTextEntry(platform::system::ByteReader& in, int32_t* index,
                                 const TextStringRecord& base) {
    TextStringRecord t = base;
    *index = in.I32LE();
    t.Mark = in.I16LE();
    t.StoreOffset = in.I32LE();
    t.Length = in.I32LE();
    t.Angle = in.F64LE();
    t.Height = in.F64LE();
    (void)in.F64LE(); // origin x, the same as the box's left
    t.OriginY = in.F64LE();
    t.BoxLeft = in.F64LE();
    t.BoxTop = in.F64LE();
    t.BoxRight = in.F64LE();
    t.BoxBottom = in.F64LE();
    t.Red = in.I16LE();
    t.Green = in.I16LE();
    t.Blue = in.I16LE();
    t.ColourIndex = in.I16LE();
    return t;
}

bool CountFits(int32_t count, int32_t capacity) {
    return count >= 0 && count <= capacity;
}

} // namespace

void EnableCommand(unsigned id, bool enable) {
    if (!Shell.MainWindowHandle) return;
    (void)platform::ui::EnableMenuItem(platform::ui::GetMenu(Shell.MainWindowHandle), id,
                                       platform::ui::MF_BYCOMMAND |
                                           (enable ? platform::ui::MF_ENABLED : platform::ui::MF_GRAYED));
}

void NotifyUndoButton(bool enabled) {
    if (UndoHooks.UndoButtonChanged) UndoHooks.UndoButtonChanged(enabled);
}

// A setting outside 1 to 511 falls back to 511, so 0 and 600 both give 511. The limit keeps slot
// indexes inside Numbers, which has 512 entries with entry 0 unused.
int32_t UndoLevels() {
    const int levels = ApplicationDefaults.UndoLevels;
    return levels >= 1 && levels <= kMaxUndoLevels ? levels : kMaxUndoLevels;
}

// For the directory undo, the raster kind and number 7 the result is undo/~undoraster7.tmp.
// DeleteUndoFiles searches for the same name parts, so both must change together.
std::string UndoFilePath(int kind, int number) {
    std::string dir = Shell.UndoDirectory;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + (kind == kUndoRaster ? "~undoraster" : "~undovector") + std::to_string(number) + ".tmp";
}

// Slides a window of file numbers along. With 3 levels, slot 3 and the numbers 1, 2, 3, the next
// call deletes file 1, shifts the numbers to 2, 3, 4, keeps the slot at 3 and returns 4. Below the
// limit it only moves the slot on.
int TakeNextUndoSlot(int kind) {
    UndoRing& ring = RingOf(kind);
    const int32_t levels = UndoLevels();
    // An empty ring starts numbering from 1 again, which also sets up the numbers on first use.
    if (ring.Slot <= 0) {
        for (int32_t i = 1; i <= levels; ++i)
            ring.Numbers[static_cast<size_t>(i)] = static_cast<int16_t>(i);
        ring.Slot = 0;
    }
    ring.Slot += 1;
    if (ring.Slot > levels) {
        // This has to come before the shift, while Numbers[1] still names the oldest file.
        std::remove(UndoFilePath(kind, ring.Numbers[1]).c_str());
        for (int32_t i = 1; i <= levels; ++i)
            ring.Numbers[static_cast<size_t>(i)] += 1;
        ring.Slot = levels;
    }
    return ring.Numbers[static_cast<size_t>(ring.Slot)];
}

// With two filed steps, a pending one makes 3. If UndoContinuation is nonzero, the pending part
// belongs to a step already counted, and the result stays 2.
int GetVectorUndoCount() {
    const PendingUndoStoreState& p = PendingUndoStore;
    const bool pending =
        p.DeletedCount > 0 || p.SavedCount > 0 || p.TextIndexCount > 0 || p.TextEntryCount > 0;
    return UndoFiles.VectorUndoSteps + (UndoFiles.UndoContinuation == 0 && pending ? 1 : 0);
}

void EnableVectorUndoCommands() {
    EnableCommand(VectorUndoCommand, true);
    EnableCommand(UndoRasterCommand, false);
    NotifyUndoButton(true);
}

int StoreVectorUndo(platform::ui::WindowHandle) {
    PendingUndoStoreState& p = PendingUndoStore;
    const bool records = p.DeletedCount > 0 || p.SavedCount > 0;
    const bool texts = p.TextIndexCount > 0 || p.TextEntryCount > 0;
    if (!records && !texts) return -1;
    // The restore picks the sections to read by this kind: 1 for records, 2 for texts, 3 for both.
    // A step of two deletions and no copies has kind 1 and takes 32 bytes: flag, kind, count, two
    // 8-byte positions and a zero count.
    const int32_t kind = records && texts ? 3 : (records ? 1 : 2);

    LittleEndianBuffer out;
    out.I32(UndoFiles.UndoContinuation);
    out.I32(kind);
    if (records) {
        out.I32(p.DeletedCount);
        for (int32_t i = 0; i < p.DeletedCount; ++i)
            out.I64(p.DeletedPositions[static_cast<size_t>(i)]);
        out.I32(p.SavedCount);
        for (int32_t i = 0; i < p.SavedCount; ++i) {
            out.I64(p.SavedPositions[static_cast<size_t>(i)]);
            const VectorRecordBytes bytes = EncodeVectorRecord(p.SavedCopies[static_cast<size_t>(i)]);
            out.Bytes(bytes.data(), bytes.size());
        }
    }
    if (texts) {
        out.I32(p.TextIndexCount);
        for (int32_t i = 0; i < p.TextIndexCount; ++i)
            out.I32(p.TextIndexes[static_cast<size_t>(i)]);
        out.I32(p.TextEntryCount);
        for (int32_t i = 0; i < p.TextEntryCount; ++i)
            EncodeTextEntry(out, p.TextEntryIndexes[static_cast<size_t>(i)],
                            p.TextEntries[static_cast<size_t>(i)]);
    }

    const std::string path = UndoFilePath(kUndoVector, TakeNextUndoSlot(kUndoVector));
    if (!platform::system::WriteFileAtomically(path, out.Data().data(), out.Data().size())) {
        // The slot has moved on and this step is lost, but the store still holds it.
        ShowUndoFileMessage(path);
        return -1;
    }
    // Zero counts are what empties the store; the saved copies stay behind as stale data and must
    // not be read past the count.
    if (records) {
        p.DeletedCount = 0;
        p.SavedCount = 0;
        std::fill(p.SavedPositions.begin(), p.SavedPositions.end(), -1);
    }
    if (texts) {
        p.TextIndexCount = 0;
        p.TextEntryCount = 0;
        std::fill(p.TextIndexes.begin(), p.TextIndexes.end(), -1);
    }
    if (UndoFiles.UndoContinuation == 0) UndoFiles.VectorUndoSteps += 1;
    NotifyUndoButton(GetVectorUndoCount() > 0);
    UndoFiles.UndoContinuation = 0;
    return 0;
}

// Success replaces the whole step in memory, so that step must be filed or applied before the
// call.
int RestoreVectorUndo(platform::ui::WindowHandle) {
    UndoFiles.UndoContinuation = 0;
    UndoRing& ring = UndoFiles.VectorUndoRing;
    if (ring.Slot <= 0) return -1;
    const std::string path = UndoFilePath(kUndoVector, ring.Numbers[static_cast<size_t>(ring.Slot)]);
    ring.Slot -= 1;
    std::vector<uint8_t> bytes;
    if (!platform::system::ReadWholeFile(path, bytes, kMaxVectorUndoFileBytes)) {
        ShowUndoFileMessage(path);
        return -1;
    }

    // Decoded into a copy first, so a damaged file leaves the store as it was.
    PendingUndoStoreState next = PendingUndoStore;
    platform::system::ByteReader in(bytes);
    const int32_t continuation = in.I32LE();
    const int32_t kind = in.I32LE();
    bool ok = in.Ok() && kind >= 1 && kind <= 3;
    if (ok && (kind == 1 || kind == 3)) {
        next.DeletedCount = in.I32LE();
        // The count is checked before the loop indexes the arrays with it. A false ok also stops
        // the later loops, so the first failure ends the decoding.
        ok = in.Ok() && CountFits(next.DeletedCount, kPendingUndoCapacity);
        for (int32_t i = 0; ok && i < next.DeletedCount; ++i)
            next.DeletedPositions[static_cast<size_t>(i)] = static_cast<int64_t>(in.U64LE());
        next.SavedCount = ok ? in.I32LE() : 0;
        ok = ok && in.Ok() && CountFits(next.SavedCount, kPendingUndoCapacity);
        for (int32_t i = 0; ok && i < next.SavedCount; ++i) {
            next.SavedPositions[static_cast<size_t>(i)] = static_cast<int64_t>(in.U64LE());
            const uint8_t* record = in.Take(kVectorRecordSize);
            ok = record != nullptr;
            if (ok) next.SavedCopies[static_cast<size_t>(i)] = DecodeVectorRecord(record);
        }
    } else {
        // The copy started from the current store, so a section missing from the file has to be
        // emptied explicitly.
        next.DeletedCount = next.SavedCount = 0;
    }
    if (ok && (kind == 2 || kind == 3)) {
        next.TextIndexCount = in.I32LE();
        ok = in.Ok() && CountFits(next.TextIndexCount, kPendingTextCapacity);
        for (int32_t i = 0; ok && i < next.TextIndexCount; ++i)
            next.TextIndexes[static_cast<size_t>(i)] = in.I32LE();
        next.TextEntryCount = ok ? in.I32LE() : 0;
        ok = ok && in.Ok() && CountFits(next.TextEntryCount, kPendingTextCapacity);
        for (int32_t i = 0; ok && i < next.TextEntryCount; ++i) {
            int32_t index = -1;
            const TextStringRecord entry = DecodeTextEntry(in, &index, TextStringRecord{});
            next.TextEntryIndexes[static_cast<size_t>(i)] = index;
            next.TextEntries[static_cast<size_t>(i)] = entry;
        }
    } else {
        next.TextIndexCount = next.TextEntryCount = 0;
    }
    // Text entries are read without a check on each, so a file cut short among them is caught
    // here.
    ok = ok && in.Ok();
    std::remove(path.c_str());
    if (!ok) {
        ShowUndoFileMessage(path);
        return -1;
    }
    if (next.SavedCount > 0)
        VectorStore.VectorRecordBuffer = next.SavedCopies[static_cast<size_t>(next.SavedCount - 1)];
    PendingUndoStore = std::move(next);
    UndoFiles.UndoContinuation = continuation;
    // Only the part that raised the counter lowers it. A step filed in two parts with flags 0 and
    // 1 adds 1. Restoring the second part leaves the counter at 1; restoring the first takes it to
    // 0, and the pending step then counts instead, so the total stays 1.
    if (continuation == 0 && UndoFiles.VectorUndoSteps > 0) UndoFiles.VectorUndoSteps -= 1;
    NotifyUndoButton(GetVectorUndoCount() > 0);
    return 0;
}

int DeleteUndoFiles(platform::ui::WindowHandle, int kind) {
    // Memory is reset before the directory is looked at, so the undo state is empty even when the
    // call returns -1.
    if (kind == kUndoRaster) {
        UndoFiles.RasterUndoRing.Slot = 0;
        if (UndoHooks.ReleaseEditBuffer) UndoHooks.ReleaseEditBuffer();
        EnableCommand(UndoRasterCommand, false);
    } else {
        UndoFiles.VectorUndoRing.Slot = 0;
        UndoFiles.UndoContinuation = 0;
        UndoFiles.VectorUndoSteps = 0;
        PendingUndoStore.DeletedCount = PendingUndoStore.SavedCount = 0;
        PendingUndoStore.TextIndexCount = PendingUndoStore.TextEntryCount = 0;
        EnableCommand(VectorUndoCommand, false);
    }
    NotifyUndoButton(false);
    std::error_code error;
    if (Shell.UndoDirectory.empty() || !std::filesystem::is_directory(Shell.UndoDirectory, error)) {
        ShowMessage(Shell.UndoDirectory, "UnDo Directory Not Found", platform::ui::MB_OK);
        return -1;
    }
    WaitCursorScope wait;
    std::string dir = Shell.UndoDirectory;
    if (dir.back() != '/') dir += '/';
    const char* needle = kind == kUndoRaster ? "~undoraster" : "~undovector";
    // The pattern matches both kinds, and the needle spares the files of the other kind. Searching
    // the directory also finds files whose numbers are no longer in the ring.
    for (const std::string& file : platform::system::FindFiles(dir + "~undo*.tmp")) {
        const std::string name = std::filesystem::path(file).filename().string();
        if (name.find(needle) != std::string::npos) std::remove(file.c_str());
    }
    return 0;
}
