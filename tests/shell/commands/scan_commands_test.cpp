// File > Acquire and its options, the Special menu, Add Tile from Twain Source, and the images of
// an acquisition taken in as the raster or a floating tile; LOADFROMTWAIN in a command file run by
// the program against SANE's test backend.
#include "document_fixture.h"

#include "platform/scanning/simulated_source.h"
#include "platform/ui/menu.h"
#include "raster_edit/image_buffers.h"
#include "scanning/connection.h"
#include "shell/app/command_ids.h"
#include "shell/app/document_interfaces.h"
#include "shell/app/main_window.h"
#include "shell/commands/raster_edit_commands.h"
#include "shell/commands/scan_commands.h"
#include "tests/platform/scanning/sane_test_config.h"
#include "vector_formats/vector_file_dispatch.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace ui = platform::ui;
namespace ps = platform::scanning;

class ScanCommandsTest : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        ResetScanCommandsState();
        InstallShellInterfaces();
        RegisterRasterEditCommands();
        UseSimulated({});
        RegisterScanCommands();
        ui::SetMenu(window_, ui::LoadMenu(MainMenuName));
        // The window takes in the images as the main window does.
        ui::SetWindowProc(window_,
                          [](WindowHandle w, unsigned m, ui::WPARAM wp, ui::LPARAM lp) -> ui::LRESULT {
                              if (m == PM_XFERDONE || m == ui::WM_COMMAND)
                                  return MainWindowProc(w, m, wp, lp);
                              return 0;
                          });
        ApplicationDefaults.ColourWarningOff = 1;
        // The settings dialog has its own test; the others scan with the settings as they stand.
        (void)Send(TwainShowUserInterfaceCommand);
    }
    void TearDown() override {
        ResetScanCommandsState();
        DocumentFixture::TearDown();
    }

    using WindowHandle = ui::WindowHandle;

    static void UseSimulated(ps::SimulatedSourceSpec spec) {
        scanning::Hooks().MakeManager = [spec] { return ps::MakeSimulatedSourceManager({spec}); };
    }

    int Send(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }

    // Runs the posted messages through the loop's round (filters first), as the program does.
    static void Pump() {
        ui::Msg m;
        for (int n = 0; n < 200 && ui::PeekMessage(&m, {}, ui::PM_REMOVE); ++n)
            ui::ProcessMessage(m);
    }

    bool Checked(unsigned id) const {
        return (ui::GetMenuState(ui::GetMenu(window_), id, ui::MF_BYCOMMAND) & ui::MF_CHECKED) != 0;
    }
    bool Greyed(unsigned id) const {
        return (ui::GetMenuState(ui::GetMenu(window_), id, ui::MF_BYCOMMAND) & ui::MF_GRAYED) != 0;
    }

    std::set<std::string> WorkFiles() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(work_.Path()))
            names.insert(e.path().string());
        return names;
    }
};

