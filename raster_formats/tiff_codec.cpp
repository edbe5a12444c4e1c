// TIFF pages read into the working raster and the raster written as TIFF, through libtiff, with
// the GeoTIFF key directory, tie point and pixel scale through libgeotiff. A read goes in stages
// with their own inputs and outputs: open, the page chain, the page's tags and what they make of
// it, the decoding into a raster of its own, and the commit, the only stage that writes the
// records of the program.
#include "raster_formats/tiff_codec.h"

#include "platform/system/paths.h"

#include "core/raster/raster_save_types.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "platform/gdi/dib.h"
#include "platform/system/atomic_file.h"
#include "platform/ui/message_box.h"
#include "raster_formats/codec_support.h"
#include "raster_formats/decoded_raster.h"
#include "raster_formats/state.h"
#include "raster_formats/tiff_messages.h"
#include "services/services.h"

#include <geotiff.h>
#include <geotiffio.h>
#include <tiffio.h>
#include <xtiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

using platform::gdi::RgbQuad;

namespace {

void TiffProblem(const char* text) {
    ShowMessage(text, "Tiff file Problem");
}

// The handle and its message log; the log outlives the handle, whose handlers write into it.
struct TiffFile {
    TiffMessageLog log;
    TIFF* tif = nullptr;
    ~TiffFile() { Close(); }
    void Close() {
        if (tif) TIFFClose(tif);
        tif = nullptr;
    }
};

// Opens with the GeoTIFF tags registered, so the same handle reads or writes the keys.
bool OpenTiff(TiffFile& file, const std::string& path, const char* mode, TiffStage stage) {
    XTIFFInitialize();
    file.log.SetStage(stage);
    file.tif = TIFFOpenExt(path.c_str(), mode, file.log.Options());
    return file.tif != nullptr;
}

// How a decoded scanline becomes a row of the bitmap.
enum class RowForm { Copy, Expand2To4, High16, Rgb8, Rgba8, Rgb16, Rgba16, Cmyk8, Cmyk16 };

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
    case RowForm::Cmyk8:
    case RowForm::Cmyk16: {
        // Ink, not light: each colour is what its ink and the black leave of the paper. Samples
        // past the four inks (alpha) are skipped.
        const bool wide = form == RowForm::Cmyk16;
        const size_t n = width > 0 ? inBytes / size_t(width) / (wide ? 2 : 1) : 4;
        const auto* s = reinterpret_cast<const uint16_t*>(in);
        auto ink = [&](int64_t x, int k) { return wide ? unsigned(s[n * size_t(x) + size_t(k)] >> 8) : unsigned(in[n * size_t(x) + size_t(k)]); };
        for (int64_t x = 0; x < width; ++x) {
            const unsigned white = 255 - ink(x, 3);
            out[3 * x] = uint8_t((255 - ink(x, 2)) * white / 255);
            out[3 * x + 1] = uint8_t((255 - ink(x, 1)) * white / 255);
            out[3 * x + 2] = uint8_t((255 - ink(x, 0)) * white / 255);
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

// The page chain as far as it holds: a loop or a link that leads nowhere ends the count there.
struct TiffPageChain {
    int Pages = 0;
    bool Damaged = false;
    std::string Text; // the library's first word on the damage
};

TiffPageChain CountTiffPages(TiffFile& file) {
    TiffPageChain chain;
    file.log.SetStage(TiffStage::Counting);
    chain.Pages = int(std::min<tdir_t>(TIFFNumberOfDirectories(file.tif), 1 << 20));
    const TiffStageMessages& said = file.log.In(TiffStage::Counting);
    chain.Damaged = said.Count > 0;
    chain.Text = said.First;
    return chain;
}

} // namespace

int TiffFilePageCount(const std::string& path) {
    if (platform::system::IsNotRegularFile(path) || FileLength(path) == 0) return 0;
    TiffFile file;
    if (!OpenTiff(file, path, "r", TiffStage::Counting)) return 0;
    return CountTiffPages(file).Pages;
}

namespace {

// The tags of the selected page, as the file gives them.
struct TiffPageTags {
    uint16_t Planar = 1, Samples = 1, BitsPerSample = 1, Compression = 1, Photometric = 1, Unit = 2;
    uint32_t Width = 0, Height = 0, RowsPerStrip = 0;
    float XResolution = 0, YResolution = 0;
    bool OurDescription = false; // written by this program
    bool Tiled = false;
    uint32_t TileWidth = 0, TileLength = 0;
    uint16_t InkSet = INKSET_CMYK;
    uint64_t ScanlineBytes = 0;
};

// Selects page `index` and reads its tags. False when the page cannot be selected.
bool ReadTiffPageTags(TiffFile& file, int index, TiffPageTags* tags) {
    TIFF* tif = file.tif;
    file.log.SetStage(TiffStage::Page);
    file.log.ClearStripTable();
    if (index < 0 || !TIFFSetDirectory(tif, tdir_t(index))) return false;
    TiffPageTags& t = *tags;
    char* description = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &t.Planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &t.Samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &t.BitsPerSample);
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.Width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.Height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &t.Compression);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &t.XResolution);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &t.YResolution);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.Photometric)) t.Photometric = t.Samples >= 3 ? 2 : 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &t.Unit);
    TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &t.RowsPerStrip);
    t.OurDescription = description && std::strstr(description, TiffDescriptionText);
    t.Tiled = TIFFIsTiled(tif) != 0;
    if (t.Tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &t.TileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &t.TileLength);
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &t.InkSet);
    t.ScanlineBytes = uint64_t(TIFFScanlineSize64(tif));
    return true;
}

