// The check a bitmap from the desktop's clipboard passes before the program uses it: the header
// must describe a picture that the bytes hold. Free of Qt, so it is tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::qt {

// The largest picture taken from the clipboard, in pixels (a sheet scanned at 1200 dpi on A0 is
// about 2.3e9 bits; 1 << 28 pixels of 24 bits is 768 MiB already).
constexpr uint64_t MaxClipboardPixels = uint64_t(1) << 28;

// Checks a BMP file image ("BM", file header, info header, colour table, bits) or a packed DIB
// (info header first, as the system clipboard's DIB format has it). Returns "" when sound, else
// what is wrong with it.
std::string CheckClipboardBitmap(const uint8_t* data, size_t size, bool fileHeader);

// A picture's size before any memory is taken for it; "" when it can be taken.
std::string CheckClipboardPictureSize(long long width, long long height);

} // namespace platform::qt
