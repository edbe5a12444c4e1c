// The vector work file: creation, record reads and writes at explicit offsets, and the append of
// new records from the drawing state with grid snap and the arc rebuild of snapped file arcs.
#include "core/vector_store/vector_work_file.h"

#include "core/colour/aci_colour_table.h"
#include "core/geometry/primitives.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/endpoint_attachment.h"
#include "core/vector_store/text_table_state.h"
#include "platform/system/paths.h"
#include "platform/ui/menu.h"
#include "resources/command_ids.h"
#include "services/services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int64_t kRecordBytes = static_cast<int64_t>(kVectorRecordSize);

std::FILE* Stream() {
    return VectorStore.WorkFile.get();
}

// The state of an append run: the file's size as written through the buffer, and where the
// stream's own position stands (-1 when another read or write may have moved it).
struct AppendRunState {
    bool active = false;
    bool failed = false;
    int inner = 0; // runs begun inside this one; they end with it

    int64_t startSize = 0;
    int64_t startCount = 0;
    int64_t size = 0;
    int64_t streamAt = -1;
};
AppendRunState appendRun;

// Where the last read through this file left the stream. Records read one after another (a
// repaint, a count, a write-out) then come from the stream's buffer instead of a seek and a fresh
// read of the file each; any write, flush or truncation forgets it, since the buffer may no longer
// hold the file's bytes.
struct ReadRunState {
    std::FILE* stream = nullptr;
    int64_t next = -1;
};
ReadRunState readRun;

// Moves on with every creation, close, write and cut-back of the work file; never goes back, so a
// copy of the records taken under one value cannot be mistaken for a later file's.
uint64_t changeStamp = 1;

int64_t FileSize() {
    if (appendRun.active) return appendRun.size;
    std::FILE* f = Stream();
    if (!f) return 0;
    readRun = {};
    return std::max<int64_t>(platform::system::OpenFileSize(f), 0);
}

bool WriteBytesAt(int64_t position, const uint8_t* data, size_t size) {
    std::FILE* f = Stream();
    appendRun.streamAt = -1;
    readRun = {};
    ++changeStamp;
    if (fseeko(f, static_cast<off_t>(position), SEEK_SET) != 0) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size && std::fflush(f) == 0;
    if (!ok) std::clearerr(f);
    return ok;
}

bool ReadBytesAt(int64_t position, uint8_t* data, size_t size) {
    std::FILE* f = Stream();
    appendRun.streamAt = -1;
    // The stream is asked where it stands as well, in case something outside this file moved it.
    const bool continues = readRun.stream == f && readRun.next == position && ftello(f) == position;
    readRun = {};
    if (!continues && fseeko(f, static_cast<off_t>(position), SEEK_SET) != 0) return false;
    const bool ok = std::fread(data, 1, size, f) == size;
    if (!ok) {
        std::clearerr(f);
        return false;
    }
    readRun = {f, position + int64_t(size)};
    return true;
}

// Reads up to count whole records from position on; the number read. All read, the stream stands
// after them as after ReadBytesAt; a short read (the file's end, a record cut short, a read error)
// leaves no run to continue, so the next read seeks.
int64_t ReadRecordsAt(int64_t position, uint8_t* data, int64_t count) {
    std::FILE* f = Stream();
    appendRun.streamAt = -1;
    const bool continues = readRun.stream == f && readRun.next == position && ftello(f) == position;
    readRun = {};
    if (!continues && fseeko(f, static_cast<off_t>(position), SEEK_SET) != 0) return 0;
    const size_t size = size_t(count) * kVectorRecordSize;
    const size_t got = std::fread(data, 1, size, f);
    if (got != size) {
        std::clearerr(f);
        return int64_t(got / kVectorRecordSize);
    }
    readRun = {f, position + int64_t(size)};
    return count;
}

void ShowWorkFileMessage(const char* what) {
    ShowMessage2(VectorWorkFilePath(), what, "Vectors Work File Error");
}

