// The entity, node, snap and text string texts of the tracking tooltip.
#include "view/painter/entity_info.h"

#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "view/painter/state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Builds the tooltip texts for entities, snap targets, nodes and text strings, and shows the first
// two. The Format functions check their switch, get the text from EntityInfoText or SnapInfoText,
// seek the work file back to the entity and pass the text to ShowTip. The text functions read
// records by byte position through ReadAt, which moves the shared work file, so a caller that
// depends on the file position has to restore it. InfoLines collects the lines by slot, so the
// cases of EntityInfoText can leave slots out.
constexpr size_t kLineSlots = 10;
constexpr size_t kLineWidth = 80;

// Ten slots of at most 80 characters; the text joins the non-empty ones.
class InfoLines {
  public:
    // A slot past the last is ignored, and longer text is cut to 79 characters plus the
    // terminator. Setting a slot again replaces its line.
    template <typename... Args> void Set(size_t slot, const char* format, Args... args) {
        if (slot >= kLineSlots) return;
        char line[kLineWidth];
        std::snprintf(line, sizeof line, format, args...);
        slots_[slot] = line;
    }
    std::string Joined() const {
        std::string text;
        for (const std::string& s : slots_) {
            // Unused slots leave no blank line: slots 0, 2 and 3 give three consecutive lines.
            if (s.empty()) continue;
            if (!text.empty()) text += "\n";
            text += s;
        }
        return text;
    }

  private:
    std::array<std::string, kLineSlots> slots_;
};

// The record is copied out of the shared buffer, so a later read cannot change it. On failure *r
// is left as it was, and the work file stays moved in either case.
bool ReadAt(int64_t position, VectorRecord* r) {
    SeekVectorWorkFile(position);
    if (ReadNextVectorRecord() != 0) return false;
    *r = VectorStore.VectorRecordBuffer;
    return true;
}

// A nonzero y2 in an arc's first record tells a polyline's arc piece from an arc that stands
// alone.
bool IsArcPiece(const VectorRecord& r) {
    return r.type == kVectorArc && r.part == 1 && r.y2 != 0.0;
}

const char* TypeName(const VectorRecord& r) {
    if (r.type == kVectorPolygonSolid) return r.polyPieces != 0 ? "POLYPOLYGON-SOLID" : "POLYGON-SOLID";
    switch (r.type) {
    case kVectorPolyBezier:
        return "POLYBEZIER";
    case kVectorPolyBezierSolid:
        return "POLYBEZIER-SOLID";
    default:
        return VectorEntityTypeName(r.type);
    }
}

// LineWidth, or the group line of a hatch line or solid polygon that belongs to a group.
void WidthOrGroup(InfoLines& lines, const VectorRecord& r) {
    // A record with a nonzero groupStart still shows its width, even though it carries a group
    // number.
    const bool grouped =
        (r.type == kVectorHatchLine || r.type == kVectorPolygonSolid) && r.groupId != 0 && r.groupStart == 0;
    if (grouped)
        lines.Set(2, "BlockID: %d", r.groupId);
    else
        lines.Set(2, "LineWidth: %g", r.width);
}

// Fills six slots beginning at from. With 4 the last line lands in slot 9, the final one, so a
// larger start would lose lines.
void Ends(InfoLines& lines, size_t from, double x1, double y1, double z1, double x2, double y2, double z2) {
    lines.Set(from, "X1: %g", x1);
    lines.Set(from + 1, "Y1: %g", y1);
    lines.Set(from + 2, "Z1: %g", z1);
    lines.Set(from + 3, "X2: %g", x2);
    lines.Set(from + 4, "Y2: %g", y2);
    lines.Set(from + 5, "Z2: %g", z2);
}

} // namespace

