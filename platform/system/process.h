// Starting other programs by argv, and opening documents and URLs with the desktop's opener. No
// shell ever sees the arguments, so names with spaces or quotes pass unchanged.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform::system {

struct ProcessResult {
    bool started = false;
    int exitCode = -1; // when waited for; -1 otherwise or when killed by a signal
    int pid = 0;
};

// argv[0] is searched on PATH when it has no '/'. With wait the call returns after the program
// ends. Standard output is captured into *output when given (wait implied).
ProcessResult StartProgram(const std::vector<std::string>& argv, bool wait = false,
                           std::string* output = nullptr);

// How a bounded run ended.
struct BoundedRun {
    ProcessResult process; // exitCode -1 when it was ended here
    bool timedOut = false; // it ran past its limit and was ended
    bool stopped = false;  // stop() asked for the end and it was ended
};

// Starts the program and waits for it at most limitMs (0 or less: no limit), asking stop (when
// given) every few milliseconds whether to give up. A program past its limit or given up is sent
// SIGTERM, SIGKILL two seconds later if it is still there, and reaped: nothing outlives the call.
BoundedRun RunProgramWithin(const std::vector<std::string>& argv, int limitMs,
                            const std::function<bool()>& stop = {});

// Opens a file or URL with the desktop's opener (xdg-open). Returns false when it could not start.
bool OpenDocument(const std::string& pathOrUrl);

// The opener used by OpenDocument; tests (and headless runs) replace it to record instead of
// starting anything. Default: xdg-open through StartProgram.
using DocumentOpener = std::function<bool(const std::string&)>;
void SetDocumentOpener(DocumentOpener opener);

} // namespace platform::system
