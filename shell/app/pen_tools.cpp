// The raster Draw tools. The view shows the shape as an XOR rubber band while the mouse moves; the
// release draws it into the raster with the square pen after one undo step, so UnDo takes the whole
// shape back and Esc (which only takes the band off) leaves the raster as it was.
#include "shell/app/pen_tools.h"

#include "core/geometry/bezier.h"
#include "core/geometry/bezier_fit.h"
#include "core/geometry/curve_joins.h"
#include "core/geometry/primitives.h"
#include "core/geometry/state.h"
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
#include "shell/app/vector_edit_completion.h"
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

// One gesture spans many mouse messages, so what it has gathered lives here between them: the band
// on the view, the arc's chord, and the clicked vertices with their corner marks.
PenToolsState PenTools;

namespace {

constexpr double kPi = 3.1415926535897;
// Counts sides, not vertices: the click that brings the list to 1001 vertices finishes the shape
// by itself.
constexpr int kShapeSegmentLimit = 1000;
// Number of chords in the arc's band; the loop runs from 0 to 64 inclusive and so gives 65 points.
constexpr int kArcFeedbackSteps = 64;
// Entity types of the records the vector Draw tools append.
constexpr int16_t kCircleType = 2, kArcType = 3, kPointType = 5, kPolygonType = 24, kPolygonTemplateType = 25,
                  kPolygonSolidType = 26, kCircleSolidType = 22;
constexpr int16_t kVectorPointType = kPointType;
constexpr int16_t kPolylineType = 4, kBezierType = 6, kPolyBezierType = 27, kPolyBezierSolidType = 28;
// A side of a shape being clicked goes in as a dash line, which the grid and the drawing's ends
// snap like any drawn line, and is then kept as a template outline until the shape ends.
constexpr int16_t kSideProbeType = 10;
constexpr double kBezierFitTolerance = 0.25;
constexpr double kBezierJoinDeviation = 10.0;
// Counts cuts, not runs: 50 corners are honoured, giving at most 51 runs, and corners after that
// are fitted as ordinary points.
constexpr int kBezierRunLimit = 50;
// The test is "at or above", so 500 filled curves are still drawn and 501 are refused.
constexpr int kFilledPolyBezierLimit = 501;
// PenTools.ShapeTool keeps one of these from the first click on, so that a later change of tool
// can be noticed by comparing it with ShapeToolNow.
enum ShapeKind : int { kNoShape = 0, kPolylineShape, kPolygonShape, kBezierShape, kPolyBezierShape };

enum RubberKind : int { kNoRubber = 0, kRubberLine, kRubberRectangle, kRubberCircle, kRubberArc, kRubberSide };

// A context on the view in client coordinates, clipped to the visible raster, drawing by inversion
// with a hollow brush, so a second draw of the same shape takes it off.
class XorView {
  public:
    // SaveDC comes before the clip, the mapping and the selected objects, so that one RestoreDC
    // takes all of them back. If the window gives no context, nothing is set up and get() returns
    // null, which callers test before drawing.
    explicit XorView(WindowHandle window) : dc_(window) {
        if (!dc_.get()) return;
        saved_ = gdi::SaveDC(dc_.get());
        ClipToRasterView(dc_.get());
        SetClientMapping(dc_.get());
        // The colour has no effect, since R2_NOT inverts whatever is on the screen and ignores the
        // pen's colour; only its width of 1 counts.
        pen_ = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::Rgb(0, 0, 0));
        (void)gdi::SelectObject(dc_.get(), gdi::GdiObject(pen_));
        (void)gdi::SelectObject(dc_.get(), gdi::GetStockObject(gdi::HOLLOW_BRUSH));
        (void)gdi::SetROP2(dc_.get(), gdi::R2_NOT);
    }
    // The context is restored first because GDI cannot delete a pen that is still selected into
    // one. The member dc_ goes after this body, so the context is still valid here.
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
    // The half takes the point from the pixel's corner to its centre, and the tool offset is then
    // added; RealPoint takes the same offset off again on the way back.
    const ViewPoint v = ImageToClient(pixel.x + 0.5, pixel.y + 0.5);
    const int32_t offset = ToolCursor.ToolPixelOffset;
    return {int32_t(RoundHalfAway(v.x)) + offset, int32_t(RoundHalfAway(v.y)) + offset};
}

// Ortho Line keeps the larger of the two moves: the line is horizontal or vertical.
Point OrthoEnd(Point from, Point to) {
    // Equal moves count as horizontal. From (10,10) to (30,18) the moves are 20 and 8, so the end
    // becomes (30,10).
    if (std::abs(to.x - from.x) >= std::abs(to.y - from.y)) return {to.x, from.y};
    return {from.x, to.y};
}

// The bounding square of the circle whose diameter is the drag, in the drag's own units.
gdi::Rect DiameterBox(Point down, Point up) {
    // The corner lies half a diameter from the drag's midpoint. From (100,100) to (130,140) the
    // length d is 50: left = 100 + trunc(-9.5) = 91, top = 100 + trunc(-4.5) = 96, right = 141,
    // bottom = 146. Both sides use the same rounded d, so the box stays square for a drag in any
    // direction.
    const double dx = up.x - down.x, dy = up.y - down.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    gdi::Rect box;
    box.left = down.x + int32_t(std::trunc((dx - d) / 2 + 0.5));
    box.top = down.y + int32_t(std::trunc((dy - d) / 2 + 0.5));
    box.right = box.left + int32_t(std::trunc(d + 0.5));
    box.bottom = box.top + int32_t(std::trunc(d + 0.5));
    return box;
}

// Gives degrees counted from the positive x axis towards positive y, with atan2's negative half
// moved up by 360. No axis is flipped, so angles grow in the sense in which the coordinates do.
double AngleOf(double x, double y, double cx, double cy) {
    double a = std::atan2(y - cy, x - cx) * 180.0 / kPi;
    if (a < 0) a += 360.0;
    return a;
}

// Brings a difference of angles to a turn in the growing direction. fmod keeps the sign of its
// argument, hence the correction: -90 gives 270 and 450 gives 90.
double Turn(double a) {
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360.0 : a;
}

// The arc through the chord's ends and a third point: its circle and its ends in the order the
// arc walk takes them (from `end` up to `start` in growing image angles through the third point).
struct ArcThrough {
    // Centre and radius are in the units of the points passed in, which are client units for the
    // band and image pixels for the drawn arc.
    double cx = 0, cy = 0, r = 0;
    PointD start, end;
};
// Returns false and leaves *arc untouched when no circle passes through the three points, such as
// when they lie in a line. Callers must then choose what to do without an arc.
bool ArcThroughPoints(PointD a, PointD b, PointD c, ArcThrough* arc) {
    double cx = 0, cy = 0, r = 0;
    int direction = 0;
    if (CircleFromThreePoints(a.x, a.y, b.x, b.y, c.x, c.y, &cx, &cy, &r, &direction) != 0 || !(r > 0))
        return false;
    // With A at 0, B at 180 and C at 90 degrees, the turn from B to C is 270 and from B to A is
    // 180, so C is not met first. The walk then begins at A (`end`) and climbs through 90 to B
    // (`start`).
    const double angleA = AngleOf(a.x, a.y, cx, cy), angleB = AngleOf(b.x, b.y, cx, cy);
    const double angleC = AngleOf(c.x, c.y, cx, cy);
    // Walking up from B reaches C before A: the arc runs B .. C .. A.
    const bool fromB = Turn(angleC - angleB) < Turn(angleA - angleB);
    *arc = ArcThrough{cx, cy, r, fromB ? a : b, fromB ? b : a};
    return true;
}

