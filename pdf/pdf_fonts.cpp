// Font dictionaries, ToUnicode CMaps and embedded TrueType programs read into font records, and
// strings decoded through them into Windows-1252 characters with their advances.
#include "pdf/pdf_fonts.h"

#include "services/services.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <set>

namespace pdf {

namespace {

// Fills font records from PDF font dictionaries and uses them to turn string bytes into
// Windows-1252 text with one advance per character. ListPdfFonts finds the names a content stream
// selects; ReadPdfFont fills a record in a fixed order, calling on the readers for ToUnicode maps,
// composite widths and embedded programs, since later steps use the subtype, widths and names set
// earlier. DecodePdfString and AddPdfTextAdjustment then append to a PdfDecodedText whose text and
// advances stay the same length. The tables, starting with these fallback widths for codes 32 to
// 255, stand in where a font gives nothing itself.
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

// The upper halves (codes 128 to 255) of the base encodings by glyph name, as the PDF reference's
// table of Latin character codes gives them; "" where the encoding leaves a code undefined.
// MacRomanEncoding also names the Mac OS character set's symbols (notequal, infinity ...).
constexpr const char* kStandardHigh[] = {
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",                              // 128
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",                              // 144
    "", "exclamdown", "cent", "sterling", "fraction", "yen", "florin", "section",                  // 160
    "currency", "quotesingle", "quotedblleft", "guillemotleft", "guilsinglleft", "guilsinglright", "fi", "fl",
    "", "endash", "dagger", "daggerdbl", "periodcentered", "", "paragraph", "bullet",              // 176
    "quotesinglbase", "quotedblbase", "quotedblright", "guillemotright", "ellipsis", "perthousand", "",
    "questiondown",
    "", "grave", "acute", "circumflex", "tilde", "macron", "breve", "dotaccent",                    // 192
    "dieresis", "", "ring", "cedilla", "", "hungarumlaut", "ogonek", "caron",
    "emdash", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",                           // 208
    "", "AE", "", "ordfeminine", "", "", "", "", "Lslash", "Oslash", "OE", "ordmasculine", "", "", "", "", // 224
    "", "ae", "", "", "", "dotlessi", "", "", "lslash", "oslash", "oe", "germandbls", "", "", "", "", // 240
};
// The table is indexed by code minus 128, so a dropped or doubled entry would shift the names
// after it. The size check catches that at compile time.
static_assert(std::size(kStandardHigh) == 128);
constexpr const char* kMacRomanHigh[] = {
    "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis", "Udieresis", "aacute",          // 128
    "agrave", "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute", "egrave",
    "ecircumflex", "edieresis", "iacute", "igrave", "icircumflex", "idieresis", "ntilde", "oacute",    // 144
    "ograve", "ocircumflex", "odieresis", "otilde", "uacute", "ugrave", "ucircumflex", "udieresis",
    "dagger", "degree", "cent", "sterling", "section", "bullet", "paragraph", "germandbls",             // 160
    "registered", "copyright", "trademark", "acute", "dieresis", "notequal", "AE", "Oslash",
    "infinity", "plusminus", "lessequal", "greaterequal", "yen", "mu", "partialdiff", "summation",     // 176
    "product", "pi", "integral", "ordfeminine", "ordmasculine", "Omega", "ae", "oslash",
    "questiondown", "exclamdown", "logicalnot", "radical", "florin", "approxequal", "Delta",           // 192
    "guillemotleft", "guillemotright", "ellipsis", "space", "Agrave", "Atilde", "Otilde", "OE", "oe",
    "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft", "quoteright", "divide",          // 208
    "lozenge", "ydieresis", "Ydieresis", "fraction", "currency", "guilsinglleft", "guilsinglright", "fi",
    "fl",
    "daggerdbl", "periodcentered", "quotesinglbase", "quotedblbase", "perthousand", "Acircumflex",     // 224
    "Ecircumflex", "Aacute", "Edieresis", "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave",
    "Oacute", "Ocircumflex",
    "", "Ograve", "Uacute", "Ucircumflex", "Ugrave", "dotlessi", "circumflex", "tilde",                // 240
    "macron", "breve", "dotaccent", "ring", "cedilla", "hungarumlaut", "ogonek", "caron",
};
static_assert(std::size(kMacRomanHigh) == 128);
// PDFDocEncoding's codes 128 to 160; from 161 on it is ISO Latin-1 (173 undefined).
constexpr const char* kPdfDocFrom128[] = {
    "bullet", "dagger", "daggerdbl", "ellipsis", "emdash", "endash", "florin", "fraction", "guilsinglleft",
    "guilsinglright", "minus", "perthousand", "quotedblbase", "quotedblleft", "quotedblright", "quoteleft",
    "quoteright", "quotesinglbase", "trademark", "fi", "fl", "Lslash", "OE", "Scaron", "Ydieresis", "Zcaron",
    "dotlessi", "lslash", "oe", "scaron", "zcaron", "", "Euro",
};
// Covers 128 to 160 inclusive, which is 33 codes; BaseEncodingGlyph turns to the Latin table from
// 161 on.
static_assert(std::size(kPdfDocFrom128) == 33);
// PDFDocEncoding's accents at 24 to 31.
constexpr const char* kPdfDocAccents[] = {"breve",        "caron",  "circumflex", "dotaccent",
                                           "hungarumlaut", "ogonek", "ring",       "tilde"};
static_assert(std::size(kPdfDocAccents) == 8);

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Big-endian bytes of a string as one number (at most four bytes).
uint32_t BigEndianCode(std::string_view s) {
    uint32_t v = 0;
    // The number of bytes is not kept: the strings 41 and 0041 both give 0x41. Bytes after the
    // fourth are ignored.
    for (size_t i = 0; i < s.size() && i < 4; ++i)
        v = v << 8 | uint8_t(s[i]);
    return v;
}

// UTF-16BE (a CMap destination) into Windows-1252.
std::string Utf16ToWindows1252(std::string_view s) {
    std::string out;
    // Stops once 64 characters are out, so one map entry cannot grow without bound. An odd last
    // byte is dropped.
    for (size_t i = 0; i + 1 < s.size() && out.size() < 64; i += 2) {
        uint32_t u = uint32_t(uint8_t(s[i])) << 8 | uint8_t(s[i + 1]);
        // A high surrogate is joined with the low one after it: D835 DC00 gives 0x10000 + (0x35 <<
        // 10) + 0 = 0x1D400. One without its partner goes on alone and ends as "?".
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < s.size()) {
            const uint32_t low = uint32_t(uint8_t(s[i + 2])) << 8 | uint8_t(s[i + 3]);
            if (low >= 0xDC00 && low < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        out += UnicodeToWindows1252(u);
    }
    // A destination of a single byte never enters the loop above; it is taken as a code point
    // below 256.
    if (s.size() == 1) out += UnicodeToWindows1252(uint8_t(s[0]));
    return out;
}

double DefaultWidth(const std::string& characters) {
    // An empty text has no width. For a ligature spelled out, the first letter's width stands for
    // the whole, so "fi" is as wide as "f".
    if (characters.empty()) return 0;
    return PdfDefaultWidths()[uint8_t(characters[0])];
}

// The glyph name of a code in a base encoding (0 Standard, 1 MacRoman, 2 WinAnsi, 3 PDFDoc):
// nullptr where the code keeps its own character (the control codes, which the ligature rules
// read), "" where the encoding leaves the code undefined.
const char* BaseEncodingGlyph(int encoding, int code) {
    if (code < 32) return encoding == 3 && code >= 24 ? kPdfDocAccents[code - 24] : nullptr;
    // The encodings share the printable ASCII names, except that Standard has curly quotes at 0x27
    // and 0x60.
    if (code < 127) {
        if (encoding == 0 && code == 0x27) return "quoteright";
        if (encoding == 0 && code == 0x60) return "quoteleft";
        return kGlyphNamesFrom32[code - 32];
    }
    switch (encoding) {
    case 0: return code < 128 ? "" : kStandardHigh[code - 128];
    case 1: return code < 128 ? "" : kMacRomanHigh[code - 128];
    case 2: {
        // The codes the code page leaves unused show the bullet; 160 is the space, 173 the hyphen.
        if (code == 160) return "space";
        if (code == 173) return "hyphen";
        // The Latin table starts at code 32, hence the offset. Code 0x81 has an empty name there
        // and so shows the bullet.
        const char* name = kGlyphNamesFrom32[code - 32];
        return name[0] ? name : "bullet";
    }
    default:
        if (code < 128) return "";
        if (code <= 160) return kPdfDocFrom128[code - 128];
        return code == 173 ? "" : kGlyphNamesFrom32[code - 32];
    }
}

// The characters of every code under a named base encoding; /Differences go over them afterwards.
void ApplyBaseEncoding(int encoding, PdfFontRecord& r) {
    // Callers pass -1 for an encoding without a known name and 4 for MacExpertEncoding; neither
    // has a table here, so the record's characters stay as they are.
    if (encoding < 0 || encoding > 3) return;
    for (int code = 0; code < 256; ++code) {
        const char* glyph = BaseEncodingGlyph(encoding, code);
        if (!glyph) continue;
        std::string characters;
        // An undefined code, or a name that cannot be translated, is emptied instead of keeping
        // its old character. DecodePdfString then shows nothing for it but still moves the pen.
        if (glyph[0] == '\0' || PdfGlyphNameToCode(glyph, &characters) < 0) characters.clear();
        r.codeMap[size_t(code)] = characters;
    }
}

void Warn(std::vector<std::string>* warnings, std::string text) {
    // The list is capped at 16 entries, so a badly damaged file cannot flood it; a null list drops
    // the text.
    if (warnings && warnings->size() < 16) warnings->push_back(std::move(text));
}

// The characters of the glyph names of a /Differences array from the first code on.
void ApplyDifferences(const PdfDocument&, const PdfArray& items, PdfFontRecord& r, std::vector<std::string>* warnings) {
    // A number sets the code and each name takes the next one: [39 /quotesingle 96 /grave /a]
    // assigns codes 39, 96 and 97.
    int64_t code = 0;
    // Once set it is never cleared, so from the first name like g12 on, the remaining names only
    // advance the code.
    bool glyphNumbers = false;
    for (const PdfObject& item : items) {
        if (item.IsNumber()) {
            // The clamp bounds the value before it becomes an integer; -1 and 1e6 remain
            // recognisable as out of range.
            code = int64_t(std::clamp(item.real, -1.0, 1e6));
            continue;
        }
        if (item.type != PdfType::Name) continue;
        // Names given to a negative code are skipped, but they still count up towards 0.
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
                // Follows the blank to whichever code the font assigns it. This reads r.widths, so
                // the /Widths array has to be in the record before the differences are applied.
                if (characters == " ") r.spaceWidth = r.widths[size_t(code)];
            }
        }
        ++code;
    }
}

} // namespace

