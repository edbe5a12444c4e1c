// The preview dialogs of thickening, Canny edges and the adaptive threshold: what OK keeps, that
// Cancel leaves the raster byte for byte as it was, and the refusals; Negate and the parallel
// thinning key.
#include "document_fixture.h"

#include "core/raster/pixel_access.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "filters/preview_pane.h"
#include "filters/state.h"
#include "shell/app/command_ids.h"
#include "shell/app/state.h"
#include "platform/gdi/gdi.h"
#include "platform/system/process.h"
#include "platform/ui/bitmap_resources.h"
#include "shell/commands/about_help_commands.h"
#include "shell/commands/filter_commands.h"
#include "shell/commands/filter_dialog_commands.h"
#include "shell/commands/raster_edit_commands.h"
#include "shell/commands/raster_pass_commands.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using platform::headless::ScriptedUser;
namespace ui = platform::ui;

// Runs the filter and threshold commands as the main window would and checks what they leave in
// the shared WorkingRaster. A test draws a known scan, queues a ScriptedUser's answers for a
// dialog, then sends the command, which returns once the scripted dialog has closed. The script
// must therefore be complete before Send, and the variables its Inspect steps write to must
// outlive that call. Pixels gives a whole-buffer snapshot for before-and-after comparisons, while
// Index reads single pixels at places whose outcome can be worked out by hand. Dialog results also
// show in global state such as Thicken, PreviewPane, ApplicationDefaults and Toolbar.
class FilterDialogCommands : public DocumentFixture {
  protected:
    // The commands must be registered before a test calls Send, because Send fails the test when
    // DispatchCommand finds no handler. The raster edit set supplies the undo that several tests
    // rely on.
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterFilterDialogCommands();
        RegisterRasterEditCommands();
    }
    // Both corners are included, so 30..49 covers 20 columns. The pixels go straight into the
    // working raster without passing through a command.
    static void Fill(int left, int top, int right, int bottom, int index) {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                PutRasterPixel(x, y, index, WorkingRaster.RasterBits);
    }
    static int Index(int x, int y) { return GetRasterPixel(x, y, WorkingRaster.RasterBits); }
    // Copies the rows at their full stride, padding bytes included, so two snapshots are equal
    // only if the buffers match byte for byte. Being a copy, it stays valid when a command changes
    // or replaces the raster.
    static std::vector<uint8_t> Pixels() {
        const size_t bytes = size_t(WorkingRaster.RasterStride) * size_t(RasterHeight());
        return {WorkingRaster.RasterBits, WorkingRaster.RasterBits + bytes};
    }
    // An 8-bit grey scan: a 20 x 20 black square and a one-pixel line on white.
    void OpenScan(int bits = 8) {
        OpenPatternRaster(120, 90, bits, "scan.tif");
        // The paper index depends on the depth: 1 in a 1-bit raster, 255 otherwise. Ink is drawn
        // with index 0 at any depth.
        Fill(0, 0, 119, 89, bits == 1 ? 1 : 255);
        Fill(30, 30, 49, 49, 0);
        Fill(10, 70, 100, 70, 0);
        // The view covers the whole raster, again with inclusive corners. A test that wants a
        // filter limited to a part narrows this rectangle after opening the scan.
        PixelAccess.ViewRect = {0, 0, 119, 89};
    }
    // A false return from DispatchCommand fails the test; the handler's own answer comes back
    // through result. That answer is 0 after OK and after Cancel alike, so tests must look at the
    // pixels or the state to tell them apart.
    int Send(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
};

