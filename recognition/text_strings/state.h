// The flags of other subsystems that adding and measuring text strings read.
#pragma once

#include <cstdint>

struct TextStringOptionsState {
    int32_t PdfWorkActive = 0; // a PDF import runs: the store is reopened for every string
    int32_t AciColourMode = 0; // colours 0 to 255 are AutoCAD Color Index colours
};
extern TextStringOptionsState TextStringOptions;

// Puts every record of this folder back to its start values, closing the files they hold.
void ResetTextStringsState();
