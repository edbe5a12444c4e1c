// Repeat blocks over a folder, the batch by directory and its options dialog.
#include "automation_fixture.h"

#include "core/settings/settings_file.h"
#include "pdf/pdf_export.h"
#include "platform/headless/scripted_user.h"
#include "platform/system/standard_error.h"
#include "shell/app/command_families.h"
#include "shell/app/command_ids.h"
#include "shell/automation/directory_batch.h"
#include "tests/pdf/pdf_test_support.h"
#include "tests/support/drawing_fixture.h"
#include "tests/vectorize/vectorize_fixture.h"
#include "vectorize/driver/raster_passes.h"
#include "vectorize/driver/state.h"
#include "vectorize/tracking/state.h"
#include "vectorize/thinning/thicken_lines.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Gives the tests a folder of scans to read and a folder to write into. The helpers make scans,
// broken files and PDFs for the first and count what lands in the second. FakeRunAll stands in for
// vectorization where a test is about files and order; other tests register the real commands and
// compare entity counts.
class DirectoryBatchTest : public AutomationTest {
  protected:
    // The base set-up runs first, since both folder names are built on work_.
    void SetUp() override {
        AutomationTest::SetUp();
        source_ = work_ / "scans";
        target_ = work_ / "out";
        fs::create_directories(source_);
        fs::create_directories(target_);
    }

    // Plain text under a raster's name: the file is picked up by its extension and then fails to
    // load, which is the case the skipping tests need.
    void WriteBroken(const std::string& name) {
        morvanta::test::WriteFileText(source_ + "/" + name, "this is not a raster at all, only text");
    }

    // A Run > All that leaves one line in the drawing, as a vectorization would.
    void FakeRunAll() {
        // Each call is noted in sent_, so a test can count how many files reached vectorization.
        // The seek puts the new record behind what the work file already holds, and the flush
        // comes before the handler reports success. A failed append returns -1.
        RegisterCommandHandler(RunAllCommand, [this](platform::ui::WindowHandle) {
            sent_.push_back(RunAllCommand);
            SeekVectorWorkFileEnd();
            if (AppendVectorRecord(1, 1.0, 2.0, 30.0, 40.0, 1) != 0) return -1;
            FlushVectorWorkFile();
            return 0;
        });
    }

    // A one-bit scan of a frame and two lines with specks of up to three pixels scattered over the
    // paper, as a dirty scanner leaves them.
    void WriteSpeckledScan(const std::string& path) {
        vectorize_test::MakeRaster(300, 200);
        vectorize_test::DrawLine(20, 20, 280, 20, 3);
        vectorize_test::DrawLine(280, 20, 280, 180, 3);
        vectorize_test::DrawLine(30, 170, 250, 60, 3);
        // Six columns by four rows of square specks with sides of 1, 2 or 3 pixels. For i = 8, x =
        // 40 + 2 * 40 = 120, y = 40 + 1 * 30 = 70 and size = 3, so ink fills 120..122 by 70..72;
        // the -1 is there because both corners are inked.
        for (int i = 0; i < 24; ++i) {
            const int x = 40 + (i % 6) * 40, y = 40 + (i / 6) * 30, size = 1 + i % 3;
            vectorize_test::FillInk(x, y, x + size - 1, y + size - 1);
        }
        EXPECT_EQ(morvanta::test::SaveAndCloseRaster(path, platform::system::FileNamePart(path)), 0);
    }

    // The same scan as a one-page PDF of our own writer.
    void WriteSpeckledPdf(const std::string& path) {
        // The bitmap stays in work_ after the PDF is written. The PDF page test copies it as the
        // scan with the same pixels, so this name must not change alone.
        const std::string bmp = work_ / "for_pdf.bmp";
        WriteSpeckledScan(bmp);
        // The open call below is given no file name; the raster is named through this global
        // record, which therefore has to be filled first.
        RasterDocumentNames.RasterFileName = bmp;
        RasterDocumentNames.RasterFileTitle = "for_pdf.bmp";
        RasterDocumentNames.RasterTypeTag = "BMP";
        ASSERT_EQ(OpenRasterDocument(window_, {}), DocumentOk);
        // The PDF writer takes its output path from VectorFile. The corners 0, 0, 299, 199 span
        // the whole 300 by 200 scan, both ends included.
        VectorFile.VectorFileName = path;
        ASSERT_EQ(pdf::WritePdfFile({}, 0, 0, 299, 199, 1, 0), 0);
        ASSERT_EQ(CloseRasterDocument(window_), DocumentOk);
        // Cleared so that a later save in the same test does not start out with the PDF's name.
        VectorFile.VectorFileName.clear();
    }

