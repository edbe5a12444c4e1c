// Region boundary tracing for Picture/Photo vectorization: the outer boundary of one colour region,
// followed along the cracks between pixels with the region on the right, as a list of unit cracks;
// junction corners, saddle contacts and section-break nodes along the way.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace picture {

// Inclusive pixel bounds of the work area; only pixels strictly inside count as image.
struct WorkArea {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A pixel block with the working raster's layout: row y starts at row0 + y * rowStep (rowStep is
// negative for a bottom-up block). Indexed depths 1, 4 and 8; 24 bits match a colour table.
struct RegionPixels {
    uint8_t* row0 = nullptr;
    std::ptrdiff_t rowStep = 0;
    int bitCount = 8;
    int width = 0, height = 0;
    WorkArea area;
    // 24 bits only: colour (0x00BBGGRR) -> the highest table index holding it; a colour missing
    // from the table reads as index 0.
    const std::unordered_map<uint32_t, int>* colourIndex = nullptr;
    // A drawing colour is chosen: no corner counts as a junction or a saddle.
    bool drawColourChosen = false;

    [[nodiscard]] bool Inside(int x, int y) const {
        return x > area.left && x < area.right && y > area.top && y < area.bottom;
    }
    // The pixel's index, -1 outside the strict interior of the work area.
    [[nodiscard]] int Value(int x, int y) const { return Inside(x, y) ? RawValue(x, y) : -1; }
    // Index of any pixel of the image (no work-area test). Inline: the scans, the census and the
    // erasing read every pixel more than once.
    [[nodiscard]] int RawValue(int x, int y) const {
        const uint8_t* row = row0 + rowStep * y;
        switch (bitCount) {
        case 8: return row[x];
        case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        case 1: return (row[x >> 3] & (0x80 >> (x & 7))) ? 1 : 0;
        case 24: return TableIndexAt(row + 3 * x);
        default: return 0;
        }
    }
    [[nodiscard]] int TableIndexAt(const uint8_t* bgr) const;
    // Writes index into the pixel (24 bits: the table colour given).
    void Put(int x, int y, int index, uint32_t colour);
};

// -1 more than two values meet at corner (x, y), -2 two values in a diagonal (saddle) pattern, 0
// otherwise. The four pixels around corner (x, y) are (x, y), (x-1, y), (x-1, y-1), (x, y-1).
[[nodiscard]] int CountCornerColours(const RegionPixels& pixels, int x, int y);

// One unit step of a boundary from corner (x0, y0) to corner (x1, y1). A fixed end is stored as
// the one's complement of x1 (a node also complements y1), so a negative x1 means "fixed".
struct BoundaryCrack {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    [[nodiscard]] bool Fixed() const { return x1 < 0; }
    [[nodiscard]] int EndX() const { return x1 < 0 ? -x1 - 1 : x1; }
    [[nodiscard]] int EndY() const { return y1 < 0 ? -y1 - 1 : y1; }
};

// The cracks of the boundary being traced. It grows in steps of 8000 records; the ceiling stands
// for the memory a run may take, and a boundary that would pass it ends the trace cleanly.
struct BoundaryCrackList {
    static constexpr int kInitialCapacity = 16000;
    static constexpr int kGrowth = 8000;
    std::vector<BoundaryCrack> records;
    int capacity = kInitialCapacity;
    int ceiling = 64 * 1024 * 1024; // records; lowered by tests to reach the limit quickly
    int count = 0;

    // Room for at least index + 6 records; false when the ceiling forbids it.
    [[nodiscard]] bool Reserve(int lastIndex);
};

struct CornerPoint {
    int32_t x = 0, y = 0;
    friend bool operator==(const CornerPoint&, const CornerPoint&) = default;
};

// The saddle corners joined so far and the section-break nodes planted by a pre-processing pass;
// the nodes serve every later run until the next pass.
struct TraceTables {
    static constexpr int kSaddleCapacity = 2999;
    static constexpr int kLocalSaddleCapacity = 199;
    static constexpr int kNodeCapacity = 2999;
    static constexpr int kNodeSpacing = 2000;
    std::vector<CornerPoint> saddleCorners; // full: further corners are dropped
    std::vector<CornerPoint> nodes;         // full: a further node replaces the last

    void AddNode(CornerPoint p);
    void ClearNodes();
    // Whether p is one of the nodes (looked up in an index kept in step with the list).
    [[nodiscard]] bool IsNode(CornerPoint p);

private:
    std::unordered_map<uint64_t, int> nodeIndex_;
    uint64_t indexedVersion_ = ~uint64_t(0);
    uint64_t version_ = 0;
};

enum class TraceMode { Preprocess = 0, Main = 1 };

struct TraceCounts {
    int painted = 0; // saddle pixels joined (pre-processing)
    int fixed = 0;   // fixed points marked (main mode)
    int area = 0;    // signed crack area: the pixel count inside the outer boundary
};

// Traces the region of colour index whose first pixel in raster order is (x, y), reading
// membership from bits and junctions from workCopy (which pre-processing also paints joined saddle
// pixels into). Returns the number of cracks, or -1 when the crack list reached its ceiling.
[[nodiscard]] int TraceRegionBoundary(const RegionPixels& bits, RegionPixels& workCopy, int index, int x, int y,
                                      TraceMode mode, BoundaryCrackList& list, TraceTables& tables,
                                      TraceCounts& counts);

inline constexpr const char* kBoundaryLimitText =
    "A closed Polygon has exceeded the 64000 vertices limit.\n Please select a smaller image area and try again.";
inline constexpr const char* kBoundaryLimitCaption = "Morvanta Limit Encountered";

} // namespace picture
