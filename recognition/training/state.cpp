// The training set and the training flags.
#include "recognition/training/state.h"

TrainingState Training;

TrainingSetRecords& CurrentTrainingSet() {
    if (!Training.Set) Training.Set = std::make_unique<TrainingSetRecords>();
    return *Training.Set;
}

void ResetTrainingState() {
    Training = TrainingState{};
}
