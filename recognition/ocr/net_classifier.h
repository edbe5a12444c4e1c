// The recognition nets asked about one character grid.
#pragma once

#include "recognition/ocr/state.h"

// Classifies with the nets the OCR settings choose (the standard pair, else the user net). False
// when no net is in use or none gives a character.
bool ClassifyWithNets(const CharacterGrid& grid, uint8_t* character, double* activation);
