// The scan settings the user chose (resolution, pixel type, the device's own options such as the
// scan area, and the document feeder), kept between runs so that unattended scans take them too.
#pragma once

#include "scanning/connection.h"

#include <string>

namespace scanning {

struct KeptScanSettings {
    TwainScanSettings settings;
    bool feeder = false;
};

// What the store at `path` holds; the defaults where it holds nothing (or nothing usable).
KeptScanSettings ReadKeptScanSettings(const std::string& path);
// Replaces the scan settings in the store at `path`, keeping its other keys; false when the file
// could not be written (it then stays as it was).
[[nodiscard]] bool KeepScanSettings(const std::string& path, const KeptScanSettings& kept);

} // namespace scanning
