// The DXF reader's frame: acceptance, the comment header and scale, the header variables and the
// drawing box, the page of a drawing without raster, line types and the entities other than texts.
#include "vector_formats/dxf_reader.h"

#include "core/geometry/geometry_types.h"
#include "core/geometry/primitives.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/system/line_reader.h"
#include "platform/system/paths.h"
#include "raster_formats/state.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"
#include "vector_formats/export_scale.h"
#include "vector_formats/state.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

// ---- the word stream ----

void DxfWordStream::AddLine(const std::string& line) {
    if (offsets_.empty()) offsets_.push_back(0);
    text_ += line;
    text_ += '\n';
    offsets_.push_back(text_.size());
    bytes_ = text_.size();
    if (head_.size() < 20) head_ = text_.substr(0, 20);
}

bool DxfWordStream::Load(const std::string& path, uint64_t maxBytes, size_t maxLine) {
    platform::system::LineReader reader(maxLine);
    if (!reader.Open(path)) return false;
    text_.clear();
    offsets_.clear();
    head_.clear();
    bytes_ = 0;
    std::string line;
    while (reader.Next(line)) {
        if (reader.LastTruncated() || text_.size() + line.size() + 1 > maxBytes) return false;
        AddLine(line);
    }
    pos_ = {};
    return true;
}

void DxfWordStream::LoadText(const std::string& text) {
    platform::system::LineReader reader(text.size() + 1);
    reader.OpenBuffer(text);
    text_.clear();
    offsets_.clear();
    head_.clear();
    bytes_ = 0;
    std::string line;
    while (reader.Next(line))
        AddLine(line);
    pos_ = {};
}

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}
} // namespace

bool DxfWordStream::AtEnd() const {
    Position p = pos_;
    while (p.line < LineCount()) {
        const std::string_view l = LineAt(p.line);
        while (p.column < l.size() && IsBlank(l[p.column]))
            ++p.column;
        if (p.column < l.size()) return false;
        ++p.line;
        p.column = 0;
    }
    return true;
}

uint64_t DxfWordStream::Offset() const {
    if (pos_.line >= LineCount()) return bytes_;
    return offsets_[pos_.line] + pos_.column;
}

bool DxfWordStream::Word(std::string& word) {
    word.clear();
    while (pos_.line < LineCount()) {
        const std::string_view l = LineAt(pos_.line);
        while (pos_.column < l.size() && IsBlank(l[pos_.column]))
            ++pos_.column;
        if (pos_.column < l.size()) {
            const size_t start = pos_.column;
            while (pos_.column < l.size() && !IsBlank(l[pos_.column]))
                ++pos_.column;
            word.assign(l.substr(start, std::min(pos_.column - start, kMaxWord)));
            return true;
        }
        ++pos_.line;
        pos_.column = 0;
    }
    return false;
}

bool DxfWordStream::Line(std::string& line, size_t maxLength) {
    line.clear();
    if (pos_.line < LineCount() && pos_.column > 0 && pos_.column >= LineAt(pos_.line).size()) {
        ++pos_.line;
        pos_.column = 0;
    }
    if (pos_.line >= LineCount()) return false;
    const std::string_view l = LineAt(pos_.line);
    line.assign(l.substr(std::min(pos_.column, l.size()), maxLength));
    ++pos_.line;
    pos_.column = 0;
    return true;
}

bool DxfWordStream::SkipTo(const char* target) {
    std::string w;
    while (Word(w))
        if (w == target) return true;
    return false;
}

double DxfNumber(const std::string& word) {
    const char* s = word.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s, &end);
    if (end == s || !std::isfinite(v) || std::fabs(v) > 1e15) return 0.0;
    return v;
}

int32_t DxfInteger(const std::string& word) {
    const char* s = word.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    if (end == s || errno == ERANGE || v > INT32_MAX || v < INT32_MIN) return 0;
    return static_cast<int32_t>(v);
}

