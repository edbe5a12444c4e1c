/*
 * Runs the region vectorizer on small palette images built in memory and checks the records,
 * regions and messages it returns. Most tests go through RunOn, which hands VectorizeRegions the
 * image's own bytes, fresh tables and a memory sink, and fails if a byte differs afterwards.
 * Entities then splits the records into regions, which are judged by colour, signed area and
 * whether their edges join into a ring. Without deviation, areas of whole pixels are compared
 * exactly; fitted borders get a tolerance. The shared section table is also tested on its own,
 * without an image.
 */
#include "tests/vectorize/picture/picture_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

using namespace picture;
using namespace picture_test;

namespace {

// The outermost pixels are not traced, so borders run from corner 1 to 160 across and 1 to 120
// down. The left quadrants are then 79 wide and the right ones 80. The odd width also leaves half
// a byte over in the 4-bit rows tested further down.
constexpr int kW = 161, kH = 121, kMidX = 80, kMidY = 60, kRadius = 30;

// Four quadrants of colours 1 to 4 with a disc of colour 5 over their meeting point.
IndexImage Flag() {
    // The paper fill is overwritten everywhere, so the flag has five regions and no background.
    IndexImage image(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Distances are taken from pixel centres, which keeps the disc symmetric about the
            // corner (80, 60).
            const double dx = x + 0.5 - kMidX, dy = y + 0.5 - kMidY;
            // Gives 1 and 2 in the top half, 3 and 4 in the bottom half, left before right.
            int v = (y < kMidY ? 1 : 3) + (x < kMidX ? 0 : 1);
            if (dx * dx + dy * dy <= double(kRadius * kRadius)) v = 5;
            image.Set(x, y, v);
        }
    return image;
}

// The true areas of the flag's shapes inside the traced interior, corners 1 .. width - 1.
std::map<uint32_t, double> FlagTruth() {
    // Each quadrant loses a quarter of the disc, about 706.9. The top left one keeps 79 * 59 -
    // 706.9, about 3954.
    const double quarter = std::numbers::pi * kRadius * kRadius / 4.0;
    const std::vector<uint32_t> p = Palette();
    return {{p[1], (kMidX - 1.0) * (kMidY - 1.0) - quarter},
            {p[2], (kW - 1.0 - kMidX) * (kMidY - 1.0) - quarter},
            {p[3], (kMidX - 1.0) * (kH - 1.0 - kMidY) - quarter},
            {p[4], (kW - 1.0 - kMidX) * (kH - 1.0 - kMidY) - quarter},
            {p[5], 4.0 * quarter}};
}

// Bias, circles and the other section settings stay at their defaults; tests that need them set
// them on the returned options.
PictureRunOptions Options(PictureOutput output, double deviation) {
    PictureRunOptions o;
    o.palette = Palette();
    o.sections.output = output;
    o.sections.deviationFactor = deviation;
    return o;
}

struct RunOutput {
    PictureRunResult result;
    MemorySink sink;
};

// The image is not const because the run works in its bytes and has to put them back. The
// comparison is an EXPECT since an ASSERT cannot be used in a function that returns a value; it
// also covers runs that end with an error.
RunOutput RunOn(IndexImage& image, const PictureRunOptions& options) {
    const std::vector<uint8_t> before = image.bytes;
    RegionPixels raster = image.Pixels();
    TraceTables tables;
    RunOutput run;
    run.result = VectorizeRegions(raster, options, run.sink, tables);
    EXPECT_EQ(image.bytes, before) << "the pixels must be as they were";
    return run;
}

using Edge = std::tuple<double, double, double, double>;

// True when both ends lie on the same outer line, x = 1 or 160, y = 1 or 120. An edge that merely
// touches that line with one end is an inner border. The limits are those of the flag image.
bool OnWorkAreaEdge(const PictureRecord& r) {
    const auto edge = [](double a, double b, double v) { return a == v && b == v; };
    return edge(r.x1, r.x2, 1.0) || edge(r.x1, r.x2, kW - 1.0) || edge(r.y1, r.y2, 1.0) || edge(r.y1, r.y2, kH - 1.0);
}

// Each edge must end exactly where the next begins, the last one at the start of the first.
// Equality is exact because neighbouring edges should carry the same point, not a close one.
void ExpectClosedRing(const std::vector<PictureRecord>& ring) {
    ASSERT_FALSE(ring.empty());
    for (size_t k = 0; k < ring.size(); ++k) {
        const PictureRecord& next = ring[(k + 1) % ring.size()];
        ASSERT_EQ(ring[k].x2, next.x1) << k;
        ASSERT_EQ(ring[k].y2, next.y1) << k;
    }
}

} // namespace

