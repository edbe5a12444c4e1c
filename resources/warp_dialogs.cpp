// Template of the Edit Warp Control Points dialog: twenty rows of number, source and target
// coordinates, the Use switch and the errors of the last warp, and the table's buttons.
#include "resources/dialog_template.h"

#include <vector>

namespace {

using platform::ui::ControlKind;
using platform::ui::ControlTemplate;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::ES_READONLY_STYLE;
using platform::ui::WS_TABSTOP;

// Row r (0..19): number 3000 + r, the four coordinates 3020.. 3080 + r, Use 3100 + r, the errors
// 3120 + r and 3140 + r.
std::vector<ControlTemplate> WarpEditControls() {
    // The column headings are placed by hand, so they must be moved together with the x positions
    // in the loop below. The coordinate headings sit 2 units right of their fields, for instance
    // 80 over 78.
    std::vector<ControlTemplate> c{
        {-1, ControlKind::Static, "No.", DialogUnits(6, 6, 16, 10)},
        {-1, ControlKind::Static, "X source", DialogUnits(26, 6, 50, 10)},
        {-1, ControlKind::Static, "Y source", DialogUnits(80, 6, 50, 10)},
        {-1, ControlKind::Static, "X dest", DialogUnits(134, 6, 50, 10)},
        {-1, ControlKind::Static, "Y dest", DialogUnits(188, 6, 50, 10)},
        {-1, ControlKind::Static, "Use", DialogUnits(240, 6, 16, 10)},
        {-1, ControlKind::Static, "X err", DialogUnits(262, 6, 40, 10)},
        {-1, ControlKind::Static, "Y err", DialogUnits(306, 6, 40, 10)},
    };
    // The count of 20 is tied to the id blocks, which are 20 apart: a row with r = 20 would give
    // its number label 3020, the id of the first X source field. The last row starts at y 18 + 12
    // * 19 = 246 and ends at 257, inside the height of 262.
    for (int r = 0; r < 20; ++r) {
        const int y = 18 + 12 * r;
        c.push_back({3000 + r, ControlKind::Static, "", DialogUnits(6, y + 1, 16, 10)});
        // Field f picks both the id block and the column: row 4 with f = 2, its X dest, gets id
        // 3020 + 40 + 4 = 3064 at x 24 + 108 = 132.
        for (int f = 0; f < 4; ++f)
            c.push_back({3020 + 20 * f + r, ControlKind::Edit, "", DialogUnits(24 + 54 * f, y, 50, 11), WS_TABSTOP});
        c.push_back({3100 + r, ControlKind::CheckBox, "", DialogUnits(242, y, 12, 11), WS_TABSTOP});
        // Without the tab stop flag, Tab goes from Use straight to the next row's X source.
        c.push_back({3120 + r, ControlKind::Edit, "", DialogUnits(258, y, 42, 11), ES_READONLY_STYLE});
        c.push_back({3140 + r, ControlKind::Edit, "", DialogUnits(302, y, 42, 11), ES_READONLY_STYLE});
    }
    const struct {
        int id;
        const char* text;
    } buttons[] = {{1005, "Load"},          {1016, "Save"},        {1006, "New"},  {1008, "Add (Keybd)"},
                   {1009, "Add (Mouse)"},   {2558, "Add  Edges"},  {1011, "Remove"}, {1010, "Run"},
                   {1, "OK"},               {2, "Cancel"},         {3, "Help"}};
    // Starts level with the first table row. Eleven buttons in steps of 20 put the last at y 218,
    // ending at 232.
    int y = 18;
    for (const auto& b : buttons) {
        c.push_back({b.id, b.id == 1 ? ControlKind::DefPushButton : ControlKind::PushButton, b.text,
                     DialogUnits(354, y, 60, 14), WS_TABSTOP});
        y += 20;
    }
    return c;
}

const DialogTemplate WarpEdit{"WARPEDIT", "Edit Warp Control Points", DialogUnits(0, 0, 422, 262), WarpEditControls()};
const resources::DialogRegistration registerWarpEdit{WarpEdit};

} // namespace
