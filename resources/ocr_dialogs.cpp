// Templates of the text recognition dialogs: "OCR Settings", "OCR Dictionary" and "Unify Text Height".
#include "resources/dialog_template.h"

namespace {

using platform::ui::ControlHidden;
using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::WS_GROUP;
using platform::ui::WS_TABSTOP;

// Holds the tab stop alone. WS_GROUP is written out at each control that opens a group, so a
// missing flag there merges two sets of radio buttons.
constexpr uint32_t Tab = WS_TABSTOP;
// For whole numbers: the style blocks typing anything but digits. A value that may need a decimal
// point has to use Tab instead, as the aspect ratio edit (1066) does.
constexpr uint32_t Number = Tab | platform::ui::ES_NUMBER_STYLE;

// Three radio sets, opened by 1059, 1073 and 1083; the combo box and OK carry WS_GROUP as well,
// which closes the set before them. The rotation ids fill 1073 to 1077 without a gap but not in
// order of angle: 1074 is 270 and 1075 is 90, so (id - 1073) * 90 gives the wrong angle and each
// id needs its own mapping. A combo box's height includes its dropped list, as in Win32: 2209
// reaches 47 + 60 = 107 on paper, yet when closed it stays above the rotation frame at 71. The
// leading spaces are part of the captions.
const DialogTemplate OcrSettings{
    "OCRSETTINGS_GDX",
    "OCR Settings",
    DialogUnits(0, 0, 286, 212),
    {
        {-1, ControlKind::GroupBox, "Character Size Limits", DialogUnits(7, 7, 132, 46)},
        {-1, ControlKind::Static, "Maximum", DialogUnits(14, 20, 50, 8)},
        {2213, ControlKind::Edit, "", DialogUnits(80, 18, 40, 12), WS_GROUP | Number},
        {-1, ControlKind::Static, "Minimum", DialogUnits(14, 36, 50, 8)},
        {2214, ControlKind::Edit, "", DialogUnits(80, 34, 40, 12), Number},
        {-1, ControlKind::GroupBox, "OCR Recognition Limit", DialogUnits(7, 57, 132, 28)},
        {-1, ControlKind::Static, "Minimum", DialogUnits(14, 70, 50, 8)},
        {1064, ControlKind::Edit, "", DialogUnits(80, 68, 40, 12), Number},
        {-1, ControlKind::GroupBox, "Character Space Limit", DialogUnits(7, 89, 132, 28)},
        {-1, ControlKind::Static, "Maximum", DialogUnits(14, 102, 50, 8)},
        {1065, ControlKind::Edit, "", DialogUnits(80, 100, 40, 12), Number},
        {-1, ControlKind::GroupBox, "Touching Characters", DialogUnits(7, 121, 132, 46)},
        {1088, ControlKind::CheckBox, "Split   ", DialogUnits(14, 134, 60, 10), Tab},
        {-1, ControlKind::Static, "Aspect ratio (w/h)", DialogUnits(14, 152, 64, 8)},
        {1066, ControlKind::Edit, "", DialogUnits(80, 150, 40, 12), Tab},
        {-1, ControlKind::GroupBox, "Character Set", DialogUnits(147, 7, 132, 60)},
        {1059, ControlKind::RadioButton, "   Standard", DialogUnits(154, 20, 60, 10), WS_GROUP | Tab},
        {1062, ControlKind::RadioButton, "   User", DialogUnits(154, 33, 60, 10), Tab},
        {2209, ControlKind::ComboBox, "", DialogUnits(154, 47, 118, 60), WS_GROUP | Tab},
        {-1, ControlKind::GroupBox, "Character Rotation", DialogUnits(147, 71, 132, 66)},
        {1073, ControlKind::RadioButton, "   0", DialogUnits(154, 84, 50, 10), WS_GROUP | Tab},
        {1075, ControlKind::RadioButton, "   90", DialogUnits(154, 96, 50, 10), Tab},
        {1077, ControlKind::RadioButton, "   180", DialogUnits(154, 108, 50, 10), Tab},
        {1074, ControlKind::RadioButton, "   270", DialogUnits(154, 120, 50, 10), Tab},
        {1076, ControlKind::RadioButton, "   Auto", DialogUnits(214, 84, 50, 10), Tab},
        {-1, ControlKind::GroupBox, "Display Mode", DialogUnits(147, 141, 132, 26)},
        {1083, ControlKind::RadioButton, "   Strings", DialogUnits(154, 152, 55, 10), WS_GROUP | Tab},
        {1087, ControlKind::RadioButton, "   Chars", DialogUnits(214, 152, 55, 10), Tab},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(60, 190, 50, 14), WS_GROUP | Tab},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(118, 190, 50, 14), Tab},
        {3, ControlKind::PushButton, "Help", DialogUnits(176, 190, 50, 14), Tab},
    }};
// Acts through its constructor alone; nothing here uses the object later. It takes the finished
// template, so it has to follow it.
const resources::DialogRegistration registerOcrSettings{OcrSettings};

