// The controls of the filter preview pane, which every filter dialog template carries at the same
// places: the pane, its scroll bars, the zoom and pan buttons, the navigator and the group frame.
#pragma once

#include "platform/ui/dialog.h"

#include <initializer_list>
#include <vector>

namespace resources {

inline std::vector<platform::ui::ControlTemplate> WithPreviewPane(
    std::initializer_list<platform::ui::ControlTemplate> hostControls) {
    using platform::ui::ControlKind;
    using platform::ui::DialogUnits;
    std::vector<platform::ui::ControlTemplate> controls{
        {2710, ControlKind::GroupBox, "", DialogUnits(14, 12, 169, 161)},
        {2674, ControlKind::Static, "", DialogUnits(16, 18, 152, 140)},
        {2675, ControlKind::ScrollBar, "", DialogUnits(168, 18, 12, 140)},
        {2678, ControlKind::ScrollBar, "", DialogUnits(87, 158, 81, 12)},
        {2676, ControlKind::PushButton, "+", DialogUnits(16, 158, 11, 12)},
        {2677, ControlKind::PushButton, "-", DialogUnits(28, 158, 11, 12)},
        {2682, ControlKind::PushButton, "W", DialogUnits(40, 158, 11, 12)},
        {2680, ControlKind::PushButton, "E", DialogUnits(52, 158, 11, 12)},
        {2683, ControlKind::PushButton, "P", DialogUnits(64, 158, 11, 12)},
        {2684, ControlKind::Static, "", DialogUnits(168, 158, 12, 12)},
    };
    controls.insert(controls.end(), hostControls);
    return controls;
}

} // namespace resources
