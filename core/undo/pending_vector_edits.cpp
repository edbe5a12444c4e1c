// The pending vector edits: what the next UnDo takes back, and how it is applied.
#include "core/undo/pending_vector_edits.h"

#include "core/raster/state.h"
#include "core/undo/state.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_work_file.h"
#include "services/services.h"

#include <cstdlib>

namespace {

// Remembers which vector and text records the pending edits touched, and applies that list to take
// them back. Deletions are listed by position alone, other changes by position and a copy of the
// record, both in PendingUndoStore; a full list is filed through StoreVectorUndo and the step goes
// on. Undoing flips the type sign of the listed entities and writes the copies back over their
// records. Positions are byte offsets in the vector work file, so editing and appending depend on
// where that file stands when they are called.
constexpr int64_t kRecordBytes = static_cast<int64_t>(kVectorRecordSize);

int SignOf(int v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}
// A sign of 0 lets both live and deleted records through; otherwise it must be 1 or -1 to match
// the value's own sign.
bool SignPasses(int sign, int value) {
    return sign == 0 || SignOf(value) == sign;
}

// A full list files the store at once; the files that follow belong to the same step.
void FileIfFull(platform::ui::WindowHandle window, int32_t count, int32_t capacity) {
    // When filing fails the count stays unnumbered and the list may still be full, which is why
    // the callers test the count again before writing a slot.
    if (count < capacity) return;
    if (StoreVectorUndo(window) == 0) {
        UndoFiles.UndoOverflowCount += 1;
        UndoFiles.UndoContinuation = UndoFiles.UndoOverflowCount;
    }
}

// An arc record with a nonzero y2 belongs to the entity before it even when its part is 1; abs
// makes this hold for deleted arcs too.
bool IsChainArcPiece(const VectorRecord& r) {
    return std::abs(r.type) == kVectorArc && r.y2 != 0.0;
}

// Toggles the entity whose first record lies at position: it and its continuation records of the
// same sign change between live and deleted.
// Positions read from an undo file are trusted only when they name a record of the work file.
bool IsRecordPosition(int64_t position) {
    return position >= 0 && position % kRecordBytes == 0 &&
           position / kRecordBytes < VectorWorkFileRecordsOnDisk();
}

// The sign of type tells live from deleted, so negating it deletes or revives, and a second call
// on the same position undoes the first.
void ToggleEntityAt(int64_t position) {
    if (!IsRecordPosition(position)) return;
    SeekVectorWorkFile(position);
    if (ReadNextVectorRecord() != 0) return;
    VectorRecord r = VectorStore.VectorRecordBuffer;
    // Taken before the negation, because the continuation records on disk still carry the old sign
    // and are compared with it.
    const int sign = SignOf(r.type);
    r.type = static_cast<int16_t>(-r.type);
    r.mark = kMarkPlain;
    if (WriteVectorRecordAtPosition(position, r) != 0) return;
    for (;;) {
        // Reading moves the file past the record, so its start is noted first for writing it back.
        // The loop relies on the write leaving the file just behind the record.
        const int64_t at = TellVectorWorkFile();
        if (ReadNextVectorRecord() != 0) break;
        VectorRecord n = VectorStore.VectorRecordBuffer;
        // The entity ends at a record of the other sign, or at one with part 1 that is not an arc
        // piece, which starts the next entity.
        if (SignOf(n.type) != sign || !(n.part != 1 || IsChainArcPiece(n))) break;
        n.type = static_cast<int16_t>(-n.type);
        n.mark = kMarkPlain;
        if (WriteVectorRecordAtPosition(at, n) != 0) break;
    }
}

// Gives a restored first record's colour back to its continuation records.
void RestoreContinuationColours(int64_t position, const VectorRecord& copy) {
    SeekVectorWorkFile(position + kRecordBytes);
    for (;;) {
        const int64_t at = TellVectorWorkFile();
        if (ReadNextVectorRecord() != 0) break;
        VectorRecord n = VectorStore.VectorRecordBuffer;
        const bool deletedArcPiece = n.type == -kVectorArc && n.y2 != 0.0;
        if (!(n.part != 1 || deletedArcPiece)) break;
        // Only the colour and the mark are replaced; type, part and coordinates stay as the work
        // file holds them.
        n.red = copy.red, n.green = copy.green, n.blue = copy.blue, n.colorIndex = copy.colorIndex;
        n.mark = kMarkPlain;
        if (WriteVectorRecordAtPosition(at, n) != 0) break;
    }
}

} // namespace

