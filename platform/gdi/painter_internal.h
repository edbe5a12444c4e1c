// Inside the drawing layer (and the text layer above it): the drawing objects' data, the state a
// context keeps, pixel access to the selected bitmap and painting of pixel coverage.
#pragma once

#include "platform/gdi/blit.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/mapping.h"
#include "platform/gdi/object_table.h"
#include "platform/gdi/objects.h"

#include <array>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform::gdi::detail {

struct PenData : ObjectData {
    PenData() : ObjectData(ObjectKind::Pen) {}
    uint32_t style = PS_SOLID; // whole style word (type, caps, joins)
    int32_t width = 1;         // logical units; 0 or 1 with a cosmetic pen is one device pixel
    ColorRef color = 0;
    std::vector<uint32_t> userStyle;
    uint32_t Kind() const { return style & PS_STYLE_MASK; }
    bool Geometric() const { return (style & PS_TYPE_MASK) == PS_GEOMETRIC || width > 1; }
};

struct BrushData : ObjectData {
    BrushData() : ObjectData(ObjectKind::Brush) {}
    uint32_t style = BS_SOLID;
    ColorRef color = 0;
    bool monoPattern = false;
    std::array<uint8_t, 64> patternBits{};    // 1-bit patterns: the pixel's bit
    std::array<ColorRef, 64> patternColors{}; // other depths: the pixel's colour
};

struct PaletteData : ObjectData {
    PaletteData() : ObjectData(ObjectKind::Palette) {}
    std::vector<PaletteEntry> entries;
};

// A set of pixels as rectangles that do not overlap, sorted by top then left; right and bottom
// edges are outside.
using RectList = std::vector<Rect>;
struct RegionData : ObjectData {
    RegionData() : ObjectData(ObjectKind::Region) {}
    RectList rects;
};
RegionData* FindRegion(GdiObject handle);
RectList CombineRects(const RectList& a, const RectList& b, int mode);
Rect BoundsOf(const RectList& rects);

// Pixel rows to paint: for each row, sorted spans [x0, x1) that do not overlap.
class Coverage {
  public:
    void Add(int32_t y, int32_t x0, int32_t x1) {
        if (x1 > x0) rows_.push_back({y, x0, x1});
    }
    void AddPixel(int32_t x, int32_t y) { Add(y, x, x + 1); }
    void Clear() { rows_.clear(); }
    // Merges the spans of every row; call once before painting.
    void Normalize();
    bool Empty() const { return rows_.empty(); }
    struct Span {
        int32_t y, x0, x1;
    };
    const std::vector<Span>& Spans() const { return rows_; }

  private:
    std::vector<Span> rows_;
};

struct PointD {
    double x = 0;
    double y = 0;
};
// Pixels whose centres lie inside the polygons (device coordinates, pixel (x, y) has its centre at
// x + 0.5, y + 0.5) under ALTERNATE or WINDING; only rows within rowLimit [first, second) are made.
void RasterizePolygons(const std::vector<std::vector<PointD>>& polygons, int fillMode, Coverage* out,
                       std::pair<int32_t, int32_t> rowLimit = {INT32_MIN, INT32_MAX});
// The rows of a context's bitmap, for rowLimit.
std::pair<int32_t, int32_t> TargetRows(DcData& dc);

struct Figure {
    std::vector<PointD> points; // device coordinates
    bool closed = false;
};

struct SavedState;

struct DcState {
    int rop2 = R2_COPYPEN;
    int bkMode = OPAQUE;
    ColorRef bkColor = Rgb(255, 255, 255);
    ColorRef textColor = Rgb(0, 0, 0);
    int polyFillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    ColorAdjustment colorAdjustment;
    double miterLimit = 10;
    Point brushOrg;
    uint32_t textAlign = 0;
    int mapMode = MM_TEXT;
    Point windowOrg;
    Size windowExt{1, 1};
    Point viewportOrg;
    Size viewportExt{1, 1};
    Point currentPos; // logical
    bool hasClip = false;
    RectList clip; // device units
    bool inPath = false;
    bool pathReady = false;
    bool newFigure = true; // the next path line starts a figure at the current position
    std::vector<Figure> path;
    std::vector<SavedState> saved;
};
struct SavedState {
    DcState state; // without its own saved stack
    GdiObject pen, brush, font, palette;
};

