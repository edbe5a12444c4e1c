// Ink the run's records do not reach, found piece by piece and written as the entity it is.
#include "vectorize/driver/untraced_ink.h"

#include "vectorize/driver/raster_ink.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The cells of the records' maps, px: a piece with a pixel in a cell a record passes through is
// the record's. The coarse map, its cells widened by one, tells where a missed piece may start,
// so that the ink along the records is not walked at all.
constexpr int kFineCell = 2;
constexpr int kCoarseCell = 4;
// Filled this much of its box, a compact piece is a rectangle; less, a disc.
constexpr double kRectangleFill = 0.9;
// Longer than this many times its width, a piece is a stroke.
constexpr double kStrokeRatio = 2.0;

// Which cells of the run area the records pass through.
class RecordMap {
  public:
    RecordMap(const platform::gdi::Rect& area, int cell)
        : cell_(cell), left_(area.left), top_(area.top), columns_((area.right - area.left) / cell + 1),
          rows_((area.bottom - area.top) / cell + 1), cells_((size_t(columns_) * size_t(rows_) + 63) / 64, 0) {}

    // The map of cells `factor` times as wide, a cell marked when any of its cells here is.
    RecordMap Coarsened(int factor) const {
        RecordMap out(*this);
        out.cell_ = cell_ * factor;
        out.columns_ = (columns_ + factor - 1) / factor;
        out.rows_ = (rows_ + factor - 1) / factor;
        out.cells_.assign((size_t(out.columns_) * size_t(out.rows_) + 63) / 64, 0);
        for (size_t word = 0; word < cells_.size(); ++word)
            for (uint64_t w = cells_[word]; w != 0; w &= w - 1) {
                const size_t cell = word * 64 + size_t(__builtin_ctzll(w));
                const size_t i = (cell / size_t(columns_) / size_t(factor)) * size_t(out.columns_) +
                                 cell % size_t(columns_) / size_t(factor);
                out.cells_[i >> 6] |= uint64_t(1) << (i & 63);
            }
        return out;
    }

    // Every cell beside a marked one marked too.
    void Widen() {
        std::vector<uint64_t> wide(cells_.size(), 0);
        for (size_t word = 0; word < cells_.size(); ++word)
            for (uint64_t w = cells_[word]; w != 0; w &= w - 1) {
                const size_t cell = word * 64 + size_t(__builtin_ctzll(w));
                const int cy = int(cell / size_t(columns_)), cx = int(cell % size_t(columns_));
                for (int y = std::max(0, cy - 1); y <= std::min(rows_ - 1, cy + 1); ++y)
                    for (int x = std::max(0, cx - 1); x <= std::min(columns_ - 1, cx + 1); ++x) {
                        const size_t i = size_t(y) * columns_ + x;
                        wide[i >> 6] |= uint64_t(1) << (i & 63);
                    }
            }
        cells_.swap(wide);
    }

    void AddRecords(int64_t first, int64_t end) {
        constexpr int64_t window = 1024;
        std::vector<VectorRecord> records(static_cast<size_t>(window));
        VectorRecord previous{};
        bool havePrevious = false;
        for (int64_t at = std::max<int64_t>(first, 0); at < end; at += window) {
            const int64_t want = std::min(window, end - at);
            const int64_t got = ReadVectorRecords(at, records.data(), want);
            for (int64_t i = 0; i < got; ++i) {
                const VectorRecord& r = records[size_t(i)];
                if (r.type > 0) Add(r, havePrevious ? &previous : nullptr);
                previous = r;
                havePrevious = true;
            }
            if (got < want) break;
        }
    }
    bool Marked(int x, int y) const {
        const int cx = (x - left_) / cell_, cy = (y - top_) / cell_;
        return cx >= 0 && cy >= 0 && cx < columns_ && cy < rows_ && Holds(size_t(cy) * columns_ + cx);
    }

