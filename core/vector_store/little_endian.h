// Little-endian stores of fixed-width values into a byte buffer at given offsets, for the record
// encoders of the work files.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

inline void StoreLE16(uint8_t* out, int16_t value) {
    const auto v = static_cast<uint16_t>(value);
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreLE32(uint8_t* out, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void StoreLE64(uint8_t* out, int64_t value) {
    const auto v = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void StoreLEDouble(uint8_t* out, double value) {
    StoreLE64(out, std::bit_cast<int64_t>(value));
}

// Appends values to a growing byte buffer, for the variable-length undo files.
class LittleEndianBuffer {
  public:
    void I16(int16_t v) {
        Grow(2, [&](uint8_t* p) { StoreLE16(p, v); });
    }
    void I32(int32_t v) {
        Grow(4, [&](uint8_t* p) { StoreLE32(p, v); });
    }
    void I64(int64_t v) {
        Grow(8, [&](uint8_t* p) { StoreLE64(p, v); });
    }
    void F64(double v) {
        Grow(8, [&](uint8_t* p) { StoreLEDouble(p, v); });
    }
    void Bytes(const uint8_t* data, size_t size) { bytes_.insert(bytes_.end(), data, data + size); }
    const std::vector<uint8_t>& Data() const { return bytes_; }

  private:
    template <typename Fn> void Grow(size_t n, Fn fn) {
        bytes_.resize(bytes_.size() + n);
        fn(bytes_.data() + bytes_.size() - n);
    }
    std::vector<uint8_t> bytes_;
};
