// Load from Colortrac SmartLF and Load from HP Designjet through their dialogs, against the
// simulated scanner and the mock web server on 127.0.0.1: the scan adopted as the raster and
// finished (threshold, deskew, rotation), and the dialogs' own rules.
#include "document_fixture.h"

#include "core/settings/settings_file.h"
#include "platform/system/clock.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_transform.h"
#include "scanning/hp_scan.h"
#include "scanning/scanner_session.h"
#include "scanning/smartlf_scan.h"
#include "shell/app/mode_view_commands.h"
#include "shell/commands/large_format_scan_commands.h"
#include "shell/commands/raster_edit_commands.h"
#include "shell/commands/run_commands.h"
#include "shell/commands/scan_commands.h"
#include "tests/support/scanner_devices.h"

#include <cmath>

namespace {

namespace ui = platform::ui;
using morvanta::test::SimulatedSmartLf;
using platform::headless::ScriptedUser;

class LargeFormatScanTest : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterRasterEditCommands();
        RegisterScanCommands();
        // Auto deskew measures the scan with two vectorization runs.
        RegisterModeAndViewCommands();
        RegisterRunCommands();
        VectorizationSettings = BuiltInSettings(Preset::Architectural);
        ApplicationDefaults.VectorWorkFilePath = Shell.WorkDirectory + "VECTFILE.DAT";
        scanning::LinkLimits().ConnectTimeoutMs = 1000;
        scanning::LinkLimits().ReplyTimeoutMs = 1000;
        ApplicationDefaults.ColourWarningOff = 1;
        ui::ClearMessageBoxLog();
        platform::system::UseTestClock(1000);
    }
    void TearDown() override {
        platform::system::UseRealClock();
        ResetScanCommandsState();
        DocumentFixture::TearDown();
    }
    int Send(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
    static std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const auto& box : ui::MessageBoxLog())
            texts.push_back(box.caption + ": " + box.text);
        return texts;
    }
    // The dialog script that picks the Ethernet channel of the simulated scanner.
    static platform::headless::DialogScript& Ethernet(platform::headless::DialogScript& d, const SimulatedSmartLf& s) {
        return d.Click(1010)
            .Type(2819, "127.0.0.1")
            .Type(2820, std::to_string(s.CommandPort()))
            .Type(2821, std::to_string(s.DataPort()));
    }
};

TEST_F(LargeFormatScanTest, SmartLfGreyScanBecomesTheRaster) {
    SimulatedSmartLf scanner({});
    ApplicationDefaults.SmartLfSettings.Model = 25;
    ScriptedUser user;
    auto& d = user.OnDialog("SMARTLFDIALOG");
    d.Inspect([](ui::WindowHandle dialog) {
        EXPECT_EQ(ui::GetWindowText(dialog), "Scan using Colortrac SmartLF Gx+ 42e Scanner");
    });
    Ethernet(d, scanner).Click(1004).Inspect([](ui::WindowHandle dialog) {
        EXPECT_FALSE(ui::IsWindowEnabled(ui::GetDlgItem(dialog, 2659))); // threshold slider, mono only
        EXPECT_TRUE(ui::IsWindowEnabled(ui::GetDlgItem(dialog, 2657)));
    });
    d.Select(2654, 6).Select(2655, 0).Click(1007);
    ASSERT_EQ(Send(LoadFromSmartLfCommand), 0) << testing::PrintToString(Messages());
    EXPECT_TRUE(user.Problems().empty()) << testing::PrintToString(user.Problems());
    EXPECT_TRUE(Messages().empty()) << testing::PrintToString(Messages());
    ASSERT_EQ(Shell.RasterOpen, 1);
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    EXPECT_EQ(h.biWidth, 848); // ANSI A 8.5 inches at 100 dpi, down to a multiple of 4
    EXPECT_EQ(std::abs(h.biHeight), 1100);
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(RasterDocumentNames.RasterFileName, "Untitled.bmp");
    EXPECT_EQ(scanner.LastWindow().mode, 1u);
    // Identification first, then the scan: two sessions.
    EXPECT_EQ(scanner.Sessions(), 2);
    EXPECT_EQ(SmartLfScan.ColourMode, 1);
    // The dialog's values stay for the next run.
    EXPECT_EQ(ApplicationDefaults.SmartLfSettings.Connection, 1);
    EXPECT_EQ(ApplicationDefaults.SmartLfSettings.CommandPort, std::to_string(scanner.CommandPort()));
}

