// Template of the speckle and hole removal dialog, with the filter preview pane.
#include "resources/dialog_template.h"
#include "resources/preview_pane_controls.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::WS_TABSTOP;

const DialogTemplate SpeckleHole{
    "SPECKLE_HOLE",
    "Raster Speckle Setting",
    DialogUnits(0, 0, 330, 200),
    resources::WithPreviewPane({
        {110, ControlKind::Static, "Pixels Speckle Size", DialogUnits(190, 18, 90, 10)},
        {2690, ControlKind::Static, "(0)", DialogUnits(285, 18, 30, 10)},
        {2689, ControlKind::Trackbar, "", DialogUnits(190, 32, 130, 16), WS_TABSTOP},
        {2691, ControlKind::CheckBox, "Apply changes to Full Image", DialogUnits(190, 56, 130, 10), WS_TABSTOP},
        {2707, ControlKind::GroupBox, "Apply to Color(s)", DialogUnits(190, 128, 135, 44)},
        {2705, ControlKind::Static, "Pick a Preview Window Color", DialogUnits(196, 141, 110, 10)},
        {2334, ControlKind::PushButton, "", DialogUnits(310, 139, 11, 12), WS_TABSTOP},
        {2706, ControlKind::Static, "Select Layer Color(s)", DialogUnits(196, 157, 110, 10)},
        {2335, ControlKind::PushButton, "", DialogUnits(310, 155, 11, 12), WS_TABSTOP},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(190, 180, 40, 14), WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(235, 180, 40, 14), WS_TABSTOP},
        {3, ControlKind::PushButton, "Help", DialogUnits(280, 180, 40, 14), WS_TABSTOP},
    })};
const resources::DialogRegistration registerSpeckleHole{SpeckleHole};

} // namespace
