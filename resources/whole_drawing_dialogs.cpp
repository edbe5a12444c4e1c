// Templates of the whole-drawing dialogs: the scale factors (SCALEVECTOR, also the floating
// raster image's Scale by Value) and the Z value.
#include "resources/dialog_template.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
// Unlike the constant of the same name in the export dialogs, this one also includes the tab stop.
// Each control that carries it forms a group of its own, so the arrow keys do not move between the
// fields and buttons.
constexpr uint32_t Group = platform::ui::WS_GROUP | platform::ui::WS_TABSTOP;

// Ids 2215 and 2216 stand for the X and Y factors in EXPORT_SCALEVECTOR too, so a change here
// should be matched there.
const DialogTemplate ScaleVectorTemplate{
    "SCALEVECTOR",
    "Vector Scale Settings",
    DialogUnits(0, 0, 150, 78),
    {
        {-1, ControlKind::GroupBox, "Scale Factors", DialogUnits(7, 4, 136, 48)},
        {-1, ControlKind::Static, "Scale X", DialogUnits(14, 18, 40, 8)},
        {2215, ControlKind::Edit, "", DialogUnits(60, 16, 50, 12), Group},
        {-1, ControlKind::Static, "Scale Y", DialogUnits(14, 34, 40, 8)},
        {2216, ControlKind::Edit, "", DialogUnits(60, 32, 50, 12), Group},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(7, 58, 40, 14), Group},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(52, 58, 40, 14), Group},
        {3, ControlKind::PushButton, "Help", DialogUnits(97, 58, 40, 14), Group},
    }};
const resources::DialogRegistration registerScaleVector{ScaleVectorTemplate};

// Cancel comes before OK, both on screen and in Tab order, yet Enter still means OK because that
// is the default button.
const DialogTemplate ZValueTemplate{
    "GETZVALUE",
    "Z Coords Value",
    DialogUnits(0, 0, 137, 60),
    {
        {-1, ControlKind::Static, "Value", DialogUnits(7, 12, 30, 8)},
        {1000, ControlKind::Edit, "", DialogUnits(40, 10, 38, 12), Group},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(86, 7, 44, 14), Group},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(86, 26, 44, 14), Group},
    }};
const resources::DialogRegistration registerZValue{ZValueTemplate};

} // namespace