// The simulated page's bands fall to the right by the script's skew (the page lies turned
// clockwise), so the turn that straightens it is the skew anticlockwise: its negative.
TEST_F(LargeFormatScanTest, SmartLfMonochromeScanIsThresholdedDeskewedAndTurned) {
    struct Case {
        double pageSkew;
        int rotation; // 0 none, 1 a quarter clockwise
    };
    for (const Case c : {Case{2.0, 1}, Case{-1.5, 0}}) {
        SCOPED_TRACE(testing::Message() << c.pageSkew << " turn " << c.rotation);
        SimulatedSmartLf::Script script;
        script.skewDegrees = c.pageSkew;
        SimulatedSmartLf scanner(script);
        ApplicationDefaults.SmartLfSettings.Model = 25;
        ApplicationDefaults.SmartLfSettings.ScanType = 2;
        ApplicationDefaults.SmartLfSettings.AutoDeskew = 1;
        ApplicationDefaults.SmartLfSettings.RotateImage = c.rotation;
        Startup.RasterSaved = 1; // the previous case's scan goes without a question
        ScriptedUser user;
        auto& d = user.OnDialog("SMARTLFDIALOG");
        Ethernet(d, scanner).Select(2654, 6).Select(2655, 0).Click(1007);
        ASSERT_EQ(Send(LoadFromSmartLfCommand), 0) << testing::PrintToString(Messages());
        ASSERT_EQ(Shell.RasterOpen, 1);
        EXPECT_EQ(scanner.LastWindow().mode, 1u); // a grey scan the program thresholds
        const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
        ASSERT_EQ(h.biBitCount, 1);
        EXPECT_NEAR(RasterTransform.SkewAngle, -c.pageSkew, 0.1);
        const int w = h.biWidth, ht = std::abs(h.biHeight);
        if (c.rotation == 1) {
            // Turned a quarter clockwise (plus the skew): the page lies across.
            EXPECT_GE(w, 1100);
            EXPECT_GE(ht, 848);
            EXPECT_LT(ht, w);
        } else {
            EXPECT_GE(w, 848);
            EXPECT_GE(ht, 1100);
        }
        // Straightened: the band nearest the middle lies on the same row (the same column once
        // turned) 300 pixels to either side, where the skew had put it 8 to 10 pixels apart.
        auto ink = [&](int x, int y) {
            return ReadRowPixel(WorkingRaster.RasterBits + std::int64_t(y) * WorkingRaster.RasterStride, x,
                                1) == 0;
        };
        auto bandAt = [&](int across) {
            for (int along = 0; along < 60; ++along) {
                if (c.rotation == 1 ? ink(w / 2 + along, ht / 2 + across)
                                    : ink(w / 2 + across, ht / 2 + along))
                    return along;
            }
            return -1;
        };
        const int first = bandAt(-150), second = bandAt(150);
        ASSERT_GE(first, 0);
        ASSERT_GE(second, 0);
        EXPECT_LE(std::abs(first - second), 2) << first << " " << second;
    }
}

TEST_F(LargeFormatScanTest, SmartLfDialogRules) {
    ScriptedUser user;
    // "Ethernet" is refused for a Gx 42m; the rewind warning shows for model 2 only.
    ApplicationDefaults.SmartLfSettings.Model = 6;
    user.OnDialog("SMARTLFDIALOG")
        .Inspect([](ui::WindowHandle dialog) {
            EXPECT_FALSE(ui::IsWindowEnabled(ui::GetDlgItem(dialog, 1010)));
            EXPECT_EQ(ui::IsDlgButtonChecked(dialog, 1009), 1u);
            EXPECT_EQ(ui::IsDlgButtonChecked(dialog, 1010), 0u);
            EXPECT_EQ(ApplicationDefaults.SmartLfSettings.Connection, 0);
            EXPECT_FALSE(ui::IsWindowEnabled(ui::GetDlgItem(dialog, 2819)));
        })
        .Select(2670, 2)
        .Select(2656, 2)
        .Inspect([](ui::WindowHandle dialog) {
            EXPECT_EQ(ui::GetDlgItemText(dialog, 2669), "Warning: 'Rewind after scan' option will crop end of image");
        })
        .Select(2670, 3)
        .Inspect([](ui::WindowHandle dialog) { EXPECT_EQ(ui::GetDlgItemText(dialog, 2669), ""); })
        // Auto Size disables the orientation; colour switches deskew off with its message.
        .Select(2654, 17)
        .Inspect([](ui::WindowHandle dialog) { EXPECT_FALSE(ui::IsWindowEnabled(ui::GetDlgItem(dialog, 2210))); })
        .Select(2654, 7)
        .Inspect([](ui::WindowHandle dialog) { EXPECT_TRUE(ui::IsWindowEnabled(ui::GetDlgItem(dialog, 2210))); })
        .Click(1005)
        .Click(2672)
        .Click(1003)
        .Press(2);
    // A custom size typed in millimetres is kept in inches, cut to hundredths.
    user.OnDialog("SMARTLFDIALOG").Select(2654, 0).Press(2);
    user.OnDialog("SMARTLFCUSTOMSIZE").Click(2674).Type(2670, "297").Type(2671, "420").Press(1);
    EXPECT_EQ(Send(LoadFromSmartLfCommand), 0);
    EXPECT_EQ(Shell.DialogCancelled, 1);
    EXPECT_EQ(ApplicationDefaults.SmartLfSettings.PaperSize, 7);
    EXPECT_EQ(ApplicationDefaults.SmartLfSettings.AutoDeskew, 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"SmartLF Auto Deskew Problem: Auto Deskew option currently NOT "
                                                   "available\n for Color or Grayscale scan types."});
    EXPECT_EQ(Send(LoadFromSmartLfCommand), 0);
    EXPECT_TRUE(user.Problems().empty()) << testing::PrintToString(user.Problems());
    EXPECT_NEAR(ApplicationDefaults.SmartLfSettings.CustomPaperWidth, 11.69, 1e-5);
    EXPECT_NEAR(ApplicationDefaults.SmartLfSettings.CustomPaperLength, 16.53, 1e-5);
    EXPECT_NEAR(ApplicationDefaults.LastCustomPaperWidth, 11.69, 1e-5);
    EXPECT_EQ(ApplicationDefaults.CustomSizeUnits, 1);
    EXPECT_EQ(Shell.RasterOpen, 0);
}

