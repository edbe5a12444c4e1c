// How much physical memory the system could give the program now, without swapping.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>

namespace platform::system {

// Bytes of physical memory available at this moment (the kernel's estimate of what can be had
// without swapping); UINT64_MAX when the system does not say.
uint64_t AvailablePhysicalMemory();

// Runs one allocation (a resize, an assign, a make_unique); false when the memory cannot be had.
// Only running out of memory is taken: a size past what a container can hold is memory the
// system cannot give too, and any other exception is a fault that must not pass for either.
template <class Allocation> [[nodiscard]] bool TryAllocate(Allocation&& allocation) {
    try {
        allocation();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

} // namespace platform::system
