// Vectorization only (RUNVECTOR's run) over generated sheets of known objects, with each thinning
// preset read from its shipped ".set" file: no drawn object may be lost from the drawing.
#include "vectorize/driver/run_driver.h"
#include "vectorize/driver/state.h"

#include "core/settings/settings_file.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_work_file.h"

#include "tests/support/test_support.h"
#include "tests/vectorize/generated_sheet.h"
#include "tests/vectorize/vectorize_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace generated_sheets_test {

using namespace generated_sheet;

// How far the output may lie from an object, and the share of the object that must be that near.
constexpr double Reach = 3.0;
constexpr double KeptShare = 0.9;

class GeneratedSheetsTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.WorkDirectory = dir.Path().string() + "/";
        std::filesystem::create_directories(dir.Path() / "tmp");
        Shell.UndoDirectory = (dir.Path() / "tmp").string() + "/";
    }
    void TearDown() override {
        CloseVectorWorkFile(true);
        CleanStateTest::TearDown();
    }
    // The preset as the Type menu chooses it: its ".set" file read from the shipped data folder.
    static void LoadPreset(Preset preset) {
        ApplicationDefaults.PresetFilePaths[size_t(preset)] =
            (morvanta::test::SourceDir() / "data" / PresetFileName(preset)).string();
        ASSERT_EQ(SelectPreset(platform::ui::WindowHandle{}, preset), 0);
        VectorizationType = {};
        VectorizationType.Architectural = 0;
        switch (preset) {
        case Preset::Architectural: VectorizationType.Architectural = 1; break;
        case Preset::Electrical: VectorizationType.Electrical = 1; break;
        case Preset::Mechanical: VectorizationType.Mechanical = 1; break;
        case Preset::CncProfile: VectorizationType.CncProfile = 1; break;
        case Preset::SitePlan: VectorizationType.SitePlan = 1; break;
        case Preset::ContourMap: VectorizationType.ContourMap = 1; break;
        case Preset::Sketch: VectorizationType.Sketch = 1; break;
        case Preset::Outline: VectorizationType.Outline = 1; break;
        case Preset::User: VectorizationType.User = 1; break;
        }
    }
    // RUNVECTOR's run over the sheet: the drawing's entities.
    static std::vector<Entity> Vectorize(const Sheet& sheet) {
        vectorize_test::ResetRasterState();
        EXPECT_EQ(ResetVectorWorkFile(), 0);
        vectorize_test::MakeRaster(sheet.width, sheet.height, 1);
        Shell.RasterOpen = 1;
        PixelAccess.ActiveColorIndex = -1;
        InkSheet(sheet, [](int x, int y) { PutRasterPixel(x, y, 0, WorkingRaster.RasterBits); });
        VectorizationSettings.OcrOn = 0;
        RunDriver.VectorizeStepOn = 1;
        EXPECT_EQ(RunRecognition({}, {}), RunCompleted);
        return ReadEntities();
    }
    morvanta::test::TempDir dir;
};

// The objects the output lost, one line each.
std::string Lost(const Sheet& sheet, const std::vector<Entity>& entities) {
    const generated_sheet::Reach reach(sheet.width, sheet.height, entities, Reach);
    std::string lost;
    for (const Kept& k : KeptShares(sheet, reach))
        if (k.share < KeptShare)
            lost += "  " + Describe(sheet.objects[k.object]) + ": " + std::to_string(int(k.share * 100)) + "%\n";
    return lost;
}

constexpr Preset ThinningPresets[] = {Preset::Architectural, Preset::Electrical, Preset::Mechanical,
                                      Preset::CncProfile,    Preset::SitePlan,   Preset::ContourMap,
                                      Preset::Sketch,        Preset::User};

// Each preset's sheets are numbered from 100 times its place in the list.
uint64_t SheetSeed(Preset preset, uint64_t n) {
    return n + 100 * uint64_t(preset);
}

// A full-size sheet of its own for each preset: the benchmark runs 24 seeds of each.
TEST_F(GeneratedSheetsTest, EveryDrawnObjectIsKeptUnderEveryThinningPreset) {
    for (Preset preset : ThinningPresets) {
        const uint64_t seed = SheetSeed(preset, 1);
        SCOPED_TRACE(std::string(PresetFileName(preset)) + " sheet " + std::to_string(seed));
        LoadPreset(preset);
        const Sheet sheet = MakeSheet(seed);
        EXPECT_EQ(Lost(sheet, Vectorize(sheet)), "");
    }
}

