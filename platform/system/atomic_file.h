// Safe whole-file writing: output goes to a temporary file beside the target and replaces the
// target only when the writer commits, so a failed or interrupted save never damages the old file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform::system {

class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter(); // abandons (removes the temporary) unless committed
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file in the target's folder. False when it cannot be created.
    [[nodiscard]] bool Open(const std::string& targetPath);
    bool IsOpen() const { return file_ != nullptr; }

    // Any failed write is remembered; Commit then refuses.
    bool Write(const void* data, size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    bool Put(uint8_t byte) { return Write(&byte, 1); }

    // The stdio stream of the temporary file, for C libraries that write through FILE*.
    // Errors the library makes on it are caught by ferror at commit.
    FILE* Stream() const { return file_; }

    // Flushes, syncs and renames over the target. False (and the target untouched) on any failure.
    [[nodiscard]] bool Commit();
    // Closes and removes the temporary file; the target is untouched.
    void Abandon();

    bool Failed() const { return failed_; }
    const std::string& TemporaryPath() const { return tempPath_; }
    const std::string& TargetPath() const { return targetPath_; }

private:
    FILE* file_ = nullptr;
    std::string tempPath_;
    std::string targetPath_;
    bool failed_ = false;
};

// Writes a whole buffer to a file through AtomicFileWriter.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, const void* data, size_t size);

} // namespace platform::system
