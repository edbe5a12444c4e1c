// Whole-image transforms of the working raster: rotation by any angle (nearest pixel), lossless
// quarter turns, and the two mirrors. A rotation rebuilds the raster at its new size; when that
// cannot be done the raster stays as it was.
#pragma once

#include <cstdint>

struct RasterTransformState {
    double RotationAngle = 0.0; // degrees, positive = clockwise on screen
    double SkewAngle = 0.0;     // the measured skew: the clockwise rotation that straightens it
    int32_t BorderWidth = 0;    // pixels of white the Border command adds on every side
    int32_t CropModeActive = 0; // Crop waits for the window the zoom-window tool draws
    // The shear of Skew..., degrees each, within -45..45.
    double RasterSkewX = 0.0, RasterSkewY = 0.0;
    // The values of Scale...: the two factors and the method (1 nearest .. 5 B-spline).
    double RasterScaleX = 1.0, RasterScaleY = 1.0;
    int32_t RasterScaleMethod = 1;
    // The floating selection's turn and scale: RotationAngle against the angle it was last turned
    // by, the current factors against the last ones (the outline follows the differences; the image
    // is always rebuilt from the unchanged MoveBuffer).
    double PreviousRotationAngle = 0.0;
    double SelectionScaleX = 1.0, SelectionScaleY = 1.0;
    double PreviousScaleX = 1.0, PreviousScaleY = 1.0;
    int32_t RasterRotateByCursor = 0, RasterScaleByCursor = 0;
    // What a by-cursor drag started from (valid from its first move to its release).
    int32_t DragBaseValid = 0;
    double DragBaseAngle = 0.0, DragBaseScaleX = 1.0, DragBaseScaleY = 1.0;
    // Set by the reference line's completion: the next Rotate by Line turns by it instead of
    // starting a line.
    int32_t ReferenceLineDone = 0;
};
extern RasterTransformState RasterTransform;

// The size a rotation by the angle (degrees) gives a W x H image, in 64 bits.
struct RotatedSize {
    int64_t width = 0, height = 0;
};
[[nodiscard]] RotatedSize RotatedImageSize(int64_t width, int64_t height, double degrees);

// Rotates the raster by RotationAngle: quarter turns for whole multiples of 90 up to 270, else the
// general rotation. 0 (also for angle 0); -1 without a raster; -2 or -3 when memory runs out or the
// new size cannot be described (after a message; the raster unchanged).
int RotateRasterImage();
// turns 1 = 90 degrees anticlockwise, 2 = 180, 3 = 90 clockwise; other values do nothing. 0, -1 or -3.
int RotateRasterQuarterTurns(int turns);

// Shears the raster: fx moves the top rows right of the bottom rows by fx times the width (left
// when negative), fy moves the left columns down by fy times the height (the right ones when
// negative). keepSize 1 keeps W x H, 0 enlarges the raster to trunc(W + W|fx| + 0.5) x
// trunc(H + H|fy| + 0.5) to hold it all. 0; -1 without a raster or no memory for the copy; -3 when
// the new raster cannot be made (the raster as it was).
int ShearRasterImage(double fx, double fy, int keepSize);

// Resizes the raster by the two factors to trunc(W sx + 0.5) x trunc(H sy + 0.5): method 1 nearest
// neighbour, 2 the 2x2 edge rule (factors 2), 3 bicubic, 4 bilinear, 5 cubic B-spline (3 to 5 on
// 24-bit images only). 0; -1 without a raster; -2 no memory for the copy; -3 a method the depth
// does not take, a size above the extent limit or a raster that cannot be rebuilt (after a
// message; the raster then as it was).
int ScaleRasterImage(double sx, double sy, int method);
// The message and -3 when the method (3 to 5) needs a 24-bit raster and the raster has fewer bits;
// 0 when it can run.
int RefuseSmoothScale(int bits, int method);
// The message and -3 when a new raster of that size would pass the drawing extent limit; 0 when it fits.
int RefuseOversizedRaster(double width, double height);
// The 4 x 4 kernels of methods 3 to 5 at t.
[[nodiscard]] float ScaleKernel(int method, float t);

// Reverses the order of the rows (vertical) or every row left to right (horizontal) in place; the
// mirrors are undoable, so the caller files the undo step first.
int MirrorRasterVertically();
int MirrorRasterHorizontally();

// Crop: the raster becomes the rectangle (inclusive pixels, limited to the image), after an undo
// step that holds the whole former image, so that UnDo brings back the old size and pixels. A
// 24-bit raster with a table becomes plain first. 0; -1 without a raster or with a rectangle off
// the image; -2 or -4 when the undo step could not be made; -3 when the new raster cannot be made
// (the raster as it was in every failure).
int CropRasterImage(int left, int top, int right, int bottom);
// A white border of that many pixels on every side, same depth and table; 0 (also for 0 or less),
// -1 without a raster, -2 or -3 when memory runs out (the raster as it was).
int AddRasterBorder(int border);

void ResetRasterTransformState();
