/*
 * Passes the kernel a huge-page hint for the part of a buffer that covers whole aligned pages.
 */
#include "platform/system/huge_pages.h"

#include <cstdint>
#include <sys/mman.h>

namespace platform::system {

void AdviseHugePages(const void* data, size_t bytes) {
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    if (data == nullptr || bytes < 2 * kHuge) return;
    // The start rounds up and the end down: 6 MB at address 3 MB gives 4 MB to 8 MB.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
#ifdef MADV_HUGEPAGE
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

} // namespace platform::system
