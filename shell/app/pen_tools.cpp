// The raster Draw tools. The view shows the shape as an XOR rubber band while the mouse moves; the
// release draws it into the raster with the square pen after one undo step, so UnDo takes the whole
// shape back and Esc (which only takes the band off) leaves the raster as it was.
#include "shell/app/pen_tools.h"

#include "core/geometry/primitives.h"
#include "core/undo/pending_vector_edits.h"
#include "core/vector_store/store_hooks.h"
#include "core/vector_store/vector_work_file.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_pen.h"
#include "raster_edit/raster_text.h"
#include "services/services.h"
#include "shell/app/state.h"
#include "shell/app/tool_completion.h"
#include "view/display/view_mapping.h"
#include "view/display/view_repaint.h"
#include "vector_edit/state.h"
#include "view/painter/state.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace ui = platform::ui;
namespace gdi = platform::gdi;
using gdi::DcHandle;
using gdi::Point;
using ui::WindowHandle;

PenToolsState PenTools;

namespace {

constexpr double kPi = 3.1415926535897;
constexpr int kShapeSegmentLimit = 1000;
constexpr int kArcFeedbackSteps = 64;
// Entity types of the records the vector Draw tools append.
constexpr int16_t kCircleType = 2, kArcType = 3, kPointType = 5, kPolygonType = 24, kPolygonTemplateType = 25,
                  kPolygonSolidType = 26, kCircleSolidType = 22;
constexpr int16_t kVectorPointType = kPointType;

enum RubberKind : int { kNoRubber = 0, kRubberLine, kRubberRectangle, kRubberCircle, kRubberArc, kRubberSide };

// A context on the view in client coordinates, clipped to the visible raster, drawing by inversion
// with a hollow brush, so a second draw of the same shape takes it off.
class XorView {
  public:
    explicit XorView(WindowHandle window) : dc_(window) {
        if (!dc_.get()) return;
        saved_ = gdi::SaveDC(dc_.get());
        ClipToRasterView(dc_.get());
        SetClientMapping(dc_.get());
        pen_ = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::Rgb(0, 0, 0));
        (void)gdi::SelectObject(dc_.get(), gdi::GdiObject(pen_));
        (void)gdi::SelectObject(dc_.get(), gdi::GetStockObject(gdi::HOLLOW_BRUSH));
        (void)gdi::SetROP2(dc_.get(), gdi::R2_NOT);
    }
    ~XorView() {
        if (!dc_.get()) return;
        (void)gdi::RestoreDC(dc_.get(), saved_);
        (void)gdi::DeleteObject(gdi::GdiObject(pen_));
    }
    XorView(const XorView&) = delete;
    XorView& operator=(const XorView&) = delete;
    [[nodiscard]] DcHandle get() const { return dc_.get(); }

  private:
    ui::WindowDc dc_;
    int saved_ = 0;
    gdi::PenHandle pen_;
};

// The client point over the centre of an image pixel, as the pointer over it reports it.
Point ClientOfPixel(Point pixel) {
    const ViewPoint v = ImageToClient(pixel.x + 0.5, pixel.y + 0.5);
    const int32_t offset = ToolCursor.ToolPixelOffset;
    return {int32_t(RoundHalfAway(v.x)) + offset, int32_t(RoundHalfAway(v.y)) + offset};
}

// Ortho Line keeps the larger of the two moves: the line is horizontal or vertical.
Point OrthoEnd(Point from, Point to) {
    if (std::abs(to.x - from.x) >= std::abs(to.y - from.y)) return {to.x, from.y};
    return {from.x, to.y};
}

// The bounding square of the circle whose diameter is the drag, in the drag's own units.
gdi::Rect DiameterBox(Point down, Point up) {
    const double dx = up.x - down.x, dy = up.y - down.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    gdi::Rect box;
    box.left = down.x + int32_t(std::trunc((dx - d) / 2 + 0.5));
    box.top = down.y + int32_t(std::trunc((dy - d) / 2 + 0.5));
    box.right = box.left + int32_t(std::trunc(d + 0.5));
    box.bottom = box.top + int32_t(std::trunc(d + 0.5));
    return box;
}

