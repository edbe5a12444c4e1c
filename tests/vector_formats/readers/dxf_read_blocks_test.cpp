// The DXF reader's blocks, hatches and splines: our writers' arrows, hatch lines, solids and
// curves read back into the records they came from; blocks placed by their INSERTs, nested and
// bounded; HATCH boundaries and SPLINE entities as ezdxf writes them.
#include "tests/vector_formats/readers/dxf_reader_fixture.h"

#include "core/geometry/state.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

using namespace dxf_reader_test;

class DxfBlocksTest : public DxfReaderTest {
  protected:
    // A record in the colour given (0xBBGGRR), with the drawing state it is read with.
    static void AppendIn(uint32_t colour, int16_t type, double x1, double y1, double x2, double y2,
                         int16_t part = 1) {
        PixelAccess.ActiveColorIndex = 999;
        PixelAccess.ActiveColor24 = colour;
        Append(type, x1, y1, x2, y2, part);
        PixelAccess.ActiveColorIndex = -1;
    }
    int16_t WarningsAfter() { return static_cast<int16_t>(platform::ui::TakeWarningMessageCount()); }
};

// Group ids are given out afresh on reading: what must survive is which records share one.
void ExpectSameGrouping(const std::vector<VectorRecord>& written, const std::vector<VectorRecord>& read) {
    ASSERT_EQ(written.size(), read.size());
    std::map<int32_t, int32_t> map;
    std::set<int32_t> seen;
    for (size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        if (written[i].groupId == 0) {
            EXPECT_EQ(read[i].groupId, 0);
            continue;
        }
        EXPECT_NE(read[i].groupId, 0);
        auto [at, added] = map.emplace(written[i].groupId, read[i].groupId);
        if (added) {
            EXPECT_TRUE(seen.insert(read[i].groupId).second) << "two groups read as one";
        } else {
            EXPECT_EQ(at->second, read[i].groupId);
        }
    }
}

void ExpectSameRecords(const std::vector<VectorRecord>& written, const std::vector<VectorRecord>& read) {
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        const VectorRecord& w = written[i];
        const VectorRecord& r = read[i];
        EXPECT_EQ(r.type, w.type);
        EXPECT_NEAR(r.x1, w.x1, 1e-6);
        EXPECT_NEAR(r.y1, w.y1, 1e-6);
        EXPECT_NEAR(r.x2, w.x2, 1e-6);
        EXPECT_NEAR(r.y2, w.y2, 1e-6);
        EXPECT_EQ(r.part, w.part);
        EXPECT_NEAR(r.z1, w.z1, 1e-6);
        EXPECT_NEAR(r.z2, w.z2, 1e-6);
        EXPECT_EQ(r.red, w.red);
        EXPECT_EQ(r.green, w.green);
        EXPECT_EQ(r.blue, w.blue);
        EXPECT_NEAR(r.width, w.width, 1e-6);
        EXPECT_NEAR(r.arrowSize, w.arrowSize, 1e-6);
        EXPECT_EQ(r.polyPieces, w.polyPieces);
    }
    ExpectSameGrouping(written, read);
}

