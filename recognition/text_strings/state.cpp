// The flags that adding and measuring text strings read.
#include "recognition/text_strings/state.h"

TextStringOptionsState TextStringOptions;

void ResetTextStringsState() {
    TextStringOptions = {};
}
