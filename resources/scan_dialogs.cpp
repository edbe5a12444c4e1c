// Templates of the acquisition dialogs: the source chooser and the scan settings that stand for a
// source's own dialog (resolution and pixel type).
#include "resources/dialog_template.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::WS_TABSTOP;

const DialogTemplate TwainSource{
    "TWAINSOURCE",
    "Select Source",
    DialogUnits(0, 0, 200, 110),
    {
        {-1, ControlKind::Static, "Sources:", DialogUnits(8, 6, 120, 8)},
        {3101, ControlKind::ListBox, "", DialogUnits(8, 16, 184, 64), WS_TABSTOP},
        {1, ControlKind::DefPushButton, "Select", DialogUnits(40, 88, 50, 14), WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(110, 88, 50, 14), WS_TABSTOP},
    }};
const resources::DialogRegistration registerTwainSource{TwainSource};

const DialogTemplate TwainSettings{
    "TWAINSETTINGS",
    "Scanner Settings",
    DialogUnits(0, 0, 200, 90),
    {
        {3110, ControlKind::Static, "", DialogUnits(8, 6, 184, 8)},
        {-1, ControlKind::Static, "Resolution (dpi)", DialogUnits(8, 24, 80, 8)},
        {3111, ControlKind::Edit, "", DialogUnits(100, 22, 60, 12),
         uint32_t(WS_TABSTOP) | platform::ui::ES_NUMBER_STYLE},
        {-1, ControlKind::Static, "Pixel type", DialogUnits(8, 44, 80, 8)},
        {3112, ControlKind::ComboBox, "", DialogUnits(100, 42, 90, 60), WS_TABSTOP},
        {1, ControlKind::DefPushButton, "Scan", DialogUnits(40, 68, 50, 14), WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(110, 68, 50, 14), WS_TABSTOP},
    }};
const resources::DialogRegistration registerTwainSettings{TwainSettings};

} // namespace