    // The entities of a DXF file's ENTITIES section, read pair by pair.
    static int CountEntities(const std::string& path) {
        // A DXF file is a run of line pairs, a group code and then its value. The lines are
        // trimmed first, because codes may be padded with blanks and lines may end in CR.
        std::istringstream in(morvanta::test::ReadFileText(path));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            const size_t first = line.find_first_not_of(' ');
            const size_t last = line.find_last_not_of(" \r");
            // A blank line is kept as an empty string. Dropping it would shift the pairs by one
            // line and turn values into codes. For a line holding just a CR, first is 0 and last
            // is npos, so the length wraps to 0 and the result is empty too.
            lines.push_back(first == std::string::npos ? std::string()
                                                       : line.substr(first, last - first + 1));
        }
        int count = 0;
        bool inEntities = false;
        // Steps by two to stay on group codes; the i + 1 bound leaves out a last line without a
        // partner.
        for (size_t i = 0; i + 1 < lines.size(); i += 2) {
            // Counting starts at the section's name and stops at its ENDSEC, so entities inside
            // the BLOCKS section are not counted.
            if (lines[i] == "2" && lines[i + 1] == "ENTITIES") inEntities = true;
            if (!inEntities || lines[i] != "0") continue;
            if (lines[i + 1] == "ENDSEC") break;
            // VERTEX and SEQEND belong to the POLYLINE before them. A polyline of three vertices
            // is five records but adds 1, which keeps the count comparable with ezdxf's modelspace
            // length.
            if (lines[i + 1] != "VERTEX" && lines[i + 1] != "SEQEND") ++count;
        }
        return count;
    }
    // True when the interpreter starts and the import succeeds. The tests use it to add a second
    // opinion on the counts and do without it elsewhere.
    static bool HaveEzdxf() {
        return morvanta::test::RunTool({"/usr/bin/python3", "-c", "import ezdxf"}) == 0;
    }
    // The path travels as an argument, not inside the script text, so brackets or blanks in a file
    // name need no quoting. Output without a leading number gives 0, which then shows up as a
    // mismatch in the caller.
    static int CountWithEzdxf(const std::string& path) {
        std::string output;
        const char* script = "import sys, ezdxf\nprint(len(ezdxf.readfile(sys.argv[1]).modelspace()))";
        EXPECT_EQ(morvanta::test::RunTool({"/usr/bin/python3", "-c", script, path}, &output), 0) << output;
        return std::atoi(output.c_str());
    }

    // Strokes one and two pixels thick and a bar with a one-pixel bump, for the passes that widen
    // and smooth lines.
    static void DrawThinScan() {
        // The bump at (80, 59) sits one pixel above the bar, whose top row is y = 60. Changing
        // these shapes can leave a pass nothing to do, which the thin-line test checks for.
        vectorize_test::MakeRaster(160, 100);
        vectorize_test::DrawLine(20, 20, 140, 20, 1);
        vectorize_test::DrawLine(20, 30, 20, 90, 2);
        vectorize_test::DrawLine(40, 40, 140, 85, 1);
        vectorize_test::FillInk(60, 60, 100, 70);
        vectorize_test::FillInk(80, 59, 80, 59);
    }
    // Row by row from y = 0, so pixel (x, y) is at y * Width() + x. Two grids are comparable by
    // position just when the rasters have the same width.
    static std::vector<bool> InkGrid() {
        std::vector<bool> grid;
        for (int y = 0; y < vectorize_test::Height(); ++y)
            for (int x = 0; x < vectorize_test::Width(); ++x)
                grid.push_back(vectorize_test::Ink(x, y));
        return grid;
    }

    // Kept as strings, without a trailing separator, because the tests join them with "/" and
    // paste them into command file text.
    std::string source_;
    std::string target_;
};

TEST_F(DirectoryBatchTest, RepeatRunsTheBodyOnceForEachRaster) {
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        WriteRasterFile(source_ + "/" + name, 24, 12, 1);
    // The text file and the folder with a raster's extension must both be passed over quietly: if
    // either counted as a failed raster, the run would not end as completed.
    morvanta::test::WriteFileText(source_ + "/notes.txt", "not a raster");
    fs::create_directories(source_ + "/sub.bmp");
    RegisterFileRasterCommands();
    // Folders with trailing blanks and Windows separators, a lower-case body and CR LF ends.
    std::string windowsTarget = target_;
    // The target is written the Windows way to check that a command file's separators are
    // converted before the folder is used.
    for (char& ch : windowsTarget)
        if (ch == '/') ch = '\\';
    // The source line ends in two blanks and the body command is in lower case. EXIT stands behind
    // the block, so its flag proves that the run went on after REPEATEND.
    const std::string text = "REPEATFORRASTERSINDIRECTORY\r\n" + source_ + "  \r\n" + windowsTarget +
                             "\r\nsaverastertifnon\r\nREPEATEND\r\nEXIT\r\n";
    EXPECT_EQ(Run(text), CommandFileCompleted);
    for (const char* name : {"a.tif", "b.tif", "c.tif"})
        EXPECT_TRUE(fs::exists(target_ + "/" + name)) << name;
    EXPECT_EQ(ScriptRunState.RepeatActive, 0);
    EXPECT_EQ(ScriptFlags.ScriptExitRequested, 1);
    // The result belongs in the target folder alone, even though the raster was loaded from the
    // source folder.
    EXPECT_FALSE(fs::exists(source_ + "/a.tif"));
}

TEST_F(DirectoryBatchTest, RepeatSkipsAFileThatDoesNotLoad) {
    WriteRasterFile(source_ + "/a.bmp", 24, 12, 1);
    WriteBroken("b.bmp");
    WriteRasterFile(source_ + "/c.bmp", 24, 12, 1);
    RegisterFileRasterCommands();
    // The broken file sits between two good ones, so the test sees both that the block goes on
    // after a failure and that nothing of a is still saved when b's turn comes.
    const std::string text =
        "REPEATFORRASTERSINDIRECTORY\n" + source_ + "\n" + target_ + "\nSAVERASTERTIFNON\nREPEATEND\n";
    // One file that does not load makes the whole run report failure, although a and c were
    // converted.
    EXPECT_EQ(Run(text), CommandFileFailed);
    EXPECT_TRUE(fs::exists(target_ + "/a.tif"));
    EXPECT_FALSE(fs::exists(target_ + "/b.tif")) << "a's raster must not be saved under b's name";
    EXPECT_TRUE(fs::exists(target_ + "/c.tif"));
}

