/*
 * Resets the user-interface modules one after another; windows go first, so their WM_DESTROY
 * handlers still find menus, tips and print jobs in place.
 */
#include "platform/ui/ui_state.h"

#include "platform/ui/common_dialogs.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_box.h"
#include "platform/ui/print_job.h"
#include "platform/ui/tooltips.h"
#include "platform/ui/window.h"

namespace platform::ui {

void ResetUiState() {
    ResetWindowSystem();
    ResetMenus();
    ResetClipboard();
    ResetCommonDialogs();
    ResetToolTips();
    ResetPrintJobs();
    ClearMessageBoxLog();
    ClearMessageBoxAnswers();
    (void)TakeWarningMessageCount();
}

} // namespace platform::ui