// Draws purely from the fields in PenTools, so a second call with unchanged fields inverts the
// same pixels and removes the shape. Changing those fields between the two calls would leave the
// old band on the view.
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
    // The drag may run in any direction, so the corners are sorted first. One is added on the
    // right and bottom because GDI's Rectangle leaves those edges out.
    case kRubberRectangle:
        (void)gdi::Rectangle(dc, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1,
                             std::max(a.y, b.y) + 1);
        break;
    case kRubberCircle: {
        const gdi::Rect box = DiameterBox(a, b);
        (void)gdi::Ellipse(dc, box.left, box.top, box.right + 1, box.bottom + 1);
        break;
    }
    // The chord's ends were kept as image pixels and are mapped to the client here; RubberTo is
    // the moving third point, while RubberFrom plays no part. When the three give no circle, the
    // two straight lines through the pointer stand in for the arc.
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
        // Turn keeps the sweep positive across the zero angle: from 350 to 20 degrees is a sweep
        // of 30, not of -330.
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

// The band is inverted off before its kind is cleared, since the drawing reads the kind. With no
// band shown it does nothing, so callers may run it freely.
void EraseRubber(WindowHandle window) {
    if (PenTools.RubberKind == kNoRubber) return;
    DrawRubberShape(window);
    PenTools.RubberKind = kNoRubber;
}

// The old band has to go before the fields are overwritten, because erasing it needs the old end
// points.
void ShowRubber(WindowHandle window, int kind, Point from, Point to) {
    EraseRubber(window);
    PenTools.RubberKind = kind;
    PenTools.RubberFrom = from;
    PenTools.RubberTo = to;
    DrawRubberShape(window);
}

// Takes image pixels and inverts, so the same call both shows a side and removes it. Callers keep
// track of which of the two they are doing.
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
    // Drawing toggles the chord, so without this test a call with no chord on the view would put
    // one there.
    if (PenTools.ArcChordShown == 0) return;
    DrawChord(window);
    PenTools.ArcChordShown = 0;
}

// Goes side by side, just as the clicks drew them, so that points shared by two sides are inverted
// the same number of times and cancel out.
void DrawShapeSegments(WindowHandle window) {
    const std::vector<Point>& v = PenTools.ShapeVertices;
    for (size_t i = 1; i < v.size(); ++i)
        DrawSegment(window, v[i - 1], v[i]);
}

void EraseShapeSegments(WindowHandle window) {
    // The flag plays the same part as the chord's: redrawing sides that are not on the view would
    // show them instead of removing them.
    if (PenTools.ShapeSegmentsShown == 0) return;
    DrawShapeSegments(window);
    PenTools.ShapeSegmentsShown = 0;
}

// The view shows the raster again over the image rectangle (grown by the pen's reach).
void RepaintPixels(WindowHandle window, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    const ui::WindowDc dc(window);
    if (!dc.get()) return;
    // At least one pixel of margin is kept, even with a pen width of 0 or below. The sums are made
    // in 64 bits, so growing the edges cannot overflow before they are clamped.
    const int64_t grow = std::max(ApplicationDefaults.RasterPenWidth, 0) + 1;
    // Edges left of or above the image end at -1, just outside the first pixel, and large ones end
    // at half the 32-bit range.
    auto clampInt = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -1, INT32_MAX / 2)); };
    RepaintRasterRect(dc.get(), clampInt(std::min(left, right) - grow), clampInt(std::min(top, bottom) - grow),
                      clampInt(std::max(left, right) + grow), clampInt(std::max(top, bottom) + grow));
}

// The pen's type is shared state and not an argument of the trace and fill calls, so it is copied
// from the tool mode just before drawing. Skipping this would draw with the type left by an
// earlier operation.
void TakePenType() {
    RasterPen.RasterPenDraw = ToolModes.DrawModeOn == 1 ? 1 : 0;
}

// The final 1 lets the trace take its own undo step. Shapes of several sides pass 0 instead, after
// taking one step with SaveRasterEdit.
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

// The box is worked out in client units, the same as the band used, and only then turned into
// pixels, so that the drawn circle matches the one that was shown.
void DrawCircle(WindowHandle window, Point down, Point up) {
    const gdi::Rect box = DiameterBox(down, up);
    const auto corners = ReleasePointsAsPixels({box.left, box.top}, {box.right, box.bottom});
    const int left = corners[0].x, top = corners[0].y, right = corners[1].x, bottom = corners[1].y;
    // Integer halving puts the centre on a pixel. With left 10 and right 15 the centre is 12, the
    // filled circle gets a radius of 2.5 and the outline (5 + 1) / 2 = 3.
    const int cx = left + (right - left) / 2, cy = top + (bottom - top) / 2;
    TakePenType();
    if (ToolModes.SolidFillOn == 1)
        (void)FillRasterPolygon(CirclePolygon(cx, cy, (right - left) / 2.0), 1);
    else
        (void)TraceArcPixels(cx, cy, (right - left + 1) / 2, 0, 0, 0, 0, 0);
    RepaintPixels(window, left, top, right, bottom);
}

// Works on the chord's pixels, not on the client points of the band. If the three pixels give no
// circle it returns before drawing, and the raster stays unchanged.
void DrawArc(WindowHandle window, Point third) {
    const Point a = PenTools.ArcChord[0], b = PenTools.ArcChord[1];
    ArcThrough arc;
    if (!ArcThroughPoints({double(a.x), double(a.y)}, {double(b.x), double(b.y)}, {double(third.x), double(third.y)},
                          &arc))
        return;
    TakePenType();
    (void)TraceArcPixels(arc.cx, arc.cy, arc.r, arc.start.x, arc.start.y, arc.end.x, arc.end.y, 0);
    // The box of the full circle is repainted, since it holds the arc whichever part of the circle
    // it covers. floor and ceil round outwards so that no edge pixel is left out.
    RepaintPixels(window, int64_t(std::floor(arc.cx - arc.r)), int64_t(std::floor(arc.cy - arc.r)),
                  int64_t(std::ceil(arc.cx + arc.r)), int64_t(std::ceil(arc.cy + arc.r)));
}

