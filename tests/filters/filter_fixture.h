// A small raster for the filter tests: made blank at a depth, drawn on pixel by pixel, read back.
#pragma once

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/raster/working_raster.h"
#include "platform/gdi/dib.h"
#include "services/services.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace morvanta::test {

class FilterRasterTest : public CleanStateTest {
  protected:
    void TearDown() override {
        SetEscapeKeyPoller({});
        CleanStateTest::TearDown();
    }
    // A white raster with the grey table (1-bit: black, white); ViewRect covers it all.
    static void Make(int width, int height, int bits) {
        NewRasterRequest.PaletteKind = PaletteKindGreyScale;
        ASSERT_EQ(CreateBlankRaster(platform::gdi::DcHandle{}, width, height, uint16_t(bits), 0), 0);
        PixelAccess.ViewRect = {0, 0, width - 1, height - 1};
    }
    static void Fill(int left, int top, int right, int bottom, int index) {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                PutRasterPixel(x, y, index, WorkingRaster.RasterBits);
    }
    static void Fill24(int left, int top, int right, int bottom, uint8_t r, uint8_t g, uint8_t b) {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                uint8_t* p = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride + 3 * x;
                p[0] = b;
                p[1] = g;
                p[2] = r;
            }
    }
    static int Index(int x, int y) { return GetRasterPixel(x, y, WorkingRaster.RasterBits); }
    static uint32_t ColourAt(int x, int y) {
        (void)GetRasterPixel(x, y, WorkingRaster.RasterBits);
        return PixelAccess.LastReadColor;
    }
    static bool IsInk(int x, int y) { return ColourAt(x, y) != PixelAccess.PaperColor; }
    static int CountInk(int left, int top, int right, int bottom) {
        int n = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                n += IsInk(x, y) ? 1 : 0;
        return n;
    }
    static std::vector<uint8_t> Pixels() {
        const size_t bytes = size_t(WorkingRaster.RasterStride) * size_t(RasterHeight());
        return {WorkingRaster.RasterBits, WorkingRaster.RasterBits + bytes};
    }
    // The raster as rows of '#' (ink) and '.' (paper), for readable expectations.
    static std::vector<std::string> Picture(int left, int top, int right, int bottom) {
        std::vector<std::string> rows;
        for (int y = top; y <= bottom; ++y) {
            std::string row;
            for (int x = left; x <= right; ++x)
                row += IsInk(x, y) ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }
    // Draws a picture with its top-left corner at (left, top): '#' ink (index 0), '.' paper.
    static void Draw(int left, int top, const std::vector<std::string>& rows) {
        for (size_t j = 0; j < rows.size(); ++j)
            for (size_t i = 0; i < rows[j].size(); ++i)
                if (rows[j][i] == '#') PutRasterPixel(left + int(i), top + int(j), 0, WorkingRaster.RasterBits);
    }
};

} // namespace morvanta::test
