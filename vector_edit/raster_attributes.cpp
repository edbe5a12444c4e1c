/*
 * Walks the raster pixels under each entity and turns what it finds into record attributes. Both
 * passes load the whole drawing, limit PixelAccess.ViewRect to the given rectangle, change the
 * loaded records and write them with one Commit. The walkers of the raster pen call back into
 * MeasureLineWidthAt or VotePixelColor, so UseTheseSamplers must run before a walk. Votes gather
 * in the shared ColorVotes table, which has to be cleared before each entity and is read by Winner
 * afterwards.
 */
#include "vector_edit/raster_attributes.h"

#include "core/geometry/bezier.h"
#include "core/geometry/geometry_types.h"
#include "core/geometry/primitives.h"
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/vector_store/vector_work_file.h"
#include "raster_edit/raster_pen.h"
#include "services/services.h"
#include "vector_edit/record_access.h"
#include "vector_edit/whole_drawing_edit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using vector_edit::WholeDrawingEdit;

// Ordered clockwise on the screen from the upper left: two places on is a right angle, four places
// on the opposite direction. MeasureLineWidthAt relies on this order.
constexpr int kOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};

std::array<int32_t, kColorVoteEntries> ColorVotes{};

// The right and bottom edges count as inside, unlike the usual GDI rectangle.
bool InView(int x, int y) {
    const platform::gdi::Rect& v = PixelAccess.ViewRect;
    return x >= v.left && x <= v.right && y >= v.top && y <= v.bottom;
}

// Counts ink pixels outward from (x, y), without the start pixel, up to the first gap, the view's
// edge or 64 steps. A width from both sides is therefore at most 64 + 64 + 1 = 129.
int CountSide(int x, int y, const uint8_t* bits, int direction) {
    int count = 0;
    for (int step = 1; step <= 64; ++step) {
        const int px = x + kOffsets[direction][0] * step, py = y + kOffsets[direction][1] * step;
        if (!InView(px, py) || TestRasterPixel(px, py, bits) != 1) break;
        ++count;
    }
    return count;
}

// The raster pen's walkers visit the pixels; they sample with this file's measures.
void UseTheseSamplers() {
    RasterPenSamplers.VotePixelColor = VotePixelColor;
    RasterPenSamplers.MeasureLineWidthAt = MeasureLineWidthAt;
}

// The width class of the drawn line under the segment.
int MeasureLine(int x1, int y1, int x2, int y2) {
    return TraceLinePixels(x1, y1, x2, y2, 5) & 0xFFFF;
}

// The same along the arc from the start to the end, counter-clockwise as displayed (the walker's
// way from the end to the start); equal ends measure the whole circle.
int MeasureArc(double cx, double cy, double r, double x1, double y1, double x2, double y2) {
    // Equal ends are passed on as zeros, which ask the walker for the full circle; the circle
    // branches below use this by giving the same start and end.
    if (x1 == x2 && y1 == y2) return TraceArcPixels(cx, cy, r, 0, 0, 0, 0, 5) & 0xFFFF;
    return TraceArcPixels(cx, cy, r, x1, y1, x2, y2, 5) & 0xFFFF;
}

// The last argument is 4 here and 5 when measuring: this walk leaves its result in ColorVotes, not
// in the return value.
void VoteLine(int x1, int y1, int x2, int y2) {
    (void)TraceLinePixels(x1, y1, x2, y2, 4);
}

void VoteArc(double cx, double cy, double r, double x1, double y1, double x2, double y2) {
    if (x1 == x2 && y1 == y2)
        (void)TraceArcPixels(cx, cy, r, 0, 0, 0, 0, 4);
    else
        (void)TraceArcPixels(cx, cy, r, x1, y1, x2, y2, 4);
}

// A Bezier takes two records, a with the start and first control point, b with the second control
// point and the end. Five chords need six points, which is the size of the array.
void BezierChords(const VectorRecord& a, const VectorRecord& b, const std::function<void(PointD, PointD)>& chord) {
    BezierD curve{{{a.x1, a.y1}, {a.x2, a.y2}, {b.x1, b.y1}, {b.x2, b.y2}}};
    PointD points[6];
    CollectBezierChordPoints(&curve, 5, points);
    for (int i = 0; i < 5; ++i)
        chord(points[i], points[i + 1]);
}

// Cuts toward zero, so -2.7 gives -2. The clamp keeps the conversion defined for huge values, and
// two clamped results differ by at most 2,000,000,000, which still fits an int.
int Trunc(double v) {
    if (!std::isfinite(v)) return 0;
    return int(std::clamp(v, -1.0e9, 1.0e9));
}

