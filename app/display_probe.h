// Whether the desktop the environment names answers, asked before the window toolkit is started
// (which ends the process when the display it was given is gone).
#pragma once

#include <string>

// True when the display of $DISPLAY (or the Wayland socket of $WAYLAND_DISPLAY) accepts a
// connection, or when $QT_QPA_PLATFORM names a platform that needs no display server. False, with
// what was tried in *why, when none answers. When only Wayland answers, the toolkit is told to use
// it.
bool DisplayAnswers(std::string* why);
