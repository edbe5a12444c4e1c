// The shared helpers of the raster codecs.
#include "raster_formats/codec_support.h"

#include "core/raster/state.h"
#include "platform/gdi/dib.h"
#include "raster_formats/state.h"
#include "services/services.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

// Supplies the raster codecs with the source rows and palette size for saving, a plausibility test
// for claimed image sizes, and the messages for damaged files. Writers address rows through the
// area filled in here, which is left untouched when the checks fail. The reporting functions all
// end in one ShowMessage call.
bool GetRasterSaveArea(RasterSaveArea* area) {
    const WorkingRasterState& wr = WorkingRaster;
    const auto& h = wr.BitMapInfo.bmiHeader;
    const RasterFormatsState& rf = RasterFormats;
    if (!wr.RasterBits || h.biWidth <= 0 || h.biHeight <= 0) return false;
    const int bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
    const uint64_t rowBytes = (uint64_t(h.biWidth) * uint64_t(bits) + 7) / 8;
    // The part's rows are checked against the real section, whose height may be negative. With no
    // section information the header's height is the limit, so just SavePartTop 0 passes.
    const auto* section = platform::gdi::GetDibInfo(wr.RasterImageHandle);
    const int64_t sectionRows = section ? std::abs(int64_t(section->bmiHeader.biHeight)) : h.biHeight;
    if (rf.SavePartTop < 0 || rf.SavePartLeftByte < 0 || int64_t(rf.SavePartTop) + h.biHeight > sectionRows ||
        uint64_t(rf.SavePartLeftByte) + rowBytes > uint64_t(wr.RasterStride))
        return false;
    area->Width = h.biWidth;
    area->Height = h.biHeight;
    area->Bits = bits;
    area->RowBytes = size_t(rowBytes);
    area->Stride = wr.RasterStride;
    area->First = wr.RasterBits + int64_t(rf.SavePartTop) * wr.RasterStride + rf.SavePartLeftByte;
    return true;
}

// Returns 0 above 8 bits. A biClrUsed of 0 means a full table: 16 entries at 4 bits, fewer if the
// table is shorter.
int SaveColourCount() {
    const auto& info = WorkingRaster.BitMapInfo;
    const int bits = info.bmiHeader.biBitCount;
    if (bits > 8) return 0;
    const uint32_t full = 1u << bits;
    uint32_t used = info.bmiHeader.biClrUsed == 0 ? full : info.bmiHeader.biClrUsed;
    used = std::min<uint32_t>({used, full, uint32_t(info.bmiColors.size())});
    return int(used);
}

// Dividing first avoids overflow in the product. For 1000 input bytes at ratio 100 the limit is
// 100000 + 65536 = 165536.
bool FitsCompressionRatio(uint64_t decodedBytes, uint64_t inputBytes, uint64_t ratio) {
    const uint64_t allowance = uint64_t(1) << 16;
    if (inputBytes > (UINT64_MAX - allowance) / ratio) return true;
    return decodedBytes <= inputBytes * ratio + allowance;
}

void ReportDamagedRasterFile(std::string problem, const char* consequence) {
    const std::string text =
        FormatMessage("%s\n%s\n%s", RasterDocumentNames.RasterFileName.c_str(), problem.c_str(), consequence);
    ShowMessage(text, "Raster File Error");
}

void ReportDamagedRasterFile(std::string problem, bool imageKept) {
    ReportDamagedRasterFile(std::move(problem),
                            imageKept ? "Only the part of the image that could be read has been loaded."
                                      : "The image has not been loaded.");
}

// Rows are shown counting from 1: 4 and 9 read as "rows 5 to 10".
void ReportMissingRows(int firstMissing, int lastRow) {
    ReportDamagedRasterFile(
        FormatMessage("The image data end early or are damaged: rows %d to %d are missing.", firstMissing + 1,
                      lastRow + 1),
        true);
}
