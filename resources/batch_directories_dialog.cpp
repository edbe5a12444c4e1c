// Template of the "Batch by Directory Options" dialog.
#include "resources/dialog_template.h"

namespace {

using platform::ui::ControlHidden;
using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::WS_DISABLED;
using platform::ui::WS_GROUP;
using platform::ui::WS_TABSTOP;

// Describes the batch options dialog as constant data and registers it by name during static
// initialisation. The controls fall into three framed blocks, for raster effects, PDF content and
// directories, above a row of buttons. Nothing here reads or checks the values; code that opens
// the dialog reaches the controls through their numeric ids.
constexpr uint32_t Tab = WS_TABSTOP;
// Includes the tab stop, so number fields need no separate Tab. In Win32 such a style limits
// typing to digits, which rules out a sign or a decimal point but sets no upper limit.
constexpr uint32_t Number = Tab | platform::ui::ES_NUMBER_STYLE;

// Labels and frames share the id -1, so they cannot be told apart by id; the two Browse buttons
// differ only by 2800 and 2801 and their place. Under Win32 rules the list order is the tab order,
// so Smooth follows field 1001 although it sits higher up. WS_GROUP marks where each block and the
// button row begin. Ids 1 and 2 are the standard OK and Cancel. Help is 4 here but 3 in the Select
// Color Layers dialog.
const DialogTemplate BatchDirectories{
    "BATCHDIRECTORIES",
    "Batch by Directory Options",
    DialogUnits(0, 0, 330, 236),
    {
        {-1, ControlKind::GroupBox, "Raster Effects Options", DialogUnits(7, 7, 316, 92)},
        {2381, ControlKind::CheckBox, "Simple Threshold", DialogUnits(14, 20, 90, 10), WS_GROUP | Tab},
        {-1, ControlKind::Static, "Threshold Limit", DialogUnits(150, 21, 80, 8)},
        {1007, ControlKind::Edit, "", DialogUnits(240, 19, 40, 12), Number},
        {2380, ControlKind::CheckBox, "Remove Speckles", DialogUnits(14, 34, 90, 10), Tab},
        {-1, ControlKind::Static, "Pixels Speckle Size", DialogUnits(150, 35, 80, 8)},
        {1000, ControlKind::Edit, "", DialogUnits(240, 33, 40, 12), Number},
        {2383, ControlKind::CheckBox, "Remove Holes", DialogUnits(14, 48, 90, 10), Tab},
        {-1, ControlKind::Static, "Pixels Hole Size", DialogUnits(150, 49, 80, 8)},
        {1004, ControlKind::Edit, "", DialogUnits(240, 47, 40, 12), Number},
        {2384, ControlKind::CheckBox, "Thicken Lines", DialogUnits(14, 62, 90, 10), Tab},
        {2385, ControlKind::CheckBox, "Thicken Pixels", DialogUnits(14, 76, 90, 10), Tab},
        {-1, ControlKind::Static, "Min. Proximity Pixels", DialogUnits(150, 77, 80, 8)},
        {1001, ControlKind::Edit, "", DialogUnits(240, 75, 40, 12), Number},
        {2386, ControlKind::CheckBox, "Smooth", DialogUnits(110, 62, 40, 10), Tab},
        {2387, ControlKind::CheckBox, "Color Layers", DialogUnits(110, 86, 60, 10), Tab},
        {-1, ControlKind::Static, "(Please ensure images are suitable)", DialogUnits(175, 87, 140, 8)},
        {-1, ControlKind::GroupBox, "PDF Options", DialogUnits(7, 104, 316, 48)},
        {-1, ControlKind::Static, "Include where available:-", DialogUnits(14, 116, 100, 8)},
        {2793, ControlKind::CheckBox, "PDF Raster", DialogUnits(14, 128, 60, 10), WS_GROUP | Tab},
        {2795, ControlKind::CheckBox, "PDF Vector", DialogUnits(80, 128, 60, 10), Tab},
        {2794, ControlKind::CheckBox, "Vectorization of PDF Raster", DialogUnits(146, 128, 110, 10), Tab},
        {2388, ControlKind::CheckBox, "Convert all Pages", DialogUnits(14, 140, 80, 10),
         Tab | WS_DISABLED | ControlHidden},
        {-1, ControlKind::Static, "(All Pages will be converted)", DialogUnits(100, 141, 120, 8),
         ControlHidden},
        {-1, ControlKind::GroupBox, "Directories", DialogUnits(7, 157, 316, 52)},
        {-1, ControlKind::Static, "Batch Source", DialogUnits(14, 170, 60, 8)},
        {1002, ControlKind::Edit, "", DialogUnits(80, 168, 190, 12), WS_GROUP | Tab},
        {2800, ControlKind::PushButton, "Browse", DialogUnits(275, 167, 40, 14), Tab},
        {-1, ControlKind::Static, "Batch Destination Directory", DialogUnits(14, 188, 64, 16)},
        {1003, ControlKind::Edit, "", DialogUnits(80, 187, 190, 12), Tab},
        {2801, ControlKind::PushButton, "Browse", DialogUnits(275, 186, 40, 14), Tab},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(80, 215, 50, 14), WS_GROUP | Tab},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(140, 215, 50, 14), Tab},
        {4, ControlKind::PushButton, "Help", DialogUnits(200, 215, 50, 14), Tab},
    }};
// Must stay below the template: objects in one source file are initialised from top to bottom, so
// the template is complete when its address is registered. Its static lifetime keeps that address
// valid while the program runs.
const resources::DialogRegistration registerBatchDirectories{BatchDirectories};

} // namespace
