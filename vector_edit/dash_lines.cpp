#include "vector_edit/dash_lines.h"

#include "core/geometry/geometry_types.h"
#include "core/geometry/intersections.h"
#include "core/vector_store/vector_record.h"
#include "services/services.h"
#include "vector_edit/state.h"
#include "vector_edit/whole_drawing_edit.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <limits>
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

using Progress = vector_edit::PassProgress;

class Batch {
public:
    Batch(std::vector<VectorRecord>& records, Progress& progress) : records_(records), progress_(progress) {}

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
    }

    void Junctions() {
        const int n = Count();
        for (int k = 1; k <= n; ++k) {
            const int p = sorted_[size_t(k)];
            if (At(p).state == State::Dot || At(p).length < 0.1) continue;
            int q = 0;
            for (int j = std::max(1, k - 200); j <= std::min(n, k + 200) && q == 0; ++j)
                if (j != k && Near(At(p).x, At(p).y, At(sorted_[size_t(j)]).x, At(sorted_[size_t(j)]).y))
                    q = sorted_[size_t(j)];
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
    // else out of the pass. The batch's ends are found through a grid of pixel cells, so that each
    // record of the drawing meets only the ends near its own; they are taken in sorted order.
    void Contacts() {
        std::vector<int> rank(points_.size(), 0);
        for (size_t k = 1; k < sorted_.size(); ++k)
            rank[size_t(sorted_[k])] = int(k);
        // Each end is filed under every pixel cell within 0.125 of it (at most four; a little more
        // than the 0.1 of Near, for rounding), so that one look-up per record end finds every end
        // near it. Far-out values share the outermost cells; the comparison itself stays exact.
        const auto cellOf = [](double v) { return int64_t(std::clamp(std::floor(v), -4e18, 4e18)); };
        const auto key = [](int64_t cx, int64_t cy) { return uint64_t(cx) * 0x9E3779B97F4A7C15ull ^ uint64_t(cy); };
        std::unordered_map<uint64_t, std::vector<int>> grid;
        grid.reserve(points_.size() * 2);
        for (int p = 1; p <= Count(); ++p) {
            const double x = At(p).x, y = At(p).y;
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            for (int64_t cy = cellOf(y - 0.125); cy <= cellOf(y + 0.125); ++cy)
                for (int64_t cx = cellOf(x - 0.125); cx <= cellOf(x + 0.125); ++cx)
                    grid[key(cx, cy)].push_back(p);
        }
        std::vector<int> open;
        const auto gather = [&](double x, double y) {
            if (!std::isfinite(x) || !std::isfinite(y)) return;
            const auto it = grid.find(key(cellOf(x), cellOf(y)));
            if (it == grid.end()) return;
            for (const int q : it->second)
                if (Near(At(q).x, At(q).y, x, y)) open.push_back(q);
        };
        for (const VectorRecord& r : records_) {
            if (r.type != kVectorLine && r.type != kVectorPolyline && r.type != kVectorPolygon) continue;
            open.clear();
            gather(r.x1, r.y1);
            gather(r.x2, r.y2);
            if (open.empty()) continue;
            std::sort(open.begin(), open.end(), [&](int a, int b) { return rank[size_t(a)] < rank[size_t(b)]; });
            open.erase(std::unique(open.begin(), open.end()), open.end());
            for (const int q : open) {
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
    }

    bool Links(int p, int q) {
        const EndPoint &a = At(p), &b = At(q);
        if (q % 2 != 1 || !Eligible(b.state)) return false;
        if (!(std::fabs(a.angle - b.angle) < 2.0)) return false;
        const double gap = std::hypot(a.x - b.x, a.y - b.y);
        const double limit = VectorEdit.DashLimit;
        if (gap < 0.1) {
            if (!(a.length + b.length <= limit)) return false;
        } else if (!(gap <= VectorEdit.DashGapLimit + 0.1 || gap <= std::max(a.length, b.length) + 0.1)) {
            return false;
        }
        return std::fabs(a.angle - Degrees(a.y - b.y, a.x - b.x)) < 3.0;
    }

    void Chains() {
        const int n = Count();
        for (int k = 1; k <= n; ++k) {
            const int p = sorted_[size_t(k)];
            if (p % 2 != 0 || !Eligible(At(p).state)) continue;
            for (int j = k + 1; j <= n; ++j) {
                const int q = sorted_[size_t(j)];
                if (!Links(p, q)) continue;
                const int a = Partner(p);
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
    std::vector<EndPoint> points_;
    std::vector<int> sorted_;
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
    const int batches = vector_edit::RunInBatches<Batch>(edit.records, progress);
    ShowProgressStep(2);
    ShowProgressStep(0);
    if (batches > 0 && edit.Commit() != 0) return 0;
    return batches;
}
