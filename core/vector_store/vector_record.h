// The 152-byte vector record of the work file, its entity types and marks, its little-endian
// encoding, and the drawing state every new record is filled from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Entity type codes of VectorRecord::type; a deleted record carries the negative of its type.
enum VectorEntityType : int16_t {
    kVectorLine = 1,
    kVectorCircle = 2,
    kVectorArc = 3,      // two records: centre and radius, then start and end
    kVectorPolyline = 4, // one record per segment
    kVectorPoint = 5,
    kVectorBezier = 6, // two records: start and first control, second control and end
    kVectorArrowLine1 = 7,
    kVectorArrowLine2 = 8,
    kVectorArrowLine3 = 9,
    kVectorDashLine = 10,
    kVectorDashDotLine = 11,
    kVectorHatchLine = 12,
    kVectorDotLine = 13,
    kVectorCircleSolid = 22,
    kVectorPolygon = 24,         // one record per edge
    kVectorPolygonTemplate = 25, // one record per edge
    kVectorPolygonSolid = 26,    // one record per edge
    kVectorPolyBezier = 27,      // two records per piece
    kVectorPolyBezierSolid = 28, // two records per piece
    kVectorTextAreaBox = 43,     // four records
    kVectorFrameLine = 44,
};

// The name shown to the user for a type (the absolute value is taken); "" for an unknown type.
[[nodiscard]] const char* VectorEntityTypeName(int type);

// Values of the 16-bit mark of a record. Other negative values are temporary marks that the copy,
// move and paste passes give and take back.
enum EntityMark : int16_t {
    kMarkPlain = 1,
    kMarkSelected = -1,
    kMarkPasteA = -6,
    kMarkPasteB = -7,
    kTextMarkSelected = 255, // text strings: selected
};

// One record. Field order follows the file; padding is not part of the value.
struct VectorRecord {
    int16_t mark = 0;
    int16_t reserved = 0; // 1 after a colour or width tool changed the entity's first record
    int16_t type = 0;     // VectorEntityType, negative when deleted
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    double z1 = 0.0, z2 = 0.0;
    int16_t part = 0; // 1 first record of an entity, 2 continuation (3 or 4 on a hand-drawn arc)
    int16_t red = 0, green = 0, blue = 0; // red -1: no colour of its own
    int16_t colorIndex = 0;
    double width = 0.0;
    int32_t dashCount = 0;
    std::array<int32_t, 8> dashValues = {};
    int32_t lineTypeIndex = 0;
    int32_t endCap = 0; // GDI sense: round 0, square 0x100, flat 0x200
    int32_t join = 0;   // GDI sense: round 0, bevel 0x1000, mitre 0x2000
    int32_t groupId = 0;
    int16_t groupStart = 0;
    int16_t windingFill = 0;
    int16_t polyPieces = 0;
    double arrowSize = 0.0;

    friend bool operator==(const VectorRecord&, const VectorRecord&) = default;
};

inline constexpr size_t kVectorRecordSize = 152;
using VectorRecordBytes = std::array<uint8_t, kVectorRecordSize>;

// True where a record's object is its stored bytes (a little-endian machine that lays the fields
// out at the file's offsets): a stored record can then be read straight into a record, and one
// encoded by copying it and clearing its padding.
extern const bool kVectorRecordIsStoredImage;

// Field by field, little-endian, padding written as zero.
[[nodiscard]] VectorRecordBytes EncodeVectorRecord(const VectorRecord& record);
[[nodiscard]] VectorRecord DecodeVectorRecord(const uint8_t* bytes); // kVectorRecordSize bytes

// Dash pattern of new records: a count of 0 to 8 and its lengths.
struct VectorDashPatternValue {
    int32_t count = 0;
    std::array<int32_t, 8> values = {};
};

// A colour given as red, green, blue and index; red -1 is unset.
struct VectorColorValue {
    int16_t red = -1;
    int16_t green = 0;
    int16_t blue = 0;
    int16_t index = 0;
};

// What AppendVectorRecord fills a new record from. The colour choice itself (ActiveColorIndex,
// ActiveColor24) is PixelAccess's, the snap distances and switches of the settings files are
// ApplicationDefaults' and AlignToCurrentGrid is VectorizationSettings'; only what has no other
// home lives here.
struct VectorDrawingStateRecord {
    int16_t NewVectorMark = kMarkPlain;
    double VectorPenWidth = 1.0;
    VectorDashPatternValue VectorDashPattern;
    int32_t VectorPenEndCap = 0;
    int32_t VectorPenJoin = 0;
    double NewVectorZ[2] = {0.0, 0.0};
    double VectorArrowSize = 0.0;
    int16_t VectorFillWinding = 0;
    int16_t VectorPolyPieces = 0;
    VectorColorValue ReplacementVectorColor;
    int32_t CadColor0To7 = 0;
    int32_t VectorFileLoading = 0;
    int32_t GridSnapOn = 0;
};
extern VectorDrawingStateRecord VectorDrawingState;
