// The shell's global records.
#include "shell/app/state.h"

StartupState Startup;
ScriptFlagsState ScriptFlags;
MouseState Mouse;
ToolModeState ToolModes;
ToolbarStateRecord Toolbar;
ToolModeSaveAreaState ToolModeSaveArea;
ZoomHistoryState ZoomHistory;
ViewModesState ViewModes;
MenuValuesState MenuValues;

void ResetShellAppState() {
    Startup = {};
    ScriptFlags = {};
    Mouse = {};
    ToolModes = {};
    Toolbar = {};
    ToolModeSaveArea = {};
    ZoomHistory = {};
    ViewModes = {};
    MenuValues = {};
}
