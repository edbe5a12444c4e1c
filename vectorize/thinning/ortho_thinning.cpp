// Orthogonal thinning, run by run along rows, columns and both diagonals.
#include "vectorize/thinning/ortho_thinning.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "services/services.h"
#include "vectorize/tracking/state.h"

#include <cstdint>

namespace {

// Peels strokes by deleting the end pixels of straight ink runs directly in the working raster.
// ThinRasterOrtho starts one TrimLine walk for each line of the clipped view, phase by phase, and
// TrimLine finds the runs and puts both ends to Deletable. The tests read the raster as it stands,
// so a deletion counts at once for later lines, phases and passes, and the visiting order shapes
// the result. Area bounds are inclusive, and a run stops at them because beyond them nothing reads
// as ink.
struct Area {
    int left, top, right, bottom;
    [[nodiscard]] bool Inside(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    [[nodiscard]] bool Ink(int x, int y) const {
        return Inside(x, y) && TestRasterPixel(x, y, WorkingRaster.RasterBits) == 1;
    }
    [[nodiscard]] bool Paper(int x, int y) const { return !Ink(x, y); }
};

void Delete(int x, int y) {
    ClearRasterPixel(x, y, WorkingRaster.RasterBits);
}

// Whether the run's first (first = true) or last pixel (x, y) may go in phase `phase`.
bool Deletable(const Area& a, int phase, bool first, int x, int y, int d) {
    // The test for a last pixel is the one for a first pixel turned half round. The paper tests
    // want the end exposed; the ink tests want more stroke beside the run, so a lone one-pixel
    // line keeps its ends.
    switch (phase) {
    // With d = 1, a solid block 4 wide and 3 high loses its left and right columns in one sweep:
    // the top corners go first, which gives the pixels below them the paper neighbour they need.
    case 1:
        if (first)
            return a.Paper(x - 1, y - 1) && a.Paper(x - 1, y + 1) && (a.Ink(x + d, y - 1) || a.Ink(x + d, y + 1)) &&
                   (a.Ink(x + 1, y + d) || a.Ink(x + 1, y - d)) && (a.Paper(x, y - 1) || a.Paper(x, y + 1));
        return a.Paper(x + 1, y - 1) && a.Paper(x + 1, y + 1) && (a.Ink(x - d, y - 1) || a.Ink(x - d, y + 1)) &&
               (a.Ink(x - 1, y + d) || a.Ink(x - 1, y - d)) && (a.Paper(x, y - 1) || a.Paper(x, y + 1));
    // Case 1 with x and y exchanged, for runs going down a column.
    case 2:
        if (first)
            return a.Paper(x - 1, y - 1) && a.Paper(x + 1, y - 1) && (a.Ink(x - 1, y + d) || a.Ink(x + 1, y + d)) &&
                   (a.Ink(x + d, y + 1) || a.Ink(x - d, y + 1)) && (a.Paper(x - 1, y) || a.Paper(x + 1, y));
        return a.Paper(x - 1, y + 1) && a.Paper(x + 1, y + 1) && (a.Ink(x - 1, y - d) || a.Ink(x + 1, y - d)) &&
               (a.Ink(x + d, y - 1) || a.Ink(x - d, y - 1)) && (a.Paper(x - 1, y) || a.Paper(x + 1, y));
    // Runs going down and right; the default case mirrors this in x for runs going down and left.
    case 3:
        if (first) return a.Paper(x - 1, y) && a.Paper(x, y - 1) && (a.Ink(x + d, y) || a.Ink(x, y + d));
        return a.Paper(x + 1, y) && a.Paper(x, y + 1) && (a.Ink(x - d, y) || a.Ink(x, y - d));
    default:
        if (first) return a.Paper(x + 1, y) && a.Paper(x, y - 1) && (a.Ink(x - d, y) || a.Ink(x, y + d));
        return a.Paper(x - 1, y) && a.Paper(x, y + 1) && (a.Ink(x + d, y) || a.Ink(x, y - d));
    }
}

// Walks one line from (x, y) in direction (dx, dy) to the area's edge, trimming each run's ends.
// True when it deleted a pixel.
bool TrimLine(const Area& a, int phase, int x, int y, int dx, int dy, int d) {
    bool deleted = false;
    while (a.Inside(x, y)) {
        if (!a.Ink(x, y)) {
            x += dx;
            y += dy;
            continue;
        }
        int sx = x, sy = y;
        int ex = x, ey = y;
        int length = 1;
        while (a.Ink(ex + dx, ey + dy)) {
            ex += dx;
            ey += dy;
            ++length;
        }
        const int nextX = ex + dx, nextY = ey + dy;
        if (length > d && Deletable(a, phase, true, sx, sy, d)) {
            Delete(sx, sy);
            deleted = true;
            // The second end is judged on the shortened run: with d = 2, a run of 3 can lose only
            // one end, while a run of 4 can lose both and keep 2.
            --length;
            sx += dx;
            sy += dy;
        }
        if (length > d && Deletable(a, phase, false, ex, ey, d)) {
            Delete(ex, ey);
            deleted = true;
        }
        x = nextX;
        y = nextY;
    }
    return deleted;
}

} // namespace

void ThinRasterOrtho(platform::ui::WindowHandle /*window*/, platform::gdi::DcHandle /*hdc*/, int passes, int d) {
    const platform::gdi::Rect v = ClippedViewRect();
    const Area a{v.left, v.top, v.right, v.bottom};
    const int64_t span = 3 * ((int64_t(v.right) - v.left) + (int64_t(v.bottom) - v.top)) + 10;
    // About a tenth of the lines walked in a full pass: a 100 by 50 view has 448 lines and gives
    // 454 / 10 = 45. The minimum of 1 keeps the modulo in progress defined.
    const int step = int(span / 10 > 0 ? span / 10 : 1);
    PathTracking.RowsPerProgressStep = unsigned(step);
    const bool empty = v.right < v.left || v.bottom < v.top;
    // A phase that deletes nothing in a pass stays off for the remaining passes, even if another
    // phase deletes pixels afterwards.
    bool phaseOn[4] = {true, true, true, true};
    auto progress = [step](int index) {
        if (index % step == 0) ShowProgressStep(1);
    };
    for (int pass = 1; pass <= passes && !empty; ++pass) {
        if (PollEscapeKey() == 1) break;
        FormatMessage("%s %2d %s %2d ..  ", "Image Pass", pass, "of", passes);
        ShowStatusMessage(Shell.MessageBuffer);
        if (phaseOn[0]) {
            phaseOn[0] = false;
            ShowProgressStep(0);
            ShowProgressStep(1);
            for (int y = a.top; y <= a.bottom; ++y) {
                progress(y);
                if (TrimLine(a, 1, a.left, y, 1, 0, d)) phaseOn[0] = true;
            }
        }
        if (phaseOn[1]) {
            phaseOn[1] = false;
            for (int x = a.left; x <= a.right; ++x) {
                progress(x);
                if (TrimLine(a, 2, x, a.top, 0, 1, d)) phaseOn[1] = true;
            }
        }
        if (phaseOn[2]) {
            phaseOn[2] = false;
            for (int x = a.left; x <= a.right; ++x) {
                progress(x);
                if (TrimLine(a, 3, x, a.top, 1, 1, d)) phaseOn[2] = true;
            }
            // Starts one row down because the diagonal through the top left corner was already
            // walked from the top edge; a second walk could trim it twice in a pass.
            for (int y = a.top + 1; y <= a.bottom; ++y) {
                progress(y);
                if (TrimLine(a, 3, a.left, y, 1, 1, d)) phaseOn[2] = true;
            }
        }
        if (phaseOn[3]) {
            phaseOn[3] = false;
            for (int x = a.right; x >= a.left; --x) {
                progress(x);
                if (TrimLine(a, 4, x, a.top, -1, 1, d)) phaseOn[3] = true;
            }
            // The top right corner's diagonal was likewise covered by the loop above.
            for (int y = a.top + 1; y <= a.bottom; ++y) {
                progress(y);
                if (TrimLine(a, 4, a.right, y, -1, 1, d)) phaseOn[3] = true;
            }
        }
    }
    ShowProgressStep(2);
    ShowProgressStep(0);
}