void KeepPendingVectorCopy(platform::ui::WindowHandle window, int64_t position, const VectorRecord& copy) {
    if (!VectorWorkFileOpen()) return;
    PendingUndoStoreState& p = PendingUndoStore;
    // A store that could not be filed when it filled takes nothing more rather than overflow.
    if (p.SavedCount >= kPendingUndoCapacity) FileIfFull(window, p.SavedCount, kPendingUndoCapacity);
    if (p.SavedCount >= kPendingUndoCapacity) return;
    p.SavedPositions[static_cast<size_t>(p.SavedCount)] = position;
    p.SavedCopies[static_cast<size_t>(p.SavedCount)] = copy;
    p.SavedCount += 1;
    // Filing as soon as the last slot is taken lets the next call normally start with room.
    FileIfFull(window, p.SavedCount, kPendingUndoCapacity);
    EnableVectorUndoCommands();
}

// No copy is needed here: flipping the sign of the record's type takes the edit back, and the
// continuation records are found from the first one.
void KeepPendingVectorPosition(platform::ui::WindowHandle window, int64_t position) {
    if (!VectorWorkFileOpen()) return;
    PendingUndoStoreState& p = PendingUndoStore;
    if (p.DeletedCount >= kPendingUndoCapacity) FileIfFull(window, p.DeletedCount, kPendingUndoCapacity);
    if (p.DeletedCount >= kPendingUndoCapacity) return;
    p.DeletedPositions[static_cast<size_t>(p.DeletedCount)] = position;
    p.DeletedCount += 1;
    FileIfFull(window, p.DeletedCount, kPendingUndoCapacity);
    EnableVectorUndoCommands();
}

// The buffer must hold the record that starts at the current file position, because the changed
// record is written back there; a caller that has just read it must seek back first. Returns 1
// when the record was deleted, otherwise 0.
int EditCurrentVectorRecord() {
    const VectorAreaToolsState& tool = VectorAreaTools;
    VectorRecord r = VectorStore.VectorRecordBuffer;
    const int64_t p = TellVectorWorkFile();
    auto deleteRecord = [&] {
        r.type = static_cast<int16_t>(-r.type);
        r.mark = kMarkPlain;
        (void)WriteVectorRecordAtPosition(p, r);
        FlushVectorWorkFile();
        return 1;
    };
    const bool anyTool = tool.Erase || tool.PickColor || tool.ChangeWidth || tool.ChangeColor || tool.Select;
    // Without a tool the record is deleted at once, with no entry in the pending store and no
    // update of the last edited or visited record.
    if (!anyTool) return deleteRecord();

    const int32_t drawIndex = DrawColourFilter.DrawColorIndex;
    // A colour change alone counts only with index 999 or 0 to 255; with 300, say, nothing is
    // copied or written.
    const bool colourTool = tool.PickColor || tool.ChangeWidth ||
                            (tool.ChangeColor && (drawIndex == 999 || (drawIndex >= 0 && drawIndex <= 255)));
    if (tool.Erase) {
        // Continuation records are not listed, since ToggleEntityAt would otherwise flip them
        // twice and leave them unchanged.
        if (r.part == 1) KeepPendingVectorPosition(Shell.MainWindowHandle, p);
    } else if (colourTool) {
        if (r.part == 1) {
            // The copy is taken before width and colour change, so it holds the old values. The 1
            // in reserved tells the undo to pass the colour on to the continuation records.
            r.reserved = 1;
            KeepPendingVectorCopy(Shell.MainWindowHandle, p, r);
        }
        if (tool.ChangeWidth) r.width = VectorDrawingState.VectorPenWidth;
        // With both flags set the colour flows the other way: the record's colour becomes the
        // drawing colour and the record keeps its own.
        if (tool.ChangeColor && tool.PickColor) {
            const platform::gdi::ColorRef c = platform::gdi::Rgb(
                static_cast<uint8_t>(r.red), static_cast<uint8_t>(r.green), static_cast<uint8_t>(r.blue));
            PixelAccess.ActiveColor24 = c;
            DrawColourFilter.DrawColorCustom = c;
            DrawColourFilter.DrawColorIndex = 999;
            PixelAccess.ActiveColorIndex = 999;
        } else if (tool.ChangeColor) {
            const platform::gdi::ColorRef c = DrawColourFilter.DrawColorCustom;
            r.red = platform::gdi::GetRValue(c), r.green = platform::gdi::GetGValue(c),
            r.blue = platform::gdi::GetBValue(c);
            r.colorIndex = static_cast<int16_t>(drawIndex);
        }
        (void)WriteVectorRecordAtPosition(p, r);
        FlushVectorWorkFile();
    } else if (tool.Select) {
        // Negating the mark makes selection a toggle, so visiting the same record twice restores
        // it.
        r.mark = static_cast<int16_t>(-r.mark);
        (void)WriteVectorRecordAtPosition(p, r);
        FlushVectorWorkFile();
    }
    // Continuation records update only the last visited record, so the last edited one is always
    // an entity's first record.
    if (r.part == 1) PendingUndoStore.LastEditedRecord = r;
    PendingUndoStore.LastVisitedRecord = r;
    if (tool.Erase) {
        // Deletion comes after the two records above are kept, so they hold the type with its sign
        // from before the erase.
        SeekVectorWorkFile(p);
        return deleteRecord();
    }
    return 0;
}

