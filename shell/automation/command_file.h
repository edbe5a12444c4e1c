// Command-file interpreter: runs a file of keywords, one a line, through the menu command handlers.
#pragma once

#include "platform/ui/ui_types.h"

#include <string>

// Outcomes of RunCommandFile, also the process exit status of a headless `morvanta FILE` run.
inline constexpr int CommandFileCompleted = 0;  // ran to the end (or EXIT) with no command failing
inline constexpr int CommandFileFailed = 1;     // a command failed, or an error ended the run
inline constexpr int CommandFileUnreadable = 3; // the file could not be opened or read

// Opens `path` as a command file and runs it to its end, EXIT, Esc or an error, every question
// taking its default answer. Sets ScriptFlags (shell/app/state.h) for the caller: a run suspended
// by LOADFROMTWAIN returns CommandFileCompleted with CommandFileSuspended 1, and the completed
// transfer goes on with ResumeCommandFile.
[[nodiscard]] int RunCommandFile(const std::string& path);

// Goes on with a run that LOADFROMTWAIN suspended; results as RunCommandFile.
[[nodiscard]] int ResumeCommandFile();

// Ends a run that LOADFROMTWAIN suspended when the acquisition it waits for cannot give an image:
// the run fails with the reason, and the command line's command is posted to finish it.
void FailSuspendedCommandFile(const std::string& reason);

// Installs the interpreter as the main window's command-file interface
// (Interfaces().RunCommandFile: 0 done, -1 a command failed, -3 the file could not be read).
void InstallCommandFileInterface();
