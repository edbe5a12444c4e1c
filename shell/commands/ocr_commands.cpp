// Build Strings and Split Strings on Space.
#include "shell/commands/ocr_commands.h"

#include "core/settings/state.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "recognition/ocr/strings.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/menu_state.h"

namespace {

using platform::ui::WindowHandle;

void Repaint(WindowHandle window) {
    if (platform::ui::IsWindow(window)) (void)platform::ui::InvalidateRect(window, nullptr, false);
}

int BuildStrings(WindowHandle window) {
    {
        const platform::ui::WindowDc dc(window);
        (void)BuildTextStrings(dc.get());
    }
    ApplicationDefaults.OcrDisplayMode = 1;
    Repaint(window);
    return 0;
}

int ToggleSplitStringsOnSpace(WindowHandle window) {
    int& split = ApplicationDefaults.OcrSplitStringsOnSpace;
    split = split == 1 ? 0 : 1;
    SetMenuCheck(window, SplitStringsOnSpaceCommand, split == 1);
    return 0;
}

} // namespace

void RegisterOcrCommands() {
    RegisterCommandHandler(BuildStringsCommand, BuildStrings);
    RegisterCommandHandler(SplitStringsOnSpaceCommand, ToggleSplitStringsOnSpace);
}
