// Joining touching line records into polylines through a sorted end-point list, and the reverse.
#include "vectorize/polylines/polylines.h"

#include "core/geometry/geometry_types.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_work_file.h"
#include "raster_edit/aci_colour_marks.h"
#include "services/services.h"
#include "vectorize/driver/state.h"
#include "vectorize/polylines/state.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kSamePoint = 1e-7;
constexpr int kSearchSteps = 1000;
const double kKeyRowFactor = std::pow(10.0, 10);
const double kKeyColumnFactor = std::pow(10.0, 5);

struct EndEntry {
    double key = 0.0;
    int id = 0;        // 2r - 1 first end, 2r second end of collected record r; negative once used
    int64_t index = 0; // the record in the work file
};

// What a candidate is compared on, kept in memory so the local search reads no records. A free ARC
// keeps both of its records: its ends are the second record's start and end.
struct CollectedRecord {
    VectorRecord record;
    VectorRecord second;
    bool arc = false;
};

bool SamePoint(double ax, double ay, double bx, double by) {
    return std::fabs(ax - bx) < kSamePoint && std::fabs(ay - by) < kSamePoint;
}

bool ZeroLength(const VectorRecord& r) {
    return SamePoint(r.x1, r.y1, r.x2, r.y2);
}

bool SameLook(const VectorRecord& a, const VectorRecord& b) {
    return a.width == b.width && a.colorIndex == b.colorIndex && a.red == b.red && a.green == b.green &&
           a.blue == b.blue;
}

double EndKey(double x, double y, int end) {
    const int64_t row = static_cast<int64_t>(RoundHalfAway(y)) & 0xFFFF;
    const int64_t column = static_cast<int64_t>(RoundHalfAway(x)) & 0xFFFF;
    return double(row) * kKeyRowFactor + double(column) * kKeyColumnFactor + end;
}

bool IncludeArcs() {
    return ApplicationDefaults.PolylineIncludeArcs != 0;
}

// The first record of an ARC that belongs to no polyline.
bool IsFreeArc(const VectorRecord& r) {
    return r.type == kVectorArc && r.part == 1 && r.y2 == 0.0;
}

// The first record of an ARC inside a polyline, which carries the way the polyline runs through it.
bool IsArcPiece(const VectorRecord& r) {
    return r.type == kVectorArc && r.part == 1 && r.y2 != 0.0;
}

int16_t JoinedKind() {
    if (PolylineOptions.PolylineIncludeLines == 1) return kVectorLine;
    if (PolylineOptions.PolylineIncludeDashLines == 1) return kVectorDashLine;
    if (PolylineOptions.PolylineIncludeDashDotLines == 1) return kVectorDashDotLine;
    return kVectorLine;
}

void UseDrawingStateOf(const VectorRecord& r) {
    VectorDrawingState.VectorPenWidth = r.width;
    PixelAccess.ActiveColor24 = platform::gdi::Rgb(uint8_t(r.red), uint8_t(r.green), uint8_t(r.blue));
    PixelAccess.ActiveColorIndex = 999;
}

// Calls ShowProgressStep 1 at every tenth of a loop and at its last element.
class ProgressTicker {
  public:
    explicit ProgressTicker(int64_t count) : count_(count), every_((count + 10) / 10) {
        ShowProgressStep(0);
        ShowProgressStep(1);
    }
    void Tick(int64_t counter) const {
        if ((every_ > 0 && counter % every_ == 0) || counter == count_ - 1) ShowProgressStep(1);
    }
    ~ProgressTicker() {
        ShowProgressStep(2);
        ShowProgressStep(0);
    }

  private:
    int64_t count_;
    int64_t every_;
};

[[nodiscard]] int Append(int16_t type, double x1, double y1, double x2, double y2, int16_t part) {
    SeekVectorWorkFileEnd();
    return AppendVectorRecord(type, x1, y1, x2, y2, part);
}

