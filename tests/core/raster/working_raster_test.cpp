// Blank rasters, section lifetime and the colour services of the working raster.
#include "core/colour/aci_colour_table.h"
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "platform/gdi/dib.h"
#include "services/services.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using platform::gdi::BitmapInfoHeader;
using platform::gdi::DcHandle;
using platform::gdi::RgbQuad;

namespace {

// Creates blank rasters and checks the header, colour table, stride, names and pixel memory they
// leave in WorkingRaster, then how sections are replaced and released, and finally the palette
// counting and nearest-colour search. Make stores the palette kind in NewRasterRequest first,
// because CreateBlankRaster reads it there. Row, Header and Entry look at the current raster, so
// their results change with each Make. A refused CreateBlankRaster keeps the previous raster,
// whereas a failing CreateRasterImageHandle leaves none.
class WorkingRasterTest : public morvanta::test::CleanStateTest {
  protected:
    void TearDown() override {
        SetWindowTitleHook(nullptr); // wiring a test replaced
        CleanStateTest::TearDown();
    }
    static int Make(int width, int height, uint16_t bits, uint16_t kind = PaletteKindAutoCad,
                    int nameIt = 0) {
        NewRasterRequest.PaletteKind = kind;
        return CreateBlankRaster(DcHandle{}, width, height, bits, nameIt);
    }
    static uint8_t* Row(int y) { return WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride; }
    static const BitmapInfoHeader& Header() { return WorkingRaster.BitMapInfo.bmiHeader; }
    // The checked access throws for an index past the table, so a table that is too short fails
    // the test instead of reading beyond its end.
    static RgbQuad Entry(size_t i) { return WorkingRaster.BitMapInfo.bmiColors.at(i); }
};

// RgbQuad keeps blue first, so the arguments are reordered here. The reserved byte is 0, which the
// comparisons with table entries rely on.
RgbQuad Quad(uint8_t r, uint8_t g, uint8_t b) {
    return RgbQuad{b, g, r, 0};
}

TEST_F(WorkingRasterTest, OneBitBlankRasterHeaderTableNamesAndTitle) {
    std::string title;
    // The hook captures title by reference, so it must not outlive this test; TearDown removes it.
    SetWindowTitleHook([&](const std::string& text) { title = text; });
    RasterDocumentNames.VectorFileTitle = "Untitled.dxf";
    NewRasterRequest.Dpi = 300;
    // Kind 99 is no known palette kind, and a 1-bit raster must still get its black and white
    // table. The last argument asks for new document names.
    ASSERT_EQ(Make(100, 7, 1, 99, 1), 0);

    const BitmapInfoHeader& h = Header();
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 100);
    EXPECT_EQ(h.biHeight, 7);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 1);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biXPelsPerMeter, 11810);
    EXPECT_EQ(h.biYPelsPerMeter, 11810);
    // 100 pixels at 1 bit need 13 bytes, padded to 16 for the four-byte row boundary.
    EXPECT_EQ(WorkingRaster.RasterStride, 16);
    EXPECT_EQ(h.biSizeImage, 16u * 7);
    EXPECT_EQ(WorkingRaster.RasterRowBytes, 16);
    EXPECT_EQ(WorkingRaster.RasterPhotometric, 1);
    EXPECT_EQ(h.biClrUsed, 2u);
    EXPECT_EQ(h.biClrImportant, 2u);
    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiColors.size(), 2u);
    // Black and white whatever the palette kind.
    EXPECT_EQ(Entry(0), Quad(0, 0, 0));
    EXPECT_EQ(Entry(1), Quad(255, 255, 255));
    for (uint32_t i = 0; i < h.biSizeImage; ++i)
        ASSERT_EQ(WorkingRaster.RasterBits[i], 0xFF) << i;
    // The decoded buffer holds one row, not the whole image, and starts out white like the raster.
    ASSERT_EQ(WorkingRaster.DecodedBuffer.size(), 16u);
    EXPECT_TRUE(std::all_of(WorkingRaster.DecodedBuffer.begin(), WorkingRaster.DecodedBuffer.end(),
                            [](uint8_t b) { return b == 0xFF; }));

    EXPECT_EQ(RasterDocumentNames.RasterFileName, "Untitled.tif");
    EXPECT_EQ(RasterDocumentNames.RasterFileTitle, "Untitled.tif");
    EXPECT_EQ(RasterDocumentNames.RasterTypeTag, "TIF");
    EXPECT_EQ(RasterDocumentNames.RasterSaveType, 6);
    EXPECT_EQ(WorkingRaster.RasterCompression, 4);
    // The title joins the raster title just assigned with the vector title set above, so the names
    // have to be updated before the text is built.
    EXPECT_EQ(Shell.MessageBuffer, "Morvanta  -  Untitled.tif >> Untitled.dxf");
    EXPECT_EQ(title, Shell.MessageBuffer);

    // The section in RasterDC is the one the globals describe.
    EXPECT_EQ(platform::gdi::GetCurrentBitmap(WorkingRaster.RasterDC), WorkingRaster.RasterImageHandle);
    EXPECT_EQ(platform::gdi::GetDibBits(WorkingRaster.RasterImageHandle), WorkingRaster.RasterBits);
}

