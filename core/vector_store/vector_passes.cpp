// The whole-drawing passes: one sequential sweep of the work file and of the text table each.
#include "core/vector_store/vector_passes.h"

#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

// Sweeps the whole drawing to mark, copy, find, delete, frame or count entities. Most passes
// select by mark and by the sign of a vector's type or a text's length, where a negative value
// means deleted and the magnitude survives. Vector records pass through the shared
// VectorStore.VectorRecordBuffer, so a pass that changes one works on a copy and writes it back or
// appends it; text strings are changed directly in their in-memory table. The vector half is
// skipped when no work file is open. Counts are returned, while VectorStatistics and
// DuplicateResult keep the details for later callers.
VectorStatisticsRecord VectorStatistics;
DuplicateResultState DuplicateResult;

namespace {

// 64-bit, so that index times size is computed in 64 bits: record 20,000,000 starts at byte
// 3,040,000,000, beyond a 32-bit int.
constexpr int64_t kRecordBytes = static_cast<int64_t>(kVectorRecordSize);

int SignOf(int v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}
bool SignPasses(int sign, int value) {
    return sign == 0 || SignOf(value) == sign;
}

// An index of -1 switches the filter off. Otherwise the three colour parts must match exactly; the
// entity's own colour index is not looked at.
bool ColourFilterPasses(int16_t red, int16_t green, int16_t blue) {
    if (DrawColourFilter.DrawColorIndex == -1) return true;
    const platform::gdi::ColorRef c = DrawColourFilter.DrawColorCustom;
    return red == platform::gdi::GetRValue(c) && green == platform::gdi::GetGValue(c) &&
           blue == platform::gdi::GetBValue(c);
}

// For a value of -7, typeChange 0 keeps -7, 1 gives 7, -1 gives -7, -2 gives 7 and -3 keeps -7. So
// -1 can be repeated without harm, while a second -2 undoes the first.
template <typename T> T ChangeSign(int typeChange, T value) {
    if (typeChange == 0 || typeChange < -2) return value;
    if (typeChange == -2) return static_cast<T>(-value);
    return static_cast<T>(typeChange * std::abs(static_cast<int>(value)));
}

} // namespace

int16_t ApplyTypeChange(int typeChange, int16_t type) {
    return ChangeSign<int16_t>(typeChange, type);
}
// Deleting a string of 12 characters with -1 stores -12, so the character count is still there
// when the sign is turned back.
int32_t ApplyLengthChange(int typeChange, int32_t length) {
    return ChangeSign<int32_t>(typeChange, length);
}

int ChangeEntityMarks(platform::gdi::DcHandle, int firstVector, int firstText, int16_t mark, int sign,
                      int16_t newMark, int typeChange) {
    int changed = 0;
    if (firstVector >= 0 && VectorWorkFileOpen()) {
        SeekVectorWorkFile(firstVector * kRecordBytes);
        for (;;) {
            // Taken before the read, which moves on, so that the changed record can overwrite its
            // own place.
            const int64_t position = TellVectorWorkFile();
            if (ReadNextVectorRecord() != 0) break;
            VectorRecord r = VectorStore.VectorRecordBuffer;
            if (!ColourFilterPasses(r.red, r.green, r.blue) || !SignPasses(sign, r.type) || r.mark != mark)
                continue;
            r.mark = newMark;
            r.type = ApplyTypeChange(typeChange, r.type);
            // The loop reads on without a seek, so it relies on the write leaving the position
            // just behind this record. A failed write ends the vector sweep uncounted, but the
            // text strings are still handled.
            if (WriteVectorRecordAtPosition(position, r) != 0) break;
            ++changed;
        }
        FlushVectorWorkFile();
    }
    if (firstText >= 0) {
        for (int i = firstText; i <= TextStrings.TextStringLast; ++i) {
            TextStringRecord& t = TextStrings.TextStringTable[static_cast<size_t>(i)];
            if (!ColourFilterPasses(t.Red, t.Green, t.Blue) || !SignPasses(sign, t.Length) || t.Mark != mark)
                continue;
            t.Mark = newMark;
            t.Length = ApplyLengthChange(typeChange, t.Length);
            ++changed;
        }
    }
    return changed;
}

