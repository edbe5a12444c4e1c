// SmartLF scans through the network channel against a simulated scanner on 127.0.0.1: pages at two
// resolutions and colour modes, Auto Size, the scanner-side thresholds, a page ended early, split
// data replies, and the error code of every failure from scripted replies, stalls and lies.
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "platform/system/clock.h"
#include "platform/ui/message_box.h"
#include "raster_formats/decoded_raster.h"
#include "scanning/scanner_session.h"
#include "scanning/smartlf_scan.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/scanner_devices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace {

namespace ui = platform::ui;
using morvanta::test::SimulatedSmartLf;
using morvanta::test::SimulatedPageInk;

// Each test drives the scan through global state: the settings record, the scan state and the
// message log. SetUp therefore prepares that state after the base class has run, and TearDown
// gives the real clock back before the base class tears down.
class SmartLfScanTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        platform::system::UseTestClock(1000);
        scanning::LinkLimits().ConnectTimeoutMs = 1000;
        // A short reply limit keeps the stalled case quick: a command left unanswered is given up
        // after about 400 ms, well inside the three seconds that EveryFailureShowsItsCode allows.
        scanning::LinkLimits().ReplyTimeoutMs = 400;
        ui::ClearMessageBoxLog();
        ui::SetMessageBoxEcho(false);
    }
    void TearDown() override {
        platform::system::UseRealClock();
        CleanStateTest::TearDown();
    }

    // The settings of a scan through the simulated scanner's ports.
    static void UseScanner(const SimulatedSmartLf& scanner, int resolution, double width, double length, int colourMode) {
        // The reference writes straight into the global record that StartSmartLfScan works from.
        // The simulated scanner must exist before this call because its two port numbers are
        // copied here as text.
        SmartLfSettingsRecord& s = ApplicationDefaults.SmartLfSettings;
        s.Connection = 1;
        s.IpAddress = "127.0.0.1";
        s.CommandPort = std::to_string(scanner.CommandPort());
        s.DataPort = std::to_string(scanner.DataPort());
        s.Resolution = resolution;
        s.CustomPaperWidth = width;
        s.CustomPaperLength = length;
        // With 0 the custom width and length above decide the page. A test that wants Auto Size
        // sets 17 after calling UseScanner, or this line would undo it.
        s.PaperSize = 0;
        s.Model = 25;
        SmartLfScan.ColourMode = colourMode;
    }

    // Joins caption and text so that a single comparison with an expected list checks the wording,
    // the number and the order of the boxes. The list holds everything since the log was last
    // cleared.
    static std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const auto& box : ui::MessageBoxLog())
            texts.push_back(box.caption + ": " + box.text);
        return texts;
    }

    // The row offset is worked out in 64 bits, so a tall page with a wide stride cannot overflow
    // int. Row 0 is the top of the page, and RasterBits must not be null.
    static const std::uint8_t* Row(int y) { return WorkingRaster.RasterBits + std::int64_t(y) * WorkingRaster.RasterStride; }
};

