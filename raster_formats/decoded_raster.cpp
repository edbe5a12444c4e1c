// The staging raster of every reader, the adoption into the working raster, and the tiled load.
#include "raster_formats/decoded_raster.h"

#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "platform/gdi/dib.h"
#include "platform/system/byte_reader.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "raster_formats/state.h"
#include "services/services.h"

#include <algorithm>
#include <new>

using platform::gdi::BitmapInfoHeader;
using platform::gdi::DcHandle;

// Holds an image being read apart from the working raster until it is complete, then hands it
// over. The order is Describe for the header and stride, PromptTiledLoad if the image may be too
// large, Allocate for the pixel section, and Adopt at the end. PromptTiledLoad shrinks the header
// to the chosen tile, so it has to come before Allocate. The object owns its section until Adopt
// passes it on; a load abandoned earlier is cleaned up by the destructor.
DecodedRaster::~DecodedRaster() {
    if (section_) platform::gdi::DeleteObject(section_);
}

// Checks the sizes and fills in the header without reserving pixel memory. DIB rows are padded to
// four bytes, so 10 pixels at 24 bits need 30 bytes and get a stride of 32.
bool DecodedRaster::Describe(int64_t width, int64_t height, int bits, size_t colours) {
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    const uint64_t stride = platform::gdi::DibStride(uint64_t(width), uint64_t(bits));
    uint64_t total = 0;
    // The whole image must at least be describable; the tile kept may be smaller still.
    if (stride > uint64_t(INT32_MAX) ||
        !platform::system::CheckedSize(stride, uint64_t(height), UINT64_MAX / 2, &total))
        return false;
    if (!info_.ResizeColors(colours)) return false;
    BitmapInfoHeader& h = info_.bmiHeader;
    h = BitmapInfoHeader{};
    h.biSize = 40;
    h.biWidth = int32_t(width);
    h.biHeight = int32_t(height);
    h.biPlanes = 1;
    h.biBitCount = uint16_t(bits);
    // An image above the section limit is still described, with size 0, because a tile of it may
    // fit. PromptTiledLoad or Allocate sets the real size later.
    h.biSizeImage = total > platform::gdi::MaxDibImageBytes ? 0 : uint32_t(total);
    const uint32_t count = bits >= 24 ? 16777216u : uint32_t(colours);
    h.biClrUsed = count;
    h.biClrImportant = count;
    stride_ = int32_t(stride);
    return true;
}

// Returns -3 when the image exceeds the section limit or the section cannot be created. The size
// test comes first, so failing it leaves an existing section alone.
int DecodedRaster::Allocate(DcHandle dc) {
    BitmapInfoHeader& h = info_.bmiHeader;
    uint64_t total = 0;
    if (!platform::system::CheckedSize(uint64_t(stride_), uint64_t(h.biHeight),
                                       platform::gdi::MaxDibImageBytes, &total))
        return -3;
    h.biSizeImage = uint32_t(total);
    if (section_) platform::gdi::DeleteObject(section_);
    // The pixel pointer belongs to the section just deleted and must not outlive it.
    bits_ = nullptr;
    section_ = platform::gdi::CreateDibSection(dc, info_, &bits_);
    if (!section_ || !bits_) {
        section_ = {};
        bits_ = nullptr;
        return -3;
    }
    return 0;
}

