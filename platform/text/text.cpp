// Fonts, text output, extents, metrics and glyph outlines over FreeType and fontconfig.
#include "platform/text/text.h"

#include "platform/gdi/painter_internal.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace platform::text {

// The characters 0x80..0x9F of Windows-1252; the rest of the code page equals Latin-1.
uint32_t Windows1252CodePoint(uint8_t c) {
    // Indexed by c - 0x80: 0x80 gives 0x20AC, the euro sign. The five bytes the code page leaves
    // undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for themselves.
    static const uint16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return c >= 0x80 && c < 0xA0 ? high[c - 0x80] : c;
}

using namespace platform::gdi;
using namespace platform::gdi::detail;

namespace {

// Used for a font whose height is 0 and for the font that stands in when a device context has
// none.
constexpr int32_t DefaultPixelHeight = 16;
constexpr double Pi = 3.14159265358979323846;

// The font object in the object table. It holds only the request; the file and size are worked out
// at each use, since they depend on the device scale.
struct FontData : ObjectData {
    FontData() : ObjectData(ObjectKind::Font) {}
    FontSpec spec;
};

uint32_t CodePoint(uint8_t c) {
    return Windows1252CodePoint(c);
}

// Font files found and faces opened are kept for the whole run. A face is shared by all fonts that
// resolve to its file, and its pixel size and transform are part of it, so each user must set both
// before loading a glyph.
class FontLibrary {
  public:
    static FontLibrary& Instance() {
        static FontLibrary lib;
        return lib;
    }
    FT_Library ft = nullptr;

