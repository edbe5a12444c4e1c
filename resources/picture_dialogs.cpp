// Templates of the Picture/Photo vectorization dialog (the preview pane, the Vectors Definition
// slider, the profile, type and display choices) and of the Kestrel test settings dialog.
#include "resources/dialog_template.h"
#include "resources/preview_pane_controls.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::WS_GROUP;
using platform::ui::WS_TABSTOP;

const DialogTemplate SegmentVectors{
    "SEGMENTVECTORS", "Picture/Photo Vectorization", DialogUnits(0, 0, 392, 302),
    resources::WithPreviewPane({
        {2755, ControlKind::Static, "Vectors Definition", DialogUnits(190, 14, 90, 10)},
        {2754, ControlKind::Static, "(0)", DialogUnits(285, 14, 30, 10)},
        {2753, ControlKind::Trackbar, "", DialogUnits(190, 26, 190, 16), WS_TABSTOP},
        {-1, ControlKind::Static, "High", DialogUnits(190, 42, 30, 10)},
        {-1, ControlKind::Static, "Low", DialogUnits(360, 42, 20, 10)},
        {-1, ControlKind::GroupBox, "Vectors Profile", DialogUnits(190, 56, 190, 44)},
        {2888, ControlKind::RadioButton, "Bias Angular", DialogUnits(198, 68, 80, 10), WS_TABSTOP | WS_GROUP},
        {2887, ControlKind::RadioButton, "Bias Curves", DialogUnits(198, 82, 80, 10)},
        {2889, ControlKind::CheckBox, "Bias Orthogonal", DialogUnits(290, 68, 85, 10), WS_TABSTOP | WS_GROUP},
        {2759, ControlKind::CheckBox, "Identify Circles", DialogUnits(290, 82, 85, 10), WS_TABSTOP},
        {-1, ControlKind::GroupBox, "Vectors Type", DialogUnits(190, 104, 190, 66)},
        {-1, ControlKind::GroupBox, "Polygon", DialogUnits(196, 114, 58, 50)},
        {2882, ControlKind::RadioButton, "Solid", DialogUnits(202, 126, 48, 10), WS_TABSTOP | WS_GROUP},
        {2829, ControlKind::RadioButton, "Non Solid", DialogUnits(202, 142, 48, 10)},
        {-1, ControlKind::GroupBox, "PolyBezier", DialogUnits(258, 114, 58, 50)},
        {2884, ControlKind::RadioButton, "Solid", DialogUnits(264, 126, 48, 10)},
        {2831, ControlKind::RadioButton, "Non Solid", DialogUnits(264, 142, 48, 10)},
        {-1, ControlKind::GroupBox, "Edge", DialogUnits(320, 114, 56, 50)},
        {2763, ControlKind::RadioButton, "Bezier", DialogUnits(326, 126, 46, 10)},
        {2764, ControlKind::RadioButton, "Polyline", DialogUnits(326, 142, 46, 10)},
        {-1, ControlKind::GroupBox, "Display", DialogUnits(14, 180, 250, 50)},
        {2758, ControlKind::CheckBox, "Highlight Polygons", DialogUnits(22, 192, 110, 10), WS_TABSTOP | WS_GROUP},
        {2760, ControlKind::CheckBox, "Show Raster", DialogUnits(22, 206, 110, 10), WS_TABSTOP},
        {2762, ControlKind::CheckBox, "Show Raster Faded", DialogUnits(140, 206, 110, 10), WS_TABSTOP},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(250, 280, 40, 14), WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(295, 280, 40, 14), WS_TABSTOP},
        {3, ControlKind::PushButton, "Help", DialogUnits(340, 280, 40, 14), WS_TABSTOP},
    })};
const resources::DialogRegistration registerSegmentVectors{SegmentVectors};

