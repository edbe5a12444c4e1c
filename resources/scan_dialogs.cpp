// Templates of the acquisition dialogs: the source chooser and the scan settings that stand for a
// source's own dialog (resolution and pixel type), the SmartLF scan with its custom paper size, and
// the HP Designjet network scan.
#include "resources/dialog_template.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::WS_GROUP;
using platform::ui::WS_TABSTOP;
// Converting the named style to a plain number once lets the control rows below pass it on without
// repeating a cast.
constexpr uint32_t Tab = WS_TABSTOP;
// Both operands are converted first, so the OR joins two numbers and not two enumerators. The
// result already holds the tab stop: with the Win32 values, 0x20000 | 0x10000 = 0x30000. A row
// marked Group therefore needs no Tab as well. In Win32 such a control opens a group that runs, in
// list order, up to the next control with WS_GROUP.
constexpr uint32_t Group = uint32_t(WS_GROUP) | uint32_t(WS_TABSTOP);

// Each DialogUnits gives left, top, width and height, so the list box covers y 16 to 80 and leaves
// 8 units before the buttons at 88. The list starts without entries, which the code that opens the
// dialog has to add. Ids 1 and 2 are Win32's IDOK and IDCANCEL. The label has id -1, a value
// several labels can share because it never singles out one control.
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
// Constructing this object is its whole purpose; no other line here uses it. It has to stay below
// its template, because objects in one source file are initialised from top to bottom and the
// constructor receives the template. The same holds for each pair below.
const resources::DialogRegistration registerTwainSource{TwainSource};

// The resolution field takes typed digits only, yet it can still be left empty or hold a useless
// value such as 0, so its reader must check the number. Its style is cast before the OR to keep
// the arithmetic on plain numbers. A combo box's height includes its dropped list in Win32: 3112
// starts at y 42 and is 60 high, reaching 102 in a dialog only 90 high.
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

