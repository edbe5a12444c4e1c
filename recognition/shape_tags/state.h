// The fixed working arrays of the shape-tag pass: the traced outline and the strings' ink boxes
// as they were before the pass widened them.
#pragma once

#include "core/vector_store/text_table_state.h"

#include <cstdint>
#include <vector>

inline constexpr int32_t kOutlinePointCapacity = 8000;
// The trace stores at most this many points, leaving room for the closing copy of point 0.
inline constexpr int32_t kOutlinePointLimit = 7998;
inline constexpr int32_t kSavedBoxCapacity = 32000;

struct ShapeTagsState {
    // OutlinePoints: point i is (xy[2i], xy[2i + 1]), whole pixels; Count points in use.
    std::vector<double> OutlinePoints = std::vector<double>(size_t(2 * kOutlinePointCapacity));
    int32_t OutlineCount = 0;
    std::vector<TextInkBox> SavedBoxes = std::vector<TextInkBox>(size_t(kSavedBoxCapacity));
};
extern ShapeTagsState ShapeTags;

// Puts every record of this folder back to its start values.
void ResetShapeTagsState();
