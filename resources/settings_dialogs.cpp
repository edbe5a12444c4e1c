// Templates of the vectorization settings dialog: the frame "TAB_SETTINGS" and its four pages.
#include "resources/dialog_template.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
// Plain numbers, so window and control styles combine without mixing enumerations.
constexpr uint32_t TabStop = platform::ui::WS_TABSTOP;
// Holds the group bit alone, unlike the constant of the same name in scan_dialogs.cpp, which
// includes the tab stop. A control that starts a group and takes the focus needs TabStop | Group
// here.
constexpr uint32_t Group = platform::ui::WS_GROUP;
// Marks controls that stay in the template, with their ids, without being shown. It is combined
// with TabStop on buttons and fields and used alone on labels.
constexpr uint32_t Hidden = platform::ui::ControlHidden;

// The tab control is 248 by 160 and each page 240 by 140, which leaves 8 units across and 20 down
// for the border and the row of tabs; enlarging a page means enlarging this too. Load and Save lie
// on the strip that Help uses: Load spans x 62 to 102 and Save 106 to 146, while Help spans 97 to
// 147. Showing them therefore requires moving Help first.
const DialogTemplate SettingsFrame{
    "TAB_SETTINGS",
    "Vectorization Settings",
    DialogUnits(0, 0, 262, 196),
    {
        {2591, ControlKind::TabControl, "", DialogUnits(7, 7, 248, 160), TabStop},
        {1007, ControlKind::PushButton, "Default", DialogUnits(7, 175, 50, 14), TabStop},
        {1005, ControlKind::PushButton, "Load", DialogUnits(62, 175, 40, 14), TabStop | Hidden},
        {1006, ControlKind::PushButton, "Save", DialogUnits(106, 175, 40, 14), TabStop | Hidden},
        {3, ControlKind::PushButton, "Help", DialogUnits(97, 175, 50, 14), TabStop},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(151, 175, 50, 14), TabStop},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(205, 175, 50, 14), TabStop},
    }};

// Field rows step by 16 units, with each label 2 units below the top of its field. Ids are shared
// with other pages: 2624 is a corner snap distance here and a corner snap angle on Tab_Settings_4,
// and 1009 is a check box here but an edit field there. Read and write values through this page's
// own window, never by id alone.
const DialogTemplate GeneralPage{
    "Tab_Settings_1",
    "",
    DialogUnits(0, 0, 240, 140),
    {
        {-1, ControlKind::GroupBox, "Raster", DialogUnits(6, 4, 112, 46)},
        {-1, ControlKind::Static, "Line Width", DialogUnits(12, 16, 60, 8)},
        {2622, ControlKind::Edit, "", DialogUnits(76, 14, 36, 12), TabStop | Group},
        {-1, ControlKind::Static, "Deviation Factor", DialogUnits(12, 32, 60, 8)},
        {2623, ControlKind::Edit, "", DialogUnits(76, 30, 36, 12), TabStop},
        {-1, ControlKind::GroupBox, "Vector", DialogUnits(122, 4, 112, 78)},
        {-1, ControlKind::Static, "Corner Snap", DialogUnits(128, 16, 64, 8)},
        {2624, ControlKind::Edit, "", DialogUnits(194, 14, 34, 12), TabStop},
        {-1, ControlKind::Static, "Pass-Thro Snap", DialogUnits(128, 32, 64, 8)},
        {2625, ControlKind::Edit, "", DialogUnits(194, 30, 34, 12), TabStop},
        {-1, ControlKind::Static, "Gap Jump Distance", DialogUnits(128, 48, 64, 8)},
        {2626, ControlKind::Edit, "", DialogUnits(194, 46, 34, 12), TabStop},
        {-1, ControlKind::Static, "Loose Ends Length", DialogUnits(128, 64, 64, 8)},
        {1017, ControlKind::Edit, "", DialogUnits(194, 62, 34, 12), TabStop},
        {-1, ControlKind::Static, "(pixels)", DialogUnits(128, 74, 40, 8)},
        {1070, ControlKind::CheckBox, "Connect Thro Nodes", DialogUnits(12, 90, 100, 10), TabStop},
        {1071, ControlKind::CheckBox, "Align to Current Grid", DialogUnits(12, 104, 100, 10), TabStop},
        {1009, ControlKind::CheckBox, "* OCR On", DialogUnits(128, 90, 100, 10), TabStop},
        {-1, ControlKind::Static, "* Tick if required for Batch Run", DialogUnits(128, 104, 106, 8)},
    }};

