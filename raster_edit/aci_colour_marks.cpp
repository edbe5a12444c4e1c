// Marking the ACI colours of the vector records and text strings, with the default-colour test.
#include "raster_edit/aci_colour_marks.h"

#include "core/colour/aci_colour_table.h"
#include "core/raster/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"

#include <algorithm>
#include <cstring>

AciColourMarksState AciColourMarks;

namespace {

// The colour index a considered record's type carries by default; -1 never matches; -2 the
// record is not considered at all.
int DefaultColourIndex(const VectorRecord& r) {
    switch (r.type) {
    case kVectorLine:
    case kVectorPoint:
        return 1;
    case kVectorCircle:
        return 5;
    case kVectorArc:
        return r.part == 1 ? 6 : -2;
    case kVectorBezier:
        return r.part == 1 ? 4 : -2;
    case kVectorPolyline:
    case kVectorPolygon:
    case kVectorPolygonTemplate:
        return r.part == 99 ? -2 : 3;
    case kVectorPolygonSolid:
        return r.part == 99 ? -2 : -1;
    case kVectorArrowLine1:
    case kVectorArrowLine2:
    case kVectorArrowLine3:
    case kVectorDashLine:
    case kVectorDashDotLine:
    case kVectorDotLine:
        return 8;
    case kVectorHatchLine:
        return 12;
    default:
        return -2;
    }
}

} // namespace

namespace {

// The colour's layer as the DXF writers name it (colour 7 its own, though drawn black).
int PaperAci(int red, int green, int blue, int index) {
    using namespace platform::gdi;
    const ColorRef paper = PixelAccess.PaperColor;
    return WrittenAci(red, green, blue, index, GetRValue(paper), GetGValue(paper), GetBValue(paper));
}

} // namespace

int MarkVectorAciColours(int64_t firstRecord) {
    if (!VectorWorkFileOpen()) return 1;
    std::memset(AciColourMarks.AciColourUsed, 0, sizeof AciColourMarks.AciColourUsed);
    int result = 1;
    const int64_t end = std::min<int64_t>(VectorStore.VectorRecordCount, VectorWorkFileRecordsOnDisk());
    for (int64_t i = std::max<int64_t>(firstRecord, 0); i < end; ++i) {
        if (ReadVectorRecord(i) != 0) break;
        const VectorRecord& r = VectorStore.VectorRecordBuffer;
        const int required = DefaultColourIndex(r);
        if (required == -2) continue;
        AciColourMarks.AciColourUsed[PaperAci(r.red, r.green, r.blue, r.colorIndex)] = 1;
        // An arc's default is only asked of arcs whose second y field is 0.
        if (r.type == kVectorArc && r.y2 != 0.0) continue;
        if (r.colorIndex != required) result = 0;
    }
    return result;
}

int MarkTextAciColours() {
    if (TextStrings.TextStringLast < 0) return 1;
    std::memset(AciColourMarks.AciColourUsed, 0, sizeof AciColourMarks.AciColourUsed);
    int result = 1;
    const int last =
        std::min<int>(TextStrings.TextStringLast, static_cast<int>(TextStrings.TextStringTable.size()) - 1);
    for (int i = 0; i <= last; ++i) {
        const TextStringRecord& t = TextStrings.TextStringTable[i];
        if (t.Length <= 0) continue;
        AciColourMarks.AciColourUsed[PaperAci(t.Red, t.Green, t.Blue, t.ColourIndex)] = 1;
        if (t.ColourIndex != 6) result = 0;
    }
    return result;
}