TEST_F(ScanCommandsTest, AcquisitionBecomesTheRasterTopRowFirst) {
    struct Case {
        ps::PixelType type;
        double dpi;
        int bits;
        int optimise;
        const char* name;
    } cases[] = {
        {ps::PixelType::BlackWhite, 40, 1, 1, "Untitled.tif"},
        {ps::PixelType::BlackWhite, 40, 1, 0, "Untitled.bmp"},
        {ps::PixelType::Grey, 60, 8, 0, "Untitled.bmp"},
        {ps::PixelType::Rgb, 30, 24, 1, "Untitled.bmp"},
        {ps::PixelType::Rgb, 30, 24, 0, "Untitled.bmp"},
    };
    for (const Case& c : cases) {
        scanning::Twain().Settings = {c.dpi, c.type, {}};
        ApplicationDefaults.TwainOptimize = c.optimise;
        ui::ClearMessageBoxLog();
        EXPECT_EQ(Send(LoadFromTwainCommand), 0);
        // The first acquisition asks whether the scanner is there (answered Yes by default).
        if (&c == cases) {
            EXPECT_TRUE(Logged("Twain Device Connected Confirmation"));
        }
        EXPECT_TRUE(Checked(204));
        Pump();
        ASSERT_EQ(Shell.RasterOpen, 1) << c.name;
        const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
        EXPECT_EQ(h.biWidth, int(std::floor(1.0 * c.dpi))) << c.bits;
        EXPECT_EQ(std::abs(h.biHeight), int(std::floor(0.5 * c.dpi))) << c.bits;
        EXPECT_EQ(h.biBitCount, c.bits);
        EXPECT_EQ(RasterDocumentNames.RasterFileName, c.name) << c.bits << " optimise " << c.optimise;
        // Row 0 of the raster is the page's top row.
        const uint8_t* row0 = WorkingRaster.RasterBits;
        const uint8_t* row3 = WorkingRaster.RasterBits + 3 * int64_t(WorkingRaster.RasterStride);
        if (c.bits == 8) {
            EXPECT_EQ(WorkingRaster.BitMapInfo.bmiColors[row0[5]].rgbRed, ps::SimulatedGrey(5, 0));
            EXPECT_EQ(WorkingRaster.BitMapInfo.bmiColors[row3[2]].rgbRed, ps::SimulatedGrey(2, 3));
        } else if (c.bits == 24) {
            EXPECT_EQ(row3[3 * 2 + 2], ps::SimulatedColour(2, 3)[0]);
            EXPECT_EQ(row3[3 * 2], ps::SimulatedColour(2, 3)[2]);
        } else {
            for (int x : {0, 4, 9}) {
                const int index = (row0[x / 8] >> (7 - x % 8)) & 1;
                const bool black = WorkingRaster.BitMapInfo.bmiColors[size_t(index)].rgbRed == 0;
                EXPECT_EQ(black, ps::SimulatedBlack(x, 0)) << x;
            }
        }
        EXPECT_EQ(scanning::Twain().TWDSMOpen, 0);
        EXPECT_TRUE(Checked(208));
    }
    // Asked once in the run.
    int asked = 0;
    for (const auto& box : ui::MessageBoxLog())
        asked += box.caption == "Twain Device Connected Confirmation";
    EXPECT_EQ(asked, 0);
}

TEST(TwainBlitBands, HalfAMillionPixelsABandNeighboursSharingARow) {
    using Bands = std::vector<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(TwainBlitBands(1000, 3000),
              (Bands{{0, 524}, {524, 1048}, {1048, 1572}, {1572, 2096}, {2096, 2620}, {2620, 2999}}));
    EXPECT_EQ(TwainBlitBands(640, 1), (Bands{{0, 0}}));
    // Rows wider than a band go a row (and its neighbour) at a time.
    EXPECT_EQ(TwainBlitBands(600000, 3), (Bands{{0, 1}, {1, 2}}));
    EXPECT_TRUE(TwainBlitBands(0, 10).empty());
}

// Optimize Twain with less memory to be had than the image needs: the image goes through the
// temporary file and comes out as it does without it; the file is gone afterwards, and a file that
// cannot be written leaves the raster as it was.
TEST_F(ScanCommandsTest, AnImageLargerThanFreeMemoryGoesThroughTheTemporaryFile) {
    ApplicationDefaults.TwainOptimize = 1;
    scanning::Twain().Settings = {60, ps::PixelType::Rgb, {}};
    std::vector<std::uint8_t> direct;
    for (const bool shortOfMemory : {false, true}) {
        SetTwainMemoryProbe([shortOfMemory] { return shortOfMemory ? std::uint64_t(0) : UINT64_MAX; });
        const auto files = WorkFiles();
        Startup.RasterSaved = 1;
        EXPECT_EQ(Send(LoadFromTwainCommand), 0);
        Pump();
        ASSERT_EQ(Shell.RasterOpen, 1);
        const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
        EXPECT_EQ(h.biBitCount, 24);
        EXPECT_EQ(h.biClrUsed, 16777216u);
        EXPECT_EQ(h.biClrImportant, 16777216u);
        EXPECT_EQ(RasterDocumentNames.RasterFileName, "Untitled.bmp");
        const std::vector<std::uint8_t> pixels(WorkingRaster.RasterBits,
                                               WorkingRaster.RasterBits +
                                                   std::size_t(WorkingRaster.RasterStride) * 30);
        if (!shortOfMemory) direct = pixels;
        EXPECT_EQ(pixels, direct);
        EXPECT_EQ(WorkFiles(), files) << shortOfMemory;
        EXPECT_TRUE(Mouse.TwainTransfer.Block.empty());
    }
    // The temporary file cannot be made: the load fails as a file that cannot be read does, with
    // the file's own message first, and leaves no raster half made.
    const std::string undo = Shell.UndoDirectory;
    Shell.UndoDirectory = work_ / "missing/tmp";
    ui::ClearMessageBoxLog();
    Startup.RasterSaved = 1;
    EXPECT_EQ(Send(LoadFromTwainCommand), 0);
    Pump();
    Shell.UndoDirectory = undo;
    const auto& log = ui::MessageBoxLog();
    const auto said = std::find_if(log.begin(), log.end(), [](const auto& box) {
        return box.caption == "Morvanta Temporary Twain File Error";
    });
    ASSERT_NE(said, log.end());
    EXPECT_EQ(said->text, work_ / "missing/tmp/~temptwainraster.tmp file has not been opened");
    EXPECT_EQ(Shell.RasterOpen, 0);
}