TEST_F(WorkingRasterTest, DeeperBlankRasterIsNamedBmpAndNameItZeroKeepsNames) {
    ASSERT_EQ(Make(10, 10, 8, PaletteKindGreyScale, 1), 0);
    EXPECT_EQ(RasterDocumentNames.RasterFileName, "Untitled.bmp");
    EXPECT_EQ(RasterDocumentNames.RasterFileTitle, "Untitled.bmp");
    EXPECT_EQ(RasterDocumentNames.RasterTypeTag, "BMP");
    EXPECT_EQ(RasterDocumentNames.RasterSaveType, 1);

    // The names are emptied first, so a save type still at 0 afterwards shows that nothing was
    // assigned when nameIt is 0.
    RasterDocumentNames = {};
    RasterDocumentNames.RasterFileName = "scan.tif";
    ASSERT_EQ(Make(10, 10, 1, PaletteKindGreyScale, 0), 0);
    EXPECT_EQ(RasterDocumentNames.RasterFileName, "scan.tif");
    EXPECT_EQ(RasterDocumentNames.RasterSaveType, 0);
}

// The nearest single-precision value to 39.37 lies slightly below it, so 300 dpi gives about
// 11810.9997 and truncates to 11810, where exact arithmetic would give 11811. For 72 dpi the
// product is about 2834.64, and truncation alone decides.
TEST_F(WorkingRasterTest, PelsPerMetreTruncatesInSinglePrecision) {
    const struct {
        int dpi;
        int32_t ppm;
    } cases[] = {{300, 11810}, {72, 2834}, {100, 3936}, {600, 23621}, {1200, 47243}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(DpiToPelsPerMeter(c.dpi), c.ppm) << c.dpi;
}

// Rows are rounded up to whole 32-bit units: 33 pixels at 1 bit need two units, so 8 bytes, and 5
// pixels at 24 bits fill 15 bytes, padded to 16.
TEST_F(WorkingRasterTest, StridesArePaddedToFourBytes) {
    const struct {
        int width;
        uint16_t bits;
        int stride;
    } cases[] = {{1, 1, 4}, {32, 1, 4}, {33, 1, 8}, {1, 4, 4}, {9, 4, 8}, {5, 8, 8}, {1, 24, 4}, {5, 24, 16}};
    for (const auto& c : cases) {
        ASSERT_EQ(Make(c.width, 3, c.bits), 0);
        EXPECT_EQ(WorkingRaster.RasterStride, c.stride) << c.width << "x" << c.bits;
        EXPECT_EQ(Header().biSizeImage, uint32_t(c.stride * 3));
        EXPECT_EQ(platform::gdi::GetDibStride(WorkingRaster.RasterImageHandle), uint32_t(c.stride));
    }
}

TEST_F(WorkingRasterTest, FourBitPaletteKinds) {
    // Kind 1: the first fifteen ACI colours, then white.
    ASSERT_EQ(Make(4, 2, 4, PaletteKindAutoCad), 0);
    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiColors.size(), 16u);
    EXPECT_EQ(Header().biClrUsed, 16u);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(Entry(i), Quad(uint8_t(AciColourTable[i][0]), uint8_t(AciColourTable[i][1]),
                                 uint8_t(AciColourTable[i][2])))
            << i;
    EXPECT_EQ(Entry(15), Quad(255, 255, 255));

    ASSERT_EQ(Make(4, 2, 4, PaletteKindGreyScale), 0);
    // The factor 17 spreads indexes 0 to 15 over the full range, since 15 x 17 = 255.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Entry(i), Quad(uint8_t(17 * i), uint8_t(17 * i), uint8_t(17 * i)));

    ASSERT_EQ(Make(4, 2, 4, PaletteKindDefault), 0);
    EXPECT_EQ(Entry(0), Quad(0, 0, 0));
    EXPECT_EQ(Entry(1), Quad(128, 0, 0));
    EXPECT_EQ(Entry(7), Quad(192, 192, 192));
    EXPECT_EQ(Entry(14), Quad(0, 255, 255));
    EXPECT_EQ(Entry(15), Quad(255, 255, 255));

    // Kinds 4 and 5 copy their owners' tables; a short table leaves the rest black, and the
    // reserved byte of the source is not taken.
    PaletteSources.PasteBufferColors = {RgbQuad{1, 2, 3, 77}, RgbQuad{4, 5, 6, 0}};
    ASSERT_EQ(Make(4, 2, 4, PaletteKindPasteBuffer), 0);
    EXPECT_EQ(Entry(0), (RgbQuad{1, 2, 3, 0}));
    EXPECT_EQ(Entry(1), (RgbQuad{4, 5, 6, 0}));
    EXPECT_EQ(Entry(2), Quad(0, 0, 0));
    EXPECT_EQ(Entry(15), Quad(255, 255, 255));

    // This source is long enough to fill all 16 entries, so white in entry 15 shows that the last
    // entry is set apart from the copy.
    PaletteSources.PdfImagePalette.assign(256, RgbQuad{9, 8, 7, 0});
    ASSERT_EQ(Make(4, 2, 4, PaletteKindPdfImage), 0);
    EXPECT_EQ(Entry(14), (RgbQuad{9, 8, 7, 0}));
    EXPECT_EQ(Entry(15), Quad(255, 255, 255));

    // Unknown kinds are all black, entry 15 included.
    ASSERT_EQ(Make(4, 2, 4, 0), 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Entry(i), Quad(0, 0, 0));
}

