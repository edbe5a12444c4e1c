// TIFF pages read into the working raster and the raster written as TIFF, through libtiff, with
// the GeoTIFF key directory, tie point and pixel scale through libgeotiff.
#include "raster_formats/tiff_codec.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "platform/gdi/dib.h"
#include "platform/system/atomic_file.h"
#include "platform/ui/message_box.h"
#include "raster_formats/decoded_raster.h"
#include "raster_formats/state.h"
#include "services/services.h"

#include <geotiff.h>
#include <geotiffio.h>
#include <tiffio.h>
#include <xtiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

using platform::gdi::RgbQuad;

namespace {

void ShowLibraryMessage(const char* module, const char* format, va_list args, const char* kind,
                        unsigned icon) {
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    std::string caption = std::string(module && *module ? module : "TIFFLIB") + " " + kind;
    platform::ui::MessageBox(Shell.MainWindowHandle, text, caption, platform::ui::MB_OK | icon);
}

void WarningHandler(const char* module, const char* format, va_list args) {
    if (ApplicationDefaults.TiffWarningsOn == 1)
        ShowLibraryMessage(module, format, args, "Warning", platform::ui::MB_ICONEXCLAMATION);
}

void ErrorHandler(const char* module, const char* format, va_list args) {
    if (RasterFormats.TiffShowErrors == 1)
        ShowLibraryMessage(module, format, args, "Error", platform::ui::MB_ICONINFORMATION);
}

void TiffProblem(const char* text) {
    ShowMessage(text, "Tiff file Problem");
}

// Closes the handle (and the key reader) on every way out of a read or write.
struct TiffFile {
    TIFF* tif = nullptr;
    bool geo = false;
    ~TiffFile() { Close(); }
    void Close() {
        if (!tif) return;
        if (geo)
            XTIFFClose(tif);
        else
            TIFFClose(tif);
        tif = nullptr;
    }
};

struct ErrorsScope {
    ErrorsScope() {
        if (ApplicationDefaults.TiffWarningsOn == 0) RasterFormats.TiffShowErrors = 0;
    }
    ~ErrorsScope() { RasterFormats.TiffShowErrors = 1; }
};

// How a decoded scanline becomes a row of the bitmap.
enum class RowForm { Copy, Expand2To4, High16, Rgb8, Rgba8, Rgb16, Rgba16 };

uint8_t Colour8(uint16_t value, bool sixteen) {
    return sixteen ? uint8_t(value >> 8) : uint8_t(value);
}

// Converts one decoded scanline into `out` (the full-width bitmap row).
void ConvertRow(RowForm form, const uint8_t* in, uint8_t* out, int64_t width, size_t inBytes,
                size_t outBytes) {
    switch (form) {
    case RowForm::Copy:
        std::memcpy(out, in, std::min(inBytes, outBytes));
        break;
    case RowForm::Expand2To4:
        for (int64_t x = 0; x < width; ++x) {
            const uint8_t v = uint8_t((in[x / 4] >> (6 - 2 * (x % 4))) & 3);
            if (x % 2 == 0)
                out[x / 2] = uint8_t(v << 4);
            else
                out[x / 2] |= v;
        }
        break;
    case RowForm::High16: {
        const auto* s = reinterpret_cast<const uint16_t*>(in);
        for (int64_t x = 0; x < width; ++x)
            out[x] = uint8_t(s[x] >> 8);
        break;
    }
    case RowForm::Rgb8:
    case RowForm::Rgba8: {
        const int n = form == RowForm::Rgb8 ? 3 : 4;
        for (int64_t x = 0; x < width; ++x) {
            out[3 * x] = in[n * x + 2];
            out[3 * x + 1] = in[n * x + 1];
            out[3 * x + 2] = in[n * x];
        }
        break;
    }
    case RowForm::Rgb16:
    case RowForm::Rgba16: {
        const int n = form == RowForm::Rgb16 ? 3 : 4;
        const auto* s = reinterpret_cast<const uint16_t*>(in);
        for (int64_t x = 0; x < width; ++x) {
            out[3 * x] = uint8_t(s[n * x + 2] >> 8);
            out[3 * x + 1] = uint8_t(s[n * x + 1] >> 8);
            out[3 * x + 2] = uint8_t(s[n * x] >> 8);
        }
        break;
    }
    }
}

uint64_t FileLength(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : uint64_t(size);
}

} // namespace