    // Weight counts only as bold (600 and up) or not, so 700 and 900 share one entry; "Arial",
    // 400, upright has the key "Arial|0|0". An empty result is remembered too, so a failed search
    // is not repeated.
    std::string Find(std::string_view family, int32_t weight, bool italic) {
        std::string key =
            std::string(family) + "|" + std::to_string(weight >= 600) + "|" + std::to_string(italic);
        auto it = files_.find(key);
        if (it != files_.end()) return it->second;
        std::string result;
        if (FcConfig* config = config_) {
            FcPattern* pattern = FcPatternCreate();
            std::string name = family.empty() ? std::string("sans-serif") : std::string(family.substr(0, 31));
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
            FcPatternAddInteger(pattern, FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
            FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
            FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
            // fontconfig expects both substitutions before a match: the first applies the
            // configured aliases, the second fills in what the pattern leaves open.
            FcConfigSubstitute(config, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult res = FcResultNoMatch;
            if (FcPattern* match = FcFontMatch(config, pattern, &res)) {
                // The string belongs to the match, so it is copied into result before the match is
                // destroyed.
                FcChar8* file = nullptr;
                if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                    result = reinterpret_cast<const char*>(file);
                FcPatternDestroy(match);
            }
            FcPatternDestroy(pattern);
        }
        files_[key] = result;
        return result;
    }

    // Opens the first face of the file and keeps ownership; callers must not free it. A file that
    // fails to open is remembered as nullptr and not tried again.
    FT_Face Face(const std::string& file) {
        if (!ft || file.empty()) return nullptr;
        auto it = faces_.find(file);
        if (it != faces_.end()) return it->second;
        FT_Face face = nullptr;
        if (FT_New_Face(ft, file.c_str(), 0, &face) != 0) face = nullptr;
        faces_[file] = face;
        return face;
    }

  private:
    FontLibrary() {
        if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
        // One configuration for the run: loading it scans the font cache, too slow to repeat.
        config_ = FcInitLoadConfigAndFonts();
    }
    ~FontLibrary() {
        // Faces go before the library they were opened from, since FT_Done_FreeType would free
        // them and leave these pointers dangling.
        for (auto& [file, face] : faces_)
            if (face) FT_Done_Face(face);
        if (ft) FT_Done_FreeType(ft);
        if (config_) FcConfigDestroy(config_);
    }
    FcConfig* config_ = nullptr;
    std::map<std::string, std::string> files_;
    std::map<std::string, FT_Face> faces_;
};

// A face set to the pixel size the font has on a device, with its metrics in whole pixels.
struct SizedFace {
    FT_Face face = nullptr;
    int32_t ppem = 0;
    int32_t ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
    bool trueType = false;
};

// Finds the face, turns the height into pixels per em, sets that size on the shared face and
// scales the metrics to it. A negative height is the em height, a positive one the height of the
// whole cell. With 2048 units per em, 1854 up and 434 down, height 16 gives 16 * 2048 / 2288 = 14
// pixels per em, ascent 13, descent 3 and internal leading 2; height -16 gives 16 pixels per em.
bool Prepare(const FontSpec& spec, double deviceHeight, SizedFace* out) {
    FontLibrary& lib = FontLibrary::Instance();
    FT_Face face = lib.Face(lib.Find(spec.lfFaceName, spec.lfWeight, spec.lfItalic != 0));
    if (!face || !(face->face_flags & FT_FACE_FLAG_SCALABLE)) return false;
    double upem = face->units_per_EM ? face->units_per_EM : 2048;
    // FreeType counts the descender negative below the baseline, so it is negated. These values
    // serve only when the font has no usable OS/2 table.
    double winAscent = face->ascender, winDescent = -face->descender, lineGap = 0;
    // FreeType marks a missing OS/2 table with version 0xFFFF.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF) {
        winAscent = os2->usWinAscent;
        winDescent = os2->usWinDescent;
    }
    // The line gap counts only as far as the cell has not already taken it up: a gap of 67 with a
    // cell 32 units taller than the hhea height leaves 35. Descender is negative, so subtracting
    // it adds.
    if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA)))
        lineGap =
            std::max(0.0, hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender)));
    // The sum is a divisor below.
    if (winAscent + winDescent <= 0) return false;
    double h = std::fabs(deviceHeight);
    // Written as a negation so that NaN is refused as well.
    if (!(h < 1e5)) return false;
    double ppem = deviceHeight < 0 ? h : h * upem / (winAscent + winDescent);
    if (deviceHeight == 0) ppem = DefaultPixelHeight * upem / (winAscent + winDescent);
    // The metrics below use the rounded size, so they agree with the glyphs FreeType produces at
    // that size.
    out->ppem = std::max(1, int32_t(std::lround(ppem)));
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(out->ppem)) != 0) return false;
    out->face = face;
    out->ascent = int32_t(std::lround(winAscent * out->ppem / upem));
    out->descent = int32_t(std::lround(winDescent * out->ppem / upem));
    // What the cell has beyond the em; negative when the font's cell is smaller than its em.
    out->internalLeading = out->ascent + out->descent - out->ppem;
    out->externalLeading = int32_t(std::lround(lineGap * out->ppem / upem));
    out->trueType = FT_IS_SFNT(face);
    return true;
}

