// The insertions into a chain of elements gap apart that every kernel of the packed sort ends its
// walks with; for core/geometry's packed sort files alone.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace packed_sort {

// The key of a packed word, read on its own; a key in the upper half is read as those four bytes.
template <int Shift> uint64_t KeyOfWord(const uint64_t* word) {
    if constexpr (Shift == 32 && std::endian::native == std::endian::little) {
        uint32_t key;
        std::memcpy(&key, reinterpret_cast<const unsigned char*>(word) + 4, sizeof key);
        return key;
    } else {
        return *word >> Shift;
    }
}

// Puts the element at `at` into its place in its chain of elements gap apart (the elements of
// the chain below it sorted); the walk down ends at a zero word.
template <int Shift> void InsertIntoChain(uint64_t* at, int gap) {
    const uint64_t key = KeyOfWord<Shift>(at);
    if (KeyOfWord<Shift>(at - gap) <= key) return;
    const uint64_t w = *at;
    uint64_t* j = at;
    do {
        *j = j[-gap];
        j -= gap;
    } while (KeyOfWord<Shift>(j - gap) > key);
    *j = w;
}

// An insertion that walks no lower than `floor`.
template <int Shift> void InsertIntoChainAbove(uint64_t* at, int gap, const uint64_t* floor) {
    const uint64_t key = KeyOfWord<Shift>(at);
    const uint64_t w = *at;
    uint64_t* j = at;
    while (j > floor && KeyOfWord<Shift>(j - gap) > key) {
        *j = j[-gap];
        j -= gap;
    }
    *j = w;
}

} // namespace packed_sort
