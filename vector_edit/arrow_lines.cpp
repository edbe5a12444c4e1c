#include "vector_edit/arrow_lines.h"

#include "core/geometry/geometry_types.h"
#include "core/geometry/intersections.h"
#include "core/geometry/primitives.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "services/services.h"
#include "vector_edit/cell_index.h"
#include "vector_edit/dash_lines.h"
#include "vector_edit/state.h"
#include "vector_edit/whole_drawing_edit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

enum class State { Free, Tip, Closing, Used, Restored, Swallowed };

constexpr size_t kOutlinePoints = 496;

struct Stroke {
    double x = 0, y = 0, length = 0;
    State state = State::Free;
    int type = 0;
    size_t record = 0;
    int mate = 0;
};

int Partner(int p) {
    return p % 2 == 1 ? p + 1 : p - 1;
}

bool Near(PointD a, PointD b) {
    return std::fabs(a.x - b.x) < 0.1 && std::fabs(a.y - b.y) < 0.1;
}

double Distance(PointD a, PointD b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

double AngleAt(PointD v, PointD a, PointD b) {
    return GetAngleAtVertex(a.x, a.y, v.x, v.y, b.x, b.y);
}

// The exact orientation of the arrow pass: the lower end first, on a level the left one.
void Orient(double& x1, double& y1, double& x2, double& y2) {
    if (y1 > y2 || (y1 == y2 && x1 > x2)) std::swap(x1, x2), std::swap(y1, y2);
}

using Progress = vector_edit::PassProgress;
using vector_edit::CellIndex;

bool ShaftType(int type) {
    return type == kVectorLine || type == kVectorPolyline || (type >= kVectorArrowLine1 && type <= kVectorArrowLine3);
}

// The ends of the records the lines step looks at, filed once for the whole pass, so that each
// batch finds the few records that come near one of its tips or closing strokes instead of
// walking the file. A record is of those types during the pass only when it was at its start;
// while it is, its ends are those filed, except for a record made an arrow, whose new ends are
// filed again when it is made one (the old ones then only give a record that is tested in vain).
struct PassIndex {
    CellIndex recordEnds; // value: record index
    std::vector<int32_t> moved; // records whose ends changed, in the order they did

    explicit PassIndex(const std::vector<VectorRecord>& records) {
        const size_t filed = size_t(std::count_if(records.begin(), records.end(),
                                                  [](const VectorRecord& r) { return ShaftType(r.type); }));
        recordEnds.Reserve(2 * filed);
        for (size_t i = 0; i < records.size(); ++i) {
            const VectorRecord& r = records[i];
            if (!ShaftType(r.type)) continue;
            recordEnds.Add(r.x1, r.y1, int32_t(i));
            recordEnds.Add(r.x2, r.y2, int32_t(i));
        }
        recordEnds.Build();
    }
};

class Batch {
public:
    Batch(std::vector<VectorRecord>& records, Progress& progress, PassIndex& index)
        : records_(records), progress_(progress), index_(index) {}

    size_t Collect(size_t start) {
        points_.assign(1, Stroke{});
        for (size_t i = start; i < records_.size(); ++i) {
            VectorRecord& r = records_[i];
            if (r.type != kVectorLine && r.type != kVectorPolyline && r.type != kVectorPolygon &&
                r.type != kVectorPolygonSolid)
                continue;
            const double length = std::hypot(r.x2 - r.x1, r.y2 - r.y1);
            if (!(length >= 1.0 && length <= VectorEdit.ArrowheadLengthLimit)) continue;
            if (points_.size() - 1 >= size_t(kDashBatchPoints)) return i;
            double x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
            Orient(x1, y1, x2, y2);
            const int type = r.type & 0xFF;
            points_.push_back({x1, y1, length, State::Free, type, i, 0});
            points_.push_back({x2, y2, length, State::Free, type, i, 0});
            r.type = int16_t(-r.type);
        }
        return records_.size();
    }

    bool Empty() const { return points_.size() <= 1; }

    void Run() {
        Sort();
        progress_.Step();
        Pairs();
        progress_.Step();
        RestoreLoneStrokes();
        progress_.Step();
        Lines();
        progress_.Step();
        SpreadUsed();
        progress_.Step();
        Swallow();
        RestoreRest();
    }

private:
    int Count() const { return int(points_.size()) - 1; }
    Stroke& At(int p) { return points_[size_t(p)]; }
    PointD Pt(int p) { return {At(p).x, At(p).y}; }

    void Sort() {
        sorted_.assign(1, 0);
        for (int p = 1; p <= Count(); ++p)
            sorted_.push_back(p);
        std::sort(sorted_.begin() + 1, sorted_.end(), [&](int a, int b) {
            return std::tuple(RoundHalfAway(At(a).y), RoundHalfAway(At(a).x), a) <
                   std::tuple(RoundHalfAway(At(b).y), RoundHalfAway(At(b).x), b);
        });
        // The ends by their exact place, in sorted order within one place, for the closing-stroke
        // search (which wants the exact coordinates of an end).
        byPlace_.assign(sorted_.begin() + 1, sorted_.end());
        placeRank_.assign(points_.size(), 0);
        for (size_t k = 1; k < sorted_.size(); ++k)
            placeRank_[size_t(sorted_[k])] = int(k);
        std::sort(byPlace_.begin(), byPlace_.end(), [&](int a, int b) { return PlaceLess(a, b); });
    }

    bool PlaceLess(int a, int b) const {
        const Stroke &pa = points_[size_t(a)], &pb = points_[size_t(b)];
        return std::tuple(pa.x, pa.y, placeRank_[size_t(a)]) < std::tuple(pb.x, pb.y, placeRank_[size_t(b)]);
    }

    // The ends lying exactly on point p, in sorted order.
    std::pair<std::vector<int>::const_iterator, std::vector<int>::const_iterator> OnPlace(int p) const {
        const Stroke& e = points_[size_t(p)];
        const auto lower = std::partition_point(byPlace_.begin(), byPlace_.end(), [&](int q) {
            const Stroke& s = points_[size_t(q)];
            return std::tuple(s.x, s.y) < std::tuple(e.x, e.y);
        });
        const auto upper = std::partition_point(lower, byPlace_.cend(), [&](int q) {
            const Stroke& s = points_[size_t(q)];
            return !(std::tuple(e.x, e.y) < std::tuple(s.x, s.y));
        });
        return {lower, upper};
    }

    void Pairs() {
        const VectorEditStateRecord& v = VectorEdit;
        const int n = Count();
        for (int k = 1; k <= n; ++k) {
            const int p = sorted_[size_t(k)];
            int q = 0;
            for (int j = std::max(1, k - 20); j <= std::min(n, k + 20) && q == 0; ++j) {
                const int c = sorted_[size_t(j)];
                if (j == k || At(p).state != State::Free || At(c).state != State::Free) continue;
                if (At(p).x != At(c).x || At(p).y != At(c).y || At(p).type != At(c).type) continue;
                if (!(std::fabs(At(p).length - At(c).length) < 0.5)) continue;
                const double a = AngleAt(Pt(p), Pt(Partner(p)), Pt(Partner(c)));
                if (a >= v.ArrowAngleMin - v.ArrowAngleTolerance && a <= v.ArrowAngleLimit + v.ArrowAngleTolerance) q = c;
            }
            if (q == 0) continue;
            At(p).state = At(q).state = State::Tip;
            At(p).mate = q, At(q).mate = p;
            const int pp = Partner(p), pq = Partner(q);
            // A closing stroke has an end exactly on the far end of one of the two strokes: the
            // first such end in sorted order is the one a scan of every end would take.
            closing_.clear();
            for (const int on : {pp, pq}) {
                const auto [from, to] = OnPlace(on);
                closing_.insert(closing_.end(), from, to);
            }
            std::sort(closing_.begin(), closing_.end(),
                      [&](int a, int b) { return placeRank_[size_t(a)] < placeRank_[size_t(b)]; });
            closing_.erase(std::unique(closing_.begin(), closing_.end()), closing_.end());
            for (const int r : closing_) {
                const int pr = Partner(r);
                if (At(r).type != At(p).type) continue;
                const bool caseA = At(r).x == At(pp).x && At(r).y == At(pp).y && At(pr).x == At(pq).x &&
                                   At(pr).y == At(pq).y;
                const bool caseB = !caseA && At(r).x == At(pq).x && At(r).y == At(pq).y && At(pr).x == At(pp).x &&
                                   At(pr).y == At(pp).y;
                if (!caseA && !caseB) continue;
                const int onR = caseA ? pp : pq, onPartner = caseA ? pq : pp;
                At(onR).mate = r, At(r).mate = onR;
                At(onPartner).mate = pr, At(pr).mate = onPartner;
                At(r).state = At(pr).state = State::Closing;
                break;
            }
        }
    }

    void Restore(int first, State s) {
        VectorRecord& r = records_[At(first).record];
        if (r.type < 0) r.type = int16_t(-r.type);
        At(first).state = At(first + 1).state = s;
    }

    void RestoreLoneStrokes() {
        for (int i = 1; i <= Count(); i += 2)
            if (At(i).mate == 0 && At(i + 1).mate == 0) Restore(i, State::Restored);
    }

    void AddOutline(PointD a, PointD b, PointD c) {
        if (outline_.size() + 4 > kOutlinePoints) return;
        for (const PointD& p : {a, b, c, a})
            outline_.push_back(p);
    }

    // An open head at end `s` (the other end `o`): the tip on s, the line crossing the segment
    // joining the strokes' far ends at right angles, within the line's length.
    bool OpenHead(PointD s, PointD o, double length, double* size) {
        for (const int t : tips_) {
            if (At(t).state != State::Tip || At(t).length > length || !Near(Pt(t), s) || At(t).mate <= 0) continue;
            const PointD b = Pt(Partner(t)), c = Pt(Partner(At(t).mate));
            double xx = 0, xy = 0;
            if (IntersectLineWithSegmentXY(s.x, s.y, o.x, o.y, b.x, b.y, c.x, c.y, &xx, &xy, 0) != kIntersectionCross)
                continue;
            const PointD x{xx, xy};
            if (!(Distance(x, o) < length)) continue;
            const double a = AngleAt(x, b, o);
            if (!(a > 89 && a <= 91)) continue;
            At(t).state = State::Used;
            *size = std::trunc(At(t).length);
            AddOutline(Pt(t), b, c);
            return true;
        }
        return false;
    }

    void Lines() {
        // While the lines are walked a tip or a closing stroke can only become used, so the walk
        // looks at those of them it found at the start, in sorted order, instead of every end.
        tips_.clear();
        std::vector<int> closings;
        for (size_t k = 1; k < sorted_.size(); ++k) {
            const int e = sorted_[k];
            if (At(e).state == State::Tip) tips_.push_back(e);
            if (At(e).state == State::Closing) closings.push_back(e);
        }
        // Only a record with an end within 0.1 of a tip or of a closing stroke's middle can take
        // an arrowhead; they are found from the batch's side and taken in file order.
        std::vector<int32_t> near = index_.moved;
        const auto file = [&](double x, double y) {
            index_.recordEnds.Around(x, y, 0.125, [&](int32_t i) { near.push_back(i); });
        };
        for (const int t : tips_)
            file(At(t).x, At(t).y);
        for (const int e : closings) {
            const PointD pe = Pt(e), pf = Pt(Partner(e));
            file(pe.x + (pf.x - pe.x) * 0.5, pe.y + (pf.y - pe.y) * 0.5);
        }
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        for (const int32_t index : near) {
            VectorRecord& r = records_[size_t(index)];
            if (!ShaftType(r.type)) continue;
            const double length = std::hypot(r.x2 - r.x1, r.y2 - r.y1);
            double x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
            Orient(x1, y1, x2, y2);
            // An arrow that gains a head keeps the one it had: the heads it has, at the ends as
            // oriented here.
            bool hadFirst = r.type == kVectorArrowLine1 || r.type == kVectorArrowLine3;
            bool hadSecond = r.type == kVectorArrowLine2 || r.type == kVectorArrowLine3;
            if (x1 != r.x1 || y1 != r.y1) std::swap(hadFirst, hadSecond);
            PointD s1{x1, y1}, s2{x2, y2};
            int t = 0;
            double size = 0;
            if (OpenHead(s1, s2, length, &size)) t = 7;
            if (OpenHead(s2, s1, length, &size)) t = t == 7 ? 9 : 8;
            if (t != 9 && length > 0.5) {
                for (size_t k = 0; k < closings.size() && t != 9; ++k) {
                    const int e = closings[k];
                    if (At(e).state != State::Closing || At(e).mate <= 0) continue;
                    const int f = Partner(e), tip = Partner(At(e).mate);
                    const PointD pe = Pt(e), pf = Pt(f), pt = Pt(tip);
                    const PointD m{pe.x + (pf.x - pe.x) * 0.5, pe.y + (pf.y - pe.y) * 0.5};
                    const auto take = [&] {
                        At(e).state = State::Used;
                        At(At(e).mate).state = State::Used;
                        if (At(f).mate > 0) At(At(f).mate).state = State::Used;
                        size = std::trunc(At(e).length);
                        AddOutline(pe, pf, pt);
                    };
                    if ((t == 0 || t == 8) && Distance(pt, s2) > length && Near(m, s1)) {
                        const double a = AngleAt(m, pe, s2);
                        if (a >= 89 && a <= 91) {
                            t = t == 8 ? 9 : 7;
                            s1 = pt;
                            take();
                            continue;
                        }
                    }
                    if ((t == 0 || t == 7) && Distance(pt, s1) > length && Near(m, s2)) {
                        const double a = AngleAt(m, pe, s1);
                        if (a >= 89 && a <= 91) {
                            t = t == 7 ? 9 : 8;
                            s2 = pt;
                            take();
                        }
                    }
                }
            }
            if (t == 0) continue;
            const bool first = t == 7 || t == 9 || hadFirst, second = t == 8 || t == 9 || hadSecond;
            t = first && second ? 9 : first ? 7 : 8;
            VectorStore.VectorGroupCounter += 1.0;
            r.type = int16_t(t);
            r.x1 = s1.x, r.y1 = s1.y, r.x2 = s2.x, r.y2 = s2.y;
            r.groupId = int32_t(VectorStore.VectorGroupCounter);
            r.groupStart = 1;
            r.arrowSize = size;
            VectorDrawingState.VectorArrowSize = size;
            index_.moved.push_back(index);
        }
    }

    void SpreadUsed() {
        const int n = Count();
        std::vector<char> used(size_t(n) + 1, 0);
        for (int i = 1; i <= n; ++i)
            used[size_t(i)] = At(i).state == State::Used;
        for (int i = 1; i <= n; ++i) {
            if (!used[size_t(i)]) continue;
            const auto mark = [&](int p) {
                if (p > 0) At(p).state = At(Partner(p)).state = State::Used;
            };
            At(Partner(i)).state = State::Used;
            mark(At(i).mate);
            mark(At(Partner(i)).mate);
        }
    }

    static bool Inside(PointD p, const PointD* o) {
        int count = 0;
        for (int e = 0; e < 3; ++e) {
            const PointD a = o[e], b = o[e + 1];
            if ((p.y >= a.y && p.y < b.y) || (p.y >= b.y && p.y < a.y)) {
                const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (x > p.x) ++count;
            }
        }
        return count % 2 == 1;
    }

    void Swallow() {
        for (size_t o = 0; o + 4 <= outline_.size(); o += 4) {
            PointD* q = &outline_[o];
            double xy[8], cx = 0, cy = 0, area = 0;
            for (int k = 0; k < 4; ++k)
                xy[2 * k] = q[k].x, xy[2 * k + 1] = q[k].y;
            (void)GetPointListAreaCentroid(xy, 4, &cx, &cy, &area);
            if (!std::isfinite(cx) || !std::isfinite(cy)) continue;
            for (int k = 0; k < 4; ++k)
                q[k] = {cx + (q[k].x - cx) * 1.05, cy + (q[k].y - cy) * 1.05};
            for (int i = 1; i <= Count(); i += 2) {
                const State s = At(i).state;
                if (s != State::Free && s != State::Tip && s != State::Closing) continue;
                if (Inside(Pt(i), q) && Inside(Pt(i + 1), q)) At(i).state = At(i + 1).state = State::Swallowed;
            }
        }
    }

    void RestoreRest() {
        for (int i = 1; i <= Count(); i += 2) {
            const State s = At(i).state;
            if (s == State::Free || s == State::Tip || s == State::Closing) Restore(i, State::Restored);
        }
    }

    std::vector<VectorRecord>& records_;
    Progress& progress_;
    PassIndex& index_;
    std::vector<Stroke> points_;
    std::vector<int> sorted_;
    std::vector<int> byPlace_;   // the ends ordered by exact place, then sorted position
    std::vector<int> placeRank_; // the sorted position of each end
    std::vector<int> closing_;
    std::vector<int> tips_; // the tips in sorted order when the lines are walked
    std::vector<PointD> outline_;
};

// An arrow with one head takes the collinear LINE or POLYLINE that continues it from its tail.
// The arrows are listed in file order and each line tries them in that order; only an arrow whose
// tail lies within 0.1 of one of the line's ends can take it, so the tails are filed by place and
// each line looks at the few near its ends.
void ContinueArrows(std::vector<VectorRecord>& records) {
    struct Arrow {
        PointD a, b;
        int type;
        size_t record;
        bool taken = false;
    };
    std::vector<Arrow> arrows;
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].type == kVectorArrowLine1 || records[i].type == kVectorArrowLine2)
            arrows.push_back({{records[i].x1, records[i].y1}, {records[i].x2, records[i].y2}, records[i].type, i});
    size_t left = arrows.size();
    CellIndex tails;
    tails.Reserve(arrows.size());
    for (size_t k = 0; k < arrows.size(); ++k) {
        const PointD tail = arrows[k].type == kVectorArrowLine1 ? arrows[k].b : arrows[k].a;
        tails.Add(tail.x, tail.y, int32_t(k));
    }
    tails.Build();
    std::vector<int32_t> near;
    for (VectorRecord& line : records) {
        if (left == 0) return;
        if (line.type != kVectorLine && line.type != kVectorPolyline) continue;
        const PointD l1{line.x1, line.y1}, l2{line.x2, line.y2};
        near.clear();
        tails.Around(l1.x, l1.y, 0.125, [&](int32_t k) { near.push_back(k); });
        tails.Around(l2.x, l2.y, 0.125, [&](int32_t k) { near.push_back(k); });
        if (near.empty()) continue;
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        for (const int type : {int(kVectorArrowLine1), int(kVectorArrowLine2)}) {
            bool taken = false;
            for (size_t n = 0; n < near.size() && !taken; ++n) {
                Arrow& arrow = arrows[size_t(near[n])];
                if (arrow.taken || arrow.type != type) continue;
                const PointD head = type == kVectorArrowLine1 ? arrow.a : arrow.b;
                const PointD tail = type == kVectorArrowLine1 ? arrow.b : arrow.a;
                PointD farEnd;
                if (Near(l1, tail)) {
                    const double a = AngleAt(tail, head, l2);
                    if (!(a == 0 || a >= 177)) continue;
                    farEnd = l2;
                } else if (Near(l2, tail)) {
                    const double a = AngleAt(tail, head, l1);
                    if (!(a == 0 || a >= 177)) continue;
                    farEnd = l1;
                } else {
                    continue;
                }
                VectorRecord& r = records[arrow.record];
                if (type == kVectorArrowLine1)
                    r.x2 = farEnd.x, r.y2 = farEnd.y;
                else
                    r.x1 = farEnd.x, r.y1 = farEnd.y;
                line.type = int16_t(-line.type);
                arrow.taken = true;
                --left;
                taken = true;
            }
            if (taken) break;
        }
    }
}

} // namespace

int IdentifyArrowLines(platform::gdi::DcHandle) {
    if (Shell.VectorOpen != 1) return 0;
    vector_edit::WholeDrawingEdit edit;
    if (!edit.Load()) return 0;
    ShowStatusMessage("Identifying Arrow Lines");
    WaitCursorScope wait;
    ShowProgressStep(0);
    Progress progress;
    int batches = 0;
    {
        PassIndex index(edit.records);
        batches = vector_edit::RunInBatches<Batch>(edit.records, progress, index);
    }
    ShowProgressStep(2);
    ShowProgressStep(0);
    ContinueArrows(edit.records);
    ShowStatusMessage("Identifying Arrow Lines Completed");
    ShowProgressStep(2);
    ShowProgressStep(0);
    if (edit.Commit() != 0) return 0;
    return batches;
}
