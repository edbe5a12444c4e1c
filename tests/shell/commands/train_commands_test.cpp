// The Train menu handlers: the training set and net files through the file dialogs, their
// initialisation, the refusals of each command, and a training run started from the menu.
#include "document_fixture.h"

#include "core/settings/state.h"
#include "platform/gdi/drawing.h"
#include "platform/ui/window_dc.h"
#include "services/services.h"
#include "platform/system/directory.h"
#include "platform/system/paths.h"
#include "recognition/nets/net_files.h"
#include "recognition/nets/state.h"
#include "recognition/training/state.h"
#include "recognition/training/trainer.h"
#include "recognition/training/training_set.h"
#include "tests/support/test_support.h"
#include "shell/app/command_ids.h"
#include "shell/app/main_window.h"
#include "shell/commands/train_commands.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::headless::ScriptedUser;
using ::testing::IsEmpty;

// Four toy classes with a few shifted copies each: a bar, a stripe, a box and a cross.
void FillToySet(TrainingSetRecords& set) {
    // Emptied first, so the result is the same 12 shapes whatever the set held: I, -, O, X for
    // shift 0, then again for shifts 1 and 2.
    set.Count = 0;
    for (int shift = 0; shift < 3; ++shift) {
        TrainingShape bar, stripe, box, cross;
        bar.Char = 'I';
        stripe.Char = '-';
        box.Char = 'O';
        cross.Char = 'X';
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 12; ++c) {
                // Cells are numbered from 1, row by row: row 0, column 0 is cell 1 and row 15,
                // column 11 is 1 + 180 + 11 = 192.
                const int n = 1 + r * 12 + c;
                // The remainder is taken before the sum, so the bar stands in columns 5 and 6,
                // then 6 and 7, then 5 and 6 again. The first and third bars are equal.
                bar.Cells[n] = (c == 5 + shift % 2 || c == 6 + shift % 2) ? 1 : 0;
                // Here the shift counts fully: rows 7 and 8, then 8 and 9, then 9 and 10.
                stripe.Cells[n] = (r == 7 + shift || r == 8 + shift) ? 1 : 0;
                // The bottom edge stays at row 14 while the top edge moves from row 1 to 2 to 3,
                // so each box is a row shorter than the one before and no two are equal.
                box.Cells[n] = ((r == 1 + shift || r == 14) && c >= 1 && c <= 10) ||
                               ((c == 1 || c == 10) && r >= 1 + shift && r <= 14);
                // r * 11 / 15 spreads 16 rows over 12 columns: row 0 gives 0, row 8 gives 5 and
                // row 15 gives 11. Only shift 2 changes the cross, by moving the falling stroke
                // one column right; its last cell then falls outside the grid.
                cross.Cells[n] = (c == (r * 11) / 15 + (shift == 2) || c == 11 - (r * 11) / 15) ? 1 : 0;
            }
        // A failed ASSERT leaves only this function, not the test that called it, so a caller
        // would go on with a set that is too short.
        for (auto* s : {&bar, &stripe, &box, &cross})
            ASSERT_EQ(AppendTrainingShape(set, *s), 1);
    }
}

// Gives a whole percentage, cut and not rounded: 11 right out of 12 is 91. The set must hold at
// least one shape, since the count is the divisor.
int Accuracy(NeuralNet& net, const TrainingSetRecords& set) {
    int right = 0;
    for (int i = 1; i <= set.Count; ++i) {
        // Net inputs and shape cells share the numbering from 1 to 192, so cells are copied index
        // for index.
        for (int n = 1; n <= 192; ++n)
            net.Input[size_t(n)] = set.Shapes[size_t(i)].Cells[size_t(n)];
        RunNeuralNet(net);
        const int w = NetWinner(net);
        // A winner of 0 or less counts as a wrong answer, and the test for it has to come before
        // the value is used as an index.
        right += (w > 0 && net.OutputChars[size_t(w)] == set.Shapes[size_t(i)].Char) ? 1 : 0;
    }
    return 100 * right / set.Count;
}

bool LastBoxIs(const std::string& caption, const std::string& text) {
    const auto& log = platform::ui::MessageBoxLog();
    // The empty check stands first because back() may not be called on an empty log.
    return !log.empty() && log.back().caption == caption && log.back().text == text;
}

// Program folder and customer folder are both the test's own work folder, so files the commands
// read or name by themselves can be prepared and checked there.
class TrainCommands : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        // The initialise command finds its "Init.shp" through this folder, which is why tests
        // write that file with WriteToySetFile.
        Shell.ProgramDirectory = work_.Path().string() + "/";
        // The user's own folder: new sets and nets are named there.
        ApplicationDefaults.CustomerWorkDirectory = work_.Path().string();
        // Set before a net is made, so that the starting weights, and with them the training runs,
        // repeat from one run to the next.
        Nets.FixedRandomSeed = 12;
        RegisterTrainCommands();
        // Cleared last, because several tests count the boxes and must see only their own.
        platform::ui::ClearMessageBoxLog();
    }

    void TearDown() override {
        // The pollers are lambdas that refer to local variables of a test. Removing them here
        // covers a test that an ASSERT ended before it reached its own reset.
        SetEscapeKeyPoller(nullptr);
        DocumentFixture::TearDown();
    }

    int Send(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }

    // A toy set written to a file of the work folder (the set in use is left empty).
    std::string WriteToySetFile(const std::string& name) {
        // Built in a set of its own, so that CurrentTrainingSet() stays as the test left it.
        auto set = std::make_unique<TrainingSetRecords>();
        FillToySet(*set);
        const std::string path = work_ / name;
        // The last two arguments are the first and last shape to write, counted from 1.
        EXPECT_EQ(SaveTrainingSet(*set, path, false, 1, set->Count), 0);
        return path;
    }

    // A net made from the toy set, loaded as the training net.
    void MakeTrainingNet() {
        // The net takes its characters from this temporary set, and the set in use stays empty
        // unless the test fills it.
        auto set = std::make_unique<TrainingSetRecords>();
        FillToySet(*set);
        ASSERT_TRUE(InitialiseNetFromTrainingSet(TrainingNet(), *set, 3));
        // The commands judge by this flag whether a net is there, so a net made directly has to be
        // marked as loaded here.
        Nets.TrainingNetLoaded = 1;
    }
};

