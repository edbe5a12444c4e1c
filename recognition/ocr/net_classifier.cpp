/*
 * Turns a character grid into a character code by running it through whichever loaded neural net
 * the settings select. The grid is copied into the net's inputs, the net runs, and its winning
 * output is mapped to a code.
 */
#include "recognition/ocr/net_classifier.h"

#include "core/settings/state.h"
#include "recognition/nets/state.h"

namespace {

// Row after row, as the nets read the grid.
void FillInput(NeuralNet& net, const CharacterGrid& grid) {
    // Inputs start at 1, and the grid is stored column after column, so row 1, column 2 moves from
    // grid[2 * kGridHeight + 1] to Input[kGridWidth + 3].
    for (int r = 0; r < kGridHeight; ++r)
        for (int c = 0; c < kGridWidth; ++c)
            net.Input[size_t(1 + r * kGridWidth + c)] = grid[size_t(c * kGridHeight + r)] ? 1 : 0;
}

bool Evaluate(NeuralNet& net, const CharacterGrid& grid, uint8_t* character, double* activation) {
    if (!IsNetConsistent(net)) return false;
    FillInput(net, grid);
    RunNeuralNet(net);
    double a = 0.0;
    const int winner = NetWinner(net, &a);
    if (winner < 1 || winner > net.NumOutput) return false;
    *character = net.OutputChars[size_t(winner)];
    *activation = a;
    // A winner mapped to 0 counts as no answer, although both outputs are already written.
    return *character != 0;
}

} // namespace

bool ClassifyWithNets(const CharacterGrid& grid, uint8_t* character, double* activation) {
    const auto& d = ApplicationDefaults;
    if (Nets.TestTrainingNet == 1)
        return Nets.TrainingNetLoaded == 1 && Evaluate(TrainingNet(), grid, character, activation);
    if (d.OcrStandardSetOn == 1 && Nets.StandardNetsLoaded == 1) {
        bool any = Evaluate(StandardNet1(), grid, character, activation);
        // With the same file in both settings, a second run is skipped. On equal activations the
        // first net's answer stands.
        if (d.StandardNetFile1 != d.StandardNetFile2) {
            uint8_t c2 = 0;
            double a2 = 0.0;
            if (Evaluate(StandardNet2(), grid, &c2, &a2) && (!any || a2 > *activation))
                *character = c2, *activation = a2, any = true;
        }
        // Returns even without an answer, so the user net is not tried.
        return any;
    }
    if (d.OcrUserSetOn == 1 && Nets.UserNetLoaded == 1) return Evaluate(UserNet(), grid, character, activation);
    return false;
}