int DuplicateMarkedEntities(platform::gdi::DcHandle, int firstVector, int firstText, int16_t mark, int sign,
                            int16_t newMark, int typeChange) {
    int copies = 0;
    if (firstVector >= 0 && VectorWorkFileOpen()) {
        // Just this combination of copy mode, mark, sign and type change gives the copies group
        // ids of their own; in other cases they keep the ids of their originals.
        const bool newGroups = VectorToolContext.SelectionCopyMode == -3 && mark == -1 && sign == 1 &&
                               newMark == -6 && typeChange == -1;
        // Fixed before the first append, so that copies which match the selection themselves are
        // not copied again.
        const int64_t stopAt = VectorWorkFileRecordsOnDisk();
        int32_t previousGroup = 0;
        bool firstFound = false;
        for (int64_t index = firstVector; index < stopAt; ++index) {
            // Read by index, because each append leaves the file position at the end.
            if (ReadVectorRecord(index) != 0) break;
            VectorRecord r = VectorStore.VectorRecordBuffer;
            if (!SignPasses(sign, r.type) || r.mark != mark) continue;
            if (!firstFound) {
                // The count before the first append is the index that copy will get: with 10
                // records, 0 to 9, it is record 10.
                DuplicateResult.FirstCopiedVector = VectorStore.VectorRecordCount;
                firstFound = true;
            }
            r.mark = newMark;
            r.type = ApplyTypeChange(typeChange, r.type);
            if (newGroups && r.groupId > 0) {
                // A run of records with one old id shares one new id. With the counter at 9, old
                // ids 5, 5, 7 become 10, 10, 11. previousGroup must take the old id before groupId
                // is overwritten, or the next comparison would fail.
                if (r.groupId != previousGroup) VectorStore.VectorGroupCounter += 1.0;
                previousGroup = r.groupId;
                r.groupId = static_cast<int32_t>(VectorStore.VectorGroupCounter);
            }
            SeekVectorWorkFileEnd();
            if (WriteVectorRecordAtPosition(TellVectorWorkFile(), r) != 0) break;
            VectorStore.VectorRecordCount += 1;
            ++copies;
        }
    }
    if (firstText >= 0) {
        const int32_t last = TextStrings.TextStringLast;
        bool firstFound = false;
        for (int i = firstText; i <= last; ++i) {
            // A copy by value, so the original keeps its mark and length. StoreOffset is copied
            // unchanged, so both strings refer to the same characters in the TextStore.
            TextStringRecord t = TextStrings.TextStringTable[static_cast<size_t>(i)];
            if (!SignPasses(sign, t.Length) || t.Mark != mark) continue;
            if (TextStrings.TextStringLast >= kTextStringLastMax) break; // a full table drops the rest
            if (!firstFound) {
                DuplicateResult.FirstCopiedText = TextStrings.TextStringLast + 1;
                firstFound = true;
            }
            t.Mark = newMark;
            t.Length = ApplyLengthChange(typeChange, t.Length);
            // Raising TextStringLast first makes it the index of the new slot; the ink box must go
            // to the same index, since the two tables run in parallel.
            const auto at = static_cast<size_t>(++TextStrings.TextStringLast);
            TextStrings.TextStringTable[at] = t;
            TextStrings.TextInkBoxTable[at] = TextStrings.TextInkBoxTable[static_cast<size_t>(i)];
            ++copies;
        }
    }
    return copies;
}

// Stops at the first match. The sign is compared exactly here, so 0 finds only a type or length of
// 0 and does not mean any sign.
int FindMarkedEntity(int firstVector, int firstText, int16_t mark, int sign) {
    if (firstVector >= 0 && VectorWorkFileOpen()) {
        SeekVectorWorkFile(firstVector * kRecordBytes);
        while (ReadNextVectorRecord() == 0) {
            const VectorRecord& r = VectorStore.VectorRecordBuffer;
            if (r.mark == mark && SignOf(r.type) == sign) return 1;
        }
    }
    if (firstText >= 0) {
        for (int i = firstText; i <= TextStrings.TextStringLast; ++i) {
            const TextStringRecord& t = TextStrings.TextStringTable[static_cast<size_t>(i)];
            if (t.Mark == mark && SignOf(t.Length) == sign) return 1;
        }
    }
    return 0;
}

int DeleteVectorsOfType(int, int16_t type) {
    if (!VectorWorkFileOpen()) return -1;
    FlushVectorWorkFile();
    RewindVectorWorkFile();
    int deleted = 0;
    for (int64_t visited = 0; visited <= VectorStore.VectorRecordCount; ++visited) {
        const int64_t position = TellVectorWorkFile();
        if (ReadNextVectorRecord() != 0) break;
        VectorRecord r = VectorStore.VectorRecordBuffer;
        if (r.type < 0 || r.type != type) continue;
        // Deleting negates the type in place, so no record moves and indexes stay valid. The mark
        // goes back to plain so that the deleted record does not remain selected.
        r.type = static_cast<int16_t>(-r.type);
        r.mark = kMarkPlain;
        if (WriteVectorRecordAtPosition(position, r) != 0) break;
        ++deleted;
    }
    RewindVectorWorkFile();
    SeekVectorWorkFileEnd();
    return deleted;
}

int AppendExtentsFrame() {
    ExtentsBox box;
    // Measured before the frame is appended, since the selected frame lines would otherwise count
    // themselves. The call moves the file position, which is set again below.
    GetVectorExtents(&box, {}, 0, 0, kMarkSelected, 1, 0);
    if (!VectorWorkFileOpen()) return 0;
    FlushVectorWorkFile();
    RewindVectorWorkFile();
    VectorDrawingState.NewVectorMark = kMarkSelected;
    // Each edge starts where the one before ends. A box from (10, 20) to (110, 70) gives (10,
    // 20)-(110, 20), (110, 20)-(110, 70), (110, 70)-(10, 70) and (10, 70)-(10, 20).
    const double edges[4][4] = {{box.minX, box.minY, box.maxX, box.minY},
                                {box.maxX, box.minY, box.maxX, box.maxY},
                                {box.maxX, box.maxY, box.minX, box.maxY},
                                {box.minX, box.maxY, box.minX, box.minY}};
    for (int i = 0; i < 4; ++i) {
        SeekVectorWorkFileEnd();
        // Part 1 opens the frame and part 2 continues it, which lets GetVectorExtents take the
        // four lines as one entity.
        if (AppendVectorRecord(kVectorFrameLine, edges[i][0], edges[i][1], edges[i][2], edges[i][3],
                               static_cast<int16_t>(i == 0 ? 1 : 2)) != 0)
            break;
    }
    // Reached after a failed append too, so later records do not inherit the selected mark.
    VectorDrawingState.NewVectorMark = kMarkPlain;
    FlushVectorWorkFile();
    RewindVectorWorkFile();
    return 0;
}