TEST_F(TrainCommands, RefusalsShowTheirBoxAndChangeNothing) {
    struct Case {
        int id;
        bool setLoaded, netLoaded, training;
        const char* caption;
        const char* text;
    };
    // Each row has just one thing wrong, so the box names that one. The "Already Training!" row
    // has both set and net loaded, and the two rows after it lack either the set or the net.
    const Case cases[] = {
        {SaveTrainingSetCommand, false, true, false, "Training Set Error", "No Training Set Shapes Loaded"},
        {SaveTrainingSetAsCommand, false, true, false, "Training Set Error", "No Training Set Shapes Loaded"},
        {SaveNeuralNetCommand, true, false, false, "Training Net Error", "No Training Net Loaded"},
        {SaveNeuralNetAsCommand, true, false, false, "Training Net Error", "No Training Net Loaded"},
        {InspectNeuralNetCommand, true, false, false, "Net Error", "No Neural Net Loaded"},
        {TrainNeuralNetCommand, true, true, true, "Training Error", "Already Training!"},
        {TrainNeuralNetCommand, false, true, false, "Training Set Error", "No Training Set Loaded"},
        {TrainNeuralNetCommand, true, false, false, "Training Net Error", "No Neural Net Loaded"},
    };
    for (const Case& c : cases) {
        ScriptedUser user;
        TrainingSetRecords& set = CurrentTrainingSet();
        // The set, the net flag and the training flag outlive a pass of the loop, so all three are
        // put in place anew for each case.
        set.Count = 0;
        if (c.setLoaded) FillToySet(set);
        Nets.TrainingNetLoaded = c.netLoaded ? 1 : 0;
        Training.TrainingActive = c.training ? 1 : 0;
        platform::ui::ClearMessageBoxLog();
        EXPECT_EQ(Send(c.id), -1) << c.id;
        EXPECT_TRUE(LastBoxIs(c.caption, c.text)) << c.id << " " << c.text;
        // Exactly one box: a refusal must not be followed by a second message from code further
        // down the command.
        EXPECT_EQ(platform::ui::MessageBoxLog().size(), 1u) << c.id;
        EXPECT_THAT(user.OpenedDialogs(), IsEmpty()) << c.id;
        // A refused second start must not clear the flag of the run that is going on.
        EXPECT_EQ(Training.TrainingActive, c.training ? 1 : 0);
    }
    Training.TrainingActive = 0;
}

TEST_F(TrainCommands, ASetWhoseShapesAllLackACharacterIsNotSaved) {
    TrainingSetRecords& set = CurrentTrainingSet();
    FillToySet(set);
    // The count stays 12. Only the characters go, so the refusal has to come from looking at the
    // shapes and not from an empty set.
    for (int i = 1; i <= set.Count; ++i)
        set.Shapes[size_t(i)].Char = 0;
    // The set is given a file name, so that Save has somewhere to write and only the missing
    // characters can stop it.
    Training.TrainingSetPath = work_ / "nameless.shp";
    EXPECT_EQ(Send(SaveTrainingSetCommand), -1);
    EXPECT_TRUE(LastBoxIs("Training Set Error", "No Training Set Shapes Loaded"));
    EXPECT_FALSE(std::filesystem::exists(work_ / "nameless.shp"));
}

// The CSV character files: each file a heading of two tokens, then shapes of 16 rows of 12 values.
class CsvImport : public TrainCommands {
  protected:
    // One shape's rows, with ink at the given cells (1 .. 192).
    static std::string Shape(std::initializer_list<int> ink, const char* separator = ",") {
        // Writes 16 lines of 12 values. A line break replaces the separator after cells 12, 24 and
        // so on up to 192.
        std::string out;
        for (int cell = 1; cell <= GridCells; ++cell) {
            out += std::find(ink.begin(), ink.end(), cell) != ink.end() ? "1" : "0";
            out += cell % GridWidth == 0 ? "\n" : separator;
        }
        return out;
    }
    // The initialiser uses work_, which belongs to the base class and so is already constructed.
    std::string folder_ = work_ / "ocr csvs";
    // Every file with one shape whose ink is the file's number; the first has more.
    void WriteFolder() {
        std::filesystem::create_directories(folder_);
        const std::vector<CsvCharacterFile>& files = CsvCharacterFiles();
        for (size_t f = 0; f < files.size(); ++f) {
            // File f has its ink in cell f + 1, so a shape tells which file it came from: the
            // first file marks cell 1, the second cell 2.
            std::string text = "Char Sample\r\n" + Shape({int(f) + 1});
            // The first file holds four shapes in all. The blank one is dropped, so it gives three
            // shapes to the set where the other files give one each.
            if (f == 0) text += Shape({}, ", ") + Shape({1, 2, 3}, " ") + "1, 0, 1"; // empty, spaced, cut short
            morvanta::test::WriteFileText(folder_ + "/" + files[f].name, text);
        }
    }
    int Import() {
        ScriptedUser user;
        // The answer is queued first, because the folder is asked for while Send is running.
        user.ChooseFolderInNextBrowse(folder_);
        const int result = Send(ImportTrainingSetCsvCommand);
        EXPECT_THAT(user.Problems(), IsEmpty());
        return result;
    }
};

TEST_F(CsvImport, TheCharacterFilesReplaceTheSetInTheirOrder) {
    // Looks the command up in the menu resource itself; dispatching by id, as the tests do, would
    // work even if the menu had no such item.
    EXPECT_NE(platform::ui::GetMenuState(platform::ui::LoadMenu("MVTMenu_GDX"), ImportTrainingSetCsvCommand, 0),
              platform::ui::MenuStateError);
    WriteFolder();
    TrainingSetRecords& set = CurrentTrainingSet();
    // A shape that must be gone afterwards, which shows that the import replaces the set and does
    // not add to it.
    set.Count = 1, set.Shapes[1].Char = 'Q', set.Shapes[1].Cells[5] = 1; // replaced
    ASSERT_EQ(Import(), 0);
    // 67 files with one shape each, and two more from the first file. An ASSERT, since the checks
    // below index the set up to this count.
    ASSERT_EQ(set.Count, 67 + 2);
    // "a.CSV" first, with its empty shape dropped and the shape cut short kept.
    EXPECT_EQ(set.Shapes[1].Char, 'A');
    EXPECT_EQ(set.Shapes[2].Char, 'A');
    // The values of this shape were separated by spaces, which are accepted as well as commas.
    EXPECT_EQ(set.Shapes[2].InkCells(), 3);
    EXPECT_EQ(set.Shapes[3].Char, 'A');
    // The file ended after "1, 0, 1", so cells 1 and 3 hold ink and the 189 cells that were not
    // given count as paper.
    EXPECT_EQ(set.Shapes[3].InkCells(), 2);
    EXPECT_EQ(set.Shapes[3].Cells[1], 1);
    EXPECT_EQ(set.Shapes[3].Cells[3], 1);
    // The characters of the files after the first, in file order: 25 capitals, 26 small letters,
    // 10 digits and 5 signs make 66.
    const std::string order = "BCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789()+\\/";
    for (size_t k = 0; k < order.size(); ++k) {
        // Shapes 1 to 3 are the A's, so file k + 2 lands at place 4 + k: "B" with k = 0 is shape 4
        // and has its ink in cell 2.
        const TrainingShape& shape = set.Shapes[4 + k];
        SCOPED_TRACE(order[k]);
        EXPECT_EQ(shape.Char, uint8_t(order[k]));
        EXPECT_EQ(shape.InkCells(), 1);
        EXPECT_EQ(shape.Cells[k + 2], 1); // the file's number
    }
}

TEST_F(CsvImport, AMissingFileIsNamedAndTheSetStaysAsItWas) {
    WriteFolder();
    // The 65th file: "+" is entry 63 of the order string above, counted from 0, and the file of
    // "A" comes before them all. The message shows that number, counted from 1.
    std::filesystem::remove(folder_ + "/s_plus.CSV");
    TrainingSetRecords& set = CurrentTrainingSet();
    set.Count = 1, set.Shapes[1].Char = 'Q', set.Shapes[1].Cells[5] = 1;
    EXPECT_EQ(Import(), -1);
    EXPECT_TRUE(Logged("File(65) - " + folder_ + "/s_plus.CSV has not been opened"));
    EXPECT_TRUE(Logged("Net File Error"));
    // The 64 files before the missing one could be read, yet none of their shapes may have reached
    // the set in use.
    ASSERT_EQ(set.Count, 1);
    EXPECT_EQ(set.Shapes[1].Char, 'Q');
    EXPECT_EQ(set.Shapes[1].InkCells(), 1);
    // A cancelled folder choice changes nothing either.
    platform::ui::ClearMessageBoxLog();
    // No folder has been queued for this call, so the choice counts as cancelled. That gives 0 and
    // no box, unlike the -1 of a failed import.
    EXPECT_EQ(Send(ImportTrainingSetCsvCommand), 0);
    EXPECT_EQ(set.Count, 1);
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());
}

