// The warp by control points: two second-order polynomials fitted by least squares to the enabled
// control points (from where a pixel should be to where it is now), and the raster resampled
// through them from the whole-image copy in the EditBuffer.
#pragma once

#include <array>
#include <optional>
#include <vector>

// A row-major matrix of doubles.
struct WarpMatrix {
    int Rows = 0;
    int Columns = 0;
    std::vector<double> Values;
    [[nodiscard]] double& At(int r, int c) { return Values[size_t(r) * size_t(Columns) + size_t(c)]; }
    [[nodiscard]] double At(int r, int c) const { return Values[size_t(r) * size_t(Columns) + size_t(c)]; }
};

// 1 when -0.00001 <= x <= 0.00001.
[[nodiscard]] int IsNearZero(double x);
// Each shows its message (caption "Warp Error") and gives nothing when it fails.
[[nodiscard]] std::optional<WarpMatrix> NewWarpMatrix(int rows, int columns, const char* failure);
[[nodiscard]] std::optional<WarpMatrix> TransposeMatrix(const WarpMatrix& m);
[[nodiscard]] std::optional<WarpMatrix> MultiplyMatrices(const WarpMatrix& a, const WarpMatrix& b);
// Gauss-Jordan elimination with partial pivoting; a matrix that cannot be inverted gives
// "Cannot resolve Warp for selected Control Points." / "Please make changes and try again.".
[[nodiscard]] std::optional<WarpMatrix> InvertMatrix(const WarpMatrix& m);

// The fitted mapping from a target pixel (x, y) to its source: c0 + c1 x + c2 y + c3 x^2 + c4 xy + c5 y^2.
struct WarpCoefficients {
    std::array<double, 6> X{};
    std::array<double, 6> Y{};
};
[[nodiscard]] double EvaluateWarp(const std::array<double, 6>& c, double x, double y);

// Fits the enabled control points; nothing after the message when they cannot give a mapping
// (fewer than six, or placed so that the mapping is not determined).
[[nodiscard]] std::optional<WarpCoefficients> FitWarp();

// Resamples the raster inside ViewRect from the EditBuffer (which must hold the whole image) and
// stores each control point's error. 0, or -1 after a message (the raster unchanged).
int RunWarp();
