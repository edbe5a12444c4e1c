// Font dictionaries, ToUnicode CMaps and embedded TrueType programs read into font records, and
// strings decoded through them into Windows-1252 characters with their advances.
#include "pdf/pdf_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pdf {

namespace {

constexpr int16_t kDefaultWidthsFrom32[224] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  //
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  //
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778, //
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  //
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  //
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584, 750,  //
    556, 750, 222, 556, 333, 1000, 556, 556, 333, 1000, 667, 333, 1000, 750, 611, 750, //
    750, 222, 222, 333, 333, 350, 556, 1000, 333, 1000, 500, 333, 944, 750, 500, 667, //
    278, 333, 556, 556, 556, 556, 260, 556, 333, 737, 370, 556, 584, 333, 737, 552,  //
    400, 549, 333, 333, 333, 576, 537, 278, 333, 333, 365, 556, 834, 834, 834, 611,  //
    667, 667, 667, 667, 667, 667, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278, //
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,  //
    556, 556, 556, 556, 556, 556, 889, 500, 556, 556, 556, 556, 278, 278, 278, 278,  //
    556, 556, 556, 556, 556, 556, 556, 549, 611, 556, 556, 556, 556, 500, 556, 500,  //
};

// The glyph names of the Latin set by their Windows-1252 code, from 32 on; empty where the code
// page has no character.
constexpr const char* kGlyphNamesFrom32[224] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle", "parenleft",
    "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one", "two", "three", "four",
    "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at", "A",
    "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X",
    "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "grave", "a", "b", "c", "d",
    "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",
    "braceleft", "bar", "braceright", "asciitilde", "", "Euro", "", "quotesinglbase", "florin", "quotedblbase",
    "ellipsis", "dagger", "daggerdbl", "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", "", "Zcaron", "",
    "", "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet", "endash", "emdash", "tilde",
    "trademark", "scaron", "guilsinglright", "oe", "", "zcaron", "Ydieresis", "nbspace", "exclamdown", "cent",
    "sterling", "currency", "yen", "brokenbar", "section", "dieresis", "copyright", "ordfeminine", "guillemotleft",
    "logicalnot", "sfthyphen", "registered", "macron", "degree", "plusminus", "twosuperior", "threesuperior",
    "acute", "mu", "paragraph", "periodcentered", "cedilla", "onesuperior", "ordmasculine", "guillemotright",
    "onequarter", "onehalf", "threequarters", "questiondown", "Agrave", "Aacute", "Acircumflex", "Atilde",
    "Adieresis", "Aring", "AE", "Ccedilla", "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute",
    "Icircumflex", "Idieresis", "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis",
    "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls", "agrave",
    "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla", "egrave", "eacute", "ecircumflex",
    "edieresis", "igrave", "iacute", "icircumflex", "idieresis", "eth", "ntilde", "ograve", "oacute", "ocircumflex",
    "otilde", "odieresis", "divide", "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn",
    "ydieresis",
};

