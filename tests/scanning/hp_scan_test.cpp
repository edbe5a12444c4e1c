// The HP Designjet network scan against a small web server on 127.0.0.1: the whole exchange ending in
// the TIFF page as the raster, the device's refusals and waits counted in heartbeat periods, a
// server that stalls or lies about lengths, hostile addresses, and the printer driver lookup.
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "platform/system/clock.h"
#include "platform/system/key_store.h"
#include "platform/ui/message_box.h"
#include "scanning/hp_scan.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/scanner_devices.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace {

namespace ui = platform::ui;
using morvanta::test::MockHttpServer;
using Request = MockHttpServer::Request;
using Response = MockHttpServer::Response;

// The device: every document OK unless the test says otherwise.
struct Device {
    // A function of the request, not a fixed text, because the same document is asked for before
    // and inside a session; a test can answer by the query or count the calls.
    std::function<std::string(const Request&)> status = [](const Request&) { return "<ScanStatus result=\"OK\"/>"; };
    std::string start = "<StartSession result=\"OK\" SessionUUID=\"5f3e-77\"/>";
    std::function<std::string(const Request&)> trigger = [](const Request&) { return "<TriggerScan result=\"OK\"/>"; };
    std::function<std::string(const Request&)> download = [](const Request&) {
        // A path without a host. Its last segment, page1.tif, is what Serve() dispatches on.
        return "<DownloadURL result=\"OK\"><URL>/hp/device/webAccess/scan/page1.tif</URL></DownloadURL>";
    };
    // Empty unless a test sets it; Serve() then answers page1.tif with tiff and status 200.
    std::function<Response(const Request&)> image;
    // Empty in a new Device, so a test that replaces device_ has to carry the page over.
    std::string tiff;
    bool stallStatus = false; // the status reply stops half-way and the connection stays open
};

// A 64 x 48 black-and-white Group 4 page with an ink rectangle, made once by ImageMagick.
const std::string& PageTiff() {
    // Built on the first call and kept for the whole run, including the empty string that stands
    // for a failed convert; SetUp() turns that into a test failure.
    static const std::string tiff = [] {
        morvanta::test::TempDir folder;
        const std::string page = folder / "source.tif";
        // The rectangle covers columns 8 to 40 and rows 4 to 12; the first test probes pixels by
        // these numbers, so change both together.
        if (morvanta::test::RunTool({"convert", "-size", "64x48", "xc:white", "-fill", "black", "-draw",
                                     "rectangle 8,4 40,12", "-monochrome", "-compress", "Group4", page}) != 0)
            return std::string();
        const auto bytes = morvanta::test::ReadFileBytes(page);
        return std::string(bytes.begin(), bytes.end());
    }();
    return tiff;
}

