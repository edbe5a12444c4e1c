// Picture/Photo vectorization from the Run road: OK keeps one closed shape per region in each type
// the dialog offers, Cancel after several previews leaves raster and drawing byte for byte as they
// were, and the refusal without a raster.
#include "document_fixture.h"

#include "core/raster/pixel_access.h"
#include "core/raster/view_rect.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "shell/app/command_ids.h"
#include "shell/automation/state.h"
#include "shell/commands/picture_commands.h"
#include "shell/commands/segment_colours_commands.h"
#include "vectorize/driver/state.h"
#include "vectorize/picture/picture_raster.h"
#include "vectorize/tracking/state.h"
#include "view/painter/state.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

using platform::gdi::RgbQuad;
using platform::headless::ScriptedUser;
namespace ui = platform::ui;

// The width is no multiple of 8, so at 1 bit the last byte of a row holds 4 pixels and 4 unused
// bits. All shapes end before x 55 and y 40, which leaves white paper on every side.
constexpr int W = 60, H = 44;

// Tests here loop over their cases inside one test body, so SetUp runs once for all of them. Each
// pass therefore has to close its raster and vector work file itself before the next one opens its
// own.
class PictureCommands : public DocumentFixture {
protected:
    // The picture settings and display state are globals that outlive a test, so they go back to
    // their defaults here. Otherwise the type or slider position one test chose would be the
    // starting point of the next.
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterPictureCommands();
        picture::PictureSettings = {};
        PictureDisplay = {};
    }
    // Two results are kept apart: whether the command was handled at all, and what its handler
    // returned. An unregistered id would leave result at 0 and look like success, hence the check
    // on the dispatch itself.
    int Send(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
    // White paper, a red bar and a blue square holding a green one, at the raster's depth.
    void OpenLogo(int bits) {
        OpenPatternRaster(W, H, bits, work_ / "logo.tif");
        // RgbQuad lists blue first, then green, red and a reserved byte, so {0, 0, 255, 0} is red.
        const RgbQuad red{0, 0, 255, 0}, green{0, 200, 0, 0}, blue{255, 0, 0, 0}, white{255, 255, 255, 0};
        auto& info = WorkingRaster.BitMapInfo;
        if (bits == 8) {
            // Every entry starts as white, so paper pixels of value 255 and all unused indices
            // look alike, and only 1 to 3 carry a colour.
            info.bmiColors.assign(256, white);
            info.bmiColors[1] = red, info.bmiColors[2] = green, info.bmiColors[3] = blue;
            info.bmiHeader.biClrUsed = info.bmiHeader.biClrImportant = 256;
        }
        for (int y = 0; y < H; ++y) {
            uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
            for (int x = 0; x < W; ++x) {
                int v = 255;
                if (y >= 6 && y < 14 && x >= 5 && x < 55) v = 1;
                // The bar's rows 6 to 13 and the square's rows 20 to 39 do not overlap, so this
                // line never overrides the one above. Pixel (30, 30) gets 2, inside the green
                // part, and (20, 22) gets 3.
                if (y >= 20 && y < 40 && x >= 18 && x < 42) v = (x >= 24 && x < 36 && y >= 26 && y < 34) ? 2 : 3;
                if (bits == 8) {
                    row[x] = uint8_t(v);
                } else if (bits == 24) {
                    const RgbQuad q = v == 1 ? red : v == 2 ? green : v == 3 ? blue : white;
                    row[3 * x] = q.rgbBlue, row[3 * x + 1] = q.rgbGreen, row[3 * x + 2] = q.rgbRed;
                } else {
                    // The leftmost pixel is the highest bit: x 10 is byte 1, mask 0x20. Paper sets
                    // its bit and the three colours all clear it, so at this depth the green
                    // square cannot be told from the blue one.
                    const uint8_t bit = uint8_t(0x80 >> (x % 8));
                    row[x / 8] = v == 255 ? uint8_t(row[x / 8] | bit) : uint8_t(row[x / 8] & ~bit);
                }
            }
        }
        if (bits == 24) WorkingRaster.ColorTable24 = 0; // plain true colour, whatever a run before left
        // The right and bottom edges are inclusive, hence 59 and 43 for the whole raster.
        PixelAccess.ViewRect = {0, 0, W - 1, H - 1};
    }
    // Copies whole rows by stride, padding included, so a later comparison also notices a stray
    // write beyond the last pixel of a row.
    static std::vector<uint8_t> Pixels() {
        return {WorkingRaster.RasterBits, WorkingRaster.RasterBits + int64_t(WorkingRaster.RasterStride) * H};
    }
    // Reads by index until the first non-zero return, which marks the end. Each read lands in the
    // one shared VectorRecordBuffer, so the record has to be copied out before the next read.
    static std::vector<VectorRecord> Records() {
        std::vector<VectorRecord> out;
        for (int64_t i = 0; ReadVectorRecord(i) == 0; ++i) out.push_back(VectorStore.VectorRecordBuffer);
        return out;
    }
    // Templates live in the same work file as the run's vectors and are skipped here. The many
    // records of one shape collapse into a single red, green, blue entry, so an empty set means
    // the run left no vectors.
    static std::set<std::vector<int>> RunColours() {
        std::set<std::vector<int>> out;
        for (const VectorRecord& r : Records())
            if (r.type != kVectorPolygonTemplate) out.insert({r.red, r.green, r.blue});
        return out;
    }
    // Clearing CommandFileRunning matters as much as closing the files: left at 1, it would keep
    // the next case from being asked its question.
    void CloseAll() {
        CloseVectorWorkFile(true);
        ReleaseRasterImageHandle();
        Shell.VectorOpen = 0;
        Shell.CommandFileRunning = 0;
    }
};

