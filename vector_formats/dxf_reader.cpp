// The DXF reader's frame: the file as pairs of lines, acceptance, the comment header and scale, the
// header variables and the drawing box, the page of a drawing without raster, line types and the
// entities other than texts, and the stores' limits.
#include "vector_formats/dxf_reader.h"

#include "core/colour/aci_colour_table.h"
#include "core/geometry/geometry_types.h"
#include "core/geometry/primitives.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/system/huge_pages.h"
#include "platform/system/paths.h"
#include "raster_formats/state.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"
#include "vector_formats/export_scale.h"
#include "vector_formats/state.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

// ---- the pair stream ----

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

std::string_view Trimmed(std::string_view v) {
    while (!v.empty() && IsBlank(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && IsBlank(v.back()))
        v.remove_suffix(1);
    return v;
}

// A group code line: an integer with blanks around it, within the range DXF codes use.
bool ParseCode(std::string_view line, int16_t& code) {
    line = Trimmed(line);
    bool negative = false;
    if (!line.empty() && (line.front() == '-' || line.front() == '+')) {
        negative = line.front() == '-';
        line.remove_prefix(1);
    }
    if (line.empty() || line.size() > 5) return false;
    int value = 0;
    for (const char ch : line) {
        if (ch < '0' || ch > '9') return false;
        value = value * 10 + (ch - '0');
    }
    if (value > 32767) return false;
    code = static_cast<int16_t>(negative ? -value : value);
    return true;
}
} // namespace

void DxfPairStream::FreeDeleter::operator()(void* p) const {
    std::free(p);
}

void* DxfPairStream::Allocate(size_t bytes) {
    constexpr size_t kHuge = size_t(2) << 20;
    if (bytes < 2 * kHuge) return std::malloc(bytes == 0 ? 1 : bytes);
    const size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
    void* p = std::aligned_alloc(kHuge, rounded);
    if (p != nullptr) platform::system::AdviseHugePages(p, rounded);
    return p;
}

DxfPairStream::Status DxfPairStream::Load(const std::string& path, uint64_t maxBytes, size_t maxLine) {
    Release();
    // A pipe or device would block or never end: only a regular file is read.
    std::FILE* f = platform::system::OpenRegularFileForReading(path);
    if (f == nullptr) return Status::kUnreadable;
    const int64_t size = platform::system::OpenFileSize(f);
    if (size < 0 || static_cast<uint64_t>(size) > maxBytes) {
        std::fclose(f);
        return size < 0 ? Status::kUnreadable : Status::kTooLarge;
    }
    // The file may grow while it is read: one byte more than its size shows that it did.
    const size_t capacity = static_cast<size_t>(size) + 1;
    text_.reset(static_cast<char*>(Allocate(capacity)));
    if (!text_) {
        std::fclose(f);
        return Status::kNoMemory;
    }
    const int64_t bytesRead = platform::system::ReadOpenFileAt(f, text_.get(), capacity, 0);
    std::fclose(f);
    const bool failed = bytesRead < 0;
    const size_t got = failed ? 0 : static_cast<size_t>(bytesRead);
    if (failed || got >= capacity) {
        // A file that changed under the read is not one to take in part.
        Release();
        return failed ? Status::kUnreadable : Status::kTooLarge;
    }
    textSize_ = got;
    return Split(maxLine);
}

DxfPairStream::Status DxfPairStream::LoadText(std::string text, size_t maxLine) {
    Release();
    if (text.size() > UINT32_MAX) return Status::kTooLarge;
    text_.reset(static_cast<char*>(Allocate(text.size())));
    if (!text_) return Status::kNoMemory;
    std::memcpy(text_.get(), text.data(), text.size());
    textSize_ = text.size();
    return Split(maxLine);
}

void DxfPairStream::Release() {
    text_.reset();
    textSize_ = 0;
    pairs_.reset();
    pairCount_ = 0;
    complete_ = false;
}

