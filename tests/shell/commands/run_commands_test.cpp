// The Run commands: the road from Run > All to a drawing, refusals that change nothing, the results
// notice, the undo of a run and the template items.
#include "shell/commands/run_commands.h"

#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/settings_file.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/headless/scripted_user.h"
#include "platform/ui/message_box.h"
#include "raster_edit/state.h"
#include "recognition/nets/state.h"
#include "recognition/ocr/state.h"
#include "services/services.h"
#include "shell/app/command_families.h"
#include "shell/app/command_table.h"
#include "shell/app/state.h"
#include "tests/recognition/ocr/ocr_fixture.h"
#include "tests/support/test_support.h"
#include "tests/vectorize/vectorize_fixture.h"
#include "vector_formats/state.h"
#include "vectorize/driver/state.h"
#include "vectorize/tracking/state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace vectorize_test;

class RunCommandsTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.WorkDirectory = dir.Path().string() + "/";
        Shell.UndoDirectory = Shell.WorkDirectory + "tmp/";
        std::filesystem::create_directories(Shell.UndoDirectory);
        ApplicationDefaults.VectorWorkFilePath = Shell.WorkDirectory + "VECTFILE.DAT";
        VectorizationSettings = BuiltInSettings(Preset::Architectural);
        ClearCommandHandlers();
        RegisterRunCommands();
    }
    void TearDown() override {
        CloseVectorWorkFile(true);
        ClearCommandHandlers();
        SetEscapeKeyPoller({}); // wiring a test replaced
        CleanStateTest::TearDown();
    }
    // A raster with two lines, open as the loader leaves it.
    static void OpenDrawnRaster() {
        MakeRaster(200, 120);
        DrawLine(10, 20, 190, 20);
        DrawLine(30, 40, 30, 110);
        Shell.RasterOpen = 1;
    }
    static int Run(int id) {
        int result = 1;
        EXPECT_TRUE(DispatchCommand({}, id, &result));
        return result;
    }
    morvanta::test::TempDir dir;
};

} // namespace

TEST_F(RunCommandsTest, RunAllMakesANewDrawingAndShowsTheNotice) {
    OpenDrawnRaster();
    platform::headless::ScriptedUser user;
    user.OnDialog("VECTRESULTS").Press(1);
    EXPECT_EQ(Run(RunAllCommand), 0);
    EXPECT_GT(VectorStore.VectorRecordCount, 0);
    EXPECT_EQ(Shell.VectorOpen, 1);
    EXPECT_EQ(VectorFile.VectorFileTitle, "Untitled.dxf");
    EXPECT_EQ(VectorFile.VectorTypeTag, "DXF");
    EXPECT_EQ(ViewModes.ShowBoth, 1);
    EXPECT_EQ(RunCommands.RunInProgress, 0);
    EXPECT_EQ(VectorizationSettings.OcrOn, 0); // put back after the run
    EXPECT_EQ(RunDriver.VectorizeStepOn, 1);
    EXPECT_TRUE(user.Problems().empty());
}

TEST_F(RunCommandsTest, EscDuringRunAllSaysTheRunWasStoppedNotThatItIsComplete) {
    OpenDrawnRaster();
    platform::ui::ClearMessageBoxLog();
    platform::headless::ScriptedUser user;
    SetEscapeKeyPoller([] { return true; });
    EXPECT_EQ(Run(RunAllCommand), 0);
    SetEscapeKeyPoller({});
    bool told = false;
    for (const auto& box : platform::ui::MessageBoxLog())
        told = told || box.caption == "Vectorization Stopped";
    EXPECT_TRUE(told) << "nothing said the run was stopped";
    for (const std::string& opened : user.OpenedDialogs())
        EXPECT_NE(opened, "VECTRESULTS") << "the complete notice showed after Esc";
    EXPECT_EQ(RunCommands.RunInProgress, 0);
}

TEST_F(RunCommandsTest, ARunWithADrawingOpenAppendsToIt) {
    OpenDrawnRaster();
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    SeekVectorWorkFileEnd();
    ASSERT_EQ(AppendVectorRecord(kVectorLine, 1, 1, 5, 5, 1), 0);
    Shell.VectorOpen = 1;
    VectorFile.VectorFileTitle = "plan.dxf";
    ApplicationDefaults.VectResultsOff = 1;
    EXPECT_EQ(Run(RunAllCommand), 0);
    EXPECT_EQ(VectorFile.VectorFileTitle, "plan.dxf");
    EXPECT_GT(VectorStore.VectorRecordCount, 1);
    EXPECT_EQ(RunDriver.RunStartVectorCount, 1);
}

