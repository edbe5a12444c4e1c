// Raster undo files: the EditBuffer's rectangle as a BMP file with a trailer of state values.
// The EditBuffer itself belongs to raster editing, which hands its content over as a
// RasterUndoImage and rebuilds itself from one.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct RasterUndoImage {
    platform::gdi::BitmapInfoBlock header; // biSizeImage and the colour entries as the buffer has them
    std::vector<uint8_t> pixels;           // biSizeImage bytes, rows in memory order
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    int32_t kind = 1;
    int32_t snapshotValid = 0;
    int16_t snapshotColorTable24 = 0;
    std::vector<std::array<int16_t, 3>> snapshot; // red, green, blue
};

// Raster editing installs these: the current EditBuffer (null when it has none) and the rebuild of
// the EditBuffer from a restored image (0, or -3 after its own "Copy Error" message).
struct RasterUndoHooksState {
    std::function<const RasterUndoImage*()> CurrentEditBuffer;
    std::function<int(const RasterUndoImage&)> RebuildEditBuffer;
};
#define MORVANTA_RASTER_UNDO_HOOKS(REQUIRED, OPTIONAL)                                                       \
    REQUIRED(CurrentEditBuffer)                                                                              \
    REQUIRED(RebuildEditBuffer)
extern RasterUndoHooksState RasterUndoHooks;

// The file bytes of an image; n colour entries follow the header below 24 bits.
[[nodiscard]] std::vector<uint8_t> EncodeRasterUndoFile(const RasterUndoImage& image);
// Parses a file written for a raster of bitCount bits; false when it is damaged or short.
[[nodiscard]] bool DecodeRasterUndoFile(const std::vector<uint8_t>& bytes, int bitCount,
                                        RasterUndoImage* image);

// Files the EditBuffer as the next raster undo file: 0 (also while restricted), -1 without an
// EditBuffer or when the file cannot be written, -2 without a raster.
[[nodiscard]] int StoreRasterUndo(platform::ui::WindowHandle window);
// Reads the newest raster undo file back into the EditBuffer and deletes it: 0, -1 when none is
// left or it cannot be read, -2 without a raster, -3 when the EditBuffer cannot be rebuilt.
[[nodiscard]] int RestoreRasterUndo(platform::ui::WindowHandle window);
