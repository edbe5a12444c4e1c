/*
 * Applies the vector store's passes to the records marked kMarkSelected and keeps PendingUndoStore
 * in step with them. The frame round the selection consists of real records at the end of the work
 * file, so it moves with the selection but needs special care in the undo lists.
 * RecordSelectionUndo must run before a transform, as it saves the records in their present state.
 * Rotation and scale values reach the store's passes through VectorEdit, not as arguments.
 */
#include "vector_edit/selection_edit.h"

#include "core/geometry/geometry_types.h"
#include "core/undo/pending_vector_edits.h"
#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "vector_edit/drawing_transforms.h"
#include "vector_edit/state.h"

#include <cmath>

namespace vector_edit {

namespace {

constexpr double kPi = 3.1415926535897;

// The pending edit forgets the toggle of one position (a frame line that is gone already).
void ForgetToggle(int64_t position) {
    // Closes the gaps in place; the other positions keep their order.
    PendingUndoStoreState& p = PendingUndoStore;
    int32_t kept = 0;
    for (int32_t i = 0; i < p.DeletedCount; ++i)
        if (p.DeletedPositions[size_t(i)] != position) p.DeletedPositions[size_t(kept++)] = p.DeletedPositions[size_t(i)];
    p.DeletedCount = kept;
}

} // namespace

ExtentsBox SelectedEntitiesBox(platform::gdi::DcHandle dc) {
    ExtentsBox box;
    GetVectorExtents(&box, dc, 0, 0, kMarkSelected, 1, 0);
    return box;
}

ExtentsBox SelectionFrameBox(platform::gdi::DcHandle dc) {
    ExtentsBox box;
    // With fewer than four records the start is held at 0 instead of going negative.
    const int first = int(std::max<int64_t>(0, int64_t(VectorStore.VectorRecordCount) - 4));
    GetVectorExtents(&box, dc, first, -1, kMarkSelected, 1, 0);
    return box;
}

// An empty box gives the origin, so its unset limits never enter the mean.
PointD BoxCentre(const ExtentsBox& box) {
    if (IsEmptyExtents(box.minX, box.minY, box.maxX, box.maxY) == 1) return {0.0, 0.0};
    return {(box.minX + box.maxX) * 0.5, (box.minY + box.maxY) * 0.5};
}

void AppendSelectionFrame() {
    if (!VectorWorkFileOpen()) return;
    // The count before the append is the index of the first new line; multiplied by the record
    // size it becomes the byte position that the undo list holds.
    const int64_t first = VectorStore.VectorRecordCount;
    (void)AppendExtentsFrame();
    if (VectorStore.VectorRecordCount < first + 4) return;
    // The four lines are one entity: toggling the first deletes them all on UnDo.
    PendingUndoStoreState& p = PendingUndoStore;
    if (p.DeletedCount >= int32_t(p.DeletedPositions.size())) return;
    p.DeletedPositions[size_t(p.DeletedCount++)] = first * int64_t(kVectorRecordSize);
    p.PendingEditsValid = 1;
}

void DeleteSelectionFrame() {
    if (!VectorWorkFileOpen()) return;
    // The toggles go first, while the lines can still be found by type. A toggle left behind would
    // make UnDo bring a deleted frame back. Only part 1 is looked up because AppendSelectionFrame
    // files only that position.
    for (int64_t i = 0; ReadVectorRecord(i) == 0; ++i) {
        const VectorRecord& r = VectorStore.VectorRecordBuffer;
        if (r.type == kVectorFrameLine && r.part == 1) ForgetToggle(i * int64_t(kVectorRecordSize));
    }
    RewindVectorWorkFile();
    (void)DeleteVectorsOfType(4, kVectorFrameLine);
}

void DeleteCopySet(platform::gdi::DcHandle dc) {
    (void)ChangeEntityMarks(dc, 0, 0, kMarkPasteA, -1, 0, 0);
    (void)ChangeEntityMarks(dc, 0, 0, kMarkPasteB, -1, 0, 0);
    RewindVectorWorkFile();
}

int MakeCopySet(platform::gdi::DcHandle dc) {
    // The old set is released first, or its copies would share the mark with the new ones.
    DeleteCopySet(dc);
    const int copies = DuplicateMarkedEntities(dc, 0, 0, kMarkSelected, 1, kMarkPasteA, -1);
    FlushVectorWorkFile();
    RewindVectorWorkFile();
    return copies;
}

void RecordSelectionUndo(platform::ui::WindowHandle window, platform::gdi::DcHandle dc) {
    (void)ChangeEntityMarksWithUndo(window, dc, 0, 0, kMarkSelected, 1, kMarkPlain, 0);
    // The frame lines are the tool's, not the drawing's: UnDo must not bring them back as lines.
    PendingUndoStoreState& p = PendingUndoStore;
    // Positions and copies are parallel lists and are closed up together, so each image keeps its
    // own place in the file.
    int32_t kept = 0;
    for (int32_t i = 0; i < p.SavedCount; ++i) {
        if (p.SavedCopies[size_t(i)].type == kVectorFrameLine) continue;
        p.SavedPositions[size_t(kept)] = p.SavedPositions[size_t(i)];
        p.SavedCopies[size_t(kept)] = p.SavedCopies[size_t(i)];
        ++kept;
    }
    p.SavedCount = kept;
    p.PendingEditsValid = 1;
    RewindVectorWorkFile();
}

int RotateSelection(PointD centre, double degrees) {
    if (!std::isfinite(degrees)) return -1;
    // Takes off whole turns and keeps the sign: 450 becomes 90, -450 becomes -90, and 720 becomes
    // 0 and changes nothing.
    degrees -= std::trunc(degrees / 360.0) * 360.0;
    if (degrees == 0.0) return 0;
    VectorEditStateRecord& v = VectorEdit;
    // RotateVectors reads the angle from the shared state, so the previous value is put back after
    // the call.
    const double kept = v.RotationAngle;
    v.RotationAngle = degrees;
    const int result = RotateVectors(0, centre.x, centre.y, 0, 0, kMarkSelected, 1, 0);
    v.RotationAngle = kept;
    return result;
}

int ScaleSelection(PointD centre, double sx, double sy) {
    // Zero and negative factors are refused, so a selection can be neither flattened nor mirrored
    // here.
    if (!std::isfinite(sx) || !std::isfinite(sy) || !(sx > 0) || !(sy > 0)) return -1;
    if (sx == 1.0 && sy == 1.0) return 0;
    VectorEditStateRecord& v = VectorEdit;
    const double keptUniform = v.UniformScaleFactor, keptX = v.SelectionScaleFactors[0],
                 keptY = v.SelectionScaleFactors[1];
    // The uniform factor is cleared while the separate x and y factors are in use; all three are
    // restored afterwards.
    v.UniformScaleFactor = 0.0;
    v.SelectionScaleFactors[0] = sx;
    v.SelectionScaleFactors[1] = sy;
    const int result = ScaleVectors(0, centre.x, centre.y, 0, 0, kMarkSelected, 1, 0);
    v.UniformScaleFactor = keptUniform;
    v.SelectionScaleFactors[0] = keptX;
    v.SelectionScaleFactors[1] = keptY;
    return result;
}

int MoveSelection(double dx, double dy) {
    if (dx == 0.0 && dy == 0.0) return 0;
    return MoveVectors(0, 0, kMarkSelected, 1, dx, dy, 0);
}

double DraggedTurn(PointD centre, PointD from, PointD to) {
    const double a = std::atan2(from.y - centre.y, from.x - centre.x);
    const double b = std::atan2(to.y - centre.y, to.x - centre.x);
    double degrees = (b - a) * 180.0 / kPi;
    // Takes the short way round: from 170 to -170 degrees the difference is -340, which becomes a
    // turn of 20.
    if (degrees > 180.0) degrees -= 360.0;
    if (degrees < -180.0) degrees += 360.0;
    return degrees;
}

double DraggedScale(PointD centre, PointD from, PointD to) {
    const double d0 = std::hypot(from.x - centre.x, from.y - centre.y);
    const double d1 = std::hypot(to.x - centre.x, to.y - centre.y);
    // Either point on the centre gives 1.0, which avoids a division by zero and a scale of 0.
    // Distances of 50 and then 75 give 1.5.
    if (!(d0 > 1e-9) || !(d1 > 1e-9)) return 1.0;
    return d1 / d0;
}

} // namespace vector_edit
