/*
 * Turns the cracks round a region into picture records, one section at a time, a section being the
 * run of steps between fixed points or a whole closed boundary. BeginRegion must come before a
 * region's cracks; AddCrack then gathers half-pixel steps until a fixed point, the last crack or
 * the step limit hands them to EndSection. A section ending at a fixed point is looked up in the
 * shared table, and if a neighbour has already written it, its records are copied. Otherwise the
 * steps are simplified and written as a circle, as fitted curves or as straight pieces, in that
 * order of preference.
 */
#include "vectorize/picture/boundary_sections.h"

#include "core/geometry/bezier.h"
#include "core/geometry/bezier_fit.h"
#include "core/geometry/primitives.h"
#include "core/geometry/state.h"

#include <algorithm>
#include <bit>
#include <cmath>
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
    // Reached by a value outside the enumerators, which is then written like PolygonSolid.
    return 26;
}

// In these outputs a border shared by two regions needs no second copy, so CopyShared writes
// nothing for them, and WriteCircle can put a whole circle into one record.
bool SeparateEntities(PictureOutput output) {
    return output == PictureOutput::Bezier || output == PictureOutput::Polyline;
}

namespace {

// Hashes the bits of the coordinates. Adding 0.0 turns -0.0 into +0.0, so points that compare
// equal also get equal keys; without it Find could miss a section that is there.
uint64_t PointKey(Point2 p) {
    const uint64_t a = std::bit_cast<uint64_t>(p.x + 0.0), b = std::bit_cast<uint64_t>(p.y + 0.0);
    return a * 0x9E3779B97F4A7C15ull ^ (b + 0x7F4A7C15ull + (a << 6) + (a >> 2));
}

// The same key for both directions of a section.
uint64_t EndsKey(Point2 a, Point2 b) {
    // Ordering the two keys by size removes the direction. Different ends may still collide, which
    // is harmless because Find compares the points themselves.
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

// Two sections can join the same ends by different ways, so the neighbouring point is compared
// too. A section A, B, C, D is stored as first A, second B, last D; walked back from D it arrives
// with lastStart B and last A, which the second test matches. The pointer refers into entries_ and
// holds until the next Add.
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

// Returns the new entry with its record positions still 0, for EndSection to fill in once the
// section is written. Null means that the table may not grow further or that memory ran out.
SharedSection* SharedSectionTable::Add(Point2 first, Point2 second, Point2 last) {
    if (Count() >= capacity - 2) {
        // Entries matched by their second region are done with; dropping them keeps the order.
        std::erase_if(entries_, [](const SharedSection& e) { return e.used; });
        // Erasing moves the later entries down, so the indices held in byEnds_ would point at the
        // wrong sections.
        Rebuild();
        if (Count() >= capacity - 2) {
            // Written as a subtraction so that the sum cannot pass the ceiling, or overflow,
            // before it is tested.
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

// Resets what belongs to one region. The shared table and the curve settings carry over, the table
// because it has to find sections written for earlier regions.
void SectionWriter::BeginRegion(const RegionShape& shape) {
    shape_ = shape;
    steps_.clear();
    marker_ = 0;
    firstPending_ = true;
    polyStart_ = 0;
    hx_ = hy_ = 0;
}

// The new step has keep at 0, which means droppable: CompactSteps removes it unless a split has
// marked it first.
void SectionWriter::Append(double x1, double y1, double x2, double y2) {
    steps_.push_back({0.0, x1, y1, x2, y2, 0.0, 0.0});
}

bool SectionWriter::Fail(const std::string& message, const std::string& caption) {
    message_ = message;
    caption_ = caption;
    return false;
}

// Numbers the records of a run 1, 2, 2, 2 and so on; setting marker_ to 0 makes the next record a
// start again.
int16_t SectionWriter::AdvancePart() {
    marker_ = marker_ == 0 ? 1 : 2;
    return marker_;
}

// Returns false only when ending a section fails, with the reason left by Fail. Outside the exact
// construction, corners are cut from side middle to side middle, and only the ends at fixed points
// keep their true pixel corner.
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
    // The construction is the run's, not the last section's: a border two regions share must be
    // built alike from both sides, or the second region would not find the first one's records.
    // For the same reason a Bias Angular rectangle is built exactly only when no neighbour shares
    // any of it (a boundary without fixed points is one closed section inside a single region).
    const bool exact = options_.deviationFactor == 0.0 ||
                       (shape_.rectangle && options_.bias == 1 && !shape_.fixedPoints);
    if (exact) {
        Append(px, py, qx, qy);
    } else {
        // Half a pixel along the crack's direction: a crack from (3,5) to (4,5) gives (0.5, 0).
        // Subtracted from the crack's end it gives the point where a following turn would begin.
        const double hx = Sign(crack.EndX() - crack.x0) / 2.0, hy = Sign(crack.EndY() - crack.y0) / 2.0;
        if (steps_.empty()) {
            // The first crack is laid as two halves, (3,5) to (3.5,5) and (3.5,5) to (4,5), so
            // that a turn right after it can take back the second half alone.
            Append(px, py, qx - hx, qy - hy);
            Append(qx - hx, qy - hy, qx, qy);
        } else if (hx == hx_ && hy == hy_) {
            Append(steps_.back().x2, steps_.back().y2, qx, qy);
        } else {
            // A turn takes the last half pixel back and joins the two middles with a diagonal.
            // After (4,5) to (5,5), a crack down to (5,6) shortens that step to (4.5,5), then adds
            // (4.5,5) to (5,5.5) and (5,5.5) to (5,6).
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
                // The section closes on its own start, so that corner is cut like the others. With
                // a start at (3,5) and a closing crack from (3,6), the first step now begins at
                // (3,5.5), exactly where the last one ends.
                steps_.front().x1 = qx - hx;
                steps_.front().y1 = qy - hy;
            } else {
                // An open end runs on to the true corner, so that sections meeting at this fixed
                // point share the same coordinates.
                Append(qx - hx, qy - hy, qx, qy);
            }
        }
        hx_ = hx;
        hy_ = hy;
    }
    // A boundary that closes without a fixed point is not looked up or stored.
    if (fixed || last) return EndSection(fixed);
    return true;
}

// Each record takes the current region's colour, copies of a neighbour's section included. If the
// sink refuses the record, the message and caption are left empty.
bool SectionWriter::Write(int16_t type, double x1, double y1, double x2, double y2, int16_t part) {
    PictureRecord r{type, x1, y1, x2, y2, part, shape_.colour, polyStart_};
    if (!sink_.Append(r)) return Fail("", "");
    return true;
}

// Repeats the records the neighbour wrote instead of building them again, so both regions get
// identical coordinates along the border. The range read is the one EndSection stored in the
// entry.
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
            // A curve is two records, (P0,P1) as part 1 and (P2,P3) as part 2. Read backwards with
            // their ends swapped they become (P3,P2) and (P1,P0), so the part numbers must change
            // places too.
            part = swap ? int16_t(r.part == 1 ? 2 : r.part == 2 ? 1 : r.part) : r.part;
        } else {
            part = AdvancePart();
        }
        const bool ok = swap ? Write(r.type, r.x2, r.y2, r.x1, r.y1, part) : Write(r.type, r.x1, r.y1, r.x2, r.y2, part);
        // The start flag belongs to one record; left set, it would mark the following ones as
        // well.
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

// Writes the steps as straight pieces, either because no curves were fitted or because curves are
// off. Polygon records go on counting parts from one section to the next, while a polyline starts
// again with each section.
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
    // With a restart each step is a pair of parts 1 and 2; without one, only the first record of
    // the run is part 1 and all later ones are 2.
    const bool restart = options_.output == PictureOutput::Bezier || options_.definitionIndex < 2;
    for (const RegionStep& s : steps_) {
        if (restart) marker_ = 0;
        const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
        // A straight step as a cubic with both controls on the line: (0,0) to (10,0) becomes the
        // records (0,0)-(3.3,0) and (6.6,0)-(10,0).
        if (!Write(type, s.x1, s.y1, s.x1 + 0.33 * dx, s.y1 + 0.33 * dy, AdvancePart())) return false;
        polyStart_ = 0;
        if (!Write(type, s.x1 + 0.66 * dx, s.y1 + 0.66 * dy, s.x2, s.y2, AdvancePart())) return false;
    }
    return true;
}

// The end points are read before anything is written, because WriteNewSection simplifies steps_
// and the neighbour will search with its own unsimplified ones. Whatever the result, steps_ ends
// up empty, so the next crack begins a new section.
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
        // The pointer stays good while the section is written, since writing adds nothing to the
        // table.
        entry = table_.Add(first, second, last);
        if (entry == nullptr) {
            steps_.clear();
            return Fail(kAllocateText, kAllocateCaption);
        }
    }
    // The sink's position before and after the writing brackets this section's records for a later
    // CopyShared.
    const int64_t start = sink_.Position();
    ok = WriteNewSection();
    if (entry != nullptr) {
        entry->startPos = start;
        entry->endPos = sink_.Position();
    }
    steps_.clear();
    return ok;
}


