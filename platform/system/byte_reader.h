// Bounded reading of binary input: every read checks the remaining length and fails instead of
// running past the end; once a read fails the reader stays failed, so a parser can read a whole
// header and test Ok() once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::system {

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit ByteReader(const std::vector<uint8_t>& bytes) : data_(bytes.data()), size_(bytes.size()) {}

    size_t Size() const { return size_; }
    size_t Position() const { return pos_; }
    size_t Remaining() const { return pos_ <= size_ ? size_ - pos_ : 0; }
    bool Ok() const { return ok_; }
    const uint8_t* Data() const { return data_; }

    // Moves to an absolute offset; fails beyond the end (the end itself is allowed).
    bool Seek(uint64_t offset);
    bool Skip(uint64_t count);

    uint8_t U8();
    uint16_t U16LE();
    uint32_t U32LE();
    uint64_t U64LE();
    uint16_t U16BE();
    uint32_t U32BE();
    int16_t I16LE() { return static_cast<int16_t>(U16LE()); }
    int32_t I32LE() { return static_cast<int32_t>(U32LE()); }
    int16_t I16BE() { return static_cast<int16_t>(U16BE()); }
    int32_t I32BE() { return static_cast<int32_t>(U32BE()); }
    double F64LE();

    // Copies count bytes out; false (and nothing read) when fewer remain.
    bool Read(void* out, size_t count);
    // A view of the next count bytes, or nullptr when fewer remain; advances past them.
    const uint8_t* Take(size_t count);

private:
    bool Need(uint64_t count);

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Reads a whole file, refusing files larger than maxBytes. False when it cannot be read or is not
// a regular file (a pipe or device is refused at once, never waited on).
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out,
                                 uint64_t maxBytes = uint64_t(1) << 32);

// True when count * size fits in 64 bits and is at most limit; the product goes to *product.
[[nodiscard]] bool CheckedSize(uint64_t count, uint64_t size, uint64_t limit, uint64_t* product);

} // namespace platform::system
