// Tool tips of a window: the window names, for a client point, the text its tip shows there; the
// interactive backend asks when the pointer rests and shows the text beside it. A tracking tip is
// one text the window places itself and moves with the pointer. Headless runs keep both, so their
// texts can be read back.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <functional>
#include <string>

namespace platform::ui {

// The tip text at a client point, "" for none there.
using ToolTipSource = std::function<std::string(gdi::Point client)>;
// Gives a window its tips (an empty source takes them away).
void SetToolTipSource(WindowHandle window, ToolTipSource source);
// What the window's tip says at a client point; "" when it has none there.
std::string ToolTipTextAt(WindowHandle window, gdi::Point client);

struct TrackingToolTip {
    bool shown = false;
    gdi::Point client; // where its top-left corner sits, client pixels of its window
    std::string text;
};
// Shows the window's tracking tip with `text` at a client point, or hides it; the display
// services follow each change.
void ShowTrackingToolTip(WindowHandle window, gdi::Point client, const std::string& text, bool show);
TrackingToolTip TrackingToolTipOf(WindowHandle window);

// Forgets every window's tips (the window system's reset calls it).
void ResetToolTips();

} // namespace platform::ui