// Leaves the work file wherever the last read ended; FormatEntityInfo seeks back afterwards.
std::string EntityInfoText(int64_t position) {
    VectorRecord r;
    if (!ReadAt(position, &r) || r.part != 1) return {};
    InfoLines lines;
    const int type = r.type;
    switch (type) {
    case kVectorLine:
    case kVectorPoint:
    case kVectorDashLine:
    case kVectorDashDotLine:
    case kVectorDotLine:
    case kVectorHatchLine:
        lines.Set(0, "Entity: %s", TypeName(r));
        WidthOrGroup(lines, r);
        Ends(lines, 3, r.x1, r.y1, r.z1, r.x2, r.y2, r.z2);
        break;
    case kVectorArrowLine1:
    case kVectorArrowLine2:
    case kVectorArrowLine3:
        lines.Set(0, "Entity: %s Type: %d", "ARROW LINE", type);
        WidthOrGroup(lines, r);
        Ends(lines, 3, r.x1, r.y1, r.z1, r.x2, r.y2, r.z2);
        break;
    case kVectorCircle:
    case kVectorCircleSolid: {
        // The record holds the corners of the bounding box. Corners (10, 10) and (30, 30) give the
        // centre (20, 20) and radius 10; if the half sizes differ, the larger one is shown.
        const double cx = r.x1 + (r.x2 - r.x1) * 0.5, cy = r.y1 + (r.y2 - r.y1) * 0.5;
        lines.Set(0, "Entity: %s", TypeName(r));
        WidthOrGroup(lines, r);
        lines.Set(3, "Radius: %g", std::max(r.x2 - cx, r.y2 - cy));
        lines.Set(4, "CenterX: %g", cx);
        lines.Set(5, "CenterY: %g", cy);
        lines.Set(6, "Z1: %g", r.z1);
        break;
    }
    case kVectorArc: {
        // An arc takes two records: the first has the radius in x2, the second the start and end
        // points. Without the second there is no description.
        VectorRecord second;
        if (!ReadAt(position + int64_t(kVectorRecordSize), &second)) return {};
        if (IsArcPiece(r))
            lines.Set(0, "Entity: %s-ARC", "POLYLINE");
        else
            lines.Set(0, "Entity: %s", "ARC");
        WidthOrGroup(lines, r);
        lines.Set(3, "Radius: %g", r.x2);
        // The ends start one slot later than for lines, because the radius occupies slot 3.
        Ends(lines, 4, second.x1, second.y1, r.z1, second.x2, second.y2, r.z2);
        break;
    }
    case kVectorPolyline: {
        // The end of the polyline: the last of its continuation records and arc pieces.
        double endX = r.x2, endY = r.y2;
        // Continuation records advance by one record and arc pieces by two. The first record of
        // another entity, or a failed read, ends the walk.
        int64_t next = position + int64_t(kVectorRecordSize);
        VectorRecord c;
        while (ReadAt(next, &c)) {
            if (c.type == kVectorPolyline && c.part != 1) {
                endX = c.x2, endY = c.y2;
                next += int64_t(kVectorRecordSize);
            } else if (IsArcPiece(c)) {
                VectorRecord second;
                // A piece whose second record cannot be read is left out, and the end found so far
                // stands.
                if (!ReadAt(next + int64_t(kVectorRecordSize), &second)) break;
                endX = second.x2, endY = second.y2;
                next += 2 * int64_t(kVectorRecordSize);
            } else {
                break;
            }
        }
        lines.Set(0, "Entity: %s", TypeName(r));
        WidthOrGroup(lines, r);
        Ends(lines, 3, r.x1, r.y1, r.z1, endX, endY, r.z2);
        break;
    }
    case kVectorBezier: {
        VectorRecord second;
        if (!ReadAt(position + int64_t(kVectorRecordSize), &second)) return {};
        lines.Set(0, "Entity: %s", TypeName(r));
        WidthOrGroup(lines, r);
        // The curve's end is the second point of the second record; the first record's x2, y2 is a
        // control point.
        Ends(lines, 3, r.x1, r.y1, r.z1, second.x2, second.y2, r.z2);
        break;
    }
    case kVectorPolygon:
    case kVectorPolyBezier:
    case kVectorPolyBezierSolid:
    case kVectorPolygonSolid:
        lines.Set(0, "Entity: %s", TypeName(r));
        WidthOrGroup(lines, r);
        // The first point serves as both start and end, as the outline returns to it.
        Ends(lines, 3, r.x1, r.y1, r.z1, r.x1, r.y1, r.z1);
        break;
    case kVectorPolygonTemplate:
        // Templates get no width or group line, so slot 2 stays empty.
        lines.Set(0, "Entity: %s", TypeName(r));
        Ends(lines, 3, r.x1, r.y1, r.z1, r.x1, r.y1, r.z1);
        break;
    default:
        return {};
    }
    return lines.Joined();
}

