// The windows' tip sources and tracking tips.
#include "platform/ui/tooltips.h"

#include "platform/ui/display_services.h"

#include <map>

namespace platform::ui {

namespace {
// Both maps are keyed by the window handle's value; a window may have a source, a tracking tip,
// both or neither.
struct ToolTipRecords {
    std::map<uint32_t, ToolTipSource> sources;
    std::map<uint32_t, TrackingToolTip> tracking;
};
ToolTipRecords& Records() {
    static ToolTipRecords records;
    return records;
}
} // namespace

void SetToolTipSource(WindowHandle window, ToolTipSource source) {
    if (!window) return;
    if (source)
        Records().sources[window.value] = std::move(source);
    else
        Records().sources.erase(window.value);
}

std::string ToolTipTextAt(WindowHandle window, gdi::Point client) {
    auto it = Records().sources.find(window.value);
    if (it == Records().sources.end() || !it->second) return {};
    return it->second(client);
}

void ShowTrackingToolTip(WindowHandle window, gdi::Point client, const std::string& text, bool show) {
    if (!window) return;
    TrackingToolTip& tip = Records().tracking[window.value];
    tip.shown = show;
    // Hiding changes only the flag, so the last text and place stay in the record and can still be
    // read back.
    if (show) {
        tip.client = client;
        tip.text = text;
    }
    // Told of each call, even one that leaves the tip as it was.
    Display().TrackingTipChanged(window, tip);
}

TrackingToolTip TrackingToolTipOf(WindowHandle window) {
    // A window that has had no tracking tip gives a default record, hidden and with empty text.
    auto it = Records().tracking.find(window.value);
    return it == Records().tracking.end() ? TrackingToolTip{} : it->second;
}

void ResetToolTips() {
    Records().sources.clear();
    Records().tracking.clear();
}

} // namespace platform::ui