// Checks the flag with raw pixel borders and with fitted ones. The truth is the ideal circle, so
// even the raw borders need the one percent.
TEST(PictureRun, FlagRegionsCloseAndKeepTheirAreasWithinOnePercent) {
    for (const double deviation : {0.0, 1.0}) {
        SCOPED_TRACE(deviation);
        IndexImage image = Flag();
        const RunOutput run = RunOn(image, Options(PictureOutput::PolygonSolid, deviation));
        ASSERT_EQ(run.result.result, 0) << run.result.message;
        EXPECT_EQ(run.result.regions, 5);
        const auto entities = Entities(run.sink.records);
        ASSERT_EQ(entities.size(), 5u);
        std::map<uint32_t, double> truth = FlagTruth();
        for (const auto& ring : entities) {
            ExpectClosedRing(ring);
            const uint32_t colour = ring.front().colour;
            for (const PictureRecord& r : ring) {
                EXPECT_EQ(r.colour, colour);
                EXPECT_EQ(r.type, 26);
            }
            ASSERT_EQ(truth.count(colour), 1u) << std::hex << colour;
            // The area is signed, so this also fixes the direction: (0,0), (1,0), (1,1), (0,1)
            // gives +1, and the same ring walked backwards gives -1. The disc, about 2827, may be
            // off by 28.
            EXPECT_NEAR(ShoelaceArea(ring), truth[colour], 0.01 * truth[colour]) << std::hex << colour;
            // An erased colour fails the count check if it comes again, so five entities must be
            // five different colours.
            truth.erase(colour);
        }
    }
}

TEST(PictureRun, SharedBordersAreIdenticalFromBothNeighbours) {
    for (const double deviation : {0.0, 1.0}) {
        SCOPED_TRACE(deviation);
        IndexImage image = Flag();
        const RunOutput run = RunOn(image, Options(PictureOutput::Polygon, deviation));
        ASSERT_EQ(run.result.result, 0) << run.result.message;
        const auto entities = Entities(run.sink.records);
        ASSERT_EQ(entities.size(), 5u);
        // Maps each directed edge to the region that wrote it. A multimap keeps duplicates, so an
        // edge written twice is seen as a count of 2.
        std::multimap<Edge, size_t> owner;
        for (size_t i = 0; i < entities.size(); ++i)
            for (const PictureRecord& r : entities[i]) owner.insert({{r.x1, r.y1, r.x2, r.y2}, i});
        int shared = 0;
        for (size_t i = 0; i < entities.size(); ++i)
            for (const PictureRecord& r : entities[i]) {
                // Edges on the outer line have no region on their other side and so no reversed
                // partner.
                if (OnWorkAreaEdge(r)) continue;
                // Every inner edge is written again, point for point reversed, by exactly one
                // neighbour: no gap and no overlap between the two polygons.
                const auto range = owner.equal_range({r.x2, r.y2, r.x1, r.y1});
                ASSERT_EQ(std::distance(range.first, range.second), 1) << r.x1 << "," << r.y1 << " " << r.x2 << "," << r.y2;
                // The partner must belong to another region; one that retraced its own edge would
                // pass the count but fail here.
                EXPECT_NE(range.first->second, i);
                ++shared;
            }
        // Guards against a loop that skipped nearly everything. Borders are counted from both
        // sides, and more than 120 are expected.
        EXPECT_GT(shared, 4 * kRadius);
    }
}