TEST_F(RunCommandsTest, UndoVectorizationCutsBackToTheRunStart) {
    OpenDrawnRaster();
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    SeekVectorWorkFileEnd();
    ASSERT_EQ(AppendVectorRecord(kVectorLine, 1, 1, 5, 5, 1), 0);
    ASSERT_EQ(AppendVectorRecord(kVectorLine, 2, 2, 6, 6, 1), 0);
    Shell.VectorOpen = 1;
    ApplicationDefaults.VectResultsOff = 1;
    ASSERT_EQ(Run(RunVectorizationCommand), 0);
    ASSERT_GT(VectorStore.VectorRecordCount, 2);
    EXPECT_EQ(Run(UndoVectorizationCommand), 0);
    EXPECT_EQ(VectorStore.VectorRecordCount, 2);
    EXPECT_EQ(std::filesystem::file_size(VectorWorkFilePath()), 2u * 152u);
    // The next append goes after the records kept.
    ASSERT_EQ(AppendVectorRecord(kVectorLine, 3, 3, 7, 7, 1), 0);
    EXPECT_EQ(std::filesystem::file_size(VectorWorkFilePath()), 3u * 152u);
    ASSERT_EQ(ReadVectorRecord(1), 0);
    EXPECT_EQ(VectorStore.VectorRecordBuffer.x1, 2.0);
}

TEST_F(RunCommandsTest, ARefusedRunShowsNoNoticeAndFailsTheCommand) {
    OpenDrawnRaster();
    Colour.DrawColorIndex = 1; // white
    platform::headless::ScriptedUser user;
    EXPECT_LT(Run(RunAllCommand), 0);
    EXPECT_TRUE(user.OpenedDialogs().empty());
    EXPECT_NE(Status.MessageText, "Completed");
    EXPECT_EQ(RunCommands.RunInProgress, 0);
}

// With the program's registration Run > All of the Picture/Photo type is the picture road (its
// dialog, its regions); OCR of that type is refused before anything changes.
TEST_F(RunCommandsTest, PicturePhotoRunsThePictureRoadAndRefusesOcr) {
    ClearCommandHandlers();
    RegisterAllCommandFamilies();
    OpenDrawnRaster();
    VectorizationType = {};
    VectorizationType.Architectural = 0;
    VectorizationType.PicturePhoto = 1;
    platform::headless::ScriptedUser user;
    user.OnDialog("SEGMENTVECTORS").Press(platform::ui::IDOK);
    EXPECT_EQ(Run(RunAllCommand), 0);
    EXPECT_EQ(user.OpenedDialogs(), std::vector<std::string>{"SEGMENTVECTORS"});
    EXPECT_GT(VectorStore.VectorRecordCount, 0);
    const int32_t records = VectorStore.VectorRecordCount;
    EXPECT_LT(Run(OcrRunCommand), 0);
    EXPECT_EQ(VectorStore.VectorRecordCount, records);
    EXPECT_EQ(platform::ui::MessageBoxLog().back().text,
              "Current Vectorization Type is Picture/Photo.\nOCR is unavailable with this Type.");
}

// Every character is read as "A" for sure: the runs' order of steps is under test, not the nets.
void ReadEveryCharacterAsA() {
    Ocr.Classify = [](const CharacterGrid&, uint8_t* c, double* a) {
        *c = 'A', *a = 0.99;
        return true;
    };
}

// The texts of the run's strings, blanks left aside.
std::vector<std::string> RunTexts() {
    std::vector<std::string> texts;
    for (int i = 0; i <= TextStrings.TextStringLast; ++i) {
        std::string text;
        TextFontRecord font;
        if (!ReadTextString(i, &text, &font)) continue;
        std::erase(text, ' ');
        texts.push_back(text);
    }
    return texts;
}

// A label and a line under it.
void OpenLabelledRaster() {
    MakeRaster(700, 300);
    ocr_test::DrawLabel({"DOOR  25", "Liberation Sans", 3.5, 60, 120});
    DrawLine(20, 250, 680, 250, 3);
    Shell.RasterOpen = 1;
}

TEST_F(RunCommandsTest, OcrOnlyRecognisesTheTextAndMakesNoVectors) {
    OpenLabelledRaster();
    ReadEveryCharacterAsA();
    ApplicationDefaults.VectResultsOff = 1;
    ApplicationDefaults.OcrTextFilePath = Shell.WorkDirectory + "OCRTEMP.TXT";
    const std::vector<uint8_t> before = CopyPixels();
    EXPECT_EQ(Run(OcrRunCommand), 0);
    EXPECT_EQ(VectorStore.VectorRecordCount, 0);
    ASSERT_EQ(TextStrings.TextStringLast, 0);
    const TextInkBox& ink = TextStrings.TextInkBoxTable[0];
    EXPECT_GE(ink.left, 55);
    EXPECT_LE(ink.right, 400);
    EXPECT_LE(ink.bottom, 130);
    EXPECT_EQ(CopyPixels(), before); // the raster is put back after the run
}