// Appends a segment with the colour of the record it replaces: the drawing state alone would give
// every segment colour index 0 and a record without a colour of its own a made-up one.
[[nodiscard]] int AppendLike(const VectorRecord& look, int16_t type, double x1, double y1, double x2,
                             double y2, int16_t part) {
    if (Append(type, x1, y1, x2, y2, part) != 0) return -1;
    VectorRecord r = VectorStore.VectorRecordBuffer;
    if (r.red == look.red && r.green == look.green && r.blue == look.blue && r.colorIndex == look.colorIndex)
        return 0;
    r.red = look.red, r.green = look.green, r.blue = look.blue, r.colorIndex = look.colorIndex;
    return WriteVectorRecord(VectorStore.VectorRecordCount - 1, r);
}

class PolylineJoiner {
  public:
    PolylineJoiner(int16_t kind, bool selection) : kind_(kind), selection_(selection) {}

    // Fills the list from the run range; 0 when it stopped at the capacity, else 1.
    int Collect(int64_t first, int64_t end) {
        int result = 1;
        ProgressTicker ticker(end - first);
        for (int64_t i = first; i < end; ++i) {
            ticker.Tick(i - first);
            if (ReadVectorRecord(i) != 0) break;
            const VectorRecord r = VectorStore.VectorRecordBuffer;
            if (selection_ && r.mark != kMarkSelected) continue;
            const bool arc = IncludeArcs() && IsFreeArc(r);
            if ((r.type != kind_ && !arc) || ZeroLength(r)) continue;
            CollectedRecord collected{r, {}, false};
            if (arc) {
                // An arc without its second record is left as it is.
                if (i + 1 >= end || ReadVectorRecord(i + 1) != 0) continue;
                const VectorRecord second = VectorStore.VectorRecordBuffer;
                if (second.type != kVectorArc || second.part == 1) continue;
                collected = {r, second, true};
            }
            const int nextId = int(records_.size()) * 2 + 1;
            if (nextId >= kPolylineEndPointCapacity + 1) {
                result = 0;
                break;
            }
            records_.push_back(collected);
            const Point a = EndPoint(collected, 1), b = EndPoint(collected, 2);
            list_.push_back({EndKey(a.x, a.y, 1), nextId, i});
            list_.push_back({EndKey(b.x, b.y, 2), nextId + 1, i});
            if (arc) ++i;
        }
        return result;
    }

    void Sort() {
        const size_t n = list_.size();
        for (size_t gap = n / 2; gap > 0; gap /= 2)
            for (size_t i = gap; i < n; ++i) {
                const EndEntry moving = list_[i];
                size_t k = i;
                for (; k >= gap && list_[k - gap].key > moving.key; k -= gap)
                    list_[k] = list_[k - gap];
                list_[k] = moving;
            }
        positionOfId_.assign(n + 1, -1);
        for (size_t i = 0; i < n; ++i)
            positionOfId_[size_t(list_[i].id)] = int64_t(i);
    }

    [[nodiscard]] int Chains(double endX, double endY) {
        ProgressTicker ticker(int64_t(list_.size()));
        for (size_t j = 0; j < list_.size(); ++j) {
            ticker.Tick(int64_t(j));
            if (list_[j].id < 0) continue;
            if (Chain(j, endX, endY) != 0) return -1;
        }
        return 0;
    }

    [[nodiscard]] int DeleteJoined() {
        ProgressTicker ticker(int64_t(list_.size()));
        for (size_t j = 0; j < list_.size(); ++j) {
            ticker.Tick(int64_t(j));
            if (list_[j].id >= 0) continue;
            if (ReadVectorRecord(list_[j].index) != 0) continue;
            VectorRecord r = VectorStore.VectorRecordBuffer;
            if (r.type <= 0) continue;
            const bool arc = r.type == kVectorArc;
            r.type = int16_t(-r.type);
            if (WriteVectorRecord(list_[j].index, r) != 0) return -1;
            // An arc's second record goes with its first, so no half arc is left live.
            if (arc && ReadVectorRecord(list_[j].index + 1) == 0 &&
                VectorStore.VectorRecordBuffer.type == kVectorArc &&
                VectorStore.VectorRecordBuffer.part != 1) {
                VectorRecord second = VectorStore.VectorRecordBuffer;
                second.type = int16_t(-second.type);
                if (WriteVectorRecord(list_[j].index + 1, second) != 0) return -1;
            }
        }
        return 0;
    }

