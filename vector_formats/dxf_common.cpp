// Shared pieces of the two DXF writers.
#include "vector_formats/dxf_common.h"

#include "core/colour/aci_colour_table.h"
#include "core/geometry/primitives.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/system/paths.h"
#include "platform/text/text.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"
#include "vector_formats/dxf_output.h"
#include "vector_formats/state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

constexpr int64_t kBlockRecords = 2048;
constexpr int64_t kRecordBytes = static_cast<int64_t>(kVectorRecordSize);

// The last colour looked up: the writers ask for the same colour many times in a row.
struct AciCache {
    // The callers pass components that are not negative, so -1 cannot match and the first lookup
    // does a real search.
    int red = -1, green = -1, blue = -1, index = 0;
} aciCache;

// An empty file name records a search that found nothing, so the same face is not searched for
// again.
struct FontCacheEntry {
    std::string face;
    std::string file;
};
std::vector<FontCacheEntry> fontCache;

} // namespace

// The flush puts buffered writes on disk before records are counted and read there. The limit is
// the smaller of the store's count and the count on disk, taken once: records appended later are
// not visited.
RecordCursor::RecordCursor() {
    std::FILE* f = VectorStore.WorkFile.get();
    if (f == nullptr) return;
    std::fflush(f);
    count_ = std::min<int64_t>(VectorStore.VectorRecordCount, VectorWorkFileRecordsOnDisk());
    if (count_ < 0) count_ = 0;
}

// The loaded block stays, so a move inside it costs no read. Seeking to count_ or beyond makes the
// next Peek return false.
void RecordCursor::Seek(int64_t index) {
    next_ = std::clamp<int64_t>(index, 0, count_);
}

bool RecordCursor::Load(int64_t index) {
    std::FILE* f = VectorStore.WorkFile.get();
    if (f == nullptr || index >= count_) return false;
    const int64_t n = std::min(kBlockRecords, count_ - index);
    block_.resize(static_cast<size_t>(n * kRecordBytes));
    const int64_t got = platform::system::ReadOpenFileAt(f, block_.data(), block_.size(), index * kRecordBytes);
    // Not even one whole record came back. Lowering count_ makes later calls stop at the range
    // test instead of reading again.
    if (got < kRecordBytes) {
        blockCount_ = 0;
        count_ = index; // the file ends here
        return false;
    }
    blockFirst_ = index;
    // The division drops a record cut off at the end: three and a half records count as 3, and
    // Peek calls Load again for the fourth.
    blockCount_ = got / kRecordBytes;
    return true;
}

// Does not advance, so a caller can look at the following record and leave it for the next read. A
// block is loaded from next_ onwards, so a forward walk reads the file once per 2048 records.
bool RecordCursor::Peek(VectorRecord& record) {
    if (next_ >= count_) return false;
    if (next_ < blockFirst_ || next_ >= blockFirst_ + blockCount_) {
        if (!Load(next_)) return false;
    }
    record = DecodeVectorRecord(block_.data() + (next_ - blockFirst_) * kRecordBytes);
    return true;
}

bool RecordCursor::Next(VectorRecord& record) {
    if (!Peek(record)) return false;
    ++next_;
    return true;
}

// The step is a tenth of the count, rounded down, plus one: 95 records give 10. For indexes within
// the count, index / step_ therefore stays at 9 or below.
ProgressSteps::ProgressSteps(int64_t recordCount) : step_((recordCount + 10) / 10) {
    ShowProgressStep(0);
    ShowProgressStep(1);
    // A negative count could make the step 0, and Record divides by it.
    if (step_ < 1) step_ = 1;
}

void ProgressSteps::Record(int64_t index) {
    // Moves on by at most one step per call, so the display catches up gradually after a jump in
    // the index.
    if (index / step_ > shown_) {
        ++shown_;
        ShowProgressStep(1);
    }
}