void InstallTiffMessageHandlers() {
    static const bool installed = [] {
        TIFFSetWarningHandler(WarningHandler);
        TIFFSetErrorHandler(ErrorHandler);
        return true;
    }();
    (void)installed;
}

void ReadGeoTiffKeys(TIFF* tif) {
    GTIF* gtif = GTIFNew(tif);
    if (!gtif) return;
    int versions[3] = {0, 0, 0};
    int keyCount = 0;
    GTIFDirectoryInfo(gtif, versions, &keyCount);
    geocode_t modelType = 0;
    if (versions[1] > 1 || GTIFKeyGet(gtif, GTModelTypeGeoKey, &modelType, 0, 1) != 1) {
        GTIFFree(gtif);
        return;
    }
    ExportScaleSettingsState& scale = ExportScaleSettings;
    std::vector<GeoKeyValue> keys;
    for (int key = 1024; key < 5000; ++key) {
        int size = 0;
        tagtype_t type = TYPE_UNKNOWN;
        const int count = GTIFKeyInfo(gtif, geokey_t(key), &size, &type);
        if (count <= 0 || count > 4096) continue;
        GeoKeyValue value;
        value.Key = key;
        value.Type = int(type);
        if (type == TYPE_SHORT) {
            value.Shorts.resize(size_t(count));
            if (GTIFKeyGet(gtif, geokey_t(key), value.Shorts.data(), 0, count) != count) continue;
        } else if (type == TYPE_DOUBLE) {
            value.Doubles.resize(size_t(count));
            if (GTIFKeyGet(gtif, geokey_t(key), value.Doubles.data(), 0, count) != count) continue;
        } else if (type == TYPE_ASCII) {
            std::vector<char> text(size_t(count) + 1, 0);
            if (GTIFKeyGetASCII(gtif, geokey_t(key), text.data(), count + 1) <= 0) continue;
            value.Ascii = text.data();
        } else {
            continue;
        }
        keys.push_back(std::move(value));
    }
    uint16_t count = 0;
    double* values = nullptr;
    if (TIFFGetField(tif, TIFFTAG_GEOPIXELSCALE, &count, &values) && count >= 3 && values) {
        scale.GeScalePixX = values[0];
        scale.GeScalePixY = values[1];
    }
    if (TIFFGetField(tif, TIFFTAG_GEOTIEPOINTS, &count, &values) && count >= 6 && values) {
        scale.GeRasTiePtX = values[0];
        scale.GeRasTiePtY = values[1];
        scale.GeoModelTieX = values[3];
        scale.GeoModelTieY = values[4];
    }
    scale.GeoModelType = modelType;
    scale.GeoKeys = std::move(keys);
    RasterFormats.GeoTiffPresent = 1;
    if (ApplicationDefaults.TiffWarningsOn == 1) {
        FormatMessage("%s\n%s\n%s\n%s", RasterDocumentNames.RasterFileName.c_str(),
                      "This file contains GeoTiff data.",
                      "Exported Vectors will be scaled using this data unless",
                      "otherwise set in 'Scale Vectors' Dialogue box.");
        ShowMessage(Shell.MessageBuffer, "Tif File Information",
                    platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
    }
    GTIFFree(gtif);
}

void WriteGeoTiffKeys(TIFF* tif) {
    GTIF* gtif = GTIFNew(tif);
    if (!gtif) return;
    const ExportScaleSettingsState& scale = ExportScaleSettings;
    bool haveModel = false;
    // The keys a loaded file held go back as they were, so a projected file stays projected.
    for (const GeoKeyValue& key : scale.GeoKeys) {
        if (key.Key == GTModelTypeGeoKey) haveModel = true;
        if (key.Type == TYPE_SHORT && !key.Shorts.empty()) {
            if (key.Shorts.size() == 1)
                GTIFKeySet(gtif, geokey_t(key.Key), TYPE_SHORT, 1, int(key.Shorts[0]));
            else
                GTIFKeySet(gtif, geokey_t(key.Key), TYPE_SHORT, int(key.Shorts.size()), key.Shorts.data());
        } else if (key.Type == TYPE_DOUBLE && !key.Doubles.empty()) {
            if (key.Doubles.size() == 1)
                GTIFKeySet(gtif, geokey_t(key.Key), TYPE_DOUBLE, 1, key.Doubles[0]);
            else
                GTIFKeySet(gtif, geokey_t(key.Key), TYPE_DOUBLE, int(key.Doubles.size()), key.Doubles.data());
        } else if (key.Type == TYPE_ASCII) {
            GTIFKeySet(gtif, geokey_t(key.Key), TYPE_ASCII, 0, key.Ascii.c_str());
        }
    }
    if (!haveModel) GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeGeographic);
    double pixelScale[3] = {scale.GeScalePixX, scale.GeScalePixY, 0};
    TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, pixelScale);
    double tie[6] = {scale.GeRasTiePtX, scale.GeRasTiePtY, 0, scale.GeoModelTieX, scale.GeoModelTieY, 0};
    TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
    GTIFWriteKeys(gtif);
    GTIFFree(gtif);
}