  private:
    struct Point {
        double x, y;
    };

    const CollectedRecord& RecordOf(const EndEntry& e) const {
        return records_[size_t((std::abs(e.id) - 1) / 2)];
    }
    static Point EndPoint(const CollectedRecord& c, int id) {
        const VectorRecord& r = c.arc ? c.second : c.record;
        return (std::abs(id) % 2 == 1) ? Point{r.x1, r.y1} : Point{r.x2, r.y2};
    }
    static int OtherId(int id) {
        const int a = std::abs(id);
        return a % 2 == 1 ? a + 1 : a - 1;
    }
    int64_t PositionOf(int id) const {
        const size_t a = size_t(std::abs(id));
        return a < positionOfId_.size() ? positionOfId_[a] : -1;
    }
    void MarkUsed(int64_t position) {
        if (list_[size_t(position)].id > 0) list_[size_t(position)].id = -list_[size_t(position)].id;
    }

    [[nodiscard]] int WriteSegment(const VectorRecord& look, Point from, Point to) {
        const int16_t part = (written_ == 0 && !continuing_) ? 1 : 2;
        if (AppendLike(look, kVectorPolyline, from.x, from.y, to.x, to.y, part) != 0) return -1;
        ++written_;
        return 0;
    }

    // An arc inside the polyline: its two records again, the flag +1 when the chain leaves it at its
    // end point, -1 at its start point. A polyline that begins with an arc gets a zero-length first
    // segment at its start, so that its first record is a POLYLINE.
    [[nodiscard]] int WriteArc(const CollectedRecord& arc, Point from, bool leavesAtEnd) {
        const VectorRecord& a = arc.record;
        if (written_ == 0 && !continuing_ &&
            AppendLike(a, kVectorPolyline, from.x, from.y, from.x, from.y, 1) != 0)
            return -1;
        if (AppendLike(a, kVectorArc, a.x1, a.y1, a.x2, leavesAtEnd ? 1.0 : -1.0, 1) != 0) return -1;
        const VectorRecord& s = arc.second;
        if (AppendLike(a, kVectorArc, s.x1, s.y1, s.x2, s.y2, 2) != 0) return -1;
        ++written_;
        return 0;
    }

    // Writes the record the chain leaves at its end leaveId.
    [[nodiscard]] int WriteRecord(const CollectedRecord& c, Point from, Point to, int leaveId) {
        if (c.arc) return WriteArc(c, from, std::abs(leaveId) % 2 == 0);
        return WriteSegment(c.record, from, to);
    }

    // Turns the previous chain's polyline round so that it ends where the new chain starts.
    [[nodiscard]] int ReversePrevious(const VectorRecord& current) {
        const int64_t last = VectorStore.VectorRecordCount;
        const int64_t newBegin = last;
        bool firstWritten = true;
        for (int64_t k = last - 1; k >= previousBegin_; --k) {
            if (ReadVectorRecord(k) != 0) return -1;
            VectorRecord r = VectorStore.VectorRecordBuffer;
            if (r.type == kVectorArc && r.part != 1 && k - 1 >= previousBegin_) {
                const VectorRecord second = r;
                if (ReadVectorRecord(k - 1) != 0) return -1;
                VectorRecord first = VectorStore.VectorRecordBuffer;
                if (!IsArcPiece(first)) continue;
                --k;
                if (ReverseArc(first, second, k, firstWritten) != 0) return -1;
                firstWritten = false;
                continue;
            }
            if (r.type != kVectorPolyline && r.type != kVectorPolygon) continue;
            const int16_t type = r.type;
            r.type = int16_t(-r.type);
            if (WriteVectorRecord(k, r) != 0) return -1;
            if (k == previousBegin_ && ZeroLength(r)) continue;
            // The re-written segment keeps its own look, not the look of the record at hand.
            UseDrawingStateOf(r);
            if (AppendLike(r, type, r.x2, r.y2, r.x1, r.y1, firstWritten ? 1 : 2) != 0) return -1;
            firstWritten = false;
        }
        UseDrawingStateOf(current);
        previousBegin_ = newBegin;
        return 0;
    }

