// The view's records and their reset.
#include "view/display/state.h"

#include "platform/gdi/dib.h"
#include "platform/gdi/objects.h"

// Holds the single instance of each record the view shares, and returns them all to their start
// values. The reset deletes the GDI objects first and overwrites the records last, since clearing
// them first would lose the handles.
ViewMappingStateRecord ViewMappingState;
ZoomHistoryState ZoomHistory;
ViewModesState ViewModes;
ViewRepaintStateRecord ViewRepaint;
ScrollStateRecord Scrolling;
ProgressBarStateRecord ProgressBar;
GridRulerStateRecord GridRuler;
MainLayoutStateRecord MainLayout;

void ResetViewDisplayState() {
    using namespace platform::gdi;
    if (ViewMappingState.RasterClipRegion) DeleteObject(ViewMappingState.RasterClipRegion);
    if (ViewRepaint.ViewBuffer) {
        // A bitmap can't be deleted while a context holds it, so the earlier one is selected back
        // first.
        if (ViewRepaint.PreviousBufferBitmap)
            SelectObject(ViewRepaint.ViewBuffer, ViewRepaint.PreviousBufferBitmap);
        DeleteDc(ViewRepaint.ViewBuffer);
    }
    if (ViewRepaint.ViewBufferBitmap) DeleteObject(ViewRepaint.ViewBufferBitmap);
    if (ViewRepaint.ScreenDC) DeleteDc(ViewRepaint.ScreenDC);
    for (PenHandle p : {ViewRepaint.PaperPen, ViewRepaint.GreyPen, ViewRepaint.SelectionPen,
                        ViewRepaint.GridPen, ViewRepaint.RulerPen})
        if (p) DeleteObject(p);
    // Empty braces restore the member defaults, not plain zeros: ToolbarHeight becomes 61 again.
    ViewMappingState = {};
    ZoomHistory = {};
    ViewModes = {};
    ViewRepaint = {};
    Scrolling = {};
    ProgressBar = {};
    GridRuler = {};
    MainLayout = {};
}
