// The clipboard's bitmaps through the PasteBuffer, and the cut and copy of a raster selection.
#include "core/raster/view_rect.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dib.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/message_box.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_edit/selection_fill.h"
#include "tests/raster_edit/colour_test_support.h"

#include <array>
#include <cstring>
#include <random>

namespace {

using platform::gdi::BitmapInfoBlock;

// The helpers are static and work on the global WorkingRaster, so a raster has to be made before
// At, Pixels or a selection means anything. The tests that loop over cases call ResetAll first in
// each pass, because that state outlives the pass.
class RasterClipboardTest : public ColourTest {
  protected:
    // The generator is seeded with 5 on each call, so the same size and depth give the same bytes.
    // The fill covers the whole stride, so Pixels() also shows a write into the row padding.
    static void MakePatterned(int width, int height, int bits) {
        Make(width, height, bits);
        std::mt19937 random(5);
        for (int64_t i = 0; i < int64_t(WorkingRaster.RasterStride) * height; ++i)
            WorkingRaster.RasterBits[i] = uint8_t(random());
    }
    // Returns the stored value, a table index or the packed 24-bit colour, so two entries of the
    // same colour still differ here.
    static uint32_t At(int x, int y) { return ReadRowPixel(Row(y), x, WorkingRaster.BitMapInfo.bmiHeader.biBitCount); }
    static std::vector<uint8_t> Pixels() {
        return {WorkingRaster.RasterBits, WorkingRaster.RasterBits + int64_t(WorkingRaster.RasterStride) * RasterHeight()};
    }
    // A 24-bit clipboard bitmap whose pixel (x, y) is grey level g(x, y).
    static void PutClipboardBitmap(int w, int h, uint8_t (*g)(int, int)) {
        BitmapInfoBlock info;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = h;
        info.bmiHeader.biBitCount = 24;
        uint8_t* bits = nullptr;
        const auto bitmap = platform::gdi::CreateDibSection({}, info, &bits);
        // A failing ASSERT leaves this helper alone, which is also why it must return void; the
        // calling test carries on.
        ASSERT_TRUE(bitmap);
        const int64_t stride = platform::gdi::GetDibStride(bitmap);
        // Rows are written in memory order. Stripes and MidGrey ignore y, so it does not matter
        // which end of the image comes first, and three equal bytes make a grey in any channel
        // order.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memset(bits + y * stride + 3 * x, g(x, y), 3);
        ASSERT_TRUE(platform::ui::OpenClipboard({}));
        ASSERT_TRUE(platform::ui::EmptyClipboard());
        ASSERT_TRUE(platform::ui::SetClipboardBitmap(bitmap));
        ASSERT_TRUE(platform::ui::CloseClipboard());
        (void)platform::gdi::DeleteObject(bitmap);
    }
    // The polygons passed in repeat their first point at the end. SelectionPolygonShown has to be
    // raised, because CutOrCopyRasterSelection answers -1 while it is 0.
    static void Select(std::vector<PointD> polygon) {
        RasterSelection.DrawnPolygon = std::move(polygon);
        RasterSelection.SelectionPolygonShown = 1;
        RasterSelection.SelectionPolygonNew = 1;
    }
};

uint8_t Stripes(int x, int) {
    return x % 3 == 0 ? 0 : 255;
}

TEST_F(RasterClipboardTest, AClipboardBitmapBecomesAPasteBufferAtTheRasterDepth) {
    for (const int bits : {1, 8, 24}) {
        SCOPED_TRACE(bits);
        ResetAll();
        platform::ui::ResetClipboard();
        Make(50, 40, bits);
        PutClipboardBitmap(300, 200, Stripes);
        ASSERT_EQ(PasteFromClipboard({}), 0);
        const RasterBuffer& p = ImageBuffers.PasteBuffer;
        EXPECT_EQ(p.Width(), 300);
        EXPECT_EQ(p.Height(), 200);
        EXPECT_EQ(p.Bits(), bits);
        // White is the last index of the table: (1 << 1) - 1 = 1 at 1 bit and (1 << 8) - 1 = 255
        // at 8 bits.
        const uint32_t black = 0, white = bits == 24 ? 0xFFFFFF : (1u << bits) - 1;
        for (int j : {0, 1, 199})
            for (int i : {0, 1, 2, 3, 299})
                EXPECT_EQ(ReadRowPixel(p.RowFromTop(j), i, bits), i % 3 == 0 ? black : white) << i << "," << j;
    }
    platform::ui::ResetClipboard();
    EXPECT_EQ(PasteFromClipboard({}), -2);
}

TEST_F(RasterClipboardTest, PasteBufferGoesToTheClipboardAndComesBackTheSame) {
    MakePatterned(64, 30, 8);
    // Both corners belong to the area, hence 40 - 3 + 1 = 38 columns and 25 - 4 + 1 = 22 rows.
    ASSERT_EQ(FillPasteBuffer({}, 3, 4, 40, 25, 1), 0);
    const std::vector<uint8_t> held = ImageBuffers.PasteBuffer.pixels;
    ASSERT_EQ(CopyPasteBufferToClipboard({}), 0);
    EXPECT_TRUE(platform::ui::IsClipboardFormatAvailable(platform::ui::CF_BITMAP));
    // Released first, so that the comparison below cannot succeed on pixels left over from
    // FillPasteBuffer.
    ReleasePasteBuffer();
    ASSERT_EQ(PasteFromClipboard({}), 0);
    EXPECT_EQ(ImageBuffers.PasteBuffer.Width(), 38);
    EXPECT_EQ(ImageBuffers.PasteBuffer.Height(), 22);
    // The grey table makes every colour its own nearest entry.
    EXPECT_EQ(ImageBuffers.PasteBuffer.pixels, held);
    // The size is in tenths of a millimetre, rounded down: 600 pixels at 96 per inch are 6.25
    // inches or 158.75 mm, giving 1587, and 300 pixels give 793.75, cut to 793.
    const PhysicalSize size = ClipboardPhysicalSize(600, 300, 96);
    EXPECT_EQ(size.width, 1587u);
    EXPECT_EQ(size.height, 793u);
}

TEST_F(RasterClipboardTest, CutClearsTheAreaKeepsItInThePasteBufferAndUndoesExactly) {
    struct Case {
        int bits;
        std::vector<PointD> polygon;
    };
    const std::vector<PointD> rectangle{{5, 4}, {20, 4}, {20, 15}, {5, 15}, {5, 4}};
    const std::vector<PointD> triangle{{4, 3}, {30, 3}, {4, 20}, {4, 3}};
    for (const Case& c : {Case{8, rectangle}, Case{8, triangle}, Case{1, triangle}, Case{24, triangle}}) {
        SCOPED_TRACE(c.bits);
        ResetAll();
        MakePatterned(40, 25, c.bits);
        // The raw bytes serve the comparison after the undo; the decoded values, 40 to a row,
        // serve the comparisons of single pixels.
        const std::vector<uint8_t> before = Pixels();
        std::vector<uint32_t> beforeValues;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 40; ++x)
                beforeValues.push_back(At(x, y));
        Select(c.polygon);
        ASSERT_EQ(CutOrCopyRasterSelection({}, true), 0);
        // Right and bottom are inclusive, so the triangle from x = 4 to 30 gives a floating image
        // 27 pixels wide.
        const SelectionBox box = SelectionPolygonBox(c.polygon);
        const RasterBuffer& p = ImageBuffers.PasteBuffer;
        ASSERT_EQ(p.Width(), box.right - box.left + 1);
        const uint32_t paper = c.bits == 24 ? 0xFFFFFF : (1u << c.bits) - 1;
        int inside = 0;
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x) {
                const uint32_t floating = ReadRowPixel(p.RowFromTop(y - box.top), x - box.left, c.bits);
                const uint32_t was = beforeValues[size_t(y * 40 + x)];
                // An inside pixel that was paper already takes this branch too, since it looks the
                // same before and after.
                if (At(x, y) == was && floating == paper) continue; // outside the polygon
                // Inside: the raster shows paper and the floating image the former pixel.
                EXPECT_EQ(At(x, y), paper) << x << "," << y;
                EXPECT_EQ(floating, was) << x << "," << y;
                ++inside;
            }
        // A cut that did nothing and left an all-paper buffer would skip every pixel above; this
        // count catches it. The triangle's area is 26 * 17 / 2 = 221, which leaves room for the
        // paper pixels skipped at 1 bit.
        EXPECT_GT(inside, 100);
        // Nothing outside the box changed.
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 40; ++x)
                if (x < box.left || x > box.right || y < box.top || y > box.bottom) {
                    ASSERT_EQ(At(x, y), beforeValues[size_t(y * 40 + x)]);
                }
        ASSERT_EQ(RasterUndoCommandStep({}), 0);
        EXPECT_EQ(Pixels(), before);
    }
}