TEST_F(WorkingRasterTest, EightBitAndTabled24BitPaletteKinds) {
    ASSERT_EQ(Make(4, 2, 8, PaletteKindAutoCad), 0);
    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiColors.size(), 256u);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(Entry(i), Quad(uint8_t(AciColourTable[i][0]), uint8_t(AciColourTable[i][1]),
                                 uint8_t(AciColourTable[i][2])))
            << i;

    ASSERT_EQ(Make(4, 2, 8, PaletteKindGreyScale), 0);
    EXPECT_EQ(Entry(128), Quad(128, 128, 128));
    EXPECT_EQ(Entry(255), Quad(255, 255, 255));

    ASSERT_EQ(Make(4, 2, 8, PaletteKindDefault), 0);
    // Entry i >= 16: red L[i/32], green L[(i/4) mod 8], blue B[i mod 4].
    EXPECT_EQ(Entry(16), Quad(0, 128, 0));
    // For 99 the red step is 99 / 32 = 3, the green step (99 / 4) mod 8 = 0 and the blue step 99
    // mod 4 = 3, which gives 96, 0 and 255.
    EXPECT_EQ(Entry(99), Quad(96, 0, 255));
    EXPECT_EQ(Entry(255), Quad(255, 255, 255));

    // A source of 300 entries is cut to the 256 that fit. At 8 bits the last entry is copied as
    // well, unlike entry 15 of a 4-bit table.
    PaletteSources.PasteBufferColors.assign(300, RgbQuad{1, 1, 1, 0});
    PaletteSources.PasteBufferColors[255] = RgbQuad{2, 3, 4, 0};
    ASSERT_EQ(Make(4, 2, 8, PaletteKindPasteBuffer), 0);
    EXPECT_EQ(Entry(255), (RgbQuad{2, 3, 4, 0}));

    // With this flag set before creation, a 24-bit raster gets the same 256-entry table as an
    // 8-bit one.
    WorkingRaster.ColorTable24 = 1;
    ASSERT_EQ(Make(4, 2, 24, PaletteKindGreyScale), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiColors.size(), 256u);
    EXPECT_EQ(Header().biClrUsed, 256u);
    EXPECT_EQ(Header().biClrImportant, 256u);
    EXPECT_EQ(Entry(200), Quad(200, 200, 200));
}

