// The colour bar: the current raster's colours as 9-pixel swatches in a band just above the status
// bar, so that one click can make a colour the drawing colour. It is on screen while the palette
// view is on (Colour.Swatch.ColourBarShown, with the band's height in the window's layout) and the
// raster has a colour table to show.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <vector>

constexpr int ColourBarShownHeight = 40;
constexpr int ColourBarColumns = 64;
constexpr int ColourBarSwatchStep = 9;

enum class ColourBarSource {
    None,           // nothing to show
    RasterTable,    // the raster's colour table (8 bits or fewer, or a 24-bit raster with a table)
    SegmentColours, // the colours of the last colour segmentation of a 24-bit raster
};
// The colours the bar shows, in index order, and where they come from.
ColourBarSource ColourBarColours(std::vector<platform::gdi::RgbQuad>* colours);

// The band in client coordinates (empty while it is not laid out).
platform::gdi::Rect ColourBarRect();
// The swatch rectangle of colour i: its left and top edge and 9 pixels on, inclusive.
platform::gdi::Rect ColourBarSwatchRect(int index);

// Draws the band and its swatches, then the drawing colour's swatch in the status bar (also when
// the band is hidden). 1.
int DrawColourBar(platform::gdi::DcHandle dc);
// For a client point: the swatch under it becomes the drawing colour; 1 on a hit, 0 (nothing
// changed) otherwise. The first argument is not used.
int HitTestColourBar(int ignored, int x, int y);

// Shows or hides the band and lays the window out again (the View Palette command's work).
void SetColourBarShown(platform::ui::WindowHandle window, bool shown);