// Rows in both columns step by 18 units, and a label sits 2 below the top of its control: slider
// 2657 is at y 78, its label at 80. The empty text to the right of each slider is paired by row,
// not by id order: 2657 with 2663, 2659 with 2662, 2211 with 2660, 2209 with 2661. Group on 1003
// and again on 1009 keeps scan type and connection apart; without the second, all six radio
// buttons would form one group. The default button is 1007, so a handler waiting for id 1 would
// miss SCAN.
const DialogTemplate SmartLfDialog{
    "SMARTLFDIALOG",
    "Scan using Colortrac SmartLF Scanner",
    DialogUnits(0, 0, 376, 262),
    {
        {-1, ControlKind::GroupBox, "Scan Type", DialogUnits(6, 4, 176, 70)},
        {1003, ControlKind::RadioButton, "Color ", DialogUnits(14, 21, 80, 10), Group},
        {1004, ControlKind::RadioButton, "Grayscale", DialogUnits(14, 33, 80, 10), Tab},
        {1005, ControlKind::RadioButton, "Monochrome (Simple Threshold)", DialogUnits(14, 45, 160, 10), Tab},
        {1006, ControlKind::RadioButton, "Monochrome (Adaptive Threshold)", DialogUnits(14, 57, 160, 10), Tab},
        {2680, ControlKind::Static, "Brightness", DialogUnits(8, 80, 50, 8)},
        {2657, ControlKind::Trackbar, "", DialogUnits(60, 78, 90, 14), Tab},
        {2663, ControlKind::Static, "", DialogUnits(152, 80, 30, 8)},
        {2681, ControlKind::Static, "Threshold", DialogUnits(8, 98, 50, 8)},
        {2659, ControlKind::Trackbar, "", DialogUnits(60, 96, 90, 14), Tab},
        {2662, ControlKind::Static, "", DialogUnits(152, 98, 30, 8)},
        {2682, ControlKind::Static, "Window", DialogUnits(8, 116, 50, 8)},
        {2211, ControlKind::Trackbar, "", DialogUnits(60, 114, 90, 14), Tab},
        {2660, ControlKind::Static, "", DialogUnits(152, 116, 30, 8)},
        {2683, ControlKind::Static, "Background", DialogUnits(8, 134, 50, 8)},
        {2209, ControlKind::Trackbar, "", DialogUnits(60, 132, 90, 14), Tab},
        {2661, ControlKind::Static, "", DialogUnits(152, 134, 30, 8)},
        {-1, ControlKind::Static, "Colortrac SmartLF Model", DialogUnits(192, 6, 90, 8)},
        {2670, ControlKind::ComboBox, "", DialogUnits(288, 4, 82, 120), Tab},
        {-1, ControlKind::Static, "Paper Size:", DialogUnits(192, 24, 90, 8)},
        {2654, ControlKind::ComboBox, "", DialogUnits(264, 22, 106, 120), Tab},
        {-1, ControlKind::Static, "Orientation:", DialogUnits(192, 42, 70, 8)},
        {2210, ControlKind::ComboBox, "", DialogUnits(264, 40, 106, 60), Tab},
        {-1, ControlKind::Static, "Resolution:", DialogUnits(192, 60, 70, 8)},
        {2655, ControlKind::ComboBox, "", DialogUnits(264, 58, 106, 80), Tab},
        {-1, ControlKind::Static, "Paper Handling:", DialogUnits(192, 78, 70, 8)},
        {2656, ControlKind::ComboBox, "", DialogUnits(264, 76, 106, 60), Tab},
        {-1, ControlKind::Static, "Rotate Image:", DialogUnits(192, 96, 70, 8)},
        {2664, ControlKind::ComboBox, "", DialogUnits(264, 94, 106, 60), Tab},
        {-1, ControlKind::Static, "Auto Deskew", DialogUnits(192, 114, 60, 8)},
        {2672, ControlKind::CheckBox, " (Monochrome only)", DialogUnits(264, 112, 106, 10), Tab},
        {-1, ControlKind::GroupBox, "Connection", DialogUnits(6, 150, 364, 52)},
        {1009, ControlKind::RadioButton, "USB ", DialogUnits(14, 167, 50, 10), Group},
        {1010, ControlKind::RadioButton, "Ethernet", DialogUnits(14, 182, 50, 10), Tab},
        {2684, ControlKind::Static, "IP Address", DialogUnits(76, 167, 50, 8)},
        {2819, ControlKind::Edit, "", DialogUnits(76, 179, 90, 12), Tab},
        {2685, ControlKind::Static, "Command Port", DialogUnits(176, 167, 60, 8)},
        {2820, ControlKind::Edit, "", DialogUnits(176, 179, 60, 12), Tab},
        {2686, ControlKind::Static, "Data Port", DialogUnits(246, 167, 60, 8)},
        {2821, ControlKind::Edit, "", DialogUnits(246, 179, 60, 12), Tab},
        {2658, ControlKind::ProgressBar, "", DialogUnits(6, 210, 364, 10)},
        {2669, ControlKind::Static, "", DialogUnits(6, 224, 364, 10)},
        {1007, ControlKind::DefPushButton, "SCAN", DialogUnits(6, 240, 60, 14), Tab},
        {1008, ControlKind::PushButton, "Default", DialogUnits(107, 240, 60, 14), Tab},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(209, 240, 60, 14), Tab},
        {3, ControlKind::PushButton, "Help", DialogUnits(310, 240, 60, 14), Tab},
    }};
const resources::DialogRegistration registerSmartLfDialog{SmartLfDialog};

// Ids are unique only within a dialog: 2670 is a width field here but the model list in
// SMARTLFDIALOG, so look controls up through the right window. The two fields have no digits-only
// style, which lets a user type 8.5 but also plain text. Neither unit button is marked as chosen
// by the template.
const DialogTemplate SmartLfCustomSize{
    "SMARTLFCUSTOMSIZE",
    "SmartLF - Custom Size",
    DialogUnits(0, 0, 180, 70),
    {
        {-1, ControlKind::Static, "Width:", DialogUnits(8, 10, 40, 8)},
        {2670, ControlKind::Edit, "", DialogUnits(52, 8, 50, 12), Tab},
        {-1, ControlKind::Static, "Length:", DialogUnits(8, 28, 40, 8)},
        {2671, ControlKind::Edit, "", DialogUnits(52, 26, 50, 12), Tab},
        {2673, ControlKind::RadioButton, "Inches", DialogUnits(116, 10, 56, 10), Group},
        {2674, ControlKind::RadioButton, "mm", DialogUnits(116, 26, 56, 10), Tab},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(30, 48, 50, 14), Tab},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(100, 48, 50, 14), Tab},
    }};
