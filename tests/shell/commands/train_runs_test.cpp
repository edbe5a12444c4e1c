// The Train commands that work on a recognition run: Test Neural Net recognises with the training
// net alone and puts every setting back; OCR > Training Set turns the run's characters into shapes
// sampled as recognition samples them.
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/settings_file.h"
#include "core/settings/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/headless/scripted_user.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "recognition/nets/neural_net.h"
#include "recognition/nets/state.h"
#include "recognition/ocr/recognition.h"
#include "recognition/ocr/state.h"
#include "recognition/training/state.h"
#include "recognition/training/training_set.h"
#include "recognition/text_strings/text_strings.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/state.h"
#include "shell/commands/run_commands.h"
#include "shell/commands/train_commands.h"
#include "tests/recognition/ocr/ocr_fixture.h"
#include "tests/support/test_support.h"
#include "tests/vectorize/vectorize_fixture.h"
#include "vectorize/driver/state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// Drives commands by id through the real command table and judges them by what they leave in the
// shared globals: settings, nets, the text table, the raster and the message box log. SetUp points
// the file paths at a temporary directory and registers the run and train handlers. A test that
// recognises something first draws a label, then installs a training net with a fixed answer, then
// sends the command, so the expected text depends on the characters found and not on how well a
// net reads them.
class TrainRuns : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        // The trailing slash matters, because the paths below are made by plain string
        // concatenation.
        Shell.WorkDirectory = dir.Path().string() + "/";
        Shell.UndoDirectory = Shell.WorkDirectory + "tmp/";
        std::filesystem::create_directories(Shell.UndoDirectory);
        ApplicationDefaults.VectorWorkFilePath = Shell.WorkDirectory + "VECTFILE.DAT";
        ApplicationDefaults.OcrTextFilePath = Shell.WorkDirectory + "OCRTEMP.TXT";
        ApplicationDefaults.VectResultsOff = 1;
        VectorizationSettings = BuiltInSettings(Preset::Architectural);
        ClearCommandHandlers();
        RegisterRunCommands();
        RegisterTrainCommands();
        platform::ui::ClearMessageBoxLog();
    }
    void TearDown() override {
        // The work file lies under `dir`, a member that is destroyed only after TearDown, so the
        // file is closed while its directory still exists.
        CloseVectorWorkFile(true);
        ClearCommandHandlers();
        CleanStateTest::TearDown();
    }
    static int Send(int id) {
        // Starts at 1, which no test here expects, so a handler that leaves the result alone
        // cannot pass for success (0) or refusal (-1).
        int result = 1;
        EXPECT_TRUE(DispatchCommand({}, id, &result)) << id;
        return result;
    }
    static void OpenLabel(const std::string& text) {
        vectorize_test::MakeRaster(700, 200);
        ocr_test::DrawLabel({text, "Liberation Sans", 3.5, 60, 120});
        // The label is drawn straight into memory, so the flag the commands check for an open
        // raster is set by hand.
        Shell.RasterOpen = 1;
    }
    // A copy of stride times height bytes, so a comparison covers any row padding as well as the
    // visible pixels.
    static std::vector<uint8_t> Pixels() {
        const size_t bytes = size_t(WorkingRaster.RasterStride) * size_t(vectorize_test::Height());
        return {WorkingRaster.RasterBits, WorkingRaster.RasterBits + bytes};
    }
    // A training net that answers `c` for every grid, sure of it.
    static void TrainingNetAnswering(uint8_t c) {
        NeuralNet& net = TrainingNet();
        CreateNeuralNetSeeded(net, 192, 8, 1, 5);
        net.OutputChars[1] = c;
        // Set after the net is created, and at the same index as the character. A bias this large
        // outweighs the seeded weights, which keeps the answer independent of the grid.
        net.Output[1].Bias = -40.0;
        Nets.TrainingNetLoaded = 1;
    }
    // Joins the readable strings with nothing between them, so a space in the result was stored
    // inside a string: two separate strings "QQQQ" and "QQ" would give "QQQQQQ".
    static std::string AllText() {
        std::string all;
        for (int i = 0; i <= TextStrings.TextStringLast; ++i) {
            std::string text;
            TextFontRecord font;
            if (ReadTextString(i, &text, &font)) all += text;
        }
        return all;
    }
    morvanta::test::TempDir dir;
};

TEST_F(TrainRuns, TestNeuralNetReadsWithTheTrainingNetAloneAndPutsTheSettingsBack) {
    OpenLabel("DOOR 25");
    TrainingNetAnswering('Q');
    // The two switches get different values, so setting both alike or swapping them would show up
    // in the checks after the run.
    ApplicationDefaults.OcrStandardSetOn = 1;
    ApplicationDefaults.OcrUserSetOn = 0;
    const std::vector<uint8_t> before = Pixels();
    EXPECT_EQ(Send(TestNeuralNetCommand), 0);
    // The standard nets were never asked for (none is there: that would have been a message).
    for (const auto& box : platform::ui::MessageBoxLog()) ADD_FAILURE() << box.caption << ": " << box.text;
    EXPECT_EQ(Nets.StandardNetsLoaded, 0);
    const std::string text = AllText();
    ASSERT_FALSE(text.empty());
    // Every character as the training net read it, with the label's space between its words.
    EXPECT_EQ(text, "QQQQ QQ");
    EXPECT_EQ(VectorStore.VectorRecordCount, 0) << "an OCR-only run";
    EXPECT_EQ(Pixels(), before);
    EXPECT_EQ(ApplicationDefaults.OcrStandardSetOn, 1);
    EXPECT_EQ(ApplicationDefaults.OcrUserSetOn, 0);
    EXPECT_EQ(Nets.TestTrainingNet, 0);
    EXPECT_EQ(RunCommands.OcrOnlyRun, 0);
}