TEST_F(RasterClipboardTest, CopyLeavesTheRasterAndMasksTheOutside) {
    MakePatterned(40, 25, 8);
    const std::vector<uint8_t> before = Pixels();
    Select({{4, 3}, {30, 3}, {4, 20}, {4, 3}});
    ASSERT_EQ(CutOrCopyRasterSelection({}, false), 0);
    EXPECT_EQ(Pixels(), before);
    const RasterBuffer& p = ImageBuffers.PasteBuffer;
    // The far corner of the box lies outside the triangle: white; the corner at the right angle is inside.
    EXPECT_EQ(ReadRowPixel(p.RowFromTop(p.Height() - 1), p.Width() - 1, 8), 255u);
    // The box starts at (4, 3), so pixel (1, 1) of the buffer is raster pixel (5, 4).
    EXPECT_EQ(ReadRowPixel(p.RowFromTop(1), 1, 8), At(5, 4));
    EXPECT_EQ(ImageBuffers.MoveBuffer.Width(), p.Width());
    EXPECT_TRUE(platform::ui::IsClipboardFormatAvailable(platform::ui::CF_BITMAP));
    // The polygon's points stay in place, so the flag alone makes the call answer -1.
    RasterSelection.SelectionPolygonShown = 0;
    EXPECT_EQ(CutOrCopyRasterSelection({}, false), -1);
}

