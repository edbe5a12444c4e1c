// Repeat blocks over a folder, the batch by directory and its options dialog.
#include "automation_fixture.h"

#include "platform/headless/scripted_user.h"
#include "shell/app/command_ids.h"
#include "shell/automation/directory_batch.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class DirectoryBatchTest : public AutomationTest {
  protected:
    void SetUp() override {
        AutomationTest::SetUp();
        source_ = work_ / "scans";
        target_ = work_ / "out";
        fs::create_directories(source_);
        fs::create_directories(target_);
    }

    void WriteBroken(const std::string& name) {
        morvanta::test::WriteFileText(source_ + "/" + name, "this is not a raster at all, only text");
    }

    // A Run > All that leaves one line in the drawing, as a vectorization would.
    void FakeRunAll() {
        RegisterCommandHandler(RunAllCommand, [this](platform::ui::WindowHandle) {
            sent_.push_back(RunAllCommand);
            SeekVectorWorkFileEnd();
            if (AppendVectorRecord(1, 1.0, 2.0, 30.0, 40.0, 1) != 0) return -1;
            FlushVectorWorkFile();
            return 0;
        });
    }

    std::string source_;
    std::string target_;
};

TEST_F(DirectoryBatchTest, RepeatRunsTheBodyOnceForEachRaster) {
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        WriteRasterFile(source_ + "/" + name, 24, 12, 1);
    morvanta::test::WriteFileText(source_ + "/notes.txt", "not a raster");
    fs::create_directories(source_ + "/sub.bmp");
    RegisterFileRasterCommands();
    // Folders with trailing blanks and Windows separators, a lower-case body and CR LF ends.
    std::string windowsTarget = target_;
    for (char& ch : windowsTarget)
        if (ch == '/') ch = '\\';
    const std::string text = "REPEATFORRASTERSINDIRECTORY\r\n" + source_ + "  \r\n" + windowsTarget +
                             "\r\nsaverastertifnon\r\nREPEATEND\r\nEXIT\r\n";
    EXPECT_EQ(Run(text), CommandFileCompleted);
    for (const char* name : {"a.tif", "b.tif", "c.tif"})
        EXPECT_TRUE(fs::exists(target_ + "/" + name)) << name;
    EXPECT_EQ(ScriptRunState.RepeatActive, 0);
    EXPECT_EQ(ScriptFlags.ScriptExitRequested, 1);
    EXPECT_FALSE(fs::exists(source_ + "/a.tif"));
}

TEST_F(DirectoryBatchTest, RepeatSkipsAFileThatDoesNotLoad) {
    WriteRasterFile(source_ + "/a.bmp", 24, 12, 1);
    WriteBroken("b.bmp");
    WriteRasterFile(source_ + "/c.bmp", 24, 12, 1);
    RegisterFileRasterCommands();
    const std::string text =
        "REPEATFORRASTERSINDIRECTORY\n" + source_ + "\n" + target_ + "\nSAVERASTERTIFNON\nREPEATEND\n";
    EXPECT_EQ(Run(text), CommandFileFailed);
    EXPECT_TRUE(fs::exists(target_ + "/a.tif"));
    EXPECT_FALSE(fs::exists(target_ + "/b.tif")) << "a's raster must not be saved under b's name";
    EXPECT_TRUE(fs::exists(target_ + "/c.tif"));
}

TEST_F(DirectoryBatchTest, RepeatSavesEachDrawingUnderItsRastersName) {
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
    const char* bodies[] = {"LOADRASTER\nx.bmp\n", "SAVEASRASTER\nx.bmp\n", "BATCHBYDIRECTORY\n",
                            "REPEATFORRASTERSINDIRECTORY\na\nb\n"};
    for (const char* body : bodies) {
        ScriptFlags = {};
        EXPECT_EQ(Run(head + body + "REPEATEND\nEXIT\n"), CommandFileFailed) << body;
        EXPECT_EQ(ScriptFlags.ScriptExitRequested, 0) << body;
    }
    EXPECT_EQ(Run("REPEATFORRASTERSINDIRECTORY\n" + work_ / "nowhere" + "\n" + target_ + "\nEXIT\n"),
              CommandFileFailed);
    fs::create_directories(work_ / "empty/sub");
    EXPECT_EQ(Run("REPEATFORRASTERSINDIRECTORY\n" + work_ / "empty" + "\n" + target_ + "\nEXIT\n"),
              CommandFileFailed);
}

TEST_F(DirectoryBatchTest, BatchConvertsEveryRasterAndSkipsABrokenOne) {
    for (const char* name : {"p1.bmp", "p2.bmp", "p4.tif", "p5.bmp"})
        WriteRasterFile(source_ + "/" + name, 32, 16, 1);
    WriteBroken("p3.bmp");
    FakeRunAll();
    RegisterFileVectorCommands();
    Startup.RasterSaved = 0; // the question takes its default answer while a command file runs
    const std::string text = "BATCHSETTINGS\n" + source_ + "\n" + target_ + "\n0 4 0 4 0 0 4 0 0 0 0 0\n" +
                             "BATCHBYDIRECTORY\nEXIT\n";
    EXPECT_EQ(Run(text), CommandFileFailed);
    for (const char* name : {"p1.dxf", "p2.dxf", "p4.dxf", "p5.dxf"}) {
        ASSERT_TRUE(fs::exists(target_ + "/" + name)) << name;
        EXPECT_NE(morvanta::test::ReadFileText(target_ + "/" + name).find("LINE"), std::string::npos) << name;
    }
    EXPECT_FALSE(fs::exists(target_ + "/p3.dxf"));
    EXPECT_EQ(sent_.size(), 4u);
    EXPECT_EQ(Batch.BatchRunning, 0);
    EXPECT_EQ(Shell.RasterOpen, 0);
    EXPECT_EQ(ScriptFlags.ScriptExitRequested, 1) << "the run goes on after the batch";
    EXPECT_FALSE(Logged("Batch Processing Completed")) << "no completion box while a command file runs";
}

TEST_F(DirectoryBatchTest, BatchWithoutItsFoldersSaysSo) {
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
    platform::headless::ScriptedUser user;
    BatchOptions.SpecklesOn = 1;
    ApplicationDefaults.BatchSourceDirectory = "in";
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

    user.OnDialog("BATCHDIRECTORIES").Press(2);
    EXPECT_FALSE(ShowBatchDirectoriesDialog(window_));
    EXPECT_EQ(Shell.DialogCancelled, 1);
}

} // namespace
