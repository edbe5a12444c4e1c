// What the window model shares with the dialog, menu and clipboard parts of the library.
#pragma once

#include "platform/ui/window.h"

#include <functional>

namespace platform::ui::detail {

// Called once for each window being destroyed, after WM_DESTROY, so per-window data kept by
// other parts can go.
void AddDestroyObserver(std::function<void(WindowHandle)> observer);
// Called after a window's text changed, so an edit control can tell its dialog (EN_CHANGE).
void OnWindowTextChanged(WindowHandle window);
// Modeless dialogs the loop offers messages to (kept by the dialog part).
bool OfferToModelessDialogs(Msg& msg);
bool IsDescendantOrSelf(WindowHandle ancestor, WindowHandle window);
// Calls a procedure so that no exception escapes it.
LRESULT CallProcSafely(const WindowProc& proc, WindowHandle window, unsigned message, WPARAM wParam,
                       LPARAM lParam);
// Counts an exception caught on the program's behalf (TakeCaughtExceptionCount reads it).
void CountCaughtException();
// Case-insensitive ASCII comparison of names.
bool SameName(std::string_view a, std::string_view b);

} // namespace platform::ui::detail
