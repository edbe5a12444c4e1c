// The run driver: refusals that change nothing, the pixels put back, colour layers, templates, Esc,
// and drawn fixtures that must come out as the LINE records they were drawn from.
#include "vectorize/driver/run_driver.h"
#include "vectorize/driver/state.h"
#include "vectorize/driver/vect_results_dialog.h"

#include "core/settings/settings_file.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/headless/scripted_user.h"
#include "platform/ui/message_box.h"
#include "raster_edit/state.h"
#include "vectorize/optimiser/state.h"
#include "vectorize/tracking/state.h"

#include "tests/support/test_support.h"
#include "tests/vectorize/vectorize_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <vector>

using namespace vectorize_test;

namespace {

struct Segment {
    double x1, y1, x2, y2;
};

class RunDriverTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        VectorizationSettings = BuiltInSettings(Preset::Architectural);
        Shell.WorkDirectory = dir.Path().string() + "/";
        std::filesystem::create_directories(dir.Path() / "tmp");
        Shell.UndoDirectory = (dir.Path() / "tmp").string() + "/";
        // Needs the directories set above. Each test starts on an empty work file, so record
        // counts can be checked as absolute numbers.
        ASSERT_EQ(ResetVectorWorkFile(), 0);
    }
    void TearDown() override {
        CloseVectorWorkFile(true);
        // A poller may hold references to locals of the test body, which are gone by now, so it
        // must not be called again.
        SetEscapeKeyPoller({}); // wiring a test replaced
        CleanStateTest::TearDown();
    }
    void OpenRaster(int width, int height, int bits = 1) {
        MakeRaster(width, height, bits);
        Shell.RasterOpen = 1;
    }
    // Keeps LINE records only, so template polygons that a test puts in the same work file do not
    // turn up among the results. The fields are copied out because the next read overwrites the
    // shared buffer. A record that fails to read ends the list early.
    static std::vector<Segment> Lines() {
        std::vector<Segment> lines;
        for (int i = 0; i < VectorStore.VectorRecordCount; ++i) {
            if (ReadVectorRecord(i) != 0) break;
            const VectorRecord& r = VectorStore.VectorRecordBuffer;
            if (r.type == kVectorLine) lines.push_back({r.x1, r.y1, r.x2, r.y2});
        }
        return lines;
    }
    static std::string Describe(const std::vector<Segment>& lines) {
        std::string s;
        for (const Segment& l : lines)
            s += "(" + std::to_string(l.x1) + "," + std::to_string(l.y1) + ")-(" + std::to_string(l.x2) +
                 "," + std::to_string(l.y2) + ")\n";
        return s;
    }
    // Tests plant a file under this name to see whether a run gets far enough to delete it: a
    // completed run does, a refused or failed one leaves it.
    std::string UndoFile() const { return (dir.Path() / "tmp" / "~undoraster1.tmp").string(); }
    morvanta::test::TempDir dir;
};

// Projects the point onto the segment's line and clamps t to the segment. For (12, 5) and the
// segment (0,0)-(10,0), t is 1.2, clamped to 1, and the distance is hypot(2, 5), about 5.39. A
// segment of no length gives the distance to its start.
double DistanceToSegment(double px, double py, const Segment& s) {
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - s.x1) * dx + (py - s.y1) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (s.x1 + t * dx), py - (s.y1 + t * dy));
}