// Draws the flag with each output type and checks the entity number, the pairing of records, the
// figure starts and whether a shared border appears once or from both sides.
TEST(PictureRun, OutputTypesWriteTheirEntitiesAndSeparateTypesWriteABorderOnce) {
    struct Case {
        PictureOutput output;
        int16_t type;
        bool pairs; // two records per piece, parts 1 and 2
    };
    const Case cases[] = {{PictureOutput::PolygonSolid, 26, false}, {PictureOutput::Polygon, 24, false},
                          {PictureOutput::Bezier, 6, true},         {PictureOutput::PolyBezier, 27, true},
                          {PictureOutput::PolyBezierSolid, 28, true}, {PictureOutput::Polyline, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.output));
        IndexImage image = Flag();
        const RunOutput run = RunOn(image, Options(c.output, 1.0));
        ASSERT_EQ(run.result.result, 0) << run.result.message;
        const std::vector<PictureRecord>& records = run.sink.records;
        ASSERT_FALSE(records.empty());
        std::map<Edge, int> seen;
        int figureStarts = 0;
        for (size_t k = 0; k < records.size(); ++k) {
            const PictureRecord& r = records[k];
            EXPECT_EQ(r.type, c.type);
            if (c.pairs) {
                // Curve records come in unbroken pairs, so across the whole output even positions
                // hold part 1 and odd positions part 2.
                EXPECT_EQ(r.part, k % 2 == 0 ? 1 : 2) << k;
            }
            figureStarts += r.polyStart;
            ++seen[{r.x1, r.y1, r.x2, r.y2}];
        }
        int reversedPairs = 0;
        // Looks up each edge with its ends exchanged. A border written both ways counts twice
        // here, but the checks only tell zero from more.
        for (const auto& [e, n] : seen)
            if (seen.count({std::get<2>(e), std::get<3>(e), std::get<0>(e), std::get<1>(e)})) ++reversedPairs;
        // Separate entities leave out a border that the neighbour has already written; the other
        // types repeat it reversed so that each region stays complete.
        if (SeparateEntities(c.output)) {
            EXPECT_EQ(reversedPairs, 0) << "a shared border is written once";
        } else {
            EXPECT_GT(reversedPairs, 0);
        }
        const bool figures = c.output == PictureOutput::PolyBezier || c.output == PictureOutput::PolyBezierSolid ||
                             c.output == PictureOutput::Polyline;
        // Polyline is in both groups: it writes shared borders once and still marks one figure
        // start for each of the five regions.
        EXPECT_EQ(figureStarts, figures ? 5 : 0) << "one figure start per region";
    }
}

// The background is 0x00FEFEFE, not pure white, and still writes nothing. The same index enclosed
// by ink becomes a region, written in the paper colour rather than in its own.
TEST(PictureRun, WhiteBackgroundIsSkippedAndWhiteInsideIsWrittenAsPaper) {
    IndexImage image(40, 30, 7); // the near-white index fills the work area
    image.Fill(5, 5, 30, 20, 1);
    image.Fill(10, 8, 15, 12, 7);
    PictureRunOptions options = Options(PictureOutput::PolygonSolid, 0.0);
    const RunOutput run = RunOn(image, options);
    ASSERT_EQ(run.result.result, 0);
    const auto entities = Entities(run.sink.records);
    ASSERT_EQ(entities.size(), 2u);
    EXPECT_EQ(entities[0].front().colour, Palette()[1]);
    // The outer ring keeps the full 26 * 16 = 416; the hole is not cut out of it but follows as
    // its own entity of 6 * 5 = 30.
    EXPECT_DOUBLE_EQ(ShoelaceArea(entities[0]), 26.0 * 16.0);
    EXPECT_EQ(entities[1].front().colour, options.paperColour);
    EXPECT_DOUBLE_EQ(ShoelaceArea(entities[1]), 6.0 * 5.0);
}

// The second block touches the first and the third stands alone. With index 1 chosen, the touching
// block of index 2 writes nothing, leaving areas of 10 * 10 and 6 * 5.
TEST(PictureRun, ChosenDrawingColourTracesOnlyItsRegionsAndPassesOverOthers) {
    IndexImage image(40, 30);
    image.Fill(3, 3, 12, 12, 1);
    image.Fill(13, 3, 20, 12, 2);
    image.Fill(25, 5, 30, 9, 1);
    PictureRunOptions options = Options(PictureOutput::Polygon, 0.0);
    options.drawColourIndex = 1;
    options.drawColour = Palette()[1];
    const RunOutput run = RunOn(image, options);
    ASSERT_EQ(run.result.result, 0);
    const auto entities = Entities(run.sink.records);
    ASSERT_EQ(entities.size(), 2u);
    for (const auto& ring : entities) EXPECT_EQ(ring.front().colour, Palette()[1]);
    EXPECT_DOUBLE_EQ(ShoelaceArea(entities[0]), 100.0);
    EXPECT_DOUBLE_EQ(ShoelaceArea(entities[1]), 30.0);
}

