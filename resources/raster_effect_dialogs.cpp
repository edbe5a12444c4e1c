// Templates of the raster effect dialogs.
#include "resources/dialog_template.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::WS_GROUP;
using platform::ui::WS_TABSTOP;

// Given to each input and button below, so that Tab stops at every one and each starts a group of
// its own, which keeps the arrow keys from moving between them. Labels go without it, as they take
// no focus.
constexpr uint32_t Group = WS_GROUP | WS_TABSTOP;

// Digits only, so the border width can't be typed as a negative number or a fraction.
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

// Laid out like Border with a wider label, but the edit box has no number style, so that a sign
// and a decimal point can be typed, as in -12.5.
const DialogTemplate Rotate{
    "ROTATE",
    "Rotate Setting",
    DialogUnits(0, 0, 150, 50),
    {
        {-1, ControlKind::Static, "Degrees Rotate", DialogUnits(7, 9, 52, 8)},
        {1000, ControlKind::Edit, "", DialogUnits(62, 7, 50, 12), Group},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(7, 28, 40, 14), Group},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(52, 28, 40, 14), Group},
        {3, ControlKind::PushButton, "Help", DialogUnits(97, 28, 40, 14), Group},
    }};

const resources::DialogRegistration registerRotate{Rotate};

// The two edit boxes need ids of their own, 2891 for X and 2892 for Y, while the frame and labels
// share -1. Each label sits 2 units below the top of its box to line up with the text typed there.
const DialogTemplate RasterSkew{
    "RASTERSKEW",
    "Raster Skew Settings",
    DialogUnits(0, 0, 150, 78),
    {
        {-1, ControlKind::GroupBox, "Skew Degrees", DialogUnits(7, 4, 136, 48)},
        {-1, ControlKind::Static, "Skew X", DialogUnits(14, 18, 40, 8)},
        {2891, ControlKind::Edit, "", DialogUnits(60, 16, 50, 12), Group},
        {-1, ControlKind::Static, "Skew Y", DialogUnits(14, 34, 40, 8)},
        {2892, ControlKind::Edit, "", DialogUnits(60, 32, 50, 12), Group},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(7, 58, 40, 14), Group},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(52, 58, 40, 14), Group},
        {3, ControlKind::PushButton, "Help", DialogUnits(97, 58, 40, 14), Group},
    }};

const resources::DialogRegistration registerRasterSkew{RasterSkew};

// The combo box has no choices in its row, so they have to be added at run time. In Win32 the
// height of a drop-down combo box counts its opened list: 58 + 70 = 128 runs past the buttons at
// 80 and the dialog's own height of 100, but only while the list is open.
const DialogTemplate ScaleRaster{
    "SCALERASTER",
    "Raster Scale Settings",
    DialogUnits(0, 0, 170, 100),
    {
        {-1, ControlKind::GroupBox, "Scale Factors", DialogUnits(7, 4, 156, 48)},
        {-1, ControlKind::Static, "Scale X", DialogUnits(14, 18, 40, 8)},
        {1053, ControlKind::Edit, "", DialogUnits(60, 16, 50, 12), Group},
        {-1, ControlKind::Static, "Scale Y", DialogUnits(14, 34, 40, 8)},
        {1054, ControlKind::Edit, "", DialogUnits(60, 32, 50, 12), Group},
        {-1, ControlKind::Static, "Interpolation Type", DialogUnits(7, 60, 62, 8)},
        {2862, ControlKind::ComboBox, "", DialogUnits(72, 58, 90, 70), Group},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(7, 80, 40, 14), Group},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(52, 80, 40, 14), Group},
        {3, ControlKind::PushButton, "Help", DialogUnits(97, 80, 40, 14), Group},
    }};

const resources::DialogRegistration registerScaleRaster{ScaleRaster};

} // namespace
