// Templates of the filter dialogs with a live preview: pixel thickening, Canny edges and the
// adaptive and simple thresholds, brightness and contrast.
#include "resources/dialog_template.h"
#include "resources/preview_pane_controls.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::WS_TABSTOP;

// The slider face comes whole from WithSliderFilterFace, so this template supplies only the
// caption, the value text and the control ids; a change of layout belongs in that helper and
// reaches its other users too.
const DialogTemplate RasterThicken{
    "RASTERTHICKEN",
    "Raster Pixel Thickening",
    DialogUnits(0, 0, 330, 200),
    resources::WithSliderFilterFace(2698, "Minimum Proximity Pixels", 2700, "(2)", 2699, 2691, true)};
// Globals of one source file are initialised from top to bottom, so the registration has to stand
// below the template it is given. The same holds for each pair that follows.
const resources::DialogRegistration registerRasterThicken{RasterThicken};

// Three slider groups repeat every 44 units: caption at y 14, 58 and 102, trackbar 12 units lower,
// end captions 28 lower. The column starts at x 190, and a trackbar 130 wide ends at 320, 10 short
// of the right edge. Captions share the id -1 and cannot be told apart by it, so the value texts
// have ids of their own. The trackbar ids fall from 2865 to 2863 down the dialog.
const DialogTemplate CannyEdge{
    "CANNYEDGE",
    "Canny Edge Detection",
    DialogUnits(0, 0, 330, 200),
    resources::WithPreviewPane({
        {-1, ControlKind::Static, "Feature Definition", DialogUnits(190, 14, 90, 10)},
        {2873, ControlKind::Static, "(80)", DialogUnits(285, 14, 30, 10)},
        {2865, ControlKind::Trackbar, "", DialogUnits(190, 26, 130, 16), WS_TABSTOP},
        {-1, ControlKind::Static, "High", DialogUnits(190, 42, 30, 10)},
        {-1, ControlKind::Static, "Low", DialogUnits(300, 42, 20, 10)},
        {-1, ControlKind::Static, "Low Threshold", DialogUnits(190, 58, 90, 10)},
        {2868, ControlKind::Static, "(40)", DialogUnits(285, 58, 30, 10)},
        {2864, ControlKind::Trackbar, "", DialogUnits(190, 70, 130, 16), WS_TABSTOP},
        {-1, ControlKind::Static, "Min", DialogUnits(190, 86, 30, 10)},
        {-1, ControlKind::Static, "Max", DialogUnits(300, 86, 20, 10)},
        {-1, ControlKind::Static, "High Threshold", DialogUnits(190, 102, 90, 10)},
        {2870, ControlKind::Static, "(77)", DialogUnits(285, 102, 30, 10)},
        {2863, ControlKind::Trackbar, "", DialogUnits(190, 114, 130, 16), WS_TABSTOP},
        {-1, ControlKind::Static, "Min", DialogUnits(190, 130, 30, 10)},
        {-1, ControlKind::Static, "Max", DialogUnits(300, 130, 20, 10)},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(190, 180, 40, 14), WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(235, 180, 40, 14), WS_TABSTOP},
        {3, ControlKind::PushButton, "Help", DialogUnits(280, 180, 40, 14), WS_TABSTOP},
    })};
const resources::DialogRegistration registerCannyEdge{CannyEdge};

