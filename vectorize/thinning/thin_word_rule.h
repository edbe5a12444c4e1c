// The deletion table of standard thinning as word logic: 64 pixels decided at once from the words
// of their eight neighbours, so a pass needs no table look-up per pixel.
#pragma once

#include <cstdint>

// The table's entries with the north neighbour paper (and the centre ink), reduced to three groups
// of products over the other seven neighbours: the south neighbour ink with one of four side and
// corner conditions; the east neighbour ink, the west paper and one east corner ink; and the same
// mirrored to the west.
// V is a 64-bit word or a vector of them; always inlined, so that the vector form is built with
// the instruction set of the function that uses it. Words go in by reference and the result out
// through one, never by value: clang refuses a 256-bit vector passed or returned by value to a
// function built without AVX, even one that is always inlined.
template <typename V>
[[gnu::always_inline]] inline void ThinNorthDeletions(V& gone, const V& c, const V& n, const V& ne,
                                                      const V& e, const V& se, const V& s, const V& sw,
                                                      const V& w, const V& nw) {
    const V viaSouth = s & ((e & w) | (e & ~nw) | (w & ~ne) | ((se | sw) & ~ne & ~nw));
    const V viaEast = e & ~w & ~nw & ~sw & (ne | se);
    const V viaWest = w & ~e & ~ne & ~se & (nw | sw);
    gone = c & ~n & (viaSouth | viaEast | viaWest);
}

// The other three sub-passes' rules are the north rule seen in a mirror: south across the
// horizontal axis, west across the diagonal through the north-west corner, east across the one
// through the north-east corner. subPass 0..3 is north, south, west, east.
template <int subPass, typename V>
[[gnu::always_inline]] inline void ThinWordDeletions(V& gone, const V& c, const V& n, const V& ne, const V& e,
                                                     const V& se, const V& s, const V& sw, const V& w,
                                                     const V& nw) {
    static_assert(subPass >= 0 && subPass < 4);
    if constexpr (subPass == 0)
        ThinNorthDeletions(gone, c, n, ne, e, se, s, sw, w, nw);
    else if constexpr (subPass == 1)
        ThinNorthDeletions(gone, c, s, se, e, ne, n, nw, w, sw);
    else if constexpr (subPass == 2)
        ThinNorthDeletions(gone, c, w, sw, s, se, e, ne, n, nw);
    else
        ThinNorthDeletions(gone, c, e, ne, n, nw, w, sw, s, se);
}
