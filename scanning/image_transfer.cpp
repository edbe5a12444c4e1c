/*
 * Turns the row blocks of one announced image into a single in-memory bitmap. AcquireBitmap starts
 * the image and hands its layout to ReceiveBitmap, which checks the layout, allocates the whole
 * block zeroed, writes header and colour table, then copies the rows to their mirrored places as
 * blocks arrive. A started image leaves through one of two exits: Refuse, which cancels and ends
 * it and returns no bytes, or the XferDone branch, which ends it and moves the finished block out.
 */
#include "scanning/image_transfer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace scanning {
namespace {

// Stores the low byte first by shifting, so the header is little-endian whatever the host's byte
// order: 24 becomes 24, 0.
void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr std::int64_t kHeaderBytes = 40;

// A source that reported Success or XferDone but broke a rule gets OperationError instead, because
// XferDone promises the caller a filled bitmap. Other outcomes, such as a cancel, pass through
// unchanged.
TransferResult Refuse(ps::ImageSource& source, ps::Outcome why) {
    if (why.code == ps::ReturnCode::Success || why.code == ps::ReturnCode::XferDone) {
        why = ps::Outcome::Failed(ps::ConditionCode::OperationError);
    }
    source.CancelImage();
    source.EndImage();
    return {why, {}};
}

} // namespace

std::int64_t BitmapRowBytes(std::int64_t width, int bitsPerPixel) {
    const std::int64_t packed = ps::PackedRowBytes(width, bitsPerPixel);
    if (packed < 0) return -1;
    // Rounds up to whole 32-bit words: 10 pixels at 24 bits are 240 bits, 271 / 32 gives 8 words,
    // so 32 bytes hold the 30 packed ones.
    return (width * bitsPerPixel + 31) / 32 * 4;
}

std::int32_t PixelsPerMetre(double dotsPerInch) {
    // The negated comparison also turns NaN into 0, and the upper bound keeps the result within 32
    // bits. 300 dpi gives 11811.
    if (!(dotsPerInch > 0) || dotsPerInch > 1e6) return 0;
    return static_cast<std::int32_t>(dotsPerInch * 100 / 2.54);
}

