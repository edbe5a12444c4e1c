// The metafile writer: the shared drawing walk recorded through the metafile recorder, with the
// corner marks that make the picture span the export rectangle; a WMF whose coordinates would not
// fit 16 bits is recorded again at a coarser unit, never wrapped.
#include "vector_formats/metafile_writer.h"

#include "core/geometry/bezier.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/metafile.h"
#include "services/services.h"
#include "vector_formats/drawing_walk.h"
#include "vector_formats/dxf_writers.h"
#include "vector_formats/state.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace gdi = platform::gdi;

namespace {

// Units per inch of a recording at normal size. A WMF may be recorded again with fewer.
constexpr int kInch = 1440;

// NaN becomes 0 and out-of-range values stop at the limits, since casting either straight to
// int32_t is undefined: 5e9 gives 2147483647. Fractions are cut towards zero.
int32_t Saturate(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::clamp(v, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}

gdi::MetafilePenStyle PenStyle(int style) {
    switch (style) {
    case kPenDash:
        return gdi::kMetafilePenDash;
    case kPenDot:
        return gdi::kMetafilePenDot;
    case kPenDashDot:
        return gdi::kMetafilePenDashDot;
    default:
        return gdi::kMetafilePenSolid;
    }
}

// Turns the walk's drawing calls into metafile records. It remembers the pen, brush, fill mode and
// text colour last recorded and writes a record only on a change, so a sink belongs to one
// recorder; Record builds a new one each time.
class MetafileSink : public DrawingSink {
  public:
    MetafileSink(gdi::MetafileRecorder& rec, double dpi, int units, int bezierSegments)
        : rec_(rec), dpi_(dpi), units_(units), segments_(bezierSegments) {}

    gdi::MetafilePoint P(PointD p) const {
        return {Saturate(ToMetafileUnit(p.x, dpi_, units_)), Saturate(ToMetafileUnit(p.y, dpi_, units_))};
    }
    // Unlike P this does not round; Text truncates the result itself. A dpi below 1 leaves pixels
    // as they are, as ToMetafileUnit does.
    double Length(double pixels) const { return dpi_ < 1 ? pixels : pixels / dpi_ * units_; }

    void Select(const DrawPen& pen, const DrawBrush& brush) override {
        if (!havePen_ || !(pen == pen_)) {
            // The new pen is created and selected before the old one is deleted, because GDI does
            // not allow a selected pen to be deleted. The brush below follows the same order.
            const uint32_t made = rec_.CreatePen(PenStyle(pen.style), pen.width, pen.colour);
            rec_.SelectObject(made);
            if (havePen_) rec_.DeleteObject(penHandle_);
            penHandle_ = made;
            pen_ = pen;
            havePen_ = true;
        }
        if (!haveBrush_ || !(brush == brush_)) {
            // The null brush has no handle of its own. That is why both branches delete the old
            // brush only when it was a real one; brushHandle_ would otherwise name an object
            // already deleted.
            if (brush.none) {
                rec_.SelectNullBrush();
                if (haveBrush_ && !brush_.none) rec_.DeleteObject(brushHandle_);
            } else {
                const uint32_t made = rec_.CreateSolidBrush(brush.colour);
                rec_.SelectObject(made);
                if (haveBrush_ && !brush_.none) rec_.DeleteObject(brushHandle_);
                brushHandle_ = made;
            }
            brush_ = brush;
            haveBrush_ = true;
        }
    }
    void Line(PointD a, PointD b) override {
        const gdi::MetafilePoint pts[2] = {P(a), P(b)};
        rec_.Polyline(pts, 2);
    }
    void Cross(PointD p) override {
        // The arms are added after the conversion, so a cross reaches 3 metafile units each way at
        // any dpi.
        const gdi::MetafilePoint c = P(p);
        const gdi::MetafilePoint h[2] = {{c.x - 3, c.y}, {c.x + 3, c.y}};
        const gdi::MetafilePoint v[2] = {{c.x, c.y - 3}, {c.x, c.y + 3}};
        rec_.Polyline(h, 2);
        rec_.Polyline(v, 2);
    }
    void Polyline(const std::vector<PointD>& points) override {
        Convert(points);
        rec_.Polyline(buffer_.data(), buffer_.size());
    }
    void Polygon(const std::vector<PointD>& points) override {
        Convert(points);
        rec_.Polygon(buffer_.data(), buffer_.size());
    }
    void SolidPolygon(const std::vector<PointD>& points, const std::vector<uint32_t>& rings, bool multiRing,
                      bool winding) override {
        // The fill mode applies to the records after it, so it must go in before the polygon.
        FillMode(winding);
        Convert(points);
        // rings holds the number of points of each ring, laid end to end in points. A single ring
        // therefore takes its length from rings[0].
        if (!multiRing)
            rec_.Polygon(buffer_.data(), rings[0]);
        else
            rec_.PolyPolygon(buffer_.data(), rings.data(), rings.size());
    }
    void Circle(double left, double top, double right) override {
        const gdi::MetafilePoint a = P({left, top}), b = P({right, top});
        // The height is taken from the converted width, so rounding cannot turn the circle into an
        // ellipse: left 100 and right 300 at 144 dpi give 1000 and 3000, a side of 2000. Sides
        // under 3 or from 32767 up are not drawn.
        const int32_t side = b.x - a.x;
        if (side < 3 || side >= 32767) return;
        rec_.Ellipse(a.x, a.y, b.x, a.y + side);
    }
    void Bezier(const PointD c[4]) override {
        if (rec_.Kind() == gdi::MetafileKind::Emf) {
            const gdi::MetafilePoint pts[4] = {P(c[0]), P(c[1]), P(c[2]), P(c[3])};
            rec_.PolyBezier(pts, 4);
            return;
        }
        // For a WMF, Chords leaves the points in buffer_, and each neighbouring pair becomes a
        // polyline of its own.
        Chords(c);
        for (size_t i = 0; i + 1 < buffer_.size(); ++i)
            rec_.Polyline(&buffer_[i], 2);
    }
    void PolyBezier(const std::vector<PointD>& points, bool solid, bool winding) override {
        FillMode(winding);
        if (rec_.Kind() == gdi::MetafileKind::Emf) {
            Convert(points);
            // An EMF fills a curve only as a path, so the curve is collected between BeginPath and
            // EndPath and then stroked, or stroked and filled.
            rec_.BeginPath();
            rec_.PolyBezier(buffer_.data(), buffer_.size());
            rec_.EndPath();
            if (solid)
                rec_.StrokeAndFillPath();
            else
                rec_.StrokePath();
            return;
        }
        // A WMF has no curves or paths: the curve as chords, a filled one as a polygon of them.
        std::vector<gdi::MetafilePoint> all;
        // Neighbouring curves share a control point, so the step is 3: 4 points make one curve and
        // 7 make two.
        for (size_t i = 0; i + 3 < points.size(); i += 3) {
            Chords(&points[i]);
            // The first chord point of each later curve repeats the last one of the curve before
            // and is left out. Two curves of 10 chords give 21 points, not 22.
            all.insert(all.end(), buffer_.begin() + (all.empty() ? 0 : 1), buffer_.end());
        }
        if (solid)
            rec_.Polygon(all.data(), all.size());
        else
            rec_.Polyline(all.data(), all.size());
    }
    void Arc(PointD c, double r, PointD s, PointD e) override {
        auto degrees = [](double y, double x) {
            double a = std::atan2(y, x) * RadiansToDegrees;
            return a < 0 ? a + 360 : a;
        };
        double as = 360, ae = 0;
        if (s.x + s.y + e.x + e.y != 0.0) {
            as = degrees(s.y - c.y, s.x - c.x);
            ae = degrees(e.y - c.y, e.x - c.x);
            // The arc is drawn from e up to s by increasing angle. With s at 30 and e at 300, ae
            // becomes -60 and the steps cover 90 degrees instead of going the other way round.
            if (ae > as) ae -= 360;
        }
        gdi::MetafilePoint previous = P(e);
        for (int i = 1; i <= 16; ++i) {
            gdi::MetafilePoint next;
            // The last chord ends on s itself and the first starts on e, so cosine and sine
            // rounding leaves no gap where other lines meet the arc.
            if (i == 16) {
                next = P(s);
            } else {
                const double a = (ae + i / 16.0 * (as - ae)) * DegreesToRadians;
                next = P({c.x + r * std::cos(a), c.y + r * std::sin(a)});
            }
            const gdi::MetafilePoint pts[2] = {previous, next};
            rec_.Polyline(pts, 2);
            previous = next;
        }
    }
    void Text(const TextStringRecord& t, const std::string& text, const TextFontRecord& font,
              gdi::ColorRef colour) override {
        // These modes hold for the rest of the recording, so they are written once, before the
        // first text.
        if (!textModes_) {
            rec_.SetTextAlign(gdi::kMetafileAlignBottomLeft);
            rec_.SetBackgroundMode(gdi::kMetafileBackgroundTransparent);
            rec_.SetRop2(gdi::kMetafileRopCopyPen);
            textModes_ = true;
        }
        if (!haveTextColour_ || colour != textColour_) {
            rec_.SetTextColor(colour);
            textColour_ = colour;
            haveTextColour_ = true;
        }
        gdi::MetafileFont f;
        // In GDI a negative height asks for the character height, not the cell height with its
        // leading. A Height of 20 at 144 dpi gives -200.
        f.height = -Saturate(std::trunc(Length(t.Height)));
        // Both angles are in tenths of a degree and kept equal, so the characters turn with their
        // baseline.
        f.escapement = f.orientation = Saturate(std::trunc(t.Angle));
        f.weight = font.Weight;
        f.italic = font.Italic, f.underline = font.Underline, f.strikeOut = font.StrikeOut;
        f.charSet = font.CharSet;
        f.clipPrecision = gdi::kMetafileClipLhAngles;
        f.faceName = font.FaceName;
        // Trailing spaces would become part of the face name and keep it from matching an
        // installed font.
        while (!f.faceName.empty() && f.faceName.back() == ' ')
            f.faceName.pop_back();
        const uint32_t handle = rec_.CreateFont(f);
        rec_.SelectObject(handle);
        const gdi::MetafilePoint at = P({t.BoxLeft, t.OriginY});
        rec_.TextOut(at.x, at.y, text);
        rec_.DeleteObject(handle);
    }

  private:
    void Convert(const std::vector<PointD>& points) {
        buffer_.resize(points.size());
        for (size_t i = 0; i < points.size(); ++i)
            buffer_[i] = P(points[i]);
    }
    // The result is in buffer_, which the next Convert or Chords overwrites, so callers must
    // record or copy it first.
    void Chords(const PointD c[4]) {
        BezierD curve{{c[0], c[1], c[2], c[3]}};
        chordPoints_.resize(size_t(segments_) + 1);
        CollectBezierChordPoints(&curve, segments_, chordPoints_.data());
        Convert(chordPoints_);
    }
    void FillMode(bool winding) {
        const int mode = winding ? gdi::kMetafileFillWinding : gdi::kMetafileFillAlternate;
        if (mode == fillMode_) return;
        rec_.SetPolyFillMode(mode);
        fillMode_ = mode;
    }

    // Held by reference: the recorder must outlive the sink.
    gdi::MetafileRecorder& rec_;
    double dpi_;
    int units_;
    int segments_;
    std::vector<gdi::MetafilePoint> buffer_;
    std::vector<PointD> chordPoints_;
    DrawPen pen_;
    DrawBrush brush_;
    // penHandle_ means something only once havePen_ is set, and brushHandle_ only while the
    // current brush is not the null one.
    uint32_t penHandle_ = 0, brushHandle_ = 0;
    bool havePen_ = false, haveBrush_ = false;
    int fillMode_ = 0;
    bool textModes_ = false;
    bool haveTextColour_ = false;
    gdi::ColorRef textColour_ = 0;
};

// One recording of the whole picture at units per inch; -1 when the text store could not be read.
int Record(gdi::MetafileRecorder& rec, int x0, int y0, int x1, int y1, int units, double dpi) {
    const int32_t ox = Saturate(ToMetafileUnit(x0, dpi, units)), oy = Saturate(ToMetafileUnit(y0, dpi, units));
    // Both corners belong to the picture, hence the 1: pixels 0 to 99 are 100 pixels, which at 100
    // dpi and 1440 units make a width of 1440.
    const int32_t w = Saturate(ToMetafileUnit(x1 - x0 + 1, dpi, units));
    const int32_t h = Saturate(ToMetafileUnit(y1 - y0 + 1, dpi, units));
    rec.SetAnisotropicWindow(ox, oy, w, h);
    rec.SetRop2(gdi::kMetafileRopCopyPen);
    MetafileSink sink(rec, dpi, units, std::clamp(DxfExportSettings.BezierSegments, 4, 200));
    // Selects a pen and a null brush before the walk, so the corner marks have a pen even when the
    // walk draws nothing.
    sink.Select(DrawPen{kPenSolid, 0, gdi::Rgb(255, 0, 0)}, DrawBrush{true, 0});

    DrawingWalkOptions o;
    o.x0 = x0, o.y0 = y0, o.x1 = x1, o.y1 = y1;
    o.includeWidths = true;
    o.typeColours = ApplicationDefaults.ShowTypeColours != 0;
    o.polygonOutlines = SvgExportSettings.ViewPolygonOutlines != 0;
    o.kestrelMode = SvgExportSettings.KestrelMode != 0;
    o.drawTemplates = true;
    o.ringLimit = 32;
    // The records first, then the corner marks, then the texts: the walk takes the texts last, so
    // the marks go in through a sink that adds them before the first text.
    struct CornerSink : DrawingSink {
        MetafileSink& inner;
        gdi::MetafilePoint a, b;
        bool marked = false;
        CornerSink(MetafileSink& s, gdi::MetafilePoint p, gdi::MetafilePoint q) : inner(s), a(p), b(q) {}
        // Called before each text and once more after the walk. The flag lets only the first call
        // record, and the last one serves a drawing without texts.
        void Mark(gdi::MetafileRecorder& rec) {
            if (marked) return;
            marked = true;
            const gdi::MetafilePoint first[2] = {a, a}, second[2] = {b, b};
            rec.Polyline(first, 2);
            rec.Polyline(second, 2);
        }
        gdi::MetafileRecorder* rec = nullptr;
        // From here on the calls pass straight to the inner sink, which alone tracks the
        // recorder's state; only Text does more.
        void Select(const DrawPen& p, const DrawBrush& br) override { inner.Select(p, br); }
        void Line(PointD p, PointD q) override { inner.Line(p, q); }
        void Cross(PointD p) override { inner.Cross(p); }
        void Polyline(const std::vector<PointD>& p) override { inner.Polyline(p); }
        void Polygon(const std::vector<PointD>& p) override { inner.Polygon(p); }
        void SolidPolygon(const std::vector<PointD>& p, const std::vector<uint32_t>& r, bool m, bool w) override {
            inner.SolidPolygon(p, r, m, w);
        }
        void Circle(double l, double t, double r) override { inner.Circle(l, t, r); }
        void Bezier(const PointD c[4]) override { inner.Bezier(c); }
        void PolyBezier(const std::vector<PointD>& p, bool s, bool w) override { inner.PolyBezier(p, s, w); }
        void Arc(PointD c, double r, PointD s, PointD e) override { inner.Arc(c, r, s, e); }
        void Text(const TextStringRecord& t, const std::string& text, const TextFontRecord& f,
                  gdi::ColorRef colour) override {
            Mark(*rec);
            inner.Text(t, text, f, colour);
        }
    } corners(sink, sink.P({double(x0), double(y0)}), sink.P({double(x1), double(y1)}));
    // Must be set before the walk, because Text dereferences it.
    corners.rec = &rec;
    if (WalkDrawing(corners, o) != 0) return -1;
    corners.Mark(rec);
    return 0;
}

} // namespace

double ToMetafileUnit(double v, double dpi, int unitsPerInch) {
    // Without a usable dpi the value passes through unrounded and the units have no effect.
    // Otherwise 50 pixels at 300 dpi and 1440 units per inch give 240.
    return dpi < 1 ? v : RoundHalfAway(v / dpi * unitsPerInch);
}

int WriteMetafile(platform::gdi::DcHandle, int kind, int x0, int y0, int x1, int y1) {
    if (!VectorWorkFileOpen() || VectorStream.VectorFileStream == nullptr) return 0;
    // The corners may come in any order; the widths below need the smaller one first.
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    ShowStatusMessage("Writing Vector File ..");
    const double dpi = WorkingRaster.RasterDpi[0];
    const gdi::MetafileKind format = kind == kMetafileEmf ? gdi::MetafileKind::Emf : gdi::MetafileKind::Wmf;
    std::vector<uint8_t> bytes;
    try {
        int units = kInch;
        gdi::MetafileRecorder rec(format);
        rec.Reserve(size_t(std::max(VectorStore.VectorRecordCount, 0)) * 128 + 4096);
        if (Record(rec, x0, y0, x1, y1, units, dpi) != 0) return -1;
        // Below 1 dpi the units do not enter the conversion, so recording again would give the
        // same coordinates.
        if (format == gdi::MetafileKind::Wmf && !rec.Fits() && dpi >= 1) {
            // Coarser units until the largest coordinate fits 16 bits; the picture keeps its size.
            const int64_t largest = std::max<int64_t>(rec.LargestCoordinate(), 1);
            // Rounded down so the scaled coordinate stays within the limit: a largest coordinate
            // of 65534 turns 1440 into 720. If the result is 0 there is no second recording, and
            // the check below reports the error.
            units = int(std::floor(double(units) * 32767.0 / double(largest)));
            if (units >= 1) {
                // Starts from an empty recorder, since the old records hold coordinates in the
                // finer unit.
                rec = gdi::MetafileRecorder(format);
                if (Record(rec, x0, y0, x1, y1, units, dpi) != 0) return -1;
            }
        }
        // Checked for the second recording too. Nothing has gone to the stream at this point, so a
        // refusal leaves it untouched.
        if (!rec.Fits()) {
            ShowMessage2(VectorFile.VectorFileName,
                         "The drawing is too large for the 16-bit coordinates of a WMF file", "Vector File Error");
            return -1;
        }
        // Uses the same formula as the window in Record, with the final units, so header and
        // window agree.
        const int32_t w = Saturate(ToMetafileUnit(x1 - x0 + 1, dpi, units));
        const int32_t h = Saturate(ToMetafileUnit(y1 - y0 + 1, dpi, units));
        if (format == gdi::MetafileKind::Wmf) {
            auto cut = [&](double v) { return int16_t(std::clamp(v, -32768.0, 32767.0)); };
            // The header carries the units per inch, which is how a coarser recording keeps its
            // size: half the coordinates at 720 units per inch measure the same as before.
            bytes = gdi::PlaceableWmfHeader(cut(ToMetafileUnit(x0, dpi, units)), cut(ToMetafileUnit(y0, dpi, units)),
                                            cut(ToMetafileUnit(x1, dpi, units)), cut(ToMetafileUnit(y1, dpi, units)),
                                            uint16_t(dpi < 1 ? kInch : units));
        }
        // Called after the last record is in. The header goes behind the placeable one for a WMF
        // and stands alone for an EMF, and the records follow it in the file.
        const std::vector<uint8_t> header = rec.Finish("Morvanta Enhanced Meta File", w, h, dpi < 1 ? kInch : units);
        bytes.insert(bytes.end(), header.begin(), header.end());
        ShowProgressStep(0);
        std::FILE* out = VectorStream.VectorFileStream;
        const std::vector<uint8_t>& records = rec.Records();
        if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
            std::fwrite(records.data(), 1, records.size(), out) != records.size())
            return -4;
    } catch (const std::bad_alloc&) {
        ShowMessage("Unable to allocate Image memory", "Allocate Error");
        return -1;
    }
    // A buffered write may fail only when it is flushed, so this returns the same code as a short
    // write. The stream stays open for the caller.
    return std::fflush(VectorStream.VectorFileStream) == 0 ? 0 : -4;
}