TEST_F(SmartLfScanTest, GreyAndColourPagesAtTwoResolutions) {
    // The first case is grey, 600 by 600 pixels. The second is colour, 6 x 200 = 1200 by 3.5 x 200
    // = 700 pixels.
    struct Case {
        int colourMode, dpi, bits;
        double length;
    } cases[] = {{1, 100, 8, 6.0}, {0, 200, 24, 3.5}};
    for (const Case& c : cases) {
        // A new scanner for each case starts its counters afresh, which is why exactly one tone
        // upload is expected in both rounds.
        SimulatedSmartLf scanner({});
        UseScanner(scanner, c.dpi, 6.0, c.length, c.colourMode);
        ASSERT_EQ(StartSmartLfScan(), 0) << testing::PrintToString(Messages());
        EXPECT_TRUE(Messages().empty()) << testing::PrintToString(Messages());
        const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
        const int width = 6 * c.dpi, length = int(c.length * c.dpi);
        EXPECT_EQ(h.biWidth, width);
        EXPECT_EQ(h.biHeight, length);
        EXPECT_EQ(h.biBitCount, c.bits);
        // The field carries dots per inch unchanged: a 100 dpi scan is expected to hold 100.
        EXPECT_EQ(h.biXPelsPerMeter, c.dpi);
        const SimulatedSmartLf::Window w = scanner.LastWindow();
        EXPECT_EQ(w.width, std::uint32_t(width));
        EXPECT_EQ(w.length, std::uint32_t(length));
        EXPECT_EQ(w.resolution, std::uint32_t(c.dpi));
        EXPECT_EQ(w.mode, std::uint32_t(c.colourMode == 0 ? 0 : 1));
        EXPECT_EQ(scanner.LastSpeed(), 1u);    // speed 2 in version 2
        EXPECT_EQ(scanner.LastPaperEnd(), 1u); // "Retain after scan"
        EXPECT_EQ(scanner.ToneUploads(), 1);
        EXPECT_EQ(scanner.BadToneUploads(), 0);
        EXPECT_EQ(SmartLfScan.StoredRows, length);
        EXPECT_EQ(ApplicationDefaults.SmartLfSettings.Model, 25);
        EXPECT_EQ(SmartLfScan.ScannerInfo1, 20500);
        // Every pixel is the page's, colour rows turned to blue-green-red.
        for (int y = 0; y < length; y += 7) {
            // Steps of 7 rows and 13 columns take a sample of the page. As 13 is odd, the sampled
            // columns move through every alignment within a group of four or eight, so shifted
            // data would show.
            for (int x = 0; x < width; x += 13) {
                const bool ink = SimulatedPageInk(x, y, c.dpi, 0.0);
                if (c.bits == 8) {
                    const int index = Row(y)[x];
                    // A grey pixel is an index into the colour table, so the grey value is
                    // compared through the table and not with the index itself.
                    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiColors[size_t(index)].rgbRed,
                              ink ? morvanta::test::kInkGrey : morvanta::test::kPaperGrey)
                        << x << "," << y;
                } else {
                    const std::uint8_t* p = Row(y) + 3 * x;
                    const std::uint8_t* rgb = ink ? morvanta::test::kInkRgb : morvanta::test::kPaperRgb;
                    ASSERT_EQ(p[0], rgb[2]) << x << "," << y;
                    ASSERT_EQ(p[1], rgb[1]);
                    ASSERT_EQ(p[2], rgb[0]);
                }
            }
        }
        // A finished scan leaves neither session nor scan raster behind; the page is then held by
        // WorkingRaster alone.
        EXPECT_EQ(scanning::CurrentScannerSession, nullptr);
        EXPECT_EQ(ScanRaster(), nullptr);
    }
}

