// Whole-stream zlib compression between two open files, in fixed 16 KB chunks.
#pragma once

#include <cstdio>

// The wrapper around the deflate data: zlib's two-byte header and checksum (PDF streams, PNG), or
// gzip's header and CRC, which files such as .svgz and .gz must have for other programs to open them.
enum class DeflateWrapper { Zlib, Gzip };

// Compresses from the source's position to its end into the destination at its position as one
// stream in the given wrapper. 0; -1 on a read or write error; a zlib code when the compressor
// cannot start.
[[nodiscard]] int DeflateFile(std::FILE* source, std::FILE* destination, int level,
                              DeflateWrapper wrapper = DeflateWrapper::Zlib);
