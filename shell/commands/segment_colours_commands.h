// Raster Effects > Segment...: the colour segmentation dialog with its live preview.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

// Registers SegmentCommand.
void RegisterSegmentColoursCommands();

// Control ids, out of numeric order: the first two slider and value pairs lie two apart, but the
// size slider is 2689 and its value field 2718, so one id can't be worked out from another.
inline constexpr int SegmentFeatureSliderId = 2711;
inline constexpr int SegmentFeatureValueId = 2713;
inline constexpr int SegmentColoursSliderId = 2714;
inline constexpr int SegmentColoursValueId = 2716;
inline constexpr int SegmentSizeSliderId = 2689;
inline constexpr int SegmentSizeValueId = 2718;
inline constexpr int SegmentContoursButtonId = 2723;
inline constexpr int SegmentResetButtonId = 2884;
inline constexpr int SegmentWhiteButtonId = 2878;
inline constexpr int SegmentBlackButtonId = 2877;
inline constexpr int SegmentLastSelectedButtonId = 2881;
inline constexpr int SegmentCombinationButtonId = 2876;
inline constexpr int SegmentAllToSelectedButtonId = 2883;
inline constexpr int SegmentSwatchAreaId = 2875;
// A command rather than a control; keep it different from the ids above wherever both arrive as
// command numbers.
inline constexpr int SegmentRedrawSwatchesCommand = 2859;
