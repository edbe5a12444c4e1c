// Templates of the print progress window and of the warning that no program opens a mail file.
#include "resources/dialog_template.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::WS_TABSTOP;

// Modeless while a job runs: the document line (401), the printer line (402), the page line
// (403) and Cancel (2).
const DialogTemplate Printing{"PRINTING",
                              "Printing",
                              DialogUnits(0, 0, 200, 82),
                              {
                                  {401, ControlKind::Static, "", DialogUnits(10, 8, 180, 10)},
                                  {402, ControlKind::Static, "", DialogUnits(10, 22, 180, 10)},
                                  {403, ControlKind::Static, "", DialogUnits(10, 36, 180, 10)},
                                  {2, ControlKind::DefPushButton, "Cancel", DialogUnits(75, 58, 50, 14), WS_TABSTOP},
                              }};
const resources::DialogRegistration registerPrinting{Printing};

const DialogTemplate WarningFindExecutable{
    "WarningFindExecutable",
    "Morvanta Problem Browsing File",
    DialogUnits(0, 0, 240, 90),
    {
        {1009, ControlKind::Static, "", DialogUnits(10, 10, 220, 40)},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(60, 64, 50, 14), WS_TABSTOP},
        {3, ControlKind::PushButton, "Help", DialogUnits(130, 64, 50, 14), WS_TABSTOP},
    }};
const resources::DialogRegistration registerWarningFindExecutable{WarningFindExecutable};

} // namespace
