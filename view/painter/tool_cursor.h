// The tool cursor feedback over the raster part of the view (the tool picture, pointer or guide
// lines, the pick box and the footprint), and the small support routines of the mouse tools.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <cstdint>

// Modes of DrawToolCursor.
enum ToolCursorMode : int {
    kCursorReset = 0,
    kCursorErase = 1,
    kCursorPositionOnly = 2,
    kCursorDraw = 3,
    kCursorMove = 4,
    kCursorComputeOnly = 5,
};

// packed: a mouse message's client point (x low 16 bits, y high 16 bits). For modes 1, 3 and 4 the
// caller has selected R2_NOT, the XOR pen and the hollow brush. The context is left with the 1:1
// device mapping after drawing.
void DrawToolCursor(platform::gdi::DcHandle dc, uint32_t packed, int mode);
// Mouse-move entry of the feedback.
void TrackCursorInView(platform::gdi::DcHandle dc, uint32_t packed);
// Takes the feedback off the window (mode 1) or puts it back (mode 3) at the last point.
void HideCursorMark(platform::ui::WindowHandle window);
void ShowCursorMark(platform::ui::WindowHandle window);
// Sets the system cursor to its own position so that a mouse move redraws the feedback.
void RefreshCursorPosition();
// Sends (post 0) or posts (post 1) a left button down and up at the cursor position.
void SimulateMouseClick(int post);
// The first ink pixel within five rings around (x, y), clamped into ViewRect; 1 and the point
// moved, or 0.
int FindNearbyPixel(int* x, int* y, int bits);
// Squares and circles of half size GrabPointSize with the grey marker pen and the brush.
void DrawMarkerSquare(platform::gdi::DcHandle dc, platform::gdi::BrushHandle brush, int x, int y);
void DrawMarkerCircle(platform::gdi::DcHandle dc, platform::gdi::BrushHandle brush, int x, int y);

// What the feedback draws with: R2_NOT, a pen and the hollow brush; restored by the destructor.
class XorDrawingScope {
  public:
    explicit XorDrawingScope(platform::gdi::DcHandle dc);
    ~XorDrawingScope();
    XorDrawingScope(const XorDrawingScope&) = delete;
    XorDrawingScope& operator=(const XorDrawingScope&) = delete;

  private:
    platform::gdi::DcHandle dc_;
    int rop_;
    platform::gdi::PenHandle pen_;
    platform::gdi::GdiObject oldPen_;
    platform::gdi::GdiObject oldBrush_;
};