TransferResult ReceiveBitmap(ps::ImageSource& source, const ps::ImageLayout& layout, std::int64_t blockRows) {
    const ps::Outcome badValue = ps::Outcome::Failed(ps::ConditionCode::BadValue);
    const int bits = layout.bitsPerPixel;
    const bool typeMatches = (layout.pixelType == ps::PixelType::BlackWhite && bits == 1) ||
                             (layout.pixelType == ps::PixelType::Grey && bits == 8) ||
                             (layout.pixelType == ps::PixelType::Rgb && bits == 24);
    // Every size the source announces is checked in 64 bits before the block is made; a page of
    // unknown length cannot be placed bottom row first and is refused too.
    const std::int64_t stride = BitmapRowBytes(layout.width, bits);
    const std::int64_t packed = ps::PackedRowBytes(layout.width, bits);
    if (!typeMatches || stride < 0 || layout.length <= 0 || layout.length > INT32_MAX ||
        layout.width > INT32_MAX || layout.bytesPerRow < packed) {
        return Refuse(source, badValue);
    }
    const std::int64_t colours = layout.pixelType == ps::PixelType::BlackWhite ? 2
                                 : layout.pixelType == ps::PixelType::Grey     ? 256
                                                                               : 0;
    // Dividing the limit by the stride tests the size without forming the product first. It also
    // guarantees that imageBytes fits the header's 32-bit size field.
    if (layout.length > (kMaxTransferBytes - kHeaderBytes - 4 * colours) / stride) {
        return Refuse(source, ps::Outcome::Failed(ps::ConditionCode::LowMemory));
    }
    const std::int64_t imageBytes = stride * layout.length;
    const std::int64_t offset = kHeaderBytes + 4 * colours;

    std::vector<std::uint8_t> dib;
    try {
        dib.assign(static_cast<std::size_t>(offset + imageBytes), 0);
    } catch (const std::bad_alloc&) {
        return Refuse(source, ps::Outcome::Failed(ps::ConditionCode::LowMemory));
    }
    std::uint8_t* h = dib.data();
    Put32(h, 40);
    Put32(h + 4, static_cast<std::uint32_t>(layout.width));
    Put32(h + 8, static_cast<std::uint32_t>(layout.length));
    Put16(h + 12, 1);
    Put16(h + 14, static_cast<std::uint16_t>(bits));
    Put32(h + 16, 0);
    Put32(h + 20, static_cast<std::uint32_t>(imageBytes));
    Put32(h + 24, static_cast<std::uint32_t>(PixelsPerMetre(layout.xResolution)));
    Put32(h + 28, static_cast<std::uint32_t>(PixelsPerMetre(layout.yResolution)));
    Put32(h + 32, static_cast<std::uint32_t>(colours));
    Put32(h + 36, 0);
    std::uint8_t* table = h + kHeaderBytes;
    if (layout.pixelType == ps::PixelType::BlackWhite) {
        // Entry 0 is what a 0 bit means to the source.
        const std::uint8_t zero = layout.flavour == ps::PixelFlavour::Chocolate ? 0 : 255;
        // Only three bytes are set per entry; the fourth stays 0 from the allocation. Chocolate
        // makes entry 0 black and entry 1 white, otherwise the two are swapped.
        std::memset(table, zero, 3);
        std::memset(table + 4, 255 - zero, 3);
    } else if (layout.pixelType == ps::PixelType::Grey) {
        for (int i = 0; i < 256; ++i)
            std::memset(table + 4 * i, i, 3);
    }

    std::int64_t received = 0;
    for (;;) {
        ps::RowBlock block;
        const ps::Outcome o = source.ReadRows(blockRows, &block);
        if (o.code != ps::ReturnCode::Success && o.code != ps::ReturnCode::XferDone) return Refuse(source, o);
        // Blocks must join without gap or overlap: after 64 rows the next one has to start at row
        // 64. The limit on remaining rows keeps the writes below inside the bitmap.
        if (block.firstRow != received || block.rows < 0 || block.bytesPerRow != layout.bytesPerRow ||
            block.rows > layout.length - received ||
            static_cast<std::int64_t>(block.bytes.size()) != block.rows * block.bytesPerRow) {
            return Refuse(source, ps::Outcome::Failed(ps::ConditionCode::OperationError));
        }
        for (std::int64_t r = 0; r < block.rows; ++r) {
            const std::uint8_t* in = block.bytes.data() + r * block.bytesPerRow;
            const std::int64_t y = received + r;
            // In a 100-row image, source row 0 lands in slot 99 and row 99 in slot 0.
            std::uint8_t* out = dib.data() + offset + (layout.length - 1 - y) * stride;
            if (layout.pixelType == ps::PixelType::Rgb) {
                for (std::int64_t x = 0; x < layout.width; ++x) {
                    out[3 * x] = in[3 * x + 2];
                    out[3 * x + 1] = in[3 * x + 1];
                    out[3 * x + 2] = in[3 * x];
                }
            } else {
                std::memcpy(out, in, static_cast<std::size_t>(packed));
                // With 10 pixels the last byte holds 2, so the shift by 6 leaves the mask 0xC0.
                if (bits == 1 && layout.width % 8 != 0) {
                    // Bits past the last pixel are not the source's to set.
                    out[packed - 1] &= static_cast<std::uint8_t>(0xFF << (8 - layout.width % 8));
                }
            }
        }
        received += block.rows;
        // Tested after the copy because the final block may bring rows along with XferDone.
        if (o.code == ps::ReturnCode::XferDone) {
            if (received != layout.length)
                return Refuse(source, ps::Outcome::Failed(ps::ConditionCode::OperationError));
            source.EndImage();
            return {o, std::move(dib)};
        }
        // Success without rows makes no progress and could keep this loop running forever.
        if (block.rows == 0) return Refuse(source, ps::Outcome::Failed(ps::ConditionCode::OperationError));
    }
}

TransferResult AcquireBitmap(ps::ImageSource& source, std::int64_t blockRows) {
    ps::ImageLayout layout;
    const ps::Outcome started = source.StartImage(&layout);
    // A start that failed is returned as it is, without the cancel and end that Refuse performs.
    if (!started.Ok()) return {started, {}};
    return ReceiveBitmap(source, layout, blockRows);
}

} // namespace scanning
