// The records of the command-file interpreter and the directory batch.
#include "shell/automation/state.h"

ScriptRunStateRecord ScriptRunState;
CommandFileStateRecord CommandFileState;
BatchOptionsRecord BatchOptions;
BatchState Batch;
ScriptSettingsRecord ScriptSettings;

void ResetAutomationState() {
    ScriptRunState = {};
    CommandFileState = {};
    BatchOptions = {};
    Batch = {};
    ScriptSettings = {};
}
