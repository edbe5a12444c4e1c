// The DXF reader's TEXT and MTEXT: style look-up, MTEXT font codes, paragraphs laid out line under
// line, and the strings' colours and marks.
#include "vector_formats/dxf_reader.h"

#include "core/geometry/geometry_types.h"
#include "core/geometry/primitives.h"
#include "core/vector_store/state.h"
#include "platform/system/paths.h"
#include "raster_formats/state.h"
#include "services/services.h"
#include "vector_formats/dxf_common.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

constexpr size_t kMaxText = 4094;
constexpr size_t kFaceLength = 31;

void ResetFont(TextFontRecord& font) {
    font = {};
    font.FaceName = "Arial";
}

constexpr size_t kMaxStyleRecords = 1024;

// The text-style records of the tables (up to the ENTITIES section), read once per file.
void CollectStyleRecords(DxfReadContext& c) {
    c.styleRecordsRead = true;
    const DxfPairStream& in = c.in;
    for (size_t i = 0; i < in.Size() && c.styleRecords.size() < kMaxStyleRecords; ++i) {
        if (in.Is(i, 2, "ENTITIES")) break;
        if (!in.Is(i, 100, "AcDbTextStyleTableRecord")) continue;
        if (i + 1 >= in.Size() || in.Code(i + 1) != 2) continue;
        DxfStyleRecord record;
        record.name = in.Name(i + 1);
        {
            std::pair<std::string, bool> file;
            for (size_t k = i + 2; k < in.Size() && in.Code(k) != 0; ++k) {
                if (in.Code(k) == 3 && file.first.empty()) file.first = std::string(in.Value(k).substr(0, 255));
                if (in.Code(k) == 1000) file.second = true;
            }
            c.styleFontFiles.emplace(platform::system::ToUpperAscii(record.name), std::move(file));
        }
        // The face is the record's own extended data: the next record or the table's end stops the hunt.
        size_t k = i + 2;
        while (k < in.Size() && in.Code(k) != 0 && in.Code(k) != 1000)
            ++k;
        if (k >= in.Size() || in.Code(k) != 1000) continue;
        std::string_view face = in.Value(k).substr(0, kFaceLength);
        while (!face.empty() && face.front() == ' ')
            face.remove_prefix(1);
        record.font.found = true;
        record.font.face = face;
        if (k + 1 < in.Size() && in.Code(k + 1) == 1071) {
            switch (DxfInteger(in.Value(k + 1))) {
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
        }
        c.styleRecords.push_back(std::move(record));
        i = k;
    }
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

// The characters of an MTEXT paragraph without its formatting: groups' braces, the codes that end
// in ";" (font, height, colour, tracking, slant, width, alignment, paragraph, stacking with its
// parts kept as "a/b"), the toggles (underline, overline, strike-through) and the escapes ("\\",
// "\{", "\}", "\~" a blank).
std::string PlainMtext(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '{' || ch == '}') continue;
        if (ch != '\\' || i + 1 >= text.size()) {
            out += ch;
            continue;
        }
        const char code = text[++i];
        switch (code) {
        case '\\':
        case '{':
        case '}':
            out += code;
            break;
        case '~':
            out += ' ';
            break;
        case 'L':
        case 'l':
        case 'O':
        case 'o':
        case 'K':
        case 'k':
            break;
        case 'S': {
            const size_t semi = text.find(';', i + 1);
            const std::string stacked = text.substr(i + 1, (semi == std::string::npos ? text.size() : semi) - i - 1);
            for (const char part : stacked) out += part == '^' || part == '#' ? '/' : part;
            i = semi == std::string::npos ? text.size() : semi;
            break;
        }
        case 'f':
        case 'F':
        case 'H':
        case 'C':
        case 'c':
        case 'T':
        case 'Q':
        case 'W':
        case 'A':
        case 'p': {
            const size_t semi = text.find(';', i + 1);
            i = semi == std::string::npos ? text.size() : semi;
            break;
        }
        default:
            // An escape this reader does not know is kept as it stands.
            out += '\\';
            out += code;
        }
    }
    return out;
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
    const int32_t colourIndex = c.colourIndex;

    const ExportScaleSettingsState& s = ExportScaleSettings;
    std::string text;
    bool formatted = false, styleFound = false, haveText = false;
    double height = -1.0, angle = 0.0, x = 0.0, y = 0.0, z = 0.0;
    double rawX = 0.0, rawY = 0.0;
    bool haveX = false, haveY = false;
    int attachment = -1;
    std::string styleName = "STANDARD";
    for (size_t i = c.at; i < c.end; ++i) {
        const int code = c.in.Code(i);
        const std::string_view value = c.in.Value(i);
        if (code == 7) {
            const std::string line(value.substr(0, 4095));
            styleName = line.substr(0, 255);
            font.FaceName = line.substr(0, kFaceLength);
            const DxfStyleFont style = LookUpStyle(c, line);
            if (style.found) {
                styleFound = true;
                font.FaceName = style.face;
                font.Weight = style.weight;
                font.Italic = style.italic;
            }
        } else if (code == 3 || code == 1) {
            AddChunk(text, std::string(value.substr(0, kMaxText)), code == 1, formatted);
            if (code == 1) haveText = true;
        } else {
            const double v = DxfNumber(value);
            if (code == 40)
                height = v * s.ScalAdjustX;
            else if (code == 50)
                angle = std::trunc(v * 10.0);
            else if (code == 71 && mtext)
                attachment = static_cast<int>(std::trunc(v));
            else if (code == 10)
                rawX = v, haveX = true;
            else if (code == 20)
                rawY = v, haveY = true;
            else if (code == 30)
                z = v;
            else if (code == 11 && mtext && i + 1 < c.end && c.in.Code(i + 1) == 21) {
                // The direction counts only with its y directly after the x.
                ++i;
                angle = std::atan2(DxfNumber(c.in.Value(i)) * s.ScalAdjustY, v * s.ScalAdjustX) * 180.0 /
                        M_PI * 10.0;
            }
        }
    }
    if (!haveText) return 0; // nothing to show: no string is made
    if (c.place.identity) {
        if (haveX) x = c.X(rawX);
        if (haveY) y = c.Y(rawY);
    } else {
        // A text of a block stands where the block's reference puts it, turned and scaled with it.
        const PointD p = c.Pixel(rawX, rawY);
        x = p.x, y = p.y;
        if (height > 0) height *= c.place.lengthScale;
        angle += std::trunc(c.place.rotation * 10.0);
    }

    // A font code naming a face counts as a found style, as its paragraphs are read further down.
    if (mtext && text.rfind("\\f", 0) == 0 && text.size() > 2 && text[2] != '|' && text[2] != ';')
        styleFound = true;
    if (!styleFound) height *= 1.25;
    // The height stays as the file gives it: rounded to whole units, a load and save changed
    // 12.5 to 12.8 and 7.3 to 7.2. Below a unit no font can be made.
    height = std::max(height, 1.0);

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
    const size_t firstText = c.texts.size();
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        DxfPendingText t;
        // A group that opens the paragraph with a font code gives that font to the paragraph.
        std::string paragraph = paragraphs[i];
        if (mtext && paragraph.rfind("{\\f", 0) == 0) paragraph.erase(paragraph.begin());
        t.text = mtext ? PlainMtext(TakeFontCode(paragraph, font, styleFound)) : paragraph;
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
        // One past what the table can ever hold is enough for the read to see that it cannot.
        if (c.texts.size() > static_cast<size_t>(kTextStringCapacity)) break;
    }
    // The drawing's own texts note their style under the font they were given (a block's are the
    // block's; over a raster nothing is kept, as for layers).
    if (c.openBlocks.empty() && Shell.RasterOpen == 0)
        for (size_t i = firstText; i < c.texts.size(); ++i) c.styleNamesByFont[TextFontKey(c.texts[i].font)].insert(styleName);
    return 0;
}

