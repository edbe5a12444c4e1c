// PNG reader and writer over libpng. libpng's error return jumps to the one function that drives
// the library; those functions keep only plain values in their frames, and every C++ object
// (raster, file writer) lives in the caller.
#include "raster_formats/png_codec.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "platform/system/atomic_file.h"
#include "raster_formats/codec_support.h"
#include "raster_formats/decoded_raster.h"
#include "raster_formats/raster_results.h"
#include "raster_formats/state.h"
#include "services/services.h"

#include <algorithm>
#include <cstring>

#include <png.h>

using namespace platform::ui;

namespace {

// Deflate gives at most 1032 bytes out per byte in; rows carry one filter byte more.
constexpr uint64_t DeflateExpansionLimit = 1032;

// Indexed by four bits holding two 2-bit pixels; the result has one pixel in each half byte. Index
// 13, binary 1101, holds pixels 3 and 1 and gives 0x31.
constexpr uint8_t WidenTable[16] = {0x00, 0x01, 0x02, 0x03, 0x10, 0x11, 0x12, 0x13,
                                    0x20, 0x21, 0x22, 0x23, 0x30, 0x31, 0x32, 0x33};

// Carries the input cursor and the results between ReadPngFile, DecodePng and the libpng
// callbacks. It lives in ReadPngFile's frame, so its fields are still valid after an error jump
// out of the library.
struct PngReadJob {
    // Borrowed from the caller's vector, which must outlive the decode.
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Stays at or below size, which the bounds test in PngReadData relies on. It starts just past
    // the signature.
    size_t pos = 0;
    platform::gdi::DcHandle dc;
    DecodedRaster* raster = nullptr;
    // Its address is libpng's error pointer, while the job itself is the io pointer; the hooks
    // must cast accordingly.
    int warnings = 0;
    const char* message = nullptr; // a failure of our own, shown by the caller
};

// libpng requires that an error handler not return, so control jumps to the setjmp point of
// DecodePng or EncodePng. The library's text is dropped and the caller shows its own.
void PngErrorHook(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Counts without interrupting the work; ReadPngFile shows one message however many warnings came.
void PngWarningHook(png_structp png, png_const_charp) {
    if (auto* warnings = static_cast<int*>(png_get_error_ptr(png))) ++*warnings;
}

void PngRowStatus(png_structp, png_uint_32, int) {}

// Comparing with the bytes left, instead of adding to pos, cannot overflow. png_error does not
// return, so the copy runs only when the whole request fits.
void PngReadData(png_structp png, png_bytep out, size_t length) {
    auto* job = static_cast<PngReadJob*>(png_get_io_ptr(png));
    if (length > job->size - job->pos) png_error(png, "read past the end");
    std::memcpy(out, job->data + job->pos, length);
    job->pos += length;
}

// True when every chunk up to IEND lies inside the data: the library allocates a chunk's
// declared length before it reads it.
bool PngChunksFit(const uint8_t* data, size_t size, size_t pos) {
    // A chunk has 12 bytes around its data: length, type and checksum, four each. An IHDR of 13
    // data bytes at position 8 thus puts the next chunk at 33.
    while (pos + 12 <= size) {
        const uint32_t length = uint32_t(data[pos]) << 24 | uint32_t(data[pos + 1]) << 16 |
                                uint32_t(data[pos + 2]) << 8 | data[pos + 3];
        // The sum is made in 64 bits, so a declared length near the 32-bit limit cannot wrap and
        // pass.
        if (uint64_t(length) + 12 > size - pos) return false;
        if (std::memcmp(data + pos + 4, "IEND", 4) == 0) return true;
        pos += size_t(length) + 12;
    }
    // Data that end without an IEND chunk are refused, even if the chunks before it fit.
    return false;
}

// Drives the decoder; 0, -3, kRasterUnlistedFailure (job.message set for failures of our own).
int DecodePng(PngReadJob& job) {
    // Order matters from here on: structures, jump target, input source, header, transformations,
    // raster, rows. Each failure exit after the structures exist has to destroy them.
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &job.warnings, PngErrorHook, PngWarningHook);
    if (!png) return -3;
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = png_create_info_struct(png);
    if (!info || !endInfo) {
        png_destroy_read_struct(&png, &info, &endInfo);
        return -3;
    }
    // Errors raised by libpng calls below return here. The three pointers keep their values
    // between this point and a jump, so they can still be used for the clean-up. job.message is
    // left null on this path, which selects the general text.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &endInfo);
        return kRasterUnlistedFailure;
    }
    png_set_read_fn(png, &job, PngReadData);
    // No chunk can be longer than the file; its text and profiles not much longer once inflated.
    png_set_chunk_malloc_max(png,
                             png_alloc_size_t(std::min<uint64_t>(uint64_t(job.size) * 4 + 65536, 64u << 20)));
    // job.pos already lies past the signature; without this call libpng would look for it in the
    // first chunk.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    const int channels = png_get_channels(png, info);
    // Depth of the raster, not of the file: 2 bits widen to 4, 16-bit grey drops to 8, and colour
    // images become 24 whatever their sample size. Depths 1, 4 and 8 stay as they are.
    int bits = depth;
    size_t colours = 0;
    if (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA) {
        bits = 24;
    } else if (depth == 2) {
        bits = 4;
        colours = 16;
    } else if (depth == 16) {
        bits = 8;
        colours = 256;
    } else {
        colours = size_t(1) << depth;
    }
    // The filtered rows must be able to come out of the data in the file.
    const uint64_t fileRowBytes = (uint64_t(width) * uint64_t(channels) * uint64_t(depth) + 7) / 8 + 1;
    // Judged by the file's own channels and depth, before alpha or low bytes are stripped: 100
    // pixels of 16-bit RGBA count as 801 bytes per row.
    if (!FitsCompressionRatio(fileRowBytes * height, job.size, DeflateExpansionLimit)) {
        job.message = "Problem with PNG file";
        png_destroy_read_struct(&png, &info, &endInfo);
        return kRasterUnlistedFailure;
    }
    // Alpha is discarded, not blended with a background.
    if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    // The raster keeps its colour bytes blue first, while PNG stores red first.
    if (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA) png_set_bgr(png);
    // Gives 7 passes for an Adam7 image and 1 otherwise. It and the transformations above must be
    // set before png_read_update_info, which works out the resulting row layout.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    DecodedRaster& raster = *job.raster;
    if (!raster.Describe(width, height, bits, colours)) {
        job.message = "Problem with allocating Colour Table";
        png_destroy_read_struct(&png, &info, &endInfo);
        return kRasterUnlistedFailure;
    }
    auto& table = raster.Info().bmiColors;
    // The copy stops at the shorter of table and palette. Fields are reversed on the way because
    // RgbQuad starts with blue.
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int entries = 0;
        if (png_get_PLTE(png, info, &palette, &entries))
            for (size_t i = 0; i < std::min(colours, size_t(entries)); ++i)
                table[i] = platform::gdi::RgbQuad{palette[i].blue, palette[i].green, palette[i].red, 0};
    } else if (colours > 0) {
        // Grey images get an even ramp: depth 2 gives 0, 85, 170, 255 and depth 4 steps by 17.
        // Sixteen-bit grey uses the 8-bit ramp, since its low bytes are stripped.
        const int levels = (1 << std::min(depth, 8)) - 1;
        for (int i = 0; i <= levels; ++i) {
            const uint8_t v = uint8_t(i * 255 / levels);
            table[size_t(i)] = platform::gdi::RgbQuad{v, v, v, 0};
        }
    }
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    // A pHYs chunk without a unit gives just an aspect ratio, so it is ignored. Larger values are
    // held to what the signed header field can take.
    if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
        raster.Header().biXPelsPerMeter = int32_t(std::min<png_uint_32>(resX, INT32_MAX));
        raster.Header().biYPelsPerMeter = int32_t(std::min<png_uint_32>(resY, INT32_MAX));
    }
    ShowStatusMessage("Allocating Image Memory ..");
    if (raster.Allocate(job.dc) != 0) {
        job.message = "Problem in RasterImageHandle";
        png_destroy_read_struct(&png, &info, &endInfo);
        return kRasterUnlistedFailure;
    }
    ShowProgressStep(0);
    ShowProgressStep(1);
    ShowStatusMessage("Reading Raster File ..");
    png_set_read_status_fn(png, PngRowStatus);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, raster.Row(int64_t(y)), nullptr);
    // Reads the chunks after the pixels as well, so an error there fails the load even though the
    // rows are complete.
    png_read_end(png, endInfo);
    png_destroy_read_struct(&png, &info, &endInfo);
    // Widening waits until all passes are done, because an interlaced pass adds pixels to rows
    // that must still be in 2-bit form. The raster was described with 4 bits, so its rows have
    // room.
    if (depth == 2)
        for (png_uint_32 y = 0; y < height; ++y)
            TransformPngRow(raster.Row(int64_t(y)), int(width));
    return 0;
}

