// Shared fixture of the raster format tests: a clean state, blank rasters with a pattern, and
// pixel colours read through the colour table.
#pragma once

#include "core/raster/raster_save_types.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "platform/ui/message_box.h"
#include "raster_edit/state.h"
#include "raster_formats/raster_files.h"
#include "raster_formats/state.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// Gives raster tests a known picture in the global working raster and a way to save, reload and
// compare it. MakePatternRaster fills that raster through SetIndex, Colours reads it back through
// PixelColour, and Save and Load put the file names and type into the global records before they
// call the dispatcher. A typical test takes Colours, saves, loads and takes Colours again. The
// helpers are static and share the global state, so a second Load or MakePatternRaster replaces
// the raster of the first.
class RasterFormatsTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.UndoDirectory = undoDir_.Path().string();
        platform::ui::SetMessageBoxEcho(false);
    }

    morvanta::test::TempDir undoDir_;

    // A raster of the size and depth with a pattern that differs in every row and column.
    static void MakePatternRaster(int width, int height, int bits) {
        NewRasterRequest.PaletteKind = PaletteKindDefault;
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(CreateBlankRaster(platform::gdi::DcHandle{}, width, height, uint16_t(bits), 0), 0);
        // Bits rounded up to whole bytes: 37 pixels of 1 bit take (37 + 7) / 8 = 5. Rows are
        // stepped by RasterStride, not by this length.
        WorkingRaster.RasterRowBytes = int((int64_t(bits) * width + 7) / 8);
        // Pixel (3, 2) gives 21 + 26 + 1 = 48, which is stored as 48 at 8 bits and wraps to 0 at 4
        // bits.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                SetIndex(x, y, (x * 7 + y * 13 + (x * y) % 5) % (bits == 24 ? 256 : (1 << bits)));
        WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = WorkingRaster.RasterDpi[2] = 300;
    }
    static void SetIndex(int x, int y, int v) {
        uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
        switch (WorkingRaster.BitMapInfo.bmiHeader.biBitCount) {
        case 1:
            // The leftmost pixel is the highest bit: x = 10 is mask 0x20 of byte 1.
            if (v & 1)
                row[x / 8] |= uint8_t(0x80 >> (x % 8));
            else
                row[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
            break;
        case 4:
            // Even columns use the high half of the byte; the other half is kept for the
            // neighbour.
            row[x / 2] = x % 2 ? uint8_t((row[x / 2] & 0xF0) | (v & 15))
                               : uint8_t((row[x / 2] & 0x0F) | ((v & 15) << 4));
            break;
        case 8:
            row[x] = uint8_t(v);
            break;
        default:
            // Three different bytes show up swapped channels: v = 100 stores 100, 155 and 44.
            row[3 * x] = uint8_t(v);
            row[3 * x + 1] = uint8_t(255 - v);
            row[3 * x + 2] = uint8_t(v * 3);
        }
    }
    // The colour of a pixel as red, green, blue in one value.
    static uint32_t PixelColour(int x, int y) {
        const uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
        const auto& table = WorkingRaster.BitMapInfo.bmiColors;
        int index = 0;
        switch (WorkingRaster.BitMapInfo.bmiHeader.biBitCount) {
        case 1:
            index = (row[x / 8] >> (7 - x % 8)) & 1;
            break;
        case 4:
            index = x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
            break;
        case 8:
            index = row[x];
            break;
        default:
            return uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x];
        }
        const auto q = table.at(size_t(index));
        return uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
    }
    // Row by row, so pixel (x, y) is at y * width + x.
    static std::vector<uint32_t> Colours() {
        std::vector<uint32_t> out;
        const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
        for (int y = 0; y < h.biHeight; ++y)
            for (int x = 0; x < h.biWidth; ++x)
                out.push_back(PixelColour(x, y));
        return out;
    }
    static int Save(const std::string& path, int type) {
        RasterFormats.RasterSaveName = path;
        RasterFormats.RasterSaveTitle = std::filesystem::path(path).filename().string();
        const std::string ext = std::filesystem::path(path).extension().string();
        // The extension goes without its dot; substr(1) of an empty string would throw.
        RasterFormats.RasterSaveExtension = ext.empty() ? "" : ext.substr(1);
        RasterDocumentNames.RasterSaveType = type;
        return SaveRasterFile({});
    }
    static int Load(const std::string& path, const std::string& tag) {
        RasterDocumentNames.RasterFileName = path;
        RasterDocumentNames.RasterFileTitle = std::filesystem::path(path).filename().string();
        RasterDocumentNames.RasterTypeTag = tag;
        return LoadRasterFile({});
    }
    static bool Logged(const std::string& part) {
        for (const auto& box : platform::ui::MessageBoxLog())
            if (box.text.find(part) != std::string::npos || box.caption.find(part) != std::string::npos)
                return true;
        return false;
    }
};
