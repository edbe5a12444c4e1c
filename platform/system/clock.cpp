// The millisecond clock, real or advanced by a test.
#include "platform/system/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform::system {

namespace {
std::atomic<bool> testClockOn{false};
std::atomic<uint64_t> testClockMs{0};

uint64_t RealMilliseconds() {
    using namespace std::chrono;
    // The steady clock never goes back, so changing the system time does not disturb measured
    // intervals.
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

uint64_t GetTickCount64() {
    return testClockOn ? testClockMs.load() : RealMilliseconds();
}

uint32_t GetTickCount() {
    // Keeps the low 32 bits: 0x100000005 becomes 5.
    return uint32_t(GetTickCount64() & 0xFFFFFFFFu);
}

void Sleep(uint32_t milliseconds) {
    if (testClockOn) {
        testClockMs += milliseconds;
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void UseTestClock(uint64_t startMs) {
    // The value is stored before the flag, so a thread that sees the test clock on does not read
    // an older time.
    testClockMs = startMs;
    testClockOn = true;
}

void UseRealClock() {
    testClockOn = false;
}

bool TestClockActive() {
    return testClockOn;
}

void AdvanceTestClock(uint64_t milliseconds) {
    // Adds even while the real clock is in use; the next UseTestClock overwrites the sum.
    testClockMs += milliseconds;
}

} // namespace platform::system
