// The painter's global records: the view options the vector painter reads, the feedback and
// highlight state of the mouse tools, the area-mark flags, and the hooks through which the painter
// reaches what the window above it owns (repaint, the tracking tooltip, the view modes).
#pragma once

#include "core/geometry/geometry_types.h"
#include "core/vector_store/vector_record.h"
#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// View > vector display options and the painter's own run flags. The options "Defaults.ini" keeps
// are the settings' (ApplicationDefaults: ShowTypeColours, ShowGrabLines, ShowGrabPolylines,
// GrabPointSize, CursorType, GrabSnapDistance, SnapToEnds, SnapBetweenEnds, GridSnapSpacing,
// RasterPenWidth), the Bezier control points the store's (VectorViewOptions.ShowBezierControls) and
// grid snapping the drawing state's (VectorDrawingState.GridSnapOn); the painters read them there.
struct VectorPaintState {
    int VectorsHighlightedOn = 0;
    int ShowLineWidths = 0;
    // -1 only selected records (drawn with the NOT mix), 1 only unselected, 0 all.
    int VectorFilter = 0;
    int RasterizingVectors = 0;
    int ExtentsFrameShown = 0;
    int ScriptOcrVectorRun = 0;    // a command file forces drawing (RUNOCRVECTOR, RASTERIZE)
    int ScriptWindowMaximised = 0; // a command file has shown the window
    int VectorUndoActive = 0;
    int PaintingVectors = 0;
    int MoveGrabPointDragging = 0; // the Move Grab Point tool (plain or ortho) drags a point
    int PasteBufferOneBit = 0;     // Rasterize paints into a 1-bit buffer
    // The drawn XOR tool feedback's rectangle, emptied by every paint.
    platform::gdi::Rect LastFeedbackRect;
};
extern VectorPaintState VectorPaint;

// The tool cursor feedback (mouse-move marks over the raster part of the view).
struct ToolCursorState {
    int CursorMarkDrawn = 0;
    int CursorMarkHiddenByCapture = 0;
    platform::gdi::Rect PickBox;
    platform::gdi::Point CursorPoint;
    int ToolBoxWidth = 1;
    int ToolPixelOffset = 0;
    int ToolGlyph = 68;
    // What was drawn last, for erasing.
    uint32_t LastPackedPoint = 0;
    platform::gdi::Point LastCursorPoint;
    platform::gdi::Rect LastPickBox;
    platform::gdi::Rect LastFootprint;
    double LastFootprintHalf = 0.0;
    int LastMarkKind = 0; // 0 picture, 1 pointer, 2 guide lines
    struct SavedPixel {
        int32_t x, y;
        platform::gdi::ColorRef colour;
    };
    std::vector<SavedPixel> SavedPixels;
    struct GlyphPixel {
        int32_t dx, dy;
        platform::gdi::ColorRef colour;
    };
    std::vector<GlyphPixel> GlyphPixels;
    int GlyphCacheCell = -1;
    // What the tool in use asks of the feedback; the shell sets these as its tools change.
    int PanActive = 0;
    int RasterEditMode = 0;
    int VectorEditMode = 0;
    int PickColourActive = 0;
    int AreaSelectionActive = 0;
    int SelectionMoving = 0;
    int DrawToolActive = 0; // Draw mode with one of the drawing tools
    int GrabPointDragging = 0;
    double FootprintHalf = 0.0; // vector-mode footprint half size in image pixels (0 none)
    int FootprintEllipse = 0;   // drawn as an ellipse (Measure, Query, snapping Draw)
    int FootprintRectangle = 0; // drawn as a rectangle (Erase, Select, the modify tools)
    platform::ui::WindowHandle Window;
    platform::gdi::BitmapHandle GlyphStrip; // the toolbar glyph strip (cells of 24 x 22)
};
extern ToolCursorState ToolCursor;

// The flags of the area engine (marking vectors in a rectangle or polygon). Which edit it makes
// is the area tool the shell has armed (VectorAreaTools, core/undo): Select toggles the selection,
// Erase deletes with undo, ChangeColor / PickColor / ChangeWidth recolour; none deletes without undo.
struct AreaMarkState {
    int SelectByPolygon = 0;
    int RepaintAfterMark = 1;
    int OcrDisplayMode = 1;           // 0 characters, 1 text strings, other values leave the text side alone
    std::vector<PointD> DrawnPolygon; // closed: the last point equals the first
    int DrawnPolygonEdges = 0;
};
extern AreaMarkState AreaMark;

