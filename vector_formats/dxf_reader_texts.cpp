// The DXF reader's TEXT and MTEXT: style look-up, MTEXT font codes, paragraphs laid out line under
// line, and the strings' colours and marks.
#include "vector_formats/dxf_reader.h"

#include "core/geometry/geometry_types.h"
#include "core/geometry/primitives.h"
#include "core/vector_store/state.h"
#include "raster_formats/state.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kMaxText = 4094;
constexpr size_t kFaceLength = 31;

void ResetFont(TextFontRecord& font) {
    font = {};
    font.FaceName = "Arial";
}

constexpr size_t kMaxStyleRecords = 1024;

bool IsLineOf(const std::string& line, const char* word) {
    const size_t first = line.find_first_not_of(' ');
    return first != std::string::npos && line.compare(first, std::string::npos, word) == 0;
}

// The text-style records of the tables (up to the ENTITIES line), read once per file.
void CollectStyleRecords(DxfReadContext& c) {
    c.styleRecordsRead = true;
    const DxfWordStream::Position kept = c.in.Tell();
    c.in.Rewind();
    std::string line, w;
    while (c.styleRecords.size() < kMaxStyleRecords && c.in.Line(line, 4095)) {
        if (IsLineOf(line, "ENTITIES")) break;
        if (line != "AcDbTextStyleTableRecord") continue;
        if (!c.in.Word(w) || w != "2") continue;
        if (!c.in.Word(w)) break;
        DxfStyleRecord record;
        record.name = w;
        // The face is the record's own extended data: the next record or the table's end stops the hunt.
        bool face = false;
        while (c.in.Word(w) && w != "STYLE" && w != "ENDTAB")
            if ((face = w == "1000")) break;
        if (!face) continue;
        if (!c.in.Line(line, kFaceLength)) break;
        while (!line.empty() && line.front() == ' ')
            line.erase(line.begin());
        record.font.found = true;
        record.font.face = line;
        const DxfWordStream::Position afterFace = c.in.Tell();
        if (c.in.Word(w) && w == "1071" && c.in.Word(w)) {
            switch (DxfInteger(w)) {
            case 34:
                record.font.weight = 400, record.font.italic = 0;
                break;
            case 33554466:
                record.font.weight = 700, record.font.italic = 0;
                break;
            case 50331682:
                record.font.weight = 700, record.font.italic = 255;
                break;
            case 16777250:
                record.font.weight = 400, record.font.italic = 255;
                break;
            default:
                break;
            }
        } else {
            c.in.Seek(afterFace);
        }
        c.styleRecords.push_back(std::move(record));
    }
    c.in.Seek(kept);
}

// The first text-style record whose name contains the style (and is not a STANDARD one).
DxfStyleFont LookUpStyle(DxfReadContext& c, const std::string& style) {
    if (!c.styleRecordsRead) CollectStyleRecords(c);
    if (auto found = c.styles.find(style); found != c.styles.end()) return found->second;
    DxfStyleFont result;
    for (const DxfStyleRecord& record : c.styleRecords) {
        if (record.name.find(style) != std::string::npos &&
            record.name.find("STANDARD") == std::string::npos) {
            result = record.font;
            break;
        }
    }
    if (c.styles.size() < kMaxStyleRecords) c.styles.emplace(style, result);
    return result;
}

// Reads a "\f" font code at the start of text; returns the characters after it.
std::string TakeFontCode(const std::string& text, TextFontRecord& font, bool& styleFound) {
    if (text.rfind("\\f", 0) != 0) return text;
    ResetFont(font);
    const size_t bar = text.find('|', 2);
    const size_t semi = text.find(';', 2);
    const size_t faceEnd = std::min({bar, semi, text.size()});
    if (faceEnd > 2) {
        font.FaceName = text.substr(2, std::min(faceEnd - 2, kFaceLength));
        styleFound = true;
    }
    if (bar != std::string::npos && (semi == std::string::npos || bar < semi)) {
        if (bar + 2 < text.size() && text[bar + 2] != '0') font.Weight = 700;
        if (bar + 5 < text.size() && text[bar + 5] != '0') font.Italic = 1;
    }
    // A code without its ";" runs to the end of the text.
    return semi == std::string::npos ? std::string() : text.substr(semi + 1);
}

void AddChunk(std::string& text, std::string chunk, bool last, bool& formatted) {
    if (!chunk.empty() && chunk.front() == '{' && (text.empty() || last)) {
        formatted = true;
        chunk.erase(chunk.begin());
    }
    if (formatted && last && !chunk.empty() && chunk.back() == '}') chunk.pop_back();
    if (chunk.size() + text.size() < 4095) text += chunk;
}

} // namespace

