// Edge detection: the simple run-end marker and the Canny detector, each turning the working raster
// into a black-on-white edge image of the same size, depth and colour table.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>
#include <memory>
#include <vector>

// Marks where runs of one colour end along the rows and the columns of ViewRect (limited to the
// image); with a drawing colour, both ends of that colour's runs only. 0, or -1 when the work copy
// cannot be had (message shown, raster unchanged).
int DetectEdgesSimple();

// The Canny stages, each on images of rows x cols values in the raster's row order.
struct CannyImages {
    int rows = 0, cols = 0;
    // Set before the call to keep the smoothed image and the derivatives as whole images (for a
    // comparison with another detector); the detector itself holds them a few rows at a time.
    bool keepStages = false;
    std::vector<int16_t> smoothed, dx, dy; // empty unless keepStages
    std::vector<int16_t> magnitude;
    std::vector<uint8_t> edge; // 0 edge, 255 none
    int highThreshold = 0;     // the magnitudes the hysteresis took (smoothed grey x 90 per 2 pixels)
    int lowValue = 0;
};

// The normalised Gaussian kernel for sigma: 1 + 2 x ceil(2.5 sigma) weights.
[[nodiscard]] std::vector<float> MakeGaussianKernel(float sigma);

// Runs the detector over the pixel rows (raster-shaped) and leaves its stages in `out`; 0, or -1
// after an allocation message (nothing of the raster touched).
int DetectCannyEdges(const uint8_t* bits, int rows, int cols, float sigma, float low, float high, CannyImages& out);

// The detector over the whole raster; the edge map is written back into it. 0, or -1 with the raster
// as it was.
int RunCannyEdgeDetection(float sigma, float low, float high);
