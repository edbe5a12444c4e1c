/*
 * Writes and reads packed 8-bit RGB buffers as PNG files through libpng's simplified png_image
 * interface.
 */
#include "tests/support/png_files.h"

#include <png.h>

namespace morvanta::test {

bool WriteRgbPng(const std::filesystem::path& path, const std::vector<uint8_t>& rgb, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    // The row stride of width * 3 means no padding, so rgb must hold width * height * 3 bytes.
    return png_image_write_to_file(&image, path.string().c_str(), 0, rgb.data(), width * 3, nullptr) != 0;
}

bool ReadRgbPng(const std::filesystem::path& path, std::vector<uint8_t>* rgb, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.string().c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    // With no background given below, libpng blends transparent pixels onto the buffer's content,
    // here black.
    rgb->assign(PNG_IMAGE_SIZE(image), 0);
    *width = int(image.width);
    *height = int(image.height);
    return png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) != 0;
}

} // namespace morvanta::test
