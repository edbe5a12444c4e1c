// The acquisition connection: its states and their refusals, the messages of each level, the
// three transfers of the pending images, the feeder loop, cancels and faults, and the reports,
// against the simulated source and SANE's test backend.
#include "scanning/connection.h"

#include "platform/scanning/sane_source_manager.h"
#include "platform/scanning/simulated_source.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "tests/platform/scanning/sane_test_config.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace scanning {
namespace {

namespace ui = ::platform::ui;
using ps::PixelType;

// Drives the scanner connection through its steps (open manager, open source, enable, transfer,
// close) and checks the results, the state left behind and the message boxes shown. The fixture
// fills the connection's hooks: MakeManager supplies simulated sources, and TransferDone collects
// the delivered bitmaps, whose little-endian header fields Get32 reads. Tests either call a
// transfer directly or offer the source's ready event, which runs the transfer before it returns.
// Connection state and message log are shared by all tests, so SetUp resets both. The
// parameterised suite at the end takes the same path through SANE.
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // Only the top byte needs the cast: the others stay in range as int, while a top byte of 0x80
    // or more shifted by 24 would not fit in a signed int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Runs its tests against two simulated sources unless a test installs another manager. Tests that
// loop over cases call SetUp again, so it has to bring back the whole starting state and not rely
// on a newly built object.
class ConnectionTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        ResetTwainConnection();
        // Emptied here because a repeated SetUp must not leave the images of the case before; the
        // tests then expect exactly one.
        images_.clear();
        managerOpenAtDelivery_.clear();
        ui::ClearMessageBoxLog();
        ui::SetMessageBoxEcho(false);
        UseSimulated({});
        Hooks().WorkFolder = [this] { return work_.Path().string(); };
        Hooks().TransferDone = [this](WindowHandle, std::vector<std::uint8_t> bitmap) {
            // Read at the moment of delivery, since afterwards it could no longer be told whether
            // the connection closed before or after handing over the image.
            managerOpenAtDelivery_.push_back(Twain().TWDSMOpen);
            images_.push_back(std::move(bitmap));
        };
        TWSetAppIdentity(DefaultAppIdentity(), {});
    }
    void TearDown() override {
        ResetTwainConnection();
        CleanStateTest::TearDown();
    }

    // The factory holds copies of both specs, so each manager it makes starts from the same two
    // sources. The second source's identity is overwritten whatever the caller passed; the first
    // keeps its own.
    void UseSimulated(ps::SimulatedSourceSpec spec, ps::SimulatedSourceSpec second = {}) {
        second.identity = {"sim:1", "Morvanta", "Simulated", "Second Source"};
        Hooks().MakeManager = [spec, second] { return ps::MakeSimulatedSourceManager({spec, second}); };
    }

    // The source's ready event as the message loop offers it.
    int OfferSourceEvent() {
        ui::Msg m;
        m.message = kSourceEventMessage;
        // The result is 1 when the message was the source's and 0 when it was not. Any transfer
        // has run by then, so callers can look at images_ straight away.
        return TWFilterMessage(m, {});
    }

    // Manager and source open, the source enabled for an acquisition.
    void OpenAndEnable(int flag = 1) {
        // A failed ASSERT leaves only this helper, not the test that called it, so failures
        // further down in a test may follow from one here.
        ASSERT_EQ(TWOpenDSM(), 1);
        ASSERT_EQ(TWOpenDS(), 1);
        // The flag tells whether an acquisition is waiting. With 0 a ready event is still taken
        // but transfers nothing.
        TWSetAcquireFlag(flag);
        ASSERT_EQ(TWEnableDS(false), 1);
    }

    static std::vector<std::string> Captions() {
        std::vector<std::string> c;
        for (const auto& r : ui::MessageBoxLog())
            c.push_back(r.caption);
        return c;
    }
    // Searches the whole log for an exact pair of text and caption, so other boxes before or after
    // it do not matter.
    static bool Shown(const std::string& text, const std::string& caption) {
        for (const auto& r : ui::MessageBoxLog())
            if (r.text == text && r.caption == caption) return true;
        return false;
    }

    morvanta::test::TempDir work_;
    std::vector<std::vector<std::uint8_t>> images_;
    // One entry for each image the fixture's own TransferDone receives, in the same order: 1 if
    // the manager was still open, 0 if it was closed.
    std::vector<int> managerOpenAtDelivery_;
    // Set only by the test that replaces TransferDone to count the boxes shown before the image.
    std::size_t reportsBeforeImage_ = 0;
};

