// What the release of a vector edit tool hands over, and in which state it leaves the tool. The
// edits themselves belong to vector editing (vector_edit/) and the area marking to the view.
#include "shell/app/vector_edit_completion.h"

#include "core/raster/state.h"
#include "core/undo/state.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/state.h"
#include "core/vector_store/store_hooks.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_formats/state.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/main_window.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "shell/bars/toolbar.h"
#include "vector_edit/edit_undo.h"
#include "vector_edit/endpoint_snap.h"
#include "vector_edit/join_vectors.h"
#include "vector_edit/modify_vector.h"
#include "vector_edit/move_grab_point.h"
#include "vector_edit/state.h"
#include "view/display/view_mapping.h"
#include "view/display/view_repaint.h"
#include "view/painter/mark_in_rect.h"
#include "view/painter/state.h"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace ui = platform::ui;
using platform::gdi::DcHandle;
using platform::gdi::Point;
using ui::WindowHandle;

// Carries the measure and reference-line modes in and their results out: CompleteMeasureTool and
// CompleteReferenceLine act only while their mode is 1 here, set it back to 0 and leave the
// distances or the angle behind.
VectorToolShellStateRecord VectorToolShell;

// Also drops the edit modes saved for the reference line, so it must not run between the start of
// that tool and its release, which restores them.
void ResetVectorToolShellState() {
    VectorToolShell = {};
}

namespace {

constexpr int SelectClickLimit = 8; // a Select drag shorter than this in both directions is a click

// The real form of a client point in image pixels, the tool feedback's half pixel taken off.
PointD ImagePointOf(Point p) {
    const int32_t offset = ToolCursor.ToolPixelOffset;
    // The offset is in client pixels, so it comes off before the mapping; taken off afterwards,
    // its size would be wrong at every zoom but 1:1.
    const ViewPoint v = ClientToImage(p.x - offset, p.y - offset);
    return PointD{v.x, v.y};
}

// Posted, so the handler runs only after the completion has returned to the message loop. State
// the handler needs must be set to last until then, as SelectByCursorOn is.
void Post(WindowHandle window, int id) {
    ui::PostMessage(window, ui::WM_COMMAND, ui::MakeWParam(unsigned(id), 0), 0);
}

bool GrabTool(const ToolModeState& t) {
    return t.MoveGrabPointTool == 1 || t.MoveGrabPointOrthoTool == 1;
}

// The first flag set wins, and None comes back when there is none. Grabbing and joining are absent
// because CompleteVectorDragTool handles them itself.
ChangeTool ChangeToolOf(const ToolModeState& t) {
    if (t.SplitLineTool) return ChangeTool::SplitLine;
    if (t.ArcToLineTool) return ChangeTool::ArcToLine;
    if (t.LineToArcTool) return ChangeTool::LineToArc;
    if (t.BezierToLineTool) return ChangeTool::BezierToLine;
    if (t.LineToBezierTool) return ChangeTool::LineToBezier;
    if (t.LineToAltLineTool) return ChangeTool::LineToAltLine;
    return ChangeTool::None;
}

// The pick modes of the pick tools that share the erase pen's pick box.
ModifyModes PickModesOf(const ToolModeState& t) {
    ModifyModes m;
    // The order decides when several flags are on: query, then width, then colour. A width pick
    // also turns on RecolourToPickMode.
    if (t.QueryMode == 1) {
        m.EntityPickMode = m.QueryTypeMode = 1;
        m.SelectByPick = ToolSelection.SelectOnPick;
    } else if (t.VectorWidthPickMode == 1) {
        m.EntityPickMode = m.WidthToPenMode = m.RecolourToPickMode = 1;
    } else if (t.VectorColourPickMode == 1) {
        m.EntityPickMode = m.RecolourToPickMode = 1;
        m.PickColourFromVector = t.VectorColourSelectMode;
    }
    // An erase pick with none of the three modes on gets the default modes.
    return m;
}

// Repaints draw on a context of their own, not on the release's inverting one.
void RepaintSelection(WindowHandle window) {
    const ui::WindowDc windowDc(window);
    const DcHandle dc = windowDc.get();
    if (!dc) return;
    ExtentsBox box;
    GetVectorExtents(&box, dc, 0, 0, kMarkSelected, 0, 0);
    // With nothing selected the box is empty and this repaint is skipped; the call after it runs
    // either way.
    if (IsEmptyExtents(box.minX, box.minY, box.maxX, box.maxY) != 1)
        RepaintViewRect(dc, box.minX, box.minY, box.maxX, box.maxY, 0, 1);
    (void)RepaintSelectedExtents(dc);
}

// The area tool a window applies, as the view's marking reads it, for the one call.
class AreaToolScope {
  public:
    // The member initialiser copies the old tools before the body clears them. Exactly one tool
    // flag is then set, in the order select, width, colour, with erase as the fallback.
    explicit AreaToolScope(const ToolModeState& t) : saved_(VectorAreaTools) {
        VectorAreaToolsState& a = VectorAreaTools;
        a = {};
        if (t.VectorSelectOn == 1)
            a.Select = 1;
        else if (t.VectorWidthPickMode == 1)
            a.ChangeWidth = 1;
        else if (t.VectorColourPickMode == 1)
            a.ChangeColor = 1, a.PickColor = t.VectorColourSelectMode;
        else
            a.Erase = 1;
        VectorToolContext.AreaEditToolActive = 1;
    }
    // Puts the previous area tools back on every way out of the block. AreaEditToolActive goes to
    // 0 rather than to its earlier value, so these scopes must not be nested.
    ~AreaToolScope() {
        VectorAreaTools = saved_;
        VectorToolContext.AreaEditToolActive = 0;
    }
    // Not copyable, since a copy's destructor would write the saved tools back a second time.
    AreaToolScope(const AreaToolScope&) = delete;
    AreaToolScope& operator=(const AreaToolScope&) = delete;