// The writing counterpart of PngReadJob; out points to the file writer in WritePngFile's frame.
struct PngWriteJob {
    platform::system::AtomicFileWriter* out = nullptr;
    RasterSaveArea area;
    int warnings = 0;
};

// Turns a failed write into a libpng error, so encoding stops at once at the setjmp point in
// EncodePng.
void PngWriteData(png_structp png, png_bytep data, size_t length) {
    auto* job = static_cast<PngWriteJob*>(png_get_io_ptr(png));
    if (!job->out->Write(data, length)) png_error(png, "write failed");
}

// Nothing to do, but the function must be supplied: libpng's default flush would treat the io
// pointer as a stdio FILE.
void PngFlush(png_structp) {}

// Leaves Commit to the caller, so a result other than 0 means the output must not be committed.
int EncodePng(PngWriteJob& job) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &job.warnings, PngErrorHook, PngWarningHook);
    if (!png) return -2;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return -2;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return kRasterUnlistedFailure;
    }
    png_set_write_fn(png, &job, PngWriteData, PngFlush);
    // The stored setting is held to zlib's range before use.
    png_set_compression_level(png, std::clamp(ApplicationDefaults.PngCompressionLevel, 0, 9));
    // The bits are libpng's own filter masks, from 8 for none to 128 for Paeth. Zero leaves the
    // choice to libpng.
    if (ApplicationDefaults.PngFilterFlags != 0)
        png_set_filter(png, 0, ApplicationDefaults.PngFilterFlags & 0xF8);
    const RasterSaveArea& area = job.area;
    const bool rgb = area.Bits == 24;
    const int interlace = ApplicationDefaults.PngInterlace != 0 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
    if (rgb) {
        png_set_compression_mem_level(png, 9);
        png_set_IHDR(png, info, png_uint_32(area.Width), png_uint_32(area.Height), 8, PNG_COLOR_TYPE_RGB,
                     interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    } else {
        png_set_IHDR(png, info, png_uint_32(area.Width), png_uint_32(area.Height), area.Bits,
                     PNG_COLOR_TYPE_PALETTE, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_color palette[256] = {};
        // A PLTE chunk needs at least one entry, hence the lower bound of 1.
        const int colours = std::max(1, SaveColourCount());
        const auto& table = WorkingRaster.BitMapInfo.bmiColors;
        for (int i = 0; i < colours && size_t(i) < table.size(); ++i)
            palette[i] =
                png_color{table[size_t(i)].rgbRed, table[size_t(i)].rgbGreen, table[size_t(i)].rgbBlue};
        png_set_PLTE(png, info, palette, colours);
    }
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    // The density is written only if both directions are known.
    if (h.biXPelsPerMeter > 0 && h.biYPelsPerMeter > 0)
        png_set_pHYs(png, info, png_uint_32(h.biXPelsPerMeter), png_uint_32(h.biYPelsPerMeter),
                     PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // Set after the header is written and before the first row; libpng swaps the bytes as it
    // writes, so the raster itself is not changed.
    if (rgb) png_set_bgr(png);
    png_set_write_status_fn(png, PngRowStatus);
    // With Adam7 the full set of rows is handed over seven times, and libpng picks the pixels that
    // belong to each pass.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < area.Height; ++y)
            png_write_row(png, area.Row(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 0;
}

} // namespace

// The second test needs 136 bytes, 128 in front and 8 of signature. A signature at 0 takes
// precedence.
int CheckPngSignature(const std::vector<uint8_t>& bytes) {
    if (bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0) return 0;
    if (bytes.size() >= 136 && png_sig_cmp(bytes.data() + 128, 0, 8) == 0) return 128;
    return -1;
}

void TransformPngRow(uint8_t* row, int width) {
    // Output byte j comes from input byte j / 2, which is never behind it, so going backwards
    // reads each input before it is overwritten. Width 5 turns 2 bytes into 3; width 0 does
    // nothing.
    for (int j = (width + 1) / 2 - 1; j >= 0; --j) {
        const uint8_t in = row[j / 2];
        // Even output bytes use the high half of the input and odd ones the low half: 0x1B, pixels
        // 0, 1, 2, 3, becomes 0x01 0x23.
        row[j] = WidenTable[(j % 2 == 0 ? in >> 4 : in) & 15];
    }
}

int ReadPngFile(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes) {
    const int offset = CheckPngSignature(bytes);
    if (offset < 0) {
        ShowMessage("Not a PNG image file", "PNG Error");
        return kRasterUnlistedFailure;
    }
    // Runs before libpng sees the data, from the same position at which the decoder will start.
    if (!PngChunksFit(bytes.data(), bytes.size(), size_t(offset) + 8)) {
        ShowMessage("Problem with PNG file", "PNG Error");
        return kRasterUnlistedFailure;
    }
    DecodedRaster raster;
    PngReadJob job;
    job.data = bytes.data();
    job.size = bytes.size();
    job.pos = size_t(offset) + 8;
    job.dc = dc;
    job.raster = &raster;
    const int result = DecodePng(job);
    // Shown after a failed decode too, ahead of the error message.
    if (job.warnings > 0) ShowMessage("Problem with PNG file", "PNG Warning");
    ShowProgressStep(2);
    ShowProgressStep(0);
    if (result == kRasterUnlistedFailure) {
        ShowMessage(job.message ? job.message : "Problem with PNG file", "PNG Error");
        return kRasterUnlistedFailure;
    }
    // What remains here is -3, passed on without a message of its own.
    if (result != 0) return result;
    if (raster.Adopt(dc, raster.Stride()) != 0) {
        ShowMessage("Problem with allocating DecodedBuffer", "PNG Error");
        return kRasterUnlistedFailure;
    }
    return 0;
}

int WritePngFile() {
    const RasterFormatsState& rf = RasterFormats;
    // A caller that never set the whole size saves the whole image.
    if (rf.SaveWholeImageSize != 0 &&
        rf.SaveWholeImageSize != WorkingRaster.BitMapInfo.bmiHeader.biSizeImage) {
        ShowMessage(
            "Save Part As is not supported for PNG file type.\nCrop the image to the part required and "
            "use Save As.",
            "PNG Save Part As Message");
        return 0;
    }
    PngWriteJob job;
    if (!GetRasterSaveArea(&job.area)) return kRasterUnlistedFailure;
    platform::system::AtomicFileWriter out;
    if (!out.Open(rf.RasterSaveName)) {
        ShowMessage2(rf.RasterSaveName, "Raster File has not been opened", "Raster File Error");
        return -1;
    }
    job.out = &out;
    ShowProgressStep(0);
    ShowProgressStep(1);
    const int result = EncodePng(job);
    ShowProgressStep(2);
    ShowProgressStep(0);
    if (result == kRasterUnlistedFailure) {
        ShowMessage("Problem with PNG file", "PNG Error");
        return kRasterUnlistedFailure;
    }
    if (result != 0) return result;
    // Reached only after a complete encode; the other exits skip Commit.
    return out.Commit() ? 0 : -4;
}

intptr_t PngCompressionDlgProc(WindowHandle dialog, unsigned message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetDlgItemInt(dialog, 1000, unsigned(ApplicationDefaults.PngCompressionLevel), false);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    const int id = int(wParam & 0xFFFF);
    if (id == IDOK) {
        bool ok = false;
        const unsigned typed = GetDlgItemInt(dialog, 1000, &ok, false);
        // Text that is not a number gives level 0, and a typed 12 becomes 9.
        ApplicationDefaults.PngCompressionLevel = ok ? int(std::min<unsigned>(typed, 9)) : 0;
        EndDialog(dialog, IDOK);
        return 1;
    }
    if (id == IDCANCEL) {
        // Cancel also stores a value: the level becomes 6, whatever it was when the dialog opened.
        ApplicationDefaults.PngCompressionLevel = 6;
        EndDialog(dialog, IDCANCEL);
        return 1;
    }
    return 0;
}

namespace {
constexpr int FilterNone = 2559, FilterSub = 2560, FilterUp = 2561, FilterAverage = 2562, FilterPaeth = 2563,
              FilterAll = 2358;
// Paired by index with FilterBits; the two arrays must keep the same order.
constexpr int FilterButtons[4] = {FilterSub, FilterUp, FilterAverage, FilterPaeth};
// Together with 8 for no filter these add up to 248, the mask EncodePng lets through.
constexpr int FilterBits[4] = {16, 32, 64, 128};
} // namespace

// Keeps None and All exclusive of every other box, while the four single filters combine freely.
// The boxes are the only state until OK turns them into flags.
intptr_t PngFiltersDlgProc(WindowHandle dialog, unsigned message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        const int flags = ApplicationDefaults.PngFilterFlags;
        for (int id : {FilterNone, FilterSub, FilterUp, FilterAverage, FilterPaeth, FilterAll})
            CheckDlgButton(dialog, id, BST_UNCHECKED);
        // The full set is shown as All alone. Otherwise the bit for None hides the single filters,
        // and without it flags of 80 tick Sub and Average.
        if ((flags & 248) == 248) {
            CheckDlgButton(dialog, FilterAll, BST_CHECKED);
        } else if (flags & 8) {
            CheckDlgButton(dialog, FilterNone, BST_CHECKED);
        } else {
            for (int i = 0; i < 4; ++i)
                if (flags & FilterBits[i]) CheckDlgButton(dialog, FilterButtons[i], BST_CHECKED);
        }
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    const int id = int(wParam & 0xFFFF);
    // The check boxes toggle themselves; the click is seen with the new state.
    auto toggle = [&](int button) { return IsDlgButtonChecked(dialog, button) == BST_CHECKED; };
    if (id == FilterAll) {
        if (toggle(FilterAll))
            for (int other : {FilterNone, FilterSub, FilterUp, FilterAverage, FilterPaeth})
                CheckDlgButton(dialog, other, BST_UNCHECKED);
        return 1;
    }
    if (id == FilterNone) {
        if (toggle(FilterNone))
            for (int other : {FilterAll, FilterSub, FilterUp, FilterAverage, FilterPaeth})
                CheckDlgButton(dialog, other, BST_UNCHECKED);
        return 1;
    }
    for (int button : FilterButtons)
        if (id == button) {
            // Ticking a single filter clears None and All; unticking one leaves the other boxes
            // alone.
            if (toggle(button)) {
                CheckDlgButton(dialog, FilterNone, BST_UNCHECKED);
                CheckDlgButton(dialog, FilterAll, BST_UNCHECKED);
            }
            return 1;
        }
    if (id == IDOK) {
        int flags = 0;
        if (IsDlgButtonChecked(dialog, FilterAll) == BST_CHECKED) flags |= 248;
        if (IsDlgButtonChecked(dialog, FilterNone) == BST_CHECKED) flags |= 8;
        int chosen = 0;
        for (int i = 0; i < 4; ++i)
            if (IsDlgButtonChecked(dialog, FilterButtons[i]) == BST_CHECKED) {
                flags |= FilterBits[i];
                ++chosen;
            }
        // Four single filters reach 240, and the added 8 makes 248, so the next opening shows All.
        // With no box ticked the result is 0, which means libpng's default choice.
        if (chosen == 4) flags |= 8;
        ApplicationDefaults.PngFilterFlags = flags;
        EndDialog(dialog, IDOK);
        return 1;
    }
    if (id == IDCANCEL) {
        // Cancel stores 8, the flag for None, in place of the earlier setting.
        ApplicationDefaults.PngFilterFlags = 8;
        EndDialog(dialog, IDCANCEL);
        return 1;
    }
    return 0;
}
