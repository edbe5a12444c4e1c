/*
 * Holds the vector tools' shared state and resets it by assigning a default-initialised record.
 */
#include "vector_edit/state.h"

VectorEditStateRecord VectorEdit;

void ResetVectorEditState() {
    VectorEdit = {};
}
