/*
 * Shows a modal warning from a registered template, held back by two flags: the caller's flag for
 * the pick and PolyModifyWarningOff in the settings. ShowPolylineWarningOnce tests both before
 * opening the box, and WarningProc changes the settings flag while the box is up.
 */
#include "vector_edit/polyline_warning.h"

#include "core/settings/state.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "resources/dialog_template.h"

namespace ui = platform::ui;

namespace {

constexpr int kDoNotShowBox = 2001;

const ui::DialogTemplate WarningPolyModify{
    "WARNINGPOLYMODIFY",
    "Warning: Modification of  Polylines",
    ui::DialogUnits(20, 20, 199, 71),
    {
        {kDoNotShowBox, ui::ControlKind::CheckBox, "Do not show this message again.",
         ui::DialogUnits(16, 44, 121, 12), ui::WS_TABSTOP},
        {1, ui::ControlKind::PushButton, "OK", ui::DialogUnits(146, 44, 40, 15), ui::WS_TABSTOP},
        {-1, ui::ControlKind::Static, "You are trying to modify a Polyline.",
         ui::DialogUnits(47, 11, 127, 11)},
        {-1, ui::ControlKind::Static, "This tool does not work on Polylines.",
         ui::DialogUnits(47, 22, 127, 11)},
    }};
// DialogBox below finds the template by its name, so the two strings must stay the same.
const resources::DialogRegistration registerWarningPolyModify{WarningPolyModify};

// Only OK ends it: Esc and the close box are not handled.
intptr_t WarningProc(ui::WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    if (message == ui::WM_INITDIALOG) return 1;
    if (message != ui::WM_COMMAND) return 0;
    const int id = int(ui::LoWord(wParam));
    if (id == 1) {
        ui::EndDialog(dialog, 1);
        return 1;
    }
    if (id == kDoNotShowBox) {
        // The flag changes at the click, not at OK, and the tick is then set from the flag so that
        // the two agree.
        ApplicationDefaults.PolyModifyWarningOff = ApplicationDefaults.PolyModifyWarningOff ? 0 : 1;
        ui::CheckDlgButton(dialog, kDoNotShowBox, unsigned(ApplicationDefaults.PolyModifyWarningOff));
        return 1;
    }
    return 0;
}

} // namespace

// The box's flag is the settings' own (Defaults.ini line 118), so a ticked box also silences the
// warning in later runs.
void ShowPolylineWarningOnce(ui::WindowHandle owner, int* shownInPick) {
    // The pick flag is set before the box opens, so a further call during the modal loop returns
    // at once.
    if (ApplicationDefaults.PolyModifyWarningOff == 1 || *shownInPick == 1) return;
    *shownInPick = 1;
    (void)ui::DialogBox("WARNINGPOLYMODIFY", owner, WarningProc);
}