BezierWriteContext DxfBezierContext(DxfOutput* out, const ExportTransform& tf, int dialect, bool typeLayers,
                                    double largestWidth) {
    BezierWriteContext bezier;
    bezier.out = out;
    bezier.tf = tf;
    bezier.dialect = dialect;
    bezier.layerMode = typeLayers ? 1 : 0;
    bezier.largestWidth = largestWidth;
    return bezier;
}

// Records with a type of 0 or below are skipped and do not disturb a pending arc. Any other
// non-BEZIER record first writes that arc, which keeps the output in record order. An arc still
// pending when this returns false is left for the caller to flush.
bool NextDxfEntity(RecordCursor& cursor, ProgressSteps& steps, BezierWriteContext& bezier,
                   VectorRecord& record) {
    while (cursor.Next(record)) {
        steps.Record(cursor.Index() - 1);
        if (record.type <= 0) continue;
        if (record.type != kVectorBezier) FlushPendingBezierArc(bezier);
        return true;
    }
    return false;
}

bool TakeArcSecond(RecordCursor& cursor, const VectorRecord& first, VectorRecord& second) {
    // The partner is consumed only once it has passed the tests, so an unmatched record is still
    // read as an entity of its own. The sign of its type is ignored. Peek may have overwritten
    // second even when the result is false.
    if (first.part != 1 || !cursor.Peek(second) || std::abs(second.type) != kVectorArc || second.part == 1)
        return false;
    cursor.Next(second);
    return true;
}

bool TakePairSecond(RecordCursor& cursor, const VectorRecord& first, VectorRecord& second) {
    // Looks at the part numbers only; the type of the second record is not compared with the
    // first.
    if (first.part != 1 || !cursor.Peek(second) || second.part != 2) return false;
    cursor.Next(second);
    return true;
}

bool SamePoints(const VectorRecord& r) {
    return r.x1 == r.x2 && r.y1 == r.y2;
}

// The first record of an arc holds the centre in x1, y1 and the radius in x2, which leaves y2 free
// to serve as a flag here.
bool IsArcPiece(const VectorRecord& r) {
    return r.type == kVectorArc && r.part == 1 && r.y2 != 0;
}

namespace {

// Turns the -180 to 180 range of atan2 into 0 to 360, so -90 becomes 270.
double NormalisedDegrees(double y, double x) {
    double a = std::atan2(y, x) * 57.29577951308402;
    if (a < 0) a += 360;
    return a;
}

} // namespace

// Transforms the start, a middle and the end point and fits a new circle through them, rather than
// transforming centre and radius. The first record gives the circle, the second the two ends. On
// failure *arc is left as it was.
bool ArcOfRecords(const ExportTransform& tf, const VectorRecord& first, const VectorRecord& second,
                  DxfArc* arc) {
    const double cx = first.x1, cy = first.y1, rho = first.x2;
    const double start = NormalisedDegrees(second.y1 - cy, second.x1 - cx);
    double end = NormalisedDegrees(second.y2 - cy, second.x2 - cx);
    // Puts the end at or below the start, so the arc runs through falling angles and the middle
    // lies on the right side. Start 30 and end 300 give end -60 and middle -15, not 165.
    if (end > start) end -= 360;
    const double m = (end + (start - end) / 2) * 0.01745329251994278;
    DxfArc a;
    a.startX = tf.X(second.x1), a.startY = tf.Y(second.y1);
    const double mx = tf.X(cx + rho * std::cos(m)), my = tf.Y(cy + rho * std::sin(m));
    a.endX = tf.X(second.x2), a.endY = tf.Y(second.y2);
    int direction = 0;
    if (CircleFromThreePoints(a.startX, a.startY, mx, my, a.endX, a.endY, &a.centreX, &a.centreY, &a.radius,
                              &direction) != 0)
        return false;
    // These angles are measured after the transform and come straight from atan2, so they may be
    // negative.
    a.startAngle = std::atan2(a.startY - a.centreY, a.startX - a.centreX) * 57.29577951308402;
    a.endAngle = std::atan2(a.endY - a.centreY, a.endX - a.centreX) * 57.29577951308402;
    *arc = a;
    return true;
}