// Every record lies on a drawn segment, and every drawn segment is covered by the records, end
// points included, within tolerance pixels.
void ExpectDrawing(const std::vector<Segment>& drawn, const std::vector<Segment>& found, double tolerance) {
    // A failed ASSERT leaves only this helper and the calling test goes on, so a caller that wants
    // to stop has to ask HasFailure itself.
    ASSERT_FALSE(found.empty());
    for (const Segment& f : found) {
        bool onDrawn = false;
        // Both ends must be close to the same drawn segment. As a segment is convex, the whole
        // record then lies within tolerance of it, and a record that cuts across between two
        // strokes is caught.
        for (const Segment& d : drawn)
            onDrawn = onDrawn || (DistanceToSegment(f.x1, f.y1, d) <= tolerance &&
                                  DistanceToSegment(f.x2, f.y2, d) <= tolerance);
        EXPECT_TRUE(onDrawn) << "stray record (" << f.x1 << "," << f.y1 << ")-(" << f.x2 << "," << f.y2
                             << ")";
    }
    for (const Segment& d : drawn) {
        // Only records that lie along this stroke may cover it; one that merely crosses it has its
        // ends elsewhere and does not count.
        std::vector<Segment> near;
        for (const Segment& f : found)
            if (DistanceToSegment(f.x1, f.y1, d) <= tolerance &&
                DistanceToSegment(f.x2, f.y2, d) <= tolerance)
                near.push_back(f);
        const double length = std::hypot(d.x2 - d.x1, d.y2 - d.y1);
        // About one sample per pixel of length, and at least one step, so that a stroke of no
        // length does not divide by zero.
        const int samples = std::max(1, int(length));
        for (int i = 0; i <= samples; ++i) {
            const double px = d.x1 + (d.x2 - d.x1) * i / samples, py = d.y1 + (d.y2 - d.y1) * i / samples;
            // Stays this large when no record lies along the stroke, which makes the check below
            // fail.
            double best = 1e9;
            for (const Segment& f : near)
                best = std::min(best, DistanceToSegment(px, py, f));
            // ASSERT rather than EXPECT, so a missing stroke gives one message and not one for
            // each pixel.
            ASSERT_LE(best, tolerance) << "drawn (" << d.x1 << "," << d.y1 << ")-(" << d.x2 << "," << d.y2
                                       << ") not covered at " << px << "," << py;
        }
    }
}

} // namespace

TEST_F(RunDriverTest, NoRasterIsRefusedWithItsMessage) {
    EXPECT_EQ(RunRecognition({}, {}), RunNoRaster);
    ASSERT_FALSE(platform::ui::MessageBoxLog().empty());
    EXPECT_EQ(platform::ui::MessageBoxLog().back().caption, "Raster File Error");
    EXPECT_NE(platform::ui::MessageBoxLog().back().text.find("Raster File has not been opened"),
              std::string::npos);
    EXPECT_EQ(VectorStore.VectorRecordCount, 0);
}

TEST_F(RunDriverTest, WhiteDrawingColourIsRefusedAndKeepsTheUndoFiles) {
    OpenRaster(100, 60);
    DrawLine(10, 30, 90, 30);
    morvanta::test::WriteFileText(UndoFile(), "undo");
    Colour.DrawColorIndex = 1; // white in a one-bit raster
    // A completed run changes an unusable width, for instance -3 to 1. Finding the 0 still there
    // shows that the refusal left the settings alone.
    VectorizationSettings.LineWidth = 0;
    EXPECT_EQ(RunRecognition({}, {}), RunRefusedWhite);
    EXPECT_EQ(platform::ui::MessageBoxLog().back().caption, "Color Selection");
    EXPECT_EQ(platform::ui::MessageBoxLog().back().text, "Morvanta does not OCR or Vectorize White color");
    EXPECT_TRUE(std::filesystem::exists(UndoFile()));
    EXPECT_EQ(VectorizationSettings.LineWidth, 0);
    EXPECT_NE(Status.MessageText, "Completed");
    EXPECT_EQ(VectorStore.VectorRecordCount, 0);
}

TEST_F(RunDriverTest, CopiesThatCannotBeAllocatedFailTheRunAndChangeNothing) {
    OpenRaster(100, 60);
    DrawLine(10, 30, 90, 30);
    morvanta::test::WriteFileText(UndoFile(), "undo");
    const auto before = CopyPixels();
    // A header that claims far more rows than any machine can copy.
    auto& header = WorkingRaster.BitMapInfo.bmiHeader;
    // The true values are kept and put back right after the run, before anything else reads the
    // header. No ASSERT may stand in between, as its early return would leave the false sizes in
    // place.
    const int32_t rows = header.biHeight;
    const int32_t stride = WorkingRaster.RasterStride;
    // Both figures fit a 32-bit signed integer, and their product, 4e18 bytes, still fits a signed
    // 64-bit one. The request is therefore huge but does not wrap round to a small size that would
    // succeed.
    header.biHeight = 2000000000;
    WorkingRaster.RasterStride = 2000000000;
    const int result = RunRecognition({}, {});
    header.biHeight = rows;
    WorkingRaster.RasterStride = stride;
    EXPECT_EQ(result, RunNoMemory);
    EXPECT_EQ(platform::ui::MessageBoxLog().back().text.find("Unable to allocate Image memory") !=
                  std::string::npos,
              true);
    EXPECT_TRUE(std::filesystem::exists(UndoFile()));
    EXPECT_NE(Status.MessageText, "Completed");
    EXPECT_EQ(CopyPixels(), before);
    // The copies must be empty after a failure as well, not only after a completed run.
    EXPECT_TRUE(RunDriver.SaveCopy.empty() && RunDriver.RasterWorkCopy.empty());
}

