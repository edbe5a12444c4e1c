// The shape-tag pass over the strings of a recognition run.
#include "recognition/shape_tags/shape_tags.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "raster_edit/state.h"
#include "recognition/ocr/text_areas.h"
#include "recognition/shape_tags/outline_trace.h"
#include "recognition/shape_tags/shape_classify.h"
#include "recognition/shape_tags/state.h"
#include "recognition/text_strings/text_strings.h"
#include "vectorize/driver/state.h"

#include <algorithm>
#include <cmath>

namespace {

using platform::gdi::Rect;

// A zone of half width dx and half height dy about (cx, cy), cut at the raster's edges.
Rect ZoneAbout(double cx, double cy, double dx, double dy) {
    // The bitmap height may be negative for a top-down raster, hence the absolute value.
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    const int32_t width = h.biWidth, height = std::abs(h.biHeight);
    // The value is clamped before the cast because converting a double outside the range of
    // int32_t is undefined.
    const auto cut = [](double v) { return int32_t(std::clamp(std::trunc(v), -2.0e9, 2.0e9)); };
    Rect z;
    z.left = std::max(0, cut(cx - dx));
    z.right = std::min(width - 1, cut(cx + dx));
    z.top = std::max(0, cut(cy - dy));
    z.bottom = std::min(height - 1, cut(cy + dy));
    return z;
}

// The string's table box is overwritten with the zone for the time of the pass;
// ClassifyKestrelShapes puts the saved boxes back at its end.
void StoreZone(int i, const Rect& z) {
    TextStrings.TextInkBoxTable[size_t(i)] = {z.left, z.top, z.right, z.bottom};
}

// Four edges as separate entities of one type (the zone frames).
void AppendFrame(int16_t type, const Rect& z) {
    SeekVectorWorkFileEnd();
    (void)AppendVectorRecord(type, z.left, z.top, z.right, z.top, 1);
    (void)AppendVectorRecord(type, z.right, z.top, z.right, z.bottom, 1);
    (void)AppendVectorRecord(type, z.right, z.bottom, z.left, z.bottom, 1);
    (void)AppendVectorRecord(type, z.left, z.bottom, z.left, z.top, 1);
}

// A closed POLYGON of four edges from (left, top) clockwise.
void AppendBoxPolygon(double left, double top, double right, double bottom) {
    // The last argument is 1 for the edge that opens the polygon and 2 for those that continue it,
    // so the four records must stay together and in this order.
    SeekVectorWorkFileEnd();
    (void)AppendVectorRecord(kVectorPolygon, left, top, right, top, 1);
    (void)AppendVectorRecord(kVectorPolygon, right, top, right, bottom, 2);
    (void)AppendVectorRecord(kVectorPolygon, right, bottom, left, bottom, 2);
    (void)AppendVectorRecord(kVectorPolygon, left, bottom, left, top, 2);
}

// The traced outline reduced to its corners, through pixel centres. An edge is drawn when the
// track turns off both coordinates of the run's start; a zero-length edge is left out.
void AppendOutlinePolygon() {
    const double* p = ShapeTags.OutlinePoints.data();
    const int32_t n = ShapeTags.OutlineCount;
    if (n < 1) return;
    SeekVectorWorkFileEnd();
    const PointD s{p[0], p[1]};
    // r is where the current edge starts, q the point visited last, s the start of the whole
    // track. For (0,0), (1,0), (2,0), (2,1) the last point differs from r in both coordinates, so
    // the edge (0,0) to (2,0) is written and (2,0) becomes the new r. A diagonal track is
    // therefore written in single steps.
    PointD r = s, q = s;
    bool first = true;
    for (int32_t i = 1; i <= n - 2; ++i) {
        const PointD pi{p[2 * size_t(i)], p[2 * size_t(i) + 1]};
        if (pi.x != r.x && pi.y != r.y && !(q.x == r.x && q.y == r.y)) {
            (void)AppendVectorRecord(kVectorPolygon, r.x + 0.5, r.y + 0.5, q.x + 0.5, q.y + 0.5, first ? 1 : 2);
            first = false;
            r = q;
        }
        q = pi;
    }
    (void)AppendVectorRecord(kVectorPolygon, r.x + 0.5, r.y + 0.5, s.x + 0.5, s.y + 0.5, first ? 1 : 2);
}

// A negative Length marks the string as deleted. Call this only for a positive Length, since a
// second call would make the string live again. The characters are removed by the saved box,
// because the table box has been widened by then.
void RejectString(int i) {
    TextStringRecord& t = TextStrings.TextStringTable[size_t(i)];
    t.Length = -t.Length;
    const TextInkBox& b = ShapeTags.SavedBoxes[size_t(i)];
    (void)DeleteCharsInArea(b.left, b.top, b.right, b.bottom, 1);
}

// EmptySpace is not among these switches, so a run that looks for empty space alone draws no frame
// for the shape zone.
bool AnyFigureSwitch() {
    const KestrelSettingsRecord& k = KestrelSettings;
    for (int32_t v : {k.Circles, k.Rectangles, k.Ellipses, k.CircularRectangles, k.HalfCircularRectangles, k.DogLeg,
                      k.DogLegRectangles, k.HalfDogLegRectangles, k.SlantRectangles, k.HalfSlantRectangles,
                      k.UnknownShape})
        if (v == 1) return true;
    return false;
}

// The empty-space test of string i: no corner of another string of the run and no ink within
// its space zone. The zone, or nothing when the string is rejected.
bool StandsInEmptySpace(int i, int first, int last, double cx, double cy, double W, double H, Rect* zone) {
    const KestrelSettingsRecord& k = KestrelSettings;
    if (k.EmptySpace != 1) return false;
    const double kk = k.HeightAdjustSpace;
    // With a factor of 1.5, H 20 and W 80, the zone reaches 70 pixels to each side of the centre
    // and 40 up and down.
    const Rect z = ZoneAbout(cx, cy, kk * H + W / 2, (kk + 0.5) * H);
    StoreZone(i, z);
    if (k.DisplaySearchZone == 1) AppendFrame(kVectorDashLine, z);
    // The view must be set before the ink scan, whose pixel test works within it. It is left this
    // way, and the caller sets it anew for the next string.
    PixelAccess.ViewRect = z;
    // Strings already rejected in this run still count as neighbours, as Length is not looked at.
    // A corner lying exactly on the zone's right or bottom edge is outside, whereas the ink scan
    // below includes those edges.
    for (int j = first; j <= last; ++j) {
        if (j == i) continue;
        const TextInkBox& b = ShapeTags.SavedBoxes[size_t(j)];
        for (const auto& [x, y] : {std::pair{b.left, b.top}, std::pair{b.right, b.top}, std::pair{b.right, b.bottom},
                                   std::pair{b.left, b.bottom}})
            if (x >= z.left && x < z.right && y >= z.top && y < z.bottom) return false;
    }
    const uint8_t* bits = WorkingRaster.RasterBits;
    // The string's own box is not exempted, so ink still present there also ends the test.
    for (int32_t y = z.top; y <= z.bottom; ++y)
        for (int32_t x = z.left; x <= z.right; ++x)
            if (TestRasterPixelInView(x, y, bits) == 1) return false;
    *zone = z;
    return true;
}

} // namespace