  private:
    VectorAreaToolsState saved_;
};

const char* ExportUnitName(int units) {
    static const char* const names[] = {
        "Pixels",           "Inches",           "Feet",       "Yards",           "Miles",
        "Millimetres (mm)", "Centimetres (cm)", "Metres (m)", "Kilometres (km)", "Geo",
        "HPGL Plotunits"};
    // Units count from 1: 7 gives names[6], "Centimetres (cm)". Values outside 1 to 11, 0
    // included, read as "Pixels".
    return units >= 1 && units <= 11 ? names[units - 1] : "Pixels";
}

// The export distance scales each axis before the root is taken, since the two factors may differ.
// From (0,0) to (3,4) with factors 2 and 1, the pixel distance is 5 and the export distance the
// root of 36 + 16, about 7.21.
void SetMeasuredDistances(PointD from, PointD to) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    const ExportScaleSettingsState& s = ExportScaleSettings;
    VectorToolShell.MeasuredDistance = std::fabs(std::sqrt(dx * dx + dy * dy));
    VectorToolShell.MeasuredExportDistance = std::fabs(
        std::sqrt(dx * s.ScalAdjustX * dx * s.ScalAdjustX + dy * s.ScalAdjustY * dy * s.ScalAdjustY));
}

} // namespace

// Returns false, with nothing changed, when the release is not one of the four click cases, so
// that the caller can offer it elsewhere; true means it has been used up.
bool CompleteVectorClickTool(WindowHandle window, DcHandle dc, Point down, Point up) {
    const ToolModeState& t = ToolModes;
    if (t.VectorEditMode != 1 || Shell.VectorOpen != 1) return false;
    const bool grabOrJoin = GrabTool(t) || t.JoinVectorsTool == 1;
    // There is no distance test here: with the plain erase pen a dragged release is completed by
    // this method too, and PickFrom and PickTo carry both its ends.
    const bool eraseClick =
        t.EraseModeOn == 1 && t.VectorEraseTool == 0 && t.ConvertToolOn == 0 && !grabOrJoin;
    const VectorEditStateRecord& held = VectorEdit;
    // While a held selection is being moved, rotated or scaled, a short drag is a small step of
    // that transform and must not count as a new pick.
    const bool byCursor =
        held.VectorMoveByCursor == 1 || held.VectorRotateByCursor == 1 || held.VectorScaleByCursor == 1;
    // Both directions must stay under the limit: a release 7 client pixels away is a click, one 8
    // away in x alone is not.
    const bool selectClick = t.VectorSelectOn == 1 && t.PolygonSelectOn == 0 && !byCursor &&
                             std::abs(up.x - down.x) < SelectClickLimit &&
                             std::abs(up.y - down.y) < SelectClickLimit;
    const bool samePoint = up.x == down.x && up.y == down.y;
    // A pick needs press and release on the very same pixel; with VectorEraseTool on, a release
    // elsewhere spans a window and belongs to CompleteVectorDragTool.
    const bool pickClick = samePoint && ((t.EraseModeOn == 1 && t.VectorEraseTool == 1) || t.QueryMode == 1);
    const bool convert = t.DrawModeOn == 1 && t.ConvertToolOn == 1;
    if (!eraseClick && !selectClick && !pickClick && !convert) return false;

    // ModifyVector is given no coordinates, so the two image points must be in VectorEdit before
    // the call.
    VectorEdit.PickFrom = ImagePointOf(down);
    VectorEdit.PickTo = ImagePointOf(up);
    ModifyModes modes;
    // Converting goes before selecting if both apply. A plain erase click matches no branch and
    // keeps the default modes.
    if (convert) {
        modes.tool = ChangeToolOf(t);
    } else if (selectClick) {
        modes.EntityPickMode = modes.QueryTypeMode = modes.SelectByPick = 1;
    } else if (pickClick) {
        modes = PickModesOf(t);
    }
    const ModifyResult result = ModifyVector(window, dc, modes);
    // Stored even when empty, so the text of an earlier pick does not linger.
    VectorToolShell.EntityText = result.entityText;
    if (!result.entityText.empty() && !selectClick) {
        FormatMessage("%s\n%s", result.entityText.c_str(), "");
        (void)ShowTrackingTip(window, Shell.MessageBuffer, up.x, up.y, 1);
    }
    // SelectByCursorOn is set before the command is posted, so that its handler finds the flag on.
    if (ToolModes.VectorSelectOn == 1) {
        RepaintSelection(window);
        ToolModes.SelectByCursorOn = 1;
        Post(window, VectorSelectByCursorCommand);
    }
    return true;
}