TEST_F(DirectoryBatchTest, RepeatSavesEachDrawingUnderItsRastersName) {
    // Just the last extension may be replaced: plan.v1.bmp becomes plan.v1.dxf. Cutting at the
    // first dot would name both drawings plan.dxf, and the second would overwrite the first.
    for (const char* name : {"plan.v1.bmp", "plan.v2.bmp"})
        WriteRasterFile(source_ + "/" + name, 24, 12, 1);
    FakeRunAll();
    RegisterFileVectorCommands();
    const std::string text =
        "REPEATFORRASTERSINDIRECTORY\n" + source_ + "\n" + target_ + "\nRUNALL\nSAVEVECTORDXF\nREPEATEND\n";
    EXPECT_EQ(Run(text), CommandFileCompleted);
    EXPECT_TRUE(fs::exists(target_ + "/plan.v1.dxf"));
    EXPECT_TRUE(fs::exists(target_ + "/plan.v2.dxf"));
    EXPECT_EQ(sent_.size(), 2u);
}

TEST_F(DirectoryBatchTest, RepeatIntoItsOwnFolderNeverReplacesAnInput) {
    WriteRasterFile(source_ + "/a.bmp", 24, 12, 1);
    WriteRasterFile(source_ + "/b.tif", 24, 12, 1);
    // Source and target are the same folder here, so saving b.tif as a TIFF would land on the
    // input itself. The bytes are taken beforehand to show that the save is refused, not merely
    // repeated with the same picture.
    const auto before = morvanta::test::ReadFileBytes(source_ + "/b.tif");
    RegisterFileRasterCommands();
    const std::string text =
        "REPEATFORRASTERSINDIRECTORY\n" + source_ + "\n" + source_ + "\nSAVERASTERTIFNON\nREPEATEND\n";
    EXPECT_EQ(Run(text), CommandFileFailed);
    EXPECT_EQ(morvanta::test::ReadFileBytes(source_ + "/b.tif"), before);
}

TEST_F(DirectoryBatchTest, RepeatKeywordsOutOfPlaceEndTheRun) {
    WriteRasterFile(source_ + "/a.bmp", 24, 12, 1);
    const std::string head = "REPEATFORRASTERSINDIRECTORY\n" + source_ + "\n" + target_ + "\n";
    // Inside a block the loop supplies the file. Commands that name a file themselves, or that
    // start another pass over a folder, therefore end the run.
    const char* bodies[] = {"LOADRASTER\nx.bmp\n", "SAVEASRASTER\nx.bmp\n", "BATCHBYDIRECTORY\n",
                            "REPEATFORRASTERSINDIRECTORY\na\nb\n"};
    for (const char* body : bodies) {
        // Reset for each body, so that an exit flag left from an earlier run cannot be mistaken
        // for this one's.
        ScriptFlags = {};
        EXPECT_EQ(Run(head + body + "REPEATEND\nEXIT\n"), CommandFileFailed) << body;
        // The EXIT line behind REPEATEND must not be reached: the misplaced command ends the run
        // instead of being skipped.
        EXPECT_EQ(ScriptFlags.ScriptExitRequested, 0) << body;
    }
    // The / binds tighter than the +, so the folder is joined before the text is put together. A
    // source folder that does not exist fails the run.
    EXPECT_EQ(Run("REPEATFORRASTERSINDIRECTORY\n" + work_ / "nowhere" + "\n" + target_ + "\nEXIT\n"),
              CommandFileFailed);
    // A folder holding nothing but a subfolder has no raster to repeat over, and that counts as a
    // failure too, not as an empty success.
    fs::create_directories(work_ / "empty/sub");
    EXPECT_EQ(Run("REPEATFORRASTERSINDIRECTORY\n" + work_ / "empty" + "\n" + target_ + "\nEXIT\n"),
              CommandFileFailed);
}