// Each call uses up a number, so an object that is referred to elsewhere must have its handle text
// kept.
std::string NextDxfHandle() {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(DxfWriter.DxfHandleCounter++));
    return text;
}

// Scales the width so that the largest comes to 105.5, then picks a listed weight near it. The
// largest width gives 106, half of it (52.75) gives 53.
int GetDxfLineweight(double largest, double width) {
    static constexpr std::array<int, 24> kWeights = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                                     53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
    // Also keeps the division below away from zero; a drawing without widths has a largest width
    // of 0.
    if (!(largest > 0)) return 0;
    const double c = width / largest * 105.5;
    for (size_t i = 0; i + 1 < kWeights.size(); ++i) {
        // Integer halves shift the limit slightly down: between 20 and 25 the half is 2, so 21.9
        // gives 20 and 22 gives 25.
        const int half = (kWeights[i + 1] - kWeights[i]) / 2;
        if (c <= kWeights[i] || c < kWeights[i] + half) return kWeights[i];
    }
    return 211;
}

// Numbers the distinct dash patterns and stores each number in the records themselves, so it
// changes the work file. Patterns already in the table keep their numbers and are matched first.
// The file position is restored at the end.
int CollectDashPatterns() {
    const int64_t saved = TellVectorWorkFile();
    DashPatternTableState& table = DashPatternTable;
    RecordCursor cursor;
    VectorRecord r;
    bool rewritten = false;
    while (cursor.Next(r)) {
        if (r.type != kVectorDashLine && r.type != kVectorDashDotLine && r.type != kVectorDotLine) continue;
        if (r.dashCount <= 0) continue;
        const int count = std::min<int32_t>(r.dashCount, 8);
        int number = -1;
        for (int i = 0; i < table.DashPatternCount; ++i) {
            const DashPatternEntry& e = table.Entries[static_cast<size_t>(i)];
            // Patterns are equal only if the count and every used value match exactly; the values
            // are not sorted or rounded.
            if (e.count == count &&
                std::equal(e.values.begin(), e.values.begin() + count, r.dashValues.begin())) {
                number = i;
                break;
            }
        }
        if (number < 0) {
            if (table.DashPatternCount >= kDashPatternCapacity) break;
            number = table.DashPatternCount++;
            DashPatternEntry& e = table.Entries[static_cast<size_t>(number)];
            e = {};
            e.count = count;
            std::copy(r.dashValues.begin(), r.dashValues.begin() + count, e.values.begin());
        }
        // Unchanged records are not written, so a repeat run with the same table and file writes
        // nothing. The cursor is already past this record, so rewriting it does not disturb the
        // walk.
        if (r.lineTypeIndex != number) {
            r.lineTypeIndex = number;
            (void)WriteVectorRecord(cursor.Index() - 1, r);
            rewritten = true;
        }
    }
    if (rewritten) FlushVectorWorkFile();
    SeekVectorWorkFile(saved);
    return 0;
}

// Skips types of 0 or below, as NextDxfEntity does, so a record that is not exported cannot set
// the scale for GetDxfLineweight.
double GetLargestLineWidth() {
    RecordCursor cursor;
    VectorRecord r;
    double largest = 0.0;
    while (cursor.Next(r))
        if (r.type > 0 && r.width > largest) largest = r.width;
    return largest;
}