int ReadTiffFile(platform::gdi::DcHandle dc) {
    InstallTiffMessageHandlers();
    RasterFormatsState& rf = RasterFormats;
    const std::string& name = RasterDocumentNames.RasterFileName;
    TiffFile file;
    file.tif = XTIFFOpen(name.c_str(), "r");
    file.geo = file.tif != nullptr;
    if (!file.tif) file.tif = TIFFOpen(name.c_str(), "r");
    if (!file.tif) return -1;
    TIFF* tif = file.tif;
    if (file.geo) ReadGeoTiffKeys(tif);

    if (rf.TiffPageIndex == -1) {
        rf.TiffPageCount = int(std::min<tdir_t>(TIFFNumberOfDirectories(tif), 1 << 20));
        if (rf.TiffPageCount > 1) return 0;
        rf.TiffPageIndex = 0;
    }
    if (rf.TiffPageIndex < 0 || !TIFFSetDirectory(tif, tdir_t(rf.TiffPageIndex))) return -1;

    uint16_t planar = 1, samples = 1, bps = 1, compression = 1, photometric = 1, unit = 2;
    uint32_t width = 0, height = 0, rowsPerStrip = 0;
    float xres = 0, yres = 0;
    char* description = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
    const bool havePhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
    if (!havePhotometric) photometric = samples >= 3 ? 2 : 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);

    int saveType = 0;
    switch (compression) {
    case 1:
        saveType = 3;
        break;
    case 2:
    case 4:
    case 5:
    case 32771:
        saveType = 6;
        break;
    case 3:
        saveType = 5;
        break;
    case 6:
        TiffProblem("Cannot handle old style JPEG Tiff files");
        return -1;
    case 7:
        saveType = 19;
        break;
    case 8:
        saveType = 18;
        break;
    case 32773:
        saveType = 4;
        break;
    default:
        return -1;
    }
    if (unit < 1 || unit > 3) unit = 2;
    if (unit == 1 && description && std::strstr(description, TiffDescriptionText)) unit = 2;

    // Separate planes and tiles are not read row by row here; they are refused.
    if (planar != 1 || TIFFIsTiled(tif)) {
        TiffProblem("Cannot handle Tiff PhotoMetricInterpretation");
        return -1;
    }
    RowForm form = RowForm::Copy;
    int bits = 0;
    const int64_t depth = int64_t(samples) * int64_t(bps);
    if (samples == 1 && (bps == 1 || bps == 4 || bps == 8)) {
        bits = bps;
    } else if (samples == 1 && bps == 2) {
        bits = 4;
        form = RowForm::Expand2To4;
    } else if (samples == 1 && bps == 16) {
        bits = 8;
        form = RowForm::High16;
    } else if ((samples == 3 || samples == 4) && (bps == 8 || bps == 16) &&
               (photometric == 2 || (photometric == 6 && compression == 7))) {
        bits = 24;
        form = bps == 8 ? (samples == 3 ? RowForm::Rgb8 : RowForm::Rgba8)
                        : (samples == 3 ? RowForm::Rgb16 : RowForm::Rgba16);
    } else if (depth <= 8) {
        TiffProblem("Cannot handle Tiff Color table");
        return -1;
    } else {
        TiffProblem("Cannot handle Tiff PhotoMetricInterpretation");
        return -1;
    }
    if (bits < 24 && bits > 1 && photometric != 3 && photometric != 0 && photometric != 1) {
        TiffProblem("Cannot handle Tiff Color table");
        return -1;
    }

    const size_t colours = bits < 24 ? size_t(1) << bits : 0;
    DecodedRaster raster;
    if (!raster.Describe(width, height, bits, colours)) return -1;
    // What the file can hold at most: uncompressed data must be there in full, coded data
    // cannot expand beyond what its codec allows (a CCITT row takes at least one bit).
    const uint64_t fileLength = FileLength(name);
    const uint64_t scanBytes = uint64_t(TIFFScanlineSize64(tif));
    if (scanBytes == 0) return -1;
    const bool ccitt = compression == 2 || compression == 3 || compression == 4 || compression == 32771;
    if (compression == 1 && scanBytes * uint64_t(height) > fileLength) return -1;
    if (ccitt && uint64_t(height) > fileLength * 8 + 8) return -1;
    if (!ccitt && compression != 1 && scanBytes * uint64_t(height) / 4096 > fileLength + 1) return -1;

    std::vector<RgbQuad>& table = raster.Info().bmiColors;
    if (bits == 1) {
        table[0] = RgbQuad{0, 0, 0, 0};
        table[1] = RgbQuad{255, 255, 255, 0};
    } else if (bits < 24) {
        const int n = 1 << std::min<int>(bps, 8);
        if (photometric == 3) {
            uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) {
                TiffProblem("Cannot handle Tiff Color table");
                return -1;
            }
            // Files from some writers hold 8-bit values in the 16-bit map.
            bool sixteen = false;
            for (int i = 0; i < n; ++i)
                sixteen = sixteen || red[i] > 255 || green[i] > 255 || blue[i] > 255;
            for (int i = 0; i < n; ++i)
                table[size_t(i)] = RgbQuad{Colour8(blue[i], sixteen), Colour8(green[i], sixteen),
                                           Colour8(red[i], sixteen), 0};
        } else {
            for (int i = 0; i < n; ++i) {
                int v = n > 1 ? i * 255 / (n - 1) : 0;
                if (photometric == 0) v = 255 - v;
                table[size_t(i)] = RgbQuad{uint8_t(v), uint8_t(v), uint8_t(v), 0};
            }
        }
    }
    if (compression == 7 && photometric == 6) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);

    auto& h = raster.Header();
    h.biXPelsPerMeter = int32_t(xres);
    h.biYPelsPerMeter = int32_t(yres);
    const int32_t fullRowBytes = int32_t(platform::gdi::DibStride(width, uint64_t(bits)));
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (PromptTiledLoad(raster, &x0, &x1, &y0, &y1) != 0) return -5;
    ShowStatusMessage("Allocating Image Memory ..");
    if (raster.Allocate(dc) != 0) return -3;
    std::vector<uint8_t> scan, full;
    try {
        scan.assign(size_t(scanBytes) + 8, 0);
        full.assign(size_t(fullRowBytes) + 8, 0xFF);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    const int progressEvery = std::max(1, (y1 + 10) / 10);
    ShowProgressStep(0);
    ShowStatusMessage("Reading Raster File ..");
    ErrorsScope errors;
    const int32_t stride = raster.Stride();
    const size_t leftByte = size_t(int64_t(x0) * bits / 8);
    const size_t keep = std::min<size_t>(size_t(stride), full.size() > leftByte ? full.size() - leftByte : 0);
    const bool invert = bits == 1 && photometric == 0;
    for (int r = 0; r <= y1; ++r) {
        if (TIFFReadScanline(tif, scan.data(), uint32_t(r), 0) < 0) {
            if (rf.TiffShowErrors == 1) {
                ShowProgressStep(0);
                return -1;
            }
            std::memset(full.data(), 0xFF, std::min<size_t>(4, full.size()));
        } else {
            ConvertRow(form, scan.data(), full.data(), width, size_t(scanBytes), size_t(fullRowBytes));
        }
        if (r >= y0) {
            uint8_t* row = raster.Row(r - y0);
            std::memcpy(row, full.data() + leftByte, keep);
            if (invert) InvertBytes(row, stride);
        }
        if (r % progressEvery == 0 || r == y1) ShowProgressStep(1);
    }
    ShowProgressStep(0);

    if (raster.Adopt(dc, bits == 24 ? int32_t((24 * int64_t(h.biWidth) + 7) / 8)
                                    : int32_t((int64_t(bits) * h.biWidth + 7) / 8)) != 0)
        return -2;
    rf.LoadedCompression = compression;
    rf.LoadedPhotometric = photometric;
    rf.LoadedResolutionUnit = unit;
    rf.LoadedRowsPerStrip = int(std::min<uint32_t>(rowsPerStrip, INT32_MAX));
    RasterDocumentNames.RasterSaveType = saveType;
    WorkingRaster.RasterCompression = compression;
    WorkingRaster.RasterPhotometric = int16_t(photometric);
    return 0;
}

