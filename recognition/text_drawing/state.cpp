// The records of text drawing.
#include "recognition/text_drawing/state.h"

#include "recognition/text_drawing/text_editors.h"

TextDrawingState TextDrawing;

void ResetTextDrawingState() {
    TextDrawing = {};
    TextEditors = {};
}
