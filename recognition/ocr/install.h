// Wires text recognition into the run driver.
#pragma once

// Installs the recognition and masking passes of a run (RunPassHooks).
void InstallTextRecognition();
