// The Help menu, the keys that only the accelerator table reaches, and their options.
#pragma once

#include "platform/ui/ui_types.h"

#include <string>

// The maker's pages of the Help menu, with the query that tells the site where the visit came from.
std::string LearningResourcesAddress();
std::string ContactSupportAddress();

// Registers the Help menu's pages (893, 895) and the keyboard commands of the accelerator table.
void RegisterKeyboardCommands();
