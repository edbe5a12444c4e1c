// The main window's device context for the length of one command, released on every path.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/window.h"

class WindowDc {
  public:
    explicit WindowDc(platform::ui::WindowHandle window)
        : window_(window),
          dc_(platform::ui::IsWindow(window) ? platform::ui::GetDC(window) : platform::gdi::DcHandle{}) {}
    ~WindowDc() {
        if (dc_) (void)platform::ui::ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    platform::gdi::DcHandle get() const { return dc_; }

  private:
    platform::ui::WindowHandle window_;
    platform::gdi::DcHandle dc_;
};