// A held selection follows the dragged line: the command of its transform takes the step from the
// line's ends (image pixels) and makes the tool ready for the next drag.
static bool CompleteSelectionByCursor(WindowHandle window, Point down, Point up) {
    VectorEditStateRecord& e = VectorEdit;
    int id = 0;
    if (e.VectorMoveByCursor == 1)
        id = VectorMoveByCursorCommand;
    else if (e.VectorRotateByCursor == 1)
        id = VectorRotateByCursorCommand;
    else if (e.VectorScaleByCursor == 1)
        id = VectorScaleByCursorCommand;
    // With no transform held, or outside selecting, the release stays free for the window and grab
    // cases in CompleteVectorDragTool.
    if (id == 0 || ToolModes.VectorSelectOn != 1) return false;
    e.PickFrom = ImagePointOf(down);
    e.PickTo = ImagePointOf(up);
    // The flag is up only for the duration of the command. That works because SendMessage returns
    // after the handler has run; a posted command would find it at 0 again.
    e.SelectionDragPending = 1;
    ShowStatusMessage("");
    ui::SendMessage(window, ui::WM_COMMAND, ui::MakeWParam(unsigned(id), 0), 0);
    e.SelectionDragPending = 0;
    return true;
}

// The raster selection window: the dragged box becomes the selection polygon, shown when it is at
// least 3 image pixels wide and high (a smaller one beeps), and 724 keeps the tool on.
static bool CompleteRasterSelectionWindow(WindowHandle window, Point down, Point up) {
    const PointD a = ImagePointOf(down), b = ImagePointOf(up);
    RasterSelectionState& s = RasterSelection;
    // Five points, the first repeated to close the outline. A drag from (10,20) to (50,60) gives
    // (10,20), (50,20), (50,60), (10,60), (10,20); the corners follow the drag and are not sorted.
    s.DrawnPolygon = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}, {a.x, a.y}};
    s.SelectionPolygonShown = s.SelectionPolygonNew = 1;
    // One side that is too short is enough to reject the box. The points stay in DrawnPolygon;
    // only the shown flag is withdrawn, and the tool is still kept on below.
    if (std::fabs(b.x - a.x) < 3 || std::fabs(b.y - a.y) < 3) {
        s.SelectionPolygonShown = 0;
        (void)ui::MessageBeep(ui::MB_ICONWARNING);
    }
    ToolModes.SelectByCursorOn = 1;
    Post(window, RasterSelectByCursorCommand);
    return true;
}

