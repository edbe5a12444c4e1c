// The interactive backend: every top-level window's surface shown in a Qt widget, Qt input turned
// into the window system's messages, the menu bar mirrored from the menu model, dialogs laid out
// from their templates, message boxes and the common dialogs as Qt dialogs, the system clipboard.
// Only this folder includes Qt headers.
#pragma once

#include <functional>
#include <string>

namespace platform::qt {

// Opens the display and installs the backend into platform::ui (the message waiter, the message
// box, common dialog and modal dialog runners, the popup-menu chooser). False when the display
// cannot be opened; nothing is installed then.
bool InstallQtBackend(int argc, char** argv);
// Restores the headless runners and closes the display.
void UninstallQtBackend();
bool QtBackendInstalled();

// The single-instance rule across processes: the first interactive run listens on a local socket
// in $XDG_RUNTIME_DIR (or a private 0700 folder in the temporary folder); a later one hands its
// file to it and ends. Peers of another user are not listened to.
//
// Claims the name for this user. Returns true when this process is the first (it now listens) and
// false when another run answered and took `file` (which may be empty: the other run is brought
// forward).
bool ClaimSingleInstance(const std::string& file, std::string* problem = nullptr);
// Called (from the message loop) with each file a later run hands over; empty for none.
void SetHandedFileReceiver(std::function<void(const std::string& file)> receiver);
// Stops listening and removes the socket.
void ReleaseSingleInstance();
// The socket path used for this user (tests).
std::string SingleInstanceSocketPath();

} // namespace platform::qt
