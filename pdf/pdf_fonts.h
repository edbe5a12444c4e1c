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
// Widths a composite font's /W may set in all (its ranges together); past it the rest keep /DW.
inline constexpr size_t kPdfMaxCidWidthCells = size_t(1) << 22;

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
    // A composite font's widths by two-byte code (its CID), thousandths of the text size: the
    // descendant's /W, /DW for the codes it leaves out; empty when the descendant gives neither.
    std::vector<int16_t> cidWidths;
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

// Distinct font names a page's listing gives at most (names only a form's resources hold count too).
inline constexpr size_t kPdfMaxListedFonts = 1024;
// The resource names of the fonts the content selects with Tf, in the order of their first use.
// Shows "Identifying Fonts required" and steps the progress bar once per tenth of the content.
std::vector<std::string> ListPdfFonts(std::string_view content);

// Reads a font dictionary into the record (its name is kept). Warnings (a part that cannot be
// read) go to *warnings; the record keeps what was read. Never fails.
void ReadPdfFont(PdfDocument& doc, const PdfObject& font, PdfFontRecord& record,
                 std::vector<std::string>* warnings = nullptr);

// Reads a descendant font's /W and /DW into the record's widths by code. Entries of the wrong kind
// end the reading (what came before them is kept). False when the font gives neither.
bool ReadCidWidths(PdfDocument& doc, const PdfObject& descendant, PdfFontRecord& record);

// Reads the bfchar and bfrange blocks of a ToUnicode CMap into the record, showing "Obtaining
// Unicode values" and the progress bar. 0; -1 when the text holds no mapping block.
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