int ReadDxfText(DxfReadContext& c, bool mtext) {
    TextFontRecord font;
    ResetFont(font);
    c.z1 = c.z2 = 0;
    (void)ReadDxfEntityColour(c);
    int32_t colourIndex = c.colourIndex;
    if (colourIndex == 7) colourIndex = 0;

    const ExportScaleSettingsState& s = ExportScaleSettings;
    std::string text, w, line;
    bool formatted = false, styleFound = false, haveText = false;
    double height = -1.0, angle = 0.0, x = 0.0, y = 0.0, z = 0.0;
    int attachment = -1;
    while (c.in.Word(w) && w != "0") {
        if (w == "7") {
            if (!c.in.Line(line, 4095)) break;
            font.FaceName = line.substr(0, kFaceLength);
            const DxfStyleFont style = LookUpStyle(c, line);
            if (style.found) {
                styleFound = true;
                font.FaceName = style.face;
                font.Weight = style.weight;
                font.Italic = style.italic;
            }
        } else if (w == "3" || w == "1") {
            if (!c.in.Line(line, kMaxText)) break;
            AddChunk(text, line, w == "1", formatted);
            if (w == "1") haveText = true;
        } else {
            if (!c.in.Word(line)) break;
            const double v = DxfNumber(line);
            if (w == "40")
                height = v * s.ScalAdjustX;
            else if (w == "50")
                angle = std::trunc(v * 10.0);
            else if (w == "71" && mtext)
                attachment = static_cast<int>(std::trunc(v));
            else if (w == "10")
                x = c.X(v);
            else if (w == "20")
                y = c.Y(v);
            else if (w == "30")
                z = v;
            else if (w == "11" && mtext) {
                const DxfWordStream::Position kept = c.in.Tell();
                std::string code, value;
                if (c.in.Word(code) && code == "21" && c.in.Word(value)) {
                    angle =
                        std::atan2(DxfNumber(value) * s.ScalAdjustY, v * s.ScalAdjustX) * 180.0 / M_PI * 10.0;
                } else {
                    c.in.Seek(kept);
                }
            }
        }
    }
    if (!haveText) return 0; // nothing to show: no string is made

    // A font code naming a face counts as a found style, as its paragraphs are read further down.
    if (mtext && text.rfind("\\f", 0) == 0 && text.size() > 2 && text[2] != '|' && text[2] != ';')
        styleFound = true;
    if (!styleFound) height *= 1.25;
    height = std::max(RoundHalfAway(height), 1.0);

    std::vector<std::string> paragraphs;
    if (mtext) {
        size_t start = 0;
        for (;;) {
            const size_t brk = text.find("\\P", start);
            if (brk == std::string::npos) {
                paragraphs.push_back(text.substr(start));
                break;
            }
            paragraphs.push_back(text.substr(start, brk - start));
            start = brk + 2;
        }
    } else {
        paragraphs.push_back(text);
    }
    if (attachment == 1) {
        double px = x, py = y + height;
        RotatePointAbout(x, y, &px, &py, std::trunc(angle / 10.0));
        x = px, y = py;
    }
    const int16_t mark = VectorDrawingState.NewVectorMark;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        DxfPendingText t;
        t.text = mtext ? TakeFontCode(paragraphs[i], font, styleFound) : paragraphs[i];
        t.font = font;
        t.entry.Mark = mark;
        t.entry.Angle = angle;
        t.entry.Height = height;
        t.entry.OriginZ = z;
        t.colourIndex = colourIndex;
        t.colour24 = c.colour24;
        if (i == 0) {
            t.entry.BoxLeft = x, t.entry.OriginY = y;
        } else {
            const DxfPendingText& previous = c.texts.back();
            double px = previous.entry.BoxLeft;
            double py = previous.entry.OriginY + height + std::min(height / 4.0, 4.0);
            RotatePointAbout(previous.entry.BoxLeft, previous.entry.OriginY, &px, &py,
                             std::trunc(angle / 10.0));
            t.entry.BoxLeft = px, t.entry.OriginY = py;
        }
        t.entry.Length = (mark == kMarkPasteA || mark == kMarkPasteB) ? -1 : 1;
        c.texts.push_back(std::move(t));
        if (c.texts.size() >= static_cast<size_t>(kTextStringCapacity)) break;
    }
    return 0;
}
