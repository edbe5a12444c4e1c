// The speckle and hole commands: their dialog, the turn from speckles to holes, and the
// command-file keywords that run them on a loaded scan.
#include "document_fixture.h"

#include "core/raster/pixel_access.h"
#include "filters/state.h"
#include "shell/app/command_ids.h"
#include "shell/automation/command_file.h"
#include "shell/commands/file_commands.h"
#include "shell/commands/filter_commands.h"

#include <cstdio>
#include <string>

namespace {

using platform::headless::ScriptedUser;

// Removes small ink specks and fills small holes in a 1-bit scan, once through command-file
// keywords and once through the dialog. A scan with marks of known size is drawn straight into the
// raster, the command runs, and single pixels are read back to see what went and what stayed. The
// chosen size reaches the filter through shared speckle state, and the picked colour decides
// whether the speckle command works on specks or on holes.
constexpr int Ink = 0;
// The paper entry is white: the outside reader sees cleared pixels as 1 and ink as 0.
constexpr int Paper = 1;

class FilterCommands : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterFilterCommands();
        // This handler counts the calls and sets the colour index to -1, so a test can see that
        // the filter dropped the picked colour through the command and did not just ignore it.
        RegisterCommandHandler(UnpickCommand, [this](platform::ui::WindowHandle) {
            ++unpicks_;
            Colour.DrawColorIndex = -1;
            return 0;
        });
    }

    // Both corners are inclusive, so equal corners paint a single pixel.
    static void Fill(int left, int top, int right, int bottom, int index) {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                PutRasterPixel(x, y, index, WorkingRaster.RasterBits);
    }
    static int Index(int x, int y) { return GetRasterPixel(x, y, WorkingRaster.RasterBits); }

    // A white 1-bit scan with a dot at (10, 10), a 2 x 2 speck at (20, 20), a 12 x 12 block with a
    // 2 x 2 hole at (45, 15) and a line along row 35.
    void OpenScan(const std::string& name) {
        OpenPatternRaster(80, 50, 1, name);
        // Paper goes down first, over the test pattern the raster opens with, so that the marks
        // below are the only ink.
        Fill(0, 0, 79, 49, Paper);
        Fill(10, 10, 10, 10, Ink);
        Fill(20, 20, 21, 21, Ink);
        Fill(40, 10, 51, 21, Ink);
        // The hole has to be cut after the block is painted, or the block would cover it.
        Fill(45, 15, 46, 16, Paper);
        Fill(5, 35, 70, 35, Ink);
    }
    // Saves the scan and closes it, so a script that uses the path has to load the raster itself.
    std::string WriteScan(const std::string& name) {
        const std::string path = work_ / name;
        OpenScan(path);
        EXPECT_EQ(morvanta::test::SaveAndCloseRaster(path, name), 0);
        return path;
    }
    // The result starts at 0, and a cancelled dialog returns 0 as well, so tests tell the outcomes
    // apart by the pixels and state flags.
    int Send(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
    static bool SpecksGone() {
        return Index(10, 10) == Paper && Index(20, 20) == Paper && Index(21, 21) == Paper;
    }
    // The far corners of the block and the end of the line are probed. The line is one pixel thick
    // but 66 long, so it must not count as a speck.
    static bool LargeInkKept() {
        return Index(40, 10) == Ink && Index(51, 21) == Ink && Index(70, 35) == Ink;
    }

    int unpicks_ = 0;
};

TEST_F(FilterCommands, CommandFileRemovesSpecklesAndSavesTheCleanScan) {
    // The script also loads and saves a raster, so those commands are registered beside the
    // filters.
    RegisterFileRasterCommands();
    const std::string scan = WriteScan("scan.bmp");
    const std::string out = work_ / "clean.bmp";
    const std::string script = work_ / "clean.cmd";
    // Each keyword is followed by its argument on the next line. Size 3 is large enough for the
    // dot and the 2 x 2 speck and far below the 12 x 12 block.
    morvanta::test::WriteFileText(script, "LOADRASTER\r\n" + scan +
                                              "\r\nREMOVESPECKLES\r\n3\r\nSAVEASRASTER\r\n" + out + "\r\n");
    EXPECT_EQ(RunCommandFile(script), CommandFileCompleted);
    EXPECT_EQ(Speckle.SpeckleHoleSize, 3);
    EXPECT_TRUE(SpecksGone());
    EXPECT_TRUE(LargeInkKept());
    EXPECT_EQ(Index(45, 15), Paper); // holes are another keyword
    // The save comes after the filter in the script, so the raster ends without unsaved changes.
    EXPECT_EQ(Startup.RasterSaved, 1);

    // The saved file, read by an independent reader.
    if (morvanta::test::HaveTool("convert")) {
        std::string pixels;
        ASSERT_EQ(morvanta::test::RunTool({"convert", out, "-format",
                                           "%[fx:p{10,10}.r] %[fx:p{20,20}.r] %[fx:p{40,10}.r]", "info:"},
                                          &pixels),
                  0);
        EXPECT_EQ(pixels, "1 1 0");
    }

    // Holes on the result; a size outside 1..63 changes nothing and is no failure.
    morvanta::test::WriteFileText(script, "REMOVEHOLES\n0\nREMOVEHOLES\n64\n");
    // 0 and 64 lie just outside the two ends of the range. The run still completes and the hole is
    // still open.
    EXPECT_EQ(RunCommandFile(script), CommandFileCompleted);
    EXPECT_EQ(Index(45, 15), Paper);
    morvanta::test::WriteFileText(script, "REMOVEHOLES\n2\n");
    EXPECT_EQ(RunCommandFile(script), CommandFileCompleted);
    EXPECT_EQ(Index(45, 15), Ink);
    EXPECT_EQ(Index(46, 16), Ink);
    // The open background is paper too, but it is no hole and must not be filled.
    EXPECT_EQ(Index(60, 40), Paper);
}

