// A fixture that gives each colour test a fresh working raster and helpers to paint and read it.
#pragma once

#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "platform/gdi/dib.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/state.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Resets the shared program records before each test, points the undo folder at a temporary one
// and installs the image buffer hooks. Tests call Make first to fill WorkingRaster; the paint and
// read helpers then work straight on its bits and colour table, without checking coordinates. A
// test that needs a second raster calls ResetAll and then Make again.
class ColourTest : public morvanta::test::CleanStateTest {
  protected:
    using RgbQuad = platform::gdi::RgbQuad;
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.UndoDirectory = undoDir.Path().string();
        InstallImageBufferHooks(); // as the program's start-up does
    }
    // Every record back to its start between the cases of one test; the undo folder stays.
    void ResetAll() {
        // The reset also clears the undo folder and the hooks, so both are set again, as in SetUp.
        ResetAllRecords();
        Shell.UndoDirectory = undoDir.Path().string();
        InstallImageBufferHooks();
    }
    // A white raster; an indexed one gets the given table (padded with white) when one is passed.
    static void Make(int width, int height, int bits, const std::vector<RgbQuad>& table = {}) {
        NewRasterRequest.PaletteKind = PaletteKindGreyScale;
        ASSERT_EQ(CreateBlankRaster(platform::gdi::DcHandle{}, width, height, static_cast<uint16_t>(bits), 0),
                  0);
        // Gives 2 for 1 bit, 16 for 4 bits, and 256 for both 8 and 24 bits.
        Colour.PaletteCapacity = bits >= 8 ? 256 : (1 << bits);
        if (!table.empty()) SetTable(table);
    }
    static void SetTable(const std::vector<RgbQuad>& table) {
        auto& info = WorkingRaster.BitMapInfo;
        info.bmiColors = table;
        // The count follows the table passed in, so four colours on an 8-bit raster give 4, not
        // 256. The reduction test relies on this.
        info.bmiHeader.biClrUsed = static_cast<uint32_t>(table.size());
        info.bmiHeader.biClrImportant = static_cast<uint32_t>(table.size());
        (void)platform::gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, static_cast<uint32_t>(table.size()),
                                              table.data());
    }
    // Widened to 64 bits before the multiplication, so the byte offset cannot overflow an int on a
    // large raster.
    static uint8_t* Row(int y) { return WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride; }
    static void Put24(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = Row(y) + x * 3;
        // Pixels are stored blue, green, red, three bytes each; Get24 reads them back in the same
        // order.
        p[0] = b, p[1] = g, p[2] = r;
    }
    static RgbQuad Get24(int x, int y) {
        const uint8_t* p = Row(y) + x * 3;
        return RgbQuad{p[0], p[1], p[2], 0};
    }
    // For indexed rasters only: a depth other than 8 or 4 is read as 1 bit. Leftmost pixels sit in
    // the highest bits, so at 1 bit x = 10 is byte 1, shifted right by 5.
    static int Index(int x, int y) {
        const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
        const uint8_t* row = Row(y);
        if (bits == 8) return row[x];
        if (bits == 4) return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    // Changes one pixel and keeps its neighbours in the same byte. The index must fit the depth,
    // as it is not masked: at 4 bits, 18 written to an odd x would also set a bit of the pixel to
    // its left. Writing 1 then 2 at x = 0 and 1 gives 0x12.
    static void PutIndex(int x, int y, int index) {
        const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
        uint8_t* row = Row(y);
        if (bits == 8)
            row[x] = static_cast<uint8_t>(index);
        else if (bits == 4)
            row[x >> 1] = (x & 1) ? static_cast<uint8_t>((row[x >> 1] & 0xF0) | index)
                                  : static_cast<uint8_t>((row[x >> 1] & 0x0F) | (index << 4));
        else if (index)
            row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        else
            row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
    }
    // Uses at(), so an index outside the table throws and fails the test instead of reading stray
    // memory.
    static RgbQuad Entry(int i) { return WorkingRaster.BitMapInfo.bmiColors.at(i); }
    morvanta::test::TempDir undoDir;
    // Takes red first, but RgbQuad stores blue first, hence the swap.
    static RgbQuad Quad(uint8_t r, uint8_t g, uint8_t b) { return RgbQuad{b, g, r, 0}; }
    // Leaves out the reserved fourth byte, which carries no colour.
    static bool Same(const RgbQuad& a, const RgbQuad& b) {
        return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
    }
};
