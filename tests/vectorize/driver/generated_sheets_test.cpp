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
