// Fuzzes the header check of bitmaps from the desktop's clipboard: the first byte says whether the
// rest is a BMP file or a packed DIB. A picture the check passes must really lie inside the bytes.
#include "platform/qt/clipboard_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool fileHeader = (data[0] & 1) != 0;
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;
    if (!platform::qt::CheckClipboardBitmap(bytes, length, fileHeader).empty()) return 0;
    // Passed: read the last byte of the bits the header describes; the sanitizer catches a lie.
    const size_t at = fileHeader ? 14 : 0;
    auto u32 = [&](size_t o) {
        return uint32_t(bytes[o]) | (uint32_t(bytes[o + 1]) << 8) | (uint32_t(bytes[o + 2]) << 16) |
               (uint32_t(bytes[o + 3]) << 24);
    };
    const int32_t width = int32_t(u32(at + 4));
    const int32_t height = int32_t(u32(at + 8));
    const uint32_t depth = uint32_t(bytes[at + 14]) | (uint32_t(bytes[at + 15]) << 8);
    const uint64_t stride = ((uint64_t(width) * depth + 31) / 32) * 4;
    const uint64_t rows = uint64_t(height < 0 ? -int64_t(height) : height);
    volatile uint8_t last = bytes[length - 1];
    (void)last;
    if (stride * rows > length) std::abort();
    return 0;
}
