// The commands the shell frame itself owns: the command line, the accepted no-ops and the
// start-up and exit follow-ups.
#pragma once

void RegisterShellCommands();
