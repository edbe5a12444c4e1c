// The shell's view of the command id space: the names live with the menu tables in resources/.
#pragma once

#include "resources/command_ids.h"

constexpr int FirstCommandId = 10;
constexpr int LastCommandId = 1088;
