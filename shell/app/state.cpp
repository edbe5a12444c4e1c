// The shell's global records.
#include "shell/app/state.h"
#include "shell/app/documents.h"
#include "shell/app/pen_tools.h"
#include "shell/app/timers.h"

#include "platform/system/standard_error.h"
#include "services/services.h"

// Defines the shell's shared records, which commands and timers read and write directly, and puts
// them back to their start values together.
StartupState Startup;
ScriptFlagsState ScriptFlags;
MouseState Mouse;
ToolModeState ToolModes;
ToolbarStateRecord Toolbar;
ToolModeSaveAreaState ToolModeSaveArea;
ToolSelectionState ToolSelection;
MenuValuesState MenuValues;

void ResetShellAppState() {
    Startup = {};
    ScriptFlags = {};
    Mouse = {};
    ToolModes = {};
    Toolbar = {};
    ToolModeSaveArea = {};
    ToolSelection = {};
    MenuValues = {};
    // Timers, documents and pen tools are reset through their own functions, so a field added to
    // them is their business.
    ResetTimersState();
    ResetDocumentsState();
    ResetPenToolsState();
}

bool NobodyToAsk() {
    return Startup.Unattended == 1 || Shell.CommandFileRunning == 1;
}

void WriteRunNote(const std::string& text) {
    platform::system::WriteProblemLine(text);
}