// Built once on first use and shared from then on. Codes 3 to 7 get ligature widths, codes from 32
// on the table above, and the remaining control codes stay 0.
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

// Maps each code to the character of the same value, code 0 included as a one-character string, so
// an encoding applied later only has to replace what differs.
PdfFontRecord MakeDefaultPdfFont(std::string name) {
    PdfFontRecord r;
    r.name = std::move(name);
    r.widths = PdfDefaultWidths();
    for (int c = 0; c < 256; ++c)
        r.codeMap[size_t(c)] = std::string(1, char(c));
    return r;
}

// Never returns an empty string: unknown code points become "?". PdfGlyphNameToCode depends on
// that when it reads the first character. Ligature code points return two or three letters, which
// is why the result is a string.
std::string UnicodeToWindows1252(uint32_t u) {
    if ((u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF) || u == 9 || u == 10 || u == 13)
        return std::string(1, char(u));
    // Leaving here for values below 0x20 also keeps 0 out of the search below, where it would
    // match the entries that mark undefined codes.
    if (u < 0x20) return std::string(1, char(u)); // control codes: left to the string's clean-up
    // The position in the table is the offset from 0x80: 0x2022 stands at index 21 and gives 0x95.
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

// Tries the Latin table, then the extra names, then the hexadecimal forms, and returns the first
// character's code or -1. For a ligature the code covers just the first letter: "fi" returns 102
// while *characters receives both.
int PdfGlyphNameToCode(std::string_view glyph, std::string* characters) {
    // A glyph name may carry a suffix after a period ("a.sc").
    const size_t dot = glyph.find('.');
    // The period must not come first, or ".notdef" would be cut down to an empty name.
    if (dot != std::string_view::npos && dot > 0) glyph = glyph.substr(0, dot);
    for (int i = 0; i < 224; ++i) {
        // The test for an empty entry stops an empty glyph name from matching the codes that have
        // no character.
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
                                    {"middot", "\xB7"}, {"nbspace", "\xA0"},
                                    // The Latin set's letters and accents the code page has not: the
                                    // nearest it has (drawings write the ring for the degree sign).
                                    {"Lslash", "L"}, {"lslash", "l"}, {"fraction", "/"}, {"ring", "\xB0"},
                                    {"breve", "?"}, {"caron", "?"}, {"dotaccent", "?"}, {"hungarumlaut", "?"},
                                    {"ogonek", "?"},
                                    // MacRoman's symbols.
                                    {"notequal", "?"}, {"infinity", "?"}, {"lessequal", "?"},
                                    {"greaterequal", "?"}, {"partialdiff", "?"}, {"summation", "?"},
                                    {"product", "?"}, {"pi", "?"}, {"integral", "?"}, {"Omega", "?"},
                                    {"radical", "?"}, {"approxequal", "?"}, {"Delta", "?"}, {"lozenge", "?"}};
    for (const Extra& e : kExtras) {
        if (glyph == e.name) {
            if (characters) *characters = e.characters;
            return uint8_t(e.characters[0]);
        }
    }
    // uniXXXX and uXXXX[XX] name a code point.
    size_t digits = 0;
    // "uni" is tested first because such a name also fits the shorter form by its length and first
    // letter. "uni0041" starts its digits at 3, "u1F600" at 1.
    if (glyph.size() == 7 && glyph.substr(0, 3) == "uni") digits = 3;
    else if (glyph.size() >= 5 && glyph.size() <= 7 && glyph[0] == 'u') digits = 1;
    if (digits) {
        uint32_t u = 0;
        for (size_t i = digits; i < glyph.size(); ++i) {
            const int h = HexValue(glyph[i]);
            // Ordinary names starting with u can have a fitting length too; "ubreve" leaves here
            // at its "r".
            if (h < 0) return -1;
            u = u << 4 | uint32_t(h);
        }
        const std::string s = UnicodeToWindows1252(u);
        if (characters) *characters = s;
        return uint8_t(s[0]);
    }
    return -1;
}

namespace {

// Steps the progress bar once per tenth of a text as the reading passes through it.
class TenthSteps {
  public:
    // The added 10 makes the unit at least 1, so an empty text cannot keep At looping in place. A
    // length of 95 gives steps of 10.
    explicit TenthSteps(size_t length) : unit_((uint64_t(length) + 10) / 10), next_(unit_) {
        ShowProgressStep(0);
        ShowProgressStep(1);
    }
    void At(uint64_t position) {
        // A loop and not a single test, since one token may jump over several tenths. The cap
        // keeps the bar from being stepped further once ten are done.
        while (position >= next_ && steps_ < 10) {
            ShowProgressStep(1);
            next_ += unit_;
            ++steps_;
        }
    }

  private:
    uint64_t unit_, next_;
    int steps_ = 0;
};

bool IsWhite(char c) { return IsPdfWhite(uint8_t(c)); }
bool IsDelimiter(char c) { return IsPdfDelimiter(uint8_t(c)); }

} // namespace

// Looks for each Tf operator and reads backwards to the font name before it. The names come out in
// order of first use, without repeats and without their slash, up to kPdfMaxListedFonts.
std::vector<std::string> ListPdfFonts(std::string_view content) {
    ShowStatusMessage("Identifying Fonts required");
    TenthSteps progress(content.size());
    std::vector<std::string> names;
    std::set<std::string, std::less<>> known;
    const size_t n = content.size();
    int depth = 0; // inside a literal string, whose text is no operator
    for (size_t i = 0; i < n && names.size() < kPdfMaxListedFonts; ++i) {
        progress.At(i);
        const char c = content[i];
        if (depth > 0) {
            // The character after a backslash is stepped over, so an escaped parenthesis does not
            // change the depth. Balanced inner parentheses are legal and are counted.
            if (c == '\\') ++i;
            else if (c == '(') ++depth;
            else if (c == ')') --depth;
            continue;
        }
        if (c == '(') {
            depth = 1;
            continue;
        }
        // A comment runs to the end of its line; a Tf inside it selects no font.
        if (c == '%') {
            while (i + 1 < n && content[i + 1] != '\n' && content[i + 1] != '\r') ++i;
            continue;
        }
        // "Tf" standing alone, with its size and the name before it: "/F1 12 Tf".
        if (c != 'T' || i + 1 >= n || content[i + 1] != 'f' || i == 0 || !IsWhite(content[i - 1])) continue;
        // The operator must also end here, at a blank, a delimiter or the end of the content;
        // otherwise it is the start of a longer word.
        if (i + 2 < n && !IsWhite(content[i + 2]) && !IsDelimiter(content[i + 2])) continue;
        // Walks back from the T. In "/F1 12 Tf" k goes from 7 to 6 over the blank, to 4 over "12",
        // to 3 over the next blank and to 1 over "F1", with the slash at 0.
        size_t k = i;
        while (k > 0 && IsWhite(content[k - 1])) --k;
        const size_t numberEnd = k;
        while (k > 0 && (std::isdigit(uint8_t(content[k - 1])) || content[k - 1] == '.' || content[k - 1] == '-' ||
                         content[k - 1] == '+'))
            --k;
        // Without a size, or without a blank in front of it, the operands do not have the expected
        // form and this Tf is passed over.
        if (k == numberEnd || k == 0 || !IsWhite(content[k - 1])) continue;
        while (k > 0 && IsWhite(content[k - 1])) --k;
        const size_t nameEnd = k;
        while (k > 0 && nameEnd - k <= 127 && !IsWhite(content[k - 1]) && !IsDelimiter(content[k - 1])) --k;
        if (k == 0 || k == nameEnd || content[k - 1] != '/') continue;
        const std::string_view name = content.substr(k, nameEnd - k);
        // The set's transparent comparison allows a lookup by string_view, so a name already known
        // costs no new string.
        if (known.find(name) == known.end()) {
            known.emplace(name);
            names.emplace_back(name);
        }
    }
    return names;
}

int ReadToUnicodeMap(std::string_view cmap, PdfFontRecord& r) {
    ShowStatusMessage("Obtaining Unicode values");
    TenthSteps progress(cmap.size());
    PdfParser parser(cmap);
    enum class Block { None, Char, Range } block = Block::None;
    std::vector<PdfObject> pending;
    bool any = false;
    // Starts from the entries already present, so the cap holds for the record as a whole and not
    // for each map read into it.
    size_t mapped = r.unicodeMap.size();
    auto put = [&](uint32_t code, std::string characters) {
        // A full map still accepts a new value for a code it knows; false tells the callers to
        // stop reading.
        if (mapped >= kPdfMaxUnicodeCodes && !r.unicodeMap.count(code)) return false;
        if (!r.unicodeMap.count(code)) ++mapped;
        r.unicodeMap[code] = std::move(characters);
        return true;
    };
    while (!parser.AtEnd()) {
        const uint64_t before = parser.Position();
        progress.At(before);
        PdfObject token;
        if (!parser.ReadObject(token)) {
            // A token that fails without moving the parser would be met again for ever, so one
            // byte is skipped by force.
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
                // The order is tested first because the subtraction is unsigned; the span is then
                // limited so that one line cannot ask for billions of codes.
                if (b >= a && b - a < kPdfMaxUnicodeCodes) {
                    if (dst.type == PdfType::String && dst.text.size() >= 2) {
                        // The last code unit of the destination counts up through the range.
                        std::string base = dst.text;
                        const size_t n = base.size();
                        const uint32_t last = uint32_t(uint8_t(base[n - 2])) << 8 | uint8_t(base[n - 1]);
                        for (uint32_t c = a; c <= b && !full; ++c) {
                            // With the range 0041 to 0043 and destination 0061, the units are
                            // 0x61, 0x62 and 0x63, so the codes become a, b and c. Any units
                            // before the last stay fixed.
                            const uint32_t unit = last + (c - a);
                            // The last unit does not carry into the one before it, so the rest of
                            // such a range is left unmapped.
                            if (unit > 0xFFFF) break;
                            base[n - 2] = char(unit >> 8), base[n - 1] = char(unit & 0xFF);
                            full = !put(c, Utf16ToWindows1252(base));
                        }
                    } else if (dst.type == PdfType::Array && dst.array) {
                        uint32_t c = a;
                        // An array gives one destination per code. An item that is no string
                        // leaves its code unmapped but still uses it up.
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
    // Blocks without a usable entry still return 0, yet leave the flag off, so single-byte strings
    // go straight to the code map.
    r.hasToUnicode = !r.unicodeMap.empty();
    return 0;
}

// Fills r.glyphMap from glyph number to character and returns 1, or -1 when the program is
// refused, does not belong to the font or has no Unicode charmap. r.fontName must be set
// beforehand, as it decides whether the program belongs.
int ReadEmbeddedTrueType(std::string_view program, PdfFontRecord& r) {
    if (program.size() < 12 || program.size() > kPdfMaxFontProgramBytes) return -1;
    const std::string_view tag = program.substr(0, 4);
    // The first tag contains zero bytes, so its length is given explicitly; as a plain C string it
    // would end at once.
    if (tag != std::string_view("\0\1\0\0", 4) && tag != "true" && tag != "OTTO" && tag != "ttcf") return -1;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return -1;
    FT_Face face = nullptr;
    int result = -1;
    // FreeType reads from the caller's memory without copying it, so `program` has to outlive the
    // face, which is closed before returning.
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(program.data()), FT_Long(program.size()), 0,
                           &face) == 0) {
        // A subset's name carries a six-letter prefix and a plus sign.
        auto bare = [](std::string s) {
            const size_t plus = s.find('+');
            // "ABCDEF+Arial Bold" becomes "ArialBold". A plus sign at any other position is part
            // of the name and stays.
            if (plus == 6) s.erase(0, 7);
            s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
            return s;
        };
        const std::string wanted = bare(r.fontName);
        const char* ps = FT_Get_Postscript_Name(face);
        std::string names[2] = {ps ? bare(ps) : std::string(),
                                bare(std::string(face->family_name ? face->family_name : "") +
                                     (face->style_name ? face->style_name : ""))};
        // Either name may contain the other, so "Arial" accepts "ArialMT" and the reverse. Empty
        // names are excluded because an empty string is found in every other one.
        bool matched = false;
        for (const std::string& n : names)
            if (!wanted.empty() && !n.empty() && (n.find(wanted) != std::string::npos || wanted.find(n) != std::string::npos))
                matched = true;
        if (matched && FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
            FT_UInt glyph = 0;
            FT_ULong code = FT_Get_First_Char(face, &glyph);
            // FreeType reports glyph 0 when there are no more characters; the step count ends the
            // walk through an oversized charmap.
            for (size_t steps = 0; glyph != 0 && steps < kPdfMaxUnicodeCodes; ++steps) {
                // Characters arrive in ascending order and the first one for a glyph is kept, so a
                // glyph shared by U+0020 and U+00A0 reads as the ordinary blank.
                if (!r.glyphMap.count(glyph)) r.glyphMap[glyph] = UnicodeToWindows1252(uint32_t(code));
                code = FT_Get_Next_Char(face, code, &glyph);
            }
            result = 1;
        }
        // The face goes before the library that owns it. From the library's creation on, no path
        // returns early, so both are released.
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return result;
}

// Fills one width for each two-byte code and returns true when /W or a usable /DW exists. On false
// r.cidWidths is left alone, and DecodePdfString then estimates widths from the characters.
bool ReadCidWidths(PdfDocument& doc, const PdfObject& descendant, PdfFontRecord& r) {
    if (!descendant.IsDict()) return false;
    const PdfObject dw = doc.Lookup(descendant, "DW");
    const PdfObject w = doc.Lookup(descendant, "W");
    const bool haveW = w.type == PdfType::Array && w.array;
    const bool haveDw = dw.IsNumber() && std::isfinite(dw.real);
    if (!haveW && !haveDw) return false;
    // Limits the value to what an int16_t can hold before the cast.
    auto width = [](double v) { return int16_t(std::clamp(v, -30000.0, 30000.0)); };
    // A descendant without /DW has glyphs 1000 wide.
    r.cidWidths.assign(65536, haveDw ? width(dw.real) : int16_t(1000));
    if (!haveW) return true;
    // Code numbers: whole, 0 .. 65535; anything else is no entry of /W.
    auto code = [](const PdfObject& o, int64_t* out) {
        if (!o.IsNumber() || !std::isfinite(o.real) || o.real < 0 || o.real > 65535 || o.real != std::floor(o.real))
            return false;
        *out = int64_t(o.real);
        return true;
    };
    const PdfArray& items = *w.array;
    // Counts the widths written, not the entries, so many overlapping ranges cannot make the work
    // endless.
    size_t cells = 0;
    bool broken = false;
    // Two forms can be mixed. [3 [250 333] 10 12 500] sets code 3 to 250 and code 4 to 333, then
    // codes 10 to 12 to 500, with i moving by 2 and then by 3.
    for (size_t i = 0; i + 1 < items.size() && cells < kPdfMaxCidWidthCells && !broken;) {
        int64_t first = 0;
        // Once an entry is malformed there is no telling where the next begins, so reading ends
        // here and the widths already set are kept.
        if (!code(doc.Resolve(items[i]), &first)) break;
        const PdfObject next = doc.Resolve(items[i + 1]);
        if (next.type == PdfType::Array && next.array) {
            // c [w1 w2 ...]: the widths of c, c + 1, ...
            int64_t c = first;
            for (const PdfObject& item : *next.array) {
                if (c > 65535 || cells >= kPdfMaxCidWidthCells) break;
                const PdfObject v = doc.Resolve(item);
                if (!v.IsNumber() || !std::isfinite(v.real)) {
                    broken = true;
                    break;
                }
                r.cidWidths[size_t(c++)] = width(v.real);
                ++cells;
            }
            i += 2;
            continue;
        }
        // c_first c_last w: one width for the range.
        int64_t last = 0;
        // The item count is tested before `last` is read, so an incomplete final range ends the
        // loop instead of reaching past the array.
        if (i + 2 >= items.size() || !code(next, &last) || last < first) break;
        const PdfObject v = doc.Resolve(items[i + 2]);
        if (!v.IsNumber() || !std::isfinite(v.real)) break;
        const int16_t value = width(v.real);
        for (int64_t c = first; c <= last && cells < kPdfMaxCidWidthCells; ++c, ++cells)
            r.cidWidths[size_t(c)] = value;
        i += 3;
    }
    return true;
}

// Changes only what the dictionary gives, so the record must arrive with usable defaults. The
// order matters: the subtype decides the width scale, widths precede the differences, ToUnicode
// precedes the search for the blank's width, and the descriptor's name precedes the embedded
// program. Problems add warnings and the rest is still read.
void ReadPdfFont(PdfDocument& doc, const PdfObject& font, PdfFontRecord& r, std::vector<std::string>* warnings) {
    if (!font.IsDict()) return;
    static const char* const kSubtypes[] = {"Type0", "Type1", "Type3", "TrueType", "MMType1", "OpenType",
                                            "CIDFontType0", "CIDFontType2"};
    // Runs parallel to kSubtypes. A subtype in neither list leaves r.subtype unchanged.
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
            // Brings glyph space to thousandths: a matrix entry of 0.001 gives 1, and 0.01 gives
            // 10, so a width of 50 becomes 500. Without a readable matrix 10 is assumed.
            scale = matrix.type == PdfType::Array && ReadNumberArray(matrix, m, 6) && std::isfinite(m[0])
                        ? std::fabs(m[0]) * 1000
                        : 10.0;
        }
        // A FirstChar above 255 becomes 256 at most, and the loop then leaves without writing
        // outside the 256 widths.
        int64_t code = int64_t(std::clamp(first.real, 0.0, 256.0));
        for (const PdfObject& w : *widths.array) {
            if (code > 255) break;
            const PdfObject v = doc.Resolve(w);
            if (v.IsNumber() && std::isfinite(v.real))
                r.widths[size_t(code)] = int16_t(std::clamp(v.real * scale, -30000.0, 30000.0));
            // Advances even for an entry that is no number, so the widths after it stay with their
            // codes.
            ++code;
        }
        r.widthsGiven = true;
        // True only when the array reached code 32: with FirstChar 32 and a single width the code
        // ends at 33.
        if (first.real <= 32 && code > 32) r.spaceWidth = r.widths[32];
    }

    // The encoding: a name, or a dictionary with a base and differences.
    const PdfObject encoding = doc.Lookup(font, "Encoding");
    static const char* const kEncodings[] = {"StandardEncoding", "MacRomanEncoding", "WinAnsiEncoding",
                                             "PDFDocEncoding", "MacExpertEncoding"};
    // Returns -1 for an unknown name, whereas encodingIndex turns that into 2, WinAnsi. r.encoding
    // thus always gets a value, while the characters are replaced only for an encoding actually
    // named.
    auto named = [&](const PdfObject& name) {
        for (int i = 0; i < 5; ++i)
            if (name.IsName(kEncodings[i])) return i;
        return -1;
    };
    auto encodingIndex = [&](const PdfObject& name) {
        const int i = named(name);
        return i >= 0 ? i : 2;
    };
    // Only an encoding the font names replaces the codes' own characters; without one they stay
    // what the font's program or a symbolic font gives them.
    if (encoding.type == PdfType::Name) {
        // The identity encodings mark two-byte codes and have no character table, so the call
        // below gets -1 and changes nothing.
        if (encoding.text == "Identity-H" || encoding.text == "Identity-V") r.encodingKind = 2;
        else r.encoding = encodingIndex(encoding);
        ApplyBaseEncoding(named(encoding), r);
    } else if (encoding.IsDict()) {
        const PdfObject base = doc.Lookup(encoding, "BaseEncoding");
        r.encoding = encodingIndex(base);
        ApplyBaseEncoding(named(base), r);
        // Kind 1 also makes Ligature read the codes 3 to 7 as fi, fl and ff.
        r.encodingKind = 1;
        const PdfObject differences = doc.Lookup(encoding, "Differences");
        if (differences.type == PdfType::Array && differences.array)
            ApplyDifferences(doc, *differences.array, r, warnings);
    }
    // A composite font's codes are two bytes (the CMaps of drawings are Identity ones).
    if (subtype.IsName("Type0")) r.encodingKind = 2;

    // Get shows whether the key exists at all, so a font without a ToUnicode entry passes without
    // a warning.
    const PdfObject* toUnicodeRef = font.Get("ToUnicode");
    if (toUnicodeRef) {
        const PdfObject toUnicode = doc.Resolve(*toUnicodeRef);
        std::string cmap;
        if (toUnicode.type != PdfType::Stream) {
            // The name Identity-H in place of a stream carries no map to read and is accepted
            // silently; anything else is reported.
            if (!toUnicode.IsName("Identity-H")) Warn(warnings, "ToUnicode Not Indexed");
        } else if (doc.DecodeStream(toUnicode, kPdfMaxCMapBytes, cmap) < 0 || ReadToUnicodeMap(cmap, r) != 0) {
            Warn(warnings, "Unicode values could not be read");
        }
    }

    // A composite font's widths, and its descriptor when it has none of its own, are its
    // descendant's.
    PdfObject descendant;
    const PdfObject descendants = doc.Lookup(font, "DescendantFonts");
    // Only the first descendant is used. Without one, `descendant` stays an object that is no
    // dictionary, which ReadCidWidths turns down.
    if (descendants.type == PdfType::Array && descendants.array && !descendants.array->empty())
        descendant = doc.Resolve(descendants.array->front());
    // Has to follow the ToUnicode step, since the blank is found through r.unicodeMap. A width
    // found here replaces the one taken from /Widths.
    if (ReadCidWidths(doc, descendant, r)) {
        // The blank's width for TJ's gaps: of the code that ToUnicode gives the blank.
        for (const auto& [code, characters] : r.unicodeMap)
            if (characters == " " && code < r.cidWidths.size() && r.cidWidths[code] > 0) {
                r.spaceWidth = r.cidWidths[code];
                break;
            }
    }
    PdfObject descriptor = doc.Lookup(font, "FontDescriptor");
    // The descendant is consulted only when the font has no descriptor itself; its CID subtype
    // then replaces the one set above.
    if (!descriptor.IsDict() && descendant.IsDict()) {
        descriptor = doc.Lookup(descendant, "FontDescriptor");
        const PdfObject sub = doc.Lookup(descendant, "Subtype");
        if (sub.IsName("CIDFontType0")) r.subtype = kPdfFontCIDType0;
        if (sub.IsName("CIDFontType2")) r.subtype = kPdfFontCIDType2;
    }
    // The remaining steps all read from the descriptor. A missing key is normal for a simple font;
    // a warning is given only when the key is there but leads nowhere.
    if (!descriptor.IsDict()) {
        if (font.Get("FontDescriptor")) Warn(warnings, "FontDescriptor Not Indexed");
        return;
    }
    const PdfObject fontName = doc.Lookup(descriptor, "FontName");
    // Set before the program is read, because ReadEmbeddedTrueType compares this name with those
    // in the program.
    if (fontName.type == PdfType::Name) r.fontName = fontName.text.substr(0, 127);
    const PdfObject flags = doc.Lookup(descriptor, "Flags");
    // Limited to the 32-bit range first, so that the conversion from a damaged number stays
    // defined.
    if (flags.IsNumber()) r.flags = uint32_t(int64_t(std::clamp(flags.real, 0.0, 4294967295.0)));
    PdfObject program = doc.Lookup(descriptor, "FontFile2");
    if (program.type != PdfType::Stream) {
        program = doc.Lookup(descriptor, "FontFile3");
        // FontFile3 may hold other kinds of program; only one marked OpenType goes on to FreeType,
        // the rest are dropped without a warning.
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
        // These low codes stand for punctuation: 0 is shown as a blank, 19 as a hyphen, 25 as an
        // apostrophe and 29 as a double quote.
        if (c == 0) c = ' ';
        else if (c == 19) c = '-';
        else if (c == 29) c = '"';
        else if (c == 25) c = '\'';
        // The excepted control codes are kept as they are in the text. Of the others, 8, 9, 10 and
        // 13 vanish and the rest, such as 1, become "?".
        if (c < 32 && c != 3 && c != 4 && c != 5 && c != 6 && c != 7 && c != 11 && c != 12 && c != 30 &&
            c != 31) {
            if (c >= 8 && c <= 13) { // line controls of a string show nothing
                // The advance of a dropped character goes to the one before it, so what follows
                // keeps its position.
                if (!out.advances.empty()) out.advances.back() += i == 0 ? advance : 0;
                continue;
            }
            c = '?';
        }
        out.text.push_back(char(c));
        // Only the first character carries the advance: "fi" with 500 adds 500 and 0. The sum
        // stays that of the single code, and text and advances keep equal lengths.
        out.advances.push_back(i == 0 ? advance : 0.0);
    }
}

// The ligatures of the low codes (TeX-like fonts and differences that use them).
std::string Ligature(unsigned char c, int encodingKind) {
    // Codes 3 to 7 count as ligatures only for fonts whose encoding is a dictionary; 11, 12, 30
    // and 31 do for every kind. An empty result means no ligature.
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

// Appends to `out` and never clears it, so the pieces of one TJ array can be decoded one after
// another. Without a font each byte is its own character with a default width; otherwise
// encodingKind 2 selects two-byte codes and everything else single bytes. Advances are in
// thousandths of the font size.
void DecodePdfString(const PdfFontRecord* font, std::string_view bytes, PdfDecodedText& out) {
    if (!font) {
        for (unsigned char c : bytes) {
            std::string s(1, char(c));
            const std::string lig = Ligature(c, 0);
            // Looked up by the code and not by the spelled-out text, so a low code keeps its own
            // entry in the default table.
            const double w = PdfDefaultWidths()[c];
            Put(out, lig.empty() ? s : lig, w);
        }
        return;
    }
    if (font->encodingKind == 2) {
        // Codes are taken two bytes at a time, high byte first; an odd byte at the end is ignored.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const uint32_t code = uint32_t(uint8_t(bytes[i])) << 8 | uint8_t(bytes[i + 1]);
            std::string characters;
            // The font's own ToUnicode map comes first, then the embedded program's charmap, where
            // the code is used as a glyph number, and last a guess from the usual glyph order.
            if (auto u = font->unicodeMap.find(code); u != font->unicodeMap.end()) {
                characters = u->second;
            } else if (auto g = font->glyphMap.find(code); g != font->glyphMap.end()) {
                characters = g->second;
            } else {
                // Glyph ids of the common TrueType glyph order lie 29 below their ASCII codes.
                const uint32_t c = code + 29;
                // Code 36 gives 65, "A". Results outside printable ASCII become "?", so that the
                // character's advance is not lost.
                characters = code < 256 && c >= 32 && c < 127 ? std::string(1, char(c)) : std::string("?");
            }
            // A code inside cidWidths uses that entry even when it is 0; the estimate from the
            // first character serves only when no composite widths were read.
            const double w = code < font->cidWidths.size() ? font->cidWidths[code] : DefaultWidth(characters);
            Put(out, characters, w);
        }
        return;
    }
    for (unsigned char c : bytes) {
        std::string characters;
        if (font->hasToUnicode) {
            if (auto u = font->unicodeMap.find(c); u != font->unicodeMap.end()) characters = u->second;
        }
        // Reached without a map, with a code missing from it, or with a code mapped to nothing;
        // the encoding's character is then used.
        if (characters.empty()) {
            characters = font->codeMap[c];
            // Longer entries are already spelled out by a glyph name. Text from ToUnicode does not
            // come through here, so it is not read as a ligature code.
            if (characters.size() == 1) {
                const std::string lig = Ligature(uint8_t(characters[0]), font->encodingKind);
                if (!lig.empty()) characters = lig;
            }
        }
        // Widths given by the font belong to the code; the fallback goes by the character shown,
        // which an encoding may have changed.
        const double w = font->widthsGiven ? font->widths[c] : DefaultWidth(characters);
        Put(out, characters, w);
    }
}

// Applies one number of a TJ array, in thousandths, which PDF subtracts from the pen position: a
// negative number widens the gap. Wide gaps also get blanks in the text so that words stay apart.
void AddPdfTextAdjustment(const PdfFontRecord* font, double adjustment, PdfDecodedText& out) {
    if (!std::isfinite(adjustment)) return;
    // Keeps the values small enough for the arithmetic below and for the sums of advances.
    adjustment = std::clamp(adjustment, -1e7, 1e7);
    const double shift = -adjustment;
    if (adjustment < -100) {
        const int space = font && font->spaceWidth > 0 ? font->spaceWidth : 278;
        // The gap in blanks: -556 with a blank of 278 gives 2 blanks, -300 gives 1.08 and so 1,
        // -200 gives 0.72 and so none. No more than 256 are added.
        const double k = -adjustment / space;
        // A kerning step narrower than a blank is no gap between words.
        const int blanks = k < 1 ? 0 : int(std::min(std::floor(k + 0.5), 256.0));
        for (int i = 0; i < blanks; ++i) {
            out.text.push_back(' ');
            // The blanks have no advance themselves; the whole shift is added once below, to the
            // last of them, so the gap is not counted twice.
            out.advances.push_back(0);
        }
    }
    // With no character yet to carry it, the shift goes into `lead`, the offset before the first
    // one.
    if (out.advances.empty()) {
        out.lead += shift;
    } else {
        out.advances.back() += shift;
    }
}

} // namespace pdf