TEST_F(DxfBlocksTest, OurR14OutputReadsBackIntoTheSameRecords) {
    Shell.VectorOpen = 0;
    VectorDrawingState.VectorPenWidth = 2.0;
    VectorDrawingState.VectorArrowSize = 12.0;
    VectorDrawingState.NewVectorZ[0] = 1.5, VectorDrawingState.NewVectorZ[1] = 2.5;
    AppendIn(0x0000FF, kVectorArrowLine1, 100, 100, 300, 100);
    AppendIn(0x00FF00, kVectorArrowLine2, 100, 200, 100, 400);
    VectorDrawingState.VectorArrowSize = 0.0;
    // Two hatches of two lines each.
    VectorStore.VectorGroupCounter += 1, VectorStore.VectorGroupId = int32_t(VectorStore.VectorGroupCounter);
    AppendIn(0xFF0000, kVectorHatchLine, 400, 400, 500, 400);
    AppendIn(0xFF0000, kVectorHatchLine, 400, 410, 500, 410);
    VectorStore.VectorGroupCounter += 1, VectorStore.VectorGroupId = int32_t(VectorStore.VectorGroupCounter);
    AppendIn(0xFF0000, kVectorHatchLine, 400, 450, 500, 450);
    AppendIn(0xFF0000, kVectorHatchLine, 400, 460, 500, 460);
    VectorDrawingState.NewVectorZ[0] = VectorDrawingState.NewVectorZ[1] = 0.0;
    VectorDrawingState.VectorPenWidth = 0.0;
    // A filled square, a closed chain of two Bezier pieces, a lone Bezier and a line.
    AppendIn(0x808000, kVectorPolygonSolid, 600, 600, 700, 600, 1);
    AppendIn(0x808000, kVectorPolygonSolid, 700, 600, 700, 700, 2);
    AppendIn(0x808000, kVectorPolygonSolid, 700, 700, 600, 700, 2);
    AppendIn(0x808000, kVectorPolygonSolid, 600, 700, 600, 600, 2);
    VectorDrawingState.VectorPenWidth = 1.0;
    VectorDrawingState.VectorPolyPieces = 1;
    AppendIn(0x000080, kVectorPolyBezier, 10, 500, 10, 450, 1);
    AppendIn(0x000080, kVectorPolyBezier, 60, 450, 60, 500, 2);
    VectorDrawingState.VectorPolyPieces = 0;
    AppendIn(0x000080, kVectorPolyBezier, 60, 500, 60, 550, 1);
    AppendIn(0x000080, kVectorPolyBezier, 10, 550, 10, 500, 2);
    VectorDrawingState.VectorPolyPieces = 1;
    AppendIn(0x000080, kVectorPolyBezierSolid, 210, 500, 210, 450, 1);
    AppendIn(0x000080, kVectorPolyBezierSolid, 260, 450, 260, 500, 2);
    VectorDrawingState.VectorPolyPieces = 0;
    AppendIn(0x000080, kVectorPolyBezierSolid, 260, 500, 260, 550, 1);
    AppendIn(0x000080, kVectorPolyBezierSolid, 210, 550, 210, 500, 2);
    AppendIn(0x008080, kVectorBezier, 800, 100, 850, 50, 1);
    AppendIn(0x008080, kVectorBezier, 900, 150, 950, 100, 2);
    AppendIn(0x008080, kVectorLine, 5, 5, 50, 60);
    ASSERT_EQ(AddTextString("Block plan", 12, 50, 700, 0), 0);
    const std::vector<VectorRecord> written = Records();

    ASSERT_EQ(Save("round.dxf", kVectorSaveDxfR14), 0) << LogText();
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    TextStrings.TextStringLast = -1;
    platform::ui::ClearMessageBoxLog();
    ASSERT_EQ(Load("round.dxf"), 0) << LogText();
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty()) << LogText();
    ExpectSameRecords(written, Records());
    ASSERT_EQ(TextStrings.TextStringLast, 0);
    EXPECT_EQ(Text(0), "Block plan");
}

TEST_F(DxfBlocksTest, OurPreR14OutputReadsBackIntoTheSameRecords) {
    Shell.VectorOpen = 0;
    VectorDrawingState.VectorPenWidth = 2.0;
    VectorDrawingState.VectorArrowSize = 12.0;
    AppendIn(0x0000FF, kVectorArrowLine3, 100, 100, 300, 100);
    VectorStore.VectorGroupCounter += 1, VectorStore.VectorGroupId = int32_t(VectorStore.VectorGroupCounter);
    AppendIn(0xFF0000, kVectorHatchLine, 400, 400, 500, 400);
    AppendIn(0xFF0000, kVectorHatchLine, 400, 410, 500, 410);
    VectorDrawingState.VectorArrowSize = 0.0;
    VectorDrawingState.VectorPenWidth = 0.0;
    // The old dialect has colour indexes only: colours of the index table come back as they were.
    AppendIn(0x00FFFF, kVectorPolygonSolid, 600, 600, 700, 600, 1);
    AppendIn(0x00FFFF, kVectorPolygonSolid, 700, 600, 700, 700, 2);
    AppendIn(0x00FFFF, kVectorPolygonSolid, 700, 700, 600, 700, 2);
    AppendIn(0x00FFFF, kVectorPolygonSolid, 600, 700, 600, 600, 2);
    VectorDrawingState.VectorPenWidth = 1.5;
    AppendIn(0x00FF00, kVectorLine, 5, 5, 50, 60);
    std::vector<VectorRecord> lines = Records();
    lines.erase(lines.begin() + 3, lines.begin() + 7);

    ASSERT_EQ(Save("old.dxf", kVectorSaveDxfPreR14), 0) << LogText();
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    ASSERT_EQ(Load("old.dxf"), 0) << LogText();
    EXPECT_EQ(VectorFile.VectorSaveType, kVectorSaveDxfPreR14);
    std::vector<VectorRecord> read = Records();
    ASSERT_GT(read.size(), lines.size());
    // The blocks come first: the square comes back as the triangles of its block, all in one
    // new group, between the hatch and the line.
    std::vector<VectorRecord> solids(read.begin() + 3, read.end() - 1);
    read.erase(read.begin() + 3, read.end() - 1);
    ExpectSameRecords(lines, read);
    EXPECT_EQ(solids[0].red, 255);
    EXPECT_EQ(solids[0].green, 255);
    EXPECT_EQ(solids[0].blue, 0);
    // Each SOLID is a polygon of its own (part 1, then its other edges); together they cover the square.
    double area = 0, polygon = 0;
    for (size_t i = 0; i < solids.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(solids[i].type, kVectorPolygonSolid);
        EXPECT_EQ(solids[i].groupId, solids[0].groupId);
        if (solids[i].part == 1) area += std::fabs(polygon) / 2, polygon = 0;
        polygon += solids[i].x1 * solids[i].y2 - solids[i].x2 * solids[i].y1;
    }
    area += std::fabs(polygon) / 2;
    EXPECT_NE(solids[0].groupId, 0);
    EXPECT_NE(solids[0].groupId, read[1].groupId);
    EXPECT_NEAR(area, 100.0 * 100.0, 1e-6);
}

