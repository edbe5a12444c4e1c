#include "vector_edit/dash_lines.h"

#include "core/geometry/geometry_types.h"
#include "core/geometry/intersections.h"
#include "core/vector_store/vector_record.h"
#include "services/services.h"
#include "vector_edit/cell_index.h"
#include "vector_edit/state.h"
#include "vector_edit/whole_drawing_edit.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

enum class State { Free, Dot, Corner, Excluded, Restored, DashChain, DashDotChain, DotChain, Consumed };

// One end of a candidate segment; the two ends of a segment are rows 2s - 1 and 2s.
struct EndPoint {
    double x = 0, y = 0, length = 0, angle = 0;
    State state = State::Free;
    size_t record = 0; // index of the segment's record
    int link = 0;      // the first end of the segment before this one in its chain
    int chainCount = 0;
    int lengthChanges = 0;
};

int Partner(int p) {
    return p % 2 == 1 ? p + 1 : p - 1;
}

bool Eligible(State s) {
    return s == State::Free || s == State::Corner || s == State::Dot || s == State::DashChain ||
           s == State::DashDotChain || s == State::DotChain;
}

bool Near(double ax, double ay, double bx, double by) {
    return std::fabs(ax - bx) < 0.1 && std::fabs(ay - by) < 0.1;
}

double Degrees(double y, double x) {
    return std::atan2(y, x) * 180.0 / kProgramPi;
}

// How far apart two directions are, the short way round: 179.9994 and -179.9994 are the same
// direction, and a run drawn right to left with the slightest rise gives both.
double DegreesApart(double a, double b) {
    return std::fabs(std::remainder(a - b, 360.0));
}

using Progress = vector_edit::PassProgress;
using vector_edit::CellIndex;

bool ContactType(int type) {
    return type == kVectorLine || type == kVectorPolyline || type == kVectorPolygon;
}

// What every batch of one pass looks up: the ends of the records that the contact step compares
// with, filed once. A record can be of those types during the pass only when it was at its start
// (candidates are lines and polylines, deleted and given back), and while it is one of them its
// ends are those it started with (only the last segment of a chain moves, and it becomes a dash
// type), so the ends filed at the start stand for the whole pass.
struct PassIndex {
    CellIndex recordEnds; // value: record index x 2 + end (0 first, 1 second)

    explicit PassIndex(const std::vector<VectorRecord>& records) {
        const size_t filed = size_t(std::count_if(records.begin(), records.end(),
                                                  [](const VectorRecord& r) { return ContactType(r.type); }));
        recordEnds.Reserve(2 * filed);
        for (size_t i = 0; i < records.size(); ++i) {
            const VectorRecord& r = records[i];
            if (!ContactType(r.type)) continue;
            recordEnds.Add(r.x1, r.y1, int32_t(2 * i));
            recordEnds.Add(r.x2, r.y2, int32_t(2 * i + 1));
        }
        recordEnds.Build();
    }
};

class Batch {
public:
    Batch(std::vector<VectorRecord>& records, Progress& progress, const PassIndex& index)
        : records_(records), progress_(progress), index_(index) {}

    // Collects from record `start`; the record that did not fit, or the record count when all did.
    size_t Collect(size_t start) {
        const VectorEditStateRecord& v = VectorEdit;
        points_.assign(1, EndPoint{}); // rows from 1
        for (size_t i = start; i < records_.size(); ++i) {
            VectorRecord& r = records_[i];
            if (r.type != kVectorLine && r.type != kVectorPolyline) continue;
            const double length = std::hypot(r.x2 - r.x1, r.y2 - r.y1);
            if (!(length <= v.DashLimit)) continue;
            if (points_.size() - 1 >= size_t(kDashBatchPoints)) return i;
            double x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
            if ((std::fabs(y1 - y2) < 0.2 && x1 > x2) || y1 > y2)
                std::swap(x1, x2), std::swap(y1, y2);
            double angle = Degrees(y1 - y2, x1 - x2);
            if (angle < -177) {
                angle = 180;
            } else if (angle > -1 && angle < 0) {
                std::swap(x1, x2);
                y1 = y2;
                angle = 180;
            }
            const State s = v.DiscernDotLines == 1 && length < v.DotLimit ? State::Dot : State::Free;
            points_.push_back({x1, y1, length, angle, s, i});
            points_.push_back({x2, y2, length, angle, s, i});
            r.type = int16_t(-r.type); // out of the drawing while the batch runs
        }
        return records_.size();
    }