// Windows-1252 0x80..0x9F as code points (0 where undefined).
constexpr uint16_t kHighControls[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Big-endian bytes of a string as one number (at most four bytes).
uint32_t BigEndianCode(std::string_view s) {
    uint32_t v = 0;
    for (size_t i = 0; i < s.size() && i < 4; ++i)
        v = v << 8 | uint8_t(s[i]);
    return v;
}

// UTF-16BE (a CMap destination) into Windows-1252.
std::string Utf16ToWindows1252(std::string_view s) {
    std::string out;
    for (size_t i = 0; i + 1 < s.size() && out.size() < 64; i += 2) {
        uint32_t u = uint32_t(uint8_t(s[i])) << 8 | uint8_t(s[i + 1]);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < s.size()) {
            const uint32_t low = uint32_t(uint8_t(s[i + 2])) << 8 | uint8_t(s[i + 3]);
            if (low >= 0xDC00 && low < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        out += UnicodeToWindows1252(u);
    }
    if (s.size() == 1) out += UnicodeToWindows1252(uint8_t(s[0]));
    return out;
}

double DefaultWidth(const std::string& characters) {
    if (characters.empty()) return 0;
    return PdfDefaultWidths()[uint8_t(characters[0])];
}

void Warn(std::vector<std::string>* warnings, std::string text) {
    if (warnings && warnings->size() < 16) warnings->push_back(std::move(text));
}

// The characters of the glyph names of a /Differences array from the first code on.
void ApplyDifferences(const PdfDocument&, const PdfArray& items, PdfFontRecord& r, std::vector<std::string>* warnings) {
    int64_t code = 0;
    bool glyphNumbers = false;
    for (const PdfObject& item : items) {
        if (item.IsNumber()) {
            code = int64_t(std::clamp(item.real, -1.0, 1e6));
            continue;
        }
        if (item.type != PdfType::Name) continue;
        if (code < 0) {
            ++code;
            continue;
        }
        if (code > 255) {
            Warn(warnings, "Too large BaseEncoding char value");
            return;
        }
        const std::string& glyph = item.text;
        // Names like g12 are glyph numbers of the program: those codes keep what they had.
        if (glyph.size() >= 2 && glyph.size() <= 4 && glyph[0] == 'g' && glyph[1] >= '0' && glyph[1] <= '9')
            glyphNumbers = true;
        if (!glyphNumbers) {
            std::string characters;
            if (PdfGlyphNameToCode(glyph, &characters) >= 0) {
                r.codeMap[size_t(code)] = characters;
                if (characters == " ") r.spaceWidth = r.widths[size_t(code)];
            }
        }
        ++code;
    }
}

} // namespace

const std::array<int16_t, 256>& PdfDefaultWidths() {
    static const std::array<int16_t, 256> table = [] {
        std::array<int16_t, 256> t{};
        const int16_t ligatures[5] = {500, 500, 556, 778, 778};
        for (int i = 0; i < 5; ++i)
            t[size_t(3 + i)] = ligatures[i];
        for (int i = 0; i < 224; ++i)
            t[size_t(32 + i)] = kDefaultWidthsFrom32[i];
        return t;
    }();
    return table;
}

PdfFontRecord MakeDefaultPdfFont(std::string name) {
    PdfFontRecord r;
    r.name = std::move(name);
    r.widths = PdfDefaultWidths();
    for (int c = 0; c < 256; ++c)
        r.codeMap[size_t(c)] = std::string(1, char(c));
    return r;
}

std::string UnicodeToWindows1252(uint32_t u) {
    if ((u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF) || u == 9 || u == 10 || u == 13)
        return std::string(1, char(u));
    if (u < 0x20) return std::string(1, char(u)); // control codes: left to the string's clean-up
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] == u) return std::string(1, char(0x80 + i));
    switch (u) {
    case 0x2212: return "-";
    case 0x2010: case 0x2011: return "-";
    case 0x2002: case 0x2003: case 0x2009: case 0x202F: return " ";
    case 0xFB00: return "ff";
    case 0xFB01: return "fi";
    case 0xFB02: return "fl";
    case 0xFB03: return "ffi";
    case 0xFB04: return "ffl";
    case 0x2215: return "/";
    case 0x2219: return "\xB7";
    case 0x2300: return "\xD8"; // the diameter sign of drawings
    default: return "?";
    }
}

