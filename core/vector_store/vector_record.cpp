// Encoding of the 152-byte vector record and the names of the entity types.
#include "core/vector_store/vector_record.h"

#include "core/vector_store/little_endian.h"
#include "platform/system/byte_reader.h"

#include <cstdlib>

namespace {
// Offsets of the fields in a stored record.
constexpr size_t kOffMark = 0, kOffReserved = 2, kOffType = 4, kOffX1 = 8, kOffY1 = 16, kOffX2 = 24,
                 kOffY2 = 32, kOffZ1 = 40, kOffZ2 = 48, kOffPart = 56, kOffRed = 58, kOffGreen = 60,
                 kOffBlue = 62, kOffIndex = 64, kOffWidth = 72, kOffDashCount = 80, kOffDashValues = 84,
                 kOffLineType = 116, kOffEndCap = 120, kOffJoin = 124, kOffGroupId = 128,
                 kOffGroupStart = 132, kOffWinding = 134, kOffPieces = 136, kOffArrow = 144;
static_assert(kOffDashValues + 8 * 4 == kOffLineType);
static_assert(kOffArrow + 8 == kVectorRecordSize);
} // namespace

VectorRecordBytes EncodeVectorRecord(const VectorRecord& r) {
    VectorRecordBytes b{};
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

VectorRecord DecodeVectorRecord(const uint8_t* bytes) {
    platform::system::ByteReader in(bytes, kVectorRecordSize);
    VectorRecord r;
    auto i16 = [&](size_t off) {
        in.Seek(off);
        return in.I16LE();
    };
    auto i32 = [&](size_t off) {
        in.Seek(off);
        return in.I32LE();
    };
    auto f64 = [&](size_t off) {
        in.Seek(off);
        return in.F64LE();
    };
    r.mark = i16(kOffMark);
    r.reserved = i16(kOffReserved);
    r.type = i16(kOffType);
    r.x1 = f64(kOffX1);
    r.y1 = f64(kOffY1);
    r.x2 = f64(kOffX2);
    r.y2 = f64(kOffY2);
    r.z1 = f64(kOffZ1);
    r.z2 = f64(kOffZ2);
    r.part = i16(kOffPart);
    r.red = i16(kOffRed);
    r.green = i16(kOffGreen);
    r.blue = i16(kOffBlue);
    r.colorIndex = i16(kOffIndex);
    r.width = f64(kOffWidth);
    r.dashCount = i32(kOffDashCount);
    for (size_t i = 0; i < 8; ++i)
        r.dashValues[i] = i32(kOffDashValues + 4 * i);
    r.lineTypeIndex = i32(kOffLineType);
    r.endCap = i32(kOffEndCap);
    r.join = i32(kOffJoin);
    r.groupId = i32(kOffGroupId);
    r.groupStart = i16(kOffGroupStart);
    r.windingFill = i16(kOffWinding);
    r.polyPieces = i16(kOffPieces);
    r.arrowSize = f64(kOffArrow);
    return r;
}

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
    default:
        return "";
    }
}
