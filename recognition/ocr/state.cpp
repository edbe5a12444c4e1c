/*
 * Holds the one Ocr state and restores its start values.
 */
#include "recognition/ocr/state.h"

#include "platform/system/start_values.h"

OcrState Ocr;

void ResetOcrState() {
    platform::system::ResetToStartValues(Ocr);
}
