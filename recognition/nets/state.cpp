// The nets and their flags.
#include "recognition/nets/state.h"

NetsState Nets;

void ResetNetsState() {
    platform::system::ResetToStartValues(Nets);
}