double AngleOf(double x, double y, double cx, double cy) {
    double a = std::atan2(y - cy, x - cx) * 180.0 / kPi;
    if (a < 0) a += 360.0;
    return a;
}

double Turn(double a) {
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360.0 : a;
}

// The arc through the chord's ends and a third point: its circle and its ends in the order the
// arc walk takes them (from `end` up to `start` in growing image angles through the third point).
struct ArcThrough {
    double cx = 0, cy = 0, r = 0;
    PointD start, end;
};
bool ArcThroughPoints(PointD a, PointD b, PointD c, ArcThrough* arc) {
    double cx = 0, cy = 0, r = 0;
    int direction = 0;
    if (CircleFromThreePoints(a.x, a.y, b.x, b.y, c.x, c.y, &cx, &cy, &r, &direction) != 0 || !(r > 0))
        return false;
    const double angleA = AngleOf(a.x, a.y, cx, cy), angleB = AngleOf(b.x, b.y, cx, cy);
    const double angleC = AngleOf(c.x, c.y, cx, cy);
    // Walking up from B reaches C before A: the arc runs B .. C .. A.
    const bool fromB = Turn(angleC - angleB) < Turn(angleA - angleB);
    *arc = ArcThrough{cx, cy, r, fromB ? a : b, fromB ? b : a};
    return true;
}

void DrawRubberShape(WindowHandle window) {
    const PenToolsState& s = PenTools;
    const XorView view(window);
    const DcHandle dc = view.get();
    if (!dc) return;
    const Point a = s.RubberFrom, b = s.RubberTo;
    switch (s.RubberKind) {
    case kRubberLine:
    case kRubberSide:
        (void)gdi::MoveToEx(dc, a.x, a.y, nullptr);
        (void)gdi::LineTo(dc, b.x, b.y);
        break;
    case kRubberRectangle:
        (void)gdi::Rectangle(dc, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1,
                             std::max(a.y, b.y) + 1);
        break;
    case kRubberCircle: {
        const gdi::Rect box = DiameterBox(a, b);
        (void)gdi::Ellipse(dc, box.left, box.top, box.right + 1, box.bottom + 1);
        break;
    }
    case kRubberArc: {
        const Point p = ClientOfPixel(s.ArcChord[0]), q = ClientOfPixel(s.ArcChord[1]);
        ArcThrough arc;
        if (!ArcThroughPoints({double(p.x), double(p.y)}, {double(q.x), double(q.y)}, {double(b.x), double(b.y)},
                              &arc)) {
            (void)gdi::MoveToEx(dc, p.x, p.y, nullptr);
            (void)gdi::LineTo(dc, b.x, b.y);
            (void)gdi::LineTo(dc, q.x, q.y);
            break;
        }
        const double from = AngleOf(arc.end.x, arc.end.y, arc.cx, arc.cy);
        const double sweep = Turn(AngleOf(arc.start.x, arc.start.y, arc.cx, arc.cy) - from);
        std::vector<Point> points;
        for (int i = 0; i <= kArcFeedbackSteps; ++i) {
            const double t = (from + sweep * i / kArcFeedbackSteps) * kPi / 180.0;
            points.push_back({int32_t(RoundHalfAway(arc.cx + arc.r * std::cos(t))),
                              int32_t(RoundHalfAway(arc.cy + arc.r * std::sin(t)))});
        }
        (void)gdi::Polyline(dc, points.data(), int(points.size()));
        break;
    }
    default:
        break;
    }
}

void EraseRubber(WindowHandle window) {
    if (PenTools.RubberKind == kNoRubber) return;
    DrawRubberShape(window);
    PenTools.RubberKind = kNoRubber;
}

void ShowRubber(WindowHandle window, int kind, Point from, Point to) {
    EraseRubber(window);
    PenTools.RubberKind = kind;
    PenTools.RubberFrom = from;
    PenTools.RubberTo = to;
    DrawRubberShape(window);
}

void DrawSegment(WindowHandle window, Point a, Point b) {
    const XorView view(window);
    if (!view.get()) return;
    const Point p = ClientOfPixel(a), q = ClientOfPixel(b);
    (void)gdi::MoveToEx(view.get(), p.x, p.y, nullptr);
    (void)gdi::LineTo(view.get(), q.x, q.y);
}