// Each refused step runs at level 1 and again at level 0. Both times it must return 0 and leave
// the manager, source and enabled states as they were; only the message differs, exactly one box
// at level 1 and none at level 0.
TEST_F(ConnectionTest, OutOfOrderStepsAreRefusedWithTheirMessages) {
    struct Case {
        const char* name;
        int state; // 0 nothing open, 1 manager, 2 source, 3 enabled
        // Gives 0 for a refusal. TWSelectDS answers with a return code instead, so its case turns
        // TWRC_FAILURE into 0.
        std::function<int()> step;
        const char* text;
        const char* caption;
    } cases[] = {
        {"close manager", 0, [] { return TWCloseDSM(); },
         "Cannot Close Source Manager\nSource Manager Not Open", "Sequence Error"},
        {"close manager with a source", 2, [] { return TWCloseDSM(); }, "A Source is Currently Open",
         "Cannot Close Source Manager"},
        {"open source", 0, [] { return TWOpenDS(); }, "Cannot Open Source\nSource Manager not Open",
         "TWAIN Error"},
        {"close source", 1, [] { return TWCloseDS(); }, "Cannot Close Source\nSource Not Open",
         "Sequence Error"},
        {"close enabled source", 3, [] { return TWCloseDS(); }, "Source is Currently Enabled",
         "Cannot Close Source"},
        {"enable", 1, [] { return TWEnableDS(false); }, "Cannot Enable Source\nNo Source Open",
         "TWAIN Error"},
        {"enable twice", 3, [] { return TWEnableDS(false); }, "Cannot Enable Source, already enabled",
         "TWAIN Error"},
        {"disable", 2, [] { return TWDisableDS(); }, "Cannot Disable Source\nSource Not Enabled",
         "Sequence Error"},
        {"select with a source", 2, [] { return TWSelectDS() == TWRC_FAILURE ? 0 : 1; },
         "A Source is already open\nClose Source before Selecting a New Source",
         "DG_CONTROL/DAT_IDENTITY/MSG_USERSELECT"},
    };
    for (int level : {1, 0}) {
        for (const Case& c : cases) {
            ResetTwainConnection();
            UseSimulated({});
            // The conditions build on each other: a case with state 3 opens the manager, opens the
            // source and enables it before its own step runs.
            if (c.state >= 1) {
                ASSERT_EQ(TWOpenDSM(), 1);
            }
            if (c.state >= 2) {
                ASSERT_EQ(TWOpenDS(), 1);
            }
            if (c.state >= 3) {
                ASSERT_EQ(TWEnableDS(false), 1);
            }
            const int before[3] = {Twain().TWDSMOpen, TWIsDSOpen(), TWIsDSEnabled()};
            // The level is set and the log cleared only after the state is built, so the count
            // below covers the refused step alone.
            TWSetMessageLevel(level);
            ui::ClearMessageBoxLog();
            EXPECT_EQ(c.step(), 0) << c.name;
            const int after[3] = {Twain().TWDSMOpen, TWIsDSOpen(), TWIsDSEnabled()};
            EXPECT_TRUE(std::equal(before, before + 3, after)) << c.name;
            if (level == 1) {
                ASSERT_EQ(ui::MessageBoxLog().size(), 1u) << c.name;
                EXPECT_EQ(ui::MessageBoxLog()[0].text, c.text) << c.name;
                EXPECT_EQ(ui::MessageBoxLog()[0].caption, c.caption) << c.name;
            } else {
                EXPECT_TRUE(ui::MessageBoxLog().empty()) << c.name << ": level None shows nothing";
            }
        }
    }
}

TEST_F(ConnectionTest, ManagerOpensOnceAndReportsSuccessOnlyAtFull) {
    TWSetMessageLevel(3);
    EXPECT_EQ(TWOpenDSM(), 1);
    EXPECT_EQ(TWOpenDSM(), 1);
    // The whole log is compared, so a second report from the repeated open would fail here.
    EXPECT_EQ(Captions(), std::vector<std::string>{"TWAIN Information"});
    EXPECT_EQ(ui::MessageBoxLog()[0].text, "Source Manager was Opened successfully");
    EXPECT_EQ(TWCloseDSM(), 1);
    EXPECT_EQ(ui::MessageBoxLog().back().text, "Source Manager was Closed successfully");
}

