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

// Opens a file or URL with the desktop's opener (xdg-open). Returns false when it could not start.
bool OpenDocument(const std::string& pathOrUrl);

// The opener used by OpenDocument; tests (and headless runs) replace it to record instead of
// starting anything. Default: xdg-open through StartProgram.
using DocumentOpener = std::function<bool(const std::string&)>;
void SetDocumentOpener(DocumentOpener opener);

} // namespace platform::system