// Splits a chain at its farthest point until each stretch lies within the tolerance, using a stack
// in place of recursion. Only start points are measured, so step b must exist and its start is the
// chain's end. With starts (0,0), (1,1), (2,0) and tolerance 0.71, the middle point is 1 away and
// stays; at tolerance 1 it would go.
void SplitStepsAtFarthestPoint(std::vector<RegionStep>& s, int a, int b, double tolerance) {
    std::vector<std::pair<int, int>> ranges{{a, b}};
    while (!ranges.empty()) {
        const auto [from, to] = ranges.back();
        ranges.pop_back();
        const double ax = s[size_t(from)].x1, ay = s[size_t(from)].y1;
        const double bx = s[size_t(to)].x1, by = s[size_t(to)].y1;
        const double dx = bx - ax, dy = by - ay, length = std::hypot(dx, dy);
        double best = 0.0;
        int split = 0;
        for (int i = from + 1; i <= to - 1; ++i) {
            const RegionStep& p = s[size_t(i)];
            // A point marked earlier must survive, so it is given a distance above the tolerance
            // and forces the split.
            if (p.keep != 0.0) {
                best = tolerance + 1.0;
                split = i;
                break;
            }
            // A chain that closes on itself measures from its one end point.
            const double d = length == 0.0 ? std::hypot(p.x1 - ax, p.y1 - ay)
                                           : std::fabs(dx * (p.y1 - ay) - dy * (p.x1 - ax)) / length;
            if (d >= best) {
                best = d;
                split = i;
            }
        }
        // Zero can stand for no split because an inner index is at least 1. The stretch becomes
        // one step, its first, pulled out to the far end; the steps it covers keep their 0 and
        // fall to CompactSteps.
        if (split == 0 || best <= tolerance) {
            RegionStep& first = s[size_t(from)];
            first.x2 = bx;
            first.y2 = by;
            first.keep = 2.0;
            continue;
        }
        ranges.push_back({split, to});
        ranges.push_back({from, split});
    }
}