TEST_F(WorkingRasterTest, Plain24BitRasterHasNoTable) {
    ASSERT_EQ(Make(3, 2, 24), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.ByteSize(), 40u);
    // The header counts 2^24 colours although no entries follow its 40 bytes, so at this depth
    // biClrUsed must not be taken as the size of the table.
    EXPECT_EQ(Header().biClrUsed, 16777216u);
    EXPECT_EQ(Header().biClrImportant, 16777216u);
    EXPECT_EQ(Row(1)[8], 0xFF);
}

TEST_F(WorkingRasterTest, HugeRequestFailsCleanlyAndKeepsTheCurrentRaster) {
    ASSERT_EQ(Make(20, 20, 1), 0);
    const auto handle = WorkingRaster.RasterImageHandle;
    RasterDocumentNames.RasterFileName = "plan.tif";

    // The first request needs about 12.9 billion bytes, more than the 32-bit biSizeImage can hold.
    // The others are a zero width, a negative height, a depth that is not offered, and a width
    // whose row length in bytes no longer fits in 32 bits.
    const struct {
        int width, height;
        uint16_t bits;
    } refused[] = {{65535, 65535, 24}, {0, 10, 1}, {10, -1, 8}, {10, 10, 16}, {INT32_MAX, 1, 24}};
    for (const auto& r : refused) {
        EXPECT_EQ(Make(r.width, r.height, r.bits), -3) << r.width << "x" << r.height << "x" << r.bits;
        // The name changes even though nameIt is 0 and the raster stays: a refused request still
        // resets it to Untitled.bmp.
        EXPECT_EQ(RasterDocumentNames.RasterFileName, "Untitled.bmp");
        // Handle, header, stride and pixels are all checked, because a header filled in before the
        // refusal would no longer describe the section that is kept.
        EXPECT_EQ(WorkingRaster.RasterImageHandle, handle);
        EXPECT_EQ(Header().biWidth, 20);
        EXPECT_EQ(WorkingRaster.RasterStride, 4);
        ASSERT_NE(WorkingRaster.RasterBits, nullptr);
        EXPECT_EQ(WorkingRaster.RasterBits[0], 0xFF);
    }
}

// Counts are taken before the first raster exists. Three creations in a row may add one device
// context in total, and the release must bring both counts back to where they began.
TEST_F(WorkingRasterTest, SectionsAreReplacedWithoutLeaks) {
    const size_t objects = platform::gdi::LiveObjectCount();
    const size_t dcs = platform::gdi::LiveDcCount();
    ASSERT_EQ(Make(8, 8, 1), 0);
    ASSERT_EQ(Make(8, 8, 24), 0);
    ASSERT_EQ(CreateRasterImageHandle(DcHandle{}), 0);
    EXPECT_EQ(platform::gdi::LiveDcCount(), dcs + 1);
    ReleaseRasterImageHandle();
    EXPECT_EQ(platform::gdi::LiveObjectCount(), objects);
    EXPECT_EQ(platform::gdi::LiveDcCount(), dcs);
    EXPECT_EQ(WorkingRaster.RasterBits, nullptr);
}

TEST_F(WorkingRasterTest, CreateRasterImageHandleMendsOneBitPlanesAndFailsWithMinusThree) {
    WorkingRaster.BitMapInfo.bmiHeader = BitmapInfoHeader{};
    WorkingRaster.BitMapInfo.bmiHeader.biWidth = 16;
    WorkingRaster.BitMapInfo.bmiHeader.biHeight = 2;
    WorkingRaster.BitMapInfo.bmiHeader.biBitCount = 1;
    // A 1-bit header with three planes is corrected to one plane, and its colour counts are filled
    // in as 2, before the section is made.
    WorkingRaster.BitMapInfo.bmiHeader.biPlanes = 3;
    ASSERT_TRUE(WorkingRaster.BitMapInfo.ResizeColors(2));
    ASSERT_EQ(CreateRasterImageHandle(DcHandle{}), 0);
    EXPECT_EQ(Header().biPlanes, 1);
    EXPECT_EQ(Header().biClrUsed, 2u);
    EXPECT_EQ(Header().biClrImportant, 2u);

    const size_t dcs = platform::gdi::LiveDcCount();
    // No bitmap section has 7 bits per pixel, so creation fails. The section made above is already
    // released by then, which is why the context count, taken while it existed, drops by one.
    WorkingRaster.BitMapInfo.bmiHeader.biBitCount = 7;
    EXPECT_EQ(CreateRasterImageHandle(DcHandle{}), -3);
    EXPECT_FALSE(WorkingRaster.RasterImageHandle);
    EXPECT_FALSE(WorkingRaster.RasterDC);
    EXPECT_EQ(WorkingRaster.RasterBits, nullptr);
    EXPECT_EQ(platform::gdi::LiveDcCount(), dcs - 1);
}

