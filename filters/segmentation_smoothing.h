// The smoothing stage of colour segmentation: a Gaussian blur with whole-number weights, then one
// pass of adaptive smoothing whose weights fall off with the local gradient, so flat areas lose
// their scanner noise while colour edges stay sharp.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>

// Fills table (size x size, row by row) with integer-valued Gaussian weights scaled so that the
// corner weight is about 1 to 5 and truncation loses least. 0, or -1 for an even size or one outside
// 3..25 (table untouched).
int MakeBlurKernel(int size, double sigma, double* table);

// Gaussian blur of a raster-shaped block (the working raster's size, depth and stride) into another:
// per byte of each pixel, the in-image part of the kernel only, integer sums divided by the weights
// used. 0, or -1 for a bad size or a depth other than 8 or 24 bits (destination untouched).
int ApplyBlurFilter(platform::gdi::DcHandle dc, const uint8_t* source, uint8_t* destination, double sigma,
                    int size);

// One pass of gradient-weighted 3 x 3 smoothing from source into destination; the outer two rows
// and columns of the destination are not written. 0, or -1 for a depth other than 8 or 24 bits or
// when the weight rows cannot be had.
int ApplyAdaptiveSmoothFilter(platform::gdi::DcHandle dc, const uint8_t* source, uint8_t* destination,
                              double strength);

// The smoothing stage on the working raster: blur into RasterWorkCopy (kept afterwards), adaptive
// smoothing back into the raster. 0, or -1 for a raster of 4 bits or fewer (no message) or when the
// work copy cannot be had (message shown, raster unchanged).
int SmoothForSegmentation(platform::gdi::DcHandle dc, double sigma, int size, double strength);