void CompactSteps(std::vector<RegionStep>& steps) {
    std::erase_if(steps, [](const RegionStep& r) { return r.keep == 0.0; });
}

namespace {

// Below this ratio (the double just above 0.15) a radius test passes.
const double kCircleRatio = std::nextafter(0.15, 1.0);

// Measures to the endless line through a and b, not to the stretch between them; when the two
// coincide it measures to the point.
double DistanceToLine(PointD p, PointD a, PointD b) {
    const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
    if (length == 0.0) return std::hypot(p.x - a.x, p.y - a.y);
    return std::fabs(dx * (p.y - a.y) - dy * (p.x - a.x)) / length;
}

bool IsPolygonType(PictureOutput o) {
    return o == PictureOutput::PolygonSolid || o == PictureOutput::Polygon;
}

} // namespace

// Simplifies steps_ in place and leaves in curves_ the settings that IsCircle and FitCurves read
// next, so it has to run before them.
void SectionWriter::ChooseToleranceAndShape() {
    const RegionShape& r = shape_;
    const double w = r.maxX - r.minX, h = r.maxY - r.minY;
    const double maxSide = std::max(w, h), diagonal = std::hypot(w, h);
    double tolerance = 0.0;
    // The second test catches thin shapes: a 10 by 1 box with area 10 has a diagonal of about
    // 10.05, so it gets the fine tolerance as a rectangle does.
    if (r.rectangle || std::fabs(r.area - diagonal) <= 1.0) {
        tolerance = 0.01;
        curves_.curveFitTolerance = 0.0;
    } else {
        tolerance = options_.pictureTolerance;
        const int d = options_.definitionIndex;
        curves_.curveFitTolerance = d < 7 ? 0.35 : d <= 10 ? 0.5 : d <= 20 ? 1.0 : 1.4;
    }
    if (maxSide < 12 && tolerance >= 0.95) tolerance = 0.95;
    curves_.deviation = tolerance;

    const auto split = [&](double t) {
        const RegionStep last = steps_.back();
        const int n = int(steps_.size());
        // The split needs the section's end as a start point, so an empty step is put there for
        // the call and taken off again afterwards.
        steps_.push_back({0.0, last.x2, last.y2, last.x2, last.y2, 0.0, 0.0});
        SplitStepsAtFarthestPoint(steps_, 0, n, t);
        steps_.pop_back();
        CompactSteps(steps_);
    };
    if (!r.rectangle && options_.bias > 1 && tolerance > 0.71) {
        split(0.71);
        // The marks of the first pass must be cleared, or each surviving point would force a split
        // and the coarser pass could drop nothing.
        for (RegionStep& s : steps_) s.keep = 0.0;
    }
    split(tolerance);

    if (r.rectangle) {
        const bool wholeBoundary =
            steps_.front().x1 == steps_.back().x2 && steps_.front().y1 == steps_.back().y2;
        if (options_.bias == 1) {
            // Only a section that is the whole boundary can become the box; a part of a side
            // stays the part it is.
            if (steps_.size() != 4 && wholeBoundary) {
                steps_.clear();
                Append(r.minX, r.minY, r.maxX, r.minY);
                Append(r.maxX, r.minY, r.maxX, r.maxY);
                Append(r.maxX, r.maxY, r.minX, r.maxY);
                Append(r.minX, r.maxY, r.minX, r.minY);
            }
        } else {
            for (RegionStep& s : steps_) s.keep = 1.0;
            bool absorbed = false;
            for (size_t k = 1; k + 1 < steps_.size(); ++k) {
                RegionStep& s = steps_[k];
                if (s.keep != 1.0) continue;
                const double length = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
                // Steps between 0.5 and 0.71 long, such as a cut corner of about 0.707, and sides
                // exactly one shorter than the box are left alone; in a 10 by 6 box those sides
                // are 9 and 5. Any other inner step swallows the one after it, whose keep of 0
                // also stops it from being tested in its turn.
                if ((length <= 0.5 || length >= 0.71) && length != h - 1.0 && length != w - 1.0) {
                    s.x2 = steps_[k + 1].x2;
                    s.y2 = steps_[k + 1].y2;
                    steps_[k + 1].keep = 0.0;
                    absorbed = true;
                }
            }
            if (absorbed) CompactSteps(steps_);
        }
    }
    // Bias 1 and 2 override the curve settings; with other values only the two tolerances chosen
    // above change.
    if (options_.bias == 1) {
        curves_.curveFitTolerance = 0.0;
        curves_.bezierOn = true;
        curves_.smoothJoins = false;
        curves_.splitAtCorners = 1;
    } else if (options_.bias == 2) {
        curves_.smoothJoins = true;
        curves_.splitAtCorners = maxSide < 12 ? 0 : 1;
        curves_.bezierOn = options_.definitionIndex >= 2;
    }
}

