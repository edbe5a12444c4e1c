// The SVG writer: the prolog and the one group, an element per entity with the stroke and fill of
// the view's pens, the text strings last; SVGZ through a temporary file and one zlib stream.
#include "vector_formats/svg_writer.h"

#include "core/compression/stream_compression.h"
#include "core/raster/raster_save_types.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/system/paths.h"
#include "platform/text/text.h"
#include "platform/ui/window.h"
#include "resources/command_ids.h"
#include "services/services.h"
#include "vector_formats/drawing_walk.h"
#include "vector_formats/dxf_output.h"
#include "vector_formats/dxf_writers.h"
#include "vector_formats/state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>

namespace gdi = platform::gdi;

namespace {

unsigned ToRrggbb(gdi::ColorRef c) {
    return (unsigned(gdi::GetRValue(c)) << 16) | (unsigned(gdi::GetGValue(c)) << 8) | gdi::GetBValue(c);
}

// "%g": six significant digits.
void G(std::string& out, double v) {
    char text[48];
    if (v == 0.0) v = 0.0;
    if (!std::isfinite(v)) {
        out.append(text, size_t(std::snprintf(text, sizeof text, "%g", v)));
        return;
    }
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
    out.append(text, size_t(r.ptr - text));
}
void I(std::string& out, long long v) {
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, v);
    out.append(text, size_t(r.ptr - text));
}

// A record's own pattern goes before its type's default, as the view draws it.
std::string DashArray(int style, const VectorRecord& entity) {
    if (style != kPenDash && style != kPenDashDot && style != kPenDot) return "";
    if (entity.dashCount > 0) {
        std::string text = " stroke-dasharray=\"";
        for (int i = 0; i < std::min(entity.dashCount, 8); ++i) {
            if (i > 0) text += ", ";
            // A zero length would stop the pattern.
            text += std::to_string(std::max(1, std::abs(entity.dashValues[size_t(i)])));
        }
        return text + "\"";
    }
    switch (style) {
    case kPenDash:
        return " stroke-dasharray=\"16, 4\"";
    case kPenDashDot:
        return " stroke-dasharray=\"16, 4, 4, 4\"";
    default:
        return " stroke-dasharray=\"1, 8, 1, 8\"";
    }
}

class SvgSink : public DrawingSink {
  public:
    explicit SvgSink(DxfOutput& out) : out_(out) {}

    void BeginEntity(const VectorRecord& first) override { entity_ = first; }

