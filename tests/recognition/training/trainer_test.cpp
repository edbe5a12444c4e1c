// Net training and the initialisation of a net from a training set.
#include "platform/ui/message_box.h"
#include "recognition/nets/net_files.h"
#include "recognition/nets/state.h"
#include "recognition/training/state.h"
#include "recognition/training/trainer.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using morvanta::test::ReadFileBytes;
using morvanta::test::TempDir;
using ::testing::HasSubstr;

// Checks the training loop and the building of a net from the characters of a training set. A toy
// set goes through InitialiseNetFromTrainingSet, which picks the output characters and the node
// counts, and then through TrainNeuralNet, which changes the net in place, counts tries and
// correct answers in the set's shapes and returns why it ended. Shapes, cells and nodes are
// counted from 1. Seeds are fixed so that runs can be repeated, and the Esc poller is global, so
// tear-down removes it: the one installed here refers to a local variable of its test.
class TrainerTest : public morvanta::test::CleanStateTest {
  protected:
    void TearDown() override {
        SetEscapeKeyPoller(nullptr);
        CleanStateTest::TearDown();
    }
};

// Four toy classes on the grid, each with a few shifted copies: a bar, a stripe, a box and a cross.
std::unique_ptr<TrainingSetRecords> ToySet() {
    // Gives 12 shapes, three for each class, in the order bar, stripe, box, cross. Other tests
    // rely on this: shape 1 is a bar, and the last shape is a cross until something is appended.
    auto set = std::make_unique<TrainingSetRecords>();
    for (int shift = 0; shift < 3; ++shift) {
        TrainingShape bar, stripe, box, cross;
        bar.Char = 'I';
        stripe.Char = '-';
        box.Char = 'O';
        cross.Char = 'X';
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 12; ++c) {
                // Cells run row by row from 1: row 0, column 0 is cell 1 and row 15, column 11 is
                // cell 192.
                const int n = 1 + r * 12 + c;
                // Shifts 0 and 2 give the same bar in columns 5 and 6, and shift 1 uses 6 and 7.
                // Column 6 is thus inked in each bar, which the test of a diverging net needs.
                bar.Cells[n] = (c == 5 + shift % 2 || c == 6 + shift % 2) ? 1 : 0;
                stripe.Cells[n] = (r == 7 + shift || r == 8 + shift) ? 1 : 0;
                box.Cells[n] = ((r == 1 + shift || r == 14) && c >= 1 && c <= 10) || ((c == 1 || c == 10) && r >= 1 + shift && r <= 14);
                // Scaling by 11 / 15 stretches the diagonal over 12 columns and 16 rows. Shift 2
                // moves one arm a column to the right; in row 15 that would be column 12, which is
                // off the grid and leaves no ink.
                cross.Cells[n] = (c == (r * 11) / 15 + (shift == 2) || c == 11 - (r * 11) / 15) ? 1 : 0;
            }
        for (auto* s : {&bar, &stripe, &box, &cross}) AppendTrainingShape(*set, *s);
    }
    return set;
}

// Percentage of the set's shapes that the net reads correctly, rounded down: 11 of 12 gives 91, so
// 100 means that none is wrong. A winner of 0 counts as a wrong answer. The set must not be empty,
// because its count is the divisor.
int Accuracy(NeuralNet& net, const TrainingSetRecords& set) {
    int right = 0;
    for (int i = 1; i <= set.Count; ++i) {
        for (int n = 1; n <= 192; ++n) net.Input[n] = set.Shapes[i].Cells[n];
        RunNeuralNet(net);
        const int w = NetWinner(net);
        right += (w > 0 && net.OutputChars[w] == set.Shapes[i].Char) ? 1 : 0;
    }
    return 100 * right / set.Count;
}

TEST_F(TrainerTest, TinyNetLearnsFourToyClassesCompletely) {
    auto set = ToySet();
    auto net = std::make_unique<NeuralNet>();
    ASSERT_TRUE(InitialiseNetFromTrainingSet(*net, *set, 3));
    EXPECT_EQ(net->NumOutput, 4);
    EXPECT_EQ(net->NumHidden, 8);
    TrainingOptions options;
    options.Seed = 12;
    const TrainingResult result = TrainNeuralNet(*net, *set, options);
    EXPECT_EQ(result.End, TrainingEnd::StopRule);
    EXPECT_GT(result.Percentage, 95);
    EXPECT_EQ(Accuracy(*net, *set), 100);
    // The stop rule needs the last shape answered right in more than 90 % of its tries.
    const TrainingShape& last = set->Shapes[set->Count];
    // The cast avoids an integer division, which would give 0 for any share below 1.
    EXPECT_GT(static_cast<double>(last.Correct) / last.Tries, 0.9);
    ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(platform::ui::MessageBoxLog()[0].caption, "Net Performance Data");
    EXPECT_THAT(platform::ui::MessageBoxLog()[0].text, ::testing::MatchesRegex(" *[0-9]+% correct in [0-9][0-9]:[0-9][0-9]:[0-9][0-9]"));
}