const resources::DialogRegistration registerSmartLfCustomSize{SmartLfCustomSize};

// Several ids match SMARTLFDIALOG, among them 1003, 1004, 2655, 2664, 2672, 2658, 2669 and 1007,
// and carry the same kind of control in both. Others differ: Monochrome is 2814, and Default is
// 2815 where the other dialog has 1008. OK is 2818 and not 1, while SCAN is the default button, so
// code handling id 1 as OK would not see this one.
const DialogTemplate ZeligDialog{
    "ZELIGDIALOG",
    "Scan using HP Designjet T2300 eMFP",
    DialogUnits(0, 0, 320, 200),
    {
        {2817, ControlKind::Static, "", DialogUnits(8, 6, 304, 8)},
        {-1, ControlKind::Static, "Host name or IP address:", DialogUnits(8, 22, 100, 8)},
        {2816, ControlKind::Edit, "", DialogUnits(110, 20, 202, 12), Tab},
        {-1, ControlKind::GroupBox, "Color Mode", DialogUnits(8, 38, 120, 56)},
        {1003, ControlKind::RadioButton, "Color ", DialogUnits(16, 55, 100, 10), Group},
        {1004, ControlKind::RadioButton, "Grayscale", DialogUnits(16, 67, 100, 10), Tab},
        {2814, ControlKind::RadioButton, "Monochrome", DialogUnits(16, 79, 100, 10), Tab},
        {-1, ControlKind::Static, "Background Removal", DialogUnits(8, 102, 80, 8)},
        {2812, ControlKind::Trackbar, "", DialogUnits(8, 112, 96, 14), Tab},
        {2813, ControlKind::Static, "", DialogUnits(106, 114, 24, 8)},
        {-1, ControlKind::Static, "Paper Type:", DialogUnits(140, 42, 60, 8)},
        {2809, ControlKind::ComboBox, "", DialogUnits(206, 40, 106, 80), Tab},
        {-1, ControlKind::Static, "Content Type:", DialogUnits(140, 60, 60, 8)},
        {2810, ControlKind::ComboBox, "", DialogUnits(206, 58, 106, 60), Tab},
        {-1, ControlKind::Static, "Resolution:", DialogUnits(140, 78, 60, 8)},
        {2655, ControlKind::ComboBox, "", DialogUnits(206, 76, 106, 80), Tab},
        {-1, ControlKind::Static, "Rotate Image:", DialogUnits(140, 96, 60, 8)},
        {2664, ControlKind::ComboBox, "", DialogUnits(206, 94, 106, 60), Tab},
        {2672, ControlKind::CheckBox, "Deskew:", DialogUnits(140, 114, 80, 10), Tab},
        {2658, ControlKind::ProgressBar, "", DialogUnits(8, 140, 304, 10)},
        {2669, ControlKind::Static, "", DialogUnits(8, 156, 304, 10)},
        {1007, ControlKind::DefPushButton, "SCAN", DialogUnits(8, 176, 54, 14), Tab},
        {2818, ControlKind::PushButton, "OK", DialogUnits(70, 176, 54, 14), Tab},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(132, 176, 54, 14), Tab},
        {3, ControlKind::PushButton, "Help", DialogUnits(194, 176, 54, 14), Tab},
        {2815, ControlKind::PushButton, "Default", DialogUnits(258, 176, 54, 14), Tab},
    }};
const resources::DialogRegistration registerZeligDialog{ZeligDialog};

} // namespace