// The snap highlight's shown mark.
struct SnapHighlightStateRecord {
    int NodeShown = 0;
    PointD Node;
    int NodeIsCircle = 0;
    int NodeIsControl = 0;
    int EntityShown = 0;
    int64_t EntityPosition = -1;
    int64_t EntityFirstPosition = -1;
    PointD EntityReference;
    int EntityGroup = 0;
    int RegionShown = 0;
    int64_t RegionPosition = -1;
    std::vector<PointD> Region;
    double RegionRadius = 0.0;
    int TextBoxShown = 0;
    int TextIndex = -1;
    std::array<platform::gdi::Point, 5> TextCorners{};
    int EntityInfoActive = 1;
    int SnapStateResetPending = 0;
    // The tool in use as the highlight sees it (the shell sets it as its tools change).
    int SnapTool = 0; // SnapToolKind
    int VectorEditMode = 0;
    int GrabPointDragging = 0;
    int RotateOrScaleByCursor = 0; // the selection's rotate or scale by cursor sub-mode
    int TextToolActive = 0;
    int PenTypeDraw = 1;
    int TipVisible = 0;
    std::string TipText;
    platform::gdi::ColorRef TipBackground = 0;
};
extern SnapHighlightStateRecord SnapHighlightState;

// What the painter needs from the window above it. Unset hooks do nothing (or answer 0).
struct PainterHooksState {
    // Repaints an image rectangle of the view with its true colours (RepaintViewRect with the vector
    // filter and the paper fill).
    std::function<void(platform::gdi::DcHandle dc, double x1, double y1, double x2, double y2, int filter,
                       int fill)>
        RepaintViewRect;
    // Draws the texts (strings or recognised characters) over an image rectangle; dc carries the
    // view mapping.
    std::function<void(platform::gdi::DcHandle dc, double left, double top, double right, double bottom)>
        DrawTexts;
    // Selects the text strings in an image box and returns the box to repaint (false: none).
    std::function<bool(platform::gdi::DcHandle dc, double box[4])> SelectTextStringsInArea;
    // The tracking tooltip: text at a client point; show 0 hides it.
    std::function<void(const std::string& text, int x, int y, int show)> ShowTrackingTip;
    // View > Raster only (the vectors are not on show).
    std::function<int()> ViewShowsRasterOnly;
    // View > Both.
    std::function<int()> ViewShowsBoth;
    // The view's own mapping (SetViewMapping) and its clip to the visible raster (ClipToRasterView,
    // which leaves the mapping on the context), and the raster's device rectangle. Without them the
    // context's mapping and clip box are taken as they are.
    std::function<void(platform::gdi::DcHandle dc)> SetViewMapping;
    std::function<void(platform::gdi::DcHandle dc)> ClipToRasterView;
    std::function<platform::gdi::Rect()> RasterDeviceRect;
};
#define MORVANTA_PAINTER_HOOKS(REQUIRED, OPTIONAL)                                                           \
    REQUIRED(RepaintViewRect)                                                                                \
    REQUIRED(DrawTexts)                                                                                      \
    REQUIRED(SelectTextStringsInArea)                                                                        \
    REQUIRED(ShowTrackingTip)                                                                                \
    REQUIRED(ViewShowsRasterOnly)                                                                            \
    REQUIRED(ViewShowsBoth)                                                                                  \
    REQUIRED(SetViewMapping)                                                                                 \
    REQUIRED(ClipToRasterView)                                                                               \
    REQUIRED(RasterDeviceRect)
extern PainterHooksState PainterHooks;

// The swatch boxes of the drawing colour: the status area's and the colour bar's, client pixels.
struct SwatchLayoutState {
    platform::gdi::Rect StatusSwatch;
    platform::gdi::Rect StatusLabel;
    platform::gdi::Rect BarSwatch;
    platform::gdi::Rect BarLabel;
    platform::gdi::Size Client;
    platform::gdi::FontHandle LabelFont;
};
extern SwatchLayoutState SwatchLayout;

// The work file's records as the painter last decoded them, in file order, for the repaints that
// follow while the file stays as it was (same change stamp, stream and record count).
struct RepaintRecordsState {
    uint64_t Stamp = 0;
    const void* Stream = nullptr;
    int64_t RecordsOnDisk = -1;
    std::vector<VectorRecord> Records;
    int64_t FirstLiveSelected = -1; // the first live record with the selection mark, -1 none
};
extern RepaintRecordsState RepaintRecords;

// Puts every record of this folder back to its start values.
void ResetViewPainterState();
