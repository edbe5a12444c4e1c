/*
 * Loads the whole drawing into memory, changes the copies and writes back the records that differ,
 * for three edits: exchanging solid and outline types, setting Z, and marking polygons with too
 * few edges as deleted. The first two work on the selection alone when there is one. They look for
 * it after loading and clear it in the copies before the commit, so that marks and results go out
 * together. The third takes no notice of the selection. The commit has to come last, because it
 * uses up the loaded records.
 */
#include "vector_edit/type_passes.h"

#include "core/vector_store/state.h"
#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "services/services.h"
#include "vector_edit/record_access.h"
#include "vector_edit/state.h"
#include "vector_edit/whole_drawing_edit.h"

#include <cmath>
#include <cstdlib>

namespace {

using vector_edit::WholeDrawingEdit;

// Some live record or text string is selected. The records are those the pass has read, so that
// a large drawing is not walked twice.
bool SelectionMode(const WholeDrawingEdit& edit) {
    for (const VectorRecord& r : edit.records)
        if (r.mark == kMarkSelected && r.type > 0) return true;
    // One selected text string is enough to count as a selection. A pass then finds no selected
    // live record and changes none, rather than taking the whole drawing.
    for (const TextStringRecord& t : edit.texts)
        if (t.Mark == kMarkSelected && t.Length > 0) return true;
    return false;
}

// The selection goes back to plain marks with the same write.
void ClearSelection(WholeDrawingEdit& edit) {
    VectorDrawingState.NewVectorMark = kMarkPlain;
    for (VectorRecord& r : edit.records)
        if (r.mark == kMarkSelected && r.type > 0 && vector_edit::PassesColourFilter(r)) r.mark = kMarkPlain;
    for (TextStringRecord& t : edit.texts) {
        // The colour filter takes a vector record, so the string's colour is put into an empty
        // one.
        VectorRecord colour;
        colour.red = t.Red, colour.green = t.Green, colour.blue = t.Blue;
        if (t.Mark == kMarkSelected && t.Length > 0 && vector_edit::PassesColourFilter(colour)) t.Mark = kMarkPlain;
    }
}

int Commit(WholeDrawingEdit& edit) {
    return edit.Commit() == 0 ? 0 : -1;
}

} // namespace

int SwapVectorTypes(int first) {
    if (!VectorWorkFileOpen()) return -1;
    WaitCursorScope wait;
    ShowStatusMessage("Swapping Vector Types...");
    ShowProgressStep(0);
    WholeDrawingEdit edit;
    if (!edit.Load()) return -1;
    const bool selection = SelectionMode(edit);
    const size_t n = edit.records.size();
    // With 100 records k is 11, which gives steps at 0, 11, 22 and so on to 99. Adding 10 before
    // the division keeps k at 1 for an empty store, so the modulo has no zero divisor.
    const size_t k = (size_t(VectorStore.VectorRecordCount) + 10) / 10;
    for (size_t i = size_t(std::max(first, 0)); i < n; ++i) {
        if (i % k == 0 || i + 1 == n) ShowProgressStep(1);
        VectorRecord& r = edit.records[i];
        if (selection && r.mark != kMarkSelected) continue;
        switch (r.type) {
        case kVectorCircle: r.type = kVectorCircleSolid; break;
        case kVectorCircleSolid: r.type = kVectorCircle; break;
        case kVectorPolyBezier: r.type = kVectorPolyBezierSolid; break;
        case kVectorPolyBezierSolid: r.type = kVectorPolyBezier; break;
        case kVectorPolygon:
            // A contour start gets back the part marker it had in the solid entity (the second
            // piece flag marks the first record of a contour). A polygon that was never solid
            // keeps its arrow size in that field, which is no part marker: its part stays.
            r.type = kVectorPolygonSolid;
            if (r.polyPieces != 0 && (r.arrowSize == 1.0 || r.arrowSize == 2.0)) r.part = int16_t(r.arrowSize);
            break;
        case kVectorPolygonSolid:
            r.type = kVectorPolygon;
            // The part marker has to be saved before the next line overwrites it. A second contour
            // with part 2 becomes an outline polygon of its own with part 1 and arrowSize 2.0;
            // swapping again reads the 2.0 and restores part 2.
            r.arrowSize = double(r.part);
            if (r.polyPieces != 0) r.part = 1;
            r.groupId = 0;
            r.groupStart = 0;
            break;
        default: break;
        }
    }
    if (selection) ClearSelection(edit);
    const int result = Commit(edit);
    ShowProgressStep(2);
    ShowProgressStep(0);
    return result;
}

int SetVectorZValue(int first) {
    if (!VectorWorkFileOpen()) return -1;
    WaitCursorScope wait;
    WholeDrawingEdit edit;
    if (!edit.Load()) return -1;
    const bool selection = SelectionMode(edit);
    const double z = VectorEdit.ZValue;
    for (size_t i = size_t(std::max(first, 0)); i < edit.records.size(); ++i) {
        VectorRecord& r = edit.records[i];
        if (selection && r.mark != kMarkSelected) continue;
        r.z1 = r.z2 = z;
    }
    if (selection) ClearSelection(edit);
    return Commit(edit);
}

int DeleteDegeneratePolygons() {
    if (!VectorWorkFileOpen()) return -1;
    WholeDrawingEdit edit;
    if (!edit.Load()) return -1;
    std::vector<VectorRecord>& records = edit.records;
    const size_t n = records.size();
    size_t i = 0;
    while (i < n) {
        const VectorRecord& head = records[i];
        if (!((head.type == kVectorPolygon || head.type == kVectorPolygonSolid) && head.part == 1)) {
            ++i;
            continue;
        }
        int edges = 0;
        size_t j = i;
        // The run is the head and every part 2 record after it, so the contours of one solid
        // polygon are counted together.
        do {
            const VectorRecord& r = records[j];
            if (r.type >= 0 && (std::fabs(r.x1 - r.x2) >= 1e-7 || std::fabs(r.y1 - r.y2) >= 1e-7)) ++edges;
            ++j;
        } while (j < n && records[j].part == 2);
        // Three edges, a triangle, are the least that stays. Deleting negates the type, which
        // keeps the record's position and the old type readable.
        if (edges < 3)
            for (size_t k = i; k < j; ++k)
                if (records[k].type > 0) records[k].type = int16_t(-records[k].type);
        i = j;
    }
    return Commit(edit);
}
