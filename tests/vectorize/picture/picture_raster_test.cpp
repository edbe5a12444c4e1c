// The run over the working raster: records in the vector work file after those it held, in the
// regions' colours, with the raster, its colour table and the drawing state as they were; a
// 24-bit raster with a colour table gives what its indexed twin gives; a plain one is refused.
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"
#include "tests/shell/shell_test_window.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"
#include "vectorize/picture/picture_raster.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using platform::gdi::RgbQuad;

constexpr int W = 64, H = 48;
// Members run blue, green, red, reserved, so {0, 0, 255, 0} is red and comes back from the records
// as red 255, green 0, blue 0.
const RgbQuad kRed{0, 0, 255, 0}, kGreen{0, 200, 0, 0}, kBlue{255, 0, 0, 0}, kWhite{255, 255, 255, 0};

// Index of each pixel of the logo: white paper, a red bar, a green square inside a blue one.
int LogoIndex(int x, int y) {
    // Ranges are half open: the bar covers x 6 to 57 and y 8 to 15, clear of the sheet's edges and
    // of the squares below it.
    if (y >= 8 && y < 16 && x >= 6 && x < 58) return 1;
    // Green lies wholly inside blue: (30, 30) gives 2, while (20, 22) passes the outer test alone
    // and gives 3.
    if (y >= 22 && y < 42 && x >= 20 && x < 44) return (x >= 26 && x < 38 && y >= 28 && y < 36) ? 2 : 3;
    return 255;
}

// Index 255, the paper, falls through to white. The 8-bit colour table and the 24-bit pixels are
// both filled from here, which is what makes the two rasters twins.
RgbQuad QuadOf(int index) {
    return index == 1 ? kRed : index == 2 ? kGreen : index == 3 ? kBlue : kWhite;
}

// Gives each test its own work folder and default picture settings. The folder is a member, so it
// is removed only after TearDown has closed the vector work file and released the raster.
class PictureRaster : public morvanta::test::CleanStateTest {
protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        morvanta::test::UseShellWorkFolder(work_.Path());
        picture::PictureSettings = {};
    }
    void TearDown() override {
        // Tests that run to their end have closed both already; this covers a test that an ASSERT
        // left early, before the base class restores its own state.
        CloseVectorWorkFile(true);
        ReleaseRasterImageHandle();
        CleanStateTest::TearDown();
    }
    // Opens a pattern document of the wanted depth, then replaces its colour table and pixels with
    // the logo. The ASSERT leaves only this helper, not the calling test.
    void OpenLogo(int bits) {
        ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(W, H, bits, work_ / "logo.tif"), 0);
        auto& info = WorkingRaster.BitMapInfo;
        // Unused entries are black, a colour the logo lacks, so a wrong index would show up in the
        // colour sets the tests compare.
        info.bmiColors.assign(256, RgbQuad{0, 0, 0, 0});
        for (int i : {1, 2, 3, 255}) info.bmiColors[size_t(i)] = QuadOf(i);
        info.bmiHeader.biClrUsed = info.bmiHeader.biClrImportant = 256;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // The product is taken in 64 bits, and rows are stepped by the stride rather than
                // by the width in bytes.
                uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
                const int v = LogoIndex(x, y);
                if (bits == 8) {
                    row[x] = uint8_t(v);
                } else {
                    // Three bytes a pixel, blue first; the pixel at x = 2 starts at byte 6 of its
                    // row.
                    row[3 * x] = QuadOf(v).rgbBlue;
                    row[3 * x + 1] = QuadOf(v).rgbGreen;
                    row[3 * x + 2] = QuadOf(v).rgbRed;
                }
            }
        // Marks a 24-bit raster as having a usable colour table.
        // PlainTrueColourIsRefusedAndNothingIsWritten sets it back to 0 to get the refusal.
        WorkingRaster.ColorTable24 = bits == 24 ? 1 : 0;
    }
    // Copies whole strides, padding included, so a stray write past a row's last pixel also breaks
    // the comparison.
    static std::vector<uint8_t> Pixels() {
        return {WorkingRaster.RasterBits, WorkingRaster.RasterBits + int64_t(WorkingRaster.RasterStride) * H};
    }
    // Reads on until the first read that does not return 0. Each record arrives in the shared
    // VectorRecordBuffer, which the next read overwrites, so it is copied at once.
    static std::vector<VectorRecord> Records(int64_t first) {
        std::vector<VectorRecord> out;
        for (int64_t i = first; ReadVectorRecord(i) == 0; ++i) out.push_back(VectorStore.VectorRecordBuffer);
        return out;
    }
    morvanta::test::TempDir work_;
};

