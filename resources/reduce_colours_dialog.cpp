// Template of the Reduce Colors dialog (Palette > View/Edit Palette...): the preview pane on the
// left, the colour grid the dialog paints itself inside the hidden frame 2702, the change, pick,
// range, clear, scale and sort controls, and Restore, Help, Cancel and OK.
#include "resources/dialog_template.h"
#include "resources/preview_pane_controls.h"

namespace {

using platform::ui::ControlHidden;
using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::ES_NUMBER_STYLE;
using platform::ui::WS_GROUP;
using platform::ui::WS_TABSTOP;

const DialogTemplate ViewPalette{
    "VIEWPALETTE", "Reduce Colors", DialogUnits(0, 0, 467, 276),
    resources::WithPreviewPane({
        // 2702 gives the grid's scale (538 x 552 units) and origin; 2703 is the grid's own area.
        {2702, ControlKind::Static, "", DialogUnits(186, 4, 276, 270), ControlHidden},
        // What the procedure draws over the grid's area (with its strips), the three swatches
        // beside the Change To choices and the scale's level bar shows in the window.
        {2703, ControlKind::Static, "", DialogUnits(196, 14, 194, 166), platform::ui::SS_DRAWN_AREA_STYLE},
        {2343, ControlKind::Static, "", DialogUnits(393, 88, 12, 32), platform::ui::SS_DRAWN_AREA_STYLE},
        {2344, ControlKind::Static, "", DialogUnits(205, 189, 7, 14), platform::ui::SS_DRAWN_AREA_STYLE},
        {2679, ControlKind::Static, "", DialogUnits(186, 4, 276, 200), ControlHidden},
        {-1, ControlKind::GroupBox, "Change To", DialogUnits(392, 82, 70, 40)},
        {2331, ControlKind::RadioButton, "White", DialogUnits(408, 90, 50, 10), WS_GROUP | WS_TABSTOP},
        {2332, ControlKind::RadioButton, "Black", DialogUnits(408, 101, 50, 10)},
        {2333, ControlKind::RadioButton, "Pick", DialogUnits(408, 112, 50, 10)},
        {2208, ControlKind::Static, "", DialogUnits(392, 124, 70, 10)},
        {-1, ControlKind::GroupBox, "Select Pick", DialogUnits(392, 136, 70, 26)},
        {-1, ControlKind::Static, "Color", DialogUnits(398, 147, 30, 10)},
        {2334, ControlKind::PushButton, "", DialogUnits(440, 145, 14, 12), WS_TABSTOP},
        {-1, ControlKind::GroupBox, "Change From", DialogUnits(392, 8, 70, 36)},
        {2329, ControlKind::RadioButton, "Selected", DialogUnits(398, 18, 60, 10), WS_GROUP | WS_TABSTOP},
        {2330, ControlKind::RadioButton, "UnSelected", DialogUnits(398, 30, 60, 10)},
        {2342, ControlKind::PushButton, "Preview Change", DialogUnits(392, 50, 70, 14), WS_TABSTOP},
        {-1, ControlKind::GroupBox, "Select Range", DialogUnits(392, 166, 70, 28)},
        {1000, ControlKind::Edit, "", DialogUnits(398, 177, 24, 12), WS_TABSTOP | uint32_t(ES_NUMBER_STYLE)},
        {-1, ControlKind::Static, "%", DialogUnits(424, 179, 8, 10)},
        {2336, ControlKind::PushButton, "", DialogUnits(440, 177, 14, 12), WS_TABSTOP},
        // The level bar is drawn left of the scale's arrows, under the grid's first column.
        {-1, ControlKind::GroupBox, "Scale", DialogUnits(213, 181, 30, 36)},
        {2378, ControlKind::ScrollBar, "", DialogUnits(221, 191, 12, 22)},
        {-1, ControlKind::GroupBox, "Clear", DialogUnits(247, 181, 70, 36)},
        {-1, ControlKind::Static, "Histogram", DialogUnits(253, 191, 40, 10)},
        {2337, ControlKind::PushButton, "", DialogUnits(297, 190, 14, 10), WS_TABSTOP},
        {-1, ControlKind::Static, "Selection", DialogUnits(253, 203, 40, 10)},
        {2338, ControlKind::PushButton, "", DialogUnits(297, 202, 14, 10), WS_TABSTOP},
        {-1, ControlKind::GroupBox, "Sort Colors by", DialogUnits(321, 181, 67, 48)},
        {2339, ControlKind::RadioButton, "Palette", DialogUnits(327, 191, 58, 10), WS_GROUP | WS_TABSTOP},
        {2340, ControlKind::RadioButton, "Hue", DialogUnits(327, 203, 58, 10)},
        {2341, ControlKind::RadioButton, "Luminance", DialogUnits(327, 215, 58, 10)},
        {-1, ControlKind::Static, "Color Depth", DialogUnits(14, 180, 60, 10)},
        {2206, ControlKind::Static, "", DialogUnits(80, 180, 90, 10)},
        {-1, ControlKind::Static, "Colors in Palette", DialogUnits(14, 192, 60, 10)},
        {2335, ControlKind::Static, "", DialogUnits(80, 192, 90, 10)},
        {-1, ControlKind::Static, "Colors Used", DialogUnits(14, 204, 60, 10)},
        {2207, ControlKind::Static, "", DialogUnits(80, 204, 90, 10)},
        {5, ControlKind::PushButton, "Restore", DialogUnits(392, 200, 70, 14), WS_TABSTOP},
        {3, ControlKind::PushButton, "Help", DialogUnits(392, 218, 70, 14), WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(392, 236, 70, 14), WS_TABSTOP},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(392, 254, 70, 14), WS_TABSTOP},
    })};
const resources::DialogRegistration registerViewPalette{ViewPalette};

} // namespace