// The old dialect fills polygons with SOLID pieces; reading joins them back into the polygons
// with their rings and ring starts. The pieces keep no first corner or direction: each ring comes
// back from its top-left corner, the outline clockwise on the screen and a hole the other way,
// the largest ring first, so a polygon drawn that way reads back record for record.
TEST_F(DxfBlocksTest, OurPreR14FilledPolygonsReadBackAsThePolygons) {
    struct Ring {
        uint32_t colour;
        std::vector<PointD> points;
    };
    // Each polygon is one group of rings.
    const std::vector<std::vector<Ring>> polygons = {
        {{0x00FFFF, {{600, 600}, {700, 600}, {700, 700}, {600, 700}}}},
        // Six corners, one of them turning inwards: more than one piece.
        {{0x0000FF, {{100, 100}, {200, 100}, {200, 150}, {150, 150}, {150, 200}, {100, 200}}}},
        // A square with a square hole running the other way.
        {{0xFF0000, {{300, 100}, {400, 100}, {400, 200}, {300, 200}}},
         {0xFF0000, {{330, 130}, {330, 170}, {370, 170}, {370, 130}}}},
        // Two rings side by side, the larger first.
        {{0x00FF00, {{600, 300}, {700, 300}, {700, 400}, {600, 400}}},
         {0x00FF00, {{500, 100}, {560, 100}, {530, 150}}}},
        // A triangle, and a polygon of many corners with none in line.
        {{0x00FFFF, {{800, 100}, {900, 120}, {820, 180}}}},
        {{0x0000FF, {}}},
    };
    std::vector<std::vector<Ring>> drawn = polygons;
    for (int k = 0; k < 12; ++k) {
        const double a = k * M_PI / 6, radius = k % 2 == 0 ? 60 : 35;
        drawn.back()[0].points.push_back({850 + radius * std::cos(a), 400 + radius * std::sin(a)});
    }
    // The top-left corner starts the ring.
    std::vector<PointD>& star = drawn.back()[0].points;
    std::rotate(star.begin(),
                std::min_element(star.begin(), star.end(),
                                 [](const PointD& u, const PointD& v) { return u.y != v.y ? u.y < v.y : u.x < v.x; }),
                star.end());
    Shell.VectorOpen = 0;
    for (const std::vector<Ring>& polygon : drawn) {
        VectorStore.VectorGroupCounter += 1;
        VectorStore.VectorGroupId = int32_t(VectorStore.VectorGroupCounter);
        bool first = true;
        for (const Ring& ring : polygon) {
            for (size_t i = 0; i < ring.points.size(); ++i) {
                const PointD& p = ring.points[i];
                const PointD& q = ring.points[(i + 1) % ring.points.size()];
                VectorDrawingState.VectorPolyPieces = i == 0 && polygon.size() > 1 ? 1 : 0;
                AppendIn(ring.colour, kVectorPolygonSolid, p.x, p.y, q.x, q.y, first ? 1 : 2);
                first = false;
            }
        }
    }
    VectorDrawingState.VectorPolyPieces = 0;
    VectorStore.VectorGroupId = 0;
    AppendIn(0x00FFFF, kVectorLine, 5, 5, 50, 60);
    const std::vector<VectorRecord> written = Records();

    ASSERT_EQ(Save("filled.dxf", kVectorSaveDxfPreR14), 0) << LogText();
    EXPECT_NE(morvanta::test::ReadFileText(dir.Path() / "filled.dxf").find("*SOLID"), std::string::npos);
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    platform::ui::ClearMessageBoxLog();
    ASSERT_EQ(Load("filled.dxf"), 0) << LogText();
    ExpectSameRecords(written, Records());
}