// Button 6 names the simple dialog, whose button back is 2693 at the same place, so one id cannot
// serve both directions. OK and Cancel carry the usual Windows ids 1 and 2, but Help is 3 here,
// not the Windows IDHELP, 9.
const DialogTemplate AdaptiveThreshold{
    "THRESHOLD_ADAPTIVE_INTEGRAL",
    "Adaptive Threshold",
    DialogUnits(0, 0, 330, 200),
    resources::WithPreviewPane({
        {-1, ControlKind::Static, "Window", DialogUnits(190, 14, 90, 10)},
        {2660, ControlKind::Static, "(20)", DialogUnits(285, 14, 30, 10)},
        {2211, ControlKind::Trackbar, "", DialogUnits(190, 26, 130, 16), WS_TABSTOP},
        {-1, ControlKind::Static, "-", DialogUnits(190, 42, 10, 10)},
        {-1, ControlKind::Static, "+", DialogUnits(310, 42, 10, 10)},
        {-1, ControlKind::Static, "Background", DialogUnits(190, 58, 90, 10)},
        {2661, ControlKind::Static, "(17)", DialogUnits(285, 58, 30, 10)},
        {2209, ControlKind::Trackbar, "", DialogUnits(190, 70, 130, 16), WS_TABSTOP},
        {6, ControlKind::PushButton, "Simple", DialogUnits(190, 100, 50, 14), WS_TABSTOP},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(190, 180, 40, 14), WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(235, 180, 40, 14), WS_TABSTOP},
        {3, ControlKind::PushButton, "Help", DialogUnits(280, 180, 40, 14), WS_TABSTOP},
    })};
const resources::DialogRegistration registerAdaptiveThreshold{AdaptiveThreshold};

// The caption has its own id, 2665, where the other captions use -1, so code can reach it
// separately from the value text 2662.
const DialogTemplate SimpleThreshold{
    "THRESHOLD_SIMPLE",
    "Simple Threshold",
    DialogUnits(0, 0, 330, 200),
    resources::WithPreviewPane({
        {2665, ControlKind::Static, "Threshold", DialogUnits(190, 14, 90, 10)},
        {2662, ControlKind::Static, "[0]", DialogUnits(285, 14, 30, 10)},
        {2659, ControlKind::Trackbar, "", DialogUnits(190, 26, 130, 16), WS_TABSTOP},
        {-1, ControlKind::Static, "-", DialogUnits(190, 42, 10, 10)},
        {-1, ControlKind::Static, "+", DialogUnits(310, 42, 10, 10)},
        {2693, ControlKind::PushButton, "Adaptive", DialogUnits(190, 100, 50, 14), WS_TABSTOP},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(190, 180, 40, 14), WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(235, 180, 40, 14), WS_TABSTOP},
        {3, ControlKind::PushButton, "Help", DialogUnits(280, 180, 40, 14), WS_TABSTOP},
    })};
const resources::DialogRegistration registerSimpleThreshold{SimpleThreshold};

// Brightness and contrast share every control id, including trackbar 2208, so a handler must tell
// them apart by the dialog and not by the control. Both callers pass string literals, which last
// as long as the program, so it does not matter whether the control keeps the pointer or a copy.
std::vector<platform::ui::ControlTemplate> ToneControls(const char* label) {
    return resources::WithPreviewPane({
        {-1, ControlKind::Static, label, DialogUnits(190, 14, 90, 10)},
        {2208, ControlKind::Trackbar, "", DialogUnits(190, 26, 130, 16), WS_TABSTOP},
        {-1, ControlKind::Static, "-", DialogUnits(190, 42, 10, 10)},
        {-1, ControlKind::Static, "+", DialogUnits(310, 42, 10, 10)},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(190, 180, 40, 14), WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(235, 180, 40, 14), WS_TABSTOP},
        {3, ControlKind::PushButton, "Help", DialogUnits(280, 180, 40, 14), WS_TABSTOP},
    });
}
const DialogTemplate Brightness{"BRIGHTNESS", "Brightness", DialogUnits(0, 0, 330, 200), ToneControls("Brightness")};
const resources::DialogRegistration registerBrightness{Brightness};
// It differs from Brightness in name, title and label alone; a control added for one of them in
// ToneControls appears in both.
const DialogTemplate Contrast{"CONTRAST", "Contrast", DialogUnits(0, 0, 330, 200), ToneControls("Contrast")};
const resources::DialogRegistration registerContrast{Contrast};

} // namespace
