// The files installed with the program (the preset ".set" files, the standard "defaults.ini" and
// "R14.DAT") and their copy into the program directory, where the program reads and writes them.
#pragma once

#include <string>

// The bare name of the defaults file, as the program reads and writes it.
inline constexpr const char* DefaultsFileName = "defaults.ini";

// The folder of the installed data files: $MORVANTA_DATA_DIR when set; else share/morvanta of the
// prefix the running program is installed in (the build stages one beside the build tree's
// program), when that folder exists; else empty. The program only ever reads there.
std::string InstalledDataDirectory();
// The data folder of an installed program file: <prefix>/share/morvanta for <prefix>/bin/morvanta.
std::string DataDirectoryBesideExecutable(const std::string& executablePath);

// Copies every installed preset file that the program directory lacks; a file already there is
// the user's and is kept. A new program directory (one holding none of the settings files yet) also
// gets the standard "defaults.ini", so a first run starts quietly with the standard settings; a
// directory that was set up before and lost its defaults file is left to report it.
// The number of files copied, or -1 when one could not be copied.
[[nodiscard]] int SeedProgramDirectory(const std::string& programDir, const std::string& installedDataDir);