TEST_F(SmartLfScanTest, AutoSizeThresholdsAndTheIdentificationOnlyScan) {
    {
        // Auto Size: the scanner's measure (5.5 x 6 inches in 1/600 inch) becomes the record's.
        SimulatedSmartLf::Script script;
        script.autoWidth = 3300;
        script.autoLength = 3600;
        SimulatedSmartLf scanner(script);
        // The one-inch sizes are there to be replaced. If the measured size were ignored, the
        // window would come out about 100 pixels wide instead of 548.
        UseScanner(scanner, 100, 1.0, 1.0, 1);
        ApplicationDefaults.SmartLfSettings.PaperSize = 17;
        ASSERT_EQ(StartSmartLfScan(), 0) << testing::PrintToString(Messages());
        EXPECT_DOUBLE_EQ(ApplicationDefaults.SmartLfSettings.CustomPaperWidth, 5.5);
        EXPECT_DOUBLE_EQ(ApplicationDefaults.SmartLfSettings.CustomPaperLength, 6.0);
        EXPECT_EQ(scanner.LastWindow().width, 548u); // 550 down to a multiple of 4
        EXPECT_EQ(scanner.LastWindow().length, 600u);
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 548);
    }
    // The four values sent depend on the mode. Mode 2 sends the threshold 90 in the last place,
    // mode 3 sends 1 followed by window 30 and background 12, and mode 0 sends no threshold
    // command at all, so the list stays empty.
    struct Threshold {
        int mode;
        std::vector<std::uint32_t> sent;
    } thresholds[] = {{2, {0, 0, 0, 90}}, {3, {1, 30, 12, 0}}, {0, {}}};
    for (const Threshold& t : thresholds) {
        SimulatedSmartLf scanner({});
        // 6.5 inches at 100 dpi are 650 pixels, which is not a multiple of 32; the nearest one
        // below is 20 x 32 = 640.
        UseScanner(scanner, 100, 6.5, 6.0, 2);
        SmartLfScan.ThresholdMode = t.mode;
        ApplicationDefaults.SmartLfSettings.Threshold = 90;
        ApplicationDefaults.SmartLfSettings.Window = 30;
        ApplicationDefaults.SmartLfSettings.Background = 12;
        ASSERT_EQ(StartSmartLfScan(), 0) << testing::PrintToString(Messages());
        EXPECT_EQ(scanner.LastThreshold(), t.sent) << t.mode;
        // Black and white: the width goes down to a multiple of 32; ink is entry 0.
        EXPECT_EQ(scanner.LastWindow().width, 640u);
        EXPECT_EQ(scanner.LastWindow().mode, 2u);
        const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
        ASSERT_EQ(h.biBitCount, 1);
        EXPECT_EQ(h.biWidth, 640);
        // Columns stop short of 632 = 79 x 8, so the loop does not reach byte 79, the last of the
        // 80 in a row. That byte is checked separately below because it does not follow the page.
        for (int y = 0; y < 600; y += 5)
            for (int x = 0; x < 632; x += 3) {
                // The leftmost pixel is the highest bit. For x = 10 this reads byte 1 and shifts
                // by 7 - 2 = 5.
                const int bit = (Row(y)[x / 8] >> (7 - x % 8)) & 1;
                ASSERT_EQ(bit == 0, SimulatedPageInk(x, y, 100, 0.0)) << x << "," << y;
            }
        // The row's last byte is set white.
        EXPECT_EQ(Row(0)[79], 0xFF);
    }
    {
        // Identification only: after the channel is open only the info query is sent.
        SimulatedSmartLf scanner({});
        UseScanner(scanner, 100, 6.0, 6.0, 1);
        // A model of -1 asks for identification only. It has to be set after UseScanner, which
        // writes 25, and the expected 25 afterwards is the answer from the scanner.
        ApplicationDefaults.SmartLfSettings.Model = -1;
        ASSERT_EQ(StartSmartLfScan(), 0);
        EXPECT_EQ(ApplicationDefaults.SmartLfSettings.Model, 25);
        // Comparing the whole list also shows that no window (100) or start (104) command went
        // out.
        EXPECT_EQ(scanner.Commands(), (std::vector<std::uint32_t>{1, 120, 120}));
    }
}

