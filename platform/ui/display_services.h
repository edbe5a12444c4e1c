// What only a window on a display gives the program: input to wait for, a display that catches up
// during long work, tracking tips shown beside the pointer, and a help window. The interactive
// backend implements it; a run without a display has HeadlessDisplay, whose every call says that
// no display is there. One of the two is always installed, so no caller asks whether it is.
#pragma once

#include "platform/ui/tooltips.h"
#include "platform/ui/ui_types.h"

#include <cstdint>
#include <string>

namespace platform::ui {

class DisplayServices {
  public:
    virtual ~DisplayServices() = default;
    // Called by GetMessage when nothing is pending, with the milliseconds until the next timer
    // (UINT32_MAX for none): waits for input, posting what arrives. False when the program should
    // stop waiting on the display (there is none, or it went away); GetMessage then sleeps until
    // the next timer or ends the loop.
    virtual bool WaitForInput(uint32_t timeoutMs) = 0;
    // Long work calls this at its progress points: the display shows what the program has drawn
    // so far and the Esc key reaches the queue, while no other input runs.
    virtual void PumpWhileBusy() = 0;
    // After each change of a window's tracking tip (which the window system keeps either way).
    virtual void TrackingTipChanged(WindowHandle window, const TrackingToolTip& tip) = 0;
    // An HTML page of the program's help, at a section's anchor ("" for the top); false when the
    // page cannot be shown.
    virtual bool ShowHelpPage(WindowHandle owner, const std::string& file, const std::string& anchor) = 0;
};

// The services of a run without a display: no input ever arrives, long work has nothing to
// show, tips are only recorded, and a help page goes to the desktop's opener as a file URL.
class HeadlessDisplay : public DisplayServices {
  public:
    bool WaitForInput(uint32_t timeoutMs) override;
    void PumpWhileBusy() override;
    void TrackingTipChanged(WindowHandle window, const TrackingToolTip& tip) override;
    bool ShowHelpPage(WindowHandle owner, const std::string& file, const std::string& anchor) override;
};

// Installs the services the window system calls; the caller keeps them alive until it installs
// others. Until then (and after InstallHeadlessDisplay) the headless ones serve.
void InstallDisplayServices(DisplayServices& services);
void InstallHeadlessDisplay();
DisplayServices& Display();
// True when a display's own services are installed rather than the headless ones.
bool DisplayServicesInstalled();

} // namespace platform::ui
