// The text string table's one-call add, the TextStore reads, and measuring with the strings' fonts.
#include "recognition/text_strings/text_strings.h"

#include "core/colour/aci_colour_table.h"
#include "core/geometry/primitives.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "platform/text/text.h"
#include "recognition/text_strings/state.h"
#include "services/services.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

void ShowStoreMessage() {
    ShowMessage(FormatMessage("%s %s", TextStorePath().c_str(), "has not been opened"),
                "OCR Temp File Error");
}

// Opening replaces the handle held in TextStoreFile; a failed open leaves it null, which is what
// the callers test before trying another mode or giving up.
bool OpenStore(const char* mode) {
    TextStrings.TextStoreFile.reset(std::fopen(TextStorePath().c_str(), mode));
    return TextStrings.TextStoreFile != nullptr;
}

void SetColour(TextStringRecord& t, int red, int green, int blue, int index) {
    t.Red = static_cast<int16_t>(red), t.Green = static_cast<int16_t>(green),
    t.Blue = static_cast<int16_t>(blue);
    t.ColourIndex = static_cast<int16_t>(index);
}

// The cases run from the most special index to the most general, and the first match returns. An
// index that fits none of them, such as one above 255 with no palette entry, ends as black with
// colour index 0.
void FillColour(TextStringRecord& t) {
    using namespace platform::gdi;
    int32_t& index = PixelAccess.ActiveColorIndex;
    const ColorRef c24 = PixelAccess.ActiveColor24;
    const BitmapInfoHeader& header = WorkingRaster.BitMapInfo.bmiHeader;
    const bool rasterOpen = Shell.RasterOpen == 1;
    // Index -2 takes the replacement colour of the vector drawing; a red of -1 there means none is
    // set, and the string becomes black.
    if (index == -2) {
        const VectorColorValue& c = VectorDrawingState.ReplacementVectorColor;
        if (c.red == -1) return SetColour(t, 0, 0, 0, 0);
        return SetColour(t, c.red, c.green, c.blue, c.index);
    }
    if (index == -1) return SetColour(t, 0, 0, 0, 0);
    if (index == 999) return SetColour(t, GetRValue(c24), GetGValue(c24), GetBValue(c24), 0);
    if (index >= 0 && rasterOpen && header.biBitCount == 24 && WorkingRaster.ColorTable24 == 0)
        return SetColour(t, GetRValue(c24), GetGValue(c24), GetBValue(c24), 0);
    // The size test keeps the index inside the raster's palette. An index beyond it falls through
    // to the AutoCAD Color Index case and then to black.
    if (index >= 0 && WorkingRaster.ColorTable24 == 1 &&
        static_cast<size_t>(index) < WorkingRaster.BitMapInfo.bmiColors.size()) {
        const RgbQuad q = WorkingRaster.BitMapInfo.bmiColors[static_cast<size_t>(index)];
        return SetColour(t, q.rgbRed, q.rgbGreen, q.rgbBlue, index);
    }
    if (index >= 0 && index <= 255 && (TextStringOptions.AciColourMode == 1 || !rasterOpen)) {
        // Colour 7 has no fixed value: AciSevenRgb picks it from the paper colour. Its result
        // holds red in the high byte, unlike a ColorRef, so 0xFF8000 unpacks to 255, 128, 0.
        if (index == 7) {
            const ColorRef paper = PixelAccess.PaperColor;
            const int32_t ink = AciSevenRgb(GetRValue(paper), GetGValue(paper), GetBValue(paper));
            return SetColour(t, (ink >> 16) & 0xFF, (ink >> 8) & 0xFF, ink & 0xFF, 7);
        }
        const int16_t* aci = AciColourTable[index];
        return SetColour(t, aci[0], aci[1], aci[2], index);
    }
    SetColour(t, 0, 0, 0, 0);
}

// Returns true when all size bytes were read; a size of 0 passes too. The error and end-of-file
// marks are cleared after a short read because the same stream serves later reads and appends.
bool ReadAt(std::FILE* f, int64_t offset, void* out, size_t size) {
    if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    const bool ok = std::fread(out, 1, size, f) == size;
    if (!ok) std::clearerr(f);
    return ok;
}

} // namespace