struct Box {
    int left, top, right, bottom;
};
Box Ordered(int x1, int y1, int x2, int y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// True only when both ends lie beyond the same side. A slanted segment that passes a corner
// outside the box is kept, and the view rectangle then stops its pixels from being sampled.
bool OutsideSegment(const Box& b, int x1, int y1, int x2, int y2) {
    return (y1 < b.top && y2 < b.top) || (y1 > b.bottom && y2 > b.bottom) || (x1 < b.left && x2 < b.left) ||
           (x1 > b.right && x2 > b.right);
}

// Sampling sees only the rectangle: the view rectangle is set to it for the pass.
struct ViewRectScope {
    platform::gdi::Rect kept = PixelAccess.ViewRect;
    explicit ViewRectScope(const Box& b) { PixelAccess.ViewRect = {b.left, b.top, b.right, b.bottom}; }
    ~ViewRectScope() { PixelAccess.ViewRect = kept; }
};

// Gives at most ten steps over the records, one per call of At. With 95 records every is (95 + 10)
// / 10 = 10, so steps come at indexes 10, 20 and so on to 90. The destructor closes the display on
// every way out of the block.
struct Progress {
    int64_t every, given = 0;
    Progress() : every(std::max<int64_t>(1, (int64_t(VectorStore.VectorRecordCount) + 10) / 10)) {
        ShowProgressStep(0);
        ShowProgressStep(1);
    }
    void At(size_t i) {
        if (int64_t(i) / every > given && given < 10) ShowProgressStep(1), ++given;
    }
    ~Progress() {
        ShowProgressStep(2);
        ShowProgressStep(0);
    }
};

int TableCount() {
    return int(WorkingRaster.BitMapInfo.bmiColors.size());
}

// The winner among the entries but the last (the paper); -1 when none has a vote.
int Winner() {
    // The last table entry is left out because paper usually surrounds a thin line and would
    // outvote it. With two colours only entry 0 can win. On equal votes the lower index stays,
    // since a later one must have more.
    const int last = std::min(TableCount() - 1, kColorVoteEntries);
    int best = -1;
    for (int i = 0; i < last; ++i)
        if (ColorVotes[size_t(i)] > 0 && (best < 0 || ColorVotes[size_t(i)] > ColorVotes[size_t(best)])) best = i;
    return best;
}

void ClearVotes() {
    std::fill(ColorVotes.begin(), ColorVotes.end(), 0);
}

} // namespace

int MeasureLineWidthAt(int x, int y, const uint8_t* bits, int direction, int mode) {
    // A walk without a direction (-1) has no across, so the width is 0.
    if (direction < 0 || direction > 7) return 0;
    // The sides lie at right angles to the walk: for direction 3, to the right, side A is 5 (down)
    // and side B is 1 (up).
    const int sideA = (direction + 2) % 8, sideB = (sideA + 4) % 8;
    const int a = CountSide(x, y, bits, sideA), b = CountSide(x, y, bits, sideB);
    return mode == 1 ? a + b + 1 : b * 65536 + a;
}

int VotePixelColor(int x, int y, const uint8_t* bits) {
    const auto vote = [&](int px, int py, int weight) {
        // The index is checked before it is used, so a result outside the vote table casts no
        // vote.
        const int index = GetRasterPixelInView(px, py, bits);
        if (index >= 0 && index < kColorVoteEntries) ColorVotes[size_t(index)] += weight;
    };
    // A lone ink pixel gives its colour 3 votes and the paper 8; the ink still wins because Winner
    // passes over the paper's entry.
    vote(x, y, 3);
    for (const auto& o : kOffsets)
        vote(x + o[0], y + o[1], 1);
    return 1;
}