// What the tags make of the page: the raster's depth and colours, how rows are converted, and the
// save type and resolution unit a later save proposes.
struct TiffPagePlan {
    int Bits = 0;
    RowForm Form = RowForm::Copy;
    int SaveType = 0;
    int Unit = 2;
    std::vector<RgbQuad> Table;
    bool Invert = false; // a white-is-zero bilevel page: every byte is complemented
};

// 0, or -1 for a page this reader refuses (said why where the format is known to it).
int PlanTiffPage(TIFF* tif, const TiffPageTags& t, TiffPagePlan* plan) {
    TiffPagePlan& p = *plan;
    switch (t.Compression) {
    case COMPRESSION_NONE:
        p.SaveType = kRasterSaveTiffNone;
        break;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_LZW:
    case COMPRESSION_CCITTRLEW:
        p.SaveType = kRasterSaveTiffGroup4;
        break;
    case COMPRESSION_CCITTFAX3:
        p.SaveType = kRasterSaveTiffGroup3;
        break;
    case COMPRESSION_OJPEG:
        TiffProblem("Cannot handle old style JPEG Tiff files");
        return -1;
    case COMPRESSION_JPEG:
        p.SaveType = kRasterSaveTiffJpeg;
        break;
    case COMPRESSION_ADOBE_DEFLATE:
        p.SaveType = kRasterSaveTiffDeflate;
        break;
    case COMPRESSION_PACKBITS:
        p.SaveType = kRasterSaveTiffPackBits;
        break;
    default:
        return -1;
    }
    p.Unit = t.Unit;
    // Per centimetre is read in inches (see the resolution below).
    if (p.Unit < 1 || p.Unit > 2) p.Unit = 2;
    if (p.Unit == 1 && t.OurDescription) p.Unit = 2;

    // Separate planes are not read here; they are refused.
    if (t.Planar != 1) {
        TiffProblem("Cannot handle Tiff PhotoMetricInterpretation");
        return -1;
    }
    const uint16_t samples = t.Samples, bps = t.BitsPerSample, photometric = t.Photometric;
    const int64_t depth = int64_t(samples) * int64_t(bps);
    if (samples == 1 && (bps == 1 || bps == 4 || bps == 8)) {
        p.Bits = bps;
    } else if (samples == 1 && bps == 2) {
        p.Bits = 4;
        p.Form = RowForm::Expand2To4;
    } else if (samples == 1 && bps == 16) {
        p.Bits = 8;
        p.Form = RowForm::High16;
    } else if ((samples == 3 || samples == 4) && (bps == 8 || bps == 16) &&
               (photometric == PHOTOMETRIC_RGB ||
                (photometric == PHOTOMETRIC_YCBCR && t.Compression == COMPRESSION_JPEG))) {
        p.Bits = 24;
        p.Form = bps == 8 ? (samples == 3 ? RowForm::Rgb8 : RowForm::Rgba8)
                          : (samples == 3 ? RowForm::Rgb16 : RowForm::Rgba16);
    } else if (photometric == PHOTOMETRIC_SEPARATED && t.InkSet == INKSET_CMYK && (samples == 4 || samples == 5) &&
               (bps == 8 || bps == 16)) {
        p.Bits = 24;
        p.Form = bps == 8 ? RowForm::Cmyk8 : RowForm::Cmyk16;
    } else if (depth <= 8) {
        TiffProblem("Cannot handle Tiff Color table");
        return -1;
    } else {
        TiffProblem("Cannot handle Tiff PhotoMetricInterpretation");
        return -1;
    }
    if (p.Bits < 24 && p.Bits > 1 && photometric != PHOTOMETRIC_PALETTE &&
        photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK) {
        TiffProblem("Cannot handle Tiff Color table");
        return -1;
    }
    // A bilevel LZW page goes back as Group 4; a deeper one keeps LZW, which Group 4 cannot hold.
    if (t.Compression == COMPRESSION_LZW && p.Bits != 1) p.SaveType = kRasterSaveTiffLzw;
    if (p.Bits == 1) {
        p.Table = {RgbQuad{0, 0, 0, 0}, RgbQuad{255, 255, 255, 0}};
        p.Invert = photometric == PHOTOMETRIC_MINISWHITE;
        // A two-colour map says which value is ink: the darker entry, whatever its place or
        // exact colour (GDAL writes (white, black) maps).
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (photometric == PHOTOMETRIC_PALETTE && TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) && red &&
            green && blue) {
            auto light = [&](int i) { return 299 * uint64_t(red[i]) + 587 * uint64_t(green[i]) + 114 * uint64_t(blue[i]); };
            p.Invert = light(0) > light(1);
        }
    } else if (p.Bits < 24) {
        p.Table.assign(size_t(1) << p.Bits, RgbQuad{});
        const int n = 1 << std::min<int>(bps, 8);
        if (photometric == PHOTOMETRIC_PALETTE) {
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
                p.Table[size_t(i)] = RgbQuad{Colour8(blue[i], sixteen), Colour8(green[i], sixteen),
                                             Colour8(red[i], sixteen), 0};
        } else {
            for (int i = 0; i < n; ++i) {
                int v = n > 1 ? i * 255 / (n - 1) : 0;
                if (photometric == PHOTOMETRIC_MINISWHITE) v = 255 - v;
                p.Table[size_t(i)] = RgbQuad{uint8_t(v), uint8_t(v), uint8_t(v), 0};
            }
        }
    }
    return 0;
}