// A full disk in the middle of a run: one message, not one a record or a batch, and the work
// file as it was before the run, with the drawing's earlier records intact.
TEST_F(RunDriverTest, AWorkFileThatFillsUpDuringARunKeepsTheEarlierDrawingWhole) {
    OpenRaster(400, 300);
    // Twelve strokes 24 rows apart, each falling 10 rows. The last runs from row 274 to 284,
    // inside the 300 rows.
    for (int i = 0; i < 12; ++i)
        DrawLine(10, 10 + 24 * i, 390, 20 + 24 * i, 3);
    // The earlier drawing makes the work file larger than the run's undo copy of the raster, so the
    // size limit below stops the work file only.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(AppendVectorRecord(kVectorLine, i, 0, i, 9, 1), 0);
    const auto before = morvanta::test::ReadFileBytes(VectorWorkFilePath());
    const auto pixels = CopyPixels();

    // Room for five records more than the drawing holds: the run needs twelve.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be
    // restored without special rights.
    limited.rlim_cur = rlim_t(before.size() + 5 * 152);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int result = RunRecognition({}, {});
    // Restored before the checks, since the limit holds for every file the process writes.
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_EQ(result, RunWorkFileNotWritten);
    EXPECT_EQ(Status.MessageText, "Vectorization stopped: work file not written");
    ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(platform::ui::MessageBoxLog()[0].caption, "Vectors Work File Error");
    EXPECT_EQ(VectorStore.VectorRecordCount, 300);
    // Compares the whole file byte for byte, so records left behind past the old end would show up
    // even though the count is back at 300.
    EXPECT_EQ(morvanta::test::ReadFileBytes(VectorWorkFilePath()), before);
    EXPECT_EQ(CopyPixels(), pixels);

    // With room again the same run writes its lines after the earlier records.
    EXPECT_EQ(RunRecognition({}, {}), RunCompleted);
    // A lower bound, because one stroke may come out as more than one record.
    EXPECT_GE(VectorStore.VectorRecordCount, 300 + 12);
    // Record 299 is the last of the earlier drawing and was written with x = 299, so new lines
    // written over the old ones would show here.
    EXPECT_EQ(ReadVectorRecord(299), 0);
    EXPECT_EQ(VectorStore.VectorRecordBuffer.x1, 299.0);
}

TEST_F(RunDriverTest, ARunPutsThePixelsBackAndReportsCompletion) {
    OpenRaster(200, 120);
    DrawLine(10, 20, 190, 20, 5);
    DrawLine(30, 40, 30, 110, 3);
    morvanta::test::WriteFileText(UndoFile(), "undo");
    const auto before = CopyPixels();
    // An unusable width on purpose: the run is expected to put it right and leave 1 in the
    // settings.
    VectorizationSettings.LineWidth = -3;
    EXPECT_EQ(RunRecognition({}, {}), RunCompleted);
    EXPECT_EQ(CopyPixels(), before);
    EXPECT_EQ(Status.MessageText, "Completed");
    EXPECT_EQ(Status.CounterText, "");
    EXPECT_EQ(VectorizationSettings.LineWidth, 1);
    EXPECT_FALSE(std::filesystem::exists(UndoFile()));
    EXPECT_EQ(RunDriver.DrawingModified, 1);
    EXPECT_EQ(VectorDrawingState.VectorArrowSize, 24.0);
    // The raw pointers must be cleared along with the copies, or they would go on pointing at
    // released memory.
    EXPECT_EQ(VectorizeBuffers.lpEditDib, nullptr);
    EXPECT_EQ(VectorizeBuffers.RasterWorkCopy, nullptr);
    EXPECT_TRUE(RunDriver.SaveCopy.empty());
    EXPECT_NE(RunDriver.RunEndClock, 0u);
    EXPECT_EQ(RunDriver.RunStartVectorCount, 0);
    EXPECT_EQ(RunDriver.RunEndVectorCount, VectorStore.VectorRecordCount);
}

