// The global records of the view: the mapping of ViewRect into the view area, the zoom history,
// the display flags of the View menu, the back buffer, scrolling, the progress bar, the grid and
// rulers, and the main window's layout.
#pragma once

#include "platform/gdi/blit.h"
#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <array>
#include <cstdint>

// The view area in client pixels: origin (x, y) and extents (cx, cy).
struct ViewAreaRecord {
    int32_t x = 0;
    int32_t y = 0;
    int32_t cx = 0;
    int32_t cy = 0;
};

// The byte columns of a raster row that ViewRect covers.
struct ViewByteColumnsRecord {
    int32_t first = 0;
    int32_t last = 0;
};

// The mapping of the image rectangle on show (PixelAccess.ViewRect, kept in core because the pixel
// accessors below the view read it) into the view area, and the clip of the visible raster.
struct ViewMappingStateRecord {
    platform::gdi::Size ViewRectSize; // cx = W = right - left + 1, cy = H = bottom - top + 1
    ViewAreaRecord ViewArea;          // origin (20, 20) while the rulers show, else (0, 0)
    int32_t ToolbarHeight = 61;       // the view area begins this far below the client top
    ViewByteColumnsRecord ViewByteColumns;
    int32_t PendingZoomWindow = 0;      // 1: UpdateViewRect applies ZoomWindowRect
    platform::gdi::Rect ZoomWindowRect; // client coordinates of the dragged zoom window
    platform::gdi::Rect RasterDeviceRect;
    platform::gdi::RegionHandle RasterClipRegion;
    platform::gdi::Rect ClippedViewRect;
    // ToolPixelOffset is the tool feedback's (ToolCursor.ToolPixelOffset, view/painter).
};
extern ViewMappingStateRecord ViewMappingState;

constexpr int ZoomHistoryCapacity = 10;
// Earlier view rectangles; Entries[0] is number 1, the newest. Count 0..10, ReadIndex 1..Count.
struct ZoomHistoryState {
    std::array<platform::gdi::Rect, ZoomHistoryCapacity> Entries{};
    int Count = 0;
    int ReadIndex = 1;
};
extern ZoomHistoryState ZoomHistory;

// Which documents the view shows (and the copy SaveViewModes keeps), grid, rulers and the faded
// raster. The vector display options are the vector painter's (VectorPaint, view/painter).
struct ViewModesState {
    int ShowRaster = 0;
    int ShowVectors = 0;
    int ShowBoth = 0;
    int SavedShowRaster = 0;
    int SavedShowVectors = 0;
    int SavedShowBoth = 0;
    int GridOn = 0;
    int RulerOn = 0;
    int RasterFaded = 0;
};
extern ViewModesState ViewModes;

// The back buffer and the repaint's flags.
struct ViewRepaintStateRecord {
    platform::gdi::DcHandle ScreenDC;
    platform::gdi::DcHandle ViewBuffer;
    platform::gdi::BitmapHandle ViewBufferBitmap;
    platform::gdi::BitmapHandle PreviousBufferBitmap; // what ViewBuffer held before the bitmap
    platform::gdi::Rect DrawnViewRect;                // all zero: nothing cached
    platform::gdi::ColorAdjustment FadedColourAdjustment{24,   0,     0, 10000, 10000, 10000,
                                                         4000, 10000, 0, 0,     0,     0};
    // VectorFilter and ScriptWindowMaximised are the painter's (VectorPaint), the cursor mark's
    // flags the tool feedback's (ToolCursor), EntityInfoActive the snap highlight's.
    int ViewPaintEnabled = 1;
    int ScrollRepaintActive = 0;
    int ViewRepainted = 0;
    platform::gdi::Rect LastSelectionRect;
    platform::gdi::Rect BlitRect;
    // Pens made at start-up: paper (width 0 in PaperColor), grey (128, 128, 128), selection (dotted
    // 255, 128, 128), grid (208, 208, 208) and ruler (black).
    platform::gdi::PenHandle PaperPen;
    platform::gdi::PenHandle GreyPen;
    platform::gdi::PenHandle SelectionPen;
    platform::gdi::PenHandle GridPen;
    platform::gdi::PenHandle RulerPen;
    // How often the raster was rendered into ViewBuffer (not copied from it); for diagnostics.
    uint64_t RasterRenderCount = 0;
};
extern ViewRepaintStateRecord ViewRepaint;

// The scroll bars' ranges and last thumb positions.
struct ScrollStateRecord {
    int32_t VerticalMin = 0;
    int32_t VerticalMax = 0;
    int32_t HorizontalMin = 0;
    int32_t HorizontalMax = 0;
    int32_t LastThumbPosVertical = 0;
    int32_t LastThumbPosHorizontal = 0;
    platform::ui::WindowHandle VerticalBar;
    platform::ui::WindowHandle HorizontalBar;
};
extern ScrollStateRecord Scrolling;

// The ten-step progress bar in the status bar.
struct ProgressBarStateRecord {
    int32_t ProgressStepCount = 0;
    platform::gdi::Rect ProgressRect{310, 0, 380, 0};
    // The height of the last column of net training's accuracy graph, drawn again at the left when
    // the graph starts over.
    int32_t TrainingGraphHeight = 0;
};
extern ProgressBarStateRecord ProgressBar;

// Rulers and the cursor read-out. The grid spacing and snapping flag are the settings'
// (ApplicationDefaults.GridSnapSpacing) and the drawing state's (VectorDrawingState.GridSnapOn).
struct GridRulerStateRecord {
    int RulerType = 0; // 0 pixels, 1 inches, 2 centimetres, 3 export units
    int RulerMarksShown = 0;
    platform::gdi::Point LastRulerMark{-1, -1};
    // The status bar's information and coordinates fonts are the bar's own (StatusBar, shell/bars).
};
extern GridRulerStateRecord GridRuler;

// The main window's strips, in client pixels.
constexpr int StatusBarHeight = 26;
struct MainLayoutStateRecord {
    platform::gdi::Size ClientSize;
    int32_t ColourBarHeight = 0; // 40 while View Palette is on
    int DialogOverView = 0;
    platform::gdi::Rect ToolbarStrip;
    platform::gdi::Rect StatusBarRect;
    platform::gdi::Rect ColourBarRect;
    platform::gdi::Rect HorizontalRulerRect;
    platform::gdi::Rect VerticalRulerRect;
    platform::gdi::Rect RulerCornerRect;
    platform::gdi::Size LaidOutViewAreaExtent; // what printing and the preview pane restore
    int ScrollBarWidth = 17;                   // the vertical bar's width
    int ScrollBarHeight = 17;                  // the horizontal bar's height
};
extern MainLayoutStateRecord MainLayout;

// Puts every record of this folder back to its start values, deleting the objects they hold.
void ResetViewDisplayState();