TEST_F(TrainerTest, SameSeedTrainsTheSameNet) {
    auto set = ToySet();
    auto a = std::make_unique<NeuralNet>();
    auto b = std::make_unique<NeuralNet>();
    ASSERT_TRUE(InitialiseNetFromTrainingSet(*a, *set, 3));
    *b = *a;
    // Both nets start from equal weights and share one set. The first run leaves its counts of
    // tries in the shapes, so equal results also show that these counts do not influence the
    // second run.
    TrainingOptions options;
    options.Seed = 99;
    options.StepLimit = 3000;
    options.ShowReport = false;
    TrainNeuralNet(*a, *set, options);
    TrainNeuralNet(*b, *set, options);
    EXPECT_TRUE(EncodeNeuralNet(*a) == EncodeNeuralNet(*b));
}

TEST_F(TrainerTest, EscEndsTheRunAndTheNetFileStaysAsItWas) {
    TempDir dir;
    auto set = ToySet();
    ASSERT_TRUE(InitialiseNetFromTrainingSet(TrainingNet(), *set, 5));
    ASSERT_EQ(SaveNeuralNet(dir / "old.net", TrainingNet()), 1);
    const auto before = ReadFileBytes(dir / "old.net");
    int polls = 0;
    // Answers true on the seventh poll only. Seven completed steps below mean that the key is
    // polled once per step.
    SetEscapeKeyPoller([&] { return ++polls == 7; });
    const TrainingResult result = TrainNeuralNet(TrainingNet(), *set);
    EXPECT_EQ(result.End, TrainingEnd::Cancelled);
    EXPECT_EQ(result.Steps, 7); // the step Esc came in still completes
    EXPECT_EQ(result.Percentage, 0);
    EXPECT_THAT(platform::ui::MessageBoxLog().back().text, HasSubstr("  0% correct in"));
    // Training works on the net in memory, and a cancelled run must not write it over the saved
    // file.
    EXPECT_EQ(ReadFileBytes(dir / "old.net"), before);
    EXPECT_EQ(Status.CounterText, "");
}

TEST_F(TrainerTest, StopRuleNeedsTheLastShapeEligible) {
    auto set = ToySet();
    auto net = std::make_unique<NeuralNet>();
    ASSERT_TRUE(InitialiseNetFromTrainingSet(*net, *set, 3));
    TrainingShape orphan = set->Shapes[1];
    orphan.Char = 'Q'; // no output node: never picked, so its tries stay 0
    AppendTrainingShape(*set, orphan);
    TrainingOptions options;
    // These are the seeds with which the plain toy set reaches the stop rule. Here the added shape
    // keeps the run going to its step limit, although the percentage is at least 96.
    options.Seed = 12;
    options.StepLimit = 20000;
    options.ShowReport = false;
    const TrainingResult result = TrainNeuralNet(*net, *set, options);
    EXPECT_EQ(result.End, TrainingEnd::StepLimit);
    EXPECT_EQ(result.Steps, 20000);
    EXPECT_EQ(set->Shapes[set->Count].Tries, 0);
    EXPECT_GE(result.Percentage, 96);
}

TEST_F(TrainerTest, NoEligibleShapeTrainsNothing) {
    auto set = ToySet();
    auto net = std::make_unique<NeuralNet>();
    // The net's single output stands for 'z', while the toy set holds only I, -, O and X, so there
    // is no shape that could be picked.
    net->OutputChars[1] = 'z';
    CreateNeuralNetSeeded(*net, 192, 8, 1, 1);
    const auto before = EncodeNeuralNet(*net);
    const TrainingResult result = TrainNeuralNet(*net, *set);
    EXPECT_EQ(result.End, TrainingEnd::NoShapes);
    EXPECT_EQ(EncodeNeuralNet(*net), before);
    // The report is not switched off here, yet the refusal is the only message: a run that never
    // starts gives no report.
    ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(platform::ui::MessageBoxLog()[0].text,
              "Training Set does not contain any shapes\ncontained in the Training Net");
}