// Writes from the viewport name on. The view centre stays at 0,0 and the target (17, 27) is the
// middle of the drawing. For a drawing of 200 by 100 from the origin that is 100,50, with height
// 104 and aspect 204 / 104.
int WriteDxfViewport(DxfOutput& out, double maxX, double maxY, double minX, double minY) {
    const double dx = maxX - minX;
    const double dy = maxY - minY;
    out.Pair(" 2", "*ACTIVE");
    out.Pair(" 70", "     0");
    out.Pair(" 10", "0");
    out.Pair(" 20", "0");
    out.Pair(" 11", "1.0");
    out.Pair(" 21", "1.0");
    out.Pair(" 12", "0.0");
    out.Pair(" 22", "0.0");
    out.Pair(" 13", "0.0");
    out.Pair(" 23", "0.0");
    out.Pair(" 14", "1.0");
    out.Pair(" 24", "1.0");
    out.Pair(" 15", "0.0");
    out.Pair(" 25", "0.0");
    out.Pair(" 16", "0.0");
    out.Pair(" 26", "0.0");
    out.Pair(" 36", "1.0");
    out.RealPair(" 17", minX + dx * 0.5);
    out.RealPair(" 27", minY + dy * 0.5);
    out.Pair(" 37", "0.0");
    // The margin of 4 also keeps the aspect ratio below finite for a drawing without height.
    out.RealPair(" 40", dy + 4.0);
    out.RealPair(" 41", (dx + 4.0) / (dy + 4.0));
    out.Pair(" 42", "50.0");
    out.Pair(" 43", "0.0");
    out.Pair(" 44", "0.0");
    out.Pair(" 50", "0.0");
    out.Pair(" 51", "0.0");
    out.Pair(" 71", "     0");
    out.Pair(" 72", "   100");
    out.Pair(" 73", "     1");
    out.Pair(" 74", "     1");
    out.Pair(" 75", "     0");
    out.Pair(" 76", "     0");
    out.Pair(" 77", "     0");
    out.Pair(" 78", "     0");
    return 0;
}

int ColourAci(int red, int green, int blue) {
    if (red == aciCache.red && green == aciCache.green && blue == aciCache.blue) return aciCache.index;
    const int index = FindNearestAciColour(red, green, blue);
    aciCache = {red, green, blue, index};
    return index;
}