// Lowers one table limit at a time on an image that needs more, and expects result -1 with that
// table's text and caption.
TEST(PictureRun, FullTablesEndTheRunCleanlyWithTheirMessages) {
    struct Case {
        const char* name;
        std::function<void(PictureRunOptions&)> limit;
        const char* text;
        const char* caption;
    };
    const Case cases[] = {
        {"shared sections", [](PictureRunOptions& o) { o.sectionCapacity = 4; o.sectionCeiling = 4; }, kAllocateText,
         kAllocateCaption},
        {"boundary cracks", [](PictureRunOptions& o) { o.crackCeiling = BoundaryCrackList::kInitialCapacity; },
         kBoundaryLimitText, kBoundaryLimitCaption},
        {"boundary cracks before the scan",
         [](PictureRunOptions& o) { o.crackCeiling = BoundaryCrackList::kInitialCapacity; o.preprocess = true; },
         kBoundaryLimitText, kBoundaryLimitCaption},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IndexImage image(8020, 12);
        // The fill stops one pixel short of the image edge. Boxes painted in index 2 merge into
        // it, the others leave borders that meet the strip drawn last.
        image.Fill(1, 1, 8018, 10, 2);
        for (int x = 2; x < 8000; x += 40) image.Fill(x, 3, x + 20, 8, 1 + (x / 40) % 3); // many junctions
        // The strip is 8001 by 2 pixels, so its boundary has 2 * (8001 + 2) = 16006 cracks.
        image.Fill(10, 4, 8010, 5, 4); // one boundary past the crack list's first 16000 records
        PictureRunOptions options = Options(PictureOutput::PolygonSolid, 0.0);
        // Has to come before the limit is applied, because the last case switches preprocessing on
        // again.
        options.preprocess = false;
        c.limit(options);
        const RunOutput run = RunOn(image, options); // also checks the pixels
        EXPECT_EQ(run.result.result, -1);
        EXPECT_EQ(run.result.message, c.text);
        EXPECT_EQ(run.result.caption, c.caption);
    }
}

// A region with no junction is one closed section of 2 * (2500 + 1) = 5002 cracks. Wherever it is
// cut, the pieces must join up again into a single entity.
TEST(PictureRun, LongSectionIsCutBelowTheStepLimitAndStaysWhole) {
    for (const bool preprocess : {false, true}) {
        SCOPED_TRACE(preprocess);
        IndexImage image(2510, 6);
        image.Fill(3, 2, 2502, 2, 1); // 2500 x 1: 5002 cracks and no junction
        PictureRunOptions options = Options(PictureOutput::Polygon, 0.0);
        options.preprocess = preprocess;
        const RunOutput run = RunOn(image, options);
        ASSERT_EQ(run.result.result, 0);
        const auto entities = Entities(run.sink.records);
        ASSERT_EQ(entities.size(), 1u);
        // One record for each crack: a cut that dropped or repeated one would change the count.
        EXPECT_EQ(entities[0].size(), 5002u);
        ExpectClosedRing(entities[0]);
        EXPECT_DOUBLE_EQ(ShoelaceArea(entities[0]), 2500.0);
    }
}

// Add takes a section's first, second and last point. Find takes the first two points, the start
// of the last step and the last point, and reports the direction in which an entry matched.
TEST(SharedSectionTable, MatchesBothDirectionsAndDropsMatchedEntriesWhenFull) {
    SharedSectionTable table;
    // Two of the four places are kept back, so the table is full with two entries; the equal
    // ceiling stops it from growing.
    table.capacity = 4;
    table.ceiling = 4;
    const Point2 a{1, 1}, a2{2, 1}, b{5, 5}, b2{5, 4}, c{9, 9};
    ASSERT_NE(table.Add(a, a2, b), nullptr);
    ASSERT_NE(table.Add(b, {6, 5}, c), nullptr);
    // Starts as true so that the first check proves Find wrote false.
    bool reversed = true;
    // Matches forwards on a, a2 and b. The point {4, 5} plays no part, as an entry does not hold
    // the start of its last step.
    EXPECT_NE(table.Find(a, a2, {4, 5}, b, reversed), nullptr);
    EXPECT_FALSE(reversed);
    // Reversed: starts at the entry's last point and its last step starts at the entry's second.
    EXPECT_NE(table.Find(b, b2, a2, a, reversed), nullptr);
    EXPECT_TRUE(reversed);
    // Same ends as before, but the last step starts at {3, 3} instead of a2, so this is another
    // path between the same points.
    EXPECT_EQ(table.Find(b, b2, {3, 3}, a, reversed), nullptr);
    // Full (capacity - 2 entries): the matched entry goes, the other keeps its place.
    ASSERT_NE(table.Add(c, {9, 10}, a), nullptr);
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(table.Find(a, a2, {4, 5}, b, reversed), nullptr);
    // Besides proving the entry survived, this marks it as matched, which makes room for the next
    // Add.
    EXPECT_NE(table.Find(b, {6, 5}, {8, 9}, c, reversed), nullptr);
    // Full again once the entry just found has gone; then nothing matched can go, and it may not grow.
    ASSERT_NE(table.Add(a, {1, 2}, c), nullptr);
    EXPECT_EQ(table.Count(), 2);
    // The two entries left, c to a and a to c, were never found. Dropping one would lose a border
    // still needed, so Add returns null.
    EXPECT_EQ(table.Add(b, {5, 6}, c), nullptr);
}