TEST_F(DirectoryBatchTest, BatchConvertsEveryRasterAndSkipsABrokenOne) {
    // Four good rasters of two formats and one broken file, p3, which comes before p4 and p5 by
    // name.
    for (const char* name : {"p1.bmp", "p2.bmp", "p4.tif", "p5.bmp"})
        WriteRasterFile(source_ + "/" + name, 32, 16, 1);
    WriteBroken("p3.bmp");
    FakeRunAll();
    RegisterFileVectorCommands();
    Startup.RasterSaved = 0; // the question takes its default answer while a command file runs
    // The settings command reads the two folders and then one line of twelve numbers; the batch
    // that follows takes no arguments of its own.
    const std::string text = "BATCHSETTINGS\n" + source_ + "\n" + target_ + "\n0 4 0 4 0 0 4 0 0 0 0 0\n" +
                             "BATCHBYDIRECTORY\nEXIT\n";
    // The broken p3 turns the run's result to failed, while the checks below show that the other
    // four were still converted.
    EXPECT_EQ(Run(text), CommandFileFailed);
    for (const char* name : {"p1.dxf", "p2.dxf", "p4.dxf", "p5.dxf"}) {
        ASSERT_TRUE(fs::exists(target_ + "/" + name)) << name;
        // The faked vectorization adds one line record, so a drawing without a LINE was saved
        // without the run's result.
        EXPECT_NE(morvanta::test::ReadFileText(target_ + "/" + name).find("LINE"), std::string::npos) << name;
    }
    EXPECT_FALSE(fs::exists(target_ + "/p3.dxf"));
    // Four calls for five files: p3 must be dropped before vectorization, not after it.
    EXPECT_EQ(sent_.size(), 4u);
    // The batch has to leave the shell as it would be between files: its running flag cleared and
    // no raster open.
    EXPECT_EQ(Batch.BatchRunning, 0);
    EXPECT_EQ(Shell.RasterOpen, 0);
    EXPECT_EQ(ScriptFlags.ScriptExitRequested, 1) << "the run goes on after the batch";
    EXPECT_FALSE(Logged("Batch Processing Completed")) << "no completion box while a command file runs";
}

TEST_F(DirectoryBatchTest, BatchWithoutItsFoldersSaysSo) {
    // One folder is missing at a time while the other exists, so the logged message shows which of
    // the two checks stopped the batch.
    ApplicationDefaults.BatchSourceDirectory = work_ / "missing";
    ApplicationDefaults.BatchDestinationDirectory = target_;
    int failures = 0;
    RunBatchByDirectory(window_, {}, &failures);
    EXPECT_TRUE(Logged("Batch Source Directory Not Found"));
    EXPECT_EQ(failures, 1);
    ApplicationDefaults.BatchSourceDirectory = source_;
    ApplicationDefaults.BatchDestinationDirectory = work_ / "missing";
    RunBatchByDirectory(window_, {}, &failures);
    EXPECT_TRUE(Logged("Batch Destination Directory Not Found"));
}

TEST_F(DirectoryBatchTest, OptionsDialogStoresWhatTheUserChanges) {
    // The answers are queued before the dialog is opened, because ShowBatchDirectoriesDialog
    // returns only once the user has pressed a button.
    platform::headless::ScriptedUser user;
    BatchOptions.SpecklesOn = 1;
    ApplicationDefaults.BatchSourceDirectory = "in";
    // Inspect comes first and sees the dialog as filled from the stored options. The clicks then
    // toggle: speckles start at 1 and end at 0, the threshold ends at 1 with the typed limit of
    // 180. Press(1) accepts, and only then are the values compared.
    user.OnDialog("BATCHDIRECTORIES")
        .Inspect([](platform::ui::WindowHandle d) {
            EXPECT_EQ(platform::ui::IsDlgButtonChecked(d, 2380), 1u);
            EXPECT_EQ(platform::ui::GetDlgItemText(d, 1002), "in");
        })
        .Click(2380)
        .Click(2381)
        .Type(1007, "180")
        .Type(1002, source_)
        .Type(1003, target_)
        .Click(2793)
        .Press(1);
    EXPECT_TRUE(ShowBatchDirectoriesDialog(window_));
    EXPECT_EQ(BatchOptions.SpecklesOn, 0);
    EXPECT_EQ(BatchOptions.ThresholdOn, 1);
    EXPECT_EQ(BatchOptions.ThresholdLimit, 180);
    EXPECT_EQ(BatchOptions.PdfLoadRaster, 1);
    EXPECT_EQ(ApplicationDefaults.BatchSourceDirectory, source_);
    EXPECT_EQ(ApplicationDefaults.BatchDestinationDirectory, target_);

    // The same dialog left by its other button returns false and raises the shell's cancelled
    // flag, by which a caller can tell it from an accepted one.
    user.OnDialog("BATCHDIRECTORIES").Press(2);
    EXPECT_FALSE(ShowBatchDirectoriesDialog(window_));
    EXPECT_EQ(Shell.DialogCancelled, 1);
}

TEST_F(DirectoryBatchTest, SpeckleRemovalInTheBatchRemovesTheSpecks) {
    WriteSpeckledScan(source_ + "/plan.bmp");
    // The real commands are needed here, as the test compares what vectorization makes of the same
    // scan with and without its specks.
    RegisterAllCommandFamilies();
    VectorizationSettings = BuiltInSettings(Preset::Architectural);
    VectorizationType.Architectural = 1;
    ApplicationDefaults.BatchSourceDirectory = source_;
    ApplicationDefaults.BatchDestinationDirectory = target_;
    platform::headless::ScriptedUser user; // the Batch menu's run: somebody is there
    // Converts the scan once and returns its entity count. The options are rebuilt on each call,
    // so the two runs differ in the speckle switch and nothing else.
    auto batch = [&](int speckles) {
        BatchOptions = {};
        BatchOptions.SpecklesOn = speckles;
        BatchOptions.SpeckleSize = 4;
        // Starts at -1, a value the check rejects, so a batch that never reports its failures
        // cannot pass as one without any.
        int failures = -1;
        RunBatchByDirectory(window_, {}, &failures);
        EXPECT_EQ(failures, 0);
        const std::string dxf = target_ + "/plan.dxf";
        EXPECT_TRUE(fs::exists(dxf));
        const int count = CountEntities(dxf);
        if (HaveEzdxf()) {
            EXPECT_EQ(CountWithEzdxf(dxf), count);
        }
        // Removed so that the next call's existence check speaks of its own drawing.
        fs::remove(dxf);
        return count;
    };
    const int dirty = batch(0);
    const int cleaned = batch(1);
    // The lower bound matters as much as the comparison: a cleaning that wiped out the frame and
    // lines as well would also give fewer entities.
    EXPECT_GT(cleaned, 0);
    EXPECT_LT(cleaned, dirty) << "the specks were vectorized as entities of their own";
    EXPECT_TRUE(user.OpenedDialogs().empty()) << "no results notice after each file of a batch";
    EXPECT_TRUE(Logged("Batch Processing Completed"));
    EXPECT_EQ(RunCommands.BatchRunning, 0);
}

