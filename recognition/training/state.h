// The training set in use with its file names, and the training flags.
#pragma once

#include "recognition/training/training_set.h"

#include <memory>
#include <string>

struct TrainingState {
    std::unique_ptr<TrainingSetRecords> Set; // made on first use: several megabytes
    std::string TrainingSetPath;
    std::string TrainingSetTitle;
    int TrainingActive = 0;
    int TrainTargetPercent = 95;
    int ShowShapeCounters = 0; // the viewer's counters display (Shift+T)
    int TrainingPickMode = 0;  // Pick > Training Set: clicked characters become training shapes
};
extern TrainingState Training;

// The training set, created empty on first use.
TrainingSetRecords& CurrentTrainingSet();

// Puts every record of this folder back to its start values.
void ResetTrainingState();