const DialogTemplate KestrelTestSettings{
    "KESTREL_TEST_SETTINGS",
    "Kestrel Test Settings",
    DialogUnits(0, 0, 297, 301),
    {
        {2830, ControlKind::CheckBox, "Kestrel On/Off", DialogUnits(10, 8, 120, 10), WS_TABSTOP},
        {-1, ControlKind::GroupBox, "Shapes", DialogUnits(6, 22, 150, 196)},
        {2831, ControlKind::CheckBox, "KestrelCircles", DialogUnits(12, 34, 140, 10), WS_TABSTOP},
        {2832, ControlKind::CheckBox, "KestrelRectangles", DialogUnits(12, 48, 140, 10), WS_TABSTOP},
        {2833, ControlKind::CheckBox, "KestrelEllipses ", DialogUnits(12, 62, 140, 10), WS_TABSTOP},
        {2834, ControlKind::CheckBox, "KestrelCircularRectangles ", DialogUnits(12, 76, 140, 10), WS_TABSTOP},
        {2835, ControlKind::CheckBox, "KestrelHalfCircularRectangles ", DialogUnits(12, 90, 140, 10), WS_TABSTOP},
        {2849, ControlKind::CheckBox, "KestrelDogleg", DialogUnits(12, 104, 140, 10), WS_TABSTOP},
        {2836, ControlKind::CheckBox, "KestrelDoglegRectangles ", DialogUnits(12, 118, 140, 10), WS_TABSTOP},
        {2837, ControlKind::CheckBox, "KestrelHalfDoglegRectangles ", DialogUnits(12, 132, 140, 10), WS_TABSTOP},
        {2839, ControlKind::CheckBox, "KestrelSlantRectangles ", DialogUnits(12, 146, 140, 10), WS_TABSTOP},
        {2840, ControlKind::CheckBox, "KestrelHalfSlantRectangles ", DialogUnits(12, 160, 140, 10), WS_TABSTOP},
        {2841, ControlKind::CheckBox, "KestrelEmptySpace ", DialogUnits(12, 174, 140, 10), WS_TABSTOP},
        {2842, ControlKind::CheckBox, "KestrelUnknownShape ", DialogUnits(12, 188, 140, 10), WS_TABSTOP},
        {2851, ControlKind::PushButton, "", DialogUnits(12, 202, 10, 10), WS_TABSTOP},
        {2852, ControlKind::Static, "KestrelClearShapesSelection", DialogUnits(26, 202, 126, 10)},
        {-1, ControlKind::GroupBox, "Display", DialogUnits(6, 222, 150, 40)},
        {2838, ControlKind::CheckBox, "KestrelDisplayShape", DialogUnits(12, 234, 140, 10), WS_TABSTOP},
        {2848, ControlKind::CheckBox, "KestrelDisplaySearchZone", DialogUnits(12, 248, 140, 10), WS_TABSTOP},
        {-1, ControlKind::GroupBox, "Limits", DialogUnits(162, 22, 130, 120)},
        {2354, ControlKind::Static, "KestrelHeightAdjustShape ", DialogUnits(168, 34, 80, 10)},
        {2355, ControlKind::Edit, "", DialogUnits(250, 32, 36, 12), WS_TABSTOP},
        {2357, ControlKind::Static, "KestrelHeightAdjustSpace", DialogUnits(168, 48, 80, 10)},
        {2356, ControlKind::Edit, "", DialogUnits(250, 46, 36, 12), WS_TABSTOP},
        {2359, ControlKind::Static, "KestrelMaxChars ", DialogUnits(168, 62, 80, 10)},
        {2358, ControlKind::Edit, "", DialogUnits(250, 60, 36, 12), WS_TABSTOP},
        {2361, ControlKind::Static, "KestrelGapJump ", DialogUnits(168, 76, 80, 10)},
        {2360, ControlKind::Edit, "", DialogUnits(250, 74, 36, 12), WS_TABSTOP},
        {2365, ControlKind::Static, "KestrelDoglegAngle ", DialogUnits(168, 90, 80, 10)},
        {2362, ControlKind::Edit, "", DialogUnits(250, 88, 36, 12), WS_TABSTOP},
        {2366, ControlKind::Static, "KestrelDoglegRectAngle ", DialogUnits(168, 104, 80, 10)},
        {2364, ControlKind::Edit, "", DialogUnits(250, 102, 36, 12), WS_TABSTOP},
        {2367, ControlKind::Static, "KestrelSlantAngle ", DialogUnits(168, 118, 80, 10)},
        {2363, ControlKind::Edit, "", DialogUnits(250, 116, 36, 12), WS_TABSTOP},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(240, 280, 50, 14), WS_TABSTOP},
    }};
const resources::DialogRegistration registerKestrelTestSettings{KestrelTestSettings};

} // namespace
