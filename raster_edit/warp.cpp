// Least-squares fit of the warp polynomials and the nearest-pixel resampling through them.
#include "raster_edit/warp.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/raster/working_raster.h"
#include "platform/gdi/gdi.h"
#include "platform/system/memory.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_image.h"
#include "raster_edit/warp_control_points.h"
#include "services/services.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Moves the pixels of the working raster through a mapping fitted to the control points. FitWarp
// turns the enabled rows into normal equations and solves them with the matrix functions, which
// show a message and hand an empty optional up the chain when they fail. RunWarp then walks the
// target pixels, asks EvaluateWarp where each one comes from and copies that pixel from the
// EditBuffer. The EditBuffer has to hold the unwarped image before RunWarp starts, because the
// raster is overwritten during the walk. The points' residuals are stored last.
constexpr const char* WarpCaption = "Warp Error";

void Complain(const std::string& text) {
    (void)ShowMessage(text, WarpCaption);
}

void Unsolvable() {
    Complain(std::string(FormatMessage("%s\n%s\n", "Cannot resolve Warp for selected Control Points.",
                                       "Please make changes and try again.")));
}

// A source coordinate as a pixel: truncated toward zero. The fit's own rounding leaves a value
// meant to be whole a hair below it (an identity fit gives 9.9999999997 for 10); such a value
// counts as the whole number, so identity points leave the image as it was.
bool ToPixel(double v, int low, int high, int& out) {
    // The range is tested before the conversion to int, which is undefined for a double too large
    // for an int. The margin of one on each side lets through values that truncation can still
    // bring into range, such as -0.4 giving 0.
    if (!(v > double(low) - 1.0 && v < double(high) + 1.0)) return false; // also rules out NaN
    const double nearest = std::round(v);
    // Positive values a hair above a whole number need no such help, since truncation already
    // takes them down to it.
    if (nearest - v > 0 && nearest - v < 1e-6) v = nearest;
    const int p = int(std::trunc(v));
    // The margin also admits values that end outside: with low at 5, 4.5 passes the first test,
    // truncates to 4 and is refused here.
    if (p < low || p > high) return false;
    out = p;
    return true;
}

} // namespace

int IsNearZero(double x) {
    return x >= -0.00001 && x <= 0.00001 ? 1 : 0;
}

// The cells start at zero, which InvertMatrix relies on for the right half of its work matrix. The
// caller passes the failure text, so the message can say which matrix found no room.
std::optional<WarpMatrix> NewWarpMatrix(int rows, int columns, const char* failure) {
    WarpMatrix m;
    if (!platform::system::TryAllocate([&] { m.Values.assign(size_t(rows) * size_t(columns), 0.0); })) {
        Complain(failure);
        return std::nullopt;
    }
    m.Rows = rows;
    m.Columns = columns;
    return m;
}

std::optional<WarpMatrix> TransposeMatrix(const WarpMatrix& m) {
    auto t = NewWarpMatrix(m.Columns, m.Rows, "Problem allocating space for Transposition Matrix.\n");
    if (!t) return std::nullopt;
    for (int r = 0; r < m.Rows; ++r)
        for (int c = 0; c < m.Columns; ++c)
            t->At(c, r) = m.At(r, c);
    return t;
}

// The product has a's rows and b's columns. In FitWarp a 6 x n matrix times an n x 6 one gives 6 x
// 6, so the matrix to invert stays small however many points there are.
std::optional<WarpMatrix> MultiplyMatrices(const WarpMatrix& a, const WarpMatrix& b) {
    if (a.Columns != b.Rows) {
        Complain("Problem with differing dimensions of Factor Matrices\n");
        return std::nullopt;
    }
    auto p = NewWarpMatrix(a.Rows, b.Columns, "Problem allocating space for Product Matrix.\n");
    if (!p) return std::nullopt;
    for (int r = 0; r < a.Rows; ++r)
        for (int c = 0; c < b.Columns; ++c) {
            double sum = 0;
            for (int k = 0; k < a.Columns; ++k)
                sum += a.At(r, k) * b.At(k, c);
            p->At(r, c) = sum;
        }
    return p;
}