// For three output types, runs after two lines already in the file. The new records must start at
// index 2, carry the type's entity number and use the three ink colours; white paper adds none.
TEST_F(PictureRaster, RecordsFollowTheDrawingInTheRegionColoursAndNothingElseChanges) {
    struct Case {
        int type;
        int16_t entity;
        bool figureStarts;
    } cases[] = {{1, 24, false}, {3, 27, true}, {0, 26, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        OpenLogo(8);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        ASSERT_EQ(AppendVectorRecord(4, 1, 1, 5, 5, 1), 0);
        ASSERT_EQ(AppendVectorRecord(4, 5, 5, 9, 1, 2), 0);
        const std::vector<uint8_t> before = Pixels();
        const std::vector<RgbQuad> table = WorkingRaster.BitMapInfo.bmiColors;
        // Marker values for state a run may change while drawing. They are set just before the run
        // and compared after it, so a run that leaves its own values behind fails.
        PixelAccess.ActiveColorIndex = 5;
        PixelAccess.ActiveColor24 = 0x123456;
        VectorDrawingState.VectorPolyPieces = 0;
        VectorizationSettings.DeviationFactor = 2.2;
        picture::PictureSettings.PictureVectorsType = c.type;
        picture::WorkingRasterRunOptions o;
        // Differs from the 2.2 in the settings, so the check below would notice the option being
        // left in the global setting.
        o.deviationFactor = 0.0;
        const picture::WorkingRasterRun run = picture::VectorizeWorkingRaster(o);
        ASSERT_EQ(run.run.result, 0) << run.run.message;
        EXPECT_EQ(Pixels(), before);
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiColors, table);
        EXPECT_EQ(PixelAccess.ActiveColorIndex, 5);
        EXPECT_EQ(PixelAccess.ActiveColor24, 0x123456u);
        EXPECT_EQ(VectorDrawingState.VectorPolyPieces, 0);
        EXPECT_EQ(VectorizationSettings.DeviationFactor, 2.2);
        EXPECT_EQ(VectorStore.VectorRecordCount, 2 + run.records);
        const std::vector<VectorRecord> records = Records(2);
        ASSERT_EQ(int64_t(records.size()), run.records);
        std::set<std::vector<int>> colours;
        int figures = 0;
        for (const VectorRecord& r : records) {
            EXPECT_EQ(r.type, c.entity);
            colours.insert({r.red, r.green, r.blue});
            // Counts the records that carry a figure mark: three for type 3, one for each of the
            // red, green and blue regions, and none for the other two types.
            figures += r.polyPieces != 0;
        }
        EXPECT_EQ(colours, (std::set<std::vector<int>>{{255, 0, 0}, {0, 200, 0}, {0, 0, 255}}));
        EXPECT_EQ(figures, c.figureStarts ? 3 : 0);
        CloseVectorWorkFile(true);
        ReleaseRasterImageHandle();
    }
}

// Runs the logo once as indices and once as true colour. Both passes start from an empty work
// file, so the records can be compared from index 0.
TEST_F(PictureRaster, TrueColourWithATableGivesWhatItsIndexedTwinGives) {
    std::vector<std::vector<double>> results[2];
    for (int pass = 0; pass < 2; ++pass) {
        OpenLogo(pass == 0 ? 8 : 24);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        const std::vector<uint8_t> before = Pixels();
        const picture::WorkingRasterRun run = picture::VectorizeWorkingRaster({});
        ASSERT_EQ(run.run.result, 0) << run.run.message;
        EXPECT_EQ(Pixels(), before);
        for (const VectorRecord& r : Records(0))
            results[pass].push_back({double(r.type), r.x1, r.y1, r.x2, r.y2, double(r.part), double(r.red),
                                     double(r.green), double(r.blue)});
        CloseVectorWorkFile(true);
        ReleaseRasterImageHandle();
    }
    // Two empty results would be equal too, so the comparison needs this check first.
    EXPECT_FALSE(results[0].empty());
    EXPECT_EQ(results[0], results[1]);
}