TEST_F(TrainCommands, TrainingSetLoadsMergesAndSavesThroughTheDialogs) {
    const std::string toy = WriteToySetFile("toy.shp");
    {
        ScriptedUser user;
        user.ChooseFileInNextOpenDialog(toy);
        EXPECT_EQ(Send(LoadTrainingSetCommand), 0);
        EXPECT_THAT(user.Problems(), IsEmpty());
    }
    // Four classes in three copies each.
    EXPECT_EQ(CurrentTrainingSet().Count, 12);
    EXPECT_EQ(Training.TrainingSetPath, toy);
    {
        ScriptedUser user;
        user.ChooseFileInNextOpenDialog(toy);
        EXPECT_EQ(Send(MergeTrainingSetCommand), 0);
    }
    // Merging the same file again doubles the set: shapes that are already present are added and
    // not filtered out.
    EXPECT_EQ(CurrentTrainingSet().Count, 24);
    EXPECT_EQ(Training.TrainingSetPath, toy); // a merge keeps the set's name

    // Save As writes the whole set under the new name; Save then writes there again.
    const std::string copy = work_ / "copy.shp";
    {
        ScriptedUser user;
        user.ChooseFileInNextSaveDialog(copy);
        EXPECT_EQ(Send(SaveTrainingSetAsCommand), 0);
        EXPECT_THAT(user.Problems(), IsEmpty());
    }
    EXPECT_EQ(Training.TrainingSetPath, copy);
    auto reread = std::make_unique<TrainingSetRecords>();
    // The loader returns the number of shapes it read, so this checks the file itself and not the
    // set in memory.
    EXPECT_EQ(LoadTrainingSet(*reread, copy, 0), 24);
    // With the file gone, the second read can succeed only if Save has written it anew under the
    // remembered name.
    std::filesystem::remove(copy);
    EXPECT_EQ(Send(SaveTrainingSetCommand), 0);
    EXPECT_EQ(LoadTrainingSet(*reread, copy, 0), 24);

    // Cancelled dialogs end the commands quietly.
    {
        ScriptedUser user;
        // Both answers are queued ahead; each is used up by the dialog of its own kind.
        user.CancelNextOpenDialog();
        user.CancelNextSaveDialog();
        platform::ui::ClearMessageBoxLog();
        EXPECT_EQ(Send(LoadTrainingSetCommand), 0);
        EXPECT_EQ(Send(SaveTrainingSetAsCommand), 0);
        EXPECT_THAT(platform::ui::MessageBoxLog(), IsEmpty());
    }
    // Neither cancelled dialog may touch the set or the name that the next Save will use.
    EXPECT_EQ(CurrentTrainingSet().Count, 24);
    EXPECT_EQ(Training.TrainingSetPath, copy);
}

TEST_F(TrainCommands, ADamagedSetFileLeavesTheSetAndItsName) {
    const std::string toy = WriteToySetFile("toy.shp");
    std::vector<unsigned char> bytes = morvanta::test::ReadFileBytes(toy);
    bytes[8 + 1 + 5] = 7; // a cell byte that is neither ink nor paper
    const std::string bad = work_ / "bad.shp";
    morvanta::test::WriteFileText(bad, std::string(bytes.begin(), bytes.end()));
    // A set and its name are in place before the damaged file is tried, so there is something the
    // failed load could spoil.
    FillToySet(CurrentTrainingSet());
    Training.TrainingSetPath = toy;
    ScriptedUser user;
    user.ChooseFileInNextOpenDialog(bad);
    (void)Send(LoadTrainingSetCommand);
    EXPECT_EQ(CurrentTrainingSet().Count, 12);
    EXPECT_EQ(Training.TrainingSetPath, toy);
    EXPECT_EQ(platform::ui::TakeWarningMessageCount() > 0, true);
}

TEST_F(TrainCommands, InitialisingTheSetAsksOnlyWhenOneIsLoaded) {
    WriteToySetFile("Init.shp"); // the program folder's blank set
    // None loaded: no question.
    EXPECT_EQ(Send(InitializeTrainingSetCommand), 0);
    // The toy shapes stand in the file the command reads as its blank set, so a count of 12 shows
    // that it was loaded.
    EXPECT_EQ(CurrentTrainingSet().Count, 12);
    EXPECT_EQ(Training.TrainingSetPath, work_ / "Untitled.shp");
    ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u);
    EXPECT_TRUE(LastBoxIs("Initialise New Training Set", "     Training Set Created."));

    // Loaded: No keeps it, Yes starts again from the blank set.
    CurrentTrainingSet().Count = 5;
    Training.TrainingSetPath = work_ / "mine.shp";
    platform::ui::ClearMessageBoxLog();
    platform::ui::QueueMessageBoxAnswer(platform::ui::IDNO);
    EXPECT_EQ(Send(InitializeTrainingSetCommand), -1);
    ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(platform::ui::MessageBoxLog()[0].caption, "Confirm Initialisation");
    EXPECT_EQ(platform::ui::MessageBoxLog()[0].text,
              "A Training Set is currently loaded.\nAre you sure you wish to proceed?");
    // After No both the count and the name are those set above; after Yes both change together.
    EXPECT_EQ(CurrentTrainingSet().Count, 5);
    EXPECT_EQ(Training.TrainingSetPath, work_ / "mine.shp");
    platform::ui::QueueMessageBoxAnswer(platform::ui::IDYES);
    EXPECT_EQ(Send(InitializeTrainingSetCommand), 0);
    EXPECT_EQ(CurrentTrainingSet().Count, 12);
    EXPECT_EQ(Training.TrainingSetPath, work_ / "Untitled.shp");
}

// A new set saved without a name must outlive the run: never named in the run's work folder.
TEST_F(TrainCommands, ANewSetIsNamedWhereTheProgramStartedWithoutACustomerFolder) {
    WriteToySetFile("Init.shp");
    // SetUp names a customer folder, which would be used for the new set, so it has to be emptied
    // for this case.
    ApplicationDefaults.CustomerWorkDirectory.clear();
    // A folder different from the current directory, so the expected path cannot come from
    // Shell.WorkDirectory by chance.
    const morvanta::test::TempDir runFolder;
    Shell.WorkDirectory = runFolder.Path().string() + "/";
    EXPECT_EQ(Send(InitializeTrainingSetCommand), 0);
    EXPECT_EQ(Training.TrainingSetPath,
              platform::system::JoinPath(platform::system::GetCurrentDirectory(), "Untitled.shp"));
}

