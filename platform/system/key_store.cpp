// The persistent key store: a "name=value" text file written atomically.
#include "platform/system/key_store.h"

#include "platform/system/atomic_file.h"
#include "platform/system/line_reader.h"
#include "platform/system/paths.h"

#include <charconv>
#include <cstdlib>

namespace platform::system {

KeyStore::KeyStore(std::string filePath) : filePath_(std::move(filePath)) {}

bool KeyStore::Load() {
    // Cleared first, so a Load that fails leaves an empty store, not the earlier values.
    values_.clear();
    if (!FileExists(filePath_)) return true;
    LineReader reader(64 * 1024);
    if (!reader.Open(filePath_)) return false;
    std::string line;
    while (reader.Next(line)) {
        // An overlong line is dropped whole, since keeping it would store a cut value as if it
        // were complete.
        if (reader.LastTruncated()) continue;
        // The first '=' divides the line, so "a=b=c" gives name "a" and value "b=c". When a name
        // occurs twice, the later line wins.
        size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        values_[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return true;
}

bool KeyStore::Save() const {
    std::string dir = DirectoryPart(filePath_);
    // The folder may not exist before the first save; a bare file name has none to make.
    if (!dir.empty() && !MakeDirectories(dir)) return false;
    std::string text;
    // The map runs in name order, so equal contents give the same text.
    for (const auto& [name, value] : values_)
        text += name + "=" + value + "\n";
    return WriteFileAtomically(filePath_, text.data(), text.size());
}

std::optional<std::string> KeyStore::GetString(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::optional<int64_t> KeyStore::GetNumber(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    int64_t value = 0;
    const std::string& text = it->second;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one number in range: "-5" is accepted, while "12abc", " 12" and "+5"
    // give no value.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Line breaks would split a value into a second, forged entry when read back.
static std::string OneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out;
}

// Load splits at the first '=', so one inside a name would move the rest of the name into the
// value; "a=b" is therefore kept as "a_b", and that is the name to look up.
void KeyStore::SetString(const std::string& name, const std::string& value) {
    std::string key = OneLine(name);
    for (char& c : key)
        if (c == '=') c = '_';
    values_[key] = OneLine(value);
}

void KeyStore::SetNumber(const std::string& name, int64_t value) {
    SetString(name, std::to_string(value));
}

bool KeyStore::Remove(const std::string& name) {
    // Changes memory only; the file keeps the entry until Save.
    return values_.erase(name) > 0;
}

std::string DefaultKeyStorePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A variable that is set but empty counts as unset.
    if (config && *config)
        return std::string(config) + "/morvanta/keys.ini";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/morvanta/keys.ini";
    // With neither variable, the path depends on the current directory.
    return "./morvanta/keys.ini";
}

} // namespace platform::system