// List order, not position, sets the Tab order: "+" and "-" sit at y 134 beside the spelling
// buttons but come after the angle buttons at y 195. The "+" also carries WS_GROUP, which ends the
// angle set. Here the angle ids do run in order, so (2623 - 2621) * 90 = 180. There is no Cancel
// button, but Win32 still sends id 2 on Esc, so the dialog procedure can receive it. The counter
// texts have ids of their own so that they can be replaced. The hidden buttons exist and can be
// found by id, but have no tab stop.
const DialogTemplate OcrDictionary{
    "OCRDICTIONARY",
    "OCR Dictionary",
    DialogUnits(0, 0, 300, 250),
    {
        // The image panel; the dialog procedure paints the raster round the string there.
        {-1, ControlKind::Static, "", DialogUnits(10, 10, 278, 62), platform::ui::SS_DRAWN_AREA_STYLE},
        {2610, ControlKind::Static, "String 0 of 0\n", DialogUnits(22, 82, 90, 8)},
        {2611, ControlKind::Static, "Word 0 of 0\n", DialogUnits(200, 82, 80, 8)},
        {2607, ControlKind::UpDown, "Spin1", DialogUnits(7, 94, 12, 24), Tab},
        {2601, ControlKind::Edit, "", DialogUnits(22, 94, 256, 24), Tab | platform::ui::ES_MULTILINE_STYLE},
        {2608, ControlKind::UpDown, "Spin2", DialogUnits(281, 94, 12, 24), Tab},
        {-1, ControlKind::Static, "[Press RETURN key after any direct edit changes]", DialogUnits(22, 120, 200, 8)},
        {2614, ControlKind::PushButton, "Spell Check >", DialogUnits(22, 134, 64, 14), WS_GROUP | Tab},
        {2618, ControlKind::PushButton, "Ignore Word", DialogUnits(92, 134, 64, 14), Tab},
        {2619, ControlKind::PushButton, "Add Word", DialogUnits(162, 134, 64, 14), Tab},
        {2613, ControlKind::ComboBox, "", DialogUnits(22, 154, 134, 80), Tab},
        {2617, ControlKind::PushButton, "<- Change to", DialogUnits(162, 154, 64, 14), Tab},
        {2615, ControlKind::PushButton, "Delete String", DialogUnits(22, 174, 64, 14), Tab},
        {2620, ControlKind::PushButton, "Undo Delete", DialogUnits(92, 174, 64, 14), Tab},
        {-1, ControlKind::Static, "Rotation Angle", DialogUnits(22, 196, 56, 8)},
        {2621, ControlKind::RadioButton, "0", DialogUnits(80, 195, 26, 10), WS_GROUP | Tab},
        {2622, ControlKind::RadioButton, "90", DialogUnits(108, 195, 26, 10), Tab},
        {2623, ControlKind::RadioButton, "180", DialogUnits(136, 195, 26, 10), Tab},
        {2624, ControlKind::RadioButton, "270", DialogUnits(164, 195, 26, 10), Tab},
        {2606, ControlKind::PushButton, "+", DialogUnits(240, 134, 16, 14), WS_GROUP | Tab},
        {2609, ControlKind::PushButton, "-", DialogUnits(262, 134, 16, 14), Tab},
        {-1, ControlKind::Static, "Current Dictionary", DialogUnits(22, 212, 64, 8)},
        {2210, ControlKind::ComboBox, "", DialogUnits(90, 210, 136, 60), Tab},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(236, 210, 50, 14), WS_GROUP | Tab},
        {3, ControlKind::PushButton, "Help", DialogUnits(236, 228, 50, 14), Tab},
        {-1, ControlKind::GroupBox, "Dummy Buttons", DialogUnits(7, 228, 100, 20), ControlHidden},
        {2605, ControlKind::PushButton, "", DialogUnits(10, 236, 10, 8), ControlHidden},
        {2616, ControlKind::PushButton, "", DialogUnits(24, 236, 10, 8), ControlHidden},
        {2625, ControlKind::PushButton, "", DialogUnits(38, 236, 10, 8), ControlHidden},
    }};
// Must stay below OcrDictionary, whose control vector is filled only when static initialization
// reaches it.
const resources::DialogRegistration registerOcrDictionary{OcrDictionary};

// The height edit takes digits only, so a fraction can't be typed. The three buttons stand in a
// column at x 100, 18 units apart (8, 26, 44), and the last ends at 58 of the 70 units of height.
const DialogTemplate UnifyTextHeight{
    "OCRSTRINGUNIFIEDHEIGHT",
    "Unify Text Height",
    DialogUnits(0, 0, 160, 70),
    {
        {-1, ControlKind::Static, "Unified Height ", DialogUnits(10, 10, 80, 8)},
        {1000, ControlKind::Edit, "", DialogUnits(10, 22, 60, 12), WS_GROUP | Number},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(100, 8, 50, 14), WS_GROUP | Tab},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(100, 26, 50, 14), Tab},
        {3, ControlKind::PushButton, "Help", DialogUnits(100, 44, 50, 14), Tab},
    }};
const resources::DialogRegistration registerUnifyTextHeight{UnifyTextHeight};

} // namespace