int ShapeToolNow() {
    // The flags are tested in a fixed order, so if two were set the first one here would win.
    // Drawing, feedback and the in-progress test all go through this function and therefore agree.
    const ToolModeState& t = ToolModes;
    if (t.PolygonTool == 1) return kPolygonShape;
    if (t.PolylineTool == 1) return kPolylineShape;
    if (t.BezierTool == 1) return kBezierShape;
    if (t.PolyBezierTool == 1) return kPolyBezierShape;
    return kNoShape;
}

bool ShapeTool() {
    return ShapeToolNow() != kNoShape;
}

bool IsBezierShape(int kind) {
    return kind == kBezierShape || kind == kPolyBezierShape;
}

// A vertex is being added: the one before it takes the pending corner mark ("the last point is
// sharp"), and the new one starts without.
void TakeSharpMark(std::vector<uint8_t>& sharp) {
    PenToolsState& s = PenTools;
    // The mark belongs to the vertex already in the list, not to the one being added. With
    // vertices 0 to 2 and the mark pending, adding vertex 3 makes vertex 2 sharp and leaves 3
    // smooth.
    if (!sharp.empty() && s.SharpPointNext == 1) sharp.back() = 1;
    s.SharpPointNext = 0;
    sharp.push_back(0);
}

// Takes image pixels. The first press starts the list with `a`; if the mouse was dragged, the
// release also gives the first side, otherwise the repeat test below returns with one vertex.
void AddShapeClick(WindowHandle window, Point a, Point b, bool dragged) {
    PenToolsState& s = PenTools;
    if (!PenShapeInProgress()) {
        // A shape left by a tool that is no longer on is forgotten, not continued.
        s.ShapeVertices.clear();
        s.ShapeSegmentsShown = 0;
        s.ShapeVertices = {a};
        s.ShapeSharp = {0};
        s.SharpPointNext = 0;
        s.ShapeTool = ShapeToolNow();
        ToolSelection.ShapeInProgress = 1;
    }
    // After the start, a drag counts by its release and a click by its press. A repeat of the last
    // vertex is dropped, which leaves a pending corner mark waiting for the next real one.
    const Point next = dragged ? b : a;
    if (next.x == s.ShapeVertices.back().x && next.y == s.ShapeVertices.back().y) return;
    s.ShapeVertices.push_back(next);
    // ShapeSharp must keep one entry for each vertex, so the two lists grow together here and
    // shrink together in UndoLastPenSegment.
    TakeSharpMark(s.ShapeSharp);
    DrawSegment(window, s.ShapeVertices[s.ShapeVertices.size() - 2], next);
    s.ShapeSegmentsShown = 1;
    // Finishing clears the vertex list, so nothing after this call may rely on it.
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
    // The box is widened point by point, so the corners can come in any order, as they do when a
    // drag runs up or to the left.
    ExtentsBox box;
    for (const PointD& p : points)
        box.Widen(p.x, p.y);
    RepaintViewRect(box);
}

// The store's end-point attachment of a hand-drawn entity reads which tool appends it: the lines
// of Line and Ortho Line, the sides of a clicked shape, a rectangle's corners, a circle's diameter
// ends and an arc's ends reach the drawing's ends within the snap distance.
class AttachmentScope {
  public:
    AttachmentScope() {
        // The flags live in a context shared with the store, so the old values are saved and put
        // back by the destructor. The scope has to stay alive across the append calls it is meant
        // for.
        VectorToolContextState& c = VectorToolContext;
        savedDraw_ = c.DrawMode, savedOrtho_ = c.OrthoLineToolActive, savedRectangle_ = c.RectangleToolActive;
        c.DrawMode = ToolModes.DrawModeOn == 1 ? 1 : 0;
        c.OrthoLineToolActive = ToolModes.OrthoLineTool == 1 ? 1 : 0;
        c.RectangleToolActive = ToolModes.RectangleTool == 1 ? 1 : 0;
    }
    // A circle is snapped by the two ends of the diameter it was dragged along.
    AttachmentScope(PointD firstPick, PointD lastCursor) : AttachmentScope() {
        // The delegated constructor has already saved and set the flags. These two points are not
        // saved, so they keep their values after the scope ends.
        VectorToolContext.CircleFirstPick = firstPick;
        VectorToolContext.CircleLastCursor = lastCursor;
    }
    ~AttachmentScope() {
        VectorToolContextState& c = VectorToolContext;
        c.DrawMode = savedDraw_, c.OrthoLineToolActive = savedOrtho_, c.RectangleToolActive = savedRectangle_;
    }
    AttachmentScope(const AttachmentScope&) = delete;
    AttachmentScope& operator=(const AttachmentScope&) = delete;

  private:
    int32_t savedDraw_ = 0, savedOrtho_ = 0, savedRectangle_ = 0;
};

// The vector Draw tools of one drag: the shape appended to the drawing after a vector undo
// checkpoint (the first record's), as one entity.
void CompleteVectorDrag(WindowHandle window, Point down, Point up) {
    // Takes the press and release in client units. Each branch maps them to real image points,
    // appends the records and repaints the box they cover.
    const ToolModeState& t = ToolModes;
    if (t.ArcTool) {
        PenToolsState& s = PenTools;
        // ArcSecondClick tells which of the arc's two drags has ended. The chord is kept twice: as
        // pixels for the feedback on the view, and as grid-rounded real points for the records.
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
        // A second gesture without movement gives the arc up. The chord and the flag are cleared
        // beforehand, so the next drag starts a new arc.
        if (down.x == up.x && down.y == up.y) return;
        const PointD a = s.ArcChordReal[0], b = s.ArcChordReal[1], c = GridRounded(RealPoint(up));
        double cx = 0, cy = 0, r = 0;
        int direction = 0;
        // Three points in a line give no arc: nothing is appended.
        if (CircleFromThreePoints(a.x, a.y, b.x, b.y, c.x, c.y, &cx, &cy, &r, &direction) != 0) return;
        {
            const AttachmentScope attachment;
            // The first record carries the centre and the radius, the second the two ends, with 3
            // or 4 telling the direction. The second goes in only if the first did, as it would
            // otherwise continue an entity that was never begun.
            if (AppendVectorWithUndo(kArcType, cx, cy, r, 0, 1) == 0)
                (void)AppendVectorRecord(kArcType, a.x, a.y, b.x, b.y, direction == 1 ? 3 : 4);
        }
        RepaintVectorBox({{cx - r, cy - r}, {cx + r, cy + r}});
        return;
    }
    if (t.LineTool || t.OrthoLineTool) {
        const PointD a = GridRounded(RealPoint(down));
        // The ortho rule is applied in client units before the mapping, exactly as the band was,
        // so the stored line follows the line shown.
        const PointD b = GridRounded(RealPoint(t.OrthoLineTool ? OrthoEnd(down, up) : up));
        const AttachmentScope attachment;
        (void)AppendVectorWithUndo(VectorEdit.CurrentLineType, a.x, a.y, b.x, b.y, 1);
        RepaintVectorBox({a, b});
    } else if (t.PointTool) {
        const PointD a = GridRounded(RealPoint(down)), b = GridRounded(RealPoint(up));
        (void)AppendVectorWithUndo(kVectorPointType, a.x, a.y, b.x, b.y, 1);
        RepaintVectorBox({a, b});
    } else if (t.RectangleTool) {
        const PointD a = RealPoint(down), b = RealPoint(up);
        // SolidFillOn counts only when PlainRectangles is 1; in the other case the rectangle
        // becomes a template polygon whatever the fill setting is.
        const int16_t type = t.PlainRectangles != 1 ? kPolygonTemplateType
                                                     : (t.SolidFillOn != 1 ? kPolygonType : kPolygonSolidType);
        const AttachmentScope attachment;
        // Each side starts where the one before ended. A drag from (0,0) to (4,3) stores
        // (0,0)-(4,0), (4,0)-(4,3), (4,3)-(0,3) and (0,3)-(0,0). The first has part 1 and opens
        // the entity, the others have part 2 and continue it.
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
        const AttachmentScope attachment(RealPoint(down), RealPoint(up));
        (void)AppendVectorWithUndo(t.SolidFillOn == 1 ? kCircleSolidType : kCircleType, a.x, a.y, b.x, b.y, 1);
        RepaintVectorBox({a, b});
    }
}