// ---- helpers shared by the entity readers ----

namespace {

using Pos = DxfWordStream::Position;

bool Contains(const std::string& text, const char* what) {
    return text.find(what) != std::string::npos;
}

// Reads words until codeX and takes the next as x, then until codeY for y; with a Z code, z is
// the word after codeZ when it comes within the next three words. -1 at the end of the file.
int ReadDxfPoint(DxfWordStream& in, const char* codeX, double& x, const char* codeY, double& y,
                 const char* codeZ, double* z) {
    x = 0, y = 0;
    if (z != nullptr) *z = 0;
    std::string w;
    if (!in.SkipTo(codeX) || !in.Word(w)) return -1;
    x = DxfNumber(w);
    if (!in.SkipTo(codeY) || !in.Word(w)) return -1;
    y = DxfNumber(w);
    if (codeZ != nullptr && z != nullptr) {
        const Pos kept = in.Tell();
        for (int i = 0; i < 3 && in.Word(w); ++i) {
            if (w == codeZ) {
                if (in.Word(w)) *z = DxfNumber(w);
                return 0;
            }
        }
        in.Seek(kept);
    }
    return 0;
}

// A point read and converted to pixels.
int ReadPixelPoint(DxfReadContext& c, const char* a, const char* b, const char* zc, PointD& p, double& z) {
    double x, y;
    const int r = ReadDxfPoint(c.in, a, x, b, y, zc, &z);
    p = {c.X(x), c.Y(y)};
    return r;
}

int PeekDxfValue(DxfWordStream& in, const char* code, double& value) {
    value = 0;
    const Pos kept = in.Tell();
    const uint64_t start = in.Offset();
    std::string w, v;
    int result = -1;
    while (in.Word(w) && in.Word(v)) {
        if (w == code) {
            value = DxfNumber(v);
            result = 0;
            break;
        }
        if (w == "0" || in.Offset() >= start + 100) break;
    }
    in.Seek(kept);
    return result;
}

// 1 with the bulge when a "42" comes before the next vertex; a "30" on the way is the vertex's Z.
int ReadDxfVertexBulge(DxfReadContext& c, double& bulge) {
    bulge = 0;
    const Pos kept = c.in.Tell();
    std::string w;
    while (c.in.Word(w)) {
        if (w == "30") {
            if (!c.in.Word(w)) break;
            c.z1 = c.z2 = DxfNumber(w);
        } else if (w == "42") {
            if (c.in.Word(w)) bulge = DxfNumber(w);
            return 1;
        } else if (w == "10" || w == "0") {
            break;
        }
    }
    c.in.Seek(kept);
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
        DxfPendingRecord r;
        r.type = type;
        r.x1 = p.x, r.y1 = p.y, r.x2 = q.x, r.y2 = q.y;
        r.part = part;
        r.z1 = c_.z1, r.z2 = c_.z2;
        r.width = pen.width;
        r.colourIndex = c_.colourIndex;
        r.colour24 = c_.colour24;
        // A pattern set by a USERDEF line stays in force for every record that follows.
        r.dashCount = VectorDrawingState.VectorDashPattern.count;
        r.dashValues = VectorDrawingState.VectorDashPattern.values;
        r.arrowSize = pen.arrowSize;
        c_.records.push_back(r);
    }

