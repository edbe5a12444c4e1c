// JPEG reader and writer over libjpeg. The library's error exit jumps back into the one function
// that drives it; that function holds no object with a destructor, so nothing is skipped.
#include "raster_formats/jpeg_codec.h"

#include "core/colour/palette_sort.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "platform/gdi/dib.h"
#include "platform/system/atomic_file.h"
#include "raster_formats/codec_support.h"
#include "raster_formats/decoded_raster.h"
#include "raster_formats/image_info.h"
#include "raster_formats/raster_results.h"
#include "raster_formats/state.h"
#include "services/services.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

#include <jpeglib.h>
// jerror.h after jpeglib.h, for the message codes
#include <jerror.h>

using namespace platform::ui;

namespace {

// `base` must stay the first member: the library knows only the jpeg_error_mgr, and the handlers
// cast that pointer back to the whole struct.
struct JpegErrorManager {
    jpeg_error_mgr base;
    jmp_buf recovery;
    char message[JMSG_LENGTH_MAX];
    int badPrecision; // the precision a refused file declared, 0 for any other error
    // Warnings about damaged or missing data: how many, and the first one's text.
    int damageWarnings;
    char firstDamage[JMSG_LENGTH_MAX];
};

// The library requires that this handler does not return. The text is formatted before the jump,
// while the decompressor or compressor that holds its parameters is still intact.
void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    // For this message code the first parameter is the precision itself, which lets ReadJpegFile
    // name it to the user.
    if (cinfo->err->msg_code == JERR_BAD_PRECISION) err->badPrecision = cinfo->err->msg_parm.i[0];
    longjmp(err->recovery, 1);
}

// Nothing of the library goes to standard error; the reader reports what matters itself.
void JpegOutputMessage(j_common_ptr) {}

// Level -1 is a warning: the data are damaged or cut short, and the library decodes on with
// what it has (the rows past the end come out grey). Trace messages (level 0 and up) are dropped.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    // Replacing the library's handler also replaces its counting, so the count is kept up here.
    ++cinfo->err->num_warnings;
    switch (cinfo->err->msg_code) {
    case JWRN_ADOBE_XFORM:
    case JWRN_JFIF_MAJOR:
    case JWRN_BOGUS_ICC:
    case JWRN_TOO_MUCH_DATA:
        return; // remarks on markers or on the caller, not on the pixel data
    default:
        break;
    }
    // Only the first damage text is stored, while every damage warning is counted.
    if (err->damageWarnings++ == 0) (*cinfo->err->format_message)(cinfo, err->firstDamage);
}

// jpeg_std_error fills in all the handlers, so the own ones must be set after it. The added
// members are cleared by hand because the struct starts uninitialised. Callers must run this
// before handing the manager to DecodeJpeg or EncodeJpeg.
void InstallErrorManager(JpegErrorManager& err) {
    jpeg_std_error(&err.base);
    err.base.error_exit = JpegErrorExit;
    err.base.output_message = JpegOutputMessage;
    err.base.emit_message = JpegEmitMessage;
    err.message[0] = 0;
    err.badPrecision = 0;
    err.damageWarnings = 0;
    err.firstDamage[0] = 0;
}

// The most memory the library may take for one image (coefficient buffers of progressive files).
constexpr long JpegMemoryLimit = 512L << 20;
// The most raster bytes one byte of JPEG data may stand for, even for arithmetic-coded blank
// pages; a header that claims more is refused before anything is allocated.
constexpr uint64_t JpegExpansionLimit = 1 << 14;

// Carries input and results between ReadJpegFile and the functions under DecodeJpeg. It lives in
// the caller's frame, outside the reach of longjmp.
struct JpegReadJob {
    const uint8_t* data = nullptr;
    size_t size = 0;
    platform::gdi::DcHandle dc;
    // Owned by ReadJpegFile, so its destructor runs normally even after a library error.
    DecodedRaster* raster = nullptr;
    bool headerOnly = false;
    bool passThrough = false;
    bool pdfMode = false;
    // Results.
    const char* outputMessage = nullptr; // set when the output could not be prepared
    int precision = 8;
    // The window of the image to keep, both ends included.
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    // Rows decoded so far, counted from the top of the image and not from y0.
    int rows = 0;
    int progressEvery = 1;
};