// Each fed page is taken in before the source is asked for the next one; the last comes after
// the source and its manager were closed.
TEST_F(ScanCommandsTest, EachFedPageIsTakenInBeforeTheNextIsTransferred) {
    scanning::Twain().Settings = {40, ps::PixelType::Grey, {}};
    EXPECT_EQ(Send(TwainAutomaticFeedingCommand), 0);
    ASSERT_TRUE(Checked(TwainAutomaticFeedingCommand));
    std::vector<int> sourceOpenAtTakeIn;
    const auto open = Interfaces().OpenRasterDocument;
    ASSERT_TRUE(bool(open));
    Interfaces().OpenRasterDocument = [&](WindowHandle w, const std::string& name) {
        sourceOpenAtTakeIn.push_back(scanning::TWIsDSOpen());
        Startup.RasterSaved = 1; // the page before goes without a question
        return open(w, name);
    };
    EXPECT_EQ(Send(LoadFromTwainCommand), 0);
    Pump();
    EXPECT_EQ(sourceOpenAtTakeIn, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(Shell.RasterOpen, 1);
    EXPECT_EQ(scanning::Twain().TWDSMOpen, 0);
}

// File > Options > Development > Export DXF Extents from Vectors: off at start, the drawing's
// $EXTMAX is the raster's limit; on, it is the far corner of the drawing's own lines.
TEST_F(ScanCommandsTest, ExportDxfExtentsFromVectorsChoosesWhereTheExtentsComeFrom) {
    OpenPatternRaster(1000, 800, 1, work_ / "sheet.bmp");
    OpenDrawing("plan.dxf", 1); // one line from (10, 20) to (110, 20)
    auto extMaxX = [&](const std::string& name) {
        VectorFile.VectorFileName = work_ / name;
        VectorFile.VectorFileTitle = name;
        VectorFile.VectorTypeTag = "dxf";
        VectorFile.VectorSaveType = 2;
        EXPECT_EQ(SaveVectorFile(window_, {}), 0);
        std::ifstream in(work_ / name);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("$EXTMAX", 0) == 0 && std::getline(in, line) && std::getline(in, line))
                return std::stod(line);
        return -1.0;
    };
    EXPECT_EQ(VectorFile.DxfExtentsFromVectors, 0);
    EXPECT_FALSE(Checked(ExportDxfExtentsFromVectorsCommand));
    const double limits = extMaxX("limits.dxf");
    EXPECT_EQ(Send(ExportDxfExtentsFromVectorsCommand), 0);
    EXPECT_TRUE(Checked(ExportDxfExtentsFromVectorsCommand));
    const double drawing = extMaxX("drawing.dxf");
    ASSERT_GT(limits, 0.0);
    EXPECT_NEAR(drawing / limits, 110.0 / 1000.0, 1e-9);
    EXPECT_EQ(Send(ExportDxfExtentsFromVectorsCommand), 0);
    EXPECT_FALSE(Checked(ExportDxfExtentsFromVectorsCommand));
    EXPECT_EQ(VectorFile.DxfExtentsFromVectors, 0);
}

