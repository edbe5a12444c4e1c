// One image of an acquisition source received into a packed device-independent bitmap: the
// 40-byte header, the colour table, then the rows bottom row first, each padded to 4 bytes, colour
// pixels as blue, green, red. This is the block the main window takes in as the raster or a tile.
#pragma once

#include "platform/scanning/source_manager.h"

#include <cstdint>
#include <vector>

namespace scanning {

namespace ps = ::platform::scanning;

// A bitmap larger than this is refused before anything is allocated.
inline constexpr std::int64_t kMaxTransferBytes = std::int64_t{2} << 30;

// Bytes of one bitmap row (4-byte aligned) or -1 when out of range.
std::int64_t BitmapRowBytes(std::int64_t width, int bitsPerPixel);

// Pixels per metre of a resolution in dots per inch, truncated.
std::int32_t PixelsPerMetre(double dotsPerInch);

struct TransferResult {
    ps::Outcome outcome;
    std::vector<std::uint8_t> bitmap; // empty unless outcome.code is XferDone
};

// Receives the image the source has started (after StartImage gave `layout`) in blocks of at most
// `blockRows` rows. On a cancel, a failure or sizes out of range the partial image is dropped and
// the bitmap is empty; the source's image is ended either way.
TransferResult ReceiveBitmap(ps::ImageSource& source, const ps::ImageLayout& layout,
                             std::int64_t blockRows = 64);

// Starts the next image of the source and receives it.
TransferResult AcquireBitmap(ps::ImageSource& source, std::int64_t blockRows = 64);

} // namespace scanning
