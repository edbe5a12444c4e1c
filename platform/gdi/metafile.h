// The metafile recorder: drawing calls encoded as the records of a Windows metafile (placeable
// WMF) or an enhanced metafile (EMF), held in memory and handed out as the finished file's bytes.
// Nothing is drawn; the recorder only writes down what a device context was asked to do.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gdi {

enum class MetafileKind { Wmf, Emf };

struct MetafilePoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Pen styles as the formats number them.
enum MetafilePenStyle : uint32_t {
    kMetafilePenSolid = 0,
    kMetafilePenDash = 1,
    kMetafilePenDot = 2,
    kMetafilePenDashDot = 3,
};

// Fill modes, text alignment and background modes of the two formats.
inline constexpr int kMetafileFillAlternate = 1;
inline constexpr int kMetafileFillWinding = 2;
inline constexpr uint32_t kMetafileAlignBottomLeft = 8; // bottom, left, no update of the position
inline constexpr int kMetafileBackgroundTransparent = 1;
inline constexpr int kMetafileRopCopyPen = 13;

// A font of the text records; the face is written up to 31 bytes.
struct MetafileFont {
    int32_t height = 0; // negative: character height
    int32_t width = 0;
    int32_t escapement = 0; // tenths of degrees
    int32_t orientation = 0;
    int32_t weight = 400;
    uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    std::string faceName;
};
// The clip precision that keeps the angle of rotated text.
inline constexpr uint8_t kMetafileClipLhAngles = 0x10;

class MetafileRecorder {
  public:
    explicit MetafileRecorder(MetafileKind kind);

    [[nodiscard]] MetafileKind Kind() const { return kind_; }

    // Anisotropic mapping with the window's origin and extent (a WMF's logical frame).
    void SetAnisotropicWindow(int32_t originX, int32_t originY, int32_t extentX, int32_t extentY);
    void SetBackgroundMode(int mode);
    void SetRop2(int mode);
    void SetPolyFillMode(int mode);
    void SetTextAlign(uint32_t align);
    void SetTextColor(ColorRef colour);

    // Objects get the lowest free slot of the object table; the slot is returned (EMF handles
    // count from 1, WMF slots from 0).
    uint32_t CreatePen(MetafilePenStyle style, int32_t width, ColorRef colour);
    uint32_t CreateSolidBrush(ColorRef colour);
    uint32_t CreateFont(const MetafileFont& font);
    void SelectObject(uint32_t handle);
    // The stock null brush (an object made once in a WMF, a stock handle in an EMF).
    void SelectNullBrush();
    void DeleteObject(uint32_t handle);

    void Polyline(const MetafilePoint* points, size_t count);
    void Polygon(const MetafilePoint* points, size_t count);
    void PolyPolygon(const MetafilePoint* points, const uint32_t* ringSizes, size_t ringCount);
    void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // EMF only (a WMF has no records for them; they record nothing there).
    void PolyBezier(const MetafilePoint* points, size_t count);
    void BeginPath();
    void EndPath();
    void StrokePath();
    void StrokeAndFillPath();
    // The bytes as they stand, in the font's character set (single-byte).
    void TextOut(int32_t x, int32_t y, std::string_view bytes);

    // False when a coordinate did not fit the format (a WMF's 16 bits): it was never wrapped, the
    // record holds the nearest value it can carry, and the file should not be used.
    [[nodiscard]] bool Fits() const { return fits_; }
    // The largest absolute coordinate given so far.
    [[nodiscard]] int64_t LargestCoordinate() const { return largest_; }
    [[nodiscard]] size_t RecordCount() const { return records_; }

    // Room for about this many bytes of records, so a large picture is not copied as it grows.
    void Reserve(size_t bytes) { body_.reserve(bytes); }

    // Ends the records and gives the metafile's header; the file is the header followed by
    // Records(). For an EMF the header carries the description and the picture's bounds, frame
    // and reference device at unitsPerInch.
    [[nodiscard]] std::vector<uint8_t> Finish(std::string_view description, int32_t boundsRight,
                                              int32_t boundsBottom, int32_t unitsPerInch);
    [[nodiscard]] const std::vector<uint8_t>& Records() const { return body_; }

  private:
    void Word(uint32_t v);
    void Dword(uint32_t v);
    void Coordinate16(int32_t v);
    void BeginWmf(uint16_t function, size_t paramWords);
    void BeginEmf(uint32_t type, size_t bytes);
    void EndRecord();
    void Note(int32_t x, int32_t y);
    void EmfBounds(const MetafilePoint* points, size_t count);
    void PointList16(const MetafilePoint* points, size_t count);
    uint32_t TakeSlot();

    MetafileKind kind_;
    std::vector<uint8_t> body_;
    size_t recordStart_ = 0;
    size_t records_ = 0;
    uint32_t largestRecordWords_ = 0;
    std::vector<bool> slots_;
    size_t slotsHighWater_ = 0;
    int32_t nullBrushSlot_ = -1;
    bool fits_ = true;
    int64_t largest_ = 0;
    bool anyPoint_ = false;
    int32_t minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
};

// The 22-byte header in front of a placeable WMF: bounds in metafile units, the units per inch and
// the XOR checksum of the first ten words.
[[nodiscard]] std::vector<uint8_t> PlaceableWmfHeader(int16_t left, int16_t top, int16_t right, int16_t bottom,
                                                      uint16_t unitsPerInch);

} // namespace platform::gdi