// What the blocks pass makes of the program's own block names, and of blocks it does not know.
TEST_F(DxfBlocksTest, BlockKindsByName) {
    auto block = [](const std::string& name, const std::string& contents) {
        return "  0\nBLOCK\n  8\n0\n  2\n" + name + "\n 70\n1\n 10\n0\n 20\n0\n" + contents +
               "  0\nENDBLK\n  8\n0\n";
    };
    auto line = [](int x1, int y1, int x2, int y2) {
        return "  0\nLINE\n  8\n0\n 10\n" + std::to_string(x1) + "\n 20\n" + std::to_string(y1) + "\n 11\n" +
               std::to_string(x2) + "\n 21\n" + std::to_string(y2) + "\n";
    };
    const std::string blocks =
        "  0\nSECTION\n  2\nBLOCKS\n" +
        block("*ARROW4_8", line(10, 10, 100, 10) + line(100, 10, 77, 4) + line(1, 1, 2, 2)) +
        block("*HATCH5", line(0, 0, 9, 0) + line(0, 1, 9, 1) + line(0, 2, 9, 2)) +
        block("*HATCH6", line(0, 3, 9, 3) + line(0, 4, 9, 4) + line(0, 5, 9, 5)) +
        block("*SOLID7", line(0, 6, 9, 6)) + block("PLAIN", line(0, 7, 9, 7)) + "  0\nENDSEC\n";
    std::string text = MinimalDxf("  0\nINSERT\n  8\n0\n  2\n*ARROW4_8\n 10\n0\n 20\n0\n");
    text.insert(text.find("  0\nSECTION\n  2\nENTITIES"), blocks);
    VectorFile.ArrowSize = 24.0;
    ASSERT_EQ(LoadText("kinds.dxf", text), 0) << LogText();
    const std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 1u + 6u + 1u);
    // The shaft is the arrow; its first head stroke (from (100, 10) to (77, 4)) is its size.
    ExpectNear(r[0], kVectorArrowLine2, 10, 90, 100, 90, 1);
    EXPECT_NEAR(r[0].arrowSize, std::hypot(23.0, 6.0), 1e-9);
    EXPECT_NEAR(VectorFile.ArrowSize, std::hypot(23.0, 6.0), 1e-9);
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[static_cast<size_t>(i)].type, kVectorHatchLine);
        EXPECT_EQ(r[static_cast<size_t>(i)].groupId, r[i <= 3 ? 1 : 4].groupId);
    }
    EXPECT_NE(r[1].groupId, 0);
    EXPECT_NE(r[1].groupId, r[4].groupId);
    ExpectNear(r[7], kVectorLine, 0, 94, 9, 94, 1);
    EXPECT_EQ(r[7].groupId, 0);
    // A block no INSERT places ("PLAIN", its line at y 7) is a definition only: nothing of it is drawn.
    for (const VectorRecord& record : r) EXPECT_GT(std::fabs(record.y1 - 93), 0.5);
}

// A DXF with the blocks and references given; the entities after the references.
std::string WithBlocks(const std::string& blocks, const std::string& entities) {
    std::string text = MinimalDxf(entities, "1000\n 20\n1000");
    text.insert(text.find("  0\nSECTION\n  2\nENTITIES"),
                "  0\nSECTION\n  2\nBLOCKS\n" + blocks + "  0\nENDSEC\n");
    return text;
}

std::string Block(const std::string& name, const std::string& contents, double baseX = 0, double baseY = 0) {
    return "  0\nBLOCK\n  8\n0\n  2\n" + name + "\n 70\n0\n 10\n" + std::to_string(baseX) + "\n 20\n" +
           std::to_string(baseY) + "\n" + contents + "  0\nENDBLK\n  8\n0\n";
}

std::string Insert(const std::string& name, double x, double y, const std::string& more = "") {
    return "  0\nINSERT\n  8\n0\n  2\n" + name + "\n 10\n" + std::to_string(x) + "\n 20\n" +
           std::to_string(y) + "\n" + more;
}

TEST_F(DxfBlocksTest, InsertsPlaceTheirBlocksAndNestedBlocksCompose) {
    const std::string blocks =
        Block("TICK", "  0\nLINE\n  8\n0\n 10\n1\n 20\n0\n 11\n3\n 21\n0\n", 1, 0) +
        Block("PAIR", Insert("TICK", 0, 0) + Insert("TICK", 0, 10, " 41\n2\n 50\n90\n")) +
        Block("RING", "  0\nCIRCLE\n  8\n0\n 10\n0\n 20\n0\n 40\n5\n");
    const std::string entities = Insert("PAIR", 100, 100) + Insert("RING", 500, 500, " 41\n3\n 42\n3\n") +
                                 Insert("PAIR", 200, 100, " 41\n-1\n");
    ASSERT_EQ(LoadText("nested.dxf", WithBlocks(blocks, entities)), 0) << LogText();
    const std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 2u + 1u + 2u);
    // TICK's base (1, 0) lands on the insertion point: the line runs 2 to the right of it.
    ExpectNear(r[0], kVectorLine, 100, 900, 102, 900, 1);
    // Scaled by 2 and turned a quarter: 4 upwards from (100, 110).
    ExpectNear(r[1], kVectorLine, 100, 890, 100, 886, 1);
    ExpectNear(r[2], kVectorCircle, 485, 485, 515, 515, 1);
    // Mirrored in x.
    ExpectNear(r[3], kVectorLine, 200, 900, 198, 900, 1);
}

