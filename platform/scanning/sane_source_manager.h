// The source manager over SANE, the scanner interface of Linux. SANE keeps one library state per
// process, so only one of these managers can be open at a time.
#pragma once

#include "platform/scanning/source_manager.h"

namespace platform::scanning {

// Null when the program is built without SANE.
std::unique_ptr<SourceManager> MakeSaneSourceManager();

} // namespace platform::scanning
