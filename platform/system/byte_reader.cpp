// Bounded binary reads.
#include "platform/system/byte_reader.h"

#include "platform/system/memory.h"
#include "platform/system/paths.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace platform::system {

// The check shared by U8, the multi-byte reads, Skip, Read and Take. After one failure even a
// count of 0 is refused, and pos_ stays where it was.
bool ByteReader::Need(uint64_t count) {
    if (!ok_ || count > Remaining()) {
        ok_ = false;
        return false;
    }
    return true;
}

// The offset is compared as 64 bits before the cast to size_t, so a huge offset from a file header
// cannot be cut down into range.
bool ByteReader::Seek(uint64_t offset) {
    if (!ok_ || offset > size_) {
        ok_ = false;
        return false;
    }
    pos_ = static_cast<size_t>(offset);
    return true;
}

bool ByteReader::Skip(uint64_t count) {
    if (!Need(count))
        return false;
    pos_ += static_cast<size_t>(count);
    return true;
}

uint8_t ByteReader::U8() {
    if (!Need(1))
        return 0;
    return data_[pos_++];
}

uint16_t ByteReader::U16LE() {
    if (!Need(2))
        return 0;
    uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

uint32_t ByteReader::U32LE() {
    if (!Need(4))
        return 0;
    // Each byte is widened before the shift; a plain byte would become a signed int, and shifting
    // it by 24 could reach the sign bit.
    uint32_t v = uint32_t(data_[pos_]) | (uint32_t(data_[pos_ + 1]) << 8) | (uint32_t(data_[pos_ + 2]) << 16) |
                 (uint32_t(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
}

// With 4 to 7 bytes left the low half is read and pos_ moves by 4, then the high half fails and
// the result is 0.
uint64_t ByteReader::U64LE() {
    uint64_t lo = U32LE();
    uint64_t hi = U32LE();
    return ok_ ? lo | (hi << 32) : 0;
}

uint16_t ByteReader::U16BE() {
    if (!Need(2))
        return 0;
    uint16_t v = static_cast<uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
    pos_ += 2;
    return v;
}

uint32_t ByteReader::U32BE() {
    if (!Need(4))
        return 0;
    uint32_t v = (uint32_t(data_[pos_]) << 24) | (uint32_t(data_[pos_ + 1]) << 16) | (uint32_t(data_[pos_ + 2]) << 8) |
                 uint32_t(data_[pos_ + 3]);
    pos_ += 4;
    return v;
}

double ByteReader::F64LE() {
    uint64_t bits = U64LE();
    double d;
    // Copying the bits avoids reading an integer through a double pointer; a failed read gives
    // 0.0.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

bool ByteReader::Read(void* out, size_t count) {
    if (!Need(count))
        return false;
    if (count)
        std::memcpy(out, data_ + pos_, count);
    pos_ += count;
    return true;
}

// The pointer looks into the caller's buffer and lasts only as long as it does.
const uint8_t* ByteReader::Take(size_t count) {
    if (!Need(count))
        return nullptr;
    const uint8_t* p = data_ + pos_;
    pos_ += count;
    return p;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes) {
    FILE* f = OpenRegularFileForReading(path);
    if (!f)
        return false;
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > maxBytes) {
        std::fclose(f);
        return false;
    }
    if (!platform::system::TryAllocate([&] { out.resize(static_cast<size_t>(st.st_size)); })) {
        std::fclose(f);
        return false;
    }
    size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), f);
    // A file that shrank after fstat gives fewer bytes than its size and counts as a failure; out
    // then still has the full size.
    bool ok = got == out.size() && !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool CheckedSize(uint64_t count, uint64_t size, uint64_t limit, uint64_t* product) {
    // Dividing first keeps the product from wrapping: for count 2^33 and size 2^31 the quotient is
    // 2^33 - 1, so the pair is refused.
    if (size != 0 && count > UINT64_MAX / size)
        return false;
    uint64_t p = count * size;
    if (p > limit)
        return false;
    if (product)
        *product = p;
    return true;
}

} // namespace platform::system
