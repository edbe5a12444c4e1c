// A small persistent key store in place of the registry: "Section\\Key" names to string or number
// values, saved as a text file (one "name=value" line each) through the atomic writer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace platform::system {

class KeyStore {
  public:
    // The file the store lives in; nothing is read until Load.
    explicit KeyStore(std::string filePath);
    // Reads the file; a missing file is an empty store (true). A damaged line is skipped.
    bool Load();
    // Writes the whole store atomically; false (and the old file kept) when it cannot.
    [[nodiscard]] bool Save() const;

    std::optional<std::string> GetString(const std::string& name) const;
    std::optional<int64_t> GetNumber(const std::string& name) const;
    void SetString(const std::string& name, const std::string& value);
    void SetNumber(const std::string& name, int64_t value);
    bool Remove(const std::string& name);
    const std::map<std::string, std::string>& Values() const { return values_; }
    const std::string& FilePath() const { return filePath_; }

  private:
    std::string filePath_;
    std::map<std::string, std::string> values_; // names compared as stored (case kept)
};

// The default location: "$XDG_CONFIG_HOME/morvanta/keys.ini" (or ~/.config/morvanta/keys.ini).
std::string DefaultKeyStorePath();

} // namespace platform::system