// Asks for a closed section of more than four steps, a nearly square box and every step's start
// near the mean radius. A 10 by 9 box passes the box test (0.5 / 4.75 is about 0.105), while 10 by
// 8 does not (1 / 4.5 is about 0.222).
bool SectionWriter::IsCircle(double& cx, double& cy, double& r) const {
    if (!options_.identifyCircles || !(curves_.deviation > 0.0) || steps_.size() <= 4) return false;
    if (steps_.front().x1 != steps_.back().x2 || steps_.front().y1 != steps_.back().y2) return false;
    const double rx = (shape_.maxX - shape_.minX) / 2.0, ry = (shape_.maxY - shape_.minY) / 2.0;
    r = (rx + ry) / 2.0;
    if (!(r > 0.0) || !(std::fabs(rx - ry) / r < kCircleRatio)) return false;
    cx = shape_.minX + rx;
    cy = shape_.minY + ry;
    for (const RegionStep& s : steps_)
        if (!(std::fabs(std::hypot(s.x1 - cx, s.y1 - cy) - r) / r < kCircleRatio)) return false;
    return true;
}

bool SectionWriter::WriteCircle(double cx, double cy, double r) {
    const int16_t type = EntityTypeOf(options_.output);
    if (IsPolygonType(options_.output)) {
        const auto at = [&](double degrees) {
            const double a = degrees * DegreesToRadians;
            return PointD{cx + r * std::cos(a), cy + r * std::sin(a)};
        };
        const PointD first = at(0.0);
        PointD from = first;
        for (int k = 1; k <= 100; ++k) {
            // The last chord returns to the stored first point, because the cosine and sine of 360
            // degrees need not round to the same coordinates.
            const PointD to = k == 100 ? first : at(3.6 * k);
            if (!Write(type, from.x, from.y, to.x, to.y, AdvancePart())) return false;
            polyStart_ = 0;
            from = to;
        }
        return true;
    }
    if (SeparateEntities(options_.output)) {
        polyStart_ = 0;
        firstPending_ = false;
        return Write(2, cx - r, cy - r, cx + r, cy + r, 1);
    }
    // The usual control length for a quarter circle drawn as one cubic: for radius 10 the controls
    // lie about 5.52 from the ends, along the tangents.
    const double k = 0.5522847498 * r;
    const PointD q[4][4] = {{{cx, cy - r}, {cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy}},
                            {{cx + r, cy}, {cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r}},
                            {{cx, cy + r}, {cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy}},
                            {{cx - r, cy}, {cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r}}};
    for (int i = 0; i < 4; ++i) {
        polyStart_ = i == 0 ? 1 : 0;
        if (!Write(type, q[i][0].x, q[i][0].y, q[i][1].x, q[i][1].y, 1)) return false;
        if (!Write(type, q[i][2].x, q[i][2].y, q[i][3].x, q[i][3].y, 2)) return false;
    }
    polyStart_ = 0;
    firstPending_ = false;
    return true;
}

