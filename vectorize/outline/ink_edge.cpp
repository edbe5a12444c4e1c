// MoveOutlinesOntoInkEdge: the tracker follows the centres of the boundary pixels, which lie inside
// the ink; the outlines are moved out to the edge the pixels show.
#include "vectorize/outline/ink_edge.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "vectorize/thinning/ink_bits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// How far from the outline the ink is looked for on either side, in pixels.
constexpr double kProbe = 0.75;
// Less than half a pixel: a point this far behind a boundary pixel's centre is still in the pixel.
constexpr double kBehind = 0.4;
// How far along its normal a point of the outline looks for the ink's edge, each way: the
// boundary a thinned edge keeps may lie up to two pixels inside the ink.
constexpr double kReach = 2.5;
// A measured edge further than this is another edge, or none.
constexpr double kFarthestEdge = 2.25;
// A joint moves at most this far.
constexpr double kLongestMove = 2.0;
// Ends closer than this are one joint.
constexpr double kSamePoint = 1e-6;

PointD Add(PointD a, PointD b) {
    return {a.x + b.x, a.y + b.y};
}
PointD Sub(PointD a, PointD b) {
    return {a.x - b.x, a.y - b.y};
}
PointD Scale(PointD a, double s) {
    return {a.x * s, a.y * s};
}
double Dot(PointD a, PointD b) {
    return a.x * b.x + a.y * b.y;
}
double Length(PointD a) {
    return std::hypot(a.x, a.y);
}
PointD Unit(PointD a) {
    const double l = Length(a);
    return l > 0.0 ? PointD{a.x / l, a.y / l} : PointD{0.0, 0.0};
}
PointD Lerp(PointD a, PointD b, double t) {
    return Add(a, Scale(Sub(b, a), t));
}
bool Same(PointD a, PointD b) {
    return std::fabs(a.x - b.x) < kSamePoint && std::fabs(a.y - b.y) < kSamePoint;
}
// The normal on the left of a direction (y downwards: the side turned to anticlockwise on paper).
PointD LeftNormal(PointD t) {
    return {t.y, -t.x};
}

// The distance from p to the line through a and b, and p's place along it (0 at a, 1 at b).
double Across(PointD p, PointD a, PointD b, double* along) {
    const PointD d = Sub(b, a);
    const double l2 = Dot(d, d);
    if (!(l2 > 0.0)) {
        *along = 0.0;
        return Length(Sub(p, a));
    }
    *along = Dot(Sub(p, a), d) / l2;
    return std::fabs(d.x * (p.y - a.y) - d.y * (p.x - a.x)) / std::sqrt(l2);
}

// An entity of the outline: a Bézier (records index, index + 1) or a line (record index), as
// offsets into the colour's records held in memory.
struct Piece {
    bool bezier = false;
    size_t index = 0;
    PointD p[4]; // a line uses p[0] and p[3]

    [[nodiscard]] PointD Start() const { return p[0]; }
    [[nodiscard]] PointD End() const { return p[3]; }
    [[nodiscard]] PointD At(double t) const {
        if (!bezier) return Lerp(p[0], p[3], t);
        const double u = 1.0 - t;
        return Add(Add(Scale(p[0], u * u * u), Scale(p[1], 3 * u * u * t)),
                   Add(Scale(p[2], 3 * u * t * t), Scale(p[3], t * t * t)));
    }
    [[nodiscard]] PointD Direction(double t) const {
        const PointD chord = Sub(p[3], p[0]);
        if (!bezier) return Unit(chord);
        const double u = 1.0 - t;
        const PointD d = Add(Add(Scale(Sub(p[1], p[0]), u * u), Scale(Sub(p[2], p[1]), 2 * u * t)),
                             Scale(Sub(p[3], p[2]), t * t));
        if (const double l = Length(d); l > 1e-9) return {d.x / l, d.y / l}; // Unit(d), measured once
        // A handle on its end point: the curve leaves toward the next control point.
        if (t < 0.5) return Unit(Length(Sub(p[2], p[0])) > 1e-9 ? Sub(p[2], p[0]) : chord);
        return Unit(Length(Sub(p[3], p[1])) > 1e-9 ? Sub(p[3], p[1]) : chord);
    }
    [[nodiscard]] double ApproximateLength() const {
        return bezier ? Length(Sub(p[1], p[0])) + Length(Sub(p[2], p[1])) + Length(Sub(p[3], p[2]))
                      : Length(Sub(p[3], p[0]));
    }
    // Both handles on the chord: the piece is a straight line.
    [[nodiscard]] bool Straight() const {
        double along = 0.0;
        return !bezier || (Across(p[1], p[0], p[3], &along) < 0.01 && Across(p[2], p[0], p[3], &along) < 0.01);
    }
};