TEST_F(FilterDialogCommands, CancelAfterAPreviewLeavesTheRasterByteForByte) {
    struct Case {
        const char* dialog;
        int command;
        int slider;
        int position;
    };
    for (const Case& c : {Case{"RASTERTHICKEN", ThickenPixelsCommand, ThickenSliderId, 2},
                          Case{"CANNYEDGE", CannyEdgeDetectionCommand, CannyLowSliderId, 20},
                          Case{"THRESHOLD_ADAPTIVE_INTEGRAL", AdaptiveThresholdCommand, AdaptiveWindowSliderId, 40},
                          Case{"THRESHOLD_SIMPLE", SimpleThresholdCommand, SimpleThresholdSliderId, 220},
                          Case{"RASTERTHICKEN", ThickenLinesCommand, ThickenSliderId, 1}}) {
        SCOPED_TRACE(c.dialog);
        OpenScan();
        // The rest of the scan is drawn with 0 and 255 only, so this patch gives the thresholds an
        // in-between value to change. Without it the preview check could have nothing to see.
        Fill(100, 10, 105, 15, 200); // light grey: the threshold makes it paper
        // Taken after the patch is drawn, so the patch belongs to the state that Cancel must
        // restore.
        const auto before = Pixels();
        ScriptedUser user;
        bool previewChanged = false;
        // The Inspect step runs while the dialog is still open, after the slider has moved. It is
        // the only moment when the preview can be seen in the raster, since Cancel then takes it
        // away.
        user.OnDialog(c.dialog)
            .MoveTrackbar(c.slider, c.position)
            .Inspect([&](ui::WindowHandle) { previewChanged = Pixels() != before; })
            .Press(ui::IDCANCEL);
        EXPECT_EQ(Send(c.command), 0);
        EXPECT_TRUE(user.Problems().empty());
        EXPECT_TRUE(previewChanged) << "the preview runs the filter on the raster";
        EXPECT_EQ(Pixels(), before);
        // Each round expects 1 again, not a running total.
        EXPECT_EQ(Shell.DialogCancelled, 1);
        // The pane's state is global, so pixels still held here after the dialog has closed would
        // be carried into the next round.
        EXPECT_TRUE(PreviewPane.UntouchedPixels.empty());
    }
}