    bool Empty() const { return points_.size() <= 1; }

    void Run() {
        Sort();
        progress_.Step();
        Junctions();
        progress_.Step();
        RestoreExcluded();
        progress_.Step();
        Contacts();
        progress_.Step();
        RestoreExcluded();
        progress_.Step();
        Chains();
        progress_.Step();
        FreeShortChains();
        Write();
        progress_.Step();
    }

private:
    int Count() const { return int(points_.size()) - 1; }
    EndPoint& At(int p) { return points_[size_t(p)]; }

    void SetSegment(int p, State s) {
        At(p).state = s;
        At(Partner(p)).state = s;
    }

    // Points in raster order: rounded y, then rounded x, then their own number.
    void Sort() {
        sorted_.assign(1, 0);
        for (int p = 1; p <= Count(); ++p)
            sorted_.push_back(p);
        std::sort(sorted_.begin() + 1, sorted_.end(), [&](int a, int b) {
            const EndPoint &pa = At(a), &pb = At(b);
            return std::tuple(RoundHalfAway(pa.y), RoundHalfAway(pa.x), a) <
                   std::tuple(RoundHalfAway(pb.y), RoundHalfAway(pb.x), b);
        });
        rank_.assign(points_.size(), 0);
        for (size_t k = 1; k < sorted_.size(); ++k)
            rank_[size_t(sorted_[k])] = int(k);
        // Until the chains are built the ends keep their places: one filing serves the junction
        // and the contact steps.
        ends_ = CellIndex{};
        ends_.Reserve(points_.size());
        for (int p = 1; p <= Count(); ++p)
            ends_.Add(At(p).x, At(p).y, p);
        ends_.Build();
    }

