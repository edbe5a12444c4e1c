// The template of the raster text entry dialog.
#include "resources/dialog_template.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::WS_GROUP;
using platform::ui::WS_TABSTOP;

// Makes each control that has it a Tab stop and a group of one, so the arrow keys don't carry the
// focus from box to box.
constexpr uint32_t Group = WS_GROUP | WS_TABSTOP;

// The ids don't follow the screen: Tab goes through 1000, 1004, 1001, 1002 and 1003, for text,
// angle, height and the origin's X and Y. The numeric boxes lack the number style, so signs and
// decimal points can be typed. Id 3 is New Line here, with Help at 4, so button handling can't be
// shared with dialogs where 3 is Help.
const DialogTemplate RasterStringIn{
    "RASTERSTRINGIN",
    "Raster Text  Edit",
    DialogUnits(0, 0, 230, 104),
    {
        {-1, ControlKind::Static, "Text", DialogUnits(7, 9, 30, 8)},
        {1005, ControlKind::Static, "", DialogUnits(120, 2, 103, 8)}, // the font's face, right-aligned
        {1000, ControlKind::Edit, "", DialogUnits(40, 12, 183, 12), Group},
        {-1, ControlKind::Static, "Angle", DialogUnits(7, 32, 30, 8)},
        {1004, ControlKind::Edit, "", DialogUnits(40, 30, 40, 12), Group},
        {-1, ControlKind::Static, "Height", DialogUnits(90, 32, 30, 8)},
        {1001, ControlKind::Edit, "", DialogUnits(122, 30, 40, 12), Group},
        {-1, ControlKind::Static, "Origin X", DialogUnits(7, 50, 30, 8)},
        {1002, ControlKind::Edit, "", DialogUnits(40, 48, 40, 12), Group},
        {-1, ControlKind::Static, "Origin Y", DialogUnits(90, 50, 30, 8)},
        {1003, ControlKind::Edit, "", DialogUnits(122, 48, 40, 12), Group},
        {5, ControlKind::PushButton, "Font", DialogUnits(7, 82, 38, 14), Group},
        {4, ControlKind::PushButton, "Help", DialogUnits(50, 82, 38, 14), Group},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(93, 82, 38, 14), Group},
        {3, ControlKind::PushButton, "New Line", DialogUnits(136, 82, 40, 14), Group},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(181, 82, 42, 14), Group},
    }};

const resources::DialogRegistration registerRasterStringIn{RasterStringIn};

} // namespace
