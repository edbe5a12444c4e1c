// Template of the Select Color Layers dialog: the grid of the colour table, drawn by the dialog
// itself, the "Activated" switch of colour separation, OK, Cancel and Help.
#include "resources/dialog_template.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::WS_TABSTOP;

const DialogTemplate SelectColourLayers{
    "SELECTCOLOURLAYERS", "Select Color Layers", DialogUnits(0, 0, 268, 200),
    {
        {2701, ControlKind::Static, "", DialogUnits(14, 14, 182, 182), platform::ui::SS_DRAWN_AREA_STYLE},
        {-1, ControlKind::GroupBox, "Layers Selection", DialogUnits(200, 10, 62, 30)},
        {2339, ControlKind::CheckBox, "Activated", DialogUnits(206, 22, 50, 10), WS_TABSTOP},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(206, 140, 50, 14), WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(206, 158, 50, 14), WS_TABSTOP},
        {3, ControlKind::PushButton, "Help", DialogUnits(206, 176, 50, 14), WS_TABSTOP},
    }};
const resources::DialogRegistration registerSelectColourLayers{SelectColourLayers};

} // namespace