TEST_F(RasterClipboardTest, TheInsideMaskIsWhatACopyOfThePolygonKeeps) {
    // A copy keeps the polygon's pixels and whitens the rest of its box: the mask must say the same.
    for (const std::vector<PointD>& polygon :
         {std::vector<PointD>{{4, 3}, {30, 3}, {4, 20}, {4, 3}},
          std::vector<PointD>{{3, 2}, {33, 6}, {18, 11}, {30, 21}, {5, 19}, {3, 2}}}) {
        // The second polygon has a notch at (18, 11): pixel (30, 12) lies in the box and within
        // the convex hull, yet outside the polygon, so a mask of the hull would fail.
        ResetAll();
        Make(40, 25, 8);
        // The random pattern could hold 255 by chance, and a kept pixel could then not be told
        // from a whitened one.
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 40; ++x)
                WriteRowPixel(Row(y), x, 8, 7); // no pixel is white
        Select(polygon);
        ASSERT_EQ(CutOrCopyRasterSelection({}, false), 0);
        const SelectionBox box = SelectionPolygonBox(polygon);
        const RasterBuffer& p = ImageBuffers.PasteBuffer;
        const std::vector<uint8_t> mask = SelectionInsideMask(polygon, box.left, box.top, p.Width(), p.Height());
        ASSERT_EQ(mask.size(), size_t(p.Width()) * size_t(p.Height()));
        for (int j = 0; j < p.Height(); ++j)
            for (int i = 0; i < p.Width(); ++i)
                ASSERT_EQ(ReadRowPixel(p.RowFromTop(j), i, 8) == 7u, mask[size_t(j) * size_t(p.Width()) + size_t(i)] == 1)
                    << i << "," << j;
    }
    // Limit + 2 points are joined by limit + 1 edges, one too many, and the mask comes back empty
    // instead of partial.
    EXPECT_TRUE(SelectionInsideMask(std::vector<PointD>(size_t(SelectionPolygonEdgeLimit) + 2, PointD{1, 1}), 0, 0, 4, 4)
                    .empty());
}

TEST_F(RasterClipboardTest, ACopyLeavesThePendingUndoStepOfTheLastEdit) {
    MakePatterned(40, 25, 8);
    const std::vector<uint8_t> before = Pixels();
    // The save has to come before the writes, since it keeps the old pixels. Its corners are
    // inclusive and match the 10 by 10 block written next.
    ASSERT_EQ(SaveRasterEdit(0, 0, 9, 9), 0); // an edit of the top-left corner
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            WriteRowPixel(Row(y), x, 8, 3);
    Select({{20, 10}, {35, 10}, {28, 22}, {20, 10}});
    ASSERT_EQ(CutOrCopyRasterSelection({}, false), 0);
    // The copied triangle lies clear of the edited corner. Had the copy filed its own step, this
    // undo would take that one back and leave the 3s standing.
    ASSERT_EQ(RasterUndoCommandStep({}), 0);
    EXPECT_EQ(Pixels(), before);
}