// The batch's Thicken Lines and Smooth leave the raster the run vectorizes exactly as the passes of
// the menu items leave it, over the whole sheet; the scan on disk is not changed.
TEST_F(DirectoryBatchTest, ThickenLinesAndSmoothCleanTheRasterTheRunSees) {
    // One way of cleaning, given twice: choose switches it on in the batch's options, passes calls
    // the same work directly on the open raster to get the expected picture.
    struct Case {
        const char* name;
        void (*choose)(BatchOptionsRecord&);
        void (*passes)();
    };
    const Case cases[] = {
        {"Thicken Lines", [](BatchOptionsRecord& b) { b.ThickenLinesOn = 1; }, [] { ThickenThinLines({}); }},
        {"Smooth", [](BatchOptionsRecord& b) { b.SmoothOn = 1; }, [] { EXPECT_EQ(SmoothRasterLines({}), 0); }},
        {"both, thickening first",
         [](BatchOptionsRecord& b) { b.ThickenLinesOn = 1, b.SmoothOn = 1; },
         [] {
             // The order is part of what is tested, since smoothing works on the lines as
             // thickening leaves them.
             ThickenThinLines({});
             EXPECT_EQ(SmoothRasterLines({}), 0);
         }},
    };
    RegisterFileVectorCommands();
    std::vector<bool> seen;
    // Takes a copy of the ink at the moment vectorization would start, which is after the batch's
    // clean-up. The record added afterwards gives the batch a drawing to save.
    RegisterCommandHandler(RunAllCommand, [&](platform::ui::WindowHandle) {
        seen = InkGrid();
        SeekVectorWorkFileEnd();
        if (AppendVectorRecord(1, 1.0, 2.0, 30.0, 40.0, 1) != 0) return -1;
        FlushVectorWorkFile();
        return 0;
    });
    ApplicationDefaults.BatchSourceDirectory = source_;
    ApplicationDefaults.BatchDestinationDirectory = target_;
    // Set so that the batch asks nobody and shows no completion box; no scripted user is present
    // in this test. Put back to 0 at the end.
    Shell.CommandFileRunning = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawThinScan();
        const std::vector<bool> drawn = InkGrid();
        c.passes();
        const std::vector<bool> expected = InkGrid();
        // Without this guard a pass that did nothing would let the test succeed even if the batch
        // skipped the step.
        ASSERT_NE(expected, drawn) << "the pass changes the scan";
        // The raster still carries the passes' changes. It is reset and drawn anew, so that the
        // file on disk holds the untouched scan and the batch has to do the cleaning itself.
        vectorize_test::ResetRasterState();
        DrawThinScan();
        ASSERT_EQ(morvanta::test::SaveAndCloseRaster(source_ + "/thin.bmp", "thin.bmp"), 0);
        const auto before = morvanta::test::ReadFileBytes(source_ + "/thin.bmp");
        // The drawing and the captured grid of the previous case are dropped; otherwise they could
        // satisfy the checks below without a new run.
        fs::remove(target_ + "/thin.dxf");
        seen.clear();
        BatchOptions = {};
        c.choose(BatchOptions);
        int failures = -1;
        RunBatchByDirectory(window_, {}, &failures);
        EXPECT_EQ(failures, 0);
        EXPECT_TRUE(fs::exists(target_ + "/thin.dxf"));
        EXPECT_TRUE(seen == expected) << "the run saw another raster than the passes give";
        // The clean-up works on the raster in memory; writing it back would change the user's
        // scan.
        EXPECT_EQ(morvanta::test::ReadFileBytes(source_ + "/thin.bmp"), before);
    }
    Shell.CommandFileRunning = 0;
}

