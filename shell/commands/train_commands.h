// The Train menu: the training set and the training net, their files, their initialisation,
// inspection and training.
#pragma once

#include "platform/ui/ui_types.h"

void RegisterTrainCommands();

// The "Train Net Accuracy" question: the target percentage, or -1 when cancelled.
int AskTrainTargetPercent(platform::ui::WindowHandle window);

// Train > View/Edit Training Set... (the VIEWTRAININGSET dialog).
int ViewTrainingSetHandler(platform::ui::WindowHandle window);
