// The results notice after a run, its template, and its one setting.
#include "vectorize/driver/vect_results_dialog.h"

#include "core/settings/settings_hooks.h"
#include "core/settings/state.h"
#include "resources/dialog_template.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogUnits;
using platform::ui::WS_TABSTOP;

// Describes the notice, registers it at start-up and handles its clicks. The ids tie template and
// procedure together: 1, 3 and VectResultsHideCheck are cases in VectResultsDialogProc, while the
// -1 texts have none.
const platform::ui::DialogTemplate VectResultsTemplate{
    "VECTRESULTS",
    "Vectorization Results",
    DialogUnits(0, 0, 230, 120),
    {
        {-1, ControlKind::Static, "Vectorization is complete.", DialogUnits(10, 8, 210, 10)},
        {-1, ControlKind::Static,
         "For help on reviewing and editing the results press Help (or Help > User Manual).",
         DialogUnits(10, 22, 210, 18)},
        {-1, ControlKind::Static, "Keys: V shows the vectors, R the raster, B both,",
         DialogUnits(10, 44, 210, 10)},
        {-1, ControlKind::Static, "and C switches the vector type colours on and off.",
         DialogUnits(10, 56, 210, 10)},
        {VectResultsHideCheck, ControlKind::CheckBox, "Do not display this message again",
         DialogUnits(10, 74, 200, 10), WS_TABSTOP},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(50, 96, 50, 14), WS_TABSTOP},
        {3, ControlKind::PushButton, "Help", DialogUnits(130, 96, 50, 14), WS_TABSTOP},
    }};
// Must stay below the template: objects in one file are initialized in order of definition.
const resources::DialogRegistration registerVectResults{VectResultsTemplate};

} // namespace

intptr_t VectResultsDialogProc(platform::ui::WindowHandle dialog, unsigned message,
                               platform::ui::WPARAM wParam, platform::ui::LPARAM /*lParam*/) {
    using namespace platform::ui;
    switch (message) {
    case WM_INITDIALOG:
        return 1;
    case WM_COMMAND:
        switch (LoWord(wParam)) {
        case 1:
        // The standard cancel id; no button here carries it, and it closes the notice with the
        // same result as OK.
        case 2:
            EndDialog(dialog, 1);
            return 1;
        case 3:
            // The hook is optional: without it the click does nothing, and either way the notice
            // stays open.
            if (SettingsHooks().ShowHelp) SettingsHooks().ShowHelp(dialog, VectResultsHelpTopic);
            return 1;
        case VectResultsHideCheck:
            // Stored at each click, not on OK, so cancelling does not undo it.
            ApplicationDefaults.VectResultsOff =
                IsDlgButtonChecked(dialog, VectResultsHideCheck) == BST_CHECKED ? 1 : 0;
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// Does not consult VectResultsOff, so a caller honouring that setting must test it first.
intptr_t ShowVectResults(platform::ui::WindowHandle owner) {
    return platform::ui::DialogBox("VectResults", owner, VectResultsDialogProc);
}