// A run thins the raster before it recognises, so the shipped net must read thinned characters:
// labels in faces it was trained on come out whole (a net trained on glyphs as drawn read these
// thinned letters and digits as others, or too doubtfully to keep). The blanks are left aside: the
// thinning widens the gaps between letters, so the spacing rules may join the words.
TEST_F(RunCommandsTest, TheShippedNetReadsTheThinnedLabelsOfARun) {
    MakeRaster(1400, 500);
    ocr_test::DrawLabel({"SECTION 274", "Liberation Sans", 3.5, 60, 100});
    ocr_test::DrawLabel({"Level 5.30", "DejaVu Sans", 3.0, 60, 230});
    ocr_test::DrawLabel({"PUMP 1986", "Liberation Sans", 2.5, 60, 360});
    Shell.RasterOpen = 1;
    const std::string net = (morvanta::test::SourceDir() / "data" / "Standard.net").string();
    ApplicationDefaults.StandardNetFile1 = net;
    ApplicationDefaults.StandardNetFile2 = net;
    ApplicationDefaults.VectResultsOff = 1;
    ApplicationDefaults.OcrTextFilePath = Shell.WorkDirectory + "OCRTEMP.TXT";
    EXPECT_EQ(Run(OcrRunCommand), 0);
    EXPECT_EQ(RunTexts(), (std::vector<std::string>{"SECTION274", "Level5.30", "PUMP1986"}));
}

// Run > All with OCR: the recognised text is masked before tracking, so only the line is traced.
TEST_F(RunCommandsTest, RunAllMasksTheRecognisedTextBeforeTracing) {
    OpenLabelledRaster();
    ReadEveryCharacterAsA();
    ApplicationDefaults.VectResultsOff = 1;
    ApplicationDefaults.OcrTextFilePath = Shell.WorkDirectory + "OCRTEMP.TXT";
    EXPECT_EQ(Run(RunAllCommand), 0);
    ASSERT_EQ(TextStrings.TextStringLast, 0);
    ASSERT_GT(VectorStore.VectorRecordCount, 0);
    for (int i = 0; i < VectorStore.VectorRecordCount; ++i) {
        ASSERT_EQ(ReadVectorRecord(i), 0);
        const VectorRecord& r = VectorStore.VectorRecordBuffer;
        EXPECT_GT(std::min(r.y1, r.y2), 200.0) << "record " << i << " lies on the text";
    }
}

TEST_F(RunCommandsTest, NoRasterFailsTheRun) {
    ApplicationDefaults.VectResultsOff = 1;
    EXPECT_LT(Run(RunAllCommand), 0);
    EXPECT_EQ(Shell.VectorOpen, 0);
}

TEST_F(RunCommandsTest, TemplateItemsSetTheirState) {
    EXPECT_EQ(Run(TemplatesExclusiveCommand), 0);
    EXPECT_EQ(RunDriver.TemplatesState, 1);
    EXPECT_EQ(Run(TemplatesInclusiveCommand), 0);
    EXPECT_EQ(RunDriver.TemplatesState, 0);
    EXPECT_EQ(Run(TemplateRectangleCommand), 0);
    EXPECT_EQ(ToolModes.TemplateShape, 1);
    EXPECT_EQ(ToolModes.RectangleTool, 1);
    EXPECT_EQ(ToolModes.PlainRectangles, 0);
    EXPECT_EQ(Run(TemplateDrawCommand), 0);
    EXPECT_EQ(ToolModes.TemplateDrawOn, 1);
    EXPECT_EQ(ToolModes.PointerMode, 0);
    EXPECT_EQ(Run(TemplateDrawCommand), 0);
    EXPECT_EQ(ToolModes.TemplateDrawOn, 0);
    EXPECT_EQ(ToolModes.PointerMode, 1);
    EXPECT_EQ(ToolModes.RectangleTool, 0);
    EXPECT_EQ(ToolModes.PlainRectangles, 1);
}

namespace {

// The names a fresh program folder takes from the shipped defaults (lines 21 and 22), found in the
// shipped data folder as a relative name is.
std::vector<std::string> ShippedStandardNets() {
    std::ifstream in(morvanta::test::SourceDir() / "data" / "defaults.ini");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(0, line.find('\r')));
    if (lines.size() < 22) return {};
    return {(morvanta::test::SourceDir() / "data" / lines[20]).string(),
            (morvanta::test::SourceDir() / "data" / lines[21]).string()};
}

} // namespace