// The page has two separate tolerances: 1016 sits beside the orthogonal box, and 1014 beside the
// middle row of the six other angles. The ids do not follow the angles: 30, 45 and 60 are 1011 to
// 1013, but 120 is 2570, 135 is 1015 and 150 is 2376. A loop from 1011 to 1015 would run into the
// edit field 1014.
const DialogTemplate AnglePage{
    "Tab_Settings_2",
    "",
    DialogUnits(0, 0, 240, 140),
    {
        {1008, ControlKind::CheckBox, "Orthogonal     90/180", DialogUnits(12, 10, 100, 10), TabStop | Group},
        {-1, ControlKind::Static, "Degrees +/-", DialogUnits(122, 11, 50, 8)},
        {1016, ControlKind::Edit, "", DialogUnits(176, 9, 36, 12), TabStop},
        {1011, ControlKind::CheckBox, "30", DialogUnits(12, 36, 40, 10), TabStop},
        {1012, ControlKind::CheckBox, "45", DialogUnits(12, 50, 40, 10), TabStop},
        {1013, ControlKind::CheckBox, "60", DialogUnits(12, 64, 40, 10), TabStop},
        {2570, ControlKind::CheckBox, "120", DialogUnits(60, 36, 40, 10), TabStop},
        {1015, ControlKind::CheckBox, "135", DialogUnits(60, 50, 40, 10), TabStop},
        {2376, ControlKind::CheckBox, "150", DialogUnits(60, 64, 40, 10), TabStop},
        {-1, ControlKind::Static, "Degrees +/-", DialogUnits(122, 51, 50, 8)},
        {1014, ControlKind::Edit, "", DialogUnits(176, 49, 36, 12), TabStop},
    }};

// These are independent check boxes, so any combination can be ticked. Map them by id and not by
// position: the first row, Arc, is 2572, while Arrow Line, in the fourth, is 2571, and Polyline
// has 1069, outside the run from 2571 to 2579.
const DialogTemplate EntityPage{
    "Tab_Settings_3",
    "",
    DialogUnits(0, 0, 240, 140),
    {
        {2572, ControlKind::CheckBox, "Arc", DialogUnits(12, 10, 90, 10), TabStop | Group},
        {2573, ControlKind::CheckBox, "Bezier", DialogUnits(12, 24, 90, 10), TabStop},
        {2574, ControlKind::CheckBox, "Circle", DialogUnits(12, 38, 90, 10), TabStop},
        {2571, ControlKind::CheckBox, "Arrow Line", DialogUnits(12, 52, 90, 10), TabStop},
        {2575, ControlKind::CheckBox, "Dash Line", DialogUnits(12, 66, 90, 10), TabStop},
        {1069, ControlKind::CheckBox, "Polyline", DialogUnits(12, 80, 90, 10), TabStop},
        {2576, ControlKind::CheckBox, "Hatch 90/180", DialogUnits(120, 10, 90, 10), TabStop},
        {2577, ControlKind::CheckBox, "Hatch 30/150", DialogUnits(120, 24, 90, 10), TabStop},
        {2578, ControlKind::CheckBox, "Hatch 45/135", DialogUnits(120, 38, 90, 10), TabStop},
        {2579, ControlKind::CheckBox, "Hatch 60/120", DialogUnits(120, 52, 90, 10), TabStop},
    }};