// Covers the work area with 64 wavy diagonal bands, each a single region that shares long borders
// with the bands beside it.
TEST(PictureRun, GradientOf64ColoursTilesTheWorkAreaWithinTheTableLimits) {
    constexpr int w = 600, h = 400;
    IndexImage image(w, h);
    std::vector<int> pixels(65, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int wobble = int(std::lround(9.0 * std::sin(x / 23.0) + 5.0 * std::sin(y / 11.0)));
            // The sum at (0, 0) is 0, giving index 1. Towards the bottom right it passes 63 * 31 =
            // 1953, and the clamp puts all the rest into band 64.
            const int v = std::clamp(1 + (2 * x + 3 * y + wobble) / 31, 1, 64);
            image.Set(x, y, v);
            // Counts only the pixels inside the traced area, without the outermost rows and
            // columns. Entry 0 stays 0, as no band uses it.
            if (x > 0 && y > 0 && x < w - 1 && y < h - 1) ++pixels[size_t(v)];
        }
    std::vector<uint32_t> palette{0x00FFFFFF};
    // The colours all differ, so searching the palette for a record's colour leads back to the
    // band's index.
    for (int i = 1; i <= 64; ++i) palette.push_back(uint32_t(i * 3) | (uint32_t(255 - i * 3) << 8) | (uint32_t(i) << 16));
    for (const double deviation : {0.0, 1.0}) {
        SCOPED_TRACE(deviation);
        PictureRunOptions options = Options(PictureOutput::PolygonSolid, deviation);
        options.palette = palette;
        const RunOutput run = RunOn(image, options);
        ASSERT_EQ(run.result.result, 0) << run.result.message;
        const auto entities = Entities(run.sink.records);
        ASSERT_EQ(entities.size(), 64u);
        double total = 0;
        for (const auto& ring : entities) {
            ExpectClosedRing(ring);
            const double area = ShoelaceArea(ring);
            total += area;
            const auto index = size_t(std::find(palette.begin(), palette.end(), ring.front().colour) - palette.begin());
            if (deviation == 0.0) {
                EXPECT_DOUBLE_EQ(area, pixels[index]) << index;
            } else {
                // The extra 2.0 helps small bands: one of 100 pixels may be off by 3, one of 5000
                // by 52.
                EXPECT_NEAR(area, pixels[index], 0.01 * pixels[index] + 2.0) << index;
            }
        }
        // The bands share their borders exactly, so together they cover the interior, no more.
        EXPECT_DOUBLE_EQ(total, double(w - 2) * double(h - 2));
    }
}

// Here paper and hole are both index 0. The surrounding white is passed over, while the enclosed
// white is the second entity, after the region around it.
TEST(PictureRun, WhiteHoleBecomesARegionInPaperColourWhileTheWhiteBackgroundWritesNothing) {
    IndexImage image(40, 30); // white paper, index 0, all around
    image.Fill(5, 5, 30, 20, 2);
    image.Fill(10, 8, 15, 12, kPaper);
    const RunOutput run = RunOn(image, Options(PictureOutput::Polygon, 0.0));
    ASSERT_EQ(run.result.result, 0) << run.result.message;
    const auto entities = Entities(run.sink.records);
    ASSERT_EQ(entities.size(), 2u);
    EXPECT_EQ(entities[0].front().colour, Palette()[2]);
    EXPECT_DOUBLE_EQ(ShoelaceArea(entities[0]), 26.0 * 16.0);
    EXPECT_EQ(entities[1].front().colour, 0x00FFFFFFu);
    EXPECT_DOUBLE_EQ(ShoelaceArea(entities[1]), 6.0 * 5.0);
}