// The shipped standard nets are two nets of two seeds, the surer answering: labels in faces
// neither was trained on that the first net alone doubts (shown "?") the two read whole.
TEST_F(RunCommandsTest, TheSecondShippedNetReadsWhatTheFirstDoubts) {
    const std::vector<std::string> nets = ShippedStandardNets();
    ASSERT_EQ(nets.size(), 2u);
    ASSERT_NE(nets[0], nets[1]);
    for (const bool both : {false, true}) {
        SCOPED_TRACE(both ? "both nets" : "the first net alone");
        ResetAllState();
        SetUp();
        MakeRaster(1000, 360);
        ocr_test::DrawLabel({"PUMP ROOM", "Dosis", 2.5, 60, 100});
        ocr_test::DrawLabel({"ROAD SIGN", "Karla", 3.5, 60, 260});
        Shell.RasterOpen = 1;
        ApplicationDefaults.StandardNetFile1 = nets[0];
        ApplicationDefaults.StandardNetFile2 = both ? nets[1] : nets[0];
        ApplicationDefaults.VectResultsOff = 1;
        ApplicationDefaults.OcrTextFilePath = Shell.WorkDirectory + "OCRTEMP.TXT";
        EXPECT_EQ(Run(OcrRunCommand), 0);
        const std::vector<std::string> texts = RunTexts();
        if (both) {
            EXPECT_EQ(texts, (std::vector<std::string>{"PUMPROOM", "ROADSIGN"}));
        } else {
            ASSERT_EQ(texts.size(), 2u);
            for (const std::string& text : texts)
                EXPECT_NE(text.find('?'), std::string::npos) << text;
        }
        CloseVectorWorkFile(true);
    }
}

// Recognition needs both standard nets: with either missing or damaged, a run says which file and
// reads no text, and the next run, the file put right, loads both.
TEST_F(RunCommandsTest, AMissingOrDamagedStandardNetIsNamedAndNoTextIsRead) {
    const std::vector<std::string> shipped = ShippedStandardNets();
    ASSERT_EQ(shipped.size(), 2u);
    struct Case {
        int broken; // 0 the first net, 1 the second
        bool damaged;
        const char* message;
    };
    const Case cases[] = {{1, false, "has not been opened"},
                          {1, true, "is damaged and has not been loaded"},
                          {0, false, "has not been opened"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.broken) + (c.damaged ? " damaged" : " missing"));
        ResetAllState();
        SetUp();
        morvanta::test::TempDir data;
        const std::string nets[2] = {data / "Standard.net", data / "Standard2.net"};
        for (int k = 0; k < 2; ++k)
            if (k != c.broken || c.damaged) std::filesystem::copy_file(shipped[k], nets[k]);
        if (c.damaged) std::filesystem::resize_file(nets[c.broken], 1000);
        MakeRaster(1000, 200);
        ocr_test::DrawLabel({"PUMP 1986", "Liberation Sans", 3.5, 60, 100});
        Shell.RasterOpen = 1;
        ApplicationDefaults.StandardNetFile1 = nets[0];
        ApplicationDefaults.StandardNetFile2 = nets[1];
        ApplicationDefaults.VectResultsOff = 1;
        ApplicationDefaults.OcrTextFilePath = Shell.WorkDirectory + "OCRTEMP.TXT";
        platform::ui::ClearMessageBoxLog();
        EXPECT_EQ(Run(OcrRunCommand), 0);
        ASSERT_FALSE(platform::ui::MessageBoxLog().empty());
        EXPECT_EQ(platform::ui::MessageBoxLog().front().text, nets[c.broken] + "\n" + c.message);
        EXPECT_EQ(Nets.StandardNetsLoaded, 0);
        EXPECT_TRUE(RunTexts().empty());
        CloseVectorWorkFile(true);

        std::filesystem::remove(nets[c.broken]);
        std::filesystem::copy_file(shipped[c.broken], nets[c.broken]);
        ResetVectorWorkFile();
        MakeRaster(1000, 200);
        ocr_test::DrawLabel({"PUMP 1986", "Liberation Sans", 3.5, 60, 100});
        platform::ui::ClearMessageBoxLog();
        EXPECT_EQ(Run(OcrRunCommand), 0);
        EXPECT_EQ(Nets.StandardNetsLoaded, 1);
        EXPECT_EQ(RunTexts(), (std::vector<std::string>{"PUMP1986"}));
        CloseVectorWorkFile(true);
    }
}
