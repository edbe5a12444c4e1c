// Content-stream operators for the drawing, written through the shared drawing walk.
#include "pdf/pdf_vector_content.h"

#include "core/geometry/primitives.h"
#include "core/vector_store/vector_record.h"
#include "pdf/pdf_writer.h"
#include "vector_formats/drawing_walk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace pdf {

namespace {

namespace gdi = platform::gdi;

// What was last written into the stream; starts as PDF's initial graphics state.
struct PenCache {
    gdi::ColorRef stroke = 0;
    gdi::ColorRef fill = 0;
    double width = 1.0;
    int style = kPenSolid;
    std::vector<double> pattern;
    int32_t cap = 0x200;  // flat: PDF's butt cap
    int32_t join = 0x2000; // mitre
    double textAngle = 0;
};

class PdfSink : public DrawingSink {
  public:
    PdfSink(const PdfContentGeometry& g, std::string& out) : g_(g), out_(out) {}

    // Every record brings its own cap, join and dash pattern; a record without a pattern is drawn
    // without one rather than with the pattern of the record before it.
    void BeginEntity(const VectorRecord& r) override {
        cap_ = r.endCap;
        join_ = r.join;
        pattern_.clear();
        const int n = std::clamp<int32_t>(r.dashCount, 0, int32_t(r.dashValues.size()));
        for (int i = 0; i < n; ++i)
            pattern_.push_back(double(r.dashValues[size_t(i)]));
        // Readers refuse a negative length and an all-zero array; such a record keeps its type's dash.
        double sum = 0;
        for (double v : pattern_) {
            if (v < 0) sum = -1e300;
            sum += v;
        }
        if (!(sum > 0)) pattern_.clear();
    }
    void Select(const DrawPen& pen, const DrawBrush& brush) override {
        pen_ = pen;
        brush_ = brush;
    }
    void Line(PointD a, PointD b) override {
        State();
        Move(a), LineTo(b);
        out_ += "S\n";
    }
    void Cross(PointD p) override {
        Line({p.x - 3, p.y}, {p.x + 3, p.y});
        Line({p.x, p.y - 3}, {p.x, p.y + 3});
    }
    void Polyline(const std::vector<PointD>& points) override {
        if (points.empty()) return;
        State();
        Move(points[0]);
        for (size_t i = 1; i < points.size(); ++i)
            LineTo(points[i]);
        out_ += "S\n";
    }
    void Polygon(const std::vector<PointD>& points) override {
        if (points.empty()) return;
        State();
        Move(points[0]);
        for (size_t i = 1; i < points.size(); ++i)
            LineTo(points[i]);
        out_ += brush_.none ? "s\n" : "b\n";
    }
    void SolidPolygon(const std::vector<PointD>& points, const std::vector<uint32_t>& rings, bool multiRing,
                      bool winding) override {
        if (points.empty()) return;
        State();
        size_t at = 0;
        std::vector<uint32_t> sizes = rings;
        if (!multiRing || sizes.empty()) sizes = {uint32_t(points.size())};
        for (uint32_t n : sizes) {
            if (n == 0 || at + n > points.size()) break;
            const PointD first = points[at];
            Move(first);
            for (size_t i = at + 1; i < at + n; ++i)
                if (i + 1 == at + n || Differs(points[i], points[i - 1])) LineTo(points[i]);
            if (Differs(points[at + n - 1], first)) LineTo(first);
            at += n;
        }
        out_ += brush_.none ? "s\n" : multiRing ? (winding ? "b\n" : "b*\n") : "b\n";
    }
    void Circle(double left, double top, double right) override {
        State();
        const double r = (right - left) / 2, cx = left + r, cy = top + r, k = r * 0.5522847498;
        const double bottom = top + (right - left);
        Move({cx, top});
        Curve({cx + k, top}, {right, cy - k}, {right, cy});
        Curve({right, cy + k}, {cx + k, bottom}, {cx, bottom});
        Curve({cx - k, bottom}, {left, cy + k}, {left, cy});
        Curve({left, cy - k}, {cx - k, top}, {cx, top});
        out_ += brush_.none ? "s\n" : "b\n";
    }
    void Bezier(const PointD c[4]) override {
        State();
        Move(c[0]);
        Curve(c[1], c[2], c[3]);
        out_ += "S\n";
    }
    void PolyBezier(const std::vector<PointD>& points, bool solid, bool winding) override {
        if (points.empty()) return;
        State();
        Move(points[0]);
        for (size_t i = 1; i + 2 < points.size(); i += 3)
            Curve(points[i], points[i + 1], points[i + 2]);
        out_ += solid ? (winding ? "b\n" : "b*\n") : "s\n";
    }
    void Arc(PointD centre, double radius, PointD start, PointD end) override {
        if (radius <= 0) return;
        // Sixteen steps of the arc, each an exact-tangent cubic: t = 0 is the end, t = 1 the start.
        PointD p[17];
        for (int i = 0; i <= 16; ++i)
            if (GetArcPointAt(centre.x, centre.y, radius, start.x, start.y, end.x, end.y, &p[i].x, &p[i].y,
                              i / 16.0) != 0)
                return;
        State();
        Move(p[0]);
        for (int i = 0; i < 16; ++i) {
            const PointD a = p[i], b = p[i + 1];
            const double ax = a.x - centre.x, ay = a.y - centre.y, bx = b.x - centre.x, by = b.y - centre.y;
            const double cross = ax * by - ay * bx, dot = ax * bx + ay * by;
            const double theta = std::atan2(cross, dot);
            const double k = 4.0 / 3.0 * std::tan(theta / 4);
            Curve({a.x - k * ay, a.y + k * ax}, {b.x + k * by, b.y - k * bx}, b);
        }
        out_ += "S\n";
    }
    void Text(const TextStringRecord& t, const std::string& bytes, const TextFontRecord&,
              gdi::ColorRef colour) override {
        if (!inText_) {
            out_ += "BT\n";
            inText_ = true;
            cache_.textAngle = 0;
        }
        Colours(colour, colour);
        out_ += "/F1 " + PdfNumber(std::fabs(t.Height) * 72 / g_.xDpi) + " Tf\r";
        std::string text;
        for (char c : bytes) {
            if (c == '\0') break;
            text.push_back(c == '\\' ? '?' : c == '(' ? '[' : c == ')' ? ']' : c);
        }
        const long escapement = std::lround(std::clamp(t.Angle, -1e9, 1e9));
        const double a = (escapement == 0 || std::labs(escapement) == 3600) ? 0 : -escapement * 0.1;
        if (a != cache_.textAngle) out_ += "ET\rBT\r";
        const double x = t.BoxLeft * 72 / g_.xDpi, y = (g_.rasterHeight - t.OriginY) * 72 / g_.yDpi;
        char line[256];
        if (a != 0) {
            const double d = 0.01745329251994278;
            std::snprintf(line, sizeof line, "%f %f %f %f ", std::sin((a + 90) * d), std::sin((a + 180) * d),
                          std::sin(a * d), std::sin((a + 90) * d));
            out_ += line;
            out_ += PdfNumber(x) + " " + PdfNumber(y) + " Tm (" + text + ") Tj\n\n";
        } else {
            out_ += "1 0 0 1 " + PdfNumber(x) + " " + PdfNumber(y) + " Tm (" + text + ") Tj\n\n";
        }
        cache_.textAngle = a;
    }