class InkSide {
  public:
    InkSide() : view_(ClippedViewRect()), bits_(OneBitInk::Now()) {}
    // Ink under the point (record coordinates: pixel (x, y) covers [x, x + 1) x [y, y + 1)).
    [[nodiscard]] bool Ink(PointD q) const {
        // The view lies in the image (no negative bounds), so a point inside it is cut down to
        // its pixel by dropping the fraction.
        if (!(q.x >= view_.left && q.x < double(view_.right) + 1.0 && q.y >= view_.top &&
              q.y < double(view_.bottom) + 1.0))
            return false;
        const int x = int(q.x), y = int(q.y);
        if (bits_.oneBit) return bits_.At(WorkingRaster.RasterBits, x, y);
        return TestRasterPixelInView(x, y, WorkingRaster.RasterBits) == 1;
    }
    // +1 when the pixel just behind the point (against n) is ink and the one a little ahead is
    // paper, -1 for the opposite, 0 when the ink does not say. A line along the centres of
    // boundary pixels has ink just behind it; one along pixels the road added to a thin stroke
    // has not, and gets no vote.
    [[nodiscard]] int Vote(PointD q, PointD n) const {
        if (Ink(Sub(q, Scale(n, kBehind))) && !Ink(Add(q, Scale(n, kProbe)))) return 1;
        if (Ink(Add(q, Scale(n, kBehind))) && !Ink(Sub(q, Scale(n, kProbe)))) return -1;
        return 0;
    }
    // Where, along the outward normal n from q, the ink ends (a pixel edge with ink behind and
    // paper ahead), the one nearest q within kReach; false when there is none.
    [[nodiscard]] bool EdgeAlong(PointD q, PointD n, double* at) const {
        // The ray crosses the pixel grid at these distances; each stretch between two lies in one pixel.
        // The crossings of each axis come in order along the ray (reversed when it runs toward
        // lower values); the two are merged, the column crossing first where they coincide.
        double axisCuts[2][24];
        int axisCount[2] = {0, 0};
        int total = 1;
        const std::pair<double, double> axes[2] = {{q.x, n.x}, {q.y, n.y}};
        for (int k = 0; k < 2; ++k) {
            const auto [from, step] = axes[k];
            if (std::fabs(step) < 1e-12) continue;
            const double lo = std::min(from - kReach * step, from + kReach * step);
            const double hi = std::max(from - kReach * step, from + kReach * step);
            double* out = axisCuts[k];
            int& c = axisCount[k];
            for (double g = std::ceil(lo); g <= hi && total < 23; g += 1.0, ++total)
                out[c++] = (g - from) / step;
            if (step < 0.0) std::reverse(out, out + c);
        }
        double cuts[24];
        int count = 0;
        cuts[count++] = -kReach;
        for (int a = 0, b = 0; a < axisCount[0] || b < axisCount[1];) {
            if (b >= axisCount[1] || (a < axisCount[0] && !(axisCuts[0][a] > axisCuts[1][b])))
                cuts[count++] = axisCuts[0][a++];
            else
                cuts[count++] = axisCuts[1][b++];
        }
        bool found = false;
        double best = 0.0;
        bool previousInk = false;
        for (int i = 0; i < count; ++i) {
            const double a = cuts[i], b = i + 1 < count ? cuts[i + 1] : kReach;
            if (!(b > a)) continue;
            const bool inkHere = Ink(Add(q, Scale(n, (a + b) / 2.0)));
            if (i > 0 && previousInk && !inkHere && (!found || std::fabs(a) < std::fabs(best))) {
                best = a;
                found = true;
            }
            previousInk = inkHere;
        }
        *at = best;
        return found;
    }