TEST_F(PictureCommands, OkKeepsOneClosedShapePerRegionInEachTypeOffered) {
    struct Case {
        int button;
        int16_t entity;
        bool onePerRegion; // polygon types: one entity (part 1 first) per region
    } cases[] = {{PicturePolygonSolidId, 26, true}, {PicturePolygonId, 24, true},  {PicturePolyBezierSolidId, 28, false},
                 {PicturePolyBezierId, 27, false},  {PictureBezierId, 6, false},   {PicturePolylineId, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        OpenLogo(8);
        ScriptedUser user;
        // The script is laid down before the command is sent, because the dialog opens and closes
        // inside Send.
        user.OnDialog("SEGMENTVECTORS").Click(c.button).MoveTrackbar(PictureDefinitionSliderId, 0).Press(ui::IDOK);
        EXPECT_EQ(Send(PicturePhotoRunCommand), 0);
        EXPECT_TRUE(user.Problems().empty());
        EXPECT_EQ(Shell.VectorOpen, 1);
        const std::vector<VectorRecord> records = Records();
        ASSERT_FALSE(records.empty());
        int firsts = 0;
        std::set<std::vector<int>> colours;
        for (const VectorRecord& r : records) {
            EXPECT_TRUE(r.type == c.entity || r.type == 2) << r.type;
            firsts += r.part == 1;
            colours.insert({r.red, r.green, r.blue});
        }
        // Red, green and blue only: the white paper must not become a shape.
        EXPECT_EQ(colours.size(), 3u);
        if (c.onePerRegion) {
            // The bar, the blue square and the green square each start one entity. The hole in the
            // blue square must not start a fourth.
            EXPECT_EQ(firsts, 3);
            // Position 0 keeps the exact crack outlines: each ring closes on its start.
            for (size_t k = 0; k < records.size(); ++k)
                if (k + 1 == records.size() || records[k + 1].part == 1) {
                    // Record k is the last of its entity here, so the walk goes back to that
                    // entity's part 1. With parts 1, 2, 3, 4, 1 and k = 3, s ends at 0. It relies
                    // on the file beginning with a part 1 record.
                    size_t s = k;
                    while (records[s].part != 1) --s;
                    EXPECT_EQ(records[k].x2, records[s].x1);
                    EXPECT_EQ(records[k].y2, records[s].y1);
                }
        }
        EXPECT_EQ(picture::PictureSettings.PictureDefinitionIndex, 0);
        CloseVectorWorkFile(true);
        ReleaseRasterImageHandle();
        Shell.VectorOpen = 0;
    }
}

TEST_F(PictureCommands, CancelAfterSeveralPreviewsLeavesRasterAndDrawingAsTheyWere) {
    for (const int bits : {8, 24, 1}) {
        SCOPED_TRACE(bits);
        OpenLogo(bits);
        OpenDrawing("plan.dxf", 3);
        // The snapshots are taken once both documents are open and before the command runs. They
        // are copies, so the previews cannot change them.
        const std::vector<uint8_t> pixels = Pixels();
        const std::vector<RgbQuad> table = WorkingRaster.BitMapInfo.bmiColors;
        const uint32_t used = WorkingRaster.BitMapInfo.bmiHeader.biClrUsed;
        const int colourTable24 = WorkingRaster.ColorTable24;
        const auto drawing = morvanta::test::ReadFileBytes(VectorWorkFilePath());
        const double deviation = VectorizationSettings.DeviationFactor;
        ScriptedUser user;
        if (bits == 24) user.AnswerNextQuestion(ui::IDNO); // reduce, do not segment
        // Type, bias and slider change between previews, so Cancel has to undo a chain of results
        // and not just the first one.
        user.OnDialog("SEGMENTVECTORS")
            .MoveTrackbar(PictureDefinitionSliderId, 9)
            .Click(PictureBezierId)
            .Click(PictureBiasAngularId)
            .MoveTrackbar(PictureDefinitionSliderId, 2)
            .Press(ui::IDCANCEL);
        // Cancel is no error: the command still returns 0, and DialogCancelled alone tells it from
        // OK.
        EXPECT_EQ(Send(PicturePhotoRunCommand), 0);
        EXPECT_TRUE(user.Problems().empty());
        EXPECT_EQ(Shell.DialogCancelled, 1);
        EXPECT_EQ(int(WorkingRaster.BitMapInfo.bmiHeader.biBitCount), bits);
        EXPECT_EQ(Pixels(), pixels);
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiColors, table);
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biClrUsed, used);
        EXPECT_EQ(WorkingRaster.ColorTable24, colourTable24);
        EXPECT_EQ(VectorStore.VectorRecordCount, 3);
        // Records may still be waiting in the buffer, so they are written out before the file's
        // bytes are compared.
        FlushVectorWorkFile();
        EXPECT_EQ(morvanta::test::ReadFileBytes(VectorWorkFilePath()), drawing);
        EXPECT_EQ(VectorizationSettings.DeviationFactor, deviation);
        CloseVectorWorkFile(true);
        ReleaseRasterImageHandle();
        Shell.VectorOpen = 0;
    }
}

