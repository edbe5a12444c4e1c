/*
 * Rotates, scales or moves the records and text strings of the open drawing. Each entry point
 * loads the drawing into a WholeDrawingEdit, builds a TransformRules with a point map, a radius
 * rule and an arc rule, and lets TransformRecords apply it to the records that match mark and
 * sign. Texts are moved by their anchor and then measured again. Finish tests the coordinates and
 * only then commits, so a pass that gives up earlier simply drops its buffer. Pen width and view
 * are touched only after a successful commit.
 */
#include "vector_edit/drawing_transforms.h"

#include "core/geometry/geometry_types.h"
#include "core/geometry/primitives.h"
#include "core/settings/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/window_dc.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"
#include "vector_edit/record_access.h"
#include "vector_edit/state.h"
#include "vector_edit/whole_drawing_edit.h"
#include "vector_formats/state.h"
#include "view/display/main_layout.h"
#include "view/display/view_mapping.h"
#include "view/display/view_repaint.h"

#include <cmath>
#include <functional>

namespace ui = platform::ui;

namespace {

using vector_edit::WholeDrawingEdit;
using PointMap = std::function<PointD(PointD)>;

int SignOf(int v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// Step 1 of every pass: the drawing must be open.
bool DrawingOpen() {
    if (Shell.VectorOpen == 0) {
        (void)ShowMessage2(VectorFile.VectorFileName, "Vector File has not been opened", "Vector File Error");
        return false;
    }
    return VectorWorkFileOpen();
}

// NaN and infinity fail the first test, so the magnitude is compared for finite values only; the
// limit itself is still accepted.
bool Usable(double v) {
    return std::isfinite(v) && std::fabs(v) <= kCoordinateLimit;
}
// The width is no coordinate, so it only has to be finite.
bool RecordUsable(const VectorRecord& r) {
    return Usable(r.x1) && Usable(r.y1) && Usable(r.x2) && Usable(r.y2) && std::isfinite(r.width);
}

void MapBoth(VectorRecord& r, const PointMap& t) {
    const PointD a = t({r.x1, r.y1}), b = t({r.x2, r.y2});
    r.x1 = a.x, r.y1 = a.y, r.x2 = b.x, r.y2 = b.y;
}

// Types stored as a run: a record with part 1, then records of the same type with part 2, with arc
// pairs possibly between them. TransformRecords walks such a run as one entity.
bool IsPolyFamily(int type) {
    return type == kVectorPolyline || type == kVectorPolygon || type == kVectorPolygonTemplate ||
           type == kVectorPolygonSolid || type == kVectorPolyBezier || type == kVectorPolyBezierSolid ||
           type == kVectorFrameLine;
}

// How the pass changes an arc pair and a circle; the rest of the types follow one point map.
struct TransformRules {
    PointMap map;
    std::function<double(double)> radius;                         // r -> r'
    // Returning false ends the whole walk, not just this arc.
    std::function<bool(VectorRecord&, VectorRecord&)> arc;        // both records of an ARC pair
};

// The arc rule of rotation and moving: the centre and both ends through the map, the radius kept.
bool RigidArc(VectorRecord& first, VectorRecord& second, const PointMap& map) {
    // The first record of an arc pair holds the centre in x1, y1, the radius in x2 and a marker in
    // y2. MapBoth would treat radius and marker as a point, so only the centre is mapped here.
    const PointD c = map({first.x1, first.y1});
    first.x1 = c.x, first.y1 = c.y;
    MapBoth(second, map);
    return true;
}

// The arc rule of scaling: the circle through the scaled start, middle and end points.
bool ScaledArc(VectorRecord& first, VectorRecord& second, const PointMap& map) {
    const double cx = first.x1, cy = first.y1, r = first.x2;
    // The sweep is taken from a1 down to a2. Both angles are brought to 0..360, and a2 drops by a
    // full turn when it is the larger. With a1 = 30 and a2 = 300, a2 becomes -60 and the middle is
    // -15 degrees; without that step it would be 165, on the opposite side of the circle.
    double a1 = std::atan2(second.y1 - cy, second.x1 - cx) * RadiansToDegrees;
    double a2 = std::atan2(second.y2 - cy, second.x2 - cx) * RadiansToDegrees;
    if (a1 < 0) a1 += 360.0;
    if (a2 < 0) a2 += 360.0;
    if (a1 < a2) a2 -= 360.0;
    const double m = (a1 - a2) / 2.0 + a2;
    const PointD mid{cx + r * std::cos(m * DegreesToRadians), cy + r * std::sin(m * DegreesToRadians)};
    const PointD s = map({second.x1, second.y1}), mm = map(mid), e = map({second.x2, second.y2});
    double ncx = 0, ncy = 0, nr = 0;
    int direction = 0;
    // Unequal factors would turn the arc into part of an ellipse, which the record pair cannot
    // hold. The circle through the three mapped points still meets both ends and the middle.
    if (CircleFromThreePoints(s.x, s.y, mm.x, mm.y, e.x, e.y, &ncx, &ncy, &nr, &direction) != 0) return false;
    // The marker is 0 for an arc of its own and not 0 for one inside a polyline run. It has to be
    // carried over because head starts as a copy of the second record, whose y2 is a coordinate.
    const double marker = first.y2;
    // The first record takes the second's own fields, as the pair is written from it.
    VectorRecord head = second;
    head.type = kVectorArc, head.part = 1;
    head.x1 = ncx, head.y1 = ncy, head.x2 = nr, head.y2 = marker;
    // The direction found for the new circle decides the order of the ends: 1 keeps start and end,
    // otherwise they are exchanged.
    second.type = kVectorArc, second.part = 2;
    if (direction == 1)
        second.x1 = s.x, second.y1 = s.y, second.x2 = e.x, second.y2 = e.y;
    else
        second.x1 = e.x, second.y1 = e.y, second.x2 = s.x, second.y2 = s.y;
    first = head;
    return true;
}

// Walks the records as every transform does. False when an entity cannot be transformed (a
// scaled arc whose points fall on a line); onRead sees every record the main walk reads.
bool TransformRecords(std::vector<VectorRecord>& records, int firstRecord, int mark, int sign,
                      const TransformRules& rules, const std::function<void(VectorRecord&, bool taken)>& onRead) {
    const size_t n = records.size();
    for (size_t i = size_t(std::max(firstRecord, 0)); i < n; ++i) {
        VectorRecord& r = records[i];
        // A negative type marks a deleted record, which is never taken. A sign of 0 accepts every
        // remaining type.
        const bool taken = r.type >= 0 && r.mark == mark && (sign == 0 || sign == SignOf(r.type));
        if (onRead) onRead(r, taken);
        if (!taken) continue;
        const int type = r.type;
        if (vector_edit::IsStraightType(type) || (type == kVectorTextAreaBox && r.part == 1)) {
            MapBoth(r, rules.map);
        } else if (vector_edit::IsCircleType(type)) {
            // A circle is stored as the corners of its bounding box. Mapping the corners
            // themselves would fail under rotation: a turn of 45 degrees puts both on one vertical
            // line and the box loses its width. Mapping the centre and rebuilding a square box
            // around it keeps the circle round.
            const PointD c{(r.x1 + r.x2) / 2.0, (r.y1 + r.y2) / 2.0};
            const double radius = std::max(std::fabs(r.x2 - r.x1), std::fabs(r.y2 - r.y1)) / 2.0;
            const PointD nc = rules.map(c);
            const double nr = rules.radius(radius);
            r.x1 = nc.x - nr, r.y1 = nc.y - nr, r.x2 = nc.x + nr, r.y2 = nc.y + nr;
        } else if (type == kVectorArc && r.part == 1 && r.y2 == 0.0) {
            // A first arc record at the very end of the list has no partner to map and is left as
            // it is.
            if (i + 1 >= n) continue;
            if (!rules.arc(r, records[i + 1])) return false;
            ++i;
        } else if (IsPolyFamily(type) && r.part == 1) {
            MapBoth(r, rules.map);
            // The rest of the run follows its first record whatever its own mark is, so an entity
            // is never torn apart. A record of another type, a deleted one or a new part 1 ends
            // the run.
            size_t j = i + 1;
            while (j < n) {
                VectorRecord& c = records[j];
                if (c.type == type && c.part == 2) {
                    MapBoth(c, rules.map);
                    ++j;
                } else if (c.type == kVectorArc && c.part == 1 && c.y2 != 0.0 && j + 1 < n) {
                    // An arc inside the run takes two records and goes through the same arc rule
                    // as a separate one.
                    if (!rules.arc(c, records[j + 1])) return false;
                    j += 2;
                } else {
                    break;
                }
            }
            // The loop's own increment then lands on the first record after the run. With the head
            // at 4, a part 2 at 5, an arc pair at 6 and 7 and a part 2 at 8, j stops at 9 and i
            // becomes 8.
            i = j - 1;
        } else if (type == kVectorPoint) {
            // A point keeps the same place in both ends, so the second is rewritten from the
            // first.
            const PointD p = rules.map({r.x1, r.y1});
            r.x1 = r.x2 = p.x, r.y1 = r.y2 = p.y;
        } else if (type == kVectorBezier && r.part == 1) {
            MapBoth(r, rules.map);
            if (i + 1 < n) {
                MapBoth(records[i + 1], rules.map);
                ++i;
            }
        }
    }
    return true;
}

// An ink box side as an integer; a side beyond the integer range marks the result unusable.
int32_t InkSide(double v, bool* bad) {
    // Converting a double outside the integer range is undefined in C++, so the test must come
    // before the cast. The flag is only ever set, never cleared, so one flag can serve all boxes
    // of a pass.
    if (!std::isfinite(v) || std::fabs(v) > 2147483647.0) {
        *bad = true;
        return 0;
    }
    return int32_t(v);
}

// Strings whose Length is zero or negative are left out whatever sign asks for.
bool TextTaken(const TextStringRecord& t, int mark, int sign) {
    return t.Mark == mark && t.Length > 0 && (sign == 0 || sign == SignOf(t.Length));
}

// The string's unrotated box measured again, as the table would hold it. When the text store
// cannot be read the box keeps its size at the string's new place, and the strings after it are
// not measured (one message, not one per string).
void Remeasure(WholeDrawingEdit& edit, size_t index, platform::gdi::DcHandle dc, bool* storeFailed) {
    TextStringRecord& t = edit.texts[index];
    double box[4] = {0, 0, 0, 0};
    if (!*storeFailed) {
        // MeasureTextStrings is given only an index, so the changed string stands in the shared
        // table during the call and the old one is put back right after. This relies on edit.texts
        // and the table having the same order.
        TextStringRecord kept = TextStrings.TextStringTable[index];
        TextStrings.TextStringTable[index] = t;
        MeasureTextStrings(box, dc, int(index), int(index), 0);
        TextStrings.TextStringTable[index] = kept;
        *storeFailed = box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0;
    }
    // Tested again rather than in an else, so that the string whose measuring has just failed also
    // gets a box. OriginY serves as the bottom edge: an old box 40 wide and 10 high with the new
    // anchor (110, 230) gives 110, 220, 150, 230.
    if (*storeFailed) {
        const TextStringRecord& was = TextStrings.TextStringTable[index]; // the table is unchanged until the write
        const double width = was.BoxRight - was.BoxLeft, height = was.BoxBottom - was.BoxTop;
        box[0] = t.BoxLeft, box[1] = t.OriginY - height, box[2] = t.BoxLeft + width, box[3] = t.OriginY;
    }
    t.BoxLeft = box[0], t.BoxTop = box[1], t.BoxRight = box[2], t.BoxBottom = box[3];
}

// Looks at all strings, including those the pass did not take, so one unusable string anywhere
// refuses the result.
bool TextsUsable(const WholeDrawingEdit& edit) {
    for (const TextStringRecord& t : edit.texts)
        if (!Usable(t.BoxLeft) || !Usable(t.BoxTop) || !Usable(t.BoxRight) || !Usable(t.BoxBottom) ||
            !Usable(t.OriginY) || !std::isfinite(t.Height) || !std::isfinite(t.Angle))
            return false;
    return true;
}

// The checks of every result, then the write; -1 when refused or not written.
int Finish(WholeDrawingEdit& edit, size_t firstRecord, bool badInk = false) {
    if (badInk) {
        (void)ShowMessage("The drawing would leave the coordinate range; nothing has been changed.",
                          "Vector File Error");
        return -1;
    }
    // Records before firstRecord were not touched by the pass and are not tested.
    for (size_t i = firstRecord; i < edit.records.size(); ++i)
        if (!RecordUsable(edit.records[i])) {
            (void)ShowMessage("The drawing would leave the coordinate range; nothing has been changed.",
                              "Vector File Error");
            return -1;
        }
    if (!TextsUsable(edit)) {
        (void)ShowMessage("The drawing would leave the coordinate range; nothing has been changed.",
                          "Vector File Error");
        return -1;
    }
    return edit.Commit() == 0 ? 0 : -1;
}

// The finish of scaling and moving: the whole view again.
void RebuildView(platform::gdi::DcHandle dc) {
    ResetViewCache(dc);
    ZoomToExtents();
    UpdateViewRect(dc);
    RedrawView(dc, 1);
    (void)RepaintView(dc);
}

// Ties the wait cursor and the progress display to a block, so that every way out of it, early
// returns included, restores them. The callers close the block before they repaint.
struct PassScope {
    WaitCursorScope wait;
    PassScope() {
        ShowProgressStep(0);
        ShowProgressStep(1);
    }
    ~PassScope() {
        ShowProgressStep(2);
        ShowProgressStep(0);
    }
};

} // namespace

// Turns by VectorEdit.RotationAngle, in degrees. Mode 1 turns the whole drawing about the canvas
// centre and ignores cx and cy; other modes turn about (cx, cy) and leave the canvas alone.
// Returns 0 once committed, otherwise -1, also for an angle of zero.
int RotateVectors(int mode, double cx, double cy, int firstRecord, int firstText, int mark, int sign, int finish) {
    if (!DrawingOpen()) return -1;
    const double kept = VectorEdit.RotationAngle;
    if (kept == 0.0 || !std::isfinite(kept)) return -1;
    // A positive angle is replaced by the same turn the other way round: 90 becomes -270.
    const double angle = kept > 0 ? kept - 360.0 : kept;
    WholeDrawingEdit edit;
    if (!edit.Load()) return -1;
    const ui::WindowDc windowDc(Shell.MainWindowHandle);
    int result = 0;
    {
        PassScope scope;
        const double theta = angle * DegreesToRadians;
        // cos(-270 degrees) is 1.8e-16, not 0: left as it is, a quarter turn grows the canvas
        // by a unit (ceil of 455.0000001) and moves every point by half a unit, so a turn and
        // its inverse would not give the drawing back.
        const auto exact = [](double v) {
            for (const double k : {-1.0, 0.0, 1.0})
                if (std::fabs(v - k) < 1e-12) return k;
            return v;
        };
        const double c = exact(std::cos(theta)), s = exact(std::sin(theta));
        PointD a{cx, cy}, b{cx, cy};
        if (mode == 1) {
            const double w = edit.canvasWidth, h = edit.canvasHeight;
            // The small allowance keeps a rounding excess from adding a unit: 455.0000000001 still
            // gives 455.
            const auto side = [](double v) { return int(std::ceil(v - 1e-9)); };
            const int nw = side(std::fabs(w * c) + std::fabs(h * s));
            const int nh = side(std::fabs(w * s) + std::fabs(h * c));
            // The old centre a goes to the new centre b. A 600 x 400 canvas turned by 90 degrees
            // becomes 400 x 600, a is (300, 200), b is (200, 300), and the corner (600, 400) lands
            // on (0, 600), still inside.
            a = {w / 2.0, h / 2.0};
            b = {nw / 2.0, nh / 2.0};
            // Over a raster the canvas stays the raster's; only the vectors move.
            if (Shell.RasterOpen != 1) edit.canvasWidth = nw, edit.canvasHeight = nh;
        }
        TransformRules rules;
        rules.map = [=](PointD p) {
            return PointD{(p.x - a.x) * c - (p.y - a.y) * s + b.x, (p.x - a.x) * s + (p.y - a.y) * c + b.y};
        };
        rules.radius = [](double r) { return r; };
        // The lambda refers to the local rules, so it is valid only as long as this object lives;
        // the same holds for scaling and moving.
        rules.arc = [&](VectorRecord& f, VectorRecord& g) { return RigidArc(f, g, rules.map); };
        (void)TransformRecords(edit.records, firstRecord, mark, sign, rules, {});
        bool storeFailed = false;
        // A negative firstText leaves all texts alone, whereas a negative firstRecord starts at
        // record 0.
        if (firstText >= 0)
            for (size_t i = size_t(firstText); i < edit.texts.size(); ++i) {
                TextStringRecord& t = edit.texts[i];
                if (!TextTaken(t, mark, sign)) continue;
                const PointD p = rules.map({t.BoxLeft, t.OriginY});
                t.BoxLeft = p.x, t.OriginY = p.y;
                // Text angles are in tenths of a degree and run against the sense of the map,
                // hence the subtraction. With angle -270, a text at 1800 goes to 4500, and taking
                // off whole turns leaves 900.
                double turned = t.Angle - 10.0 * angle;
                turned -= std::trunc(turned / 3600.0) * 3600.0;
                t.Angle = turned;
                Remeasure(edit, i, windowDc.get(), &storeFailed);
            }
        result = Finish(edit, size_t(std::max(firstRecord, 0)));
        if (result == 0) ShowStatusMessage("Completed");
    }
    if (result == 0 && finish == 1) {
        ResetViewCache(windowDc.get());
        (void)RepaintView(windowDc.get());
    }
    return result;
}

// Mode 1 scales the whole drawing from the origin together with its canvas; other modes scale
// about (cx, cy) and keep the canvas. Returns 0 once committed, -2 when the canvas would exceed
// DrawingExtentLimit and -1 for other refusals.
int ScaleVectors(int mode, double cx, double cy, int firstRecord, int firstText, int mark, int sign, int finish) {
    if (!DrawingOpen()) return -1;
    VectorEditStateRecord& v = VectorEdit;
    // A uniform factor above zero takes precedence over the two separate ones.
    const double sx = v.UniformScaleFactor > 0 ? v.UniformScaleFactor : v.SelectionScaleFactors[0];
    const double sy = v.UniformScaleFactor > 0 ? v.UniformScaleFactor : v.SelectionScaleFactors[1];
    // Written as !(sx > 0) so that NaN is refused as well.
    if ((sx == 1.0 && sy == 1.0) || !(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) return -1;
    WholeDrawingEdit edit;
    if (!edit.Load()) return -1;
    double ox = 0, oy = 0;
    if (mode == 1) {
        const double nw = std::ceil(edit.canvasWidth * sx), nh = std::ceil(edit.canvasHeight * sy);
        if (nw < 1 || nh < 1) return -1;
        // The limit is compared while the sizes are still doubles, before the conversion to int.
        const double limit = ApplicationDefaults.DrawingExtentLimit;
        if (nw > limit || nh > limit) return -2;
        edit.canvasWidth = int(nw), edit.canvasHeight = int(nh);
    } else {
        // These offsets keep (cx, cy) fixed: with cx = 100 and sx = 2, ox is -100, so 100 stays at
        // 100 and 150 goes to 200.
        ox = cx - cx * sx;
        oy = cy - cy * sy;
    }
    const ui::WindowDc windowDc(Shell.MainWindowHandle);
    int result = 0;
    double penWidth = VectorDrawingState.VectorPenWidth;
    bool badInk = false;
    {
        PassScope scope;
        TransformRules rules;
        rules.map = [=](PointD p) { return PointD{p.x * sx + ox, p.y * sy + oy}; };
        rules.radius = [=](double r) {
            // With one axis unscaled the other factor decides, otherwise the larger result does.
            // For factors 0.5 and 1 a radius of 10 becomes 5, where the larger result would leave
            // it at 10.
            if (sx == 1.0) return r * sy;
            if (sy == 1.0) return r * sx;
            return std::max(r * sx, r * sy);
        };
        rules.arc = [&](VectorRecord& f, VectorRecord& g) { return ScaledArc(f, g, rules.map); };
        const double widthFactor = (sx + sy) / 2.0;
        // Every record the walk reads has its width scaled in the buffer; only the taken ones are
        // written, and the pen keeps the last value.
        const auto onRead = [&](VectorRecord& r, bool taken) {
            const double w = r.width * widthFactor;
            if (taken) r.width = w;
            penWidth = w;
        };
        if (!TransformRecords(edit.records, firstRecord, mark, sign, rules, onRead)) {
            (void)ShowMessage("An arc of the drawing cannot be scaled by these factors; nothing has been changed.",
                              "Vector File Error");
            // Some records in the buffer may already be scaled here; leaving without Finish
            // discards them.
            return -1;
        }
        bool storeFailed = false;
        if (firstText >= 0)
            for (size_t i = size_t(firstText); i < edit.texts.size(); ++i) {
                TextStringRecord& t = edit.texts[i];
                if (!TextTaken(t, mark, sign)) continue;
                const PointD p = rules.map({t.BoxLeft, t.OriginY});
                t.BoxLeft = p.x, t.OriginY = p.y;
                // The new height must be set before Remeasure, which measures the string as it
                // stands.
                t.Height *= sy;
                Remeasure(edit, i, windowDc.get(), &storeFailed);
                TextInkBox& b = edit.inkBoxes[i];
                // Left and top round down, right and bottom round up, so the integer box still
                // covers the scaled ink: with sx 1.5 and no offset, 3 to 7 becomes 4 to 11.
                b.left = InkSide(std::floor(b.left * sx + ox), &badInk);
                b.top = InkSide(std::floor(b.top * sy + oy), &badInk);
                b.right = InkSide(std::ceil(b.right * sx + ox), &badInk);
                b.bottom = InkSide(std::ceil(b.bottom * sy + oy), &badInk);
            }
        result = Finish(edit, size_t(std::max(firstRecord, 0)), badInk);
        if (result == 0) ShowStatusMessage("Completed");
    }
    if (result != 0) return result;
    // Set only now, so a refused pass leaves the current pen width as it was.
    VectorDrawingState.VectorPenWidth = penWidth;
    if (finish == 1) RebuildView(windowDc.get());
    return 0;
}

// Shifts the taken records and texts by (dx, dy) and leaves the canvas size alone. Returns 0 once
// committed, otherwise -1.
int MoveVectors(int firstRecord, int firstText, int mark, int sign, double dx, double dy, int finish) {
    if (!DrawingOpen()) return -1;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return -1;
    WholeDrawingEdit edit;
    if (!edit.Load()) return -1;
    const ui::WindowDc windowDc(Shell.MainWindowHandle);
    int result = 0;
    // Starts from the current pen, which therefore stays unchanged when the walk reads no record.
    double penWidth = VectorDrawingState.VectorPenWidth;
    bool badInk = false;
    {
        PassScope scope;
        TransformRules rules;
        rules.map = [=](PointD p) { return PointD{p.x + dx, p.y + dy}; };
        rules.radius = [](double r) { return r; };
        rules.arc = [&](VectorRecord& f, VectorRecord& g) { return RigidArc(f, g, rules.map); };
        (void)TransformRecords(edit.records, firstRecord, mark, sign, rules,
                               [&](VectorRecord& r, bool) { penWidth = r.width; });
        bool storeFailed = false;
        if (firstText >= 0)
            for (size_t i = size_t(firstText); i < edit.texts.size(); ++i) {
                TextStringRecord& t = edit.texts[i];
                if (!TextTaken(t, mark, sign)) continue;
                // A move keeps the height: cut to whole units, a text shrank at every move.
                t.BoxLeft += dx, t.OriginY += dy;
                Remeasure(edit, i, windowDc.get(), &storeFailed);
                TextInkBox& b = edit.inkBoxes[i];
                b.left = InkSide(std::floor(b.left + dx), &badInk);
                b.top = InkSide(std::floor(b.top + dy), &badInk);
                b.right = InkSide(std::ceil(b.right + dx), &badInk);
                b.bottom = InkSide(std::ceil(b.bottom + dy), &badInk);
            }
        result = Finish(edit, size_t(std::max(firstRecord, 0)), badInk);
    }
    if (result != 0) return result;
    VectorDrawingState.VectorPenWidth = penWidth;
    if (finish == 1) RebuildView(windowDc.get());
    return 0;
}