TEST_F(WorkingRasterTest, CountUsedPaletteColorsByDepth) {
    int counts[256] = {};
    // Odd 4-bit width: five pixels a row, the low nibble of the last byte holds none.
    ASSERT_EQ(Make(5, 3, 4, PaletteKindGreyScale), 0);
    // Each row holds the pixels 1, 2, 3, 3 and 4, so three rows give 3, 3, 6 and 3. Counting by
    // bytes instead of by width would also pick up A and B.
    for (int y = 0; y < 3; ++y) {
        Row(y)[0] = 0x12;
        Row(y)[1] = 0x33;
        Row(y)[2] = 0x4A; // pixel 4 is 4; the A nibble is padding
        Row(y)[3] = 0xBB; // padding byte
    }
    CountUsedPaletteColors(DcHandle{}, counts, 16);
    EXPECT_EQ(counts[1], 3);
    EXPECT_EQ(counts[2], 3);
    EXPECT_EQ(counts[3], 6);
    EXPECT_EQ(counts[4], 3);
    EXPECT_EQ(counts[0xA], 0);
    EXPECT_EQ(counts[0xB], 0);
    EXPECT_EQ(Status.MessageText, "Finding used Colors in Palette");
    // Progress and wait cursor must be back at 0 once the count is done; otherwise the status
    // would stay busy after the pass.
    EXPECT_EQ(Status.ProgressSteps, 0);
    EXPECT_EQ(Status.WaitCursorDepth, 0);

    std::fill(std::begin(counts), std::end(counts), 0);
    // The stride is 8 for a width of 5, so byte 5 lies in the padding. Of the ten pixels two are
    // 7, and the other eight keep the blank value 255.
    ASSERT_EQ(Make(5, 2, 8, PaletteKindGreyScale), 0);
    Row(0)[0] = 7;
    Row(1)[4] = 7;
    Row(1)[5] = 7; // padding
    CountUsedPaletteColors(DcHandle{}, counts, 256);
    EXPECT_EQ(counts[7], 2);
    EXPECT_EQ(counts[255], 8);

    // 1 bit: both entries count once, pixels are not counted.
    std::fill(std::begin(counts), std::end(counts), 0);
    ASSERT_EQ(Make(64, 64, 1), 0);
    CountUsedPaletteColors(DcHandle{}, counts, 2);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 1);

    // Plain 24 bits counts nothing.
    std::fill(std::begin(counts), std::end(counts), 0);
    ASSERT_EQ(Make(4, 4, 24), 0);
    CountUsedPaletteColors(DcHandle{}, counts, 256);
    EXPECT_TRUE(std::all_of(std::begin(counts), std::end(counts), [](int c) { return c == 0; }));
}

// When two entries hold the same colour, the count goes to the lower index, whereas
// FindNearestPaletteEntry answers with the higher one. The two must not be mixed when matching
// counts to indexes.
TEST_F(WorkingRasterTest, CountUsedPaletteColorsOnTabled24Bit) {
    WorkingRaster.ColorTable24 = 1;
    ASSERT_EQ(Make(4, 1, 24, 0), 0); // all entries black
    auto& table = WorkingRaster.BitMapInfo.bmiColors;
    table[1] = Quad(10, 20, 30);
    table[2] = Quad(10, 20, 30); // duplicate: the first match counts
    table[3] = Quad(255, 255, 255);
    uint8_t* p = Row(0);
    // The bytes run blue, green, red, so the first pixel is Quad(10, 20, 30) and the third is
    // Quad(3, 2, 1).
    const uint8_t pixels[12] = {30, 20, 10, 255, 255, 255, 1, 2, 3, 0, 0, 0};
    std::memcpy(p, pixels, 12);
    int counts[256] = {};
    CountUsedPaletteColors(DcHandle{}, counts, 4);
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(counts[2], 0);
    EXPECT_EQ(counts[3], 1);
    EXPECT_EQ(counts[0], 1); // black matches entry 0; (3, 2, 1) matches nothing

    // A colour count past the table skips the last-colour shortcut instead of reading beyond it.
    std::fill(std::begin(counts), std::end(counts), 0);
    WorkingRaster.BitMapInfo.bmiHeader.biClrImportant = 4;
    CountUsedPaletteColors(DcHandle{}, counts, 256);
    EXPECT_EQ(counts[1] + counts[3] + counts[0], 3);

    // The segmentation table takes over while it is active.
    std::fill(std::begin(counts), std::end(counts), 0);
    SegmentColors.SegmentColorsActive = 1;
    SegmentColors.SegmentColorCount = 2;
    // Entry 0 now matches the third pixel, which had no match in the raster's own table, while the
    // first and last pixels have none here.
    SegmentColors.SegmentColorTable[0] = Quad(3, 2, 1);
    SegmentColors.SegmentColorTable[1] = Quad(255, 255, 255);
    CountUsedPaletteColors(DcHandle{}, counts, 2);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 1);
}