// Joins the scripted device, the settings and the message box log for each test. The handler made
// in Serve() holds this and reads device_ at every request, so a server must not outlive the
// fixture, and a script set after Serve() still takes effect.
class HpScanTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        // TempFileLeft() looks for temp.tif in this same folder.
        Shell.UndoDirectory = undo_.Path().string();
        // The log is shared by all tests, and many checks compare its entire content.
        ui::ClearMessageBoxLog();
        ui::SetMessageBoxEcho(false);
        // These limits run in real time, unlike the heartbeat waits below, so one second each
        // keeps the stalling cases short.
        HpScanTiming().Limits.connectTimeoutMs = 1000;
        HpScanTiming().Limits.requestTimeoutMs = 1000;
        HpScanTiming().Limits.stallTimeoutMs = 1000;
        // The loops' waits run on the test clock: a four-minute wait takes no time.
        platform::system::UseTestClock(5000);
        device_.tiff = PageTiff();
        // A fatal failure here keeps the test body from running, while TearDown() still runs and
        // restores the clock.
        ASSERT_FALSE(device_.tiff.empty());
    }
    void TearDown() override {
        platform::system::UseRealClock();
        CleanStateTest::TearDown();
    }

    // Starts a server on the current device_ and points the HostName setting at its port. The
    // caller must hold the returned pointer while it scans; calling again moves the setting to the
    // new server.
    std::unique_ptr<MockHttpServer> Serve() {
        auto server = std::make_unique<MockHttpServer>([this](const Request& r) {
            Response a;
            // Keeps what follows the last slash: "/hp/device/webAccess/scan/page1.tif" gives
            // "page1.tif". With no slash, npos + 1 wraps to 0 and the whole path is kept.
            const std::string name = r.path.substr(r.path.rfind('/') + 1);
            if (name == "status.xml") a.body = device_.status(r), a.stallAfterHeaders = device_.stallStatus;
            else if (name == "start_session.xml") a.body = device_.start;
            else if (name == "trigger.xml") a.body = device_.trigger(r);
            else if (name == "download_url.xml") a.body = device_.download(r);
            else if (name == "cancel.xml") a.body = "<CancelScan result=\"OK\"/>";
            else if (name == "end_session.xml") a.body = "<EndSession result=\"OK\"/>";
            else if (name == "page1.tif") return device_.image ? device_.image(r) : Response{200, device_.tiff};
            else a.status = 404;
            return a;
        });
        ApplicationDefaults.HpScanSettings.HostName = "127.0.0.1:" + std::to_string(server->Port());
        return server;
    }

    // Flattens each logged box to "caption: text", so one comparison covers the number of boxes,
    // their order and their wording.
    static std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const auto& box : ui::MessageBoxLog())
            texts.push_back(box.caption + ": " + box.text);
        return texts;
    }
    // Reduces each request to its method and document name, with "?" when it had a query. That
    // mark separates the status question before a session, "GET status.xml", from those within it,
    // "GET status.xml?".
    static std::vector<std::string> Trail(const MockHttpServer& server) {
        std::vector<std::string> trail;
        for (const Request& r : server.Requests())
            trail.push_back(r.method + " " + r.path.substr(r.path.rfind('/') + 1) + (r.query.empty() ? "" : "?"));
        return trail;
    }
    bool TempFileLeft() const { return std::filesystem::exists(undo_.Path() / "temp.tif"); }

    morvanta::test::TempDir undo_;
    Device device_;
};

// Ends in ": " to match the join in Messages(), so a test adds only the text of the box.
const std::string Caption = "HP Designjet T2300 eMFP: ";

TEST_F(HpScanTest, ScanEndsWithTheTiffPageAsTheRaster) {
    auto server = Serve();
    EXPECT_EQ(RunHpScan({}), 1) << testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << testing::PrintToString(Messages());
    EXPECT_EQ(HpScan.HpScanLoaded, 1);
    EXPECT_EQ(HpScan.HpScanRepeat, 1);
    EXPECT_EQ(HpScan.HpSessionUuid, "5f3e-77");
    // The exact sequence matters: status is asked before a session exists, again within it, and
    // once more after the trigger. With every status OK no question is repeated, so an extra poll
    // fails here too.
    EXPECT_EQ(Trail(*server), (std::vector<std::string>{"GET status.xml", "POST start_session.xml", "GET status.xml?",
                                                         "POST trigger.xml?", "GET status.xml?", "GET download_url.xml?",
                                                         "GET page1.tif", "DELETE end_session.xml?"}));
    // Index 3 is the POST trigger.xml of the trail above.
    const Request trigger = server->Requests()[3];
    // The test sets nothing but the host, so these values are the settings as the clean state
    // leaves them. Comparing the whole string fixes the order of the keys as well.
    EXPECT_EQ(trigger.query, "SessionUUID=5f3e-77&Resolution=200dpi&ColorMode=BW&FileFormat=TIFF&BackgroundRemoval=5"
                             "&ContentType=Mixed&PaperType=White&Deskew=true");
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    EXPECT_EQ(h.biWidth, 64);
    // A negative biHeight marks a top-down bitmap, so only the magnitude is compared.
    EXPECT_EQ(std::abs(h.biHeight), 48);
    EXPECT_EQ(h.biBitCount, 1);
    // The rectangle is there: row 8 is ink at column 20, paper at column 50.
    const std::uint8_t* row = WorkingRaster.RasterBits + 8 * std::int64_t(WorkingRaster.RasterStride);
    // Reads one pixel of a 1-bit row, leftmost pixel in the highest bit: x = 20 is byte 2 shifted
    // by 3, x = 50 is byte 6 shifted by 5. Going through the palette makes the check independent
    // of which index means black.
    const auto colour = [&](int x) { return WorkingRaster.BitMapInfo.bmiColors[(row[x / 8] >> (7 - x % 8)) & 1].rgbRed; };
    EXPECT_EQ(colour(20), 0);
    EXPECT_EQ(colour(50), 255);
    EXPECT_FALSE(TempFileLeft());
    EXPECT_EQ(HpScan.HpHeartbeatCount, 0);
}

