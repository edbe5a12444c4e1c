// Encoding of the 152-byte vector record and the names of the entity types.
#include "core/vector_store/vector_record.h"

#include "core/vector_store/little_endian.h"

#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {
// Offsets of the fields in a stored record.
constexpr size_t kOffMark = 0, kOffReserved = 2, kOffType = 4, kOffX1 = 8, kOffY1 = 16, kOffX2 = 24,
                 kOffY2 = 32, kOffZ1 = 40, kOffZ2 = 48, kOffPart = 56, kOffRed = 58, kOffGreen = 60,
                 kOffBlue = 62, kOffIndex = 64, kOffWidth = 72, kOffDashCount = 80, kOffDashValues = 84,
                 kOffLineType = 116, kOffEndCap = 120, kOffJoin = 124, kOffGroupId = 128,
                 kOffGroupStart = 132, kOffWinding = 134, kOffPieces = 136, kOffArrow = 144;
// Eight 4-byte dash values from offset 84 end at 116, where the line type begins.
static_assert(kOffDashValues + 8 * 4 == kOffLineType);
// The last field, 8 bytes at offset 144, must end the record at exactly 152 bytes.
static_assert(kOffArrow + 8 == kVectorRecordSize);

// The padding of a stored record, always written as zero.
constexpr std::pair<size_t, size_t> kPadding[] = {{6, 2}, {66, 6}, {138, 6}};

// Checks at compile time that a VectorRecord in memory has the layout of a stored one: byte order,
// size and the offset of each field. Trivial copying is what permits memcpy, and standard layout
// is what offsetof relies on. A field added to the record needs an offset, a line here and a line
// in both the encoder and the decoder, or the two paths would no longer agree.
constexpr bool StoredImage() {
    return std::endian::native == std::endian::little && sizeof(VectorRecord) == kVectorRecordSize &&
           std::is_trivially_copyable_v<VectorRecord> && std::is_standard_layout_v<VectorRecord> &&
           offsetof(VectorRecord, mark) == kOffMark && offsetof(VectorRecord, reserved) == kOffReserved &&
           offsetof(VectorRecord, type) == kOffType && offsetof(VectorRecord, x1) == kOffX1 &&
           offsetof(VectorRecord, y1) == kOffY1 && offsetof(VectorRecord, x2) == kOffX2 &&
           offsetof(VectorRecord, y2) == kOffY2 && offsetof(VectorRecord, z1) == kOffZ1 &&
           offsetof(VectorRecord, z2) == kOffZ2 && offsetof(VectorRecord, part) == kOffPart &&
           offsetof(VectorRecord, red) == kOffRed && offsetof(VectorRecord, green) == kOffGreen &&
           offsetof(VectorRecord, blue) == kOffBlue && offsetof(VectorRecord, colorIndex) == kOffIndex &&
           offsetof(VectorRecord, width) == kOffWidth && offsetof(VectorRecord, dashCount) == kOffDashCount &&
           offsetof(VectorRecord, dashValues) == kOffDashValues && offsetof(VectorRecord, lineTypeIndex) == kOffLineType &&
           offsetof(VectorRecord, endCap) == kOffEndCap && offsetof(VectorRecord, join) == kOffJoin &&
           offsetof(VectorRecord, groupId) == kOffGroupId && offsetof(VectorRecord, groupStart) == kOffGroupStart &&
           offsetof(VectorRecord, windingFill) == kOffWinding && offsetof(VectorRecord, polyPieces) == kOffPieces &&
           offsetof(VectorRecord, arrowSize) == kOffArrow;
}
// As a constant it lets if constexpr choose between the plain copy and the field-by-field path
// during compilation.
constexpr bool kStoredImage = StoredImage();
} // namespace

const bool kVectorRecordIsStoredImage = kStoredImage;

// Both paths must give the same bytes for the same record, so that a file does not depend on the
// machine that wrote it.
VectorRecordBytes EncodeVectorRecord(const VectorRecord& r) {
    VectorRecordBytes b;
    if constexpr (kStoredImage) {
        std::memcpy(b.data(), &r, kVectorRecordSize);
        // The struct's padding bytes have no defined value, so they are cleared after the copy.
        // The gaps lie between type and x1 (6 to 7), colorIndex and width (66 to 71), and
        // polyPieces and arrowSize (138 to 143).
        for (const auto& [at, size] : kPadding)
            std::memset(b.data() + at, 0, size);
        return b;
    }
    // Clearing the whole record first covers the padding, which none of the stores below touches.
    b.fill(0);
    uint8_t* p = b.data();
    StoreLE16(p + kOffMark, r.mark);
    StoreLE16(p + kOffReserved, r.reserved);
    StoreLE16(p + kOffType, r.type);
    StoreLEDouble(p + kOffX1, r.x1);
    StoreLEDouble(p + kOffY1, r.y1);
    StoreLEDouble(p + kOffX2, r.x2);
    StoreLEDouble(p + kOffY2, r.y2);
    StoreLEDouble(p + kOffZ1, r.z1);
    StoreLEDouble(p + kOffZ2, r.z2);
    StoreLE16(p + kOffPart, r.part);
    StoreLE16(p + kOffRed, r.red);
    StoreLE16(p + kOffGreen, r.green);
    StoreLE16(p + kOffBlue, r.blue);
    StoreLE16(p + kOffIndex, r.colorIndex);
    StoreLEDouble(p + kOffWidth, r.width);
    StoreLE32(p + kOffDashCount, r.dashCount);
    // The eight values lie 4 bytes apart, at offsets 84, 88 and so on up to 112.
    for (size_t i = 0; i < 8; ++i)
        StoreLE32(p + kOffDashValues + 4 * i, r.dashValues[i]);
    StoreLE32(p + kOffLineType, r.lineTypeIndex);
    StoreLE32(p + kOffEndCap, r.endCap);
    StoreLE32(p + kOffJoin, r.join);
    StoreLE32(p + kOffGroupId, r.groupId);
    StoreLE16(p + kOffGroupStart, r.groupStart);
    StoreLE16(p + kOffWinding, r.windingFill);
    StoreLE16(p + kOffPieces, r.polyPieces);
    StoreLEDouble(p + kOffArrow, r.arrowSize);
    return b;
}

