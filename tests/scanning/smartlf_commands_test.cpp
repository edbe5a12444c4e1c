// The two SmartLF command sets against a recording transport: the buffers of each command, the
// composite status queries, speed and window mapping, the tone curve with its CRC, and the session's
// window checks, limits and channel order.
#include "scanning/scanner_session.h"
#include "scanning/smartlf_commands.h"
#include "tests/support/clean_state.h"

#include "platform/system/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>

namespace scanning {
namespace {

// One command as the transport received it, with a copy of the input so that tests can compare it
// after the caller's buffer is gone.
struct Sent {
    // The command code with the transport's base already added.
    std::uint32_t code;
    std::vector<std::uint8_t> input;
    // How many reply bytes the caller offered space for.
    std::uint32_t room;
};

// Records every command and answers from a table of replies by command code (without the base).
class RecordingTransport : public IScannerCommand {
  public:
    // The session picks its command set from Version. A base other than 0 lets a test see that it
    // is added to the codes.
    explicit RecordingTransport(int version, int base = 0) {
        Version = version;
        CommandBase = base;
    }
    bool Open() override { return opens; }
    void Close() override { ++closes; }
    // Records first and answers afterwards, so even a refused command appears in sent and still
    // has its reply copied out. A code with no entry in the table gets the single byte 1. Replies
    // longer than the caller's space are cut to it, and replySize tells how much was copied.
    bool SendCommand(std::uint32_t code, const void* input, std::uint32_t inputSize, void* output,
                     std::uint32_t outputSize, std::uint32_t* replySize) override {
        const auto* in = static_cast<const std::uint8_t*>(input);
        // Only the record carries the base; replies and failing are looked up by the bare code.
        // With base 600, a window command is recorded as 700 but is refused by inserting 100.
        sent.push_back({code + std::uint32_t(CommandBase), std::vector<std::uint8_t>(in, in + inputSize), outputSize});
        const auto r = replies.find(code);
        std::vector<std::uint8_t> reply = r == replies.end() ? std::vector<std::uint8_t>{1} : r->second;
        // A hook overrides both the table and the default reply, for answers that change from call
        // to call.
        if (replyHook) reply = replyHook(code);
        const std::uint32_t n = std::min<std::uint32_t>(std::uint32_t(reply.size()), outputSize);
        if (n) std::memcpy(output, reply.data(), n);
        *replySize = n;
        return failing.count(code) == 0;
    }
    std::vector<Sent> sent;
    std::map<std::uint32_t, std::vector<std::uint8_t>> replies;
    // Bare codes whose SendCommand returns false.
    std::set<std::uint32_t> failing;
    std::function<std::vector<std::uint8_t>(std::uint32_t)> replyHook;
    bool opens = true;
    int closes = 0;
};

// Packs values as 32-bit little-endian words, the form in which most expected buffers and replies
// are written here: 1660 becomes 7C 06 00 00.
std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words) {
    std::vector<std::uint8_t> out(words.size() * 4);
    size_t at = 0;
    for (auto w : words) {
        PutLe32(out.data() + at, w);
        at += 4;
    }
    return out;
}

class SmartLfCommandsTest : public morvanta::test::CleanStateTest {
  protected:
    // The clock is replaced after the base set-up and restored before the base teardown, so the
    // clean-state code runs on the real clock both times. Timeouts are measured on the test clock,
    // starting at 1000.
    void SetUp() override {
        CleanStateTest::SetUp();
        platform::system::UseTestClock(1000);
    }
    void TearDown() override {
        platform::system::UseRealClock();
        CleanStateTest::TearDown();
    }
};

TEST_F(SmartLfCommandsTest, WindowSpeedAndStartBuffersOfBothVersions) {
    // The bases differ on purpose: window code 100 is recorded as 100 on the first transport and
    // as 700 on the second.
    RecordingTransport t1(1), t2(2, 600);
    CSmartLFFunctionsV1 v1(&t1);
    CSmartLFFunctionsV2 v2(&t2);

    // Scan type 5 goes unchanged in version 1; version 2 has no code for it and sends nothing.
    EXPECT_TRUE(v1.SetWindow(1660, 2320, 200, 5));
    ASSERT_EQ(t1.sent.size(), 1u);
    EXPECT_EQ(t1.sent[0].code, 100u);
    // Version 1 sends five words: width, length, 0, resolution and the scan type as given.
    EXPECT_EQ(t1.sent[0].input, Words({1660, 2320, 0, 200, 5}));
    EXPECT_FALSE(v2.SetWindow(1660, 2320, 200, 5));
    EXPECT_TRUE(t2.sent.empty());
    // 9999 means no window has been accepted yet; the tone curve test relies on SetBrightness
    // refusing in that state.
    EXPECT_EQ(v2.CurrentColourMode, 9999);

    // sRGB (7) is colour-mode code 4; the code sticks after a successful window.
    EXPECT_TRUE(v2.SetWindow(1660, 2320, 200, 7));
    EXPECT_EQ(t2.sent.back().code, 700u);
    // Version 2 sends seven words, with the two offsets after the length and the translated colour
    // code last.
    EXPECT_EQ(t2.sent.back().input, Words({1660, 2320, 0, 0, 200, 0, 4}));
    EXPECT_EQ(v2.CurrentColourMode, 4);
    EXPECT_TRUE(v2.SetWindowEx(1000, 900, 12, 34, 300, 77, 6));
    // Scan type 6 becomes code 3, and the offsets 12 and 34 keep their order.
    EXPECT_EQ(t2.sent.back().input, Words({1000, 900, 12, 34, 300, 77, 3}));
    t2.failing.insert(100);
    EXPECT_FALSE(v2.SetWindow(1000, 900, 300, 0));
    EXPECT_EQ(v2.CurrentColourMode, 3); // a refused window keeps the last one's code

    struct SpeedCase {
        int speed;
        std::uint8_t v1;
        std::uint32_t v2;
    } speeds[] = {{0, 1, 0}, {1, 1, 0}, {2, 2, 1}, {4, 4, 3}, {6, 4, 4}, {9, 9, 8}};
    for (const SpeedCase& c : speeds) {
        t1.sent.clear();
        t2.sent.clear();
        EXPECT_TRUE(v1.SetScanSpeed(c.speed));
        EXPECT_TRUE(v2.SetScanSpeed(c.speed));
        // Version 1 sends the speed as a single byte, version 2 as a whole word.
        ASSERT_EQ(t1.sent[0].input.size(), 1u);
        EXPECT_EQ(t1.sent[0].input[0], c.v1) << c.speed;
        EXPECT_EQ(t2.sent[0].input, Words({c.v2})) << c.speed;
        EXPECT_EQ(t2.sent[0].code, 703u);
    }

    t1.sent.clear();
    t2.sent.clear();
    EXPECT_TRUE(v1.StartScan());
    EXPECT_TRUE(v2.StopScan());
    EXPECT_EQ(t1.sent[0].input, std::vector<std::uint8_t>{1});
    // Base 600 plus stop code 101.
    EXPECT_EQ(t2.sent[0].code, 701u);
    EXPECT_EQ(t2.sent[0].input, Words({1}));
}

TEST_F(SmartLfCommandsTest, StatusQueriesDecodeTheirReplies) {
    RecordingTransport t1(1), t2(2);
    CSmartLFFunctionsV1 v1(&t1);
    CSmartLFFunctionsV2 v2(&t2);

    // Version 1: status, state and flags straight from the reply; loaded needs flag bits 0 and 1.
    t1.replies[133] = Words({99, 5, 2, 3});
    // The error starts at -1 so that the 0 below proves it was written; the 99 in the first reply
    // word must not be passed on as an error.
    std::int32_t error = -1, status = 0, state = 0, flags = 0;
    EXPECT_TRUE(v1.GetScannerStatus(&error, &status, &state, &flags));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(flags, 3);
    std::uint8_t loaded = 9, ready = 9;
    EXPECT_TRUE(v1.CheckMediaLoaded(0, &loaded, &ready));
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(ready, 1);
    t1.replies[133] = Words({0, 0, 0, 7});
    // The flags still have bits 0 and 1 but also bit 2, and status and state are now 0; the
    // scanner must no longer count as ready.
    EXPECT_TRUE(v1.CheckMediaLoaded(0, &loaded, &ready));
    EXPECT_EQ(ready, 0);

    // Version 2: device flags bit 4 -> 1, bit 6 -> 4, bit 2 -> 8; word 2 bit 1 adds 4 to the flags.
    t2.replies[126] = Words({1, 16 | 64 | 4, 2});
    // The status call combines this buffer reply with the device reply above. The low bits give
    // the state, and bit 8 is reported as the error.
    t2.replies[113] = Words({100, 2 | 8});
    EXPECT_TRUE(v2.GetScannerStatus(&error, &status, &state, &flags));
    // 16, 64 and 4 are all set, so the status is 1 + 4 + 8 = 13.
    EXPECT_EQ(status, 13);
    EXPECT_EQ(flags, 5);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(error, 8);
    // Error bits 8 and 16 are both set and only 16 is reported, so it takes precedence.
    t2.replies[113] = Words({0, 1 | 16 | 8});
    EXPECT_TRUE(v2.GetScannerStatus(&error, &status, &state, &flags));
    EXPECT_EQ(state, 1);
    EXPECT_EQ(error, 16);
    // A buffer reply of the count alone leaves the flags at 2 (data coming).
    t2.replies[113] = Words({50});
    std::uint32_t available = 0, bufferFlags = 0;
    EXPECT_TRUE(v2.GetBufferStatus(&available, &bufferFlags));
    EXPECT_EQ(available, 50u);
    EXPECT_EQ(bufferFlags, 2u);
    t2.failing.insert(126);
    EXPECT_FALSE(v2.GetScannerStatus(&error, &status, &state, &flags));
    // The combined value is zero only if all four outputs are, so a failed query must clear what
    // the earlier calls left in them.
    EXPECT_EQ(error | status | state | flags, 0);
    // Later checks in this test need the device query to work again.
    t2.failing.clear();

    // Ready by model family: Ci models need word 0 bit 1 clear, GXp and SC42 models need it set.
    struct ReadyCase {
        int model;
        // Bit 0 of word0 alone decides loaded. Ready needs bit 0 of word2 as well as the family's
        // rule for bit 1 of word0, and does not depend on loaded: model 21 with word0 = 0 is ready
        // but not loaded. Model 10 belongs to neither family and stays not ready even with word2 =
        // 3.
        std::uint32_t word0, word2;
        bool loaded, ready;
    } cases[] = {{21, 1, 3, true, true},  {21, 3, 3, true, false}, {25, 3, 3, true, true}, {25, 1, 3, true, false},
                 {45, 3, 3, true, true},  {25, 3, 2, true, false}, {10, 3, 3, true, false}, {21, 0, 3, false, true}};
    for (const ReadyCase& c : cases) {
        t2.replies[126] = Words({c.word0, 0, c.word2});
        EXPECT_TRUE(v2.CheckMediaLoaded(c.model, &loaded, &ready));
        EXPECT_EQ(loaded != 0, c.loaded) << c.model << " " << c.word0;
        EXPECT_EQ(ready != 0, c.ready) << c.model << " " << c.word0 << " " << c.word2;
    }

    // The same paper reply: width then length in version 1, length then width in version 2.
    t1.replies[137] = Words({0, 4800, 7200});
    t2.replies[137] = Words({0, 4800, 7200});
    std::int32_t w = 0, l = 0;
    EXPECT_TRUE(v1.GetPaperSize(1, &w, &l));
    EXPECT_EQ(w, 4800);
    EXPECT_EQ(l, 7200);
    EXPECT_TRUE(v2.GetPaperSize(1, &w, &l));
    EXPECT_EQ(w, 7200);
    EXPECT_EQ(l, 4800);
    // In version 2's order this is a length of 4800 and a width of 0; a zero dimension makes the
    // query fail.
    t2.replies[137] = Words({0, 4800, 0});
    EXPECT_FALSE(v2.GetPaperSize(1, &w, &l));

    // Version 2 info: model from bytes 4-7, firmware from bytes 12 and 13.
    std::vector<std::uint8_t> info(48, 0);
    PutLe32(info.data(), 77);
    PutLe32(info.data() + 4, 25);
    info[12] = 5;
    info[13] = 2;
    t2.replies[120] = info;
    // Filled in the order model, firmware, then the first word of the reply.
    std::int32_t block[3] = {};
    EXPECT_TRUE(v2.GetScannerInfo(block));
    EXPECT_EQ(block[0], 25);
    // With 5 in byte 12 and 2 in byte 13, the result matches 2 × 10000 + 5 × 100.
    EXPECT_EQ(block[1], 20500);
    EXPECT_EQ(block[2], 77);
    EXPECT_EQ(v2.GetOpticalResolution(), 1200);
    // Version 1 works out its resolution from the first word of this reply: 1 gives 400 and 8
    // gives 600.
    t1.replies[130] = Words({1, 2, 3});
    EXPECT_EQ(v1.GetOpticalResolution(), 400);
    t1.replies[130] = Words({8, 2, 3});
    EXPECT_EQ(v1.GetOpticalResolution(), 600);

    // Version 1 has no detected paper size: it says so on the transport and sends nothing.
    t1.sent.clear();
    EXPECT_FALSE(v1.GetDetectedPaperSize(&w, &l));
    EXPECT_EQ(t1.Unsupported, 1);
    EXPECT_TRUE(t1.sent.empty());
    // The leading word decides whether the size counts as detected: 2 is accepted, while 1 with
    // the same dimensions is refused.
    t2.replies[194] = Words({2, 4000, 6000});
    EXPECT_TRUE(v2.GetDetectedPaperSize(&w, &l));
    t2.replies[194] = Words({1, 4000, 6000});
    EXPECT_FALSE(v2.GetDetectedPaperSize(&w, &l));
    EXPECT_FALSE(v1.HasExtendedCommands(0));
    EXPECT_TRUE(v2.HasExtendedCommands(0));
    EXPECT_FALSE(v2.ReservedQuery(0));
}

TEST_F(SmartLfCommandsTest, ReadScanDataStopsAtTheEndOfThePage) {
    RecordingTransport t2(2);
    CSmartLFFunctionsV2 v2(&t2);
    std::vector<std::uint8_t> buffer(64);
    // A stale value, so that the 0 below shows the count is reset even when nothing is read.
    std::uint32_t got = 99;
    // Nothing available and the end flag set: the read must give up without sending the data
    // command.
    t2.replies[113] = Words({0, 1});
    EXPECT_FALSE(v2.ReadScanData(buffer.data(), 64, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(t2.sent.size(), 1u); // only the buffer query
    t2.replies[113] = Words({32, 2});
    // A request for no bytes is refused although the scanner has 32 waiting.
    EXPECT_FALSE(v2.ReadScanData(buffer.data(), 0, &got));
    t2.replies[150] = std::vector<std::uint8_t>(32, 7);
    EXPECT_TRUE(v2.ReadScanData(buffer.data(), 64, &got));
    EXPECT_EQ(got, 32u);
    // The request names the caller's full 64 bytes, not the 32 announced, so the count returned
    // has to come from the reply's length.
    EXPECT_EQ(t2.sent.back().input, Words({64, 1}));
    EXPECT_EQ(t2.sent.back().room, 64u);
}

TEST_F(SmartLfCommandsTest, ToneCurveUploadCarriesItsCrc) {
    // The standard check value of CRC-32/BZIP2.
    const char* check = "123456789";
    EXPECT_EQ(ToneTableCrc(reinterpret_cast<const std::uint8_t*>(check), 9), 0xFC891918u);

    RecordingTransport t2(2);
    CSmartLFFunctionsV2 v2(&t2);
    EXPECT_FALSE(v2.SetBrightness(10, 5, 255, 2.0f)); // no window yet: no colour mode
    EXPECT_TRUE(t2.sent.empty());
    ASSERT_TRUE(v2.SetWindow(1000, 1000, 200, 0));
    EXPECT_TRUE(v2.SetBrightness(10, 5, 255, 2.0f));
    ASSERT_EQ(t2.sent.back().code, 190u);
    const std::vector<std::uint8_t>& b = t2.sent.back().input;
    // Three tables of 4096 entries and four CRC bytes.
    ASSERT_EQ(b.size(), 12292u);
    for (int i = 0; i < 4096; ++i) {
        long expected = 0;
        // Entries up to 80, which is 16 × the black point 5, are 0. Above that the curve starts
        // from brightness 10 and rises with exponent 1 / gamma = 0.5 over the remaining 4016
        // steps: entry 81 is 10 + floor(4.02 + 0.5) = 14, and the last entry would be 265 but is
        // capped at 255.
        if (i > 80) expected = std::min(255L, 10 + long(std::floor(255.0f / std::pow(4016.0f, 0.5f) *
                                                                       std::pow(float(i - 80), 0.5f) + 0.5f)));
        ASSERT_EQ(b[size_t(i)], expected) << i;
        // The three channels carry the same curve.
        ASSERT_EQ(b[size_t(i) + 4096], b[size_t(i)]);
        ASSERT_EQ(b[size_t(i) + 8192], b[size_t(i)]);
    }
    // The CRC covers the tables only and is stored highest byte first, unlike the little-endian
    // words of the other commands.
    const std::uint32_t crc = ToneTableCrc(b.data(), 12288);
    EXPECT_EQ(b[12288], crc >> 24);
    EXPECT_EQ(b[12291], crc & 0xFF);

    // Grey and black-and-white send one channel; the modes without a table send nothing.
    ASSERT_TRUE(v2.SetWindow(1000, 1000, 200, 1));
    EXPECT_TRUE(v2.SetBrightness(10, 5, 255, 2.0f));
    EXPECT_EQ(t2.sent.back().code, 191u);
    // One table of 4096 entries plus the CRC.
    EXPECT_EQ(t2.sent.back().input.size(), 4100u);
    ASSERT_TRUE(v2.SetWindow(1000, 1000, 200, 8));
    const size_t before = t2.sent.size();
    // Having no table for the mode counts as success, not as a refusal.
    EXPECT_TRUE(v2.SetBrightness(10, 5, 255, 2.0f));
    EXPECT_EQ(t2.sent.size(), before);
    // Refused curves.
    EXPECT_FALSE(v2.SetBrightness(10, 200, 100, 2.0f));
    EXPECT_FALSE(v2.SetBrightness(10, 5, 255, 0.5f));
    EXPECT_FALSE(v2.SetBrightness(10, 5, 255, 3.5f));
    // Version 1 sends its four values with gamma as single-precision bits.
    RecordingTransport t1(1);
    CSmartLFFunctionsV1 v1(&t1);
    EXPECT_TRUE(v1.SetBrightness(10, 5, 255, 2.0f));
    EXPECT_EQ(t1.sent[0].code, 131u);
    // 0x40000000 is the single-precision bit pattern of 2.0.
    EXPECT_EQ(t1.sent[0].input, Words({10, 5, 255, 0x40000000u}));
}

TEST_F(SmartLfCommandsTest, WaitUntilReadyIsBounded) {
    RecordingTransport t1(1), t2(2);
    CSmartLFFunctionsV1 v1(&t1);
    CSmartLFFunctionsV2 v2(&t2);
    int asked = 0;
    // Answers not ready twice and ready on the third call, so the wait must stop right there.
    t1.replyHook = [&](std::uint32_t) { return Words({++asked >= 3 ? 1u : 0u}); };
    EXPECT_TRUE(v1.WaitUntilReady());
    EXPECT_EQ(asked, 3);
    // A scanner that is never ready no longer holds the program for ever.
    t1.replyHook = [](std::uint32_t) { return Words({0}); };
    const std::uint64_t start = platform::system::GetTickCount64();
    EXPECT_FALSE(v1.WaitUntilReady());
    // The wait must use its whole time limit, but may overrun it by no more than half a second.
    EXPECT_GE(platform::system::GetTickCount64() - start, std::uint64_t(LinkLimits().ReadyTimeoutMs));
    EXPECT_LE(platform::system::GetTickCount64() - start, std::uint64_t(LinkLimits().ReadyTimeoutMs) + 500);
    // Version 2 gives up after 101 polls of a busy scanner.
    t2.replies[126] = Words({0, 0, 2});
    EXPECT_FALSE(v2.WaitUntilReady());
    EXPECT_EQ(t2.sent.size(), 101u);
    t2.replies[126] = Words({0, 0, 3});
    EXPECT_TRUE(v2.WaitUntilReady());
}

// ---- the session ----------------------------------------------------------------------------

class SessionTest : public SmartLfCommandsTest {};

TEST_F(SessionTest, ChannelOrderAndCommandSetByVersion) {
    std::vector<ScannerChannel> tried;
    // Indexed by channel and captured by reference, so changing an entry later affects the
    // transports created after that.
    int versionOf[4] = {0, 0, 0, 0};
    RecordingTransport* last = nullptr;
    SetTransportFactory([&](ScannerChannel c) -> std::unique_ptr<IScannerCommand> {
        tried.push_back(c);
        auto t = std::make_unique<RecordingTransport>(versionOf[int(c)]);
        // Version 0 stands for a channel that cannot be opened, except Still Image, which opens
        // whatever its version.
        t->opens = versionOf[int(c)] != 0 || c == ScannerChannel::StillImage;
        // The first word of this reply becomes the session's ModelCode in version 1.
        t->replies[130] = Words({6, 0, 0});
        last = t.get();
        return t;
    });
    // No address: the network is not tried. Still Image opens with version 3: no command set, so
    // the next channel is tried.
    versionOf[int(ScannerChannel::StillImage)] = 3;
    versionOf[int(ScannerChannel::Usb)] = 1;
    ScannerSession s;
    EXPECT_TRUE(s.OpenScannerSession());
    // The search ends at the first channel that both opens and has a version with a command set.
    EXPECT_EQ(tried, (std::vector<ScannerChannel>{ScannerChannel::Wia, ScannerChannel::StillImage, ScannerChannel::Usb}));
    EXPECT_TRUE(dynamic_cast<CSmartLFFunctionsV1*>(s.Commands()) != nullptr);
    EXPECT_EQ(s.ModelCode, 6);
    // With an address the network comes first.
    tried.clear();
    versionOf[int(ScannerChannel::Network)] = 2;
    ScannerSession n;
    EXPECT_TRUE(n.SetScannerConnection("127.0.0.1", "1", "2"));
    EXPECT_TRUE(n.OpenScannerSession());
    // A usable network transport ends the search, so no local channel is created.
    EXPECT_EQ(tried, std::vector<ScannerChannel>{ScannerChannel::Network});
    EXPECT_TRUE(dynamic_cast<CSmartLFFunctionsV2*>(n.Commands()) != nullptr);
    // A null text clears all three: the network is skipped again.
    EXPECT_FALSE(n.SetScannerConnection("127.0.0.1", nullptr, "2"));
    tried.clear();
    EXPECT_TRUE(n.OpenScannerSession());
    EXPECT_EQ(tried.front(), ScannerChannel::Wia);
    (void)last;
}

TEST_F(SessionTest, WindowChecksComeBeforeTheScannerIsAsked) {
    ScannerSession closed;
    EXPECT_FALSE(closed.StartScan());
    // Taking the error also clears it, which the second call shows by returning 0.
    EXPECT_EQ(closed.TakeScannerError(), ScannerNotFound);
    EXPECT_EQ(closed.TakeScannerError(), 0);

    // Borrowed from the session, which owns the transport, so it is valid only while that session
    // lives. USB is the one channel that opens here, so it is the last created and the one in use.
    RecordingTransport* t = nullptr;
    // Read by the factory when a transport is created, so it has to be set before the session
    // opens.
    int model = 0;
    SetTransportFactory([&](ScannerChannel c) -> std::unique_ptr<IScannerCommand> {
        auto r = std::make_unique<RecordingTransport>(c == ScannerChannel::Usb ? 1 : 0);
        r->opens = c == ScannerChannel::Usb;
        r->replies[130] = Words({std::uint32_t(model), 0, 0});
        t = r.get();
        return r;
    });
    struct Case {
        // An error of 0 marks a window that must be accepted. The rows sit on or near the limits:
        // 512 × 600 is the smallest size, and when width and length are both short the length is
        // reported. The resolution limits depend on the model: 50 dpi passes for model 0, while 90
        // is too low for model 6, whose range reaches 9600.
        int model, width, length, dpi, error;
    } cases[] = {
        {0, 511, 599, 200, ScanLengthTooShort}, {0, 511, 600, 200, ScanWidthTooShort},
        {0, 512, 600, 2400, 0},                 {0, 512, 600, 2401, ResolutionTooHigh},
        {0, 512, 600, 40, ResolutionTooSmall},  {0, 512, 600, 50, 0},
        {6, 512, 600, 90, ResolutionTooSmall},  {6, 512, 600, 9600, 0},
        {4, 512, 600, 3601, ResolutionTooHigh}, {45, 512, 600, 9601, ResolutionTooHigh},
    };
    for (const Case& c : cases) {
        model = c.model;
        ScannerSession s;
        ASSERT_TRUE(s.OpenScannerSession());
        ASSERT_EQ(s.ModelCode, c.model);
        const size_t before = t->sent.size();
        EXPECT_EQ(s.SetWindow(c.width, c.length, c.dpi, 1), c.error == 0) << c.width << " " << c.length << " " << c.dpi;
        EXPECT_EQ(s.TakeScannerError(), c.error) << c.model << " " << c.dpi;
        // An accepted window sends exactly one command; a rejected one never reaches the scanner.
        EXPECT_EQ(t->sent.size(), before + (c.error == 0 ? 1 : 0));
    }
    // A refused command maps to its own code; the paper units come even when the query fails.
    model = 1;
    ScannerSession s;
    ASSERT_TRUE(s.OpenScannerSession());
    // Set only after opening, because opening itself needs the reply to 130.
    t->failing = {100, 104, 101, 103, 136, 132, 137, 150, 133, 130, 131};
    EXPECT_FALSE(s.SetWindow(1000, 1000, 200, 1));
    EXPECT_EQ(s.TakeScannerError(), SetWindowFailed);
    // The line size is worked out even though the scanner refused the window: 1000 pixels of scan
    // type 1 take 1000 bytes.
    EXPECT_EQ(s.BytesPerLine, 1000);
    std::int32_t w = 0, l = 0;
    int units = 0;
    EXPECT_FALSE(s.GetPaperSize(1, &w, &l, &units));
    EXPECT_EQ(units, 100);
    EXPECT_EQ(s.TakeScannerError(), GetPaperSizeFailed);
    // Pairs a session call with the error it must leave. The calls capture s by reference and run
    // in the loop below, where the error is taken after each one so that none carries over.
    struct Refusal {
        std::function<bool()> call;
        int error;
    } refusals[] = {
        {[&] { return s.StartScan(); }, StartScanFailed},
        {[&] { return s.StopScan(); }, StopScanFailed},
        {[&] { return s.SetScanSpeed(2); }, ScanSpeedFailed},
        {[&] { return s.SetPaperEndCondition(1); }, SetPaperEndFailed},
        {[&] { return s.SetThreshold(0, 0, 0, 64); }, SetThresholdFailed},
        {[&] {
             std::int32_t a, b, c, d;
             return s.GetScannerStatus(&a, &b, &c, &d);
         },
         GetScannerStatusFailed},
        {[&] {
             std::int32_t info[3];
             return s.GetScannerInfo(info);
         },
         GetScannerInfoFailed},
        {[&] { return s.SetBrightness(10, 5, 255, 2.0f); }, SetBrightnessFailed},
        {[&] {
             std::uint8_t buffer[8];
             std::uint32_t got = 0;
             return s.ReadScanData(buffer, 8, &got);
         },
         ReadDataFailed},
    };
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(r.call());
        EXPECT_EQ(s.TakeScannerError(), r.error);
    }
    // Limits and capabilities by model.
    EXPECT_EQ(PaperUnitsPerInch(2), 100);
    EXPECT_EQ(PaperUnitsPerInch(3), 600);
    EXPECT_EQ(MaxResolution(18), 2400);
    EXPECT_EQ(MaxResolution(38), 2400);
    // Asked before this test assigns a current session; mono scanning is then reported as
    // supported.
    EXPECT_TRUE(SupportsMonoScan());
    CurrentScannerSession = std::make_unique<ScannerSession>();
    // The capability functions look only at the current session's model, so setting the code is
    // enough and no scanner is opened.
    CurrentScannerSession->ModelCode = 41;
    EXPECT_FALSE(SupportsMonoScan());
    EXPECT_FALSE(SupportsSrgbScan());
    CurrentScannerSession->ModelCode = 45;
    EXPECT_TRUE(SupportsMonoScan());
    EXPECT_FALSE(SupportsSrgbScan());
    CurrentScannerSession->ModelCode = 39;
    EXPECT_TRUE(SupportsSrgbScan());
    // The session is global, so it is released here to keep model 39 from reaching later tests.
    CurrentScannerSession.reset();
}

TEST_F(SessionTest, ModelNamesAndTheWindowsOnlyChannels) {
    // Text after the known name does not prevent a match. The first flag admits the GXp entry and
    // the second the SC42 entry; without its flag each is treated as unknown, while the ImagePRO
    // Gx entry needs neither.
    const ScannerModelName* m = FindScannerModel("SmartLFGXp Scanner extra", true, false);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->commandBase, 600);
    EXPECT_EQ(m->commandSetVersion, 2);
    EXPECT_EQ(FindScannerModel("SmartLFGXp Scanner extra", false, false), nullptr);
    EXPECT_EQ(FindScannerModel("SmartLFSC42 Scanner", false, false), nullptr);
    EXPECT_NE(FindScannerModel("SmartLFSC42 Scanner", false, true), nullptr);
    EXPECT_EQ(FindScannerModel("ImagePRO Gx Scanner", false, false)->commandBase, 400);

    CWIACommand wia;
    EXPECT_FALSE(wia.Open());
    EXPECT_EQ(wia.LastError, WiaManagerFailed);
    CCommandSTI sti;
    EXPECT_FALSE(sti.Open());
    std::uint8_t byte = 0;
    std::uint32_t size = 0;
    // A channel that failed to open must refuse commands too, as the USB check below also expects.
    EXPECT_FALSE(sti.SendCommand(1, &byte, 1, &byte, 1, &size));
    // No SmartLF scanner is on this machine's USB.
    CCommandUSB usb;
    EXPECT_FALSE(usb.Open());
    EXPECT_FALSE(usb.SendCommand(1, &byte, 1, &byte, 1, &size));

    // The network channel refuses texts that are not an address and ports.
    struct Connection {
        // The rows cover an empty address, a host name, an octet over 255, ports 0 and 65536, a
        // port with a letter, an octet with a leading zero and an address of three parts.
        const char *address, *command, *data;
    } refused[] = {{"", "17236", "17237"},          {"host.example", "17236", "17237"}, {"10.0.0.256", "17236", "17237"},
                   {"10.0.0.1", "0", "17237"},      {"10.0.0.1", "17236", "65536"},     {"10.0.0.1", "17a", "17237"},
                   {"010.0.0.1", "17236", "17237"}, {"10.0.0", "17236", "17237"}};
    for (const Connection& c : refused) {
        CCommandTCIP tcp;
        // Storing the texts succeeds whatever they contain; it is Open that judges them.
        EXPECT_TRUE(tcp.SetConnection(c.address, c.command, c.data));
        EXPECT_FALSE(tcp.Open()) << c.address << ":" << c.command << ":" << c.data;
    }
    CCommandTCIP tcp;
    EXPECT_TRUE(tcp.SetConnection("192.168.100.200.1234567", "1234567", "17237"));
    // The address is cut to 16 characters, here just after the fourth dot.
    EXPECT_EQ(tcp.Address(), "192.168.100.200.");
    // One null text makes the call fail and empties the address kept from the call before, so the
    // Open that follows has nothing to connect to.
    EXPECT_FALSE(tcp.SetConnection("10.0.0.1", "17236", nullptr));
    EXPECT_EQ(tcp.Address(), "");
    EXPECT_FALSE(tcp.Open());
}

} // namespace
} // namespace scanning
