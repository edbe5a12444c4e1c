// Storage of the colour code's global records.
#include "raster_edit/state.h"

ColourOctreeState ColourOctree;
ColourTableSnapshotState ColourTableSnapshot;
ColourState Colour;
