// The Type menu: choosing the vectorization preset and opening its settings dialog. Each handler
// gives 0 when done and a negative value when it failed or was refused.
#pragma once

#include "resources/command_ids.h"

// Registers the eleven preset items of the Type menu and TypeSettingsCommand.
void RegisterTypeCommands();
