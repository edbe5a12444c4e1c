// Template of the speckle and hole removal dialog.
#include "resources/dialog_template.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::WS_TABSTOP;

const DialogTemplate SpeckleHole{
    "SPECKLE_HOLE",
    "Raster Speckle Setting",
    DialogUnits(0, 0, 220, 120),
    {
        {110, ControlKind::Static, "Pixels Speckle Size", DialogUnits(10, 10, 90, 10)},
        {2690, ControlKind::Static, "(0)", DialogUnits(105, 10, 30, 10)},
        {2689, ControlKind::Trackbar, "", DialogUnits(10, 24, 200, 16), WS_TABSTOP},
        {2691, ControlKind::CheckBox, "Apply changes to Full Image", DialogUnits(10, 46, 140, 10),
         WS_TABSTOP},
        {2707, ControlKind::GroupBox, "Apply to Color(s)", DialogUnits(10, 60, 200, 30)},
        {2705, ControlKind::Static, "Pick a Preview Window Color", DialogUnits(16, 72, 95, 10)},
        {2334, ControlKind::PushButton, "Pick", DialogUnits(112, 70, 30, 14), WS_TABSTOP},
        {2706, ControlKind::Static, "Select Layer Color(s)", DialogUnits(146, 66, 60, 10)},
        {2335, ControlKind::PushButton, "Layers", DialogUnits(146, 76, 40, 12), WS_TABSTOP},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(10, 98, 50, 14), WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(85, 98, 50, 14), WS_TABSTOP},
        {9, ControlKind::PushButton, "Help", DialogUnits(160, 98, 50, 14), WS_TABSTOP},
    }};
const resources::DialogRegistration registerSpeckleHole{SpeckleHole};

} // namespace
