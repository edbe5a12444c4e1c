// The working raster's section, blank rasters, and the colour services on its colour table.
#include "core/raster/working_raster.h"

#include "core/colour/aci_colour_table.h"
#include "core/raster/raster_save_types.h"
#include "core/raster/state.h"
#include "platform/gdi/dib.h"
#include "services/services.h"

#include <tiff.h>

#include <algorithm>
#include <cstring>
#include <new>

using platform::gdi::BitmapInfoBlock;
using platform::gdi::BitmapInfoHeader;
using platform::gdi::DcHandle;
using platform::gdi::RgbQuad;

namespace {

constexpr uint32_t TrueColourCount = 16777216; // 256 to the power 3

// The colour tables hold red, green, blue, while RgbQuad starts with blue, hence the reversed
// order.
RgbQuad FromTriple(const int16_t (&rgb)[3]) {
    return RgbQuad{uint8_t(rgb[2] & 0xFF), uint8_t(rgb[1] & 0xFF), uint8_t(rgb[0] & 0xFF), 0};
}

// The reserved byte is cleared so that copied entries match those built by the other palette
// kinds.
RgbQuad FromSource(const std::vector<RgbQuad>& source, size_t i) {
    if (i >= source.size()) return RgbQuad{};
    RgbQuad q = source[i];
    q.rgbReserved = 0;
    return q;
}

// Fills a 16- or 256-entry table by palette kind; 16-entry tables end in white except the grey one.
void FillColourTable(std::vector<RgbQuad>& table, uint16_t kind) {
    const size_t n = table.size();
    const bool small = n == 16;
    // A 16-entry table takes 15 colours from its source and keeps entry 15 for the white set at
    // the end.
    const size_t fromSource = small ? 15 : n;
    const RgbQuad white{255, 255, 255, 0};
    switch (kind) {
    case PaletteKindAutoCad:
        for (size_t i = 0; i < fromSource; ++i)
            table[i] = FromTriple(AciColourTable[i]);
        break;
    case PaletteKindGreyScale:
        for (size_t i = 0; i < n; ++i) {
            // Steps of 17 spread 16 greys over the full range, since 17 * 15 = 255. Entry 15 is
            // thus white already and this case can return early.
            uint8_t v = uint8_t(small ? 17 * i : i);
            table[i] = RgbQuad{v, v, v, 0};
        }
        return;
    case PaletteKindDefault:
        for (size_t i = 0; i < fromSource; ++i)
            table[i] = FromTriple(DefaultColourTable[i]);
        break;
    case PaletteKindPasteBuffer:
        for (size_t i = 0; i < fromSource; ++i)
            table[i] = FromSource(PaletteSources.PasteBufferColors, i);
        break;
    case PaletteKindPdfImage:
        for (size_t i = 0; i < fromSource; ++i)
            table[i] = FromSource(PaletteSources.PdfImagePalette, i);
        break;
    default:
        // An unknown kind gives an all-black table, without the closing white.
        std::fill(table.begin(), table.end(), RgbQuad{});
        return;
    }
    if (small) table[15] = white;
}

void BlankRasterFailed() {
    RasterDocumentNames.RasterFileName = "Untitled.bmp";
}

// One progress step per tenth of the rows, as every whole-image colour pass shows it.
struct RowProgress {
    int interval;
    // 1000 rows give an interval of 101, so rows 0, 101 and so on up to 909 make ten steps. Zero
    // rows still give 1, which keeps the modulo in Row valid.
    explicit RowProgress(int height) : interval(std::max(1, (height + 10) / 10)) {}
    void Row(int y) const {
        if (y % interval == 0) ShowProgressStep(1);
    }
};

// Rows actually backed by the section, so a header that claims more never walks past it.
int WalkableRows() {
    const BitmapInfoHeader& h = WorkingRaster.BitMapInfo.bmiHeader;
    // Zero rows make the callers' loops do nothing when there are no pixels to read.
    if (!WorkingRaster.RasterBits || WorkingRaster.RasterStride <= 0 || h.biHeight == 0) return 0;
    // Widened before the sign is changed, because the lowest int32 has no positive counterpart in
    // 32 bits.
    int64_t rows = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
    if (WorkingRaster.RasterImageHandle) {
        uint32_t stride = platform::gdi::GetDibStride(WorkingRaster.RasterImageHandle);
        const BitmapInfoBlock* info = platform::gdi::GetDibInfo(WorkingRaster.RasterImageHandle);
        if (info && stride) {
            int64_t sectionRows = info->bmiHeader.biHeight < 0 ? -int64_t(info->bmiHeader.biHeight)
                                                               : int64_t(info->bmiHeader.biHeight);
            uint64_t sectionBytes = uint64_t(stride) * uint64_t(sectionRows);
            // The section's size in bytes is divided by the stride the walk uses. A section of 50
            // rows of 100 bytes walked with a stride of 200 gives 25 rows, whatever the header
            // says.
            rows = std::min<int64_t>(rows, int64_t(sectionBytes / uint64_t(WorkingRaster.RasterStride)));
        }
    }
    return int(std::clamp<int64_t>(rows, 0, INT32_MAX));
}

// Compares a 24-bit pixel, stored blue first, with an entry and ignores the reserved byte.
bool SameColour(const uint8_t* pixel, const RgbQuad& q) {
    return pixel[0] == q.rgbBlue && pixel[1] == q.rgbGreen && pixel[2] == q.rgbRed;
}

bool IsColour(const RgbQuad& q, uint8_t red, uint8_t green, uint8_t blue) {
    return q.rgbRed == red && q.rgbGreen == green && q.rgbBlue == blue;
}

} // namespace