// Leaves the curves in Geometry.BezCurveFitted and returns their number; 0 tells WriteNewSection
// to write straight steps.
int SectionWriter::FitCurves() {
    Geometry.BezCurveFittedCount = 0;
    if (!(curves_.deviation > 0.0) || !curves_.bezierOn) return 0;
    if (!IsPolygonType(options_.output) && steps_.size() == 1) {
        const RegionStep& s = steps_.front();
        BezierD& c = Geometry.BezCurveFitted[0];
        const PointD a{s.x1, s.y1}, b{s.x2, s.y2};
        c.p[0] = a;
        InterpolatePoints(&a, &b, 0.33, &c.p[1]);
        InterpolatePoints(&a, &b, 0.66, &c.p[2]);
        c.p[3] = b;
        Geometry.BezCurveFittedCount = 1;
        return 1;
    }
    const int n = int(steps_.size());
    // The fitter's table counts from 1 and has a blank record after the last step, hence the two
    // extra places.
    if (fitTable_.size() < size_t(PathStepTableCapacity) + 2) fitTable_.resize(size_t(PathStepTableCapacity) + 2);
    for (int i = 0; i < n; ++i) {
        const RegionStep& s = steps_[size_t(i)];
        PathStepRecord& r = fitTable_[size_t(i) + 1];
        r = PathStepRecord{};
        r.startX = s.x1;
        r.startY = s.y1;
        r.endX = s.x2;
        r.endY = s.y2;
    }
    fitTable_[size_t(n) + 1] = PathStepRecord{};
    int count = n;
    FitContext context;
    context.pathSteps = {fitTable_.data(), &count, PathStepTableCapacity};
    context.joins.BiasOrthogonal = options_.biasOrthogonal;
    context.joins.DeviationFactor = curves_.deviation;
    // The fitter's switches are the geometry library's own; the run borrows them and gives them back.
    const int toFile = Geometry.BezierOutputToFile, smooth = Geometry.SmoothFittedJoins;
    Geometry.BezierOutputToFile = 0;
    Geometry.SmoothFittedJoins = curves_.smoothJoins ? 1 : 0;
    const double t = curves_.curveFitTolerance;
    // The distance tolerance goes in squared, so 0.35 is passed as 0.1225.
    const int fitted = FitBeziersToPathSteps(t * t, curves_.splitAtCorners, 1, context);
    Geometry.BezierOutputToFile = toFile;
    Geometry.SmoothFittedJoins = smooth;
    // A result other than 0 discards whatever was fitted, so the section falls back to straight
    // steps.
    if (fitted != 0) Geometry.BezCurveFittedCount = 0;
    return Geometry.BezCurveFittedCount;
}