  private:
    platform::gdi::Rect view_;
    OneBitInk bits_;
};

// The sign that turns the left normals of the chain outward (toward paper), or 0 when the ink
// gives no clear answer.
int OutwardSign(const std::vector<Piece>& chain, const InkSide& ink) {
    int samples = 0, decided = 0, sum = 0;
    for (const Piece& piece : chain) {
        const int k = std::clamp(int(piece.ApproximateLength() / 2.0), 2, 32);
        for (int i = 0; i < k; ++i) {
            const double t = (i + 0.5) / k;
            const int v = ink.Vote(piece.At(t), LeftNormal(piece.Direction(t)));
            ++samples;
            decided += v != 0;
            sum += v;
        }
    }
    // A good part of the chain must have ink behind it and paper ahead, and the votes must agree.
    if (samples == 0 || 4 * decided < samples || 4 * std::abs(sum) < 3 * decided) return 0;
    return sum > 0 ? 1 : -1;
}

// How far the ink's edge lies outward of a piece at its start and at its end: a straight-line fit
// of the edge measured along the normals at points along the piece, away from its ends (where
// the next side's edge is near). Without enough measures, the distance the pixel grid gives.
void MeasurePiece(const Piece& piece, int sign, const InkSide& ink, double* atStart, double* atEnd) {
    const int k = std::clamp(int(piece.ApproximateLength() / 1.5), 4, 96);
    double s0 = 0, s1 = 0, s2 = 0, e0 = 0, e1 = 0;
    for (int i = 0; i < k; ++i) {
        const double t = 0.1 + 0.8 * (i + 0.5) / k;
        const PointD n = Scale(LeftNormal(piece.Direction(t)), sign);
        double e = 0.0;
        if (!ink.EdgeAlong(piece.At(t), n, &e) || std::fabs(e) > kFarthestEdge) continue;
        s0 += 1, s1 += t, s2 += t * t, e0 += e, e1 += e * t;
    }
    const double det = s0 * s2 - s1 * s1;
    // A tilt is taken only from measures along a good part of the piece.
    if (s0 >= std::max(3, k / 3) && det > 1e-9) {
        const double b = (s0 * e1 - s1 * e0) / det, a = (e0 - b * s1) / s0;
        *atStart = a;
        *atEnd = a + b;
        return;
    }
    if (s0 >= 1) {
        *atStart = *atEnd = e0 / s0;
        return;
    }
    *atStart = InkEdgeDistance(Scale(LeftNormal(piece.Direction(0.0)), sign));
    *atEnd = InkEdgeDistance(Scale(LeftNormal(piece.Direction(1.0)), sign));
}

// The move of a joint that carries its incoming side (outward normal a) out by da and its
// outgoing side (normal b) by db: where the two moved sides meet.
PointD JointMove(PointD a, double da, PointD b, double db) {
    const double det = a.x * b.y - a.y * b.x;
    PointD m;
    if (std::fabs(det) < 1e-6) {
        if (Dot(a, b) < 0.0) return {0.0, 0.0}; // the outline turns back on itself
        m = Scale(Unit(Add(a, b)), (da + db) / 2.0);
    } else {
        m = {(da * b.y - db * a.y) / det, (a.x * db - b.x * da) / det};
    }
    const double l = Length(m);
    return l > kLongestMove ? Scale(m, kLongestMove / l) : m;
}