// Writes one encoded record at a byte position. A failed write leaves the file as it was: an
// append is cut back to the old length, an overwrite gets its old bytes again.
bool WriteRecordAtNow(int64_t position, const VectorRecord& record) {
    const int64_t oldSize = FileSize();
    VectorRecordBytes previous{};
    const bool overwrites =
        position + kRecordBytes <= oldSize && ReadBytesAt(position, previous.data(), previous.size());
    const VectorRecordBytes bytes = EncodeVectorRecord(record);
    if (WriteBytesAt(position, bytes.data(), bytes.size())) return true;
    if (overwrites) {
        (void)WriteBytesAt(position, previous.data(), previous.size());
    } else if (FileSize() > oldSize) {
        std::fflush(Stream());
        std::clearerr(Stream());
        ++changeStamp;
        (void)platform::system::TruncateOpenFile(Stream(), oldSize);
    }
    ShowWorkFileMessage("Vectors Work File has not been written");
    return false;
}

// An append at the end during a run: written into the stream's buffer, flushed when the run ends.
bool AppendRecordInRun(int64_t position, const VectorRecord& record) {
    std::FILE* f = Stream();
    readRun = {};
    ++changeStamp;
    const VectorRecordBytes bytes = EncodeVectorRecord(record);
    const bool ok =
        (appendRun.streamAt == position || fseeko(f, static_cast<off_t>(position), SEEK_SET) == 0) &&
        std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (!ok) {
        std::clearerr(f);
        appendRun.failed = true;
        appendRun.streamAt = -1;
        ShowWorkFileMessage("Vectors Work File has not been written");
        return false;
    }
    appendRun.size = appendRun.streamAt = position + kRecordBytes;
    return true;
}

bool WriteRecordAt(int64_t position, const VectorRecord& record) {
    if (!Stream() || position < 0) return false;
    if (appendRun.active) {
        if (appendRun.failed) return false;
        if (position == appendRun.size) return AppendRecordInRun(position, record);
    }
    const bool written = WriteRecordAtNow(position, record);
    if (appendRun.active) {
        if (written)
            appendRun.size = std::max(appendRun.size, position + kRecordBytes);
        else
            appendRun.failed = true;
    }
    return written;
}

bool GridSnapApplies() {
    return VectorizationSettings.AlignToCurrentGrid == 1 && ApplicationDefaults.GridSnapSpacing > 0 &&
           VectorDrawingState.GridSnapOn == 1;
}

double SnapToGrid(double v) {
    const double s = ApplicationDefaults.GridSnapSpacing;
    return RoundHalfAway(v / s) * s;
}

void SnapCoordinates(int16_t type, int16_t part, double& x1, double& y1, double& x2, double& y2) {
    switch (type) {
    case kVectorLine:
    case kVectorPolyline:
    case kVectorPoint:
    case kVectorArrowLine1:
    case kVectorArrowLine2:
    case kVectorArrowLine3:
    case kVectorDashLine:
    case kVectorDashDotLine:
    case kVectorHatchLine:
    case kVectorDotLine:
    case kVectorPolygon:
    case kVectorPolygonTemplate:
    case kVectorPolygonSolid:
        x1 = SnapToGrid(x1), y1 = SnapToGrid(y1), x2 = SnapToGrid(x2), y2 = SnapToGrid(y2);
        break;
    case kVectorArc:
        if (part > 1) x1 = SnapToGrid(x1), y1 = SnapToGrid(y1), x2 = SnapToGrid(x2), y2 = SnapToGrid(y2);
        break;
    case kVectorBezier:
        if (part == 1) x1 = SnapToGrid(x1), y1 = SnapToGrid(y1);
        if (part == 2) x2 = SnapToGrid(x2), y2 = SnapToGrid(y2);
        break;
    default:
        break;
    }
}

void SetColour(VectorRecord& r, int16_t red, int16_t green, int16_t blue, int16_t index) {
    r.red = red, r.green = green, r.blue = blue, r.colorIndex = index;
}