// ---- Bezier shapes --------------------------------------------------------------------------

// The clicked points cut into runs at their corners, each run fitted with cubic curves whose joins
// are smoothed; runStarts gets the index of each run's first curve.
std::vector<BezierD> FitClickedCurves(const std::vector<PointD>& points, const std::vector<uint8_t>& sharp,
                                      std::vector<size_t>* runStarts) {
    // A sharp point ends one run and also starts the next. Seven points with a corner at index 3
    // give the runs 0..3 and 3..6, so the fitted pieces meet there without being smoothed into
    // each other. The first and last points are never cut at.
    std::vector<std::vector<PointD>> runs;
    const size_t n = points.size();
    size_t start = 0;
    int cuts = 0;
    for (size_t i = 1; i < n; ++i) {
        if (i < sharp.size() && sharp[i] != 0 && cuts < kBezierRunLimit && i + 1 < n) {
            runs.emplace_back(points.begin() + std::ptrdiff_t(start), points.begin() + std::ptrdiff_t(i) + 1);
            start = i;
            ++cuts;
        }
    }
    runs.emplace_back(points.begin() + std::ptrdiff_t(start), points.end());
    std::vector<BezierD> curves;
    GeometryState& g = Geometry;
    // The fit hands its curves back through the shared Geometry state. The output flag is saved
    // here, set to 0 for each fit and restored right after it, before the result is tested, so
    // that a failed fit restores it too.
    const int savedOutput = g.BezierOutputToFile;
    for (std::vector<PointD>& run : runs) {
        // A point clicked twice gives the fit no direction there.
        run.erase(std::unique(run.begin(), run.end(),
                              [](const PointD& a, const PointD& b) { return a.x == b.x && a.y == b.y; }),
                  run.end());
        // A run that shrinks to one point, or an empty input, has no curve to fit and is skipped.
        if (run.size() < 2) continue;
        // The count is zeroed so that what is read after the fit belongs to this run only.
        g.BezCurveFittedCount = 0;
        g.BezierOutputToFile = 0;
        const int fitted = FitBezierCurve(run.data(), int(run.size()), kBezierFitTolerance, nullptr);
        g.BezierOutputToFile = savedOutput;
        // A run that cannot be fitted is left out and the others still go on, so the result may
        // hold fewer curves than the clicks suggest, or none.
        if (fitted != 0 || g.BezCurveFittedCount <= 0) continue;
        // Smoothing stays within one run. Done over the joined list it would round off the corners
        // the runs were cut at.
        SmoothBezierJoins(0, g.BezCurveFittedCount, JoinOptions{0, kBezierJoinDeviation});
        // Noted before the insertion, when the list's size is still the index of this run's first
        // curve.
        if (runStarts) runStarts->push_back(curves.size());
        curves.insert(curves.end(), g.BezCurveFitted, g.BezCurveFitted + g.BezCurveFittedCount);
        g.BezCurveFittedCount = 0;
    }
    return curves;
}

std::vector<PointD> PixelPoints(const std::vector<Point>& v) {
    std::vector<PointD> points;
    points.reserve(v.size());
    for (const Point& p : v)
        points.push_back({double(p.x), double(p.y)});
    return points;
}

// The shape's points, closed back to its first one when asked.
void CloseBack(std::vector<PointD>& points, std::vector<uint8_t>& sharp, bool close) {
    // A shape that already ends on its first point is left alone, as a second copy would make a
    // side of no length. Three open corners become four points, and the added one takes over the
    // first point's corner mark.
    if (!close || points.size() < 2) return;
    const PointD first = points.front(), last = points.back();
    if (first.x == last.x && first.y == last.y) return;
    points.push_back(first);
    sharp.push_back(sharp.empty() ? 0 : sharp.front());
}

