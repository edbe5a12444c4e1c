// Standard thinning over a packed ink plane of the run area, 64 pixels a word.
#include "vectorize/thinning/standard_thinning.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "services/services.h"
#include "vectorize/thinning/state.h"
#include "vectorize/thinning/thin_row_deletions.h"
#include "vectorize/thinning/thin_word_rule.h"
#include "vectorize/thinning/work_buffer.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

constexpr int DeletableCodes[] = {
    19,  22,  23,  25,  26,  27,  30,  31,  50,  51,  52,  54,  55,  58,  59,  62,  63,  88,  89,  90,  91,
    94,  95,  122, 123, 126, 127, 152, 153, 154, 155, 158, 159, 176, 178, 179, 180, 182, 183, 184, 185, 186,
    187, 188, 189, 190, 191, 208, 216, 217, 218, 219, 222, 223, 240, 242, 243, 244, 246, 247, 248, 249, 250,
    251, 252, 253, 254, 255, 304, 306, 307, 308, 310, 311, 314, 315, 318, 319, 378, 379, 382, 383, 400, 408,
    409, 410, 411, 414, 415, 432, 434, 435, 436, 438, 439, 440, 441, 442, 443, 444, 445, 446, 447, 464, 472,
    473, 474, 475, 478, 479, 496, 498, 499, 500, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511};
static_assert(std::size(DeletableCodes) == 124);

struct Tables {
    std::array<uint8_t, 512> deletable{};
    // Each byte with its bits in the opposite order.
    std::array<uint8_t, 256> reverse{};
    Tables() {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned r = 0;
            for (int b = 0; b < 8; ++b)
                r |= ((i >> b) & 1u) << (7 - b);
            reverse[i] = uint8_t(r);
        }
        for (int code : DeletableCodes)
            deletable[size_t(code)] = 1;
    }
};
const Tables& GetTables() {
    static const Tables tables;
    return tables;
}

struct Region {
    int left = 0, top = 0, right = -1, bottom = -1;
    [[nodiscard]] bool Empty() const { return right < left || bottom < top; }
};

// ViewRect limited to the image, so no pass ever reads outside the pixel block.
Region ClippedView() {
    const platform::gdi::Rect v = ClippedViewRect();
    return Region{v.left, v.top, v.right, v.bottom};
}

uint64_t LoadLittleEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

uint64_t ReverseBitsOfEachByte(uint64_t v) {
    v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
    v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
    return ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
}

// The ink of the region as rows of words; bit j of word w is column left + 64w + j. Bits past the
// region's right edge are always 0, which is how the columns outside the region count as paper.
class InkPlane {
  public:
    bool Build(const Region& region) {
        left_ = region.left;
        top_ = region.top;
        width_ = int64_t(region.right) - region.left + 1;
        height_ = int64_t(region.bottom) - region.top + 1;
        words_ = size_t((width_ + 63) / 64);
        // A zero word before each row and after the last, so that a row's words -1 and Words()
        // read as paper.
        if (!bits_.Allocate((words_ + 1) * size_t(height_) + 1)) return false;
        const int bitCount = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
        if (bitCount == 1) return Build1Bit(); // writes every word
        std::fill(bits_.data(), bits_.data() + bits_.size(), uint64_t(0));
        if (bitCount == 4 || bitCount == 8) return BuildIndexed(bitCount);
        for (int64_t r = 0; r < height_; ++r) {
            uint64_t* row = Row(r);
            for (int64_t x = 0; x < width_; ++x)
                if (TestRasterPixel(int(left_ + x), int(top_ + r), WorkingRaster.RasterBits) == 1)
                    row[x >> 6] |= uint64_t(1) << (x & 63);
        }
        return true;
    }
    uint64_t* Row(int64_t planeRow) { return bits_.data() + 1 + size_t(planeRow) * (words_ + 1); }
    [[nodiscard]] size_t Words() const { return words_; }
    [[nodiscard]] int64_t Width() const { return width_; }
    [[nodiscard]] int Left() const { return left_; }
    [[nodiscard]] int Top() const { return top_; }

