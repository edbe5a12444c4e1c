// The program's millisecond clock and sleep; tests replace the clock with one they advance.
#pragma once

#include <cstdint>

namespace platform::system {

// Milliseconds since an arbitrary start (wraps at 2^32, as the program's tick counts do).
uint32_t GetTickCount();
uint64_t GetTickCount64();
void Sleep(uint32_t milliseconds);

// A test clock: while on, GetTickCount returns its value and Sleep advances it without waiting.
void UseTestClock(uint64_t startMs = 0);
void UseRealClock();
bool TestClockActive();
void AdvanceTestClock(uint64_t milliseconds);

} // namespace platform::system