TEST_F(RunDriverTest, EscStopsTheRunButPutsThePixelsBack) {
    OpenRaster(120, 80);
    FillInk(10, 10, 100, 30);
    const auto before = CopyPixels();
    SetEscapeKeyPoller([] { return true; });
    // Cancelling has no result code of its own: the run returns RunCompleted and shows the same
    // status text, and only CancelRequested tells the two apart.
    EXPECT_EQ(RunRecognition({}, {}), RunCompleted);
    EXPECT_EQ(Shell.CancelRequested, 1);
    EXPECT_EQ(CopyPixels(), before);
    EXPECT_EQ(VectorStore.VectorRecordCount, 0);
    EXPECT_EQ(Status.MessageText, "Completed");
}

TEST_F(RunDriverTest, LineWidthAndKestrelModeSetThePassCount) {
    struct Case {
        int lineWidth, kestrel;
        const char* passes;
    };
    for (const Case& c : {Case{14, 0, " of  8 ..  "}, Case{5, 1, " of 20 ..  "}, Case{0, 0, " of  2 ..  "}}) {
        // Each case opens its own raster, so the state of the one before is dropped first.
        ResetRasterState();
        OpenRaster(60, 40);
        DrawLine(5, 20, 50, 20);
        VectorizationSettings.LineWidth = c.lineWidth;
        KestrelSettings.Enabled = c.kestrel;
        std::string shown;
        SetEscapeKeyPoller([&] {
            // The pass text has to be caught while the run is going on, because the final status
            // replaces it. The poller serves as the probe and returns false so that nothing is
            // cancelled.
            if (Status.MessageText.rfind("Image Pass", 0) == 0) shown = Status.MessageText;
            return false;
        });
        ASSERT_EQ(RunRecognition({}, {}), RunCompleted);
        EXPECT_NE(shown.find(c.passes), std::string::npos) << shown;
    }
}

TEST_F(RunDriverTest, PolylinesAreJoinedAtMostTenTimes) {
    OpenRaster(80, 40);
    DrawLine(5, 20, 70, 20);
    VectorizationSettings.IdentifyPolyline = 1;
    int calls = 0;
    // A result of 0 makes the run call the hook again, so one that never returns anything else
    // shows the upper limit. The colour layer test returns 1 and is called once per colour.
    RunPassHooks.MakePolylines = [&](platform::gdi::DcHandle) {
        ++calls;
        return 0;
    };
    EXPECT_EQ(RunRecognition({}, {}), RunCompleted);
    EXPECT_EQ(calls, 10);
}

TEST_F(RunDriverTest, ColourLayersRunOncePerSelectedColourAndWhiteIsSkipped) {
    OpenRaster(120, 60, 8);
    auto& table = WorkingRaster.BitMapInfo.bmiColors;
    // The entries are in the order blue, green, red, reserved, so {0, 0, 255, 0} is red.
    table[3] = {0, 0, 255, 0};     // red
    table[7] = {255, 0, 0, 0};     // blue
    table[9] = {255, 255, 255, 0}; // white, selected too
    FillInk(10, 10, 100, 12, 3);
    FillInk(10, 40, 100, 42, 7);
    VectorizeBuffers.ColourSelectOn = 1;
    // An entry of -1 marks a colour as selected.
    RunDriver.ColourLayerTable[3] = -1;
    RunDriver.ColourLayerTable[7] = -1;
    RunDriver.ColourLayerTable[9] = -1;
    std::vector<std::string> counters;
    std::vector<int> active;
    // The hook runs once within each colour's pass and notes the counter and the active index
    // there, because both are reset by the time the run returns.
    RunPassHooks.MakePolylines = [&](platform::gdi::DcHandle) {
        counters.push_back(Status.CounterText);
        active.push_back(PixelAccess.ActiveColorIndex);
        return 1;
    };
    VectorizationSettings.IdentifyPolyline = 1;
    const auto before = CopyPixels();
    EXPECT_EQ(RunRecognition({}, {}), RunCompleted);
    // Three colours are selected but the total says 2: white is left out of the count as well as
    // the work.
    EXPECT_EQ(counters, (std::vector<std::string>{"Color 1 of 2", "Color 2 of 2"}));
    EXPECT_EQ(active, (std::vector<int>{3, 7}));
    EXPECT_EQ(RunDriver.ColourLayerTable[9], -1);
    EXPECT_EQ(PixelAccess.ActiveColorIndex, -1);
    EXPECT_EQ(Colour.DrawColorIndex, -1);
    EXPECT_EQ(CopyPixels(), before);
    // Both bars were traced, each in its own colour run.
    bool upper = false, lower = false;
    for (const Segment& l : Lines()) {
        // The upper bar fills rows 10 to 12, so its centre line is at 11; the lower one, rows 40
        // to 42, has it at 41. Both ends must lie near it, which rules out the short sides of a
        // bar.
        upper = upper || (std::abs(l.y1 - 11) <= 1.5 && std::abs(l.y2 - 11) <= 1.5);
        lower = lower || (std::abs(l.y1 - 41) <= 1.5 && std::abs(l.y2 - 41) <= 1.5);
    }
    EXPECT_TRUE(upper && lower) << Describe(Lines());
}