    // Deletes an arc of the polyline being turned round (first record at index) and appends it again
    // run the other way; when it was the last thing written the turned polyline starts with it, at
    // the point where the chain used to leave it.
    [[nodiscard]] int ReverseArc(VectorRecord first, VectorRecord second, int64_t index,
                                 bool startsPolyline) {
        const double flag = first.y2;
        VectorRecord dead = first;
        dead.type = int16_t(-dead.type);
        if (WriteVectorRecord(index, dead) != 0) return -1;
        dead = second;
        dead.type = int16_t(-dead.type);
        if (WriteVectorRecord(index + 1, dead) != 0) return -1;
        UseDrawingStateOf(first);
        if (startsPolyline) {
            const Point p = flag > 0 ? Point{second.x2, second.y2} : Point{second.x1, second.y1};
            if (AppendLike(first, kVectorPolyline, p.x, p.y, p.x, p.y, 1) != 0) return -1;
        }
        if (AppendLike(first, kVectorArc, first.x1, first.y1, first.x2, -flag, 1) != 0) return -1;
        return AppendLike(first, kVectorArc, second.x1, second.y1, second.x2, second.y2, 2);
    }

    [[nodiscard]] int Chain(size_t j, double endX, double endY) {
        const CollectedRecord& startRecord = RecordOf(list_[j]);
        const VectorRecord& start = startRecord.record;
        UseDrawingStateOf(start);
        const Point p = EndPoint(startRecord, list_[j].id);
        continuing_ = false;
        written_ = 0;
        // Only a polyline of the same look is continued: a reversal must not join different pens.
        if (previousWritten_ && SamePoint(p.x, p.y, previousStart_.x, previousStart_.y) &&
            SameLook(start, previousLook_)) {
            if (ReversePrevious(start) != 0) return -1;
            continuing_ = true;
            previousStart_ = {-1.0, -1.0};
        } else {
            previousStart_ = p;
            previousBegin_ = VectorStore.VectorRecordCount;
            previousLook_ = start;
        }

        const int64_t otherPosition = PositionOf(OtherId(list_[j].id));
        if (otherPosition < 0 || list_[size_t(otherPosition)].id < 0) {
            if (!continuing_) previousWritten_ = false;
            return 0;
        }
        MarkUsed(otherPosition);
        int64_t m = otherPosition;
        Point c = EndPoint(startRecord, list_[size_t(m)].id);
        const CollectedRecord* current = &startRecord;
        Point joint = p;
        bool currentWritten = false;
        const int64_t n = int64_t(list_.size());

        for (;;) {
            int64_t found = -1;
            // The list is sorted by row first: once a side is two rows away nothing there can match.
            const double rowOfC = std::floor(list_[size_t(m)].key / kKeyRowFactor);
            bool below = true, above = true;
            for (int step = 1; step <= kSearchSteps && found < 0 && (below || above); ++step) {
                if (m - step < 0 && m + step >= n) break;
                for (const int64_t raw : {m - step, m + step}) {
                    const int64_t q = raw < 0 ? 0 : (raw >= n ? n - 1 : raw);
                    bool& side = raw < m ? below : above;
                    if (!side) continue;
                    if (std::fabs(std::floor(list_[size_t(q)].key / kKeyRowFactor) - rowOfC) > 1.0) {
                        side = false;
                        continue;
                    }
                    if (q == m || list_[size_t(q)].id < 0) continue;
                    if (q == int64_t(j) && written_ == 0) continue;
                    const CollectedRecord& candidate = RecordOf(list_[size_t(q)]);
                    if (selection_ && candidate.record.mark != kMarkSelected) continue;
                    const Point e = EndPoint(candidate, list_[size_t(q)].id);
                    if (!SamePoint(e.x, e.y, c.x, c.y) || !SameLook(candidate.record, current->record))
                        continue;
                    found = q;
                    break;
                }
            }
            if (found < 0) break;
            if (!currentWritten) {
                if (WriteRecord(*current, joint, c, list_[size_t(m)].id) != 0) return -1;
                joint = c;
                currentWritten = true;
            }
            MarkUsed(found);
            const int64_t next = PositionOf(OtherId(list_[size_t(found)].id));
            if (next < 0 || list_[size_t(next)].id < 0) continue; // a dead end: search on around m
            MarkUsed(next);
            current = &RecordOf(list_[size_t(next)]);
            m = next;
            c = EndPoint(*current, list_[size_t(m)].id);
            currentWritten = false;
        }

        if (written_ == 0 && !continuing_ && p.x == endX && p.y == endY) {
            --RunDriver.RunEndVectorCount;
        } else if (!currentWritten) {
            // Even a record that closes on P is written: its segment is deleted with the rest.
            if (WriteRecord(*current, joint, c, list_[size_t(m)].id) != 0) return -1;
        }
        MarkUsed(int64_t(j));
        if (!continuing_) previousWritten_ = written_ > 0;
        return 0;
    }