// The boxes are saved first, then fitted to the ink, and each live string is traced, classified,
// and tagged or rejected. The view and the boxes are shared state, borrowed during the loop and
// restored after it.
int ClassifyKestrelShapes() {
    const KestrelSettingsRecord& k = KestrelSettings;
    const KestrelModelAngles angles = ComputeKestrelModelAngles();
    // The last index is held within both the string table and SavedBoxes, so the loops below
    // cannot run past either.
    const int32_t last = std::min({TextStrings.TextStringLast, kTextStringLastMax, kSavedBoxCapacity - 1});
    const int32_t first = std::max(0, RunDriver.RunStartTextStringIndex);
    // Saving starts at 0 and not at first, matching the restore at the end, so strings of earlier
    // runs get their boxes back too.
    for (int32_t i = 0; i <= last; ++i)
        ShapeTags.SavedBoxes[size_t(i)] = TextStrings.TextInkBoxTable[size_t(i)];
    FitTextBoxesToInk(RunDriver.SaveCopy.empty() ? WorkingRaster.RasterBits : RunDriver.SaveCopy.data());
    const Rect savedView = PixelAccess.ViewRect;

    for (int32_t i = first; i <= last; ++i) {
        // Deleted strings are passed over, which also keeps RejectString from turning their Length
        // positive again.
        if (TextStrings.TextStringTable[size_t(i)].Length <= 0) continue;
        if (TextStrings.TextStringTable[size_t(i)].Length > k.MaxChars) {
            RejectString(i);
            continue;
        }
        const TextInkBox wide = TextStrings.TextInkBoxTable[size_t(i)];
        const double W = double(wide.right) - wide.left, H = double(wide.bottom) - wide.top;
        const double cx = wide.left + W / 2, cy = wide.top + H / 2;
        const double ks = k.HeightAdjustShape;
        const double dy = (ks + 0.5) * H;
        // From a factor of 1 upwards the width may also grow with the text. With H 20 and W 80, a
        // factor of 0.5 gives dy 20 and dx 50; a factor of 1.5 gives dy 40 and dx 64, the larger
        // of 50 and 64.
        const double dx = ks < 1.0 ? ks * H + W / 2 : std::max(H / 2 + (ks + 0.5) * H, 0.8 * 0.5 * (ks + 0.5) * W);
        const Rect zone = ZoneAbout(cx, cy, dx, dy);
        StoreZone(i, zone);
        if (k.DisplaySearchZone == 1 && AnyFigureSwitch()) AppendFrame(kVectorDashDotLine, zone);
        // The trace tests pixels within this view, so it must be in place before
        // TraceOutlineAroundText is called.
        PixelAccess.ViewRect = zone;
        PixelAccess.ActiveColorIndex = -1;
        Colour.DrawColorIndex = -1;

        OutlineTraceInput in;
        in.zone = zone;
        in.cx = cx, in.cy = cy, in.W = W, in.H = H;
        const TextInkBox& saved = ShapeTags.SavedBoxes[size_t(i)];
        // The centre and size come from the fitted box, but these corners come from the box as it
        // was before the pass.
        in.x0 = saved.left, in.y0 = saved.top, in.x1 = saved.right, in.y1 = saved.bottom;
        in.length = TextStrings.TextStringTable[size_t(i)].Length;
        // The allowance grows with the zone: dy 40 permits 2400 steps.
        in.stepLimit = int32_t(std::clamp(std::trunc(60.0 * dy), 0.0, 2.0e9));
        in.gapJump = k.GapJump;
        in.bits = WorkingRaster.RasterBits;

        int code = kShapeNone;
        OutlineClass outline;
        Rect space;
        switch (TraceOutlineAroundText(in)) {
        case OutlineTraceOutcome::NoInkBelow:
            // Empty space is considered only when the trace met no ink below the string. A track
            // that was met but did not close leads to rejection.
            if (StandsInEmptySpace(i, first, last, cx, cy, W, H, &space)) {
                code = kShapeEmptySpace;
                if (k.DisplayShape == 1) (void)AddTextString("Empty Space", 12.0, space.left, space.bottom, 0);
            }
            break;
        case OutlineTraceOutcome::NotClosed:
            break;
        case OutlineTraceOutcome::Closed:
            outline = ClassifyTracedOutline(angles);
            code = outline.code;
            break;
        }
        if (code == kShapeNone) {
            RejectString(i);
            continue;
        }
        TextStringRecord& t = TextStrings.TextStringTable[size_t(i)];
        // The tag is stored in all three colour channels, so a circle, code 0, reads as 0, 0, 0.
        t.Red = t.Green = t.Blue = int16_t(code);
        if (k.DisplayShape != 1) continue;
        if (code == kShapeEmptySpace) {
            AppendBoxPolygon(space.left, space.top, space.right, space.bottom);
        } else {
            AppendBoxPolygon(outline.minX, outline.minY, outline.maxX, outline.maxY);
            // A circle already has its own record from the classification, so its traced outline
            // is not drawn as well.
            if (code != kShapeCircle) AppendOutlinePolygon();
        }
    }

    PixelAccess.ViewRect = savedView;
    for (int32_t i = 0; i <= last; ++i)
        TextStrings.TextInkBoxTable[size_t(i)] = ShapeTags.SavedBoxes[size_t(i)];
    return 0;
}

// The hook takes no result, so the pass's return value is dropped here.
void InstallShapeTags() {
    RunPassHooks.ClassifyKestrelShapes = [] { (void)ClassifyKestrelShapes(); };
}
