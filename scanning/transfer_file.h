// The file route of an acquisition: the image goes through a bitmap file in the run's work folder,
// which is read back into the same packed bitmap the memory route gives and then removed.
#pragma once

#include "scanning/image_transfer.h"

#include <filesystem>

namespace scanning {

// The transfer file's name inside the work folder.
inline constexpr const char* kTransferFileName = "temp.bmp";

// Reads a bitmap file back as a packed bitmap (everything after its 14-byte file header). A size
// of 0 in the file header means the file's length. Every size is checked against the file before
// use; a file that does not hold what its headers promise gives a failure and no bitmap.
TransferResult ReadBitmapTransferFile(const std::filesystem::path& path);

// Writes a packed bitmap as a bitmap file (atomically). False when it cannot be written.
bool WriteBitmapTransferFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bitmap);

// Acquires the source's next image through the transfer file in `workFolder`; the file is removed
// afterwards whatever happened.
TransferResult AcquireThroughFile(ps::ImageSource& source, const std::filesystem::path& workFolder,
                                  std::int64_t blockRows = 64);

} // namespace scanning
