// Large fresh buffers backed by huge pages where the system offers them on request.
#pragma once

#include <cstddef>
#include <vector>

namespace platform::system {

// Asks the kernel to back the whole 2 MB pages inside [data, data + bytes) with huge pages when
// they are first touched. Filling a buffer of a million records touches some 40000 small pages,
// and on a virtual machine each first touch costs more than the work done on its bytes. A hint
// only: below 4 MB, or where the system has no such pages, nothing changes.
void AdviseHugePages(const void* data, size_t bytes);

// Reserves room for n elements, advised as above before anything is written into it.
template <class T> void ReserveLarge(std::vector<T>& v, size_t n) {
    v.reserve(n);
    AdviseHugePages(v.data(), v.capacity() * sizeof(T));
}

} // namespace platform::system