    void Select(const DrawPen& pen, const DrawBrush& brush) override {
        pen_ = pen;
        brush_ = brush;
    }
    void Line(PointD a, PointD b) override {
        s_.clear();
        LineElement(a, b);
        Emit();
    }
    void Cross(PointD p) override {
        s_.clear();
        LineElement({p.x - 3, p.y}, {p.x + 3, p.y});
        LineElement({p.x, p.y - 3}, {p.x, p.y + 3});
        Emit();
    }
    void Polyline(const std::vector<PointD>& points) override {
        s_.clear();
        for (size_t i = 0; i + 1 < points.size(); ++i)
            LineElement(points[i], points[i + 1]);
        Emit();
    }
    void Polygon(const std::vector<PointD>& points) override {
        s_.clear();
        s_ += "<polygon points=\"\n";
        for (const PointD& p : points)
            Pair(p);
        if (points.front().x != points.back().x || points.front().y != points.back().y) Pair(points.front());
        Close(Fill());
        Emit();
    }
    void SolidPolygon(const std::vector<PointD>& points, const std::vector<uint32_t>& rings, bool multiRing,
                      bool winding) override {
        s_.clear();
        auto differs = [](PointD a, PointD b) { return std::fabs(a.x - b.x) >= 1e-7 || std::fabs(a.y - b.y) >= 1e-7; };
        if (!multiRing) {
            const size_t n = rings[0];
            s_ += "<polygon points=\"\n";
            for (size_t i = 1; i < n; ++i)
                Pair(points[i]);
            if (differs(points[0], points[n - 1])) Pair(points[0]);
            Close(Fill());
            Emit();
            return;
        }
        // One path of every ring, filled even-odd (winding when the record says so): a hole shows
        // what lies below it, where a ring painted in the paper's colour would cover it.
        size_t first = 0;
        s_ += "<path d=\"";
        for (size_t k = 0; k < rings.size(); ++k) {
            const size_t n = rings[k];
            const PointD* ring = points.data() + first;
            s_ += 'M';
            Pair(ring[0]);
            s_ += 'L';
            for (size_t i = 1; i < n; ++i)
                if (i == n - 1 || differs(ring[i], ring[i - 1])) Pair(ring[i]);
            s_ += "Z ";
            first += n;
        }
        s_ += "\" fill-rule=\"";
        s_ += winding ? "nonzero" : "evenodd";
        Close(Fill());
        Emit();
    }
    void Circle(double left, double top, double right) override {
        const double side = right - left;
        if (side < 3 || side > 32766) return;
        const double r = side / 2;
        if (!shape_.empty() && WriteSvgColor(ToRrggbb(pen_.colour)) == shapeColour_ &&
            Inside(shapeOuter_.data(), shapeOuter_.size(), {left + r, top + r})) {
            CircleSubpath(left, top, right); // a hole of the shape being gathered (a bolt hole in a plate)
            return;
        }
        s_.clear();
        s_ += "<circle cx=\"", G(s_, left + r), s_ += "\" cy=\"", G(s_, top + r), s_ += "\" r=\"", G(s_, r);
        s_ += "\" fill=\"" + Fill() + "\" stroke=\"#" + WriteSvgColor(ToRrggbb(pen_.colour)) + "\" stroke-width=\"";
        G(s_, Width());
        s_ += "\"/>\n";
        Emit();
    }
    void ShapeCircle(double left, double top, double right) override {
        const double side = right - left;
        if (side < 3 || side > 32766) return;
        FlushShape();
        const double r = side / 2;
        for (int k = 0; k < 64; ++k) {
            const double a = k * std::numbers::pi / 32;
            shapeOuter_.push_back({left + r + r * std::cos(a), top + r + r * std::sin(a)});
        }
        shapeColour_ = WriteSvgColor(ToRrggbb(pen_.colour));
        CircleSubpath(left, top, right);
    }
    void Bezier(const PointD c[4]) override {
        s_.clear();
        s_ += "<path d=\"M", G(s_, c[0].x), s_ += ' ', G(s_, c[0].y);
        s_ += " C", G(s_, c[1].x), s_ += ' ', G(s_, c[1].y), s_ += ' ', G(s_, c[2].x), s_ += ' ', G(s_, c[2].y);
        s_ += ' ', G(s_, c[3].x), s_ += ' ', G(s_, c[3].y);
        s_ += "\" fill=\"none\" stroke=\"#" + WriteSvgColor(ToRrggbb(pen_.colour)) + "\" stroke-width=\"";
        G(s_, Width());
        s_ += "\"/>\n";
        Emit();
    }
    void PolyBezier(const std::vector<PointD>& p, bool solid, bool) override {
        const bool closed = !solid && p.size() >= 7 && std::fabs(p.front().x - p.back().x) < 1e-6 &&
                            std::fabs(p.front().y - p.back().y) < 1e-6;
        if (closed) {
            // A closed curve is a shape's contour; the ones that follow it inside it are its holes
            // (and the islands in them), one path filled even-odd.
            const std::string colour = WriteSvgColor(ToRrggbb(pen_.colour));
            // Traced contours do not cross, so one point inside is enough; a curve fitted a little
            // wide can take another of its points over the outside.
            const bool inShape = !shape_.empty() && colour == shapeColour_ &&
                                 (Inside(shapeOuter_.data(), shapeOuter_.size(), p[0]) ||
                                  Inside(shapeOuter_.data(), shapeOuter_.size(), p[p.size() / 2]));
            if (!inShape) {
                FlushShape();
                // The curve itself, not its control points: a long piece's controls stand well
                // off the curve and would leave a hole near it outside.
                shapeOuter_.clear();
                for (size_t i = 0; i + 3 < p.size(); i += 3)
                    for (int k = 0; k < 8; ++k) {
                        const double t = k / 8.0, u = 1 - t;
                        shapeOuter_.push_back({u * u * u * p[i].x + 3 * u * u * t * p[i + 1].x + 3 * u * t * t * p[i + 2].x +
                                                   t * t * t * p[i + 3].x,
                                               u * u * u * p[i].y + 3 * u * u * t * p[i + 1].y + 3 * u * t * t * p[i + 2].y +
                                                   t * t * t * p[i + 3].y});
                    }
                shapeColour_ = colour;
            }
            std::string& d = shape_;
            d += "M ", G(d, p[0].x), d += ' ', G(d, p[0].y), d += '\n';
            for (size_t i = 1; i + 2 < p.size(); i += 3) {
                d += " C ";
                for (size_t k = 0; k < 3; ++k) {
                    if (k) d += ' ';
                    G(d, p[i + k].x), d += ' ', G(d, p[i + k].y);
                }
                d += '\n';
            }
            d += " Z\n";
            return;
        }
        s_.clear();
        s_ += "<path d=\"M ", G(s_, p[0].x), s_ += ' ', G(s_, p[0].y), s_ += '\n';
        for (size_t i = 1; i + 2 < p.size(); i += 3) {
            s_ += " C ";
            for (size_t k = 0; k < 3; ++k) {
                if (k) s_ += ' ';
                G(s_, p[i + k].x), s_ += ' ', G(s_, p[i + k].y);
            }
            s_ += '\n';
        }
        s_ += " \" fill=\"" + Fill() + "\" stroke=\"#" + WriteSvgColor(ToRrggbb(pen_.colour)) + "\" stroke-width=\"";
        G(s_, Width());
        s_ += "\"/>\n";
        Emit();
    }
    void CircleSubpath(double left, double top, double right) {
        const double r = (right - left) / 2;
        std::string& d = shape_;
        d += "M ", G(d, left), d += ' ', G(d, top + r), d += " A ", G(d, r), d += ' ', G(d, r);
        d += " 0 1 0 ", G(d, right), d += ' ', G(d, top + r), d += " A ", G(d, r), d += ' ', G(d, r);
        d += " 0 1 0 ", G(d, left), d += ' ', G(d, top + r), d += " Z\n";
    }
    // Writes the shape being gathered, if any.
    void FlushShape() {
        if (shape_.empty()) return;
        out_.Raw("<path d=\"" + shape_ + "\" fill=\"#" + shapeColour_ + "\" fill-rule=\"evenodd\" stroke=\"none\"/>\n");
        shape_.clear();
        shapeOuter_.clear();
    }
    void Arc(PointD c, double radius, PointD start, PointD end) override {
        s_.clear();
        if (start.x + start.y + end.x + end.y == 0.0) {
            // All four end values 0 stand for the whole circle, which an arc path cannot draw.
            s_ += "<circle cx=\"", G(s_, c.x), s_ += "\" cy=\"", G(s_, c.y), s_ += "\" r=\"", G(s_, radius);
            s_ += "\" fill=\"none\" stroke=\"#" + WriteSvgColor(ToRrggbb(pen_.colour)) + "\" stroke-width=\"";
            G(s_, Width());
            s_ += "\"/>\n";
            Emit();
            return;
        }
        const double as = std::atan2(start.y - c.y, start.x - c.x) * 180.0 / std::numbers::pi;
        const double ae = std::atan2(end.y - c.y, end.x - c.x) * 180.0 / std::numbers::pi;
        double sweep = std::fmod(as - ae, 360.0);
        if (sweep < 0) sweep += 360.0;
        s_ += "<path d=\"M", G(s_, start.x), s_ += ' ', G(s_, start.y), s_ += " A", G(s_, radius), s_ += ' ';
        G(s_, radius);
        s_ += sweep > 180.0 ? " 0 1 0 " : " 0 0 0 ";
        G(s_, end.x), s_ += ' ', G(s_, end.y);
        s_ += "\" fill=\"none\" stroke=\"#" + WriteSvgColor(ToRrggbb(pen_.colour)) + "\" stroke-width=\"";
        G(s_, Width());
        s_ += "\"/>\n";
        Emit();
    }
    void Text(const TextStringRecord& t, const std::string& text, const TextFontRecord& font,
              gdi::ColorRef colour) override {
        std::string face = font.FaceName;
        while (!face.empty() && face.back() == ' ')
            face.pop_back();
        s_.clear();
        s_ += "<text x=\"", G(s_, t.BoxLeft), s_ += "\" y=\"", G(s_, t.OriginY);
        s_ += "\" font-family=\"" + SvgEscapedText(face) + "\" font-size=\"";
        I(s_, static_cast<long long>(std::trunc(std::clamp(t.Height, -1e9, 1e9))));
        s_ += "\" font-weight=\"", I(s_, font.Weight);
        s_ += "\" fill=\"#" + WriteSvgColor(ToRrggbb(colour)) + "\" stroke-width=\"0\"";
        const long long e = static_cast<long long>(std::trunc(std::clamp(t.Angle, -1e9, 1e9)));
        if (e != 0) {
            s_ += " transform=\"rotate(", I(s_, -e / 10), s_ += ", ", G(s_, t.BoxLeft), s_ += ", ";
            G(s_, t.OriginY), s_ += ")\"";
        }
        if (font.Italic != 0) s_ += " font-style=\"italic\"";
        s_ += " >" + SvgEscapedText(text) + "</text>\n";
        Emit();
    }