TEST_F(RasterClipboardTest, APolygonFloatsWithItsOutlineAndCopyOverReplacesOnlyItsInside) {
    MakePatterned(40, 25, 8);
    PixelAccess.ViewRect = {0, 0, 39, 24};
    const std::vector<PointD> triangle{{2, 2}, {14, 2}, {2, 12}, {2, 2}};
    Select(triangle);
    ASSERT_EQ(CutOrCopyRasterSelection({}, false), 0);
    const std::vector<uint8_t> mask = SelectionInsideMask(triangle, 2, 2, 13, 11);
    std::vector<uint32_t> copied;
    for (int y = 2; y <= 12; ++y)
        for (int x = 2; x <= 14; ++x)
            copied.push_back(At(x, y));
    std::vector<uint32_t> before;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 40; ++x)
            before.push_back(At(x, y));
    RasterPaste.PasteCopyOver = 1;
    RasterSelection.CentrePasteOnPlace = 1;
    ASSERT_EQ(StartRasterPaste({}), 0);
    const auto& r = RasterSelection.PasteRect;
    // The 13 by 11 image leaves 27 columns and 14 rows of the view free. Half of each, rounded
    // down, puts its corner at (13, 7) and its last pixel at (25, 17).
    EXPECT_EQ((std::array<int, 4>{r[0], r[1], r[2], r[3]}), (std::array<int, 4>{13, 7, 25, 17}));
    // The outline moved with the image.
    ASSERT_EQ(RasterSelection.DrawnPolygon.size(), triangle.size());
    // The corner went from (2, 2) to (13, 7), so the outline's points shift by 11 and 5.
    EXPECT_EQ(RasterSelection.DrawnPolygon[1].x, 14 + 11);
    EXPECT_EQ(RasterSelection.DrawnPolygon[1].y, 2 + 5);
    for (int j = 0; j < 11; ++j)
        for (int i = 0; i < 13; ++i) {
            const uint32_t now = At(r[0] + i, r[1] + j);
            const bool in = mask[size_t(j) * 13 + size_t(i)] == 1;
            ASSERT_EQ(now, in ? copied[size_t(j) * 13 + size_t(i)] : before[size_t(r[1] + j) * 40 + size_t(r[0] + i)])
                << i << "," << j;
        }
    // Placed again elsewhere, it is in the raster once: its first place is as it was.
    ASSERT_EQ(PlaceFloatingImage({}, 25, 10), 0);
    // The second place begins at column 25, which the first also covered, so the check stops at
    // column 24.
    for (int y = 7; y <= 17; ++y)
        for (int x = 13; x < 25; ++x)
            ASSERT_EQ(At(x, y), before[size_t(y) * 40 + size_t(x)]) << x << "," << y;
    // One step has to take back both placements.
    ASSERT_EQ(RasterUndoCommandStep({}), 0);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(At(x, y), before[size_t(y) * 40 + size_t(x)]);
}

TEST_F(RasterClipboardTest, APasteMergesTheSpareWhiteEntriesOnlyWhereItDraws) {
    // Entry 2 is a second white; the paste moves it to the last entry inside its own area only,
    // which is all its undo step covers.
    std::vector<platform::gdi::RgbQuad> table(8, platform::gdi::RgbQuad{0, 0, 0, 0});
    // With 8 entries in the table the last index is 7, not 255. Entries 2 and 7 look alike and
    // differ only in their index.
    table[2] = table[7] = platform::gdi::RgbQuad{255, 255, 255, 0};
    table[1] = platform::gdi::RgbQuad{10, 20, 30, 0};
    Make(30, 20, 8, table);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            WriteRowPixel(Row(y), x, 8, 2);
    ASSERT_EQ(FillPasteBuffer({}, 0, 0, 4, 3, 0), 0);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i)
            WriteRowPixel(ImageBuffers.PasteBuffer.RowFromTop(j), i, 8, 1);
    RasterPaste.PastePositionX = 10, RasterPaste.PastePositionY = 6;
    RasterPaste.PasteRasterOp = platform::gdi::SRCCOPY;
    ASSERT_EQ(PastePasteBuffer({}), 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool drawn = x >= 10 && x < 15 && y >= 6 && y < 10;
            // Outside the drawn 5 by 4 area the index must still be 2. A merge of the whole raster
            // would leave 7 there, which looks the same but could not be undone.
            ASSERT_EQ(At(x, y), drawn ? 1u : 2u) << x << "," << y;
        }
    // Merged with its white surroundings, the white under the image is the last entry.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i)
            WriteRowPixel(ImageBuffers.PasteBuffer.RowFromTop(j), i, 8, 7);
    RasterPaste.PastePositionX = 20;
    // An AND of the stored indices 7 and 2 would give 2, so the 7 expected below shows that the
    // white under the image was moved to the last entry.
    RasterPaste.PasteRasterOp = platform::gdi::SRCAND;
    ASSERT_EQ(PastePasteBuffer({}), 0);
    EXPECT_EQ(At(20, 6), 7u);
    EXPECT_EQ(At(19, 6), 2u);
}