TEST_F(HpScanTest, DeviceAnswersEndTheScanWithTheirMessages) {
    const std::string checks = "Please do the following checks:\n\tCheck the scanner and computer connection.\n\tCheck "
                               "the scanner embedded web server is enabled.\n\tCheck the scanner web service is "
                               "enabled (from the web server).";
    const std::string noMedia = "No media loaded.\nPlease load media before a starting another scan.";
    struct Case {
        const char* what;
        std::function<void(Device&)> script;
        std::string message;
        // True when the last request closes the session. It is false for the cases that fail
        // before a session was granted, as there is nothing to close.
        bool sessionEnded;
        bool triggered;
    };
    // Lives in the test body because the status lambda of the last case refers to it long after
    // its script has returned.
    int busy = 0;
    const Case cases[] = {
        {"busy for four minutes",
         [&](Device& d) { d.status = [](const Request&) { return "<ScanStatus result=\"BUSY\"/>"; }; }, checks, false, false},
        {"no media", [](Device& d) { d.status = [](const Request&) { return "<ScanStatus result=\"NO-MEDIA-LOADED\"/>"; }; },
         noMedia, false, false},
        {"no key", [](Device& d) { d.status = [](const Request&) { return "<Status/>"; }; }, checks, false, false},
        {"session refused", [](Device& d) { d.start = "<StartSession result=\"NOT-AVAILABLE\"/>"; },
         "Please do the following checks:\n\tCheck the scanner and computer connection.\n\tCheck the scanner is not in "
         "sleep mode.\n\tCheck the scanner embedded web server is enabled.\n\tCheck the scanner web service is enabled "
         "(from the web server).",
         false, false},
        {"cover open in session",
         [](Device& d) {
             // The empty query is the question before the session, so the scan gets past
             // start_session and meets the open cover only afterwards: the session must be closed,
             // yet nothing triggered.
             d.status = [](const Request& r) {
                 return r.query.empty() ? "<ScanStatus result=\"OK\"/>" : "<ScanStatus result=\"COVER-OPEN\"/>";
             };
         },
         "Scanner Error: COVER-OPEN", true, false},
        {"jam at trigger", [](Device& d) { d.trigger = [](const Request&) { return "<TriggerScan result=\"ORIGINAL-JAMMED\"/>"; }; },
         "Scanner Error: ORIGINAL-JAMMED", true, true},
        {"download refused", [](Device& d) { d.download = [](const Request&) { return "<DownloadURL result=\"HW-ERROR\"/>"; }; },
         "Scanner Error: HW-ERROR", true, true},
        {"busy then ready",
         [&](Device& d) {
             // Calls one to four answer BUSY, the fifth and later ones OK, so the scan has to
             // outlast the wait and still load the page.
             d.status = [&](const Request&) {
                 return ++busy < 5 ? "<ScanStatus result=\"BUSY\"/>" : "<ScanStatus result=\"OK\"/>";
             };
         },
         "", true, true},
    };
    for (const Case& c : cases) {
        // Replacing the whole device drops the previous case's script; only the page bytes are
        // carried over.
        Device fresh;
        fresh.tiff = device_.tiff;
        device_ = fresh;
        c.script(device_);
        ui::ClearMessageBoxLog();
        // A new server per case starts with an empty request list, so the trail below belongs to
        // this case alone.
        auto server = Serve();
        const int loaded = RunHpScan({});
        // An empty message marks the case that must succeed; the others must return 0 and show
        // exactly one box.
        EXPECT_EQ(loaded, c.message.empty() ? 1 : 0) << c.what;
        EXPECT_EQ(Messages(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{Caption + c.message})
            << c.what;
        const std::vector<std::string> trail = Trail(*server);
        // Compares two booleans, so an unexpected end_session fails as much as a missing one. The
        // empty() test guards back().
        EXPECT_EQ(!trail.empty() && trail.back() == "DELETE end_session.xml?", c.sessionEnded) << c.what;
        EXPECT_EQ(std::count(trail.begin(), trail.end(), "POST trigger.xml?") > 0, c.triggered) << c.what;
        EXPECT_EQ(HpScan.HpScanRepeat, 1);
    }
}

TEST_F(HpScanTest, ParametersTheDeviceCannotTakeAreRefusedBeforeTheTrigger) {
    struct Case {
        // All five are plain strings, so a row in the wrong order still compiles. The two
        // Blueprint rows each break one half of the rule: the first has the right content but the
        // wrong mode, the second the reverse.
        const char *mode, *format, *paper, *content, *message;
    } cases[] = {
        {"BW", "JPEG", "White", "Mixed", "Color Mode='Monochrone' and File Format='JPEG' is not supported."},
        {"BW", "TIFF", "Blueprint", "Lines",
         "Paper Type='Blueprint', can only be used with Color Mode='Grayscale' and Content Type='Lines'."},
        {"GRAYSCALE8", "TIFF", "Blueprint", "Mixed",
         "Paper Type='Blueprint', can only be used with Color Mode='Grayscale' and Content Type='Lines'."},
    };
    for (const Case& c : cases) {
        ui::ClearMessageBoxLog();
        auto server = Serve();
        // Every case writes all four fields, so none inherits a value from the row before.
        HpScanSettingsRecord& s = ApplicationDefaults.HpScanSettings;
        s.ColourMode = c.mode;
        s.FileFormat = c.format;
        s.PaperType = c.paper;
        s.ContentType = c.content;
        EXPECT_EQ(RunHpScan({}), 0);
        EXPECT_EQ(Messages(), std::vector<std::string>{Caption + c.message});
        const auto trail = Trail(*server);
        EXPECT_EQ(std::count(trail.begin(), trail.end(), "POST trigger.xml?"), 0);
        // The refusal comes after the session was opened, so it still has to be closed.
        EXPECT_EQ(trail.back(), "DELETE end_session.xml?");
    }
}

TEST_F(HpScanTest, ServerThatStallsOrLiesIsGivenUpWithinItsTime) {
    struct Case {
        const char* what;
        std::function<void(Device&)> script;
        // Several boxes are joined with "|". Empty does not mean success here: it means some
        // message is required but its wording is not checked.
        std::string message;
    };
    const Case cases[] = {
        {"short image",
         [](Device& d) {
             d.image = [tiff = d.tiff](const Request&) {
                 Response r{200, tiff};
                 // Announces three times the bytes that are really sent, so the body ends early.
                 r.announcedLength = long(tiff.size()) * 3;
                 return r;
             };
         },
         "Scanner Info Message: InternetOpenUrl failed, error = 18\n"},
        {"stalled image",
         [](Device& d) {
             d.image = [tiff = d.tiff](const Request&) {
                 Response r{200, tiff};
                 r.stallAfterHeaders = true;
                 return r;
             };
         },
         "Scanner Info Message: InternetOpenUrl failed, error = 28\n"},
        {"image not a TIFF",
         [](Device& d) { d.image = [](const Request&) { return Response{200, std::string(3000, 'x')}; }; }, ""},
        {"stalled status", [](Device& d) { d.stallStatus = true; },
         "Scanner Info Message: InternetReadFile failed, error = 28 (0x1c)\n|" + Caption + "Please do the following checks:\n\tCheck the scanner and computer connection.\n\tCheck the "
                   "scanner embedded web server is enabled.\n\tCheck the scanner web service is enabled (from the web "
                   "server)."},
        {"image elsewhere",
         [](Device& d) {
             d.download = [](const Request&) {
                 return "<DownloadURL result=\"OK\"><URL>@127.0.0.2/page1.tif</URL></DownloadURL>";
             };
         },
         "Scanner Info Message: InternetOpenUrl failed, error = 3\n"},
    };
    for (const Case& c : cases) {
        Device fresh;
        fresh.tiff = device_.tiff;
        device_ = fresh;
        c.script(device_);
        ui::ClearMessageBoxLog();
        WorkingRaster.RasterBits = nullptr;
        auto server = Serve();
        // The steady clock measures real time; the test clock set in SetUp() would not show a
        // hang.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(RunHpScan({}), 0) << c.what;
        // The stall limit is one second here; the library judges the speed over a few seconds' window.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12)) << c.what;
        const auto messages = Messages();
        if (!c.message.empty()) {
            std::string joined;
            for (const std::string& m : messages)
                joined += (joined.empty() ? "" : "|") + m;
            EXPECT_EQ(joined, c.message) << c.what;
        } else {
            EXPECT_FALSE(messages.empty()) << c.what; // the TIFF reader's own complaint
        }
        EXPECT_EQ(HpScan.HpScanLoaded, 0);
        EXPECT_FALSE(TempFileLeft()) << c.what;
    }
}

TEST_F(HpScanTest, AddressesThatAreNotAHostAreNotUsed) {
    auto server = Serve();
    // In turn: nothing, a path with a query, user information, a port above 65535, a space, and a
    // fragment sign.
    for (const char* address : {"", "127.0.0.1/hp?x=1", "user@127.0.0.1", "127.0.0.1:99999", "a b", "127.0.0.1:80#"}) {
        ui::ClearMessageBoxLog();
        ApplicationDefaults.HpScanSettings.HostName = address;
        EXPECT_EQ(RunHpScan({}), 0) << address;
        // Fatal, so the first address with a different number of boxes ends the test.
        ASSERT_EQ(Messages().size(), 1u) << address;
    }
    EXPECT_TRUE(server->Requests().empty());
    // Values from a damaged settings file cannot add keys of their own to the trigger.
    ui::ClearMessageBoxLog();
    // Also replaces the last bad address with a usable one, without which the next scan could not
    // run.
    auto second = Serve();
    ApplicationDefaults.HpScanSettings.Resolution = "200dpi&Deskew=false";
    EXPECT_EQ(RunHpScan({}), 1);
    // "&" and "=" arrive as %26 and %3D, so the text stays one odd Resolution value and the next
    // key starts only after the final "&".
    EXPECT_NE(second->Requests()[3].query.find("Resolution=200dpi%26Deskew%3Dfalse&"), std::string::npos);
}

TEST_F(HpScanTest, StatusRepliesAndThePrinterDriverLookup) {
    std::string value;
    // The result is a code for the quoted word after the key, and the word itself goes to value.
    // BUSY gives 3, a missing key -1, and a word not recognised 13.
    EXPECT_EQ(ParseHpStatusCode("<a ScanStatus result=\"BUSY\"/>", "ScanStatus result", &value), 3);
    EXPECT_EQ(value, "BUSY");
    EXPECT_EQ(ParseHpStatusCode("<a/>", "ScanStatus result", &value), -1);
    EXPECT_EQ(ParseHpStatusCode("ScanStatus result=\"SOMETHING-NEW\"", "ScanStatus result", &value), 13);
    EXPECT_EQ(ParseHpStatusCode("ScanStatus result=\"" + std::string(80, 'Z') + "\"", "ScanStatus result", &value), 13);
    // Of the 80 letters only 31 are kept, so an overlong reply is cut but still counts as an
    // unknown word.
    EXPECT_EQ(value.size(), 31u);

    const std::string store = undo_ / "keys.ini";
    SetHpDriverKeyStorePath(store);
    std::string found;
    // Nothing has been saved to the store yet, so the lookup reports -1.
    EXPECT_EQ(FindHpScannerAddress(2, &found), -1);
    platform::system::KeyStore keys(store);
    // Ends in a backslash so that the value names can be appended directly.
    const std::string key =
        "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\HP Designjet T2300 HPGL2\\PrinterDriverData\\";
    keys.SetString(key + "HPEWSIPAddress", "192.168.7.21,fe80::1");
    keys.SetString(key + "puMacAddress", "A1B2C3");
    // The lookups below depend on the saved file, so a failed save stops the test.
    ASSERT_TRUE(keys.Save());
    // With 2 the result is the IP address, and of the comma-separated pair only the first part is
    // returned.
    EXPECT_EQ(FindHpScannerAddress(2, &found), 0);
    EXPECT_EQ(found, "192.168.7.21");
    // With 1 the result is a host name instead: "NPI" followed by the stored puMacAddress, A1B2C3.
    EXPECT_EQ(FindHpScannerAddress(1, &found), 0);
    EXPECT_EQ(found, "NPIA1B2C3");
}

} // namespace