TEST_F(RunDriverTest, ColourSeparationWithNoSelectedColourRunsNothing) {
    OpenRaster(60, 40, 8);
    FillInk(5, 5, 50, 8, 2);
    // Separation is switched on but no entry of the colour table is marked, so the ink in colour 2
    // belongs to no layer.
    VectorizeBuffers.ColourSelectOn = 1;
    EXPECT_EQ(RunRecognition({}, {}), RunCompleted);
    EXPECT_EQ(VectorStore.VectorRecordCount, 0);
    EXPECT_EQ(Status.MessageText, "Completed");
}

TEST_F(RunDriverTest, ATemplateExcludingHalfTheSheetKeepsItsLinesOut) {
    OpenRaster(200, 100);
    DrawLine(10, 30, 90, 30);
    DrawLine(110, 70, 190, 70);
    SeekVectorWorkFileEnd();
    const double corners[4][2] = {{0, 0}, {99, 0}, {99, 99}, {0, 99}};
    // Four edge records make one polygon, the first with part 1 and the others with 2. The index
    // (i + 1) % 4 brings the last edge from (0,99) back to (0,0).
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(AppendVectorRecord(kVectorPolygonTemplate, corners[i][0], corners[i][1],
                                     corners[(i + 1) % 4][0], corners[(i + 1) % 4][1], i == 0 ? 1 : 2),
                  0);
    RunDriver.TemplatesState = 1;
    const auto before = CopyPixels();
    EXPECT_EQ(RunRecognition({}, {}), RunCompleted);
    EXPECT_EQ(CopyPixels(), before);
    const auto lines = Lines();
    // The stroke was drawn to 190, but its last pixel is left out, so the line ends at 189.
    ExpectDrawing({{110, 70, 189, 70}}, lines, 1.5);
    for (const Segment& l : lines)
        EXPECT_GT(std::min(l.x1, l.x2), 100.0);
}

TEST_F(RunDriverTest, ProcessViewOnlyLimitsTheRunToTheView) {
    OpenRaster(200, 100);
    DrawLine(10, 30, 90, 30);
    DrawLine(110, 70, 190, 70);
    PixelAccess.ProcessViewOnly = 1;
    PixelAccess.ViewRect = {100, 0, 199, 99};
    EXPECT_EQ(RunRecognition({}, {}), RunCompleted);
    for (const Segment& l : Lines())
        EXPECT_GT(std::min(l.x1, l.x2), 100.0) << Describe(Lines());
    // The run may narrow its own working area but must leave the caller's view as it was.
    EXPECT_EQ(PixelAccess.ViewRect, (platform::gdi::Rect{100, 0, 199, 99}));
}