// With 8 bits, 256 different indices are refused and 255 accepted; a 1-bit raster is refused
// whatever its pixels. A refusal must come before any record is written.
TEST(PictureRun, ColoursTheTracerCannotTellApartAreRefused) {
    struct Case {
        int bits;
        int coloursUsed;
        int result;
        std::string message;
    };
    const Case cases[] = {
        {8, 256, -2, "Sorry - Too many colors(256) for image Bit count\n\nPlease Segment colors."},
        {8, 255, 0, ""},
        {1, 2, -1, "Please Segment colors"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coloursUsed);
        IndexImage image(18, 18);
        // Puts one pixel of each index into a 16 by 16 block inside the one-pixel margin: index 0
        // at (1, 1), index 255 at (16, 16).
        for (int i = 0; i < c.coloursUsed; ++i) image.Set(1 + i % 16, 1 + i / 16, i);
        PictureRunOptions options = Options(PictureOutput::Polygon, 0.0);
        options.palette.resize(256);
        for (size_t i = 1; i < 256; ++i) options.palette[i] = uint32_t(i);
        RegionPixels raster = image.Pixels();
        std::vector<uint8_t> packed;
        if (c.bits == 1) {
            // 18 pixels of one bit need 3 bytes a row, and there are 18 rows.
            packed.assign(size_t(3 * 18), 0xFF);
            raster.row0 = packed.data();
            raster.rowStep = 3;
            raster.bitCount = 1;
        }
        const std::vector<uint8_t> before = image.bytes;
        MemorySink sink;
        TraceTables tables;
        // Called directly rather than through RunOn, because the raster may point at the packed
        // bytes instead of the image.
        const PictureRunResult result = VectorizeRegions(raster, options, sink, tables);
        EXPECT_EQ(result.result, c.result);
        EXPECT_EQ(result.message, c.message);
        if (c.result != 0) {
            EXPECT_EQ(result.caption, kSegmentCaption);
            EXPECT_TRUE(sink.records.empty());
        }
        EXPECT_EQ(image.bytes, before);
    }
}

// Writes the flag into other memory layouts and expects records equal to those of the 8-bit
// top-down run.
TEST(PictureRun, PackedAndBottomUpLayoutsGiveTheSameRecords) {
    IndexImage flag = Flag();
    const RunOutput reference = RunOn(flag, Options(PictureOutput::PolygonSolid, 1.0));
    ASSERT_EQ(reference.result.result, 0);
    struct Case {
        const char* name;
        int bits;
        bool bottomUp;
    };
    for (const Case& c : {Case{"4 bits", 4, false}, Case{"8 bits bottom-up", 8, true}, Case{"4 bits bottom-up", 4, true}}) {
        SCOPED_TRACE(c.name);
        // Two pixels share a byte at 4 bits, so 161 pixels need 81 bytes, the last one half used.
        // The flag's highest index, 5, fits in four bits.
        const int stride = c.bits == 4 ? (kW + 1) / 2 : kW;
        std::vector<uint8_t> block(size_t(stride) * kH, 0);
        RegionPixels raster = flag.Pixels();
        raster.bitCount = c.bits;
        raster.rowStep = c.bottomUp ? -stride : stride;
        // Bottom-up, row 0 is the last one in memory and the negative step walks back to the start
        // of the block: at 4 bits it begins at byte 81 * 120 = 9720.
        raster.row0 = c.bottomUp ? block.data() + size_t(stride) * (kH - 1) : block.data();
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) raster.Put(x, y, flag.Get(x, y), 0);
        // Reads the copy back first, so a fault in packing shows here and not as a difference in
        // records.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) ASSERT_EQ(raster.RawValue(x, y), flag.Get(x, y));
        const std::vector<uint8_t> before = block;
        MemorySink sink;
        TraceTables tables;
        const PictureRunResult result = VectorizeRegions(raster, Options(PictureOutput::PolygonSolid, 1.0), sink, tables);
        ASSERT_EQ(result.result, 0) << result.message;
        EXPECT_EQ(sink.records, reference.sink.records);
        EXPECT_EQ(block, before);
    }
}

