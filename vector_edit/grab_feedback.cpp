// The feedback is drawn straight into the window's context, never into the back buffer: every
// rubber band is drawn with R2_NOT and taken off by drawing it again, so what lay under it comes
// back exactly; only the ghost and the released shapes are drawn with R2_COPYPEN.
#include "vector_edit/grab_feedback.h"

#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "platform/gdi/gdi.h"
#include "vector_edit/record_access.h"
#include "vector_edit/state.h"
#include "view/display/state.h"
#include "view/display/view_mapping.h"
#include "view/painter/arc_drawing.h"
#include "view/painter/state.h"
#include "view/painter/tool_cursor.h"
#include "view/painter/vector_painter.h"

#include <cstdlib>

namespace gdi = platform::gdi;

namespace vector_edit {
namespace {

constexpr gdi::ColorRef kGhostColour = gdi::Rgb(208, 208, 208);
constexpr gdi::ColorRef kMarkerColour = gdi::Rgb(128, 128, 128);
constexpr gdi::ColorRef kToolColour = gdi::Rgb(255, 0, 0);

// State shared by the drawing functions from BeginGrabFeedback to EndGrabFeedback. While open is
// false, as with a null context, those functions return at once. Every Begin with a context needs
// its End before the next Begin, because the reset would drop the pens, the brush and the objects
// that must go back into the context.
struct Session {
    gdi::DcHandle dc;
    GrabCall call = GrabCall::Search;
    int rop = 0;
    gdi::GdiObject oldPen;
    gdi::GdiObject oldBrush;
    gdi::PenHandle toolPen;
    gdi::BrushHandle toolBrush;
    gdi::PenHandle ghostPen;
    bool open = false;
};
Session session;

int Offset() {
    return ToolCursor.ToolPixelOffset;
}

gdi::Point ToClient(double x, double y) {
    SetViewMapping(session.dc);
    ViewPoint p{x, y};
    ImageToClientPoints(session.dc, &p, 1);
    SetViewAreaMapping(session.dc);
    return {int32_t(p.x) + Offset(), int32_t(p.y) + Offset()};
}

// A stock object wrapped as a brush handle; being stock, it needs no deletion.
gdi::BrushHandle WhiteBrush() {
    gdi::BrushHandle white;
    white.value = gdi::GetStockObject(gdi::WHITE_BRUSH).value;
    return white;
}

bool LineLike(int type) {
    return IsLineType(type);
}

// The record's pen, made afresh only when the record draws differently from the last one.
void UseRecordPen(const VectorRecord& r) {
    VectorEditStateRecord::GrabPenCacheRecord& c = VectorEdit.GrabPenCache;
    const int dash = GrabDashCode(r.type);
    // A record with its own dash pattern (dashCount above 0) gets a new pen every time, because
    // the cache key does not hold the pattern.
    if (session.toolPen && c.red == r.red && c.green == r.green && c.blue == r.blue && c.width == r.width &&
        c.mark == r.mark && c.endCap == r.endCap && c.join == r.join && r.dashCount <= 0 &&
        c.dashCode == dash)
        return;
    // GDI does not delete a pen that is still selected, so the context's own pen goes in first. It
    // stays selected on return; DrawInRecordPen then selects the pen to draw with.
    gdi::SelectObject(session.dc, session.oldPen);
    if (session.toolPen) gdi::DeleteObject(session.toolPen);
    SetViewMapping(session.dc);
    // CreateVectorPen gets no record as an argument; the record is handed over in the shared
    // VectorRecordBuffer, whose content is put back straight afterwards.
    const VectorRecord saved = VectorStore.VectorRecordBuffer;
    VectorStore.VectorRecordBuffer = r;
    session.toolPen = CreateVectorPen(session.dc, dash);
    VectorStore.VectorRecordBuffer = saved;
    SetViewAreaMapping(session.dc);
    VectorEdit.GrabPensMade += 1;
    c.red = r.red, c.green = r.green, c.blue = r.blue, c.index = r.colorIndex, c.mark = r.mark;
    c.width = r.width, c.endCap = r.endCap, c.join = r.join, c.dashCode = dash;
}

void Markers(const gdi::Point* squares, int count) {
    for (int i = 0; i < count; ++i)
        DrawMarkerSquare(session.dc, {}, squares[i].x, squares[i].y);
}

// What DrawShape draws of a shape. DrawGrabFeedback fills this by position, so changing the order
// of the fields would silently switch the wrong parts on.
struct ShapeParts {
    bool shape = true;
    bool markers = false;
    bool controls = false; // a Bezier's control lines
    bool fill = false;     // a released solid circle
};

// Draws with whatever pen and mix are selected, which lets the same geometry serve as ghost,
// rubber band and final shape. It expects the area mapping and leaves it set. The second record is
// read for arcs and Beziers alone; a type that fits no branch draws nothing.
void DrawShape(const GrabShape& s, const ShapeParts& parts) {
    const VectorRecord& r = s.first;
    const gdi::DcHandle dc = session.dc;
    if (LineLike(r.type)) {
        const gdi::Point line[2] = {ToClient(r.x1, r.y1), ToClient(r.x2, r.y2)};
        if (parts.shape) {
            gdi::Polyline(dc, line, 2);
            if (r.type >= kVectorArrowLine1 && r.type <= kVectorArrowLine3) {
                SetViewMapping(dc);
                (void)DrawArrowHead(dc, line[0].x, line[0].y, line[1].x, line[1].y, r.type, r.arrowSize);
                SetViewAreaMapping(dc);
            }
        }
        if (parts.markers) Markers(line, 2);
    } else if (r.type == kVectorPoint) {
        const gdi::Point p = ToClient(r.x1, r.y1);
        // Arm length of the cross: half the offset, but at least 3. An offset of 6 gives 3, one of
        // 10 gives 5.
        int a = Offset() / 2;
        if (a < 4) a = 3;
        if (parts.shape) {
            gdi::MoveToEx(dc, p.x - a, p.y, nullptr);
            gdi::LineTo(dc, p.x + a, p.y);
            gdi::MoveToEx(dc, p.x, p.y - a, nullptr);
            gdi::LineTo(dc, p.x, p.y + a);
        }
        if (parts.markers) Markers(&p, 1);
    } else if (IsCircleType(r.type)) {
        const gdi::Point tl = ToClient(r.x1, r.y1);
        gdi::Point br = ToClient(r.x2, r.y2);
        // The corners are converted separately, so cutting to whole pixels can make the box
        // uneven. Corners (10,10) and (51,50) are 41 wide and 40 high; the bottom moves to 51 so
        // that the ellipse stays a circle.
        if (br.y - tl.y != br.x - tl.x) br.y = tl.y + (br.x - tl.x);
        if (parts.shape) {
            gdi::GdiObject brush;
            // The null brush from BeginGrabFeedback otherwise keeps the interior untouched, so the
            // solid brush is in the context for this one ellipse.
            if (parts.fill) brush = gdi::SelectObject(dc, session.toolBrush);
            gdi::Ellipse(dc, tl.x, tl.y, br.x, br.y);
            if (parts.fill) gdi::SelectObject(dc, brush);
        }
        if (parts.markers) {
            // Worked out in image coordinates: a box from (10,20) to (50,60) has radius 20, so the
            // rim marker sits at (30,20), the top of the circle, and the centre marker at (30,40).
            const double radius = (r.y2 - r.y1) / 2.0;
            const gdi::Point rim = ToClient(r.x1 + radius, r.y1);
            const gdi::Point centre = ToClient(r.x1 + radius, r.y1 + radius);
            DrawMarkerCircle(dc, {}, rim.x, rim.y);
            Markers(&centre, 1);
        }
    } else if (r.type == kVectorArc) {
        const VectorRecord& e = s.second;
        if (parts.shape) {
            // The arc goes out in image coordinates, hence the view mapping: centre and radius
            // from the first record, the two ends from the second.
            SetViewMapping(dc);
            (void)DrawArcAsBezier(dc, r.x1, r.y1, r.x2, e.x1, e.y1, e.x2, e.y2);
            SetViewAreaMapping(dc);
        }
        if (parts.markers) {
            const gdi::Point ends[2] = {ToClient(e.x1, e.y1), ToClient(e.x2, e.y2)};
            Markers(ends, 2);
        }
    } else if (IsBezierType(r.type)) {
        const VectorRecord& e = s.second;
        // Curve order: start and first control point come from the first record, second control
        // point and end from the second.
        gdi::Point p[4] = {ToClient(r.x1, r.y1), ToClient(r.x2, r.y2), ToClient(e.x1, e.y1),
                           ToClient(e.x2, e.y2)};
        const bool controlsShown = VectorViewOptions.ShowBezierControls == 1;
        // The curve goes through the shifted mapping instead of the added offset.
        gdi::Point curve[4];
        // ToClient has already added the offset; left in, it would count twice under the shifted
        // mapping.
        for (int i = 0; i < 4; ++i)
            curve[i] = {p[i].x - Offset(), p[i].y - Offset()};
        SetShiftedAreaMapping(dc);
        if (parts.shape) gdi::PolyBezier(dc, curve, 4);
        if (parts.controls && controlsShown) {
            gdi::Polyline(dc, curve, 2);
            gdi::Polyline(dc, curve + 2, 2);
        }
        SetViewAreaMapping(dc);
        if (parts.markers) {
            const gdi::Point ends[2] = {p[0], p[3]};
            Markers(ends, 2);
            if (controlsShown) {
                const gdi::BrushHandle white = WhiteBrush();
                DrawMarkerCircle(dc, white, p[1].x, p[1].y);
                DrawMarkerCircle(dc, white, p[2].x, p[2].y);
            }
        }
    }
}

// Draws with the record's pen, or the type colour while the view shows type colours.
void DrawInRecordPen(const GrabShape& s, const ShapeParts& parts) {
    // Runs even when a type pen is used, because the record's pen is what replaces the type pen in
    // the context before that is deleted.
    UseRecordPen(s.first);
    gdi::PenHandle typePen;
    if (ApplicationDefaults.ShowTypeColours == 1) {
        const uint32_t style = s.first.type == kVectorPolygonTemplate ? gdi::PS_DOT : gdi::PS_SOLID;
        typePen = gdi::CreatePen(style, 1, GrabTypeColour(s.first));
        gdi::SelectObject(session.dc, typePen);
    } else {
        gdi::SelectObject(session.dc, session.toolPen);
    }
    DrawShape(s, parts);
    if (typePen) {
        gdi::SelectObject(session.dc, session.toolPen);
        gdi::DeleteObject(typePen);
    }
}

bool Exact(const VectorRecord& r) {
    return r.x1 == r.x2 && r.y1 == r.y2;
}

} // namespace

int GrabDashCode(int type) {
    switch (type) {
    case kVectorDashLine:
        return 1;
    case kVectorDashDotLine:
        return 3;
    case kVectorDotLine:
        return 2;
    default:
        return 0;
    }
}

gdi::ColorRef GrabTypeColour(const VectorRecord& r) {
    switch (r.type) {
    case kVectorLine:
    case kVectorPoint:
        return gdi::Rgb(255, 0, 0);
    case kVectorArrowLine1:
    case kVectorArrowLine2:
    case kVectorArrowLine3:
        return kMarkerColour;
    case kVectorPolygonTemplate:
        return gdi::Rgb(160, 160, 160);
    case kVectorCircle:
    case kVectorCircleSolid:
        return gdi::Rgb(0, 0, 255);
    case kVectorArc:
        // In an arc's first record y2 is no coordinate: it tells two kinds of arc apart.
        // JoinVectors likewise accepts just those with zero here.
        return r.y2 != 0.0 ? gdi::Rgb(82, 166, 82) : gdi::Rgb(255, 0, 255);
    case kVectorBezier:
        return gdi::Rgb(0, 160, 255);
    case kVectorPolyBezier:
    case kVectorPolyBezierSolid:
        return gdi::Rgb(0, 255, 255);
    default:
        return gdi::Rgb(0, 255, 0); // the polyline, dashed, hatch and polygon kinds
    }
}

void BeginGrabFeedback(gdi::DcHandle dc, GrabCall call, PointD grabbedAt) {
    VectorEdit.GrabPenCache = {};
    // Reset before the null check, so that a call without a context cannot draw into the previous
    // one.
    session = {};
    if (!dc) return;
    session.dc = dc;
    session.call = call;
    session.open = true;
    session.rop = gdi::GetROP2(dc);
    session.oldBrush = gdi::SelectObject(dc, gdi::GetStockObject(gdi::NULL_BRUSH));
    session.ghostPen = gdi::CreatePen(gdi::PS_SOLID, 1, kGhostColour);
    session.toolPen = gdi::CreatePen(gdi::PS_SOLID, 1, kToolColour);
    session.toolBrush = gdi::CreateSolidBrush(kToolColour);
    session.oldPen = gdi::SelectObject(dc, session.toolPen);
    // Mode 5 draws nothing: it brings the pixel-centre offset up to date for the zoom.
    const gdi::Rect raster = ViewMappingState.RasterDeviceRect;
    // Packs top into the high and left into the low 16 bits: left 5 and top 2 give 0x00020005. The
    // uint16_t cast keeps the sign bits of a negative left out of the upper half. This must come
    // before the first ToClient, which reads the offset.
    DrawToolCursor(dc, (uint32_t(uint16_t(raster.top)) << 16) | uint16_t(raster.left), kCursorComputeOnly);
    SetViewAreaMapping(dc);
    if (call == GrabCall::Search) {
        SetViewMapping(dc);
        ViewPoint p{grabbedAt.x, grabbedAt.y};
        ImageToClientPoints(dc, &p, 1);
        SetViewAreaMapping(dc);
        // Stored without the offset, which EndGrabFeedback adds when it draws the marker. The
        // place is kept in VectorEdit because the session is cleared at the end of every call, and
        // the release call still needs it.
        VectorEdit.GrabMarkerX = int32_t(p.x);
        VectorEdit.GrabMarkerY = int32_t(p.y);
    }
}

// The search call leaves the ghost, inverts the old shape on and off again, then inverts the new
// one on. A drag inverts the old shape off and the new one on, and a release takes the old one off
// and paints the new one. This works only if before is exactly the shape the previous call drew as
// after.
void DrawGrabFeedback(const GrabShape& before, const GrabShape& after) {
    if (!session.open) return;
    const gdi::DcHandle dc = session.dc;
    const bool search = session.call == GrabCall::Search, release = session.call == GrabCall::Release;
    const bool markersShown = ApplicationDefaults.ShowGrabLines == 1;
    const bool circle = IsCircleType(before.first.type), bezier = IsBezierType(before.first.type);
    if (search) {
        gdi::SetROP2(dc, gdi::R2_COPYPEN);
        gdi::SelectObject(dc, session.ghostPen);
        DrawShape(before, {true, markersShown, true, false});
        gdi::SetROP2(dc, gdi::R2_NOT);
        DrawInRecordPen(before, {true, markersShown, true, false});
    }
    // Takes the previous call's rubber band off (in the search call it cancels the one above).
    gdi::SetROP2(dc, gdi::R2_NOT);
    DrawInRecordPen(before, {true, markersShown && (release || circle || bezier), true, false});
    // A line shrunk to a point is not drawn. The test stands after the removal above, so the old
    // band does not stay on the screen.
    if (LineLike(after.first.type) && Exact(after.first)) return;
    gdi::SetROP2(dc, release ? gdi::R2_COPYPEN : gdi::R2_NOT);
    // A solid circle is dragged as an outline and filled on release, unless type colours are
    // shown.
    const bool fill =
        release && after.first.type == kVectorCircleSolid && ApplicationDefaults.ShowTypeColours != 1;
    DrawInRecordPen(after, {true, markersShown && (release || circle), true, fill});
}

GrabTextPainters& GrabTextHooks() {
    // Created on the first call, so a painter can be installed during static initialisation in any
    // order.
    static GrabTextPainters hooks;
    return hooks;
}

void DrawGrabbedTextSelected(int32_t index) {
    // Calling an empty std::function would throw, so a missing painter ends the call here.
    if (!session.open || !GrabTextHooks().DrawSelected) return;
    const int rop = gdi::GetROP2(session.dc);
    SetViewMapping(session.dc);
    GrabTextHooks().DrawSelected(session.dc, index);
    SetViewAreaMapping(session.dc);
    gdi::SetROP2(session.dc, rop);
}

void InvertGrabbedTextOutline(int32_t index) {
    if (!session.open || !GrabTextHooks().DrawOutline) return;
    const int rop = gdi::GetROP2(session.dc);
    gdi::SetROP2(session.dc, gdi::R2_NOT);
    SetViewMapping(session.dc);
    GrabTextHooks().DrawOutline(session.dc, index);
    SetViewAreaMapping(session.dc);
    gdi::SetROP2(session.dc, rop);
}

void EndGrabFeedback() {
    if (!session.open) return;
    const gdi::DcHandle dc = session.dc;
    const VectorEditStateRecord& e = VectorEdit;
    // Both coordinates at -1 mean that no marker place is noted; a single -1 is still a place.
    if (session.call == GrabCall::Release && ApplicationDefaults.ShowGrabLines == 1 &&
        !(e.GrabMarkerX == -1 && e.GrabMarkerY == -1)) {
        gdi::SetROP2(dc, gdi::R2_COPYPEN);
        const gdi::BrushHandle white = WhiteBrush();
        DrawMarkerSquare(dc, white, e.GrabMarkerX + Offset(), e.GrabMarkerY + Offset());
    }
    // The context's own objects go back first, because GDI does not delete a pen or brush that is
    // selected.
    gdi::SelectObject(dc, session.oldBrush);
    gdi::SelectObject(dc, session.oldPen);
    gdi::DeleteObject(session.toolPen);
    gdi::DeleteObject(session.ghostPen);
    gdi::DeleteObject(session.toolBrush);
    SetViewMapping(dc);
    // GetROP2 returns 0 when it fails; then there is no mix to put back.
    if (session.rop) gdi::SetROP2(dc, session.rop);
    session = {};
}

} // namespace vector_edit
