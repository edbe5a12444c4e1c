// Nets: forward pass, winner rule, random generator, creation, net files and the recognition slots.
#include "core/settings/state.h"
#include "platform/ui/message_box.h"
#include "recognition/nets/net_files.h"
#include "recognition/nets/neural_net.h"
#include "recognition/nets/state.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace {

using morvanta::test::ReadFileBytes;
using morvanta::test::TempDir;
using morvanta::test::WriteFileBytes;
using ::testing::HasSubstr;

// Exercises neural nets from a single forward pass up to the loading of recognition nets by file
// name. The tests build nets by hand or through MakeNet, push them through the encoder, the file
// functions or the slot loader, and compare the result with the original net by value. Error
// reporting is checked through the message box log, which Captions flattens into strings. That
// log, ApplicationDefaults, Nets and the random generator are shared state outside the fixture, so
// a test that counts messages relies on the log being empty when it starts or clears it first.
class NetsTest : public morvanta::test::CleanStateTest {};

// Characters are filled in before creation because CreateNeuralNetSeeded leaves them alone. Nodes
// count from 1, so node 1 gets 'A' and node 7 gets 'G'. At 128 outputs the last value is 65 + 127
// = 192, which still fits in a byte.
std::unique_ptr<NeuralNet> MakeNet(int in, int hidden, int out, uint32_t seed) {
    auto net = std::make_unique<NeuralNet>();
    for (int k = 1; k <= out; ++k) net->OutputChars[k] = static_cast<uint8_t>('A' + k - 1);
    CreateNeuralNetSeeded(*net, in, hidden, out, seed);
    return net;
}

// Joins each logged box as "caption: text", so one string comparison covers both parts and the
// order of the boxes.
std::vector<std::string> Captions() {
    std::vector<std::string> out;
    for (const auto& box : platform::ui::MessageBoxLog()) out.push_back(box.caption + ": " + box.text);
    return out;
}

TEST_F(NetsTest, ForwardPassMatchesHandComputedLogistics) {
    NeuralNet net;
    net.NumInput = 2;
    net.NumHidden = 2;
    net.NumOutput = 2;
    net.Hidden[1] = {};
    net.Hidden[1].WeightCount = 2;
    net.Hidden[1].Weights[1] = 1.5;
    net.Hidden[1].Weights[2] = -0.5;
    net.Hidden[1].Bias = 0.25;
    net.Hidden[2].WeightCount = 2;
    net.Hidden[2].Weights[1] = 0.0;
    net.Hidden[2].Weights[2] = 2.0;
    net.Hidden[2].Bias = -1.0;
    net.Output[1].WeightCount = 2;
    net.Output[1].Weights[1] = 3.0;
    net.Output[1].Weights[2] = -1.0;
    net.Output[1].Bias = 0.5;
    net.Output[2].WeightCount = 0; // reads nothing: s = 0
    net.Output[2].Bias = 1.0;
    net.Input[1] = 1;
    net.Input[2] = 1;
    RunNeuralNet(net);
    // The bias is subtracted from the weighted sum: activation = 1 / (1 + exp(bias - s)). For the
    // first hidden node s = 1.5 - 0.5 = 1.0, giving 1 / (1 + exp(-0.75)), about 0.679.
    const double h1 = 1 / (1 + std::exp(0.25 - 1.0));
    const double h2 = 1 / (1 + std::exp(-1.0 - 2.0));
    EXPECT_DOUBLE_EQ(net.Hidden[1].Activation, h1);
    EXPECT_DOUBLE_EQ(net.Hidden[2].Activation, h2);
    // The output layer reads the hidden activations, not the inputs: s = 3 * 0.679 - 0.953, about
    // 1.085, and with bias 0.5 the activation is about 0.642.
    EXPECT_DOUBLE_EQ(net.Output[1].Activation, 1 / (1 + std::exp(0.5 - (3.0 * h1 - h2))));
    EXPECT_DOUBLE_EQ(net.Output[2].Activation, 1 / (1 + std::exp(1.0)));
}

