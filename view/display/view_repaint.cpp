// The view's repaint through the back buffer.
#include "view/display/view_repaint.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/vector_store/vector_extents.h"
#include "core/vector_store/vector_passes.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/mapping.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/surface.h"
#include "platform/ui/window.h"
#include "raster_edit/colour_snapshot.h"
#include "services/services.h"
#include "vector_formats/state.h"
#include "view/display/grid_rulers.h"
#include "view/display/main_layout.h"
#include "view/display/state.h"
#include "view/display/view_hooks.h"
#include "view/display/view_mapping.h"
#include "view/painter/state.h"
#include "view/painter/tool_cursor.h"
#include "view/painter/vector_painter.h"

#include <algorithm>
#include <cmath>

using namespace platform::gdi;
namespace ui = platform::ui;

namespace {

// The screen the back buffer stands for when there is no display to ask: the size the view is
// laid out for and measured at.
constexpr int32_t ScreenWidth = 1920;
constexpr int32_t ScreenHeight = 1080;
constexpr int ScreenBitsPerPixel = 24;

Rect& View() {
    return PixelAccess.ViewRect;
}

bool AnyDocumentOpen() {
    return Shell.RasterOpen == 1 || Shell.VectorOpen == 1;
}

bool AllZero(const Rect& r) {
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

BrushHandle StockBrush(int which) {
    return BrushHandle{GetStockObject(which).value};
}

BitmapHandle MakeBufferBitmap(int32_t width, int32_t height) {
    BitmapInfoBlock info;
    info.bmiHeader.biWidth = width;
    // A negative height makes the section top-down, so row 0 of the buffer is the top row of the
    // client area. EnsureViewBufferCovers has to take the absolute value when it reads the height
    // back.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = ScreenBitsPerPixel;
    uint8_t* bits = nullptr;
    BitmapHandle bitmap = CreateDibSection(DcHandle{}, info, &bits);
    // Every byte 0xFF makes all pixels white, so parts of the buffer that no raster has been
    // rendered into copy out as white.
    if (bits) std::fill_n(bits, size_t(GetDibStride(bitmap)) * size_t(height), uint8_t(0xFF));
    return bitmap;
}

// The cursor mark goes while the view is painted over it and comes back after.
struct CursorMarkAside {
    // True only in the instance that really hid the mark. When RepaintViewRect calls
    // RepaintRasterRect, the inner instance finds CursorMarkHiddenByCapture already 1 and does
    // nothing, so the mark comes back once, from the outer one. There is no destructor: each path
    // out of a painter has to call Restore itself.
    bool hidden = false;
    CursorMarkAside() {
        if (ToolCursor.CursorMarkHiddenByCapture == 0 && ToolCursor.CursorMarkDrawn == 1) {
            // Drawn by inversion: a paint over it would leave the inverse behind as a ghost, and
            // the next erase would invert the fresh paint instead.
            HideCursorMark(ToolCursor.Window);
            ToolCursor.CursorMarkHiddenByCapture = 1;
            hidden = true;
        }
    }
    void Restore() {
        if (!hidden) return;
        ShowCursorMark(ToolCursor.Window);
        ToolCursor.CursorMarkHiddenByCapture = 0;
        hidden = false;
    }
};

// Paints the selection's vectors and texts of an image rectangle.
void PaintDrawing(DcHandle dc, double left, double top, double right, double bottom) {
    PaintVectors(dc, left, top, right, bottom);
    if (!PainterHooks.DrawTexts) return;
    // The mapping is set again so that the texts start from image coordinates whatever
    // PaintVectors left on dc.
    SetViewMapping(dc);
    PainterHooks.DrawTexts(dc, left, top, right, bottom);
}

} // namespace

void CreateViewObjects() {
    ViewRepaintStateRecord& v = ViewRepaint;
    // Deleting first lets this be called again, for instance after PaperColor changed, without
    // leaking the earlier pens.
    DeleteViewObjects();
    // Width 0 gives a pen one device pixel wide under any mapping, so lines drawn in image
    // coordinates do not thicken with the zoom.
    v.PaperPen = CreatePen(PS_SOLID, 0, PixelAccess.PaperColor);
    v.GreyPen = CreatePen(PS_SOLID, 0, Rgb(128, 128, 128));
    v.SelectionPen = CreatePen(PS_DOT, 0, Rgb(255, 128, 128));
    v.GridPen = CreatePen(PS_SOLID, 0, Rgb(208, 208, 208));
    v.RulerPen = CreatePen(PS_SOLID, 0, Rgb(0, 0, 0));
}

void DeleteViewObjects() {
    ViewRepaintStateRecord& v = ViewRepaint;
    for (PenHandle* p : {&v.PaperPen, &v.GreyPen, &v.SelectionPen, &v.GridPen, &v.RulerPen}) {
        if (*p) DeleteObject(*p);
        *p = {};
    }
}

void CreateViewBuffer() {
    ViewRepaintStateRecord& v = ViewRepaint;
    // An existing buffer is kept, so repeated calls neither leak a context nor lose the cached
    // rendering.
    if (v.ViewBuffer) return;
    v.ScreenDC = CreateCompatibleDc(DcHandle{});
    v.ViewBuffer = CreateCompatibleDc(v.ScreenDC);
    v.ViewBufferBitmap = MakeBufferBitmap(ScreenWidth, ScreenHeight);
    if (v.ViewBuffer && v.ViewBufferBitmap)
        v.PreviousBufferBitmap = SelectObject(v.ViewBuffer, v.ViewBufferBitmap);
    if (!v.PaperPen) CreateViewObjects();
}

// The buffer only grows, each dimension on its own: a 1920 x 1080 buffer asked to cover 2500 x 900
// becomes 2500 x 1080. If the larger bitmap cannot be made, the old one stays in use.
void EnsureViewBufferCovers(int32_t width, int32_t height) {
    ViewRepaintStateRecord& v = ViewRepaint;
    if (!v.ViewBuffer) CreateViewBuffer();
    const BitmapInfoBlock* info = v.ViewBufferBitmap ? GetDibInfo(v.ViewBufferBitmap) : nullptr;
    const int32_t haveW = info ? info->bmiHeader.biWidth : 0;
    const int32_t haveH = info ? std::abs(info->bmiHeader.biHeight) : 0;
    if (width <= haveW && height <= haveH) return;
    BitmapHandle bigger = MakeBufferBitmap(std::max(width, haveW), std::max(height, haveH));
    if (!bigger) return;
    DcHandle copy = CreateCompatibleDc(DcHandle{});
    BitmapHandle before = SelectObject(copy, bigger);
    // Source and destination are both read at 1:1 here. That holds for the buffer because
    // BlitRasterView puts it back to the area mapping before it returns.
    if (v.ViewBufferBitmap) BitBlt(copy, 0, 0, haveW, haveH, v.ViewBuffer, 0, 0, SRCCOPY);
    // A bitmap can be selected into only one context at a time, so it has to leave the temporary
    // context before the view buffer can take it.
    SelectObject(copy, before);
    DeleteDc(copy);
    // Selecting the new bitmap releases the old one, which cannot be deleted while a context still
    // holds it.
    SelectObject(v.ViewBuffer, bigger);
    if (v.ViewBufferBitmap) DeleteObject(v.ViewBufferBitmap);
    v.ViewBufferBitmap = bigger;
}

void ResetViewCache(DcHandle dc) {
    if (!AnyDocumentOpen()) return;
    const Rect kept = View();
    // With an all-zero ViewRect, RepaintView paints nothing: it clears DrawnViewRect and returns
    // 0. The real view is put back straight after, so the call changes only the cache key.
    View() = Rect{};
    (void)RepaintView(dc);
    View() = kept;
}

void ForgetDrawnView() {
    // A zero rectangle never matches in RepaintView, which returns before the comparison when
    // ViewRect itself is all zero. Unlike ResetViewCache this works with no document open.
    ViewRepaint.DrawnViewRect = Rect{};
}

int RepaintView(DcHandle dc) {
    if (!AnyDocumentOpen()) return 0;
    ViewRepaintStateRecord& v = ViewRepaint;
    if (AllZero(View())) {
        v.DrawnViewRect = Rect{};
        return 0;
    }
    // Snap highlight: HighlightSnapEntity with the reset flag over ViewRect goes here once the
    // highlight offers it.
    const int entityInfo = SnapHighlightState.EntityInfoActive;
    // The snap information is switched off while the view is painted. On success it is switched on
    // again together with a refresh of the cursor position; on failure only the flag is put back.
    SnapHighlightState.EntityInfoActive = 0;
    CursorMarkAside mark;
    int result = 0;
    // With painting disabled the raster, grid, rulers and vectors are skipped, but the colour
    // swatch, the cursor mark and the ViewRepainted flag are still handled.
    if (v.ViewPaintEnabled == 1) {
        // This must come first: it computes the RasterDeviceRect used for the cached copy and the
        // ClippedViewRect that BlitRasterView clips against.
        ClipToRasterView(dc);
        // No wait cursor during scrolling or while a cursor mark is drawn.
        const bool waitCursor = v.ScrollRepaintActive == 0 && ToolCursor.CursorMarkDrawn == 0;
        ui::CursorHandle previousCursor;
        if (waitCursor) previousCursor = ui::SetCursor(ui::LoadCursor(ui::IDC_WAIT));
        const ViewModesState& m = ViewModes;
        if (m.ShowBoth)
            ShowStatusMessage("Viewing Both ..");
        else if (m.ShowRaster)
            ShowStatusMessage("Viewing Raster ..");
        else if (m.ShowVectors)
            ShowStatusMessage("Viewing Vectors ..");
        const bool anyMode = m.ShowRaster || m.ShowVectors || m.ShowBoth;
        if ((m.ShowRaster || m.ShowBoth) && Shell.RasterOpen != 1) {
            ShowMessage2(RasterDocumentNames.RasterFileName, "Raster File has not been opened",
                         "Raster File Error");
            result = -1;
        } else if (m.ShowRaster || m.ShowBoth) {
            // The buffer still holds the rendering of this very ViewRect, so it is copied without
            // stretching again. The key is the rectangle alone: a change of pixels under an
            // unchanged view goes unnoticed unless ResetViewCache or ForgetDrawnView was called
            // first.
            if (v.DrawnViewRect == View()) {
                v.BlitRect = ViewMappingState.RasterDeviceRect;
                BlitViewBufferInto(dc);
            } else {
                BlitRasterView(dc, View().left, View().top, View().right, View().bottom);
                v.DrawnViewRect = View();
            }
        }
        if (result == 0) {
            // With vectors alone no raster covers the previous picture, so white paper is laid
            // down first.
            if (m.ShowVectors && !m.ShowBoth) {
                SetViewMapping(dc);
                const GdiObject oldBrush = SelectObject(dc, StockBrush(WHITE_BRUSH));
                const GdiObject oldPen = SelectObject(dc, v.PaperPen);
                // ViewRect includes its last column and row while Rectangle excludes its right and
                // bottom edges, hence the + 1.
                Rectangle(dc, View().left, View().top, View().right + 1, View().bottom + 1);
                SelectObject(dc, oldPen);
                SelectObject(dc, oldBrush);
            }
            // Grid and rulers go over the raster or paper and under the vectors, which are painted
            // last.
            if (ViewModes.GridOn && anyMode)
                DrawGrid(dc, View().left, View().top, View().right, View().bottom);
            if (ViewModes.RulerOn && anyMode)
                DrawRulers(dc, View().left, View().top, View().right, View().bottom);
            if (m.ShowVectors || m.ShowBoth) {
                if (Shell.VectorOpen != 1) {
                    ShowMessage2(VectorFile.VectorFileName, "Vector File has not been opened",
                                 "Vector File Error");
                    result = -1;
                } else {
                    // The vectors start with the view mapping and the raster clip set afresh,
                    // whatever the grid and rulers left on dc.
                    ClipToRasterView(dc);
                    PaintDrawing(dc, View().left, View().top, View().right, View().bottom);
                    (void)RepaintSelectedExtents(dc);
                }
            }
        }
        if (waitCursor) ui::SetCursor(previousCursor);
    }
    if (result == 0) DrawColourSwatch(dc);
    // Restored before the error return below, so the mark also comes back when a layer has no
    // document.
    mark.Restore();
    if (result != 0) {
        SnapHighlightState.EntityInfoActive = entityInfo;
        return result;
    }
    v.ViewRepainted = 1;
    if (entityInfo == 1) {
        SnapHighlightState.EntityInfoActive = 1;
        RefreshCursorPosition();
    }
    if (ViewHooks().UpdateDynamicSnapItem) ViewHooks().UpdateDynamicSnapItem(dc);
    return 0;
}

void BlitRasterView(DcHandle dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (Shell.CommandFileRunning == 1 && VectorPaint.ScriptWindowMaximised == 0) return;
    ViewRepaintStateRecord& v = ViewRepaint;
    if (!v.ViewBuffer) CreateViewBuffer();
    if (!WorkingRaster.RasterDC || !v.ViewBuffer) return;
    VectorPaint.LastFeedbackRect = Rect{};
    // The request is cut to the part of the raster in view, so it is only as current as the last
    // ClipToRasterView. The bounds are inclusive: left equal to right is still one column, and
    // only a crossed pair means nothing to draw.
    const Rect& c = ViewMappingState.ClippedViewRect;
    left = std::max(left, c.left);
    top = std::max(top, c.top);
    right = std::min(right, c.right);
    bottom = std::min(bottom, c.bottom);
    if (right < left || bottom < top) return;
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    ColorAdjustment adjust = v.FadedColourAdjustment;
    if (bits == 1) {
        if (ViewModes.RasterFaded) {
            // The colour adjustment takes effect only in HALFTONE mode, which is why both faded
            // branches select it.
            SetStretchBltMode(v.ViewBuffer, HALFTONE);
            adjust.caRedGamma = adjust.caGreenGamma = adjust.caBlueGamma = 10000;
            adjust.caBrightness = 100;
        } else {
            // BLACKONWHITE keeps black pixels at the expense of white ones when shrinking, so thin
            // dark lines of a one-bit drawing survive zooming out.
            SetStretchBltMode(v.ViewBuffer, BLACKONWHITE);
        }
    } else if (ViewModes.RasterFaded) {
        SetStretchBltMode(v.ViewBuffer, HALFTONE);
        adjust.caRedGamma = adjust.caGreenGamma = adjust.caBlueGamma = 3500;
        adjust.caBrightness = 0;
        adjust.caColorfulness = -50;
    } else {
        SetStretchBltMode(v.ViewBuffer, COLORONCOLOR);
    }
    if (ViewModes.RasterFaded) {
        v.FadedColourAdjustment = adjust;
        (void)SetColorAdjustment(v.ViewBuffer, adjust);
    }
    PaletteHandle previousPalette;
    const PaletteHandle palette = WorkingRaster.RasterPalette;
    if (palette) {
        previousPalette = SelectPalette(dc, palette, false);
        RealizePalette(dc);
        SelectPalette(WorkingRaster.RasterDC, palette, false);
        RealizePalette(WorkingRaster.RasterDC);
        SelectPalette(v.ViewBuffer, palette, false);
        RealizePalette(v.ViewBuffer);
    }
    // Destination and buffer share the view mapping while the raster context is 1:1. The same
    // numbers therefore name image pixels on both sides of StretchBlt, and the mappings alone do
    // the scaling. The copy from buffer to dc then runs between two equal mappings.
    SetViewMapping(dc);
    SetViewMapping(v.ViewBuffer);
    SetViewAreaMapping(WorkingRaster.RasterDC);
    ++v.RasterRenderCount;
    const int64_t w = int64_t(right) - left + 1;
    // Rows per band, at least one: a 2000 pixel wide rectangle gives 524288 / 2000 = 262. The
    // width is held in 64 bits for the division.
    const int32_t band = int32_t(std::max<int64_t>(1, 524288 / w));
    for (int32_t y0 = top;; y0 += band) {
        const int32_t y1 = std::min(y0 + band, bottom);
        // Neighbouring bands share a row: with a band of 262 starting at 0, the first covers rows
        // 0 to 262 and the next starts at 262. No gap can open between them when their edges are
        // rounded to client pixels.
        const int32_t h = y1 - y0 + 1;
        // Rows of the raster's section run top-down in memory and in its context alike, so the
        // band is taken the right way up as it stands.
        if (StretchBlt(v.ViewBuffer, left, y0, int32_t(w), h, WorkingRaster.RasterDC, left, y0, int32_t(w), h,
                       SRCCOPY))
            BitBlt(dc, left, y0, int32_t(w), h, v.ViewBuffer, left, y0, SRCCOPY);
        if (y1 >= bottom) break;
    }
    // The raster selection polygon of the raster editor is drawn again here once raster editing
    // shows one over the view.
    SetViewAreaMapping(dc);
    // The buffer goes back to 1:1, where its logical units are client pixels. On dc the view
    // mapping is gone too, so callers that go on in image coordinates must set it again.
    SetViewAreaMapping(v.ViewBuffer);
    SetViewAreaMapping(WorkingRaster.RasterDC);
    if (palette) {
        SelectPalette(dc, previousPalette, false);
        SelectPalette(WorkingRaster.RasterDC, previousPalette, false);
        SelectPalette(v.ViewBuffer, previousPalette, false);
    }
}

void RepaintViewRect(DcHandle dc, double x1, double y1, double x2, double y2, int filter, int fill) {
    if (!AnyDocumentOpen()) return;
    ViewRepaintStateRecord& v = ViewRepaint;
    // Snap highlight: HighlightSnapEntity with the reset flag over ViewRect goes here.
    const int entityInfo = SnapHighlightState.EntityInfoActive;
    SnapHighlightState.EntityInfoActive = 0;
    const int oldRop = SetROP2(dc, R2_COPYPEN);
    const GdiObject oldPen = SelectObject(dc, v.PaperPen);
    const GdiObject oldBrush = SelectObject(dc, StockBrush(WHITE_BRUSH));
    CursorMarkAside mark;
    // The filter stays in VectorPaint for the whole repaint, including the PaintVectors call
    // inside RepaintRasterRect, and goes back to 0 at the end.
    VectorPaint.VectorFilter = filter;
    SetViewMapping(dc);
    const Rect& r = View();
    // The corners may come in any order. They are rounded outwards, grown by 13 and held inside
    // ViewRect: x from 100.4 to 250.2 becomes 87 to 264 if the view reaches that far.
    double l = std::max(std::floor(std::min(x1, x2)) - 13, double(r.left));
    double t = std::max(std::floor(std::min(y1, y2)) - 13, double(r.top));
    double rt = std::min(std::ceil(std::max(x1, x2)) + 13, double(r.right));
    double b = std::min(std::ceil(std::max(y1, y2)) + 13, double(r.bottom));
    // Filter -1 only adds the selected vectors to what is already on the screen, so neither paper
    // nor raster is laid under them.
    if (filter != -1 && fill == 1) Rectangle(dc, int32_t(l), int32_t(t), int32_t(rt), int32_t(b));
    ViewPoint corners[2] = {{l, t}, {rt, b}};
    // Clip regions are in device units, not logical ones, so the corners are converted first; this
    // needs the view mapping set above.
    ImageToClientPoints(dc, corners, 2);
    RegionHandle clip = CreateRectRgn(int32_t(corners[0].x), int32_t(corners[0].y), int32_t(corners[1].x),
                                      int32_t(corners[1].y));
    SelectClipRgn(dc, clip);
    const ViewModesState& m = ViewModes;
    if ((m.ShowRaster || m.ShowBoth) && filter != -1)
        RepaintRasterRect(dc, int32_t(l), int32_t(t), int32_t(rt), int32_t(b));
    if (m.ShowVectors) {
        if (!m.ShowRaster && !m.ShowBoth && filter != -1 && m.GridOn)
            DrawGrid(dc, int32_t(l), int32_t(t), int32_t(rt), int32_t(b));
        // RepaintRasterRect ends with the raster clip in place, so the narrower clip and the
        // mapping are set again before the vectors.
        SelectClipRgn(dc, clip);
        SetViewMapping(dc);
        PaintDrawing(dc, l, t, rt, b);
    }
    VectorPaint.VectorFilter = 0;
    // The clip goes before the rulers, which are drawn for the whole view and not just for this
    // rectangle. SelectClipRgn works on a copy, so the region still has to be deleted here.
    SelectClipRgn(dc, RegionHandle{});
    DeleteObject(clip);
    if (m.RulerOn) DrawRulers(dc, r.left, r.top, r.right, r.bottom);
    mark.Restore();
    SetViewAreaMapping(dc);
    v.ViewRepainted = 1;
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    SetROP2(dc, oldRop);
    if (entityInfo == 1) {
        SnapHighlightState.EntityInfoActive = 1;
        RefreshCursorPosition();
    }
}

void RepaintRasterRect(DcHandle dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const Rect& r = View();
    // A view of fewer than 65536 image pixels is redrawn whole: 200 x 300 is 60000 and takes this
    // path, 300 x 300 does not. Larger views redraw the rectangle grown by 6, which BlitRasterView
    // cuts back to the visible part.
    if (int64_t(r.right - r.left + 1) * (r.bottom - r.top + 1) < 65536) {
        x1 = r.left;
        y1 = r.top;
        x2 = r.right;
        y2 = r.bottom;
    } else {
        x1 -= 6;
        y1 -= 6;
        x2 += 6;
        y2 += 6;
    }
    CursorMarkAside mark;
    if (ViewModes.RulerOn) DrawRulers(dc, r.left, r.top, r.right, r.bottom);
    BlitRasterView(dc, x1, y1, x2, y2);
    // BlitRasterView leaves dc in the area mapping; this brings back the view mapping and the
    // raster clip for the grid and vectors.
    ClipToRasterView(dc);
    if (ViewModes.GridOn) DrawGrid(dc, x1, y1, x2, y2);
    if (ViewModes.ShowBoth || ViewModes.ShowVectors) {
        SetROP2(dc, R2_COPYPEN);
        SetViewMapping(dc);
        PaintVectors(dc, x1, y1, x2, y2);
        // dc is left in inverting mode, not in the mode it came with. RepaintViewRect puts its
        // caller's mode back at its own end.
        SetROP2(dc, R2_NOT);
    }
    mark.Restore();
}

int RepaintSelectedExtents(DcHandle dc) {
    ViewRepaintStateRecord& v = ViewRepaint;
    // Stays all zero when no vector document is open, no marked entity is found or the extents are
    // empty; zero stands for no frame, here and in LastSelectionRect.
    Rect box;
    if (Shell.VectorOpen == 1 && FindMarkedEntityInView(-1, 1) == 1) {
        ExtentsBox e;
        GetVectorExtents(&e, dc, 0, 0, -1, 1, 0);
        if (!IsEmptyExtents(e.minX, e.minY, e.maxX, e.maxY))
            box = Rect{int32_t(std::floor(e.minX)), int32_t(std::floor(e.minY)), int32_t(std::ceil(e.maxX)),
                       int32_t(std::ceil(e.maxY))};
    }
    // The old frame is erased by repainting everything under it, and only if the box has changed.
    // The margin RepaintViewRect adds takes in the frame line itself.
    if (!(box == v.LastSelectionRect) && !AllZero(v.LastSelectionRect)) {
        const Rect old = v.LastSelectionRect;
        SetViewMapping(dc);
        RepaintViewRect(dc, old.left, old.top, old.right, old.bottom, 0, 1);
    }
    if (AllZero(box)) {
        v.LastSelectionRect = Rect{};
        return 0;
    }
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const int oldRop = SetROP2(dc, R2_COPYPEN);
    const GdiObject oldPen = SelectObject(dc, v.PaperPen);
    const GdiObject oldBrush = SelectObject(dc, StockBrush(HOLLOW_BRUSH));
    // The clip is selected again because the RepaintViewRect call above removes it.
    SelectClipRgn(dc, ViewMappingState.RasterClipRegion);
    v.LastSelectionRect = box;
    SetViewMapping(dc);
    ViewPoint corners[2] = {{double(box.left), double(box.top)}, {double(box.right), double(box.bottom)}};
    ImageToClientPoints(dc, corners, 2);
    // The corners are client pixels by now, so the frame is drawn at 1:1.
    SetViewAreaMapping(dc);
    const Rect d{int32_t(corners[0].x), int32_t(corners[0].y), int32_t(corners[1].x), int32_t(corners[1].y)};
    // A solid frame in the paper colour goes under the dotted one. With a transparent background
    // the gaps between the dots then show paper, which keeps the frame visible on dark content.
    Rectangle(dc, d.left, d.top, d.right, d.bottom);
    SelectObject(dc, v.SelectionPen);
    Rectangle(dc, d.left, d.top, d.right, d.bottom);
    SetBkMode(dc, oldMode);
    SetROP2(dc, oldRop);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectClipRgn(dc, RegionHandle{});
    return 0;
}
