// The installed display services and the headless ones.
#include "platform/ui/display_services.h"

#include "platform/system/process.h"

namespace platform::ui {

namespace {

HeadlessDisplay& Headless() {
    static HeadlessDisplay headless;
    return headless;
}

DisplayServices*& Installed() {
    static DisplayServices* installed = &Headless();
    return installed;
}

} // namespace

bool HeadlessDisplay::WaitForInput(uint32_t) {
    return false;
}

void HeadlessDisplay::PumpWhileBusy() {}

void HeadlessDisplay::TrackingTipChanged(WindowHandle, const TrackingToolTip&) {}

bool HeadlessDisplay::ShowHelpPage(WindowHandle, const std::string& file, const std::string& anchor) {
    // A file URL keeps the section anchor, which a plain path would take as part of the name.
    return system::OpenDocument("file://" + file + (anchor.empty() ? "" : "#" + anchor));
}

void InstallDisplayServices(DisplayServices& services) {
    Installed() = &services;
}

void InstallHeadlessDisplay() {
    Installed() = &Headless();
}

DisplayServices& Display() {
    return *Installed();
}

bool DisplayServicesInstalled() {
    return Installed() != &Headless();
}

} // namespace platform::ui