  private:
    bool Build1Bit() {
        // Which bit value is ink follows from the pixel test itself, asked once per value.
        const uint8_t clearByte = 0x00, setByte = 0x80;
        const bool inkClear = TestRasterPixel(0, 0, &clearByte) == 1;
        const bool inkSet = TestRasterPixel(0, 0, &setByte) == 1;
        if (!inkClear && !inkSet) {
            std::fill(bits_.data(), bits_.data() + bits_.size(), uint64_t(0));
            return true;
        }
        bits_[0] = 0;
        const int64_t rowBytes = (int64_t(left_) + width_ + 7) / 8;
        const int shift = left_ & 7;
        const int64_t firstByte = left_ >> 3;
        const uint64_t lastMask = (width_ & 63) ? (uint64_t(1) << (width_ & 63)) - 1 : ~uint64_t(0);
        for (int64_t r = 0; r < height_; ++r) {
            const uint8_t* src = WorkingRaster.RasterBits + (top_ + r) * int64_t(WorkingRaster.RasterStride);
            uint64_t* row = Row(r);
            for (size_t w = 0; w < words_; ++w) {
                // Nine bytes from the word's first (zero past the row's last byte), each turned so
                // that its leftmost pixel is its lowest bit.
                const int64_t at = firstByte + int64_t(w) * 8;
                uint8_t bytes[9] = {};
                if (at + 9 <= rowBytes)
                    std::memcpy(bytes, src + at, 9);
                else if (at < rowBytes)
                    std::memcpy(bytes, src + at, size_t(rowBytes - at));
                uint64_t v = ReverseBitsOfEachByte(LoadLittleEndian64(bytes)) >> shift;
                if (shift) v |= uint64_t(ReverseBitsOfEachByte(bytes[8])) << (64 - shift);
                uint64_t ink = inkClear && inkSet ? ~uint64_t(0) : (inkSet ? v : ~v);
                if (w + 1 == words_) ink &= lastMask;
                row[w] = ink;
            }
            row[words_] = 0;
        }
        return true;
    }
    bool BuildIndexed(int bitCount) {
        bool ink[256] = {};
        const int values = 1 << bitCount;
        for (int v = 0; v < values; ++v) {
            const uint8_t probe = bitCount == 8 ? uint8_t(v) : uint8_t(v << 4);
            ink[v] = TestRasterPixel(0, 0, &probe) == 1;
        }
        for (int64_t r = 0; r < height_; ++r) {
            const uint8_t* src = WorkingRaster.RasterBits + (top_ + r) * int64_t(WorkingRaster.RasterStride);
            uint64_t* row = Row(r);
            for (int64_t x = 0; x < width_; ++x) {
                const int64_t c = left_ + x;
                const int v = bitCount == 8 ? src[c] : ((c & 1) ? (src[c >> 1] & 0x0F) : (src[c >> 1] >> 4));
                if (ink[v]) row[x >> 6] |= uint64_t(1) << (x & 63);
            }
        }
        return true;
    }

    int left_ = 0, top_ = 0;
    int64_t width_ = 0, height_ = 0;
    size_t words_ = 0;
    WorkBuffer<uint64_t> bits_;
};

inline uint64_t West(const uint64_t* row, size_t w) {
    return (row[w] << 1) | (w > 0 ? row[w - 1] >> 63 : 0);
}
inline uint64_t East(const uint64_t* row, size_t w, size_t words) {
    return (row[w] >> 1) | (w + 1 < words ? row[w + 1] << 63 : 0);
}

// The build may not assume the processor's population count instruction; the deletions of a word
// are counted with shifts and adds instead of the library's bit-by-bit fallback.
inline int64_t CountBits(uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int64_t((v * 0x0101010101010101ull) >> 56);
}

void ReportNoMemory() {
    ShowMessage2(RasterDocumentNames.RasterFileName, "Unable to allocate Image memory", "Raster File Error");
}

// Steps the ten-step bar once every RowsPerProgressStep units; polls Esc at each step, so a long
// pass can be stopped between rows.
class PassProgress {
  public:
    explicit PassProgress(unsigned perStep) : perStep_(std::max(1u, perStep)) {}
    // False when Esc was pressed.
    bool Add(unsigned units) {
        counted_ += units;
        bool go = true;
        while (counted_ >= perStep_) {
            counted_ -= perStep_;
            ShowProgressStep(1);
            if (PollEscapeKey() == 1) go = false;
        }
        return go;
    }

  private:
    unsigned perStep_;
    unsigned counted_ = 0;
};