int AssignVectorWidthsFromRaster(int x1, int y1, int x2, int y2) {
    if (!VectorWorkFileOpen() || Shell.RasterOpen != 1 || WorkingRaster.RasterBits == nullptr) return -1;
    PixelAccess.ActiveColorIndex = -1;
    UseTheseSamplers();
    ShowStatusMessage("Assigning Vector Line Widths");
    const Box box = Ordered(x1, y1, x2, y2);
    WholeDrawingEdit edit;
    if (!edit.Load()) return -1;
    {
        // This block must end before Commit: its end restores the view rectangle and closes the
        // progress display before the records are written.
        Progress progress;
        ViewRectScope view(box);
        std::vector<VectorRecord>& records = edit.records;
        for (size_t i = 0; i < records.size(); ++i) {
            progress.At(i);
            VectorRecord& r = records[i];
            // Later arc parts are passed over here because the first part reads its successor
            // itself.
            if ((r.type >= 40 && r.type <= 43) || r.type < 0 || (r.type == kVectorArc && r.part > 1)) continue;
            const int ax = Trunc(r.x1), ay = Trunc(r.y1), bx = Trunc(r.x2), by = Trunc(r.y2);
            if (r.type != kVectorCircle && r.type != kVectorArc && OutsideSegment(box, ax, ay, bx, by)) continue;
            int width = -1;
            if (vector_edit::IsStraightType(r.type) || r.type == kVectorPolyline || r.type == kVectorPoint) {
                width = MeasureLine(ax, ay, bx, by);
            } else if (r.type == kVectorCircle) {
                const int w = bx - ax, h = by - ay;
                // The record holds the circle's bounding box. Sides under 3 or over 32766 pixels,
                // and corners in reverse order, leave the width as it was.
                if (w < 3 || w > 32766 || h < 3 || h > 32766) continue;
                // A box from (10, 10) to (30, 30) gives the centre (20, 20), radius 10 and (30,
                // 20) as both start and end, hence a whole circle.
                const double cx = ax + w / 2.0, cy = ay + h / 2.0;
                width = MeasureArc(cx, cy, w / 2.0, cx + w / 2.0, cy, cx + w / 2.0, cy);
            } else if (r.type == kVectorArc) {
                if (i + 1 >= records.size()) continue;
                // The first arc record has the centre and, in x2, the radius; the second has the
                // two ends. The ends' box is what is compared with the rectangle.
                const VectorRecord& s = records[i + 1];
                const Box b = Ordered(Trunc(s.x1), Trunc(s.y1), Trunc(s.x2), Trunc(s.y2));
                if (b.right < box.left || b.left > box.right || b.bottom < box.top || b.top > box.bottom) continue;
                width = MeasureArc(r.x1, r.y1, r.x2, s.x1, s.y1, s.x2, s.y2);
                // The second record has been used with the first, so the loop steps over it; the
                // width goes to the first only.
                ++i;
            } else if (r.type == kVectorBezier) {
                if (i + 1 >= records.size() || records[i + 1].part != 2) continue;
                int sum = 0;
                BezierChords(r, records[i + 1], [&](PointD p, PointD q) {
                    sum += MeasureLine(Trunc(p.x), Trunc(p.y), Trunc(q.x), Trunc(q.y)) & 0xFFFF;
                });
                // The mean of the five chords in whole numbers: 3, 3, 4, 3 and 4 make 17 / 5 = 3.
                width = sum / 5;
                ++i;
            }
            // Types that no branch measures still have -1 here and keep their old width.
            if (width >= 0) r.width = double(uint16_t(width & 0xFFFF));
        }
    }
    return edit.Commit() == 0 ? 0 : -1;
}

