/*
 * Reads the kernel's MemAvailable figure from /proc/meminfo and turns it into bytes.
 */
#include "platform/system/memory.h"

#include <cstdio>
#include <cstring>

namespace platform::system {

uint64_t AvailablePhysicalMemory() {
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    // Without a figure the answer is the largest value, so a test for enough memory passes.
    if (!f) return UINT64_MAX;
    char line[256];
    uint64_t kib = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) {
        unsigned long long value = 0;
        if (std::strncmp(line, "MemAvailable:", 13) == 0 && std::sscanf(line + 13, "%llu", &value) == 1) {
            kib = value;
            found = true;
        }
    }
    std::fclose(f);
    // The figure is in KiB; this check keeps the multiplication from wrapping.
    if (!found || kib > UINT64_MAX / 1024) return UINT64_MAX;
    return kib * 1024;
}

} // namespace platform::system
