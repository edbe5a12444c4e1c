// The zoom, scroll and view-option commands, and the joins between the main window and the view:
// its interfaces (layout, paint, scroll, refresh, the mapping) and the view's hooks into the shell.
#pragma once

#include "platform/ui/ui_types.h"

// Installs the view's side of ShellInterfaces and the shell's side of the view's hooks, and makes
// the back buffer. Called once while the main window is created.
void InstallViewDisplay();

// Registers the zooms (ZoomInCentreCommand, ZoomOutCentreCommand, ZoomInCursorCommand,
// ZoomOutCursorCommand, ZoomAboutCursorCommand, ZoomFillCommand, ZoomExtentsCommand,
// ZoomPreviousCommand, ZoomVectorExtentsCommand), the page and line scrolls (PageDownCommand ..
// LineRightCommand), ViewRasterFadedCommand, ViewGridCommand and ViewRulerCommand.
void RegisterViewCommands();

// The full refresh of the view (the body of RefreshViewCommand): scroll ranges of the image, UpdateViewRect,
// RedrawView, the status fields, RepaintView, the scroll bars and the cursor feedback.
void RefreshWholeView(platform::ui::WindowHandle window);

// One wheel notch: the zoom about the cursor with the half size given, placed so the image point
// under the pointer stays under it (the pointer is the user's: it is not moved to the centre).
void ZoomKeepingPointUnderCursor(platform::ui::WindowHandle window, int half);
