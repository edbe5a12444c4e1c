// Node position refinement: branch following in the work copy, line fits, pairing and the
// intersection that becomes the node's end move.
#include "vectorize/tracking/node_refinement.h"

#include "core/geometry/primitives.h"
#include "core/settings/state.h"
#include "vectorize/tracking/move_tables.h"
#include "vectorize/tracking/path_reduction.h"
#include "vectorize/tracking/path_tracking.h"
#include "vectorize/tracking/tracking_pixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

using tracking_detail::Region;

namespace {

// Finds where the lines meeting at a node really cross and records that point as the node's end
// move. RefineNodePosition follows each ink branch away from the node, rebuilds its points, cuts
// it at a sharp corner and fits a line to what remains. Nearly opposite lines are then joined into
// one, and the crossings of the surviving lines give the target. FollowBranch must run before the
// points are built, and CutBranchAtCorner before the fit. The corner cut borrows scratch records
// of the shared step table, so its contents must not be needed across a call.
constexpr int kBranchPoints = 12;
constexpr int kNoJunction = 99;

// code[i] is the step that leads to points[i]: code[0] goes from the node to points[0], code[1]
// from points[0] to points[1]. The walk fills the codes only; RefineNodePosition turns them into
// points, and lastPoint stays -1 until then.
struct Branch {
    int code[kBranchPoints + 1] = {};
    int codeCount = 0;
    int junctionCode = -1; // the point (and code) whose step reached a junction, -1 none
    PointD points[kBranchPoints];
    int lastPoint = -1;
    int junctionIndex = kNoJunction;
};

// End a is the used point nearest the node and b the farthest, so the angle, taken from b to a,
// points towards the node. Once two lines are paired, a and b are instead the far ends of the two
// branches.
struct FittedLine {
    int first = 0, last = 0; // used point range of its branch
    int branch = 0;
    double intercept = 0.0, slope = 0.0;
    PointD a, b;
    double angle = 0.0;
    int status = 0; // 0 free, 1 paired, 99 absorbed
};

double Degrees360(double dy, double dx) {
    double a = std::atan2(dy, dx) * RadiansToDegrees;
    if (a < 0) a += 360.0;
    return a;
}

// Ends A and B of a fitted line at x of the given points, and its angle.
void PlaceLineEnds(FittedLine& line, PointD a, PointD b, double horizontalLimit, bool atan2Angle) {
    line.a = a;
    line.b = b;
    const double s = line.slope;
    // The markers of FitLeastSquaresLine carry the direction in their sign. A branch running from
    // y 1 to y 4 gets -5.5 and so 270, which is what atan2 gives for a.y - b.y = -3. For these
    // near-axis slopes the ends stay on real points, because y = slope * x + intercept says little
    // about a vertical line.
    if (std::fabs(s) >= 5.5) {
        line.angle = s >= 0 ? 90.0 : 270.0;
    } else if (std::fabs(s) <= horizontalLimit) {
        line.angle = s >= 0 ? 0.0 : 180.0;
    } else {
        const double c = std::trunc(line.intercept);
        line.a.y = s * a.x + c;
        line.b.y = s * b.x + c;
        line.angle = Degrees360(line.a.y - line.b.y, line.a.x - line.b.x);
    }
    if (atan2Angle) line.angle = Degrees360(line.a.y - line.b.y, line.a.x - line.b.x);
}

void FollowBranch(const Region& view, const uint8_t* bits, const PixelTestTable& test, int nodeX, int nodeY,
                  int firstCode, const bool firstPixel[8], Branch& branch) {
    branch.code[0] = firstCode;
    branch.codeCount = 1;
    int px = nodeX, py = nodeY;
    int cx = nodeX + NeighbourOffsets[firstCode][0];
    int cy = nodeY + NeighbourOffsets[firstCode][1];
    for (int step = 0; step < kBranchPoints; ++step) {
        int count = 0;
        int next = -1;
        int ink[kDirectionCount];
        (void)tracking_detail::NeighbourInk(view, cx, cy, bits, test, ink);
        for (int d = 0; d < kDirectionCount; ++d) {
            const int nx = cx + NeighbourOffsets[d][0];
            const int ny = cy + NeighbourOffsets[d][1];
            if (!ink[d]) continue;
            // The first pixels of other branches may touch this one right beside the node. They
            // are left out here, otherwise a plain crossing would look like a junction one step
            // out.
            if (step == 0) {
                const int ox = nx - nodeX, oy = ny - nodeY;
                bool isFirst = false;
                for (int e = 0; e < kDirectionCount; ++e)
                    if (firstPixel[e] && NeighbourOffsets[e][0] == ox && NeighbourOffsets[e][1] == oy)
                        isFirst = true;
                if (isFirst) continue;
            }
            ++count;
            if (next < 0 && !(nx == px && ny == py)) next = d;
        }
        // One neighbour is the pixel just left and one the way on, so a third means the line forks
        // here. The walk stops with this point as its last, which later makes lastPoint equal to
        // junctionCode.
        if (count > 2) {
            branch.junctionCode = step;
            return;
        }
        // The last round returns before another code is stored, so codeCount never passes
        // kBranchPoints and points[] has room for every code.
        if (count == 1 || next < 0 || step == kBranchPoints - 1) return;
        branch.code[branch.codeCount++] = next;
        px = cx;
        py = cy;
        cx += NeighbourOffsets[next][0];
        cy += NeighbourOffsets[next][1];
    }
}

bool SamePoint(PointD p, int x, int y) {
    return p.x == x && p.y == y;
}

// The corner cut of one branch through the scratch records of the step table.
void CutBranchAtCorner(Branch& br) {
    PathStep* s = PathTracking.PathStepTable;
    const int base = PathStepScratchFirst;
    // The zero-length record in front is dropped again by CollapseEqualSteps as soon as the branch
    // has a second point.
    SetPathRecord(base, int(br.points[0].x), int(br.points[0].y), int(br.points[0].x), int(br.points[0].y));
    for (int m = 1; m <= br.lastPoint; ++m)
        SetPathRecord(base + m, int(br.points[m - 1].x), int(br.points[m - 1].y), int(br.points[m].x),
                      int(br.points[m].y));
    int first = base;
    int last = base + br.lastPoint;
    CollapseEqualSteps(first, last);
    CompactPathRecords(&first, &last);
    MarkPathCorners(first, last, 6, 2);
    for (int r = first; r <= last; ++r) {
        if (s[r].keep != 1) continue;
        // Both angles point back towards the node: a1 from the marked record to the branch start,
        // a2 from the branch end to the end of the marked record. Only the first marked record is
        // judged; if its angles differ by less than 70 the branch is left whole.
        const double a1 = Degrees360(s[first].y1 - s[r].y1, s[first].x1 - s[r].x1);
        const double a2 = Degrees360(s[r].y2 - s[last].y2, s[r].x2 - s[last].x2);
        if (std::fabs(a2 - a1) < 70.0) return;
        for (int m = 0; m <= br.lastPoint - 1; ++m) {
            if (!SamePoint(br.points[m], s[r].x1, s[r].y1)) continue;
            br.junctionIndex = kNoJunction;
            // code[m] is the step that led into the corner, so repeating it runs the branch one
            // pixel straight on past the corner instead of round it. The junction is forgotten,
            // since it lay on the part cut off or at its edge.
            br.points[m + 1].x = br.points[m].x + NeighbourOffsets[br.code[m]][0];
            br.points[m + 1].y = br.points[m].y + NeighbourOffsets[br.code[m]][1];
            br.lastPoint = m + 1;
            return;
        }
    }
}

} // namespace