// The curves drawn into the raster with the pen (outline) or filled; one undo step for the shape.
void DrawRasterCurves(WindowHandle window, const std::vector<BezierD>& curves, bool filled) {
    if (curves.empty()) return;
    if (filled && curves.size() >= size_t(kFilledPolyBezierLimit)) {
        (void)ShowMessage("Too many PolyBezier edges for display", "Raster File Error",
                          ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    // Gathers the bounds of the control points, which bound the curves as well, so the undo area
    // can be known before a single chord is drawn.
    double left = curves[0].p[0].x, right = left, top = curves[0].p[0].y, bottom = top;
    for (const BezierD& c : curves)
        for (const PointD& p : c.p) {
            left = std::min(left, p.x), right = std::max(right, p.x);
            top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        }
    // The curve lies inside the box of its control points.
    const int grow = std::max(ApplicationDefaults.RasterPenWidth, 1);
    // Converting a double that lies outside the range of int is undefined in C++, so the value is
    // clamped before the cast.
    auto clampInt = [](double v) { return int(std::clamp(v, double(INT32_MIN / 2), double(INT32_MAX / 2))); };
    TakePenType();
    // The undo step must hold the pixels as they were, so it comes before any drawing. If it fails
    // the raster is left untouched, since the shape could not be taken back.
    if (SaveRasterEdit(clampInt(std::floor(left) - grow), clampInt(std::floor(top) - grow),
                       clampInt(std::ceil(right) + grow), clampInt(std::ceil(bottom) + grow)) != 0)
        return;
    if (filled) {
        // Fewer chords per curve are used as the curves grow in number, which holds the polygon to
        // about 1000 points: 100 curves get 8 each, 200 get 5 and 500 get 2.
        const int chords = std::max(2, std::min(8, 1000 / int(curves.size())));
        std::vector<PointD> polygon;
        std::vector<PointD> points(size_t(chords) + 1);
        for (BezierD c : curves) {
            CollectBezierChordPoints(&c, chords, points.data());
            // The first chord point of a later curve would repeat the end of the one before, so it
            // is dropped. Three joined curves of 8 chords give 9 + 8 + 8 = 25 points.
            polygon.insert(polygon.end(), points.begin() + (polygon.empty() ? 0 : 1), points.end());
        }
        (void)FillRasterPolygon(polygon, 0);
    } else {
        constexpr int kChords = 8;
        std::array<PointD, kChords + 1> points{};
        // The curve is copied because the chord routine takes a pointer to a non-const curve,
        // while the caller's list is const.
        for (BezierD c : curves) {
            CollectBezierChordPoints(&c, kChords, points.data());
            for (int i = 1; i <= kChords; ++i)
                (void)TraceLinePixels(int(RoundHalfAway(points[size_t(i) - 1].x)),
                                      int(RoundHalfAway(points[size_t(i) - 1].y)),
                                      int(RoundHalfAway(points[size_t(i)].x)), int(RoundHalfAway(points[size_t(i)].y)),
                                      0, 0);
        }
    }
    RepaintPixels(window, int64_t(std::floor(left)), int64_t(std::floor(top)), int64_t(std::ceil(right)),
                  int64_t(std::ceil(bottom)));
}

// ---- Shapes clicked in vector edit mode -------------------------------------------------------

bool VectorShapeToolOn() {
    const ToolModeState& t = ToolModes;
    if (Shell.VectorOpen != 1 || t.VectorEditMode != 1 || t.PointerMode != 0) return false;
    // With Select on, only the polygon of selection by polygon is drawn.
    if (t.SelectMode == 1 && !(t.VectorSelectOn == 1 && t.PolygonSelectOn == 1)) return false;
    return ShapeTool();
}

// Cuts the work file back to its first `records` records.
bool CutDrawingBack(int64_t records) {
    // CutVectorWorkFile reports success with 0. On failure the user is told here, so callers only
    // have to decide how to go on.
    if (CutVectorWorkFile(records) == 0) return true;
    (void)ShowMessage2(VectorWorkFilePath(), "Vectors Work File Error", "Vector File Error");
    return false;
}

// The sides of the shape being clicked leave the drawing: cut off when they are its last records,
// else deleted in place. Only records that are still the shape's outlines are touched (the
// drawing may have been replaced meanwhile).
void RemoveShapeSides(int64_t first, int64_t count) {
    // A shape with one vertex has no record yet, and its first index is -1; it leaves here without
    // touching the file.
    if (first < 0 || count <= 0) return;
    // The whole range is checked before anything is changed, so one record of another type stops
    // the removal with the drawing intact. Negative types pass as well, since they are outlines
    // already deleted.
    for (int64_t i = first; i < first + count; ++i) {
        if (ReadVectorRecord(i) != 0) return;
        const int16_t type = VectorStore.VectorRecordBuffer.type;
        if (type != kPolygonTemplateType && type != -kPolygonTemplateType) return;
    }
    // Cutting is possible only when nothing follows the sides in the file. If the cut fails, the
    // loop below deletes them in place instead.
    if (first + count == VectorWorkFileRecordsOnDisk() && CutDrawingBack(first)) return;
    for (int64_t i = first; i < first + count && ReadVectorRecord(i) == 0; ++i) {
        VectorRecord r = VectorStore.VectorRecordBuffer;
        // Deletion is a change of sign, 25 becoming -25. A record that is already negative is
        // skipped, as a second change would bring it back.
        if (r.type <= 0) continue;
        r.type = int16_t(-r.type);
        (void)WriteVectorRecord(i, r);
    }
}

void RepaintVectorPoints(const std::vector<PointD>& points, double grow) {
    ExtentsBox box;
    for (const PointD& p : points)
        box.Widen(p.x, p.y);
    if (points.empty()) return;
    // The margin is in the points' own units; callers pass the grab distance.
    box.minX -= grow, box.minY -= grow, box.maxX += grow, box.maxY += grow;
    RepaintViewRect(box);
}

// A side from the last vertex to `to`, appended so that it is snapped like a drawn line and shown
// as a template outline; its snapped end becomes the next vertex.
bool AppendShapeSide(PointD to) {
    // Sides lie in the file one after another from ShapeFirstRecord, one fewer than the vertices.
    // Returning false means that no vertex was added, whether through a repeated point or a
    // failure of the store.
    PenToolsState& s = PenTools;
    const PointD from = s.ShapeRealVertices.back();
    if (from.x == to.x && from.y == to.y) return false;
    SeekVectorWorkFileEnd();
    // Taken before the append, as the new record will start at this place and is found again by
    // it.
    const int64_t position = TellVectorWorkFile();
    const int64_t index = position / int64_t(kVectorRecordSize);
    {
        const AttachmentScope attachment;
        if (AppendVectorRecord(kSideProbeType, from.x, from.y, to.x, to.y, 1) != 0) return false;
    }
    // The append may have moved the ends by snapping, so the record is read back rather than
    // trusting the points passed in. It is copied out of the store's shared buffer before being
    // edited.
    if (ReadVectorRecord(index) != 0) return false;
    VectorRecord r = VectorStore.VectorRecordBuffer;
    const bool first = s.ShapeFirstRecord < 0;
    // The first side may also move its start, and the first vertex follows it. Later sides get
    // their start set back to the last vertex, or snapping could open a gap between two sides.
    if (first) {
        s.ShapeFirstRecord = index;
        s.ShapeRealVertices[0] = {r.x1, r.y1};
    } else {
        r.x1 = from.x, r.y1 = from.y;
    }
    r.type = kPolygonTemplateType;
    r.part = first ? 1 : 2;
    // The pending corner mark is stored in the width field, and has to be read before
    // TakeSharpMark below clears it.
    r.width = s.SharpPointNext == 1 ? 1.0 : 0.0;
    (void)WriteVectorRecordAtPosition(position, r);
    FlushVectorWorkFile();
    // The record was rewritten at its own position, so the file is put back at its end, where
    // appends go.
    SeekVectorWorkFileEnd();
    // The snapped end is kept, not the clicked one, so the next side starts exactly where this one
    // was stored.
    s.ShapeRealVertices.push_back({r.x2, r.y2});
    TakeSharpMark(s.ShapeSharp);
    RepaintVectorPoints({{r.x1, r.y1}, {r.x2, r.y2}}, ApplicationDefaults.GrabSnapDistance);
    return true;
}

// The first click without movement only sets the starting vertex; a first drag sets it and adds a
// side. Later clicks add one side each, unless AppendShapeSide refuses it.
void AddVectorShapeClick(WindowHandle window, Point down, Point up, bool dragged) {
    PenToolsState& s = PenTools;
    PointD to = GridRounded(RealPoint(dragged ? up : down));
    if (!PenShapeInProgress()) {
        s.ShapeVertices.clear();
        s.ShapeRealVertices = {GridRounded(RealPoint(down))};
        s.ShapeSharp = {0};
        s.SharpPointNext = 0;
        s.ShapeFirstRecord = -1;
        s.ShapeTool = ShapeToolNow();
        ToolSelection.ShapeInProgress = 1;
        // The grab points of polylines would crowd the sides being clicked.
        s.SavedShowGrabPolylines = ApplicationDefaults.ShowGrabPolylines;
        // This changes a user setting for the length of the shape, so both ways out,
        // FinishVectorShape and AbandonPenShape, have to put the saved value back.
        ApplicationDefaults.ShowGrabPolylines = 0;
        if (!dragged) return;
        to = GridRounded(RealPoint(up));
    }
    if (!AppendShapeSide(to)) return;
    if (int(s.ShapeRealVertices.size()) - 1 >= kShapeSegmentLimit) {
        (void)ui::MessageBeep(ui::MB_ICONWARNING);
        FinishPenShape(window, PenShapeEnd::Complete);
    }
}

// The first record of an entity after the first goes into the same undo step as the first.
int AppendFurtherEntity(int16_t type, PointD a, PointD b) {
    SeekVectorWorkFileEnd();
    // The position is where the record begins, so it has to be read before the append moves the
    // end of the file.
    const int64_t position = TellVectorWorkFile();
    const int result = AppendVectorRecord(type, a.x, a.y, b.x, b.y, 1);
    if (result == 0) KeepAppendInPendingStep(position);
    return result;
}

// The finished shape as entities of the drawing: one undo step takes all of it back. Its points
// were snapped as the sides were clicked, so nothing snaps them again.
void AppendVectorShape(int kind, std::vector<PointD> points, std::vector<uint8_t> sharp, bool close) {
    const ToolModeState& t = ToolModes;
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    // The settings are switched off for the appends and restored at the bottom. The code between
    // therefore leaves by no early return, and its failures only break out of loops.
    const int snapEnds = d.SnapToEnds, snapBetween = d.SnapBetweenEnds, grid = VectorDrawingState.GridSnapOn;
    d.SnapToEnds = d.SnapBetweenEnds = 0;
    VectorDrawingState.GridSnapOn = 0;
    // Copied before the points are closed or fitted; curves add their control points to it,
    // because those can reach beyond the clicks.
    std::vector<PointD> repaint = points;
    if (kind == kPolylineShape || kind == kPolygonShape) {
        CloseBack(points, sharp, kind == kPolygonShape || close);
        const int16_t type = kind == kPolylineShape ? kPolylineType
                             : t.PlainPolygons != 1 ? kPolygonTemplateType
                             : t.SolidFillOn == 1   ? kPolygonSolidType
                                                    : kPolygonType;
        // A polygon needs three corners: two would be one side drawn there and back.
        const size_t needed = kind == kPolygonShape ? 4 : 2;
        // The closing copy is counted, so a triangle arrives as 4 points, while a polygon of two
        // corners arrives as 3 and is refused with a beep.
        if (points.size() < needed) {
            (void)ui::MessageBeep(ui::MB_ICONWARNING);
        } else if (AppendVectorWithUndo(type, points[0].x, points[0].y, points[1].x, points[1].y, 1) == 0) {
            for (size_t i = 2; i < points.size(); ++i)
                if (AppendVectorRecord(type, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, 2) != 0)
                    break;
        }
    } else {
        CloseBack(points, sharp, close);
        std::vector<size_t> runStarts;
        const std::vector<BezierD> curves = FitClickedCurves(points, sharp, &runStarts);
        const bool poly = kind == kPolyBezierShape;
        const int16_t type = !poly ? kBezierType : (t.SolidFillOn == 1 ? kPolyBezierSolidType : kPolyBezierType);
        for (size_t i = 0; i < curves.size(); ++i) {
            const BezierD& c = curves[i];
            const bool runStart = std::find(runStarts.begin(), runStarts.end(), i) != runStarts.end();
            // Each run of a PolyBezier starts a new piece; every curve's first record is taken
            // back by the shape's one undo step.
            VectorDrawingState.VectorPolyPieces = poly && runStart ? 1 : 0;
            // Only the first curve opens an undo step. The later ones are separate entities added
            // to that step, so a single undo removes them all.
            const int result = i == 0 ? AppendVectorWithUndo(type, c.p[0].x, c.p[0].y, c.p[1].x, c.p[1].y, 1)
                                      : AppendFurtherEntity(type, c.p[0], c.p[1]);
            // Cleared before the second record, so that only a curve's first record is appended
            // with the flag set.
            VectorDrawingState.VectorPolyPieces = 0;
            // A curve takes two records, the points 0 and 1 in part 1 and the points 2 and 3 in
            // part 2. The loop stops at the first failure, and the settings are still restored
            // after it.
            if (result != 0 || AppendVectorRecord(type, c.p[2].x, c.p[2].y, c.p[3].x, c.p[3].y, 2) != 0) break;
            repaint.insert(repaint.end(), std::begin(c.p), std::end(c.p));
        }
    }
    d.SnapToEnds = snapEnds, d.SnapBetweenEnds = snapBetween;
    VectorDrawingState.GridSnapOn = grid;
    RepaintVectorPoints(repaint, ApplicationDefaults.GrabSnapDistance);
}

// Copies the shape out and clears the shared state first, then works on the copies, so the shape
// no longer counts as in progress while its records are changed.
void FinishVectorShape(WindowHandle window, PenShapeEnd end) {
    PenToolsState& s = PenTools;
    EraseRubber(window);
    std::vector<PointD> points = s.ShapeRealVertices;
    std::vector<uint8_t> sharp = s.ShapeSharp;
    // The last vertex has no following click to pass the pending mark to it, so it is given here.
    if (!sharp.empty() && s.SharpPointNext == 1) sharp.back() = 1;
    const int64_t first = s.ShapeFirstRecord;
    const int64_t sides = int64_t(points.size()) - 1;
    const int kind = s.ShapeTool;
    s.ShapeRealVertices.clear();
    s.ShapeSharp.clear();
    s.ShapeFirstRecord = -1;
    s.SharpPointNext = 0;
    ToolSelection.ShapeInProgress = 0;
    ApplicationDefaults.ShowGrabPolylines = s.SavedShowGrabPolylines;
    const ToolModeState& t = ToolModes;
    const bool selecting = t.SelectMode == 1 && t.VectorSelectOn == 1 && t.PolygonSelectOn == 1 &&
                           (kind == kPolylineShape || kind == kPolygonShape);
    // Selection takes the sides from the drawing by their first record, so it must run before they
    // are removed. It needs three vertices, that is, two sides.
    if (selecting && end != PenShapeEnd::Quit && first >= 0 && points.size() >= 3) {
        const ui::WindowDc dc(window);
        (void)CompletePolygonSelection(window, dc.get(), first, points[0].x, points[0].y);
    }
    // The sides were the shape's outline while it was clicked; the drawing keeps none of them.
    RemoveShapeSides(first, sides);
    // The sides are gone by now, which lets them be cut off the end of the file before the
    // finished entities are added there. A selection outline stores no shape; only the view is
    // repainted.
    if (end == PenShapeEnd::Quit || selecting || points.size() < 2) {
        RepaintVectorPoints(points, ApplicationDefaults.GrabSnapDistance);
        return;
    }
    AppendVectorShape(kind, std::move(points), std::move(sharp), end == PenShapeEnd::Close);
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
           t.PolylineTool || t.PolygonTool || t.BezierTool || t.PolyBezierTool || t.TextTool;
}

// A shape counts only while the tool that began it is still on. After a change of tool this is
// false although the vertices are still held, which is why AbandonPenShape looks at the lists
// themselves.
bool PenShapeInProgress() {
    const PenToolsState& s = PenTools;
    if (s.ShapeTool == kNoShape || s.ShapeTool != ShapeToolNow()) return false;
    if (RasterPenToolOn()) return !s.ShapeVertices.empty();
    return VectorShapeToolOn() && !s.ShapeRealVertices.empty();
}

bool RasterEraseWindowOn() {
    const ToolModeState& t = ToolModes;
    return Shell.RasterOpen == 1 && t.RasterEditMode == 1 && t.PointerMode == 0 && t.SelectMode == 0 &&
           t.EraseModeOn == 1 && t.VectorEraseTool == 1 && t.SelectByCursorOn == 0;
}

bool PenShapeIsBezier() {
    return PenShapeInProgress() && IsBezierShape(PenTools.ShapeTool);
}

// Sides are one fewer than vertices, so a shape that was only started counts 0, the same as no
// shape. The vector list is used when it is filled, otherwise the raster one.
int PenShapeSegmentCount() {
    if (!PenShapeInProgress()) return 0;
    const PenToolsState& s = PenTools;
    const size_t n = s.ShapeRealVertices.empty() ? s.ShapeVertices.size() : s.ShapeRealVertices.size();
    return n == 0 ? 0 : int(n) - 1;
}

void ToggleSharpPointNext() {
    // Nothing is marked yet: the vertex takes the mark when the next one is added or the shape
    // ends, so a second call before that cancels it.
    PenTools.SharpPointNext = PenTools.SharpPointNext == 1 ? 0 : 1;
}

// Called for pointer moves; it changes only the band and never the raster or the drawing.
void TrackPenToolPointer(WindowHandle window, Point pointer) {
    if (RasterEraseWindowOn()) {
        if (Mouse.LeftButtonDown == 1 && ToolModes.ToolDragActive == 1)
            ShowRubber(window, kRubberRectangle, Mouse.RubberBandStart, pointer);
        return;
    }
    if (!RasterPenToolOn() && !VectorPenDragToolOn() && !VectorShapeToolOn()) return;
    const ToolModeState& t = ToolModes;
    const Point down = Mouse.RubberBandStart;
    if (ShapeTool()) {
        if (PenShapeInProgress() && !PenTools.ShapeRealVertices.empty()) {
            // A vector vertex is a real point, possibly snapped, so it is mapped as it is, without
            // the half pixel ClientOfPixel would add. The band follows the pointer from it even
            // with the button up.
            const PointD last = PenTools.ShapeRealVertices.back();
            const ViewPoint v = ImageToClient(last.x, last.y);
            const int32_t offset = ToolCursor.ToolPixelOffset;
            ShowRubber(window, kRubberSide,
                       {int32_t(RoundHalfAway(v.x)) + offset, int32_t(RoundHalfAway(v.y)) + offset}, pointer);
        } else if (PenShapeInProgress())
            ShowRubber(window, kRubberSide, ClientOfPixel(PenTools.ShapeVertices.back()), pointer);
        else if (Mouse.LeftButtonDown == 1 && t.ToolDragActive == 1)
            ShowRubber(window, kRubberSide, down, pointer);
        return;
    }
    // From here on the tools work by dragging, so moves with the button up leave the view alone.
    // The arc shows a line for its first drag and the curve through the pointer for its second.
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

// Returns true when one of these tools was on, even if the gesture drew nothing, and false when
// none was. The band is taken off before drawing, since inverting it over repainted pixels would
// leave traces.
bool CompletePenTool(WindowHandle window, Point down, Point up) {
    if (RasterEraseWindowOn()) {
        EraseRubber(window);
        // A click is no window: nothing is wiped.
        if (down.x == up.x && down.y == up.y) return true;
        const PointD a = RealPoint(down), b = RealPoint(up);
        // Both ends are rounded to pixels and clamped, so the cast stays within int even for
        // points far outside the image.
        auto pixel = [](double v) { return int(std::clamp(RoundHalfAway(v), double(INT32_MIN / 2), double(INT32_MAX / 2))); };
        const int x1 = pixel(a.x), y1 = pixel(a.y), x2 = pixel(b.x), y2 = pixel(b.y);
        {
            // The inner block ends the wait cursor before the repaint.
            const WaitCursorScope wait;
            TakePenType();
            (void)FillRasterRectangle(x1, y1, x2, y2, 1, 1);
        }
        RepaintPixels(window, x1, y1, x2, y2);
        return true;
    }
    if (VectorShapeToolOn()) {
        EraseRubber(window);
        AddVectorShapeClick(window, down, up, down.x != up.x || down.y != up.y);
        return true;
    }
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
        // The release is put on the ortho line in client units and then converted together with
        // the press; only the second of the two results is needed.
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
            // A click without movement gives the arc up and draws nothing. Either way the flag
            // returns to 0, and the next drag is a new chord.
            if (down.x != up.x || down.y != up.y) DrawArc(window, px[1]);
            s.ArcSecondClick = 0;
        }
    } else if (ShapeTool()) {
        AddShapeClick(window, px[0], px[1], down.x != up.x || down.y != up.y);
    } else if (t.TextTool) {
        const int32_t offset = ToolCursor.ToolPixelOffset;
        const ViewPoint at = ClientToImage(down.x - offset, down.y - offset);
        // Starts as an empty rectangle, its right edge left of its left one, so the view is
        // repainted only if the text routine reports success and has filled in an area.
        gdi::Rect changed{0, 0, -1, -1};
        if (PlaceRasterText(window, int(RoundHalfAway(at.x)), int(RoundHalfAway(at.y)), &changed) == 1 &&
            changed.right >= changed.left)
            RepaintPixels(window, changed.left, changed.top, changed.right, changed.bottom);
    }
    return true;
}

// Ends the shape in the way asked: Quit drops it, Close adds the side back to the start, and
// Complete leaves it open unless it is a polygon. Without a shape in progress it does nothing.
void FinishPenShape(WindowHandle window, PenShapeEnd end) {
    if (!PenShapeInProgress()) return;
    if (!PenTools.ShapeRealVertices.empty()) {
        FinishVectorShape(window, end);
        return;
    }
    EraseRubber(window);
    EraseShapeSegments(window);
    // Copied because the shared lists are cleared before the drawing starts.
    const std::vector<Point> v = PenTools.ShapeVertices;
    std::vector<uint8_t> sharp = PenTools.ShapeSharp;
    if (!sharp.empty() && PenTools.SharpPointNext == 1) sharp.back() = 1;
    const int kind = PenTools.ShapeTool;
    PenTools.ShapeVertices.clear();
    PenTools.ShapeSharp.clear();
    PenTools.SharpPointNext = 0;
    ToolSelection.ShapeInProgress = 0;
    // The list cannot be empty here: the in-progress test needs a vertex, and vector shapes have
    // already gone their own way above.
    int64_t left = v[0].x, top = v[0].y, right = v[0].x, bottom = v[0].y;
    for (const Point& p : v) {
        left = std::min<int64_t>(left, p.x), right = std::max<int64_t>(right, p.x);
        top = std::min<int64_t>(top, p.y), bottom = std::max<int64_t>(bottom, p.y);
    }
    if (end == PenShapeEnd::Quit || v.size() < 2) {
        RepaintPixels(window, left, top, right, bottom);
        return;
    }
    if (IsBezierShape(kind)) {
        std::vector<PointD> points = PixelPoints(v);
        CloseBack(points, sharp, end == PenShapeEnd::Close);
        const std::vector<BezierD> curves = FitClickedCurves(points, sharp, nullptr);
        DrawRasterCurves(window, curves, kind == kPolyBezierShape && ToolModes.SolidFillOn == 1);
        // Repaints the clicked area even when no curve came out of the fit or the undo step
        // failed.
        RepaintPixels(window, left, top, right, bottom);
        return;
    }
    const bool polygon = ToolModes.PolygonTool == 1;
    const bool close = polygon || end == PenShapeEnd::Close;
    TakePenType();
    // One undo step for the whole shape: its sides do not take their own.
    auto clampInt = [](int64_t x) { return int(std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2)); };
    // When the undo step cannot be taken the shape is not drawn at all, and only the view is
    // refreshed.
    if (SaveRasterEdit(clampInt(left - 1), clampInt(top - 1), clampInt(right + 1), clampInt(bottom + 1)) != 0) {
        RepaintPixels(window, left, top, right, bottom);
        return;
    }
    // The inside is filled first and the sides are traced over it afterwards. With fewer than
    // three corners there is no area, and only the lines are drawn.
    if (polygon && ToolModes.SolidFillOn == 1 && v.size() >= 3) {
        std::vector<PointD> vertices;
        for (const Point& p : v)
            vertices.push_back({double(p.x), double(p.y)});
        (void)FillRasterPolygon(vertices, 0);
    }
    for (size_t i = 1; i < v.size(); ++i)
        (void)TraceLinePixels(v[i - 1].x, v[i - 1].y, v[i].x, v[i].y, 0, 0);
    // Skipped when the last vertex already lies on the first, where the closing side would have no
    // length.
    if (close && v.size() >= 2 && (v.back().x != v.front().x || v.back().y != v.front().y))
        (void)TraceLinePixels(v.back().x, v.back().y, v.front().x, v.front().y, 0, 0);
    RepaintPixels(window, left, top, right, bottom);
}