// Sheets on which whole objects went: a circle crossed near its top by a thick line (written as an
// arc whose ends meet), a long line pulled 11 px off its ink where a curve's branch was attached,
// a line that a circle grazing it took into its arc, filled dots and squares the thinning wore
// away.
TEST_F(GeneratedSheetsTest, ObjectsOnceLostWholeAreKept) {
    const struct {
        Preset preset;
        uint64_t seed;
    } sheets[] = {
        {Preset::Architectural, 110866}, {Preset::User, 802}, {Preset::ContourMap, 501}, {Preset::User, 801},
        {Preset::Electrical, 110866},
    };
    for (const auto& c : sheets) {
        SCOPED_TRACE(std::string(PresetFileName(c.preset)) + " sheet " + std::to_string(c.seed));
        LoadPreset(c.preset);
        const Sheet sheet = MakeSheet(c.seed);
        const std::vector<Entity> entities = Vectorize(sheet);
        const generated_sheet::Reach reach(sheet.width, sheet.height, entities, Reach);
        for (const Kept& k : KeptShares(sheet, reach))
            EXPECT_GE(k.share, 0.5) << Describe(sheet.objects[k.object]);
    }
}

// Sheets on which a line was pulled off its ink where other strokes meet it: a vertical line that
// a circle touches (the chain went on through the circle's piece and the line stood 3.5 px off),
// a line cutting a circle (the circle's chain closed across it and its chord was dropped), a hatch
// line whose crossing with a thick line an arrow's chain dragged along.
TEST_F(GeneratedSheetsTest, LinesWhereOtherStrokesMeetThemStayOnTheirInk) {
    const struct {
        Preset preset;
        uint64_t seed;
    } sheets[] = {
        {Preset::Architectural, 2},
        {Preset::Architectural, 158380},
        {Preset::Architectural, 31676},
        {Preset::Electrical, 110866},
    };
    for (const auto& c : sheets) {
        SCOPED_TRACE(std::string(PresetFileName(c.preset)) + " sheet " + std::to_string(c.seed));
        LoadPreset(c.preset);
        const Sheet sheet = MakeSheet(c.seed);
        EXPECT_EQ(Lost(sheet, Vectorize(sheet)), "");
    }
}

// A circle that a line cuts is one CIRCLE on its ink: its chain closed across the line's chord,
// and the centre of that area lay off the circle's by 3 px.
TEST_F(GeneratedSheetsTest, ACircleALineCutsIsOneCircleOnItsInk) {
    const struct {
        Preset preset;
        uint64_t seed;
        Point centre;
    } sheets[] = {
        {Preset::Architectural, 31676, {624.5, 229.6}},
        {Preset::SitePlan, 405, {1218.7, 1451.6}},
    };
    for (const auto& c : sheets) {
        SCOPED_TRACE(std::string(PresetFileName(c.preset)) + " sheet " + std::to_string(c.seed));
        LoadPreset(c.preset);
        const Sheet sheet = MakeSheet(c.seed);
        const Object* circle = nullptr;
        for (const Object& o : sheet.objects)
            if (o.kind == Kind::Circle && Distance(o.c, c.centre) < 0.1) circle = &o;
        ASSERT_NE(circle, nullptr);
        int whole = 0;
        for (const Entity& e : Vectorize(sheet)) {
            if (e.type != kVectorCircle) continue;
            bool on = true;
            for (const Point& p : e.points)
                on = on && std::fabs(Distance(p, circle->c) - circle->r) <= Reach;
            whole += on ? 1 : 0;
        }
        EXPECT_EQ(whole, 1);
    }
}

// The CIRCLE and ARC entities lying wholly on a drawn circle or arc, and how many of them cover at
// least 90% of it.
struct CurvePieces {
    int onIt = 0, whole = 0;
};
CurvePieces PiecesOn(const Object& o, const std::vector<Entity>& entities) {
    CurvePieces pieces;
    for (const Entity& e : entities) {
        if ((e.type != kVectorCircle && e.type != kVectorArc) || e.points.size() < 2) continue;
        bool on = true;
        double length = 0;
        for (size_t k = 0; k < e.points.size(); ++k) {
            on = on && std::fabs(Distance(e.points[k], o.c) - o.r) <= Reach;
            if (k > 0) length += Distance(e.points[k - 1], e.points[k]);
        }
        if (!on) continue;
        ++pieces.onIt;
        const bool right = e.type == (o.kind == Kind::Circle ? kVectorCircle : kVectorArc);
        pieces.whole += right && length >= 0.9 * o.Length() ? 1 : 0;
    }
    return pieces;
}