void FitLeastSquaresLine(int first, int last, const PointD* points, double* intercept, double* slope) {
    *intercept = 0.0;
    *slope = 0.0;
    if (last < first) return;
    double n = 0, sx = 0, sy = 0, sxy = 0, sxx = 0;
    double minX = points[first].x, maxX = minX, minY = points[first].y, maxY = minY;
    for (int i = first; i <= last; ++i) {
        const PointD p = points[i];
        n += 1;
        sx += p.x;
        sy += p.y;
        sxy += p.x * p.y;
        sxx += p.x * p.x;
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // The determinant is zero for a single point or when all x are equal. Slope and intercept then
    // stay 0 until the vertical marker below replaces the slope.
    const double d = n * sxx - sx * sx;
    if (d != 0) {
        *slope = (n * sxy - sx * sy) / d;
        *intercept = (sxx * sy - sx * sxy) / d;
    }
    const int count = last - first + 1;
    const PointD p0 = points[first];
    const PointD pn = points[last];
    bool vertical = false;
    bool horizontal = false;
    auto allNear = [&](bool useX) {
        const double mean = (useX ? sx : sy) / n;
        for (int i = first; i <= last; ++i)
            if (std::fabs((useX ? points[i].x : points[i].y) - mean) >= 1.0) return false;
        return true;
    };
    if (count == 2 && p0.x == pn.x) {
        vertical = true;
    } else if (count == 2 && p0.y == pn.y) {
        horizontal = true;
    } else {
        // Short ranges count as axis-parallel when each point lies less than 1 from the mean, long
        // ones when the whole spread is at most 2. With x = 3, 3, 4, 4 the mean is 3.5 and the
        // line is vertical; with x = 1, 2, 3 the outer points are exactly 1 away, so a three-point
        // diagonal keeps its fitted slope. Vertical is tested first and wins.
        const double spreadX = maxX - minX;
        const double spreadY = maxY - minY;
        if (((count < 8 || spreadX > 2) && allNear(true)) || (count >= 8 && spreadX <= 2))
            vertical = true;
        else if (((count < 8 || spreadY > 2) && allNear(false)) || (count >= 8 && spreadY <= 2))
            horizontal = true;
    }
    // Only the slope is replaced; the intercept keeps its least-squares value and means nothing
    // for a vertical line.
    if (vertical) *slope = p0.y <= pn.y ? -5.5 : 5.5;
    if (horizontal) *slope = p0.x <= pn.x ? -0.001 : 0.001;
}

int RefineNodePosition(int x, int y, const PixelTestTable& test) {
    if (VectorizationType.Sketch) return 0;
    PathTrackingState& t = PathTracking;
    int savedFlags[kDirectionCount];
    std::memcpy(savedFlags, t.NeighbourFlags, sizeof savedFlags);
    const int savedCount = t.NeighbourCount;
    // Each return from here on goes through this, so the tracker finds its neighbour flags as it
    // left them. A result of 0 does not tell whether a move was recorded.
    auto restore = [&](int result) {
        std::memcpy(t.NeighbourFlags, savedFlags, sizeof savedFlags);
        t.NeighbourCount = savedCount;
        return result;
    };

    const Region view = tracking_detail::ClippedView();
    // The tracker erases pixels from RasterBits as it goes but not from the work copy, where
    // branches already tracked can still be followed.
    const uint8_t* bits =
        VectorizeBuffers.RasterWorkCopy ? VectorizeBuffers.RasterWorkCopy : WorkingRaster.RasterBits;
    if (bits == nullptr) return restore(-1);

    bool firstPixel[8] = {};
    int ink[kDirectionCount];
    const int neighbours = tracking_detail::NeighbourInk(view, x, y, bits, test, ink);
    for (int d = 0; d < kDirectionCount; ++d)
        firstPixel[d] = ink[d] != 0;
    if (neighbours == 0) return restore(-1);

    std::array<Branch, 8> branches;
    int branchCount = 0;
    for (int d = 0; d < kDirectionCount; ++d)
        if (firstPixel[d])
            FollowBranch(view, bits, test, x, y, d, firstPixel, branches[size_t(branchCount++)]);

    std::vector<PointD> junctions;
    std::array<FittedLine, 8> lines;
    int lineCount = 0;
    double minJunction = 99.0;
    const PointD node{double(x), double(y)};
    for (int bi = 0; bi < branchCount; ++bi) {
        Branch& br = branches[size_t(bi)];
        PointD p{x + double(NeighbourOffsets[br.code[0]][0]), y + double(NeighbourOffsets[br.code[0]][1])};
        br.points[0] = p;
        br.lastPoint = 0;
        if (br.junctionCode == 0) br.junctionIndex = 0;
        for (int m = 1; m < br.codeCount && m < kBranchPoints; ++m) {
            p.x += NeighbourOffsets[br.code[m]][0];
            p.y += NeighbourOffsets[br.code[m]][1];
            br.points[m] = p;
            br.lastPoint = m;
        }
        if (br.junctionCode > 0) br.junctionIndex = std::min(br.junctionCode, br.lastPoint);

        CutBranchAtCorner(br);

        int relevant = -1;
        // A junction on the first pixel is collected for the midpoint rule, one at index 1 leaves
        // too little to fit, and from index 2 on the line is fitted up to it. Without a junction
        // at least four points are needed.
        if (br.junctionIndex < kNoJunction) {
            const double dist = GetPointDistance(&node, &br.points[br.lastPoint]);
            minJunction = std::min(minJunction, dist);
            if (br.junctionIndex == 0)
                junctions.push_back(br.points[0]);
            else if (br.junctionIndex >= 2)
                relevant = br.junctionIndex;
        } else if (br.lastPoint >= 3) {
            relevant = br.lastPoint;
        }
        if (relevant < 0) continue;
        FittedLine& line = lines[size_t(lineCount++)];
        line.branch = bi;
        // Longer branches drop two points at each end, where a line tends to bend into its node or
        // junction. With relevant 7 the fit uses points 2 to 5, with relevant 4 it uses 0 to 4.
        if (relevant >= 5) {
            line.first = 2;
            line.last = relevant - 2;
        } else {
            line.first = 0;
            line.last = relevant;
        }
        FitLeastSquaresLine(line.first, line.last, br.points, &line.intercept, &line.slope);
    }

    // With junction pixels on exactly two sides the node goes midway between them and the fitted
    // lines are ignored: (10,10) and (12,10) give (11,10).
    if (junctions.size() == 2) {
        const PointD a = junctions[0], b = junctions[1];
        const double tx = a.x != b.x ? a.x + (b.x - a.x) / 2 : a.x;
        const double ty = a.y != b.y ? a.y + (b.y - a.y) / 2 : a.y;
        (void)AddPathEndMove(x, y, RoundHalfAway(tx), RoundHalfAway(ty));
        return restore(0);
    }
    if (lineCount < 2) return restore(0);

    for (int i = 0; i < lineCount; ++i) {
        FittedLine& line = lines[size_t(i)];
        const Branch& br = branches[size_t(line.branch)];
        PlaceLineEnds(line, br.points[line.first], br.points[line.last], 0.001, false);
    }

    // Each pass joins the free pair whose angles come closest to 180 apart, so a crossing of two
    // lines can end up as two through lines. Angles 10 and 180 give -170, wrapped to 190, a
    // deviation of 10, well inside the limit of 34.
    for (int pass = 0; pass < 2; ++pass) {
        int bestI = -1, bestJ = -1;
        double bestDeviation = 1e300;
        for (int i = 0; i < lineCount; ++i) {
            if (lines[size_t(i)].status != 0) continue;
            for (int j = i + 1; j < lineCount; ++j) {
                if (lines[size_t(j)].status != 0) continue;
                double diff = std::fmod(lines[size_t(i)].angle - lines[size_t(j)].angle, 360.0);
                if (diff < 0) diff += 360.0;
                const double deviation = std::fabs(diff - 180.0);
                if (deviation < bestDeviation) {
                    bestDeviation = deviation;
                    bestI = i;
                    bestJ = j;
                }
            }
        }
        if (bestI < 0 || bestDeviation > 34.0) continue;
        FittedLine& li = lines[size_t(bestI)];
        FittedLine& lj = lines[size_t(bestJ)];
        const Branch& bi = branches[size_t(li.branch)];
        const Branch& bj = branches[size_t(lj.branch)];
        std::vector<PointD> joined;
        for (int k = li.first; k <= li.last; ++k)
            joined.push_back(bi.points[k]);
        for (int k = lj.first; k <= lj.last; ++k)
            joined.push_back(bj.points[k]);
        FitLeastSquaresLine(0, int(joined.size()) - 1, joined.data(), &li.intercept, &li.slope);
        PlaceLineEnds(li, bi.points[li.last], bj.points[lj.last], 0.01, true);
        // The first line now stands for both branches. Status 99 takes the other out of the
        // crossings, where it would otherwise meet its own partner.
        li.status = 1;
        lj.status = 99;
    }

    std::vector<PointD> crossings;
    for (int i = 0; i < lineCount; ++i) {
        const FittedLine& li = lines[size_t(i)];
        if (li.status == 99) continue;
        for (int j = i + 1; j < lineCount; ++j) {
            const FittedLine& lj = lines[size_t(j)];
            if (lj.status == 99) continue;
            // Each line is written as a * x + b * y = c. Scaling the first by r2 removes y and by
            // r1 removes x, and the 1e-7 terms keep a zero divisor out. A horizontal line through
            // y 5 and a vertical one through x 3 give r2 = 0 and px = 24 / 8 = 3. Nearly parallel
            // lines cross far away and fall to the limit of 12.
            const double ai = li.a.y - li.b.y, bi = li.b.x - li.a.x, ci = ai * li.a.x + bi * li.a.y;
            const double aj = lj.a.y - lj.b.y, bj = lj.b.x - lj.a.x, cj = aj * lj.a.x + bj * lj.a.y;
            const double r1 = aj / (ai + 1e-7);
            const double r2 = bj / (bi + 1e-7);
            const double px = (ci * r2 - cj) / (ai * r2 - aj + 1e-7);
            const double py = (ci * r1 - cj) / (bi * r1 - bj + 1e-7);
            if (std::isfinite(px) && std::isfinite(py) && std::fabs(px - x) <= 12.0 &&
                std::fabs(py - y) <= 12.0)
                crossings.push_back({px, py});
        }
    }
    if (crossings.empty()) return restore(0);
    if (crossings.size() == 1) {
        // The crossing may lie at most 1.5 beyond the nearest junction, so the node is not pulled
        // past it. With no junction the 99 set at the start leaves the limit of 12 to decide.
        if (GetPointDistance(&crossings[0], &node) <= minJunction + 1.5)
            (void)AddPathEndMove(x, y, RoundHalfAway(crossings[0].x), RoundHalfAway(crossings[0].y));
        return restore(0);
    }
    PointD mean;
    for (const PointD& c : crossings) {
        mean.x += c.x;
        mean.y += c.y;
    }
    mean.x /= double(crossings.size());
    mean.y /= double(crossings.size());
    for (const PointD& c : crossings)
        if (RoundHalfAway(c.x) - RoundHalfAway(mean.x) > 2 || RoundHalfAway(c.y) - RoundHalfAway(mean.y) > 2)
            return restore(0);
    if (GetPointDistance(&crossings[0], &node) > minJunction + 1.5) return restore(0);
    // A coordinate on which two crossings agree after rounding is preferred to the mean: x values
    // of 10, 10 and 12 give 10, where the mean 10.67 would round to 11. If several pairs agree,
    // the last one decides.
    PointD target = mean;
    for (size_t i = 0; i < crossings.size(); ++i)
        for (size_t j = i + 1; j < crossings.size(); ++j) {
            if (RoundHalfAway(crossings[i].x) == RoundHalfAway(crossings[j].x)) target.x = crossings[i].x;
            if (RoundHalfAway(crossings[i].y) == RoundHalfAway(crossings[j].y)) target.y = crossings[i].y;
        }
    (void)AddPathEndMove(x, y, RoundHalfAway(target.x), RoundHalfAway(target.y));
    return restore(0);
}