int CompressionForSaveType(int saveType) {
    switch (saveType) {
    case 0:
        return RasterFormats.LoadedCompression;
    case 3:
        return COMPRESSION_NONE;
    case 4:
        return COMPRESSION_PACKBITS;
    case 5:
        return COMPRESSION_CCITTFAX3;
    case 6:
        return COMPRESSION_CCITTFAX4;
    case 18:
        return COMPRESSION_ADOBE_DEFLATE;
    case 19:
        return COMPRESSION_JPEG;
    case 20:
        return COMPRESSION_LZW;
    case 21:
        return COMPRESSION_CCITTRLE;
    case 22:
        return COMPRESSION_CCITTRLEW;
    default:
        return COMPRESSION_NONE;
    }
}

int WriteTiffFile() {
    InstallTiffMessageHandlers();
    RasterFormatsState& rf = RasterFormats;
    const WorkingRasterState& wr = WorkingRaster;
    const auto& h = wr.BitMapInfo.bmiHeader;
    if (!wr.RasterBits || h.biWidth <= 0 || h.biHeight == 0 || wr.RasterRowBytes <= 0) return -3;
    const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // The rows asked for must lie inside the section.
    const auto* section = platform::gdi::GetDibInfo(wr.RasterImageHandle);
    const int64_t sectionRows = section ? std::abs(int64_t(section->bmiHeader.biHeight)) : height;
    if (rf.SavePartTop < 0 || rf.SavePartLeftByte < 0 || int64_t(rf.SavePartTop) + height > sectionRows ||
        int64_t(rf.SavePartLeftByte) + wr.RasterRowBytes > wr.RasterStride)
        return -3;

    platform::system::AtomicFileWriter writer;
    if (!writer.Open(RasterFormats.RasterSaveName)) return -4;
    const bool geo = rf.GeoTiffPresent == 1 || ExportScaleSettings.MeasureType == 10;
    TiffFile file;
    file.geo = geo;
    file.tif =
        geo ? XTIFFOpen(writer.TemporaryPath().c_str(), "w") : TIFFOpen(writer.TemporaryPath().c_str(), "w");
    if (!file.tif) return -4;
    TIFF* tif = file.tif;

    const int compression = CompressionForSaveType(RasterDocumentNames.RasterSaveType);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(compression));
    if (compression == COMPRESSION_ADOBE_DEFLATE) TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 7);
    if (compression == COMPRESSION_JPEG)
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, ApplicationDefaults.JpegQuality);
    rf.LoadedCompression = compression;

    const int bits = h.biBitCount;
    uint16_t samples = 1, bps = 1, photometric = 1;
    if (bits == 1) {
        photometric = (compression == 3 || compression == 4) ? 0 : 1;
    } else if (bits <= 4) {
        bps = 4;
        photometric = 3;
    } else if (bits <= 8) {
        bps = 8;
        photometric = 3;
    } else {
        samples = 3;
        bps = 8;
        photometric = 2;
    }
    const bool jpeg = compression == COMPRESSION_JPEG;
    const uint32_t rowsPerStrip = uint32_t(std::max(1, 32768 / wr.RasterRowBytes));
    rf.LoadedRowsPerStrip = int(rowsPerStrip);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, jpeg ? uint16_t(3) : samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, jpeg ? uint16_t(8) : bps);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(h.biWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, jpeg ? uint16_t(PHOTOMETRIC_RGB) : photometric);
    TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, TiffDescriptionText);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(wr.RasterDpi[1]));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(wr.RasterDpi[2]));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, jpeg ? uint32_t(16) : rowsPerStrip);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(rf.LoadedResolutionUnit));
    if (jpeg) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RAW);
    std::vector<uint16_t> map(3 * 256, 0);
    if (photometric == 3 && !jpeg) {
        const auto& table = wr.BitMapInfo.bmiColors;
        const size_t used = std::min<size_t>(table.size(), 256);
        for (size_t i = 0; i < used; ++i) {
            map[i] = uint16_t(table[i].rgbRed * 257);
            map[256 + i] = uint16_t(table[i].rgbGreen * 257);
            map[512 + i] = uint16_t(table[i].rgbBlue * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }
    if (geo) WriteGeoTiffKeys(tif);
    rf.LoadedPhotometric = jpeg ? PHOTOMETRIC_RGB : photometric;

    std::vector<uint8_t> row, rgb;
    try {
        row.assign(size_t(wr.RasterStride) + 8, 0);
        if (jpeg) rgb.assign(size_t(h.biWidth) * 3 + 8, 0);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    const auto& table = wr.BitMapInfo.bmiColors;
    auto entry = [&](size_t i) { return i < table.size() ? table[i] : RgbQuad{}; };
    for (int r = 0; r < height; ++r) {
        const uint8_t* src =
            wr.RasterBits + int64_t(rf.SavePartTop + r) * wr.RasterStride + rf.SavePartLeftByte;
        std::memcpy(row.data(), src, size_t(wr.RasterRowBytes));
        if (photometric == 0) InvertBytes(row.data(), wr.RasterRowBytes);
        uint8_t* out = row.data();
        if (jpeg) {
            for (int x = 0; x < h.biWidth; ++x) {
                uint8_t* p = rgb.data() + 3 * x;
                if (bits == 24) {
                    p[0] = row[3 * x + 2];
                    p[1] = row[3 * x + 1];
                    p[2] = row[3 * x];
                } else if (bits == 1) {
                    p[0] = p[1] = p[2] = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
                } else {
                    const size_t index = bits == 8 ? row[x] : (x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4);
                    const RgbQuad q = entry(index);
                    p[0] = q.rgbRed;
                    p[1] = q.rgbGreen;
                    p[2] = q.rgbBlue;
                }
            }
            out = rgb.data();
        } else if (bits == 24) {
            for (int x = 0; x < h.biWidth; ++x)
                std::swap(row[3 * x], row[3 * x + 2]);
        }
        if (TIFFWriteScanline(tif, out, uint32_t(r), 0) < 0) return -3;
    }
    if (!TIFFFlush(tif)) return -4;
    file.Close();
    if (!writer.Commit()) return -4;
    return 0;
}