    // The batch's ends within 0.1 of (x, y), by sorted position, each once.
    void EndsNear(double x, double y, std::vector<int>& out) {
        out.clear();
        ends_.Around(x, y, 0.125, [&](int q) {
            if (Near(At(q).x, At(q).y, x, y)) out.push_back(q);
        });
        std::sort(out.begin(), out.end(), [&](int a, int b) { return rank_[size_t(a)] < rank_[size_t(b)]; });
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

    // The first end at the 200 sorted positions either side of each end that lies on it.
    void Junctions() {
        const int n = Count();
        std::vector<int> near;
        for (int k = 1; k <= n; ++k) {
            const int p = sorted_[size_t(k)];
            if (At(p).state == State::Dot || At(p).length < 0.1) continue;
            int q = 0;
            EndsNear(At(p).x, At(p).y, near);
            for (const int c : near) {
                const int j = rank_[size_t(c)];
                if (j != k && j >= std::max(1, k - 200) && j <= std::min(n, k + 200)) {
                    q = c;
                    break;
                }
            }
            if (q == 0) continue;
            const EndPoint &a = At(Partner(p)), &b = At(Partner(q));
            const double angle = GetAngleAtVertex(a.x, a.y, At(p).x, At(p).y, b.x, b.y);
            if (angle > 179 && angle < 181 && At(p).length + At(q).length <= VectorEdit.DashLimit) continue;
            const State s = angle > 85 && angle < 95 ? State::Corner : State::Excluded;
            SetSegment(p, s);
            SetSegment(q, s);
        }
    }

    void RestoreExcluded() {
        for (int p = 1; p <= Count(); p += 2)
            if (At(p).state == State::Excluded) {
                VectorRecord& r = records_[At(p).record];
                if (r.type < 0) r.type = int16_t(-r.type);
                SetSegment(p, State::Restored);
            }
    }

    // A free or dot end touching a live line, polyline or polygon end: a corner at right angles,
    // else out of the pass. The records are taken in file order and, for each, the ends touching it
    // in sorted order, as a walk of the whole file would; they are found from the ends' side, as
    // the records whose filed ends lie near them.
    void Contacts() {
        struct Touch {
            int32_t record;
            int rank;
            int end;
        };
        std::vector<Touch> touches;
        for (int q = 1; q <= Count(); ++q) {
            const EndPoint& e = At(q);
            // Only a free or dot end can change here, and ends only leave those states.
            if (e.state != State::Free && e.state != State::Dot) continue;
            index_.recordEnds.Around(e.x, e.y, 0.125, [&](int32_t value) {
                const VectorRecord& r = records_[size_t(value / 2)];
                const bool first = value % 2 == 0;
                if (Near(e.x, e.y, first ? r.x1 : r.x2, first ? r.y1 : r.y2))
                    touches.push_back({value / 2, rank_[size_t(q)], q});
            });
        }
        std::sort(touches.begin(), touches.end(), [](const Touch& a, const Touch& b) {
            return std::tie(a.record, a.rank) < std::tie(b.record, b.rank);
        });
        for (size_t t = 0; t < touches.size(); ++t) {
            if (t > 0 && touches[t].record == touches[t - 1].record && touches[t].rank == touches[t - 1].rank) continue;
            const VectorRecord& r = records_[size_t(touches[t].record)];
            if (!ContactType(r.type)) continue;
            const int q = touches[t].end;
            EndPoint& e = At(q);
            if (e.state != State::Free && e.state != State::Dot) continue;
            double fx, fy;
            if (Near(e.x, e.y, r.x1, r.y1))
                fx = r.x2, fy = r.y2;
            else if (Near(e.x, e.y, r.x2, r.y2))
                fx = r.x1, fy = r.y1;
            else
                continue;
            const EndPoint& partner = At(Partner(q));
            const double angle = GetAngleAtVertex(partner.x, partner.y, e.x, e.y, fx, fy);
            SetSegment(q, angle > 85 && angle < 95 ? State::Corner : State::Excluded);
        }
    }

    bool Links(int p, int q) {
        const EndPoint &a = At(p), &b = At(q);
        if (q % 2 != 1 || !Eligible(b.state)) return false;
        if (!(DegreesApart(a.angle, b.angle) < 2.0)) return false;
        const double gap = std::hypot(a.x - b.x, a.y - b.y);
        const double limit = VectorEdit.DashLimit;
        if (gap < 0.1) {
            if (!(a.length + b.length <= limit)) return false;
        } else if (!(gap <= VectorEdit.DashGapLimit + 0.1 || gap <= std::max(a.length, b.length) + 0.1)) {
            return false;
        }
        return DegreesApart(a.angle, Degrees(a.y - b.y, a.x - b.x)) < 3.0;
    }

    // The first ends that may follow each second end, as the scan of the rest of the sorted list
    // would find them: a linked end lies within the longest acceptable gap, so only the first ends
    // filed in the cells around it are looked at. A linked end moves to its chain's start, and is
    // filed again there.
    class FirstEnds {
    public:
        FirstEnds(Batch& batch, double reach) : batch_(batch), cell_(reach * 1.01) {
            for (int q = 1; q <= batch.Count(); q += 2)
                cells_[KeyOf(batch.At(q).x, batch.At(q).y)].push_back(q);
        }
        void Move(int q, double toX, double toY) {
            std::vector<int>& from = cells_[KeyOf(batch_.At(q).x, batch_.At(q).y)];
            from.erase(std::find(from.begin(), from.end(), q));
            cells_[KeyOf(toX, toY)].push_back(q);
        }
        // The linked end at the lowest sorted position after k, or 0.
        int Follower(int p, int k) {
            const double x = batch_.At(p).x, y = batch_.At(p).y;
            int best = 0, bestRank = 0;
            for (int64_t cy = CellOf(y) - 1; cy <= CellOf(y) + 1; ++cy)
                for (int64_t cx = CellOf(x) - 1; cx <= CellOf(x) + 1; ++cx) {
                    const auto it = cells_.find(CellIndex::Key(cx, cy));
                    if (it == cells_.end()) continue;
                    for (const int q : it->second) {
                        const int j = batch_.rank_[size_t(q)];
                        if (j > k && (best == 0 || j < bestRank) && batch_.Links(p, q)) best = q, bestRank = j;
                    }
                }
            return best;
        }

    private:
        int64_t CellOf(double v) const { return CellIndex::Cell(v / cell_); }
        uint64_t KeyOf(double x, double y) const { return CellIndex::Key(CellOf(x), CellOf(y)); }
        Batch& batch_;
        double cell_;
        std::unordered_map<uint64_t, std::vector<int>> cells_;
    };

    void Chains() {
        const int n = Count();
        // Every accepted gap is at most the larger limit + 0.1 (a candidate is no longer than the
        // dash limit). Limits that give no sensible cell size keep the plain scan.
        const double reach = std::max(VectorEdit.DashGapLimit, VectorEdit.DashLimit) + 0.1;
        // Far-out ends (where a cell number would carry a rounding error) keep it too.
        bool byCells = std::isfinite(reach) && reach > 1e-3 && reach < 1e12;
        for (int p = 1; p <= n && byCells; ++p)
            byCells = std::fabs(At(p).x) < 1e12 && std::fabs(At(p).y) < 1e12;
        std::optional<FirstEnds> firstEnds;
        if (byCells) firstEnds.emplace(*this, reach);
        for (int k = 1; k <= n; ++k) {
            const int p = sorted_[size_t(k)];
            if (p % 2 != 0 || !Eligible(At(p).state)) continue;
            for (int j = k + 1; j <= n; ++j) {
                const int q = byCells ? firstEnds->Follower(p, k) : sorted_[size_t(j)];
                if (q == 0) break;
                if (!byCells && !Links(p, q)) continue;
                const int a = Partner(p);
                if (byCells) firstEnds->Move(q, At(a).x, At(a).y);
                EndPoint &eq = At(q), &ea = At(a);
                eq.x = ea.x, eq.y = ea.y;
                eq.link = a;
                eq.chainCount = ea.chainCount + 1;
                eq.lengthChanges = ea.lengthChanges;
                State s = State::DashChain;
                if (eq.state == State::Dot) {
                    s = State::DotChain;
                } else {
                    const double lo = std::min(At(p).length, eq.length), hi = std::max(At(p).length, eq.length);
                    const double ratio = lo > 0 ? hi / lo : std::numeric_limits<double>::infinity();
                    if (ratio > 1.5) {
                        eq.lengthChanges += 1;
                        s = eq.lengthChanges > 2 ? State::DashDotChain : State::DashChain;
                    }
                }
                SetSegment(q, s);
                At(p).state = State::Consumed;
                ea.state = State::Consumed;
                break;
            }
        }
    }

    // A dashed run needs at least four segments; shorter ones go back to their records.
    void FreeShortChains() {
        for (int i = 1; i <= Count(); i += 2) {
            const State s = At(i).state;
            if ((s != State::DashChain && s != State::DashDotChain) || At(i).chainCount >= 3) continue;
            // Links always point to lower rows, so the walk ends.
            for (int p = i; p > 0; p = At(p).link)
                SetSegment(p, State::Free);
        }
    }

    void Write() {
        for (int i = 1; i <= Count(); i += 2) {
            const EndPoint& e = At(i);
            VectorRecord& r = records_[e.record];
            switch (e.state) {
            case State::Free:
            case State::Corner:
            case State::Dot:
                if (r.type < 0) r.type = int16_t(-r.type);
                break;
            case State::DashChain:
            case State::DashDotChain:
            case State::DotChain:
                if (e.state == State::DotChain)
                    r.type = kVectorDotLine;
                else if (e.state == State::DashDotChain && e.chainCount > 0 &&
                         double(e.lengthChanges) / double(e.chainCount) > 0.8)
                    r.type = kVectorDashDotLine;
                else
                    r.type = kVectorDashLine;
                r.x1 = e.x, r.y1 = e.y, r.x2 = At(i + 1).x, r.y2 = At(i + 1).y;
                break;
            default: break; // consumed records stay deleted; restored ones are back already
            }
        }
    }

    std::vector<VectorRecord>& records_;
    Progress& progress_;
    const PassIndex& index_;
    std::vector<EndPoint> points_;
    std::vector<int> sorted_;
    std::vector<int> rank_; // the sorted position of each end
    CellIndex ends_;        // the ends where they lie before the chains are built
};

} // namespace

int IdentifyDashLines(platform::gdi::DcHandle) {
    if (Shell.VectorOpen != 1) return 0;
    vector_edit::WholeDrawingEdit edit;
    if (!edit.Load()) return 0;
    ShowStatusMessage("Identifying Dash Lines");
    WaitCursorScope wait;
    ShowProgressStep(0);
    Progress progress;
    const PassIndex index(edit.records);
    const int batches = vector_edit::RunInBatches<Batch>(edit.records, progress, index);
    ShowProgressStep(2);
    ShowProgressStep(0);
    if (batches > 0 && edit.Commit() != 0) return 0;
    return batches;
}
