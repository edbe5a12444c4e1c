// Templates of the Picture/Photo vectorization dialog (the preview pane, the Vectors Definition
// slider, the profile, type and display choices).
#include "resources/dialog_template.h"
#include "resources/preview_pane_controls.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::WS_GROUP;
using platform::ui::WS_TABSTOP;

// The controls keep clear of the area left of x 190 and above y 180. The six type buttons, from
// 2882 to 2764, are one set across three frames, since only 2882 carries WS_GROUP: choosing a
// Polygon style clears a PolyBezier or Edge choice. Adding the flag to another of them would split
// the set and allow two choices at once. Only the first button of a set has a tab stop; the arrow
// keys reach the rest. "High" stands at the slider's left end, where a Win32 trackbar has its
// minimum, so a larger position means a lower definition.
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
// Has to come after SegmentVectors, whose control list is the result of the WithPreviewPane call
// and is therefore ready only once that definition has run. The order in which separate source
// files initialize isn't fixed, so don't rely on this entry from another file's static
// initializers.
const resources::DialogRegistration registerSegmentVectors{SegmentVectors};

} // namespace
