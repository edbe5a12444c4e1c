// A virtual X display of a test's own: Xvfb started on a free display number (it tells the number
// on a pipe), stopped at the end of the scope. The server ends with the test process, also when a
// test aborts, so none is left running.
#pragma once

#include <string>
#include <sys/types.h>

namespace morvanta::test {

class VirtualDisplay {
  public:
    // `screen` as Xvfb's -screen 0 takes it ("1400x1000x24"); Xvfb's output goes to logPath.
    explicit VirtualDisplay(const std::string& screen = "1024x768x24",
                            const std::string& logPath = "/dev/null");
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    // ":N", or "" when the server did not start.
    const std::string& Name() const { return name_; }

  private:
    pid_t server_ = -1;
    std::string name_;
};

} // namespace morvanta::test