TEST_F(TrainCommands, InitialisedNetSavesAndLoadsBackBitIdentical) {
    FillToySet(CurrentTrainingSet());
    {
        ScriptedUser user;
        // The steps run in order inside Send: the prompt is read before button 7 is clicked and
        // the result after it, from the same text field.
        user.OnDialog("InitNeuralNet")
            .Inspect([](platform::ui::WindowHandle dialog) {
                EXPECT_EQ(platform::ui::GetDlgItemText(dialog, 2211),
                          "Select Auto or Advanced button\nto create a new Neural Net.");
            })
            .Click(7)
            .Inspect([](platform::ui::WindowHandle dialog) {
                EXPECT_EQ(platform::ui::GetDlgItemText(dialog, 2211),
                          "A new Neural Net was successfully created with 8 hidden nodes and 4 output nodes.");
            })
            .Press(platform::ui::IDOK);
        EXPECT_EQ(Send(InitializeNeuralNetCommand), 0);
        EXPECT_THAT(user.Problems(), IsEmpty());
    }
    EXPECT_EQ(Nets.TrainingNetLoaded, 1);
    EXPECT_EQ(Nets.TrainingNetPath, work_ / "Untitled.net");
    // One output node for each different character of the set, 4, and not one for each of the 12
    // shapes.
    EXPECT_EQ(TrainingNet().NumOutput, 4);
    // The characters are in order of their codes: "-" is 45, I 73, O 79 and X 88. Entry 0 is not
    // an output node, so the text starts at entry 1.
    EXPECT_EQ(std::string(TrainingNet().OutputChars.begin() + 1, TrainingNet().OutputChars.begin() + 5), "-IOX");

    const std::string saved = work_ / "toy.net";
    {
        ScriptedUser user;
        user.ChooseFileInNextSaveDialog(saved);
        EXPECT_EQ(Send(SaveNeuralNetAsCommand), 0);
    }
    EXPECT_EQ(Nets.TrainingNetPath, saved);
    const std::vector<unsigned char> bytes = morvanta::test::ReadFileBytes(saved);
    const std::vector<uint8_t> image = EncodeNeuralNet(TrainingNet());
    // The file must hold exactly the encoded net, with nothing before or after it.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), image);

    // Loading it again gives the same net; a damaged file keeps the net, its name and its flag.
    auto before = std::make_unique<NeuralNet>(TrainingNet());
    {
        ScriptedUser user;
        user.ChooseFileInNextOpenDialog(saved);
        EXPECT_EQ(Send(LoadNeuralNetCommand), 0);
    }
    EXPECT_TRUE(EncodeNeuralNet(TrainingNet()) == EncodeNeuralNet(*before));
    const std::string bad = work_ / "bad.net";
    // The last 3 bytes are cut off, so the file begins like a valid one and the damage shows only
    // at its end.
    morvanta::test::WriteFileText(bad, std::string(bytes.begin(), bytes.end() - 3));
    {
        ScriptedUser user;
        user.ChooseFileInNextOpenDialog(bad);
        EXPECT_EQ(Send(LoadNeuralNetCommand), -1);
    }
    EXPECT_TRUE(LastBoxIs("Net File Error", bad + "\nis damaged and has not been loaded"));
    EXPECT_EQ(Nets.TrainingNetLoaded, 1);
    EXPECT_EQ(Nets.TrainingNetPath, saved);
    // Comparing the full encoding shows that the damaged file was not read into the net part of
    // the way.
    EXPECT_TRUE(EncodeNeuralNet(TrainingNet()) == EncodeNeuralNet(*before));

    // With a net loaded the initialisation asks first; No leaves everything.
    platform::ui::QueueMessageBoxAnswer(platform::ui::IDNO);
    {
        ScriptedUser user;
        // No is answered before the dialog is created, so the command ends with -1 and no dialog
        // was opened.
        EXPECT_EQ(Send(InitializeNeuralNetCommand), -1);
        EXPECT_THAT(user.OpenedDialogs(), IsEmpty());
    }
    EXPECT_EQ(Nets.TrainingNetLoaded, 1);
    EXPECT_EQ(Nets.TrainingNetPath, saved);
}

TEST_F(TrainCommands, AutoWithoutShapesCreatesNoNet) {
    ScriptedUser user;
    user.OnDialog("InitNeuralNet").Click(7).Press(platform::ui::IDOK);
    EXPECT_EQ(Send(InitializeNeuralNetCommand), 0);
    // The command itself returns 0, because the dialog was closed with OK. That no net was made
    // shows in this flag.
    EXPECT_EQ(Nets.TrainingNetLoaded, 0);
    // The counts left without a net: 192 inputs, one for each cell of the 16 by 12 grid, 8 hidden
    // nodes and 1 output.
    EXPECT_EQ(TrainingNet().NumInput, 192);
    EXPECT_EQ(TrainingNet().NumHidden, 8);
    EXPECT_EQ(TrainingNet().NumOutput, 1);
}

TEST_F(TrainCommands, TrainingFromTheMenuLearnsTheToySet) {
    FillToySet(CurrentTrainingSet());
    MakeTrainingNet();
    // A full copy taken before the first command, so that the cancelled run can be compared weight
    // for weight.
    auto untrained = std::make_unique<NeuralNet>(TrainingNet());
    {
        // Cancelled: nothing is trained.
        ScriptedUser user;
        user.OnDialog("TrainNetAccuracy").Press(platform::ui::IDCANCEL);
        EXPECT_EQ(Send(TrainNeuralNetCommand), 0);
        EXPECT_TRUE(*untrained == TrainingNet());
    }
    {
        ScriptedUser user;
        user.OnDialog("TrainNetAccuracy")
            .Inspect([](platform::ui::WindowHandle dialog) {
                // The dialog opens with 95 already filled in; the value typed next replaces it.
                EXPECT_EQ(platform::ui::GetDlgItemText(dialog, 1000), "95");
            })
            .Type(1000, "98")
            .Press(platform::ui::IDOK);
        EXPECT_EQ(Send(TrainNeuralNetCommand), 0);
        EXPECT_THAT(user.Problems(), IsEmpty());
    }
    // The accepted value is kept as the new target, and the active flag has to be down again once
    // the command returns.
    EXPECT_EQ(Training.TrainTargetPercent, 98);
    EXPECT_EQ(Training.TrainingActive, 0);
    // One miss in 12 would already give 91, so 100 means that each shape is recognised.
    EXPECT_EQ(Accuracy(TrainingNet(), CurrentTrainingSet()), 100);
    EXPECT_EQ(platform::ui::MessageBoxLog().back().caption, "Net Performance Data");
}

TEST_F(TrainCommands, WhileTrainingCloseAndASecondRunAreRefusedAndEscEndsTheRun) {
    FillToySet(CurrentTrainingSet());
    MakeTrainingNet();
    bool closed = true;
    int polls = 0;
    // The poller is called from within the training loop, which lets the test act as the user in
    // the middle of a run. The first call tries to close the window, start a second run and load a
    // net.
    SetEscapeKeyPoller([&] {
        if (++polls == 1) {
            closed = CloseMainWindow(window_);
            // Drops whatever the attempt to close has shown, so that the next check reads the box
            // of the second start.
            platform::ui::ClearMessageBoxLog();
            EXPECT_EQ(Send(TrainNeuralNetCommand), -1);
            EXPECT_TRUE(LastBoxIs("Training Error", "Already Training!"));
            EXPECT_EQ(Send(LoadNeuralNetCommand), -1);
        }
        // Reports Esc at the third poll, after two polls that let the run go on.
        return polls == 3;
    });
    ScriptedUser user;
    user.OnDialog("TrainNetAccuracy").Press(platform::ui::IDOK);
    EXPECT_EQ(Send(TrainNeuralNetCommand), 0);
    // The lambda refers to closed and polls, so it is taken away before they go out of use.
    SetEscapeKeyPoller(nullptr);
    EXPECT_FALSE(closed);
    // The count stopping at 3 shows that the run ended at that poll and did not ask again.
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(Training.TrainingActive, 0);
    // The active state is kept in two places, Training and Startup, and both have to be reset when
    // the run ends.
    EXPECT_EQ(Startup.TrainingActive, 0);
    EXPECT_EQ(platform::ui::MessageBoxLog().back().caption, "Net Performance Data");
    EXPECT_THAT(user.Problems(), IsEmpty());
}