// Builds the raster's header from the decompressor and prepares the rows. 0, or -1 with the
// reason in job->outputMessage.
int BMP_output_init(jpeg_decompress_struct& cinfo, JpegReadJob& job) {
    // A library that refuses such files itself ends in JpegErrorExit instead. "precision" is a
    // mark that ReadJpegFile compares for, not a text to show.
    if (cinfo.data_precision > 8) {
        job.outputMessage = "precision";
        job.precision = cinfo.data_precision;
        return -1;
    }
    const bool grey = cinfo.out_color_components == 1;
    int64_t height = cinfo.output_height;
    // The clamp keeps the index within the entries 0 and 1. For a very tall stream, ImageInfo's
    // height is used if it is set and the compression is 7, the value FillInfoFromJpeg stores for
    // JPEG.
    const int level = std::clamp(ImageInfo.compressionlevel, 0, 1);
    if (height > 65000 && ImageInfo.compression[level] == 7 && ImageInfo.height != 0)
        height = ImageInfo.height;
    DecodedRaster& raster = *job.raster;
    if (!raster.Describe(cinfo.output_width, height, grey ? 8 : 24, grey ? 256 : 0)) {
        job.outputMessage = "Problem with allocating Colour Table";
        return -1;
    }
    if (grey)
        for (int i = 0; i < 256; ++i)
            raster.Info().bmiColors[size_t(i)] =
                platform::gdi::RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    int xDensity = 0, yDensity = 0;
    // Unit 1 is dots per inch and unit 2 dots per centimetre, brought to inches here: 100 becomes
    // 254. Any other unit gives only an aspect ratio, so the density stays 0.
    if (cinfo.density_unit == 1) {
        xDensity = cinfo.X_density;
        yDensity = cinfo.Y_density;
    } else if (cinfo.density_unit == 2) {
        xDensity = int(cinfo.X_density * 2.54);
        yDensity = int(cinfo.Y_density * 2.54);
    }
    raster.Header().biXPelsPerMeter = xDensity;
    raster.Header().biYPelsPerMeter = yDensity;
    // Neither PDF mode allocates raster rows. Pass-through still needs the full window, because
    // DecodeJpeg stops reading after row y1; header-only returns before any row is read.
    if (job.headerOnly || job.passThrough) {
        PdfImageExchange.HeaderWidth = int(cinfo.output_width);
        PdfImageExchange.HeaderHeight = int(height);
        PdfImageExchange.HeaderBits = grey ? 8 : 24;
        if (job.headerOnly) return 0;
        job.x0 = 0;
        job.x1 = int(cinfo.output_width) - 1;
        job.y0 = 0;
        job.y1 = int(height) - 1;
    } else {
        // The product is made in 64 bits and tested before Allocate, so a tiny file with a huge
        // declared size costs no memory.
        const uint64_t rasterBytes = uint64_t(raster.Stride()) * uint64_t(height);
        if (!FitsCompressionRatio(rasterBytes, job.size, JpegExpansionLimit)) {
            job.outputMessage = "Problem in RasterImageHandle";
            return -1;
        }
        // The window has to be settled first: progressEvery below and the row copying both depend
        // on it.
        if (PromptTiledLoad(raster, &job.x0, &job.x1, &job.y0, &job.y1) != 0) {
            job.outputMessage = "Problem in OSDrawingLimit";
            return -1;
        }
        ShowStatusMessage("Allocating Image Memory ..");
        if (raster.Allocate(job.dc) != 0) {
            job.outputMessage = "Problem in RasterImageHandle";
            return -1;
        }
    }
    // About ten steps for the window: y1 99 gives 10, so steps come at rows 0, 10 and so on to 90,
    // and at the last row. It is at least 1 because rows are divided by it.
    job.progressEvery = std::max(1, (job.y1 + 10) / 10);
    ShowProgressStep(0);
    ShowStatusMessage("Reading Raster File ..");
    return 0;
}

// Only the upper end is cut, so callers must pass no negative value. They add 0.5 first, which
// turns the truncating cast into rounding.
uint8_t Clamp255(double v) {
    return uint8_t(std::min(255.0, v));
}

