// The content reader: tokens come from the object parser (operands pile up until an operator takes
// them), the modelled graphics state is saved and restored on a bounded stack, and a path is
// collected in user space with a kind per point and turned into records at its painting operator.
#include "pdf/pdf_content.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"
#include "services/services.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

namespace pdf {

PdfMatrix ConcatPdfMatrix(const PdfMatrix& n, const PdfMatrix& m) {
    PdfMatrix r;
    r.a = n.a * m.a + n.b * m.c;
    r.b = n.a * m.b + n.b * m.d;
    r.c = n.c * m.a + n.d * m.c;
    r.d = n.c * m.b + n.d * m.d;
    r.e = n.e * m.a + n.f * m.c + m.e;
    r.f = n.e * m.b + n.f * m.d + m.f;
    return r;
}

PointD TransformPdfPoint(const PdfMatrix& m, PointD p) {
    return PointD{m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}

PdfContentOptions PdfPageContentOptions(const PdfPage& page, double pixelsPerPoint) {
    PdfContentOptions o;
    o.scaleX = o.scaleY = pixelsPerPoint;
    std::copy(std::begin(page.box), std::end(page.box), o.box);
    o.makeCircles = ApplicationDefaults.PdfMakeCircles == 1;
    o.makeArcs = ApplicationDefaults.PdfMakeArcs == 1;
    o.makeBeziers = ApplicationDefaults.PdfMakeBeziers == 1;
    return o;
}

namespace {

using platform::gdi::ColorRef;

// Point kinds of a path.
enum : uint8_t {
    kLineTo = 0,
    kControl1 = 1,
    kControl2 = 2,
    kMoveTo = 10,
    kRingStart = 30,
    kRingEnd = 40,
};

constexpr size_t kMaxContentBytes = size_t(256) << 20;
constexpr int kMaxDash = 16;

// What "q" saves and "Q" gives back.
struct GraphicsState {
    PdfMatrix ctm;
    double penWidth = 0;
    double dash[kMaxDash] = {};
    int dashCount = 0;
    int dashKind = 0; // 0 solid, 1 dash of one or two values, 2 a pattern of three or more
    ColorRef stroke = 0;
    ColorRef fill = 0;
};

// Colour spaces as far as the colour operators need them: how many numbers a colour takes.
enum class Space { Gray, Rgb, Cmyk, Other };

uint8_t ComponentByte(double c) {
    if (!(c > 0)) return 0;
    if (c >= 1) return 255;
    return uint8_t(c * 255);
}

ColorRef CmykColour(double c, double m, double y, double k) {
    const int C = ComponentByte(c), M = ComponentByte(m), Y = ComponentByte(y), K = ComponentByte(k);
    if (C + M + Y + K == 1020) return platform::gdi::Rgb(255, 255, 255);
    if (C + M + Y == 0 && K == 255) return platform::gdi::Rgb(0, 0, 0);
    const double kk = K / 255.0;
    auto one = [&](int v) {
        const double x = (1 - (v / 255.0 * (1 - kk) + kk)) * 255 + 0.5;
        return uint8_t(std::clamp(x, 0.0, 255.0));
    };
    return platform::gdi::Rgb(one(C), one(M), one(Y));
}

class Interpreter {
  public:
    Interpreter(PdfDocument& doc, const PdfContentOptions& o, PdfContentReport& report)
        : doc_(doc), o_(o), report_(report) {
        gs_.fill = PixelAccess.PaperColor;
    }

    // Reads one content stream under its resources. False when a record could not be written.
    bool Run(std::string_view content, const PdfObject& resources, int formDepth) {
        PdfParser parser(content);
        std::vector<PdfObject> operands;
        while (!failed_ && !report_.stopped) {
            const uint64_t before = parser.Position();
            if (parser.AtEnd()) break;
            PdfObject token;
            if (!parser.ReadObject(token)) {
                // A stray delimiter or broken token: step over it, never back.
                if (parser.Position() == before) parser.Seek(before + 1);
                continue;
            }
            if (token.type != PdfType::Keyword) {
                if (operands.size() >= kPdfMaxOperands) {
                    operands.clear();
                    ++report_.operandOverflows;
                }
                operands.push_back(std::move(token));
                continue;
            }
            if (++report_.operators > int64_t(kPdfMaxOperators)) {
                report_.stopped = true;
                break;
            }
            const std::string& op = token.text;
            if (op == "BI") {
                SkipInlineImage(parser, content);
            } else if (op == "Do") {
                if (!operands.empty() && operands.back().type == PdfType::Name)
                    DrawXObject(operands.back().text, resources, formDepth);
            } else if (!Operator(op, operands, resources)) {
                ++report_.unknownOperators;
            }
            operands.clear();
        }
        return !failed_;
    }

    void Finish() { path_.clear(), kinds_.clear(); }

  private:
    // Numbers before an operator: the last n operands, all numbers; false when they are not.
    static bool Numbers(const std::vector<PdfObject>& ops, size_t n, double* out) {
        if (ops.size() < n) return false;
        for (size_t i = 0; i < n; ++i) {
            const PdfObject& o = ops[ops.size() - n + i];
            if (!o.IsNumber() || !std::isfinite(o.real)) return false;
            out[i] = o.real;
        }
        return true;
    }
    static size_t TrailingNumbers(const std::vector<PdfObject>& ops) {
        size_t n = 0;
        while (n < ops.size() && ops[ops.size() - 1 - n].IsNumber()) ++n;
        return n;
    }

    // Every operator but "BI" and "Do"; false when it is not one of PDF's.
    bool Operator(const std::string& op, const std::vector<PdfObject>& ops, const PdfObject& resources) {
        double v[8];
        const char c0 = op[0];
        // Path construction.
        if (op == "m") {
            if (Numbers(ops, 2, v)) MoveTo({v[0], v[1]});
        } else if (op == "l") {
            if (Numbers(ops, 2, v)) LineTo({v[0], v[1]});
        } else if (op == "c") {
            if (Numbers(ops, 6, v)) CurveTo({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]});
        } else if (op == "v") {
            if (Numbers(ops, 4, v) && !path_.empty()) CurveTo(path_.back(), {v[0], v[1]}, {v[2], v[3]});
        } else if (op == "y") {
            if (Numbers(ops, 4, v)) CurveTo({v[0], v[1]}, {v[2], v[3]}, {v[2], v[3]});
        } else if (op == "re") {
            if (Numbers(ops, 4, v)) Rectangle(v[0], v[1], v[2], v[3]);
        } else if (op == "h") {
            if (subStart_ < path_.size()) {
                const PointD first = path_[subStart_];
                if (path_.back().x != first.x || path_.back().y != first.y) Add(first, kLineTo);
            }
        } else if (op == "W" || op == "W*") {
            // The clipping path is not drawn.
            const size_t back = path_.size() - subStart_ == 1 ? previousSubStart_ : subStart_;
            Truncate(std::min(back, path_.size()));
        } else if (op == "n") {
            ClearPath();
        } else if (op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "b" || op == "b*" ||
                   op == "B" || op == "B*") {
            if (!path_.empty()) Paint(op);
            ClearPath();
        }
        // Graphics state.
        else if (op == "q") {
            if (int(stack_.size()) >= kPdfMaxStateDepth) {
                ++report_.stateOverflows;
                if (!overflowShown_) ShowMessage("Matrix stack overflow", "PDF file error");
                overflowShown_ = true;
            } else {
                stack_.push_back(gs_);
            }
        } else if (op == "Q") {
            if (!stack_.empty()) {
                gs_ = stack_.back();
                stack_.pop_back();
            }
        } else if (op == "cm") {
            if (Numbers(ops, 6, v)) gs_.ctm = ConcatPdfMatrix(PdfMatrix{v[0], v[1], v[2], v[3], v[4], v[5]}, gs_.ctm);
        } else if (op == "w") {
            if (Numbers(ops, 1, v)) gs_.penWidth = std::fabs(v[0]) * LengthScale();
        } else if (op == "J") {
            if (Numbers(ops, 1, v)) cap_ = v[0] == 1 ? 0 : v[0] == 2 ? 0x100 : 0x200;
        } else if (op == "j") {
            if (Numbers(ops, 1, v)) join_ = v[0] == 1 ? 0 : v[0] == 2 ? 0x1000 : 0x2000;
        } else if (op == "d") {
            SetDash(ops);
        }
        // Colours.
        else if (op == "G" || op == "g") {
            if (Numbers(ops, 1, v)) SetColour(c0 == 'G', platform::gdi::Rgb(ComponentByte(v[0]), ComponentByte(v[0]),
                                                                            ComponentByte(v[0])), Space::Gray);
        } else if (op == "RG" || op == "rg") {
            if (Numbers(ops, 3, v))
                SetColour(c0 == 'R', platform::gdi::Rgb(ComponentByte(v[0]), ComponentByte(v[1]), ComponentByte(v[2])),
                          Space::Rgb);
        } else if (op == "K" || op == "k") {
            if (Numbers(ops, 4, v)) SetColour(c0 == 'K', CmykColour(v[0], v[1], v[2], v[3]), Space::Cmyk);
        } else if (op == "SC" || op == "sc" || op == "SCN" || op == "scn") {
            SetComponents(c0 == 'S', ops);
        } else if (op == "CS" || op == "cs") {
            if (!ops.empty() && ops.back().type == PdfType::Name) SelectSpace(c0 == 'C', ops.back().text, resources);
        }
        // Recognised and not modelled: text (read elsewhere), state the drawing has no room for,
        // marked content, shading, Type 3 glyph metrics, compatibility sections and inline images.
        else {
            static const std::set<std::string, std::less<>> kQuiet = {
                "BT", "ET", "Td", "TD", "Tf", "Tz", "Tc", "Tw", "Tr", "TL", "T*", "'", "\"", "Tj", "TJ",
                "Tm", "Ts", "gs", "ri", "i", "M", "sh", "BMC", "BDC", "EMC", "MP", "DP", "d0", "d1", "BX",
                "EX", "ID", "EI"};
            return kQuiet.count(op) > 0;
        }
        return true;
    }

    // The CTM's scale of a length: the square root of its determinant, so that rotated and
    // mirrored pages keep positive widths.
    double LengthScale() const {
        const double s = std::sqrt(std::fabs(gs_.ctm.a * gs_.ctm.d - gs_.ctm.b * gs_.ctm.c));
        return std::isfinite(s) ? s : 1.0;
    }

    void SetDash(const std::vector<PdfObject>& ops) {
        if (ops.size() < 2 || !ops.back().IsNumber()) return;
        const PdfObject& array = ops[ops.size() - 2];
        if (array.type != PdfType::Array || !array.array) return;
        double values[kMaxDash];
        int n = 0;
        for (const PdfObject& x : *array.array) {
            if (n == kMaxDash) break;
            const PdfObject item = doc_.Resolve(x);
            if (!item.IsNumber() || !std::isfinite(item.real)) return;
            values[n++] = item.real;
        }
        gs_.dashCount = n;
        gs_.dashKind = n == 0 ? 0 : n <= 2 ? 1 : 2;
        const double scale = n == 1 ? 1.0 : LengthScale();
        for (int i = 0; i < n; ++i)
            gs_.dash[i] = std::fabs(values[i]) * scale;
    }

    void SetColour(bool stroke, ColorRef colour, Space space) {
        (stroke ? gs_.stroke : gs_.fill) = colour;
        (stroke ? strokeScale_ : fillScale_) = 1.0;
        (stroke ? strokeSpace_ : fillSpace_) = space;
    }

    void SetComponents(bool stroke, const std::vector<PdfObject>& ops) {
        double v[4];
        const size_t n = TrailingNumbers(ops);
        const Space space = stroke ? strokeSpace_ : fillSpace_;
        if (n >= 4 && Numbers(ops, 4, v)) {
            SetColour(stroke, CmykColour(v[0], v[1], v[2], v[3]), space);
        } else if (n == 3 && Numbers(ops, 3, v)) {
            SetColour(stroke, platform::gdi::Rgb(ComponentByte(v[0]), ComponentByte(v[1]), ComponentByte(v[2])), space);
        } else if (n == 1 && Numbers(ops, 1, v)) {
            if (space == Space::Gray) {
                SetColour(stroke, platform::gdi::Rgb(ComponentByte(v[0]), ComponentByte(v[0]), ComponentByte(v[0])),
                          space);
            } else if (v[0] > 0) {
                // A tint of the colour the space gives.
                (stroke ? strokeScale_ : fillScale_) = v[0];
            }
        }
    }

    void SelectSpace(bool stroke, const std::string& name, const PdfObject& resources) {
        Space space = Space::Other;
        PdfObject cs = PdfObject::MakeName(name);
        if (name != "DeviceGray" && name != "DeviceRGB" && name != "DeviceCMYK" && name != "G" && name != "RGB" &&
            name != "CMYK") {
            const PdfObject spaces = doc_.Lookup(resources, "ColorSpace");
            if (spaces.IsDict()) cs = doc_.Lookup(spaces, name);
        }
        if (cs.type == PdfType::Array && cs.array && !cs.array->empty()) {
            const PdfObject family = doc_.Resolve(cs.array->front());
            if (family.IsName("ICCBased") && cs.array->size() > 1) {
                const int64_t n = int64_t(doc_.Lookup(doc_.Resolve((*cs.array)[1]), "N").Number(0));
                space = n == 1 ? Space::Gray : n == 3 ? Space::Rgb : n == 4 ? Space::Cmyk : Space::Other;
            } else if (family.IsName("CalGray")) {
                space = Space::Gray;
            } else if (family.IsName("CalRGB") || family.IsName("Lab")) {
                space = Space::Rgb;
            }
        } else if (cs.IsName("DeviceGray") || cs.IsName("G")) {
            space = Space::Gray;
        } else if (cs.IsName("DeviceRGB") || cs.IsName("RGB")) {
            space = Space::Rgb;
        } else if (cs.IsName("DeviceCMYK") || cs.IsName("CMYK")) {
            space = Space::Cmyk;
        }
        // Selecting a space sets its initial colour, black for the spaces read here.
        SetColour(stroke, platform::gdi::Rgb(0, 0, 0), space);
    }

    // Paths.
    void Add(PointD p, uint8_t kind) {
        if (path_.size() >= kPdfMaxPathPoints) {
            pathCut_ = true;
            return;
        }
        path_.push_back(p);
        kinds_.push_back(kind);
    }
    void Truncate(size_t n) {
        path_.resize(n);
        kinds_.resize(n);
        if (subStart_ > n) subStart_ = n;
        if (previousSubStart_ > n) previousSubStart_ = n;
    }
    void ClearPath() {
        Truncate(0);
        subStart_ = previousSubStart_ = 0;
        pathCut_ = false;
    }
    void MoveTo(PointD p) {
        previousSubStart_ = subStart_;
        subStart_ = path_.size();
        Add(p, kMoveTo);
    }
    void LineTo(PointD p) {
        if (path_.empty()) return MoveTo(p); // no current point: the point starts the path
        if (path_.back().x == p.x && path_.back().y == p.y) return;
        Add(p, kLineTo);
    }
    void CurveTo(PointD c1, PointD c2, PointD end) {
        if (path_.empty()) MoveTo(c1);
        if (path_.size() + 3 > kPdfMaxPathPoints) {
            pathCut_ = true;
            return;
        }
        Add(c1, kControl1);
        Add(c2, kControl2);
        Add(end, kLineTo);
    }
    void Rectangle(double x, double y, double w, double h) {
        if (path_.size() + 5 > kPdfMaxPathPoints) {
            pathCut_ = true;
            return;
        }
        subStart_ = path_.size();
        Add({x, y}, kMoveTo);
        Add({x + w, y}, kLineTo);
        Add({x + w, y + h}, kLineTo);
        Add({x, y + h}, kLineTo);
        Add({x, y}, kLineTo);
    }

    PointD MapToRaster(PointD p) const {
        const PointD t = TransformPdfPoint(gs_.ctm, p);
        const double height = (o_.box[3] - o_.box[1]) * o_.scaleY;
        const double x = t.x * o_.scaleX - o_.box[0] * o_.scaleX;
        const double y = t.y * o_.scaleY - o_.box[1] * o_.scaleY;
        return PointD{x, height - y};
    }

    // Every subpath that does not end where it began gets its first point again.
    void CloseSubpaths() {
        std::vector<PointD> points;
        std::vector<uint8_t> kinds;
        points.reserve(path_.size() + 16);
        kinds.reserve(path_.size() + 16);
        size_t start = 0;
        bool cut = false;
        auto close = [&](size_t end) { // [start, end) is one subpath of the copy
            if (end <= start || cut) return;
            if (points.back().x != points[start].x || points.back().y != points[start].y) {
                if (points.size() >= kPdfMaxPathPoints) {
                    cut = true;
                    return;
                }
                points.push_back(points[start]);
                kinds.push_back(kLineTo);
            }
        };
        for (size_t i = 0; i < path_.size() && !cut; ++i) {
            if (kinds_[i] == kMoveTo && i > 0) {
                close(points.size());
                start = points.size();
            }
            if (cut) break;
            points.push_back(path_[i]);
            kinds.push_back(kinds_[i]);
        }
        close(points.size());
        if (cut) pathCut_ = true;
        path_.swap(points);
        kinds_.swap(kinds);
    }

    void Paint(const std::string& op) {
        const bool stroke = op == "S" || op == "s";
        const int fillRule = stroke ? 0 : op.back() == '*' ? 2 : 1;
        if (op == "s") {
            if (std::count(kinds_.begin(), kinds_.end(), uint8_t(kMoveTo)) <= 1) CloseSubpaths();
        } else if (!stroke) {
            CloseSubpaths();
        }
        if (pathCut_) ShowMessage("PolyCoords[] array limit exceeded", "PDF file warning");
        if (path_.size() < 2) return;
        for (PointD& p : path_) {
            p = MapToRaster(p);
            // Coordinates beyond what a double holds once scaled make no drawing.
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        }
        MarkClosedSubpaths();
        MakeRecords(fillRule);
    }

    void MarkClosedSubpaths() {
        const size_t n = path_.size();
        if (n <= 2) return;
        for (size_t i = 0; i < n; ++i) {
            if (kinds_[i] != kMoveTo) continue;
            for (size_t j = i + 1; j < n && kinds_[j] != kMoveTo; ++j) {
                if (kinds_[j] == kControl1 || kinds_[j] == kControl2) continue;
                if (j > i + 2 && path_[j].x == path_[i].x && path_[j].y == path_[i].y &&
                    (j + 1 == n || kinds_[j + 1] != kLineTo)) {
                    kinds_[i] = kRingStart;
                    kinds_[j] = uint8_t(kRingEnd + kinds_[j] % 10);
                    i = j;
                    break;
                }
            }
        }
    }

    // The drawing state of the records made next.
    void UseColour(bool fill) {
        const ColorRef c = fill ? gs_.fill : gs_.stroke;
        const double s = fill ? fillScale_ : strokeScale_;
        auto part = [&](int v) { return uint8_t(std::clamp(v * s, 0.0, 255.0)); };
        PixelAccess.ActiveColorIndex = 999;
        PixelAccess.ActiveColor24 = platform::gdi::Rgb(part(platform::gdi::GetRValue(c)),
                                                       part(platform::gdi::GetGValue(c)),
                                                       part(platform::gdi::GetBValue(c)));
    }
    void UsePen(int16_t type) {
        VectorDrawingStateRecord& d = VectorDrawingState;
        // Widths past what a drawing pen can be are the page's own scale errors.
        d.VectorPenWidth = gs_.penWidth > 60.0 ? 1.0 : gs_.penWidth;
        d.VectorPenEndCap = cap_;
        d.VectorPenJoin = join_;
        d.VectorDashPattern = {};
        if (type == kVectorLine || gs_.dashCount == 0) return;
        if (gs_.dashCount == 1) {
            d.VectorDashPattern.count = 2;
            d.VectorDashPattern.values[0] = d.VectorDashPattern.values[1] = int32_t(std::min(gs_.dash[0], 1e9));
            return;
        }
        // The drawing keeps eight lengths; a longer pattern keeps its first eight.
        const int n = std::min(gs_.dashCount, 8);
        d.VectorDashPattern.count = n;
        for (int i = 0; i < n; ++i)
            d.VectorDashPattern.values[size_t(i)] = int32_t(std::lround(std::min(gs_.dash[i], 1e9)));
    }
    int16_t OpenType() const {
        return gs_.dashKind == 0 ? kVectorLine : gs_.dashKind == 1 ? kVectorDashLine : kVectorDashDotLine;
    }

    bool Append(int16_t type, PointD a, PointD b, int16_t part) {
        if (failed_) return false;
        if (AppendVectorRecord(type, a.x, a.y, b.x, b.y, part) != 0) {
            failed_ = true;
            return false;
        }
        ++report_.records;
        return true;
    }
    void NewGroup() {
        VectorStore.VectorGroupCounter += 1.0;
        VectorStore.VectorGroupId = int32_t(VectorStore.VectorGroupCounter);
    }

    bool IsPaperRectangle() const {
        if (o_.loadSolidWhiteRectangles || path_.size() != 5) return false;
        if ((gs_.fill & 0xFFFFFF) != (PixelAccess.PaperColor & 0xFFFFFF) || fillScale_ != 1.0) return false;
        double x0 = path_[0].x, x1 = x0, y0 = path_[0].y, y1 = y0;
        for (const PointD& p : path_)
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        for (int i = 0; i < 4; ++i) {
            const PointD& p = path_[size_t(i)];
            if ((p.x != x0 && p.x != x1) || (p.y != y0 && p.y != y1)) return false;
        }
        // The four must be four different corners.
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                if (path_[size_t(i)].x == path_[size_t(j)].x && path_[size_t(i)].y == path_[size_t(j)].y) return false;
        return true;
    }

    // A closed chain of Bézier pieces that is a circle: the box's sides equal, the pieces' ends on
    // the circle and their control points outside it.
    bool ChainIsCircle(double* box) const {
        const size_t pieces = (path_.size() - 1) / 3;
        if (pieces < 4 || pieces > 16) return false;
        double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = 0, y1 = 0;
        for (const PointD& p : path_)
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        const double w = x1 - x0, h = y1 - y0;
        if (!(std::fabs(w - h) < 0.025)) return false;
        const double r = (w + h) / 4;
        const PointD c{x0 + r, y0 + r};
        auto distance = [&](PointD p) { return std::hypot(p.x - c.x, p.y - c.y); };
        for (size_t s = 0; s < pieces; ++s) {
            const size_t i = s * 3;
            if (!(std::fabs(distance(path_[i]) - r) < 0.025) || !(std::fabs(distance(path_[i + 3]) - r) < 0.025))
                return false;
            if (!(distance(path_[i + 1]) > r) || !(distance(path_[i + 2]) > r)) return false;
        }
        box[0] = x0, box[1] = y0, box[2] = x1, box[3] = y1;
        return true;
    }

    // The points of a cubic piece at t = 1/n .. 1.
    static PointD Bezier(const PointD* p, double t) {
        const double u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        return PointD{a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x,
                      a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
    }

    void MakeRecords(int fillRule) {
        VectorDrawingStateRecord& d = VectorDrawingState;
        const size_t n = path_.size();
        const bool closed = std::find(kinds_.begin(), kinds_.end(), uint8_t(kMoveTo)) == kinds_.end();
        const int rings = int(std::count(kinds_.begin(), kinds_.end(), uint8_t(kRingStart)));
        const bool multiRing = closed && rings > 1 && fillRule > 0;
        bool bezierChain = closed && rings == 1 && (n - 1) % 3 == 0 && kinds_[0] == kRingStart;
        for (size_t i = 1; bezierChain && i < n; i += 3)
            bezierChain = kinds_[i] == kControl1 && kinds_[i + 1] == kControl2 &&
                          (kinds_[i + 2] == kLineTo || kinds_[i + 2] == kRingEnd);
        d.VectorFillWinding = int16_t(fillRule);
        d.VectorPolyPieces = 0;

        if (bezierChain) {
            double box[4];
            const bool filled = fillRule > 0;
            UseColour(filled);
            if (o_.makeCircles && ChainIsCircle(box)) {
                const int16_t type = filled ? kVectorCircleSolid : kVectorCircle;
                UsePen(type);
                Append(type, {box[0], box[1]}, {box[2], box[3]}, 1);
                return;
            }
            const int16_t type = filled ? kVectorPolyBezierSolid : kVectorPolyBezier;
            UsePen(type);
            for (size_t i = 0; i + 3 < n; i += 3) {
                d.VectorPolyPieces = i == 0 ? 1 : 0;
                if (!Append(type, path_[i], path_[i + 1], 1)) return;
                d.VectorPolyPieces = 0;
                if (!Append(type, path_[i + 2], path_[i + 3], 2)) return;
            }
            return;
        }

        if (fillRule > 0 && !multiRing && IsPaperRectangle()) return;

        int16_t type = kVectorLine;
        int16_t part = 1;
        bool firstRing = true;
        for (size_t i = 0; i < n && !failed_; ++i) {
            const uint8_t k = kinds_[i];
            if (k == kMoveTo) {
                type = OpenType();
                UsePen(type);
                UseColour(false);
                part = 1;
                continue;
            }
            if (k == kRingStart) {
                if (multiRing) {
                    type = kVectorPolygonSolid;
                    UseColour(true);
                    part = firstRing ? 1 : 2;
                    if (firstRing) NewGroup();
                    d.VectorPolyPieces = 1;
                    firstRing = false;
                } else if (fillRule > 0) {
                    type = kVectorPolygonSolid;
                    UseColour(true);
                    part = 1;
                    d.VectorPolyPieces = 0;
                    NewGroup();
                } else {
                    type = kVectorPolygon;
                    UseColour(false);
                    part = 1;
                    if (AnyCurveSetting() && RingAsCircle(i)) continue;
                }
                UsePen(type);
                continue;
            }
            if (i == 0) continue;
            const bool ring = type == kVectorPolygon || type == kVectorPolygonSolid;
            if (k == kControl1) {
                if (i + 2 >= n) break;
                const PointD piece[4] = {path_[i - 1], path_[i], path_[i + 1], path_[i + 2]};
                if (!ring) {
                    if (!Append(kVectorBezier, piece[0], piece[1], 1)) return;
                    if (!Append(kVectorBezier, piece[2], piece[3], 2)) return;
                } else {
                    PointD from = piece[0];
                    for (int s = 1; s <= 8; ++s) {
                        const PointD to = s == 8 ? piece[3] : Bezier(piece, s / 8.0);
                        if (!Append(type, from, to, part)) return;
                        d.VectorPolyPieces = 0;
                        part = 2;
                        from = to;
                    }
                }
                i += 2;
                continue;
            }
            if (k == kControl2) continue; // a piece met without its first control point
            // A line-to: a segment from the point before.
            if (!Append(type, path_[i - 1], path_[i], ring ? part : int16_t(1))) return;
            d.VectorPolyPieces = 0;
            part = 2;
        }
    }

    bool AnyCurveSetting() const { return o_.makeCircles || o_.makeArcs || o_.makeBeziers; }

    // A stroked ring of more than four points that lies on a circle becomes a circle, two arcs or
    // four Bézier quarters, by the first curve setting that is on; its points are then skipped.
    bool RingAsCircle(size_t& i) {
        size_t end = i + 1;
        while (end < path_.size() && kinds_[end] < kRingEnd) ++end;
        if (end >= path_.size() || end <= i + 4) return false;
        std::vector<PointD> ring;
        for (size_t j = i; j <= end; ++j) {
            if (kinds_[j] == kControl1 && j + 2 <= end) {
                const PointD piece[4] = {path_[j - 1], path_[j], path_[j + 1], path_[j + 2]};
                for (int s = 1; s <= 4; ++s)
                    ring.push_back(s == 4 ? piece[3] : Bezier(piece, s / 4.0));
                j += 2;
            } else {
                ring.push_back(path_[j]);
            }
        }
        const double tol = 0.07;
        double x0 = 2147483647.0, y0 = x0, x1 = 0, y1 = 0;
        for (const PointD& p : ring)
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        const double rx = (x1 - x0) / 2, ry = (y1 - y0) / 2, r = (rx + ry) / 2;
        if (!(r > 0) || !(std::fabs(rx - ry) / r < tol)) return false;
        const PointD c{x0 + rx, y0 + ry};
        for (const PointD& p : ring)
            if (!(std::fabs(std::hypot(p.x - c.x, p.y - c.y) - r) / r < tol)) return false;
        UseColour(false);
        if (o_.makeCircles) {
            UsePen(kVectorCircle);
            Append(kVectorCircle, {c.x - r, c.y - r}, {c.x + r, c.y + r}, 1);
        } else if (o_.makeArcs) {
            UsePen(kVectorArc);
            Append(kVectorArc, c, {r, 0}, 1);
            Append(kVectorArc, {c.x, c.y - r}, {c.x, c.y + r}, 2);
            Append(kVectorArc, c, {r, 0}, 1);
            Append(kVectorArc, {c.x, c.y + r}, {c.x, c.y - r}, 2);
        } else {
            UsePen(kVectorBezier);
            const double k = r * 0.5522847498;
            const PointD q[4][4] = {
                {{c.x, c.y - r}, {c.x + k, c.y - r}, {c.x + r, c.y - k}, {c.x + r, c.y}},
                {{c.x + r, c.y}, {c.x + r, c.y + k}, {c.x + k, c.y + r}, {c.x, c.y + r}},
                {{c.x, c.y + r}, {c.x - k, c.y + r}, {c.x - r, c.y + k}, {c.x - r, c.y}},
                {{c.x - r, c.y}, {c.x - r, c.y - k}, {c.x - k, c.y - r}, {c.x, c.y - r}},
            };
            for (const auto& piece : q) {
                Append(kVectorBezier, piece[0], piece[1], 1);
                Append(kVectorBezier, piece[2], piece[3], 2);
            }
        }
        i = end;
        return true;
    }

    // Inline images are placed by the import; the reader steps over their data to the "EI" that
    // stands alone.
    void SkipInlineImage(PdfParser& parser, std::string_view content) {
        ++report_.imagesSkipped;
        PdfObject token;
        int tokens = 0;
        for (;;) {
            const uint64_t before = parser.Position();
            if (parser.AtEnd()) return;
            if (!parser.ReadObject(token)) {
                if (parser.Position() == before) parser.Seek(before + 1);
                continue;
            }
            if (token.type == PdfType::Keyword && (token.text == "ID" || token.text == "EI")) break;
            if (++tokens > 10000) return; // not an inline image dictionary: read on from here
        }
        if (token.text == "EI") return;
        uint64_t p = parser.Position() + 1; // the one white byte after "ID"
        auto white = [&](uint64_t at) { return at >= content.size() || IsPdfWhite(uint8_t(content[size_t(at)])); };
        while (p + 1 < content.size()) {
            if (content[size_t(p)] == 'E' && content[size_t(p + 1)] == 'I' && white(p + 2) && white(p - 1)) {
                parser.Seek(p + 2);
                return;
            }
            ++p;
        }
        parser.Seek(content.size());
    }

    // Forms are drawn with their own resources under their matrix; an image is counted for the
    // placement. A form inside itself or too deep is refused.
    void DrawXObject(const std::string& name, const PdfObject& resources, int formDepth) {
        const PdfObject xobjects = doc_.Lookup(resources, "XObject");
        if (!xobjects.IsDict()) return;
        const PdfObject* ref = xobjects.Get(name);
        if (!ref) return;
        const PdfObject x = doc_.Resolve(*ref);
        if (x.type != PdfType::Stream) return;
        const PdfObject subtype = doc_.Lookup(x, "Subtype");
        if (subtype.IsName("Image")) {
            ++report_.imagesSkipped;
            return;
        }
        if (!subtype.IsName("Form")) return;
        const int64_t number = ref->type == PdfType::Ref ? ref->integer : -1;
        if (formDepth + 1 > kPdfMaxFormDepth || (number >= 0 && drawing_.count(number))) {
            ++report_.formsRefused;
            return;
        }
        std::string content;
        if (doc_.DecodeStream(x, kMaxContentBytes, content) < 0) return;
        PdfObject formResources = doc_.Lookup(x, "Resources");
        if (!formResources.IsDict()) formResources = resources;
        const GraphicsState kept = gs_;
        const double keptScales[2] = {strokeScale_, fillScale_};
        const PdfObject matrix = doc_.Lookup(x, "Matrix");
        double m[6];
        if (matrix.type == PdfType::Array && ReadNumberArray(matrix, m, 6) && matrix.array->size() == 6)
            gs_.ctm = ConcatPdfMatrix(PdfMatrix{m[0], m[1], m[2], m[3], m[4], m[5]}, gs_.ctm);
        // The form's own path and saved states do not reach the page.
        std::vector<PointD> keptPath;
        std::vector<uint8_t> keptKinds;
        keptPath.swap(path_);
        keptKinds.swap(kinds_);
        const size_t keptStarts[2] = {subStart_, previousSubStart_};
        subStart_ = previousSubStart_ = 0;
        std::vector<GraphicsState> keptStack;
        keptStack.swap(stack_);
        if (number >= 0) drawing_.insert(number);
        ++report_.formsDrawn;
        Run(content, formResources, formDepth + 1);
        if (number >= 0) drawing_.erase(number);
        stack_.swap(keptStack);
        path_.swap(keptPath);
        kinds_.swap(keptKinds);
        subStart_ = keptStarts[0], previousSubStart_ = keptStarts[1];
        gs_ = kept;
        strokeScale_ = keptScales[0], fillScale_ = keptScales[1];
    }

    PdfDocument& doc_;
    const PdfContentOptions& o_;
    PdfContentReport& report_;
    GraphicsState gs_;
    std::vector<GraphicsState> stack_;
    double strokeScale_ = 1.0, fillScale_ = 1.0;
    Space strokeSpace_ = Space::Gray, fillSpace_ = Space::Gray;
    int32_t cap_ = 0x200, join_ = 0x2000;
    std::vector<PointD> path_;
    std::vector<uint8_t> kinds_;
    size_t subStart_ = 0, previousSubStart_ = 0;
    bool pathCut_ = false;
    bool overflowShown_ = false;
    bool failed_ = false;
    std::set<int64_t> drawing_; // forms being drawn
};

} // namespace

int InterpretPdfContent(PdfDocument& doc, std::string_view content, const PdfObject& resources,
                        const PdfContentOptions& options, PdfContentReport* report) {
    PdfContentReport local;
    PdfContentReport& r = report ? *report : local;
    r = PdfContentReport{};
    if (!VectorWorkFileOpen()) return -1;
    const VectorDrawingStateRecord keptState = VectorDrawingState;
    const int32_t keptIndex = PixelAccess.ActiveColorIndex;
    const platform::gdi::ColorRef keptColour = PixelAccess.ActiveColor24;
    const double keptCounter = VectorStore.VectorGroupCounter;
    const int32_t keptGroup = VectorStore.VectorGroupId;
    VectorDrawingState.VectorFileLoading = 1;
    VectorDrawingState.VectorPenWidth = 0;
    VectorDrawingState.VectorPenEndCap = 0x200;
    VectorDrawingState.VectorPenJoin = 0x2000;
    VectorDrawingState.VectorDashPattern = {};
    VectorDrawingState.VectorArrowSize = 0;
    SeekVectorWorkFileEnd();
    BeginVectorAppendRun();
    Interpreter interpreter(doc, options, r);
    bool ok = interpreter.Run(content, resources, 0);
    interpreter.Finish();
    if (!FinishVectorAppendRun()) ok = false;
    VectorDrawingState = keptState;
    PixelAccess.ActiveColorIndex = keptIndex;
    PixelAccess.ActiveColor24 = keptColour;
    if (!ok) {
        VectorStore.VectorGroupCounter = keptCounter;
        VectorStore.VectorGroupId = keptGroup;
        r.records = 0;
        return -1;
    }
    return 0;
}

int InterpretPdfPage(PdfDocument& doc, size_t pageIndex, const PdfContentOptions& options, PdfContentReport* report,
                     std::string* message) {
    const std::vector<PdfPage>& pages = doc.Pages();
    if (pageIndex >= pages.size()) {
        if (message) *message = "The page does not exist";
        return -2;
    }
    const PdfPage& page = pages[pageIndex];
    const PdfObject contents = doc.Lookup(page.dict, "Contents");
    std::vector<PdfObject> streams;
    if (contents.type == PdfType::Stream) {
        streams.push_back(contents);
    } else if (contents.type == PdfType::Array && contents.array) {
        for (const PdfObject& item : *contents.array)
            streams.push_back(doc.Resolve(item));
    }
    std::string joined;
    for (const PdfObject& s : streams) {
        if (s.type != PdfType::Stream) continue;
        std::string part;
        if (doc.DecodeStream(s, kMaxContentBytes - std::min(joined.size(), kMaxContentBytes), part) < 0) {
            if (message) *message = "The page content cannot be decoded";
            return -2;
        }
        joined += part;
        joined += '\n'; // a token never runs from one stream into the next
        if (joined.size() >= kMaxContentBytes) break;
    }
    return InterpretPdfContent(doc, joined, page.resources, options, report);
}

} // namespace pdf