TEST_F(DirectoryBatchTest, EveryChosenCleanUpStepRunsBeforeTheFileIsVectorized) {
    struct Case {
        const char* step; // empty: nothing that cannot run is chosen
        int bits;
        void (*choose)(BatchOptionsRecord&);
    };
    // The rows with 8 bits give the threshold grey values to split, once at 128 and once at the
    // top value 255. The 1-bit row with a threshold checks that a sheet which is already black and
    // white is accepted as well.
    const Case cases[] = {
        {"", 1, [](BatchOptionsRecord& b) { b.ColourLayersOn = 1; }},
        {"", 8, [](BatchOptionsRecord& b) { b.ThresholdOn = 1, b.ThresholdLimit = 128; }},
        {"", 8, [](BatchOptionsRecord& b) { b.ThresholdOn = 1, b.ThresholdLimit = 255; }},
        {"", 1, [](BatchOptionsRecord& b) { b.ThresholdOn = 1, b.ThresholdLimit = 128; }},
        {"", 1, [](BatchOptionsRecord& b) { b.ThickenPixelsOn = 1, b.ThickenProximity = 9; }},
        {"", 1, [](BatchOptionsRecord& b) { b.ThickenPixelsOn = 1, b.ThickenProximity = 4; }},
        {"", 1, [](BatchOptionsRecord& b) { b.SpecklesOn = 1, b.SpeckleSize = 40; }},
        {"", 1, [](BatchOptionsRecord& b) { b.HolesOn = 1, b.HoleSize = 3; }},
        {"", 1, [](BatchOptionsRecord& b) { b.ThickenLinesOn = 1, b.SmoothOn = 1; }},
    };
    FakeRunAll();
    RegisterFileVectorCommands();
    ApplicationDefaults.BatchSourceDirectory = source_;
    ApplicationDefaults.BatchDestinationDirectory = target_;
    Shell.CommandFileRunning = 1;
    for (const Case& c : cases) {
        const bool fails = c.step[0] != 0;
        // The folder is emptied for every row, so the batch finds exactly one file and the counts
        // below can be exact.
        fs::remove_all(source_);
        fs::create_directories(source_);
        WriteRasterFile(source_ + "/scan.bmp", 24, 12, c.bits);
        const auto before = morvanta::test::ReadFileBytes(source_ + "/scan.bmp");
        fs::remove(target_ + "/scan.dxf");
        sent_.clear();
        BatchOptions = {};
        c.choose(BatchOptions);
        int failures = -1;
        // Capturing starts right before the batch and is read right after it, so what is kept in
        // said belongs to this row's run.
        testing::internal::CaptureStderr();
        RunBatchByDirectory(window_, {}, &failures);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(failures, fails ? 1 : 0) << c.step;
        EXPECT_EQ(fs::exists(target_ + "/scan.dxf"), !fails) << c.step;
        // One call means the file was vectorized once, after its clean-up, and not once more for
        // the chosen step.
        EXPECT_EQ(sent_.size(), fails ? 0u : 1u) << "no vectorization of a raster not cleaned as chosen";
        if (fails) {
            EXPECT_NE(said.find(std::string("scan.bmp: ") + c.step + " is not available"), std::string::npos)
                << said;
        }
        EXPECT_EQ(morvanta::test::ReadFileBytes(source_ + "/scan.bmp"), before) << c.step;
    }
    Shell.CommandFileRunning = 0;

    // From a command file the colour layers of a 1-bit sheet are its one ink colour.
    fs::remove_all(source_);
    fs::create_directories(source_);
    WriteRasterFile(source_ + "/scan.bmp", 24, 12, 1);
    // The extended settings command carries fourteen numbers where the plain one carries twelve.
    // The batch then runs from the command file with the options these set.
    const std::string text = "BATCHSETTINGSEXTENDED\n" + source_ + "\n" + target_ +
                             "\n0 127 0 4 0 4 0 0 4 0 1 0 0 0\nBATCHBYDIRECTORY\nEXIT\n";
    // Zeroed first, so the -1 checked below must come from this run.
    RunDriver.ColourLayerTable.fill(0);
    EXPECT_EQ(Run(text), CommandFileCompleted);
    EXPECT_EQ(VectorizeBuffers.ColourSelectOn, 1);
    // The entry set to -1 is the chosen one. With a single ink colour the first entry is set and
    // the next stays 0.
    EXPECT_EQ(RunDriver.ColourLayerTable[0], -1);
    EXPECT_EQ(RunDriver.ColourLayerTable[1], 0);
}

} // namespace

