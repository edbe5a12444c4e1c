// Boundary sections of Picture/Photo vectorization: the cracks of a traced region become step
// chains cut at the boundary's fixed points; a section two regions share is written once, by the
// first region that meets it, and the second copies those records back, reversed, so both see the
// identical border.
#pragma once

#include "core/geometry/path_steps.h"
#include "vectorize/picture/region_trace.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace picture {

// Output types by the dialog's choice 0 to 5.
enum class PictureOutput { PolygonSolid = 0, Polygon = 1, Bezier = 2, PolyBezier = 3, PolyBezierSolid = 4, Polyline = 5 };
[[nodiscard]] int16_t EntityTypeOf(PictureOutput output);
// Bezier and Polyline write every section as entities of their own, so a shared one only once.
[[nodiscard]] bool SeparateEntities(PictureOutput output);

// One record handed to the vector store, with the colour and the figure-start flag it carries.
struct PictureRecord {
    int16_t type = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int16_t part = 0;
    uint32_t colour = 0;   // 0x00BBGGRR
    int16_t polyStart = 0; // 1 on the first record of a new polybezier figure
    friend bool operator==(const PictureRecord&, const PictureRecord&) = default;
};

// Where the records go. Positions count records from the start of the store.
class PictureSink {
public:
    virtual ~PictureSink() = default;
    [[nodiscard]] virtual int64_t Position() = 0;
    // false when the record could not be stored (the sink has reported why).
    [[nodiscard]] virtual bool Append(const PictureRecord& record) = 0;
    // The records first .. end - 1 as they were appended; false when they cannot be read.
    [[nodiscard]] virtual bool Read(int64_t first, int64_t end, std::vector<PictureRecord>& out) = 0;
};

struct Point2 {
    double x = 0, y = 0;
    friend bool operator==(const Point2&, const Point2&) = default;
};

// A section already written: its first point, the end of its first step, its last point, and the
// records that hold it.
struct SharedSection {
    Point2 first, second, last;
    int64_t startPos = 0, endPos = 0;
    bool used = false;
};

class SharedSectionTable {
public:
    static constexpr int kInitialCapacity = 16000;
    static constexpr int kGrowth = 8000;
    int capacity = kInitialCapacity;
    int ceiling = 16 * 1024 * 1024; // entries; lowered by tests to reach the limit quickly

    // The first entry, in table order, that matches the section in the same direction or reversed.
    [[nodiscard]] SharedSection* Find(Point2 first, Point2 second, Point2 lastStart, Point2 last, bool& reversed);
    // A new entry, after compacting or growing a nearly full table; nullptr when it cannot grow.
    [[nodiscard]] SharedSection* Add(Point2 first, Point2 second, Point2 last);
    [[nodiscard]] int Count() const { return int(entries_.size()); }

private:
    void Rebuild();
    std::vector<SharedSection> entries_;
    std::unordered_map<uint64_t, std::vector<int>> byEnds_;
};

// One step of a section's chain.
struct RegionStep {
    double keep = 1.0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double runX = 0, runY = 0;
};

// What the run prepares for each region before its cracks arrive.
struct RegionShape {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool closed = false;
    bool rectangle = false;
    bool fixedPoints = false; // the boundary has a fixed point: its sections meet neighbours
    uint32_t colour = 0; // the colour the records carry
    double area = 0;     // pixels inside the outer boundary
};

struct SectionOptions {
    PictureOutput output = PictureOutput::PolygonSolid;
    // 0: every crack is a step of its own; above 0 the half-pixel construction cuts corners and
    // sections are simplified. The run keeps its own copy: each simplified section sets the value
    // the next one starts from, and the caller's setting is never changed.
    double deviationFactor = 0.0;
    int bias = 1; // 1 Angular, 2 Curves
    int definitionIndex = 0;
    double pictureTolerance = 0.0; // the tolerance of the definition position
    bool identifyCircles = false;
    int biasOrthogonal = 0;
    int bezierSegments = 16; // chords per curve written into a polygon
};

// The curve settings a simplified section chooses and the sections after it inherit.
struct CurveSettings {
    double deviation = 0.0;
    double curveFitTolerance = 0.35;
    bool bezierOn = false;
    bool smoothJoins = true;
    int splitAtCorners = 1;
};

// Ramer-Douglas-Peucker over the step chain steps[a .. b] (b the closing record, whose start is
// the chain's end): each kept run becomes one step (keep 2) from its first start to the next kept
// start; a step with keep != 0 inside a range is always kept. Uses an explicit stack.
void SplitStepsAtFarthestPoint(std::vector<struct RegionStep>& steps, int a, int b, double tolerance);
// Drops the steps with keep 0, keeping the order.
void CompactSteps(std::vector<struct RegionStep>& steps);

// Builds, shares and writes the sections of one run.
class SectionWriter {
public:
    static constexpr int kStepCapacity = 3999;
    static constexpr int kStepCut = 3994;

    SectionWriter(const SectionOptions& options, SharedSectionTable& table, PictureSink& sink)
        : options_(options), table_(table), sink_(sink) {
        curves_.deviation = options.deviationFactor;
    }

    void BeginRegion(const RegionShape& shape);
    // One crack of the rotated boundary; last is true for the boundary's last crack. false when the
    // run must stop: message() and caption() say why (nothing is shown here).
    [[nodiscard]] bool AddCrack(const BoundaryCrack& crack, bool last);

    [[nodiscard]] const std::string& message() const { return message_; }
    [[nodiscard]] const std::string& caption() const { return caption_; }
    [[nodiscard]] const std::vector<RegionStep>& steps() const { return steps_; }
    [[nodiscard]] const CurveSettings& curves() const { return curves_; }

private:
    void Append(double x1, double y1, double x2, double y2);
    [[nodiscard]] bool EndSection(bool atFixedPoint);
    [[nodiscard]] bool Write(int16_t type, double x1, double y1, double x2, double y2, int16_t part);
    [[nodiscard]] bool CopyShared(const SharedSection& entry, bool reversed);
    [[nodiscard]] bool WriteSteps();
    [[nodiscard]] bool WriteNewSection();
    void ChooseToleranceAndShape();
    [[nodiscard]] bool WriteCircle(double cx, double cy, double r);
    [[nodiscard]] bool IsCircle(double& cx, double& cy, double& r) const;
    [[nodiscard]] int FitCurves(); // curves fitted into the geometry table, 0 for none
    [[nodiscard]] bool WriteCurves(int count);
    [[nodiscard]] bool Fail(const std::string& message, const std::string& caption);
    int16_t AdvancePart();

    SectionOptions options_;
    SharedSectionTable& table_;
    PictureSink& sink_;
    RegionShape shape_;
    std::vector<RegionStep> steps_;
    double hx_ = 0, hy_ = 0; // half step of the previous crack
    int16_t marker_ = 0;
    bool firstPending_ = true;
    int16_t polyStart_ = 0;
    CurveSettings curves_;
    std::vector<PathStepRecord> fitTable_, chordTable_;
    std::string message_, caption_;
};

inline constexpr const char* kAllocateText = "Unable to allocate Image memory";
inline constexpr const char* kAllocateCaption = "Allocate Error";

} // namespace picture
