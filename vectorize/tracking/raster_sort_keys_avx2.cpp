// The raster sort's words made and taken apart four at a time on AVX2.
#include "vectorize/tracking/raster_sort_keys.h"

#ifdef MORVANTA_RASTER_SORT_AVX2
#include <cmath>
#include <immintrin.h>

namespace {

const double kRasterRowWeight = std::pow(10.0, 10);

// RasterLow16Bits of four coordinates below 2e9 either way, in the low 16 bits of four lanes: the
// whole part toward zero is exact, and so is the fraction left, which moves it a step away from
// zero from a half on.
__attribute__((target("avx2"), always_inline)) inline __m128i Low16BitsOfFour(__m256d x) {
    const __m256d half = _mm256_set1_pd(0.5), one = _mm256_set1_pd(1.0), minusHalf = _mm256_set1_pd(-0.5);
    const __m256d whole = _mm256_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d fraction = _mm256_sub_pd(x, whole);
    const __m256d up = _mm256_and_pd(_mm256_cmp_pd(fraction, half, _CMP_GE_OQ), one);
    const __m256d down = _mm256_and_pd(_mm256_cmp_pd(fraction, minusHalf, _CMP_LE_OQ), one);
    const __m128i r = _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_add_pd(whole, up), down));
    return _mm_and_si128(r, _mm_set1_epi32(0xFFFF));
}

} // namespace

// RasterSortPackedKey of points 1, 2, ... four at a time, up to the last whole four; the number of the first
// point left. Four with a coordinate of 2e9 or more either way, or no number, take RasterSortPackedKey
// one by one.
__attribute__((target("avx2"))) int PackRasterKeysFourAtATime(uint64_t* word, const double* u,
                                                              const double* v, int count) {
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m256d limit = _mm256_set1_pd(2.0e9);
    __m256i number = _mm256_set_epi64x(4, 3, 2, 1);
    const __m256i four = _mm256_set1_epi64x(4);
    int k = 1;
    for (; k + 3 <= count; k += 4, number = _mm256_add_epi64(number, four)) {
        const __m256d uu = _mm256_loadu_pd(u + k), vv = _mm256_loadu_pd(v + k);
        const __m256d within = _mm256_and_pd(_mm256_cmp_pd(_mm256_and_pd(uu, magnitude), limit, _CMP_LT_OQ),
                                             _mm256_cmp_pd(_mm256_and_pd(vv, magnitude), limit, _CMP_LT_OQ));
        if (_mm256_movemask_pd(within) != 0xF) {
            for (int i = k; i < k + 4; ++i)
                word[i] = RasterSortPackedKey(u[i], v[i], i);
            continue;
        }
        const __m128i key = _mm_or_si128(_mm_slli_epi32(Low16BitsOfFour(uu), 16), Low16BitsOfFour(vv));
        const __m256i w = _mm256_or_si256(_mm256_slli_epi64(_mm256_cvtepu32_epi64(key), 32), number);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(word + k), w);
    }
    return k;
}

// The key and the point number of words 1, 2, ... of the sorted words, four at a time up to the
// last whole four; the number of the first word left. The row and column (below 2^16) become
// doubles exactly through the bits of 2^52, and the key is their product and sum as one word's
// would be, rounded the same way (no fused multiply-add: the target has none).
__attribute__((target("avx2"))) int UnpackRasterKeysFourAtATime(const uint64_t* sorted, int count,
                                                                double* key, int* number) {
    const __m256i exponent = _mm256_set1_epi64x(0x4330000000000000ll); // 2^52
    const __m256d bias = _mm256_set1_pd(4503599627370496.0), weight = _mm256_set1_pd(kRasterRowWeight);
    const __m256i low16 = _mm256_set1_epi64x(0xFFFF);
    const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    int k = 1;
    for (; k + 3 <= count; k += 4) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sorted + k));
        const __m256i row = _mm256_srli_epi64(w, 48);
        const __m256i column = _mm256_and_si256(_mm256_srli_epi64(w, 32), low16);
        const __m256d r = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(row, exponent)), bias);
        const __m256d c = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(column, exponent)), bias);
        _mm256_storeu_pd(key + k, _mm256_add_pd(_mm256_mul_pd(r, weight), c));
        const __m256i numbers = _mm256_permutevar8x32_epi32(w, evens);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(number + k), _mm256_castsi256_si128(numbers));
    }
    return k;
}
#endif