// The colour's records in memory, written back in one piece once every chain has moved.
struct Records {
    int64_t first = 0;
    std::vector<VectorRecord> all;
    size_t lowest = SIZE_MAX, highest = 0; // the changed ones
    void Changed(size_t i) {
        lowest = std::min(lowest, i);
        highest = std::max(highest, i);
    }
};

void PutPiece(const Piece& piece, Records& records) {
    VectorRecord& a = records.all[piece.index];
    records.Changed(piece.index);
    if (!piece.bezier) {
        a.x1 = piece.p[0].x, a.y1 = piece.p[0].y;
        a.x2 = piece.p[3].x, a.y2 = piece.p[3].y;
        return;
    }
    VectorRecord& b = records.all[piece.index + 1];
    records.Changed(piece.index + 1);
    a.x1 = piece.p[0].x, a.y1 = piece.p[0].y;
    a.x2 = piece.p[1].x, a.y2 = piece.p[1].y;
    b.x1 = piece.p[2].x, b.y1 = piece.p[2].y;
    b.x2 = piece.p[3].x, b.y2 = piece.p[3].y;
}

// Moves one chain onto the ink's edge.
void MoveChain(std::vector<Piece>& chain, const InkSide& ink, Records& records, int* moved) {
    if (chain.empty()) return;
    const int sign = OutwardSign(chain, ink);
    if (sign == 0) return;
    const size_t n = chain.size();
    const bool closed = Same(chain.back().End(), chain.front().Start());
    auto outward = [&](const Piece& piece, double t) { return Scale(LeftNormal(piece.Direction(t)), sign); };
    std::vector<double> startEdge(n), endEdge(n);
    for (size_t i = 0; i < n; ++i)
        MeasurePiece(chain[i], sign, ink, &startEdge[i], &endEdge[i]);
    std::vector<PointD> startMove(n), endMove(n);
    for (size_t i = 0; i < n; ++i) {
        const PointD in = outward(chain[i], 1.0);
        if (i + 1 < n || closed) {
            const size_t next = (i + 1) % n;
            const PointD m = JointMove(in, endEdge[i], outward(chain[next], 0.0), startEdge[next]);
            endMove[i] = m;
            startMove[next] = m;
        } else {
            endMove[i] = Scale(in, endEdge[i]);
        }
    }
    if (!closed) startMove[0] = Scale(outward(chain[0], 0.0), startEdge[0]);
    for (size_t i = 0; i < n; ++i) {
        Piece& piece = chain[i];
        const bool straight = piece.Straight();
        double u1 = 0.0, u2 = 0.0;
        (void)Across(piece.p[1], piece.p[0], piece.p[3], &u1);
        (void)Across(piece.p[2], piece.p[0], piece.p[3], &u2);
        piece.p[0] = Add(piece.p[0], startMove[i]);
        piece.p[3] = Add(piece.p[3], endMove[i]);
        if (straight) {
            // A straight side stays straight, its handles where they were along it.
            piece.p[1] = Lerp(piece.p[0], piece.p[3], u1);
            piece.p[2] = Lerp(piece.p[0], piece.p[3], u2);
        } else {
            // The handles move with their end points, so every tangent keeps its direction.
            piece.p[1] = Add(piece.p[1], startMove[i]);
            piece.p[2] = Add(piece.p[2], endMove[i]);
        }
        PutPiece(piece, records);
        ++*moved;
    }
}