namespace {

// Areas follow from the fills: 10 * 10 for red with its hole not subtracted, 8 * 10 for green, 3 *
// 3 for the hole. Choosing index 0 gives the hole alone, never the background, and a drawing
// colour overrides the layers.
TEST(PictureRun, ColourLayersTraceOnlyTheSelectedColours) {
    const std::vector<uint32_t> p = Palette();
    struct Case {
        const char* name;
        std::vector<int> selected; // indices with a negative layer entry
        int drawColour;            // -1: none chosen
        std::vector<std::pair<uint32_t, double>> expected; // colour and area of each entity, in order
    } cases[] = {
        {"red", {1}, -1, {{p[1], 100.0}}},
        {"green", {2}, -1, {{p[2], 80.0}}},
        {"both", {1, 2}, -1, {{p[1], 100.0}, {p[2], 80.0}}},
        {"none", {}, -1, {}},
        {"white follows its pixels", {0}, -1, {{0x00FFFFFF, 9.0}}},
        {"a drawing colour decides", {1}, 2, {{p[2], 80.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IndexImage image(40, 30);
        image.Fill(3, 3, 12, 12, 1);
        image.Fill(6, 6, 8, 8, kPaper); // a white hole, traced as a region of its own
        image.Fill(13, 3, 20, 12, 2);
        PictureRunOptions options = Options(PictureOutput::Polygon, 0.0);
        options.colourSelect = true;
        // The sign of an entry decides, not its size: 3 leaves an index out and -3 selects it.
        options.colourLayers.assign(256, 3);
        for (const int i : c.selected) options.colourLayers[size_t(i)] = -3;
        if (c.drawColour >= 0) {
            options.drawColourIndex = c.drawColour;
            options.drawColour = p[size_t(c.drawColour)];
        }
        const std::vector<int> layers = options.colourLayers;
        const RunOutput run = RunOn(image, options);
        ASSERT_EQ(run.result.result, 0);
        const auto entities = Entities(run.sink.records);
        ASSERT_EQ(entities.size(), c.expected.size());
        for (size_t k = 0; k < entities.size(); ++k) {
            EXPECT_EQ(entities[k].front().colour, c.expected[k].first) << k;
            EXPECT_DOUBLE_EQ(ShoelaceArea(entities[k]), c.expected[k].second) << k;
            ExpectClosedRing(entities[k]);
        }
        EXPECT_EQ(options.colourLayers, layers) << "the caller's table is not changed";
    }
}

// Every connected region (a diagonal contact joins) is found once, however its rows wind: the
// erasing after each trace must clear all of it, or a rest would be traced again.
TEST(PictureRun, WindingRegionsAreTracedOnceEach) {
    // None of the shapes encloses paper, since an enclosed patch would be traced as a region of
    // its own and change the count.
    struct Case {
        const char* name;
        std::function<void(IndexImage&)> paint;
        size_t regions;
    } cases[] = {
        {"comb hanging from its bar",
         [](IndexImage& m) {
             m.Fill(2, 2, 30, 3, 1);
             // Seven teeth, two pixels wide and two apart, so a row below the bar meets the same
             // region seven times.
             for (int x = 3; x <= 29; x += 4) m.Fill(x, 4, x + 1, 20, 1);
         },
         1},
        {"comb standing on its bar",
         [](IndexImage& m) {
             // Seen from the top, the teeth look like seven separate regions until row 19 joins
             // them.
             for (int x = 3; x <= 29; x += 4) m.Fill(x, 2, x + 1, 18, 1);
             m.Fill(2, 19, 30, 20, 1);
         },
         1},
        {"spiral",
         [](IndexImage& m) {
             // One-pixel arms winding inwards, so the region runs down, back up and down again,
             // with up to four separate vertical arms in one row.
             m.Fill(2, 2, 30, 2, 1);
             m.Fill(30, 2, 30, 22, 1);
             m.Fill(4, 22, 30, 22, 1);
             m.Fill(4, 6, 4, 22, 1);
             m.Fill(4, 6, 26, 6, 1);
             m.Fill(26, 6, 26, 18, 1);
             m.Fill(8, 18, 26, 18, 1);
             m.Fill(8, 10, 8, 18, 1);
         },
         1},
        {"diagonal chain and a separate pixel",
         [](IndexImage& m) {
             // Thirteen pixels from (3, 17) to (15, 5) that touch only at corners and count as one
             // region; the pixel at (25, 10) is the second.
             for (int i = 3; i <= 15; ++i) m.Set(i, 20 - i, 1);
             m.Set(25, 10, 1);
         },
         2},
        {"two combs of one colour interleaved with another",
         [](IndexImage& m) {
             m.Fill(2, 2, 30, 3, 1);
             m.Fill(2, 22, 30, 23, 2);
             for (int x = 3; x <= 27; x += 6) {
                 m.Fill(x, 4, x + 1, 18, 1);
                 // Teeth of the two colours alternate with one pixel of paper between them, so
                 // clearing one comb has to step over the other's pixels in the same rows.
                 m.Fill(x + 3, 7, x + 4, 21, 2);
             }
         },
         2},
    };
    for (const bool preprocess : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(preprocess);
            IndexImage image(34, 26);
            c.paint(image);
            PictureRunOptions options = Options(PictureOutput::Polygon, 0.0);
            options.preprocess = preprocess;
            const RunOutput run = RunOn(image, options);
            ASSERT_EQ(run.result.result, 0);
            EXPECT_EQ(Entities(run.sink.records).size(), c.regions);
            // The run's own count must agree with the number of polygons written.
            EXPECT_EQ(run.result.regions, int(c.regions));
        }
}

} // namespace

namespace {

// A rectangle beside a notched region, both on a strip: with Bias Angular the rectangle's borders
// with its neighbours are built as theirs are, so each border is still written once and copied
// back, reversed, by the other side.
TEST(PictureRun, BiasAngularRectangleSharesItsBordersWithItsNeighbours) {
    // The three regions meet at corner (25, 25): the rectangle's right side lies on x = 25 and its
    // bottom on y = 25. The notch keeps the neighbour from being a rectangle itself.
    IndexImage image(60, 40);
    image.Fill(5, 5, 24, 24, 1);  // the rectangle
    image.Fill(25, 5, 44, 24, 2); // its neighbour, not a rectangle:
    image.Fill(38, 5, 44, 10, kPaper); // a notch in its top right corner
    image.Fill(5, 25, 44, 30, 3); // the strip under both
    for (const PictureOutput output : {PictureOutput::Polyline, PictureOutput::Polygon}) {
        SCOPED_TRACE(int(output));
        PictureRunOptions options = Options(output, 1.0);
        options.sections.bias = 1;
        options.sections.definitionIndex = 6;
        options.sections.pictureTolerance = 1.1;
        const RunOutput run = RunOn(image, options);
        ASSERT_EQ(run.result.result, 0) << run.result.message;
        std::map<Edge, int> seen;
        for (const PictureRecord& r : run.sink.records) ++seen[{r.x1, r.y1, r.x2, r.y2}];
        int reversed = 0, twice = 0;
        for (const auto& [e, n] : seen) {
            reversed += int(seen.count({std::get<2>(e), std::get<3>(e), std::get<0>(e), std::get<1>(e)}));
            // The same edge in the same direction twice would mean that a border was written again
            // instead of being reversed.
            twice += n > 1;
        }
        EXPECT_EQ(twice, 0);
        if (output == PictureOutput::Polyline) {
            EXPECT_EQ(reversed, 0) << "a shared border is written once";
            // A polyline leaves out borders already written, so its regions are not complete rings
            // and the polygon checks below do not apply.
            continue;
        }
        // The rectangle's right side and bottom come back, reversed, in its neighbours' polygons.
        const auto entities = Entities(run.sink.records);
        ASSERT_EQ(entities.size(), 3u);
        int inner = 0;
        for (const PictureRecord& r : entities[0]) {
            // Keeps the right side and the bottom. The top and left sides face paper, which writes
            // nothing back.
            if (!((r.x1 == 25 && r.x2 == 25) || (r.y1 == 25 && r.y2 == 25))) continue;
            ++inner;
            EXPECT_EQ(seen.count({r.x2, r.y2, r.x1, r.y1}), 1u) << r.x1 << "," << r.y1 << " " << r.x2 << "," << r.y2;
        }
        // Without this, a first entity with no edge on either line would pass unchecked.
        EXPECT_GT(inner, 0);
    }
}

} // namespace
