// The image buffers behind raster undo, paste and move, and the undo protocol every raster change
// runs first. A buffer is a plain pixel block with its own header and colour table; its rows are
// stored bottom-up as a BMP file has them (memory row 0 is the buffer's bottom row), so every copy
// between the raster (image row 0 first) and a buffer reverses the row order.
#pragma once

#include "platform/gdi/dib.h"
#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <cstdint>
#include <functional>
#include <vector>

// One image buffer. Exists() stands for "has a bitmap".
struct RasterBuffer {
    platform::gdi::BitmapInfoBlock header; // width, height (positive), depth, image size, table
    std::vector<uint8_t> pixels;           // stride x height bytes, rows bottom-up
    int32_t stride = 0;
    // The raster area the buffer was made for, inclusive image pixels, as the caller gave it.
    int32_t left = 0, top = 0, right = -1, bottom = -1;

    [[nodiscard]] bool Exists() const { return !pixels.empty(); }
    [[nodiscard]] int32_t Width() const { return header.bmiHeader.biWidth; }
    [[nodiscard]] int32_t Height() const { return header.bmiHeader.biHeight; }
    [[nodiscard]] int Bits() const { return header.bmiHeader.biBitCount; }
    // Row j of the buffer counted from its top (image row top + j).
    [[nodiscard]] uint8_t* RowFromTop(int32_t j) {
        return pixels.data() + int64_t(stride) * (int64_t(Height()) - 1 - j);
    }
    [[nodiscard]] const uint8_t* RowFromTop(int32_t j) const {
        return pixels.data() + int64_t(stride) * (int64_t(Height()) - 1 - j);
    }
};

// The three buffers and the flags of the undo protocol.
struct ImageBuffersState {
    RasterBuffer EditBuffer;
    RasterBuffer PasteBuffer;
    RasterBuffer MoveBuffer;
    // A whole-image copy of the raster's pixels that long passes keep while the EditBuffer holds no
    // bitmap; every release of the EditBuffer frees it.
    std::vector<uint8_t> EditBufferHeapBlock;
    int32_t BufferMessagesQuiet = 0;
    int32_t EditBufferFailed = 0; // set while the last SaveRasterEdit could not make its undo copy
};
extern ImageBuffersState ImageBuffers;

// Where and how the floating image is drawn, and the selection and paste flags the undo protocol
// reads (the selection tools and the paste placement set them).
struct RasterPasteState {
    double PastePositionX = 0.0;
    double PastePositionY = 0.0;
    uint32_t PasteRasterOp = 0x008800C6; // SRCAND
    uint32_t PasteOption = 0x008800C6;
    int32_t PasteSwapped = 0;      // the PasteBuffer's black and white are swapped for the preview
    int32_t PasteApplied = 0;      // a floating image has been drawn into the raster
    int32_t NegatePreviewOnce = 0;
    int32_t KeepPasteBuffer = 0;   // the raster loader keeps the PasteBuffer through Clear Buffers
    int32_t PasteMergeWith = 1;    // the paste options: at most one of the two is 1
    int32_t PasteCopyOver = 0;
    int32_t PasteOutlineMode = 0;  // the dragged image is shown as an outline
    int32_t PasteNegate = 0;       // the floating image is negated
    int32_t SelectionInProgress = 0; // an area selection is shown
    int32_t PasteMoveActive = 0;     // a floating image is being placed or moved
};
extern RasterPasteState RasterPaste;

// What the undo protocol tells the shell: the raster has unsaved changes, and the UnDo button's
// tooltip is to be refreshed. Both do nothing until the shell installs them.
struct ImageBufferHooksState {
    std::function<void()> RasterChanged;
    std::function<void()> UndoTipChanged;
};
#define MORVANTA_IMAGE_BUFFER_HOOKS(REQUIRED, OPTIONAL)                                                      \
    REQUIRED(RasterChanged)                                                                                  \
    REQUIRED(UndoTipChanged)
extern ImageBufferHooksState ImageBufferHooks;