int PdfGlyphNameToCode(std::string_view glyph, std::string* characters) {
    // A glyph name may carry a suffix after a period ("a.sc").
    const size_t dot = glyph.find('.');
    if (dot != std::string_view::npos && dot > 0) glyph = glyph.substr(0, dot);
    for (int i = 0; i < 224; ++i) {
        if (glyph == kGlyphNamesFrom32[i] && kGlyphNamesFrom32[i][0] != '\0') {
            if (characters) *characters = std::string(1, char(32 + i));
            return 32 + i;
        }
    }
    struct Extra {
        const char* name;
        const char* characters;
    };
    static const Extra kExtras[] = {{"fi", "fi"},       {"fl", "fl"},  {"ff", "ff"},     {"ffi", "ffi"},
                                    {"ffl", "ffl"},     {"minus", "-"}, {"dotlessi", "i"}, {"Euro", "\x80"},
                                    {"middot", "\xB7"}, {"nbspace", "\xA0"}};
    for (const Extra& e : kExtras) {
        if (glyph == e.name) {
            if (characters) *characters = e.characters;
            return uint8_t(e.characters[0]);
        }
    }
    // uniXXXX and uXXXX[XX] name a code point.
    size_t digits = 0;
    if (glyph.size() == 7 && glyph.substr(0, 3) == "uni") digits = 3;
    else if (glyph.size() >= 5 && glyph.size() <= 7 && glyph[0] == 'u') digits = 1;
    if (digits) {
        uint32_t u = 0;
        for (size_t i = digits; i < glyph.size(); ++i) {
            const int h = HexValue(glyph[i]);
            if (h < 0) return -1;
            u = u << 4 | uint32_t(h);
        }
        const std::string s = UnicodeToWindows1252(u);
        if (characters) *characters = s;
        return uint8_t(s[0]);
    }
    return -1;
}

int ReadToUnicodeMap(std::string_view cmap, PdfFontRecord& r) {
    PdfParser parser(cmap);
    enum class Block { None, Char, Range } block = Block::None;
    std::vector<PdfObject> pending;
    bool any = false;
    size_t mapped = r.unicodeMap.size();
    auto put = [&](uint32_t code, std::string characters) {
        if (mapped >= kPdfMaxUnicodeCodes && !r.unicodeMap.count(code)) return false;
        if (!r.unicodeMap.count(code)) ++mapped;
        r.unicodeMap[code] = std::move(characters);
        return true;
    };
    while (!parser.AtEnd()) {
        const uint64_t before = parser.Position();
        PdfObject token;
        if (!parser.ReadObject(token)) {
            if (parser.Position() == before) parser.Seek(before + 1);
            continue;
        }
        if (token.type == PdfType::Keyword) {
            if (token.text == "beginbfchar") block = Block::Char, any = true;
            else if (token.text == "beginbfrange") block = Block::Range, any = true;
            else block = Block::None;
            pending.clear();
            continue;
        }
        if (block == Block::None) continue;
        pending.push_back(std::move(token));
        if (block == Block::Char && pending.size() == 2) {
            if (pending[0].type == PdfType::String && pending[1].type == PdfType::String &&
                !pending[0].text.empty())
                if (!put(BigEndianCode(pending[0].text), Utf16ToWindows1252(pending[1].text))) break;
            pending.clear();
        } else if (block == Block::Range && pending.size() == 3) {
            const PdfObject &lo = pending[0], &hi = pending[1], &dst = pending[2];
            if (lo.type == PdfType::String && hi.type == PdfType::String && !lo.text.empty()) {
                const uint32_t a = BigEndianCode(lo.text), b = BigEndianCode(hi.text);
                bool full = false;
                if (b >= a && b - a < kPdfMaxUnicodeCodes) {
                    if (dst.type == PdfType::String && dst.text.size() >= 2) {
                        // The last code unit of the destination counts up through the range.
                        std::string base = dst.text;
                        const size_t n = base.size();
                        const uint32_t last = uint32_t(uint8_t(base[n - 2])) << 8 | uint8_t(base[n - 1]);
                        for (uint32_t c = a; c <= b && !full; ++c) {
                            const uint32_t unit = last + (c - a);
                            if (unit > 0xFFFF) break;
                            base[n - 2] = char(unit >> 8), base[n - 1] = char(unit & 0xFF);
                            full = !put(c, Utf16ToWindows1252(base));
                        }
                    } else if (dst.type == PdfType::Array && dst.array) {
                        uint32_t c = a;
                        for (const PdfObject& d : *dst.array) {
                            if (c > b || full) break;
                            if (d.type == PdfType::String) full = !put(c, Utf16ToWindows1252(d.text));
                            ++c;
                        }
                    }
                }
                if (full) break;
            }
            pending.clear();
        }
    }
    if (!any) return -1;
    r.hasToUnicode = !r.unicodeMap.empty();
    return 0;
}