TEST_F(NetsTest, WinnerIsFirstStrictlyGreatestAboveZero) {
    struct Case {
        std::vector<double> activations;
        int winner;
    };
    // In the first case 0.7 occurs twice and the earlier node, 2, wins because an equal value does
    // not replace it. With only zeros nothing exceeds the starting value, so the winner is 0,
    // meaning none.
    const Case cases[] = {{{0.2, 0.7, 0.7, 0.1}, 2}, {{0.0, 0.0}, 0}, {{0.9}, 1}, {{0.1, 0.1, 0.3}, 3}};
    for (const Case& c : cases) {
        auto net = std::make_unique<NeuralNet>();
        net->NumOutput = static_cast<int16_t>(c.activations.size());
        // The vector counts from 0 and the output nodes from 1, hence the + 1 here and the - 1
        // when the winner is looked up below.
        for (size_t k = 0; k < c.activations.size(); ++k) net->Output[k + 1].Activation = c.activations[k];
        // A start value no case expects, so the check below also proves that best is written, as
        // 0.0, when there is no winner.
        double best = -1;
        EXPECT_EQ(NetWinner(*net, &best), c.winner);
        EXPECT_DOUBLE_EQ(best, c.winner ? c.activations[c.winner - 1] : 0.0);
    }
}

TEST_F(NetsTest, RandomUnitRepeatsForASeedAndReachesBothEnds) {
    SeedNetRandom(77);
    std::vector<double> first;
    for (int i = 0; i < 5; ++i) first.push_back(RandomUnit());
    SeedNetRandom(77);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(RandomUnit(), first[i]);
    bool sawZero = false, sawOne = false;
    // The range is closed at both ends, so exactly 0.0 and exactly 1.0 must each turn up. The loop
    // stops once both have been seen; the limit only bounds a failing run.
    for (int i = 0; i < 4'000'000 && !(sawZero && sawOne); ++i) {
        const double u = RandomUnit();
        ASSERT_GE(u, 0.0);
        ASSERT_LE(u, 1.0);
        sawZero |= u == 0.0;
        sawOne |= u == 1.0;
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawOne);
}

TEST_F(NetsTest, CreatedNetIsConsistentSmallAndSeedReproducible) {
    auto a = MakeNet(192, 20, 7, 5);
    auto b = MakeNet(192, 20, 7, 5);
    EXPECT_TRUE(*a == *b);
    EXPECT_TRUE(IsNetConsistent(*a));
    EXPECT_EQ(a->OutputChars[0], 0);
    EXPECT_EQ(a->OutputChars[7], 'G'); // the caller's characters stay
    // Weights on both sides of 0 within 1/sqrt(inputs); biases from 0 to 0.001.
    int negative = 0;
    for (int j = 1; j <= 20; ++j) {
        for (int i = 1; i <= 192; ++i) {
            // The bound follows the number of inputs a node reads: about 0.072 for the 192 inputs
            // here and about 0.224 for the 20 hidden nodes read by the output layer.
            ASSERT_LE(std::abs(a->Hidden[j].Weights[i]), 1 / std::sqrt(192.0));
            negative += a->Hidden[j].Weights[i] < 0;
        }
        EXPECT_GE(a->Hidden[j].Bias, 0.0);
        EXPECT_LE(a->Hidden[j].Bias, 0.001);
    }
    // Of the 3840 hidden weights more than 1280 and fewer than 2560 must be negative, which
    // catches a generator that favours one sign without demanding an exact half.
    EXPECT_GT(negative, 20 * 192 / 3);
    EXPECT_LT(negative, 20 * 192 * 2 / 3);
    for (int k = 1; k <= 7; ++k)
        for (int j = 1; j <= 20; ++j) ASSERT_LE(std::abs(a->Output[k].Weights[j]), 1 / std::sqrt(20.0));
    // Same shape and characters, only the seed differs, so the inequality has to come from the
    // random values.
    auto c = MakeNet(192, 20, 7, 6);
    EXPECT_FALSE(*a == *c);
}