TEST_F(ScanCommandsTest, CancelledOrFailedScanLeavesTheRasterAndFilesAsTheyWere) {
    for (bool cancel : {true, false}) {
        OpenPatternRaster(16, 8, 8, work_ / "kept.bmp");
        const std::vector<uint8_t> before(WorkingRaster.RasterBits,
                                          WorkingRaster.RasterBits + 8 * int64_t(WorkingRaster.RasterStride));
        const auto files = WorkFiles();
        ps::SimulatedSourceSpec spec;
        spec.stopAfterRows = 3;
        spec.stopIsCancel = cancel;
        ResetScanCommandsState();
        UseSimulated(spec);
        RegisterScanCommands();
        EXPECT_EQ(Send(LoadFromTwainCommand), 0);
        Pump();
        EXPECT_EQ(Shell.RasterOpen, 1);
        EXPECT_EQ(RasterDocumentNames.RasterFileName, work_ / "kept.bmp");
        ASSERT_NE(WorkingRaster.RasterBits, nullptr);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), WorkingRaster.RasterBits)) << cancel;
        EXPECT_EQ(WorkFiles(), files) << cancel;
        EXPECT_EQ(scanning::Twain().TWDSMOpen, 0);
        EXPECT_FALSE(Greyed(LoadFromTwainCommand));
    }
}

TEST_F(ScanCommandsTest, TileFromTwainFloatsOnTheRaster) {
    // Without a raster there is nothing to put the tile on.
    EXPECT_EQ(Send(PasteFromTwainCommand), -1);
    EXPECT_TRUE(Logged("No Current Raster Image Exists"));
    OpenPatternRaster(120, 90, 8, work_ / "sheet.bmp");
    scanning::Twain().Settings = {40, ps::PixelType::Grey, {}};
    EXPECT_EQ(Send(PasteFromTwainCommand), 0);
    Pump();
    const RasterBuffer& p = ImageBuffers.PasteBuffer;
    ASSERT_TRUE(p.Exists());
    EXPECT_EQ(p.Width(), 40);
    EXPECT_EQ(p.Height(), 20);
    EXPECT_EQ(ImageBuffers.MoveBuffer.pixels, p.pixels);
    EXPECT_EQ(ScanCommands.TwainTileMode, 0);
    // The raster is still the sheet.
    EXPECT_EQ(RasterDocumentNames.RasterFileName, work_ / "sheet.bmp");
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 120);
}

TEST_F(ScanCommandsTest, TwainButtonIsReleasedAndExitClosesTheSourceManager) {
    // The toolbar button of Load from Twain Source pops back up after the acquisition, and also
    // when the user declines the scanner question.
    for (int answer : {ui::IDNO, ui::IDYES}) {
        ScanCommands.TwainConfirmPending = 1;
        Toolbar.ToolbarButtonState[3] = ButtonChecked | ButtonPressed;
        ui::QueueMessageBoxAnswer(answer);
        EXPECT_EQ(Send(LoadFromTwainCommand), 0);
        EXPECT_EQ(Toolbar.ToolbarButtonState[3] & (ButtonChecked | ButtonPressed), 0) << answer;
        Pump();
    }
    // At exit an open source manager is closed after the question.
    EXPECT_EQ(Send(TwainLoadOpenSmCommand), 0);
    ASSERT_EQ(scanning::Twain().TWDSMOpen, 1);
    ui::ClearMessageBoxLog();
    ASSERT_TRUE(bool(Interfaces().ConfirmTwainShutdown));
    Interfaces().ConfirmTwainShutdown(window_);
    EXPECT_TRUE(Logged("Unload and close the Source Manager?"));
    EXPECT_EQ(scanning::Twain().TWDSMOpen, 0);
}