// Called once for each decoded row, in order. Rows above the window are counted but not stored, so
// job.rows stays in step with the decoder.
void PutJpegRow(const JSAMPLE* row, const jpeg_decompress_struct& cinfo, JpegReadJob& job) {
    const int r = job.rows++;
    if (r >= job.y0 && r <= job.y1) {
        // The raster's row 0 is the window's top: with y0 100, image row 100 goes to row 0.
        uint8_t* dst = job.raster->Row(r - job.y0);
        const int count = job.x1 - job.x0 + 1;
        const int comps = cinfo.out_color_components;
        const JSAMPLE* src = row + size_t(job.x0) * size_t(comps);
        if (comps == 1) {
            std::memcpy(dst, src, size_t(count));
        } else if (comps == 3) {
            // libjpeg delivers red first, the DIB wants blue first.
            for (int x = 0; x < count; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        } else {
            for (int x = 0; x < count; ++x) {
                const double c = src[4 * x], m = src[4 * x + 1], y = src[4 * x + 2], k = src[4 * x + 3];
                uint8_t red, green, blue;
                // Since 255 means no ink in this branch, multiplying by k darkens: c 200 with k
                // 100 gives 78.43 + 0.5, stored as 78.
                if (!job.pdfMode) {
                    // Stored inverted, as Adobe writes CMYK.
                    red = Clamp255(c * k / 255 + 0.5);
                    green = Clamp255(m * k / 255 + 0.5);
                    blue = Clamp255(y * k / 255 + 0.5);
                } else if (c == 255 && m == 255 && y == 255 && k == 255) {
                    // The formula below would give black for four full samples; they are taken as
                    // white.
                    red = green = blue = 255;
                } else if (c == 0 && m == 0 && y == 0 && k == 255) {
                    red = green = blue = 0;
                } else {
                    // Here 255 is full ink, and each channel keeps the share left by both its
                    // colour and black: c 0 with k 51 gives 255 * 0.8 = 204.
                    red = Clamp255(255 * (1 - c / 255) * (1 - k / 255) + 0.5);
                    green = Clamp255(255 * (1 - m / 255) * (1 - k / 255) + 0.5);
                    blue = Clamp255(255 * (1 - y / 255) * (1 - k / 255) + 0.5);
                }
                dst[3 * x] = blue;
                dst[3 * x + 1] = green;
                dst[3 * x + 2] = red;
            }
        }
    }
    if (r % job.progressEvery == 0 || r == job.y1) ShowProgressStep(1);
}

// The PDF code takes every decoded row whole, in the decoder's component order.
void PassJpegRowToPdf(const JSAMPLE* row, const jpeg_decompress_struct& cinfo, JpegReadJob& job) {
    const int r = job.rows++;
    const size_t length = size_t(cinfo.output_width) * size_t(cinfo.out_color_components);
    auto& out = PdfImageExchange.PassThroughOutput;
    // One byte per sample and no padding between rows. The output grows by width times components
    // for each row.
    out.insert(out.end(), row, row + length);
    if (r % job.progressEvery == 0 || r == job.y1) ShowProgressStep(1);
}

// What DecodeJpeg gives its one caller, which says why in the reader's own words.
enum JpegDecodeResult : int {
    kJpegDecoded = 0,
    kJpegLibraryError = -1,      // the message is in the error manager
    kJpegOutputNotPrepared = -2, // the raster for the output could not be prepared
};

// Drives the decompressor; the only function the library's error exit jumps back to.
JpegDecodeResult DecodeJpeg(JpegReadJob& job, JpegErrorManager& err) {
    jpeg_decompress_struct cinfo;
    cinfo.err = &err.base;
    // Must come before the first library call, since any of them may end in JpegErrorExit.
    // Returning here by longjmp skips the rest of the function, so everything the library
    // allocated is freed by the destroy call.
    if (setjmp(err.recovery)) {
        jpeg_destroy_decompress(&cinfo);
        return kJpegLibraryError;
    }
    jpeg_create_decompress(&cinfo);
    // The memory manager exists only after jpeg_create_decompress, so the limit cannot be set
    // earlier.
    cinfo.mem->max_memory_to_use = JpegMemoryLimit;
    // The library reads straight from this memory without copying it, so the bytes must stay alive
    // until the decompressor is destroyed.
    jpeg_mem_src(&cinfo, job.data, (unsigned long)job.size);
    // TRUE makes a stream with tables but no image an error.
    jpeg_read_header(&cinfo, TRUE);
    // Fills in the output size and component count, which BMP_output_init needs before
    // jpeg_start_decompress would compute them.
    jpeg_calc_output_dimensions(&cinfo);
    if (BMP_output_init(cinfo, job) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return kJpegOutputNotPrepared;
    }
    if (!job.headerOnly) {
        jpeg_start_decompress(&cinfo);
        // The row comes from the library's image pool and is freed with it, even after an error
        // jump; a std::vector here would have its destructor skipped.
        JSAMPARRAY buffer = (*cinfo.mem->alloc_sarray)(
            reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
            JDIMENSION(cinfo.output_width) * JDIMENSION(cinfo.output_components), 1);
        while (cinfo.output_scanline < cinfo.output_height) {
            if (jpeg_read_scanlines(&cinfo, buffer, 1) != 1) break;
            if (job.passThrough)
                PassJpegRowToPdf(buffer[0], cinfo, job);
            else
                PutJpegRow(buffer[0], cinfo, job);
            // Rows below the window need not be decoded. `rows` is a count, so with y1 199 it
            // reaches 200 just after the last wanted row.
            if (job.rows > job.y1) break;
        }
        // Abort rather than finish: jpeg_finish_decompress raises an error when rows are left
        // unread, which is normal for a window that ends early.
        jpeg_abort_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    return kJpegDecoded;
}

// Plain data for EncodeJpeg. rowBuffer is borrowed from a vector in WriteJpegStream, so the
// function that may be left by longjmp owns nothing with a destructor.
struct JpegWriteJob {
    FILE* out = nullptr;
    RasterSaveArea area;
    bool grey = false;
    bool pdfMode = false;
    uint8_t* rowBuffer = nullptr;
    int progressEvery = 1;
};

// Turns row r of the save area into what EncodeJpeg announced to the library: one byte per pixel
// for grey, otherwise red, green, blue.
void GetJpegSourceRow(JpegWriteJob& job, int r) {
    const uint8_t* src = job.area.Row(r);
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    const int bits = job.area.Bits;
    uint8_t* dst = job.rowBuffer;
    for (int x = 0; x < job.area.Width; ++x) {
        if (bits == 24) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
            continue;
        }
        const size_t index = size_t(PackedPixelIndex(src, x, bits));
        // A pixel index beyond the colour table gets a default entry instead of reading past the
        // end.
        const platform::gdi::RgbQuad q = index < table.size() ? table[index] : platform::gdi::RgbQuad{};
        if (job.grey) {
            // job.grey is set only for a palette found to be grey, so one channel stands for all
            // three.
            dst[x] = q.rgbRed;
        } else {
            dst[3 * x] = q.rgbRed;
            dst[3 * x + 1] = q.rgbGreen;
            dst[3 * x + 2] = q.rgbBlue;
        }
    }
    if (r % job.progressEvery == 0 || r == job.area.Height - 1) ShowProgressStep(1);
}

int EncodeJpeg(JpegWriteJob& job, JpegErrorManager& err) {
    jpeg_compress_struct cinfo;
    cinfo.err = &err.base;
    if (setjmp(err.recovery)) {
        jpeg_destroy_compress(&cinfo);
        return -1;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, job.out);
    cinfo.image_width = JDIMENSION(job.area.Width);
    cinfo.image_height = JDIMENSION(job.area.Height);
    // The input colour space must be known before jpeg_set_defaults, which chooses the JPEG's own
    // colour space from it. Quality and density come after that call, because it would reset them.
    cinfo.input_components = job.grey ? 1 : 3;
    cinfo.in_color_space = job.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE holds the quantisation values to 8 bits, so that low qualities still give a baseline
    // file.
    jpeg_set_quality(&cinfo, std::clamp(ApplicationDefaults.JpegQuality, 0, 100), TRUE);
    cinfo.density_unit = 1;
    // The fields have 16 bits: without the clamp 70000 would wrap to 4464.
    cinfo.X_density = UINT16(std::clamp(WorkingRaster.RasterDpi[1], 0, 65535));
    cinfo.Y_density = UINT16(std::clamp(WorkingRaster.RasterDpi[2], 0, 65535));
    jpeg_start_compress(&cinfo, TRUE);
    if (job.pdfMode) {
        // Copies the settings just made into ImageInfo, so it has to come after the densities are
        // set.
        FillInfoFromJpeg(cinfo);
        fflush(job.out);
        // The library still holds its first bytes in its own buffer, so the file position is where
        // the JPEG begins. A failing ftell gives -1, recorded as 0.
        ImageInfo.image_start = uint64_t(std::max(0L, ftell(job.out)));
    }
    JSAMPROW row[1] = {job.rowBuffer};
    // jpeg_write_scanlines moves next_scanline on, and the same buffer is refilled for each row.
    while (cinfo.next_scanline < cinfo.image_height) {
        GetJpegSourceRow(job, int(cinfo.next_scanline));
        jpeg_write_scanlines(&cinfo, row, 1);
    }
    jpeg_finish_compress(&cinfo);
    if (job.pdfMode) {
        fflush(job.out);
        // Finishing has emptied the library's buffer into the file, so this is the position just
        // behind the last JPEG byte.
        ImageInfo.image_end = uint64_t(std::max(0L, ftell(job.out)));
    }
    jpeg_destroy_compress(&cinfo);
    return 0;
}

void ShowJpegError(const std::string& text) {
    ShowMessage(text, "JPEG Error", MB_OK | MB_ICONINFORMATION);
}

} // namespace