// The horizontal advance of a character in whole device pixels.
int32_t Advance(const SizedFace& f, uint8_t c) {
    // FreeType applies the face's transform to the advance too, and TextOut sets a rotated one, so
    // it is cleared before measuring.
    FT_Set_Transform(f.face, nullptr, nullptr);
    if (FT_Load_Char(f.face, CodePoint(c), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return 0;
    // Advances come in 1/64 pixel: 590 is 9.2 and gives 9.
    return int32_t(std::lround(f.face->glyph->advance.x / 64.0));
}

// Adds advances already rounded one by one, without kerning, exactly as TextOut steps from
// character to character, so measured and drawn widths agree.
int64_t TextWidth(const SizedFace& f, std::string_view text) {
    int64_t w = 0;
    for (char ch : text)
        w += Advance(f, uint8_t(ch));
    return w;
}

// Falls back to a bold sans-serif font when the handle in the device context names no font.
const FontSpec& SpecOf(const DcData& dc) {
    static const FontSpec systemFont = [] {
        FontSpec s;
        s.lfHeight = DefaultPixelHeight;
        s.lfWeight = FW_BOLD;
        s.lfFaceName = "sans-serif";
        return s;
    }();
    auto* font = dynamic_cast<FontData*>(ObjectTable::Instance().Find(dc.font, ObjectKind::Font));
    return font ? font->spec : systemFont;
}

// Scales the logical height to device pixels. The scale loses its sign because the sign of
// lfHeight chooses between em and cell height, and a flipped axis must not change that.
bool PrepareFor(DcData& dc, SizedFace* out) {
    const FontSpec& spec = SpecOf(dc);
    return Prepare(spec, spec.lfHeight * std::fabs(ScaleY(StateOf(dc))), out);
}

} // namespace

std::string FindFontFile(std::string_view family, int32_t weight, bool italic) {
    return FontLibrary::Instance().Find(family, weight, italic);
}

FontHandle CreateFontIndirect(const FontSpec& spec) {
    auto f = std::make_unique<FontData>();
    f->spec = spec;
    // The same limit of 31 characters that Find applies.
    if (f->spec.lfFaceName.size() > 31) f->spec.lfFaceName.resize(31);
    FontHandle h;
    // The table takes ownership; from here the font is reached only through its handle.
    h.value = ObjectTable::Instance().Add(std::move(f));
    return h;
}

FontHandle CreateFont(int32_t height, int32_t width, int32_t escapement, int32_t orientation, int32_t weight,
                      uint8_t italic, uint8_t underline, uint8_t strikeOut, uint8_t charSet,
                      uint8_t outPrecision, uint8_t clipPrecision, uint8_t quality, uint8_t pitchAndFamily,
                      std::string_view faceName) {
    FontSpec s;
    s.lfHeight = height;
    s.lfWidth = width;
    s.lfEscapement = escapement;
    s.lfOrientation = orientation;
    // Only this call turns 0 into the normal weight; CreateFontIndirect keeps it. Both find the
    // same file, but GetTextMetrics reports the stored value.
    s.lfWeight = weight == 0 ? FW_NORMAL : weight;
    s.lfItalic = italic;
    s.lfUnderline = underline;
    s.lfStrikeOut = strikeOut;
    s.lfCharSet = charSet;
    s.lfOutPrecision = outPrecision;
    s.lfClipPrecision = clipPrecision;
    s.lfQuality = quality;
    s.lfPitchAndFamily = pitchAndFamily;
    s.lfFaceName = std::string(faceName);
    return CreateFontIndirect(s);
}

bool MeasureText(const FontSpec& font, std::string_view text, double* width, double* height) {
    SizedFace f;
    // Without a device context the font's height is taken as device pixels, at scale 1.
    if (!Prepare(font, font.lfHeight, &f)) return false;
    if (width) *width = double(TextWidth(f, text));
    if (height) *height = double(f.ascent + f.descent);
    return true;
}

uint32_t SetTextAlign(DcHandle dc, uint32_t align) {
    DcData* d = FindDcData(dc);
    // All bits set marks failure, since 0 can be a previous alignment.
    if (!d) return 0xFFFFFFFFu;
    return std::exchange(StateOf(*d).textAlign, align);
}

bool GetTextExtentPoint32(DcHandle dc, std::string_view text, Size* size) {
    DcData* d = FindDcData(dc);
    SizedFace f;
    if (!d || !size || !PrepareFor(*d, &f)) return false;
    DcState& s = StateOf(*d);
    // Measured in device pixels and divided by the scale afterwards: 100 pixels at a scale of 2
    // are 50 logical units. The escapement plays no part.
    double w = double(TextWidth(f, text)), h = double(f.ascent + f.descent);
    size->cx = int32_t(std::lround(w / std::fabs(ScaleX(s))));
    size->cy = int32_t(std::lround(h / std::fabs(ScaleY(s))));
    return true;
}

bool GetTextMetrics(DcHandle dc, TextMetric* metric) {
    DcData* d = FindDcData(dc);
    SizedFace f;
    if (!d || !metric || !PrepareFor(*d, &f)) return false;
    const FontSpec& spec = SpecOf(*d);
    double sy = std::fabs(ScaleY(StateOf(*d))), sx = std::fabs(ScaleX(StateOf(*d)));
    // Each value is rounded on its own, so sums may be off by one: at a scale of 2, ascent 13 and
    // descent 3 become 7 and 2, while the height of 16 becomes 8.
    auto ly = [&](double v) { return int32_t(std::lround(v / sy)); };
    TextMetric m;
    m.tmAscent = ly(f.ascent);
    m.tmDescent = ly(f.descent);
    m.tmHeight = ly(f.ascent + f.descent);
    m.tmInternalLeading = ly(f.internalLeading);
    m.tmExternalLeading = ly(f.externalLeading);
    // The advance of 'x' stands for the average width.
    m.tmAveCharWidth = int32_t(std::lround(Advance(f, 'x') / sx));
    m.tmMaxCharWidth = int32_t(std::lround(f.face->size->metrics.max_advance / 64.0 / sx));
    m.tmWeight = spec.lfWeight;
    m.tmItalic = spec.lfItalic;
    m.tmUnderlined = spec.lfUnderline;
    m.tmStruckOut = spec.lfStrikeOut;
    m.tmCharSet = spec.lfCharSet;
    // As the format defines it, the fixed-pitch bit is set for variable-pitch fonts.
    m.tmPitchAndFamily = uint8_t((FT_IS_FIXED_WIDTH(f.face) ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR |
                                 (f.trueType ? TMPF_TRUETYPE : 0));
    *metric = m;
    return true;
}

// Paints in order: the background box when the mode is opaque, then glyphs and bars gathered in
// one coverage, so that a pixel shared by a glyph and a bar belongs to one painting. Last, the
// current position moves on if the alignment asks for it.
bool TextOut(DcHandle dc, int32_t x, int32_t y, std::string_view text) {
    DcData* d = FindDcData(dc);
    if (!d) return false;
    SizedFace f;
    if (!PrepareFor(*d, &f)) return false;
    DcState& s = StateOf(*d);
    const FontSpec& spec = SpecOf(*d);
    PointD ref = ToDevice(s, x, y);
    // With TA_UPDATECP the x and y passed in are ignored.
    if (s.textAlign & TA_UPDATECP) ref = ToDevice(s, s.currentPos.x, s.currentPos.y);
    // The escapement is in tenths of a degree, counterclockwise. At 900 the angle is a quarter
    // turn, and place(10, 0) lies 10 pixels above the reference point, since device y grows
    // downwards.
    double angle = spec.lfEscapement / 10.0 * Pi / 180.0;
    double ca = std::cos(angle), sa = std::sin(angle);
    // Layout along the baseline (u) and downwards across it (v), then turned by the escapement.
    auto place = [&](double u, double v) { return PointD{ref.x + u * ca + v * sa, ref.y - u * sa + v * ca}; };
    double width = double(TextWidth(f, text));
    double u0 = 0;
    // TA_CENTER includes the bit of TA_RIGHT, so it serves as the mask that tells left, right and
    // centre apart.
    switch (s.textAlign & TA_CENTER) {
    case TA_CENTER:
        u0 = -width / 2;
        break;
    case TA_RIGHT:
        u0 = -width;
        break;
    default:
        break;
    }
    double v0 = 0; // baseline offset below the reference point
    // TA_BASELINE is the mask here in the same way. With ascent 13 and descent 3, top alignment
    // puts the baseline 13 below the reference point and the cell at 0 to 16; bottom alignment
    // puts it 3 above and the cell at -16 to 0.
    switch (s.textAlign & TA_BASELINE) {
    case TA_BASELINE:
        v0 = 0;
        break;
    case TA_BOTTOM:
        v0 = -f.descent;
        break;
    default:
        v0 = f.ascent;
        break;
    }
    // Covers the full cell over all advances, turned with the text. It must be painted before the
    // ink, or it would hide the glyphs.
    if (s.bkMode == OPAQUE) {
        std::vector<std::vector<PointD>> box{{place(u0, v0 - f.ascent), place(u0 + width, v0 - f.ascent),
                                              place(u0 + width, v0 + f.descent), place(u0, v0 + f.descent)}};
        Coverage bg;
        RasterizePolygons(box, ALTERNATE, &bg, TargetRows(*d));
        bg.Normalize();
        PaintCoverage(*d, bg, Ink{s.bkColor, nullptr, R2_COPYPEN});
    }
    Coverage ink;
    // A rotation in 16.16 fixed point, where 65536 is 1. FreeType's y axis points up, so this is
    // the plain counterclockwise form; a quarter turn gives 0, -65536, 65536, 0.
    FT_Matrix matrix{FT_Fixed(std::lround(ca * 65536)), FT_Fixed(std::lround(-sa * 65536)),
                     FT_Fixed(std::lround(sa * 65536)), FT_Fixed(std::lround(ca * 65536))};
    double u = u0;
    for (char ch : text) {
        uint8_t c = uint8_t(ch);
        // Must come before the transform is set and the glyph loaded: Advance clears the one and
        // replaces the other.
        int32_t advance = Advance(f, c);
        PointD origin = place(u, v0);
        // Moved on before any skip below, so a character that cannot be drawn still keeps its
        // space.
        u += advance;
        // Keeps the conversions to int32_t below in range; the negated form skips NaN too.
        if (!(std::fabs(origin.x) < 1e8 && std::fabs(origin.y) < 1e8)) continue;
        // The whole pixels are added after rendering, while the fraction goes to FreeType in 1/64
        // pixel, with y turned upwards: an origin of (10.25, 20.5) gives pixel (10, 20) and delta
        // (16, -32).
        double ix = std::floor(origin.x), iy = std::floor(origin.y);
        FT_Vector delta{FT_Pos(std::lround((origin.x - ix) * 64)),
                        FT_Pos(std::lround(-(origin.y - iy) * 64))};
        FT_Set_Transform(f.face, &matrix, &delta);
        if (FT_Load_Char(f.face, CodePoint(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0)
            continue;
        const FT_Bitmap& bmp = f.face->glyph->bitmap;
        // The loop below reads one bit per pixel, so other bitmap formats are passed over.
        if (bmp.pixel_mode != FT_PIXEL_MODE_MONO) continue;
        // bitmap_top counts upwards from the origin to the top row, hence the subtraction.
        int32_t left = int32_t(ix) + f.face->glyph->bitmap_left,
                top = int32_t(iy) - f.face->glyph->bitmap_top;
        for (unsigned row = 0; row < bmp.rows; ++row) {
            // Rows are found by pitch because they may be padded beyond the width.
            const uint8_t* line = bmp.buffer + ptrdiff_t(row) * bmp.pitch;
            // The highest bit is the leftmost pixel: column 10 is in byte 1 under the mask 0x20.
            for (unsigned col = 0; col < bmp.width; ++col)
                if (line[col >> 3] & (0x80 >> (col & 7)))
                    ink.AddPixel(left + int32_t(col), top + int32_t(row));
        }
    }
    // The face is shared, so the rotation is not left on it for the next user.
    FT_Set_Transform(f.face, nullptr, nullptr);
    // Underline and strike-out bars span the advances, turned with the text.
    double upem = f.face->units_per_EM ? f.face->units_per_EM : 2048;
    // below is the distance from the baseline down to the middle of the bar, negative for above.
    // Bars are at least one pixel thick and start on a whole pixel before turning: baseline 13,
    // distance 1.5 and thickness 1 give a top of 14.
    auto bar = [&](double below, double thickness) {
        double t = std::max(1.0, std::round(thickness));
        double top = std::round(v0 + below - t / 2);
        std::vector<std::vector<PointD>> poly{
            {place(u0, top), place(u0 + width, top), place(u0 + width, top + t), place(u0, top + t)}};
        RasterizePolygons(poly, ALTERNATE, &ink, TargetRows(*d));
    };
    // The font gives the position in its own units, negative under the baseline, so the sign is
    // turned: -217 of 2048 at 14 pixels per em is about 1.5 pixels below.
    if (spec.lfUnderline)
        bar(-f.face->underline_position * f.ppem / upem, f.face->underline_thickness * f.ppem / upem);
    if (spec.lfStrikeOut) {
        // Used when the font has no OS/2 table: a third of the ascent above the baseline and a
        // fourteenth of the em thick.
        double position = f.ascent / 3.0, size = f.ppem / 14.0;
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f.face, FT_SFNT_OS2));
            os2 && os2->version != 0xFFFF) {
            position = os2->yStrikeoutPosition * f.ppem / upem;
            size = os2->yStrikeoutSize * f.ppem / upem;
        }
        bar(-position, size);
    }
    ink.Normalize();
    // Text is always copied, whatever the ROP2 mode.
    PaintCoverage(*d, ink, Ink{s.textColor, nullptr, R2_COPYPEN});
    if (s.textAlign & TA_UPDATECP) {
        // u - u0 is the sum of all advances, skipped characters included. The move follows the
        // turned baseline from the reference point and is converted back to logical units.
        PointD end = ToLogical(s, ref.x + (u - u0) * ca, ref.y - (u - u0) * sa);
        s.currentPos = {int32_t(std::lround(end.x)), int32_t(std::lround(end.y))};
    }
    return true;
}

// Either result pointer may be null. Sizes are in device pixels and the glyph is upright, whatever
// the font's escapement. A blank such as a space succeeds with an empty outline.
bool GetGlyphOutline(DcHandle dc, uint8_t character, GlyphMetrics* metrics,
                     std::vector<OutlineContour>* outline) {
    DcData* d = FindDcData(dc);
    SizedFace f;
    if (!d || !PrepareFor(*d, &f)) return false;
    FT_Set_Transform(f.face, nullptr, nullptr);
    if (FT_Load_Char(f.face, CodePoint(character), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
    FT_GlyphSlot slot = f.face->glyph;
    if (metrics) {
        GlyphMetrics m;
        // Rounds 1/64 pixels up, so that part of a pixel counts whole: 577 gives 10. A glyph
        // without ink still reports a box of 1 by 1.
        m.gmBlackBoxX = uint32_t(std::max<FT_Pos>(1, (slot->metrics.width + 63) / 64));
        m.gmBlackBoxY = uint32_t(std::max<FT_Pos>(1, (slot->metrics.height + 63) / 64));
        // The left edge rounds down and the top edge up, so the origin lies on or outside the ink.
        // The shift also rounds negative values down: -10 gives -1, where a division would give 0.
        m.gmptGlyphOrigin = {int32_t(slot->metrics.horiBearingX >> 6),
                             int32_t((slot->metrics.horiBearingY + 63) >> 6)};
        m.gmCellIncX = int16_t(std::lround(slot->advance.x / 64.0));
        m.gmCellIncY = 0;
        *metrics = m;
    }
    if (!outline) return true;
    // Emptied before the format check, so the caller's old contours do not survive a glyph that
    // has no outline.
    outline->clear();
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return true;
    const FT_Outline& o = slot->outline;
    // From 26.6 to 16.16 fixed point, a factor of 65536 / 64 = 1024: one and a half pixels are 96
    // before and 98304 after.
    auto fx = [](const FT_Vector& v) { return PointFx{int32_t(v.x * 1024), int32_t(v.y * 1024)}; };
    // Adds in 64 bits, because the sum of two 16.16 coordinates can exceed 32 bits.
    auto mid = [](PointFx a, PointFx b) {
        return PointFx{int32_t((int64_t(a.x) + b.x) / 2), int32_t((int64_t(a.y) + b.y) / 2)};
    };
    int first = 0;
    for (int c = 0; c < o.n_contours; ++c) {
        // FreeType stores the index of each contour's last point, so ends of 3 and 7 mean points 0
        // to 3 and 4 to 7.
        int last = o.contours[c];
        int n = last - first + 1;
        if (n < 1 || last >= o.n_points) {
            first = last + 1;
            continue;
        }
        std::vector<PointFx> pts;
        std::vector<char> tag;
        for (int i = first; i <= last; ++i) {
            pts.push_back(fx(o.points[i]));
            tag.push_back(char(FT_CURVE_TAG(o.tags[i])));
        }
        first = last + 1;
        // Start on an on-curve point; a contour of control points only starts at an implied one.
        int start = -1;
        for (int i = 0; i < n; ++i)
            if (tag[size_t(i)] == FT_CURVE_TAG_ON) {
                start = i;
                break;
            }
        // Between two conic control points lies an implied on-curve point at their middle; the one
        // between the last and first points becomes the start, and the contour grows by one.
        if (start < 0) {
            pts.insert(pts.begin(), mid(pts.back(), pts.front()));
            tag.insert(tag.begin(), FT_CURVE_TAG_ON);
            start = 0;
            ++n;
        }
        // Points and tags turn together, so index 0 is the on-curve start and each tag stays with
        // its point.
        std::rotate(pts.begin(), pts.begin() + start, pts.end());
        std::rotate(tag.begin(), tag.begin() + start, tag.end());
        OutlineContour contour;
        contour.pfxStart = pts[0];
        // Runs to n inclusive, where i % n is the start point again, so that a curve closing the
        // contour can take the start as its end point.
        for (int i = 1; i <= n;) {
            PointFx p = pts[size_t(i % n)];
            char t = tag[size_t(i % n)];
            if (t == FT_CURVE_TAG_ON) {
                if (i == n) break; // back at the start: the contour closes by itself
                // Successive straight segments share one polyline; after a curve a new one begins.
                if (contour.curves.empty() || contour.curves.back().wType != TT_PRIM_LINE)
                    contour.curves.push_back({TT_PRIM_LINE, {}});
                contour.curves.back().apfx.push_back(p);
                ++i;
            } else if (t == FT_CURVE_TAG_CONIC) {
                OutlineCurve q{TT_PRIM_QSPLINE, {}};
                // A run of conic points goes into one spline, with the implied points between them
                // left out. It stops at i == n at the latest, because the start point is on the
                // curve.
                while (i <= n && tag[size_t(i % n)] == FT_CURVE_TAG_CONIC)
                    q.apfx.push_back(pts[size_t(i++ % n)]);
                // The on-curve point that ends the run. For on, conic, conic the controls are
                // points 1 and 2, i is 3, and the end is point 3 % 3 = 0, the start; i then
                // becomes 4 and the loop ends.
                q.apfx.push_back(pts[size_t(std::min(i, n) % n)]);
                if (i < n)
                    ++i;
                else
                    i = n + 1;
                contour.curves.push_back(std::move(q));
            } else {
                OutlineCurve q{TT_PRIM_CSPLINE, {}};
                // Takes two control points and the end point. When the curve closes the contour,
                // the third is the start point, reached through i % n.
                for (int k = 0; k < 3 && i <= n; ++k)
                    q.apfx.push_back(pts[size_t(i++ % n)]);
                contour.curves.push_back(std::move(q));
            }
        }
        outline->push_back(std::move(contour));
    }
    return true;
}

} // namespace platform::text
