// Connects the main window's document, command-file and timer interfaces to the code that
// implements them, where that code is part of the program.
#pragma once

void InstallShellInterfaces();