struct Thinner {
    InkPlane plane;
    Region region;
    // Copies of one plane row with a zero word each side, as the plane's rows have.
    std::vector<uint64_t> saved, scratch;
    uint64_t* Saved() { return saved.data() + 1; }
    uint64_t* Scratch() { return scratch.data() + 1; }
    std::vector<uint64_t> goneRow; // a row's deletions, word by word
    std::vector<uint8_t> eligible; // per plane row
    // The sub-passes are counted as they start; a word whose pixels and neighbours have not
    // changed since its row's last visit in the same sub-pass of the pass before would decide as
    // it did then, when it deleted nothing. Per plane word (rows of Words() + 2, a guard each
    // side) the count (mod 256) of the last sub-pass that took ink from it or from a word beside
    // it; empty when the memory could not be had (every word is then decided).
    int clock = 0;
    WorkBuffer<uint8_t> changedAt;
    std::vector<int> rowDecidedAt; // per plane row and sub-pass, the count when it last decided the row

    // One sub-pass over the eligible rows, every decision on the values at its start. False when
    // Esc stopped it; *deleted counts the deletions.
    bool SubPass(int subPass, PassProgress& progress, int64_t* deleted) {
        switch (subPass) {
        case 0:
            return SubPassByWords<0>(progress, deleted);
        case 1:
            return SubPassByWords<1>(progress, deleted);
        case 2:
            return SubPassByWords<2>(progress, deleted);
        default:
            return SubPassByWords<3>(progress, deleted);
        }
    }

    uint8_t* Stamps(int64_t planeRow) { return changedAt.data() + size_t(planeRow) * (plane.Words() + 2) + 1; }
    // Which of the eight stamps from p fall in the sub-passes since .. since + 4 (mod 256): the
    // high bit of byte k for stamp k. since + 4 is the running sub-pass, whose stamp may have
    // covered an older one. A stamp wrapped round only makes a word look changed, which costs a
    // decision and never skips one.
    static uint64_t ChangedBytes(const uint8_t* p, int since) {
        constexpr uint64_t high = 0x8080808080808080ull, low = 0x0101010101010101ull;
        uint64_t s;
        std::memcpy(&s, p, 8);
        if constexpr (std::endian::native == std::endian::big) s = __builtin_bswap64(s);
        const uint64_t t = low * uint8_t(since);
        // Byte-wise s - t mod 256, no borrow crossing a byte.
        const uint64_t d = ((s | high) - (t & ~high)) ^ ((s ^ ~t) & high);
        // d <= 4: the low seven bits plus 123 stay below 128 and the high bit is clear.
        return ~((((d & ~high) + low * 123) | d)) & high;
    }
    // Ink left word w of the plane row: the word and its eight neighbours take the stamp.
    void Stamp(int64_t planeRow, size_t w, int now) {
        for (int64_t r = planeRow - 1; r <= planeRow + 1; ++r) {
            uint8_t* stamps = Stamps(r) + w;
            stamps[-1] = stamps[0] = stamps[1] = uint8_t(now);
        }
    }

