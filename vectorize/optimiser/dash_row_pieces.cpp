// A row at its end: refused, leaving its segments as they were, or reduced to the pieces that replace it.
#include "vectorize/optimiser/dash_finder.h"

#include "vectorize/tracking/move_tables.h"
#include "vectorize/tracking/path_reduction.h"
#include "vectorize/tracking/state.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace dash_rows {

// Settles a grown row: its path steps are reduced in place, and the m pieces left overwrite the
// first m members, while the other members stay dropped, as Take left them.
void DashFinder::Close(const std::vector<Member>& row, int isolated, bool secondIsolated, int dots,
                       double startX, double startY, int end) {
    PathStep& after = PathTracking.PathStepTable[PathTracking.PathStepCount + 1];
    after.x1 = after.y1 = after.x2 = after.y2 = 0;
    after.runX = after.runY = 0;
    const int n = int(row.size());
    // Take drops kinds only from the third member on, so nothing needs restoring here.
    if (n <= 2) return;
    // A refused row leaves its segments as they were.
    auto refuse = [&] {
        for (const Member& m : row) {
            SetKind(m.point, m.kind);
            SetKind(m.partner, m.kind);
        }
    };
    // The factor lies just above a third, so exactly a third is refused: 3 members need 2
    // isolated, 6 need 3.
    if ((n == 3 && !secondIsolated) || isolated < n * 0.33333334) {
        refuse();
        return;
    }
    MoveTables.PathEndMoveCount = 0;
    InvalidatePathEndMoveIndex();
    if (PathTracking.PathStepCount > 1) FinishTrackedPath(0, 0);
    const int m = PathTracking.PathStepCount;
    // The pieces must number at least two fewer than the members: 5 members allow 3 pieces.
    if (m < 1 || m > n - 2) {
        refuse();
        return;
    }
    const double endX = T().x[end], endY = T().y[end];
    // With 6 members the bound is 1.5: 2 dots give 11, 1 gives 10.
    const uint8_t type = dots >= n / 4.0 ? 11 : 10;
    for (int k = 1; k <= m; ++k) {
        const PathStep& step = PathTracking.PathStepTable[k];
        const Member& member = row[size_t(k - 1)];
        // AppendStep rounded the steps' coordinates, so the row's outer ends come from the
        // unrounded points.
        const double x1 = k == 1 ? startX : step.x1, y1 = k == 1 ? startY : step.y1;
        const double x2 = k == m ? endX : step.x2, y2 = k == m ? endY : step.y2;
        const double length = std::hypot(x2 - x1, y2 - y1);
        SetPlace(member.point, x1, y1, length);
        SetPlace(member.partner, x2, y2, length);
        for (int p : {member.point, member.partner}) {
            SetKind(p, 0);
            T().dashType[p] = type;
        }
    }
}

} // namespace dash_rows
