// The general PDF stream filters, each bounded by its caller's output limit.
#include "pdf/pdf_filters.h"
#include "platform/system/memory.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pdf {

// Decodes the stream filters of PDF and deflates data for the writer. Each function works on a
// byte view and an output string and keeps no state between calls; the decoders clear the output
// first and append no more than the caller's limit. Flate and LZW data that used a predictor need
// two passes in order: decompression, then DecodePdfPredictor on the result. Damaged input is
// mostly handled by keeping what was decoded so far, while the return value tells how far the
// decoder got.
int InflatePdfData(std::string_view in, size_t limit, std::string& out) {
    out.clear();
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return -3;
    unsigned char buffer[16384];
    const unsigned char* src = reinterpret_cast<const unsigned char*>(in.data());
    size_t left = in.size();
    int result = 0;
    for (;;) {
        if (z.avail_in == 0 && left > 0) {
            // zlib counts its input in a uInt, so the data are fed in pieces of at most 1 GiB and
            // the next piece is offered once the last is used up.
            const size_t n = std::min<size_t>(left, 1u << 30);
            z.next_in = const_cast<unsigned char*>(src);
            z.avail_in = uInt(n);
            src += n;
            left -= n;
        }
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const size_t got = sizeof buffer - z.avail_out;
        if (got > 0) {
            // Reaching the limit exactly is no cut; one byte more is. With a limit of 20000 the
            // first 16384 bytes fit, and of a second full buffer 3616 are kept. Since out never
            // grows past the limit, the subtraction cannot wrap.
            if (out.size() + got > limit) {
                out.append(reinterpret_cast<char*>(buffer), limit - out.size());
                result = 2;
                break;
            }
            out.append(reinterpret_cast<char*>(buffer), got);
        }
        if (rc == Z_STREAM_END) break;
        // Z_BUF_ERROR only says that no progress was possible. It means the end of the data when
        // nothing is left to feed; otherwise the loop goes round and supplies more.
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && left == 0) {
            result = 1; // the data ended before the stream did
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            result = out.empty() ? -3 : 1;
            break;
        }
    }
    inflateEnd(&z);
    return result;
}

bool DeflatePdfData(std::string_view in, int level, std::string& out) {
    out.clear();
    // compressBound gives the worst case, so compress2 has room for data that do not shrink; it
    // then overwrites `bound` with the real length, to which the string is trimmed.
    uLongf bound = compressBound(uLong(in.size()));
    if (!platform::system::TryAllocate([&] { out.resize(bound); })) {
        return false;
    }
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &bound, reinterpret_cast<const Bytef*>(in.data()),
                  uLong(in.size()), level) != Z_OK)
        return false;
    out.resize(bound);
    return true;
}