// Tries the drag tools in a fixed order: raster selection, transform of a held selection, area
// window, grab point, join. The first that matches returns true; false leaves the release to the
// caller.
bool CompleteVectorDragTool(WindowHandle window, DcHandle dc, Point down, Point up) {
    const ToolModeState& t = ToolModes;
    if (t.RasterEditMode == 1 && t.VectorEraseTool == 1 && t.SelectByCursorOn == 1 && Shell.RasterOpen == 1 &&
        !(up.x == down.x && up.y == down.y))
        return CompleteRasterSelectionWindow(window, down, up);
    if (t.VectorEditMode != 1 || Shell.VectorOpen != 1) return false;
    // Before the window test, because a drag that moves a held selection would otherwise be taken
    // for a new window.
    if (CompleteSelectionByCursor(window, down, up)) return true;
    if (t.VectorEraseTool == 1 && !(up.x == down.x && up.y == down.y)) {
        const PointD a = ImagePointOf(down), b = ImagePointOf(up);
        VectorEdit.PickFrom = a;
        VectorEdit.PickTo = b;
        // With neither flag on nothing is marked, but the release still counts as used.
        if (t.EraseModeOn == 1 || t.SelectByCursorOn == 1) {
            if (t.SelectByCursorOn == 1) {
                AreaMark.DrawnPolygon = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}, {a.x, a.y}};
                // One less than the number of points, since the first point is repeated at the
                // end.
                AreaMark.DrawnPolygonEdges = 4;
            }
            const bool selecting = t.VectorSelectOn == 1;
            // An erase or recolour window is an undo step of its own; a selection is not.
            if (selecting || FilePendingVectorEdits(window)) {
                // The scope lasts for the marking alone; the block closes before the repaint, so
                // that runs with the previous area tools back in force.
                const AreaToolScope scope(t);
                // CompletePolygonSelection turns this on for its own marking; a dragged window
                // selects by its rectangle.
                AreaMark.SelectByPolygon = 0;
                const ui::WindowDc viewDc(window);
                // The context has just been obtained, so it needs the view's mapping before image
                // coordinates can be used on it.
                SetViewMapping(viewDc.get());
                MarkVectorsInRect(window, viewDc.get(), a.x, a.y, b.x, b.y);
            }
            {
                const ui::WindowDc repaintDc(window);
                (void)RepaintSelectedExtents(repaintDc.get());
            }
            if (selecting) {
                ToolModes.SelectByCursorOn = 1;
                Post(window, VectorSelectByCursorCommand);
            }
        }
        return true;
    }
    if (GrabTool(t) && t.DrawModeOn == 1) {
        VectorEditStateRecord& e = VectorEdit;
        // The release finishes the drag that TrackMoveGrabPoint began. It hands over the last step
        // kept in VectorEdit, not the release point, and GrabReleaseCall tells MoveGrabPoint that
        // this is the final call.
        e.GrabOrtho = t.MoveGrabPointOrthoTool;
        e.GrabSearchPending = 0;
        e.GrabReleaseCall = 1;
        e.GrabGhostsKept = ToolSelection.HideVectorGhosts == 0 ? 1 : 0;
        (void)MoveGrabPoint(window, dc, e.GrabLastFrom.x, e.GrabLastFrom.y, e.GrabLastTo.x, e.GrabLastTo.y);
        // TrackMoveGrabPoint raised this on the first move; it falls only after the final call.
        VectorPaint.MoveGrabPointDragging = 0;
        return true;
    }
    if (t.JoinVectorsTool == 1 && t.DrawModeOn == 1) {
        const PointD a = ImagePointOf(down), b = ImagePointOf(up);
        VectorEdit.PickFrom = a;
        VectorEdit.PickTo = b;
        // Joining runs with the modify flag at 1; the earlier value is kept and put back, whatever
        // it was.
        const int32_t modifyTool = VectorToolContext.ModifyToolActive;
        VectorToolContext.ModifyToolActive = 1;
        (void)JoinVectors(window, dc, a.x, a.y, b.x, b.y);
        VectorToolContext.ModifyToolActive = modifyTool;
        return true;
    }
    return false;
}