TEST_F(PictureRaster, PlainTrueColourIsRefusedAndNothingIsWritten) {
    OpenLogo(24);
    WorkingRaster.ColorTable24 = 0;
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    const std::vector<uint8_t> before = Pixels();
    const picture::WorkingRasterRun run = picture::VectorizeWorkingRaster({});
    EXPECT_EQ(run.run.result, -1);
    EXPECT_EQ(run.run.message, "Please Segment colors");
    EXPECT_EQ(run.run.caption, "Segmentation Message");
    EXPECT_EQ(VectorStore.VectorRecordCount, 0);
    EXPECT_EQ(Pixels(), before);
    CloseVectorWorkFile(true);
    EXPECT_EQ(picture::VectorizeWorkingRaster({}).run.result, -1) << "no work file";
}


// A negative layer entry selects its colour index and 0 leaves it out. Selecting nothing still
// succeeds, with no records.
TEST_F(PictureRaster, ChosenColourLayersAloneAreVectorized) {
    struct Case {
        std::vector<int> selected;
        std::set<std::vector<int>> colours;
    } cases[] = {{{1}, {{255, 0, 0}}}, {{2, 3}, {{0, 200, 0}, {0, 0, 255}}}, {{}, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected.size());
        OpenLogo(8);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        const std::vector<uint8_t> before = Pixels();
        picture::WorkingRasterRunOptions o;
        o.colourSelect = true;
        o.colourLayers.assign(256, 0);
        for (const int i : c.selected) o.colourLayers[size_t(i)] = -1;
        const picture::WorkingRasterRun run = picture::VectorizeWorkingRaster(o);
        ASSERT_EQ(run.run.result, 0) << run.run.message;
        EXPECT_EQ(Pixels(), before);
        std::set<std::vector<int>> colours;
        for (const VectorRecord& r : Records(0)) colours.insert({r.red, r.green, r.blue});
        EXPECT_EQ(colours, c.colours);
        CloseVectorWorkFile(true);
        ReleaseRasterImageHandle();
    }
}

// Repeats one drawing with mirrorLimit at 4194304, 5 and 0. The limit may not change a single
// value in the file.
TEST_F(PictureRaster, SharedBordersReadBackFromTheFileGiveTheSameRecords) {
    std::vector<std::vector<double>> results;
    for (const int64_t limit : {int64_t(1) << 22, int64_t(5), int64_t(0)}) {
        SCOPED_TRACE(limit);
        OpenLogo(8);
        // Three neighbours meeting: the square split into blue and green halves over the red bar's
        // colour, so their borders run between junctions and are shared.
        for (int y = 22; y < 42; ++y)
            for (int x = 20; x < 44; ++x)
                WorkingRaster.RasterBits[int64_t(y) * WorkingRaster.RasterStride + x] = uint8_t(y >= 34 ? 1 : x < 32 ? 3 : 2);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        ASSERT_EQ(AppendVectorRecord(4, 1, 1, 5, 5, 1), 0);
        picture::PictureSettings.PictureVectorsType = 3; // POLYBEZIER: shared borders copied with their parts
        picture::WorkingRasterRunOptions o;
        o.deviationFactor = 1.0;
        o.mirrorLimit = limit;
        const picture::WorkingRasterRun run = picture::VectorizeWorkingRaster(o);
        ASSERT_EQ(run.run.result, 0) << run.run.message;
        std::vector<double> flat;
        for (const VectorRecord& r : Records(0))
            flat.insert(flat.end(), {double(r.type), r.x1, r.y1, r.x2, r.y2, double(r.part), double(r.polyPieces),
                                     double(r.red), double(r.green), double(r.blue)});
        EXPECT_EQ(int64_t(flat.size()) / 10, 1 + run.records);
        std::set<std::vector<double>> pieces, reversed;
        // Starts at 10 to pass over that first line. Each piece is stored as written and with its
        // ends exchanged.
        for (size_t k = 10; k < flat.size(); k += 10) {
            pieces.insert({flat[k + 1], flat[k + 2], flat[k + 3], flat[k + 4]});
            reversed.insert({flat[k + 3], flat[k + 4], flat[k + 1], flat[k + 2]});
        }
        size_t copied = 0;
        // A piece found among the exchanged ones was written in both directions, once by each
        // neighbour. Both copies count, so one shared piece adds 2.
        for (const auto& p : pieces) copied += reversed.count(p);
        EXPECT_GT(copied, 0u) << "some border is copied back reversed";
        results.push_back(flat);
        CloseVectorWorkFile(true);
        ReleaseRasterImageHandle();
    }
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
}

} // namespace