    int16_t kind_;
    bool selection_;
    std::vector<CollectedRecord> records_;
    std::vector<EndEntry> list_;
    std::vector<int64_t> positionOfId_;
    Point previousStart_{-1.0, -1.0};
    int64_t previousBegin_ = 0;
    VectorRecord previousLook_;
    bool previousWritten_ = false;
    bool continuing_ = false;
    int written_ = 0;
};

void FinishPass(platform::gdi::DcHandle dc, bool selection) {
    RunDriver.DrawingModified = 1;
    if (selection) {
        VectorDrawingState.NewVectorMark = kMarkPlain;
        (void)ChangeEntityMarks(dc, 0, 0, kMarkSelected, 1, kMarkPlain, 1);
    }
}

} // namespace

int MakePolylines(platform::gdi::DcHandle dc) {
    const int16_t kind = JoinedKind();
    const bool selection = FindMarkedEntity(0, 0, kMarkSelected, 1) == 1;
    if (selection) VectorDrawingState.NewVectorMark = kMarkSelected;

    const auto& header = WorkingRaster.BitMapInfo.bmiHeader;
    const double width = double(header.biWidth);
    const double height = double(std::abs(header.biHeight));
    // A record beyond the raster closes the list, so that the last real chain is not the last entry.
    if (Append(kVectorLine, width + 0.1, height + 0.1, width + 0.2, height + 0.2, 1) == 0)
        ++RunDriver.RunEndVectorCount;
    ShowStatusMessage("Making PolyLines ..");
    WaitCursorScope wait;
    (void)MarkVectorAciColours(0);

    PolylineJoiner joiner(kind, selection);
    const int result = joiner.Collect(RunDriver.RunStartVectorCount, RunDriver.RunEndVectorCount);
    joiner.Sort();
    // A failed write leaves the source records live, so nothing is lost; the message was shown.
    if (joiner.Chains(width + 0.1, height + 0.1) == 0) (void)joiner.DeleteJoined();
    FinishPass(dc, selection);
    return result;
}

void UnmakePolylines(platform::gdi::DcHandle dc) {
    if (VectorStore.VectorRecordCount == 1) return;
    const bool selection = FindMarkedEntity(0, 0, kMarkSelected, 1) == 1;
    ShowStatusMessage("UnMaking PolyLines ..");
    WaitCursorScope wait;
    const bool defaultColours = MarkVectorAciColours(0) == 1;
    {
        const int64_t count = VectorStore.VectorRecordCount;
        ProgressTicker ticker(count);
        for (int64_t i = 0; i < count; ++i) {
            ticker.Tick(i);
            if (ReadVectorRecord(i) != 0) break;
            VectorRecord r = VectorStore.VectorRecordBuffer;
            if (selection && r.mark != kMarkSelected) continue;
            if (r.type == kVectorArc && r.part == 1 && r.y2 != 0.0) {
                r.y2 = 0.0;
                if (defaultColours) r.red = 255, r.green = 0, r.blue = 255, r.colorIndex = 6;
            } else if (r.type == kVectorPolyline || r.type == kVectorPolygon) {
                if (ZeroLength(r)) {
                    r.type = int16_t(-r.type);
                } else {
                    r.type = kVectorLine;
                    r.part = 1;
                }
                if (defaultColours) r.red = 255, r.green = 0, r.blue = 0, r.colorIndex = 1;
            } else {
                continue;
            }
            if (WriteVectorRecord(i, r) != 0) break;
        }
    }
    FinishPass(dc, selection);
}