int UndoPendingVectorEdits() {
    PendingUndoStoreState& p = PendingUndoStore;
    if (p.PendingEditsValid != 1) return 0;
    for (int32_t i = 0; i < p.DeletedCount; ++i)
        ToggleEntityAt(p.DeletedPositions[static_cast<size_t>(i)]);
    p.DeletedCount = 0;
    // Newest first: if one record was saved in slots 0 and 3, slot 0 is written last and its
    // oldest state wins.
    for (int32_t i = p.SavedCount - 1; i >= 0; --i) {
        VectorRecord copy = p.SavedCopies[static_cast<size_t>(i)];
        const int64_t position = p.SavedPositions[static_cast<size_t>(i)];
        const bool colourCopy = copy.reserved == 1;
        copy.mark = kMarkPlain;
        if (colourCopy) copy.reserved = 0;
        // A negative position means the copy has no place in the file, so it is appended, and
        // counted only when the write succeeds.
        if (position < 0) {
            SeekVectorWorkFileEnd();
            if (WriteVectorRecordAtPosition(TellVectorWorkFile(), copy) == 0)
                VectorStore.VectorRecordCount += 1;
            continue;
        }
        if (!IsRecordPosition(position) || WriteVectorRecordAtPosition(position, copy) != 0) continue;
        if (colourCopy && copy.part == 1) RestoreContinuationColours(position, copy);
    }
    p.SavedCount = 0;
    RewindVectorWorkFile();
    // Vector and text edits share this flag, so it falls only when both halves are empty;
    // whichever undo runs second clears it.
    if (p.TextIndexCount == 0 && p.TextEntryCount == 0) p.PendingEditsValid = 0;
    return 0;
}

int UndoPendingTextEdits() {
    PendingUndoStoreState& p = PendingUndoStore;
    if (p.PendingEditsValid != 1) return 0;
    // TextStringLast is the last used index, not a count, so it is itself valid.
    auto validIndex = [](int32_t index) { return index >= 0 && index <= TextStrings.TextStringLast; };
    for (int32_t i = 0; i < p.TextIndexCount; ++i) {
        const int32_t index = p.TextIndexes[static_cast<size_t>(i)];
        if (!validIndex(index)) continue;
        TextStringRecord& t = TextStrings.TextStringTable[static_cast<size_t>(index)];
        // The sign of Length plays the part that type plays for vectors: 5 becomes -5 with the
        // selected mark, and -5 becomes 5 with the plain mark.
        t.Length = -t.Length;
        t.Mark = t.Length >= 0 ? kMarkPlain : kTextMarkSelected;
    }
    p.TextIndexCount = 0;
    for (int32_t i = 0; i < p.TextEntryCount; ++i) {
        const int32_t index = p.TextEntryIndexes[static_cast<size_t>(i)];
        if (!validIndex(index)) continue;
        TextStringRecord& t = TextStrings.TextStringTable[static_cast<size_t>(index)];
        // Everything but OriginZ comes from the saved entry; the table's present OriginZ is
        // carried over.
        const double z = t.OriginZ;
        t = p.TextEntries[static_cast<size_t>(i)];
        t.OriginZ = z;
    }
    p.TextEntryCount = 0;
    if (p.DeletedCount == 0 && p.SavedCount == 0) p.PendingEditsValid = 0;
    return 0;
}

