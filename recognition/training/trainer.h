// Net training by on-line back-propagation over the training set, with the stop rule, the running
// figures, Esc, and a guard against a diverging net; and the net initialisation from a set.
#pragma once

#include "recognition/nets/neural_net.h"
#include "recognition/training/training_set.h"

#include <cstdint>
#include <functional>

constexpr int TrainingStepLimit = 4'000'000;

enum class TrainingEnd { NoShapes, StopRule, Cancelled, StepLimit, Diverged };

struct TrainingOptions {
    int TargetPercent = 95;
    int StepLimit = TrainingStepLimit;
    int64_t Seed = -1;          // 0 or more: a reproducible run; else the clock (or the fixed seed)
    bool ShowFigures = true;    // the "%3d%% - %d" counter every 10 steps
    bool ShowReport = true;     // the "Net Performance Data" box at the end
    // Called at every accuracy check (every 10 steps) with the step and the percentage; returning
    // false ends the run as Esc does. Esc itself is polled through the services.
    std::function<bool(int step, int percentage)> OnCheck;
    // Whether the main window shows the run (not minimised): the figures and the graph are drawn
    // only then, so a run in the background spends no time drawing. Empty: always shown.
    std::function<bool()> WindowShown;
    // Every 100 steps while the window shows the run: the graph column of the step's percentage.
    std::function<void(int step, int percentage)> OnGraph;
};

struct TrainingResult {
    TrainingEnd End = TrainingEnd::NoShapes;
    int Steps = 0;      // steps trained
    int Percentage = 0; // the last percentage
    uint32_t ElapsedMs = 0;
};

// Trains net on set until the stop rule (the percentage of the last 100 steps above the target or
// at 99 for more than 50 checks, and the last shape of the table answered right in more than 90 %
// of its tries), Esc, or the step limit. A net that turns to non-numbers is put back to its state at
// the last good check and the run ends with a message.
TrainingResult TrainNeuralNet(NeuralNet& net, TrainingSetRecords& set, const TrainingOptions& options = {});

// The "%3d%% correct in %02d:%02d:%02d" text of the end of a run.
std::string FormatTrainingReport(int percentage, uint32_t elapsedMs);

// The output characters of a set: its codes 1 .. 255 in increasing order, without 0 and "?", at
// most 128. Returns the number taken.
int TrainingSetCharacters(const TrainingSetRecords& set, uint8_t* chars /* 129 entries, 1-based */);

// The number of different characters of a set, without 0 and "?".
int DistinctTrainingCharacters(const TrainingSetRecords& set);

// The Auto initialisation: a new net with one output node per character of the set and at least 8
// hidden nodes. false (nothing changed) for an empty set.
bool InitialiseNetFromTrainingSet(NeuralNet& net, const TrainingSetRecords& set, int64_t seed = -1);
