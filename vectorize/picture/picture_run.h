// The Picture/Photo vectorization engine over one pixel block: finds every colour region of the
// work area in raster order, traces its outer boundary, fixes the points its neighbours share and
// hands the cracks to the section writer. The pixels are the same byte for byte afterwards.
#pragma once

#include "vectorize/picture/boundary_sections.h"
#include "vectorize/picture/region_trace.h"

#include <cstdint>
#include <string>
#include <vector>

namespace picture {

struct PictureRunOptions {
    SectionOptions sections;
    std::vector<uint32_t> palette; // index -> colour (0x00BBGGRR); 24 bits: the colour table
    uint32_t paperColour = 0x00FFFFFF;
    int paperIndex = 0;             // what an erased pixel becomes (white once white has moved)
    uint32_t nearWhite = 0x00FEFEFE; // a white region's colour; written as the paper colour
    int borderWidth = 0;
    bool preprocess = true; // join saddles and plant section nodes first
    std::vector<CornerPoint> templateVertices;
    int drawColourIndex = -1; // not -1: only regions of drawColour are traced
    uint32_t drawColour = 0;
    // Colour layers chosen (and no drawing colour): only regions whose index has a negative entry
    // in colourLayers are traced. The run keeps its own copy of the table.
    bool colourSelect = false;
    std::vector<int> colourLayers;
    int crackCeiling = 64 * 1024 * 1024;   // lowered by tests
    int sectionCapacity = SharedSectionTable::kInitialCapacity;
    int sectionCeiling = 16 * 1024 * 1024; // lowered by tests
};

inline constexpr const char* kSegmentText = "Please Segment colors";
inline constexpr const char* kSegmentCaption = "Segmentation Message";
inline constexpr const char* kTooManyText = "Sorry - Too many colors";
inline constexpr const char* kBitCountText = "for image Bit count";

struct PictureRunResult {
    int result = 0; // 0; -1 refused colours or a full table, -2 too many colours (with a message)
    int regions = 0; // regions written
    std::string message, caption;
};

// Joins saddle contacts in workCopy and plants section nodes on long boundaries; raster is scanned
// and its regions erased, then it gets the work copy's pixels. -1 at the crack list's ceiling.
[[nodiscard]] int PreprocessRegions(RegionPixels& raster, RegionPixels& workCopy, const PictureRunOptions& options,
                                    BoundaryCrackList& list, TraceTables& tables);

// raster is changed while the run works and restored byte for byte before it returns, on every path.
[[nodiscard]] PictureRunResult VectorizeRegions(RegionPixels& raster, const PictureRunOptions& options,
                                                PictureSink& sink, TraceTables& tables);

} // namespace picture