namespace {

// A PDF page's image is the raster of a command file's load and, vectorized, of a batch's PDF
// page; a batch that asks only for the page's vectors writes nothing and says why.
TEST_F(DirectoryBatchTest, APdfPageIsTheRasterOfACommandFileAndOfTheBatch) {
    const std::string pdf = work_ / "plan.pdf";
    WriteSpeckledPdf(pdf);
    // The folder gets the PDF and the very bitmap it was written from, under two names. Both
    // therefore hold the same pixels, and their drawings can be checked against one count.
    fs::copy_file(pdf, source_ + "/sheet.pdf");
    const std::string bmp = source_ + "/scan.bmp";
    fs::copy_file(work_ / "for_pdf.bmp", bmp);
    // The fixture's handlers are cleared before the full set is registered, so RUNALL does the
    // real vectorization.
    ClearCommandHandlers();
    RegisterAllCommandFamilies();
    VectorizationSettings = BuiltInSettings(Preset::Architectural);
    VectorizationType.Architectural = 1;

    EXPECT_EQ(Run("LOADRASTER\n" + pdf + "\nRUNALL\nSAVEVECTORDXF\n"), CommandFileCompleted)
        << morvanta::test::MessageBoxText();
    // The script names no output, so the drawing takes the loaded file's folder and stem: plan.pdf
    // gives plan.dxf beside it.
    const std::string fromScript = work_ / "plan.dxf";
    ASSERT_TRUE(fs::exists(fromScript));
    // This count from the command file is the yardstick for both drawings of the batch further
    // down.
    const int count = CountEntities(fromScript);
    EXPECT_GT(count, 0);
    if (HaveEzdxf()) {
        EXPECT_EQ(CountWithEzdxf(fromScript), count);
    }

    ApplicationDefaults.BatchSourceDirectory = source_;
    ApplicationDefaults.BatchDestinationDirectory = target_;
    Shell.CommandFileRunning = 1;
    BatchOptions = {};
    BatchOptions.PdfVectorizeRaster = 1;
    int failures = -1;
    RunBatchByDirectory(window_, {}, &failures);
    EXPECT_EQ(failures, 0) << morvanta::test::MessageBoxText();
    // A page's drawing is named after the PDF's stem, the page number and the page count, even
    // when there is just one page.
    const std::string page = target_ + "/sheet[page1 of 1].dxf";
    ASSERT_TRUE(fs::exists(page));
    // The page and the scan it was written from are the same pixels: the same drawing.
    EXPECT_EQ(CountEntities(page), count);
    EXPECT_EQ(CountEntities(target_ + "/scan.dxf"), count);
    EXPECT_FALSE(fs::exists(target_ + "/sheet[page1 of 1].tif")) << "the raster was only vectorized";

    // Both drawings of the first batch are removed, so the last checks show what the second batch
    // wrote by itself.
    fs::remove(page);
    fs::remove(target_ + "/scan.dxf");
    BatchOptions = {};
    // Asks for the page's vectors alone. The page is one image and has none, so it must count as a
    // failure with a message.
    BatchOptions.PdfLoadVectors = 1;
    {
        // The capture lives as long as this block, so the text has to be read before the brace
        // closes.
        const platform::system::StandardErrorCapture said;
        RunBatchByDirectory(window_, {}, &failures);
        EXPECT_NE(said.Text().find("sheet.pdf page 1 holds nothing the options keep"), std::string::npos)
            << said.Text();
    }
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(fs::exists(page));
    // The scan behind the failing options is still converted: one page without content does not
    // stop the batch.
    EXPECT_TRUE(fs::exists(target_ + "/scan.dxf"));
}

// A drawing set of three pages: a drawing, a scan (a 1-bit image, black on its left half) and a
// drawing with a title.
std::string ThreePagePdf() {
    std::string scan;
    // One row is 400 pixels of 1 bit, that is 50 bytes. The first 25 are zero, black in
    // DeviceGray, and the other 25 are 0xFF, white; 200 rows make 10000 bytes. The count form of
    // the string is needed because a literal would end at its first zero byte.
    for (int row = 0; row < 200; ++row)
        scan += std::string(25, '\0') + std::string(25, '\xFF');
    // Objects are numbered by their place in this list, starting at 1, and the references rely on
    // it: the page in place 4 points to content 7 and image 8. An object inserted in the middle
    // shifts the numbers behind it, so the references must be changed with it.
    return pdf_test::AssemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 7 0 R /Resources << /XObject << /Im1 8 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 9 0 R /Resources << /Font << /F1 10 0 R >> >> >>",
        pdf_test::Stream("", "1 w 10 10 m 190 10 l S 10 90 m 190 90 l S"),
        pdf_test::Stream("", "q 200 0 0 100 0 0 cm /Im1 Do Q"),
        pdf_test::Stream("/Type /XObject /Subtype /Image /Width 400 /Height 200 /ColorSpace /DeviceGray /BitsPerComponent 1",
                         scan),
        pdf_test::Stream("", "1 w 20 50 m 180 50 l S BT /F1 12 Tf 30 70 Td (PLAN) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

// Convert all Pages: one drawing a page in the destination folder, named after the page, and the
// scan page's raster saved beside its drawing and linked from it.
TEST_F(DirectoryBatchTest, EveryPageOfAPdfBecomesItsOwnDrawingWithItsRasterBeside) {
    morvanta::test::WriteFileText(source_ + "/plan.pdf", ThreePagePdf());
    ClearCommandHandlers();
    RegisterAllCommandFamilies();
    // The main window runs what the writers send it (the R14 writer's raster save).
    const platform::ui::WindowHandle main = morvanta::test::CreateShellTestWindow(
        "PdfBatchMain", [](platform::ui::WindowHandle w, unsigned message, platform::ui::WPARAM wParam,
                           platform::ui::LPARAM) -> platform::ui::LRESULT {
            if (message == platform::ui::WM_COMMAND) (void)DispatchCommand(w, int(platform::ui::LoWord(wParam)));
            return 0;
        });
    ApplicationDefaults.BatchSourceDirectory = source_;
    ApplicationDefaults.BatchDestinationDirectory = target_;
    // Kept in the test's work folder, so that text files from the run stay out of the two folders
    // being checked.
    ApplicationDefaults.OcrTextFilePath = work_ / "ocrtemp.txt";
    Shell.CommandFileRunning = 1;
    BatchOptions = {};
    // Three switches together: take each page, keep its raster if it has one, and keep its vectors
    // if it has some.
    BatchOptions.PdfConvertAllPages = 1;
    BatchOptions.PdfLoadRaster = 1;
    BatchOptions.PdfLoadVectors = 1;
    int failures = -1;
    {
        const platform::system::StandardErrorCapture said;
        RunBatchByDirectory(main, {}, &failures);
        EXPECT_EQ(failures, 0) << morvanta::test::MessageBoxText() << said.Text();
    }
    for (int page = 1; page <= 3; ++page)
        EXPECT_TRUE(fs::exists(target_ + "/plan[page" + std::to_string(page) + " of 3].dxf")) << page;
    // Pages 1 and 3 hold no image, so no raster file may appear for them.
    EXPECT_FALSE(fs::exists(target_ + "/plan[page1 of 3].tif"));
    EXPECT_FALSE(fs::exists(target_ + "/plan[page3 of 3].tif"));
    const std::string tif = target_ + "/plan[page2 of 3].tif";
    ASSERT_TRUE(fs::exists(tif));
    if (morvanta::test::HaveTool("tiffinfo")) {
        std::string info;
        EXPECT_EQ(morvanta::test::RunTool({"tiffinfo", tif}, &info), 0);
        // The saved raster has the image's own 400 by 200 pixels, not the page's size of 200 by
        // 100 units.
        EXPECT_NE(info.find("Image Width: 400 Image Length: 200"), std::string::npos) << info;
        EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
    }
    // The scan page's drawing is its raster alone, linked by its name; the others are their lines.
    const std::string scanPage = morvanta::test::ReadFileText(target_ + "/plan[page2 of 3].dxf");
    EXPECT_NE(scanPage.find("IMAGEDEF"), std::string::npos);
    EXPECT_NE(scanPage.find("plan[page2 of 3].tif"), std::string::npos);
    // Page 1 strokes two lines and gives two entities. For page 3 a lower bound is used, since the
    // title may become more than one entity.
    EXPECT_EQ(CountEntities(target_ + "/plan[page1 of 3].dxf"), 2);
    EXPECT_GE(CountEntities(target_ + "/plan[page3 of 3].dxf"), 2) << "a line and the title";
    if (HaveEzdxf()) {
        EXPECT_EQ(CountWithEzdxf(target_ + "/plan[page1 of 3].dxf"), 2);
        EXPECT_EQ(CountWithEzdxf(target_ + "/plan[page2 of 3].dxf"), 1) << "the raster's IMAGE";
    }
    EXPECT_EQ(Shell.RasterOpen, 0);
    morvanta::test::CloseShellTestWindow(main, "PdfBatchMain");
    // The window made for this test is gone by now, so the shell's handle is pointed back at the
    // fixture's window.
    Shell.MainWindowHandle = window_;
}

} // namespace

namespace {

// The Batch menu's run, whose dialog turns the attached raster on: the drawing links its scan
// from a copy in the target folder, and the scan in the source folder keeps its bytes.
TEST_F(DirectoryBatchTest, BatchMenuAttachesTheRasterWithoutRewritingTheScan) {
    // A name with two dots, so the copy and the drawing also have to keep the whole stem plan.v1.
    WriteSpeckledScan(source_ + "/plan.v1.bmp");
    const auto scanBytes = morvanta::test::ReadFileBytes(source_ + "/plan.v1.bmp");
    ClearCommandHandlers();
    RegisterAllCommandFamilies();
    VectorizationSettings = BuiltInSettings(Preset::Architectural);
    VectorizationType.Architectural = 1;
    const platform::ui::WindowHandle main = morvanta::test::CreateShellTestWindow(
        "AttachBatchMain", [](platform::ui::WindowHandle w, unsigned message, platform::ui::WPARAM wParam,
                              platform::ui::LPARAM) -> platform::ui::LRESULT {
            if (message == platform::ui::WM_COMMAND) (void)DispatchCommand(w, int(platform::ui::LoWord(wParam)));
            return 0;
        });
    ApplicationDefaults.BatchSourceDirectory = source_;
    ApplicationDefaults.BatchDestinationDirectory = target_;
    // The drawing is saved in the R14 type, and the check at the end looks for the scan's path in
    // its text.
    VectorFile.VectorSaveType = kVectorSaveDxfR14;
    platform::headless::ScriptedUser user;
    // The dialog is accepted as it opens; nothing is clicked, so the options used are the dialog's
    // own.
    user.OnDialog("BATCHDIRECTORIES").Press(1);
    int result = -1;
    // The command goes through the dispatcher with the new window, as a menu choice does, and so
    // passes the dialog first. A direct call of RunBatchByDirectory would leave the dialog out.
    ASSERT_TRUE(DispatchCommand(main, BatchByDirectoryCommand, &result));
    EXPECT_TRUE(morvanta::test::ReadFileBytes(source_ + "/plan.v1.bmp") == scanBytes) << "the scan was rewritten";
    // Exactly one entry may remain in the source folder: no copy, drawing or temporary file beside
    // the scan.
    EXPECT_EQ(std::distance(fs::directory_iterator(source_), fs::directory_iterator()), 1)
        << "the batch wrote into its source folder";
    const std::string drawing = target_ + "/plan.v1.dxf";
    ASSERT_TRUE(fs::exists(drawing));
    EXPECT_TRUE(fs::exists(target_ + "/plan.v1.bmp"));
    // The link holds the full path of the copy in the target folder, so a link to the original
    // scan would fail here.
    EXPECT_NE(morvanta::test::ReadFileText(drawing).find(target_ + "/plan.v1.bmp"), std::string::npos);
    morvanta::test::CloseShellTestWindow(main, "AttachBatchMain");
    Shell.MainWindowHandle = window_;
}

} // namespace