int CountVectorEntities(platform::gdi::DcHandle, int first) {
    VectorStatistics = {};
    VectorStatisticsRecord& s = VectorStatistics;
    if (VectorWorkFileOpen() && first >= 0) {
        // Held at 0 or more so that there is at least slot 0; a counter of 3 gives slots 0 to 3.
        const double counter = std::max(0.0, VectorStore.VectorGroupCounter);
        const auto groupSlots = static_cast<size_t>(counter) + 1;
        std::vector<int32_t> groups(groupSlots, 0);
        SeekVectorWorkFile(first * kRecordBytes);
        for (int64_t index = first; index < VectorStore.VectorRecordCount; ++index) {
            if (ReadNextVectorRecord() != 0) break;
            const VectorRecord& r = VectorStore.VectorRecordBuffer;
            if (r.type < 0) continue;
            // Entities of several records are counted at their first one, so their continuation
            // records add nothing.
            const bool head = r.part == 1;
            switch (r.type) {
            case kVectorLine:
                s.Line += 1;
                break;
            case kVectorCircle:
                s.Circle += 1;
                break;
            case kVectorArc:
                // Arcs with a non-zero y2 are pieces of a chain and are not counted as arcs.
                if (head && r.y2 == 0.0) s.Arc += 1;
                break;
            case kVectorPolyline:
                if (head) s.Polyline += 1;
                break;
            case kVectorPoint:
                s.Point += 1;
                break;
            case kVectorBezier:
                if (head) s.Bezier += 1;
                break;
            case kVectorArrowLine1:
            case kVectorArrowLine2:
            case kVectorArrowLine3:
                s.ArrowLine += 1;
                break;
            case kVectorDashLine:
                s.DashLine += 1;
                break;
            case kVectorDashDotLine:
                s.DashDotLine += 1;
                break;
            case kVectorHatchLine:
                s.HatchLine += 1;
                break;
            case kVectorDotLine:
                s.DotLine += 1;
                break;
            case kVectorCircleSolid:
                s.CircleSolid += 1;
                break;
            case kVectorPolygon:
                if (head) s.Polygon += 1;
                break;
            case kVectorPolygonTemplate:
                if (head) s.PolygonTemplate += 1;
                break;
            case kVectorPolygonSolid:
                // The conditional picks the field itself, so the addition goes to PolygonSolid for
                // 0 pieces and to PolyPolygonSolid otherwise.
                if (head) (r.polyPieces == 0 ? s.PolygonSolid : s.PolyPolygonSolid) += 1;
                break;
            case kVectorPolyBezier:
                if (head && r.polyPieces > 0) s.PolyBezier += 1;
                break;
            case kVectorPolyBezierSolid:
                if (head && r.polyPieces > 0) s.PolyBezierSolid += 1;
                break;
            case kVectorTextAreaBox:
                if (head) s.TextAreaBoxes += 1;
                break;
            default:
                break;
            }
            // Ids outside the counter (a negative or oversized id read from a file) fall into its
            // end slots rather than past the array.
            const int64_t id = std::clamp<int64_t>(r.groupId, 0, static_cast<int64_t>(groupSlots - 1));
            groups[static_cast<size_t>(id)] += 1;
        }
        // Counts the distinct ids in use, with id 0 as one of them: ids 0, 2, 2, 3 give 3.
        s.Groups = static_cast<double>(
            std::count_if(groups.begin(), groups.end(), [](int32_t n) { return n != 0; }));
    }
    // Raster objects and text strings are counted from their own tables in full, whatever first
    // is.
    s.RasterObjects = TextStrings.RasterObjectLast + 1;
    for (int i = 0; i <= TextStrings.TextStringLast; ++i)
        if (TextStrings.TextStringTable[static_cast<size_t>(i)].Length > 0) s.TextStrings += 1;
    // RasterObjects, TextAreaBoxes and Groups are reported but left out of the total.
    s.Total = s.TextStrings + s.Line + s.Circle + s.Arc + s.Polyline + s.Point + s.Bezier + s.ArrowLine +
              s.DashLine + s.DashDotLine + s.DotLine + s.HatchLine + s.CircleSolid + s.Polygon +
              s.PolygonTemplate + s.PolygonSolid + s.PolyPolygonSolid + s.PolyBezier + s.PolyBezierSolid;
    return static_cast<int>(s.Total);
}