TEST_F(TrainCommands, TheTargetDialogReadsAnUnsignedPercentage) {
    struct Case {
        const char* typed;
        int target;
    };
    // Text that is no number reads as 0; beyond 100 could never be reached and is held at 100.
    const Case cases[] = {{"75", 75}, {"0", 0}, {"abc", 0}, {"250", 100}, {"99", 99}};
    for (const Case& c : cases) {
        // A new user for each case, so that a problem is reported under the text that caused it.
        ScriptedUser user;
        user.OnDialog("TrainNetAccuracy").Type(1000, c.typed).Press(platform::ui::IDOK);
        EXPECT_EQ(AskTrainTargetPercent(window_), c.target) << c.typed;
        EXPECT_THAT(user.Problems(), IsEmpty());
    }
    ScriptedUser user;
    user.OnDialog("TrainNetAccuracy").Type(1000, "50").Press(platform::ui::IDCANCEL);
    // The typed 50 is dropped. Cancel needs a value of its own because 0 is a possible target, as
    // "abc" shows.
    EXPECT_EQ(AskTrainTargetPercent(window_), -1);
}

TEST_F(TrainCommands, ShiftTTogglesTheCounters) {
    EXPECT_EQ(Send(ToggleTrainingCountersCommand), 0);
    EXPECT_EQ(Training.ShowShapeCounters, 1);
    EXPECT_EQ(Send(ToggleTrainingCountersCommand), 0);
    EXPECT_EQ(Training.ShowShapeCounters, 0);
}

// The training set viewer: a shape's cells are the 9 x 9 blocks at (37 + 10c, 45 + 10r).
class TrainingSetViewer : public TrainCommands {
  protected:
    static platform::gdi::ColorRef CellColour(platform::ui::WindowHandle dialog, int row, int column) {
        const platform::gdi::DcHandle dc = platform::ui::GetDC(dialog);
        // Reads the middle of a 9 x 9 block, 4 in from its corner: 37 + 4 = 41 and 45 + 4 = 49.
        // Row 1, column 1 is the pixel (51, 59).
        const platform::gdi::ColorRef c = platform::gdi::GetPixel(dc, 41 + 10 * column, 49 + 10 * row);
        (void)platform::ui::ReleaseDC(dialog, dc);
        return c;
    }
    // A full click: SendMessage returns only after the dialog has handled each message, so the
    // result can be read straight afterwards.
    static void ClickAt(platform::ui::WindowHandle dialog, int x, int y) {
        (void)platform::ui::SendMessage(dialog, platform::ui::WM_LBUTTONDOWN, 0, platform::ui::MakeLParam(x, y));
        (void)platform::ui::SendMessage(dialog, platform::ui::WM_LBUTTONUP, 0, platform::ui::MakeLParam(x, y));
    }
    static void ClickCell(platform::ui::WindowHandle dialog, int row, int column) {
        ClickAt(dialog, 41 + 10 * column, 49 + 10 * row);
    }
    static std::string Text(platform::ui::WindowHandle dialog, int id) { return platform::ui::GetDlgItemText(dialog, id); }
    // Packs both limits into one number, low * 1000 + high: positions 1 to 12 give 1012, and the
    // empty range 0 to 0 gives 0.
    static int Range(platform::ui::WindowHandle dialog) {
        int low = -1, high = -1;
        EXPECT_TRUE(platform::ui::GetControlRange(dialog, 1005, &low, &high));
        return low * 1000 + high;
    }
    // A reference into the set in use, so it shows later edits. A test that needs the old state
    // has to copy the shape.
    const TrainingShape& Shape(int i) const { return CurrentTrainingSet().Shapes[size_t(i)]; }
};

TEST_F(TrainingSetViewer, AnEmptySetShowsPositionNoughtAndAddShapeMakesTheFirst) {
    ScriptedUser user;
    user.OnDialog("ViewTrainingSet")
        .Inspect([&](platform::ui::WindowHandle dialog) {
            EXPECT_EQ(Text(dialog, 1000), "0");
            EXPECT_EQ(Range(dialog), 0);
            EXPECT_EQ(Text(dialog, 2205), "Number of Shapes = 0");
            EXPECT_EQ(Text(dialog, 1001), "");
            // Position 0 has no shape behind it, so the click must neither fail nor create one.
            ClickCell(dialog, 3, 3); // no shape: nothing to toggle
        })
        .Click(4)
        .Inspect([&](platform::ui::WindowHandle dialog) {
            EXPECT_EQ(Text(dialog, 1000), "1");
            // With the first shape the range changes from 0 to 0 into 1 to 1, as positions are
            // counted from 1.
            EXPECT_EQ(Range(dialog), 1001);
            EXPECT_EQ(Text(dialog, 2205), "Number of Shapes = 1");
            EXPECT_EQ(Text(dialog, 1004), "0");
        })
        .Type(1001, "K")
        .Inspect([&](platform::ui::WindowHandle dialog) { EXPECT_EQ(Text(dialog, 1004), "75"); })
        .Press(platform::ui::IDOK);
    EXPECT_EQ(Send(ViewEditTrainingSetCommand), 0);
    EXPECT_THAT(user.Problems(), IsEmpty());
    EXPECT_EQ(CurrentTrainingSet().Count, 1);
    // 75 is the code of K; the character field and the code field are two views of the same value,
    // and the set holds it after OK.
    EXPECT_EQ(Shape(1).Char, 'K');
    // The earlier click on a cell, made while the set was empty, has left no ink in the new shape.
    EXPECT_EQ(Shape(1).InkCells(), 0);
}

