// The painter's global records and their reset.
#include "view/painter/state.h"

// Defines the painter's shared state and returns it to the header's member initialisers, which
// aren't all zero.
VectorPaintState VectorPaint;
ToolCursorState ToolCursor;
AreaMarkState AreaMark;
SnapHighlightStateRecord SnapHighlightState;
PainterHooksState PainterHooks;
SwatchLayoutState SwatchLayout;
RepaintRecordsState RepaintRecords;

void ResetViewPainterState() {
    VectorPaint = {};
    ToolCursor = {};
    AreaMark = {};
    SnapHighlightState = {};
    // Every hook becomes unset here, so the window must install them again after a reset.
    PainterHooks = {};
    SwatchLayout = {};
    RepaintRecords = {};
}