    // The sub-pass deciding 64 pixels at once with the word rule; the deletions of a word go into
    // the raster together.
    template <int subPass> bool SubPassByWords(PassProgress& progress, int64_t* deleted) {
        const size_t words = plane.Words();
        const int64_t rows = int64_t(region.bottom) - region.top + 1;
        const auto& header = WorkingRaster.BitMapInfo.bmiHeader;
        const bool oneBitPaperSet = header.biBitCount == 1 && header.biClrImportant == 2;
        uint8_t* raster = WorkingRaster.RasterBits;
        const int now = ++clock;
        const bool stamped = !changedAt.empty();
#ifdef MORVANTA_THIN_AVX2
        const bool fourAtATime = ThinRowsHaveAvx2();
#endif
        int64_t savedRow = -2;
        for (int64_t r = 0; r < rows; ++r) {
            if (!eligible[size_t(r)]) continue;
            if (!progress.Add(1)) return false;
            int& decidedAt = rowDecidedAt[size_t(r) * 4 + subPass];
            const bool decidedBefore = stamped && decidedAt == now - 4;
            decidedAt = now;
            uint64_t* live = plane.Row(r);
            bool any = false;
            for (size_t w = 0; w < words && !any; ++w)
                any = live[w] != 0;
            if (!any) continue;
            std::copy(live, live + words, Scratch());
            const uint64_t* cur = Scratch();
            const uint64_t* up = savedRow == r - 1 ? Saved() : plane.Row(r - 1);
            const uint64_t* down = plane.Row(r + 1);
            const int y = int(plane.Top() + r);
            const uint8_t* stamps = stamped ? Stamps(r) : nullptr;
            int64_t rowDeleted = 0;
            auto take = [&](size_t w, uint64_t gone) __attribute__((always_inline)) {
                live[w] &= ~gone;
                if (stamped) Stamp(r, w, now);
                ClearPixels(gone, int(plane.Left() + int64_t(w) * 64), y, raster, oneBitPaperSet);
                rowDeleted += CountBits(gone);
            };
            auto decide = [&](size_t w) __attribute__((always_inline)) {
                const uint64_t c = cur[w];
                if (!c) return;
                // Only pixels whose sub-pass neighbour is paper can go; most words of a thick
                // stroke's inside have none.
                uint64_t open;
                if constexpr (subPass == 0)
                    open = up[w];
                else if constexpr (subPass == 1)
                    open = down[w];
                else if constexpr (subPass == 2)
                    open = WestOf(cur, w);
                else
                    open = EastOf(cur, w);
                if (!(c & ~open)) return;
                uint64_t gone;
                ThinWordDeletions<subPass>(gone, c, up[w], EastOf(up, w), EastOf(cur, w), EastOf(down, w),
                                           down[w], WestOf(down, w), WestOf(cur, w), WestOf(up, w));
                if (gone) take(w, gone);
            };
#ifdef MORVANTA_THIN_AVX2
            if (!decidedBefore && fourAtATime) {
                RowDeletionsFourAtATime(subPass, up, cur, down, 0, words, goneRow.data());
                for (size_t w = 0; w < words; ++w)
                    if (goneRow[w]) take(w, goneRow[w]);
            } else
#endif
            if (decidedBefore) {
                // Only the words stamped since, found eight stamps at a time.
                for (size_t g = 0; g < words; g += 8) {
                    uint64_t changed = ChangedBytes(stamps + g, now - 4);
                    if (words - g < 8) changed &= (uint64_t(1) << (8 * (words - g))) - 1;
#ifdef MORVANTA_THIN_AVX2
                    // Several changed words: the group's eight on the vector unit (a word that
                    // has not changed deletes nothing there either).
                    if (fourAtATime && (changed & (changed - 1))) {
                        const size_t to = std::min(words, g + 8);
                        RowDeletionsFourAtATime(subPass, up, cur, down, g, to, goneRow.data());
                        for (size_t w = g; w < to; ++w)
                            if (goneRow[w]) take(w, goneRow[w]);
                        continue;
                    }
#endif
                    while (changed) {
                        const size_t w = g + size_t(std::countr_zero(changed) >> 3);
                        changed &= changed - 1;
                        decide(w);
                    }
                }
            } else {
                for (size_t w = 0; w < words; ++w)
                    decide(w);
            }
            std::swap(saved, scratch);
            savedRow = r;
            if (rowDeleted) {
                Thinning.RowChangedFlags[size_t(region.top + r)] = 1;
                *deleted += rowDeleted;
            }
        }
        return true;
    }
    // Writes paper into the pixels x0 + j of row y for every set bit j of mask: on a 1-bit raster whose
    // paper is the set bit straight into the row's bytes, else pixel by pixel.
    static void ClearPixels(uint64_t mask, int x0, int y, uint8_t* bits, bool oneBitPaperSet) {
        if (oneBitPaperSet) {
            // Eight columns of the mask at a time, turned into the row's bit order (the leftmost
            // pixel in the high bit) and laid over the one or two bytes they fall in.
            uint8_t* row = bits + int64_t(y) * WorkingRaster.RasterStride;
            if ((x0 & 7) == 0 && (x0 >> 3) + 8 <= int64_t(WorkingRaster.RasterStride)) {
                // The 64 columns are eight whole bytes of the row: one read and one write (bytes
                // past the last column are written back as they were).
                uint64_t paper = ReverseBitsOfEachByte(mask);
                if constexpr (std::endian::native == std::endian::big) paper = __builtin_bswap64(paper);
                uint64_t v;
                std::memcpy(&v, row + (x0 >> 3), 8);
                v |= paper;
                std::memcpy(row + (x0 >> 3), &v, 8);
                return;
            }
            const auto& reverse = GetTables().reverse;
            for (int k = 0; mask; ++k, mask >>= 8) {
                const unsigned group = unsigned(mask & 0xFF);
                if (!group) continue;
                const int x = x0 + 8 * k;
                const unsigned bitsHigh = unsigned(reverse[group]) << 8 >> (x & 7);
                row[x >> 3] |= uint8_t(bitsHigh >> 8);
                if (bitsHigh & 0xFF) row[(x >> 3) + 1] |= uint8_t(bitsHigh);
            }
            return;
        }
        while (mask) {
            const int j = std::countr_zero(mask);
            mask &= mask - 1;
            ClearRasterPixel(x0 + j, y, bits);
        }
    }