// Sets m beside an identity matrix in a work matrix of n x 2n. The row operations that turn the
// left half into the identity turn the right half into the inverse. m itself is not changed.
std::optional<WarpMatrix> InvertMatrix(const WarpMatrix& m) {
    if (m.Rows != m.Columns) {
        Complain("Matrix for Inversion is not square.\n");
        return std::nullopt;
    }
    const int n = m.Rows;
    auto result = NewWarpMatrix(n, n, "Problem allocating space for Inversion Matrix.\n");
    if (!result) return std::nullopt;
    auto work = NewWarpMatrix(n, 2 * n, "Problem allocating space for Work Matrix.\n");
    if (!work) return std::nullopt;
    double largest = 0;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            work->At(r, c) = m.At(r, c);
            largest = std::max(largest, std::fabs(m.At(r, c)));
        }
        work->At(r, n + r) = 1.0;
    }
    // A pivot below 0.001 cannot be divided by safely; nor can one that is only rounding noise
    // against the matrix's own size (the normal equations of far-away points hold fourth powers
    // of the coordinates, so a singular set never gives a small pivot in absolute terms).
    const double noise = largest * 1e-12;
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
        int best = i;
        for (int r = i + 1; r < n; ++r)
            if (std::fabs(work->At(r, i)) > std::fabs(work->At(best, i))) best = r;
        const double pivot = work->At(best, i);
        // The first test is a negated >= so that a NaN pivot fails it too. With coordinates near
        // 10000 the largest cell is about 1e16 and the noise limit 1e4, so a pivot of 50 is
        // refused although it is far above 0.001.
        if (!(std::fabs(pivot) >= 0.001) || std::fabs(pivot) <= noise) {
            ok = false;
            break;
        }
        // Columns left of i are already zero in both rows, so swapping, scaling and subtracting
        // can start at column i.
        if (best != i)
            for (int c = i; c < 2 * n; ++c)
                std::swap(work->At(i, c), work->At(best, c));
        for (int c = i; c < 2 * n; ++c)
            work->At(i, c) /= pivot;
        // Set outright, as is the zero in the other rows below, so that rounding leaves no residue
        // in a finished column.
        work->At(i, i) = 1.0;
        // Clears the column above the pivot as well as below it, so no back substitution is needed
        // afterwards.
        for (int r = 0; r < n; ++r) {
            if (r == i) continue;
            const double f = work->At(r, i);
            if (f == 0) continue;
            for (int c = i; c < 2 * n; ++c)
                work->At(r, c) -= f * work->At(i, c);
            work->At(r, i) = 0.0;
        }
    }
    if (!ok || IsNearZero(work->At(n - 1, n - 1))) {
        Unsolvable();
        return std::nullopt;
    }
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            result->At(r, c) = work->At(r, n + c);
    return result;
}

// The order of the terms must match the columns that FitWarp fills and its reach table; a change
// to one needs the same change in the others.
double EvaluateWarp(const std::array<double, 6>& c, double x, double y) {
    return c[0] + c[1] * x + c[2] * y + c[3] * x * x + c[4] * x * y + c[5] * y * y;
}

// Computes (AᵀA)⁻¹Aᵀ once and applies it to the source x and source y columns in turn. The targets
// are the input and the sources the result, so RunWarp can look up a source for each target pixel
// and forward mapping's holes do not arise.
std::optional<WarpCoefficients> FitWarp() {
    const auto& t = ControlPoints;
    int n = 0;
    for (int i = 0; i < t.Count; ++i)
        if (t.Rows[i].Number != 0 && t.Rows[i].Enabled != 0) ++n;
    // Six coefficients need six points at least; fewer can only give an arbitrary mapping.
    if (n < 6) {
        Unsolvable();
        return std::nullopt;
    }
    auto a = NewWarpMatrix(n, 6, "Problem allocating space for Matrix.");
    auto bx = NewWarpMatrix(n, 1, "Problem allocating space for Matrix.");
    auto by = NewWarpMatrix(n, 1, "Problem allocating space for Matrix.");
    if (!a || !bx || !by) return std::nullopt;
    int r = 0;
    for (int i = 0; i < t.Count; ++i) {
        const ControlPoint& p = t.Rows[i];
        // This must be the same test as in the count above: n rows were allocated, and r has to
        // end exactly at n.
        if (p.Number == 0 || p.Enabled == 0) continue;
        const double x = p.TargetX, y = p.TargetY;
        // A target of (2, 3) gives the row 1, 2, 3, 4, 6, 9.
        const double row[6] = {1, x, y, x * x, x * y, y * y};
        for (int c = 0; c < 6; ++c)
            a->At(r, c) = row[c];
        bx->At(r, 0) = p.SourceX;
        by->At(r, 0) = p.SourceY;
        ++r;
    }
    auto at = TransposeMatrix(*a);
    if (!at) return std::nullopt;
    auto ata = MultiplyMatrices(*at, *a);
    if (!ata) return std::nullopt;
    // Six points are not enough when they lie on one line or one conic: the columns of A then
    // depend on each other and this matrix is singular, which the pivot test is there to catch.
    auto inverse = InvertMatrix(*ata);
    if (!inverse) return std::nullopt;
    auto p = MultiplyMatrices(*inverse, *at);
    if (!p) return std::nullopt;
    auto cx = MultiplyMatrices(*p, *bx);
    auto cy = cx ? MultiplyMatrices(*p, *by) : std::nullopt;
    if (!cx || !cy) return std::nullopt;
    // A near-zero coefficient is dropped only when its term moves no pixel of the image or of the
    // points by more than a tenth: a second-order term of 5e-6 is near zero by itself, yet moves
    // x = 10000 by 500 pixels.
    double reachX = std::fabs(double(WorkingRaster.BitMapInfo.bmiHeader.biWidth));
    // A DIB height may be negative for rows stored top first, hence the absolute value.
    double reachY = std::fabs(double(WorkingRaster.BitMapInfo.bmiHeader.biHeight));
    for (int i = 0; i < t.Count; ++i) {
        const ControlPoint& p = t.Rows[i];
        if (p.Number == 0 || p.Enabled == 0) continue;
        reachX = std::max(reachX, std::fabs(p.TargetX));
        reachY = std::max(reachY, std::fabs(p.TargetY));
    }
    const double reach[6] = {1.0, reachX, reachY, reachX * reachX, reachX * reachY, reachY * reachY};
    // On a raster 10000 wide, with no point further out, 5e-6 as the factor of x shifts at most
    // 0.05 pixel and becomes 0.
    const auto kept = [&](double v, int c) { return IsNearZero(v) && std::fabs(v) * reach[c] <= 0.1 ? 0.0 : v; };
    WarpCoefficients w;
    for (int c = 0; c < 6; ++c) {
        w.X[size_t(c)] = kept(cx->At(c, 0), c);
        w.Y[size_t(c)] = kept(cy->At(c, 0), c);
        // The lambda passes NaN and infinity through unchanged, so they are caught here before
        // they can reach the resampling.
        if (!std::isfinite(w.X[size_t(c)]) || !std::isfinite(w.Y[size_t(c)])) {
            Unsolvable();
            return std::nullopt;
        }
    }
    return w;
}