// The drawn fixtures each come out as the LINE records of what was drawn, for every preset that
// takes the thinning road.
TEST_F(RunDriverTest, DrawnFixturesGiveTheirLines) {
    struct Fixture {
        const char* name;
        std::vector<Segment> strokes; // drawn (LineTo leaves the last pixel out)
        int width;
        std::vector<Segment> expected;
    };
    std::vector<Segment> grid, gridExpected;
    // The lines run on past the last crossing by more than the Loose Ends Length, so their ends
    // are no spurs.
    for (int i = 0; i < 50; ++i) {
        grid.push_back({10, 10 + 8.0 * i, 416, 10 + 8.0 * i});
        gridExpected.push_back({10, 10 + 8.0 * i, 415, 10 + 8.0 * i});
        grid.push_back({10 + 8.0 * i, 10, 10 + 8.0 * i, 416});
        gridExpected.push_back({10 + 8.0 * i, 10, 10 + 8.0 * i, 415});
    }
    // Single strokes are expected one pixel short, as with 299 for 300. In the rectangle each
    // stroke starts on the pixel the one before left out, so all four corners are there and the
    // full lengths are expected.
    const std::vector<Fixture> fixtures = {
        {"one-pixel line", {{20, 30, 300, 130}}, 1, {{20, 30, 299, 130}}},
        {"five-pixel line", {{20, 200, 380, 200}}, 5, {{20, 200, 380, 200}}},
        {"L", {{40, 40, 40, 300}, {40, 300, 300, 300}}, 1, {{40, 40, 40, 300}, {40, 300, 299, 300}}},
        {"T", {{40, 40, 360, 40}, {200, 40, 200, 360}}, 1, {{40, 40, 359, 40}, {200, 40, 200, 359}}},
        {"cross", {{30, 200, 370, 200}, {200, 30, 200, 370}}, 1, {{30, 200, 369, 200}, {200, 30, 200, 369}}},
        {"rectangle",
         {{50, 60, 350, 60}, {350, 60, 350, 300}, {350, 300, 50, 300}, {50, 300, 50, 60}},
         1,
         {{50, 60, 350, 60}, {350, 60, 350, 300}, {350, 300, 50, 300}, {50, 300, 50, 60}}},
        {"grid of 100 lines", grid, 1, gridExpected},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        ResetRasterState();
        // Without a fresh work file the lines of the fixture before would still be there and be
        // reported as stray records.
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        OpenRaster(420, 420);
        for (const Segment& s : f.strokes)
            DrawLine(int(s.x1), int(s.y1), int(s.x2), int(s.y2), f.width);
        const auto before = CopyPixels();
        ASSERT_EQ(RunRecognition({}, {}), RunCompleted);
        EXPECT_EQ(CopyPixels(), before);
        const auto lines = Lines();
        ExpectDrawing(f.expected, lines, 1.5);
        // ExpectDrawing would also accept a stroke broken into many short records, so a single
        // stroke gets a limit on their number.
        if (f.expected.size() == 1) {
            EXPECT_LE(lines.size(), 2u) << Describe(lines);
        }
        // Stops at the first bad fixture, since a failed ASSERT inside ExpectDrawing does not end
        // this loop.
        if (::testing::Test::HasFailure()) return;
    }
}

TEST_F(RunDriverTest, EveryThinningPresetTracesTheDrawing) {
    const Preset presets[] = {Preset::Architectural, Preset::Electrical, Preset::Mechanical,
                              Preset::CncProfile,    Preset::SitePlan,   Preset::ContourMap,
                              Preset::Sketch,        Preset::User};
    for (Preset preset : presets) {
        SCOPED_TRACE(int(preset));
        ResetRasterState();
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        // Only the settings change from preset to preset; the drawing stays the same, so a failure
        // points to the preset named in the trace.
        VectorizationSettings = BuiltInSettings(preset);
        OpenRaster(200, 160);
        DrawLine(20, 20, 20, 140, 3);
        DrawLine(20, 140, 180, 140, 3);
        ASSERT_EQ(RunRecognition({}, {}), RunCompleted);
        ExpectDrawing({{20, 20, 20, 140}, {20, 140, 180, 140}}, Lines(), 2.0);
    }
}

TEST_F(RunDriverTest, AGapShorterThanTheGapJumpIsBridged) {
    OpenRaster(300, 60);
    DrawLine(20, 30, 140, 30);
    DrawLine(142, 30, 280, 30); // pixels 140 and 141 stay paper
    // The gap is two pixels wide, well below this distance.
    VectorizationSettings.GapJumpDistance = 4;
    ASSERT_EQ(RunRecognition({}, {}), RunCompleted);
    const auto lines = Lines();
    // This alone would not prove a bridge: the ink stops at 139 and starts again at 142, so pixels
    // 140 and 141 are each 1 from an end and pass as covered with a tolerance of 1.5.
    ExpectDrawing({{20, 30, 279, 30}}, lines, 1.5);
    // One record runs through the gap rather than two meeting at its sides.
    bool bridged = false;
    for (const Segment& l : lines)
        bridged = bridged || (std::min(l.x1, l.x2) < 139 && std::max(l.x1, l.x2) > 142);
    EXPECT_TRUE(bridged) << Describe(lines);
}

TEST_F(RunDriverTest, ResultsNoticeRemembersItsCheckBox) {
    platform::headless::ScriptedUser user;
    // The answers are laid down before the dialog is shown, because ShowVectResults takes them
    // while it runs.
    user.OnDialog("VECTRESULTS").Click(VectResultsHideCheck).Press(1);
    ShowVectResults({});
    EXPECT_EQ(ApplicationDefaults.VectResultsOff, 1);
    EXPECT_TRUE(user.Problems().empty());
}