TEST_F(DxfBlocksTest, LoopingDeepAndHugeReferencesAreRefusedNotFollowed) {
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += Block("D" + std::to_string(i), "  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 11\n1\n 21\n0\n" +
                                                   Insert("D" + std::to_string(i + 1), 0, 1));
    struct Case {
        const char* what;
        std::string blocks, entities;
        size_t records;
    };
    const std::vector<Case> cases = {
        {"a block that inserts itself",
         Block("SELF", "  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 11\n1\n 21\n1\n" + Insert("SELF", 5, 5)),
         Insert("SELF", 10, 10), 1},
        {"two blocks that insert each other",
         Block("A", "  0\nPOINT\n  8\n0\n 10\n0\n 20\n0\n" + Insert("B", 1, 1)) +
             Block("B", Insert("A", 1, 1)),
         Insert("A", 0, 0), 1},
        {"nesting deeper than any drawing needs", deep, Insert("D0", 0, 0), 16},
        {"an array of more copies than any drawing needs", Block("P", "  0\nPOINT\n  8\n0\n 10\n0\n 20\n0\n"),
         Insert("P", 0, 0, " 70\n100000\n 71\n100000\n"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        platform::ui::ClearMessageBoxLog();
        ASSERT_EQ(LoadText("hostile.dxf", WithBlocks(c.blocks, c.entities)), 0) << LogText();
        EXPECT_EQ(Records().size(), c.records);
        ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u) << LogText();
        EXPECT_NE(platform::ui::MessageBoxLog()[0].text.find("Block references not followed: 1"),
                  std::string::npos)
            << LogText();
    }
}

// Ten blocks of ten references each to the next: ten thousand million lines are never made.
TEST_F(DxfBlocksTest, MultiplyingReferencesStopAtTheRecordLimit) {
    std::string blocks = Block("L0", "  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 11\n1\n 21\n1\n");
    for (int i = 1; i <= 10; ++i) {
        std::string refs;
        for (int k = 0; k < 10; ++k)
            refs += Insert("L" + std::to_string(i - 1), k, 0);
        blocks += Block("L" + std::to_string(i), refs);
    }
    SetDxfRecordLimit(1000);
    platform::ui::ClearMessageBoxLog();
    EXPECT_EQ(LoadText("many.dxf", WithBlocks(blocks, Insert("L10", 0, 0))), kDxfReadReported);
    SetDxfRecordLimit(0);
    EXPECT_EQ(Records().size(), 0u);
    ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u) << LogText();
    EXPECT_NE(platform::ui::MessageBoxLog()[0].text.find("more than 1000 vector records"), std::string::npos);
}

// Arrays of arrays, a few hundred bytes asking for 10^8 copies: refused whole at the work bound
// (or the record limit, whichever comes first), whether they would give records or nothing.
TEST_F(DxfBlocksTest, NestedArraysThatMultiplyIntoNothingAreRefusedAtTheWorkBound) {
    struct Case {
        const char* what;
        std::string leaf;
        const char* message;
    };
    const Case cases[] = {
        {"an empty block at the bottom", "", "ask for more than 20000 entities"},
        {"an entity the reader passes over", "  0\nOLE2FRAME\n  8\n0\n", "ask for more than 20000 entities"},
        {"a line at the bottom", "  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 11\n1\n 21\n1\n",
         "more than 1000 vector records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string blocks = Block("M0", c.leaf);
        for (int i = 1; i <= 4; ++i)
            blocks += Block("M" + std::to_string(i),
                            Insert("M" + std::to_string(i - 1), 0, 0, " 70\n100\n 71\n100\n 44\n1\n 45\n1\n"));
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        SetDxfRecordLimit(1000);
        platform::ui::ClearMessageBoxLog();
        const int rc = LoadText("arrays.dxf", WithBlocks(blocks, Insert("M4", 0, 0)));
        SetDxfRecordLimit(0);
        EXPECT_EQ(rc, kDxfReadReported);
        EXPECT_EQ(Records().size(), 0u);
        EXPECT_EQ(Shell.VectorOpen, 0);
        ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u) << LogText();
        const std::string& shown = platform::ui::MessageBoxLog()[0].text;
        EXPECT_NE(shown.find("arrays.dxf"), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
    }
}

constexpr const char* kBlocksScript = R"PY(
import sys
import ezdxf
doc = ezdxf.new("R2010")
msp = doc.modelspace()
door = doc.blocks.new(name="DOOR", base_point=(5, 0))
door.add_line((5, 0), (15, 0))
door.add_circle((10, 5), 2)
door.add_text("D", dxfattribs={"height": 4, "insert": (5, 0)})
frame = doc.blocks.new(name="FRAME")
frame.add_blockref("DOOR", (0, 0))
frame.add_blockref("DOOR", (0, 20), dxfattribs={"rotation": 90})
msp.add_blockref("DOOR", (100, 100))
msp.add_blockref("FRAME", (200, 100), dxfattribs={"xscale": 2, "yscale": 2})
doc.saveas(sys.argv[1])
)PY";

