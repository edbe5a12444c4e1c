// Fonts and text through FreeType and fontconfig: font creation, text output with alignment and
// escapement, extents, metrics and glyph outlines. Text bytes are Windows-1252 characters.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// The Unicode code point of a Windows-1252 byte (the five bytes the code page leaves out give the
// C1 control of their value).
uint32_t Windows1252CodePoint(uint8_t c);

using platform::gdi::DcHandle;
using platform::gdi::FontHandle;

constexpr int32_t FW_NORMAL = 400;
constexpr int32_t FW_BOLD = 700;
constexpr uint8_t CLIP_LH_ANGLES = 0x10;
constexpr uint8_t TMPF_FIXED_PITCH = 0x01;
constexpr uint8_t TMPF_VECTOR = 0x02;
constexpr uint8_t TMPF_TRUETYPE = 0x04;

// The description of a font. A negative height is the character height (em size), a positive one
// the cell height (ascent + descent), 0 a default of 16 pixels; in logical units of the context.
// Escapement is in tenths of degrees, counter-clockwise.
struct FontSpec {
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = FW_NORMAL;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    std::string lfFaceName; // family name, at most 31 bytes are used; "Arial" finds Liberation Sans
};

FontHandle CreateFontIndirect(const FontSpec& spec);
FontHandle CreateFont(int32_t height, int32_t width, int32_t escapement, int32_t orientation, int32_t weight,
                      uint8_t italic, uint8_t underline, uint8_t strikeOut, uint8_t charSet,
                      uint8_t outPrecision, uint8_t clipPrecision, uint8_t quality, uint8_t pitchAndFamily,
                      std::string_view faceName);
// The font file behind a family name (fontconfig's match), empty when none.
std::string FindFontFile(std::string_view family, int32_t weight, bool italic);

// Measures without a context, at MM_TEXT (the height is in pixels): width of the advances and the
// cell height, as GetTextExtentPoint32 gives them. False when no font can be opened.
bool MeasureText(const FontSpec& font, std::string_view text, double* width, double* height);

// Text alignment flags.
constexpr uint32_t TA_NOUPDATECP = 0;
constexpr uint32_t TA_UPDATECP = 1;
constexpr uint32_t TA_LEFT = 0;
constexpr uint32_t TA_RIGHT = 2;
constexpr uint32_t TA_CENTER = 6;
constexpr uint32_t TA_TOP = 0;
constexpr uint32_t TA_BOTTOM = 8;
constexpr uint32_t TA_BASELINE = 24;
uint32_t SetTextAlign(DcHandle dc, uint32_t align);

// Draws with the context's selected font (see platform::gdi::SelectObject), text colour, and
// background mode and colour, rotated by the font's escapement about the reference point.
// Text ignores the ROP2 mode.
bool TextOut(DcHandle dc, int32_t x, int32_t y, std::string_view text);
// Extent of the unrotated text in logical units: sum of advances and the cell height.
bool GetTextExtentPoint32(DcHandle dc, std::string_view text, platform::gdi::Size* size);

struct TextMetric {
    int32_t tmHeight = 0;
    int32_t tmAscent = 0;
    int32_t tmDescent = 0;
    int32_t tmInternalLeading = 0;
    int32_t tmExternalLeading = 0;
    int32_t tmAveCharWidth = 0;
    int32_t tmMaxCharWidth = 0;
    int32_t tmWeight = 0;
    uint8_t tmItalic = 0;
    uint8_t tmUnderlined = 0;
    uint8_t tmStruckOut = 0;
    uint8_t tmPitchAndFamily = 0; // TMPF_TRUETYPE for outline fonts
    uint8_t tmCharSet = 0;
};
// In logical units.
bool GetTextMetrics(DcHandle dc, TextMetric* metric);

// Glyph outlines in device pixels relative to the glyph origin, y pointing up, as 16.16 fixed
// point numbers. Each contour is a start point and records: a line record goes through its points
// in turn; a quadratic record's points are control points with implied on-curve midpoints between
// them, its last point on the curve; the contour closes back to its start.
constexpr uint16_t TT_PRIM_LINE = 1;
constexpr uint16_t TT_PRIM_QSPLINE = 2;
constexpr uint16_t TT_PRIM_CSPLINE = 3;
struct PointFx {
    int32_t x = 0; // 16.16
    int32_t y = 0;
    friend bool operator==(const PointFx&, const PointFx&) = default;
};
struct OutlineCurve {
    uint16_t wType = TT_PRIM_LINE;
    std::vector<PointFx> apfx;
};
struct OutlineContour {
    PointFx pfxStart;
    std::vector<OutlineCurve> curves;
};
struct GlyphMetrics {
    uint32_t gmBlackBoxX = 0;
    uint32_t gmBlackBoxY = 0;
    platform::gdi::Point gmptGlyphOrigin; // top-left of the black box, y up from the baseline
    int16_t gmCellIncX = 0;
    int16_t gmCellIncY = 0;
};
// The outline and metrics of one character (a Windows-1252 byte) of the selected font, unrotated,
// at the font's device size. A blank gives metrics and no contours. False when the character or
// font cannot be loaded.
bool GetGlyphOutline(DcHandle dc, uint8_t character, GlyphMetrics* metrics,
                     std::vector<OutlineContour>* outline);

} // namespace platform::text