std::string SnapInfoText(int64_t position) {
    VectorRecord r;
    if (!ReadAt(position, &r)) return {};
    // An arc piece is named after the polyline it belongs to, not as an arc.
    const char* name = IsArcPiece(r) ? "POLYLINE" : TypeName(r);
    if (!name || !*name) return {};
    char line[kLineWidth];
    std::snprintf(line, sizeof line, "Snap to: %s", name);
    return line;
}

std::string NodeInfoText() {
    return "Entity: NODE";
}

std::string TextStringInfoText(int index) {
    if (index < 0 || index >= int(TextStrings.TextStringTable.size())) return {};
    const TextStringRecord& t = TextStrings.TextStringTable[size_t(index)];
    // The remainder keeps the sign of the dividend, as the integer division of the display does.
    const int angle = static_cast<int>(360 - t.Angle * 0.1) % 360;
    // Adding 0.5 before the truncation rounds a positive height to the nearest unit: 21 gives
    // about 12.6 + 0.5 and shows 13.
    const int height = static_cast<int>(t.Height * 0.600000240000096 + 0.5);
    char buffer[6][kLineWidth];
    std::snprintf(buffer[0], kLineWidth, "Entity: %s", "TEXT STRING");
    std::snprintf(buffer[1], kLineWidth, "Angle: %d", angle);
    std::snprintf(buffer[2], kLineWidth, "Height: %d", height);
    std::snprintf(buffer[3], kLineWidth, "X1: %.3f", t.BoxLeft);
    std::snprintf(buffer[4], kLineWidth, "Y1: %.3f", t.BoxBottom);
    std::snprintf(buffer[5], kLineWidth, "Z1: %.3f", t.OriginZ);
    return std::string(buffer[0]) + "\n\n" + buffer[1] + "\n" + buffer[2] + "\n" + buffer[3] + "\n" +
           buffer[4] + "\n" + buffer[5];
}

namespace {
// The state is updated even when no hook is installed to show the tip. An empty text is passed on
// like any other.
void ShowTip(const std::string& text, int x, int y) {
    SnapHighlightState.TipVisible = 1;
    SnapHighlightState.TipText = text;
    if (PainterHooks.ShowTrackingTip) PainterHooks.ShowTrackingTip(text, x, y, 1);
}
} // namespace

int FormatEntityInfo(platform::ui::WindowHandle, platform::gdi::DcHandle, int64_t position, int x, int y) {
    if (SnapHighlightState.EntityInfoActive == 0) return -1;
    VectorRecord r;
    if (!ReadAt(position, &r) || r.part != 1) {
        // The failed or rejected read has moved the file as well, so it is put back here too; the
        // tip state stays unchanged.
        SeekVectorWorkFile(position);
        return 0;
    }
    const std::string text = EntityInfoText(position);
    // EntityInfoText may have read several records ahead, so the file is returned to the entity's
    // first record.
    SeekVectorWorkFile(position);
    ShowTip(text, x, y);
    return 0;
}

int FormatSnapInfo(platform::ui::WindowHandle, platform::gdi::DcHandle, int64_t position, int x, int y,
                   int penTypeDraw) {
    if (penTypeDraw == 0) return -1;
    const std::string text = SnapInfoText(position);
    SeekVectorWorkFile(position);
    // A record that cannot be read still reaches ShowTip, with an empty text.
    ShowTip(text, x, y);
    return 0;
}