TEST_F(DxfBlocksTest, BlocksAndNestedBlocksWrittenByEzdxf) {
    const std::string python = PythonWithEzdxf();
    if (python.empty()) GTEST_SKIP() << "no Python with ezdxf";
    morvanta::test::WriteFileText(dir.Path() / "make.py", kBlocksScript);
    ASSERT_EQ(morvanta::test::RunTool({python, dir / "make.py", dir / "blocks.dxf"}), 0);
    platform::ui::ClearMessageBoxLog();
    ASSERT_EQ(Load("blocks.dxf"), 0) << LogText();
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty()) << LogText();
    const std::vector<VectorRecord> r = Records();
    // Each DOOR: its line and its circle; three DOORs in all.
    ASSERT_EQ(r.size(), 6u);
    const double top = 297; // ezdxf's A3 limits
    ExpectNear(r[0], kVectorLine, 100, top - 100, 110, top - 100, 1);
    ExpectNear(r[1], kVectorCircle, 103, top - 107, 107, top - 103, 1);
    ExpectNear(r[2], kVectorLine, 200, top - 100, 220, top - 100, 1);
    ExpectNear(r[3], kVectorCircle, 206, top - 114, 214, top - 106, 1);
    // Turned a quarter, at (0, 20) of FRAME scaled by 2.
    ExpectNear(r[4], kVectorLine, 200, top - 140, 200, top - 160, 1);
    ExpectNear(r[5], kVectorCircle, 186, top - 154, 194, top - 146, 1);
    ASSERT_EQ(TextStrings.TextStringLast, 2);
    EXPECT_EQ(Text(0), "D");
    EXPECT_DOUBLE_EQ(TextStrings.TextStringTable[0].BoxLeft, 100);
    EXPECT_DOUBLE_EQ(TextStrings.TextStringTable[2].Angle, 900);
    EXPECT_DOUBLE_EQ(TextStrings.TextStringTable[1].Height, 10); // 4 x 2, x 1.25 without a style of ours
}

constexpr const char* kCurvesScript = R"PY(
import sys
import ezdxf
doc = ezdxf.new("R2010")
msp = doc.modelspace()
hatch = msp.add_hatch(color=1)
path = hatch.paths.add_edge_path()
path.add_line((0, 0), (40, 0))
path.add_arc((40, 20), radius=20, start_angle=270, end_angle=90)
path.add_line((40, 40), (0, 40))
path.add_line((0, 40), (0, 0))
two = msp.add_hatch(color=2)
two.paths.add_polyline_path([(100, 0), (150, 0), (150, 50), (100, 50)], is_closed=True)
two.paths.add_polyline_path([(110, 10), (120, 10), (120, 20)], is_closed=True)
msp.add_hatch(color=3).set_pattern_fill("ANSI31")
msp.add_open_spline([(0, 100), (10, 120), (30, 80), (40, 100)], degree=3)
msp.add_open_spline([(0, 200), (10, 220), (30, 180), (40, 200), (50, 210)], degree=2)
doc.saveas(sys.argv[1])
)PY";

TEST_F(DxfBlocksTest, HatchBoundariesAndSplinesWrittenByEzdxf) {
    const std::string python = PythonWithEzdxf();
    if (python.empty()) GTEST_SKIP() << "no Python with ezdxf";
    morvanta::test::WriteFileText(dir.Path() / "make.py", kCurvesScript);
    ASSERT_EQ(morvanta::test::RunTool({python, dir / "make.py", dir / "curves.dxf"}), 0);
    ASSERT_EQ(Load("curves.dxf"), 0) << LogText();
    const std::vector<VectorRecord> r = Records();
    const double top = 297;
    std::map<int16_t, size_t> counts;
    for (const VectorRecord& x : r)
        ++counts[x.type];
    // The edge hatch: its lines and the half circle as one ring, every point on the outline.
    size_t i = 0;
    ExpectNear(r[0], kVectorPolygonSolid, 0, top, 40, top, 1);
    for (; i < r.size() && r[i].type == kVectorPolygonSolid && r[i].colorIndex == 1; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].part, i == 0 ? 1 : 2);
        EXPECT_EQ(r[i].polyPieces, 0);
        const double x = r[i].x2, y = top - r[i].y2;
        const bool onSides = std::fabs(y) < 1e-6 || std::fabs(y - 40) < 1e-6 || std::fabs(x) < 1e-6;
        const bool onArc = std::fabs(std::hypot(x - 40, y - 20) - 20) < 1e-6 && x >= 40 - 1e-6;
        EXPECT_TRUE(onSides || onArc) << x << " " << y;
        if (i > 0) {
            EXPECT_NEAR(r[i].x1, r[i - 1].x2, 1e-9);
            EXPECT_NEAR(r[i].y1, r[i - 1].y2, 1e-9);
        }
    }
    EXPECT_GT(i, 10u);
    EXPECT_NEAR(r[i - 1].x2, 0, 1e-9);
    EXPECT_NEAR(r[i - 1].y2, top, 1e-9);
    // Two rings: seven records, each ring starting a piece, only the first record part 1.
    ASSERT_GE(r.size(), i + 7);
    for (size_t k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(r[i + k].type, kVectorPolygonSolid);
        EXPECT_EQ(r[i + k].part, k == 0 ? 1 : 2);
        EXPECT_EQ(r[i + k].polyPieces, k == 0 || k == 4 ? 1 : 0);
    }
    ExpectNear(r[i + 4], kVectorPolygonSolid, 110, top - 10, 120, top - 10, 2);
    i += 7;
    // The single cubic becomes one polyline through 2000 points, ending on the last control point.
    ASSERT_GE(r.size(), i + 1999);
    ExpectNear(r[i], kVectorPolyline, 0, top - 100, r[i].x2, r[i].y2, 1);
    ExpectNear(r[i + 1998], kVectorPolyline, r[i + 1998].x1, r[i + 1998].y1, 40, top - 100, 2);
    i += 1999;
    // The quadratic keeps its order: it passes through the middle of its second control leg.
    ASSERT_EQ(r.size(), i + 1999);
    ExpectNear(r[i], kVectorPolyline, 0, top - 200, r[i].x2, r[i].y2, 1);
    ExpectNear(r[r.size() - 1], kVectorPolyline, r.back().x1, r.back().y1, 50, top - 210, 2);
    bool throughMiddle = false;
    for (size_t k = i; k < r.size(); ++k)
        throughMiddle =
            throughMiddle || (std::fabs(r[k].x2 - 20) < 0.05 && std::fabs(top - r[k].y2 - 200) < 0.05);
    EXPECT_TRUE(throughMiddle);
}