TEST_F(RasterClipboardTest, AGreyOrColourFloatingImageIsHalftonedOntoAOneBitRaster) {
    // Nearest-colour matching would give all white or all black; the halftone keeps the tone, with
    // either raster operation. The floating image itself keeps its colours for the next drop.
    struct Case {
        uint8_t red, green, blue;
        uint32_t op;
        // The bounds lie around 1 - level / 255: 0.498 for grey 128 and 0.333 for 170. Pure blue,
        // with the usual luminance weight of 0.114, gives 0.886.
        double low, high; // share of black pixels in the placed area
    };
    const uint32_t copy = platform::gdi::SRCCOPY, merge = platform::gdi::SRCAND;
    for (const Case c : {Case{128, 128, 128, copy, 0.45, 0.55}, Case{170, 170, 170, merge, 0.28, 0.39},
                         Case{0, 0, 255, copy, 0.85, 0.95}, Case{255, 255, 255, copy, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << int(c.red) << "," << int(c.green) << "," << int(c.blue));
        ResetAll();
        Make(48, 40, 1);
        Shell.RasterOpen = 1;
        RasterBuffer& p = ImageBuffers.PasteBuffer;
        // The buffer is built by hand. 16 pixels of 3 bytes make a stride of 48, already a
        // multiple of 4, so there is no padding and steps of 3 land on pixel starts.
        p.header.bmiHeader.biBitCount = 24;
        p.header.bmiHeader.biWidth = 16, p.header.bmiHeader.biHeight = 16;
        p.stride = 48;
        p.pixels.resize(48 * 16);
        for (size_t i = 0; i < p.pixels.size(); i += 3)
            p.pixels[i] = c.blue, p.pixels[i + 1] = c.green, p.pixels[i + 2] = c.red;
        const std::vector<uint8_t> colours = p.pixels;
        p.left = 8, p.top = 8, p.right = 23, p.bottom = 23;
        RasterPaste.PastePositionX = 8, RasterPaste.PastePositionY = 8;
        RasterPaste.PasteRasterOp = c.op;
        RasterSelection.PastePlacing = 1;
        ASSERT_EQ(PlaceFloatingPaste({}), 0);
        int black = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x) {
                const bool inside = x >= 8 && x < 24 && y >= 8 && y < 24;
                if (inside)
                    black += At(x, y) == 0;
                else
                    ASSERT_EQ(At(x, y), 1u) << x << "," << y; // paper outside stays paper
            }
        EXPECT_GE(black / 256.0, c.low);
        EXPECT_LE(black / 256.0, c.high);
        EXPECT_EQ(p.Bits(), 24);
        // If the 1-bit result were written back here, the next drop would halftone a halftone.
        EXPECT_EQ(p.pixels, colours);
        EXPECT_EQ(RasterSelection.PasteState, 4);
    }
}

uint8_t MidGrey(int, int) {
    return 128;
}

TEST_F(RasterClipboardTest, AGreyClipboardBitmapIsHalftonedForAOneBitRasterAndMatchedForDeeperOnes) {
    for (const int bits : {1, 8}) {
        SCOPED_TRACE(bits);
        ResetAll();
        Make(20, 20, bits);
        PutClipboardBitmap(16, 16, MidGrey);
        ASSERT_EQ(PasteFromClipboard({}), 0);
        const RasterBuffer& p = ImageBuffers.PasteBuffer;
        ASSERT_EQ(p.Bits(), bits);
        ASSERT_EQ(p.Width(), 16);
        int black = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                black += ReadRowPixel(p.RowFromTop(y), x, bits) == 0;
        if (bits == 1) {
            // The tolerance admits 116 to 140 black pixels out of 256.
            EXPECT_NEAR(black / 256.0, 0.5, 0.05); // grey, not all black or all white
        } else {
            EXPECT_EQ(black, 0); // the nearest table colour, one value for one grey
        }
    }
}

} // namespace