TEST_F(ScanCommandsTest, OptionsAndSpecialStepsMarkTheirItems) {
    // Message level: one of four.
    EXPECT_EQ(Send(TwainMessageInformationCommand), 0);
    EXPECT_EQ(scanning::TWGetMessageLevel(), 2);
    EXPECT_TRUE(Checked(TwainMessageInformationCommand));
    EXPECT_FALSE(Checked(TwainMessageErrorCommand));
    EXPECT_EQ(Send(TwainMessageErrorCommand), 0);
    // Transfer mechanism: one of three; toggles.
    EXPECT_EQ(Send(TwainTransferMemoryCommand), 0);
    EXPECT_TRUE(Checked(TwainTransferMemoryCommand));
    EXPECT_FALSE(Checked(TwainTransferNativeCommand));
    EXPECT_FALSE(Checked(TwainShowUserInterfaceCommand));
    EXPECT_EQ(Send(TwainShowUserInterfaceCommand), 0);
    EXPECT_TRUE(Checked(TwainShowUserInterfaceCommand));
    EXPECT_EQ(Send(TwainShowUserInterfaceCommand), 0);

    // Step by step: each step checks its item, refusals change nothing.
    EXPECT_TRUE(Checked(208));
    EXPECT_EQ(Send(TwainOpenSourceCommand), 0);
    EXPECT_TRUE(Logged("Cannot Open Source"));
    EXPECT_TRUE(Checked(208));
    EXPECT_EQ(Send(TwainLoadOpenSmCommand), 0);
    EXPECT_TRUE(Checked(201));
    EXPECT_TRUE(Greyed(LoadFromTwainCommand));
    EXPECT_EQ(Send(TwainOpenSourceCommand), 0);
    EXPECT_TRUE(Checked(202));
    ui::ClearMessageBoxLog();
    EXPECT_EQ(Send(TwainSendCommand), 0);
    EXPECT_TRUE(Logged("DialogBoxParam Failed"));
    EXPECT_TRUE(Checked(203));
    // Enable/Transfer in step mode: the memory transfer, the connection left open.
    EXPECT_EQ(Send(TwainEnableTransferCommand), 0);
    EXPECT_TRUE(Checked(205));
    Pump();
    EXPECT_EQ(Shell.RasterOpen, 1);
    EXPECT_EQ(scanning::TWIsDSOpen(), 1);
    EXPECT_EQ(scanning::TWIsDSEnabled(), 0); // disabled after the transfer (flag 2)
    EXPECT_TRUE(Checked(206));
    EXPECT_EQ(Send(TwainCloseSourceCommand), 0);
    EXPECT_TRUE(Checked(207));
    EXPECT_EQ(Send(TwainCloseUnloadSmCommand), 0);
    EXPECT_TRUE(Checked(208));
    EXPECT_FALSE(Greyed(LoadFromTwainCommand));
    EXPECT_EQ(scanning::Twain().TWStepMode, 0);
    // Select Twain Source opens and closes the manager again; Cancel keeps the choice.
    platform::headless::ScriptedUser user;
    user.OnDialog("TWAINSOURCE").Press(ui::IDCANCEL);
    EXPECT_EQ(Send(SelectTwainSourceCommand), -1);
    EXPECT_EQ(scanning::Twain().TWSourceIdentity.ProductName, "");
    user.OnDialog("TWAINSOURCE").Select(3101, 0).Press(ui::IDOK);
    EXPECT_EQ(Send(SelectTwainSourceCommand), 0);
    EXPECT_EQ(scanning::Twain().TWDSMOpen, 0);
    EXPECT_EQ(scanning::Twain().TWSourceIdentity.ProductName, "Simulated Source");
}

TEST_F(ScanCommandsTest, SettingsDialogChoosesTheScanAndItsCancelScansNothing) {
    (void)Send(TwainShowUserInterfaceCommand);
    ASSERT_TRUE(Checked(TwainShowUserInterfaceCommand));
    platform::headless::ScriptedUser user;
    user.OnDialog("TWAINSETTINGS").Type(3111, "30").Select(3112, 1).Press(ui::IDOK);
    EXPECT_EQ(Send(LoadFromTwainCommand), 0);
    Pump();
    ASSERT_EQ(Shell.RasterOpen, 1);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 30);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 8);
    const std::string name = RasterDocumentNames.RasterFileName;
    // Cancelled: the source asks to be closed and the raster stays.
    user.OnDialog("TWAINSETTINGS").Press(ui::IDCANCEL);
    EXPECT_EQ(Send(LoadFromTwainCommand), 0);
    Pump();
    EXPECT_EQ(RasterDocumentNames.RasterFileName, name);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 30);
    EXPECT_EQ(scanning::Twain().TWDSMOpen, 0);
    EXPECT_TRUE(Checked(208));
    EXPECT_TRUE(user.Problems().empty());
    // Setup shows the same dialog and keeps what it chose for the next scan.
    user.OnDialog("TWAINSETTINGS").Type(3111, "40").Press(ui::IDOK);
    EXPECT_EQ(Send(TwainSetupCommand), 0);
    Pump();
    EXPECT_EQ(scanning::Twain().Settings.resolution, 40);
    EXPECT_EQ(scanning::Twain().TWDSMOpen, 0);
}