void DrawChord(WindowHandle window) {
    DrawSegment(window, PenTools.ArcChord[0], PenTools.ArcChord[1]);
}

void EraseChord(WindowHandle window) {
    if (PenTools.ArcChordShown == 0) return;
    DrawChord(window);
    PenTools.ArcChordShown = 0;
}

void DrawShapeSegments(WindowHandle window) {
    const std::vector<Point>& v = PenTools.ShapeVertices;
    for (size_t i = 1; i < v.size(); ++i)
        DrawSegment(window, v[i - 1], v[i]);
}

void EraseShapeSegments(WindowHandle window) {
    if (PenTools.ShapeSegmentsShown == 0) return;
    DrawShapeSegments(window);
    PenTools.ShapeSegmentsShown = 0;
}

// The view shows the raster again over the image rectangle (grown by the pen's reach).
void RepaintPixels(WindowHandle window, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    const ui::WindowDc dc(window);
    if (!dc.get()) return;
    const int64_t grow = std::max(ApplicationDefaults.RasterPenWidth, 0) + 1;
    auto clampInt = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -1, INT32_MAX / 2)); };
    RepaintRasterRect(dc.get(), clampInt(std::min(left, right) - grow), clampInt(std::min(top, bottom) - grow),
                      clampInt(std::max(left, right) + grow), clampInt(std::max(top, bottom) + grow));
}

void TakePenType() {
    RasterPen.RasterPenDraw = ToolModes.DrawModeOn == 1 ? 1 : 0;
}

void DrawLine(WindowHandle window, Point a, Point b) {
    TakePenType();
    (void)TraceLinePixels(a.x, a.y, b.x, b.y, 0, 1);
    RepaintPixels(window, a.x, a.y, b.x, b.y);
}

void DrawRectangle(WindowHandle window, Point a, Point b) {
    TakePenType();
    if (ToolModes.SolidFillOn == 1)
        (void)FillRasterRectangle(a.x, a.y, b.x, b.y, ApplicationDefaults.RasterPenWidth, 1);
    else
        (void)DrawRasterRectangle(a.x, a.y, b.x, b.y);
    RepaintPixels(window, a.x, a.y, b.x, b.y);
}

void DrawCircle(WindowHandle window, Point down, Point up) {
    const gdi::Rect box = DiameterBox(down, up);
    const auto corners = ReleasePointsAsPixels({box.left, box.top}, {box.right, box.bottom});
    const int left = corners[0].x, top = corners[0].y, right = corners[1].x, bottom = corners[1].y;
    const int cx = left + (right - left) / 2, cy = top + (bottom - top) / 2;
    TakePenType();
    if (ToolModes.SolidFillOn == 1)
        (void)FillRasterPolygon(CirclePolygon(cx, cy, (right - left) / 2.0), 1);
    else
        (void)TraceArcPixels(cx, cy, (right - left + 1) / 2, 0, 0, 0, 0, 0);
    RepaintPixels(window, left, top, right, bottom);
}

void DrawArc(WindowHandle window, Point third) {
    const Point a = PenTools.ArcChord[0], b = PenTools.ArcChord[1];
    ArcThrough arc;
    if (!ArcThroughPoints({double(a.x), double(a.y)}, {double(b.x), double(b.y)}, {double(third.x), double(third.y)},
                          &arc))
        return;
    TakePenType();
    (void)TraceArcPixels(arc.cx, arc.cy, arc.r, arc.start.x, arc.start.y, arc.end.x, arc.end.y, 0);
    RepaintPixels(window, int64_t(std::floor(arc.cx - arc.r)), int64_t(std::floor(arc.cy - arc.r)),
                  int64_t(std::ceil(arc.cx + arc.r)), int64_t(std::ceil(arc.cy + arc.r)));
}

bool ShapeTool() {
    return ToolModes.PolylineTool == 1 || ToolModes.PolygonTool == 1;
}

int ShapeToolNow() {
    return ToolModes.PolygonTool == 1 ? 2 : (ToolModes.PolylineTool == 1 ? 1 : 0);
}