TEST_F(TrainingSetViewer, PositionsStepAndTheCharacterFieldsFollowEachOther) {
    FillToySet(CurrentTrainingSet()); // I - O X, three times
    Training.TrainingSetTitle = "toy.shp";
    ScriptedUser user;
    user.OnDialog("ViewTrainingSet")
        .Inspect([&](platform::ui::WindowHandle dialog) {
            EXPECT_EQ(Text(dialog, 2206), "toy.shp");
            EXPECT_EQ(Text(dialog, 1000), "1");
            // Low 1 and high 12, packed by Range.
            EXPECT_EQ(Range(dialog), 1012);
            EXPECT_EQ(Text(dialog, 1001), "I");
            EXPECT_EQ(Text(dialog, 1004), "73");
            EXPECT_EQ(Text(dialog, 2207), "") << "the counters are off";
        })
        .StepUpDown(1005, 1)
        .Inspect([&](platform::ui::WindowHandle dialog) {
            EXPECT_EQ(Text(dialog, 1000), "2");
            EXPECT_EQ(Text(dialog, 1001), "-");
        })
        // Beyond the count, or 0: the shape on show stays.
        .Type(1000, "13")
        .Inspect([&](platform::ui::WindowHandle dialog) { EXPECT_EQ(Text(dialog, 1001), "-"); })
        .Type(1000, "0")
        .Inspect([&](platform::ui::WindowHandle dialog) { EXPECT_EQ(Text(dialog, 1001), "-"); })
        .Type(1000, "3")
        .Inspect([&](platform::ui::WindowHandle dialog) {
            EXPECT_EQ(Text(dialog, 1001), "O");
            // Shape 3 is the box with shift 0, whose top edge is row 1 and left side column 1. Ink
            // is drawn black and paper white.
            EXPECT_EQ(CellColour(dialog, 1, 1), platform::gdi::Rgb(0, 0, 0)) << "the box's corner";
            EXPECT_EQ(CellColour(dialog, 7, 5), platform::gdi::Rgb(255, 255, 255)) << "its inside";
        })
        .Type(1004, "81")
        .Inspect([&](platform::ui::WindowHandle dialog) { EXPECT_EQ(Text(dialog, 1001), "Q"); })
        .Type(1000, "4")
        // A character that never trains beeps and leaves the shape without one.
        .Type(1001, ".")
        .Inspect([&](platform::ui::WindowHandle dialog) {
            // Taking the count also empties it, so the check after "?" again finds exactly 1.
            EXPECT_EQ(platform::ui::TakeBeepCount(), 1);
            EXPECT_EQ(Text(dialog, 1004), "0");
        })
        .Type(1000, "5")
        .Type(1004, "63") // "?"
        .Inspect([&](platform::ui::WindowHandle dialog) {
            // The same rule applies when a character is entered by its code: 63 is refused and the
            // character field is left empty.
            EXPECT_EQ(platform::ui::TakeBeepCount(), 1);
            EXPECT_EQ(Text(dialog, 1001), "");
        })
        .Press(platform::ui::IDOK);
    EXPECT_EQ(Send(ViewEditTrainingSetCommand), 0);
    EXPECT_THAT(user.Problems(), IsEmpty());
    // The edits of all shapes visited are kept on OK, not just those of the last one shown.
    EXPECT_EQ(Shape(3).Char, 'Q');
    EXPECT_EQ(Shape(4).Char, 0);
    EXPECT_EQ(Shape(5).Char, 0);
    // Untouched, although it was the shape on show while 13 and 0 were typed as positions.
    EXPECT_EQ(Shape(2).Char, '-');
}

TEST_F(TrainingSetViewer, ClicksToggleCellsAndCancelRestoresOnlyTheShapeOnShow) {
    FillToySet(CurrentTrainingSet());
    // Copies, not references: Shape() reads the live set, which the clicks are about to change.
    const TrainingShape first = Shape(1), second = Shape(2);
    ScriptedUser user;
    user.OnDialog("ViewTrainingSet")
        .Inspect([&](platform::ui::WindowHandle dialog) {
            ClickCell(dialog, 0, 0);
            EXPECT_EQ(CellColour(dialog, 0, 0), platform::gdi::Rgb(0, 0, 0));
            ClickCell(dialog, 0, 1);
            ClickCell(dialog, 0, 1); // twice: as it was
            EXPECT_EQ(CellColour(dialog, 0, 1), platform::gdi::Rgb(255, 255, 255));
            // The grid runs from x = 37 to the end of the last block at 37 + 110 + 8 = 155, so 30
            // and 160 both miss it.
            ClickAt(dialog, 30, 49);  // left of the grid
            ClickAt(dialog, 160, 49); // right of it
        })
        .StepUpDown(1005, 1)
        .Inspect([&](platform::ui::WindowHandle dialog) {
            // The last cell, 1 + 15 * 12 + 11 = 192, on the shape that Cancel will restore.
            ClickCell(dialog, 15, 11);
            EXPECT_EQ(CellColour(dialog, 15, 11), platform::gdi::Rgb(0, 0, 0));
        })
        .Press(platform::ui::IDCANCEL);
    EXPECT_EQ(Send(ViewEditTrainingSetCommand), 0);
    EXPECT_THAT(user.Problems(), IsEmpty());
    // Send gave 0 for the cancelled dialog too, so the cancel is read from this flag.
    EXPECT_EQ(Shell.DialogCancelled, 1);
    // The first shape keeps its one new cell; the second is back as it was.
    TrainingShape expected = first;
    // Row 0, column 0 is cell 1. Moving on to another shape made that edit final, so Cancel no
    // longer takes it back.
    expected.Cells[1] = 1;
    EXPECT_TRUE(Shape(1).SameCells(expected));
    EXPECT_EQ(Shape(1).InkCells(), first.InkCells() + 1);
    EXPECT_TRUE(Shape(2).SameCells(second));
}

TEST_F(TrainingSetViewer, CopyPasteClearAndSortActOnTheSet) {
    FillToySet(CurrentTrainingSet());
    // A copy of the first box, since sorting moves the shapes and Shape(3) would then be a
    // different one.
    const TrainingShape box = Shape(3);
    ScriptedUser user;
    user.OnDialog("ViewTrainingSet")
        .Type(1000, "3")
        .Click(6) // copy the box
        .Type(1000, "1")
        .Click(7) // paste it over the bar
        .Inspect([&](platform::ui::WindowHandle dialog) {
            EXPECT_EQ(Text(dialog, 1001), "O");
            EXPECT_EQ(CellColour(dialog, 1, 1), platform::gdi::Rgb(0, 0, 0));
        })
        .Type(1000, "2")
        .Click(5) // clear the stripe: no cells, no character
        .Inspect([&](platform::ui::WindowHandle dialog) {
            // Code 0 marks a shape without a character, and that is what the sort uses below to
            // drop it.
            EXPECT_EQ(Text(dialog, 1004), "0");
            EXPECT_EQ(CellColour(dialog, 7, 5), platform::gdi::Rgb(255, 255, 255));
        })
        // Sorting drops the shape without a character and keeps the duplicate box.
        .Click(8)
        .Inspect([&](platform::ui::WindowHandle dialog) {
            // The viewer goes back to position 1 after sorting. One of 12 shapes was dropped, and
            // "-" with code 45 comes first of the characters left.
            EXPECT_EQ(Text(dialog, 1000), "1");
            EXPECT_EQ(Text(dialog, 2205), "Number of Shapes = 11");
            EXPECT_EQ(Range(dialog), 1011);
            EXPECT_EQ(Text(dialog, 1001), "-");
        })
        .Press(platform::ui::IDOK);
    EXPECT_EQ(Send(ViewEditTrainingSetCommand), 0);
    EXPECT_THAT(user.Problems(), IsEmpty());
    const TrainingSetRecords& set = CurrentTrainingSet();
    ASSERT_EQ(set.Count, 11);
    // Slot 0 lies outside the shapes 1 to Count. It still holds the character of the copied box,
    // and the sort has left it there.
    EXPECT_EQ(set.Shapes[0].Char, 'O');
    int boxes = 0;
    for (int i = 1; i <= set.Count; ++i) {
        // Equal neighbours are allowed, since a character has several shapes; only a falling code
        // would be wrong.
        if (i > 1) EXPECT_LE(set.Shapes[size_t(i - 1)].Char, set.Shapes[size_t(i)].Char);
        boxes += set.Shapes[size_t(i)].Char == 'O' && set.Shapes[size_t(i)].SameCells(box) ? 1 : 0;
    }
    // The box itself and the copy pasted over the bar. The other two boxes have their top edge one
    // and two rows lower and do not match.
    EXPECT_EQ(boxes, 2);
}

