// The adaptive threshold: ink where a pixel is darker, by a percentage, than the mean grey of a
// window around it, from running row sums so one pass suffices whatever the window.
#pragma once

// Thresholds the whole working raster in place (its depth and colour table kept): background
// byte 255, ink black. t is the percentage (1..50), w the window (4..200). 0, or -1 after an
// allocation message with the raster as it was.
int ThresholdAdaptive(int t, int w);
