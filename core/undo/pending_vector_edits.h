// The newest vector undo step in memory: recording deletions, appends and changed copies, the
// per-record edit of the area tools, the undo checkpoint before new vectors, and applying the step
// backwards to the work file and the text table.
#pragma once

#include "core/vector_store/vector_record.h"
#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <cstdint>

// Applies the active area tool to the record in VectorRecordBuffer, which lies at the current
// position; 1 when the record was deleted.
int EditCurrentVectorRecord();
void KeepPendingVectorCopy(platform::ui::WindowHandle window, int64_t position, const VectorRecord& copy);
void KeepPendingVectorPosition(platform::ui::WindowHandle window, int64_t position);
int UndoPendingVectorEdits();
int UndoPendingTextEdits();

// Keeps an undo copy, carrying newMark and the type change, of every selected record and text
// string; the file and the table are not changed.
int ChangeEntityMarksWithUndo(platform::ui::WindowHandle window, platform::gdi::DcHandle dc, int firstVector,
                              int firstText, int16_t mark, int sign, int16_t newMark, int typeChange);
// The undo checkpoint before new vectors are appended by hand.
void CheckpointVectorUndo(platform::ui::WindowHandle window);
// Seeks to the end, takes the checkpoint and appends; the result of AppendVectorRecord.
int AppendVectorWithUndo(int16_t type, double x1, double y1, double x2, double y2, int16_t part);
// A further entity, appended at position after AppendVectorWithUndo, is taken back by the same
// undo step (a shape drawn by hand as several entities).
void KeepAppendInPendingStep(int64_t position);
