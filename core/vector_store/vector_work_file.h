// The vector work file "VECTFILE.DAT": one 152-byte record per entity piece, record n at byte
// 152 x n, walked through the shared VectorRecordBuffer; and AppendVectorRecord, the one way in
// which entities are created.
#pragma once

#include "core/vector_store/state.h"
#include "core/vector_store/vector_extents.h"
#include "core/vector_store/vector_record.h"

#include <cstdint>
#include <string>

// The full name of the work file in Shell.WorkDirectory.
[[nodiscard]] std::string VectorWorkFilePath();

// Closes and recreates the work file empty and empties the text tables; 0, or -1 (after the
// "Vectors Work File Error" message) when it cannot be created.
[[nodiscard]] int ResetVectorWorkFile();
// Closes the work file and, when removeFile is set, deletes it (closing a drawing, exit).
void CloseVectorWorkFile(bool removeFile);
[[nodiscard]] bool VectorWorkFileOpen();

// The stream position, in bytes. Appends go to the current position; callers seek to the end
// before a run of appends.
[[nodiscard]] int64_t TellVectorWorkFile();
void SeekVectorWorkFile(int64_t byteOffset);
void SeekVectorWorkFileEnd();
void RewindVectorWorkFile();
// Records the file holds (its size / 152).
[[nodiscard]] int64_t VectorWorkFileRecordsOnDisk();

// Reads record index into VectorRecordBuffer and leaves the position after it; -1 past the end,
// on a read error or with no work file (the buffer is then unchanged).
[[nodiscard]] int ReadVectorRecord(int64_t index);
// Reads the record at the current position (which must be on a record boundary); -1 at the end.
[[nodiscard]] int ReadNextVectorRecord();
// Reads the records first .. first + count - 1 into records with one read of the file instead of a
// small read a record (a pass over a run's records). The number read: all of them, or those before
// the file's end, a record cut short or a read error (records past them may have been written
// over); 0 with no work file. VectorRecordBuffer and the position end as the reads one by one leave
// them: the last record read, and after it; with none read both are as they were.
[[nodiscard]] int64_t ReadVectorRecords(int64_t first, VectorRecord* records, int64_t count);
// Writes VectorRecordBuffer (or record) over record index and flushes; -1 after the
// "Vectors Work File Error" message when the write fails, and the record on disk is as before.
[[nodiscard]] int WriteVectorRecord(int64_t index);
[[nodiscard]] int WriteVectorRecord(int64_t index, const VectorRecord& record);
void FlushVectorWorkFile();
// Writes count records over the records first .. first + count - 1, which must all exist, with one
// write and one flush (a pass that moves many records puts them back at once). 0; -1 when the
// range is not in the file (nothing written), or after the "Vectors Work File Error" message when
// the write fails, and the records on disk are then as before.
[[nodiscard]] int WriteVectorRecords(int64_t first, const VectorRecord* records, int64_t count);
// The same for records already encoded: bytes holds count x 152 bytes, and previous the bytes the
// file holds there now (the caller has them), which are written back when the write fails.
[[nodiscard]] int WriteVectorRecordBytes(int64_t first, const uint8_t* bytes, int64_t count, const uint8_t* previous);
// Changes whenever the work file is created, closed, written or cut back through this file's
// functions (never back to an earlier value); with the file's size it tells a reader that keeps
// decoded records whether they still stand.
[[nodiscard]] uint64_t VectorWorkFileChangeStamp();
// Writes record at a byte position (a multiple of 152) and leaves the position after it.
[[nodiscard]] int WriteVectorRecordAtPosition(int64_t position, const VectorRecord& record);

// Cuts the work file back to its first count records (count not above the records it holds),
// leaves the stream at the new end and sets VectorRecordCount to count; 0, or -1 when the file
// could not be cut (nothing changed).
[[nodiscard]] int CutVectorWorkFile(int64_t count);

// Builds one record in VectorRecordBuffer from the drawing state and writes it at the current
// position; VectorRecordCount + 1. 0, or -1 when the record could not be written: the message is
// shown, the file and the count stay as they were.
[[nodiscard]] int AppendVectorRecord(int16_t type, double x1, double y1, double x2, double y2, int16_t part);

// A long run of appends (a drawing read from a file): records at the end of the file go through
// the stream's buffer instead of one flushed write each, and the run is flushed once when it
// finishes. FinishVectorAppendRun is false when any write of the run failed (the message has been
// shown); the file and the record count are then as they were before the run began. A run begun
// inside another (an entity written whole during a vectorization run) is part of it: its finish
// flushes nothing, and a failure in it leaves the whole outer run to be cut back when that ends.
void BeginVectorAppendRun();
[[nodiscard]] bool FinishVectorAppendRun();
