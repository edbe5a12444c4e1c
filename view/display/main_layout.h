// The main window's strips (toolbar, rulers, view area with its scroll bars, colour bar, status
// bar), the frame around the view, the paint message, and the back buffer's part in dialogs.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

// Computes the layout from the client rectangle, moves the scroll bars, then repaints everything.
void LayoutMainWindow(platform::ui::WindowHandle window);
// The layout alone, for a client area of the given size (no window needed).
void ComputeMainLayout(int32_t clientWidth, int32_t clientHeight);

// The frame of the view and the scroll bars; with background 1 also the white raster area. dc is
// left with the ViewMapping.
void RedrawView(platform::gdi::DcHandle dc, int background);

// The paint message: from the back buffer while a dialog covers the view, else the damaged strips
// and the damaged part of the view. dc is the paint context; its clip box is the damage.
void PaintMainWindow(platform::ui::WindowHandle window, platform::gdi::DcHandle dc);

// Copies ViewRepaint.BlitRect from the back buffer to the window (or to dc).
void BlitViewBuffer(platform::ui::WindowHandle window);
void BlitViewBufferInto(platform::gdi::DcHandle dc);

// Copies what the window shows into the back buffer before a dialog covers it.
void CaptureViewToBuffer(platform::ui::WindowHandle window);

// Handles one pending paint message of the window at once.
void FlushPendingPaint(platform::ui::WindowHandle window);

// The two scroll-bar children of the main window (the first vertical, the second horizontal), found
// once the window has them.
void FindViewScrollBars(platform::ui::WindowHandle window);
