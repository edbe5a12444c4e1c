// The recognition pass: labelling the visible raster, text areas, recognition of each area by the
// nets over the 12 x 16 grid, context correction and string building.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "recognition/ocr/state.h"

// The recognition pass of a run over ViewRect of the working raster. The number of objects
// labelled (0 when there are none). The raster is as before, but for the cuts between touching
// characters, which Ocr.RasterWorkCopy holds (a copy of the raster is taken when it is null).
int RecogniseCharacters(platform::gdi::DcHandle dc);
// The reading half of RecogniseCharacters: labels the run's objects, reads them and corrects them
// by context, deciding nothing of which are text. Returns as RecogniseCharacters.
int ReadRunCharacters(platform::gdi::DcHandle dc);

// Groups the objects at order positions first..last into text areas (TextArea numbers from 1).
void IdentifyTextAreas(platform::gdi::DcHandle dc, int first, int last, int frames);
// Discards the run's enclosed objects and dashed lines and compacts the run's table.
void DiscardNonTextObjects(platform::gdi::DcHandle dc);

// The net input grid of object `index` from the points of Ocr.ObjectPointList, in the reading
// frame of its Angle. Returns 0.
int SampleCharacterGrid(platform::gdi::DcHandle dc, int index, const ObjectBoxRecord& box, CharacterGrid& grid);
// Gathers an object's points into Ocr.ObjectPointList by labelling its seed again, without growing
// the object table, and writes back the ink the labelling cleared (a seed whose ink has gone gives
// no points).
void GatherObjectPoints(platform::gdi::DcHandle dc, int object);

// The class of a character code: 1 upper-case, 2 lower-case, 3 digit, 4 other.
[[nodiscard]] uint8_t ClassOfCharacter(uint8_t c);