void KeepTextStyleNames(DxfReadContext& c) {
    if (!c.styleRecordsRead) CollectStyleRecords(c);
    std::map<std::string, int> fontsOf; // upper-cased style name -> how many fonts it was given
    for (const auto& [key, names] : c.styleNamesByFont)
        for (const std::string& n : names) ++fontsOf[platform::system::ToUpperAscii(n)];
    auto& kept = VectorStore.TextStyleNames;
    for (const auto& [key, names] : c.styleNamesByFont) {
        const auto before = kept.find(key);
        const std::string& n = *names.begin();
        const std::string upper = platform::system::ToUpperAscii(n);
        bool usable = names.size() == 1 && !n.empty() && upper != "STANDARD" && fontsOf[upper] == 1;
        for (const char ch : n)
            usable = usable && static_cast<unsigned char>(ch) >= 32;
        // A drawing added to one already open keeps a name only where both agree.
        if (before != kept.end() && before->second.name != n) usable = false;
        if (!usable) {
            if (before != kept.end()) kept.erase(before);
            continue;
        }
        VectorStoreState::KeptTextStyle style;
        style.name = n;
        if (const auto file = c.styleFontFiles.find(upper); file != c.styleFontFiles.end())
            style.fontFile = file->second.first, style.face = file->second.second;
        kept[key] = style;
    }
}