TEST_F(TrainRuns, OcrToTrainingSetAddsTheRunsCharactersAsTheyWereSampled) {
    OpenLabel("HEAT 47");
    TrainingNetAnswering('K');
    ASSERT_EQ(Send(TestNeuralNetCommand), 0);
    // The run's characters fill an inclusive range of objects. "HEAT 47" gives 4 + 2 = 6, as the
    // space makes no object.
    const int first = Ocr.FirstRunObject, last = TextStrings.RasterObjectLast;
    ASSERT_EQ(last - first + 1, 6);
    // One character read as "." never becomes a shape.
    Ocr.Characters[size_t(first + 2)].Char = '.';
    // One shape is already in the set, at index 1, to show that the command appends and does not
    // replace.
    TrainingSetRecords& set = CurrentTrainingSet();
    TrainingShape kept;
    kept.Char = 'Z';
    kept.Cells[5] = 1;
    ASSERT_EQ(AppendTrainingShape(set, kept), 1);
    const std::vector<uint8_t> before = Pixels();
    // A small, recognisable view rectangle, so that a command that changes it while sampling must
    // put it back to pass.
    const platform::gdi::Rect view{10, 10, 50, 50};
    PixelAccess.ViewRect = view;
    EXPECT_EQ(Send(OcrTrainingSetCommand), 0);
    EXPECT_EQ(Status.MessageText, "OCR added to Training Set");
    // The kept shape plus six characters less the "." makes 1 + 6 - 1 = 6, so the new shapes stand
    // at 2 to 6.
    ASSERT_EQ(set.Count, 6);
    EXPECT_EQ(set.Shapes[1].Char, 'Z');
    for (int i = 2; i <= 6; ++i) {
        EXPECT_EQ(set.Shapes[size_t(i)].Char, 'K') << i;
        EXPECT_GT(set.Shapes[size_t(i)].InkCells(), 20) << i;
    }
    EXPECT_EQ(Pixels(), before);
    EXPECT_EQ(PixelAccess.ViewRect.left, view.left);
    EXPECT_EQ(PixelAccess.ViewRect.bottom, view.bottom);
    EXPECT_EQ(TextStrings.RasterObjectLast, last);
    // A shape from the table is the grid recognition samples from the same points: adding the
    // first object again gives the same cells.
    const TrainingShape firstShape = set.Shapes[2];
    EXPECT_EQ(Send(OcrTrainingSetCommand), 0);
    // With six shapes present the second pass starts at index 7, again with the run's first
    // object; a repeated shape is added, not dropped.
    EXPECT_TRUE(set.Shapes[7].SameCells(firstShape));
}

TEST_F(TrainRuns, OcrToTrainingSetNeedsASetAndARaster) {
    // Each row takes away one requirement, so its message can have only one cause. The Test Neural
    // Net row has both set and raster and lacks just the net.
    struct Case {
        int id;
        bool set, raster;
        const char* caption;
        const char* text;
    };
    const Case cases[] = {
        {OcrTrainingSetCommand, false, true, "Training Set Error", "No Training Set Loaded"},
        {OcrTrainingSetCommand, true, false, "Raster Error", "No Raster File Loaded"},
        {PickTrainingSetCommand, false, true, "Training Set Error", "No Training Set Loaded"},
        {PickTrainingSetCommand, true, false, "Raster Error", "No Raster File Loaded"},
        {TestNeuralNetCommand, true, true, "Net Error", "No Neural Net Loaded"},
    };
    for (const Case& c : cases) {
        // Only the count is changed, with no shape filled in: a count of zero is what stands for
        // no set loaded.
        CurrentTrainingSet().Count = c.set ? 1 : 0;
        Shell.RasterOpen = c.raster ? 1 : 0;
        platform::ui::ClearMessageBoxLog();
        EXPECT_EQ(Send(c.id), -1) << c.text;
        // Stops the test on an empty log, because back() below needs an entry. Clearing the log
        // for each case makes the 1 mean this case's message alone.
        ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u) << c.text;
        EXPECT_EQ(platform::ui::MessageBoxLog().back().caption, c.caption);
        EXPECT_EQ(platform::ui::MessageBoxLog().back().text, c.text);
        // A refused command must leave the set as it was and must not enter pick mode.
        EXPECT_EQ(CurrentTrainingSet().Count, c.set ? 1 : 0);
        EXPECT_EQ(Training.TrainingPickMode, 0);
    }
    // The loop's last row stopped at the missing net, so the flag is now raised to reach the
    // raster check. No net is built, as the command has to refuse before using one.
    Nets.TrainingNetLoaded = 1;
    Shell.RasterOpen = 0;
    platform::ui::ClearMessageBoxLog();
    EXPECT_EQ(Send(TestNeuralNetCommand), -1);
    EXPECT_EQ(platform::ui::MessageBoxLog().back().text, "No Raster File Loaded");
}

} // namespace
