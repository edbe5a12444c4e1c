// End-point attachment of entities drawn by hand: a completed entity's ends are moved onto the
// nearest end points of the drawing and the entity is rewritten and repainted.
#pragma once

#include "core/vector_store/vector_record.h"

#include <cstdint>

// Called by AppendVectorRecord after the record in VectorRecordBuffer was written at position.
void AttachHandDrawnEndPoints(int64_t position);