// Takes back one side and keeps the starting vertex, so the shape remains in progress and can go
// on from there.
void UndoLastPenSegment(WindowHandle window) {
    PenToolsState& s = PenTools;
    if (!PenShapeInProgress()) return;
    if (!s.ShapeRealVertices.empty()) {
        // The last side is the drawing's last record: the file is cut back by it.
        if (s.ShapeRealVertices.size() < 2 || s.ShapeFirstRecord < 0) return;
        EraseRubber(window);
        // With n vertices there are n - 1 sides, so the last has index first + n - 2: a first
        // record of 40 and 4 vertices give the sides 40 to 42.
        const int64_t last = s.ShapeFirstRecord + int64_t(s.ShapeRealVertices.size()) - 2;
        // If other records follow the side, or the cut fails, the vertices stay as they are, which
        // keeps them in step with the file.
        if (last != VectorWorkFileRecordsOnDisk() - 1 || !CutDrawingBack(last)) return;
        const PointD a = s.ShapeRealVertices[s.ShapeRealVertices.size() - 2], b = s.ShapeRealVertices.back();
        s.ShapeRealVertices.pop_back();
        s.ShapeSharp.pop_back();
        // The vertex that is last again got its mark when the removed side was added, so it is
        // cleared and can be chosen anew.
        if (!s.ShapeSharp.empty()) s.ShapeSharp.back() = 0;
        // With no side left, the next one counts as the first again and may snap its start.
        if (s.ShapeRealVertices.size() == 1) s.ShapeFirstRecord = -1;
        RepaintVectorPoints({a, b}, ApplicationDefaults.GrabSnapDistance);
        return;
    }
    if (s.ShapeVertices.size() < 2) return;
    EraseRubber(window);
    DrawSegment(window, s.ShapeVertices[s.ShapeVertices.size() - 2], s.ShapeVertices.back());
    s.ShapeVertices.pop_back();
    s.ShapeSharp.pop_back();
    if (!s.ShapeSharp.empty()) s.ShapeSharp.back() = 0;
}

