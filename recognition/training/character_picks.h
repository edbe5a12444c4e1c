// Training shapes from recognised characters: "OCR > Training Set" adds the characters of the last
// recognition run, "Pick > Training Set" one picked character at a time.
#pragma once

#include "platform/gdi/gdi_types.h"

// Samples the objects first .. last of the raster object table into the grid, as recognition
// samples them, and appends one shape each to the training set while it has room. Objects whose
// character never trains ("?", blank, quotes, ",", ".", ":", ";", 0) are skipped; a single object
// skipped beeps. The number of shapes added.
int AddCharactersToTrainingSet(platform::gdi::DcHandle dc, int first, int last);
