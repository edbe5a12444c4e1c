// Templates of the new-raster, new-vector and resolution dialogs.
#include "resources/dialog_template.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::ControlTemplate;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::WS_GROUP;
using platform::ui::WS_TABSTOP;

// Opens a keyboard group and adds a tab stop. In Win32 a group runs in list order from one
// WS_GROUP control up to the next, so a radio button without this flag joins the set before it.
constexpr uint32_t Group = WS_GROUP | WS_TABSTOP;

// The controls both page dialogs share: page sizes (one radio group across the three frames and
// Custom), sizes, resolution, orientation and palette.
std::vector<ControlTemplate> PageControls() {
    // Group boxes only draw frames; the Group flags divide the radio sets. The page set opened by
    // A4 ends at the Width edit, which carries the flag. Ids don't follow the rows: the range 2347
    // to 2357 holds the five ISO sizes but also Custom (2351), three DPI buttons (2352, 2355,
    // 2356) and both size edits, so pick buttons by single ids, not by a range. Both ANSI frames
    // caption their buttons A to E, so only the id tells 2367 from 2379.
    return {
        {-1, ControlKind::GroupBox, "ISO", DialogUnits(7, 7, 60, 80)},
        {2347, ControlKind::RadioButton, "A4", DialogUnits(14, 19, 40, 10), Group},
        {2348, ControlKind::RadioButton, "A3", DialogUnits(14, 31, 40, 10)},
        {2349, ControlKind::RadioButton, "A2", DialogUnits(14, 43, 40, 10)},
        {2350, ControlKind::RadioButton, "A1", DialogUnits(14, 55, 40, 10)},
        {2357, ControlKind::RadioButton, "A0", DialogUnits(14, 67, 40, 10)},
        {-1, ControlKind::GroupBox, "ANSI(E)", DialogUnits(72, 7, 60, 80)},
        {2367, ControlKind::RadioButton, "A", DialogUnits(79, 19, 40, 10)},
        {2363, ControlKind::RadioButton, "B", DialogUnits(79, 31, 40, 10)},
        {2364, ControlKind::RadioButton, "C", DialogUnits(79, 43, 40, 10)},
        {2365, ControlKind::RadioButton, "D", DialogUnits(79, 55, 40, 10)},
        {2366, ControlKind::RadioButton, "E", DialogUnits(79, 67, 40, 10)},
        {-1, ControlKind::GroupBox, "ANSI(A)", DialogUnits(137, 7, 60, 80)},
        {2379, ControlKind::RadioButton, "A", DialogUnits(144, 19, 40, 10)},
        {2368, ControlKind::RadioButton, "B", DialogUnits(144, 31, 40, 10)},
        {2369, ControlKind::RadioButton, "C", DialogUnits(144, 43, 40, 10)},
        {2370, ControlKind::RadioButton, "D", DialogUnits(144, 55, 40, 10)},
        {2372, ControlKind::RadioButton, "E", DialogUnits(144, 67, 40, 10)},
        {2351, ControlKind::RadioButton, "Custom (Pixels)", DialogUnits(7, 93, 70, 10)},
        {-1, ControlKind::Static, "Width", DialogUnits(80, 94, 24, 8)},
        {2353, ControlKind::Edit, "", DialogUnits(106, 92, 40, 12), Group | platform::ui::ES_NUMBER_STYLE},
        {-1, ControlKind::Static, "Height", DialogUnits(150, 94, 24, 8)},
        {2354, ControlKind::Edit, "", DialogUnits(176, 92, 40, 12), Group | platform::ui::ES_NUMBER_STYLE},
        {-1, ControlKind::GroupBox, "DPI", DialogUnits(204, 7, 50, 110)},
        {2374, ControlKind::RadioButton, "72", DialogUnits(211, 17, 36, 10), Group},
        {2352, ControlKind::RadioButton, "100", DialogUnits(211, 29, 36, 10)},
        {2376, ControlKind::RadioButton, "150", DialogUnits(211, 41, 36, 10)},
        {2355, ControlKind::RadioButton, "200", DialogUnits(211, 53, 36, 10)},
        {2356, ControlKind::RadioButton, "300", DialogUnits(211, 65, 36, 10)},
        {2373, ControlKind::RadioButton, "600", DialogUnits(211, 77, 36, 10)},
        {2567, ControlKind::RadioButton, "1016", DialogUnits(211, 89, 36, 10)},
        {2375, ControlKind::RadioButton, "1200", DialogUnits(211, 101, 36, 10)},
        {-1, ControlKind::GroupBox, "Orientation", DialogUnits(7, 110, 80, 40)},
        {2358, ControlKind::RadioButton, "Portrait", DialogUnits(14, 122, 60, 10), Group},
        {2359, ControlKind::RadioButton, "Landscape", DialogUnits(14, 134, 60, 10)},
        {-1, ControlKind::GroupBox, "Palette", DialogUnits(92, 110, 80, 52)},
        {2361, ControlKind::RadioButton, "AutoCAD", DialogUnits(99, 122, 60, 10), Group},
        {2360, ControlKind::RadioButton, "GreyScale", DialogUnits(99, 134, 60, 10)},
        {2362, ControlKind::RadioButton, "Default", DialogUnits(99, 146, 60, 10)},
    };
}