DcData* FindDcData(DcHandle dc);
DcState& StateOf(DcData& dc);

// Logical to device in doubles (no rounding) and the scale of one logical unit.
PointD ToDevice(const DcState& s, double x, double y);
PointD ToLogical(const DcState& s, double x, double y);
double ScaleX(const DcState& s);
double ScaleY(const DcState& s);

// Direct access to the pixels of a context's bitmap.
class Target {
  public:
    explicit Target(DcData& dc);
    bool Valid() const { return bits_ != nullptr; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int Depth() const { return depth_; }
    // Raw values are indices for indexed depths and b | g << 8 | r << 16 for 24 and 32 bits.
    uint32_t Read(int32_t x, int32_t y) const;
    void Write(int32_t x, int32_t y, uint32_t raw);
    uint32_t Mask() const { return depth_ >= 24 ? 0xFFFFFFu : (1u << depth_) - 1; }
    uint32_t FromColor(ColorRef color) const;
    ColorRef ToColor(uint32_t raw) const;
    // The first byte of row y, for the transfers that work a row at a time.
    uint8_t* Row(int32_t y) const { return bits_ + size_t(y) * stride_; }

  private:
    uint8_t* bits_ = nullptr;
    int32_t width_ = 0, height_ = 0;
    uint32_t stride_ = 0;
    int depth_ = 0;
    const std::vector<RgbQuad>* table_ = nullptr;
    const PaletteData* palette_ = nullptr;
    mutable ColorRef lastColor_ = ClrInvalid;
    mutable uint32_t lastRaw_ = 0;
};

uint32_t ApplyRop2(int mode, uint32_t pen, uint32_t dest, uint32_t mask);
uint32_t ApplyRop3(uint32_t rop, uint32_t pattern, uint32_t source, uint32_t dest, uint32_t mask);

// What a coverage is painted with: one colour or a brush, through a ROP2 mode. Clipped to the
// bitmap and the context's clip region.
struct Ink {
    ColorRef color = 0;
    const BrushData* brush = nullptr; // when set, colour per pixel from the brush
    int rop2 = R2_COPYPEN;
};
// The coverage must be normalized, except for a plain colour under R2_COPYPEN, which may overlap.
void PaintCoverage(DcData& dc, const Coverage& coverage, const Ink& ink);
// The same onto the context's bitmap as already found.
void PaintCoverage(DcData& dc, Target target, const Coverage& coverage, const Ink& ink);
// The brush's colour at this pixel; false where it leaves the pixel alone (a hollow brush).
bool BrushPixel(const BrushData& brush, const DcState& s, int32_t x, int32_t y, ColorRef* color);

// Device clip spans of one row intersected with [x0, x1).
// Strokes figures (device coordinates, integers name pixels) with a pen, or fills them with a brush.
void StrokeFigures(DcData& dc, const std::vector<Figure>& figures, bool lastPixel);
// The pixels a geometric pen covers along figures, by widening them into outlines and scanning
// those; only rows within rowLimit are made.
void GeometricStrokeCoverage(const DcState& s, const PenData& pen, const std::vector<Figure>& figures,
                             Coverage* out, std::pair<int32_t, int32_t> rowLimit);
// The same pixels for a solid pen one device pixel wide over integer points and round joins (or
// none), found without the outlines; false, with nothing added, for any other pen or figure.
bool ThinStrokeCoverage(const DcState& s, const PenData& pen, const std::vector<Figure>& figures, Coverage* out,
                        std::pair<int32_t, int32_t> rowLimit);
void FillFigures(DcData& dc, const std::vector<Figure>& figures, int fillMode);

void ClipSpan(const DcState& s, int32_t y, int32_t x0, int32_t x1,
              std::vector<std::pair<int32_t, int32_t>>* out);

} // namespace platform::gdi::detail