int ReadEmbeddedTrueType(std::string_view program, PdfFontRecord& r) {
    if (program.size() < 12 || program.size() > kPdfMaxFontProgramBytes) return -1;
    const std::string_view tag = program.substr(0, 4);
    if (tag != std::string_view("\0\1\0\0", 4) && tag != "true" && tag != "OTTO" && tag != "ttcf") return -1;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return -1;
    FT_Face face = nullptr;
    int result = -1;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(program.data()), FT_Long(program.size()), 0,
                           &face) == 0) {
        // A subset's name carries a six-letter prefix and a plus sign.
        auto bare = [](std::string s) {
            const size_t plus = s.find('+');
            if (plus == 6) s.erase(0, 7);
            s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
            return s;
        };
        const std::string wanted = bare(r.fontName);
        const char* ps = FT_Get_Postscript_Name(face);
        std::string names[2] = {ps ? bare(ps) : std::string(),
                                bare(std::string(face->family_name ? face->family_name : "") +
                                     (face->style_name ? face->style_name : ""))};
        bool matched = false;
        for (const std::string& n : names)
            if (!wanted.empty() && !n.empty() && (n.find(wanted) != std::string::npos || wanted.find(n) != std::string::npos))
                matched = true;
        if (matched && FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
            FT_UInt glyph = 0;
            FT_ULong code = FT_Get_First_Char(face, &glyph);
            for (size_t steps = 0; glyph != 0 && steps < kPdfMaxUnicodeCodes; ++steps) {
                if (!r.glyphMap.count(glyph)) r.glyphMap[glyph] = UnicodeToWindows1252(uint32_t(code));
                code = FT_Get_Next_Char(face, code, &glyph);
            }
            result = 1;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return result;
}

void ReadPdfFont(PdfDocument& doc, const PdfObject& font, PdfFontRecord& r, std::vector<std::string>* warnings) {
    if (!font.IsDict()) return;
    static const char* const kSubtypes[] = {"Type0", "Type1", "Type3", "TrueType", "MMType1", "OpenType",
                                            "CIDFontType0", "CIDFontType2"};
    static const int kSubtypeValues[] = {0, 1, 3, 4, 5, 6, 7, 8};
    const PdfObject subtype = doc.Lookup(font, "Subtype");
    for (int i = 0; i < 8; ++i)
        if (subtype.IsName(kSubtypes[i])) r.subtype = kSubtypeValues[i];

    // Widths of the codes FirstChar to LastChar; Type 3 widths are in glyph space.
    const PdfObject first = doc.Lookup(font, "FirstChar");
    const PdfObject widths = doc.Lookup(font, "Widths");
    if (first.IsNumber() && widths.type == PdfType::Array && widths.array) {
        double scale = 1.0;
        if (r.subtype == kPdfFontType3) {
            const PdfObject matrix = doc.Lookup(font, "FontMatrix");
            double m[6];
            scale = matrix.type == PdfType::Array && ReadNumberArray(matrix, m, 6) && std::isfinite(m[0])
                        ? std::fabs(m[0]) * 1000
                        : 10.0;
        }
        int64_t code = int64_t(std::clamp(first.real, 0.0, 256.0));
        for (const PdfObject& w : *widths.array) {
            if (code > 255) break;
            const PdfObject v = doc.Resolve(w);
            if (v.IsNumber() && std::isfinite(v.real))
                r.widths[size_t(code)] = int16_t(std::clamp(v.real * scale, -30000.0, 30000.0));
            ++code;
        }
        r.widthsGiven = true;
        if (first.real <= 32 && code > 32) r.spaceWidth = r.widths[32];
    }

    // The encoding: a name, or a dictionary with a base and differences.
    const PdfObject encoding = doc.Lookup(font, "Encoding");
    static const char* const kEncodings[] = {"StandardEncoding", "MacRomanEncoding", "WinAnsiEncoding",
                                             "PDFDocEncoding", "MacExpertEncoding"};
    auto encodingIndex = [&](const PdfObject& name) {
        for (int i = 0; i < 5; ++i)
            if (name.IsName(kEncodings[i])) return i;
        return 2;
    };
    if (encoding.type == PdfType::Name) {
        if (encoding.text == "Identity-H" || encoding.text == "Identity-V") r.encodingKind = 2;
        else r.encoding = encodingIndex(encoding);
    } else if (encoding.IsDict()) {
        r.encoding = encodingIndex(doc.Lookup(encoding, "BaseEncoding"));
        r.encodingKind = 1;
        const PdfObject differences = doc.Lookup(encoding, "Differences");
        if (differences.type == PdfType::Array && differences.array)
            ApplyDifferences(doc, *differences.array, r, warnings);
    }
    // A composite font's codes are two bytes (the CMaps of drawings are Identity ones).
    if (subtype.IsName("Type0")) r.encodingKind = 2;

    const PdfObject* toUnicodeRef = font.Get("ToUnicode");
    if (toUnicodeRef) {
        const PdfObject toUnicode = doc.Resolve(*toUnicodeRef);
        std::string cmap;
        if (toUnicode.type != PdfType::Stream) {
            if (!toUnicode.IsName("Identity-H")) Warn(warnings, "ToUnicode Not Indexed");
        } else if (doc.DecodeStream(toUnicode, kPdfMaxCMapBytes, cmap) < 0 || ReadToUnicodeMap(cmap, r) != 0) {
            Warn(warnings, "Unicode values could not be read");
        }
    }

    // The descriptor: of the font, or of its descendant.
    PdfObject descriptor = doc.Lookup(font, "FontDescriptor");
    if (!descriptor.IsDict()) {
        const PdfObject descendants = doc.Lookup(font, "DescendantFonts");
        if (descendants.type == PdfType::Array && descendants.array && !descendants.array->empty()) {
            const PdfObject descendant = doc.Resolve(descendants.array->front());
            descriptor = doc.Lookup(descendant, "FontDescriptor");
            const PdfObject sub = doc.Lookup(descendant, "Subtype");
            if (sub.IsName("CIDFontType0")) r.subtype = kPdfFontCIDType0;
            if (sub.IsName("CIDFontType2")) r.subtype = kPdfFontCIDType2;
        }
    }
    if (!descriptor.IsDict()) {
        if (font.Get("FontDescriptor")) Warn(warnings, "FontDescriptor Not Indexed");
        return;
    }
    const PdfObject fontName = doc.Lookup(descriptor, "FontName");
    if (fontName.type == PdfType::Name) r.fontName = fontName.text.substr(0, 127);
    const PdfObject flags = doc.Lookup(descriptor, "Flags");
    if (flags.IsNumber()) r.flags = uint32_t(int64_t(std::clamp(flags.real, 0.0, 4294967295.0)));
    PdfObject program = doc.Lookup(descriptor, "FontFile2");
    if (program.type != PdfType::Stream) {
        program = doc.Lookup(descriptor, "FontFile3");
        if (program.type == PdfType::Stream && !doc.Lookup(program, "Subtype").IsName("OpenType"))
            program = PdfObject{};
    }
    if (program.type == PdfType::Stream) {
        std::string bytes;
        if (doc.DecodeStream(program, kPdfMaxFontProgramBytes, bytes) < 0) {
            Warn(warnings, "FontFile Not Indexed");
        } else {
            r.embeddedRead = ReadEmbeddedTrueType(bytes, r) == 1;
        }
    } else if (descriptor.Get("FontFile2")) {
        Warn(warnings, "FontFile Not Indexed");
    }
}

namespace {

// One character (or ligature) decoded: its characters take the code's advance on the first.
void Put(PdfDecodedText& out, const std::string& characters, double advance) {
    if (characters.empty()) {
        // Nothing to show, but the pen still moves.
        if (!out.advances.empty()) out.advances.back() += advance;
        return;
    }
    for (size_t i = 0; i < characters.size(); ++i) {
        unsigned char c = uint8_t(characters[i]);
        if (c == 0) c = ' ';
        else if (c == 19) c = '-';
        else if (c == 29) c = '"';
        else if (c == 25) c = '\'';
        if (c < 32 && c != 3 && c != 4 && c != 5 && c != 6 && c != 7 && c != 11 && c != 12 && c != 30 &&
            c != 31) {
            if (c >= 8 && c <= 13) { // line controls of a string show nothing
                if (!out.advances.empty()) out.advances.back() += i == 0 ? advance : 0;
                continue;
            }
            c = '?';
        }
        out.text.push_back(char(c));
        out.advances.push_back(i == 0 ? advance : 0.0);
    }
}

// The ligatures of the low codes (TeX-like fonts and differences that use them).
std::string Ligature(unsigned char c, int encodingKind) {
    if (encodingKind == 1) {
        if (c == 3) return "fi";
        if (c == 4) return "fl";
        if (c >= 5 && c <= 7) return "ff";
    }
    if (c == 11 || c == 30) return "ff";
    if (c == 12 || c == 31) return "fi";
    return {};
}

} // namespace

void DecodePdfString(const PdfFontRecord* font, std::string_view bytes, PdfDecodedText& out) {
    if (!font) {
        for (unsigned char c : bytes) {
            std::string s(1, char(c));
            const std::string lig = Ligature(c, 0);
            const double w = PdfDefaultWidths()[c];
            Put(out, lig.empty() ? s : lig, w);
        }
        return;
    }
    if (font->encodingKind == 2) {
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const uint32_t code = uint32_t(uint8_t(bytes[i])) << 8 | uint8_t(bytes[i + 1]);
            std::string characters;
            if (auto u = font->unicodeMap.find(code); u != font->unicodeMap.end()) {
                characters = u->second;
            } else if (auto g = font->glyphMap.find(code); g != font->glyphMap.end()) {
                characters = g->second;
            } else {
                // Glyph ids of the common TrueType glyph order lie 29 below their ASCII codes.
                const uint32_t c = code + 29;
                characters = code < 256 && c >= 32 && c < 127 ? std::string(1, char(c)) : std::string("?");
            }
            Put(out, characters, DefaultWidth(characters));
        }
        return;
    }
    for (unsigned char c : bytes) {
        std::string characters;
        if (font->hasToUnicode) {
            if (auto u = font->unicodeMap.find(c); u != font->unicodeMap.end()) characters = u->second;
        }
        if (characters.empty()) {
            characters = font->codeMap[c];
            if (characters.size() == 1) {
                const std::string lig = Ligature(uint8_t(characters[0]), font->encodingKind);
                if (!lig.empty()) characters = lig;
            }
        }
        const double w = font->widthsGiven ? font->widths[c] : DefaultWidth(characters);
        Put(out, characters, w);
    }
}

void AddPdfTextAdjustment(const PdfFontRecord* font, double adjustment, PdfDecodedText& out) {
    if (!std::isfinite(adjustment)) return;
    adjustment = std::clamp(adjustment, -1e7, 1e7);
    const double shift = -adjustment;
    if (adjustment < -100) {
        const int space = font && font->spaceWidth > 0 ? font->spaceWidth : 278;
        const double k = -adjustment / space;
        // A kerning step narrower than a blank is no gap between words.
        const int blanks = k < 1 ? 0 : int(std::min(std::floor(k + 0.5), 256.0));
        for (int i = 0; i < blanks; ++i) {
            out.text.push_back(' ');
            out.advances.push_back(0);
        }
    }
    if (out.advances.empty()) {
        out.lead += shift;
    } else {
        out.advances.back() += shift;
    }
}

} // namespace pdf