TEST_F(ConnectionTest, MissingManagerAndUnknownSourceAreReported) {
    // An empty pointer from the factory plays the manager that cannot be loaded.
    Hooks().MakeManager = [] { return std::unique_ptr<ps::SourceManager>(); };
    EXPECT_EQ(TWOpenDSM(), 0);
    EXPECT_TRUE(
        Shown("Error in Open, LoadLibrary, or GetProcAddress.\nTwain DLL may not exist.", "TWAIN_32.DLL"));

    UseSimulated({});
    ui::ClearMessageBoxLog();
    ASSERT_EQ(TWOpenDSM(), 1);
    // Overwritten after the manager has opened, so that TWOpenDS asks for a source the manager
    // does not have.
    Twain().TWSourceIdentity.ProductName = "Gone";
    Twain().TWSourceIdentity.SourceKey = "sim:9";
    EXPECT_EQ(TWOpenDS(), 0);
    ASSERT_EQ(ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(ui::MessageBoxLog()[0].caption, "Operation Status");
    EXPECT_EQ(ui::MessageBoxLog()[0].text, "Operation: DG_CONTROL/DAT_IDENTITY/MSG_OPENDS\r\n"
                                           "Return Code: TWRC_FAILURE\r\nCondition Code: TWCC_NODS");
    // A condition code that has no name leaves the line empty.
    Twain().TWStatus = 7;
    (void)TWShowMessage({}, 1, 1, "unused", "An Operation");
    EXPECT_EQ(ui::MessageBoxLog().back().text,
              "Operation: An Operation\r\nReturn Code: TWRC_FAILURE\r\nCondition Code: ");
}

TEST_F(ConnectionTest, IdentityInfoHoldsThirtyThreeCharacters) {
    // The text stops at a slash because it is exactly 33 characters long: 25 to the end of the
    // version, 2 spaces and 6 more.
    EXPECT_EQ(DefaultAppIdentity().Info, "TWAIN_32 Morvanta 8.0.0.0  18/02/");
    EXPECT_EQ(DefaultAppIdentity().MinorNum, 703);
}

TEST_F(ConnectionTest, SelectingChoosesOrKeepsTheSource) {
    ASSERT_EQ(TWOpenDSM(), 1);
    // The hook gets the list of sources and the index of the present choice, and returns the index
    // picked or -1 for a cancel.
    Hooks().ChooseSource = [](WindowHandle, const std::vector<ps::SourceIdentity>& list, int preselected) {
        EXPECT_EQ(list.size(), 2u);
        EXPECT_EQ(preselected, 0);
        return 1;
    };
    EXPECT_EQ(TWSelectDS(), TWRC_SUCCESS);
    EXPECT_EQ(Twain().TWSourceIdentity.ProductName, "Second Source");
    // Cancelled: the choice stays as it was.
    Hooks().ChooseSource = [](WindowHandle, const std::vector<ps::SourceIdentity>&, int preselected) {
        // The earlier pick is now the preselected one, which shows that the choice was kept
        // between the two calls.
        EXPECT_EQ(preselected, 1);
        return -1;
    };
    TWSetMessageLevel(2);
    ui::ClearMessageBoxLog();
    EXPECT_EQ(TWSelectDS(), TWRC_CANCEL);
    EXPECT_EQ(Twain().TWSourceIdentity.ProductName, "Second Source");
    EXPECT_EQ(Captions(), std::vector<std::string>{"Operation Status"});
    // The chosen source is the one that opens.
    ASSERT_EQ(TWOpenDS(), 1);
    EXPECT_EQ(Twain().Source->Identity().id, "sim:1");
}

struct MechanismCase {
    const char* name;
    void (*transfer)(WindowHandle);
};

TEST_F(ConnectionTest, EveryMechanismDeliversTheSameBitmapAndClosesAfterTheLastImage) {
    const MechanismCase cases[] = {
        {"native", TWNativeTransfer}, {"file", TWFileTransfer}, {"memory", DoMemTransfer}};
    std::vector<std::uint8_t> first;
    for (const auto& c : cases) {
        ResetTwainConnection();
        // A full SetUp for each mechanism empties the image list and the delivery record and
        // installs the hooks again, so every case is judged on its own image.
        SetUp();
        Twain().Settings = {50, PixelType::Rgb, {}};
        OpenAndEnable();
        // The transfer is called directly and no event is offered, so the pending mark is cleared
        // by hand.
        Twain().XferReadyPending = 0;
        c.transfer({});
        ASSERT_EQ(images_.size(), 1u) << c.name;
        const auto& b = images_[0];
        ASSERT_GE(b.size(), 40u) << c.name;
        EXPECT_EQ(Get32(b, 4), 50u) << c.name;
        EXPECT_EQ(Get32(b, 8), 25u) << c.name;
        // Bottom row first, blue-green-red: the top-left pixel sits in the last row.
        const std::size_t stride = (50 * 24 + 31) / 32 * 4;
        // A row of 50 pixels has 1200 bits; (1200 + 31) / 32 is 38 units of 4 bytes, so the stride
        // is 152. The image has 25 rows and no palette, so the top row starts 24 strides after the
        // 40 byte header, at 3688.
        const std::size_t top = 40 + 24 * stride;
        const auto rgb = ps::SimulatedColour(0, 0);
        EXPECT_EQ(b[top], rgb[2]) << c.name;
        EXPECT_EQ(b[top + 2], rgb[0]) << c.name;
        // 50 / 0.0254 is 1968.5, and the fraction is dropped.
        EXPECT_EQ(Get32(b, 24), 1968u) << c.name; // 50 dpi in pixels per metre
        // The native bitmap becomes the reference that the file and memory transfers must match
        // byte for byte.
        if (first.empty()) first = b;
        EXPECT_EQ(b, first) << c.name;
        EXPECT_EQ(managerOpenAtDelivery_, std::vector<int>{0}) << c.name << ": closed before delivery";
        EXPECT_EQ(TWIsDSOpen(), 0) << c.name;
        EXPECT_TRUE(std::filesystem::is_empty(work_.Path())) << c.name << ": no transfer file left";
    }
}

TEST_F(ConnectionTest, FeederGivesEachPageAndClosesBeforeTheLast) {
    ps::SimulatedSourceSpec spec;
    spec.feederPages = 3;
    UseSimulated(spec);
    Twain().Settings = {40, PixelType::Grey, {}};
    ASSERT_EQ(TWOpenDSM(), 1);
    ASSERT_EQ(TWOpenDS(), 1);
    Twain().TWAutoFeedOn = 1;
    TWSetAcquireFlag(1);
    ASSERT_EQ(TWEnableDS(false), 1);
    EXPECT_EQ(OfferSourceEvent(), 1);
    // The single event above runs the whole feeder loop, so all three pages have arrived when it
    // returns.
    ASSERT_EQ(images_.size(), 3u);
    for (const auto& b : images_)
        EXPECT_FALSE(b.empty());
    // The manager has to stay open while pages follow, so only the last delivery sees it closed.
    EXPECT_EQ(managerOpenAtDelivery_, (std::vector<int>{1, 1, 0}));
    // Each page tells how many follow; with a feeder that is not known.
    int notices = 0;
    for (const auto& r : ui::MessageBoxLog())
        notices += r.caption == "Pending Transfers";
    EXPECT_EQ(notices, 3);
    EXPECT_TRUE(Shown("Images = 0", "Pending Transfers"));
}

TEST_F(ConnectionTest, CancelAndFaultGiveNoImageAndCloseTheConnection) {
    struct Case {
        const char* name;
        bool cancel;
        const char* text;
        const char* caption;
    } cases[] = {
        {"cancel", true, "TWRC_CANCEL***", "DG_IMAGE/DAT_IMAGENATIVEXFER/MSG_GET"},
        {"fault", false,
         "Operation: DG_IMAGE/DAT_IMAGENATIVEXFER/MSG_GET\r\nReturn Code: TWRC_FAILURE\r\n"
         "Condition Code: TWCC_OPERATIONERROR",
         "Operation Status"},
    };
    for (const Case& c : cases) {
        ResetTwainConnection();
        SetUp();
        ps::SimulatedSourceSpec spec;
        spec.stopAfterRows = 5;
        spec.stopIsCancel = c.cancel;
        // Must come after SetUp, which installs the default sources and would replace this spec.
        UseSimulated(spec);
        OpenAndEnable();
        EXPECT_EQ(OfferSourceEvent(), 1) << c.name;
        ASSERT_EQ(images_.size(), 1u) << c.name;
        // TransferDone is still called once, with an empty bitmap. A receiver learns of a cancel
        // or a fault that way and has to check for empty before it reads a header.
        EXPECT_TRUE(images_[0].empty()) << c.name;
        EXPECT_TRUE(Shown(c.text, c.caption)) << c.name;
        EXPECT_EQ(Twain().TWDSMOpen, 0) << c.name;
    }
}

TEST_F(ConnectionTest, ImpossibleSizeEndsTheMemoryTransferBeforeAnyAllocation) {
    ps::SimulatedSourceSpec spec;
    spec.announcedWidth = 100000;
    // 100000 x 2^30 pixels is about 1.07e14, some 13 terabytes even at one bit a pixel, so the
    // announced size alone has to stop the transfer.
    spec.announcedLength = std::int64_t{1} << 30;
    UseSimulated(spec);
    OpenAndEnable();
    Twain().XferReadyPending = 0;
    DoMemTransfer({});
    // Unlike a cancel or a fault, this ending does not call TransferDone at all, and it leaves the
    // source enabled for the caller to close.
    EXPECT_TRUE(images_.empty());
    EXPECT_TRUE(Shown("GlobalAlloc Failed in DoMemTransfer", "Memory Error"));
    // The source stays where it was, and can be closed in order.
    EXPECT_EQ(TWIsDSEnabled(), 1);
    EXPECT_EQ(TWDisableDS(), 1);
    EXPECT_EQ(TWCloseDS(), 1);
    EXPECT_EQ(TWCloseDSM(), 1);
}

TEST_F(ConnectionTest, ReadyWithoutAWaitingAcquisitionTransfersNothing) {
    OpenAndEnable(0);
    // The event counts as handled, with result 1, although no transfer follows.
    EXPECT_EQ(OfferSourceEvent(), 1);
    EXPECT_TRUE(images_.empty());
    EXPECT_TRUE(Shown("Received while not in state 5", "MSG_XFERREADY"));
    // Other messages are not the source's.
    ui::Msg other;
    other.message = 0x0100;
    EXPECT_EQ(TWFilterMessage(other, {}), 0);
}

TEST_F(ConnectionTest, InformationLevelShowsFourReportsBeforeTheImage) {
    Twain().Settings = {40, PixelType::BlackWhite, {}};
    TWSetMessageLevel(2);
    OpenAndEnable();
    // Cleared after enabling, so the captions compared below begin with the first box the event
    // itself brings up.
    ui::ClearMessageBoxLog();
    Hooks().TransferDone = [this](WindowHandle, std::vector<std::uint8_t> bitmap) {
        // The count is taken as the image arrives; boxes shown later make the log longer but do
        // not change it.
        reportsBeforeImage_ = ui::MessageBoxLog().size();
        images_.push_back(std::move(bitmap));
    };
    EXPECT_EQ(OfferSourceEvent(), 1);
    ASSERT_EQ(images_.size(), 1u);
    const std::vector<std::string> captions = Captions();
    ASSERT_GE(captions.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(captions.begin(), captions.begin() + 4),
              (std::vector<std::string>{"TW_IMAGEINFO", "TW_IMAGELAYOUT", "TW_CAPABILITY", "TW_CAPABILITY"}));
    EXPECT_EQ(reportsBeforeImage_, 4u);
    const std::string info = ui::MessageBoxLog()[0].text;
    // The simulated page measures 1 by 0.5 inch, so 40 dpi gives 40 x 20 pixels, just as 50 dpi
    // gives 50 x 25 in the mechanism test.
    EXPECT_EQ(info,
              "RETURN CODE: 0\n\nXResolution: 40.00\nYResolution: 40.00\nImageWidth: 40\nImageLength: 20"
              "\nSamplesPerPixel: 1\nBitsPerSample: 1, 0, 0, 0, 0, 0, 0, 0\nBitsPerPixel: 1\nPlanar: 0"
              "\nPixelType: 0\nCompression: 0");
    EXPECT_EQ(ui::MessageBoxLog()[2].text, "RETURN CODE: 0\n\nCap: ICAP_PIXELFLAVOR\nConType: TWON_ONEVALUE"
                                           "\nhContainer.\n     ItemType: TWTY_UINT16\n     Item: 1");
    // A vanilla 1-bit page: entry 0 white, entry 1 black.
    EXPECT_EQ(Get32(images_[0], 40), 0x00FFFFFFu);
    EXPECT_EQ(Get32(images_[0], 44), 0u);
}

TEST_F(ConnectionTest, CapabilityReportsTable) {
    ASSERT_EQ(TWOpenDSM(), 1);
    ASSERT_EQ(TWOpenDS(), 1);
    // Turns up in the resolution report as CurrentValue 300, while DefaultValue stays at 100.
    Twain().Settings.resolution = 300;
    // The cases cover a named capability whose query fails, a number without a name, a range and
    // an enumeration. A failed query replaces the container part with the condition code.
    struct Case {
        std::uint16_t cap;
        const char* text;
    } cases[] = {
        {0x1101, "RETURN CODE: 1\n\nCap: ICAP_BRIGHTNESS\nCondition Code: 13"},
        {0x9999, "RETURN CODE: 1\n\nCap: \nCondition Code: 13"},
        {ICAP_XRESOLUTION,
         "RETURN CODE: 0\n\nCap: ICAP_XRESOLUTION\nConType: TWON_RANGE\nhContainer."
         "\n     ItemType: TWTY_FIX32\n     MinValue: 25.000000\n     MaxValue: 600.000000"
         "\n     StepSize: 1.000000\n     DefaultValue: 100.000000\n     CurrentValue: 300.000000"},
        {ICAP_XFERMECH,
         "RETURN CODE: 0\n\nCap: ICAP_XFERMECH\nConType: TWON_ENUMERATION\nhContainer."
         "\n     ItemType: TWTY_UINT16\n     NumItems: 3\n     CurrentIndex: 0\n     DefaultIndex: 0"
         "\n     ItemList: 0, 1, 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CapabilityReportText(c.cap), c.text) << c.cap;
    EXPECT_EQ(CapabilityName(0x1007), "CAP_AUTOFEED");
    // Nothing started: the image reports say their query failed.
    EXPECT_EQ(ImageInfoReportText(), "RETURN CODE: 1\n\nCondition Code Check Failed");
}

TEST_F(ConnectionTest, AcquireSetupAndShutdownCloseWhatTheyOpened) {
    // Setup needs the source's settings dialog; without one it says so at every level.
    TWSetMessageLevel(0);
    EXPECT_EQ(TWSetup({}, 1), 0);
    EXPECT_TRUE(Shown("Cannot Enable Source\nThe value of CAP_ENABLEDSUIONLY is FALSE", "TWAIN Error"));
    // The failed setup must also close the manager it opened on its way.
    EXPECT_EQ(Twain().TWDSMOpen, 0);
    // With the dialog the source shows it and then asks to be closed.
    int dialogs = 0;
    Hooks().SourceDialog = [&](WindowHandle, TwainScanSettings* s) {
        s->resolution = 75;
        // The comma counts the call and then returns true, which lets the setup go on with the
        // resolution written above.
        return ++dialogs, true;
    };
    EXPECT_EQ(TWSetup({}, 1), 1);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(Twain().Settings.resolution, 75);
    // After an acquisition this event starts a transfer; after a setup it closes the connection
    // and no image is delivered.
    EXPECT_EQ(OfferSourceEvent(), 1);
    EXPECT_EQ(Twain().TWDSMOpen, 0);
    EXPECT_TRUE(images_.empty());

    // The shutdown question: Cancel leaves everything open, OK closes it all.
    ASSERT_EQ(TWAcquire({}, false, 1), 1);
    // The answer has to be queued before the call that shows the box.
    ui::QueueMessageBoxAnswer(ui::IDCANCEL);
    EXPECT_EQ(TWConfirmShutdown({}), 0);
    EXPECT_EQ(TWIsDSEnabled(), 1);
    EXPECT_EQ(ui::MessageBoxLog().back().text,
              "Disable and close the Source\n\rand unload and close the Source Manager?");
    ui::QueueMessageBoxAnswer(ui::IDOK);
    EXPECT_EQ(TWConfirmShutdown({}), 1);
    EXPECT_EQ(Twain().TWDSMOpen, 0);
    EXPECT_EQ(TWConfirmShutdown({}), 1); // nothing open: no question
}

// ---- SANE's test backend --------------------------------------------------------------------------

struct SaneCase {
    PixelType type;
    double dpi;
    // The bits per pixel expected in the delivered header; it is compared with the result and not
    // passed to the source.
    int bits;
};

// Puts SANE's test backend in place of the simulated sources. SetUp first tries it with a separate
// manager and skips the test when SANE or the backend is unavailable, so a machine without them
// reports a skip and not a failure.
class SaneConnectionTest : public ConnectionTest, public ::testing::WithParamInterface<SaneCase> {
  protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        morvanta::test::SaneTestConfigDir();
        auto probe = ps::MakeSaneSourceManager();
        // GTEST_SKIP returns from SetUp, and GoogleTest then does not run the test body.
        if (!probe || !probe->Open().Ok()) GTEST_SKIP() << "SANE cannot start";
        std::vector<ps::SourceIdentity> list;
        // The picture checked below is one the test backend draws, so any other first source
        // counts as the backend missing.
        const bool ok = probe->ListSources(&list).Ok() && !list.empty() && list[0].id == "test:0";
        // Pinned while this first session still has it loaded: closing the manager unloads it.
        if (ok) morvanta::test::KeepSaneTestBackendLoaded();
        (void)probe->Close();
        // Decided only after Close, so the trial session ends whether the test runs or is skipped.
        if (!ok) GTEST_SKIP() << "SANE's test backend cannot load";
        Hooks().MakeManager = [] { return ps::MakeSaneSourceManager(); };
    }
};

TEST_P(SaneConnectionTest, GridPageThroughTheWholeConnection) {
    const SaneCase c = GetParam();
    Twain().Settings = {c.dpi, c.type, {{"test-picture", "Grid"}, {"br-x", "40"}, {"br-y", "30"}}};
    ASSERT_EQ(TWAcquire({}, false, 1), 1);
    EXPECT_EQ(OfferSourceEvent(), 1);
    ASSERT_EQ(images_.size(), 1u);
    const auto& b = images_[0];
    // Millimetres to pixels, rounded down: at 50 dpi, 40 mm is 78.7 and gives 78, and 30 mm is
    // 59.06 and gives 59.
    const auto width = static_cast<std::int64_t>(std::floor(40 / 25.4 * c.dpi));
    const auto length = static_cast<std::int64_t>(std::floor(30 / 25.4 * c.dpi));
    ASSERT_GE(b.size(), 40u);
    EXPECT_EQ(Get32(b, 4), width);
    EXPECT_EQ(Get32(b, 8), length);
    EXPECT_EQ(b[14], c.bits);
    // The number of palette entries, which shifts the start of the pixels: black() skips 40 bytes
    // and then 4 for each entry, so 0 means that the pixels follow the header directly.
    const std::uint32_t colours = Get32(b, 32);
    const std::size_t stride = static_cast<std::size_t>((width * c.bits + 31) / 32 * 4);
    // The middle of the second square of the top row is black; the first is white.
    const auto black = [&](double mmX, double mmY) {
        const auto x = static_cast<std::size_t>(mmX / 25.4 * c.dpi);
        const auto y = static_cast<std::size_t>(mmY / 25.4 * c.dpi);
        const std::uint8_t* row =
            b.data() + 40 + 4 * colours + (static_cast<std::size_t>(length) - 1 - y) * stride;
        if (c.bits == 1) {
            // The leftmost pixel is the highest bit. At 50 dpi 15 mm is x = 29, which is byte 3,
            // bit 2. The bit is only an index, so its palette entry decides whether the pixel is
            // black.
            const int index = (row[x / 8] >> (7 - x % 8)) & 1;
            return b[40 + 4 * static_cast<std::size_t>(index)] == 0;
        }
        if (c.bits == 8) return row[x] == 0;
        return row[3 * x] == 0 && row[3 * x + 2] == 0;
    };
    EXPECT_FALSE(black(5, 5));
    // One square to the right and one square down must both be black, so the pattern is checked
    // along rows and along columns.
    EXPECT_TRUE(black(15, 5));
    EXPECT_TRUE(black(5, 15));
    EXPECT_EQ(Twain().TWDSMOpen, 0);
}

// At 40 mm the two resolutions give 78 and 157 pixels. Neither fills whole 32-bit units at 1, 8 or
// 24 bits, so each case depends on the rounding in the stride.
INSTANTIATE_TEST_SUITE_P(
    TypesAndResolutions, SaneConnectionTest,
    ::testing::Values(SaneCase{PixelType::BlackWhite, 50, 1}, SaneCase{PixelType::BlackWhite, 100, 1},
                      SaneCase{PixelType::Grey, 50, 8}, SaneCase{PixelType::Grey, 100, 8},
                      SaneCase{PixelType::Rgb, 50, 24}, SaneCase{PixelType::Rgb, 100, 24}));

} // namespace
} // namespace scanning
