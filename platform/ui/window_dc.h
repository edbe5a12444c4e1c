// A window's device context for the length of a scope, released on every path out of it.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/window.h"

namespace platform::ui {

// Holds no context (get() is empty) when the window is gone or has no surface.
class WindowDc {
  public:
    explicit WindowDc(WindowHandle window)
        : window_(window), dc_(IsWindow(window) ? GetDC(window) : gdi::DcHandle{}) {}
    ~WindowDc() {
        if (dc_) (void)ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    [[nodiscard]] gdi::DcHandle get() const { return dc_; }

  private:
    WindowHandle window_;
    gdi::DcHandle dc_;
};

} // namespace platform::ui