// Works in the order store, table, box. Each failure return comes before the table is touched, so
// a string whose entry could not be written leaves no record behind.
int AddTextString(const char* text, double height, double x, double y, int32_t angle) {
    if (text == nullptr || TextStrings.TextStringLast >= kTextStringLastMax) return 0;
    // During a PDF import the handle is dropped here, so the next lines open the store afresh for
    // this string.
    if (TextStringOptions.PdfWorkActive == 1 && TextStrings.TextStoreFile) {
        std::fflush(TextStrings.TextStoreFile.get());
        TextStrings.TextStoreFile.reset();
    }
    // "r+b" keeps the entries already in the store but needs an existing file. "w+b" creates one
    // and would empty an existing one, so it may be tried only second.
    if (!TextStrings.TextStoreFile && !OpenStore("r+b") && !OpenStore("w+b")) {
        ShowStoreMessage();
        return -1;
    }
    const size_t length = std::min(std::strlen(text), static_cast<size_t>(kTextStringMaxLength));
    TextFontRecord& font = TextStrings.RecognisedTextFont;
    font.FaceName = PaddedTextFace(font.FaceName);
    const int64_t offset =
        AppendTextStoreEntry(TextStrings.TextStoreFile.get(), std::string_view(text, length), font);
    if (offset < 0) {
        ShowStoreMessage();
        return -1;
    }

    // TextStringLast is the index of the last string, -1 for an empty table, so the first string
    // gets index 0.
    const int32_t index = TextStrings.TextStringLast + 1;
    TextStringRecord t;
    t.Height = height;
    t.BoxLeft = x;
    t.OriginY = y;
    t.OriginZ = 0.0;
    // The record holds tenths of a degree with the sign turned: 90 degrees clockwise becomes -900.
    // That is the form a font's escapement takes, which counts counterclockwise.
    t.Angle = -10.0 * angle;
    t.Mark = 1;
    FillColour(t);
    t.StoreOffset = static_cast<int32_t>(offset);
    t.Length = static_cast<int32_t>(length);
    TextStrings.TextStringTable[static_cast<size_t>(index)] = t;
    TextStrings.TextInkBoxTable[static_cast<size_t>(index)] = {};
    // The last index must move before measuring: MeasureTextStrings limits its range to it and
    // ReadTextString refuses an index beyond it.
    TextStrings.TextStringLast = index;

    double box[4];
    MeasureTextStrings(box, {}, index, index, 0);
    TextStringRecord& stored = TextStrings.TextStringTable[static_cast<size_t>(index)];
    stored.BoxLeft = box[0], stored.BoxTop = box[1], stored.BoxRight = box[2], stored.BoxBottom = box[3];
    return 0;
}

void FillTextStringColour(TextStringRecord& t) {
    FillColour(t);
}

// An entry is the characters at StoreOffset followed at once by the font record. Both are read
// into locals first, so on false neither text nor font has been changed.
bool ReadTextString(int index, std::string* text, TextFontRecord* font) {
    if (index < 0 || index > TextStrings.TextStringLast) return false;
    if (!TextStrings.TextStoreFile && !OpenStore("r+b")) return false;
    const TextStringRecord& t = TextStrings.TextStringTable[static_cast<size_t>(index)];
    // The sign of Length is ignored here. The count is cut to the limit for the characters, but
    // the font record below is sought at the full length, since it follows all the stored
    // characters.
    const int32_t length = std::min(std::abs(t.Length), kTextStringMaxLength);
    std::FILE* f = TextStrings.TextStoreFile.get();
    std::string chars(static_cast<size_t>(length), '\0');
    uint8_t record[kTextFontRecordSize];
    if (t.StoreOffset < 0 || !ReadAt(f, t.StoreOffset, chars.data(), chars.size()) ||
        !ReadAt(f, static_cast<int64_t>(t.StoreOffset) + std::abs(t.Length), record, sizeof record))
        return false;
    // Face names are stored padded with blanks. A name of blanks alone becomes empty, because npos
    // + 1 is 0.
    std::string face(reinterpret_cast<const char*>(record), kTextFaceNameBytes);
    face.erase(face.find_last_not_of(' ') + 1);
    font->FaceName = face;
    // The weight is little-endian in bytes 31 to 34: 400 is stored as 0x90, 0x01, 0, 0, which
    // gives 144 + 256.
    font->Weight = static_cast<int32_t>(uint32_t(record[31]) | uint32_t(record[32]) << 8 |
                                        uint32_t(record[33]) << 16 | uint32_t(record[34]) << 24);
    font->Italic = record[35];
    font->Underline = record[36];
    font->StrikeOut = record[37];
    font->CharSet = record[38];
    *text = std::move(chars);
    return true;
}

