// The files installed with the program (the preset ".set" files) and their copy into the program
// directory, where the program reads and writes them.
#pragma once

#include <string>

// The folder of the installed preset files: $MORVANTA_DATA_DIR when set, else the folder the
// build recorded.
std::string InstalledDataDirectory();

// Copies every installed preset file that the program directory lacks; a file already there is
// the user's and is kept. The number of files copied, or -1 when one could not be copied.
[[nodiscard]] int SeedProgramDirectory(const std::string& programDir, const std::string& installedDataDir);