bool DecodePdfPredictor(const PdfPredictorParams& p, std::string_view in, size_t limit, std::string& out) {
    out.clear();
    if (p.predictor < 2) {
        out.assign(in.substr(0, std::min(in.size(), limit)));
        return true;
    }
    const int colors = p.colors <= 0 ? 1 : p.colors;
    const int bits = p.bitsPerComponent <= 0 ? 8 : p.bitsPerComponent;
    // The checks also bound the row buffers: 2^24 columns of 32 components at 16 bits are 2^30
    // bytes a row.
    if (colors > 32 || (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) || p.columns <= 0 ||
        p.columns > (1 << 24))
        return false;
    // Distance in bytes to the same component of the pixel on the left, at least 1: three 8-bit
    // colours give 3, one 1-bit colour gives 1.
    const size_t bpp = (size_t(colors) * bits + 7) / 8;
    const size_t rowBytes = (size_t(p.columns) * colors * bits + 7) / 8;
    // Each row buffer starts with bpp zero bytes, so the first pixel finds a zero left neighbour
    // and the first row a zero row above, without special cases.
    std::vector<uint8_t> prev(rowBytes + bpp, 0), cur(rowBytes + bpp, 0);
    size_t at = 0;
    if (p.predictor == 2) {
        if (bits != 8 && bits != 16) {
            // Sub-byte TIFF prediction is rare; the rows pass unchanged rather than wrongly.
            out.assign(in.substr(0, std::min(in.size(), limit)));
            return true;
        }
        while (at < in.size() && out.size() < limit) {
            // The last row may be short; only the bytes present are decoded and written.
            const size_t n = std::min(rowBytes, in.size() - at);
            std::memcpy(cur.data() + bpp, in.data() + at, n);
            at += n;
            if (bits == 8) {
                for (size_t i = bpp; i < bpp + n; ++i)
                    if (i >= 2 * bpp) cur[i] = uint8_t(cur[i] + cur[i - bpp]);
            } else {
                for (size_t i = 2 * bpp; i + 1 < bpp + n; i += 2) {
                    // 16-bit samples are big-endian and are added as whole numbers so that the
                    // carry reaches the high byte: 00 FF plus 00 02 gives 01 01.
                    const unsigned v = (unsigned(cur[i]) << 8 | cur[i + 1]) +
                                       (unsigned(cur[i - bpp]) << 8 | cur[i - bpp + 1]);
                    cur[i] = uint8_t(v >> 8);
                    cur[i + 1] = uint8_t(v);
                }
            }
            out.append(reinterpret_cast<char*>(cur.data() + bpp), std::min(n, limit - out.size()));
        }
        return true;
    }
    while (at < in.size() && out.size() < limit) {
        // For 3 to 9 this is negative and matches no case, so the row bytes pass unchanged, though
        // the tag byte in front of them is still consumed.
        int type = p.predictor - 10;
        const int tag = uint8_t(in[at++]);
        if (p.predictor >= 10) type = tag; // each row names its own PNG filter
        if (at >= in.size()) break;
        const size_t n = std::min(rowBytes, in.size() - at);
        // Clears the rest of the previous contents, so that a short last row is followed by zeros
        // and not by old bytes.
        std::fill(cur.begin(), cur.end(), 0);
        std::memcpy(cur.data() + bpp, in.data() + at, n);
        at += n;
        for (size_t i = bpp; i < bpp + rowBytes; ++i) {
            // `a` is already decoded because the loop runs from left to right; `u` and `c` come
            // from the finished row above.
            const int a = cur[i - bpp], u = prev[i], c = prev[i - bpp];
            int add = 0;
            switch (type) {
            case 1:
                add = a;
                break;
            case 2:
                add = u;
                break;
            case 3:
                add = (a + u) / 2;
                break;
            case 4: {
                // Paeth takes the neighbour nearest to a + u - c, ties going to left, then up.
                // With a = 10, u = 20 and c = 15 the estimate is 15, the distances are 5, 5 and 0,
                // and c is added.
                const int pp = a + u - c, pa = std::abs(pp - a), pb = std::abs(pp - u), pc = std::abs(pp - c);
                add = pa <= pb && pa <= pc ? a : pb <= pc ? u : c;
                break;
            }
            default:
                break;
            }
            cur[i] = uint8_t(cur[i] + add);
        }
        out.append(reinterpret_cast<char*>(cur.data() + bpp), std::min(n, limit - out.size()));
        // The decoded row becomes the row above for the next round; the swap avoids a copy.
        std::swap(cur, prev);
    }
    return true;
}

bool DecodeLzwData(std::string_view in, int earlyChange, size_t limit, std::string& out) {
    out.clear();
    // A word is stored as its last byte plus the code of the word before it. `first` and `length`
    // are kept so that neither needs a walk down the chain.
    struct Entry {
        int prefix;
        uint8_t last;
        uint8_t first;
        uint32_t length;
    };
    std::vector<Entry> table(4096);
    for (int i = 0; i < 256; ++i)
        table[i] = {-1, uint8_t(i), uint8_t(i), 1};
    int next = 258, width = 9, previous = -1;
    uint32_t buffer = 0;
    int bitsHeld = 0;
    size_t at = 0;
    std::string word;
    auto emit = [&](int code) {
        word.resize(table[code].length);
        // The chain runs from the last byte to the first, so the word is filled from its end.
        for (int c = code, k = int(table[code].length) - 1; c >= 0 && k >= 0; c = table[c].prefix, --k)
            word[size_t(k)] = char(table[c].last);
        const size_t room = limit - out.size();
        out.append(word.data(), std::min(room, word.size()));
    };
    while (out.size() < limit) {
        while (bitsHeld < width && at < in.size()) {
            buffer = buffer << 8 | uint8_t(in[at++]);
            bitsHeld += 8;
        }
        if (bitsHeld < width) break;
        // New bytes enter at the low end, so the oldest unread bits lie highest. At most 19 bits
        // are held at once, and used ones are masked away here.
        const int code = int(buffer >> (bitsHeld - width)) & ((1 << width) - 1);
        bitsHeld -= width;
        if (code == 256) {
            next = 258;
            width = 9;
            previous = -1;
            continue;
        }
        if (code == 257) break;
        // The first code after a clear must be a single byte and adds no table entry, as there is
        // no earlier word to extend.
        if (previous < 0) {
            if (code > 255) return !out.empty();
            emit(code);
            previous = code;
            continue;
        }
        if (code < next) {
            emit(code);
            if (next < 4096)
                table[next] = {previous, table[code].first, table[previous].first,
                               table[previous].length + 1};
        } else if (code == next && next < 4096) {
            table[next] = {previous, table[previous].first, table[previous].first,
                           table[previous].length + 1};
            emit(code);
        } else {
            return !out.empty();
        }
        if (next < 4096) ++next;
        previous = code;
        // With earlyChange 1 the codes grow to 10 bits when `next` reaches 511, with 0 when it
        // reaches 512. Width stops at 12 bits, matching the 4096 entries.
        if (next + earlyChange >= (1 << width) && width < 12) ++width;
    }
    return true;
}