// Results: 0 success, -1 a copy failed, -2 no raster (or no buffer), -3 no memory.
inline constexpr int kBufferCopyFailed = -1;
inline constexpr int kBufferNoRaster = -2;
inline constexpr int kBufferNoMemory = -3;
// SaveRasterEdit only: the previous step could not be filed; nothing changed, the edit must stop.
inline constexpr int kUndoFileNotWritten = -4;

// Copies the rectangle of the working raster into a new EditBuffer (no undo step filed).
[[nodiscard]] int SaveEditBuffer(platform::ui::WindowHandle window, int left, int top, int right, int bottom);
// A new PasteBuffer or MoveBuffer for the rectangle at the raster's depth and colours; copy 1 also
// copies the raster's pixels (parts outside the image are white), copy 0 leaves them white for the
// caller to fill.
[[nodiscard]] int FillPasteBuffer(platform::ui::WindowHandle window, int left, int top, int right, int bottom,
                                  int copy);
[[nodiscard]] int FillMoveBuffer(platform::ui::WindowHandle window, int left, int top, int right, int bottom,
                                 int copy);
// Draws the PasteBuffer into the raster with its top-left corner at PastePosition (truncated toward
// zero), combined by PasteRasterOp (SRCCOPY replaces, SRCAND keeps the AND of the values); clipped
// to the raster. A deeper buffer takes the nearest table colour of an indexed raster.
[[nodiscard]] int PastePasteBuffer(platform::ui::WindowHandle window);
// Draws the EditBuffer back into the raster at its rectangle (clipped to the raster).
[[nodiscard]] int RestoreEditBuffer(platform::ui::WindowHandle window);

// The undo step before a raster change: files the previous EditBuffer as the next raster undo file,
// then copies the rectangle (widened by half the raster pen width, clamped to the image) into the
// EditBuffer and snapshots the colour table. 0; -4 when the previous step could not be filed (the
// EditBuffer, the raster and the ring stay as they were: stop the edit); else a buffer result.
[[nodiscard]] int SaveRasterEdit(int left, int top, int right, int bottom);
// Puts the EditBuffer back and greys UnDo; "Undo Buffer is Empty" when there is none.
[[nodiscard]] int UndoRasterEdit(platform::ui::WindowHandle window);
// The whole UnDo command (280): the colour table or the former image size back, the pixels back,
// then the next older step reloaded into the EditBuffer.
int RasterUndoCommandStep(platform::ui::WindowHandle window);

// Frees one buffer (the EditBuffer's heap block too).
void ReleaseEditBuffer();
void ReleasePasteBuffer();
void ReleaseMoveBuffer();
// Clear Buffers: the EditBuffer and the MoveBuffer, the PasteBuffer unless the loader keeps it,
// then the raster undo files.
void ClearImageBuffers(platform::ui::WindowHandle window);

// Installs the raster undo hooks (the EditBuffer as the undo files see it and its rebuild, and its
// release); the program does so at start-up, with the raster edit commands.
void InstallImageBufferHooks();

// Draws a top-down pixel block of any depth (1, 4, 8, 24, 32 bits; table for the indexed ones) into
// a buffer from its top-left corner, matching each colour to the buffer's depth and table (nearest
// table colour for an indexed buffer). Parts beyond the buffer are dropped.
void ConvertPixelsIntoBuffer(RasterBuffer& buffer, const uint8_t* rows, int64_t stride, int32_t width,
                             int32_t height, int bits, const std::vector<platform::gdi::RgbQuad>& table);
// The colour of a value of a row of the given depth and table.
[[nodiscard]] platform::gdi::RgbQuad PixelColour(uint32_t value, int bits,
                                                 const std::vector<platform::gdi::RgbQuad>& table);

// Pixel helpers on buffers and on the raster: the colour index (or 24-bit value b | g << 8 | r << 16)
// of pixel x of a row of the given depth, and its write.
using platform::gdi::ReadRowPixel;
void WriteRowPixel(uint8_t* row, int32_t x, int bits, uint32_t value);

// Puts the records above back to their start values.
void ResetImageBuffersState();