// Splines as our writers write them come back as the pieces written; others by the message.
TEST_F(DxfBlocksTest, SplinesByTheirFlagsKnotsAndCounts) {
    auto spline = [](int flags, int degree, const std::vector<std::pair<double, double>>& points,
                     const std::string& knots, const std::string& more = "") {
        std::string s = "  0\nSPLINE\n  8\n0\n" + more + " 70\n" + std::to_string(flags) + "\n 71\n" +
                        std::to_string(degree) + "\n" + knots;
        for (const auto& [x, y] : points)
            s += " 10\n" + std::to_string(x) + "\n 20\n" + std::to_string(y) + "\n 30\n0.5\n";
        return s;
    };
    auto bezierKnots = [](int n) {
        std::string k;
        for (int i = 0; i < n + 4; ++i)
            k += " 40\n" + std::to_string(i / 4) + "\n";
        return k;
    };
    const std::vector<std::pair<double, double>> closed = {{0, 0},  {10, 10},  {20, 10},  {30, 0},
                                                           {30, 0}, {20, -10}, {10, -10}, {0, 0}};
    ASSERT_EQ(LoadText("ours.dxf", MinimalDxf(spline(8, 3, closed, bezierKnots(8), "370\n25\n"))), 0)
        << LogText();
    std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 4u);
    ExpectNear(r[0], kVectorPolyBezier, 0, 100, 10, 90, 1);
    ExpectNear(r[1], kVectorPolyBezier, 20, 90, 30, 100, 2);
    ExpectNear(r[3], kVectorPolyBezier, 10, 110, 0, 100, 2);
    EXPECT_EQ(r[0].polyPieces, 1);
    EXPECT_EQ(r[1].polyPieces, 1);
    EXPECT_EQ(r[2].polyPieces, 0);
    EXPECT_DOUBLE_EQ(r[0].width, 1.0); // from the lineweight
    EXPECT_DOUBLE_EQ(r[0].z1, 0.5);

    // Open, the same chain is refitted into BEZIER entities that start and end where it does.
    std::vector<std::pair<double, double>> open = closed;
    open.back() = {5, 5};
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    ASSERT_EQ(LoadText("open.dxf", MinimalDxf(spline(8, 3, open, bezierKnots(8)))), 0) << LogText();
    r = Records();
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r.size() % 2, 0u);
    for (const VectorRecord& x : r)
        EXPECT_EQ(x.type, kVectorBezier);
    ExpectNear(r[0], kVectorBezier, 0, 100, r[0].x2, r[0].y2, 1);
    ExpectNear(r.back(), kVectorBezier, r.back().x1, r.back().y1, 5, 95, 2);

    struct Refused {
        const char* what;
        std::string spline;
        int count;
    };
    std::vector<std::pair<double, double>> many;
    for (int i = 0; i < 2001; ++i)
        many.emplace_back(i, i % 7);
    const std::vector<Refused> refused = {
        {"degree 0", spline(8, 0, closed, bezierKnots(8)), 0},
        {"2001 control points", spline(0, 3, many, ""), 2001},
        {"no control points", spline(0, 3, {}, ""), 0},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        platform::ui::ClearMessageBoxLog();
        ASSERT_EQ(LoadText("refused.dxf", MinimalDxf(spline(0, 3, {{0, 0}, {10, 0}}, "") + c.spline)), 0)
            << LogText();
        // The good spline before it is read; the refused one adds nothing.
        EXPECT_EQ(Records().size(), 1999u);
        ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u) << LogText();
        EXPECT_EQ(platform::ui::MessageBoxLog()[0].caption, "Problem loading SPLINE Entity");
        EXPECT_EQ(platform::ui::MessageBoxLog()[0].text,
                  "Too few or too many Control points\n Control points = " + std::to_string(c.count) +
                      "\n Spline ignored.");
    }
}