// A circle or arc that lines cross, cut, graze or run through is one CIRCLE or one ARC, with no
// other arc lying on its ink beside it. Before, the crossings cut them into two or three arcs (a
// circle crossed through its centre as four), a circle grazed by a line was one arc round most of
// it, and an arc was written again beside the circle it belonged to.
TEST_F(GeneratedSheetsTest, CirclesAndArcsLinesCrossAreOneEntityEach) {
    Sheet drawn;
    drawn.width = 2000, drawn.height = 1400;
    auto line = [&](Point a, Point b, double width) {
        Object o;
        o.width = width, o.a = a, o.b = b;
        drawn.objects.push_back(o);
    };
    auto curve = [&](Point c, double r, double width, double start = 0, double sweep = 0) {
        Object o;
        o.kind = sweep > 0 ? Kind::Arc : Kind::Circle, o.width = width, o.c = c, o.r = r;
        o.start = start, o.sweep = sweep;
        drawn.objects.push_back(o);
    };
    // Crossed through its centre both ways.
    curve({300, 300}, 120, 3), line({100, 300.5}, {500, 300.5}, 3), line({300.5, 100}, {300.5, 500}, 3);
    // Grazed near its top, and cut by a thick line near its side.
    curve({800, 320}, 90, 2), line({650, 232.5}, {950, 232.5}, 3), line({872.5, 180}, {872.5, 460}, 5);
    // Concentric circles a diagonal and a horizontal line cross.
    for (double r : {60.0, 110.0, 160.0, 210.0})
        curve({1500, 330}, r, 2);
    line({1250, 80}, {1750, 580}, 2), line({1260, 330.5}, {1740, 330.5}, 3);
    // Arcs crossed in their middle, near an end and twice.
    curve({400, 1000}, 150, 3, 0.3, 3.5), line({400.5, 760}, {400.5, 1240}, 4);
    curve({1000, 1000}, 110, 2, -2.5, 2.2), line({850, 940.5}, {1150, 940.5}, 2);
    curve({1550, 1000}, 180, 4, 0.2, 4.0), line({1300, 900}, {1800, 1150}, 3),
        line({1450.5, 760}, {1450.5, 1240}, 2);
    for (Preset preset : {Preset::Architectural, Preset::Mechanical, Preset::SitePlan, Preset::User}) {
        SCOPED_TRACE(PresetFileName(preset));
        LoadPreset(preset);
        const std::vector<Entity> entities = Vectorize(drawn);
        EXPECT_EQ(Lost(drawn, entities), "");
        for (const Object& o : drawn.objects) {
            if (o.kind != Kind::Circle && o.kind != Kind::Arc) continue;
            const CurvePieces pieces = PiecesOn(o, entities);
            EXPECT_EQ(pieces.whole, 1) << Describe(o);
            EXPECT_EQ(pieces.onIt, 1) << Describe(o);
        }
    }
    // Circles and arcs of generated sheets that came out in two or three arcs, or as one arc with
    // lines at its ends; and on the same sheets no curve that is one entity has another beside it.
    const struct {
        uint64_t seed;
        std::vector<Point> centres;
    } sheets[] = {
        {7919, {{1638.0, 1006.6}, {973.3, 613.3}, {393.0, 347.5}}},
        {23757, {{2188.0, 255.1}, {336.7, 926.0}, {1057.8, 1434.0}, {1223.8, 264.0}, {1677.6, 927.0}}},
    };
    LoadPreset(Preset::Architectural);
    for (const auto& c : sheets) {
        SCOPED_TRACE("Architectural sheet " + std::to_string(c.seed));
        const Sheet sheet = MakeSheet(c.seed);
        const std::vector<Entity> entities = Vectorize(sheet);
        EXPECT_EQ(Lost(sheet, entities), "");
        for (const Object& o : sheet.objects) {
            if (o.kind != Kind::Circle && o.kind != Kind::Arc) continue;
            const CurvePieces pieces = PiecesOn(o, entities);
            const bool listed = std::any_of(c.centres.begin(), c.centres.end(),
                                            [&](Point q) { return Distance(q, o.c) < 0.1; });
            if (listed) EXPECT_EQ(pieces.whole, 1) << Describe(o);
            if (listed || pieces.whole == 1) EXPECT_EQ(pieces.onIt, 1) << Describe(o);
        }
    }
}