TEST_F(ScanCommandsTest, NoScannerInterfaceIsSaidAndTheCommandFails) {
    scanning::Hooks().MakeManager = [] { return std::unique_ptr<ps::SourceManager>(); };
    EXPECT_EQ(Send(LoadFromTwainCommand), -1);
    EXPECT_TRUE(Logged("Twain DLL may not exist."));
    EXPECT_FALSE(Checked(204));
}

// ---- the program with a command file ------------------------------------------------------------

class ScanProgram : public ::testing::Test {
  protected:
    int RunProgram(const std::string& commands, const std::string& saneDir, std::string* out = nullptr) {
        const std::string file = home_ / "scan.cmd";
        morvanta::test::WriteFileText(file, commands);
        std::vector<std::string> argv = {"env",
                                         "HOME=" + (home_ / "home"),
                                         "XDG_CONFIG_HOME=" + (home_ / "config"),
                                         "XDG_CACHE_HOME=" + (home_ / "cache"),
                                         "SANE_CONFIG_DIR=" + saneDir,
                                         // SANE's test backend leaves its reader's buffer behind
                                         // when its thread is stopped late (under load), and is
                                         // unloaded by then, so nothing can name it: the program
                                         // is leak-checked by the in-process tests instead.
                                         "ASAN_OPTIONS=abort_on_error=1:detect_leaks=0",
                                         morvanta::test::MorvantaProgram(),
                                         "--headless",
                                         "--program-dir",
                                         home_ / "program",
                                         "--work-dir",
                                         home_ / "work",
                                         file};
        return morvanta::test::RunTool(argv, out);
    }
    morvanta::test::TempDir home_;
};

TEST_F(ScanProgram, LoadFromTwainThenSaveRasterAndVectors) {
    if (!std::filesystem::exists(morvanta::test::MorvantaProgram()))
        GTEST_SKIP() << "the program is not built";
    const std::string sane = morvanta::test::SaneTestConfigDir().string();
    const std::string tif = home_ / "scan.tif";
    const std::string dxf = home_ / "scan.dxf";
    ASSERT_EQ(RunProgram("LOADFROMTWAIN\nSAVEASRASTER\n" + tif +
                             "\nSAVERASTERTIFCCITT4\nRUNALL\nSAVEASVECTOR\n" + dxf +
                             "\nSAVEVECTORDXF\nEXIT\n",
                         sane),
              0);
    ASSERT_TRUE(std::filesystem::exists(tif));
    EXPECT_TRUE(std::filesystem::exists(dxf));
    if (morvanta::test::HaveTool("tiffinfo")) {
        std::string info;
        ASSERT_EQ(morvanta::test::RunTool({"tiffinfo", tif}, &info), 0);
        // The test device's page at 100 dots per inch, 1 bit.
        EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
        EXPECT_NE(info.find("Resolution: 100, 100"), std::string::npos) << info;
    }
    if (morvanta::test::RunTool({"/usr/bin/python3", "-c", "import ezdxf"}) == 0) {
        std::string out;
        EXPECT_EQ(morvanta::test::RunTool(
                      {"/usr/bin/python3", "-c",
                       "import ezdxf, sys; print(len(ezdxf.readfile(sys.argv[1]).modelspace()))", dxf},
                      &out),
                  0);
        EXPECT_NE(out, "0\n") << "the page's ink gave no entities";
    }
    // The work folder keeps no transfer file.
    EXPECT_FALSE(std::filesystem::exists(home_ / "work/tmp/temp.bmp"));
}

TEST_F(ScanProgram, NoSourceEndsTheRunWithAClearFailure) {
    if (!std::filesystem::exists(morvanta::test::MorvantaProgram()))
        GTEST_SKIP() << "the program is not built";
    // A configuration that loads no backend: no scanner at all.
    morvanta::test::TempDir none;
    morvanta::test::WriteFileText(none.Path() / "dll.conf", "\n");
    const std::string tif = home_ / "scan.tif";
    EXPECT_EQ(RunProgram("LOADFROMTWAIN\nSAVEASRASTER\n" + tif + "\nSAVERASTERTIFCCITT4\nEXIT\n",
                         none.Path().string()),
              1);
    EXPECT_FALSE(std::filesystem::exists(tif));
}

} // namespace
