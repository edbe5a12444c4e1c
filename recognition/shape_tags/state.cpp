// The working arrays of the shape-tag pass.
#include "recognition/shape_tags/state.h"

#include "platform/system/start_values.h"

ShapeTagsState ShapeTags;

void ResetShapeTagsState() {
    platform::system::ResetToStartValues(ShapeTags);
}