namespace {
// Little-endian loads of fixed-width fields; the compiler makes each one load. A whole-drawing pass
// decodes every record of the file, so the fields are not read through a checked reader.
inline uint64_t LoadLE(const uint8_t* p, int bytes) {
    // Starts at the highest byte and shifts it up as the lower ones join. For the bytes 34 12
    // (hex), v is first 0x12 and then 0x1234.
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}
// The value is cut to 16 unsigned bits before it turns signed, so FF FF gives -1 and not 65535;
// the negative types of deleted records depend on this.
inline int16_t I16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(LoadLE(p, 2))); }
inline int32_t I32(const uint8_t* p) { return static_cast<int32_t>(static_cast<uint32_t>(LoadLE(p, 4))); }
// Takes the 64 bits over as a double unchanged, with no numeric conversion.
inline double F64(const uint8_t* p) { return std::bit_cast<double>(LoadLE(p, 8)); }
} // namespace

// p must point to kVectorRecordSize readable bytes, as no length is passed or checked. It needs no
// alignment, since the bytes are copied or loaded singly. Field values are taken as they come, so
// callers must check ranges themselves.
VectorRecord DecodeVectorRecord(const uint8_t* p) {
    VectorRecord r;
    if constexpr (kStoredImage) {
        std::memcpy(static_cast<void*>(&r), p, kVectorRecordSize);
        return r;
    }
    // The padding offsets are not read here, so whatever a file holds there has no effect.
    r.mark = I16(p + kOffMark);
    r.reserved = I16(p + kOffReserved);
    r.type = I16(p + kOffType);
    r.x1 = F64(p + kOffX1);
    r.y1 = F64(p + kOffY1);
    r.x2 = F64(p + kOffX2);
    r.y2 = F64(p + kOffY2);
    r.z1 = F64(p + kOffZ1);
    r.z2 = F64(p + kOffZ2);
    r.part = I16(p + kOffPart);
    r.red = I16(p + kOffRed);
    r.green = I16(p + kOffGreen);
    r.blue = I16(p + kOffBlue);
    r.colorIndex = I16(p + kOffIndex);
    r.width = F64(p + kOffWidth);
    r.dashCount = I32(p + kOffDashCount);
    // Must use the same start and 4-byte step as the encoder's loop, or the dash pattern would not
    // survive a round trip.
    for (size_t i = 0; i < 8; ++i)
        r.dashValues[i] = I32(p + kOffDashValues + 4 * i);
    r.lineTypeIndex = I32(p + kOffLineType);
    r.endCap = I32(p + kOffEndCap);
    r.join = I32(p + kOffJoin);
    r.groupId = I32(p + kOffGroupId);
    r.groupStart = I16(p + kOffGroupStart);
    r.windingFill = I16(p + kOffWinding);
    r.polyPieces = I16(p + kOffPieces);
    r.arrowSize = F64(p + kOffArrow);
    return r;
}

// The sign is dropped first, so a deleted entity has the same name as a live one. The result
// points to a string literal, which stays valid and must not be freed.
const char* VectorEntityTypeName(int type) {
    switch (std::abs(type)) {
    case kVectorLine:
        return "LINE";
    case kVectorCircle:
        return "CIRCLE";
    case kVectorArc:
        return "ARC";
    case kVectorPolyline:
        return "POLYLINE";
    case kVectorPoint:
        return "POINT";
    case kVectorBezier:
        return "BEZIER";
    // The three arrow types share one name, just as they share one count in the statistics, so the
    // name alone does not give the type back.
    case kVectorArrowLine1:
    case kVectorArrowLine2:
    case kVectorArrowLine3:
        return "ARROW LINE";
    case kVectorDashLine:
        return "DASH LINE";
    case kVectorDashDotLine:
        return "DASH-DOT LINE";
    case kVectorHatchLine:
        return "HATCH LINE";
    case kVectorDotLine:
        return "DOT LINE";
    case kVectorCircleSolid:
        return "CIRCLE-SOLID";
    case kVectorPolygon:
        return "POLYGON";
    case kVectorPolygonTemplate:
        return "POLYGON-TEMPLATE";
    case kVectorPolygonSolid:
        return "POLYGON-SOLID";
    case kVectorPolyBezier:
        return "POLYBEZIER";
    case kVectorPolyBezierSolid:
        return "POLYBEZIER-SOLID";
    // Frame lines and text area boxes have no case above and end here together with unknown type
    // numbers.
    default:
        return "";
    }
}