// Sets the mode from PdfImageExchange, lets DecodeJpeg do the work and turns its result into
// messages. The raster is local until Adopt, so a failed decoding does not put a half-filled image
// in place of the working one.
int ReadJpegFile(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes) {
    DecodedRaster raster;
    JpegReadJob job;
    job.data = bytes.data();
    job.size = bytes.size();
    job.dc = dc;
    job.raster = &raster;
    const PdfImageExchangeState& pdf = PdfImageExchange;
    job.passThrough = pdf.PdfPassThrough == 1;
    // Pass-through takes precedence when both flags are set.
    job.headerOnly = pdf.PdfImageReadActive == 1 && !job.passThrough;
    job.pdfMode = pdf.PdfModeActive == 1;
    JpegErrorManager err;
    InstallErrorManager(err);
    const JpegDecodeResult result = DecodeJpeg(job, err);
    ShowProgressStep(1);
    ShowProgressStep(0);
    if (result == kJpegLibraryError) {
        // Set when the library itself refused the precision; BMP_output_init reports its own
        // refusal through job.precision instead.
        if (err.badPrecision != 0) {
            ShowJpegError(
                FormatMessage("File has %d bits precision, we can only handle 8\n", err.badPrecision));
        } else {
            if (err.message[0]) ShowJpegError(err.message);
            ShowJpegError("JPEG code error");
        }
        return -1;
    }
    if (result == kJpegOutputNotPrepared) {
        if (std::strcmp(job.outputMessage, "precision") == 0)
            ShowJpegError(FormatMessage("File has %d bits precision, we can only handle 8\n", job.precision));
        else
            ShowJpegError(job.outputMessage);
        ShowJpegError("Problem with BMP_output_init");
        return -1;
    }
    // Both PDF modes have already left their results in PdfImageExchange, and the raster has no
    // rows to adopt.
    if (job.headerOnly || job.passThrough) return 0;
    if (raster.Adopt(dc, raster.Stride()) != 0) return -1;
    // Damage does not refuse the file: the raster has been adopted by now, and the first warning's
    // text is reported.
    if (err.damageWarnings > 0)
        ReportDamagedRasterFile(std::string("The file is damaged or cut short (") + err.firstDamage + ").",
                                true);
    return 0;
}