bool SectionWriter::WriteCurves(int count) {
    const PictureOutput o = options_.output;
    const int16_t type = EntityTypeOf(o);
    if ((IsPolyBezier(o) || o == PictureOutput::Polyline) && firstPending_) {
        polyStart_ = 1;
        firstPending_ = false;
    }
    if (o == PictureOutput::Polyline) marker_ = 0;
    const PointD sectionStart{steps_.front().x1, steps_.front().y1};
    const PointD sectionEnd{steps_.back().x2, steps_.back().y2};
    PointD from = sectionStart;
    for (int i = 0; i < count; ++i) {
        BezierD c = Geometry.BezCurveFitted[i];
        // The curves run on from each other and end on the section's own end points, so the
        // ring stays closed and the neighbour's copy meets it exactly.
        c.p[0] = from;
        if (i == count - 1) c.p[3] = sectionEnd;
        if (IsPolyBezier(o) || o == PictureOutput::Bezier) {
            marker_ = 0;
            if (!Write(type, c.p[0].x, c.p[0].y, c.p[1].x, c.p[1].y, 1)) return false;
            polyStart_ = 0;
            if (!Write(type, c.p[2].x, c.p[2].y, c.p[3].x, c.p[3].y, 2)) return false;
            from = c.p[3];
            continue;
        }
        // When both controls lie less than 0.325 from the chord, one straight record stands in for
        // the curve.
        if (DistanceToLine(c.p[1], c.p[0], c.p[3]) < 0.325 && DistanceToLine(c.p[2], c.p[0], c.p[3]) < 0.325) {
            if (!Write(type, c.p[0].x, c.p[0].y, c.p[3].x, c.p[3].y, AdvancePart())) return false;
            polyStart_ = 0;
            from = c.p[3];
            continue;
        }
        if (chordTable_.size() < size_t(PathStepTableCapacity) + 2) chordTable_.resize(size_t(PathStepTableCapacity) + 2);
        int chords = 0;
        ChordTargets targets;
        targets.pathSteps = {chordTable_.data(), &chords, PathStepTableCapacity};
        const PointD end = c.p[3];
        (void)DrawBezierChords(&c, 3, 0.0, std::max(options_.bezierSegments, 1), targets);
        PointD at = from;
        for (int k = 1; k <= chords; ++k) {
            const PathStepRecord& r = chordTable_[size_t(k)];
            // The last chord takes the curve's exact end instead of the computed one, so the next
            // curve or section joins without a gap.
            const PointD to = k == chords ? end : PointD{r.endX, r.endY};
            if (!Write(type, at.x, at.y, to.x, to.y, AdvancePart())) return false;
            polyStart_ = 0;
            at = to;
        }
        from = at;
    }
    return true;
}

// The order matters: the circle test and the fitter work on the simplified steps. A section of one
// step skips the simplifying and uses the settings curves_ already holds.
bool SectionWriter::WriteNewSection() {
    if (curves_.deviation > 0.0 && steps_.size() > 1) ChooseToleranceAndShape();
    double cx = 0, cy = 0, r = 0;
    if (IsCircle(cx, cy, r)) return WriteCircle(cx, cy, r);
    const int curves = FitCurves();
    if (curves > 0) return WriteCurves(curves);
    return WriteSteps();
}

} // namespace picture
