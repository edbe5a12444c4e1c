// What a run leaves behind when it is told to stop (SIGTERM, SIGINT): the temporaries of files
// being written and the programs it waits for are known here, so that the stop removes and ends
// them, the run's own clean-up removes its work folders, and the exit status is 128 + the signal.
#pragma once

#include <functional>
#include <string>

namespace platform::system {

// A file that exists only until it is renamed over its target or abandoned.
void RegisterTemporaryFile(const std::string& path);
void UnregisterTemporaryFile(const std::string& path);
// A program this run waits for and ends itself when it must.
void RegisterChildProcess(int pid);
void UnregisterChildProcess(int pid);

// Blocks SIGTERM and SIGINT in the calling thread (call it before any other thread starts, so
// that every thread inherits the mask) and watches for them on a thread of its own. On one the
// registered temporaries are removed, the registered programs killed, cleanup run, and the
// process exits with 128 + the signal's number. Programs started later get the usual mask back.
void WatchForTermination(std::function<void()> cleanup);

} // namespace platform::system
