// ImageInfo and the TIFF tag functions.
#include "raster_formats/image_info.h"

#include "core/raster/raster_save_types.h"
#include "core/raster/state.h"
#include "platform/gdi/dib.h"
#include "raster_formats/state.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>

ImageInfoRecord ImageInfo;

namespace {
int RoundDpi(double value) {
    return int(value > 0 ? std::floor(value + 0.5) : std::ceil(value - 0.5));
}
} // namespace

int SaveTypeForCompression(int compression) {
    switch (compression) {
    case COMPRESSION_NONE:
        return kRasterSaveTiffNone;
    case COMPRESSION_CCITTFAX3:
        return kRasterSaveTiffGroup3;
    case COMPRESSION_CCITTFAX4:
        return kRasterSaveTiffGroup4;
    case COMPRESSION_LZW:
        return kRasterSaveTiffLzw;
    case COMPRESSION_ADOBE_DEFLATE:
        return kRasterSaveTiffDeflate;
    case COMPRESSION_PACKBITS:
        return kRasterSaveTiffPackBits;
    default:
        return -1;
    }
}

void ReadTiffTagsToInfo(TIFF* tif) {
    ImageInfoRecord& info = ImageInfo;
    info.handle = tif;
    const int level = std::clamp(info.compressionlevel, 0, 1);
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    float f = 0;
    if (TIFFGetField(tif, TIFFTAG_COMPRESSION, &u16)) info.compression[level] = u16;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &u32)) info.width = u32;
    if (TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &u32)) info.height = u32;
    if (TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &u16)) info.samplesperpixel = u16;
    if (TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &u16)) info.bitspersample = u16;
    if (TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &u32)) info.rowsperstrip = u32;
    if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &u16)) info.orientation = u16;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &f)) info.x_resolution = f;
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &f)) info.y_resolution = f;
    if (TIFFGetField(tif, TIFFTAG_XPOSITION, &f)) info.x_position = f;
    if (TIFFGetField(tif, TIFFTAG_YPOSITION, &f)) info.y_position = f;
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &u16)) info.photometric = u16;
    const uint16_t p = info.photometric;
    info.IsRGB = ((info.bitspersample >= 8 && p == 2) || p == 6 || p == 5 || p == 32845) ? 1 : 0;
    if (p == 3 || p == 0 || p == 1) {
        const size_t n = info.bitspersample < 8 ? size_t(1) << info.bitspersample : 256;
        const auto& table = WorkingRaster.BitMapInfo.bmiColors;
        for (size_t i = 0; i < n && i < table.size(); ++i)
            info.palette[i] = table[i];
    }
    if (!(info.x_resolution > 0)) {
        info.x_resolution = 72.0;
        info.y_resolution = 72.0;
    }
    const int dpi = RoundDpi(info.x_resolution);
    WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = WorkingRaster.RasterDpi[2] = dpi;
}

int WriteTiffTagsFromInfo(TIFF* tif) {
    ImageInfoRecord& info = ImageInfo;
    info.handle = tif;
    const int level = std::clamp(info.compressionlevel, 0, 1);
    const uint16_t compression = info.compression[level];
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, info.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, info.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, info.samplesperpixel);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, info.bitspersample);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, info.photometric);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(info.x_resolution));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(info.y_resolution));
    TIFFSetField(tif, TIFFTAG_XPOSITION, float(info.x_position));
    TIFFSetField(tif, TIFFTAG_YPOSITION, float(info.y_position));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, info.rowsperstrip);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, 1);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RasterFormats.LoadedResolutionUnit));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (compression == 5 || compression == 8)
        TIFFSetField(tif, TIFFTAG_PREDICTOR,
                     uint16_t(info.predictor == 1 || info.predictor == 2 ? info.predictor : 1));
    RasterFormats.LoadedPhotometric = info.photometric;
    RasterFormats.LoadedCompression = compression;
    const int saveType = SaveTypeForCompression(compression);
    if (saveType < 0) return -3;
    RasterDocumentNames.RasterSaveType = saveType;
    return 0;
}

int BuildDibFromImageInfo() {
    ImageInfoRecord& info = ImageInfo;
    if (info.samplesperpixel == 3 && info.bitspersample == 1) info.bitspersample = 8;
    int bits = std::min(int(info.bitspersample) * int(info.samplesperpixel), 24);
    if (bits == 2) bits = 4;
    if (bits == 16) bits = 24;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return -3;
    if (info.width == 0 || info.height == 0 || info.width > INT32_MAX || info.height > INT32_MAX) return -3;
    const uint64_t stride = platform::gdi::DibStride(info.width, uint64_t(bits));
    if (stride > uint64_t(INT32_MAX) || uint64_t(info.height) > platform::gdi::MaxDibImageBytes / stride)
        return -3;
    auto& block = WorkingRaster.BitMapInfo;
    const size_t colours = bits < 24 ? size_t(1) << bits : 0;
    if (!block.ResizeColors(colours)) return -2;
    for (size_t i = 0; i < colours; ++i)
        block.bmiColors[i] = info.palette[i];
    const int level = std::clamp(info.compressionlevel, 0, 1);
    RasterFormats.LoadedCompression = info.compression[level];
    const int saveType = SaveTypeForCompression(info.compression[level]);
    if (saveType >= 0) RasterDocumentNames.RasterSaveType = saveType;
    auto& h = block.bmiHeader;
    h = platform::gdi::BitmapInfoHeader{};
    h.biSize = 40;
    h.biWidth = int32_t(info.width);
    h.biHeight = int32_t(info.height);
    h.biPlanes = 1;
    h.biBitCount = uint16_t(bits);
    h.biCompression = 0;
    h.biXPelsPerMeter = int32_t(info.x_resolution);
    h.biYPelsPerMeter = int32_t(info.y_resolution);
    h.biClrUsed = h.biClrImportant = bits < 24 ? uint32_t(colours) : 16777216u;
    WorkingRaster.RasterRowBytes = int32_t((uint64_t(bits) * info.width + 7) / 8);
    WorkingRaster.RasterStride = int32_t(stride);
    h.biSizeImage = uint32_t(stride * info.height);
    return 0;
}