// Dash Line takes two rows, and the second, for the gap length, has no name of its own. Ids 1005
// to 1007 are edit fields here but buttons in the frame. In the two hidden rows the labels have id
// -1, so code cannot pick them out one by one; showing a row means removing Hidden from all three
// of its controls. The last field would end at 132 + 12 = 144, beyond the page height of 140.
const DialogTemplate TolerancePage{
    "Tab_Settings_4",
    "",
    DialogUnits(0, 0, 240, 140),
    {
        {-1, ControlKind::Static, "Corner Snap", DialogUnits(8, 8, 60, 8)},
        {-1, ControlKind::Static, "angle tolerance (+/- degrees)", DialogUnits(70, 8, 120, 8)},
        {2624, ControlKind::Edit, "", DialogUnits(196, 6, 36, 12), TabStop | Group},
        {-1, ControlKind::Static, "Arc", DialogUnits(8, 24, 60, 8)},
        {-1, ControlKind::Static, "min radius (pixels)", DialogUnits(70, 24, 120, 8)},
        {1005, ControlKind::Edit, "", DialogUnits(196, 22, 36, 12), TabStop},
        {-1, ControlKind::Static, "Circle", DialogUnits(8, 40, 60, 8)},
        {-1, ControlKind::Static, "min radius (pixels)", DialogUnits(70, 40, 120, 8)},
        {1006, ControlKind::Edit, "", DialogUnits(196, 38, 36, 12), TabStop},
        {-1, ControlKind::Static, "Arrow Line", DialogUnits(8, 56, 60, 8)},
        {-1, ControlKind::Static, "max arrowhead length (pixels)", DialogUnits(70, 56, 120, 8)},
        {1007, ControlKind::Edit, "", DialogUnits(196, 54, 36, 12), TabStop},
        {-1, ControlKind::Static, "Dash Line", DialogUnits(8, 72, 60, 8)},
        {-1, ControlKind::Static, "max dash length (pixels)", DialogUnits(70, 72, 120, 8)},
        {1008, ControlKind::Edit, "", DialogUnits(196, 70, 36, 12), TabStop},
        {-1, ControlKind::Static, "max gap length (pixels)", DialogUnits(70, 88, 120, 8)},
        {1009, ControlKind::Edit, "", DialogUnits(196, 86, 36, 12), TabStop},
        {-1, ControlKind::Static, "Hatch Line", DialogUnits(8, 104, 60, 8)},
        {-1, ControlKind::Static, "angle tolerance (+/- degrees)", DialogUnits(70, 104, 120, 8)},
        {1011, ControlKind::Edit, "", DialogUnits(196, 102, 36, 12), TabStop},
        {-1, ControlKind::Static, "Node Adjust", DialogUnits(8, 120, 60, 8), Hidden},
        {-1, ControlKind::Static, "max deviation (pixels)", DialogUnits(70, 120, 120, 8), Hidden},
        {2631, ControlKind::Edit, "", DialogUnits(196, 118, 36, 12), TabStop | Hidden},
        {-1, ControlKind::Static, "Angle Optimization", DialogUnits(8, 134, 60, 8), Hidden},
        {-1, ControlKind::Static, "max deviation (pixels)", DialogUnits(70, 134, 120, 8), Hidden},
        {2633, ControlKind::Edit, "", DialogUnits(196, 132, 36, 12), TabStop | Hidden},
    }};

// The frame and its pages are registered as five separate templates, each under its own name, so a
// new page needs its own line here as well as its definition. Keep these lines below the
// templates, which are initialised first because they stand first.
const resources::DialogRegistration registerFrame{SettingsFrame};
const resources::DialogRegistration registerGeneral{GeneralPage};
const resources::DialogRegistration registerAngle{AnglePage};
const resources::DialogRegistration registerEntity{EntityPage};
const resources::DialogRegistration registerTolerance{TolerancePage};

} // namespace