// A circle record (its bounding box) grown or shrunk onto the ink's edge.
void MoveCircle(size_t index, const InkSide& ink, Records& records, int* moved) {
    VectorRecord& record = records.all[index];
    const PointD c{(record.x1 + record.x2) / 2.0, (record.y1 + record.y2) / 2.0};
    const double r = std::fabs(record.x2 - record.x1) / 2.0;
    if (!(r > 1.0)) return;
    constexpr int kSamples = 64;
    int sum = 0, decided = 0;
    for (int i = 0; i < kSamples; ++i) {
        const double a = (i + 0.5) * 2.0 * kPi / kSamples;
        const PointD u{std::cos(a), std::sin(a)};
        const int v = ink.Vote(Add(c, Scale(u, r)), u);
        decided += v != 0;
        sum += v;
    }
    if (4 * decided < kSamples || 4 * std::abs(sum) < 3 * decided) return;
    const double sign = sum > 0 ? 1.0 : -1.0;
    double total = 0.0;
    int measured = 0;
    for (int i = 0; i < kSamples; ++i) {
        const double a = (i + 0.5) * 2.0 * kPi / kSamples;
        const PointD u{std::cos(a) * sign, std::sin(a) * sign};
        double e = 0.0;
        if (!ink.EdgeAlong(Add(c, Scale(u, sign * r)), u, &e) || std::fabs(e) > kFarthestEdge) continue;
        total += e;
        ++measured;
    }
    // Without measures, the mean over every direction of the distance the pixel grid gives.
    const double grow = sign * (measured >= 8 ? total / measured : 0.5 * 2.0 * std::sqrt(2.0) / kPi);
    const double radius = r + grow;
    if (!(radius > 0.5)) return;
    record.x1 = c.x - radius, record.y1 = c.y - radius;
    record.x2 = c.x + radius, record.y2 = c.y + radius;
    records.Changed(index);
    ++*moved;
}

} // namespace

double InkEdgeDistance(PointD n) {
    return 0.5 * std::max(std::fabs(n.x), std::fabs(n.y));
}

int MoveOutlinesOntoInkEdge(int64_t first, int64_t end) {
    if (WorkingRaster.RasterBits == nullptr) return 0;
    end = std::min<int64_t>(end, VectorStore.VectorRecordCount);
    first = std::max<int64_t>(first, 0);
    Records records;
    records.first = first;
    for (int64_t i = first; i < end; ++i) {
        if (ReadVectorRecord(i) != 0) break;
        records.all.push_back(VectorStore.VectorRecordBuffer);
    }
    const InkSide ink;
    int moved = 0;
    std::vector<Piece> chain;
    auto flush = [&]() {
        MoveChain(chain, ink, records, &moved);
        chain.clear();
    };
    const size_t count = records.all.size();
    for (size_t i = 0; i < count; ++i) {
        const VectorRecord& r = records.all[i];
        if (r.type <= 0) continue;
        Piece piece;
        piece.index = i;
        if (r.type == kVectorBezier && r.part == 1 && i + 1 < count) {
            const VectorRecord& second = records.all[i + 1];
            if (second.type != kVectorBezier || second.part != 2) {
                flush();
                continue;
            }
            piece.bezier = true;
            piece.p[0] = {r.x1, r.y1};
            piece.p[1] = {r.x2, r.y2};
            piece.p[2] = {second.x1, second.y1};
            piece.p[3] = {second.x2, second.y2};
            ++i;
        } else if (r.type == kVectorLine) {
            piece.p[0] = piece.p[1] = {r.x1, r.y1};
            piece.p[3] = piece.p[2] = {r.x2, r.y2};
        } else {
            flush();
            if (r.type == kVectorCircle) MoveCircle(i, ink, records, &moved);
            continue;
        }
        // A piece continues the chain when it starts where the chain ends and the chain is still open.
        if (!chain.empty() &&
            (!Same(chain.back().End(), piece.Start()) || Same(chain.back().End(), chain.front().Start())))
            flush();
        chain.push_back(piece);
    }
    flush();
    bool ok = true;
    if (records.lowest <= records.highest && records.lowest < count)
        ok = WriteVectorRecords(first + int64_t(records.lowest), records.all.data() + records.lowest,
                                int64_t(records.highest - records.lowest + 1)) == 0;
    SeekVectorWorkFileEnd(); // appends go to the current position
    return ok ? moved : -1;
}