TEST_F(NetsTest, FileRoundTripIsBitIdentical) {
    TempDir dir;
    struct Case {
        int in, hidden, out;
    };
    // The first shape sits at the input and hidden limits, since 193 and 257 are refused in the
    // damaged-file test; the others cover a single output and a small net with odd counts.
    for (const Case& c : {Case{192, 256, 128}, Case{192, 8, 1}, Case{7, 3, 5}}) {
        auto net = MakeNet(c.in, c.hidden, c.out, 11);
        net->Output[1].Weights[1] = -1234.5e-300; // a denormal-range value survives too
        const std::string path = dir / "round.net";
        ASSERT_EQ(SaveNeuralNet(path, *net), 1);
        const auto bytes = ReadFileBytes(path);
        EXPECT_EQ(bytes.size(), NetFileSize(c.in, c.hidden, c.out));
        auto back = std::make_unique<NeuralNet>();
        ASSERT_EQ(LoadNeuralNet(path, *back), 1);
        EXPECT_TRUE(*back == *net) << c.in << " " << c.hidden << " " << c.out;
        // Saving the loaded net again must give the same bytes, so the encoding depends on nothing
        // but the net's contents.
        ASSERT_EQ(SaveNeuralNet(dir / "again.net", *back), 1);
        EXPECT_EQ(ReadFileBytes(dir / "again.net"), bytes);
    }
    EXPECT_THAT(Captions(), ::testing::IsEmpty());
}

TEST_F(NetsTest, NegativeLeadingFieldLoadsLikeTheFileWithoutIt) {
    TempDir dir;
    auto net = MakeNet(12, 9, 4, 3);
    auto bytes = EncodeNeuralNet(*net);
    // The bytes are low byte first, so fe ff reads as 0xfffe, or -2. All later fields move back by
    // two bytes, and the reader must take the next one, 12, as the input count.
    bytes.insert(bytes.begin(), {0xfe, 0xff}); // int16 -2
    WriteFileBytes(dir / "lead.net", bytes);
    auto back = std::make_unique<NeuralNet>();
    ASSERT_EQ(LoadNeuralNet(dir / "lead.net", *back), 1);
    EXPECT_TRUE(*back == *net);
}

TEST_F(NetsTest, DamagedFilesAreRefusedWholeAndLeaveTheNetAsItWas) {
    TempDir dir;
    auto good = MakeNet(10, 4, 3, 9);
    const auto image = EncodeNeuralNet(*good);
    // Takes the image by value, so each case damages its own copy. The low byte goes first: 300 is
    // stored as 2c 01.
    auto setI16 = [](std::vector<uint8_t> b, size_t at, int v) {
        b[at] = static_cast<uint8_t>(v & 0xff);
        b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xff);
        return b;
    };
    // Three 16-bit counts take 6 bytes and the 3 output characters one byte each, so the first
    // hidden node starts at offset 9 with its own 16-bit weight count.
    const size_t firstNode = 6 + 3;
    std::vector<uint8_t> nanWeight = image;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Skips the node's 2-byte count and overwrites its first weight, bytes 11 to 18 of the image.
    std::memcpy(&nanWeight[firstNode + 2], &nan, 8);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"hidden 257", setI16(image, 2, 257), "Error in %P\nNumInput = 10\nNumHidden = 257\nNumOutput = 3"},
        {"output 0", setI16(image, 4, 0), "Error in %P\nNumInput = 10\nNumHidden = 4\nNumOutput = 0"},
        {"input 193", setI16(image, 0, 193), "Error in %P\nNumInput = 193\nNumHidden = 4\nNumOutput = 3"},
        {"empty", {}, "damaged"},
        {"header only", std::vector<uint8_t>(image.begin(), image.begin() + 6), "damaged"},
        {"ends in a node", std::vector<uint8_t>(image.begin(), image.end() - 1), "damaged"},
        {"extra byte", [&] { auto b = image; b.push_back(0); return b; }(), "damaged"},
        {"node too long", setI16(image, firstNode, 11), "damaged"},
        {"node over capacity", setI16(image, firstNode, 300), "damaged"},
        {"NaN weight", nanWeight, "damaged"},
    };
    for (const Case& c : cases) {
        const std::string path = dir / "bad.net";
        WriteFileBytes(path, c.bytes);
        // The target has another shape (192, 8, 2) than the files (10, 4, 3), so even a header
        // copied in before the refusal would show up against the saved copy.
        auto net = MakeNet(192, 8, 2, 1);
        auto before = std::make_unique<NeuralNet>(*net);
        // Emptied for each case, so that the count of one below belongs to this load alone.
        platform::ui::ClearMessageBoxLog();
        EXPECT_EQ(LoadNeuralNet(path, *net), 0) << c.name;
        EXPECT_TRUE(*net == *before) << c.name;
        ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u) << c.name;
        EXPECT_EQ(platform::ui::MessageBoxLog()[0].caption, "Net File Error");
        std::string want = c.message;
        // The count errors name the file, whose path is known only at run time; the "damaged"
        // texts hold no placeholder and are searched for as they are.
        if (auto at = want.find("%P"); at != std::string::npos) want.replace(at, 2, path);
        EXPECT_THAT(platform::ui::MessageBoxLog()[0].text, HasSubstr(want)) << c.name;
    }
}