// Filled discs and boxes come out as one solid each at the ink's size, the thinning's dots, stubs
// and inner rings gone; lines touching or crossing them stay lines; thick strokes crossing at
// acute angles, whose crossing also holds a wide spot of ink, make no solid. Before: discs of
// radius 9 to 20 an offset CIRCLE-SOLID a few pixels small plus stubs, radius 60 a hollow circle
// of radius 51, boxes their thinned outline.
TEST_F(GeneratedSheetsTest, FilledShapesComeOutSolidAtTheirSize) {
    Sheet sheet;
    sheet.width = 1400, sheet.height = 900;
    auto disc = [&](double x, double y, double r) {
        Object o;
        o.kind = Kind::Fill, o.width = 0, o.disc = true, o.c = {x, y}, o.r = r;
        sheet.objects.push_back(o);
    };
    auto box = [&](double x0, double y0, double x1, double y1) {
        Object o;
        o.kind = Kind::Fill, o.width = 0, o.a = {x0, y0}, o.b = {x1, y1};
        sheet.objects.push_back(o);
    };
    auto line = [&](Point a, Point b, double width) {
        Object o;
        o.width = width, o.a = a, o.b = b;
        sheet.objects.push_back(o);
    };
    const double radii[] = {4.5, 9, 12, 15, 20, 33, 60};
    for (size_t i = 0; i < std::size(radii); ++i)
        disc(100 + 170.0 * i, 120, radii[i]);
    // Discs a line touches, and one a line runs through.
    disc(150, 360, 14), line({150 + 14, 360.5}, {400, 360.5}, 3);
    disc(500, 360, 25), line({500.5, 360 - 25}, {500.5, 200}, 4);
    disc(700, 360, 18), line({600, 360.5}, {820, 360.5}, 2);
    const double boxes[][4] = {
        {900, 300, 908, 308}, {1000, 300, 1060, 320}, {1100, 300, 1160, 360}, {1220, 300, 1233, 390}};
    for (const auto& b : boxes)
        box(b[0], b[1], b[2], b[3]);
    line({1000, 320.5}, {1000, 480}, 3);
    // Thick strokes crossing at 15, 30 and 90 degrees.
    for (int k = 0; k < 3; ++k) {
        const double angle = (k == 0 ? 15 : k == 1 ? 30 : 90) * Pi / 180, cx = 250 + 400.0 * k, cy = 700;
        line({cx - 150, cy + 0.5}, {cx + 150, cy + 0.5}, 5);
        line({cx - 150 * std::cos(angle), cy - 150 * std::sin(angle)},
             {cx + 150 * std::cos(angle), cy + 150 * std::sin(angle)}, 5);
    }
    for (Preset preset : {Preset::Architectural, Preset::SitePlan, Preset::Sketch, Preset::User}) {
        SCOPED_TRACE(PresetFileName(preset));
        LoadPreset(preset);
        const std::vector<Entity> entities = Vectorize(sheet);
        EXPECT_EQ(Lost(sheet, entities), "");
        std::vector<Entity> solids;
        for (const Entity& e : entities)
            if (e.solid) solids.push_back(e);
        const generated_sheet::Reach solid(sheet.width, sheet.height, solids, 0.0);
        size_t fills = 0;
        for (const Object& o : sheet.objects) {
            if (o.kind != Kind::Fill) continue;
            ++fills;
            EXPECT_TRUE(FillAtSize(o, solid)) << Describe(o);
            // Nothing but the solid lies wholly on the fill.
            int inside = 0;
            for (const Entity& e : entities) {
                bool all = !e.solid && !e.points.empty();
                for (const Point& p : e.points)
                    all = all && o.Inks(p);
                inside += all ? 1 : 0;
            }
            EXPECT_EQ(inside, 0) << Describe(o);
        }
        EXPECT_EQ(solids.size(), fills);
    }
}