void AddShapeClick(WindowHandle window, Point a, Point b, bool dragged) {
    PenToolsState& s = PenTools;
    if (!PenShapeInProgress()) {
        // A shape left by a tool that is no longer on is forgotten, not continued.
        s.ShapeVertices.clear();
        s.ShapeSegmentsShown = 0;
        s.ShapeVertices = {a};
        s.ShapeTool = ShapeToolNow();
        ToolSelection.ShapeInProgress = 1;
    }
    const Point next = dragged ? b : a;
    if (next.x == s.ShapeVertices.back().x && next.y == s.ShapeVertices.back().y) return;
    s.ShapeVertices.push_back(next);
    DrawSegment(window, s.ShapeVertices[s.ShapeVertices.size() - 2], next);
    s.ShapeSegmentsShown = 1;
    if (int(s.ShapeVertices.size()) - 1 >= kShapeSegmentLimit) {
        (void)ui::MessageBeep(0);
        FinishPenShape(window, PenShapeEnd::Complete);
    }
}


// The image point of a client point in the real form (the feedback's half-pixel offset taken off).
PointD RealPoint(Point client) {
    const int32_t offset = ToolCursor.ToolPixelOffset;
    const ViewPoint v = ClientToImage(client.x - offset, client.y - offset);
    return {v.x, v.y};
}

PointD GridRounded(PointD p) {
    return {GridRound(p.x), GridRound(p.y)};
}

void RepaintVectorBox(std::initializer_list<PointD> points) {
    ExtentsBox box;
    for (const PointD& p : points)
        box.Widen(p.x, p.y);
    RepaintViewRect(box);
}

// The vector Draw tools of one drag: the shape appended to the drawing after a vector undo
// checkpoint (the first record's), as one entity.
void CompleteVectorDrag(WindowHandle window, Point down, Point up) {
    const ToolModeState& t = ToolModes;
    if (t.ArcTool) {
        PenToolsState& s = PenTools;
        if (s.ArcSecondClick != 1) {
            // The first drag is the chord between the arc's ends; it stays on the view meanwhile.
            s.ArcSecondClick = 1;
            const std::array<Point, 2> px = ReleasePointsAsPixels(down, up);
            s.ArcChord[0] = px[0], s.ArcChord[1] = px[1];
            s.ArcChordReal[0] = GridRounded(RealPoint(down));
            s.ArcChordReal[1] = GridRounded(RealPoint(up));
            DrawChord(window);
            s.ArcChordShown = 1;
            return;
        }
        EraseChord(window);
        s.ArcSecondClick = 0;
        if (down.x == up.x && down.y == up.y) return;
        const PointD a = s.ArcChordReal[0], b = s.ArcChordReal[1], c = GridRounded(RealPoint(up));
        double cx = 0, cy = 0, r = 0;
        int direction = 0;
        // Three points in a line give no arc: nothing is appended.
        if (CircleFromThreePoints(a.x, a.y, b.x, b.y, c.x, c.y, &cx, &cy, &r, &direction) != 0) return;
        if (AppendVectorWithUndo(kArcType, cx, cy, r, 0, 1) == 0)
            (void)AppendVectorRecord(kArcType, a.x, a.y, b.x, b.y, direction == 1 ? 3 : 4);
        RepaintVectorBox({{cx - r, cy - r}, {cx + r, cy + r}});
        return;
    }
    if (t.LineTool || t.OrthoLineTool) {
        const PointD a = GridRounded(RealPoint(down));
        const PointD b = GridRounded(RealPoint(t.OrthoLineTool ? OrthoEnd(down, up) : up));
        (void)AppendVectorWithUndo(VectorEdit.CurrentLineType, a.x, a.y, b.x, b.y, 1);
        RepaintVectorBox({a, b});
    } else if (t.PointTool) {
        const PointD a = GridRounded(RealPoint(down)), b = GridRounded(RealPoint(up));
        (void)AppendVectorWithUndo(kVectorPointType, a.x, a.y, b.x, b.y, 1);
        RepaintVectorBox({a, b});
    } else if (t.RectangleTool) {
        const PointD a = RealPoint(down), b = RealPoint(up);
        const int16_t type = t.PlainRectangles != 1 ? kPolygonTemplateType
                                                     : (t.SolidFillOn != 1 ? kPolygonType : kPolygonSolidType);
        if (AppendVectorWithUndo(type, a.x, a.y, b.x, a.y, 1) == 0) {
            (void)AppendVectorRecord(type, b.x, a.y, b.x, b.y, 2);
            (void)AppendVectorRecord(type, b.x, b.y, a.x, b.y, 2);
            (void)AppendVectorRecord(type, a.x, b.y, a.x, a.y, 2);
        }
        RepaintVectorBox({a, b});
    } else if (t.CircleTool) {
        // A circle is stored as its bounding square, the drag being its diameter.
        const gdi::Rect box = DiameterBox(down, up);
        const PointD a = RealPoint({box.left, box.top}), b = RealPoint({box.right, box.bottom});
        (void)AppendVectorWithUndo(t.SolidFillOn == 1 ? kCircleSolidType : kCircleType, a.x, a.y, b.x, b.y, 1);
        RepaintVectorBox({a, b});
    }
}

} // namespace