TEST_F(NetsTest, MissingFileIsReportedAsNotOpened) {
    TempDir dir;
    auto net = MakeNet(192, 8, 1, 1);
    EXPECT_EQ(LoadNeuralNet(dir / "none.net", *net), 0);
    EXPECT_THAT(Captions(), ::testing::ElementsAre("Net File Error: " + (dir / "none.net") + "\nhas not been opened"));
}

TEST_F(NetsTest, FailedSaveLeavesTheOldFileUntouched) {
    TempDir dir;
    const std::string path = dir / "keep.net";
    auto net = MakeNet(12, 4, 2, 2);
    ASSERT_EQ(SaveNeuralNet(path, *net), 1);
    const auto before = ReadFileBytes(path);
    // Another seed gives other weights, so the old file's bytes would change if any of this net
    // were written over it.
    auto broken = MakeNet(12, 4, 2, 3);
    // The net has 12 inputs, so a hidden node that claims 5 weights does not match its layer.
    broken->Hidden[2].WeightCount = 5; // not a net the reader would take back
    EXPECT_EQ(SaveNeuralNet(path, *broken), 0);
    EXPECT_EQ(ReadFileBytes(path), before);
    // Here the net is sound and the path is at fault: the save must fail without creating the
    // folder. Each of the two failures leaves one message.
    EXPECT_EQ(SaveNeuralNet(dir / "no such folder/x.net", *net), 0);
    EXPECT_EQ(Captions().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir / "no such folder"));
}

TEST_F(NetsTest, RecognitionSlotsLoadOnceAndAMissingUserNetSwitchesItOff) {
    TempDir dir;
    auto net = MakeNet(192, 8, 3, 4);
    ASSERT_EQ(SaveNeuralNet(dir / "std.net", *net), 1);
    ApplicationDefaults.StandardNetFile1 = dir / "std.net";
    ApplicationDefaults.StandardNetFile2 = dir / "std.net";
    // Never saved, so the user net fails to load while both standard slots succeed from the same
    // file.
    ApplicationDefaults.UserNetFile = dir / "User.net";
    int useStandard = 1, useUser = 1;
    // The flags are in-out: the missing user net is reported and useUser is cleared, but the call
    // still returns 0 because the standard nets can do the work.
    EXPECT_EQ(EnsureOcrNetsLoaded(useStandard, useUser), 0);
    EXPECT_EQ(Nets.StandardNetsLoaded, 1);
    EXPECT_TRUE(StandardNet1() == *net);
    EXPECT_TRUE(StandardNet2() == *net);
    EXPECT_EQ(useUser, 0);
    EXPECT_EQ(Nets.UserNetLoaded, 0);
    EXPECT_EQ(Captions().size(), 1u);

    // Loaded once: a removed file is not read again.
    std::filesystem::remove(dir / "std.net");
    platform::ui::ClearMessageBoxLog();
    useUser = 0;
    EXPECT_EQ(EnsureOcrNetsLoaded(useStandard, useUser), 0);
    EXPECT_THAT(Captions(), ::testing::IsEmpty());

    useStandard = 0;
    useUser = 1;
    // With the standard nets deselected nothing is left to recognise with, so the result is -1 and
    // a second message follows the loader's own, although the standard nets are still in memory.
    EXPECT_EQ(EnsureOcrNetsLoaded(useStandard, useUser), -1);
    EXPECT_THAT(Captions(), ::testing::ElementsAre(HasSubstr("has not been opened"),
                                                   "OCR Net File Error: No OCR Net File Loaded"));
}

