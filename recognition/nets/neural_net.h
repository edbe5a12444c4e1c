// The small three-layer nets that classify a character grid: the records, the shared forward
// pass, the winner rule, net creation with random weights and the program's own random generator.
// Inputs, nodes and output characters are indexed from 1, as in the net files; index 0 is unused.
#pragma once

#include <array>
#include <cstdint>

constexpr int MaxNetInputs = 192;   // grid cells of the 12 x 16 character grid
constexpr int MaxNetHidden = 256;
constexpr int MaxNetOutputs = 128;
constexpr int MaxNodeWeights = 256; // the larger of the two layers' input counts

struct NetNode {
    int16_t WeightCount = 0;
    std::array<double, MaxNodeWeights + 1> Weights{}; // 1 .. WeightCount
    double Bias = 0.0;       // subtracted from the weighted sum
    double Activation = 0.0; // output of the last forward pass; never stored in files

    friend bool operator==(const NetNode&, const NetNode&) = default;
};

struct NeuralNet {
    int16_t NumInput = 192;
    int16_t NumHidden = 8;
    int16_t NumOutput = 1;
    std::array<uint8_t, MaxNetOutputs + 1> OutputChars{}; // 1 .. NumOutput; 0: no character
    std::array<NetNode, MaxNetHidden + 1> Hidden{};
    std::array<NetNode, MaxNetOutputs + 1> Output{};
    std::array<int32_t, MaxNetInputs + 1> Input{}; // 1 .. NumInput, 0 or 1 per grid cell

    friend bool operator==(const NeuralNet&, const NeuralNet&) = default;
};

// True when the counts are within the limits and every node reads its layer's input count.
bool IsNetConsistent(const NeuralNet& net);

// The logistic activation of a weighted sum s against a threshold: 1 / (1 + e^(bias - s)).
double NodeActivation(double sum, double bias);

// The forward pass over net.Input: stores the hidden and output activations in the nodes.
void RunNeuralNet(NeuralNet& net);

// The output node with the greatest activation after a forward pass: the first of equal ones, and
// only one strictly above 0 wins; 0 when none does. *activation gets the winner's (or 0).
int NetWinner(const NeuralNet& net, double* activation = nullptr);

// The run-time library's style of generator: values 0 .. 32767, reseedable, the same sequence for
// the same seed on every machine.
void SeedNetRandom(uint32_t seed);
int NetRandomInteger();
// NetRandomInteger() / 32767: from 0 to 1 with both ends included.
double RandomUnit();
// The seed taken from the clock when no fixed seed is set (NetsState.FixedRandomSeed).
uint32_t NetRandomSeedFromClock();

// A new net with random weights, evenly from -1/sqrt(n) to +1/sqrt(n) for a node reading n
// inputs, and biases from 0 to 0.001: seeds the generator (from the clock, or the fixed seed when
// one is set), stores the counts and fills WeightCount, weights and biases of every node in use.
// The output characters are left as the caller set them; character 0 is set to 0. The counts are
// clamped to the limits.
void CreateNeuralNet(NeuralNet& net, int numInput, int numHidden, int numOutput);
// The same with an explicit seed (reproducible nets).
void CreateNeuralNetSeeded(NeuralNet& net, int numInput, int numHidden, int numOutput, uint32_t seed);
