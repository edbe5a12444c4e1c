#include "vectorize/picture/boundary_sections.h"

#include <algorithm>
#include <bit>
#include <new>

namespace picture {

int16_t EntityTypeOf(PictureOutput output) {
    switch (output) {
    case PictureOutput::PolygonSolid: return 26;
    case PictureOutput::Polygon: return 24;
    case PictureOutput::Bezier: return 6;
    case PictureOutput::PolyBezier: return 27;
    case PictureOutput::PolyBezierSolid: return 28;
    case PictureOutput::Polyline: return 4;
    }
    return 26;
}

bool SeparateEntities(PictureOutput output) {
    return output == PictureOutput::Bezier || output == PictureOutput::Polyline;
}

bool MemorySink::Append(const PictureRecord& record) {
    records.push_back(record);
    return true;
}

bool MemorySink::Read(int64_t first, int64_t end, std::vector<PictureRecord>& out) {
    if (first < 0 || end < first || end > int64_t(records.size())) return false;
    out.assign(records.begin() + first, records.begin() + end);
    return true;
}

namespace {

uint64_t PointKey(Point2 p) {
    const uint64_t a = std::bit_cast<uint64_t>(p.x + 0.0), b = std::bit_cast<uint64_t>(p.y + 0.0);
    return a * 0x9E3779B97F4A7C15ull ^ (b + 0x7F4A7C15ull + (a << 6) + (a >> 2));
}

// The same key for both directions of a section.
uint64_t EndsKey(Point2 a, Point2 b) {
    const uint64_t ka = PointKey(a), kb = PointKey(b);
    return std::min(ka, kb) * 31 + std::max(ka, kb);
}

bool IsPolyBezier(PictureOutput o) {
    return o == PictureOutput::PolyBezier || o == PictureOutput::PolyBezierSolid;
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

} // namespace

SharedSection* SharedSectionTable::Find(Point2 first, Point2 second, Point2 lastStart, Point2 last, bool& reversed) {
    const auto it = byEnds_.find(EndsKey(first, last));
    if (it == byEnds_.end()) return nullptr;
    for (const int i : it->second) {
        SharedSection& e = entries_[size_t(i)];
        if (e.first == first && e.second == second && e.last == last) {
            reversed = false;
            e.used = true;
            return &e;
        }
        if (e.last == first && e.second == lastStart && e.first == last) {
            reversed = true;
            e.used = true;
            return &e;
        }
    }
    return nullptr;
}

SharedSection* SharedSectionTable::Add(Point2 first, Point2 second, Point2 last) {
    if (Count() >= capacity - 2) {
        // Entries matched by their second region are done with; dropping them keeps the order.
        std::erase_if(entries_, [](const SharedSection& e) { return e.used; });
        Rebuild();
        if (Count() >= capacity - 2) {
            if (capacity > ceiling - kGrowth) return nullptr;
            try {
                entries_.reserve(size_t(capacity + kGrowth));
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
            capacity += kGrowth;
        }
    }
    try {
        entries_.push_back({first, second, last, 0, 0, false});
        byEnds_[EndsKey(first, last)].push_back(Count() - 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return &entries_.back();
}

void SharedSectionTable::Rebuild() {
    byEnds_.clear();
    for (int i = 0; i < Count(); ++i) byEnds_[EndsKey(entries_[size_t(i)].first, entries_[size_t(i)].last)].push_back(i);
}

void SectionWriter::BeginRegion(const RegionShape& shape) {
    shape_ = shape;
    steps_.clear();
    marker_ = 0;
    firstPending_ = true;
    polyStart_ = 0;
    hx_ = hy_ = 0;
}

void SectionWriter::Append(double x1, double y1, double x2, double y2) {
    steps_.push_back({1.0, x1, y1, x2, y2, 0.0, 0.0});
}

bool SectionWriter::Fail(const std::string& message, const std::string& caption) {
    message_ = message;
    caption_ = caption;
    return false;
}

int16_t SectionWriter::AdvancePart() {
    marker_ = marker_ == 0 ? 1 : 2;
    return marker_;
}

bool SectionWriter::AddCrack(const BoundaryCrack& crack, bool last) {
    const double px = crack.x0, py = crack.y0;
    const double qx = crack.EndX(), qy = crack.EndY();
    const bool fixed = crack.Fixed();
    if (int(steps_.size()) >= kStepCut) {
        // Keeps a section below the step table's limit: the cut acts as a fixed point.
        const RegionStep& s = steps_.back();
        Append(s.x2, s.y2, qx, qy);
        return EndSection(true);
    }
    const bool exact = options_.deviationFactor == 0.0 || (shape_.rectangle && options_.bias == 1);
    if (exact) {
        Append(px, py, qx, qy);
    } else {
        const double hx = Sign(crack.EndX() - crack.x0) / 2.0, hy = Sign(crack.EndY() - crack.y0) / 2.0;
        if (steps_.empty()) {
            Append(px, py, qx - hx, qy - hy);
            Append(qx - hx, qy - hy, qx, qy);
        } else if (hx == hx_ && hy == hy_) {
            Append(steps_.back().x2, steps_.back().y2, qx, qy);
        } else {
            RegionStep& s = steps_.back();
            s.x2 -= hx_;
            s.y2 -= hy_;
            const double ex = s.x2, ey = s.y2;
            if (s.x1 == s.x2 && s.y1 == s.y2) steps_.pop_back(); // nothing left of the half step before the turn
            Append(ex, ey, qx - hx, qy - hy);
            Append(qx - hx, qy - hy, qx, qy);
        }
        if (fixed || last) {
            RegionStep& s = steps_.back();
            s.x2 = qx - hx;
            s.y2 = qy - hy;
            if (s.x1 == s.x2 && s.y1 == s.y2) steps_.pop_back(); // a turn's stub, nothing left of it
            if (qx == steps_.front().x1 && qy == steps_.front().y1) {
                steps_.front().x1 = qx - hx;
                steps_.front().y1 = qy - hy;
            } else {
                Append(qx - hx, qy - hy, qx, qy);
            }
        }
        hx_ = hx;
        hy_ = hy;
    }
    if (fixed || last) return EndSection(fixed);
    return true;
}

bool SectionWriter::Write(int16_t type, double x1, double y1, double x2, double y2, int16_t part) {
    PictureRecord r{type, x1, y1, x2, y2, part, shape_.colour, polyStart_};
    if (!sink_.Append(r)) return Fail("", "");
    return true;
}

bool SectionWriter::CopyShared(const SharedSection& entry, bool reversed) {
    if (SeparateEntities(options_.output)) return true;
    const bool polyBezier = IsPolyBezier(options_.output);
    if (polyBezier && firstPending_) {
        polyStart_ = 1;
        firstPending_ = false;
    }
    std::vector<PictureRecord> records;
    if (!sink_.Read(entry.startPos, entry.endPos, records)) return Fail(kAllocateText, kAllocateCaption);
    const auto copy = [&](const PictureRecord& r, bool swap) -> bool {
        int16_t part = 0;
        if (polyBezier) {
            if (!swap && marker_ == 0) polyStart_ = 1;
            marker_ = 1;
            part = swap ? int16_t(r.part == 1 ? 2 : r.part == 2 ? 1 : r.part) : r.part;
        } else {
            part = AdvancePart();
        }
        const bool ok = swap ? Write(r.type, r.x2, r.y2, r.x1, r.y1, part) : Write(r.type, r.x1, r.y1, r.x2, r.y2, part);
        polyStart_ = 0;
        return ok;
    };
    if (reversed) {
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            if (!copy(*it, true)) return false;
    } else {
        for (const PictureRecord& r : records)
            if (!copy(r, false)) return false;
    }
    return true;
}

bool SectionWriter::WriteSteps() {
    const int16_t type = EntityTypeOf(options_.output);
    switch (options_.output) {
    case PictureOutput::PolygonSolid:
    case PictureOutput::Polygon:
    case PictureOutput::Polyline:
        if (options_.output == PictureOutput::Polyline) {
            marker_ = 0;
            if (firstPending_) {
                polyStart_ = 1;
                firstPending_ = false;
            }
        }
        for (const RegionStep& s : steps_) {
            if (!Write(type, s.x1, s.y1, s.x2, s.y2, AdvancePart())) return false;
            polyStart_ = 0;
        }
        return true;
    default:
        break;
    }
    if (IsPolyBezier(options_.output) && firstPending_) {
        polyStart_ = 1;
        firstPending_ = false;
    }
    const bool restart = options_.output == PictureOutput::Bezier || options_.definitionIndex < 2;
    for (const RegionStep& s : steps_) {
        if (restart) marker_ = 0;
        const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
        if (!Write(type, s.x1, s.y1, s.x1 + 0.33 * dx, s.y1 + 0.33 * dy, AdvancePart())) return false;
        polyStart_ = 0;
        if (!Write(type, s.x1 + 0.66 * dx, s.y1 + 0.66 * dy, s.x2, s.y2, AdvancePart())) return false;
    }
    return true;
}

bool SectionWriter::EndSection(bool atFixedPoint) {
    if (steps_.empty()) return true;
    const Point2 first{steps_.front().x1, steps_.front().y1};
    const Point2 second{steps_.front().x2, steps_.front().y2};
    const Point2 lastStart{steps_.back().x1, steps_.back().y1};
    const Point2 last{steps_.back().x2, steps_.back().y2};
    SharedSection* entry = nullptr;
    bool ok = true;
    if (atFixedPoint) {
        bool reversed = false;
        if (SharedSection* match = table_.Find(first, second, lastStart, last, reversed)) {
            ok = CopyShared(*match, reversed);
            steps_.clear();
            return ok;
        }
        entry = table_.Add(first, second, last);
        if (entry == nullptr) {
            steps_.clear();
            return Fail(kAllocateText, kAllocateCaption);
        }
    }
    const int64_t start = sink_.Position();
    ok = WriteSteps();
    if (entry != nullptr) {
        entry->startPos = start;
        entry->endPos = sink_.Position();
    }
    steps_.clear();
    return ok;
}

} // namespace picture
