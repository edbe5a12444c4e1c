// How much physical memory the system could give the program now, without swapping.
#pragma once

#include <cstdint>

namespace platform::system {

// Bytes of physical memory available at this moment (the kernel's estimate of what can be had
// without swapping); UINT64_MAX when the system does not say.
uint64_t AvailablePhysicalMemory();

} // namespace platform::system