TEST_F(FilterDialogCommands, ThickenPixelsOkOnTheWholeViewThickensAndFilesAnUndoStep) {
    OpenScan();
    ScriptedUser user;
    bool fullImageDisabled = false;
    ui::LRESULT pickPicture = 0;
    user.OnDialog("RASTERTHICKEN")
        .Inspect([&](ui::WindowHandle dialog) {
            // The view already covers the whole raster, so the full-image box has nothing left to
            // choose: it is ticked and greyed out.
            fullImageDisabled = !ui::IsWindowEnabled(ui::GetDlgItem(dialog, PreviewFullImageId)) &&
                                ui::IsDlgButtonChecked(dialog, PreviewFullImageId) == 1;
            pickPicture = ui::SendDlgItemMessage(dialog, PreviewPickButtonId, ui::BM_GETIMAGE, ui::IMAGE_BITMAP);
        })
        .MoveTrackbar(ThickenSliderId, 3)
        .Press(ui::IDOK);
    EXPECT_EQ(Send(ThickenPixelsCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_TRUE(fullImageDisabled);
    EXPECT_NE(pickPicture, 0) << "the colour pick button shows its picture";
    EXPECT_EQ(Thicken.ThickenProximity, 3);
    // With the slider at 3, (29,35) turns to ink: it touches three pixels of the square, (30,34),
    // (30,35) and (30,36). The corner (29,29) touches only (30,30) and stays paper. Below the
    // line, (50,71) touches (49,70), (50,70) and (51,70).
    EXPECT_EQ(Index(29, 35), 0);   // beside the square
    EXPECT_EQ(Index(29, 29), 255); // its corner has one ink neighbour
    EXPECT_EQ(Index(50, 71), 0);   // below the line
    // The undo step brings the scan back.
    EXPECT_EQ(Send(UndoRasterCommand), 0);
    EXPECT_EQ(Index(29, 35), 255);
}

// The pane's zoom and pan buttons show their pictures, on the button face as the colour pick's.
TEST_F(FilterDialogCommands, ThePreviewsZoomAndPanButtonsShowTheirPictures) {
    OpenScan();
    const std::pair<int, const char*> buttons[] = {{PreviewZoomInId, "DIALOG_ZOOM_PLUS"},
                                                   {PreviewZoomOutId, "DIALOG_ZOOM_MINUS"},
                                                   {PreviewZoomWindowId, "DIALOG_ZOOM_WINDOW"},
                                                   {PreviewExtentsId, "DIALOG_ZOOM_EXTENTS"},
                                                   {PreviewPanId, "DIALOG_ZOOM_PAN"},
                                                   {PreviewPickButtonId, "DIALOG_PICK_COLOR"}};
    // The colours of a picture's pixels, rows top first.
    const auto colours = [](platform::gdi::BitmapHandle bitmap) {
        using namespace platform::gdi;
        std::vector<ColorRef> out;
        const BitmapInfoBlock* info = GetDibInfo(bitmap);
        // A bitmap without DIB information gives an empty list.
        if (!info) return out;
        const DcHandle dc = CreateCompatibleDc(DcHandle{});
        // GetPixel reads through a device context, so the bitmap has to be selected into one
        // first. The previous bitmap is kept so that it can be put back.
        const BitmapHandle old = SelectObject(dc, bitmap);
        // The height in a DIB header is negative when the rows are stored top first, hence the
        // absolute value.
        for (int y = 0; y < std::abs(info->bmiHeader.biHeight); ++y)
            for (int x = 0; x < info->bmiHeader.biWidth; ++x)
                out.push_back(GetPixel(dc, x, y));
        // The bitmap must be out of the context before its owner can delete it, and the context
        // should get its own bitmap back before it is deleted.
        SelectObject(dc, old);
        DeleteDc(dc);
        return out;
    };
    ScriptedUser user;
    user.OnDialog("RASTERTHICKEN")
        .Inspect([&](ui::WindowHandle dialog) {
            for (const auto& [id, name] : buttons) {
                SCOPED_TRACE(name);
                const auto shown = uint32_t(ui::SendDlgItemMessage(dialog, id, ui::BM_GETIMAGE, ui::IMAGE_BITMAP));
                // Inside the lambda a failed ASSERT leaves only this Inspect step. The script
                // still goes on to press Cancel.
                ASSERT_NE(shown, 0u);
                // Loaded with the flags that map the picture's background to the button face
                // colour. A plain load would keep the resource's own background and could not
                // match what the button shows.
                const platform::gdi::BitmapHandle own =
                    ui::LoadBitmapImage(name, ui::LR_LOADMAP3DCOLORS | ui::LR_LOADTRANSPARENT);
                ASSERT_TRUE(own);
                EXPECT_EQ(colours(platform::gdi::BitmapHandle{{shown}}), colours(own));
                // This copy was loaded by the test and is deleted here. The bitmap the button
                // reported is left alone.
                platform::gdi::DeleteObject(own);
            }
        })
        .Press(ui::IDCANCEL);
    EXPECT_EQ(Send(ThickenPixelsCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
}

TEST_F(FilterDialogCommands, ThickenPixelsOnAPartOfTheImageChangesOnlyThatPart) {
    OpenScan();
    // Columns 0 to 59 are half of the 120. The line on row 70 runs from 10 to 100 and so crosses
    // the view's right edge, which lets one line show both the changed and the unchanged side.
    PixelAccess.ViewRect = {0, 0, 59, 89}; // the main view shows the left half
    ScriptedUser user;
    user.OnDialog("RASTERTHICKEN").MoveTrackbar(ThickenSliderId, 2).Press(ui::IDOK);
    EXPECT_EQ(Send(ThickenPixelsCommand), 0);
    EXPECT_EQ(Index(50, 71), 0);
    // This pixel lies directly below the line just as (50,71) does, so only its place outside the
    // view keeps it paper.
    EXPECT_EQ(Index(80, 71), 255); // right of the view: untouched
    EXPECT_EQ(PixelAccess.ViewRect, (platform::gdi::Rect{0, 0, 59, 89}));
}

TEST_F(FilterDialogCommands, CannyAndAdaptiveOkKeepTheirResultInTheRastersOwnDepth) {
    OpenScan();
    ScriptedUser user;
    user.OnDialog("CANNYEDGE").Press(ui::IDOK);
    EXPECT_EQ(Send(CannyEdgeDetectionCommand), 0);
    // The result is drawn as ink edges on paper, so the inside of the square turns from 0 to 255.
    EXPECT_EQ(Index(40, 40), 255); // inside the square: no edge
    int edges = 0;
    // The square's left side lies between columns 29 and 30. The loop accepts an edge pixel
    // anywhere in 28 to 31, so the test does not fix the exact column the filter picks.
    for (int x = 28; x <= 31; ++x)
        edges += Index(x, 40) == 0 ? 1 : 0;
    EXPECT_GE(edges, 1);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 8);

    // The edge result has replaced the first scan, so a fresh one is opened, this time at 24 bits
    // to check the other depth.
    OpenScan(24);
    user.OnDialog("THRESHOLD_ADAPTIVE_INTEGRAL").Press(ui::IDOK);
    EXPECT_EQ(Send(AdaptiveThresholdCommand), 0);
    EXPECT_EQ(Index(50, 70) == 999, true);
    EXPECT_TRUE(user.Problems().empty());
}

TEST_F(FilterDialogCommands, SimpleThresholdOkCutsAtTheLevelAndUndoGivesTheScanBack) {
    OpenScan(24);
    for (int x = 60; x <= 65; ++x)
        for (int y = 10; y <= 15; ++y) {
            // Writes the colour bytes directly at three bytes per pixel: column 62 starts 186
            // bytes into its row. The three bytes are equal, so their channel order does not
            // matter. The row offset is computed in 64 bits.
            uint8_t* p = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride + 3 * x;
            p[0] = p[1] = p[2] = 150; // mid grey
        }
    const auto before = Pixels();
    ScriptedUser user;
    std::string caption;
    user.OnDialog("THRESHOLD_SIMPLE")
        .Inspect([&](ui::WindowHandle dialog) { caption = ui::GetDlgItemText(dialog, SimpleThresholdValueId); })
        .MoveTrackbar(SimpleThresholdSliderId, 160)
        .Press(ui::IDOK);
    (void)EnterRasterEditMode(window_);
    EXPECT_EQ(Send(SimpleThresholdCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    // The caption was read before the slider moved, so it shows the level the dialog opens with.
    EXPECT_EQ(caption, "(127)");
    EXPECT_EQ(ApplicationDefaults.SimpleThresholdLevel, 160);
    // GetRasterPixel leaves the colour it read in PixelAccess.LastReadColor. The return value is
    // dropped because the checks here are on colours, not indices.
    auto colour = [](int x, int y) {
        (void)GetRasterPixel(x, y, WorkingRaster.RasterBits);
        return PixelAccess.LastReadColor;
    };
    // The patch lies between the opening level 127 and the chosen 160. At 127 it would have become
    // paper, so ink here proves that the moved slider's level was the one applied.
    EXPECT_EQ(colour(62, 12), 0u); // grey 149 < 160: ink
    EXPECT_EQ(colour(40, 40), 0u); // the square
    EXPECT_EQ(colour(5, 5), platform::gdi::Rgb(255, 255, 255));
    EXPECT_EQ(Send(UndoRasterCommand), 0);
    EXPECT_EQ(Pixels(), before);
}

// The preview of the simple threshold covers the part the pane shows and follows a zoom of the
// pane; OK thresholds the whole image, and the toolbar's threshold button comes up again.
TEST_F(FilterDialogCommands, SimpleThresholdPreviewsThePanesPartAndFollowsItsZoom) {
    OpenScan(24);
    PixelAccess.ViewRect = {20, 20, 59, 59}; // the square, not the line of row 70
    // The button is set as pressed beforehand so that the final check can see OK release it.
    Toolbar.ToolbarButtonState[20] |= ButtonChecked;
    // True only for a pixel whose colour reads exactly 0. The check on the still untouched line
    // relies on the drawn 24-bit ink not reading as 0 until the threshold has run over it.
    auto ink = [](int x, int y) {
        (void)GetRasterPixel(x, y, WorkingRaster.RasterBits);
        return PixelAccess.LastReadColor == 0u;
    };
    platform::gdi::Rect first{}, zoomed{};
    // Each flag starts at the opposite of what is expected later, so an Inspect step that never
    // ran makes the test fail.
    bool squareInk = false, lineInkFirst = true, lineInkZoomed = false;
    ScriptedUser user;
    user.OnDialog("THRESHOLD_SIMPLE")
        .Inspect([&](ui::WindowHandle) {
            first = PreviewPane.PreviewRect;
            squareInk = ink(40, 40);
            lineInkFirst = ink(10, 70) || ink(100, 70);
        })
        .Click(PreviewZoomOutId)
        .Inspect([&](ui::WindowHandle) {
            zoomed = PreviewPane.PreviewRect;
            // Reads row 70 only where the line (columns 10 to 100) and the pane overlap. With no
            // overlap the loop does not run and the flag stays false.
            for (int x = std::max(zoomed.left, 10); x <= std::min(zoomed.right, 100); ++x)
                lineInkZoomed |= ink(x, 70);
        })
        .Press(ui::IDOK);
    (void)EnterRasterEditMode(window_);
    EXPECT_EQ(Send(SimpleThresholdCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    // A precondition for the ink checks: if the pane already reached row 70 at the start, the line
    // would say nothing about pixels outside it.
    ASSERT_LT(first.bottom, 70) << "the pane starts on the view, above the line";
    EXPECT_TRUE(squareInk);
    EXPECT_FALSE(lineInkFirst) << "outside the pane nothing is thresholded yet";
    ASSERT_GE(zoomed.bottom, 70) << "zoomed out, the pane reaches the line";
    EXPECT_TRUE(lineInkZoomed) << "the zoom thresholds the pane's new part";
    // Column 10 lies left of the opening view, which starts at 20, so its ink shows that OK went
    // beyond that view.
    EXPECT_TRUE(ink(10, 70) && ink(100, 70) && ink(40, 40)) << "OK thresholds the whole image";
    EXPECT_FALSE(ink(5, 5));
    EXPECT_EQ(Toolbar.ToolbarButtonState[20] & ButtonChecked, 0);
}

// Each threshold dialog's button hands over to the other one: the first dialog ends as Cancel does
// (its preview gone), the other opens from the posted command over a view whose
// paint is done, and one UnDo after its OK gives the scan back.
TEST_F(FilterDialogCommands, TheThresholdDialogsHandOverToEachOtherAsIfTheFirstWasCancelled) {
    struct Case {
        const char* first;
        int command;
        int slider, position, handOverButton;
        const char* second;
    };
    for (const Case& c :
         {Case{"THRESHOLD_SIMPLE", SimpleThresholdCommand, SimpleThresholdSliderId, 220, SimpleAdaptiveButtonId,
               "THRESHOLD_ADAPTIVE_INTEGRAL"},
          Case{"THRESHOLD_ADAPTIVE_INTEGRAL", AdaptiveThresholdCommand, AdaptiveWindowSliderId, 40,
               AdaptiveSimpleButtonId, "THRESHOLD_SIMPLE"}}) {
        SCOPED_TRACE(c.first);
        OpenScan();
        Fill(100, 10, 105, 15, 200); // light grey: either threshold makes it paper
        (void)EnterRasterEditMode(window_);
        Toolbar.ToolbarButtonState[20] |= ButtonChecked;
        const auto before = Pixels();
        bool firstPreviewed = false, secondOpened = false, paintPending = true;
        // Neither 0 nor 1, so a second dialog that never opened cannot pass for one that found the
        // switch cleared.
        int switchInSecond = -1;
        ScriptedUser user;
        user.OnDialog(c.first)
            .MoveTrackbar(c.slider, c.position)
            .Inspect([&](ui::WindowHandle) {
                firstPreviewed = Pixels() != before;
                // The view behind the dialog waits for its paint, as after a preview.
                (void)ui::InvalidateRect(window_, nullptr, false);
            })
            .Click(c.handOverButton);
        // Queued now although this dialog opens only later, when the posted command is dispatched
        // by the message loop below.
        user.OnDialog(c.second)
            .Inspect([&](ui::WindowHandle) {
                secondOpened = true;
                switchInSecond = PreviewPane.ThresholdDialogSwitch;
                platform::gdi::Rect pending{};
                paintPending = ui::GetUpdateRect(window_, &pending);
            })
            .Press(ui::IDOK);
        EXPECT_EQ(Send(c.command), 0);
        // At this point the first dialog has closed and the second has not opened, so these checks
        // see the state in between. The switch is 1 here and must read 0 inside the second dialog.
        EXPECT_EQ(PreviewPane.ThresholdDialogSwitch, 1) << "the first dialog asks for the hand-over";
        EXPECT_EQ(Pixels(), before) << "the first dialog ends as Cancel";
        EXPECT_EQ(Shell.DialogCancelled, 1);
        // The posted command reaches the main window as the message loop would deliver it.
        for (ui::Msg m; ui::PeekMessage(&m, {}, ui::PM_REMOVE);)
            if (m.message == ui::WM_COMMAND && m.hwnd == window_)
                (void)Send(int(ui::LoWord(m.wParam)));
            else
                ui::ProcessMessage(m);
        for (const std::string& problem : user.Problems())
            ADD_FAILURE() << problem;
        ASSERT_TRUE(secondOpened) << "the posted command opens the other dialog";
        EXPECT_TRUE(firstPreviewed);
        EXPECT_EQ(switchInSecond, 0) << "the hand-over is taken once";
        EXPECT_FALSE(paintPending) << "the view is painted before the second dialog covers it";
        EXPECT_NE(Pixels(), before) << "the second dialog's OK thresholds";
        EXPECT_EQ(Toolbar.ToolbarButtonState[20] & ButtonChecked, 0);
        // A single undo has to reach the original scan. It would not if the first dialog had left
        // its preview in the raster or an undo step of its own.
        EXPECT_EQ(Send(UndoRasterCommand), 0);
        EXPECT_EQ(Pixels(), before);
    }
}

TEST_F(FilterDialogCommands, ThickenLinesOpensTheLinesFaceOfTheThickeningDialog) {
    OpenScan();
    ScriptedUser user;
    std::string caption, label;
    user.OnDialog("RASTERTHICKEN")
        .Inspect([&](ui::WindowHandle dialog) {
            caption = ui::GetWindowText(dialog);
            label = ui::GetDlgItemText(dialog, ThickenLabelId);
        })
        .Press(ui::IDOK);
    EXPECT_EQ(Send(ThickenLinesCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_EQ(caption, "Raster Thickening - Lines");
    EXPECT_EQ(label, "Line Thickening Pixels");
    EXPECT_EQ(Thicken.ThickenMode, 0);
    // The slider is not moved, so this is the value the lines face of the dialog opens with.
    EXPECT_EQ(Thicken.ThickenProximity, 2);
    EXPECT_EQ(Index(50, 71), 0) << "the one-pixel line is widened";
}

TEST_F(FilterDialogCommands, RefusalsLeaveTheRasterAlone) {
    // No raster.
    for (const int command : {ThickenPixelsCommand, CannyEdgeDetectionCommand, AdaptiveThresholdCommand,
                              SimpleEdgeDetectionCommand, SimpleThresholdCommand, ThickenLinesCommand}) {
        // Without a raster the commands answer -1, unlike the refusal of a 1-bit raster further
        // down, which answers 0.
        EXPECT_EQ(Send(command), -1);
        // An ASSERT, because calling back() on an empty log is undefined.
        ASSERT_FALSE(ui::MessageBoxLog().empty());
        EXPECT_EQ(ui::MessageBoxLog().back().text, "No Raster File Loaded");
    }
    // A 1-bit raster for the adaptive threshold.
    OpenScan(1);
    const auto before = Pixels();
    // No dialog is scripted: the refusal has to come before a dialog opens, and the empty list of
    // opened dialogs confirms it.
    ScriptedUser user;
    EXPECT_EQ(Send(AdaptiveThresholdCommand), 0);
    EXPECT_EQ(ui::MessageBoxLog().back().text, "Thresholding is not applicable to a Mono Image.");
    EXPECT_EQ(Send(SimpleThresholdCommand), 0);
    EXPECT_EQ(ui::MessageBoxLog().back().text, "Thresholding is not applicable to a Mono Image.");
    EXPECT_EQ(ui::MessageBoxLog().back().caption, "Threshold Information");
    EXPECT_TRUE(user.OpenedDialogs().empty());
    EXPECT_EQ(Pixels(), before);
}

TEST_F(FilterDialogCommands, NegateTwiceGivesTheScanBackAndSimpleEdgesMarkRunEnds) {
    OpenScan(1);
    const auto before = Pixels();
    EXPECT_EQ(Send(NegateCommand), 0);
    EXPECT_EQ(Index(40, 40), 1);
    EXPECT_EQ(Send(NegateCommand), 0);
    EXPECT_EQ(Pixels(), before);
    EXPECT_EQ(Send(SimpleEdgeDetectionCommand), 0);
    EXPECT_EQ(Index(40, 40), 1); // inside the square: no mark
    // Row 40 is white up to 29, black from 30 to 49 and white again from 50. The marks checked
    // fall on the last pixel of a run, 29 and 49, while 40 lies inside the black run and stays
    // unmarked.
    EXPECT_EQ(Index(49, 40), 0); // the right end of its black run
    EXPECT_EQ(Index(29, 40), 0); // the right end of the white run before it
}

TEST_F(FilterDialogCommands, KeywordFormsRunWithoutADialog) {
    OpenScan();
    // An out-of-range value also answers 0, so only the unchanged pixel shows that nothing was
    // done.
    EXPECT_EQ(ThickenPixelsKeyword(window_, 9), 0); // outside 2..8: nothing
    EXPECT_EQ(Index(29, 35), 255);
    EXPECT_EQ(ThickenPixelsKeyword(window_, 2), 0);
    EXPECT_EQ(Index(29, 35), 0);
    // The keywords work one after another on the same raster, so this thresholds the thickened
    // scan and the edge detection below works on the thresholded one.
    EXPECT_EQ(ThresholdAdaptiveKeyword(window_, 20, 17), 0);
    EXPECT_EQ(ApplicationDefaults.AdaptiveThresholdWindow, 20);
    EXPECT_EQ(Index(40, 40), 0);
    EXPECT_EQ(DetectEdgesKeyword(window_), 0);
    EXPECT_EQ(Index(40, 40), 255);
}

// Help opens the dialog's page at its section, the dialog stays open and the raster is as it was.
TEST_F(FilterDialogCommands, EveryFilterDialogsHelpButtonOpensItsPageAndLeavesTheDialogOpen) {
    RegisterFilterCommands();
    RegisterRasterPassCommands();
    // As the program does: Thicken > Lines opens the thickening dialog, not the plain pass.
    RegisterFilterDialogCommands();
    RegisterAboutHelpCommands();
    std::vector<std::string> opened;
    // Replaces the opener with one that only records the target and reports success, so no real
    // page is opened. It holds a reference to the local list and is reset at the end of the test.
    platform::system::SetDocumentOpener([&](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    struct Case {
        const char* dialog;
        int command;
        const char* page;
    };
    for (const Case& c : {Case{"SPECKLE_HOLE", RemoveSpecklesCommand, "/filters.html#speckles"},
                          Case{"SPECKLE_HOLE", RemoveHolesCommand, "/filters.html#speckles"},
                          Case{"RASTERTHICKEN", ThickenPixelsCommand, "/filters.html#thicken"},
                          Case{"RASTERTHICKEN", ThickenLinesCommand, "/filters.html#thicken"},
                          Case{"RASTERTHIN", ThinStandardCommand, "/filters.html#thin"},
                          Case{"RASTERTHIN", OutlineCommand, "/filters.html#thin"},
                          Case{"CANNYEDGE", CannyEdgeDetectionCommand, "/filters.html#edges"},
                          Case{"THRESHOLD_ADAPTIVE_INTEGRAL", AdaptiveThresholdCommand, "/filters.html#threshold"},
                          Case{"THRESHOLD_SIMPLE", SimpleThresholdCommand, "/raster_edit.html#brightness"},
                          Case{"BRIGHTNESS", BrightnessCommand, "/raster_edit.html#brightness"},
                          Case{"CONTRAST", ContrastCommand, "/raster_edit.html#brightness"},
                          Case{"SEGMENTCOLOURS", SegmentCommand, "/filters.html#segment"}}) {
        SCOPED_TRACE(c.dialog);
        // The thinning and outline commands get a 1-bit scan, the others an 8-bit one.
        OpenScan(c.command == ThinStandardCommand || c.command == OutlineCommand ? 1 : 8);
        const auto before = Pixels();
        opened.clear();
        ScriptedUser user;
        size_t openedWhileShown = 0;
        user.OnDialog(c.dialog)
            .Click(DialogHelpButtonId)
            .Inspect([&](ui::WindowHandle) { openedWhileShown = opened.size(); })
            .Press(ui::IDCANCEL);
        (void)Send(c.command);
        EXPECT_TRUE(user.Problems().empty());
        EXPECT_EQ(openedWhileShown, 1u);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].rfind("file://", 0), 0u) << opened[0];
        // Checks that the target ends in the page and section. The length comparison must come
        // first: the subtraction is unsigned and would wrap round for a target shorter than the
        // page.
        EXPECT_TRUE(opened[0].size() > std::string(c.page).size() &&
                    opened[0].compare(opened[0].size() - std::string(c.page).size(), std::string::npos, c.page) == 0)
            << opened[0];
        if (c.command != SegmentCommand) {
            EXPECT_EQ(Pixels(), before);
        }
    }
    platform::system::SetDocumentOpener({});
}

} // namespace