// Measures the dragged line, by its snapped ends where a vector file is being edited, shows the
// result if asked and switches measuring off again.
bool CompleteMeasureTool(WindowHandle window, DcHandle dc, Point down, Point up) {
    VectorToolShellStateRecord& m = VectorToolShell;
    if (m.MeasureMode != 1) return false;
    PointD from = ImagePointOf(down), to = ImagePointOf(up);
    // In raster mode the ends are whole pixels: (10.7, 5.2) to (14.1, 5.9) is measured from (10,5)
    // to (14,5), a distance of 4.
    if (ToolModes.RasterEditMode == 1) {
        from = {std::floor(from.x), std::floor(from.y)};
        to = {std::floor(to.x), std::floor(to.y)};
    }
    VectorEdit.PickFrom = from;
    VectorEdit.PickTo = to;
    // The unsnapped distance stands if the probe line below cannot be written or read back.
    SetMeasuredDistances(from, to);
    if (ToolModes.VectorEditMode == 1 && VectorWorkFileOpen()) {
        // The ends are snapped as a drawn line's would be; the probe line is deleted again.
        SeekVectorWorkFileEnd();
        // Taken at the end of the file before the append, so it is where the probe record will
        // start; divided by the record size it gives the record's number.
        const int64_t position = TellVectorWorkFile();
        VectorToolContextState& tools = VectorToolContext;
        const int32_t probe = tools.ProbeMode;
        tools.ProbeMode = 1;
        const int appended = AppendVectorRecord(kVectorDashLine, from.x, from.y, to.x, to.y, 1);
        tools.ProbeMode = probe;
        if (appended == 0 && ReadVectorRecord(position / int64_t(kVectorRecordSize)) == 0) {
            VectorRecord r = VectorStore.VectorRecordBuffer;
            SetMeasuredDistances({r.x1, r.y1}, {r.x2, r.y2});
            // A negative type marks a deleted record. The test keeps one that is already negative
            // from being turned back into a live one.
            if (r.type > 0) r.type = int16_t(-r.type);
            (void)WriteVectorRecordAtPosition(position, r);
            FlushVectorWorkFile();
            const ui::WindowDc repaintDc(window);
            // The snapped line may run in either direction, so its ends are sorted into a proper
            // rectangle before the repaint.
            RepaintViewRect(repaintDc.get(), std::min(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.x1, r.x2),
                            std::max(r.y1, r.y2), 0, 1);
        }
    }
    if (m.ShowMeasureResult == 1) {
        // A one-time request: cleared here, it has to be set again for the next measurement to
        // show a message.
        m.ShowMeasureResult = 0;
        const int dpi = WorkingRaster.RasterDpi[0];
        std::string text;
        // The division needs a resolution; without one only pixels are reported, with 0 dots per
        // inch. At 300 dpi, 600 pixels read as 2.00 inches and 5.08 cm.
        if (dpi > 0) {
            text = FormatMessage(
                "Distance (Pixels)\t%.2f\nDots Per Inch\t%d\nDistance (Inches)\t%.2f\nDistance (cm)\t%.2f\n",
                m.MeasuredDistance, dpi, m.MeasuredDistance / dpi, m.MeasuredDistance / dpi * 2.54);
        } else {
            text = FormatMessage("Distance (Pixels)\t%.2f\nDots Per Inch\t%d\n", m.MeasuredDistance, 0);
        }
        text += FormatMessage("\nExport Distance\t%.2f\nExport Units\t%s\n", m.MeasuredExportDistance,
                              ExportUnitName(ExportScaleSettings.ExportUnits));
        Shell.MessageBuffer = text;
        (void)ShowMessage(text, "Distance Measurement", ui::MB_OK | ui::MB_ICONINFORMATION);
    }
    ToolModes.PointerMode = Mouse.SavedPointerMode;
    m.MeasureMode = 0;
    ShowStatusMessage("");
    (void)dc;
    return true;
}

