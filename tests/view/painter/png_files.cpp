// PNG files for the golden images of the painter tests, through libpng.
#include "painter_fixture.h"

#include <png.h>

#include <cstdio>

namespace painter_test {

// Writes and reads 8-bit RGB images with libpng, both using the same tightly packed layout of
// width times 3 bytes per row, top row first. The caller of the writer supplies width times height
// times 3 bytes. A libpng error in either function jumps back to its setjmp, which frees the
// structures, closes the file and returns false.
bool WritePng(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgb) {
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // Stays null if the first structure could not be made, and the test below then stops before it
    // touches png.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb.data() + size_t(y) * size_t(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered bytes, so a write that fails only now is still reported.
    return std::fclose(f) == 0;
}

// The outputs are set once the header has been read. An error in a later row returns false with
// the size already filled in.
bool ReadPng(const std::filesystem::path& path, int* width, int* height, std::vector<uint8_t>* rgb) {
    std::FILE* f = std::fopen(path.string().c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    // These four turn palette, low-depth, grey, 16-bit and alpha images into three bytes per
    // pixel. They must precede png_read_update_info, which makes them take effect for the row
    // layout.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    *width = int(png_get_image_width(png, info));
    *height = int(png_get_image_height(png, info));
    rgb->assign(size_t(*width) * size_t(*height) * 3, 0);
    for (int y = 0; y < *height; ++y)
        png_read_row(png, rgb->data() + size_t(y) * size_t(*width) * 3, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

} // namespace painter_test