    // Clears the pixels whose four direct neighbours are ink, band by band (a later band sees what
    // an earlier one changed, as overlapping bands must); with flag the kept ink is cleared in
    // RasterWorkCopy instead.
    bool RemoveInterior(int flag, PassProgress& progress) {
        const size_t words = plane.Words();
        const int64_t width = plane.Width();
        std::vector<uint64_t> inner(words, 0);
        for (int64_t x = 1; x + 1 < width; ++x)
            inner[size_t(x >> 6)] |= uint64_t(1) << (x & 63);
        uint8_t* workCopy = VectorizeBuffers.RasterWorkCopy;
        const auto& header = WorkingRaster.BitMapInfo.bmiHeader;
        const bool oneBitPaperSet = header.biBitCount == 1 && header.biClrImportant == 2;
        for (int band = 0; band < Thinning.RowBandCount; ++band) {
            const int64_t a = Thinning.RowBandList[size_t(band)].first - region.top;
            const int64_t b = Thinning.RowBandList[size_t(band)].last - region.top;
            if (b - a < 2) continue;
            std::copy(plane.Row(a), plane.Row(a) + words, Saved());
            for (int64_t r = a + 1; r <= b - 1; ++r) {
                if (!progress.Add(1)) return false;
                uint64_t* live = plane.Row(r);
                std::copy(live, live + words, Scratch());
                const uint64_t* cur = Scratch();
                const uint64_t* down = plane.Row(r + 1);
                for (size_t w = 0; w < words; ++w) {
                    if (!cur[w]) continue;
                    const uint64_t ink = cur[w] & inner[w];
                    uint64_t interior = ink & Saved()[w] & down[w] & West(cur, w) & East(cur, w, words);
                    uint64_t kept = ink & ~interior;
                    live[w] &= ~interior;
                    const int x0 = int(plane.Left() + int64_t(w) * 64);
                    const int y = int(plane.Top() + r);
                    ClearPixels(interior, x0, y, WorkingRaster.RasterBits, oneBitPaperSet);
                    if (flag == 1 && workCopy) ClearPixels(kept, x0, y, workCopy, oneBitPaperSet);
                }
                std::swap(saved, scratch);
            }
        }
        return true;
    }
};

} // namespace

const uint8_t* ThinDeleteTable() {
    return GetTables().deletable.data();
}

int ListChangedRowBands(int pass) {
    const Region region = ClippedView();
    auto& s = Thinning;
    s.RowBandList.clear();
    s.RowBandCount = 0;
    if (region.Empty()) return 0;
    auto& flags = s.RowChangedFlags;
    if (flags.size() < size_t(region.bottom) + 1) flags.resize(size_t(region.bottom) + 1, 0);
    if (pass <= 1) {
        std::fill(flags.begin() + region.top, flags.begin() + region.bottom + 1, uint8_t(0));
        s.RowBandList.push_back({region.top, region.bottom});
        s.RowBandCount = 1;
        return 1;
    }
    // Single unflagged rows between flagged ones join their neighbours, judged on the flags as the
    // pass left them.
    std::vector<uint8_t> filled(flags.begin() + region.top, flags.begin() + region.bottom + 1);
    const int rows = region.bottom - region.top + 1;
    for (int i = 1; i + 1 < rows; ++i)
        if (!flags[size_t(region.top + i)] && flags[size_t(region.top + i - 1)] &&
            flags[size_t(region.top + i + 1)])
            filled[size_t(i)] = 1;
    if (rows > 1 && flags[size_t(region.top + 1)]) filled[0] = 1;
    for (int i = 0; i < rows;) {
        if (!filled[size_t(i)]) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < rows && filled[size_t(j + 1)])
            ++j;
        s.RowBandList.push_back(
            {std::max(region.top, region.top + i - 2), std::min(region.bottom, region.top + j + 2)});
        i = j + 1;
    }
    std::fill(flags.begin() + region.top, flags.begin() + region.bottom + 1, uint8_t(0));
    s.RowBandCount = int(s.RowBandList.size());
    return s.RowBandCount;
}