// Rows the library could not read, or read only after complaining.
struct TiffPageDamage {
    int Rows = 0;
    int FirstRow = -1;
    std::string Text;
};

// Rows of a tiled page: a band of tiles, one tile high and the page wide, is decoded when a row in
// it is first asked for, and each row is laid out as the scanline of a striped page.
class TileRows {
public:
    TileRows(TIFF* tif, const TiffPageTags& t) : tif_(tif), tags_(t) {}

    // False when a tile is so large the page cannot be read this way.
    bool Prepare() {
        const uint64_t tileBytes = uint64_t(TIFFTileSize64(tif_));
        rowBytes_ = uint64_t(TIFFTileRowSize64(tif_));
        if (tags_.TileWidth == 0 || tags_.TileLength == 0 || tileBytes == 0 || rowBytes_ == 0) return false;
        const uint64_t bandBytes = uint64_t(tags_.TileLength) * tags_.ScanlineBytes;
        if (tileBytes > kMaxTileBytes || bandBytes > kMaxBandBytes) return false;
        try {
            tile_.assign(size_t(tileBytes), 0);
            band_.assign(size_t(bandBytes), 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Row r of the page into `out` (ScanlineBytes long). False when a tile of its band could not be
    // decoded: the row then holds what was read of it.
    bool Read(uint32_t r, uint8_t* out) {
        const uint32_t band = r / tags_.TileLength;
        if (band != loaded_) {
            loaded_ = band;
            bandRead_ = true;
            const uint64_t scan = tags_.ScanlineBytes;
            for (uint32_t x = 0, column = 0; x < tags_.Width; x += tags_.TileWidth, ++column) {
                const bool read =
                    TIFFReadTile(tif_, tile_.data(), x, band * tags_.TileLength, 0, 0) >= 0;
                bandRead_ = bandRead_ && read;
                const uint64_t left = uint64_t(column) * rowBytes_;
                if (!read || left >= scan) continue;
                const size_t take = size_t(std::min<uint64_t>(rowBytes_, scan - left));
                for (uint32_t k = 0; k < tags_.TileLength; ++k)
                    std::memcpy(band_.data() + k * scan + left, tile_.data() + k * rowBytes_, take);
            }
        }
        std::memcpy(out, band_.data() + uint64_t(r % tags_.TileLength) * tags_.ScanlineBytes,
                    size_t(tags_.ScanlineBytes));
        return bandRead_;
    }

private:
    static constexpr uint64_t kMaxTileBytes = uint64_t(64) << 20;
    static constexpr uint64_t kMaxBandBytes = uint64_t(512) << 20;
    TIFF* tif_;
    const TiffPageTags& tags_;
    uint64_t rowBytes_ = 0;
    std::vector<uint8_t> tile_, band_;
    uint32_t loaded_ = UINT32_MAX;
    bool bandRead_ = false;
};

// Decodes the page (or its tile) into `raster`: the size checks against the file, the tile
// choice, the bitmap and every row. 0, or a reader code; a refusal for damage has been reported.
int DecodeTiffPage(platform::gdi::DcHandle dc, TiffFile& file, uint64_t fileLength, const TiffPageTags& t,
                   const TiffPagePlan& plan, DecodedRaster& raster, TiffPageDamage* damage) {
    TIFF* tif = file.tif;
    const int bits = plan.Bits;
    if (!raster.Describe(t.Width, t.Height, bits, plan.Table.size())) return -1;
    std::copy(plan.Table.begin(), plan.Table.end(), raster.Info().bmiColors.begin());
    // What the file can hold at most: uncompressed data must be there in full, coded data
    // cannot expand beyond what its codec allows (a CCITT row takes at least one bit).
    const uint64_t scanBytes = t.ScanlineBytes;
    if (scanBytes == 0) return -1;
    const uint16_t compression = t.Compression;
    const bool ccitt = compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
                       compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTRLEW;
    if ((compression == COMPRESSION_NONE && scanBytes * uint64_t(t.Height) > fileLength) ||
        (ccitt && uint64_t(t.Height) > fileLength * 8 + 8) ||
        (!ccitt && compression != COMPRESSION_NONE &&
         scanBytes * uint64_t(t.Height) / 4096 > fileLength + 1)) {
        ReportDamagedRasterFile("The file is too short for the image its header describes.", false);
        return -1;
    }
    if (compression == COMPRESSION_JPEG && t.Photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);

    auto& h = raster.Header();
    // A resolution per centimetre (59.05 for 150 dpi) is taken in dots per inch, as every
    // resolution here is kept; the save writes it back per inch.
    const bool perCentimetre = t.Unit == RESUNIT_CENTIMETER;
    h.biXPelsPerMeter = perCentimetre ? int32_t(std::lround(double(t.XResolution) * 2.54)) : int32_t(t.XResolution);
    h.biYPelsPerMeter = perCentimetre ? int32_t(std::lround(double(t.YResolution) * 2.54)) : int32_t(t.YResolution);
    const int32_t fullRowBytes = int32_t(platform::gdi::DibStride(t.Width, uint64_t(bits)));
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
    TileRows tiles(tif, t);
    if (t.Tiled && !tiles.Prepare()) {
        TiffProblem("Cannot handle Tiff tiles this large");
        return -1;
    }
    const int progressEvery = std::max(1, (y1 + 10) / 10);
    ShowProgressStep(0);
    ShowStatusMessage("Reading Raster File ..");
    // With TIFF warnings on a damaged row refuses the page; with them off it repeats the row
    // before, marked, and the reading goes on.
    const bool stopAtDamage = ApplicationDefaults.TiffWarningsOn == 1 && RasterFormats.TiffShowErrors == 1;
    const int32_t stride = raster.Stride();
    const size_t leftByte = size_t(int64_t(x0) * bits / 8);
    const size_t keep = std::min<size_t>(size_t(stride), full.size() > leftByte ? full.size() - leftByte : 0);
    file.log.SetStage(TiffStage::Decoding);
    const TiffStageMessages& said = file.log.In(TiffStage::Decoding);
    for (int r = 0; r <= y1; ++r) {
        const int before = said.Count;
        const bool read =
            t.Tiled ? tiles.Read(uint32_t(r), scan.data()) : TIFFReadScanline(tif, scan.data(), uint32_t(r), 0) >= 0;
        if (!read || said.Count > before) {
            if (damage->Rows++ == 0) damage->FirstRow = r;
            if (damage->Text.empty()) damage->Text = said.First;
            if (stopAtDamage) {
                ShowProgressStep(0);
                ReportDamagedRasterFile(FormatMessage("Row %d of the image could not be read (%s).", r + 1,
                                                      damage->Text.c_str()),
                                        false);
                return -1;
            }
        }
        if (read)
            ConvertRow(plan.Form, scan.data(), full.data(), t.Width, size_t(scanBytes), size_t(fullRowBytes));
        else
            std::memset(full.data(), 0xFF, std::min<size_t>(4, full.size()));
        if (r >= y0) {
            uint8_t* row = raster.Row(r - y0);
            std::memcpy(row, full.data() + leftByte, keep);
            if (plan.Invert) InvertBytes(row, stride);
        }
        if (r % progressEvery == 0 || r == y1) ShowProgressStep(1);
    }
    ShowProgressStep(0);
    return 0;
}

// The keys and georeference of the file, read before anything is committed.
struct GeoTiffReading {
    bool Present = false;
    bool HaveScale = false, HaveTie = false;
    double ScaleX = 1.0, ScaleY = 1.0;
    double RasterTieX = 0, RasterTieY = 0, ModelTieX = 0, ModelTieY = 0;
    int ModelType = 0;
    std::vector<GeoKeyValue> Keys;
};

GeoTiffReading ReadGeoTiffKeys(TIFF* tif) {
    GeoTiffReading geo;
    GTIF* gtif = GTIFNew(tif);
    if (!gtif) return geo;
    int versions[3] = {0, 0, 0};
    int keyCount = 0;
    GTIFDirectoryInfo(gtif, versions, &keyCount);
    geocode_t modelType = 0;
    if (versions[1] > 1 || GTIFKeyGet(gtif, GTModelTypeGeoKey, &modelType, 0, 1) != 1) {
        GTIFFree(gtif);
        return geo;
    }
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
        geo.Keys.push_back(std::move(value));
    }
    GTIFFree(gtif);
    uint16_t count = 0;
    double* values = nullptr;
    if (TIFFGetField(tif, TIFFTAG_GEOPIXELSCALE, &count, &values) && count >= 3 && values) {
        geo.HaveScale = true;
        geo.ScaleX = values[0];
        geo.ScaleY = values[1];
    }
    if (TIFFGetField(tif, TIFFTAG_GEOTIEPOINTS, &count, &values) && count >= 6 && values) {
        geo.HaveTie = true;
        geo.RasterTieX = values[0];
        geo.RasterTieY = values[1];
        geo.ModelTieX = values[3];
        geo.ModelTieY = values[4];
    }
    geo.ModelType = modelType;
    geo.Present = true;
    return geo;
}

void CommitGeoTiffKeys(GeoTiffReading geo) {
    if (!geo.Present) return;
    ExportScaleSettingsState& scale = ExportScaleSettings;
    if (geo.HaveScale) {
        scale.GeScalePixX = geo.ScaleX;
        scale.GeScalePixY = geo.ScaleY;
    }
    if (geo.HaveTie) {
        scale.GeRasTiePtX = geo.RasterTieX;
        scale.GeRasTiePtY = geo.RasterTieY;
        scale.GeoModelTieX = geo.ModelTieX;
        scale.GeoModelTieY = geo.ModelTieY;
    }
    scale.GeoModelType = geo.ModelType;
    scale.GeoKeys = std::move(geo.Keys);
    RasterFormats.GeoTiffPresent = 1;
    if (ApplicationDefaults.TiffWarningsOn == 1) {
        const std::string text = FormatMessage(
            "%s\n%s\n%s\n%s", RasterDocumentNames.RasterFileName.c_str(), "This file contains GeoTiff data.",
            "Exported Vectors will be scaled using this data unless",
            "otherwise set in 'Scale Vectors' Dialogue box.");
        ShowMessage(text, "Tif File Information", platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
    }
}

// Puts the decoded page in place and records what was read.
int CommitTiffPage(platform::gdi::DcHandle dc, DecodedRaster& raster, const TiffPageTags& t,
                   const TiffPagePlan& plan, GeoTiffReading geo) {
    const int64_t width = raster.Header().biWidth;
    if (raster.Adopt(dc, int32_t((int64_t(plan.Bits) * width + 7) / 8)) != 0) return -2;
    RasterFormatsState& rf = RasterFormats;
    rf.LoadedCompression = t.Compression;
    rf.LoadedPhotometric = t.Photometric;
    rf.LoadedResolutionUnit = plan.Unit;
    rf.LoadedRowsPerStrip = int(std::min<uint32_t>(t.RowsPerStrip, INT32_MAX));
    RasterDocumentNames.RasterSaveType = plan.SaveType;
    WorkingRaster.RasterCompression = t.Compression;
    WorkingRaster.RasterPhotometric = int16_t(t.Photometric);
    CommitGeoTiffKeys(std::move(geo));
    return 0;
}

// The keys a GeoTIFF load kept, the pixel scale and the tie point, on a handle being written.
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

} // namespace

int ReadTiffFile(platform::gdi::DcHandle dc) {
    RasterFormatsState& rf = RasterFormats;
    const std::string& name = RasterDocumentNames.RasterFileName;
    TiffFile file;
    if (!OpenTiff(file, name, "r", TiffStage::Opening)) return -1;
    GeoTiffReading geo = ReadGeoTiffKeys(file.tif);

    // The chain is walked on the first read of a load: it gives the count the page question
    // needs, and a chain that loops or breaks is reported once.
    if (rf.TiffPageCount == 0) {
        const TiffPageChain chain = CountTiffPages(file);
        rf.TiffPageCount = chain.Pages;
        if (chain.Damaged)
            ReportDamagedRasterFile(FormatMessage("The chain of pages is damaged after page %d (%s).",
                                                  chain.Pages, chain.Text.c_str()),
                                    "The pages after it cannot be read.");
        if (rf.TiffPageIndex == -1) {
            if (rf.TiffPageCount > 1) return 0;
            rf.TiffPageIndex = 0;
        }
    } else if (rf.TiffPageIndex == -1) {
        rf.TiffPageIndex = 0;
    }

    TiffPageTags tags;
    if (!ReadTiffPageTags(file, rf.TiffPageIndex, &tags)) return -1;
    const bool stripTableRepaired = file.log.StripTableRepaired();
    TiffPagePlan plan;
    if (PlanTiffPage(file.tif, tags, &plan) != 0) return -1;
    DecodedRaster raster;
    TiffPageDamage damage;
    const int decoded = DecodeTiffPage(dc, file, FileLength(name), tags, plan, raster, &damage);
    if (decoded != 0) return decoded;
    file.Close();
    const int committed = CommitTiffPage(dc, raster, tags, plan, std::move(geo));
    if (committed != 0) return committed;
    if (damage.Rows > 0)
        ReportDamagedRasterFile(FormatMessage("%d row(s) of the image could not be read, the first is row %d "
                                              "(%s).",
                                              damage.Rows, damage.FirstRow + 1, damage.Text.c_str()),
                                true);
    else if (stripTableRepaired)
        ReportDamagedRasterFile("The strip table of the file is damaged; the image was read from strips "
                                "estimated from its size.",
                                true);
    return 0;
}

int CompressionForSaveType(int saveType) {
    switch (saveType) {
    case kRasterSaveByExtension:
        return RasterFormats.LoadedCompression;
    case kRasterSaveTiffNone:
        return COMPRESSION_NONE;
    case kRasterSaveTiffPackBits:
        return COMPRESSION_PACKBITS;
    case kRasterSaveTiffGroup3:
        return COMPRESSION_CCITTFAX3;
    case kRasterSaveTiffGroup4:
        return COMPRESSION_CCITTFAX4;
    case kRasterSaveTiffDeflate:
        return COMPRESSION_ADOBE_DEFLATE;
    case kRasterSaveTiffJpeg:
        return COMPRESSION_JPEG;
    case kRasterSaveTiffLzw:
        return COMPRESSION_LZW;
    case kRasterSaveTiffCcittRle:
        return COMPRESSION_CCITTRLE;
    case kRasterSaveTiffCcittRleW:
        return COMPRESSION_CCITTRLEW;
    default:
        return COMPRESSION_NONE;
    }
}

int WriteTiffFile() {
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
    if (!OpenTiff(file, writer.TemporaryPath(), "w", TiffStage::Writing)) return -4;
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
