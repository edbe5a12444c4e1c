// The single instances of the settings records.
#include "core/settings/state.h"

// Defines the five settings records as globals; resetting assigns fresh ones, so member
// initializers apply again and Architectural returns to 1, not 0.
VectorizationTypeFlags VectorizationType;
VectorizationSettingsRecord VectorizationSettings;
SettingsFileState SettingsFiles;
ApplicationDefaultsRecord ApplicationDefaults;
DealerInfoState DealerInfo;

void ResetSettingsState() {
    VectorizationType = {};
    VectorizationSettings = {};
    SettingsFiles = {};
    ApplicationDefaults = {};
    DealerInfo = {};
}