// The turn in degrees that brings the line level or upright, whichever is nearer, from -45 to 45.
// Dragging the same line the other way gives the same angle.
double ReferenceLineRotation(Point down, Point up) {
    double downY = down.y, upY = up.y;
    double sign = -1.0;
    // Only the y values are swapped, not x; sign makes up for the mirroring. The y difference is
    // then never positive, so a lies between -180 and 0.
    if (upY > downY) {
        std::swap(downY, upY);
        sign = 1.0;
    }
    const double a = std::atan2(upY - downY, double(up.x - down.x)) * 57.29577951308402;
    double angle = sign * (a + 90.0);
    // Folds to the nearer axis. From (0,0) to (100,10) a is about -5.71, which makes 84.29 and,
    // less 90, -5.71. From (0,100) to (10,0) the result is -5.71 at once, without folding.
    if (angle > 45.0)
        angle -= 90.0;
    else if (angle < -45.0)
        angle += 90.0;
    return angle;
}

// Takes the release of a line drawn only to show the skew: restores the modes saved in
// VectorToolShell and leaves the turn in RotationAngle. Ordinary lines get false, because
// SkewLineMode is not 1.
bool CompleteReferenceLine(WindowHandle window, Point down, Point up) {
    VectorToolShellStateRecord& m = VectorToolShell;
    ToolModeState& t = ToolModes;
    if (m.SkewLineMode != 1 || t.VectorEditMode != 1 || t.LineTool != 1) return false;
    t.VectorEditMode = m.SavedVectorEditMode;
    t.RasterEditMode = m.SavedRasterEditMode;
    t.EraseModeOn = m.SavedEraseModeOn;
    t.LineTool = m.SavedLineTool;
    t.PointerMode = Mouse.SavedPointerMode;
    t.DrawModeOn = 0;
    // An exactly level or upright line needs no turn; the angle is then asked for instead.
    m.RotationAngle = (down.x == up.x || down.y == up.y) ? 0.0 : ReferenceLineRotation(down, up);
    ShowStatusMessage("");
    m.SkewLineMode = 0;
    (void)window;
    return true;
}