TEST_F(DxfBlocksTest, HatchesWithOneSplineEdgeAndWithLineEdges) {
    auto edgeHatch = [](const std::string& paths, int count, bool solid = true) {
        return "  0\nHATCH\n  8\n0\n 10\n0\n 20\n0\n 30\n0\n  2\n" + std::string(solid ? "SOLID" : "ANSI31") +
               "\n 70\n" + (solid ? "1" : "0") + "\n 71\n0\n 91\n" + std::to_string(count) + "\n" + paths +
               " 75\n0\n 76\n1\n 98\n1\n 10\n0\n 20\n0\n";
    };
    auto square = [](int x, int y) {
        std::string p = " 92\n0\n 93\n4\n";
        const int pts[5][2] = {{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}, {x, y}};
        for (int k = 0; k < 4; ++k)
            p += " 72\n1\n 10\n" + std::to_string(pts[k][0]) + "\n 20\n" + std::to_string(pts[k][1]) +
                 "\n 11\n" + std::to_string(pts[k + 1][0]) + "\n 21\n" + std::to_string(pts[k + 1][1]) + "\n";
        return p + " 97\n0\n";
    };
    ASSERT_EQ(LoadText("two.dxf", MinimalDxf(edgeHatch(square(0, 0) + square(20, 0), 2) +
                                             edgeHatch(square(50, 50), 1, false))),
              0)
        << LogText();
    std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 12u); // the pattern-filled hatch gives its outline
    for (size_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(r[k].part, k == 0 ? 1 : 2);
        EXPECT_EQ(r[k].polyPieces, k == 0 || k == 4 ? 1 : 0);
    }
    ExpectNear(r[4], kVectorPolygonSolid, 20, 100, 30, 100, 2);
    for (size_t k = 8; k < 12; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(r[k].type, kVectorPolygon);
        EXPECT_EQ(r[k].part, k == 8 ? 1 : 2);
    }
    ExpectNear(r[8], kVectorPolygon, 50, 50, 60, 50, 1);

    // One spline edge with the writers' knots and a closed control polygon: the pieces as written.
    std::string edge = " 92\n1\n 93\n1\n 72\n4\n 94\n3\n 73\n0\n 74\n0\n 95\n12\n 96\n8\n";
    for (int i = 0; i < 12; ++i)
        edge += " 40\n" + std::to_string(i / 4) + "\n";
    const int cps[8][2] = {{0, 0}, {10, 10}, {20, 10}, {30, 0}, {30, 0}, {20, -10}, {10, -10}, {0, 0}};
    for (const auto& p : cps)
        edge += " 10\n" + std::to_string(p[0]) + "\n 20\n" + std::to_string(p[1]) + "\n";
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    ASSERT_EQ(LoadText("spline.dxf", MinimalDxf(edgeHatch(edge + " 97\n0\n", 1))), 0) << LogText();
    r = Records();
    ASSERT_EQ(r.size(), 4u);
    ExpectNear(r[0], kVectorPolyBezierSolid, 0, 100, 10, 90, 1);
    ExpectNear(r[3], kVectorPolyBezierSolid, 10, 110, 0, 100, 2);
    // The same edge in a path of two edges is no curve of the writers: the path is read as its
    // edges, the spline's points and the line, into one filled polygon.
    std::string twoEdges = edge;
    twoEdges.replace(twoEdges.find(" 93\n1\n"), 6, " 93\n2\n");
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    ASSERT_EQ(
        LoadText("spline2.dxf",
                 MinimalDxf(edgeHatch(twoEdges + " 72\n1\n 10\n0\n 20\n0\n 11\n1\n 21\n1\n 97\n0\n", 1) +
                            "  0\nPOINT\n  8\n0\n 10\n1\n 20\n1\n")),
        0)
        << LogText();
    r = Records();
    ASSERT_GT(r.size(), 3u) << LogText();
    for (size_t k = 0; k + 1 < r.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(r[k].type, kVectorPolygonSolid);
        EXPECT_EQ(r[k].part, k == 0 ? 1 : 2);
    }
    ExpectNear(r[0], kVectorPolygonSolid, 0, 100, r[0].x2, r[0].y2, 1);
    EXPECT_EQ(r.back().type, kVectorPoint);
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty()) << LogText();
}

} // namespace