  private:
    double Width() const { return pen_.width >= 0.5 ? pen_.width : 0.5; }
    std::string Fill() const { return brush_.none ? std::string("none") : "#" + WriteSvgColor(ToRrggbb(brush_.colour)); }
    void Pair(PointD p) { G(s_, p.x), s_ += ' ', G(s_, p.y), s_ += ' '; }
    void Close(const std::string& fill) {
        s_ += "\" fill=\"" + fill + "\" stroke=\"#" + WriteSvgColor(ToRrggbb(pen_.colour)) + "\" stroke-width=\"";
        G(s_, Width());
        s_ += "\"/>\n";
    }
    void LineElement(PointD a, PointD b) {
        s_ += "<line x1=\"", G(s_, a.x), s_ += "\" y1=\"", G(s_, a.y), s_ += "\" x2=\"", G(s_, b.x);
        s_ += "\" y2=\"", G(s_, b.y), s_ += "\" stroke=\"#";
        s_ += WriteSvgColor(ToRrggbb(pen_.colour));
        s_ += "\" stroke-width=\"", G(s_, Width()), s_ += '"';
        s_ += DashArray(pen_.style, entity_);
        s_ += "/>\n";
    }
    // Even-odd crossing count of a horizontal ray towards +x.
    static bool Inside(const PointD* ring, size_t n, PointD p) {
        bool inside = false;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const PointD a = ring[j], b = ring[i];
            if ((a.y <= p.y && p.y < b.y) || (b.y <= p.y && p.y < a.y))
                if (a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x) > p.x) inside = !inside;
        }
        return inside;
    }
    void Emit() {
        FlushShape();
        out_.Raw(s_);
    }

    DxfOutput& out_;
    std::string s_;
    VectorRecord entity_;
    std::string shape_; // the path data of the shape being gathered
    std::vector<PointD> shapeOuter_;
    std::string shapeColour_;
    DrawPen pen_;
    DrawBrush brush_;
};