bool CancelPenGesture(WindowHandle window) {
    PenToolsState& s = PenTools;
    // Read before the erasing below, which clears the very fields it looks at. The caller learns
    // from it whether there was a gesture to cancel.
    const bool any = s.RubberKind != kNoRubber || s.ArcSecondClick == 1 || PenShapeInProgress();
    EraseRubber(window);
    EraseChord(window);
    s.ArcSecondClick = 0;
    if (PenShapeInProgress()) FinishPenShape(window, PenShapeEnd::Quit);
    return any;
}

void AbandonPenShape() {
    PenToolsState& s = PenTools;
    // Tests the lists rather than PenShapeInProgress, because the tool or the mode may already
    // have changed. A second call finds both lists empty and returns.
    if (s.ShapeRealVertices.empty() && s.ShapeVertices.empty()) return;
    if (!s.ShapeRealVertices.empty()) {
        // The sides can be removed only while the work file is open; after it has closed, just the
        // state and the setting are put right.
        if (VectorWorkFileOpen()) RemoveShapeSides(s.ShapeFirstRecord, int64_t(s.ShapeRealVertices.size()) - 1);
        ApplicationDefaults.ShowGrabPolylines = s.SavedShowGrabPolylines;
        RepaintVectorPoints(s.ShapeRealVertices, ApplicationDefaults.GrabSnapDistance);
    }
    // Inverting the sides off needs a live window, so this step is skipped once the main window is
    // gone.
    if (!s.ShapeVertices.empty() && ui::IsWindow(Shell.MainWindowHandle)) EraseShapeSegments(Shell.MainWindowHandle);
    s.ShapeVertices.clear();
    s.ShapeRealVertices.clear();
    s.ShapeSharp.clear();
    s.ShapeFirstRecord = -1;
    s.SharpPointNext = 0;
    s.ShapeTool = kNoShape;
    s.ShapeSegmentsShown = 0;
    ToolSelection.ShapeInProgress = 0;
}

void ResetPenToolsState() {
    // Resets the fields alone: nothing is erased from the view, no side records are removed and
    // the saved grab setting is not put back. A shape still held should go through AbandonPenShape
    // first.
    PenTools = {};
}
