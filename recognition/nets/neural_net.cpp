// Forward pass, winner rule, random generator and net creation.
#include "recognition/nets/neural_net.h"

#include "platform/system/clock.h"
#include "recognition/nets/state.h"

#include <algorithm>
#include <cmath>

bool IsNetConsistent(const NeuralNet& net) {
    if (net.NumInput < 1 || net.NumInput > MaxNetInputs || net.NumHidden < 1 ||
        net.NumHidden > MaxNetHidden || net.NumOutput < 1 || net.NumOutput > MaxNetOutputs)
        return false;
    for (int j = 1; j <= net.NumHidden; ++j)
        if (net.Hidden[j].WeightCount != net.NumInput) return false;
    for (int k = 1; k <= net.NumOutput; ++k)
        if (net.Output[k].WeightCount != net.NumHidden) return false;
    return true;
}

double NodeActivation(double sum, double bias) {
    return 1.0 / (1.0 + std::exp(bias - sum));
}

void RunNeuralNet(NeuralNet& net) {
    // Counts are clamped so that a net damaged in memory can never index past its arrays.
    const int hidden = std::clamp<int>(net.NumHidden, 0, MaxNetHidden);
    const int outputs = std::clamp<int>(net.NumOutput, 0, MaxNetOutputs);
    for (int j = 1; j <= hidden; ++j) {
        NetNode& node = net.Hidden[j];
        const int count = std::clamp<int>(node.WeightCount, 0, MaxNetInputs);
        double s = 0.0;
        // Grid cells are mostly paper: a 0 input adds nothing, so it is passed over.
        for (int i = 1; i <= count; ++i)
            if (const int32_t x = net.Input[i]) s += node.Weights[i] * x;
        node.Activation = NodeActivation(s, node.Bias);
    }
    for (int k = 1; k <= outputs; ++k) {
        NetNode& node = net.Output[k];
        const int count = std::clamp<int>(node.WeightCount, 0, MaxNetHidden);
        double s = 0.0;
        for (int j = 1; j <= count; ++j) s += node.Weights[j] * net.Hidden[j].Activation;
        node.Activation = NodeActivation(s, node.Bias);
    }
}

int NetWinner(const NeuralNet& net, double* activation) {
    const int outputs = std::clamp<int>(net.NumOutput, 0, MaxNetOutputs);
    int winner = 0;
    double best = 0.0;
    for (int k = 1; k <= outputs; ++k) {
        if (net.Output[k].Activation > best) {
            best = net.Output[k].Activation;
            winner = k;
        }
    }
    if (activation) *activation = best;
    return winner;
}

void SeedNetRandom(uint32_t seed) {
    Nets.RandomState = seed;
}

int NetRandomInteger() {
    Nets.RandomState = Nets.RandomState * 214013u + 2531011u;
    return static_cast<int>((Nets.RandomState >> 16) & 0x7fffu);
}

double RandomUnit() {
    return NetRandomInteger() / 32767.0;
}

uint32_t NetRandomSeedFromClock() {
    if (Nets.FixedRandomSeed >= 0) return static_cast<uint32_t>(Nets.FixedRandomSeed);
    return static_cast<uint32_t>(platform::system::GetTickCount64());
}

void CreateNeuralNetSeeded(NeuralNet& net, int numInput, int numHidden, int numOutput, uint32_t seed) {
    SeedNetRandom(seed);
    net.NumInput = static_cast<int16_t>(std::clamp(numInput, 1, MaxNetInputs));
    net.NumHidden = static_cast<int16_t>(std::clamp(numHidden, 1, MaxNetHidden));
    net.NumOutput = static_cast<int16_t>(std::clamp(numOutput, 1, MaxNetOutputs));
    // Weights spread evenly on both sides of 0, scaled by the node's input count: weights all
    // small and positive make every hidden node nearly the same, and on-line training then takes
    // millions of steps to tell them apart (a 74-character set stays below half right after four
    // million). Biases stay small and positive.
    const double hiddenSpread = 1.0 / std::sqrt(static_cast<double>(net.NumInput));
    const double outputSpread = 1.0 / std::sqrt(static_cast<double>(net.NumHidden));
    for (int j = 1; j <= net.NumHidden; ++j) {
        NetNode& node = net.Hidden[j];
        node.WeightCount = net.NumInput;
        for (int i = 1; i <= net.NumInput; ++i) node.Weights[i] = (2.0 * RandomUnit() - 1.0) * hiddenSpread;
        node.Bias = RandomUnit() * 0.001;
        node.Activation = 0.0;
    }
    for (int k = 1; k <= net.NumOutput; ++k) {
        NetNode& node = net.Output[k];
        node.WeightCount = net.NumHidden;
        for (int j = 1; j <= net.NumHidden; ++j) node.Weights[j] = (2.0 * RandomUnit() - 1.0) * outputSpread;
        node.Bias = RandomUnit() * 0.001;
        node.Activation = 0.0;
    }
    net.OutputChars[0] = 0;
}

void CreateNeuralNet(NeuralNet& net, int numInput, int numHidden, int numOutput) {
    CreateNeuralNetSeeded(net, numInput, numHidden, numOutput, NetRandomSeedFromClock());
}
