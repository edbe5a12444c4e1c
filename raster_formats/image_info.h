// ImageInfo, the TIFF-tag-shaped description of an image: the JPEG codec reads its compression
// entry and records where the image data starts and ends in the file.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>

struct tiff;

struct ImageInfoRecord {
    struct tiff* handle = nullptr;
    uint32_t height = 0;
    uint32_t width = 0;
    uint16_t bitspersample = 1;
    uint16_t samplesperpixel = 1;
    uint32_t rowsperstrip = 1;
    uint16_t photometric = 1;
    int32_t pdfWord = -1;
    int32_t compressionlevel = 0;
    uint16_t compression[2] = {1, 1};
    uint16_t predictor = 1;
    uint16_t orientation = 1;
    int32_t x = 0;
    int32_t y = 0;
    double x_resolution = 72.0;
    double y_resolution = 72.0;
    double x_position = 0;
    double y_position = 0;
    int32_t PageCount = 0;
    int32_t Page = 0;
    int32_t IsRGB = 0;
    platform::gdi::RgbQuad palette[256] = {};
    uint64_t image_start = 0;
    uint64_t image_end = 0;
};
extern ImageInfoRecord ImageInfo;