// The device context is not used; sizes come from the platform's text measuring. The box is that
// of the string last alone, not a union over the range, and it stays all zero when the store does
// not open or the range is empty.
void MeasureTextStrings(double box[4], platform::gdi::DcHandle, int first, int last, int rotate) {
    box[0] = box[1] = box[2] = box[3] = 0.0;
    if (TextStrings.TextStringLast < 0) return;
    // Closing first writes out entries still in the stream's buffer, so the reopened store holds
    // the string that AddTextString has just appended.
    TextStrings.TextStoreFile.reset();
    if (!OpenStore("r+b")) {
        ShowStoreMessage();
        return;
    }
    first = std::max(first, 0);
    last = std::min(last, TextStrings.TextStringLast);
    for (int i = first; i <= last; ++i) {
        // A string that has no text, cannot be read or cannot be measured keeps these values, a
        // box whose minimum lies above its maximum.
        double minX = INT_MAX, minY = INT_MAX, maxX = 0.0, maxY = 0.0;
        const TextStringRecord& t = TextStrings.TextStringTable[static_cast<size_t>(i)];
        std::string text;
        TextFontRecord font;
        if (t.Length >= 1 && ReadTextString(i, &text, &font)) {
            // Text lower than 40 is measured enlarged, and the result is divided back, which loses
            // less to whole-pixel rounding. Height 10 gives a factor of 4 and a font of 40; a
            // measured width of 100 then counts as 25.
            const double s = t.Height < 40.0 ? 40.0 / t.Height : 1.0;
            const double h = t.Height > 1.0 ? t.Height : 1.0;
            platform::text::FontSpec spec;
            // A negative lfHeight asks for the character height rather than the cell height.
            spec.lfHeight = -static_cast<int32_t>(RoundHalfAway(h) * s);
            spec.lfEscapement = spec.lfOrientation = static_cast<int32_t>(t.Angle);
            spec.lfWeight = font.Weight;
            spec.lfItalic = font.Italic;
            spec.lfUnderline = font.Underline;
            spec.lfStrikeOut = font.StrikeOut;
            spec.lfCharSet = font.CharSet;
            spec.lfFaceName = font.FaceName;
            if (font.Italic) text += ' ';
            double cx = 0.0, cy = 0.0;
            if (platform::text::MeasureText(spec, text, &cx, &cy)) {
                const double left = t.BoxLeft, bottom = t.OriginY;
                const double right = left + static_cast<int64_t>(RoundHalfAway(cx / s));
                // y grows downward: the origin is the bottom edge and the top is found by
                // subtracting the height.
                const double top = bottom - static_cast<int64_t>(RoundHalfAway(cy / s));
                if (rotate != 1 || t.Angle == 0.0) {
                    minX = std::min<double>(INT_MAX, left), minY = std::min<double>(INT_MAX, top);
                    maxX = std::max(0.0, right), maxY = std::max(0.0, bottom);
                } else {
                    double px[4] = {left, right, right, left};
                    double py[4] = {top, top, bottom, bottom};
                    // The fourth corner is the insertion point itself, the centre of the turn, so
                    // three corners are turned. The factor 0.1 changes tenths of a degree to
                    // degrees.
                    for (int k = 0; k < 3; ++k)
                        RotatePointAbout(left, bottom, &px[k], &py[k], t.Angle * 0.1);
                    for (int k = 0; k < 4; ++k) {
                        minX = std::min(minX, px[k]), minY = std::min(minY, py[k]);
                        maxX = std::max(maxX, px[k]), maxY = std::max(maxY, py[k]);
                    }
                }
            }
        }
        if (i == last) box[0] = minX, box[1] = minY, box[2] = maxX, box[3] = maxY;
    }
}

void InstallTextStringMeasurer() {
    SetTextStringMeasurer([](double box[4], platform::gdi::DcHandle dc, int index) {
        MeasureTextStrings(box, dc, index, index, 1);
    });
}
