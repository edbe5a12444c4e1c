// The global records of a vectorization run.
#include "vectorize/driver/state.h"

// Defines the run's global records; a reset also empties RunPassHooks, so its owners must install
// the hooks again.
RunDriverState RunDriver;
RunCommandState RunCommands;
RunPassHooksState RunPassHooks;
RasterPassSettingsState RasterPassSettings;
KestrelSettingsRecord KestrelSettings;

void ResetDriverState() {
    RunDriver = {};
    RunCommands = {};
    RunPassHooks = {};
    RasterPassSettings = {};
    KestrelSettings = {};
}