    void Finish() {
        if (inText_) out_ += "ET\n";
    }
    // The start state for the first pen: red, width 1, solid.
    void Start() {
        cap_ = VectorDrawingState.VectorPenEndCap;
        join_ = VectorDrawingState.VectorPenJoin;
        pattern_.clear();
        pen_ = DrawPen{};
        brush_ = DrawBrush{};
        brush_.none = true;
        State();
    }

  private:
    static bool Differs(PointD a, PointD b) {
        return std::fabs(a.x - b.x) >= 1e-7 || std::fabs(a.y - b.y) >= 1e-7;
    }
    std::string X(double x) const { return PdfNumber(x * 72 / g_.xDpi); }
    std::string Y(double y) const { return PdfNumber((g_.rasterHeight - y) * 72 / g_.yDpi); }
    void Move(PointD p) { out_ += X(p.x) + " " + Y(p.y) + " m\n"; }
    void LineTo(PointD p) { out_ += X(p.x) + " " + Y(p.y) + " l\n"; }
    void Curve(PointD a, PointD b, PointD c) {
        out_ += X(a.x) + " " + Y(a.y) + " " + X(b.x) + " " + Y(b.y) + " " + X(c.x) + " " + Y(c.y) + " c\n";
    }
    static std::string ColourText(gdi::ColorRef c, bool stroke) {
        const int r = gdi::GetRValue(c), g = gdi::GetGValue(c), b = gdi::GetBValue(c);
        char text[80];
        if (r == 0 && g == 0 && b == 0) return stroke ? "0 G\n" : "0 g\n";
        if (r == 255 && g == 255 && b == 255) return stroke ? "1 G\n" : "1 g\n";
        const double f = 0.00392156862745098;
        if (r == g && g == b)
            std::snprintf(text, sizeof text, stroke ? "%.3f G\n" : "%.3f g\n", r * f);
        else
            std::snprintf(text, sizeof text, stroke ? "%.3f %.3f %.3f RG\r" : "%.3f %.3f %.3f rg\r", r * f,
                          g * f, b * f);
        return text;
    }
    void Colours(gdi::ColorRef stroke, gdi::ColorRef fill) {
        if (stroke == cache_.stroke && fill == cache_.fill) return;
        out_ += ColourText(stroke, true);
        out_ += ColourText(fill, false);
        cache_.stroke = stroke;
        cache_.fill = fill;
    }
    void State() {
        // A hollow brush has no colour; the fill stays as it was, since such paths are only stroked.
        Colours(pen_.colour, brush_.none ? cache_.fill : brush_.colour);
        const double width = pen_.width < 1 ? 1.0 : double(pen_.width);
        if (width != cache_.width) {
            out_ += PdfNumber(width * 72 / g_.xDpi) + " w\n";
            cache_.width = width;
        }
        if (pen_.style != cache_.style || pattern_ != cache_.pattern) {
            auto px = [&](double v) { return PdfNumber(v * 72 / g_.xDpi); };
            // A pattern of its own counts only on the dashed types; one value is no pattern.
            if (pen_.style != kPenSolid && pattern_.size() == 1) {
                out_ += "[] 0.0 d\n";
            } else if (pen_.style != kPenSolid && pattern_.size() >= 2) {
                out_ += "[ ";
                for (double v : pattern_)
                    out_ += px(v) + " ";
                out_ += "] 0.0 d\n";
            } else switch (pen_.style) {
            case kPenDash:
                out_ += "[" + px(16) + " " + px(4) + "] 0.0 d\n";
                break;
            case kPenDashDot:
                out_ += "[" + px(16) + " " + px(4) + " " + px(4) + " " + px(4) + "] 0.0 d\n";
                break;
            case kPenDot:
                out_ += "[" + px(1) + " " + px(8) + " " + px(1) + " " + px(8) + "] 0.0 d\n";
                break;
            default:
                out_ += "[] 0.0 d\n";
                break;
            }
            cache_.style = pen_.style;
            cache_.pattern = pattern_;
        }
        if (cap_ != cache_.cap) {
            out_ += cap_ == 0 ? "1 J\n" : cap_ == 0x100 ? "2 J\n" : "0 J\n";
            cache_.cap = cap_;
        }
        if (join_ != cache_.join) {
            out_ += join_ == 0 ? "1 j\n" : join_ == 0x1000 ? "2 j\n" : "0 j\n";
            cache_.join = join_;
        }
    }

    const PdfContentGeometry& g_;
    std::string& out_;
    DrawPen pen_;
    DrawBrush brush_;
    PenCache cache_;
    int32_t cap_ = 0x200, join_ = 0x2000;
    std::vector<double> pattern_;
    bool inText_ = false;
};

} // namespace

int RenderPdfVectorContent(const PdfContentGeometry& geometry, std::string& content) {
    content.clear();
    PdfSink sink(geometry, content);
    sink.Start();
    content += "q\r";
    DrawingWalkOptions o;
    o.x0 = std::min(geometry.x0, geometry.x1), o.x1 = std::max(geometry.x0, geometry.x1);
    o.y0 = std::min(geometry.y0, geometry.y1), o.y1 = std::max(geometry.y0, geometry.y1);
    o.typeColours = geometry.typeColours;
    o.kestrelMode = geometry.kestrelMode;
    o.ringLimit = 512;
    if (WalkDrawing(sink, o) != 0) return -1;
    sink.Finish();
    content += "Q\r";
    return 0;
}

} // namespace pdf