// Every drawn arrow comes out as one ARROW LINE from tail to tip with its heads where they are
// drawn: heads up to the "Largest arrowhead" setting long (and wider than three line widths), at one
// end or both, along the axes and turned, none of them left as a filled dot. Before: a head whose
// first ten widths were no wider than the line was never found (44 px lost where 52 px was found),
// nor one whose shaft the thinning had cut at the head's base (diagonal heads, heads at both ends),
// and the ink inside a head that a walled-in search found was written as a dot.
TEST_F(GeneratedSheetsTest, ArrowsComeOutWithTheirHeads) {
    Sheet sheet;
    sheet.width = 1800, sheet.height = 1400;
    struct Drawn {
        double head, angle;
        bool both;
        double width; // the head's width by its length
    };
    const Drawn drawn[] = {
        {28, 0, false, 0.45},  {24, 90, false, 0.45}, {32, 180, false, 0.45}, {44, 0, false, 0.4},
        {52, 0, false, 0.4},   {36, 135, false, 0.45}, {52, 90, true, 0.45},  {26, 30, false, 0.45},
        {40, 60, true, 0.45},  {48, 210, true, 0.4},  {28, 300, false, 0.45},
    };
    for (size_t i = 0; i < std::size(drawn); ++i) {
        const Drawn& d = drawn[i];
        Object o;
        o.kind = Kind::Arrow, o.width = 2 + double(i % 2), o.headLength = d.head, o.headWidth = d.head * d.width;
        o.headAtBoth = d.both;
        const double cx = 220 + 450.0 * double(i % 4), cy = 220 + 450.0 * double(i / 4), half = 170;
        const double t = d.angle * Pi / 180;
        o.a = {cx - half * std::cos(t), cy - half * std::sin(t)}, o.b = {cx + half * std::cos(t), cy + half * std::sin(t)};
        if (int(d.angle) % 90 == 0)
            o.a = {std::floor(o.a.x) + 0.5, std::floor(o.a.y) + 0.5}, o.b = {std::floor(o.b.x) + 0.5, std::floor(o.b.y) + 0.5};
        sheet.objects.push_back(o);
    }
    for (Preset preset : {Preset::Architectural, Preset::Mechanical, Preset::User}) {
        SCOPED_TRACE(PresetFileName(preset));
        LoadPreset(preset);
        const std::vector<Entity> entities = Vectorize(sheet);
        EXPECT_EQ(Lost(sheet, entities), "");
        // A head is no filled shape of its own.
        for (const Entity& e : entities)
            EXPECT_FALSE(e.solid) << e.type << " at " << e.points.front().x << "," << e.points.front().y;
        for (const Object& o : sheet.objects) {
            const int heads = ArrowHeadsFound(o, entities);
            EXPECT_EQ(heads, o.headAtBoth ? 2 : 1) << Describe(o) << " head " << o.headLength;
        }
    }
}