int ChangeVectorColorsToRaster(int x1, int y1, int x2, int y2) {
    if (!VectorWorkFileOpen() || Shell.RasterOpen != 1 || WorkingRaster.RasterBits == nullptr) return -1;
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    // A table of fewer than two colours has nothing left once the paper is excluded. Such rasters
    // return 0, not an error.
    if (!(bits <= 8 || (bits == 24 && WorkingRaster.ColorTable24 == 1)) || TableCount() < 2) return 0;
    UseTheseSamplers();
    ShowStatusMessage("Changing Vector Colors to Raster Colors");
    const Box box = Ordered(x1, y1, x2, y2);
    WholeDrawingEdit edit;
    if (!edit.Load()) return -1;
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    {
        Progress progress;
        ViewRectScope view(box);
        std::vector<VectorRecord>& records = edit.records;
        for (size_t i = 0; i < records.size(); ++i) {
            progress.At(i);
            // The votes are shared by all entities; without this the colours of earlier ones would
            // count for this one.
            ClearVotes();
            VectorRecord& r = records[i];
            if ((r.type >= 40 && r.type <= 43) || r.type < 0 || (r.type == kVectorArc && r.part > 1)) continue;
            const int ax = Trunc(r.x1), ay = Trunc(r.y1), bx = Trunc(r.x2), by = Trunc(r.y2);
            const bool round = vector_edit::IsCircleType(r.type) || r.type == kVectorArc;
            // The same condition as OutsideSegment, turned round: neither pair of ends may lie
            // wholly beyond one side.
            if (!round && !((box.top <= ay || box.top <= by) && (ay <= box.bottom || by <= box.bottom) &&
                            (box.left <= ax || box.left <= bx) && (ax <= box.right || bx <= box.right)))
                continue;
            const int t = r.type;
            if (vector_edit::IsStraightType(t) || t == kVectorPoint || t == kVectorPolyline || t == kVectorPolygon ||
                t == kVectorPolygonSolid) {
                VoteLine(ax, ay, bx, by);
            } else if (vector_edit::IsCircleType(t)) {
                const int w = bx - ax, h = by - ay;
                if (w < 3 || w > 32766 || h < 3 || h > 32766) continue;
                const double cx = ax + w / 2.0, cy = ay + h / 2.0;
                VoteArc(cx, cy, w / 2.0, cx + w / 2.0, cy, cx + w / 2.0, cy);
            } else if (t == kVectorArc) {
                // Unlike the width pass, this one does not advance i; the second record is skipped
                // on its own turn by its part number.
                if (i + 1 >= records.size()) continue;
                const VectorRecord& s = records[i + 1];
                const Box b = Ordered(Trunc(s.x1), Trunc(s.y1), Trunc(s.x2), Trunc(s.y2));
                if (b.right < box.left || b.left > box.right || b.bottom < box.top || b.top > box.bottom) continue;
                VoteArc(r.x1, r.y1, r.x2, s.x1, s.y1, s.x2, s.y2);
            } else if (vector_edit::IsBezierType(t) && r.part == 1) {
                if (i + 1 >= records.size() || records[i + 1].part != 2) continue;
                BezierChords(r, records[i + 1], [](PointD p, PointD q) {
                    VoteLine(Trunc(p.x), Trunc(p.y), Trunc(q.x), Trunc(q.y));
                });
            } else {
                continue;
            }
            const int winner = Winner();
            // No vote, as for an entity with nothing but paper under it, leaves the colour alone.
            if (winner < 0) continue;
            const platform::gdi::RgbQuad& c = table[size_t(winner)];
            r.red = c.rgbRed, r.green = c.rgbGreen, r.blue = c.rgbBlue;
            r.colorIndex = int16_t(winner);
        }
        for (size_t i = 0; i < edit.texts.size(); ++i) {
            TextStringRecord& s = edit.texts[i];
            if (s.Length <= 0) continue;
            ClearVotes();
            const TextInkBox& ink = edit.inkBoxes[i];
            // An ink box of zeros cannot be scanned, so the string is sampled along lines through
            // the middle of its text box.
            if (ink.left == 0 && ink.top == 0 && ink.right == 0 && ink.bottom == 0) {
                const double mid = s.BoxBottom - (s.BoxBottom - s.BoxTop) / 2.0;
                double px = s.BoxLeft, py = mid, qx = s.BoxRight, qy = mid;
                // Angle is in tenths of a degree, so 450 turns the middle line by 45 degrees about
                // the box's lower left corner.
                RotatePointAbout(s.BoxLeft, s.BoxBottom, &px, &py, s.Angle / 10.0);
                RotatePointAbout(s.BoxLeft, s.BoxBottom, &qx, &qy, s.Angle / 10.0);
                const int pX = Trunc(RoundHalfAway(px)), pY = Trunc(RoundHalfAway(py));
                const int qX = Trunc(RoundHalfAway(qx)), qY = Trunc(RoundHalfAway(qy));
                // Keeps a damaged or enormous string from starting an endless-looking walk; its
                // colour stays.
                if (std::abs(qX - pX) > 100000 || std::abs(qY - pY) > 100000) continue;
                VoteLine(pX, pY, qX, qY);
                // Two more lines, tilted by 3 pixels at each end, cross the middle one and catch
                // strokes that it misses.
                VoteLine(pX, pY - 3, qX, qY + 3);
                VoteLine(pX, pY + 3, qX, qY - 3);
            } else {
                // Boxes above 100,000,000 in area are skipped; 10000 by 10000 just passes. The
                // product is formed in 64 bits so that it cannot overflow an int.
                if (int64_t(ink.right - ink.left) * (ink.bottom - ink.top) > 100000000LL) continue;
                for (int y = ink.top; y <= ink.bottom; ++y)
                    for (int x = ink.left; x <= ink.right; ++x) {
                        // Each pixel votes once with weight 1, as the scan reaches the neighbours
                        // anyway.
                        const int index = GetRasterPixelInView(x, y, WorkingRaster.RasterBits);
                        if (index >= 0 && index < kColorVoteEntries) ColorVotes[size_t(index)] += 1;
                    }
            }
            const int winner = Winner();
            if (winner < 0) continue;
            const platform::gdi::RgbQuad& c = table[size_t(winner)];
            s.Red = c.rgbRed, s.Green = c.rgbGreen, s.Blue = c.rgbBlue;
            // The index is stored with the RGB values so that both name the same table entry.
            s.ColourIndex = int16_t(winner);
        }
    }
    return edit.Commit() == 0 ? 0 : -1;
}
