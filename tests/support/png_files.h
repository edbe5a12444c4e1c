// Golden images of the tests as 8-bit RGB PNG files, through libpng.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace morvanta::test {

// Writes width x height RGB pixels, rows top down; false when the file cannot be written.
bool WriteRgbPng(const std::filesystem::path& path, const std::vector<uint8_t>& rgb, int width, int height);
// Reads any PNG as RGB pixels, rows top down; false when it cannot be read.
bool ReadRgbPng(const std::filesystem::path& path, std::vector<uint8_t>* rgb, int* width, int* height);

} // namespace morvanta::test
