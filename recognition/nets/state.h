// The four nets held at once (the Train menu's net and the three recognition slots) with their
// flags and names, and the net generator's state.
#pragma once

#include "platform/system/start_values.h"
#include "recognition/nets/neural_net.h"

#include <cstdint>
#include <memory>
#include <string>

struct NetsState {
    // Held on the heap: each net is most of a megabyte of fixed node arrays.
    platform::system::HeapValue<NeuralNet> TrainingNetStore;
    platform::system::HeapValue<NeuralNet> StandardNet1Store;
    platform::system::HeapValue<NeuralNet> StandardNet2Store;
    platform::system::HeapValue<NeuralNet> UserNetStore;

    int TrainingNetLoaded = 0;
    std::string TrainingNetPath;
    std::string TrainingNetTitle;
    int StandardNetsLoaded = 0; // both standard slots read; never cleared while the program runs
    int UserNetLoaded = 0;
    // Train > Test Neural Net: the run recognises with the training net alone and loads no other.
    int TestTrainingNet = 0;

    uint32_t RandomState = 1;
    int64_t FixedRandomSeed = -1; // 0 or more: seeds creation and training instead of the clock
};
extern NetsState Nets;

inline NeuralNet& TrainingNet() { return *Nets.TrainingNetStore; }
inline NeuralNet& StandardNet1() { return *Nets.StandardNet1Store; }
inline NeuralNet& StandardNet2() { return *Nets.StandardNet2Store; }
inline NeuralNet& UserNet() { return *Nets.UserNetStore; }

// Puts every record of this folder back to its start values.
void ResetNetsState();
