// The files installed with the program (the preset ".set" files, the standard "defaults.ini" and
// "R14.DAT") and their copy into the program directory, where the program reads and writes them.
#pragma once

#include <string>

// The bare name of the defaults file, as the program reads and writes it.
inline constexpr const char* DefaultsFileName = "defaults.ini";

// The folder of the installed data files: $MORVANTA_DATA_DIR when set; else DATADIR/morvanta of the
// prefix the running program is installed in, found from the program's own folder (the build
// stages one beside the build tree's program), when that folder exists; else empty. The program
// only ever reads there.
std::string InstalledDataDirectory();
// The data folder of an installed program file: <prefix>/DATADIR/morvanta for
// <prefix>/BINDIR/morvanta, as the build was configured (share/morvanta and bin by default).
std::string DataDirectoryBesideExecutable(const std::string& executablePath);

// Makes the program directory; a new one (holding none of the settings files yet) gets a copy of
// the standard "defaults.ini", so a first run starts quietly with the standard settings. The
// presets are not copied: a preset the user never saved is read from the installed folder
// (ShippedFileFor), and a user copy appears when the user saves it. A directory that was set up
// before and lost its defaults file is left to report it. The number of files copied (0 or 1), or
// -1 when the installed folder is missing or the copy failed.
[[nodiscard]] int SeedProgramDirectory(const std::string& programDir, const std::string& installedDataDir);
// The installed copy of a settings file named without a folder ("arch.set"), whatever the case of
// its letters; empty when it is named with a folder or not installed.
std::string ShippedFileFor(const std::string& name);
