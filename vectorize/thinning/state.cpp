// The global records of standard thinning.
#include "vectorize/thinning/state.h"

ThinningState Thinning;

void ResetThinningState() {
    Thinning = {};
}