TEST_F(PictureCommands, PlainTrueColourIsSegmentedOrReducedAsAnswered) {
    // Answering Yes leads to the SEGMENTCOLOURS dialog, whose command the fixture's SetUp does not
    // register.
    RegisterSegmentColoursCommands();
    struct Case {
        const char* name;
        int answer;       // 0: a command file runs, no question
        bool vectorizes;  // the Picture/Photo dialog opens and keeps its result
    } cases[] = {{"No reduces", ui::IDNO, true}, {"Yes, segmentation cancelled", ui::IDYES, false},
                 {"command file reduces without asking", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenLogo(24);
        // The first two cases log the very question the third must not ask, so an old entry would
        // make its check fail.
        platform::ui::ClearMessageBoxLog();
        const std::vector<uint8_t> pixels = Pixels();
        ScriptedUser user;
        if (c.answer != 0) user.AnswerNextQuestion(c.answer);
        else Shell.CommandFileRunning = 1;
        if (c.vectorizes) user.OnDialog("SEGMENTVECTORS").Press(ui::IDOK);
        EXPECT_EQ(Send(PicturePhotoRunCommand), 0);
        EXPECT_TRUE(user.Problems().empty());
        EXPECT_EQ(Logged("Do you wish to Segment colors before Vectorizing"), c.answer != 0);
        const auto& opened = user.OpenedDialogs();
        EXPECT_EQ(std::count(opened.begin(), opened.end(), "SEGMENTVECTORS"), c.vectorizes ? 1 : 0);
        if (c.vectorizes) {
            EXPECT_EQ(WorkingRaster.ColorTable24, 1) << "reduced: the colours are a table now";
            EXPECT_EQ(RunColours().size(), 3u);
        } else {
            EXPECT_EQ(std::count(opened.begin(), opened.end(), "SEGMENTCOLOURS"), 1);
            // Cancelling the segmentation ends the whole command: the raster is not reduced
            // either, and nothing is vectorized.
            EXPECT_EQ(WorkingRaster.ColorTable24, 0);
            EXPECT_EQ(Pixels(), pixels);
            EXPECT_EQ(VectorStore.VectorRecordCount, 0);
        }
        CloseAll();
    }
}

TEST_F(PictureCommands, DisplayOptionsAreOffForTheDialogAndComeBackOnEitherEnd) {
    struct Case {
        int press;
        int highlightedAfter; // OK keeps "Highlight Polygons"; Cancel leaves the view as it was
    } cases[] = {{ui::IDOK, 1}, {ui::IDCANCEL, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        OpenLogo(8);
        // Each option starts at the opposite of what the dialog should show, so one that is not
        // switched, or not restored, is noticed.
        ApplicationDefaults.ShowTypeColours = 1;
        ApplicationDefaults.ShowGrabLines = 1;
        ApplicationDefaults.ShowGrabPolylines = 1;
        VectorViewOptions.ShowBezierControls = 1;
        VectorPaint.ShowLineWidths = 1;
        VectorPaint.VectorsHighlightedOn = 0;
        // Inspected twice, on opening and again after the slider has moved, since a new preview
        // must not bring the options back.
        const auto off = [](ui::WindowHandle) {
            EXPECT_EQ(ApplicationDefaults.ShowTypeColours, 0);
            EXPECT_EQ(ApplicationDefaults.ShowGrabLines, 0);
            EXPECT_EQ(ApplicationDefaults.ShowGrabPolylines, 0);
            EXPECT_EQ(VectorViewOptions.ShowBezierControls, 0);
            EXPECT_EQ(VectorPaint.ShowLineWidths, 0);
        };
        ScriptedUser user;
        // Highlighting starts on, and two clicks turn it off and on again. It is thus on at the
        // end: OK keeps 1, while Cancel returns to the 0 set above.
        user.OnDialog("SEGMENTVECTORS")
            .Inspect(off)
            .Inspect([](ui::WindowHandle) { EXPECT_EQ(VectorPaint.VectorsHighlightedOn, 1) << "the preview outlines"; })
            .Click(PictureHighlightPolygonsId)
            .Inspect([](ui::WindowHandle) { EXPECT_EQ(VectorPaint.VectorsHighlightedOn, 0); })
            .Click(PictureHighlightPolygonsId)
            .MoveTrackbar(PictureDefinitionSliderId, 4)
            .Inspect(off)
            .Press(c.press);
        EXPECT_EQ(Send(PicturePhotoRunCommand), 0);
        EXPECT_TRUE(user.Problems().empty());
        EXPECT_EQ(ApplicationDefaults.ShowTypeColours, 1);
        EXPECT_EQ(ApplicationDefaults.ShowGrabLines, 1);
        EXPECT_EQ(ApplicationDefaults.ShowGrabPolylines, 1);
        EXPECT_EQ(VectorViewOptions.ShowBezierControls, 1);
        EXPECT_EQ(VectorPaint.ShowLineWidths, 1);
        EXPECT_EQ(VectorPaint.VectorsHighlightedOn, c.highlightedAfter);
        CloseAll();
    }
}

TEST_F(PictureCommands, TemplatesLimitTheRunAndTheRasterKeepsItsPixels) {
    struct Case {
        int templatesState; // 0 Inclusive: the outside is cleared; 1 Exclusive: the inside
        int press;
        // These triples run red, green, blue, the reverse of RgbQuad. Inclusive keeps the bar
        // inside the template, Exclusive the two squares outside it.
        std::set<std::vector<int>> colours;
    } cases[] = {{0, ui::IDOK, {{255, 0, 0}}},
                 {1, ui::IDOK, {{0, 200, 0}, {0, 0, 255}}},
                 {0, ui::IDCANCEL, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templatesState);
        SCOPED_TRACE(c.press);
        OpenLogo(8);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        // A template around the red bar only.
        const double x[4] = {3, 57, 57, 3}, y[4] = {4, 4, 16, 16};
        // The modulo closes the ring: side 3 runs from (3, 16) back to (3, 4). Only the first side
        // is part 1, so the four records form one entity.
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(AppendVectorRecord(kVectorPolygonTemplate, x[i], y[i], x[(i + 1) % 4], y[(i + 1) % 4],
                                         int16_t(i == 0 ? 1 : 2)),
                      0);
        FlushVectorWorkFile();
        Shell.VectorOpen = 1;
        RunDriver.TemplatesState = c.templatesState;
        const std::vector<uint8_t> pixels = Pixels();
        const auto drawing = morvanta::test::ReadFileBytes(VectorWorkFilePath());
        ScriptedUser user;
        user.OnDialog("SEGMENTVECTORS").MoveTrackbar(PictureDefinitionSliderId, 0).Press(c.press);
        EXPECT_EQ(Send(PicturePhotoRunCommand), 0);
        EXPECT_TRUE(user.Problems().empty());
        EXPECT_EQ(Pixels(), pixels) << "the templates' clearing does not stay";
        // The edit copy must be gone after OK as well as after Cancel.
        EXPECT_EQ(VectorizeBuffers.lpEditDib, nullptr);
        EXPECT_EQ(RunColours(), c.colours);
        // Only Cancel can be held to the same bytes, because OK adds the run's vectors to the
        // file.
        if (c.press == ui::IDCANCEL) {
            FlushVectorWorkFile();
            EXPECT_EQ(morvanta::test::ReadFileBytes(VectorWorkFilePath()), drawing);
        }
        CloseAll();
    }
}

TEST_F(PictureCommands, WithoutARasterNothingOpens) {
    ScriptedUser user;
    // The refusal is a negative result from a command that was still handled, and it comes before
    // any dialog opens.
    EXPECT_LT(Send(PicturePhotoRunCommand), 0);
    EXPECT_TRUE(user.OpenedDialogs().empty());
    EXPECT_TRUE(Logged("No Raster File Loaded"));
}

} // namespace