// Files the earlier edits first, then collects matching records with their new mark and type as
// pending copies. Neither the work file's records nor the text table is written here; the two undo
// routines above are what write such copies in place.
int ChangeEntityMarksWithUndo(platform::ui::WindowHandle window, platform::gdi::DcHandle, int firstVector,
                              int firstText, int16_t mark, int sign, int16_t newMark, int typeChange) {
    if (!VectorWorkFileOpen()) return 0;
    (void)StoreVectorUndo(window);
    UndoFiles.UndoOverflowCount = 0;
    PendingUndoStoreState& p = PendingUndoStore;
    auto fileFullStore = [&] {
        if (StoreVectorUndo(window) == 0) {
            UndoFiles.UndoOverflowCount += 1;
            UndoFiles.UndoContinuation = UndoFiles.UndoOverflowCount;
        }
    };
    if (firstVector >= 0) {
        // firstVector is a record index, turned into a byte offset in 64 bits; a negative one
        // skips the vectors, as a negative firstText skips the texts.
        SeekVectorWorkFile(firstVector * kRecordBytes);
        for (;;) {
            const int64_t position = TellVectorWorkFile();
            if (ReadNextVectorRecord() != 0) break;
            VectorRecord r = VectorStore.VectorRecordBuffer;
            if (!SignPasses(sign, r.type) || r.mark != mark) continue;
            r.mark = newMark;
            r.type = ApplyTypeChange(typeChange, r.type);
            if (p.SavedCount >= kPendingUndoCapacity) break; // full and could not be filed
            p.SavedPositions[static_cast<size_t>(p.SavedCount)] = position;
            p.SavedCopies[static_cast<size_t>(p.SavedCount)] = r;
            p.SavedCount += 1;
            // Filing restarts the list within this step: the first full list gets continuation
            // number 1, the second 2.
            if (p.SavedCount >= kPendingUndoCapacity) fileFullStore();
        }
    }
    if (firstText >= 0) {
        for (int i = firstText; i <= TextStrings.TextStringLast; ++i) {
            TextStringRecord t = TextStrings.TextStringTable[static_cast<size_t>(i)];
            if (!SignPasses(sign, t.Length) || t.Mark != mark) continue;
            t.Mark = newMark;
            t.Length = ApplyLengthChange(typeChange, t.Length);
            if (p.TextEntryCount >= kPendingTextCapacity) break; // full and could not be filed
            p.TextEntryIndexes[static_cast<size_t>(p.TextEntryCount)] = i;
            p.TextEntries[static_cast<size_t>(p.TextEntryCount)] = t;
            p.TextEntryCount += 1;
            DeleteCharsInAreaIfInstalled(t.BoxLeft, t.BoxTop, t.BoxRight, t.BoxBottom, 0);
            // The slots hold 4096; filing at 4096 keeps every copy in bounds.
            if (p.TextEntryCount >= kPendingTextCapacity) fileFullStore();
        }
    }
    EnableVectorUndoCommands();
    UndoFiles.UndoOverflowCount = 0;
    return 0;
}

// The file must already stand where the new entity will begin, since that position is what gets
// remembered.
void CheckpointVectorUndo(platform::ui::WindowHandle window) {
    const VectorToolContextState& tools = VectorToolContext;
    if (tools.AreaEditToolActive == 1 || tools.ChangeColorToolActive == 1) return;
    const bool editing = tools.VectorEditMode == 1 && tools.ModifyToolActive == 0;
    if (editing) (void)StoreVectorUndo(window);
    UndoFiles.PendingAppendPosition = TellVectorWorkFile();
    UndoFiles.PendingAppendPositionValid = 1;
    EnableVectorUndoCommands();
    // While editing, the append position becomes the only entry of the deleted list, so undoing
    // flips the new live entity to deleted. Otherwise it stays in UndoFiles.
    if (editing && UndoFiles.PendingAppendPositionValid == 1) {
        PendingUndoStore.DeletedCount = 1;
        PendingUndoStore.DeletedPositions[0] = UndoFiles.PendingAppendPosition;
        PendingUndoStore.SavedCount = 0;
        UndoFiles.PendingAppendPosition = -1;
        UndoFiles.PendingAppendPositionValid = 0;
    }
}

int AppendVectorWithUndo(int16_t type, double x1, double y1, double x2, double y2, int16_t part) {
    // Must come before the checkpoint, which takes the current file position as the start of the
    // appended record.
    SeekVectorWorkFileEnd();
    CheckpointVectorUndo(Shell.MainWindowHandle);
    return AppendVectorRecord(type, x1, y1, x2, y2, part);
}

// Adds further entities to the step: after three appends slots 0 to 2 are filled, and one undo
// flips all three.
void KeepAppendInPendingStep(int64_t position) {
    PendingUndoStoreState& p = PendingUndoStore;
    // Only a step the checkpoint opened for appended entities, and never past its slots.
    if (p.DeletedCount < 1 || p.SavedCount != 0 || p.DeletedCount >= kPendingUndoCapacity) return;
    p.DeletedPositions[static_cast<size_t>(p.DeletedCount)] = position;
    p.DeletedCount += 1;
}
