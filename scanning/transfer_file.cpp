/*
 * Passes a packed bitmap through a file on disk and back. AcquireThroughFile first gets the image
 * in memory, the writer puts a 14-byte file header in front of it, and the reader checks that file
 * and strips the header again. Failures travel back as outcomes in the result, or as false from
 * the writer.
 */
#include "scanning/transfer_file.h"

#include "platform/system/atomic_file.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace scanning {
namespace {

std::uint32_t Get32(const std::uint8_t* p) {
    // The top byte is widened to unsigned before the shift, since 0x80 or more would otherwise
    // reach the sign bit of an int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

TransferResult Bad() {
    return {ps::Outcome::Failed(ps::ConditionCode::BadValue), {}};
}

} // namespace

TransferResult ReadBitmapTransferFile(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t length = std::filesystem::file_size(path, ec);
    if (ec) return {ps::Outcome::Failed(ps::ConditionCode::OperationError), {}};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {ps::Outcome::Failed(ps::ConditionCode::OperationError), {}};
    std::uint8_t head[14 + 40];
    if (length < sizeof head || !in.read(reinterpret_cast<char*>(head), sizeof head)) return Bad();
    if (head[0] != 'B' || head[1] != 'M') return Bad();
    std::uint64_t size = Get32(head + 2);
    if (size == 0) size = length;
    // The declared size may be smaller than the file, in which case the bytes after it are
    // ignored, but never larger.
    if (size > length || size < sizeof head || static_cast<std::int64_t>(size) > kMaxTransferBytes)
        return Bad();
    const std::uint8_t* info = head + 14;
    const std::int64_t width = static_cast<std::int32_t>(Get32(info + 4));
    const std::int64_t height = static_cast<std::int32_t>(Get32(info + 8));
    const int bits = info[14] | info[15] << 8;
    const std::uint32_t colours = Get32(info + 32);
    // Accepts only the 40-byte info header, uncompressed pixels and a positive height, meaning
    // rows stored bottom-up.
    if (Get32(info) != 40 || (bits != 1 && bits != 8 && bits != 24) || Get32(info + 16) != 0 || height <= 0 ||
        colours > 256) {
        return Bad();
    }
    const std::int64_t stride = BitmapRowBytes(width, bits);
    if (stride < 0 || height > (kMaxTransferBytes / stride)) return Bad();
    // For 100 by 50 pixels at 8 bits with 256 colours this is 40 + 1024 + 5000 = 6064 bytes, so
    // the file must declare at least 6078.
    const std::uint64_t needed =
        40 + 4 * std::uint64_t{colours} + static_cast<std::uint64_t>(stride * height);
    if (needed > size - 14) return Bad();

    TransferResult r{{ps::ReturnCode::XferDone, ps::ConditionCode::Success}, {}};
    // The info header has already been read for the checks, so it is copied from there and reading
    // goes on behind it.
    r.bitmap.assign(head + 14, head + sizeof head);
    r.bitmap.resize(static_cast<std::size_t>(size - 14));
    // The rest in pieces, straight into place.
    std::size_t at = 40;
    while (at < r.bitmap.size()) {
        const std::size_t piece = std::min<std::size_t>(32768, r.bitmap.size() - at);
        if (!in.read(reinterpret_cast<char*>(r.bitmap.data() + at), static_cast<std::streamsize>(piece)))
            return Bad();
        at += piece;
    }
    return r;
}

bool WriteBitmapTransferFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bitmap) {
    // At least 40 bytes are needed, because the colour count is read from bytes 32 to 35.
    if (bitmap.size() < 40 || bitmap.size() > static_cast<std::size_t>(kMaxTransferBytes)) return false;
    const std::uint32_t colours =
        bitmap[32] | bitmap[33] << 8 | bitmap[34] << 16 | static_cast<std::uint32_t>(bitmap[35]) << 24;
    if (colours > 256) return false;
    const auto size = static_cast<std::uint32_t>(14 + bitmap.size());
    // Pixels start behind both headers and the palette: at 54 without colours, at 1078 with 256.
    const std::uint32_t offset = 14 + 40 + 4 * colours;
    std::uint8_t head[14] = {'B', 'M'};
    // Both numbers are stored lowest byte first, whatever the machine's own order.
    for (int i = 0; i < 4; ++i) {
        head[2 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        head[10 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
    }
    ::platform::system::AtomicFileWriter out;
    if (!out.Open(path.string())) return false;
    out.Write(head, sizeof head);
    out.Write(bitmap.data(), bitmap.size());
    return out.Commit();
}

TransferResult AcquireThroughFile(ps::ImageSource& source, const std::filesystem::path& workFolder,
                                  std::int64_t blockRows) {
    TransferResult received = AcquireBitmap(source, blockRows);
    // Any other outcome is passed on unchanged, before a file is made.
    if (received.outcome.code != ps::ReturnCode::XferDone) return received;
    const std::filesystem::path file = workFolder / kTransferFileName;
    TransferResult r;
    if (!WriteBitmapTransferFile(file, received.bitmap)) {
        r = {ps::Outcome::Failed(ps::ConditionCode::OperationError), {}};
    } else {
        r = ReadBitmapTransferFile(file);
    }
    std::error_code ec;
    // Also runs after a failed write or read. The error code keeps a missing file from throwing or
    // changing the result.
    std::filesystem::remove(file, ec);
    return r;
}

} // namespace scanning
