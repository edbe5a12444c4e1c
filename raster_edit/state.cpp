// Storage of the colour code's global records.
#include "raster_edit/state.h"
#include "raster_edit/aci_colour_marks.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/palette_edit.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_edit/raster_pen.h"
#include "raster_edit/raster_text.h"
#include "raster_edit/raster_transform.h"
#include "raster_edit/selection_fill.h"
#include "raster_edit/warp_control_points.h"

// Defines the three global records of the colour code and one reset that puts them back to their
// start values, along with the pen, text, selection, buffer, transform and control point state.
ColourOctreeState ColourOctree;
ColourTableSnapshotState ColourTableSnapshot;
ColourState Colour;

void ResetRasterEditState() {
    AciColourMarks = {};
    // The nodes hang on raw pointers, so this frees none of them; DeleteOctree has to come first.
    ColourOctree = {};
    ColourTableSnapshot = {};
    Colour = {};
    ResetSelectionFillState();
    ResetImageBuffersState();
    ResetRasterSelectionState();
    ResetRasterTransformState();
    ResetReduceColoursSettingsState();
    ResetControlPointsState();
    RasterPen = {};
    ResetRasterTextState();
}