// Entries 0 to 15 are the sixteen classic colours; 16 to 255 a cube of 8 reds, 8 greens and 4 blues.
// clang-format off
const int16_t DefaultColourTable[256][3] = {
    {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0},
    {0, 0, 128}, {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
    {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
    {0, 128, 0}, {0, 128, 64}, {0, 128, 128}, {0, 128, 255},
    {0, 160, 0}, {0, 160, 64}, {0, 160, 128}, {0, 160, 255},
    {0, 192, 0}, {0, 192, 64}, {0, 192, 128}, {0, 192, 255},
    {0, 255, 0}, {0, 255, 64}, {0, 255, 128}, {0, 255, 255},
    {32, 0, 0}, {32, 0, 64}, {32, 0, 128}, {32, 0, 255},
    {32, 32, 0}, {32, 32, 64}, {32, 32, 128}, {32, 32, 255},
    {32, 64, 0}, {32, 64, 64}, {32, 64, 128}, {32, 64, 255},
    {32, 96, 0}, {32, 96, 64}, {32, 96, 128}, {32, 96, 255},
    {32, 128, 0}, {32, 128, 64}, {32, 128, 128}, {32, 128, 255},
    {32, 160, 0}, {32, 160, 64}, {32, 160, 128}, {32, 160, 255},
    {32, 192, 0}, {32, 192, 64}, {32, 192, 128}, {32, 192, 255},
    {32, 255, 0}, {32, 255, 64}, {32, 255, 128}, {32, 255, 255},
    {64, 0, 0}, {64, 0, 64}, {64, 0, 128}, {64, 0, 255},
    {64, 32, 0}, {64, 32, 64}, {64, 32, 128}, {64, 32, 255},
    {64, 64, 0}, {64, 64, 64}, {64, 64, 128}, {64, 64, 255},
    {64, 96, 0}, {64, 96, 64}, {64, 96, 128}, {64, 96, 255},
    {64, 128, 0}, {64, 128, 64}, {64, 128, 128}, {64, 128, 255},
    {64, 160, 0}, {64, 160, 64}, {64, 160, 128}, {64, 160, 255},
    {64, 192, 0}, {64, 192, 64}, {64, 192, 128}, {64, 192, 255},
    {64, 255, 0}, {64, 255, 64}, {64, 255, 128}, {64, 255, 255},
    {96, 0, 0}, {96, 0, 64}, {96, 0, 128}, {96, 0, 255},
    {96, 32, 0}, {96, 32, 64}, {96, 32, 128}, {96, 32, 255},
    {96, 64, 0}, {96, 64, 64}, {96, 64, 128}, {96, 64, 255},
    {96, 96, 0}, {96, 96, 64}, {96, 96, 128}, {96, 96, 255},
    {96, 128, 0}, {96, 128, 64}, {96, 128, 128}, {96, 128, 255},
    {96, 160, 0}, {96, 160, 64}, {96, 160, 128}, {96, 160, 255},
    {96, 192, 0}, {96, 192, 64}, {96, 192, 128}, {96, 192, 255},
    {96, 255, 0}, {96, 255, 64}, {96, 255, 128}, {96, 255, 255},
    {128, 0, 0}, {128, 0, 64}, {128, 0, 128}, {128, 0, 255},
    {128, 32, 0}, {128, 32, 64}, {128, 32, 128}, {128, 32, 255},
    {128, 64, 0}, {128, 64, 64}, {128, 64, 128}, {128, 64, 255},
    {128, 96, 0}, {128, 96, 64}, {128, 96, 128}, {128, 96, 255},
    {128, 128, 0}, {128, 128, 64}, {128, 128, 128}, {128, 128, 255},
    {128, 160, 0}, {128, 160, 64}, {128, 160, 128}, {128, 160, 255},
    {128, 192, 0}, {128, 192, 64}, {128, 192, 128}, {128, 192, 255},
    {128, 255, 0}, {128, 255, 64}, {128, 255, 128}, {128, 255, 255},
    {160, 0, 0}, {160, 0, 64}, {160, 0, 128}, {160, 0, 255},
    {160, 32, 0}, {160, 32, 64}, {160, 32, 128}, {160, 32, 255},
    {160, 64, 0}, {160, 64, 64}, {160, 64, 128}, {160, 64, 255},
    {160, 96, 0}, {160, 96, 64}, {160, 96, 128}, {160, 96, 255},
    {160, 128, 0}, {160, 128, 64}, {160, 128, 128}, {160, 128, 255},
    {160, 160, 0}, {160, 160, 64}, {160, 160, 128}, {160, 160, 255},
    {160, 192, 0}, {160, 192, 64}, {160, 192, 128}, {160, 192, 255},
    {160, 255, 0}, {160, 255, 64}, {160, 255, 128}, {160, 255, 255},
    {192, 0, 0}, {192, 0, 64}, {192, 0, 128}, {192, 0, 255},
    {192, 32, 0}, {192, 32, 64}, {192, 32, 128}, {192, 32, 255},
    {192, 64, 0}, {192, 64, 64}, {192, 64, 128}, {192, 64, 255},
    {192, 96, 0}, {192, 96, 64}, {192, 96, 128}, {192, 96, 255},
    {192, 128, 0}, {192, 128, 64}, {192, 128, 128}, {192, 128, 255},
    {192, 160, 0}, {192, 160, 64}, {192, 160, 128}, {192, 160, 255},
    {192, 192, 0}, {192, 192, 64}, {192, 192, 128}, {192, 192, 255},
    {192, 255, 0}, {192, 255, 64}, {192, 255, 128}, {192, 255, 255},
    {255, 0, 0}, {255, 0, 64}, {255, 0, 128}, {255, 0, 255},
    {255, 32, 0}, {255, 32, 64}, {255, 32, 128}, {255, 32, 255},
    {255, 64, 0}, {255, 64, 64}, {255, 64, 128}, {255, 64, 255},
    {255, 96, 0}, {255, 96, 64}, {255, 96, 128}, {255, 96, 255},
    {255, 128, 0}, {255, 128, 64}, {255, 128, 128}, {255, 128, 255},
    {255, 160, 0}, {255, 160, 64}, {255, 160, 128}, {255, 160, 255},
    {255, 192, 0}, {255, 192, 64}, {255, 192, 128}, {255, 192, 255},
    {255, 255, 0}, {255, 255, 64}, {255, 255, 128}, {255, 255, 255},
};
// clang-format on

// The factor is the single-precision 39.37 and the product is kept wider before truncation, which is
// what makes 300 DPI come out as 11810, as every existing file has it, rather than 11811.
int32_t DpiToPelsPerMeter(int dpi) {
    return static_cast<int32_t>(static_cast<double>(dpi) * double(39.37f));
}

// Frees the section and its DC in the order GDI needs: a bitmap still selected into a DC cannot be
// deleted, so the earlier object is selected back first. The header, the colour table and the
// stride stay as they are.
void ReleaseRasterImageHandle() {
    // The pixel memory belongs to the section, so this pointer must not outlive it.
    WorkingRaster.RasterBits = nullptr;
    if (WorkingRaster.RasterDC) {
        if (WorkingRaster.RasterImageHandle)
            platform::gdi::SelectObject(WorkingRaster.RasterDC, WorkingRaster.PreviousRasterObject);
        platform::gdi::DeleteDc(WorkingRaster.RasterDC);
    }
    if (WorkingRaster.RasterImageHandle) platform::gdi::DeleteObject(WorkingRaster.RasterImageHandle);
    // Cleared handles make a second call harmless, which matters because several paths release
    // before they create.
    WorkingRaster.RasterDC = {};
    WorkingRaster.RasterImageHandle = {};
    WorkingRaster.PreviousRasterObject = {};
}

// Builds the DC and the section from BitMapInfo, so the header and colour table must be filled in
// first. Returns 0, or -3 with no section and no DC left. The previous raster is released in
// either case.
int CreateRasterImageHandle(DcHandle dc) {
    ReleaseRasterImageHandle();
    WorkingRaster.RasterDC = platform::gdi::CreateCompatibleDc(dc);
    BitmapInfoHeader& h = WorkingRaster.BitMapInfo.bmiHeader;
    // A 1-bit header with another plane count is rewritten as one plane with two colours before
    // the section is made from it.
    if (h.biBitCount == 1 && h.biPlanes != 1) {
        h.biPlanes = 1;
        h.biClrUsed = 2;
        h.biClrImportant = 2;
    }
    uint8_t* bits = nullptr;
    platform::gdi::BitmapHandle section =
        platform::gdi::CreateDibSection(dc, WorkingRaster.BitMapInfo, &bits);
    // Either of the two may exist without the other, so whichever was made is freed here.
    if (!section || !WorkingRaster.RasterDC) {
        if (section) platform::gdi::DeleteObject(section);
        WorkingRaster.RasterBits = nullptr;
        if (WorkingRaster.RasterDC) platform::gdi::DeleteDc(WorkingRaster.RasterDC);
        WorkingRaster.RasterDC = {};
        return -3;
    }
    WorkingRaster.RasterImageHandle = section;
    WorkingRaster.RasterBits = bits;
    // The object that was selected before is kept, because ReleaseRasterImageHandle has to put it
    // back.
    WorkingRaster.PreviousRasterObject = platform::gdi::SelectObject(WorkingRaster.RasterDC, section);
    return 0;
}

// Checks the request, releases the old raster, fills the header and colour table, creates the
// section, whitens it and then allocates the work row. Returns 0, -3 for a refused request or a
// failed table or section, and -2 when the work row cannot be allocated. The resolution and
// palette kind come from NewRasterRequest, so they must be set before the call.
int CreateBlankRaster(DcHandle dc, int width, int height, uint16_t bits, int nameIt) {
    // A request the header cannot describe is refused before the current raster is touched: the
    // image size must fit biSizeImage, and the stride an int32.
    const bool depthOk = bits == 1 || bits == 4 || bits == 8 || bits == 24;
    // Stays 0 for a bad depth or width. The tests below reject those cases first, so the division
    // by stride64 is not reached with 0.
    const uint64_t stride64 = depthOk && width > 0 ? platform::gdi::DibStride(uint64_t(width), bits) : 0;
    if (!depthOk || width <= 0 || height <= 0 || stride64 > uint64_t(INT32_MAX) ||
        uint64_t(height) > platform::gdi::MaxDibImageBytes / stride64) {
        BlankRasterFailed();
        return -3;
    }

    ReleaseRasterImageHandle();
    // Gives 2, 16 or 256 entries for 1, 4 or 8 bits. A 24-bit raster gets 256 when ColorTable24 is
    // 1 and otherwise none.
    size_t n = bits < 24 ? size_t(1) << bits : (WorkingRaster.ColorTable24 == 1 ? 256 : 0);
    BitmapInfoBlock& info = WorkingRaster.BitMapInfo;
    if (!info.ResizeColors(n)) {
        BlankRasterFailed();
        return -3;
    }
    BitmapInfoHeader& h = info.bmiHeader;
    // Starts from an empty header so that no field of the previous raster carries over.
    h = BitmapInfoHeader{};
    h.biSize = 40;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biWidth = width;
    // A positive height means the rows run bottom-up in a DIB.
    h.biHeight = height;
    h.biXPelsPerMeter = DpiToPelsPerMeter(NewRasterRequest.Dpi);
    h.biYPelsPerMeter = h.biXPelsPerMeter;
    h.biCompression = 0;
    WorkingRaster.RasterPhotometric = 1;
    // The cast loses nothing, as strides above INT32_MAX were refused above.
    WorkingRaster.RasterStride = static_cast<int32_t>(stride64);
    h.biSizeImage = static_cast<uint32_t>(stride64 * uint64_t(height));
    WorkingRaster.RasterRowBytes = WorkingRaster.RasterStride;
    // With no table the count is 16777216. Being above 256, it makes TestRasterPixel judge ink by
    // the index and not by the palette rule.
    const uint32_t colours = n == 0 ? TrueColourCount : uint32_t(n);
    h.biClrUsed = colours;
    h.biClrImportant = colours;

    // A 1-bit raster ignores the palette kind: 0 is black and 1 is white, which agrees with
    // RasterPhotometric 1.
    if (n == 2) {
        info.bmiColors[0] = RgbQuad{0, 0, 0, 0};
        info.bmiColors[1] = RgbQuad{255, 255, 255, 0};
    } else if (n > 0) {
        FillColourTable(info.bmiColors, NewRasterRequest.PaletteKind);
    }

    if (CreateRasterImageHandle(dc) != 0) {
        BlankRasterFailed();
        return -3;
    }
    // Setting all bits gives every pixel the highest index of its depth, or white in 24 bits. For
    // 1 bit that is entry 1, white.
    std::memset(WorkingRaster.RasterBits, 0xFF, h.biSizeImage);

    WorkingRaster.DecodedBuffer.clear();
    // Gives the old row's memory back before the new one is requested.
    WorkingRaster.DecodedBuffer.shrink_to_fit();
    try {
        WorkingRaster.DecodedBuffer.assign(size_t(WorkingRaster.RasterStride), 0xFF);
    } catch (const std::bad_alloc&) {
        // The section already exists at this point, so -2 differs from -3 in that the raster's
        // bitmap stays in place.
        BlankRasterFailed();
        return -2;
    }

    // Any other value leaves the names, the save type and the compression as they were, for
    // callers that name the raster themselves.
    if (nameIt == 1) {
        RasterDocumentNamesState& names = RasterDocumentNames;
        if (bits == 1) {
            names.RasterFileName = "Untitled.tif";
            names.RasterFileTitle = "Untitled.tif";
            names.RasterTypeTag = "TIF";
            names.RasterSaveType = kRasterSaveTiffGroup4;
            // Set together with the save type so that both describe Group 4.
            WorkingRaster.RasterCompression = COMPRESSION_CCITTFAX4;
        } else {
            names.RasterFileName = "Untitled.bmp";
            names.RasterFileTitle = "Untitled.bmp";
            names.RasterTypeTag = "BMP";
            names.RasterSaveType = kRasterSaveBmp;
        }
        // A new raster names itself in the title before the document is marked open.
        FormatMessage("%s  -  %s >> %s", Shell.WindowTitleStem.c_str(), names.RasterFileTitle.c_str(),
                      names.VectorFileTitle.c_str());
        SetWindowTitleText(Shell.MessageBuffer);
    }
    return 0;
}

// Adds to counts without clearing it, so the caller must zero it first. It needs 256 elements for
// an 8-bit raster, 16 for 4-bit and 2 for 1-bit; for 24-bit, as many as the table in use has
// entries. A 24-bit raster without any table counts nothing.
void CountUsedPaletteColors(DcHandle, int* counts, int colourCount) {
    ShowProgressStep(0);
    ShowStatusMessage("Finding used Colors in Palette");
    {
        WaitCursorScope wait;
        const BitmapInfoBlock& info = WorkingRaster.BitMapInfo;
        const BitmapInfoHeader& h = info.bmiHeader;
        // A null counts gives zero rows, so the loops below never write through it.
        const int rows = counts ? WalkableRows() : 0;
        const int width = std::max(0, h.biWidth);
        const RowProgress progress(rows);
        const uint8_t* base = WorkingRaster.RasterBits;
        const int stride = WorkingRaster.RasterStride;

        if (h.biBitCount == 24 &&
            (WorkingRaster.ColorTable24 == 1 || SegmentColors.SegmentColorsActive == 1)) {
            const RgbQuad* table = nullptr;
            int tableCount = 0;
            // An active segmentation table takes precedence over the raster's own table.
            if (SegmentColors.SegmentColorsActive == 1) {
                table = SegmentColors.SegmentColorTable;
                tableCount = SegmentColors.SegmentColorCount;
            } else {
                table = info.bmiColors.data();
                tableCount = int(std::min<uint64_t>(h.biClrImportant, info.bmiColors.size()));
            }
            // 256 is the size of SegmentColorTable, so a larger stored count cannot lead the
            // search past it.
            tableCount = std::clamp(tableCount, 0, 256);
            const int last = colourCount - 1;
            // The last colour is tried first, which saves the search for pixels that have it. It
            // also settles duplicates: a colour repeated in the last entry is counted there, while
            // other repeats go to the lowest entry.
            const bool haveLast = last >= 0 && last < tableCount;
            // Limits the walk to whole pixels that fit in the stride, even if the header's width
            // claims more.
            const int64_t rowPixels = std::min<int64_t>(width, stride / 3);
            for (int y = 0; y < rows; ++y) {
                progress.Row(y);
                const uint8_t* p = base + int64_t(y) * stride;
                for (int64_t x = 0; x < rowPixels; ++x, p += 3) {
                    if (haveLast && SameColour(p, table[last])) {
                        ++counts[last];
                        continue;
                    }
                    for (int i = 0; i < tableCount; ++i) {
                        if (SameColour(p, table[i])) {
                            ++counts[i];
                            break;
                        }
                    }
                }
            }
        } else if (h.biBitCount == 8) {
            const int64_t rowPixels = std::min<int64_t>(width, stride);
            for (int y = 0; y < rows; ++y) {
                progress.Row(y);
                const uint8_t* p = base + int64_t(y) * stride;
                for (int64_t x = 0; x < rowPixels; ++x)
                    ++counts[p[x]];
            }
        } else if (h.biBitCount == 4) {
            // One byte holds two pixels, so a row has room for twice its stride.
            const int64_t rowPixels = std::min<int64_t>(width, int64_t(stride) * 2);
            for (int y = 0; y < rows; ++y) {
                progress.Row(y);
                const uint8_t* p = base + int64_t(y) * stride;
                for (int64_t x = 0; x + 1 < rowPixels; x += 2) {
                    ++counts[p[x / 2] >> 4];
                    ++counts[p[x / 2] & 0x0F];
                }
                // An odd width leaves one pixel in a high half: with 5 pixels, bytes 0 and 1 hold
                // four and the top of byte 2 holds the fifth.
                if (rowPixels % 2) ++counts[p[rowPixels / 2] >> 4];
            }
        } else if (h.biBitCount == 1 && counts) {
            // Both colours are marked as used without reading the pixels, so for 1-bit rasters
            // these are flags and not pixel totals.
            ++counts[0];
            ++counts[1];
        }
        ShowProgressStep(2);
        ShowProgressStep(0);
    }
}

// Tries three direct hits, then searches for the smallest squared distance in red, green and blue.
// The result is a byte, so count must not exceed 256. A missing or empty table gives 0.
uint8_t FindNearestPaletteEntry(uint8_t red, uint8_t green, uint8_t blue, const RgbQuad* table, int count) {
    if (!table || count <= 0) return 0;
    // Black and white have fixed places in the usual tables. Testing them first also makes entry 0
    // win for black when a later entry is black too.
    if (red == 0 && green == 0 && blue == 0 && IsColour(table[0], 0, 0, 0)) return 0;
    const uint8_t last = uint8_t(count - 1);
    if (red == 255 && green == 255 && blue == 255 && IsColour(table[last], 255, 255, 255)) return last;
    // In a grey ramp the entry number equals the level, so grey 100 is found at entry 100
    // directly. The test against last keeps the lookup inside shorter tables.
    if (red == green && red == blue && red <= last && IsColour(table[red], red, red, red)) return red;
    int best = count - 1;
    int64_t bestDistance = INT64_MAX;
    // Runs downwards, and a later entry must be strictly closer to win, so ties go to the higher
    // index. For grey 10 between entry 0 (0, 0, 0) and entry 1 (20, 20, 20) both distances are
    // 300, and 1 is returned.
    for (int i = count - 1; i >= 0; --i) {
        const int dr = int(red) - table[i].rgbRed;
        const int dg = int(green) - table[i].rgbGreen;
        const int db = int(blue) - table[i].rgbBlue;
        const int64_t d = int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db;
        if (d == 0) return uint8_t(i);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return uint8_t(best);
}
