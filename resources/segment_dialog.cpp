// Template of the colour segmentation dialog: the preview pane, the three stage sliders, the
// contour button, the swatch grid with its manual reductions, OK, Cancel and Help.
#include "resources/dialog_template.h"
#include "resources/preview_pane_controls.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::WS_TABSTOP;

// The controls listed here go through WithPreviewPane, which supplies the pane, so a new id must
// not clash with one the helper uses. Down to y 180 this list stays at x 190 or beyond, leaving
// the left side free. The texts "(3)", "(14)" and "(0)" are only starting captions; the sliders'
// ranges and positions are not set here and must agree with them, as must the end label "63".
// Feature Definition has High at its left end. The six colour buttons step by 14 units from y 180
// to 250, but their ids follow no such order.
const DialogTemplate SegmentColours{
    "SEGMENTCOLOURS", "Segment Colors", DialogUnits(0, 0, 330, 290),
    resources::WithPreviewPane({
        {-1, ControlKind::Static, "Feature Definition", DialogUnits(190, 14, 90, 10)},
        {2713, ControlKind::Static, "(3)", DialogUnits(285, 14, 30, 10)},
        {2711, ControlKind::Trackbar, "", DialogUnits(190, 26, 130, 16), WS_TABSTOP},
        {-1, ControlKind::Static, "High", DialogUnits(190, 42, 30, 10)},
        {-1, ControlKind::Static, "Low", DialogUnits(300, 42, 20, 10)},
        {-1, ControlKind::Static, "Maximum Colors", DialogUnits(190, 58, 70, 10)},
        {-1, ControlKind::Static, "(including B/W)", DialogUnits(190, 68, 70, 10)},
        {2716, ControlKind::Static, "(14)", DialogUnits(285, 58, 30, 10)},
        {2714, ControlKind::Trackbar, "", DialogUnits(190, 80, 130, 16), WS_TABSTOP},
        {-1, ControlKind::Static, "Minimum Feature Size", DialogUnits(190, 102, 90, 10)},
        {2718, ControlKind::Static, "(0)", DialogUnits(285, 102, 30, 10)},
        {2689, ControlKind::Trackbar, "", DialogUnits(190, 114, 130, 16), WS_TABSTOP},
        {-1, ControlKind::Static, "None", DialogUnits(190, 130, 30, 10)},
        {-1, ControlKind::Static, "63", DialogUnits(305, 130, 15, 10)},
        {2723, ControlKind::CheckBox, "Remove single pixel contours", DialogUnits(190, 146, 130, 10),
         WS_TABSTOP},
        {2875, ControlKind::Static, "", DialogUnits(14, 180, 250, 70), platform::ui::SS_DRAWN_AREA_STYLE},
        {2878, ControlKind::PushButton, "White", DialogUnits(270, 180, 50, 12), WS_TABSTOP},
        {2877, ControlKind::PushButton, "Black", DialogUnits(270, 194, 50, 12), WS_TABSTOP},
        {2881, ControlKind::PushButton, "Last selected", DialogUnits(270, 208, 50, 12), WS_TABSTOP},
        {2876, ControlKind::PushButton, "Combination", DialogUnits(270, 222, 50, 12), WS_TABSTOP},
        {2883, ControlKind::PushButton, "All to selected", DialogUnits(270, 236, 50, 12), WS_TABSTOP},
        {2884, ControlKind::PushButton, "Reset", DialogUnits(270, 250, 50, 12), WS_TABSTOP},
        {-1, ControlKind::Static, "Pick a color in the  preview window above", DialogUnits(14, 256, 160, 10)},
        {2334, ControlKind::PushButton, "", DialogUnits(176, 254, 11, 12), WS_TABSTOP},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(190, 270, 40, 14), WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(235, 270, 40, 14), WS_TABSTOP},
        {3, ControlKind::PushButton, "Help", DialogUnits(280, 270, 40, 14), WS_TABSTOP},
    })};
// Must follow the template: both are set up at start-up in the order written, and by then
// WithPreviewPane has already built the full control list that is handed over here.
const resources::DialogRegistration registerSegmentColours{SegmentColours};

} // namespace
