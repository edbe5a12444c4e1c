#include "platform/scanning/source_manager.h"

namespace platform::scanning {

std::int64_t PackedRowBytes(std::int64_t width, int bitsPerPixel) {
    // Up to 2^40 pixels a row and 64 bits a pixel stays far inside 64 bits; beyond that the
    // source's figures are nonsense.
    if (width <= 0 || width > (std::int64_t{1} << 40) || bitsPerPixel <= 0 || bitsPerPixel > 64) {
        return -1;
    }
    return (width * bitsPerPixel + 7) / 8;
}

} // namespace platform::scanning