int ThinRasterStandard(platform::ui::WindowHandle /*window*/, platform::gdi::DcHandle /*hdc*/, int passes,
                       int mode, int flag) {
    Thinner thinner;
    thinner.region = ClippedView();
    const Region& region = thinner.region;
    const int totalPasses = mode == 2 ? passes + 1 : (mode == 3 || mode == 4) ? 2 : passes;
    int changeCount = 1;
    if (region.Empty() || !WorkingRaster.RasterBits) return 0;
    try {
        thinner.eligible.assign(size_t(region.bottom - region.top + 1), 0);
        thinner.rowDecidedAt.assign(size_t(region.bottom - region.top + 1) * 4, std::numeric_limits<int>::min());
        Thinning.RowChangedFlags.assign(size_t(region.bottom) + 1, 0);
    } catch (const std::bad_alloc&) {
        ReportNoMemory();
        return -1;
    }
    if (!thinner.plane.Build(region)) {
        ReportNoMemory();
        return -1;
    }
    thinner.saved.assign(thinner.plane.Words() + 2, 0);
    thinner.scratch.assign(thinner.plane.Words() + 2, 0);
    thinner.goneRow.assign(thinner.plane.Words(), 0);
    // Without the stamps every word is decided in every pass, as the first pass decides them.
    // Eight bytes past the last row let the stamps be read eight at a time.
    if (thinner.changedAt.Allocate((thinner.plane.Words() + 2) * size_t(region.bottom - region.top + 1) + 8)) {
        std::fill(thinner.changedAt.data(), thinner.changedAt.data() + thinner.changedAt.size(), uint8_t(0));
    }

    for (int pass = 1; pass <= totalPasses; ++pass) {
        if (PollEscapeKey() == 1) break;
        FormatMessage("%s %2d %s %2d ..  ", "Image Pass", pass, "of", totalPasses);
        ShowStatusMessage(Shell.MessageBuffer);
        ShowProgressStep(0);
        ShowProgressStep(1);

        const int bands = ListChangedRowBands(pass);
        int64_t rows = 0;
        std::fill(thinner.eligible.begin(), thinner.eligible.end(), uint8_t(0));
        for (int b = 0; b < bands; ++b) {
            const RowBand& band = Thinning.RowBandList[size_t(b)];
            rows += int64_t(band.last) - band.first + 1;
            // Only rows with two band rows above and below them take deletions.
            for (int y = band.first + 2; y <= band.last - 2; ++y)
                thinner.eligible[size_t(y - region.top)] = 1;
        }
        PathTracking.RowsPerProgressStep = unsigned((4 * rows + 10) / 10);
        PassProgress progress(PathTracking.RowsPerProgressStep);
        bool stopped = false;

        if (!(mode == 4 || (mode == 3 && pass == 1))) {
            changeCount = 0;
            int64_t deleted = 0;
            for (int subPass = 0; subPass < 4 && !stopped; ++subPass)
                stopped = !thinner.SubPass(subPass, progress, &deleted);
            changeCount = int(std::min<int64_t>(deleted, INT32_MAX));
        }
        if (!stopped && changeCount > 0 && (mode == 2 || mode == 3 || mode == 4) && pass == totalPasses - 1) {
            PathTracking.RowsPerProgressStep = unsigned((rows + 10) / 10);
            ShowProgressStep(2);
            ShowProgressStep(0);
            PassProgress interiorProgress(PathTracking.RowsPerProgressStep);
            stopped = !thinner.RemoveInterior(flag, interiorProgress);
            // The removal leaves no stamps: the next pass decides every word of its rows afresh.
            std::fill(thinner.rowDecidedAt.begin(), thinner.rowDecidedAt.end(), std::numeric_limits<int>::min());
        }
        if (mode == 3) {
            std::fill(Thinning.RowChangedFlags.begin() + region.top,
                      Thinning.RowChangedFlags.begin() + region.bottom + 1, uint8_t(1));
            changeCount += 1;
        }
        ShowProgressStep(2);
        ShowProgressStep(0);
        if (stopped || changeCount <= 0) break;
    }
    Thinning.LastPassChangeCount = changeCount;
    return changeCount;
}