TEST_F(TrainerTest, DivergingNetStopsWithAMessageAndKeepsTheLastGoodNet) {
    auto set = ToySet();
    auto net = std::make_unique<NeuralNet>();
    ASSERT_TRUE(InitialiseNetFromTrainingSet(*net, *set, 3));
    TrainingOptions options;
    options.Seed = 4;
    options.ShowReport = false;
    TrainingShape orphan = set->Shapes[1];
    orphan.Char = 'Q'; // keeps the stop rule from ending the run first
    AppendTrainingShape(*set, orphan);
    // After 2010 steps a hidden node is broken: two infinite weights on cells every bar sets.
    options.OnCheck = [&](int step, int) {
        if (step == 2010) {
            // The two cells lie in column 6 of rows 8 and 9. With both inputs at 1 the node adds
            // plus and minus infinity, which gives NaN and spreads to the outputs.
            net->Hidden[3].Weights[1 + 8 * 12 + 6] = std::numeric_limits<double>::infinity();
            net->Hidden[3].Weights[1 + 9 * 12 + 6] = -std::numeric_limits<double>::infinity();
        }
        return true;
    };
    auto atGoodCheck = std::make_unique<NeuralNet>();
    // Wraps the callback above to copy the net at step 2000, ten steps before it is broken. The
    // old callback is captured by value before the assignment; reached through options, the
    // wrapper would call itself without end.
    options.OnCheck = [&, inner = options.OnCheck](int step, int pct) {
        if (step == 2000) *atGoodCheck = *net;
        return inner(step, pct);
    };
    const TrainingResult result = TrainNeuralNet(*net, *set, options);
    EXPECT_EQ(result.End, TrainingEnd::Diverged);
    EXPECT_GE(result.Steps, 2009);
    EXPECT_LT(result.Steps, 2100);
    EXPECT_TRUE(IsNetConsistent(*net));
    for (int j = 1; j <= net->NumHidden; ++j)
        for (int i = 1; i <= 192; ++i) ASSERT_TRUE(std::isfinite(net->Hidden[j].Weights[i]));
    // The trainer has to hand back the net as it was at step 2000, so the steps after that check
    // are dropped together with the infinite weights.
    EXPECT_TRUE(EncodeNeuralNet(*net) == EncodeNeuralNet(*atGoodCheck));
    ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u);
    EXPECT_THAT(platform::ui::MessageBoxLog()[0].text, HasSubstr("no longer gives numbers"));
}

TEST_F(TrainerTest, AutoInitialisationTakesTheSetsCodesInOrder) {
    // The field first lists the expected output characters in node order, starting with node 1.
    struct Case {
        std::string chars;
        int outputs, hidden;
        std::string first;
    };
    std::string all;
    // Position i of this string holds code i + 1. Without '?', which is code 63, there are 254
    // codes for at most 128 outputs, so the net takes 1 to 62 and 64 to 129: 62 + 66 = 128. Code 0
    // is covered by the case before it, where it is left out just like '?'.
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    const Case cases[] = {
        {"9876543210", 10, 10, "0123456789"},
        {"cab", 3, 8, "abc"},
        {std::string("a?b") + '\0', 2, 8, "ab"},
        {all, 128, 254, all.substr(0, '?' - 1) + all.substr('?', 128 - ('?' - 1))},
    };
    for (const Case& c : cases) {
        auto set = std::make_unique<TrainingSetRecords>();
        for (char ch : c.chars) {
            TrainingShape s;
            s.Char = static_cast<uint8_t>(ch);
            s.Cells[1] = 1;
            AppendTrainingShape(*set, s);
        }
        auto net = std::make_unique<NeuralNet>();
        ASSERT_TRUE(InitialiseNetFromTrainingSet(*net, *set, 1));
        EXPECT_EQ(net->NumOutput, c.outputs) << c.first;
        EXPECT_EQ(net->NumHidden, c.hidden) << c.first;
        EXPECT_EQ(net->NumInput, 192);
        EXPECT_TRUE(IsNetConsistent(*net));
        // Nodes count from 1 and the string from 0. The cast matters for codes above 127, which
        // are negative where char is signed.
        for (int k = 1; k <= c.outputs; ++k) ASSERT_EQ(net->OutputChars[k], static_cast<uint8_t>(c.first[k - 1])) << k;
    }
    auto empty = std::make_unique<TrainingSetRecords>();
    auto net = std::make_unique<NeuralNet>();
    // Without shapes there are no characters to give to output nodes, so the call reports failure.
    EXPECT_FALSE(InitialiseNetFromTrainingSet(*net, *empty, 1));
}

} // namespace
