// The scan settings in the key store, under "Scan\".
#include "scanning/kept_scan_settings.h"

#include "platform/system/key_store.h"

#include <utility>

namespace scanning {

namespace {

// Reader and writer share these keys; renaming one makes values already stored under the old name
// read as absent.
constexpr const char* kResolution = "Scan\\Resolution";
constexpr const char* kPixelType = "Scan\\PixelType";
constexpr const char* kFeeder = "Scan\\Feeder";
constexpr const char* kOptionCount = "Scan\\OptionCount";

std::string OptionName(size_t i) {
    return "Scan\\Option" + std::to_string(i) + "Name";
}
std::string OptionValue(size_t i) {
    return "Scan\\Option" + std::to_string(i) + "Value";
}

} // namespace

KeptScanSettings ReadKeptScanSettings(const std::string& path) {
    KeptScanSettings kept;
    platform::system::KeyStore store(path);
    // A store that cannot be loaded yields the defaults, so the caller gets no separate error.
    if (!store.Load()) return kept;
    // Out-of-range values are not the user's choice: the default stands for them.
    if (const auto dpi = store.GetNumber(kResolution); dpi && *dpi >= 1 && *dpi <= 9600)
        kept.settings.resolution = double(*dpi);
    // The range is checked before the cast, so a stored 7 never becomes a PixelType.
    if (const auto type = store.GetNumber(kPixelType); type && *type >= 0 && *type <= 2)
        kept.settings.pixelType = platform::scanning::PixelType(*type);
    if (const auto feeder = store.GetNumber(kFeeder)) kept.feeder = *feeder == 1;
    const auto count = store.GetNumber(kOptionCount);
    // The cap of 256 bounds the loop when the stored count is absurdly large. Incomplete pairs and
    // empty names are skipped, while an empty value is accepted.
    for (int64_t i = 0; count && i < *count && i < 256; ++i) {
        const auto name = store.GetString(OptionName(size_t(i)));
        const auto value = store.GetString(OptionValue(size_t(i)));
        if (name && value && !name->empty()) kept.settings.namedOptions.emplace_back(*name, *value);
    }
    return kept;
}

bool KeepScanSettings(const std::string& path, const KeptScanSettings& kept) {
    platform::system::KeyStore store(path);
    (void)store.Load();
    // The old numbered pairs go first; otherwise saving two options over five would leave the
    // pairs 2 to 4 behind in the store.
    const auto old = store.GetNumber(kOptionCount);
    for (int64_t i = 0; old && i < *old && i < 256; ++i) {
        (void)store.Remove(OptionName(size_t(i)));
        (void)store.Remove(OptionValue(size_t(i)));
    }
    // Adding 0.5 before truncating rounds to the nearest whole number: 299.6 is kept as 300.
    store.SetNumber(kResolution, int64_t(kept.settings.resolution + 0.5));
    store.SetNumber(kPixelType, int64_t(kept.settings.pixelType));
    store.SetNumber(kFeeder, kept.feeder ? 1 : 0);
    const auto& options = kept.settings.namedOptions;
    // One line per key: an option whose text would break its line is not kept.
    const auto fits = [](const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; };
    size_t written = 0;
    for (const auto& [name, value] : options) {
        // An equals sign is refused in the name only; a value may contain one.
        if (name.empty() || name.find('=') != std::string::npos || !fits(name) || !fits(value)) continue;
        store.SetString(OptionName(written), name);
        store.SetString(OptionValue(written), value);
        // Advances only for options actually stored, so the indexes stay contiguous: if the second
        // of three is dropped, the third becomes Option1 and the count is 2.
        ++written;
    }
    store.SetNumber(kOptionCount, int64_t(written));
    return store.Save();
}

} // namespace scanning