void FillColour(VectorRecord& r) {
    using namespace platform::gdi;
    int32_t& index = PixelAccess.ActiveColorIndex;
    const ColorRef c24 = PixelAccess.ActiveColor24;
    const BitmapInfoHeader& header = WorkingRaster.BitMapInfo.bmiHeader;
    const bool rasterOpen = Shell.RasterOpen == 1;
    if (index == -3) return SetColour(r, 255, 255, 255, 0);
    if (index == -2) {
        const VectorColorValue& c = VectorDrawingState.ReplacementVectorColor;
        if (c.red == -1) return SetColour(r, 0, 0, 0, 0);
        return SetColour(r, c.red, c.green, c.blue, c.index);
    }
    if (index == -1) return SetColour(r, 0, 0, 0, 0);
    if (index == 999) return SetColour(r, GetRValue(c24), GetGValue(c24), GetBValue(c24), 0);
    if (index >= 0 && rasterOpen && header.biBitCount == 24 && WorkingRaster.ColorTable24 == 0)
        return SetColour(r, GetRValue(c24), GetGValue(c24), GetBValue(c24), 0);
    if (index >= 0 && WorkingRaster.ColorTable24 == 1 && static_cast<uint32_t>(index) < header.biClrUsed &&
        static_cast<size_t>(index) < WorkingRaster.BitMapInfo.bmiColors.size()) {
        const RgbQuad q = WorkingRaster.BitMapInfo.bmiColors[static_cast<size_t>(index)];
        return SetColour(r, q.rgbRed, q.rgbGreen, q.rgbBlue, static_cast<int16_t>(index));
    }
    if (index >= 0 && index <= 255 && (VectorDrawingState.VectorFileLoading == 1 || !rasterOpen)) {
        if (VectorDrawingState.CadColor0To7 == 1 && index == 7) index = 0;
        if (index == 7) {
            // Drawn in the paper's contrast colour, and keeping its index so that a DXF written
            // back says 7 again rather than white or black.
            const ColorRef paper = PixelAccess.PaperColor;
            const int32_t ink = AciSevenRgb(GetRValue(paper), GetGValue(paper), GetBValue(paper));
            return SetColour(r, static_cast<int16_t>((ink >> 16) & 0xFF), static_cast<int16_t>((ink >> 8) & 0xFF),
                             static_cast<int16_t>(ink & 0xFF), 7);
        }
        const int16_t* aci = AciColourTable[index];
        return SetColour(r, aci[0], aci[1], aci[2], static_cast<int16_t>(index));
    }
    // No colour of its own; the rest is written defined rather than left from the last record.
    SetColour(r, -1, 0, 0, static_cast<int16_t>(index >= -32768 && index <= 32767 ? index : 0));
}

void FillGroup(VectorRecord& r, int16_t type, int16_t part) {
    auto startGroup = [&] {
        VectorStore.VectorGroupCounter += 1.0;
        VectorStore.VectorGroupId = static_cast<int32_t>(VectorStore.VectorGroupCounter);
        r.groupStart = 1;
    };
    if (type >= kVectorArrowLine1 && type <= kVectorArrowLine3) {
        startGroup();
        r.arrowSize = VectorDrawingState.VectorArrowSize;
    } else if (type == kVectorCircleSolid) {
        startGroup();
    } else if (type == kVectorPolygonSolid) {
        if (VectorDrawingState.VectorFileLoading == 0 && part == 1) startGroup();
    } else if (type != kVectorHatchLine) {
        VectorStore.VectorGroupId = 0;
    }
    r.groupId = VectorStore.VectorGroupId;
    r.windingFill = VectorDrawingState.VectorFillWinding;
    r.polyPieces = VectorDrawingState.VectorPolyPieces;
}

// The circle through the snapped ends and the middle of the arc as it was read replaces the
// kept first record's centre and radius.
void RebuildSnappedFileArc(VectorRecord& second) {
    if (VectorStore.PendingArcPosition < 0) return;
    VectorRecord& first = VectorStore.PendingArcFirst;
    double mx = 0, my = 0, cx = 0, cy = 0, radius = 0;
    int direction = 0;
    if (GetArcPointAt(first.x1, first.y1, first.x2, second.x1, second.y1, second.x2, second.y2, &mx, &my,
                      0.5) != 0 ||
        CircleFromThreePoints(second.x1, second.y1, mx, my, second.x2, second.y2, &cx, &cy, &radius,
                              &direction) != 0) {
        // Collinear or coincident points give no circle; the arc keeps the centre it was read with.
        VectorStore.PendingArcPosition = -1;
        return;
    }
    first.x1 = cx, first.y1 = cy, first.x2 = radius;
    if (direction != 1) {
        std::swap(second.x1, second.x2);
        std::swap(second.y1, second.y2);
    }
    (void)WriteRecordAt(VectorStore.PendingArcPosition, first);
    VectorStore.PendingArcPosition = -1;
}

} // namespace

