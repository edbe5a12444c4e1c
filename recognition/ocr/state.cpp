#include "recognition/ocr/state.h"

OcrState Ocr;

void ResetOcrState() {
    Ocr = OcrState{};
}