TEST_F(TrainingSetViewer, ShiftTShowsTheShapesTrainingCounters) {
    FillToySet(CurrentTrainingSet());
    // The counters are set by hand, as no training has run here.
    CurrentTrainingSet().Shapes[2].Tries = 40;
    CurrentTrainingSet().Shapes[2].Correct = 31;
    // Switched on before the viewer opens; with the counters off, the first of these fields is
    // empty.
    EXPECT_EQ(Send(ToggleTrainingCountersCommand), 0);
    ScriptedUser user;
    user.OnDialog("ViewTrainingSet")
        .Type(1000, "2")
        .Inspect([&](platform::ui::WindowHandle dialog) {
            EXPECT_EQ(Text(dialog, 2207), "Calls   40");
            EXPECT_EQ(Text(dialog, 2208), "Correct 31");
        })
        .Press(platform::ui::IDOK);
    EXPECT_EQ(Send(ViewEditTrainingSetCommand), 0);
    EXPECT_THAT(user.Problems(), IsEmpty());
}

TEST_F(TrainCommands, AdvancedSetsTheCountsAndTheCharactersByHand) {
    ScriptedUser user;
    // Clicking 6 opens the Advanced dialog inside this one. Its answers, scripted next, are played
    // before the check on the message below the button, so both scripts must be queued before
    // Send.
    user.OnDialog("InitNeuralNet").Click(6).Inspect([](platform::ui::WindowHandle dialog) {
        EXPECT_EQ(platform::ui::GetDlgItemText(dialog, 2211),
                  "A new Neural Net was successfully created with 8 hidden nodes and 6 output nodes.");
    }).Press(platform::ui::IDOK);
    user.OnDialog("InitNeuralNetAdvanced")
        .Inspect([](platform::ui::WindowHandle dialog) {
            // The starting values: 192 inputs, 1 output node, and node 1 as the one being edited.
            EXPECT_EQ(platform::ui::GetDlgItemText(dialog, 1075), "192");
            EXPECT_EQ(platform::ui::GetDlgItemText(dialog, 1055), "1");
            EXPECT_EQ(platform::ui::GetDlgItemText(dialog, 1000), "1");
        })
        .Type(1055, "6")
        .MoveTrackbar(2208, 3) // fewer than 8 hidden nodes are not offered
        .Inspect([](platform::ui::WindowHandle dialog) { EXPECT_EQ(platform::ui::GetDlgItemText(dialog, 1054), "8"); })
        .Type(1000, "4")
        .Type(1001, "x")
        .Inspect([](platform::ui::WindowHandle dialog) { EXPECT_EQ(platform::ui::GetDlgItemText(dialog, 1004), "120"); })
        .Type(1002, "3")
        .Click(4) // 4, 5, 6: x, y, z
        .Inspect([](platform::ui::WindowHandle dialog) {
            // The run starts at node 4 with x and has length 3, so it gives x, y and z to nodes 4,
            // 5 and 6 and leaves the last of them on show.
            EXPECT_EQ(platform::ui::GetDlgItemText(dialog, 1000), "6");
            EXPECT_EQ(platform::ui::GetDlgItemText(dialog, 1001), "z");
            (void)platform::ui::TakeBeepCount();
        })
        .Click(4) // a run of 3 from node 6 passes the last node: a beep only
        .Inspect([](platform::ui::WindowHandle) { EXPECT_EQ(platform::ui::TakeBeepCount(), 1); })
        .Type(1000, "1")
        .Type(1004, "65")
        .Inspect([](platform::ui::WindowHandle dialog) { EXPECT_EQ(platform::ui::GetDlgItemText(dialog, 1001), "A"); })
        .Press(platform::ui::IDOK);
    EXPECT_EQ(Send(InitializeNeuralNetCommand), 0);
    EXPECT_THAT(user.Problems(), IsEmpty());
    const NeuralNet& net = TrainingNet();
    EXPECT_EQ(Nets.TrainingNetLoaded, 1);
    EXPECT_EQ(net.NumOutput, 6);
    EXPECT_EQ(net.NumHidden, 8);
    EXPECT_TRUE(IsNetConsistent(net));
    // Nodes 2 and 3 were given no character and hold 0. The length 6 is passed because a string
    // built from the literal alone would stop at the first zero, after "A".
    EXPECT_EQ(std::string(net.OutputChars.begin() + 1, net.OutputChars.begin() + 7), std::string("A\0\0xyz", 6));
}

TEST_F(TrainCommands, AdvancedWithoutCharactersWarnsAndCancelKeepsTheCounts) {
    {
        ScriptedUser user;
        // The button is clicked twice, so two Advanced scripts are queued below and used in that
        // order: the first accepted with 5 nodes, the second cancelled.
        user.OnDialog("InitNeuralNet")
            .Click(6)
            .Inspect([](platform::ui::WindowHandle dialog) {
                EXPECT_EQ(platform::ui::GetDlgItemText(dialog, 2211),
                          "A new Neural Net was successfully created with 8 hidden nodes and 5 output nodes.\n\n"
                          "HOWEVER you have NOT YET set any Output Ascii values.");
                // The missing characters are a warning and not a failure: the net is made, with a
                // beep and the extra lines in the message.
                EXPECT_GE(platform::ui::TakeBeepCount(), 1);
            })
            .Click(6)
            .Inspect([](platform::ui::WindowHandle dialog) {
                // Cancelled: the message and the net's counts stay as the first run left them.
                EXPECT_EQ(platform::ui::GetDlgItemText(dialog, 2211).substr(0, 20), "A new Neural Net was");
                // While the second Advanced dialog was open the count stood at 128, so Cancel had
                // to put back the 5 of the first.
                EXPECT_EQ(TrainingNet().NumOutput, 5);
            })
            .Press(platform::ui::IDOK);
        user.OnDialog("InitNeuralNetAdvanced").Type(1055, "5").Press(platform::ui::IDOK);
        // The typed 200 stays in the field while the net itself is held at 128 output nodes. The
        // dialog changes the net as the user types, before OK.
        user.OnDialog("InitNeuralNetAdvanced").Type(1055, "200").Inspect([](platform::ui::WindowHandle dialog) {
            EXPECT_EQ(platform::ui::GetDlgItemText(dialog, 1055), "200");
            EXPECT_EQ(TrainingNet().NumOutput, 128);
        }).Press(platform::ui::IDCANCEL);
        EXPECT_EQ(Send(InitializeNeuralNetCommand), 0);
        EXPECT_THAT(user.Problems(), IsEmpty());
    }
    // The small button beside "Output" takes the set's characters; without a set it says so.
    {
        ScriptedUser user;
        platform::ui::ClearMessageBoxLog();
        // Answers the question asked because the first part has left a net loaded. Without Yes the
        // dialogs below would not open.
        platform::ui::QueueMessageBoxAnswer(platform::ui::IDYES);
        user.OnDialog("InitNeuralNet").Click(6).Press(platform::ui::IDOK);
        user.OnDialog("InitNeuralNetAdvanced").Click(5).Press(platform::ui::IDCANCEL);
        EXPECT_EQ(Send(InitializeNeuralNetCommand), 0);
        EXPECT_TRUE(LastBoxIs("No Chars Error", "No Training Set Characters found."));
    }
    // The same button is tried again, now with characters to find.
    FillToySet(CurrentTrainingSet());
    EXPECT_EQ(Nets.TrainingNetLoaded, 0) << "the cancelled Advanced made no net: nothing to ask";
    ScriptedUser user;
    user.OnDialog("InitNeuralNet").Click(6).Press(platform::ui::IDOK);
    user.OnDialog("InitNeuralNetAdvanced")
        .Click(5)
        .Inspect([](platform::ui::WindowHandle dialog) {
            // The set has four different characters, so the button sets 4 output nodes, and node 1
            // shows the lowest of them by code.
            EXPECT_EQ(platform::ui::GetDlgItemText(dialog, 1055), "4");
            EXPECT_EQ(platform::ui::GetDlgItemText(dialog, 1054), "8");
            EXPECT_EQ(platform::ui::GetDlgItemText(dialog, 1001), "-");
        })
        .Press(platform::ui::IDOK);
    EXPECT_EQ(Send(InitializeNeuralNetCommand), 0);
    EXPECT_THAT(user.Problems(), IsEmpty());
    // The same four characters in the same order as the Auto button gives.
    EXPECT_EQ(std::string(TrainingNet().OutputChars.begin() + 1, TrainingNet().OutputChars.begin() + 5), "-IOX");
}

} // namespace

