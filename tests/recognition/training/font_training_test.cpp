// Training on rendered fonts and recognising a font the net has never seen.
#include "recognition/nets/neural_net.h"
#include "recognition/training/trainer.h"
#include "recognition/training/training_set.h"
#include "tests/support/clean_state.h"
#include "tools/ocr_data/glyph_shapes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

class FontTrainingTest : public morvanta::test::CleanStateTest {};

// Characters that stay apart on the grid (no case pairs, no 0/O or 1/I): enough classes that a
// net must generalise, few enough to train in a few seconds under the sanitizers.
const std::string kChars = "ABDEHKMNPRTabdeg2345";

int Recognised(NeuralNet& net, const std::vector<TrainingShape>& shapes) {
    int right = 0;
    for (const TrainingShape& s : shapes) {
        for (int n = 1; n <= GridCells; ++n) net.Input[n] = s.Cells[n];
        RunNeuralNet(net);
        const int w = NetWinner(net);
        right += (w > 0 && net.OutputChars[w] == s.Char) ? 1 : 0;
    }
    return right;
}

// The initialisation of small positive weights only (0 to 0.001, output weights 0 to 0.0001).
void SmallPositiveWeights(NeuralNet& net, uint32_t seed) {
    SeedNetRandom(seed);
    for (int j = 1; j <= net.NumHidden; ++j) {
        for (int i = 1; i <= net.NumInput; ++i) net.Hidden[j].Weights[i] = RandomUnit() * 0.001;
        net.Hidden[j].Bias = RandomUnit() * 0.001;
    }
    for (int k = 1; k <= net.NumOutput; ++k) {
        for (int j = 1; j <= net.NumHidden; ++j) net.Output[k].Weights[j] = RandomUnit() * 0.0001;
        net.Output[k].Bias = RandomUnit() * 0.001;
    }
}

TEST_F(FontTrainingTest, TwoFontsTrainANetThatReadsAThird) {
    const std::string fonts = "/usr/share/fonts/";
    const std::vector<std::string> training = {fonts + "truetype/liberation/LiberationSans-Regular.ttf",
                                               fonts + "truetype/dejavu/DejaVuSans.ttf"};
    const std::string third = fonts + "opentype/urw-base35/NimbusSans-Regular.otf";
    for (const auto& f : training) ASSERT_TRUE(std::filesystem::exists(f)) << f << " (tools/setup.sh installs it)";
    if (!std::filesystem::exists(third)) GTEST_SKIP() << third << " missing (tools/setup.sh installs it)";

    const std::vector<ocr_data::RenderStyle> styles = {{30, 128, 0}, {48, 128, 1}};
    auto set = std::make_unique<TrainingSetRecords>();
    for (const TrainingShape& s : ocr_data::MakeFontShapes(training, kChars, styles)) AppendTrainingShape(*set, s);
    ASSERT_EQ(set->Count, static_cast<int>(kChars.size() * training.size() * styles.size()));
    const auto unseen = ocr_data::MakeFontShapes({third}, kChars, {{36, 128, 0}});
    ASSERT_EQ(unseen.size(), kChars.size());

    TrainingOptions options;
    options.Seed = 7;
    options.StepLimit = 100000;
    options.ShowReport = false;
    auto net = std::make_unique<NeuralNet>();
    ASSERT_TRUE(InitialiseNetFromTrainingSet(*net, *set, 7));
    const TrainingResult ours = TrainNeuralNet(*net, *set, options);
    const int oursRight = Recognised(*net, unseen);

    // The small positive start gets the same number of steps ours needed.
    auto small = std::make_unique<NeuralNet>();
    ASSERT_TRUE(InitialiseNetFromTrainingSet(*small, *set, 7));
    SmallPositiveWeights(*small, 7);
    TrainingOptions sameSteps = options;
    sameSteps.StepLimit = ours.Steps;
    TrainNeuralNet(*small, *set, sameSteps);
    const int smallRight = Recognised(*small, unseen);

    EXPECT_EQ(ours.End, TrainingEnd::StopRule);
    EXPECT_GE(oursRight * 100, 85 * static_cast<int>(unseen.size())) << oursRight << " of " << unseen.size();
    EXPECT_GE(oursRight, smallRight);
    std::printf("unseen font: %d of %zu right (small positive start: %d) after %d steps\n", oursRight, unseen.size(),
                smallRight, ours.Steps);
}

} // namespace