int RunWarp() {
    const RasterImageView image = WorkingImage(nullptr);
    const RasterBuffer& source = ImageBuffers.EditBuffer;
    // Source rows are read with the raster's own width and depth, so a buffer of another shape
    // would be misread. The refusals all come before the first write to the raster.
    if (image.Rows == nullptr || image.Height <= 0 || !source.Exists() || source.Width() != image.Width ||
        source.Height() != image.Height || source.Bits() != image.Bits || source.stride != image.Stride) {
        Complain("Problem allocating space for Raster Image.");
        return -1;
    }
    const auto fit = FitWarp();
    if (!fit) return -1;
    const platform::gdi::Rect view = ClippedViewRect();
    if (view.right < view.left || view.bottom < view.top) return -1;
    ShowStatusMessage("Warping Image");
    ShowProgressStep(0);
    // A target pixel without a source keeps what it had. With the whole image in view that is 0xFF
    // bytes; with a part in view it is the old picture, because filling whole rows would also wipe
    // pixels outside the view.
    if (view.left == 0 && view.top == 0 && view.right == image.Width - 1 && view.bottom == image.Height - 1)
        std::memset(image.Rows, 0xFF, size_t(image.Stride) * size_t(image.Height));
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    const bool tabled = image.Bits == 24 && WorkingRaster.ColorTable24 == 1 && !table.empty();
    // Gives about ten progress steps: a height of 1000 makes it 101, with steps at rows 0, 101 and
    // so on up to 909 when the whole height is in view.
    const int every = std::max((image.Height + 10) / 10, 1);
    for (int y = view.top; y <= view.bottom; ++y) {
        if (y % every == 0) ShowProgressStep(1);
        uint8_t* row = image.Row(y);
        for (int x = view.left; x <= view.right; ++x) {
            int sx = 0, sy = 0;
            // The limits are those of the view, so a source that lies in the image but outside the
            // view is not used either.
            if (!ToPixel(EvaluateWarp(fit->X, x, y), view.left, view.right, sx)) continue;
            if (!ToPixel(EvaluateWarp(fit->Y, x, y), view.top, view.bottom, sy)) continue;
            uint32_t v = ReadRowPixel(source.RowFromTop(sy), sx, image.Bits);
            if (tabled) {
                // Only colours of the table may stand in such a raster.
                const uint8_t b = uint8_t(v), g = uint8_t(v >> 8), r = uint8_t(v >> 16);
                // A colour found in the table comes back unchanged; one that is missing becomes
                // entry 0.
                int entry = 0;
                for (int e = int(table.size()) - 1; e >= 0; --e)
                    if (table[size_t(e)].rgbBlue == b && table[size_t(e)].rgbGreen == g &&
                        table[size_t(e)].rgbRed == r) {
                        entry = e;
                        break;
                    }
                const auto& q = table[size_t(entry)];
                v = uint32_t(q.rgbBlue) | uint32_t(q.rgbGreen) << 8 | uint32_t(q.rgbRed) << 16;
            }
            WriteRowPixel(row, x, image.Bits, v);
        }
    }
    auto& t = ControlPoints;
    for (int i = 0; i < ControlPointCapacity; ++i) {
        const ControlPoint& p = t.Rows[i];
        // The loop runs over the full capacity, so rows that took no part show 0 instead of the
        // error of an earlier warp.
        if (i >= t.Count || p.Number == 0 || p.Enabled == 0) {
            t.ResidualX[i] = t.ResidualY[i] = 0;
            continue;
        }
        // The error is measured at the whole pixel the target falls in, while the fit used the
        // fraction: under an identity mapping a point at 10.7 is evaluated at 10 and shows -0.7.
        const double x = std::trunc(p.TargetX), y = std::trunc(p.TargetY);
        t.ResidualX[i] = EvaluateWarp(fit->X, x, y) - p.SourceX;
        t.ResidualY[i] = EvaluateWarp(fit->Y, x, y) - p.SourceY;
    }
    ShowProgressStep(0);
    ShowStatusMessage("Completed");
    return 0;
}