bool VectorPenDragToolOn() {
    const ToolModeState& t = ToolModes;
    if (Shell.VectorOpen != 1 || t.VectorEditMode != 1 || t.PointerMode != 0 || t.SelectMode == 1) return false;
    return t.LineTool || t.OrthoLineTool || t.RectangleTool || t.CircleTool || t.ArcTool || t.PointTool;
}

bool RasterPenToolOn() {
    const ToolModeState& t = ToolModes;
    if (Shell.RasterOpen != 1 || t.RasterEditMode != 1 || t.PointerMode != 0 || t.SelectMode == 1) return false;
    return t.LineTool || t.OrthoLineTool || t.RectangleTool || t.CircleTool || t.ArcTool || t.PointTool ||
           t.PolylineTool || t.PolygonTool || t.TextTool;
}

bool PenShapeInProgress() {
    return !PenTools.ShapeVertices.empty() && PenTools.ShapeTool == ShapeToolNow() && RasterPenToolOn();
}

void TrackPenToolPointer(WindowHandle window, Point pointer) {
    if (!RasterPenToolOn() && !VectorPenDragToolOn()) return;
    const ToolModeState& t = ToolModes;
    const Point down = Mouse.RubberBandStart;
    if (ShapeTool()) {
        if (PenShapeInProgress())
            ShowRubber(window, kRubberSide, ClientOfPixel(PenTools.ShapeVertices.back()), pointer);
        else if (Mouse.LeftButtonDown == 1 && t.ToolDragActive == 1)
            ShowRubber(window, kRubberSide, down, pointer);
        return;
    }
    if (Mouse.LeftButtonDown != 1 || t.ToolDragActive != 1) return;
    if (t.LineTool || t.PointTool)
        ShowRubber(window, kRubberLine, down, pointer);
    else if (t.OrthoLineTool)
        ShowRubber(window, kRubberLine, down, OrthoEnd(down, pointer));
    else if (t.RectangleTool)
        ShowRubber(window, kRubberRectangle, down, pointer);
    else if (t.CircleTool)
        ShowRubber(window, kRubberCircle, down, pointer);
    else if (t.ArcTool)
        ShowRubber(window, PenTools.ArcSecondClick == 1 ? kRubberArc : kRubberLine, down, pointer);
}