    void PenWidth() {
        double v = 0;
        pen.width = PeekDxfValue(c_.in, "39", v) == 0 ? v : 0.0;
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

int ReadDxfEntityColour(DxfReadContext& c) {
    std::string w, line;
    for (;;) {
        if (!c.in.Word(w)) return -1;
        if (!c.in.Line(line, 255)) return -1;
        if (w == "8") break;
    }
    // The layer is the rest of the line after the code, or the next line.
    while (!line.empty() && IsBlank(line.front()))
        line.erase(line.begin());
    while (!line.empty() && IsBlank(line.back()))
        line.pop_back();
    if (line.size() <= 4) {
        c.colourIndex = -1;
    } else {
        c.colourIndex = DxfInteger(line.substr(5));
    }
    auto follows = [&](const char* code) {
        const Pos kept = c.in.Tell();
        if (c.in.Word(w) && w == code) return true;
        c.in.Seek(kept);
        return false;
    };
    if (follows("6")) (void)c.in.Word(w);
    if (follows("62") && c.in.Word(w)) c.colourIndex = DxfInteger(w);
    if (follows("420") && c.in.Word(w)) {
        const uint32_t rgb = static_cast<uint32_t>(DxfInteger(w)) & 0xFFFFFFu;
        c.colourIndex = 999;
        c.colour24 = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    }
    return 0;
}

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
    std::string code, text;
    c.in.Rewind();
    while (c.in.Line(code, 1024)) {
        if (code != " 999" && code != "999") break;
        if (!c.in.Line(text, 1024)) break;
        if (VectorFile.IgnoreDxfScaleHeader == 0 && Contains(text, "MORVANTA")) {
            present = true;
            if (ParseHeaderLine(text)) scaleRead = true;
        }
    }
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

// The drawing box from the header variables, in scaled units.
void ReadDrawingBox(DxfReadContext& c) {
    const ExportScaleSettingsState& s = ExportScaleSettings;
    double ext[2][2] = {}, lim[2][2] = {};
    std::string w;
    c.in.Rewind();
    while (c.in.Word(w) && w != "ENTITIES") {
        const bool extMin = w == "$EXTMIN", extMax = w == "$EXTMAX";
        const bool limMin = w == "$LIMMIN", limMax = w == "$LIMMAX";
        if (extMin || extMax || limMin || limMax) {
            double x = 0, y = 0, z = 0;
            if (ReadDxfPoint(c.in, "10", x, "20", y, "30", &z) != 0) x = y = 0;
            x = (x - s.TileXOffset) * s.ScalAdjustX;
            y = (y - s.TileYOffset) * s.ScalAdjustY;
            if (limMin && (x < 0 || y < 0)) x = y = 0;
            const double limit = ApplicationDefaults.DrawingExtentLimit;
            if (limMax && (x > limit || y > limit)) x = y = 0;
            double* target = extMin ? ext[0] : extMax ? ext[1] : limMin ? lim[0] : lim[1];
            target[0] = x, target[1] = y;
        } else if (w == "$DIMASZ") {
            if (c.in.Word(w) && Contains(w, "40") && c.in.Word(w)) VectorFile.ArrowSize = DxfNumber(w);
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
int UserDefIndex(const std::string& name) {
    const size_t at = name.find("USERDEF");
    if (at == std::string::npos) return -1;
    const int k = DxfInteger(name.substr(at + 7));
    return k >= 0 && k < kDashPatternCapacity ? k : -1;
}

void ReadLineTypes(DxfReadContext& c) {
    std::string w;
    c.in.Rewind();
    if (!c.in.SkipTo("TABLES") || !c.in.SkipTo("LTYPE") || !c.in.SkipTo("70") || !c.in.Word(w)) return;
    const int64_t n = static_cast<int64_t>(DxfInteger(w)) - 3;
    DashPatternTable.DashPatternCount = static_cast<int32_t>(std::clamp<int64_t>(n, 0, kDashPatternCapacity));
    if (DashPatternTable.DashPatternCount == 0) return;
    while (c.in.SkipTo("2") && c.in.Word(w)) {
        const int k = UserDefIndex(w);
        if (k < 0) continue;
        if (!c.in.SkipTo("73") || !c.in.Word(w)) return;
        const int32_t count = DxfInteger(w);
        if (count <= 0) continue; // an empty or negative element count defines nothing
        DashPatternEntry& entry = DashPatternTable.Entries[static_cast<size_t>(k)];
        const int32_t kept = std::min(count, 8);
        if (!c.in.Word(w)) return;
        if (!Contains(w, "40")) continue;
        if (!c.in.Word(w)) return;
        DashPatternEntry read;
        read.count = kept;
        for (int32_t j = 0; j < kept; ++j) {
            if (!c.in.SkipTo("49") || !c.in.Word(w)) return;
            const double v = std::trunc(DxfNumber(w));
            read.values[static_cast<size_t>(j)] = static_cast<int32_t>(std::min(std::fabs(v), 2147483647.0));
        }
        entry = read;
    }
}

void ReadLine(DxfReadContext& c, EntityReader& e) {
    int16_t type = kVectorLine;
    const Pos kept = c.in.Tell();
    std::string code, value;
    while (c.in.Word(code) && c.in.Word(value)) {
        // The next entity's "0" ends the hunt, so a line without either group costs one entity.
        if (code == "10" || code == "0") break;
        if (code != "6") continue;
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
    c.in.Seek(kept);
    if (ReadDxfEntityColour(c) != 0) return;
    e.PenWidth();
    for (;;) {
        const Pos before = c.in.Tell();
        if (!c.in.Word(code)) return;
        if (code == "10") {
            c.in.Seek(before);
            break;
        }
        if (!c.in.Word(value)) return;
    }
    PointD p, q;
    double z1 = 0, z2 = 0;
    if (ReadPixelPoint(c, "10", "20", "30", p, z1) != 0) return;
    if (ReadPixelPoint(c, "11", "21", "31", q, z2) != 0) return;
    c.z1 = z1, c.z2 = z2;
    e.Append(type, p, q, 1);
}

void ReadCircle(DxfReadContext& c, EntityReader& e) {
    if (ReadDxfEntityColour(c) != 0) return;
    e.PenWidth();
    PointD centre;
    double z = 0;
    std::string w;
    if (ReadPixelPoint(c, "10", "20", "30", centre, z) != 0) return;
    if (!c.in.SkipTo("40") || !c.in.Word(w)) return;
    const double r =
        DxfNumber(w) * std::min(ExportScaleSettings.ScalAdjustX, ExportScaleSettings.ScalAdjustY);
    c.z1 = c.z2 = z;
    e.Append(kVectorCircle, {centre.x - r, centre.y - r}, {centre.x + r, centre.y + r}, 1);
}

void ReadArc(DxfReadContext& c, EntityReader& e) {
    if (ReadDxfEntityColour(c) != 0) return;
    e.PenWidth();
    double cx = 0, cy = 0, z = 0, a0 = 0, a1 = 0;
    std::string w;
    if (ReadDxfPoint(c.in, "10", cx, "20", cy, "30", &z) != 0) return;
    if (!c.in.SkipTo("40") || !c.in.Word(w)) return;
    const double radius = DxfNumber(w);
    if (ReadDxfPoint(c.in, "50", a0, "51", a1, nullptr, nullptr) != 0) return;
    double d = std::fmod(a1 - a0, 360.0);
    if (d < 0) d += 360.0;
    const double m = a0 + d / 2;
    const double rad = M_PI / 180.0;
    const PointD s = {c.X(cx + radius * std::cos(a0 * rad)), c.Y(cy + radius * std::sin(a0 * rad))};
    const PointD en = {c.X(cx + radius * std::cos(a1 * rad)), c.Y(cy + radius * std::sin(a1 * rad))};
    const PointD mid = {c.X(cx + radius * std::cos(m * rad)), c.Y(cy + radius * std::sin(m * rad))};
    double px = 0, py = 0, pr = 0;
    int direction = 0;
    if (CircleFromThreePoints(s.x, s.y, mid.x, mid.y, en.x, en.y, &px, &py, &pr, &direction) != 0) {
        // A full turn (equal angles) puts all three points together: take the circle as written.
        px = c.X(cx), py = c.Y(cy);
        pr = radius * std::min(ExportScaleSettings.ScalAdjustX, ExportScaleSettings.ScalAdjustY);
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

void ReadPolyline(DxfReadContext& c, EntityReader& e) {
    if (ReadDxfEntityColour(c) != 0) return;
    e.PenWidth();
    PolylineWalk walk;
    std::string w;
    for (;;) {
        if (!c.in.Word(w)) return;
        if (w == "VERTEX") break;
        if (w == "70") {
            if (!c.in.Word(w)) return;
            walk.closed = (DxfInteger(w) & 1) != 0;
        }
    }
    walk.type = ClosedType(walk.closed);
    if (ReadDxfEntityColour(c) != 0) return;
    double z = 0;
    if (ReadPixelPoint(c, "10", "20", "30", walk.first, z) != 0) return;
    c.z1 = c.z2 = z;
    walk.current = walk.first;
    walk.hasBulge = ReadDxfVertexBulge(c, walk.bulge) == 1;
    for (;;) {
        if (!c.in.Word(w)) return;
        if (w == "SEQEND") {
            walk.Close(e);
            return;
        }
        if (w != "VERTEX") continue;
        if (ReadDxfEntityColour(c) != 0) return;
        const PointD previous = walk.current;
        if (ReadPixelPoint(c, "10", "20", "30", walk.current, z) != 0) return;
        c.z1 = c.z2 = z;
        walk.Segment(e, previous);
        walk.hasBulge = ReadDxfVertexBulge(c, walk.bulge) == 1;
        (void)c.in.Word(w);
    }
}

void ReadLwPolyline(DxfReadContext& c, EntityReader& e) {
    if (ReadDxfEntityColour(c) != 0) return;
    e.PenWidth();
    PolylineWalk walk;
    std::string code, value;
    for (;;) {
        const Pos before = c.in.Tell();
        if (!c.in.Word(code)) return;
        if (code == "10") {
            c.in.Seek(before);
            break;
        }
        if (!c.in.Word(value)) return;
        if (code == "70") walk.closed = (DxfInteger(value) & 1) != 0;
    }
    walk.type = ClosedType(walk.closed);
    double z = 0;
    if (ReadPixelPoint(c, "10", "20", "30", walk.first, z) != 0) return;
    walk.current = walk.first;
    walk.hasBulge = ReadDxfVertexBulge(c, walk.bulge) == 1;
    for (;;) {
        const Pos before = c.in.Tell();
        bool vertex = false;
        while (c.in.Word(code)) {
            if (code == "0") break;
            if (code == "10") {
                vertex = true;
                break;
            }
        }
        if (!vertex) {
            walk.Close(e);
            if (code == "0") c.in.Seek(before), (void)c.in.SkipTo("0");
            return;
        }
        c.in.Seek(before);
        const PointD previous = walk.current;
        if (ReadPixelPoint(c, "10", "20", "30", walk.current, z) != 0) return;
        walk.Segment(e, previous);
        walk.hasBulge = ReadDxfVertexBulge(c, walk.bulge) == 1;
    }
}

void ReadPoint(DxfReadContext& c, EntityReader& e) {
    if (ReadDxfEntityColour(c) != 0) return;
    e.PenWidth();
    PointD p;
    double z = 0;
    if (ReadPixelPoint(c, "10", "20", "30", p, z) != 0) return;
    c.z1 = c.z2 = z;
    e.Append(kVectorPoint, p, p, 1);
}

void ReadSolid(DxfReadContext& c, EntityReader& e) {
    if (ReadDxfEntityColour(c) != 0) return;
    e.pen.width = VectorDrawingState.VectorPenWidth;
    PointD c1, c2, c3, c4;
    double z1 = 0, z2 = 0, z3 = 0, z4 = 0;
    if (ReadPixelPoint(c, "10", "20", "30", c1, z1) != 0) return;
    if (ReadPixelPoint(c, "11", "21", "31", c2, z2) != 0) return;
    c.z1 = z1, c.z2 = z2;
    e.Append(kVectorPolygonSolid, c1, c2, 1);
    if (ReadPixelPoint(c, "12", "22", "32", c3, z3) != 0) return;
    if (ReadPixelPoint(c, "13", "23", "33", c4, z4) != 0) return;
    c.z1 = z3, c.z2 = z4;
    e.Append(kVectorPolygonSolid, c2, c4, 2);
    PointD last = c4;
    if (c4.x != c3.x || c4.y != c3.y) {
        e.Append(kVectorPolygonSolid, c4, c3, 2);
        last = c3;
    }
    e.Append(kVectorPolygonSolid, last, c1, 2);
}

void ReadLeader(DxfReadContext& c, EntityReader& e) {
    if (ReadDxfEntityColour(c) != 0) return;
    e.PenWidth();
    PointD p, q;
    double z1 = 0, z2 = 0;
    if (ReadPixelPoint(c, "10", "20", "30", p, z1) != 0) return;
    if (ReadPixelPoint(c, "10", "20", "30", q, z2) != 0) return;
    double size = VectorFile.ArrowSize;
    std::string w, v;
    for (int i = 0; i < 9 && c.in.Word(w); ++i) {
        if (w != "DSTYLE") continue;
        for (int k = 0; k < 5 && c.in.Word(w) && c.in.Word(v); ++k) {
            if (w == "1070" || v == "41") {
                if (w == "1070" && v == "41" && c.in.Word(w) && w == "1040" && c.in.Word(v)) {
                    size = DxfNumber(v);
                    if (size < 0 || size > 32.0) size = 0.18;
                }
                break;
            }
        }
        break;
    }
    c.z1 = z1, c.z2 = z2;
    e.pen.arrowSize = size;
    e.Append(kVectorArrowLine1, p, q, 1);
}

void ReadEntities(DxfReadContext& c) {
    c.in.Rewind();
    if (!c.in.SkipTo("ENTITIES")) return;
    const uint64_t unit = (c.in.Bytes() + 10) / 5;
    uint64_t steps = 0;
    std::string w;
    while (c.in.Word(w)) {
        if (unit > 0 && c.in.Offset() / unit > steps) {
            ++steps;
            ShowProgressStep(1);
        }
        EntityReader e(c);
        if (w == "LEADER")
            ReadLeader(c, e);
        else if (w == "LINE")
            ReadLine(c, e);
        else if (w == "CIRCLE")
            ReadCircle(c, e);
        else if (w == "ARC")
            ReadArc(c, e);
        else if (w == "POLYLINE")
            ReadPolyline(c, e);
        else if (w == "LWPOLYLINE")
            ReadLwPolyline(c, e);
        else if (w == "SOLID")
            ReadSolid(c, e);
        else if (w == "POINT")
            ReadPoint(c, e);
        else if (w == "TEXT")
            (void)ReadDxfText(c, false);
        else if (w == "MTEXT")
            (void)ReadDxfText(c, true);
        if (c.records.size() > kMaxRecords) return;
    }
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

// Appends what the read collected; -1 when the work file or the text store refused a write.
int Commit(DxfReadContext& c, platform::gdi::DcHandle hdc) {
    VectorDrawingStateRecord& d = VectorDrawingState;
    const VectorDrawingStateRecord keptState = d;
    d.VectorFileLoading = 1;
    SeekVectorWorkFileEnd();
    int result = 0;
    for (const DxfPendingRecord& r : c.records) {
        d.NewVectorZ[0] = r.z1, d.NewVectorZ[1] = r.z2;
        d.VectorPenWidth = r.width;
        d.VectorDashPattern.count = r.dashCount;
        d.VectorDashPattern.values = r.dashValues;
        d.VectorArrowSize = r.arrowSize;
        PixelAccess.ActiveColorIndex = r.colourIndex;
        PixelAccess.ActiveColor24 = r.colour24;
        if (AppendVectorRecord(r.type, r.x1, r.y1, r.x2, r.y2, r.part) != 0) {
            result = -1;
            break;
        }
    }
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

int ReadDxfFile(platform::gdi::DcHandle hdc) {
    DxfReadContext c;
    const std::string& name = VectorFile.VectorFileName;
    {
        std::FILE* probe = std::fopen(name.c_str(), "rb");
        if (probe == nullptr) {
            ShowMessage2(name, "Vector File has not been opened", kCaption);
            return -1;
        }
        std::fclose(probe);
    }
    // A file too large to hold, or with a line longer than any DXF has, is not one we accept.
    if (!c.in.Load(name, kMaxFileBytes, kMaxLine)) return -1;
    const std::string& head = c.in.FirstBytes();
    if (head.size() < 20) return -1;
    const int32_t first = DxfInteger(head);
    if (first != 0 && first != 999) return -1;

    const ExportScaleSettingsState keptScale = ExportScaleSettings;
    const double keptArrow = VectorFile.ArrowSize;
    const DashPatternTableState keptDashes = DashPatternTable;
    const int keptSaveType = VectorFile.VectorSaveType;
    const platform::gdi::BitmapInfoHeader keptHeader = WorkingRaster.BitMapInfo.bmiHeader;
    auto refuse = [&] {
        ExportScaleSettings = keptScale;
        VectorFile.ArrowSize = keptArrow;
        DashPatternTable = keptDashes;
        VectorFile.VectorSaveType = keptSaveType;
        WorkingRaster.BitMapInfo.bmiHeader = keptHeader;
        return -1;
    };

    const ScaleOutcome scale = ReadScaleHeader(c);
    std::string w;
    if (!c.in.Word(w) || w != "SECTION") return refuse();
    for (int i = 0; i < 6; ++i)
        if (!c.in.Word(w)) return refuse();
    const int version = w.size() > 2 ? DxfInteger(w.substr(2, 4)) : 0;
    VectorFile.VectorSaveType = version < 1014 ? 1 : 2;
    // A file cut short loses its end marker: refuse it rather than load part of the drawing.
    c.in.Rewind();
    bool complete = false;
    while (c.in.Word(w))
        complete = w == "EOF";
    if (!complete) return refuse();

    ReadDrawingBox(c);
    ExportScaleSettingsState& s = ExportScaleSettings;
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
    ShowStatusMessage("Reading Vector File ..  ");
    if (Shell.RasterOpen == 0 && !MakePage(c)) return refuse();
    c.scaleX = s.ScalAdjustX, c.scaleY = s.ScalAdjustY;
    c.offsetX = s.TileXOffset, c.offsetY = s.TileYOffset;
    const double pageHeight = WorkingRaster.BitMapInfo.bmiHeader.biHeight;
    s.GeoModelTieX = s.TileXOffset + s.GeRasTiePtX / (s.ScalAdjustX != 0 ? s.ScalAdjustX : 1.0);
    s.GeoModelTieY =
        s.TileYOffset + (pageHeight - s.GeRasTiePtY) / (s.ScalAdjustY != 0 ? s.ScalAdjustY : 1.0);

    ShowProgressStep(0);
    ShowProgressStep(1);
    const VectorDashPatternValue keptDash = VectorDrawingState.VectorDashPattern;
    VectorDrawingState.VectorDashPattern = {};
    ReadLineTypes(c);
    VectorDrawingState.VectorDashPattern = {};
    VectorStore.VectorGroupId = 0;
    ReadEntities(c);
    if (c.records.size() > kMaxRecords) {
        VectorDrawingState.VectorDashPattern = keptDash;
        return refuse();
    }

    const int committed = Commit(c, hdc);
    ShowProgressStep(2);
    ShowProgressStep(0);
    if (committed != 0) {
        FinishScale(scale);
        return committed;
    }
    Shell.VectorOpen = 1;
    PixelAccess.ActiveColorIndex = -2;
    FinishScale(scale);
    return 0;
}
