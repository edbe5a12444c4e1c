// The fax code tables of ITU-T T.4 as lookup tables over the next 12 (white), 13 (black) and 7
// (mode) bits, a bit reader that reads zeros past the data, and rows kept as the columns at which
// the colour changes, the first run white.
#include "pdf/pdf_ccitt.h"
#include "platform/system/memory.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace pdf {

namespace {

// Turns fax-compressed data into packed rows of pixels. DecodeCcittStrict sizes the output, then
// calls NextRow and Paint in turn for each row until the rows are full, the data end or a code is
// bad. NextRow makes the row before it the reference line, decodes the new one by Row1D or Row2D,
// and lets AfterRow read what stands between rows and choose the coding of the next. Paint must
// follow its NextRow directly, because the next call overwrites the coding line. An error ends the
// whole decoding, with no attempt to find the next row.
struct Code {
    const char* bits;
    int value;
};

// Terminating codes (0..63), make-up codes (64..1728) and the extended make-up codes
// (1792..2560, the same for both colours).
constexpr Code kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},         {"1011", 4},
    {"1100", 5},         {"1110", 6},         {"1111", 7},         {"10011", 8},        {"10100", 9},
    {"00111", 10},       {"01000", 11},       {"001000", 12},      {"000011", 13},      {"110100", 14},
    {"110101", 15},      {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},     {"0101000", 24},
    {"0101011", 25},     {"0010011", 26},     {"0100100", 27},     {"0011000", 28},     {"00000010", 29},
    {"00000011", 30},    {"00011010", 31},    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},
    {"00010100", 35},    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},    {"00101101", 44},
    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},    {"00001011", 48},    {"01010010", 49},
    {"01010011", 50},    {"01010100", 51},    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},
    {"01011000", 55},    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},    {"11011", 64},
    {"10010", 128},      {"010111", 192},     {"0110111", 256},    {"00110110", 320},   {"00110111", 384},
    {"01100100", 448},   {"01100101", 512},   {"01101000", 576},   {"01100111", 640},   {"011001100", 704},
    {"011001101", 768},  {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

// The longest codes here have 13 bits, so the black table needs 13 bits of look-ahead where the
// white one does with 12.
constexpr Code kBlackCodes[] = {
    {"0000110111", 0},     {"010", 1},            {"11", 2},             {"10", 3},
    {"011", 4},            {"0011", 5},           {"0010", 6},           {"00011", 7},
    {"000101", 8},         {"000100", 9},         {"0000100", 10},       {"0000101", 11},
    {"0000111", 12},       {"00000100", 13},      {"00000111", 14},      {"000011000", 15},
    {"0000010111", 16},    {"0000011000", 17},    {"0000001000", 18},    {"00001100111", 19},
    {"00001101000", 20},   {"00001101100", 21},   {"00000110111", 22},   {"00000101000", 23},
    {"00000010111", 24},   {"00000011000", 25},   {"000011001010", 26},  {"000011001011", 27},
    {"000011001100", 28},  {"000011001101", 29},  {"000001101000", 30},  {"000001101001", 31},
    {"000001101010", 32},  {"000001101011", 33},  {"000011010010", 34},  {"000011010011", 35},
    {"000011010100", 36},  {"000011010101", 37},  {"000011010110", 38},  {"000011010111", 39},
    {"000001101100", 40},  {"000001101101", 41},  {"000011011010", 42},  {"000011011011", 43},
    {"000001010100", 44},  {"000001010101", 45},  {"000001010110", 46},  {"000001010111", 47},
    {"000001100100", 48},  {"000001100101", 49},  {"000001010010", 50},  {"000001010011", 51},
    {"000000100100", 52},  {"000000110111", 53},  {"000000111000", 54},  {"000000100111", 55},
    {"000000101000", 56},  {"000001011000", 57},  {"000001011001", 58},  {"000000101011", 59},
    {"000000101100", 60},  {"000001011010", 61},  {"000001100110", 62},  {"000001100111", 63},
    {"0000001111", 64},    {"000011001000", 128}, {"000011001001", 192}, {"000001011011", 256},
    {"000000110011", 320}, {"000000110100", 384}, {"000000110101", 448}, {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

// These have 11 or 12 bits, so they fit both the white and the black table.
constexpr Code kExtendedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// The order matters: Row2D uses the vertical modes as indexes into kOffsets, so a mode added or
// moved here must be matched there.
enum Mode : int { kPass = 1, kHorizontal, kV0, kVR1, kVR2, kVR3, kVL1, kVL2, kVL3 };
constexpr Code kModeCodes[] = {{"0001", kPass}, {"001", kHorizontal}, {"1", kV0},      {"011", kVR1},
                               {"000011", kVR2}, {"0000011", kVR3},  {"010", kVL1},    {"000010", kVL2},
                               {"0000010", kVL3}};

// One entry per value of the next `bits` bits: the code's value and length (0: no code).
struct Entry {
    // Holds the largest run of the tables, 2560, which a byte could not.
    int16_t value = 0;
    int8_t length = 0;
};
template <int Bits> struct Table {
    std::array<Entry, size_t(1) << Bits> entries{};
    // Gives each code every index that begins with its bits, so that one look-up finds it whatever
    // follows. No code may be longer than Bits, or the shifts below would be negative.
    template <size_t N> void Add(const Code (&codes)[N]) {
        for (const Code& c : codes) {
            const int length = int(std::strlen(c.bits));
            unsigned prefix = 0;
            for (int i = 0; i < length; ++i)
                prefix = prefix << 1 | unsigned(c.bits[i] == '1');
            // White "0111" in a table of 12 bits has prefix 7 and length 4: first is 7 << 8 = 1792
            // and count 256, so entries 1792 to 2047 all say run 2, length 4.
            const unsigned first = prefix << (Bits - length), count = 1u << (Bits - length);
            for (unsigned i = 0; i < count; ++i)
                entries[first + i] = Entry{int16_t(c.value), int8_t(length)};
        }
    }
};

struct Tables {
    Table<12> white;
    Table<13> black;
    Table<7> mode;
    Tables() {
        white.Add(kWhiteCodes);
        white.Add(kExtendedCodes);
        black.Add(kBlackCodes);
        black.Add(kExtendedCodes);
        mode.Add(kModeCodes);
    }
};
// The tables are built at the first call and shared by all decoders afterwards; initialising a
// local static is thread-safe in C++.
const Tables& CodeTables() {
    static const Tables tables;
    return tables;
}

// Bits of the data, most significant first; past the end they read as 0.
class BitReader {
  public:
    explicit BitReader(std::string_view data) : data_(data), total_(uint64_t(data.size()) * 8) {}
    bool AtEnd() const { return position_ >= total_; }
    // The next n bits (n <= 16), or -1 when no bit is left.
    int Look(int n) const {
        // Only a reader with no bit left gives -1. When fewer than n bits remain, the missing ones
        // read as 0, so a last short code can still be found.
        if (AtEnd()) return -1;
        uint32_t v = 0;
        const uint64_t byte = position_ / 8;
        // Three bytes are enough: at most 7 bits already used in the first byte and 16 wanted make
        // 23 of the 24.
        for (uint64_t i = 0; i < 3; ++i)
            v = v << 8 | (byte + i < data_.size() ? uint8_t(data_[size_t(byte + i)]) : 0u);
        // At bit position 5 with n = 12 the shift is 24 - 5 - 12 = 7, which leaves bits 5 to 16 at
        // the bottom for the mask.
        const int shift = 24 - int(position_ % 8) - n;
        return int((v >> shift) & ((1u << n) - 1));
    }
    // Stopping at total_ keeps the position within the data even when a code was completed by
    // zeros from past the end.
    void Eat(int n) { position_ = std::min(total_, position_ + uint64_t(n)); }
    // Rounds up to a byte border: position 13 becomes 16, and 16 stays 16.
    void AlignToByte() { position_ = std::min(total_, (position_ + 7) / 8 * 8); }

  private:
    std::string_view data_;
    uint64_t total_;
    uint64_t position_ = 0;
};

std::string Hex4(int v) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x", unsigned(v) & 0xFFFFu);
    return text;
}

class Decoder {
  public:
    // p_ refers to the caller's parameters, so they must outlive the decoder. The cast of columns
    // relies on the caller having limited it to what an int32_t holds.
    Decoder(std::string_view data, const CcittParameters& p, std::vector<std::string>* warnings)
        : bits_(data), p_(p), columns_(int32_t(p.columns)), warnings_(warnings) {
        reference_.reserve(size_t(columns_) + 3);
        coding_.reserve(size_t(columns_) + 3);
        // Before the first row: one white run over the whole row.
        coding_.clear();
        // Below 0 every row is two-dimensional and this never changes; above 0 AfterRow sets it
        // again from the tag bit.
        twoD_ = p.k < 0;
    }

    // Decodes the next row into the coding line. 1 a row, 0 the data have ended, -1 a coding error.
    int NextRow() {
        if (endOfData_) return 0;
        // The last row must be copied before the coding line is cleared. On the first call it is
        // empty, so the reference line holds only the two end marks and stands for a white row.
        reference_.assign(coding_.begin(), coding_.end());
        // Two end marks let Row2D read b1 and b2 even when no change is left on the reference
        // line.
        reference_.push_back(columns_);
        reference_.push_back(columns_);
        coding_.clear();
        // Data that end between rows are a normal end. Data that end inside a row are an error,
        // found by Run or Row2D.
        if (bits_.AtEnd()) return 0;
        const int rc = twoD_ ? Row2D() : Row1D();
        if (rc <= 0) return rc;
        AfterRow();
        // AfterRow can fail too, on a broken end-of-block sequence, and then the row just decoded
        // is refused with the rest.
        if (error_) return -1;
        // Counted after AfterRow, which needs the index of the row just decoded to recognise the
        // last one.
        ++row_;
        return 1;
    }
    // The row just decoded into (columns + 7) / 8 bytes, white 1.
    void Paint(uint8_t* out) const {
        const size_t bytes = size_t((int64_t(columns_) + 7) / 8);
        std::memset(out, 0xFF, bytes);
        // Clears the unused low bits of the last byte: 10 columns use 2 of its bits, and 0xFF << 6
        // cut to a byte is 0xC0.
        if (columns_ % 8) out[bytes - 1] = uint8_t(0xFF << (8 - columns_ % 8));
        // Entries with an even index start a black run and the next entry ends it. With changes
        // {3, 5} only columns 3 and 4 turn black; with {3} alone the black run goes to the end of
        // the row.
        for (size_t i = 0; i < coding_.size(); i += 2) {
            const int32_t start = coding_[i];
            const int32_t end = i + 1 < coding_.size() ? coding_[i + 1] : columns_;
            ClearRun(out, start, std::min(end, columns_));
        }
    }

  private:
    // Clears single bits up to a byte border, then whole bytes, then the bits left over. From 3 to
    // 21 that is bits 3 to 7, byte 1, and bits 16 to 20.
    static void ClearRun(uint8_t* out, int32_t from, int32_t to) {
        if (to <= from) return;
        int32_t x = from;
        while (x < to && (x & 7)) {
            out[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
            ++x;
        }
        const int32_t whole = (to - x) / 8;
        if (whole > 0) {
            std::memset(out + (x >> 3), 0, size_t(whole));
            x += whole * 8;
        }
        for (; x < to; ++x)
            out[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
    }

    void Warn(const std::string& text) {
        if (warnings_) warnings_->push_back("(Tiff Warning) " + text);
    }
    int Fail() {
        error_ = true;
        return -1;
    }

    // A run of one colour: make-up codes ended by a terminating code. -1 after a bad code.
    int64_t Run(bool black) {
        // A white run of 200 comes as make-up code 192 and terminating code 8. Run 0 has a code as
        // well, so a make-up code is always followed by another code.
        const Tables& t = CodeTables();
        int64_t run = 0;
        for (;;) {
            // The number of bits must equal the table's width, since the value is used directly as
            // the index.
            const int look = bits_.Look(black ? 13 : 12);
            if (look < 0) return Fail(); // the data end inside a row
            const Entry e = black ? t.black.entries[size_t(look)] : t.white.entries[size_t(look)];
            if (e.length == 0) {
                Warn(std::string(black ? "Bad black code (" : "Bad white code (") + Hex4(look) + ") encountered");
                bits_.Eat(1);
                return Fail();
            }
            bits_.Eat(e.length);
            run += e.value;
            if (e.value < 64) return run;
            // Make-up codes could follow each other without end; this stops them once the sum is
            // far past the row, and 64 bits keep the sum from overflowing before that.
            if (run > int64_t(columns_) + 2560) return BadLength(run);
        }
    }
    int BadLength(int64_t at) {
        Warn("Bad row length (" + std::to_string(at) + ") encountered");
        return Fail();
    }
    // Zero-length runs add changes without moving along the row, so the row's width alone does not
    // bound the list. False tells the caller to give up.
    bool Push(int64_t change) {
        if (coding_.size() > size_t(columns_) + 1) return false;
        coding_.push_back(int32_t(change));
        return true;
    }

    // Runs alternate in colour and the first is white, so a row that begins black starts with a
    // white run of 0 and a change at column 0. The runs must add up to exactly the row's width.
    int Row1D() {
        int64_t a0 = 0;
        bool black = false;
        while (a0 < columns_) {
            const int64_t run = Run(black);
            if (run < 0) return -1;
            a0 += run;
            if (a0 > columns_) return BadLength(a0);
            if (!Push(a0)) return BadLength(a0);
            black = !black;
        }
        // The last run ends at the row's edge, which is no change of colour, and the reference
        // line gets its own end marks.
        if (!coding_.empty() && coding_.back() == columns_) coding_.pop_back();
        return 1;
    }

    int Row2D() {
        const Tables& t = CodeTables();
        // Starts left of the first pixel, so that a change at column 0 of the reference line still
        // counts as right of a0.
        int64_t a0 = -1;
        bool black = false;
        size_t b = 0; // where the search for b1 starts on the reference line
        while (a0 < columns_) {
            // b1: the first change on the reference line right of a0 to the colour opposite a0's.
            while (b < reference_.size() && (reference_[b] <= a0 || (b & 1) != (black ? 1u : 0u)))
                ++b;
            // Past the last usable change both b1 and b2 become the row's width, and the read of b
            // + 1 stays inside the list.
            if (b + 1 >= reference_.size()) b = reference_.size() - 2; // the sentinels: columns, columns
            const int64_t b1 = reference_[b], b2 = reference_[b + 1];
            const int look = bits_.Look(7);
            if (look < 0) return Fail();
            const Entry e = t.mode.entries[size_t(look)];
            if (e.length == 0) {
                Warn("Bad 2D code (" + Hex4(look) + ") encountered");
                Warn("Bad 2D code " + Hex4(0xFF) + " encountered");
                return Fail();
            }
            bits_.Eat(e.length);
            // Runs are counted from column 0 at the start of the row, not from -1.
            const int64_t start = std::max<int64_t>(a0, 0);
            switch (e.value) {
            case kPass:
                // Passes over a run of the reference line without a change or a new colour; the
                // run in hand goes on below it.
                a0 = b2;
                break;
            case kHorizontal: {
                const int64_t r1 = Run(black);
                if (r1 < 0) return -1;
                const int64_t r2 = Run(!black);
                if (r2 < 0) return -1;
                // At the start of a row, runs of 4 white and 3 black give changes at 4 and 7, and
                // a0 goes on from 7. The colour stays, since two runs were used up.
                const int64_t a1 = start + r1, a2 = a1 + r2;
                if (a2 > columns_) return BadLength(a2);
                if (!Push(a1) || !Push(a2)) return BadLength(a2);
                a0 = a2;
                break;
            }
            default: {
                static constexpr int kOffsets[] = {0, 0, 0, 0, 1, 2, 3, -1, -2, -3};
                // With b1 at 20, kVR2 puts the change at 22 and kVL1 at 19.
                const int64_t a1 = b1 + kOffsets[e.value];
                // A change may fall on the current position but not before it, so the changes stay
                // in ascending order for Paint.
                if (a1 < start || a1 > columns_) return BadLength(a1);
                if (!Push(a1)) return BadLength(a1);
                a0 = a1;
                black = !black;
                break;
            }
            }
            // The search for the next b1 may start two changes back: a vertical step to the left
            // can put a0 before changes already passed.
            b = b >= 2 ? b - 2 : 0;
            if (a0 > columns_) return BadLength(a0);
        }
        // Changes at the row's edge are dropped, and there can be more than one: a horizontal code
        // may end both its runs there.
        while (!coding_.empty() && coding_.back() >= columns_)
            coding_.pop_back();
        return 1;
    }

    // An end-of-line code is eleven zeros and a one, which reads as 1 in 12 bits.
    bool LookEol() const { return bits_.Look(12) == 1; }
    void EatEol() {
        bits_.Eat(12);
        // In mixed coding a tag bit follows each end-of-line code and has to go with it, or the
        // next look would be one bit off.
        if (p_.k > 0) bits_.Eat(1);
    }

    void AfterRow() {
        if (p_.encodedByteAlign) bits_.AlignToByte();
        bool eol = false;
        // Without an end-of-block code only the row count can end the data, so what follows the
        // last row is not looked at.
        if (!p_.endOfBlock && row_ == p_.rows - 1) {
            endOfData_ = true;
            return;
        }
        // Skips fill one bit at a time until the 12 bits ahead are not all zero. Fourteen zeros
        // and a one take three steps and are then seen as an end-of-line code. Other bits are left
        // alone, for they belong to the next row.
        for (;;) {
            const int look = bits_.Look(12);
            if (look < 0) {
                endOfData_ = true;
                return;
            }
            if (look != 0) {
                if (look == 1) {
                    bits_.Eat(12);
                    eol = true;
                }
                break;
            }
            bits_.Eat(1);
        }
        if (p_.k > 0) {
            const int tag = bits_.Look(1);
            if (tag < 0) {
                endOfData_ = true;
                return;
            }
            // A tag of 1 announces a one-dimensional row, 0 a two-dimensional one.
            twoD_ = tag == 0;
            bits_.Eat(1);
        }
        // Two end-of-line codes in a row end the block. Group 4 needs just these two; the other
        // codings need six: the one taken above, the one taken here and four in the loop.
        if (p_.endOfBlock && eol && LookEol()) {
            EatEol();
            if (p_.k >= 0)
                for (int i = 0; i < 4; ++i) {
                    if (!LookEol()) {
                        Warn("Bad RTC code encountered");
                        error_ = true;
                        return;
                    }
                    EatEol();
                }
            endOfData_ = true;
        }
    }

    BitReader bits_;
    const CcittParameters& p_;
    int32_t columns_;
    std::vector<std::string>* warnings_;
    std::vector<int32_t> reference_, coding_;
    bool twoD_ = false, endOfData_ = false, error_ = false;
    int64_t row_ = 0;
};

} // namespace

int DecodeCcittStrict(std::string_view data, const CcittParameters& parameters, std::vector<uint8_t>& out,
                      int64_t* rowsDecoded, std::vector<std::string>* warnings) {
    out.clear();
    if (rowsDecoded) *rowsDecoded = 0;
    CcittParameters p = parameters;
    // At least one column makes rowBytes at least 1, which the write to the last byte of a line
    // needs, and the upper bound fits the decoder's 32-bit width.
    p.columns = std::clamp<int64_t>(p.columns, 1, 2147483643);
    const int64_t rows = std::max<int64_t>(p.rows, 0);
    // 1728 columns take 216 bytes, 1730 take 217.
    const uint64_t rowBytes = uint64_t(p.columns + 7) / 8;
    if (rows > 0 && rowBytes * uint64_t(rows) > (uint64_t(1) << 31)) return -2;
    // A row can never be coded in fewer than one bit; rows the data cannot hold stay white.
    if (!platform::system::TryAllocate([&] { out.assign(size_t(rowBytes * uint64_t(rows)), 0); })) {
        return -2;
    }
    const uint8_t lastMask = p.columns % 8 ? uint8_t(0xFF << (8 - p.columns % 8)) : uint8_t(0xFF);
    // The decoder keeps a reference to the local copy p, so it sees the limited width.
    Decoder decoder(data, p, warnings);
    int64_t row = 0;
    for (; row < rows; ++row) {
        uint8_t* line = out.data() + size_t(row) * rowBytes;
        const int rc = decoder.NextRow();
        if (rc < 0) {
            // A caller gets no half-decoded picture after an error, and rowsDecoded stays 0.
            out.clear();
            return -6;
        }
        if (rc == 0) break;
        decoder.Paint(line);
    }
    if (rowsDecoded) *rowsDecoded = row;
    // Rows after the end of the data get the same form as a painted white row, with the unused
    // bits clear.
    for (int64_t y = row; y < rows; ++y) {
        uint8_t* line = out.data() + size_t(y) * rowBytes;
        std::memset(line, 0xFF, size_t(rowBytes));
        line[rowBytes - 1] = lastMask;
    }
    // Done last and on whole bytes, so the unused bits and the filled-up rows are inverted too.
    if (p.blackIs1)
        for (uint8_t& v : out)
            v = uint8_t(~v);
    return 0;
}

} // namespace pdf
