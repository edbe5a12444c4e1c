// The walk the picture writers (SVG, WMF, EMF) share: the work file's records in file order with
// the view's pens and brushes, the records each entity takes, and the geometry handed to a sink in
// raster pixels. Writers differ only in how the sink puts an entity into its format.
#pragma once

#include "core/geometry/geometry_types.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_record.h"
#include "platform/gdi/gdi_types.h"

#include <cstdint>
#include <string>
#include <vector>

// Pen styles as the view numbers them.
enum DrawPenStyle : int { kPenSolid = 0, kPenDash = 1, kPenDot = 2, kPenDashDot = 3 };

struct DrawPen {
    int style = kPenSolid;
    int width = 1; // pixels
    platform::gdi::ColorRef colour = platform::gdi::Rgb(255, 0, 0);
    bool operator==(const DrawPen&) const = default;
};
struct DrawBrush {
    bool none = false;
    platform::gdi::ColorRef colour = platform::gdi::Rgb(255, 0, 0);
    bool operator==(const DrawBrush&) const = default;
};

class DrawingSink {
  public:
    virtual ~DrawingSink() = default;
    // The first record of the entity drawn next, for writers that carry more of the pen (caps,
    // joins, dash patterns) than the view's pens hold.
    virtual void BeginEntity(const VectorRecord& /*first*/) {}
    // The pen and brush every call after this one is drawn with.
    virtual void Select(const DrawPen& pen, const DrawBrush& brush) = 0;
    virtual void Line(PointD a, PointD b) = 0;
    // The "+" of a POINT at p.
    virtual void Cross(PointD p) = 0;
    virtual void Polyline(const std::vector<PointD>& points) = 0;
    virtual void Polygon(const std::vector<PointD>& points) = 0;
    // Rings of a solid polygon (sizes add up to the points); winding fill when winding is set.
    virtual void SolidPolygon(const std::vector<PointD>& points, const std::vector<uint32_t>& rings, bool multiRing,
                              bool winding) = 0;
    // The square box of a circle (left, top, right, with the bottom implied).
    virtual void Circle(double left, double top, double right) = 0;
    // A circle that is the outside of a traced shape (its holes follow it): a sink that fills
    // shapes starts one with it.
    virtual void ShapeCircle(double left, double top, double right) { Circle(left, top, right); }
    virtual void Bezier(const PointD controls[4]) = 0;
    // 1 + 3 n points; solid fills, winding as for polygons.
    virtual void PolyBezier(const std::vector<PointD>& points, bool solid, bool winding) = 0;
    // Centre, radius, start and end as the ARC records hold them.
    virtual void Arc(PointD centre, double radius, PointD start, PointD end) = 0;
    // One text string with its font, colour and raw text bytes.
    virtual void Text(const TextStringRecord& string, const std::string& text, const TextFontRecord& font,
                      platform::gdi::ColorRef colour) = 0;
};

struct DrawingWalkOptions {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the export rectangle, sorted
    bool includeWidths = true;             // false: every pen is as thin as it can be
    bool typeColours = false;
    bool polygonOutlines = false;
    bool kestrelMode = false;
    bool drawTemplates = false; // POLYGON-TEMPLATE records as dotted grey polygons
    size_t ringLimit = 512;     // rings of one solid polygon that are drawn
};

// Walks every record and then every text string. 0, or -1 after the message when the text store
// could not be read.
[[nodiscard]] int WalkDrawing(DrawingSink& sink, const DrawingWalkOptions& options);

// The arrow heads of an ARROW record (types 7, 8, 9): three lines each, the start head first.
void ArrowHeadLines(PointD a, PointD b, int type, double headLength, std::vector<PointD>* lines);