TEST_F(SmartLfScanTest, PageEndedEarlyKeepsItsRowsAndSaysSo) {
    SimulatedSmartLf::Script script;
    script.stopAfterRows = 250;
    script.maxChunk = 1000; // replies that split lines: every row must still land whole
    SimulatedSmartLf scanner(script);
    // A colour row here is 600 x 3 = 1800 bytes, so a reply of at most 1000 bytes cannot hold a
    // whole one and rows have to be joined across replies.
    UseScanner(scanner, 100, 6.0, 6.0, 0);
    // A page that ends early still counts as a successful scan. The shortfall is told by the
    // message, LastError and StoredRows, while the bitmap keeps its full 600 rows.
    ASSERT_EQ(StartSmartLfScan(), 0);
    ASSERT_EQ(Messages(), std::vector<std::string>{"SmartLF Error Message: Read Data Incomplete"});
    EXPECT_EQ(SmartLfScan.LastError, ReadDataIncomplete);
    EXPECT_EQ(SmartLfScan.StoredRows, 250);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biHeight, 600);
    // Row 249 is the last of the 250 received, so a final row lost at the cut would be noticed.
    for (int y : {0, 123, 249}) {
        for (int x = 0; x < 600; x += 11) {
            const std::uint8_t* rgb = SimulatedPageInk(x, y, 100, 0.0) ? morvanta::test::kInkRgb : morvanta::test::kPaperRgb;
            ASSERT_EQ(Row(y)[3 * x], rgb[2]) << x << "," << y;
            ASSERT_EQ(Row(y)[3 * x + 2], rgb[0]) << x << "," << y;
        }
    }
    // Below the rows that came the page is white.
    for (int y : {250, 599})
        for (int b = 0; b < 1800; ++b)
            ASSERT_EQ(Row(y)[b], 0xFF);
}

TEST_F(SmartLfScanTest, EveryFailureShowsItsCode) {
    // The code is the expected LastError. A negative one marks a message shown under the
    // information caption, for which LastError is not compared.
    struct Case {
        const char* what;
        SimulatedSmartLf::Script script;
        int paperSize;
        int thresholdMode;
        int colourMode;
        const char* message;
        int code;
    };
    // Starts from a default script and returns it with one change, so each table row differs from
    // a working scanner only in the fault it names.
    const auto script = [](auto change) {
        SimulatedSmartLf::Script s;
        change(s);
        return s;
    };
    // failCode is the number of the command that fails. The other columns bring the scan to that
    // command: 132 is reached only with a threshold mode in black and white, and 137 only with
    // Auto Size.
    const Case cases[] = {
        {"window", script([](auto& s) { s.failCode = 100; }), 0, 0, 1, "SetWindow Failed", SetWindowFailed},
        {"speed", script([](auto& s) { s.failCode = 103; }), 0, 0, 1, "Fractional Speed Failed", ScanSpeedFailed},
        {"paper end", script([](auto& s) { s.failCode = 136; }), 0, 0, 1, "Set Paper End Condition Failed", SetPaperEndFailed},
        {"threshold", script([](auto& s) { s.failCode = 132; }), 0, 2, 2, "Set Threshold failed", SetThresholdFailed},
        {"start", script([](auto& s) { s.failCode = 104; }), 0, 0, 1, "Start Scan Failed", StartScanFailed},
        {"stop", script([](auto& s) { s.failCode = 101; }), 0, 0, 1, "Stop Scan Failed", StopScanFailed},
        {"info", script([](auto& s) { s.failCode = 120; }), 0, 0, 1, "Get Scanner Info Failed", GetScannerInfoFailed},
        {"paper size", script([](auto& s) { s.failCode = 137; }), 17, 0, 1, "Get Paper Size Failed", GetPaperSizeFailed},
        {"no media", script([](auto& s) { s.mediaLoaded = false; }), 0, 0, 1, "No Media in Scanner", NoMediaInScanner},
        {"busy", script([](auto& s) { s.ready = false; }), 0, 0, 1, "No Media in Scanner", NoMediaInScanner},
        // The status query behind the media check sets no code of its own.
        {"device status", script([](auto& s) { s.failCode = 126; }), 0, 0, 1, "Error No: 0\n", 0},
        {"stalled start", script([](auto& s) { s.stallCode = 104; }), 0, 0, 1, "Start Scan Failed", StartScanFailed},
        {"lying window", script([](auto& s) { s.lieCode = 100; }), 0, 0, 1, "SetWindow Failed", SetWindowFailed},
        {"mono on SC42", script([](auto& s) { s.modelCode = 41; }), 0, 0, 2, "Scanner does not support mono scanning", -1},
    };
    for (const Case& c : cases) {
        ui::ClearMessageBoxLog();
        // Clears the error code and modes left by the previous case. This must come before
        // UseScanner, which stores the colour mode in the same record.
        SmartLfScan = SmartLfScanState{};
        SimulatedSmartLf scanner(c.script);
        UseScanner(scanner, 100, 6.0, 6.0, c.colourMode);
        ApplicationDefaults.SmartLfSettings.PaperSize = c.paperSize;
        SmartLfScan.ThresholdMode = c.thresholdMode;
        // The standard steady clock measures real time, which the fixture's test clock does not
        // replace.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(StartSmartLfScan(), -1) << c.what;
        // A stalled scanner is given up within the reply time, not waited on for ever.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.what;
        const std::string caption = c.code < 0 ? "SmartLF Info Message" : "SmartLF Error Message";
        EXPECT_EQ(Messages(), std::vector<std::string>{caption + ": " + c.message}) << c.what;
        // Zero is compared too, because the device status case expects LastError to remain 0.
        if (c.code >= 0) {
            EXPECT_EQ(SmartLfScan.LastError, c.code) << c.what;
        }
        EXPECT_EQ(WorkingRaster.RasterBits, nullptr) << c.what; // nothing half-scanned is left
    }
    // Nothing listening: no channel opens.
    ui::ClearMessageBoxLog();
    // The other settings remain from the last case; only the command port changes, to one where no
    // scanner is expected to answer.
    ApplicationDefaults.SmartLfSettings.CommandPort = "1";
    EXPECT_EQ(StartSmartLfScan(), -1);
    EXPECT_EQ(Messages(), std::vector<std::string>{"SmartLF Error Message: Scanner Not Found"});
    EXPECT_EQ(SmartLfScan.LastError, ScannerNotFound);
    // Without a session the page has no scanner.
    ui::ClearMessageBoxLog();
    // Called directly, without StartSmartLfScan to open a session first, the page scan must report
    // the lack of one and return false.
    EXPECT_FALSE(ScanSmartLfPage());
    EXPECT_EQ(Messages(), std::vector<std::string>{"SmartLF Error Message: No Scanner"});
}