TEST_F(NetsTest, RelativeNetNamesMissingHereComeFromTheInstalledData) {
    TempDir dir;
    auto net = MakeNet(192, 8, 2, 6);
    // Built from the temporary folder's own name so that the working directory is unlikely to hold
    // such a file; the assertion below makes sure, since a local file would hide the fallback.
    const std::string name = "shipped-net-" + dir.Path().filename().string() + ".net";
    ASSERT_EQ(SaveNeuralNet(dir / name, *net), 1);
    ASSERT_FALSE(std::filesystem::exists(name));
    // The test run's data folder comes back afterwards: the other tests read the staged data there.
    const char* keptData = std::getenv("MORVANTA_DATA_DIR");
    // Copied into a string because the pointer from getenv may no longer be valid after setenv
    // changes the variable.
    const std::string keptDataDir = keptData ? keptData : "";
    setenv("MORVANTA_DATA_DIR", dir.Path().c_str(), 1);
    ApplicationDefaults.StandardNetFile1 = name;
    ApplicationDefaults.StandardNetFile2 = name;
    int useStandard = 1, useUser = 0;
    // Kept and checked after the variable has been put back. The checks in between use EXPECT,
    // which carries on after a failure; an ASSERT there would leave the test early and skip the
    // restoring.
    const int result = EnsureOcrNetsLoaded(useStandard, useUser);
    EXPECT_EQ(ResolveRecognitionNetPath(name), dir / name);
    // An absolute path, and a relative name found in neither place, come back unchanged.
    EXPECT_EQ(ResolveRecognitionNetPath("/abs/none.net"), "/abs/none.net");
    EXPECT_EQ(ResolveRecognitionNetPath("none-anywhere.net"), "none-anywhere.net");
    setenv("MORVANTA_DATA_DIR", keptDataDir.c_str(), 1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Nets.StandardNetsLoaded, 1);
    EXPECT_TRUE(StandardNet1() == *net);
}

TEST_F(NetsTest, LoadNeuralNetKeywordSelectsTheUserNetAlone) {
    TempDir dir;
    auto net = MakeNet(192, 9, 2, 8);
    ASSERT_EQ(SaveNeuralNet(dir / "mine.net", *net), 1);
    int useStandard = 1, useUser = 0;
    // Pretends that a user net is already in memory. If this flag made the loader skip the newly
    // selected file, the comparison with UserNet() at the end would fail.
    Nets.UserNetLoaded = 1;
    SelectUserNetFile(dir / "mine.net", useStandard, useUser);
    EXPECT_EQ(useStandard, 0);
    EXPECT_EQ(useUser, 1);
    EXPECT_EQ(EnsureOcrNetsLoaded(useStandard, useUser), 0);
    EXPECT_EQ(Nets.UserNetLoaded, 1);
    EXPECT_TRUE(UserNet() == *net);
}

TEST_F(NetsTest, DetailsTextNumbersNodesAndBreaksEverySeventh) {
    auto one = MakeNet(192, 8, 1, 1);
    EXPECT_EQ(FormatNeuralNetDetails("a.net", *one),
              "a.net\n\nInput Nodes\t192\nHidden Nodes\t8\nOutput Nodes\t1\n\nOutput Node Character Assignments\n"
              "01 [ A ]\t");
    // Fifteen nodes cross two breaks: nodes 7 and 14 end in a line break, the others in a tab,
    // including the last.
    auto many = MakeNet(192, 8, 15, 1);
    // A node with no character assigned shows a blank in the brackets instead of putting a zero
    // byte into the text.
    many->OutputChars[3] = 0;
    const std::string text = FormatNeuralNetDetails("b.net", *many);
    EXPECT_THAT(text, HasSubstr("02 [ B ]\t03 [   ]\t04 [ D ]"));
    EXPECT_THAT(text, HasSubstr("07 [ G ]\n08 [ H ]\t09 [ I ]\t10 [ J ]"));
    EXPECT_THAT(text, HasSubstr("14 [ N ]\n15 [ O ]\t"));
    auto largest = MakeNet(192, 256, 128, 1);
    for (int k = 1; k <= 128; ++k) largest->OutputChars[k] = 'W';
    EXPECT_LT(FormatNeuralNetDetails("Untitled.net", *largest).size(), 3100u);
}

} // namespace