DxfPairStream::Status DxfPairStream::Split(size_t maxLine) {
    const char* const base = text_.get();
    const size_t size = textSize_;
    if (size > UINT32_MAX || maxLine > UINT16_MAX) return Status::kTooLarge;
    // Every pair takes two line ends (a lone CR counts as one), but for the last line.
    const size_t ends = static_cast<size_t>(std::count(base, base + size, '\n')) +
                        static_cast<size_t>(std::count(base, base + size, '\r'));
    const size_t capacity = ends / 2 + 1;
    pairs_.reset(static_cast<Pair*>(Allocate(capacity * sizeof(Pair))));
    if (!pairs_) return Status::kNoMemory;
    Pair* const pairs = pairs_.get();
    // A UTF-8 byte order mark before the first code is not part of it.
    size_t pos = size >= 3 && std::memcmp(base, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    // One line from pos: LF, CR LF and a lone CR all end it.
    auto nextLine = [&](size_t& start, size_t& length) {
        if (pos >= size) return false;
        start = pos;
        const void* lf = std::memchr(base + pos, '\n', size - pos);
        size_t stop = lf ? static_cast<size_t>(static_cast<const char*>(lf) - base) : size;
        if (const void* cr = std::memchr(base + pos, '\r', stop - pos))
            stop = static_cast<size_t>(static_cast<const char*>(cr) - base);
        pos = stop;
        length = pos - start;
        if (pos < size && base[pos] == '\r') {
            ++pos;
            if (pos < size && base[pos] == '\n') ++pos;
        } else if (pos < size) {
            ++pos;
        }
        return true;
    };
    size_t codeStart = 0, codeLength = 0, valueStart = 0, valueLength = 0;
    while (nextLine(codeStart, codeLength)) {
        int16_t code = 0;
        if (codeLength > maxLine || !ParseCode(std::string_view(base + codeStart, codeLength), code))
            return Status::kNotPairs;
        // A code without its value is a file cut short: it is left incomplete.
        if (!nextLine(valueStart, valueLength)) break;
        if (valueLength > maxLine) return Status::kNotPairs;
        if (pairCount_ >= capacity) return Status::kNotPairs; // cannot happen: two line ends a pair
        pairs[pairCount_++] = {static_cast<uint32_t>(valueStart), static_cast<uint16_t>(valueLength), code};
        if (code == 0 && Name(pairCount_ - 1) == "EOF") {
            complete_ = true;
            break;
        }
    }
    return Status::kOk;
}

std::string_view DxfPairStream::Name(size_t i) const {
    return Trimmed(Value(i));
}

namespace {
// strtod and strtoll want a terminated text; numbers are short, longer values are not numbers.
bool Terminated(std::string_view value, char (&buffer)[64]) {
    value = Trimmed(value);
    if (value.size() >= sizeof buffer) return false;
    std::memcpy(buffer, value.data(), value.size());
    buffer[value.size()] = '\0';
    return true;
}
} // namespace

double DxfNumber(std::string_view value) {
    char buffer[64];
    if (!Terminated(value, buffer)) return 0.0;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(buffer, &end);
    if (end == buffer || !std::isfinite(v) || std::fabs(v) > 1e15) return 0.0;
    return v;
}

int32_t DxfInteger(std::string_view value) {
    char buffer[64];
    if (!Terminated(value, buffer)) return 0;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(buffer, &end, 10);
    if (end == buffer || errno == ERANGE || v > INT32_MAX || v < INT32_MIN) return 0;
    return static_cast<int32_t>(v);
}

// ---- helpers shared by the entity readers ----

DxfPlacement DxfPlacement::Within(const DxfPlacement& outer) const {
    if (identity) return outer;
    if (outer.identity) return *this;
    DxfPlacement r;
    r.identity = false;
    r.a = outer.a * a + outer.b * c;
    r.b = outer.a * b + outer.b * d;
    r.c = outer.c * a + outer.d * c;
    r.d = outer.c * b + outer.d * d;
    r.e = outer.a * e + outer.b * f + outer.e;
    r.f = outer.c * e + outer.d * f + outer.f;
    r.lengthScale = lengthScale * outer.lengthScale;
    r.rotation = outer.mirrored ? outer.rotation - rotation : outer.rotation + rotation;
    r.mirrored = mirrored != outer.mirrored;
    return r;
}

namespace {

bool Contains(std::string_view text, const char* what) {
    return text.find(what) != std::string_view::npos;
}

} // namespace

// Takes x from the entity's next group codeX and y from the next codeY after it; with a Z code, z
// from a group codeZ directly after the y. -1 (nothing read) when the entity lacks either group.
int ReadDxfPoint(DxfReadContext& c, int codeX, double& x, int codeY, double& y, int codeZ, double* z) {
    x = 0, y = 0;
    if (z != nullptr) *z = 0;
    const size_t ix = c.Find(codeX);
    if (ix == c.end) return -1;
    c.at = ix + 1;
    const size_t iy = c.Find(codeY);
    if (iy == c.end) return -1;
    x = DxfNumber(c.in.Value(ix));
    y = DxfNumber(c.in.Value(iy));
    c.at = iy + 1;
    if (codeZ >= 0 && z != nullptr && c.at < c.end && c.in.Code(c.at) == codeZ) {
        *z = DxfNumber(c.in.Value(c.at));
        ++c.at;
    }
    return 0;
}

// A point read, placed and converted to pixels.
int ReadDxfPixelPoint(DxfReadContext& c, int a, int b, int zc, PointD& p, double& z) {
    double x, y;
    const int r = ReadDxfPoint(c, a, x, b, y, zc, &z);
    p = c.Pixel(x, y);
    return r;
}

// The value of the entity's first group `code` from `at` on; the position does not move.
int PeekDxfValue(const DxfReadContext& c, int code, double& value) {
    value = 0;
    const size_t i = c.Find(code);
    if (i == c.end) return -1;
    value = DxfNumber(c.in.Value(i));
    return 0;
}

void AppendDxfRecord(DxfReadContext& c, int16_t type, PointD p, PointD q, int16_t part, double width,
                     double arrowSize) {
    if (c.records.size() > c.recordLimit) return;
    DxfRecordStyle style;
    style.width = width;
    style.arrowSize = arrowSize;
    style.colourIndex = c.colourIndex;
    style.colour24 = c.colour24;
    // A pattern set by a USERDEF line stays in force for every record that follows.
    style.dashCount = VectorDrawingState.VectorDashPattern.count;
    style.dashValues = VectorDrawingState.VectorDashPattern.values;
    if (c.recordStyles.empty() || !(c.recordStyles.back() == style)) c.recordStyles.push_back(style);
    DxfPendingRecord r;
    r.type = type;
    r.x1 = p.x, r.y1 = p.y, r.x2 = q.x, r.y2 = q.y;
    r.part = part;
    r.z1 = c.z1, r.z2 = c.z2;
    r.style = static_cast<uint32_t>(c.recordStyles.size() - 1);
    r.blockGroup = c.blockGroup;
    r.pieces = c.pieces;
    c.records.push_back(r);
}

namespace {

// 1 with the bulge when a "42" comes before the next vertex; a "30" on the way is the vertex's Z.
int ReadDxfVertexBulge(DxfReadContext& c, double& bulge) {
    bulge = 0;
    for (size_t i = c.at; i < c.end; ++i) {
        const int code = c.in.Code(i);
        if (code == 30) {
            c.z1 = c.z2 = DxfNumber(c.in.Value(i));
        } else if (code == 42) {
            // A mirroring placement turns every arc the other way round.
            bulge = c.place.mirrored ? -DxfNumber(c.in.Value(i)) : DxfNumber(c.in.Value(i));
            c.at = i + 1;
            return 1;
        } else if (code == 10) {
            break;
        }
    }
    return 0;
}

struct EntityPen {
    double width = 0;
    double arrowSize = 0;
};

class EntityReader {
  public:
    explicit EntityReader(DxfReadContext& c) : c_(c) {}

    void Append(int16_t type, PointD p, PointD q, int16_t part) {
        AppendDxfRecord(c_, type, p, q, part, pen.width, pen.arrowSize);
    }

    void PenWidth() {
        double v = 0;
        pen.width = PeekDxfValue(c_, 39, v) == 0 ? v : 0.0;
    }

    void BulgeArc(PointD p1, PointD p2, double bulge) {
        const PointD m = {(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
        double qx = m.x + (p2.x - m.x) * std::fabs(bulge), qy = m.y + (p2.y - m.y) * std::fabs(bulge);
        RotatePointAbout(m.x, m.y, &qx, &qy, bulge >= 0 ? -90.0 : 90.0);
        double cx = 0, cy = 0, r = 0;
        int direction = 0;
        (void)CircleFromThreePoints(p1.x, p1.y, qx, qy, p2.x, p2.y, &cx, &cy, &r, &direction);
        if (bulge >= 0) {
            Append(kVectorArc, {cx, cy}, {r, 1.0}, 1);
            Append(kVectorArc, p1, p2, 3);
        } else {
            Append(kVectorArc, {cx, cy}, {r, -1.0}, 1);
            Append(kVectorArc, p2, p1, 4);
        }
    }

    EntityPen pen;

  private:
    DxfReadContext& c_;
};

} // namespace

namespace {

// The colours of the LAYER table: (0, LAYER) entries with their name (2) and colour (62; negative
// for a layer turned off, whose colour is its absolute value).
void ReadLayerColours(DxfReadContext& c) {
    c.layerColoursRead = true;
    const DxfPairStream& in = c.in;
    const size_t n = in.Size();
    size_t i = 0;
    while (i + 1 < n && !(in.Is(i, 0, "TABLE") && in.Is(i + 1, 2, "LAYER")) && !in.Is(i, 2, "ENTITIES"))
        ++i;
    if (i + 1 >= n || !in.Is(i, 0, "TABLE")) return;
    for (i += 2; i < n && !in.Is(i, 0, "ENDTAB") && !in.Is(i, 0, "ENDSEC");) {
        size_t end = i + 1;
        while (end < n && in.Code(end) != 0)
            ++end;
        if (in.Is(i, 0, "LAYER")) {
            std::string name;
            int32_t colour = -1;
            for (size_t k = i + 1; k < end; ++k) {
                if (in.Code(k) == 2 && name.empty())
                    name = platform::system::ToUpperAscii(std::string(in.Name(k).substr(0, 255)));
                if (in.Code(k) == 62) colour = std::abs(DxfInteger(in.Value(k)));
            }
            if (!name.empty() && colour >= 0 && colour <= 255) c.layerColours.emplace(std::move(name), colour);
        }
        i = end;
    }
}

// "Layer7", as our writers name a colour's layer: 7; -1 for any other name.
int32_t OwnLayerColour(std::string_view name) {
    if (name.size() < 6 || name.size() > 8 || name.substr(0, 5) != "Layer") return -1;
    for (const char ch : name.substr(5))
        if (ch < '0' || ch > '9') return -1;
    const int32_t v = DxfInteger(name.substr(5));
    return v <= 255 ? v : -1;
}

} // namespace

int ReadDxfEntityColour(DxfReadContext& c) {
    const size_t layer = c.Find(8);
    if (layer == c.end) {
        c.colourIndex = -1;
        return -1;
    }
    const std::string_view name = c.in.Name(layer);
    // An entity without a colour of its own (none given, or 256: by layer) takes its layer's: ours
    // by its name, another program's from the LAYER table.
    c.colourIndex = OwnLayerColour(name);
    if (c.colourIndex < 0) {
        if (!c.layerColoursRead) ReadLayerColours(c);
        const auto found = c.layerColours.find(platform::system::ToUpperAscii(std::string(name.substr(0, 255))));
        c.colourIndex = found != c.layerColours.end() ? found->second
                        : name.size() <= 4                ? -1
                                                          : DxfInteger(name.substr(5));
    }
    c.at = layer + 1;
    // Each of these counts only where it directly follows what came before.
    auto follows = [&](int code) {
        if (c.at < c.end && c.in.Code(c.at) == code) {
            ++c.at;
            return true;
        }
        return false;
    };
    (void)follows(6);
    if (follows(62)) {
        const int32_t own = DxfInteger(c.in.Value(c.at - 1));
        if (own != 256) c.colourIndex = own;
    }
    if (follows(420)) {
        const uint32_t rgb = static_cast<uint32_t>(DxfInteger(c.in.Value(c.at - 1))) & 0xFFFFFFu;
        c.colourIndex = 999;
        c.colour24 = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    }
    // The drawing's own entities (a block's take their INSERT's layer) note their layer under the
    // colour the writers will give them; over a raster the colours are the raster's.
    if (c.openBlocks.empty() && Shell.RasterOpen == 0) {
        const int32_t k = c.colourIndex;
        const int aci = k == 7                ? 7
                        : k == 999            ? FindNearestAciColour(int(c.colour24 & 0xFF), int((c.colour24 >> 8) & 0xFF),
                                                                     int((c.colour24 >> 16) & 0xFF))
                        : k >= 0 && k <= 255 ? FindNearestAciColour(AciColourTable[k][0], AciColourTable[k][1],
                                                                     AciColourTable[k][2])
                                              : 0;
        c.layerNamesByAci[aci].insert(std::string(name.substr(0, 255)));
    }
    return 0;
}

namespace {

// The layer names the writers can give back: one per colour, used by no other colour, and none
// the writers make themselves (layer "0", the colour and type layers, the raster's).
void KeepColourLayerNames(const DxfReadContext& c) {
    static const char* const kOwn[] = {"0",     "RASTER", "LINE",    "CIRCLE", "ARC", "POLY",     "TEXT",
                                       "BEZIER", "ARROW",  "HATCH",  "DASH",   "DASHDOT", "DOT", "DEFPOINTS"};
    std::map<std::string, int> colourOf; // upper-cased name -> colour, -1 when met under several
    for (const auto& [aci, names] : c.layerNamesByAci)
        for (const std::string& n : names) {
            const std::string upper = platform::system::ToUpperAscii(n);
            const auto [at, added] = colourOf.emplace(upper, aci);
            if (!added) at->second = -1;
        }
    auto& kept = VectorStore.ColourLayerNames;
    for (const auto& [aci, names] : c.layerNamesByAci) {
        const auto before = kept.find(aci);
        if (names.size() != 1) {
            if (before != kept.end()) kept.erase(before);
            continue;
        }
        const std::string& n = *names.begin();
        const std::string upper = platform::system::ToUpperAscii(n);
        bool usable = !n.empty() && colourOf[upper] == aci && OwnLayerColour(n) < 0 && upper.rfind("USERDEF", 0) != 0;
        for (const char* own : kOwn)
            usable = usable && upper != own;
        for (const char ch : n)
            usable = usable && static_cast<unsigned char>(ch) >= 32;
        // A drawing added to one already open keeps a name only where both agree.
        if (before != kept.end() && before->second != n) usable = false;
        if (usable)
            kept[aci] = n;
        else if (before != kept.end())
            kept.erase(before);
    }
}

} // namespace

namespace {

constexpr const char* kCaption = "Vector File Error";
constexpr uint64_t kMaxFileBytes = uint64_t(512) << 20;
constexpr size_t kMaxLine = 8192;
constexpr size_t kMaxRecords = 10'000'000;

// Header keys in the order they are tested.
enum HeaderKey {
    kScalePixelX,
    kScalePixelY,
    kTileXOffset,
    kTileYOffset,
    kMeasureType,
    kDotsPerInch,
    kGeScalePixX,
    kGeScalePixY,
    kGeRasTiePtX,
    kGeRasTiePtY,
    kScalRasDist,
    kScalVecDist,
    kScalUnitTyp,
    kScalDistFac,
    kScalAdjustX,
    kScalAdjustY,
    kMeasureMeth,
    kOgDrawScale,
    kOgDrawUType,
    kToDrawScale,
    kToDrawUType,
};
constexpr const char* kHeaderKeys[] = {
    "ScalePixelX", "ScalePixelY", "TileXOffset", "TileYOffset", "MeasureType", "DotsPerInch", "GeScalePixX",
    "GeScalePixY", "GeRasTiePtX", "GeRasTiePtY", "ScalRasDist", "ScalVecDist", "ScalUnitTyp", "ScalDistFac",
    "ScalAdjustX", "ScalAdjustY", "MeasureMeth", "OgDrawScale", "OgDrawUType", "ToDrawScale", "ToDrawUType",
};

// A factor read as its reciprocal; 0 or one too small to invert keeps 1.
double Reciprocal(double v) {
    return std::fabs(v) < 1e-12 ? 1.0 : 1.0 / v;
}

// Parses one "MORVANTA Key : value" line; true when it set part of the scale.
bool ParseHeaderLine(const std::string& line) {
    ExportScaleSettingsState& s = ExportScaleSettings;
    const std::string value = line.size() > 22 ? line.substr(22) : std::string();
    const double d = DxfNumber(value);
    const int32_t n = DxfInteger(value);
    for (int k = 0; k <= kToDrawUType; ++k) {
        if (!Contains(line, kHeaderKeys[k])) continue;
        switch (k) {
        case kScalePixelX:
            s.ScalePixelX = d;
            break;
        case kScalePixelY:
            s.ScalePixelY = d;
            break;
        case kTileXOffset:
            s.TileXOffset = d;
            return true;
        case kTileYOffset:
            s.TileYOffset = d;
            return true;
        case kMeasureType:
            s.MeasureType = n, s.ExportUnits = n - 1;
            break;
        case kDotsPerInch:
            for (int& dpi : WorkingRaster.RasterDpi)
                dpi = n;
            break;
        case kGeScalePixX:
            s.GeScalePixX = d;
            break;
        case kGeScalePixY:
            s.GeScalePixY = d;
            break;
        case kGeRasTiePtX:
            s.GeRasTiePtX = d;
            break;
        case kGeRasTiePtY:
            s.GeRasTiePtY = d;
            break;
        case kScalRasDist:
            s.ScalRasDist = d;
            break;
        case kScalVecDist:
            s.ScalVecDist = d;
            break;
        case kScalUnitTyp:
            s.ScalUnitTyp = n;
            break;
        case kScalDistFac:
            s.ScalDistFac = d;
            break;
        case kScalAdjustX:
            s.ScalAdjustX = Reciprocal(d);
            return true;
        case kScalAdjustY:
            s.ScalAdjustY = Reciprocal(d);
            return true;
        case kMeasureMeth:
            s.MeasureMeth = n;
            break;
        case kOgDrawScale:
            s.OgDrawScale = d;
            break;
        case kOgDrawUType:
            s.OgDrawUType = n;
            break;
        case kToDrawScale:
            s.ToDrawScale = d;
            break;
        case kToDrawUType:
            s.ToDrawUType = n;
            break;
        }
        return false;
    }
    return false;
}

// How the factors end after a read: kept reciprocal (read), or put back (set aside).
struct ScaleOutcome {
    bool setAside = false;
    double keptX = 1.0, keptY = 1.0;
};

ScaleOutcome ReadScaleHeader(DxfReadContext& c) {
    ExportScaleSettingsState& s = ExportScaleSettings;
    ScaleOutcome outcome;
    // The factors in force before the reset are the ones a file without a header gives back.
    outcome.keptX = s.ScalAdjustX, outcome.keptY = s.ScalAdjustY;
    s.MeasureMeth = 1;
    s.TileXOffset = s.TileYOffset = 0;
    s.GeRasTiePtX = s.GeRasTiePtY = 0;
    s.GeoModelTieX = s.GeoModelTieY = 0;
    s.GeScalePixX = s.GeScalePixY = s.ScalRasDist = s.ScalVecDist = s.ScalDistFac = 1.0;
    s.OgDrawScale = s.ToDrawScale = s.ScalAdjustX = s.ScalAdjustY = 1.0;
    s.ScalUnitTyp = s.OgDrawUType = s.ToDrawUType = 0;
    c.z1 = c.z2 = 0;
    DashPatternTable.DashPatternCount = 0;

    bool present = false, scaleRead = false;
    size_t i = 0;
    for (; i < c.in.Size() && c.in.Code(i) == 999; ++i) {
        const std::string text(c.in.Value(i).substr(0, 1024));
        if (VectorFile.IgnoreDxfScaleHeader == 0 && Contains(text, "MORVANTA")) {
            present = true;
            if (ParseHeaderLine(text)) scaleRead = true;
        }
    }
    // The first pair after the comments is where the sections begin.
    c.at = i;
    if (present && scaleRead) return outcome;
    if (present || VectorFile.UseUnitScaleOnRead == 1) {
        if (s.MeasureType >= 10 && s.MeasureType != 11) {
            ApplyGeoTiffScale();
            s.ScalAdjustX = Reciprocal(s.ScalAdjustX);
            s.ScalAdjustY = Reciprocal(s.ScalAdjustY);
        } else {
            const double inches = ConvertUnitsToInches(WorkingRaster.RasterDpi[0], s.MeasureType);
            s.ScalAdjustX = inches / (s.ScalePixelX != 0 ? s.ScalePixelX : 1.0);
            s.ScalAdjustY = inches / (s.ScalePixelY != 0 ? s.ScalePixelY : 1.0);
        }
        return outcome;
    }
    outcome.setAside = true;
    s.ScalAdjustX = s.ScalAdjustY = 1.0;
    s.TileXOffset = s.TileYOffset = 0;
    return outcome;
}

void FinishScale(const ScaleOutcome& outcome) {
    ExportScaleSettingsState& s = ExportScaleSettings;
    if (outcome.setAside) {
        s.ScalAdjustX = outcome.keptX;
        s.ScalAdjustY = outcome.keptY;
    } else {
        s.ScalAdjustX = Reciprocal(s.ScalAdjustX);
        s.ScalAdjustY = Reciprocal(s.ScalAdjustY);
    }
}

// The pairs of a header variable: up to the next variable or the end of the section.
size_t VariableEnd(const DxfPairStream& in, size_t from) {
    size_t i = from;
    while (i < in.Size() && in.Code(i) != 9 && in.Code(i) != 0)
        ++i;
    return i;
}

// The box of what the ENTITIES section draws, in file units, with the origin in it (the page starts
// there): the points of every entity, circles and arcs to their radius, ellipses to their major
// axis. Block definitions are not drawn, so they are not looked at; an insert counts by its point.
// False when the section holds no point.
bool EntitiesBox(const DxfPairStream& in, double box[2][2]) {
    size_t i = 0;
    const size_t n = in.Size();
    while (i + 1 < n && !(in.Is(i, 0, "SECTION") && in.Is(i + 1, 2, "ENTITIES")))
        ++i;
    if (i + 1 >= n) return false;
    box[0][0] = box[0][1] = box[1][0] = box[1][1] = 0;
    bool any = false;
    auto take = [&](double x, double y, double r) {
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(r)) return;
        box[0][0] = std::min(box[0][0], x - r), box[0][1] = std::min(box[0][1], y - r);
        box[1][0] = std::max(box[1][0], x + r), box[1][1] = std::max(box[1][1], y + r);
        any = true;
    };
    for (i += 2; i < n && !in.Is(i, 0, "ENDSEC");) {
        const std::string_view type = in.Code(i) == 0 ? in.Name(i) : std::string_view();
        size_t end = i + 1;
        while (end < n && in.Code(end) != 0)
            ++end;
        const bool round = type == "CIRCLE" || type == "ARC";
        const bool ellipse = type == "ELLIPSE";
        const bool onlyFirst = type == "MTEXT" || type == "IMAGE" || type == "RAY" || type == "XLINE" ||
                               type == "WIPEOUT";
        const bool spline = type == "SPLINE";
        double x = 0, y = 0, radius = 0, axisX = 0, axisY = 0;
        bool haveX = false;
        for (size_t k = i + 1; k < end; ++k) {
            const int code = in.Code(k);
            const double v = DxfNumber(in.Value(k));
            if (code == 40 && round) radius = std::fabs(v);
            if (ellipse && code == 11) axisX = v;
            if (ellipse && code == 21) axisY = v;
            if (code < 10 || code > 28 || code == 19) continue;
            // The direction and axis vectors of these types are no points of the drawing.
            if ((ellipse || onlyFirst) && code != 10 && code != 20) continue;
            if (spline && (code == 12 || code == 13 || code == 22 || code == 23)) continue;
            if (code <= 18) {
                x = v, haveX = true;
            } else if (haveX) {
                y = v;
                haveX = false;
                if (!round && !ellipse) take(x, y, 0);
            }
        }
        if (round || ellipse) {
            // The centre is the entity's first point; the box reaches its radius around it.
            for (size_t k = i + 1; k + 1 < end; ++k)
                if (in.Code(k) == 10 && in.Code(k + 1) == 20) {
                    const double r = round ? radius : std::hypot(axisX, axisY);
                    take(DxfNumber(in.Value(k)), DxfNumber(in.Value(k + 1)), r);
                    break;
                }
        }
        i = end;
    }
    return any;
}

// The drawing box from the header variables, in scaled units. Extents that say nothing (a minimum
// above the maximum, as a program leaves them that never computed them) or no header at all give
// way to the box of the entities, joined with the limits where the header has them.
void ReadDrawingBox(DxfReadContext& c) {
    const ExportScaleSettingsState& s = ExportScaleSettings;
    double ext[2][2] = {}, lim[2][2] = {};
    bool extFound[2] = {false, false}, limFound[2] = {false, false};
    double rawExt[2][2] = {};
    for (size_t i = 0; i < c.in.Size() && !c.in.Is(i, 2, "ENTITIES"); ++i) {
        if (c.in.Code(i) != 9) continue;
        const std::string_view w = c.in.Name(i);
        const bool extMin = w == "$EXTMIN", extMax = w == "$EXTMAX";
        const bool limMin = w == "$LIMMIN", limMax = w == "$LIMMAX";
        if (extMin || extMax || limMin || limMax) {
            c.at = i + 1;
            c.end = VariableEnd(c.in, c.at);
            double x = 0, y = 0, z = 0;
            if (ReadDxfPoint(c, 10, x, 20, y, 30, &z) != 0) x = y = 0;
            if (extMin || extMax) {
                extFound[extMin ? 0 : 1] = true;
                rawExt[extMin ? 0 : 1][0] = x, rawExt[extMin ? 0 : 1][1] = y;
            }
            if (limMin || limMax) limFound[limMin ? 0 : 1] = true;
            x = (x - s.TileXOffset) * s.ScalAdjustX;
            y = (y - s.TileYOffset) * s.ScalAdjustY;
            if (limMin && (x < 0 || y < 0)) x = y = 0;
            const double limit = ApplicationDefaults.DrawingExtentLimit;
            if (limMax && (x > limit || y > limit)) x = y = 0;
            double* target = extMin ? ext[0] : extMax ? ext[1] : limMin ? lim[0] : lim[1];
            target[0] = x, target[1] = y;
        } else if (w == "$DIMASZ") {
            if (i + 1 < c.in.Size() && c.in.Code(i + 1) == 40)
                VectorFile.ArrowSize = DxfNumber(c.in.Value(i + 1));
        }
    }
    // A missing minimum is the origin, as it always was.
    const bool usableExtents = extFound[1] && std::isfinite(rawExt[0][0]) &&
                               std::isfinite(rawExt[0][1]) && rawExt[0][0] <= rawExt[1][0] &&
                               rawExt[0][1] <= rawExt[1][1] && std::fabs(rawExt[0][0]) < 1e19 &&
                               std::fabs(rawExt[1][1]) < 1e19;
    double drawn[2][2];
    if (!usableExtents && EntitiesBox(c.in, drawn)) {
        for (int k = 0; k < 2; ++k) {
            ext[k][0] = (drawn[k][0] - s.TileXOffset) * s.ScalAdjustX;
            ext[k][1] = (drawn[k][1] - s.TileYOffset) * s.ScalAdjustY;
        }
        if (!(limFound[0] && limFound[1])) {
            for (int k = 0; k < 2; ++k)
                lim[k][0] = ext[k][0], lim[k][1] = ext[k][1];
        }
    }
    c.minX = std::min(ext[0][0], lim[0][0]);
    c.minY = std::min(ext[0][1], lim[0][1]);
    c.maxX = std::max(ext[1][0], lim[1][0]);
    c.maxY = std::max(ext[1][1], lim[1][1]);
    if (c.minX > 0 || c.minY > 0 || c.maxX < 0 || c.maxY < 0) {
        c.minX = std::min(c.minX, -1.0);
        c.minY = std::min(c.minY, -1.0);
        c.maxX = std::max(c.maxX, 1.0);
        c.maxY = std::max(c.maxY, 1.0);
    }
}

// "USERDEF12" gives 12; -1 for a number outside the table.
int UserDefIndex(std::string_view name) {
    const size_t at = name.find("USERDEF");
    if (at == std::string_view::npos) return -1;
    const int k = DxfInteger(name.substr(at + 7));
    return k >= 0 && k < kDashPatternCapacity ? k : -1;
}

void ReadLineTypes(DxfReadContext& c) {
    const DxfPairStream& in = c.in;
    const size_t n = in.Size();
    size_t i = 0;
    auto skipToName = [&](std::string_view name) {
        while (i < n && in.Name(i) != name)
            ++i;
        return i < n;
    };
    auto skipToCode = [&](int code) {
        while (i < n && in.Code(i) != code)
            ++i;
        return i < n;
    };
    if (!skipToName("TABLES") || !skipToName("LTYPE") || !skipToCode(70)) return;
    const int64_t count = static_cast<int64_t>(DxfInteger(in.Value(i++))) - 3;
    DashPatternTable.DashPatternCount =
        static_cast<int32_t>(std::clamp<int64_t>(count, 0, kDashPatternCapacity));
    if (DashPatternTable.DashPatternCount == 0) return;
    while (skipToCode(2)) {
        const int k = UserDefIndex(in.Name(i++));
        if (k < 0) continue;
        if (!skipToCode(73)) return;
        const int32_t elements = DxfInteger(in.Value(i++));
        if (elements <= 0) continue; // an empty or negative element count defines nothing
        // The pattern length must follow the count directly.
        if (i >= n) return;
        if (in.Code(i) != 40) continue;
        ++i;
        DashPatternEntry read;
        read.count = std::min(elements, 8);
        for (int32_t j = 0; j < read.count; ++j) {
            if (!skipToCode(49)) return;
            const double v = std::trunc(DxfNumber(in.Value(i++)));
            read.values[static_cast<size_t>(j)] = static_cast<int32_t>(std::min(std::fabs(v), 2147483647.0));
        }
        DashPatternTable.Entries[static_cast<size_t>(k)] = read;
    }
}

void ReadLine(DxfReadContext& c, EntityReader& e) {
    int16_t type = kVectorLine;
    const size_t start = c.at;
    for (size_t i = start; i < c.end && c.in.Code(i) != 10; ++i) {
        if (c.in.Code(i) != 6) continue;
        const std::string_view value = c.in.Name(i);
        if (value == "DASH") {
            type = kVectorDashLine;
        } else if (value == "DASHDOT") {
            type = kVectorDashDotLine;
        } else if (value == "DOT") {
            type = kVectorDotLine;
        } else if (const int k = UserDefIndex(value); k >= 0) {
            const DashPatternEntry& entry = DashPatternTable.Entries[static_cast<size_t>(k)];
            VectorDashPatternValue& current = VectorDrawingState.VectorDashPattern;
            current.count = entry.count;
            std::copy(entry.values.begin(), entry.values.end(), current.values.begin());
            type = entry.count > 2 ? kVectorDashDotLine : kVectorDashLine;
        }
        break;
    }
    (void)ReadDxfEntityColour(c);
    e.PenWidth();
    PointD p, q;
    double z1 = 0, z2 = 0;
    if (ReadDxfPixelPoint(c, 10, 20, 30, p, z1) != 0) return;
    if (ReadDxfPixelPoint(c, 11, 21, 31, q, z2) != 0) return;
    c.z1 = z1, c.z2 = z2;
    e.Append(type, p, q, 1);
}

void ReadCircle(DxfReadContext& c, EntityReader& e) {
    (void)ReadDxfEntityColour(c);
    e.PenWidth();
    PointD centre;
    double z = 0;
    if (ReadDxfPixelPoint(c, 10, 20, 30, centre, z) != 0) return;
    const size_t radius = c.Find(40);
    if (radius == c.end) return;
    const double r = DxfNumber(c.in.Value(radius)) * c.place.lengthScale *
                     std::min(ExportScaleSettings.ScalAdjustX, ExportScaleSettings.ScalAdjustY);
    c.z1 = c.z2 = z;
    e.Append(kVectorCircle, {centre.x - r, centre.y - r}, {centre.x + r, centre.y + r}, 1);
}

void ReadArc(DxfReadContext& c, EntityReader& e) {
    (void)ReadDxfEntityColour(c);
    e.PenWidth();
    double cx = 0, cy = 0, z = 0, a0 = 0, a1 = 0;
    if (ReadDxfPoint(c, 10, cx, 20, cy, 30, &z) != 0) return;
    const size_t r = c.Find(40);
    if (r == c.end) return;
    const double radius = DxfNumber(c.in.Value(r));
    c.at = r + 1;
    if (ReadDxfPoint(c, 50, a0, 51, a1, -1, nullptr) != 0) return;
    double d = std::fmod(a1 - a0, 360.0);
    if (d < 0) d += 360.0;
    const double m = a0 + d / 2;
    const double rad = M_PI / 180.0;
    PointD s = c.Pixel(cx + radius * std::cos(a0 * rad), cy + radius * std::sin(a0 * rad));
    PointD en = c.Pixel(cx + radius * std::cos(a1 * rad), cy + radius * std::sin(a1 * rad));
    const PointD mid = c.Pixel(cx + radius * std::cos(m * rad), cy + radius * std::sin(m * rad));
    // Mirrored, the arc runs the other way: its ends change places.
    if (c.place.mirrored) std::swap(s, en);
    double px = 0, py = 0, pr = 0;
    int direction = 0;
    if (CircleFromThreePoints(s.x, s.y, mid.x, mid.y, en.x, en.y, &px, &py, &pr, &direction) != 0) {
        // A full turn (equal angles) puts all three points together: take the circle as written.
        const PointD centre = c.Pixel(cx, cy);
        px = centre.x, py = centre.y;
        pr = radius * c.place.lengthScale *
             std::min(ExportScaleSettings.ScalAdjustX, ExportScaleSettings.ScalAdjustY);
    }
    c.z1 = c.z2 = z;
    e.Append(kVectorArc, {px, py}, {pr, 0.0}, 1);
    e.Append(kVectorArc, s, en, 2);
}

// The shared segment rule of POLYLINE and LWPOLYLINE.
struct PolylineWalk {
    PointD first, current;
    double bulge = 0;
    bool hasBulge = false;
    bool closed = false;
    bool firstSegment = true;
    int16_t type = kVectorPolyline;

    void Segment(EntityReader& e, PointD previous) {
        if (hasBulge && bulge != 0) {
            if (firstSegment) e.Append(kVectorPolyline, first, first, 1);
            e.BulgeArc(previous, current, bulge);
        } else {
            e.Append(type, previous, current, firstSegment ? 1 : 2);
        }
        firstSegment = false;
    }
    void Close(EntityReader& e) {
        if (!closed || (current.x == first.x && current.y == first.y)) return;
        if (hasBulge && bulge != 0) {
            e.BulgeArc(current, first, bulge);
        } else {
            e.Append(type, current, first, 2);
        }
    }
};

int16_t ClosedType(bool closed) {
    return closed && !Contains(platform::system::ToUpperAscii(VectorFile.VectorTypeTag), "DXF")
               ? kVectorPolygonTemplate
               : kVectorPolyline;
}

size_t EntityEnd(const DxfPairStream& in, size_t i) {
    return DxfEntityEnd(in, i);
}

// A POLYLINE and the VERTEX entities after it, up to its SEQEND. Any other entity ends the
// polyline there and is read as itself. Returns the index of the first pair after what was read.
size_t ReadPolyline(DxfReadContext& c, EntityReader& e) {
    const size_t headEnd = c.end;
    (void)ReadDxfEntityColour(c);
    e.PenWidth();
    PolylineWalk walk;
    if (const size_t flags = c.Find(70); flags != c.end)
        walk.closed = (DxfInteger(c.in.Value(flags)) & 1) != 0;
    walk.type = ClosedType(walk.closed);
    bool haveFirst = false;
    size_t i = headEnd;
    while (i < c.in.Size()) {
        const std::string_view name = c.in.Name(i);
        const size_t next = EntityEnd(c.in, i + 1);
        if (name == "SEQEND") {
            if (haveFirst) walk.Close(e);
            return next;
        }
        if (name != "VERTEX") return i;
        c.at = i + 1;
        c.end = next;
        i = next;
        (void)ReadDxfEntityColour(c);
        const PointD previous = walk.current;
        double z = 0;
        if (ReadDxfPixelPoint(c, 10, 20, 30, walk.current, z) != 0) {
            walk.current = previous;
            continue;
        }
        c.z1 = c.z2 = z;
        if (!haveFirst) {
            haveFirst = true;
            walk.first = walk.current;
        } else {
            walk.Segment(e, previous);
        }
        walk.hasBulge = ReadDxfVertexBulge(c, walk.bulge) == 1;
    }
    return i;
}

void ReadLwPolyline(DxfReadContext& c, EntityReader& e) {
    (void)ReadDxfEntityColour(c);
    e.PenWidth();
    PolylineWalk walk;
    const size_t firstVertex = c.Find(10);
    for (size_t i = c.at; i < firstVertex; ++i)
        if (c.in.Code(i) == 70) walk.closed = (DxfInteger(c.in.Value(i)) & 1) != 0;
    walk.type = ClosedType(walk.closed);
    double z = 0;
    if (ReadDxfPixelPoint(c, 10, 20, 30, walk.first, z) != 0) return;
    c.z1 = c.z2 = z;
    walk.current = walk.first;
    walk.hasBulge = ReadDxfVertexBulge(c, walk.bulge) == 1;
    for (;;) {
        if (c.Find(10) == c.end) {
            walk.Close(e);
            return;
        }
        const PointD previous = walk.current;
        if (ReadDxfPixelPoint(c, 10, 20, 30, walk.current, z) != 0) {
            walk.current = previous;
            walk.Close(e);
            return;
        }
        c.z1 = c.z2 = z;
        walk.Segment(e, previous);
        walk.hasBulge = ReadDxfVertexBulge(c, walk.bulge) == 1;
    }
}

void ReadPoint(DxfReadContext& c, EntityReader& e) {
    (void)ReadDxfEntityColour(c);
    e.PenWidth();
    PointD p;
    double z = 0;
    if (ReadDxfPixelPoint(c, 10, 20, 30, p, z) != 0) return;
    c.z1 = c.z2 = z;
    e.Append(kVectorPoint, p, p, 1);
}

} // namespace

size_t DxfEntityEnd(const DxfPairStream& in, size_t i) {
    while (i < in.Size() && in.Code(i) != 0)
        ++i;
    return i;
}

void ReadDxfSolid(DxfReadContext& c, double width) {
    EntityReader e(c);
    e.pen.width = width;
    PointD c1, c2, c3, c4;
    double z1 = 0, z2 = 0, z3 = 0, z4 = 0;
    if (ReadDxfPixelPoint(c, 10, 20, 30, c1, z1) != 0) return;
    if (ReadDxfPixelPoint(c, 11, 21, 31, c2, z2) != 0) return;
    c.z1 = z1, c.z2 = z2;
    e.Append(kVectorPolygonSolid, c1, c2, 1);
    if (ReadDxfPixelPoint(c, 12, 22, 32, c3, z3) != 0) return;
    if (ReadDxfPixelPoint(c, 13, 23, 33, c4, z4) != 0) return;
    c.z1 = z3, c.z2 = z4;
    e.Append(kVectorPolygonSolid, c2, c4, 2);
    PointD last = c4;
    if (c4.x != c3.x || c4.y != c3.y) {
        e.Append(kVectorPolygonSolid, c4, c3, 2);
        last = c3;
    }
    e.Append(kVectorPolygonSolid, last, c1, 2);
}

namespace {

void ReadSolid(DxfReadContext& c, EntityReader&) {
    (void)ReadDxfEntityColour(c);
    ReadDxfSolid(c, VectorDrawingState.VectorPenWidth);
}

void ReadLeader(DxfReadContext& c, EntityReader& e) {
    (void)ReadDxfEntityColour(c);
    e.PenWidth();
    PointD p, q;
    double z1 = 0, z2 = 0;
    if (ReadDxfPixelPoint(c, 10, 20, 30, p, z1) != 0) return;
    if (ReadDxfPixelPoint(c, 10, 20, 30, q, z2) != 0) return;
    double size = VectorFile.ArrowSize;
    // The arrow size of the leader's own dimension style: the pair (1070, 41) of its DSTYLE
    // extended data, then the size in a 1040 group.
    size_t i = c.at;
    while (i < c.end && c.in.Name(i) != "DSTYLE")
        ++i;
    ++i;
    for (int k = 0; k < 5 && i < c.end; ++k, ++i) {
        if (c.in.Code(i) != 1070 && c.in.Name(i) != "41") continue;
        if (c.in.Code(i) == 1070 && c.in.Name(i) == "41" && i + 1 < c.end && c.in.Code(i + 1) == 1040) {
            size = DxfNumber(c.in.Value(i + 1));
            if (size < 0 || size > 32.0) size = 0.18;
        }
        break;
    }
    c.z1 = z1, c.z2 = z2;
    e.pen.arrowSize = size;
    e.Append(kVectorArrowLine1, p, q, 1);
}

// Entity types passed over whole, with their counts, in the order first met.
struct SkippedEntities {
    static constexpr size_t kTypesListed = 8;
    std::vector<std::pair<std::string, size_t>> types;
    size_t otherCount = 0;

    void Add(std::string_view name) {
        for (auto& [type, count] : types)
            if (type == name) {
                ++count;
                return;
            }
        if (types.size() < kTypesListed) {
            types.emplace_back(std::string(name.substr(0, 32)), 1);
        } else {
            // Names past the list are only counted; a hostile file cannot make the note long.
            ++otherCount;
        }
    }
    bool Empty() const { return types.empty(); }
    std::string Text() const {
        std::string text = "Entities not read:";
        for (size_t i = 0; i < types.size(); ++i)
            text += (i == 0 ? " " : ", ") + std::to_string(types[i].second) + " " + types[i].first;
        if (otherCount > 0) text += ", " + std::to_string(otherCount) + " of other types";
        return text;
    }
};

} // namespace

namespace {

// A hatch that declares no boundary path at all is empty, not broken: it has nothing to lose.
bool HatchHasBoundary(const DxfReadContext& c) {
    for (size_t i = c.at; i < c.end; ++i)
        if (c.in.Code(i) == 92 || (c.in.Code(i) == 91 && DxfInteger(c.in.Value(i)) != 0)) return true;
    return false;
}

void NoteUnreadable(DxfReadContext& c, std::string_view name) {
    for (auto& [type, count] : c.unreadable)
        if (type == name) {
            ++count;
            return;
        }
    c.unreadable.emplace_back(std::string(name), 1);
}

} // namespace

size_t ReadDxfEntity(DxfReadContext& c, size_t i, bool& kept) {
    const std::string_view name = c.in.Name(i);
    c.at = i + 1;
    c.end = EntityEnd(c.in, c.at);
    size_t next = c.end;
    kept = true;
    EntityReader e(c);
    if (name == "LEADER") {
        ReadLeader(c, e);
    } else if (name == "LINE") {
        ReadLine(c, e);
    } else if (name == "CIRCLE") {
        ReadCircle(c, e);
    } else if (name == "ARC") {
        ReadArc(c, e);
    } else if (name == "POLYLINE") {
        next = ReadPolyline(c, e);
    } else if (name == "LWPOLYLINE") {
        ReadLwPolyline(c, e);
    } else if (name == "SOLID") {
        ReadSolid(c, e);
    } else if (name == "POINT") {
        ReadPoint(c, e);
    } else if (name == "TEXT") {
        (void)ReadDxfText(c, false);
    } else if (name == "MTEXT") {
        (void)ReadDxfText(c, true);
    } else if (name == "ATTRIB") {
        // An inserted block's attribute value, placed as a text; one marked invisible is not
        // drawn by CAD either.
        const size_t flags = c.Find(70);
        if (flags == c.end || (DxfInteger(c.in.Value(flags)) & 1) == 0) (void)ReadDxfText(c, false);
    } else if (name == "SPLINE") {
        ReadDxfSpline(c);
    } else if (name == "HATCH" || name == "ELLIPSE") {
        const size_t before = c.records.size();
        if (name == "HATCH")
            ReadDxfHatch(c);
        else
            ReadDxfEllipse(c);
        if (c.records.size() == before && !c.Full() && (name == "ELLIPSE" || HatchHasBoundary(c)))
            NoteUnreadable(c, name);
    } else if (name == "INSERT") {
        kept = ExpandDxfInsert(c, i);
    } else if (name == "IMAGE") {
        // The raster image link has read what the reader takes from it.
    } else {
        kept = false;
    }
    return next;
}

namespace {

// Why the entity pass stopped before the end of the file.
enum class EntityPassEnd { kComplete, kTooManyRecords, kTooManyTexts, kTooMuchBlockWork };

EntityPassEnd ReadEntities(DxfReadContext& c, SkippedEntities& skipped, size_t textRoom) {
    const DxfPairStream& in = c.in;
    size_t i = 0;
    while (i < in.Size() && !in.Is(i, 2, "ENTITIES"))
        ++i;
    if (i >= in.Size()) return EntityPassEnd::kComplete;
    const uint64_t unit = (in.Bytes() + 10) / 5;
    uint64_t steps = 0;
    const size_t recordLimit = c.recordLimit;
    bool inSection = true;
    i = EntityEnd(in, i);
    // Most entities give one record: room for that many saves growing the list step by step.
    size_t entities = 0;
    for (size_t k = i; k < in.Size(); ++k)
        entities += in.Code(k) == 0 ? 1 : 0;
    c.records.reserve(std::min(entities, recordLimit + 1));
    while (i < in.Size()) {
        if (unit > 0 && in.Offset(i) / unit > steps) {
            ++steps;
            ShowProgressStep(1);
        }
        const std::string_view name = in.Name(i);
        bool kept = false;
        const size_t next = ReadDxfEntity(c, i, kept);
        if (name == "ENDSEC") {
            inSection = false;
        } else if (!kept && inSection && name != "SEQEND") {
            // Everything else is passed over whole, up to the next entity, which reads as if
            // this one were not there.
            skipped.Add(name);
        }
        if (c.records.size() > recordLimit) return EntityPassEnd::kTooManyRecords;
        if (c.texts.size() > textRoom) return EntityPassEnd::kTooManyTexts;
        if (c.blockWork > c.blockWorkLimit) return EntityPassEnd::kTooMuchBlockWork;
        i = next;
    }
    return EntityPassEnd::kComplete;
}

// Lays out a page for a drawing without a raster; false when the box cannot be one.
bool MakePage(const DxfReadContext& c) {
    using platform::gdi::BitmapInfoHeader;
    BitmapInfoHeader& h = WorkingRaster.BitMapInfo.bmiHeader;
    constexpr double kLargest = 2147483647.0;
    if (c.maxX < 0 || c.maxY < 0 || std::ceil(c.maxX) > kLargest || RoundHalfAway(c.maxY) > kLargest)
        return false;
    if (h.biWidth == 0 && h.biHeight == 0 && h.biBitCount == 0) {
        h = {};
        h.biBitCount = 1;
        h.biClrUsed = h.biClrImportant = 2;
    }
    const int32_t width = static_cast<int32_t>(std::ceil(c.maxX));
    const int32_t height = static_cast<int32_t>(RoundHalfAway(c.maxY));
    if (Shell.VectorOpen == 0 || width > h.biWidth) h.biWidth = width;
    if (Shell.VectorOpen == 0 || height > h.biHeight) h.biHeight = height;
    return true;
}

// Appends what the read collected; -1 when the work file refused a write (it has said so), -3 when
// the text store did.
int Commit(DxfReadContext& c, platform::gdi::DcHandle hdc) {
    VectorDrawingStateRecord& d = VectorDrawingState;
    const VectorDrawingStateRecord keptState = d;
    d.VectorFileLoading = 1;
    SeekVectorWorkFileEnd();
    int result = 0;
    // Four more steps of the bar while the records go in.
    const size_t quarter = c.records.size() / 4 + 1;
    uint32_t style = UINT32_MAX;
    // Each hatch or solid block read gets the next group id when its first record goes in.
    std::vector<int32_t> groupIds(static_cast<size_t>(c.blockGroups) + 1, 0);
    BeginVectorAppendRun();
    for (size_t i = 0; i < c.records.size(); ++i) {
        const DxfPendingRecord& r = c.records[i];
        if (i > 0 && i % quarter == 0) ShowProgressStep(1);
        int32_t group = 0;
        if (r.blockGroup > 0 && r.blockGroup <= c.blockGroups) {
            int32_t& id = groupIds[static_cast<size_t>(r.blockGroup)];
            if (id == 0) {
                VectorStore.VectorGroupCounter += 1.0;
                id = static_cast<int32_t>(VectorStore.VectorGroupCounter);
            }
            group = id;
        }
        VectorStore.VectorGroupId = group;
        d.VectorPolyPieces = r.pieces;
        if (r.style != style) {
            style = r.style;
            const DxfRecordStyle& s = c.recordStyles[style];
            d.VectorPenWidth = s.width;
            d.VectorDashPattern.count = s.dashCount;
            d.VectorDashPattern.values = s.dashValues;
            d.VectorArrowSize = s.arrowSize;
            PixelAccess.ActiveColorIndex = s.colourIndex;
            PixelAccess.ActiveColor24 = s.colour24;
        }
        d.NewVectorZ[0] = r.z1, d.NewVectorZ[1] = r.z2;
        if (AppendVectorRecord(r.type, r.x1, r.y1, r.x2, r.y2, r.part) != 0) {
            result = -1;
            break;
        }
    }
    if (!FinishVectorAppendRun()) result = -1;
    VectorStore.VectorGroupId = 0;
    const int32_t firstText = TextStrings.TextStringLast;
    // The store takes each string's font from the recognition font; that one is left as it was.
    const TextFontRecord keptFont = TextStrings.RecognisedTextFont;
    for (size_t i = 0; result == 0 && i < c.texts.size(); ++i) {
        const DxfPendingText& t = c.texts[i];
        if (TextStrings.TextStringLast >= kTextStringLastMax) break;
        PixelAccess.ActiveColorIndex = t.colourIndex;
        PixelAccess.ActiveColor24 = t.colour24;
        TextStrings.RecognisedTextFont = t.font;
        if (AddTextString(t.text.c_str(), t.entry.Height, t.entry.BoxLeft, t.entry.OriginY, 0) != 0) {
            result = -3;
            break;
        }
        TextStringRecord& stored =
            TextStrings.TextStringTable[static_cast<size_t>(TextStrings.TextStringLast)];
        stored.Angle = t.entry.Angle;
        stored.OriginZ = t.entry.OriginZ;
        stored.Mark = t.entry.Mark;
        if (t.entry.Length < 0) stored.Length = -stored.Length;
    }
    for (int32_t i = firstText + 1; i <= TextStrings.TextStringLast; ++i) {
        TextStringRecord& s = TextStrings.TextStringTable[static_cast<size_t>(i)];
        if (s.Length <= 0) continue;
        double box[4];
        MeasureTextStrings(box, hdc, i, i, 0);
        s.BoxLeft = box[0], s.BoxTop = box[1], s.BoxRight = box[2], s.BoxBottom = box[3];
    }
    TextStrings.RecognisedTextFont = keptFont;
    const VectorDashPatternValue lastDash = d.VectorDashPattern;
    d = keptState;
    d.VectorDashPattern = lastDash;
    return result;
}

} // namespace

namespace {
size_t activeRecordLimit = kMaxRecords;
} // namespace

void SetDxfRecordLimit(size_t limit) {
    activeRecordLimit = limit == 0 ? kMaxRecords : limit;
}

size_t DxfRecordLimit() {
    return activeRecordLimit;
}

uint64_t DxfBlockWorkLimit(size_t recordLimit) {
    // Nested blocks read each INSERT and each copy on the way down to a record: a few entities
    // read per record is usual, twenty is generous.
    constexpr uint64_t kMaxBlockWork = 20'000'000;
    return std::min(kMaxBlockWork, uint64_t(recordLimit) * 20);
}

int ReadDxfFile(platform::gdi::DcHandle hdc) {
    DxfReadContext c;
    const std::string& name = VectorFile.VectorFileName;
    ShowStatusMessage("Reading Vector File ..  ");
    // A file too large to hold, or with a line longer than any DXF has, is not one we accept.
    switch (c.in.Load(name, kMaxFileBytes, kMaxLine)) {
    case DxfPairStream::Status::kOk:
        break;
    case DxfPairStream::Status::kUnreadable:
        ShowMessage2(name, "Vector File has not been opened", kCaption);
        return kDxfReadReported;
    case DxfPairStream::Status::kTooLarge:
        ShowMessage2(name, "The file is larger than 512 MB and has not been loaded", kCaption);
        return kDxfReadReported;
    case DxfPairStream::Status::kNotPairs:
        return -1;
    case DxfPairStream::Status::kNoMemory:
        ShowMessage("Unable to allocate Image memory", "Allocate Error");
        return kDxfReadReported;
    }
    // A DXF starts with the group code 0, or 999 for the comment lines of our own header.
    if (c.in.Bytes() < 20 || c.in.Size() == 0 || (c.in.Code(0) != 0 && c.in.Code(0) != 999)) return -1;

    const ExportScaleSettingsState keptScale = ExportScaleSettings;
    const double keptArrow = VectorFile.ArrowSize;
    const DashPatternTableState keptDashes = DashPatternTable;
    const int keptSaveType = VectorFile.VectorSaveType;
    const platform::gdi::BitmapInfoHeader keptHeader = WorkingRaster.BitMapInfo.bmiHeader;
    const VectorDashPatternValue keptDash = VectorDrawingState.VectorDashPattern;
    auto refuse = [&] {
        ExportScaleSettings = keptScale;
        VectorFile.ArrowSize = keptArrow;
        DashPatternTable = keptDashes;
        VectorFile.VectorSaveType = keptSaveType;
        WorkingRaster.BitMapInfo.bmiHeader = keptHeader;
        VectorDrawingState.VectorDashPattern = keptDash;
        return -1;
    };

    ScaleOutcome scale = ReadScaleHeader(c);
    const DxfPairStream& in = c.in;
    if (c.at >= in.Size() || !in.Is(c.at, 0, "SECTION")) return refuse();
    // The version is the value of $ACADVER ("AC1015"), wherever the header puts it; a file without
    // one is of the oldest dialect.
    std::string_view versionName;
    for (size_t i = c.at; i + 1 < in.Size() && !in.Is(i, 0, "ENDSEC"); ++i)
        if (in.Is(i, 9, "$ACADVER")) {
            versionName = in.Name(i + 1);
            break;
        }
    const int version = versionName.size() > 2 ? DxfInteger(versionName.substr(2, 4)) : 0;
    VectorFile.VectorSaveType = version < 1014 ? kVectorSaveDxfPreR14 : kVectorSaveDxfR14;
    // A file cut short loses its end marker: refuse it rather than load part of the drawing.
    if (!in.Complete()) return refuse();

    ExportScaleSettingsState& s = ExportScaleSettings;
    DxfImageLink link;
    if (VectorFile.VectorSaveType == kVectorSaveDxfR14 && VectorFile.UseUnitScaleOnRead == 0 &&
        VectorFile.IgnoreDxfScaleHeader == 0 && ReadDxfImageLink(c, hdc, link)) {
        // The size of a raster pixel in drawing units gives pixels per drawing unit.
        s.ScalAdjustX = 1.0 / link.pixelX;
        s.ScalAdjustY = 1.0 / link.pixelY;
        scale.setAside = false;
    }
    if (link.havePath) {
        c.minX = c.minY = 0;
        c.maxX = link.width, c.maxY = link.height;
    } else {
        ReadDrawingBox(c);
    }
    if (VectorFile.DxfShiftToPositive == 1) {
        // The offset is applied to drawing units, so the scaled minimum goes back into them.
        if (c.minX < 0) {
            s.TileXOffset += c.minX / (s.ScalAdjustX != 0 ? s.ScalAdjustX : 1.0);
            c.maxX -= c.minX;
            c.minX = 0;
        }
        if (c.minY < 0) {
            s.TileYOffset += c.minY / (s.ScalAdjustY != 0 ? s.ScalAdjustY : 1.0);
            c.maxY -= c.minY;
            c.minY = 0;
        }
    }
    if (c.minX == 0 && c.minY == 0 && c.maxX == 0 && c.maxY == 0) return refuse();
    // Over an open raster the drawing's y axis runs up from the raster's bottom edge, as the writers
    // put it: a drawing read and written back over the same raster keeps its coordinates, whatever
    // height its own header gave.
    if (Shell.RasterOpen == 1 && !link.havePath)
        c.maxY = double(std::abs(int64_t(WorkingRaster.BitMapInfo.bmiHeader.biHeight))) + c.minY;
    if (Shell.RasterOpen == 0 && !MakePage(c)) return refuse();
    c.scaleX = s.ScalAdjustX, c.scaleY = s.ScalAdjustY;
    c.offsetX = s.TileXOffset, c.offsetY = s.TileYOffset;
    const double pageHeight = WorkingRaster.BitMapInfo.bmiHeader.biHeight;
    s.GeoModelTieX = s.TileXOffset + s.GeRasTiePtX / (s.ScalAdjustX != 0 ? s.ScalAdjustX : 1.0);
    s.GeoModelTieY =
        s.TileYOffset + (pageHeight - s.GeRasTiePtY) / (s.ScalAdjustY != 0 ? s.ScalAdjustY : 1.0);

    ShowProgressStep(0);
    ShowProgressStep(1);
    VectorDrawingState.VectorDashPattern = {};
    ReadLineTypes(c);
    VectorDrawingState.VectorDashPattern = {};
    VectorStore.VectorGroupId = 0;
    SkippedEntities skipped;
    const size_t textRoom = static_cast<size_t>(std::max(0, kTextStringLastMax - TextStrings.TextStringLast));
    c.recordLimit = DxfRecordLimit();
    c.blockWorkLimit = DxfBlockWorkLimit(c.recordLimit);
    c.textRoom = textRoom;
    c.saveType = VectorFile.VectorSaveType;
    IndexDxfBlocks(c);
    ShowProgressStep(0);
    ShowProgressStep(1);
    ReadDxfBlocksPass(c);
    EntityPassEnd pass = EntityPassEnd::kComplete;
    if (c.records.size() > c.recordLimit)
        pass = EntityPassEnd::kTooManyRecords;
    else if (c.blockWork > c.blockWorkLimit)
        pass = EntityPassEnd::kTooMuchBlockWork;
    else if (c.texts.size() > textRoom)
        pass = EntityPassEnd::kTooManyTexts;
    else
        pass = ReadEntities(c, skipped, textRoom);
    if (pass != EntityPassEnd::kComplete) {
        // A drawing the stores cannot hold whole is not loaded in part.
        ShowProgressStep(0);
        if (pass == EntityPassEnd::kTooManyRecords)
            ShowMessage(FormatMessage("%s\n%s %zu %s", name.c_str(), "The drawing needs more than",
                                      DxfRecordLimit(), "vector records and has not been loaded"),
                        kCaption);
        else if (pass == EntityPassEnd::kTooMuchBlockWork)
            ShowMessage(FormatMessage("%s\n%s %llu %s", name.c_str(), "The drawing's block references ask for more than",
                                      static_cast<unsigned long long>(c.blockWorkLimit),
                                      "entities and the drawing has not been loaded"),
                        kCaption);
        else
            ShowMessage(FormatMessage("%s\n%s %zu %s", name.c_str(), "The drawing holds more than", textRoom,
                                      "further texts and has not been loaded"),
                        kCaption);
        refuse();
        return kDxfReadReported;
    }
    // The records and texts are all that is needed from here on.
    c.in.Release();

    const int committed = Commit(c, hdc);
    ShowProgressStep(2);
    ShowProgressStep(0);
    if (committed != 0) {
        FinishScale(scale);
        // The work file has shown its own message; the text store's failure is the caller's to tell.
        return committed == -1 ? kDxfReadReported : committed;
    }
    Shell.VectorOpen = 1;
    PixelAccess.ActiveColorIndex = -2;
    if (Shell.RasterOpen == 0) KeepColourLayerNames(c), KeepTextStyleNames(c);
    FinishScale(scale);
    if (c.blockArrowSize >= 0) VectorFile.ArrowSize = c.blockArrowSize;
    // Entities of types the reader does not keep are a note, not a failure.
    std::string note = skipped.Empty() ? std::string() : skipped.Text();
    if (c.insertsRefused > 0)
        note += std::string(note.empty() ? "" : "\n") +
                "Block references not followed: " + std::to_string(c.insertsRefused) +
                " (a block that inserts itself, blocks nested too deep, or too many copies)";
    if (!note.empty())
        ShowMessage2(name, note, "Vector File Information",
                     platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
    // Entities the drawing has but whose data are broken are a loss, not a note: a warning, so
    // a command file counts the load as failed.
    if (!c.unreadable.empty()) {
        std::string lost = "Entities whose data are damaged were not loaded:";
        for (size_t i = 0; i < c.unreadable.size(); ++i)
            lost +=
                (i == 0 ? " " : ", ") + std::to_string(c.unreadable[i].second) + " " + c.unreadable[i].first;
        ShowMessage2(name, lost, kCaption);
    }
    return 0;
}
