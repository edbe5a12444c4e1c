// A fresh working raster per test, drawn with the platform's pens, and pixel helpers to read it.
#pragma once

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "services/services.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vectorize_test {

// A fresh raster between the cases of one test (fixtures start from CleanStateTest): the raster's
// records, the status texts and the Esc poller a case may have set.
inline void ResetRasterState() {
    ResetCoreRasterState();
    Status = {};
    SetEscapeKeyPoller({});
}

// A white raster of that size; ViewRect covers it all.
inline void MakeRaster(int width, int height, int bits = 1) {
    NewRasterRequest.PaletteKind = PaletteKindGreyScale;
    ASSERT_EQ(CreateBlankRaster(platform::gdi::DcHandle{}, width, height, static_cast<uint16_t>(bits), 0), 0);
    PixelAccess.ViewRect = {0, 0, width - 1, height - 1};
}

inline int Width() {
    return int(WorkingRaster.BitMapInfo.bmiHeader.biWidth);
}
inline int Height() {
    const int h = int(WorkingRaster.BitMapInfo.bmiHeader.biHeight);
    return h < 0 ? -h : h;
}

// A black line drawn with a pen of that width (round ends for widths above 1).
inline void DrawLine(int x1, int y1, int x2, int y2, int width = 1) {
    using namespace platform::gdi;
    const PenHandle pen = CreatePen(0, width, Rgb(0, 0, 0));
    const GdiObject old = SelectObject(WorkingRaster.RasterDC, pen);
    MoveToEx(WorkingRaster.RasterDC, x1, y1, nullptr);
    LineTo(WorkingRaster.RasterDC, x2, y2);
    SelectObject(WorkingRaster.RasterDC, old);
    DeleteObject(pen);
}

inline void FillInk(int left, int top, int right, int bottom, int index = 0) {
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            PutRasterPixel(x, y, index, WorkingRaster.RasterBits);
}

inline bool Ink(int x, int y) {
    return TestRasterPixel(x, y, WorkingRaster.RasterBits) == 1;
}

inline int CountInk(int left = 0, int top = 0, int right = -1, int bottom = -1) {
    if (right < 0) right = Width() - 1;
    if (bottom < 0) bottom = Height() - 1;
    int n = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            n += Ink(x, y) ? 1 : 0;
    return n;
}

inline std::vector<uint8_t> CopyPixels() {
    const size_t size = size_t(WorkingRaster.RasterStride) * size_t(Height());
    return std::vector<uint8_t>(WorkingRaster.RasterBits, WorkingRaster.RasterBits + size);
}

// The ink of a rectangle as text rows, '#' ink and '.' paper, for readable failure output.
inline std::string Picture(int left, int top, int right, int bottom) {
    std::string s;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x)
            s += Ink(x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

} // namespace vectorize_test
