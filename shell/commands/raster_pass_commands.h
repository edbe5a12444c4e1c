// The Raster Effects handlers of the vectorizer's raster passes: Thin > Standard... and Ortho...,
// OutLine..., Thicken > Lines and Smooth, and the command-file forms of the same passes.
#pragma once

#include "platform/ui/ui_types.h"

// Menu items: ThinStandardCommand, ThinOrthoCommand and OutlineCommand ask for the count in the
// Raster Thinning dialog (no dialog while a command file runs); ThickenLinesCommand and
// SmoothCommand run at once. Each refuses without a raster ("No Raster File Loaded").
void RegisterRasterPassCommands();

// The keyword forms, on ViewRect under the wait cursor, each with a context of the window:
// THINSTANDARD n (n above 0), THINORTHO n, OUTLINE n (1 by thinning, more by peeling), THICKENLINES,
// SMOOTH. 0, or -1 when a pass could not get its memory or refused the colour.
int ThinStandardPasses(platform::ui::WindowHandle window, int passes);
int ThinOrthoPasses(platform::ui::WindowHandle window, int passes);
int OutlinePasses(platform::ui::WindowHandle window, int thickness);
int ThickenLines(platform::ui::WindowHandle window);
int SmoothLines(platform::ui::WindowHandle window);

inline constexpr int ThinCountLabel = 2695;
inline constexpr int ThinCountSlider = 2696;
inline constexpr int ThinCountValue = 2697;
inline constexpr int ThinFullImageCheck = 2691;