  private:
    bool Holds(size_t i) const { return (cells_[i >> 6] >> (i & 63)) & 1; }
    void Mark(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        const double fx = std::floor(x) - left_, fy = std::floor(y) - top_;
        if (fx < 0 || fy < 0) return;
        const int64_t cx = int64_t(fx) / cell_, cy = int64_t(fy) / cell_;
        if (cx >= columns_ || cy >= rows_) return;
        const size_t i = size_t(cy) * columns_ + size_t(cx);
        cells_[i >> 6] |= uint64_t(1) << (i & 63);
    }
    void Line(double x1, double y1, double x2, double y2) {
        const double length = std::hypot(x2 - x1, y2 - y1);
        if (!std::isfinite(length)) return;
        const int n = int(std::min(std::ceil(length), 1e6)) + 1;
        for (int i = 0; i <= n; ++i)
            Mark(x1 + (x2 - x1) * i / n, y1 + (y2 - y1) * i / n);
    }
    void Arc(double cx, double cy, double r, double from, double to) {
        if (!(r > 0) || !std::isfinite(r)) return;
        const int n = int(std::min(std::ceil(std::fabs(to - from) * r), 1e6)) + 1;
        for (int i = 0; i <= n; ++i) {
            const double t = from + (to - from) * i / n;
            Mark(cx + r * std::cos(t), cy + r * std::sin(t));
        }
    }
    // A record, with the record before it for the second records of two-record entities.
    void Add(const VectorRecord& r, const VectorRecord* previous) {
        switch (r.type) {
        case kVectorCircle:
        case kVectorCircleSolid:
            Arc((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2, std::max(std::fabs(r.x2 - r.x1), std::fabs(r.y2 - r.y1)) / 2,
                0, 2 * kPi);
            if (r.type == kVectorCircleSolid) Mark((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
            return;
        case kVectorArc:
            // Centre and radius, then the ends; the arc runs from its start down to its end angle.
            if (r.part == 2 && previous && previous->type == kVectorArc) {
                const double cx = previous->x1, cy = previous->y1;
                const double a0 = std::atan2(r.y1 - cy, r.x1 - cx);
                double a1 = std::atan2(r.y2 - cy, r.x2 - cx);
                if (a1 > a0) a1 -= 2 * kPi;
                Arc(cx, cy, previous->x2, a0, a1);
            }
            return;
        case kVectorBezier:
        case kVectorPolyBezier:
        case kVectorPolyBezierSolid:
            // The control polygon stays near the curve: its legs mark the cells the curve passes.
            if (r.part == 2 && previous && previous->type == r.type) {
                Line(previous->x1, previous->y1, previous->x2, previous->y2);
                Line(previous->x2, previous->y2, r.x1, r.y1);
                Line(r.x1, r.y1, r.x2, r.y2);
            }
            return;
        case kVectorPoint:
            Mark(r.x1, r.y1);
            return;
        case kVectorTextAreaBox:
            return;
        default:
            Line(r.x1, r.y1, r.x2, r.y2);
            return;
        }
    }

    int cell_, left_, top_, columns_, rows_;
    std::vector<uint64_t> cells_; // a bit a cell
};

struct Piece {
    int64_t count = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    bool reached = false; // a record lies on it
    bool large = false;   // beyond the largest side
};

struct Pixel {
    int x, y;
};

// A piece as its entity's records, in record coordinates (a pixel's centre at +0.5).
std::vector<VectorRecord> EntityOf(const Piece& p) {
    const double n = double(p.count);
    const double mx = p.sx / n, my = p.sy / n;
    const double vxx = p.sxx / n - mx * mx, vyy = p.syy / n - my * my, vxy = p.sxy / n - mx * my;
    // The long axis, and the piece's extent along it and across.
    const double angle = 0.5 * std::atan2(2 * vxy, vxx - vyy);
    const double ux = std::cos(angle), uy = std::sin(angle);
    const double along = vxx * ux * ux + 2 * vxy * ux * uy + vyy * uy * uy;
    const double across = std::max(0.0, vxx + vyy - along);
    // A uniform bar of length L has variance L^2 / 12 along it.
    const double length = std::sqrt(12 * along), width = std::max(1.0, std::sqrt(12 * across));
    const double cx = mx + 0.5, cy = my + 0.5;
    auto record = [](int16_t type, double x1, double y1, double x2, double y2, int16_t part) {
        VectorRecord r;
        r.type = type, r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2, r.part = part;
        return r;
    };
    if (length > kStrokeRatio * width) {
        // A stroke: its centreline from cap to cap, the round ends' half width inside its extent.
        const double half = std::max(0.0, (length - width) / 2);
        return {record(kVectorLine, cx - half * ux, cy - half * uy, cx + half * ux, cy + half * uy, 1)};
    }
    const double w = p.right - p.left + 1, h = p.bottom - p.top + 1;
    if (n >= kRectangleFill * w * h) {
        const double x1 = p.left, y1 = p.top, x2 = p.right + 1.0, y2 = p.bottom + 1.0;
        return {record(kVectorPolygonSolid, x1, y1, x2, y1, 1), record(kVectorPolygonSolid, x2, y1, x2, y2, 2),
                record(kVectorPolygonSolid, x2, y2, x1, y2, 2), record(kVectorPolygonSolid, x1, y2, x1, y1, 2)};
    }
    const double r = std::sqrt(n / kPi);
    return {record(kVectorCircleSolid, cx - r, cy - r, cx + r, cy + r, 1)};
}

} // namespace

int WriteUntracedInk(int64_t firstRecord, int64_t endRecord) {
    if (WorkingRaster.RasterBits == nullptr) return 0;
    const platform::gdi::Rect area = ClippedViewRect();
    if (area.right < area.left || area.bottom < area.top) return 0;
    RecordMap map(area, kFineCell);
    map.AddRecords(firstRecord, endRecord);
    RecordMap starts = map.Coarsened(kCoarseCell / kFineCell);
    starts.Widen();

    const int width = area.right - area.left + 1, height = area.bottom - area.top + 1;
    std::vector<uint64_t> seen((size_t(width) * size_t(height) + 63) / 64, 0);
    auto index = [&](int x, int y) { return size_t(y - area.top) * size_t(width) + size_t(x - area.left); };
    auto isSeen = [&](size_t i) { return (seen[i >> 6] >> (i & 63)) & 1; };
    auto see = [&](size_t i) { seen[i >> 6] |= uint64_t(1) << (i & 63); };
    // The pixels this piece's walk has met. A seen pixel it has not met belongs to a piece given
    // up (a written piece is whole, so it borders no other): a later start in a given-up piece may
    // be walled in by the pixels seen and left unwalked there, so meeting one gives it up too.
    std::unordered_set<size_t> met;
    const RasterInk ink;
    const bool oneBit = ink.OneBit();
    std::vector<Pixel> stack;
    std::vector<VectorRecord> out;
    int written = 0;
    for (int y = area.top; y <= area.bottom; ++y) {
        for (int x = area.left; x <= area.right; ++x) {
            // A 1-bit row is read a byte at a time: most bytes hold no ink, or lie on records.
            if (oneBit && (x & 7) == 0 && x + 7 <= area.right &&
                (ink.PaperByte(x, y) ||
                 (starts.Marked(x, y) && starts.Marked(x + 4, y) && starts.Marked(x + 7, y)))) {
                x += 7;
                continue;
            }
            // Only a piece with a pixel off the records' cells can be one the records missed; the
            // rest of a reached piece is skipped when its own pixels come up.
            if (starts.Marked(x, y) || !ink(x, y) || isSeen(index(x, y))) continue;
            Piece piece;
            piece.left = piece.right = x, piece.top = piece.bottom = y;
            stack.clear();
            stack.push_back({x, y});
            see(index(x, y));
            met.clear();
            met.insert(index(x, y));
            // A piece a record reaches, or too large to be written, is given up at once: its
            // pixels met so far stay seen.
            while (!stack.empty() && !piece.reached && !piece.large) {
                const Pixel q = stack.back();
                stack.pop_back();
                ++piece.count;
                piece.left = std::min(piece.left, q.x), piece.right = std::max(piece.right, q.x);
                piece.top = std::min(piece.top, q.y), piece.bottom = std::max(piece.bottom, q.y);
                piece.sx += q.x, piece.sy += q.y;
                piece.sxx += double(q.x) * q.x, piece.syy += double(q.y) * q.y, piece.sxy += double(q.x) * q.y;
                piece.reached = piece.reached || map.Marked(q.x, q.y);
                piece.large = piece.large || piece.right - piece.left >= kLargestUntracedSide ||
                              piece.bottom - piece.top >= kLargestUntracedSide;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = q.x + dx, ny = q.y + dy;
                        if (nx < area.left || nx > area.right || ny < area.top || ny > area.bottom) continue;
                        const size_t i = index(nx, ny);
                        if (isSeen(i)) {
                            piece.reached = piece.reached || met.count(i) == 0;
                            continue;
                        }
                        if (!ink(nx, ny)) continue;
                        see(i);
                        met.insert(i);
                        stack.push_back({nx, ny});
                    }
            }
            if (piece.reached || piece.large) continue;
            if (std::min(piece.right - piece.left, piece.bottom - piece.top) + 1 < kSmallestUntracedSide) continue;
            for (const VectorRecord& r : EntityOf(piece))
                out.push_back(r);
            ++written;
        }
    }
    if (out.empty()) return 0;
    SeekVectorWorkFileEnd();
    BeginVectorAppendRun();
    bool ok = true;
    for (const VectorRecord& r : out)
        if (ok && AppendVectorRecord(r.type, r.x1, r.y1, r.x2, r.y2, r.part) != 0) ok = false;
    return FinishVectorAppendRun() && ok ? written : -1;
}
