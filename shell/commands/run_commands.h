// The Run menu and its keys: OCR only, vectorization only, both, the undo of a run, the
// Picture/Photo run, the template drawing items and the template files. Each handler gives 0 when done and a
// negative value when it failed or was refused.
#pragma once

#include "platform/ui/ui_types.h"
#include "resources/command_ids.h"

#include <string>

// Registers the Run menu family: the OCR and vectorization runs, their undo, the Picture/Photo run,
// the template drawing items and the template files.
void RegisterRunCommands();