TEST_F(WorkingRasterTest, ProgressStepsAdvancePerTenthOfTheRows) {
    int counts[256] = {};
    ASSERT_EQ(Make(3, 25, 8, PaletteKindGreyScale), 0);
    int seen = 0;
    // The step count is back at 0 when the pass returns, so the highest value has to be gathered
    // while it runs. The observer captures seen by reference and is removed straight after the
    // call.
    SetStatusObserver([&] {
        if (Status.ProgressSteps > 0 && Status.ProgressSteps < 10)
            seen = std::max(seen, Status.ProgressSteps);
    });
    CountUsedPaletteColors(DcHandle{}, counts, 256);
    SetStatusObserver(nullptr);
    // (25 + 10) / 10 = 3: rows 0, 3, ..., 24 give nine steps.
    EXPECT_EQ(seen, 9);
    EXPECT_EQ(counts[255], 75);
}

TEST_F(WorkingRasterTest, FindNearestPaletteEntryShortcutsAndTies) {
    RgbQuad grey[256];
    for (int i = 0; i < 256; ++i)
        grey[i] = Quad(uint8_t(i), uint8_t(i), uint8_t(i));
    EXPECT_EQ(FindNearestPaletteEntry(128, 128, 128, grey, 256), 128);
    EXPECT_EQ(FindNearestPaletteEntry(0, 0, 0, grey, 256), 0);
    EXPECT_EQ(FindNearestPaletteEntry(255, 255, 255, grey, 256), 255);
    // This colour is off grey 128 by 2, 0 and 2, and off 127 and 129 by 3, 1 and 1 in some order,
    // so 128 is nearest.
    EXPECT_EQ(FindNearestPaletteEntry(130, 128, 126, grey, 256), 128);

    RgbQuad table[12] = {};
    for (int i = 0; i < 12; ++i)
        table[i] = Quad(uint8_t(20 * i), 0, 0);
    // Entries 3 and 9 are identical, and both the exact search and the near one must answer 9.
    table[3] = Quad(7, 77, 177);
    table[9] = Quad(7, 77, 177);
    EXPECT_EQ(FindNearestPaletteEntry(7, 77, 177, table, 12), 9);
    EXPECT_EQ(FindNearestPaletteEntry(8, 78, 178, table, 12), 9);
    // Equal distances: the higher index wins. 30 lies between entries 1 (20) and 2 (40).
    EXPECT_EQ(FindNearestPaletteEntry(30, 0, 0, table, 12), 2);
    // Black with entry 0 black answers at once even when another entry is black too.
    EXPECT_EQ(FindNearestPaletteEntry(0, 0, 0, table, 12), 0);

    // White needs the last entry to be white; otherwise the search finds it.
    RgbQuad bw[3] = {Quad(0, 0, 0), Quad(255, 255, 255), Quad(250, 0, 0)};
    // The last entry is (250, 0, 0), so the white shortcut does not apply and the full search has
    // to find entry 1.
    EXPECT_EQ(FindNearestPaletteEntry(255, 255, 255, bw, 3), 1);
    // A count of 0 gives index 0, so the result alone does not tell a caller that the table was
    // empty.
    EXPECT_EQ(FindNearestPaletteEntry(1, 1, 1, bw, 0), 0);
}

} // namespace
