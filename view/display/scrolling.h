// The view's two scroll bars: line, page and thumb moves of ViewRect over the image, and the bars'
// ranges, pages and thumbs set to match.
#pragma once

#include "platform/ui/ui_types.h"

// Scroll codes 0 line up, 1 line down, 2 page up, 3 page down, 4 thumb position, 5 thumb track;
// other codes change nothing. 0, or -1 when nothing can move.
int ScrollViewVertical(platform::ui::WindowHandle window, platform::ui::WindowHandle bar, int pos, int code);
int ScrollViewHorizontal(platform::ui::WindowHandle window, platform::ui::WindowHandle bar, int pos,
                         int code);

// Range 0 to size - 1, a page as large as the visible span, the thumb at the view.
void UpdateScrollBars(platform::ui::WindowHandle verticalBar, platform::ui::WindowHandle horizontalBar);

// Repaints the view after a move; 0, or -1 when the window is not the main window.
int RepaintAfterScroll(platform::ui::WindowHandle window);

// The scroll ranges of the whole working raster (called by whoever replaces the image).
void SetScrollRangesFromImage();
