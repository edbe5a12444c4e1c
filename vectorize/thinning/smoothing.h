// Line smoothing of one colour: one-pixel bumps, spurs and notches removed from the edges of
// lines and short gaps inside rows filled, first along the rows, then along the columns.
#pragma once

// Smooths the whole working raster for ActiveColorIndex (-1: every colour but paper), rows first
// and then columns; ViewRect and the raster's orientation are as they were afterwards. Removed
// pixels take the colour that surrounds them most (paper on a 1-bit or plain 24-bit raster).
void SmoothColourLines();