std::string VectorWorkFilePath() {
    // Reading "Defaults.ini" sets the full name; before that the work folder's is used.
    if (!ApplicationDefaults.VectorWorkFilePath.empty()) return ApplicationDefaults.VectorWorkFilePath;
    return Shell.WorkDirectory + "VECTFILE.DAT";
}

bool VectorWorkFileOpen() {
    return Stream() != nullptr;
}

int ResetVectorWorkFile() {
    appendRun = {};
    readRun = {};
    ++changeStamp;
    if (Stream()) {
        std::fflush(Stream());
        VectorStore.WorkFile.reset();
    }
    VectorStore.VectorRecordCount = 0;
    VectorStore.WorkFilePosition = 0;
    VectorStore.PendingArcPosition = -1;
    VectorStore.ColourLayerNames.clear();
    VectorStore.TextStyleNames.clear();
    ClearTextStringTable();
    VectorStore.WorkFile.reset(std::fopen(VectorWorkFilePath().c_str(), "w+b"));
    if (!Stream()) {
        ShowWorkFileMessage("Vectors Work File has not been opened");
        return -1;
    }
    std::rewind(Stream());
    if (Shell.MainWindowHandle)
        (void)platform::ui::EnableMenuItem(platform::ui::GetMenu(Shell.MainWindowHandle), OcrRunVectorCommand,
                                           platform::ui::MF_BYCOMMAND | platform::ui::MF_ENABLED);
    return 0;
}

void CloseVectorWorkFile(bool removeFile) {
    readRun = {};
    ++changeStamp;
    appendRun = {};
    VectorStore.WorkFile.reset();
    VectorStore.WorkFilePosition = 0;
    if (removeFile) std::remove(VectorWorkFilePath().c_str());
}

int64_t TellVectorWorkFile() {
    return VectorStore.WorkFilePosition;
}
void SeekVectorWorkFile(int64_t byteOffset) {
    VectorStore.WorkFilePosition = byteOffset < 0 ? 0 : byteOffset;
}
void SeekVectorWorkFileEnd() {
    VectorStore.WorkFilePosition = FileSize();
}
void RewindVectorWorkFile() {
    VectorStore.WorkFilePosition = 0;
}
int64_t VectorWorkFileRecordsOnDisk() {
    return FileSize() / kRecordBytes;
}

uint64_t VectorWorkFileChangeStamp() {
    return changeStamp;
}

void FlushVectorWorkFile() {
    readRun = {};
    if (Stream()) std::fflush(Stream());
}

int ReadNextVectorRecord() {
    if (!Stream()) return -1;
    VectorRecordBytes bytes{};
    if (!ReadBytesAt(VectorStore.WorkFilePosition, bytes.data(), bytes.size())) return -1;
    VectorStore.VectorRecordBuffer = DecodeVectorRecord(bytes.data());
    VectorStore.WorkFilePosition += kRecordBytes;
    return 0;
}