// Rectangles drawn a few degrees off square, and lone lines within the orthogonal tolerance:
// squaring a side moves its ends across the ink by half its skew over its length, so a side is
// squared only where that stays within the deviation, and a rectangle's sides go square together
// or all keep their skew. Before: a 300 px side at 2 degrees kept its skew while the short sides
// were squared 2.6 px off their ink, and a 200 px line at 1.84 degrees was squared 3.2 px off.
TEST_F(GeneratedSheetsTest, SkewedRectanglesGoSquareWholeOrKeepTheirSkew) {
    Sheet sheet;
    sheet.width = 1400, sheet.height = 900;
    auto line = [&](Point a, Point b) {
        Object o;
        o.kind = Kind::Line, o.width = 3, o.a = a, o.b = b;
        sheet.objects.push_back(o);
    };
    struct Rectangle {
        Point corner[4];
        bool squared; // small enough that squaring keeps every side on its ink
    };
    std::vector<Rectangle> rectangles;
    auto rectangle = [&](Point c, double w, double h, double degrees, bool squared) {
        const double r = degrees * Pi / 180, cs = std::cos(r), sn = std::sin(r);
        Rectangle q{};
        const double u[4] = {-w / 2, w / 2, w / 2, -w / 2}, v[4] = {-h / 2, -h / 2, h / 2, h / 2};
        for (int k = 0; k < 4; ++k)
            q.corner[k] = {c.x + u[k] * cs - v[k] * sn, c.y + u[k] * sn + v[k] * cs};
        for (int k = 0; k < 4; ++k)
            line(q.corner[k], q.corner[(k + 1) % 4]);
        q.squared = squared;
        rectangles.push_back(q);
    };
    rectangle({250, 200}, 300, 150, 2.0, false);
    rectangle({700, 200}, 300, 150, 4.0, false);
    rectangle({1150, 200}, 320, 100, -2.0, false);
    rectangle({250, 550}, 150, 300, -3.0, false);
    rectangle({650, 500}, 120, 80, 0.5, true);
    rectangle({950, 500}, 100, 140, -0.8, true);
    line({550, 780}, {750, 786.43});   // 200 px at 1.84 degrees
    line({1000, 640}, {1001.75, 740}); // 100 px at 1 degree
    for (Preset preset : {Preset::Architectural, Preset::Mechanical, Preset::User}) {
        SCOPED_TRACE(PresetFileName(preset));
        LoadPreset(preset);
        const std::vector<Entity> entities = Vectorize(sheet);
        EXPECT_EQ(Lost(sheet, entities), "");
        for (size_t i = 0; i < rectangles.size(); ++i) {
            const Rectangle& q = rectangles[i];
            int square = 0, skewed = 0;
            for (const Entity& e : entities) {
                if (e.type != kVectorLine || e.points.size() != 2) continue;
                const Point a = e.points[0], b = e.points[1];
                if (Distance(a, b) < 20) continue;
                auto onSide = [&](Point p) {
                    double best = 1e9;
                    for (int k = 0; k < 4; ++k)
                        best = std::min(best, SegmentDistance(p, q.corner[k], q.corner[(k + 1) % 4]));
                    return best <= Reach + 2;
                };
                if (!onSide(a) || !onSide(b) || !onSide({(a.x + b.x) / 2, (a.y + b.y) / 2})) continue;
                (std::fabs(a.x - b.x) < 1e-6 || std::fabs(a.y - b.y) < 1e-6 ? square : skewed) += 1;
            }
            SCOPED_TRACE("rectangle " + std::to_string(i));
            EXPECT_GE(square + skewed, 4);
            EXPECT_EQ(q.squared ? skewed : square, 0) << square << " sides square, " << skewed << " skewed";
        }
        // Every line ends on a drawn line's centre within the deviation.
        for (const Entity& e : entities) {
            if (e.type != kVectorLine) continue;
            for (const Point& p : e.points) {
                double off = 1e9;
                for (const Object& o : sheet.objects)
                    off = std::min(off, SegmentDistance(p, o.a, o.b));
                EXPECT_LE(off, 2.5) << "line end at " << p.x << ", " << p.y;
            }
        }
        bool shortLineSquared = false;
        for (const Entity& e : entities)
            if (e.type == kVectorLine && e.points.size() == 2 && Distance(e.points[0], e.points[1]) > 80 &&
                SegmentDistance(e.points[0], {1000, 640}, {1001.75, 740}) < 3 &&
                SegmentDistance(e.points[1], {1000, 640}, {1001.75, 740}) < 3)
                shortLineSquared = std::fabs(e.points[0].x - e.points[1].x) < 1e-6;
        EXPECT_TRUE(shortLineSquared);
    }
}

// Still failing: sheets on which parts of objects are lost (a line drawn 2 degrees off the axis
// and squared by the preset, hatch lines where a circle or an arrow crosses their box, lines
// where Site Plan's unsquared chains meet, Contour Map's curves across two close strokes). Run
// with --gtest_also_run_disabled_tests.
TEST_F(GeneratedSheetsTest, DISABLED_EveryDrawnObjectIsKeptOnMoreSheets) {
    for (Preset preset : ThinningPresets)
        for (uint64_t n = 2; n <= 6; ++n) {
            const uint64_t seed = SheetSeed(preset, n);
            SCOPED_TRACE(std::string(PresetFileName(preset)) + " sheet " + std::to_string(seed));
            LoadPreset(preset);
            const Sheet sheet = MakeSheet(seed);
            EXPECT_EQ(Lost(sheet, Vectorize(sheet)), "");
        }
}

} // namespace generated_sheets_test