// The raster beside the drawing as a PNG of the raster's name: written when no file of that name
// is there, and linked either way.
std::string AttachedRasterPath() {
    RasterDocumentNamesState& names = RasterDocumentNames;
    std::string raster = names.RasterFileName;
    // The stem rule, not the first dot: a dot in a folder's name ("scans.v1/plan.tif") must not
    // send the picture, and the raster save that makes it, into another folder.
    const size_t dot = platform::system::ExtensionDot(raster);
    if (dot == std::string::npos) return raster;
    raster = raster.substr(0, dot) + ".png";
    std::string title = names.RasterFileTitle;
    if (const size_t t = platform::system::ExtensionDot(title); t != std::string::npos)
        title = title.substr(0, t) + ".png";
    const std::string& vectorName = VectorFile.VectorFileName;
    const size_t at = VectorFile.VectorFileTitle.empty() ? std::string::npos : vectorName.find(VectorFile.VectorFileTitle);
    if (at != std::string::npos) raster = vectorName.substr(0, at) + title;
    names.RasterFileName = raster;
    names.RasterFileTitle = title;
    std::error_code ec;
    if (!std::filesystem::exists(raster, ec)) {
        names.RasterTypeTag = "png";
        names.RasterSaveType = kRasterSavePng;
        if (Shell.MainWindowHandle)
            (void)platform::ui::SendMessage(Shell.MainWindowHandle, platform::ui::WM_COMMAND, SaveRasterCommand, 0);
    }
    return raster;
}