// Needs a successful Allocate before it. The row buffer is reserved before anything is released,
// so a -2 leaves the previous working raster intact and this object still owning its section.
int DecodedRaster::Adopt(DcHandle dc, int32_t rowBytes) {
    std::vector<uint8_t> work;
    try {
        work.assign(size_t(stride_), 0);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    ReleaseRasterImageHandle();
    WorkingRaster.RasterDC = platform::gdi::CreateCompatibleDc(dc);
    WorkingRaster.BitMapInfo = std::move(info_);
    WorkingRaster.RasterImageHandle = section_;
    WorkingRaster.RasterBits = bits_;
    // The object that was selected before is kept so that it can be put back into the DC later.
    WorkingRaster.PreviousRasterObject = platform::gdi::SelectObject(WorkingRaster.RasterDC, section_);
    WorkingRaster.RasterStride = stride_;
    WorkingRaster.RasterRowBytes = rowBytes;
    WorkingRaster.DecodedBuffer = std::move(work);
    // The working raster owns the section now; without this the destructor would delete it.
    section_ = {};
    bits_ = nullptr;
    return 0;
}

// The limit is the highest coordinate, so the extent is one more: 1023 gives 1024 pixels. The sum
// is done in 64 bits so that a large limit cannot overflow.
int64_t DrawingExtentPixels() {
    return int64_t(ApplicationDefaults.DrawingExtentLimit) + 1;
}

// Returns the inclusive pixel range to load, or -5 if the user declines. An image within the
// extent in both directions is loaded whole without a question.
int PromptTiledLoad(DecodedRaster& raster, int* x0, int* x1, int* y0, int* y1) {
    BitmapInfoHeader& h = raster.Header();
    const int64_t width = h.biWidth;
    const int64_t height = h.biHeight;
    const int64_t c = DrawingExtentPixels();
    if (width <= c && height <= c) {
        ExportScaleSettings.TileXOffset = 0;
        ExportScaleSettings.TileYOffset = 0;
        RasterFormats.TileLeft = RasterFormats.TileTop = 0;
        *x0 = 0;
        *x1 = int(width - 1);
        *y0 = 0;
        *y1 = int(height - 1);
        return 0;
    }
    // Rounds up so that a partial tile counts. With an extent of 1000, a width of 2500 gives 3499
    // / 1000 = 3 columns.
    RasterFormats.TileColumnCount = int((c - 1 + width) / c);
    RasterFormats.TileRowCount = int((c - 1 + height) / c);
    RasterFormats.RasterViewShown = 0;
    FormatMessage("%s %d.\n%s %d %s %d %s.\n%s %d %s %d %s.\n%s", "Morvanta has a drawing extent limit of",
                  int(c), "This Image has extents of", int(width), "wide by", int(height), "high",
                  "Morvanta can load the Image in tiles of", RasterFormats.TileColumnCount, "column(s) by",
                  RasterFormats.TileRowCount, "row(s)",
                  "Do you wish to load an Image tile by column and row ?");
    const std::string text = Shell.MessageBuffer;
    const int answer =
        platform::ui::MessageBox(Shell.MainWindowHandle, text, "Raster Image extent limits exceeded",
                                 platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION);
    if (answer != platform::ui::IDYES) return -5;
    {
        // The user's own cursor while the dialog asks; the wait cursor again afterwards.
        const int waitDepth = Status.WaitCursorDepth;
        Status.WaitCursorDepth = 0;
        (void)platform::ui::DialogBox("TILE", Shell.MainWindowHandle, TileDlgProc);
        Status.WaitCursorDepth = waitDepth;
    }
    // Cancel (or nobody to ask) keeps the tile last chosen, which may lie beyond this image.
    RasterFormats.TileColumn = std::clamp(RasterFormats.TileColumn, 1, RasterFormats.TileColumnCount);
    RasterFormats.TileRow = std::clamp(RasterFormats.TileRow, 1, RasterFormats.TileRowCount);
    // Column 3 of that image starts at 2000 and ends at 2499, not 2999, because the last tile is
    // cut at the image edge.
    const int64_t left = int64_t(RasterFormats.TileColumn - 1) * c;
    const int64_t right = std::min(left + c - 1, width - 1);
    const int64_t top = int64_t(RasterFormats.TileRow - 1) * c;
    const int64_t bottom = std::min(top + c - 1, height - 1);
    // The vertical offset counts the rows below the tile, since it is measured from the bottom
    // edge. For a height of 2500 and the first tile row, bottom is 999 and the offset is 1500.
    ExportScaleSettings.TileYOffset = double(height - bottom - 1);
    ExportScaleSettings.TileXOffset = double(left);
    RasterFormats.TileLeft = int(left);
    RasterFormats.TileTop = int(top);
    *x0 = int(left);
    *x1 = int(right);
    *y0 = int(top);
    *y1 = int(bottom);
    // From here the header describes the tile, no longer the image. The stride follows from the
    // new width and the image size from the new stride, so these steps must keep their order.
    h.biHeight = int32_t(bottom - top + 1);
    h.biWidth = int32_t(right - left + 1);
    raster.SetStride(int32_t(platform::gdi::DibStride(uint64_t(h.biWidth), h.biBitCount)));
    h.biSizeImage = uint32_t(uint64_t(h.biHeight) * uint64_t(raster.Stride()));
    return 0;
}

// Typed values stay in the statics between messages and reach RasterFormats on OK, so Cancel
// leaves the earlier choice in place.
intptr_t TileDlgProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                     platform::ui::LPARAM) {
    using namespace platform::ui;
    // The numbers as typed, taken on OK.
    static int typedColumn = 1;
    static int typedRow = 1;
    switch (message) {
    case WM_INITDIALOG:
        typedColumn = RasterFormats.TileColumn;
        typedRow = RasterFormats.TileRow;
        SetDlgItemInt(dialog, 1000, unsigned(typedColumn), true);
        SetDlgItemInt(dialog, 1004, unsigned(typedRow), true);
        return 1;
    case WM_COMMAND: {
        // The low 16 bits of wParam hold the control's id and the high 16 bits its notification
        // code.
        const int id = int(wParam & 0xFFFF);
        const unsigned code = unsigned((wParam >> 16) & 0xFFFF);
        if ((id == 1000 || id == 1004) && code == EN_CHANGE) {
            bool ok = false;
            // An entry that is not a number becomes 0, which OK then turns into the last tile.
            // With 3 columns, both 0 and 7 select column 3.
            const int value = int(GetDlgItemInt(dialog, id, &ok, true));
            (id == 1000 ? typedColumn : typedRow) = ok ? value : 0;
            return 1;
        }
        if (id == IDOK) {
            // A number outside the image's tiles takes the last tile.
            auto take = [](int typed, int count) { return typed >= 1 && typed <= count ? typed : count; };
            RasterFormats.TileColumn = take(typedColumn, RasterFormats.TileColumnCount);
            RasterFormats.TileRow = take(typedRow, RasterFormats.TileRowCount);
            EndDialog(dialog, IDOK);
            return 1;
        }
        if (id == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Complements the buffer in place, so 0x0F becomes 0xF0 and a second call restores it. A length of
// zero or less changes nothing.
int InvertBytes(uint8_t* buffer, int64_t length) {
    for (int64_t i = 0; i < length; ++i)
        buffer[i] = uint8_t(~buffer[i]);
    return int(length);
}