TEST_F(LargeFormatScanTest, SmartLfLandscapeScansAcrossAndBadAddressesAreRefused) {
    SimulatedSmartLf scanner({});
    ApplicationDefaults.SmartLfSettings.Model = 25;
    ScriptedUser user;
    auto& d = user.OnDialog("SMARTLFDIALOG");
    Ethernet(d, scanner).Type(2819, "127.0.0.1; rm").Click(1007).Type(2819, "127.0.0.1");
    d.Select(2654, 7).Select(2210, 1).Select(2655, 0).Click(1007);
    ASSERT_EQ(Send(LoadFromSmartLfCommand), 0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("SmartLF Error Message: The scanner's IP address or ports are not valid.", 0), 0u);
    EXPECT_EQ(scanner.LastWindow().width, 1700u);
    EXPECT_EQ(scanner.LastWindow().length, 1100u);
    EXPECT_DOUBLE_EQ(ApplicationDefaults.SmartLfSettings.CustomPaperWidth, 11.0);
    EXPECT_DOUBLE_EQ(ApplicationDefaults.SmartLfSettings.CustomPaperLength, 17.0);
}

TEST_F(LargeFormatScanTest, HpScanThroughTheDialogBecomesTheRaster) {
    morvanta::test::TempDir folder;
    const std::string page = folder / "page.tif";
    ASSERT_EQ(morvanta::test::RunTool({"convert", "-size", "40x30", "xc:white", "-fill", "black", "-draw",
                                       "rectangle 2,2 20,10", "-monochrome", "-compress", "Group4", page}),
              0);
    const auto bytes = morvanta::test::ReadFileBytes(page);
    const std::string tiff(bytes.begin(), bytes.end());
    morvanta::test::MockHttpServer server([&](const morvanta::test::MockHttpServer::Request& r) {
        morvanta::test::MockHttpServer::Response a;
        const std::string name = r.path.substr(r.path.rfind('/') + 1);
        if (name == "status.xml") a.body = "<ScanStatus result=\"OK\"/>";
        else if (name == "start_session.xml") a.body = "<StartSession result=\"OK\" SessionUUID=\"u1\"/>";
        else if (name == "trigger.xml") a.body = "<TriggerScan result=\"OK\"/>";
        else if (name == "download_url.xml") a.body = "<DownloadURL result=\"OK\"><URL>/p.tif</URL></DownloadURL>";
        else if (name == "p.tif") a.body = tiff;
        else a.body = "<EndSession result=\"OK\"/>";
        return a;
    });
    ApplicationDefaults.HpScanSettings.Rotate = 3;
    ScriptedUser user;
    user.OnDialog("ZELIGDIALOG")
        .Inspect([](ui::WindowHandle dialog) {
            EXPECT_EQ(ui::GetWindowText(dialog), "Scan using HP Designjet T2300 eMFP");
            EXPECT_EQ(ui::IsDlgButtonChecked(dialog, 2814), 1u);
            EXPECT_EQ(ui::GetCurSel(dialog, 2655), 1);
        })
        .Type(2816, "127.0.0.1:" + std::to_string(server.Port()))
        .Click(1004)
        .Click(1007);
    // After a loaded scan the dialog comes back; this time it is closed with OK.
    user.OnDialog("ZELIGDIALOG").Press(2818);
    ASSERT_EQ(Send(LoadFromDesignjetCommand), 0) << testing::PrintToString(Messages());
    EXPECT_TRUE(user.Problems().empty()) << testing::PrintToString(user.Problems());
    ASSERT_EQ(Shell.RasterOpen, 1);
    EXPECT_EQ(ApplicationDefaults.HpScanSettings.ColourMode, "GRAYSCALE8");
    // Turned half round: same size, the ink now at the bottom right.
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 40);
    EXPECT_EQ(std::abs(WorkingRaster.BitMapInfo.bmiHeader.biHeight), 30);
    bool sawGrey = false;
    for (const auto& r : server.Requests())
        sawGrey |= r.query.find("ColorMode=GRAYSCALE8") != std::string::npos;
    EXPECT_TRUE(sawGrey);
}

} // namespace