bool DecodeRunLengthData(std::string_view in, size_t limit, std::string& out) {
    out.clear();
    size_t at = 0;
    while (at < in.size() && out.size() < limit) {
        // 0 to 127 copies the next n + 1 bytes, 129 to 255 repeats one byte 257 - n times (254
        // gives three), and 128 ends the data.
        const int n = uint8_t(in[at++]);
        if (n == 128) break;
        if (n < 128) {
            const size_t count = std::min<size_t>(size_t(n) + 1, in.size() - at);
            out.append(in.data() + at, std::min(count, limit - out.size()));
            at += count;
        } else {
            if (at >= in.size()) break;
            out.append(std::min<size_t>(size_t(257 - n), limit - out.size()), in[at++]);
        }
    }
    return true;
}

size_t DecodeAscii85Stream(std::string_view in, size_t limit, std::string& out, std::string* message) {
    out.clear();
    size_t at = 0;
    if (in.size() >= 2 && in[0] == '<' && in[1] == '~') at = 2;
    // Five digits can reach 85^5 - 1 = 4437053124, which is more than 32 bits hold; the 64-bit
    // value lets the group be tested instead of wrapping.
    uint64_t value = 0;
    int count = 0;
    auto fail = [&](std::string text) -> size_t {
        if (message) *message = std::move(text);
        return 0;
    };
    auto put = [&](uint32_t v, int bytes) {
        for (int k = 0; k < bytes && out.size() < limit; ++k)
            out.push_back(char(v >> (24 - 8 * k)));
    };
    while (at < in.size()) {
        const unsigned char c = uint8_t(in[at++]);
        if (c == 0 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 127) continue;
        if (c == 'z') {
            if (count != 0) return fail("z inside ascii85 5-tuple\n");
            put(0, 4);
            continue;
        }
        if (c == '~') {
            if (at >= in.size() || in[at] != '>') return fail("~ without > in ascii85 section\n");
            if (count == 1) return out.size(); // a lone digit carries no byte
            if (count > 1) {
                // A short group is filled with the highest digit and yields one byte fewer than
                // its digits: "9j" becomes 1298260249, whose top byte is 77, "M".
                for (int k = count; k < 5; ++k)
                    value = value * 85 + 84;
                if (value > 0xFFFFFFFFull) return fail("bad ascii85 group\n");
                put(uint32_t(value), count - 1);
            }
            return out.size();
        }
        if (c < '!' || c > 'u') {
            char text[96];
            std::snprintf(text, sizeof text, "%c: bad character in ascii85 region.\nvalue = %d", c, c);
            return fail(text);
        }
        value = value * 85 + (c - '!');
        if (++count == 5) {
            if (value > 0xFFFFFFFFull) return fail("bad ascii85 group\n");
            put(uint32_t(value), 4);
            value = 0;
            count = 0;
        }
        // A full output counts as success, and the end mark is no longer looked for.
        if (out.size() >= limit) return out.size();
    }
    return fail("EOF inside ascii85 section\n");
}

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

size_t DecodeAsciiHexStream(std::string_view in, size_t limit, std::string& out, std::string* message) {
    out.clear();
    size_t at = 0;
    if (!in.empty() && in[0] == '<') at = 1;
    int high = -1;
    while (at < in.size()) {
        const char c = in[at++];
        if (c == '>') {
            // An odd last digit counts as followed by 0, so "7>" gives the byte 0x70.
            if (high >= 0 && out.size() < limit) out.push_back(char(high << 4));
            return out.size();
        }
        const int v = HexValue(c);
        if (v < 0) {
            // Blanks are skipped silently, other strangers leave a message but do not stop the
            // decoding, so a message can accompany a nonzero length.
            if (!(c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32) && message) {
                char text[64];
                std::snprintf(text, sizeof text, "Invalid character %c in asciiHex section\n",
                              char(std::tolower(uint8_t(c))));
                *message = text;
            }
            continue;
        }
        if (high < 0) {
            high = v;
        } else {
            if (out.size() < limit) out.push_back(char(high << 4 | v));
            high = -1;
        }
    }
    if (message) *message = "EOF inside asciiHex section\n";
    return 0;
}

int HexPairValue(char high, char low) {
    const int h = HexValue(high), l = HexValue(low);
    return (h < 0 ? 0 : h) << 4 | (l < 0 ? 0 : l);
}

} // namespace pdf
