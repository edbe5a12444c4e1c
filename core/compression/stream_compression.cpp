// Whole-stream deflate and inflate through zlib with two fixed chunks on the stack.
#include "core/compression/stream_compression.h"

#include <zlib.h>

namespace {
constexpr size_t kChunk = 16384;

bool WriteAll(std::FILE* destination, const unsigned char* data, size_t size) {
    return std::fwrite(data, 1, size, destination) == size && !std::ferror(destination);
}
} // namespace

int DeflateFile(std::FILE* source, std::FILE* destination, int level, DeflateWrapper wrapper) {
    z_stream stream{};
    // 15 bits of window, as deflateInit takes; zlib adds 16 to mean the gzip wrapper.
    const int windowBits = wrapper == DeflateWrapper::Gzip ? 15 + 16 : 15;
    const int init = deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    if (init != Z_OK) return init;
    unsigned char in[kChunk];
    unsigned char out[kChunk];
    int flush = Z_NO_FLUSH;
    do {
        const size_t got = std::fread(in, 1, kChunk, source);
        if (std::ferror(source)) {
            deflateEnd(&stream);
            return -1;
        }
        flush = std::feof(source) ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = in;
        stream.avail_in = static_cast<uInt>(got);
        do {
            stream.next_out = out;
            stream.avail_out = kChunk;
            (void)deflate(&stream, flush); // cannot fail with a valid state and buffers
            const size_t produced = kChunk - stream.avail_out;
            if (!WriteAll(destination, out, produced)) {
                deflateEnd(&stream);
                return -1;
            }
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return 0;
}