// Turns the segments stored from firstRecord onwards into a closed polygon, deletes them from the
// drawing and marks the vectors by it. Returns false when no vector file is open, firstRecord is
// negative or no live segment is found.
bool CompletePolygonSelection(WindowHandle window, DcHandle dc, int64_t firstRecord, double firstX,
                              double firstY) {
    ToolModeState& t = ToolModes;
    if (Shell.VectorOpen != 1 || firstRecord < 0) return false;
    std::vector<PointD> polygon;
    const int64_t onDisk = VectorWorkFileRecordsOnDisk();
    for (int64_t i = firstRecord; i < onDisk; ++i) {
        // A failed read ends the collection; the points gathered so far are still used.
        if (ReadVectorRecord(i) != 0) break;
        VectorRecord r = VectorStore.VectorRecordBuffer;
        if (r.type <= 0) continue;
        // The first segment gives both its ends, later ones only their far end, as they start
        // where the previous one stopped. Segments A-B, B-C and C-A become A, B, C, A.
        if (polygon.empty()) polygon.push_back({r.x1, r.y1});
        polygon.push_back({r.x2, r.y2});
        // The polygon's own segments are only the outline of the choice: the drawing keeps none.
        r.type = int16_t(-r.type);
        (void)WriteVectorRecord(i, r);
    }
    if (polygon.size() < 2) return false;
    const PointD last = polygon.back();
    // Closes the outline only if it does not already end on the first point, which would otherwise
    // add an edge of no length.
    if (last.x != firstX || last.y != firstY) polygon.push_back({firstX, firstY});
    ExtentsBox box;
    for (const PointD& p : polygon)
        box.Widen(p.x, p.y);
    AreaMark.DrawnPolygon = polygon;
    AreaMark.DrawnPolygonEdges = int(polygon.size()) - 1;
    {
        // The marking runs as an area pick, so these flags are raised for it and go to 0
        // afterwards, not back to their earlier values.
        t.PickBoxOn = t.VectorEraseTool = t.EraseModeOn = 1;
        ToolSelection.SelectOnPick = 1;
        RasterSelection.SelectionPolygonShown = 1;
        {
            const AreaToolScope scope(t);
            AreaMark.SelectByPolygon = 1;
            SetViewMapping(dc);
            // The rectangle is the polygon's bounding box; SelectByPolygon is on for this call
            // alone.
            MarkVectorsInRect(window, dc, box.minX, box.minY, box.maxX, box.maxY);
            AreaMark.SelectByPolygon = 0;
        }
        RepaintViewRect(box);
        (void)RepaintSelectedExtents(dc);
        t.PickBoxOn = t.VectorEraseTool = t.EraseModeOn = 0;
        ToolSelection.SelectOnPick = 0;
    }
    t.PolygonSelectOn = 1;
    Post(window, VectorSelectByPolygonCommand);
    return true;
}

// Moves the grabbed point along during the drag. The first move looks for the point, later moves
// carry it on, and CompleteVectorDragTool makes the final call on release.
void TrackMoveGrabPoint(WindowHandle window, Point pointer) {
    const ToolModeState& t = ToolModes;
    if (!GrabTool(t) || t.DrawModeOn != 1 || t.VectorEditMode != 1 || Mouse.LeftButtonDown != 1 ||
        t.ToolDragActive != 1 || Shell.VectorOpen != 1)
        return;
    VectorEditStateRecord& e = VectorEdit;
    e.GrabOrtho = t.MoveGrabPointOrthoTool;
    const PointD to = ImagePointOf(pointer);
    const ui::WindowDc windowDc(window);
    if (Mouse.FirstMoveOfGesture == 1) {
        // The search starts from where the button went down, not from the pointer, which has
        // already moved.
        const PointD from = ImagePointOf(Point{int32_t(Mouse.PressPoint.x), int32_t(Mouse.PressPoint.y)});
        e.GrabSearchPending = 1;
        e.GrabReleaseCall = 0;
        VectorPaint.MoveGrabPointDragging = 1;
        (void)MoveGrabPoint(window, windowDc.get(), from.x, from.y, to.x, to.y);
        return;
    }
    e.GrabSearchPending = 0;
    e.GrabReleaseCall = 0;
    (void)MoveGrabPoint(window, windowDc.get(), e.GrabLastTo.x, e.GrabLastTo.y, to.x, to.y);
}

void InstallVectorEditServices() {
    InstallEndpointSnapper();
    // The window handle is read at each repaint, not at installation, and a context is taken for
    // that one repaint.
    SetViewRepainter([](const ExtentsBox& box) {
        const ui::WindowDc windowDc(Shell.MainWindowHandle);
        if (windowDc.get()) RepaintViewRect(windowDc.get(), box.minX, box.minY, box.maxX, box.maxY, 0, 1);
    });
    // A handler that is already installed is kept.
    if (!UndoHooks.UndoButtonChanged)
        UndoHooks.UndoButtonChanged = [](bool enabled) {
            // Enabling clears the disabled bit and disabling sets it; the button and its tip are
            // then refreshed to match.
            SetToolbarButtonBits(UndoButton, UndoButton, enabled ? 0 : ButtonDisabled,
                                 enabled ? ButtonDisabled : 0, false);
            RedrawToolbarButtons(Shell.MainWindowHandle, UndoButton, UndoButton);
            UpdateUndoButtonTip(CurrentToolbarModes());
        };
}
