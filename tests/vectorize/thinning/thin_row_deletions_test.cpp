// The word rule over runs of a row four words at a time against one word at a time: every
// sub-pass, rows of ink, of paper and of noise, runs that start and end anywhere in the row.
#include "vectorize/thinning/thin_row_deletions.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

template <int S>
void CompareRuns(const uint64_t* up, const uint64_t* cur, const uint64_t* down, size_t from, size_t to,
                 size_t words) {
    std::vector<uint64_t> one(words, 0x5A5A5A5A5A5A5A5Aull), four = one;
    RowDeletionsOneWordAtATime<S>(up, cur, down, from, to, one.data());
#ifdef MORVANTA_THIN_AVX2
    RowDeletionsFourAtATime(S, up, cur, down, from, to, four.data());
#endif
    for (size_t w = 0; w < words; ++w)
        ASSERT_EQ(four[w], one[w]) << "sub-pass " << S << " words " << from << ".." << to << " at " << w;
}

TEST(ThinRowDeletions, FourWordsAtATimeGiveWhatOneWordAtATimeGives) {
    if (!ThinRowsHaveAvx2()) GTEST_SKIP() << "the processor has no AVX2";
    std::mt19937_64 random(17);
    enum Fill { Noise, Ink, Paper, Sparse };
    for (const size_t words : {1u, 3u, 4u, 5u, 8u, 13u, 21u}) {
        for (const Fill fill : {Noise, Ink, Paper, Sparse}) {
            // Three rows of words + 2, a zero word each side.
            std::vector<uint64_t> rows[3];
            for (auto& row : rows) {
                row.assign(words + 2, 0);
                for (size_t w = 1; w <= words; ++w)
                    row[w] = fill == Noise   ? random()
                             : fill == Ink   ? ~uint64_t(0) ^ (uint64_t(1) << (random() % 64))
                             : fill == Paper ? 0
                                             : random() & random() & random();
            }
            const uint64_t *up = rows[0].data() + 1, *cur = rows[1].data() + 1, *down = rows[2].data() + 1;
            for (size_t from = 0; from <= words; ++from)
                for (size_t to = from; to <= words; ++to) {
                    SCOPED_TRACE(testing::Message() << words << " words, fill " << int(fill));
                    CompareRuns<0>(up, cur, down, from, to, words);
                    CompareRuns<1>(up, cur, down, from, to, words);
                    CompareRuns<2>(up, cur, down, from, to, words);
                    CompareRuns<3>(up, cur, down, from, to, words);
                    ASSERT_FALSE(HasFailure());
                }
        }
    }
}

} // namespace