int64_t ReadVectorRecords(int64_t first, VectorRecord* records, int64_t count) {
    if (!Stream() || first < 0 || count <= 0 || records == nullptr) return 0;
    if (first > INT64_MAX / kRecordBytes) return 0;
    const int64_t position = first * kRecordBytes;
    count = std::min(count, (INT64_MAX - position) / kRecordBytes);
    int64_t read = 0;
    if (kVectorRecordIsStoredImage) {
        // A record's object is its stored bytes: the file is read straight into the records.
        read = ReadRecordsAt(position, reinterpret_cast<uint8_t*>(records), count);
    } else {
        std::vector<uint8_t> bytes;
        try {
            bytes.resize(size_t(count) * kVectorRecordSize);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        read = ReadRecordsAt(position, bytes.data(), count);
        for (int64_t i = 0; i < read; ++i)
            records[i] = DecodeVectorRecord(bytes.data() + size_t(i) * kVectorRecordSize);
    }
    if (read > 0) {
        VectorStore.VectorRecordBuffer = records[read - 1];
        VectorStore.WorkFilePosition = position + read * kRecordBytes;
    }
    return read;
}

int ReadVectorRecord(int64_t index) {
    if (index < 0) return -1;
    const int64_t saved = VectorStore.WorkFilePosition;
    VectorStore.WorkFilePosition = index * kRecordBytes;
    if (ReadNextVectorRecord() != 0) {
        VectorStore.WorkFilePosition = saved;
        return -1;
    }
    return 0;
}

int WriteVectorRecord(int64_t index, const VectorRecord& record) {
    if (index < 0 || !WriteRecordAt(index * kRecordBytes, record)) return -1;
    VectorStore.VectorRecordBuffer = record;
    VectorStore.WorkFilePosition = (index + 1) * kRecordBytes;
    return 0;
}

int WriteVectorRecord(int64_t index) {
    return WriteVectorRecord(index, VectorStore.VectorRecordBuffer);
}

int WriteVectorRecords(int64_t first, const VectorRecord* records, int64_t count) {
    if (count <= 0) return 0;
    if (!Stream() || first < 0 || records == nullptr || (appendRun.active && appendRun.failed)) return -1;
    const int64_t position = first * kRecordBytes;
    if (count > (INT64_MAX - position) / kRecordBytes || position + count * kRecordBytes > FileSize()) return -1;
    std::vector<uint8_t> bytes, previous;
    try {
        bytes.resize(size_t(count * kRecordBytes));
        previous.resize(bytes.size());
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (int64_t i = 0; i < count; ++i) {
        const VectorRecordBytes one = EncodeVectorRecord(records[i]);
        std::memcpy(bytes.data() + size_t(i * kRecordBytes), one.data(), one.size());
    }
    if (!ReadBytesAt(position, previous.data(), previous.size())) return -1;
    if (!WriteBytesAt(position, bytes.data(), bytes.size())) {
        (void)WriteBytesAt(position, previous.data(), previous.size());
        ShowWorkFileMessage("Vectors Work File has not been written");
        return -1;
    }
    VectorStore.VectorRecordBuffer = records[count - 1];
    VectorStore.WorkFilePosition = position + count * kRecordBytes;
    return 0;
}

int WriteVectorRecordBytes(int64_t first, const uint8_t* bytes, int64_t count, const uint8_t* previous) {
    if (count <= 0) return 0;
    if (!Stream() || first < 0 || bytes == nullptr || previous == nullptr || (appendRun.active && appendRun.failed))
        return -1;
    const int64_t position = first * kRecordBytes;
    if (count > (INT64_MAX - position) / kRecordBytes || position + count * kRecordBytes > FileSize()) return -1;
    const size_t size = size_t(count * kRecordBytes);
    if (!WriteBytesAt(position, bytes, size)) {
        (void)WriteBytesAt(position, previous, size);
        ShowWorkFileMessage("Vectors Work File has not been written");
        return -1;
    }
    VectorStore.VectorRecordBuffer = DecodeVectorRecord(bytes + size - kVectorRecordSize);
    VectorStore.WorkFilePosition = position + count * kRecordBytes;
    return 0;
}

int WriteVectorRecordAtPosition(int64_t position, const VectorRecord& record) {
    if (!WriteRecordAt(position, record)) return -1;
    VectorStore.VectorRecordBuffer = record;
    VectorStore.WorkFilePosition = position + kRecordBytes;
    return 0;
}

int CutVectorWorkFile(int64_t count) {
    std::FILE* f = Stream();
    if (!f || appendRun.active || count < 0 || count > FileSize() / kRecordBytes) return -1;
    std::fflush(f);
    readRun = {};
    appendRun.streamAt = -1;
    ++changeStamp;
    if (!platform::system::TruncateOpenFile(f, count * kRecordBytes)) return -1;
    (void)fseeko(f, 0, SEEK_END);
    VectorStore.WorkFilePosition = count * kRecordBytes;
    VectorStore.VectorRecordCount = static_cast<int32_t>(count);
    return 0;
}

int AppendVectorRecord(int16_t type, double x1, double y1, double x2, double y2, int16_t part) {
    if (!Stream()) return -1;
    const bool snapped = GridSnapApplies();
    if (snapped) SnapCoordinates(type, part, x1, y1, x2, y2);

    // Fields not filled below start from zero, not from whatever was read last.
    VectorRecord r;
    r.part = part;
    r.mark = VectorDrawingState.NewVectorMark;
    r.reserved = 0;
    r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2;
    r.z1 = VectorDrawingState.NewVectorZ[0];
    r.z2 = VectorDrawingState.NewVectorZ[1];
    const bool deletedOnLoad =
        VectorDrawingState.VectorFileLoading == 1 &&
        (VectorDrawingState.NewVectorMark == kMarkPasteA || VectorDrawingState.NewVectorMark == kMarkPasteB);
    r.type = deletedOnLoad ? static_cast<int16_t>(-type) : type;

    const int32_t savedGroupId = VectorStore.VectorGroupId;
    const double savedGroupCounter = VectorStore.VectorGroupCounter;
    const int32_t savedColorIndex = PixelAccess.ActiveColorIndex;
    FillGroup(r, type, part);
    r.width = (type == kVectorCircleSolid || type == kVectorPolygonSolid || type == kVectorPolyBezierSolid)
                  ? 0.0
                  : VectorDrawingState.VectorPenWidth;
    const VectorDashPatternValue& dash = VectorDrawingState.VectorDashPattern;
    r.dashCount = dash.count < 0 ? 0 : (dash.count > 8 ? 8 : dash.count);
    for (int i = 0; i < r.dashCount; ++i)
        r.dashValues[static_cast<size_t>(i)] = dash.values[static_cast<size_t>(i)];
    r.endCap = VectorDrawingState.VectorPenEndCap;
    r.join = VectorDrawingState.VectorPenJoin;
    FillColour(r);

    const int64_t position = VectorStore.WorkFilePosition;
    if (snapped && VectorDrawingState.VectorFileLoading == 1 && type == kVectorArc) {
        if (part == 1) {
            VectorStore.PendingArcFirst = r;
            VectorStore.PendingArcPosition = position;
        } else {
            RebuildSnappedFileArc(r);
        }
    }

    if (!WriteRecordAt(position, r)) {
        // The drawing stays as it was: no record, no count, no group given out.
        VectorStore.VectorGroupId = savedGroupId;
        VectorStore.VectorGroupCounter = savedGroupCounter;
        PixelAccess.ActiveColorIndex = savedColorIndex;
        VectorStore.WorkFilePosition = position;
        return -1;
    }
    VectorStore.VectorRecordBuffer = r;
    VectorStore.WorkFilePosition = position + kRecordBytes;
    VectorStore.VectorRecordCount += 1;

    AttachHandDrawnEndPoints(position);
    return 0;
}

void BeginVectorAppendRun() {
    if (!Stream()) return;
    if (appendRun.active) {
        ++appendRun.inner;
        return;
    }
    const int64_t size = FileSize();
    appendRun = {};
    appendRun.active = true;
    appendRun.startSize = appendRun.size = size;
    appendRun.startCount = VectorStore.VectorRecordCount;
}

bool FinishVectorAppendRun() {
    if (!appendRun.active) return true;
    if (appendRun.inner > 0) {
        // Its records stay in the outer run's buffer; a failure cuts back the whole outer run.
        --appendRun.inner;
        return !appendRun.failed;
    }
    const AppendRunState run = appendRun;
    appendRun = {};
    readRun = {};
    std::FILE* f = Stream();
    if (!f) return false;
    if (!run.failed && std::fflush(f) == 0 && std::ferror(f) == 0) return true;
    // What the buffer still holds must not reach the file after it has been cut back.
    platform::system::DiscardStreamBuffer(f);
    std::clearerr(f);
    ++changeStamp;
    (void)platform::system::TruncateOpenFile(f, run.startSize);
    VectorStore.VectorRecordCount = run.startCount;
    VectorStore.WorkFilePosition = run.startSize;
    if (!run.failed) ShowWorkFileMessage("Vectors Work File has not been written");
    return false;
}