bool CompletePenTool(WindowHandle window, Point down, Point up) {
    if (VectorPenDragToolOn()) {
        EraseRubber(window);
        CompleteVectorDrag(window, down, up);
        return true;
    }
    if (!RasterPenToolOn()) return false;
    const ToolModeState& t = ToolModes;
    EraseRubber(window);
    const std::array<Point, 2> px = ReleasePointsAsPixels(down, up);
    if (t.LineTool || t.PointTool) {
        DrawLine(window, px[0], px[1]);
    } else if (t.OrthoLineTool) {
        DrawLine(window, px[0], ReleasePointsAsPixels(down, OrthoEnd(down, up))[1]);
    } else if (t.RectangleTool) {
        DrawRectangle(window, px[0], px[1]);
    } else if (t.CircleTool) {
        DrawCircle(window, down, up);
    } else if (t.ArcTool) {
        PenToolsState& s = PenTools;
        if (s.ArcSecondClick != 1) {
            s.ArcSecondClick = 1;
            s.ArcChord[0] = px[0];
            s.ArcChord[1] = px[1];
            // The chord stays on the view until the second drag ends.
            DrawChord(window);
            s.ArcChordShown = 1;
        } else {
            EraseChord(window);
            if (down.x != up.x || down.y != up.y) DrawArc(window, px[1]);
            s.ArcSecondClick = 0;
        }
    } else if (ShapeTool()) {
        AddShapeClick(window, px[0], px[1], down.x != up.x || down.y != up.y);
    } else if (t.TextTool) {
        const int32_t offset = ToolCursor.ToolPixelOffset;
        const ViewPoint at = ClientToImage(down.x - offset, down.y - offset);
        gdi::Rect changed{0, 0, -1, -1};
        if (PlaceRasterText(window, int(RoundHalfAway(at.x)), int(RoundHalfAway(at.y)), &changed) == 1 &&
            changed.right >= changed.left)
            RepaintPixels(window, changed.left, changed.top, changed.right, changed.bottom);
    }
    return true;
}

void FinishPenShape(WindowHandle window, PenShapeEnd end) {
    if (!PenShapeInProgress()) return;
    EraseRubber(window);
    EraseShapeSegments(window);
    const std::vector<Point> v = PenTools.ShapeVertices;
    PenTools.ShapeVertices.clear();
    ToolSelection.ShapeInProgress = 0;
    int64_t left = v[0].x, top = v[0].y, right = v[0].x, bottom = v[0].y;
    for (const Point& p : v) {
        left = std::min<int64_t>(left, p.x), right = std::max<int64_t>(right, p.x);
        top = std::min<int64_t>(top, p.y), bottom = std::max<int64_t>(bottom, p.y);
    }
    if (end == PenShapeEnd::Quit || v.size() < 2) {
        RepaintPixels(window, left, top, right, bottom);
        return;
    }
    const bool polygon = ToolModes.PolygonTool == 1;
    const bool close = polygon || end == PenShapeEnd::Close;
    TakePenType();
    // One undo step for the whole shape: its sides do not take their own.
    auto clampInt = [](int64_t x) { return int(std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2)); };
    if (SaveRasterEdit(clampInt(left - 1), clampInt(top - 1), clampInt(right + 1), clampInt(bottom + 1)) != 0) {
        RepaintPixels(window, left, top, right, bottom);
        return;
    }
    if (polygon && ToolModes.SolidFillOn == 1 && v.size() >= 3) {
        std::vector<PointD> vertices;
        for (const Point& p : v)
            vertices.push_back({double(p.x), double(p.y)});
        (void)FillRasterPolygon(vertices, 0);
    }
    for (size_t i = 1; i < v.size(); ++i)
        (void)TraceLinePixels(v[i - 1].x, v[i - 1].y, v[i].x, v[i].y, 0, 0);
    if (close && v.size() >= 2 && (v.back().x != v.front().x || v.back().y != v.front().y))
        (void)TraceLinePixels(v.back().x, v.back().y, v.front().x, v.front().y, 0, 0);
    RepaintPixels(window, left, top, right, bottom);
}

void UndoLastPenSegment(WindowHandle window) {
    PenToolsState& s = PenTools;
    if (s.ShapeVertices.size() < 2) return;
    EraseRubber(window);
    DrawSegment(window, s.ShapeVertices[s.ShapeVertices.size() - 2], s.ShapeVertices.back());
    s.ShapeVertices.pop_back();
}

bool CancelPenGesture(WindowHandle window) {
    PenToolsState& s = PenTools;
    const bool any = s.RubberKind != kNoRubber || s.ArcSecondClick == 1 || PenShapeInProgress();
    EraseRubber(window);
    EraseChord(window);
    s.ArcSecondClick = 0;
    if (PenShapeInProgress()) FinishPenShape(window, PenShapeEnd::Quit);
    return any;
}

void ResetPenToolsState() {
    PenTools = {};
}