// Describes the JPEG being written in ImageInfo. It needs a compressor whose size, components,
// colour space and density are already set, as EncodeJpeg leaves it after jpeg_start_compress.
void FillInfoFromJpeg(const jpeg_compress_struct& compressor) {
    ImageInfoRecord& info = ImageInfo;
    info.compression[std::clamp(info.compressionlevel, 0, 1)] = 7;
    info.width = compressor.image_width;
    info.height = compressor.image_height;
    info.samplesperpixel = uint16_t(compressor.input_components);
    info.bitspersample = 8;
    info.rowsperstrip = 0;
    info.photometric = 2;
    info.orientation = 0;
    info.x_resolution = compressor.X_density;
    info.y_resolution = compressor.Y_density;
    info.x_position = info.y_position = 0;
    // Anything but three-component RGB counts as grey and gets a palette in which entry i is level
    // i.
    info.IsRGB = compressor.input_components == 3 && compressor.in_color_space == JCS_RGB ? 1 : 0;
    if (info.IsRGB == 0)
        for (int i = 0; i < 256; ++i)
            info.palette[i] = platform::gdi::RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    // A density of 0 says nothing, so both directions fall back to 72.
    if (!(info.x_resolution > 0)) {
        info.x_resolution = 72.0;
        info.y_resolution = 72.0;
    }
    const int dpi = int(info.x_resolution + 0.5);
    // All three entries take the horizontal resolution, rounded; this changes the working raster's
    // state as well as ImageInfo.
    WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = WorkingRaster.RasterDpi[2] = dpi;
}