namespace {

// The progress bar's place in the status strip of the main window, where training draws its graph.
platform::gdi::Rect GraphArea(platform::ui::WindowHandle window) {
    // Worked out from the client area at the time of the call, so it has to be taken after the
    // window has its final size.
    platform::gdi::Rect client;
    EXPECT_TRUE(platform::ui::GetClientRect(window, &client));
    // 70 columns wide and 16 rows high. Right and bottom lie one past the last pixel, as the loops
    // over the area take them.
    return {client.left + 310, client.bottom - 21, client.left + 380, client.bottom - 5};
}

// The magenta pixels of column x of the area, from its bottom up; -1 when the column is not one
// unbroken magenta run that ends at the bottom.
int MagentaRun(platform::ui::WindowHandle window, const platform::gdi::Rect& area, int x) {
    const platform::ui::WindowDc dc(window);
    // Only the exact colour (255, 0, 255) counts as part of the graph.
    const auto magenta = [&](int y) { return platform::gdi::GetPixel(dc.get(), x, y) == platform::gdi::Rgb(255, 0, 255); };
    // Climbs from the lowest row while the pixels are magenta and stops at the top of the area. A
    // column with its lowest 4 pixels filled gives 4, an empty one 0.
    int run = 0;
    while (area.bottom - 1 - run >= area.top && magenta(area.bottom - 1 - run)) ++run;
    // Looks through the rows above the run. A magenta pixel there means a gap in the column, which
    // must not be taken for a shorter bar.
    for (int y = area.top; y < area.bottom - run; ++y)
        if (magenta(y)) return -1;
    return run;
}

TEST_F(TrainCommands, TrainingDrawsItsAccuracyGraphWhereTheProgressBarIs) {
    FillToySet(CurrentTrainingSet());
    MakeTrainingNet();
    (void)platform::ui::ShowWindow(window_, platform::ui::SW_SHOWNORMAL);
    // Taken after the window is shown, so that it matches the client area the graph is drawn in.
    const platform::gdi::Rect area = GraphArea(window_);
    // Ordered by step, so begin() is the earliest column of the graph and rbegin() the latest.
    std::map<int, int> hundreds; // step -> the percentage shown at it
    SetEscapeKeyPoller([&] {
        int percentage = 0, step = 0;
        // Both numbers must be read from a text like "75% - 300". While the text is empty sscanf
        // does not return 2, and steps between the hundreds are passed over.
        if (std::sscanf(Status.CounterText.c_str(), "%d%% - %d", &percentage, &step) == 2 && step % 100 == 0)
            hundreds[step] = percentage;
        // Esc is not reported, so the run goes on to its own end and draws the full graph.
        return false;
    });
    ScriptedUser user;
    user.OnDialog("TrainNetAccuracy").Press(platform::ui::IDOK);
    EXPECT_EQ(Send(TrainNeuralNetCommand), 0);
    SetEscapeKeyPoller(nullptr);
    ASSERT_GE(hundreds.size(), 5u) << "the stop rule needs more than 50 checks";
    // A step below 6800 keeps its column and the one right of it within the 70 of the area: 6700
    // gives columns 68 and 69.
    ASSERT_LT(hundreds.rbegin()->first, 6800) << "the graph started over: the columns below are not all there";

    // One column per hundred steps, left to right, each as high as its percentage of the bar.
    const int h = area.bottom - area.top - 1;
    for (const auto& [step, percentage] : hundreds) {
        const int x = area.left + step / 100 + 1;
        // A bar has at least one pixel, at 0 percent. 50 percent gives int(7.5) + 1 = 8 and 95
        // percent int(14.25) + 1 = 15.
        EXPECT_EQ(MagentaRun(window_, area, x), int(h * 0.01 * percentage) + 1) << "step " << step;
    }
    // The net learnt: the last column stands higher than the first, and nothing is right of it.
    EXPECT_GT(hundreds.rbegin()->second, hundreds.begin()->second);
    // The column that the next hundred steps would have used has to be empty still.
    EXPECT_EQ(MagentaRun(window_, area, area.left + hundreds.rbegin()->first / 100 + 2), 0);
    // The figures are cleared from the status strip at the end, while the graph stays until it is
    // painted over.
    EXPECT_EQ(Status.CounterText, "");
}

TEST_F(TrainCommands, AMinimisedWindowShowsNoFiguresAndIsRestoredAtTheEnd) {
    FillToySet(CurrentTrainingSet());
    MakeTrainingNet();
    (void)platform::ui::ShowWindow(window_, platform::ui::SW_MINIMIZE);
    int figures = 0;
    SetEscapeKeyPoller([&] {
        // Counts the polls at which figures were set; a check after the run alone would miss them,
        // since the text is cleared at the end.
        figures += Status.CounterText.empty() ? 0 : 1;
        return false;
    });
    ScriptedUser user;
    user.OnDialog("TrainNetAccuracy").Press(platform::ui::IDOK);
    EXPECT_EQ(Send(TrainNeuralNetCommand), 0);
    SetEscapeKeyPoller(nullptr);
    EXPECT_EQ(figures, 0);
    // Being minimised only stops the display: the net is trained as fully as in a visible window.
    EXPECT_EQ(Accuracy(TrainingNet(), CurrentTrainingSet()), 100);
    // The run itself brings the window back. The ShowWindow call that follows only readies it for
    // reading pixels.
    EXPECT_EQ(platform::ui::GetShowState(window_), platform::ui::SW_RESTORE);
    (void)platform::ui::ShowWindow(window_, platform::ui::SW_SHOWNORMAL);
    const platform::gdi::Rect area = GraphArea(window_);
    // Each column is looked at after the window is visible again, so a graph drawn during the
    // minimised run would be found.
    for (int x = area.left; x < area.right; ++x) EXPECT_EQ(MagentaRun(window_, area, x), 0) << x;
}

} // namespace