int WriteDocument(std::FILE* stream, platform::gdi::DcHandle, int x0, int y0, int x1, int y1) {
    DxfOutput out(stream);
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    const double dpi = WorkingRaster.RasterDpi[0];
    const double factor = dpi < 1 ? 0.005 : 1.0 / dpi;
    // The real size, not whole inches, so an import at physical size matches the scan.
    auto inches = [&](int pixels) { return pixels * factor; };
    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n\n";
    s += "<!--File generated by Morvanta-->\n\n";
    s += "<svg version=\"1.1\"\nbaseprofile=\"full\"\n";
    s += "xmlns=\"http://www.w3.org/2000/svg\"\n";
    s += "xmlns:xlink=\"http://www.w3.org/1999/xlink\"\n";
    s += "xmlns:ev=\"http://www.w3.org/2001/xml-events\"\n";
    s += "width=\"", G(s, inches(w)), s += "in\" height=\"", G(s, inches(h)), s += "in\" viewBox=\"0 0 ";
    I(s, w), s += ' ', I(s, h), s += "\">\n\n";
    if (SvgExportSettings.SvgAttachRaster == 1 && Shell.RasterOpen == 1) {
        const std::string raster = AttachedRasterPath();
        s += "<image x=\"0\" y=\"0\" width=\"", I(s, w), s += "\" height=\"", I(s, h);
        s += "\" xlink:href=\"" + SvgEscapedText(raster) + "\"/>\n\n";
    }
    s += "<g stroke=\"#000000\" stroke-width=\"1\">\n";
    out.Raw(s);

    DrawingWalkOptions o;
    o.x0 = x0, o.y0 = y0, o.x1 = x1, o.y1 = y1;
    o.includeWidths = SvgExportSettings.SvgIncludeLineWidths != 0;
    o.typeColours = ApplicationDefaults.ShowTypeColours != 0;
    o.polygonOutlines = SvgExportSettings.ViewPolygonOutlines != 0;
    o.kestrelMode = SvgExportSettings.KestrelMode != 0;
    o.ringLimit = 512;
    SvgSink sink(out);
    if (WalkDrawing(sink, o) != 0) return -1;
    sink.FlushShape();
    out.Raw("</g>\n</svg>");
    return out.Flush() ? 0 : -4;
}

} // namespace

std::string WriteSvgColor(unsigned rrggbb) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text(6, '0');
    for (int i = 5; i >= 0; --i, rrggbb >>= 4)
        text[size_t(i)] = kHex[rrggbb & 0xF];
    return text;
}

namespace {

// The length of the well-formed UTF-8 sequence at `at`, 0 when the bytes there are not one.
size_t Utf8SequenceAt(const std::string& bytes, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char b = byte(at);
    const size_t length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > bytes.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // No overlong forms, surrogates or code points past U+10FFFF.
    const unsigned char second = byte(at + 1);
    if ((b == 0xE0 && second < 0xA0) || (b == 0xED && second > 0x9F) || (b == 0xF0 && second < 0x90) ||
        (b == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6)), out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | (code >> 12)), out += char(0x80 | ((code >> 6) & 0x3F)), out += char(0x80 | (code & 0x3F));
    }
}

} // namespace

// Text bytes are Windows-1252 characters unless they are UTF-8 already (a DXF of a newer dialect):
// either way the document gets UTF-8, as its declaration says.
std::string SvgEscapedText(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() + 16);
    for (size_t at = 0; at < bytes.size(); ++at) {
        const unsigned char b = static_cast<unsigned char>(bytes[at]);
        if (const size_t length = b >= 0x80 ? Utf8SequenceAt(bytes, at) : 0; length > 0) {
            out.append(bytes, at, length);
            at += length - 1;
            continue;
        }
        switch (b) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
        case 147:
        case 148:
            out += "&quot;";
            break;
        case '\'':
        case 146:
            out += "&apos;";
            break;
        case 149:
            out += '*';
            break;
        case 150:
            out += '-';
            break;
        default:
            if (b >= 32 && b < 127)
                out += char(b);
            else if (b < 32 || b == 127)
                out += '?'; // no character reference to a control character is well-formed XML
            else if (const uint32_t code = platform::text::Windows1252CodePoint(b); code >= 0xA0)
                AppendUtf8(out, code);
            else
                out += '?'; // a byte the code page leaves out
        }
    }
    return out;
}

int WriteSvgFile(platform::gdi::DcHandle hdc, int x0, int y0, int x1, int y1) {
    if (!VectorWorkFileOpen() || VectorStream.VectorFileStream == nullptr) return 0;
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    ShowStatusMessage("Writing Vector File ..");
    int result = 0;
    if (platform::system::ToLowerAscii(VectorFile.VectorTypeTag) == "svgz") {
        // The plain document goes to an unnamed temporary file that the system removes.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> plain(std::tmpfile(), &std::fclose);
        if (!plain) {
            ShowMessage2("temp.svg", "File has not been opened", "File Error");
            return -1;
        }
        result = WriteDocument(plain.get(), hdc, x0, y0, x1, y1);
        if (result == 0) {
            std::rewind(plain.get());
            // An .svgz is a gzip file: a bare zlib stream is one no SVG viewer opens.
            result = DeflateFile(plain.get(), VectorStream.VectorFileStream, 6, DeflateWrapper::Gzip) == 0 ? 0 : -4;
        }
    } else {
        result = WriteDocument(VectorStream.VectorFileStream, hdc, x0, y0, x1, y1);
    }
    ShowProgressStep(0);
    return result;
}
