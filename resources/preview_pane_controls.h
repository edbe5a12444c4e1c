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
        {2674, ControlKind::Static, "", DialogUnits(16, 18, 152, 140), platform::ui::SS_DRAWN_AREA_STYLE},
        {2675, ControlKind::ScrollBar, "", DialogUnits(168, 18, 12, 140)},
        {2678, ControlKind::ScrollBar, "", DialogUnits(87, 158, 81, 12)},
        {2676, ControlKind::PushButton, "+", DialogUnits(16, 158, 11, 12)},
        {2677, ControlKind::PushButton, "-", DialogUnits(28, 158, 11, 12)},
        {2682, ControlKind::PushButton, "W", DialogUnits(40, 158, 11, 12)},
        {2680, ControlKind::PushButton, "E", DialogUnits(52, 158, 11, 12)},
        {2683, ControlKind::PushButton, "P", DialogUnits(64, 158, 11, 12)},
        {2684, ControlKind::Static, "", DialogUnits(168, 158, 12, 12), platform::ui::SS_DRAWN_AREA_STYLE},
    };
    controls.insert(controls.end(), hostControls);
    return controls;
}

// The face of the slider filter dialogs (speckles and holes, thickening, thinning) beside the pane:
// the setting's label, value and trackbar, the full-image check box, the colour pick and layer
// buttons, OK, Cancel and, where the dialog has one, Help.
inline std::vector<platform::ui::ControlTemplate> WithSliderFilterFace(int labelId, const char* label,
                                                                     int valueId, const char* value,
                                                                     int sliderId, int fullImageId, bool help) {
    using platform::ui::ControlKind;
    using platform::ui::DialogUnits;
    using platform::ui::WS_TABSTOP;
    std::vector<platform::ui::ControlTemplate> controls = WithPreviewPane({
        {labelId, ControlKind::Static, label, DialogUnits(190, 18, 90, 10)},
        {valueId, ControlKind::Static, value, DialogUnits(285, 18, 30, 10)},
        {sliderId, ControlKind::Trackbar, "", DialogUnits(190, 32, 130, 16), WS_TABSTOP},
        {fullImageId, ControlKind::CheckBox, "Apply changes to Full Image", DialogUnits(190, 56, 130, 10),
         WS_TABSTOP},
        {2707, ControlKind::GroupBox, "Apply to Color(s)", DialogUnits(190, 128, 135, 44)},
        {2705, ControlKind::Static, "Pick a Preview Window Color", DialogUnits(196, 141, 110, 10)},
        {2334, ControlKind::PushButton, "", DialogUnits(310, 139, 11, 12), WS_TABSTOP},
        {2706, ControlKind::Static, "Select Layer Color(s)", DialogUnits(196, 157, 110, 10)},
        {2335, ControlKind::PushButton, "", DialogUnits(310, 155, 11, 12), WS_TABSTOP},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(190, 180, 40, 14), WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(235, 180, 40, 14), WS_TABSTOP},
    });
    if (help) controls.push_back({3, ControlKind::PushButton, "Help", DialogUnits(280, 180, 40, 14), WS_TABSTOP});
    return controls;
}

} // namespace resources