// Without a loaded raster the keyword is a failure that stops the script, unlike a size out of
// range.
TEST_F(FilterCommands, TheKeywordWithoutARasterEndsTheRun) {
    const std::string script = work_ / "none.cmd";
    morvanta::test::WriteFileText(script, "REMOVESPECKLES\n3\n");
    EXPECT_NE(RunCommandFile(script), CommandFileCompleted);
}

TEST_F(FilterCommands, TheDialogRunsOnOkAndCancelLeavesTheRasterAsItWas) {
    OpenScan(work_ / "scan.bmp");
    {
        ScriptedUser user; // no answer: the dialog is cancelled
        EXPECT_EQ(Send(RemoveSpecklesCommand), 0);
    }
    // The cancelled dialog leaves the size at 0, the dot in place and the raster marked as saved.
    EXPECT_EQ(Speckle.SpeckleHoleSize, 0);
    EXPECT_EQ(Index(10, 10), Ink);
    EXPECT_EQ(Shell.DialogCancelled, 1);
    EXPECT_EQ(Startup.RasterSaved, 1);

    ScriptedUser user;
    std::string caption, label;
    // Starts as true, so the check below passes only if the dialog was really inspected and the
    // control found hidden.
    bool colourControlsShown = true;
    user.OnDialog("SPECKLE_HOLE")
        .Inspect([&](platform::ui::WindowHandle dialog) {
            caption = platform::ui::GetWindowText(dialog);
            label = platform::ui::GetDlgItemText(dialog, 110);
            colourControlsShown = platform::ui::IsWindowVisible(platform::ui::GetDlgItem(dialog, 2334));
        })
        .MoveTrackbar(2689, 2)
        .Press(platform::ui::IDOK);
    EXPECT_EQ(Send(RemoveSpecklesCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_EQ(caption, "Raster Speckle Setting");
    EXPECT_EQ(label, "Pixels Speckle Size");
    EXPECT_FALSE(colourControlsShown); // a 1-bit raster has no colours to choose
    // The trackbar position is taken as the size; 2 is just enough for the 2 x 2 speck.
    EXPECT_EQ(Speckle.SpeckleHoleSize, 2);
    EXPECT_TRUE(SpecksGone());
    EXPECT_TRUE(LargeInkKept());
    // Removing specks changes the raster, so it now counts as unsaved.
    EXPECT_EQ(Startup.RasterSaved, 0);
}

TEST_F(FilterCommands, SpecklesWithThePaperColourPickedTurnToHoles) {
    OpenScan(work_ / "scan.bmp");
    // Both the drawing colour and the active pixel colour are set to the paper index, as if the
    // user had picked paper. Specks of paper inside ink are holes, so the speckle command changes
    // its task.
    Colour.DrawColorIndex = 1; // the paper entry
    PixelAccess.ActiveColorIndex = 1;
    ScriptedUser user;
    std::string caption, label;
    user.OnDialog("SPECKLE_HOLE")
        .Inspect([&](platform::ui::WindowHandle dialog) {
            caption = platform::ui::GetWindowText(dialog);
            label = platform::ui::GetDlgItemText(dialog, 110);
        })
        .MoveTrackbar(2689, 3)
        .Press(platform::ui::IDOK);
    EXPECT_EQ(Send(RemoveSpecklesCommand), 0);
    EXPECT_EQ(caption, "Raster Hole Setting");
    EXPECT_EQ(label, "Pixels Hole Size");
    // The picked colour is dropped exactly once on the way to the hole filter.
    EXPECT_EQ(unpicks_, 1);
    EXPECT_EQ(Speckle.SpeckleMode, 0);
    // Size 3 covers the 2 x 2 hole, which is now ink.
    EXPECT_EQ(Index(45, 15), Ink);
    EXPECT_EQ(Index(10, 10), Ink); // specks untouched
}

} // namespace