std::vector<ControlTemplate> NewRasterControls() {
    std::vector<ControlTemplate> controls = PageControls();
    // "1 Bit" needs Group because this list continues straight after the palette buttons: without
    // it the depths would join the palette set and the two choices would exclude each other. Ids 1
    // and 2 are Win32's IDOK and IDCANCEL, which Enter and Esc send.
    controls.insert(controls.end(),
                    {
                        {-1, ControlKind::GroupBox, "Colour Depth", DialogUnits(177, 120, 77, 62)},
                        {2342, ControlKind::RadioButton, "1 Bit", DialogUnits(184, 132, 60, 10), Group},
                        {2343, ControlKind::RadioButton, "4  Bit", DialogUnits(184, 144, 60, 10)},
                        {2344, ControlKind::RadioButton, "8 Bit", DialogUnits(184, 156, 60, 10)},
                        {2345, ControlKind::RadioButton, "24 Bit", DialogUnits(184, 168, 60, 10)},
                        {1, ControlKind::DefPushButton, "OK", DialogUnits(7, 190, 50, 14), Group},
                        {2, ControlKind::PushButton, "Cancel", DialogUnits(62, 190, 50, 14), Group},
                        {3, ControlKind::PushButton, "Help", DialogUnits(117, 190, 50, 14), Group},
                    });
    return controls;
}

std::vector<ControlTemplate> NewVectorControls() {
    // A fresh vector on each call, so what is appended here doesn't reach the raster dialog's
    // list.
    std::vector<ControlTemplate> controls = PageControls();
    // The hidden TrueColor box still exists as a control and can be found by its id. Its Group
    // flag also closes the palette set that PageControls leaves open at the end.
    controls.insert(controls.end(),
                    {
                        {2890, ControlKind::CheckBox, "TrueColor", DialogUnits(99, 158, 60, 10),
                         Group | platform::ui::ControlHidden},
                        {1, ControlKind::DefPushButton, "OK", DialogUnits(7, 190, 50, 14), Group},
                        {2, ControlKind::PushButton, "Cancel", DialogUnits(62, 190, 50, 14), Group},
                        {3, ControlKind::PushButton, "Help", DialogUnits(117, 190, 50, 14), Group},
                    });
    return controls;
}

// The control list is built by a function call during static initialization. The height leaves 8
// units under the button row, which ends at 190 + 14 = 204.
const DialogTemplate NewRaster{"NEWRASTER", "New Raster Settings", DialogUnits(0, 0, 262, 212),
                               NewRasterControls()};
const DialogTemplate NewVector{"NEWVECTOR", "New Vector Settings", DialogUnits(0, 0, 262, 212),
                               NewVectorControls()};
// Control ids need to be unique only within one dialog. The number style refuses typed signs and
// decimal points, but the edit can still be left empty.
const DialogTemplate Dpi{
    "DPI",
    "Dots Per Inch",
    DialogUnits(0, 0, 120, 50),
    {
        {-1, ControlKind::Static, "DPI", DialogUnits(7, 9, 20, 8)},
        {1000, ControlKind::Edit, "", DialogUnits(30, 7, 50, 12), Group | platform::ui::ES_NUMBER_STYLE},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(7, 28, 50, 14), Group},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(62, 28, 50, 14), Group},
    }};

// Objects in one source file are constructed in order of definition, so the registrations must
// stay below the templates; placed above, they would be handed a template that isn't built yet.
const resources::DialogRegistration registerNewRaster{NewRaster};
const resources::DialogRegistration registerNewVector{NewVector};
const resources::DialogRegistration registerDpi{Dpi};

} // namespace
