// Templates of the raster effect dialogs.
#include "resources/dialog_template.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::WS_GROUP;
using platform::ui::WS_TABSTOP;

constexpr uint32_t Group = WS_GROUP | WS_TABSTOP;

const DialogTemplate Border{
    "BORDER",
    "Add Raster Image Border",
    DialogUnits(0, 0, 150, 50),
    {
        {-1, ControlKind::Static, "Pixels", DialogUnits(7, 9, 30, 8)},
        {1000, ControlKind::Edit, "", DialogUnits(40, 7, 50, 12), Group | platform::ui::ES_NUMBER_STYLE},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(7, 28, 40, 14), Group},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(52, 28, 40, 14), Group},
        {3, ControlKind::PushButton, "Help", DialogUnits(97, 28, 40, 14), Group},
    }};

const resources::DialogRegistration registerBorder{Border};

} // namespace
