// ImageInfo, the TIFF-tag-shaped description of an image, and the functions that move it to and
// from TIFF tags and into the working raster's header.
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

// RasterSaveType for a TIFF compression code, or -1 for a code the save types do not name.
int SaveTypeForCompression(int compression);

void ReadTiffTagsToInfo(struct tiff* tif);
[[nodiscard]] int WriteTiffTagsFromInfo(struct tiff* tif);
// Builds the working raster's header and colour table from ImageInfo; 0, or -2 when the table
// cannot grow, -3 when the sizes cannot describe a bitmap.
[[nodiscard]] int BuildDibFromImageInfo();