// Encodes the save area into an already open file, which stays open for the caller. Returns 0, -3
// when there is no area to save, or -1 after an error that has been shown.
int WriteJpegStream(FILE* out) {
    JpegWriteJob job;
    if (!GetRasterSaveArea(&job.area)) return -3;
    job.out = out;
    job.pdfMode = PdfImageExchange.PdfModeActive == 1;
    // A palette image whose colours are all grey is written with one component; 24-bit images are
    // written as RGB whatever they hold.
    job.grey = job.area.Bits < 24 &&
               IsGreyPalette(WorkingRaster.BitMapInfo.bmiColors.data(), SaveColourCount()) == 1;
    job.progressEvery = std::max(1, (job.area.Height + 10) / 10);
    ShowProgressStep(0);
    ShowProgressStep(1);
    ShowStatusMessage("Writing Raster File");
    std::vector<uint8_t> rowBuffer;
    try {
        // Sized for three bytes per pixel, which also covers the grey case. It must stay alive
        // until EncodeJpeg returns.
        rowBuffer.assign(size_t(platform::gdi::DibStride(uint64_t(job.area.Width), 24)), 0);
    } catch (const std::bad_alloc&) {
        ShowJpegError("Problem with allocating RGBDecodedBuffer");
        return -1;
    }
    job.rowBuffer = rowBuffer.data();
    JpegErrorManager err;
    InstallErrorManager(err);
    const int result = EncodeJpeg(job, err);
    ShowProgressStep(1);
    ShowProgressStep(0);
    if (result != 0) {
        if (err.message[0]) ShowJpegError(err.message);
        ShowJpegError("JPEG code error");
        return -1;
    }
    return 0;
}

// Writes under RasterSaveName. Commit is reached only after the whole stream has been encoded, and
// its failure gives -4; errors of WriteJpegStream are passed on unchanged.
int WriteJpegFile() {
    const RasterFormatsState& rf = RasterFormats;
    platform::system::AtomicFileWriter out;
    if (!out.Open(rf.RasterSaveName)) {
        ShowMessage2(rf.RasterSaveName, "Raster File has not been opened", "Raster File Error");
        return -1;
    }
    const int result = WriteJpegStream(out.Stream());
    if (result != 0) return result;
    return out.Commit() ? 0 : -4;
}

// Edits ApplicationDefaults.JpegQuality, which EncodeJpeg reads at the next save. Returning 0
// leaves a message to the default handling.
intptr_t JpegQualityDlgProc(WindowHandle dialog, unsigned message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemInt(dialog, 1000, unsigned(ApplicationDefaults.JpegQuality), false);
        return 1;
    case WM_COMMAND: {
        const int id = int(wParam & 0xFFFF);
        if (id == IDOK) {
            bool ok = false;
            const unsigned typed = GetDlgItemInt(dialog, 1000, &ok, false);
            // The limit is applied while the number is still unsigned, so a huge entry becomes 100
            // and not a negative int. An entry that cannot be read as a number gives 0.
            ApplicationDefaults.JpegQuality = ok ? int(std::min<unsigned>(typed, 100)) : 0;
            EndDialog(dialog, IDOK);
            return 1;
        }
        if (id == IDCANCEL) {
            ApplicationDefaults.JpegQuality = 75;
            EndDialog(dialog, IDCANCEL);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}
