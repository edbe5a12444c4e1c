// Template of the speckle and hole removal dialog, with the filter preview pane.
#include "resources/dialog_template.h"
#include "resources/preview_pane_controls.h"

namespace {

using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;

const DialogTemplate SpeckleHole{
    "SPECKLE_HOLE",
    "Raster Speckle Setting",
    DialogUnits(0, 0, 330, 200),
    resources::WithSliderFilterFace(110, "Pixels Speckle Size", 2690, "(0)", 2689, 2691, true)};
const resources::DialogRegistration registerSpeckleHole{SpeckleHole};

} // namespace
