// The fonts of a page's text: how the codes of a shown string become characters of the text store
// (Windows-1252 bytes) and how far each one advances. A font is read from its dictionary: subtype,
// widths, encoding with /Differences, the /ToUnicode CMap, the descriptor's flags and an embedded
// TrueType program (through FreeType). Every table read from the file is bounded.
#pragma once

#include "pdf/pdf_document.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

// Fonts one page's reading resolves; a later one is read without a font.
inline constexpr int kPdfMaxFonts = 49;
// Decoded bytes of a ToUnicode CMap or a font program read.
inline constexpr size_t kPdfMaxCMapBytes = size_t(4) << 20;
inline constexpr size_t kPdfMaxFontProgramBytes = size_t(32) << 20;
// Codes a ToUnicode CMap may map (all its blocks together).
inline constexpr size_t kPdfMaxUnicodeCodes = 65536;

enum PdfFontSubtype : int {
    kPdfFontType0 = 0,
    kPdfFontType1 = 1,
    kPdfFontType3 = 3,
    kPdfFontTrueType = 4,
    kPdfFontMMType1 = 5,
    kPdfFontOpenType = 6,
    kPdfFontCIDType0 = 7,
    kPdfFontCIDType2 = 8,
};

struct PdfFontRecord {
    std::string name;         // the resource name without its slash
    int encoding = -1;        // 0 Standard, 1 MacRoman, 2 WinAnsi, 3 PDFDoc, 4 MacExpert; -1 none named
    int encodingKind = 0;     // 0 plain, 1 /BaseEncoding or /Differences, 2 two-byte codes (/Identity-H, -V)
    int subtype = kPdfFontType0;
    uint32_t flags = 0;
    bool widthsGiven = false;
    int spaceWidth = 278;                 // thousandths of the text size
    std::array<int16_t, 256> widths{};    // thousandths of the text size, by code
    std::array<std::string, 256> codeMap; // the characters of each one-byte code
    bool hasToUnicode = false;
    std::map<uint32_t, std::string> unicodeMap; // ToUnicode: code -> characters
    bool embeddedRead = false;                  // an embedded TrueType program matched the font
    std::map<uint32_t, std::string> glyphMap;   // two-byte codes (glyph ids) -> characters, from it
    std::string fontName;                       // /FontName of the descriptor
};

// The default advance widths (Arial in WinAnsiEncoding order), by code.
const std::array<int16_t, 256>& PdfDefaultWidths();
// A record as it is before a font is read: identity codes and the default widths.
PdfFontRecord MakeDefaultPdfFont(std::string name = {});

// The Windows-1252 byte of a glyph name of the Latin set ("A", "Aacute", "quoteright" ...), -1 when
// the name is not one. uniXXXX and uXXXX names are taken through their code point.
int PdfGlyphNameToCode(std::string_view glyph, std::string* characters);
// The characters of a Unicode code point in the text store's Windows-1252; "?" when it has none.
std::string UnicodeToWindows1252(uint32_t codePoint);

// Reads a font dictionary into the record (its name is kept). Warnings (a part that cannot be
// read) go to *warnings; the record keeps what was read. Never fails.
void ReadPdfFont(PdfDocument& doc, const PdfObject& font, PdfFontRecord& record,
                 std::vector<std::string>* warnings = nullptr);

// Reads the bfchar and bfrange blocks of a ToUnicode CMap into the record. 0; -1 when the text
// holds no mapping block.
int ReadToUnicodeMap(std::string_view cmap, PdfFontRecord& record);

// Reads an embedded TrueType (or OpenType) program: when its full or PostScript name holds the
// descriptor's font name, its character map gives the characters of glyph ids (two-byte codes)
// and, for a symbolic simple font, of one-byte codes. 1 matched and read; -1 not a usable program.
int ReadEmbeddedTrueType(std::string_view program, PdfFontRecord& record);

// One shown string decoded: its characters (Windows-1252) and, per character, its advance in
// thousandths of the text size.
struct PdfDecodedText {
    std::string text;
    std::vector<double> advances;
    double lead = 0; // a move before the first character
};
// Decodes the bytes of a string operand through the font (nullptr: no font, the bytes are the
// characters and take the default widths). The result is appended to out.
void DecodePdfString(const PdfFontRecord* font, std::string_view bytes, PdfDecodedText& out);
// Appends the blanks a TJ adjustment stands for (thousandths of the text size, negative moves
// right), and adds its displacement to the advances.
void AddPdfTextAdjustment(const PdfFontRecord* font, double adjustment, PdfDecodedText& out);

} // namespace pdf