TEST_F(SmartLfScanTest, ScanRasterRefusesImpossibleSizes) {
    // Each row breaks one rule: a negative origin, an empty width, a depth of 4 bits, and a size
    // that cannot be allocated. In the last, both sides fit in an int, but 2000000000 x 2000000000
    // x 3 bytes is more than a signed 64-bit number can hold.
    struct Case {
        int bits, x, y, width, height;
        const char* message;
    } cases[] = {{8, -1, 0, 10, 10, "MEM - Image Size problem"},
                 {8, 0, 0, 0, 10, "MEM - Image Size problem"},
                 {4, 0, 0, 10, 10, "MEM - Bit Size problem"},
                 {24, 0, 0, 2000000000, 2000000000, "MEM - Cannot allocate color table"}};
    for (const Case& c : cases) {
        ui::ClearMessageBoxLog();
        EXPECT_EQ(PrepareScanRaster(100, c.bits, c.x, c.y, c.width, c.height), -1);
        EXPECT_EQ(Messages(), std::vector<std::string>{std::string("SmartLF Error Message: ") + c.message});
    }
    // The raster rounds a one-bit width up, 13 to 16, whereas the scan window rounds its width
    // down. Entry 0 is black and entry 1 white, matching the ink bit of 0 read in the threshold
    // test.
    ASSERT_EQ(PrepareScanRaster(100, 1, 0, 0, 13, 5), 0);
    EXPECT_EQ(ScanRaster()->Header().biWidth, 16);
    EXPECT_EQ(ScanRaster()->Info().bmiColors[0].rgbRed, 0);
    EXPECT_EQ(ScanRaster()->Info().bmiColors[1].rgbRed, 255);
}

} // namespace
