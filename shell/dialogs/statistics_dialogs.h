// The Raster Statistics and Vector Statistics dialogs: what the two documents hold, the paper size
// a raster matches, and a new resolution for the raster with or without resampling.
#pragma once

#include "platform/ui/window.h"

#include <cstdint>
#include <string>

// What the Raster Statistics dialog leaves for its command: whether to resample and to what size.
struct RasterStatisticsResult {
    int DialogCancelled = 1; // 1: nothing to resample (Cancel, or OK without a needed resample)
    int TargetWidth = 0;
    int TargetHeight = 0;
};
extern RasterStatisticsResult RasterStatistics;

// The paper size an image of width x height inches fits ("Un-Known Size" when none does or the size
// is not above 0), searched among the ISO sizes (inches 0) or the ANSI sizes (inches 1), followed by
// "[Land]" or "[Port]".
std::string MatchPaperSize(double width, double height, int inches);
// The name of a TIFF compression code ("UNKNOWN" for a code the dialog does not name).
std::string TiffCompressionName(int code);
// "%02d:%02d:%02d" of the seconds.
std::string ElapsedTimeText(int seconds);

// RASTERSTATS over the working raster: shows its header and sizes and, at OK, sets the new DPI and
// the resample decision in RasterStatistics. Changes StatsResample and StatsUnits of the defaults.
intptr_t RasterStatsDlgProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                            platform::ui::LPARAM lParam);
// VECTORSTATS over VectorStatistics (filled by the caller) with the last run's time and optimiser runs.
void ShowVectorStatisticsDialog(platform::ui::WindowHandle owner, int lastRunSeconds, int snapshotCount);
