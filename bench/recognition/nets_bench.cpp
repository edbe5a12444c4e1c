// Net training and recognition speed: the time per training epoch (as many steps as the set has
// shapes) on the shipped training set, and the time to recognise 1000 characters with the shipped
// standard net.
//
//     bench_nets [data folder]     (default: data/ of the source tree)
#include "recognition/nets/net_files.h"
#include "recognition/nets/neural_net.h"
#include "recognition/nets/state.h"
#include "recognition/training/trainer.h"
#include "recognition/training/training_set.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    const std::string data = argc > 1 ? argv[1] : std::string(MORVANTA_SOURCE_DIR) + "/data";
    auto set = std::make_unique<TrainingSetRecords>();
    if (LoadTrainingSet(*set, data + "/Init.shp", 0) <= 0) return 1;
    auto net = std::make_unique<NeuralNet>();
    if (LoadNeuralNet(data + "/Standard.net", *net) != 1) return 1;

    // Recognition: the forward pass and the winner for every shape, until 20000 characters.
    using Clock = std::chrono::steady_clock;
    const int characters = 20000;
    int right = 0;
    const auto r0 = Clock::now();
    for (int n = 0; n < characters; ++n) {
        const TrainingShape& s = set->Shapes[1 + n % set->Count];
        for (int i = 1; i <= GridCells; ++i) net->Input[i] = s.Cells[i];
        RunNeuralNet(*net);
        const int w = NetWinner(*net);
        right += w > 0 && net->OutputChars[w] == s.Char;
    }
    const double recogniseMs = std::chrono::duration<double, std::milli>(Clock::now() - r0).count();

    // Training: a fresh net of the shipped net's size, five epochs from a fixed seed.
    auto fresh = std::make_unique<NeuralNet>();
    InitialiseNetFromTrainingSet(*fresh, *set, 1);
    TrainingOptions options;
    options.Seed = 1;
    options.StepLimit = 5 * set->Count;
    options.ShowFigures = false;
    options.ShowReport = false;
    options.TargetPercent = 100;
    const auto t0 = Clock::now();
    const TrainingResult result = TrainNeuralNet(*fresh, *set, options);
    const double trainMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();

    std::printf("net: %d inputs, %d hidden, %d outputs; training set: %d shapes\n", net->NumInput, net->NumHidden,
                net->NumOutput, set->Count);
    std::printf("recognition: %.3f ms per 1000 characters (%d of %d shapes right)\n",
                recogniseMs * 1000.0 / characters, right, characters);
    std::printf("training: %.1f ms per epoch of %d steps (%.2f us per step, %d steps)\n",
                trainMs * set->Count / std::max(result.Steps, 1), set->Count,
                trainMs * 1000.0 / std::max(result.Steps, 1), result.Steps);
    return 0;
}