namespace {

// The RGB that colour 7 stands for on the current paper, so the result changes when the paper
// colour does.
int32_t AciSevenInk() {
    using namespace platform::gdi;
    const ColorRef c = PixelAccess.PaperColor;
    return AciSevenRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

int32_t PackRgb(int red, int green, int blue) {
    return ((red & 0xFF) << 16) | ((green & 0xFF) << 8) | (blue & 0xFF);
}

bool IsTextAciSeven(const TextStringRecord& t) {
    return t.ColourIndex == 7 && PackRgb(t.Red, t.Green, t.Blue) == AciSevenInk();
}

} // namespace

// Index and RGB must both agree. A record with index 7 but another RGB gets the nearest-colour
// search like any other.
bool IsAciSeven(const VectorRecord& r) {
    return r.colorIndex == 7 && RecordRgb(r) == AciSevenInk();
}

// Colour 7 is tested before the black substitution and gets no true colour, which leaves a viewer
// free to draw it to suit its background.
int32_t RecordTrueColour(const VectorRecord& r) {
    return IsAciSeven(r) ? kNoTrueColour : SubstituteBlack(RecordRgb(r));
}

int RecordAci(const VectorRecord& r) {
    if (IsAciSeven(r)) return 7;
    return ColourAci(static_cast<uint16_t>(r.red), static_cast<uint16_t>(r.green),
                     static_cast<uint16_t>(r.blue));
}

int32_t RecordRgb(const VectorRecord& r) {
    return ((r.red & 0xFF) << 16) | ((r.green & 0xFF) << 8) | (r.blue & 0xFF);
}

int32_t PaperRgb() {
    using namespace platform::gdi;
    // A ColorRef keeps red in its low byte, so it has to be repacked to the red-high order used
    // for the 420 group.
    const ColorRef c = PixelAccess.PaperColor;
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

int32_t SubstituteBlack(int32_t rgb) {
    return rgb == 0 && DxfExportSettings.CadColor0ToColor7 == 1 ? PaperRgb() : rgb;
}

int RgbAci(int32_t rgb) {
    // The marker is not a colour and must be caught before the bytes are taken apart.
    if (rgb == kNoTrueColour) return 7;
    return ColourAci((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

std::string ColourLayerName(int aci) {
    const auto kept = VectorStore.ColourLayerNames.find(aci);
    if (kept != VectorStore.ColourLayerNames.end()) return kept->second;
    return "Layer" + std::to_string(aci);
}

std::string VectorLayerName(bool typeLayers, const VectorRecord& r, const char* typeLayer) {
    return typeLayers ? std::string(typeLayer) : ColourLayerName(RecordAci(r));
}

// Relies on the number that CollectDashPatterns stores in the record, so that has to run first.
// The range test keeps a number outside the table from being used as an index.
bool HasOwnDashPattern(const VectorRecord& r) {
    return r.dashCount >= 1 && r.lineTypeIndex >= 0 && r.lineTypeIndex < DashPatternTable.DashPatternCount;
}

const char* DashTypeLayer(const VectorRecord& r) {
    static const char* const kLayers[] = {"Dash", "DashDot", "", "Dot"};
    // The type must lie from kVectorDashLine to three above it. The empty third entry fills the
    // value between the dash-dot and dot types; DashLineType is indexed the same way.
    return kLayers[r.type - kVectorDashLine];
}

const char* DashLineType(const VectorRecord& r) {
    static const char* const kTypes[] = {"DASH", "DASHDOT", "", "DOT"};
    return kTypes[r.type - kVectorDashLine];
}

double ExportWidthOf(const VectorRecord& r) {
    // With widths switched off the result is 0, for which WriteR14Width leaves out the lineweight.
    return DxfExportSettings.IncludeLineWidths == 0 ? 0.0 : r.width;
}

void ResetFontFileCache() {
    // The font indexes handed out so far are positions in this list and lose their meaning here.
    fontCache.clear();
}

// Turns the caller's face into upper case in place, and TextStyleFor builds the style name from
// that. The result is the position in the cache. A face without a file gives -1 and leaves
// *fileOut alone, but still takes a position.
int FindFontFile(std::string& face, std::string* fileOut) {
    std::transform(face.begin(), face.end(), face.begin(), [](unsigned char c) { return std::toupper(c); });
    for (size_t i = 0; i < fontCache.size(); ++i) {
        if (fontCache[i].face == face) {
            if (fontCache[i].file.empty()) return -1;
            if (fileOut) *fileOut = fontCache[i].file;
            return static_cast<int>(i);
        }
    }
    const std::string path = platform::text::FindFontFile(face, 400, false);
    FontCacheEntry entry{face, platform::system::FileNamePart(path)};
    fontCache.push_back(entry);
    if (entry.file.empty()) return -1;
    if (fileOut) *fileOut = entry.file;
    return static_cast<int>(fontCache.size() - 1);
}

TextStyleInfo TextStyleFor(const std::string& faceName, int32_t weight, uint8_t italic) {
    TextStyleInfo info;
    std::string face = faceName.substr(0, std::min<size_t>(faceName.size(), 31));
    while (face.size() > 1 && face.back() == ' ')
        face.pop_back();
    info.faceName = face;
    // FindFontFile changes its argument, so it gets a copy and info.faceName keeps its upper and
    // lower case.
    std::string upper = face;
    info.fontIndex = FindFontFile(upper, &info.fontFile);
    std::string name = upper;
    std::replace(name.begin(), name.end(), ' ', '_');
    // "Arial Narrow" with weight 700 and italic 0 becomes ARIAL_NARROW_Bold, kind 2. In the flags,
    // bold adds 33554432 and italic 16777216 to the 34 of the regular style; bold italic adds
    // both.
    if (weight == 400 && italic == 0) {
        name += "_Regular", info.kind = 1, info.fontFlags = 34;
    } else if (weight >= 401 && italic == 0) {
        name += "_Bold", info.kind = 2, info.fontFlags = 33554466;
    } else if (weight >= 401 && italic == 0xFF) {
        name += "_Bold_Italic", info.kind = 3, info.fontFlags = 50331682;
    } else if (italic == 0xFF) {
        name += "_Italic", info.kind = 4, info.fontFlags = 16777250;
    }
    info.styleName = name;
    return info;
}

std::string DxfTextOf(const std::string& text) {
    std::string out = text;
    // The cast matters where char is signed: bytes above 127 would otherwise be negative and turn
    // into question marks.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32) c = '?';
    // DXF reads a caret together with the character after it, and a caret followed by a space
    // stands for the caret itself.
    if (!out.empty() && out.back() == '^') out += ' ';
    return out;
}

// Takes the next handle, so handles follow the order in which entities are started. Call it before
// the entity's other pairs.
void WriteR14Head(DxfOutput& out, const char* name, const std::string& layer) {
    out.Pair(" 0", name);
    out.Pair(" 5", NextDxfHandle());
    out.Pair("100", "AcDbEntity");
    out.Pair(" 8", layer);
}

void WriteR14Colour(DxfOutput& out, int aci, int32_t rgb) {
    // Without a colour pair the entity takes the colour of its layer.
    if (DxfExportSettings.VectorTrueColor != 1) return;
    out.IntPair(" 62", aci);
    if (rgb != kNoTrueColour) out.IntPair(" 420", rgb);
}

void WriteR14RecordColour(DxfOutput& out, const VectorRecord& record) {
    WriteR14Colour(out, RecordAci(record), RecordTrueColour(record));
}

void WriteR14Width(DxfOutput& out, double width, double largestWidth) {
    // A width of 0 still gets its 39 pair; only the lineweight is left out.
    out.RealPair(" 39", width);
    if (width > 0) out.IntPair(" 370", GetDxfLineweight(largestWidth, width));
}

int32_t TextTrueColour(const TextStringRecord& t) {
    return IsTextAciSeven(t) ? kNoTrueColour : SubstituteBlack(PackRgb(t.Red, t.Green, t.Blue));
}

int TextStringAci(const TextStringRecord& t) {
    if (IsTextAciSeven(t)) return 7;
    return ColourAci(static_cast<uint16_t>(t.Red), static_cast<uint16_t>(t.Green),
                     static_cast<uint16_t>(t.Blue));
}

// Faces that differ only in case or outer spaces share a key, and any nonzero italic byte counts
// as 1: " Arial " with 700 and 255 gives ARIAL, 700 and 1 on three lines. Entries in
// TextStyleNames must be stored under this form to be found.
std::string TextFontKey(const TextFontRecord& font) {
    std::string face = font.FaceName;
    while (!face.empty() && face.back() == ' ') face.pop_back();
    while (!face.empty() && face.front() == ' ') face.erase(face.begin());
    return platform::system::ToUpperAscii(face) + "\n" + std::to_string(font.Weight) + "\n" +
           std::to_string(font.Italic != 0);
}

// The pointer refers into the map itself, so it must not be used after its entry is removed. Null
// means that no style was kept for the font.
const VectorStoreState::KeptTextStyle* KeptTextStyleOf(const TextFontRecord& font) {
    if (VectorStore.TextStyleNames.empty()) return nullptr;
    const auto it = VectorStore.TextStyleNames.find(TextFontKey(font));
    return it == VectorStore.TextStyleNames.end() ? nullptr : &it->second;
}

std::string TextLayerName(int aci) {
    return DxfExportSettings.TextTypeLayers == 1 ? std::string("Text") : ColourLayerName(aci);
}

int ForEachDxfText(const std::function<void(const TextStringRecord&, const std::string& text,
                                            const TextFontRecord&)>& write) {
    // TextStringLast is the index of the last string, not a count, so -1 means an empty table.
    for (int i = 0; i <= TextStrings.TextStringLast; ++i) {
        const TextStringRecord& t = TextStrings.TextStringTable[static_cast<size_t>(i)];
        if (t.Length < 1) continue;
        std::string text;
        TextFontRecord font;
        // A string that cannot be read ends the whole run. The strings before it have already gone
        // to write, so on -1 the caller has partial output.
        if (!ReadTextString(i, &text, &font)) {
            ShowMessage(
                FormatMessage("%s %s", ApplicationDefaults.OcrTextFilePath.c_str(), "has not been opened"),
                "OCR Temp File Error");
            return -1;
        }
        write(t, text, font);
    }
    return 0;
}
